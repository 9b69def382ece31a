#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "xq/xdec.h"

namespace {

// Buffers of exactly the documented size, so a write past them is caught.
template <size_t N> struct Exact {
    std::unique_ptr<char[]> p{new char[N]};
    char* get() { return p.get(); }
};

void
write_all(double d)
{
    Exact<XQ_DOUBLE_TEXT_SIZE> sci;
    xq_dou2char_with_nls(1, ',', sci.get(), d);
    xq_dou2char(0, sci.get(), (double)(float)d);
    Exact<25> shortest;
    if (xq_double_to_shortest_decimal_buf('.', shortest.get(), d) > 24) {
        abort();
    }
    Exact<16> shortest_f;
    if (xq_float_to_shortest_decimal_buf('.', shortest_f.get(), (float)d) > 15) {
        abort();
    }
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    Exact<32> fixed;
    // Any pair and digit count: the fixed writers stay in their templates or refuse.
    xq_to_chars_df(bits >> 8, (int32_t)(int8_t)bits, (uint32_t)(bits >> 59), '.', fixed.get());
    xq_to_chars_f(bits, (uint32_t)(bits & 15), '.', fixed.get());
    int64_t i = 0;
    const int r1 = dou2int64((int)(bits & 1), &i, d);
    const int r2 = float2int64((int)(bits & 1), &i, (float)d);
    if ((r1 != 0 && r1 != -6102) || (r2 != 0 && r2 != -6102)) {
        abort();
    }
}

}  // namespace

// Floating-point text from outside: the readers take an exact-size copy and give
// only their stated codes; whatever they read goes through every writer.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t dec = data[0] == ',' ? ',' : '.';
    std::unique_ptr<char[]> text(new char[size]);
    memcpy(text.get(), data, size);
    const char* t = text.get();
    const uint32_t n = (uint32_t)size;

    double d = 0;
    const int rc = xq_double_from_char_with_nls(t, n, &d, (int)(size & 1), dec);
    if (rc != 0 && rc != 109 && rc != -6128 && rc != -6102) {
        abort();
    }
    if (rc == 109 && d != 0.0) {
        abort();
    }
    write_all(d);
    double e = 0;
    const int rn = nstr_to_digit(t, n, &e);
    if (rn != 0 && rn != 109 && rn != -6128 && rn != -6102) {
        abort();
    }
    const int rs = xq_double_special_from_str(1, t, n, &e);
    if (rs != 0 && rs != 100) {
        abort();
    }
    if (size >= 8) {
        memcpy(&e, data, sizeof e);
        write_all(e);
    }
    return 0;
}
