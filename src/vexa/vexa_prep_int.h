/* What the PREPARE, description and EXECUTE code shares inside the library. */
#ifndef XQ_VEXA_PREP_INT_H
#define XQ_VEXA_PREP_INT_H

#include <stdint.h>

#include "vexa_handle.h"
/* PREPARE and its column and parameter descriptions, the descriptor values of a
 * server type, the EXECUTE family of requests and the parameter values they carry.
 *
 * Builders reset their buffer, write header and body, and set the body length
 * last. Results: 0 (or VEXA_W_SUCCESS where a line says so), 1 some rows failed or nothing
 * is to be sent (as each line says), 99 a value asks for data at execution, -1 a
 * diagnostic record was added to the statement. */

#include <stdint.h>

#include "xq/export.h"
#include "vexa_msg_int.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;
struct vhcon_t;
struct vhdesc_t;
struct vhloblctr_t;

/* ------------------------------------------------------------ PREPARE */

/* Header offsets of the PREPARE request and answer. */
#define NMSG_PREP_AUTO_CMT 20
#define NMSG_PREP_EXEC_DIRECT 21
#define NMSG_PREP_PARAM_SEQU 22
#define NMSG_PREP_CUR_FWD 23
#define NMSG_PREP_CHECK_TYPE 24
#define NMSG_PREP_SQL_TYPE 25
#define NMSG_PREP_MAX_ROWS 27
#define NMSG_PREP_RS_BDTA 35
#define NMSG_PREP_BDTA_SZ 36
#define NMSG_PREP_EXECTM 41
#define NMSG_PREP_INNER 45
#define NMSG_PREP_RES_RET_TYPE 20
#define NMSG_PREP_RES_PARAM_NUM 22
#define NMSG_PREP_RES_COL_NUM 24
#define NMSG_PREP_RES_TRX 34

/* Description record: fixed part, longest name. */
#define VEXA_DESC_WIRE_FIXED 32
#define VEXA_DESC_NAME_MAX 128

int32_t vexa_req_prepare(struct vhstmt_t* stmt, msgbuf* buf, const char* sql, int32_t exec_flag);
/* 0, 1 (server warning) or -1. */
int32_t vexa_resp_prepare(struct vhstmt_t* stmt, msgbuf* buf);
int32_t vexa_resp_prepare_low(struct vhstmt_t* stmt, msgbuf* buf, uint32_t* trx_state);
/* The statement of con whose id on side (0 primary, 1 standby) is id, or NULL:
 * the statement whose cursor a positioned statement's answer names. Takes the
 * connection mutex. */
struct vhstmt_t* vexa_find_stmt_by_svr_id(struct vhcon_t* con, int32_t side, uint32_t id);
/* Fill the implementation descriptors from count records at recs; the records
 * lie within avail bytes. *size receives the bytes consumed. 0 or -1. */
int32_t vexa_fill_ipd_info(struct vhstmt_t* stmt, const uint8_t* recs, uint32_t avail,
                           uint16_t count, uint32_t* size);
int32_t vexa_fill_ird_info(struct vhstmt_t* stmt, const uint8_t* recs, uint32_t avail,
                           uint16_t count, uint32_t* size);
void vexa_set_ipd_rec_unused(struct vhdesc_t* desc, uint32_t first);
/* One description at rec within avail bytes into col: its length, or -1 when it
 * does not fit or a name is longer than 128 bytes. */
int32_t vexa_fill_desc_id_common(struct vhstmt_t* stmt, vexa_desc_col_info* col, const uint8_t* rec,
                                 uint32_t avail, int32_t with_base);
/* VEXA_W_SUCCESS or VEXA_E_COMM_MSG. */
int32_t vexa_validate_prepare(msgbuf* buf, struct vhcon_t* con);
/* Length of one description within avail bytes, or -1. */
int32_t vexa_validate_desc_id_common(const uint8_t* rec, uint32_t avail, int32_t with_base);

