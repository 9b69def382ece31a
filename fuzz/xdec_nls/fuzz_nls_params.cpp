// Outside NLS parameter texts through both readers and through TO_CHAR and
// TO_NUMBER. Every answer is 0 or a known code, and the model's currency texts stay
// terminated within their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/mem.h"
#include "xq/xdec.h"

// Feeds the whole input as parameter text to two parsers, then to a number-to-text and a
// text-to-number call whose numbers and models are fixed. The low two bits of the input length set
// the parsers' flags, so no input byte is spent on them.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    uint32_t len = (uint32_t)size;
    int32_t lang = 0;
    char dec = 0;
    int rc = to_char_nls_parse(nullptr, text.data(), len, size & 1, &lang, &dec);
    if (rc != 0 && rc != -4038) {
        abort();
    }
    alignas(16) unsigned char area[NUM_FMT_AREA_SIZE];
    mem_heap* heap = mem_heap_create_low2(nullptr, nullptr, nullptr, sizeof(area), area, __FILE__,
                                          __LINE__, 0, MEM_HEAP_FLAG_DEFAULT);
    num_to_char_fmt* f = nullptr;
    num_to_char_fmt_ctx* c = nullptr;
    // The one-digit model is there to yield an f whose currency fields can be checked.
    if (xdec_to_char_fmt_parse(nullptr, "9", 1, &f, &c, heap, nullptr) == 0) {
        rc = num_to_char_nls_str_parse(text.data(), len, f, size & 2 ? 1 : 0);
        // Both terminators must be present after -4038 as well as after 0.
        if ((rc != 0 && rc != -4038) || memchr(f->currency, 0, sizeof(f->currency)) == nullptr ||
            memchr(f->iso_currency, 0, sizeof(f->iso_currency)) == nullptr) {
            abort();
        }
    }
    mem_heap_free(nullptr, heap);
    xdec x;
    xdec_from_int64(&x, -1234, 255);
    char out[XDEC_FMT_OUT_SIZE];
    rc = xdec_to_char_with_nls(nullptr, &x, out, "L9G999D99MI", 11, text.data(), len, nullptr);
    if (rc != 0 && rc != -4038) {
        abort();
    }
    // The answer is dropped: a text that sets other group or decimal characters can leave this
    // number unfit for the model.
    rc = char_to_dec_with_fmt_nls(nullptr, "1,234.5", 7, "9G999D99", 8, text.data(), len, nullptr,
                                  &x);
    (void)rc;
    return 0;
}
