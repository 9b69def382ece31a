// The C++ allocations of a memory-exhaustion sweep's program, refused like the
// others (see oom_injector.h): a bad_alloc that leaves a library is a fault the
// sweep sees as a crash. Included by one source file of each program. Kept out of
// line, so that the compiler pairs no inlined free with an operator new.
#ifndef XQ_TESTS_SUPPORT_OOM_NEW_H
#define XQ_TESTS_SUPPORT_OOM_NEW_H

#include <cstdlib>
#include <new>

#include "oom_injector.h"

__attribute__((noinline)) void*
operator new(size_t n)
{
    if (oomt::refuse_now()) {
        throw std::bad_alloc();
    }
    void* p = malloc(n == 0 ? 1 : n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

__attribute__((noinline)) void*
operator new[](size_t n)
{
    return operator new(n);
}

__attribute__((noinline)) void*
operator new(size_t n, const std::nothrow_t&) noexcept
{
    return oomt::refuse_now() ? nullptr : malloc(n == 0 ? 1 : n);
}

__attribute__((noinline)) void*
operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return operator new(n, std::nothrow);
}

__attribute__((noinline)) void
operator delete(void* p) noexcept
{
    free(p);
}

__attribute__((noinline)) void
operator delete[](void* p) noexcept
{
    free(p);
}

__attribute__((noinline)) void
operator delete(void* p, size_t) noexcept
{
    free(p);
}

__attribute__((noinline)) void
operator delete[](void* p, size_t) noexcept
{
    free(p);
}

#endif
