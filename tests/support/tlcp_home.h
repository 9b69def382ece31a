// A product home for TLCP tests, made in a fresh temporary directory with the
// openssl program: SM2 keys (encrypted with their passwords) and certificates of
// two CAs, "ca" (trusted) and "other", and
//   bin/libgmssl.so.3                        a link to the given library
//   bin/server_gmssl/                        double_certs.pem, signkey.pem ("signpass"),
//                                            enckey.pem ("encpass"), cacert.pem
//   bin/server_ukey/gmssl/ca-cert.pem        the trusted CA
//   bin/client_gmssl/alice/, alice/          alice's client files (key "keypass")
//   mallory/                                 a client of the other CA
//   mixed/                                   mallory's certificate, the trusted root
//   long/                                    a client whose common name has 60 characters
//   certs/                                   every file made, with alice.der, mallory.der
//                                            and long.der
#ifndef XQ_TEST_TLCP_HOME_H
#define XQ_TEST_TLCP_HOME_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tlcp_home {

namespace fs = std::filesystem;

inline bool
sh(const std::string& cmd)
{
    return system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::vector<uint8_t>
read_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void
client_dir(const fs::path& home, const std::string& who, const std::string& root,
           const fs::path& dir)
{
    fs::create_directories(dir);
    const auto over = fs::copy_options::overwrite_existing;
    fs::copy_file(home / "certs" / (root + ".pem"), dir / "rootcacert.pem", over);
    fs::copy_file(home / "certs" / (who + ".pem"), dir / "clientcert.pem", over);
    fs::copy_file(home / "certs" / (who + ".key"), dir / "clientkey.pem", over);
}

// The home's path, or empty when a step failed (why says which).
inline fs::path
make(const std::string& library, std::string* why)
{
    char tmpl[] = "/tmp/xq_tlcp_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        *why = "mkdtemp";
        return {};
    }
    const fs::path home = tmpl;
    fs::create_directories(home / "bin/server_gmssl");
    fs::create_directories(home / "bin/server_ukey/gmssl");
    fs::create_directories(home / "certs");
    const std::string q = "cd " + (home / "certs").string() + " && ";
    auto key = [&](const std::string& name, const std::string& pass) {
        return q + "openssl genpkey -algorithm SM2 -aes-128-cbc -pass pass:" + pass + " -out " +
               name + ".key";
    };
    auto issue = [&](const std::string& name, const std::string& pass, const std::string& cn,
                     const std::string& ca) {
        return q + "openssl req -new -key " + name + ".key -passin pass:" + pass +
               " -sm3 -subj /CN=" + cn + " -out " + name + ".csr && " + "openssl x509 -req -in " +
               name + ".csr -CA " + ca + ".pem -CAkey " + ca +
               ".key -passin pass:capass -CAcreateserial -sm3 -days 2 -out " + name + ".pem";
    };
    std::vector<std::string> steps;
    for (const char* ca : {"ca", "other"}) {
        steps.push_back(key(ca, "capass"));
        steps.push_back(q + "openssl req -x509 -new -key " + ca + ".key -passin pass:capass" +
                        " -sm3 -subj /CN=" + ca + "-root -days 2 -out " + ca + ".pem");
    }
    steps.push_back(key("sign", "signpass") + " && " + issue("sign", "signpass", "srv", "ca"));
    steps.push_back(key("enc", "encpass") + " && " + issue("enc", "encpass", "srv-enc", "ca"));
    steps.push_back(key("alice", "keypass") + " && " + issue("alice", "keypass", "alice", "ca"));
    steps.push_back(key("mallory", "keypass") + " && " +
                    issue("mallory", "keypass", "mallory", "other"));
    steps.push_back(key("long", "keypass") + " && " +
                    issue("long", "keypass", std::string(60, 'x'), "ca"));
    for (const char* c : {"alice", "mallory", "long"}) {
        steps.push_back(q + "openssl x509 -in " + c + ".pem -outform DER -out " + c + ".der");
    }
    for (const std::string& s : steps) {
        if (!sh(s)) {
            *why = s;
            fs::remove_all(home);
            return {};
        }
    }
    const fs::path srv = home / "bin/server_gmssl";
    std::vector<uint8_t> both = read_bytes(home / "certs/sign.pem");
    std::vector<uint8_t> enc = read_bytes(home / "certs/enc.pem");
    both.insert(both.end(), enc.begin(), enc.end());
    std::ofstream(srv / "double_certs.pem", std::ios::binary)
        .write(reinterpret_cast<const char*>(both.data()), static_cast<long>(both.size()));
    fs::copy_file(home / "certs/sign.key", srv / "signkey.pem");
    fs::copy_file(home / "certs/enc.key", srv / "enckey.pem");
    fs::copy_file(home / "certs/ca.pem", srv / "cacert.pem");
    fs::copy_file(home / "certs/ca.pem", home / "bin/server_ukey/gmssl/ca-cert.pem");
    client_dir(home, "alice", "ca", home / "bin/client_gmssl/alice");
    client_dir(home, "alice", "ca", home / "alice");
    client_dir(home, "mallory", "other", home / "mallory");
    client_dir(home, "mallory", "ca", home / "mixed");
    client_dir(home, "long", "ca", home / "long");
    fs::create_symlink(library, home / "bin/libgmssl.so.3");
    return home;
}

}  // namespace tlcp_home

#endif
