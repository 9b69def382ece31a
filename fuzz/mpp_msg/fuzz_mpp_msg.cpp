// Arbitrary bytes as a received MPP record: the first byte picks the form (full
// without or with mail parts, or short) and the rest is the message. A form that
// is refused changes nothing; an accepted one leaves counts and texts in bounds
// and a short form encodes again to the same map.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "xq/cfg_mpp.h"

namespace {

using MppSys = struct mpp_cfg_sys;

std::unique_ptr<MppSys>
fresh()
{
    auto s = std::make_unique<MppSys>();
    memset(s.get(), 0, sizeof *s);
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        s->site_arr[i].seqno = MPP_SEQNO_NONE;
        s->pos_arr[i] = MPP_SEQNO_NONE;
    }
    return s;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    static bool ready = false;
    if (!ready) {
        mal_cfg_sys_pre_init();
        ready = true;
    }
    const uint8_t* msg = data + 1;
    uint32_t len = (uint32_t)(size - 1);
    // Copy the bytes so that a read past the message is caught.
    std::vector<uint8_t> copy(msg, msg + len);
    auto s = fresh();
    auto keep = fresh();
    int32_t rc;
    switch (data[0] % 3) {
    case 0:
        rc = mpp_cfg_ep_info_decode_ex(copy.data(), len, s.get(), 0);
        break;
    case 1:
        rc = mpp_cfg_ep_info_decode_ex(copy.data(), len, s.get(), 1);
        break;
    default:
        rc = mpp_cfg_sys_decode_simple(copy.data(), len, s.get());
        break;
    }
    if (rc < 0) {
        if (memcmp(s.get(), keep.get(), sizeof *s) != 0) {
            abort();
        }
        return 0;
    }
    if (s->n_site > MPP_MAX_SITES || s->n_err > MPP_MAX_SITES) {
        abort();
    }
    for (uint16_t i = 0; i < s->n_site; i++) {
        const mpp_cfg* site = &s->site_arr[s->pos_arr[i]];
        if (memchr(site->service_name, '\0', MPP_NAME_SIZE) == nullptr ||
            memchr(site->mpp_inst_name, '\0', MPP_NAME_SIZE) == nullptr) {
            abort();
        }
    }
    if (data[0] % 3 == 2 && s->n_site <= 100) {
        std::vector<uint8_t> out(mpp_cfg_sys_calc_simple_len(s.get()));
        uint32_t n = 0;
        if (mpp_cfg_sys_encode_simple(s.get(), out.data(), &n) != 0 || n != out.size()) {
            abort();
        }
        auto again = fresh();
        if (mpp_cfg_sys_decode_simple(out.data(), n, again.get()) != 0 ||
            again->n_site != s->n_site ||
            memcmp(again->hash_map, s->hash_map, sizeof s->hash_map) != 0) {
            abort();
        }
    }
    return 0;
}
