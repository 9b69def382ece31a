/* The cipher table, lookup by id, sizes, predicates and libcrypto 3.x's fetched
 * algorithm objects. */
#include <stddef.h>

#include "xq/cyt.h"

/* Ids, names and sizes are a stored format: files and the wire carry them. */
cyt_cipher xq_syscips[CYT_SYSCIPS_COUNT] = {
    {65, "SM4_ECB", 1, 16, 16, 0, 16, 1, "SM4-ECB", nullptr, nullptr},
    {66, "SM4_CBC", 1, 16, 16, 0, 16, 2, "SM4-CBC", nullptr, nullptr},
    {68, "SM4_CFB", 1, 16, 16, 0, 0, 4, "SM4-CFB", nullptr, nullptr},
    {72, "SM4_OFB", 1, 16, 16, 0, 0, 8, "SM4-OFB", nullptr, nullptr},
    {96, "SM4_ECB_NOPAD", 1, 16, 16, 0, 0, 32, "SM4-ECB", nullptr, nullptr},
    {80, "SM4_CBC_NOPAD", 1, 16, 16, 0, 0, 16, "SM4-CBC", nullptr, nullptr},
    {129, "DES_ECB", 1, 8, 8, 0, 8, 1, "DES-ECB", nullptr, nullptr},
    {130, "DES_CBC", 1, 8, 8, 0, 8, 2, "DES-CBC", nullptr, nullptr},
    {132, "DES_CFB", 1, 8, 8, 0, 0, 4, "DES-CFB", nullptr, nullptr},
    {136, "DES_OFB", 1, 8, 8, 0, 0, 8, "DES-OFB", nullptr, nullptr},
    {257, "DESEDE_ECB", 1, 8, 16, 0, 8, 1, "DES-EDE-ECB", nullptr, nullptr},
    {258, "DESEDE_CBC", 1, 8, 16, 0, 8, 2, "DES-EDE-CBC", nullptr, nullptr},
    {260, "DESEDE_CFB", 1, 8, 16, 0, 0, 4, "DES-EDE-CFB", nullptr, nullptr},
    {264, "DESEDE_OFB", 1, 8, 16, 0, 0, 8, "DES-EDE-OFB", nullptr, nullptr},
    {4865, "DESEDE_3KEY_ECB", 1, 8, 24, 0, 8, 1, "DES-EDE3-ECB", nullptr, nullptr},
    {4866, "DESEDE_3KEY_CBC", 1, 8, 24, 0, 8, 2, "DES-EDE3-CBC", nullptr, nullptr},
    {4868, "DESEDE_3KEY_CFB", 1, 8, 24, 0, 0, 4, "DES-EDE3-CFB", nullptr, nullptr},
    {4872, "DESEDE_3KEY_OFB", 1, 8, 24, 0, 0, 8, "DES-EDE3-OFB", nullptr, nullptr},
    {513, "AES128_ECB", 1, 16, 16, 0, 16, 1, "AES-128-ECB", nullptr, nullptr},
    {514, "AES128_CBC", 1, 16, 16, 0, 16, 2, "AES-128-CBC", nullptr, nullptr},
    {516, "AES128_CFB", 1, 16, 16, 0, 0, 4, "AES-128-CFB", nullptr, nullptr},
    {517, "AES128_CFB1", 1, 16, 16, 0, 0, 5, "AES-128-CFB1", nullptr, nullptr},
    {518, "AES128_CFB8", 1, 16, 16, 0, 0, 6, "AES-128-CFB8", nullptr, nullptr},
    {520, "AES128_OFB", 1, 16, 16, 0, 0, 8, "AES-128-OFB", nullptr, nullptr},
    {1025, "AES192_ECB", 1, 16, 24, 0, 16, 1, "AES-192-ECB", nullptr, nullptr},
    {1026, "AES192_CBC", 1, 16, 24, 0, 16, 2, "AES-192-CBC", nullptr, nullptr},
    {1028, "AES192_CFB", 1, 16, 24, 0, 0, 4, "AES-192-CFB", nullptr, nullptr},
    {1029, "AES192_CFB1", 1, 16, 24, 0, 0, 5, "AES-192-CFB1", nullptr, nullptr},
    {1030, "AES192_CFB8", 1, 16, 24, 0, 0, 6, "AES-192-CFB8", nullptr, nullptr},
    {1032, "AES192_OFB", 1, 16, 24, 0, 0, 8, "AES-192-OFB", nullptr, nullptr},
    {2049, "AES256_ECB", 1, 16, 32, 0, 16, 1, "AES-256-ECB", nullptr, nullptr},
    {2050, "AES256_CBC", 1, 16, 32, 0, 16, 2, "AES-256-CBC", nullptr, nullptr},
    {2052, "AES256_CFB", 1, 16, 32, 0, 0, 4, "AES-256-CFB", nullptr, nullptr},
    {2053, "AES256_CFB1", 1, 16, 32, 0, 0, 5, "AES-256-CFB1", nullptr, nullptr},
    {2054, "AES256_CFB8", 1, 16, 32, 0, 0, 6, "AES-256-CFB8", nullptr, nullptr},
    {2056, "AES256_OFB", 1, 16, 32, 0, 0, 8, "AES-256-OFB", nullptr, nullptr},
    {4096, "RC4", 2, 0, 16, 0, 0, 0, "RC4", nullptr, nullptr},
    {4352, "MD5", 4, 0, 16, 0, 0, 0, "MD5", nullptr, nullptr},
    {4608, "SHA1", 4, 0, 20, 0, 0, 0, "SHA1", nullptr, nullptr},
    {2176, "SHA224", 4, 0, 28, 0, 0, 0, "SHA224", nullptr, nullptr},
    {2304, "SHA256", 4, 0, 32, 0, 0, 0, "SHA256", nullptr, nullptr},
    {2432, "SHA384", 4, 0, 48, 0, 0, 0, "SHA384", nullptr, nullptr},
    {2560, "SHA512", 4, 0, 64, 0, 0, 0, "SHA512", nullptr, nullptr},
    {160, "DES_ECB_NOPAD", 1, 8, 8, 0, 0, 32, "DES-ECB", nullptr, nullptr},
    {144, "DES_CBC_NOPAD", 1, 8, 8, 0, 0, 16, "DES-CBC", nullptr, nullptr},
    {288, "DESEDE_ECB_NOPAD", 1, 8, 16, 0, 0, 32, "DES-EDE-ECB", nullptr, nullptr},
    {272, "DESEDE_CBC_NOPAD", 1, 8, 16, 0, 0, 16, "DES-EDE-CBC", nullptr, nullptr},
    {4896, "DESEDE_3KEY_ECB_NOPAD", 1, 8, 24, 0, 0, 32, "DES-EDE3-ECB", nullptr, nullptr},
    {4880, "DESEDE_3KEY_CBC_NOPAD", 1, 8, 24, 0, 0, 16, "DES-EDE3-CBC", nullptr, nullptr},
    {544, "AES128_ECB_NOPAD", 1, 16, 16, 0, 0, 32, "AES-128-ECB", nullptr, nullptr},
    {528, "AES128_CBC_NOPAD", 1, 16, 16, 0, 0, 16, "AES-128-CBC", nullptr, nullptr},
    {1056, "AES192_ECB_NOPAD", 1, 16, 24, 0, 0, 32, "AES-192-ECB", nullptr, nullptr},
    {1040, "AES192_CBC_NOPAD", 1, 16, 24, 0, 0, 16, "AES-192-CBC", nullptr, nullptr},
    {2080, "AES256_ECB_NOPAD", 1, 16, 32, 0, 0, 32, "AES-256-ECB", nullptr, nullptr},
    {2064, "AES256_CBC_NOPAD", 1, 16, 32, 0, 0, 16, "AES-256-CBC", nullptr, nullptr},
    {2688, "SM3", 4, 0, 32, 0, 0, 0, "SM3", nullptr, nullptr},
};

