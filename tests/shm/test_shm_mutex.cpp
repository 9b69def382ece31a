/*
 * Checks that os_shared_mutex excludes across processes and threads, and how it reports misuse.
 * The holder's second enter gives EDEADLK, and an exit without holding the lock gives EPERM. With
 * 0 as the last argument these calls return 0 and describe the error in err; with 1 a failed enter
 * ends the process.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "xq/os.h"

namespace {

struct Shared {
    os_shared_mutex mutex;
    long counter;
};

std::string
failure_text(const char* what, int code)
{
    return std::string(what) + " failure, code = " + std::to_string(code);
}

}  // namespace

/* Two processes bump a plain counter in shared memory; only the mutex keeps it
 * exact. */
TEST(SharedMutex, ExcludesAcrossProcesses)
{
    // MAP_SHARED keeps parent and child on the same pages after the fork; with a private mapping
    // each would count in its own copy. The mutex is also created before the fork, so that it is
    // made once.
    void* mem =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto* sh = static_cast<Shared*>(mem);
    char err[OS_ERR_DESC_SIZE];
    ASSERT_EQ(os_shared_mutex_create(&sh->mutex, err), 1) << err;
    sh->counter = 0;

    constexpr int kRounds = 20000;
    auto bump = [sh] {
        for (int i = 0; i < kRounds; i++) {
            os_shared_mutex_enter_low(&sh->mutex, nullptr, 1);
            long v = sh->counter;
            // Every 128th round gives up the processor between the read and the write, so that
            // without exclusion the other process would get in and an update would be lost.
            if ((i & 127) == 0) {
                sched_yield();
            }
            sh->counter = v + 1;
            os_shared_mutex_exit_low(&sh->mutex, nullptr, 1);
        }
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bump();
        // Leaves at once, so the child does not go on to run the rest of the test program.
        _exit(0);
    }
    bump();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(sh->counter, 2L * kRounds);
    EXPECT_EQ(os_shared_mutex_free(&sh->mutex, err), 1);
    munmap(mem, sizeof(Shared));
}

TEST(SharedMutex, TryEnterAndMisuseReports)
{
    os_shared_mutex m;
    char err[OS_ERR_DESC_SIZE] = "";
    ASSERT_EQ(os_shared_mutex_create(&m, err), 1);

    ASSERT_EQ(os_shared_mutex_try_enter(&m), 1);
    EXPECT_EQ(os_shared_mutex_try_enter(&m), 0); /* held by the caller */
    int other = -1;
    std::thread([&] { other = os_shared_mutex_try_enter(&m); }).join();
    EXPECT_EQ(other, 0); /* held by another thread */

    EXPECT_EQ(os_shared_mutex_enter_low(&m, err, 0), 0);
    // rfind from position 0 tests for a prefix; the system's own wording after the colon is left
    // open.
    EXPECT_EQ(std::string(err).rfind(failure_text("os_shared_mutex_enter", EDEADLK) + ":", 0), 0u)
        << err;
    ASSERT_EQ(os_shared_mutex_exit_low(&m, err, 0), 1);
    EXPECT_EQ(os_shared_mutex_exit_low(&m, err, 0), 0);
    EXPECT_EQ(std::string(err).rfind(failure_text("os_shared_mutex_exit", EPERM) + ":", 0), 0u)
        << err;

    EXPECT_EQ(os_shared_mutex_try_enter(&m), 1); /* free again */
    EXPECT_EQ(os_shared_mutex_exit_low(&m, err, 0), 1);
    EXPECT_EQ(os_shared_mutex_free(&m, err), 1);
}

TEST(SharedMutexDeathTest, RelockEndsTheProcess)
{
    // This style starts the test program afresh for the dying statement instead of only forking
    // it.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The pattern is matched against what the dying process wrote to stderr, since err is null
    // here.
    EXPECT_DEATH(
        {
            os_shared_mutex m;
            os_shared_mutex_create(&m, nullptr);
            os_shared_mutex_enter_low(&m, nullptr, 1);
            os_shared_mutex_enter_low(&m, nullptr, 1);
        },
        failure_text("os_shared_mutex_enter", EDEADLK));
}
