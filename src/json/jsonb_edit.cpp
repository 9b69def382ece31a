// Binary JSON built from binary JSON without a value tree: one value appended to an
// array, a one-member object, and the single member of one object appended to
// another. Every computed extent is checked against the given lengths first.
#include <string.h>

#include "json_fun_int.h"
#include "xq/cpu.h"
#include "xq/hash.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xq/utl.h"

namespace {

constexpr uint64_t kDocLimit = 0x10000000u;
constexpr int32_t kErrParam = -6803;

// A value argument: its kind bits (0 for a container), bytes and length.
struct Val {
    uint32_t kind;
    const char* bytes;
    uint32_t len;
};

int32_t
describe(const char* data, uint32_t length, Val* v)
{
    if (data == nullptr) {
        *v = {JSONB_ENT_NULL, nullptr, 0};
        return 0;
    }
    int32_t ctype, skind;
    uint32_t count, vlen, voff;
    int32_t rc = jsonb_get_type(data, length, &ctype, &count, &skind, &vlen, &voff);
    if (rc != 0) {
        return rc;
    }
    if (skind < 0 || (uint64_t)voff + vlen > length) {
        return JSON_ERR_SYNTAX;
    }
    *v = {(uint32_t)skind, data + voff, vlen};
    return 0;
}

// A top-level container of the wanted type: its count and body (from offset 16).
int32_t
container(const char* data, uint32_t length, uint32_t want, uint32_t* count)
{
    int32_t ctype, skind;
    uint32_t vlen, voff;
    int32_t rc = jsonb_get_type(data, length, &ctype, count, &skind, &vlen, &voff);
    if (rc != 0) {
        return rc;
    }
    return (uint32_t)ctype == want ? 0 : kErrParam;
}

char*
start_doc(jlpca* ctx, uint64_t total)
{
    char* b = (char*)json_memobj_alloc(ctx->env, ctx->memobj, (size_t)total);
    if (b != nullptr) {
        cpu_write_4bytes(b, JSONB_MAGIC);
        cpu_write_4bytes(b + 4, JSONB_FLAG_VALUE | (ctx->jsonb_crc ? JSONB_FLAG_CRC : 0));
        cpu_write_4bytes(b + 8, 0);
        cpu_write_4bytes(b + 12, 0);
    }
    return b;
}

void
finish_doc(jlpca* ctx, char* b, uint32_t total, char** out, uint32_t* out_len)
{
    if (ctx->jsonb_crc) {
        cpu_write_4bytes(b + 8, utl_calc_crc32(b + JSONB_HEADER_LEN, total - JSONB_HEADER_LEN));
    }
    *out = b;
    *out_len = total;
}

// Length of an entry whose data starts at pos (counted from the container header):
// its own length, or its end offset minus pos.
bool
entry_len(uint32_t word, uint64_t pos, uint64_t end, uint32_t* len)
{
    uint64_t n;
    if (word & JSONB_WORD_END) {
        uint64_t e = word & JSONB_WORD_LEN;
        if (e < pos) {
            return false;
        }
        n = e - pos;
    } else {
        n = word & JSONB_WORD_LEN;
    }
    if (pos + n > end) {
        return false;
    }
    *len = (uint32_t)n;
    return true;
}

}  // namespace

