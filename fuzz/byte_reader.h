// The fuzzer's bytes taken from the front, one field after the other; past the
// end every byte reads as zero, so a short input still picks a road and values.
#ifndef XQ_FUZZ_BYTE_READER_H
#define XQ_FUZZ_BYTE_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzReader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n != 0 ? (n--, *p++) : 0; }
    uint16_t u16() { return (uint16_t)(byte() | byte() << 8); }
    // Up to cap of the bytes left, taken whole.
    std::string rest(size_t cap)
    {
        size_t k = n < cap ? n : cap;
        std::string s(reinterpret_cast<const char*>(p), k);
        p += k;
        n -= k;
        return s;
    }
};

#endif
