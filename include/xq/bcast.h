/* Batch casts: one call converts one column of a batch data block into a target
 * column of another type for a whole run of rows.
 *
 * Every cast walks output rows 0..n-1; output row i reads source row
 * src->row_sel[i] (or i without a selector) and is written densely to target row i.
 * The target state byte takes the source's; NULL rows are skipped. A row whose
 * result is NULL (not a failure) gets state 0 and clears the target's all_not_null.
 * A row failing with code c gets state 0 and then:
 *   - with an error array: err_arr[i] = c, *err_cnt += 1 (16-bit), the walk goes
 *     on and the call returns the code of the last failing row;
 *   - without one: c is pushed once on env's error stack under the name of the
 *     function holding the row loop (source tag 5) and returned at once; later
 *     rows are not touched.
 * Positive converter results are warnings and count as success. Array entries of
 * rows that do not fail are never written (the caller clears the array).
 *
 * The casts keep no state between calls and take no lock: casts into different
 * target columns may run at the same time. REQUIRES: the target column has room
 * for n rows and every selector entry names a row of the source column. */
#ifndef XQ_BCAST_H
#define XQ_BCAST_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/bdta3.h"
#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

XQ_EXTERN_C_BEGIN

/* ---------------------------------------------------------------- settings */

/* Process-wide cast settings, written once by the hosting program before casts
 * run (bcast_dll_var_init) and only read afterwards, without a lock. */
typedef struct bcast_var {
    int32_t compatible_mode; /* fallback of COMPATIBLE_MODE; initially 0 */
    int32_t charset; /* 0 GB18030, 1 UTF-8, 2 EUC-KR; initially 0 */
    int32_t float_mode; /* fallback of FLOAT_MODE: 0 native, 1 Oracle; initially 1 */
    int32_t dec_bin_cvt_mode; /* fallback of DEC_BIN_CVT_MODE; initially 1 */
} bcast_var;

extern bcast_var global_bcast_var;

/* Stores the four settings in that order. */
XQ_API void bcast_dll_var_init(int32_t compatible_mode, int32_t charset, int32_t float_mode,
                               int32_t dec_bin_cvt_mode);
/* With an environment on an MP node with DPC_TENANCY on: the tenant's parameter
 * (508, 872, 965); otherwise the field of global_bcast_var. Never fail. */
XQ_API int32_t bcast_var_get_global_compatible_mode(xqenv* env);
XQ_API int32_t bcast_var_get_float_mode(xqenv* env);
XQ_API int32_t bcast_var_get_dec_bin_cvt_mode(xqenv* env);

/* ---------------------------------------------------------------- shapes */

/* Targets without a length. */
typedef int32_t (*bcast_fun)(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                             uint16_t n, int32_t* err_arr, int16_t* err_cnt);
/* Targets with a length (CHAR, varchar2, VARCHAR, BINARY, VARBINARY, BFILE); a DEC
 * target gets precision << 8 | scale; a to-varchar form with a character source the
 * length in bits 0-15 and the target precision word in bits 16-31. */
typedef int32_t (*bcast_len_fun)(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                                 bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt);
/* To-varchar workers: source triple, target triple, explicit flag (bit 0: cut
 * instead of failing) and a reserved word (0, read by no worker). */
typedef int32_t (*bcast_final_fun)(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                                   uint16_t n, uint16_t src_type, uint16_t src_len,
                                   uint16_t src_prec, uint16_t dst_type, uint16_t dst_len,
                                   uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt,
                                   uint16_t explicit_flag, uint32_t reserved);
/* Casts to and from intervals and the precise date-time casts (these pass a pointer
 * to the i16 local time zone in place of the memory object). */
typedef int32_t (*bcast_type_fun)(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                                  uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,
                                  uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt);

#define BCAST_DECL_FUN(name)                                                                       \
    XQ_API int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,            \
                        uint16_t n, int32_t* err_arr, int16_t* err_cnt)
#define BCAST_DECL_LEN(name)                                                                       \
    XQ_API int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,               \
                        bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
#define BCAST_DECL_TYPE(name)                                                                      \
    XQ_API int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,            \
                        uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,         \
                        uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)
#define BCAST_DECL_FINAL(name)                                                                     \
    XQ_API int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,            \
                        uint16_t n, uint16_t src_type, uint16_t src_len, uint16_t src_prec,        \
                        uint16_t dst_type, uint16_t dst_len, uint16_t dst_prec, int32_t* err_arr,  \
                        int16_t* err_cnt, uint16_t explicit_flag, uint32_t reserved)

/* ---------------------------------------------------------------- text to character */

/* CHAR / varchar2 targets of len bytes (0: no limit, no padding): a longer stored
 * text fails with -6108; the value comes out len bytes long (blank count len - n).
 * All five wrappers push and report as "bcast_varchar_to_char". */
BCAST_DECL_LEN(bcast_varchar_to_char);
BCAST_DECL_LEN(bcast_char_to_char);
BCAST_DECL_LEN(bcast_varchar2_to_char);
BCAST_DECL_LEN(bcast_char_to_varchar2);
BCAST_DECL_LEN(bcast_varchar_to_varchar2);
BCAST_DECL_LEN(bcast_varchar2_to_varchar2);
/* Cuts at the last whole character within len bytes instead of failing. */
BCAST_DECL_LEN(bcast_varchar_to_char_explicit);
/* VARCHAR targets: len bits 0-15 the length L, bits 16-31 the precision word P
 * (7: L counts characters; 8: also padded to L characters). Failures are pushed
 * under "bcast_final_varchar_to_varchar". */
BCAST_DECL_LEN(bcast_varchar_to_varchar);
BCAST_DECL_LEN(bcast_char_to_varchar);
BCAST_DECL_LEN(bcast_varchar2_to_varchar);
BCAST_DECL_LEN(bcast_varchar_to_varchar_explicit);
BCAST_DECL_FINAL(bcast_final_char_to_varchar);
BCAST_DECL_FINAL(bcast_final_varchar_to_varchar);

/* ---------------------------------------------------------------- text to numbers */

/* BIT: digits only (trailing blanks ignored), 1 when any digit is not '0'; empty
 * text is NULL. */
BCAST_DECL_FUN(bcast_char_to_bit);
BCAST_DECL_FUN(bcast_varchar_to_bit);
BCAST_DECL_FUN(bcast_varchar2_to_bit);
/* Integers by str2int64_with_nls with the session's decimal character; -6128 for
 * text that is no number, -6102 outside the target's range. Empty text: 0 in
 * compatible modes 3 and 4, else NULL. Non-strict MySQL mode turns parse failures
 * into 0, but not the range check. */
