/*
 * Exercises the memory pools through their public calls and through the statistics that stat_of()
 * reads. The tests take blocks from named or shared pools, fill them with known bytes, and compare
 * those bytes and the pool counters before and after frees. Blocks are freed without naming a
 * pool, so they must find their own. run_eight_threads() repeats this under contention, and blocks
 * left by its workers are freed by the calling thread. The last tests expect the process to stop.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "knl/mem2_priv.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// Sets up the error system and then an environment. Each test makes its own, while the shared
// pools and the page hook outlive it.
struct Env {
    xqenv env;
    Env()
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
    }
};

// Returns a copy of the counters, so a value taken before a step can be compared with one taken
// after it.
mem2_pool_stat
stat_of(mem2_pool* pool)
{
    mem2_pool_stat st{};
    mem2_pool_get_stat(pool, &st);
    return st;
}

TEST(Mem2Pool, BlocksKeepTheirCallerAndGoBackToTheirOwnPool)
{
    Env e;
    mem2_pool* a =
        mem2_pool_create_low(&e.env, "POOL_A", 65536, 65536, 0, 1, 0, nullptr, __FILE__, __LINE__);
    mem2_pool* b =
        mem2_pool_create_low(&e.env, "POOL_B", 0, 4096, 0, 1, 0, nullptr, __FILE__, __LINE__);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(mem2_pool_get_name(a), "POOL_A");

    // line serves as the recorded caller line and as the fill byte; 101 to 108 fit in one byte and
    // differ, so a block overwritten by another shows.
    struct Case {
        mem2_pool* pool;
        size_t size;
        int32_t line;
    };
    const Case cases[] = {
        {a, 1, 101},    {a, 16, 102},    {b, 17, 103},    {a, 129, 104},
        {b, 4000, 105}, {a, 32768, 106}, {b, 32769, 107}, {a, 200000, 108},
    };
    std::vector<void*> blocks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* p = mem2_malloc_ex(&e.env, c.pool, c.size, 0, "caller.cpp", c.line);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        // Fills the block to its full size, so overlapping blocks would damage each other's first
        // or last byte, which are checked before the frees.
        memset(p, static_cast<int>(c.line), c.size);
        const char* file = nullptr;
        int32_t line = 0;
        ASSERT_EQ(mem2_blk_get_flinfo(p, &file, &line), 1);
        EXPECT_STREQ(file, "caller.cpp");
        EXPECT_EQ(line, c.line);
        blocks.push_back(p);
    }
    EXPECT_EQ(stat_of(a).n_live, 5u);
    EXPECT_EQ(stat_of(b).n_live, 3u);
    for (size_t i = 0; i < blocks.size(); i++) {
        const Case& c = cases[i];
        auto* bytes = static_cast<uint8_t*>(blocks[i]);
        EXPECT_EQ(bytes[0], static_cast<uint8_t>(c.line));
        EXPECT_EQ(bytes[c.size - 1], static_cast<uint8_t>(c.line));
        // The counts are taken just before the free, so exactly one pool must drop by one and the
        // other must stay as it was.
        uint32_t live_a = stat_of(a).n_live, live_b = stat_of(b).n_live;
        EXPECT_EQ(mem2_free(&e.env, blocks[i]), 0);
        EXPECT_EQ(stat_of(a).n_live, live_a - (c.pool == a ? 1 : 0));
        EXPECT_EQ(stat_of(b).n_live, live_b - (c.pool == b ? 1 : 0));
    }
    EXPECT_EQ(mem2_free(&e.env, nullptr), 0);
    /* Large blocks leave the accounting when freed; carved chunks stay. */
    EXPECT_EQ(stat_of(a).reserved, static_cast<size_t>(65536));
    mem2_pool_destroy(&e.env, a);
    mem2_pool_destroy(&e.env, b);
}

