/*
 * Checks memory objects, which put one set of allocate, free and overflow functions over a heap, a
 * pool or both. The helper use() drives an object through those functions, handing them its ctx,
 * and the tests then destroy the object and look at what went with it. Ownership is read from pool
 * statistics, from blocks that must outlive the object, and from what the test still has to free
 * itself. Records made by a create call and records on the caller's stack go through the same
 * destroy call.
 */
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <cstdint>
#include <vector>

#include "knl/mem2_priv.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// Starts the error system and then the environment. Each test has an Env of its own, which must
// outlive the objects made with it.
struct Env {
    xqenv env;
    Env()
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
    }
};

// Two readings around a child's life show whether it left blocks behind in its parent.
uint32_t
live_of(mem2_pool* pool)
{
    mem2_pool_stat st{};
    mem2_pool_get_stat(pool, &st);
    return st.n_live;
}

/* Allocates through the object as its users do: a block given back only when the
 * object has both a context and a free function. */
void
use(xqenv* env, rt_memobj* mo, bool give_back_half)
{
    std::vector<void*> blocks;
    // The sizes run 1, 5, 13, 29 and so on up to 65533, each three short of a power of two, so
    // both small and large requests are covered.
    for (size_t n = 1; n < 70000; n = n * 2 + 3) {
        void* p = mo->alloc_fn(env, mo->ctx, n, __FILE__, __LINE__);
        // A failure here leaves only this helper; the test that called it runs on.
        ASSERT_NE(p, nullptr) << n;
        memset(p, 0xA5, n);
        blocks.push_back(p);
    }
    if (give_back_half && mo->ctx != nullptr && mo->free_fn != nullptr) {
        // Every second block goes back. The others stay allocated on purpose, so that destroying
        // the object has something to release.
        for (size_t i = 0; i < blocks.size(); i += 2) {
            mo->free_fn(env, mo->ctx, blocks[i]);
        }
    }
    // Zero means that no allocation through this object has failed.
    EXPECT_EQ(mo->overflow_fn(mo->ctx), 0);
}

TEST(RtMemobj, ScratchWordsLeadTheRecord)
{
    // The two scratch words fill bytes 0 to 15 and may be overwritten by others, so the function
    // pointers must not start before byte 16.
    EXPECT_EQ(offsetof(rt_memobj, scratch_cap), 0u);
    EXPECT_EQ(offsetof(rt_memobj, scratch_buf), 8u);
    EXPECT_GE(offsetof(rt_memobj, alloc_fn), 16u);

    Env e;
    rt_memobj* mo = rt_memobj_heap_create_fast_ex(&e.env, 0, 256, __FILE__, __LINE__);
    ASSERT_NE(mo, nullptr);
    mo->scratch_cap = 0xFFFFFFFFFFFFFFFFull; /* what the scratch allocator writes */
    // The address points at nothing. Allocating and destroying must work without following it.
    mo->scratch_buf = reinterpret_cast<void*>(0x1234);
    use(&e.env, mo, false);
    rt_memobj_destroy(&e.env, mo);
}

