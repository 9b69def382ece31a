/* Exact decimal numbers: the storage form carried by records and the wire, the
 * fixed-size memory form every operation works on, arithmetic and plain text. */
#ifndef XQ_XDEC_H
#define XQ_XDEC_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

XQ_EXTERN_C_BEGIN

#ifndef XQ_XQENV_DECLARED
#define XQ_XQENV_DECLARED
typedef struct xqenv xqenv;
#endif

/* Status codes of the decimal layer. */
#define XDEC_OK 0
#define XDEC_WARN_EMPTY_STR 109 /* "Try convert empty string" */
#define XDEC_ERR_OVERFLOW (-6102) /* "Data overflow" */
#define XDEC_ERR_DIV_ZERO (-6103) /* "Divide zero" */
#define XDEC_ERR_CAST_STR (-6111) /* "Fail to cast string" */
#define XDEC_ERR_PREC_LEN (-6122) /* "Decimal precision out of length" */
#define XDEC_ERR_INVALID_NUM (-6128) /* "Invalid number" */
#define XDEC_ERR_INVALID (-6151) /* "Invalid decimal" */
#define XDEC_ERR_OVERFLOW_POS (-6164) /* "Data overflow", direct parse, positive */
#define XDEC_ERR_OVERFLOW_NEG (-6165) /* "Data overflow", direct parse, negative */

#define XDEC_SIGN_ZERO 128
#define XDEC_SIGN_POS 193
#define XDEC_SIGN_NEG 62
#define XDEC_NEG_TERM 102
#define XDEC_MAX_NREC_LEN 21 /* longest storage form */
#define XDEC_VALUE_SIZE 23 /* storage form, one spare digit byte and the 0 byte */
#define XDEC_SIZE 30 /* the memory form is copied whole by other layers */
#define XDEC_DUMP_SIZE 176 /* longest xdec_dump text with its terminator */
#define XDEC_VALUE_DUMP_SIZE 149
#define XDEC_FLOAT_SCALE 129 /* scale word meaning a binary FLOAT precision */

/* Memory form. value holds the storage bytes followed by a 0 byte; ndigits and
 * rscale are the precision and scale of the value (see xdec_set_len_prec). */
typedef struct xdec {
    uint8_t sign; /* 128 zero, 193 positive, 62 negative */
    uint8_t ndigits; /* significant decimal digits */
    uint8_t rscale; /* decimal digits after the point */
    uint8_t reserved; /* alignment byte, kept 0 */
    int16_t weight; /* base-100 exponent of the first digit byte */
    uint8_t len; /* storage bytes in value (1..21) */
    uint8_t value[XDEC_VALUE_SIZE];
} xdec;

/* Text-format record of the plain writers (caller-owned). */
typedef struct xdec_info {
    int32_t compatible_mode; /* COMPATIBLE_MODE of the session */
    int32_t flag; /* 1 plain, 2 into an application buffer, 3 cast */
    uint8_t dec_char; /* written between integer and fraction digits */
    uint32_t end_with_point; /* 1: an integer gets a trailing dec_char */
    uint32_t pure_with_zero; /* 1: a value below 1 is written with a leading "0" */
} xdec_info;

/* Parse modes of xdec_from_char_with_nls_low. */
enum xdec_parse_mode {
    XDEC_PARSE_PLAIN = 0, /* an exponent too small to store gives zero */
    XDEC_PARSE_CHECKED = 1, /* ... gives -6102 */
    XDEC_PARSE_DIRECT = 2 /* a too-large positive exponent gives -6164/-6165 */
};

/* ---- Module set-up (process-wide limits, written once at start-up) ---- */

/* Called by the calc settings initialisation after the settings are stored: sets
 * the local currency symbol and the limits (20/38, or 21/40 with
 * DECIMAL_ENHANCED). Before it runs the limits are 21/40. Not thread-safe. */
XQ_API void xdec_sys_init(xqenv* env);
/* Sets the local currency symbol from GLOBAL_CHARSET of the calc settings. */
XQ_API void xdec_init_rmb_flag(void);
/* Module state, written by xdec_sys_init and read without locks afterwards:
 * digit bytes kept while computing (20, or 21 with DECIMAL_ENHANCED), the largest
 * declarable precision (38 or 40) and the local currency symbol (0-terminated). */
XQ_API extern int g_xdec_calcing_len;
XQ_API extern int g_xdec_max_len;
XQ_API extern char local_currency[4];

/* Constant storage forms. */
XQ_API extern const xdec xdec_zero;
XQ_API extern const uint8_t xdec_min_int64_val[12]; /* -9223372036854775808 */
XQ_API extern const uint8_t xdec_max_ulint64_val[11]; /* 18446744073709551615 */

/* ---- Constants and maintenance ---- */

