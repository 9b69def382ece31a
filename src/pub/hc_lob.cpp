/* Operand folds of LOB values: the first 32767 bytes are read through the host's
 * hook slots; the out-of-row shortcut folds the locator bytes instead of reading. */
#include <string.h>

#include "xq/bfd.h"
#include "xq/cpu.h"
#include "xq/hc.h"
#include "xq/mem.h"

namespace {

constexpr int32_t kNoMem = -503;
constexpr int32_t kNoHost = -2004;
/* Header offsets of a LOB locator: row flag, 32-bit length, long length. */
constexpr uint32_t kLenAt = 9;
constexpr uint32_t kLongLenAt = 39;
constexpr uint8_t kInRow = 1;
constexpr uint8_t kLongForm = 4;

inline bool
is_null(const dop_data* op)
{
    return op->state == DOP_STATE_NULL || op->state == DOP_STATE_NULL2;
}

/* The LOB length from the header; a header too short for its length field reads as
 * an empty LOB. */
uint64_t
lob_len(const nstr* v)
{
    const uint8_t* h = (const uint8_t*)nstr_get_bytes(v);
    if (v->len < 1) {
        return 0;
    }
    if (h[0] == kLongForm) {
        return v->len >= kLongLenAt + 8 ? cpu_read_lint64(h + kLongLenAt) : 0;
    }
    return v->len >= kLenAt + 4 ? cpu_read_4bytes(h + kLenAt) : 0;
}

enum class Kind { cs, ncs, cs_fnv, ncs_fnv };

uint32_t
content_fold(xqenv* env, Kind k, const uint8_t* b, uint32_t r)
{
    switch (k) {
    case Kind::cs:
        return r == 1 ? b[0] : hc_get_varlen_fold_cs_low(b, r);
    case Kind::ncs:
        return hc_get_varlen_fold_ncs_low(env, b, (int32_t)r);
    case Kind::cs_fnv:
        return r == 1 ? b[0] : hc_get_varlen_fold_cs_low_fnv1a(b, r);
    case Kind::ncs_fnv:
    default:
        return hc_get_varlen_fold_ncs_low_fnv1a(env, b, (int32_t)r);
    }
}

uint32_t
locator_fold(xqenv* env, Kind k, const uint8_t* b, uint32_t len)
{
    switch (k) {
    case Kind::cs:
        return hc_get_varlen_fold_cs_low(b, len);
    case Kind::ncs:
        return hc_get_varlen_fold_ncs_low(env, b, (int32_t)(len & 0x7FFFFFFFu));
    case Kind::cs_fnv:
        return hc_get_varlen_fold_cs_low_fnv1a(b, len);
    case Kind::ncs_fnv:
    default:
        return hc_get_varlen_fold_ncs_low_fnv1a(env, b, (int32_t)(len & 0x7FFFFFFFu));
    }
}

uint32_t
lob_fold(xqenv* env, const dop_data* op, uint8_t is_clob, int32_t* code, Kind k)
{
    *code = 0;
    if (is_null(op)) {
        return 0;
    }
    uint64_t len = lob_len(&op->s);
    if (len == 0) {
        return 0;
    }
    uint32_t n = len < 32768u ? (uint32_t)len : BFD_LOB_PREFIX;
    int read_slot = is_clob != 0 ? BFD_HOOK_CLOB_READ : BFD_HOOK_BLOB_READ;
    auto open = reinterpret_cast<bfd_hook_lob_open_fn>(global_dta_hook[BFD_HOOK_LOB_OPEN]);
    auto read = reinterpret_cast<bfd_hook_lob_read_fn>(global_dta_hook[read_slot]);
    if (open == nullptr || read == nullptr) {
        *code = kNoHost;
        return 0;
    }
    uint8_t* buf = (uint8_t*)mem_malloc_ex(env, (size_t)n + 1, __FILE__, __LINE__);
    mem_heap* heap = nullptr;
    rt_memobj* mo = nullptr;
    if (buf != nullptr) {
        heap = mem_heap_create_low(env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
    }
    if (heap != nullptr) {
        mo = rt_memobj_create_ex(env, 0, heap, __FILE__, __LINE__);
    }
    if (mo == nullptr) {
        mem_free(env, buf);
        mem_heap_free(env, heap);
        *code = kNoMem;
        return 0;
    }
    alignas(8) uint8_t work[BFD_LOB_WORK_SIZE];
    uint32_t fold = 0;
    uint64_t handle = open(env, mo, nstr_get_bytes(&op->s), work, code);
    if (*code >= 0) {
        uint32_t got = 0;
        *code = read(env, &op->s, buf, n, 0, n, &got, handle);
        if (*code >= 0) {
            fold = content_fold(env, k, buf, got < n ? got : n);
        }
    }
    mem_free(env, buf);
    rt_memobj_destroy(env, mo);
    return *code < 0 ? 0u : fold;
}

uint32_t
ninv_fold(xqenv* env, const dop_data* op, uint8_t is_clob, int32_t* code, Kind k)
{
    *code = 0;
    if (is_null(op)) {
        return 0;
    }
    const uint8_t* b = (const uint8_t*)nstr_get_bytes(&op->s);
    if (op->s.len >= 1 && b[0] == kInRow) {
        return lob_fold(env, op, is_clob, code, k);
    }
    return locator_fold(env, k, b, op->s.len);
}

}  // namespace

extern "C" {

#define HC_LOB_KIND(name, worker, kind)                                                            \
    uint32_t name(xqenv* env, const dop_data* op, uint8_t is_clob, int32_t* code)                  \
    {                                                                                              \
        return worker(env, op, is_clob, code, kind);                                               \
    }
HC_LOB_KIND(hc_get_lob_cs_fold, lob_fold, Kind::cs)
HC_LOB_KIND(hc_get_lob_ncs_fold, lob_fold, Kind::ncs)
HC_LOB_KIND(hc_get_lob_cs_fold_fnv1a, lob_fold, Kind::cs_fnv)
HC_LOB_KIND(hc_get_lob_ncs_fold_fnv1a, lob_fold, Kind::ncs_fnv)
HC_LOB_KIND(hc_get_ninv_lob_cs_fold, ninv_fold, Kind::cs)
HC_LOB_KIND(hc_get_ninv_lob_ncs_fold, ninv_fold, Kind::ncs)
HC_LOB_KIND(hc_get_ninv_lob_cs_fold_fnv1a, ninv_fold, Kind::cs_fnv)
HC_LOB_KIND(hc_get_ninv_lob_ncs_fold_fnv1a, ninv_fold, Kind::ncs_fnv)
#undef HC_LOB_KIND

#define HC_LOB_PUBLIC(name, worker, flag)                                                          \
    uint32_t name(xqenv* env, const dop_data* op, int32_t* code)                                   \
    {                                                                                              \
        return worker(env, op, flag, code);                                                        \
    }
HC_LOB_PUBLIC(hc_get_blob_cs_fold, hc_get_lob_cs_fold, 0)
HC_LOB_PUBLIC(hc_get_blob_ncs_fold, hc_get_lob_ncs_fold, 0)
HC_LOB_PUBLIC(hc_get_blob_cs_fold_fnv1a, hc_get_lob_cs_fold_fnv1a, 0)
HC_LOB_PUBLIC(hc_get_blob_ncs_fold_fnv1a, hc_get_lob_ncs_fold_fnv1a, 0)
HC_LOB_PUBLIC(hc_get_clob_cs_fold, hc_get_lob_cs_fold, 1)
HC_LOB_PUBLIC(hc_get_clob_ncs_fold, hc_get_lob_ncs_fold, 1)
HC_LOB_PUBLIC(hc_get_clob_cs_fold_fnv1a, hc_get_lob_cs_fold_fnv1a, 1)
HC_LOB_PUBLIC(hc_get_clob_ncs_fold_fnv1a, hc_get_lob_ncs_fold_fnv1a, 1)
HC_LOB_PUBLIC(hc_get_ninv_blob_cs_fold, hc_get_ninv_lob_cs_fold, 0)
HC_LOB_PUBLIC(hc_get_ninv_blob_ncs_fold, hc_get_ninv_lob_ncs_fold, 0)
HC_LOB_PUBLIC(hc_get_ninv_blob_cs_fold_fnv1a, hc_get_ninv_lob_cs_fold_fnv1a, 0)
HC_LOB_PUBLIC(hc_get_ninv_blob_ncs_fold_fnv1a, hc_get_ninv_lob_ncs_fold_fnv1a, 0)
HC_LOB_PUBLIC(hc_get_ninv_clob_cs_fold, hc_get_ninv_lob_cs_fold, 1)
HC_LOB_PUBLIC(hc_get_ninv_clob_ncs_fold, hc_get_ninv_lob_ncs_fold, 1)
HC_LOB_PUBLIC(hc_get_ninv_clob_cs_fold_fnv1a, hc_get_ninv_lob_cs_fold_fnv1a, 1)
HC_LOB_PUBLIC(hc_get_ninv_clob_ncs_fold_fnv1a, hc_get_ninv_lob_ncs_fold_fnv1a, 1)
#undef HC_LOB_PUBLIC

}  // extern "C"