namespace {

// The one registry of plug-in ciphers. cyt_find_cipher_by_id walks its list only while the loaded
// flag is set, and plugin_row in the digest code tests the same flag through
// cyp_get_external_ciphers.
cyt_ext_ciphers g_ext_ciphers;

}  // namespace

cyt_ext_ciphers*
cyp_get_external_ciphers(void)
{
    return &g_ext_ciphers;
}

// Tells whether the current mode can run the algorithm, not whether the id exists: in EVP mode an
// unknown id also gives 1. Callers that need a real row go through cyt_find_cipher_by_id.
int32_t
cyt_cipher_is_supported(cyt_cipher_id id)
{
    if (cyt_get_enc_type() == CYT_ENC_EVP) {
        return 1;
    }
    // Outside EVP mode SM3 and SM4 have no implementation to call: the low-level digest switches
    // and cyt_gen_key_set carry no case for them.
    uint32_t algo = cyt_algo_part(id);
    return algo != CYT_ALGO_SM4 && algo != CYT_ALGO_SM3;
}

// Searches the built-in table first, then the loaded plug-ins. The result points into the shared
// row itself, so a write through it is seen by every other user of that id. Null means unknown or
// not usable in the current mode.
cyt_cipher*
cyt_find_cipher_by_id(cyt_cipher_id id)
{
    for (cyt_cipher& row : xq_syscips) {
        if (row.id == id) {
            // A built-in id that the mode cannot run ends the search here, so a plug-in is never
            // consulted for it. In legacy mode 2688 (SM3) gives null although its row exists.
            return cyt_cipher_is_supported(id) ? &row : nullptr;
        }
    }
    // Plug-in ids start at CYT_EXT_ID_MIN, so a smaller id that missed the table can be refused
    // without walking the list.
    if (id < CYT_EXT_ID_MIN || !g_ext_ciphers.loaded) {
        return nullptr;
    }
    for (cyt_list_node* node = g_ext_ciphers.ciphers.first; node != nullptr; node = node->next) {
        cyt_cipher* row = static_cast<cyt_cipher*>(node->item);
        // A list node may carry no item, hence the test before the id is read.
        if (row != nullptr && row->id == id) {
            return row;
        }
    }
    return nullptr;
}

