// Compressed field forms come from stored records: every decoder and kind takes any
// bytes and gives a value or a code, writing nothing past its output. Input:
// decoder selector (1 byte), kind (1), capacity (2), then the form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/cpr.h"
#include "xq/dta_cpr.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool inited = false;
    if (!inited) {
        cpr_dll_init(CPR_DLL_ZLIB);
        dta_cpr_words_create(nullptr, 101);
        inited = true;
    }
    if (size < 4) {
        return 0;
    }
    uint8_t sel = data[0] % 6;
    int32_t kind = data[1] % 4;
    uint32_t cap = (uint32_t)(data[2] | data[3] << 8) % 9000;
    std::vector<uint8_t> form(data + 4, data + size);
    const uint32_t guard = 64;
    std::vector<uint8_t> out(DTA_CPR_OUT_MAX + guard, 0xA5);
    uint32_t n = 0;
    switch (sel) {
    case 0:
        if (form.size() >= 3) {
            double v;
            dta_decompress_float(form.data(), &v, kind);
        }
        break;
    case 1:
        if (form.size() >= 2) {
            dta_decompress_date(form.data(), out.data());
        }
        break;
    case 2:
        if (dta_decompress(form.data(), (uint32_t)form.size(), out.data(), &n, kind) == 0 &&
            n > DTA_CPR_OUT_MAX) {
            abort();
        }
        break;
    case 3:
        if (dta_decompress_binary(form.data(), (uint32_t)form.size(), out.data(), cap, &n, kind) ==
                0 &&
            kind == 1 && n > cap) {
            abort();
        }
        for (uint32_t i = cap; i < cap + guard; i++) {
            if (out[i] != 0xA5) {
                abort();
            }
        }
        break;
    case 4: {
        if (form.empty()) {
            break;
        }
        const uint8_t* got =
            dta_decompress_bmj_bitmap_info(form.data(), (uint32_t)form.size(), out.data(), cap, &n);
        if (got == out.data()) {
            for (uint32_t i = cap; i < cap + guard; i++) {
                if (out[i] != 0xA5) {
                    abort();
                }
            }
        }
        break;
    }
    default: {
        if (form.size() < 2) {
            break;
        }
        uint16_t stored = (uint16_t)(form.size() - 1);
        uint16_t k = 0;
        dta_decompress_dec(form[0], (uint16_t)(cap % 64), form.data() + 1, stored, out.data(), &k);
        if (k > 21) {
            abort();
        }
        break;
    }
    }
    for (uint32_t i = DTA_CPR_OUT_MAX; i < DTA_CPR_OUT_MAX + guard; i++) {
        if (out[i] != 0xA5) {
            abort();
        }
    }
    return 0;
}
