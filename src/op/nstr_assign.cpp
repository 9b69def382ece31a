/* String values: storage, the assignment family, reading back, clearing, fitting. */
#include <stddef.h>
#include <string.h>

#include "nstr_priv.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xq/ntype.h"

/* Operands and composite slots reserve 80 bytes for a string value. */
static_assert(sizeof(nstr) == 80, "string value record size");
// The 48 inline bytes start at offset 12 and end before the data pointer at 64. A change to the
// record that moves either field stops the build here.
static_assert(offsetof(nstr, buf) == 12 && offsetof(nstr, data) == 64, "string value layout");

namespace {

constexpr int32_t kErrNoMem = -503;
constexpr int32_t kErrTruncated = -6108;

bool
is_null_state(int32_t s)
{
    return s == NSTR_STATE_NULL || s == NSTR_STATE_NULL2;
}

/* States that carry no bytes for the plain copies. */
bool
no_data_state(int32_t s)
{
    // States 3 and 8 are missing from the blank-copy list below, so the two copies that use that
    // list go on to copy their bytes.
    return s == 0 || s == 3 || s == 5 || s == 6 || s == 8;
}

/* The same for the two with-blank copies that take no memory object from dst. */
bool
no_data_state_blank_copy(int32_t s)
{
    return s == 0 || s == 5 || s == 6;
}

uint32_t
trailing_blanks(const char* bytes, uint32_t n)
{
    uint32_t k = 0;
    // Testing k against n first keeps the index from running below 0. Text made up of blanks gives
    // n, and empty text gives 0 without touching bytes.
    while (k < n && bytes[n - 1 - k] == ' ') {
        k++;
    }
    return k;
}

int32_t
fail_nomem(xqenv* env, nstr* v, const char* func)
{
    // Leaves v as a null value pointing at its own buf, so that clearing it afterwards frees
    // nothing.
    v->state = NSTR_STATE_NULL;
    v->len = 0;
    v->data = v->buf;
    v->borrowed = 0;
    xqerr_stk_push(env, kErrNoMem, func, XQ_SRC_TAG);
    return kErrNoMem;
}

/* Gives v room for len bytes: buf up to 48, else a new block from m. Returns the
 * place to write, or null after fail_nomem. */
char*
reserve(xqenv* env, rt_memobj* m, nstr* v, uint32_t len, const char* func, const char* file,
        int32_t line)
{
    // An earlier heap block is dropped here without being freed, so callers must have cleared v
    // first or know that it owns none.
    v->borrowed = 0;
    if (len <= NSTR_INLINE_LEN) {
        v->data = v->buf;
        v->len = len;
        return v->buf;
    }
    char* block = (char*)nstr_data_alloc_ex(env, m, len, file, line);
    if (block == nullptr) {
        fail_nomem(env, v, func);
        return nullptr;
    }
    v->data = block;
    v->len = len;
    return block;
}

/* Stores the bytes (optionally trimmed) and blank count into v; v's earlier data is
 * left to its owner. */
int32_t
store(xqenv* env, rt_memobj* m, nstr* v, const char* bytes, uint32_t n, bool trim, int32_t k,
      const char* func, const char* file, int32_t line)
{
    // A null pointer stores an empty value, not a null one: the state still becomes
    // NSTR_STATE_VALUE.
    if (bytes == nullptr) {
        n = 0;
    }
    // Trimmed blanks are not lost but counted. "ab" followed by 3 blanks, with k of 1, is stored
    // as len 2 and n_blanks 4.
    uint32_t cut = trim ? trailing_blanks(bytes, n) : 0;
    n -= cut;
    char* dst = reserve(env, m, v, n, func, file, line);
    if (dst == nullptr) {
        return kErrNoMem;
    }
    // memcpy must not be given a null pointer even for 0 bytes, and bytes may be null here.
    if (n != 0) {
        memcpy(dst, bytes, n);
    }
    v->state = NSTR_STATE_VALUE;
    v->n_blanks = k + (int32_t)cut;
    v->memobj = nullptr;
    return 0;
}

/* Stores n bytes followed by k blanks, all stored. */
int32_t
store_with_blanks(xqenv* env, rt_memobj* m, nstr* v, const char* bytes, uint32_t n, uint32_t k,
                  const char* func, const char* file, int32_t line)
{
    // Blanks become real bytes, so "ab" with k of 3 gives len 5 and n_blanks 0. Blanks at the end
    // of bytes itself are kept as data.
    char* dst = reserve(env, m, v, n + k, func, file, line);
    if (dst == nullptr) {
        return kErrNoMem;
    }
    if (n != 0) {
        memcpy(dst, bytes, n);
    }
    memset(dst + n, ' ', k);
    v->state = NSTR_STATE_VALUE;
    v->n_blanks = 0;
    v->memobj = nullptr;
    return 0;
}

// data becomes null rather than buf, which release takes as nothing to free.
void
set_no_data(nstr* dst, int32_t state)
{
    dst->state = state;
    dst->len = 0;
    dst->data = nullptr;
    dst->borrowed = 0;
}

/* The copy family. with_blank stores src's blanks; clear clears dst first; self
 * takes dst's own memobj. */
int32_t
copy(xqenv* env, rt_memobj* m, nstr* dst, const nstr* src, bool with_blank, bool clear, bool self,
     const char* func, const char* file, int32_t line)
{
    // Has to come before the clear below, which would wipe the source.
    if (dst == src) {
        return 0;
    }
    // When both values point at the same block, clearing dst could free the bytes that src still
    // needs, so dst stays as it is.
    if (clear && !is_null_state(dst->state) && dst->data == src->data) {
        return 0;
    }
    // A self copy allocates and frees through dst's own memory object. That field is kept at the
    // end as well, so that the next self copy finds it again.
    if (self) {
        m = dst->memobj;
    } else if (!clear) {
        dst->memobj = nullptr;
    }
    if (clear) {
        nstr_clear(env, m, dst);
    }
    bool no_data =
        with_blank && !self ? no_data_state_blank_copy(src->state) : no_data_state(src->state);
    if (no_data) {
        set_no_data(dst, src->state);
        return 0;
    }
    // With with_blank, a source of "ab" and 3 counted blanks becomes len 5 and n_blanks 0; without
    // it, the copy keeps len 2 and n_blanks 3.
    uint32_t blanks = with_blank ? (uint32_t)src->n_blanks : 0;
    const char* bytes = nstr_get_bytes(src);
    char* out = reserve(env, m, dst, src->len + blanks, func, file, line);
    if (out == nullptr) {
        return kErrNoMem;
    }
    if (src->len != 0) {
        memcpy(out, bytes, src->len);
    }
    memset(out + src->len, ' ', blanks);
    // The state is taken over rather than set to NSTR_STATE_VALUE, since other states that carry
    // bytes also reach this point.
    dst->state = src->state;
    dst->n_blanks = with_blank ? 0 : src->n_blanks;
    if (!self) {
        dst->memobj = nullptr;
    }
    return 0;
}

/* Returns v's heap block when it may be freed. */
void
release(xqenv* env, rt_memobj* m, nstr* v)
{
    // A block belongs to v only when it is neither the inline buffer nor borrowed. The pointer
    // itself is left as it was, so callers must set data anew afterwards.
    if (v->data != v->buf && v->data != nullptr && !v->borrowed) {
        nstr_data_free(env, m, v->data);
    }
    v->borrowed = 0;
}

/* A heap value cut to at most 48 bytes moves back into buf. */
void
shrink_to(xqenv* env, rt_memobj* m, nstr* v, uint32_t len)
{
    // Clearing looks for a heap block only when len is above 48, so a value cut to 48 or less has
    // to move into buf or its block would be missed. Going from 60 to 20 copies 20 bytes and frees
    // the block; going from 60 to 50 changes just len. The bytes are copied before the release,
    // which may free them.
    if (v->len > NSTR_INLINE_LEN && len <= NSTR_INLINE_LEN) {
        char* old = v->data;
        if (len != 0 && old != nullptr) {
            memmove(v->buf, old, len);
        }
        release(env, m, v);
        v->data = v->buf;
    }
    v->len = len;
}

// Writes the bytes and then the counted blanks, up to cap in total, without a terminator. With len
// 5, n_blanks 4 and cap 7, it writes 5 bytes and 2 blanks. Callers test for null states
// themselves.
uint32_t
write_text(const nstr* v, char* out, uint32_t cap)
{
    uint32_t len = v->len <= cap ? v->len : cap;
    if (len != 0) {
        memcpy(out, nstr_get_bytes(v), len);
    }
    uint32_t blanks = (uint32_t)v->n_blanks;
    if (blanks > cap - len) {
        blanks = cap - len;
    }
    memset(out + len, ' ', blanks);
    return len + blanks;
}

uint32_t
text_len(const nstr* v)
{
    return is_null_state(v->state) ? 0 : v->len + (uint32_t)v->n_blanks;
}

}  // namespace

