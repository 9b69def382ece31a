/* Export and attribute macros shared by every public header. */
#ifndef XQ_EXPORT_H
#define XQ_EXPORT_H

/* The headers use POSIX types (pthread_rwlock_t, ...), which a strict C or C++
 * compiler (-std=c17) leaves out unless a feature macro asks for them; every public
 * header includes this one first, before any system header. */
#if !defined(_GNU_SOURCE) && !defined(_POSIX_C_SOURCE) && !defined(_XOPEN_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif

/* Everything is hidden by default; XQ_API marks a function the libraries export. */
#if defined(_WIN32)
#define XQ_API __declspec(dllexport)
#else
#define XQ_API __attribute__((visibility("default")))
#endif

/* printf-style checking: fmt is the 1-based index of the format, args of the first
 * variadic argument (0 for a va_list form). */
#if defined(__GNUC__) || defined(__clang__)
#define XQ_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define XQ_PRINTF(fmt, args)
#endif

#ifdef __cplusplus
#define XQ_EXTERN_C_BEGIN extern "C" {
#define XQ_EXTERN_C_END }
#else
#define XQ_EXTERN_C_BEGIN
#define XQ_EXTERN_C_END
#endif

#endif
