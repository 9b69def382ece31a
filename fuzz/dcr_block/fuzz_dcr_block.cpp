// Random registry group and endpoint blocks through the decoders of both registry
// forms: the first input bytes choose the group number, group type and header
// version, the rest fill a group block and an endpoint block. Every text comes back
// terminated inside its field, counts stay within the arrays and the position map
// points back at the endpoint numbers.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "xq/dcr.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    uint16_t g = (uint16_t)(data[0] | data[1] << 8);
    uint16_t type = data[2];
    uint16_t ver = (uint16_t)(0x100 + (data[3] & 0x0F));
    data += 4;
    size -= 4;
    std::vector<uint8_t> grp(DCR_GRP_SIZE, 0), ep(DCR_EP_SIZE, 0);
    size_t n = size < grp.size() ? size : grp.size();
    memcpy(grp.data(), data, n);
    for (size_t i = 0; i < ep.size() && size > 0; i++) {
        ep[i] = data[(i * 7) % size] ^ (uint8_t)i;  // fill the whole block from the input
    }
    dcr_grp_info gi;
    dcr_grp_info_decode(grp.data(), g, &gi);
    if (gi.n_ep > DCR_MAX_EPS || gi.err_n_ep > DCR_MAX_EPS || strlen(gi.name) > DCR_NAME_LEN ||
        gi.grp_seq != g) {
        abort();
    }
    for (int e = 0; e < DCR_MAX_EPS; e++) {
        uint8_t p = gi.pos_map[e];
        if (p != 0xFF && (p >= gi.n_ep || gi.ep_arr[p] != e)) {
            abort();
        }
    }
    dcr_ep_info ei;
    dcr_ep_info_decode(ep.data(), type, ver, &ei);
    if (strlen(ei.name) > DCR_NAME_LEN || strlen(ei.host) > DCR_NAME_LEN ||
        strlen(ei.vip) > DCR_NAME_LEN || strlen(ei.netmask) > DCR_NAME_LEN ||
        strlen(ei.asm_path) > DCR_PATH_LEN || strlen(ei.bak_path) > DCR_PATH_LEN) {
        abort();
    }
    if (ei.vip[0] == '\0' && ei.netmask[0] != '\0') {
        abort();
    }
    if (ei.vip[0] != '\0' && ei.netmask[0] == '\0') {
        abort();
    }
    return 0;
}
