// The passwords an application hands the driver do not outlive the connection: a
// program in C linked to the driver connects to a demo server that takes TLS only,
// with a login password and the password of its client key, then disconnects and
// frees its handles, and finds no copy of either in its memory; also after a
// refused login and a connect to nothing.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "../comm/tls_test_util.h"
#include "odbc_fixture.h"

namespace {

std::string
run_host(const std::string& args)
{
    const std::string cmd = std::string(XQODBC_WIPE_HOST) + " " + args + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) {
        out += buf;
    }
    const int st = pclose(p);
    if (st != 0) {
        out += "exit " + std::to_string(st);
    }
    return out;
}

TEST(DriverWipe, NoPasswordIsLeftAfterTheHandlesAreFreed)
{
    tls_test::CertTree certs;
    if (!certs.ok) {
        GTEST_SKIP() << "openssl command failed";
    }
    const std::string kPwd = "Login#Pw-7f3c9a51e2";
    const std::string kKeyPwd = "Key#Pw-b84d06c3f1";
    // The client's folder: the CA, its certificate and its key sealed with the key
    // password, so that the key password is used to open it.
    const auto client = certs.layout(
        "client", {{"ca-cert.pem", "ca-cert.pem"}, {"client-cert.pem", "client-cert.pem"}});
    ASSERT_TRUE(tls_test::sh("openssl pkey -in '" + certs.file("client-key.pem").string() +
                             "' -aes256 -passout pass:'" + kKeyPwd + "' -out '" +
                             (client / "client-key.pem").string() + "'"));
    const std::string script = (certs.dir / "peer.txt").string();
    odbct::write_file(script, "set encrypt_type 1\nset tls_cert " +
                                  certs.file("server-cert.pem").string() + "\nset tls_key " +
                                  certs.file("server-key.pem").string() + "\nuser SYSDBA " + kPwd +
                                  "\n");
    odbct::DemoServer server(script);
    ASSERT_GT(server.port(), 0);
    const std::string at = "127.0.0.1:" + std::to_string(server.port());
    // A port nothing listens on: the one of a server that has gone.
    int gone = 0;
    {
        odbct::DemoServer brief;
        gone = brief.port();
    }
    struct Case {
        const char* mode;
        std::string server;
        std::string pwd;
        bool logs_in;
    };
    const Case kCases[] = {
        {"driver", at, kPwd, true},
        {"driverw", at, kPwd, true},
        {"browse", at, kPwd, true},
        {"driver", at, kPwd + "-wrong", false},
        {"driverw", at, kPwd + "-wrong", false},
        {"driver", "127.0.0.1:" + std::to_string(gone), kPwd, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.server + " " + c.pwd);
        const std::string out = run_host(std::string(c.mode) + " " + c.server + " '" +
                                         client.string() + "' '" + c.pwd + "' '" + kKeyPwd + "'");
        int rc = 0;
        long pwd = -1, key = -1, canary = 0;
        ASSERT_EQ(
            sscanf(out.c_str(), "rc %d pwd %ld sslpwd %ld canary %ld", &rc, &pwd, &key, &canary), 4)
            << out;
        // The scan finds a text the program freed without wiping.
        EXPECT_GE(canary, 1) << out;
        EXPECT_EQ(SQL_SUCCEEDED(rc), c.logs_in) << out;
        EXPECT_EQ(pwd, 0) << out;
        EXPECT_EQ(key, 0) << out;
    }
}

}  // namespace
