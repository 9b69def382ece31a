// Vector values: the constants table, sizes, creation and the scratch allocator.
#include <string.h>

#include "vec_int.h"
#include "xq/cpu.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

namespace {

constexpr uint32_t
round8(uint32_t n)
{
    // Rounds up to a multiple of 8: 21 becomes 28, and clearing the low three bits gives 24.
    // Multiples of 8 stay as they are.
    return (n + 7u) & ~7u;
}

uint16_t
elem_size_of(uint8_t format)
{
    // The bound keeps an out-of-range format from reading past the table; it gets size 0 instead.
    return format < VEC_FMT_COUNT ? global_vec_var.elem_size[format] : 0;
}

}  // namespace

extern "C" {

// Constant-initialised (no start-up code), so any caller may read it at any time.
const vec_var global_vec_var = {
    {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
        B6(0), B6(1), B6(1), B6(2)
#undef B6
#undef B4
#undef B2
    },
    {0, 18, 26, 4, 4},
    {0, 4, 8, 1, 1},
    {nullptr, vec_float32_to_str, vec_float64_to_str, vec_int8_to_str, vec_binary_to_str},
    {nullptr, vec_str_to_float32, vec_str_to_float64, vec_str_to_int8, vec_str_to_binary},
};

// Hands the code back so that a caller can record an error and return it in one statement. Each
// layer that does so adds its own function name to the stack.
int32_t
vec_push(xqenv* env, int32_t code, const char* func)
{
    xqerr_stk_push(env, code, func, XQ_SRC_TAG);
    return code;
}

// Returns null both when there is no usable allocator and when the allocator itself fails, so
// callers need a single null test.
void*
vec_alloc(xqenv* env, rt_memobj* m, size_t size, const char* tag, int32_t line)
{
    if (m == nullptr || m->alloc_fn == nullptr) {
        return nullptr;
    }
    return m->alloc_fn(env, m->ctx, size, tag, line);
}

// Does nothing for a null block or an incomplete memory object, so cleanup code can call it
// unconditionally. Unlike vec_alloc, it also requires a non-null ctx.
void
vec_release(xqenv* env, rt_memobj* m, void* block)
{
    if (block != nullptr && m != nullptr && m->ctx != nullptr && m->free_fn != nullptr) {
        m->free_fn(env, m->ctx, block);
    }
}

// Records the height of the error stack before a trial step, so that vec_stk_mark_restore can drop
// the errors the trial pushed. Both counts are needed: the entries and the text pool are cut back
// together.
void
vec_stk_mark_take(const xqenv* env, vec_stk_mark* mark)
{
    mark->n_ents = env != nullptr ? env->err_stk.n_ents : 0;
    mark->pool_used = env != nullptr ? env->err_stk.pool_used : 0;
}

void
vec_stk_mark_restore(xqenv* env, const vec_stk_mark* mark)
{
    // Entries are appended above the mark, so cutting back is exact; only on a
    // stack already full at the mark may the trial have replaced its top entry.
    if (env != nullptr && env->err_stk.n_ents >= mark->n_ents) {
        env->err_stk.n_ents = mark->n_ents;
        env->err_stk.pool_used = mark->pool_used;
    }
}

int32_t
vec_setting_compatible_mode(xqenv* env)
{
    return ini_get_value2(env, INI_PARA_COMPATIBLE_MODE);
}

int32_t
vec_setting_float_mode(xqenv* env)
{
    return ini_get_value2(env, INI_PARA_FLOAT_MODE);
}

// Reads one list element from *pos up to ',' or ']'. For " 1.5 ,2]" at 0 it stores "1.5" with
// length 3 and delimiter ',', and moves *pos to 6. The caller chooses the code returned for a
// syntax error through syntax.
int32_t
vec_collect_elem(const char* text, uint32_t len, uint32_t* pos, vec_elem* e, int32_t syntax,
                 int32_t strict)
{
    uint32_t p = *pos;
    while (p < len && vec_is_blank(text[p])) {
        p++;
    }
    // The first non-blank character, or '\0' at the end of input. It is set before any error can
    // be returned, so the caller can inspect it even on failure.
    e->first = p < len ? text[p] : '\0';
    uint32_t kept = 0;
    bool has_point = false;
    for (; p < len; p++) {
        const char c = text[p];
        if (c == ',' || c == ']') {
            // Trailing blanks are trimmed only now, because a blank inside the element can't be
            // told from a trailing one until the delimiter is seen.
            while (kept > 0 && (e->text[kept - 1] == ' ' || e->text[kept - 1] == '\t')) {
                kept--;
            }
            // The terminator may land at index VEC_ELEM_KEEP, so the text buffer needs one byte
            // more than that.
            e->text[kept] = '\0';
            e->len = kept;
            e->delim = c;
            *pos = p + 1;
            return 0;
        }
        // Once the buffer is full, further digits are dropped if a point was already kept and
        // strict is 0. Otherwise the element is out of range, since dropped digits could belong to
        // the integer part. The error returns in this loop leave *pos unmoved.
        if (kept < VEC_ELEM_KEEP) {
            has_point = has_point || c == '.';
            e->text[kept++] = c;
        } else if (strict != 0 || !has_point) {
            return VEC_ERR_RANGE;
        } else if (c < '0' || c > '9') {
            return syntax;
        }
    }
    *pos = p;
    return syntax;
}

// ---------------------------------------------------------------- sizes

uint32_t
vec_data_size(uint16_t dims, uint8_t format)
{
    // Binary packs eight dimensions into a byte, so it can't use the table's size of 1: 1024
    // dimensions take 128 bytes, against 4096 as float32. The division drops a remainder, so dims
    // is expected to be a multiple of 8.
    if (format == VEC_FMT_BINARY) {
        return dims / 8u;
    }
    return static_cast<uint32_t>(dims) * elem_size_of(format);
}

// The low byte of type_word is the format and the high byte the storage form. The result leaves
// out the head, which callers add.
uint32_t
vec_get_data_size(uint16_t dims, uint16_t type_word, uint16_t n)
{
    const uint8_t format = static_cast<uint8_t>(type_word & 0xFFu);
    if ((type_word >> 8) != VEC_STORAGE_DENSE) {
        // Each sparse entry is a 2-byte index plus its element, so three float32 entries take 3 x
        // 6 = 18 bytes. Binary entries are the index alone, and dims plays no part.
        const uint32_t esize = format == VEC_FMT_BINARY ? 0u : elem_size_of(format);
        return static_cast<uint32_t>(n) * (esize + 2u);
    }
    return vec_data_size(dims, format);
}

int32_t
vec_get_format_len(xqenv* env, uint8_t format, uint16_t* len)
{
    if (format >= VEC_FMT_COUNT) {
        return vec_push(env, VEC_ERR_FORMAT, __func__);
    }
    *len = global_vec_var.elem_size[format];
    return 0;
}

// Computes a size from parameters, before any vector exists; spvec_get_size_low does the same from
// a stored head. *size is written only on success.
int32_t
spvec_get_size_ex_low(xqenv* env, uint16_t dims, uint8_t format, uint16_t n, uint32_t* size)
{
    if (format >= VEC_FMT_COUNT) {
        return vec_push(env, VEC_ERR_FORMAT, __func__);
    }
    if (dims == 0) {
        return vec_push(env, VEC_ERR_DIM, __func__);
    }
    *size = VEC_SPARSE_HEAD + vec_get_data_size(dims, VEC_TYPE_SPARSE | format, n);
    return 0;
}

int32_t
vec_get_size_ex(xqenv* env, uint16_t dims, uint8_t format, uint16_t n, uint16_t storage,
                uint32_t* size)
{
    // n matters only for sparse storage; a dense size follows from dims and format.
    if (storage != 0) {
        const int32_t rc = spvec_get_size_ex_low(env, dims, format, n, size);
        return rc < 0 ? vec_push(env, rc, __func__) : rc;
    }
    if (format >= VEC_FMT_COUNT) {
        return vec_push(env, VEC_ERR_FORMAT, __func__);
    }
    if (dims == 0) {
        return vec_push(env, VEC_ERR_DIM, __func__);
    }
    *size = VEC_DENSE_HEAD + vec_data_size(dims, format);
    return 0;
}

// Takes dims from offset 0, the format from offset 2 and the entry count from offset 4, as
// spvec_create writes them. A bad head is reported as a syntax error, because the stored value
// itself is malformed.
int32_t
spvec_get_size_low(xqenv* env, const uint8_t* v, uint32_t* size)
{
    const uint16_t dims = cpu_read_2bytes(v);
    const uint8_t format = cpu_read_1byte(v + 2);
    if (dims == 0 || format >= VEC_FMT_COUNT) {
        return vec_push(env, VEC_ERR_SYNTAX, __func__);
    }
    *size =
        VEC_SPARSE_HEAD + vec_get_data_size(dims, VEC_TYPE_SPARSE | format, cpu_read_2bytes(v + 4));
    return 0;
}

int32_t
vec_get_size(xqenv* env, const uint8_t* v, uint16_t storage, uint32_t* size)
{
    if (storage != 0) {
        const int32_t rc = spvec_get_size_low(env, v, size);
        return rc < 0 ? vec_push(env, rc, __func__) : rc;
    }
    const uint16_t dims = cpu_read_2bytes(v);
    const uint8_t format = cpu_read_1byte(v + 2);
    if (dims == 0 || format >= VEC_FMT_COUNT) {
        return vec_push(env, VEC_ERR_SYNTAX, __func__);
    }
    *size = VEC_DENSE_HEAD + vec_data_size(dims, format);
    return 0;
}

// Fills only the 4-byte head, dims followed by the type word. Just the format byte is validated;
// the storage byte goes in as given.
int32_t
vec_init(xqenv* env, uint16_t dims, uint16_t type_word, uint16_t header[2])
{
    if ((type_word & 0xFFu) >= VEC_FMT_COUNT) {
        return vec_push(env, VEC_ERR_FORMAT, __func__);
    }
    if (dims == 0) {
        return vec_push(env, VEC_ERR_DIM, __func__);
    }
    cpu_write_2bytes(header, dims);
    cpu_write_2bytes(reinterpret_cast<uint8_t*>(header) + 2, type_word);
    return 0;
}

int32_t
vec_is_all_zero(const uint8_t* v, uint16_t storage)
{
    // A sparse vector counts as zero only when it stores no entries, so an explicitly stored 0
    // makes this return 0.
    if (storage != 0) {
        return cpu_read_2bytes(v + 4) == 0 ? 1 : 0;
    }
    const uint32_t n = vec_data_size(cpu_read_2bytes(v), cpu_read_1byte(v + 2));
    for (uint32_t i = 0; i < n; i++) {
        // The test is on bytes, so a floating-point -0.0, whose sign bit is set, counts as
        // nonzero.
        if (v[VEC_DENSE_HEAD + i] != 0) {
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------- creation

static int32_t
vec_create_inner(xqenv* env, rt_memobj* m, uint16_t dims, uint8_t format, uint8_t** out, bool zero,
                 const char* func)
{
    if (format >= VEC_FMT_COUNT) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    if (dims == 0) {
        return vec_push(env, VEC_ERR_DIM, func);
    }
    // The block is padded to a multiple of 8: three int8 elements after the 4-byte head need 7
    // bytes and get 8.
    const uint32_t alloc = round8(VEC_DENSE_HEAD + vec_data_size(dims, format));
    auto* v = static_cast<uint8_t*>(vec_alloc(env, m, alloc, VEC_TAG_DENSE, __LINE__));
    if (v == nullptr) {
        return vec_push(env, VEC_ERR_NO_MEMORY, func);
    }
    if (zero) {
        // Clears the padding as well as the elements. It must come before the head is written, or
        // it would wipe it.
        memset(v, 0, alloc);
    }
    cpu_write_2bytes(v, dims);
    cpu_write_1byte(v + 2, format);
    cpu_write_1byte(v + 3, VEC_STORAGE_DENSE);
    *out = v;
    return 0;
}

int32_t
vec_create(xqenv* env, rt_memobj* m, uint16_t dims, uint8_t format, uint8_t** out)
{
    return vec_create_inner(env, m, dims, format, out, false, __func__);
}

int32_t
vec_create_zero(xqenv* env, rt_memobj* m, uint16_t dims, uint8_t format, uint8_t** out)
{
    return vec_create_inner(env, m, dims, format, out, true, __func__);
}

// Writes the head and the entry count only; the caller must still fill in n indexes and their
// elements before the vector is read.
int32_t
spvec_create(xqenv* env, rt_memobj* m, uint16_t dims, uint16_t n, uint8_t format, uint8_t** out)
{
    const uint32_t size = VEC_SPARSE_HEAD + vec_get_data_size(dims, VEC_TYPE_SPARSE | format, n);
    // An empty vector is just its head, allocated without rounding.
    const uint32_t alloc = n == 0 ? VEC_SPARSE_HEAD : round8(size);
    auto* v = static_cast<uint8_t*>(vec_alloc(env, m, alloc, VEC_TAG_SPARSE, __LINE__));
    if (v == nullptr) {
        return vec_push(env, VEC_ERR_NO_MEMORY, __func__);
    }
    cpu_write_2bytes(v, dims);
    cpu_write_1byte(v + 2, format);
    cpu_write_1byte(v + 3, VEC_STORAGE_SPARSE);
    cpu_write_2bytes(v + 4, n);
    *out = v;
    return 0;
}

int32_t
vec_create_general(xqenv* env, rt_memobj* m, uint16_t dims, uint8_t format, uint16_t n,
                   uint16_t storage, uint8_t** out)
{
    const int32_t rc = storage != 0 ? spvec_create(env, m, dims, n, format, out)
                                    : vec_create(env, m, dims, format, out);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

// ---------------------------------------------------------------- scratch allocator

void*
vec_mem_malloc_buffer(xqenv* env, rt_memobj* parent, size_t size, void** buf, uint64_t* cap,
                      double factor)
{
    if (buf == nullptr) {
        return vec_alloc(env, parent, size, VEC_TAG_DENSE, __LINE__);
    }
    if (*buf != nullptr && *cap >= size) {
        return *buf;
    }
    uint64_t want = size;
    if (*buf != nullptr) {
        // Growing by a factor saves reallocating on each small increase: with capacity 1000 and
        // factor 1.2, a request for 1100 gets 1200, while one for 2000 gets exactly 2000.
        const auto grown = static_cast<uint64_t>(static_cast<double>(*cap) * factor);
        want = grown > want ? grown : want;
        // The old block is released before the new one is requested, so the two never coexist.
        // Clearing the pointer and capacity keeps a failed allocation from leaving a stale buffer
        // behind.
        vec_release(env, parent, *buf);
        *buf = nullptr;
        *cap = 0;
    }
    void* p = vec_alloc(env, parent, static_cast<size_t>(want), VEC_TAG_DENSE, __LINE__);
    if (p != nullptr) {
        *buf = p;
        *cap = want;
    }
    return p;
}

void*
vec_mem_malloc(xqenv* env, void* ctx, size_t size, const char* file, int32_t line)
{
    (void)file;
    (void)line;
    // ctx is the parent object that vec_mem_init stored. All scratch allocations share the
    // parent's single buffer, so a new one may overwrite or release the block handed out before
    // it.
    auto* parent = static_cast<rt_memobj*>(ctx);
    return vec_mem_malloc_buffer(env, parent, size, &parent->scratch_buf, &parent->scratch_cap,
                                 1.2);
}

void
vec_mem_free(xqenv* env, void* ctx, void* block)
{
    // The one buffer is reused by the next allocation; its owner is the parent.
    (void)env;
    (void)ctx;
    (void)block;
}

// Sets up scratch as an allocator that draws on parent, which must outlive it. Resetting the
// parent's buffer record makes the first scratch allocation take a fresh block.
void
vec_mem_init(rt_memobj* scratch, rt_memobj* parent)
{
    memset(scratch, 0, sizeof(*scratch));
    scratch->alloc_fn = vec_mem_malloc;
    scratch->free_fn = vec_mem_free;
    scratch->ctx = parent;
    scratch->kind = -1;
    parent->scratch_cap = 0;
    parent->scratch_buf = nullptr;
}

}  // extern "C"