TEST(RtMemobj, EachKindDestroysExactlyWhatItOwns)
{
    Env e;
    mem2_pool* share = mem2_share_pool_get(&e.env);

    /* Kind 0 over a heap: destroying the object frees the heap (record included). */
    mem_heap* heap =
        mem_heap_create_low(&e.env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
    rt_memobj* mo = rt_memobj_create_ex(&e.env, RT_MEMOBJ_HEAP, heap, __FILE__, __LINE__);
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(mo->kind, RT_MEMOBJ_HEAP);
    EXPECT_EQ(mo->ctx, heap);
    // A heap object has no function to free single blocks, so use() gives nothing back here even
    // when asked to.
    EXPECT_EQ(mo->free_fn, nullptr);
    use(&e.env, mo, true);
    rt_memobj_destroy(&e.env, mo);

    /* Kind 1, the fast heap. */
    mo = rt_memobj_heap_create_fast_ex(&e.env, 0, 4096, __FILE__, __LINE__);
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(mo->kind, RT_MEMOBJ_HEAP_FAST);
    use(&e.env, mo, true);
    rt_memobj_destroy(&e.env, mo);

    /* Kind 2 over a pool of its own under a pool object: the blocks it never gave
     * back go to the parent with the pool. */
    rt_memobj* parent =
        rt_memobj_mem2_pool_create_low(&e.env, "PARENT", RT_MEMOBJ_NO_PARENT, 1 << 20, 1 << 20, 0,
                                       1, 0, nullptr, __FILE__, __LINE__);
    ASSERT_NE(parent, nullptr);
    // Taken before the child exists. The child draws its memory from the parent, so the count must
    // rise while it lives and return to this value once it is destroyed.
    const uint32_t parent_live = live_of(parent->pool);
    mo = rt_memobj_mem2_pool_create_low(&e.env, "CHILD", parent, 4096, 4096, 0, 1, 0, nullptr,
                                        __FILE__, __LINE__);
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(mo->kind, RT_MEMOBJ_POOL);
    EXPECT_NE(mo->free_fn, nullptr);
    use(&e.env, mo, true);
    EXPECT_GT(live_of(parent->pool), parent_live);
    rt_memobj_destroy(&e.env, mo);
    EXPECT_EQ(live_of(parent->pool), parent_live);
    rt_memobj_destroy(&e.env, parent);

    /* Kind 2 over the shared pool: the pool survives, and so do blocks taken from it
     * (the sanitizer build would report a use of freed memory). */
    mo = rt_memobj_create_ex(&e.env, RT_MEMOBJ_POOL, share, __FILE__, __LINE__);
    ASSERT_NE(mo, nullptr);
    void* kept = mo->alloc_fn(&e.env, mo->ctx, 100, __FILE__, __LINE__);
    ASSERT_NE(kept, nullptr);
    rt_memobj_destroy(&e.env, mo);
    // Writes to the block after its object is gone, which is valid only if the shared pool kept
    // it.
    memset(kept, 1, 100);
    void* more = mem2_malloc_ex(&e.env, share, 100, 0, __FILE__, __LINE__);
    ASSERT_NE(more, nullptr);
    // The kept block still counts as allocated, so a new request can't get the same address.
    EXPECT_NE(more, kept);
    mem2_free(&e.env, more);
    mem2_free(&e.env, kept);

    /* Kind 3: a pool for blocks and the heap beside it, both freed. */
    heap = mem_heap_create_low(&e.env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
    mo = rt_memobj_create_ex(&e.env, RT_MEMOBJ_DUAL, heap, __FILE__, __LINE__);
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(mo->heap, heap);
    ASSERT_NE(mo->pool, nullptr);
    // The pool must be the object's own, since destroying the object frees it whole.
    EXPECT_EQ(mem2_pool_is_shared(mo->pool), 0);
    use(&e.env, mo, true);
    EXPECT_NE(mem_heap_alloc_low(&e.env, mo->heap, 100, 0, __FILE__, __LINE__), nullptr);
    rt_memobj_destroy(&e.env, mo);

    /* A record of the caller's over a pool (the loader's instance): the pool goes. */
    rt_memobj rec;
    mem2_pool* pool = mem2_pool_create_low(&e.env, "INSTANCE", 1 << 20, 0, 0, 1, 0,
                                           mem2_share_pool_get(&e.env), __FILE__, __LINE__);
    ASSERT_NE(pool, nullptr);
    rt_memobj_init(&rec, RT_MEMOBJ_POOL, pool);
    EXPECT_EQ(rec.ctx, pool);
    use(&e.env, &rec, false);
    rt_memobj_destroy(&e.env, &rec);

    /* A record of the caller's over a heap. */
    heap = mem_heap_create_low(&e.env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
    rt_memobj_init(&rec, RT_MEMOBJ_HEAP, heap);
    use(&e.env, &rec, false);
    rt_memobj_destroy(&e.env, &rec);

    rt_memobj_destroy(&e.env, nullptr);
    // Kinds 0 and 3 can't be made without a heap, and 7 is no valid kind. Each gives null, and
    // destroying null just above does nothing.
    EXPECT_EQ(rt_memobj_create_ex(&e.env, RT_MEMOBJ_HEAP, nullptr, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(rt_memobj_create_ex(&e.env, RT_MEMOBJ_DUAL, nullptr, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(rt_memobj_create_ex(&e.env, 7, share, __FILE__, __LINE__), nullptr);
}

TEST(RtMemobj, ZeroInitPerKind)
{
    Env e;
    struct Case {
        int32_t kind;
        uint32_t heap_flag;
        int32_t zero;
    };
    // Only the two heap kinds take over the zero flag of their heap. A dual object answers 0 even
    // over a zeroing heap, because its blocks come from its pool.
    const Case cases[] = {
        {RT_MEMOBJ_HEAP, MEM_HEAP_FLAG_DEFAULT, 0},   {RT_MEMOBJ_HEAP, MEM_HEAP_FLAG_ZERO, 1},
        {RT_MEMOBJ_HEAP_FAST, MEM_HEAP_FLAG_ZERO, 1}, {RT_MEMOBJ_HEAP_FAST, 0, 0},
        {RT_MEMOBJ_POOL, MEM_HEAP_FLAG_ZERO, 0},      {RT_MEMOBJ_DUAL, MEM_HEAP_FLAG_ZERO, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + static_cast<int>(c.heap_flag));
        mem_heap* heap = mem_heap_create_low2(&e.env, nullptr, nullptr, 0, nullptr, __FILE__,
                                              __LINE__, 1, c.heap_flag);
        ASSERT_NE(heap, nullptr);
        // With a null ctx the pool object is made without the heap, which then stays with this
        // test.
        void* ctx = c.kind == RT_MEMOBJ_POOL ? nullptr : heap;
        rt_memobj* mo = rt_memobj_create_ex(&e.env, c.kind, ctx, __FILE__, __LINE__);
        ASSERT_NE(mo, nullptr);
        EXPECT_EQ(rt_memobj_is_zero_init(mo), c.zero);
        // The content is checked only where zeroes are promised; otherwise the bytes of a new
        // block have no defined value.
        if (c.zero) {
            for (size_t n : {8, 100, 3000}) {
                auto* p =
                    static_cast<uint8_t*>(mo->alloc_fn(&e.env, mo->ctx, n, __FILE__, __LINE__));
                for (size_t i = 0; i < n; i++) {
                    ASSERT_EQ(p[i], 0);
                }
            }
        }
        rt_memobj_destroy(&e.env, mo);
        // Destroying the other kinds has already freed the heap, so freeing it for them too would
        // be a double free.
        if (c.kind == RT_MEMOBJ_POOL) {
            mem_heap_free(&e.env, heap);
        }
    }
    EXPECT_EQ(rt_memobj_is_zero_init(nullptr), 0);
}

TEST(RtMemobj, VpoolGrowsInPieces)
{
    Env e;
    const size_t piece = 4096;
    rt_memobj* mo = rt_memobj_vpool_create_ex(&e.env, nullptr, 0, piece, __FILE__, __LINE__, 0);
    ASSERT_NE(mo, nullptr);
    mem2_pool_stat st{};
    mem2_pool_get_stat(mo->pool, &st);
    EXPECT_EQ(st.n_chunks, 1u);
    EXPECT_EQ(st.limit, SIZE_MAX);
    // 40 blocks of 1000 bytes, at most four to a piece of 4096, need at least 10 pieces.
    for (int i = 0; i < 40; i++) {
        ASSERT_NE(mo->alloc_fn(&e.env, mo->ctx, 1000, __FILE__, __LINE__), nullptr);
    }
    mem2_pool_get_stat(mo->pool, &st);
    EXPECT_GE(st.n_chunks, 10u);
    EXPECT_EQ(st.reserved, st.n_chunks * piece) << "every piece has the piece size";
    // 1 MB is far more than is reserved so far, but a pool without a limit can grow to it.
    EXPECT_EQ(rt_memobj_has_enough_space(&e.env, mo, 1 << 20, nullptr), 1);
    rt_memobj_destroy(&e.env, mo);
}

TEST(RtMemobj, HasEnoughSpace)
{
    Env e;
    rt_memobj* mo = rt_memobj_mem2_pool_create_low(&e.env, "SMALL", nullptr, 2048, 0, 0, 1, 0,
                                                   nullptr, __FILE__, __LINE__);
    ASSERT_NE(mo, nullptr);
    // Starts at 1 to show that a successful call sets the code to 0 and doesn't just leave it
    // alone.
    int32_t code = 1;
    EXPECT_EQ(rt_memobj_has_enough_space(&e.env, mo, 1024, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rt_memobj_has_enough_space(&e.env, mo, 4096, &code), 0);
    EXPECT_EQ(code, MEM_ERR_OUT_OF_MEMORY);
    // Ends only because this pool can't grow. The failed allocation is what makes the overflow
    // function answer non-zero afterwards.
    while (mo->alloc_fn(&e.env, mo->ctx, 256, __FILE__, __LINE__) != nullptr) {
    }
    EXPECT_NE(mo->overflow_fn(mo->ctx), 0);
    EXPECT_EQ(rt_memobj_has_enough_space(&e.env, mo, 256, nullptr), 0);
    rt_memobj_destroy(&e.env, mo);

    rt_memobj* heap_mo = rt_memobj_heap_create_fast_ex(&e.env, 0, 64, __FILE__, __LINE__);
    // A heap object has no limit to measure against, so even 1 GB counts as available.
    EXPECT_EQ(rt_memobj_has_enough_space(&e.env, heap_mo, 1 << 30, nullptr), 1);
    rt_memobj_destroy(&e.env, heap_mo);
}

}  // namespace
