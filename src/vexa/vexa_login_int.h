/* Internal parts of login, failover, the request exchange, logout, the TCP detect
 * thread and the Kerberos module. */
#ifndef XQ_VEXA_LOGIN_INT_H
#define XQ_VEXA_LOGIN_INT_H

#include <stdint.h>

#include "vexa_con_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "xq/comm.h"
/* Sessions of the call interface: logging in to a server chosen from a server
 * list, the request exchange every call goes through, logout, transactions, kill
 * and liveness, and the Kerberos module that builds GSS-API login tokens.
 *
 * Public functions return the interface's codes: 0, 1 (success with
 * diagnostics), 99 (RADIUS challenge), -1 (error, diagnostics on the handle), -2
 * (bad handle). vexa_msg and vexa_msg_direct return VEXA_W_SUCCESS or a negative client
 * code. */

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

struct msgbuf;
struct utl_uid_ext;

/* One request/answer exchange on a connection: the answer is in the buffer. */
int32_t vexa_msg(void* con, struct msgbuf* buf);

/* ---- Kerberos ---- */

#define AUTH_KIND_KERBEROS 2

/* One GSS-API token with the context (and, accepting, the credential) behind it. */
typedef struct auth_info {
    uint64_t token_len;
    uint8_t* token;
    void* cred;
    void* ctx;
    int32_t cred_held;
    int32_t ctx_held;
} auth_info;

/* Loads the GSS-API library; 1 when Kerberos is available. */
int32_t xq_auth_init(void);
void xq_auth_destroy(void);
/* The client token for the service principal of host, or null. */
auth_info* auth_gen_client_auth_info(int32_t kind, const char* host);
/* Accepts a client's token on this host's service principal; null when refused. */
auth_info* auth_gen_server_auth_info(int32_t kind, uint64_t len, const uint8_t* token);
/* The user part of the default credential's name (at most max characters) into
 * out (max + 1 bytes): 1, or 0. */
int32_t auth_get_cred_user_name(auth_info* info, uint32_t max, char* out);
void auth_info_free(auth_info* info);

XQ_EXTERN_C_END
#include "vexa_msg_codes.h"

