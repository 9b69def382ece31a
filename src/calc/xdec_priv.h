/* Internal helpers of the decimal layer: the unpacked magnitude the arithmetic
 * works on, and the settings, log and halt doors to the layers around it. */
#ifndef XQ_CALC_XDEC_PRIV_H
#define XQ_CALC_XDEC_PRIV_H

#include <stdint.h>

#include "xq/xdec.h"

/* Room for an exact sum or difference of two aligned operands anywhere in the
 * exponent range (127 pairs apart, 21 digit bytes each) and for full products. */
#define XDEC_MAG_CAP 192

/* A magnitude as plain base-100 digits d[0..n) (0..99) with the weight of d[0].
 * Digits may begin or end with zeros until xdec_mag_pack normalises them. */
typedef struct xdec_mag {
    int32_t w;
    int32_t n;
    uint8_t d[XDEC_MAG_CAP];
} xdec_mag;

/* A magnitude on base-10^8 limbs lined up on pair weights that are multiples of
 * four: value = sum of l[k] * 10^(8 * (top - k)) over k < n. Limbs may be zero at
 * either end. An unpacked form takes at most XDEC_LIMB_UNPACKED limbs. */
#define XDEC_LIMB_CAP 24
#define XDEC_LIMB_UNPACKED 6
typedef struct xdec_limbs {
    int32_t top;
    int32_t n;
    uint32_t l[XDEC_LIMB_CAP];
} xdec_limbs;

/* Operation bits of xdec_limbs_add and xdec_mag_add_op. */
#define XDEC_ADD_SUB 1 /* a - b */
#define XDEC_ADD_ABS 2 /* on the magnitudes, both signs dropped */

XQ_EXTERN_C_BEGIN

/* Unpacks x's magnitude; returns 1 for a negative value, 0 otherwise (zero gives
 * n = 0). Damaged digit bytes read as digits clamped to 0..99, never beyond. */
int xdec_mag_unpack(const xdec* x, xdec_mag* m);
/* Normalises m, rounds it to the calculation precision (half up on the first
 * dropped digit), checks the exponent range and writes out (negative when neg).
 * -6102 (out untouched) when the weight leaves the range. m is consumed. */
int xdec_mag_pack(xdec_mag* m, int neg, xdec* out);
/* A plain decimal text (an optional sign, digits and at most one dec_char, no
 * blank or exponent, at most 40 bytes) read in one pass: 1 with *x exactly as
 * xdec_from_char_with_nls gives it, or 0 for any other text, which that parser
 * then reads or refuses with its own code. */
int xdec_from_plain_text(xdec* x, const char* text, uint32_t len, uint8_t dec_char);
/* Rounds m half up so that no digit below decimal exponent e_keep remains
 * (m normalised on entry; may become empty). */
void xdec_mag_round_at(xdec_mag* m, int e_keep);
/* Drops every digit below decimal exponent e_keep (toward zero). */
void xdec_mag_trunc_at(xdec_mag* m, int e_keep);
/* Strips leading and trailing zero digits; n = 0 for zero. */
void xdec_mag_normalise(xdec_mag* m);
/* Writes normalised m (at most 20 digits, weight in range) as x. */
void xdec_mag_store(const xdec_mag* m, int neg, xdec* x);
/* The same from n base-100 digits d (1 <= n <= 20, d[0] and d[n-1] not zero)
 * whose first has weight w. */
void xdec_mag_store_digits(const uint8_t* d, int n, int w, int neg, xdec* x);
/* The exact signed sum on digit magnitudes, for any exponent distance. */
int xdec_mag_add_op(const xdec* a, const xdec* b, int op, xdec* out);

/* Unpacks x's magnitude like xdec_mag_unpack; returns 1 for a negative value. */
int xdec_limbs_unpack(const xdec* x, xdec_limbs* m);
/* Like xdec_mag_pack: trims, rounds to the calculation precision, checks the
 * exponent range (-6102, out untouched) and writes out. m is consumed. */
int xdec_limbs_pack(xdec_limbs* m, int neg, xdec* out);
/* a + b, a - b or their magnitude forms (op bits), rounded like xdec_mag_pack. */
int xdec_limbs_add(const xdec* a, const xdec* b, int op, xdec* out);
/* a * b; with keep_sign 0 the product of the magnitudes. */
int xdec_limbs_mul(const xdec* a, int keep_sign, const xdec* b, xdec* out);
/* a / b; -6103 when b is zero (out untouched). */
int xdec_limbs_div(const xdec* a, const xdec* b, xdec* out);

/* One step of the long division of |x|'s integer part by 2^56: the quotient digit
 * (0..99) of storage position *idx (1-based; positions past the stored digits are
 * zero digits), which then moves on by one. *rem is the running remainder (0 before
 * the first step); *done becomes 1 when the remainder is 0 and no stored digit
 * follows, so every later quotient digit is 0. */
int xdec_div_get_quotient_bytes_int64_by_2_power_56(const xdec* x, uint64_t* rem, int* idx,
                                                    int* done);
/* The integer part of |x| divided by 2^56 as a positive decimal, and its remainder.
 * The quotient keeps at most the calculation length of digits. */
int xdec_div_get_quotient_int64_by_2_power_56(const xdec* x, xdec* quotient, uint64_t* rem);

/* Doors to the calc settings, the event log, the error stack and the fatal stop;
 * each takes the client default while the setting layer is not installed. */
int xdec_env_data_validate(xqenv* env);
int xdec_env_xdec_enhanced(xqenv* env);
int xdec_env_global_charset(void);
int xdec_env_compatible_mode(xqenv* env);
/* DEC_CAST_FORMAT of the session through the parameter hook, -1 without hook. */
int xdec_env_dec_cast_format(xqenv* env);
/* 1 when the host installed the hook that asks for checked negation. */
int xdec_env_neg_check_hook(void);
/* Event-log line at the error level: "<what> error. <dump>". */
void xdec_env_log_error(const char* what, const char* dump);
void xdec_env_push(xqenv* env, int code, const char* func);
[[noreturn]] void xdec_env_halt(const char* msg);

XQ_EXTERN_C_END

/* ndigits and rscale of a form of n digit bytes whose first and last digits are
 * d1 and dn and whose first has weight w. */
static inline void
xdec_len_prec_of(int w, int n, int d1, int dn, xdec* x)
{
    int lead1 = (d1 >= 0 && d1 < 10) ? 1 : 0;
    int lz = (dn % 10 == 0) ? 1 : 0;
    int idig, scale;
    if (w < 0) {
        idig = 0;
        scale = 2 * n - lz - 2 * (w + 1);
    } else if (w + 1 >= n) {
        idig = 2 * (w + 1) - lead1;
        scale = 0;
    } else {
        idig = 2 * (w + 1) - lead1;
        scale = 2 * (n - w - 1) - lz;
    }
    if (scale < 0) {
        scale = 0;
    }
    int nd = idig + scale;
    x->ndigits = (uint8_t)(nd > 255 ? 255 : nd);
    x->rscale = (uint8_t)(scale > 255 ? 255 : scale);
}

#endif
