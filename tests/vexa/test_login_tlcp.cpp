// Logins whose STARTUP answer asks for TLCP, over GmSSL (kind 3) or over the TLS
// library (kind 6): neither client can make a context here, so the login stops
// with "Init SSL context error" before LOGIN, with or without a certificate
// directory.
#include "test_login_fixture.h"
#include "xq/utl.h"

TEST_F(LoginLib, TlcpWithoutAClientContextFails)
{
    struct TlcpCase {
        uint32_t kind;
        const char* ssl_path;
    };
    const std::string certs = (dir_ / "certs").string();
    const TlcpCase cases[] = {
        {3, ""},
        {3, certs.c_str()},
        {6, ""},
        {6, certs.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " path '" + c.ssl_path + "'");
        xqpeer::Config cfg;
        cfg.encrypt_type = c.kind;
        xqpeer::Peer& p = start_peer(cfg);
        utl_uid_ext ext;
        utl_init_uid_ext(&ext);
        snprintf(ext.ssl_path, sizeof(ext.ssl_path), "%s", c.ssl_path);
        snprintf(ext.ssl_pwd, sizeof(ext.ssl_pwd), "%s", "keypass");
        EXPECT_EQ(vexa_login2(con_, addr(p).c_str(), "SYSDBA", "secret", &ext), -1);
        EXPECT_EQ(diag_code(), -70070) << diag_text();
        EXPECT_EQ(count_cmd(p, NMSG_CMD_STARTUP), 1u);
        EXPECT_EQ(count_cmd(p, NMSG_CMD_LOGIN), 0u);
    }
}
