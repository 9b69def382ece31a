// The key-store (wallet) reader of the login: "xqwallet.prikey" holds a 120-byte
// header, a clear prefix (the digest of the wallet password) and a body enciphered
// with a key made from the file itself (SHA-256 of the key time stamp and that
// digest). The body holds the wallet's RSA key and the credentials, each password
// enciphered with that key. Every length is checked against what remains before it
// is used; the credentials are wiped when the state is destroyed.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mkstore_int.h"
#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mout.h"
#include "xq/os_file.h"
#include "xq/os_safe.h"
#include "xq/ucvt.h"
#include "xq/utl.h"
#include "xq/xqf.h"
#include "xq/xqtime.h"

namespace {

constexpr uint32_t kSha256 = 2304;
constexpr uint32_t kDefaultCipher = 260;
constexpr uint32_t kDefaultHash = 4608;
constexpr int kPkcs1Padding = 1;

void
wipe(void* p, size_t n)
{
    if (p != nullptr) {
        explicit_bzero(p, n);
    }
}

// Reads exactly n bytes; -1 on a short or failed read.
int32_t
read_all(int fd, uint8_t* buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t r = read(fd, buf + done, n - done);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return -1;
        }
        done += (size_t)r;
    }
    return 0;
}

uint8_t*
aligned(size_t n)
{
    void* p = nullptr;
    if (posix_memalign(&p, 512, n == 0 ? 512 : n) != 0) {
        return nullptr;
    }
    return (uint8_t*)p;
}

// A cursor over the plain body: every field is checked against the plain length.
struct Cursor {
    const uint8_t* buf;
    uint64_t pos;
    uint64_t end;
    bool word(uint32_t* v)
    {
        if (pos + 4 > end) {
            return false;
        }
        *v = cpu_read_4bytes(buf + pos);
        pos += 4;
        return true;
    }
    bool bytes(uint32_t n, const uint8_t** p)
    {
        if (pos + n > end) {
            return false;
        }
        *p = buf + pos;
        pos += n;
        return true;
    }
};

int32_t
file_error(mkstore_ctl_info* ctl)
{
    return mkstore_report_error(ctl, MKSTORE_ERR_FILE, ctl->file_path);
}

int32_t
length_error(mkstore_ctl_info* ctl)
{
    mkstore_report_error(ctl, MKSTORE_ERR_LENGTH, nullptr);
    return file_error(ctl);
}

int32_t
read_header(mkstore_ctl_info* ctl, const uint8_t* h)
{
    if (xqf_file_is_valid(h, XQF_TYPE_KEYSTORE) != 1) {
        return file_error(ctl);
    }
    ctl->version = cpu_read_4bytes(h + 64);
    if (ctl->version > MKSTORE_VERSION_MAX) {
        char v[16];
        snprintf(v, sizeof v, "%u", ctl->version);
        return mkstore_report_error(ctl, MKSTORE_ERR_VERSION, v);
    }
    memcpy(ctl->time_stamp, h + 72, 12);
    memcpy(ctl->key_time_stamp, h + 84, 12);
    xqtime t1, t2;
    memset(&t1, 0, sizeof t1);
    memset(&t2, 0, sizeof t2);
    memcpy(t1.b, ctl->time_stamp, 12);
    memcpy(t2.b, ctl->key_time_stamp, 12);
    if (xqtime_datetime_validate(ctl->env, &t1) != 0 ||
        xqtime_datetime_validate(ctl->env, &t2) != 0) {
        return file_error(ctl);
    }
    ctl->cipher_id = cpu_read_4bytes(h + 96);
    ctl->hash_id = cpu_read_4bytes(h + 100);
    const cyt_cipher* c = cyt_find_cipher_by_id(ctl->cipher_id);
    const cyt_cipher* d = cyt_find_cipher_by_id(ctl->hash_id);
    if (c == nullptr || !cyt_cipher_is_encrypt(c) || d == nullptr || !cyt_cipher_is_hash(d)) {
        return mkstore_report_error(ctl, MKSTORE_ERR_MODULE, nullptr);
    }
    ctl->plain_len = cpu_read_4bytes(h + 68);
    ctl->plain_crc = cpu_read_4bytes(h + 104);
    ctl->stored_len = cpu_read_4bytes(h + 108);
    ctl->stored_crc = cpu_read_4bytes(h + 112);
    int32_t code = (int32_t)cpu_read_4bytes(h + 116);
    if (code != PG_UTF8 && code != PG_GB18030) {
        return mkstore_report_error(ctl, MKSTORE_ERR_CVT, nullptr);
    }
    ctl->file_code = code;
    bool convert = ctl->file_code != ctl->local_code;
    ctl->to_local = convert ? 1 : 0;
    ctl->to_file = convert ? 1 : 0;
    return 0;
}

