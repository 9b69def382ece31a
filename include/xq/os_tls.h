/* A value of each thread kept in a pthread key rather than a thread_local. In a
 * library loaded at run time a thread's first thread_local makes the C library
 * allocate the library's block of thread-local storage, and when that allocation
 * is refused the C library ends the process; reading a key never allocates, and
 * setting one reports a refusal as a return code. The key is made on first use
 * and never deleted: threads may still end while the process exits. C++ only: a C
 * translation unit sees nothing here. */
#ifndef XQ_OS_TLS_H
#define XQ_OS_TLS_H

#ifdef __cplusplus

#include <pthread.h>
#include <sched.h>
#include <stdint.h>

class os_tls_slot {
public:
    /* at_exit runs at the end of each thread whose value is not null, with that
     * value; it must stay loaded as long as threads may end. */
    constexpr explicit os_tls_slot(void (*at_exit)(void*) = nullptr) : at_exit_(at_exit) {}
    os_tls_slot(const os_tls_slot&) = delete;
    os_tls_slot& operator=(const os_tls_slot&) = delete;

    /* The calling thread's value; null before it set one, or without a key. */
    void* get() { return ready() ? pthread_getspecific(key_) : nullptr; }
    /* false when the value could not be kept (no key, or no memory for it). */
    bool set(void* v) { return ready() && pthread_setspecific(key_, v) == 0; }

    intptr_t get_int() { return reinterpret_cast<intptr_t>(get()); }
    bool set_int(intptr_t v) { return set(reinterpret_cast<void*>(v)); }

private:
    enum : int { kNone, kMaking, kReady, kFailed };

    bool ready()
    {
        int s = __atomic_load_n(&state_, __ATOMIC_ACQUIRE);
        if (s == kReady) {
            return true;
        }
        if (s == kFailed) {
            return false;
        }
        int none = kNone;
        if (__atomic_compare_exchange_n(&state_, &none, kMaking, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
            const bool ok = pthread_key_create(&key_, at_exit_) == 0;
            __atomic_store_n(&state_, ok ? kReady : kFailed, __ATOMIC_RELEASE);
            return ok;
        }
        while ((s = __atomic_load_n(&state_, __ATOMIC_ACQUIRE)) == kMaking) {
            sched_yield();
        }
        return s == kReady;
    }

    void (*at_exit_)(void*);
    pthread_key_t key_{};
    int state_ = kNone;
};

#endif /* __cplusplus */

#endif
