/* Directed casts: integers, decimals and floating values narrowed under a direction
 * code. A value the target holds exactly is stored; an inexact one moves to its
 * ceiling (upward: 60, 1014) or floor (downward: 62, 1013), or finds none (exact:
 * 61, 1016); a value beyond the target's range, or without an exact value, sets the
 * row state 5 (below the range) or 6 (above it, or not exact) instead. */
#include <math.h>
#include <string.h>

#include "bcast_frame.h"
#include "xq/xdec.h"

namespace {

// The range codes come back from the decimal conversions and are turned into row states by the
// callers. BCAST_SCALE_CUT is positive: the conversion succeeded but dropped a fraction, so a
// plain rc < 0 test lets it through and it has to be tested for by name.
#define BCAST_ERR_ABOVE (-6164)
#define BCAST_ERR_BELOW (-6165)
#define BCAST_SCALE_CUT 114

// Means "no state set" in the per-value routines. It is negative, so it can never be mistaken for
// the states 5 and 6.
constexpr int32_t kMarker32 = INT32_MIN;

// DIR_OTHER gathers the codes outside the six, and its treatment differs by routine. The integer
// and decimal batches, the BIGINT batches from floating values and the casts to decimals use the
// side rule; the 32-bit batches from floating values treat it as DIR_UP; the per-value integer and
// floating-to-integer routines leave the marker in place and write no value.
enum dir_class { DIR_UP, DIR_DOWN, DIR_EXACT, DIR_OTHER };

dir_class
dir_class_of(uint32_t code)
{
    // Only the low 16 bits of the code take part in the match.
    switch (code & 0xFFFFu) {
    case 60:
    case 1014:
        return DIR_UP;
    case 62:
    case 1013:
        return DIR_DOWN;
    case 61:
    case 1016:
        return DIR_EXACT;
    default:
        return DIR_OTHER;
    }
}

/* The state of an out-of-range value: the exact class finds none (6); otherwise the
 * side decides, also for codes outside the six. */
int32_t
range_state(dir_class c, bool above)
{
    // The exact class never yields 5. For TINYINT, -300 gives 5 under an upward or downward code
    // but 6 under an exact one; 300 gives 6 under all of them.
    return c == DIR_EXACT || above ? 6 : 5;
}

/* The batch walk of the directed casts: with the source's all-not-null flag set every
 * state becomes 1 in one fill and the source's states are not read. conv(source row,
 * output row, &state) returns 0 with state 0 (value written) or 5 / 6, or a negative
 * code that fails the row by the frame's rule. */
template <class Conv>
int32_t
directed_walk(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
              int32_t* err_arr, int16_t* err_cnt, Conv conv)
{
    // The walk copies no values itself: conv writes the output cell, and the lambda adds the row
    // state and keeps the column flag in step with it.
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_FAST};
    // Starts as the source's flag and can only go down to 0 during the run, when some row takes
    // state 5 or 6.
    uint32_t flag = src->all_not_null & 0xFFu;
    int32_t rc = bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        int32_t st = 0;
        int32_t r = conv(sr, i, &st);
        if (r < 0) {
            return r;
        }
        // A row with a state has no value, so the column can no longer claim to be all not null.
        // conv must leave st at 0 for a row it has written.
        if (st != 0) {
            dst->data->states[i] = (uint8_t)st;
            flag = 0;
        }
        return 0;
    });
    // The flag is stored after the run, when all rows have had their chance to clear it. If the
    // run failed, it is stored only when the caller gave an error array; otherwise dst keeps the
    // flag it had at that point.
    if (rc >= 0 || err_arr != nullptr) {
        dst->all_not_null = flag;
    }
    return rc;
}

/* ---------------------------------------------------------------- integers */

template <class S, class T>
int32_t
int_directly_batch(const bdta3_col* src, bdta3_col* dst, uint16_t n, uint16_t code, int64_t lo,
                   int64_t hi)
{
    // The class is worked out once for the batch. It matters only for values out of range, since
    // an integer inside the range is held exactly and has nothing to round.
    const dir_class c = dir_class_of(code);
    const S* in = bcast_vals<S>(src);
    T* out = bcast_vals<T>(dst);
    return directed_walk("", nullptr, src, dst, n, nullptr, nullptr,
                         [&](uint32_t sr, uint32_t i, int32_t* st) -> int32_t {
                             // Widening to 64 bits lets both source types be compared with the
                             // same lo and hi without wrapping.
                             const int64_t v = in[sr];
                             if (v < lo || v > hi) {
                                 *st = range_state(c, v > hi);
                             } else {
                                 out[i] = (T)v;
                             }
                             return 0;
                         });
}

