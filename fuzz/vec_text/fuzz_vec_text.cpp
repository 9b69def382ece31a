// Vector text from loader input files. The first byte picks the element format
// (bits 0-1: float32, float64, int8, binary), the storage (bit 2: sparse), a fixed
// dimension count taken from the next two bytes (bit 3; else count 0), a caller
// buffer (bit 4) and FLOAT_MODE (bit 5); the rest is the text. Every allocation
// goes through a counting memory object: nothing may be left behind, a failure
// hands out no value, and a parsed value printed, parsed and printed again gives
// the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mem.h"
#include "xq/vec.h"

#include "../vec_count.h"

namespace {

xqenv g_env;

// Prints v; the text (or null) in *text, which the caller releases.
int32_t
print(rt_memobj* m, const uint8_t* v, uint16_t storage, char** text, int32_t* len)
{
    uint32_t cap = 0;
    *text = nullptr;
    return vec_to_string(&g_env, m, v, text, len, &cap, storage);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        xqerr_sys_init(0, 1);
        ready = true;
    }
    if (size < 3) {
        return 0;
    }
    xqenv_init(&g_env);
    const uint8_t sel = data[0];
    const auto format = static_cast<uint8_t>(1 + (sel & 3));
    const uint16_t storage = (sel >> 2) & 1;
    const uint16_t dims = (sel & 8) != 0 ? static_cast<uint16_t>(data[1] | (data[2] << 8)) : 0;
    ini_set_value(INI_PARA_FLOAT_MODE, (sel >> 5) & 1);
    const char* text = reinterpret_cast<const char*>(data + 3);
    const auto len = static_cast<uint32_t>(size - 3);

    Count count;
    rt_memobj m;
    memset(&m, 0, sizeof(m));
    m.alloc_fn = count_alloc;
    m.free_fn = count_free;
    m.ctx = &count;
    alignas(8) static uint8_t buf[4096];
    uint8_t* const sentinel = buf + 1;
    uint8_t* v = sentinel;
    const bool with_buf = (sel & 16) != 0;
    const int32_t rc =
        vec_from_string_fast(&g_env, &m, with_buf ? buf : nullptr, with_buf ? sizeof(buf) : 0, text,
                             len, dims, format, storage, &v, 0);
    if (rc < 0) {
        if (v != sentinel || count.live != 0 || g_env.err_stk.n_ents == 0) {
            abort();
        }
        return 0;
    }
    if (v != nullptr) {
        uint32_t vsize = 0;
        if (vec_get_size(&g_env, v, storage, &vsize) != 0) {
            abort();
        }
        // One trip may normalise (a sparse -0.0 prints as 0 and is then dropped);
        // from the second text on, the text is fixed.
        char* t[3] = {nullptr, nullptr, nullptr};
        int32_t l[3] = {0, 0, 0};
        uint8_t* w[2] = {nullptr, nullptr};
        if (print(&m, v, storage, &t[0], &l[0]) == 0) {
            for (int i = 0; i < 2; i++) {
                if (vec_from_string(&g_env, &m, t[i], static_cast<uint32_t>(l[i]), 0, format,
                                    storage, &w[i]) != 0 ||
                    w[i] == nullptr || print(&m, w[i], storage, &t[i + 1], &l[i + 1]) != 0) {
                    abort();
                }
            }
            if (l[1] != l[2] || memcmp(t[1], t[2], static_cast<size_t>(l[1])) != 0) {
                abort();
            }
            for (int i = 0; i < 3; i++) {
                count_free(&g_env, &count, t[i]);
            }
            count_free(&g_env, &count, w[0]);
            count_free(&g_env, &count, w[1]);
        }
        if (v != buf) {
            count_free(&g_env, &count, v);
        }
    }
    ini_set_value(INI_PARA_FLOAT_MODE, 0);
    if (count.live != 0) {
        abort();
    }
    return 0;
}
