/* OS layer: interlocked counters, mutexes, read/write locks, events, semaphores,
 * threads with their registry and host hooks, process information and the OS heap;
 * files, directories and pipes come with it from xq/os_file.h.
 *
 * Synchronisation primitives are plain records the caller embeds and initialises
 * with the _create call; every _create has its _free. A failure of the system's
 * lock calls is unrecoverable: it ends the process through the fatal stop with a
 * one-line reason (the lock is no longer trustworthy, so nothing could go on). */
#ifndef XQ_OS_H
#define XQ_OS_H

#include "xq/export.h"

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* Size of the error-text buffers that the _low and _with_desc forms fill. */
#define OS_ERR_DESC_SIZE 256

/* ---- interlocked counters ----
 * Each operation is a full barrier: surrounding plain loads and stores of the
 * caller are not moved across it (sequence words of shared records rely on it). */

/* Add 1 / subtract 1 / add amount; each returns the new value. */
XQ_API int32_t os_interlock_inc(volatile int32_t* counter);
XQ_API int32_t os_interlock_dec(volatile int32_t* counter);
XQ_API int32_t os_interlock_add(volatile int32_t* counter, int32_t amount);
XQ_API int32_t os_interlock_read(volatile int32_t* counter);
XQ_API void os_interlock_set(volatile int32_t* counter, int32_t value);
/* Stores the value and returns the previous one. */
XQ_API int32_t os_interlock_write(volatile int32_t* counter, int32_t value);
XQ_API int64_t os_interlock_inc64(volatile int64_t* counter);
XQ_API int64_t os_interlock_read64(volatile int64_t* counter);

/* ---- process-local mutex ---- */

typedef struct os_mutex2 {
    pthread_mutex_t mutex;
    volatile int32_t owner; /* owner marker: -1 while entered and when released */
    int32_t level; /* lock-order level, recorded only */
} os_mutex2;

/* Count one user of the OS layer more (the first creates the process-wide
 * interlock mutex) or less (the last frees it). Process-wide, self-locking. */
XQ_API void os_mutex2_init(void);
XQ_API void os_mutex2_deinit(void);

/* Creates an error-checking mutex: taking it twice in one thread (code EDEADLK) or
 * releasing it in a thread that does not hold it (EPERM) fails instead of hanging
 * or corrupting the lock. Returns 1; a failure ends the process. */
XQ_API int os_mutex2_create(os_mutex2* mutex);
/* Destroys the mutex (it must not be held); returns 1, a failure ends the process. */
XQ_API int os_mutex2_free(os_mutex2* mutex);
XQ_API void os_mutex2_set_level(os_mutex2* mutex, int32_t level);

/* Take / release. 1 on success. On failure "os_mutex_enter failure, code = %d:%s"
 * (or "os_mutex_exit ...") goes into err_desc (OS_ERR_DESC_SIZE bytes, may be
 * null); with halt 1 the process then ends through the fatal stop, with halt 0 the
 * call returns 0. */
XQ_API int os_mutex2_enter_low(os_mutex2* mutex, char* err_desc, int halt);
XQ_API int os_mutex2_exit_low(os_mutex2* mutex, char* err_desc, int halt);

/* Take / release; a failure of either ends the process. Return 1.
 * The system call is made here so that the common case costs no further call; a
 * failure is handed to the _low form, which meets it again (a relock or a release
 * without holding fails the same way each time) and reports it. The owner marker
 * is -1 from the first entry on, so it is stored only while it differs. */
static inline int
os_mutex2_enter(os_mutex2* mutex)
{
    if (__builtin_expect(pthread_mutex_lock(&mutex->mutex) != 0, 0)) {
        return os_mutex2_enter_low(mutex, NULL, 1);
    }
    if (mutex->owner != -1) {
        mutex->owner = -1;
    }
    return 1;
}

static inline int
os_mutex2_exit(os_mutex2* mutex)
{
    if (mutex->owner != -1) {
        mutex->owner = -1;
    }
    if (__builtin_expect(pthread_mutex_unlock(&mutex->mutex) != 0, 0)) {
        return os_mutex2_exit_low(mutex, NULL, 1);
    }
    return 1;
}

/* ---- process-shared mutex ----
 * The record may live in memory shared between processes; every user reaches it
 * through a pointer. Error-checking like os_mutex2. */

typedef struct os_shared_mutex {
    pthread_mutex_t mutex;
} os_shared_mutex;

