// CPU time of the benchmark and of the demo server it runs as a child process
// (xqdemo::DemoServer), so that the client's CPU time and the server's are counted
// apart.
#ifndef XQ_BENCH_ROAD_ROAD_PEER_H
#define XQ_BENCH_ROAD_ROAD_PEER_H

#include <sys/types.h>

namespace road {

// CPU seconds (user + system) of the calling process, and of process pid as the
// kernel counts it (clock-tick resolution; -1 when it cannot be read).
double self_cpu_seconds();
// Voluntary context switches (waits) and minor page faults of the calling process.
struct SelfCounts {
    long waits = 0;
    long faults = 0;
};
SelfCounts self_counts();
double process_cpu_seconds(pid_t pid);

}  // namespace road

#endif
