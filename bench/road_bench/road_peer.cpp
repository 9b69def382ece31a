/*
 * Reads cumulative CPU time and scheduling counters on Linux, through getrusage for the calling
 * process and /proc for a given pid. The figures are running totals, so an interval is the
 * difference of two readings.
 */
#include "road_peer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace road {

double
self_cpu_seconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

SelfCounts
self_counts()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return SelfCounts{ru.ru_nvcsw, ru.ru_minflt};
}

// Returns -1 when the stat entry can't be opened or parsed, for instance once the process is gone.
double
process_cpu_seconds(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        return -1;
    }
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The command name may hold spaces and parentheses: fields count from the last ')'.
    const char* p = std::strrchr(buf, ')');
    if (p == nullptr) {
        return -1;
    }
    unsigned long long utime = 0, stime = 0;
    // Skips the state and ten numeric fields to reach utime and stime; suppressed conversions
    // aren't counted, so success is 2.
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2) {
        return -1;
    }
    // Both are in clock ticks: at 100 per second, 250 + 50 gives 3.0.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace road
