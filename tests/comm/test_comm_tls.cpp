// TLS over the system's OpenSSL, loaded at run time: the loader and its required
// names, client contexts from certificate directories, the server context, the
// handshakes in every mode on loopback pairs, certificate checks, the kind-1
// operations, bad peers, and both sides against the openssl command.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../../src/comm/vio_ssl_int.h"
#include "../support/other_user.h"
#include "tls_test_util.h"
#include "xq/comm.h"
#include "xq/err.h"
#include "xq/vio.h"

namespace {

using tls_test::CertTree;
using tls_test::EnvGuard;
using tls_test::SockPair;
namespace fs = std::filesystem;

// One set of certificates serves the whole suite. It is made before the first test and deleted
// after the last; the tests add folders of their own under its dir.
CertTree* g_tree = nullptr;

// Makes a plain TCP port on fd. The struct is cleared first because the tests put it on the stack,
// where its pointers would hold leftovers, and free_vio looks at op_free. The handshake functions
// start from this state and go back to it when they fail.
void
bind_vio(vio* v, int fd)
{
    memset(v, 0, sizeof(*v));
    xq_vio_reset(v, VIO_KIND_TCP);
    xq_vio_setsocket(v, fd);
}

// Releases what the port holds, such as its TLS session, and leaves the socket alone. A test that
// also closes through op_close does that first and frees afterwards.
void
free_vio(vio* v)
{
    if (v->op_free != nullptr) {
        v->op_free(v);
    }
}

// The client side is prepared before each test and the server side is put away after each, so a
// test may destroy or reload either without affecting the next. Tests that need a server call
// serve with the mode they want.
class Tls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_tree = new CertTree(); }
    static void TearDownTestSuite()
    {
        // The contexts go before the certificate tree, while the folders they were made from still
        // exist.
        vio_ssl_server_destroy();
        vio_ssl_http_destroy();
        vio_ssl_client_destroy();
        delete g_tree;
        g_tree = nullptr;
    }
    void SetUp() override
    {
        // Without a working openssl command there are no certificates, so every test of the suite
        // is skipped rather than failed.
        if (!g_tree->ok) {
            GTEST_SKIP() << "openssl command failed";
        }
        ASSERT_EQ(vio_ssl_client_init(nullptr), 1);
    }
    void TearDown() override { vio_ssl_server_destroy(); }

    // The server's folder under a product home with the given certificate; the
    // guard keeps XQ_HOME pointing there.
    void serve(int32_t mode, const char* cert = "server-cert.pem")
    {
        fs::path home = g_tree->dir / "home";
        // The chosen certificate is always stored under the name server-cert.pem, while the key
        // stays the same. A certificate passed to serve must therefore belong to server-key.pem.
        g_tree->layout("home/bin/server_ssl", {{"ca-cert.pem", "ca-cert.pem"},
                                               {cert, "server-cert.pem"},
                                               {"server-key.pem", "server-key.pem"}});
        // The old guard must go before the new one is made. In a plain assignment the new guard
        // would be built first and the old one destroyed after it, and the old guard's restore
        // could undo the new XQ_HOME.
        home_.reset();
        home_ = std::make_unique<EnvGuard>("XQ_HOME", home.string());
        // A context from an earlier call is dropped, so the one made next reads the certificate
        // and mode given here.
        vio_ssl_server_destroy();
        ASSERT_EQ(vio_ssl_server_init(0, 1, mode), 0);
    }
    fs::path full_dir()
    {
        return g_tree->layout("client_full", {{"ca-cert.pem", "ca-cert.pem"},
                                              {"client-cert.pem", "client-cert.pem"},
                                              {"client-key.pem", "client-key.pem"}});
    }
    // For directories that are expected to work: an error is reported as a test failure at once.
    // The check does not stop the test, so callers still assert that the result is not null. They
    // also close the context with vio_ssl_client_close.
    void* client_ctx(int32_t mode, const fs::path& dir, const char* user = "SYSDBA")
    {
        int32_t err = -1;
        void* ctx =
            vio_ssl_client_startup(user, 0, &err, dir.c_str(), nullptr, nullptr, "", 1, mode);
        EXPECT_EQ(err, 0);
        return ctx;
    }

    // Held by the fixture and not by serve, so XQ_HOME still points to the server's folder when
    // serve has returned.
    std::unique_ptr<EnvGuard> home_;
};

// One handshake on a fresh loopback pair; the server echoes one message.
struct PairRun {
    // -1 marks a step that was not reached; the calls themselves give 0 or 1 here, so a run that
    // ended early cannot pass for a refused handshake.
    int32_t cli_ok = -1;
    int32_t srv_ok = -1;
    int32_t cli_kind = -1;
    int32_t srv_kind = -1;
    int32_t cli_verify = -1;
    std::string echoed;
};

// The server side runs in a thread because each side of a handshake waits for the other's
// messages. Results are collected in r and checked by the caller; the thread writes only the srv_
// fields, which are read after the join. The context stays the caller's to close.
PairRun
run_pair(void* ctx, int32_t cli_mode, int32_t srv_mode)
{
    PairRun r;
    SockPair p;
    if (p.cli < 0 || p.srv < 0) {
        ADD_FAILURE() << "no loopback pair";
        return r;
    }
    vio cv, sv;
    bind_vio(&cv, p.cli);
    bind_vio(&sv, p.srv);
    std::thread t([&] {
        // The thread notes the kind directly after the accept, as the mode decides whether the
        // port stays with TLS or returns to plain TCP. The echo then goes through the port's own
        // operations, so it uses whichever of the two is in place.
        r.srv_ok = vio_ssl_server_accept(&sv, 5000, srv_mode);
        r.srv_kind = sv.kind;
        if (r.srv_ok == 1) {
            char b[16];
            int32_t n = sv.op_recv(&sv, b, 5);
            if (n > 0) {
                sv.op_send(&sv, b, static_cast<uint32_t>(n));
            }
        }
        // Ends the client's read when the server refused it. In TLS 1.3 a client can finish its
        // side before the server has judged the client certificate, and it would then wait for an
        // echo that never comes.
        shutdown(p.srv, SHUT_WR);
    });
    r.cli_ok = vio_ssl_client_connect(ctx, &cv, 5000, cli_mode);
    r.cli_kind = cv.kind;
    if (r.cli_ok == 1) {
        char msg[] = "hello";
        cv.op_send(&cv, msg, 5);
        char b[16] = {0};
        int32_t n = cv.op_recv(&cv, b, 5);
        if (n > 0) {
            r.echoed.assign(b, static_cast<size_t>(n));
        }
    } else {
        // A client that gave up ends the connection, so the server's accept returns at once
        // instead of using up its 5 seconds.
        shutdown(p.cli, SHUT_RDWR);
    }
    t.join();
    // Has to come before free_vio, since the check looks at the session's certificate. After a
    // failed handshake it gives 0, as the refused cases of CertificateValidity expect.
    r.cli_verify = vio_ssl_client_login_verify(&cv, cli_mode);
    free_vio(&cv);
    free_vio(&sv);
    EXPECT_EQ(cv.ssl, nullptr);
    return r;
}

