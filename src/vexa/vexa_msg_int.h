/* Client protocol messages: the 64-byte header with one accessor per field, the
 * segmented message buffer in which requests are built and answers received, the
 * builders and parsers of STARTUP, LOGIN and the simple commands, answer
 * validation, and the writers of the shared answer parts that server programs
 * (and the test peer) use.
 *
 * Wire notation: every integer little-endian and unaligned; a body text is a u32
 * length followed by that many bytes without terminator unless a field says
 * otherwise. */
#ifndef XQ_VEXA_MSG_H
#define XQ_VEXA_MSG_H

#include <stddef.h>
#include <stdint.h>

#include "xq/cpu.h"
#include "xq/export.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

/* ---------------------------------------------------------------- header */

#define NMSG_HEAD_LEN 64
#define NMSG_OFF_STMTID 0
#define NMSG_OFF_CMD 4 /* request: command; answer: return code */
#define NMSG_OFF_LEN 6 /* body length, header excluded */
#define NMSG_OFF_SQLCODE 10
#define NMSG_OFF_SVR_MODE 14
#define NMSG_OFF_RESERVED 16 /* answer: offset of the extra-information block */
#define NMSG_OFF_CPR 18 /* communication layer */
#define NMSG_OFF_CHECK 19 /* communication layer */
#define NMSG_STMTID_NONE 0xFFFFFFFFu

/* Command codes of requests. */
#define NMSG_CMD_LOGIN 1
#define NMSG_CMD_LOGOUT 2
#define NMSG_CMD_STMT_ALLOCATE 3
#define NMSG_CMD_STMT_FREE 4
#define NMSG_CMD_PREPARE 5
#define NMSG_CMD_EXECUTE 6
#define NMSG_CMD_FETCH 7
#define NMSG_CMD_COMMIT 8
#define NMSG_CMD_ROLLBACK 9
#define NMSG_CMD_EXECUTE2 13
#define NMSG_CMD_CLOSE_STMT 17
#define NMSG_CMD_EXPLAIN 21
#define NMSG_CMD_CHECK_TAB_FAST_INS 23
#define NMSG_CMD_PASSWD_CHG 25
#define NMSG_CMD_SESSISO 52
#define NMSG_CMD_LIVE_CHECK 70
#define NMSG_CMD_STARTUP 200

/* Return codes of answers (header offset 4). */
#define NMSG_RET_STARTUP 228
#define NMSG_RET_ERROR 187 /* STARTUP and LOGIN answers with a negative SQL code */
#define NMSG_RET_LOGIN 163
#define NMSG_RET_RADIUS 167
#define NMSG_RET_HEARTBEAT 269

/* Limits of the error part and of the extra-information block. */
#define NMSG_ERR_FIELD_MAX 128
#define NMSG_ERR_TEXT_MAX 2048
#define NMSG_ERR_OUT_MAX 4096 /* converted error text, terminator included */
#define NMSG_EXTRA_NAME_MAX 128

/* The message version the client announces in STARTUP. */
#define NMSG_CLIENT_MSG_VER 22

/* Common fields. Every accessor reads or writes one field of the message that
 * starts at msg. REQUIRES: msg holds at least the 64-byte header. */
void nmsg_req_set_stmtid(uint8_t* msg, uint32_t v); /* u32 at 0 */
uint32_t nmsg_req_get_stmtid(const uint8_t* msg); /* u32 at 0 */
void nmsg_req_set_cmd(uint8_t* msg, uint16_t v); /* u16 at 4 */
uint16_t nmsg_req_get_cmd(const uint8_t* msg); /* u16 at 4 */
void nmsg_req_set_len(uint8_t* msg, uint32_t v); /* u32 at 6 */
uint32_t nmsg_req_get_len(const uint8_t* msg); /* u32 at 6 */
uint32_t nmsg_res_get_stmtid(const uint8_t* msg); /* u32 at 0 */
void nmsg_res_set_stmtid(uint8_t* msg, uint32_t v); /* u32 at 0 */
uint16_t nmsg_res_get_ret(const uint8_t* msg); /* u16 at 4 */
void nmsg_res_set_ret(uint8_t* msg, uint16_t v); /* u16 at 4 */
uint32_t nmsg_res_get_len(const uint8_t* msg); /* u32 at 6 */
void nmsg_res_set_len(uint8_t* msg, uint32_t v); /* u32 at 6 */
int32_t nmsg_res_get_sqlcode(const uint8_t* msg); /* i32 at 10 */
void nmsg_res_set_sqlcode(uint8_t* msg, int32_t v); /* i32 at 10 */
uint16_t nmsg_res_get_svr_mode(const uint8_t* msg); /* u16 at 14 */
void nmsg_res_set_svr_mode(uint8_t* msg, uint16_t v); /* u16 at 14 */
uint16_t nmsg_res_get_reserved(const uint8_t* msg); /* u16 at 16 */
void nmsg_res_set_reserved(uint8_t* msg, uint16_t v); /* u16 at 16 */