// Single-value form. In range, *out is written and *state stays at the marker. Out of range, *out
// is left alone and *state becomes 5 or 6, but for a code outside the six it keeps the marker, so
// the marker alone does not prove that *out was written.
void
int_directly_value(int64_t v, uint16_t code, int32_t* state, int32_t* out, int64_t lo, int64_t hi,
                   int32_t marker)
{
    *state = marker;
    if (v >= lo && v <= hi) {
        *out = (int32_t)v;
        return;
    }
    const dir_class c = dir_class_of(code);
    if (c != DIR_OTHER) {
        *state = range_state(c, v > hi);
    }
}

}  // namespace

// Every target uses int32_t cells, the narrow ones included; only lo and hi tell SMALLINT and
// TINYINT from INT. An integer conversion cannot fail a row, so env and the error arrays are
// dropped.
#define BCAST_INT_DIRECTLY(name, S, lo, hi)                                                        \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, uint16_t code, const bdta3_col* src,         \
                            int32_t unused, bdta3_col* dst, uint16_t n, int32_t* err_arr,          \
                            int16_t* err_cnt)                                                      \
    {                                                                                              \
        (void)env, (void)m, (void)unused, (void)err_arr, (void)err_cnt;                            \
        return int_directly_batch<S, int32_t>(src, dst, n, code, lo, hi);                          \
    }
// The SMALLINT source is read as int32_t, as its cells are 32 bits wide just like those of INT.
BCAST_INT_DIRECTLY(bcast_int64_to_int_directly, int64_t, INT32_MIN, INT32_MAX)
BCAST_INT_DIRECTLY(bcast_int64_to_smallint_directly, int64_t, -32768, 32767)
BCAST_INT_DIRECTLY(bcast_int64_to_tinyint_directly, int64_t, -128, 127)
BCAST_INT_DIRECTLY(bcast_int_to_smallint_directly, int32_t, -32768, 32767)
BCAST_INT_DIRECTLY(bcast_int_to_tinyint_directly, int32_t, -128, 127)
BCAST_INT_DIRECTLY(bcast_smallint_to_tinyint_directly, int32_t, -128, 127)
#undef BCAST_INT_DIRECTLY

#define BCAST_INT_DIRECTLY_LOW(name, V, lo, hi)                                                    \
    extern "C" int32_t name(void* unused, V v, uint16_t code, int32_t* state, int32_t* out)        \
    {                                                                                              \
        (void)unused;                                                                              \
        int_directly_value(v, code, state, out, lo, hi, (int32_t)(lo));                            \
        return 0;                                                                                  \
    }
BCAST_INT_DIRECTLY_LOW(bcast_int64_to_int_directly_low, int64_t, INT32_MIN, INT32_MAX)
BCAST_INT_DIRECTLY_LOW(bcast_int64_to_smallint_directly_low, int64_t, -32768, 32767)
BCAST_INT_DIRECTLY_LOW(bcast_int64_to_tinyint_directly_low, int64_t, -128, 127)
BCAST_INT_DIRECTLY_LOW(bcast_int_to_smallint_directly_low, int32_t, -32768, 32767)
BCAST_INT_DIRECTLY_LOW(bcast_int_to_tinyint_directly_low, int32_t, -128, 127)
BCAST_INT_DIRECTLY_LOW(bcast_smallint_to_tinyint_directly_low, int32_t, -128, 127)
#undef BCAST_INT_DIRECTLY_LOW

/* ---------------------------------------------------------------- decimals */

