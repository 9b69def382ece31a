/*
 * Answers the folds' LOB and vector hooks from maps in g_host, counting the calls. A test first
 * builds a HostGuard, which swaps the hook table, then fills g_host and builds columns whose cells
 * hold locators. A fold gets a handle from the open hook and passes it to the reads, which find
 * each value by the id in its locator. All of this is process-wide state, so tests using it must
 * not overlap.
 */
#include "test_bfd_host.h"

#include <string.h>

#include "xq/cpu.h"
#include "xq/nstr.h"

namespace bfd_test {

Host g_host;

namespace {

uint64_t
id_of(const void* lob)
{
    return cpu_read_lint64((const uint8_t*)lob + 1);
}

uint64_t
lob_open(xqenv*, rt_memobj* m, const void* lob, void* work, int32_t* err)
{
    g_host.opens++;
    if (m == nullptr || work == nullptr) {
        g_host.got_memobj = false;
    }
    *err = g_host.fail_open;
    (void)lob;
    return 0xC0FFEE00u;
}

int32_t
lob_read(int slot, const void* value, void* buf, uint32_t cap, uint64_t offset, uint32_t want,
         uint32_t* got, uint64_t handle)
{
    // Counted before any check, so failed reads count too. With fail_read_at 1 the first read can
    // succeed and the second returns -7001; setting reads back to 0 restarts the numbering.
    int call = g_host.reads++;
    g_host.last_want = want;
    g_host.last_slot = slot;
    if (call == g_host.fail_read_at) {
        return -7001;
    }
    const nstr* v = (const nstr*)value;
    uint64_t id = id_of(nstr_get_bytes(v));
    if (handle != 0xC0FFEE00u) {
        return -7002;
    }
    auto it = g_host.lobs.find(id);
    if (it == g_host.lobs.end()) {
        return -7003;
    }
    // The comparison keeps the unsigned subtraction from wrapping when offset is past the end. For
    // a 100000-byte value at offset 0 with want 32767, n becomes 32767, or cap if that is smaller.
    size_t n = it->second.size() > offset ? it->second.size() - offset : 0;
    if (n > want) {
        n = want;
    }
    if (n > cap) {
        n = cap;
    }
    memcpy(buf, it->second.data() + offset, n);
    *got = (uint32_t)n;
    return 0;
}

int32_t
blob_read(xqenv*, const void* value, void* buf, uint32_t cap, uint64_t offset, uint32_t want,
          uint32_t* got, uint64_t handle)
{
    return lob_read(16, value, buf, cap, offset, want, got, handle);
}

int32_t
clob_read(xqenv*, const void* value, void* buf, uint32_t cap, uint64_t offset, uint32_t want,
          uint32_t* got, uint64_t handle)
{
    return lob_read(35, value, buf, cap, offset, want, got, handle);
}

int32_t
vec_read(xqenv*, const void* lob, void* area, void** data, uint16_t* sparse, uint64_t handle,
         uint32_t cap)
{
    int call = g_host.vec_reads++;
    if (call == g_host.fail_read_at) {
        return -7001;
    }
    uint64_t id = id_of(lob);
    if (handle != 0xC0FFEE00u) {
        return -7002;
    }
    auto it = g_host.vecs.find(id);
    // A form larger than cap is refused, not cut short as in lob_read, since a partial vector
    // would no longer match its dims.
    if (it == g_host.vecs.end() || it->second.form.size() > cap) {
        return -7003;
    }
    memcpy(area, it->second.form.data(), it->second.form.size());
    *data = area;
    *sparse = it->second.sparse;
    return 0;
}

int32_t
vec_cvt(xqenv*, const void* lob, void*, uint16_t, uint16_t wanted, void** out, int32_t)
{
    g_host.converts++;
    g_host.last_wanted_head = wanted;
    auto it = g_host.vecs.find(id_of(lob));
    // Clearing as_double makes a conversion fail. On success the caller gets a pointer into this
    // entry, not a copy, so the entry must stay unchanged while it is read.
    if (it == g_host.vecs.end() || it->second.as_double.empty()) {
        return -7004;
    }
    *out = it->second.as_double.data();
    return 0;
}

int32_t
vec_size(xqenv*, const void* data, uint16_t, uint32_t* len)
{
    g_host.sizes++;
    const uint8_t* d = (const uint8_t*)data;
    // The length follows from the header alone: 5 dims in format 4 give 4 + 5 * 1 = 9 bytes, 3
    // dims in format 2 give 4 + 3 * 8 = 28.
    uint32_t dims = cpu_read_2bytes(d);
    uint32_t elem = d[2] == 4 ? 1u : 8u;
    *len = 4 + dims * elem;
    return 0;
}

}  // namespace

HostGuard::HostGuard(bool all)
{
    // Must come before the memset, or the destructor would put back an emptied table. The settings
    // are saved but not reset, so a test starts with the values it found.
    memcpy(saved_, global_dta_hook, sizeof saved_);
    var_ = global_dta_var;
    memset(global_dta_hook, 0, sizeof saved_);
    g_host = Host();
    if (!all) {
        return;
    }
    global_dta_hook[BFD_HOOK_LOB_OPEN] = (dta_hook_fn)lob_open;
    global_dta_hook[BFD_HOOK_BLOB_READ] = (dta_hook_fn)blob_read;
    global_dta_hook[BFD_HOOK_CLOB_READ] = (dta_hook_fn)clob_read;
    global_dta_hook[BFD_HOOK_VEC_READ] = (dta_hook_fn)vec_read;
    global_dta_hook[BFD_HOOK_VEC_CVT] = (dta_hook_fn)vec_cvt;
    global_dta_hook[BFD_HOOK_VEC_SIZE] = (dta_hook_fn)vec_size;
}

HostGuard::~HostGuard()
{
    memcpy(global_dta_hook, saved_, sizeof saved_);
    global_dta_var = var_;
}

std::string
locator(uint64_t id, uint32_t len, uint8_t kind)
{
    std::string h(NBLOB_HEAD_LEN, '\0');
    uint8_t* p = (uint8_t*)h.data();
    p[0] = kind;
    cpu_write_lint64(p + 1, id);
    // Kind 4 holds 0xFFFFFFFF here and its real length in the eight bytes at 39, the last of the
    // 47-byte head.
    cpu_write_4bytes(p + 9, kind == 4 ? 0xFFFFFFFFu : len);
    if (kind == 4) {
        cpu_write_lint64(p + 39, len);
    }
    return h;
}

Arena::Arena()
{
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        return true;
    }();
    (void)inited;
    xqenv_init(&env);
    mem_heap* heap = mem_heap_create_low(&env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
    mo = rt_memobj_create_ex(&env, 0, heap, __FILE__, __LINE__);
}

Arena::~Arena()
{
    rt_memobj_destroy(&env, mo);
    xqerr_stk_clear(&env);
}

bdta3_col
make_col(Arena& a, uint16_t type, uint32_t rows)
{
    bdta3_col col{};
    bdta3_col_data_create_low(&a.env, a.mo, &col, type, rows == 0 ? 1 : rows);
    memset(col.data->states, 1, rows == 0 ? 1 : rows);
    if (col.data->funs != nullptr) {
        memset(col.data->values, 0, (size_t)(rows == 0 ? 1 : rows) * col.data->funs->width);
    }
    col.all_not_null = 0;
    return col;
}

void
set_str(Arena& a, bdta3_col& col, uint32_t row, const std::string& bytes, int32_t blanks)
{
    // push_back on a deque does not move existing elements, so pointers held by earlier cells stay
    // valid. The arena must outlive the column's use.
    a.texts.push_back(bytes);
    bdta3_colstr* c = (bdta3_colstr*)((uint8_t*)col.data->values + (size_t)row * BDTA3_STR_CELL);
    c->len = (int32_t)bytes.size();
    c->n_blanks = blanks;
    c->data = a.texts.back().data();
    col.data->states[row] = 1;
}

int32_t
Arena::top_code() const
{
    return env.err_stk.n_ents == 0 ? 0 : env.err_stk.ents[env.err_stk.n_ents - 1].code;
}

std::string
Arena::top_func() const
{
    return env.err_stk.n_ents == 0 ? "" : env.err_stk.ents[env.err_stk.n_ents - 1].func;
}

uint8_t*
cell(bdta3_col& col, uint32_t row)
{
    return (uint8_t*)col.data->values + (size_t)row * col.data->funs->width;
}

}  // namespace bfd_test
