/* Ciphers and digests by name: lookups, fitness checks, AES names, listings, work
 * mode names, the zero-free 7-bit packing and the text scramble. */
#include <string.h>

#include "xq/cyt.h"
#include "xq/elog.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

constexpr uint32_t kNameInputMax = 256;
constexpr cyt_cipher_id kSha512 = 2560;

uint32_t
mode_of(const cyt_cipher* c)
{
    return c->work_mode & 0xFF;
}

/* Steps 1 and 2 of every name check: shorter than 256 bytes, blanks cut, 1 to 128
 * characters left. */
bool
trimmed_name(const char* name, char* out)
{
    if (name == nullptr) {
        return false;
    }
    size_t n = strnlen(name, kNameInputMax);
    if (n >= kNameInputMax) {
        return false;
    }
    uint32_t len = 0;
    utl_trunc_str_ex(name, out, static_cast<uint32_t>(n), &len);
    return len > 0 && len <= CYT_CRYPTO_NAME_MAX;
}

const cyt_cipher*
usable_cipher(const char* name, uint32_t max_key_size, bool nopad_allowed)
{
    char trimmed[kNameInputMax + 1];
    if (!trimmed_name(name, trimmed)) {
        return nullptr;
    }
    const cyt_cipher* c = cyt_find_cipher_by_name(trimmed);
    if (c == nullptr || c->kh_size > max_key_size || !cyt_cipher_is_encrypt(c) ||
        (!nopad_allowed && cyt_cipher_is_nopad(c))) {
        return nullptr;
    }
    return c;
}

const cyt_cipher*
plugin_row_at(const cyt_list_node* node)
{
    return static_cast<const cyt_cipher*>(node->item);
}

void
copy_name(char* dst, const char* name)
{
    size_t n = strnlen(name, CYT_LIST_NAME_SIZE - 1);
    memcpy(dst, name, n);
    dst[n] = '\0';
}

/* Output bit position i of the scramble takes input bit kPerm[i]. */
constexpr uint8_t kPerm[8] = {3, 6, 0, 5, 7, 1, 4, 2};

/* A scratch copy when the packing runs in place. */
class scratch_copy {
public:
    scratch_copy(const uint8_t* data, uint32_t len, const uint8_t* out) : data_(data)
    {
        if (data == out && len > 0) {
            copy_ = static_cast<uint8_t*>(os_malloc(len));
            if (copy_ != nullptr) {
                memcpy(copy_, data, len);
            }
            failed_ = copy_ == nullptr;
        }
    }
    ~scratch_copy() { os_free(copy_); }
    scratch_copy(const scratch_copy&) = delete;
    scratch_copy& operator=(const scratch_copy&) = delete;

    const uint8_t* data() const { return copy_ != nullptr ? copy_ : data_; }
    bool failed() const { return failed_; }

private:
    const uint8_t* data_;
    uint8_t* copy_ = nullptr;
    bool failed_ = false;
};

}  // namespace

cyt_cipher*
cyt_find_cipher_by_name(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (cyt_cipher& row : xq_syscips) {
        if (xq_stricmp(row.name, name) == 0) {
            return cyt_cipher_is_supported(row.id) ? &row : nullptr;
        }
    }
    const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    if (!reg->loaded) {
        return nullptr;
    }
    for (const cyt_list_node* node = reg->ciphers.first; node != nullptr; node = node->next) {
        cyt_cipher* row = static_cast<cyt_cipher*>(node->item);
        if (xq_stricmp(row->name, name) == 0) {
            return cyt_cipher_is_encrypt(row) && row->kh_size > CYT_KEY_MAX ? nullptr : row;
        }
    }
    return nullptr;
}

int32_t
cyt_check_encrypt_name_low(const char* name, uint32_t max_key_size, cyt_cipher_id* id,
                           uint32_t* extend_size, int32_t nopad_allowed)
{
    const cyt_cipher* c = usable_cipher(name, max_key_size, nopad_allowed != 0);
    if (c == nullptr) {
        return 0;
    }
    if (id != nullptr) {
        *id = c->id;
    }
    if (extend_size != nullptr) {
        *extend_size = c->extend_size;
    }
    return 1;
}

int32_t
cyt_check_encrypt_name(const char* name, uint32_t max_key_size, cyt_cipher_id* id)
{
    return cyt_check_encrypt_name_low(name, max_key_size, id, nullptr, 0);
}

