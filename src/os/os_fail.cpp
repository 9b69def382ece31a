/*
 * Turns error codes into text or a halt, and prepares condition variables and the deadlines for
 * their timed waits. The last two belong together: os_cond_init and os_deadline_after must use the
 * same clock, or timed waits would end at the wrong moment.
 */
#include <stdio.h>
#include <string.h>

#include "os_priv.h"
#include "xq/err.h"

extern "C" void
os_err_desc_set(char* err_desc, int code)
{
    if (err_desc == nullptr) {
        return;
    }
    char text[128];
    // This strerror_r returns the message, which need not be in text, so the returned pointer is
    // the one to print.
    const char* msg = strerror_r(code, text, sizeof text);
    snprintf(err_desc, OS_ERR_DESC_SIZE, "%s", msg);
}

extern "C" void
os_fatal_code(const char* what, int code)
{
    char msg[160];
    snprintf(msg, sizeof msg, "%s failure, code = %d", what, code);
    xq_sys_halt(msg, code);
}

extern "C" void
os_lock_failure(const char* what, int code, char* err_desc, int halt)
{
    // Filled in before the halt.
    if (err_desc != nullptr) {
        char text[128];
        const char* sys = strerror_r(code, text, sizeof text);
        snprintf(err_desc, OS_ERR_DESC_SIZE, "%s failure, code = %d:%s", what, code, sys);
    }
    if (halt) {
        os_fatal_code(what, code);
    }
}

extern "C" int
os_cond_init(pthread_cond_t* cond)
{
    pthread_condattr_t attr;
    int rc = pthread_condattr_init(&attr);
    if (rc != 0) {
        return rc;
    }
#if defined(__linux__)
    rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
#endif
    if (rc == 0) {
        rc = pthread_cond_init(cond, &attr);
    }
    pthread_condattr_destroy(&attr);
    return rc;
}

extern "C" struct timespec
os_deadline_after(uint32_t ms)
{
    struct timespec ts;
#if defined(__linux__)
    clock_gettime(CLOCK_MONOTONIC, &ts);
#else
    clock_gettime(CLOCK_REALTIME, &ts);
#endif
    ts.tv_sec += (time_t)(ms / 1000);
    // Carries into the seconds: 1500 ms added to 700,000,000 ns makes 1,200,000,000, which becomes
    // one more second and 200,000,000 ns.
    ts.tv_nsec += (long)(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}
