// The column-data pool over real memory pools, column shells around caller storage
// and column views moved in windows.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "bdta3_pool_priv.h"
#include "test_bdta3_row_fixture.h"
#include "xq/bdta3.h"

namespace {

using rowtest::Counted;
using rowtest::RowFixture;

constexpr uint64_t kMiB = 1024 * 1024;

/* A memory-object maker that refuses its first `fail` calls and records sizes. */
struct Maker {
    // This counts down on each call and may go below zero, so only the first calls are refused. A
    // value of 99 is larger than any number of attempts in the table and so refuses them all.
    int fail = 0;
    std::vector<size_t> sizes;
};
// The maker callback has no argument for user data, so it reaches the current Maker through this
// pointer. It must be set before a creation call that uses recording_maker.
Maker* g_maker = nullptr;

rt_memobj*
recording_maker(xqenv* env, rt_memobj* parent, size_t size)
{
    // The size is recorded before the refusal is decided, so refused attempts show up in the list
    // as well.
    g_maker->sizes.push_back(size);
    if (g_maker->fail-- > 0) {
        return nullptr;
    }
    return rt_memobj_mem2_pool_create_low(env, BDTA3_POOL_NAME, parent, size, size, 0, 0, 0,
                                          nullptr, __FILE__, __LINE__);
}

// One creation request and what it must lead to: the sizes offered to the maker, in order, and
// whether a pool comes back.
struct CreateCase {
    const char* name;
    uint64_t size;
    int32_t sized;
    int32_t halve;
    int fail;
    std::vector<size_t> tried;
    bool made;
};

// Halving goes on while the next size is above 512 KiB. From 4 MiB the tries are 4, 2 and 1 MiB,
// and 512 KiB itself is not tried. From 3 MiB the last try is 768 KiB, since the next half would
// be 384 KiB. The 4096 MiB case expects an empty list although its maker would refuse nothing, so
// the size is turned down before the maker is called.
const CreateCase kCreateCases[] = {
    {"default size tried once", 8192, 0, 0, 1, {8192}, false},
    {"4 MiB halved to 1 MiB", 4 * kMiB, 1, 1, 99, {4 * kMiB, 2 * kMiB, kMiB}, false},
    {"3 MiB stops above 512 KiB",
     3 * kMiB,
     1,
     1,
     99,
     {3 * kMiB, 3 * kMiB / 2, 3 * kMiB / 4},
     false},
    {"second attempt succeeds", 4 * kMiB, 1, 1, 1, {4 * kMiB, 2 * kMiB}, true},
    {"a size no pool takes is not tried", 4096 * kMiB, 1, 1, 0, {}, false},
    {"bytes form tried once", 3 * kMiB, 0, 0, 1, {3 * kMiB}, false},
};

class Pool : public RowFixture {};

TEST_F(Pool, CreationAttempts)
{
    for (const CreateCase& c : kCreateCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh Maker, so sizes and refusals do not carry over from the case
        // before.
        Maker mk;
        mk.fail = c.fail;
        g_maker = &mk;
        bdta3_coldata_pool* p = bdta3_coldata_pool_create_with(&env_, nullptr, 1, c.size, c.sized,
                                                               c.halve, recording_maker);
        EXPECT_EQ(mk.sizes, c.tried);
        EXPECT_EQ(p != nullptr, c.made);
        if (p != nullptr) {
            EXPECT_EQ(p->sized, c.sized);
            EXPECT_EQ(p->mutex_created, 0);
            bdta3_coldata_pool_free(&env_, p);
        }
        g_maker = nullptr;
    }
}

TEST_F(Pool, PublicCreators)
{
    // The two switches are independent of each other: 0 as the first one gives a sized pool and 1
    // an unsized one, while 1 as the second one asks for the mutex.
    bdta3_coldata_pool* a = bdta3_coldata_pool_create(&env_, 0, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sized, 1);
    EXPECT_EQ(a->mutex_created, 1);
    EXPECT_EQ(a->memobj->kind, RT_MEMOBJ_POOL);
    bdta3_coldata_pool* b = bdta3_coldata_pool_create(&env_, 1, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->sized, 0);
    EXPECT_EQ(b->mutex_created, 0);
    bdta3_coldata_pool* c = bdta3_coldata_pool_create_low(&env_, a->memobj, 0, 8192);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sized, 0);
    // A second switch of 4096 is refused with a null pool.
    EXPECT_EQ(bdta3_coldata_pool_create(&env_, 1, 4096), nullptr);
    // c was created under a's memory object, so it is released before a.
    bdta3_coldata_pool_free(&env_, c);
    bdta3_coldata_pool_free(&env_, b);
    bdta3_coldata_pool_free(&env_, a);
    bdta3_coldata_pool_free(&env_, nullptr);
}