void nmsg_req_startup_set_encrypt_type(uint8_t* msg, uint32_t v); /* u32 at 20 */
void nmsg_req_startup_set_msgcpr_type(uint8_t* msg, uint32_t v); /* u32 at 24 */
void nmsg_req_startup_set_gen_keypair_flag(uint8_t* msg, uint8_t v); /* u8 at 28 */
void nmsg_req_startup_set_comm_enc_flag(uint8_t* msg, uint8_t v); /* u8 at 29 */
void nmsg_req_startup_set_rs_bdta_flag(uint8_t* msg, uint8_t v); /* u8 at 30 */
void nmsg_req_startup_set_msgcpr_fun_id(uint8_t* msg, uint8_t v); /* u8 at 31 */
void nmsg_req_startup_set_force_cert_enc(uint8_t* msg, uint8_t v); /* u8 at 32 */
void nmsg_req_startup_set_comm_crc_flag(uint8_t* msg, uint8_t v); /* u8 at 34 */
void nmsg_req_startup_set_msg_ver(uint8_t* msg, uint16_t v); /* u16 at 35 */
void nmsg_req_startup_set_ukey_cert_type(uint8_t* msg, uint8_t v); /* u8 at 37 */
void nmsg_req_startup_set_user_unencrypt(uint8_t* msg, uint8_t v); /* u8 at 38 */
void nmsg_req_startup_set_ukey_cert(uint8_t* msg, uint8_t v); /* u8 at 39 */
void nmsg_req_startup_set_tls(uint8_t* msg, uint8_t v); /* u8 at 40 */

uint32_t nmsg_res_startup_get_encrypt_type(const uint8_t* msg); /* u32 at 20 */
uint32_t nmsg_res_startup_err_get_svr_encoding(const uint8_t* msg); /* u32 at 20 */
uint32_t nmsg_res_startup_get_svr_encoding(const uint8_t* msg); /* u32 at 28 */
uint32_t nmsg_res_startup_get_msgcpr_type(const uint8_t* msg); /* u32 at 32 */
uint32_t nmsg_res_startup_get_sc_flag(const uint8_t* msg); /* u32 at 36 */
uint8_t nmsg_res_startup_get_gen_keypair_flag(const uint8_t* msg); /* u8 at 40 */
uint8_t nmsg_res_startup_get_comm_enc_flag(const uint8_t* msg); /* u8 at 41 */
uint8_t nmsg_res_startup_get_rs_bdta_flag(const uint8_t* msg); /* u8 at 42 */
uint8_t nmsg_res_startup_get_msgcpr_fun_id(const uint8_t* msg); /* u8 at 43 */
uint8_t nmsg_res_startup_get_comm_crc_flag(const uint8_t* msg); /* u8 at 45 */
uint8_t nmsg_res_startup_get_param_pos_name_flag(const uint8_t* msg); /* u8 at 46 */
uint8_t nmsg_res_startup_get_new_clt_type(const uint8_t* msg); /* u8 at 47 */
uint16_t nmsg_res_startup_get_msg_ver(const uint8_t* msg); /* u16 at 48 */
uint8_t nmsg_res_startup_get_ssl_security_level(const uint8_t* msg); /* u8 at 50 */
uint8_t nmsg_res_startup_get_ukey_cert_type(const uint8_t* msg); /* u8 at 51 */
uint8_t nmsg_res_startup_get_user_unencrypt(const uint8_t* msg); /* u8 at 52 */

