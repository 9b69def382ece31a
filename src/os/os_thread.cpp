/* Threads: creation with name and registry entry, exit, sleep, and the host's
 * thread hooks. */
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <cxxabi.h>

#include "os_priv.h"

namespace {

struct thread_start {
    os_thread_func entry;
    void* arg;
    char name[MGR_THREAD_NAME_SIZE];
};

/* Non-null while the calling thread has a registry entry, so that it is removed
 * once whether the thread ends through os_thread_exit_ex or by returning. A key and
 * not a thread_local: in a library loaded at run time a thread's first thread_local
 * needs memory the C library cannot refuse without ending the process, while a key
 * below the first 32 needs none and a failure is a return code. The key is never
 * deleted: it has no destructor function that could outlive the code, and threads
 * still ending while the process exits read it. */
pthread_key_t g_reg_key;
pthread_once_t g_reg_once = PTHREAD_ONCE_INIT;
bool g_reg_key_ok = false;

void
make_reg_key()
{
    g_reg_key_ok = pthread_key_create(&g_reg_key, nullptr) == 0;
}

void
register_self(const char* name)
{
    pthread_once(&g_reg_once, make_reg_key);
    static int mark;
    if (!g_reg_key_ok || pthread_setspecific(g_reg_key, &mark) != 0) {
        return;
    }
    if (mgr_thread_reg(os_thread_self_id(), name) != 0) {
        pthread_setspecific(g_reg_key, nullptr);
    }
}

void
unregister_self()
{
    if (g_reg_key_ok && pthread_getspecific(g_reg_key) != nullptr) {
        pthread_setspecific(g_reg_key, nullptr);
        mgr_thread_unreg(os_thread_self_id());
    }
}

// The forced unwind of pthread_exit has no exception object, and GCC's
// null-reference check flags the catch that names it; the catch binds nothing.
__attribute__((no_sanitize("null"))) void*
thread_main(void* p)
{
    thread_start start = *static_cast<thread_start*>(p);
    os_free(p);
    if (start.name[0] != '\0') {
        char cut[OS_THREAD_NAME_MAX + 1];
        size_t n = strnlen(start.name, OS_THREAD_NAME_MAX);
        memcpy(cut, start.name, n);
        cut[n] = '\0';
#if defined(__APPLE__)
        pthread_setname_np(cut);
#else
        pthread_setname_np(pthread_self(), cut);
#endif
    }
    register_self(start.name);
    // No exception ends the host process from a thread of the library; the
    // unwinding of os_thread_exit_ex (pthread_exit) goes on through.
    void* result = nullptr;
    try {
        result = start.entry(start.arg);
    } catch (abi::__forced_unwind&) {
        unregister_self();
        throw;
    } catch (...) {
    }
    unregister_self();
    return result;
}

os_thread_hook g_hook;

}  // namespace

extern "C" os_thread_id
os_thread_self_id(void)
{
    return os_self_id();
}

extern "C" int64_t
os_thread_create(os_thread_func entry, void* arg, os_thread_id* out_id, const char* name)
{
    auto* start = static_cast<thread_start*>(os_malloc(sizeof(thread_start)));
    if (start == nullptr) {
        return -1;
    }
    start->entry = entry;
    start->arg = arg;
    snprintf(start->name, sizeof start->name, "%s", name != nullptr ? name : "");

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        os_free(start);
        return -1;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, OS_THREAD_STACK_SIZE);

    pthread_t tid;
    int rc = pthread_create(&tid, &attr, thread_main, start);
    for (int retry = 0; rc == EAGAIN && retry < 50; retry++) {
        os_thread_sleep(10);
        rc = pthread_create(&tid, &attr, thread_main, start);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        os_free(start);
        return -1;
    }
    os_thread_id id = (os_thread_id)(uintptr_t)tid;
    if (out_id != nullptr) {
        *out_id = id;
    }
    return (int64_t)id;
}

extern "C" void
os_thread_exit_ex(int32_t code)
{
    unregister_self();
    pthread_exit((void*)(intptr_t)code);
}

extern "C" void
os_thread_sleep_low(uint32_t ms)
{
    if (ms == 0) {
        sched_yield();
        return;
    }
    struct timespec ts;
    ts.tv_sec = (time_t)(ms / 1000);
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

extern "C" void
os_thread_sleep(uint32_t ms)
{
    os_thread_sleep_low(ms);
}

/* ---- host hooks ---- */

extern "C" void
os_thread_hook_set(const os_thread_hook* hook)
{
    if (hook != nullptr) {
        g_hook = *hook;
    } else {
        g_hook = os_thread_hook{};
    }
}

extern "C" int32_t
os_thread_vtab_reg_ex(xqenv* env, void* thread, int64_t kind, const char* name, const char* desc,
                      int32_t slot, const char* file, int32_t line)
{
    if (g_hook.vtab_reg == nullptr) {
        return 0;
    }
    return g_hook.vtab_reg(env, thread, kind, name, desc, slot, file, line);
}

extern "C" char
os_thread_is_running_get(xqenv* env)
{
    return g_hook.is_running_get != nullptr ? g_hook.is_running_get(env) : 'R';
}

extern "C" void
os_thread_is_running_set_inner(xqenv* env, int32_t flag)
{
    if (g_hook.is_running_set != nullptr) {
        g_hook.is_running_set(env, flag);
    }
}

extern "C" void
os_thread_is_running_reset_inner(xqenv* env, char state, int32_t flag)
{
    if (g_hook.is_running_reset != nullptr) {
        g_hook.is_running_reset(env, state, flag);
    }
}

extern "C" void
os_thread_suspend_if_necessary(xqenv* env)
{
    if (g_hook.suspend_if_necessary != nullptr) {
        g_hook.suspend_if_necessary(env);
    }
}

extern "C" int64_t
thrd_get_sessid(void)
{
    return g_hook.get_sessid != nullptr ? g_hook.get_sessid() : -1;
}

extern "C" void
os_env_res_deinit(xqenv* env)
{
    if (g_hook.env_res_deinit != nullptr) {
        g_hook.env_res_deinit(env);
    }
}
