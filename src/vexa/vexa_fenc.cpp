// Client-side column encryption: column keys fetched from the server by id,
// decrypted with a master key read from "./femks", cached per login user, and the
// value ciphers of encrypted and searchable columns.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "vexa_diag.h"
#include "vexa_fenc_int.h"
#include "vexa_fill_int.h"
#include "vexa_handle.h"
#include "vexa_login_int.h"
#include "vexa_mdl.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "xq/cyt.h"
#include "xq/hash.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/utl.h"
#include "vexa_msg_codes.h"

namespace {

constexpr const char* kMkDir = "./femks";
constexpr int kOaepPadding = 4;
constexpr int kCtrlRsaPadding = 0x1001;

// Server types of the searchable form.
constexpr int32_t kTypeChar = 0, kTypeVarchar2 = 1, kTypeVarchar = 2, kTypeInt = 7, kTypeBigint = 8,
                  kTypeReal = 10, kTypeDouble = 11, kTypeBinary = 17, kTypeVarbinary = 18,
                  kTypeRowid = 28;

// A cached column key, held decrypted. It sits in two structures at once, the hash chain through
// hnext and the use list through prev and next, so eviction must take it out of both. ref counts
// the users working with it outside the mutex, and an entry in use is not evicted. The user is
// part of its identity: the same key id under another login gets its own entry.
struct fenc_ck {
    uint32_t key_id;
    uint8_t key[VEXA_FE_KEY_MAX];
    uint32_t key_len;
    uint32_t cipher_id;
    int32_t ref;
    char user[VEXA_FE_NAME_MAX + 1];
    fenc_ck* hnext;
    fenc_ck* prev;
    fenc_ck* next;
};

// A cached master key, identified by name alone and so shared between login users. The entry owns
// pkey, and kind decides whether decrypt_feck sets the RSA padding.
struct fenc_mk {
    char name[VEXA_FE_NAME_MAX + 1];
    void* pkey;
    int32_t kind;
    int32_t ref;
    fenc_mk* hnext;
    fenc_mk* prev;
    fenc_mk* next;
};

// One cache: table, mutex, count and the list from least to most recently used.
template <typename E> struct fenc_cache {
    hash_table* table = nullptr;
    os_mutex2 mutex;
    uint32_t count = 0;
    E* head = nullptr;
    E* tail = nullptr;

    // At either end of the list head or tail takes the place of the missing neighbour, so removing
    // the sole entry leaves both null. A cache hit calls this and then append, which moves the
    // entry to the tail.
    void unlink(E* e)
    {
        (e->prev != nullptr ? e->prev->next : head) = e->next;
        (e->next != nullptr ? e->next->prev : tail) = e->prev;
        e->prev = e->next = nullptr;
        count--;
    }
    void append(E* e)
    {
        e->prev = tail;
        e->next = nullptr;
        (tail != nullptr ? tail->next : head) = e;
        tail = e;
        count++;
    }
    // fold must be the value that the find function and drop_cell use, or the entry cannot be
    // found again. Duplicates are not checked here: the callers search first, under the same hold
    // of the mutex.
    void push_cell(E* e, uint32_t fold)
    {
        hash_cell* c = hash_get_nth_cell(table, hash_calc_hash(fold, table));
        e->hnext = static_cast<E*>(c->node);
        c->node = e;
    }
    void drop_cell(E* e, uint32_t fold)
    {
        hash_cell* c = hash_get_nth_cell(table, hash_calc_hash(fold, table));
        for (E** p = reinterpret_cast<E**>(&c->node); *p != nullptr; p = &(*p)->hnext) {
            if (*p == e) {
                *p = e->hnext;
                return;
            }
        }
    }
};

// Process-wide, made by vexa_fenc_init and freed by vexa_fenc_deinit.
fenc_cache<fenc_ck> g_ck;
fenc_cache<fenc_mk> g_mk;

uint32_t
ck_fold(uint32_t key_id)
{
    return key_id;
}

// The id alone picks the hash cell, so entries of one key for several users share a chain and are
// told apart by user name, without regard to case. The caller holds g_ck.mutex.
fenc_ck*
ck_find(uint32_t key_id, const char* user)
{
    hash_cell* c = hash_get_nth_cell(g_ck.table, hash_calc_hash(ck_fold(key_id), g_ck.table));
    for (auto* e = static_cast<fenc_ck*>(c->node); e != nullptr; e = e->hnext) {
        if (e->key_id == key_id && strcasecmp(e->user, user) == 0) {
            return e;
        }
    }
    return nullptr;
}

fenc_mk*
mk_find(const char* name)
{
    hash_cell* c =
        hash_get_nth_cell(g_mk.table, hash_calc_hash(xq_hash_get_fold(name), g_mk.table));
    for (auto* e = static_cast<fenc_mk*>(c->node); e != nullptr; e = e->hnext) {
        if (strcasecmp(e->name, name) == 0) {
            return e;
        }
    }
    return nullptr;
}

// Wipes the decrypted key before the memory goes back to the heap. A plain memset right before
// free could be optimised away, which explicit_bzero prevents.
void
ck_free(fenc_ck* e)
{
    explicit_bzero(e->key, sizeof e->key);
    free(e);
}

void
mk_free(fenc_mk* e)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    if (e->pkey != nullptr && lib->EVP_PKEY_free != nullptr) {
        lib->EVP_PKEY_free(e->pkey);
    }
    free(e);
}

