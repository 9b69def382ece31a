/* Internal parts of the client protocol code: what the builders and parsers share
 * beyond the public header. */
#ifndef XQ_VEXA_MSG_INTERNAL_H
#define XQ_VEXA_MSG_INTERNAL_H

#include <stdint.h>

#include "xq/cpu.h"
#include "vexa_msg_int.h"
#include "vexa_msg_codes.h"

/* A bounded reader over an answer: every read checks the end first and a failed
 * read marks the reader bad and yields 0, so a parser never reads past what was
 * received. */
struct vexa_rd {
    const uint8_t* msg;
    uint32_t pos;
    uint32_t end;
    bool bad;

    bool has(uint32_t n) const { return !bad && n <= end - pos; }
    bool more() const { return !bad && pos < end; }
    uint8_t u8()
    {
        if (!has(1)) {
            bad = true;
            return 0;
        }
        return cpu_read_1byte(msg + pos++);
    }
    uint16_t u16()
    {
        if (!has(2)) {
            bad = true;
            return 0;
        }
        uint16_t v = cpu_read_2bytes(msg + pos);
        pos += 2;
        return v;
    }
    uint32_t u32()
    {
        if (!has(4)) {
            bad = true;
            return 0;
        }
        uint32_t v = cpu_read_4bytes(msg + pos);
        pos += 4;
        return v;
    }
    uint64_t u64()
    {
        if (!has(8)) {
            bad = true;
            return 0;
        }
        uint64_t v = cpu_read_lint64(msg + pos);
        pos += 8;
        return v;
    }
    /* n bytes in place, or null. */
    const uint8_t* bytes(uint32_t n)
    {
        if (!has(n)) {
            bad = true;
            return nullptr;
        }
        const uint8_t* p = msg + pos;
        pos += n;
        return p;
    }
    /* A length-prefixed text of at most max bytes: its bytes in place and *n. */
    const uint8_t* text4(uint32_t max, uint32_t* n)
    {
        *n = u32();
        if (bad || *n > max) {
            bad = true;
            *n = 0;
            return nullptr;
        }
        return bytes(*n);
    }
};

/* A reader over the body of the answer in buf: from 64 to the smaller of 64 + the
 * body length and the received length. */
vexa_rd vexa_rd_answer(const msgbuf* buf);

/* The frame of an answer that must be exactly as long as its head says, and its
 * error form: VEXA_E_COMM_MSG for a bad frame or error part, VEXA_W_SUCCESS for a valid error
 * answer, 0 when the body is the caller's to check. */
int32_t vexa_validate_answer_head(const msgbuf* buf);

