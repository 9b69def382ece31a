/* LOB and BFILE commands (29 GET_LOB_LEN, 30 SET_LOB_DATA, 31 LOB_TRUNCATE, 32
 * GET_LOB_DATA), the statement-data commands (14 PUT_DATA, 26 PUT_DATA2, 90
 * pre-execute, 27 CURSOR_SET_NAME, 15 GET_DATA, 24 GET_DATA_ARR, the answers of 44
 * MORE_RESULT and 21 EXPLAIN) and the walk of object type descriptions in
 * answers.
 *
 * Builders reset the buffer, write header and body and set the body length last;
 * they return VEXA_W_SUCCESS (the BFILE read 0) or a negative client code, and
 * nothing may be sent after a negative result. Parsers return 0, 100 (no more
 * data) or -1 after adding a diagnostic record (the server's code and text, or
 * VEXA_E_COMM_MSG for a malformed body); on -1 the locator, BFILE or LOB info
 * keeps its previous fields. Validators return VEXA_W_SUCCESS or VEXA_E_COMM_MSG
 * and read the answer in buf->recv only.
 *
 * Server record of a LOB command: GET_LOB_LEN and GET_LOB_DATA use the one of the
 * locator's side (0 the primary, any other the standby, the primary when there is
 * no standby), SET_LOB_DATA and LOB_TRUNCATE the primary's; validators use the one
 * of the buffer's side. Its long-LOB flag makes every LOB length and offset field
 * 8 bytes wide (else 4, with an 8-byte filler block where the commands want one).
 * Row ids travel as 12 bytes above message version 8, else as the old 8-byte
 * form (VEXA_E_ROWID_VERSION when the id does not fit it). */
#ifndef XQ_VEXA_LOB_MSG_INT_H
#define XQ_VEXA_LOB_MSG_INT_H

#include <stdint.h>

#include "vexa_lob_rs_int.h"
#include "vexa_msg_int.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

struct vhloblctr_t;
struct vhbfile_t;
struct vhstmt_t;
struct vhcon_t;
struct vexa_diag;
struct vexa_lob_info;

#define NMSG_CMD_PUT_DATA 14
#define NMSG_CMD_GET_DATA 15
#define NMSG_CMD_GET_DATA_ARR 24
#define NMSG_CMD_PUT_DATA2 26
#define NMSG_CMD_CURSOR_SET_NAME 27
#define NMSG_CMD_GET_LOB_LEN 29
#define NMSG_CMD_SET_LOB_DATA 30
#define NMSG_CMD_LOB_TRUNCATE 31
#define NMSG_CMD_GET_LOB_DATA 32
#define NMSG_CMD_MORE_RESULT 44
#define NMSG_CMD_PRE_EXEC 90

/* Sub-types of GET_LOB_DATA (request header byte 20). */
#define NMSG_LOB_DATA_LOB 0
#define NMSG_LOB_DATA_BFILE 1

/* Piece sizes a LOB read asks for, and the largest piece an answer may hold. */
#define VEXA_LOB_PIECE_CLOB 8192u
#define VEXA_LOB_PIECE_BLOB 32768u
#define VEXA_LOB_PIECE_MAX 32768u

/* Header fields of these commands. */
void nmsg_req_get_lob_data_set_type(uint8_t* msg, uint8_t v); /* u8 at 20 */
uint8_t nmsg_req_get_lob_data_get_type(const uint8_t* msg); /* u8 at 20 */
void nmsg_req_putdata_set_para_index(uint8_t* msg, uint16_t v); /* u16 at 20 */
void nmsg_req_preexec_set_param_num(uint8_t* msg, uint16_t v); /* u16 at 20 */
void nmsg_req_get_data_arr_set_msg_sz(uint8_t* msg, uint32_t v); /* u32 at 20 */
void nmsg_req_get_data_arr_set_num(uint8_t* msg, uint16_t v); /* u16 at 24 */
uint16_t nmsg_res_get_data_arr_get_num(const uint8_t* msg); /* u16 at 20 */

/* A LOB length field at p (4 or 8 bytes by long_flag; a 4-byte all-ones value
 * reads as -1) into *out; returns its width. REQUIRES: p holds the width. */
