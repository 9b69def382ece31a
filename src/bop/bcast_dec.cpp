/* Casts from DEC columns into DEC, DOUBLE, FLOAT and the integers; casts from
 * DOUBLE and FLOAT columns into DEC, with the value routines that make a decimal of
 * one floating value through its decimal text, and that text's parser. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "bcast_frame.h"
#include "xq/ini.h"
#include "xq/ntype.h"
#include "xq/xdec.h"

namespace {

// The sign of the value selects the code: a positive value outside the decimal's range gives
// BCAST_ERR_ABOVE, a negative one BCAST_ERR_BELOW. This holds for magnitudes that are too small as
// well as too large.
#define BCAST_ERR_ABOVE (-6164)
#define BCAST_ERR_BELOW (-6165)
// These two results are positive on purpose of use: the output holds a valid decimal, and callers
// that test for rc < 0 treat them as success.
#define BCAST_SCALE_CUT 114
#define BCAST_EMPTY 109

/* ---------------------------------------------------------------- decimal sources */

template <class Conv>
int32_t
dec_walk(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
         int32_t* err_arr, int16_t* err_cnt, Conv conv)
{
    // Shared walk for all casts that read decimals. conv receives a pointer to the source decimal
    // in place and the destination row i, and has to write its own output, since this template
    // knows nothing of the target type.
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const xdec* in = bcast_vals<xdec>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t { return conv(&in[sr], i); });
}

/* The decimal as a 64-bit integer by the call's rounding: truncation under
 * compatible mode 3, else half away from zero. */
int32_t
dec_int64(const xdec* x, bool trunc, int64_t* v)
{
    // Truncation turns 2.7 into 2 and -2.7 into -2; the other path turns 2.5 into 3 and -2.5 into
    // -3.
    if (trunc) {
        char sign = '+';
        int rc = xdec_get_int64_directly(x, v, &sign);
        return rc < 0 ? rc : 0;
    }
    // This path folds every failure into BCAST_ERR_OVERFLOW, while the truncating path hands on
    // the code it was given.
    return xdec_get_int64(x, v) < 0 ? BCAST_ERR_OVERFLOW : 0;
}

// T is only the slot type; lo and hi are the real range of the target. They are needed because
// tinyint and smallint live in 32-bit slots, where the cast to T would accept any value up to the
// int range.
template <class T>
int32_t
dec_to_int_low(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
               int32_t* err_arr, int16_t* err_cnt, int64_t lo, int64_t hi)
{
    // Looked up once, so one batch never mixes rounding and truncation.
    const bool trunc = bcast_var_get_global_compatible_mode(env) == 3;
    T* out = bcast_vals<T>(dst);
    return dec_walk(name, env, src, dst, n, err_arr, err_cnt, [&](const xdec* x, uint32_t i) {
        int64_t v = 0;
        int32_t rc = dec_int64(x, trunc, &v);
        if (rc < 0) {
            return rc;
        }
        // The range is tested after rounding, so the mode can decide the outcome. For a tinyint,
        // 127.5 rounds to 128 and overflows, but under mode 3 it truncates to 127 and is stored.
        if (v < lo || v > hi) {
            return BCAST_ERR_OVERFLOW;
        }
        out[i] = (T)v;
        return 0;
    });
}

/* ---------------------------------------------------------------- decimal text parser */

constexpr int32_t kExpCap = 1000000;
// Twenty base-100 pairs hold 40 digits, or 39 when the first digit stands alone in its pair.
constexpr int kMaxPairs = 20;

bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