// Gives back a reference without taking the mutex. The caller must not touch the entry afterwards,
// since another thread may evict and free it once ref is 0.
void
release(int32_t* ref)
{
    __atomic_sub_fetch(ref, 1, __ATOMIC_ACQ_REL);
}

// The loaded library with the functions a master key needs, or null.
cyt_lib*
pkey_lib()
{
    // Loading looks the library up again each time: only a library not yet open
    // is loaded.
    cyt_lib* lib = cyt_get_ssl_lib();
    if (__atomic_load_n(&lib->handle, __ATOMIC_ACQUIRE) == nullptr && cyt_load_ssl_lib() != 1) {
        return nullptr;
    }
    // A library that lacks one of these functions counts as not loaded. The padding functions are
    // left to lib_usable, because either of the two will do.
    if (lib->status < 0 || lib->BIO_new_file == nullptr ||
        lib->PEM_read_bio_PrivateKey == nullptr || lib->BIO_free == nullptr ||
        lib->EVP_PKEY_CTX_new == nullptr || lib->EVP_PKEY_decrypt_init == nullptr ||
        lib->EVP_PKEY_decrypt == nullptr || lib->EVP_PKEY_CTX_free == nullptr ||
        lib->EVP_PKEY_free == nullptr) {
        return nullptr;
    }
    return lib;
}

// Whether the library offers one of the two ways to choose the RSA padding.
bool
lib_usable()
{
    cyt_lib* lib = pkey_lib();
    return lib != nullptr &&
           (lib->EVP_PKEY_CTX_set_rsa_padding != nullptr || lib->RSA_pkey_ctx_ctrl != nullptr);
}

