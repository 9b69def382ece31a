// Outside column-description answers of an export: the first 2 bytes are the
// column count the call hands back, the rest the reply, held in a heap block of
// its exact size. The reader either fills the table entries and the load's names
// or refuses with -65038; it never reads past the reply.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fldr/fexp_int.h"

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
    if (size < 2 || size > (1u << 20)) {
        return 0;
    }
    const uint16_t n_cols = static_cast<uint16_t>(data[0] | (data[1] << 8));
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        return 0;
    }
    auto* inst = static_cast<fldr_inst*>(h);
    inst->opts.silent = 1;
    if (fldr_inst_create_mem(inst) != 0) {
        fldr_free(h);
        return 0;
    }
    fldr_load load;
    memset(&load, 0, sizeof(load));
    fexp_tsk_sys ts = {};
    fexp_init_tsk_sys(&ts, inst, &load);
    std::vector<uint8_t> reply(data + 2, data + size);
    const int32_t rc = fexp_parse_col_info(&ts, reply.empty() ? nullptr : reply.data(),
                                           static_cast<uint32_t>(reply.size()), n_cols);
    if (rc == 0) {
        // Every name is terminated within its field.
        for (uint16_t i = 0; i < ts.table.n_cols; i++) {
            if (memchr(ts.table.cols[i].name, 0, sizeof(ts.table.cols[i].name)) == nullptr) {
                __builtin_trap();
            }
        }
    } else if (rc != FLDR_E_TABLE_INFO && rc != FLDR_E_OUT_OF_MEMORY) {
        __builtin_trap();
    }
    fexp_deinit_tsk_sys(&ts);
    fldr_free(h);
    return 0;
}