/* ---------------------------------------------------------------- storage */

void*
nstr_data_alloc_ex(xqenv* env, rt_memobj* m, uint32_t size, const char* file, int32_t line)
{
    // A missing memory object gives null without an error on the stack; reserve turns that into
    // the out-of-memory report. Values of up to 48 bytes work without one.
    if (m == nullptr || m->alloc_fn == nullptr) {
        return nullptr;
    }
    return m->alloc_fn(env, m->ctx, size, file, line);
}

void
nstr_data_free(xqenv* env, rt_memobj* m, void* data)
{
    if (data != nullptr && m != nullptr && m->ctx != nullptr && m->free_fn != nullptr) {
        m->free_fn(env, m->ctx, data);
    }
}

/* ---------------------------------------------------------------- assignment */

int32_t
nstr_assign_const_fl(xqenv* env, rt_memobj* m, nstr* v, const char* text, const char* file,
                     int32_t line)
{
    // The old value is released before the text is read, so text must not point into v's own
    // storage.
    nstr_clear(env, m, v);
    uint32_t n = text == nullptr ? 0 : (uint32_t)strlen(text);
    return store(env, m, v, text, n, true, 0, __func__, file, line);
}

int32_t
nstr_assign_const_ex_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n, const char* bytes,
                        const char* file, int32_t line)
{
    nstr_clear(env, m, v);
    return store(env, m, v, bytes, n, true, 0, __func__, file, line);
}