/* Column data made in the pool's memory object, seen through a counter. */
class PoolRelease : public RowFixture {
protected:
    // pobj_ is a copy of the pool's memory object with its context, allocation and free replaced
    // by the counting ones. pool_->memobj itself stays the real object, so what the pool allocates
    // for its own use, such as list nodes, does not show in in_pool_.live.
    void SetUp() override
    {
        RowFixture::SetUp();
        pool_ = bdta3_coldata_pool_create(&env_, 1, 1);
        ASSERT_NE(pool_, nullptr);
        in_pool_.real = pool_->memobj;
        pobj_ = *pool_->memobj;
        pobj_.ctx = &in_pool_;
        pobj_.alloc_fn = rowtest::counted_alloc;
        pobj_.free_fn = rowtest::counted_free;
    }
    // The pool is released while the environment from the base fixture is still up. Columns that a
    // test left cached are not freed by the test itself.
    void TearDown() override
    {
        bdta3_coldata_pool_free(&env_, pool_);
        RowFixture::TearDown();
    }
    // Makes column data through the counting object and hands back the bare data without its slot.
    // A failed creation is reported and gives null.
    bdta3_coldata* column(uint16_t type, uint32_t cap)
    {
        bdta3_col slot{};
        EXPECT_EQ(bdta3_col_data_create_low(&env_, &pobj_, &slot, type, cap), 0);
        if (slot.data != nullptr) {
            // There is one state byte for each row. Clearing them makes all rows NULL instead of
            // leaving whatever the allocation held.
            memset(slot.data->states, 0, cap);
        }
        return slot.data;
    }

    bdta3_coldata_pool* pool_ = nullptr;
    Counted in_pool_;
    rt_memobj pobj_{};
};

TEST_F(PoolRelease, CachedByKindNewestFirst)
{
    bdta3_coldata* a = column(7, 4);
    bdta3_coldata* b = column(3, 4);
    bdta3_coldata* d = column(11, 4);
    EXPECT_EQ(bdta3_coldata_dealloc_low(&env_, pool_, &pobj_, a, 0), 0);
    EXPECT_EQ(bdta3_coldata_dealloc_low(&env_, pool_, &pobj_, b, 0), 0);
    EXPECT_EQ(bdta3_coldata_dealloc_low(&env_, pool_, &pobj_, d, 0), 0);
    // Types 7 and 3 share list 0, while type 11 goes to list 5. Each release inserts at the head,
    // so after a and then b the head holds b and the tail holds a.
    const bdta3_coldata_list& ints = pool_->lists[0];
    EXPECT_EQ(ints.count, 2u);
    ASSERT_NE(ints.head, nullptr);
    EXPECT_EQ(ints.head->data, b);
    EXPECT_EQ(ints.tail->data, a);
    EXPECT_EQ(ints.head->next, ints.tail);
    EXPECT_EQ(ints.tail->prev, ints.head);
    EXPECT_EQ(ints.head->reserved, nullptr);
    EXPECT_EQ(pool_->lists[5].count, 1u);
    EXPECT_EQ(pool_->lists[5].head, pool_->lists[5].tail);
    /* Cached data stays allocated. */
    EXPECT_EQ(in_pool_.live.size(), 6u);
}