/* ------------------------------------------------------------ type mapping */

uint32_t vexa_get_column_size_by_dtype(const vexa_type_desc* td);
uint32_t vexa_get_column_display_size_by_dtype(const vexa_type_desc* td, uint8_t dec2double);
/* Application-visible type fields of a server type (also declared, unexported, in
 * xq/vexa_stmt.h; this declaration exports it). */
void vexa_dtype_2_desc_type(const vexa_type_desc* td, vexa_desc_type_info* out, uint8_t dec2double,
                            int32_t len_cap);

/* ------------------------------------------------------------ EXECUTE */

#define NMSG_CMD_EXEC_PREP 91
#define NMSG_CMD_EXEC_DIR2 93
#define VEXA_SVR_VER_EXEC2 0x07010281u
#define VEXA_SVR_VER_LOB_EMPTY 0x07010590u
#define VEXA_SVR_VER_LOB_HANDLE 0x0701032Cu
#define VEXA_MSG_NEARLY_MAX 0x1F600000u
#define VEXA_ROWBUF_INIT 0xC000u
#define VEXA_ROWBUF_MAX 0x20008000u
#define VEXA_ROWBUF_SPARE 32770u
#define VEXA_LOB_INROW_LIMIT 0x4000

/* Per-row status values of the parameter status array. */
#define VEXA_PARAM_ROW_OK 0
#define VEXA_PARAM_ROW_FAILED 5
#define VEXA_PARAM_ROW_INFO 6
#define VEXA_PARAM_ROW_UNUSED 7

/* The status (and an affected-row count of 0) of every row the message being
 * built or just sent carries: VEXA_PARAM_ROW_UNUSED for rows that never went out,
 * VEXA_PARAM_ROW_FAILED for rows of a message that stored nothing. */
void vexa_exec_mark_msg_rows(struct vhstmt_t* stmt, uint16_t status);
/* The application row of message row i as the answer's per-row record names it
 * with code: a negative code fails the row, a positive one marks a stored row
 * as stored with a warning. */
void vexa_exec_mark_named_row(struct vhstmt_t* stmt, uint64_t row, int32_t code);
/* The rows of the message after message row last, when the server stopped the
 * array at its maximum of failing rows: never executed. */
void vexa_exec_mark_rows_after(struct vhstmt_t* stmt, uint32_t last);

int32_t vexa_req_exec(struct vhstmt_t* stmt, msgbuf* buf, uint64_t row_offset);
int32_t vexa_req_prepare_opt_exec(struct vhstmt_t* stmt, msgbuf* buf);
int32_t vexa_req_exec_c2p(struct vhstmt_t* stmt, msgbuf* buf);
/* 1 when the statement has parameters but no row entered the message. */
int32_t vexa_req_exec_final(struct vhstmt_t* stmt, msgbuf* buf);
int32_t vexa_req_add_batch_exec(struct vhstmt_t* stmt, msgbuf* buf);
/* VEXA_W_SUCCESS or a negative code (no diagnostic record). */
int32_t vexa_fill_param_info_if_necessary(msgbuf* buf, struct vhstmt_t* stmt);
void vexa_set_req_exec_head(msgbuf* buf, struct vhstmt_t* stmt);
void vexa_set_req_exec_dir2_head(msgbuf* buf, struct vhstmt_t* stmt);
int32_t vexa_msg_len_nearly_max(const msgbuf* buf);

/* The LOB state a locator carries into a reference. */
typedef struct vexa_lob_ref_src {
    const vexa_lob_info* info;
    uint16_t msg_ver; /* the connection's message version */
    /* the connection's old row-id layout: maximum table, node bits, row bits,
     * maximum node */
    uint32_t rowid_parts[4];
} vexa_lob_ref_src;

/* Writes the LOB reference (47 bytes, 43 with old row ids): VEXA_W_SUCCESS or VEXA_E_ROWID_VERSION. */
int32_t vexa_build_lob_ctl_data(const vexa_lob_ref_src* src, uint8_t* dst, uint32_t* out_len);

