/* Bit split of the 64-bit packed row id that servers of message version 8 or lower
 * use; the formulas are stated in utl.h. */
#include "xq/utl.h"

namespace {

// The cap of 20 bits keeps the shifts on 1u below in range and, with 44 row bits, leaves exactly 0
// table bits rather than a negative count.
constexpr uint32_t kNodeBitsMax = 20;
constexpr uint32_t kNodeBitsFor48 = 6;

bool
several_nodes(uint32_t max_ep_sites, uint32_t mpp_ini, uint32_t dpc_mode)
{
    return (mpp_ini != 0 || dpc_mode != 0) && max_ep_sites > 1;
}

uint32_t
node_bits(uint32_t max_ep_sites, uint32_t mpp_ini, uint32_t dpc_mode)
{
    if (!several_nodes(max_ep_sites, mpp_ini, dpc_mode)) {
        return 0;
    }
    uint32_t bits = 0;
    // Finds the smallest width with 2^bits at or above max_ep_sites: 4 sites need 2 bits, 5 need
    // 3.
    while (bits < kNodeBitsMax && (1u << bits) < max_ep_sites) {
        bits++;
    }
    return bits;
}

uint32_t
row_bits(uint32_t nb)
{
    return nb <= kNodeBitsFor48 ? 48 : 44;
}

}  // namespace

extern "C" {

uint32_t
utl_rowid_get_n_bits_for_epno_org(uint32_t max_ep_sites, uint32_t mpp_ini, uint32_t dpc_mode)
{
    return node_bits(max_ep_sites, mpp_ini, dpc_mode);
}

uint32_t
utl_rowid_get_n_bits_for_real_org(uint32_t max_ep_sites, uint32_t mpp_ini, uint32_t dpc_mode)
{
    return row_bits(node_bits(max_ep_sites, mpp_ini, dpc_mode));
}

uint32_t
utl_rowid_get_max_hpno_org(uint32_t max_ep_sites, uint32_t mpp_ini, uint32_t dpc_mode)
{
    uint32_t nb = node_bits(max_ep_sites, mpp_ini, dpc_mode);
    // With 5 sites and mpp_ini 1, nb is 3 and 64 - 3 - 48 leaves 13 bits, so the result is 8191. A
    // single node leaves 16 bits, giving 65535.
    uint32_t table_bits = 64 - nb - row_bits(nb);
    return (1u << table_bits) - 1;
}

uint32_t
utl_rowid_get_max_epno_org(uint32_t ep_bits, uint32_t mpp_ini, uint32_t dpc_mode)
{
    (void)mpp_ini;
    (void)dpc_mode;
    if (ep_bits == 0) {
        return 0;
    }
    if (ep_bits > kNodeBitsMax) {
        ep_bits = kNodeBitsMax;
    }
    return (1u << ep_bits) - 1;
}

}  // extern "C"