/* 1 on success, 0 with the system's error text in err_desc (may be null). */
XQ_API int os_shared_mutex_create(os_shared_mutex* mutex, char* err_desc);
XQ_API int os_shared_mutex_free(os_shared_mutex* mutex, char* err_desc);
/* As os_mutex2_enter_low / _exit_low, with the texts
 * "os_shared_mutex_enter failure, code = %d" and "os_shared_mutex_exit failure, ...". */
XQ_API int os_shared_mutex_enter_low(os_shared_mutex* mutex, char* err_desc, int halt);
XQ_API int os_shared_mutex_exit_low(os_shared_mutex* mutex, char* err_desc, int halt);
/* 1 when the mutex was free and is now held by the caller, 0 at once when it is
 * held (also by the caller). */
XQ_API int os_shared_mutex_try_enter(os_shared_mutex* mutex);

/* ---- read/write lock ----
 * Each call returns 0; a failure of the system's lock call ends the process. */

typedef struct os_rwlock {
    pthread_rwlock_t lock;
} os_rwlock;

XQ_API int os_rwlock_create(os_rwlock* lock);
XQ_API int os_rwlock_free(os_rwlock* lock);
XQ_API int os_rwlock_s_lock(os_rwlock* lock);
XQ_API int os_rwlock_s_unlock(os_rwlock* lock);
XQ_API int os_rwlock_x_lock(os_rwlock* lock);
XQ_API int os_rwlock_x_unlock(os_rwlock* lock);

/* ---- manual-reset event ----
 * Created not set. Set releases every waiter and the event stays set until reset.
 * A failing primitive ends the process ("os_event2_wait failure" for the waits). */

typedef struct os_event2 {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int32_t is_set;
} os_event2;

XQ_API void os_event2_create(os_event2* event);
XQ_API void os_event2_free(os_event2* event);
/* 1 on success, 0 with the system's error text in err_desc (may be null). */
XQ_API int os_event2_create_with_desc(os_event2* event, char* err_desc);
XQ_API int os_event2_free_with_desc(os_event2* event, char* err_desc);
XQ_API void os_event2_set(os_event2* event);
XQ_API void os_event2_reset(os_event2* event);
/* Returns at once when the event is set, else waits without limit until it is. */
XQ_API void os_event2_wait(os_event2* event);
/* 1 when the event is or becomes set within timeout_ms, 0 on time-out. */
XQ_API int os_event2_wait_timeout(os_event2* event, uint32_t timeout_ms);

/* ---- counting semaphore ---- */

typedef struct os_semaphore {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int32_t count;
} os_semaphore;

/* A failing primitive ends the process. */
XQ_API void os_semaphore_create2(os_semaphore* sem, int32_t initial_count);
XQ_API void os_semaphore_free(os_semaphore* sem);
/* Waits until the count is above 0 and decrements it: 1 taken, 0 when timeout_ms
 * passed first; timeout_ms 0 waits without limit. */
XQ_API int os_semaphore_p(os_semaphore* sem, uint32_t timeout_ms);
/* Increments the count and wakes one waiter. */
XQ_API void os_semaphore_v(os_semaphore* sem);

/* ---- threads ---- */

/* Identifier of a thread (the same value for the creator and the thread itself);
 * callers that need 32 bits take its low 32 bits. */
typedef uint64_t os_thread_id;
typedef void* (*os_thread_func)(void* arg);

#define OS_THREAD_STACK_SIZE (1024 * 1024)
/* Longest thread name the platform keeps; longer names are cut. */
#define OS_THREAD_NAME_MAX 15

/* Starts a detached thread with a 1 MiB stack running entry(arg) under the name
 * (null: unnamed). The thread is in the thread registry while it runs. A temporary
 * shortage is retried every 10 ms, 50 times. Returns the thread's id (also stored
 * in *out_id when given), or -1 when it cannot be created; callers whose thread is
 * mandatory then call the fatal stop. */
XQ_API int64_t os_thread_create(os_thread_func entry, void* arg, os_thread_id* out_id,
                                const char* name);
/* Removes the calling thread from the thread registry and ends it. */
XQ_API void os_thread_exit_ex(int32_t code);
XQ_API os_thread_id os_thread_self_id(void);
/* Suspend the calling thread; 0 only yields the processor. */
XQ_API void os_thread_sleep(uint32_t ms);
XQ_API void os_thread_sleep_low(uint32_t ms);

/* ---- thread registry (process-wide, self-locking) ----
 * One entry per thread started by os_thread_create, from its start until it ends. */

#define MGR_THREAD_NAME_SIZE 64

/* Adds an entry (the name is cut to MGR_THREAD_NAME_SIZE - 1 bytes): 0, or -503
 * when no memory is left. */
