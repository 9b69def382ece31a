/*
 * Checks the version-1 voting disk calls against a real file. The fixture lays out three groups of
 * sixteen endpoint slots; the tests write through the vtd calls and inspect the raw bytes, or
 * plant raw bytes and read them through the calls. One voting disk is open per process, so a test
 * opens it before use and the fixture closes it afterwards. I/O failures come from a replaceable
 * read/write pair or from a fake file back end, and paths that abort run in a forked child.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "dcr/dcr_priv.h"
#include "disk_util.h"
#include "xq/err.h"
#include "xq/vtd.h"

namespace {

constexpr int64_t H = 32768;
// Distance between two group areas, 135168 bytes. Sixteen slots of 8192 bytes from byte 5120 end
// at 136192, which is 1024 past the stride. They still do not collide, because the records of the
// next group begin at byte 1024 of its area.
constexpr int64_t kArea = 0x21000;

// Absolute offset of endpoint e in group g on an unshifted disk. For g 2 and e 5 this is 32768 +
// 270336 + 5120 + 40960 = 349184.
int64_t
ep_off(int g, int e)
{
    return H + g * kArea + 5120 + e * 8192;
}

// A voting disk of three groups: identification block, header, base information.
bool
make_vtd(const std::string& p, uint32_t dver = 0x1003, uint16_t n_group = 3)
{
    int64_t base = dver == 0x1004 ? 0x100000 : 0;
    // Room for a fourth area is needed even with three groups, since the last slot of the third
    // group ends 1024 bytes inside it.
    if (!dcrt::make_sparse(p, base + H + 4 * kArea)) {
        return false;
    }
    auto id = dcrt::id_block(125, dver);
    bool ok = dcrt::put(p, 0, id) && dcrt::put(p, base + H, dcrt::vtd_header(n_group));
    // A shifted disk carries the identification block twice, at offset 0 and again at 1 MiB.
    if (dver == 0x1004) {
        ok = ok && dcrt::put(p, base, id);
    }
    // Three areas are filled whatever n_group says. Their types come out as 2, 3 and 4 with two
    // endpoints each, all values that the group reader accepts.
    for (int g = 0; g < 3 && ok; g++) {
        uint8_t b[4] = {(uint8_t)(2 + g), 0, 2, 0};
        ok = dcrt::put(p, base + H + g * kArea + 2048, b, 4);
        for (int e = 0; e < 16 && ok; e++) {
            // Each slot starts with its own number, which vtd_blk_info_init checks. All sixteen
            // get one, although the group record counts two endpoints.
            uint8_t seq = (uint8_t)e;
            ok = dcrt::put(p, base + ep_off(g, e) - H + H, &seq, 1);
        }
    }
    return ok;
}

struct VtdV1 : testing::Test {
    dcrt::TempDir dir;
    // Has to stay below dir, because members are initialised in declaration order and this one
    // uses it.
    std::string disk = dir.file("vote.asm");
    void SetUp() override { ASSERT_TRUE(make_vtd(disk)); }
    // The open disk, the version setting and the I/O functions belong to the process and would
    // otherwise carry over into the next test. The close also runs after tests that have already
    // closed the disk themselves.
    void TearDown() override
    {
        vtd_sys_close();
        vtd_set_disk_version_ex(0);
        dcr_io_set(nullptr, nullptr);
    }
};

TEST_F(VtdV1, OpenChecks)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> id;
        std::vector<uint8_t> hdr;
        int32_t rc;
    };
    // The byte is changed after the block was summed, so the stored sum no longer fits. zero_sum
    // gets the same change but is built without a sum, and a stored 0 skips the comparison.
    auto bad_sum = dcrt::id_block(125, 0x1003);
    bad_sum[3] = 9;
    auto zero_sum = dcrt::id_block(125, 0x1003, 0x68658377u, false);
    zero_sum[3] = 9;
    auto hdr_bad_sum = dcrt::vtd_header(3);
    hdr_bad_sum[1020] ^= 1;
    const Case cases[] = {
        {"valid", dcrt::id_block(125, 0x1003), dcrt::vtd_header(3), 0},
        {"lower-case signature", dcrt::id_block(125, 0x1003), dcrt::vtd_header(3, "vtdsk"), 0},
        {"bad id checksum", bad_sum, dcrt::vtd_header(3), -13217},
        {"id checksum 0 passes", zero_sum, dcrt::vtd_header(3), 0},
        {"registry kind", dcrt::id_block(126, 0x1003), dcrt::vtd_header(3), -13217},
        {"n_group 0", dcrt::id_block(125, 0x1003), dcrt::vtd_header(0), -13217},
        {"bad signature", dcrt::id_block(125, 0x1003), dcrt::vtd_header(3, "VTDSX"), -13217},
        {"bad header checksum", dcrt::id_block(125, 0x1003), hdr_bad_sum, -13217},
        {"other format passes", dcrt::id_block(125, 0x1003), dcrt::vtd_header(3, "XXXXX", 0x102),
         0},
        {"old id block: not checked", dcrt::id_block(126, 0x1001), dcrt::vtd_header(0), 0},
        {"foreign magic: not checked", dcrt::id_block(126, 0x1003, 1), dcrt::vtd_header(0), 0},
    };
    // Both blocks are rewritten for each case, so no case inherits damage from the one before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(dcrt::put(disk, 0, c.id));
        ASSERT_TRUE(dcrt::put(disk, H, c.hdr));
        EXPECT_EQ(vtd_sys_open(disk.c_str(), 1), c.rc);
        vtd_sys_close();
    }
    EXPECT_EQ(vtd_sys_open(dir.file("none.asm").c_str(), 0), -14006);
    ASSERT_EQ(vtd_sys_open(disk.c_str(), 0), 0);
    // A second open without a close in between is refused, and the disk opened first stays open
    // until the close below.
    EXPECT_EQ(vtd_sys_open(disk.c_str(), 0), -14007);
    vtd_sys_close();
    // A second voting disk in the same directory turns the open that just worked into a failure.
    // The system is then closed, so the buffer calls return -14001.
    ASSERT_TRUE(make_vtd(dir.file("second.asm")));
    EXPECT_EQ(vtd_sys_open(disk.c_str(), 0), -11055);
    uint8_t b[512];
    EXPECT_EQ(vtd_read_buf(0, b, 512), -14001);
    EXPECT_EQ(vtd_write_buf(0, b, 512), -14001);
}

// On a 0x1004 disk every region offset lies 1 MiB further, header included.
TEST_F(VtdV1, ShiftedDiskPlacement)
{
    ASSERT_TRUE(make_vtd(disk, 0x1004));
    ASSERT_EQ(vtd_sys_open(disk.c_str(), 1), 0);
    // Slot 15 of group 1 is at 295936. With the shift of 1048576 and the heartbeat block at 512,
    // the value lands at 1345024.
    ASSERT_EQ(vtd_blk_timestamp_flush(1, 15, 0x1234, 4, 169), 0);
    auto blk = dcrt::get(disk, 0x100000 + ep_off(1, 15) + 512, 16);
    EXPECT_EQ(cpu_read_lint64(blk.data()), 0x1234u);
    EXPECT_EQ(cpu_read_4bytes(blk.data() + 12), 169u);
    alignas(512) uint8_t id[512];
    ASSERT_EQ(vtd_read_buf(0, id, 512), 0);  // reads device offset 1 MiB
    EXPECT_EQ(cpu_read_4bytes(id + 8), 0x1004u);
}

TEST_F(VtdV1, EndpointBlocksAtTheirOffsets)
{
    ASSERT_EQ(vtd_sys_open(disk.c_str(), 1), 0);
    const int g = 2, e = 5;
    const uint8_t list[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    ASSERT_EQ(vtd_blk_timestamp_flush(g, e, 77, 4, 169), 0);
    ASSERT_EQ(vtd_blk_master_ep_flush(g, e, 3), 0);
    // The sequence number goes between group and endpoint here, unlike in the flush calls around
    // it, where e directly follows g.
    ASSERT_EQ(vtd_blk_req_cmd_flush(g, 0x55, e, 34, 0xAABB, 1, 2, list), 0);
    ASSERT_EQ(vtd_blk_res_cmd_flush(g, e, 10, 11, 12, 13), 0);
    // The value is cut to its low byte: 0x101 is stored as 1 and so reads back as 1.
    ASSERT_EQ(vtd_blk_crash_over_flush(g, e, 0x101), 0);
    ASSERT_EQ(vtd_blk_work_sta_flush(g, e, 999, 7), 0);
    auto a = dcrt::get(disk, ep_off(g, e), 4096);
    EXPECT_EQ(cpu_read_lint64(&a[512]), 77u);
    EXPECT_EQ(cpu_read_4bytes(&a[520]), 4u);
    EXPECT_EQ(cpu_read_4bytes(&a[524]), 169u);
    // The request fields are packed without padding. The code at 1032 takes two bytes, so the
    // 64-bit argument starts at 1034 and a plain cast to a 64-bit pointer would be misaligned.
    EXPECT_EQ(cpu_read_lint64(&a[1024]), 0x55u);
    EXPECT_EQ(cpu_read_2bytes(&a[1032]), 34);
    EXPECT_EQ(cpu_read_lint64(&a[1034]), 0xAABBu);
    EXPECT_EQ(a[1042], 1);
    EXPECT_EQ(a[1043], 2);
    EXPECT_EQ(memcmp(&a[1044], list, 16), 0);
    EXPECT_EQ(cpu_read_2bytes(&a[1536]), 10);
    EXPECT_EQ(cpu_read_2bytes(&a[1538]), 11);
    EXPECT_EQ(cpu_read_4bytes(&a[1540]), 12u);
    EXPECT_EQ(cpu_read_lint64(&a[1544]), 13u);
    EXPECT_EQ(a[2048], 1);
    EXPECT_EQ(a[3072], 3);
    EXPECT_EQ(a[3584], 7);

    uint64_t ts = 0, seq = 0, arg = 0, val = 0;
    int16_t code = 0;
    // crash starts at 9, so the 1 expected later has to come from the read.
    uint8_t b1 = 0, b2 = 0, m = 0, crash = 9, got[16];
    uint16_t w1 = 0, w2 = 0;
    uint32_t rc = 0;
    EXPECT_EQ(vtd_blk_timestamp_read(g, e, &ts), 0);
    EXPECT_EQ(ts, 77u);
    EXPECT_EQ(vtd_blk_master_ep_read(g, e, &m), 0);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(vtd_blk_req_cmd_read(g, e, &seq, &code, &arg, &b1, &b2, got), 0);
    EXPECT_EQ(seq, 0x55u);
    EXPECT_EQ(code, 34);
    EXPECT_EQ(memcmp(got, list, 16), 0);
    // Every output of the request read is optional; a caller may pass null for the ones it does
    // not want.
    EXPECT_EQ(vtd_blk_req_cmd_read(g, e, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(vtd_blk_res_cmd_read(g, e, &w1, &w2, &rc, &val), 0);
    EXPECT_EQ(val, 13u);
    EXPECT_EQ(vtd_blk_crash_over_read(g, e, &crash), 0);
    EXPECT_EQ(crash, 1);
    // Without a list the stored list stays.
    ASSERT_EQ(vtd_blk_req_cmd_flush(g, 0x56, e, 1, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(vtd_blk_req_cmd_read(g, e, &seq, nullptr, nullptr, nullptr, nullptr, got), 0);
    EXPECT_EQ(seq, 0x56u);
    EXPECT_EQ(memcmp(got, list, 16), 0);
    // A crash-over byte other than 1 reads as 0.
    ASSERT_EQ(vtd_blk_crash_over_flush(g, e, 2), 0);
    EXPECT_EQ(vtd_blk_crash_over_read(g, e, &crash), 0);
    EXPECT_EQ(crash, 0);
}

TEST_F(VtdV1, LinkLostFlags)
{
    ASSERT_EQ(vtd_sys_open(disk.c_str(), 1), 0);
    const int g = 0, e = 1;
    // Reads the file directly, past the vtd calls: sixteen flag bytes, then the low byte of
    // link_lost_b16 at index 16.
    auto flags = [&] { return dcrt::get(disk, ep_off(g, e) + 2560, 17); };
    std::vector<uint8_t> unset(17, 255);
    ASSERT_TRUE(dcrt::put(disk, ep_off(g, e) + 2560, unset));
    struct Step {
        uint16_t pos;
        uint32_t v;
        int32_t rc;
        std::vector<uint8_t> want;
    };
    std::vector<uint8_t> one(17, 0);
    one[3] = 1;
    one[16] = 4;
    std::vector<uint8_t> two = one;
    two[15] = 1;
    two[16] = 5;
    std::vector<uint8_t> cleared(17, 0);
    cleared[16] = 6;
    // The steps build on each other. A refused step expects the image of the step before it, which
    // shows that nothing was written.
    const Step steps[] = {
        {3, 4, 0, one},  // a first flag of 255 clears the unset block first
        {15, 5, 0, two},       {16, -1u, -14009, two},  // would write over link_lost_b16
        {254, 0, -14009, two}, {255, 6, 0, cleared},  // clears all and still stores v
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.pos);
        EXPECT_EQ(vtd_blk_mal_link_lost_flush(g, e, s.pos, s.v), s.rc);
        EXPECT_EQ(flags(), s.want);
    }
    // Stored values other than 0 and 1 decode as 0.
    std::vector<uint8_t> odd(17, 0);
    odd[0] = 2;
    odd[1] = 1;
    odd[2] = 255;
    ASSERT_TRUE(dcrt::put(disk, ep_off(g, e) + 2560, odd));
    vtd_ep_info info;
    ASSERT_EQ(vtd_blk_info_get(g, e, &info), 0);
    EXPECT_EQ(info.link_lost[0], 0);
    EXPECT_EQ(info.link_lost[1], 1);
    EXPECT_EQ(info.link_lost[2], 0);
}

TEST_F(VtdV1, HeaderCount)
{
    ASSERT_EQ(vtd_sys_open(disk.c_str(), 0), 0);
    // An unknown count is never written as 0xFFFF groups.
    EXPECT_EQ(vtd_hdr_set_checksum(), -14008);
    uint16_t n = 0;
    EXPECT_EQ(vtd_n_group_get(nullptr), 0);
    ASSERT_EQ(vtd_n_group_get(&n), 0);
    EXPECT_EQ(n, 3);
    // Taken before the two refused counts, to show that a refusal leaves the whole header as it
    // was.
    auto before = dcrt::get(disk, H, 1024);
    EXPECT_EQ(vtd_n_group_set(21), -14008);
    EXPECT_EQ(vtd_n_group_set(0), -14008);
    EXPECT_EQ(dcrt::get(disk, H, 1024), before);
    // The count alone makes a complete header.
    ASSERT_TRUE(dcrt::put(disk, H, std::vector<uint8_t>(1024, 0)));
    ASSERT_EQ(vtd_n_group_set(2), 0);
    EXPECT_EQ(dcrt::get(disk, H, 1024), dcrt::vtd_header(2));
    EXPECT_EQ(vtd_hdr_check_checksum(), 0);
    // The same call failed at the start of the test. It works now because the count is known, and
    // it must reproduce the identical header.
    ASSERT_EQ(vtd_hdr_set_checksum(), 0);
    EXPECT_EQ(dcrt::get(disk, H, 1024), dcrt::vtd_header(2));
}

TEST_F(VtdV1, GroupRecords)
{
    ASSERT_EQ(vtd_sys_open(disk.c_str(), 1), 0);
    struct Case {
        uint8_t bytes[4];
        int32_t rc;
    };
    // Types 2 to 4 and endpoint counts 1 to 16 pass; the values just outside, 1 and 5 or 0 and 17,
    // are refused.
    const Case cases[] = {
        {{3, 0, 16, 0}, 0},      {{4, 0, 1, 0}, 0},      {{2, 0, 1, 7}, 0},  // n_ep is the low byte
        {{5, 0, 1, 0}, -14009},  {{1, 0, 1, 0}, -14009}, {{2, 0, 0, 0}, -14009},
        {{2, 0, 17, 0}, -14009},
    };
    for (const auto& c : cases) {
        // Puts type and count into one number: the row {3, 0, 16, 0} is traced as 316.
        SCOPED_TRACE(c.bytes[0] * 100 + c.bytes[2]);
        ASSERT_TRUE(dcrt::put(disk, H + kArea + 2048, c.bytes, 4));
        uint16_t t = 0;
        uint8_t n = 0;
        EXPECT_EQ(vtd_group_binfo_read(1, &t, &n), c.rc);
    }
    // The group header goes to its three blocks and back.
    const uint8_t db[4] = {4, 0, 2, 0};
    ASSERT_TRUE(dcrt::put(disk, H + kArea + 2048, db, 4));
    vtd_group grp;
    ASSERT_EQ(vtd_group_init(1, &grp, 0), 0);
    EXPECT_EQ(grp.sta0, 1);
    EXPECT_EQ(grp.eps[15].sys_status, 6u);
    grp.group_type = 4;
    grp.n_ep = 2;
    grp.eps_b0 = 1;
    grp.eps_list[0] = 0;
    grp.eps_list[1] = 1;
    grp.eps_val64 = 0x0102030405060708ull;
    grp.sta0 = 7;
    grp.sta1 = 8;
    ASSERT_EQ(vtd_group_hdr_flush(&grp), 0);
    // One read covers three blocks of 512 bytes: the endpoint list, the two state bytes at 512,
    // and type and count at 1024. In the first block the 64-bit value sits unaligned at byte 3 and
    // fills up to byte 10, so the list starts at 11.
    auto eps = dcrt::get(disk, H + kArea + 1024, 1536);
    EXPECT_EQ(eps[0], 1);
    EXPECT_EQ(cpu_read_lint64(&eps[3]), 0x0102030405060708ull);
    EXPECT_EQ(eps[11 + 1], 1);
    EXPECT_EQ(eps[512], 7);
    EXPECT_EQ(cpu_read_2bytes(&eps[1024]), 4);
    EXPECT_EQ(cpu_read_2bytes(&eps[1026]), 2);
    uint8_t s0 = 0, s1 = 0;
    ASSERT_EQ(vtd_group_stas_read(1, &s0, &s1), 0);
    EXPECT_EQ(s1, 8);
    uint8_t b0 = 0, l[16];
    uint64_t v64 = 0;
    EXPECT_EQ(vtd_group_eps_read(1, &b0, nullptr, l, nullptr, &v64), 0);
    EXPECT_EQ(v64, 0x0102030405060708ull);

    // Initialised endpoints come back through the group read.
    uint64_t guid = 0;
    // Prepares the slot for this process and returns a new identity through guid. The same number
    // becomes the first heartbeat, which is why ts equals guid below.
    ASSERT_EQ(vtd_blk_info_init(1, 1, &guid, 3, 0, 0x77), 0);
    EXPECT_NE(guid, 0u);
    EXPECT_NE(guid, UINT64_MAX);
    vtd_group back;
    // Cleared first, so the non-zero values below must come from the group read.
    memset(&back, 0, sizeof(back));
    ASSERT_EQ(vtd_group_info_get(1, &back), 0);
    EXPECT_EQ(back.grp_seq, 1);
    EXPECT_EQ(back.n_ep, 2);
    EXPECT_EQ(back.sta0, 7);
    const vtd_ep_info& ep = back.eps[1];
    EXPECT_EQ(ep.ep_seqno, 1);
    EXPECT_EQ(ep.guid_ts, guid);
    EXPECT_EQ(ep.ts, guid);
    EXPECT_EQ(ep.sys_status, 3u);
    EXPECT_EQ(ep.pid, (uint32_t)getpid());
    EXPECT_EQ(ep.info_val16, 0x77);
    EXPECT_EQ(ep.crash_over, 1);
    EXPECT_EQ(ep.master_ep, 255);
    EXPECT_EQ(ep.link_lost_b16, 1);
    uint64_t seq = 0;
    uint8_t cb1 = 0;
    uint32_t res = 0;
    ASSERT_EQ(vtd_blk_req_cmd_read(1, 1, &seq, nullptr, nullptr, &cb1, nullptr, nullptr), 0);
    EXPECT_EQ(seq, UINT64_MAX);
    EXPECT_EQ(cb1, 255);
    ASSERT_EQ(vtd_blk_res_cmd_read(1, 1, nullptr, nullptr, &res, nullptr), 0);
    EXPECT_EQ(res, 100u);
    // Mode 4 leaves crash_over 0; an identity is never the previous one.
    uint64_t guid2 = 0;
    ASSERT_EQ(vtd_blk_info_init(1, 1, &guid2, 3, 4, 0), 0);
    EXPECT_NE(guid2, guid);
    vtd_ep_info info;
    ASSERT_EQ(vtd_blk_info_get(1, 1, &info), 0);
    EXPECT_EQ(info.crash_over, 0);
    // The slot must carry its own number.
    EXPECT_EQ(vtd_blk_info_init(1, 2, &guid, 3, 0, 0), 0);
    uint8_t wrong = 9;
    ASSERT_TRUE(dcrt::put(disk, ep_off(1, 3), &wrong, 1));
    EXPECT_EQ(vtd_blk_info_init(1, 3, &guid, 3, 0, 0), -14009);
}

TEST_F(VtdV1, GroupInitStopsOnABadGroup)
{
    GTEST_FLAG_SET(death_test_style, "fast");  // no thread runs here; the child shares the temp dir
    ASSERT_EQ(vtd_sys_open(disk.c_str(), 1), 0);
    vtd_group grp;
    // The groups are numbered 0 to 2, so 3 is out of range. The abort takes place in the forked
    // child, and the disk stays open in the parent.
    EXPECT_EXIT(vtd_group_init(3, &grp, 0), testing::KilledBySignal(SIGABRT),
                "vtd_group_init check group seq failed");
    // Type 9 is outside the accepted range. With a last argument of 1 the stored record is checked
    // and stops the process; with 0 the same record is let through.
    uint8_t bad[4] = {9, 0, 1, 0};
    ASSERT_TRUE(dcrt::put(disk, H + 2048, bad, 4));
    EXPECT_EXIT(vtd_group_init(0, &grp, 1), testing::KilledBySignal(SIGABRT),
                "vtd_group_init check group info failed");
    EXPECT_EQ(vtd_group_init(0, &grp, 0), 0);
}

// The seam fails the first attempts: seven tries before the stop.
std::atomic<int> g_fails{0};
std::atomic<int> g_tries{0};
// While g_fails is above 0, a call uses one up and returns 0, the failure result, without touching
// the file. After that, calls go through to the real read.
int32_t
flaky_read(int32_t h, int64_t off, void* buf, uint32_t len)
{
    g_tries++;
    if (g_fails.load() > 0) {
        g_fails--;
        return 0;
    }
    return os_file_read_by_offset(h, off, buf, len);
}
// Shares both counters with flaky_read, so g_tries is the sum of reads and writes made by a vtd
// call.
int32_t
flaky_write(int32_t h, int64_t off, const void* buf, uint32_t len)
{
    g_tries++;
    if (g_fails.load() > 0) {
        g_fails--;
        return 0;
    }
    return os_file_write_by_offset(h, off, buf, len);
}

TEST_F(VtdV1, RetriesThenStops)
{
    ASSERT_EQ(vtd_sys_open(disk.c_str(), 1), 0);
    dcr_io_set(flaky_read, flaky_write);
    // Six failures and the one call that succeeds make seven tries.
    g_fails = 6;
    g_tries = 0;
    uint64_t ts = 1;
    EXPECT_EQ(vtd_blk_timestamp_read(0, 0, &ts), 0);
    EXPECT_EQ(g_tries.load(), 7);
    g_fails = 6;
    g_tries = 0;
    EXPECT_EQ(vtd_blk_timestamp_flush(0, 0, 5, 1, 2), 0);
    // Seven again shows that a heartbeat flush is a single write: a read before it would have
    // raised the shared counter.
    EXPECT_EQ(g_tries.load(), 7);
    EXPECT_EQ(cpu_read_lint64(dcrt::get(disk, ep_off(0, 0) + 512, 8).data()), 5u);

    GTEST_FLAG_SET(death_test_style, "fast");  // no thread runs here; the child shares the temp dir
    // The assignment is part of the death-test statement, so it runs in the child and g_fails
    // stays 0 in the parent. Seven failures use up all the tries, one more than the case above
    // that still recovered.
    EXPECT_EXIT(
        (g_fails = 7, vtd_blk_timestamp_read(0, 0, &ts)), testing::KilledBySignal(SIGABRT),
        "\\[!!!KLT INFO!!!\\]failed to read voting disk, suggest to check shared storage\\.");
    EXPECT_EXIT((g_fails = 7, vtd_blk_timestamp_flush(0, 0, 1, 1, 1)),
                testing::KilledBySignal(SIGABRT),
                "\\[!!!KLT INFO!!!\\]failed to write voting disk, suggest to check shared storage");
}

TEST_F(VtdV1, DirectIoRefusesUnalignedBuffers)
{
    ASSERT_EQ(vtd_sys_open(disk.c_str(), 1), 0);
    // Finds out whether this file system takes O_DIRECT. Buffered I/O has no alignment rule, so
    // the calls below would not fail there.
    int fd = open(disk.c_str(), O_RDWR | O_DIRECT);
    bool direct = fd >= 0;
    if (fd >= 0) {
        close(fd);
    }
    if (!direct) {
        GTEST_SKIP() << "this file system refused O_DIRECT; the disk uses buffered I/O";
    }
    GTEST_FLAG_SET(death_test_style, "fast");  // no thread runs here; the child shares the temp dir
    alignas(512) static uint8_t buf[1024];
    // Direct I/O needs buffer address, file offset and length to be aligned. Each of the three
    // calls breaks one: an address moved by 1, an offset of 1, a length of 100. The array has 1024
    // bytes, so buf + 1 stays in bounds.
    EXPECT_EXIT(vtd_read_buf(0, buf + 1, 512), testing::KilledBySignal(SIGABRT), "failed to read");
    EXPECT_EXIT(vtd_read_buf(1, buf, 512), testing::KilledBySignal(SIGABRT), "failed to read");
    EXPECT_EXIT(vtd_write_buf(0, buf, 100), testing::KilledBySignal(SIGABRT), "failed to write");
}

// A distributed-file-system handle is written in 512-byte pieces; a retry resumes
// at the piece that failed.
int g_fd = -1;
std::vector<int64_t> g_writes;
int g_fail_at = -1;
// The handle is a mere token with the bit that marks it as a distributed one. The functions below
// ignore it and work on g_fd.
int32_t
dfs_open(const char*, int32_t, int32_t)
{
    return OS_DFS_HANDLE_BIT | 3;
}
// Leaves g_fd open, since the test opened it and closes it itself.
int32_t
dfs_close(int32_t)
{
    return 1;
}
int64_t
dfs_size(int32_t)
{
    return lseek(g_fd, 0, SEEK_END);
}
int32_t
dfs_exist(const char*)
{
    return 1;
}
int32_t
dfs_flush(int32_t)
{
    return 1;
}
int32_t
dfs_read(xqenv*, int32_t, int64_t off, void* buf, uint32_t len)
{
    return pread(g_fd, buf, len, off) == (ssize_t)len ? 1 : 0;
}
// Records the attempt before deciding its result, so a failed piece shows up in g_writes as well.
// g_fail_at counts attempts from 1: with 3 the third one fails once, and -1 matches none. A write
// longer than 512 bytes fails too, which enforces the piece size.
int32_t
dfs_write(int32_t, int64_t off, const void* buf, uint32_t len)
{
    g_writes.push_back(off);
    if ((int)g_writes.size() == g_fail_at) {
        return 0;
    }
    return len <= 512 && pwrite(g_fd, buf, len, off) == (ssize_t)len ? 1 : 0;
}

TEST_F(VtdV1, DistributedFileSystemWritesResume)
{
    g_fd = open(disk.c_str(), O_RDWR);
    ASSERT_GE(g_fd, 0);
    os_file_backend be = {};
    be.open = dfs_open;
    be.close = dfs_close;
    be.size = dfs_size;
    be.is_exist = dfs_exist;
    be.read_at = dfs_read;
    be.write_at = dfs_write;
    be.flush = dfs_flush;
    ASSERT_EQ(os_file_backend_set(OS_FILE_TYPE_DFS, &be), 0);
    ASSERT_EQ(vtd_sys_open("$/vote", 1), 0);
    vtd_ep_info info;
    // The slot is read first, so the flush puts back what was there with just the name changed.
    ASSERT_EQ(vtd_blk_info_get(0, 2, &info), 0);
    strcpy(info.inst_name, "EP2");
    g_writes.clear();
    g_fail_at = 3;
    ASSERT_EQ(vtd_blk_info_flush(0, 2, &info), 0);
    // 16 pieces, the third tried twice.
    ASSERT_EQ(g_writes.size(), 17u);
    EXPECT_EQ(g_writes[2], g_writes[3]);
    EXPECT_EQ(g_writes[16], ep_off(0, 2) + 15 * 512);
    // Closed while the fake back end is still registered, because closing the handle goes through
    // it. g_fd must also stay valid until then.
    vtd_sys_close();
    os_file_backend_set(OS_FILE_TYPE_DFS, nullptr);
    close(g_fd);
    g_fd = -1;
    auto b = dcrt::get(disk, ep_off(0, 2), 512);
    EXPECT_STREQ((const char*)b.data() + 2, "EP2");
}

// A second process drives the endpoint's heartbeat.
TEST_F(VtdV1, SelfStartedSeesAnotherProcess)
{
    ASSERT_EQ(vtd_sys_open(disk.c_str(), 1), 0);
    ASSERT_EQ(vtd_blk_timestamp_flush(0, 4, 100, 4, 169), 0);
    int32_t code = 0;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child writes the raw block without the vtd calls and leaves through _exit. A normal
    // return would run the fixture's clean-up and the remaining tests a second time.
    if (child == 0) {
        // Gives the parent time to take its first reading of 100. The check must still be watching
        // 1.3 seconds later to see the 101.
        usleep(1300 * 1000);
        uint8_t b[8];
        cpu_write_lint64(b, 101);
        int fd = open(disk.c_str(), O_RDWR);
        _exit(fd >= 0 && pwrite(fd, b, 8, ep_off(0, 4) + 512) == 8 && fsync(fd) == 0 ? 0 : 1);
    }
    // Takes the endpoint before the group, the reverse of the vtd_blk calls: 4, 0 here is the slot
    // flushed as 0, 4 above.
    EXPECT_EQ(vtd_check_self_started(4, 0, &code), 1);
    int st = 0;
    waitpid(child, &st, 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    // A heartbeat that stands still.
    EXPECT_EQ(vtd_check_self_started(4, 0, &code), 0);
    vtd_sys_close();
    // The result is 0 both for a heartbeat at rest and for an error, so a caller needs code to
    // tell them apart. It is reset here to show that the call sets it.
    code = 0;
    EXPECT_EQ(vtd_check_self_started(4, 0, &code), 0);
    EXPECT_EQ(code, -14001);
}

TEST_F(VtdV1, CssActiveCountsEqualReadings)
{
    ASSERT_EQ(vtd_sys_open(disk.c_str(), 1), 0);
    ASSERT_EQ(vtd_blk_timestamp_flush(0, 0, 500, 4, 169), 0);
    // The caller keeps these three between calls. Each check compares a new reading with the last
    // one and updates them, so every endpoint watched needs its own set.
    uint64_t prev = 0, cur = 0;
    uint16_t count = 0;
    EXPECT_EQ(vtd_check_css_active(0, 0, &prev, &cur, 1, &count, 30), 1);  // 0 -> 500
    EXPECT_EQ(count, 0);
    EXPECT_EQ(vtd_check_css_active(0, 0, &prev, &cur, 0, &count, 30), 1);  // not counting
    EXPECT_EQ(count, 0);
    // Equal readings are counted, and up to the limit of 30 the endpoint still passes as active.
    // The 31st returns 0, and a single new heartbeat brings the count back to 0.
    for (int i = 1; i <= 30; i++) {
        ASSERT_EQ(vtd_check_css_active(0, 0, &prev, &cur, 1, &count, 30), 1) << i;
        ASSERT_EQ(count, i);
    }
    EXPECT_EQ(vtd_check_css_active(0, 0, &prev, &cur, 1, &count, 30), 0);  // the 31st
    ASSERT_EQ(vtd_blk_timestamp_flush(0, 0, 501, 4, 169), 0);
    EXPECT_EQ(vtd_check_css_active(0, 0, &prev, &cur, 1, &count, 30), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cur, 501u);
    EXPECT_EQ(prev, 500u);
}

TEST(VtdNames, Tables)
{
    struct CmdCase {
        int16_t code;
        const char* v1;
        const char* v3;
    };
    // Some codes have a name in one table and not in the other: 18 and 36 are known to the vtd3
    // call alone.
    const CmdCase cmds[] = {
        {0, "NONE", "NONE"},
        {8, "SUSPEND EP WORKER THREAD", "SUSPEND EP WORKER THREAD"},
        {17, "ADJUST MASTER EP", "ADJUST MASTER EP"},
        {18, "UNKNOW CMD", "PRE SUSPEND"},
        {19, "UNKNOW CMD", "UNKNOW CMD"},
        {36, "UNKNOW CMD", "SELF_LINK_CHECK"},
        {42, "SET MASTER CSS", "SET MASTER CSS"},
        {-1, "UNKNOW CMD", "UNKNOW CMD"},
    };
    for (const auto& c : cmds) {
        SCOPED_TRACE(c.code);
        // The longest name here, SUSPEND EP WORKER THREAD, has 24 characters and fills the buffer
        // together with its terminating zero. Both calls share it, so the first result is compared
        // before the second call.
        char buf[25];
        EXPECT_STREQ(vtd_cmd_str_get(c.code, buf), c.v1);
        EXPECT_STREQ(vtd3_cmd_str_get(c.code, buf), c.v3);
    }
    struct NameCase {
        const char* got;
        const char* want;
    };
    // All the name calls run before the first comparison. They therefore must not return one
    // shared buffer, or earlier rows would show the name of a later call.
    const NameCase names[] = {
        {vtd_ep_status_to_str(1), "STARTUP"},
        {vtd_ep_status_to_str(0x107), "CRASH_RECV"},
        {vtd3_ep_status_to_str(8), "INVALID EP STATUS"},
        {vtd_status_str_get(160), "STARTUP"},
        {vtd_status_str_get(162), "UNKNOWN"},
        {vtd3_status_str_get(169), "WORKING"},
        {vtd_status_str_get(177), "WRITE_ERR"},
        {vtd_status_str_get(178), "UNKNOWN"},
        {vtd_type_str_get(2), "CSS"},
        {vtd_type_str_get(4), "DB"},
        {vtd_type_str_get(1), "UNKNOWN"},
        {vtd3_dcrv_status_to_str(3), "FAILED"},
        {vtd3_dcrv_status_to_str(0), "UNKNOWN"},
        {vtd3_mdcrv_type_str_get(0x100), "ADD_DCRV"},
        {vtd3_mdcrv_type_str_get(2), "UNKNOWN"},
        {vtd3_io_type_str_get(7), "READ_NO_CHECK"},
        {vtd3_io_type_str_get(8), "UNKNOWN"},
    };
    for (const auto& n : names) {
        EXPECT_STREQ(n.got, n.want);
    }
}

}  // namespace
