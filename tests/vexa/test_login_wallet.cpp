// Logins without a user name and password where the service-name file names a
// wallet directory: the credentials are asked of the key-store reader, and a
// wallet that yields none refuses the login before the server is reached.
#include <filesystem>

#include "../xqmkstore/wallet_writer.h"
#include "test_login_fixture.h"
#include "vexa/vexa_mdl.h"
#include "xq/cyt.h"
#include "xq/utl.h"

namespace {

class LoginWallet : public LoginLib {
protected:
    std::string initial_conf() override
    {
        return "WALLET_LOCATION=(" + (dir_ / "wallet").string() + ")\n";
    }
};

}  // namespace

TEST_F(LoginWallet, DirectoryIsTakenFromTheServiceNameFile)
{
    char wallet[257];
    vexa_mdl_get_wallet_dir(wallet);
    EXPECT_EQ(std::string(wallet), (dir_ / "wallet").string());
}

TEST_F(LoginWallet, EmptyCredentialsWithoutAWalletEntryFail)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    struct {
        const char* server;
        const char* user;
        const char* pwd;
        int32_t rc;
        int32_t code;
    } cases[] = {
        // Nothing found in the wallet: an invalid login argument.
        {"server", "", "", -1, -70023},
        {nullptr, "", "", -1, -70023},
        // Credentials of the application's own do not consult the wallet.
        {"server", "SYSDBA", "secret", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server != nullptr ? "server" : "none") + " '" + c.user + "'");
        std::string server = c.server != nullptr ? addr(p) : std::string();
        int32_t rc =
            vexa_login(con_, c.server != nullptr ? server.c_str() : nullptr, c.user, c.pwd);
        EXPECT_EQ(rc, c.rc) << diag_code() << " " << diag_text();
        EXPECT_EQ(diag_code(), c.code);
        if (rc == 0) {
            EXPECT_EQ(vexa_logout(con_), 0);
        }
    }
    // Only the login with its own credentials reached the server.
    EXPECT_EQ(count_cmd(p, NMSG_CMD_STARTUP), 1u);
    EXPECT_EQ(count_cmd(p, NMSG_CMD_LOGIN), 1u);
}

TEST_F(LoginWallet, OsAuthenticationDoesNotConsultTheWallet)
{
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    utl_uid_ext ext;
    utl_init_uid_ext(&ext);
    ext.osauth_type = 1;
    EXPECT_EQ(vexa_login2(con_, addr(p).c_str(), "", "", &ext), 0) << diag_code();
}

TEST_F(LoginWallet, StoredCredentialsLogIn)
{
    ASSERT_EQ(cyt_load_ssl_lib(), 1);
    xqpeer::Config cfg;
    cfg.users = {{"WALLETUSER", "Stored#Pw1"}};
    xqpeer::Peer& p = start_peer(cfg);
    std::filesystem::create_directories(dir_ / "wallet");
    std::string pem;
    void* rsa = wallet_test::make_rsa(dir_, &pem);
    ASSERT_NE(rsa, nullptr);
    wallet_test::WalletSpec contents;
    contents.creds = {{"other", "NOBODY", "none"}, {addr(p), "WALLETUSER", "Stored#Pw1"}};
    wallet_test::write_file(dir_ / "wallet" / "xqwallet.prikey",
                            wallet_test::build_wallet(contents, rsa, pem));
    EXPECT_EQ(vexa_login(con_, addr(p).c_str(), "", ""), 0) << diag_code() << " " << diag_text();
    EXPECT_EQ(count_cmd(p, NMSG_CMD_LOGIN), 1u);
    EXPECT_EQ(vexa_logout(con_), 0);
    // The same wallet readable by others gives nothing: refused before the server.
    std::filesystem::permissions(dir_ / "wallet" / "xqwallet.prikey", std::filesystem::perms(0644));
    EXPECT_EQ(vexa_login(con_, addr(p).c_str(), "", ""), -1);
    EXPECT_EQ(diag_code(), -70023);
    EXPECT_EQ(count_cmd(p, NMSG_CMD_LOGIN), 1u);
    // A wallet without the service: no credentials, refused before the server.
    contents.creds = {{"other", "NOBODY", "none"}};
    wallet_test::write_file(dir_ / "wallet" / "xqwallet.prikey",
                            wallet_test::build_wallet(contents, rsa, pem));
    EXPECT_EQ(vexa_login(con_, addr(p).c_str(), "", ""), -1);
    EXPECT_EQ(diag_code(), -70023);
    EXPECT_EQ(count_cmd(p, NMSG_CMD_LOGIN), 1u);
    cyt_get_ssl_lib()->RSA_free(rsa);
}
