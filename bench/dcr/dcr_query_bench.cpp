/* One endpoint query of the registry: the one-disk form (a 64 KiB read of the slot
 * and its checksum) and the several-disk form with reload (the slot read from three
 * copies and decided by change stamp), beside a bare 64 KiB pread of the same file
 * (the anchor). */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "../../tests/dcr/dcr_set_util.h"
#include "xq/dcr.h"

namespace {

void
BM_dcr_dll_get_ep_info_by_type(benchmark::State& state)
{
    dcrt::TempDir dir;
    std::string disk = dir.file("one_disk");
    if (!dcrt::make_registry(disk, 0x1003, dcrt::body(0x105, dcrt::query_groups()))) {
        abort();
    }
    char err[512];
    if (dcr_sys_init(nullptr, disk.c_str(), nullptr, err, nullptr) != 0) {
        abort();
    }
    dcr_ep_info e;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dcr_dll_get_ep_info_by_type(3, 0, &e));
    }
    dcr_sys_destroy(nullptr);
}
BENCHMARK(BM_dcr_dll_get_ep_info_by_type)->Unit(benchmark::kMicrosecond)->UseRealTime();

void
BM_dcr3_dll_get_ep_info_by_type_ex(benchmark::State& state)
{
    dcrt::TempDir dir;
    auto paths = dcrt::make_reg_set(dir, 3, dcrt::body(0x105, dcrt::query_groups(), "/v", 1, true));
    char err[512];
    if (paths.empty() || dcr3_sys_init(nullptr, dir.path.c_str(), 0, 0, err, nullptr) != 0) {
        abort();
    }
    dcr_ep_info e;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dcr3_dll_get_ep_info_by_type_ex(3, 0, &e, 1));
    }
    dcr3_sys_destroy(nullptr);
}
BENCHMARK(BM_dcr3_dll_get_ep_info_by_type_ex)->Unit(benchmark::kMicrosecond)->UseRealTime();

void
BM_pread_64k(benchmark::State& state)
{
    dcrt::TempDir dir;
    std::string disk = dir.file("one_disk");
    if (!dcrt::make_registry(disk, 0x1003, dcrt::body(0x105, dcrt::query_groups()))) {
        abort();
    }
    int fd = open(disk.c_str(), O_RDONLY | O_DIRECT);
    void* buf = nullptr;
    if (fd < 0 || posix_memalign(&buf, 4096, 0x10000) != 0) {
        abort();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(pread(fd, buf, 0x10000, 0x800000 + 0x201000));
    }
    free(buf);
    close(fd);
}
BENCHMARK(BM_pread_64k)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