TEST(Mem2Pool, DestroyReleasesEveryBlockAndChildChunksGoBackToTheParent)
{
    Env e;
    mem2_pool* parent = mem2_pool_create_low(&e.env, "PARENT", 1 << 20, 1 << 20, 0, 1, 0, nullptr,
                                             __FILE__, __LINE__);
    ASSERT_NE(parent, nullptr);
    // Taken before the child exists, so the final comparison also covers whatever creating the
    // child took from the parent.
    uint32_t parent_live = stat_of(parent).n_live;
    mem2_pool* child =
        mem2_pool_create_low(&e.env, "CHILD", 8192, 8192, 0, 1, 0, parent, __FILE__, __LINE__);
    ASSERT_NE(child, nullptr);
    // The sizes run 1, 4, 13, 40 and so on up to 88573, well past the child's 8192-byte chunk, so
    // the child has to get more from its parent.
    for (size_t n = 1; n < 100000; n = n * 3 + 1) {
        ASSERT_NE(mem2_malloc_ex(&e.env, child, n, 0, __FILE__, __LINE__), nullptr) << n;
    }
    EXPECT_GT(stat_of(parent).n_live, parent_live);
    EXPECT_GT(stat_of(child).n_chunks, 1u);
    /* Nothing is freed one by one: the pool takes it all back (the leak checker
     * proves it in the sanitizer build). */
    mem2_pool_destroy(&e.env, child);
    EXPECT_EQ(stat_of(parent).n_live, parent_live);
    // These blocks are left for the destroy call to release.
    for (int i = 0; i < 100; i++) {
        mem2_malloc_ex(&e.env, parent, 100, 0, __FILE__, __LINE__);
    }
    mem2_pool_destroy(&e.env, parent);
    mem2_pool_destroy(&e.env, nullptr);
    /* A shared pool is never destroyed. */
    mem2_pool* share = mem2_share_pool_get(&e.env);
    mem2_pool_destroy(&e.env, share);
    void* p = mem2_malloc_ex(&e.env, share, 64, 0, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    mem2_free(&e.env, p);
}

TEST(Mem2Pool, FullAtItsLimit)
{
    Env e;
    EXPECT_EQ(mem2_pool_is_full(&e.env, nullptr, 1, nullptr), 1);

    struct Case {
        // First chunk, size of each extension, upper bound (0 means the first chunk is the bound)
        // and the size of the blocks requested.
        size_t init, ext, target, piece;
    };
    const Case cases[] = {
        {4096, 0, 0, 64}, /* no extension: the initial size is the limit */
        {1024, 1024, 8192, 200}, /* grows by extensions up to the target */
        {0, 0, 20000, 5000}, /* no first chunk, grows as asked up to the target */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.init + c.target);
        mem2_pool* pool = mem2_pool_create_low(&e.env, "LIMITED", c.init, c.ext, c.target, 1, 0,
                                               nullptr, __FILE__, __LINE__);
        ASSERT_NE(pool, nullptr);
        const size_t limit = stat_of(pool).limit;
        EXPECT_EQ(limit, c.target > 0 ? c.target : c.init);
        std::vector<void*> blocks;
        // The cap ends the loop if the limit is not enforced; the check after the loop then
        // reports it.
        while (blocks.size() < 10000) {
            // Ask before allocating: the allocation itself changes the answer that it is compared
            // with.
            int32_t full = mem2_pool_is_full(&e.env, pool, c.piece, nullptr);
            void* p = mem2_malloc_ex(&e.env, pool, c.piece, 0, __FILE__, __LINE__);
            EXPECT_EQ(full == 1, p == nullptr) << "fullness must predict the allocation";
            if (p == nullptr) {
                break;
            }
            memset(p, 0x5A, c.piece);
            blocks.push_back(p);
        }
        ASSERT_FALSE(blocks.empty());
        EXPECT_LT(blocks.size(), 10000u);
        // Reserved memory may stay below the limit, since the last piece can fail while some bytes
        // are still left.
        EXPECT_LE(stat_of(pool).reserved, limit);
        EXPECT_EQ(mem2_pool_is_full(&e.env, pool, c.piece, nullptr), 1);
        EXPECT_EQ(mem2_pool_is_full(&e.env, pool, limit + 1, nullptr), 1);
        // 64 KiB is beyond the largest limit in the table, 20000, so this must fail, and the
        // overflow mark is expected afterwards.
        EXPECT_EQ(mem2_malloc_ex(&e.env, pool, 64 * 1024, 0, __FILE__, __LINE__), nullptr);
        EXPECT_NE(mem2_pool_mem_overflow(pool), 0);

        /* A freed block makes room for one more of its size. */
        mem2_free(&e.env, blocks.back());
        blocks.pop_back();
        EXPECT_EQ(mem2_pool_is_full(&e.env, pool, c.piece, nullptr), 0);
        // This block is not added to the list; destroying the pool takes it back.
        void* again = mem2_malloc_ex(&e.env, pool, c.piece, 0, __FILE__, __LINE__);
        EXPECT_NE(again, nullptr);
        EXPECT_EQ(mem2_pool_is_full(&e.env, pool, c.piece, nullptr), 1);
        mem2_pool_destroy(&e.env, pool);
    }
}

