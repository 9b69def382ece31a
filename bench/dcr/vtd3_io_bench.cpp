/* Latency of one versioned 512-byte write and one read of the version-3 voting set
 * on 3 and on 5 copies, beside one pwrite + fdatasync and one pread on a single
 * file (the single-copy floor; the copies go in parallel). p50 and p99 are
 * reported as counters. */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "xq/cpu.h"
#include "xq/os_file.h"
#include "xq/vtd.h"

namespace {

uint32_t
cks(const uint8_t* p, uint32_t n)
{
    return os_file_gen_checksum(p, n, 4);
}

void
put(const std::string& path, int64_t off, const void* p, size_t n)
{
    int fd = open(path.c_str(), O_RDWR);
    if (fd >= 0) {
        if (pwrite(fd, p, n, off) != (ssize_t)n) {
            abort();
        }
        close(fd);
    }
}

/* A labelled set of n disks of 32 MiB with the voting area at AU 10. */
std::string
make_set(int n)
{
    char tmpl[] = "/tmp/xq_vtd3_bench_XXXXXX";
    std::string dir = mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
    std::vector<std::string> paths;
    for (int i = 0; i < n; i++) {
        paths.push_back(dir + "/v" + std::to_string(i) + ".asm");
    }
    for (int i = 0; i < n; i++) {
        int fd = open(paths[i].c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
        if (fd < 0 || ftruncate(fd, 0x2000000) != 0) {
            abort();
        }
        close(fd);
        uint8_t head[512] = {}, au1[512] = {}, table[2560] = {}, ent[512] = {}, hdr[4096] = {};
        cpu_write_2bytes(head, 1);
        cpu_write_2bytes(head + 2, (uint16_t)i);
        cpu_write_4bytes(head + 8, 0x3001);
        cpu_write_4bytes(head + 12, 0x21352811u);
        cpu_write_2bytes(head + 16, 126);
        cpu_write_4bytes(head + 18, 1);
        cpu_write_2bytes(head + 110, 1);
        uint8_t* d = head + 10 * 32;
        cpu_write_2bytes(d + 24, 13);
        cpu_write_2bytes(d + 30, (uint16_t)((cks(d, 30) + 0x1111u) % 0x10000u));
        cpu_write_4bytes(head + 252, cks(head, 252));
        cpu_write_2bytes(au1, 126);
        cpu_write_4bytes(au1 + 2, 1);
        cpu_write_4bytes(au1 + 6, 1);
        cpu_write_2bytes(au1 + 10, 2);
        cpu_write_2bytes(au1 + 44, 1);
        cpu_write_2bytes(au1 + 52, (uint16_t)n);
        cpu_write_4bytes(au1 + 58, 2);
        cpu_write_4bytes(au1 + 508, cks(au1, 508));
        for (int k = 0; k < n; k++) {
            memcpy(table + k * 512, paths[k].c_str(), paths[k].size());
        }
        cpu_write_2bytes(ent, 13);
        cpu_write_4bytes(ent + 265, 10);
        cpu_write_4bytes(ent + 508, cks(ent, 508));
        memcpy(hdr + 8, "VTDSK", 5);
        cpu_write_4bytes(hdr + 13, 0x102);
        cpu_write_2bytes(hdr + 25, 3);
        for (int b = 0; b < 8; b++) {
            cpu_write_4bytes(hdr + b * 512 + 508, cks(hdr + b * 512, 508));
        }
        put(paths[i], 0, head, sizeof(head));
        put(paths[i], 0x100000, au1, sizeof(au1));
        put(paths[i], 0x100400, table, sizeof(table));
        put(paths[i], 0x200000 + 12 * 512, ent, sizeof(ent));
        put(paths[i], 10 * 0x100000, hdr, sizeof(hdr));
    }
    return dir;
}

void
quantiles(benchmark::State& state, std::vector<double>& us)
{
    if (us.empty()) {
        return;
    }
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void
BM_vtd3_io(benchmark::State& state, bool write)
{
    std::string dir = make_set((int)state.range(0));
    if (vtd3_sys_open(dir.c_str(), 1, 0xFFFF, 0xFFFF, 10, 0) != 0) {
        state.SkipWithError("voting set did not open");
        return;
    }
    alignas(512) uint8_t b[512] = {};
    cpu_write_4bytes(b + 504, 16);
    vtd3_write_buf(0x8000, b, 512, 0, nullptr);
    std::vector<double> us;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (write) {
            benchmark::DoNotOptimize(vtd3_write_buf(0x8000, b, 512, 0, nullptr));
        } else {
            benchmark::DoNotOptimize(vtd3_read_buf(0x8000, b, 512));
        }
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    quantiles(state, us);
    vtd3_sys_close();
    std::string rm = "rm -rf " + dir;
    if (system(rm.c_str()) != 0) {
        state.SkipWithError("cleanup failed");
    }
}

void
BM_vtd3_write_buf(benchmark::State& state)
{
    BM_vtd3_io(state, true);
}
void
BM_vtd3_read_buf(benchmark::State& state)
{
    BM_vtd3_io(state, false);
}
BENCHMARK(BM_vtd3_write_buf)->Arg(3)->Arg(5)->UseRealTime();
BENCHMARK(BM_vtd3_read_buf)->Arg(3)->Arg(5)->UseRealTime();

/* The floor: one copy, the same direct descriptor kind the set uses. */
void
BM_single_copy(benchmark::State& state, bool write)
{
    std::string dir = make_set(1);
    std::string path = dir + "/v0.asm";
    int fd = open(path.c_str(), O_RDWR | O_DIRECT);
    if (fd < 0) {
        fd = open(path.c_str(), O_RDWR);
    }
    void* blk = nullptr;
    if (fd < 0 || posix_memalign(&blk, 512, 512) != 0) {
        state.SkipWithError("file did not open");
        return;
    }
    memset(blk, 0, 512);
    std::vector<double> us;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (write) {
            benchmark::DoNotOptimize(pwrite(fd, blk, 512, 10 * 0x100000 + 0x8000));
            benchmark::DoNotOptimize(fdatasync(fd));
        } else {
            benchmark::DoNotOptimize(pread(fd, blk, 512, 10 * 0x100000 + 0x8000));
        }
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    quantiles(state, us);
    free(blk);
    close(fd);
    std::string rm = "rm -rf " + dir;
    if (system(rm.c_str()) != 0) {
        state.SkipWithError("cleanup failed");
    }
}

void
BM_pwrite_fdatasync_1(benchmark::State& state)
{
    BM_single_copy(state, true);
}
void
BM_pread_1(benchmark::State& state)
{
    BM_single_copy(state, false);
}
BENCHMARK(BM_pwrite_fdatasync_1)->UseRealTime();
BENCHMARK(BM_pread_1)->UseRealTime();

}  // namespace
