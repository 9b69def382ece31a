// Outside index-list bodies merged twice (OR, then AND): the first four bytes
// are the count the answer claims; the list never holds more entries than whole
// 9-byte entries were given.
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
    if (size < 4 || size > (1u << 20)) {
        return 0;
    }
    uint32_t count;
    memcpy(&count, data, 4);
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        return 0;
    }
    auto* inst = static_cast<fldr_inst*>(h);
    inst->opts.silent = 1;
    std::vector<uint8_t> body(data + 4, data + size);
    uint32_t len = static_cast<uint32_t>(body.size());
    for (int32_t mode = 0; mode < 2; mode++) {
        fldr_parse_index_info(inst, count, body.empty() ? nullptr : body.data(), len, mode);
    }
    if (inst->index_info.n_entries > len / 9) {
        abort();
    }
    fldr_free(h);
    return 0;
}
