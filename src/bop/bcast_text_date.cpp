/* Casts from character text into DATE, TIME, TIMESTAMP and TIMESTAMP WITH LOCAL
 * TIME ZONE columns, by a parsed format model or from free-form text. */
#include <string.h>

#include "bcast_frame.h"
#include "xq/dfm.h"
#include "xq/xqtime.h"

namespace {

/* The format-model parser reads a terminated copy of the text; longer texts are no
 * datetime of any model. */
constexpr uint32_t kDateTextBuf = 256;
// A reading of xqtime_get_tz equal to this marks a value that carries no zone, and
// bcast_move_to_zone leaves such a value at its clock time.
constexpr int32_t kNoZone = 1000;
constexpr int32_t kUnitMinute = 5;

// A zero or negative stored length both come back as 0, so the rows below test only k == 0 and the
// unsigned length cannot turn into a huge count.
uint32_t
bcast_text_len(const bdta3_colstr* c)
{
    return c->len > 0 ? (uint32_t)c->len : 0;
}

/* Moves a value that carries zone z to the clock time of zone tz. */
int
bcast_move_to_zone(xqenv* env, xqtime* v, int32_t tz)
{
    // A value without a zone has nothing to convert, and one already in tz needs no move; both
    // return before any arithmetic, so they cannot hit the year range.
    int32_t z = xqtime_get_tz(v);
    if (z == kNoZone || z == tz) {
        return 0;
    }
    xqtime moved;
    // The zones are minute offsets, so the shift is their difference: with z = 60 and tz = 480 it
    // is 420 minutes, and 10:00 becomes 17:00. The sum goes into a separate value, which leaves v
    // as it was if the addition fails.
    int rc = xqtime_add_by_fmt(env, v, kUnitMinute, (int64_t)tz - z, &moved);
    if (rc < 0) {
        /* A move of at most a day fails only past the years' range. */
        return rc == XQTIME_ERR_DT_OVERFLOW ? XQTIME_ERR_YEAR : rc;
    }
    *v = moved;
    return 0;
}

// Rounds through a temporary, so v changes only on success. Nonnegative results of the library are
// reduced to 0, which lets callers reuse their rc and test its sign alone.
int
bcast_round(xqenv* env, xqtime* v, int32_t prec)
{
    xqtime r;
    int rc = xqtime_round_by_prec(env, v, prec, &r);
    if (rc < 0) {
        return rc;
    }
    *v = r;
    return 0;
}

/* Parses text by the model into a terminated stack copy. */
int
bcast_parse_by_model(xqenv* env, const char* text, uint32_t k, const dfm* fmt,
                     const xqtime_info* info, xqtime* v)
{
    // The closing zero needs a byte of its own, so 255 bytes is the longest text accepted and 256
    // is already refused. The test must stay ahead of the copy, whose size it bounds.
    if (k >= kDateTextBuf) {
        return BCAST_ERR_INVALID_DT;
    }
    char buf[kDateTextBuf];
    // Mode 3 of the DATE cast lets empty texts through to here. Their data pointer may not be
    // usable, and memcpy requires a valid pointer even for zero bytes.
    if (k != 0) {
        memcpy(buf, text, k);
    }
    buf[k] = '\0';
    int rc = char_to_date_simple_with_alen(env, buf, k, fmt, info, v);
    // Positive statuses of the parser are dropped, so a caller sees either 0 or a negative error.
    return rc < 0 ? rc : 0;
}

}  // namespace

// Each row is parsed, rounded, reset if it is a TIME, adjusted for the mode and only then stored.
// The order matters: the reset has to follow the rounding, because the rounding is what can carry
// into the date. A row that fails returns its code before out is touched.
extern "C" int32_t
bcast_char_to_date_fast(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                        uint16_t dtype, uint16_t prec, const dfm* fmt, uint16_t n, int32_t* err_arr,
                        int16_t* err_cnt)
{
    (void)m;
    xqtime_info info;
    xqtime_info_set(env, &info, dtype);
    const int32_t mode = info.comp_mode;
    bcast_walk w{env,
                 "bcast_char_to_date_fast",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_FAST};
    const bdta3_colstr* sc = bcast_cells(src);
    xqtime* out = bcast_vals<xqtime>(dst);
    // The source cell is picked by sr and the result slot by i. The two are separate indexes and
    // must not be exchanged.
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint32_t k = bcast_text_len(&sc[sr]);
        // Mode 3 hands an empty text to the parser and lets the format model decide; in the other
        // modes it becomes NULL.
        if (k == 0 && mode != 3) {
            return BCAST_ROW_NULL;
        }
        xqtime v;
        int rc = bcast_parse_by_model(env, sc[sr].data, k, fmt, &info, &v);
        if (rc < 0) {
            return rc;
        }
        /* A DATE keeps the day it was given: its fraction is never rounded into it. */
        if (dtype != 14 && (rc = bcast_round(env, &v, prec)) < 0) {
            return rc;
        }
        /* A carry past midnight leaves a TIME on its fixed date. */
        if (dtype == 15) {
            xqtime_reset(env, &v, 15);
        }
        xqtime_glgl_adjust_ignore(mode, &v);
        out[i] = v;
        return 0;
    });
}

