/* Process-shared mutexes: error-checking like os_mutex2, usable from any process
 * that maps the record. */
#include <errno.h>

#include "xq/os.h"

// Returns 1 on success; on failure it puts the error text in err_desc and returns 0, as the free
// function does.
extern "C" int
os_shared_mutex_create(os_shared_mutex* mutex, char* err_desc)
{
    int rc = os_mutex_init_error_checking(&mutex->mutex, 1);
    if (rc != 0) {
        os_err_desc_set(err_desc, rc);
        return 0;
    }
    return 1;
}

extern "C" int
os_shared_mutex_free(os_shared_mutex* mutex, char* err_desc)
{
    int rc = pthread_mutex_destroy(&mutex->mutex);
    if (rc != 0) {
        os_err_desc_set(err_desc, rc);
        return 0;
    }
    return 1;
}

// A second lock by the owning thread fails with EDEADLK instead of hanging and is handled here. If
// os_lock_failure returns, the result 0 means the mutex is not held.
extern "C" int
os_shared_mutex_enter_low(os_shared_mutex* mutex, char* err_desc, int halt)
{
    int rc = pthread_mutex_lock(&mutex->mutex);
    if (rc != 0) {
        os_lock_failure("os_shared_mutex_enter", rc, err_desc, halt);
        return 0;
    }
    return 1;
}

// Unlocking from a thread that does not own the mutex is reported as a failure.
extern "C" int
os_shared_mutex_exit_low(os_shared_mutex* mutex, char* err_desc, int halt)
{
    int rc = pthread_mutex_unlock(&mutex->mutex);
    if (rc != 0) {
        os_lock_failure("os_shared_mutex_exit", rc, err_desc, halt);
        return 0;
    }
    return 1;
}

extern "C" int
os_shared_mutex_try_enter(os_shared_mutex* mutex)
{
    int rc = pthread_mutex_trylock(&mutex->mutex);
    if (rc == 0) {
        return 1;
    }
    // A mutex already held is an ordinary 0; other codes are passed to os_fatal_code.
    if (rc != EBUSY && rc != EDEADLK) {
        os_fatal_code("os_shared_mutex_enter", rc);
    }
    return 0;
}