XQ_API xdec* xdec_fill_zero(xdec* x);
XQ_API xdec* xdec_fill_one(xdec* x);
XQ_API xdec* xdec_fill_two(xdec* x);
/* Largest value of precision prec and scale scale. REQUIRES: scale <= prec <= 40. */
XQ_API void xdec_fill_max_with_len_prec(xdec* x, int prec, int scale);
/* Recomputes ndigits and rscale from value and len. */
XQ_API void xdec_set_len_prec(xdec* x);
/* The same for a positive (or zero) value. */
XQ_API void xdec_abs_set_len_prec(xdec* x);
/* Normalises a value whose digit bytes may begin or end with zero digits. */
XQ_API void xdec_remove_zero(xdec* x);
XQ_API void xdec_remove_zero_innr(xdec* x);

/* ---- Checks ---- */

/* 0 when bytes[0..len) is a valid storage form, else -6151. */
XQ_API int xdec_validate(const uint8_t* bytes, uint16_t len);
/* 1 when weight lies outside the exponent range of sign, else 0. */
XQ_API int xdec_is_overflow(uint8_t sign, int16_t weight);
/* The code a parser reports for an exponent it cannot store. */
XQ_API int xdec_overflow_get_code(uint8_t sign, int16_t weight, int mode);
/* Repairs (DATA_VALIDATE 1) or halts on (2) a record whose len is 0 or above 21. */
XQ_API void xdec_validate_for_calc(xqenv* env, xdec* x, const char* func_name);
/* 1 when x fits (prec, scale) without rounding, 0 when rounding is needed; *err
 * gets -6102 when the integer digits do not fit. */
XQ_API int xdec_check_format(xqenv* env, xdec* x, uint32_t prec, uint32_t scale, int* err);
/* 1 when x needs no rounding for FLOAT(binprec). */
XQ_API int xdec_check_float_format(const xdec* x, uint32_t binprec);

/* ---- Record transfer ---- */

/* Loads len storage bytes into x without looking at the digit bytes (validate
 * outside data with xdec_validate first). len 0 or above 21: -6122, x zero. */
XQ_API int xdec_move_from_nrec(xqenv* env, xdec* x, const uint8_t* bytes, uint16_t len);
/* Copies x's storage bytes to dst (room for 21 bytes) and their count to
 * *out_len (may be null). A damaged record stores the zero byte. Returns 0. */
XQ_API int xdec_write_to_rec(xqenv* env, const xdec* x, uint8_t* dst, uint16_t* out_len);
/* Decimals are stored uncompressed: both copy len bytes. */
XQ_API int xdec_compress(const uint8_t* src, uint16_t len, uint8_t* dst, uint16_t* out_len);
XQ_API int xdec_decompress(uint8_t flag, void* ctx, const uint8_t* src, uint16_t len, uint8_t* dst,
                           uint16_t* out_len);
/* Text dumps for the event log, cut to buf_size bytes (XDEC_DUMP_SIZE and
 * XDEC_VALUE_DUMP_SIZE always suffice). Return buf. */
XQ_API char* xdec_dump(const xdec* x, char* buf, size_t buf_size);
XQ_API char* xdec_value_dump(const uint8_t* bytes, int len, char* buf, size_t buf_size);

/* ---- Arithmetic (out may alias an input) ---- */

XQ_API int xdec_add(const xdec* a, const xdec* b, xdec* out);
XQ_API int xdec_sub(const xdec* a, const xdec* b, xdec* out);
XQ_API int xdec_mul(const xdec* a, const xdec* b, xdec* out);
/* -6103 when b is zero (out untouched). */
XQ_API int xdec_div(const xdec* a, const xdec* b, xdec* out);
/* -1, 0, 1 by the byte order of the storage forms. */
XQ_API int xdec_cmp(const xdec* a, const xdec* b);
XQ_API int xdec_neg(const xdec* x, xdec* out);
XQ_API int xdec_abs(const xdec* x, xdec* out);
XQ_API void xdec_copy(xdec* dst, const xdec* src);
XQ_API int xdec_is_integer(const xdec* x);
/* Rounds half away from zero to scale places (scale may be negative); with prec
 * not 0, -6102 when the integer digits exceed prec - scale. */
XQ_API int xdec_round(const xdec* x, int prec, int scale, xdec* out);
/* Rounds to the decimal precision of FLOAT(binprec). */
XQ_API int xdec_to_float_xdec(const xdec* x, int binprec, xdec* out);
/* Stores x into a field of (prec, scale), rounding when needed. dst holds 21 bytes. */
XQ_API int xdec_move_to_nrec_fld(xqenv* env, uint8_t* dst, const xdec* x, uint32_t prec,
                                 uint32_t scale, uint16_t* out_len);
