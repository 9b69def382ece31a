/* Helpers shared by the decimal conversions to and from machine numbers. */
#ifndef XQ_CALC_XDEC_CVT_PRIV_H
#define XQ_CALC_XDEC_CVT_PRIV_H

#include <stdint.h>

#include "xdec_priv.h"

XQ_EXTERN_C_BEGIN

/* The constants of POWER, EXP and LN: e (39 digits), ln 2 (40 digits) and 2^27,
 * the bound of the 64-bit integer power. */
extern const xdec global_xdec_exp;
extern const xdec global_xdec_ln2;
extern const xdec global_dec_08000000;

/* The decimal digit of magnitude m at decimal exponent k (0 outside m). */
int xdec_mag_digit_at(const xdec_mag* m, int k);
/* m (normalised) cut below decimal exponent e: *v = trunc(|x| / 10^e), *next =
 * the digit at e - 1, *rest = 1 when a non-zero digit lies below e. 0 on
 * success, -6102 when the kept part has more than 38 digits. */
int xdec_mag_scaled(const xdec_mag* m, int e, unsigned __int128* v, int* next, int* rest);
/* m = u * 10^e_last (u's decimal digits), normalised. */
void xdec_mag_from_u64(uint64_t u, int e_last, xdec_mag* m);

/* The process settings the text-to-integer readers consult: MySQL tolerance of
 * non-number texts, and the process-wide COMPATIBLE_MODE. */
int xdec_env_mysql_lenient(xqenv* env);
int xdec_env_process_compatible_mode(void);

XQ_EXTERN_C_END

#endif
