// A test stand-in for the GmSSL library, built as libgmssl.so.3 with the entry
// points and signatures the TLCP transport resolves (src/comm/vio_gmssl_int.h).
// It gives no protection: records travel over the socket as a 4-byte big-endian
// length and the bytes. What it does check is real: certificate and key files must
// exist and parse (keys opened with their passwords), the handshake offers TLCP 1.1
// with the one suite, each side verifies the other's certificate against its CA
// file with libcrypto, and the x509 functions work on real DER certificates, SM2
// ones included.
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include "comm/vio_gmssl_int.h"

namespace {

constexpr uint32_t kCtxMagic = 0x47435458;  // "GCTX"
constexpr uint32_t kConnMagic = 0x47434f4e;  // "GCON"
// Counts the type byte too, so one data record carries at most 19999 bytes of payload.
constexpr size_t kRecordMax = 20000;

// Lives in memory the caller provides, so the magic number tells a set-up context from a cleared
// one. It owns the certificate, key and store, which tls_ctx_cleanup releases. A suite of 0 means
// none was chosen, and tls_init refuses such a context.
struct Ctx {
    uint32_t magic;
    int protocol;
    int is_client;
    int suite;
    X509* cert;  // own (sign) certificate
    EVP_PKEY* key;
    X509_STORE* ca;  // null: the peer is not verified
    int ca_depth;
};

// Borrows its context and its socket: the context must outlive the connection, and closing the
// socket is left to the caller. The buffer rec comes last so that clearing up to its offset resets
// all other fields without touching 20000 bytes.
struct Conn {
    uint32_t magic;
    const Ctx* ctx;
    int sock;
    int done;  // handshake completed
    // have is the number of bytes in rec and off the next unread one; the record is used up when
    // off reaches have.
    size_t have, off;
    uint8_t rec[kRecordMax];
};

// Both records are laid over blocks whose sizes the transport fixes, so a field that makes one too
// large must stop the build.
static_assert(sizeof(Ctx) <= VIO_GMSSL_CTX_SIZE, "context record too large");
static_assert(sizeof(Conn) <= VIO_GMSSL_CONN_SIZE, "connection record too large");

// Guards g_sends, which all connections share and which may be used from several threads.
std::mutex g_mu;
std::vector<size_t> g_sends;  // sizes given to tls_send, for the tests

// Gives null for a null pointer or a block without the magic number, so calls on a context that
// was cleaned up fail instead of using freed objects.
Ctx*
ctx_of(void* p)
{
    auto* c = static_cast<Ctx*>(p);
    return c != nullptr && c->magic == kCtxMagic ? c : nullptr;
}

Conn*
conn_of(void* p)
{
    auto* c = static_cast<Conn*>(p);
    return c != nullptr && c->magic == kConnMagic ? c : nullptr;
}

bool
write_all(int sock, const uint8_t* p, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would end the test process.
        ssize_t w = send(sock, p, n, MSG_NOSIGNAL);
        if (w <= 0) {
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool
read_all(int sock, uint8_t* p, size_t n)
{
    while (n > 0) {
        // A closed socket, an error and a receive time-out all end here. Bytes already taken are
        // not put back, so the stream cannot be resumed after a failure.
        ssize_t r = recv(sock, p, n, 0);
        if (r <= 0) {
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool
put_record(int sock, const uint8_t* p, size_t n)
{
    uint32_t be = htonl(static_cast<uint32_t>(n));
    return write_all(sock, reinterpret_cast<uint8_t*>(&be), 4) && write_all(sock, p, n);
}

// One record into c->rec: false on a closed socket, a time-out or a length the
// record buffer cannot hold.
bool
get_record(Conn* c)
{
    uint32_t be = 0;
    if (!read_all(c->sock, reinterpret_cast<uint8_t*>(&be), 4)) {
        return false;
    }
    size_t n = ntohl(be);
    // The length is checked before the body is read, since it comes from the other side and rec
    // has a fixed size. The position fields change only once the whole record is in.
    if (n > kRecordMax || !read_all(c->sock, c->rec, n)) {
        return false;
    }
    c->have = n;
    c->off = 0;
    return true;
}

// The first i2d_X509 call only measures and the second writes. It moves the pointer it is given,
// hence the separate p. The result is empty when encoding fails.
std::vector<uint8_t>
der_of(X509* x)
{
    int n = i2d_X509(x, nullptr);
    std::vector<uint8_t> out(n > 0 ? static_cast<size_t>(n) : 0);
    unsigned char* p = out.data();
    if (n > 0) {
        i2d_X509(x, &p);
    }
    return out;
}

X509*
x509_of(const uint8_t* p, size_t n)
{
    const unsigned char* q = p;
    X509* x = d2i_X509(nullptr, &q, static_cast<long>(n));
    // d2i_X509 stops at the end of the certificate, so leftover bytes are detected by how far q
    // moved and make the input invalid. The caller frees the result.
    if (x != nullptr && static_cast<size_t>(q - p) != n) {
        X509_free(x);
        return nullptr;
    }
    return x;
}

// True only when libcrypto builds a complete chain from leaf to the store within depth. With a
// null chain, issuers can come only from the store.
bool
verified(X509_STORE* store, X509* leaf, STACK_OF(X509) * chain, int depth)
{
    X509_STORE_CTX* sc = X509_STORE_CTX_new();
    bool ok = sc != nullptr && X509_STORE_CTX_init(sc, store, leaf, chain) == 1;
    if (ok) {
        X509_STORE_CTX_set_depth(sc, depth);
        ok = X509_verify_cert(sc) == 1;
    }
    X509_STORE_CTX_free(sc);
    return ok;
}

// Reads just the first certificate of the file; any that follow in a chain file are ignored.
X509*
first_cert(const char* file)
{
    FILE* f = fopen(file, "r");
    if (f == nullptr) {
        return nullptr;
    }
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    return x;
}

EVP_PKEY*
key_from(const char* file, const char* pass)
{
    FILE* f = fopen(file, "r");
    if (f == nullptr) {
        return nullptr;
    }
    // A null password is replaced by a non-null pointer because OpenSSL would otherwise ask for
    // one on the terminal and block the test.
    EVP_PKEY* k = PEM_read_PrivateKey(f, nullptr, nullptr, const_cast<char*>(pass ? pass : ""));
    fclose(f);
    // A wrong password leaves entries in the thread's error queue; clearing them keeps later
    // libcrypto or TLS calls on this thread from reporting them.
    ERR_clear_error();
    return k;
}

// The SubjectPublicKeyInfo kept in an SM2 key block: a length byte and the bytes.
constexpr size_t kKeyRoom = VIO_GMSSL_SM2_KEY_SIZE - 1;

}  // namespace

extern "C" {

// Test hooks: the sizes given to tls_send since the last clear.
__attribute__((visibility("default"))) size_t
fake_gmssl_send_sizes(size_t* out, size_t n)
{
    std::lock_guard<std::mutex> g(g_mu);
    // At most n sizes are copied out, but the whole list is cleared, so sizes beyond n are
    // dropped.
    size_t k = g_sends.size() < n ? g_sends.size() : n;
    for (size_t i = 0; i < k; i++) {
        out[i] = g_sends[i];
    }
    g_sends.clear();
    return k;
}

// Keeps the entry points exported when the library is built with hidden symbols by default, so
// that they can be looked up at run time.
#define FAKE_API __attribute__((visibility("default")))

FAKE_API int
gmssl_version_num(void)
{
    return 30101;
}

FAKE_API int
tls_ctx_init(void* p, int protocol, int is_client)
{
    auto* c = static_cast<Ctx*>(p);
    // Clearing comes before the protocol check, so a refused context has no magic number and later
    // calls on it fail. Pointers already held are overwritten without being freed, so a context in
    // use needs tls_ctx_cleanup first.
    memset(c, 0, sizeof(*c));
    if (protocol != VIO_GMSSL_PROTO_TLCP) {
        return -1;
    }
    c->magic = kCtxMagic;
    c->protocol = protocol;
    c->is_client = is_client;
    return 1;
}

FAKE_API int
tls_ctx_set_cipher_suites(void* p, const int* suites, size_t n)
{
    Ctx* c = ctx_of(p);
    if (c == nullptr || n != 1 || suites[0] != VIO_GMSSL_SUITE_SM4_CBC_SM3) {
        return -1;
    }
    c->suite = suites[0];
    return 1;
}

// Only the signing key has to match the certificate. The encryption key is opened to prove that
// its file and password work and is then freed, as nothing here encrypts. On failure the context
// keeps what it had.
FAKE_API int
tls_ctx_set_tlcp_server_certificate_and_keys(void* p, const char* chain_file,
                                             const char* sign_key_file, const char* sign_key_pass,
                                             const char* enc_key_file, const char* enc_key_pass)
{
    Ctx* c = ctx_of(p);
    if (c == nullptr || c->is_client) {
        return -1;
    }
    X509* cert = first_cert(chain_file);
    EVP_PKEY* sign = key_from(sign_key_file, sign_key_pass);
    EVP_PKEY* enc = key_from(enc_key_file, enc_key_pass);
    bool ok = cert != nullptr && sign != nullptr && enc != nullptr &&
              X509_check_private_key(cert, sign) == 1;
    EVP_PKEY_free(enc);
    if (!ok) {
        X509_free(cert);
        EVP_PKEY_free(sign);
        ERR_clear_error();
        return -1;
    }
    c->cert = cert;
    c->key = sign;
    return 1;
}

FAKE_API int
tls_ctx_set_ca_certificates(void* p, const char* ca_file, int depth)
{
    Ctx* c = ctx_of(p);
    if (c == nullptr) {
        return -1;
    }
    // The new store is loaded completely before it replaces the old one, so a bad file leaves the
    // earlier setting in force. On a server, having a store is also what makes the handshake ask
    // for a client certificate.
    X509_STORE* st = X509_STORE_new();
    if (st == nullptr || X509_STORE_load_file(st, ca_file) != 1) {
        X509_STORE_free(st);
        ERR_clear_error();
        return -1;
    }
    X509_STORE_free(c->ca);
    c->ca = st;
    c->ca_depth = depth;
    return 1;
}

// Unlike the server variant this takes one key and works for either role. A client needs it even
// when the server will not ask for a certificate, because the handshake refuses a context without
// one.
FAKE_API int
tls_ctx_set_certificate_and_key(void* p, const char* chain_file, const char* key_file,
                                const char* key_pass)
{
    Ctx* c = ctx_of(p);
    if (c == nullptr) {
        return -1;
    }
    X509* cert = first_cert(chain_file);
    EVP_PKEY* key = key_from(key_file, key_pass);
    if (cert == nullptr || key == nullptr || X509_check_private_key(cert, key) != 1) {
        X509_free(cert);
        EVP_PKEY_free(key);
        ERR_clear_error();
        return -1;
    }
    c->cert = cert;
    c->key = key;
    return 1;
}

FAKE_API void
tls_ctx_cleanup(void* p)
{
    Ctx* c = ctx_of(p);
    if (c == nullptr) {
        return;
    }
    X509_free(c->cert);
    EVP_PKEY_free(c->key);
    X509_STORE_free(c->ca);
    // Also wipes the magic number, so a second cleanup finds no context and returns at once.
    memset(c, 0, sizeof(*c));
}

FAKE_API int
tls_init(void* p, const void* ctx)
{
    auto* c = static_cast<Conn*>(p);
    const Ctx* x = ctx_of(const_cast<void*>(ctx));
    if (x == nullptr || x->suite == 0) {
        return -1;
    }
    // The block may hold anything at this point, so it is not checked with conn_of first. The
    // socket starts at -1 rather than 0, which is a valid descriptor; the handshake refuses to run
    // until tls_set_socket has been called.
    memset(c, 0, offsetof(Conn, rec));
    c->magic = kConnMagic;
    c->ctx = x;
    c->sock = -1;
    return 1;
}

FAKE_API int
tls_set_socket(void* p, int sock)
{
    Conn* c = conn_of(p);
    if (c == nullptr || sock < 0) {
        return -1;
    }
    c->sock = sock;
    return 1;
}

#ifndef FAKE_NO_HANDSHAKE
// Client hello: "CH", protocol and suite (16 bits each). Server hello: "SH", 1 when
// it wants the client's certificate, its certificate. Client certificate: "CC" and
// the certificate. Finish: "SF" and 1 or 0.
FAKE_API int
tls_do_handshake(void* p)
{
    Conn* c = conn_of(p);
    if (c == nullptr || c->sock < 0) {
        return -1;
    }
    const Ctx* x = c->ctx;
    if (x->cert == nullptr) {
        return -1;
    }
    std::vector<uint8_t> own = der_of(x->cert);
    if (x->is_client) {
        // The client writes protocol and suite as fixed bytes. The server joins them as 0x0101 and
        // 0xE013 and compares them with its context, so these literals must match the VIO_GMSSL
        // constants.
        uint8_t hello[6] = {'C', 'H', 0x01, 0x01, 0xE0, 0x13};
        // At least 4 bytes are needed: the two letters, the flag and some certificate data. This
        // also keeps have - 3 from wrapping below zero.
        if (!put_record(c->sock, hello, sizeof(hello)) || !get_record(c) || c->have < 4 ||
            memcmp(c->rec, "SH", 2) != 0) {
            return -1;
        }
        bool want_cert = c->rec[2] == 1;
        X509* server = x509_of(c->rec + 3, c->have - 3);
        // Without a CA store any server certificate that parses is accepted. The depth is fixed at
        // 4 here; the context's ca_depth is used only on the server side.
        bool ok = server != nullptr && (x->ca == nullptr || verified(x->ca, server, nullptr, 4));
        X509_free(server);
        if (!ok) {
            return -1;
        }
        // The server waits for this record exactly when it sent the flag as 1, so sending it
        // unasked or leaving it out would put the two sides out of step.
        if (want_cert) {
            std::vector<uint8_t> cc = {'C', 'C'};
            cc.insert(cc.end(), own.begin(), own.end());
            if (!put_record(c->sock, cc.data(), cc.size())) {
                return -1;
            }
        }
        if (!get_record(c) || c->have != 3 || memcmp(c->rec, "SF", 2) != 0 || c->rec[2] != 1) {
            return -1;
        }
    } else {
        if (!get_record(c) || c->have != 6 || memcmp(c->rec, "CH", 2) != 0 ||
            ((c->rec[2] << 8) | c->rec[3]) != x->protocol ||
            ((c->rec[4] << 8) | c->rec[5]) != x->suite) {
            return -1;
        }
        std::vector<uint8_t> sh = {'S', 'H', static_cast<uint8_t>(x->ca != nullptr ? 1 : 0)};
        sh.insert(sh.end(), own.begin(), own.end());
        if (!put_record(c->sock, sh.data(), sh.size())) {
            return -1;
        }
        bool ok = true;
        if (x->ca != nullptr) {
            X509* client = nullptr;
            // Evaluated left to right, so client stays null if an earlier test fails, and
            // X509_free accepts null. A client that rejected the server sends nothing, and
            // get_record then fails when its socket closes or times out.
            ok = get_record(c) && c->have > 2 && memcmp(c->rec, "CC", 2) == 0 &&
                 (client = x509_of(c->rec + 2, c->have - 2)) != nullptr &&
                 verified(x->ca, client, nullptr, x->ca_depth);
            X509_free(client);
        }
        // The verdict goes out even when it is 0, so a refused client gets an answer instead of
        // waiting for one; only then does the server report the failure.
        uint8_t fin[3] = {'S', 'F', static_cast<uint8_t>(ok ? 1 : 0)};
        if (!put_record(c->sock, fin, sizeof(fin)) || !ok) {
            return -1;
        }
    }
    // Marks the last handshake record as used up. Otherwise the first tls_recv would hand its
    // bytes out as application data.
    c->have = c->off = 0;
    c->done = 1;
    return 1;
}
#endif

FAKE_API int
tls_send(void* p, const uint8_t* in, size_t in_len, size_t* sent)
{
    Conn* c = conn_of(p);
    // One byte is reserved for the type letter. Larger input is refused, not split, so the caller
    // has to cut its data into pieces of 19999 bytes or less.
    if (c == nullptr || !c->done || in_len > kRecordMax - 1) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(g_mu);
        // The size is noted before the write, so a send that then fails is counted as well.
        g_sends.push_back(in_len);
    }
    std::vector<uint8_t> rec(in_len + 1);
    rec[0] = 'D';
    memcpy(rec.data() + 1, in, in_len);
    if (!put_record(c->sock, rec.data(), rec.size())) {
        return -1;
    }
    *sent = in_len;
    return 1;
}

// Returns 1 for data, 0 for the peer's close notice and -1 for errors. A record larger than
// out_len is handed out over several calls: 10 bytes read 4 at a time come as 4, 4 and 2, and only
// the fourth call reads the socket again. An empty data record gives 1 with a count of 0.
FAKE_API int
tls_recv(void* p, uint8_t* out, size_t out_len, size_t* got)
{
    Conn* c = conn_of(p);
    if (c == nullptr || !c->done) {
        return -1;
    }
    if (c->off >= c->have) {
        if (!get_record(c)) {
            return -1;
        }
        if (c->have >= 1 && c->rec[0] == 'N') {
            c->have = c->off = 0;
            return 0;  // the peer's close notice
        }
        if (c->have < 1 || c->rec[0] != 'D') {
            return -1;
        }
        // Skips the type letter, so off counts from the start of the record and the payload ends
        // at have.
        c->off = 1;
    }
    size_t n = c->have - c->off < out_len ? c->have - c->off : out_len;
    memcpy(out, c->rec + c->off, n);
    c->off += n;
    *got = n;
    return 1;
}

// Sends the one-byte notice that makes the peer's tls_recv return 0. It does not wait for an
// answer or close the socket.
FAKE_API int
tls_shutdown(void* p)
{
    Conn* c = conn_of(p);
    if (c == nullptr || !c->done) {
        return -1;
    }
    uint8_t n = 'N';
    return put_record(c->sock, &n, 1) ? 1 : -1;
}

FAKE_API void
tls_cleanup(void* p)
{
    auto* c = static_cast<Conn*>(p);
    // The magic number is wiped as well, so every later call that goes through conn_of fails until
    // tls_init runs again.
    memset(c, 0, offsetof(Conn, rec));
}

// Takes one certificate off the front of the input and moves the input past it, so repeated calls
// walk a list. With 1500 bytes whose first certificate has 600, cert_len becomes 600 and in_len
// 900. The certificate returned points into the caller's buffer; on failure nothing is changed.
FAKE_API int
x509_cert_from_der(const uint8_t** cert, size_t* cert_len, const uint8_t** in, size_t* in_len)
{
    const unsigned char* q = *in;
    X509* x = d2i_X509(nullptr, &q, static_cast<long>(*in_len));
    if (x == nullptr) {
        ERR_clear_error();
        return -1;
    }
    X509_free(x);
    *cert = *in;
    *cert_len = static_cast<size_t>(q - *in);
    *in_len -= *cert_len;
    *in = q;
    return 1;
}

// The name returned lies in a per-thread buffer, so it is valid only until the next call on the
// same thread and must not be freed.
FAKE_API int
x509_cert_get_subject(const uint8_t* cert, size_t cert_len, const uint8_t** name, size_t* name_len)
{
    // Plain bytes, not a vector: a thread-local with a destructor pins the library in
    // the process, so a test could no longer unload it and load another.
    static thread_local uint8_t kept[4096];
    X509* x = x509_of(cert, cert_len);
    if (x == nullptr) {
        ERR_clear_error();
        return -1;
    }
    int n = i2d_X509_NAME(X509_get_subject_name(x), nullptr);
    if (n <= 0 || static_cast<size_t>(n) > sizeof(kept)) {
        X509_free(x);
        return -1;
    }
    unsigned char* p = kept;
    i2d_X509_NAME(X509_get_subject_name(x), &p);
    X509_free(x);
    *name = kept;
    *name_len = static_cast<size_t>(n);
    return 1;
}

FAKE_API int
x509_name_get_common_name(const uint8_t* name, size_t name_len, char* cn, size_t cn_size,
                          size_t* cn_len)
{
    const unsigned char* q = name;
    X509_NAME* nm = d2i_X509_NAME(nullptr, &q, static_cast<long>(name_len));
    if (nm == nullptr) {
        ERR_clear_error();
        return -1;
    }
    char buf[1024];
    int n = X509_NAME_get_text_by_NID(nm, NID_commonName, buf, sizeof(buf));
    X509_NAME_free(nm);
    // A negative n means the name has no common name. The extra 1 is for the terminating zero,
    // which is copied but not counted in cn_len.
    if (n < 0 || static_cast<size_t>(n) + 1 > cn_size) {
        return -1;
    }
    memcpy(cn, buf, static_cast<size_t>(n) + 1);
    *cn_len = static_cast<size_t>(n);
    return 1;
}

FAKE_API int
x509_cert_get_subject_public_key(const uint8_t* cert, size_t cert_len, void* key)
{
    X509* x = x509_of(cert, cert_len);
    // The key is borrowed from the certificate, so x may be freed only after the key has been
    // encoded.
    EVP_PKEY* pk = x != nullptr ? X509_get0_pubkey(x) : nullptr;
    int n = pk != nullptr ? i2d_PUBKEY(pk, nullptr) : -1;
    if (n <= 0 || static_cast<size_t>(n) > kKeyRoom) {
        X509_free(x);
        ERR_clear_error();
        return -1;
    }
    auto* k = static_cast<uint8_t*>(key);
    // The block is a length byte followed by the encoded key, the form sm2_public_key_to_der reads
    // back.
    k[0] = static_cast<uint8_t>(n);
    unsigned char* p = k + 1;
    i2d_PUBKEY(pk, &p);
    X509_free(x);
    return 1;
}

// FAKE_GMSSL_KEY_PAD=n appends n zero bytes to the DER key, so a test can reach the
// lengths around the caller's buffer.
FAKE_API int
sm2_public_key_to_der(const void* key, uint8_t** out, size_t* out_len)
{
    // Writes at the caller's position, moves it forward and adds to the length instead of setting
    // it, so the caller must initialise both. With a stored key of 91 bytes and a pad of 5, each
    // grows by 96.
    const auto* k = static_cast<const uint8_t*>(key);
    // A zero length byte means that no key was stored in this block.
    if (k[0] == 0) {
        return -1;
    }
    const char* pad_text = getenv("FAKE_GMSSL_KEY_PAD");
    size_t pad = pad_text != nullptr ? strtoul(pad_text, nullptr, 10) : 0;
    memcpy(*out, k + 1, k[0]);
    memset(*out + k[0], 0, pad);
    *out += k[0] + pad;
    *out_len += k[0] + pad;
    return 1;
}

// Joins the DER forms of all certificates read, the layout x509_certs_verify expects for its
// roots. The block comes from malloc and the caller releases it with free.
FAKE_API int
x509_certs_new_from_file(uint8_t** certs, size_t* certs_len, const char* file)
{
    FILE* f = fopen(file, "r");
    if (f == nullptr) {
        return -1;
    }
    std::vector<uint8_t> all;
    while (X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
        std::vector<uint8_t> d = der_of(x);
        all.insert(all.end(), d.begin(), d.end());
        X509_free(x);
    }
    fclose(f);
    // The loop ends with a failed read even at a normal end of file, and that leaves an error
    // entry behind.
    ERR_clear_error();
    if (all.empty()) {
        return -1;
    }
    *certs = static_cast<uint8_t*>(malloc(all.size()));
    if (*certs == nullptr) {
        return -1;
    }
    memcpy(*certs, all.data(), all.size());
    *certs_len = all.size();
    return 1;
}

FAKE_API int
x509_certs_verify(const uint8_t* certs, size_t certs_len, int chain_type, const uint8_t* roots,
                  size_t roots_len, int depth, int* verify_result)
{
    *verify_result = -1;
    if (chain_type != VIO_GMSSL_CERT_CHAIN_USER) {
        return -1;
    }
    X509_STORE* st = X509_STORE_new();
    const unsigned char* q = roots;
    const unsigned char* end = roots + roots_len;
    while (q < end) {
        // Each call moves q past one root, so the loop walks the joined certificates and stops at
        // the first that does not parse.
        X509* r = d2i_X509(nullptr, &q, static_cast<long>(end - q));
        if (r == nullptr) {
            break;
        }
        // The store takes its own reference, so r is released right after.
        X509_STORE_add_cert(st, r);
        X509_free(r);
    }
    q = certs;
    // Only the first certificate in certs is read, as the leaf; any after it are not offered as
    // intermediates.
    X509* leaf = d2i_X509(nullptr, &q, static_cast<long>(certs_len));
    bool ok = leaf != nullptr && verified(st, leaf, nullptr, depth);
    X509_free(leaf);
    X509_STORE_free(st);
    ERR_clear_error();
    *verify_result = ok ? 0 : -1;
    return ok ? 1 : -1;
}

}  // extern "C"

#ifndef FAKE_NO_HANDSHAKE
// The stand-in keeps the transport's signatures.
#define FAKE_CHECK(req, ret, name, params)                                                         \
    static_assert(std::is_same_v<decltype(&name), ret(*) params>, #name);
// Expands to one compile-time check per entry point, so a signature here that drifts from the
// transport's stops the build. It is left out together with tls_do_handshake, whose address the
// list would otherwise need.
VIO_GMSSL_ENTRIES(FAKE_CHECK)
#endif