/* Fits x in place to (prec, scale); x is unchanged on failure. */
XQ_API int xdec_format(xqenv* env, xdec* x, uint32_t prec, uint32_t scale);
XQ_API void xdec_trunc_scale(xdec* x);
/* Truncates toward zero at decimal position pos (negative: integer digits). */
XQ_API int xdec_trunc_scale_with_pos(const xdec* x, int pos, xdec* out);

/* Workers on magnitudes (positive or zero operands). */
XQ_API int xdec_add_abs(const xdec* a, const xdec* b, xdec* out);
XQ_API int xdec_sub_abs(const xdec* a, const xdec* b, xdec* out);
XQ_API int xdec_mul_abs(const xdec* a, const xdec* b, xdec* out);
XQ_API int xdec_div_abs(const xdec* a, const xdec* b, xdec* out);
/* A copy of positive x cut to the digits that survive a shift by shift pairs. */
XQ_API void xdec_abs_move_over(const xdec* x, int shift, xdec* out);
/* Rounds the byte string v (exponent byte, then digit bytes up to position
 * calcing_len) of positive x to the calculation precision; may raise x->weight.
 * Returns the new length. REQUIRES: v holds calcing_len + 1 bytes. */
XQ_API int xdec_abs_calc_over(xdec* x, uint8_t* v);
XQ_API int xdec_div_get_quotient_int(const xdec* a, const xdec* b, xdec* out);
XQ_API int xdec_div_get_quotient_int64(const xdec* a, const xdec* b, xdec* out);
XQ_API int xdec_div_get_quotient_ex(const xdec* a, const xdec* b, xdec* out);
/* Finishes a quotient of count digit bytes (out's sign and weight set). */
XQ_API int xdec_set_result(xdec* out, uint8_t* digits, int count, int skipped);
/* The tail of |x| dropped by a cut after digit byte index (1-based), plus units
 * (the units digit of that byte when the cut falls inside it, else 0). */
XQ_API int xdec_round_subtmp(const xdec* x, int index, int units, xdec* out);
/* Divides a non-negative integer x by 16; *remainder gets 0..15. */
XQ_API int xdec_div_get_quotient_int_by_16(const xdec* x, xdec* out, int* remainder);

/* ---- Text ---- */

/* Parses len characters (need not be terminated). 0, 109 (empty: x zero) or a
 * negative code; 32768 characters or more give -6102 with x untouched. */
XQ_API int xdec_from_char_with_nls_low(xdec* x, const char* text, uint32_t len, uint8_t dec_char,
                                       int mode);
XQ_API int xdec_from_char(xdec* x, const char* text, uint32_t len);
XQ_API int xdec_from_char_with_nls(xdec* x, const char* text, uint32_t len, uint8_t dec_char);
XQ_API int xdec_from_char_with_check(xdec* x, const char* text, uint32_t len);
XQ_API int xdec_from_char_with_nls_direct(xdec* x, const char* text, uint32_t len,
                                          uint8_t dec_char);

/* Writers: buf holds bufsize + 1 bytes; the text is 0-terminated and the reported
 * length does not count the terminator. */

/* Compact scientific text ('1.2345E4'). REQUIRES: buf holds 48 bytes. Returns 0. */
XQ_API int xdec_to_char(const xdec* x, char* buf, uint32_t bufsize, uint32_t* out_len);
XQ_API int xdec_to_char_len(const xdec_info* info, const xdec* x);
/* Plain text; rounds the fraction away to fit bufsize, -6111 when the integer part
 * does not fit. out_len and out_fraclen may be null. */
XQ_API int xdec_to_char2_low(const xdec_info* info, const xdec* x, char* buf, uint32_t bufsize,
                             uint32_t* out_len, uint32_t* out_fraclen);
XQ_API int xdec_to_char2(const xdec* x, char* buf, uint32_t bufsize, uint32_t* out_len);
XQ_API int xdec_to_char2_with_nls(const xdec* x, char* buf, uint32_t bufsize, uint8_t dec_char,
                                  uint32_t* out_len);
XQ_API int xdec_to_char3(const xdec* x, char* buf, uint32_t bufsize, uint32_t* out_len);
/* Text at a declared (prec, scale), the fraction padded with zeros. */
XQ_API int xdec_to_char_with_zero_info(xqenv* env, const xdec_info* info, const xdec* x, char* buf,
                                       uint32_t bufsize, uint16_t prec, uint16_t scale,
                                       uint32_t* out_len);
XQ_API int xdec_to_char_with_zero(xqenv* env, const xdec* x, char* buf, uint32_t bufsize,
                                  uint16_t prec, uint16_t scale, uint8_t dec_char,
                                  uint32_t* out_len);
XQ_API int xdec_to_char_with_zero_for_cast(xqenv* env, const xdec* x, char* buf, uint32_t bufsize,
                                           uint16_t prec, uint16_t scale, uint8_t dec_char,
                                           uint32_t* out_len);
