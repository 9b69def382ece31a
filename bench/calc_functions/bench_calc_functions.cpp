// Unix time both ways beside glibc's gmtime_r and timegm, and region lookup through
// the hash index beside std::unordered_map over the same names. Every loop handles
// a batch; the figure is ns per call (the per_call counter).
#include <benchmark/benchmark.h>

#include <string.h>
#include <time.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "xq/hash.h"
#include "xq/xqtime2.h"

namespace {

// Times date conversions and time zone lookups over batches of 4096 inputs. seconds() and
// region_queries() build these once from fixed seeds, and the conversions back to Unix time start
// from the same seconds as the forward ones. lookup_queries() is the loop shared by two region
// runs, which differ in whether xqtime_time_zone_init is called before it. The index run changes
// the process-wide global_calc_hook and puts it back before it ends.
constexpr int kBatch = 4096;

void
per_call(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["per_call"] = benchmark::Counter(
        kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const std::vector<int32_t>&
seconds()
{
    static const std::vector<int32_t> v = [] {
        std::mt19937 rng(1);
        std::vector<int32_t> out(kBatch);
        for (auto& s : out) {
            // Stays below 2000000000, so the value fits a signed 32-bit integer and is not
            // negative; the moments run from 1970 into 2033.
            s = (int32_t)(rng() % 2000000000u);
        }
        return out;
    }();
    return v;
}

void
BM_FromUnixTime(benchmark::State& state)
{
    const auto& in = seconds();
    xqtime v;
    for (auto _ : state) {
        for (int32_t s : in) {
            xqtime_from_unix_time(nullptr, 0, s, &v);
            benchmark::DoNotOptimize(v);
        }
    }
    per_call(state);
}

void
BM_GmtimeR(benchmark::State& state)
{
    const auto& in = seconds();
    struct tm tm;
    for (auto _ : state) {
        for (int32_t s : in) {
            time_t t = s;
            gmtime_r(&t, &tm);
            benchmark::DoNotOptimize(tm);
        }
    }
    per_call(state);
}

void
BM_UnixTimestamp(benchmark::State& state)
{
    std::vector<xqtime> values(kBatch);
    for (int i = 0; i < kBatch; i++) {
        // Filled before the loop from the same seconds that BM_FromUnixTime converts, so only the
        // way back is timed.
        xqtime_from_unix_time(nullptr, 0, seconds()[i], &values[i]);
    }
    int64_t out = 0;
    for (auto _ : state) {
        for (const xqtime& v : values) {
            xqtime_unix_timestamp(nullptr, &v, &out, 0);
            benchmark::DoNotOptimize(out);
        }
    }
    per_call(state);
}

void
BM_Timegm(benchmark::State& state)
{
    std::vector<struct tm> values(kBatch);
    for (int i = 0; i < kBatch; i++) {
        time_t t = seconds()[i];
        gmtime_r(&t, &values[i]);
    }
    for (auto _ : state) {
        // Not const, because timegm may normalise the fields in place. These came from gmtime_r
        // and are already normal, so each pass sees the same input.
        for (struct tm& tm : values) {
            time_t t = timegm(&tm);
            benchmark::DoNotOptimize(t);
        }
    }
    per_call(state);
}

// Region names in a shuffled order, mixed case, as a session would write them.
const std::vector<std::string>&
region_queries()
{
    static const std::vector<std::string> v = [] {
        std::mt19937 rng(2);
        std::vector<std::string> out(kBatch);
        for (auto& q : out) {
            // Draws with replacement, so names can repeat. Each comes from the table, and only the
            // case of its letters changes below, so a case-blind search of that table can find it.
            q = global_time_zone[rng() % XQTIME_TZ_REGION_COUNT].name;
            for (char& c : q) {
                if (rng() % 2 && c >= 'a' && c <= 'z') {
                    c = (char)(c - 'a' + 'A');
                }
            }
        }
        return out;
    }();
    return v;
}

// Passes the table as void* to suit the hook's function pointer; bench_hash_free casts it back.
void*
bench_hash_create(xqenv* env, uint32_t n, const char* file, int line)
{
    return xq_hash_create(env, n, file, line);
}

void
bench_hash_free(xqenv* env, void* t)
{
    xq_hash_table_free(env, static_cast<hash_table*>(t));
}

/* Every query through the system's own lookup, per iteration. */
void
lookup_queries(benchmark::State& state)
{
    const auto& q = region_queries();
    char off[XQTIME_TZ_OFFSET_SIZE];
    for (auto _ : state) {
        for (const std::string& name : q) {
            int r = xqtime_time_zone_is_valid(name.c_str(), off);
            benchmark::DoNotOptimize(r);
        }
    }
}

/* ASCII upper case, as the lookup folds names. */
void
upper_ascii(std::string& s)
{
    for (char& c : s) {
        c = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
    }
}

void
BM_RegionLookupIndex(benchmark::State& state)
{
    // A copy of the whole hook, put back only after the deinit call, so that init and deinit run
    // with the same create and free functions.
    calc_dll_hook saved = global_calc_hook;
    global_calc_hook.hash_create = bench_hash_create;
    global_calc_hook.hash_free = bench_hash_free;
    xqtime_time_zone_init(nullptr);
    lookup_queries(state);
    xqtime_time_zone_deinit(nullptr);
    global_calc_hook = saved;
    per_call(state);
}

void
BM_RegionLookupUnorderedMap(benchmark::State& state)
{
    // The same case-blind lookup: keys upper-cased once, each query upper-cased.
    std::unordered_map<std::string, std::string> map;
    for (const xqtime_tz_region& row : global_time_zone) {
        std::string k = row.name;
        upper_ascii(k);
        // If two names fold to the same key, emplace keeps the first row.
        map.emplace(k, row.offset);
    }
    const auto& q = region_queries();
    char off[XQTIME_TZ_OFFSET_SIZE];
    std::string key;
    for (auto _ : state) {
        for (const std::string& name : q) {
            // Assigning to one long-lived string reuses its buffer, so a query needs no allocation
            // once the buffer is large enough.
            key = name;
            upper_ascii(key);
            auto it = map.find(key);
            if (it != map.end()) {
                // Copying the offset out is part of the measured work, as the lookup in
                // lookup_queries() is also given a buffer for it.
                memcpy(off, it->second.c_str(), XQTIME_TZ_OFFSET_SIZE);
            }
            benchmark::DoNotOptimize(off);
        }
    }
    per_call(state);
}

// Calls neither init nor deinit, so the same queries run without the setup that
// BM_RegionLookupIndex makes.
void
BM_RegionLookupScan(benchmark::State& state)
{
    lookup_queries(state);
    per_call(state);
}

}  // namespace

BENCHMARK(BM_FromUnixTime);
BENCHMARK(BM_GmtimeR);
BENCHMARK(BM_UnixTimestamp);
BENCHMARK(BM_Timegm);
BENCHMARK(BM_RegionLookupIndex);
BENCHMARK(BM_RegionLookupUnorderedMap);
BENCHMARK(BM_RegionLookupScan);