// A master-key name becomes part of a file path: it must stay one plain file name.
bool
name_is_safe(const char* name)
{
    const size_t n = strlen(name);
    // Two dots in a row are refused even inside a name such as a..b. The length limit matches the
    // name field of fenc_mk, so storing the name there cuts nothing off.
    if (n == 0 || n > VEXA_FE_NAME_MAX || strstr(name, "..") != nullptr) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

const char*
login_user(const vhcon_t* con)
{
    return con->svr[0] != nullptr ? con->svr[0]->key.user : "";
}

// Steps of a column key: found under the mutex, or fetched and decrypted outside
// it and inserted unless another thread was first. The entry comes back with a
// reference the caller releases; null on any failure.
fenc_ck*
ck_get(vhstmt_t* stmt, const vexa_desc_fenc* info)
{
    if (g_ck.table == nullptr) {
        return nullptr;
    }
    const char* user = login_user(stmt->con);
    os_mutex2_enter(&g_ck.mutex);
    fenc_ck* e = ck_find(info->key_id, user);
    if (e != nullptr) {
        // A hit moves to the tail, so the head stays the entry unused for longest. The reference
        // is taken before the mutex is released; without it another thread could evict and free
        // the entry.
        g_ck.unlink(e);
        g_ck.append(e);
        __atomic_add_fetch(&e->ref, 1, __ATOMIC_ACQ_REL);
        os_mutex2_exit(&g_ck.mutex);
        return e;
    }
    os_mutex2_exit(&g_ck.mutex);

    auto* fresh = static_cast<fenc_ck*>(calloc(1, sizeof(fenc_ck)));
    if (fresh == nullptr) {
        return nullptr;
    }
    fresh->key_id = info->key_id;
    snprintf(fresh->user, sizeof fresh->user, "%s", user);
    uint8_t enc[VEXA_FE_FECK_MAX];
    uint32_t enc_len = 0;
    // The server exchange and the decryption run without the mutex, so a slow answer does not hold
    // up other threads. In return two threads may fetch the same key at once, which the second
    // search below settles.
    if (vexa_fe_get_feck(stmt, info->key_id, enc, &enc_len, &fresh->cipher_id) != VEXA_SUCCESS ||
        vexa_decrypt_feck(info->key_name, enc, enc_len, fresh->key, &fresh->key_len) !=
            VEXA_SUCCESS) {
        explicit_bzero(enc, sizeof enc);
        ck_free(fresh);
        return nullptr;
    }
    explicit_bzero(enc, sizeof enc);

    os_mutex2_enter(&g_ck.mutex);
    e = ck_find(info->key_id, user);
    if (e != nullptr) {
        ck_free(fresh);
    } else {
        e = fresh;
        g_ck.append(e);
        g_ck.push_cell(e, ck_fold(e->key_id));
        // An insert evicts at most one entry, the least recently used, and just when nobody holds
        // a reference to it. While that entry is in use the cache may hold more than
        // VEXA_FE_CK_CELLS.
        if (g_ck.count > VEXA_FE_CK_CELLS && g_ck.head != e &&
            __atomic_load_n(&g_ck.head->ref, __ATOMIC_ACQUIRE) < 1) {
            fenc_ck* old = g_ck.head;
            g_ck.drop_cell(old, ck_fold(old->key_id));
            g_ck.unlink(old);
            ck_free(old);
        }
    }
    __atomic_add_fetch(&e->ref, 1, __ATOMIC_ACQ_REL);
    os_mutex2_exit(&g_ck.mutex);
    return e;
}

// Chooses the cipher of the searchable part by the column type. Returns 1 with id set, or 0 for a
// type without a searchable form, leaving id alone.
int32_t
searchable_cipher(int32_t dtype, uint32_t* id)
{
    switch (dtype) {
    case kTypeInt:
    case kTypeBigint:
        *id = VEXA_FE_CIPHER_INT;
        return 1;
    case kTypeReal:
    case kTypeDouble:
        *id = VEXA_FE_CIPHER_FLOAT;
        return 1;
    case kTypeChar:
    case kTypeVarchar2:
    case kTypeVarchar:
    case kTypeBinary:
    case kTypeVarbinary:
    case kTypeRowid:
        *id = VEXA_FE_CIPHER_CHAR;
        return 1;
    default:
        return 0;
    }
}

// Writes the stored form of value to out, which must hold VEXA_FE_VALUE_MAX bytes. Without
// key_flag 1 that is the ciphertext alone. With it, out gets two 2-byte lengths, the ciphertext of
// the key's own cipher, and a second ciphertext made with the same key and the searchable cipher.
// out_len is set on success only.
int32_t
encrypt_with(const fenc_ck* e, const uint8_t* value, uint32_t len, const vexa_desc_fenc* info,
             int32_t dtype, uint8_t* out, uint32_t* out_len)
{
    xqenv* env = vexa_mdl_get_env();
    if (info->key_flag != 1) {
        int32_t n = cyt_do_encrypt(env, e->cipher_id, e->key, e->key_len, value, len, out,
                                   VEXA_FE_VALUE_MAX);
        if (n < 0) {
            return VEXA_E_FE_ENCRYPT;
        }
        *out_len = static_cast<uint32_t>(n);
        return VEXA_SUCCESS;
    }
    uint32_t sid = 0;
    if (!searchable_cipher(dtype, &sid)) {
        return VEXA_E_FE_ENCRYPT;
    }
    // The overflow check reads 4 or 8 bytes from value, so shorter input must be turned away
    // first.
    if ((dtype == kTypeReal && len < 4) || (dtype == kTypeDouble && len < 8)) {
        return VEXA_E_FE_ENCRYPT;
    }
    if (vexa_gore_overflow_check(value, dtype) != VEXA_SUCCESS) {
        return VEXA_E_FE_OVERFLOW;
    }
    // Both sizes are needed before the encryption, as they form the header and place the second
    // part. Sizes of 32 and 16 give 4 + 32 + 16 = 52 bytes, with the second part at offset 36.
    const int32_t a = cyt_get_cipher_text_size(e->cipher_id, len);
    const int32_t s = cyt_get_cipher_text_size(sid, len);
    if (a < 0 || a > static_cast<int32_t>(VEXA_FE_PART_MAX) || s < 0 ||
        s > static_cast<int32_t>(VEXA_FE_PART_MAX)) {
        return VEXA_E_FE_ENCRYPT;
    }
    cpu_write_2bytes(out, static_cast<uint16_t>(a));
    cpu_write_2bytes(out + 2, static_cast<uint16_t>(s));
    const int32_t na = cyt_do_encrypt(env, e->cipher_id, e->key, e->key_len, value, len, out + 4,
                                      VEXA_FE_VALUE_MAX - 4);
    if (na < 0 || na > a) {
        return VEXA_E_FE_ENCRYPT;
    }
    const uint32_t used = 4 + static_cast<uint32_t>(a);
    const int32_t ns = cyt_do_encrypt(env, sid, e->key, e->key_len, value, len, out + used,
                                      VEXA_FE_VALUE_MAX - used);
    if (ns < 0 || ns > s) {
        return VEXA_E_FE_ENCRYPT;
    }
    *out_len = used + static_cast<uint32_t>(s);
    return VEXA_SUCCESS;
}

}  // namespace

