/*
 * Exercises the block-chaining memory heap: piece alignment, caller-supplied areas, rewinding to a
 * mark, zero fill, exhaustion, child heaps, statistics and the reuse of freed blocks. Most tests
 * create a heap, draw pieces through take, which stamps a fill byte into them, and later have
 * expect_pieces_intact read the stamps back, so that an overlap or a stray write shows up. The
 * pieces belong to the heap and must be checked before mem_heap_free. The counters, the block
 * cache and the fault hook outlive a single heap, so the tests that use them compare with a
 * starting value or reset them.
 */
#include <gtest/gtest.h>

#include <setjmp.h>
#include <string.h>

#include <cstdint>
#include <vector>

#include "knl/mem2_priv.h"
#include "os/os_heap.h"
#include "pub/mem_heap_priv.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// Gives each test its own environment and error stack. The error system is initialised first, then
// the environment.
struct Env {
    xqenv env;
    Env()
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
    }
};

// Records where a piece lies, how many bytes may be read back and the value expected in them. It
// doesn't own the memory.
struct Piece {
    uint8_t* p;
    size_t n;
    uint8_t fill;
};

/* Fills every piece with its own byte so that any overlap shows as a wrong byte. */
void
expect_pieces_intact(const std::vector<Piece>& pieces)
{
    // Stops at the first wrong byte, so one overlap gives one message and not thousands. Pieces
    // with a null pointer must not get here unless their length is 0.
    for (const Piece& pc : pieces) {
        for (size_t i = 0; i < pc.n; i++) {
            if (pc.p[i] != pc.fill) {
                ADD_FAILURE() << "piece of " << pc.n << " bytes changed at " << i;
                return;
            }
        }
    }
}

Piece
take(xqenv* env, mem_heap* heap, size_t n, uint8_t fill)
{
    uint8_t* p = static_cast<uint8_t*>(mem_heap_alloc_low(env, heap, n, 0, __FILE__, __LINE__));
    if (p != nullptr) {
        // A request for zero bytes must still give a piece of its own, so one byte is written and
        // recorded for it. Two empty pieces at the same address would then show up as a wrong
        // byte.
        memset(p, fill, n == 0 ? 1 : n);
    }
    return {p, n == 0 ? 1 : n, fill};
}

// The small sizes sit on and around multiples of 8 to catch rounding mistakes. 70000 is larger
// than any first block used below and so forces a new block.
const size_t kSizes[] = {0,  1,  3,  7,   8,   9,    15,   16,   17,
                         63, 64, 65, 100, 255, 1000, 4096, 5000, 70000};

TEST(MemHeap, EveryPieceIsAlignedAndDistinct)
{
    Env e;
    for (size_t first : {0, 64, 1000, 8096}) {
        SCOPED_TRACE(first);
        mem_heap* heap =
            mem_heap_create_low(&e.env, nullptr, nullptr, first, nullptr, __FILE__, __LINE__, 1);
        ASSERT_NE(heap, nullptr);
        std::vector<Piece> pieces;
        uint8_t fill = 1;
        // Three rounds of 18 sizes use the fill values 1 to 54, so no two pieces share a stamp.
        for (int round = 0; round < 3; round++) {
            for (size_t n : kSizes) {
                Piece pc = take(&e.env, heap, n, fill++);
                ASSERT_NE(pc.p, nullptr) << n;
                EXPECT_EQ(reinterpret_cast<uintptr_t>(pc.p) % 8, 0u) << n;
                pieces.push_back(pc);
            }
        }
        expect_pieces_intact(pieces);
        EXPECT_NE(heap->cur, heap->first) << "the pieces must have chained new blocks";
        EXPECT_EQ(mem_heap_mem_overflow(heap), 0);
        mem_heap_free(&e.env, heap);
    }
}

