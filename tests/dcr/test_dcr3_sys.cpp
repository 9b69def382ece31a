/*
 * Runs the registry system for disk sets from open to close on three file copies, and checks what
 * it answers from memory against what it reads from and writes to the files. The fixture builds
 * the copies; a test opens them with dcr3_sys_init, then alters the files directly or makes chosen
 * handles fail through the I/O hooks. Reads go by a majority of change stamps, and writes go to
 * the copies in use. The opened systems, the hooks and the two failing handles are process-wide,
 * so TearDown resets them after every test.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "dcr/dcr_priv.h"
#include "dcr_set_util.h"
#include "xq/dcr.h"
#include "xq/os_file.h"
#include "xq/vtd.h"

namespace {

// -2 matches no handle: open ones are 0 or more, and a closed one is stored as -1.
std::atomic<int> g_bad_a{-2}, g_bad_b{-2};

// Returning 0 reports a failed read; other handles get the real read.
int32_t
failing_read(int32_t h, int64_t off, void* buf, uint32_t len)
{
    if (h == g_bad_a.load() || h == g_bad_b.load()) {
        return 0;
    }
    return os_file_read_by_offset(h, off, buf, len);
}

// A refused write returns 0 without touching the file, so that copy keeps its old bytes.
int32_t
failing_write(int32_t h, int64_t off, const void* buf, uint32_t len)
{
    if (h == g_bad_a.load() || h == g_bad_b.load()) {
        return 0;
    }
    return os_file_write_by_offset(h, off, buf, len);
}

// Each test gets a fresh directory with copies r0.asm to r2.asm of generation 1. body stays
// available for building further disks with the same registry.
struct Dcr3Sys : testing::Test {
    dcrt::TempDir dir;
    std::vector<uint8_t> body = dcrt::body(0x105, dcrt::query_groups(), "/vtd/set", 2, true);
    std::vector<std::string> paths;
    char err[512] = {};
    int32_t err_len = -1;

    void SetUp() override
    {
        // make_reg_set returns an empty list when a disk cannot be written, which the size check
        // catches.
        paths = dcrt::make_reg_set(dir, 3, body);
        ASSERT_EQ(paths.size(), 3u);
    }
    void TearDown() override
    {
        // Block I/O runs through the voting system while that is open, so it is closed before the
        // registry handles go. Both closing calls also run in tests that opened neither system.
        vtd3_sys_close();
        dcr3_sys_destroy(nullptr);
        dcr_io_set(nullptr, nullptr);
        g_bad_a = g_bad_b = -2;
    }
    // Passes the directory, so discovery picks the disks. Type 0 matches none of the groups and
    // still opens; a type above 0 must belong to a group of the registry.
    int32_t open_set(uint16_t type = 0)
    {
        return dcr3_sys_init(nullptr, dir.path.c_str(), type, 0, err, &err_len);
    }
    int32_t handle(int i) { return global_dcr3_sys.handles[i]; }
};

TEST_F(Dcr3Sys, OpensTheNewestSetAndAnswersFromItsImage)
{
    ASSERT_EQ(open_set(2), 0) << err;
    EXPECT_EQ(dcr3_sys_get_ver(), 0x3001u);
    EXPECT_EQ(dcr3_sys_get_dcr_offset(), dcrt::kRegOff);
    // Type 2 is GRP_CSS, the first group, so its position is 0. Its check count of 2 becomes a
    // load time-out of 2000 ms.
    EXPECT_EQ(global_dcr3_sys.own_grp, 0);
    EXPECT_EQ(global_dcr3_sys.load_timeout, 2000u);  // the CSS group's disk-check count
    dcr_hdr_info info;
    ASSERT_EQ(dcr3_dll_get_hdr_info(&info), 0);
    EXPECT_EQ(info.n_group, 3);
    EXPECT_EQ(info.dcr_mode, 2);
    EXPECT_STREQ(info.vtd_path, "/vtd/set");
    EXPECT_EQ(std::string(info.dcr_path), paths[0]);
    ASSERT_EQ(dcr3_set_dcr_mode(5), 0);
    EXPECT_EQ(dcr3_get_dcr_mode(), 5);
    ASSERT_EQ(dcr3_dll_get_hdr_info(&info), 0);
    EXPECT_EQ(info.dcr_mode, 5);  // the mode held in memory
    uint16_t n = 0;
    char got[5][257];
    ASSERT_EQ(dcr3_dll_get_disk_path(&n, got), 0);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(std::string(got[i]), paths[i]);
    }
    EXPECT_EQ(open_set(2), 0);  // already open
    dcr3_sys_destroy(nullptr);
    EXPECT_EQ(dcr3_sys_get_ver(), 0u);
    EXPECT_EQ(dcr3_sys_get_dcr_offset(), -1);
}

TEST_F(Dcr3Sys, OpenFailures)
{
    dcrt::TempDir empty;
    struct Case {
        const char* path;
        uint16_t type;
        int32_t rc;
        const char* text;
    };
    // The type 9 case fails late, after the copies were opened and the header was read, so it is
    // the one that shows the handles being closed on the way out.
    const Case cases[] = {
        {"", 0, -13307, "dcr file path is empty\n"},
        {empty.path.c_str(), 0, -4601, "dcr get disk from load dir failed\n"},
        {dir.path.c_str(), 9, -13203, "DCR get group seq from type 9 fail."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dcr3_sys_init(nullptr, c.path, c.type, 0, err, &err_len), c.rc);
        EXPECT_STREQ(err, c.text);
        // The length leaves out the terminating null.
        EXPECT_EQ(err_len, (int32_t)strlen(c.text));
        EXPECT_EQ(dcr3_sys_get_ver(), 0u);
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(handle(i), -1);  // every copy closed again
        }
    }
    // A header from a newer release and a damaged header checksum.
    auto b = body;
    cpu_write_2bytes(&b[4], 0x106);
    // Renewing the sum leaves the version as the one reason to refuse.
    cpu_write_4bytes(&b[4092], dcrt::cks(b.data(), 4092));
    ASSERT_EQ(dcrt::make_reg_set(dir, 3, b).size(), 3u);
    EXPECT_EQ(open_set(), -11033);
    // The version is still 0x106 here, yet the checksum code comes back, so the checksum is judged
    // before the version. All copies carry the same damage, so no majority can outvote it.
    b[100] ^= 1;
    ASSERT_EQ(dcrt::make_reg_set(dir, 3, b).size(), 3u);
    EXPECT_EQ(open_set(), -13217);
    EXPECT_STREQ(err, "DCR disk check checksum failed, please check and try again.");
}

TEST_F(Dcr3Sys, SingleDiskFallsBackToTheOneDiskSystem)
{
    std::string one = dir.file("one_disk");
    auto b = dcrt::body(0x105, dcrt::query_groups());
    ASSERT_TRUE(dcrt::make_registry(one, 0x1003, b));
    // A file path instead of a directory leads to the one-disk system; the calls below keep their
    // dcr3_ names and answer from it.
    ASSERT_EQ(dcr3_sys_init(nullptr, one.c_str(), 0, 0, err, &err_len), 0) << err;
    EXPECT_EQ(dcr3_sys_get_ver(), 0x1003u);
    EXPECT_EQ(dcr3_sys_get_dcr_offset(), 0x800000);
    dcr_hdr_info info;
    ASSERT_EQ(dcr3_dll_get_hdr_info(&info), 0);
    EXPECT_EQ(std::string(info.dcr_path), one);
    dcr_grp_info g;
    ASSERT_EQ(dcr3_dll_get_grp_info(1, &g), 0);
    EXPECT_STREQ(g.name, "GRP_ASM");
    // A one-disk registry has no set to add to, so the change is refused.
    EXPECT_EQ(dcr3_sys_mod_disk(0, paths[0].c_str(), nullptr, nullptr), -14001);
    dcr3_sys_destroy(nullptr);
    EXPECT_EQ(global_dcr_sys.opened, 0);
}

TEST_F(Dcr3Sys, BlockReadsTakeTheStampMostCopiesHold)
{
    ASSERT_EQ(open_set(), 0) << err;
    struct Case {
        std::vector<int64_t> stamps;
        int32_t certain;
        int64_t taken;
    };
    // In 7, 7, 9 two of three agree, so 7 is certain although 9 is newer. In 5, 6, 7 none has a
    // majority: the result is 0 and the newest block, 7, is delivered as a provisional answer.
    const Case cases[] = {
        {{7, 7, 9}, 1, 7}, {{9, 7, 7}, 1, 7},   {{7, 9, 7}, 1, 7}, {{-1, 5, 5}, 1, 5},
        {{5, 6, 7}, 0, 7}, {{-1, 5, 6}, 0, -1},  // unsigned: all ones is the newest
        {{8, 8, 8}, 1, 8},
    };
    // One row per copy. The row size 0x10200 is a multiple of 512, so every row keeps the
    // alignment that direct I/O needs.
    struct Bufs {
        alignas(512) uint8_t b[5][0x10200];
    };
    auto keep = std::make_unique<Bufs>();
    uint8_t* bufs[5];
    for (int i = 0; i < 5; i++) {
        bufs[i] = keep->b[i];
    }
    alignas(512) static uint8_t dest[4096];
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stamps[0] << "," << c.stamps[1] << "," << c.stamps[2]);
        for (int i = 0; i < 3; i++) {
            // Group 1 has its slot at 4096 * (1 + 1), the offset 2 * 4096 read below. The files
            // change under the open set, and the next read sees it because it goes to the disks.
            ASSERT_TRUE(dcrt::set_group_stamp(paths[i], 1, c.stamps[i]));
        }
        EXPECT_EQ(dcr3_load_from_disk_low(dest, 2 * 4096, 4096, 1, bufs), c.certain);
        EXPECT_EQ((int64_t)cpu_read_lint64(dest + 176), c.taken);
    }
    // Kind 0 takes the first copy read, whatever the stamps.
    EXPECT_EQ(dcr3_load_from_disk_low(dest, 2 * 4096, 4096, 0, bufs), 1);
    EXPECT_EQ(cpu_read_lint64(dest + 176), 8u);
    // 0x10001 is one byte more than 64 KiB and is refused.
    EXPECT_EQ(dcr3_load_from_disk(dest, 2 * 4096, 0x10001, 1), -4702);
}

TEST_F(Dcr3Sys, CopiesThatNeverAgreeEndTheProcessAtTheLoadTimeOut)
{
    GTEST_FLAG_SET(death_test_style, "fast");  // no thread runs in this test
    ASSERT_EQ(open_set(2), 0) << err;  // load time-out 2 s
    // The stamps become 10, 11 and 12, so every attempt ends without a majority and the read
    // retries until the time-out.
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(dcrt::set_group_stamp(paths[i], 1, 10 + i));
    }
    alignas(512) static uint8_t dest[4096];
    // The abort happens in a child process, so this process keeps its open set and goes on below.
    EXPECT_EXIT(dcr3_load_from_disk(dest, 2 * 4096, 4096, 1), testing::KilledBySignal(SIGABRT),
                "dcr_load_from_disk timeout");
    // A command-line tool takes one attempt's block.
    dcr3_sys_set_cmd_flag(1);
    ASSERT_EQ(dcr3_load_from_disk(dest, 2 * 4096, 4096, 1), 0);
    // With no majority the newest stamp wins: 12, from the last copy.
    EXPECT_EQ(cpu_read_lint64(dest + 176), 12u);
}

TEST_F(Dcr3Sys, FailedCopies)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    ASSERT_EQ(open_set(), 0) << err;
    alignas(512) static uint8_t dest[4096];
    dcr_io_set(failing_read, failing_write);
    // One failing copy leaves two that agree, still a majority of three, so the read succeeds.
    g_bad_a = handle(2);
    ASSERT_EQ(dcr3_load_from_disk(dest, 4096, 4096, 1), 0);  // two of three
    EXPECT_EQ(handle(2), -1);  // closed after its failure, reopened by the next I/O
    EXPECT_EQ(dcr_grp_get_group_type(dest), 2);
    // Now two of three copies fail. A single good copy is no majority, so both the read and the
    // flush must end the process rather than go on with it.
    g_bad_a = handle(0);
    g_bad_b = handle(1);
    EXPECT_EXIT(dcr3_load_from_disk(dest, 4096, 4096, 1), testing::KilledBySignal(SIGABRT),
                "dcr_load_from_disk fail");
    EXPECT_EXIT(dcr3_flush_to_disk(4096, 4096), testing::KilledBySignal(SIGABRT),
                "flush dcr file fail");
    // The command flag lifts that rule, and the block of the remaining copy is accepted.
    dcr3_sys_set_cmd_flag(1);
    ASSERT_EQ(dcr3_load_from_disk(dest, 4096, 4096, 1), 0);  // the one copy left
    EXPECT_EQ(dcr_grp_get_group_type(dest), 2);
}

TEST_F(Dcr3Sys, ChangesReachEveryCopyAndOnlyTheirBlock)
{
    ASSERT_EQ(open_set(), 0) << err;
    // Another node renames group 0 on every copy after this open.
    for (const auto& p : paths) {
        auto s = dcrt::get(p, dcrt::kRegOff + 4096, 4096);
        // Eight bytes include the terminating null. The image in memory still holds the name
        // GRP_CSS, so writing the whole image back would undo this rename.
        memcpy(&s[2], "CSS_NEW", 8);
        cpu_write_4bytes(&s[4092], dcrt::cks(s.data(), 4092));
        ASSERT_TRUE(dcrt::put(p, dcrt::kRegOff + 4096, s));
    }
    ASSERT_EQ(dcr3_dll_group_append_err_ep(2, 0), 0);  // group 2, position 0: endpoint 0
    for (const auto& p : paths) {
        auto s = dcrt::get(p, dcrt::kRegOff + 3 * 4096, 4096);
        // The error list held endpoint 2; adding endpoint 0 makes the count 2 and the list 2, 0.
        EXPECT_EQ(s[147], 2) << p;
        EXPECT_EQ(s[148], 2);
        EXPECT_EQ(s[149], 0);
        EXPECT_EQ(cpu_read_lint64(&s[176]), 2u);  // the change stamp went up by one
        EXPECT_EQ(cpu_read_4bytes(&s[4092]), dcrt::cks(s.data(), 4092));
        auto other = dcrt::get(p, dcrt::kRegOff + 4096, 16);
        EXPECT_STREQ((const char*)&other[2], "CSS_NEW") << "the other node's change is kept";
    }
}

TEST_F(Dcr3Sys, CopiesRemovedAddedReopenedAndClosed)
{
    ASSERT_EQ(open_set(), 0) << err;
    // Closing the handle of disk 0: the next read opens it again.
    ASSERT_EQ(dcr3_sys_close_handle(0), 0);
    EXPECT_EQ(handle(0), -1);
    alignas(512) static uint8_t dest[4096];
    ASSERT_EQ(dcr3_load_from_disk(dest, 4096, 4096, 1), 0);
    EXPECT_GE(handle(0), 0);
    uint16_t before = 0, after = 0;
    // The first argument 1 removes a disk and 0 adds one. A path that is not in the set and a path
    // too long for the 257-byte buffers each have their own code.
    EXPECT_EQ(dcr3_sys_mod_disk(1, dir.file("none.asm").c_str(), &before, &after), -11013);
    EXPECT_EQ(dcr3_sys_mod_disk(0, std::string(300, 'x').c_str(), &before, &after), -6108);
    ASSERT_EQ(dcr3_sys_mod_disk(1, paths[1].c_str(), &before, &after), 0);
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 2);
    // A removal raises the generation from 1 to 2, which is what shuts out the label of the
    // removed disk below.
    EXPECT_EQ(global_dcr3_sys.gen, 2u);
    EXPECT_EQ(std::string(global_dcr3_sys.paths[1]), paths[2]);  // later places move down
    // The place moved but the disk keeps its number: place 1 now holds disk 2.
    EXPECT_EQ(global_dcr3_sys.disk_nos[1], 2);
    // The removed disk's label keeps generation 1: no reopen, no add.
    EXPECT_EQ(dcr3_sys_reopen_disk(paths[1].c_str()), -1);
    EXPECT_EQ(dcr3_sys_mod_disk(0, paths[1].c_str(), &before, &after), -11055);
    EXPECT_EQ(after, 0);
    // A fresh disk of the next generation joins.
    std::string fresh = dir.file("fresh.asm");
    dcrt::SetDisk d;
    // The new label takes the freed number 1 and the current generation 2; the default stamp 1 and
    // copy count 3 already fit the set.
    d.no = 1;
    d.gen = 2;
    d.paths = {paths[0], fresh, paths[2]};
    ASSERT_TRUE(dcrt::make_set_disk(fresh, d, &body));
    ASSERT_EQ(dcr3_sys_mod_disk(0, fresh.c_str(), &before, &after), 0);
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 3);
    int32_t h = dcr3_sys_reopen_disk(fresh.c_str());
    EXPECT_GE(h, 0);
    // The reopened handle belongs to the caller, not to the set.
    os_file_close(h);
}

TEST_F(Dcr3Sys, TheSetIsFullAtFiveCopies)
{
    dcrt::TempDir five;
    auto p5 = dcrt::make_reg_set(five, 5, body);
    ASSERT_EQ(p5.size(), 5u);
    ASSERT_EQ(dcr3_sys_init(nullptr, five.path.c_str(), 0, 0, err, &err_len), 0) << err;
    std::string extra = dir.file("extra.asm");
    dcrt::SetDisk d;
    // In a full set the numbers 0 to 4 are all taken, so any further disk has to repeat one.
    d.no = 4;
    d.copies = 5;
    d.paths = p5;
    ASSERT_TRUE(dcrt::make_set_disk(extra, d, &body));
    uint16_t before = 9, after = 9;
    EXPECT_EQ(dcr3_sys_mod_disk(0, extra.c_str(), &before, &after), -11055);
    // Both counts are unsigned, so a sum of 0 means both were reset from 9.
    EXPECT_EQ(before + after, 0);
}

TEST_F(Dcr3Sys, FailedVotingCopiesAreHandedBack)
{
    ASSERT_EQ(open_set(), 0) << err;
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), 0);
    vtd3_sys* v = vtd3_sys_get();
    ASSERT_EQ(v->n_dcrv, 3);
    ASSERT_EQ(vtd3_sys_close_handle(2), 0);
    int idx = -1;
    // The entry is looked up by disk number, since its place in dcrv need not equal that number.
    for (int i = 0; i < 3; i++) {
        if (v->dcrv[i].disk_no == 2) {
            idx = i;
        }
    }
    ASSERT_GE(idx, 0);
    ASSERT_EQ(v->dcrv[idx].state, VTD3_STATE_FAILED);
    char back[5][257];
    EXPECT_EQ(dcr3_dcrv_disk_auto_open(back), 1);
    EXPECT_EQ(std::string(back[0]), paths[2]);
    // The fresh handle waits while the I/O side still holds the old one, and is in
    // use at once when that side has already let it go: which, depends on timing.
    os_mutex2_enter(&v->tbl_mutex);
    const vtd3_io_obj o = v->dcrv[idx];
    os_mutex2_exit(&v->tbl_mutex);
    EXPECT_TRUE(o.hdl_wait >= 0 || (o.handle >= 0 && o.state == VTD3_STATE_OK))
        << o.hdl_wait << " " << o.handle << " " << static_cast<int>(o.state);
    EXPECT_EQ(dcr3_dcrv_disk_auto_open(nullptr), 0);  // nothing failed any more
    // With the voting system open, block reads and writes go through its threads.
    alignas(512) static uint8_t dest[4096];
    ASSERT_EQ(dcr3_load_from_disk(dest, 3 * 4096, 4096, 1), 0);
    EXPECT_STREQ((const char*)dest + 2, "GRP_DSC");
    // Clearing the list brings the error count of GRP_DSC, byte 147 of its slot, from 1 to 0. Disk
    // 2 is left out of the check below because its fresh handle may still have been waiting.
    ASSERT_EQ(dcr3_dll_group_err_ep_clear(2), 0);
    vtd3_sys_close();
    for (int i = 0; i < 2; i++) {  // the copies in use
        EXPECT_EQ(dcrt::get(paths[i], dcrt::kRegOff + 3 * 4096 + 147, 1)[0], 0) << paths[i];
    }
}

}  // namespace
