/* Casts from BIGINT, INT, SMALLINT and TINYINT columns into dates, times and
 * timestamps (counted from 1900-01-01), single-field intervals, booleans, bits and
 * NULL. */
#include <string.h>

#include "bcast_frame.h"
#include "xq/xqtime.h"

namespace {

// Row result of the two interval casts when the kind of the target qualifier is not one of the
// single fields they handle. One number cannot be split over several fields, so a qualifier such
// as year to month ends here.
#define BCAST_ERR_TYPE_MISMATCH (-6105)

// Reads one source cell and widens it to 64 bits, so the row functions below work on one type
// whatever the column holds. S has to match the real cell width: with a wrong S the index would
// step through the column at the wrong stride and mix neighbouring values.
template <class S>
int64_t
int_value(const bdta3_col* src, uint32_t row)
{
    return (int64_t)bcast_vals<S>(src)[row];
}

// Common body of the casts into date, time and datetime columns. The walk hands the row function a
// source row and a target row; they are separate indexes, sr for reading and i for writing, and
// must not be swapped. FromLong is a template argument, so each entry point fixes its conversion
// at compile time.
template <class S, int (*FromLong)(xqenv*, int64_t, xqtime*)>
int32_t
int_to_dt_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
              uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    xqtime* out = bcast_vals<xqtime>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        xqtime v;
        int rc = FromLong(env, int_value<S>(src, sr), &v);
        // A refused value leaves here before out[i] is assigned. v has no initial value, so
        // storing it after a failure could put garbage into the target.
        if (rc < 0) {
            return rc;
        }
        out[i] = v;
        return 0;
    });
}

/* One field of the target's qualifier takes the value. */
template <class S, bool kCheck32>
int32_t
int_to_ivdt_low(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                uint16_t qua, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    ivdt* out = bcast_vals<ivdt>(dst);
    // The high byte of the qualifier word tells the kind of field: 0x0A26 gives 0x0A. The low byte
    // plays no part in the choice, but the full word is still stored in the value and handed to
    // the validator.
    const uint32_t kind = (uint32_t)qua >> 8;
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const int64_t v = int_value<S>(src, sr);
        // Needed for 64-bit sources only, as an int32_t value always fits. It must come before the
        // narrowing casts below: 2147483648 is answered with an overflow here, where the cast
        // alone would turn it into -2147483648.
        if (kCheck32 && (v < INT32_MIN || v > INT32_MAX)) {
            return BCAST_ERR_OVERFLOW;
        }
        // Starts from zero so that the fields not chosen below hold 0 when the value is validated
        // and stored.
        ivdt d{};
        d.qua = qua;
        switch (kind) {
        case IV_DAY:
            d.day = (int32_t)v;
            break;
        case IV_HOUR:
            d.hour = (int32_t)v;
            break;
        case IV_MINUTE:
            d.minute = (int32_t)v;
            break;
        case IV_SECOND:
            d.second = (int32_t)v;
            break;
        // The kind is tested per row, inside the row function, so an unsuitable qualifier shows up
        // as a row result and not as an early return of the whole cast.
        default:
            return BCAST_ERR_TYPE_MISMATCH;
        }
        // Fitting into 32 bits is not enough: the validator also judges the finished value against
        // the qualifier, and a negative answer keeps it out of the column.
        int rc = interval_dt_validate(&d, qua);
        if (rc < 0) {
            return rc;
        }
        out[i] = d;
        return 0;
    });
}

// Year-month counterpart of int_to_ivdt_low, with the same order of steps: range check, fill one
// field of a zeroed value, validate, store. A change to that order or to the error codes in one of
// them most likely belongs in the other too.
template <class S, bool kCheck32>
int32_t
int_to_ivym_low(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                uint16_t qua, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    ivym* out = bcast_vals<ivym>(dst);
    const uint32_t kind = (uint32_t)qua >> 8;
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const int64_t v = int_value<S>(src, sr);
        if (kCheck32 && (v < INT32_MIN || v > INT32_MAX)) {
            return BCAST_ERR_OVERFLOW;
        }
        ivym y{};
        y.qua = qua;
        // The number is taken as it is, with no carry between fields: 14 under a month qualifier
        // is stored as month 14 and year 0, provided the validator accepts it.
        if (kind == IV_YEAR) {
            y.year = (int32_t)v;
        } else if (kind == IV_MONTH) {
            y.month = (int32_t)v;
        } else {
            return BCAST_ERR_TYPE_MISMATCH;
        }
        int rc = interval_ym_validate(&y, qua);
        if (rc < 0) {
            return rc;
        }
        out[i] = y;
        return 0;
    });
}