int32_t
read_services(mkstore_ctl_info* ctl, Cursor* c, uint32_t digest_len)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    uint32_t count = 0;
    if (!c->word(&count)) {
        return length_error(ctl);
    }
    for (uint32_t i = 0; i < count; i++) {
        uint32_t value = 0, n = 0, u = 0, p = 0;
        const uint8_t* name = nullptr;
        const uint8_t* user = nullptr;
        const uint8_t* block = nullptr;
        if (!c->word(&value) || !c->word(&n) || n > MKSTORE_NAME_MAX) {
            return n > MKSTORE_NAME_MAX ? file_error(ctl) : length_error(ctl);
        }
        if (!c->bytes(n, &name) || !c->word(&u)) {
            return length_error(ctl);
        }
        if (u > MKSTORE_NAME_MAX) {
            return file_error(ctl);
        }
        if (!c->bytes(u, &user) || !c->word(&p)) {
            return length_error(ctl);
        }
        if (p != MKSTORE_RSA_LEN + digest_len) {
            return file_error(ctl);
        }
        if (!c->bytes(p, &block)) {
            return length_error(ctl);
        }
        mkstore_service* s = (mkstore_service*)mkstore_mem_alloc(sizeof(mkstore_service));
        if (s == nullptr) {
            return mkstore_report_error(ctl, MKSTORE_ERR_OOM, nullptr);
        }
        memset(s, 0, sizeof *s);
        // Linked first, so the state frees it whatever follows.
        s->prev = ctl->last;
        if (ctl->last != nullptr) {
            ctl->last->next = s;
        } else {
            ctl->first = s;
        }
        ctl->last = s;
        ctl->n_services++;
        s->value = value;
        memcpy(s->service, name, n);
        memcpy(s->user, user, u);
        s->enc_password = (uint8_t*)mkstore_mem_alloc(p);
        if (s->enc_password == nullptr) {
            return mkstore_report_error(ctl, MKSTORE_ERR_OOM, nullptr);
        }
        memcpy(s->enc_password, block, p);
        s->enc_len = p;
        uint8_t plain[MKSTORE_RSA_LEN];
        int r =
            lib->RSA_private_decrypt((int)MKSTORE_RSA_LEN, block, plain, ctl->rsa, kPkcs1Padding);
        if (r < 0 || r > (int)MKSTORE_NAME_MAX) {
            wipe(plain, sizeof plain);
            return mkstore_report_error(ctl, MKSTORE_ERR_DECRYPT, nullptr);
        }
        if (cyt_hash_check_digest(ctl->hash_id, plain, (uint32_t)r, block + MKSTORE_RSA_LEN,
                                  digest_len) != 1) {
            wipe(plain, sizeof plain);
            return mkstore_report_error(ctl, MKSTORE_ERR_CHECK_DIGEST, nullptr);
        }
        memcpy(s->password, plain, (size_t)r);
        wipe(plain, sizeof plain);
    }
    return 0;
}