/* Fills info for the session; returns pure_with_zero. */
XQ_API uint32_t xdec_info_set_with_flag(xqenv* env, xdec_info* info, uint8_t dec_char, int flag);
XQ_API uint32_t xdec_info_calc_pure_with_zero(xqenv* env, const xdec_info* info);
XQ_API int xdec_to_char_pure_decimal_without_zero(const xdec* x, const xdec_info* info);

/* ---- Floating-point text ---- */

/* Status codes of the floating-point and integer converters. */
#define XDEC_NOT_HANDLED 100 /* not a special value / exponent seen: take another way */
#define XDEC_WARN_STR_TRUNC 101 /* "String truncated" (integer rounded from a fraction) */
#define XDEC_WARN_SCALE_TRUNC 114 /* "Scale truncated" */
#define XDEC_ERR_STR_TRUNC (-6108) /* "String truncated" */
#define XDEC_ERR_DATA_LOSE (-6149) /* "Data lose" */
#define XDEC_ERR_INVALID_PARA (-6803) /* "Invalid parameter value" */

/* Room for every text of xq_dou2char_with_nls and the shortest writers. */
#define XQ_DOUBLE_TEXT_SIZE 64

/* Scientific text with 16 (is_double not 0) or 8 significant digits, trailing
 * mantissa zeros dropped, exponent without '+' or leading zeros ('1.5E0', '0E0').
 * Non-finite values take the C library's "%1.15f" / "%1.7f" text. REQUIRES: buf
 * holds XQ_DOUBLE_TEXT_SIZE bytes. Returns the length (terminator not counted). */
XQ_API int xq_dou2char_with_nls(int is_double, uint8_t dec_char, char* buf, double x);
XQ_API int xq_dou2char(int is_double, char* buf, double x);
/* Replaces the first '.' of the 0-terminated text by c (nothing when c is '.'). */
XQ_API void num_str_replace_decimal_char(char* text, uint8_t c);
/* Text (len bytes, need not be terminated) to double. 0, 109 (empty: *out 0.0),
 * -6128 or -6102 (*out untouched); an infinite result is stored and gives -6102
 * only when overflow_flag is 1. The digits are converted correctly rounded. */
XQ_API int xq_double_from_char_with_nls(const char* text, uint32_t len, double* out,
                                        int overflow_flag, uint8_t dec_char);
XQ_API int xq_double_from_char(const char* text, uint32_t len, double* out, int overflow_flag);
/* "inf", "infinity", "-inf", "-infinity", "nan" (any case, whole text): the value
 * in *out and 0; anything else, or flag 0, gives 100. */
XQ_API int xq_double_special_from_str(int flag, const char* text, uint32_t len, double* out);
/* +inf, -inf, NaN: "Inf", "-Inf", "Nan" with a terminator, *out_len 3, 4, 3, 0.
 * A finite x, or flag 0, gives 100. REQUIRES: buf holds 5 bytes. */
XQ_API int xq_double_special_to_str(int flag, char* buf, uint32_t* out_len, double x);
/* Truncates x toward zero (rounding 1: half away from zero). NaN and infinities
 * give -6102 and *out 0; beyond the 64-bit range the nearest limit, or -6102 with
 * rounding 1. */
XQ_API int dou2int64(int rounding, int64_t* out, double x);
XQ_API int float2int64(int rounding, int64_t* out, float x);

/* Shortest round-trip text ('1.5E+00', '1E+100', '5E-324', "0", "-0", "Inf").
 * REQUIRES: buf holds 25 bytes (double) or 16 (float). Returns the length. */
XQ_API int xq_double_to_shortest_decimal_buf(uint8_t dec_char, char* buf, double x);
XQ_API int xq_float_to_shortest_decimal_buf(uint8_t dec_char, char* buf, float x);

/* Shortest decimal mantissa and exponent of a finite non-zero value. */
typedef struct xq_fdec64 {
    uint64_t mantissa;
    int32_t exponent;
} xq_fdec64;
XQ_API xq_fdec64 xq_d2d(uint64_t ieee_mantissa, uint32_t ieee_exponent);
/* The float form: mantissa in the low 32 bits, exponent (as int32) in the high. */
XQ_API uint64_t xq_f2d(uint32_t ieee_mantissa, uint32_t ieee_exponent);
/* Scientific text of a shortest pair without terminator; returns its length. A
 * zero exponent drops the mantissa's trailing zeros. REQUIRES: 24 / 15 bytes. */
XQ_API int xq_to_chars_64(uint64_t mantissa, int32_t exponent, int negative, uint8_t dec_char,
                          char* buf);
