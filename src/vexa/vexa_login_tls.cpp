// Transport security of a login: the TLS client over the system's libssl, loaded
// at run time, with the certificate directory of the login user. After the
// handshake the port's receive, send, close and free operations go through the
// TLS connection object. TLCP, over GmSSL or over the TLS library, takes its
// client contexts from the communication layer.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "vexa_login_int.h"
#include "vexa_mdl.h"
#include "xq/utl.h"
#include "vexa_msg_codes.h"

namespace {

// The libssl (and, through it, libcrypto) entry points the client uses.
struct ssl_api {
    void* lib;
    const void* (*TLS_client_method)(void);
    void* (*SSL_CTX_new)(const void*);
    void (*SSL_CTX_free)(void*);
    void (*SSL_CTX_set_verify)(void*, int, void*);
    int (*SSL_CTX_load_verify_locations)(void*, const char*, const char*);
    int (*SSL_CTX_set_default_verify_paths)(void*);
    void (*SSL_CTX_set_security_level)(void*, int);
    int (*SSL_CTX_use_certificate_chain_file)(void*, const char*);
    int (*SSL_CTX_use_PrivateKey_file)(void*, const char*, int);
    int (*SSL_CTX_check_private_key)(const void*);
    void (*SSL_CTX_set_default_passwd_cb_userdata)(void*, void*);
    void* (*SSL_new)(void*);
    void (*SSL_free)(void*);
    int (*SSL_set_fd)(void*, int);
    int (*SSL_connect)(void*);
    int (*SSL_read)(void*, void*, int);
    int (*SSL_peek)(void*, void*, int);
    int (*SSL_write)(void*, const void*, int);
    int (*SSL_pending)(const void*);
    int (*SSL_get_error)(const void*, int);
    int (*SSL_shutdown)(void*);
    long (*SSL_get_verify_result)(const void*);
    void* (*BIO_new_file)(const char*, const char*);
    int (*BIO_free)(void*);
    void* (*PEM_read_bio_X509)(void*, void*, void*, void*);
    void* (*X509_get_subject_name)(const void*);
    int (*X509_NAME_get_text_by_NID)(void*, int, char*, int);
    void (*X509_free)(void*);
};

ssl_api g_ssl;
int g_ssl_state = 0;  // 0 not tried, 1 loaded, -1 not available
pthread_mutex_t g_ssl_mutex = PTHREAD_MUTEX_INITIALIZER;

constexpr int kVerifyPeer = 1;
constexpr int kPemType = 1;
constexpr int kNidCommonName = 13;

template <typename F>
bool
sym(void* lib, const char* name, F* out)
{
    void* p = dlsym(lib, name);
    *out = reinterpret_cast<F>(p);
    return p != nullptr;
}

bool
load_from(const char* name)
{
    void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        return false;
    }
    ssl_api& a = g_ssl;
    bool ok = sym(lib, "TLS_client_method", &a.TLS_client_method) &&
              sym(lib, "SSL_CTX_new", &a.SSL_CTX_new) && sym(lib, "SSL_CTX_free", &a.SSL_CTX_free) &&
              sym(lib, "SSL_CTX_set_verify", &a.SSL_CTX_set_verify) &&
              sym(lib, "SSL_CTX_load_verify_locations", &a.SSL_CTX_load_verify_locations) &&
              sym(lib, "SSL_CTX_set_default_verify_paths", &a.SSL_CTX_set_default_verify_paths) &&
              sym(lib, "SSL_CTX_set_security_level", &a.SSL_CTX_set_security_level) &&
              sym(lib, "SSL_CTX_use_certificate_chain_file", &a.SSL_CTX_use_certificate_chain_file) &&
              sym(lib, "SSL_CTX_use_PrivateKey_file", &a.SSL_CTX_use_PrivateKey_file) &&
              sym(lib, "SSL_CTX_check_private_key", &a.SSL_CTX_check_private_key) &&
              sym(lib, "SSL_CTX_set_default_passwd_cb_userdata",
                  &a.SSL_CTX_set_default_passwd_cb_userdata) &&
              sym(lib, "SSL_new", &a.SSL_new) && sym(lib, "SSL_free", &a.SSL_free) &&
              sym(lib, "SSL_set_fd", &a.SSL_set_fd) && sym(lib, "SSL_connect", &a.SSL_connect) &&
              sym(lib, "SSL_read", &a.SSL_read) && sym(lib, "SSL_peek", &a.SSL_peek) &&
              sym(lib, "SSL_write", &a.SSL_write) && sym(lib, "SSL_pending", &a.SSL_pending) &&
              sym(lib, "SSL_get_error", &a.SSL_get_error) &&
              sym(lib, "SSL_shutdown", &a.SSL_shutdown) &&
              sym(lib, "SSL_get_verify_result", &a.SSL_get_verify_result) &&
              sym(lib, "BIO_new_file", &a.BIO_new_file) && sym(lib, "BIO_free", &a.BIO_free) &&
              sym(lib, "PEM_read_bio_X509", &a.PEM_read_bio_X509) &&
              sym(lib, "X509_get_subject_name", &a.X509_get_subject_name) &&
              sym(lib, "X509_NAME_get_text_by_NID", &a.X509_NAME_get_text_by_NID) &&
              sym(lib, "X509_free", &a.X509_free);
    if (!ok) {
        dlclose(lib);
        return false;
    }
    a.lib = lib;
    return true;
}