TEST_F(Tls, ModesOnLoopback)
{
    struct Case {
        const char* name;
        int32_t cli_mode;
        int32_t srv_mode;
        const char* dir;  // "full", "ca" or "none"
        // 1 for a finished handshake, 0 for a refused one, and -2 for a result that is not
        // compared. The server's columns are compared in every case.
        int32_t cli_ok;
        int32_t srv_ok;
        // Mode 2 ends with the TCP kind although the handshake succeeded: TLS only proves who is
        // there, and the echo then travels as plain bytes. The other successful modes keep the TLS
        // kind.
        int32_t cli_kind;
        int32_t srv_kind;
        const char* echoed;
    };
    const Case cases[] = {
        {"both certificates", 1, 1, "full", 1, 1, VIO_KIND_SSL, VIO_KIND_SSL, "hello"},
        {"plain after handshake", 2, 2, "full", 1, 1, VIO_KIND_TCP, VIO_KIND_TCP, "hello"},
        {"encryption only", 4, 4, "none", 1, 1, VIO_KIND_SSL, VIO_KIND_SSL, "hello"},
        {"server only", 5, 5, "ca", 1, 1, VIO_KIND_SSL, VIO_KIND_SSL, "hello"},
        // The server of mode 1 refuses a client that shows no certificate.
        {"client without certificate", 5, 1, "ca", -2, 0, -2, VIO_KIND_TCP, ""},
        {"mode 2 without certificate", 5, 2, "ca", -2, 0, -2, VIO_KIND_TCP, ""},
    };
    fs::path full = full_dir();
    fs::path ca = g_tree->layout("client_ca", {{"ca-cert.pem", "ca-cert.pem"}});
    fs::path none = g_tree->layout("client_none", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.srv_mode);
        // Modes 1 and 2 use the folder with CA, certificate and key, mode 5 the one with only the
        // CA, and mode 4 an empty one, which shows that encryption alone needs no files.
        const fs::path& dir = strcmp(c.dir, "full") == 0 ? full
                              : strcmp(c.dir, "ca") == 0 ? ca
                                                         : none;
        void* ctx = client_ctx(c.cli_mode, dir);
        ASSERT_NE(ctx, nullptr);
        PairRun r = run_pair(ctx, c.cli_mode, c.srv_mode);
        vio_ssl_client_close(ctx);
        // -2: the client's side of a refused handshake depends on the protocol
        // version (TLS 1.3 finishes the client first).
        if (c.cli_ok != -2) {
            EXPECT_EQ(r.cli_ok, c.cli_ok);
            EXPECT_EQ(r.cli_kind, c.cli_kind);
        }
        EXPECT_EQ(r.srv_ok, c.srv_ok);
        EXPECT_EQ(r.srv_kind, c.srv_kind);
        // Compared for refused connections too: the server answers only after a successful accept,
        // so the text must be empty there.
        EXPECT_EQ(r.echoed, c.echoed);
    }
}

// Modes 1 and 5 refuse a server whose certificate, signed by the trusted CA,
// names another host: a safety check kept beyond what the protocol asks.
TEST_F(Tls, ServerNameChecked)
{
    struct Case {
        const char* host;  // null: the peer's address
        int32_t mode;
        int32_t ok;
    };
    const Case cases[] = {
        {nullptr, 5, 1},          {"localhost", 5, 1}, {"127.0.0.1", 1, 1},
        {"db.example.com", 5, 0}, {"127.0.0.2", 1, 0}, {"LOCALHOST", 5, 1},
    };
    fs::path full = full_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host != nullptr ? c.host : "(peer address)");
        serve(c.mode);
        void* ctx = client_ctx(c.mode, full);
        ASSERT_NE(ctx, nullptr);
        if (c.host != nullptr) {
            // The name belongs to the context, so it is set before connecting. Without this call
            // the certificate is checked against the address of the peer, here 127.0.0.1.
            ASSERT_EQ(vio_ssl_client_set_host(ctx, c.host), 1);
        }
        PairRun r = run_pair(ctx, c.mode, c.mode);
        vio_ssl_client_close(ctx);
        EXPECT_EQ(r.cli_ok, c.ok);
        EXPECT_EQ(r.cli_kind, c.ok == 1 ? VIO_KIND_SSL : VIO_KIND_TCP);
    }
}

TEST_F(Tls, CertificateValidity)
{
    struct Case {
        const char* cert;
        int32_t mode;
        int32_t ok;
        // What the date check after the login reports. In mode 4 the handshake accepts an expired
        // certificate and only this check shows it; in modes 1 and 5 the handshake has already
        // failed and the value stays 0.
        int32_t verify;
    };
    const Case cases[] = {
        {"server-cert.pem", 4, 1, 0},
        {"expired.pem", 4, 1, VIO_TLS_CERT_EXPIRED},
        {"future.pem", 4, 1, VIO_TLS_CERT_NOT_YET_VALID},
        // With verification the handshake itself refuses them.
        {"expired.pem", 5, 0, 0},
        {"future.pem", 1, 0, 0},
    };
    fs::path full = full_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " mode " + std::to_string(c.mode));
        // The server runs in mode 4 in every case, whatever the client's mode, so a refusal can
        // only come from the client's judgement of the certificate.
        serve(4, c.cert);
        void* ctx = client_ctx(c.mode, full);
        ASSERT_NE(ctx, nullptr);
        PairRun r = run_pair(ctx, c.mode, 4);
        vio_ssl_client_close(ctx);
        EXPECT_EQ(r.cli_ok, c.ok);
        EXPECT_EQ(r.cli_verify, c.verify);
    }
    // Modes 2 and 6 never judge the dates after the login.
    vio v;
    // No socket and no handshake are needed: for these modes the answer is 0 without a session to
    // look at.
    bind_vio(&v, -1);
    EXPECT_EQ(vio_ssl_client_login_verify(&v, 2), 0);
    EXPECT_EQ(vio_ssl_server_login_verify(&v, 6), 0);
}

