/* Executing statements: the execute of a prepared statement, the execute-direct of
 * an SQL text and its catalogue forms, the choice of the server side, the prepare
 * on the server that a locally prepared statement may need first, the silent
 * resend of answers that ask for a retry, and the two small requests of LOB
 * parameters (server plan, freeing the server's temporary LOBs).
 *
 * Public functions: 0 success, 1 success with information, -1 error (diagnostic
 * records on the statement), -2 invalid handle, 2 still executing (asynchronous),
 * 99 need data (data at execution), 101 output-parameter values available. */
#ifndef XQ_VEXA_EXECUTE_H
#define XQ_VEXA_EXECUTE_H

#include <stdint.h>

#include "xq/export.h"
#include "vexa_msg_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;

/* Most resends of one call whose answer carries a retry code. */
#define VEXA_EXEC_RETRY_MAX 5

int32_t vexa_exec_inner(struct vhstmt_t* stmt);
/* The execute of a prepared statement; row goes to the EXECUTE builder as its
 * first application row (bulk operations pass one). */
int32_t vexa_exec_low(struct vhstmt_t* stmt, uint64_t row, uint16_t op);
/* inner 1: a catalogue text (inner-statement flag, no constant rewrite); side -1
 * lets the connection choose, 0 or 1 sends there. */
int32_t vexa_exec_direct_inner(struct vhstmt_t* stmt, const char* sql, int32_t inner, int32_t side,
                               uint16_t op);

/* Sends buf for the statement and receives the answer into it: asynchronously
 * when the statement's asynchronous enable is 1 (op is the operation code that
 * pends), and with resume 1 only the receive of a request sent before. 0 with
 * the answer in buf, 2 while it is still outstanding, or -1 with the exchange's
 * code as a diagnostic record. */
int32_t vexa_stmt_send_recv(struct vhstmt_t* stmt, msgbuf* buf, uint16_t op, int32_t resume);

/* The side an execute goes to (-1: the connection's current side), preparing on
 * the primary first when the statement exists only on the standby and is no
 * query. 0, or -1 with a diagnostic record (VEXA_E_SEQUENCE when not prepared). */
int32_t stmt_prepare_if_necessary(struct vhstmt_t* stmt, int32_t* side);
/* A fresh PREPARE of the stored text, sent to side (-1: the connection's choice):
 * 0, 1, or -1 with a diagnostic record. */
int32_t vexa_prepare_for_exec(struct vhstmt_t* stmt, int32_t side);
/* Prepares a locally prepared statement on the server when its bindings need
 * the server's descriptions (output parameters, class types, data at execution,
 * long LOB values): 0, 1, or -1. */
int32_t vexa_check_whether_to_reprepare(struct vhstmt_t* stmt);
/* 1 when the failed answer may be sent again: the statement allows it, its last
 * record carries a retry code and *count is below the limit; the record is then
 * removed and *count raised. Else 0. */
int32_t vexa_can_exec_retry(struct vhstmt_t* stmt, int32_t* count);

/* PRE_EXEC on the primary: 0 or 1 with *side of the server that made the plan, or
 * -1 with a diagnostic record. The side alone names the server a request goes to,
 * so *endpoint (when given) is set to null, and vexa_clear_svr_blob ignores it. */
int32_t vexa_generate_pln(struct vhstmt_t* stmt, int32_t* side, void** endpoint);

/* ------------------------------------- rewrites of the SQL text before execution */

/* Quote replacement of sql: 0 with the rewritten text in the statement's
 * constant-to-parameter record (none: sql stands as it is), or -1 with a
 * diagnostic record. */
int32_t vexa_sql_quote_replace(struct vhstmt_t* stmt, const char* sql);
/* Constant-to-parameter execute of sql: 0 or 1 executed, -2 not rewritten, -1
 * failed (diagnostic records on the statement), or the execution's result. */
int32_t vexa_exec_c2p_opt(struct vhstmt_t* stmt, const char* sql);

XQ_EXTERN_C_END

#endif
