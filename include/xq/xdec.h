/* Exact decimal numbers: the storage form carried by records and the wire, the
 * fixed-size memory form every operation works on, arithmetic and plain text. */
#ifndef XQ_XDEC_H
#define XQ_XDEC_H

#include <stddef.h>
#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

#ifndef XQ_XQENV_DECLARED
#define XQ_XQENV_DECLARED
typedef struct xqenv xqenv;
#endif

/* Status codes of the decimal layer. */
#define XDEC_OK 0
#define XDEC_WARN_EMPTY_STR 109       /* "Try convert empty string" */
#define XDEC_ERR_OVERFLOW (-6102)     /* "Data overflow" */
#define XDEC_ERR_DIV_ZERO (-6103)     /* "Divide zero" */
#define XDEC_ERR_CAST_STR (-6111)     /* "Fail to cast string" */
#define XDEC_ERR_PREC_LEN (-6122)     /* "Decimal precision out of length" */
#define XDEC_ERR_INVALID_NUM (-6128)  /* "Invalid number" */
#define XDEC_ERR_INVALID (-6151)      /* "Invalid decimal" */
#define XDEC_ERR_OVERFLOW_POS (-6164) /* "Data overflow", direct parse, positive */
#define XDEC_ERR_OVERFLOW_NEG (-6165) /* "Data overflow", direct parse, negative */

#define XDEC_SIGN_ZERO 128
#define XDEC_SIGN_POS 193
#define XDEC_SIGN_NEG 62
#define XDEC_NEG_TERM 102
#define XDEC_MAX_NREC_LEN 21 /* longest storage form */
#define XDEC_VALUE_SIZE 23   /* storage form, one spare digit byte and the 0 byte */
#define XDEC_SIZE 30         /* the memory form is copied whole by other layers */
#define XDEC_DUMP_SIZE 176   /* longest xdec_dump text with its terminator */
#define XDEC_VALUE_DUMP_SIZE 149
#define XDEC_FLOAT_SCALE 129 /* scale word meaning a binary FLOAT precision */

/* Memory form. value holds the storage bytes followed by a 0 byte; ndigits and
 * rscale are the precision and scale of the value (see xdec_set_len_prec). */
typedef struct xdec {
    uint8_t sign;    /* 128 zero, 193 positive, 62 negative */
    uint8_t ndigits; /* significant decimal digits */
    uint8_t rscale;  /* decimal digits after the point */
    uint8_t pad_;
    int16_t weight; /* base-100 exponent of the first digit byte */
    uint8_t len;    /* storage bytes in value (1..21) */
    uint8_t value[XDEC_VALUE_SIZE];
} xdec;

/* Text-format record of the plain writers (caller-owned). */
typedef struct xdec_info {
    int32_t compatible_mode; /* COMPATIBLE_MODE of the session */
    int32_t flag;            /* 1 plain, 2 into an application buffer, 3 cast */
    uint8_t dec_char;        /* written between integer and fraction digits */
    uint32_t end_with_point; /* 1: an integer gets a trailing dec_char */
    uint32_t pure_with_zero; /* 1: a value below 1 is written with a leading "0" */
} xdec_info;

/* Parse modes of xdec_from_char_with_nls_low. */
enum xdec_parse_mode {
    XDEC_PARSE_PLAIN = 0,   /* an exponent too small to store gives zero */
    XDEC_PARSE_CHECKED = 1, /* ... gives -6102 */
    XDEC_PARSE_DIRECT = 2   /* a too-large positive exponent gives -6164/-6165 */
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
XQ_API extern const uint8_t xdec_min_int64_val[12];   /* -9223372036854775808 */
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
XQ_API int xdec_from_char_with_nls_direct(xdec* x, const char* text, uint32_t len, uint8_t dec_char);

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

XQ_EXTERN_C_END

#endif
