// Outside (id, value, length) sequences through fldr_set_attr, then every id read
// back through fldr_get_attr into a buffer of a chosen size: no crash, no read past
// a given length (each value sits in its own heap block of exactly that length), no
// write past the buffer.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fldr/fldr_int.h"

namespace {

struct Loader {
    Loader() { fldr_comm_init(); }
    ~Loader() { fldr_comm_deinit(nullptr); }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Loader loader;
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        return 0;
    }
    size_t pos = 0;
    // Each step: id, form byte, a 16-bit length, then that many bytes.
    while (pos + 4 <= size) {
        int32_t id = data[pos];
        uint8_t form = data[pos + 1];
        size_t len = static_cast<size_t>(data[pos + 2] | (data[pos + 3] << 8));
        pos += 4;
        if (len > size - pos) {
            len = size - pos;
        }
        if ((form & 3) == 0) {
            // A number: the first bytes as a signed value. Its length is 0, so
            // an id that takes an address reads none through it.
            int64_t v = 0;
            memcpy(&v, data + pos, len < 8 ? len : 8);
            if (id == FLDR_ATTR_SKIP || id == FLDR_ATTR_LOAD || id == FLDR_ATTR_ROWS) {
                v = 0;
            }
            fldr_set_attr(h, id, reinterpret_cast<void*>(static_cast<intptr_t>(v)), 0);
        } else if ((form & 3) == 1) {
            // Bytes: the length is bytes for texts, entries for lists.
            bool list = id == FLDR_ATTR_EP || id == FLDR_ATTR_WIDTH;
            size_t n = list ? len / 2 : len;
            std::vector<uint8_t> block(data + pos, data + pos + len);
            if (id == FLDR_ATTR_SKIP || id == FLDR_ATTR_LOAD || id == FLDR_ATTR_ROWS) {
                block.resize(8);  // these read one 64-bit value at the address
            }
            fldr_set_attr(h, id, block.empty() ? nullptr : block.data(), static_cast<int32_t>(n));
        } else if ((form & 3) == 2 && len >= 8) {
            std::vector<uint8_t> block(data + pos, data + pos + 8);
            fldr_set_attr(h, id, block.data(), 0);
        } else {
            fldr_set_attr(h, id, nullptr, static_cast<int32_t>(len) - 128);
        }
        pos += len;
    }
    int32_t cap = size > 0 ? data[0] * 17 : 0;
    for (int32_t id = -1; id <= 96; id++) {
        std::vector<uint8_t> buf(static_cast<size_t>(cap) + 8);
        int32_t out_len = 0;
        // A zero length takes a number whole (8 bytes at most).
        int32_t rc = fldr_get_attr(h, id, buf.data(), cap, &out_len);
        if (rc == 0 && cap > 0 && out_len > cap) {
            abort();
        }
    }
    fldr_free(h);
    return 0;
}
