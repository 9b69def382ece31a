/* libcrypto opened at run time: the entry-point table, its checks and the mode. */
#include <dlfcn.h>
#include <stddef.h>
#include <limits.h>
#include <string.h>

#include "xq/cyt.h"
#include "xq/elog.h"
#include "xq/utl.h"

namespace {

cyt_lib g_cyt_lib;
int32_t g_cyt_enc_type = CYT_ENC_LEGACY;

struct lib_slot {
    const char* name;
    size_t offset;
};

#define CYT_LIB_NAME(ret, name, args) {#name, offsetof(cyt_lib, name)},
const lib_slot kSlots[] = {CYT_LIB_ENTRIES(CYT_LIB_NAME)};
#undef CYT_LIB_NAME

void*
slot_get(const char* name)
{
    for (const lib_slot& s : kSlots) {
        if (strcmp(s.name, name) == 0) {
            void* fn = nullptr;
            memcpy(&fn, reinterpret_cast<const char*>(&g_cyt_lib) + s.offset, sizeof(fn));
            return fn;
        }
    }
    return nullptr;
}

void
slot_set(size_t offset, void* fn)
{
    memcpy(reinterpret_cast<char*>(&g_cyt_lib) + offset, &fn, sizeof(fn));
}

bool
all_present(const char* const* names, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (slot_get(names[i]) == nullptr) {
            return false;
        }
    }
    return true;
}

/* A group keyed by its first member: absent as a whole, or complete. */
bool
group_consistent(const char* const* names, size_t n)
{
    return slot_get(names[0]) == nullptr || all_present(names, n);
}

template <size_t N>
bool
all_present(const char* const (&names)[N])
{
    return all_present(names, N);
}

template <size_t N>
bool
group_consistent(const char* const (&names)[N])
{
    return group_consistent(names, N);
}

const char* const kRequired1[] = {
    "DES_set_key_unchecked",
    "DES_ecb_encrypt",
    "AES_set_encrypt_key",
    "AES_set_decrypt_key",
    "AES_ecb_encrypt",
    "MD5_Init",
    "MD5_Update",
    "MD5_Final",
    "SHA1_Init",
    "SHA1_Update",
    "SHA1_Final",
    "RC4_set_key",
    "RC4",
    "RSA_new",
    "RSA_free",
    "RSAPublicKey_dup",
    "RSA_generate_key",
    "RSA_public_encrypt",
    "RSA_private_decrypt",
    "BIO_new",
    "BIO_s_file",
    "BIO_ctrl",
    "PEM_write_bio_RSA_PUBKEY",
    "BIO_free",
    "PEM_read_bio_RSA_PUBKEY",
    "BN_bin2bn",
    "BN_bn2bin",
    "BN_num_bits",
    "BN_new",
    "BN_free",
    "BN_set_word",
    "DH_check",
    "DH_generate_key",
    "DH_compute_key",
    "DH_new",
    "DH_free",
    "RAND_seed",
    "RAND_add",
    "RAND_bytes",
    "PEM_read_bio_RSAPrivateKey",
    "BIO_new_file",
    "PEM_write_bio_RSAPrivateKey",
    "PEM_read_bio_PrivateKey",
    "PEM_write_bio_PKCS8PrivateKey",
    "EVP_PKEY_get1_EC_KEY",
    "EC_KEY_get0_public_key",
    "EC_KEY_get0_group",
    "EC_POINT_point2hex",
    "CRYPTO_free",
    "BIO_new_mem_buf",
    "d2i_X509_bio",
    "X509_LOOKUP_hash_dir",
    "X509_get0_pubkey_bitstr",
    "ASN1_STRING_length",
    "BIO_s_mem",
    "BIO_read",
    "PEM_read_bio_X509",
    "ERR_print_errors",
};

const char* const kSha224[] = {"SHA224_Init", "SHA224_Update", "SHA224_Final"};
const char* const kSha256[] = {"SHA256_Init", "SHA256_Update", "SHA256_Final"};
const char* const kSha384[] = {"SHA384_Init", "SHA384_Update", "SHA384_Final"};
const char* const kSha512[] = {"SHA512_Init", "SHA512_Update", "SHA512_Final"};
const char* const kRsaAccess[] = {"RSA_get0_key", "RSA_get0_factors", "RSA_get0_crt_params",
                                  "RSA_set0_key", "RSA_set0_factors", "RSA_set0_crt_params"};
