// A benchmark main that prints, after the usual table, each routine's speed over
// its anchor's beside the aim: (anchor time) / (routine time), so above 1 is
// faster than the anchor. The medians of the repetitions (5 by default, in random
// order: bench_reps.h) are compared.
//
//     XQ_BENCH_AIMS_MAIN({{"BM_xq/path:0/cjk:1", "BM_iconv/path:0/cjk:1", 2.0}, ...})
//
// Names are the benchmarks' run names (with arguments, without aggregate suffix).
// Unless the command line says otherwise, every benchmark runs 5 repetitions in
// random interleaving (routine and anchor alternate, so the load of a shared
// machine falls on both alike) and only the aggregates are printed.
#ifndef XQ_BENCH_AIMS_H
#define XQ_BENCH_AIMS_H

#include <benchmark/benchmark.h>

#include "bench_reps.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace xq_bench {

struct Aim {
    std::string routine;
    std::string anchor;
    double aim; /* the least ratio wanted */
    std::string note = {}; /* printed beside the ratio: what differs between the two */
};

class AimReporter : public benchmark::ConsoleReporter {
public:
    AimReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred) {
                continue;
            }
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    median_[name] = r.GetAdjustedRealTime();
                }
            } else {
                single_[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Time(const std::string& name) const
    {
        auto m = median_.find(name);
        if (m != median_.end()) {
            return m->second;
        }
        auto s = single_.find(name);
        return s != single_.end() ? s->second : 0;
    }

private:
    std::map<std::string, double> median_;
    std::map<std::string, double> single_;
};

// after, when given, runs once the ratios are printed, with the reporter's medians
// (a bench that also prints what bounds each side reads its figures there).
inline int
RunWithAims(int argc, char** argv, const std::vector<Aim>& aims,
            const std::function<void(const AimReporter&)>& after = {})
{
    xq_bench::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    AimReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();
    std::printf("\n%-44s %-44s %8s %6s\n", "routine", "anchor", "ratio", "aim");
    for (const Aim& a : aims) {
        const double t = rep.Time(a.routine), at = rep.Time(a.anchor);
        if (t <= 0 || at <= 0) {
            continue;
        }
        const double ratio = at / t;
        std::printf("%-44s %-44s %7.2fx %5.2fx %s%s%s\n", a.routine.c_str(), a.anchor.c_str(),
                    ratio, a.aim, ratio >= a.aim ? "met" : "NOT MET", a.note.empty() ? "" : "  ",
                    a.note.c_str());
    }
    if (after) {
        after(rep);
    }
    return 0;
}

}  // namespace xq_bench

#define XQ_BENCH_AIMS_MAIN(...)                                                                    \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        return xq_bench::RunWithAims(argc, argv, __VA_ARGS__);                                     \
    }

#endif
