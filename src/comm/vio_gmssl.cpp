// TLCP over the GmSSL library: loading, the server and client contexts, the
// handshakes, the kind-7 transport operations and the check of a user's
// certificate for hardware-key logins.
#include "vio_gmssl_int.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>

#include "vio_ssl_int.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {
// The lib field doubles as the loaded flag. Static storage starts as zeros, so before the first
// vio_load_gmssl_lib the library counts as not loaded.
vio_gmssl_func_lib gmssl_func_lib;
}

namespace {

constexpr size_t kPathMax = 256;  // characters of a built path, 257-byte buffers
// Results of vio_cert_get_info. kErrLib means the library could not be loaded and kErrCa that no
// CA file was found or it could not be read. kErrVerify means the chain check failed, and kErrCert
// covers unusable arguments, bad DER, and a subject, common name or key that cannot be extracted.
constexpr int32_t kErrOom = -503;
constexpr int32_t kErrVerify = -2426;
constexpr int32_t kErrCert = -2427;
constexpr int32_t kErrCa = -2429;
constexpr int32_t kErrLib = -7094;
constexpr uint32_t kKeyInline = 257;  // a DER key shorter than this goes to the caller's buffer

// Written by start-up and tear-down, read by every close (a session may end in
// another thread while the library shuts down).
std::atomic<void*> gmssl_server_ctx{nullptr};
// 1 between vio_gmssl_client_init and vio_gmssl_client_destroy. Together with gmssl_server_ctx it
// decides who unloads the library: each side's tear-down leaves it loaded while the other side is
// still in use.
std::atomic<int32_t> gmssl_client_init_flag{0};

// One entry point: the symbol name to look up, the address of its pointer inside gmssl_func_lib,
// and whether loading must fail without it.
struct entry_row {
    const char* name;
    void** slot;
    int required;
};

// The field name is also the string given to xq_dlsym, so a name in VIO_GMSSL_ENTRIES must match
// the exported symbol exactly. Because the struct and this table expand from the same list, a new
// entry there reaches both.
#define VIO_GMSSL_ROW(req, ret, name, params)                                                      \
    {#name, reinterpret_cast<void**>(&gmssl_func_lib.name), req},

entry_row*
entry_rows(size_t* n)
{
    // The slots point into a global, so one static copy of the rows stays valid across unloading
    // and reloading.
    static entry_row rows[] = {VIO_GMSSL_ENTRIES(VIO_GMSSL_ROW)};
    *n = sizeof(rows) / sizeof(rows[0]);
    return rows;
}

#undef VIO_GMSSL_ROW

// Puts the table back to its unloaded state, lib included, so that a later vio_load_gmssl_lib
// starts from scratch instead of returning early.
void
clear_table()
{
    size_t n;
    entry_row* rows = entry_rows(&n);
    for (size_t i = 0; i < n; i++) {
        *rows[i].slot = nullptr;
    }
    gmssl_func_lib.lib = nullptr;
}

void
say(const char* text)
{
    fputs(text, stderr);
}

// dir "/" name as named or in the bin folder under XQ_HOME, and then a regular
// file: 1 with the path in out (257 bytes).
int32_t
find_file(const char* dir, const char* name, char* out)
{
    return vio_ssl_find_file(dir, name, out);
}

// A context block set up by the library, or null with the block released.
void*
new_ctx()
{
    // The block is only zeroed here; tls_ctx_init is left to the caller. The zeros give drop_ctx
    // defined contents to clean up even when that init fails.
    void* ctx = os_malloc(VIO_GMSSL_CTX_SIZE);
    if (ctx != nullptr) {
        memset(ctx, 0, VIO_GMSSL_CTX_SIZE);
    }
    return ctx;
}

// Calls through the function table, so the library must still be loaded. Tear-down therefore drops
// the context before it unloads.
void
drop_ctx(void* ctx)
{
    gmssl_func_lib.tls_ctx_cleanup(ctx);
    os_free(ctx);
}

const int kSuites[] = {VIO_GMSSL_SUITE_SM4_CBC_SM3};

int
sock_of(const vio* v)
{
    return static_cast<int>(v->sock);
}

// Both sides of the handshake after the context: the port runs kind 7 with a fresh
// connection state bound to its socket, the handshake runs within timeout_ms.
int32_t
handshake(const void* ctx, vio* v, uint32_t timeout_ms, bool server)
{
    const vio_gmssl_func_lib& f = gmssl_func_lib;
    int32_t old_kind = v->kind;
    // The kind changes first because the op_settimeout calls below go through the port's own
    // operations. Every failure path restores old_kind, which leaves the port as the caller handed
    // it over.
    xq_vio_reset(v, VIO_KIND_GMSSL);
    void* conn = os_malloc(VIO_GMSSL_CONN_SIZE);
    if (conn == nullptr) {
        say(server ? "GmSSL malloc tls_conn failed\n" : "GmSSL malloc failure\n");
        xq_vio_reset(v, old_kind);
        return 0;
    }
    // Failure at any later step runs tls_cleanup on this block, even when tls_init itself failed,
    // so its bytes must be defined from the start.
    memset(conn, 0, VIO_GMSSL_CONN_SIZE);
    if (server) {
        f.tls_cleanup(conn);
    }
    v->gmssl_conn = conn;
    bool ok = false;
    if (f.tls_init(conn, ctx) != 1) {
        say("GmSSL tls_init failed\n");
    } else if (f.tls_set_socket(conn, sock_of(v)) != 1) {
        say("GmSSL tls_set_socket failed\n");
    } else {
        v->op_settimeout(v, VIO_TIMEOUT_READ, timeout_ms);
        v->op_settimeout(v, VIO_TIMEOUT_WRITE, timeout_ms);
        ok = f.tls_do_handshake(conn) == 1;
        // The limits were meant for the handshake only. A value of 0 becomes a zero timeval in
        // vio_gmssl_settimeout, which the socket layer takes as waiting without limit.
        v->op_settimeout(v, VIO_TIMEOUT_READ, 0);
        v->op_settimeout(v, VIO_TIMEOUT_WRITE, 0);
        if (!ok) {
            say("GmSSL tls_do_handshake failed\n");
        }
    }
    if (ok) {
        return 1;
    }
    // The library's state is cleaned before its block is freed, and the pointer is cleared so that
    // the port does not keep a reference to freed memory.
    f.tls_cleanup(conn);
    os_free(conn);
    v->gmssl_conn = nullptr;
    xq_vio_reset(v, old_kind);
    return 0;
}

// The CA file of the user certificate check: the first of the product's
// "server_ukey/gmssl/ca-cert.pem", "server_ukey/ca-cert.pem" and
// "server_gmssl/cacert.pem" that exists.
int32_t
ukey_ca_file(char* out)
{
    struct place {
        const char* dir;
        const char* file;
    };
    static const place places[] = {
        {"server_ukey/gmssl", "ca-cert.pem"},
        {"server_ukey", "ca-cert.pem"},
        {"server_gmssl", "cacert.pem"},
    };
    // Existence alone decides. If the first file found later turns out to be unreadable, the
    // remaining places are not tried and cert_info returns kErrCa.
    for (const place& p : places) {
        char dir[kPathMax + 1];
        if (vio_ssl_product_dir(p.dir, dir) == 1 && find_file(dir, p.file, out) == 1) {
            return 1;
        }
    }
    return 0;
}

// Works in a fixed order: parse, find the CA, verify the chain, then read the common name and the
// key, so nothing is written to the caller's buffers for a certificate that failed verification.
// The key argument is scratch space owned by vio_cert_get_info.
int32_t
cert_info(xqenv* env, const uint8_t* cert, uint32_t cert_len, char* cn, uint32_t cn_size,
          uint8_t** pubkey, uint32_t* pubkey_len, void* key)
{
    const vio_gmssl_func_lib& f = gmssl_func_lib;
    // A certificate that is no DER is refused before any CA is looked at.
    const uint8_t* one = nullptr;
    size_t one_len = 0;
    // The parser advances the pointer and length it is given, so it gets copies; cert and cert_len
    // are needed unchanged for the verification below.
    const uint8_t* in = cert;
    size_t in_len = cert_len;
    if (f.x509_cert_from_der(&one, &one_len, &in, &in_len) != 1) {
        return kErrCert;
    }
    char ca_file[kPathMax + 1];
    uint8_t* roots = nullptr;
    size_t roots_len = 0;
    if (ukey_ca_file(ca_file) != 1 ||
        f.x509_certs_new_from_file(&roots, &roots_len, ca_file) != 1) {
        // The library allocates the list with malloc, hence plain free and not os_free or
        // mem_free. The pointer starts as null, so this also holds when no CA file was found.
        free(roots);
        return kErrCa;
    }
    int verdict = 0;
    int vr = f.x509_certs_verify(cert, cert_len, VIO_GMSSL_CERT_CHAIN_USER, roots, roots_len,
                                 VIO_GMSSL_VERIFY_DEPTH, &verdict);
    free(roots);
    if (vr != 1) {
        return kErrVerify;
    }
    const uint8_t* name = nullptr;
    size_t name_len = 0;
    if (f.x509_cert_get_subject(one, one_len, &name, &name_len) != 1 ||
        name_len > VIO_GMSSL_SUBJECT_MAX) {
        return kErrCert;
    }
    // The common name must fit the caller's buffer with its terminator.
    size_t cn_len = 0;
    // The size is tested first so that a zero-sized buffer is not touched. With cn_size 64 a name
    // of 63 characters passes and its terminator goes to cn[63]; one of 64 is refused and cn is
    // left as an empty string.
    if (cn_size == 0 || f.x509_name_get_common_name(name, name_len, cn, cn_size, &cn_len) != 1 ||
        cn_len >= cn_size) {
        if (cn_size > 0) {
            cn[0] = '\0';
        }
        return kErrCert;
    }
    cn[cn_len] = '\0';
    uint8_t der[VIO_GMSSL_KEY_DER_MAX];
    // The encoder moves p past what it wrote, so p - der must equal the reported der_len; a
    // mismatch is treated as a bad certificate. sm2_public_key_to_der is the table's one optional
    // entry, which is why it alone is tested for null. By this point cn is already filled, so
    // callers must go by the return code and not by cn.
    uint8_t* p = der;
    size_t der_len = 0;
    if (f.x509_cert_get_subject_public_key(one, one_len, key) != 1 ||
        f.sm2_public_key_to_der == nullptr || f.sm2_public_key_to_der(key, &p, &der_len) != 1 ||
        der_len > sizeof(der) || static_cast<size_t>(p - der) != der_len) {
        return kErrCert;
    }
    // A key of 256 bytes is copied into the buffer that *pubkey points to, which must therefore
    // hold at least 256. From 257 bytes on, *pubkey is replaced by a block allocated from env,
    // which the caller then owns and has to release with mem_free.
    if (der_len < kKeyInline) {
        memcpy(*pubkey, der, der_len);
    } else {
        auto* block = static_cast<uint8_t*>(mem_malloc_ex(env, der_len, "comm/viogmssl", 0));
        if (block == nullptr) {
            return kErrOom;
        }
        memcpy(block, der, der_len);
        *pubkey = block;
    }
    *pubkey_len = static_cast<uint32_t>(der_len);
    return 0;
}

}  // namespace

extern "C" {

// Stops at the first missing required entry, so the log names one symbol even if several are
// absent. Optional entries may stay null, and their callers must test them.
int32_t
vio_load_gmssl_lib_check_funaddr(void)
{
    size_t n;
    entry_row* rows = entry_rows(&n);
    for (size_t i = 0; i < n; i++) {
        if (rows[i].required == 1 && *rows[i].slot == nullptr) {
            elog_report_ex(ELOG_WARNING, "GmSSL library lacks the entry point %s", rows[i].name);
            return 0;
        }
    }
    return 1;
}

// Repeated calls are cheap: once lib is set they return 1 without searching again. After a failure
// the table is empty, so the next call makes a full new attempt.
int32_t
vio_load_gmssl_lib(void)
{
    if (gmssl_func_lib.lib != nullptr) {
        return 1;
    }
    // Plain names only: xq_dlopen2 looks in the product's bin folder and then the
    // system's search, never in the working directory.
    static const char* const names[] = {"libgmssl.so.3", "libgmssl.so"};
    void* h = nullptr;
    // The versioned name is tried first; the plain one serves only when that cannot be opened.
    for (const char* name : names) {
        h = xq_dlopen2(name);
        if (h != nullptr) {
            break;
        }
    }
    if (h == nullptr) {
        elog_report_dlerror("libgmssl.so");
        return 0;
    }
    gmssl_func_lib.lib = h;
    size_t n;
    entry_row* rows = entry_rows(&n);
    for (size_t i = 0; i < n; i++) {
        *rows[i].slot = xq_dlsym(h, rows[i].name);
    }
    // All symbols are looked up before the check. If a required one is missing, the handle is
    // closed and the whole table cleared, so no pointer into the closed library remains.
    if (vio_load_gmssl_lib_check_funaddr() == 0) {
        xq_dlclose(h);
        clear_table();
        return 0;
    }
    return 1;
}

void
vio_close_gmssl_lib(void)
{
    if (gmssl_func_lib.lib != nullptr) {
        xq_dlclose(gmssl_func_lib.lib);
    }
    clear_table();
}

int32_t
vio_gmssl_client_init(void)
{
    if (vio_load_gmssl_lib() != 1) {
        return 0;
    }
    gmssl_client_init_flag = 1;
    return 1;
}

// Does nothing unless vio_gmssl_client_init succeeded before. While a server context exists the
// library stays loaded, and vio_gmssl_server_destroy unloads it later because the flag is then 0.
void
vio_gmssl_client_destroy(void)
{
    if (gmssl_client_init_flag == 1) {
        // The server side may still use the library.
        if (gmssl_server_ctx == nullptr) {
            vio_close_gmssl_lib();
        }
        gmssl_client_init_flag = 0;
    }
}

// Returns 0 when the server is ready and -1 otherwise. Once a context exists, further calls
// succeed without reading the files again, so new passwords or certificates take effect only after
// vio_gmssl_server_destroy. A failure after loading leaves the library loaded.
int32_t
vio_gmssl_server_init(const char* sign_key_pwd, const char* enc_key_pwd)
{
    if (sign_key_pwd == nullptr || enc_key_pwd == nullptr || sign_key_pwd[0] == '\0' ||
        enc_key_pwd[0] == '\0') {
        say("GmSSL: must provide password for signkey.pem and enckey.pem\n");
        return -1;
    }
    if (gmssl_server_ctx != nullptr) {
        return 0;
    }
    if (vio_load_gmssl_lib() != 1) {
        return -1;
    }
    char dir[kPathMax + 1], certs[kPathMax + 1], sign_key[kPathMax + 1], enc_key[kPathMax + 1];
    char ca[kPathMax + 1];
    if (vio_ssl_product_dir("server_gmssl", dir) != 1 ||
        find_file(dir, "double_certs.pem", certs) != 1 ||
        find_file(dir, "signkey.pem", sign_key) != 1 ||
        find_file(dir, "enckey.pem", enc_key) != 1) {
        return -1;
    }
    // The CA file is the only optional one of the four. If it is present but the library cannot
    // use it, the start-up fails instead of going on without it.
    bool with_ca = find_file(dir, "cacert.pem", ca) == 1;
    if (!with_ca) {
        elog_report_ex(ELOG_WARNING,
                       "GmSSL server without %s/cacert.pem: client certificates are not verified",
                       dir);
    }
    void* ctx = new_ctx();
    if (ctx == nullptr) {
        say("GmSSL malloc TLS_CTX failed\n");
        return -1;
    }
    const vio_gmssl_func_lib& f = gmssl_func_lib;
    const char* failed = nullptr;
    if (f.tls_ctx_init(ctx, VIO_GMSSL_PROTO_TLCP, 0) != 1) {
        failed = "GmSSL tls_ctx_init failed\n";
    } else if (f.tls_ctx_set_cipher_suites(ctx, kSuites, 1) != 1) {
        failed = "GmSSL tls_ctx_set_cipher_suites failed\n";
    } else if (f.tls_ctx_set_tlcp_server_certificate_and_keys(ctx, certs, sign_key, sign_key_pwd,
                                                              enc_key, enc_key_pwd) != 1) {
        failed = "GmSSL tls_ctx_set_tlcp_server_certificate_and_keys failed\n";
    } else if (with_ca && f.tls_ctx_set_ca_certificates(ctx, ca, VIO_GMSSL_CA_DEPTH) != 1) {
        failed = "GmSSL tls_ctx_set_ca_certificates failed\n";
    }
    if (failed != nullptr) {
        say(failed);
        drop_ctx(ctx);
        return -1;
    }
    // Stored only after every setting succeeded, so vio_gmssl_server_accept cannot pick up a
    // half-configured context.
    gmssl_server_ctx = ctx;
    return 0;
}

void
vio_gmssl_server_destroy(void)
{
    // The exchange hands the context to one caller only, so a second call does not release it
    // again. The context goes before the library because drop_ctx needs the function table.
    if (void* ctx = gmssl_server_ctx.exchange(nullptr)) {
        drop_ctx(ctx);
    }
    if (gmssl_client_init_flag == 0) {
        vio_close_gmssl_lib();
    }
}

// Returns a context that the caller passes to vio_gmssl_client_connect and releases with
// vio_gmssl_client_close. On failure it returns null and *err tells which step failed. It needs a
// successful vio_gmssl_client_init first, since it does not load the library itself.
void*
vio_gmssl_client_startup(const char* user, int32_t case_flag, int32_t* err, const char* ssl_path,
                         const char* key_pwd)
{
    (void)case_flag;
    *err = 0;
    if (gmssl_client_init_flag != 1 || gmssl_func_lib.lib == nullptr) {
        *err = VIO_TLS_ERR_NOT_PREPARED;
        return nullptr;
    }
    if (key_pwd == nullptr || key_pwd[0] == '\0') {
        say("must provide ssl client key file password!\n");
        *err = VIO_TLS_ERR_KEY;
        return nullptr;
    }
    char dir[kPathMax + 1];
    if (ssl_path != nullptr && ssl_path[0] != '\0') {
        // A path of exactly 256 characters still fits, as the buffer has one more byte for the
        // terminator that the copy includes.
        if (strlen(ssl_path) > kPathMax) {
            say("stat private key fail.\n");
            *err = VIO_TLS_ERR_NO_CA;
            return nullptr;
        }
        memcpy(dir, ssl_path, strlen(ssl_path) + 1);
    } else {
        const char* name = user != nullptr ? user : "";
        // Drops a single leading slash: "/alice" gives "./client_gmssl/alice". The names "/" and
        // "//alice" are left as they are.
        if (strlen(name) >= 2 && name[0] == '/' && name[1] != '/') {
            name++;
        }
        int w = snprintf(dir, sizeof(dir), "./client_gmssl/%s", name);
        // snprintf returns the length the full path would need, so a value above 256 means that
        // dir holds a cut-off path.
        if (w < 0 || static_cast<size_t>(w) > kPathMax) {
            say("stat private key fail.\n");
            *err = VIO_TLS_ERR_NO_CA;
            return nullptr;
        }
    }
    // Each file has its own error code, and the first one missing in the order CA, certificate,
    // key is the one reported.
    char ca[kPathMax + 1], cert[kPathMax + 1], key[kPathMax + 1];
    if (find_file(dir, "rootcacert.pem", ca) != 1) {
        say("stat private key fail.\n");
        *err = VIO_TLS_ERR_NO_CA;
        return nullptr;
    }
    if (find_file(dir, "clientcert.pem", cert) != 1) {
        say("stat private cert fail.\n");
        *err = VIO_TLS_ERR_NO_CERT;
        return nullptr;
    }
    if (find_file(dir, "clientkey.pem", key) != 1) {
        say("stat key file fail.\n");
        *err = VIO_TLS_ERR_NO_KEY;
        return nullptr;
    }
    void* ctx = new_ctx();
    if (ctx == nullptr) {
        say("GmSSL client malloc TLS_CTX fail.\n");
        *err = VIO_TLS_ERR_CTX;
        return nullptr;
    }
    const vio_gmssl_func_lib& f = gmssl_func_lib;
    const char* failed = nullptr;
    if (f.tls_ctx_init(ctx, VIO_GMSSL_PROTO_TLCP, 1) != 1) {
        failed = "GmSSL tls_ctx_init fail.\n";
    } else if (f.tls_ctx_set_cipher_suites(ctx, kSuites, 1) != 1) {
        // On the client the CA file is mandatory, unlike on the server.
        failed = "GmSSL tls_ctx_set_cipher_suites fail.\n";
    } else if (f.tls_ctx_set_ca_certificates(ctx, ca, VIO_GMSSL_CA_DEPTH) != 1) {
        failed = "GmSSL tls_ctx_set_ca_certificates fail.\n";
    } else if (f.tls_ctx_set_certificate_and_key(ctx, cert, key, key_pwd) != 1) {
        failed = "GmSSL tls_ctx_set_certificate_and_key fail.\n";
    }
    if (failed != nullptr) {
        say(failed);
        drop_ctx(ctx);
        *err = VIO_TLS_ERR_CTX;
        return nullptr;
    }
    return ctx;
}

int32_t
vio_gmssl_client_connect(void* ctx, vio* v, uint32_t timeout_ms)
{
    if (ctx == nullptr || gmssl_func_lib.lib == nullptr) {
        return 0;
    }
    return handshake(ctx, v, timeout_ms, false);
}

int32_t
vio_gmssl_server_accept(vio* v, uint32_t timeout_ms)
{
    if (gmssl_server_ctx == nullptr) {
        return 0;
    }
    return handshake(gmssl_server_ctx.load(), v, timeout_ms, true);
}

// Without the library there is no function left to clean the context with, so only its memory
// block is released.
void
vio_gmssl_client_close(void* ctx)
{
    if (ctx != nullptr && gmssl_func_lib.lib != nullptr) {
        drop_ctx(ctx);
    } else {
        os_free(ctx);
    }
}

// Meaningful only directly after a failed call and on the same thread, since later calls may
// overwrite errno.
int32_t
vio_gmssl_errno(void)
{
    return errno;
}

// Returns the number of bytes received, or passes on the library's 0 or negative result. A count
// larger than the buffer is turned into -1.
int32_t
vio_gmssl_recv(vio* v, void* buf, uint32_t len)
{
    if (v->gmssl_conn == nullptr) {
        return -1;
    }
    size_t got = 0;
    int r = gmssl_func_lib.tls_recv(v->gmssl_conn, static_cast<uint8_t*>(buf), len, &got);
    if (r != 1) {
        return r;
    }
    return got > len ? -1 : static_cast<int32_t>(got);
}

// Looks at the socket itself and not at the TLCP stream, so the bytes are those on the wire, still
// undecrypted. MSG_PEEK leaves them in place for tls_recv, and MSG_DONTWAIT gives -1 instead of
// blocking when nothing has arrived.
int32_t
vio_gmssl_peek(vio* v, void* buf, uint32_t len)
{
    if (v->sock <= 0) {
        return -1;
    }
    return static_cast<int32_t>(recv(sock_of(v), buf, len, MSG_PEEK | MSG_DONTWAIT));
}

// Sends everything or reports failure: 40000 bytes go out as pieces of 16352, 16352 and 7296. When
// a later piece fails, the earlier ones have already been sent and the result does not say how
// many. A length of 0 returns 0 without calling the library.
int32_t
vio_gmssl_send(vio* v, void* data, uint32_t len)
{
    if (v->gmssl_conn == nullptr) {
        return -1;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < len) {
        size_t piece = len - done < VIO_GMSSL_SEND_PIECE ? len - done : VIO_GMSSL_SEND_PIECE;
        size_t sent = 0;
        int r = gmssl_func_lib.tls_send(v->gmssl_conn, p + done, piece, &sent);
        if (r != 1) {
            return r;
        }
        // A successful send of no bytes would loop forever, and a count above the piece would push
        // done past the data.
        if (sent == 0 || sent > piece) {
            return -1;
        }
        done += static_cast<uint32_t>(sent);
    }
    return static_cast<int32_t>(len);
}

int32_t
vio_gmssl_setkeepalive(vio* v, int32_t on)
{
    int opt = on != 0 ? 1 : 0;
    if (setsockopt(sock_of(v), SOL_SOCKET, SO_KEEPALIVE, &opt, sizeof(opt)) != 0) {
        say("warning: Couldn't set socket option for set keeplive.\n");
        return -1;
    }
    return 0;
}

int32_t
vio_gmssl_setnodelay(vio* v)
{
    int opt = 1;
    if (setsockopt(sock_of(v), IPPROTO_TCP, TCP_NODELAY, &opt, sizeof(opt)) != 0) {
        say("warning: Couldn't set socket option for set nodelay.\n");
        return -1;
    }
    return 0;
}

int32_t
vio_gmssl_peer_addr(vio* v, char* ip_out, uint16_t* port_out, int32_t with_mac)
{
    return vio_ssl_peer_addr(v, ip_out, port_out, with_mac);
}

// Safe to repeat, because the kind is set to closed at the end and tested first. The closing
// record must go out while the socket is open, so the TLCP part comes before close(). The
// connection block stays allocated until vio_gmssl_free. Only a failing close() gives -1; a failed
// tls_shutdown is just printed.
int32_t
vio_gmssl_close(vio* v)
{
    if (v->kind == VIO_KIND_CLOSED) {
        return 0;
    }
    const vio_gmssl_func_lib& f = gmssl_func_lib;
    // After the library is unloaded the table holds null pointers, so a session that outlives it
    // skips straight to closing the socket.
    if (v->gmssl_conn != nullptr && f.lib != nullptr) {
        // A process that runs the server and never prepared the client leaves the
        // session without its closing record.
        if ((gmssl_client_init_flag == 1 || gmssl_server_ctx == nullptr) &&
            f.tls_shutdown(v->gmssl_conn) != 1) {
            say("gmssl shutdown failed\n");
        }
        f.tls_cleanup(v->gmssl_conn);
    }
    int32_t rc = 0;
    if (v->sock > 0) {
        if (close(sock_of(v)) < 0) {
            fprintf(stderr, "close() failed, error: %d\n", errno);
            rc = -1;
        }
        // Clearing the number keeps later calls from acting on a descriptor that the system may
        // have given to another connection.
        v->sock = 0;
        v->sock_copy = 0;
    }
    v->kind = VIO_KIND_CLOSED;
    return rc;
}

void
vio_gmssl_settimeout(vio* v, int32_t which, uint32_t ms)
{
    // The value indexes timeout_ms below, so anything but the two known directions is ignored.
    if (which != VIO_TIMEOUT_READ && which != VIO_TIMEOUT_WRITE) {
        return;
    }
    v->timeout_ms[which] = ms;
    struct timeval tv;
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. The limit
    // applies to each blocking socket call on its own, not to a whole exchange.
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    (void)setsockopt(sock_of(v), SOL_SOCKET, which == VIO_TIMEOUT_READ ? SO_RCVTIMEO : SO_SNDTIMEO,
                     &tv, sizeof(tv));
}

// Frees only the memory block. The library's state inside it is cleaned by vio_gmssl_close, which
// therefore has to run first.
void
vio_gmssl_free(vio* v)
{
    os_free(v->gmssl_conn);
    v->gmssl_conn = nullptr;
}

int32_t
vio_gmssl_reset_linger(vio* v)
{
    (void)v;
    return 0;
}

// Loads the library on demand, so neither client nor server start-up is needed, and leaves it
// loaded afterwards. On entry *pubkey must already point to the caller's buffer; cert_info may
// replace that pointer when the key is long.
int32_t
vio_cert_get_info(xqenv* env, const uint8_t* cert, uint32_t cert_len, char* cn, uint32_t cn_size,
                  uint8_t** pubkey, uint32_t* pubkey_len)
{
    if (vio_load_gmssl_lib() != 1) {
        return kErrLib;
    }
    void* key = mem_malloc_ex(env, VIO_GMSSL_SM2_KEY_SIZE, "comm/viogmssl", 0);
    if (key == nullptr) {
        return kErrOom;
    }
    memset(key, 0, VIO_GMSSL_SM2_KEY_SIZE);
    // The arguments are tested here and not at the top, so that the key block is released on a
    // single path whatever the outcome.
    int32_t rc = cert == nullptr || pubkey == nullptr || *pubkey == nullptr || pubkey_len == nullptr
                     ? kErrCert
                     : cert_info(env, cert, cert_len, cn, cn_size, pubkey, pubkey_len, key);
    mem_free(env, key);
    return rc;
}

}  // extern "C"
