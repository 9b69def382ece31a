// Memory exhaustion for a road through code the test does not link: the C
// library's allocation functions and operator new replaced in the test program
// (which every library of the process binds to first), refusing the Nth
// allocation after a start mark (and with persist every later one) among those
// made by the libraries a sweep names: the calling thread's stack holds one of
// their frames, and no frame of a library the sweep leaves alone comes before it.
// That is their own allocations, and the C library's, libcrypto's, the C++
// library's and the dynamic loader's on their behalf (a thread's first
// thread-local block), but not those of a driver manager's installer library they
// call. Allocations of the driver manager, the test and the sanitizers' runtime
// go through untouched.
//
// Include it in exactly one file of the test program, and export the replaced
// functions from the program (-Wl,--export-dynamic-symbol=malloc, ...), so that
// they are the ones the loaded libraries find.
#ifndef XQ_TESTS_SUPPORT_OOM_INTERPOSER_H
#define XQ_TESTS_SUPPORT_OOM_INTERPOSER_H

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <pthread.h>
#include <string.h>
#include <unwind.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace oomi {

// Plain fields read with the compiler's atomic built-ins: the replaced functions
// run before the sanitizers' runtime is up, so nothing they call may be
// instrumented code (a std::atomic member function is).
struct Injector {
    bool armed = false;
    int64_t count = 0;
    int64_t refused = 0;
    int64_t fail_at = 0;  // 1-based allocation number after the mark
    bool persist = false;  // every allocation from fail_at on fails
};
inline Injector g_inj;

#define OOMI_FN __attribute__((no_sanitize("address", "undefined", "thread"), noinline))

// The counted allocations since the mark, and the refused ones.
OOMI_FN inline int64_t
counted()
{
    return __atomic_load_n(&g_inj.count, __ATOMIC_ACQUIRE);
}

OOMI_FN inline int64_t
refused()
{
    return __atomic_load_n(&g_inj.refused, __ATOMIC_ACQUIRE);
}

// The code ranges of the named libraries, found again whenever the set of loaded
// objects changes (a driver manager loads and unloads its driver per connection).
struct Range {
    uintptr_t lo, hi;
    bool ours;  // a named library's, or one left alone
};
constexpr int kMaxRanges = 32;
inline const char* const* g_names = nullptr;  // basename prefixes, null-ended
inline const char* const* g_others = nullptr;  // the libraries left alone
inline Range g_ranges[kMaxRanges];
inline int g_nranges = 0;
inline unsigned long long g_adds = ~0ULL, g_subs = ~0ULL;
inline pthread_mutex_t g_mu = PTHREAD_MUTEX_INITIALIZER;

// Set while the calling thread is inside the interposer: what the check itself
// needs is never counted. The program's own thread-local block is static.
inline __thread bool t_busy __attribute__((tls_model("initial-exec"))) = false;

OOMI_FN inline bool
named(const char* path, const char* const* names)
{
    const char* base = strrchr(path, '/');
    base = base != nullptr ? base + 1 : path;
    for (const char* const* n = names; n != nullptr && *n != nullptr; n++) {
        if (strncmp(base, *n, strlen(*n)) == 0) {
            return true;
        }
    }
    return false;
}

// Trivial, so that making one runs no code of the race detector: a thread the C
// library is still starting allocates before the detector knows the thread.
struct Scan {
    bool first;
    bool same;
    Range found[kMaxRanges];
    int n;
};

OOMI_FN inline int
scan_object(dl_phdr_info* info, size_t, void* p)
{
    Scan* s = static_cast<Scan*>(p);
    if (s->first) {
        s->first = false;
        if (info->dlpi_adds == g_adds && info->dlpi_subs == g_subs) {
            s->same = true;
            return 1;
        }
        g_adds = info->dlpi_adds;
        g_subs = info->dlpi_subs;
    }
    if (info->dlpi_name == nullptr) {
        return 0;
    }
    const bool ours = named(info->dlpi_name, g_names);
    if (!ours && !named(info->dlpi_name, g_others)) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum && s->n < kMaxRanges; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) != 0) {
            uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
            s->found[s->n++] = Range{lo, lo + ph.p_memsz, ours};
        }
    }
    return 0;
}