// Reduces the text to a bare digit string plus a point position D, checks range and scale on
// those, then rebuilds plain text for xdec_from_char. For "-1.50e2" the digits are 15 and D is 3,
// giving "-150". The length governs, so no terminator is needed. Every negative return leaves out
// untouched; zero and the positive results always set it.
extern "C" int32_t
bcast_double_to_dec_directly_by_char(const char* text, int32_t len, int32_t prec, int32_t scale,
                                     xdec* out)
{
    // Precision and scale both 0 mean a decimal without declared limits, which skips the cut to
    // scale.
    const int32_t P = prec & 0xFF, S = scale & 0xFF;
    const bool free_dec = P == 0 && S == 0;
    const int32_t n = len > 0 ? len : 0;
    int32_t i = 0;
    while (i < n && text[i] == ' ') {
        i++;
    }
    // Empty and all-blank text yields zero, but with BCAST_EMPTY so that the caller can tell it
    // from a written 0.
    if (i == n) {
        xdec_fill_zero(out);
        return BCAST_EMPTY;
    }
    bool lead = false;
    // Skipped zeros leave a trace in lead: it lets "0e5" pass although no mantissa digit remains,
    // and makes "0-5" an error.
    while (i < n && text[i] == '0') {
        i++;
        lead = true;
    }
    int32_t end = n;
    while (end > i && text[end - 1] == ' ') {
        end--;
    }
    // Nothing but zeros, and perhaps trailing blanks, was present.
    if (i == end) {
        xdec_fill_zero(out);
        return 0;
    }
    bool neg = false;
    if (text[i] == '-' || text[i] == '+') {
        if (lead) {
            return BCAST_ERR_INVALID_NUM;
        }
        neg = text[i] == '-';
        i++;
        if (i == end) {
            return BCAST_ERR_INVALID_NUM;
        }
        // Zeros after the sign are skipped in the same way, so "-0" ends as plain zero with its
        // sign dropped.
        while (i < end && text[i] == '0') {
            i++;
            lead = true;
        }
        if (i == end) {
            xdec_fill_zero(out);
            return 0;
        }
    }
    int32_t epos = -1;
    // A lower-case e anywhere wins over an upper-case one; the second loop runs only if this one
    // found nothing. In "1E2e3" the mantissa is therefore "1E2", which counts as containing a bad
    // character.
    for (int32_t k = i; k < end && epos < 0; k++) {
        if (text[k] == 'e') {
            epos = k;
        }
    }
    for (int32_t k = i; k < end && epos < 0; k++) {
        if (text[k] == 'E') {
            epos = k;
        }
    }
    const int32_t mend = epos >= 0 ? epos : end;
    if (epos >= 0) {
        // The three tests reject "e5" (no mantissa), "5e" (no exponent) and ".e5" (a lone point).
        // "0.e5" passes, because the skipped zero counts as a digit.
        if (epos == i && !lead) {
            return BCAST_ERR_INVALID_NUM;
        }
        if (epos == end - 1) {
            return BCAST_ERR_INVALID_NUM;
        }
        if (mend - i == 1 && text[i] == '.' && !lead) {
            return BCAST_ERR_INVALID_NUM;
        }
    }
    /* The exponent saturates: its size only decides overflow or underflow. */
    int32_t e = 0;
    if (epos >= 0) {
        int32_t k = epos + 1;
        bool eneg = false;
        if (text[k] == '+' || text[k] == '-') {
            eneg = text[k] == '-';
            k++;
        }
        if (k == end) {
            return BCAST_ERR_INVALID_NUM;
        }
        for (; k < end; k++) {
            if (!is_digit(text[k])) {
                return BCAST_ERR_INVALID_NUM;
            }
            // Digits past the cap are still checked but no longer added. The largest value
            // reachable is 9999999, so neither e nor the later sum with D can overflow an int32_t
            // for texts of ordinary length.
            if (e < kExpCap) {
                e = e * 10 + (text[k] - '0');
            }
        }
        if (eneg) {
            e = -e;
        }
    }
    std::string digs;
    // D is the position of the decimal point relative to the first digit: the value equals 0.digs
    // times 10^D. "12.5e1" gives digits 125 and D = 2 + 1 = 3, hence 125.
    int32_t D = 0;
    bool point = false;
    bool bad = false;
    for (int32_t k = i; k < mend; k++) {
        if (text[k] == '.') {
            if (point) {
                return BCAST_ERR_INVALID_NUM;
            }
            point = true;
            continue;
        }
        if (!point) {
            D++;
        }
        // A bad character does not end the scan, since D must first count the whole integer part
        // for the width test below.
        if (!is_digit(text[k])) {
            bad = true;
        } else {
            digs.push_back(text[k]);
        }
    }
    D += e;
    // When free, S is 0, so L alone bounds the integer digits; otherwise precision less scale
    // does.
    const int32_t L = free_dec ? (neg ? 124 : 126) : P;
    /* The integer part's width is judged before its characters: "inf" in a column
     * with fewer than three integer digits overflows, as the server reports it. */
    if (bad) {
        return L - S < D ? (neg ? BCAST_ERR_BELOW : BCAST_ERR_ABOVE) : BCAST_ERR_INVALID_NUM;
    }
    // Dropping a leading zero moves the first digit, so D falls with it: "0.05" arrives as digits
    // 05 with D = 0 and becomes 5 with D = -1. Trailing zeros can go without touching D.
    size_t first = 0;
    while (first < digs.size() && digs[first] == '0') {
        first++;
        D--;
    }
    digs.erase(0, first);
    while (!digs.empty() && digs.back() == '0') {
        digs.pop_back();
    }
    if (digs.empty()) {
        xdec_fill_zero(out);
        return 0;
    }
    // F counts the digits after the point: 1.25 has three digits and D = 1, so F = 2.
    const int32_t F = (int32_t)digs.size() - D > 0 ? (int32_t)digs.size() - D : 0;
    // Precision 5 and scale 2 leave three integer digits, so 1234 with D = 4 is rejected.
    if (L - S < D) {
        return neg ? BCAST_ERR_BELOW : BCAST_ERR_ABOVE;
    }
    // Set only when the scale loses digits. Digits lost to the 20-pair limit alone are not
    // reported.
    const bool cut = !free_dec && S < F;
    /* Base-100 weight of the first digit pair: digit k stands at 10^(D - 1 - k). */
    const int32_t weight = (D - 1) >= 0 ? (D - 1) / 2 : -((-(D - 1) + 1) / 2);
    /* The decimal's exponent range is tested before the cut to the scale, so a
     * magnitude below 10^-128 overflows too. */
    if (xdec_is_overflow(neg ? XDEC_SIGN_NEG : XDEC_SIGN_POS,
                         (int16_t)(weight < -32768 ? -32768 : weight)) != 0) {
        return neg ? BCAST_ERR_BELOW : BCAST_ERR_ABOVE;
    }
    /* At most 20 digit pairs; then, unless free, no digit below 10^-S. */
    int32_t keep = 0;
    // x is the power of ten of digit k and pair its base-100 position, rounded down also for
    // negatives: x = -3 gives pair -2. Digits past the limit are dropped, not rounded, so 1.29 at
    // scale 1 becomes 1.2 and reports BCAST_SCALE_CUT.
    for (int32_t k = 0; k < (int32_t)digs.size(); k++) {
        const int32_t x = D - 1 - k;
        const int32_t pair = x >= 0 ? x / 2 : -((-x + 1) / 2);
        if (pair < weight - (kMaxPairs - 1) || (!free_dec && x < -S)) {
            break;
        }
        keep = k + 1;
    }
    digs.resize((size_t)keep);
    // The cut can expose new trailing zeros: 1.203 at scale 2 leaves 120, which shrinks to 12.
    while (!digs.empty() && digs.back() == '0') {
        digs.pop_back();
    }
    // All digits may lie below the scale, as with 0.004 at scale 2. The result is zero, still
    // reported as cut.
    if (digs.empty()) {
        xdec_fill_zero(out);
        return cut ? BCAST_SCALE_CUT : 0;
    }
    std::string t;
    // Room for the digits, the zeros that D adds, a sign and "0.". The range tests must come
    // before this point: a saturated exponent would otherwise ask for millions of zeros.
    t.reserve(digs.size() + (size_t)(D > 0 ? D : -D) + 4);
    if (neg) {
        t.push_back('-');
    }
    const int32_t nd = (int32_t)digs.size();
    // Three layouts, by where the point falls: 5 with D = -1 gives "0.05", 15 with D = 3 gives
    // "150", and 125 with D = 1 gives "1.25".
    if (D <= 0) {
        t.append("0.");
        t.append((size_t)-D, '0');
        t.append(digs);
    } else if (D >= nd) {
        t.append(digs);
        t.append((size_t)(D - nd), '0');
    } else {
        t.append(digs, 0, (size_t)D);
        t.push_back('.');
        t.append(digs, (size_t)D, std::string::npos);
    }
    // Parsed into a local so that a failure cannot leave out half written.
    xdec x;
    int rc = xdec_from_char(&x, t.data(), (uint32_t)t.size());
    if (rc < 0) {
        return rc;
    }
    *out = x;
    return cut ? BCAST_SCALE_CUT : 0;
}

