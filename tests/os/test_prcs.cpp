/*
 * Checks the current process's id, name and executable path, the log directory derived from that
 * path, and a plain heap allocation. The expected strings need the test binary to be called
 * test_os.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>

#include "xq/os.h"

TEST(Process, IdNameAndPaths)
{
    EXPECT_EQ(os_prcs_get_cur_id(), (int32_t)getpid());

    char name[OS_PRCS_PATH_SIZE] = "";
    EXPECT_EQ(os_prcs_get_name(os_prcs_get_cur_id(), name, 0), 0);
    EXPECT_STREQ(name, "test_os");
    EXPECT_EQ(os_prcs_get_name(0, name, 0), 0);
    EXPECT_STREQ(name, "test_os");

    char path[OS_PRCS_PATH_SIZE] = "";
    ASSERT_EQ(os_prcs_get_real_path(path), 1);
    std::string real(path);
    // Stops the test on a shorter path, whose size minus the suffix would wrap around in the
    // substr below.
    ASSERT_GT(real.size(), strlen("/test_os"));
    EXPECT_EQ(real.substr(real.size() - strlen("/test_os")), "/test_os");

    /* <dir>/tests/os/test_os gives <dir>/log/ (two levels above the executable). */
    std::string up2 = real.substr(0, real.rfind('/'));
    // The second cut drops the binary's own folder: /a/b/c/test_os leaves /a/b, so /a/b/log/ is
    // expected.
    up2 = up2.substr(0, up2.rfind('/'));
    char log[OS_PRCS_PATH_SIZE] = "";
    os_prcs_get_log_path(log);
    EXPECT_EQ(std::string(log), up2 + "/log/");
}

TEST(Process, NameOfMissingProcessIs100)
{
    char name[OS_PRCS_PATH_SIZE] = "unchanged";
    /* Above the kernel's largest process id, so it can never exist. */
    EXPECT_EQ(os_prcs_get_name(0x7FFFFFFF, name, 0), 100);
}

TEST(OsHeap, AllocatesAndFreesNull)
{
    void* p = os_malloc(64);
    ASSERT_NE(p, nullptr);
    memset(p, 0xA5, 64);
    os_free(p);
    os_free(nullptr);
}
