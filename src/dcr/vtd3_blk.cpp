/* Decoding of version-3 voting blocks into the endpoint and group records. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dcr_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os.h"
#include "xq/vtd.h"
#include "xq/xqtime.h"

namespace {

/* The writer stores info_val16 over the tail of the 13-byte date-time, so only
 * its first eight bytes are the writer's. */
constexpr uint32_t kWriteTimeKept = 8;

}  // namespace

extern "C" {

// Decodes one endpoint area, held in memory as consecutive blocks, into info. It does no I/O and
// no checks, so buf must reach as far as the work-state block; vtd3_blk_info_get passes a whole
// area of VTD3_EP_STRIDE bytes. build_ep_area lays out the same offsets for writing.
void
vtd3_blk_info_get_low(const uint8_t* buf, vtd_ep_info* info)
{
    // The clearing also covers the part of write_time that the shortened copy below doesn't fill.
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
        // A stored 1 means lost and any other value reads as 0. That includes 255, which
        // vtd3_blk_mal_link_lost_flush takes as a sign that the flags have to be cleared first.
        info->link_lost[i] = buf[VTD_EP_BLK_LINK + 8 + i] == 1 ? 1 : 0;
    }
    info->link_lost_b16 = buf[VTD_EP_BLK_LINK + 24];
    info->master_ep = buf[VTD_EP_BLK_MASTER + 8];
    info->work_sta = buf[VTD_EP_BLK_WORK + 8];
}

// Decodes a buffer that starts at the group part: the endpoint list block, then the state block,
// then the endpoint areas from VTD3_EP_STRIDE on. grp->n_ep must be set before the call, since it
// decides how many areas are decoded. group_type, n_ep, grp_seq and the entries past n_ep are left
// as they were.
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
    // The count is capped so that a larger n_ep can't run past grp->eps. read_group caps it in the
    // same way, so the buffer holds every area decoded here.
    uint32_t n = grp->n_ep <= VTD_MAX_EPS ? grp->n_ep : VTD_MAX_EPS;
    for (uint32_t e = 0; e < n; e++) {
        vtd3_blk_info_get_low(buf + VTD3_EP_STRIDE + (size_t)e * VTD3_EP_STRIDE, &grp->eps[e]);
    }
}

}  // extern "C"

/* ---- timestamp blocks and the header ---- */

namespace {

// The value of n_group while the header has not been read. vtd3_n_group_get then reads it from
// disk, and vtd3_n_group_validate rejects it because it is above three.
constexpr uint16_t kUnknown = 0xFFFF;

bool
is_v1(void)
{
    return vtd3_sys_get()->version <= 0x3000;
}

/* The operations that exist only for a version-3 set: with a version-1 disk open,
 * the block I/O would lay version-3 blocks over the version-1 layout. */
int32_t
v3_only(void)
{
    vtd3_sys* s = vtd3_sys_get();
    // One code stands for both refusals, a disk of an earlier version and a set that is not
    // initialised yet.
    return s->version <= 0x3000 || !s->inited ? -14001 : 0;
}

/* Group 3's part would lie on the failure-version blocks at 0x34000. */
constexpr uint16_t kMaxGroups3 = 3;

// Byte offset of an endpoint's timestamp block. For g = 1 and e = 2 it is one group stride, the
// offset of the first endpoint area, two endpoint strides and the block's place within the area.
uint64_t
ts_offset(uint16_t g, uint16_t e)
{
    return (uint64_t)g * VTD3_GRP_STRIDE + VTD3_EP_OFF_FIRST + (uint64_t)e * VTD3_EP_STRIDE +
           VTD_EP_BLK_TS;
}

// Rewrites the whole 4096-byte header from zeros, so nothing of the old header is carried over.
// The group count goes to byte 25, where vtd3_n_group_get reads it.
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
    // Entry g takes bytes 8 + 4g to 11 + 4g and has to end at or before the kind word. Group 2,
    // for instance, uses bytes 16 to 19.
    return 8u + 4u * g + 4u <= VTD3_BLK_OFF_KIND;
}

// Returns 0 for a group without an entry and for a failed read as well as for a stored 0, so the
// caller can't tell these apart; the failed read is at least logged.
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
    // The block is shared by all groups, so it is read, changed in one entry and written back
    // whole. Writing a fresh block instead would wipe the other groups' versions.
    alignas(512) uint8_t b[512];
    if (!fail_ver_slot_ok(g)) {
        return -14008;
    }
    int32_t rc = v3_only();
    if (rc == 0) {
        rc = vtd3_read_buf_low(off, b, sizeof(b), 0, 0, nullptr);
    }
    // Negative codes stop the update here; a result of 100 (copies disagree) goes on to the write.
    if (rc < 0) {
        return rc;
    }
    cpu_write_4bytes(b + 8 + 4 * g, v);
    return vtd3_write_buf(off, b, sizeof(b), 0, nullptr);
}

// Fits vtd3_blk_timestamp_read, with its no_check argument set to 1, to the three-argument reader
// that the shared vtd_check_..._with functions take.
int32_t
read_ts_unchecked(uint16_t g, uint16_t e, uint64_t* ts)
{
    return vtd3_blk_timestamp_read(g, e, ts, 1);
}

}  // namespace