namespace {

/* DOUBLE_TO_DEC_MASK of the session (0 in a client without the parameter). */
int32_t
dec_mask(xqenv* env)
{
    return ini_get_value2(env, 886);
}

}  // namespace

extern "C" int32_t
bcast_double_to_dec_directly_with_len_prec(xqenv* env, int32_t prec, int32_t scale, xdec* out,
                                           double x)
{
    const char* name = "bcast_double_to_dec_directly_with_len_prec";
    // NaN and infinity are settled before printing, as their text would be judged by the parser's
    // width rule instead. Only these two errors are pushed on the stack here; codes from the
    // parser are just returned.
    if (isnan(x)) {
        xqerr_stk_push(env, BCAST_ERR_INVALID_NUM, name, XQ_SRC_TAG);
        return BCAST_ERR_INVALID_NUM;
    }
    if (isinf(x)) {
        xqerr_stk_push(env, BCAST_ERR_OVERFLOW, name, XQ_SRC_TAG);
        return BCAST_ERR_OVERFLOW;
    }
    // A scale byte of 129 is not a digit count. It takes a route without text, and prec goes to
    // xdec_to_float_xdec.
    if ((scale & 0xFF) == 129) {
        xdec d;
        int rc = xdec_from_double(env, &d, x);
        if (rc < 0) {
            return rc;
        }
        return xdec_to_float_xdec(&d, prec & 0xFF, out);
    }
    char buf[64];
    int32_t tl;
    // The mask decides how many digits survive. For 0.1 + 0.2, mask 0 prints 15 significant digits
    // and gives 0.3, while the shortest round-trip form gives 0.30000000000000004. Mask 1 keeps 15
    // digits for magnitudes from 0.0001 up to 1e15 and prints 16 in exponent form elsewhere, zero
    // included.
    const int32_t mask = dec_mask(env);
    if (mask == 0) {
        tl = snprintf(buf, sizeof buf, "%.15g", x);
    } else if (mask == 1) {
        tl = snprintf(buf, sizeof buf,
                      (x > -1e15 && x < 1e15 && !(x > -0.0001 && x < 0.0001)) ? "%.15g" : "%.15e",
                      x);
    } else {
        tl = xq_double_to_shortest_decimal_buf('.', buf, x);
    }
    return bcast_double_to_dec_directly_by_char(buf, tl, prec, scale, out);
}

