// Stored fields come from records and peers: any type code, declared length,
// precision and field bytes give a cell or a code, never a read past the field, a
// present cell on failure, or memory left behind. Input: type code (1 byte), declared
// length (2), precision (2), empty-is-null and float mode (1), then the field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

int g_live = 0;

void*
heap_alloc(xqenv*, void*, size_t n, const char*, int32_t)
{
    void* p = malloc(n);
    if (p != nullptr) {
        g_live++;
    }
    return p;
}

void
heap_free(xqenv*, void*, void* p)
{
    g_live--;
    free(p);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) {
        return 0;
    }
    static bool inited = false;
    if (!inited) {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        inited = true;
    }
    xqenv env;
    xqenv_init(&env);
    rt_memobj mo{};
    mo.alloc_fn = heap_alloc;
    mo.free_fn = heap_free;
    mo.ctx = &g_live;
    mo.kind = RT_MEMOBJ_POOL;

    ntype t{};
    t.type = (int16_t)(data[0] % 32);
    t.len = (uint16_t)(data[1] | data[2] << 8);
    t.prec = (uint16_t)(data[3] | data[4] << 8);
    int32_t empty_is_null = data[5] & 1;
    global_dta_var.float_mode = (data[5] >> 1) & 1;
    /* The column of the type's kind, or an INT column for codes without one. */
    uint16_t col_type = bdta3_funs_for_type((uint16_t)t.type) != nullptr ? (uint16_t)t.type : 7;
    std::vector<uint8_t> field(data + 6, data + size);
    uint16_t len = field.size() > 0xFFFD ? 0xFFFD : (uint16_t)field.size();
    if ((data[5] & 4) != 0) {
        len = 0xFFFE;
    }

    int before = g_live;
    bdta3* b = bdta3_create_with_col_data_ex(&env, &mo, 1, &col_type, 2, __FILE__, __LINE__);
    if (b == nullptr) {
        return 0;
    }
    memset(b->cols[0].data->states, 0, 2);
    b->cols[0].data->states[1] = 1;
    int32_t rc = bdta3_from_msg(&env, &mo, field.empty() ? nullptr : field.data(), len, b, 1, 0, &t,
                                empty_is_null);
    if (rc < 0 && b->cols[0].data->states[1] != 0) {
        abort();
    }
    if (rc == 0 && len != 0xFFFE && !(len == 0 && empty_is_null && t.type <= 2) &&
        b->cols[0].data->states[1] != 1) {
        abort();
    }
    b->n_rows = 2;
    bdta3_free2(&env, &mo, b);
    if (g_live != before) {
        abort();
    }
    xqerr_stk_clear(&env);
    return 0;
}
