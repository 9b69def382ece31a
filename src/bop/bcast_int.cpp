/* Casts from BIGINT, INT, SMALLINT and TINYINT columns into numbers, text, LOB text
 * and binary columns. */
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "bcast_frame.h"
#include "bcast_text.h"
#include "xq/dta.h"
#include "xq/nstr.h"
#include "xq/utl.h"
#include "xq/xdec.h"

namespace {

/* ---------------------------------------------------------------- numbers */

template <class S, class T>
int32_t
bcast_int_narrow(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                 int32_t* err_arr, int16_t* err_cnt, int64_t lo, int64_t hi)
{
    // With copied states a NULL row is skipped before the converter runs, so a stale value in its
    // cell cannot raise an overflow. The target's all_not_null is set only if the walk reaches the
    // last row.
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const S* in = bcast_vals<S>(src);
    T* out = bcast_vals<T>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        int64_t v = in[sr];
        // The test is made in int64_t before narrowing. For SMALLINT, 40000 would fit the int32_t
        // cell, so only lo and hi refuse it.
        if (v < lo || v > hi) {
            return BCAST_ERR_OVERFLOW;
        }
        out[i] = (T)v;
        return 0;
    });
}

/* Copies, widening and floating conversions: nothing can fail. */
template <class S, class T, class F>
int32_t
bcast_int_convert(xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n, F f)
{
    // f returns a value and the converter always returns 0, so the failure path is never entered
    // and no error arrays are needed.
    bcast_walk w{env, "", src, dst, n, nullptr, nullptr, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const S* in = bcast_vals<S>(src);
    T* out = bcast_vals<T>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        out[i] = f(in[sr]);
        return 0;
    });
}

/* Number of decimal digits of |v| (0 for zero). */
int32_t
bcast_int_digits(int64_t v)
{
    // Negating in unsigned arithmetic keeps INT64_MIN defined: it becomes 2^63, which counts as 19
    // digits.
    uint64_t u = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    // Zero skips the loop and counts as 0 digits, so it still fits a target with no integer
    // digits, such as precision 2 with scale 2.
    int32_t d = 0;
    while (u != 0) {
        u /= 10;
        d++;
    }
    return d;
}

// Checks the digit count first and then lets xdec_from_int64_with_len_prec build the value. A
// value too long for the target is refused, never rounded or cut.
template <class S>
int32_t
bcast_int_to_dec_low(const char* name, xqenv* env, const bdta3_col* src, int32_t word,
                     bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // word packs the precision in its second byte and the scale in its lowest: 0x0502 means
    // precision 5, scale 2.
    const uint8_t prec = (uint8_t)(((uint32_t)word >> 8) & 0xFFu);
    const uint8_t scale = (uint8_t)((uint32_t)word & 0xFFu);
    /* The integer digits must fit p - s for every declared precision: the decimal
     * builder alone lets any integer through once p - s reaches 10. */
    const bool limited = prec != 0 && scale != 129;
    // With precision 5 and scale 2, room is 3: 999 passes and 1000 fails with BCAST_ERR_DATA_LOSE.
    // The subtraction is signed, so a scale above the precision gives a negative room instead of
    // wrapping to a large one.
    const int32_t room = (int32_t)prec - (int32_t)scale;
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const S* in = bcast_vals<S>(src);
    xdec* out = bcast_vals<xdec>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        int64_t v = in[sr];
        // When limited is false the digits are not counted and the builder alone decides.
        if (limited && bcast_int_digits(v) > room) {
            return BCAST_ERR_DATA_LOSE;
        }
        // Built in a local first, so a row the builder refuses leaves its target cell unwritten.
        xdec x;
        int rc = xdec_from_int64_with_len_prec(v, prec, scale, &x);
        if (rc < 0) {
            return rc;
        }
        out[i] = x;
        return 0;
    });
}

/* ---------------------------------------------------------------- text */

/* Room for the text of any 64-bit integer. */
constexpr uint32_t kIntTextBuf = 49;
/* The LOB text casts format into a buffer of their own size. */
constexpr uint32_t kLobTextBuf = 512;

