/* Manual-reset events and counting semaphores over a mutex and a condition
 * variable, so that both have time-outs on every POSIX system. */
#include <errno.h>

#include "os_priv.h"

namespace {

// Both objects or neither: if the condition variable fails, the mutex is destroyed again, so a
// failed create leaves nothing to free.
int
pair_init(pthread_mutex_t* mutex, pthread_cond_t* cond)
{
    int rc = pthread_mutex_init(mutex, nullptr);
    if (rc != 0) {
        return rc;
    }
    rc = os_cond_init(cond);
    if (rc != 0) {
        pthread_mutex_destroy(mutex);
    }
    return rc;
}

// The mutex is destroyed even when the condition variable could not be; the first error is the one
// returned.
int
pair_destroy(pthread_mutex_t* mutex, pthread_cond_t* cond)
{
    int rc = pthread_cond_destroy(cond);
    int rc2 = pthread_mutex_destroy(mutex);
    return rc != 0 ? rc : rc2;
}

// The waiting and signalling calls have no way to return a lock error, so a failure goes to
// os_fatal_code with the name of the operation.
void
lock_or_halt(pthread_mutex_t* mutex, const char* what)
{
    int rc = pthread_mutex_lock(mutex);
    if (rc != 0) {
        os_fatal_code(what, rc);
    }
}

void
unlock_or_halt(pthread_mutex_t* mutex, const char* what)
{
    int rc = pthread_mutex_unlock(mutex);
    if (rc != 0) {
        os_fatal_code(what, rc);
    }
}

}  // namespace

/* ---- events ---- */

extern "C" int
os_event2_create_with_desc(os_event2* event, char* err_desc)
{
    int rc = pair_init(&event->mutex, &event->cond);
    if (rc != 0) {
        os_err_desc_set(err_desc, rc);
        return 0;
    }
    event->is_set = 0;
    return 1;
}

// Reports a failure through err_desc and a result of 0, where os_event2_free treats the same
// failure as fatal.
extern "C" int
os_event2_free_with_desc(os_event2* event, char* err_desc)
{
    int rc = pair_destroy(&event->mutex, &event->cond);
    if (rc != 0) {
        os_err_desc_set(err_desc, rc);
        return 0;
    }
    return 1;
}

extern "C" void
os_event2_create(os_event2* event)
{
    int rc = pair_init(&event->mutex, &event->cond);
    if (rc != 0) {
        os_fatal_code("os_event2_create", rc);
    }
    event->is_set = 0;
}

extern "C" void
os_event2_free(os_event2* event)
{
    int rc = pair_destroy(&event->mutex, &event->cond);
    if (rc != 0) {
        os_fatal_code("os_event2_free", rc);
    }
}

extern "C" void
os_event2_set(os_event2* event)
{
    lock_or_halt(&event->mutex, "os_event2_set");
    event->is_set = 1;
    // The event stays set until it is reset, so all waiters are woken. Changing is_set under the
    // mutex means no waiter can miss it between its test and its wait. The result is examined only
    // after the unlock.
    int rc = pthread_cond_broadcast(&event->cond);
    unlock_or_halt(&event->mutex, "os_event2_set");
    if (rc != 0) {
        os_fatal_code("os_event2_set", rc);
    }
}

// A waiter that was woken but has not yet retaken the mutex finds the flag cleared and waits on,
// so a set followed at once by a reset may release no one.
extern "C" void
os_event2_reset(os_event2* event)
{
    lock_or_halt(&event->mutex, "os_event2_reset");
    event->is_set = 0;
    unlock_or_halt(&event->mutex, "os_event2_reset");
}

extern "C" void
os_event2_wait(os_event2* event)
{
    lock_or_halt(&event->mutex, "os_event2_wait");
    // Condition variables may wake without cause, so the flag is tested again each time. The wait
    // leaves it set.
    while (!event->is_set) {
        int rc = pthread_cond_wait(&event->cond, &event->mutex);
        if (rc != 0) {
            os_fatal_code("os_event2_wait", rc);
        }
    }
    unlock_or_halt(&event->mutex, "os_event2_wait");
}

extern "C" int
os_event2_wait_timeout(os_event2* event, uint32_t timeout_ms)
{
    // Fixed once, before the lock, so that neither early wake-ups nor time spent on the mutex
    // extend the wait. A time-out of 0 only polls here, unlike in os_semaphore_p.
    struct timespec deadline = os_deadline_after(timeout_ms);
    lock_or_halt(&event->mutex, "os_event2_wait");
    while (!event->is_set) {
        int rc = pthread_cond_timedwait(&event->cond, &event->mutex, &deadline);
        if (rc == ETIMEDOUT) {
            break;
        }
        if (rc != 0) {
            os_fatal_code("os_event2_wait", rc);
        }
    }
    // The flag decides, not the time-out: a set that arrives just as the time runs out still gives
    // 1.
    int set = event->is_set ? 1 : 0;
    unlock_or_halt(&event->mutex, "os_event2_wait");
    return set;
}

/* ---- semaphores ---- */

extern "C" void
os_semaphore_create2(os_semaphore* sem, int32_t initial_count)
{
    int rc = pair_init(&sem->mutex, &sem->cond);
    if (rc != 0) {
        os_fatal_code("os_semaphore_create", rc);
    }
    // Waiters pass only while the count is above zero, so a start value of -1 needs two releases
    // before the first one gets through.
    sem->count = initial_count;
}

extern "C" void
os_semaphore_free(os_semaphore* sem)
{
    int rc = pair_destroy(&sem->mutex, &sem->cond);
    if (rc != 0) {
        os_fatal_code("os_semaphore_free", rc);
    }
}

extern "C" int
os_semaphore_p(os_semaphore* sem, uint32_t timeout_ms)
{
    struct timespec deadline = {0, 0};
    // 0 means wait without limit, so no deadline is worked out and the plain wait is used below.
    if (timeout_ms != 0) {
        deadline = os_deadline_after(timeout_ms);
    }
    lock_or_halt(&sem->mutex, "os_semaphore_p");
    while (sem->count <= 0) {
        int rc = timeout_ms == 0 ? pthread_cond_wait(&sem->cond, &sem->mutex)
                                 : pthread_cond_timedwait(&sem->cond, &sem->mutex, &deadline);
        if (rc == ETIMEDOUT) {
            break;
        }
        if (rc != 0) {
            os_fatal_code("os_semaphore_p", rc);
        }
    }
    int taken = 0;
    // Tested again after a time-out, since a release may have come in before the mutex was
    // retaken. Test and decrement share one lock, so a unit goes to one taker only.
    if (sem->count > 0) {
        sem->count--;
        taken = 1;
    }
    unlock_or_halt(&sem->mutex, "os_semaphore_p");
    return taken;
}

extern "C" void
os_semaphore_v(os_semaphore* sem)
{
    lock_or_halt(&sem->mutex, "os_semaphore_v");
    sem->count++;
    // One unit was added, so waking one waiter is enough.
    int rc = pthread_cond_signal(&sem->cond);
    unlock_or_halt(&sem->mutex, "os_semaphore_v");
    if (rc != 0) {
        os_fatal_code("os_semaphore_v", rc);
    }
}
