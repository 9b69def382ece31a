// The allocation refusals of the memory-exhaustion sweeps: after a start mark the
// Nth allocation of the threads a sweep names (and with persist every later one)
// is refused, through the OS heap's fault seam (heap_fault) and libcrypto's
// allocation functions, which look like the C library's: a null pointer and
// ENOMEM. A sweep defines `bool oomt::on_road()`, which says whether the calling
// thread's allocations count (the client's thread, never the peer's).
#ifndef XQ_TESTS_SUPPORT_OOM_INJECTOR_H
#define XQ_TESTS_SUPPORT_OOM_INJECTOR_H

#include <openssl/crypto.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace oomt {

struct Injector {
    std::atomic<bool> armed{false};
    std::atomic<int64_t> count{0};
    int64_t fail_at = 0;  // 1-based allocation number after the mark
    bool persist = false;  // every allocation from fail_at on fails
    pthread_t client{};
};
inline Injector g_inj;

bool on_road();

inline bool
refuse_now()
{
    if (!g_inj.armed.load(std::memory_order_acquire) || !on_road()) {
        return false;
    }
    const int64_t n = g_inj.count.fetch_add(1) + 1;
    return n == g_inj.fail_at || (g_inj.persist && n > g_inj.fail_at);
}

inline int32_t
heap_fault(size_t)
{
    return refuse_now() ? 1 : 0;
}

inline void*
ssl_malloc(size_t n, const char*, int)
{
    if (refuse_now()) {
        errno = ENOMEM;
        return nullptr;
    }
    return malloc(n);
}

inline void*
ssl_realloc(void* p, size_t n, const char*, int)
{
    if (refuse_now()) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, n);
}

inline void
ssl_free(void* p, const char*, int)
{
    free(p);
}

// libcrypto takes its allocation functions only before its first allocation.
inline const bool g_ssl_hooked = CRYPTO_set_mem_functions(ssl_malloc, ssl_realloc, ssl_free) == 1;

// Starts counting the named threads' allocations from here on.
inline void
arm(int64_t fail_at, bool persist)
{
    g_inj.client = pthread_self();
    g_inj.count = 0;
    g_inj.fail_at = fail_at;
    g_inj.persist = persist;
    g_inj.armed.store(true, std::memory_order_release);
}

inline void
disarm()
{
    g_inj.armed.store(false, std::memory_order_release);
}

}  // namespace oomt

#endif
