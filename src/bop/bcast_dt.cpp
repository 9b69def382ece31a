/* Casts from DATE, TIME and TIMESTAMP columns (with and without a zone): ISO text
 * into TEXT and VARCHAR, copies between the date-time types, booleans, NULL, the
 * date bounds of comparisons, and the precise casts that change the fraction
 * precision and the zone form. */
#include <string.h>

#include "bcast_dt.h"
#include "bcast_frame.h"
#include "bcast_text.h"
#include "xq/dfm.h"
#include "xq/xqtime.h"

namespace {

// The type code passed to xqtime_reset to turn a value into a DATE.
constexpr int32_t kDate = 14;

/* The text form of the type (fraction digits without trailing zeros). */
int32_t
dt_text(xqenv* env, const xqtime* v, int32_t dtype, char* buf)
{
    // The terminator goes in first, so strlen has one to find and yields 0 if the formatter leaves
    // the buffer untouched.
    buf[0] = '\0';
    xqtime_to_char(env, v, dtype, -1, buf);
    return (int32_t)strlen(buf);
}

int32_t
dt_to_lob_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
              uint16_t n, int32_t* err_arr, int16_t* err_cnt, int32_t dtype)
{
    // Shared body of the TEXT casts: dtype alone selects the form written, and the name and error
    // array go to the walk. Each row is formatted into its own stack buffer, and the store
    // receives the length explicitly.
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const xqtime* in = bcast_vals<xqtime>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[XQTIME_TEXT_MAX];
        int32_t tl = dt_text(env, &in[sr], dtype, buf);
        return bcast_store_lob_text(env, m, dst, i, buf, (uint32_t)tl);
    });
}

/* finish(value) after the 13 bytes are copied; the flag is set when the walk ends. */
template <class Finish>
int32_t
dt_copy_low(xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n, Finish finish)
{
    // No name or error array is given because the row body returns 0 for every row; finish has no
    // way to report a failure.
    bcast_walk w{env, "", src, dst, n, nullptr, nullptr, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const xqtime* in = bcast_vals<xqtime>(src);
    xqtime* out = bcast_vals<xqtime>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // The value is copied first and finish then works on the copy, so the source column keeps
        // its contents.
        out[i] = in[sr];
        finish(&out[i]);
        return 0;
    });
}

int32_t
dt_to_bool_low(xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n)
{
    // A date or time has no false value, so the row body writes 1 without reading the source. For
    // that reason one function can serve several date-time types through the aliases further down.
    bcast_walk w{env, "", src, dst, n, nullptr, nullptr, BCAST_FLAG_BEFORE, BCAST_STATES_FAST};
    int32_t* out = bcast_vals<int32_t>(dst);
    return bcast_run(w, [&](uint32_t, uint32_t i) -> int32_t {
        out[i] = 1;
        return 0;
    });
}

bool
dt_is_day(const xqtime* v, int32_t y, int32_t mo, int32_t d)
{
    // Compares the calendar day only. The time of day is ignored, so 9999-12-31 00:00:01 and
    // 9999-12-31 23:59:59 both match 9999, 12, 31.
    return xqtime_get_year(v) == y && xqtime_get_month(v) == mo && xqtime_get_day(v) == d;
}

/* The comparison classes of the operator codes. */
enum dt_bound_class { BOUND_UP, BOUND_DOWN, BOUND_NONE, BOUND_OTHER };

// Says how a timestamp with a time of day becomes a DATE bound: BOUND_UP takes the next day,
// BOUND_DOWN the day itself, and BOUND_NONE has no matching DATE at all. The code groups are those
// of op_class_of in bcast_directly.cpp and have to stay in step with it.
dt_bound_class
dt_bound_class_of(uint16_t op)
{
    switch (op) {
    case 60:
    case 1014:
        return BOUND_UP;
    case 62:
    case 1013:
        return BOUND_DOWN;
    case 61:
    case 1016:
        return BOUND_NONE;
    default:
        return BOUND_OTHER;
    }
}

}  // namespace

/* ---------------------------------------------------------------- text */

#define BCAST_DT_TO_TEXT(name, dtype)                                                              \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        return dt_to_lob_low(#name, env, m, src, dst, n, err_arr, err_cnt, dtype);                 \
    }