/* Converted-parameter rows of the statement. The message's row map is the
 * statement's batch information: entry k holds the application row of message
 * row k (as an integer in the pointer). */
typedef struct vexa_cnvt_rowbuf {
    uint8_t* data;
    uint32_t capacity;
    uint32_t used;
    uint32_t row_start;
} vexa_cnvt_rowbuf;

/* The rewriting's record: the text it builds (also quote replacement's result),
 * the 13-byte parameter descriptions and the row of u16-length values. */
typedef struct vexa_c2p_info {
    char* sql;
    uint32_t local_code; /* SQL code page of the statement */
    uint32_t n_params;
    uint8_t* desc;
    uint32_t desc_len;
    uint8_t* row;
    uint32_t row_len;
    uint32_t sql_len;
    uint32_t sql_cap;
    uint32_t desc_cap;
    uint32_t row_cap;
    uint32_t svr_code;
    uint16_t stmt_kind; /* 0 unknown, 1 INSERT, 2 UPDATE, 3 SELECT, 4 DELETE, 5 EXPLAIN, 6 CALL */
    uint8_t escape;
    uint8_t fe_mode;
    uint8_t explain;
    uint8_t minus; /* a folded minus sign waits for its constant */
    uint8_t digit_as_number;
    uint8_t str_char; /* string constants go as CHAR */
    /* Field-encryption mode: the prepare sends this record's text and binds its
     * values; an EXPLAIN's PREPARE is answered as an execution (executed). */
    uint8_t rewritten;
    uint8_t executed;
    int32_t rebuild_mode;
    int64_t* ind; /* filled by the prepare path that binds the parameters */
    struct vhcon_t* con;
    struct xqenv* env; /* the generator's, while it runs */
} vexa_c2p_info;

/* The statement's add-batch area: parameter rows made ready in advance, which
 * vexa_req_add_batch_exec sends as they stand (the used bytes of area, n_rows as
 * the request's row count). The public add-batch calls fail, so no statement
 * gets one; the record's mark (-1), base (0) and spare counter (0) keep the
 * values the init gives them. */
#define VEXA_ADD_BATCH_AREA 1064960u
typedef struct vexa_add_batch {
    int32_t mark;
    int64_t base;
    uint32_t n_rows;
    uint32_t used; /* bytes of area in use */
    uint32_t spare;
    uint8_t area[VEXA_ADD_BATCH_AREA];
} vexa_add_batch;

/* Where an execution interrupted by data at execution goes on, and the value of
 * the parameter being put. One per statement, with its value buffer, which grows
 * on demand up to VEXA_DYN_BUF_MAX bytes. */
#define VEXA_DYN_BUF_MAX 10485888u
#define VEXA_DYN_VALUE_MAX 10485760u
typedef struct vexa_dyn_info {
    uint8_t pending; /* active: a parameter asked for data, the rows wait */
    uint8_t ready; /* vexa_param_data may be called */
    uint8_t has_data; /* the parameter handed out got a piece */
    uint8_t null_flag;
    uint8_t out_row; /* the value went to the server apart from its row */
    uint8_t failed; /* the execution was abandoned */
    uint64_t row; /* within the parameter array */
    uint64_t row_offset; /* base row of the execution */
    uint16_t param_no; /* over both descriptor pairs */
    uint16_t apd_no;
    uint16_t fe_no;
    msgbuf* buf; /* the pending request, owned while set */
    uint8_t* data;
    uint32_t used;
    uint32_t cap;
    uint8_t lob_head[29];
} vexa_dyn_info;

/* Creates the statement's record (VEXA_E_OUT_OF_MEMORY on the statement, -1) or
 * empties the one it has: 0. */
int32_t vexa_create_stmt_dyn_info(struct vhstmt_t* stmt);
void vexa_init_dyn_info(vexa_dyn_info* dyn);
/* Gives the pending request back to the connection and initialises the record. */
void vexa_reset_dyn_info(struct vhstmt_t* stmt);
void vexa_reset_dyn_data_buf(vexa_dyn_info* dyn);

