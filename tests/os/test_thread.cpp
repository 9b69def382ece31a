/*
 * Tests thread creation, the registry of thread names, the host hook table and the sleep calls. A
 * probe thread records its own id and name, signals that it has started and then blocks, so the
 * test can inspect a thread that is certainly alive. Once released, the thread ends in one of two
 * ways, and the test polls the registry until its entry is gone. The hook test installs a table of
 * counting stubs, compares results with the defaults and takes the table out again.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <pthread.h>

#include <string>

#include "xq/os.h"

namespace {

// Shared by a test and its thread, and held in the test's stack frame, so the test must not return
// or free the events while the thread may still use them.
struct Probe {
    bool use_exit_ex;
    os_event2 started;
    os_event2 release;
    os_thread_id self = 0;
    char name[32] = "";
};

void*
probe_main(void* p)
{
    auto* probe = static_cast<Probe*>(p);
    probe->self = os_thread_self_id();
    pthread_getname_np(pthread_self(), probe->name, sizeof probe->name);
    // Set only after self and name are filled in: the test reads both as soon as this wait ends.
    os_event2_set(&probe->started);
    os_event2_wait(&probe->release);
    // Ending through the exit call or by a plain return must both remove the registry entry, so
    // the test runs each way once.
    if (probe->use_exit_ex) {
        os_thread_exit_ex(0);
    }
    return nullptr;
}

/* The registry entry goes just before the thread ends; nothing tells the creator
 * of a detached thread, so it looks until the entry is gone. */
void
wait_until_unregistered(os_thread_id id)
{
    char name[MGR_THREAD_NAME_SIZE];
    while (mgr_thread_get_name(id, name, sizeof name)) {
        os_thread_sleep(1);
    }
}

}  // namespace

TEST(Thread, RunsNamedAndRegisteredUntilItEnds)
{
    const std::string long_name = "xq_probe_thread_with_long_name";
    for (bool use_exit_ex : {false, true}) {
        SCOPED_TRACE(use_exit_ex ? "os_thread_exit_ex" : "return");
        Probe probe;
        probe.use_exit_ex = use_exit_ex;
        os_event2_create(&probe.started);
        os_event2_create(&probe.release);
        // Counts are compared with this starting value, so threads registered earlier by others do
        // not disturb the result.
        uint32_t before = mgr_thread_count();

        os_thread_id id = 0;
        int64_t handle = os_thread_create(probe_main, &probe, &id, long_name.c_str());
        ASSERT_NE(handle, -1);
        os_event2_wait(&probe.started);

        EXPECT_EQ((os_thread_id)handle, id);
        EXPECT_EQ(probe.self, id);
        EXPECT_NE(id, os_thread_self_id());
        // The system's thread name is cut to OS_THREAD_NAME_MAX characters, while the registry
        // below must return all 30 characters.
        EXPECT_EQ(std::string(probe.name), long_name.substr(0, OS_THREAD_NAME_MAX));
        char name[MGR_THREAD_NAME_SIZE];
        ASSERT_EQ(mgr_thread_get_name(id, name, sizeof name), 1);
        EXPECT_EQ(std::string(name), long_name);
        EXPECT_EQ(mgr_thread_count(), before + 1);

        os_event2_set(&probe.release);
        // The events are freed only after this wait, since the thread blocks on release until
        // shortly before its entry disappears.
        wait_until_unregistered(id);
        EXPECT_EQ(mgr_thread_count(), before);
        os_event2_free(&probe.started);
        os_event2_free(&probe.release);
    }
}

TEST(Thread, OutIdIsOptionalAndNameMayBeShort)
{
    Probe probe;
    probe.use_exit_ex = false;
    os_event2_create(&probe.started);
    os_event2_create(&probe.release);
    // With a null out-parameter the returned handle is the creator's only source for the id,
    // checked below against what the thread saw itself.
    int64_t handle = os_thread_create(probe_main, &probe, nullptr, "xq_short");
    ASSERT_NE(handle, -1);
    os_event2_wait(&probe.started);
    EXPECT_STREQ(probe.name, "xq_short");
    EXPECT_EQ(probe.self, (os_thread_id)handle);
    os_event2_set(&probe.release);
    wait_until_unregistered(probe.self);
    os_event2_free(&probe.started);
    os_event2_free(&probe.release);
}

