/* Casts from DEC, DOUBLE and FLOAT columns into character and LOB text. */
#include <math.h>
#include <string.h>

#include "bcast_frame.h"
#include "bcast_text.h"
#include "xq/ntype.h"
#include "xq/xdec.h"

namespace {

/* A decimal's text, fraction padding included, stays below 400 characters; the
 * LOB text form allows 500. */
constexpr uint32_t kDecPlainLimit = 400;
// This is the larger of the two text limits and also caps the length used by the explicit casts,
// so kDecTextBuf has to stay above it.
constexpr uint32_t kDecLobLimit = 500;
// Leaves 12 bytes beyond the largest limit ever passed to the writer (500). Raising either limit
// means raising this as well.
constexpr uint32_t kDecTextBuf = 512;
// A scale of 129 does not count fraction digits. It marks a column without a fixed format, and it
// fits the 8-bit scale field of the packed length word.
constexpr uint8_t kFloatScale = 129;

/* ---------------------------------------------------------------- decimal text */

struct bcast_dec_fmt {
    // The pair {0, 0} stands for no declared format; any other pair is the declared precision and
    // scale handed to the writer.
    uint16_t prec;
    uint16_t scale;
};

/* Oracle mode and FLOAT columns print every value as it is. */
bcast_dec_fmt
bcast_dec_fmt_of(int32_t mode, uint32_t prec, uint32_t scale)
{
    // Declared (10, 2) gives {10, 2} in other modes, but {0, 0} in mode 2. A scale of 129 gives
    // {0, 0} in every mode, whatever the precision.
    if (mode == 2 || scale == kFloatScale) {
        return {0, 0};
    }
    return {(uint16_t)prec, (uint16_t)scale};
}

/* The positional text of one value within limit characters. */
int32_t
bcast_dec_text(xqenv* env, const xdec_info* info, const xdec& x, bcast_dec_fmt f, uint32_t limit,
               char* buf, int32_t* tl)
{
    uint32_t n = 0;
    // Renders through a local counter so that *tl changes only on success. Callers may therefore
    // keep using their old length after a failure.
    int rc = xdec_to_char_with_zero_info(env, info, &x, buf, limit, f.prec, f.scale, &n);
    if (rc < 0) {
        return rc;
    }
    *tl = (int32_t)n;
    return 0;
}

/* The explicit members fit the text to the target length; a target of length 0
 * holds no text at all. */
int32_t
bcast_dec_text_fitted(xqenv* env, const xdec_info* info, const xdec& x, bcast_dec_fmt f,
                      int32_t len, char* buf, int32_t* tl)
{
    // Length 0 means no room here, unlike in the implicit casts, where it means no limit.
    // Returning early also keeps a negative length from turning into a huge unsigned limit below.
    if (len <= 0) {
        return x.sign == 128 ? BCAST_ERR_STR_TRUNC : BCAST_ERR_CAST_STR;
    }
    // The writer gets the target length as its limit, capped so that buf cannot overflow: a length
    // of 20 gives 20, a length of 4000 gives 500.
    uint32_t limit = (uint32_t)len < kDecLobLimit ? (uint32_t)len : kDecLobLimit;
    int32_t rc = bcast_dec_text(env, info, x, f, limit, buf, tl);
    if (rc == BCAST_ERR_CAST_STR) {
        /* The writer refuses both an integer part longer than the length and a
         * rounding that carries past it. The carry is an overflow only when the
         * integer digits no longer fit the length; a sign that no longer fits makes
         * the text too long. */
        int32_t full = 0;
        // Renders the value once more with the roomy limit, only to measure its integer part. This
        // overwrites buf but leaves *tl alone, and if it fails too, the first code is returned.
        if (bcast_dec_text(env, info, x, f, kDecPlainLimit, buf, &full) < 0) {
            return rc;
        }
        int32_t head = 0;
        // Counts the characters before the decimal character, a minus sign included. A text
        // without a decimal character is counted to its end.
        while (head < full && buf[head] != (char)info->dec_char) {
            head++;
        }
        // The integer part alone is too long, as with 1234.5 for length 3 (head 4), so the cast
        // error stands.
        if (head > len) {
            return rc;
        }
        // The added 1 is the digit a carry would bring. For length 3, 999.96 has head 3 and needs
        // 4 digits, which is an overflow. The value -99.96 also has head 3 but needs only 3 digits
        // without its sign, so its text is merely too long.
        int32_t digits = head - (buf[0] == '-' ? 1 : 0) + 1;
        return digits > len ? BCAST_ERR_OVERFLOW : BCAST_ERR_STR_TRUNC;
    }
    if (rc < 0) {
        return rc;
    }
    // The limit given to the writer never exceeds len, so this only catches a text reported as
    // longer than that limit.
    return *tl > len ? BCAST_ERR_STR_TRUNC : 0;
}

/* Each row's text in format f (fitted to len characters when expl, plain
 * otherwise), handed to store(output row, text, length) for the target's own rule. */
template <class Store>
int32_t
bcast_dec_rows(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
               int32_t* err_arr, int16_t* err_cnt, bcast_dec_fmt f, int32_t len, bool expl,
               Store store)
{
    // Prepared once and captured by reference, so every row of the batch is rendered with the same
    // decimal character.
    xdec_info info;
    xdec_info_set_with_flag(env, &info, bcast_dec_char(env), 3);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const xdec* in = bcast_vals<xdec>(src);
    // sr is the source cell and i the output row. They can differ, so the input is indexed by sr
    // and the store by i.
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // The buffer lives only for this row's call, so store must have taken its copy of the text
        // by the time it returns.
        char buf[kDecTextBuf];
        int32_t tl = 0;
        // The explicit form shortens the text while it is being written. The implicit form renders
        // it in full and leaves the length check to store, so digits are never dropped silently.
        int32_t rc = expl ? bcast_dec_text_fitted(env, &info, in[sr], f, len, buf, &tl)
                          : bcast_dec_text(env, &info, in[sr], f, kDecPlainLimit, buf, &tl);
        if (rc < 0) {
            return rc;
        }
        return store(i, buf, tl);
    });
}

