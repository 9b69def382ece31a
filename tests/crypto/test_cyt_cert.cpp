// Certificates and SM2 through real libcrypto, with keys and certificates made by the
// openssl command in a temporary product home: common names and public keys of RSA,
// EC and SM2 certificates, verification against the home's CA only, and SM2
// signatures made with the system's signer identity.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "svc_test_util.h"
#include "xq/cyt.h"
#include "xq/mem.h"

using namespace cyt_test;
using namespace svc_test;

namespace {

// Reads a file whole and unchanged, for DER and signature bytes as well as PEM. A file that cannot
// be opened gives an empty string.
std::string
slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Builds a fresh product home for each test, with the CA certificate in server_ssl and the keys
// and certificates next to it. The tests need the openssl command on the path.
class Cert : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensure_loaded();
        home_ = dir_.path();
        fs::create_directories(home_ / "server_ssl");
        // The CA comes first, because every sign() below needs its key and certificate.
        ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out "
                      "server_ssl/ca-cert.pem -days 2 -subj /CN=TestCA"),
                  0);
        ASSERT_EQ(run("openssl req -newkey rsa:2048 -nodes -keyout u.key -out u.csr -subj "
                      "/CN=alice"),
                  0);
        ASSERT_EQ(sign("u"), 0);
        // The same certificate in the other encoding, so that both forms can be compared.
        ASSERT_EQ(run("openssl x509 -in u.pem -outform DER -out u.der"), 0);
        ASSERT_EQ(run("openssl genpkey -algorithm SM2 -out sm2.key"), 0);
        ASSERT_EQ(run("openssl req -new -key sm2.key -out sm2.csr -subj /CN=sm2user"), 0);
        ASSERT_EQ(sign("sm2"), 0);
        // An ordinary EC key whose public point has the same length as an SM2 one; the signature
        // test uses it to show that the curve matters.
        ASSERT_EQ(run("openssl ecparam -name prime256v1 -genkey -noout -out ec.key"), 0);
        ASSERT_EQ(run("openssl req -new -key ec.key -out ec.csr -subj /CN=ecuser"), 0);
        ASSERT_EQ(sign("ec"), 0);
        // A certificate of another CA.
        ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -keyout o.key -out o.pem "
                      "-days 2 -subj /CN=outsider"),
                  0);
    }
    // Each command gets a new shell, so it must change to the home every time; this also keeps the
    // file names relative. Returns 0 on success and discards the command's output.
    int run(const std::string& cmd)
    {
        std::string full = "cd " + home_.string() + " && " + cmd + " >/dev/null 2>&1";
        return system(full.c_str());
    }
    // Turns <name>.csr into <name>.pem, signed by the test CA.
    int sign(const std::string& name)
    {
        return run("openssl x509 -req -in " + name +
                   ".csr -CA server_ssl/ca-cert.pem -CAkey "
                   "ca.key -CAcreateserial -out " +
                   name + ".pem -days 2");
    }
    // "rc cn keylen first-byte" of one certificate, with a caller buffer of cap bytes.
    std::string info(const std::string& file, uint32_t cap, bool* fresh = nullptr)
    {
        std::string data = slurp(home_ / file);
        uint8_t buf[600];
        // The pointer goes in as the caller's buffer and may come back as another one, allocated
        // by the callee when the key does not fit.
        uint8_t* key = buf;
        // The length passed is cap, not the true size of buf, so a test can play a buffer that is
        // too small.
        uint32_t len = cap;
        char cn[129];
        int32_t rc = cyt_cert_get_info(nullptr, (const uint8_t*)data.data(), (uint32_t)data.size(),
                                       cn, &key, &len);
        std::string out = std::to_string(rc);
        if (rc == 0) {
            char b[8];
            // Only the first byte of the key is shown, which is enough to recognise the encoding
            // of an EC point.
            snprintf(b, sizeof b, "%02x", len > 0 ? key[0] : 0);
            out += std::string(" ") + cn + " " + std::to_string(len) + " " + b;
        }
        if (fresh != nullptr) {
            *fresh = key != buf;
        }
        // A buffer that was allocated for us is ours to release; the local one must not reach
        // mem_free.
        if (key != buf) {
            mem_free(nullptr, key);
        }
        return out;
    }

    TempDir dir_;
    fs::path home_;
};