// A block with its size and fill byte, so that whichever thread frees it can check it first.
struct Held {
    uint8_t* p;
    size_t n;
    uint8_t fill;
};

/* Eight threads allocate and free random sizes from pool (null: each its own shared
 * pool) and check their bytes; what they still hold at the end is freed by the
 * calling thread. Returns the count of lost or damaged blocks. */
int
run_eight_threads(xqenv* env, mem2_pool* pool)
{
    std::vector<std::thread> threads;
    // Both result vectors get their full size before the threads start. Each thread writes just
    // its own element, so no lock is needed and nothing moves.
    std::vector<int> bad(8, 0);
    std::vector<std::vector<Held>> left(8);
    for (int t = 0; t < 8; t++) {
        // t is copied because the loop goes on changing it; bad and left can be references because
        // the threads are joined before they go out of scope.
        threads.emplace_back([pool, t, &bad, &left] {
            // Each thread has its own environment; just the pool is shared.
            xqenv tenv;
            xqenv_init(&tenv);
            // Seeded with the thread number, so the threads draw different sequences.
            std::mt19937 rng(static_cast<uint32_t>(t));
            std::vector<Held> held;
            for (int i = 0; i < 20000; i++) {
                // Allocates when nothing is held, frees when 64 blocks are held, and otherwise
                // allocates about two times in three.
                if (held.size() < 64 && (rng() % 3 != 0 || held.empty())) {
                    // Most sizes are 1 to 512; about one in 16 may go up to 40000, which mixes
                    // small and large blocks.
                    size_t n = 1 + rng() % (rng() % 16 == 0 ? 40000 : 512);
                    auto* p = static_cast<uint8_t*>(
                        mem2_malloc_ex(&tenv, pool, n, 0, __FILE__, __LINE__));
                    if (p == nullptr) {
                        bad[t]++;
                        continue;
                    }
                    uint8_t fill = static_cast<uint8_t>(rng());
                    memset(p, fill, n);
                    held.push_back({p, n, fill});
                } else {
                    size_t k = rng() % held.size();
                    Held h = held[k];
                    if (h.p[0] != h.fill || h.p[h.n - 1] != h.fill) {
                        bad[t]++;
                    }
                    mem2_free(&tenv, h.p);
                    // Fills the gap with the last block and shortens the list; order does not
                    // matter here.
                    held[k] = held.back();
                    held.pop_back();
                }
            }
            left[t] = held;
        });
    }
    // Joining comes first: until then the threads may still write to bad and left.
    for (auto& th : threads) {
        th.join();
    }
    int total = 0;
    for (int t = 0; t < 8; t++) {
        total += bad[t];
        for (const Held& h : left[t]) {
            total += h.p[0] != h.fill || h.p[h.n - 1] != h.fill;
            // The block was taken by a worker that has ended, so this also tests freeing from
            // another thread.
            mem2_free(env, h.p);
        }
    }
    return total;
}

TEST(Mem2Pool, EightThreadsShareOnePool)
{
    Env e;
    /* A named pool under a shared one, so that its count of blocks is exact. */
    mem2_pool* pool = mem2_pool_create_low(&e.env, "THREADS", 1 << 16, 1 << 16, 0, 1, 0,
                                           mem2_share_pool_get(&e.env), __FILE__, __LINE__);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(run_eight_threads(&e.env, pool), 0);
    // The blocks left over were freed too, so a remaining count would mean a lost update or a
    // leak.
    EXPECT_EQ(stat_of(pool).n_live, 0u);
    mem2_pool_destroy(&e.env, pool);

    /* The shared pools themselves, with blocks freed by threads that did not take them. */
    EXPECT_EQ(run_eight_threads(&e.env, nullptr), 0);
}