int32_t
nstr_assign_const_ex_no_blank_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n, const char* bytes,
                                 uint16_t k, const char* file, int32_t line)
{
    nstr_clear(env, m, v);
    int32_t rc = store(env, m, v, bytes, n, true, k, __func__, file, line);
    if (rc == 0) {
        v->n_blanks = (uint16_t)v->n_blanks;
    }
    return rc;
}

// The forms without a clear read nothing from v beforehand, so v may be a fresh record. If it
// still owns a heap block, the caller has to release that first.
int32_t
nstr_assign_const_ex_no_clear_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n, const char* bytes,
                                 const char* file, int32_t line)
{
    return store(env, m, v, bytes, n, true, 0, __func__, file, line);
}

int32_t
nstr_assign_const_ex2_no_clear_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n, int32_t k,
                                  const char* bytes, const char* file, int32_t line)
{
    // Blanks trimmed from bytes are added to k: k of 2 and 3 trailing blanks give n_blanks 5.
    return store(env, m, v, bytes, n, true, k, __func__, file, line);
}

int32_t
binary_assign_const_ex_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n, const char* bytes,
                          const char* file, int32_t line)
{
    nstr_clear(env, m, v);
    // Binary data is stored untrimmed, because a trailing byte equal to a blank is part of the
    // value.
    return store(env, m, v, bytes, n, false, 0, __func__, file, line);
}

int32_t
binary_assign_const_ex_no_clear_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n, const char* bytes,
                                   const char* file, int32_t line)
{
    return store(env, m, v, bytes, n, false, 0, __func__, file, line);
}

int32_t
nstr_assign_with_blank_no_clear_ex_fl(xqenv* env, rt_memobj* m, nstr* v, const char* bytes,
                                      uint32_t n, uint32_t k, const char* file, int32_t line)
{
    return store_with_blanks(env, m, v, bytes, n, k, __func__, file, line);
}

int32_t
nstr_assign_const_with_blank_no_clear_fl(xqenv* env, rt_memobj* m, nstr* v, const char* bytes,
                                         uint32_t n, uint32_t k, const char* file, int32_t line)
{
    return store_with_blanks(env, m, v, bytes, n, k, __func__, file, line);
}

int32_t
nstr_pre_assign_space_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n, const char* file,
                         int32_t line)
{
    // Sets up the length but leaves the n bytes unwritten; the caller fills them through v->data
    // before the value is read.
    if (reserve(env, m, v, n, __func__, file, line) == nullptr) {
        return kErrNoMem;
    }
    v->state = NSTR_STATE_VALUE;
    v->n_blanks = 0;
    v->memobj = nullptr;
    return 0;
}