// Under g_mu.
OOMI_FN inline void
refresh_ranges()
{
    Scan s;
    s.first = true;
    s.same = false;
    s.n = 0;
    dl_iterate_phdr(scan_object, &s);
    if (!s.same) {
        memcpy(g_ranges, s.found, sizeof(Range) * static_cast<size_t>(s.n));
        g_nranges = s.n;
    }
}

// 1: a named library's code, -1: a library left alone, 0: neither.
OOMI_FN inline int
owner_of(uintptr_t ip)
{
    for (int i = 0; i < g_nranges; i++) {
        if (ip >= g_ranges[i].lo && ip < g_ranges[i].hi) {
            return g_ranges[i].ours ? 1 : -1;
        }
    }
    return 0;
}

struct Walk {
    int owner = 0;
    int depth = 0;
};

OOMI_FN inline _Unwind_Reason_Code
walk_frame(_Unwind_Context* ctx, void* p)
{
    Walk* w = static_cast<Walk*>(p);
    w->owner = owner_of(_Unwind_GetIP(ctx));
    if (w->owner != 0) {
        return _URC_END_OF_STACK;
    }
    return ++w->depth > 96 ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// Whether this allocation is refused; counts it when it is one of the road's.
OOMI_FN inline bool
refuse_now(void* caller)
{
    if (!__atomic_load_n(&g_inj.armed, __ATOMIC_ACQUIRE) || t_busy) {
        return false;
    }
    t_busy = true;
    pthread_mutex_lock(&g_mu);
    refresh_ranges();
    int owner = owner_of(reinterpret_cast<uintptr_t>(caller));
    if (owner == 0) {
        Walk w;
        _Unwind_Backtrace(walk_frame, &w);
        owner = w.owner;
    }
    const bool ours = owner == 1;
    pthread_mutex_unlock(&g_mu);
    t_busy = false;
    if (!ours) {
        return false;
    }
    const int64_t n = __atomic_add_fetch(&g_inj.count, 1, __ATOMIC_ACQ_REL);
    const bool no = n == g_inj.fail_at || (g_inj.persist && n > g_inj.fail_at);
    if (no) {
        __atomic_add_fetch(&g_inj.refused, 1, __ATOMIC_ACQ_REL);
    }
    return no;
}

// Starts counting the named libraries' allocations from here on.
inline void
arm(int64_t fail_at, bool persist)
{
    __atomic_store_n(&g_inj.count, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_inj.refused, 0, __ATOMIC_RELEASE);
    g_inj.fail_at = fail_at;
    g_inj.persist = persist;
    __atomic_store_n(&g_inj.armed, true, __ATOMIC_RELEASE);
}

inline void
disarm()
{
    __atomic_store_n(&g_inj.armed, false, __ATOMIC_RELEASE);
}

// A refusal aimed at one allocation instead of a count: every malloc of a size in
// [lo, hi) made on a thread whose name starts with thread (a loader's "fldr_send"
// threads). lo 0: none. Counted in aimed_refused.
struct Aim {
    size_t lo = 0, hi = 0;
    char thread[16] = "";
    int64_t refused = 0;
};
inline Aim g_aim;

OOMI_FN inline void
aim(size_t lo, size_t hi, const char* thread)
{
    g_aim.hi = hi;
    strncpy(g_aim.thread, thread, sizeof(g_aim.thread) - 1);
    __atomic_store_n(&g_aim.refused, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_aim.lo, lo, __ATOMIC_RELEASE);
}

OOMI_FN inline void
unaim()
{
    __atomic_store_n(&g_aim.lo, 0, __ATOMIC_RELEASE);
}

OOMI_FN inline int64_t
aimed_refused()
{
    return __atomic_load_n(&g_aim.refused, __ATOMIC_ACQUIRE);
}

OOMI_FN inline bool
aimed_at(size_t n)
{
    const size_t lo = __atomic_load_n(&g_aim.lo, __ATOMIC_ACQUIRE);
    if (lo == 0 || n < lo || n >= g_aim.hi) {
        return false;
    }
    char name[16] = "";
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0 ||
        strncmp(name, g_aim.thread, strlen(g_aim.thread)) != 0) {
        return false;
    }
    __atomic_add_fetch(&g_aim.refused, 1, __ATOMIC_ACQ_REL);
    return true;
}

