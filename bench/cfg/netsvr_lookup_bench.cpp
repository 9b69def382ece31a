/* Network-service lookups with 1,000 users: netusr_cfg_find_id_by_name and
 * netsvr_cfg_find_usr_by_id (both take the mutex) beside a std::unordered_map with a
 * case-folding hash (the anchor). Figures are ns per lookup. */
#include <benchmark/benchmark.h>

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "xq/cfg.h"
#include "xq/cfg_netsvr.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

namespace {

// The same thousand names and ids are looked up in a standard map and in the library's
// configuration, always with keys that exist. LoadModel writes a configuration text to a temporary
// file and has the library read it; the library benchmarks call it first and skip themselves when
// it fails. Key strings are built before timing starts.
constexpr int kUsers = 1000;

// Hashes the upper-case form of each character, so user_1 and USER_1 land in the same bucket as
// FoldEq requires. The cast to unsigned char is needed because toupper is undefined for negative
// values other than EOF.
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
// Must treat as equal only names that FoldHash hashes alike, so both ignore case.
struct FoldEq {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return strcasecmp(a.c_str(), b.c_str()) == 0;
    }
};

std::vector<std::string>
Names()
{
    std::vector<std::string> v;
    for (int i = 0; i < kUsers; i++) {
        v.push_back("user_" + std::to_string(i));
    }
    return v;
}

/* 63 sites of 16 users under one NETCFG, read from a real file. */
bool
LoadModel()
{
    // Set only after a successful load, so later calls reuse the model and a failed call is tried
    // again.
    static bool done = false;
    if (done) {
        return true;
    }
    std::string text = "[NETCFG]\nNETSVR_ID = 0\nNETSVR_NAME = CFG\nNETSVR_ADDR = 10.0.0.1:7000\n";
    int uid = 0;
    // The user count ends the loop, not a site count: 62 sites take 992 users and site 63 gets the
    // last 8. User 20 therefore belongs to site 2.
    for (int s = 1; uid < kUsers; s++) {
        text += "[NETSVR]\nNETSVR_ID = " + std::to_string(s) + "\nNETSVR_NAME = S" +
                std::to_string(s) + "\nNETSVR_ADDR = 10.0.1." + std::to_string(s) + ":7000\n";
        for (int k = 0; k < 16 && uid < kUsers; k++, uid++) {
            text += "[NETUSR]\nNETSVR_ID = " + std::to_string(s) +
                    "\nNETUSR_ID = " + std::to_string(uid) + "\nNETUSR_NAME = user_" +
                    std::to_string(uid) + "\n";
        }
    }
    // mkstemp replaces the six X characters in place, so the path has to be a writable array.
    char path[] = "/dev/shm/netsvr_bench.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    // Set before the load so that the library's names are compared without case, as in the anchor
    // map.
    ini_set_value(INI_PARA_GLOBAL_STR_CASE_SENSITIVE, 0);
    // A short write skips the load, while the unlink below runs either way, so no file is left
    // behind.
    ok = ok && netsvr_cfg_sys_init(nullptr, "CFG", path) == 0;
    unlink(path);
    done = ok;
    return ok;
}

void
BM_unordered_map_by_name(benchmark::State& state)
{
    std::vector<std::string> names = Names();
    std::unordered_map<std::string, uint16_t, FoldHash, FoldEq> m;
    for (int i = 0; i < kUsers; i++) {
        m[names[i]] = (uint16_t)i;
    }
    size_t i = 0;
    for (auto _ : state) {
        // Every name was inserted above, so the iterator is used without a check against end().
        auto it = m.find(names[i++ % kUsers]);
        benchmark::DoNotOptimize(it->second);
    }
}
BENCHMARK(BM_unordered_map_by_name);

void
BM_netusr_cfg_find_id_by_name(benchmark::State& state)
{
    if (!LoadModel()) {
        state.SkipWithError("model not loaded");
        return;
    }
    std::vector<std::string> names = Names();
    size_t i = 0;
    int16_t site = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(netusr_cfg_find_id_by_name(names[i++ % kUsers].c_str(), &site));
    }
}
BENCHMARK(BM_netusr_cfg_find_id_by_name);

void
BM_unordered_map_by_id(benchmark::State& state)
{
    std::unordered_map<uint16_t, int> m;
    for (int i = 0; i < kUsers; i++) {
        m[(uint16_t)i] = i;
    }
    // The 16-bit counter wraps, which is harmless: 65535 gives id 535 and the next value, 0, gives
    // id 0, both below kUsers.
    uint16_t i = 0;
    for (auto _ : state) {
        auto it = m.find((uint16_t)(i++ % kUsers));
        benchmark::DoNotOptimize(it->second);
    }
}
BENCHMARK(BM_unordered_map_by_id);

void
BM_netsvr_cfg_find_usr_by_id(benchmark::State& state)
{
    if (!LoadModel()) {
        state.SkipWithError("model not loaded");
        return;
    }
    uint16_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(netsvr_cfg_find_usr_by_id((uint16_t)(i++ % kUsers)));
    }
}
BENCHMARK(BM_netsvr_cfg_find_usr_by_id);

}  // namespace