void nmsg_req_login_set_env(uint8_t* msg, uint32_t v); /* u32 at 20 */
void nmsg_req_login_set_iso_level(uint8_t* msg, uint32_t v); /* u32 at 24 */
void nmsg_req_login_set_language(uint8_t* msg, uint32_t v); /* u32 at 28 */
void nmsg_req_login_set_read_only(uint8_t* msg, uint8_t v); /* u8 at 32 */
void nmsg_req_login_set_time_zone(uint8_t* msg, int16_t v); /* i16 at 33 */
void nmsg_req_login_set_session_timeout(uint8_t* msg, uint32_t v); /* u32 at 35 */
void nmsg_req_login_set_mpp_login(uint8_t* msg, uint8_t v); /* u8 at 39 */
void nmsg_req_login_set_standby(uint8_t* msg, uint8_t v); /* u8 at 40 */
void nmsg_req_login_set_new_lob_flag(uint8_t* msg, uint8_t v); /* u8 at 41 */
void nmsg_req_login_set_osauth_type(uint8_t* msg, uint8_t v); /* u8 at 42 */
void nmsg_req_login_set_llob_flag(uint8_t* msg, uint8_t v); /* u8 at 43 */
void nmsg_req_login_set_heart_beat(uint8_t* msg, uint8_t v); /* u8 at 44 */

uint32_t nmsg_res_login_get_max_data_len(const uint8_t* msg); /* u32 at 20 */
uint32_t nmsg_res_login_get_max_session(const uint8_t* msg); /* u32 at 24 */
uint8_t nmsg_res_login_get_ddl_auto_cmt(const uint8_t* msg); /* u8 at 28 */
uint32_t nmsg_res_login_get_iso_level(const uint8_t* msg); /* u32 at 29 */
uint8_t nmsg_res_login_get_str_case_sensitive(const uint8_t* msg); /* u8 at 33 */
uint8_t nmsg_res_login_get_back_slash(const uint8_t* msg); /* u8 at 34 */
uint16_t nmsg_res_login_get_svr_mode(const uint8_t* msg); /* u16 at 35 */
uint16_t nmsg_res_login_get_svr_stat(const uint8_t* msg); /* u16 at 37 */
uint8_t nmsg_res_login_get_c2p(const uint8_t* msg); /* u8 at 39 */
int16_t nmsg_res_login_get_db_tz(const uint8_t* msg); /* i16 at 40 */
uint8_t nmsg_res_login_get_resp_standby(const uint8_t* msg); /* u8 at 42 */
uint8_t nmsg_res_login_get_new_lob_flag(const uint8_t* msg); /* u8 at 43 */
uint32_t nmsg_res_login_get_fetch_pack_sz(const uint8_t* msg); /* u32 at 44 */
uint16_t nmsg_res_login_get_lifetime_remainder(const uint8_t* msg); /* u16 at 48 */
uint8_t nmsg_res_login_get_klt_master_flag(const uint8_t* msg); /* u8 at 50 */
uint8_t nmsg_res_login_get_llob_flag(const uint8_t* msg); /* u8 at 51 */
uint8_t nmsg_res_login_get_stdby_rstat(const uint8_t* msg); /* u8 at 52 */
uint8_t nmsg_res_login_get_heart_beat_timeout(const uint8_t* msg); /* u8 at 53 */
uint8_t nmsg_res_login_get_digit_as_number(const uint8_t* msg); /* u8 at 54 */
uint32_t nmsg_res_login_get_svr_ver_off(const uint8_t* msg); /* u32 at 55 */

void nmsg_req_alloc_stmt_set_new_col_desc_flag(uint8_t* msg, uint8_t v); /* u8 at 20 */
uint8_t nmsg_res_alloc_stmt_get_new_col_desc_flag(const uint8_t* msg); /* u8 at 20 */
void nmsg_req_sessiso_set_level(uint8_t* msg, uint32_t v); /* u32 at 20 */

