// Casts take outside text: any text into every target type gives a value or a
// code, never a crash, an overrun or memory left behind. Input: target code (1
// byte), declared length (2), precision (2), source code (1: CHAR, VARCHAR or
// CHAR with blanks), then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/dta.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/nstr.h"

namespace {

int g_live = 0;

void*
count_alloc(xqenv*, void*, size_t n, const char*, int32_t)
{
    void* p = malloc(n == 0 ? 1 : n);
    if (p != nullptr) {
        g_live++;
    }
    return p;
}

void
count_free(xqenv*, void*, void* p)
{
    if (p != nullptr) {
        g_live--;
    }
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
    mo.alloc_fn = count_alloc;
    mo.free_fn = count_free;
    mo.ctx = &g_live;
    ntype tt{};
    tt.type = (int16_t)(data[0] % 34);
    tt.len = (uint16_t)(data[1] | data[2] << 8);
    tt.prec = (uint16_t)(data[3] | data[4] << 8);
    ntype st{};
    st.type = (int16_t)(data[5] % 3);
    st.len = 0xFFFF;
    size_t n = size - 6;
    if (n > 40000) {
        n = 40000;
    }
    int before = g_live;
    dop_data src;
    memset(&src, 0, sizeof src);
    src.s.data = src.s.buf;
    if (nstr_assign_const_ex_fl(&env, &mo, &src.s, (uint32_t)n, (const char*)data + 6, __FILE__,
                                __LINE__) != 0) {
        return 0;
    }
    src.state = 1;
    dop_data dst;
    memset(&dst, 0, sizeof dst);
    dst.s.data = dst.s.buf;
    dop_data_cast_ex(&env, &mo, &st, &tt, &src, &dst);
    int16_t t = tt.type;
    if (t <= 2 || t == 12 || t == 17 || t == 18 || t == 19) {
        dst.state = 1;
        nstr_clear(&env, &mo, &dst.s);
    }
    src.state = 1;
    nstr_clear(&env, &mo, &src.s);
    if (g_live != before) {
        abort();
    }
    xqerr_stk_clear(&env);
    return 0;
}
