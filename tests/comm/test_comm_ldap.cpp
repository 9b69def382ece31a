// LDAP binds: the loader and the calls that need no directory, and a real slapd
// on 127.0.0.1:389 inside a private network namespace, once without TLS (StartTLS
// refused, so no bind may run) and once with a certificate of the test's own CA.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "xq/vio.h"

namespace {

TEST(Ldap, CallsWithoutADirectory)
{
    vio_ldap_destroy();  // never loaded: nothing
    EXPECT_EQ(vio_ldap_init(""), 0);
    EXPECT_EQ(vio_ldap_init(nullptr), 0);
    EXPECT_EQ(xq_ldap_auth_ssl("cn=alice,dc=xq,dc=test", "alicepw"), VIO_LDAP_ERR_AUTH);
    EXPECT_EQ(vio_load_ldap_lib(), 1);
    EXPECT_EQ(vio_load_ldap_lib(), 1);
    EXPECT_EQ(xq_ldap_auth_ssl("cn=alice,dc=xq,dc=test", "alicepw"), VIO_LDAP_ERR_AUTH);
    vio_ldap_destroy();
    vio_ldap_destroy();
    EXPECT_EQ(xq_ldap_auth_ssl("cn=alice,dc=xq,dc=test", "alicepw"), VIO_LDAP_ERR_AUTH);
}

// ---------------------------------------------------------------- slapd in a namespace

bool
write_file(const std::string& path, const std::string& text)
{
    std::ofstream f(path);
    f << text;
    return static_cast<bool>(f);
}

std::string
slapd_conf(const std::string& dir, bool tls)
{
    std::string c = "include /etc/ldap/schema/core.schema\n"
                    "modulepath /usr/lib/ldap\nmoduleload back_mdb\n"
                    "pidfile " +
                    dir + "/slapd.pid\n";
    if (tls) {
        // Every operation but StartTLS itself needs TLS: a plain bind is refused.
        c += "TLSCACertificateFile " + dir + "/ca.pem\nTLSCertificateFile " + dir +
             "/srv.pem\nTLSCertificateKeyFile " + dir + "/srv.key\nsecurity tls=1\n";
    }
    c += "database mdb\nsuffix \"dc=xq,dc=test\"\nrootdn \"cn=admin,dc=xq,dc=test\"\n"
         "directory " +
         dir + "/db\n";
    return c;
}

constexpr char kUsers[] = "dn: dc=xq,dc=test\nobjectClass: dcObject\nobjectClass: organization\n"
                          "o: xq\ndc: xq\n\n"
                          "dn: cn=alice,dc=xq,dc=test\nobjectClass: person\ncn: alice\nsn: a\n"
                          "userPassword: alicepw\n";

bool
port_open()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(389);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(s);
    return ok;
}

// Starts slapd with conf on 127.0.0.1:389, its statistics (one line per
// operation) into log, and waits (bounded) for the port.
pid_t
start_slapd(const std::string& conf, const std::string& log)
{
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 2);
        }
        execl("/usr/sbin/slapd", "slapd", "-d", "256", "-f", conf.c_str(), "-h",
              "ldap://127.0.0.1:389/", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; pid > 0 && i < 200 && !port_open(); i++) {
        usleep(50000);
    }
    return port_open() ? pid : -1;
}

// Bind operations the directory received so far.
int
binds_logged(const std::string& log)
{
    std::ifstream f(log);
    std::string line;
    int n = 0;
    while (std::getline(f, line)) {
        // The request's line; a successful bind adds a second one with its mechanism.
        n += line.find(" BIND dn=") != std::string::npos &&
                     line.find(" method=") != std::string::npos
                 ? 1
                 : 0;
    }
    return n;
}

void
stop_slapd(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    for (int i = 0; i < 100 && port_open(); i++) {
        usleep(50000);
    }
}