// Serves both the boolean and the bit casts. The value rule is the same for the two; the flag only
// selects how the walk treats the not-null flag and the row states.
template <class S>
int32_t
int_to_truth_low(xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n, bool boolean)
{
    // The row function below cannot fail, so the walk gets no error arrays and an empty name.
    bcast_walk w{env,
                 "",
                 src,
                 dst,
                 n,
                 nullptr,
                 nullptr,
                 boolean ? BCAST_FLAG_BEFORE : BCAST_FLAG_AFTER,
                 boolean ? BCAST_STATES_FAST : BCAST_STATES_COPY};
    int32_t* out = bcast_vals<int32_t>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // Compares the widened value, not a narrowed one: 4294967296 gives 1, though its low 32
        // bits are 0. Negative numbers count as true as well, so -5 gives 1. The target cell is an
        // int32_t for boolean and bit alike.
        out[i] = int_value<S>(src, sr) != 0 ? 1 : 0;
        return 0;
    });
}

}  // namespace

// Generates one entry point with C linkage per line of the list below. #name passes the function's
// own name on as text, so renaming an entry also changes the name given to the walk.
#define BCAST_INT_TO_DT(name, S, from)                                                             \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        return int_to_dt_low<S, from>(#name, env, m, src, dst, n, err_arr, err_cnt);               \
    }
// The second argument is the cell type of the source column. SMALLINT and TINYINT are listed with
// int32_t because their values are read as 32-bit cells here, not as 16-bit or 8-bit ones.
BCAST_INT_TO_DT(bcast_int64_to_date, int64_t, date_from_long)
BCAST_INT_TO_DT(bcast_int_to_date, int32_t, date_from_long)
BCAST_INT_TO_DT(bcast_smallint_to_date, int32_t, date_from_long)
BCAST_INT_TO_DT(bcast_tinyint_to_date, int32_t, date_from_long)
BCAST_INT_TO_DT(bcast_int64_to_datetime, int64_t, datetime_from_long)
BCAST_INT_TO_DT(bcast_int_to_datetime, int32_t, datetime_from_long)
BCAST_INT_TO_DT(bcast_smallint_to_datetime, int32_t, datetime_from_long)
BCAST_INT_TO_DT(bcast_tinyint_to_datetime, int32_t, datetime_from_long)
BCAST_INT_TO_DT(bcast_int64_to_time, int64_t, datetime_from_long)
BCAST_INT_TO_DT(bcast_int_to_time, int32_t, datetime_from_long)
BCAST_INT_TO_DT(bcast_smallint_to_time, int32_t, time_from_long)
BCAST_INT_TO_DT(bcast_tinyint_to_time, int32_t, time_from_long)
#undef BCAST_INT_TO_DT

#define BCAST_INT_TO_IV(name, low, S, check)                                                       \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,     \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)                 \
    {                                                                                              \
        (void)m, (void)src_len, (void)src_prec, (void)dst_len;                                     \
        return low<S, check>(#name, env, src, dst, n, dst_prec, err_arr, err_cnt);                 \
    }
BCAST_INT_TO_IV(bcast_int64_to_ivdt, int_to_ivdt_low, int64_t, true)
BCAST_INT_TO_IV(bcast_int_to_ivdt, int_to_ivdt_low, int32_t, false)
BCAST_INT_TO_IV(bcast_int64_to_ivym, int_to_ivym_low, int64_t, true)
BCAST_INT_TO_IV(bcast_int_to_ivym, int_to_ivym_low, int32_t, false)
#undef BCAST_INT_TO_IV

BCAST_TYPE_ALIAS(bcast_smallint_to_ivdt, bcast_int_to_ivdt)
BCAST_TYPE_ALIAS(bcast_tinyint_to_ivdt, bcast_int_to_ivdt)
BCAST_TYPE_ALIAS(bcast_smallint_to_ivym, bcast_int_to_ivym)
BCAST_TYPE_ALIAS(bcast_tinyint_to_ivym, bcast_int_to_ivym)

#define BCAST_INT_TRUTH(name, S, boolean)                                                          \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)m, (void)err_arr, (void)err_cnt;                                                     \
        return int_to_truth_low<S>(env, src, dst, n, boolean);                                     \
    }
BCAST_INT_TRUTH(bcast_int64_to_boolean, int64_t, true)
BCAST_INT_TRUTH(bcast_int_to_boolean, int32_t, true)
BCAST_INT_TRUTH(bcast_int64_to_bit, int64_t, false)
BCAST_INT_TRUTH(bcast_int_to_bit, int32_t, false)
BCAST_INT_TRUTH(bcast_smallint_to_bit, int32_t, false)
BCAST_INT_TRUTH(bcast_tinyint_to_bit, int32_t, false)
#undef BCAST_INT_TRUTH

BCAST_ALIAS_NOLEN(bcast_smallint_to_boolean, bcast_int_to_boolean)
BCAST_ALIAS_NOLEN(bcast_tinyint_to_boolean, bcast_int_to_boolean)
BCAST_ALIAS_NOLEN(bcast_int_to_varbit, bcast_int_to_bit)

#define BCAST_INT_NULL(name)                                                                       \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)env, (void)m, (void)src, (void)err_arr, (void)err_cnt;                               \
        return bcast_null_rows(dst, n);                                                            \
    }
BCAST_INT_NULL(bcast_int64_to_null)
BCAST_INT_NULL(bcast_int_to_null)
BCAST_INT_NULL(bcast_smallint_to_null)
BCAST_INT_NULL(bcast_tinyint_to_null)
#undef BCAST_INT_NULL
