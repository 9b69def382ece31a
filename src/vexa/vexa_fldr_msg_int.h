/* The loader's direct-path commands: table, index, column, column-function and
 * site descriptions (53, 122, 120, 121, 112), the load announcements (111, 118,
 * 124, 125), row data (55), clearing the load (56, 57), identity refresh (113),
 * LOB pieces (62, 63) and the fast-insert check answer (23).
 *
 * Builders reset the buffer, write header and body and set the body length last.
 * Those that take names convert them by the connection's request mode into a
 * 2048-byte work area; a name that does not convert whole gives -1 after
 * VEXA_E_SCHEMA_NAME (first and third name) or VEXA_E_TABLE_NAME (second name)
 * on the connection's diagnostics, and nothing may be sent. Other builders
 * return VEXA_W_SUCCESS or VEXA_E_OUT_OF_MEMORY.
 *
 * Parsers read the answer in buf->recv and never past it. They return 0, or -1
 * after one record on diag: the server's code and text for a negative SQL code,
 * VEXA_E_COMM_MSG for a body that does not hold its parts or does not fit the
 * caller's room (then nothing is copied). Outputs are written only on success.
 *
 * Validators return VEXA_W_SUCCESS or VEXA_E_COMM_MSG; con may be null (answer
 * conversion mode 0). */
#ifndef XQ_VEXA_FLDR_MSG_INT_H
#define XQ_VEXA_FLDR_MSG_INT_H

#include <stdint.h>

#include "vexa_msg_int.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

struct vhcon_t;
struct vhstmt_t;
struct vexa_diag;

#define NMSG_CMD_FLDR_GET_TABLE_INFO 53
#define NMSG_CMD_FLDR_INS 55
#define NMSG_CMD_FLDR_CLR 56
#define NMSG_CMD_FLDR_CLR_BLOB 57
#define NMSG_CMD_FLDR_LOB_PUT 62
#define NMSG_CMD_FLDR_LOB_PUT_LONG 63
#define NMSG_CMD_FLDR_SET2 111
#define NMSG_CMD_FLDR_GET_TABLE_MPP_INFO 112
#define NMSG_CMD_FLDR_FRESH_IDENTITY 113
#define NMSG_CMD_FLDR_SET_HUGE_SUB 118
#define NMSG_CMD_FLDR_GET_COL_INFO 120
#define NMSG_CMD_FLDR_COL_FUN_INFO 121
#define NMSG_CMD_FLDR_GET_INDEX_INFO 122
#define NMSG_CMD_FLDR_NSET 124
#define NMSG_CMD_FLDR_NSET_HUGE_SUB 125

#define VEXA_FLDR_NAME_AREA 2048u
/* Names in answers: schema, table, column and sub-table names. */
#define VEXA_FLDR_NAME_MAX 128u
/* LOB data header: short form, and the long one its length field announces. */
#define VEXA_FLDR_LOB_HEAD 21u
#define VEXA_FLDR_LOB_HEAD_LONG 29u
#define VEXA_FLDR_LOB_LEN_OFF 9u

