/* Decoding of version-3 voting blocks into the endpoint and group records. */
#include <string.h>

#include "dcr_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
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
    for (int i = 0; i < VTD_MAX_EPS; i++) {
        info->link_lost[i] = buf[VTD_EP_BLK_LINK + 8 + i] == 1 ? 1 : 0;
    }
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
    for (uint32_t e = 0; e < n; e++) {
        vtd3_blk_info_get_low(buf + VTD3_EP_STRIDE + (size_t)e * VTD3_EP_STRIDE, &grp->eps[e]);
    }
}

}  // extern "C"

/* ---- timestamp blocks and the header ---- */

namespace {

constexpr uint16_t kUnknown = 0xFFFF;
/* Group 3's part would lie on the failure-version blocks at 0x34000. */
constexpr uint16_t kMaxGroups3 = 3;

uint64_t
ts_offset(uint16_t g, uint16_t e)
{
    return (uint64_t)g * VTD3_GRP_STRIDE + VTD3_EP_OFF_FIRST + (uint64_t)e * VTD3_EP_STRIDE +
           VTD_EP_BLK_TS;
}

int32_t
write_header(uint16_t n)
{
    alignas(512) uint8_t h[4096];
    memset(h, 0, sizeof(h));
    memcpy(h + 8, VTD_HDR_SIG, 5);
    cpu_write_4bytes(h + 13, VTD3_HDR_FMT);
    cpu_write_2bytes(h + 25, n);
    return vtd3_write_buf(0, h, sizeof(h), 1, nullptr);
}

/* A group's entry of a failure-version block (g below 3: a fifth uint32 would
 * still fit, but no set holds more than three groups). */
bool
fail_ver_slot_ok(uint16_t g)
{
    return 8u + 4u * g + 4u <= VTD3_BLK_OFF_KIND;
}

uint32_t
fail_ver_get(uint64_t off, uint16_t g)
{
    alignas(512) uint8_t b[512];
    if (!fail_ver_slot_ok(g)) {
        return 0;
    }
    int32_t rc = vtd3_read_buf_low(off, b, sizeof(b), 0, 0, nullptr);
    if (rc < 0) {
        elog_report_ex(ELOG_WARNING, "vtd3 failure version read of group %d failed, code = %d", g,
                       rc);
        return 0;
    }
    return cpu_read_4bytes(b + 8 + 4 * g);
}

/* After a failed read nothing is written: the block in hand would be garbage. */
int32_t
fail_ver_set(uint64_t off, uint16_t g, uint32_t v)
{
    alignas(512) uint8_t b[512];
    if (!fail_ver_slot_ok(g)) {
        return -14008;
    }
    int32_t rc = vtd3_read_buf_low(off, b, sizeof(b), 0, 0, nullptr);
    if (rc < 0) {
        return rc;
    }
    cpu_write_4bytes(b + 8 + 4 * g, v);
    return vtd3_write_buf(off, b, sizeof(b), 0, nullptr);
}

int32_t
read_ts_unchecked(uint16_t g, uint16_t e, uint64_t* ts)
{
    return vtd3_blk_timestamp_read(g, e, ts, 1);
}

}  // namespace