XQ_API int xq_to_chars_32(uint64_t packed, int negative, uint8_t dec_char, char* buf);
/* Fixed notation of a shortest pair of digit_count digits, no sign, no terminator:
 * '0.00ddd' with at most 6 zeros after the point, 'ddd000' of at most 16 (double)
 * or 8 (float) characters, or 'dd<dec_char>ddd' with at most 15 / 7 integer
 * digits. Anything outside these forms is refused with length 0. REQUIRES: buf
 * holds 32 bytes. */
XQ_API int xq_to_chars_df(uint64_t mantissa, int32_t exponent, uint32_t digit_count,
                          uint8_t dec_char, char* buf);
XQ_API int xq_to_chars_f(uint64_t packed, uint32_t digit_count, uint8_t dec_char, char* buf);

/* ---- Decimals and machine numbers ---- */

/* x = v; prec is the declared precision to check (255: none). -6149 when v has
 * more digits than prec (x still holds v), and for INT64_MIN with prec below 19
 * (x untouched). */
XQ_API int xdec_from_int64(xdec* x, int64_t v, int prec);
XQ_API int xdec_from_ulint64(xdec* x, uint64_t v);
/* x = v / 10^scale (the reading of a fixed decimal). REQUIRES: 0 <= scale <= 40. */
XQ_API int xdec_from_dec_int64(xdec* x, int64_t v, int scale);
XQ_API int xdec_from_dec_int(xdec* x, int32_t v, int scale);
/* x rounded half away from zero; -6102 when it does not fit. */
XQ_API int xdec_get_int64(const xdec* x, int64_t* out);
XQ_API int xdec_get_int(const xdec* x, int32_t* out);
/* x rounded half up; -6102 for a negative x or above UINT64_MAX (*out untouched). */
XQ_API int xdec_get_ulint64(const xdec* x, uint64_t* out);
/* Truncates toward zero; *sign_char '+' or '-'. 0, 114 (fraction dropped), -6164
 * (positive) or -6165 (negative) when the integer part does not fit. */
XQ_API int xdec_get_int64_directly(const xdec* x, int64_t* out, char* sign_char);
/* x * 10^scale rounded half away from zero for a fixed decimal (prec, scale);
 * -6102 when the integer digits exceed prec - scale or rounding reaches 10^prec. */
XQ_API int xdec_get_dec_int64(const xdec* x, uint32_t prec, uint32_t scale, int64_t* out);
XQ_API int xdec_get_dec_int(const xdec* x, uint32_t prec, uint32_t scale, int32_t* out);
/* 10^n for 0 <= n <= 19; 0 for any other n. */
XQ_API uint64_t power10(int n);
/* x = the decimal of d's text under DOUBLE_TO_DEC_MASK. NaN: -6128, infinity:
 * -6102, both pushed on env's error stack. */
XQ_API int xdec_from_double(xqenv* env, xdec* x, double d);
XQ_API int xdec_from_float(xqenv* env, xdec* x, float f);
/* The double nearest to x; *err 0 or a negative code (result 0.0). inf_check 1
 * asks for -6102 on an infinite result. */
XQ_API double xdec_get_double(xqenv* env, const xdec* x, int* err, int inf_check);
XQ_API double xdec_get_double_org(const xdec* x, int* err, int inf_check);

/* ---- Text to 64-bit integers ---- */

/* Ordinary family: rounds half away from zero on the first fraction digit. An
 * exponent mark sends the text through the decimal type. Results 0, 109, -6128,
 * -6102 (str2int64_low also 100: exponent seen); *out 0 on failure. */
XQ_API int str2int64_low(const char* text, uint32_t len, uint8_t dec_char, int64_t* out);
XQ_API int str2int64_with_nls(xqenv* env, const char* text, uint32_t len, uint8_t dec_char,
                              int64_t* out);
XQ_API int str2int64(xqenv* env, const char* text, uint32_t len, int64_t* out);
/* Cuts leading and trailing blanks and tabs first; nothing left: 0 and 109. */
XQ_API int str2int64_with_blank(const char* text, uint32_t len, uint8_t dec_char, int64_t* out);
/* The decimal route: returns the integer (0 on error) and sets *code. */
XQ_API int64_t nstr_to_lint64_with_nls(xqenv* env, const char* text, uint16_t len, uint8_t dec_char,
                                       int* code);
XQ_API int64_t nstr_to_lint64(xqenv* env, const char* text, uint16_t len, int* code);
/* As the decimal route without the MySQL tolerance; 101 when a fraction was rounded. */
XQ_API int64_t nstr_to_lint64_for_cmp(const char* text, uint16_t len, uint8_t dec_char, int* code);
/* Direct family: truncates; 0, 114, -6128, -6164, -6165 (the scanner also 100);
 * *sign_out '+' or '-'. */
XQ_API int str2int64_directly_low(const char* text, uint32_t len, uint8_t dec_char, int64_t* out,
                                  char* sign_out);