extern "C" {

// Returns 1 when both caches are ready, else 0. If the second table cannot be made, the first is
// given back and its pointer set to null, which makes ck_get refuse and vexa_fenc_deinit do
// nothing. Must run before other threads use the caches, as the table pointers are read without a
// mutex.
int32_t
vexa_fenc_init(void)
{
    g_ck.table = hash_create_from_os(VEXA_FE_CK_CELLS);
    if (g_ck.table == nullptr) {
        return 0;
    }
    g_mk.table = hash_create_from_os(VEXA_FE_MK_CELLS);
    if (g_mk.table == nullptr) {
        hash_table_free_from_os(g_ck.table);
        g_ck.table = nullptr;
        return 0;
    }
    os_mutex2_create(&g_ck.mutex);
    os_mutex2_create(&g_mk.mutex);
    g_ck.count = g_mk.count = 0;
    g_ck.head = g_ck.tail = nullptr;
    g_mk.head = g_mk.tail = nullptr;
    return 1;
}

// Frees the entries whatever their reference count, so no thread may still be encrypting or
// decrypting. A second call, or one after a failed init, finds a null table and returns before
// touching the mutexes.
void
vexa_fenc_deinit(void)
{
    if (g_ck.table == nullptr) {
        return;
    }
    for (fenc_ck* e = g_ck.head; e != nullptr;) {
        fenc_ck* next = e->next;
        ck_free(e);
        e = next;
    }
    for (fenc_mk* e = g_mk.head; e != nullptr;) {
        fenc_mk* next = e->next;
        mk_free(e);
        e = next;
    }
    hash_table_free_from_os(g_ck.table);
    hash_table_free_from_os(g_mk.table);
    g_ck.table = nullptr;
    g_mk.table = nullptr;
    g_ck.count = g_mk.count = 0;
    g_ck.head = g_ck.tail = nullptr;
    g_mk.head = g_mk.tail = nullptr;
    os_mutex2_free(&g_ck.mutex);
    os_mutex2_free(&g_mk.mutex);
}

uint32_t
vexa_fenc_ck_count(void)
{
    return __atomic_load_n(&g_ck.count, __ATOMIC_ACQUIRE);
}

uint32_t
vexa_fenc_mk_count(void)
{
    return __atomic_load_n(&g_mk.count, __ATOMIC_ACQUIRE);
}

// ---------------------------------------------------------------- command 80

int32_t
vexa_req_fe_get_feck(msgbuf* buf, uint32_t key_id)
{
    // The request belongs to no statement. The length is set after the key id is written so that
    // it covers it, and buf->status is checked once at the end for both steps.
    vexa_req_nsimple(buf, NMSG_CMD_FE_GET_FECK, nullptr);
    msgbuf_write_4bytes(buf, key_id);
    msgbuf_set_nlen(buf);
    return buf->status != 0 ? buf->status : VEXA_W_SUCCESS;
}

// Reads an answer of a 4-byte cipher id, a 2-byte length and that many key bytes; key must hold
// VEXA_FE_FECK_MAX bytes. A negative server code is returned with its message in text, and the
// other outputs are set on success only.
int32_t
vexa_resp_fe_get_feck(msgbuf* buf, const vexa_cnvt_info* cnvt, char* text, uint32_t* cipher_id,
                      uint32_t* key_len, uint8_t* key)
{
    text[0] = '\0';
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        return VEXA_E_COMM_MSG;
    }
    vexa_rd rd = vexa_rd_answer(buf);
    const int32_t code = nmsg_res_get_sqlcode(buf->recv);
    if (code < 0) {
        if (rd.bad || vexa_resp_get_err_msg(buf->recv, rd.end, cnvt, text, NMSG_ERR_OUT_MAX) == 0) {
            return VEXA_E_COMM_MSG;
        }
        return code;
    }
    const uint32_t id = rd.u32();
    const uint16_t n = rd.u16();
    const uint8_t* p = rd.bytes(n);
    if (rd.bad || n > VEXA_FE_FECK_MAX) {
        return VEXA_E_COMM_MSG;
    }
    memcpy(key, p, n);
    *cipher_id = id;
    *key_len = n;
    return VEXA_W_SUCCESS;
}

