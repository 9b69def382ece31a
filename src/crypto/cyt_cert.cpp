// User certificates: the common name and the public key of a certificate verified
// against "ca-cert.pem" of the product home, and the check of an SM2 signature over
// SM3 with the system's signer identity. Only libcrypto 1.1 and later are used.
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "xq/cyt.h"
#include "xq/elog.h"
#include "xq/mem.h"
#include "xq/nbin.h"
#include "xq/utl.h"

namespace {

// Returned when a key buffer, the hex scratch buffer or the BIO over the certificate cannot be
// allocated.
constexpr int32_t kErrOom = -503;
// Covers both a certificate that fails verification and a verification context that cannot be set
// up. Only the first is logged.
constexpr int32_t kErrVerify = -2426;
constexpr int32_t kErrCert = -2427;
// The CA file was not found or could not be loaded, so the certificate itself was never judged.
constexpr int32_t kErrCa = -2429;
// The loaded library lacks a function needed to reach or encode the key.
constexpr int32_t kErrLib = -7094;
// This number and the key types below are libcrypto's own identifiers, so they must keep the
// library's values.
constexpr int kNidCommonName = 13;
constexpr int kPkeyRsa = 6;
constexpr int kPkeyEc = 408;
constexpr int kPkeySm2 = 1172;
constexpr int kFileLoad = 1;  // X509_L_FILE_LOAD
constexpr int kFiletypePem = 1;
constexpr int kPointUncompressed = 4;
constexpr char kPemBegin[] = "-----BEGIN CERTIFICATE-----";
// The distinguishing identifier of every SM2 signature the system checks.
constexpr char kSm2SignerId[8] = {'X', 'Q', 'S', 'I', 'G', 'N', 'E', 'R'};

// The CA file: "ca-cert.pem" in the first of the certificate directories that holds
// one, each looked for in the product home and then in its bin directory. Never in
// the working directory, which whoever starts the process chooses: a CA file planted
// there would decide which certificates are trusted.
bool
find_ca_file(char* path)
{
    // The longest home is 256 characters. The longest directory built from it adds "/bin", "/" and
    // "server_ukey/openssl", 280 characters in all, which fits the 300 bytes of dir.
    char home[257];
    if (get_env_xqhome(home) != 1) {
        return false;
    }
    static const char* const kDirs[] = {"server_ukey/openssl", "server_ukey", "server_ssl"};
    static const char* const kUnder[] = {"", "/bin"};
    for (const char* d : kDirs) {
        // The inner loop tries both places for one directory before moving to the next. With home
        // /opt/xq, the first two candidates are /opt/xq/server_ukey/openssl/ca-cert.pem and
        // /opt/xq/bin/server_ukey/openssl/ca-cert.pem.
        for (const char* under : kUnder) {
            char dir[300];
            snprintf(dir, sizeof dir, "%s%s/%s", home, under, d);
            int n = snprintf(path, 257, "%s%sca-cert.pem", dir, "/");
            struct stat st;
            // The caller's buffer must hold 257 bytes. A longer name is cut by snprintf, but n
            // still gives the full length, so the cut path is skipped instead of being looked up.
            // A directory of that name does not count either.
            if (n > 0 && n < 257 && stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
                return true;
            }
        }
    }
    return false;
}

// A key of n bytes goes into the caller's buffer, or a new one when it is larger.
uint8_t*
key_buffer(xqenv* env, uint8_t** key, uint32_t cap, uint32_t n, bool* fresh)
{
    *fresh = n > cap;
    // A key that exactly fills the caller's buffer still goes there: with cap 65, n 65 reuses it
    // and n 66 allocates. fresh tells the caller whether it has a new block to release on failure.
    if (!*fresh) {
        return *key;
    }
    uint8_t* b = (uint8_t*)mem_malloc_ex(env, n, __FILE__, __LINE__);
    if (b != nullptr) {
        memset(b, 0, n);
    }
    return b;
}

// Collects libcrypto's queued errors through a memory BIO and reports them as one text. If no BIO
// can be made, the report is still sent, with an empty text.
void
log_errors(cyt_lib* lib)
{
    char text[512] = "";
    void* mem = lib->BIO_new != nullptr && lib->BIO_s_mem != nullptr
                    ? lib->BIO_new(lib->BIO_s_mem())
                    : nullptr;
    if (mem != nullptr) {
        lib->ERR_print_errors(mem);
        // One byte is kept back for the terminator, so at most 511 are read. An empty BIO gives a
        // result of 0 or less, and the text then ends at index 0.
        int n = lib->BIO_read(mem, text, (int)sizeof text - 1);
        text[n > 0 ? n : 0] = '\0';
        lib->BIO_free(mem);
    }
    elog_st_report(682, 1, text);
}

}  // namespace