namespace {

int g_calls = 0;
int64_t g_kind = 0;

int32_t
hook_reg(xqenv*, void*, int64_t kind, const char*, const char*, int32_t, const char*, int32_t)
{
    g_calls++;
    g_kind = kind;
    // The result depends on the low byte of kind, which shows that the stub's return value reaches
    // the caller: kind 3 gives 4, and 0x100000000000 gives 0 + 1 = 1.
    return (int32_t)(kind & 0xFF) + 1;
}
char
hook_get(xqenv*)
{
    return 'S';
}
void
hook_set(xqenv*, int32_t)
{
    g_calls++;
}
void
hook_reset(xqenv*, char, int32_t)
{
    g_calls++;
}
void
hook_suspend(xqenv*)
{
    g_calls++;
}
int64_t
hook_sessid()
{
    return 42;
}
void
hook_deinit(xqenv*)
{
    g_calls++;
}

}  // namespace

TEST(ThreadHook, ClientDefaultsAndInstalledHost)
{
    /* No host: every call does its default. */
    EXPECT_EQ(os_thread_vtab_reg_ex(nullptr, nullptr, 3, "t", "d", -1, __FILE__, __LINE__), 0);
    EXPECT_EQ(os_thread_is_running_get(nullptr), 'R');
    EXPECT_EQ(thrd_get_sessid(), -1);
    os_thread_is_running_set_inner(nullptr, 1);
    os_thread_is_running_reset_inner(nullptr, 'S', 1);
    os_thread_suspend_if_necessary(nullptr);
    os_env_res_deinit(nullptr);

    os_thread_hook hook = {hook_reg,     hook_get,    hook_set,   hook_reset,
                           hook_suspend, hook_sessid, hook_deinit};
    os_thread_hook_set(&hook);
    g_calls = 0;
    EXPECT_EQ(os_thread_vtab_reg_ex(nullptr, nullptr, 3, "t", "d", -1, __FILE__, __LINE__), 4);
    /* a kind past 32 bits (the connect thread of the RDMA manager) reaches the host whole */
    EXPECT_EQ(
        os_thread_vtab_reg_ex(nullptr, nullptr, 0x100000000000LL, "t", "d", -1, __FILE__, __LINE__),
        1);
    EXPECT_EQ(g_kind, 0x100000000000LL);
    // Takes the second registration out of the count, leaving one call each for register, set,
    // reset, suspend and deinit, which makes 5. The get and session id stubs do not count.
    g_calls--;
    EXPECT_EQ(os_thread_is_running_get(nullptr), 'S');
    EXPECT_EQ(thrd_get_sessid(), 42);
    os_thread_is_running_set_inner(nullptr, 1);
    os_thread_is_running_reset_inner(nullptr, 'S', 1);
    os_thread_suspend_if_necessary(nullptr);
    os_env_res_deinit(nullptr);
    EXPECT_EQ(g_calls, 5);

    // Hooks are shared by the whole process, so they are removed here; the defaults must return
    // and later tests must not reach the stubs.
    os_thread_hook_set(nullptr);
    EXPECT_EQ(os_thread_is_running_get(nullptr), 'R');
    EXPECT_EQ(thrd_get_sessid(), -1);
}

// A sleep of ms milliseconds suspends the thread for at least that long on the
// monotonic clock (0 only yields).
TEST(Thread, SleepLastsAtLeastItsTime)
{
    os_thread_sleep(0);
    for (uint32_t ms : {1u, 20u}) {
        SCOPED_TRACE(ms);
        for (void (*sleep)(uint32_t) : {os_thread_sleep, os_thread_sleep_low}) {
            auto t0 = std::chrono::steady_clock::now();
            sleep(ms);
            // Only the lower bound is checked, because the scheduler may wake a thread later than
            // asked.
            EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(ms));
        }
    }
}
