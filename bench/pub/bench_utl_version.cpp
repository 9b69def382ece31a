/*
 * Times turning a version text into a number, beside sscanf with the same text and the fields
 * packed by shifts.
 */
#include <benchmark/benchmark.h>

#include <cstdio>

#include "xq/utl.h"

namespace {

const char kText[] = "V8.1.3.162-Build(2024.01.01-1-ENT)";

void
BM_utl_version_to_number(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(utl_version_to_number(kText));
    }
}
BENCHMARK(BM_utl_version_to_number);

// Anchor: the C library's scanner on the same text.
void
BM_sscanf_version(benchmark::State& state)
{
    for (auto _ : state) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // Reads 8, 1, 3 and 162, so n is 4; packed one byte each they give 0x080103A2.
        int n = std::sscanf(kText, "V%u.%u.%u.%u-", &a, &b, &c, &d);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize((a << 24) | (b << 16) | (c << 8) | (d & 0xFF));
    }
}
BENCHMARK(BM_sscanf_version);

}  // namespace