BCAST_DECL_FUN(bcast_char_to_tinyint);
BCAST_DECL_FUN(bcast_char_to_smallint);
BCAST_DECL_FUN(bcast_char_to_int);
BCAST_DECL_FUN(bcast_char_to_int64);
BCAST_DECL_FUN(bcast_varchar_to_tinyint);
BCAST_DECL_FUN(bcast_varchar_to_smallint);
BCAST_DECL_FUN(bcast_varchar_to_int);
BCAST_DECL_FUN(bcast_varchar_to_int64);
BCAST_DECL_FUN(bcast_varchar2_to_tinyint);
BCAST_DECL_FUN(bcast_varchar2_to_smallint);
BCAST_DECL_FUN(bcast_varchar2_to_int);
BCAST_DECL_FUN(bcast_varchar2_to_int64);
/* DEC(p, s) with len = p << 8 | s (scale 129: FLOAT(p)); the first 319 bytes of a
 * text are read. */
BCAST_DECL_LEN(bcast_char_to_dec);
BCAST_DECL_LEN(bcast_varchar_to_dec);
BCAST_DECL_LEN(bcast_varchar2_to_dec);
/* FLOAT / DOUBLE; special texts ("inf", "-infinity", "nan") only with float mode
 * not 0, where infinite results are also kept. */
BCAST_DECL_FUN(bcast_char_to_float);
BCAST_DECL_FUN(bcast_char_to_double);
BCAST_DECL_FUN(bcast_varchar_to_float);
BCAST_DECL_FUN(bcast_varchar_to_double);
BCAST_DECL_FUN(bcast_varchar2_to_float);
BCAST_DECL_FUN(bcast_varchar2_to_double);

/* ---------------------------------------------------------------- text to date-time */

/* By a parsed format model: dtype 14 DATE, 15 TIME, 16 TIMESTAMP; prec the target
 * precision word. Texts of 256 bytes or more fail with -6118 unparsed. */
XQ_API int32_t bcast_char_to_date_fast(xqenv* env, rt_memobj* m, const bdta3_col* src,
                                       bdta3_col* dst, uint16_t dtype, uint16_t prec,
                                       const dfm* fmt, uint16_t n, int32_t* err_arr,
                                       int16_t* err_cnt);
/* The same for TIMESTAMP WITH LOCAL TIME ZONE (dtype 16 or 26); values with a zone
 * are moved to local clock time of zone tz. */
XQ_API int32_t bcast_char_to_tltz_fast(xqenv* env, rt_memobj* m, const bdta3_col* src,
                                       bdta3_col* dst, uint16_t dtype, uint16_t prec,
                                       const dfm* fmt, uint16_t n, int32_t* err_arr,
                                       int16_t* err_cnt, int16_t tz);
/* Free-form text to TIMESTAMP WITH LOCAL TIME ZONE of zone tz. */
XQ_API int32_t bcast_varchar_to_timestamp_local_time_zone(xqenv* env, rt_memobj* m,
                                                          const bdta3_col* src, bdta3_col* dst,
                                                          uint16_t prec, uint16_t n,
                                                          int32_t* err_arr, int16_t* err_cnt,
                                                          int16_t tz);
/* Free-form text to DATE. */
BCAST_DECL_FUN(bcast_varchar2_to_date);

/* ---------------------------------------------------------------- integer sources */

/* Narrowing casts fail with -6102 outside the target's range; copies, widening and
 * floating casts never fail (floating: round to nearest, ties to even). DEC targets
 * take len = p << 8 | s; an integer with more than p - s digits fails with -6149. */
BCAST_DECL_FUN(bcast_int64_to_int);
BCAST_DECL_FUN(bcast_int64_to_smallint);
BCAST_DECL_FUN(bcast_int64_to_tinyint);
BCAST_DECL_FUN(bcast_int_to_smallint);
BCAST_DECL_FUN(bcast_int_to_tinyint);
BCAST_DECL_FUN(bcast_smallint_to_tinyint);
BCAST_DECL_FUN(bcast_int64_to_int64);
BCAST_DECL_FUN(bcast_int_to_int);
BCAST_DECL_FUN(bcast_smallint_to_smallint);
BCAST_DECL_FUN(bcast_tinyint_to_tinyint);
BCAST_DECL_FUN(bcast_smallint_to_int);
BCAST_DECL_FUN(bcast_tinyint_to_int);
BCAST_DECL_FUN(bcast_tinyint_to_smallint);
BCAST_DECL_FUN(bcast_int_to_int64);
BCAST_DECL_FUN(bcast_smallint_to_int64);
BCAST_DECL_FUN(bcast_tinyint_to_int64);
BCAST_DECL_FUN(bcast_int64_to_double);
BCAST_DECL_FUN(bcast_int_to_double);
BCAST_DECL_FUN(bcast_smallint_to_double);
BCAST_DECL_FUN(bcast_tinyint_to_double);
BCAST_DECL_FUN(bcast_int64_to_float);
BCAST_DECL_FUN(bcast_int_to_float);
BCAST_DECL_FUN(bcast_smallint_to_float);
BCAST_DECL_FUN(bcast_tinyint_to_float);
BCAST_DECL_LEN(bcast_int64_to_dec);
BCAST_DECL_LEN(bcast_int_to_dec);
BCAST_DECL_LEN(bcast_smallint_to_dec);
BCAST_DECL_LEN(bcast_tinyint_to_dec);

/* Decimal text into CHAR / varchar2 (blank-padded to len; longer: -6149), VARCHAR
 * (cut under compatible mode 4, else -6149; padded only with precision word 8),
 * LOB text (in-row LOB value), BINARY / VARBINARY (big-endian bytes; BINARY is
 * zero-padded to len). */
BCAST_DECL_LEN(bcast_int64_to_char);
BCAST_DECL_LEN(bcast_int64_to_varchar2);
BCAST_DECL_LEN(bcast_int64_to_varchar);
BCAST_DECL_FUN(bcast_int64_to_text);
BCAST_DECL_LEN(bcast_int64_to_binary);
BCAST_DECL_LEN(bcast_int64_to_varbinary);
BCAST_DECL_LEN(bcast_int_to_char);
BCAST_DECL_LEN(bcast_int_to_varchar2);
BCAST_DECL_LEN(bcast_int_to_varchar);
BCAST_DECL_FUN(bcast_int_to_text);
BCAST_DECL_LEN(bcast_int_to_binary);
BCAST_DECL_LEN(bcast_int_to_varbinary);
BCAST_DECL_LEN(bcast_smallint_to_char);
BCAST_DECL_LEN(bcast_smallint_to_varchar2);
BCAST_DECL_LEN(bcast_smallint_to_varchar);
BCAST_DECL_FUN(bcast_smallint_to_text);
BCAST_DECL_LEN(bcast_smallint_to_binary);
BCAST_DECL_LEN(bcast_smallint_to_varbinary);
BCAST_DECL_LEN(bcast_tinyint_to_char);
BCAST_DECL_LEN(bcast_tinyint_to_varchar2);
BCAST_DECL_LEN(bcast_tinyint_to_varchar);
BCAST_DECL_FUN(bcast_tinyint_to_text);
BCAST_DECL_LEN(bcast_tinyint_to_binary);
BCAST_DECL_LEN(bcast_tinyint_to_varbinary);
BCAST_DECL_FINAL(bcast_final_int64_to_varchar);
BCAST_DECL_FINAL(bcast_final_int_to_varchar);
BCAST_DECL_FINAL(bcast_final_smallint_to_varchar);
BCAST_DECL_FINAL(bcast_final_tinyint_to_varchar);

