// Logins whose STARTUP answer asks for TLCP. Over GmSSL (kind 3) the client and
// the loopback peer run the handshake through the tests' stand-in libgmssl.so.3,
// found in the bin folder of a temporary XQ_HOME, and the login goes on over the
// TLCP operations; a client that cannot make its context stops with "Init SSL
// context error" before LOGIN. Over the TLS library (kind 6) Debian's libssl
// offers no TLCP, so that login always stops there.
#include "../support/tlcp_home.h"
#include "test_login_fixture.h"
#include "xq/utl.h"
#include "xq/vio.h"

namespace {

class LoginTlcp : public LoginLib {
protected:
    static void SetUpTestSuite()
    {
        std::string why;
        home_ = tlcp_home::make(FAKE_GMSSL, &why);
        ASSERT_FALSE(home_.empty()) << why;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(home_); }
    void SetUp() override
    {
        // The library prepares the GmSSL client at start-up, from the home.
        setenv("XQ_HOME", home_.c_str(), 1);
        LoginLib::SetUp();
        ASSERT_EQ(vio_gmssl_server_init("signpass", "encpass"), 0);
    }
    void TearDown() override
    {
        LoginLib::TearDown();
        vio_gmssl_server_destroy();
        unsetenv("XQ_HOME");
    }
    int32_t tlcp_login(xqpeer::Peer& p, const std::string& ssl_path, const char* pwd)
    {
        utl_uid_ext ext;
        utl_init_uid_ext(&ext);
        snprintf(ext.ssl_path, sizeof(ext.ssl_path), "%s", ssl_path.c_str());
        snprintf(ext.ssl_pwd, sizeof(ext.ssl_pwd), "%s", pwd);
        return vexa_login2(con_, addr(p).c_str(), "SYSDBA", "secret", &ext);
    }

    static std::filesystem::path home_;
};

std::filesystem::path LoginTlcp::home_;

TEST_F(LoginTlcp, GmsslLoginRunsOverTheHandshake)
{
    xqpeer::Config cfg;
    cfg.encrypt_type = 3;
    xqpeer::Peer& p = start_peer(cfg);
    ASSERT_EQ(tlcp_login(p, (home_ / "alice").string(), "keypass"), 0) << diag_text();
    EXPECT_EQ(con_->svr[0]->port->vio.kind, VIO_KIND_GMSSL);
    EXPECT_NE(con_->svr[0]->port->gmssl_sess, nullptr);
    EXPECT_EQ(count_cmd(p, NMSG_CMD_LOGIN), 1u);
    // Requests after the login travel over the TLCP operations too.
    EXPECT_EQ(simple(NMSG_CMD_EXECUTE), 70000) << diag_text();
}

TEST_F(LoginTlcp, WithoutAClientContextTheLoginStops)
{
    struct TlcpCase {
        const char* what;
        uint32_t kind;
        std::string ssl_path;
        const char* pwd;
        int32_t code;
    };
    const std::string alice = (home_ / "alice").string();
    const TlcpCase cases[] = {
        {"GmSSL, no key password", 3, alice, "", -70070},
        {"GmSSL, no certificates in the path", 3, (home_ / "certs").string(), "keypass", -70070},
        {"GmSSL, wrong key password", 3, alice, "nope", -70070},
        {"TLS library without TLCP", 6, "", "keypass", -70070},
        {"TLS library without TLCP, with a path", 6, alice, "keypass", -70070},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xqpeer::Config cfg;
        cfg.encrypt_type = c.kind;
        xqpeer::Peer& p = start_peer(cfg);
        EXPECT_EQ(tlcp_login(p, c.ssl_path, c.pwd), -1);
        EXPECT_EQ(diag_code(), c.code) << diag_text();
        EXPECT_EQ(count_cmd(p, NMSG_CMD_STARTUP), 1u);
        EXPECT_EQ(count_cmd(p, NMSG_CMD_LOGIN), 0u);
    }
}

}  // namespace
