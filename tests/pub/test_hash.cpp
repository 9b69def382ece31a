/*
 * Checks how a requested size becomes a prime cell count, how a key maps to a cell, and how tables
 * are made and given back when their memory comes from the OS, a heap or a memory object. A table
 * holds one chain head per cell, while the links live in the caller's entries, here Item. The
 * table tests share one path: create, compare n_cells, run fill_and_find, then release the memory
 * in the way that fits its source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "xq/err.h"
#include "xq/hash.h"
#include "xq/mem.h"

namespace {

bool
is_prime(uint32_t n)
{
    if (n < 2) {
        return false;
    }
    // The 64-bit divisor lets the loop end for large n: at 4294967291 it stops at d = 65536, whose
    // square is 2^32 and would wrap to 0 in 32 bits.
    for (uint64_t d = 2; d * d <= n; d++) {
        if (n % d == 0) {
            return false;
        }
    }
    return true;
}

/* Within a thirty-second of a power of two counts as next to it. */
bool
near_power_of_two(uint32_t n)
{
    // p needs 64 bits to reach 2^32. At p = 1024 the margin is 32, so 992 to 1056 count as near.
    for (uint64_t p = 64; p <= (1ull << 32); p *= 2) {
        uint64_t gap = n > p ? n - p : p - n;
        if (gap <= p / 32) {
            return true;
        }
    }
    return false;
}

TEST(HashPrime, PrimeNotBelowRequestAwayFromPowersOfTwo)
{
    // 156, 924, 1948, 65436 and 16777116 lie exactly 100 below a power of two, so the margin of
    // 100 alone would land them on one.
    const uint32_t requests[] = {0,       1,        10,       100,         156,        400,
                                 500,     924,      1000,     1948,        4000,       65436,
                                 1000000, 16777116, 1u << 30, 0xFFFFFF00u, 0xFFFFFFFFu};
    for (uint32_t n : requests) {
        SCOPED_TRACE(n);
        uint32_t p = xq_hash_find_prime(n);
        EXPECT_TRUE(is_prime(p));
        EXPECT_EQ(p, xq_hash_find_prime(n)) << "deterministic";
        // True while n + 100 + n / 8 fits in 32 bits; written as subtractions so that the test
        // itself can't wrap.
        if (n <= 0xFFFFFFFFu - 100 - (n >> 3)) {
            EXPECT_GE((uint64_t)p, (uint64_t)n + 100);
            EXPECT_FALSE(near_power_of_two(p));
        } else {
            EXPECT_EQ(p, 4294967291u) << "the largest 32-bit prime caps the count";
        }
    }
}

TEST(HashTable, CellOfFold)
{
    hash_table t = {13, nullptr};
    EXPECT_EQ(hash_ulint(7, 13), (7u ^ 0x62946A4Fu) % 13);
    EXPECT_EQ(hash_calc_hash(7, &t), (7u ^ 0x62946A4Fu) % 13);
    // With a count of 0 the key comes back as it is, without the XOR and without dividing by zero.
    EXPECT_EQ(hash_ulint(7, 0), 7u);
    EXPECT_EQ(hash_ulint(0x62946A4Fu, 13), 0u);
}

// The table links the items themselves, so a vector of them must not grow or move while it is
// chained.
struct Item {
    uint32_t key;
    Item* next;
};

/* Pushes every item on the head of its cell's chain, then finds each again. */
void
fill_and_find(hash_table* t, std::vector<Item>& items)
{
    for (uint32_t i = 0; i < t->n_cells; i++) {
        ASSERT_EQ(hash_get_nth_cell(t, i)->node, nullptr) << "cell " << i << " starts empty";
    }
    for (auto& it : items) {
        hash_cell* cell = hash_get_nth_cell(t, hash_calc_hash(it.key, t));
        it.next = (Item*)cell->node;
        cell->node = &it;
    }
    for (const auto& it : items) {
        const Item* p = (const Item*)hash_get_nth_cell(t, hash_calc_hash(it.key, t))->node;
        while (p != nullptr && p->key != it.key) {
            p = p->next;
        }
        // Comparing addresses works because make_items gives distinct keys; with duplicates the
        // item pushed last would be found first.
        ASSERT_EQ(p, &it);
    }
}

std::vector<Item>
make_items(uint32_t n)
{
    std::vector<Item> items(n);
    for (uint32_t i = 0; i < n; i++) {
        items[i] = {i * 7919u + 3, nullptr};
    }
    return items;
}

TEST(HashTable, OsHeapTables)
{
    hash_table* t = hash_create_from_os(500);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n_cells, xq_hash_find_prime(500));
    auto items = make_items(2000); /* more than cells: chains form */
    fill_and_find(t, items);
    hash_table_free_from_os(t);
    /* The entries are the caller's and survive the table. */
    EXPECT_EQ(items[1999].key, 1999u * 7919u + 3);

    xqenv env;
    xqenv_init(&env);
    t = xq_hash_create(&env, 64, __FILE__, __LINE__);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n_cells, 64u) << "exactly the count asked for";
    fill_and_find(t, items);
    xq_hash_table_free(&env, t);

    // A request for 0 cells yields one cell, so the three items below share a single chain.
    t = xq_hash_create(&env, 0, __FILE__, __LINE__);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n_cells, 1u);
    auto few = make_items(3);
    fill_and_find(t, few);
    xq_hash_table_free(&env, t);
}

TEST(HashTable, HeapAndMemoryObjectTables)
{
    xqenv env;
    xqenv_init(&env);
    mem_heap* heap = mem_heap_create_low(&env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 0);
    ASSERT_NE(heap, nullptr);
    hash_table* t = hash_create_in_heap(&env, heap, 100);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n_cells, xq_hash_find_prime(100));
    auto items = make_items(500);
    fill_and_find(t, items);

    /* A heap object has no free function: the table goes back with the heap. */
    rt_memobj* hobj = rt_memobj_create_ex(&env, RT_MEMOBJ_HEAP, heap, __FILE__, __LINE__);
    ASSERT_NE(hobj, nullptr);
    t = hash_create_in_memobj(&env, hobj, 50);
    ASSERT_NE(t, nullptr);
    fill_and_find(t, items);
    hash_table_free_by_memobj(&env, t, hobj);
    rt_memobj_destroy(&env, hobj); /* frees the heap too */

    /* A pool object takes the table back (ASan reports a leak otherwise). */
    rt_memobj* pobj =
        rt_memobj_vpool_create_ex(&env, RT_MEMOBJ_NO_PARENT, 0, 4096, __FILE__, __LINE__, 0);
    ASSERT_NE(pobj, nullptr);
    t = hash_create_in_memobj(&env, pobj, 1000);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n_cells, xq_hash_find_prime(1000));
    fill_and_find(t, items);
    hash_table_free_by_memobj(&env, t, pobj);
    rt_memobj_destroy(&env, pobj);

    EXPECT_EQ(hash_create_in_memobj(&env, nullptr, 10), nullptr);
    hash_table_free_by_memobj(&env, nullptr, nullptr);
}

}  // namespace
