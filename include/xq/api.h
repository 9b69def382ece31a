/* Export and linkage macros of the public headers. It includes no system header
 * and defines no feature-test macro, so an application's header may include it
 * without changing what the application's own code sees. */
#ifndef XQ_API_H
#define XQ_API_H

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