// The next definitions of the replaced functions (the sanitizers' runtime or the C
// library). dlsym may want memory before they are known: a small static arena
// serves it and is never given back.
using malloc_fn = void* (*)(size_t);
using calloc_fn = void* (*)(size_t, size_t);
using realloc_fn = void* (*)(void*, size_t);
using free_fn = void (*)(void*);
using memalign_fn = int (*)(void**, size_t, size_t);
using aligned_fn = void* (*)(size_t, size_t);

struct Real {
    malloc_fn malloc_ = nullptr;
    calloc_fn calloc_ = nullptr;
    realloc_fn realloc_ = nullptr;
    free_fn free_ = nullptr;
    memalign_fn posix_memalign_ = nullptr;
    aligned_fn aligned_alloc_ = nullptr;
    aligned_fn memalign_ = nullptr;
};
inline Real g_real;
inline bool g_resolving = false;
alignas(16) inline unsigned char g_arena[8192];
inline size_t g_arena_used = 0;

OOMI_FN inline bool
from_arena(const void* p)
{
    return p >= g_arena && p < g_arena + sizeof(g_arena);
}

OOMI_FN inline void*
arena_alloc(size_t n)
{
    n = (n + 15) & ~size_t{15};
    size_t at = __atomic_fetch_add(&g_arena_used, n, __ATOMIC_ACQ_REL);
    return at + n <= sizeof(g_arena) ? g_arena + at : nullptr;
}

OOMI_FN inline bool
resolve()
{
    if (g_real.free_ != nullptr) {
        return true;
    }
    if (__atomic_exchange_n(&g_resolving, true, __ATOMIC_ACQ_REL)) {
        return false;
    }
    g_real.malloc_ = reinterpret_cast<malloc_fn>(dlsym(RTLD_NEXT, "malloc"));
    g_real.calloc_ = reinterpret_cast<calloc_fn>(dlsym(RTLD_NEXT, "calloc"));
    g_real.realloc_ = reinterpret_cast<realloc_fn>(dlsym(RTLD_NEXT, "realloc"));
    g_real.posix_memalign_ = reinterpret_cast<memalign_fn>(dlsym(RTLD_NEXT, "posix_memalign"));
    g_real.aligned_alloc_ = reinterpret_cast<aligned_fn>(dlsym(RTLD_NEXT, "aligned_alloc"));
    g_real.memalign_ = reinterpret_cast<aligned_fn>(dlsym(RTLD_NEXT, "memalign"));
    g_real.free_ = reinterpret_cast<free_fn>(dlsym(RTLD_NEXT, "free"));
    __atomic_store_n(&g_resolving, false, __ATOMIC_RELEASE);
    return true;
}

}  // namespace oomi