// The number is the type code given to the formatter, and the macro also turns the function's name
// into the string passed to the walk.
BCAST_DT_TO_TEXT(bcast_date_to_text, 14)
BCAST_DT_TO_TEXT(bcast_time_to_text, 15)
BCAST_DT_TO_TEXT(bcast_time_tz_to_text, 22)
BCAST_DT_TO_TEXT(bcast_datetime_to_text, 16)
BCAST_DT_TO_TEXT(bcast_datetime_tz_to_text, 23)
#undef BCAST_DT_TO_TEXT

extern "C" int32_t
bcast_datetime_to_varchar_ex(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                             bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env,
                 "bcast_datetime_to_varchar_ex",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const xqtime* in = bcast_vals<xqtime>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[XQTIME_TEXT_MAX];
        int32_t tl = dt_text(env, &in[sr], 16, buf);
        // A text that does not fit fails the row with the data-loss code instead of being
        // shortened. With len 10 a text of 19 bytes fails, while one of exactly len bytes passes.
        if (tl > len) {
            return BCAST_ERR_DATA_LOSE;
        }
        return bdta3_col_assign_str(env, m, dst, i, buf, tl, 0);
    });
}

/* ---------------------------------------------------------------- date-time copies */

extern "C" int32_t
bcast_date_to_date(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                   int32_t* err_arr, int16_t* err_cnt)
{
    (void)m, (void)err_arr, (void)err_cnt;
    // An empty finish makes this a plain copy of the whole value, with no field changed.
    return dt_copy_low(env, src, dst, n, [](xqtime*) {});
}

// Source and target columns hold the same xqtime layout, so the plain copy serves these casts as
// well; whatever time fields the DATE value carries go along unchanged.
BCAST_ALIAS_NOLEN(bcast_date_to_datetime, bcast_date_to_date)
BCAST_ALIAS_NOLEN(bcast_date_to_time, bcast_date_to_date)

extern "C" int32_t
bcast_datetime_to_date(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                       int32_t* err_arr, int16_t* err_cnt)
{
    (void)m, (void)err_arr, (void)err_cnt;
    // Without the reset the result would still carry the timestamp's time of day, and two results
    // from the same day could differ.
    return dt_copy_low(env, src, dst, n, [env](xqtime* v) { xqtime_reset(env, v, kDate); });
}

BCAST_ALIAS_NOLEN(bcast_datetime_tz_to_date, bcast_datetime_to_date)

extern "C" int32_t
bcast_date_to_datetime_tz(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                          uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    (void)err_arr, (void)err_cnt;
    // In this cast m does not point to a memory object but to a 16-bit zone value, which the
    // caller must supply. It is read once before the walk, so the pointer has to be valid even
    // when n is 0. Each copy is given that zone, with no step here that moves its clock time.
    const int16_t zone = *(const int16_t*)(const void*)m;
    return dt_copy_low(env, src, dst, n, [zone](xqtime* v) { xqtime_set_tz(v, zone); });
}

/* ---------------------------------------------------------------- boolean and NULL */

extern "C" int32_t
bcast_date_to_boolean(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                      int32_t* err_arr, int16_t* err_cnt)
{
    (void)m, (void)err_arr, (void)err_cnt;
    return dt_to_bool_low(env, src, dst, n);
}

BCAST_ALIAS_NOLEN(bcast_time_to_boolean, bcast_date_to_boolean)
BCAST_ALIAS_NOLEN(bcast_datetime_to_boolean, bcast_date_to_boolean)

#define BCAST_DT_TO_NULL(name)                                                                     \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)env, (void)m, (void)src, (void)err_arr, (void)err_cnt;                               \
        return bcast_null_rows(dst, n);                                                            \
    }
BCAST_DT_TO_NULL(bcast_date_to_null)
BCAST_DT_TO_NULL(bcast_time_to_null)
BCAST_DT_TO_NULL(bcast_time_tz_to_null)
BCAST_DT_TO_NULL(bcast_datetime_to_null)
BCAST_DT_TO_NULL(bcast_datetime_tz_to_null)
#undef BCAST_DT_TO_NULL

