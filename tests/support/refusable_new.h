// A test program's C++ allocation functions, all on malloc and free, each asking
// the program whether to refuse it: the program defines
//     bool xqt_refuse_new(bool nothrow);
// (nothrow: the caller takes a null answer) and includes this header from one
// source file. The throwing forms throw bad_alloc on a refusal. Kept out of line,
// so that the compiler pairs no inlined free with an operator new.
#ifndef XQ_TESTS_SUPPORT_REFUSABLE_NEW_H
#define XQ_TESTS_SUPPORT_REFUSABLE_NEW_H

#include <cstdlib>
#include <new>

bool xqt_refuse_new(bool nothrow);

__attribute__((noinline)) void*
operator new(size_t n)
{
    if (xqt_refuse_new(false)) {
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
    return xqt_refuse_new(true) ? nullptr : malloc(n == 0 ? 1 : n);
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
