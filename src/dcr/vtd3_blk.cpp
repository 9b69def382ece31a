/* Decoding of version-3 voting blocks into the endpoint and group records. */
#include <string.h>

#include "xq/cpu.h"
#include "xq/vtd.h"

namespace {

/* The writer stores info_val16 over the tail of the 13-byte date-time, so only
 * its first eight bytes are the writer's. */
constexpr uint32_t kWriteTimeKept = 8;

}  // namespace

extern "C" {

void
vtd3_blk_info_get_low(const uint8_t* buf, vtd_ep_info* info)
{
    memset(info, 0, sizeof(*info));
    const uint8_t* b = buf + VTD_EP_BLK_INFO;
    info->ep_seqno = b[8];
    info->dcr_seqno = b[9];
    memcpy(info->inst_name, b + 10, VTD_NAME_LEN);
    info->guid_ts = cpu_read_lint64(b + 138);
    memcpy(info->write_time, b + 146, kWriteTimeKept);
    info->info_val16 = cpu_read_2bytes(b + 154);
    info->pid = cpu_read_4bytes(b + 158);
    b = buf + VTD_EP_BLK_TS;
    info->ts = cpu_read_lint64(b);
    info->sys_status = cpu_read_4bytes(b + 8);
    info->vtd_status = cpu_read_4bytes(b + 12);
    memcpy(info->ts_info, b + 16, VTD_TS_INFO_LEN);
    info->crash_over = buf[VTD_EP_BLK_CRASH + 8];
    for (int i = 0; i < VTD_MAX_EPS; i++)
        info->link_lost[i] = buf[VTD_EP_BLK_LINK + 8 + i] == 1 ? 1 : 0;
    info->link_lost_b16 = buf[VTD_EP_BLK_LINK + 24];
    info->master_ep = buf[VTD_EP_BLK_MASTER + 8];
    info->work_sta = buf[VTD_EP_BLK_WORK + 8];
}

void
vtd3_group_info_get_low(const uint8_t* buf, vtd_group* grp)
{
    grp->eps_b0 = buf[8];
    grp->eps_b1 = buf[9];
    grp->eps_b2 = buf[10];
    grp->eps_val64 = cpu_read_lint64(buf + 11);
    memcpy(grp->eps_list, buf + 19, VTD_MAX_EPS);
    grp->sta0 = buf[VTD_BLK + 8];
    grp->sta1 = buf[VTD_BLK + 9];
    uint32_t n = grp->n_ep <= VTD_MAX_EPS ? grp->n_ep : VTD_MAX_EPS;
    for (uint32_t e = 0; e < n; e++)
        vtd3_blk_info_get_low(buf + VTD3_EP_STRIDE + (size_t)e * VTD3_EP_STRIDE, &grp->eps[e]);
}

}  // extern "C"