bool
file_exists(const char* dir, const char* name, char* path, size_t cap)
{
    int n = snprintf(path, cap, "%s/%s", dir, name);
    struct stat st;
    return n > 0 && static_cast<size_t>(n) < cap && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The common name of the certificate file equals the user, ignoring case.
bool
cert_user_matches(const char* path, const char* user)
{
    void* bio = g_ssl.BIO_new_file(path, "r");
    if (bio == nullptr) {
        return false;
    }
    void* x = g_ssl.PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    g_ssl.BIO_free(bio);
    if (x == nullptr) {
        return false;
    }
    char cn[129] = {0};
    int n = g_ssl.X509_NAME_get_text_by_NID(g_ssl.X509_get_subject_name(x), kNidCommonName, cn,
                                           sizeof(cn));
    g_ssl.X509_free(x);
    return n > 0 && strcasecmp(cn, user) == 0;
}

int32_t
tls_recv(vio* v, void* buf, uint32_t len)
{
    for (;;) {
        int n = g_ssl.SSL_read(v->ssl, buf, static_cast<int>(len));
        if (n >= 0) {
            return n;
        }
        int e = g_ssl.SSL_get_error(v->ssl, n);
        errno = e == 5 ? errno : e;
        if (e != 2 && e != 3) {
            return n;
        }
        os_thread_sleep(0);
    }
}

int32_t
tls_peek(vio* v, void* buf, uint32_t len)
{
    if (g_ssl.SSL_pending(v->ssl) == 0) {
        return viosocket_peek(v, buf, len);
    }
    return g_ssl.SSL_peek(v->ssl, buf, static_cast<int>(len));
}

int32_t
tls_send(vio* v, void* data, uint32_t len)
{
    for (;;) {
        int n = g_ssl.SSL_write(v->ssl, data, static_cast<int>(len));
        if (n >= 0) {
            return n;
        }
        int e = g_ssl.SSL_get_error(v->ssl, n);
        if (e != 2 && e != 3) {
            return n;
        }
        os_thread_sleep(0);
    }
}

int32_t
tls_close(vio* v)
{
    if (v->kind == VIO_KIND_CLOSED) {
        return 0;
    }
    if (v->ssl != nullptr) {
        int e = g_ssl.SSL_get_error(v->ssl, 0);
        if (e != 5 && e != 1) {
            g_ssl.SSL_shutdown(v->ssl);
        }
    }
    return viosocket_close_low(v, 1);
}

void
tls_free(vio* v)
{
    if (v->ssl != nullptr) {
        g_ssl.SSL_free(v->ssl);
        v->ssl = nullptr;
    }
    viosocket_free(v);
}

// Per-connection certificate directory and key password (SSL_PATH, SSL_PWD).
struct ssl_opt {
    const vhcon_t* con;
    char path[257];
    char pwd[513];
};
constexpr int kSslOpts = 64;
ssl_opt g_opts[kSslOpts];
pthread_mutex_t g_opts_mutex = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

extern "C" {

int32_t
vio_ssl_client_init(const char* dir)
{
    pthread_mutex_lock(&g_ssl_mutex);
    if (g_ssl_state == 0) {
        bool ok = false;
        char path[600];
        if (dir != nullptr && dir[0] != '\0') {
            snprintf(path, sizeof(path), "%s/libssl.so", dir);
            ok = load_from(path);
        }
        ok = ok || load_from("libssl.so") || load_from("libssl.so.3");
        g_ssl_state = ok ? 1 : -1;
    }
    int32_t r = g_ssl_state == 1 ? 1 : 0;
    pthread_mutex_unlock(&g_ssl_mutex);
    return r;
}

void*
vio_ssl_client_startup(const char* user, int32_t case_flag, int32_t* err, const char* dir,
                       char* out, void* unused, const char* key_pwd, int32_t level, int32_t mode)
{
    (void)case_flag;
    (void)out;
    (void)unused;
    *err = 0;
    if (g_ssl_state != 1) {
        *err = 2021;
        return nullptr;
    }
    bool need_cert = mode != 4 && mode != 5;
    char ca[600], cert[600], key[600];
    bool have_ca = file_exists(dir, "ca-cert.pem", ca, sizeof(ca));
    // The server's chain is checked against the directory's CA whenever there is
    // one; only mode 4 may go without.
    if (!have_ca && mode != 4) {
        *err = 2022;
        return nullptr;
    }
    if (need_cert) {
        if (!file_exists(dir, "client-cert.pem", cert, sizeof(cert))) {
            *err = 2023;
            return nullptr;
        }
        if (!cert_user_matches(cert, user)) {
            *err = 2024;
            return nullptr;
        }
        if (!file_exists(dir, "client-key.pem", key, sizeof(key))) {
            *err = 2025;
            return nullptr;
        }
    }
    void* ctx = g_ssl.SSL_CTX_new(g_ssl.TLS_client_method());
    if (ctx == nullptr) {
        *err = 2026;
        return nullptr;
    }
    g_ssl.SSL_CTX_set_verify(ctx, mode == 4 ? 0 : kVerifyPeer, nullptr);
    if (have_ca && g_ssl.SSL_CTX_load_verify_locations(ctx, ca, nullptr) != 1) {
        g_ssl.SSL_CTX_free(ctx);
        *err = 2027;
        return nullptr;
    }
    g_ssl.SSL_CTX_set_security_level(ctx, level);
    if (need_cert) {
        if (g_ssl.SSL_CTX_use_certificate_chain_file(ctx, cert) != 1) {
            *err = 2028;
        } else {
            if (key_pwd != nullptr && key_pwd[0] != '\0') {
                g_ssl.SSL_CTX_set_default_passwd_cb_userdata(ctx, const_cast<char*>(key_pwd));
            }
            if (g_ssl.SSL_CTX_use_PrivateKey_file(ctx, key, kPemType) != 1) {
                *err = 2029;
            } else if (g_ssl.SSL_CTX_check_private_key(ctx) != 1) {
                *err = 2030;
            }
            g_ssl.SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
        }
        if (*err != 0) {
            g_ssl.SSL_CTX_free(ctx);
            return nullptr;
        }
    }
    return ctx;
}

void
vio_ssl_client_ctx_free(void* ctx)
{
    if (ctx != nullptr && g_ssl_state == 1) {
        g_ssl.SSL_CTX_free(ctx);
    }
}

int32_t
vio_ssl_client_connect(void* ctx, vio* v, uint32_t timeout, int32_t mode)
{
    (void)timeout;
    (void)mode;
    if (ctx == nullptr || g_ssl_state != 1) {
        return 0;
    }
    void* ssl = g_ssl.SSL_new(ctx);
    if (ssl == nullptr) {
        return 0;
    }
    if (g_ssl.SSL_set_fd(ssl, static_cast<int>(v->sock)) != 1 || g_ssl.SSL_connect(ssl) != 1) {
        g_ssl.SSL_free(ssl);
        return 0;
    }
    v->ssl = ssl;
    v->kind = VIO_KIND_SSL;
    v->op_recv = tls_recv;
    v->op_peek = tls_peek;
    v->op_send = tls_send;
    v->op_close = tls_close;
    v->op_free = tls_free;
    return 1;
}

int32_t
vio_ssl_client_login_verify(vio* v, int32_t mode)
{
    if ((mode != 1 && mode != 4 && mode != 5) || v->ssl == nullptr) {
        return 0;
    }
    switch (g_ssl.SSL_get_verify_result(v->ssl)) {
    case 9:
    case 13:
        return -991;
    case 10:
    case 14:
        return -990;
    default:
        return 0;
    }
}

void
vexa_login_ssl_set(const vhcon_t* con, const char* path, const char* pwd)
{
    pthread_mutex_lock(&g_opts_mutex);
    ssl_opt* slot = nullptr;
    for (ssl_opt& o : g_opts) {
        if (o.con == con || (slot == nullptr && o.con == nullptr)) {
            slot = &o;
            if (o.con == con) {
                break;
            }
        }
    }
    if (slot != nullptr) {
        slot->con = con;
        if (path != nullptr) {
            snprintf(slot->path, sizeof(slot->path), "%s", path);
        }
        if (pwd != nullptr) {
            snprintf(slot->pwd, sizeof(slot->pwd), "%s", pwd);
        }
    }
    pthread_mutex_unlock(&g_opts_mutex);
}

int32_t
vexa_login_ssl_get(const vhcon_t* con, char* path, char* pwd)
{
    path[0] = pwd[0] = '\0';
    int32_t found = 0;
    pthread_mutex_lock(&g_opts_mutex);
    for (const ssl_opt& o : g_opts) {
        if (o.con == con) {
            memcpy(path, o.path, sizeof(o.path));
            memcpy(pwd, o.pwd, sizeof(o.pwd));
            found = 1;
            break;
        }
    }
    pthread_mutex_unlock(&g_opts_mutex);
    return found;
}

void
vexa_login_ssl_clear(const vhcon_t* con)
{
    pthread_mutex_lock(&g_opts_mutex);
    for (ssl_opt& o : g_opts) {
        if (o.con == con) {
            memset(&o, 0, sizeof(o));
        }
    }
    pthread_mutex_unlock(&g_opts_mutex);
}

int32_t
vexa_login_tls(vhcon_t* con, int32_t side)
{
    vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    vexa_con_svr_info* pri = con->svr[0];
    uint32_t kind = svr->key.encrypt_type;
    comm_port* port = svr->port;
    char path[257], pwd[513];
    vexa_login_ssl_get(con, path, pwd);
    if (kind == 3) {
        // TLCP over GmSSL: the client finds its default directory from the name.
        int32_t err = 0;
        void* ctx = vio_gmssl_client_startup(pri->key.user, svr->key.str_case_sensitive, &err,
                                             path, pwd);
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
    if (vio_ssl_client_init(vexa_mdl_get_libssl_path()) != 1) {
        memset(pwd, 0, sizeof(pwd));
        return VEXA_E_SSL_INIT;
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
    const char* name = kind == 4 || kind == 5 ? "" : user;
    int32_t err = 0;
    // Kind 6 is TLCP over the TLS library; its context is handled as a TLS one.
    void* ctx = kind == 6 ? vio_ssl_tlcp_client_startup(&err, dir)
                          : vio_ssl_client_startup(name, svr->key.str_case_sensitive, &err, dir,
                                                   nullptr, nullptr, pwd,
                                                   svr->key.ssl_security_level,
                                                   static_cast<int32_t>(kind));
    memset(pwd, 0, sizeof(pwd));
    if (ctx == nullptr) {
        return VEXA_E_SSL_INIT;
    }
    int32_t ok = vio_ssl_client_connect(ctx, &port->vio, port->conn_timeout, static_cast<int32_t>(kind));
    // The connection object keeps its own reference to the context.
    vio_ssl_client_ctx_free(ctx);
    if (!ok) {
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