extern "C" {

// Only the first 27 characters are compared, ignoring case. Even one blank before the marker gives
// 0, and cyt_cert_get_info then parses the data as DER.
int32_t
cyt_cert_is_pem(const uint8_t* data, uint32_t len)
{
    return data != nullptr && len >= sizeof kPemBegin - 1 &&
                   strncasecmp((const char*)data, kPemBegin, sizeof kPemBegin - 1) == 0
               ? 1
               : 0;
}

// Answers 0 when the certificate chains to the CA file. The certificate stays the caller's and is
// not freed here.
int32_t
cyt_verify_cert(xqenv* env, void* cert)
{
    (void)env;
    cyt_lib* lib = cyt_get_ssl_lib();
    char ca[257];
    if (!find_ca_file(ca)) {
        return kErrCa;
    }
    void* store = lib->X509_STORE_new();
    // The lookup belongs to the store and is released with it, so it has no free call of its own.
    void* lookup =
        store != nullptr ? lib->X509_STORE_add_lookup(store, lib->X509_LOOKUP_file()) : nullptr;
    // Only the configured CA vouches: no default directory of system-trusted CAs.
    if (lookup == nullptr ||
        lib->X509_LOOKUP_ctrl(lookup, kFileLoad, ca, kFiletypePem, nullptr) != 1) {
        if (store != nullptr) {
            lib->X509_STORE_free(store);
        }
        return kErrCa;
    }
    int32_t rc = 0;
    void* sctx = lib->X509_STORE_CTX_new();
    // No extra chain certificates are passed, so any intermediate needed must come from the CA
    // file too.
    if (sctx == nullptr || lib->X509_STORE_CTX_init(sctx, store, cert, nullptr) != 1) {
        rc = kErrVerify;
    } else if (lib->X509_verify_cert(sctx) != 1) {
        const char* why = lib->X509_verify_cert_error_string(lib->X509_STORE_CTX_get_error(sctx));
        elog_st_report(676, 1, why != nullptr ? why : "");
        rc = kErrVerify;
    }
    // The context refers to the store, so it is released before the store.
    if (sctx != nullptr) {
        lib->X509_STORE_CTX_cleanup(sctx);
        lib->X509_STORE_CTX_free(sctx);
    }
    lib->X509_STORE_free(store);
    return rc;
}

// On entry *key_len is the capacity of *key; on return it is the key's length, or 0 on failure. If
// the key does not fit, *key is replaced by a new block that the caller must release with
// mem_free.
int32_t
cyt_sm2_cert_get_pubkey(xqenv* env, void* pkey, uint8_t** key, uint32_t* key_len)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    uint32_t cap = *key_len;
    *key_len = 0;
    // The get1 call hands over a reference that each later exit must free. The point and group
    // fetched from it are borrowed and stay valid only while ec lives.
    void* ec = lib->EVP_PKEY_get1_EC_KEY != nullptr ? lib->EVP_PKEY_get1_EC_KEY(pkey) : nullptr;
    if (ec == nullptr) {
        return kErrCert;
    }
    const void* point = lib->EC_KEY_get0_public_key(ec);
    const void* group = lib->EC_KEY_get0_group(ec);
    char* hex = point != nullptr && group != nullptr
                    ? lib->EC_POINT_point2hex(group, point, kPointUncompressed, nullptr)
                    : nullptr;
    if (hex == nullptr) {
        lib->EC_KEY_free(ec);
        return kErrCert;
    }
    size_t n = strlen(hex);
    int32_t rc = 0;
    // One byte per hex digit plus one is more than the decoded key needs. An uncompressed point on
    // a 256-bit curve has 65 bytes, hence 130 digits and a scratch buffer of 131 bytes.
    uint8_t* scratch = (uint8_t*)mem_malloc_ex(env, n + 1, __FILE__, __LINE__);
    if (scratch == nullptr) {
        rc = kErrOom;
    } else {
        memset(scratch, 0, n + 1);
        uint32_t count = 0;
        rc = nbin_from_char_low(hex, scratch, &count);
        if (rc < 0) {
            mem_free(env, scratch);
        } else {
            // A non-negative decoder result counts as success and is brought to 0, the success
            // value callers test for.
            rc = 0;
            // A key too large for the caller's buffer is handed over in the scratch block itself;
            // otherwise it is copied and the block is freed. A count of 65 with cap 64 takes the
            // first way, with cap 65 the second.
            if (count > cap) {
                *key = scratch;
            } else {
                memcpy(*key, scratch, count);
                mem_free(env, scratch);
            }
            *key_len = count;
        }
    }
    // libcrypto allocated the hex text, so it goes back through the library's own free function,
    // not mem_free.
    lib->CRYPTO_free(hex, __FILE__, __LINE__);
    lib->EC_KEY_free(ec);
    return rc;
}

