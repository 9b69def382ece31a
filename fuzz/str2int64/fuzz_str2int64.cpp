#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "xq/xdec.h"

namespace {

// A sign (optional) and digits only: the texts std::from_chars reads whole.
bool
digit_only(const char* t, size_t n)
{
    size_t i = (n > 0 && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (i == n) {
        return false;
    }
    for (; i < n; i++) {
        if (t[i] < '0' || t[i] > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

// Integers read from outside text by both families: no overrun (the text is an
// exact-size copy), only their stated codes, and for digit-only texts the value
// std::from_chars reads.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size != 0) {
        memcpy(text.get(), data, size);
    }
    const char* t = text.get();
    const uint32_t n = (uint32_t)size;

    int64_t v = 0, w = 0;
    char sign = 0;
    const int rc = str2int64_low(t, n, '.', &v);
    if (rc != 0 && rc != 100 && rc != -6128 && rc != -6102) {
        abort();
    }
    const int rd = str2int64_directly_low(t, n, '.', &w, &sign);
    if (rd != 0 && rd != 114 && rd != 100 && rd != -6128 && rd != -6164 && rd != -6165) {
        abort();
    }
    if (sign != '+' && sign != '-') {
        abort();
    }
    int64_t x = 0;
    const int re = str2int64_with_nls(nullptr, t, n, ',', &x);
    if (re > 0) {
        abort();
    }
    str2int64_directly(nullptr, t, n, '.', &x, &sign);
    str2int64_with_blank(t, n, '.', &x);
    int code = 0;
    nstr_to_lint64_for_cmp(t, (uint16_t)(n > 65535 ? 65535 : n), '.', &code);

    if (digit_only(t, size)) {
        const char* b = t[0] == '+' ? t + 1 : t;
        int64_t want = 0;
        auto r = std::from_chars(b, t + size, want);
        const bool neg = t[0] == '-';
        if (r.ec == std::errc()) {
            if (rc != 0 || rd != 0 || v != want || w != want) {
                abort();
            }
        } else if (rc != -6102 || rd != (neg ? -6165 : -6164)) {
            abort();
        }
    }
    return 0;
}
