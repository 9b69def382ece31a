// TLCP over GmSSL against the tests' stand-in libgmssl.so.3 (real certificate and
// key checks with libcrypto, records without protection): loading, the server and
// client contexts, handshakes on loopback sockets with kind switching and restore,
// sends in pieces, and the user certificate check on SM2 certificates made by the
// openssl program. The product home is a temporary XQ_HOME whose bin folder holds
// the library and the certificate folders.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/tlcp_home.h"
#include "xq/mem.h"
#include "xq/vio.h"

namespace fs = std::filesystem;

namespace {

using tlcp_home::read_bytes;

// A connected loopback pair of TCP sockets.
struct Pair {
    int a = -1, b = -1;
    Pair()
    {
        int l = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof(sa);
        if (bind(l, reinterpret_cast<sockaddr*>(&sa), n) != 0 || listen(l, 1) != 0 ||
            getsockname(l, reinterpret_cast<sockaddr*>(&sa), &n) != 0) {
            close(l);
            return;
        }
        a = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(a, reinterpret_cast<sockaddr*>(&sa), n) == 0) {
            b = accept(l, nullptr, nullptr);
        }
        close(l);
    }
    ~Pair()
    {
        if (a >= 0) {
            close(a);
        }
        if (b >= 0) {
            close(b);
        }
    }
};

void
tcp_vio(vio* v, int sock)
{
    *v = vio{};
    xq_vio_reset(v, VIO_KIND_TCP);
    xq_vio_setsocket(v, sock);
}

// The product home: bin/libgmssl.so.3, bin/server_gmssl, bin/server_ukey, a client
// directory and a second CA whose certificates nobody trusts.
class Tlcp : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string why;
        home_ = tlcp_home::make(FAKE_GMSSL, &why);
        ASSERT_FALSE(home_.empty()) << why;
        setenv("XQ_HOME", home_.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        vio_gmssl_server_destroy();
        vio_gmssl_client_destroy();
        unsetenv("XQ_HOME");
        fs::remove_all(home_);
    }
    // The stand-in library in the bin folder (replacing what was there).
    static void install(const char* lib)
    {
        fs::path to = home_ / "bin/libgmssl.so.3";
        fs::remove(to);
        fs::create_symlink(lib, to);
    }
    static void prepare()
    {
        install(FAKE_GMSSL);
        ASSERT_EQ(vio_gmssl_client_init(), 1);
        ASSERT_EQ(vio_gmssl_server_init("signpass", "encpass"), 0);
    }
    static size_t sends(size_t* out, size_t n)
    {
        using fn = size_t (*)(size_t*, size_t);
        void* h = dlopen((home_ / "bin/libgmssl.so.3").c_str(), RTLD_NOW | RTLD_NOLOAD);
        auto f = h != nullptr ? reinterpret_cast<fn>(dlsym(h, "fake_gmssl_send_sizes")) : nullptr;
        size_t k = f != nullptr ? f(out, n) : 0;
        if (h != nullptr) {
            dlclose(h);
        }
        return k;
    }

    static fs::path home_;
};

fs::path Tlcp::home_;

// Both sides of a handshake on a fresh loopback pair: the client's result and the
// server's; the pair stays open for the caller when out is given.
struct Shake {
    int client = 0, server = 0;
};

Shake
handshake(void* ctx, vio* cv, vio* sv, const Pair& p, uint32_t ms = 5000)
{
    tcp_vio(cv, p.a);
    tcp_vio(sv, p.b);
    Shake r;
    std::thread t([&] { r.server = vio_gmssl_server_accept(sv, ms); });
    r.client = vio_gmssl_client_connect(ctx, cv, ms);
    if (r.client == 0) {
        // A client that gave up leaves its socket to the caller: end the server's wait.
        shutdown(p.a, SHUT_RDWR);
    }
    t.join();
    return r;
}