uint32_t
cyt_get_syscips_length(void)
{
    return CYT_SYSCIPS_COUNT;
}

// Takes the algorithm part, not a full id, unlike cyt_get_key_size below. A caller holding an id
// such as 514 has to reduce it with cyt_algo_part first.
uint32_t
cyt_get_block_size(uint32_t algo_part)
{
    switch (algo_part) {
    case CYT_ALGO_DES:
    case CYT_ALGO_DESEDE:
    case CYT_ALGO_DESEDE3:
        return 8;
    case CYT_ALGO_AES128:
    case CYT_ALGO_AES192:
    case CYT_ALGO_AES256:
        return 16;
    default:
        return 0;
    }
}

// Gives the key size in bytes from the algorithm part alone, so the mode in the id makes no
// difference: 1025 (ECB) and 1026 (CBC) both give 24. cyt_gen_key_set multiplies the result by 8
// for the AES schedule functions, which take bits.
uint32_t
cyt_get_key_size(cyt_cipher_id id)
{
    switch (cyt_algo_part(id)) {
    case CYT_ALGO_DES:
        return 8;
    case CYT_ALGO_DESEDE:
    case CYT_ALGO_AES128:
    case CYT_ALGO_RC4:
        return 16;
    case CYT_ALGO_AES192:
    case CYT_ALGO_DESEDE3:
        return 24;
    case CYT_ALGO_AES256:
        return 32;
    default:
        return 0;
    }
}

// Decides by row, not by id, and looks only at the low byte of kind and work_mode, so flags in
// higher bits do not disturb it. Password hashes share the digest kind but are kept out by their
// mode. The EVP cache relies on this answer to choose between digest and cipher functions.
int32_t
cyt_cipher_is_hash(const cyt_cipher* cipher)
{
    return cipher != nullptr && (cipher->kind & 0xFF) == CYT_KIND_HASH &&
           (cipher->work_mode & 0xFF) != CYT_MODE_PWD_HASH;
}