/* ---------------------------------------------------------------- comparison bounds */

extern "C" int32_t
bcast_datetime_to_date_directly_low(xqenv* env, const xqtime* v, uint16_t op, int32_t* state,
                                    xqtime* out)
{
    *state = 0;
    *out = *v;
    // The state convention differs from the text casts: here 0 means that out holds a value, and 5
    // or 6 that the operand is a bound. A timestamp at midnight with no fraction is exactly a
    // DATE, so it is returned as one and the operator is not consulted.
    if (xqtime_get_hour(v) == 0 && xqtime_get_min(v) == 0 && xqtime_get_sec(v) == 0 &&
        xqtime_get_msec(v) == 0) {
        xqtime_reset(env, out, kDate);
        return 0;
    }
    const dt_bound_class cls = dt_bound_class_of(op);
    if (cls == BOUND_OTHER) {
        return 0;
    }
    // From here on v has a time of day, which no DATE has. Equality therefore cannot hold, and
    // state 6 expresses that.
    if (cls == BOUND_NONE) {
        *state = 6;
        return 0;
    }
    // The last day has no next day to go up to, so the bound lies above every DATE. State 6 suits
    // the downward class too: column > 9999-12-31 10:30 holds for no DATE, just as it holds for
    // none against a bound above them all.
    if (dt_is_day(v, 9999, 12, 31)) {
        *state = 6;
        return 0;
    }
    if (dt_is_day(v, -4712, 1, 1)) {
        *state = 5;
        return 0;
    }
    /* Dates order by year, month and day as signed numbers, so the next day is the
     * bound rounded up and the day itself the bound rounded down, for both signs. */
    if (cls == BOUND_UP && datetime_add_number(env, v, out, 1.0) < 0) {
        *state = 6;
        return 0;
    }
    // Drops the time of day, which the added day leaves in place. For 2024-03-05 10:30, going up
    // adds one day to give 2024-03-06 10:30 and then 2024-03-06; going down skips the addition and
    // gives 2024-03-05. column < 2024-03-05 10:30 and column < 2024-03-06 accept the same dates.
    xqtime_reset(env, out, kDate);
    return 0;
}

extern "C" int32_t
bcast_datetime_to_date_directly(xqenv* env, void* unused, uint16_t op, const bdta3_col* src,
                                int32_t unused2, bdta3_col* dst, uint16_t n, int32_t* err_arr,
                                int16_t* err_cnt)
{
    (void)unused, (void)unused2;
    bcast_walk w{env,
                 "bcast_datetime_to_date_directly",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_AFTER,
                 BCAST_STATES_COPY};
    const xqtime* in = bcast_vals<xqtime>(src);
    xqtime* out = bcast_vals<xqtime>(dst);
    // The walk runs with BCAST_FLAG_AFTER and sets the column's flag when it ends, so a clear made
    // inside a row would be lost. The rows clear this local copy instead, and it is written to the
    // column after the walk.
    uint32_t flag = src->all_not_null;
    int32_t rc = bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        int32_t st = 0;
        xqtime v;
        int32_t r = bcast_datetime_to_date_directly_low(env, &in[sr], op, &st, &v);
        if (r < 0) {
            return r;
        }
        // For a bound only the state byte is written, over the one the walk copied from the
        // source. out[i] is not set then, so a reader must test the state before using the value.
        if (st == 0) {
            out[i] = v;
        } else {
            dst->data->states[i] = (uint8_t)st;
            flag = 0;
        }
        return 0;
    });
    // Has to follow bcast_run, or the walk would overwrite it. If the walk fails with no error
    // array to collect into, the column's flag stays as the walk left it.
    if (rc >= 0 || err_arr != nullptr) {
        dst->all_not_null = flag;
    }
    return rc;
}

/* ---------------------------------------------------------------- precise casts */

