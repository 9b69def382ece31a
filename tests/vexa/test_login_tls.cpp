// Logins with transport security against a TLS peer, with certificates made by the
// openssl command in the test's directory: a verified session, an expired server
// certificate in both verification modes, a client certificate for another
// user, and a user name outside ASCII in the client's code page.
#include <openssl/ssl.h>
#include <stdlib.h>

#include <filesystem>

#include "test_login_fixture.h"
#include "xq/ucvt.h"
#include "xq/utl.h"

namespace {

class LoginTls : public LoginLib {
protected:
    void SetUp() override
    {
        LoginLib::SetUp();
        certs_ = dir_ / "certs";
        ok_ = make_certs(certs_,
                         "openssl x509 -req -in server.csr -CA ca-cert.pem -CAkey ca.key "
                         "-CAcreateserial -out expired.pem -days -1 -extfile san.ext && "
                         "openssl req -x509 -newkey rsa:2048 -nodes -keyout rogue-ca.key "
                         "-out rogue-ca.pem -days 30 -subj /CN=rogue-ca && "
                         "openssl x509 -req -in server.csr -CA rogue-ca.pem -CAkey rogue-ca.key "
                         "-CAcreateserial -out rogue.pem -days 30 -extfile san.ext");
    }
    xqpeer::Peer& tls_peer(uint32_t mode, const char* cert, int max_version = 0)
    {
        xqpeer::Config cfg;
        cfg.encrypt_type = mode;
        cfg.tls_max_version = max_version;
        cfg.tls_cert = (certs_ / cert).string();
        cfg.tls_key = (certs_ / "server.key").string();
        return start_peer(cfg);
    }
    int32_t login_tls(xqpeer::Peer& p, const char* user = "SYSDBA", bool with_path = true)
    {
        utl_uid_ext ext;
        utl_init_uid_ext(&ext);
        if (with_path) {
            snprintf(ext.ssl_path, sizeof(ext.ssl_path), "%s", certs_.c_str());
        }
        return vexa_login2(con_, addr(p).c_str(), user, "secret", &ext);
    }

    std::filesystem::path certs_;
    bool ok_ = false;
};

}  // namespace

TEST_F(LoginTls, VerifiedSessionCarriesRequests)
{
    if (!ok_) {
        GTEST_SKIP() << "openssl command failed";
    }
    xqpeer::Peer& p = tls_peer(1, "server.pem");
    ASSERT_EQ(login_tls(p), 0) << diag_code() << " " << diag_text();
    EXPECT_EQ(con_->svr[0]->port->vio.kind, VIO_KIND_SSL);
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(p.last(1).s["user"], "SYSDBA");
}

// Runs in another working folder and comes back.
struct CwdGuard {
    explicit CwdGuard(const std::filesystem::path& to) : was(std::filesystem::current_path())
    {
        std::filesystem::current_path(to);
    }
    ~CwdGuard() { std::filesystem::current_path(was); }
    std::filesystem::path was;
};

TEST_F(LoginTls, ExpiredServerCertificate)
{
    if (!ok_) {
        GTEST_SKIP() << "openssl command failed";
    }
    // Without verification in the handshake the login check refuses it. The
    // connection asks for no TLS itself (a certificate directory would refuse
    // kind 4 outright); the CA of the default directory gives the check its result.
    {
        std::filesystem::path def = dir_ / "client_ssl" / "SYSDBA";
        std::filesystem::create_directories(def);
        std::filesystem::copy_file(certs_ / "ca-cert.pem", def / "ca-cert.pem");
        CwdGuard cwd(dir_);
        xqpeer::Peer& p4 = tls_peer(4, "expired.pem");
        EXPECT_EQ(login_tls(p4, "SYSDBA", false), -1);
        EXPECT_EQ(diag_code(), -70116);
        EXPECT_EQ(count_cmd(p4, NMSG_CMD_LOGIN), 0u);
    }
    // With verification the handshake itself fails.
    xqpeer::Peer& p1 = tls_peer(1, "expired.pem");
    EXPECT_EQ(login_tls(p1), -1);
    EXPECT_EQ(diag_code(), -70019);
    EXPECT_EQ(count_cmd(p1, NMSG_CMD_LOGIN), 0u);
}

