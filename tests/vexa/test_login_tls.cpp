// Logins with transport security against a TLS peer, with certificates made by the
// openssl command in the test's directory: a verified session, an expired server
// certificate in both verification modes, and a client certificate for another
// user.
#include <stdlib.h>

#include <filesystem>

#include "test_login_fixture.h"
#include "xq/utl.h"

namespace {

class LoginTls : public LoginLib {
protected:
    void SetUp() override
    {
        LoginLib::SetUp();
        certs_ = dir_ / "certs";
        std::filesystem::create_directories(certs_);
        std::string d = certs_.string();
        std::string cmd =
            "cd '" + d +
            "' && "
            "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > san.ext && "
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca-cert.pem -days 30 "
            "-subj /CN=test-ca && "
            "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
            "-subj /CN=localhost && "
            "openssl x509 -req -in server.csr -CA ca-cert.pem -CAkey ca.key -CAcreateserial "
            "-out server.pem -days 30 -extfile san.ext && "
            "openssl x509 -req -in server.csr -CA ca-cert.pem -CAkey ca.key -CAcreateserial "
            "-out expired.pem -days -1 -extfile san.ext && "
            "openssl req -newkey rsa:2048 -nodes -keyout client-key.pem -out client.csr "
            "-subj /CN=sysdba && "
            "openssl x509 -req -in client.csr -CA ca-cert.pem -CAkey ca.key -CAcreateserial "
            "-out client-cert.pem -days 30";
        ok_ = system((cmd + " > /dev/null 2>&1").c_str()) == 0;
    }
    xqpeer::Peer& tls_peer(uint32_t mode, const char* cert)
    {
        xqpeer::Config cfg;
        cfg.encrypt_type = mode;
        cfg.tls_cert = (certs_ / cert).string();
        cfg.tls_key = (certs_ / "server.key").string();
        return start_peer(cfg);
    }
    int32_t login_tls(xqpeer::Peer& p, const char* user = "SYSDBA")
    {
        utl_uid_ext ext;
        utl_init_uid_ext(&ext);
        snprintf(ext.ssl_path, sizeof(ext.ssl_path), "%s", certs_.c_str());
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

TEST_F(LoginTls, ExpiredServerCertificate)
{
    if (!ok_) {
        GTEST_SKIP() << "openssl command failed";
    }
    // Without verification in the handshake the login check refuses it.
    xqpeer::Peer& p4 = tls_peer(4, "expired.pem");
    EXPECT_EQ(login_tls(p4), -1);
    EXPECT_EQ(diag_code(), -70116);
    EXPECT_EQ(count_cmd(p4, NMSG_CMD_LOGIN), 0u);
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
