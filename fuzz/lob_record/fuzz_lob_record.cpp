#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "xq/err.h"
#include "xq/mem.h"
#include "xq/cpu.h"
#include "xq/dta.h"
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

// The host's LOB locator check, when the input asks for one: it passes or refuses.
int32_t g_hook_rc = 0;
int32_t
locator_hook(xqenv*, const uint8_t*, uint32_t, int32_t)
{
    return g_hook_rc;
}

}  // namespace

// LOB record forms come from stored records a data unloader reads: any bytes give 0
// or -1, and nothing is read past the n bytes given (the copy is exactly n long).
// A host locator check that refuses stops both directions with its code; an
// in-row form whose length word is right goes back to a record of the same length
// with the same data bytes.
// Input: b0 the host check (0 none, 1 passing, 2 refusing), then the record.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<xqenv> env = [] {
        auto e = std::make_unique<xqenv>();
        xqenv_init(e.get());
        return e;
    }();
    static int unloader_mark;
    if (size < 1) {
        return 0;
    }
    const int hook = data[0] % 3;
    g_hook_rc = hook == 2 ? -2701 : 0;
    global_dta_hook[DTA_HOOK_LOB_LOCATOR] = hook == 0 ? nullptr : (dta_hook_fn)locator_hook;
    data++;
    size--;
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
        if (unloader && rc != 0 && rc != -1 && rc != g_hook_rc) {
            abort();
        }
        if (hook == 2 && rc != g_hook_rc) {
            abort();
        }
        if (rc == 0) {
            std::vector<uint8_t> out(v.len + 64);
            int32_t code = 0;
            const auto* head = (const uint8_t*)nstr_get_bytes(&v);
            const uint16_t n = nstr_lob_to_rec_fld(env.get(), head, v.len, out.data(), &code);
            const bool in_row = size >= NBLOB_REC_HEAD_LEN && rec[0] == 1 &&
                                cpu_read_4bytes(rec.data() + 9) == size - NBLOB_REC_HEAD_LEN;
            if (code == 0 && in_row &&
                (n != size ||
                 memcmp(out.data() + NBLOB_REC_HEAD_LEN, rec.data() + NBLOB_REC_HEAD_LEN,
                        size - NBLOB_REC_HEAD_LEN) != 0)) {
                abort();
            }
            if (code == 0 && n != nstr_lob_calc_rec_len(head, v.len)) {
                abort();
            }
            std::vector<uint8_t> hdr(NBLOB_HEAD_LEN + 64);
            if (nstr_lob_hdr_to_rec_fld(head, hdr.data()) > NBLOB_REC_LONG_LEN) {
                abort();
            }
        }
        nstr_clear(env.get(), &mo, &v);
    }
    return 0;
}
