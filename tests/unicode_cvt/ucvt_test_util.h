// Helpers shared by the converter tests.
#ifndef XQ_UCVT_TEST_UTIL_H
#define XQ_UCVT_TEST_UTIL_H

#include <cstdint>
#include <string>
#include <vector>

#include "xq/ucvt.h"

using Bytes = std::vector<uint8_t>;

inline std::string
Hex(const Bytes& b)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint8_t c : b) {
        if (!s.empty()) {
            s += ' ';
        }
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// One converter call: result, counts and the bytes written, into a destination
// of exactly `room` bytes (so the address sanitizer sees any write past it).
struct CvtResult {
    int32_t rc;
    uint64_t chars, consumed, written;
    Bytes out;
};

inline CvtResult
Convert(xq_ucvt_fn fn, const Bytes& src, pg_encoding id, uint64_t room)
{
    CvtResult r{};
    std::vector<uint8_t> buf(room);
    // An exact-size copy of the source, so a read past its end is caught too.
    std::vector<uint8_t> in(src);
    r.rc = fn(in.empty() ? nullptr : in.data(), in.size(), id, buf.empty() ? nullptr : buf.data(),
              room, &r.chars, &r.consumed, &r.written);
    if (r.written <= room) {
        r.out.assign(buf.begin(), buf.begin() + (long)r.written);
    }
    return r;
}

// UTF-16 little-endian bytes of the given units.
inline Bytes
U16(std::initializer_list<uint16_t> units)
{
    Bytes b;
    for (uint16_t u : units) {
        b.push_back((uint8_t)(u & 0xFF));
        b.push_back((uint8_t)(u >> 8));
    }
    return b;
}

#endif
