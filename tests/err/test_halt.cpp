/*
 * Checks what the program prints and logs when it halts, when a console print is switched on or
 * off, and when an internal check fails. The log goes to a new temporary directory, which is set
 * before the call under test, read back afterwards and removed at the end. The log directory and
 * the console switch are process-wide, so the tests put them back.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "log/elog_priv.h"
#include "xq/elog.h"
#include "xq/err.h"

namespace {

// A file that cannot be opened gives an empty string, so the searches in the caller fail and no
// exception is thrown.
std::string
read_file(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(HaltDeathTest, PrintsLineEndsProcessAndLogsFatal)
{
    // The child forks from here, so it writes into this directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/xq_halt_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    elog_dll_var_init(1, 0, "halttest", "halttest", 0, 0);
    elog_dll_set_log_dir(dir.c_str());
    aq_print_set_enable(0);  // the halt line ignores the console switch

    // The message is text, not a format: "%s%n" must come out as it stands.
    EXPECT_DEATH(xq_sys_halt("lock broken %s%n", -1),
                 "\\[FATAL\\] halttest P[0-9]+ T[0-9]+ System halt: lock broken %s%n, code -1");
    EXPECT_DEATH(xq_sys_halt_low_inner("blob data format invalid", -1, 1, 55),
                 "blob data format invalid, code -1, tag 55");

    // The parent asks for the path itself. It is the child's file, since the directory and name
    // were set before the fork.
    char path[512];
    ASSERT_EQ(elog_get_file_path(path, sizeof(path)), 1);
    std::string log = read_file(path);
    EXPECT_NE(log.find("[FATAL] halttest"), std::string::npos) << log;
    EXPECT_NE(log.find("lock broken %s%n, code -1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("blob data format invalid"), std::string::npos) << log;

    elog_dll_set_log_dir(nullptr);
    // The file goes first, because rmdir removes empty directories only.
    unlink(path);
    rmdir(dir.c_str());
}

}  // namespace

namespace {

TEST(Console, StandardStreamsOnlyWhenEnabled)
{
    aq_print_set_enable(0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // While switched off the print returns 0; the same call below returns 6, the length of "out 2"
    // with its line end.
    EXPECT_EQ(aq_printf_inner("out %d\n", 1), 0);
    EXPECT_EQ(aq_fprintf_inner(stderr, "err %d\n", 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Any other stream is written whatever the switch.
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(aq_fprintf_inner(f, "file %s", "x"), 6);
    // A stream must be repositioned between writing to it and reading from it.
    rewind(f);
    char buf[16] = {};
    ASSERT_NE(fgets(buf, sizeof(buf), f), nullptr);
    EXPECT_STREQ(buf, "file x");
    fclose(f);

    aq_print_set_enable(1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(aq_printf_inner("out %d\n", 2), 6);
    EXPECT_EQ(aq_fprintf_inner(stderr, "err %d\n", 2), 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out 2\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "err 2\n");
    aq_print_set_enable(0);
}

TEST(FailedCheck, LoggedWithTimeStamp)
{
    char tmpl[] = "/tmp/xq_chk_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    elog_dll_var_init(1, 0, "chktest", "chktest", 0, 0);
    elog_dll_set_log_dir(tmpl);
    err_none_ex("bdta3.cpp", 812);
    char path[512];
    ASSERT_EQ(elog_get_file_path(path, sizeof(path)), 1);
    std::string log = read_file(path);
    EXPECT_NE(log.find("[ERROR] chktest"), std::string::npos) << log;
    EXPECT_NE(log.find("Internal check failed at bdta3.cpp:812\n"), std::string::npos) << log;
    // The year takes the first four characters, so the first dash of the date is at index 4.
    EXPECT_EQ(log[4], '-');  // starts with the date
    elog_dll_set_log_dir(nullptr);
    unlink(path);
    rmdir(tmpl);
}

}  // namespace
