// A conversion context and type descriptor built directly, and one call of the
// dispatcher into a destination of an exact size (so a write past it is caught).
#ifndef XQ_TEST_CVT_UTIL_H
#define XQ_TEST_CVT_UTIL_H

#include <string.h>

#include <string>
#include <vector>

#include "xq/ucvt.h"
#include "vexa/vexa_cvt_int.h"

inline vexa_zone_info
cvt_ctx(int32_t local = PG_UTF8, int32_t server = PG_UTF8, int32_t mode = 0)
{
    vexa_zone_info zi{};
    memcpy(zi.num_chars, ".,", 3);
    zi.compat = 1;
    zi.code.local_code = local;
    zi.code.svr_code = server;
    zi.code.cnvt_mode = mode;
    zi.app_code = local;
    zi.svr_side = -1;
    zi.chr_trunc = 1;
    zi.chr_chk = 1;
    zi.terminate = 1;
    zi.space_trunc = 1;
    zi.fnum2char_mode = 1;
    return zi;
}

struct CvtOut {
    int32_t rc;
    std::string text;  // the bytes written, on success
    uint64_t written;
    uint64_t consumed;
    uint64_t total;
};

inline CvtOut
cvt_run(const void* src, int64_t len, int16_t ctype, int32_t dtype, int32_t prec,
        const vexa_zone_info& zi, uint64_t dst_size = 64, int32_t scale = 0)
{
    std::vector<char> dst(dst_size);
    vexa_type_desc td{dtype, prec, scale, nullptr};
    vexa_zone_info z = zi;
    uint64_t w = 99, c = 99, t = 99;
    int32_t rc = vexa_ctype2dtype(src, len, ctype, dst_size ? dst.data() : nullptr, dst_size, &td,
                                  &z, &w, &c, &t);
    std::string text;
    if (rc == VEXA_CODE_SUCCESS && w <= dst_size) {
        text.assign(dst.data(), w);
    }
    return {rc, text, w, c, t};
}

#endif