int32_t
nstr_skeleton_create(xqenv* env, rt_memobj* m, nstr* v, uint32_t n)
{
    // This is the main difference from nstr_pre_assign_space_fl, which leaves the earlier value to
    // its owner.
    nstr_clear(env, m, v);
    if (reserve(env, m, v, n, __func__, __FILE__, __LINE__) == nullptr) {
        return kErrNoMem;
    }
    v->state = NSTR_STATE_VALUE;
    v->n_blanks = 0;
    v->memobj = nullptr;
    return 0;
}

int32_t
nstr_assign_fl(xqenv* env, rt_memobj* m, nstr* dst, const nstr* src, const char* file, int32_t line)
{
    // The three flags are with_blank, clear and self. This plain form keeps blanks as a count,
    // frees dst's old value and allocates from m.
    return copy(env, m, dst, src, false, true, false, __func__, file, line);
}

int32_t
nstr_assign_no_clear_fl(xqenv* env, rt_memobj* m, nstr* dst, const nstr* src, const char* file,
                        int32_t line)
{
    return copy(env, m, dst, src, false, false, false, __func__, file, line);
}

int32_t
nstr_assign_by_self_fl(xqenv* env, nstr* dst, const nstr* src, const char* file, int32_t line)
{
    // The null memory object is a placeholder that copy replaces with dst->memobj before using it.
    return copy(env, nullptr, dst, src, false, true, true, __func__, file, line);
}

int32_t
nstr_assign_with_blank_fl(xqenv* env, rt_memobj* m, nstr* dst, const nstr* src, const char* file,
                          int32_t line)
{
    return copy(env, m, dst, src, true, true, false, __func__, file, line);
}

int32_t
nstr_assign_with_blank_no_clear_fl(xqenv* env, rt_memobj* m, nstr* dst, const nstr* src,
                                   const char* file, int32_t line)
{
    return copy(env, m, dst, src, true, false, false, __func__, file, line);
}

int32_t
nstr_assign_with_blank_by_self_fl(xqenv* env, nstr* dst, const nstr* src, const char* file,
                                  int32_t line)
{
    return copy(env, nullptr, dst, src, true, true, true, __func__, file, line);
}

// Needs no memory object and cannot run out of memory. Up to 48 bytes are copied into buf; longer
// text is merely pointed at, so the caller must keep it alive and unchanged while v uses it. An
// earlier heap block of v is not freed.
int32_t
nstr_assign_fast_with_blank(nstr* v, uint32_t n, int32_t k, const char* bytes)
{
    v->state = NSTR_STATE_VALUE;
    v->memobj = nullptr;
    v->n_blanks = k;
    v->len = n;
    if (n <= NSTR_INLINE_LEN) {
        if (n != 0) {
            memcpy(v->buf, bytes, n);
        }
        v->data = v->buf;
        v->borrowed = 0;
    } else {
        v->data = (char*)bytes;
        // Keeps release from freeing bytes that belong to the caller.
        v->borrowed = 1;
    }
    return 0;
}

int32_t
nstr_assign_fast(nstr* v, uint32_t n, const char* bytes)
{
    return nstr_assign_fast_with_blank(v, n, 0, bytes);
}

int32_t
nstr_assign_fast_fill_blank(nstr* v, uint32_t n, const char* bytes)
{
    // Trimming can bring a value under the inline limit: 50 bytes ending in 3 blanks leave 47,
    // which are copied instead of borrowed.
    uint32_t cut = trailing_blanks(bytes, n);
    return nstr_assign_fast_with_blank(v, n - cut, (int32_t)cut, bytes);
}

int32_t
nstr_assign_without_alloc(nstr* dst, const nstr* src)
{
    if (dst == src) {
        return 0;
    }
    // An inline source's data pointer leads into src itself, so after the raw copy it must be
    // turned to dst's own buf; otherwise dst would change or dangle along with src.
    bool inline_src = src->data == src->buf;
    // A heap block is shared after this, with the borrowed mark copied unchanged. When src owns
    // the block, no more than one of the two records may be cleared in a way that frees it.
    memcpy(dst, src, sizeof *dst);
    if (inline_src) {
        dst->data = dst->buf;
    }
    return 0;
}

