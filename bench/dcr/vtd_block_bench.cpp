/* The disk checksum beside Boost's CRC-16/ARC fed the same reversed bytes, and one
 * voting-disk heartbeat write beside one raw pwrite + fdatasync on the same file. */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <boost/crc.hpp>
#include <string>
#include <vector>

#include "xq/cpu.h"
#include "xq/os_file.h"
#include "xq/vtd.h"

namespace {

std::vector<uint8_t>
bytes(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) {
        v[i] = (uint8_t)(i * 131 + 7);
    }
    return v;
}

void
BM_dcr_checksum(benchmark::State& state)
{
    std::vector<uint8_t> v = bytes((size_t)state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(os_file_gen_checksum(v.data(), (uint32_t)v.size(), 4));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_dcr_checksum)->Arg(512)->Arg(4096)->Arg(65536);

void
BM_boost_crc16_reversed(benchmark::State& state)
{
    std::vector<uint8_t> v = bytes((size_t)state.range(0));
    std::reverse(v.begin(), v.end());
    for (auto _ : state) {
        boost::crc_16_type crc;
        crc.process_bytes(v.data(), v.size());
        benchmark::DoNotOptimize(crc.checksum() | 0x80000000u);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_boost_crc16_reversed)->Arg(512)->Arg(4096)->Arg(65536);

/* A voting disk of one group in a temporary directory, open for the process. */
struct Disk {
    std::string dir, path;
    Disk()
    {
        char tmpl[] = "/tmp/xq_vtd_bench_XXXXXX";
        dir = mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
        path = dir + "/vote.asm";
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
        if (fd >= 0) {
            if (ftruncate(fd, 32768 + 0x21000) != 0) {
                path.clear();
            }
            close(fd);
        }
    }
    ~Disk()
    {
        vtd_sys_close();
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
};

Disk&
disk()
{
    static Disk d;
    return d;
}

void
BM_vtd_blk_timestamp_flush(benchmark::State& state)
{
    if (vtd_sys_open(disk().path.c_str(), 0) != 0 &&
        vtd_sys_open(disk().path.c_str(), 0) != -14007) {
        state.SkipWithError("voting disk did not open");
        return;
    }
    uint64_t ts = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vtd_blk_timestamp_flush(0, 0, ++ts, 4, 169));
    }
    vtd_sys_close();
}
BENCHMARK(BM_vtd_blk_timestamp_flush)->UseRealTime();

/* The floor: one aligned block written and made durable, on a descriptor opened the
 * way the voting disk opens its own. */
void
pwrite_durable(benchmark::State& state, int (*sync_fn)(int))
{
    int fd = open(disk().path.c_str(), O_RDWR | O_DIRECT);
    if (fd < 0) {
        fd = open(disk().path.c_str(), O_RDWR);
    }
    void* blk = nullptr;
    if (fd < 0 || posix_memalign(&blk, 512, 512) != 0) {
        state.SkipWithError("file did not open");
        return;
    }
    memset(blk, 0, 512);
    uint64_t ts = 0;
    for (auto _ : state) {
        cpu_write_lint64(blk, ++ts);
        benchmark::DoNotOptimize(pwrite(fd, blk, 512, 32768 + 5120 + 512));
        benchmark::DoNotOptimize(sync_fn(fd));
    }
    free(blk);
    close(fd);
}

void
BM_pwrite_fdatasync(benchmark::State& state)
{
    pwrite_durable(state, fdatasync);
}
BENCHMARK(BM_pwrite_fdatasync)->UseRealTime();

/* The same with fsync, the flush the OS layer makes (it also writes the changed
 * modification time), to show where the heartbeat's time goes. */
void
BM_pwrite_fsync(benchmark::State& state)
{
    pwrite_durable(state, fsync);
}
BENCHMARK(BM_pwrite_fsync)->UseRealTime();

}  // namespace