/* ---------------------------------------------------------------- decimal and floating text */

/* Decimal text; len bits 0-15 the target length, 16-23 the format scale, 24-31 the
 * format precision. The worker reads the format from src_len (precision) and
 * src_prec (scale), and bit 0 of explicit_flag. */
BCAST_DECL_LEN(bcast_dec_to_char);
BCAST_DECL_LEN(bcast_dec_to_char_explicit);
BCAST_DECL_LEN(bcast_dec_to_varchar2);
BCAST_DECL_LEN(bcast_dec_to_varchar2_explicit);
BCAST_DECL_LEN(bcast_dec_to_varchar);
BCAST_DECL_LEN(bcast_dec_to_varchar_explicit);
BCAST_DECL_FINAL(bcast_final_dec_to_varchar);
BCAST_DECL_FUN(bcast_dec_to_text);
/* Floating text ("1.5E0", "0E0"; "Inf", "-Inf", "Nan" with float mode not 0; float
 * mode 0 refuses infinities with -6102). */
BCAST_DECL_LEN(bcast_double_to_char);
BCAST_DECL_LEN(bcast_float_to_char);
BCAST_DECL_LEN(bcast_double_to_varchar2);
BCAST_DECL_LEN(bcast_float_to_varchar2);
BCAST_DECL_LEN(bcast_double_to_varchar);
BCAST_DECL_LEN(bcast_float_to_varchar);
BCAST_DECL_FINAL(bcast_final_double_to_varchar);
BCAST_DECL_FINAL(bcast_final_float_to_varchar);
BCAST_DECL_FUN(bcast_double_to_text);
BCAST_DECL_FUN(bcast_float_to_text);

/* ---------------------------------------------------------------- text to binary */

/* Hexadecimal text (an optional "0x" / "0X" first; an odd digit count reads as if a
 * '0' stood in front) into BINARY (len bytes, zero-padded; len above 32767 fails
 * every row with -6108) or VARBINARY (at most len bytes; an empty text is NULL in
 * compatible mode 2). Trailing blanks or a non-digit: -6147; 65535 digits or more:
 * -6124; more bytes than len: -6108, the explicit casts keep the first len bytes.
 * Failures are pushed under the bcast_hex_varchar_* name holding the loop. */
BCAST_DECL_LEN(bcast_hex_varchar_to_binary);
BCAST_DECL_LEN(bcast_varchar_to_binary);
BCAST_DECL_LEN(bcast_char_to_binary);
BCAST_DECL_LEN(bcast_varchar2_to_binary);
BCAST_DECL_LEN(bcast_hex_char_to_binary);
BCAST_DECL_LEN(bcast_hex_varchar_to_binary_explicit);
BCAST_DECL_LEN(bcast_hex_varchar_to_varbinary);
BCAST_DECL_LEN(bcast_varchar_to_varbinary);
BCAST_DECL_LEN(bcast_char_to_varbinary);
BCAST_DECL_LEN(bcast_varchar2_to_varbinary);
BCAST_DECL_LEN(bcast_hex_char_to_varbinary);
BCAST_DECL_LEN(bcast_hex_varchar_to_varbinary_explicit);

/* ---------------------------------------------------------------- text to LOB, BFILE, ... */

/* In-row LOB value (47-byte LOB head, then the stored bytes and the counted
 * blanks); TEXT targets get exactly the BLOB value. The LOB builder pushes -503
 * under its own name even with an error array. */
BCAST_DECL_FUN(bcast_varchar_to_blob);
BCAST_DECL_FUN(bcast_varchar_to_text);
/* "directory:file" of at most len stored bytes, at most 128 bytes before the ':' and
 * 256 after (else -4556); an empty part gives NULL. Stored without trailing blanks. */
BCAST_DECL_LEN(bcast_varchar_to_bfile);
/* By utl_string_to_bool under the compatible mode; no boolean: -6111 (never in
 * mode 4). Each pushes under its own name. */
BCAST_DECL_FUN(bcast_varchar_to_boolean);
BCAST_DECL_FUN(bcast_char_to_boolean);
/* 18 Base64 characters without blanks, table id below 65535, row number below
 * 2^48; else -2300. An empty text is NULL. */
BCAST_DECL_FUN(bcast_char_to_rowid);

/* ---------------------------------------------------------------- NULL casts and copies */

/* Every NULL cast sets the first n target states to 0 and the target's all_not_null
 * to 0, reads nothing else, and returns 0. */
BCAST_DECL_FUN(bcast_char_to_null);
BCAST_DECL_FUN(bcast_varchar_to_null);
BCAST_DECL_FUN(bcast_varchar2_to_null);
BCAST_DECL_FUN(bcast_bit_to_null);
BCAST_DECL_FUN(bcast_binary_to_null);
BCAST_DECL_FUN(bcast_varbinary_to_null);
BCAST_DECL_FUN(bcast_text_to_null);
BCAST_DECL_FUN(bcast_blob_to_null);
BCAST_DECL_FUN(bcast_boolean_to_null);
BCAST_DECL_FUN(bcast_rowid_to_null);
BCAST_DECL_FUN(bcast_null_to_null);
BCAST_DECL_LEN(bcast_null_to_char);
BCAST_DECL_LEN(bcast_null_to_varchar);
BCAST_DECL_LEN(bcast_null_to_varchar2);
BCAST_DECL_LEN(bcast_null_to_binary);
BCAST_DECL_LEN(bcast_null_to_varbinary);
BCAST_DECL_LEN(bcast_null_to_blob);
BCAST_DECL_LEN(bcast_null_to_text);
BCAST_DECL_FINAL(bcast_final_null_to_varchar);
BCAST_DECL_LEN(bcast_null_to_dec);
BCAST_DECL_FUN(bcast_null_to_int);
BCAST_DECL_FUN(bcast_null_to_tinyint);
BCAST_DECL_FUN(bcast_null_to_smallint);
BCAST_DECL_FUN(bcast_null_to_bit);
BCAST_DECL_FUN(bcast_null_to_int64);
BCAST_DECL_FUN(bcast_null_to_float);
BCAST_DECL_FUN(bcast_null_to_double);
BCAST_DECL_FUN(bcast_null_to_boolean);
BCAST_DECL_FUN(bcast_null_to_date);
BCAST_DECL_FUN(bcast_null_to_time);
BCAST_DECL_FUN(bcast_null_to_time_tz);
BCAST_DECL_FUN(bcast_null_to_datetime);
BCAST_DECL_FUN(bcast_null_to_datetime_tz);
BCAST_DECL_TYPE(bcast_null_to_ivym);
BCAST_DECL_TYPE(bcast_null_to_ivdt);
/* Same-type copies through the source's copy operation: -503 is returned at once,
 * without a push or an array entry; otherwise the target's all_not_null takes the
 * source's. */
