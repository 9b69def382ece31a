#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <thread>
#include <vector>

#include "xq/cpr.h"
#include "xq/utl.h"
#include "xqvexa.h"
#include "xq/vexa_infra.h"

namespace {

TEST(VexaLibrary, VersionTextParses)
{
    const char* text = vexa_lib_version();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 'V');
    EXPECT_EQ(utl_version_to_number(text) >> 16, 0x0801u);
}

// The reference count, read inside the entry guard without changing it.
int32_t
ref_count()
{
    vexa_init_enter();
    int32_t n = vexa_init_n_fix_inc() - 1;
    vexa_init_n_fix_dec();
    vexa_init_leave();
    return n;
}

// Each test leaves the library as loading made it: up, counted once.
class VexaStartup : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(vexa_module_init(), 0);
        EXPECT_EQ(vexa_mdl_get_initialized(), 1);
        EXPECT_EQ(ref_count(), 1);
    }
    static void take_down()
    {
        while (vexa_mdl_get_initialized() != 0) {
            vexa_deinit();
        }
    }
};

TEST_F(VexaStartup, UpAfterLoad)
{
    EXPECT_EQ(vexa_mdl_get_initialized(), 1);
    EXPECT_EQ(ref_count(), 1);
    // zlib and snappy are installed on the build machines, so both load.
    EXPECT_EQ(cpr_zlib_loaded(), 1);
    EXPECT_EQ(cpr_snap_loaded(), 1);
    EXPECT_EQ(vexa_module_init(), 0);
    EXPECT_EQ(ref_count(), 1);
}

TEST_F(VexaStartup, SigpipeIgnoredAfterLoad)
{
    struct sigaction act;
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &act), 0);
    EXPECT_EQ(act.sa_handler, SIG_IGN);
    EXPECT_NE(act.sa_flags & SA_RESTART, 0);
    sigset_t mask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
    EXPECT_EQ(sigismember(&mask, SIGPIPE), 1);
    // Writing to a pipe without reader fails with EPIPE instead of ending the process.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
}

TEST_F(VexaStartup, SecondInitOnlyCounts)
{
    vexa_init();
    EXPECT_EQ(ref_count(), 2);
    EXPECT_EQ(vexa_mdl_get_initialized(), 1);
    // The first deinit only uncounts: the library and its compression stay up.
    vexa_deinit();
    EXPECT_EQ(ref_count(), 1);
    EXPECT_EQ(vexa_mdl_get_initialized(), 1);
    EXPECT_EQ(cpr_zlib_loaded(), 1);
}

TEST_F(VexaStartup, DeinitOfALibraryThatIsDownChangesNothing)
{
    take_down();
    EXPECT_EQ(ref_count(), 0);
    EXPECT_EQ(cpr_zlib_loaded(), 0);
    EXPECT_EQ(cpr_snap_loaded(), 0);
    vexa_deinit();
    EXPECT_EQ(vexa_module_deinit(), 0);
    EXPECT_EQ(ref_count(), 0);
    EXPECT_EQ(vexa_mdl_get_initialized(), 0);
    // vexa_module_init brings it back whole.
    EXPECT_EQ(vexa_module_init(), 0);
    EXPECT_EQ(cpr_zlib_loaded(), 1);
}

TEST_F(VexaStartup, RacingThreadsBringItUpOnce)
{
    for (int round = 0; round < 20; round++) {
        take_down();
        std::atomic<bool> go{false};
        std::vector<int32_t> rc(2, 99);
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; t++) {
            threads.emplace_back([&go, &rc, t] {
                while (!go.load()) {
                }
                rc[t] = vexa_module_init();
            });
        }
        go = true;
        for (auto& th : threads) {
            th.join();
        }
        EXPECT_EQ(rc[0], 0);
        EXPECT_EQ(rc[1], 0);
        EXPECT_EQ(ref_count(), 1);
    }
}

TEST_F(VexaStartup, RacingDeinitsTakeItDownOnce)
{
    // Two threads that both see the library up must not count it below zero, or
    // no later start-up could begin.
    for (int round = 0; round < 20; round++) {
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; t++) {
            threads.emplace_back([&go] {
                while (!go.load()) {
                }
                vexa_deinit();
            });
        }
        go = true;
        for (auto& th : threads) {
            th.join();
        }
        EXPECT_EQ(ref_count(), 0);
        EXPECT_EQ(vexa_module_init(), 0);
        EXPECT_EQ(ref_count(), 1);
    }
}

}  // namespace
