/* The OS layer's locks, counters and events beside the standard library's. */
#include <benchmark/benchmark.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "xq/os.h"

namespace {

/* ---- mutex, uncontended and with 4 threads ---- */

os_mutex2*
shared_os_mutex()
{
    // The initialiser runs exactly once even when four threads arrive together, since C++ guards
    // local statics. The mutex is static too, so the returned address stays valid for the whole
    // run.
    static os_mutex2* m = [] {
        static os_mutex2 mutex;
        os_mutex2_create(&mutex);
        return &mutex;
    }();
    return m;
}

std::mutex g_std_mutex;
// Shared by the three mutex benchmarks. They run one after another, so at any time a single kind
// of lock protects it.
long g_guarded = 0;

void
BM_os_mutex2_enter_exit(benchmark::State& state)
{
    os_mutex2* m = shared_os_mutex();
    for (auto _ : state) {
        os_mutex2_enter(m);
        // The increment stays inside the lock; with four threads it would otherwise be a data
        // race.
        benchmark::DoNotOptimize(++g_guarded);
        os_mutex2_exit(m);
    }
}
BENCHMARK(BM_os_mutex2_enter_exit);
// The threaded run is timed by the wall clock, because a thread blocked on the lock uses hardly
// any CPU time.
BENCHMARK(BM_os_mutex2_enter_exit)->Threads(4)->UseRealTime();

void
BM_std_mutex_lock_unlock(benchmark::State& state)
{
    for (auto _ : state) {
        g_std_mutex.lock();
        benchmark::DoNotOptimize(++g_guarded);
        g_std_mutex.unlock();
    }
}
BENCHMARK(BM_std_mutex_lock_unlock);
BENCHMARK(BM_std_mutex_lock_unlock)->Threads(4)->UseRealTime();

/* The system's error-checking mutex alone, the form os_mutex2 is built on: what
 * separates the two columns above from std::mutex is mostly this type's checks. */
pthread_mutex_t*
errorcheck_mutex()
{
    static pthread_mutex_t* m = [] {
        static pthread_mutex_t mutex;
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        // This type makes relocking by the owner and unlocking by another thread return an error,
        // which requires tracking the owner.
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
        pthread_mutex_init(&mutex, &attr);
        // A mutex that is already initialised does not depend on its attribute object, so that can
        // go at once.
        pthread_mutexattr_destroy(&attr);
        return &mutex;
    }();
    return m;
}

void
BM_pthread_errorcheck_lock_unlock(benchmark::State& state)
{
    pthread_mutex_t* m = errorcheck_mutex();
    for (auto _ : state) {
        pthread_mutex_lock(m);
        benchmark::DoNotOptimize(++g_guarded);
        pthread_mutex_unlock(m);
    }
}
BENCHMARK(BM_pthread_errorcheck_lock_unlock);
BENCHMARK(BM_pthread_errorcheck_lock_unlock)->Threads(4)->UseRealTime();

/* ---- interlocked increment ---- */

void
BM_os_interlock_inc(benchmark::State& state)
{
    // Touched by one thread only, so this is the cost without contention.
    static volatile int32_t counter = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(os_interlock_inc(&counter));
    }
}
BENCHMARK(BM_os_interlock_inc);

void
BM_std_atomic_fetch_add(benchmark::State& state)
{
    static std::atomic<int> counter{0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(counter.fetch_add(1));
    }
}
BENCHMARK(BM_std_atomic_fetch_add);

/* ---- ping-pong between two threads ---- */

void
BM_os_event2_ping_pong(benchmark::State& state)
{
    // One iteration is a full round trip: ping wakes the peer, pong wakes this thread.
    os_event2 ping, pong;
    os_event2_create(&ping);
    os_event2_create(&pong);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        for (;;) {
            os_event2_wait(&ping);
            // The event stays set until it is reset, so a missing reset would let the next wait
            // return at once. It has to precede the answer: after pong is set, the other side may
            // set ping again, and a late reset would wipe out that signal.
            os_event2_reset(&ping);
            if (stop.load()) {
                break;
            }
            os_event2_set(&pong);
        }
    });
    for (auto _ : state) {
        os_event2_set(&ping);
        os_event2_wait(&pong);
        os_event2_reset(&pong);
    }
    // The flag is stored before the last ping, so the woken peer sees it and leaves without
    // answering. The events may be freed only after the join, when nobody waits on them any more.
    stop = true;
    os_event2_set(&ping);
    peer.join();
    os_event2_free(&ping);
    os_event2_free(&pong);
}
BENCHMARK(BM_os_event2_ping_pong)->UseRealTime();

/* The same hand-over with a flag per direction under a mutex and a condition
 * variable each, which is what a manual-reset event is built from. */
struct StdEvent {
    // Guards is_set, which records the signal, so a set that happens before the wait is not lost.
    std::mutex mutex;
    std::condition_variable cond;
    bool is_set = false;
    void set()
    {
        std::lock_guard<std::mutex> g(mutex);
        is_set = true;
        // Wakes every waiter, as the event stays set for all of them until reset.
        cond.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> g(mutex);
        // The predicate lets the wait return at once if the event is already set and ignores
        // spurious wake-ups.
        cond.wait(g, [this] { return is_set; });
    }
    void reset()
    {
        std::lock_guard<std::mutex> g(mutex);
        is_set = false;
    }
};

void
BM_std_condition_variable_ping_pong(benchmark::State& state)
{
    StdEvent ping, pong;
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        for (;;) {
            ping.wait();
            // Same order as in the os_event2 version, reset before answering, so that the two
            // results are comparable.
            ping.reset();
            if (stop.load()) {
                break;
            }
            pong.set();
        }
    });
    for (auto _ : state) {
        ping.set();
        pong.wait();
        pong.reset();
    }
    stop = true;
    ping.set();
    peer.join();
}
BENCHMARK(BM_std_condition_variable_ping_pong)->UseRealTime();

}  // namespace