TEST(Mem2Shared, MallocReallocFree)
{
    Env e;
    mem_free(&e.env, nullptr);
    struct Case {
        size_t old_size, new_size;
    };
    // Covers growing, shrinking and an unchanged size, with steps between small and large blocks
    // in both directions.
    const Case cases[] = {{10, 20}, {100, 16}, {16, 16}, {1000, 50000}, {50000, 70000}, {70000, 8}};
    for (const Case& c : cases) {
        // Puts both sizes in one number: 10 to 20 shows as 10000020.
        SCOPED_TRACE(c.old_size * 1000000 + c.new_size);
        auto* p = static_cast<uint8_t*>(mem_malloc_ex(&e.env, c.old_size, __FILE__, __LINE__));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.old_size; i++) {
            // Successive bytes differ by 7, so a shifted copy would be noticed.
            p[i] = static_cast<uint8_t>(i * 7);
        }
        auto* q = static_cast<uint8_t*>(
            mem_realloc_ex(&e.env, p, c.new_size, c.old_size, __FILE__, __LINE__));
        ASSERT_NE(q, nullptr);
        // A realloc has to keep the smaller of the two sizes; bytes beyond it have no defined
        // content and are not compared.
        size_t kept = std::min(c.old_size, c.new_size);
        for (size_t i = 0; i < kept; i++) {
            ASSERT_EQ(q[i], static_cast<uint8_t>(i * 7)) << i;
        }
        // Writes the full new size, so a block that is too small can be detected. Just q is freed,
        // as it replaces p.
        memset(q, 1, c.new_size);
        mem_free(&e.env, q);
    }
    /* An old size larger than the block is bounded by the block. */
    auto* p = static_cast<uint8_t*>(mem_malloc_ex(&e.env, 40, __FILE__, __LINE__));
    memset(p, 3, 40);
    // Claims 100000 old bytes for a block of 40. Byte 39, the last one written, must survive.
    auto* q = static_cast<uint8_t*>(mem_realloc_ex(&e.env, p, 100000, 100000, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[39], 3);
    mem_free(&e.env, q);
    // A null block makes realloc act as a plain allocation.
    void* fresh = mem_realloc_ex(&e.env, nullptr, 32, 0, __FILE__, __LINE__);
    EXPECT_NE(fresh, nullptr);
    mem_free(&e.env, fresh);
    EXPECT_EQ(mem_malloc_ex(&e.env, MEM_ALLOC_MAX + 1, __FILE__, __LINE__), nullptr);
}

TEST(Mem2Shared, RoundRobinOverTheSharedPools)
{
    Env e;
    // No pool may repeat within one full round, and the next call must give the first again. The
    // test therefore works from whichever pool the rotation starts at.
    std::vector<mem2_pool*> seen;
    for (int i = 0; i < MEM2_SHARE_POOL_N; i++) {
        mem2_pool* p = mem2_share_pool_get(&e.env);
        EXPECT_EQ(mem2_pool_is_shared(p), 1);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), p), 0);
        seen.push_back(p);
    }
    EXPECT_EQ(mem2_share_pool_get(&e.env), seen[0]);
}

/* The host's page hook: pages of one static buffer. */
alignas(16) uint8_t g_page[8192];
int g_pages_out = 0;

void*
page_alloc(xqenv*)
{
    // Hands out the one page on the first request and null afterwards. The counter rises on
    // refused requests too.
    return g_pages_out++ == 0 ? g_page : nullptr;
}

void
page_free(xqenv*, void* page)
{
    // Just the page handed out above may come back.
    EXPECT_EQ(page, g_page);
    g_pages_out--;
}

TEST(Mem2Temp, TemporaryBlocks)
{
    Env e;
    void* p = mem2_talloc_with_flinfo(&e.env, 300, 0, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    memset(p, 0, 300);
    mem2_tfree(&e.env, p);
    mem2_tfree(&e.env, nullptr);
    mem2_page_hook_set(page_alloc, page_free);
    /* The pools serve first: the hook stays unused. */
    p = mem2_talloc_with_flinfo(&e.env, 100, 0, __FILE__, __LINE__);
    EXPECT_EQ(g_pages_out, 0);
    mem2_tfree(&e.env, p);
    // The hook is set without an environment, so it would stay in place for later tests if it were
    // not removed.
    mem2_page_hook_set(nullptr, nullptr);
}

using Mem2Death = ::testing::Test;

TEST(Mem2Death, TemporaryBlockBeyondEverythingStopsTheProcess)
{
    // The statement runs in a child process, so its Env is built inside it and this process goes
    // on. The text must match what the child writes to standard error.
    EXPECT_DEATH(
        {
            Env e;
            mem2_talloc_with_flinfo(&e.env, MEM_ALLOC_MAX + 1, 0, __FILE__, __LINE__);
        },
        "Out of memory at mem2_talloc");
}

TEST(Mem2Death, ForeignBlockIsAGuardMismatch)
{
    EXPECT_DEATH(
        {
            alignas(16) uint8_t fake[128] = {};
            Env e;
            mem2_free(&e.env, fake + 64);
        },
        "mem2_free: memory guard mismatch");
}

}  // namespace