// Shared body of the CHAR and varchar2 casts. The length argument is a packed word: precision in
// bits 24 to 31, scale in bits 16 to 23, target length in the low 16 bits. For example 0x0A020014
// is precision 10, scale 2, length 20.
int32_t
bcast_dec_to_fixed(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t word,
                   bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt, bool expl)
{
    // The shifts work on an unsigned copy, since a precision of 128 or more would make the signed
    // word negative.
    const uint32_t w32 = (uint32_t)word;
    const int32_t len = (int32_t)(w32 & 0xFFFFu);
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    const bcast_dec_fmt f = bcast_dec_fmt_of(mode, (w32 >> 24) & 0xFFu, (w32 >> 16) & 0xFFu);
    return bcast_dec_rows(name, env, src, dst, n, err_arr, err_cnt, f, len, expl,
                          [&](uint32_t i, const char* buf, int32_t tl) -> int32_t {
                              // A length of 0 means unlimited and adds no blanks. Only implicit
                              // casts get here with it, because the fitted form has already
                              // refused length 0.
                              if (len != 0 && tl > len) {
                                  return BCAST_ERR_STR_TRUNC;
                              }
                              // The text is stored without padding and the missing characters are
                              // passed as a count: 6 characters for length 10 give 4.
                              return bdta3_col_assign_str(env, m, dst, i, buf, tl,
                                                          len != 0 ? len - tl : 0);
                          });
}

/* ---------------------------------------------------------------- floating text */

/* Room for every number text of a double (23 characters) and the special texts. */
constexpr uint32_t kFloatTextBuf = XQ_DOUBLE_TEXT_SIZE;

/* The text of one value: special values by the float mode, infinities refused in
 * float mode 0, otherwise the exponent form. */
int32_t
bcast_float_text(int32_t float_mode, bool is_double, uint8_t dec_char, double d, char* buf,
                 int32_t* tl)
{
    // With a non-zero float mode the special-value writer is tried first. It returns 0 only when
    // it has produced a text; any other result lets the value go on to the ordinary form.
    if (float_mode != 0) {
        uint32_t sl = 0;
        if (xq_double_special_to_str(float_mode, buf, &sl, d) == 0) {
            *tl = (int32_t)sl;
            return 0;
        }
    } else {
        // The check follows the source type, because d is already widened and a FLOAT value must
        // be judged by the FLOAT check.
        int32_t rc = is_double ? ntype_is_double_overflow(d) : ntype_is_float_overflow(d);
        if (rc < 0) {
            return rc;
        }
    }
    /* The C library prints a NaN with its sign bit as "-nan"; a NaN has no sign. */
    if (isnan(d)) {
        // Copies the terminating zero as well, as four bytes, while the reported length of 3
        // leaves it out.
        memcpy(buf, "nan", 4);
        *tl = 3;
        return 0;
    }
    *tl = xq_dou2char_with_nls(is_double ? 1 : 0, dec_char, buf, d);
    return 0;
}

// The session settings are read once per batch and passed by reference, so rows of one batch
// cannot be formatted under different modes.
struct bcast_float_settings {
    // Zero refuses values that fail the overflow check; any other value selects how special values
    // are spelled.
    int32_t float_mode;
    // Only the VARCHAR cast uses this, to choose between cutting and refusing a text that is too
    // long.
    int32_t mode;
    uint8_t dec_char;
};