XQ_API int32_t mgr_thread_reg(os_thread_id id, const char* name);
/* Removes the entry of the id; an id without entry is ignored. */
XQ_API void mgr_thread_unreg(os_thread_id id);
/* 1 and the entry's name (cut to size - 1 bytes, size > 0) when the id has an
 * entry, else 0. */
XQ_API int mgr_thread_get_name(os_thread_id id, char* name, size_t size);
XQ_API uint32_t mgr_thread_count(void);

/* ---- host hooks ----
 * A host program (a server) can install a table of thread hooks; the libraries
 * install none, and then each function below does what its comment says. A null
 * member counts as not installed. */

typedef struct os_thread_hook {
    int32_t (*vtab_reg)(xqenv* env, void* thread, int64_t kind, const char* name, const char* desc,
                        int32_t slot, const char* file, int32_t line);
    char (*is_running_get)(xqenv* env);
    void (*is_running_set)(xqenv* env, int32_t flag);
    void (*is_running_reset)(xqenv* env, char state, int32_t flag);
    void (*suspend_if_necessary)(xqenv* env);
    int64_t (*get_sessid)(void);
    void (*env_res_deinit)(xqenv* env);
} os_thread_hook;

/* Installs the table (copied; null removes it). Call before threads use it. */
XQ_API void os_thread_hook_set(const os_thread_hook* hook);

/* Registers the calling thread in the host's thread table; 0 without host table. */
XQ_API int32_t os_thread_vtab_reg_ex(xqenv* env, void* thread, int64_t kind, const char* name,
                                     const char* desc, int32_t slot, const char* file,
                                     int32_t line);
/* Run state of the calling thread: 'R' without host hook. */
XQ_API char os_thread_is_running_get(xqenv* env);
XQ_API void os_thread_is_running_set_inner(xqenv* env, int32_t flag);
XQ_API void os_thread_is_running_reset_inner(xqenv* env, char state, int32_t flag);
/* Check point of a long loop: returns at once unless the host asked to suspend. */
XQ_API void os_thread_suspend_if_necessary(xqenv* env);
/* Session id of the calling thread, -1 when it has none. */
XQ_API int64_t thrd_get_sessid(void);
/* Releases the environment's per-session OS resources (nothing without host hook). */
XQ_API void os_env_res_deinit(xqenv* env);

/* ---- processes ---- */

/* Buffer size for the process paths below (256 characters and room to spare). */
#define OS_PRCS_PATH_SIZE 272

XQ_API int32_t os_prcs_get_cur_id(void);
/* Last path element of the process's executable (its executable link, else its
 * command line) into name (OS_PRCS_PATH_SIZE bytes): 0, or 100 when neither can be
 * read. pid <= 0 means the calling process. report 1 prints the failure reason on
 * standard error. */
XQ_API int32_t os_prcs_get_name(int32_t pid, char* name, int32_t report);
/* 1 and the full path of the running executable (at most 256 characters) in path
 * (OS_PRCS_PATH_SIZE bytes), 0 when the OS cannot tell it. */
XQ_API int32_t os_prcs_get_real_path(char* path);
/* The process's log directory ending with "/" into path (OS_PRCS_PATH_SIZE bytes):
 * "log" under the directory two levels above the executable, or "./". */
XQ_API void os_prcs_get_log_path(char* path);

/* ---- OS heap ---- */

/* A block of at least size bytes, or null when memory is exhausted. */
XQ_API void* os_malloc(size_t size);
/* Releases a block of os_malloc; null is allowed. */
XQ_API void os_free(void* block);
/* block (null: a new one) resized to size bytes, or null with block untouched. */
XQ_API void* os_realloc(void* block, size_t size);

/* Failure reporting and mutex set-up shared with the shared-memory mutexes. */
/* Formats "<what> failure, code = <code>:<system text>" into err_desc when given;
 * with halt set, ends the process with "<what> failure, code = <code>". */
XQ_API void os_lock_failure(const char* what, int code, char* err_desc, int halt);
/* Ends the process with "<what> failure, code = <code>". */
XQ_API void os_fatal_code(const char* what, int code) __attribute__((noreturn));
/* Copies the system's text for code into err_desc (OS_ERR_DESC_SIZE bytes) when given. */
XQ_API void os_err_desc_set(char* err_desc, int code);
/* Initialises an error-checking mutex, process-shared when pshared is set;
 * 0 or the system's code. */
XQ_API int os_mutex_init_error_checking(pthread_mutex_t* mutex, int pshared);

XQ_EXTERN_C_END

/* Files, directories, path rules and pipes. */
#include "xq/os_file.h"

#endif
