// Contexts, type descriptors and record readers shared by the date-time tests.
#ifndef XQ_TEST_VEXA_DT_UTIL_H
#define XQ_TEST_VEXA_DT_UTIL_H

#include <stdio.h>
#include <string.h>

#include <string>

#include "xq/ucvt.h"
#include "vexa/vexa_dt_cvt_int.h"
#include "xq/xqtime.h"

inline vexa_zone_info
dt_ctx(int16_t tz = 480)
{
    vexa_zone_info zi{};
    memcpy(zi.num_chars, ".,", 3);
    zi.code.local_code = PG_UTF8;
    zi.code.svr_code = PG_UTF8;
    zi.app_code = PG_UTF8;
    zi.svr_side = -1;
    zi.terminate = 1;
    zi.tz = tz;
    return zi;
}

// A parsed format copied into a context slot; the record keeps the model's heap.
struct DtFmt {
    vexa_dtfmt rec;
    explicit DtFmt(const char* text, int32_t kind)
    {
        vexa_init_dtfmt(&rec);
        ok = vexa_parse_dtfmt(text, &rec, '.', kind) == 70000;
    }
    ~DtFmt() { vexa_deinit_dtfmt(&rec); }
    void put(vexa_zone_info* zi, int32_t slot) const
    {
        zi->fmts[slot].present = 1;
        zi->fmts[slot].fmt = *rec.fmt;
    }
    bool ok = false;
};

// "YYYY-MM-DD HH:MI:SS.fffffffff" of a value, with "+zone" when it has one.
inline std::string
dt_text(const xqtime& v)
{
    char buf[64];
    snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d.%09d", xqtime_get_year(&v),
             xqtime_get_month(&v), xqtime_get_day(&v), xqtime_get_hour(&v), xqtime_get_min(&v),
             xqtime_get_sec(&v), xqtime_get_msec(&v));
    std::string s = buf;
    if (xqtime_get_tz(&v) != 1000) {
        s += " " + std::to_string(xqtime_get_tz(&v));
    }
    return s;
}

inline std::string
rec_text(const uint8_t* rec, int32_t dtype)
{
    int st = 0;
    xqtime v = xqtime_from_rec4(vexa_mdl_get_env(), rec, dtype, 0, 0, &st);
    return dt_text(v);
}

#endif
