/* Parameter binding, description and prepare of statements: binding application
 * buffers to parameter markers, the checks run before an execution, the declared
 * types admitted, the prepare calls (server, local marker count, re-prepare) and
 * the public parameter count.
 *
 * Public functions: 0 success, 1 success with information, -1 error with a
 * diagnostic record on the statement, -2 invalid handle. Internal functions:
 * VEXA_W_SUCCESS success or a negative client code unless a line says otherwise. */
#ifndef XQ_VEXA_BIND_H
#define XQ_VEXA_BIND_H

#include <stdint.h>

#include "xq/export.h"
#include "vexa_pub_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;
struct vhcon_t;
struct sqlword;

/* Parameter kinds of a binding. */

/* Most parameter markers one statement may carry. */
#define VEXA_PARAM_MAX 65535
/* Marker entries of a local count kept in the caller's array before growth. */
#define VEXA_PARAM_INFO_STEP 128

/* ------------------------------------------------------------ binding */

/* 1 for the five kinds above. */
int32_t vexa_is_valid_param_type(int32_t kind);
/* The server in/out mode of a kind: 0 input, 1 output, 2 input and output. */
int16_t vexa_param_kind_mode(int32_t kind);

/* pair 1 binds into the field-encryption pair (literals the rewrite lifted), 0 into
 * the IPD and the current APD. 0, -1 or -2. A refused bind leaves the pair
 * unbound; records grown so far stay. */
int32_t vexa_bind_param_inner(struct vhstmt_t* stmt, uint16_t param_no, int16_t kind, int16_t ctype,
                              int16_t sql_type, uint64_t col_size, int16_t digits, void* buf,
                              int64_t buf_len, int64_t* ind, int64_t* written, int32_t pair);
/* Before an execution: every described input parameter bound, no output binding
 * of an input parameter. 0, or -1 with a diagnostic record. */
int32_t vexa_check_bind_params(struct vhstmt_t* stmt);
/* Checks and adjusts a declared type against the connection's server: VEXA_W_SUCCESS,
 * VEXA_E_DATABASE_TYPE unknown type, VEXA_E_PREC_SCALE precision or scale out of range. */
int32_t vexa_is_valid_d_type(struct vhcon_t* con, int16_t sql_type, uint64_t* col_size,
                             int16_t* digits);
/* Grows an array of marker entries that starts in the caller's fixed array of 128:
 * room for n + 128 pointers, the old array freed only when it was allocated.
 * VEXA_W_SUCCESS or VEXA_E_OUT_OF_MEMORY with *arr unchanged. */
int32_t vexa_inc_param_info_arr(void*** arr, uint32_t n);

/* ------------------------------------------------------------ prepare */

int32_t vexa_get_param_nums_opt_ex_inner(struct vhstmt_t* stmt, uint32_t* total, uint32_t* input,
                                         uint32_t* output);
/* local 1: a local prepare may serve. 0, 1, -1, -2. */
int32_t vexa_prepare_inner(struct vhstmt_t* stmt, const char* sql, int32_t local);
/* The local count: VEXA_W_SUCCESS when counted (or nothing to count), else a negative code. */
int32_t vexa_get_param_nums_by_parse(struct vhstmt_t* stmt, const char* sql);
int32_t vexa_get_param_nums_opt(struct vhstmt_t* stmt, const char* sql);
/* Function code from the first word of a text: INSERT 2, SELECT 1, DELETE 3,
 * UPDATE 4, CALL 28, else 0. */
void vexa_set_fcode_by_local_prepare(struct vhstmt_t* stmt, const struct sqlword* first);
/* PREPARE on the server for a statement prepared only locally: 0, 1, -1, -2. */
int32_t vexa_reprepare(struct vhstmt_t* stmt);
/* 0, or -1 with a diagnostic record (VEXA_E_SEQUENCE for a statement not prepared). */
int32_t vexa_check_reprepare(struct vhstmt_t* stmt);
int32_t vexa_type_is_interval(int32_t dtype);
int32_t vexa_type_is_date(int32_t dtype);
/* Binds n literals of the field-encryption rewrite as input parameters of the
 * field-encryption pair: vals holds per literal a u16 length and the bytes
 * (vals_len bytes in all), descs 13 bytes per literal (a byte, u32 server type,
 * u32 value, u32 precision and scale). *lens is replaced by a new array of n
 * lengths (the old one freed). 0, or -1 with a diagnostic record (VEXA_E_OUT_OF_MEMORY, or
 * VEXA_E_COMM_MSG when a literal reaches beyond vals_len). */
int32_t vexa_bind_fe_literals(struct vhstmt_t* stmt, const uint8_t* vals, uint32_t vals_len,
                              const uint8_t* descs, uint16_t n, int64_t** lens);

XQ_EXTERN_C_END

#endif