TEST_F(Cert, InfoAndVerification)
{
    // The CA file is looked for below this directory, so without the guard nothing here could be
    // verified.
    EnvGuard home("XQ_HOME", home_.c_str());
    bool fresh = false;
    std::string rsa_pem = info("u.pem", 600);
    // The ten characters end within the key length and accept 270 to 279. The full string then
    // serves as the reference for the calls below.
    EXPECT_EQ(rsa_pem.substr(0, 10), "0 alice 27") << rsa_pem;  // DER RSAPublicKey of 270 bytes
    EXPECT_EQ(info("u.der", 600), rsa_pem);
    // With room for only 4 bytes the key arrives in a new buffer, and the result is otherwise the
    // same.
    EXPECT_EQ(info("u.pem", 4, &fresh), rsa_pem);
    EXPECT_TRUE(fresh);
    // 65 bytes starting with 04 are an uncompressed point: one marker byte and two coordinates of
    // 32 bytes.
    EXPECT_EQ(info("sm2.pem", 100), "0 sm2user 65 04");
    EXPECT_EQ(info("sm2.pem", 8, &fresh), "0 sm2user 65 04");
    EXPECT_TRUE(fresh);
    EXPECT_EQ(info("ec.pem", 100), "0 ecuser 65 04");
    // A valid certificate from a CA that is not the home's gives -2426. The key and the request
    // below are PEM too, but no certificates, and give -2427.
    EXPECT_EQ(info("o.pem", 600), "-2426");
    EXPECT_EQ(info("u.key", 600), "-2427");
    EXPECT_EQ(info("u.csr", 600), "-2427");
    // The home's bin directory holds the CA file as well as the home itself.
    fs::create_directories(home_ / "bin" / "server_ssl");
    // Moved, not copied, so that the file in bin is the only one to find.
    fs::rename(home_ / "server_ssl" / "ca-cert.pem", home_ / "bin" / "server_ssl" / "ca-cert.pem");
    EXPECT_EQ(info("u.pem", 600), rsa_pem);
    // A CA of the system's trust store, or one in the working directory, vouches for
    // nothing: only the home's CA file.
    fs::rename(home_ / "bin" / "server_ssl" / "ca-cert.pem", home_ / "server_ssl" / "ca-cert.pem");
    {
        fs::path planted = home_ / "cwd";
        fs::create_directories(planted / "server_ssl");
        fs::copy_file(home_ / "server_ssl" / "ca-cert.pem", planted / "server_ssl" / "ca-cert.pem");
        // Now the only CA file lies below the working directory. The result -2429 means that no CA
        // file was found at all, which differs from -2426 for a failed verification.
        fs::remove(home_ / "server_ssl" / "ca-cert.pem");
        fs::path was = fs::current_path();
        fs::current_path(planted);
        EXPECT_EQ(info("u.pem", 600), "-2429");
        // The working directory belongs to the whole process and must be restored before the
        // planted directory is removed.
        fs::current_path(was);
        fs::remove_all(planted);
    }
    // The first directory that holds the file is taken.
    fs::create_directories(home_ / "server_ukey" / "openssl");
    // server_ssl is empty by now, so the search goes on to this directory. The outsider's
    // self-signed certificate acts as the CA here: it vouches for itself, while alice's
    // certificate is no longer trusted.
    fs::copy_file(home_ / "o.pem", home_ / "server_ukey" / "openssl" / "ca-cert.pem");
    EXPECT_EQ(info("o.pem", 600).substr(0, 11), "0 outsider ");
    EXPECT_EQ(info("u.pem", 600), "-2426");
    {
        // Unsets the variable for this block only; the outer guard's value is back afterwards.
        EnvGuard no_home("XQ_HOME", nullptr);
        EXPECT_EQ(info("u.pem", 600), "-2429");
    }
    // Bytes that are no certificate, and the PEM test.
    const uint8_t junk[40] = {1, 2, 3};
    uint8_t* key = nullptr;
    uint32_t len = 0;
    char cn[129];
    EXPECT_EQ(cyt_cert_get_info(nullptr, junk, sizeof junk, cn, &key, &len), -2427);
    struct PemCase {
        const char* text;
        int32_t want;
    } pems[] = {{"-----BEGIN CERTIFICATE-----\n", 1},
                {"-----begin certificate-----", 1},
                {"-----BEGIN CERTIFICATE----", 0},
                {"-----BEGIN PUBLIC KEY-----xx", 0}};
    for (const PemCase& c : pems) {
        // The marker is matched in either case but must be complete: four closing dashes instead
        // of five, or another PEM type, give 0.
        EXPECT_EQ(cyt_cert_is_pem((const uint8_t*)c.text, (uint32_t)strlen(c.text)), c.want)
            << c.text;
    }
    EXPECT_EQ(cyt_cert_is_pem(nullptr, 40), 0);
}

// Verifies signatures made by the openssl command. Everything but a good signature gives 0,
// unusable keys and malformed input included.
TEST_F(Cert, Sm2Signatures)
{
    ASSERT_EQ(run("openssl pkey -in sm2.key -pubout -out sm2.pub"), 0);
    ASSERT_EQ(run("openssl pkey -in ec.key -pubout -out ec.pub"), 0);
    {
        std::ofstream f(home_ / "data.bin", std::ios::binary);
        f << "challenge bytes of a login";
    }
    ASSERT_EQ(run("openssl dgst -sm3 -sign sm2.key -sigopt distid:XQSIGNER -out sig.bin "
                  "data.bin"),
              0);
    // Same key and same data, but another signer identity. SM2 hashes the identity together with
    // the message, so this signature must not verify.
    ASSERT_EQ(run("openssl dgst -sm3 -sign sm2.key -sigopt distid:OTHERID1 -out sig2.bin "
                  "data.bin"),
              0);
    std::string pub = slurp(home_ / "sm2.pub");
    std::string ec = slurp(home_ / "ec.pub");
    std::string data = slurp(home_ / "data.bin");
    std::string sig = slurp(home_ / "sig.bin");
    std::string sig2 = slurp(home_ / "sig2.bin");
    auto verify = [](const std::string& k, const std::string& d, const std::string& s) {
        return cyt_sm2_verify(k.data(), (uint32_t)k.size(), (const uint8_t*)d.data(),
                              (uint32_t)d.size(), (const uint8_t*)s.data(), (uint32_t)s.size());
    };
    EXPECT_EQ(verify(pub, data, sig), 1);
    EXPECT_EQ(verify(pub, data + "x", sig), 0);
    EXPECT_EQ(verify(pub, data, sig2), 0);  // another signer identity
    EXPECT_EQ(verify(ec, data, sig), 0);  // not an SM2 key
    EXPECT_EQ(verify("not a key", data, sig), 0);
    // The length is given explicitly, so that exactly these three bytes are passed, far too few
    // for a signature.
    EXPECT_EQ(verify(pub, data, std::string("\x30\x02\x01", 3)), 0);
}

}  // namespace
