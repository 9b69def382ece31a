// Repetitions for the benchmarks that compare a routine with its anchor. One run
// of each says little on a machine that other work shares, so unless the command
// line says otherwise every benchmark runs 5 times, the repetitions of all of them
// in random order (a slow spell of the machine then falls on routine and anchor
// alike), and the figures compared are the medians of the repetitions.
#ifndef XQ_BENCH_SUPPORT_BENCH_REPS_H
#define XQ_BENCH_SUPPORT_BENCH_REPS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace xq_bench {

constexpr int kRepetitions = 5;

// benchmark::Initialize with --benchmark_repetitions=5 and random interleaving
// added where the command line does not set them.
inline void
Initialize(int* argc, char** argv)
{
    static std::vector<std::string> extra;
    static std::vector<char*> args;
    bool reps = false, interleave = false;
    for (int i = 1; i < *argc; i++) {
        reps = reps || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
        interleave =
            interleave || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    }
    if (!reps) {
        extra.push_back("--benchmark_repetitions=" + std::to_string(kRepetitions));
    }
    if (!interleave) {
        extra.push_back("--benchmark_enable_random_interleaving=true");
    }
    args.assign(argv, argv + *argc);
    for (std::string& e : extra) {
        args.push_back(e.data());
    }
    args.push_back(nullptr);
    int n = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&n, args.data());
    // What Initialize left (unrecognised arguments) goes back to the caller.
    for (int i = 0; i < n && i < *argc; i++) {
        argv[i] = args[static_cast<size_t>(i)];
    }
    *argc = std::min(n, *argc);
}

// Registers fn under name once per size n ("name/rows:n") with a fixed count of
// max(1, budget / n) iterations: repetitions in random order must all run the
// same count, which the search for a count by time would not give.
template <size_t N>
bool
RegisterSizes(const char* name, void (*fn)(benchmark::State&), const int64_t (&sizes)[N],
              int64_t budget)
{
    for (int64_t n : sizes) {
        benchmark::RegisterBenchmark(name, fn)
            ->Arg(n)
            ->ArgName("rows")
            ->Iterations(std::max<int64_t>(1, budget / n))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}

// The median of v (0 when empty).
inline double
Median(std::vector<double> v)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The console table, and each counter of every repetition kept by run name (the
// runs of the iteration-count search and the aggregates are not repetitions).
class CounterReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) {
                continue;
            }
            for (const auto& [name, c] : r.counters) {
                values_[r.run_name.str()][name].push_back(c.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The values of counter over the repetitions of the run named run, or whose
    // name goes on from run with a '/' ("BM_x/rows:10" for "BM_x/rows:10/real_time").
    std::vector<double> Values(const std::string& run, const std::string& counter) const
    {
        for (const auto& [name, cs] : values_) {
            if (name == run || (name.size() > run.size() && name.compare(0, run.size(), run) == 0 &&
                                name[run.size()] == '/')) {
                auto it = cs.find(counter);
                return it != cs.end() ? it->second : std::vector<double>();
            }
        }
        return {};
    }
    double Median(const std::string& run, const std::string& counter) const
    {
        return xq_bench::Median(Values(run, counter));
    }

private:
    std::map<std::string, std::map<std::string, std::vector<double>>> values_;
};

// The main program of a benchmark that prints its ratios from the medians its
// reporter kept, once every repetition has run.
inline int
RunWithRatios(int argc, char** argv, void (*print_ratios)(const CounterReporter&))
{
    Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CounterReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    print_ratios(rep);
    benchmark::Shutdown();
    return 0;
}

}  // namespace xq_bench

#endif
