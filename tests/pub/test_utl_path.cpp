/*
 * Runs the path, environment and system-name helpers over tables of literal cases and compares
 * results, return codes and the contents of the output buffers. Where a result depends on the
 * process, such as the working directory, the expected value comes from the matching system call.
 * Several helpers signal success differently, some with 1 and utl_path_get_dir with 0, so the
 * tests check the codes as strictly as the text. Buffer sizes are probed at the exact fit and one
 * byte below it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "env_guard.h"
#include "xq/utl.h"

namespace {

TEST(UtlPath, EnvironmentValues)
{
    // The longest value accepted is 256 characters, which with the zero byte fills the 257-byte
    // buffers below; 257 characters count as not found.
    const std::string long_value(257, 'h');
    const std::string max_value(256, 'h');
    struct Case {
        const char* value;
        int found;
    };
    const Case cases[] = {
        {"/opt/xq", 1}, {"", 0}, {nullptr, 0}, {max_value.c_str(), 1}, {long_value.c_str(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        EnvGuard home("XQ_HOME", c.value);
        EnvGuard svc("XQ_SVC_PATH", c.value);
        // Filled beforehand to show that a failed lookup leaves the caller's buffer alone.
        char buf[257] = "untouched";
        EXPECT_EQ(get_env_xqhome(buf), c.found);
        EXPECT_STREQ(buf, c.found ? c.value : "untouched");
        char buf2[257] = "untouched";
        EXPECT_EQ(get_env_xqsvc_path(buf2), c.found);
        EXPECT_STREQ(buf2, c.found ? c.value : "untouched");
    }
}

TEST(UtlPath, CurrentDirEndsWithSlash)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // At the root getcwd already ends in '/', so no second one is expected.
    std::string expect = std::string(cwd) + (std::string(cwd) == "/" ? "" : "/");
    char buf[4096];
    ASSERT_EQ(get_current_dir(buf, sizeof(buf)), 1);
    EXPECT_EQ(buf, expect);
    /* Exactly room for the text, its '/' and the zero byte; one less fails. */
    EXPECT_EQ(get_current_dir(buf, (uint32_t)expect.size() + 1), 1);
    EXPECT_EQ(get_current_dir(buf, (uint32_t)expect.size()), 0);
}

TEST(UtlPath, CutAndSplit)
{
    struct Case {
        const char* path;
        const char* file; /* utl_cut_path */
        const char* dir; /* utl_cut_path_filename; null: the working directory */
        const char* dir_fs; /* utl_path_get_dir, '/' only */
    };
    // The two directory helpers differ: for "/c.txt" one keeps "/" and the other leaves "", and
    // only the first splits at '\\' or after a leading '+' or '$'.
    const Case cases[] = {
        {"/a/b/c.txt", "c.txt", "/a/b", "/a/b"}, {"a\\b\\c.txt", "c.txt", "a\\b", "a\\b\\c.txt"},
        {"/a/b/", "", "/a/b", "/a/b"},           {"/c.txt", "c.txt", "/", ""},
        {"c.txt", "c.txt", nullptr, "c.txt"},    {"+DATA", "+DATA", "+", "+DATA"},
        {"$dfs", "$dfs", "$", "$dfs"},           {"+DATA/f.dbf", "f.dbf", "+DATA", "+DATA"},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char out[4096];
        ASSERT_EQ(utl_cut_path(c.path, out), 1);
        EXPECT_STREQ(out, c.file);
        ASSERT_EQ(utl_cut_path_filename(c.path, out), 1);
        EXPECT_STREQ(out, c.dir != nullptr ? c.dir : cwd);
        ASSERT_EQ(utl_path_get_dir(c.path, out, sizeof(out)), 0);
        EXPECT_STREQ(out, c.dir_fs);
    }
    char out[8];
    EXPECT_EQ(utl_cut_path(nullptr, out), 0);
    EXPECT_EQ(utl_cut_path_filename(nullptr, out), 0);
    EXPECT_EQ(utl_path_get_dir("/abcdef/x", out, 7), -6108); /* "/abcdef" needs 8 */
    EXPECT_EQ(utl_path_get_dir("/abcdef/x", out, 8), 0);
    EXPECT_STREQ(out, "/abcdef");
    EXPECT_EQ(utl_path_get_dir(nullptr, out, 8), -6108);

    struct EndCase {
        const char* path;
        uint32_t before;
        const char* after;
    };
    // At most one trailing separator goes, so "a//" becomes "a/", and a lone "/" stays. The return
    // value is the length before the cut: 5 for "/a/b/".
    const EndCase ends[] = {
        {"/a/b/", 5, "/a/b"}, {"/a/b\\", 5, "/a/b"}, {"/a/b", 4, "/a/b"},
        {"/", 1, "/"},        {"a//", 3, "a/"},      {"", 0, ""},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.path);
        char buf[16];
        // The cut is made in place, so each literal is first copied to writable memory.
        strcpy(buf, e.path);
        EXPECT_EQ(cut_path_end_dir(buf), e.before);
        EXPECT_STREQ(buf, e.after);
    }
}

TEST(UtlPath, AbsoluteForms)
{
    struct Case {
        const char* path;
        int absolute;
        int absolute_ex;
        int windows;
        int valid_absolute;
    };
    // The last column does not follow from the first: "/" is absolute yet gets 0, while "rel/x" is
    // relative yet gets 1.
    const Case cases[] = {
        {"/opt/xq", 1, 1, 0, 1},  {"/", 1, 1, 0, 0},       {"/./..//", 1, 1, 0, 0},
        {"+DATA", 1, 1, 0, 1},    {"$dfs/x", 1, 1, 0, 1},  {"rel/x", 0, 0, 0, 1},
        {"C:\\data", 0, 1, 1, 1}, {"d:/data", 0, 1, 1, 1}, {"\\\\server\\share", 0, 1, 1, 1},
        {"C:data", 0, 0, 0, 1},   {"", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_absolute_dir(c.path), c.absolute);
        utl_abs_dir ex = utl_is_absolute_dir_ex(c.path);
        EXPECT_EQ(ex.is_absolute, c.absolute_ex);
        EXPECT_EQ(ex.is_windows, c.windows);
        EXPECT_EQ(is_valid_absolute_path(c.path), c.valid_absolute);
    }
    EXPECT_EQ(is_absolute_dir(nullptr), 0);
    EXPECT_EQ(utl_is_absolute_dir_ex(nullptr).is_absolute, 0);
    EXPECT_EQ(is_valid_absolute_path(nullptr), 0);
}

TEST(UtlPath, SystemNames)
{
    char os[64];
    ASSERT_EQ(xq_get_os(os, sizeof(os)), 1);
    EXPECT_STREQ(os, "Linux");
    EXPECT_EQ(xq_get_os(os, 5), 0); /* "Linux" needs 6 */
    EXPECT_STREQ(os, "");

    char login[129];
    // With no zero byte in the buffer beforehand, the terminator has to come from the call; 129
    // bytes hold 128 characters and that byte.
    memset(login, 'X', sizeof(login));
    utl_get_os_login_name(login);
    EXPECT_GT(strlen(login), 0u);
    EXPECT_LE(strlen(login), 128u);

    char* text = utl_strerror(ENOENT);
    EXPECT_STREQ(text, strerror(ENOENT));
    utl_strerror_free(text);
    EXPECT_GT(strlen(utl_strerror(99999)), 0u);
}

}  // namespace