extern "C" {

int32_t
jsonb_array_append_value(jlpca* ctx, const char* arr, uint32_t arr_len, const char* value,
                         uint32_t value_len, char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    uint32_t count = 0;
    int32_t rc = container(arr, arr_len, JSONB_HDR_ARRAY, &count);
    if (rc != 0) {
        return rc;
    }
    if (count >= JSONB_WORD_LEN) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    Val v;
    if ((rc = describe(value, value_len, &v)) != 0) {
        return rc;
    }
    uint64_t body = arr_len - JSONB_HEADER_LEN;
    uint64_t head = 4 + 4 * (uint64_t)count;
    if (body < head) {
        return JSON_ERR_SYNTAX;
    }
    uint64_t data = body - head;
    uint64_t total = JSONB_HEADER_LEN + head + 4 + data + v.len;
    if (total >= kDocLimit) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    char* b = start_doc(ctx, total);
    if (b == nullptr) {
        return JSON_ERR_OOM;
    }
    const char* src = arr + JSONB_HEADER_LEN;
    char* dst = b + JSONB_HEADER_LEN;
    cpu_write_4bytes(dst, (count + 1) | JSONB_HDR_ARRAY);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t w = cpu_read_4bytes(src + 4 + 4 * i);
        // End offsets move with the one extra entry word.
        cpu_write_4bytes(dst + 4 + 4 * i, (w & JSONB_WORD_END) ? w + 4 : w);
    }
    uint32_t word = (count % 32 == 0)
                        ? (v.kind | JSONB_WORD_END | (uint32_t)(head + 4 + data + v.len))
                        : (v.kind | v.len);
    cpu_write_4bytes(dst + 4 + 4 * count, word);
    memcpy(dst + head + 4, src + head, (size_t)data);
    if (v.len > 0) {
        memcpy(dst + head + 4 + data, v.bytes, v.len);
    }
    finish_doc(ctx, b, (uint32_t)total, out, out_len);
    return 0;
}

int32_t
jsonb_object_create_from_key_and_value(jlpca* ctx, const char* key, uint32_t key_len, uint32_t pad,
                                       const char* value, uint32_t value_len, char** out,
                                       uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    if (key_len > 0 &&
        (key == nullptr || xq_mbget_valid_chars(key, key_len, nullptr, nullptr) != 0)) {
        return JSON_ERR_NOT_INTEGRATED;
    }
    Val v;
    int32_t rc = describe(value, value_len, &v);
    if (rc != 0) {
        return rc;
    }
    uint64_t klen = (uint64_t)key_len + pad;
    uint64_t total = JSONB_HEADER_LEN + 12 + klen + v.len;
    if (total >= kDocLimit) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    char* b = start_doc(ctx, total);
    if (b == nullptr) {
        return JSON_ERR_OOM;
    }
    char* dst = b + JSONB_HEADER_LEN;
    cpu_write_4bytes(dst, JSONB_HDR_OBJECT | 1);
    cpu_write_4bytes(dst + 4, (uint32_t)(klen + 12) | JSONB_WORD_END | JSONB_ENT_STRING);
    cpu_write_4bytes(dst + 8, v.kind | v.len);
    if (key_len > 0) {
        memcpy(dst + 12, key, key_len);
    }
    memset(dst + 12 + key_len, ' ', pad);
    if (v.len > 0) {
        memcpy(dst + 12 + klen, v.bytes, v.len);
    }
    finish_doc(ctx, b, (uint32_t)total, out, out_len);
    return 0;
}