/* ---------------------------------------------------------------- message buffer */

#define MSGBUF_KIND_CON 1 /* built into a connection record */
#define MSGBUF_KIND_OTHER 2 /* pooled and local buffers */
#define MSGBUF_FIRST_SEG_SIZE 32768u
#define MSGBUF_HEAP_SEG_SIZE 65536u
#define MSGBUF_INLINE_SIZE 65536u /* first send segment, then the inline receive area */
#define MSGBUF_RECV_INLINE_SIZE (MSGBUF_INLINE_SIZE - MSGBUF_FIRST_SEG_SIZE)

struct vhstmt_t;

/* One send segment; a heap segment is one allocation holding this descriptor and
 * its 65536 data bytes. */
typedef struct msgbuf_seg {
    uint8_t* data;
    uint32_t capacity;
    uint32_t used;
    struct msgbuf_seg* next;
} msgbuf_seg;

typedef struct msgbuf {
    int16_t kind;
    int32_t svr_side; /* -1 not chosen, 0 primary, 1 standby */
    uint64_t login_gen; /* the connection's login generation at the first send */
    struct vhstmt_t* stmt;
    uint32_t total_len; /* 64 + body bytes written */
    uint32_t capacity; /* 32768 + 65536 per heap segment */
    msgbuf_seg* cur;
    uint8_t inline_area[MSGBUF_INLINE_SIZE];
    msgbuf_seg first;
    uint8_t* recv; /* the inline receive area or a block of the environment */
    uint32_t recv_len; /* header + body as delivered */
    uint8_t* rio_data; /* raw-I/O attachment sent after the message */
    uint32_t rio_len;
    int32_t status; /* 0, or VEXA_E_OUT_OF_MEMORY once a segment could not be had */
    struct msgbuf* prev;
    struct msgbuf* next;
} msgbuf;

/* The message's first byte (the header) in the first segment. */
#define MSGBUF_HEAD(buf) ((buf)->first.data)

void msgbuf_init(msgbuf* buf, int16_t kind);
/* Readies a used buffer for the next request: header zeroed, segments emptied
 * (heap segments stay chained for reuse), statement, generation and raw-I/O
 * attachment cleared, side -1; a receive block that is not the inline area goes
 * back to the library environment's memory. */
void msgbuf_reset(msgbuf* buf);
/* Frees every heap segment and a non-inline receive block; the buffer may be
 * initialised again afterwards. */
void msgbuf_free_tail(msgbuf* buf);
void msgbuf_set_stmt(msgbuf* buf, struct vhstmt_t* stmt);
void msgbuf_set_ncmd(msgbuf* buf, uint16_t cmd);
/* Writes total length - 64 at header offset 6; builders call it last. */
void msgbuf_set_nlen(msgbuf* buf);
/* Appenders: the integer writers never split a value over two segments. A segment
 * that cannot be had stops every later writer and sets buf->status to VEXA_E_OUT_OF_MEMORY
 * (until the next reset); what was written before stays and counts. */
void msgbuf_write(msgbuf* buf, const void* bytes, uint32_t n);
void msgbuf_write_1byte(msgbuf* buf, uint8_t v);
void msgbuf_write_2bytes(msgbuf* buf, uint16_t v);
void msgbuf_write_4bytes(msgbuf* buf, uint32_t v);
void msgbuf_write_8bytes(msgbuf* buf, uint64_t v);
/* Inline forms of the 4- and 8-byte writers for loops that write many values
 * (row data, counts): a value that leaves room in the current segment is written
 * in place, anything else goes through the writer above. */
static inline void
msgbuf_put_4bytes(msgbuf* buf, uint32_t v)
{
    msgbuf_seg* s = buf->cur;
    uint32_t used = s->used;
    if (__builtin_expect(s->capacity - used > 4u, 1)) {
        cpu_write_4bytes(s->data + used, v);
        s->used = used + 4u;
        buf->total_len += 4u;
    } else {
        msgbuf_write_4bytes(buf, v);
    }
}