TEST(MemHeap, CallerAreaIsUsedFirstAndLeftAlone)
{
    Env e;
    alignas(8) uint8_t area[1025];
    memset(area, 0xEE, sizeof area);
    // The array is aligned to 8, so one byte further on is certain to be misaligned. The heap has
    // to round up inside the area, as the pieces are still checked for 8-byte alignment.
    uint8_t* start = area + 1; /* an odd address, as a char buffer on a stack may be */
    const size_t size = 1024;
    mem_heap* heap =
        mem_heap_create_low2(&e.env, nullptr, nullptr, size, start, __FILE__, __LINE__, 0, 0);
    ASSERT_NE(heap, nullptr);
    auto inside = [&](const void* p) {
        auto* b = static_cast<const uint8_t*>(p);
        return b >= start && b < start + size;
    };
    // The heap's own header lies in the caller's area too, so the area must outlive the heap.
    EXPECT_TRUE(inside(heap));
    std::vector<Piece> pieces;
    Piece pc{};
    // Takes pieces until one falls outside the area. 1024 / 24 is about 42, so the limit of 100
    // only matters if the heap never leaves the area.
    do {
        pc = take(&e.env, heap, 24, static_cast<uint8_t>(pieces.size() + 1));
        ASSERT_NE(pc.p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pc.p) % 8, 0u);
        pieces.push_back(pc);
    } while (inside(pc.p) && pieces.size() < 100);
    EXPECT_GT(pieces.size(), 20u) << "most of the area serves pieces";
    EXPECT_FALSE(inside(pc.p)) << "a full area chains a block of its own";
    // The last piece is left out, since it is the one that ended the loop from a chained block.
    for (size_t i = 0; i + 1 < pieces.size(); i++) {
        EXPECT_TRUE(inside(pieces[i].p));
    }
    expect_pieces_intact(pieces);

    // The snapshot is taken after the last allocation, so the comparison covers only what freeing
    // does to the area.
    std::vector<uint8_t> before(area, area + sizeof area);
    mem_heap_free(&e.env, heap);
    EXPECT_EQ(memcmp(before.data(), area, sizeof area), 0) << "the heap must not touch the area";
}

// An area of 32 bytes can't hold the heap, so creation must succeed with memory from elsewhere and
// record that in in_area.
TEST(MemHeap, TooSmallAreaIsNotUsed)
{
    Env e;
    alignas(8) uint8_t area[32];
    mem_heap* heap =
        mem_heap_create_low2(&e.env, nullptr, nullptr, sizeof area, area, __FILE__, __LINE__, 0, 0);
    ASSERT_NE(heap, nullptr);
    EXPECT_FALSE(reinterpret_cast<uint8_t*>(heap) >= area &&
                 reinterpret_cast<uint8_t*>(heap) < area + sizeof area);
    EXPECT_EQ(heap->in_area, 0);
    EXPECT_NE(take(&e.env, heap, 16, 1).p, nullptr);
    mem_heap_free(&e.env, heap);
}

// Pieces taken before the mark must survive every rewind, while those taken after it are given up
// and must not be read again.
TEST(MemHeap, FreeHeapTopReleasesOnlyWhatCameAfterTheMark)
{
    Env e;
    alignas(8) uint8_t area[4096];
    mem_heap* heap =
        mem_heap_create_low2(&e.env, nullptr, nullptr, sizeof area, area, __FILE__, __LINE__, 0, 0);
    ASSERT_NE(heap, nullptr);
    std::vector<Piece> kept = {take(&e.env, heap, 40, 0x11), take(&e.env, heap, 8, 0x22)};
    const mem_heap_top mark = mem_heap_get_heap_top(heap);
    const uint64_t total_at_mark = heap->total;
    EXPECT_EQ(mark, heap->used);

    /* Within the first block: the next piece reuses the same place. */
    void* after = take(&e.env, heap, 100, 0x33).p;
    // Rewinding restores the used count, so an equal request gets the same address again.
    mem_heap_free_heap_top(&e.env, heap, mark);
    EXPECT_EQ(heap->used, mark);
    EXPECT_EQ(take(&e.env, heap, 100, 0x33).p, after);
    mem_heap_free_heap_top(&e.env, heap, mark);

    /* Past several chained blocks: they are all given back. */
    for (int i = 0; i < 50; i++) {
        ASSERT_NE(take(&e.env, heap, 1000, 0x44).p, nullptr);
    }
    EXPECT_GT(heap->total, total_at_mark);
    mem_heap_free_heap_top(&e.env, heap, mark);
    EXPECT_EQ(heap->used, mark);
    EXPECT_EQ(heap->total, total_at_mark);
    EXPECT_EQ(heap->cur, heap->first);
    expect_pieces_intact(kept);

    /* A mark at or above the top frees nothing. */
    Piece top = take(&e.env, heap, 16, 0x55);
    // 64 bytes above the top is no valid place to rewind to, and the piece just taken must remain
    // usable.
    mem_heap_free_heap_top(&e.env, heap, mem_heap_get_heap_top(heap) + 64);
    kept.push_back(top);
    expect_pieces_intact(kept);
    mem_heap_free(&e.env, heap);
}