struct BindCase {
    const char* what;
    const char* dn;
    const char* pwd;
    int32_t rc;
    bool sent;  // the bind reaches the directory
};
const BindCase kBinds[] = {
    {"accepted", "cn=alice,dc=xq,dc=test", "alicepw", 0, true},
    {"wrong password", "cn=alice,dc=xq,dc=test", "alicepx", VIO_LDAP_ERR_AUTH, true},
    // An empty password would be an unauthenticated bind that directories accept.
    {"empty password", "cn=alice,dc=xq,dc=test", "", VIO_LDAP_ERR_AUTH, false},
    {"unknown user", "cn=bob,dc=xq,dc=test", "alicepw", VIO_LDAP_ERR_AUTH, true},
    {"accepted again after refusals", "cn=alice,dc=xq,dc=test", "alicepw", 0, true},
};

// The scenario of the child: 0, 77 when it cannot be set up here, or the number
// of the step that failed.
int
directory_scenario()
{
    if (system("ip link set lo up >/dev/null 2>&1") != 0) {
        return 77;
    }
    char tmpl[] = "/tmp/xq_ldap_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        return 77;
    }
    const std::string dir = tmpl;
    const std::string q = "cd " + dir + " && ";
    const std::string certs =
        q + "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
            "-subj /CN=xq-test-ca >/dev/null 2>&1 && "
            "openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr "
            "-subj /CN=127.0.0.1 >/dev/null 2>&1 && "
            "printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && "
            "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
            "-extfile san.ext -out srv.pem >/dev/null 2>&1 && mkdir db";
    if (system(certs.c_str()) != 0 || !write_file(dir + "/users.ldif", kUsers) ||
        !write_file(dir + "/plain.conf", slapd_conf(dir, false)) ||
        !write_file(dir + "/tls.conf", slapd_conf(dir, true)) ||
        system((q + "slapadd -f tls.conf -l users.ldif >/dev/null 2>&1").c_str()) != 0) {
        return 77;
    }
    setenv("LDAPTLS_CACERT", (dir + "/ca.pem").c_str(), 1);
    setenv("LDAPTLS_REQCERT", "demand", 1);
    int rc = 0;
    // Without TLS on the directory StartTLS fails: no session, so no bind.
    const std::string log = dir + "/slapd.log";
    pid_t pid = start_slapd(dir + "/plain.conf", log);
    if (pid < 0) {
        rc = 77;
    } else if (vio_ldap_init("127.0.0.1") != VIO_LDAP_ERR_AUTH) {
        rc = 1;
    } else if (xq_ldap_auth_ssl("cn=alice,dc=xq,dc=test", "alicepw") != VIO_LDAP_ERR_AUTH ||
               binds_logged(log) != 0) {
        rc = 2;
    }
    stop_slapd(pid);
    if (rc == 0) {
        pid = start_slapd(dir + "/tls.conf", log);
        if (pid < 0) {
            rc = 77;
        } else if (vio_ldap_init("127.0.0.1") != 0) {
            rc = 3;
        }
        for (size_t i = 0; rc == 0 && i < sizeof(kBinds) / sizeof(kBinds[0]); i++) {
            const int before = binds_logged(log);
            if (xq_ldap_auth_ssl(kBinds[i].dn, kBinds[i].pwd) != kBinds[i].rc ||
                binds_logged(log) != before + (kBinds[i].sent ? 1 : 0)) {
                rc = 10 + static_cast<int>(i);
            }
        }
        vio_ldap_destroy();
        if (rc == 0 && xq_ldap_auth_ssl("cn=alice,dc=xq,dc=test", "alicepw") != VIO_LDAP_ERR_AUTH) {
            rc = 4;
        }
        stop_slapd(pid);
    }
    system(("rm -rf " + dir).c_str());
    return rc;
}

TEST(NetnsLdap, BindsOverStartTls)
{
    if (access("/usr/sbin/slapd", X_OK) != 0 || access("/usr/sbin/slapadd", X_OK) != 0) {
        GTEST_SKIP() << "slapd not installed";
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) {
            _exit(77);
        }
        _exit(directory_scenario());
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    if (WEXITSTATUS(st) == 77) {
        GTEST_SKIP() << "network namespaces, openssl or slapd not usable here";
    }
    EXPECT_EQ(WEXITSTATUS(st), 0) << "failed step (10 + n: bind case n)";
}

}  // namespace