int32_t
vexa_validate_fe_get_feck(msgbuf* buf)
{
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    const uint64_t body = nmsg_res_get_len(buf->recv);
    // The 6 bytes are the cipher id and the length field. A key of 32 bytes thus needs a body of
    // at least 38; a longer body is accepted.
    if (body < 6) {
        return VEXA_E_COMM_MSG;
    }
    const uint64_t n = cpu_read_2bytes(buf->recv + NMSG_HEAD_LEN + 4);
    return n <= VEXA_FE_FECK_MAX && body >= n + 6 ? VEXA_W_SUCCESS : VEXA_E_COMM_MSG;
}

// Fetches an encrypted column key from the server over the statement's connection. The exchange
// and the reading run only while rc is still success, and the buffer is released either way. A
// failure ends as one diagnostic record on the statement, with the server's text when there is
// one.
int32_t
vexa_fe_get_feck(vhstmt_t* stmt, uint32_t key_id, uint8_t* key, uint32_t* key_len,
                 uint32_t* cipher_id)
{
    vhcon_t* con = stmt->con;
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    int32_t rc = buf != nullptr ? vexa_req_fe_get_feck(buf, key_id) : VEXA_E_OUT_OF_MEMORY;
    if (rc == VEXA_SUCCESS) {
        rc = vexa_msg(con, buf);
    }
    char text[NMSG_ERR_OUT_MAX];
    text[0] = '\0';
    if (rc == VEXA_SUCCESS) {
        vexa_cnvt_info cnvt;
        vexa_con_get_cnvt(con, &cnvt);
        rc = vexa_resp_fe_get_feck(buf, &cnvt, text, cipher_id, key_len, key);
    }
    if (buf != nullptr) {
        vexa_release_con_msgbuf(con, buf);
    }
    if (rc != VEXA_SUCCESS) {
        vexa_diag_add_rec(&stmt->diag, rc, -1, -1, text[0] != '\0' ? text : nullptr, con->lang_id,
                          con->local_code);
    }
    return rc;
}

// ---------------------------------------------------------------- master keys

int32_t
vexa_fenc_get_femk(void** pkey, const char* name, int32_t* kind)
{
    cyt_lib* lib = pkey_lib();
    if (lib == nullptr) {
        return VEXA_E_FE_FEMK;
    }
    char rsa[257], sm2[257];
    // snprintf returns the full length it needed, so a path that does not fit is refused instead
    // of being cut to another file name. The fixed parts take 24 characters, which leaves 232 for
    // name.
    if (snprintf(rsa, sizeof rsa, "%s%s%s_rsa_private.pem", kMkDir, "/", name) >=
            static_cast<int>(sizeof rsa) ||
        snprintf(sm2, sizeof sm2, "%s%s%s_sm2_private.pem", kMkDir, "/", name) >=
            static_cast<int>(sizeof sm2)) {
        return VEXA_E_FE_FEMK;
    }
    const bool has_rsa = os_file_is_exist(rsa) != 0;
    const bool has_sm2 = os_file_is_exist(sm2) != 0;
    // Exactly one of the two files must exist: with neither there is no key, and with both the
    // kind would be ambiguous.
    if (has_rsa == has_sm2) {
        return VEXA_E_FE_FEMK;
    }
    void* bio = lib->BIO_new_file(has_rsa ? rsa : sm2, "r");
    if (bio == nullptr) {
        return VEXA_E_FE_FEMK;
    }
    void* key = lib->PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    lib->BIO_free(bio);
    if (key == nullptr) {
        return VEXA_E_FE_FEMK;
    }
    *pkey = key;
    *kind = has_rsa ? VEXA_FE_MK_RSA : VEXA_FE_MK_SM2;
    return VEXA_SUCCESS;
}

