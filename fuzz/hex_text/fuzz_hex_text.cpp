// Outside hexadecimal text into a binary buffer of a chosen size and the bytes back
// to text: no write past either buffer, and what was converted reads back.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "vexa/vexa_pub_int.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    int64_t cap = data[0] % 64;
    const char* text = reinterpret_cast<const char*>(data + 1);
    int64_t len = static_cast<int64_t>(size - 1);
    std::vector<uint8_t> bin(static_cast<size_t>(cap) + 1, 0xEE);
    int64_t count = -1;
    int32_t rc = vexa_char_to_binary(text, len, bin.data(), cap, &count);
    if (bin[static_cast<size_t>(cap)] != 0xEE || count < 0 || count > cap) {
        abort();
    }
    if (rc < 0) {
        return count == 0 ? 0 : (abort(), 0);
    }
    for (int32_t term = 0; term < 2; term++) {
        // Room for all of it, less up to three bytes to cut the text.
        int64_t size_out = 2 * count + term - (data[0] >> 6);
        if (size_out < 0) {
            size_out = 0;
        }
        std::vector<char> hex(static_cast<size_t>(size_out) + 1, '#');
        int64_t out_len = -1;
        vexa_binary_to_char(bin.data(), count, hex.data(), size_out, term, &out_len);
        if (hex[static_cast<size_t>(size_out)] != '#' || out_len < 0 || out_len > size_out) {
            abort();
        }
        std::vector<uint8_t> back(static_cast<size_t>(count) + 1);
        int64_t n2 = 0;
        if (vexa_char_to_binary(hex.data(), out_len, back.data(), count, &n2) < 0 ||
            n2 != out_len / 2 || memcmp(back.data(), bin.data(), static_cast<size_t>(n2)) != 0) {
            abort();
        }
    }
    return 0;
}
