/* The version-1 voting disk: the open disk, the retrying block I/O that ends the
 * process when the shared storage is lost, the open and header checks, one
 * operation per block, group and header field, and the liveness checks. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dcr_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os_file.h"
#include "xq/utl.h"
#include "xq/vtd.h"

namespace {

constexpr uint16_t kNoGroup = 0xFFFF;
constexpr uint32_t kMaxDelayMs = 32;
constexpr uint32_t kHaltSleepMs = 2000;
constexpr uint16_t kLinkClearAll = 255;
constexpr uint8_t kLinkUnset = 255;
constexpr int32_t kInitModeNoCrash = 4;

int32_t g_vtd_handle = -1;
int32_t g_vtd_type = OS_FILE_TYPE_NORMAL;
uint16_t g_n_group = kNoGroup;
uint32_t g_vtd_ver = 0;
char g_vtd_path[DCR_PATH_LEN + 1];
os_mutex2 g_vtd_spin;
os_mutex2 g_vtd_link_mutex;
bool g_mutexes = false;

const char kReadLost[] =
    "[!!!KLT INFO!!!]failed to read voting disk, suggest to check shared storage.";
const char kWriteLost[] =
    "[!!!KLT INFO!!!]failed to write voting disk, suggest to check shared storage";

uint64_t
shift()
{
    return g_vtd_ver == DCR_DISK_VER_SHIFTED ? DCR_DISK_SHIFT : 0;
}

uint64_t
grp_area(uint16_t g)
{
    return (uint64_t)vtd_asm_head_size + (uint64_t)g * VTD_GRP_STRIDE;
}

uint64_t
ep_area(uint16_t g, uint16_t e)
{
    return grp_area(g) + VTD_EP_OFF_FIRST + (uint64_t)e * VTD_EP_STRIDE;
}

/* One attempt of a write; a distributed-file-system handle is written in 512-byte
 * pieces and *next keeps the first piece still to go, so a retry resumes there. */
int32_t
write_attempt(int32_t h, uint64_t pos, const uint8_t* buf, uint32_t len, uint32_t* next)
{
    if (h < 0 || (h & OS_DFS_HANDLE_BIT) == 0) {
        return dcr_io_write(h, (int64_t)pos, buf, len);
    }
    while (*next < len) {
        uint32_t n = len - *next < VTD_BLK ? len - *next : VTD_BLK;
        if (!dcr_io_write(h, (int64_t)(pos + *next), buf + *next, n)) {
            return 0;
        }
        *next += n;
    }
    return 1;
}

void
io_retry(bool write, uint64_t off, uint8_t* rbuf, const uint8_t* wbuf, uint32_t len)
{
    uint64_t pos = off + shift();
    uint32_t next = 0;
    for (uint32_t delay = 1;; delay *= 2) {
        os_mutex2_enter(&g_vtd_spin);
        int32_t ok = write ? write_attempt(g_vtd_handle, pos, wbuf, len, &next)
                           : dcr_io_read(g_vtd_handle, (int64_t)pos, rbuf, len);
        os_mutex2_exit(&g_vtd_spin);
        if (ok) {
            return;
        }
        if (delay > kMaxDelayMs) {
            if (write) {
                xq_sys_halt_low_inner(kWriteLost, -14003, 0, -1);
            }
            xq_sys_halt_low_inner(kReadLost, -14000, 0, -1);
        }
        os_thread_sleep(delay);
    }
}

struct Blk {
    alignas(VTD_BLK) uint8_t b[VTD_BLK];
    Blk() { memset(b, 0, sizeof(b)); }
};

int32_t
read_blk(uint64_t off, Blk& blk)
{
    return vtd_read_buf(off, blk.b, VTD_BLK);
}

int32_t
write_blk(uint64_t off, const Blk& blk)
{
    return vtd_write_buf(off, blk.b, VTD_BLK);
}

void
build_hdr(uint8_t* h, uint16_t n)
{
    memset(h, 0, VTD_HDR_SIZE);
    memcpy(h, VTD_HDR_SIG, 5);
    cpu_write_4bytes(h + VTD_HDR_OFF_FMT, VTD_HDR_FMT_V1);
    cpu_write_2bytes(h + VTD_HDR_OFF_N_GROUP, n);
    cpu_write_4bytes(h + VTD_HDR_OFF_CHECKSUM, dcr_checksum(h, VTD_HDR_OFF_CHECKSUM));
}