namespace {

/* The boundary rule on the integer part: a part beyond the bound is out of range,
 * and so is one on the bound with a fraction, so that no ceiling or floor leaves the
 * range. */
template <class T>
int32_t
dec_directly_low_ex(const xdec* magnitude, T* out, uint8_t sign, int64_t lo, int64_t hi)
{
    // The caller passes the absolute value and the sign apart; the signed value is rebuilt here so
    // that v can be compared directly with both lo and hi.
    xdec d = *magnitude;
    if (sign == XDEC_SIGN_NEG) {
        int rc = xdec_neg(magnitude, &d);
        if (rc < 0) {
            return rc;
        }
    }
    int64_t v = 0;
    char sc = '+';
    int rc = xdec_get_int64_directly(&d, &v, &sc);
    // These two codes already name the side. Any other failure of the conversion is placed by the
    // sign: a negative value counts as below, a positive one as above.
    if (rc == BCAST_ERR_ABOVE || rc == BCAST_ERR_BELOW) {
        return rc;
    }
    if (rc < 0) {
        return sign == XDEC_SIGN_NEG ? BCAST_ERR_BELOW : BCAST_ERR_ABOVE;
    }
    const bool frac = rc == BCAST_SCALE_CUT;
    // For TINYINT, 127.5 gives v = 127 with a fraction and is above, even under a downward code
    // whose floor would be 127. 126.5 passes with BCAST_SCALE_CUT. The sign must be tested as
    // well, because v no longer shows it when the integer part is 0.
    if (v > hi || (frac && v == hi && sign != XDEC_SIGN_NEG)) {
        return BCAST_ERR_ABOVE;
    }
    // The mirror case: -128.5 gives v = -128 with a fraction and is below, while exactly -128 is
    // accepted.
    if (v < lo || (frac && v == lo && sign == XDEC_SIGN_NEG)) {
        return BCAST_ERR_BELOW;
    }
    *out = (T)v;
    // *out holds the integer part without the fraction; moving it to the ceiling or floor is left
    // to the caller.
    return frac ? BCAST_SCALE_CUT : 0;
}

// Always returns 0; the outcome is in *state. If the marker is still there, *out has been written,
// and otherwise *state is 5 or 6 and *out is untouched.
template <class T>
int32_t
dec_directly_low(xqenv* env, const xdec* x, uint16_t code, int32_t* state, T* out, int32_t marker,
                 int64_t lo, int64_t hi)
{
    (void)env;
    *state = marker;
    // Zero is exact in every class and needs no conversion.
    if (x->sign == XDEC_SIGN_ZERO) {
        *out = 0;
        return 0;
    }
    const bool neg = x->sign == XDEC_SIGN_NEG;
    xdec mag = *x;
    if (neg && xdec_abs(x, &mag) < 0) {
        mag = *x;
    }
    T v = 0;
    const int32_t rc = dec_directly_low_ex<T>(&mag, &v, x->sign, lo, hi);
    const dir_class c = dir_class_of(code);
    if (rc == 0) {
        *out = v;
    } else if (rc == BCAST_SCALE_CUT) {
        // v is cut toward zero, so it is already the ceiling of a negative value and the floor of
        // a positive one; only the other side moves by one. Upward, 126.5 gives 127 and -126.5
        // gives -126; downward they give 126 and -127. The step cannot leave the range, because a
        // cut value on the matching bound was turned away in dec_directly_low_ex.
        if (c == DIR_UP) {
            *out = neg ? v : (T)(v + 1);
        } else if (c == DIR_DOWN) {
            *out = neg ? (T)(v - 1) : v;
        } else {
            *state = 6; /* exact, and codes outside the six: no exact value */
        }
    } else {
        *state = range_state(c, rc == BCAST_ERR_ABOVE);
    }
    return 0;
}

// Runs dec_directly_low on a local value and state for each row, and stores the value only if the
// state still equals the marker. The marker must therefore differ from 5 and 6, which the negative
// ones passed in do.
template <class T>
int32_t
dec_directly_batch(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                   uint16_t code, int32_t* err_arr, int16_t* err_cnt, int32_t marker, int64_t lo,
                   int64_t hi)
{
    const xdec* in = bcast_vals<xdec>(src);
    T* out = bcast_vals<T>(dst);
    return directed_walk(name, env, src, dst, n, err_arr, err_cnt,
                         [&](uint32_t sr, uint32_t i, int32_t* st) -> int32_t {
                             int32_t state = marker;
                             T v = 0;
                             int32_t rc = dec_directly_low<T>(env, &in[sr], code, &state, &v,
                                                              marker, lo, hi);
                             if (rc < 0) {
                                 return rc;
                             }
                             if (state != marker) {
                                 *st = state;
                             } else {
                                 out[i] = v;
                             }
                             return 0;
                         });
}

}  // namespace