void
drop(vio* v)
{
    // The pair owns the socket: forget it before the kind's close.
    v->sock = 0;
    if (v->op_close != nullptr) {
        v->op_close(v);
    }
    if (v->op_free != nullptr) {
        v->op_free(v);
    }
}

TEST_F(Tlcp, LoadingNeedsTheLibraryAndEveryRequiredEntryPoint)
{
    // Homes of their own: a library once opened under a path may stay mapped.
    const fs::path empty = home_ / "home_empty", broken = home_ / "home_broken";
    fs::create_directories(empty / "bin");
    fs::create_directories(broken / "bin");
    fs::create_symlink(FAKE_GMSSL_NO_HANDSHAKE, broken / "bin/libgmssl.so.3");
    int32_t err = 0;
    // The library is process-wide: put away what an earlier case prepared, so the
    // loading below starts from none.
    vio_gmssl_server_destroy();
    vio_gmssl_client_destroy();
    vio_close_gmssl_lib();
    // No library in the home and none on the system.
    setenv("XQ_HOME", empty.c_str(), 1);
    EXPECT_EQ(vio_load_gmssl_lib(), 0);
    EXPECT_EQ(vio_gmssl_client_init(), 0);
    EXPECT_EQ(vio_gmssl_client_startup("alice", 0, &err, "", "keypass"), nullptr);
    EXPECT_EQ(err, VIO_TLS_ERR_NOT_PREPARED);
    EXPECT_EQ(vio_gmssl_server_init("signpass", "encpass"), -1);
    // A library without the handshake is refused and nothing stays loaded.
    setenv("XQ_HOME", broken.c_str(), 1);
    EXPECT_EQ(vio_load_gmssl_lib(), 0);
    EXPECT_EQ(vio_gmssl_client_init(), 0);
    EXPECT_EQ(vio_gmssl_client_startup("alice", 0, &err, "", "keypass"), nullptr);
    EXPECT_EQ(err, VIO_TLS_ERR_NOT_PREPARED);
    // The full one loads, once.
    setenv("XQ_HOME", home_.c_str(), 1);
    install(FAKE_GMSSL);
    EXPECT_EQ(vio_load_gmssl_lib(), 1);
    EXPECT_EQ(vio_load_gmssl_lib(), 1);
    vio_close_gmssl_lib();
    EXPECT_EQ(vio_gmssl_client_init(), 1);
    err = 0;
    void* ctx = vio_gmssl_client_startup("alice", 0, &err, "", "keypass");
    EXPECT_NE(ctx, nullptr) << err;
    vio_gmssl_client_close(ctx);
    vio_gmssl_client_destroy();
    EXPECT_EQ(vio_gmssl_client_startup("alice", 0, &err, "", "keypass"), nullptr);
    EXPECT_EQ(err, VIO_TLS_ERR_NOT_PREPARED);
}

TEST_F(Tlcp, ClientContextsFollowTheFileSequence)
{
    prepare();
    const fs::path partial = home_ / "partial";
    fs::create_directories(partial);
    struct Case {
        const char* what;
        const char* user;
        std::string path;
        const char* pwd;
        std::vector<const char*> files;  // of alice's, copied into partial
        int32_t err;
    };
    const std::string alice = (home_ / "alice").string();
    const Case cases[] = {
        {"no password, files present", "alice", alice, "", {}, VIO_TLS_ERR_KEY},
        {"null password", "alice", alice, nullptr, {}, VIO_TLS_ERR_KEY},
        {"no root CA", "alice", partial.string(), "keypass", {}, VIO_TLS_ERR_NO_CA},
        {"no certificate",
         "alice",
         partial.string(),
         "keypass",
         {"rootcacert.pem"},
         VIO_TLS_ERR_NO_CERT},
        {"no key",
         "alice",
         partial.string(),
         "keypass",
         {"rootcacert.pem", "clientcert.pem"},
         VIO_TLS_ERR_NO_KEY},
        {"wrong key password", "alice", alice, "nope", {}, VIO_TLS_ERR_CTX},
        {"given path", "bob", alice, "keypass", {}, 0},
        {"default directory", "alice", "", "keypass", {}, 0},
        {"default directory, one slash dropped", "/alice", "", "keypass", {}, 0},
        {"a lone slash stays", "/", "", "keypass", {}, VIO_TLS_ERR_NO_CA},
        {"unknown user", "carol", "", "keypass", {}, VIO_TLS_ERR_NO_CA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : c.files) {
            fs::copy_file(home_ / "alice" / f, partial / f, fs::copy_options::overwrite_existing);
        }
        int32_t err = -1;
        void* ctx = vio_gmssl_client_startup(c.user, 0, &err, c.path.c_str(), c.pwd);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(ctx != nullptr, c.err == 0);
        vio_gmssl_client_close(ctx);
    }
}

