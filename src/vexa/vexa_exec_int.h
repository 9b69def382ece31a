/* The EXECUTE answer: its header fields, the parser that sets the statement's
 * state from every result kind, the output-parameter areas in both layouts with
 * the per-row affected counts, and the checks run on the answer before parsing.
 *
 * Parsers read the answer in buf->recv (buf->recv_len bytes) and never read past
 * it. Results: 0 success, 1 warnings recorded, 100 where a line says so, -1 with
 * diagnostic records added to the statement. Validators: VEXA_W_SUCCESS or VEXA_E_COMM_MSG. */
#ifndef XQ_VEXA_EXEC_H
#define XQ_VEXA_EXEC_H

#include <stdint.h>

#include "xq/export.h"
#include "vexa_msg_int.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;
struct vhcon_t;

/* ------------------------------------------------------------ answer header */

/* Header getters of the EXECUTE answer. REQUIRES: msg holds the 64-byte header. */
uint16_t nmsg_res_execute_get_ret_type(const uint8_t* msg); /* u16 at 20 */
uint16_t nmsg_res_execute_get_col_num(const uint8_t* msg); /* u16 at 22 */
uint64_t nmsg_res_execute_get_row_num(const uint8_t* msg); /* u64 at 24 */
uint16_t nmsg_res_execute_get_param_num(const uint8_t* msg); /* u16 at 32 */
uint8_t nmsg_res_execute_get_rs_updatable(const uint8_t* msg); /* u8 at 34 */
uint32_t nmsg_res_execute_get_fetched_rows(const uint8_t* msg); /* u32 at 35 */
uint32_t nmsg_res_execute_get_print_length(const uint8_t* msg); /* u32 at 39 */
uint8_t nmsg_res_execute_get_rs_bdta_flag(const uint8_t* msg); /* u8 at 43 */
uint64_t nmsg_res_execute_get_rowid(const uint8_t* msg); /* u64 at 43 */
uint16_t nmsg_res_execute_get_rs_rowid_pos(const uint8_t* msg); /* u16 at 44 */
uint32_t nmsg_res_execute_get_execid(const uint8_t* msg); /* u32 at 51 */
uint32_t nmsg_res_execute_get_cc_offset(const uint8_t* msg); /* u32 at 55 */
uint8_t nmsg_res_execute_get_rows_retid_flag(const uint8_t* msg); /* u8 at 59 */
uint32_t nmsg_res_execute_get_trans_status(const uint8_t* msg); /* u32 at 60 */

/* Bits of the rows and row-id flags at 59. */
#define NMSG_EXEC_ROWS_AFFECT 0x01
#define NMSG_EXEC_RETID 0x02
#define NMSG_EXEC_RETID_8 0x40
#define NMSG_EXEC_RETID_12 0x80

/* Per-row warnings: the longest text of one entry. */
#define VEXA_IDU_WARN_TEXT_MAX 512

/* ------------------------------------------------------------ parsing */

/* Parses the answer, replays a session-setting statement on the other server of a
 * read/write pair when the parse asks for it, then lets the connection choose the
 * side of the next transaction (except for function codes 19, 68 and 70). */
int32_t vexa_resp_exec(struct vhstmt_t* stmt, msgbuf* buf);
/* The parse itself: *trx_state receives the transaction state, *replay 1 when the
 * statement changes a session setting the standby session must share. */
int32_t vexa_resp_exec_low(struct vhstmt_t* stmt, msgbuf* buf, uint32_t* trx_state,
                           int32_t* replay);
/* Opens the statement's cursor for the answer's result form: 0, or -1 with
 * VEXA_E_OUT_OF_MEMORY. */
int32_t vexa_resp_init_cursor(struct vhstmt_t* stmt, const uint8_t* msg);
/* Executes the statement's associated cursor statement with a header-only
 * EXECUTE on a private buffer of that side: the result of its answer's parse. */
int32_t vexa_exec_cursor_stmt(struct vhstmt_t* stmt, int32_t side, struct vhstmt_t* buf_stmt);
/* The per-row warnings at msg + pos (the answer ends at end): one record per
 * entry on the entry's application row + 1; *len the bytes consumed. 0, or -1
 * with the statement's records replaced by one VEXA_E_COMM_MSG. */