/* Writes the entry of the parameter dyn has finished into the row being built in
 * buf: 0, or -1 with a diagnostic record on stmt. */
int32_t vexa_handle_dyn_data(struct vhstmt_t* stmt, vexa_dyn_info* dyn, msgbuf* buf);
/* The two paths of vexa_param_data: data at execution of an input parameter, and
 * the hand-out of output-stream parameters after an execution. */
int32_t vexa_deal_input_param(struct vhstmt_t* stmt, void** out);
int32_t vexa_deal_output_param(struct vhstmt_t* stmt, void** out);
/* Sends the request that data at execution completed in buf and parses its answer
 * into w, the statement whose rows were built (stmt itself, or the inner statement
 * of stmt's bulk operation). 0 without sending when no row is left to send; the
 * answer's result (0 or 1); 2 while an asynchronous answer is awaited; else the
 * failure (diagnostics on w), resent first while the answer allows it, with dyn
 * marked failed. */
int32_t vexa_param_data_exec(struct vhstmt_t* stmt, struct vhstmt_t* w, msgbuf* buf,
                             vexa_dyn_info* dyn);
/* Sends the rows built so far in the middle of a parameter array and restarts the
 * same buffer with a fresh header and description block: 0, 1, or another result
 * that ends the build. The send itself goes through vexa_exec_send_part: 0, or -1
 * with a diagnostic record; the library's sends through the exchange and takes a
 * negative answer as the end (the statement layer sums the answers' counts).
 * Tests replace it, and the size at which a message counts as nearly full. */
typedef int32_t (*vexa_exec_part_fn)(struct vhstmt_t* stmt, msgbuf* buf);
extern vexa_exec_part_fn vexa_exec_send_part;
extern uint32_t vexa_seam_msg_nearly_max;
int32_t vexa_exec_for_put_data(struct vhstmt_t* stmt, msgbuf* buf);

/* Puts a BLOB or CLOB parameter value of more than 0x4000 bytes on the server and
 * writes its entry (code 0xFFF9 and the LOB head, or code 0 below message version
 * 10) at the row buffer's free byte; *entry_len receives the bytes after the code.
 * 0, 1 with a diagnostic record, or the failing result of a send. */
int32_t vexa_bind_lob_inrow_to_out(struct vhstmt_t* stmt, msgbuf* buf, int16_t ctype,
                                   const vexa_type_desc* td, const void* data, int64_t len,
                                   uint16_t param_no, uint64_t row, vexa_zone_info* zone,
                                   uint32_t* entry_len);
/* A fresh LOB data header for the first piece of a value (29 bytes of room). */
void vexa_mk_blob_head(uint8_t* head);
/* The whole value converted into a new block (*out, freed by the caller; none
 * for len 0): VEXA_W_SUCCESS or a negative code. */
int32_t vexa_cnvt_lob_data(struct vhcon_t* con, const void* data, int64_t len, int16_t ctype,
                           uint8_t** out, const vexa_type_desc* td, vexa_zone_info* zi,
                           uint64_t* out_len, uint64_t* consumed, uint64_t* total);
/* A converted value written in PUT_DATA pieces (PUT_DATA2 with head, which each
 * answer replaces) to *side (-1: side 0, then the side that answered): the last
 * answer's result, or -1 with a record on the statement. */
int32_t vexa_put_lob_data(int32_t* side, struct vhstmt_t* stmt, const uint8_t* data, uint64_t len,
                          uint16_t para_index, int32_t dtype, uint16_t param_no, uint64_t row);
int32_t vexa_put_lob_data2(int32_t* side, struct vhstmt_t* stmt, const uint8_t* data, uint64_t len,
                           uint16_t para_index, int32_t dtype, uint16_t param_no, uint64_t row,
                           uint8_t* head);