int32_t
cyt_check_external_encrypt_name(const char* name, uint32_t max_key_size, cyt_cipher_id* id)
{
    const cyt_cipher* c = usable_cipher(name, max_key_size, false);
    if (c == nullptr || cyt_check_update_key(c) || cyt_cipher_is_trans(c) ||
        mode_of(c) == CYT_MODE_VORNMM) {
        return 0;
    }
    if (id != nullptr) {
        *id = c->id;
    }
    return 1;
}

int32_t
cyt_check_hash_name(const char* name, uint32_t max_size, cyt_cipher_id* id, uint32_t* size)
{
    char trimmed[kNameInputMax + 1];
    if (!trimmed_name(name, trimmed)) {
        return 0;
    }
    const cyt_cipher* c = cyt_find_cipher_by_name(trimmed);
    if (c == nullptr || c->kh_size > max_size ||
        !(cyt_cipher_is_hash(c) || cyt_cipher_is_hmac(c))) {
        return 0;
    }
    if (id != nullptr) {
        *id = c->id;
    }
    if (size != nullptr) {
        *size = c->kh_size;
    }
    return 1;
}

cyt_cipher_id
cyt_get_user_passwd_def_hash_id(const char* name, cyt_cipher_id def_id)
{
    if (name != nullptr && name[0] != '\0') {
        const cyt_cipher* c = cyt_find_cipher_by_name(name);
        if (c != nullptr && (c->kind & 0xFF) == CYT_KIND_HASH && mode_of(c) == CYT_MODE_PWD_HASH &&
            c->kh_size <= CYT_KEY_MAX) {
            return c->id;
        }
        elog_report_ex(ELOG_WARNING, "Invalid AUTH_ENCRYPT_NAME, ignore it.\n");
    }
    if (def_id != 0) {
        return def_id;
    }
    elog_report_ex(ELOG_INFO, "Using SHA512 as password hash!");
    return kSha512;
}

int32_t
cyt_is_hash_inner(const char* name)
{
    return name != nullptr && xq_stricmp(name, "INNER") == 0;
}

int32_t
cyt_get_aes_cipher(const char* text)
{
    if (text == nullptr) {
        return -1;
    }
    const char* dash1 = strchr(text, '-');
    if (dash1 == nullptr || dash1 - text != 3 || xq_strnicmp(text, "aes", 3) != 0) {
        return -1;
    }
    /* The size takes exactly three characters: "aes-" then three, then '-'. */
    if (strnlen(dash1, 5) < 5 || dash1[4] != '-') {
        return -1;
    }
    const char* mode = strchr(dash1 + 1, '-') + 1;
    size_t mode_len = strlen(mode);
    if (mode_len != 3 && mode_len != 4 && mode_len != 6) {
        return -1;
    }
    int32_t base;
    if (strncmp(dash1 + 1, "128", 3) == 0) {
        base = 512;
    } else if (strncmp(dash1 + 1, "192", 3) == 0) {
        base = 1024;
    } else if (strncmp(dash1 + 1, "256", 3) == 0) {
        base = 2048;
    } else {
        return -1;
    }
    static const struct {
        const char* text;
        int32_t mode;
    } kModes[] = {{"ecb", 1},  {"cbc", 2}, {"cfb128", 4}, {"cfb1", 5},
                  {"cfb8", 6}, {"cfb", 4}, {"ofb", 8}};
    for (const auto& m : kModes) {
        if (xq_stricmp(mode, m.text) == 0) {
            return base + m.mode;
        }
    }
    return -1;
}

const char*
cyt_get_work_mode(uint32_t mode)
{
    switch (mode & 0xFF) {
    case 0:
        return "DEFAULT";
    case 1:
        return "ECB";
    case 2:
        return "CBC";
    case 4:
        return "CFB";
    case 5:
        return "CFB1";
    case 6:
        return "CFB8";
    case 8:
        return "OFB";
    case 16:
        return "CBC_NOPAD";
    case 32:
        return "ECB_NOPAD";
    case 64:
        return "EXTKEY";
    case 65:
    case 66:
    case 68:
    case 69:
        return "SPECIAL";
    case 67:
        return "KEY_ID";
    case 70:
        return "VORNMM";
    default:
        return "UNKNOWN";
    }
}

cyt_cipher*
cyt_get_syscips(uint32_t* count)
{
    uint32_t n = cyt_get_syscips_length();
    if (count != nullptr) {
        *count = n;
    }
    return n > 0 ? xq_syscips : nullptr;
}

