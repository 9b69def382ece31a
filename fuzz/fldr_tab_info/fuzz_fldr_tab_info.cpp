// Outside table-description answers: the first 10 bytes are the header fields
// (column, horizontal and vertical counts, huge type, hash kind, DPC byte,
// message version), the rest the body, held in a heap block of its exact size.
// The decoder either fills the descriptor or refuses; it never reads past.
#include <stdint.h>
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
    if (size < 10 || size > (1u << 20)) {
        return 0;
    }
    fldr_tab_head head{};
    head.n_cols = static_cast<uint16_t>((data[0] | (data[1] << 8)) % 512);
    head.n_hsub = static_cast<uint16_t>((data[2] | (data[3] << 8)) % 64);
    head.n_vsub = static_cast<uint16_t>((data[4] | (data[5] << 8)) % 64);
    head.huge_type = data[6];
    head.hash_kind = data[7];
    head.dpc_mode = 0;
    head.svr_version = static_cast<uint16_t>(data[8] % 14);
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        return 0;
    }
    auto* inst = static_cast<fldr_inst*>(h);
    inst->opts.silent = 1;
    inst->server_code = data[9] % 12 + 1;
    inst->mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "fuzz", nullptr, 1 << 20, 1 << 20, 0,
                                               0, 0, nullptr, __FILE__, __LINE__);
    std::vector<uint8_t> body(data + 10, data + size);
    fldr_decode_tab_info(inst, &inst->table, &head, body.empty() ? nullptr : body.data(),
                         static_cast<uint32_t>(body.size()));
    // The blocks went to the instance's memory, which goes with it.
    inst->table.cols = nullptr;
    inst->table.lob_cols = nullptr;
    fldr_free(h);
    return 0;
}
