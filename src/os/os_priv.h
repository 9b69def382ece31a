/* Helpers shared by the OS layer's sources. */
#ifndef XQ_OS_PRIV_H
#define XQ_OS_PRIV_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "xq/os.h"

XQ_EXTERN_C_BEGIN

/* Initialises a condition variable that measures time-outs on the clock of
 * os_deadline_after; 0 or the system's code. */
int os_cond_init(pthread_cond_t* cond);

/* The absolute time ms milliseconds from now, on the condition variables' clock. */
struct timespec os_deadline_after(uint32_t ms);

/* os_thread_self_id without the call. */
static inline uint64_t
os_self_id(void)
{
    return (uint64_t)(uintptr_t)pthread_self();
}

/* before, name and after into out (size bytes, at least 1), each shown as every
 * refusal shows its text; when they do not fit, only the name is shortened, around
 * "..." with its start and end kept and never inside a character or an escape. */
void os_refusal_show_named(const char* before, const char* name, const char* after, char* out,
                           size_t size);

/* Current number of users counted by os_mutex2_init / os_mutex2_deinit. */
int32_t os_mutex2_users(void);

XQ_EXTERN_C_END

#endif