namespace {

// What happens to the zone. PRECISE_TO_DT resets the value to the target type, PRECISE_TO_TZ first
// gives it the zone passed in, PRECISE_KEEP_TZ leaves the row's own zone alone, and
// PRECISE_TO_TLTZ moves the time by the difference between the row's zone and the one passed in.
enum precise_kind { PRECISE_TO_DT, PRECISE_TO_TZ, PRECISE_KEEP_TZ, PRECISE_TO_TLTZ };

/* A carry or zone move past the date range is the year's failure for these casts
 * (the code the server's casts report), not the date layer's overflow. */
int32_t
precise_year_code(int32_t r)
{
    // Only the overflow code is replaced; every other result, success included, passes through
    // unchanged.
    return r == XQTIME_ERR_DT_OVERFLOW ? XQTIME_ERR_YEAR : r;
}

int32_t
precise_low(const char* name, precise_kind kind, xqenv* env, void* zone_p, const bdta3_col* src,
            bdta3_col* dst, uint16_t n, uint16_t src_prec, uint16_t dst_prec, int32_t round_flag,
            int32_t* err_arr, int16_t* err_cnt, uint16_t dst_type, uint16_t src_type,
            int32_t date_fill)
{
    /* Fraction digits decide, not whole words: a target carrying the local-zone
     * flag keeps no more digits than its low bits say, and one asking to drop the
     * fraction has it dropped. */
    const bool round = round_flag != 0 && (dst_prec & 0xFFFu) < (src_prec & 0xFFFu);
    // zone_p is dereferenced only for the two kinds that use a zone, so the others may pass a
    // pointer to something else. For these two it must point to a 16-bit zone value, even when
    // there are no rows.
    const int32_t zone =
        kind == PRECISE_TO_TZ || kind == PRECISE_TO_TLTZ ? *(const int16_t*)zone_p : 0;
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_FAST};
    const xqtime* in = bcast_vals<xqtime>(src);
    xqtime* out = bcast_vals<xqtime>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // The conversion runs in place on the output row, so the source is not modified. A row
        // that fails midway leaves a partly converted value behind in out[i].
        xqtime* v = &out[i];
        *v = in[sr];
        // Taken from the fresh copy before any reset, so the shift below uses the zone that the
        // source row carried.
        const int32_t z = xqtime_get_tz(v);
        // Set by the casts that start from type 15 or 22 and end in type 16 or 23. It has to come
        // before the shift and the rounding, because both can carry into another day and need the
        // date part settled by then.
        if (date_fill != 0) {
            xqtime_reset_ex(env, v, src_type);
        }
        // Adds the signed difference: with zone 480 and a row at 60 the step is 420, and with the
        // two swapped it is -420. Rows already in the target zone, and rows whose zone reads 1000,
        // are not moved.
        if (kind == PRECISE_TO_TLTZ && z != 1000 && z != zone) {
            int r = xqtime_add_by_fmt(env, v, 5, (int64_t)zone - z, v);
            if (r < 0) {
                return precise_year_code(r);
            }
        }
        // Runs after the shift and before the final reset. With src_prec 6 and dst_prec 0x1003 the
        // low bits compare as 3 < 6 and the row is rounded, whereas the whole words, 4099 and 6,
        // would have said no. With equal or more target digits the fraction is left as it is.
        if (round) {
            int r = xqtime_round_by_dtype_prec(env, v, dst_type, dst_prec, v);
            if (r < 0) {
                return precise_year_code(r);
            }
        }
        // The two kinds not named here get no final reset, so for them dst_type matters only to
        // the rounding above.
        if (kind == PRECISE_TO_DT) {
            xqtime_reset(env, v, dst_type);
        } else if (kind == PRECISE_TO_TZ) {
            // The zone is set before the reset, so the reset to dst_type works on a value that
            // already has its new zone.
            xqtime_set_tz(v, zone);
            xqtime_reset(env, v, dst_type);
        }
        return 0;
    });
}

}  // namespace

// Generates the exported workers, each tied to one kind. The two length arguments are accepted to
// keep the signature but have no effect; the precisions alone control the fraction.
#define BCAST_PRECISE_WORKER(name, kind)                                                           \
    extern "C" int32_t name(xqenv* env, void* zone, const bdta3_col* src, bdta3_col* dst,          \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,     \
                            uint16_t dst_prec, int32_t round_flag, int32_t* err_arr,               \
                            int16_t* err_cnt, uint16_t dst_type, uint16_t src_type,                \
                            int32_t date_fill)                                                     \
    {                                                                                              \
        (void)src_len, (void)dst_len;                                                              \
        return precise_low(#name, kind, env, zone, src, dst, n, src_prec, dst_prec, round_flag,    \
                           err_arr, err_cnt, dst_type, src_type, date_fill);                       \
    }