int32_t
cyt_cipher_is_nopad(const cyt_cipher* c)
{
    uint32_t m = mode_of(c);
    return m == CYT_MODE_CBC_NOPAD || m == CYT_MODE_ECB_NOPAD || m == CYT_MODE_EXTKEY;
}

int32_t
cyt_cipher_is_ECB(const cyt_cipher* c)
{
    uint32_t m = mode_of(c);
    return m == CYT_MODE_ECB || m == CYT_MODE_ECB_NOPAD;
}

int32_t
cyt_cipher_is_sym_block_encrypt(const cyt_cipher* c)
{
    return (c->kind & 0xFF) == CYT_KIND_BLOCK;
}

int32_t
cyt_cipher_is_hash_auth(const cyt_cipher* c)
{
    return (c->kind & 0xFF) == CYT_KIND_HASH;
}

int32_t
cyt_cipher_is_extkey(const cyt_cipher* c)
{
    return mode_of(c) == CYT_MODE_EXTKEY;
}

int32_t
cyt_cipher_is_storekey(const cyt_cipher* c)
{
    return mode_of(c) == CYT_MODE_UPDATE_KEY;
}

int32_t
cyt_cipher_is_vornmm(const cyt_cipher* c)
{
    return mode_of(c) == CYT_MODE_VORNMM;
}

int32_t
cyt_cipherid_is_vornmm(cyt_cipher_id id)
{
    const cyt_cipher* c = cyt_find_cipher_by_id(id);
    return c != nullptr && cyt_cipher_is_vornmm(c);
}

uint32_t
cyt_get_list_flag(uint32_t flags)
{
    return flags & 0xFFFFu;
}

uint32_t
cyt_get_pad_flag(uint32_t flags)
{
    return flags >> 16;
}

int32_t
cyt_is_valid_on_pad(const cyt_cipher* c, uint32_t pad_flag)
{
    if (pad_flag == CYT_PAD_ONLY) {
        return !cyt_cipher_is_nopad(c);
    }
    if (pad_flag == CYT_NOPAD_ONLY) {
        return cyt_cipher_is_nopad(c);
    }
    return 1;
}

uint32_t
dll_cyt_lst_len(uint32_t flags)
{
    uint32_t n_ext = static_cast<uint32_t>(cyp_get_external_ciphers()->n_ciphers);
    switch (cyt_get_list_flag(flags)) {
    case CYT_LIST_SYS:
        return cyt_get_syscips_length();
    case CYT_LIST_EXT:
        return n_ext;
    case CYT_LIST_ALL:
        return cyt_get_syscips_length() + n_ext;
    default:
        return 0;
    }
}

uint32_t
dll_cyt_get_crypto_len(void)
{
    return static_cast<uint32_t>(cyp_get_external_ciphers()->n_cryptos);
}

void
dll_cyt_get_cipher_name(uint32_t* count, char** names, uint32_t flags)
{
    uint32_t source = cyt_get_list_flag(flags);
    uint32_t pad = cyt_get_pad_flag(flags);
    uint32_t n = 0;
    if (names != nullptr && (source == CYT_LIST_SYS || source == CYT_LIST_ALL)) {
        for (const cyt_cipher& row : xq_syscips) {
            if (cyt_cipher_is_encrypt(&row) && cyt_is_valid_on_pad(&row, pad)) {
                copy_name(names[n++], row.name);
            }
        }
    }
    if (names != nullptr && (source == CYT_LIST_EXT || source == CYT_LIST_ALL)) {
        const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
        for (const cyt_list_node* node = reg->ciphers.first; node != nullptr; node = node->next) {
            const cyt_cipher* row = plugin_row_at(node);
            if (cyt_cipher_is_encrypt(row) && cyt_is_valid_on_pad(row, pad)) {
                copy_name(names[n++], row->name);
            }
        }
    }
    if (count != nullptr) {
        *count = n;
    }
}

void
dll_cyt_get_hash_name(uint32_t* count, char** names, uint32_t source)
{
    uint32_t n = 0;
    if (names != nullptr && (source == CYT_LIST_SYS || source == CYT_LIST_ALL)) {
        for (const cyt_cipher& row : xq_syscips) {
            if (cyt_cipher_is_hash(&row)) {
                copy_name(names[n++], row.name);
            }
        }
    }
    if (names != nullptr && (source == CYT_LIST_EXT || source == CYT_LIST_ALL)) {
        const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
        for (const cyt_list_node* node = reg->ciphers.first; node != nullptr; node = node->next) {
            const cyt_cipher* row = plugin_row_at(node);
            if (cyt_cipher_is_hash(row)) {
                copy_name(names[n++], row->name);
            }
        }
    }
    if (count != nullptr) {
        *count = n;
    }
}