int32_t
jsonb_object_concat(jlpca* ctx, const char* left, uint32_t left_len, const char* right,
                    uint32_t right_len, char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    uint32_t ln = 0, rn = 0;
    int32_t rc = container(left, left_len, JSONB_HDR_OBJECT, &ln);
    if (rc == 0) {
        rc = container(right, right_len, JSONB_HDR_OBJECT, &rn);
    }
    if (rc != 0) {
        return rc;
    }
    if (rn == 0) {
        *out = (char*)left;
        *out_len = left_len;
        return 0;
    }
    if (rn > 1) {
        return kErrParam;
    }
    if (ln >= JSONB_WORD_LEN / 2) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    // The right member: key and value extents inside the right body.
    const char* r = right + JSONB_HEADER_LEN;
    uint64_t rbody = right_len - JSONB_HEADER_LEN;
    if (rbody < 12) {
        return JSON_ERR_SYNTAX;
    }
    uint32_t kword = cpu_read_4bytes(r + 4);
    uint32_t vword = cpu_read_4bytes(r + 8);
    uint32_t rklen = 0, rvlen = 0;
    if (!entry_len(kword, 12, rbody, &rklen) ||
        !entry_len(vword, 12 + (uint64_t)rklen, rbody, &rvlen)) {
        return JSON_ERR_SYNTAX;
    }
    // The left entries and data.
    const char* l = left + JSONB_HEADER_LEN;
    uint64_t lbody = left_len - JSONB_HEADER_LEN;
    uint64_t lhead = 4 + 8 * (uint64_t)ln;
    if (lbody < lhead) {
        return JSON_ERR_SYNTAX;
    }
    uint64_t ldata = lbody - lhead;
    uint64_t head = lhead + 8;
    uint64_t total = JSONB_HEADER_LEN + head + ldata + rklen + rvlen;
    if (total >= kDocLimit) {
        return JSON_ERR_JSONB_OVERFLOW;
    }
    hash_table* keys = nullptr;
    if (ctx->unique_keys) {
        keys = hash_create_in_heap(ctx->env, ctx->heap, ln < 100 ? ln : 100);
        if (keys == nullptr) {
            return JSON_ERR_OOM;
        }
    }
    // Walk the left members once: every extent must stay in the left data, and the
    // keys go into the table for the duplicate check.
    uint64_t pos = lhead;
    for (uint32_t j = 0; j < 2 * ln; j++) {
        uint32_t w = cpu_read_4bytes(l + 4 + 4 * (uint64_t)j);
        uint32_t n = 0;
        if (!entry_len(w, pos, lbody, &n)) {
            return JSON_ERR_SYNTAX;
        }
        if (keys != nullptr && j % 2 == 0) {
            json_keyval* kv = (json_keyval*)mem_heap_alloc_low(
                ctx->env, ctx->heap, sizeof(json_keyval), 0, __FILE__, __LINE__);
            if (kv == nullptr) {
                return JSON_ERR_OOM;
            }
            memset(kv, 0, sizeof *kv);
            kv->key = (char*)(l + pos);
            kv->key_len = n;
            hash_cell* cell =
                hash_get_nth_cell(keys, hash_calc_hash(hash_get_fold_ex(kv->key, n), keys));
            kv->hash_next = (json_keyval*)cell->node;
            cell->node = kv;
        }
        pos += n;
    }
    if (keys != nullptr) {
        const char* rkey = r + 12;
        hash_cell* cell =
            hash_get_nth_cell(keys, hash_calc_hash(hash_get_fold_ex(rkey, rklen), keys));
        for (json_keyval* kv = (json_keyval*)cell->node; kv != nullptr; kv = kv->hash_next) {
            if (kv->key_len == rklen && (rklen == 0 || memcmp(kv->key, rkey, rklen) == 0)) {
                return JSON_ERR_DUPKEY;
            }
        }
    }
    char* b = start_doc(ctx, total);
    if (b == nullptr) {
        return JSON_ERR_OOM;
    }
    char* dst = b + JSONB_HEADER_LEN;
    cpu_write_4bytes(dst, (ln + 1) | JSONB_HDR_OBJECT);
    for (uint32_t j = 0; j < 2 * ln; j++) {
        uint32_t w = cpu_read_4bytes(l + 4 + 4 * (uint64_t)j);
        // End offsets move with the two extra entry words.
        cpu_write_4bytes(dst + 4 + 4 * (uint64_t)j, (w & JSONB_WORD_END) ? w + 8 : w);
    }
    uint32_t kidx = 2 * ln;
    uint32_t kend = (uint32_t)(head + ldata + rklen);
    cpu_write_4bytes(dst + 4 + 4 * (uint64_t)kidx, kidx % 32 == 0
                                                       ? (JSONB_WORD_END | JSONB_ENT_STRING | kend)
                                                       : (JSONB_ENT_STRING | rklen));
    cpu_write_4bytes(dst + 8 + 4 * (uint64_t)kidx, (vword & JSONB_WORD_KIND) | rvlen);
    memcpy(dst + head, l + lhead, (size_t)ldata);
    memcpy(dst + head + ldata, r + 12, (size_t)rklen + rvlen);
    finish_doc(ctx, b, (uint32_t)total, out, out_len);
    return 0;
}

}  // extern "C"