// The initialisers are positional, so their order must follow the field order of
// bcast_float_settings. The two modes have the same type, and swapping them would compile without
// complaint.
bcast_float_settings
bcast_float_settings_read(xqenv* env)
{
    return {bcast_var_get_float_mode(env), bcast_var_get_global_compatible_mode(env),
            bcast_dec_char(env)};
}

/* Each row's text form under the session's float settings, handed to
 * store(output row, text, length) for the target's own rule. */
template <class S, class Store>
int32_t
bcast_float_rows(const char* name, xqenv* env, const bcast_float_settings& s, const bdta3_col* src,
                 bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt, Store store)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const S* in = bcast_vals<S>(src);
    // Works like the decimal loop: render into a buffer local to the row, stop at a negative code,
    // and otherwise let store apply the target's length rule.
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[kFloatTextBuf];
        int32_t tl = 0;
        // One body serves both types: a size of 8 bytes selects the DOUBLE form. Widening a float
        // to double is exact, so the cast changes no value.
        int32_t rc =
            bcast_float_text(s.float_mode, sizeof(S) == 8, s.dec_char, (double)in[sr], buf, &tl);
        if (rc < 0) {
            return rc;
        }
        return store(i, buf, tl);
    });
}

// Here len is the plain target length. It is not the packed word of the decimal casts, so it must
// not be masked or split.
template <class S>
int32_t
bcast_float_to_fixed(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                     bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    const bcast_float_settings s = bcast_float_settings_read(env);
    return bcast_float_rows<S>(name, env, s, src, dst, n, err_arr, err_cnt,
                               [&](uint32_t i, const char* buf, int32_t tl) -> int32_t {
                                   // A number is refused rather than cut, because a shortened
                                   // exponent form would read as a different number. Length 0
                                   // switches the check off.
                                   if (len != 0 && tl > len) {
                                       return BCAST_ERR_STR_TRUNC;
                                   }
                                   // As in the decimal casts, the padding travels as a count: 8
                                   // characters for length 12 pass 4, and length 0 passes none.
                                   return bdta3_col_assign_str(env, m, dst, i, buf, tl,
                                                               len != 0 ? len - tl : 0);
                               });
}

// Leaves the length rule to bcast_store_varchar_text, which gets the compatible mode from the same
// settings. With mode 4 a long text is cut to dst_len; with other modes the row fails with the
// truncation code.
template <class S>
int32_t
bcast_float_to_varchar_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src,
                           bdta3_col* dst, uint16_t n, uint16_t dst_len, uint16_t dst_prec,
                           int32_t* err_arr, int16_t* err_cnt)
{
    const bcast_float_settings s = bcast_float_settings_read(env);
    return bcast_float_rows<S>(name, env, s, src, dst, n, err_arr, err_cnt,
                               [&](uint32_t i, const char* buf, int32_t tl) -> int32_t {
                                   return bcast_store_varchar_text(env, m, dst, i, buf, tl, dst_len,
                                                                   dst_prec, s.mode,
                                                                   BCAST_ERR_STR_TRUNC);
                               });
}

// LOB text has no declared length, so there is no length check and the compatible mode is not
// used.
template <class S>
int32_t
bcast_float_to_lob_text(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src,
                        bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    const bcast_float_settings s = bcast_float_settings_read(env);
    return bcast_float_rows<S>(name, env, s, src, dst, n, err_arr, err_cnt,
                               [&](uint32_t i, const char* buf, int32_t tl) -> int32_t {
                                   return bcast_store_lob_text(env, m, dst, i, buf, (uint32_t)tl);
                               });
}

}  // namespace

/* ---------------------------------------------------------------- decimal sources */

extern "C" int32_t
bcast_dec_to_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                  uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // With the implicit form a text of 7 characters such as 3.14159 fails for length 4, since
    // nothing may be rounded away to make it fit.
    return bcast_dec_to_fixed("bcast_dec_to_char", env, m, src, len, dst, n, err_arr, err_cnt,
                              false);
}

extern "C" int32_t
bcast_dec_to_char_explicit(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                           bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // The explicit form passes the length to the writer as its limit, so fraction digits can be
    // given up to make the value fit.
    return bcast_dec_to_fixed("bcast_dec_to_char_explicit", env, m, src, len, dst, n, err_arr,
                              err_cnt, true);
}

BCAST_ALIAS(bcast_dec_to_varchar2, bcast_dec_to_char)
BCAST_ALIAS(bcast_dec_to_varchar2_explicit, bcast_dec_to_char_explicit)