static inline void
msgbuf_put_8bytes(msgbuf* buf, uint64_t v)
{
    msgbuf_seg* s = buf->cur;
    uint32_t used = s->used;
    if (__builtin_expect(s->capacity - used > 8u, 1)) {
        cpu_write_lint64(s->data + used, v);
        s->used = used + 8u;
        buf->total_len += 8u;
    } else {
        msgbuf_write_8bytes(buf, v);
    }
}
/* 8 bytes with long_flag set, else the low 4 bytes. */
void msgbuf_write_lob_len(msgbuf* buf, int64_t len, int32_t long_flag);
/* A u32 length followed by the bytes. */
void msgbuf_write_text(msgbuf* buf, const void* bytes, uint32_t n);
/* Moves to the next segment, making one when there is none: 0 or VEXA_E_OUT_OF_MEMORY. */
int32_t msgbuf_get_new(msgbuf* buf);
/* Appends one heap segment to the chain: 0 or VEXA_E_OUT_OF_MEMORY. */
int32_t msgbuf_increase_1(msgbuf* buf);
/* Flips the server side (-1 and 1 become 0, 0 becomes 1) and, with a statement,
 * writes the statement's id on the new side at header offset 0. */
void msgbuf_switch_comm_svr(msgbuf* buf);
/* Copies the message (every segment's used bytes in order) into out: the length,
 * or 0 when cap is smaller than the total length. */
uint32_t msgbuf_copy_out(const msgbuf* buf, uint8_t* out, uint32_t cap);
/* Places an answer of len bytes in the inline receive area: 0, or VEXA_E_OUT_OF_MEMORY when it
 * does not fit (the exchange then hands over a block of its own). */
int32_t msgbuf_set_recv(msgbuf* buf, const uint8_t* msg, uint32_t len);

/* ---------------------------------------------------------------- answer parts */

struct vhcon_t;
struct vexa_diag;
struct vexa_con_svr_info;

/* Text conversion of one connection: client and server code pages, message
 * language and the two modes of vexa_need_cnvt (requests, answers). */
typedef struct vexa_cnvt_info {
    uint32_t local_code;
    uint32_t svr_code;
    uint32_t lang_id;
    uint8_t req_cnvt;
    uint8_t resp_cnvt;
} vexa_cnvt_info;

/* Reads the error part of an answer whose received length is msg_len: the error
 * text, converted by the answer mode, into out (at most cap - 1 bytes,
 * terminated; cap at most 4096 is used). Returns the offset just after the part,
 * or 0 when the part does not lie within msg_len (out empty). */
uint32_t vexa_resp_get_err_msg(const uint8_t* msg, uint32_t msg_len, const vexa_cnvt_info* cnvt,
                               char* out, uint32_t cap);
/* True for the server warning codes reported to the application. */
int32_t vexa_is_valid_warn_code(int32_t code);
/* Answer-text conversion by mode (1 UTF-8 to the client code page, 2 the server
 * code page to UTF-8, 3 GBK to GB18030, 4 GB18030 to GBK): the converter's
 * result; any other mode returns 0 and writes nothing. *out_len receives the
 * bytes written. */
int32_t vexa_charset_convert(uint32_t mode, uint32_t svr_code, uint32_t local_code,
                             const uint8_t* text, uint32_t len, uint8_t* out, uint32_t cap,
                             uint32_t* out_len);

/* ---------------------------------------------------------------- requests, answers
 *
 * Builders reset their buffer, write header and body and set the body length last.
 * Parsers read the answer in buf->recv (buf->recv_len bytes) and never read past
 * it, validated or not. Results as each line says; -1 means a diagnostic record
 * was added. */

/* STARTUP for the server side: 0 or -1 (record on the connection). */
int32_t vexa_req_startup(struct vhcon_t* con, msgbuf* buf, int32_t side);
int32_t vexa_resp_startup(struct vhcon_t* con, msgbuf* buf);
/* True for the hardware-key flags 0, 1 and 2. */
int32_t nmsg_check_ukey_flag(uint32_t flag);

/* LOGIN with an optional Kerberos token: 0 or -1 (record on the connection). */
int32_t vexa_req_login(struct vhcon_t* con, msgbuf* buf, const uint8_t* krb_token, uint32_t krb_len,
                       int32_t side);