BCAST_DECL_FUN(bcast_text_to_text);
BCAST_DECL_FUN(bcast_blob_to_blob);

/* ---------------------------------------------------------------- text to intervals */

/* The text (trailing blanks ignored) read for the qualifier of dst_prec by the
 * interval parsers: a literal converted with rounding, or the plain layout of the
 * qualifier. An empty text is NULL; a text of blanks, 0x07, tabs, CR and LF reads as
 * "0"; a text over 32767 bytes is -6115. The parser's codes (-6115, -6171,
 * -6135..-6137) are also pushed by it under its own name. Only dst_prec is read;
 * failures are pushed as "bcast_char_to_ivym" / "bcast_char_to_ivdt". */
BCAST_DECL_TYPE(bcast_char_to_ivym);
BCAST_DECL_TYPE(bcast_char_to_ivdt);
BCAST_DECL_TYPE(bcast_varchar_to_ivym);
BCAST_DECL_TYPE(bcast_varchar_to_ivdt);
BCAST_DECL_TYPE(bcast_varchar2_to_ivym);
BCAST_DECL_TYPE(bcast_varchar2_to_ivdt);

/* ---------------------------------------------------------------- binary to text */

/* Two upper-case hexadecimal digits per byte; a source of 32768 bytes or more is
 * -6108 in every cast. CHAR fit: padded to len, longer -6108 (len 0: no limit).
 * Explicit CHAR fit: cut to len and padded. VARCHAR fit (the worker; dst_len T,
 * dst_prec P): longer than T fails with -6108 unless compatible mode 4 or the
 * explicit flag cuts it; P 8 pads to T. Hex fits: longer than len (always a limit)
 * -6108; the CHAR form pads. A failed store fails its row like any other. */
BCAST_DECL_LEN(bcast_varbinary_to_char);
BCAST_DECL_LEN(bcast_binary_to_char);
BCAST_DECL_LEN(bcast_binary_to_varchar2);
BCAST_DECL_LEN(bcast_varbinary_to_varchar2);
BCAST_DECL_LEN(bcast_varbinary_to_char_explicit);
BCAST_DECL_FINAL(bcast_final_varbinary_to_varchar);
BCAST_DECL_FINAL(bcast_final_binary_to_varchar);
BCAST_DECL_LEN(bcast_varbinary_to_varchar);
BCAST_DECL_LEN(bcast_binary_to_varchar);
BCAST_DECL_LEN(bcast_varbinary_to_varchar_explicit);
BCAST_DECL_LEN(bcast_varbinary_to_hex_char);
BCAST_DECL_LEN(bcast_binary_to_hex_char);
BCAST_DECL_LEN(bcast_binary_to_hex_varchar2);
BCAST_DECL_LEN(bcast_varbinary_to_hex_varchar2);
BCAST_DECL_LEN(bcast_varbinary_to_hex_varchar);
BCAST_DECL_LEN(bcast_binary_to_hex_varchar);

/* ---------------------------------------------------------------- binary to values */

/* The bytes as a big-endian unsigned number: integers take the last w bytes (any
 * non-zero byte before them: -6102) and keep the low w bytes as a signed value
 * (0x80 as TINYINT is -128); DOUBLE and FLOAT convert the signed 64-bit value. The
 * target's all_not_null is set when the walk ends. */
BCAST_DECL_FUN(bcast_binary_to_tinyint);
BCAST_DECL_FUN(bcast_varbinary_to_tinyint);
BCAST_DECL_FUN(bcast_binary_to_smallint);
BCAST_DECL_FUN(bcast_varbinary_to_smallint);
BCAST_DECL_FUN(bcast_binary_to_int);
BCAST_DECL_FUN(bcast_varbinary_to_int);
BCAST_DECL_FUN(bcast_binary_to_int64);
BCAST_DECL_FUN(bcast_varbinary_to_int64);
BCAST_DECL_FUN(bcast_binary_to_double);
BCAST_DECL_FUN(bcast_binary_to_float);
/* DEC(p, s), len = p << 8 | s. Decimal-binary mode (read once per call) not 0: a
 * decimal storage form that must fit without rounding (else -6151); mode 0: a
 * big-endian integer (-6102 beyond eight significant bytes, -6149 for too many
 * digits). */
BCAST_DECL_LEN(bcast_binary_to_dec);
BCAST_DECL_LEN(bcast_varbinary_to_dec);
/* BINARY(len): longer -6108, shorter zero-padded; the explicit cast cuts. */
BCAST_DECL_LEN(bcast_varbinary_to_binary);
BCAST_DECL_LEN(bcast_binary_to_binary);
BCAST_DECL_LEN(bcast_varbinary_to_binary_explicit);
/* VARBINARY: the VARCHAR rule on bytes (longer than the low 16 bits of len: -6108,
 * cut in compatible mode 4), the bytes stored as they are; pushed as
 * "bcast_final_varchar_to_varchar". */
BCAST_DECL_LEN(bcast_binary_to_varbinary);
BCAST_DECL_LEN(bcast_varbinary_to_varbinary);
/* In-row LOB values of the bytes (BLOB) or of their hexadecimal text (TEXT; a
 * source of 32768 bytes or more is -6108). */
BCAST_DECL_FUN(bcast_binary_to_blob);
BCAST_DECL_FUN(bcast_binary_to_text);
/* 0 for a zero value, else 1; never fails. */
BCAST_DECL_FUN(bcast_varbinary_to_boolean);
/* 1 when every byte of the value is 0x00 (the empty value included), else 0. */
XQ_API int32_t bcast_varbinary_is_zero(const nstr* v);
XQ_API int32_t bcast_varbinary_is_zero2(const bdta3_colstr* c);

/* ---------------------------------------------------------------- date-time sources */

/* ISO text of the source type ("%d-%02d-%02d", four-digit years in compatible mode
 * 4; nine fraction digits without trailing zeros; zone " %c%02d:%02d"), the day
 * first moved out of the Gregorian gap except in compatible modes 3, 4 and 7. */