int32_t vexa_resp_exec_build_idu_warn_diag(struct vhstmt_t* stmt, const uint8_t* msg, uint32_t end,
                                           uint32_t pos, uint32_t* len);

/* VEXA_W_SUCCESS or VEXA_E_COMM_MSG; the statement and its connection come from buf->stmt. */
int32_t vexa_validate_exec(msgbuf* buf);

/* ------------------------------------------------------------ execution rows */

/* Rows the message being answered carried (the statement's row map; 1 when the
 * statement sent none), and the application row of message row i. */
uint32_t vexa_exec_msg_rows(const struct vhstmt_t* stmt);
uint64_t vexa_exec_app_row(const struct vhstmt_t* stmt, uint32_t i);

/* ------------------------------------------------------------ output parameters
 *
 * The area lies at area and avail bytes of the answer remain from there; *len
 * receives its size. Values go to the records of the statement's IPD whose wire
 * direction is not 0, in record order, and through their APD records to the
 * application rows of the row map. Results: 0, 1 (a warning record), -1 (some
 * value failed, or the area runs past the answer: VEXA_E_COMM_MSG). */

/* Row-major layout (servers with message version below 12). */
int32_t vexa_fill_out_param(struct vhstmt_t* stmt, const uint8_t* area, uint32_t avail,
                            uint32_t* len);
/* Parameter-major layout (message version 12 and higher). */
int32_t vexa_fill_out_param2(struct vhstmt_t* stmt, const uint8_t* area, uint32_t avail,
                             uint32_t* len);
/* Measure an area delivered later with the per-row counts: 0, or -1 (VEXA_E_COMM_MSG). */
int32_t vexa_scan_out_param_msg_len(struct vhstmt_t* stmt, const uint8_t* area, uint32_t avail,
                                    uint32_t* len);
int32_t vexa_scan_out_param_msg_len2(struct vhstmt_t* stmt, const uint8_t* area, uint32_t avail,
                                     uint32_t* len);
/* Store the k per-row counts (counts: k u64 in wire order) into the affected-rows
 * array and deliver the values of the area measured before. */
int32_t vexa_fill_out_param_with_rows_affect(struct vhstmt_t* stmt, const uint8_t* area,
                                             uint32_t avail, uint32_t k, const uint8_t* counts);
int32_t vexa_fill_out_param_with_rows_affect2(struct vhstmt_t* stmt, const uint8_t* area,
                                              uint32_t avail, uint32_t k, const uint8_t* counts);
/* Stores k per-row counts (k u64 in wire order) at the application rows. */
void vexa_store_rows_affect(struct vhstmt_t* stmt, uint32_t k, const uint8_t* counts);
/* One value (len -1: NULL) of parameter param_no, message row row_no, into the
 * application's buffer, indicator and lengths. */
int32_t vexa_fill_single_out_param(struct vhstmt_t* stmt, uint16_t param_no, uint32_t row_no,
                                   uint8_t lob_flag, const uint8_t* val, int64_t len,
                                   vexa_ad_rec* arec, vexa_ipd_rec* irec, void* data,
                                   int64_t buf_len, int64_t* ind, int64_t* oct_len,
                                   int64_t* written);
/* Area checks before parsing: VEXA_W_SUCCESS or VEXA_E_COMM_MSG; *len the size of the area. */
int32_t vexa_validate_fill_out_param(struct vhstmt_t* stmt, const uint8_t* area, uint32_t avail,
                                     uint32_t* len);
int32_t vexa_validate_fill_out_param2(struct vhstmt_t* stmt, const uint8_t* area, uint32_t avail,
                                      uint32_t* len);
/* One value of a parameter bound for output: a LOB value holds its reference. */
int32_t vexa_validate_fill_single_out_param(struct vhstmt_t* stmt, const vexa_ipd_rec* irec,
                                            int64_t len);

XQ_EXTERN_C_END

#endif