XQ_API int str2int64_directly(xqenv* env, const char* text, uint32_t len, uint8_t dec_char,
                              int64_t* out, char* sign_out);
XQ_API int nstr_to_lint64_with_e_direct(const char* text, uint16_t len, uint8_t dec_char,
                                        int64_t* out, char* sign_out);
/* Text with '.' to double without locale: 0, 109, -6128 or -6102. */
XQ_API int nstr_to_digit(const char* text, uint32_t len, double* out);

/* ---- POWER, EXP, LN, MOD (out undefined on failure) ---- */

XQ_API int xdec_power_dec_new(const xdec* x, const xdec* y, xdec* out);
/* REQUIRES: y integral. */
XQ_API int xdec_pow_integer(const xdec* x, const xdec* y, xdec* out);
/* The special operands; *done 1 when out holds the result (or the code is < 0). */
XQ_API int xdec_power_prepare_check_args_01(const xdec* x, const xdec* y, xdec* out, int* done);
/* Turns -6102 into 0 where the power tends to zero; else code or use_code. */
XQ_API int xdec_power_check_code_overflow(const xdec* x, uint8_t y_sign, int code, int use_code,
                                          xdec* out);
/* m (>= 0) to the power n >= 0. */
XQ_API int xdec_pow_abs(const xdec* m, int32_t n, xdec* out);
XQ_API int xdec_pow_abs_recursive(const xdec* m, int32_t n, xdec* out);
/* a (>= 0) to the power n >= 0, in 64-bit integers while the products fit. */
XQ_API int xdec_pow_int64(int64_t a, int32_t n, xdec* out);
XQ_API int xdec_pow_int64_recursive(int64_t a, int32_t n, xdec* out);
XQ_API int xdec_exp_power_dec(const xdec* x, xdec* out);
XQ_API int xdec_exp_power_dec_with_rscale(const xdec* x, xdec* out);
/* REQUIRES: |x| < 1. */
XQ_API int xdec_exp_power_dec_with_taylor(const xdec* x, xdec* out);
/* ln x; -6803 unless x > 0. */
XQ_API int xdec_exp_ln_dec(const xdec* x, xdec* out);
XQ_API int xdec_exp_ln_dec_with_taylor(const xdec* x, xdec* out);
/* x - trunc(x / y) * y (sign of x); -6103 for y zero. */
XQ_API int xdec_mod(const xdec* x, const xdec* y, xdec* out);

/* ---- Constructors to a declared precision and scale (scale 129: FLOAT) ---- */

XQ_API int xdec_from_int64_with_len_prec(int64_t v, uint8_t prec, uint8_t scale, xdec* out);
/* Text constructors: refusal -6108 (_prec3: -6102 / -6164 / -6165); the first
 * drops 109 (empty text gives zero and 0), _prec2 passes it back. */
XQ_API int xdec_from_char_with_len_prec(xqenv* env, const char* text, uint32_t len, uint8_t prec,
                                        uint8_t scale, uint8_t dec_char, xdec* out);
XQ_API int xdec_from_char_with_len_prec2(xqenv* env, const char* text, uint32_t len, uint8_t prec,
                                         uint8_t scale, uint8_t dec_char, xdec* out);
XQ_API int xdec_from_char_with_len_prec_low(xqenv* env, const char* text, uint32_t len,
                                            uint8_t prec, uint8_t scale, int drop_empty,
                                            uint8_t dec_char, xdec* out);
XQ_API int xdec_from_char_with_len_prec3(xqenv* env, const char* text, uint32_t len, uint8_t prec,
                                         uint8_t scale, uint8_t dec_char, xdec* out);
/* Number constructors: refusal -6149. */
XQ_API int xdec_from_double_with_len_prec(xqenv* env, uint8_t prec, uint8_t scale, xdec* out,
                                          double d);
XQ_API int xdec_from_float_with_len_prec(xqenv* env, uint8_t prec, uint8_t scale, xdec* out,
                                         float f);
XQ_API int xdec_from_xdec_with_len_prec(xqenv* env, const xdec* x, uint8_t prec, uint8_t scale,
                                        xdec* out);
/* Old binary form: a big-endian integer of at most 8 significant bytes. */
XQ_API int xdec_from_binary_old(const uint8_t* bytes, uint32_t len, uint8_t prec, uint8_t scale,
                                xdec* out);
/* New binary form: a storage form, validated; -6151 when it does not fit. */
XQ_API int xdec_from_binary_new(xqenv* env, const uint8_t* bytes, uint32_t len, uint8_t prec,
                                uint8_t scale, xdec* out);
/* Sequence values beyond 64 bits: high part (low 60 bits of high, sign in bit 63)
 * times 10^18 plus low; high 0x7FFFFFFFFFFFFFFF means low alone. */