// Infinity has no test of its own here, unlike in the double routine. Printed as "inf" it reaches
// the parser, which answers with an overflow for narrow columns and BCAST_ERR_INVALID_NUM for
// wider ones.
extern "C" int32_t
bcast_float_to_dec_directly_with_len_prec(xqenv* env, int32_t prec, int32_t scale, xdec* out,
                                          float x)
{
    /* A single-precision NaN is stored as zero, as the server stores it. */
    if (isnan(x)) {
        xdec_fill_zero(out);
        return 0;
    }
    char buf[64];
    int32_t tl;
    // The float 0.1 shows the difference: eight significant digits give 0.1, while "%.8e" prints
    // nine and gives 0.100000001.
    const int32_t mask = dec_mask(env);
    if (mask == 0) {
        tl = snprintf(buf, sizeof buf, "%.8g", (double)x);
    } else if (mask == 1) {
        tl = snprintf(buf, sizeof buf, "%.8e", (double)x);
    } else {
        tl = xq_float_to_shortest_decimal_buf('.', buf, x);
    }
    return bcast_double_to_dec_directly_by_char(buf, tl, prec, scale, out);
}

/* ---------------------------------------------------------------- batch members */

namespace {

// One body serves both widths. sizeof(F) picks the converter, and the casts are there because both
// branches are compiled for each F. word packs precision and scale as in the low 16 bits:
// precision in the upper byte, scale in the lower.
template <class F>
int32_t
float_to_dec_low(const char* name, xqenv* env, const bdta3_col* src, int32_t word, bdta3_col* dst,
                 uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    const uint8_t prec = (uint8_t)(((uint32_t)word >> 8) & 0xFFu);
    const uint8_t scale = (uint8_t)((uint32_t)word & 0xFFu);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const F* in = bcast_vals<F>(src);
    xdec* out = bcast_vals<xdec>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        xdec x;
        int rc = sizeof(F) == 8
                     ? xdec_from_double_with_len_prec(env, prec, scale, &x, (double)in[sr])
                     : xdec_from_float_with_len_prec(env, prec, scale, &x, (float)in[sr]);
        // A positive result, such as a cut to the scale, still stores the row and is not passed
        // on.
        if (rc < 0) {
            return rc;
        }
        out[i] = x;
        return 0;
    });
}

}  // namespace