TEST_F(Tls, ClientContextFromDirectory)
{
    struct Case {
        const char* name;
        // Pairs of a source in the certificate tree and the name it gets in the client folder.
        // This is how a wrong file, such as ca.cnf or other-key.pem, takes the place of the right
        // one.
        std::vector<std::pair<const char*, const char*>> files;
        const char* user;
        const char* pwd;
        int32_t mode;
        // The files are asked for in the order CA, certificate, key, and the first one missing
        // decides the code. With the CA alone, mode 1 reports the certificate and not the key. A
        // certificate of another user has a code of its own.
        int32_t err;
    };
    const std::pair<const char*, const char*> ca{"ca-cert.pem", "ca-cert.pem"};
    const std::pair<const char*, const char*> cert{"client-cert.pem", "client-cert.pem"};
    const std::pair<const char*, const char*> key{"client-key.pem", "client-key.pem"};
    const Case cases[] = {
        {"nothing, mode 4", {}, "SYSDBA", "", 4, 0},
        {"nothing, mode 5", {}, "SYSDBA", "", 5, VIO_TLS_ERR_NO_CA},
        {"nothing, mode 1", {}, "SYSDBA", "", 1, VIO_TLS_ERR_NO_CA},
        {"CA only, mode 5", {ca}, "SYSDBA", "", 5, 0},
        {"CA only, mode 1", {ca}, "SYSDBA", "", 1, VIO_TLS_ERR_NO_CERT},
        {"no key", {ca, cert}, "SYSDBA", "", 1, VIO_TLS_ERR_NO_KEY},
        {"another user", {ca, cert, key}, "OTHER", "", 1, VIO_TLS_ERR_USER},
        {"user in another case", {ca, cert, key}, "sysdba", "", 1, 0},
        {"certificate not PEM",
         {ca, {"ca.cnf", "client-cert.pem"}, key},
         "SYSDBA",
         "",
         1,
         VIO_TLS_ERR_CHAIN},
        // The library already refuses a key that does not match the loaded chain.
        {"key of another pair",
         {ca, cert, {"other-key.pem", "client-key.pem"}},
         "SYSDBA",
         "",
         1,
         VIO_TLS_ERR_KEY},
        {"protected key, password",
         {ca, cert, {"client-key-enc.pem", "client-key.pem"}},
         "SYSDBA",
         "keypass",
         1,
         0},
        {"protected key, wrong password",
         {ca, cert, {"client-key-enc.pem", "client-key.pem"}},
         "SYSDBA",
         "wrong",
         1,
         VIO_TLS_ERR_KEY},
        {"protected key, no password",
         {ca, cert, {"client-key-enc.pem", "client-key.pem"}},
         "SYSDBA",
         "",
         1,
         VIO_TLS_ERR_KEY},
        {"plain key, password", {ca, cert, key}, "SYSDBA", "keypass", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = g_tree->dir / "startup";
        // Emptied for every case; a key left from the case before would hide the "no key" error.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& f : c.files) {
            fs::copy_file(g_tree->file(f.first), dir / f.second);
        }
        int32_t err = -1;
        void* ctx = vio_ssl_client_startup(c.user, 0, &err, dir.c_str(), nullptr, nullptr, c.pwd, 1,
                                           c.mode);
        EXPECT_EQ(err, c.err);
        // Context and error must agree: a context comes back exactly when the error is 0.
        EXPECT_EQ(ctx != nullptr, c.err == 0);
        vio_ssl_client_close(ctx);
    }
}

TEST_F(Tls, ClientFilesFoundUnderHome)
{
    // A relative directory that is not under the working directory is looked
    // for again in the product's bin folder.
    fs::path home = g_tree->dir / "home2";
    g_tree->layout("home2/bin/rel_client_ssl", {{"ca-cert.pem", "ca-cert.pem"},
                                                {"client-cert.pem", "client-cert.pem"},
                                                {"client-key.pem", "client-key.pem"}});
    EnvGuard env("XQ_HOME", home.string());
    int32_t err = -1;
    // The name is relative, and the folder exists only under home2/bin, so success means that the
    // second search place was used. Mode 1 makes it cover all three files.
    void* ctx =
        vio_ssl_client_startup("SYSDBA", 0, &err, "rel_client_ssl", nullptr, nullptr, "", 1, 1);
    EXPECT_EQ(err, 0);
    EXPECT_NE(ctx, nullptr);
    vio_ssl_client_close(ctx);
}

TEST_F(Tls, UnpreparedClientAndTlcp)
{
    int32_t err = 0;
    // Debian's libssl carries no TLCP methods.
    EXPECT_EQ(vio_ssl_tlcp_client_startup(&err, g_tree->dir.c_str()), nullptr);
    EXPECT_EQ(err, VIO_TLS_ERR_NOT_PREPARED);
    {
        EnvGuard env("XQ_HOME", (g_tree->dir / "home").string());
        // Mode 6 needs the TLCP methods too, so the server gets no context, and the check that
        // follows reports that TLS is not available.
        EXPECT_EQ(vio_ssl_server_init(0, 1, 6), -1);
        EXPECT_EQ(vio_check_tls(), 0);
    }
    // Mode 4 works without any file, so the error after this call can only come from the client
    // side not being prepared.
    vio_ssl_client_destroy();
    err = 0;
    EXPECT_EQ(
        vio_ssl_client_startup("SYSDBA", 0, &err, g_tree->dir.c_str(), nullptr, nullptr, "", 1, 4),
        nullptr);
    EXPECT_EQ(err, VIO_TLS_ERR_NOT_PREPARED);
    // No server context exists at this point, so putting away the client side also unloads the
    // library.
    EXPECT_EQ(ssl_func_lib.ssl, nullptr);
    EXPECT_EQ(vio_ssl_client_init(nullptr), 1);
}