// Decrypts a column key with a master key. For RSA the padding has to be set between the init and
// the decryption; SM2 skips that step. out and out_len are written on success only.
int32_t
decrypt_feck(void* pkey, int32_t rsa, const uint8_t* in, uint32_t in_len, uint8_t* out,
             uint32_t cap, uint32_t* out_len)
{
    cyt_lib* lib = pkey_lib();
    if (lib == nullptr) {
        return VEXA_E_FE_FECK;
    }
    void* ctx = lib->EVP_PKEY_CTX_new(pkey, nullptr);
    if (ctx == nullptr) {
        return VEXA_E_FE_FECK;
    }
    int32_t rc = VEXA_E_FE_FECK;
    bool ok = lib->EVP_PKEY_decrypt_init(ctx) > 0;
    if (ok && rsa) {
        // Where the library does not export the direct function, the control call sets the same
        // padding.
        ok = lib->EVP_PKEY_CTX_set_rsa_padding != nullptr
                 ? lib->EVP_PKEY_CTX_set_rsa_padding(ctx, kOaepPadding) > 0
                 : lib->RSA_pkey_ctx_ctrl != nullptr &&
                       lib->RSA_pkey_ctx_ctrl(ctx, -1, kCtrlRsaPadding, kOaepPadding, nullptr) > 0;
    }
    size_t need = 0;
    if (ok && lib->EVP_PKEY_decrypt(ctx, nullptr, &need, in, in_len) > 0) {
        // The size asked first is an upper bound; the key itself must fit the entry.
        uint8_t* tmp = static_cast<uint8_t*>(malloc(need > 0 ? need : 1));
        // got goes in as the buffer size and comes back as the real key length, which is compared
        // with cap before the copy. The temporary buffer held the plain key, so it is wiped before
        // it is freed.
        size_t got = need;
        if (tmp != nullptr && lib->EVP_PKEY_decrypt(ctx, tmp, &got, in, in_len) > 0 && got <= cap) {
            memcpy(out, tmp, got);
            *out_len = static_cast<uint32_t>(got);
            rc = VEXA_SUCCESS;
        }
        if (tmp != nullptr) {
            explicit_bzero(tmp, need);
            free(tmp);
        }
    }
    lib->EVP_PKEY_CTX_free(ctx);
    return rc;
}

// Decrypts enc with the master key called name, from the cache or from its file, which is read
// outside the mutex as ck_get does with its fetch. key must hold VEXA_FE_KEY_MAX bytes, and
// failures come back as VEXA_E_FE_FECK.
int32_t
vexa_decrypt_feck(const char* name, const uint8_t* enc, uint32_t enc_len, uint8_t* key,
                  uint32_t* key_len)
{
    if (g_mk.table == nullptr || name == nullptr || !name_is_safe(name)) {
        return VEXA_E_FE_FECK;
    }
    os_mutex2_enter(&g_mk.mutex);
    fenc_mk* e = mk_find(name);
    if (e != nullptr) {
        g_mk.unlink(e);
        g_mk.append(e);
    } else {
        os_mutex2_exit(&g_mk.mutex);
        void* pkey = nullptr;
        int32_t kind = 0;
        if (vexa_fenc_get_femk(&pkey, name, &kind) != VEXA_SUCCESS) {
            return VEXA_E_FE_FECK;
        }
        auto* fresh = static_cast<fenc_mk*>(calloc(1, sizeof(fenc_mk)));
        if (fresh == nullptr) {
            // No entry owns the key yet, so it is freed directly here. Once it is stored in fresh,
            // mk_free takes care of it.
            pkey_lib()->EVP_PKEY_free(pkey);
            return VEXA_E_FE_FECK;
        }
        snprintf(fresh->name, sizeof fresh->name, "%s", name);
        fresh->pkey = pkey;
        fresh->kind = kind;
        os_mutex2_enter(&g_mk.mutex);
        e = mk_find(name);
        if (e != nullptr) {
            mk_free(fresh);
        } else {
            e = fresh;
            g_mk.append(e);
            g_mk.push_cell(e, xq_hash_get_fold(e->name));
            if (g_mk.count > VEXA_FE_MK_CELLS && g_mk.head != e &&
                __atomic_load_n(&g_mk.head->ref, __ATOMIC_ACQUIRE) < 1) {
                fenc_mk* old = g_mk.head;
                g_mk.drop_cell(old, xq_hash_get_fold(old->name));
                g_mk.unlink(old);
                mk_free(old);
            }
        }
    }
    // A hit and an insert both arrive here holding the mutex. The reference keeps pkey alive
    // during the decryption, which runs after the mutex is released.
    __atomic_add_fetch(&e->ref, 1, __ATOMIC_ACQ_REL);
    os_mutex2_exit(&g_mk.mutex);
    int32_t rc = decrypt_feck(e->pkey, e->kind == VEXA_FE_MK_RSA, enc, enc_len, key,
                              VEXA_FE_KEY_MAX, key_len);
    release(&e->ref);
    return rc == VEXA_SUCCESS ? VEXA_SUCCESS : VEXA_E_FE_FECK;
}

