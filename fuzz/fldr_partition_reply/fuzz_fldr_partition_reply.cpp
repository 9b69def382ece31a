// Outside partition replies in the three forms the loader reads (the first byte
// picks the reader, the message version and the DPC mode): a reader returns 0 or
// a refusal, never reads past the reply, which sits in a heap block of its exact
// size, and never grows the node table past its 1,024 entries.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fldr/fldr_route.h"

namespace {

// Held as a function-local static below, so the setup runs once, on the first input, and the
// teardown at process exit; the inputs in between share it.
struct Loader {
    Loader() { fldr_comm_init(); }
    ~Loader() { fldr_comm_deinit(nullptr); }
};

// Accepts whatever site it is given and starts nothing, so a reply that names new sites can be
// processed without a real send thread.
int32_t
accept_endpoint(fldr_inst*, fldr_mpp_site*)
{
    return 0;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Loader loader;
    // The first byte is read unconditionally below, and the upper bound keeps the reply length
    // well inside uint32_t.
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        return 0;
    }
    auto* inst = static_cast<fldr_inst*>(h);
    xqenv* env = fldr_get_env();
    inst->opts.silent = 1;
    inst->server_code = 1;
    inst->opts.local_code = 1;
    // Versions 4 to 11. A first byte of 0x1D gives version 9 (low bits 5), dpc_mode 1 (bit 3) and
    // high nibble 1, the interval reader.
    inst->svr_msg_version = static_cast<uint16_t>(4 + (data[0] & 7));
    inst->dpc_mode = (data[0] >> 3) & 1;
    inst->mem = rt_memobj_mem2_pool_create_low(env, "fuzz", nullptr, 1 << 20, 1 << 20, 0, 0, 0,
                                               nullptr, __FILE__, __LINE__);
    fldr_table* t = &inst->table;
    t->n_cols = 3;
    t->cols = static_cast<fldr_table_col*>(
        fldr_mem_alloc(env, inst->mem, sizeof(fldr_table_col) * 3, __FILE__, __LINE__));
    memset(t->cols, 0, sizeof(fldr_table_col) * 3);
    for (uint16_t i = 0; i < 3; i++) {
        t->cols[i].type = 7;
    }
    auto* root = static_cast<fldr_sub_table*>(
        fldr_mem_alloc(env, inst->mem, sizeof(fldr_sub_table), __FILE__, __LINE__));
    memset(root, 0, sizeof(*root));
    root->sub_id = 1;
    root->value_a = 0xFFFFFFFFu;
    root->kind = 6;
    auto* hp = static_cast<fldr_htab_info*>(
        fldr_mem_alloc(env, inst->mem, sizeof(fldr_htab_info), __FILE__, __LINE__));
    memset(hp, 0, sizeof(*hp));
    hp->n_sub = 1;
    // A one-entry array made from the address of a local variable, valid only until this function
    // returns.
    hp->subs = &root;
    t->hp_info = hp;
    t->part_type = 2;
    inst->mpp_info = static_cast<fldr_mpp_info*>(
        fldr_mem_alloc(env, inst->mem, sizeof(fldr_mpp_info), __FILE__, __LINE__));
    memset(inst->mpp_info, 0, sizeof(fldr_mpp_info));
    inst->mpp_info->n_sites = 1;
    inst->mpp_info->sites[0].site_no = 1;
    inst->send_sys.n_eps = 1;
    fldr_send_seam seam{};
    seam.add_send_thread = accept_endpoint;
    fldr_send_set_seam(&seam);
    if (fldr_crt_rt_info(inst) == 0) {
        std::vector<uint8_t> reply(data + 1, data + size);
        const uint8_t* p = reply.empty() ? nullptr : reply.data();
        const uint32_t len = static_cast<uint32_t>(reply.size());
        fldr_sub_table node{};
        // Only nibble 1 starts at offset 4; nibbles 4, 7, 10 and 13 pick the same reader but start
        // at 0.
        uint32_t pos = (data[0] >> 4) == 1 ? 4 : 0;
        const uint32_t start = pos;
        int32_t rc = 0;
        switch ((data[0] >> 4) % 3) {
        case 0:
            rc = fldr_read_htab_info(inst, &node, p, len, &pos);
            // The second reader continues at the offset the first one left, which is meaningful
            // only after a success.
            if (rc == 0) {
                rc = fldr_update_mpp_info_interval(inst, &node, p, len, &pos);
            }
            break;
        case 1:
            rc = fldr_read_interval_info(inst, &node, p, len, &pos);
            break;
        default:
            node.site_no = 2;
            rc = fldr_update_mpp_info_interval(inst, &node, p, len, &pos);
            break;
        }
        // A two-byte reply with start 4 begins past its end, so the position is checked only when
        // the start was inside. The table limits hold after a refusal too.
        if (rc > 1 || (start <= len && pos > len) || inst->mpp_info->n_sites > FLDR_MPP_SITES_MAX ||
            inst->send_sys.n_eps > FLDR_SEND_EP_MAX) {
            abort();
        }
        fldr_drp_htab_rt_info(inst);
    }
    // The seam lives on this stack frame, so it is unset before returning.
    fldr_send_set_seam(nullptr);
    t->hp_info = nullptr;
    fldr_free(h);
    return 0;
}