BCAST_DECL_FUN(bcast_date_to_text);
BCAST_DECL_FUN(bcast_time_to_text);
BCAST_DECL_FUN(bcast_time_tz_to_text);
BCAST_DECL_FUN(bcast_datetime_to_text);
BCAST_DECL_FUN(bcast_datetime_tz_to_text);
/* TIMESTAMP text of at most len bytes, else -6149. */
BCAST_DECL_LEN(bcast_datetime_to_varchar_ex);
/* Copies; the targets from a timestamp keep the date only (zone none), and
 * bcast_date_to_datetime_tz takes in place of m a pointer to the i16 zone it sets.
 * The flag is set when the walk ends. */
BCAST_DECL_FUN(bcast_date_to_date);
BCAST_DECL_FUN(bcast_date_to_datetime);
BCAST_DECL_FUN(bcast_date_to_time);
BCAST_DECL_FUN(bcast_datetime_tz_to_date);
BCAST_DECL_FUN(bcast_date_to_datetime_tz);
BCAST_DECL_FUN(bcast_datetime_to_date);
/* Every value is TRUE. */
BCAST_DECL_FUN(bcast_date_to_boolean);
BCAST_DECL_FUN(bcast_time_to_boolean);
BCAST_DECL_FUN(bcast_datetime_to_boolean);
BCAST_DECL_FUN(bcast_date_to_null);
BCAST_DECL_FUN(bcast_time_to_null);
BCAST_DECL_FUN(bcast_time_tz_to_null);
BCAST_DECL_FUN(bcast_datetime_to_null);
BCAST_DECL_FUN(bcast_datetime_tz_to_null);
/* Date bounds of a timestamp operand for comparison op (60 '<', 61 '=', 62 '>',
 * 1013 '<=', 1014 '>=', 1016 '<>'): midnight is its own date; '=' and '<>' give
 * state 6; '<' and '>=' the next day, '>' and '<=' the same day; on 9999-12-31 state
 * 6 and on -4712-01-01 state 5. A state row keeps its value bytes and clears the
 * flag. The low routine gives *state 0 with the bound in *out, or 5 / 6, and always
 * returns 0. */
XQ_API int32_t bcast_datetime_to_date_directly_low(xqenv* env, const xqtime* v, uint16_t op,
                                                   int32_t* state, xqtime* out);
XQ_API int32_t bcast_datetime_to_date_directly(xqenv* env, void* unused, uint16_t op,
                                               const bdta3_col* src, int32_t unused2,
                                               bdta3_col* dst, uint16_t n, int32_t* err_arr,
                                               int16_t* err_cnt);

/* Precise casts: m points to the i16 local time zone Z; src_prec S and dst_prec T
 * are precision words. The fraction is rounded to T's digits when T keeps fewer than
 * S; a TIME source gets a date (the current one in compatible modes 2 and 4, else
 * 1900-01-01) when the target has one; zones are dropped (to TIME / TIMESTAMP),
 * attached as Z (from a zone-less source), kept, or applied by moving the clock time
 * into Z (to local time zone). -6132 when rounding carries past 9999. */
BCAST_DECL_TYPE(bcast_precise_datetime_to_datetime);
BCAST_DECL_TYPE(bcast_precise_datetime_to_time);
BCAST_DECL_TYPE(bcast_precise_time_to_datetime);
BCAST_DECL_TYPE(bcast_precise_time_to_time);
BCAST_DECL_TYPE(bcast_precise_datetime_tz_to_datetime);
BCAST_DECL_TYPE(bcast_precise_datetime_tz_to_time);
BCAST_DECL_TYPE(bcast_precise_time_tz_to_datetime);
BCAST_DECL_TYPE(bcast_precise_time_tz_to_time);
BCAST_DECL_TYPE(bcast_precise_datetime_to_datetime_tz);
BCAST_DECL_TYPE(bcast_precise_datetime_to_time_tz);
BCAST_DECL_TYPE(bcast_precise_time_to_datetime_tz);
BCAST_DECL_TYPE(bcast_precise_time_to_time_tz);
BCAST_DECL_TYPE(bcast_precise_datetime_tz_to_datetime_tz);
BCAST_DECL_TYPE(bcast_precise_time_tz_to_time_tz);
BCAST_DECL_TYPE(bcast_precise_time_tz_to_datetime_tz);
BCAST_DECL_TYPE(bcast_precise_datetime_tz_to_tltz);
BCAST_DECL_TYPE(bcast_precise_time_tz_to_tltz);

/* ---------------------------------------------------------------- interval sources */

/* Literal text under src_prec (0: each value's own qualifier), e.g.
 * INTERVAL '1-2' YEAR(2) TO MONTH. Longer than dst_len: cut in compatible modes 3
 * and 4, else -6149. CHAR pads to dst_len; VARCHAR only with dst_prec 8. */
BCAST_DECL_TYPE(bcast_iv_ym_to_char);
BCAST_DECL_TYPE(bcast_iv_dt_to_char);
BCAST_DECL_TYPE(bcast_iv_ym_to_varchar2);
BCAST_DECL_TYPE(bcast_iv_dt_to_varchar2);
BCAST_DECL_TYPE(bcast_iv_ym_to_varchar);
BCAST_DECL_TYPE(bcast_iv_dt_to_varchar);
BCAST_DECL_FINAL(bcast_final_iv_ym_to_varchar);
BCAST_DECL_FINAL(bcast_final_iv_dt_to_varchar);
/* To the qualifier word dst_prec with rounding; -6117 when the leading field does
 * not fit. */
BCAST_DECL_TYPE(bcast_iv_ym_to_ym);
BCAST_DECL_TYPE(bcast_iv_dt_to_dt);
BCAST_DECL_TYPE(bcast_iv_ym_to_boolean);
BCAST_DECL_TYPE(bcast_iv_dt_to_boolean);
BCAST_DECL_TYPE(bcast_iv_ym_to_null);
BCAST_DECL_TYPE(bcast_iv_dt_to_null);
/* An interval is no number: every value row fails with -6120. */
BCAST_DECL_TYPE(bcast_iv_ym_to_dec);
BCAST_DECL_TYPE(bcast_iv_ym_to_tinyint);
BCAST_DECL_TYPE(bcast_iv_ym_to_smallint);
BCAST_DECL_TYPE(bcast_iv_ym_to_int);
BCAST_DECL_TYPE(bcast_iv_ym_to_int64);
BCAST_DECL_TYPE(bcast_iv_dt_to_dec);
BCAST_DECL_TYPE(bcast_iv_dt_to_tinyint);
BCAST_DECL_TYPE(bcast_iv_dt_to_smallint);
BCAST_DECL_TYPE(bcast_iv_dt_to_int);
BCAST_DECL_TYPE(bcast_iv_dt_to_int64);

/* ---------------------------------------------------------------- BIT, BOOLEAN, ROWID */

/* The value's "%lld" text; CHAR: padded, longer -6149; VARCHAR: cut in compatible
 * mode 4, padded with precision word 8. */