// The deciphered plain body: RSA key, credentials, and in version 2 the PEM text.
int32_t
read_plain(mkstore_ctl_info* ctl, const uint8_t* plain, uint32_t digest_len)
{
    Cursor c = {plain, 4 + (uint64_t)digest_len, (uint64_t)ctl->plain_len};
    uint32_t n = 0;
    const uint8_t* p = nullptr;
    if (!c.word(&n) || !c.bytes(n, &p)) {
        return length_error(ctl);
    }
    cyt_lib* lib = cyt_get_ssl_lib();
    ctl->rsa = lib->RSA_new != nullptr ? lib->RSA_new() : nullptr;
    ctl->rsa_bytes = (uint8_t*)mkstore_mem_alloc(n);
    if (ctl->rsa == nullptr || (n > 0 && ctl->rsa_bytes == nullptr)) {
        return mkstore_report_error(ctl, MKSTORE_ERR_OOM, nullptr);
    }
    if (n > 0) {
        memcpy(ctl->rsa_bytes, p, n);
    }
    ctl->rsa_len = n;
    if (cyt_rsa_read_private_key(ctl->rsa, p, n) != 1) {
        return mkstore_report_error(ctl, MKSTORE_ERR_MODULE, nullptr);
    }
    int32_t rc = read_services(ctl, &c, digest_len);
    if (rc != 0) {
        return rc;
    }
    if (ctl->version == 2) {
        if (!c.word(&n) || !c.bytes(n, &p)) {
            return length_error(ctl);
        }
        ctl->pem = (char*)mkstore_mem_alloc((size_t)n + 1);
        if (ctl->pem == nullptr) {
            return mkstore_report_error(ctl, MKSTORE_ERR_OOM, nullptr);
        }
        memcpy(ctl->pem, p, n);
        ctl->pem[n] = '\0';
        ctl->pem_len = n;
    }
    return c.pos == c.end ? 0 : length_error(ctl);
}

int32_t
read_body(mkstore_ctl_info* ctl, const uint8_t* stored)
{
    uint32_t stored_len = (uint32_t)ctl->stored_len;
    if (utl_calc_crc32(stored, stored_len) != (uint32_t)ctl->stored_crc) {
        return file_error(ctl);
    }
    // The clear prefix: the wallet-password digest, within both lengths.
    if (stored_len < 4) {
        return file_error(ctl);
    }
    uint32_t dlen = cpu_read_4bytes(stored);
    const cyt_cipher* hash = cyt_find_cipher_by_id(ctl->hash_id);
    if (hash == nullptr || dlen != hash->kh_size || 4 + (uint64_t)dlen > stored_len ||
        4 + (uint64_t)dlen > (uint64_t)ctl->plain_len) {
        return file_error(ctl);
    }
    ctl->pwd_digest = (uint8_t*)mkstore_mem_alloc(dlen);
    if (ctl->pwd_digest == nullptr) {
        return mkstore_report_error(ctl, MKSTORE_ERR_OOM, nullptr);
    }
    memcpy(ctl->pwd_digest, stored + 4, dlen);
    ctl->pwd_digest_len = dlen;
    if (ctl->msg_flag == 1) {
        uint8_t d[128];
        int32_t n = cyt_hash_gen_digest(ctl->hash_id, (const uint8_t*)ctl->wallet_pwd,
                                        (uint32_t)strlen(ctl->wallet_pwd), d, sizeof d);
        if (n != (int32_t)dlen || memcmp(d, ctl->pwd_digest, dlen) != 0) {
            return mkstore_report_error(ctl, MKSTORE_ERR_MAC, nullptr);
        }
    }
    // The body key: SHA-256 of the key time stamp and the password digest.
    uint8_t material[12 + 128];
    if (dlen > 128) {
        return file_error(ctl);
    }
    memcpy(material, ctl->key_time_stamp, 12);
    memcpy(material + 12, ctl->pwd_digest, dlen);
    if (cyt_hash_gen_digest(kSha256, material, 12 + dlen, ctl->body_key, MKSTORE_KEY_LEN) !=
        (int32_t)MKSTORE_KEY_LEN) {
        return mkstore_report_error(ctl, MKSTORE_ERR_DIGEST, nullptr);
    }
    uint64_t plain_len = (uint64_t)ctl->plain_len;
    uint8_t* plain = (uint8_t*)mkstore_mem_alloc(plain_len + 256);
    if (plain == nullptr) {
        return mkstore_report_error(ctl, MKSTORE_ERR_OOM, nullptr);
    }
    memcpy(plain, stored, 4 + (size_t)dlen);
    uint32_t rest = stored_len - 4 - dlen;
    int32_t n =
        cyt_do_decrypt(ctl->env, ctl->cipher_id, ctl->body_key, MKSTORE_KEY_LEN, stored + 4 + dlen,
                       rest, plain + 4 + dlen, (uint32_t)(plain_len - 4 - dlen + 256));
    int32_t rc = 0;
    if (n < 0 || (uint64_t)n != plain_len - 4 - dlen) {
        rc = mkstore_report_error(ctl, MKSTORE_ERR_DECRYPT, nullptr);
    } else if (utl_calc_crc32(plain, (size_t)plain_len) != (uint32_t)ctl->plain_crc) {
        rc = file_error(ctl);
    } else {
        rc = read_plain(ctl, plain, dlen);
    }
    wipe(plain, (size_t)plain_len + 256);
    mkstore_mem_free(plain);
    return rc;
}

}  // namespace

