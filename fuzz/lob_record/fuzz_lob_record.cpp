#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "xq/err.h"
#include "xq/mem.h"
#include "xq/nstr.h"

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

}  // namespace

// LOB record forms come from stored records a data unloader reads: any bytes give 0
// or -1, and nothing is read past the n bytes given (the copy is exactly n long).
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<xqenv> env = [] {
        auto e = std::make_unique<xqenv>();
        xqenv_init(e.get());
        return e;
    }();
    static int unloader_mark;
    std::vector<uint8_t> rec(data, data + size);
    rt_memobj mo{};
    mo.alloc_fn = heap_alloc;
    mo.free_fn = heap_free;
    mo.ctx = &mo;
    for (int unloader = 0; unloader < 2; unloader++) {
        xqenv_attr_set_ex(env.get(), XQENV_ATTR_UNLOADER, unloader ? &unloader_mark : nullptr);
        nstr v;
        memset(&v, 0, sizeof v);
        v.data = v.buf;
        const uint8_t* p = rec.empty() ? nullptr : rec.data();
        uint8_t none = 0;
        int32_t rc = nstr_lob_assign_const_ex_fl(env.get(), &mo, &v, (uint32_t)size, p ? p : &none,
                                                 __FILE__, __LINE__);
        if (unloader && rc != 0 && rc != -1) {
            abort();
        }
        if (rc == 0) {
            std::vector<uint8_t> out(v.len + 64);
            int32_t code = 0;
            nstr_lob_to_rec_fld(env.get(), (const uint8_t*)nstr_get_bytes(&v), v.len, out.data(),
                                &code);
        }
        nstr_clear(env.get(), &mo, &v);
    }
    return 0;
}