XQ_API int xdec_from_extd_seq(int64_t high, int64_t low, xdec* out);
XQ_API int xdec_to_extd_seq(const xdec* x, int64_t* high, int64_t* low);
/* 38, or 40 with DECIMAL_ENHANCED. */
XQ_API int xdec_get_max_def_len(void);
/* |x| plus one unit of the last digit at scale, with the given sign (62 negative). */
XQ_API int xdec_add_one_to_lowest_digit(const xdec* x, uint8_t prec, uint8_t scale, uint8_t sign,
                                        xdec* out);

/* ---- Number format models (TO_CHAR / TO_NUMBER on decimals) ---- */

#define NUM_FMT_MAX_ELEMS 75 /* model text bytes and elements */
#define NUM_FMT_NLS_MAX 128 /* longest NLS parameter text */
#define NUM_FMT_TEXT_MAX 1014 /* longest TO_NUMBER text */
#define NUM_FMT_AREA_SIZE 8096 /* stack area the first heap block lives in */
/* Room the sizeless TO_CHAR entry points assume in their output buffer. */
#define XDEC_FMT_OUT_SIZE 1100
#define XDEC_ERR_FMT (-6129) /* "Invalid number format" */
#define XDEC_ERR_NLS (-4038) /* "Invalid NLS parameter string" */
#define XDEC_ERR_INTV_OVERFLOW (-6117) /* "Interval data overflow" */
#define XDEC_ERR_INTERNAL (-543) /* "Internal error occurred during execution" */

struct mem_heap;

/* A run of body elements of a model. */
typedef struct num_to_char_fmt_grp {
    uint32_t elems[NUM_FMT_MAX_ELEMS];
    int32_t elem_num;
    struct num_to_char_fmt_grp* prev;
    struct num_to_char_fmt_grp* next;
} num_to_char_fmt_grp;

/* A parsed number format model; kind -1 none, 1 common, 2 TM, 3 V, 4 X, 5 RN, 6 rn. */
typedef struct num_to_char_fmt {
    uint32_t prefix_flags;
    uint32_t postfix_flags;
    int32_t kind;
    int32_t int_grp_num;
    num_to_char_fmt_grp* int_grp_first;
    num_to_char_fmt_grp* int_grp_last;
    num_to_char_fmt_grp* dec_grp;
    int32_t grp_kind; /* 0 none, 1 comma, 2 G */
    int32_t dec_kind; /* 0 none, 1 period, 2 D */
    char grp_char;
    char dec_char;
    char currency[11];
    char iso_currency[11];
    num_to_char_fmt_grp* zero_grp; /* kind 4: 0 positions before the first X */
    num_to_char_fmt_grp* x_grp;
    uint8_t x_upper;
} num_to_char_fmt;

/* The parse state of one model text. */
typedef struct num_to_char_fmt_ctx {
    char fmt_text[NUM_FMT_MAX_ELEMS + 1];
    int32_t fmt_len;
    int32_t pos;
    int32_t state; /* 1 start, 2 prefix, 3 body, 4 postfix, 5 after an X body */
    char token[5];
    int32_t token_len;
    int32_t elem_flag;
    int32_t elem_pos;
    int32_t pend_num;
    num_to_char_fmt_grp* pend_first;
    num_to_char_fmt_grp* pend_last;
    struct mem_heap* heap;
    num_to_char_fmt_grp* cur_grp;
    int32_t elems[NUM_FMT_MAX_ELEMS];
    int32_t elem_count;
} num_to_char_fmt_ctx;

/* Parses fmt (fmt_len bytes, at most 75) into a model and context taken from heap.
 * nls_chars: decimal then group character, ignored when null or its first byte is
 * 0. 0, -6129 or -503 (pushed on env's error stack). */
XQ_API int xdec_to_char_fmt_parse(xqenv* env, const char* fmt, uint32_t fmt_len,
                                  num_to_char_fmt** out_fmt, num_to_char_fmt_ctx** out_ctx,
                                  struct mem_heap* heap, const char* nls_chars);

/* TO_CHAR: x written under the model into out (out_size bytes with the 0 byte);
 * a text that does not fit is refused with -6108. A value too large for the model
 * is no failure: the text is made of "#". 0 or a negative code (pushed). */
XQ_API int xdec_to_char_with_fmt_info_size(xqenv* env, xdec_info* info, const xdec* x, char* out,
                                           uint32_t out_size, const char* fmt, uint32_t fmt_len,
                                           const char* nls_chars);
XQ_API int xdec_to_char_with_nls_info_size(xqenv* env, xdec_info* info, const xdec* x, char* out,
                                           uint32_t out_size, const char* fmt, uint32_t fmt_len,
                                           const char* nls, uint32_t nls_len,
                                           const char* nls_chars);