uint32_t msg_read_lob_lenoff_fld_val(const uint8_t* p, int32_t long_flag, int64_t* out);

/* ---------------------------------------------------------------- LOB, BFILE */

int32_t vexa_req_get_lob_len(struct vhloblctr_t* lob, msgbuf* buf, uint8_t clob);
/* The length into the LOB info's total length. */
int32_t vexa_resp_get_lob_len(struct vhloblctr_t* lob, msgbuf* buf);
int32_t vexa_validate_get_lob_len(msgbuf* buf, struct vhcon_t* con);

/* A piece of 8192 (CLOB) or 32768 bytes from the zero-based offset. */
int32_t vexa_req_read_lob(struct vhloblctr_t* lob, msgbuf* buf, int64_t offset, uint8_t clob);
/* The piece into the LOB info's data area; *count is the optional count after
 * the data, -1 when the answer ends with the data. */
int32_t vexa_resp_read_lob(struct vhloblctr_t* lob, msgbuf* buf, int32_t* count);
/* VEXA_E_PARAMETER_VALUE for a directory over 128 or a file name over 256 bytes. */
int32_t vexa_req_read_bfile(struct vhbfile_t* bfile, msgbuf* buf, uint64_t offset,
                            uint32_t piece_len, uint8_t flag);
/* At most room bytes into dst; *len and *len2 the piece length, *end the server's
 * end flag (1 on answer 100). */
int32_t vexa_resp_read_bfile(struct vhbfile_t* bfile, msgbuf* buf, uint8_t* dst, uint32_t room,
                             uint32_t* len, uint32_t* len2, uint8_t* end);
/* Both forms of GET_LOB_DATA, told apart by the request's sub-type. */
int32_t vexa_validate_lob_read(msgbuf* buf, struct vhcon_t* con);

/* One piece of a write; data is already in the column's server form. */
int32_t vexa_req_lob_write(struct vhloblctr_t* lob, msgbuf* buf, int32_t first, int32_t last,
                           int64_t offset, const uint8_t* data, uint32_t len, uint8_t clob);
int32_t vexa_resp_lob_write(struct vhloblctr_t* lob, msgbuf* buf, uint32_t* written);
int32_t vexa_validate_lob_write(msgbuf* buf, struct vhcon_t* con);

int32_t vexa_req_lob_trunc(struct vhloblctr_t* lob, msgbuf* buf, int64_t new_len, uint8_t clob);
int32_t vexa_resp_lob_trunc(struct vhloblctr_t* lob, msgbuf* buf, int64_t* new_len);
/* An answer on a buffer whose side is not 0 is invalid whatever it holds. */
int32_t vexa_validate_lob_trunc(msgbuf* buf, struct vhcon_t* con);

/* ---------------------------------------------------------------- statement data */

/* Bytes of a LOB data header: 29 when its byte 0 is 4 (long form), else 21. */
#define VEXA_LOB_DHEAD_LEN(b0) ((b0) == 4 ? 29u : 21u)

void vexa_put_data_set_head(msgbuf* buf, uint16_t para_index);
void vexa_pre_exec_set_head(msgbuf* buf, uint16_t param_num);

int32_t vexa_req_put_data(msgbuf* buf, struct vhstmt_t* stmt, const uint8_t* data, uint32_t len,
                          uint32_t n_chars, uint16_t para_index);
/* dhead holds 21 or 29 bytes by its byte 0. */
int32_t vexa_req_put_data2(msgbuf* buf, struct vhstmt_t* stmt, const uint8_t* data, uint32_t len,
                           uint32_t n_chars, uint16_t para_index, const uint8_t* dhead);
/* The stored value's LOB data header into out (29 bytes of room). */
int32_t vexa_resp_put_data2(struct vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt,
                            uint8_t* out);
int32_t vexa_validate_put_data2(msgbuf* buf, struct vhcon_t* con);

/* -1 with the failure code on the statement when the descriptions cannot be
 * written. */
int32_t vexa_req_pre_exec(msgbuf* buf, struct vhstmt_t* stmt);