// Makes three entry points per target: _low_ex takes a magnitude with its sign and returns raw
// codes, _low turns them into a state for one value, and the bare name runs a whole batch.
#define BCAST_DEC_DIRECTLY(name, T, marker, lo, hi)                                                \
    extern "C" int32_t name##_low_ex(xqenv* env, const xdec* magnitude, T* out, uint8_t sign)      \
    {                                                                                              \
        (void)env;                                                                                 \
        return dec_directly_low_ex<T>(magnitude, out, sign, lo, hi);                               \
    }                                                                                              \
    extern "C" int32_t name##_low(xqenv* env, const xdec* x, uint16_t code, int32_t* state,        \
                                  T* out)                                                          \
    {                                                                                              \
        return dec_directly_low<T>(env, x, code, state, out, marker, lo, hi);                      \
    }                                                                                              \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, uint16_t code, const bdta3_col* src,         \
                            int32_t unused, bdta3_col* dst, uint16_t n, int32_t* err_arr,          \
                            int16_t* err_cnt)                                                      \
    {                                                                                              \
        (void)m, (void)unused;                                                                     \
        return dec_directly_batch<T>(#name, env, src, dst, n, code, err_arr, err_cnt, marker, lo,  \
                                     hi);                                                          \
    }
// BIGINT takes the 32-bit marker too, since the state is an int32_t whatever the target is; the
// narrow targets use their own lower bound.
BCAST_DEC_DIRECTLY(bcast_dec_to_int64_directly, int64_t, kMarker32, INT64_MIN, INT64_MAX)
BCAST_DEC_DIRECTLY(bcast_dec_to_int_directly, int32_t, kMarker32, INT32_MIN, INT32_MAX)
BCAST_DEC_DIRECTLY(bcast_dec_to_smallint_directly, int32_t, -32768, -32768, 32767)
BCAST_DEC_DIRECTLY(bcast_dec_to_tinyint_directly, int32_t, -128, -128, 127)
#undef BCAST_DEC_DIRECTLY

/* ---------------------------------------------------------------- floating to integers */

namespace {

// The overloads let float_directed truncate in the precision of its source, with no trip through
// double for a float.
inline float
truncf_t(float x)
{
    return truncf(x);
}

inline double
truncf_t(double x)
{
    return trunc(x);
}

/* Bounds of a target in the source's precision: above is x > max, or x >= max where
 * the maximum is no value of that precision (INT from single precision, BIGINT). */
template <class F> struct float_bounds {
    // With max_inclusive set, max_v is the first value that does not fit rather than the last one
    // that does.
    F max_v;
    bool max_inclusive;
    F min_v;
};

template <class F>
float_bounds<F>
bounds_of(int64_t lo, int64_t hi)
{
    // INT64_MAX has no exact float or double form and would round up to 2^63. A plain x > max_v
    // would then let 2^63 itself through, and the cast to int64_t would overflow. The minimum,
    // -2^63, is a power of two and exact, so x < min_v needs no such care.
    if (hi == INT64_MAX) {
        return {(F)9223372036854775808.0, true, (F)-9223372036854775808.0};
    }
    // The same holds for INT32_MAX in single precision, which rounds to 2^31. In double it is
    // exact and takes the general case below.
    if (sizeof(F) == 4 && hi == INT32_MAX) {
        return {(F)2147483648.0, true, (F)-2147483648.0};
    }
    return {(F)hi, false, (F)lo};
}

/* The rule of one floating value: 0 with *out written, or the state 5 / 6.
 * other_as_up: codes outside the six act as upward (the 32-bit batch members);
 * otherwise they follow the side rule (above 6, below 5, inexact 6). */
template <class F, class T>
int32_t
float_directed(F x, dir_class c, bool other_as_up, F max_v, bool max_inclusive, F min_v, T* out)
{
    // Done first, so that the NaN, range and rounding rules below all see the replaced class.
    if (c == DIR_OTHER && other_as_up) {
        c = DIR_UP;
    }
    /* NaN lies in no range and truncates to 0, neither side of which it is on, so the
     * ceiling and the floor are both 0. */
    if (isnan(x)) {
        if (c == DIR_UP || c == DIR_DOWN) {
            *out = 0;
            return 0;
        }
        return 6;
    }
    // The range test must come before the cast to T, as casting a floating value that T cannot
    // hold is undefined. It uses x, not its truncation: 127.5 is above TINYINT and -128.5 below it
    // in every class.
    const bool above = max_inclusive ? x >= max_v : x > max_v;
    if (above || x < min_v) {
        return range_state(c, above);
    }
    const F t = truncf_t(x);
    const T v = (T)t;
    if (x == t) {
        *out = v;
        return 0;
    }
    // A fraction remains, so x lies strictly between two integers. For 126.5, v is 126: upward
    // stores 127, downward 126. For -126.5, v is -126: upward stores -126, downward -127. The
    // steps cannot overflow, since x was inside the range and a float or double close to the
    // 32-bit or 64-bit limits, where the maximum is not representable, has no fraction.
    switch (c) {
    case DIR_UP:
        *out = x > 0 ? (T)(v + 1) : v;
        return 0;
    case DIR_DOWN:
        *out = x < 0 ? (T)(v - 1) : v;
        return 0;
    default:
        return 6;
    }
}

}  // namespace

