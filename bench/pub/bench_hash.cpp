/*
 * Times filling a chained hash table with n pseudo-random keys and finding each one again, beside
 * the same work on std::unordered_map. Both benchmarks draw their keys from one generator with a
 * fixed seed, so they see the same sequence. Each iteration builds and destroys its own table, so
 * that cost is part of the figure.
 */
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "xq/hash.h"

namespace {

// Entries live in the benchmark's vector and are chained through next; the table's cells only
// point at them, so the vector must not be resized while a table is in use.
struct Item {
    uint32_t key;
    uint32_t value;
    Item* next;
};

std::vector<uint32_t>
make_keys(size_t n)
{
    std::vector<uint32_t> keys(n);
    // The seed must not be zero, or the shifts and xors would give zero for ever. This xorshift
    // runs through all nonzero 32-bit values before repeating, so no key occurs twice and each
    // lookup ends at its own item.
    uint32_t x = 2463534242u;
    for (auto& k : keys) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        k = x;
    }
    return keys;
}

/* Build a table of n entries, then look every key up once. */
void
BM_hash_table_insert_lookup(benchmark::State& state)
{
    const size_t n = (size_t)state.range(0);
    auto keys = make_keys(n);
    std::vector<Item> items(n);
    for (auto _ : state) {
        hash_table* t = hash_create_from_os((uint32_t)n);
        for (size_t i = 0; i < n; i++) {
            items[i] = {keys[i], (uint32_t)i, nullptr};
            hash_cell* cell = hash_get_nth_cell(t, hash_calc_hash(keys[i], t));
            // Pushes at the head of the cell's chain: next takes the old head before the cell is
            // pointed at the new item. The other order would link the item to itself and lose the
            // rest.
            items[i].next = (Item*)cell->node;
            cell->node = &items[i];
        }
        uint64_t sum = 0;
        for (size_t i = 0; i < n; i++) {
            const Item* p = (const Item*)hash_get_nth_cell(t, hash_calc_hash(keys[i], t))->node;
            while (p != nullptr && p->key != keys[i]) {
                p = p->next;
            }
            sum += p->value;
        }
        benchmark::DoNotOptimize(sum);
        hash_table_free_from_os(t);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)n * 2);
}
BENCHMARK(BM_hash_table_insert_lookup)->Range(1000, 1000000);

// Anchor: the same work on std::unordered_map sized in advance.
void
BM_unordered_map_insert_lookup(benchmark::State& state)
{
    const size_t n = (size_t)state.range(0);
    auto keys = make_keys(n);
    for (auto _ : state) {
        std::unordered_map<uint32_t, uint32_t> m;
        // Buckets for n entries up front, so no rehash falls into the timed inserts.
        m.reserve(n);
        for (size_t i = 0; i < n; i++) {
            m.emplace(keys[i], (uint32_t)i);
        }
        uint64_t sum = 0;
        for (size_t i = 0; i < n; i++) {
            sum += m.find(keys[i])->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)n * 2);
}
BENCHMARK(BM_unordered_map_insert_lookup)->Range(1000, 1000000);

}  // namespace
