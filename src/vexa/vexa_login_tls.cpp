// Transport security of a login: the TLS or TLCP client of the communication
// layer on the connected port, with the certificate directory of the login user,
// and the per-connection certificate options.
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "vexa_login_int.h"
#include "xq/ucvt.h"
#include "xq/utl.h"
#include "xq/vio.h"
#include "vexa_msg_codes.h"

namespace {

// Guards every connection's certificate directory and key password: a cancel
// reads them from another thread while a login may be filling them in.
pthread_mutex_t g_opts_mutex = PTHREAD_MUTEX_INITIALIZER;

// The client certificate names its user in UTF-8, so the name is compared in that
// form whatever the connection's code page. A name without a UTF-8 form, or whose
// form does not fit the context's 128 bytes, is refused rather than compared cut:
// a cut name could match the certificate of another user.
const char*
user_as_utf8(const vhcon_t* con, const char* user, char* out, size_t cap)
{
    static constexpr char kNotValid[] =
        "Init SSL context error: the user name is not valid in the connection's code page, "
        "so it has no UTF-8 form to compare with the client certificate";
    static constexpr char kTooLong[] =
        "Init SSL context error: the user name is longer than 128 bytes in UTF-8";
    const size_t n = strlen(user);
    const size_t room = cap - 1 < 128 ? cap - 1 : 128;
    if (con->local_code == PG_UTF8) {
        if (n > room) {
            return kTooLong;
        }
        memcpy(out, user, n + 1);
        return nullptr;
    }
    uint64_t consumed = 0;
    uint64_t written = 0;
    const int32_t rc = xq_LocalToUtf(user, n, static_cast<pg_encoding>(con->local_code), out, room,
                                     nullptr, &consumed, &written);
    if (rc == 101) {
        return kTooLong;
    }
    if (rc != 0 || consumed != n) {
        return kNotValid;
    }
    out[written] = '\0';
    return nullptr;
}

}  // namespace

extern "C" {

void
vexa_login_ssl_set(vhcon_t* con, const char* path, const char* pwd)
{
    pthread_mutex_lock(&g_opts_mutex);
    if (path != nullptr) {
        snprintf(con->ssl_path, sizeof(con->ssl_path), "%s", path);
    }
    if (pwd != nullptr) {
        snprintf(con->ssl_pwd, sizeof(con->ssl_pwd), "%s", pwd);
    }
    pthread_mutex_unlock(&g_opts_mutex);
}

int32_t
vexa_login_ssl_get(const vhcon_t* con, char* path, char* pwd)
{
    pthread_mutex_lock(&g_opts_mutex);
    memcpy(path, con->ssl_path, sizeof(con->ssl_path));
    memcpy(pwd, con->ssl_pwd, sizeof(con->ssl_pwd));
    int32_t found = con->ssl_path[0] != '\0' || con->ssl_pwd[0] != '\0' ? 1 : 0;
    pthread_mutex_unlock(&g_opts_mutex);
    return found;
}

void
vexa_login_ssl_clear(vhcon_t* con)
{
    pthread_mutex_lock(&g_opts_mutex);
    explicit_bzero(con->ssl_path, sizeof(con->ssl_path));
    explicit_bzero(con->ssl_pwd, sizeof(con->ssl_pwd));
    pthread_mutex_unlock(&g_opts_mutex);
}

int32_t
vexa_login_tls_asked(const vhcon_t* con)
{
    if (con->tls == 1) {
        return 1;
    }
    char path[257], pwd[513];
    vexa_login_ssl_get(con, path, pwd);
    int32_t asked = path[0] != '\0' || pwd[0] != '\0' ? 1 : 0;
    memset(pwd, 0, sizeof(pwd));
    return asked;
}

int32_t
vexa_login_kind_verifies(uint32_t kind)
{
    // Kinds 1 and 5 check the server against the CA file and its name, kind 3
    // against the GmSSL root file. Kind 2 sends the messages in clear after the
    // handshake, kind 4 checks no certificate, kind 6 loads no CA.
    return kind == 1 || kind == 3 || kind == 5 ? 1 : 0;
}

int32_t
vexa_login_tls(vhcon_t* con, int32_t side, const char** why)
{
    *why = nullptr;
    vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    vexa_con_svr_info* pri = con->svr[0];
    uint32_t kind = svr->key.encrypt_type;
    comm_port* port = svr->port;
    char path[257], pwd[513];
    vexa_login_ssl_get(con, path, pwd);
    if (kind == 3) {
        // TLCP over GmSSL: the client finds its default directory from the name.
        int32_t err = 0;
        void* ctx =
            vio_gmssl_client_startup(pri->key.user, svr->key.str_case_sensitive, &err, path, pwd);
        memset(pwd, 0, sizeof(pwd));
        if (ctx == nullptr) {
            return VEXA_E_SSL_INIT;
        }
        port->gmssl_sess = ctx;
        if (!vio_gmssl_client_connect(ctx, &port->vio, port->conn_timeout)) {
            vio_gmssl_client_close(ctx);
            port->gmssl_sess = nullptr;
            return VEXA_E_NETWORK;
        }
        return VEXA_SUCCESS;
    }
    const char* user = pri->key.user;
    size_t ulen = strlen(user);
    if (ulen >= 3 && user[0] == '/' && user[1] == '/') {
        user += 2;
    } else if (ulen >= 1 && user[0] == '/') {
        user += 1;
    }
    char dir[300];
    if (path[0] != '\0') {
        snprintf(dir, sizeof(dir), "%s", path);
    } else if (!vexa_login_default_ssl_dir(user, dir, sizeof(dir))) {
        memset(pwd, 0, sizeof(pwd));
        return VEXA_E_SSL_INIT;
    }
    // Kinds 4 and 5 send no client certificate; the TLCP context takes no name.
    char name[129] = "";
    if (kind != 4 && kind != 5 && kind != 6) {
        *why = user_as_utf8(con, user, name, sizeof(name));
        if (*why != nullptr) {
            memset(pwd, 0, sizeof(pwd));
            return VEXA_E_SSL_INIT;
        }
    }
    int32_t err = 0;
    // Kind 6 is TLCP over the TLS library; its context is handled as a TLS one.
    void* ctx =
        kind == 6
            ? vio_ssl_tlcp_client_startup(&err, dir)
            : vio_ssl_client_startup(name, svr->key.str_case_sensitive, &err, dir, nullptr, nullptr,
                                     pwd, svr->key.ssl_security_level, static_cast<int32_t>(kind));
    memset(pwd, 0, sizeof(pwd));
    if (ctx == nullptr) {
        return VEXA_E_SSL_INIT;
    }
    // The port owns the context from here and releases it with itself.
    vio_ssl_client_close(port->ssl_sess);
    port->ssl_sess = ctx;
    if ((kind == 1 || kind == 5) && vio_ssl_client_set_host(ctx, port->host) != 1) {
        return VEXA_E_NETWORK;
    }
    if (!vio_ssl_client_connect(ctx, &port->vio, port->conn_timeout, static_cast<int32_t>(kind))) {
        return VEXA_E_NETWORK;
    }
    switch (vio_ssl_client_login_verify(&port->vio, static_cast<int32_t>(kind))) {
    case -990:
        return VEXA_E_SSL_CERT_EXPIRED;
    case -991:
        return VEXA_E_SSL_CERT_NOT_YET_VALID;
    default:
        return VEXA_SUCCESS;
    }
}

}  // extern "C"