/* With a model parsed earlier; returns the code without pushing it. */
XQ_API int xdec_to_char_with_fmt_info_low_size(xqenv* env, xdec_info* info, const xdec* x,
                                               char* out, uint32_t out_size, num_to_char_fmt* fmt,
                                               num_to_char_fmt_ctx* ctx);
/* The sizeless forms assume XDEC_FMT_OUT_SIZE bytes at out. */
XQ_API int xdec_to_char_with_fmt(xqenv* env, const xdec* x, char* out, const char* fmt,
                                 uint32_t fmt_len, const char* nls_chars);
XQ_API int xdec_to_char_with_fmt_info(xqenv* env, xdec_info* info, const xdec* x, char* out,
                                      const char* fmt, uint32_t fmt_len, const char* nls_chars);
XQ_API int xdec_to_char_with_fmt_info_low(xqenv* env, xdec_info* info, const xdec* x, char* out,
                                          num_to_char_fmt* fmt, num_to_char_fmt_ctx* ctx);
XQ_API int xdec_to_char_with_fmt_low(xqenv* env, const xdec* x, char* out, num_to_char_fmt* fmt,
                                     num_to_char_fmt_ctx* ctx);
XQ_API int xdec_to_char_with_nls(xqenv* env, const xdec* x, char* out, const char* fmt,
                                 uint32_t fmt_len, const char* nls, uint32_t nls_len,
                                 const char* nls_chars);
XQ_API int xdec_to_char_with_nls_info(xqenv* env, xdec_info* info, const xdec* x, char* out,
                                      const char* fmt, uint32_t fmt_len, const char* nls,
                                      uint32_t nls_len, const char* nls_chars);

/* TO_NUMBER: text read under the model (and NLS parameter text, may be null).
 * 0 (or 109 from the final conversion) with *out, or a negative code (pushed). */
XQ_API int char_to_dec_with_fmt_nls(xqenv* env, const char* text, uint32_t len, const char* fmt,
                                    uint32_t fmt_len, const char* nls, uint32_t nls_len,
                                    const char* nls_chars, xdec* out);
XQ_API int char_to_dec_with_fmt(xqenv* env, const char* text, uint32_t len, const char* fmt,
                                uint32_t fmt_len, xdec* out, const char* nls_chars);

/* NLS parameter texts. lenient 1 from TO_CHAR, 0 from TO_NUMBER. 0 or -4038. */
XQ_API int num_to_char_nls_str_parse(const char* text, uint32_t len, num_to_char_fmt* fmt,
                                     int lenient);
/* ISO currency code of a territory name (any case), or null. */
XQ_API const char* ndec_get_currency(const char* territory);
/* The decimal character and date language of a TO_CHAR parameter text; outputs
 * are left alone for parameters not given. 0 or -4038. */
XQ_API int to_char_nls_parse(xqenv* env, const char* text, uint32_t len, int lenient,
                             int32_t* out_lang_id, char* out_dec_char);

/* ---- Decimals to intervals ---- */

struct ivdt;
struct ivym;
/* x units (DAY, HOUR, MINUTE, SECOND; YEAR, MONTH; any case) as an interval.
 * 0, -6803 for another unit, -6117 out of range. */
XQ_API int xdec_to_ivdt(xqenv* env, const xdec* x, const char* unit, uint32_t unit_len,
                        struct ivdt* out);
XQ_API int xdec_to_ivym(xqenv* env, const xdec* x, const char* unit, uint32_t unit_len,
                        struct ivym* out);

/* ---- 160-bit two's complement and bit aggregates ---- */

#define XDEC_HEX_DIGITS 40

/* The integer part of x as 40 hexadecimal digits (0..15, least significant first)
 * of its two's complement modulo 2^160. size is the room at digits (at least 40). */
XQ_API int xdec_get_hex(const xdec* x, uint8_t* digits, uint32_t size);
XQ_API int xdec_from_hex(const uint8_t* digits, uint32_t size, xdec* out);

/* A running AND ('&'), OR ('|') or XOR ('^') of decimals. */
typedef struct xdec_bit_agg {
    int32_t op;
    int32_t state; /* 0 empty, 1 value, 2 digit array */
    uint64_t value;
    uint8_t space[128];
    uint8_t* digits;
    int32_t buf_size;
    int32_t digit_count;
} xdec_bit_agg;

XQ_API void xdec_bit_agg_init(xdec_bit_agg* agg, char op);
/* Folds x (truncated) into agg; 0, -543 for an unknown operator, or a conversion
 * failure. */
XQ_API int xdec_bit_calc(xdec_bit_agg* agg, const xdec* x);
/* The running value; zero for an aggregate that received nothing. */
XQ_API int xdec_bit_agg_get_res(xdec_bit_agg* agg, xdec* out);
XQ_API int xdec_in_ulint64(const xdec* x);
XQ_API int xdec_is_8000000000000000(const xdec* x);

XQ_EXTERN_C_END

#endif
