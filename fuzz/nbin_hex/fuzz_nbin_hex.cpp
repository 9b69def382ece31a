// Hexadecimal text readers on arbitrary bytes, and Base64 of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/nbin.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 70000) {
        return 0;
    }
    char* text = (char*)malloc(size + 1);
    if (size > 0) {
        memcpy(text, data, size);
    }
    text[size] = '\0';
    int32_t len = (int32_t)size;

    std::vector<uint8_t> rec(4 + 32768);
    int32_t rc = nbin_from_char_ex(text, len, rec.data(), 1);
    check(rc == 0 || rc == 109 || rc == -6147 || rc == -6124);
    rc = nbin_from_char_ex(text, len, rec.data(), 0);
    if (rc == 0) {
        uint32_t n = 0;
        memcpy(&n, rec.data(), 4);
        check(n == (size + 1) / 2);
    }
    nbin_from_char(text, rec.data());

    size_t dsize = (size > 0 ? data[0] % 16 : 0) + (size_t)len / 4;
    std::vector<uint8_t> dst(dsize + 1);
    uint32_t count = 0;
    rc = nbin_from_char_ex2(text, len, size > 0 && (data[0] & 1), dst.data(), (uint32_t)dsize,
                            &count);
    check(count <= dsize);
    std::vector<uint8_t> low(size / 2 + 1);
    nbin_from_char_low_with_len(text, (uint32_t)size, low.data(), &count);

    std::vector<char> hex(2 * size + 3);
    uint32_t hn = nbin_to_char((const uint8_t*)text, (uint32_t)size, hex.data());
    check(hn == 2 * size + 2);
    std::vector<char> b64(4 * ((size + 2) / 3) + 1);
    uint32_t bn = base64_encode(size > 0 ? data : (const uint8_t*)"", (uint32_t)size, b64.data(),
                                (uint32_t)b64.size());
    check(bn == b64.size() - 1);
    free(text);
    return 0;
}
