// Unpacks outside bytes as 7-bit packed text, into an exact and a short buffer and
// in place; packing the result again must give bytes that unpack to it.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "xq/cyt.h"

// Traps as soon as a decode or the re-encode returns an unexpected code, length or byte. The first
// decode, into a buffer with guard bytes behind it, becomes the reference that the in-place and
// round-trip results are compared with.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    const uint32_t n = static_cast<uint32_t>(size);
    // The division rounds down: 8 and 9 input bytes both give 7, and a single byte gives 0.
    const uint32_t want = static_cast<uint32_t>(static_cast<uint64_t>(n) * 7 / 8);
    std::vector<uint8_t> out(static_cast<size_t>(want) + 8, 0xEE);
    uint32_t len = 0;
    if (cyt_decode_str(nullptr, data, n, out.data(), want, &len) != 1 || len != want) {
        __builtin_trap();
    }
    for (size_t i = want; i < out.size(); i++) {
        if (out[i] != 0xEE) {
            __builtin_trap();
        }
    }
    // One byte short must be refused with 0; without the want test, want - 1 would wrap to the
    // largest uint32_t.
    if (want > 0 && cyt_decode_str(nullptr, data, n, out.data(), want - 1, &len) != 0) {
        __builtin_trap();
    }
    std::vector<uint8_t> in_place(data, data + size);
    if (cyt_decode_str(nullptr, in_place.data(), n, in_place.data(), n, &len) != 1 ||
        (want > 0 && memcmp(in_place.data(), out.data(), want) != 0)) {
        __builtin_trap();
    }
    // The round trip compares unpacked bytes, not packed with data, since inputs of different
    // lengths can unpack to the same size. The extra byte keeps the vector non-empty when want is
    // 0.
    std::vector<uint8_t> packed(cyt_calc_encode_size(want) + 1);
    uint32_t plen = 0;
    std::vector<uint8_t> back(static_cast<size_t>(want) + 1);
    if (cyt_encode_str(nullptr, out.data(), want, packed.data(),
                       static_cast<uint32_t>(packed.size()), &plen) != 1 ||
        cyt_decode_str(nullptr, packed.data(), plen, back.data(), want, &len) != 1 || len != want ||
        (want > 0 && memcmp(back.data(), out.data(), want) != 0)) {
        __builtin_trap();
    }
    return 0;
}