TEST_F(Tlcp, HandshakeSwitchesTheKindAndSendsInPieces)
{
    prepare();
    int32_t err = 0;
    void* ctx = vio_gmssl_client_startup("alice", 0, &err, "", "keypass");
    ASSERT_NE(ctx, nullptr) << err;
    Pair p;
    vio cv, sv;
    Shake r = handshake(ctx, &cv, &sv, p);
    ASSERT_EQ(r.client, 1);
    ASSERT_EQ(r.server, 1);
    EXPECT_EQ(cv.kind, VIO_KIND_GMSSL);
    EXPECT_EQ(sv.kind, VIO_KIND_GMSSL);
    EXPECT_EQ(cv.op_recv, vio_gmssl_recv);
    EXPECT_EQ(cv.timeout_ms[0], 0u);
    EXPECT_EQ(cv.timeout_ms[1], 0u);
    EXPECT_EQ(cv.op_setnodelay(&cv), 0);
    EXPECT_EQ(cv.op_setkeepalive(&cv, 1), 0);
    char ip[VIO_IP_LEN];
    uint16_t port = 7;
    EXPECT_EQ(cv.op_peer_addr(&cv, ip, &port, 0), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_EQ(port, 0);

    size_t sizes[8];
    sends(sizes, 8);
    std::vector<uint8_t> out(40000);
    for (size_t i = 0; i < out.size(); i++) {
        out[i] = static_cast<uint8_t>(i * 7);
    }
    std::vector<uint8_t> in;
    std::thread t([&] {
        uint8_t buf[5000];
        while (in.size() < out.size()) {
            int32_t n = sv.op_recv(&sv, buf, sizeof(buf));
            if (n <= 0) {
                break;
            }
            in.insert(in.end(), buf, buf + n);
        }
    });
    EXPECT_EQ(cv.op_send(&cv, out.data(), 40000), 40000);
    t.join();
    EXPECT_EQ(in, out);
    ASSERT_EQ(sends(sizes, 8), 3u);
    EXPECT_EQ(sizes[0], 16352u);
    EXPECT_EQ(sizes[1], 16352u);
    EXPECT_EQ(sizes[2], 7296u);
    // Bytes on the wire show through the peek, which never blocks.
    uint8_t b;
    EXPECT_EQ(sv.op_peek(&sv, &b, 1), -1);
    EXPECT_EQ(cv.op_send(&cv, out.data(), 10), 10);
    usleep(20000);
    EXPECT_EQ(sv.op_peek(&sv, &b, 1), 1);

    // The client's close sends its notice; the server reads the end.
    cv.sock = 0;
    EXPECT_EQ(vio_gmssl_close(&cv), 0);
    EXPECT_EQ(cv.kind, VIO_KIND_CLOSED);
    EXPECT_EQ(vio_gmssl_close(&cv), 0);
    vio_gmssl_free(&cv);
    EXPECT_EQ(cv.gmssl_conn, nullptr);
    drop(&sv);
    vio_gmssl_client_close(ctx);
}

TEST_F(Tlcp, FailedHandshakesRestoreThePort)
{
    prepare();
    int32_t err = 0;
    void* good = vio_gmssl_client_startup("alice", 0, &err, "", "keypass");
    void* stranger = vio_gmssl_client_startup("m", 0, &err, (home_ / "mallory").c_str(), "keypass");
    void* mixed = vio_gmssl_client_startup("m", 0, &err, (home_ / "mixed").c_str(), "keypass");
    ASSERT_NE(good, nullptr);
    ASSERT_NE(stranger, nullptr);
    ASSERT_NE(mixed, nullptr);
    // The server verifies clients against cacert.pem, and each client the server
    // against its root.
    for (void* ctx : {mixed, stranger}) {
        Pair p;
        vio cv, sv;
        Shake r = handshake(ctx, &cv, &sv, p);
        EXPECT_EQ(r.client, 0);
        EXPECT_EQ(r.server, 0);
        EXPECT_EQ(cv.kind, VIO_KIND_TCP);
        EXPECT_EQ(sv.kind, VIO_KIND_TCP);
        EXPECT_EQ(cv.gmssl_conn, nullptr);
        EXPECT_EQ(sv.gmssl_conn, nullptr);
        EXPECT_EQ(cv.op_recv, viosocket_recv);
        EXPECT_EQ(cv.sock, p.a);
    }
    {
        // Garbage instead of a server hello.
        Pair p;
        vio cv;
        tcp_vio(&cv, p.a);
        std::thread t([&] {
            uint8_t junk[64];
            recv(p.b, junk, sizeof(junk), 0);
            const char text[] = "\x00\x00\x00\x05HELLO";
            send(p.b, text, sizeof(text) - 1, 0);
        });
        EXPECT_EQ(vio_gmssl_client_connect(good, &cv, 2000), 0);
        t.join();
        EXPECT_EQ(cv.kind, VIO_KIND_TCP);
        EXPECT_EQ(cv.sock, p.a);
        EXPECT_EQ(cv.timeout_ms[0], 0u);
    }
    {
        // A silent server: the handshake ends with its time-out.
        Pair p;
        vio cv;
        tcp_vio(&cv, p.a);
        EXPECT_EQ(vio_gmssl_client_connect(good, &cv, 200), 0);
        EXPECT_EQ(cv.kind, VIO_KIND_TCP);
        EXPECT_EQ(cv.timeout_ms[0], 0u);
        EXPECT_EQ(cv.timeout_ms[1], 0u);
    }
    // Without cacert.pem the server verifies nobody.
    vio_gmssl_server_destroy();
    fs::rename(home_ / "bin/server_gmssl/cacert.pem", home_ / "cacert.kept");
    ASSERT_EQ(vio_gmssl_server_init("signpass", "encpass"), 0);
    {
        Pair p;
        vio cv, sv;
        Shake r = handshake(mixed, &cv, &sv, p);
        EXPECT_EQ(r.client, 1);
        EXPECT_EQ(r.server, 1);
        drop(&cv);
        drop(&sv);
    }
    vio_gmssl_server_destroy();
    fs::rename(home_ / "cacert.kept", home_ / "bin/server_gmssl/cacert.pem");
    vio_gmssl_client_close(good);
    vio_gmssl_client_close(stranger);
    vio_gmssl_client_close(mixed);
}

TEST_F(Tlcp, ServerContextNeedsPasswordsFilesAndKeys)
{
    install(FAKE_GMSSL);
    vio_gmssl_server_destroy();
    EXPECT_EQ(vio_gmssl_server_init("", "encpass"), -1);
    EXPECT_EQ(vio_gmssl_server_init("signpass", nullptr), -1);
    EXPECT_EQ(vio_gmssl_server_init("signpass", "wrong"), -1);
    fs::rename(home_ / "bin/server_gmssl/enckey.pem", home_ / "enckey.kept");
    EXPECT_EQ(vio_gmssl_server_init("signpass", "encpass"), -1);
    fs::rename(home_ / "enckey.kept", home_ / "bin/server_gmssl/enckey.pem");
    EXPECT_EQ(vio_gmssl_server_init("signpass", "encpass"), 0);
    EXPECT_EQ(vio_gmssl_server_init("signpass", "encpass"), 0);
    vio_gmssl_server_destroy();
    // Without a server context no accept runs.
    vio v;
    tcp_vio(&v, 0);
    EXPECT_EQ(vio_gmssl_server_accept(&v, 100), 0);
}

TEST_F(Tlcp, UserCertificateCheck)
{
    install(FAKE_GMSSL);
    std::vector<uint8_t> alice = read_bytes(home_ / "certs/alice.der");
    std::vector<uint8_t> mallory = read_bytes(home_ / "certs/mallory.der");
    std::vector<uint8_t> longer = read_bytes(home_ / "certs/long.der");
    ASSERT_FALSE(alice.empty());
    uint8_t room[256];
    struct Case {
        const char* what;
        const std::vector<uint8_t>* cert;
        uint32_t cn_size;
        int32_t rc;
        const char* cn;
    };
    const std::vector<uint8_t> junk = {0x30, 0x03, 0x01, 0x02, 0x03};
    const Case cases[] = {
        {"trusted", &alice, 64, 0, "alice"},
        {"another CA", &mallory, 64, -2426, ""},
        {"no DER", &junk, 64, -2427, ""},
        {"common name longer than the output", &longer, 40, -2427, ""},
        {"common name that just fits", &longer, 61, 0, nullptr},
        {"name exactly as long as the output", &alice, 5, -2427, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char cn[128] = "?";
        uint8_t* key = room;
        uint32_t key_len = 0;
        int32_t rc =
            vio_cert_get_info(nullptr, c.cert->data(), static_cast<uint32_t>(c.cert->size()), cn,
                              c.cn_size, &key, &key_len);
        EXPECT_EQ(rc, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(key, room);
            // The SubjectPublicKeyInfo of an SM2 key.
            EXPECT_EQ(key_len, 91u);
            EXPECT_EQ(room[0], 0x30);
            if (c.cn != nullptr) {
                EXPECT_STREQ(cn, c.cn);
            } else {
                EXPECT_EQ(strlen(cn), 60u);
            }
        }
    }
    // Keys of 256 bytes go to the caller's buffer, longer ones to a new block.
    for (int pad : {165, 166}) {
        SCOPED_TRACE(pad);
        setenv("FAKE_GMSSL_KEY_PAD", std::to_string(pad).c_str(), 1);
        char cn[64];
        uint8_t* key = room;
        uint32_t key_len = 0;
        ASSERT_EQ(vio_cert_get_info(nullptr, alice.data(), static_cast<uint32_t>(alice.size()), cn,
                                    sizeof(cn), &key, &key_len),
                  0);
        EXPECT_EQ(key_len, 91u + pad);
        EXPECT_EQ(key == room, pad == 165);
        if (key != room) {
            EXPECT_EQ(key[0], 0x30);
            mem_free(nullptr, key);
        }
    }
    unsetenv("FAKE_GMSSL_KEY_PAD");
    // The CA comes from server_ukey/gmssl, then server_ukey, then server_gmssl.
    const fs::path ukey = home_ / "bin/server_ukey/gmssl/ca-cert.pem";
    const fs::path srv = home_ / "bin/server_gmssl/cacert.pem";
    fs::rename(ukey, home_ / "ukey.kept");
    char cn[64];
    uint8_t* key = room;
    uint32_t key_len = 0;
    EXPECT_EQ(vio_cert_get_info(nullptr, alice.data(), static_cast<uint32_t>(alice.size()), cn,
                                sizeof(cn), &key, &key_len),
              0);
    fs::rename(srv, home_ / "srv.kept");
    EXPECT_EQ(vio_cert_get_info(nullptr, alice.data(), static_cast<uint32_t>(alice.size()), cn,
                                sizeof(cn), &key, &key_len),
              -2429);
    fs::rename(home_ / "srv.kept", srv);
    fs::rename(home_ / "ukey.kept", ukey);
}

}  // namespace