BCAST_DECL_LEN(bcast_bit_to_char);
BCAST_DECL_LEN(bcast_bit_to_varchar2);
BCAST_DECL_FINAL(bcast_final_bit_to_varchar);
BCAST_DECL_LEN(bcast_bit_to_varchar);
BCAST_DECL_LEN(bcast_bit_to_dec);
/* Copies that never fail: the low 8 / 16 bits sign-extended for TINYINT / SMALLINT,
 * 0 or 1 for BOOLEAN. */
BCAST_DECL_FUN(bcast_bit_to_tinyint);
BCAST_DECL_FUN(bcast_bit_to_smallint);
BCAST_DECL_FUN(bcast_bit_to_int);
BCAST_DECL_FUN(bcast_bit_to_bit);
BCAST_DECL_FUN(bcast_bit_to_int64);
BCAST_DECL_FUN(bcast_bit_to_float);
BCAST_DECL_FUN(bcast_bit_to_double);
BCAST_DECL_FUN(bcast_bit_to_boolean);
/* utl_bool_to_string words ("TRUE"/"FALSE", "1"/"0" in compatible mode 4; only 1 is
 * TRUE). The VARCHAR worker takes the words' mode from parameter 508 per row and
 * the cut's from the cast settings per call. */
BCAST_DECL_LEN(bcast_boolean_to_char);
BCAST_DECL_FINAL(bcast_final_boolean_to_varchar);
BCAST_DECL_LEN(bcast_boolean_to_varchar);
/* The value copied unchanged (no narrowing). */
BCAST_DECL_FUN(bcast_boolean_to_int);
BCAST_DECL_FUN(bcast_boolean_to_tinyint);
BCAST_DECL_FUN(bcast_boolean_to_smallint);
BCAST_DECL_FUN(bcast_boolean_to_int64);
BCAST_DECL_FUN(bcast_boolean_to_boolean);
BCAST_DECL_LEN(bcast_boolean_to_dec);
BCAST_DECL_FUN(bcast_boolean_to_float);
BCAST_DECL_FUN(bcast_boolean_to_double);
/* 18 Base64 characters; a target of 1 to 17 is -6149 (VARCHAR cuts in mode 4). */
BCAST_DECL_FUN(bcast_rowid_to_rowid);
BCAST_DECL_LEN(bcast_rowid_to_char);
BCAST_DECL_FINAL(bcast_final_rowid_to_varchar);
BCAST_DECL_LEN(bcast_rowid_to_varchar);

/* ---------------------------------------------------------------- comparison operands */

/* Text operands for comparison op with INT, BIGINT and DECIMAL columns (1014 acts as
 * 60, 1013 as 62, 1016 as 61): an exact text gives its value; an inexact one the
 * neighbouring integer that keeps the comparison's outcome; out of range (or inexact
 * under '=') states 5 / 6 with the value zero and the flag cleared. An empty text is
 * 0 in compatible modes 3 and 4, else NULL; non-strict MySQL mode reads failures as
 * 0. The low routines write *state INT32_MIN when the result is a value and return
 * 0 or -6128 / -6102. The INT and BIGINT casts take no error array: the first
 * failing row is NULL and its code is returned unpushed. The DECIMAL cast follows
 * the frame, reads 319 bytes at most and pushes as "bcast_varchar_to_dec_directly". */
XQ_API int32_t bcast_varchar_to_int_directly_low(xqenv* env, const char* text, uint16_t len,
                                                 uint16_t op, uint8_t dec_char, int32_t* state,
                                                 int32_t* value);
XQ_API int32_t bcast_varchar_to_int64_directly_low(xqenv* env, const char* text, uint16_t len,
                                                   uint16_t op, int32_t* state, int64_t* value);
XQ_API int32_t bcast_varchar_to_dec_directly_low(xqenv* env, const char* text, uint32_t len,
                                                 uint16_t prec, uint16_t scale, uint8_t dec_char,
                                                 uint16_t op, int32_t* state, xdec* value);
XQ_API int32_t bcast_varchar_to_int_directly(xqenv* env, rt_memobj* m, uint16_t op,
                                             const bdta3_col* src, int32_t unused, bdta3_col* dst,
                                             uint16_t n, int32_t* err_arr, int16_t* err_cnt);
XQ_API int32_t bcast_varchar_to_int64_directly(xqenv* env, rt_memobj* m, uint16_t op,
                                               const bdta3_col* src, int32_t unused, bdta3_col* dst,
                                               uint16_t n, int32_t* err_arr, int16_t* err_cnt);
XQ_API int32_t bcast_varchar_to_dec_directly(xqenv* env, rt_memobj* m, uint16_t op,
                                             const bdta3_col* src, uint16_t prec, uint16_t scale,
                                             bdta3_col* dst, uint16_t n, int32_t* err_arr,
                                             int16_t* err_cnt);

/* ---------------------------------------------------------------- floating sources */

/* To integers, rounding half away from zero (compatible mode 3: truncating).
 * Under compatible mode 0 a value beyond the target's range fails before rounding;
 * in every mode one at or beyond the fences (range + 1) fails, and so does a result
 * that does not fit, NaN or an infinity: all -6102. BIGINT needs -2^63 <= x < 2^63.
 * The flag is set when the walk ends. */
BCAST_DECL_FUN(bcast_double_to_tinyint);
BCAST_DECL_FUN(bcast_double_to_smallint);
BCAST_DECL_FUN(bcast_double_to_int);
BCAST_DECL_FUN(bcast_double_to_int64);
BCAST_DECL_FUN(bcast_float_to_tinyint);
BCAST_DECL_FUN(bcast_float_to_smallint);
BCAST_DECL_FUN(bcast_float_to_int);
BCAST_DECL_FUN(bcast_float_to_int64);
/* Float mode 0 refuses infinities (into FLOAT: anything beyond the single range)
 * with -6102; any other mode lets every value through. BIT and BOOLEAN give 1 for
 * any value but zero (NaN included). The float sources never fail. */
BCAST_DECL_FUN(bcast_double_to_double);
BCAST_DECL_FUN(bcast_double_to_float);
BCAST_DECL_FUN(bcast_double_to_bit);
BCAST_DECL_FUN(bcast_double_to_boolean);
BCAST_DECL_FUN(bcast_float_to_double);
BCAST_DECL_FUN(bcast_float_to_float);
BCAST_DECL_FUN(bcast_float_to_bit);
BCAST_DECL_FUN(bcast_float_to_boolean);
BCAST_DECL_FUN(bcast_double_to_null);
BCAST_DECL_FUN(bcast_float_to_null);
/* DEC(p, s), len = p << 8 | s, through the value's decimal text under the date-time
 * layer's DOUBLE_TO_DEC_MASK (a float keeps 6 digits under mask 0). NaN -6128 and
 * infinity -6102 are pushed by the conversion itself, also with an error array. */