const char* const kDhAccess[] = {"DH_set0_pqg", "DH_get0_key", "DH_set0_key"};

const char* const kRequired2[] = {
    "X509_NAME_get_text_by_NID",
    "X509_get_subject_name",
    "d2i_X509",
    "X509_free",
    "X509_verify_cert",
    "X509_verify_cert_error_string",
    "X509_STORE_CTX_get_error",
    "X509_STORE_new",
    "X509_STORE_CTX_new",
    "X509_STORE_CTX_init",
    "X509_STORE_CTX_cleanup",
    "X509_STORE_CTX_free",
    "X509_STORE_free",
    "X509_LOOKUP_ctrl",
    "X509_STORE_add_lookup",
    "X509_LOOKUP_file",
};

/* Keyed by a function that only libcrypto 3.x has. */
const char* const kPkey3[] = {
    "EVP_PKEY_CTX_set_rsa_padding",
    "EVP_PKEY_CTX_new",
    "EVP_PKEY_CTX_free",
    "EC_KEY_free",
    "EVP_PKEY_encrypt_init",
    "EVP_PKEY_decrypt_init",
    "EVP_PKEY_encrypt",
    "EVP_PKEY_decrypt",
    "PEM_read_bio_PUBKEY",
    "EVP_PKEY_CTX_new_id",
    "EVP_PKEY_keygen_init",
    "EVP_PKEY_keygen",
    "PEM_write_bio_PUBKEY",
};

/* EVP mode needs all of these; the fetching functions exist only from 3.x on. */
const char* const kEvpMode[] = {
    "EVP_MD_CTX_new",
    "EVP_DigestInit_ex",
    "EVP_DigestUpdate",
    "EVP_DigestFinal_ex",
    "EVP_MD_CTX_free",
    "EVP_CIPHER_CTX_new",
    "EVP_EncryptInit_ex",
    "EVP_EncryptUpdate",
    "EVP_EncryptFinal_ex",
    "EVP_DecryptInit_ex",
    "EVP_DecryptUpdate",
    "EVP_DecryptFinal_ex",
    "EVP_CIPHER_CTX_set_padding",
    "EVP_PKEY_CTX_set1_id",
    "EVP_DigestVerifyInit",
    "EVP_MD_CTX_set_pkey_ctx",
    "EVP_CIPHER_fetch",
    "EVP_CIPHER_free",
    "EVP_MD_fetch",
    "EVP_MD_free",
    "EVP_CIPHER_CTX_free",
    "EVP_sm3",
    "EVP_sm4_ecb",
    "EVP_sm4_cbc",
    "EVP_sm4_cfb128",
    "EVP_sm4_ofb",
    "EVP_aes_256_ecb",
    "EVP_aes_256_cbc",
    "EVP_aes_256_cfb1",
    "EVP_aes_256_cfb8",
    "EVP_aes_256_cfb128",
    "EVP_aes_256_ofb",
    "EVP_aes_192_ecb",
    "EVP_aes_192_cbc",
    "EVP_aes_192_cfb1",
    "EVP_aes_192_cfb8",
    "EVP_aes_192_cfb128",
    "EVP_aes_192_ofb",
    "EVP_aes_128_ecb",
    "EVP_aes_128_cbc",
    "EVP_aes_128_cfb1",
    "EVP_aes_128_cfb8",
    "EVP_aes_128_cfb128",
    "EVP_aes_128_ofb",
    "EVP_des_ede",
    "EVP_des_ede_ecb",
    "EVP_des_ede_cbc",
    "EVP_des_ede_cfb64",
    "EVP_des_ede_ofb",
    "EVP_des_ede3",
    "EVP_des_ede3_ecb",
    "EVP_des_ede3_cfb64",
    "EVP_des_ede3_ofb",
    "EVP_des_ede3_cbc",
    "EVP_md5",
    "EVP_md5_sha1",
    "EVP_sha1",
    "EVP_sha224",
    "EVP_sha256",
    "EVP_sha384",
    "EVP_sha512",
    "EVP_sha512_224",
    "EVP_sha512_256",
};