TEST(MemHeap, StrdupAndZeroFill)
{
    Env e;
    // The zero flag applies to the whole heap, including the blocks it chains later.
    mem_heap* heap = mem_heap_create_low2(&e.env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__,
                                          1, MEM_HEAP_FLAG_ZERO);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(mem_heap_strdup(&e.env, heap, nullptr), nullptr);
    char* s = mem_heap_strdup(&e.env, heap, "column constant");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "column constant");
    // An empty string yields a real, terminated copy, whereas a null source yields null.
    EXPECT_STREQ(mem_heap_strdup(&e.env, heap, ""), "");

    /* A cleared heap clears memory it hands out again after a mark. */
    mem_heap_top mark = mem_heap_get_heap_top(heap);
    for (size_t n : {24, 500}) {
        // Dirties the memory first. After the rewind the same sizes are requested in the same
        // order, so they fall on the bytes holding 0xFF, and only clearing at allocation can make
        // them zero.
        memset(mem_heap_alloc_low(&e.env, heap, n, 0, __FILE__, __LINE__), 0xFF, n);
    }
    mem_heap_free_heap_top(&e.env, heap, mark);
    for (size_t n : {24, 500}) {
        auto* p = static_cast<uint8_t*>(mem_heap_alloc_low(&e.env, heap, n, 0, __FILE__, __LINE__));
        for (size_t i = 0; i < n; i++) {
            ASSERT_EQ(p[i], 0) << n << " at " << i;
        }
    }
    mem_heap_free(&e.env, heap);
    // A null heap is accepted by both calls: allocation answers null and freeing does nothing.
    EXPECT_EQ(mem_heap_alloc_low(&e.env, nullptr, 8, 0, __FILE__, __LINE__), nullptr);
    mem_heap_free(&e.env, nullptr);
}

/* C-style on purpose: nothing with a destructor may stand between the recovery
 * point and the allocation that jumps to it. */
int
alloc_until_jump(xqenv* env, mem_heap* heap, size_t piece, int* count)
{
    jmp_buf recovery;
    // setjmp returns 0 when called directly, and the error code when an allocation jumps back
    // here. The count is kept through a pointer because a local changed after setjmp would have an
    // indeterminate value after the jump.
    int rc = setjmp(recovery);
    if (rc != 0) {
        // The recovery point lives in this stack frame, so the heap must forget it before each
        // return. A later jump to it would be undefined behaviour.
        heap->oom_jmp = NULL;
        return rc;
    }
    heap->oom_jmp = &recovery;
    // The limit ends the loop should exhaustion never come. The return value is then 0, which the
    // caller's check rejects.
    while (*count < 100000) {
        mem_heap_alloc_low(env, heap, piece, 0, __FILE__, __LINE__);
        (*count)++;
    }
    heap->oom_jmp = NULL;
    return 0;
}

