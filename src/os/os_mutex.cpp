/* Process-local mutexes and read/write locks. */
#include "os_priv.h"

namespace {

/* Users of the OS layer and the process-wide interlock mutex the first of them
 * creates; guarded by its own static mutex since it exists before any os_mutex2. */
pthread_mutex_t g_users_lock = PTHREAD_MUTEX_INITIALIZER;
int32_t g_users = 0;
// Initialised only while g_users is above 0. Both the count and this mutex's creation and
// destruction happen under g_users_lock.
os_mutex2 g_interlock_mutex;

// The error-checking type makes a second lock by the same thread return EDEADLK, and an unlock by
// a thread that does not hold the mutex return EPERM, where a default mutex could hang or behave
// undefined. Returns 0 or the first pthread error.
int
init_error_checking(pthread_mutex_t* mutex, int pshared)
{
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc != 0) {
        return rc;
    }
    rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    if (rc == 0 && pshared) {
        rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    }
    if (rc == 0) {
        rc = pthread_mutex_init(mutex, &attr);
    }
    // Reached on failure too; an initialised mutex does not depend on the attribute object
    // afterwards.
    pthread_mutexattr_destroy(&attr);
    return rc;
}

}  // namespace

extern "C" int
os_mutex_init_error_checking(pthread_mutex_t* mutex, int pshared)
{
    return init_error_checking(mutex, pshared);
}

extern "C" void
os_mutex2_init(void)
{
    pthread_mutex_lock(&g_users_lock);
    // Only the step from 0 to 1 creates the mutex. Creating it before g_users_lock is released
    // means a second user cannot return from here before it exists.
    if (g_users++ == 0) {
        os_mutex2_create(&g_interlock_mutex);
    }
    pthread_mutex_unlock(&g_users_lock);
}

extern "C" void
os_mutex2_deinit(void)
{
    pthread_mutex_lock(&g_users_lock);
    // The test for a positive count makes a surplus call do nothing instead of driving the count
    // to -1, after which the next init would not see 0 and would skip the creation.
    if (g_users > 0 && --g_users == 0) {
        os_mutex2_free(&g_interlock_mutex);
    }
    pthread_mutex_unlock(&g_users_lock);
}

// The result is a snapshot; other threads may change the count as soon as the lock is released.
extern "C" int32_t
os_mutex2_users(void)
{
    pthread_mutex_lock(&g_users_lock);
    int32_t n = g_users;
    pthread_mutex_unlock(&g_users_lock);
    return n;
}

extern "C" int
os_mutex2_create(os_mutex2* mutex)
{
    int rc = init_error_checking(&mutex->mutex, 0);
    if (rc != 0) {
        os_fatal_code("os_mutex_create", rc);
    }
    mutex->owner = 0;
    mutex->level = 0;
    return 1;
}

extern "C" int
os_mutex2_free(os_mutex2* mutex)
{
    int rc = pthread_mutex_destroy(&mutex->mutex);
    if (rc != 0) {
        os_fatal_code("os_mutex_free", rc);
    }
    return 1;
}

extern "C" void
os_mutex2_set_level(os_mutex2* mutex, int32_t level)
{
    mutex->level = level;
}

/* The owner marker is -1 from the first entry on; storing it only when it differs
 * keeps a store out of every enter and exit (each one delays the lock's atomic
 * instruction that follows it). */
static inline void
mark_owner(os_mutex2* mutex)
{
    if (mutex->owner != -1) {
        mutex->owner = -1;
    }
}

extern "C" int
os_mutex2_enter_low(os_mutex2* mutex, char* err_desc, int halt)
{
    int rc = pthread_mutex_lock(&mutex->mutex);
    if (__builtin_expect(rc != 0, 0)) {
        os_lock_failure("os_mutex_enter", rc, err_desc, halt);
        return 0;
    }
    // Marked only once the lock is held, so that the owner field is written under the mutex it
    // describes.
    mark_owner(mutex);
    return 1;
}

extern "C" int
os_mutex2_exit_low(os_mutex2* mutex, char* err_desc, int halt)
{
    // Marking comes before the unlock, because afterwards another thread may already be inside and
    // using the field.
    mark_owner(mutex);
    int rc = pthread_mutex_unlock(&mutex->mutex);
    if (__builtin_expect(rc != 0, 0)) {
        os_lock_failure("os_mutex_exit", rc, err_desc, halt);
        return 0;
    }
    return 1;
}

/* ---- read/write lock ---- */

extern "C" int
os_rwlock_create(os_rwlock* lock)
{
    // Null attributes give the default lock, private to this process. The read/write lock
    // functions return 0 on success, whereas the os_mutex2 ones return 1.
    int rc = pthread_rwlock_init(&lock->lock, nullptr);
    if (rc != 0) {
        os_fatal_code("os_rwlock_create", rc);
    }
    return 0;
}

extern "C" int
os_rwlock_free(os_rwlock* lock)
{
    int rc = pthread_rwlock_destroy(&lock->lock);
    if (rc != 0) {
        os_fatal_code("os_rwlock_free", rc);
    }
    return 0;
}

extern "C" int
os_rwlock_s_lock(os_rwlock* lock)
{
    int rc = pthread_rwlock_rdlock(&lock->lock);
    if (rc != 0) {
        os_fatal_code("os_rwlock_s_lock", rc);
    }
    return 0;
}

extern "C" int
os_rwlock_s_unlock(os_rwlock* lock)
{
    // The same pthread call releases a shared and an exclusive hold; the two unlock functions
    // differ only in the name they report.
    int rc = pthread_rwlock_unlock(&lock->lock);
    if (rc != 0) {
        os_fatal_code("os_rwlock_s_unlock", rc);
    }
    return 0;
}

extern "C" int
os_rwlock_x_lock(os_rwlock* lock)
{
    int rc = pthread_rwlock_wrlock(&lock->lock);
    if (rc != 0) {
        os_fatal_code("os_rwlock_x_lock", rc);
    }
    return 0;
}

extern "C" int
os_rwlock_x_unlock(os_rwlock* lock)
{
    int rc = pthread_rwlock_unlock(&lock->lock);
    if (rc != 0) {
        os_fatal_code("os_rwlock_x_unlock", rc);
    }
    return 0;
}
