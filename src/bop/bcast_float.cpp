/* Casts from DOUBLE and FLOAT columns into integers, DOUBLE, FLOAT, BIT, BOOLEAN and
 * NULL. */
#include <math.h>
#include <string.h>

#include "bcast_frame.h"
#include "xq/ntype.h"
#include "xq/xdec.h"

namespace {

// Limits of one integer target, held in two forms. max and min are the last integers that fit;
// upper and lower are doubles one step beyond them (128.0 and -129.0 for TINYINT), so 127.4 passes
// the fences and is decided by its rounded value. bits gives the same width to fits() and also
// picks the comparison precision in float_int_value, so the members must agree.
struct int_range {
    int64_t max, min;
    double upper, lower; /* the fences: values at or beyond them never fit */
    uint32_t bits;
};

// The three targets are all written to int32_t cells, so the store itself would not stop 200 from
// entering a TINYINT column; these limits do.
constexpr int_range kTiny{127, -128, 128.0, -129.0, 8};
constexpr int_range kSmall{32767, -32768, 32768.0, -32769.0, 16};
constexpr int_range kInt{2147483647, -2147483647 - 1, 2147483648.0, -2147483649.0, 32};

// Tests the rounded value against the signed range of the width: bits 8 gives -128 to 127. bits
// must lie between 1 and 63, because 2^63 cannot be held in int64_t.
bool
fits(int64_t v, uint32_t bits)
{
    const int64_t lo = -((int64_t)1 << (bits - 1)), hi = ((int64_t)1 << (bits - 1)) - 1;
    return v >= lo && v <= hi;
}

/* dou2int64 / float2int64 for a finite value already inside the 64-bit range,
 * without branches on the data: truncation, then half away from zero when round is
 * set (the difference is taken in the source's precision, as those routines do).
 * A difference of at least one half only arises for a positive value, and one of
 * at most minus one half only for a negative value. */
template <class F>
inline int64_t
round_in_range(F x, int round)
{
    // This conversion is undefined for NaN and for values outside int64_t, so callers run their
    // range test first.
    const int64_t n = (int64_t)x;
    // Where F is too coarse to hold fractions, n converts back exactly and d is 0, so rounding
    // cannot carry a value near the 64-bit limits past them.
    const F d = (F)(x - (F)n);
    // round works as a bit mask and must be 0 or 1. For 2.5, n is 2 and d is 0.5, giving 3; for
    // -2.5, n is -2 and d is -0.5, giving -3; with round 0 the result is n.
    return n + (int64_t)(round & (d >= (F)0.5)) - (int64_t)(round & (d <= (F)-0.5));
}

/* Under compatible mode 0 the value is judged before it is rounded; the fences hold
 * in every mode. Float members compare in single precision, except the INT fences,
 * which single precision cannot tell from the bounds. */
template <class F>
int32_t
float_int_value(F x, const int_range& r, int32_t mode, int32_t* out)
{
    constexpr bool single = sizeof(F) == 4;
    /* Written as one condition so that rows in range take no data branch. A NaN
     * fails the fence test, as no comparison with it holds. */
    bool in_range;
    if (single && r.bits < 32) {
        in_range = (x < (float)r.upper) & (x > (float)r.lower);
    } else {
        // In single precision the INT fence -2147483649.0 would become -2147483648.0f, and the
        // strict comparison would then refuse INT32_MIN itself.
        in_range = ((double)x < r.upper) & ((double)x > r.lower);
    }
    // For TINYINT, 127.4 is refused here although it would round to 127; in the other modes it
    // passes and becomes 127.
    if (mode == 0) {
        if (single) {
            // For INT, (float)r.max rounds up to 2147483648.0f, so the upper test adds nothing
            // there; the fence above has already refused that value.
            in_range &= (x <= (float)r.max) & (x >= (float)r.min);
        } else {
            in_range &= ((double)x <= (double)r.max) & ((double)x >= (double)r.min);
        }
    }
    // Must come before the rounding, whose cast to int64_t needs a value known to be in range.
    if (!in_range) {
        return BCAST_ERR_OVERFLOW;
    }
    const int64_t v = round_in_range<F>(x, mode == 3 ? 0 : 1);
    // The fences let through values that rounding carries out of range: 127.5 is below 128.0 but
    // becomes 128, and -128.5 becomes -129. Under mode 3 the fraction is dropped, so 127.9 is
    // stored as 127.
    if (!fits(v, r.bits)) {
        return BCAST_ERR_OVERFLOW;
    }
    *out = (int32_t)v;
    return 0;
}

// Shared body of the TINYINT, SMALLINT and INT casts; r alone tells the targets apart. The mode is
// read once before the walk, so the rows of a batch follow one rule.
template <class F>
int32_t
float_to_int_low(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                 int32_t* err_arr, int16_t* err_cnt, const int_range& r)
{
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const F* in = bcast_vals<F>(src);
    int32_t* out = bcast_vals<int32_t>(dst);
    // sr is the source row after selection and i the output row, so the output is dense: with
    // row_sel {4, 9}, in[4] goes to out[0] and in[9] to out[1].
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        return float_int_value<F>(in[sr], r, mode, &out[i]);
    });
}

