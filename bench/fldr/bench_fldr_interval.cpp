// Interval-partition lookups: fldr_get_interval_info over 1,000 partitions spread
// at random over the number range, beside std::unordered_map::find on the same
// keys. Reported as lookups per second.
#include <benchmark/benchmark.h>
#include <string.h>

#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "fldr/fldr_int.h"

namespace {

// Times finding a partition's descriptor by its number in the loader's interval pages and in a
// hash map. A shared fixture puts the same 1,000 distinct numbers into both, then shuffles them,
// and each benchmark walks that one list, so the two see equal keys in equal order.
constexpr int kParts = 1000;

struct Fixture {
    Fixture()
    {
        fldr_comm_init();
        fldr_alloc(&h);
        // Put in place before the first partition is added through this handle.
        static_cast<fldr_inst*>(h)->mem =
            rt_memobj_mem2_pool_create_low(fldr_get_env(), "bench", nullptr, 64 << 20, 16 << 20, 0,
                                           0, 0, nullptr, __FILE__, __LINE__);
        root = std::make_unique<fldr_interval_pages>();
        memset(root.get(), 0, sizeof(*root));
        std::mt19937 gen(11);
        while (keys.size() < kParts) {
            uint32_t no = gen() % 65535;
            // Repeated numbers are drawn again, so the loop ends with 1,000 different keys between
            // 0 and 65534.
            if (map.count(no) != 0) {
                continue;
            }
            fldr_sub_table* desc = nullptr;
            fldr_add_interval_info(h, root.get(), no, &desc);
            // Stores the pointer that the add returned; the map does not own the descriptor.
            map.emplace(no, desc);
            keys.push_back(no);
        }
        // Lookups in a random order of the stored keys.
        std::shuffle(keys.begin(), keys.end(), gen);
    }
    // Undoes the constructor in reverse: the handle first, then the common state.
    ~Fixture()
    {
        fldr_free(h);
        fldr_comm_deinit(nullptr);
    }
    fldr_handle h = nullptr;
    std::unique_ptr<fldr_interval_pages> root;
    std::unordered_map<uint32_t, fldr_sub_table*> map;
    std::vector<uint32_t> keys;
};

Fixture&
fixture()
{
    static Fixture f;
    return f;
}

void
BM_IntervalPages(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        for (uint32_t k : f.keys) {
            benchmark::DoNotOptimize(fldr_get_interval_info(f.root.get(), k));
        }
    }
    // One iteration is a pass over the whole list, 1,000 lookups.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.keys.size()));
}

void
BM_UnorderedMapFind(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        for (uint32_t k : f.keys) {
            benchmark::DoNotOptimize(f.map.find(k));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.keys.size()));
}

BENCHMARK(BM_IntervalPages);
BENCHMARK(BM_UnorderedMapFind);

}  // namespace