namespace {

template <class F, class T>
int32_t
float_directly_batch(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                     uint16_t code, int32_t* err_arr, int16_t* err_cnt, int64_t lo, int64_t hi,
                     bool other_as_up)
{
    // Class and bounds are the same for all rows, so they are settled before the walk.
    const dir_class c = dir_class_of(code);
    const float_bounds<F> b = bounds_of<F>(lo, hi);
    const F* in = bcast_vals<F>(src);
    T* out = bcast_vals<T>(dst);
    return directed_walk(name, env, src, dst, n, err_arr, err_cnt,
                         [&](uint32_t sr, uint32_t i, int32_t* st) -> int32_t {
                             *st = float_directed<F, T>(in[sr], c, other_as_up, b.max_v,
                                                        b.max_inclusive, b.min_v, &out[i]);
                             return 0;
                         });
}

/* The per-value routines keep their marker and write nothing for codes outside the
 * six. */
template <class F, class T>
int32_t
float_directly_low(F x, uint16_t code, int32_t* state, T* out, int32_t marker, int64_t lo,
                   int64_t hi)
{
    *state = marker;
    const dir_class c = dir_class_of(code);
    // Returns before the value is looked at, so even one that fits exactly is not stored for such
    // a code. This is why false is passed for other_as_up below: DIR_OTHER never gets that far.
    if (c == DIR_OTHER) {
        return 0;
    }
    const float_bounds<F> b = bounds_of<F>(lo, hi);
    T v = 0;
    int32_t st = float_directed<F, T>(x, c, false, b.max_v, b.max_inclusive, b.min_v, &v);
    if (st != 0) {
        *state = st;
    } else {
        *out = v;
    }
    return 0;
}

}  // namespace

// The marker serves only the _low form and other_as_up only the batch form, so the two can differ
// for codes outside the six. Under such a code the INT batch stores 3 for 2.5, while the INT _low
// form writes nothing.
#define BCAST_FLOAT_DIRECTLY(name, F, T, lo, hi, marker, other_as_up)                              \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, uint16_t code, const bdta3_col* src,         \
                            int32_t unused, bdta3_col* dst, uint16_t n, int32_t* err_arr,          \
                            int16_t* err_cnt)                                                      \
    {                                                                                              \
        (void)m, (void)unused;                                                                     \
        return float_directly_batch<F, T>(#name, env, src, dst, n, code, err_arr, err_cnt, lo, hi, \
                                          other_as_up);                                            \
    }                                                                                              \
    extern "C" int32_t name##_low(xqenv* env, uint16_t code, int32_t* state, T* out, F x)          \
    {                                                                                              \
        (void)env;                                                                                 \
        return float_directly_low<F, T>(x, code, state, out, marker, lo, hi);                      \
    }