// len is the packed precision and scale word here, not a length; the same goes for the FLOAT cast
// below.
extern "C" int32_t
bcast_double_to_dec(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                    uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    return float_to_dec_low<double>("bcast_double_to_dec", env, src, len, dst, n, err_arr, err_cnt);
}

extern "C" int32_t
bcast_float_to_dec(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                   uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    return float_to_dec_low<float>("bcast_float_to_dec", env, src, len, dst, n, err_arr, err_cnt);
}

extern "C" int32_t
bcast_dec_to_dec(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                 uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    const uint8_t prec = (uint8_t)(((uint32_t)len >> 8) & 0xFFu);
    const uint8_t scale = (uint8_t)((uint32_t)len & 0xFFu);
    xdec* out = bcast_vals<xdec>(dst);
    return dec_walk("bcast_dec_to_dec", env, src, dst, n, err_arr, err_cnt,
                    [&](const xdec* x, uint32_t i) -> int32_t {
                        xdec v;
                        // A target scale of 129 selects the conversion to a float decimal, where
                        // prec is not paired with a scale; any other scale fits the value to
                        // precision and scale.
                        int rc = scale == 129
                                     ? xdec_to_float_xdec(x, prec, &v)
                                     : xdec_from_xdec_with_len_prec(env, x, prec, scale, &v);
                        if (rc < 0) {
                            return rc;
                        }
                        out[i] = v;
                        return 0;
                    });
}

extern "C" int32_t
bcast_dec_to_double(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                    int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    // Checking is on only in float mode 0; the flag is fixed for the whole batch.
    const int check = bcast_var_get_float_mode(env) == 0 ? 1 : 0;
    double* out = bcast_vals<double>(dst);
    return dec_walk("bcast_dec_to_double", env, src, dst, n, err_arr, err_cnt,
                    [&](const xdec* x, uint32_t i) -> int32_t {
                        int err = 0;
                        double d = xdec_get_double(env, x, &err, check);
                        // The error comes back through err, not through the result, so d may be
                        // stored only after this test.
                        if (err < 0) {
                            return err;
                        }
                        out[i] = d;
                        return 0;
                    });
}

extern "C" int32_t
bcast_dec_to_float(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                   int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    const int check = bcast_var_get_float_mode(env) == 0 ? 1 : 0;
    float* out = bcast_vals<float>(dst);
    return dec_walk("bcast_dec_to_float", env, src, dst, n, err_arr, err_cnt,
                    [&](const xdec* x, uint32_t i) -> int32_t {
                        int err = 0;
                        double d = xdec_get_double(env, x, &err, check);
                        if (err < 0) {
                            return err;
                        }
                        // The decimal is read as a double first, so a value such as 1e39 passes
                        // that step although it exceeds the float range. This second test catches
                        // it, again only in float mode 0.
                        if (check != 0 && ntype_is_float_overflow(d) != 0) {
                            return BCAST_ERR_OVERFLOW;
                        }
                        out[i] = (float)d;
                        return 0;
                    });
}

// The stringised name makes errors carry the name of the function that was called.
#define BCAST_DEC_TO_INT(name, T, lo, hi)                                                          \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)m;                                                                                   \
        return dec_to_int_low<T>(#name, env, src, dst, n, err_arr, err_cnt, lo, hi);               \
    }
// For the 64-bit target the bounds exclude nothing; overflow is caught earlier, in dec_int64. The
// narrower targets rely on them: 40000 into a smallint is an error, not a wrapped value.
BCAST_DEC_TO_INT(bcast_dec_to_int64, int64_t, INT64_MIN, INT64_MAX)
BCAST_DEC_TO_INT(bcast_dec_to_int, int32_t, INT32_MIN, INT32_MAX)
BCAST_DEC_TO_INT(bcast_dec_to_smallint, int32_t, -32768, 32767)
BCAST_DEC_TO_INT(bcast_dec_to_tinyint, int32_t, -128, 127)
#undef BCAST_DEC_TO_INT