BCAST_DECL_LEN(bcast_double_to_dec);
BCAST_DECL_LEN(bcast_float_to_dec);
/* One value into a decimal of (prec, scale) (low bytes; 0, 0 free; scale 129 binary
 * precision) through its text under parameter 886 (DOUBLE_TO_DEC_MASK). NaN -6128
 * and (double) infinity -6102 are pushed under the routine's name. Results as the
 * parser's. */
XQ_API int32_t bcast_double_to_dec_directly_with_len_prec(xqenv* env, int32_t prec, int32_t scale,
                                                          xdec* out, double x);
XQ_API int32_t bcast_float_to_dec_directly_with_len_prec(xqenv* env, int32_t prec, int32_t scale,
                                                         xdec* out, float x);
/* Decimal text text[0..len) into *out, truncated toward zero at the scale: 0, 109
 * (blank text: zero), 114 (fraction digits cut, also for a value too small for any
 * decimal, which reads as zero), -6128 (no number), -6164 / -6165 (a positive /
 * negative value with more than prec - scale integer digits, or beyond the decimal
 * range; a free decimal allows 126 / 124). Nothing is pushed; *out is written only
 * on 0, 109 and 114. */
XQ_API int32_t bcast_double_to_dec_directly_by_char(const char* text, int32_t len, int32_t prec,
                                                    int32_t scale, xdec* out);

/* ---------------------------------------------------------------- decimal sources */

/* DEC(p, s): -6149 for more than p - s integer digits, else rounded half away from
 * zero (-6102 when that carries too far); scale 129 rounds to the binary precision. */
BCAST_DECL_LEN(bcast_dec_to_dec);
/* Float mode 0 refuses infinite results with -6102. */
BCAST_DECL_FUN(bcast_dec_to_double);
BCAST_DECL_FUN(bcast_dec_to_float);
/* Rounded half away from zero (-6102 out of range); compatible mode 3 truncates
 * (beyond BIGINT -6164 / -6165); narrowing fails with -6102 in every mode. */
BCAST_DECL_FUN(bcast_dec_to_int64);
BCAST_DECL_FUN(bcast_dec_to_int);
BCAST_DECL_FUN(bcast_dec_to_smallint);
BCAST_DECL_FUN(bcast_dec_to_tinyint);

/* ---------------------------------------------------------------- integers to date-time */

/* The value counted from 1900-01-01: days into DATE (compatible mode 3 of the
 * date-time layer: -6120); seconds into TIMESTAMP and, from BIGINT and INT, TIME (days
 * in mode 3); SMALLINT and TINYINT into TIME: -6120 in mode 3. Outside 32 bits -6102;
 * beyond +-5373483 days -6112; outside the calendar its range codes. */
BCAST_DECL_FUN(bcast_int64_to_date);
BCAST_DECL_FUN(bcast_int_to_date);
BCAST_DECL_FUN(bcast_smallint_to_date);
BCAST_DECL_FUN(bcast_tinyint_to_date);
BCAST_DECL_FUN(bcast_int64_to_datetime);
BCAST_DECL_FUN(bcast_int_to_datetime);
BCAST_DECL_FUN(bcast_smallint_to_datetime);
BCAST_DECL_FUN(bcast_tinyint_to_datetime);
BCAST_DECL_FUN(bcast_int64_to_time);
BCAST_DECL_FUN(bcast_int_to_time);
BCAST_DECL_FUN(bcast_smallint_to_time);
BCAST_DECL_FUN(bcast_tinyint_to_time);
/* The single field of qualifier dst_prec (DAY, HOUR, MINUTE, SECOND; YEAR, MONTH)
 * takes the value; other qualifiers -6105; beyond the leading precision -6117;
 * BIGINT outside 32 bits -6102. */
BCAST_DECL_TYPE(bcast_int64_to_ivdt);
BCAST_DECL_TYPE(bcast_int_to_ivdt);
BCAST_DECL_TYPE(bcast_smallint_to_ivdt);
BCAST_DECL_TYPE(bcast_tinyint_to_ivdt);
BCAST_DECL_TYPE(bcast_int64_to_ivym);
BCAST_DECL_TYPE(bcast_int_to_ivym);
BCAST_DECL_TYPE(bcast_smallint_to_ivym);
BCAST_DECL_TYPE(bcast_tinyint_to_ivym);
/* 1 for any value but 0; never fail. */
BCAST_DECL_FUN(bcast_int64_to_boolean);
BCAST_DECL_FUN(bcast_int_to_boolean);
BCAST_DECL_FUN(bcast_smallint_to_boolean);
BCAST_DECL_FUN(bcast_tinyint_to_boolean);
BCAST_DECL_FUN(bcast_int64_to_bit);
BCAST_DECL_FUN(bcast_int_to_bit);
BCAST_DECL_FUN(bcast_int_to_varbit);
BCAST_DECL_FUN(bcast_smallint_to_bit);
BCAST_DECL_FUN(bcast_tinyint_to_bit);
BCAST_DECL_FUN(bcast_int64_to_null);
BCAST_DECL_FUN(bcast_int_to_null);
BCAST_DECL_FUN(bcast_smallint_to_null);
BCAST_DECL_FUN(bcast_tinyint_to_null);

/* ---------------------------------------------------------------- decimals to other types */

/* The decimal's storage bytes into BINARY (zero-padded to the low 16 bits of len)
 * or VARBINARY; more bytes than that -6108. */
BCAST_DECL_LEN(bcast_dec_to_binary);
BCAST_DECL_LEN(bcast_dec_to_varbinary);
/* Single-field intervals of qualifier dst_prec: the value must round into 32 bits
 * (-6102); day-time fields take it truncated (SECOND: microseconds truncated, the
 * fraction with the value's sign), year-month fields rounded half away from zero;
 * other qualifiers -6105; beyond the leading precision -6117. */
BCAST_DECL_TYPE(bcast_dec_to_ivdt);
BCAST_DECL_TYPE(bcast_dec_to_ivym);
/* 1 for any non-zero value; never fail. */
BCAST_DECL_FUN(bcast_dec_to_boolean);
BCAST_DECL_FUN(bcast_dec_to_bit);
BCAST_DECL_FUN(bcast_dec_to_null);

/* ---------------------------------------------------------------- directed casts */

/* Direction codes: upward 60 and 1014 (the ceiling), downward 62 and 1013 (the
 * floor), exact 61 and 1016 (an inexact value has none). A value the target cannot
 * hold sets the row state 5 (below the range) or 6 (above it, or not exact) and
 * clears the target's flag; no value is written for that row. With the source's
 * all-not-null flag set every state is set to 1 in one fill and source states are
 * not read. The per-value routines write *state = the marker (INT32_MIN; -32768 for
 * SMALLINT, -128 for TINYINT targets) and the value, or the state and no value; for
 * codes outside the six they keep the marker and write nothing where the value is
 * not exact. The batch members give such codes the side rule (above 6, below 5,
 * inexact 6), the 32-bit floating ones the upward class. */