// The TLS libraries of a LIBSSL_LOAD_PATH folder run in this process: each file
// must be the user's or root's and writable by no one else, as the folder is, and
// no link at its name; a refused library is named with the reason and nothing is
// loaded.
TEST_F(Tls, LibrariesOfTheFolderNeedTrust)
{
    const fs::path sys = "/usr/lib/x86_64-linux-gnu";
    if (!fs::exists(sys / "libcrypto.so.3") || !fs::exists(sys / "libssl.so.3")) {
        GTEST_SKIP() << "no libcrypto.so.3 and libssl.so.3 in " << sys;
    }
    // Each kind other than the first breaks one rule only: a link in place of the file, a mode
    // that lets others write, or a foreign owner with the ordinary mode 0644. The reason printed
    // therefore belongs to that one rule.
    enum Kind { kSystemFiles, kLinkToSystem, kCopy0666, kOthersCopy };
    struct Case {
        const char* name;
        Kind kind;
        int32_t loaded;
        const char* why;
    };
    const Case cases[] = {
        {"the system's libraries", kSystemFiles, 1, nullptr},
        {"a link to the system's libcrypto", kLinkToSystem, 0, "is a symbolic link"},
        {"a 0666 libcrypto", kCopy0666, 0, "is writable by group or others (mode 0666)"},
        {"another user's libcrypto", kOthersCopy, 0, "is owned by uid 65534"},
    };
    // A library that is already loaded would be kept, so it is unloaded here and again after each
    // case; every init then has to look in the folder it is given.
    vio_ssl_client_destroy();
    // Turns on printing so that the reason for a refusal reaches standard error, where each case
    // captures it. It is turned off again at the end.
    aq_print_set_enable(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == kOthersCopy && geteuid() != 0) {
            GTEST_LOG_(INFO) << "skipped: making another user's file needs root (chown)";
            continue;
        }
        const fs::path dir = g_tree->dir / "libs";
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The system's own files under a second name (the same files, so the
        // process loads no second copy of OpenSSL); a copy is never loaded: the
        // check refuses it before the loader sees it.
        std::error_code ec;
        // A hard link cannot cross file systems and may be forbidden by the system's settings. The
        // case is then left out instead of being tried with a copy.
        fs::create_hard_link(sys / "libssl.so.3", dir / "libssl.so.3", ec);
        if (ec) {
            GTEST_LOG_(INFO) << "skipped: no second name for the system's files: " << ec.message();
            continue;
        }
        const fs::path crypto = dir / "libcrypto.so.3";
        if (c.kind == kSystemFiles) {
            fs::create_hard_link(sys / "libcrypto.so.3", crypto);
        } else if (c.kind == kLinkToSystem) {
            fs::create_symlink(sys / "libcrypto.so.3", crypto);
        } else {
            fs::copy_file(sys / "libcrypto.so.3", crypto);
            fs::permissions(crypto, fs::perms(c.kind == kOthersCopy ? 0644 : 0666));
            if (c.kind == kOthersCopy) {
                ASSERT_EQ(chown(crypto.c_str(), 65534, 65534), 0);
            }
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(vio_ssl_client_init(dir.c_str()), c.loaded);
        const std::string err = testing::internal::GetCapturedStderr();
        // A successful load must print nothing. Where a reason is expected, the check below looks
        // for the full path of the file together with it.
        EXPECT_TRUE(c.why != nullptr || err.empty()) << err;
        if (c.why != nullptr) {
            EXPECT_EQ(ssl_func_lib.crypto, nullptr);
            EXPECT_NE(err.find(crypto.string() + ": library not loaded: it " + c.why),
                      std::string::npos)
                << err;
        }
        vio_ssl_client_destroy();
    }
    aq_print_set_enable(0);
    ASSERT_EQ(vio_ssl_client_init(nullptr), 1);
}

// A LIBSSL_LOAD_PATH that names root's or the user's link to root's library folder
// (/opt/x/current, or /lib on a merged-/usr system) loads the libraries from where
// the link leads, as a link on the way does; another user's link there loads
// nothing and says why on standard error, whatever the console switch.
TEST_F(Tls, LinkAtTheFolderNameIsFollowedWhenTheUsersOrRoots)
{
    const fs::path sys = "/usr/lib/x86_64-linux-gnu";
    // symlink_status looks at the name itself and does not follow it, so a system whose libraries
    // are links under these names is skipped. Links at a library's own name are refused, as the
    // test above shows, and would spoil the cases here.
    if (!fs::is_regular_file(fs::symlink_status(sys / "libcrypto.so.3")) ||
        !fs::is_regular_file(fs::symlink_status(sys / "libssl.so.3"))) {
        GTEST_SKIP() << "no libcrypto.so.3 and libssl.so.3 files in " << sys;
    }
    const fs::path links = g_tree->dir / "links";
    fs::remove_all(links);
    fs::create_directories(links);
    // Set explicitly, so the umask has no say and the cases differ only in the link and its owner.
    fs::permissions(links, fs::perms(0755));
    fs::create_symlink(sys, links / "current");
    // A relative target is resolved from the folder that holds the link, so this one leads to
    // current and from there to the system folder, two links in a row.
    fs::create_symlink("current", links / "again");
    fs::create_symlink(sys, links / "theirs");
    // lchown changes the owner of the link itself; chown would follow it and change the system
    // folder. It needs root, and without it the case of the other user's link is left out.
    const bool others = lchown((links / "theirs").c_str(), 65534, 65534) == 0;
    struct Case {
        const char* name;
        fs::path dir;
        int32_t loaded;
        const char* why;
    };
    const Case cases[] = {
        {"root's link to the system folder", links / "current", 1, nullptr},
        {"a link to that link", links / "again", 1, nullptr},
        {"a link on the way", fs::path("/lib/x86_64-linux-gnu"), 1, nullptr},
        {"another user's link", links / "theirs", 0, "it is a link of uid 65534"},
    };
    vio_ssl_client_destroy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.why != nullptr && !others) {
            GTEST_LOG_(INFO) << "skipped: giving a link to another user needs root";
            continue;
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(vio_ssl_client_init(c.dir.c_str()), c.loaded);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.why == nullptr) {
            EXPECT_NE(ssl_func_lib.crypto, nullptr);
            EXPECT_EQ(err, "");
        } else {
            // Nothing may be loaded, and the message must name the folder as it was given and not
            // the place the link leads to. Printing was not turned on in this test, so the message
            // does not depend on that switch.
            EXPECT_EQ(ssl_func_lib.crypto, nullptr);
            EXPECT_NE(err.find(c.dir.string() + ": TLS library folder not used: " + c.why),
                      std::string::npos)
                << err;
        }
        vio_ssl_client_destroy();
    }
    ASSERT_EQ(vio_ssl_client_init(nullptr), 1);
}