TEST_F(PoolRelease, SpareNodesAreReused)
{
    auto* spare = (bdta3_reg_node*)pool_->memobj->alloc_fn(
        &env_, pool_->memobj->ctx, sizeof(bdta3_reg_node), __FILE__, __LINE__);
    ASSERT_NE(spare, nullptr);
    *spare = bdta3_reg_node{};
    // In a list of one node, head and tail are the same node, and the count has to agree with
    // them.
    pool_->free_head = pool_->free_tail = spare;
    pool_->n_free_nodes = 1;
    bdta3_coldata* a = column(8, 2);
    EXPECT_EQ(bdta3_coldata_dealloc_low(&env_, pool_, &pobj_, a, 0), 0);
    // Taking the last spare must clear the count and both ends together, or a later release would
    // find a node that already sits in a cache list.
    EXPECT_EQ(pool_->n_free_nodes, 0u);
    EXPECT_EQ(pool_->free_head, nullptr);
    EXPECT_EQ(pool_->free_tail, nullptr);
    EXPECT_EQ(pool_->lists[1].head, spare);
    EXPECT_EQ(spare->data, a);
}

TEST_F(PoolRelease, StringsGoBackBeforeCaching)
{
    bdta3_coldata* d = column(2, 2);
    // The string setters work on a column, so the bare data is wrapped in a slot built by hand.
    bdta3_col slot{0, 0, nullptr, d};
    std::string big(200, 'x');
    d->states[0] = d->states[1] = 1;
    ASSERT_EQ(bdta3_set_str_from_binary(&env_, &pobj_, &slot, 0, big.data(), (int32_t)big.size()),
              0);
    ASSERT_EQ(bdta3_set_str_from_binary(&env_, &pobj_, &slot, 1, "ab", 2), 0);
    size_t with_strings = in_pool_.live.size();
    EXPECT_EQ(with_strings, 4u); /* header, values and two separate strings */
    EXPECT_EQ(bdta3_coldata_dealloc_low(&env_, pool_, &pobj_, d, 2), 0);
    // Both string pieces are gone, while the header and the value array stay allocated for the
    // cache.
    EXPECT_EQ(in_pool_.live.size(), 2u);
    EXPECT_EQ(pool_->lists[2].count, 1u);
    // The local string space is rewound too, so the next user of the cached column starts with all
    // of it.
    EXPECT_EQ(d->space_used, d->space_start);
}

TEST_F(PoolRelease, TightMemoryObjectFreesAtOnce)
{
    /* A memory pool whose whole limit is 8 KiB, nearly used up. */
    rt_memobj* tight = rt_memobj_mem2_pool_create_low(&env_, "tight", RT_MEMOBJ_NO_PARENT, 8192, 0,
                                                      0, 0, 0, nullptr, __FILE__, __LINE__);
    ASSERT_NE(tight, nullptr);
    // With 7000 of 8192 bytes taken, the room left is below BDTA3_POOL_KEEP_ROOM, which the check
    // two lines down confirms before the release relies on it.
    void* filler = tight->alloc_fn(&env_, tight->ctx, 7000, __FILE__, __LINE__);
    ASSERT_NE(filler, nullptr);
    ASSERT_EQ(rt_memobj_has_enough_space(&env_, tight, BDTA3_POOL_KEEP_ROOM, nullptr), 0);

    /* Freed through the pool's memory object: its real free is counted by the wrapper
     * only when the pool's own object is the wrapper, so wrap it for this call. */
    rt_memobj* own = pool_->memobj;
    pool_->memobj = &pobj_;
    bdta3_coldata* d = column(7, 4);
    ASSERT_EQ(in_pool_.live.size(), 2u);
    // The object passed in is the one whose room is judged, while the memory goes back through
    // pool_->memobj. That is why the count of the wrapper drops from 2 to 0.
    EXPECT_EQ(bdta3_coldata_dealloc_low(&env_, pool_, tight, d, 0), 0);
    EXPECT_EQ(in_pool_.live.size(), 0u);
    for (const bdta3_coldata_list& l : pool_->lists) {
        EXPECT_EQ(l.count, 0u);
    }
    // The real object is put back before TearDown, because the pool must release what it was
    // created with and not the wrapper, which is a member of the fixture.
    pool_->memobj = own;
    rt_memobj_destroy(&env_, tight);
}