extern "C" {

typedef struct vhstmt_t vhstmt_t;
typedef struct vhcon_t vhcon_t;

/* Client codes of the protocol code. */
#define VEXA_EC_OUT_OF_MEMORY VEXA_E_OUT_OF_MEMORY
#define VEXA_EC_NET_FAIL VEXA_E_NETWORK
#define VEXA_EC_SOCKET_FAIL VEXA_E_SOCKET_CREATE
#define VEXA_EC_SVR_VERSION VEXA_E_SERVER_VERSION
#define VEXA_EC_ATTR_VALUE VEXA_E_ATTR_VALUE
#define VEXA_EC_MSG_ENCRYPT VEXA_E_MSG_ENCRYPT
#define VEXA_EC_MSG_DECRYPT VEXA_E_MSG_DECRYPT
#define VEXA_EC_UKEY_NAME VEXA_E_UKEY_NAME
#define VEXA_EC_UKEY_PIN VEXA_E_UKEY_PIN
#define VEXA_EC_UKEY_CERT VEXA_E_UKEY_CERTIFICATION
#define VEXA_EC_USER_PWD VEXA_E_USER_OR_PASSWORD
#define VEXA_EC_COMM_ENGINE VEXA_E_COMM_ENGINE
#define VEXA_EC_INVALID_MSG VEXA_E_COMM_MSG
#define VEXA_EC_DEVICE VEXA_E_CRYPTO_DEVICE
#define VEXA_EC_UKEY_CONF VEXA_E_UKEY_NOT_CONFIGURED
#define VEXA_WARN_ATTR_CHANGED VEXA_W_CON_ATTR_CHANGED
#define VEXA_WARN_RADIUS VEXA_W_RADIUS_CHALLENGE
#define VEXA_WARN_DTFMT_LONG VEXA_W_DTFMT_TOO_LONG

/* Where the login key exchange keeps its values in a port's key area: own private
 * and public Diffie-Hellman values, and the shared session key the envelope uses. */
#define VEXA_PORT_DH_PRIV_OFF 0
#define VEXA_PORT_DH_PUB_OFF 64

typedef struct vexa_con_svr_info vexa_con_svr_info;

/* The login certificate path of a side: the server block's, else the
 * connection's LOGIN_CERTIFICATE; empty when none. */
const char* vexa_msg_login_cert(const vhcon_t* con, const vexa_con_svr_info* svr);
/* STARTUP and LOGIN header fields. */
void vexa_startup_set_msghead(vhcon_t* con, vexa_con_svr_info* svr, msgbuf* buf);
void vexa_login_set_head(vhcon_t* con, vexa_con_svr_info* svr, msgbuf* buf);
/* The connection-option text of LOGIN (body item 9): 0, or VEXA_E_ATTR_VALUE when it cannot
 * travel in its 16-bit length. */
int32_t vexa_set_esvr_option(msgbuf* buf, vhcon_t* con, const char* app_name,
                             vexa_con_svr_info* svr);

/* The server version text of a LOGIN answer at *pos (u32 n, at most 128 bytes)
 * into out; *pos moves past it. 0 or VEXA_E_COMM_MSG. */
int32_t vexa_resp_login_resolve_svr_ver(const uint8_t* msg, uint32_t end, uint32_t* pos, char* out,
                                        uint32_t cap, uint32_t* out_len);
/* LOGIN answer header fields into the server block, the connection and the port. */
void vexa_login_get_head(vhcon_t* con, vexa_con_svr_info* svr, const uint8_t* msg);
/* A date format of a LOGIN answer converted by the answer mode into out (76
 * bytes): 0, or VEXA_W_DTFMT_TOO_LONG (warning added to diag, out empty) when it does not fit in
 * 75 bytes. */
int32_t vexa_cvt_dtfmt_str(struct vexa_diag* diag, vhcon_t* con, const uint8_t* text, uint32_t len,
                           char* out, uint32_t* out_len);
/* Parses every non-empty date format of the connection again with its decimal
 * character. */
void vexa_set_dtfmt(vhcon_t* con);

/* The connection's conversion settings. */
void vexa_con_get_cnvt(const vhcon_t* con, vexa_cnvt_info* out);
/* An answer text converted by the answer mode into out (at most cap - 1 bytes,
 * terminated); by_lang picks the source code page of mode 2 by message language
 * as for error texts. The converter's result: negative when the text could not be
 * converted, 101 when it did not fit. */
int32_t vexa_msg_cvt_resp(const vexa_cnvt_info* cnvt, int32_t by_lang, const uint8_t* src,
                          uint32_t len, char* out, uint32_t cap, uint32_t* out_len);
/* A request text converted by the request mode, the same results. */
int32_t vexa_msg_cvt_req(const vexa_cnvt_info* cnvt, const uint8_t* src, uint32_t len, char* out,
                         uint32_t cap, uint32_t* out_len);

/* Test seam: while non-zero, no heap segment can be had (as when memory is
 * exhausted). */
extern int32_t vexa_msgbuf_seam_fail;

/* The statement's id on the server of a side (0xFFFFFFFF while it has none), and
 * recording one. */
uint32_t vexa_stmt_get_stmtid(const vhstmt_t* stmt, int32_t side);
void vexa_stmt_set_stmtid(vhstmt_t* stmt, int32_t side, uint32_t id);
/* Whether the server's column descriptions of the statement carry base column
 * names (STMT_ALLOCATE answer). */
uint8_t vexa_stmt_get_new_col_desc_flag(const vhstmt_t* stmt);
void vexa_stmt_set_new_col_desc_flag(vhstmt_t* stmt, uint8_t flag);
}

#endif