TEST_F(LoginTls, ClientCertificateOfAnotherUser)
{
    if (!ok_) {
        GTEST_SKIP() << "openssl command failed";
    }
    xqpeer::Peer& p = tls_peer(1, "server.pem");
    EXPECT_EQ(login_tls(p, "OTHER"), -1);
    EXPECT_EQ(diag_code(), -70070);
    // Modes 4 and 5 send no client certificate and take any user.
    xqpeer::Peer& p5 = tls_peer(5, "server.pem");
    EXPECT_EQ(login_tls(p5, "OTHER"), 0) << diag_code() << " " << diag_text();
}

// The client's own TLS settings are the floor of the session: a server answer
// that checks less is refused before LOGIN carries the password, one at or above
// it logs in as before, and without any TLS setting the server's kind holds.
TEST_F(LoginTls, ServerCannotLowerTheClientsFloor)
{
    if (!ok_) {
        GTEST_SKIP() << "openssl command failed";
    }
    enum Ask { kNothing, kTlsOnly, kPathOnly, kTlsAndPath };
    struct Case {
        const char* name;
        uint32_t kind;
        const char* cert;
        Ask ask;
        int32_t rc;
        int32_t code;
    };
    const Case cases[] = {
        {"kind 4, rogue certificate, TLS and CA file", 4, "rogue.pem", kTlsAndPath, -1, -70070},
        {"kind 4, rogue certificate, CA file only", 4, "rogue.pem", kPathOnly, -1, -70070},
        {"kind 4, TLS only", 4, "server.pem", kTlsOnly, -1, -70070},
        {"kind 2, handshake then clear", 2, "server.pem", kTlsAndPath, -1, -70070},
        {"unknown kind 9", 9, "server.pem", kTlsAndPath, -1, -70070},
        {"kind 6 loads no CA", 6, "server.pem", kPathOnly, -1, -70070},
        {"no encryption, CA file only", 0, "server.pem", kPathOnly, -1, -70070},
        {"kind 5, rogue certificate", 5, "rogue.pem", kTlsAndPath, -1, -70019},
        {"kind 1, rogue certificate", 1, "rogue.pem", kTlsAndPath, -1, -70019},
        {"kind 1 at the floor", 1, "server.pem", kTlsAndPath, 0, 0},
        {"kind 5 at the floor", 5, "server.pem", kTlsAndPath, 0, 0},
        {"kind 4 without any TLS setting", 4, "rogue.pem", kNothing, 0, 0},
        {"no encryption without any TLS setting", 0, "server.pem", kNothing, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xqpeer::Peer& p = tls_peer(c.kind, c.cert);
        // TLS=(1) the way a user sets it, in the service-name file.
        bool tls = c.ask == kTlsOnly || c.ask == kTlsAndPath;
        service("FLOOR", {&p}, tls ? "TLS=(1)\n" : "");
        utl_uid_ext ext;
        utl_init_uid_ext(&ext);
        if (c.ask == kPathOnly || c.ask == kTlsAndPath) {
            snprintf(ext.ssl_path, sizeof(ext.ssl_path), "%s", certs_.c_str());
        }
        EXPECT_EQ(vexa_login2(con_, "FLOOR", "SYSDBA", "secret", &ext), c.rc)
            << diag_code() << " " << diag_text();
        if (c.rc != 0) {
            EXPECT_EQ(diag_code(), c.code);
            EXPECT_EQ(count_cmd(p, NMSG_CMD_LOGIN), 0u);
            if (c.code == -70070) {
                EXPECT_NE(diag_text().find("encryption kind " + std::to_string(c.kind)),
                          std::string::npos)
                    << diag_text();
            }
        } else {
            EXPECT_EQ(vexa_logout(con_), 0);
        }
        con_->tls = 0;
    }
}

// A server that names security level 0 cannot take the session below TLS 1.2;
// one at TLS 1.2 naming level 0 still logs in.
TEST_F(LoginTls, NoProtocolBelowTls12)
{
    if (!ok_) {
        GTEST_SKIP() << "openssl command failed";
    }
    xqpeer::Peer& old = tls_peer(5, "server.pem", TLS1_1_VERSION);
    EXPECT_EQ(old.config().ssl_level, 0);
    EXPECT_EQ(login_tls(old), -1);
    EXPECT_EQ(diag_code(), -70019);
    EXPECT_EQ(count_cmd(old, NMSG_CMD_LOGIN), 0u);
    xqpeer::Peer& cur = tls_peer(5, "server.pem", TLS1_2_VERSION);
    EXPECT_EQ(login_tls(cur), 0) << diag_code() << " " << diag_text();
}

// The client certificate names its user in UTF-8. A name given in the client's
// GBK code page is compared in its UTF-8 form, a UTF-8 client's name as it is,
// and a name without a UTF-8 form of at most 128 bytes is refused before the
// handshake with a text that says why.
TEST_F(LoginTls, NonAsciiUserNameInTheClientsCodePage)
{
    if (!ok_) {
        GTEST_SKIP() << "openssl command failed";
    }
    const std::filesystem::path cjk = certs_ / "cjk";
    std::filesystem::create_directories(cjk);
    std::filesystem::copy_file(certs_ / "ca-cert.pem", cjk / "ca-cert.pem");
    const std::string cmd = "cd '" + cjk.string() +
                            "' && openssl req -utf8 -newkey rsa:2048 -nodes -keyout client-key.pem "
                            "-out client.csr -subj '/CN=\xE7\x94\xA8\xE6\x88\xB7' && "
                            "openssl x509 -req -in client.csr -CA ../ca-cert.pem -CAkey ../ca.key "
                            "-CAcreateserial -out client-cert.pem -days 30";
    ASSERT_EQ(system(("(" + cmd + ") > /dev/null 2>&1").c_str()), 0);
    std::string long_gbk;
    for (int i = 0; i < 50; i++) {
        long_gbk += "\xD3\xC3";  // 100 bytes here, 150 in UTF-8
    }
    struct Case {
        const char* name;
        intptr_t code_page;
        std::string user;
        int32_t rc;
        const char* why;
    };
    const Case cases[] = {
        {"GBK name, GBK client", PG_GBK, "\xD3\xC3\xBB\xA7", 0, nullptr},
        {"UTF-8 name, UTF-8 client", PG_UTF8, "\xE7\x94\xA8\xE6\x88\xB7", 0, nullptr},
        {"GBK name cut inside a character", PG_GBK, "\xD3\xC3\xBB", -1, "not valid"},
        {"GBK name too long in UTF-8", PG_GBK, long_gbk, -1, "128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(
            vexa_set_con_attr(con_, VSQL_ATTR_LOCAL_CODE, reinterpret_cast<void*>(c.code_page), 0),
            0);
        xqpeer::Peer& p = tls_peer(1, "server.pem");
        utl_uid_ext ext;
        utl_init_uid_ext(&ext);
        snprintf(ext.ssl_path, sizeof(ext.ssl_path), "%s", cjk.c_str());
        const int32_t rc = vexa_login2(con_, addr(p).c_str(), c.user.c_str(), "secret", &ext);
        EXPECT_EQ(rc, c.rc) << diag_code() << " " << diag_text();
        if (rc == 0) {
            EXPECT_EQ(con_->svr[0]->port->vio.kind, VIO_KIND_SSL);
            EXPECT_EQ(p.last(1).s["user"], "\xE7\x94\xA8\xE6\x88\xB7");
            EXPECT_EQ(vexa_logout(con_), 0);
        } else if (c.rc != 0) {
            EXPECT_EQ(diag_code(), -70070);
            EXPECT_NE(diag_text().find(c.why), std::string::npos) << diag_text();
            EXPECT_EQ(count_cmd(p, NMSG_CMD_LOGIN), 0u);
        }
    }
}
