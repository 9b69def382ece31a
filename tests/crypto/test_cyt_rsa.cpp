// The binary RSA private-key form over keys made by the openssl command: written and
// read back, the key still decrypts what its public half encrypted; short, lying and
// foreign forms are refused without reading past them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "crypto/cyt_priv.h"
#include "svc_test_util.h"
#include "xq/cpu.h"
#include "xq/cyt.h"

using namespace cyt_test;
using namespace svc_test;

namespace {

constexpr int kPkcs1Padding = 1;

class RsaForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensure_loaded();
        lib_ = cyt_get_ssl_lib();
        std::string pem = (dir_.path() / "k.pem").string();
        std::string cmd = "openssl genrsa -out " + pem + " 2048 2>/dev/null";
        ASSERT_EQ(system(cmd.c_str()), 0);
        std::ifstream f(pem);
        std::stringstream ss;
        ss << f.rdbuf();
        pem_ = ss.str();
        void* bio = lib_->BIO_new_mem_buf(pem_.data(), (int)pem_.size());
        rsa_ = lib_->PEM_read_bio_RSAPrivateKey(bio, nullptr, nullptr, nullptr);
        lib_->BIO_free(bio);
        ASSERT_NE(rsa_, nullptr);
    }
    void TearDown() override
    {
        if (rsa_ != nullptr) {
            lib_->RSA_free(rsa_);
        }
    }
    Bytes form()
    {
        Bytes out(4096);
        uint32_t len = 0;
        EXPECT_EQ(cyt_rsa_write_private_key(rsa_, out.data(), (uint32_t)out.size(), &len), 1);
        out.resize(len);
        return out;
    }

    TempDir dir_;
    cyt_lib* lib_ = nullptr;
    std::string pem_;
    void* rsa_ = nullptr;
};

TEST_F(RsaForm, RoundTripKeepsTheKey)
{
    Bytes f = form();
    // The length is 36 plus the byte lengths of the eight numbers.
    const void* v[8];
    lib_->RSA_get0_key(rsa_, &v[0], &v[1], &v[2]);
    lib_->RSA_get0_factors(rsa_, &v[3], &v[4]);
    lib_->RSA_get0_crt_params(rsa_, &v[5], &v[6], &v[7]);
    size_t want = 36;
    for (const void* bn : v) {
        want += (size_t)cyt_BN_num_bytes(bn);
    }
    EXPECT_EQ(f.size(), want);
    EXPECT_EQ(cpu_read_4bytes(f.data()), 0u);
    EXPECT_EQ(cpu_read_4bytes(f.data() + 4), 256u);

    void* back = lib_->RSA_new();
    ASSERT_EQ(cyt_rsa_read_private_key(back, f.data(), (uint32_t)f.size()), 1);
    Bytes again(4096);
    uint32_t len = 0;
    ASSERT_EQ(cyt_rsa_write_private_key(back, again.data(), (uint32_t)again.size(), &len), 1);
    again.resize(len);
    EXPECT_EQ(again, f);
    // The read key decrypts what the original's public half encrypted.
    const char msg[] = "stored password";
    uint8_t enc[256], dec[256];
    ASSERT_EQ(lib_->RSA_public_encrypt((int)sizeof msg, (const unsigned char*)msg, enc, rsa_,
                                       kPkcs1Padding),
              256);
    ASSERT_EQ(lib_->RSA_private_decrypt(256, enc, dec, back, kPkcs1Padding), (int)sizeof msg);
    EXPECT_EQ(memcmp(dec, msg, sizeof msg), 0);
    lib_->RSA_free(back);

    // One byte short of the form: refused, nothing past the capacity.
    Bytes small(f.size() + 8, 0xEE);
    EXPECT_EQ(cyt_rsa_write_private_key(rsa_, small.data(), (uint32_t)f.size() - 1, &len), 0);
    for (size_t i = f.size() - 1; i < small.size(); i++) {
        EXPECT_EQ(small[i], 0xEE) << i;
    }
}

TEST_F(RsaForm, MalformedFormsAreRefused)
{
    Bytes f = form();
    Bytes version = f;
    cpu_write_4bytes(version.data(), 1);
    Bytes past = f;
    cpu_write_4bytes(past.data() + 4, (uint32_t)f.size());  // n runs past the end
    Bytes huge = f;
    cpu_write_4bytes(huge.data() + 4, 0xFFFFFFFFu);
    // The last number is cut: its length word stays, the bytes do not.
    Bytes cut(f.begin(), f.end() - 1);
    // After the seventh number no room for the eighth length word.
    Bytes no_room(f.begin(), f.end());
    uint32_t last = 0;
    {
        uint64_t off = 4;
        for (int k = 0; k < 7; k++) {
            off += 4 + cpu_read_4bytes(f.data() + off);
        }
        last = (uint32_t)off;
    }
    no_room.resize(last + 2);
    Bytes zeros(36, 0);
    Bytes zeros35(35, 0);
    struct Case {
        const char* what;
        const Bytes* data;
        int32_t want;
    } cases[] = {
        {"whole form", &f, 1},
        {"version 1", &version, 0},
        {"length past the end", &past, 0},
        {"huge length", &huge, 0},
        {"last number cut", &cut, 0},
        {"no room for a length", &no_room, 0},
        {"35 bytes", &zeros35, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An exact-size copy, so a read past the form is caught.
        Bytes exact(*c.data);
        void* back = lib_->RSA_new();
        EXPECT_EQ(cyt_rsa_read_private_key(back, exact.data(), (uint32_t)exact.size()), c.want);
        lib_->RSA_free(back);
    }
    // Eight zero lengths: every number absent (no RSA key can take that).
    void* slots[8] = {nullptr};
    EXPECT_EQ(cyt_rsa_read_private_key_low(slots, zeros.data(), 36), 1);
    for (void* s : slots) {
        EXPECT_EQ(s, nullptr);
    }
    void* back = lib_->RSA_new();
    EXPECT_EQ(cyt_rsa_read_private_key(back, zeros.data(), 36), 0);
    lib_->RSA_free(back);
}

}  // namespace
