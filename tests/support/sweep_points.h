// The points of an allocation sweep, counted: the n-th allocation of a road refused
// once, then from the n-th on, at every stride-th n from first up to the road's
// count of allocations, until a time bound.
#ifndef XQ_TESTS_SWEEP_POINTS_H
#define XQ_TESTS_SWEEP_POINTS_H

#include <stdint.h>
#include <stdio.h>

#include <chrono>

namespace sweep {

// How a point ended. A point reports its own fault; kStop is a fault after which
// the sweep cannot go on (its road no longer answers).
enum class Mark { kOk, kClean, kWarned, kFault, kStop };

struct Tally {
    int64_t points = 0, clean = 0, ok = 0, warned = 0, faults = 0;

    void count(Mark m)
    {
        points++;
        (m == Mark::kOk ? ok : m == Mark::kClean ? clean : m == Mark::kWarned ? warned : faults)++;
    }
};

struct Range {
    int64_t first = 1;
    int64_t total = 0;
    int64_t stride = 1;
    int64_t max_n = 0;  // 0: up to total
    int64_t only_mode = -1;  // 0: only once, 1: only from N on, else both
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max();
    // Both modes at each n before the next n (so that a sweep the time bound
    // stops has seen both), instead of every n once and then every n from N on.
    bool interleave = false;
};

// The text of a mode, as the sweeps print it.
inline const char*
mode_name(int mode)
{
    return mode == 0 ? "once" : "from N on";
}

// point(n, from_on) for each point of r, the refusals once (tally[0]) and then from N
// on (tally[1]). The end: 0 when every point ran, 1 when the time bound stopped the
// sweep, 2 when a point stopped it.
template <class Point>
int
run_points(const Range& r, Tally tally[2], Point point)
{
    // 0 to go on, else the sweep's end.
    auto one = [&](int64_t n, int mode) {
        if (r.only_mode >= 0 && mode != r.only_mode) {
            return 0;
        }
        if (std::chrono::steady_clock::now() > r.until) {
            return 1;
        }
        const Mark m = point(n, mode == 1);
        tally[mode].count(m);
        return m == Mark::kStop ? 2 : 0;
    };
    auto in_range = [&](int64_t n) { return n <= r.total && (r.max_n == 0 || n <= r.max_n); };
    int end = 0;
    if (r.interleave) {
        for (int64_t n = r.first; in_range(n) && end == 0; n += r.stride) {
            for (int mode = 0; mode < 2 && end == 0; mode++) {
                end = one(n, mode);
            }
        }
        return end;
    }
    for (int mode = 0; mode < 2 && end == 0; mode++) {
        for (int64_t n = r.first; in_range(n) && end == 0; n += r.stride) {
            end = one(n, mode);
        }
    }
    return end;
}

// One line per mode, "<head>refusals once: P points, C clean errors, S successes,
// F faults" (with the warned successes named by warned when it is not null), then
// "allocations <of>: N, stride K" and whether the time bound stopped the sweep.
inline void
print_tallies(const char* head, const Tally tally[2], const char* warned, const char* of,
              int64_t total, int64_t stride, int end)
{
    for (int mode = 0; mode < 2; mode++) {
        const Tally& t = tally[mode];
        printf("%srefusals %s: %lld points, %lld clean errors, %lld successes, ", head,
               mode_name(mode), static_cast<long long>(t.points), static_cast<long long>(t.clean),
               static_cast<long long>(t.ok));
        if (warned != nullptr) {
            printf("%lld %s, ", static_cast<long long>(t.warned), warned);
        }
        printf("%lld faults\n", static_cast<long long>(t.faults));
    }
    printf("allocations %s: %lld, stride %lld%s\n", of, static_cast<long long>(total),
           static_cast<long long>(stride), end == 1 ? ", stopped by the time bound" : "");
}

}  // namespace sweep

#endif
