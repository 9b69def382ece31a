// Outside model texts into the format-model parser and, when one parses, through
// TO_CHAR with a value taken from the input. The parse answers only 0, -6129 or
// -503, and the written text stays inside the given output size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/mem.h"
#include "xq/xdec.h"

// Splits the input into a number text and a format model, parses the model alone, then formats the
// number into outputs of several sizes. The conversions take the raw model text, not the parsed
// form, and run even when the parse refused it.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    size_t vlen = data[0] % 24;
    // A short input goes wholly to the value: with 5 bytes and a first byte of 30, vlen drops from
    // 6 to 4 and the model is empty.
    if (vlen + 1 > size) {
        vlen = size - 1;
    }
    const char* value = (const char*)data + 1;
    std::vector<char> model(data + 1 + vlen, data + size);
    alignas(16) unsigned char area[NUM_FMT_AREA_SIZE];
    mem_heap* heap = mem_heap_create_low2(nullptr, nullptr, nullptr, sizeof(area), area, __FILE__,
                                          __LINE__, 0, MEM_HEAP_FLAG_DEFAULT);
    num_to_char_fmt* f = nullptr;
    num_to_char_fmt_ctx* c = nullptr;
    // Only this parse is cut to NUM_FMT_MAX_ELEMS; the conversions below get the model at full
    // length.
    uint32_t mlen = (uint32_t)(model.size() > NUM_FMT_MAX_ELEMS ? NUM_FMT_MAX_ELEMS : model.size());
    int rc = xdec_to_char_fmt_parse(nullptr, model.data(), mlen, &f, &c, heap, nullptr);
    if (rc != 0 && rc != -6129 && rc != -503) {
        abort();
    }
    mem_heap_free(nullptr, heap);
    xdec x;
    if (xdec_from_char(&x, value, (uint32_t)vlen) < 0) {
        xdec_from_int64(&x, -(int64_t)size * 12345, 255);
    }
    static const uint32_t sizes[] = {1, 8, 64, XDEC_FMT_OUT_SIZE};
    for (uint32_t cap : sizes) {
        // The 16 bytes past cap are guards: with cap 1, out[1] to out[16] must still be 'Z'
        // afterwards.
        std::vector<char> out(cap + 16, 'Z');
        xdec_info info;
        xdec_info_set_with_flag(nullptr, &info, '.', 1);
        rc = xdec_to_char_with_fmt_info_size(nullptr, &info, &x, out.data(), cap, model.data(),
                                             (uint32_t)model.size(), nullptr);
        for (size_t i = cap; i < out.size(); ++i) {
            if (out[i] != 'Z') {
                abort();
            }
        }
        if (rc == 0 && memchr(out.data(), 0, cap) == nullptr) {
            abort();
        }
    }
    return 0;
}
