// Packages come from the server: every reader takes any bytes of the announced
// package length and gives a block or a code, never reading past the package nor
// leaving memory behind. The input is the package itself, copied to exactly its
// pkg_len bytes (a caller steps through a run by that length).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "xq/bdta3.h"
#include "xq/cpr.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

void*
heap_alloc(xqenv*, void*, size_t n, const char*, int32_t)
{
    return malloc(n);
}

void
heap_free(xqenv*, void*, void* p)
{
    free(p);
}

/* Appends the package behind five rows of a block shaped like its own columns. */
void
append_to_copy(xqenv* env, rt_memobj* m, const bdta3* shape, const uint8_t* pkg, int32_t extended,
               bdta3_pkg_ctx* ctx)
{
    const uint32_t start = 5;
    uint32_t cap = shape->n_rows + start;
    std::vector<uint16_t> types(shape->n_cols);
    for (uint16_t i = 0; i < shape->n_cols; i++) {
        types[i] = (uint16_t)shape->types[i];
    }
    bdta3* t =
        bdta3_create_with_col_data_ex(env, m, shape->n_cols, types.data(), cap, __FILE__, __LINE__);
    if (t == nullptr) {
        return;
    }
    t->n_rows = start;
    for (uint16_t i = 0; i < t->n_cols; i++) {
        if (t->cols[i].data != nullptr) {
            memset(t->cols[i].data->states, 0, cap);
        }
    }
    int32_t rc = ctx != nullptr
                     ? bdta3_unpack_with_bdta(env, m, t, pkg, start, 0, cap, ctx)
                     : bdta3_unpack_with_bdta_low(env, m, t, pkg, start, 0, cap, extended);
    if (rc == 0 && t->n_rows != cap) {
        abort();
    }
    if (rc != 0 && t->n_rows != start) {
        abort();
    }
    bdta3_free2(env, m, t);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<xqenv> env = [] {
        auto e = std::make_unique<xqenv>();
        xqenv_init(e.get());
        cpr_dll_init(CPR_DLL_ZLIB);
        return e;
    }();
    if (size < BDTA3_PKG_HEAD_LEN) {
        return 0;
    }
    uint32_t pkg_len = cpu_read_4bytes(data + 6);
    if (pkg_len < BDTA3_PKG_HEAD_LEN || pkg_len > size) {
        return 0;
    }
    std::vector<uint8_t> pkg(data, data + pkg_len);
    rt_memobj mo{};
    mo.alloc_fn = heap_alloc;
    mo.free_fn = heap_free;
    mo.ctx = &mo;
    bdta3_pkg_ctx ctx{};

    for (int road = 0; road < 3; road++) {
        int32_t code = 0;
        int32_t extended = road == 1;
        bdta3* b = road == 2 ? bdta3_unpack(env.get(), &mo, pkg.data(), 0, &code, &ctx)
                             : bdta3_unpack_low(env.get(), &mo, pkg.data(), 0, extended, &code);
        if (b == nullptr) {
            continue;
        }
        if (code != 0 || b->n_rows != bdta3_unpack_n_rows(pkg.data())) {
            abort();
        }
        append_to_copy(env.get(), &mo, b, pkg.data(), extended, road == 2 ? &ctx : nullptr);
        bdta3_free2(env.get(), &mo, b);
    }
    /* A block that fits no package but its own shape. */
    const uint16_t one[1] = {7};
    bdta3* t = bdta3_create_with_col_data_ex(env.get(), &mo, 1, one, 64, __FILE__, __LINE__);
    if (t != nullptr) {
        bdta3_unpack_with_bdta_low(env.get(), &mo, t, pkg.data(), 0, 0, 64, 0);
        bdta3_free2(env.get(), &mo, t);
    }
    free(ctx.buf);
    free(ctx.col_bits);
    return 0;
}