/* ---------------------------------------------------------------- reading */

uint32_t
nstr_set_str_value(char* buf, uint32_t n, const nstr* v)
{
    // With no room at all, not even the terminator is written.
    if (n == 0) {
        return 0;
    }
    // One byte is held back for the terminator, so text longer than n - 1 is cut. The returned
    // length leaves the terminator out.
    uint32_t len = is_null_state(v->state) ? 0 : write_text(v, buf, n - 1);
    buf[len] = '\0';
    return len;
}

uint32_t
nstr_get_const_value_fun(const nstr* v, char* buf)
{
    // No bound applies here: buf must have room for the bytes, the counted blanks and the
    // terminator.
    uint32_t len = is_null_state(v->state) ? 0 : write_text(v, buf, UINT32_MAX);
    buf[len] = '\0';
    return len;
}

uint32_t
nstr_get_nstr_value_without_zero(const nstr* v, char* buf)
{
    // Writes no terminator, so the caller has to rely on the returned length.
    return is_null_state(v->state) ? 0 : write_text(v, buf, UINT32_MAX);
}

char*
nstr_set_str_value_ex_with_retlen(xqenv* env, rt_memobj* m, char* buf, uint32_t size, const nstr* v,
                                  uint32_t* out_len)
{
    uint32_t total = text_len(v);
    char* out = buf;
    // Equality also allocates, because the terminator needs a byte: with size 10, a text of 9 uses
    // buf and one of 10 gets a block of 11. A result other than buf is a block from m, which the
    // caller has to free.
    if (total >= size) {
        out = (char*)nstr_data_alloc_ex(env, m, total + 1, __FILE__, __LINE__);
        if (out == nullptr) {
            if (out_len != nullptr) {
                *out_len = 0;
            }
            return nullptr;
        }
    }
    uint32_t len = total == 0 ? 0 : write_text(v, out, total);
    out[len] = '\0';
    if (out_len != nullptr) {
        *out_len = len;
    }
    return out;
}

char*
nstr_set_str_value_ex(xqenv* env, rt_memobj* m, char* buf, uint32_t size, const nstr* v)
{
    return nstr_set_str_value_ex_with_retlen(env, m, buf, size, v, nullptr);
}

void
nstr_append_to_str(char* text, const nstr* v)
{
    char* end = text + strlen(text);
    // text must have room behind its present end for the bytes, the blanks and a new terminator. A
    // null value appends nothing.
    uint32_t len = text_len(v) == 0 ? 0 : write_text(v, end, UINT32_MAX);
    end[len] = '\0';
}

/* ---------------------------------------------------------------- clearing */

void
nstr_clear(xqenv* env, rt_memobj* m, nstr* v)
{
    // The length tells whether a heap block exists, so code that shortens a value must move it
    // inline, as shrink_to does.
    if (v->state == NSTR_STATE_VALUE && v->len > NSTR_INLINE_LEN) {
        release(env, m, v);
    }
    // memobj is left alone, so a later self copy still finds its memory object.
    v->state = NSTR_STATE_NULL;
    v->len = 0;
    v->data = v->buf;
    v->borrowed = 0;
}

void
nstr_non_reserved_clear(xqenv* env, rt_memobj* m, nstr* v)
{
    // Unlike nstr_clear, this releases the block in every state but the two null ones, not just in
    // NSTR_STATE_VALUE.
    if (!is_null_state(v->state) && v->len > NSTR_INLINE_LEN) {
        release(env, m, v);
    }
    v->state = NSTR_STATE_NULL;
    v->data = v->buf;
    v->borrowed = 0;
}

int32_t
nstr_non_reserved_clear_check_integrated(xqenv* env, rt_memobj* m, nstr* v, int32_t mode)
{
    int32_t rc = 0;
    if (!is_null_state(v->state) && mode == 2) {
        uint32_t valid_len = 0;
        uint32_t valid_blanks = 0;
        // The check reads v's bytes and therefore has to run before the clear. Its two output
        // lengths are not used further; the return code is what counts.
        rc = xq_mbstr_get_valid_bytes_with_blank(nstr_get_bytes(v), v->len, (uint32_t)v->n_blanks,
                                                 &valid_len, &valid_blanks, mode);
    }
    // Clearing comes before the error is reported, so v is released even when the check fails.
    nstr_non_reserved_clear(env, m, v);
    if (rc < 0) {
        xqerr_stk_push(env, rc, __func__, XQ_SRC_TAG);
        return rc;
    }
    return 0;
}

