/*
 * Checks the life of a loader instance without a server: its defaults, the global list of live
 * instances, the refusal of bad handles, uninitialising and freeing, and the state shared with the
 * extra instances of a multi-table load. The tests set fields such as initialized, clear_event or
 * multi_set by hand to put an instance in the state a load would leave, then call the public
 * function and look at what it reset, kept or released. Sets built on the stack are detached
 * before the instance ends, while a set meant to be freed with it comes from fldr_mem_alloc.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "fldr_test_env.h"
#include "xq/cpu.h"

namespace {

using fldr_test::Inst;

TEST(FldrInst, NewInstanceCarriesEveryDefault)
{
    Inst inst;
    uint16_t cpus = cpu_get_cpu_num();
    EXPECT_EQ(inst->magic, FLDR_INST_MAGIC);
    EXPECT_EQ(inst->run_kind, 8u);
    EXPECT_EQ(inst->creator_kind, 3u);
    EXPECT_EQ(inst->opts.port, 5236);
    EXPECT_STREQ(inst->opts.badfile.path, "fldr.bad");
    EXPECT_EQ(inst->opts.badfile.fd, -1);
    EXPECT_STREQ(inst->opts.log.path, "fldr.log");
    EXPECT_STREQ(inst->opts.lob_file_name, "xqfldr.lob");
    EXPECT_STREQ(inst->opts.plog.path, "ldrp.log");
    // 65535 is the column count before a table is described, and uninitialising returns to it.
    EXPECT_EQ(inst->table.n_cols, 65535);
    EXPECT_EQ(inst->table.identity_col, -1);
    EXPECT_EQ(inst->table.huge_type, -1);
    EXPECT_EQ(inst->index_state, 1);
    // A wait of 0 that gives 1 means the event starts out set; fldr_free waits for it, so a new
    // instance can be freed at once.
    EXPECT_EQ(os_event2_wait_timeout(&inst->clear_event, 0), 1);
    EXPECT_EQ(inst->opts.task_thread_number, cpus);
    // There are at least two row buffers: one processor gives 2, four give 4.
    EXPECT_EQ(inst->row_buffer_count, cpus == 1 ? 2u : cpus);
    EXPECT_EQ(inst->opts.local_code, 1);  // LANG en_US.UTF-8
    EXPECT_EQ(inst->lang_id, 1);
    EXPECT_EQ(inst->owner, inst.get());
    EXPECT_EQ(inst->send_sys.inst, inst.get());
    EXPECT_EQ(inst->server_mode, -1);
    EXPECT_EQ(inst->lob_cache_col, -1);
    EXPECT_EQ(inst->diag.capacity, 5u);
    EXPECT_EQ(inst->diag.flags, 3u);
    EXPECT_NE(inst->index_info.hash, nullptr);
    EXPECT_EQ(inst->opts.character_code, -2);
    EXPECT_EQ(inst->opts.bdta_size, 5000u);
    EXPECT_EQ(inst->opts.errors, 100);
    EXPECT_EQ(inst->opts.load, INT64_MAX);
    EXPECT_EQ(inst->opts.inet_type, 0xFFFF);
    EXPECT_STREQ(inst->last_msg, "");
}

TEST(FldrInst, ListCountsLiveInstancesWhateverTheFreeOrder)
{
    fldr_global* g = fldr_get_global_obj();
    // Counts are compared with this start value, since the list is global and may already hold
    // instances.
    uint32_t before = g->n_inst;
    fldr_handle h[4] = {};
    for (auto& one : h) {
        ASSERT_EQ(fldr_alloc(&one), 0);
    }
    EXPECT_EQ(g->n_inst, before + 4);
    EXPECT_EQ(g->newest, h[3]);
    fldr_handle kind7 = nullptr;
    ASSERT_EQ(ldr_alloc(&kind7, 7), 0);
    EXPECT_EQ(static_cast<fldr_inst*>(kind7)->creator_kind, 7u);
    EXPECT_EQ(fldr_free(kind7), 0);
    // Takes h[1] from the middle, then h[3] at the newest end, h[0] at the oldest end, and last
    // h[2], the only one of the four left, so each way of unlinking is used.
    const int order[] = {1, 3, 0, 2};
    for (int i : order) {
        EXPECT_EQ(fldr_free(h[i]), 0);
    }
    EXPECT_EQ(g->n_inst, before);
    // The ends of the list are known to be null only if no other instance was alive at the start.
    if (before == 0) {
        EXPECT_EQ(g->newest, nullptr);
        EXPECT_EQ(g->oldest, nullptr);
    }
}

TEST(FldrInst, BadHandlesGiveMinusTwoAndChangeNothing)
{
    // Readable memory that is no instance: the handle check can look at it and must refuse it
    // without writing.
    uint64_t fake[8] = {0x1234};
    fldr_handle bad[] = {nullptr, fake};
    for (fldr_handle h : bad) {
        EXPECT_EQ(fldr_free(h), FLDR_INVALID_HANDLE);
        EXPECT_EQ(fldr_uninitialize(h, 0), FLDR_INVALID_HANDLE);
        EXPECT_EQ(fldr_get_diag(h, 1, nullptr, nullptr, 0, nullptr), FLDR_INVALID_HANDLE);
        // These two return a flag and a row count, not a status, so a bad handle gives 0 here
        // instead of -2.
        EXPECT_EQ(fldr_inst_get_warn_flag(h), 0);
        EXPECT_EQ(fldr_get_inst_send_rows(h), 0);
    }
    EXPECT_EQ(fake[0], 0x1234u);
    EXPECT_EQ(fldr_alloc(nullptr), FLDR_ERROR);
}

// Reads record 1, which is the first one, and passes null for the outputs it has no use for.
int32_t
last_code(fldr_handle h)
{
    int32_t code = 0;
    EXPECT_EQ(fldr_get_diag(h, 1, &code, nullptr, 0, nullptr), 0);
    return code;
}

TEST(FldrInst, UninitializeRefusesUnknownHowAndAnInstanceNotInitialized)
{
    Inst inst;
    EXPECT_EQ(fldr_uninitialize(inst.h, 0), FLDR_ERROR);
    EXPECT_EQ(last_code(inst.h), FLDR_E_UNINITIALIZED);
    EXPECT_EQ(inst->diag.count, 1u);

    // Set by hand, so there is no session behind it: only the check of the second argument can
    // refuse the next call, and it must leave the flag set.
    inst->initialized = 1;
    EXPECT_EQ(fldr_uninitialize(inst.h, 2), FLDR_ERROR);
    EXPECT_EQ(last_code(inst.h), FLDR_E_UNINITIALIZED);
    EXPECT_EQ(inst->initialized, 1u);

    // A successful call also empties the diagnostics left by the refused ones.
    EXPECT_EQ(fldr_uninitialize(inst.h, 1), 0);
    EXPECT_EQ(inst->initialized, 0u);
    EXPECT_EQ(inst->diag.count, 0u);
    EXPECT_EQ(fldr_uninitialize(inst.h, 1), FLDR_ERROR);
    EXPECT_EQ(last_code(inst.h), FLDR_E_UNINITIALIZED);
}

TEST(FldrInst, UninitializeResetsTheLoadAndKeepsTheOptions)
{
    // mkstemp writes the chosen name into this array, so it must be writable; unlink uses the name
    // at the end.
    char tmpl[] = "/tmp/xq_fldr_bad_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    Inst inst;
    inst->opts.port = 1234;
    inst->opts.errors = 7;
    inst->initialized = 1;
    inst->opts.badfile.fd = fd;
    inst->opts.badfile.size = 99;
    inst->table.n_cols = 12;
    inst->table.identity_col = 3;
    inst->load_rs.rows_loaded = 55;
    inst->load_rs.rows_error = 2;
    inst->lob_cache_col = 4;
    EXPECT_EQ(fldr_uninitialize(inst.h, 0), 0);
    EXPECT_EQ(inst->completed, 1u);  // how 0 finishes the load first
    // Although the bad file sits among the options, its descriptor and size belong to the load and
    // are reset; port and errors stay.
    EXPECT_EQ(inst->opts.badfile.fd, -1);
    EXPECT_EQ(inst->opts.badfile.size, 0);
    // F_GETFD fails on a closed descriptor. The instance owned fd, so the test must not close it
    // again.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
    EXPECT_EQ(inst->table.n_cols, 65535);
    EXPECT_EQ(inst->table.identity_col, -1);
    EXPECT_EQ(inst->load_rs.rows_loaded, 0);
    EXPECT_EQ(inst->lob_cache_col, -1);
    EXPECT_EQ(inst->opts.port, 1234);
    EXPECT_EQ(inst->opts.errors, 7);
    unlink(tmpl);
}

TEST(FldrInst, FreeUninitializesAnInitializedInstance)
{
    fldr_handle h = nullptr;
    ASSERT_EQ(fldr_alloc(&h), 0);
    auto* inst = static_cast<fldr_inst*>(h);
    inst->initialized = 1;
    strcpy(inst->opts.password, "secret");
    EXPECT_EQ(fldr_free(h), 0);
}

TEST(FldrInst, FreeWaitsForTheClearingProgressThread)
{
    fldr_handle h = nullptr;
    ASSERT_EQ(fldr_alloc(&h), 0);
    auto* inst = static_cast<fldr_inst*>(h);
    // An event that is not set stands for a progress thread still clearing up.
    os_event2_reset(&inst->clear_event);
    // A plain int is enough while fldr_free waits: the write comes before the event is set and the
    // read after the wait. Without the wait, free would return within the 50 ms and done would
    // still be 0.
    int done = 0;
    std::thread progress([inst, &done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = 1;
        os_event2_set(&inst->clear_event);
    });
    EXPECT_EQ(fldr_free(h), 0);
    EXPECT_EQ(done, 1);
    progress.join();
}

TEST(FldrInst, FreeReleasesTheExtraInstancesWithTheMainOne)
{
    Inst inst;
    // The set and its array are allocated this way because fldr_free releases them together with
    // the main instance.
    auto* set = static_cast<fldr_multi_load_set*>(
        fldr_mem_alloc(fldr_get_env(), nullptr, sizeof(fldr_multi_load_set), __FILE__, __LINE__));
    ASSERT_NE(set, nullptr);
    memset(set, 0, sizeof(*set));
    set->capacity = 8;
    set->insts = static_cast<fldr_inst**>(
        fldr_mem_alloc(fldr_get_env(), nullptr, sizeof(fldr_inst*) * 8, __FILE__, __LINE__));
    ASSERT_NE(set->insts, nullptr);
    // As the loader makes them: every slot is looked at, the free ones are empty.
    memset(set->insts, 0, sizeof(fldr_inst*) * 8);
    fldr_handle extra = nullptr;
    ASSERT_EQ(fldr_alloc(&extra), 0);
    uint64_t not_an_instance[4] = {};
    set->count = 3;
    set->insts[0] = inst.get();
    set->insts[1] = static_cast<fldr_inst*>(extra);
    set->insts[2] = reinterpret_cast<fldr_inst*>(not_an_instance);
    inst->multi_set = set;
    // -2 from the bad extra is not above 1: the walk goes on and the set goes.
    uint32_t before = fldr_get_global_obj()->n_inst;
    EXPECT_EQ(fldr_free(inst.h), 0);
    // The handle is gone, so the wrapper must not free it again.
    inst.h = nullptr;
    EXPECT_EQ(fldr_get_global_obj()->n_inst, before - 2);
}

TEST(FldrInst, WarnFlagLooksAtTheExtraInstances)
{
    Inst inst;
    Inst extra;
    EXPECT_EQ(fldr_inst_get_warn_flag(inst.h), 0);
    fldr_inst* slots[2] = {};
    fldr_multi_load_set set{};
    set.capacity = 2;
    set.insts = slots;
    set.count = 2;
    set.insts[0] = inst.get();
    set.insts[1] = extra.get();
    inst->multi_set = &set;
    // Either a rejected row or the warning flag of an extra instance is enough to raise the main
    // instance's flag.
    extra->load_rs.rows_error = 1;
    EXPECT_EQ(fldr_inst_get_warn_flag(inst.h), 1);
    extra->load_rs.rows_error = 0;
    extra->warn_flag = 1;
    EXPECT_EQ(fldr_inst_get_warn_flag(inst.h), 1);
    extra->warn_flag = 0;
    EXPECT_EQ(fldr_inst_get_warn_flag(inst.h), 0);
    // set and slots die before the instances do, so the pointer is cleared while they still exist.
    inst->multi_set = nullptr;
    inst->load_rs.rows_loaded = 77;
    EXPECT_EQ(fldr_get_inst_send_rows(inst.h), 77);
}

struct CvtCase {
    int32_t local, mode, direct, server, character;
    uint16_t want;
};

// The result is 1 for a change to code 1, 2 for a change from code 1 to another, and 0 for no
// conversion. In the last case the local code 3 gives 0 although the server's code differs.
const CvtCase kCvt[] = {
    {10, 1, 0, 1, -2, 1},  // IN through INSERT: the server's code
    {2, 1, 0, 1, -2, 1},  {1, 1, 0, 10, -2, 2},
    {1, 1, 1, 10, -2, 0},  // direct IN: the local code on both sides
    {1, 2, 1, 1, 2, 2},  // OUT: CHARACTER_CODE
    {10, 2, 1, 10, 1, 1}, {3, 1, 0, 1, -2, 0},
};

TEST(FldrInst, PrintConversionModeIsComputedOnce)
{
    Inst inst;
    for (const auto& c : kCvt) {
        SCOPED_TRACE(std::to_string(c.local) + "/" + std::to_string(c.mode));
        inst->opts.local_code = c.local;
        inst->opts.mode = c.mode;
        inst->opts.direct = c.direct;
        inst->server_code = static_cast<uint32_t>(c.server);
        inst->opts.character_code = c.character;
        uint16_t mode = 0;
        EXPECT_EQ(fldr_print_err_convert(inst.h, &mode), 0);
        EXPECT_EQ(mode, c.want);
    }
    // A mode that is not 0 counts as already computed: local code 3 would give 0, yet the 2 passed
    // in stays.
    uint16_t kept = 2;
    inst->opts.local_code = 3;
    EXPECT_EQ(fldr_print_err_convert(inst.h, &kept), 0);
    EXPECT_EQ(kept, 2);
}

}  // namespace