// Returns the text length without the terminator. The longest text, -9223372036854775808, has 20
// characters, so snprintf never cuts it and the result can be used directly as a length. buf must
// hold kIntTextBuf bytes.
int32_t
bcast_fmt_int64(int64_t v, char* buf)
{
    return snprintf(buf, kIntTextBuf, "%" PRId64, v);
}

/* CHAR and varchar2 targets: the text, refused when longer than len, padded by the
 * blank count to len. */
template <class S, class Fmt>
int32_t
bcast_int_to_fixed(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                   bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt, Fmt fmt)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const S* in = bcast_vals<S>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[kIntTextBuf];
        int32_t tl = 0;
        // The formatter is given len as well, so one that works to a bound can refuse the value
        // itself; its negative code becomes the row's error.
        int32_t rc = fmt(in[sr], len, buf, &tl);
        if (rc < 0) {
            return rc;
        }
        // Too long is an error in every compatible mode here, unlike the VARCHAR casts, which cut
        // under mode 4: -1234 has 5 characters and fails for a length of 4. A len of 0 means no
        // limit.
        if (len != 0 && tl > len) {
            return BCAST_ERR_DATA_LOSE;
        }
        // 42 for a length of 5 is passed on with 2 characters and 3 blanks. Without a length there
        // is nothing to pad to.
        return bdta3_col_assign_str(env, m, dst, i, buf, tl, len != 0 ? len - tl : 0);
    });
}

// Gives bcast_fmt_int64 the signature bcast_int_to_fixed expects. It can ignore len because the
// caller compares the finished text with it. INT cells widen to int64_t on the call.
int32_t
bcast_fmt_lld(int64_t v, int32_t len, char* buf, int32_t* tl)
{
    (void)len;
    *tl = bcast_fmt_int64(v, buf);
    return 0;
}

/* The 32-bit text bounded by the target length (11 characters when it has none). */
int32_t
bcast_fmt_bounded(int32_t v, int32_t len, char* buf, int32_t* tl)
{
    // Must precede the cast below, which would turn a negative length into a huge bound.
    if (len < 0) {
        return BCAST_ERR_DATA_LOSE;
    }
    // 11 characters are enough for -2147483648, the longest 32-bit text.
    return str_from_int(v, len == 0 ? 11u : (uint32_t)len, buf, tl);
}

// The formatter here takes no length and just returns the size of the text;
// bcast_store_varchar_text applies the limit. The compatible mode is read once for the whole batch
// because it decides between refusing and cutting.
template <class S, class Fmt>
int32_t
bcast_int_to_varchar_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src,
                         bdta3_col* dst, uint16_t n, uint16_t dst_len, uint16_t dst_prec,
                         int32_t* err_arr, int16_t* err_cnt, Fmt fmt)
{
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const S* in = bcast_vals<S>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[kIntTextBuf];
        int32_t tl = fmt(in[sr], buf);
        // With dst_len 3, 12345 fails with BCAST_ERR_DATA_LOSE, but under mode 4 it is stored as
        // 123.
        return bcast_store_varchar_text(env, m, dst, i, buf, tl, dst_len, dst_prec, mode,
                                        BCAST_ERR_DATA_LOSE);
    });
}

// There is no target length in this form, so the text is stored whole, and a row can fail only in
// the LOB store.
template <class S>
int32_t
bcast_int_to_lob_text(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src,
                      bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const S* in = bcast_vals<S>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[kLobTextBuf];
        // The cast matters for 32-bit sources: PRId64 reads a 64-bit argument, and a variadic call
        // would not widen an int32_t.
        int32_t tl = snprintf(buf, sizeof buf, "%" PRId64, (int64_t)in[sr]);
        return bcast_store_lob_text(env, m, dst, i, buf, (uint32_t)tl);
    });
}

/* ---------------------------------------------------------------- binary */

/* Big-endian two's-complement bytes of v in a width-byte field. A target shorter
 * than the width keeps the low bytes only when the dropped ones merely extend the
 * sign: anything else would store a different number. BINARY pads a longer target
 * with leading zero bytes. */
