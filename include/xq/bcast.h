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

XQ_EXTERN_C_BEGIN

/* ---------------------------------------------------------------- settings */

/* Process-wide cast settings, written once by the hosting program before casts
 * run (bcast_dll_var_init) and only read afterwards, without a lock. */
typedef struct bcast_var {
    int32_t compatible_mode;  /* fallback of COMPATIBLE_MODE; initially 0 */
    int32_t charset;          /* 0 GB18030, 1 UTF-8, 2 EUC-KR; initially 0 */
    int32_t float_mode;       /* fallback of FLOAT_MODE: 0 native, 1 Oracle; initially 1 */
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
typedef int32_t (*bcast_final_fun)(xqenv* env, rt_memobj* m, const bdta3_col* src,
                                   bdta3_col* dst, uint16_t n, uint16_t src_type,
                                   uint16_t src_len, uint16_t src_prec, uint16_t dst_type,
                                   uint16_t dst_len, uint16_t dst_prec, int32_t* err_arr,
                                   int16_t* err_cnt, uint16_t explicit_flag, uint32_t reserved);
/* Casts to and from intervals and the precise date-time casts (these pass a pointer
 * to the i16 local time zone in place of the memory object). */
typedef int32_t (*bcast_type_fun)(xqenv* env, rt_memobj* m, const bdta3_col* src,
                                  bdta3_col* dst, uint16_t n, uint16_t src_len,
                                  uint16_t src_prec, uint16_t dst_len, uint16_t dst_prec,
                                  int32_t* err_arr, int16_t* err_cnt);

#define BCAST_DECL_FUN(name)                                                               \
    XQ_API int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,     \
                        uint16_t n, int32_t* err_arr, int16_t* err_cnt)
#define BCAST_DECL_LEN(name)                                                               \
    XQ_API int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,        \
                        bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
#define BCAST_DECL_FINAL(name)                                                             \
    XQ_API int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,     \
                        uint16_t n, uint16_t src_type, uint16_t src_len, uint16_t src_prec, \
                        uint16_t dst_type, uint16_t dst_len, uint16_t dst_prec,             \
                        int32_t* err_arr, int16_t* err_cnt, uint16_t explicit_flag,         \
                        uint32_t reserved)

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

XQ_EXTERN_C_END

#endif