#define BCAST_DECL_DIRECTLY(name)                                                                  \
    XQ_API int32_t name(xqenv* env, rt_memobj* m, uint16_t code, const bdta3_col* src,             \
                        int32_t unused, bdta3_col* dst, uint16_t n, int32_t* err_arr,              \
                        int16_t* err_cnt)
/* Integers: never fail. */
BCAST_DECL_DIRECTLY(bcast_int64_to_int_directly);
BCAST_DECL_DIRECTLY(bcast_int64_to_smallint_directly);
BCAST_DECL_DIRECTLY(bcast_int64_to_tinyint_directly);
BCAST_DECL_DIRECTLY(bcast_int_to_smallint_directly);
BCAST_DECL_DIRECTLY(bcast_int_to_tinyint_directly);
BCAST_DECL_DIRECTLY(bcast_smallint_to_tinyint_directly);
XQ_API int32_t bcast_int64_to_int_directly_low(void* unused, int64_t v, uint16_t code,
                                               int32_t* state, int32_t* out);
XQ_API int32_t bcast_int64_to_smallint_directly_low(void* unused, int64_t v, uint16_t code,
                                                    int32_t* state, int32_t* out);
XQ_API int32_t bcast_int64_to_tinyint_directly_low(void* unused, int64_t v, uint16_t code,
                                                   int32_t* state, int32_t* out);
XQ_API int32_t bcast_int_to_smallint_directly_low(void* unused, int32_t v, uint16_t code,
                                                  int32_t* state, int32_t* out);
XQ_API int32_t bcast_int_to_tinyint_directly_low(void* unused, int32_t v, uint16_t code,
                                                 int32_t* state, int32_t* out);
XQ_API int32_t bcast_smallint_to_tinyint_directly_low(void* unused, int32_t v, uint16_t code,
                                                      int32_t* state, int32_t* out);
/* Decimals: never fail. The boundary routines take the magnitude and the decimal's
 * own sign byte and return 0 (exact), 114 (a fraction dropped from the integer part
 * in *out), -6164 (above) or -6165 (below); an integer part on the bound with a
 * fraction counts as beyond it. */
BCAST_DECL_DIRECTLY(bcast_dec_to_int64_directly);
BCAST_DECL_DIRECTLY(bcast_dec_to_int_directly);
BCAST_DECL_DIRECTLY(bcast_dec_to_smallint_directly);
BCAST_DECL_DIRECTLY(bcast_dec_to_tinyint_directly);
XQ_API int32_t bcast_dec_to_int64_directly_low(xqenv* env, const xdec* x, uint16_t code,
                                               int32_t* state, int64_t* out);
XQ_API int32_t bcast_dec_to_int_directly_low(xqenv* env, const xdec* x, uint16_t code,
                                             int32_t* state, int32_t* out);
XQ_API int32_t bcast_dec_to_smallint_directly_low(xqenv* env, const xdec* x, uint16_t code,
                                                  int32_t* state, int32_t* out);
XQ_API int32_t bcast_dec_to_tinyint_directly_low(xqenv* env, const xdec* x, uint16_t code,
                                                 int32_t* state, int32_t* out);
XQ_API int32_t bcast_dec_to_int64_directly_low_ex(xqenv* env, const xdec* magnitude, int64_t* out,
                                                  uint8_t sign);
XQ_API int32_t bcast_dec_to_int_directly_low_ex(xqenv* env, const xdec* magnitude, int32_t* out,
                                                uint8_t sign);
XQ_API int32_t bcast_dec_to_smallint_directly_low_ex(xqenv* env, const xdec* magnitude,
                                                     int32_t* out, uint8_t sign);
XQ_API int32_t bcast_dec_to_tinyint_directly_low_ex(xqenv* env, const xdec* magnitude, int32_t* out,
                                                    uint8_t sign);
/* Floating values: NaN has no value (state 6); a float INT member counts 2147483648
 * as above; BIGINT needs -2^63 <= x < 2^63. The integer members never fail. The
 * decimal members (unused word: p << 8 | s) go through the value routines at (p, s):
 * a cut fraction moves to the ceiling or floor at the scale within the all-nines
 * bound M, and NaN (-6128) or a double infinity (-6102) fails the row by the frame's
 * rule, pushed under the routine's name. */
BCAST_DECL_DIRECTLY(bcast_double_to_tinyint_directly);
BCAST_DECL_DIRECTLY(bcast_double_to_smallint_directly);
BCAST_DECL_DIRECTLY(bcast_double_to_int_directly);
BCAST_DECL_DIRECTLY(bcast_double_to_int64_directly);
BCAST_DECL_DIRECTLY(bcast_float_to_tinyint_directly);
BCAST_DECL_DIRECTLY(bcast_float_to_smallint_directly);
BCAST_DECL_DIRECTLY(bcast_float_to_int_directly);
BCAST_DECL_DIRECTLY(bcast_float_to_int64_directly);
BCAST_DECL_DIRECTLY(bcast_double_to_dec_directly);
BCAST_DECL_DIRECTLY(bcast_float_to_dec_directly);
XQ_API int32_t bcast_double_to_tinyint_directly_low(xqenv* env, uint16_t code, int32_t* state,
                                                    int32_t* out, double x);
XQ_API int32_t bcast_double_to_smallint_directly_low(xqenv* env, uint16_t code, int32_t* state,
                                                     int32_t* out, double x);
XQ_API int32_t bcast_double_to_int_directly_low(xqenv* env, uint16_t code, int32_t* state,
                                                int32_t* out, double x);
XQ_API int32_t bcast_double_to_int64_directly_low(xqenv* env, uint16_t code, int32_t* state,
                                                  int64_t* out, double x);
XQ_API int32_t bcast_float_to_tinyint_directly_low(xqenv* env, uint16_t code, int32_t* state,
                                                   int32_t* out, float x);
XQ_API int32_t bcast_float_to_smallint_directly_low(xqenv* env, uint16_t code, int32_t* state,
                                                    int32_t* out, float x);
XQ_API int32_t bcast_float_to_int_directly_low(xqenv* env, uint16_t code, int32_t* state,
                                               int32_t* out, float x);
XQ_API int32_t bcast_float_to_int64_directly_low(xqenv* env, uint16_t code, int32_t* state,
                                                 int64_t* out, float x);
XQ_API int32_t bcast_double_to_dec_directly_low(xqenv* env, uint16_t code, int32_t prec,
                                                int32_t scale, int32_t* state, xdec* out, double x);
XQ_API int32_t bcast_float_to_dec_directly_low(xqenv* env, uint16_t code, int32_t prec,
                                               int32_t scale, int32_t* state, xdec* out, float x);

XQ_EXTERN_C_END

#endif