// ---------------------------------------------------------------- values

int32_t
vexa_gore_overflow_check(const uint8_t* value, int32_t dtype)
{
    // Infinities and NaN are refused, and types other than these two pass unread. The copy avoids
    // reading a float through a pointer that may not be aligned.
    if (dtype == kTypeReal) {
        float f;
        memcpy(&f, value, sizeof f);
        return isfinite(f) ? VEXA_SUCCESS : VEXA_E_FE_OVERFLOW;
    }
    if (dtype == kTypeDouble) {
        double d;
        memcpy(&d, value, sizeof d);
        return isfinite(d) ? VEXA_SUCCESS : VEXA_E_FE_OVERFLOW;
    }
    return VEXA_SUCCESS;
}

// Encrypts one column value for sending. out_len stays 0 on failure, and VEXA_E_FE_FECK tells a
// key that could not be had from a cipher that failed.
int32_t
vexa_fenc_encrypt(vhstmt_t* stmt, const uint8_t* value, uint32_t len, const vexa_desc_fenc* info,
                  int32_t dtype, uint8_t* out, uint32_t* out_len)
{
    *out_len = 0;
    if (!lib_usable()) {
        return VEXA_E_FE_ENCRYPT;
    }
    fenc_ck* e = ck_get(stmt, info);
    if (e == nullptr) {
        return VEXA_E_FE_FECK;
    }
    int32_t rc = encrypt_with(e, value, len, info, dtype, out, out_len);
    release(&e->ref);
    return rc;
}

// Turns a stored value back into plain text. out must hold len bytes, since the whole input length
// is the limit given to the cipher.
int32_t
vexa_fenc_decrypt(vhstmt_t* stmt, const uint8_t* value, uint32_t len, const vexa_desc_fenc* info,
                  int32_t dtype, uint8_t* out, uint32_t* out_len)
{
    (void)dtype;
    *out_len = 0;
    if (!lib_usable()) {
        return VEXA_E_FE_DECRYPT;
    }
    fenc_ck* e = ck_get(stmt, info);
    if (e == nullptr) {
        return VEXA_E_FE_FECK;
    }
    const uint8_t* main = value;
    uint32_t main_len = len;
    if (info->key_flag == 1) {
        // The searchable ciphertext after the main one is not needed to read it.
        main_len = len >= 4 ? cpu_read_2bytes(value) : 0;
        // Testing len first keeps len - 4 from wrapping below zero. For a value of 52 bytes whose
        // header says 32, the main part passes, as 48 bytes follow the header. This early exit
        // must give back the reference too.
        if (len < 4 || main_len > len - 4) {
            release(&e->ref);
            return VEXA_E_FE_DECRYPT;
        }
        main = value + 4;
    }
    int32_t n = cyt_do_decrypt(vexa_mdl_get_env(), e->cipher_id, e->key, e->key_len, main, main_len,
                               out, len);
    release(&e->ref);
    if (n < 0) {
        return VEXA_E_FE_DECRYPT;
    }
    *out_len = static_cast<uint32_t>(n);
    return VEXA_SUCCESS;
}

}  // extern "C"
