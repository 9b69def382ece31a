// Kerberos logins with a throw-away realm: a KDC of the system's krb5-kdc on
// loopback with a database in the test's directory, a client keytab for the user
// and a service keytab for the server principals. Skipped when the KDC tools or
// the GSS-API library are not installed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "test_login_fixture.h"

namespace {

bool
tool(const char* path)
{
    return access(path, X_OK) == 0;
}

uint16_t
free_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(a);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

bool
reachable(uint16_t port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(s);
    return ok;
}

class LoginKrb : public LoginLib {
protected:
    void SetUp() override
    {
        LoginLib::SetUp();
        if (!tool("/usr/sbin/kdb5_util") || !tool("/usr/sbin/kadmin.local") ||
            !tool("/usr/sbin/krb5kdc")) {
            skip_ = "no KDC tools (krb5-kdc, krb5-admin-server)";
            return;
        }
        if (xq_auth_init() != 1) {
            skip_ = "no GSS-API library";
            return;
        }
        std::string d = (dir_ / "krb").string();
        std::filesystem::create_directories(d);
        uint16_t port = free_port();
        std::ofstream(d + "/krb5.conf")
            << "[libdefaults]\n default_realm = XQTEST.LOCAL\n dns_canonicalize_hostname = false\n"
               " rdns = false\n dns_lookup_kdc = false\n udp_preference_limit = 1\n"
               "[realms]\n XQTEST.LOCAL = {\n  kdc = 127.0.0.1:"
            << port << "\n }\n[domain_realm]\n localhost = XQTEST.LOCAL\n vm = XQTEST.LOCAL\n";
        std::ofstream(d + "/kdc.conf")
            << "[kdcdefaults]\n kdc_ports = " << port << "\n kdc_tcp_ports = " << port
            << "\n[realms]\n XQTEST.LOCAL = {\n  database_name = " << d << "/principal\n"
            << "  key_stash_file = " << d << "/stash\n  acl_file = " << d << "/kadm5.acl\n }\n";
        save_env("KRB5_CONFIG", d + "/krb5.conf");
        save_env("KRB5_KDC_PROFILE", d + "/kdc.conf");
        save_env("KRB5CCNAME", "FILE:" + d + "/ccache");
        save_env("KRB5_CLIENT_KTNAME", d + "/client.keytab");
        save_env("KRB5_KTNAME", d + "/server.keytab");
        char host[256] = {0};
        gethostname(host, sizeof(host) - 1);
        std::string q = "/usr/sbin/kadmin.local -r XQTEST.LOCAL -q ";
        std::string cmd = "/usr/sbin/kdb5_util create -s -r XQTEST.LOCAL -P xq-master-pw && " + q +
                          "'addprinc -randkey sysdba' && " + q +
                          "'addprinc -randkey xqserver/localhost' && " + q +
                          "'addprinc -randkey xqserver/" + host + "' && " + q + "'ktadd -k " + d +
                          "/client.keytab sysdba' && " + q + "'ktadd -k " + d +
                          "/server.keytab xqserver/localhost xqserver/" + host + "'";
        if (system(("(" + cmd + ") > " + d + "/setup.log 2>&1").c_str()) != 0) {
            skip_ = "realm set-up failed";
            return;
        }
        kdc_ = fork();
        if (kdc_ == 0) {
            execl("/usr/sbin/krb5kdc", "krb5kdc", "-n", "-r", "XQTEST.LOCAL", nullptr);
            _exit(127);
        }
        // Bounded wait for the KDC's listener.
        for (int i = 0; i < 100 && !reachable(port); i++) {
            usleep(50000);
        }
        if (!reachable(port)) {
            skip_ = "KDC did not start";
        }
    }
    void TearDown() override
    {
        if (kdc_ > 0) {
            kill(kdc_, SIGTERM);
            waitpid(kdc_, nullptr, 0);
        }
        LoginLib::TearDown();
        for (auto& [name, value] : env_) {
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
    }
    void save_env(const std::string& name, const std::string& value)
    {
        const char* old = getenv(name.c_str());
        env_.emplace_back(name, old != nullptr ? old : "");
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::string skip_;
    pid_t kdc_ = -1;
    std::vector<std::pair<std::string, std::string>> env_;
};

}  // namespace

TEST_F(LoginKrb, LoginWithTheCredentialsUser)
{
    if (!skip_.empty()) {
        GTEST_SKIP() << skip_;
    }
    xqpeer::Peer& p = start_peer(xqpeer::Config());
    ASSERT_EQ(login(addr(p), "///", ""), 0) << diag_code() << " " << diag_text();
    xqpeer::Request r = p.last(1);
    EXPECT_EQ(r.s["user"], "///sysdba");
    EXPECT_FALSE(r.s["kerberos"].empty());
}

TEST_F(LoginKrb, TokenIsAcceptedByTheServerSide)
{
    if (!skip_.empty()) {
        GTEST_SKIP() << skip_;
    }
    char host[256] = {0};
    gethostname(host, sizeof(host) - 1);
    auth_info* client = auth_gen_client_auth_info(AUTH_KIND_KERBEROS, host);
    ASSERT_NE(client, nullptr);
    char name[126];
    ASSERT_EQ(auth_get_cred_user_name(client, 125, name), 1);
    EXPECT_STREQ(name, "sysdba");
    EXPECT_EQ(auth_get_cred_user_name(client, 5, name), 0);
    auth_info* server =
        auth_gen_server_auth_info(AUTH_KIND_KERBEROS, client->token_len, client->token);
    EXPECT_NE(server, nullptr);
    // A damaged token is refused; other kinds give nothing.
    std::vector<uint8_t> bad(client->token, client->token + client->token_len);
    bad[bad.size() / 2] ^= 0x5A;
    EXPECT_EQ(auth_gen_server_auth_info(AUTH_KIND_KERBEROS, bad.size(), bad.data()), nullptr);
    EXPECT_EQ(auth_gen_client_auth_info(1, host), nullptr);
    auth_info_free(server);
    auth_info_free(client);
}
