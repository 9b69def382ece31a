/* Sessions of the call interface: logging in to a server chosen from a server
 * list, the request exchange every call goes through, logout, transactions, kill
 * and liveness, and the Kerberos module that builds GSS-API login tokens.
 *
 * Public functions return the interface's codes: 0, 1 (success with
 * diagnostics), 99 (RADIUS challenge), -1 (error, diagnostics on the handle), -2
 * (bad handle). vexa_msg and vexa_msg_direct return 70000 or a negative client
 * code. */
#ifndef XQ_VEXA_LOGIN_H
#define XQ_VEXA_LOGIN_H

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

struct msgbuf;
struct utl_uid_ext;

XQ_API int32_t vexa_login(void* con, const char* server, const char* user, const char* pwd);
XQ_API int32_t vexa_login2(void* con, const char* server, const char* user, const char* pwd,
                           const struct utl_uid_ext* ext);
XQ_API int32_t vexa_logout(void* con);
XQ_API int32_t vexa_commit(void* con);
XQ_API int32_t vexa_rollback(void* con);
XQ_API int32_t vexa_kill_con(void* con);
/* 1 when a server of the text accepts a transport connection, else 0. */
XQ_API int32_t vexa_server_is_alive(const char* server, uint16_t port);

/* One request/answer exchange on a connection: the answer is in the buffer. */
XQ_API int32_t vexa_msg(void* con, struct msgbuf* buf);
/* The loader's exchange: msg (len bytes, 4 spare bytes after it) is sent as it
 * stands; the answer is received into *ans (at least *ans_cap bytes on entry, a
 * block of the library environment's memory replacing it when larger, which the
 * caller frees with mem_free) and its length stored in *ans_len. */
XQ_API int32_t vexa_msg_direct(void* con, uint8_t* msg, uint32_t len, uint8_t** ans,
                               uint32_t ans_cap, uint32_t* ans_len);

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
XQ_API int32_t xq_auth_init(void);
XQ_API void xq_auth_destroy(void);
/* The client token for the service principal of host, or null. */
XQ_API auth_info* auth_gen_client_auth_info(int32_t kind, const char* host);
/* Accepts a client's token on this host's service principal; null when refused. */
XQ_API auth_info* auth_gen_server_auth_info(int32_t kind, uint64_t len, const uint8_t* token);
/* The user part of the default credential's name (at most max characters) into
 * out (max + 1 bytes): 1, or 0. */
XQ_API int32_t auth_get_cred_user_name(auth_info* info, uint32_t max, char* out);
XQ_API void auth_info_free(auth_info* info);

XQ_EXTERN_C_END

#endif