/* ---------------------------------------------------------------- shells */

struct ShellCase {
    uint16_t type;
    int32_t rc;
    bool values; /* the shell allocates value storage */
    uint16_t width;
};

// The width does not decide who gets storage: types 24 and 25 are 30 bytes wide and get a value
// array, while type 9 has the same width and gets none. The last two types are refused with -7150.
const ShellCase kShellCases[] = {
    {0, 0, true, 16},  {2, 0, true, 16},   {12, 0, true, 16},      {17, 0, true, 16},
    {19, 0, true, 16}, {24, 0, true, 30},  {25, 0, true, 30},      {28, 0, true, 16},
    {7, 0, false, 4},  {8, 0, false, 8},   {9, 0, false, 30},      {10, 0, false, 4},
    {11, 0, false, 8}, {16, 0, false, 13}, {20, 0, false, 12},     {21, 0, false, 24},
    {52, 0, false, 6}, {53, 0, false, 32}, {119, -7150, false, 0}, {54, -7150, false, 0},
};

class Shell : public RowFixture {};

TEST_F(Shell, StorageByType)
{
    for (const ShellCase& c : kShellCases) {
        SCOPED_TRACE(c.type);
        // The slot starts with its flags and selector set, so the checks below prove that creation
        // resets them. The selector only has to be non-null here.
        bdta3_col slot{1, 1, (uint16_t*)&slot, nullptr};
        EXPECT_EQ(bdta3_col_data_shell_create(&env_, m(), &slot, c.type, 10), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(slot.data, nullptr);
            continue;
        }
        ASSERT_NE(slot.data, nullptr);
        EXPECT_EQ(slot.all_not_null, 0u);
        EXPECT_EQ(slot.attached, 0u);
        EXPECT_EQ(slot.row_sel, nullptr);
        const bdta3_coldata* d = slot.data;
        EXPECT_EQ(d->capacity, 10u);
        EXPECT_EQ(d->funs->width, c.width);
        // The state bytes lie directly behind the header in the same allocation.
        EXPECT_EQ((const void*)d->states, (const void*)(d + 1));
        for (int r = 0; r < 10; r++) {
            EXPECT_EQ(d->states[r], 0);
        }
        EXPECT_EQ(d->values != nullptr, c.values);
        bool str = d->funs == &g_coldata_funs[2];
        // For strings, start, used and end all stand at 160, which is 10 cells of 16 bytes. No
        // local text space is left between them, so every string needs a piece of its own.
        EXPECT_EQ(d->space_used, str ? 160u : 0u);
        EXPECT_EQ(d->space_end, str ? 160u : 0u);
        EXPECT_EQ(d->space_start, str ? 160u : 0u);
        bdta3_coldata_free(&env_, m(), slot.data, 0);
    }
    EXPECT_EQ(live(), 0u);
}

/* Every string of a string shell is its own allocation, and the block gives all of
 * it back; a caller's value array is never freed with the block. */
TEST_F(Shell, OwnedAndLentStorage)
{
    uint16_t types[2] = {2, 7};
    bdta3* b = bdta3_create_ex(&env_, m(), 2, types, __FILE__, __LINE__);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(bdta3_col_data_shell_create(&env_, m(), &b->cols[0], 2, 10), 0);
    ASSERT_EQ(bdta3_col_data_shell_create(&env_, m(), &b->cols[1], 7, 10), 0);
    std::vector<int32_t> mine(10, 42);
    // The shell of type 7 comes without values, so the caller's array is plugged in and remains
    // the property of the caller.
    b->cols[1].data->values = mine.data();
    size_t before = live();
    ASSERT_EQ(bdta3_set_str_from_str_with_len(&env_, m(), &b->cols[0], 0, "abc", 3), 0);
    ASSERT_EQ(bdta3_set_str_from_str_with_len(&env_, m(), &b->cols[0], 1, "de", 2), 0);
    EXPECT_EQ(live(), before + 2);
    EXPECT_EQ(bdta3_str_is_in_local(b->cols[0].data, cell(b, 0, 0)->data), 0);
    EXPECT_EQ(text(b, 0, 1), "de");
    // The row count is set before the free, so that both rows with strings belong to the block
    // when it is released.
    b->n_rows = 2;
    bdta3_free2(&env_, m(), b);
    EXPECT_EQ(live(), 0u);
    EXPECT_EQ(mine[3], 42);
}

