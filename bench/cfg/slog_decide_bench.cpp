/* SQL-log decisions: ns per slog_cfg_user_need_record with 10 and 1,000 listed users
 * and per slog_need_write_item (asked once per logged statement), beside a
 * std::unordered_set<std::string> with a case-folding hash (the anchor). */
#include <benchmark/benchmark.h>

#include <ctype.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "xq/cfg_slog.h"

namespace {

// Two decisions are timed against hash sets: whether a user is listed, and whether an item bit is
// selected. Build makes a configuration with one mode and n users from Names, the same list that
// fills the anchor set, so each user lookup is a hit. The item benchmark instead publishes its
// configuration through global_slog_cfg, which has to be set before the loop.
struct FoldHash {
    size_t operator()(const std::string& s) const
    {
        size_t h = 1469598103934665603ull;
        for (char c : s) {
            h = (h ^ (unsigned char)toupper((unsigned char)c)) * 1099511628211ull;
        }
        return h;
    }
};
// Ignores case just as FoldHash does; names that compare equal must also hash alike or the set
// would miss them.
struct FoldEq {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return strcasecmp(a.c_str(), b.c_str()) == 0;
    }
};

std::vector<std::string>
Names(int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; i++) {
        v.push_back("user_" + std::to_string(i));
    }
    return v;
}

/* One mode listing n users (user mode 1), its user table built. */
void
Build(slog_cfg* c, slog_mode** out, int n)
{
    slog_cfg_set_default(c);
    slog_mode* m = slog_cfg_new_mode(nullptr, c);
    slog_cfg_mode_set_default(m);
    strcpy(m->name, "A");
    m->user_mode = 1;
    std::string users;
    for (const std::string& s : Names(n)) {
        // Joins the names with colons and no trailing one, as in user_0:user_1; ten users make 69
        // characters.
        users += (users.empty() ? "" : ":") + s;
    }
    // Static, so the text outlives the loop that built it; the next call to Build overwrites it.
    static std::string keep;
    keep = users;
    m->users_block = nullptr;
    // The strict comparison leaves room for the terminating zero in the inline array.
    if (users.size() < SLOG_INLINE_SIZE) {
        strcpy(m->users_inline, users.c_str());
    } else {
        // The benchmark owns this text; the record never frees it (see below).
        m->users_block = keep.data();
    }
    slog_cfg_add_user(nullptr, c);
    // The pointer is needed only while slog_cfg_add_user runs. Clearing it keeps slog_cfg_free
    // from meeting memory that belongs to a std::string.
    m->users_block = nullptr;
    *out = m;
}

void
BM_unordered_set_lookup(benchmark::State& state)
{
    std::vector<std::string> names = Names((int)state.range(0));
    std::unordered_set<std::string, FoldHash, FoldEq> set(names.begin(), names.end());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.count(names[i++ % names.size()]));
    }
}
BENCHMARK(BM_unordered_set_lookup)->Arg(10)->Arg(1000);

void
BM_slog_cfg_user_need_record(benchmark::State& state)
{
    slog_cfg c;
    slog_mode* m = nullptr;
    Build(&c, &m, (int)state.range(0));
    std::vector<std::string> names = Names((int)state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            slog_cfg_user_need_record(&c, m, names[i++ % names.size()].c_str()));
    }
    slog_cfg_free(nullptr, &c);
}
BENCHMARK(BM_slog_cfg_user_need_record)->Arg(10)->Arg(1000);

void
BM_unordered_set_item(benchmark::State& state)
{
    std::unordered_set<uint32_t> items = {2, 4, 8, 16, 32};
    uint32_t i = 0;
    for (auto _ : state) {
        // The bits asked for run from 1 to 128, so five of every eight questions hit and 1, 64 and
        // 128 miss.
        benchmark::DoNotOptimize(items.count(1u << (i++ & 7)));
    }
}
BENCHMARK(BM_unordered_set_item);

void
BM_slog_need_write_item(benchmark::State& state)
{
    static slog_cfg c;
    slog_cfg_set_default(&c);
    // 0x3E is 2 + 4 + 8 + 16 + 32, the same items as in the anchor set.
    c.items = 0x3E;
    // slog_need_write_item takes no configuration argument, so the record is installed globally,
    // and removed again after the loop.
    global_slog_cfg = &c;
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(slog_need_write_item(1u << (i++ & 7)));
    }
    global_slog_cfg = nullptr;
}
BENCHMARK(BM_slog_need_write_item);

}  // namespace