extern "C" {

#define VEXA_MSG_MAX_LEN 0x1FFFFF80u
#define VEXA_LEVEL_NONE 0xFFFFu
#define VEXA_SWITCH_TEXT_LEN 4097
#define VEXA_WORK_INLINE 100
#define VEXA_WARN_REDIRECT VEXA_W_CON_SWITCHED

/* ---- exchange ---- */
int32_t vexa_msg_inner(vhcon_t* con, msgbuf* buf, int32_t rw_allowed);
/* The steps of the exchange, shared with the asynchronous send and receive.
 * before_send: entered with the exchange lock held; VEXA_W_SUCCESS with the side's port
 * in *port and the lock still held, or the exchange's code with the lock
 * released (VEXA_E_COMM_MSG_TOO_LONG, VEXA_E_ASYNC_SWITCH_STMT, VEXA_E_CON_NOT_OPEN, VEXA_E_SWITCHED, VEXA_E_STMT_INVALID, a redirect's failure). */
int32_t vexa_msg_before_send(vhcon_t* con, msgbuf* buf, comm_port** port);
/* Command 65 with the raw-I/O send, every other with the normal send. */
int32_t vexa_msg_send_only(vhcon_t* con, comm_port* port, msgbuf* buf);
/* Marks a switch-over as running (the caller holds the lock), and runs it once
 * the lock is released: VEXA_E_SWITCHED or VEXA_E_SWITCH_FAILED. */
void vexa_msg_start_switch(vhcon_t* con);
int32_t vexa_msg_run_switch(vhcon_t* con);
/* Everything after the receive (rc its result): validation, switch decision and
 * switch-over, VEXA_E_NETWORK, the read/write fallback (rw_allowed), -613. Entered with
 * the lock held, returns without it. *resend 1: the batch-error flag was set in
 * the request header and the caller sends the request again. */
int32_t vexa_msg_after_recv(vhcon_t* con, msgbuf* buf, int32_t rc, int32_t rw_allowed,
                            int32_t* resend);
int32_t vexa_msg_without_rw_switch(vhcon_t* con, msgbuf* buf);
int32_t vexa_msg_without_switch(vhcon_t* con, msgbuf* buf, int32_t side);
int32_t vexa_send_msg(vhcon_t* con, comm_port* port, msgbuf* buf);
int32_t vexa_send_msg_rio(vhcon_t* con, comm_port* port, msgbuf* buf);
int32_t vexa_recv_msg(vhcon_t* con, comm_port* port, msgbuf* buf);
/* direction 0 receive, 1 send. */
int32_t vexa_need_comm_again(comm_port* port, int32_t direction);
int32_t vexa_is_trx_cmd(uint16_t cmd);
/* Whether the answer (len bytes received) asks for a switch-over; may set the
 * redirect and SWITCH_TO state of the connection. */
int32_t vexa_stat_need_swich(vhcon_t* con, int32_t side, const uint8_t* msg, uint32_t len);
int32_t vexa_retcode_is_net_error(int32_t code);
int32_t vexa_redirect_con_if_necessary(vhcon_t* con, int32_t* switched);
int32_t vexa_rebuild_stmt(vhcon_t* con);
/* One statement on the new server, on the caller's buffer: allocated again, then a
 * new default cursor name, or the application's name sent again. 70000, the
 * failing code (a refused name: the server's code, the statement freed on the
 * server), or VEXA_E_NETWORK when the session broke. */
int32_t vexa_rebuild_stmt_low(vhstmt_t* stmt, msgbuf* buf);
/* 1 when the statement's cursor name is its default one ("XQ7CUR" and its id on
 * the primary, also while a switch-over left it without server statement; without
 * regard to case). */
int32_t vexa_stmt_cur_is_def(const vhstmt_t* stmt);
/* The statement's cursor name sent again (without switch-over, on the primary):
 * 70000, the exchange's code, or the server's negative SQL code (its text added to
 * the statement's diagnostics). */
int32_t vexa_rebuild_curname(vhstmt_t* stmt, msgbuf* buf);
/* STMT_FREE of the statement on the primary without switch-over; afterwards the
 * statement has no server statement. The exchange's code. */
int32_t vexa_notify_free_stmt(vhstmt_t* stmt, msgbuf* buf);
/* PREPARE again on the primary of a statement prepared before a redirect, with
 * its stored text, on the caller's buffer: 0, -1 (the failure kept in the
 * statement's diagnostics) or the exchange's code (VEXA_E_NETWORK: the session broke). */
int32_t vexa_prepare_for_rebuild_stmt(vhstmt_t* stmt, msgbuf* buf);
void vexa_exch_lock(vhcon_t* con);
void vexa_exch_unlock(vhcon_t* con);

/* ---- failover ---- */
void vexa_adjust_switch_level(uint16_t login_mode, uint16_t mode, uint16_t state,
                              uint8_t stdby_stat, uint16_t* level);
int32_t vexa_switch_server(vhcon_t* con, char* text, const vexa_server_addr* addr);
int32_t vexa_login_succ_switch(vhcon_t* con, int32_t start);
int32_t vexa_comm_switch(vhcon_t* con);
int32_t vexa_get_valid_svr(int32_t pos, vexa_con_svc* svc, const char* svc_name);
void vexa_clear_con_port(vhcon_t* con);
/* The text of the connection's language (zhs Simplified Chinese, zht
 * Traditional Chinese, en English) in its code page into out (cap bytes). */
void vexa_error_msg_build(vhcon_t* con, const char* zhs, const char* zht, const char* en, char* out,
                          uint32_t cap);
/* The login messages: 0 no matching server, 1 only control nodes. */
void vexa_login_msg_build(vhcon_t* con, int32_t which, char* out, uint32_t cap);

/* ---- login ---- */
int32_t vexa_login_inner(vhcon_t* con, const char* server, const char* user, const char* pwd);
int32_t vexa_login2_inner(vhcon_t* con, const char* server, const char* user, const char* pwd,
                          const struct utl_uid_ext* ext);
int32_t vexa_is_valid_login_arg(vhcon_t* con, const char* server, const char* user,
                                const char* pwd);
int32_t vexa_chg_user_pwd(vhcon_t* con);
int32_t vexa_add_warn_if_necessary(vhcon_t* con);
int32_t vexa_get_ini_info(vhcon_t* con);
void vexa_set_con_login(vhcon_t* con);
void vexa_set_con_logout(vhcon_t* con);
int32_t vexa_extend_con_svr_opt(vhcon_t* con, uint32_t capacity);
void vexa_reset_con_svr_opt(vhcon_t* con);
void vexa_adjust_svc_conf_if_necessary(vhcon_t* con);
int32_t vexa_try_login(vhcon_t* con, int32_t side);
int32_t vexa_connect_startup(vhcon_t* con, int32_t side);
int32_t vexa_connect_login(vhcon_t* con, int32_t side);
auth_info* vexa_kerberos_auth(vhcon_t* con, int32_t* required);
void vexa_logout_ukey(vhcon_t* con, int32_t side);
/* The default certificate directory for a user name: 1, or 0 for a name that
 * would leave "./client_ssl". */
int32_t vexa_login_default_ssl_dir(const char* user, char* out, uint32_t cap);

/* ---- transport security ---- */
/* The connection's certificate directory and key password, kept in its record
 * (null leaves one as it is); get fills path (257 bytes) and pwd (513 bytes) and
 * answers 1 when either is set; clear wipes both. */
void vexa_login_ssl_set(vhcon_t* con, const char* path, const char* pwd);
int32_t vexa_login_ssl_get(const vhcon_t* con, char* path, char* pwd);
void vexa_login_ssl_clear(vhcon_t* con);
/* 1 when the connection asks for TLS itself: TLS=(1), a certificate directory or a
 * key password. */
int32_t vexa_login_tls_asked(const vhcon_t* con);
/* 1 for the encryption kinds that encrypt the session and check the server's
 * certificate; a connection that asks for TLS accepts only these. */
int32_t vexa_login_kind_verifies(uint32_t kind);
/* TLS on the side's connected port after STARTUP: VEXA_W_SUCCESS or a client code.
 * The user name reaches the TLS context in UTF-8; *why is set to the text of the
 * failure when there is more to say than the code's own text, else null. */
int32_t vexa_login_tls(vhcon_t* con, int32_t side, const char** why);

/* ---- logout and transactions ---- */
int32_t vexa_logout_inner(vhcon_t* con);
int32_t vexa_logout_low(vhcon_t* con);
int32_t vexa_commit_inner(vhcon_t* con);
int32_t vexa_rollback_inner(vhcon_t* con);
void vexa_disconn(vhcon_t* con);
void vexa_set_port_alive_false(vhcon_t* con);
void vexa_disconn_low(vhcon_t* con);
int32_t vexa_con_is_active(vhcon_t* con);
int32_t vexa_con_is_active_low(vhcon_t* con);
int32_t vexa_server_is_alive_inner(const char* server, uint16_t port);

/* ---- TCP detect ---- */
void vexa_add_port_tcp_detect(comm_port* port);
void vexa_tcp_detect_thread(void);
/* The detect state and one server node of it (host, port, waiting ports). */
typedef struct vexa_tcp_detect_state vexa_tcp_detect_state;
typedef struct vexa_tcp_detect_node vexa_tcp_detect_node;
/* Under the detect mutex: takes over the waiting ports of the first node after
 * *cursor (the first node when *cursor is null) that has any. *cursor receives that
 * node (null when none had any) and *ports its ports oldest first, which the caller
 * frees through the library's registry; the count. */
uint32_t vexa_tcp_detect_get_port(vexa_tcp_detect_state* state, vexa_tcp_detect_node** cursor,
                                  comm_port*** ports);

/* ---- Kerberos ---- */
int32_t auth_get_service_name(const char* host, char* out, uint32_t size);
int32_t auth_get_fqdn(const char* host, char* out);
}

#endif
