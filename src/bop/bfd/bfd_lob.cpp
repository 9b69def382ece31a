/* Folds of BLOB, CLOB and vector columns. A cell holds only the stored locator, so
 * the value's first bytes come from the host through its hook slots; a process
 * without a host (a client) has the slots empty and gets -2004 with NULL folds. */
#include <string.h>

#include "bfd_walk.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/os.h"

namespace {

constexpr int32_t kNoMem = -503;
constexpr int32_t kNoHost = -2004;
// Size of the read buffer in CallMem. The LOB folds ask for only BFD_LOB_PREFIX bytes, while
// vector_row also uses this size to bound a value that lies inside the buffer.
constexpr uint32_t kReadBuf = 32768u;

template <typename T>
T
hook(int slot)
{
    // The slot table carries no signatures, so T must be the type that belongs to the slot; the
    // cast hides a mismatch. The column functions test their slots for null before the first row
    // is folded.
    return reinterpret_cast<T>(global_dta_hook[slot]);
}

using lob_fold = uint32_t (*)(xqenv* env, const uint8_t* b, uint32_t len);

// These four adapters give the cs and ncs folds one signature, so lob_fold_column can take any of
// them as f; the case-sensitive ones ignore env.
uint32_t
f_cs(xqenv*, const uint8_t* b, uint32_t len)
{
    return bfd_varlen_low_cs(b, len);
}
uint32_t
f_ncs(xqenv* env, const uint8_t* b, uint32_t len)
{
    return bfd_varlen_low_ncs(env, b, len);
}
uint32_t
f_cs_fnv(xqenv*, const uint8_t* b, uint32_t len)
{
    return bfd_varlen_low_cs_fnv1a(b, len);
}
uint32_t
f_ncs_fnv(xqenv* env, const uint8_t* b, uint32_t len)
{
    return bfd_varlen_low_ncs_fnv1a(env, b, len);
}

/* The per-call resources of a LOB or vector fold: read buffer, arena heap and the
 * memory object over it (which frees the heap when destroyed). */
struct CallMem {
    xqenv* env;
    // Remembers which allocator buf came from, because the destructor must release it through the
    // matching function.
    bool os_buf;
    uint8_t* buf = nullptr;
    rt_memobj* mo = nullptr;

    CallMem(xqenv* e, bool from_os) : env(e), os_buf(from_os) {}
    ~CallMem()
    {
        if (buf != nullptr) {
            if (os_buf) {
                os_free(buf);
            } else {
                mem_free(env, buf);
            }
        }
        rt_memobj_destroy(env, mo);
    }
    // A copy would hold the same buffer and memory object, and both would be released twice.
    CallMem(const CallMem&) = delete;
    CallMem& operator=(const CallMem&) = delete;

    bool take_buf()
    {
        buf = (uint8_t*)(os_buf ? os_malloc(kReadBuf)
                                : mem_malloc_ex(env, kReadBuf, __FILE__, __LINE__));
        return buf != nullptr;
    }
    bool take_memobj()
    {
        mem_heap* heap =
            mem_heap_create_low(env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
        if (heap == nullptr) {
            return false;
        }
        // Until this succeeds the heap has no other owner, so the failure path frees it here.
        // Afterwards it belongs to mo, and a separate free would release it twice.
        mo = rt_memobj_create_ex(env, 0, heap, __FILE__, __LINE__);
        if (mo == nullptr) {
            mem_heap_free(env, heap);
            return false;
        }
        return true;
    }
};

/* The reader handle of slot 17, taken once per call. */
struct Opener {
    // Set only after a successful open; from then on get returns at once and rows share handle.
    bool taken = false;
    uint64_t handle = 0;
    // Work area passed to the open hook. As a member it lives exactly as long as the handle,
    // across the rows of one call.
    alignas(8) uint8_t work[BFD_LOB_WORK_SIZE];

