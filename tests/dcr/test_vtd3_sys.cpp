/*
 * Loads sets of voting disks from files in a temporary directory and checks what the loaders
 * accept or refuse. The fixture writes matching set disks, the tests remove or damage some of
 * them, and the load calls then fill the process-wide table that vtd3_sys_get() returns. Paths,
 * states and handles are read back from that table. Because the table outlives a test, it has to
 * be emptied before another load, at the end of a test and sometimes in the middle of one.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dcr/dcr_priv.h"
#include "disk_util.h"
#include "xq/vtd.h"

namespace {

struct VtdSet : testing::Test {
    dcrt::TempDir dir;
    std::vector<std::string> paths;

    // The path list is complete before the first disk is written, since each disk carries the
    // whole table and has n as its copy count. An ASSERT here returns from make() alone, so the
    // calling test would go on.
    void make(int n, uint32_t stamp = 3, uint32_t gen = 4)
    {
        paths.clear();
        for (int i = 0; i < n; i++) {
            paths.push_back(dir.file("v" + std::to_string(i) + ".asm"));
        }
        for (int i = 0; i < n; i++) {
            dcrt::SetDisk d;
            d.no = (uint16_t)i;
            d.stamp = stamp;
            d.gen = gen;
            d.copies = (uint16_t)n;
            d.paths = paths;
            ASSERT_TRUE(dcrt::make_set_disk(paths[i], d));
        }
    }
    // Walks the full array instead of the first n_dcrv entries, so a handle left in a table whose
    // count is 0 is closed too. Tests also call it by hand between two loads.
    void TearDown() override
    {
        vtd3_sys* s = vtd3_sys_get();
        for (vtd3_io_obj& o : s->dcrv) {
            vtd3_io_obj_deinit(&o);
        }
        s->n_dcrv = 0;
    }
    std::vector<int32_t> handles()
    {
        std::vector<int32_t> h;
        vtd3_sys* s = vtd3_sys_get();
        for (uint16_t i = 0; i < s->n_dcrv; i++) {
            // A slot inside the count may hold no open disk. n_dcrv follows the copy count, so a
            // set of three with one damaged disk gives n_dcrv 3 and one handle of -1.
            if (s->dcrv[i].handle != -1) {
                h.push_back(s->dcrv[i].handle);
            }
        }
        return h;
    }
};

TEST_F(VtdSet, FindsTheSetAndItsVotingArea)
{
    make(3);
    ASSERT_EQ(vtd3_sys_load_disks(dir.path.c_str()), 0);
    vtd3_sys* s = vtd3_sys_get();
    EXPECT_EQ(s->n_dcrv, 3);
    EXPECT_EQ(s->dcrv_gen, 4u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(s->dcrv[i].disk_no, i);
        EXPECT_EQ(s->dcrv[i].state, VTD3_STATE_OK);
        EXPECT_EQ(std::string(s->dcrv[i].path), paths[i]);
    }
    EXPECT_EQ(vtd3_dcrv_is_exist(paths[1].c_str()), 1);
    EXPECT_EQ(vtd3_dcrv_is_exist((paths[1] + "x").c_str()), 0);
    // Paths are returned at a fixed stride of 257 bytes, so path i starts at buf + i * 257.
    char buf[5 * 257];
    EXPECT_EQ(vtd3_get_dcrv_path(buf), 3);
    EXPECT_EQ(std::string(buf + 257), paths[1]);
    std::vector<int32_t> h = handles();
    uint64_t off[5];
    uint16_t nos[5];
    uint32_t gen = 0, ver = 0, au = 0;
    ASSERT_EQ(vtdsk3_dcrv_check_and_get((uint32_t)h.size(), h.data(), off, nos, &gen, &ver, &au),
              0);
    EXPECT_EQ(off[0], 10u * 0x100000);
    EXPECT_EQ(off[2], 10u * 0x100000);
    EXPECT_EQ(nos[2], 2);
    EXPECT_EQ(gen, 4u);
    EXPECT_EQ(ver, 0x3001u);
    EXPECT_EQ(au, 0x100000u);
    // A closed system reads every disk as unused.
    uint8_t st[5];
    EXPECT_EQ(vtd3_get_dcrv_stat(st, 0xFFFF), VTD3_STATE_UNUSED);
    EXPECT_EQ(st[0], VTD3_STATE_UNUSED);
}

TEST_F(VtdSet, MajorityOfTheCopyCount)
{
    make(3);
    unlink(paths[2].c_str());
    EXPECT_EQ(vtd3_sys_load_disks(dir.path.c_str()), 0);  // two of three
    // The open slots are released first, because loading a disk that the table already holds is
    // refused as an inconsistent set.
    TearDown();
    unlink(paths[1].c_str());
    EXPECT_EQ(vtd3_sys_load_disks(dir.path.c_str()), -11061);
    EXPECT_EQ(vtd3_sys_get()->dcrv[0].handle, -1);
    EXPECT_EQ(vtd3_sys_get()->n_dcrv, 0);
    unlink(paths[0].c_str());
    EXPECT_EQ(vtd3_sys_load_disks(dir.path.c_str()), -4601);
    EXPECT_EQ(vtd3_sys_load_disks("+DG"), -11002);
    // One missing directory in the comma-separated list refuses the whole search, although the
    // first directory exists.
    EXPECT_EQ(vtd3_sys_load_disks((dir.path + ",/no/such/dir").c_str()), -11002);
}

struct LoadCase {
    const char* what;
    int32_t rc;
};

TEST_F(VtdSet, CandidateRefusals)
{
    make(2);
    uint32_t stamp = 0, gen = 0;
    // A disk under a name its path table does not give.
    std::string other = dir.file("w.asm");
    dcrt::SetDisk d;
    d.no = 0;
    d.stamp = 3;
    d.gen = 4;
    d.copies = 2;
    d.paths = paths;
    ASSERT_TRUE(dcrt::make_set_disk(other, d));
    EXPECT_EQ(vtd3_sys_load_disk(other.c_str(), &stamp, &gen), -11089);
    ASSERT_EQ(vtd3_sys_load_disk(paths[0].c_str(), &stamp, &gen), 0);
    EXPECT_EQ(stamp, 3u);
    // The same disk twice: inconsistent set.
    EXPECT_EQ(vtd3_sys_load_disk(paths[0].c_str(), &stamp, &gen), -11090);
    EXPECT_EQ(vtd3_sys_get()->dcrv[0].handle, -1);
    EXPECT_EQ(vtd3_sys_get()->n_dcrv, 0);
    EXPECT_EQ(vtd3_sys_load_disk(paths[0].c_str(), &stamp, &gen), -11089);  // table cleared
    // With an empty table the old values 3 and 4 were refused. Setting both to 0 starts a new set,
    // which takes its stamp and generation from the first disk loaded.
    stamp = gen = 0;
    ASSERT_EQ(vtd3_sys_load_disk(paths[0].c_str(), &stamp, &gen), 0);
    // An older stamp, an older generation, another kind.
    stamp = 9;
    EXPECT_EQ(vtd3_sys_load_disk(paths[1].c_str(), &stamp, &gen), -11007);
    stamp = 3;
    gen = 6;
    EXPECT_EQ(vtd3_sys_load_disk(paths[1].c_str(), &stamp, &gen), VTD3_NOT_A_SET_DISK);
    std::vector<uint8_t> head = dcrt::get(paths[1], 0, 512);
    cpu_write_2bytes(&head[16], 125);
    dcrt::put(paths[1], 0, head);
    dcrt::reseal(paths[1], 0, 252);
    EXPECT_EQ(vtd3_sys_load_disk(paths[1].c_str(), &stamp, &gen), VTD3_NOT_A_SET_DISK);
    // head still has 125 at byte 16, so the version is judged before the kind: the answer is
    // -13218 and not VTD3_NOT_A_SET_DISK.
    cpu_write_4bytes(&head[8], 0x3002);
    dcrt::put(paths[1], 0, head);
    dcrt::reseal(paths[1], 0, 252);
    EXPECT_EQ(vtd3_sys_load_disk(paths[1].c_str(), &stamp, &gen), -13218);
    EXPECT_EQ(vtd3_sys_load_disk(dir.file("none.asm").c_str(), &stamp, &gen), -4546);
    // With the misnamed disk beside them the search still finds the set.
    TearDown();
    // Restores paths[1], whose first sector was changed above. w.asm stays in the directory.
    make(2);
    EXPECT_EQ(vtd3_sys_load_disks(dir.path.c_str()), 0);
}

// The copy count comes from another node's disk: one above the table's size is a
// damaged disk, and no refused search leaves a count behind for the table readers.
TEST_F(VtdSet, CopyCountIsBoundedAndFailuresLeaveNoCount)
{
    make(3);
    // Changes the copy count on disk 0 and then renews the checksum, so that a refusal comes from
    // the count and not from a bad sum.
    auto set_copies = [&](uint16_t copies) {
        uint8_t b[2];
        cpu_write_2bytes(b, copies);
        ASSERT_TRUE(dcrt::put(paths[0], 0x100000 + DCR3_AU1_OFF_COPIES, {b[0], b[1]}));
        ASSERT_TRUE(dcrt::reseal(paths[0], 0x100000, 508));
    };
    vtd3_sys* s = vtd3_sys_get();
    // 6 is the first count too large for the table. 1029 is 0x0405, whose low byte alone would
    // pass as 5, and 0xFFFF is the 16-bit maximum.
    for (uint16_t copies : {6, 1029, 0xFFFF}) {
        SCOPED_TRACE(copies);
        set_copies(copies);
        uint32_t stamp = 0, gen = 0;
        EXPECT_EQ(vtd3_sys_load_disk(paths[0].c_str(), &stamp, &gen), -11009);
        EXPECT_EQ(s->n_dcrv, 0);
        // The other two disks still make a majority of the set.
        EXPECT_EQ(vtd3_sys_load_disks(dir.path.c_str()), 0);
        EXPECT_EQ(s->n_dcrv, 3);
        EXPECT_EQ(s->dcrv[0].handle, -1);
        TearDown();
    }
    // A count within the table that the set does not share: inconsistent, emptied.
    set_copies(4);
    EXPECT_EQ(vtd3_sys_load_disks(dir.path.c_str()), -11090);
    EXPECT_EQ(s->n_dcrv, 0);
    char buf[5 * 257];
    EXPECT_EQ(vtd3_get_dcrv_path(buf), 0);
    EXPECT_EQ(vtd3_dcrv_is_exist(paths[1].c_str()), 0);
}

TEST_F(VtdSet, VotingEntryAndDescriptor)
{
    make(1);
    int32_t h = os_file_open_real(paths[0].c_str(), OS_FILE_MODE_READ_WRITE, 0, __FILE__, __LINE__);
    ASSERT_GE(h, 0);
    uint64_t off = 0;
    EXPECT_EQ(vtdsk3_dcrv_check_and_get(1, &h, &off, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(off, 10u * 0x100000);
    // The voting descriptor must be owned by a voting entry.
    uint8_t d[32];
    dcrt::xdesc(d, 9);
    dcrt::put(paths[0], 10 * 32, d, 32);
    dcrt::reseal(paths[0], 0, 252);
    EXPECT_EQ(vtdsk3_dcrv_check_and_get(1, &h, &off, nullptr, nullptr, nullptr, nullptr), -13217);
    // Byte 30 belongs to the descriptor's own checksum over its first 30 bytes. The sector
    // checksum is made good again, so this inner one is what fails.
    d[30] ^= 1;
    dcrt::put(paths[0], 10 * 32, d, 32);
    dcrt::reseal(paths[0], 0, 252);
    alignas(512) uint8_t buf[512];
    uint8_t* desc = nullptr;
    EXPECT_EQ(vtdsk3_read_xdesc_on_disk(h, 10, buf, &desc, 0x100000), -13217);
    EXPECT_EQ(vtdsk3_read_xdesc_on_disk(h, 4, buf, &desc, 0x100000), 0);
    EXPECT_EQ(cpu_read_2bytes(desc + 24), 8);
    EXPECT_EQ(alst3_calc_chksum_usint(desc, 30), cpu_read_2bytes(desc + 30));
    EXPECT_EQ(vtdsk3_check_chksum(buf, 252), 1);
    // A version-1 disk is not a voting set.
    os_file_close(h);
    ASSERT_TRUE(dcrt::make_registry(paths[0], 0x1003, dcrt::body(0x105, {})));
    h = os_file_open_real(paths[0].c_str(), OS_FILE_MODE_READ_WRITE, 0, __FILE__, __LINE__);
    EXPECT_EQ(vtdsk3_dcrv_check_and_get(1, &h, &off, nullptr, nullptr, nullptr, nullptr), -13217);
    os_file_close(h);
}

TEST(VtdIoObj, InitSetCopyDeinit)
{
    vtd3_io_obj a, b;
    vtd3_io_obj_init(&a);
    EXPECT_EQ(a.disk_no, 0xFFFF);
    EXPECT_EQ(a.handle, -1);
    EXPECT_EQ(a.state, VTD3_STATE_UNUSED);
    EXPECT_EQ(a.offset, UINT64_MAX);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    vtd3_io_obj_info_set(&a, 2, 3, fds[0], fds[1], VTD3_STATE_OK, "/d/x", 4096);
    vtd3_io_obj_copy(&a, &b);
    EXPECT_EQ(b.disk_no, 3);
    EXPECT_STREQ(b.path, "/d/x");
    vtd3_io_obj_deinit(&a);  // closes both handles
    EXPECT_EQ(a.handle, -1);
    // Writing to a closed descriptor returns -1. Had just the read end been closed, the write
    // would raise SIGPIPE and by default end the process.
    EXPECT_EQ(write(fds[1], "x", 1), -1);
}

}  // namespace