int32_t
write_hdr(uint16_t n)
{
    alignas(VTD_BLK) uint8_t h[VTD_HDR_SIZE];
    build_hdr(h, n);
    return vtd_write_buf((uint64_t)vtd_asm_head_size, h, VTD_HDR_SIZE);
}

/* The eight blocks of an endpoint area from a record, with the initial command
 * values. */
void
build_ep(const vtd_ep_info* in, uint8_t* buf)
{
    memset(buf, 0, VTD_EP_INFO_IO);
    uint8_t* b = buf + VTD_EP_BLK_INFO;
    b[0] = in->ep_seqno;
    b[1] = in->dcr_seqno;
    memcpy(b + 2, in->inst_name, strnlen(in->inst_name, VTD_NAME_LEN));
    cpu_write_lint64(b + 130, in->guid_ts);
    cpu_write_2bytes(b + 138, in->info_val16);
    cpu_write_4bytes(b + 142, in->pid);
    b = buf + VTD_EP_BLK_TS;
    cpu_write_lint64(b, in->ts);
    cpu_write_4bytes(b + 8, in->sys_status);
    cpu_write_4bytes(b + 12, in->vtd_status);
    b = buf + VTD_EP_BLK_REQ;
    cpu_write_lint64(b, UINT64_MAX);
    b[18] = 255;
    b[19] = 255;
    b = buf + VTD_EP_BLK_RES;
    cpu_write_4bytes(b + 4, 100);
    buf[VTD_EP_BLK_CRASH] = in->crash_over;
    memcpy(buf + VTD_EP_BLK_LINK, in->link_lost, VTD_MAX_EPS);
    buf[VTD_EP_BLK_LINK + 16] = 1;
    buf[VTD_EP_BLK_MASTER] = in->master_ep;
    buf[VTD_EP_BLK_WORK] = in->work_sta;
}

}  // namespace

