/* The OS heap behind os_malloc, for the library's own sources and its tests.
 *
 * os_heap_set_fault installs a test's refusal
 * function: while one is installed every os_malloc and os_realloc asks it first and
 * fails (null, errno ENOMEM) when it answers nonzero. These names are hidden, so
 * only code linked with the static archives (the tests) reaches them; the function
 * is held in one process-wide atomic pointer and may be swapped at any time. */
#ifndef XQ_OS_HEAP_H
#define XQ_OS_HEAP_H

#include <stddef.h>
#include <stdint.h>

#include "xq/os.h"

XQ_EXTERN_C_BEGIN

typedef int32_t (*os_heap_fault_fn)(size_t size);

/* fn null removes the refusal function. */
void os_heap_set_fault(os_heap_fault_fn fn);
/* Nonzero when the installed refusal function refuses size bytes now. */
int32_t os_heap_refuses(size_t size);

XQ_EXTERN_C_END

#endif
