/*
 * Checks the loader library's process-wide state and its small helpers: start-up and release,
 * ownership of the error catalogue, allocation through a memory object or the shared pool, the
 * memory estimate and the VmRSS reader. The tests share one global object, so a test that takes
 * part of it down has to put it back. The estimate and VmRSS tests walk tables of inputs with
 * expected figures, and SCOPED_TRACE names the row that failed.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "fldr_test_env.h"
#include "xq/err.h"
#include "xq/hash.h"

namespace {

using fldr_test::Inst;

TEST(FldrLib, StartUpBuildsTheGlobalObjectAndTearDownReleasesIt)
{
    fldr_global* g = fldr_get_global_obj();
    ASSERT_NE(fldr_get_env(), nullptr);
    EXPECT_EQ(fldr_get_env(), &g->env_rec);
    EXPECT_EQ(g->mem.created, 1u);
    ASSERT_NE(g->mem.pool, nullptr);

    char out[128];
    fldr_mout_lookup(out, sizeof(out), -10018, 1, 42LL);
    EXPECT_STREQ(out, "42 rows loaded success.\n");
    fldr_mout_lookup(out, sizeof(out), -10052, 0);
    EXPECT_STREQ(out, "Undefined exception");

    fldr_comm_deinit(nullptr);
    EXPECT_EQ(g->mem.created, 0u);
    EXPECT_EQ(g->mem.pool, nullptr);
    // With the pool gone an allocation gives null; it does not rebuild the pool. The
    // fldr_comm_init call below brings it back, which tests run later in this process need.
    EXPECT_EQ(fldr_mem_alloc(fldr_get_env(), nullptr, 16, __FILE__, __LINE__), nullptr);
    fldr_comm_init();
    EXPECT_EQ(g->mem.created, 1u);
    void* p = fldr_mem_alloc(fldr_get_env(), nullptr, 16, __FILE__, __LINE__);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(fldr_mem_free(fldr_get_env(), nullptr, p), 0);
}

TEST(FldrLib, UnloadFreesTheCatalogueOnlyWhenTheLoaderLoadedIt)
{
    fldr_global* g = fldr_get_global_obj();
    xqerr_sys_init(0, 1);
    ASSERT_EQ(xqerr_sys_is_inited(), 1);
    // Flag 0 leaves the catalogue in place on unload; flag 1 frees it and drops back to 0.
    g->catalogue_flag = 0;
    fldr_dll_deinit();
    EXPECT_EQ(xqerr_sys_is_inited(), 1);
    g->catalogue_flag = 1;
    fldr_dll_deinit();
    EXPECT_EQ(xqerr_sys_is_inited(), 0);
    EXPECT_EQ(g->catalogue_flag, 0);
}

struct CountingObj {
    rt_memobj obj{};
    int allocs = 0;
    int frees = 0;
};

void*
counting_alloc(xqenv*, void* ctx, size_t size, const char*, int32_t)
{
    static_cast<CountingObj*>(ctx)->allocs++;
    return malloc(size);
}

void
counting_free(xqenv*, void* ctx, void* block)
{
    static_cast<CountingObj*>(ctx)->frees++;
    free(block);
}

TEST(FldrLib, MemoryGoesThroughTheObjectOrThePool)
{
    xqenv* env = fldr_get_env();
    EXPECT_EQ(fldr_mem_alloc(env, nullptr, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(fldr_mem_free(env, nullptr, nullptr), 0);

    CountingObj c;
    c.obj.alloc_fn = counting_alloc;
    c.obj.free_fn = counting_free;
    c.obj.ctx = &c;
    EXPECT_EQ(fldr_mem_alloc(env, &c.obj, 0, __FILE__, __LINE__), nullptr);
    // A zero size is answered with null before the object is asked, so the count stays at 0.
    EXPECT_EQ(c.allocs, 0);
    void* p = fldr_mem_alloc(env, &c.obj, 32, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(c.allocs, 1);
    EXPECT_EQ(fldr_mem_free(env, &c.obj, p), 0);
    EXPECT_EQ(c.frees, 1);

    // Without a free function, or without a context, nothing is released.
    for (int variant = 0; variant < 2; variant++) {
        SCOPED_TRACE(variant);
        void* q = malloc(8);
        rt_memobj half = c.obj;
        if (variant == 0) {
            half.free_fn = nullptr;
        } else {
            half.ctx = nullptr;
        }
        EXPECT_EQ(fldr_mem_free(env, &half, q), 0);
        EXPECT_EQ(c.frees, 1);
        // q came straight from malloc and fldr_mem_free must have left it alone, so the test
        // releases it; had the call freed it, this would be a double free.
        free(q);
    }
}

struct EstimateCase {
    const char* name;
    uint32_t threads, bdta, send_nodes;
    uint16_t bldr;
    uint64_t log_size, node_size;
    uint16_t cols, lobs;
    uint8_t part;
    uint32_t part_count;
    int32_t lob_as_varchar, lob_as_varchar_size;
    uint64_t without_hash;  // the estimate less 16 x the hash bucket count
};

// Figures worked out by hand from the sizing rules.
const EstimateCase kEstimates[] = {
    {"plain table with two LOB columns", 4, 5000, 20, 64, 1048576, 10485760, 10, 2, 3, 0, 0, 10,
     81624131},
    {"horizontal, three interval sub-tables, LOBs as text", 4, 5000, 20, 64, 1048576, 10485760, 10,
     2, 2, 3, 1, 10, 92117188},
    // 4,096 threads of 1 MiB pass 4 GiB: kept whole, not wrapped.
    {"vertical, seven entries, 4096 threads", 4096, 100, 16, 1, 104857600, 2147483648ULL, 0, 0, 1,
     7, 0, 10, 8800941858087ULL},
};

TEST(FldrLib, EstimateMatchesHandComputedFigures)
{
    for (const auto& c : kEstimates) {
        SCOPED_TRACE(c.name);
        Inst inst;
        fldr_opts* o = &inst->opts;
        o->task_thread_number = c.threads;
        o->bdta_size = c.bdta;
        o->send_node_number = c.send_nodes;
        o->bldr_num = c.bldr;
        o->log_size = c.log_size;
        o->buffer_node_size = c.node_size;
        o->lob_as_varchar = c.lob_as_varchar;
        o->lob_as_varchar_size = c.lob_as_varchar_size;
        inst->table.n_cols = c.cols;
        inst->table.n_lob_cols = c.lobs;
        inst->table.part_type = c.part;
        // 99 matches no part_count in the table, so in the interval case an estimate that took
        // hp_n_sub for hp_n_interval_sub would show.
        inst->table.hp_n_sub = 99;
        inst->table.hp_n_interval_sub = c.part == 2 ? c.part_count : 0;
        inst->table.vp_n_entries = c.part == 1 ? c.part_count : 0;
        // The hash share is added at run time because it depends on the prime that
        // xq_hash_find_prime picks for bldr. 16ULL keeps the product in 64 bits.
        uint64_t hash = 16ULL * xq_hash_find_prime(c.bldr);
        EXPECT_EQ(fldr_estimate_mem(inst.h), c.without_hash + hash);
    }
    EXPECT_EQ(fldr_estimate_mem(nullptr), 0u);
}

struct RssCase {
    const char* text;
    int32_t kb;
};

// The label must start its line, so " VmRSS:" gives 0, and the first match wins, so 1234 beats the
// later 5. 4294967297 is 2^32 + 1 and comes out as 1, its low 32 bits.
const RssCase kRss[] = {
    {"Name:\tx\nVmPeak:\t  9999 kB\nVmRSS:\t    1234 kB\nVmRSS:\t 5 kB\n", 1234},
    {"VmRSS: 77 kB", 77},
    {"Name:\tx\nVmHWM:\t 12 kB\n", 0},
    {" VmRSS:\t 12 kB\n", 0},
    {"VmRSS:\n", 0},
    {"VmRSS:\t 4294967297 kB\n", 1},
    {"", 0},
};

TEST(FldrLib, ResidentSizeIsTheFirstVmRssLine)
{
    for (const auto& c : kRss) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fldr_parse_vmrss(c.text, strlen(c.text)), c.kb);
    }
    EXPECT_GT(fldr_get_system_mem_size(), 0);
}

}  // namespace