extern "C" {

int32_t vtd_asm_head_size = VTD_HEAD_SIZE_DEFAULT;

void
vtd_asm_head_size_set(int32_t size)
{
    vtd_asm_head_size = size;
}

void
vtd_enter(void)
{
    if (g_mutexes) {
        os_mutex2_enter(&g_vtd_spin);
    }
}

void
vtd_exit(void)
{
    if (g_mutexes) {
        os_mutex2_exit(&g_vtd_spin);
    }
}

void
vtd_set_disk_version_ex(uint32_t version)
{
    g_vtd_ver = version;
}

int32_t
vtd_set_disk_version(int32_t ignored)
{
    (void)ignored;
    Blk id;
    int32_t rc = read_blk(0, id);
    if (rc < 0) {
        return rc;
    }
    if (cpu_read_4bytes(id.b + DCR_ID_OFF_MAGIC) == DCR_DISK_MAGIC &&
        dcr_id_block_checksum_ok(id.b) &&
        cpu_read_4bytes(id.b + DCR_ID_OFF_VERSION) == DCR_DISK_VER_SHIFTED) {
        g_vtd_ver = DCR_DISK_VER_SHIFTED;
    }
    return 0;
}

int32_t
vtd_file_is_dcr_vote(const char* path, uint16_t kind)
{
    return dcr_file_is_dcr_vote(path, kind);
}

int32_t
vtd_get_parent_dir(const char* path, char* out)
{
    if (dcr_get_parent_dir(path, out)) {
        return 1;
    }
    xq_strncpy(out, path != nullptr ? path : "", DCR_PATH_LEN);
    return 0;
}

int32_t
vtd_check_dcr_vtd_is_multi(const char* path, uint16_t kind)
{
    char dir[DCR_PATH_LEN + 1];
    if (path == nullptr || !vtd_get_parent_dir(path, dir) || dir[0] == '\0') {
        return 0;
    }
    return dcr_multi_disk_scan(nullptr, dir, path, kind);
}

int32_t
vtd_sys_open(const char* path, int32_t check)
{
    if (g_vtd_handle != -1) {
        aq_fprintf_inner(stderr, "VOTE DISK (%s) has been opened!\n", g_vtd_path);
        return -14007;
    }
    if (path == nullptr || !os_file_is_exist(path)) {
        aq_fprintf_inner(stderr, "VOTE DISK not exist, please check and try again!\n");
        return -14006;
    }
    if (vtd_check_dcr_vtd_is_multi(path, DCR_KIND_VOTING)) {
        aq_fprintf_inner(stderr, "VOTE DISK more than one in load path!\n");
        return -11055;
    }
    int32_t h =
        os_file_open_real(path, OS_FILE_MODE_READ_WRITE, DCR_OPEN_FLAGS, __FILE__, __LINE__);
    if (h == -1) {
        aq_fprintf_inner(stderr, "VOTE DISK (%s) open failed!\n", path);
        return -4546;
    }
    g_vtd_handle = h;
    g_vtd_type = os_file_type_via_id(h);
    if (!g_mutexes) {
        os_mutex2_create(&g_vtd_spin);
        os_mutex2_create(&g_vtd_link_mutex);
        g_mutexes = true;
    }
    xq_strncpy(g_vtd_path, path, DCR_PATH_LEN);
    int32_t rc = vtd_set_disk_version(0);
    if (rc < 0) {
        return rc;
    }
    return check == 1 ? vtd_hdr_check_checksum() : rc;
}

void
vtd_close(void)
{
    if (g_vtd_handle != -1) {
        os_file_close(g_vtd_handle);
        g_vtd_handle = -1;
    }
    g_vtd_path[0] = '\0';
}

int32_t
vtd_sys_close(void)
{
    g_n_group = kNoGroup;
    g_vtd_path[0] = '\0';
    if (g_vtd_handle != -1) {
        vtd_close();
        if (g_mutexes) {
            os_mutex2_free(&g_vtd_spin);
            os_mutex2_free(&g_vtd_link_mutex);
            g_mutexes = false;
        }
    }
    return 0;
}

int32_t
vtd_read_buf(uint64_t off, uint8_t* buf, uint32_t len)
{
    if (g_vtd_handle == -1) {
        return -14001;
    }
    io_retry(false, off, buf, nullptr, len);
    return 0;
}

int32_t
vtd_write_buf(uint64_t off, const uint8_t* buf, uint32_t len)
{
    if (g_vtd_handle == -1) {
        return -14001;
    }
    io_retry(true, off, nullptr, buf, len);
    if (g_vtd_type != OS_FILE_TYPE_RAW && !os_file_flush(g_vtd_handle)) {
        return -14003;
    }
    return 0;
}

/* ---- endpoint blocks ---- */

int32_t
vtd_blk_timestamp_read(uint16_t g, uint16_t e, uint64_t* ts)
{
    Blk blk;
    int32_t rc = read_blk(ep_area(g, e) + VTD_EP_BLK_TS, blk);
    if (rc == 0 && ts != nullptr) {
        *ts = cpu_read_lint64(blk.b);
    }
    return rc;
}

int32_t
vtd_blk_timestamp_flush(uint16_t g, uint16_t e, uint64_t ts, uint32_t sys_status,
                        uint32_t vtd_status)
{
    Blk blk;
    cpu_write_lint64(blk.b, ts);
    cpu_write_4bytes(blk.b + 8, sys_status);
    cpu_write_4bytes(blk.b + 12, vtd_status);
    return write_blk(ep_area(g, e) + VTD_EP_BLK_TS, blk);
}

int32_t
vtd_blk_master_ep_read(uint16_t g, uint16_t e, uint8_t* b)
{
    Blk blk;
    int32_t rc = read_blk(ep_area(g, e) + VTD_EP_BLK_MASTER, blk);
    if (rc == 0 && b != nullptr) {
        *b = blk.b[0];
    }
    return rc;
}

int32_t
vtd_blk_master_ep_flush(uint16_t g, uint16_t e, uint8_t b)
{
    Blk blk;
    blk.b[0] = b;
    return write_blk(ep_area(g, e) + VTD_EP_BLK_MASTER, blk);
}

int32_t
vtd_blk_req_cmd_read(uint16_t g, uint16_t e, uint64_t* cmd_seq, int16_t* cmd_code,
                     uint64_t* cmd_arg, uint8_t* cmd_b1, uint8_t* cmd_b2, uint8_t* list)
{
    Blk blk;
    int32_t rc = read_blk(ep_area(g, e) + VTD_EP_BLK_REQ, blk);
    if (rc < 0) {
        return rc;
    }
    if (cmd_seq != nullptr) {
        *cmd_seq = cpu_read_lint64(blk.b);
    }
    if (cmd_code != nullptr) {
        *cmd_code = (int16_t)cpu_read_2bytes(blk.b + 8);
    }
    if (cmd_arg != nullptr) {
        *cmd_arg = cpu_read_lint64(blk.b + 10);
    }
    if (cmd_b1 != nullptr) {
        *cmd_b1 = blk.b[18];
    }
    if (cmd_b2 != nullptr) {
        *cmd_b2 = blk.b[19];
    }
    if (list != nullptr) {
        memcpy(list, blk.b + 20, VTD_MAX_EPS);
    }
    return 0;
}

int32_t
vtd_blk_req_cmd_flush(uint16_t g, uint64_t cmd_seq, uint16_t e, int16_t cmd_code, uint64_t cmd_arg,
                      uint8_t cmd_b1, uint8_t cmd_b2, const uint8_t* list)
{
    Blk blk;
    uint64_t off = ep_area(g, e) + VTD_EP_BLK_REQ;
    /* Without a list the stored one stays: the block is read first. */
    if (list == nullptr) {
        int32_t rc = read_blk(off, blk);
        if (rc < 0) {
            return rc;
        }
    }
    cpu_write_lint64(blk.b, cmd_seq);
    cpu_write_2bytes(blk.b + 8, (uint16_t)cmd_code);
    cpu_write_lint64(blk.b + 10, cmd_arg);
    blk.b[18] = cmd_b1;
    blk.b[19] = cmd_b2;
    if (list != nullptr) {
        memcpy(blk.b + 20, list, VTD_MAX_EPS);
    }
    return write_blk(off, blk);
}

int32_t
vtd_blk_res_cmd_read(uint16_t g, uint16_t e, uint16_t* res_w1, uint16_t* res_w2, uint32_t* res_code,
                     uint64_t* res_val)
{
    Blk blk;
    int32_t rc = read_blk(ep_area(g, e) + VTD_EP_BLK_RES, blk);
    if (rc < 0) {
        return rc;
    }
    if (res_w1 != nullptr) {
        *res_w1 = cpu_read_2bytes(blk.b);
    }
    if (res_w2 != nullptr) {
        *res_w2 = cpu_read_2bytes(blk.b + 2);
    }
    if (res_code != nullptr) {
        *res_code = cpu_read_4bytes(blk.b + 4);
    }
    if (res_val != nullptr) {
        *res_val = cpu_read_lint64(blk.b + 8);
    }
    return 0;
}

int32_t
vtd_blk_res_cmd_flush(uint16_t g, uint16_t e, uint16_t res_w1, uint16_t res_w2, uint32_t res_code,
                      uint64_t res_val)
{
    Blk blk;
    cpu_write_2bytes(blk.b, res_w1);
    cpu_write_2bytes(blk.b + 2, res_w2);
    cpu_write_4bytes(blk.b + 4, res_code);
    cpu_write_lint64(blk.b + 8, res_val);
    return write_blk(ep_area(g, e) + VTD_EP_BLK_RES, blk);
}

int32_t
vtd_blk_crash_over_read(uint16_t g, uint16_t e, uint8_t* flag)
{
    Blk blk;
    int32_t rc = read_blk(ep_area(g, e) + VTD_EP_BLK_CRASH, blk);
    if (rc == 0 && flag != nullptr) {
        *flag = blk.b[0] == 1 ? 1 : 0;
    }
    return rc;
}

int32_t
vtd_blk_crash_over_flush(uint16_t g, uint16_t e, uint32_t v)
{
    Blk blk;
    blk.b[0] = (uint8_t)v;
    return write_blk(ep_area(g, e) + VTD_EP_BLK_CRASH, blk);
}

int32_t
vtd_blk_mal_link_lost_flush(uint16_t g, uint16_t e, uint16_t pos, uint32_t v)
{
    /* Byte 16 is link_lost_b16 and the rest of the block is not a flag. */
    if (pos >= VTD_MAX_EPS && pos != kLinkClearAll) {
        return -14009;
    }
    if (g_vtd_handle == -1) {
        return -14001;
    }
    uint64_t off = ep_area(g, e) + VTD_EP_BLK_LINK;
    Blk blk;
    os_mutex2_enter(&g_vtd_link_mutex);
    int32_t rc = read_blk(off, blk);
    if (rc == 0) {
        if (blk.b[0] == kLinkUnset || pos == kLinkClearAll) {
            memset(blk.b, 0, VTD_MAX_EPS);
        }
        if (pos != kLinkClearAll) {
            blk.b[pos] = 1;
        }
        blk.b[16] = (uint8_t)v;
        rc = write_blk(off, blk);
    }
    os_mutex2_exit(&g_vtd_link_mutex);
    return rc;
}

int32_t
vtd_blk_work_sta_flush(uint16_t g, uint16_t e, uint32_t ignored, uint8_t v)
{
    (void)ignored;
    Blk blk;
    blk.b[0] = v;
    return write_blk(ep_area(g, e) + VTD_EP_BLK_WORK, blk);
}

void
vtd_blk_info_get_low(const uint8_t* buf, vtd_ep_info* info)
{
    memset(info, 0, sizeof(*info));
    const uint8_t* b = buf + VTD_EP_BLK_INFO;
    info->ep_seqno = b[0];
    info->dcr_seqno = b[1];
    memcpy(info->inst_name, b + 2, VTD_NAME_LEN);
    info->inst_name[VTD_NAME_LEN] = '\0';
    info->guid_ts = cpu_read_lint64(b + 130);
    info->info_val16 = cpu_read_2bytes(b + 138);
    info->pid = cpu_read_4bytes(b + 142);
    b = buf + VTD_EP_BLK_TS;
    info->ts = cpu_read_lint64(b);
    info->sys_status = cpu_read_4bytes(b + 8);
    info->vtd_status = cpu_read_4bytes(b + 12);
    info->crash_over = buf[VTD_EP_BLK_CRASH];
    for (int i = 0; i < VTD_MAX_EPS; i++) {
        uint8_t f = buf[VTD_EP_BLK_LINK + i];
        info->link_lost[i] = f == 1 ? 1 : 0;
    }
    info->link_lost_b16 = buf[VTD_EP_BLK_LINK + 16];
    info->master_ep = buf[VTD_EP_BLK_MASTER];
    info->work_sta = buf[VTD_EP_BLK_WORK];
}

int32_t
vtd_blk_info_get(uint16_t g, uint16_t e, vtd_ep_info* info)
{
    alignas(VTD_BLK) uint8_t buf[VTD_EP_INFO_IO];
    int32_t rc = vtd_read_buf(ep_area(g, e), buf, VTD_EP_INFO_IO);
    if (rc < 0) {
        return rc;
    }
    vtd_blk_info_get_low(buf, info);
    return 0;
}

int32_t
vtd_blk_info_flush(uint16_t g, uint16_t e, const vtd_ep_info* info)
{
    alignas(VTD_BLK) uint8_t buf[VTD_EP_INFO_IO];
    build_ep(info, buf);
    return vtd_write_buf(ep_area(g, e), buf, VTD_EP_INFO_IO);
}

void
vtd_guid_ts_gen(uint64_t old, uint64_t* out)
{
    uint64_t v;
    do {
        double r1 = utl_rand();
        double r2 = utl_rand();
        uint32_t t = (uint32_t)xq_get_tick_count();
        double d = fma(r1, (double)t, r2);
        /* Outside the range of the integer the conversion is undefined. */
        v = d >= 0.0 && d < 18446744073709551616.0 ? (uint64_t)d : 0;
    } while (v == 0 || v == old);
    *out = v;
}

int32_t
vtd_blk_info_init(uint16_t g, uint16_t e, uint64_t* guid, uint32_t sys_status, int32_t mode,
                  uint16_t val16)
{
    uint64_t id = UINT64_MAX;
    if (guid != nullptr) {
        *guid = id;
    }
    vtd_ep_info info;
    int32_t rc = vtd_blk_info_get(g, e, &info);
    if (rc < 0) {
        return rc;
    }
    if (info.ep_seqno != e) {
        return -14009;
    }
    vtd_guid_ts_gen(info.guid_ts, &id);
    if (guid != nullptr) {
        *guid = id;
    }
    info.guid_ts = info.ts = id;
    info.info_val16 = val16;
    info.sys_status = sys_status;
    info.pid = (uint32_t)os_prcs_get_cur_id();
    if ((info.vtd_status & 0xFFu) == VTD_STATUS_SYSHALT) {
        os_thread_sleep(kHaltSleepMs);
    }
    info.master_ep = 255;
    info.work_sta = 0;
    info.crash_over = mode == kInitModeNoCrash ? 0 : 1;
    memset(info.link_lost, 0, sizeof(info.link_lost));
    return vtd_blk_info_flush(g, e, &info);
}

/* ---- groups and header ---- */

int32_t
vtd_group_binfo_read(uint16_t g, uint16_t* grp_type, uint8_t* n_ep)
{
    Blk blk;
    int32_t rc = read_blk(grp_area(g) + VTD_GRP_OFF_BINFO, blk);
    if (rc < 0) {
        return rc;
    }
    if (grp_type != nullptr) {
        *grp_type = cpu_read_2bytes(blk.b);
        if (*grp_type < 2 || *grp_type > 4) {
            elog_st_report(609, 2, (int)g, "group_type");
            return -14009;
        }
    }
    if (n_ep != nullptr) {
        *n_ep = blk.b[2];
        if ((uint8_t)(*n_ep - 1) >= VTD_MAX_EPS) {
            elog_st_report(609, 2, (int)g, "seqno");
            return -14009;
        }
    }
    return 0;
}

int32_t
vtd_group_binfo_flush(uint16_t g, uint16_t grp_type, uint8_t n_ep)
{
    Blk blk;
    cpu_write_2bytes(blk.b, grp_type);
    cpu_write_2bytes(blk.b + 2, n_ep);
    return write_blk(grp_area(g) + VTD_GRP_OFF_BINFO, blk);
}

int32_t
vtd_group_eps_read(uint16_t g, uint8_t* eps_b0, uint8_t* eps_b1, uint8_t* list, uint8_t* eps_b2,
                   uint64_t* eps_val64)
{
    Blk blk;
    read_blk(grp_area(g) + VTD_GRP_OFF_EPS, blk);
    if (eps_b0 != nullptr) {
        *eps_b0 = blk.b[0];
    }
    if (eps_b1 != nullptr) {
        *eps_b1 = blk.b[1];
    }
    if (eps_b2 != nullptr) {
        *eps_b2 = blk.b[2];
    }
    if (eps_val64 != nullptr) {
        *eps_val64 = cpu_read_lint64(blk.b + 3);
    }
    if (list != nullptr) {
        memcpy(list, blk.b + 11, VTD_MAX_EPS);
    }
    return 0;
}

int32_t
vtd_group_eps_flush(uint16_t g, uint8_t eps_b0, uint8_t eps_b1, const uint8_t* list, uint8_t eps_b2,
                    uint64_t eps_val64)
{
    Blk blk;
    blk.b[0] = eps_b0;
    blk.b[1] = eps_b1;
    blk.b[2] = eps_b2;
    cpu_write_lint64(blk.b + 3, eps_val64);
    if (list != nullptr) {
        memcpy(blk.b + 11, list, VTD_MAX_EPS);
    }
    return write_blk(grp_area(g) + VTD_GRP_OFF_EPS, blk);
}

int32_t
vtd_group_stas_read(uint16_t g, uint8_t* sta0, uint8_t* sta1)
{
    Blk blk;
    int32_t rc = read_blk(grp_area(g) + VTD_GRP_OFF_STAS, blk);
    if (rc == 0) {
        *sta0 = blk.b[0];
        *sta1 = blk.b[1];
    }
    return rc;
}

int32_t
vtd_group_stas_flush(uint16_t g, uint8_t sta0, uint8_t sta1)
{
    Blk blk;
    blk.b[0] = sta0;
    blk.b[1] = sta1;
    return write_blk(grp_area(g) + VTD_GRP_OFF_STAS, blk);
}

int32_t
vtd_group_hdr_flush(const vtd_group* grp)
{
    int32_t rc = vtd_group_binfo_flush(grp->grp_seq, grp->group_type, grp->n_ep);
    if (rc == 0) {
        rc = vtd_group_eps_flush(grp->grp_seq, grp->eps_b0, grp->eps_b1, grp->eps_list, grp->eps_b2,
                                 grp->eps_val64);
    }
    if (rc == 0) {
        rc = vtd_group_stas_flush(grp->grp_seq, grp->sta0, grp->sta1);
    }
    return rc;
}

void
vtd_group_info_get_low(const uint8_t* buf, vtd_group* grp)
{
    grp->eps_b0 = buf[0];
    grp->eps_b1 = buf[1];
    grp->eps_b2 = buf[2];
    grp->eps_val64 = cpu_read_lint64(buf + 3);
    memcpy(grp->eps_list, buf + 11, VTD_MAX_EPS);
    grp->sta0 = buf[VTD_BLK];
    grp->sta1 = buf[VTD_BLK + 1];
    uint32_t n = grp->n_ep <= VTD_MAX_EPS ? grp->n_ep : VTD_MAX_EPS;
    for (uint32_t e = 0; e < n; e++) {
        vtd_blk_info_get_low(buf + 4096 + (size_t)e * VTD_EP_STRIDE, &grp->eps[e]);
    }
}

int32_t
vtd_group_info_get(uint16_t g, vtd_group* grp)
{
    int32_t rc = vtd_group_binfo_read(g, &grp->group_type, &grp->n_ep);
    if (rc < 0) {
        return rc;
    }
    uint32_t len = (uint32_t)grp->n_ep * VTD_EP_STRIDE + 4096;
    uint8_t* buf = (uint8_t*)aligned_alloc(VTD_BLK, len);
    if (buf == nullptr) {
        return -503;
    }
    rc = vtd_read_buf(grp_area(g) + VTD_GRP_OFF_EPS, buf, len);
    if (rc == 0) {
        vtd_group_info_get_low(buf, grp);
        grp->grp_seq = g;
    }
    free(buf);
    return rc;
}

int32_t
vtd_n_group_get(uint16_t* n)
{
    if (n == nullptr) {
        return 0;
    }
    int32_t rc = 0;
    if (g_n_group == kNoGroup) {
        alignas(VTD_BLK) uint8_t h[VTD_HDR_SIZE];
        rc = vtd_read_buf((uint64_t)vtd_asm_head_size, h, VTD_HDR_SIZE);
        if (rc == 0) {
            g_n_group = cpu_read_2bytes(h + VTD_HDR_OFF_N_GROUP);
        }
    }
    *n = g_n_group;
    return rc;
}

int32_t
vtd_n_group_set(uint16_t n)
{
    if (n < 1 || n > VTD_MAX_GROUPS) {
        return -14008;
    }
    int32_t rc = write_hdr(n);
    if (rc == 0) {
        g_n_group = n;
    }
    return rc;
}

int32_t
vtd_hdr_set_checksum(void)
{
    /* An unknown count would be stored as 0xFFFF groups. */
    if (g_n_group == kNoGroup) {
        return -14008;
    }
    return write_hdr(g_n_group);
}

int32_t
vtd_hdr_check_checksum(void)
{
    Blk id;
    int32_t rc = read_blk(0, id);
    if (rc < 0) {
        return rc;
    }
    if (cpu_read_4bytes(id.b + DCR_ID_OFF_VERSION) < DCR_DISK_VER_CHECKSUM ||
        cpu_read_4bytes(id.b + DCR_ID_OFF_MAGIC) != DCR_DISK_MAGIC) {
        return 0;
    }
    uint32_t stored = cpu_read_4bytes(id.b + DCR_ID_OFF_CHECKSUM);
    if (stored != 0 && !dcr_id_block_checksum_ok(id.b)) {
        aq_fprintf_inner(stderr, "Check vote disk checksum failed\n");
        return -13217;
    }
    uint16_t kind = cpu_read_2bytes(id.b + DCR_ID_OFF_KIND);
    if (kind != DCR_ID_KIND_VOTING) {
        aq_fprintf_inner(stderr, "Check vote disk group_id:[%d] failed, expected id:[%d].\n", kind,
                         DCR_ID_KIND_VOTING);
        return -13217;
    }
    alignas(VTD_BLK) uint8_t h[VTD_HDR_SIZE];
    rc = vtd_read_buf((uint64_t)vtd_asm_head_size, h, VTD_HDR_SIZE);
    if (rc < 0) {
        return rc;
    }
    if (cpu_read_2bytes(h + VTD_HDR_OFF_N_GROUP) == 0) {
        aq_fprintf_inner(stderr,
                         "Vote disk check n_group:[0] failed, please check and try again.\n");
        return -13217;
    }
    if (cpu_read_4bytes(h + VTD_HDR_OFF_FMT) == VTD_HDR_FMT_V1) {
        if (xq_strnicmp((const char*)h, VTD_HDR_SIG, 5) != 0) {
            aq_fprintf_inner(stderr, "Vote disk check sig failed, please check and try again.\n");
            return -13217;
        }
        if (cpu_read_4bytes(h + VTD_HDR_OFF_CHECKSUM) != dcr_checksum(h, VTD_HDR_OFF_CHECKSUM)) {
            aq_fprintf_inner(stderr,
                             "Vote disk check checksum failed, please check and try again.\n");
            return -13217;
        }
    }
    return 0;
}

int32_t
vtd_group_init(uint16_t g, vtd_group* grp, int32_t strict)
{
    memset(grp, 0, sizeof(*grp));
    uint16_t n = kNoGroup;
    int32_t rc = vtd_n_group_get(&n);
    if (rc < 0 || g >= n) {
        aq_fprintf_inner(stderr, "vtd_group_init check group seq failed, please check and retry\n");
        xq_sys_halt("vtd_group_init check group seq failed, please check and retry", -14009);
    }
    grp->grp_seq = g;
    rc = vtd_group_binfo_read(g, &grp->group_type, &grp->n_ep);
    if (rc < 0 && strict == 1) {
        aq_fprintf_inner(stderr,
                         "vtd_group_init check group info failed, please check and retry\n");
        xq_sys_halt("vtd_group_init check group info failed, please check and retry", -14009);
    }
    grp->eps_b0 = 255;
    grp->eps_b1 = 0;
    memset(grp->eps_list, 255, sizeof(grp->eps_list));
    grp->eps_b2 = 255;
    grp->eps_val64 = 0;
    grp->sta0 = grp->group_type == DCR_GRP_TYPE_CSS ? 0 : 1;
    grp->sta1 = 0;
    for (vtd_ep_info& ep : grp->eps) {
        ep.ep_seqno = 255;
        ep.dcr_seqno = 255;
        ep.inst_name[0] = '\0';
        ep.master_ep = 255;
        ep.crash_over = 0;
        ep.sys_status = VTD_EP_STATUS_SHUTDOWN;
    }
    return 0;
}

/* ---- liveness ---- */

int32_t
vtd_check_self_started(uint16_t e, uint16_t g, int32_t* code)
{
    return vtd_check_self_started_with(e, g, code, vtd_blk_timestamp_read);
}

int32_t
vtd_check_css_active(uint16_t g, uint16_t e, uint64_t* prev, uint64_t* cur, int32_t counting,
                     uint16_t* count, uint16_t timeout)
{
    return vtd_check_css_active_with(g, e, prev, cur, counting, count, timeout,
                                     vtd_blk_timestamp_read);
}

int32_t
vtd_check_self_started_with(uint16_t e, uint16_t g, int32_t* code, vtd_ts_read_fn read_ts)
{
    uint64_t t0 = 0;
    int32_t rc = read_ts(g, e, &t0);
    if (rc < 0) {
        if (code != nullptr) {
            *code = rc;
        }
        return 0;
    }
    os_thread_sleep(1000);
    for (int i = 0; i < 4; i++) {
        uint64_t t = 0;
        rc = read_ts(g, e, &t);
        if (rc < 0) {
            if (code != nullptr) {
                *code = rc;
            }
            return 0;
        }
        if (t != t0) {
            return 1;
        }
        os_thread_sleep(500);
    }
    return 0;
}

int32_t
vtd_check_css_active_with(uint16_t g, uint16_t e, uint64_t* prev, uint64_t* cur, int32_t counting,
                          uint16_t* count, uint16_t timeout, vtd_ts_read_fn read_ts)
{
    uint64_t held = *prev;
    *prev = *cur;
    *cur = held;
    int32_t rc = read_ts(g, e, cur);
    if (rc < 0) {
        elog_report_ex(ELOG_WARNING, "unable to access VOTE DISK, code=%d", rc);
    }
    if (*cur != *prev) {
        *count = 0;
        return 1;
    }
    if (!counting) {
        return 1;
    }
    *count = (uint16_t)(*count + 1);
    if (*count > timeout) {
        elog_report_ex(ELOG_ERROR, "check css is not active, err_cnt(%d) > timeout(%d), halt now!",
                       *count, timeout);
        return 0;
    }
    if (*count % 10 == 0) {
        elog_report_ex(ELOG_WARNING,
                       "Local CSS has not been detected for about %d seconds, new "
                       "timestamp:%llu, instance may halt after %d seconds",
                       *count, (unsigned long long)*cur, (int)timeout - (int)*count);
    }
    return 1;
}

}  // extern "C"