extern "C" int32_t
bcast_final_dec_to_varchar(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                           uint16_t n, uint16_t src_type, uint16_t src_len, uint16_t src_prec,
                           uint16_t dst_type, uint16_t dst_len, uint16_t dst_prec, int32_t* err_arr,
                           int16_t* err_cnt, uint16_t explicit_flag, uint32_t reserved)
{
    (void)src_type, (void)dst_type, (void)reserved;
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    /* The two words behind the source type are the declared format (p, s). */
    const bcast_dec_fmt f = bcast_dec_fmt_of(mode, src_len, src_prec);
    // Only the lowest bit decides; other bits of the flag word have no influence.
    const bool expl = (explicit_flag & 1u) != 0;
    // dst_len reaches the fitted form as its length, so an explicit cast to length 0 fails, while
    // an implicit one treats 0 as no limit.
    return bcast_dec_rows("bcast_final_dec_to_varchar", env, src, dst, n, err_arr, err_cnt, f,
                          dst_len, expl, [&](uint32_t i, const char* buf, int32_t tl) -> int32_t {
                              // Explicit casts pass mode 0 in place of the session's mode. Their
                              // text is already fitted to dst_len by rounding, and the character
                              // cut of mode 4 must not act on it as well.
                              return bcast_store_varchar_text(env, m, dst, i, buf, tl, dst_len,
                                                              dst_prec, expl ? 0 : mode,
                                                              BCAST_ERR_STR_TRUNC);
                          });
}

/* The length word of the short form: precision, scale, then the target's length in
 * its low half. */
static int32_t
bcast_dec_to_varchar_word(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                          bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt,
                          uint16_t explicit_flag)
{
    uint32_t w32 = (uint32_t)len;
    // Splits the packed word, so 0x0A020014 becomes source format (10, 2) and target length 20.
    // The type codes 9 and 2 are discarded by the callee, and precision word 0 asks for no blank
    // padding.
    return bcast_final_dec_to_varchar(env, m, src, dst, n, 9, (uint16_t)((w32 >> 24) & 0xFFu),
                                      (uint16_t)((w32 >> 16) & 0xFFu), 2, (uint16_t)(w32 & 0xFFFFu),
                                      0, err_arr, err_cnt, explicit_flag, 0);
}

extern "C" int32_t
bcast_dec_to_varchar(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                     uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    return bcast_dec_to_varchar_word(env, m, src, len, dst, n, err_arr, err_cnt, 0);
}

extern "C" int32_t
bcast_dec_to_varchar_explicit(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                              bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    return bcast_dec_to_varchar_word(env, m, src, len, dst, n, err_arr, err_cnt, 1);
}

// Has a loop of its own because bcast_dec_rows fixes the implicit limit at 400 characters, while
// LOB text may use 500.
extern "C" int32_t
bcast_dec_to_text(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                  int32_t* err_arr, int16_t* err_cnt)
{
    xdec_info info;
    xdec_info_set_with_flag(env, &info, bcast_dec_char(env), 3);
    bcast_walk w{env,
                 "bcast_dec_to_text",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const xdec* in = bcast_vals<xdec>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[kDecTextBuf];
        int32_t tl = 0;
        // The format is {0, 0} in every mode, since this signature brings no declared precision or
        // scale.
        int32_t rc = bcast_dec_text(env, &info, in[sr], {0, 0}, kDecLobLimit, buf, &tl);
        if (rc < 0) {
            return rc;
        }
        return bcast_store_lob_text(env, m, dst, i, buf, (uint32_t)tl);
    });
}

/* ---------------------------------------------------------------- floating sources */

BCAST_NAMED(bcast_double_to_char, bcast_float_to_fixed<double>)
BCAST_NAMED(bcast_float_to_char, bcast_float_to_fixed<float>)

BCAST_ALIAS(bcast_double_to_varchar2, bcast_double_to_char)
BCAST_ALIAS(bcast_float_to_varchar2, bcast_float_to_char)

BCAST_FINAL_TO_VARCHAR(bcast_final_double_to_varchar, bcast_float_to_varchar_low<double>)
BCAST_FINAL_TO_VARCHAR(bcast_final_float_to_varchar, bcast_float_to_varchar_low<float>)

BCAST_TO_VARCHAR(bcast_double_to_varchar, bcast_final_double_to_varchar, 11, 8)
BCAST_TO_VARCHAR(bcast_float_to_varchar, bcast_final_float_to_varchar, 10, 4)

BCAST_NAMED_NOLEN(bcast_double_to_text, bcast_float_to_lob_text<double>)
BCAST_NAMED_NOLEN(bcast_float_to_text, bcast_float_to_lob_text<float>)