/* A data-at-execution piece of a value that goes to the server apart from its
 * row: joined to the buffered tail, converted up to its last whole character
 * (the rest stays buffered) and put with the record's LOB data header. */
int32_t vexa_put_lob_data_to_svr(struct vhstmt_t* stmt, struct vhstmt_t* wstmt, vexa_dyn_info* dyn,
                                 int16_t ctype, const vexa_type_desc* td, vexa_zone_info* zi,
                                 const void* data, int64_t len);
/* Appends the packed description of a parameter's type to the message and
 * returns its length in bytes; 0 when the type cannot be described. */
uint32_t vexa_type_pack(struct vhcon_t* con, msgbuf* buf, const vexa_type_desc* td);
/* Drops the LOB values the pending execution put on the server side: 0, 1, -1. */
int32_t vexa_clear_svr_blob(struct vhstmt_t* stmt, int32_t side, void* endpoint);
/* The value writer reaches the long-LOB path through this pointer; tests replace
 * it. */
typedef int32_t (*vexa_lob_apart_fn)(struct vhstmt_t* stmt, msgbuf* buf, int16_t ctype,
                                     const vexa_type_desc* td, const void* data, int64_t len,
                                     uint16_t param_no, uint64_t row, vexa_zone_info* zone,
                                     uint32_t* entry_len);
extern vexa_lob_apart_fn vexa_param_lob_apart;

/* Creates the statement's row buffer (49152 bytes) once: VEXA_W_SUCCESS or VEXA_E_OUT_OF_MEMORY with
 * nothing allocated. */
int32_t vexa_alloc_cnvt_rowbuf(struct vhstmt_t* stmt);
/* Grows the row buffer to the first step above its capacity plus add (0: one step
 * up): VEXA_W_SUCCESS, VEXA_E_ROW_TOO_LONG beyond the last step, VEXA_E_OUT_OF_MEMORY; on failure it stays as it was. */
int32_t vexa_inc_cnvt_rowbuf(struct vhstmt_t* stmt, uint32_t add);
/* 1 when fewer than 32770 bytes of room are left. */
int32_t vexa_cnvt_rowbuf_nearly_full(const vexa_cnvt_rowbuf* rb);
/* The first free byte; *room receives capacity less used bytes. */
uint8_t* vexa_get_cnvt_rowbuf(vexa_cnvt_rowbuf* rb, uint32_t* room);
/* Counts n bytes written at the free byte. */
void vexa_add_cnvt_rowbuf(vexa_cnvt_rowbuf* rb, uint32_t n);
/* The row being built is complete. */
void vexa_set_cnvt_rowbuf_row_off(vexa_cnvt_rowbuf* rb);
/* Drops the row being built. */
void vexa_reset_cnvt_buf_used_bytes(vexa_cnvt_rowbuf* rb);
/* After the complete rows left: the row being built starts the buffer. */
void vexa_reset_cnvt_rowbuf(vexa_cnvt_rowbuf* rb);
/* Moves the complete rows into the message and the row being built to the front. */
void vexa_flush_rowbuf(struct vhstmt_t* stmt, msgbuf* buf);
/* 1 when parameter n belongs to the field-encryption pair: bit n mod 8 of byte
 * n div 8 of the statement's bitmap, on a connection in field-encryption mode. */
int32_t vexa_stmt_get_fe_flag(const struct vhstmt_t* stmt, uint16_t n);
/* Releases the row buffer and the batch information of an execution. */
void vexa_exec_release(struct vhstmt_t* stmt);
/* Appends one parameter row; 0, 1, 99, -1. */
int32_t vexa_fill_1row_param(struct vhstmt_t* stmt, msgbuf* buf, uint64_t row, uint16_t first,
                             uint16_t apd_no, uint16_t fe_no, uint64_t row_offset, int32_t* status);