// A LIBSSL_LOAD_PATH naming another user's link in a shared folder loads nothing
// from where the link leads, however fast that user turns it between a root folder
// with harmless libraries and a folder of their own with libraries of the same
// names: the link is judged where it stands, and each library loaded is the file
// judged. A folder named directly still has its libraries loaded.
TEST_F(Tls, SwappedLibraryFolderLinkLoadsNothingOfTheirs)
{
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    GTEST_LOG_(INFO) << "fs.protected_symlinks=" << other_user::protected_symlinks();
    // Which folder the link names at a given moment is a matter of timing, so one attempt would
    // prove little. Every round loads and unloads anew.
    constexpr int kLogins = 200;
    vio_ssl_client_destroy();
    for (const other_user::Shared& sh : other_user::kShared) {
        SCOPED_TRACE(sh.name);
        // Under the shared temporary folder, where the other user can reach pub.
        char tmpl[] = "/tmp/xq_tls_swap_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const fs::path base = tmpl;
        const fs::path pub = base / "pub", ours = base / "ours", theirs = base / "theirs";
        const fs::path marks = base / "marks";
        for (const fs::path& d : {base, pub, ours, theirs}) {
            fs::create_directory(d);
            // mkdtemp makes its folder with mode 0700, which would keep the other user out. Base
            // is in this list for that reason, and pub then gets the mode of the case.
            fs::permissions(d, fs::perms(0755));
        }
        ASSERT_EQ(chmod(pub.c_str(), sh.mode), 0);
        for (const char* name : {"libcrypto.so.3", "libssl.so.3"}) {
            // Both library names get the same marking library: one build for our folder and
            // another for theirs. Each load leaves a mark in the file named by XQ_TEST_MARK_FILE,
            // so the count tells which folder a library came from.
            fs::copy_file(XQ_TEST_MARK_TRUSTED, ours / name);
            fs::copy_file(XQ_TEST_MARK_UNTRUSTED, theirs / name);
            ASSERT_TRUE(other_user::give(theirs / name, 0755));
        }
        ASSERT_TRUE(other_user::give(theirs, 0755));
        EnvGuard mark("XQ_TEST_MARK_FILE", marks.string());
        // The stand-ins lack every entry point: each load is undone at once, after
        // both were loaded.
        EXPECT_EQ(vio_ssl_client_init(ours.c_str()), 0);
        // One mark for each of the two libraries. This proves that the marking works; without it,
        // the count of 0 further down could also mean that no mark is ever written.
        EXPECT_EQ(other_user::count_marks(marks, "trusted"), 2);

        const std::string link = (pub / "link").string();
        {
            other_user::LinkSwapper swap(pub / "link", ours, theirs);
            ASSERT_TRUE(swap.running());
            for (int i = 0; i < kLogins; i++) {
                // The result is ignored on purpose, as these libraries can never be used as TLS
                // libraries. Only the marks count.
                vio_ssl_client_init(link.c_str());
                vio_ssl_client_destroy();
            }
        }
        // Counted after the block, when the swapper is gone and no further init runs.
        EXPECT_EQ(other_user::count_marks(marks, "untrusted"), 0) << "in " << kLogins << " logins";
        GTEST_LOG_(INFO) << sh.name << ": their libraries loaded in "
                         << other_user::count_marks(marks, "untrusted") << " of " << kLogins
                         << " logins";
        fs::remove_all(base);
    }
    ASSERT_EQ(vio_ssl_client_init(nullptr), 1);
}

TEST_F(Tls, ServerContextNeedsItsFiles)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        int32_t rc;
    };
    const Case cases[] = {
        {"all three",
         {{"ca-cert.pem", "ca-cert.pem"},
          {"server-cert.pem", "server-cert.pem"},
          {"server-key.pem", "server-key.pem"}},
         0},
        {"no CA",
         {{"server-cert.pem", "server-cert.pem"}, {"server-key.pem", "server-key.pem"}},
         -1},
        {"key of another pair",
         {{"ca-cert.pem", "ca-cert.pem"},
          {"server-cert.pem", "server-cert.pem"},
          {"other-key.pem", "server-key.pem"}},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path home = g_tree->dir / "home3";
        fs::remove_all(home);
        fs::path dir = home / "bin" / "server_ssl";
        fs::create_directories(dir);
        for (const auto& f : c.files) {
            fs::copy_file(g_tree->file(f.first), dir / f.second);
        }
        EnvGuard env("XQ_HOME", home.string());
        vio_ssl_server_destroy();
        EXPECT_EQ(vio_ssl_server_init(0x0303, 1, 1), c.rc);
        // The check follows the server context: 1 while there is one, 0 after a failed init.
        EXPECT_EQ(vio_check_tls(), c.rc == 0 ? 1 : 0);
    }
    // The working directory's "server_ssl" is never taken.
    fs::path cwd = fs::current_path();
    fs::path work = g_tree->layout("work/server_ssl", {{"ca-cert.pem", "ca-cert.pem"},
                                                       {"server-cert.pem", "server-cert.pem"},
                                                       {"server-key.pem", "server-key.pem"}});
    EnvGuard env("XQ_HOME", (g_tree->dir / "nohome").string());
    // From here the relative name "server_ssl" would lead to a complete set of files, while
    // XQ_HOME names a folder without any. The init must still fail.
    fs::current_path(work.parent_path());
    vio_ssl_server_destroy();
    EXPECT_EQ(vio_ssl_server_init(0, 1, 1), -1);
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(cwd);
}