/* Header fields. */
void nmsg_req_get_table_info_set_version(uint8_t* msg, uint16_t v); /* u16 at 20 */
uint16_t nmsg_res_fldr_get_col_num(const uint8_t* msg); /* u16 at 20 */
uint16_t nmsg_res_fldr_get_htab_num(const uint8_t* msg); /* u16 at 22 */
uint16_t nmsg_res_fldr_get_vtab_num(const uint8_t* msg); /* u16 at 24 */
uint8_t nmsg_res_fldr_get_huge_type(const uint8_t* msg); /* u8 at 26 */
uint8_t nmsg_res_fldr_get_hashpartmap(const uint8_t* msg); /* u8 at 27 */
uint8_t nmsg_res_fldr_get_dpc_mode(const uint8_t* msg); /* u8 at 28 */
uint16_t nmsg_res_fldr_get_msg_ver(const uint8_t* msg); /* u16 at 29 */
uint32_t nmsg_res_fldr_get_index_info(const uint8_t* msg); /* u32 at 20 */
void nmsg_req_fldr_set_lan_mode(uint8_t* msg, uint8_t v); /* u8 at 20 */
void nmsg_req_fldr_set_load_mode(uint8_t* msg, uint8_t v); /* u8 at 21 */
uint16_t nmsg_res_get_tab_mpp_info_get_raft_id(const uint8_t* msg); /* u16 at 20 */
void nmsg_req_fldr_set_identity(uint8_t* msg, uint32_t v); /* u32 at 20 */
void nmsg_req_fldr_set_gen_log(uint8_t* msg, uint32_t v); /* u32 at 24 */
void nmsg_req_fldr_set_sorted(uint8_t* msg, uint32_t v); /* u32 at 28 */
void nmsg_req_fldr_set_bdta_sz(uint8_t* msg, uint32_t v); /* u32 at 32 */
void nmsg_req_fldr_set_index_opt(uint8_t* msg, uint32_t v); /* u32 at 36 */
void nmsg_req_fldr_set_nompp(uint8_t* msg, uint32_t v); /* u32 at 40 */
void nmsg_req_fldr_set_charset(uint8_t* msg, uint32_t v); /* u32 at 44 */
void nmsg_req_fldr_set_blob_from_msg(uint8_t* msg, uint32_t v); /* u32 at 48 */
void nmsg_req_fldr_set_buffer_size(uint8_t* msg, uint32_t v); /* u32 at 52 */
void nmsg_req_fldr_set_buffer_num(uint8_t* msg, uint32_t v); /* u32 at 56 */
void nmsg_req_fldr_set_set_id(uint8_t* msg, uint16_t v); /* u16 at 60 */
void nmsg_req_fldr_set_n_bldrs(uint8_t* msg, uint16_t v); /* u16 at 62 */
void nmsg_req_fldr_nset_set_msg_ver(uint8_t* msg, uint16_t v); /* u16 at 20 */
uint32_t nmsg_res_fldr_get_tab_id(const uint8_t* msg); /* u32 at 20 */
void nmsg_req_fldr_ins_set_act_id(uint8_t* msg, uint32_t v); /* u32 at 20 */
void nmsg_req_fldr_clear_set_cmd(uint8_t* msg, uint32_t v); /* u32 at 20 */
uint32_t nmsg_res_fldr_clear_get_num(const uint8_t* msg); /* u32 at 20 */

/* The load options of a set request, passed through to the header unchanged. */
typedef struct vexa_fldr_set_vals {
    uint32_t identity;
    uint32_t gen_log;
    uint32_t sorted;
    uint32_t bdta_sz;
    uint32_t index_opt;
    uint32_t nompp;
    uint32_t charset;
    uint32_t blob_from_msg;
    uint32_t buffer_size;
    uint32_t buffer_num;
    uint16_t set_id;
    uint16_t n_bldrs;
} vexa_fldr_set_vals;

/* The LOB data header's length: 29 when its length field is all ones, else 21. */
uint32_t vexa_fldr_lob_head_len(const uint8_t* head);

int32_t vexa_req_fldr_get_tab_info(struct vhcon_t* con, msgbuf* buf, uint8_t flag_a,
                                   const char* schema, const char* table, uint16_t version,
                                   uint8_t flag_b);
/* Counts of the answer header and the body into dst. */
int32_t vexa_resp_fldr_get_tab_info(struct vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt,
                                    uint16_t* n_cols, uint16_t* n_hsub, uint16_t* n_vsub,
                                    uint8_t* huge, uint8_t* hashpartmap, uint8_t* dst,
                                    uint32_t room, uint32_t* len);
int32_t vexa_validate_fldr_get_tab_info(msgbuf* buf, struct vhcon_t* con);

int32_t vexa_req_fldr_get_index_info(struct vhcon_t* con, msgbuf* buf, const char* schema,
                                     const char* table, uint8_t flag1, uint8_t flag2,
                                     uint32_t option);
int32_t vexa_resp_fldr_get_index_info(struct vexa_diag* diag, msgbuf* buf,
                                      const vexa_cnvt_info* cnvt, uint32_t* n_index, uint8_t* dst,
                                      uint32_t room, uint32_t* len);

int32_t vexa_req_fldr_get_col_info(struct vhcon_t* con, msgbuf* buf, const char* schema,
                                   const char* table);
/* Without answer conversion the body as it came; with it the body rebuilt with
 * every name converted into the client's code page, *len the rebuilt size. */
int32_t vexa_resp_fldr_get_col_info(struct vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt,
                                    uint8_t* dst, uint32_t room, uint32_t* len);
int32_t vexa_validate_fldr_get_col_info(msgbuf* buf, struct vhcon_t* con);

/* in: u16 value, then u16 length and schema name, u16 length and table name;
 * a block that does not hold them gives -1 after VEXA_E_PARAMETER_VALUE. */