// Asymmetric algorithms count as encryption here too, so a true result does not imply a block size
// or a symmetric key.
int32_t
cyt_cipher_is_encrypt(const cyt_cipher* cipher)
{
    if (cipher == nullptr) {
        return 0;
    }
    uint32_t kind = cipher->kind & 0xFF;
    return kind == CYT_KIND_BLOCK || kind == CYT_KIND_STREAM || kind == CYT_KIND_ASYM;
}

int32_t
cyt_cipher_is_hmac(const cyt_cipher* cipher)
{
    return cipher != nullptr && (cipher->kind & 0xFF) == CYT_KIND_HMAC;
}

int32_t
cyt_cipher_is_trans(const cyt_cipher* cipher)
{
    return cipher != nullptr && (cipher->work_mode & 0xFF) == CYT_MODE_TRANS;
}

// Two work modes both count as key-updating; a null row gives 0 as in the other predicates.
int32_t
cyt_check_update_key(const cyt_cipher* cipher)
{
    if (cipher == nullptr) {
        return 0;
    }
    uint32_t mode = cipher->work_mode & 0xFF;
    return mode == CYT_MODE_UPDATE_KEY || mode == CYT_MODE_UPDATE_KEY2;
}

// Tells whether the algorithm goes through EVP once EVP mode is on; it does not look at the mode
// itself. Single DES and RC4 stay on the low-level functions in either mode, and evp_road in the
// digest code combines this test with the mode.
int32_t
cyt_cipher_is_evp(cyt_cipher_id id)
{
    uint32_t algo = cyt_algo_part(id);
    return algo != CYT_ALGO_DES && algo != CYT_ALGO_RC4;
}

namespace {

// Shape of libcrypto's argument-free getters such as EVP_aes_128_cbc. What they return belongs to
// the library and must not be freed.
typedef const void* (*evp_ctor)(void);

// Picks the getter by key length and mode. Anything that is neither AES128 nor AES192 falls to the
// 256-bit arm, so the caller must have checked that algo is an AES one; ctor_of does.
evp_ctor
aes_ctor(const cyt_lib* lib, uint32_t algo, uint32_t mode)
{
    const bool k128 = algo == CYT_ALGO_AES128;
    const bool k192 = algo == CYT_ALGO_AES192;
    switch (mode) {
    case CYT_MODE_ECB:
    case CYT_MODE_ECB_NOPAD:
        // Padding is not part of the algorithm object: the padded and unpadded ids share one
        // getter, and padding is a setting of the cipher context.
        return k128 ? lib->EVP_aes_128_ecb : k192 ? lib->EVP_aes_192_ecb : lib->EVP_aes_256_ecb;
    case CYT_MODE_CBC:
    case CYT_MODE_CBC_NOPAD:
        return k128 ? lib->EVP_aes_128_cbc : k192 ? lib->EVP_aes_192_cbc : lib->EVP_aes_256_cbc;
    case CYT_MODE_CFB:
        return k128   ? lib->EVP_aes_128_cfb128
               : k192 ? lib->EVP_aes_192_cfb128
                      : lib->EVP_aes_256_cfb128;
    case CYT_MODE_CFB1:
        return k128 ? lib->EVP_aes_128_cfb1 : k192 ? lib->EVP_aes_192_cfb1 : lib->EVP_aes_256_cfb1;
    case CYT_MODE_CFB8:
        return k128 ? lib->EVP_aes_128_cfb8 : k192 ? lib->EVP_aes_192_cfb8 : lib->EVP_aes_256_cfb8;
    case CYT_MODE_OFB:
        return k128 ? lib->EVP_aes_128_ofb : k192 ? lib->EVP_aes_192_ofb : lib->EVP_aes_256_ofb;
    default:
        return nullptr;
    }
}

// SM4 and triple DES are matched by full id, with each unpadded id beside its padded twin (65 with
// 96, 4866 with 4880). A new id of those families needs its own case here, while AES ids are split
// into algorithm and mode below.
evp_ctor
ctor_of(const cyt_lib* lib, cyt_cipher_id id)
{
    switch (id) {
    case 65:
    case 96:
        return lib->EVP_sm4_ecb;
    case 66:
    case 80:
        return lib->EVP_sm4_cbc;
    case 68:
        return lib->EVP_sm4_cfb128;
    case 72:
        return lib->EVP_sm4_ofb;
    case 257:
    case 288:
        return lib->EVP_des_ede_ecb;
    case 258:
    case 272:
        return lib->EVP_des_ede_cbc;
    case 260:
        return lib->EVP_des_ede_cfb64;
    case 264:
        return lib->EVP_des_ede_ofb;
    case 4865:
    case 4896:
        return lib->EVP_des_ede3_ecb;
    case 4866:
    case 4880:
        return lib->EVP_des_ede3_cbc;
    case 4868:
        return lib->EVP_des_ede3_cfb64;
    case 4872:
        return lib->EVP_des_ede3_ofb;
    default:
        break;
    }
    uint32_t algo = cyt_algo_part(id);
    if (algo == CYT_ALGO_AES128 || algo == CYT_ALGO_AES192 || algo == CYT_ALGO_AES256) {
        return aes_ctor(lib, algo, cyt_mode_part(id));
    }
    // Single DES, RC4 and digest ids end here, as they have no EVP cipher getter in this mapping.
    return nullptr;
}

}  // namespace

