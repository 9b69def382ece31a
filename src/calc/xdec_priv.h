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

XQ_EXTERN_C_BEGIN

/* Unpacks x's magnitude; returns 1 for a negative value, 0 otherwise (zero gives
 * n = 0). Damaged digit bytes read as digits clamped to 0..99, never beyond. */
int xdec_mag_unpack(const xdec* x, xdec_mag* m);
/* Normalises m, rounds it to the calculation precision (half up on the first
 * dropped digit), checks the exponent range and writes out (negative when neg).
 * -6102 (out untouched) when the weight leaves the range. m is consumed. */
int xdec_mag_pack(xdec_mag* m, int neg, xdec* out);
/* Rounds m half up so that no digit below decimal exponent e_keep remains
 * (m normalised on entry; may become empty). */
void xdec_mag_round_at(xdec_mag* m, int e_keep);
/* Drops every digit below decimal exponent e_keep (toward zero). */
void xdec_mag_trunc_at(xdec_mag* m, int e_keep);
/* Strips leading and trailing zero digits; n = 0 for zero. */
void xdec_mag_normalise(xdec_mag* m);
/* Writes normalised m (at most 20 digits, weight in range) as x. */
void xdec_mag_store(const xdec_mag* m, int neg, xdec* x);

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

#endif