    int32_t get(xqenv* env, rt_memobj* mo, const nstr* view)
    {
        if (taken) {
            return 0;
        }
        int32_t err = 0;
        // Only the first row to get here supplies the locator for opening; later rows pass their
        // own locator to the read hook together with the shared handle. A vector column of nothing
        // but NULLs never opens a reader.
        handle = hook<bfd_hook_lob_open_fn>(BFD_HOOK_LOB_OPEN)(env, mo, nstr_get_bytes(view), work,
                                                               &err);
        // Only a negative err is a failure; the value of the handle itself is not examined.
        if (err < 0) {
            return err;
        }
        taken = true;
        return 0;
    }
};

int32_t
lob_fold_column(xqenv* env, uint8_t is_clob, bdta3_col* col, uint32_t n, uint32_t* out, lob_fold f,
                bool shortcut, const char* name)
{
    int read_slot = is_clob != 0 ? BFD_HOOK_CLOB_READ : BFD_HOOK_BLOB_READ;
    uint32_t stride = 0;
    const uint8_t* v = bfd::values_of(col, BDTA3_STR_CELL, &stride);
    // A column without values is no error: all n words become the NULL fold. This comes before the
    // hook test, so it succeeds even in a process without a host.
    if (v == nullptr) {
        bfd::fill(out, n, 0);
        return 0;
    }
    // Both slots are tested before anything is allocated. The words are filled as well, so out
    // holds defined values next to the error.
    if (global_dta_hook[BFD_HOOK_LOB_OPEN] == nullptr || global_dta_hook[read_slot] == nullptr) {
        bfd::fill(out, n, 0);
        xqerr_stk_push(env, kNoHost, name, XQ_SRC_TAG);
        return kNoHost;
    }
    CallMem cm(env, false);
    if (!cm.take_buf()) {
        return kNoMem;
    }
    if (!cm.take_memobj()) {
        xqerr_stk_push(env, kNoMem, name, XQ_SRC_TAG);
        return kNoMem;
    }
    auto read = hook<bfd_hook_lob_read_fn>(read_slot);
    Opener op;
    bool test = bfd::need_test(env, col, false);
    // Folds the value at position p for walk_checked. If the open or the read fails, the word is 0
    // and the negative code goes back to the walk.
    auto one = [&](uint32_t p, uint32_t* word) {
        nstr view;
        bdta3_colstr_to_nstr_fast(bfd::str_cell(v, stride, p), &view);
        int32_t rc = op.get(env, cm.mo, &view);
        uint32_t got = 0;
        if (rc >= 0) {
            // At most BFD_LOB_PREFIX bytes reach the fold, so values that agree in that prefix
            // fold alike however they differ later. The hook reports the byte count in got, which
            // is capped before use.
            rc = read(env, &view, cm.buf, BFD_LOB_PREFIX, 0, BFD_LOB_PREFIX, &got, op.handle);
        }
        *word = rc < 0 ? 0u : f(env, cm.buf, got < BFD_LOB_PREFIX ? got : BFD_LOB_PREFIX);
        return rc;
    };
    int32_t code = bfd::walk_checked(col, n, out, test, shortcut, 0, one);
    if (code < 0) {
        xqerr_stk_push(env, code, name, XQ_SRC_TAG);
    }
    return code;
}

/* One vector value to its fold; a negative code leaves *word as the failure sets
 * it (the NULL value when slot 17 or 42 failed, unwritten otherwise). */
int32_t
vector_row(xqenv* env, CallMem& cm, Opener& op, const bdta3_colstr* cell, int32_t fnv,
           uint32_t null_fold, uint32_t* word)
{
    nstr view;
    bdta3_colstr_to_nstr_fast(cell, &view);
    const char* lob = nstr_get_bytes(&view);
    int32_t code = op.get(env, cm.mo, &view);
    // Stays null if the read hook succeeds without supplying data. The value then folds to 0 in
    // both families, which under FNV-1a is not the NULL fold.
    void* data = nullptr;
    uint16_t sparse = 0;
    if (code >= 0) {
        code = hook<bfd_hook_vec_read_fn>(BFD_HOOK_VEC_READ)(env, lob, cm.buf, &data, &sparse,
                                                             op.handle, BFD_LOB_PREFIX);
    }
    if (code < 0) {
        *word = null_fold;
        return code;
    }
    uint32_t len = 0;
    if (data != nullptr) {
        // The 16-bit word at offset 2 decides whether the value is folded as read: it must have
        // sparse in the high byte and 4 in the low byte. With sparse 1 that is 260; any other word
        // sends the value through the conversion hook with 258 as the wanted form.
        uint16_t head = (uint16_t)cpu_read_2bytes((const uint8_t*)data + 2);
        if (head != (uint16_t)(sparse * 256u + 4u)) {
            uint16_t wanted = (uint16_t)((sparse * 256u + 2u) & 0xFFFFu);
            uint16_t dims = (uint16_t)cpu_read_2bytes(data);
            // The hook takes data and also writes its result there, so afterwards data may point
            // outside cm.buf. The size is asked for only after this step, since it must describe
            // the converted form.
            code =
                hook<bfd_hook_vec_cvt_fn>(BFD_HOOK_VEC_CVT)(env, lob, data, dims, wanted, &data, 1);
            if (code < 0) {
                return code;
            }
        }
        code = hook<bfd_hook_vec_size_fn>(BFD_HOOK_VEC_SIZE)(env, data, sparse, &len);
        if (code < 0) {
            return code;
        }
    }
    /* A form inside the read buffer cannot reach past it. */
    const uint8_t* d = (const uint8_t*)data;
    // For a value starting 100 bytes into the buffer, a reported length of 40000 is cut to 32668.
    // Data outside the buffer keeps the length the size hook gave.
    if (d != nullptr && d >= cm.buf && d < cm.buf + kReadBuf &&
        len > (uint32_t)(cm.buf + kReadBuf - d)) {
        len = (uint32_t)(cm.buf + kReadBuf - d);
    }
    if (d == nullptr) {
        len = 0;
    }
    *word = fnv == 1 ? bfd_varlen_low_cs_fnv1a(d, len) : bfd_varlen_low_cs(d, len);
    return 0;
}

}  // namespace

extern "C" {

/* The fold name is the one pushed with a failure. */
#define BFD_LOB_FOLD(name, fold, shortcut)                                                         \
    int32_t name(xqenv* env, uint8_t is_clob, bdta3_col* col, uint32_t n, uint32_t* out)           \
    {                                                                                              \
        return lob_fold_column(env, is_clob, col, n, out, fold, shortcut, #name);                  \
    }
// The case-sensitive folds take the one-row shortcut and the ncs folds do not, as in the string
// column folds. A failure carries the bfd_lob_ name even when the call came through a bfd_blob_ or
// bfd_clob_ wrapper.
BFD_LOB_FOLD(bfd_lob_cs, f_cs, true)
BFD_LOB_FOLD(bfd_lob_ncs, f_ncs, false)
BFD_LOB_FOLD(bfd_lob_cs_fnv1a, f_cs_fnv, true)
BFD_LOB_FOLD(bfd_lob_ncs_fnv1a, f_ncs_fnv, false)
#undef BFD_LOB_FOLD

#define BFD_LOB_KIND(name, worker, is_clob)                                                        \
    int32_t name(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)                            \
    {                                                                                              \
        return worker(env, is_clob, col, n, out);                                                  \
    }
BFD_LOB_KIND(bfd_blob_cs, bfd_lob_cs, 0)
BFD_LOB_KIND(bfd_blob_ncs, bfd_lob_ncs, 0)
BFD_LOB_KIND(bfd_blob_cs_fnv1a, bfd_lob_cs_fnv1a, 0)
BFD_LOB_KIND(bfd_blob_ncs_fnv1a, bfd_lob_ncs_fnv1a, 0)
BFD_LOB_KIND(bfd_clob_cs, bfd_lob_cs, 1)
BFD_LOB_KIND(bfd_clob_ncs, bfd_lob_ncs, 1)
BFD_LOB_KIND(bfd_clob_cs_fnv1a, bfd_lob_cs_fnv1a, 1)
BFD_LOB_KIND(bfd_clob_ncs_fnv1a, bfd_lob_ncs_fnv1a, 1)
#undef BFD_LOB_KIND

int32_t
bfd_vector_low(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out, int32_t fnv)
{
    static const char kName[] = "bfd_vector_low";
    // The NULL fold depends on the family here, unlike the LOB folds, which use 0 in both. Any fnv
    // other than 1 means classic.
    uint32_t null_fold = fnv == 1 ? BFD_NULL_FOLD_FNV : 0u;
    uint32_t stride = 0;
    const uint8_t* v = bfd::values_of(col, BDTA3_STR_CELL, &stride);
    if (v == nullptr) {
        bfd::fill(out, n, null_fold);
        return 0;
    }
    // All four slots are required up front, although conversion is needed only for some values, so
    // that no row can reach an empty slot halfway through.
    if (global_dta_hook[BFD_HOOK_LOB_OPEN] == nullptr ||
        global_dta_hook[BFD_HOOK_VEC_READ] == nullptr ||
        global_dta_hook[BFD_HOOK_VEC_CVT] == nullptr ||
        global_dta_hook[BFD_HOOK_VEC_SIZE] == nullptr) {
        bfd::fill(out, n, null_fold);
        xqerr_stk_push(env, kNoHost, kName, XQ_SRC_TAG);
        return kNoHost;
    }
    CallMem cm(env, true);
    if (!cm.take_buf() || !cm.take_memobj()) {
        xqerr_stk_push(env, kNoMem, kName, XQ_SRC_TAG);
        return kNoMem;
    }
    Opener op;
    const uint8_t* st = col->data->states;
    const uint16_t* sel = col->row_sel;
    uint32_t rows = bfd::one_row(col, n) ? 1u : n;
    for (uint32_t i = 0; i < rows; i++) {
        // Values and states are indexed by the selected position, out by the running index: with a
        // selection of 4 and 7, out[0] comes from row 4 and out[1] from row 7.
        uint32_t p = sel != nullptr ? sel[i] : i;
        if (st[p] == 0) {
            out[i] = null_fold;
            // Finding a NULL corrects the column's own flag, so later users do not take the column
            // for free of NULLs.
            col->all_not_null = 0;
            continue;
        }
        int32_t code =
            vector_row(env, cm, op, bfd::str_cell(v, stride, p), fnv, null_fold, &out[i]);
        // The first failure ends the call: earlier words stay valid, and the words after i are
        // left unwritten.
        if (code < 0) {
            xqerr_stk_push(env, code, kName, XQ_SRC_TAG);
            return code;
        }
    }
    // With one selected row standing for n, the value is read once and copied: for n = 1000, one
    // read and 999 copies.
    if (rows == 1 && n > 1) {
        bfd::fill(out + 1, n - 1, out[0]);
    }
    return 0;
}

int32_t
bfd_vector(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return bfd_vector_low(env, col, n, out, 0);
}

int32_t
bfd_vector_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return bfd_vector_low(env, col, n, out, 1);
}

}  // extern "C"