TEST_F(Tls, GarbageAndSilentPeers)
{
    void* ctx = client_ctx(4, g_tree->layout("client_none", {}));
    ASSERT_NE(ctx, nullptr);
    {
        SockPair p;
        vio cv;
        bind_vio(&cv, p.cli);
        // The peer first takes the client's opening message and then answers with text that is no
        // TLS record, so the client fails on the answer and not on a closed connection.
        std::thread t([&] {
            const char junk[] = "HTTP/1.0 400 Bad Request\r\n\r\nnot a handshake at all";
            char b[512];
            (void)!read(p.srv, b, sizeof(b));
            (void)!write(p.srv, junk, sizeof(junk));
        });
        EXPECT_EQ(vio_ssl_client_connect(ctx, &cv, 5000, 4), 0);
        t.join();
        EXPECT_EQ(cv.kind, VIO_KIND_TCP);
        EXPECT_EQ(cv.ssl, nullptr);
        // The port must be usable as plain TCP again: the kind, the session pointer and the
        // operations all go back, not just the kind.
        EXPECT_EQ(cv.op_recv, viosocket_recv);
        EXPECT_NE(fcntl(p.cli, F_GETFD), -1);  // the socket stays with the caller
    }
    {
        // A peer that never answers: the handshake ends at the bound and the
        // socket's own time-outs are as before.
        SockPair p;
        vio cv;
        bind_vio(&cv, p.cli);
        EXPECT_EQ(vio_ssl_client_connect(ctx, &cv, 300, 4), 0);
        // Filled with ones so that a getsockopt that stores nothing would be noticed. Zero in both
        // fields means no time-out, which is how the socket was before the handshake put its 300
        // ms bound on it.
        timeval tv{1, 1};
        socklen_t len = sizeof(tv);
        ASSERT_EQ(getsockopt(p.cli, SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
        EXPECT_EQ(tv.tv_sec, 0);
        EXPECT_EQ(tv.tv_usec, 0);
        EXPECT_EQ(cv.kind, VIO_KIND_TCP);
    }
    vio_ssl_client_close(ctx);
    serve(4);
    {
        SockPair p;
        vio sv;
        bind_vio(&sv, p.srv);
        // The same bound on the server's side: the client end stays open and sends nothing, so
        // only the time-out can end the accept.
        EXPECT_EQ(vio_ssl_server_accept(&sv, 300, 4), 0);
        EXPECT_EQ(sv.kind, VIO_KIND_TCP);
        EXPECT_EQ(sv.ssl, nullptr);
    }
}

TEST_F(Tls, OperationsOfASession)
{
    serve(4);
    void* ctx = client_ctx(4, g_tree->layout("client_none", {}));
    ASSERT_NE(ctx, nullptr);
    SockPair p;
    vio cv, sv;
    bind_vio(&cv, p.cli);
    bind_vio(&sv, p.srv);
    int32_t srv_ok = 0;
    std::thread t([&] { srv_ok = vio_ssl_server_accept(&sv, 5000, 4); });
    ASSERT_EQ(vio_ssl_client_connect(ctx, &cv, 5000, 4), 1);
    t.join();
    ASSERT_EQ(srv_ok, 1);
    EXPECT_EQ(vio_ssl_type(&cv), VIO_KIND_SSL);
    EXPECT_EQ(vio_ssl_fd(&cv), p.cli);
    EXPECT_EQ(cv.op_setnodelay(&cv), 0);
    EXPECT_EQ(cv.op_setkeepalive(&cv, 1), 0);
    EXPECT_EQ(cv.op_reset_linger(&cv), 0);
    char ip[VIO_IP_LEN];
    // The peer's address comes back as text, but the port number is set to 0; the 77 shows that it
    // was really written.
    uint16_t port = 77;
    EXPECT_EQ(cv.op_peer_addr(&cv, ip, &port, 0), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_EQ(port, 0);

    // A large message crosses in TLS records and arrives whole.
    std::vector<uint8_t> big(300000), got(big.size());
    for (size_t i = 0; i < big.size(); i++) {
        big[i] = static_cast<uint8_t>(i * 7);
    }
    // Sent from a thread of its own because 300000 bytes can exceed what the socket buffers hold;
    // the send may then block until the client reads. A TLS record carries at most 16384 bytes, so
    // at least 19 records are needed.
    std::thread w(
        [&] { EXPECT_EQ(sv.op_send(&sv, big.data(), static_cast<uint32_t>(big.size())), 300000); });
    size_t at = 0;
    while (at < got.size()) {
        // One receive may bring less than was asked for, so the loop asks for the remainder each
        // time until the whole message is there.
        int32_t n = cv.op_recv(&cv, got.data() + at, static_cast<uint32_t>(got.size() - at));
        ASSERT_GT(n, 0);
        at += static_cast<size_t>(n);
    }
    w.join();
    EXPECT_EQ(got, big);

    // A receive under a time-out ends at the time-out with want-read in errno.
    cv.op_settimeout(&cv, VIO_TIMEOUT_READ, 200);
    EXPECT_EQ(cv.timeout_ms[VIO_TIMEOUT_READ], 200u);
    char b[8];
    EXPECT_LT(cv.op_recv(&cv, b, sizeof(b)), 0);
    // 2 is OpenSSL's SSL_ERROR_WANT_READ: the session is still good and merely has no data yet.
    // The steps below go on using it.
    EXPECT_EQ(cv.op_errno(), 2);
    // Zero removes the bound again, so the reads below wait as long as they need.
    cv.op_settimeout(&cv, VIO_TIMEOUT_READ, 0);

    // Peek leaves the bytes for the next read.
    char ping[] = "ping";
    EXPECT_EQ(sv.op_send(&sv, ping, 4), 4);
    EXPECT_EQ(cv.op_peek(&cv, b, 4), 4);
    EXPECT_EQ(cv.op_recv(&cv, b, 4), 4);
    EXPECT_EQ(memcmp(b, "ping", 4), 0);

    // The server closes: the client reads the end; both close once.
    EXPECT_EQ(sv.op_close(&sv), 0);
    EXPECT_EQ(sv.kind, VIO_KIND_CLOSED);
    EXPECT_EQ(sv.sock, 0);
    // A second close is harmless and returns 0, because the first one set the kind to closed and
    // the socket to 0.
    EXPECT_EQ(sv.op_close(&sv), 0);
    // op_close has closed the descriptor. The pair forgets it, so the number is not closed a
    // second time after something else may have received it.
    p.srv = -1;
    EXPECT_LE(cv.op_recv(&cv, b, sizeof(b)), 0);
    EXPECT_EQ(cv.op_close(&cv), 0);
    p.cli = -1;
    free_vio(&cv);
    free_vio(&sv);
    EXPECT_EQ(cv.ssl, nullptr);
    vio_ssl_client_close(ctx);
}

TEST_F(Tls, HttpsClient)
{
    serve(4);
    EXPECT_EQ(vio_ssl_http_init(), 1);
    // A repeated init succeeds as well, and the single destroy below is enough to end it: the
    // connect after that gives 0.
    EXPECT_EQ(vio_ssl_http_init(), 1);
    SockPair p;
    vio cv, sv;
    bind_vio(&cv, p.cli);
    bind_vio(&sv, p.srv);
    std::thread t([&] { vio_ssl_server_accept(&sv, 3000, 4); });
    // The test CA is not among the default verify paths.
    EXPECT_EQ(vio_ssl_http_connect(&cv, 3000), 0);
    // The client gave up but its socket is still open, so the connection is ended here to release
    // the server's accept before the join.
    shutdown(p.cli, SHUT_RDWR);
    t.join();
    EXPECT_EQ(cv.kind, VIO_KIND_TCP);
    free_vio(&sv);
    vio_ssl_http_destroy();
    EXPECT_EQ(vio_ssl_http_connect(&cv, 3000), 0);
}

TEST_F(Tls, BareClientContext)
{
    serve(4);
    int32_t err = -1;
    // Takes neither a directory nor a mode, so it has no CA to check the server with. The server
    // runs in mode 4, which asks the client for no certificate.
    void* ctx = vio_ssl_client_init_ex(&err);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(err, 0);
    SockPair p;
    vio cv, sv;
    bind_vio(&cv, p.cli);
    bind_vio(&sv, p.srv);
    int32_t srv_ok = 0;
    std::thread t([&] { srv_ok = vio_ssl_server_accept(&sv, 5000, 4); });
    // Always switches the port to TLS, whatever mode it would have had.
    EXPECT_EQ(vio_ssl_client_connect_ex(ctx, &cv, 5000), 1);
    t.join();
    EXPECT_EQ(srv_ok, 1);
    EXPECT_EQ(cv.kind, VIO_KIND_SSL);
    free_vio(&cv);
    free_vio(&sv);
    vio_ssl_client_close(ctx);
}

// ---------------------------------------------------------------- loader

std::string
system_lib_path(const char* name)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so the path found
    // is that of the copy in use. Only when there is none is it loaded. An empty result means that
    // it could not be found.
    void* h = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) {
        h = dlopen(name, RTLD_NOW);
    }
    link_map* lm = nullptr;
    std::string path;
    if (h != nullptr && dlinfo(h, RTLD_DI_LINKMAP, &lm) == 0 && lm != nullptr) {
        path = lm->l_name;
    }
    return path;
}

TEST_F(Tls, LoaderDirectoriesAndRequiredNames)
{
    std::string crypto = system_lib_path("libcrypto.so.3");
    ASSERT_FALSE(crypto.empty());
    auto lib_dir = [&](const char* name, const char* fake) {
        fs::path d = g_tree->dir / name;
        fs::remove_all(d);
        fs::create_directories(d);
        // A second name for the same file, not a copy: the dynamic loader recognises a file it has
        // already mapped, so the process does not end up with two copies of libcrypto.
        fs::create_hard_link(crypto, d / "libcrypto.so.3");
        if (fake != nullptr) {
            fs::copy_file(fake, d / "libssl.so.3");
        }
        return d.string();
    };
    struct Case {
        const char* name;
        std::string dir;
        int32_t rc;
        bool tls_client_method;
    };
    // The security level call is required, so a library without it is refused. TLS_client_method
    // may be missing, and the load still succeeds. The last folder name has 257 characters. The
    // part after the loop picks the fourth entry by its index, 3, so new cases belong at the end.
    const Case cases[] = {
        {"stand-in with every name", lib_dir("libs_full", FAKE_SSL_FULL), 1, true},
        {"trailing slash", lib_dir("libs_full2", FAKE_SSL_FULL) + "/", 1, true},
        {"no security level", lib_dir("libs_nosec", FAKE_SSL_NO_SECURITY_LEVEL), 0, false},
        {"no TLS_client_method", lib_dir("libs_tlsv1", FAKE_SSL_NO_TLS_CLIENT_METHOD), 1, false},
        {"libcrypto only", lib_dir("libs_none", nullptr), 0, false},
        {"directory too long", "/" + std::string(256, 'x'), 0, false},
    };
    vio_ssl_client_destroy();
    ASSERT_EQ(ssl_func_lib.ssl, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vio_load_ssl_lib_client(c.dir.c_str()), c.rc);
        EXPECT_EQ(ssl_func_lib.ssl != nullptr, c.rc == 1);
        // Loading is all or nothing: with libcrypto present but libssl missing, neither handle
        // stays set.
        EXPECT_EQ(ssl_func_lib.crypto != nullptr, c.rc == 1);
        EXPECT_EQ(ssl_func_lib.TLS_client_method != nullptr, c.tls_client_method);
        vio_close_ssl_lib();
        // Closing also clears the function pointers, so none is left pointing into an unloaded
        // library.
        EXPECT_EQ(ssl_func_lib.SSL_new, nullptr);
    }

    // A library without the flexible client method still gives contexts, but
    // the TLS 1.0-only road is refused: TLS 1.2 is the least accepted.
    ASSERT_EQ(vio_ssl_client_init(cases[3].dir.c_str()), 1);
    serve(4);
    void* ctx = client_ctx(4, g_tree->layout("client_none", {}));
    ASSERT_NE(ctx, nullptr);
    PairRun r = run_pair(ctx, 4, 4);
    EXPECT_EQ(r.cli_ok, 0);
    EXPECT_EQ(r.srv_ok, 0);
    EXPECT_EQ(r.cli_kind, VIO_KIND_TCP);
    vio_ssl_client_close(ctx);
    vio_ssl_server_destroy();
    vio_ssl_client_destroy();
    EXPECT_EQ(ssl_func_lib.ssl, nullptr);
}