// Takes the key from the certificate's public key bit string and so needs no EC_KEY object.
// Capacity, length and ownership of *key follow the same rules as in cyt_sm2_cert_get_pubkey.
int32_t
cyt_sm2_cert_get_pubkey_for_KEYMGMT(xqenv* env, void* cert, uint8_t** key, uint32_t* key_len)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    uint32_t cap = *key_len;
    *key_len = 0;
    const void* bits = lib->X509_get0_pubkey_bitstr(cert);
    const unsigned char* data = bits != nullptr ? lib->ASN1_STRING_get0_data(bits) : nullptr;
    int n = bits != nullptr ? lib->ASN1_STRING_length(bits) : 0;
    if (data == nullptr || n <= 0) {
        return kErrCert;
    }
    bool fresh = false;
    uint8_t* out = key_buffer(env, key, cap, (uint32_t)n, &fresh);
    if (out == nullptr) {
        return kErrOom;
    }
    // The bit string's data belongs to the certificate, so it is copied to outlive it.
    memcpy(out, data, (size_t)n);
    *key = out;
    *key_len = (uint32_t)n;
    return 0;
}

// Parses the certificate, copies its common name, verifies it and only then extracts the key.
// After parsing, each step runs only while rc is 0, and all paths meet at the release code at the
// end. cn must have room for 129 bytes.
int32_t
cyt_cert_get_info(xqenv* env, const uint8_t* data, uint32_t len, char* cn, uint8_t** key,
                  uint32_t* key_len)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    uint32_t cap = *key_len;
    *key_len = 0;
    cn[0] = '\0';
    // The BIO takes its length as an int, so a larger len is refused before the cast.
    if (data == nullptr || len > INT32_MAX) {
        return kErrCert;
    }
    // The BIO reads the caller's bytes in place, so data must stay valid until the BIO is freed.
    void* bio = lib->BIO_new_mem_buf(data, (int)len);
    if (bio == nullptr) {
        return kErrOom;
    }
    void* x = cyt_cert_is_pem(data, len) ? lib->PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)
                                         : lib->d2i_X509_bio(bio, nullptr);
    int32_t rc = 0;
    void* pkey = nullptr;
    bool own_pkey = false;
    void* rsa = nullptr;
    bool own_rsa = false;
    if (x == nullptr) {
        log_errors(lib);
        rc = kErrCert;
    }
    const void* name = rc == 0 ? lib->X509_get_subject_name(x) : nullptr;
    if (rc == 0 && name == nullptr) {
        rc = kErrCert;
    }
    if (rc == 0) {
        // The limit of 129 includes the terminator, leaving 128 characters for the name. A
        // certificate without a common name is not an error and leaves cn empty. The name is
        // copied before verification, so cn can be filled even when the result is negative.
        if (lib->X509_NAME_get_text_by_NID(name, kNidCommonName, cn, 129) < 0) {
            cn[0] = '\0';
        }
        // X509_get0_pubkey lends the key and X509_get_pubkey gives a reference. own_pkey records
        // which was used, because freeing a borrowed key would damage the certificate.
        if (lib->X509_get0_pubkey != nullptr) {
            pkey = lib->X509_get0_pubkey(x);
        } else if (lib->X509_get_pubkey != nullptr) {
            pkey = lib->X509_get_pubkey(x);
            own_pkey = true;
        } else {
            rc = kErrLib;
        }
        if (rc == 0 && pkey == nullptr) {
            rc = kErrCert;
        }
    }
    int type = rc == 0 ? lib->EVP_PKEY_id(pkey) : 0;
    if (rc == 0) {
        rc = cyt_verify_cert(env, x);
    }
    if (rc == 0) {
        // *key_len was set to 0 at the start, so the capacity is put back before the helper reads
        // it.
        if (type == kPkeySm2 || type == kPkeyEc) {
            *key_len = cap;
            rc = cyt_sm2_cert_get_pubkey(env, pkey, key, key_len);
        } else if (type == -1 && lib->EVP_PKEY_is_a != nullptr &&
                   lib->EVP_PKEY_is_a(pkey, "SM2") == 1 && lib->ASN1_STRING_get0_data != nullptr) {
            *key_len = cap;
            rc = cyt_sm2_cert_get_pubkey_for_KEYMGMT(env, x, key, key_len);
        } else if (type == kPkeyRsa) {
            if (lib->EVP_PKEY_get0_RSA != nullptr) {
                rsa = lib->EVP_PKEY_get0_RSA(pkey);
            } else if (lib->EVP_PKEY_get1_RSA != nullptr) {
                rsa = lib->EVP_PKEY_get1_RSA(pkey);
                own_rsa = true;
            } else {
                rc = kErrLib;
            }
            if (rc == 0 && rsa == nullptr) {
                rc = kErrCert;
            } else if (rc == 0 && lib->i2d_RSAPublicKey == nullptr) {
                rc = kErrLib;
            }
            // With a null output pointer the call returns only the encoded length, which decides
            // between the caller's buffer and a new one.
            int n = rc == 0 ? lib->i2d_RSAPublicKey(rsa, nullptr) : 0;
            if (rc == 0 && n <= 0) {
                rc = kErrCert;
            }
            if (rc == 0) {
                bool fresh = false;
                uint8_t* out = key_buffer(env, key, cap, (uint32_t)n, &fresh);
                if (out == nullptr) {
                    rc = kErrOom;
                } else {
                    // The encoder moves the pointer it is given past the written bytes, so it gets
                    // a copy and out keeps the start.
                    unsigned char* p = out;
                    if (lib->i2d_RSAPublicKey(rsa, &p) == n) {
                        *key = out;
                        *key_len = (uint32_t)n;
                    } else if (fresh) {
                        mem_free(env, out);
                    }
                }
            }
        } else {
            rc = kErrCert;
        }
    }
    if (own_rsa && rsa != nullptr) {
        lib->RSA_free(rsa);
    }
    if (own_pkey && pkey != nullptr) {
        lib->EVP_PKEY_free(pkey);
    }
    if (x != nullptr) {
        lib->X509_free(x);
    }
    lib->BIO_free(bio);
    return rc;
}