int32_t
bcast_int_to_bin_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, bool src64,
                     int32_t len, bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt,
                     uint32_t width, bool pad)
{
    // A zero or negative length gives lim 0 and so keep 0, which stores an empty value.
    const uint32_t lim = len > 0 ? (uint32_t)len : 0;
    const uint32_t keep = lim < width ? lim : width;
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // SMALLINT and TINYINT values also sit in int32_t cells, so src64 describes the source
        // cell while width describes the bytes to produce; the two need not match.
        int64_t v = src64 ? bcast_vals<int64_t>(src)[sr] : bcast_vals<int32_t>(src)[sr];
        // keep 0 has to be left out, as the shift count 8 * keep - 1 would wrap. With keep 2 the
        // range is -32768 to 32767: 300 is stored as 01 2C, while 40000 is refused because its low
        // bytes 9C 40 would read back as -25536.
        if (keep < width && keep != 0) {
            int64_t lo = -((int64_t)1 << (8 * keep - 1));
            int64_t hi = ((int64_t)1 << (8 * keep - 1)) - 1;
            if (v < lo || v > hi) {
                return BCAST_ERR_OVERFLOW;
            }
        }
        // The low keep bytes, most significant first (the sign check above keeps
        // the value whole in them).
        uint8_t bytes[8];
        // bytes has room for the widest field the entry points ask for, which is 8.
        if (bin_from_int_low(bytes, (uint16_t)width, (uint16_t)keep, v) != 0) {
            return BCAST_ERR_OVERFLOW;
        }
        // Without pad a longer target does not lengthen the value: INT 1 for a VARBINARY of 10 is
        // stored as 4 bytes.
        if (!pad || lim <= width) {
            return bdta3_col_assign_bin(env, m, dst, i, (const char*)bytes, keep);
        }
        // Reserves the full target length and returns the place to fill, so all lim bytes must be
        // written below. lim is greater than width here, so keep equals width and bytes holds the
        // complete field.
        char* p = bdta3_colstr_assign_without_value(env, m, dst->data, i, (int32_t)lim, 0);
        if (p == nullptr) {
            return BCAST_ERR_OOM;
        }
        // The padding is zero whatever the sign: for a length of 6, INT 1 becomes 00 00 00 00 00
        // 01 and INT -1 becomes 00 00 FF FF FF FF.
        memset(p, 0, lim - width);
        memcpy(p + (lim - width), bytes, width);
        return 0;
    });
}

}  // namespace

/* ---------------------------------------------------------------- numbers */

#define BCAST_NARROW(name, S, T, lo, hi)                                                           \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)m;                                                                                   \
        return bcast_int_narrow<S, T>(#name, env, src, dst, n, err_arr, err_cnt, lo, hi);          \
    }
// The narrower targets also use int32_t cells, so T is the same for all of these and only the
// bounds differ.
BCAST_NARROW(bcast_int64_to_int, int64_t, int32_t, INT32_MIN, INT32_MAX)
BCAST_NARROW(bcast_int64_to_smallint, int64_t, int32_t, -32768, 32767)
BCAST_NARROW(bcast_int64_to_tinyint, int64_t, int32_t, -128, 127)
BCAST_NARROW(bcast_int_to_smallint, int32_t, int32_t, -32768, 32767)
BCAST_NARROW(bcast_int_to_tinyint, int32_t, int32_t, -128, 127)
BCAST_NARROW(bcast_smallint_to_tinyint, int32_t, int32_t, -128, 127)
#undef BCAST_NARROW

#define BCAST_CONVERT(name, S, T, expr)                                                            \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)m, (void)err_arr, (void)err_cnt;                                                     \
        return bcast_int_convert<S, T>(env, src, dst, n, [](S v) -> T { return expr; });           \
    }