/* ---------------------------------------------------------------- fitting */

void
nstr_trunc_value(xqenv* env, rt_memobj* m, nstr* v, uint32_t n)
{
    uint32_t keep = n < v->len ? n : v->len;
    // Blanks that end up at the cut edge are counted instead of stored, and the former blank count
    // is replaced. Cutting "ab", 2 blanks and "cd" to 4 bytes gives len 2 and n_blanks 2.
    uint32_t cut = trailing_blanks(nstr_get_bytes(v), keep);
    shrink_to(env, m, v, keep - cut);
    v->n_blanks = (int32_t)cut;
}

void
nstr_trunc_value_for_binary(xqenv* env, rt_memobj* m, nstr* v, uint32_t n)
{
    shrink_to(env, m, v, n < v->len ? n : v->len);
    v->n_blanks = 0;
}

int32_t
nstr_adjust_char_clen(xqenv* env, rt_memobj* m, nstr* v, const ntype* t)
{
    if (is_null_state(v->state)) {
        return 0;
    }
    uint32_t c = t->char_len;
    const char* bytes = nstr_get_bytes(v);
    // k and c count characters, while v->len and t->len count bytes; the two differ for multibyte
    // text.
    uint32_t k = dop_data_get_clen(bytes, v->len, nullptr);
    if (k > c) {
        if (dta_var_get_my_fault_tolerant(env) != 1) {
            return kErrTruncated;
        }
        uint32_t rest = 0;
        // Finds where the first c characters end, so that the cut does not split a multibyte
        // character.
        const char* end = xq_mbsninc_ex(bytes, v->len, (int32_t)c, &rest);
        uint32_t keep = end == nullptr ? 0 : (uint32_t)(end - bytes);
        // Trimmed blanks stay in n_blanks, so the value still spans c characters. With c of 3,
        // "a", 2 blanks and "b" become len 1 and n_blanks 2.
        nstr_trunc_value(env, m, v, keep);
        return 0;
    }
    uint32_t pad = c - k;
    // In compatibility mode 2, counted blanks beyond the room left are an error; in other modes
    // the surplus is dropped.
    if ((uint32_t)v->n_blanks > pad && dta_var_get_compatible_mode(env) == 2) {
        return kErrTruncated;
    }
    v->n_blanks = (int32_t)pad;
    // A blank takes one byte, so the padded value must also fit the byte length. With c of 10, 4
    // characters in 8 bytes need 6 blanks, and t->len must be at least 14.
    if (v->len + pad > t->len) {
        return kErrTruncated;
    }
    return 0;
}

int32_t
nstr_adjust_n_blanks(xqenv* env, rt_memobj* m, nstr* v, const ntype* t)
{
    // Types fixed in characters are handled first, before the byte-based rules below.
    if (ntype_is_fix_clen(env, t)) {
        return nstr_adjust_char_clen(env, m, v, t);
    }
    // VARCHAR is neither padded nor checked for length here.
    if (t->type == NTYPE_VARCHAR || is_null_state(v->state)) {
        return 0;
    }
    uint32_t d = t->len;
    if (v->len <= d) {
        // Pads to the full byte length by count alone. With d of 10 and len 4, n_blanks becomes 6;
        // a former count of 8 would be an error in compatibility mode 2.
        uint32_t pad = d - v->len;
        if ((uint32_t)v->n_blanks > pad && dta_var_get_compatible_mode(env) == 2) {
            xqerr_stk_push(env, kErrTruncated, __func__, XQ_SRC_TAG);
            return kErrTruncated;
        }
        v->n_blanks = (int32_t)pad;
        return 0;
    }
    // An overlong value is cut to d bytes only under the fault-tolerant setting; otherwise it
    // stays unchanged and the error is reported.
    if (dta_var_get_my_fault_tolerant(env) == 1) {
        nstr_trunc_value(env, m, v, d);
        return 0;
    }
    xqerr_stk_push(env, kErrTruncated, __func__, XQ_SRC_TAG);
    return kErrTruncated;
}