// The 32-bit targets pass true and round such codes upward; the BIGINT targets pass false and give
// state 6 for an inexact value.
BCAST_FLOAT_DIRECTLY(bcast_double_to_tinyint_directly, double, int32_t, -128, 127, -128, true)
BCAST_FLOAT_DIRECTLY(bcast_double_to_smallint_directly, double, int32_t, -32768, 32767, -32768,
                     true)
BCAST_FLOAT_DIRECTLY(bcast_double_to_int_directly, double, int32_t, INT32_MIN, INT32_MAX, kMarker32,
                     true)
BCAST_FLOAT_DIRECTLY(bcast_double_to_int64_directly, double, int64_t, INT64_MIN, INT64_MAX,
                     kMarker32, false)
BCAST_FLOAT_DIRECTLY(bcast_float_to_tinyint_directly, float, int32_t, -128, 127, -128, true)
BCAST_FLOAT_DIRECTLY(bcast_float_to_smallint_directly, float, int32_t, -32768, 32767, -32768, true)
BCAST_FLOAT_DIRECTLY(bcast_float_to_int_directly, float, int32_t, INT32_MIN, INT32_MAX, kMarker32,
                     true)
BCAST_FLOAT_DIRECTLY(bcast_float_to_int64_directly, float, int64_t, INT64_MIN, INT64_MAX, kMarker32,
                     false)
#undef BCAST_FLOAT_DIRECTLY

/* ---------------------------------------------------------------- floating to decimals */

namespace {

template <class F>
int32_t
float_to_dec_value(xqenv* env, int32_t prec, int32_t scale, xdec* out, F x)
{
    // The width of F picks the routine. The casts are there because both branches are compiled for
    // either type, though only one is ever taken.
    return sizeof(F) == 8
               ? bcast_double_to_dec_directly_with_len_prec(env, prec, scale, out, (double)x)
               : bcast_float_to_dec_directly_with_len_prec(env, prec, scale, out, (float)x);
}

/* 0 with *out or *state (5 / 6), or a failure code (already pushed under name). */
template <class F>
int32_t
float_dec_directly_low(const char* name, xqenv* env, uint16_t code, int32_t prec, int32_t scale,
                       int32_t* state, xdec* out, F x)
{
    *state = kMarker32;
    const uint8_t p = (uint8_t)prec, s = (uint8_t)scale;
    const dir_class c = dir_class_of(code);
    xdec d;
    int32_t rc = float_to_dec_value<F>(env, prec, scale, &d, x);
    // An out-of-range value is an ordinary result with a state, not a failure, so it returns 0 and
    // pushes no error.
    if (rc == BCAST_ERR_ABOVE || rc == BCAST_ERR_BELOW) {
        *state = range_state(c, rc == BCAST_ERR_ABOVE);
        return 0;
    }
    if (rc < 0) {
        xqerr_stk_push(env, rc, name, XQ_SRC_TAG);
        return rc;
    }
    // Nothing was cut, so d is exact and the class does not matter.
    if (rc != BCAST_SCALE_CUT) {
        *out = d;
        return 0;
    }
    if (c != DIR_UP && c != DIR_DOWN) {
        *state = 6;
        return 0;
    }
    /* d is x truncated at the scale. A cut value on the type's largest or smallest
     * value lies beyond it in both classes; otherwise the floor of a positive and
     * the ceiling of a negative value are d itself, and the other side moves one
     * unit of the last digit. */
    xdec mx, neg_mx;
    // Builds the largest value of the type from its precision and scale; its negation serves as
    // the smallest.
    xdec_fill_max_with_len_prec(&mx, p, s);
    rc = xdec_neg(&mx, &neg_mx);
    if (rc < 0) {
        return rc;
    }
    // With precision 3 and scale 1 the limits are 99.9 and -99.9. A cut -99.97 arrives as d =
    // -99.9 and gets state 5. An exact -99.9 never comes here, having returned above with its
    // value.
    if (xdec_cmp(&d, &neg_mx) <= 0) {
        *state = 5;
        return 0;
    }
    // Likewise 99.97 arrives as 99.9 and gets state 6, even under a downward code. Past both tests
    // d is strictly inside the limits, so moving its last digit by one cannot leave the type.
    if (xdec_cmp(&d, &mx) >= 0) {
        *state = 6;
        return 0;
    }
    // The sign is taken from x because d may have been cut to zero: 0.04 at scale 1 gives d = 0,
    // yet its ceiling is 0.1.
    const bool pos = x > 0;
    if ((c == DIR_UP && !pos) || (c == DIR_DOWN && pos)) {
        *out = d;
        return 0;
    }
    // With scale 1, 1.27 has d = 1.2 and goes up to 1.3, while -1.27 has d = -1.2 and goes down to
    // -1.3. The sign argument sets the direction of the step.
    rc = xdec_add_one_to_lowest_digit(&d, p, s, pos ? XDEC_SIGN_POS : XDEC_SIGN_NEG, out);
    return rc < 0 ? rc : 0;
}

template <class F>
int32_t
float_dec_directly_batch(const char* name, const char* low_name, xqenv* env, const bdta3_col* src,
                         int32_t word, bdta3_col* dst, uint16_t n, uint16_t code, int32_t* err_arr,
                         int16_t* err_cnt)
{
    // word packs the target type, precision in bits 8 to 15 and scale in bits 0 to 7: 0x0A02 means
    // precision 10 and scale 2.
    const int32_t prec = (int32_t)(((uint32_t)word >> 8) & 0xFFu);
    const int32_t scale = (int32_t)((uint32_t)word & 0xFFu);
    const F* in = bcast_vals<F>(src);
    xdec* out = bcast_vals<xdec>(dst);
    return directed_walk(name, env, src, dst, n, err_arr, err_cnt,
                         [&](uint32_t sr, uint32_t i, int32_t* st) -> int32_t {
                             int32_t state = kMarker32;
                             xdec v;
                             // The per-value routine gets its own name, so an error it pushes is
                             // listed under low_name, while the walk runs under name.
                             int32_t rc = float_dec_directly_low<F>(low_name, env, code, prec,
                                                                    scale, &state, &v, in[sr]);
                             if (rc < 0) {
                                 return rc;
                             }
                             // The row's cell is written only when the marker survived; v holds no
                             // value otherwise.
                             if (state != kMarker32) {
                                 *st = state;
                             } else {
                                 out[i] = v;
                             }
                             return 0;
                         });
}

}  // namespace