// Differs from the cast above in two ways: an empty text is NULL in every mode, and a value whose
// text names a zone is moved to tz before it is rounded and stored.
extern "C" int32_t
bcast_char_to_tltz_fast(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                        uint16_t dtype, uint16_t prec, const dfm* fmt, uint16_t n, int32_t* err_arr,
                        int16_t* err_cnt, int16_t tz)
{
    (void)m;
    xqtime_info info;
    xqtime_info_set(env, &info, dtype);
    const int32_t mode = info.comp_mode;
    bcast_walk w{env,
                 "bcast_char_to_tltz_fast",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_FAST};
    const bdta3_colstr* sc = bcast_cells(src);
    xqtime* out = bcast_vals<xqtime>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint32_t k = bcast_text_len(&sc[sr]);
        if (k == 0) {
            return BCAST_ROW_NULL;
        }
        xqtime v;
        int rc = bcast_parse_by_model(env, sc[sr].data, k, fmt, &info, &v);
        if (rc < 0) {
            return rc;
        }
        if ((rc = bcast_move_to_zone(env, &v, tz)) < 0) {
            return rc;
        }
        if ((rc = bcast_round(env, &v, prec)) < 0) {
            return rc;
        }
        xqtime_glgl_adjust_ignore(mode, &v);
        out[i] = v;
        return 0;
    });
}

extern "C" int32_t
bcast_varchar_to_timestamp_local_time_zone(xqenv* env, rt_memobj* m, const bdta3_col* src,
                                           bdta3_col* dst, uint16_t prec, uint16_t n,
                                           int32_t* err_arr, int16_t* err_cnt, int16_t tz)
{
    (void)m;
    xqtime_info info;
    // The parser receives tz through info as well, and the same tz is the target of the later
    // move.
    xqtime_info_set_with_tz(env, &info, 23, tz);
    const int32_t mode = info.comp_mode;
    // prec can hold bits beyond the digit count, so the comparison uses the masked value while the
    // rounding call gets prec whole. With 3 digits in the column, a text with 6 is rounded and one
    // with 2 is stored as parsed.
    const int32_t digits = prec & XQTIME_PREC_MASK;
    bcast_walk w{env,
                 "bcast_varchar_to_timestamp_local_time_zone",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const bdta3_colstr* sc = bcast_cells(src);
    xqtime* out = bcast_vals<xqtime>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint32_t k = bcast_text_len(&sc[sr]);
        if (k == 0) {
            return BCAST_ROW_NULL;
        }
        xqtime v;
        int32_t frac = 0;
        int rc = xqtime_from_char_ex3(env, sc[sr].data, k, &info, &v, &frac);
        if (rc < 0) {
            return rc;
        }
        // Status 109 is positive and so passes the error test above, yet it means a NULL row here.
        // It has to be caught before v is used and before rc is overwritten by the move.
        if (rc == 109) {
            return BCAST_ROW_NULL;
        }
        if ((rc = bcast_move_to_zone(env, &v, tz)) < 0) {
            return rc;
        }
        /* Only a text with more fraction digits than the column is rounded. */
        if (digits < (frac & (int32_t)XQTIME_PREC_MASK) && (rc = bcast_round(env, &v, prec)) < 0) {
            return rc;
        }
        xqtime_glgl_adjust_ignore(mode, &v);
        out[i] = v;
        return 0;
    });
}

// Takes no precision and does no rounding, so a fraction in the text cannot push the DATE to the
// next day. As in the model-driven DATE cast, an empty text is parsed in mode 3 and is NULL
// otherwise.
extern "C" int32_t
bcast_varchar2_to_date(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                       int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    xqtime_info info;
    xqtime_info_set(env, &info, 14);
    const int32_t mode = info.comp_mode;
    bcast_walk w{env,
                 "bcast_varchar2_to_date",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const bdta3_colstr* sc = bcast_cells(src);
    xqtime* out = bcast_vals<xqtime>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint32_t k = bcast_text_len(&sc[sr]);
        if (k == 0 && mode != 3) {
            return BCAST_ROW_NULL;
        }
        // An empty cell gives the parser a valid empty string instead of the cell's own pointer,
        // which is not relied on when the length is 0.
        const char* text = k != 0 ? sc[sr].data : "";
        xqtime v;
        int32_t frac = 0;
        int rc = xqtime_from_char_ex2_with_adjust(env, text, k, &info, &v, &frac);
        if (rc < 0) {
            return rc;
        }
        if (rc == 109) {
            return BCAST_ROW_NULL;
        }
        xqtime_glgl_adjust_ignore(mode, &v);
        out[i] = v;
        return 0;
    });
}