// ---------------------------------------------------------------- openssl command

// A child running argv with its standard input and output on pipes.
struct Child {
    // Stays -1 when the pipes cannot be made, and is also -1 after a failed fork. Callers assert
    // that it is above 0 before they use the child.
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    explicit Child(const std::vector<std::string>& argv)
    {
        int i[2], o[2];
        if (pipe(i) != 0 || pipe(o) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            dup2(i[0], 0);
            dup2(o[1], 1);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            std::vector<char*> args;
            for (const std::string& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            // execvp needs the list to end with a null pointer. The entries point into argv's
            // strings, which the child has in its own copy of the memory.
            args.push_back(nullptr);
            execvp(args[0], args.data());
            // Reached only if the program could not be started. _exit ends the child without
            // running the test program's exit handlers.
            _exit(127);
        }
        // The parent keeps only its own ends. If it held o[1] as well, a read on out would never
        // see the end of the output after the child has gone.
        close(i[0]);
        close(o[1]);
        in = i[1];
        out = o[0];
    }
    ~Child()
    {
        if (in >= 0) {
            close(in);
        }
        if (out >= 0) {
            close(out);
        }
        if (pid > 0) {
            // The signal comes before the wait; a child still running on its own would otherwise
            // hold up the destructor. The wait then clears away the ended process.
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    // The destructor closes the pipes and ends the process, so a copy would do both twice.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads the child's output until text appears or the deadline passes.
    bool wait_for(const std::string& text, int ms)
    {
        // Collects everything read in this call, as the text may arrive split over several reads.
        // It does not outlive the call: output read along with a match is not seen by the next
        // wait.
        std::string seen;
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The limit holds for the whole call, not for each read. With ms 10000, a start at 5.9
            // s and now at 7.2 s, the parts give 2000 and -700, so 1300 ms have passed and 8700
            // are left.
            long left =
                ms - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
            if (left <= 0) {
                return false;
            }
            pollfd pfd{out, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(left)) <= 0) {
                return false;
            }
            char b[512];
            ssize_t n = read(out, b, sizeof(b));
            if (n <= 0) {
                return false;
            }
            seen.append(b, static_cast<size_t>(n));
            if (seen.find(text) != std::string::npos) {
                return true;
            }
        }
    }
};

// Binds to port 0, reads the number the kernel chose and closes the socket again, so that the
// openssl server can bind to that number itself.
uint16_t
free_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

int
connect_port(uint16_t port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

TEST_F(Tls, ClientAgainstOpensslServer)
{
    uint16_t port = free_port();
    std::string d = g_tree->dir.string();
    Child srv({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-naccept",
               "1", "-cert", d + "/server-cert.pem", "-key", d + "/server-key.pem", "-CAfile",
               d + "/ca-cert.pem", "-Verify", "1", "-verify_return_error"});
    ASSERT_GT(srv.pid, 0);
    // The server prints this once it listens. Connecting earlier could be refused, because
    // starting the process takes time.
    ASSERT_TRUE(srv.wait_for("ACCEPT", 10000));
    int s = connect_port(port);
    ASSERT_GE(s, 0);
    vio cv;
    bind_vio(&cv, s);
    // Mode 1 with all three files, since this server asks for a client certificate and the client
    // checks the server's as well.
    void* ctx = client_ctx(1, full_dir());
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(vio_ssl_client_connect(ctx, &cv, 5000, 1), 1);
    EXPECT_EQ(vio_ssl_client_login_verify(&cv, 1), 0);
    char line[] = "from the client\n";
    EXPECT_EQ(cv.op_send(&cv, line, sizeof(line) - 1), static_cast<int32_t>(sizeof(line) - 1));
    // The openssl server writes what it receives to its standard output, so finding the text there
    // shows that the other side decrypted it.
    EXPECT_TRUE(srv.wait_for("from the client", 10000));
    EXPECT_EQ(cv.op_close(&cv), 0);
    free_vio(&cv);
    vio_ssl_client_close(ctx);
}

TEST_F(Tls, ServerAgainstOpensslClient)
{
    serve(1);
    int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    // The socket listens before the openssl client is started, so its connection cannot come too
    // early, and port 0 avoids a fixed number.
    ASSERT_EQ(listen(l, 1), 0);
    ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&a), &len), 0);
    std::string d = g_tree->dir.string();
    Child cli({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(ntohs(a.sin_port)),
               "-cert", d + "/client-cert.pem", "-key", d + "/client-key.pem", "-CAfile",
               d + "/ca-cert.pem", "-verify_return_error", "-verify_ip", "127.0.0.1", "-quiet"});
    ASSERT_GT(cli.pid, 0);
    pollfd pfd{l, POLLIN, 0};
    // Bounds the wait to 10 seconds; accept alone would block for good if the client never came.
    ASSERT_EQ(poll(&pfd, 1, 10000), 1);
    int s = accept(l, nullptr, nullptr);
    close(l);
    ASSERT_GE(s, 0);
    vio sv;
    bind_vio(&sv, s);
    ASSERT_EQ(vio_ssl_server_accept(&sv, 10000, 1), 1);
    EXPECT_EQ(vio_ssl_server_login_verify(&sv, 1), 0);
    ASSERT_EQ(write(cli.in, "from s_client\n", 14), 14);
    char b[64] = {0};
    // One byte fewer than the zero-filled buffer holds, so the text always ends with a zero for
    // the string comparison.
    int32_t n = sv.op_recv(&sv, b, sizeof(b) - 1);
    EXPECT_GT(n, 0);
    EXPECT_STREQ(b, "from s_client\n");
    char reply[] = "from the server\n";
    EXPECT_EQ(sv.op_send(&sv, reply, sizeof(reply) - 1), static_cast<int32_t>(sizeof(reply) - 1));
    EXPECT_TRUE(cli.wait_for("from the server", 10000));
    EXPECT_EQ(sv.op_close(&sv), 0);
    free_vio(&sv);
}

}  // namespace