int32_t vexa_req_fldr_col_fun_info(struct vhcon_t* con, msgbuf* buf, const uint8_t* in,
                                   uint32_t in_len);
/* 0 with the body in dst; the server's negative code with its text in text
 * (NMSG_ERR_OUT_MAX bytes); VEXA_E_COMM_MSG for a body past room or a bad error
 * part. No diagnostic record. */
int32_t vexa_resp_fldr_col_fun_info(msgbuf* buf, const vexa_cnvt_info* cnvt, char* text,
                                    uint8_t* dst, uint32_t room, uint32_t* len);

int32_t vexa_req_fldr_get_mpp_info(struct vhcon_t* con, msgbuf* buf, uint8_t flag,
                                   const char* schema, const char* table, uint8_t lan_mode,
                                   uint8_t load_mode);
/* The body, then the raft id of the answer header: *len is the body + 2. */
int32_t vexa_resp_fldr_get_tab_mpp_info(struct vexa_diag* diag, msgbuf* buf,
                                        const vexa_cnvt_info* cnvt, uint8_t* dst, uint32_t room,
                                        uint32_t* len);

/* The column sequence block (n_seq entries of 6 bytes), the index block (its
 * first u32 counts 9-byte entries) and the column block (its first u32 is its
 * own length) are sent only when index_blk is given; col_blk may be null. */
int32_t vexa_req_fldr_set2(struct vhcon_t* con, msgbuf* buf, const char* schema, const char* table,
                           const vexa_fldr_set_vals* vals, const char* third, uint8_t opt1,
                           uint8_t huge_flag, uint8_t opt3, uint16_t n_seq, const uint8_t* seq,
                           const uint8_t* index_blk, const uint8_t* col_blk);
int32_t vexa_req_fldr_set_huge_sub(struct vhcon_t* con, msgbuf* buf, const char* schema,
                                   const char* sub_table, const vexa_fldr_set_vals* vals);
int32_t vexa_req_fldr_nset(msgbuf* buf, uint16_t msg_ver, const uint8_t* block, uint32_t len);
int32_t vexa_req_fldr_nset_huge_sub(msgbuf* buf, uint16_t msg_ver, const uint8_t* block,
                                    uint32_t len);
/* The answer of every set request. */
int32_t vexa_resp_fldr_set2(struct vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt);
/* As vexa_resp_fldr_set2, with the table id of the answer header. */
int32_t vexa_resp_fldr_set(struct vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt,
                           uint32_t* tab_id);

int32_t vexa_req_fldr_insert(msgbuf* buf, uint32_t act_id, const uint8_t* data, uint32_t len);
int32_t vexa_req_fldr_clear(msgbuf* buf, uint32_t sub_cmd);
int32_t vexa_resp_fldr_clear(struct vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt,
                             uint32_t* count, uint8_t* dst, uint32_t room, uint32_t* len);
int32_t vexa_req_clear_blob(msgbuf* buf, struct vhstmt_t* stmt);
int32_t vexa_req_fldr_fresh_identity(struct vhcon_t* con, msgbuf* buf, const char* schema,
                                     const char* table, int64_t value);

/* Command 63 when the header's length field is all ones or that length plus len
 * passes 0x7FFFFFFF as an unsigned 32-bit sum, else 62. Names as given. */
int32_t vexa_req_fldr_lob_put(msgbuf* buf, const char* schema, const char* table, uint16_t col,
                              const uint8_t* head, uint8_t flag, const uint8_t* data, uint32_t len);
/* The stored value's header into head (room for 29 bytes). */
int32_t vexa_resp_fldr_lob_put(struct vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt,
                               uint8_t* head);
int32_t vexa_validate_fldr_lob_put(msgbuf* buf, struct vhcon_t* con);

/* *result 1 (the table takes a fast insert) or 0; with 1 the names into schema
 * and table (129 bytes each, terminated) and the column numbers into cols, whose
 * room *n_cols gives on entry and which receives their count. A negative SQL code
 * reports the server's error with *result 0 and reads no names. */
int32_t vexa_resp_check_tab_fast_ins(struct vexa_diag* diag, msgbuf* buf,
                                     const vexa_cnvt_info* cnvt, int32_t* result, char* schema,
                                     char* table, uint16_t* n_cols, uint16_t* cols);
int32_t vexa_validate_check_tab_fast_ins(msgbuf* buf, struct vhcon_t* con);

XQ_EXTERN_C_END

#endif