// Needs no int_range and no test after rounding: INT64_MAX has no exact double, and values near
// the 64-bit limits are already whole numbers, so one half-open test on the unrounded value is
// enough.
template <class F>
int32_t
float_to_int64_low(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                   int32_t* err_arr, int16_t* err_cnt)
{
    // Mode 0 gets no stricter test here, unlike in float_int_value; the mode only chooses between
    // truncating (3) and rounding.
    const int round = bcast_var_get_global_compatible_mode(env) == 3 ? 0 : 1;
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const F* in = bcast_vals<F>(src);
    int64_t* out = bcast_vals<int64_t>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // Widening a float to double is exact, so one test serves both source types.
        const double x = (double)in[sr];
        /* The rule of ntype_is_lint64_overflow: -2^63 <= x < 2^63, NaN refused. */
        if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) {
            return BCAST_ERR_OVERFLOW;
        }
        out[i] = round_in_range<F>(in[sr], round);
        return 0;
    });
}

/* The double members that check infinities (or the single range) under FLOAT_MODE 0. */
template <class T, class Conv>
int32_t
double_checked_low(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                   int32_t* err_arr, int16_t* err_cnt, bcast_flag_when when, bcast_states states,
                   bool to_single, Conv conv)
{
    // In other float modes the test below is skipped and infinities reach conv like ordinary
    // values.
    const bool check = bcast_var_get_float_mode(env) == 0;
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, when, states};
    const double* in = bcast_vals<double>(src);
    T* out = bcast_vals<T>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const double x = in[sr];
        // With to_single the limit is the float range instead of infinity alone. isinf is false
        // for NaN, so in the other casts a NaN goes on to conv.
        if (check && (to_single ? ntype_is_float_overflow(x) != 0 : isinf(x))) {
            return BCAST_ERR_OVERFLOW;
        }
        out[i] = conv(x);
        return 0;
    });
}

// For conversions with no failing value. conv returns the target value, not a status, so it has no
// way to refuse a row.
template <class S, class T, class Conv>
int32_t
never_fails_low(xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n, bcast_flag_when when,
                bcast_states states, Conv conv)
{
    // The converter returns 0 for every row, so bcast_run never reaches the code that uses the
    // name or the error arrays.
    bcast_walk w{env, "", src, dst, n, nullptr, nullptr, when, states};
    const S* in = bcast_vals<S>(src);
    T* out = bcast_vals<T>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        out[i] = conv(in[sr]);
        return 0;
    });
}

}  // namespace

/* ---------------------------------------------------------------- integers */

#define BCAST_FLOAT_TO_INT(name, F, range)                                                         \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)m;                                                                                   \
        return float_to_int_low<F>(#name, env, src, dst, n, err_arr, err_cnt, range);              \
    }