extern "C" {

void*
mkstore_mem_alloc(size_t size)
{
    return size == 0 ? nullptr : malloc(size);
}

void
mkstore_mem_free(void* block)
{
    free(block);
}

void
mkstore_ctl_info_init(xqenv* env, mkstore_ctl_info* ctl)
{
    memset(ctl, 0, sizeof *ctl);
    ctl->env = env;
    int32_t code = PG_GB18030, lang = 1;
    mout_get_os_code(&code, &lang);
    ctl->lang = lang;
    ctl->local_code = code;
    ctl->file_code = -1;
    ctl->to_local = -1;
    ctl->to_file = -1;
    ctl->msg_flag = 1;
    ctl->version = 2;
    ctl->plain_crc = ctl->stored_crc = ctl->plain_len = ctl->stored_len = -1;
    ctl->cipher_id = kDefaultCipher;
    int32_t hash = (int32_t)cyt_get_user_passwd_def_hash_id(nullptr, 0);
    ctl->hash_id = hash == -1 ? kDefaultHash : (uint32_t)hash;
}

void
mkstore_ctl_info_destroy(mkstore_ctl_info* ctl)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    wipe(ctl->pwd_digest, ctl->pwd_digest_len);
    mkstore_mem_free(ctl->pwd_digest);
    if (ctl->rsa != nullptr && lib->RSA_free != nullptr) {
        lib->RSA_free(ctl->rsa);
    }
    wipe(ctl->rsa_bytes, ctl->rsa_len);
    mkstore_mem_free(ctl->rsa_bytes);
    wipe(ctl->pem, ctl->pem_len);
    mkstore_mem_free(ctl->pem);
    for (mkstore_service* s = ctl->first; s != nullptr;) {
        mkstore_service* next = s->next;
        wipe(s->enc_password, s->enc_len);
        mkstore_mem_free(s->enc_password);
        wipe(s, sizeof *s);
        mkstore_mem_free(s);
        s = next;
    }
    wipe(ctl->body_key, sizeof ctl->body_key);
    wipe(ctl->wallet_pwd, sizeof ctl->wallet_pwd);
    ctl->first = ctl->last = nullptr;
    ctl->pwd_digest = ctl->rsa_bytes = nullptr;
    ctl->pem = nullptr;
    ctl->rsa = nullptr;
}

int32_t
mkstore_parse_cmd_wrl(mkstore_ctl_info* ctl, const char* dir)
{
    if (ctl->wallet_dir[0] != '\0') {
        return mkstore_report_error(ctl, MKSTORE_ERR_DUP_CMD, "-wrl");
    }
    size_t n = dir != nullptr ? strlen(dir) : 0;
    if (n == 0 || n > MKSTORE_PATH_MAX) {
        return mkstore_report_error(ctl, MKSTORE_ERR_DIR_LONG, dir != nullptr ? dir : "");
    }
    bool only_dots = dir[0] == '/' && n > 1;
    for (size_t i = 1; only_dots && i < n; i++) {
        only_dots = dir[i] == '.' || dir[i] == '/';
    }
    if (is_valid_pathname_raw(dir, 0) != 1 || only_dots) {
        return mkstore_report_error(ctl, MKSTORE_ERR_NO_DIR, dir);
    }
    if (n + 20 > MKSTORE_PATH_MAX) {
        return mkstore_report_error(ctl, MKSTORE_ERR_DIR_LONG, dir);
    }
    memcpy(ctl->wallet_dir, dir, n + 1);
    if (n > 1 && (dir[n - 1] == '/' || dir[n - 1] == '\\')) {
        ctl->wallet_dir[n - 1] = '\0';
    }
    int w = snprintf(ctl->file_path, sizeof ctl->file_path, "%s%s%s", ctl->wallet_dir, "/",
                     MKSTORE_FILE_NAME);
    if (w < 0 || (size_t)w >= sizeof ctl->file_path) {
        return mkstore_report_error(ctl, MKSTORE_ERR_DIR_LONG, dir);
    }
    if (ctl->msg_flag == 1) {
        w = snprintf(ctl->bak_path, sizeof ctl->bak_path, "%s%s%s", ctl->wallet_dir, "/",
                     MKSTORE_BAK_NAME);
        if (w < 0 || (size_t)w >= sizeof ctl->bak_path) {
            return mkstore_report_error(ctl, MKSTORE_ERR_DIR_LONG, dir);
        }
    }
    return 0;
}