// The casts below reach these workers with round_flag fixed at 1, so the precisions decide whether
// a row is rounded. They list the source type before the target type, while a worker takes
// dst_type before src_type; the BCAST_PRECISE macro swaps the two, and a direct caller has to mind
// the order. Casts bound to the PRECISE_TO_TZ and PRECISE_TO_TLTZ workers pass m on as the zone
// pointer, so their callers must supply a zone there.
BCAST_PRECISE_WORKER(bcast_precise_dtz_to_dt_inner, PRECISE_TO_DT)
BCAST_PRECISE_WORKER(bcast_precise_dt_to_tz_inner, PRECISE_TO_TZ)
BCAST_PRECISE_WORKER(bcast_precise_dtz_to_tz_inner, PRECISE_KEEP_TZ)
BCAST_PRECISE_WORKER(bcast_precise_dtz_to_tltz_inner, PRECISE_TO_TLTZ)
#undef BCAST_PRECISE_WORKER

#define BCAST_PRECISE(name, worker, st, dt, fill)                                                  \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,     \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)                 \
    {                                                                                              \
        return worker(env, (void*)m, src, dst, n, src_len, src_prec, dst_len, dst_prec, 1,         \
                      err_arr, err_cnt, dt, st, fill);                                             \
    }
BCAST_PRECISE(bcast_precise_datetime_to_datetime, bcast_precise_dtz_to_dt_inner, 16, 16, 0)
BCAST_PRECISE(bcast_precise_datetime_to_time, bcast_precise_dtz_to_dt_inner, 16, 15, 0)
BCAST_PRECISE(bcast_precise_time_to_datetime, bcast_precise_dtz_to_dt_inner, 15, 16, 1)
BCAST_PRECISE(bcast_precise_time_to_time, bcast_precise_dtz_to_dt_inner, 15, 15, 0)
BCAST_PRECISE(bcast_precise_datetime_tz_to_datetime, bcast_precise_dtz_to_dt_inner, 23, 16, 0)
BCAST_PRECISE(bcast_precise_datetime_tz_to_time, bcast_precise_dtz_to_dt_inner, 23, 15, 0)
BCAST_PRECISE(bcast_precise_time_tz_to_datetime, bcast_precise_dtz_to_dt_inner, 22, 16, 1)
BCAST_PRECISE(bcast_precise_time_tz_to_time, bcast_precise_dtz_to_dt_inner, 22, 15, 0)
BCAST_PRECISE(bcast_precise_datetime_to_datetime_tz, bcast_precise_dt_to_tz_inner, 16, 23, 0)
BCAST_PRECISE(bcast_precise_datetime_to_time_tz, bcast_precise_dt_to_tz_inner, 16, 22, 0)
BCAST_PRECISE(bcast_precise_time_to_datetime_tz, bcast_precise_dt_to_tz_inner, 15, 23, 1)
BCAST_PRECISE(bcast_precise_time_to_time_tz, bcast_precise_dt_to_tz_inner, 15, 22, 0)
BCAST_PRECISE(bcast_precise_datetime_tz_to_datetime_tz, bcast_precise_dtz_to_tz_inner, 23, 23, 0)
BCAST_PRECISE(bcast_precise_time_tz_to_time_tz, bcast_precise_dtz_to_tz_inner, 22, 22, 0)
BCAST_PRECISE(bcast_precise_time_tz_to_datetime_tz, bcast_precise_dtz_to_tz_inner, 22, 23, 1)
BCAST_PRECISE(bcast_precise_datetime_tz_to_tltz, bcast_precise_dtz_to_tltz_inner, 23, 16, 0)
BCAST_PRECISE(bcast_precise_time_tz_to_tltz, bcast_precise_dtz_to_tltz_inner, 22, 16, 1)
#undef BCAST_PRECISE