void
resolve_all(void* handle)
{
    for (const lib_slot& s : kSlots) {
        slot_set(s.offset, xq_dlsym(handle, s.name));
    }
    /* libcrypto 3.x renamed it; the old name survives only as a macro there. */
    if (g_cyt_lib.EVP_PKEY_id == nullptr) {
        slot_set(offsetof(cyt_lib, EVP_PKEY_id), xq_dlsym(handle, "EVP_PKEY_get_id"));
    }
}

void
clear_entries()
{
    for (const lib_slot& s : kSlots) {
        slot_set(s.offset, nullptr);
    }
}

/* The bundled copy lives in "lib" beside this library, never in the working
 * directory, which whoever starts the process may choose. Built in the caller's
 * buffer: the start-up may run inside the library's load, where nothing may throw.
 * Empty when this library's own path is unknown or too long for the buffer. */
void
bundled_path(char* out, size_t cap)
{
    static const char kTail[] = "/lib/libcrypto.so";
    out[0] = '\0';
    Dl_info info;
    memset(&info, 0, sizeof(info));
    if (dladdr(reinterpret_cast<void*>(&cyt_load_ssl_lib), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] != '/') {
        return;
    }
    const char* slash = strrchr(info.dli_fname, '/');
    const size_t dir_len = static_cast<size_t>(slash - info.dli_fname);
    if (dir_len + sizeof(kTail) > cap) {
        return;
    }
    memcpy(out, info.dli_fname, dir_len);
    memcpy(out + dir_len, kTail, sizeof(kTail));
}

}  // namespace

int32_t
cyt_load_ssl_lib_check_funaddr(void)
{
    // The RSA key accessors are required: without them the key store can neither write
    // nor read its key, and no road of this system reaches a key's fields another way.
    if (!all_present(kRequired1) || !group_consistent(kSha224) || !group_consistent(kSha256) ||
        !group_consistent(kSha384) || !group_consistent(kSha512) || !all_present(kRsaAccess) ||
        !group_consistent(kDhAccess) || !all_present(kRequired2) || !group_consistent(kPkey3)) {
        return 0;
    }
    g_cyt_enc_type = all_present(kEvpMode) ? CYT_ENC_EVP : CYT_ENC_LEGACY;
    return 1;
}

int32_t
cyt_load_ssl_lib_from(const char* const* names, uint32_t n_names, const char* log_name)
{
    if (g_cyt_lib.handle != nullptr) {
        return 1;
    }
    void* handle = nullptr;
    for (uint32_t i = 0; i < n_names && handle == nullptr; i++) {
        const char* name = names[i];
        if (name == nullptr || name[0] == '\0') {
            continue;
        }
        /* Absolute paths as given; bare names through the system's search only. */
        handle = name[0] == '/' ? xq_dlopen2(name) : xq_dlopen_without_path(name);
    }
    if (handle == nullptr) {
        elog_report_dlerror(log_name);
        g_cyt_lib.status = CYT_ERR_LOAD_LIB;
        return 0;
    }
    resolve_all(handle);
    if (cyt_load_ssl_lib_check_funaddr() == 0) {
        xq_dlclose(handle);
        /* The slots point into the closed library: nobody may reach them. */
        clear_entries();
        g_cyt_lib.handle = nullptr;
        g_cyt_lib.status = CYT_ERR_INIT_LIB;
        return 0;
    }
    g_cyt_lib.handle = handle;
    /* An earlier failure no longer describes the library now in use. */
    g_cyt_lib.status = 0;
    return 1;
}

int32_t
cyt_load_ssl_lib(void)
{
    char bundled[PATH_MAX + sizeof("/lib/libcrypto.so")];
    bundled_path(bundled, sizeof(bundled));
    const char* names[] = {bundled, "libcrypto.so.3", "libcrypto.so"};
    return cyt_load_ssl_lib_from(names, 3, "libcrypto.so");
}

void
cyt_ssl_lib_destroy(void)
{
    if (g_cyt_lib.handle != nullptr) {
        /* Fetched objects belong to the library about to go. */
        cyt_global_evp_cache_deinit();
        xq_dlclose(g_cyt_lib.handle);
    }
    memset(&g_cyt_lib, 0, sizeof(g_cyt_lib));
}

cyt_lib*
cyt_get_ssl_lib(void)
{
    return &g_cyt_lib;
}

void
cyt_set_enc_type(int32_t type)
{
    g_cyt_enc_type = type;
}

int32_t
cyt_get_enc_type(void)
{
    return g_cyt_enc_type;
}