BCAST_CONVERT(bcast_int64_to_int64, int64_t, int64_t, v)
BCAST_CONVERT(bcast_int_to_int, int32_t, int32_t, v)
BCAST_CONVERT(bcast_smallint_to_smallint, int32_t, int32_t, v)
BCAST_CONVERT(bcast_tinyint_to_tinyint, int32_t, int32_t, v)
BCAST_CONVERT(bcast_smallint_to_int, int32_t, int32_t, v)
BCAST_CONVERT(bcast_tinyint_to_int, int32_t, int32_t, v)
BCAST_CONVERT(bcast_tinyint_to_smallint, int32_t, int32_t, (int32_t)(int16_t)(uint16_t)(uint32_t)v)
BCAST_CONVERT(bcast_smallint_to_int64, int32_t, int64_t, v)
BCAST_CONVERT(bcast_tinyint_to_int64, int32_t, int64_t, v)
BCAST_CONVERT(bcast_int64_to_double, int64_t, double, (double)v)
BCAST_CONVERT(bcast_int_to_double, int32_t, double, (double)v)
BCAST_CONVERT(bcast_smallint_to_double, int32_t, double, (double)v)
BCAST_CONVERT(bcast_tinyint_to_double, int32_t, double, (double)v)
BCAST_CONVERT(bcast_int64_to_float, int64_t, float, (float)v)
BCAST_CONVERT(bcast_int_to_float, int32_t, float, (float)v)
BCAST_CONVERT(bcast_smallint_to_float, int32_t, float, (float)v)
BCAST_CONVERT(bcast_tinyint_to_float, int32_t, float, (float)v)
#undef BCAST_CONVERT

/* The loader's widening of bound INT columns: every row is widened in one pass,
 * NULL rows included, and an all-not-null source sets the states at once. */
extern "C" int32_t
bcast_int_to_int64(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                   int32_t* err_arr, int16_t* err_cnt)
{
    (void)env, (void)m, (void)err_arr, (void)err_cnt;
    // Works without bcast_run: widening cannot fail, so converting whatever a NULL row's cell
    // holds does no harm, and the state byte still marks the row NULL.
    const int32_t* in = bcast_vals<int32_t>(src);
    int64_t* out = bcast_vals<int64_t>(dst);
    const uint16_t* sel = src->row_sel;
    const uint8_t* ss = src->data->states;
    uint8_t* ds = dst->data->states;
    if (sel == nullptr) {
        for (uint32_t i = 0; i < n; i++) {
            out[i] = in[i];
        }
        if (n != 0) {
            if (src->all_not_null != 0) {
                // When the source flag is set its state bytes are not read, matching the fast path
                // of the shared walk.
                memset(ds, 1, n);
            } else {
                memcpy(ds, ss, n);
            }
        }
    } else {
        // Values and states must go through the same sel entry, or a row would take its NULL mark
        // from another one.
        for (uint32_t i = 0; i < n; i++) {
            out[i] = in[sel[i]];
            ds[i] = src->all_not_null != 0 ? 1 : ss[sel[i]];
        }
    }
    // Set without a condition, since every row has been handled by this point and none can have
    // failed.
    dst->all_not_null = src->all_not_null;
    return 0;
}

// len is not a byte count for these casts: it carries the packed precision and scale that
// bcast_int_to_dec_low takes apart.
#define BCAST_TO_DEC(name, S)                                                                      \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,           \
                            bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)        \
    {                                                                                              \
        (void)m;                                                                                   \
        return bcast_int_to_dec_low<S>(#name, env, src, len, dst, n, err_arr, err_cnt);            \
    }
BCAST_TO_DEC(bcast_int64_to_dec, int64_t)
BCAST_TO_DEC(bcast_int_to_dec, int32_t)
BCAST_TO_DEC(bcast_smallint_to_dec, int32_t)
BCAST_TO_DEC(bcast_tinyint_to_dec, int32_t)
#undef BCAST_TO_DEC

/* ---------------------------------------------------------------- text */

extern "C" int32_t
bcast_int64_to_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                    uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // The 64-bit text is formatted in full and checked against len afterwards, since
    // bcast_fmt_bounded takes only 32-bit values.
    return bcast_int_to_fixed<int64_t>("bcast_int64_to_char", env, m, src, len, dst, n, err_arr,
                                       err_cnt, bcast_fmt_lld);
}

extern "C" int32_t
bcast_int_to_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                  uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // The bounded formatter sees the length first, so a text that is too long may fail with the
    // code of str_from_int instead of BCAST_ERR_DATA_LOSE.
    return bcast_int_to_fixed<int32_t>("bcast_int_to_char", env, m, src, len, dst, n, err_arr,
                                       err_cnt, bcast_fmt_bounded);
}