// Answers 1 only when every step succeeds. A missing library function, an unreadable key, a key
// that is not SM2 and a wrong signature all give 0.
int32_t
cyt_sm2_verify(const char* pem, uint32_t pem_len, const uint8_t* data, uint32_t data_len,
               const uint8_t* sig, uint32_t sig_len)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    if (pem == nullptr || pem_len > INT32_MAX || lib->EVP_PKEY_is_a == nullptr ||
        lib->EVP_PKEY_CTX_set1_id == nullptr || lib->EVP_sm3 == nullptr) {
        return 0;
    }
    void* bio = lib->BIO_new_mem_buf(pem, (int)pem_len);
    if (bio == nullptr) {
        return 0;
    }
    int32_t ok = 0;
    void* pkey = lib->PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    void* md = nullptr;
    void* pctx = nullptr;
    if (pkey != nullptr && lib->EVP_PKEY_is_a(pkey, "SM2") == 1) {
        md = lib->EVP_MD_CTX_new();
        pctx = lib->EVP_PKEY_CTX_new(pkey, nullptr);
        if (md != nullptr && pctx != nullptr) {
            // The signer identity enters the SM3 digest ahead of the message, so the key context
            // is attached and given the identity before the verification is initialised.
            lib->EVP_MD_CTX_set_pkey_ctx(md, pctx);
            // The identity array has no terminator, so sizeof gives exactly the 8 bytes that
            // count. A signature made with another identity does not verify.
            if (lib->EVP_PKEY_CTX_set1_id(pctx, kSm2SignerId, sizeof kSm2SignerId) > 0 &&
                lib->EVP_DigestVerifyInit(md, nullptr, lib->EVP_sm3(), nullptr, pkey) > 0 &&
                lib->EVP_DigestVerifyUpdate(md, data, data_len) > 0 &&
                lib->EVP_DigestVerifyFinal(md, sig, sig_len) > 0) {
                ok = 1;
            }
        }
    }
    if (md != nullptr) {
        lib->EVP_MD_CTX_free(md);
    }
    // A key context attached by the caller is not freed along with the digest context, so it needs
    // its own release.
    if (pctx != nullptr) {
        lib->EVP_PKEY_CTX_free(pctx);
    }
    if (pkey != nullptr) {
        lib->EVP_PKEY_free(pkey);
    }
    lib->BIO_free(bio);
    return ok;
}

}  // extern "C"