extern "C" {

int32_t
vtd3_n_group_validate(uint16_t n)
{
    return n >= 1 && n <= kMaxGroups3 ? 1 : 0;
}

int32_t
vtd3_blk_timestamp_read(uint16_t g, uint16_t e, uint64_t* ts, int32_t no_check)
{
    if (vtd3_sys_get()->version <= 0x3000) {
        return vtd_blk_timestamp_read(g, e, ts);
    }
    alignas(512) uint8_t b[512];
    int32_t rc = vtd3_read_buf_low(ts_offset(g, e), b, sizeof(b), no_check, 0, nullptr);
    if (rc < 0) {
        return rc;
    }
    if (ts != nullptr) {
        *ts = cpu_read_lint64(b);
    }
    return 0;
}

int32_t
vtd3_blk_timestamp_flush(uint16_t g, uint16_t e, uint64_t ts, uint32_t sys_status,
                         uint32_t vtd_status, const char* text, uint64_t* ver)
{
    if (vtd3_sys_get()->version <= 0x3000) {
        return vtd_blk_timestamp_flush(g, e, ts, sys_status, vtd_status);
    }
    alignas(512) uint8_t b[512];
    memset(b, 0, sizeof(b));
    cpu_write_4bytes(b + 8, sys_status);
    cpu_write_4bytes(b + 12, vtd_status);
    if (text != nullptr) {
        memcpy(b + 16, text, strnlen(text, VTD_TS_INFO_LEN));
    }
    cpu_write_4bytes(b + VTD3_BLK_OFF_KIND, VTD3_BLK_KIND_TS);
    if (ver != nullptr) {
        *ver = ts;
    }
    return vtd3_write_buf(ts_offset(g, e), b, sizeof(b), 0, ver);
}

int32_t
vtd3_blk_mal_link_lost_flush(uint16_t g, uint16_t e, uint16_t pos, uint32_t v)
{
    vtd3_sys* s = vtd3_sys_get();
    if (s->version <= 0x3000) {
        return vtd_blk_mal_link_lost_flush(g, e, pos, v);
    }
    /* Flags are positions 0..15; byte 16 of the flags is link_lost_b16. */
    if (pos >= VTD_MAX_EPS && pos != 255) {
        return -14009;
    }
    if (!s->inited) {
        return -14001;
    }
    uint64_t off = ts_offset(g, e) - VTD_EP_BLK_TS + VTD_EP_BLK_LINK;
    alignas(512) uint8_t b[512];
    int32_t rc = 0;
    os_mutex2_enter(&s->link_mutex);
    if (pos == 255) {
        memset(b, 0, sizeof(b));
    } else {
        rc = vtd3_read_buf(off, b, sizeof(b));
        if (rc == 0 && b[8] == 255) {
            memset(b + 8, 0, VTD_MAX_EPS);
        }
        if (rc == 0) {
            b[8 + pos] = 1;
        }
    }
    if (rc == 0) {
        b[24] = (uint8_t)v;
        rc = vtd3_write_buf(off, b, sizeof(b), 0, nullptr);
    }
    os_mutex2_exit(&s->link_mutex);
    return rc;
}

int32_t
vtd3_other_info_init(void)
{
    alignas(512) uint8_t b[1024];
    memset(b, 0, sizeof(b));
    return vtd3_write_buf(VTD3_FAIL_VER_OFF, b, sizeof(b), 1, nullptr);
}

uint32_t
vtd3_grp_fail_ver_get(uint16_t g)
{
    return fail_ver_get(VTD3_FAIL_VER_OFF, g);
}

uint32_t
vtd3_grp_pre_fail_ver_get(uint16_t g)
{
    return fail_ver_get(VTD3_FAIL_VER_PREV_OFF, g);
}

int32_t
vtd3_grp_fail_ver_set(uint16_t g, uint32_t v)
{
    return fail_ver_set(VTD3_FAIL_VER_OFF, g, v);
}

int32_t
vtd3_grp_pre_fail_ver_set(uint16_t g, uint32_t v)
{
    return fail_ver_set(VTD3_FAIL_VER_PREV_OFF, g, v);
}

int32_t
vtd3_check_self_started(uint16_t e, uint16_t g, int32_t* code)
{
    if (vtd3_sys_get()->version <= 0x3000) {
        return vtd_check_self_started(e, g, code);
    }
    return vtd_check_self_started_with(e, g, code, read_ts_unchecked);
}

int32_t
vtd3_check_css_active(uint16_t g, uint16_t e, uint64_t* prev, uint64_t* cur, int32_t counting,
                      uint16_t* count, uint16_t timeout)
{
    if (vtd3_sys_get()->version <= 0x3000) {
        return vtd_check_css_active(g, e, prev, cur, counting, count, timeout);
    }
    return vtd_check_css_active_with(g, e, prev, cur, counting, count, timeout, read_ts_unchecked);
}

int32_t
vtd3_n_group_get(uint16_t* n)
{
    if (n == nullptr) {
        return 0;
    }
    vtd3_sys* s = vtd3_sys_get();
    if (s->n_group == kUnknown) {
        alignas(512) uint8_t h[4096];
        int32_t rc = vtd3_read_buf(0, h, sizeof(h));
        if (rc < 0) {
            return rc;
        }
        s->n_group = cpu_read_2bytes(h + 25);
        if (s->n_group < 1 || s->n_group > VTD_MAX_GROUPS) {
            elog_report_ex(ELOG_INFO, "vtd_n_group_get check fail n_group:%d", s->n_group);
        }
    }
    *n = s->n_group;
    return 0;
}

int32_t
vtd3_n_group_set(uint16_t n)
{
    if (!vtd3_n_group_validate(n)) {
        return -14008;
    }
    int32_t rc = write_header(n);
    if (rc == 0) {
        vtd3_sys_get()->n_group = n;
    }
    return rc;
}

int32_t
vtd3_hdr_set_checksum(void)
{
    uint16_t n = vtd3_sys_get()->n_group;
    if (!vtd3_n_group_validate(n)) {
        return -14008;
    }
    return write_header(n);
}

}  // extern "C"