int32_t vexa_fill_1row_param_low(struct vhstmt_t* stmt, msgbuf* buf, struct vhdesc_t* apd,
                                 struct vhdesc_t* ipd, vexa_ad_rec* arec, vexa_ipd_rec* irec,
                                 uint16_t param_no, uint64_t row, uint64_t row_offset,
                                 int64_t bind_offset, int32_t* status);
/* The value val (len bytes of C type ctype, -1 NULL, -3 NUL-terminated) of
 * parameter param_no in row row written into the row buffer as type td: 0, 1,
 * -1 with a record on the statement (*status the failure). */
int32_t vexa_fill_param_value(struct vhstmt_t* stmt, msgbuf* buf, vexa_ad_rec* ar, vexa_ipd_rec* ir,
                              const vexa_type_desc* td, int16_t ctype, void* val, int64_t len,
                              uint16_t param_no, uint64_t row, int32_t* status);

XQ_EXTERN_C_END
#include "vexa_msg_codes.h"

extern "C" {

/* The encryption part of a description, the record's field-encryption block. */
typedef struct vexa_desc_fenc {
    uint32_t key_id;
    uint16_t name_len;
    char key_name[VEXA_DESC_NAME_MAX + 1];
    uint8_t has_key_flag;
    uint8_t key_flag;
} vexa_desc_fenc;

/* Wire direction of a parameter: 0 input, 1 output, 2 input and output; from the
 * server's description, else from the binding. */
int32_t vexa_ipd_wire_dir(const vexa_ipd_rec* ir);
/* Server type of a bound parameter from its binding: the IPD record's declared
 * type when the application set one, else the C type's default. VEXA_W_SUCCESS or a
 * negative code. */
int32_t vexa_set_dtype_info(const vexa_ad_rec* ar, const vexa_ipd_rec* ir, vexa_type_desc* td);

/* Encrypts one converted value of an encrypted column into out (room 0x7FFF):
 * VEXA_W_SUCCESS with *out_len set, or a negative code. */
int32_t vexa_fenc_encrypt(vhstmt_t* stmt, const uint8_t* value, uint32_t len,
                          const vexa_desc_fenc* info, int32_t dtype, uint8_t* out,
                          uint32_t* out_len);
/* The value writer encrypts through this pointer; tests replace it. */
typedef int32_t (*vexa_fenc_encrypt_fn)(vhstmt_t* stmt, const uint8_t* value, uint32_t len,
                                        const vexa_desc_fenc* info, int32_t dtype, uint8_t* out,
                                        uint32_t* out_len);
extern vexa_fenc_encrypt_fn vexa_param_fenc_encrypt;

/* Adds a client record to the statement's area. */
void vexa_prep_diag(vhstmt_t* stmt, int32_t code, int32_t col, int64_t row);
/* The record of code without column or row added; -1 for the caller to return. */
static inline int32_t
vexa_prep_fail(vhstmt_t* stmt, int32_t code)
{
    vexa_prep_diag(stmt, code, -1, -1);
    return -1;
}

/* PREPARE of text on the server, sent to side (-1: the connection's choice) and
 * answered into the descriptors. mark_local 1 marks the statement prepared
 * locally once the request went out, so that a refused answer still leaves it
 * prepared as before. 0, 1, or -1 with a diagnostic record. */
int32_t vexa_svr_prepare(vhstmt_t* stmt, const char* text, int32_t side, int32_t mark_local);
/* The text a server prepare of the statement sends: in field-encryption mode the
 * rewritten text when the literals were lifted, else the stored text. */
const char* vexa_prepared_text(const vhstmt_t* stmt);

/* Converts a request text by mode into a work area (2048 bytes inline, 4 x len + 1
 * above 512 when a conversion applies) and appends it with one zero byte:
 * VEXA_W_SUCCESS, VEXA_E_OUT_OF_MEMORY, VEXA_E_UTF_BROKEN, VEXA_E_STR_BROKEN. */
int32_t vexa_prep_write_sql(msgbuf* buf, const vhcon_t* con, uint32_t from_code, const char* sql,
                            uint32_t* work_size);
}

#endif