/* 0, 1 (success with a warning), 99 (RADIUS challenge) or -1. */
int32_t vexa_resp_login(struct vhcon_t* con, msgbuf* buf);
int32_t vexa_resp_radius_challenge(struct vhcon_t* con, msgbuf* buf);
/* RSA encryption of a login text with the login certificate (2048-bit key, PKCS#1
 * v1.5): 0 with 256 bytes in out (cap at least 256) and *out_len, or VEXA_E_MSG_ENCRYPT. */
int32_t vexa_enc_with_login_cert(struct vhcon_t* con, const uint8_t* text, uint32_t len,
                                 uint8_t* out, uint32_t cap, uint32_t* out_len);
/* Password change: the body prepared by the hardware key. VEXA_W_SUCCESS or VEXA_E_OUT_OF_MEMORY. */
int32_t vexa_req_passwd_chg(msgbuf* buf, const uint8_t* bytes, uint32_t len);
int32_t vexa_resp_nsimple_for_vorn(struct vhcon_t* con, msgbuf* buf);

/* Header-only requests; VEXA_W_SUCCESS or VEXA_E_OUT_OF_MEMORY. */
int32_t vexa_req_nsimple(msgbuf* buf, uint16_t cmd, struct vhstmt_t* stmt);
/* 0, or -1 with the server's code and text added to diag. */
int32_t vexa_resp_nsimple(struct vexa_diag* diag, msgbuf* buf, const vexa_cnvt_info* cnvt);
int32_t vexa_req_alloc_stmt(msgbuf* buf);
/* The server's negative code (its text in err, at least 4096 bytes) or VEXA_W_SUCCESS. */
int32_t vexa_resp_alloc_stmt(struct vhstmt_t* stmt, msgbuf* buf, char* err);
int32_t vexa_resp_alloc_stmt_for_rwseparate(struct vhstmt_t* stmt, msgbuf* buf);
int32_t vexa_req_sessiso(msgbuf* buf, uint32_t level);
int32_t vexa_resp_commit(struct vhcon_t* con, msgbuf* buf);
int32_t vexa_resp_rollback(struct vhcon_t* con, msgbuf* buf);
/* The side of the next transaction under read/write separation. */
void vexa_resp_switch_con_svr(struct vhcon_t* con, int32_t side, uint32_t trx_state);
int32_t vexa_trx_is_over(uint32_t trx_state);
/* Replays a statement on the other server of a read/write pair: 0 or -1. */
int32_t vexa_syn_rw_sql(struct vhstmt_t* stmt, int32_t side, uint64_t login_gen, int32_t from_task);
int32_t vexa_resp_syn_rw(struct vhstmt_t* stmt, msgbuf* buf);

/* ---------------------------------------------------------------- validation
 *
 * VEXA_W_SUCCESS or VEXA_E_COMM_MSG; the frame runs only when the connection's MSG_VALIDATE flag is
 * set (a null connection counts as set). */

int32_t vexa_msg_validate(uint16_t cmd, msgbuf* buf, struct vhcon_t* con);
int32_t vexa_validate_need_switch(const uint8_t* msg);
/* The offset just after the error part, or -1. */
int32_t vexa_validate_err_msg(const uint8_t* msg);
int32_t vexa_validate_nsimple(msgbuf* buf);
int32_t vexa_validate_startup(msgbuf* buf, struct vhcon_t* con);
int32_t vexa_validate_login(msgbuf* buf, struct vhcon_t* con);

/* ---------------------------------------------------------------- server-side writers
 *
 * For server programs and the test peer; nothing in the libraries calls them.
 * They check nothing: the caller provides room for what they write and keeps the
 * client's limits (leading error texts 128 bytes, error text 2048, names 128).
 * Texts are NUL-terminated; null counts as empty. */

/* Writes the error part at msg + 64; returns 64 + the four lengths + 16. */
uint32_t msg_set_errmsg(uint8_t* msg, int32_t ignored, const char* text1, const char* text2,
                        const char* text3, const char* err);
/* As msg_set_errmsg; an error text of 1 to 1799 bytes is preceded by
 * "[raft:%d, inst:%d]". */