int32_t
mkstore_ctl_read_from_file(mkstore_ctl_info* ctl)
{
    if (ctl->file_code != -1) {
        return 0;
    }
    struct stat st;
    if (stat(ctl->wallet_dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return mkstore_report_error(ctl, MKSTORE_ERR_NO_DIR, ctl->wallet_dir);
    }
    if (stat(ctl->file_path, &st) != 0 || !S_ISREG(st.st_mode)) {
        return mkstore_report_error(ctl, MKSTORE_ERR_NO_FILE, ctl->file_path);
    }
    // The wallet is keyed from itself, so its mode is its only protection: as with
    // a private key of a secure shell, a wallet others may read or write, or that
    // another user owns (and so could have written), is refused, and so is one that
    // someone else could have put at its name (a link, a folder on the way others
    // can change); named with the reason even where no messages were asked for.
    char why[OS_SAFE_WHY_SIZE];
    int fd = os_path_open_trusted(ctl->file_path, O_RDONLY, OS_SAFE_PRIVATE | OS_SAFE_FOLLOW, why,
                                  sizeof(why));
    if (fd < 0) {
        if (errno == EPERM || errno == ELOOP) {
            char text[OS_REFUSAL_TEXT_SIZE];
            os_refusal_format(text, sizeof(text), "%s: wallet not used: it %s", ctl->file_path,
                              why);
            elog_report_ex(ELOG_WARNING, "%s", text);
            if (ctl->msg_flag != 1) {
                os_refusal_say("%s", text);
            }
        }
        char arg[MKSTORE_PATH_MAX + OS_SAFE_WHY_SIZE + 8];
        os_refusal_format(arg, sizeof arg, "%s: it %s", ctl->file_path, why);
        return mkstore_report_error(ctl, MKSTORE_ERR_OPEN, arg);
    }
    int32_t rc = 0;
    uint8_t* head = nullptr;
    uint8_t* stored = nullptr;
    if (fstat(fd, &st) != 0 || st.st_size <= (off_t)MKSTORE_HEAD_LEN) {
        rc = file_error(ctl);
    } else if ((head = aligned(512)) == nullptr) {
        rc = mkstore_report_error(ctl, MKSTORE_ERR_OOM, nullptr);
    } else if (read_all(fd, head, MKSTORE_HEAD_LEN) != 0) {
        rc = length_error(ctl);
    } else if ((rc = read_header(ctl, head)) == 0) {
        if (ctl->stored_len < 1 || ctl->stored_len > (int64_t)MKSTORE_BODY_MAX ||
            ctl->stored_len != (int64_t)st.st_size - (int64_t)MKSTORE_HEAD_LEN) {
            rc = length_error(ctl);
        } else if ((stored = aligned((size_t)ctl->stored_len)) == nullptr) {
            rc = mkstore_report_error(ctl, MKSTORE_ERR_OOM, nullptr);
        } else if (read_all(fd, stored, (size_t)ctl->stored_len) != 0) {
            rc = length_error(ctl);
        }
    }
    if (close(fd) != 0 && rc == 0) {
        rc = mkstore_report_error(ctl, MKSTORE_ERR_CLOSE, ctl->file_path);
    }
    if (rc == 0) {
        rc = read_body(ctl, stored);
    }
    if (rc != 0) {
        ctl->file_code = -1;
    }
    if (stored != nullptr) {
        wipe(stored, (size_t)ctl->stored_len);
    }
    free(stored);
    free(head);
    return rc;
}

mkstore_service*
mkstore_find_service_by_name(mkstore_ctl_info* ctl, const char* name)
{
    for (mkstore_service* s = ctl->first; s != nullptr; s = s->next) {
        if (strcasecmp(s->service, name) == 0) {
            return s;
        }
    }
    return nullptr;
}

int32_t
mkstore_ctl_data_cvt(mkstore_ctl_info* ctl, const char* text, uint32_t len, int32_t to_file,
                     char* dst, uint32_t dst_size)
{
    // The caller's real code page on its side, UTF-8 in between when neither side is.
    pg_encoding from = to_file ? ctl->local_code : ctl->file_code;
    pg_encoding to = to_file ? ctl->file_code : ctl->local_code;
    uint64_t written = 0;
    int32_t rc;
    if (dst_size == 0 || pg_check_encoding(from) != 1 || pg_check_encoding(to) != 1) {
        return MKSTORE_ERR_CVT;
    }
    if (from == to) {
        rc = len < dst_size ? 0 : -1;
        written = len;
        if (rc == 0) {
            memcpy(dst, text, len);
        }
    } else if (from == PG_UTF8) {
        rc = xq_UtfToLocal(text, len, to, dst, dst_size - 1, nullptr, nullptr, &written);
    } else if (to == PG_UTF8) {
        rc = xq_LocalToUtf(text, len, from, dst, dst_size - 1, nullptr, nullptr, &written);
    } else {
        char mid[4 * MKSTORE_NAME_MAX + 4];
        uint64_t mid_len = 0;
        rc = xq_LocalToUtf(text, len, from, mid, sizeof mid, nullptr, nullptr, &mid_len);
        if (rc >= 0) {
            rc = xq_UtfToLocal(mid, mid_len, to, dst, dst_size - 1, nullptr, nullptr, &written);
        }
        wipe(mid, sizeof mid);
    }
    if (rc < 0) {
        return MKSTORE_ERR_CVT;
    }
    dst[written] = '\0';
    return 0;
}

int32_t
mkstore_file_find_service(xqenv* env, pg_encoding code_id, const char* wallet_dir,
                          const char* service, char* user, char* pwd)
{
    user[0] = '\0';
    pwd[0] = '\0';
    mkstore_ctl_info* ctl = (mkstore_ctl_info*)mkstore_mem_alloc(sizeof(mkstore_ctl_info));
    if (ctl == nullptr) {
        return 0;
    }
    mkstore_ctl_info_init(env, ctl);
    int32_t found = 0;
    if (mkstore_parse_cmd_wrl(ctl, wallet_dir) == 0) {
        ctl->local_code = code_id == PG_GBK ? PG_GB18030 : code_id;
        ctl->msg_flag = 0;  // no more messages, no wallet-password check
        char name[MKSTORE_TEXT_LEN];
        if (service == nullptr) {
            service = "";
        }
        if (mkstore_ctl_read_from_file(ctl) == 0 &&
            (ctl->to_file != 1 || mkstore_ctl_data_cvt(ctl, service, (uint32_t)strlen(service), 1,
                                                       name, sizeof name) == 0)) {
            found = 1;
            mkstore_service* s =
                mkstore_find_service_by_name(ctl, ctl->to_file == 1 ? name : service);
            if (s != nullptr) {
                char u[MKSTORE_TEXT_LEN], p[MKSTORE_TEXT_LEN];
                if (ctl->to_local != 1) {
                    memcpy(user, s->user, MKSTORE_TEXT_LEN);
                    memcpy(pwd, s->password, MKSTORE_TEXT_LEN);
                } else if (mkstore_ctl_data_cvt(ctl, s->user, (uint32_t)strlen(s->user), 0, u,
                                                sizeof u) == 0 &&
                           mkstore_ctl_data_cvt(ctl, s->password, (uint32_t)strlen(s->password), 0,
                                                p, sizeof p) == 0) {
                    memcpy(user, u, MKSTORE_TEXT_LEN);
                    memcpy(pwd, p, MKSTORE_TEXT_LEN);
                }
                wipe(u, sizeof u);
                wipe(p, sizeof p);
            }
        }
    }
    mkstore_ctl_info_destroy(ctl);
    wipe(ctl, sizeof *ctl);
    mkstore_mem_free(ctl);
    return found;
}

}  // extern "C"