// A caller must look at both results: a negative return is a failure, and with 0 the value is in
// *out only if *state is still kMarker32.
extern "C" int32_t
bcast_double_to_dec_directly_low(xqenv* env, uint16_t code, int32_t prec, int32_t scale,
                                 int32_t* state, xdec* out, double x)
{
    return float_dec_directly_low<double>("bcast_double_to_dec_directly_low", env, code, prec,
                                          scale, state, out, x);
}

extern "C" int32_t
bcast_float_to_dec_directly_low(xqenv* env, uint16_t code, int32_t prec, int32_t scale,
                                int32_t* state, xdec* out, float x)
{
    return float_dec_directly_low<float>("bcast_float_to_dec_directly_low", env, code, prec, scale,
                                         state, out, x);
}

// Here the int32_t argument is in use, unlike in the integer-target batches with the same
// parameter list: it carries the packed precision and scale.
extern "C" int32_t
bcast_double_to_dec_directly(xqenv* env, rt_memobj* m, uint16_t code, const bdta3_col* src,
                             int32_t word, bdta3_col* dst, uint16_t n, int32_t* err_arr,
                             int16_t* err_cnt)
{
    (void)m;
    return float_dec_directly_batch<double>("bcast_double_to_dec_directly",
                                            "bcast_double_to_dec_directly_low", env, src, word, dst,
                                            n, code, err_arr, err_cnt);
}

extern "C" int32_t
bcast_float_to_dec_directly(xqenv* env, rt_memobj* m, uint16_t code, const bdta3_col* src,
                            int32_t word, bdta3_col* dst, uint16_t n, int32_t* err_arr,
                            int16_t* err_cnt)
{
    (void)m;
    return float_dec_directly_batch<float>("bcast_float_to_dec_directly",
                                           "bcast_float_to_dec_directly_low", env, src, word, dst,
                                           n, code, err_arr, err_cnt);
}