TEST(MemHeap, ExhaustionJumpsWith503OrReturnsNull)
{
    Env e;
    mem2_pool* pool =
        mem2_pool_create_low(&e.env, "HEAP_LIMIT", 16384, 0, 0, 1, 0, nullptr, __FILE__, __LINE__);
    ASSERT_NE(pool, nullptr);

    mem_heap* heap =
        mem_heap_create_low(&e.env, nullptr, pool, 256, nullptr, __FILE__, __LINE__, 1);
    ASSERT_NE(heap, nullptr);
    int count = 0;
    EXPECT_EQ(alloc_until_jump(&e.env, heap, 512, &count), MEM_ERR_OUT_OF_MEMORY);
    EXPECT_GT(count, 4);
    // Block and heap overhead use up part of the limit, so fewer than 16384 / 512 = 32 pieces can
    // be served.
    EXPECT_LT(count, 16384 / 512);
    EXPECT_NE(mem_heap_mem_overflow(heap), 0);
    ASSERT_GT(e.env.err_stk.n_ents, 0u);
    // The newest entry of the error stack is the last one, and it must carry the same code as the
    // jump.
    EXPECT_EQ(e.env.err_stk.ents[e.env.err_stk.n_ents - 1].code, MEM_ERR_OUT_OF_MEMORY);
    mem_heap_free(&e.env, heap);

    /* Without a recovery point the same exhaustion answers null. */
    heap = mem_heap_create_low(&e.env, nullptr, pool, 256, nullptr, __FILE__, __LINE__, 1);
    ASSERT_NE(heap, nullptr);
    // The overflow mark belongs to one heap. A new heap from the same pool starts without it, and
    // creating it at all needs the space the first heap gave back.
    EXPECT_EQ(mem_heap_mem_overflow(heap), 0);
    void* p = nullptr;
    // 100 pieces of 512 bytes come to 51200, well over the pool's limit, so null must appear
    // before the loop runs out.
    for (int i = 0; i < 100; i++) {
        p = mem_heap_alloc_low(&e.env, heap, 512, 0, __FILE__, __LINE__);
        if (p == nullptr) {
            break;
        }
    }
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(mem_heap_mem_overflow(heap), 0);
    /* A request no allocator accepts fails the same way, also on a fresh heap. */
    mem_heap_free(&e.env, heap);
    heap = mem_heap_create_low(&e.env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
    EXPECT_EQ(mem_heap_alloc_low(&e.env, heap, MEM_ALLOC_MAX + 1, 0, __FILE__, __LINE__), nullptr);
    EXPECT_NE(mem_heap_mem_overflow(heap), 0);
    mem_heap_free(&e.env, heap);

    mem2_pool_stat st;
    mem2_pool_get_stat(pool, &st);
    // Read before the pool is destroyed, while its count of live blocks can still show a leak.
    EXPECT_EQ(st.n_live, 0u) << "freed heaps give their blocks back to the pool";
    mem2_pool_destroy(&e.env, pool);
}

TEST(MemHeap, ChildHeapTakesBlocksFromItsParent)
{
    Env e;
    mem_heap* parent =
        mem_heap_create_low(&e.env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 1);
    ASSERT_NE(parent, nullptr);
    uint64_t used = parent->used;
    mem_heap* child =
        mem_heap_create_low(&e.env, parent, nullptr, 128, nullptr, __FILE__, __LINE__, 1);
    ASSERT_NE(child, nullptr);
    std::vector<Piece> pieces;
    // 20 pieces of 100 bytes outgrow the child's first block of 128, so it has to ask the parent
    // for more, and the parent's used count rises.
    for (int i = 0; i < 20; i++) {
        pieces.push_back(take(&e.env, child, 100, static_cast<uint8_t>(i + 1)));
        ASSERT_NE(pieces.back().p, nullptr);
    }
    expect_pieces_intact(pieces);
    EXPECT_GT(parent->used, used);
    // The child goes first because its blocks lie inside the parent, and freeing the parent would
    // take them away.
    mem_heap_free(&e.env, child);
    mem_heap_free(&e.env, parent);
}

TEST(MemHeap, StatisticsCountHeapsWhileOn)
{
    Env e;
    int64_t heaps0 = 0, bytes0 = 0;
    // The counters are shared by the process, so the checks compare with these starting values
    // instead of zero.
    mem_heap_info_get(&heaps0, &bytes0);
    mem_heap* before =
        mem_heap_create_low(&e.env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
    mem_heap_info_reinit(&e.env);
    mem_heap* h =
        mem_heap_create_low(&e.env, nullptr, nullptr, 100, nullptr, __FILE__, __LINE__, 1);
    // 3000 bytes outgrow the first block, so the byte counter must follow chained blocks as well
    // as the creation of the heap.
    for (int i = 0; i < 10; i++) {
        mem_heap_alloc_low(&e.env, h, 300, 0, __FILE__, __LINE__);
    }
    int64_t heaps = 0, bytes = 0;
    mem_heap_info_get(&heaps, &bytes);
    EXPECT_EQ(heaps, heaps0 + 1);
    EXPECT_EQ(bytes, bytes0 + static_cast<int64_t>(h->total));
    // Counting is switched off before either heap is freed. A heap must still be subtracted if it
    // was counted when created, and left out if it wasn't, or the counters would drift.
    mem_heap_info_deinit(&e.env);
    mem_heap_free(&e.env, before); /* not counted: created while off */
    mem_heap_free(&e.env, h); /* counted: created while on */
    mem_heap_info_get(&heaps, &bytes);
    EXPECT_EQ(heaps, heaps0);
    EXPECT_EQ(bytes, bytes0);
}

// As a fault hook, a nonzero answer refuses the request, here for every size.
int32_t
refuse_all(size_t)
{
    return 1;
}

/* One parse-like round: a heap grown well past its first block, every piece
 * filled and checked, then freed. Returns where the last piece was. */
const void*
grow_and_free(xqenv* env, size_t first)
{
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, first, nullptr, __FILE__, __LINE__, 1);
    EXPECT_NE(heap, nullptr);
    if (heap == nullptr) {
        return nullptr;
    }
    std::vector<Piece> pieces;
    // The sizes run from 1000 to 8363 and add up to 936300 bytes, so even the largest first block,
    // 300000, is outgrown.
    for (int i = 0; i < 200; i++) {
        pieces.push_back(
            take(env, heap, 1000 + 37 * static_cast<size_t>(i), static_cast<uint8_t>(i)));
        EXPECT_NE(pieces.back().p, nullptr);
    }
    expect_pieces_intact(pieces);
    // Only the address is kept. The memory is freed on the next line, so callers may compare the
    // pointer but not read through it.
    const void* last = pieces.back().p;
    mem_heap_free(env, heap);
    return last;
}

TEST(MemHeap, FreedBlocksServeTheNextHeapAndStillHonourRefusal)
{
    Env e;
    // Empties the cache so that blocks left by earlier tests can't influence which addresses come
    // back.
    mem_heap_cache_release();
    const size_t firsts[] = {64, 8192, 40000, 300000};
    for (size_t first : firsts) {
        SCOPED_TRACE(first);
        const void* a = grow_and_free(&e.env, first);
        const void* b = grow_and_free(&e.env, first);
#if !(defined(XQ_MEM_DIRECT) && XQ_MEM_DIRECT)
        EXPECT_EQ(a, b) << "the same growth takes the same block again";
#else
        (void)a;
        (void)b;
#endif
        /* Refused requests stay refused although a fitting block is cached. */
        os_heap_set_fault(refuse_all);
        // The hook is active only around this one creation. It has to be consulted before the
        // cache, since grow_and_free has just left blocks there that would fit.
        mem_heap* h =
            mem_heap_create_low(&e.env, nullptr, nullptr, first, nullptr, __FILE__, __LINE__, 1);
        os_heap_set_fault(nullptr);
        EXPECT_EQ(h, nullptr);
        mem_heap_free(&e.env, h);
    }
    mem_heap_cache_release();
}

}  // namespace