extern "C" {

// Answers 1 or 0, not an error code: 1, 2 and 3 pass, while 0, 4 and kUnknown fail.
int32_t
vtd3_n_group_validate(uint16_t n)
{
    return n >= 1 && n <= kMaxGroups3 ? 1 : 0;
}

// Reads an endpoint's timestamp, which is the first eight bytes of its block. Positive read
// results such as 100 are turned into 0 here, so the caller sees either success or a negative
// code. no_check has no effect on a disk of an earlier version, and on a version-3 disk ts may be
// null.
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

// Writes a fresh timestamp block with the two states and an optional text. On a disk of an earlier
// version text is dropped and ver is left untouched.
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
        // The text is cut at VTD_TS_INFO_LEN bytes and gets no terminator when it fills the field;
        // shorter text is followed by the zeros set above.
        memcpy(b + 16, text, strnlen(text, VTD_TS_INFO_LEN));
    }
    cpu_write_4bytes(b + VTD3_BLK_OFF_KIND, VTD3_BLK_KIND_TS);
    if (ver != nullptr) {
        *ver = ts;
    }
    // ts is not placed in the buffer but handed to the write through ver. Readers find the
    // timestamp in the block's first eight bytes.
    return vtd3_write_buf(ts_offset(g, e), b, sizeof(b), 0, ver);
}