uint32_t msg_set_errmsg_with_raft_info(uint8_t* msg, int32_t ignored, const char* text1,
                                       const char* text2, const char* text3, const char* err,
                                       uint16_t raft, uint16_t inst);
/* Skips the three leading fields and copies at most 2048 bytes of the error text
 * into dst (2049 bytes) with a terminator; reads nothing past the body length in
 * the header. */
void nmsg_resp_get_err_msg(const uint8_t* msg, char* dst);

/* u32 table id, u16 column id; *out_len = 6. */
void msg_set_db_tab_col_id(uint8_t* out, uint32_t tab_id, uint16_t col_id, uint16_t* out_len);

struct ntype;

/* Flags of description records. */
#define MSG_DESC_AUTO_UNIQUE 0x1
#define MSG_DESC_LOB 0x2
#define MSG_DESC_ATTR4 0x4
#define MSG_DESC_PARA8 0x8
#define MSG_DESC_PARA_FE 0x10
#define MSG_DESC_PARA100 0x100
#define MSG_DESC_ENC 0x200
#define MSG_DESC_ATTR400 0x400
#define MSG_DESC_ATTR800 0x800
#define MSG_DESC_KEY_FLAG 0x1000

/* The first 12 bytes of a description record from a type descriptor. */
void msg_set_desinfo_ntype(uint8_t* out, const struct ntype* type);
/* One description record; base_name and table may be null (without a table the
 * schema is not written either); key_name is written with flag 0x200. */
void msg_set_desinfo(uint8_t* out, const struct ntype* type, const char* type_name,
                     uint32_t nullable, uint16_t flags, const char* name, const char* base_name,
                     const char* table, const char* schema, uint32_t unnamed, uint16_t direction,
                     uint16_t* out_len, uint32_t key_id, const char* key_name, uint8_t key_flag);

/* What the fillers take from a server's column and parameter records. */
typedef struct msg_fe_info {
    uint8_t on; /* the column or parameter is encrypted */
    const struct ntype* plain_type;
    const char* type_name;
    uint32_t key_id;
    const char* key_name;
    uint8_t key_flag;
} msg_fe_info;

typedef struct msg_pln_col {
    const struct ntype* type;
    const char* type_name;
    uint32_t nullable;
    const char* label; /* the column name as the statement labels it */
    const char* base_name; /* may be null */
    const char* table; /* may be null */
    const char* schema;
    uint8_t auto_unique;
    uint8_t attr_zero; /* 0 sets flag 0x4 */
    uint8_t attr400;
    uint8_t attr800;
    uint8_t is_lob;
    uint32_t tab_id;
    uint16_t col_id;
    msg_fe_info fe;
} msg_pln_col;

typedef struct msg_para {
    const struct ntype* type;
    const char* type_name;
    uint32_t nullable;
    const char* name; /* may be null */
    uint8_t direction;
    uint8_t attr8;
    uint8_t attr100;
    uint8_t attr_fe;
    msg_fe_info fe;
} msg_para;

/* A column description at msg + *offset; *offset moves past it and its LOB ids. */
void msg_fill_col_desc_by_pln(uint8_t* msg, uint32_t* offset, const msg_pln_col* col,
                              int32_t with_base_name, int32_t dec_mode, int32_t keep_tz_bit,
                              int32_t rowid_as_bigint, int32_t fe_on);
/* A parameter description at msg + offset; the offset after it. */
uint32_t msg_fill_para_desc(uint8_t* msg, uint32_t offset, const msg_para* para, int32_t dec_mode,
                            int32_t keep_tz_bit, int32_t rowid_as_bigint, int32_t fe_on);
/* Changes the descriptor in place for clients; a replacement type name or null.
 * who is 'C' for columns, 'P' for parameters. */
const char* msg_chg_ntype_if_necessary(struct ntype* type, int32_t who, int32_t dec_mode,
                                       int32_t keep_tz_bit, int32_t rowid_as_bigint);
/* The answer return type of a statement type (187 for a type not listed, 127 for
 * -1). */
uint16_t msg_cmd_from_stmt_type(int32_t stmt_type);

XQ_EXTERN_C_END

#endif
