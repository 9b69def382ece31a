// Outside site-information bodies in all three forms (the first byte picks the
// form and the message version: ordinary, DPC load, DPC export): the decoder keeps
// a consistent record or none, and never reads past the body, which sits in a heap
// block of its exact size.
#include <stdint.h>
#include <stdlib.h>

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
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        return 0;
    }
    auto* inst = static_cast<fldr_inst*>(h);
    inst->opts.silent = 1;
    inst->svr_msg_version = data[0] % 12;
    inst->server_code = 1;
    inst->opts.local_code = 1;
    std::vector<uint8_t> body(data + 1, data + size);
    const uint8_t* p = body.empty() ? nullptr : body.data();
    const uint32_t len = static_cast<uint32_t>(body.size());
    int32_t rc;
    switch ((data[0] >> 4) % 3) {
    case 0:
        rc = fldr_inst_set_mpp_info(inst, p, len);
        break;
    case 1:
        rc = fldr_inst_set_empp_info(inst, &inst->table, p, len);
        break;
    default:
        inst->opts.mode = 2;
        rc = fldr_inst_set_empp_info(inst, &inst->table, p, len);
        break;
    }
    if (rc != 0 && inst->mpp_info != nullptr) {
        abort();
    }
    if (inst->mpp_info != nullptr && inst->mpp_info->n_sites > FLDR_MPP_SITES_MAX) {
        abort();
    }
    fldr_free(h);
    return 0;
}