extern "C" {

OOMI_FN __attribute__((visibility("default"))) void*
malloc(size_t n)
{
    if (!oomi::resolve()) {
        return oomi::arena_alloc(n);
    }
    if (oomi::aimed_at(n) || oomi::refuse_now(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return oomi::g_real.malloc_(n);
}

OOMI_FN __attribute__((visibility("default"))) void*
calloc(size_t n, size_t size)
{
    if (!oomi::resolve()) {
        // Static memory is zero already.
        return size != 0 && n > SIZE_MAX / size ? nullptr : oomi::arena_alloc(n * size);
    }
    if (oomi::refuse_now(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return oomi::g_real.calloc_(n, size);
}

OOMI_FN __attribute__((visibility("default"))) void
free(void* p)
{
    if (p == nullptr || oomi::from_arena(p)) {
        return;
    }
    if (oomi::resolve()) {
        oomi::g_real.free_(p);
    }
}

OOMI_FN __attribute__((visibility("default"))) void*
realloc(void* p, size_t n)
{
    if (!oomi::resolve() || oomi::from_arena(p)) {
        void* q = oomi::resolve() ? oomi::g_real.malloc_(n) : oomi::arena_alloc(n);
        if (q != nullptr && p != nullptr) {
            size_t left = sizeof(oomi::g_arena) -
                          static_cast<size_t>(static_cast<unsigned char*>(p) - oomi::g_arena);
            memcpy(q, p, n < left ? n : left);
        }
        return q;
    }
    if (oomi::refuse_now(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return oomi::g_real.realloc_(p, n);
}

OOMI_FN __attribute__((visibility("default"))) int
posix_memalign(void** out, size_t align, size_t n)
{
    if (!oomi::resolve()) {
        return ENOMEM;
    }
    if (oomi::refuse_now(__builtin_return_address(0))) {
        return ENOMEM;
    }
    return oomi::g_real.posix_memalign_(out, align, n);
}

OOMI_FN __attribute__((visibility("default"))) void*
aligned_alloc(size_t align, size_t n)
{
    if (!oomi::resolve() || oomi::refuse_now(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return oomi::g_real.aligned_alloc_(align, n);
}

OOMI_FN __attribute__((visibility("default"))) void*
memalign(size_t align, size_t n)
{
    if (!oomi::resolve() || oomi::refuse_now(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return oomi::g_real.memalign_(align, n);
}

// The sanitizers' runtime makes these copies with its own allocator: here they
// come through malloc like the rest.
OOMI_FN __attribute__((visibility("default"))) char*
strdup(const char* s)
{
    size_t n = strlen(s) + 1;
    if (oomi::refuse_now(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    const bool was = oomi::t_busy;
    oomi::t_busy = true;  // counted once
    char* p = static_cast<char*>(malloc(n));
    oomi::t_busy = was;
    if (p != nullptr) {
        memcpy(p, s, n);
    }
    return p;
}

OOMI_FN __attribute__((visibility("default"))) char*
strndup(const char* s, size_t max)
{
    size_t n = strnlen(s, max);
    if (oomi::refuse_now(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    const bool was = oomi::t_busy;
    oomi::t_busy = true;
    char* p = static_cast<char*>(malloc(n + 1));
    oomi::t_busy = was;
    if (p != nullptr) {
        memcpy(p, s, n);
        p[n] = '\0';
    }
    return p;
}

}  // extern "C"

// C++ allocations: refused as a bad_alloc (or a null pointer for the nothrow
// forms), made with malloc and given back with free, so that each pair matches.
namespace oomi {

OOMI_FN inline void*
new_block(size_t n, void* caller)
{
    if (refuse_now(caller)) {
        return nullptr;
    }
    const bool was = t_busy;
    t_busy = true;
    void* p = malloc(n == 0 ? 1 : n);
    t_busy = was;
    return p;
}

}  // namespace oomi

// A host program without the C++ library of its own (OOMI_HOST_WITHOUT_CXX) leaves
// operator new to that library, as an application in C does: its allocations then
// reach the replaced malloc, and what it does on a refusal is what a host meets.
#ifndef OOMI_HOST_WITHOUT_CXX
OOMI_FN __attribute__((visibility("default"))) void*
operator new(size_t n)
{
    void* p = oomi::new_block(n, __builtin_return_address(0));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

OOMI_FN __attribute__((visibility("default"))) void*
operator new[](size_t n)
{
    void* p = oomi::new_block(n, __builtin_return_address(0));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

OOMI_FN __attribute__((visibility("default"))) void*
operator new(size_t n, const std::nothrow_t&) noexcept
{
    return oomi::new_block(n, __builtin_return_address(0));
}

OOMI_FN __attribute__((visibility("default"))) void*
operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return oomi::new_block(n, __builtin_return_address(0));
}

OOMI_FN __attribute__((visibility("default"))) void
operator delete(void* p) noexcept
{
    free(p);
}

OOMI_FN __attribute__((visibility("default"))) void
operator delete[](void* p) noexcept
{
    free(p);
}

OOMI_FN __attribute__((visibility("default"))) void
operator delete(void* p, size_t) noexcept
{
    free(p);
}

OOMI_FN __attribute__((visibility("default"))) void
operator delete[](void* p, size_t) noexcept
{
    free(p);
}

OOMI_FN __attribute__((visibility("default"))) void
operator delete(void* p, const std::nothrow_t&) noexcept
{
    free(p);
}

OOMI_FN __attribute__((visibility("default"))) void
operator delete[](void* p, const std::nothrow_t&) noexcept
{
    free(p);
}
#endif

#endif
