// Shared pieces of the TLS tests and benchmark: a certificate tree made by the
// openssl command in a temporary directory, loopback socket pairs, and a guard
// that sets XQ_HOME for the server's certificate folder.
#ifndef COMM_TLS_TEST_UTIL_H
#define COMM_TLS_TEST_UTIL_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tls_test {

namespace fs = std::filesystem;

inline bool
sh(const std::string& cmd)
{
    return system((cmd + " > /dev/null 2>&1").c_str()) == 0;
}

// CA, a server certificate for 127.0.0.1 and localhost, its expired and
// not-yet-valid twins, a client certificate for SYSDBA with a plain and a
// password-protected key, and a key that belongs to no certificate.
struct CertTree {
    fs::path dir;
    bool ok = false;

    CertTree()
    {
        char tmpl[] = "/tmp/xq_tls_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            return;
        }
        dir = tmpl;
        std::string d = dir.string();
        std::ofstream(dir / "ca.cnf") << "[ca]\ndefault_ca = tca\n[tca]\n"
                                      << "database = " << d << "/index.txt\n"
                                      << "new_certs_dir = " << d << "/newcerts\n"
                                      << "certificate = " << d << "/ca-cert.pem\n"
                                      << "private_key = " << d << "/ca.key\n"
                                      << "serial = " << d << "/serial\n"
                                      << "default_md = sha256\npolicy = pol\n"
                                      << "copy_extensions = copy\nunique_subject = no\n"
                                      << "[pol]\ncommonName = supplied\n";
        std::ofstream(dir / "index.txt");
        std::ofstream(dir / "serial") << "1000\n";
        fs::create_directories(dir / "newcerts");
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string ca = "openssl ca -batch -notext -config ca.cnf ";
        ok = sh("cd '" + d + "' && openssl req -x509 " + ec +
                " -keyout ca.key -out ca-cert.pem -days 30 -subj /CN=test-ca") &&
             sh("cd '" + d + "' && openssl req " + ec +
                " -keyout server-key.pem -out server.csr -subj /CN=localhost"
                " -addext subjectAltName=IP:127.0.0.1,DNS:localhost") &&
             sh("cd '" + d + "' && " + ca + "-in server.csr -out server-cert.pem -days 30") &&
             sh("cd '" + d + "' && " + ca +
                "-in server.csr -out expired.pem -startdate 20200101000000Z "
                "-enddate 20200102000000Z") &&
             sh("cd '" + d + "' && " + ca +
                "-in server.csr -out future.pem -startdate 20400101000000Z "
                "-enddate 20410101000000Z") &&
             sh("cd '" + d + "' && openssl req " + ec +
                " -keyout client-key.pem -out client.csr -subj /CN=SYSDBA") &&
             sh("cd '" + d + "' && " + ca + "-in client.csr -out client-cert.pem -days 30") &&
             sh("cd '" + d +
                "' && openssl pkey -in client-key.pem -aes256 -passout pass:keypass "
                "-out client-key-enc.pem") &&
             sh("cd '" + d +
                "' && openssl genpkey -algorithm EC -pkeyopt "
                "ec_paramgen_curve:prime256v1 -out other-key.pem");
    }
    ~CertTree()
    {
        std::error_code ec;
        if (!dir.empty()) {
            fs::remove_all(dir, ec);
        }
    }
    CertTree(const CertTree&) = delete;
    CertTree& operator=(const CertTree&) = delete;

    fs::path file(const char* name) const { return dir / name; }

    // A directory under the tree holding the named files, each copied from the
    // tree under the name the layer looks for: pairs of {source, target}.
    fs::path layout(const std::string& name,
                    std::initializer_list<std::pair<const char*, const char*>> files) const
    {
        fs::path out = dir / name;
        fs::remove_all(out);
        fs::create_directories(out);
        for (const auto& f : files) {
            fs::copy_file(dir / f.first, out / f.second);
        }
        return out;
    }
};

// A connected TCP pair on 127.0.0.1; -1 on both on failure.
struct SockPair {
    int cli = -1;
    int srv = -1;
    SockPair()
    {
        int l = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            listen(l, 1) != 0 || getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (l >= 0) {
                close(l);
            }
            return;
        }
        cli = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(cli, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            close(cli);
            cli = -1;
        } else {
            srv = accept(l, nullptr, nullptr);
        }
        close(l);
    }
    ~SockPair()
    {
        if (cli >= 0) {
            close(cli);
        }
        if (srv >= 0) {
            close(srv);
        }
    }
    SockPair(const SockPair&) = delete;
    SockPair& operator=(const SockPair&) = delete;
};

// Sets an environment variable for the guard's life.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value) : name_(name)
    {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~EnvGuard()
    {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace tls_test

#endif
