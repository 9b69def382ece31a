/*
 * Checks how a set of voting disks chooses between copies and survives failing ones. The first
 * tests feed in-memory copies to the two choice functions; the others open three file-backed
 * disks, whose requests are served by background threads. Failures are staged by installing
 * replacement read or write functions, which consult atomic globals because those threads call
 * them. A handle is known only once the set is open, so opening comes before choosing the disk to
 * fail. Thread counts are compared with a baseline, so a test has to leave no thread behind for
 * the next one.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "xq/cpu.h"
#include "xq/vtd.h"

namespace {

// One simulated copy of a block. With ok false the read counts as failed whatever the other fields
// say; at16 is the value at byte 16, which matters for blocks of kind 17.
struct Copy {
    bool ok;
    uint64_t ver;
    uint32_t kind;
    uint32_t at16;
};

// The expected results are copy indexes: most for the choice by majority, max for the choice by
// newest version. VTD3_NO_COPY means that no copy qualifies.
struct ChoiceCase {
    const char* what;
    std::vector<Copy> copies;
    uint16_t most;
    uint16_t max;
};

// A majority is counted over the copies asked for, not those that answered: one good copy of three
// is too few, three of five are enough, and the first holder is returned. Two blocks go by the
// newest version even in the majority choice: kind 16 with a version above 0, and kind 17 with 34
// at byte 16. In the disk-set row version 8 therefore beats two copies of version 3, while 33 in
// the same place leaves the choice to the majority.
const ChoiceCase kChoice[] = {
    {"timestamp: newest at once", {{true, 7, 16, 0}, {true, 9, 16, 0}, {true, 9, 16, 0}}, 1, 1},
    {"plain block without majority",
     {{true, 5, 0, 0}, {true, 6, 0, 0}, {true, 7, 0, 0}},
     VTD3_NO_COPY,
     2},
    {"majority of equal versions", {{true, 4, 0, 0}, {true, 9, 0, 0}, {true, 4, 0, 0}}, 0, 1},
    {"first of two majorities' holder", {{true, 9, 0, 0}, {true, 4, 0, 0}, {true, 4, 0, 0}}, 1, 0},
    {"disk-set change by newest", {{true, 3, 17, 0}, {true, 8, 17, 34}, {true, 3, 17, 0}}, 1, 1},
    {"other command by majority", {{true, 3, 17, 0}, {true, 8, 17, 33}, {true, 3, 17, 0}}, 0, 1},
    {"failed copies count in n",
     {{false, 6, 0, 0}, {true, 6, 0, 0}, {false, 6, 0, 0}},
     VTD3_NO_COPY,
     1},
    {"two of three alive agree", {{false, 0, 0, 0}, {true, 6, 0, 0}, {true, 6, 0, 0}}, 1, 1},
    {"three of five",
     {{true, 1, 0, 0}, {true, 2, 0, 0}, {true, 2, 0, 0}, {false, 0, 0, 0}, {true, 2, 0, 0}},
     1,
     1},
    {"timestamp of version 0 by majority",
     {{true, 0, 16, 0}, {true, 0, 16, 0}, {true, 0, 16, 0}},
     0,
     0},
    {"nothing read", {{false, 1, 0, 0}, {false, 1, 0, 0}}, VTD3_NO_COPY, VTD3_NO_COPY},
    {"all ones is no version", {{true, UINT64_MAX, 0, 0}}, 0, VTD3_NO_COPY},
};

TEST(Vtd3CopyChoice, Table)
{
    for (const auto& c : kChoice) {
        SCOPED_TRACE(c.what);
        std::vector<vtd3_io_tsk*> tasks;
        std::vector<int32_t> results;
        for (const Copy& cp : c.copies) {
            vtd3_io_tsk* t = vtd3_io_tsk_create();
            // The block I/O works on 512-byte units, and the buffers have to start on such a
            // boundary.
            ASSERT_EQ((uintptr_t)t->buf % 512, 0u);
            // The block under test is the second of the buffer.
            cpu_write_lint64(t->buf + 512, cp.ver);
            cpu_write_4bytes(t->buf + 512 + 16, cp.at16);
            cpu_write_4bytes(t->buf + 512 + 504, cp.kind);
            tasks.push_back(t);
            results.push_back(cp.ok ? 1 : 0);
        }
        uint32_t n = (uint32_t)tasks.size();
        // The third argument is the block's offset inside the buffer, so different blocks of one
        // request can be won by different copies.
        EXPECT_EQ(vtd3_pll_read_get_most_ver_idx(n, tasks.data(), 512, results.data()), c.most);
        EXPECT_EQ(vtd3_pll_read_get_max_ver_idx(n, tasks.data(), 512, results.data()), c.max);
        for (vtd3_io_tsk* t : tasks) {
            vtd3_io_tsk_free(t);
        }
    }
}

// A null task is skipped even though its result says success. The one real copy is the newest, but
// one of three is no majority.
TEST(Vtd3CopyChoice, MissingTasksAreNotRead)
{
    vtd3_io_tsk* t = vtd3_io_tsk_create();
    cpu_write_lint64(t->buf, 5);
    vtd3_io_tsk* tasks[3] = {nullptr, t, nullptr};
    const int32_t results[3] = {1, 1, 1};
    EXPECT_EQ(vtd3_pll_read_get_max_ver_idx(3, tasks, 0, results), 1);
    EXPECT_EQ(vtd3_pll_read_get_most_ver_idx(3, tasks, 0, results), VTD3_NO_COPY);
    vtd3_io_tsk_free(t);
}

}  // namespace

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "dcr/dcr_priv.h"
#include "disk_util.h"
#include "xq/os.h"
#include "xq/os_file.h"

namespace {

constexpr int64_t kArea = 10 * 0x100000;

// -2 matches no handle, not even the -1 that handle_of returns for an unknown disk, so by default
// no write fails.
std::atomic<int> g_bad_a{-2}, g_bad_b{-2};
// Stands in for the write function. Returning 0 reports a failure without touching the disk, and
// other handles are written normally.
int32_t
failing_write(int32_t h, int64_t off, const void* buf, uint32_t len)
{
    if (h == g_bad_a.load() || h == g_bad_b.load()) {
        return 0;
    }
    return os_file_write_by_offset(h, off, buf, len);
}

// Builds three set disks with a header of three groups and records the thread count before the set
// is opened. Each test opens the set itself, because the options and the prepared disk content
// differ.
struct Vtd3Io : testing::Test {
    dcrt::TempDir dir;
    std::vector<std::string> paths;
    uint32_t threads_before = 0;

    void SetUp() override
    {
        for (int i = 0; i < 3; i++) {
            paths.push_back(dir.file("v" + std::to_string(i) + ".asm"));
        }
        for (int i = 0; i < 3; i++) {
            dcrt::SetDisk d;
            d.no = (uint16_t)i;
            d.copies = 3;
            d.paths = paths;
            ASSERT_TRUE(dcrt::make_set_disk(paths[i], d));
            ASSERT_TRUE(dcrt::put_vtd3_header(paths[i], 3));
        }
        threads_before = mgr_thread_count();
    }
    void TearDown() override
    {
        // Closing and waiting come before the hooks are removed, since a background thread may
        // still be inside a replaced function.
        vtd3_sys_close();
        EXPECT_TRUE(threads_gone());  // the next test counts from here
        dcr_io_set(nullptr, nullptr);
        g_bad_a = g_bad_b = -2;
    }
    // Looks the disk up by its number, as the position in the table need not equal it. The set
    // must be open.
    int32_t handle_of(int disk_no)
    {
        vtd3_sys* s = vtd3_sys_get();
        for (int i = 0; i < s->n_dcrv; i++) {
            if (s->dcrv[i].disk_no == disk_no) {
                return s->dcrv[i].handle;
            }
        }
        return -1;
    }
    // Threads enter and leave the registry on their own time.
    bool threads_are(uint32_t n)
    {
        // Polls for up to 500 times 10 ms, about five seconds, and then compares once more.
        for (int i = 0; i < 500 && mgr_thread_count() != n; i++) {
            usleep(10 * 1000);
        }
        return mgr_thread_count() == n;
    }
    bool threads_gone() { return threads_are(threads_before); }
};

// Walks through the normal life of a set: open, small and large transfers, a refused second open,
// close, and a look at the raw files.
TEST_F(Vtd3Io, OpenWriteReadClose)
{
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), 0);
    EXPECT_EQ(vtd3_sys_inited(), 1u);
    EXPECT_EQ(vtd3_sys_get_version(), 0x3001u);
    EXPECT_EQ(vtd3_sys_get_au_size(), 0x100000u);
    // Opening this three-disk set starts five threads.
    EXPECT_TRUE(threads_are(threads_before + 5));
    alignas(512) uint8_t w[1024], r[1024];
    memset(w, 0x5A, sizeof(w));
    uint64_t ver = 0;
    ASSERT_EQ(vtd3_write_buf(0x10000, w, sizeof(w), 0, &ver), 0);
    // The counter starts at 0 without an own endpoint, so the first write gets version 1. Both
    // blocks of the request carry it.
    EXPECT_EQ(ver, 1u);
    ASSERT_EQ(vtd3_read_buf(0x10000, r, sizeof(r)), 0);
    // The comparison includes the version and checksum bytes, so the write must have stamped them
    // into the caller's buffer. Callers cannot expect it to stay unchanged.
    EXPECT_EQ(memcmp(w, r, sizeof(w)), 0);
    // A request above 64 KiB goes through per-request buffers.
    std::vector<uint8_t> big(140 * 512, 0);  // 70 KiB
    void* wb = nullptr;
    void* rb = nullptr;
    // A vector gives no 512-byte alignment, so the big one only lends its size and the real
    // buffers are allocated aligned.
    ASSERT_EQ(posix_memalign(&wb, 512, big.size()), 0);
    ASSERT_EQ(posix_memalign(&rb, 512, big.size()), 0);
    memset(wb, 0x33, big.size());
    ASSERT_EQ(vtd3_write_buf(0x20000, (uint8_t*)wb, (uint32_t)big.size(), 1, nullptr), 0);
    ASSERT_EQ(vtd3_read_buf(0x20000, (uint8_t*)rb, (uint32_t)big.size()), 0);
    EXPECT_EQ(memcmp(wb, rb, big.size()), 0);
    free(wb);
    free(rb);
    uint8_t st[5];
    // With 0xFFFF the states of the disk slots are copied into the array; with a disk number, as
    // in the next test, the return value tells that disk's state.
    vtd3_get_dcrv_stat(st, 0xFFFF);
    EXPECT_EQ(st[0], VTD3_STATE_OK);
    EXPECT_EQ(st[3], VTD3_STATE_UNUSED);
    // Only one set can be open at a time. The refused open leaves the first one working, as the
    // close after it shows.
    EXPECT_EQ(vtd3_sys_open(dir.path.c_str(), 0, 0xFFFF, 0xFFFF, 5, 0), -14007);
    EXPECT_EQ(vtd3_sys_close(), 0);
    EXPECT_TRUE(threads_gone());
    EXPECT_EQ(vtd3_write_buf(0, w, 512, 0, nullptr), -14001);
    // A write returns on a majority; after the close every copy has landed.
    for (const auto& p : paths) {
        auto b = dcrt::get(p, kArea + 0x10000 + 512, 512);
        EXPECT_EQ(cpu_read_lint64(b.data()), 1u);
        // The last four bytes of a block hold the checksum of the 508 bytes before it.
        EXPECT_EQ(cpu_read_4bytes(&b[508]), dcrt::cks(b.data(), 508));
        EXPECT_EQ(b[100], 0x5A);
    }
}

TEST_F(Vtd3Io, OneFailedDiskLeavesAMajority)
{
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), 0);
    // Handles exist only after the open, so the failure is armed between the open and the first
    // write.
    g_bad_a = handle_of(2);
    dcr_io_set(nullptr, failing_write);
    alignas(512) uint8_t w[512], r[512];
    memset(w, 0x11, sizeof(w));
    ASSERT_EQ(vtd3_write_buf(0x8000, w, sizeof(w), 0, nullptr), 0);
    // The failed copy marks its disk; it gets no further requests.
    for (int i = 0; i < 100 && vtd3_get_dcrv_stat(nullptr, 2) != VTD3_STATE_FAILED; i++) {
        // The write came back on two good copies, so the third one's failure may be recorded
        // later. This waits up to one second for it.
        usleep(10 * 1000);
    }
    EXPECT_EQ(vtd3_get_dcrv_stat(nullptr, 2), VTD3_STATE_FAILED);
    ASSERT_EQ(vtd3_read_buf(0x8000, r, sizeof(r)), 0);
    EXPECT_EQ(r[200], 0x11);
    // An initialising write needs every copy.
    EXPECT_EQ(vtd3_write_buf(0x9000, w, sizeof(w), 1, nullptr), -14003);
}

// Shows that one request can take its blocks from different copies, and what the return value says
// about it. The blocks are put into the files before the open, so no write of the set interferes.
TEST_F(Vtd3Io, CopiesChosenPerBlock)
{
    // Block 0 plain with versions 5, 6, 7; block 1 a heartbeat with 7, 9, 9.
    const uint64_t plain[3] = {5, 6, 7}, beat[3] = {7, 9, 9};
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(dcrt::put(paths[i], kArea + 0x6000, dcrt::vtd3_block(plain[i], 0, (uint8_t)i)));
        ASSERT_TRUE(
            dcrt::put(paths[i], kArea + 0x6200, dcrt::vtd3_block(beat[i], 16, (uint8_t)(10 + i))));
    }
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 1, 0), 0);
    alignas(512) uint8_t r[1024];
    uint64_t vers[5];
    // The result 100 reports that at least one block had no majority. The buffer is filled all the
    // same, with the newest copy for that block.
    EXPECT_EQ(vtd3_read_buf_low(0x6000, r, sizeof(r), 0, 0, vers), 100);
    EXPECT_EQ(cpu_read_lint64(r), 7u);  // no majority: the newest
    EXPECT_EQ(cpu_read_lint64(r + 512), 9u);
    EXPECT_EQ(r[512 + 100], 11);  // the first copy holding 9
    // Without the plain block in the request the result is 0, since a heartbeat goes by the newest
    // version and needs no agreement.
    EXPECT_EQ(vtd3_read_buf_low(0x6200, r, 512, 0, 0, vers), 0);
    // Alone the heartbeat's read ends once a majority answered: either copy
    // holding 9 can give it, whichever answered first.
    EXPECT_EQ(cpu_read_lint64(r), 9u);
    EXPECT_TRUE(r[100] == 11 || r[100] == 12) << static_cast<int>(r[100]);
    // A copy with a broken checksum is not believed.
    std::vector<uint8_t> bad = dcrt::vtd3_block(50, 0, 0x77);
    // One flipped bit breaks the checksum. If this copy were believed, its version 50 would be the
    // newest; without it, two copies of version 4 form the majority.
    bad[300] ^= 1;
    ASSERT_TRUE(dcrt::put(paths[0], kArea + 0x7000, bad));
    for (int i = 1; i < 3; i++) {
        ASSERT_TRUE(dcrt::put(paths[i], kArea + 0x7000, dcrt::vtd3_block(4, 0, 0x44)));
    }
    EXPECT_EQ(vtd3_read_buf_low(0x7000, r, 512, 0, 0, vers), 0);
    EXPECT_EQ(r[100], 0x44);
}

TEST_F(Vtd3Io, StorageLossEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "fast");  // no thread runs here; the child shares the temp dir
    // With two of three disks failing, one good copy is left, which is no majority, and a
    // versioned write then aborts. The globals are set inside the child, so the parent's values do
    // not change.
    EXPECT_EXIT(
        {
            vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0);
            g_bad_a = handle_of(0);
            g_bad_b = handle_of(1);
            dcr_io_set(nullptr, failing_write);
            alignas(512) uint8_t w[512] = {};
            vtd3_write_buf(0x8000, w, sizeof(w), 0, nullptr);
        },
        testing::KilledBySignal(SIGABRT), "vtd write buf fail.disk may be not mounted");
}

// A node that comes back must not reuse versions below its own last heartbeat, so opening with a
// group and endpoint lifts the write counter above the stored one.
TEST_F(Vtd3Io, OwnEndpointLiftsTheCounter)
{
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), 0);
    // Endpoint 1 of group 0: its heartbeat block is stored with version 40.
    alignas(512) uint8_t b[512] = {};
    cpu_write_4bytes(b + 504, 16);
    // A write takes the counter plus one, so 39 here makes the stored version 40.
    vtd3_sys_get()->ver = 39;
    // 8192 skips the header and the group part, 4096 skips endpoint 0, and 512 leads to the
    // heartbeat block.
    ASSERT_EQ(vtd3_write_buf(8192 + 4096 + 512, b, 512, 0, nullptr), 0);
    vtd3_sys_close();
    ASSERT_TRUE(threads_gone());
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0, 1, 5, 0), 0);
    // The counter continues 10000 above the stored 40, at 10040.
    EXPECT_EQ(vtd3_sys_get()->ver, 40u + 10000u);
}

TEST_F(Vtd3Io, FailedOpenStartsNothing)
{
    dcrt::TempDir empty;
    // A directory without disks fails before any thread exists, so the count is compared at once,
    // without waiting.
    EXPECT_EQ(vtd3_sys_open(empty.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), -4601);
    EXPECT_EQ(vtd3_sys_inited(), 0u);
    EXPECT_EQ(mgr_thread_count(), threads_before);
    // A broken voting header: threads stopped again.
    std::vector<uint8_t> h = dcrt::get(paths[0], kArea, 512);
    h[8] = 'X';
    // The checksum is renewed after the change, so the open has to fail on the damaged signature
    // and not on a broken checksum.
    cpu_write_4bytes(&h[508], dcrt::cks(h.data(), 508));
    for (const auto& p : paths) {
        ASSERT_TRUE(dcrt::put(p, kArea, h));
    }
    EXPECT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), -13217);
    EXPECT_EQ(vtd3_sys_inited(), 0u);
    EXPECT_TRUE(threads_gone());
    // A single file is the version-1 disk.
    dcrt::TempDir one;
    std::string v1 = one.file("vote");
    ASSERT_TRUE(dcrt::make_sparse(v1, 0x100000));
    ASSERT_TRUE(dcrt::put(v1, 0, dcrt::id_block(125, 0x1003)));
    ASSERT_TRUE(dcrt::put(v1, 32768, dcrt::vtd_header(2)));
    ASSERT_EQ(vtd3_sys_open(v1.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), 0);
    // The version-3 state stays unopened although the open succeeded. Reads and writes are then
    // passed on to the version-1 disk.
    EXPECT_EQ(vtd3_sys_inited(), 0u);
    EXPECT_EQ(vtd3_sys_get_version(), 0x1004u);
    alignas(512) uint8_t r[512];
    // Offsets here count from the start of the disk, while in a version-3 set they count from the
    // voting area. The signature is also at byte 0 instead of 8.
    EXPECT_EQ(vtd3_read_buf(32768, r, 512), 0);
    EXPECT_EQ(memcmp(r, "VTDSK", 5), 0);
    EXPECT_EQ(vtd3_sys_close(), 0);
}

}  // namespace

namespace {

// The first argument of the change call is 1 to remove a disk and 0 to add one. A removal raises
// the set's generation, which is how a disk that missed later writes is told apart.
TEST_F(Vtd3Io, DisksRemovedAndAddedWhileOpen)
{
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), 0);
    uint16_t before = 0, after = 0;
    EXPECT_EQ(vtd3_sys_mod_disk(1, dir.file("none.asm").c_str(), &before, &after), -11013);
    ASSERT_EQ(vtd3_sys_mod_disk(1, paths[0].c_str(), &before, &after), 0);
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 2);
    EXPECT_EQ(vtd3_sys_get()->dcrv_gen, 2u);
    EXPECT_EQ(vtd3_dcrv_is_exist(paths[0].c_str()), 0);
    alignas(512) uint8_t w[512] = {}, r[512];
    w[100] = 9;
    // An initialising write needs each copy of the set, so its success shows that the removed disk
    // is no longer counted.
    ASSERT_EQ(vtd3_write_buf(0x8000, w, 512, 1, nullptr), 0);  // both remaining copies
    ASSERT_EQ(vtd3_read_buf(0x8000, r, 512), 0);
    EXPECT_EQ(r[100], 9);
    // The removed disk keeps the old generation: it cannot come back.
    EXPECT_EQ(vtd3_sys_mod_disk(0, paths[0].c_str(), &before, &after), -11055);
    EXPECT_EQ(vtd3_sys_mod_disk(0, paths[1].c_str(), &before, &after), -11055);  // in the set
    // A disk of the new generation is taken.
    dcrt::SetDisk d;
    d.no = 0;
    d.copies = 3;
    // The generation has to equal the set's current one, which the removal raised to 2.
    d.gen = 2;
    d.paths = paths;
    ASSERT_TRUE(dcrt::make_set_disk(paths[0], d));
    ASSERT_TRUE(dcrt::put_vtd3_header(paths[0], 3));
    ASSERT_EQ(vtd3_sys_mod_disk(0, paths[0].c_str(), &before, &after), 0);
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 3);
    EXPECT_EQ(vtd3_sys_mod_disk(0, std::string(300, 'a').c_str(), &before, &after), -6108);
    // The count was 3 after the last change, so the refused call resets its output.
    EXPECT_EQ(after, 0);
}

}  // namespace

namespace {

// Handles whose writes are delayed, with -2 for none.
std::atomic<int> g_stall_a{-2}, g_stall_b{-2};
// Sleeps three seconds and then writes normally, so the copy is late rather than lost. That is
// longer than the limit of 1 with which the next test opens its sets.
int32_t
stalling_write(int32_t h, int64_t off, const void* buf, uint32_t len)
{
    if (h == g_stall_a.load() || h == g_stall_b.load()) {
        usleep(3000 * 1000);
    }
    return os_file_write_by_offset(h, off, buf, len);
}

// Two hung copies of three cannot hold a write forever: past the time limit they
// count as failed and a versioned write ends the process.
TEST_F(Vtd3Io, HungCopiesCountAsFailed)
{
    GTEST_FLAG_SET(death_test_style, "fast");  // no thread runs here; the child shares the temp dir
    EXPECT_EXIT(
        {
            vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 1, 0);
            g_stall_a = handle_of(0);
            g_stall_b = handle_of(1);
            dcr_io_set(nullptr, stalling_write);
            alignas(512) uint8_t w[512] = {};
            vtd3_write_buf(0x8000, w, sizeof(w), 0, nullptr);
        },
        testing::KilledBySignal(SIGABRT), "vtd write buf fail");
    // One hung copy of three: the majority answers and the write returns.
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 1, 0), 0);
    g_stall_a = handle_of(0);
    dcr_io_set(nullptr, stalling_write);
    alignas(512) uint8_t w[512] = {};
    // Two copies finish at once and form the majority, so the caller gets its answer while the
    // third is still sleeping.
    EXPECT_EQ(vtd3_write_buf(0x8000, w, sizeof(w), 0, nullptr), 0);
    vtd3_sys_close();  // waits for the hung copy
    // The fixture does not reset this global. The second one was set only in the child, so it
    // still holds -2 here.
    g_stall_a = -2;
}

}  // namespace

namespace {

// The copies hold versions 5, 7 and a damaged 9. Recovery takes the newest one with a valid
// checksum, without asking for a majority.
TEST_F(Vtd3Io, BlockRecoveryRewritesEveryCopy)
{
    ASSERT_TRUE(dcrt::put(paths[0], kArea + 0x5000, dcrt::vtd3_block(5, 0, 0x05)));
    ASSERT_TRUE(dcrt::put(paths[1], kArea + 0x5000, dcrt::vtd3_block(7, 0, 0x07)));
    std::vector<uint8_t> broken = dcrt::vtd3_block(9, 0, 0x09);
    broken[77] ^= 1;
    ASSERT_TRUE(dcrt::put(paths[2], kArea + 0x5000, broken));
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), 0);
    alignas(512) uint8_t b[512];
    ASSERT_EQ(vtd3_pll_recover_exec(0x5000, 512, b), 0);
    EXPECT_EQ(cpu_read_lint64(b), 7u);
    // The files are read while the set is still open, so recovery has to finish each copy before
    // it returns. The block keeps version 7 and is not given a new one.
    for (const auto& p : paths) {
        EXPECT_EQ(dcrt::get(p, kArea + 0x5000, 512), dcrt::vtd3_block(7, 0, 0x07)) << p;
    }
}

}  // namespace

namespace {

TEST_F(Vtd3Io, HeartbeatAndHeaderCount)
{
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), 0);
    uint64_t ver = 0, ts = 0;
    ASSERT_EQ(vtd3_blk_timestamp_flush(1, 2, 55, 4, 169, "node up", &ver), 0);
    EXPECT_EQ(ver, 1u);  // the write version replaces the given stamp
    // The two reads differ only in their last argument and have to deliver the same stamp.
    ASSERT_EQ(vtd3_blk_timestamp_read(1, 2, &ts, 0), 0);
    EXPECT_EQ(ts, 1u);
    ASSERT_EQ(vtd3_blk_timestamp_read(1, 2, &ts, 1), 0);
    EXPECT_EQ(ts, 1u);

    // An unknown count is never written; more than three groups are refused.
    EXPECT_EQ(vtd3_hdr_set_checksum(), -14008);
    auto before = dcrt::get(paths[0], kArea, 4096);
    EXPECT_EQ(vtd3_n_group_set(4), -14008);
    EXPECT_EQ(vtd3_n_group_set(0), -14008);
    uint16_t n = 0;
    // The refused counts left the header alone, so the read still finds 3. From here on the count
    // is known, and the checksum call that failed above succeeds.
    ASSERT_EQ(vtd3_n_group_get(&n), 0);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(vtd3_n_group_set(2), 0);
    ASSERT_EQ(vtd3_hdr_set_checksum(), 0);
    EXPECT_EQ(vtd3_hdr_check_checksum(), 0);
    vtd3_sys_close();
    ASSERT_TRUE(threads_gone());
    for (const auto& p : paths) {
        auto h = dcrt::get(p, kArea, 4096);
        // The group count is a 16-bit number at byte 25 of the header.
        EXPECT_EQ(cpu_read_2bytes(&h[25]), 2) << p;
        EXPECT_EQ(memcmp(&h[8], "VTDSK", 5), 0);
        // This is the heartbeat block of group 1, endpoint 2. Its kind 16 is at byte 504 and its
        // text begins at byte 16.
        auto b = dcrt::get(p, kArea + 0x11000 + 8192 + 2 * 4096 + 512, 512);
        EXPECT_EQ(cpu_read_4bytes(&b[504]), 16u);
        EXPECT_STREQ((const char*)&b[16], "node up");
    }
    EXPECT_NE(dcrt::get(paths[0], kArea, 4096), before);
    for (const auto& p : paths) {
        // A header that already counts four groups is refused at open, just as the setter refuses
        // to write such a count.
        ASSERT_TRUE(dcrt::put_vtd3_header(p, 4));
    }
    EXPECT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), -14008);
}

}  // namespace

namespace {

TEST_F(Vtd3Io, LinkLostFlags)
{
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), 0);
    const int64_t blk = kArea + 8192 + 4096 * 1 + 2560;  // group 0, endpoint 1
    // A fill of 255 gives flags that were never set. The first flush has to turn them into 0 as
    // well as set its own.
    std::vector<uint8_t> unset = dcrt::vtd3_block(3, 0, 255);
    for (const auto& p : paths) {
        ASSERT_TRUE(dcrt::put(p, blk, unset));
    }
    // Returns the sixteen flags at bytes 8 to 23 and the extra byte at 24, read through the set.
    auto flags = [&] {
        alignas(512) uint8_t b[512];
        EXPECT_EQ(vtd3_read_buf(8192 + 4096 + 2560, b, 512), 0);
        return std::vector<uint8_t>(b + 8, b + 25);
    };
    std::vector<uint8_t> want(17, 0);
    want[4] = 1;
    want[16] = 7;
    ASSERT_EQ(vtd3_blk_mal_link_lost_flush(0, 1, 4, 7), 0);
    EXPECT_EQ(flags(), want);
    // The valid indexes are 0 to 15, so 16 is the first refused one. The block is compared again
    // below to show that a refusal writes nothing.
    EXPECT_EQ(vtd3_blk_mal_link_lost_flush(0, 1, 16, 1), -14009);
    EXPECT_EQ(vtd3_blk_mal_link_lost_flush(0, 1, 254, 1), -14009);
    EXPECT_EQ(flags(), want);
    // Index 255 names no link but clears the flags, and the extra byte still takes the given value
    // 9.
    ASSERT_EQ(vtd3_blk_mal_link_lost_flush(0, 1, 255, 9), 0);
    std::vector<uint8_t> clear(17, 0);
    clear[16] = 9;
    EXPECT_EQ(flags(), clear);
}

}  // namespace

namespace {

// A file offset, not a handle; -1 matches none.
std::atomic<int64_t> g_fail_read_at{-1};
// Fails reads at one offset on whichever disk is asked, so a block can lose its copies together
// while the others stay readable.
int32_t
failing_read_at(int32_t h, int64_t off, void* buf, uint32_t len)
{
    if (off == g_fail_read_at.load()) {
        return 0;
    }
    return os_file_read_by_offset(h, off, buf, len);
}

// Covers the failure versions kept per group and the heartbeat check. They lie in the block at
// 0x34000, directly behind the three groups (0x1000 + 3 * 0x11000).
TEST_F(Vtd3Io, FailureVersions)
{
    ASSERT_EQ(vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 1), 0);  // tolerant
    ASSERT_EQ(vtd3_other_info_init(), 0);
    EXPECT_EQ(vtd3_grp_fail_ver_get(2), 0u);
    ASSERT_EQ(vtd3_grp_fail_ver_set(2, 0xABCD), 0);
    ASSERT_EQ(vtd3_grp_pre_fail_ver_set(0, 7), 0);
    EXPECT_EQ(vtd3_grp_fail_ver_get(2), 0xABCDu);
    // Both kinds of version are kept apart: setting one for group 2 leaves the other at 0.
    EXPECT_EQ(vtd3_grp_pre_fail_ver_get(2), 0u);
    EXPECT_EQ(vtd3_grp_pre_fail_ver_get(0), 7u);
    EXPECT_EQ(vtd3_grp_fail_ver_set(200, 1), -14008);
    // The heartbeat check reads the version-3 block.
    ASSERT_EQ(vtd3_blk_timestamp_flush(0, 0, 0, 4, 169, nullptr, nullptr), 0);
    uint64_t prev = 0, cur = 0;
    uint16_t count = 0;
    EXPECT_EQ(vtd3_check_css_active(0, 0, &prev, &cur, 1, &count, 2), 1);
    EXPECT_NE(cur, 0u);
    // The first call saw a new stamp. With a limit of 2, two calls that find it unchanged still
    // answer 1, and the third answers 0.
    EXPECT_EQ(vtd3_check_css_active(0, 0, &prev, &cur, 1, &count, 2), 1);
    EXPECT_EQ(vtd3_check_css_active(0, 0, &prev, &cur, 1, &count, 2), 1);
    EXPECT_EQ(vtd3_check_css_active(0, 0, &prev, &cur, 1, &count, 2), 0);
    // A read that no copy answers (each failing copy marks its disk) writes nothing
    // and the getter answers 0.
    g_fail_read_at = kArea + 0x34000;
    // Only the read function is replaced, so a write attempted after the failed read would still
    // reach the disks and show up below.
    dcr_io_set(failing_read_at, nullptr);
    EXPECT_EQ(vtd3_grp_fail_ver_set(2, 1), -14000);
    EXPECT_EQ(vtd3_grp_fail_ver_get(2), 0u);
    vtd3_sys_close();
    for (const auto& p : paths) {
        // The old value is still in each file, which shows that the setter reads the block first
        // and gives up before writing.
        EXPECT_EQ(cpu_read_4bytes(dcrt::get(p, kArea + 0x34000 + 16, 4).data()), 0xABCDu) << p;
    }
}

}  // namespace