TEST_F(Shell, AllocationFailures)
{
    bdta3_col slot{};
    counted_.fail_after = 0;
    EXPECT_EQ(bdta3_col_data_shell_create(&env_, m(), &slot, 2, 4), -503);
    EXPECT_EQ(slot.data, nullptr);
    // One allocation succeeds and the next fails: the header exists but the value array does not.
    // The slot keeps the header, and the caller still has to free it.
    counted_.fail_after = 1;
    EXPECT_EQ(bdta3_col_data_shell_create(&env_, m(), &slot, 2, 4), -503);
    ASSERT_NE(slot.data, nullptr);
    EXPECT_EQ(slot.data->values, nullptr);
    counted_.fail_after = -1;
    bdta3_coldata_free(&env_, m(), slot.data, 0);
    EXPECT_EQ(live(), 0u);
}

/* ---------------------------------------------------------------- windows */

TEST_F(Shell, MoveViewByRows)
{
    bdta3* b = block({7, 2, 21}, 8);
    // Moving a view changes the column data in place, so a copy of the struct is what brings the
    // original window back.
    bdta3_coldata saved_int = *b->cols[0].data;
    bdta3_col_move_n_rows(&b->cols[0], 3);
    const bdta3_coldata* i = b->cols[0].data;
    // 3 rows of 4 bytes move the values by 12, the states move by 3, and the capacity falls from 8
    // to 5.
    EXPECT_EQ((uint8_t*)i->values - (uint8_t*)saved_int.values, 12);
    EXPECT_EQ(i->states - saved_int.states, 3);
    EXPECT_EQ(i->capacity, 5u);
    *b->cols[0].data = saved_int;

    bdta3_coldata* s = b->cols[1].data;
    set_str(b, 1, 0, "first");
    bdta3_coldata saved_str = *s;
    bdta3_col_move_n_rows(&b->cols[1], 2);
    // 2 cells of 16 bytes make 32. The space marks are offsets from the values pointer, so they
    // must shrink by the same 32 to keep pointing at the same place.
    EXPECT_EQ((uint8_t*)s->values - (uint8_t*)saved_str.values, 32);
    EXPECT_EQ(saved_str.space_used - s->space_used, 32u);
    EXPECT_EQ(saved_str.space_end - s->space_end, 32u);
    /* The marks still name the same bytes: the earlier string is local, and a new
     * one lands behind it in the same space. */
    const char* first = ((const bdta3_colstr*)saved_str.values)[0].data;
    EXPECT_EQ(bdta3_str_is_in_local(s, first), 1);
    s->states[0] = 1;
    ASSERT_EQ(bdta3_col_assign_str_for_unpack(&env_, m(), &b->cols[1], 0, "second", 6, 0), 0);
    const bdta3_colstr* moved = (const bdta3_colstr*)s->values;
    // "first" takes 5 bytes, so "second" begins 5 bytes after it. Row 0 of the moved view is row 2
    // of the block, so the old row 0 is not touched.
    EXPECT_EQ(moved[0].data, first + 5);
    EXPECT_EQ(std::string(moved[0].data, 6), "second");
    *s = saved_str;
    EXPECT_EQ(text(b, 1, 0), "first");

    /* Past the capacity nothing moves. */
    bdta3_coldata saved_iv = *b->cols[2].data;
    bdta3_col_move_n_rows(&b->cols[2], 9);
    EXPECT_EQ(b->cols[2].data->values, saved_iv.values);
    // A move by exactly the capacity is still carried out: 8 rows of 24 bytes.
    bdta3_col_move_n_rows(&b->cols[2], 8);
    EXPECT_EQ((uint8_t*)b->cols[2].data->values - (uint8_t*)saved_iv.values, 8 * 24);
    *b->cols[2].data = saved_iv;
}

}  // namespace