/* The name converted into the server's code page: VEXA_E_UTF_BROKEN,
 * VEXA_E_STR_BROKEN or VEXA_E_OUT_OF_MEMORY when it cannot be. */
int32_t vexa_req_set_cur_name(msgbuf* buf, struct vhstmt_t* stmt, const char* name,
                              uint32_t name_len, uint32_t value);

/* Offsets of the GET_DATA answer body; the piece data starts at 13. */
#define NMSG_GET_DATA_RES_HEAD 13u

int32_t vexa_req_get_data(msgbuf* buf, const struct vexa_lob_info* lob, struct vhstmt_t* stmt,
                          uint8_t mode, uint32_t want);
/* At most room bytes into dst, *n the piece length. */
int32_t vexa_resp_get_data(struct vexa_diag* diag, struct vexa_lob_info* lob, msgbuf* buf,
                           uint8_t* dst, uint32_t room, uint32_t* n, const vexa_cnvt_info* cnvt);
int32_t vexa_validate_get_data(msgbuf* buf, struct vhcon_t* con);

#define NMSG_GET_DATA_ARR_ELMT 23u

/* size_limit in units of 1024 bytes. */
int32_t vexa_req_get_data_arr(msgbuf* buf, uint16_t n, const vexa_simple_outrow_lob_info* refs,
                              struct vhstmt_t* stmt, uint32_t size_limit);
/* The values of the n references asked for become the elements of the
 * statement's LOB result set, in request order, with the references' rows and
 * columns: 0, or -1 with a record on the statement (the server's error,
 * VEXA_E_COMM_MSG, VEXA_E_OUT_OF_MEMORY) and the set without elements. */
int32_t vexa_resp_get_data_arr(msgbuf* buf, struct vhstmt_t* stmt, uint16_t n,
                               const vexa_simple_outrow_lob_info* refs);
/* The count at header 20 as a signed 16-bit value; VEXA_E_COMM_MSG when it is
 * negative, above asked, or its items do not lie within the message. */
int32_t vexa_validate_get_data_arr(msgbuf* buf, struct vhcon_t* con);

int32_t vexa_validate_more_result(msgbuf* buf, struct vhcon_t* con);
/* The plan text (4 x n + 1 bytes, converted by the answer mode) becomes the
 * statement's EXPLAIN diagnostic field; the answer's function code its dynamic
 * function code. A plan of 2^30 bytes or more is refused. */
int32_t vexa_resp_get_explain(struct vhstmt_t* stmt, msgbuf* buf);
/* The header-only EXPLAIN request and its answer: 0 or -1 (record on the
 * statement). */
int32_t vexa_explain_exchange(struct vhstmt_t* stmt);
/* The function code must be 18 whatever the SQL code. */
int32_t vexa_validate_get_explain(msgbuf* buf, struct vhcon_t* con);

/* ---------------------------------------------------------------- object types
 *
 * Walks of one type description at *pos of msg whose body is body_len bytes
 * long (limit body_len + 64), advancing *pos; VEXA_W_SUCCESS or VEXA_E_COMM_MSG.
 * Nested descriptions are walked without recursion, at most 256 levels deep.
 * REQUIRES: msg holds body_len + 64 bytes. */
#define VEXA_TYPE_WALK_DEPTH 256

int32_t vexa_validate_type_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len);
int32_t vexa_validate_type_array_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len);
int32_t vexa_validate_type_class_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len);
int32_t vexa_validate_type_record_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len);
int32_t vexa_validate_type_sarray_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len);
int32_t vexa_validate_type_cltn_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len);
int32_t vexa_validate_type_indtab_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len);
int32_t vexa_validate_type_nsttab_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len);

/* Whether the description record at rec (at least its first 12 bytes) is of an
 * object type, so one type description follows the records of its kind. */
int32_t vexa_validate_desc_is_obj(const uint8_t* rec);
/* Walks n type descriptions at *pos. */
int32_t vexa_validate_type_descs(const uint8_t* msg, uint32_t* pos, uint32_t body_len, uint32_t n);

XQ_EXTERN_C_END

#endif