// Marks the link to endpoint pos as lost, or clears all the flags when pos is 255. In both cases v
// is stored in the byte after the flags.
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
    // ts_offset points at the timestamp block, so its place is taken off again to get the start of
    // the endpoint area.
    uint64_t off = ts_offset(g, e) - VTD_EP_BLK_TS + VTD_EP_BLK_LINK;
    alignas(512) uint8_t b[512];
    int32_t rc = 0;
    // The mutex is held across the read and the write. Without it, two threads marking different
    // positions could read the same old block, and the later write would drop the other's flag.
    os_mutex2_enter(&s->link_mutex);
    if (pos == 255) {
        memset(b, 0, sizeof(b));
    } else {
        rc = vtd3_read_buf(off, b, sizeof(b));
        // A first flag of 255 means the flags hold no real state yet, so all 16 are zeroed before
        // one is set. With pos = 3, bytes 8 to 23 become 0 and then byte 11 becomes 1.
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

// Zeroes 1024 bytes from VTD3_FAIL_VER_OFF in a single write, so failure versions stored there
// start at 0 for every group.
int32_t
vtd3_other_info_init(void)
{
    int32_t rc = v3_only();
    if (rc < 0) {
        return rc;
    }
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

// Takes the endpoint before the group, the reverse of vtd3_check_css_active and most calls here.
// Both are 16-bit numbers, so the compiler won't notice a swap.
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

// Returns the group count from the shared vtd3_sys record and reads the header just while that
// count is unknown. A null n returns 0 at once, without reading.
int32_t
vtd3_n_group_get(uint16_t* n)
{
    if (n == nullptr) {
        return 0;
    }
    vtd3_sys* s = vtd3_sys_get();
    if (s->n_group == kUnknown) {
        alignas(512) uint8_t h[4096];
        int32_t rc = v3_only();
        if (rc == 0) {
            rc = vtd3_read_buf(0, h, sizeof(h));
        }
        if (rc < 0) {
            return rc;
        }
        s->n_group = cpu_read_2bytes(h + 25);
        // A count out of range is logged but still kept and returned with 0. Callers that need a
        // usable count must test it, as vtd3_hdr_set_checksum does.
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
    int32_t rc = v3_only();
    if (rc == 0) {
        rc = write_header(n);
    }
    // The count in memory changes after the header is written, so a failed write leaves the old
    // count in use.
    if (rc == 0) {
        vtd3_sys_get()->n_group = n;
    }
    return rc;
}

// Writes the header again with the count held in memory. That count must have been read or set
// before: while it is unknown the validation fails and the result is -14008.
int32_t
vtd3_hdr_set_checksum(void)
{
    int32_t rc = v3_only();
    if (rc < 0) {
        return rc;
    }
    uint16_t n = vtd3_sys_get()->n_group;
    if (!vtd3_n_group_validate(n)) {
        return -14008;
    }
    return write_header(n);
}

}  // extern "C"

/* ---- endpoint blocks, endpoint areas, group blocks ---- */

namespace {

constexpr uint32_t kRetrySleepMs = 200;
// Three comparisons with two sleeps of 200 ms between them, so a lasting mismatch is reported
// after about 400 ms.
constexpr int kTsChecks = 3;
// Six reads with five sleeps between them, so a strict read of bad group data halts after about
// one second.
constexpr int kStrictReads = 6;
constexpr uint32_t kHaltSleepMs = 2000;
// Start modes of vtd3_blk_info_init: 4 writes crash_over as 0 where other modes write 1, and 2
// adds a wait when the old work state is 1.
constexpr int32_t kInitModeNoCrash = 4;
constexpr int32_t kInitModeWaitWork = 2;
constexpr uint32_t kGroupPart = 4096;
// Fills the group part behind its three blocks: with 512-byte blocks, 3 * 512 + 2560 = 4096, which
// is kGroupPart.
constexpr uint32_t kGroupGap = 2560;

// Start of the group part, where the endpoint list block lies; the state block follows one VTD_BLK
// later.
uint64_t
grp_part(uint16_t g)
{
    return (uint64_t)g * VTD3_GRP_STRIDE + VTD3_GRP_OFF_EPS;
}

uint64_t
ep_off(uint16_t g, uint16_t e)
{
    return (uint64_t)g * VTD3_GRP_STRIDE + VTD3_EP_OFF_FIRST + (uint64_t)e * VTD3_EP_STRIDE;
}

// An aligned block that starts as zeros. Flushes that fill just a few fields rely on this, since
// the whole block goes to disk and stack contents would go with it.
struct Blk {
    alignas(VTD_BLK) uint8_t b[VTD_BLK];
    Blk() { memset(b, 0, sizeof(b)); }
};

// Stamps the kind word and writes the block. Blocks other than the timestamp and request ones pass
// 0 as their kind.
int32_t
write_blk(uint64_t off, Blk& blk, uint32_t kind, int32_t init)
{
    cpu_write_4bytes(blk.b + VTD3_BLK_OFF_KIND, kind);
    return vtd3_write_buf(off, blk.b, VTD_BLK, init, nullptr);
}

// Copies at most cap bytes without a terminator and leaves dst alone when name is null. The target
// must therefore be zeroed beforehand, or the end of an older, longer name would remain.
void
put_name(uint8_t* dst, const char* name, size_t cap)
{
    if (name != nullptr) {
        memcpy(dst, name, strnlen(name, cap));
    }
}

/* Halts after a message on standard error and in the log. */
[[noreturn]] void
halt_with(const char* text, int32_t code)
{
    aq_fprintf_inner(stderr, "%s\n", text);
    xq_sys_halt(text, code);
}

// Builds a complete endpoint area as it looks at start. Not everything comes from in: the request
// and result blocks get fixed starting values, the write time is the current time, and in->ts and
// in->ts_info are not stored.
void
build_ep_area(xqenv* env, const vtd_ep_info* in, uint8_t* buf)
{
    memset(buf, 0, VTD3_EP_STRIDE);
    uint8_t* b = buf + VTD_EP_BLK_INFO;
    b[8] = in->ep_seqno;
    b[9] = in->dcr_seqno;
    put_name(b + 10, in->inst_name, VTD_NAME_LEN);
    cpu_write_lint64(b + 138, in->guid_ts);
    xqtime now = xqtime_now(env, 6);
    // This copy must come before the next two writes, because the fields overlap. The 13 bytes
    // cover 146 to 158, while info_val16 sits at 154 and pid begins at 158; copying the time later
    // would destroy both.
    memcpy(b + 146, now.b, XQTIME_SIZE);
    cpu_write_2bytes(b + 154, in->info_val16);
    cpu_write_4bytes(b + 158, in->pid);
    b = buf + VTD_EP_BLK_TS;
    cpu_write_4bytes(b + 8, in->sys_status);
    cpu_write_4bytes(b + 12, in->vtd_status);
    cpu_write_4bytes(b + VTD3_BLK_OFF_KIND, VTD3_BLK_KIND_TS);
    b = buf + VTD_EP_BLK_REQ;
    // The starting request has the highest sequence number and 255 in both single bytes, so it
    // differs from a request with sequence 0.
    cpu_write_lint64(b + 8, UINT64_MAX);
    b[26] = 255;
    b[27] = 255;
    cpu_write_4bytes(b + VTD3_BLK_OFF_KIND, VTD3_BLK_KIND_REQ);
    b = buf + VTD_EP_BLK_RES;
    // Byte 12 is the result code that vtd3_blk_res_cmd_read returns, so an endpoint without a
    // result yet reports 100.
    cpu_write_4bytes(b + 12, 100);
    buf[VTD_EP_BLK_CRASH + 8] = in->crash_over;
    memcpy(buf + VTD_EP_BLK_LINK + 8, in->link_lost, VTD_MAX_EPS);
    // The byte after the flags starts at 1, whatever in->link_lost_b16 holds.
    buf[VTD_EP_BLK_LINK + 24] = 1;
    buf[VTD_EP_BLK_MASTER + 8] = in->master_ep;
    buf[VTD_EP_BLK_WORK + 8] = in->work_sta;
}

}  // namespace

extern "C" {

/* A version-3 endpoint's guid: the same drawing as the earlier versions', never 0 and
 * never the guid it replaces. */
uint64_t
vtd3_guid_ts_gen(uint64_t old)
{
    uint64_t id = 0;
    vtd_guid_ts_gen(old, &id);
    return id;
}

// Tells whether the disk still holds the given timestamp and both states: 1 if so, 0 if not. A
// mismatch is tried again, but a failed read returns 0 at once.
int32_t
vtd3_blk_timestamp_check(uint16_t g, uint16_t e, uint64_t ts, uint32_t sys_status,
                         uint32_t vtd_status, int32_t ignored)
{
    (void)ignored;
    for (int i = 1;; i++) {
        // The versions serve the log message below; on a disk of an earlier version they stay 0.
        uint64_t vers[VTD3_N_DISKS] = {0, 0, 0, 0, 0};
        uint64_t got_ts = 0;
        uint32_t got_sys = 0, got_vtd = 0;
        if (is_v1()) {
            vtd_ep_info info;
            int32_t rc = vtd_blk_info_get(g, e, &info);
            if (rc < 0) {
                return 0;
            }
            got_ts = info.ts;
            got_sys = info.sys_status;
            got_vtd = info.vtd_status;
        } else {
            Blk blk;
            int32_t rc = vtd3_read_buf_low(ts_offset(g, e), blk.b, VTD_BLK, 0, 0, vers);
            // When the copies disagree there is no single value to compare, so the check counts as
            // passed.
            if (rc == 100) {
                return 1;
            }
            if (rc < 0) {
                return 0;
            }
            got_ts = cpu_read_lint64(blk.b);
            got_sys = cpu_read_4bytes(blk.b + 8);
            got_vtd = cpu_read_4bytes(blk.b + 12);
        }
        if (got_ts == ts && got_sys == sys_status && got_vtd == vtd_status) {
            return 1;
        }
        elog_report_ex(ELOG_WARNING,
                       "vtd3_blk_timestamp_check ts(%llu, %llu)/sys_status(%d, %d)/vtd_status(%d, "
                       "%d) check failed, ver_arr[%llu, %llu, %llu, %llu, %llu], retry again",
                       (unsigned long long)ts, (unsigned long long)got_ts, (int)sys_status,
                       (int)got_sys, (int)vtd_status, (int)got_vtd, (unsigned long long)vers[0],
                       (unsigned long long)vers[1], (unsigned long long)vers[2],
                       (unsigned long long)vers[3], (unsigned long long)vers[4]);
        if (i == kTsChecks) {
            return 0;
        }
        os_thread_sleep(kRetrySleepMs);
    }
}

// b must not be null, and it is set just when the read returns 0.
int32_t
vtd3_blk_master_ep_read(uint16_t g, uint16_t e, uint8_t* b)
{
    if (is_v1()) {
        return vtd_blk_master_ep_read(g, e, b);
    }
    Blk blk;
    int32_t rc = vtd3_read_buf(ep_off(g, e) + VTD_EP_BLK_MASTER, blk.b, VTD_BLK);
    if (rc == 0) {
        *b = blk.b[8];
    }
    return rc;
}

int32_t
vtd3_blk_master_ep_flush(uint16_t g, uint16_t e, uint8_t b)
{
    if (is_v1()) {
        return vtd_blk_master_ep_flush(g, e, b);
    }
    Blk blk;
    blk.b[8] = b;
    return write_blk(ep_off(g, e) + VTD_EP_BLK_MASTER, blk, 0, 0);
}

// Reads an endpoint's request. Each output may be null, and text needs room for VTD_TS_INFO_LEN +
// 1 bytes because a terminator is added. The read's own code is returned, so the outputs can be
// filled while the result is 100.
int32_t
vtd3_blk_req_cmd_read(uint16_t g, uint16_t e, uint64_t* cmd_seq, int16_t* cmd_code,
                      uint64_t* cmd_arg, uint8_t* cmd_b1, uint8_t* cmd_b2, uint8_t* list,
                      char* text)
{
    if (is_v1()) {
        // Earlier versions store no text with a request, so the caller gets an empty one instead
        // of whatever its buffer held.
        if (text != nullptr) {
            text[0] = '\0';
        }
        return vtd_blk_req_cmd_read(g, e, cmd_seq, cmd_code, cmd_arg, cmd_b1, cmd_b2, list);
    }
    Blk blk;
    int32_t rc = vtd3_read_buf_low(ep_off(g, e) + VTD_EP_BLK_REQ, blk.b, VTD_BLK, 0, 0, nullptr);
    if (rc < 0) {
        return rc;
    }
    if (cmd_seq != nullptr) {
        *cmd_seq = cpu_read_lint64(blk.b + 8);
    }
    if (cmd_code != nullptr) {
        *cmd_code = (int16_t)cpu_read_2bytes(blk.b + 16);
    }
    if (cmd_arg != nullptr) {
        *cmd_arg = cpu_read_lint64(blk.b + 18);
    }
    if (cmd_b1 != nullptr) {
        *cmd_b1 = blk.b[26];
    }
    if (cmd_b2 != nullptr) {
        *cmd_b2 = blk.b[27];
    }
    if (list != nullptr) {
        memcpy(list, blk.b + 28, VTD_MAX_EPS);
    }
    if (text != nullptr) {
        memcpy(text, blk.b + 44, VTD_TS_INFO_LEN);
        text[VTD_TS_INFO_LEN] = '\0';
    }
    return rc;
}

// Writes a request for endpoint e; note that cmd_seq stands between the group and the endpoint. A
// null list keeps the stored list at the cost of an extra read, and if that read fails nothing is
// written.
int32_t
vtd3_blk_req_cmd_flush(uint16_t g, uint64_t cmd_seq, uint16_t e, int16_t cmd_code, uint64_t cmd_arg,
                       uint8_t cmd_b1, uint8_t cmd_b2, const uint8_t* list, const char* text)
{
    if (is_v1()) {
        return vtd_blk_req_cmd_flush(g, cmd_seq, e, cmd_code, cmd_arg, cmd_b1, cmd_b2, list);
    }
    Blk blk;
    uint64_t off = ep_off(g, e) + VTD_EP_BLK_REQ;
    /* The block is written whole, so without a list the stored one is read first
     * and kept, as the version-1 disk does. */
    if (list == nullptr) {
        int32_t rc = vtd3_read_buf(off, blk.b, VTD_BLK);
        if (rc < 0) {
            return rc;
        }
    }
    // The block may come from disk with an older text in it. Without the clearing, writing "stop"
    // over "restart" would leave "stopart".
    memset(blk.b + 44, 0, VTD_TS_INFO_LEN);
    cpu_write_lint64(blk.b + 8, cmd_seq);
    cpu_write_2bytes(blk.b + 16, (uint16_t)cmd_code);
    cpu_write_lint64(blk.b + 18, cmd_arg);
    blk.b[26] = cmd_b1;
    blk.b[27] = cmd_b2;
    if (list != nullptr) {
        memcpy(blk.b + 28, list, VTD_MAX_EPS);
    }
    put_name(blk.b + 44, text, VTD_TS_INFO_LEN);
    return write_blk(off, blk, VTD3_BLK_KIND_REQ, 0);
}

// Any output may be null; after a failed read all of them keep their values.
int32_t
vtd3_blk_res_cmd_read(uint16_t g, uint16_t e, uint16_t* res_w1, uint16_t* res_w2,
                      uint32_t* res_code, uint64_t* res_val)
{
    if (is_v1()) {
        return vtd_blk_res_cmd_read(g, e, res_w1, res_w2, res_code, res_val);
    }
    Blk blk;
    int32_t rc = vtd3_read_buf(ep_off(g, e) + VTD_EP_BLK_RES, blk.b, VTD_BLK);
    if (rc < 0) {
        return rc;
    }
    if (res_w1 != nullptr) {
        *res_w1 = cpu_read_2bytes(blk.b + 8);
    }
    if (res_w2 != nullptr) {
        *res_w2 = cpu_read_2bytes(blk.b + 10);
    }
    if (res_code != nullptr) {
        *res_code = cpu_read_4bytes(blk.b + 12);
    }
    if (res_val != nullptr) {
        *res_val = cpu_read_lint64(blk.b + 16);
    }
    return 0;
}

int32_t
vtd3_blk_res_cmd_flush(uint16_t g, uint16_t e, uint16_t res_w1, uint16_t res_w2, uint32_t res_code,
                       uint64_t res_val)
{
    if (is_v1()) {
        return vtd_blk_res_cmd_flush(g, e, res_w1, res_w2, res_code, res_val);
    }
    Blk blk;
    cpu_write_2bytes(blk.b + 8, res_w1);
    cpu_write_2bytes(blk.b + 10, res_w2);
    cpu_write_4bytes(blk.b + 12, res_code);
    cpu_write_lint64(blk.b + 16, res_val);
    return write_blk(ep_off(g, e) + VTD_EP_BLK_RES, blk, 0, 0);
}

// Normalises the stored byte: 1 gives 1, everything else gives 0. The flag is set just when the
// read returns 0.
int32_t
vtd3_blk_crash_over_read(uint16_t g, uint16_t e, uint8_t* flag)
{
    if (is_v1()) {
        return vtd_blk_crash_over_read(g, e, flag);
    }
    Blk blk;
    int32_t rc = vtd3_read_buf(ep_off(g, e) + VTD_EP_BLK_CRASH, blk.b, VTD_BLK);
    if (rc == 0 && flag != nullptr) {
        *flag = blk.b[8] == 1 ? 1 : 0;
    }
    return rc;
}

int32_t
vtd3_blk_crash_over_flush(uint16_t g, uint16_t e, uint32_t v)
{
    if (is_v1()) {
        return vtd_blk_crash_over_flush(g, e, v);
    }
    Blk blk;
    // Just the low byte is stored, so a v of 256 would be written as 0.
    blk.b[8] = (uint8_t)v;
    return write_blk(ep_off(g, e) + VTD_EP_BLK_CRASH, blk, 0, 0);
}

// ignored matters for disks of an earlier version alone, where it is passed on.
int32_t
vtd3_blk_work_sta_flush(uint16_t g, uint16_t e, uint32_t ignored, uint8_t v)
{
    if (is_v1()) {
        return vtd_blk_work_sta_flush(g, e, ignored, v);
    }
    Blk blk;
    blk.b[8] = v;
    return write_blk(ep_off(g, e) + VTD_EP_BLK_WORK, blk, 0, 0);
}

// Reads the whole endpoint area with one read and decodes it, leaving info untouched unless the
// read returns 0.
int32_t
vtd3_blk_info_get(uint16_t g, uint16_t e, vtd_ep_info* info)
{
    if (is_v1()) {
        return vtd_blk_info_get(g, e, info);
    }
    alignas(VTD_BLK) uint8_t buf[VTD3_EP_STRIDE];
    int32_t rc = vtd3_read_buf(ep_off(g, e), buf, sizeof(buf));
    if (rc == 0) {
        vtd3_blk_info_get_low(buf, info);
    }
    return rc;
}

int32_t
vtd3_blk_info_flush_low(xqenv* env, uint16_t g, uint16_t e, const vtd_ep_info* info, int32_t init)
{
    int32_t rc = v3_only();
    if (rc < 0) {
        return rc;
    }
    alignas(VTD_BLK) uint8_t buf[VTD3_EP_STRIDE];
    build_ep_area(env, info, buf);
    return vtd3_write_buf(ep_off(g, e), buf, sizeof(buf), init, nullptr);
}

// Writes the area with the init flag set, whereas vtd3_blk_info_init goes through the same low
// function with the flag at 0.
int32_t
vtd3_blk_info_flush(xqenv* env, uint16_t g, uint16_t e, const vtd_ep_info* info)
{
    return vtd3_blk_info_flush_low(env, g, e, info, 1);
}

// Takes over an endpoint's area at start. It checks that the area belongs to this endpoint, draws
// a new guid, waits if the old state calls for it, and then rewrites the whole area. The order
// matters: the old identity, state and work flag must be read before the write replaces them.
int32_t
vtd3_blk_info_init(xqenv* env, uint16_t g, uint16_t e, uint64_t* guid, uint32_t sys_status,
                   int32_t mode, uint16_t val16, const char* inst_name)
{
    if (is_v1()) {
        return vtd_blk_info_init(g, e, guid, sys_status, mode, val16);
    }
    // Set first, so that a version-3 call failing before the new guid is drawn hands back this
    // value.
    if (guid != nullptr) {
        *guid = UINT64_MAX;
    }
    const char* name = inst_name != nullptr ? inst_name : "";
    vtd_ep_info rec;
    memset(&rec, 0, sizeof(rec));
    uint64_t base = ep_off(g, e);
    Blk blk;
    int32_t rc = vtd3_read_buf_low(base + VTD_EP_BLK_INFO, blk.b, VTD_BLK, 0, 0, nullptr);
    if (rc < 0) {
        return rc;
    }
    // With disagreeing copies the stored identity can't be relied on, so it is taken from the
    // arguments and the old guid counts as 0.
    if (rc == 100) {
        rec.ep_seqno = rec.dcr_seqno = (uint8_t)e;
        memcpy(rec.inst_name, name, strnlen(name, VTD_NAME_LEN));
    } else {
        rec.ep_seqno = blk.b[8];
        rec.dcr_seqno = blk.b[9];
        memcpy(rec.inst_name, blk.b + 10, VTD_NAME_LEN);
        rec.guid_ts = cpu_read_lint64(blk.b + 138);
        // Both stored numbers and the name must match. If the area holds number 0 and the caller
        // is endpoint 1, the call ends with -14009 and the area stays as it was.
        if (rec.ep_seqno != e || rec.dcr_seqno != e || strncmp(rec.inst_name, name, VTD_NAME_LEN)) {
            elog_st_report(677, 6, (int)rec.ep_seqno, (int)rec.dcr_seqno, rec.inst_name, (int)e,
                           (int)e, name);
            return -14009;
        }
    }
    rc = vtd3_read_buf_low(base + VTD_EP_BLK_TS, blk.b, VTD_BLK, 0, 0, nullptr);
    if (rc < 0) {
        return rc;
    }
    // If the copies disagree the old state is assumed to be halted, which leads to the wait below.
    rec.vtd_status = rc == 100 ? VTD_STATUS_SYSHALT : cpu_read_4bytes(blk.b + 12);
    rc = vtd3_read_buf_low(base + VTD_EP_BLK_WORK, blk.b, VTD_BLK, 0, 0, nullptr);
    if (rc < 0) {
        return rc;
    }
    uint8_t work = rc == 100 ? 1 : blk.b[8];
    // The caller receives the new guid before the area is written, so a failing write still leaves
    // it in *guid.
    const uint64_t id = vtd3_guid_ts_gen(rec.guid_ts);
    if (guid != nullptr) {
        *guid = id;
    }
    rec.guid_ts = rec.ts = id;
    rec.pid = (uint32_t)os_prcs_get_cur_id();
    // Just the low byte of the old state is compared, so higher bits don't hide a halt. The
    // two-second wait falls before the write, while the disk still shows the old state.
    if ((rec.vtd_status & 0xFFu) == VTD_STATUS_SYSHALT ||
        (mode == kInitModeWaitWork && work == 1)) {
        os_thread_sleep(kHaltSleepMs);
    }
    rec.info_val16 = val16;
    rec.sys_status = sys_status;
    rec.master_ep = 255;
    rec.work_sta = 0;
    rec.crash_over = mode == kInitModeNoCrash ? 0 : 1;
    return vtd3_blk_info_flush_low(env, g, e, &rec, 0);
}

// Tells whether g is below the group count, reading the count first if it is unknown. A failed
// read also gives 0, so that answer doesn't prove the group is missing.
int32_t
vtd3_group_seq_validate(uint16_t g)
{
    vtd3_sys* s = vtd3_sys_get();
    if (s->n_group == kUnknown) {
        uint16_t n = 0;
        int32_t rc = vtd3_n_group_get(&n);
        if (rc < 0) {
            elog_report_ex(ELOG_WARNING, "vtd3_group_seq_validate failed, code = %d", rc);
            return 0;
        }
    }
    if (g < s->n_group) {
        return 1;
    }
    elog_report_ex(ELOG_WARNING, "vtd3_group_seq_validate failed, group_seq:%d >= n_group:%d", g,
                   s->n_group);
    return 0;
}

// Reads and checks a group's type and endpoint count; a null grp or n_ep skips that part. Without
// strict, one bad read returns an error. With strict, a failed read halts at once and bad contents
// are read up to six times before the halt.
int32_t
vtd3_group_binfo_read(uint16_t g, vtd_group* grp, uint8_t* n_ep, int32_t strict)
{
    int32_t rc = v3_only();
    if (rc < 0) {
        return rc;
    }
    for (int i = 1;; i++) {
        Blk blk;
        // grp_part already includes VTD3_GRP_OFF_EPS, so it is subtracted to leave the offset from
        // the group's start.
        rc = vtd3_read_buf(grp_part(g) + (VTD3_GRP_OFF_BINFO - VTD3_GRP_OFF_EPS), blk.b, VTD_BLK);
        if (rc < 0) {
            if (strict) {
                halt_with("vtd_group_init read buf failed, please check and retry", -4601);
            }
            return rc;
        }
        bool ok = true;
        if (grp != nullptr) {
            // The type is stored before it is checked, so after -14009 grp may hold a bad value.
            grp->group_type = cpu_read_2bytes(blk.b + 8);
            if (grp->group_type < 2 || grp->group_type > 4) {
                elog_report_binary(blk.b, VTD_BLK, nullptr);
                elog_st_report(609, 2, (int)g, "group_type");
                ok = false;
            }
        }
        if (ok && n_ep != nullptr) {
            *n_ep = blk.b[10];
            // One comparison covers both ends through the 8-bit wrap: 0 becomes 255 and fails, 1
            // to 16 become 0 to 15 and pass, and 17 becomes 16 and fails.
            if ((uint8_t)(*n_ep - 1) >= VTD_MAX_EPS) {
                elog_st_report(609, 2, (int)g, "seqno");
                ok = false;
            }
        }
        if (ok) {
            return 0;
        }
        if (!strict) {
            return -14009;
        }
        if (i == kStrictReads) {
            halt_with("vtd_group_init check group info failed, please check and retry", -14009);
        }
        os_thread_sleep(kRetrySleepMs);
    }
}

int32_t
vtd3_group_binfo_flush(uint16_t g, uint16_t group_type, uint8_t n_ep)
{
    int32_t rc = v3_only();
    if (rc < 0) {
        return rc;
    }
    Blk blk;
    cpu_write_2bytes(blk.b + 8, group_type);
    cpu_write_2bytes(blk.b + 10, n_ep);
    return write_blk(grp_part(g) + (VTD3_GRP_OFF_BINFO - VTD3_GRP_OFF_EPS), blk, 0, 1);
}

// Reads the endpoint list block. The order of the arguments differs from that on disk: eps_b2
// comes after list here but lies before the 64-bit value and the list in the block.
int32_t
vtd3_group_eps_read(uint16_t g, uint8_t* eps_b0, uint8_t* eps_b1, uint8_t* list, uint8_t* eps_b2,
                    uint64_t* eps_val64)
{
    if (is_v1()) {
        return vtd_group_eps_read(g, eps_b0, eps_b1, list, eps_b2, eps_val64);
    }
    Blk blk;
    int32_t rc = vtd3_read_buf(grp_part(g), blk.b, VTD_BLK);
    if (rc < 0) {
        return rc;
    }
    if (eps_b0 != nullptr) {
        *eps_b0 = blk.b[8];
    }
    if (eps_b1 != nullptr) {
        *eps_b1 = blk.b[9];
    }
    if (eps_b2 != nullptr) {
        *eps_b2 = blk.b[10];
    }
    if (eps_val64 != nullptr) {
        *eps_val64 = cpu_read_lint64(blk.b + 11);
    }
    if (list != nullptr) {
        memcpy(list, blk.b + 19, VTD_MAX_EPS);
    }
    return 0;
}

int32_t
vtd3_group_eps_flush_low(uint16_t g, uint8_t eps_b0, uint8_t eps_b1, const uint8_t* list,
                         uint8_t eps_b2, uint64_t eps_val64, int32_t init)
{
    int32_t rc = v3_only();
    if (rc < 0) {
        return rc;
    }
    Blk blk;
    blk.b[8] = eps_b0;
    blk.b[9] = eps_b1;
    blk.b[10] = eps_b2;
    cpu_write_lint64(blk.b + 11, eps_val64);
    // Without a list the block is written with zeros in its place; unlike vtd3_blk_req_cmd_flush,
    // this does not keep the stored one.
    if (list != nullptr) {
        memcpy(blk.b + 19, list, VTD_MAX_EPS);
    }
    return write_blk(grp_part(g), blk, 0, init);
}

int32_t
vtd3_group_eps_flush(uint16_t g, uint8_t eps_b0, uint8_t eps_b1, const uint8_t* list,
                     uint8_t eps_b2, uint64_t eps_val64)
{
    if (is_v1()) {
        return vtd_group_eps_flush(g, eps_b0, eps_b1, list, eps_b2, eps_val64);
    }
    return vtd3_group_eps_flush_low(g, eps_b0, eps_b1, list, eps_b2, eps_val64, 0);
}

// Both outputs must be non-null, and they are set just when the read returns 0.
int32_t
vtd3_group_stas_read(uint16_t g, uint8_t* sta0, uint8_t* sta1)
{
    if (is_v1()) {
        return vtd_group_stas_read(g, sta0, sta1);
    }
    Blk blk;
    int32_t rc = vtd3_read_buf(grp_part(g) + VTD_BLK, blk.b, VTD_BLK);
    if (rc == 0) {
        *sta0 = blk.b[8];
        *sta1 = blk.b[9];
    }
    return rc;
}

int32_t
vtd3_group_stas_flush_low(uint16_t g, uint8_t sta0, uint8_t sta1, int32_t init)
{
    int32_t rc = v3_only();
    if (rc < 0) {
        return rc;
    }
    Blk blk;
    blk.b[8] = sta0;
    blk.b[9] = sta1;
    return write_blk(grp_part(g) + VTD_BLK, blk, 0, init);
}

int32_t
vtd3_group_stas_flush(uint16_t g, uint8_t sta0, uint8_t sta1)
{
    if (is_v1()) {
        return vtd_group_stas_flush(g, sta0, sta1);
    }
    return vtd3_group_stas_flush_low(g, sta0, sta1, 0);
}

// Writes the group's own blocks with the init flag set and then zeroes the rest of the group part.
// It stops at the first failure, and blocks written before that stay on disk. The endpoint areas
// are not written here.
int32_t
vtd3_group_hdr_flush(const vtd_group* grp)
{
    uint16_t g = grp->grp_seq;
    int32_t rc = vtd3_group_binfo_flush(g, grp->group_type, grp->n_ep);
    if (rc == 0) {
        rc = vtd3_group_eps_flush_low(g, grp->eps_b0, grp->eps_b1, grp->eps_list, grp->eps_b2,
                                      grp->eps_val64, 1);
    }
    if (rc == 0) {
        rc = vtd3_group_stas_flush_low(g, grp->sta0, grp->sta1, 1);
    }
    if (rc == 0) {
        alignas(VTD_BLK) uint8_t gap[kGroupGap];
        memset(gap, 0, sizeof(gap));
        rc = vtd3_write_buf(grp_part(g) + 3 * VTD_BLK, gap, sizeof(gap), 1, nullptr);
    }
    return rc;
}

}  // extern "C"

namespace {

/* Reads the group part and the first n_ep endpoint areas with one single read;
 * 100 (copies disagree) is handed back after the read. */
int32_t
read_group(uint16_t g, vtd_group* grp, uint8_t** out)
{
    // n_ep must be known before this call, usually from vtd3_group_binfo_read, because it sets the
    // length of the read.
    uint32_t n = grp->n_ep <= VTD_MAX_EPS ? grp->n_ep : VTD_MAX_EPS;
    uint32_t len = kGroupPart + n * VTD3_EP_STRIDE;
    uint8_t* buf = (uint8_t*)aligned_alloc(VTD_BLK, len);
    if (buf == nullptr) {
        return -503;
    }
    int32_t rc = vtd3_read_buf_low(grp_part(g), buf, len, 0, 0, nullptr);
    // On failure the buffer is freed here and *out stays unset. On any other result, 100 included,
    // the caller owns the buffer and must free it.
    if (rc < 0) {
        free(buf);
        return rc;
    }
    *out = buf;
    return rc;
}

}  // namespace

extern "C" {

// Reads and decodes a group in one go. Disagreeing copies are accepted: a read result of 100 is
// decoded and returned as 0, whereas vtd3_group_info_get_ex refuses it.
int32_t
vtd3_group_info_get(uint16_t g, vtd_group* grp)
{
    if (is_v1()) {
        return vtd_group_info_get(g, grp);
    }
    uint8_t* buf = nullptr;
    int32_t rc = read_group(g, grp, &buf);
    if (rc < 0) {
        return rc;
    }
    vtd3_group_info_get_low(buf, grp);
    grp->grp_seq = g;
    free(buf);
    return 0;
}

// Like vtd3_group_info_get, but hands 100 back without decoding, so grp keeps its former endpoint
// data. reread is both input and output: 1 asks for the type and endpoint count to be read again
// first.
int32_t
vtd3_group_info_get_ex(uint16_t g, vtd_group* grp, int32_t* reread)
{
    if (is_v1()) {
        if (reread != nullptr) {
            *reread = 0;
        }
        return vtd_group_info_get(g, grp);
    }
    // This must precede read_group, which sizes its read by n_ep. The read is strict, so lasting
    // bad contents halt the process. The request is reset after success, so the next call doesn't
    // repeat it.
    if (reread != nullptr && *reread == 1) {
        int32_t rc = vtd3_group_binfo_read(g, grp, &grp->n_ep, 1);
        elog_report_ex(ELOG_INFO, "vtd3_group_info_get_ex grp_seq:%d n_ep:%d code:%d", g, grp->n_ep,
                       rc);
        if (rc < 0) {
            return rc;
        }
        *reread = 0;
    }
    uint8_t* buf = nullptr;
    int32_t rc = read_group(g, grp, &buf);
    if (rc < 0) {
        return rc;
    }
    if (rc == 100) {
        elog_report_ex(ELOG_WARNING, "vtd3_group_info_get_ex(%d) read buf %d.", g, rc);
        free(buf);
        return 100;
    }
    vtd3_group_info_get_low(buf, grp);
    grp->grp_seq = g;
    free(buf);
    return 0;
}

// Prepares grp in memory with the type and count from disk and starting values for the rest;
// nothing is written. A group number out of range halts the process even when strict is 0.
int32_t
vtd3_group_init(uint16_t g, vtd_group* grp, int32_t strict)
{
    if (is_v1()) {
        return vtd_group_init(g, grp, strict);
    }
    memset(grp, 0, sizeof(*grp));
    if (!vtd3_group_seq_validate(g)) {
        halt_with("vtd3_group_init check group seq failed, please check and retry", -14009);
    }
    grp->grp_seq = g;
    vtd3_group_binfo_read(g, grp, &grp->n_ep, strict);
    grp->eps_b0 = 255;
    grp->eps_b1 = 0;
    memset(grp->eps_list, 255, sizeof(grp->eps_list));
    grp->eps_b2 = 255;
    grp->eps_val64 = 0;
    // A group of type CSS starts with sta0 at 0, the other types with 1. group_type must have been
    // read by then.
    grp->sta0 = grp->group_type == DCR_GRP_TYPE_CSS ? 0 : 1;
    grp->sta1 = 0;
    for (vtd_ep_info& ep : grp->eps) {
        // 255 marks a slot without an endpoint; the zero left by the memset would be a valid
        // endpoint number.
        ep.ep_seqno = 255;
        ep.dcr_seqno = 255;
        ep.inst_name[0] = '\0';
        ep.master_ep = 255;
        ep.crash_over = 0;
        ep.sys_status = VTD_EP_STATUS_SHUTDOWN;
    }
    return 0;
}

}  // extern "C"