// Works in any mode as long as the library is loaded. The object comes from a getter, not from the
// fetched evp_obj of the row, so the caller does not release it.
const void*
cyt_evp_get_cipher(cyt_cipher_id id)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->handle == nullptr) {
        return nullptr;
    }
    evp_ctor ctor = ctor_of(lib, id);
    return ctor != nullptr ? ctor() : nullptr;
}

// Fills evp_obj for the built-in rows so that later digest starts can skip the getter. Both fetch
// functions must be present, as in libcrypto 3.x; with an older library the rows stay empty and
// cyt_hash_init_evp falls back to the getters.
void
cyt_global_evp_cache_init(void)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (cyt_get_enc_type() != CYT_ENC_EVP || lib->handle == nullptr ||
        lib->EVP_MD_fetch == nullptr || lib->EVP_CIPHER_fetch == nullptr) {
        return;
    }
    for (cyt_cipher& row : xq_syscips) {
        // Skipping filled rows makes a repeated call harmless: fetching again would overwrite the
        // pointer and lose a reference that has to be freed.
        if (row.evp_obj != nullptr) {
            continue;
        }
        // A failed fetch just leaves null in the row. That is expected for single DES and RC4,
        // which libcrypto 3.x keeps in its legacy provider and not in the default one named here.
        row.evp_obj = cyt_cipher_is_hash(&row)
                          ? lib->EVP_MD_fetch(nullptr, row.evp_name, "provider=default")
                          : lib->EVP_CIPHER_fetch(nullptr, row.evp_name, "provider=default");
    }
}

// Must run while the library is still loaded, because the free functions live in it.
void
cyt_global_evp_cache_deinit(void)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    /* Not tied to the mode: objects fetched before a mode change still go back. */
    if (lib->handle == nullptr || lib->EVP_MD_free == nullptr || lib->EVP_CIPHER_free == nullptr) {
        return;
    }
    for (cyt_cipher& row : xq_syscips) {
        if (row.evp_obj == nullptr) {
            continue;
        }
        // The same predicate as at fetch time selects the matching free function; kind and
        // work_mode must therefore not change while a row holds an object.
        if (cyt_cipher_is_hash(&row)) {
            lib->EVP_MD_free(row.evp_obj);
        } else {
            lib->EVP_CIPHER_free(row.evp_obj);
        }
        // Clearing the pointer prevents a second free on a repeated call and lets a later init
        // fetch the object again.
        row.evp_obj = nullptr;
    }
}