void
dll_cyt_get_crypto_name(uint32_t* count, char** names)
{
    uint32_t n = 0;
    const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    for (const cyt_list_node* node = reg->cryptos.first; node != nullptr && names != nullptr;
         node = node->next) {
        const cyt_crypto* c = static_cast<const cyt_crypto*>(node->item);
        if (c->name != nullptr && c->cipher_get_count != nullptr && c->cipher_get_count() != 0) {
            copy_name(names[n++], c->name);
        }
    }
    if (count != nullptr) {
        *count = n;
    }
}

int32_t
cyt_check_random_crypto(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    const cyt_crypto* c = cyt_find_crypto(name, CYT_CRYPTO_TYPE_SERVICE);
    return c != nullptr && c->cipher_gen_random != nullptr;
}

int32_t
cyt_str_need_encode(const uint8_t* data, uint32_t len)
{
    return data != nullptr && memchr(data, 0, len) != nullptr;
}

uint32_t
cyt_calc_encode_size(uint32_t len)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(len) * 8 + 6) / 7);
}

int32_t
cyt_encode_str(xqenv* env, const uint8_t* data, uint32_t len, uint8_t* out, uint32_t cap,
               uint32_t* out_len)
{
    (void)env;
    if ((data == nullptr && len > 0) || (out == nullptr && cap > 0) ||
        cap < cyt_calc_encode_size(len)) {
        return 0;
    }
    scratch_copy src(data, len, out);
    if (src.failed()) {
        return 0;
    }
    const uint8_t* in = src.data();
    uint32_t o = 0;
    uint32_t shift = 0;
    uint8_t carry = 0;
    for (uint32_t i = 0; i < len; i++) {
        uint8_t b = in[i];
        out[o++] = static_cast<uint8_t>(carry | (b >> shift) | 1);
        carry = static_cast<uint8_t>(b << (7 - shift));
        if (shift == 6) {
            out[o++] = static_cast<uint8_t>(carry | 1);
            shift = 0;
            carry = 0;
        } else {
            shift++;
        }
    }
    if (shift != 0) {
        out[o++] = static_cast<uint8_t>(carry | 1);
    }
    if (out_len != nullptr) {
        *out_len = o;
    }
    return 1;
}

int32_t
cyt_decode_str(xqenv* env, const uint8_t* data, uint32_t len, uint8_t* out, uint32_t cap,
               uint32_t* out_len)
{
    (void)env;
    uint32_t n = static_cast<uint32_t>(static_cast<uint64_t>(len) * 7 / 8);
    if ((data == nullptr && len > 0) || (out == nullptr && n > 0) || cap < n) {
        return 0;
    }
    scratch_copy src(data, len, out);
    if (src.failed()) {
        return 0;
    }
    const uint8_t* in = src.data();
    /* Pending data bits, most significant first, in the top of acc. */
    uint32_t acc = 0;
    uint32_t bits = 0;
    uint32_t o = 0;
    for (uint32_t i = 0; i < len; i++) {
        acc = (acc << 7) | (in[i] >> 1);
        bits += 7;
        if (bits >= 8) {
            bits -= 8;
            if (o < n) {
                out[o++] = static_cast<uint8_t>(acc >> bits);
            }
            acc &= (1u << bits) - 1;
        }
        if ((i + 1) % 8 == 0) {
            acc = 0;
            bits = 0;
        }
    }
    if (out_len != nullptr) {
        *out_len = o;
    }
    return 1;
}

uint8_t
cyt_encryption_char(uint8_t c)
{
    uint8_t r = 0;
    for (uint32_t i = 0; i < 8; i++) {
        r = static_cast<uint8_t>(r | (((c >> kPerm[i]) & 1u) << i));
    }
    return r;
}

void
cyt_encryption_for_txt(const char* text, char* out)
{
    if (text == nullptr || out == nullptr) {
        return;
    }
    size_t i = 0;
    for (; text[i] != '\0'; i++) {
        out[i] = static_cast<char>(cyt_encryption_char(static_cast<uint8_t>(text[i])));
    }
    out[i] = '\0';
}