extern "C" int32_t
bcast_tinyint_to_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                      uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // Unlike the INT cast this one formats without a bound, so a text that is too long fails in
    // the length test of bcast_int_to_fixed, with BCAST_ERR_DATA_LOSE.
    return bcast_int_to_fixed<int32_t>("bcast_tinyint_to_char", env, m, src, len, dst, n, err_arr,
                                       err_cnt, bcast_fmt_lld);
}

// An alias passes the call on unchanged, so a failure in bcast_int64_to_varchar2 is pushed under
// the name bcast_int64_to_char. SMALLINT can share the INT casts because both use int32_t cells.
BCAST_ALIAS(bcast_int64_to_varchar2, bcast_int64_to_char)
BCAST_ALIAS(bcast_int_to_varchar2, bcast_int_to_char)
BCAST_ALIAS(bcast_smallint_to_char, bcast_int_to_char)
BCAST_ALIAS(bcast_smallint_to_varchar2, bcast_int_to_char)
BCAST_ALIAS(bcast_tinyint_to_varchar2, bcast_tinyint_to_char)

BCAST_FINAL_TO_VARCHAR(bcast_final_int64_to_varchar, bcast_int_to_varchar_low<int64_t>,
                       bcast_fmt_int64)
BCAST_FINAL_TO_VARCHAR(bcast_final_int_to_varchar, bcast_int_to_varchar_low<int32_t>,
                       [](int32_t v, char* buf) -> int32_t {
                           int32_t tl = 0;
                           // The bound is the longest 32-bit text, not the target's length; that
                           // limit is applied later, by bcast_store_varchar_text.
                           str_from_int(v, 11, buf, &tl);
                           return tl;
                       })

BCAST_FINAL_ALIAS(bcast_final_smallint_to_varchar, bcast_final_int_to_varchar)
BCAST_FINAL_ALIAS(bcast_final_tinyint_to_varchar, bcast_final_int_to_varchar)

BCAST_TO_VARCHAR(bcast_int64_to_varchar, bcast_final_int64_to_varchar, 8, 8)
BCAST_TO_VARCHAR(bcast_int_to_varchar, bcast_final_int_to_varchar, 7, 4)
BCAST_TO_VARCHAR(bcast_smallint_to_varchar, bcast_final_int_to_varchar, 7, 4)
BCAST_TO_VARCHAR(bcast_tinyint_to_varchar, bcast_final_tinyint_to_varchar, 5, 1)

BCAST_NAMED_NOLEN(bcast_int64_to_text, bcast_int_to_lob_text<int64_t>)
BCAST_NAMED_NOLEN(bcast_int_to_text, bcast_int_to_lob_text<int32_t>)

BCAST_ALIAS_NOLEN(bcast_smallint_to_text, bcast_int_to_text)
BCAST_ALIAS_NOLEN(bcast_tinyint_to_text, bcast_int_to_text)

/* ---------------------------------------------------------------- binary */

#define BCAST_TO_BIN(name, src64, width, pad)                                                      \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,           \
                            bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)        \
    {                                                                                              \
        return bcast_int_to_bin_low(#name, env, m, src, src64, len, dst, n, err_arr, err_cnt,      \
                                    width, pad);                                                   \
    }
BCAST_TO_BIN(bcast_int64_to_binary, true, 8, true)
BCAST_TO_BIN(bcast_int64_to_varbinary, true, 8, false)
BCAST_TO_BIN(bcast_int_to_binary, false, 4, true)
BCAST_TO_BIN(bcast_int_to_varbinary, false, 4, false)
BCAST_TO_BIN(bcast_smallint_to_varbinary, false, 2, false)
BCAST_TO_BIN(bcast_tinyint_to_varbinary, false, 1, false)
#undef BCAST_TO_BIN

BCAST_ALIAS(bcast_smallint_to_binary, bcast_int_to_binary)
BCAST_ALIAS(bcast_tinyint_to_binary, bcast_int_to_binary)
