// Text received from the server in the client's code.
#include <string.h>

#include "fldr_int.h"
#include "xq/ucvt.h"

extern "C" {

int32_t
fldr_cvt_data_from_svr(fldr_inst* inst, const char* src, uint32_t src_len, uint32_t cap, char* dst,
                       uint32_t* out_len)
{
    const int32_t svr = static_cast<int32_t>(inst->server_code);
    const int32_t local = inst->opts.local_code;
    uint64_t consumed = 0;
    uint64_t written = 0;
    if (svr == PG_UTF8 && local != PG_UTF8) {
        xq_UtfToLocal(src, src_len, static_cast<pg_encoding>(local), dst, cap, nullptr, &consumed,
                      &written);
    } else if (svr != PG_UTF8 && local == PG_UTF8) {
        xq_LocalToUtf(src, src_len, static_cast<pg_encoding>(svr), dst, cap, nullptr, &consumed,
                      &written);
    } else if (svr == PG_GB18030 && local == PG_GBK) {
        xq_Gb18030ToGbk(src, src_len, dst, cap, nullptr, &consumed, &written);
    } else {
        written = src_len < cap ? src_len : cap;
        if (written > 0) {
            memcpy(dst, src, written);
        }
        consumed = written;
    }
    if (consumed != src_len) {
        fldr_inst_add_diag(inst, -65043, nullptr);
        fldr_print_err(inst, -65043, nullptr, 0);
        return FLDR_ERROR;
    }
    *out_len = static_cast<uint32_t>(written);
    return 0;
}

}  // extern "C"
