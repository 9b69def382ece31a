/*
 * Opens registry disks with dcr_sys_init and checks what is loaded, what is refused and what a
 * flush writes back. Images are built with dcrt::make_registry in a temporary directory; an open
 * fills the shared global_dcr_sys with the handle and an image of the body, and the later calls
 * work on those. A failed open returns a code and a message, whereas a failed transfer after the
 * open aborts the process, so that part uses death tests. Two tests replace the I/O underneath,
 * one through dcr_io_set and one through a file back-end. The fixture closes the registry and
 * resets the I/O functions after each test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dcr/dcr_priv.h"
#include "disk_util.h"
#include "xq/dcr.h"
#include "xq/err.h"

namespace {

// One group for each of the types 2, 3 and 4, in that order, so the group at index i has type i +
// 2. Just the last has a virtual address.
std::vector<dcrt::Grp>
three_groups()
{
    return {
        {2, "GRP_CSS", {{0, "CSS0", "10.1.0.1", "", "", 9341, 0, 1}}, {}, 60, 1},
        {3, "GRP_ASM", {{0, "ASM0", "10.1.0.1", "", "", 9349, 0, 1}}, {}, 60, 1},
        {4,
         "GRP_DB",
         {{0, "DB0", "10.1.0.1", "10.1.0.100", "255.255.0.0", 5236, 9000, 1}},
         {},
         60,
         1},
    };
}

struct DcrV1 : testing::Test {
    dcrt::TempDir dir;
    // Uses dir in its initializer, so it must stay declared after it.
    std::string disk = dir.file("dcr_disk");
    char err[512] = {};
    int32_t err_len = -1;
    // Also runs after a failed open or an earlier close, so dcr_sys_destroy must accept a closed
    // registry. The reset keeps a replaced reader or writer from carrying over into the next test.
    void TearDown() override
    {
        dcr_sys_destroy(nullptr);
        dcr_io_set(nullptr, nullptr);
    }
};

TEST_F(DcrV1, OpensBothDiskVersionsAtTheirBase)
{
    struct Case {
        uint32_t dver;
        uint32_t base;
    };
    // The base moves the whole layout: the body starts at 0x800000 on a 0x1003 disk and at
    // 0x900000 on a 0x1004 disk.
    for (Case c : {Case{0x1003, 0}, Case{0x1004, 0x100000}}) {
        SCOPED_TRACE(c.dver);
        ASSERT_TRUE(
            dcrt::make_registry(disk, c.dver, dcrt::body(0x105, three_groups(), "/v/d", 1)));
        uint32_t v = 0;
        ASSERT_EQ(dcr_sys_init(nullptr, disk.c_str(), &v, err, &err_len), 0) << err;
        EXPECT_EQ(v, c.dver);
        EXPECT_EQ(dcr_get_disk_offset(), c.base);
        EXPECT_EQ(dcr_get_dcr_mode(), 1);
        dcr_hdr_info info;
        ASSERT_EQ(dcr_dll_get_hdr_info(&info), 0);
        EXPECT_EQ(info.n_group, 3);
        EXPECT_EQ(info.ver, 0x105);
        EXPECT_STREQ(info.vtd_path, "/v/d");
        EXPECT_STREQ(info.dcr_path, disk.c_str());
        EXPECT_EQ(info.pwd[47], 0xA0 + 47);
        char vtd[257];
        ASSERT_EQ(dcr_dll_get_vtd_path(vtd), 0);
        EXPECT_STREQ(vtd, "/v/d");
        // The image holds the body read from base + 0x800000.
        EXPECT_EQ(dcr_grp_get_group_type(global_dcr_sys.body + DCR_GRP_OFF(2)), 4);
        // Opening again while open touches nothing.
        EXPECT_EQ(dcr_sys_init(nullptr, "/nonexistent", &v, err, &err_len), 0);
        // Without this close the next case would not be read at all, because an open on an open
        // registry returns 0 and does nothing. The second call checks that closing twice is
        // harmless.
        dcr_sys_destroy(nullptr);
        dcr_sys_destroy(nullptr);
    }
}

TEST_F(DcrV1, ModeAndHeaderChecksumFollowTheHeaderVersion)
{
    struct Case {
        uint16_t ver;
        bool break_sum;
        int32_t rc;
        uint16_t mode;
    };
    // All bodies are built with mode 1, so a mode of 0 shows that the field was ignored for that
    // header version. Version 0x106 is refused although its checksum is right.
    const Case cases[] = {
        {0x102, true, 0, 0},  // no header checksum below 0x103
        {0x103, false, 0, 0},  // mode only from 0x104
        {0x103, true, -13217, 0}, {0x104, false, 0, 1},
        {0x105, true, -13217, 0}, {0x106, false, -11033, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ver * 10 + c.break_sum);
        std::vector<uint8_t> b = dcrt::body(c.ver, three_groups(), "/v", 1);
        if (c.break_sum) {
            // Flips one bit of the stored sum and leaves the fields valid, so nothing but the
            // checksum can cause the refusal.
            b[4092] ^= 1;
        }
        ASSERT_TRUE(dcrt::make_registry(disk, 0x1003, b));
        EXPECT_EQ(dcr_sys_init(nullptr, disk.c_str(), nullptr, err, &err_len), c.rc) << err;
        if (c.rc == 0) {
            EXPECT_EQ(dcr_get_dcr_mode(), c.mode);
        }
        dcr_sys_destroy(nullptr);
    }
}

TEST_F(DcrV1, OpenFailures)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;
        int32_t rc;
        const char* text;
    };
    // Makes a function that overwrites the block at offset 0. The arguments are captured by value
    // because the function is called after this lambda has returned.
    auto id = [](uint16_t kind, uint32_t ver, uint32_t magic = 0x68658377u) {
        return [=](const std::string& p) { dcrt::put(p, 0, dcrt::id_block(kind, ver, magic)); };
    };
    // Each entry damages one thing in a disk that would otherwise open, so the code and text
    // belong to that damage. Disk versions 0x1003 and 0x1004 are accepted, and 0x1001 and 0x1005
    // fall on either side. The last entry ends the file at 0x900000, which leaves 1 MiB of the
    // region that starts at 0x800000.
    const Case cases[] = {
        {"second registry disk",
         [](const std::string& p) {
             // Any sibling in the same directory will do, even one without groups: the guard goes
             // by the identity block.
             std::string other = p.substr(0, p.rfind('/')) + "/other.asm";
             ASSERT_TRUE(dcrt::make_registry(other, 0x1003, dcrt::body(0x105, {})));
         },
         -11055, "Too many dcr disks\n"},
        {"broken id checksum",
         [](const std::string& p) {
             auto b = dcrt::id_block(126, 0x1003);
             // Changed after the block was built, so its stored checksum is out of date.
             b[100] = 1;
             dcrt::put(p, 0, b);
         },
         -13217, "checksum failed"},
        {"old id block", id(126, 0x1001), -13218, "disk_version:(0x1001) cur_version:(0x1004)"},
        {"new id block", id(126, 0x1005), -13218, "version mismatched"},
        {"voting-disk kind", id(125, 0x1003), -13217, "group_id:[125] failed, expected id:[126]"},
        {"bad copy at 1 MiB",
         [](const std::string& p) {
             dcrt::put(p, 0, dcrt::id_block(126, 0x1004));
             // A 0x1004 disk has a second identity block at 0x100000. The first one is good here,
             // so the refusal comes from the second.
             dcrt::put(p, 0x100000, dcrt::id_block(126, 0x1003));
         },
         -13217, "checksum failed"},
        {"bad signature",
         [](const std::string& p) {
             auto b = dcrt::body(0x105, three_groups());
             cpu_write_4bytes(b.data(), 0x11111111);
             // The sum is renewed after the signature was changed; otherwise the open would stop
             // at the checksum with -13217 and not reach the signature.
             cpu_write_4bytes(b.data() + 4092, dcrt::cks(b.data(), 4092));
             dcrt::put(p, 0x800000, b.data(), 4096);
         },
         -13306, "Decode DCR disk failed"},
        {"region cut short",
         [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 0x900000), 0); }, -4601,
         "metadata fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory for each case, since the other.asm left by the first would make every later
        // open fail with -11055.
        dcrt::TempDir fresh;
        std::string p = fresh.file("dcr_disk");
        ASSERT_TRUE(dcrt::make_registry(p, 0x1003, dcrt::body(0x105, three_groups())));
        c.spoil(p);
        err_len = -1;
        EXPECT_EQ(dcr_sys_init(nullptr, p.c_str(), nullptr, err, &err_len), c.rc);
        EXPECT_NE(strstr(err, c.text), nullptr) << err;
        EXPECT_EQ(err_len, (int32_t)strlen(err));
        // A failed open must leave the registry closed and without a handle. Otherwise the next
        // open would take it as open already and return 0.
        EXPECT_EQ(global_dcr_sys.opened, 0);
        EXPECT_EQ(global_dcr_sys.handle, -1);
    }
    // An empty path and a missing file are told apart by code: -13307 and -4546.
    EXPECT_EQ(dcr_sys_init(nullptr, "", nullptr, err, &err_len), -13307);
    EXPECT_STREQ(err, "dcr file path is empty\n");
    EXPECT_EQ(dcr_sys_init(nullptr, dir.file("missing").c_str(), nullptr, err, &err_len), -4546);
    EXPECT_NE(strstr(err, "Invalid file path["), nullptr);
}

TEST_F(DcrV1, SecondDiskGuardKinds)
{
    ASSERT_TRUE(dcrt::make_registry(dir.file("a.asm"), 0x1003, dcrt::body(0x105, {})));
    // A voting disk needs no body here; an identity block of kind 125 in a 4,096-byte file is
    // enough for the guard.
    ASSERT_TRUE(dcrt::make_sparse(dir.file("b.asm"), 4096));
    ASSERT_TRUE(dcrt::put(dir.file("b.asm"), 0, dcrt::id_block(125, 0x1003)));
    // Too short for a 4,096-byte identity block, which makes it not a registry or voting disk
    // rather than an error.
    ASSERT_TRUE(dcrt::make_sparse(dir.file("short.asm"), 512));
    std::string a = dir.file("a.asm"), b = dir.file("b.asm");
    // The path itself never counts; the other disk counts for its kind only.
    EXPECT_EQ(dcr_check_dcr_vtd_is_multi(nullptr, a.c_str(), DCR_KIND_REGISTRY), 0);
    EXPECT_EQ(dcr_check_dcr_vtd_is_multi(nullptr, a.c_str(), DCR_KIND_VOTING), 1);
    EXPECT_EQ(dcr_check_dcr_vtd_is_multi(nullptr, b.c_str(), DCR_KIND_REGISTRY), 1);
    EXPECT_EQ(dcr_check_dcr_vtd_is_multi(nullptr, b.c_str(), 0), 1);
    EXPECT_EQ(dcr_file_is_dcr_vote(dir.file("short.asm").c_str(), 0), 0);
    EXPECT_EQ(dcr_file_is_dcr_vote("+DATA/x.asm", 0), 0);
    char out[257];
    // Without a parent the result is 0. Both kinds of slash separate, so the last separator in
    // "a/b\c" is the backslash and "a/b" remains.
    EXPECT_EQ(dcr_get_parent_dir("/", out), 0);
    EXPECT_EQ(dcr_get_parent_dir("plain", out), 0);
    EXPECT_EQ(dcr_get_parent_dir("a/b\\c", out), 1);
    EXPECT_STREQ(out, "a/b");
}

// The "/dev" branch opens every block device of the machine, so it runs only where
// the operator asks for it (XQ_DCR_LOOP_TEST=1) as root with loop devices.
TEST_F(DcrV1, RawDeviceGuardFindsASecondLoopDevice)
{
    const char* on = getenv("XQ_DCR_LOOP_TEST");
    if (on == nullptr || strcmp(on, "1") != 0 || geteuid() != 0 ||
        access("/dev/loop-control", F_OK) != 0) {
        GTEST_SKIP() << "needs root, loop devices and XQ_DCR_LOOP_TEST=1";
    }
    std::string a = dir.file("a.img"), b = dir.file("b.img");
    ASSERT_TRUE(dcrt::make_registry(a, 0x1003, dcrt::body(0x105, {})));
    ASSERT_TRUE(dcrt::make_registry(b, 0x1003, dcrt::body(0x105, {})));
    // Returns the device name that losetup prints, or an empty string if it printed none, which
    // the asserts below catch.
    auto attach = [](const std::string& f) {
        std::string cmd = "losetup -f --show " + f;
        FILE* p = popen(cmd.c_str(), "r");
        char dev[64] = {};
        if (p != nullptr) {
            if (fgets(dev, sizeof dev, p) == nullptr) {
                dev[0] = '\0';
            }
            pclose(p);
        }
        // The newline has to go, as the name is used as a path and in the detach command.
        dev[strcspn(dev, "\n")] = '\0';
        return std::string(dev);
    };
    std::string da = attach(a), db = attach(b);
    ASSERT_FALSE(da.empty());
    ASSERT_FALSE(db.empty());
    EXPECT_EQ(dcr_check_dcr_vtd_is_multi(nullptr, da.c_str(), DCR_KIND_REGISTRY), 1);
    EXPECT_EQ(dcr_file_is_dcr_vote(db.c_str(), DCR_KIND_REGISTRY), 1);
    // Loop devices outlive the process that attached them, so they are detached here.
    EXPECT_EQ(system(("losetup -d " + da + " " + db).c_str()), 0);
}

// A change goes out as the block it names: a block another node rewrote since the
// open is left as that node wrote it.
TEST_F(DcrV1, FlushWritesOnlyTheNamedRange)
{
    ASSERT_TRUE(dcrt::make_registry(disk, 0x1004, dcrt::body(0x105, three_groups())));
    ASSERT_EQ(dcr_sys_init(nullptr, disk.c_str(), nullptr, err, &err_len), 0) << err;
    const int64_t body = 0x100000 + 0x800000;
    // Another node changes group 1 on disk.
    std::vector<uint8_t> theirs = dcrt::get(disk, body + DCR_GRP_OFF(1), 4096);
    // The first byte of the group's name serves as a marker. The block's checksum is left stale,
    // as the test compares raw bytes.
    theirs[2] = 'Z';
    ASSERT_TRUE(dcrt::put(disk, body + DCR_GRP_OFF(1), theirs));
    // This node changes group 0 in its image and writes that block.
    uint8_t* mine = global_dcr_sys.body + DCR_GRP_OFF(0);
    dcr_grp_set_disk_check_err_count(mine, 77);
    // The offset counts from the start of the body, not of the disk; the flush adds the base and
    // 0x800000.
    ASSERT_EQ(dcr_flush_to_disk(DCR_GRP_OFF(0), DCR_GRP_SIZE), 0);
    EXPECT_EQ(dcr_grp_get_disk_check_err_count(dcrt::get(disk, body + DCR_GRP_OFF(0), 4096).data()),
              77u);
    EXPECT_EQ(dcrt::get(disk, body + DCR_GRP_OFF(1), 4096)[2], 'Z');
    // An unaligned range is widened to whole sectors of the image.
    dcr_ep_get_ep_seqno(global_dcr_sys.body);
    // A direct change deep inside a slot. With 512-byte sectors, byte 600 lies in the slot's
    // second sector, so a one-byte flush writes bytes 512 to 1,023 of it.
    global_dcr_sys.body[0x301000 + 600] = 0x5A;
    ASSERT_EQ(dcr_flush_to_disk(0x301000 + 600, 1), 0);
    EXPECT_EQ(dcrt::get(disk, body + 0x301000 + 600, 1)[0], 0x5A);
    // Outside the body nothing is written.
    EXPECT_EQ(dcr_flush_to_disk(DCR_BODY_SIZE, 1), -4702);
    // The start is valid here and the end is one byte too far, so the check must cover offset plus
    // length.
    EXPECT_EQ(dcr_flush_to_disk(0, DCR_BODY_SIZE + 1), -4702);
    // Length 0 writes the whole region as the image holds it.
    ASSERT_EQ(dcr_flush_to_disk(0, 0), 0);
    // The image still holds group 1 as it was at the open, so a full flush undoes the other node's
    // change. Naming the range is what avoids that.
    EXPECT_NE(dcrt::get(disk, body + DCR_GRP_OFF(1), 4096)[2], 'Z');
    // The mode is changed in memory only.
    ASSERT_EQ(dcr_set_dcr_mode(0), 0);
    EXPECT_EQ(dcr_get_dcr_mode(), 0);
    EXPECT_EQ(dcr_ctl_hdr_get_dcr_mode(dcrt::get(disk, body, 4096).data()), 1);
}

// The seam fails one handle after the open: storage loss ends the process.
std::atomic<int> g_fail_reads{0};
// Passes reads through until g_fail_reads is set, then returns 0, which the caller takes as a
// failed transfer, and leaves buf untouched.
int32_t
failing_read(int32_t h, int64_t off, void* buf, uint32_t len)
{
    if (g_fail_reads.load() > 0) {
        return 0;
    }
    return os_file_read_by_offset(h, off, buf, len);
}
// Writes nothing and reports failure, so the death tests leave the disk as it was.
int32_t
failing_write(int32_t, int64_t, const void*, uint32_t)
{
    return 0;
}

TEST_F(DcrV1, StorageLossAfterOpenEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "fast");  // no thread runs here; the child shares the temp dir
    ASSERT_TRUE(dcrt::make_registry(disk, 0x1003, dcrt::body(0x105, three_groups())));
    ASSERT_EQ(dcr_sys_init(nullptr, disk.c_str(), nullptr, err, &err_len), 0) << err;
    // Replaced after the open, which needs working reads to load the image.
    dcr_io_set(failing_read, failing_write);
    g_fail_reads = 1;
    aq_print_set_enable(1);  // the line before the stop goes to standard error
    dcr_hdr_info info;
    // The child process aborts while this one goes on with its registry still open, so a second
    // death test can follow. The offset in the message counts from the start of the disk: 0x800000
    // is 8,388,608 with base 0.
    EXPECT_EXIT(dcr_dll_get_hdr_info(&info), testing::KilledBySignal(SIGABRT),
                "dcr_load_from_disk offset 8388608, length 4096 fail");
    // This message gives the offset within the body: group 0 starts at 4,096, right after the
    // header. The pattern (.|\n)* lets the match run over any lines printed between the two texts.
    EXPECT_EXIT(dcr_flush_to_disk(DCR_GRP_OFF(0), 4096), testing::KilledBySignal(SIGABRT),
                "flush offset 4096, length 4096 fail.\n(.|\n)*flush dcr file fail, suggest to "
                "check shared storage");
    aq_print_set_enable(0);
}

TEST_F(DcrV1, DirectIoRefusesUnalignedTransfers)
{
    ASSERT_TRUE(dcrt::make_registry(disk, 0x1003, dcrt::body(0x105, three_groups())));
    ASSERT_EQ(dcr_sys_init(nullptr, disk.c_str(), nullptr, err, &err_len), 0) << err;
    // Buffered I/O accepts any address and length, so the checks below mean something just on a
    // handle opened with O_DIRECT.
    if (!dcrt::is_direct(global_dcr_sys.handle)) {
        GTEST_SKIP() << "this file system refused O_DIRECT; the disk uses buffered I/O";
    }
    GTEST_FLAG_SET(death_test_style, "fast");  // no thread runs here; the child shares the temp dir
    // The address is off by one here while offset and length are fine; the next check has a good
    // address and a length of 100. A failed load stops with the same text as a failed flush.
    EXPECT_EXIT(dcr_load_from_disk(global_dcr_sys.body + 1, 0, 4096),
                testing::KilledBySignal(SIGABRT), "flush dcr file fail");
    EXPECT_EXIT(dcr_load_from_disk(global_dcr_sys.body, 0, 100), testing::KilledBySignal(SIGABRT),
                "flush dcr file fail");
}

// A distributed-file-system back-end over the test's file: every read must be a
// piece of at most 0x7FFF bytes.
int g_dfs_fd = -1;
std::atomic<uint32_t> g_dfs_max{0};
std::atomic<int> g_dfs_reads{0};

// Ignores the path and stands for the file in g_dfs_fd. OS_DFS_HANDLE_BIT marks the handle as
// belonging to this back-end; the functions below do not look at the handle.
int32_t
dfs_open(const char*, int32_t, int32_t)
{
    return g_dfs_fd >= 0 ? (OS_DFS_HANDLE_BIT | 7) : -1;
}
// Leaves g_dfs_fd open, because the test opened it and closes it itself.
int32_t
dfs_close(int32_t)
{
    return 1;
}
// Counts the reads and keeps the largest length for the test to check. A short read counts as a
// failure, so 1 means that all len bytes arrived.
int32_t
dfs_read_at(xqenv*, int32_t, int64_t off, void* buf, uint32_t len)
{
    g_dfs_reads++;
    if (len > g_dfs_max) {
        g_dfs_max = len;
    }
    return pread(g_dfs_fd, buf, len, off) == (ssize_t)len ? 1 : 0;
}
int32_t
dfs_write_at(int32_t, int64_t off, const void* buf, uint32_t len)
{
    return pwrite(g_dfs_fd, buf, len, off) == (ssize_t)len ? 1 : 0;
}
// Moves the file position, which does no harm because pread and pwrite take their own offset.
int64_t
dfs_size(int32_t)
{
    return lseek(g_dfs_fd, 0, SEEK_END);
}

TEST_F(DcrV1, DistributedFileSystemReadsInPieces)
{
    ASSERT_TRUE(dcrt::make_registry(disk, 0x1003, dcrt::body(0x105, three_groups())));
    g_dfs_fd = open(disk.c_str(), O_RDWR);
    ASSERT_GE(g_dfs_fd, 0);
    os_file_backend be = {};
    be.open = dfs_open;
    be.close = dfs_close;
    be.read_at = dfs_read_at;
    be.write_at = dfs_write_at;
    be.size = dfs_size;
    ASSERT_EQ(os_file_backend_set(OS_FILE_TYPE_DFS, &be), 0);
    int32_t rc = dcr_sys_init(nullptr, "$/cluster/dcr_disk", nullptr, err, &err_len);
    // Not an ASSERT: the back-end must be removed and the descriptor closed below even if the open
    // failed.
    EXPECT_EQ(rc, 0) << err;
    if (rc == 0) {
        EXPECT_LE(g_dfs_max.load(), 0x7FFFu);
        // Rounded-down division gives a lower bound that shows the whole region came through the
        // back-end. By the same sum, 0x8000 bytes need two pieces, more than 0x8000 / 0x7FFF = 1.
        EXPECT_GT(g_dfs_reads.load(), (int)(DCR_REGION_SIZE / 0x7FFF));
        dcr_hdr_info info;
        EXPECT_EQ(dcr_dll_get_hdr_info(&info), 0);
        EXPECT_EQ(info.n_group, 3);
        // Closed while the back-end is still registered, since the handle has to be closed through
        // it. The fixture's own close would come too late.
        dcr_sys_destroy(nullptr);
    }
    os_file_backend_set(OS_FILE_TYPE_DFS, nullptr);
    close(g_dfs_fd);
    g_dfs_fd = -1;
}

}  // namespace
