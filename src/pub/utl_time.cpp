#include <math.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <pthread.h>

#include <mutex>

#include "xq/utl.h"

int64_t
xq_get_tick_count(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

uint32_t
xq_get_tick_count_interval(uint32_t start, uint32_t end)
{
    if (end >= start) {
        return end - start;
    }
    return 0xFFFFFFFFu - start + end;
}

uint64_t
xq_get_usec_tick_count(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

uint64_t
xq_get_usec_tick_count_interval(uint64_t earlier, uint64_t later)
{
    return later - earlier;
}

int
utl_gettimeofday(struct timeval* tv, void* tz)
{
    (void)tz;
    if (tv == nullptr) {
        return -1;
    }
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
        return -1;
    }
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return 0;
}

int32_t
utl_get_local_tz(void)
{
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return (int32_t)(local.tm_gmtoff / 60);
}

namespace {

/* Two multiplicative generators combined (L'Ecuyer): the period is about 2.3e18
 * and each seed stays within its own modulus. */
struct RandState {
    std::mutex lock;
    int64_t s1 = 0;
    int64_t s2 = 0;
    bool seeded = false;
};

RandState g_rand;

std::atomic<uint64_t> g_rand64{0};
/* pthread_once rather than std::call_once, whose state lives in the C++ library's
 * thread-local storage: where that library came in with ours at run time, a thread's
 * first use of it allocates, and a refusal there ends the process. */
pthread_once_t g_rand64_once = PTHREAD_ONCE_INIT;

uint64_t
clock_seed()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ((uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec) ^ ((uint64_t)getpid() << 32);
}

}  // namespace

double
utl_rand(void)
{
    std::lock_guard<std::mutex> guard(g_rand.lock);
    if (!g_rand.seeded) {
        uint64_t seed = clock_seed();
        g_rand.s1 = (int64_t)(seed % 2147483562u) + 1;
        g_rand.s2 = (int64_t)((seed >> 31) % 2147483398u) + 1;
        g_rand.seeded = true;
    }
    g_rand.s1 = (40014 * g_rand.s1) % 2147483563;
    g_rand.s2 = (40692 * g_rand.s2) % 2147483399;
    int64_t z = g_rand.s1 - g_rand.s2;
    if (z < 1) {
        z += 2147483562;
    }
    /* z lies in 1..2147483562, so the quotient stays below 1. */
    return (double)(z - 1) / 2147483562.0;
}

double
utl_rand_seed(double seed)
{
    unsigned int s = 0;
    if (isfinite(seed)) {
        double m = fmod(seed, 4294967296.0);
        if (m < 0) {
            m += 4294967296.0;
        }
        s = (unsigned int)m;
    }
    srand(s);
    return (double)rand() / 2147483647.0;
}

uint64_t
utl_rand_ulint64(void)
{
    pthread_once(&g_rand64_once, [] { g_rand64.store(clock_seed()); });
    /* splitmix64 over a shared counter: each caller takes its own step. */
    uint64_t z = g_rand64.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