// The macro turns the entry point's own name into the string pushed with a failure, so renaming an
// entry point also changes what is reported.
BCAST_FLOAT_TO_INT(bcast_double_to_tinyint, double, kTiny)
BCAST_FLOAT_TO_INT(bcast_double_to_smallint, double, kSmall)
BCAST_FLOAT_TO_INT(bcast_double_to_int, double, kInt)
BCAST_FLOAT_TO_INT(bcast_float_to_tinyint, float, kTiny)
BCAST_FLOAT_TO_INT(bcast_float_to_smallint, float, kSmall)
BCAST_FLOAT_TO_INT(bcast_float_to_int, float, kInt)
#undef BCAST_FLOAT_TO_INT

extern "C" int32_t
bcast_double_to_int64(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                      int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    return float_to_int64_low<double>("bcast_double_to_int64", env, src, dst, n, err_arr, err_cnt);
}

extern "C" int32_t
bcast_float_to_int64(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                     int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    return float_to_int64_low<float>("bcast_float_to_int64", env, src, dst, n, err_arr, err_cnt);
}

/* ---------------------------------------------------------------- floating, BIT, BOOLEAN */

extern "C" int32_t
bcast_double_to_double(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                       int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    // Not a plain copy: under float mode 0 an infinity fails its row.
    return double_checked_low<double>("bcast_double_to_double", env, src, dst, n, err_arr, err_cnt,
                                      BCAST_FLAG_AFTER, BCAST_STATES_COPY, false,
                                      [](double x) { return x; });
}

extern "C" int32_t
bcast_double_to_float(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                      int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    return double_checked_low<float>("bcast_double_to_float", env, src, dst, n, err_arr, err_cnt,
                                     BCAST_FLAG_AFTER, BCAST_STATES_COPY, true,
                                     [](double x) { return (float)x; });
}

extern "C" int32_t
bcast_double_to_bit(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                    int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    // Only a comparison with zero: 0.25 and NaN give 1, while 0.0 and -0.0 give 0.
    return double_checked_low<int32_t>("bcast_double_to_bit", env, src, dst, n, err_arr, err_cnt,
                                       BCAST_FLAG_AFTER, BCAST_STATES_COPY, false,
                                       [](double x) { return x != 0.0 ? 1 : 0; });
}

extern "C" int32_t
bcast_double_to_boolean(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                        int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    // Same values as the BIT cast but a different walk: the target's flag is set before the first
    // row, and when the source has no NULLs the states are filled with 1 instead of being copied.
    return double_checked_low<int32_t>("bcast_double_to_boolean", env, src, dst, n, err_arr,
                                       err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_FAST, false,
                                       [](double x) { return x != 0.0 ? 1 : 0; });
}

#define BCAST_FLOAT_NEVER(name, T, when, states, expr)                                             \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)m, (void)err_arr, (void)err_cnt;                                                     \
        return never_fails_low<float, T>(env, src, dst, n, when, states,                           \
                                         [](float x) -> T { return expr; });                       \
    }
// These casts do not read the float mode, so a float infinity passes through where the DOUBLE
// casts may refuse one.
BCAST_FLOAT_NEVER(bcast_float_to_double, double, BCAST_FLAG_AFTER, BCAST_STATES_COPY, (double)x)
BCAST_FLOAT_NEVER(bcast_float_to_float, float, BCAST_FLAG_AFTER, BCAST_STATES_COPY, x)
BCAST_FLOAT_NEVER(bcast_float_to_bit, int32_t, BCAST_FLAG_AFTER, BCAST_STATES_COPY,
                  x != 0.0f ? 1 : 0)
BCAST_FLOAT_NEVER(bcast_float_to_boolean, int32_t, BCAST_FLAG_BEFORE, BCAST_STATES_FAST,
                  x != 0.0f ? 1 : 0)
#undef BCAST_FLOAT_NEVER

extern "C" int32_t
bcast_double_to_null(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                     int32_t* err_arr, int16_t* err_cnt)
{
    (void)env, (void)m, (void)src, (void)err_arr, (void)err_cnt;
    return bcast_null_rows(dst, n);
}

// One body can serve both source types because bcast_null_rows never looks at the source.
BCAST_ALIAS_NOLEN(bcast_float_to_null, bcast_double_to_null)
