/*
 * Runs the operating-system layer against real files, folders, pipes and devices: creating,
 * reading, extending, copying and listing, path rules, checksums, storage backends, and opens that
 * judge who owns or can change what a name leads to. A fixture gives a test its own folder and
 * sends the event log into it, so a failure can be checked by its return value and by the number
 * of log lines. Tables of cases drive the wider checks. The umask, the working folder and the
 * backend tables are process-wide and are put back by the tests that change them.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "xq/elog.h"
#include "xq/os.h"
#include "xq/os_safe.h"
#include "../support/other_user.h"
#include "../support/planted_files.h"

namespace fs = std::filesystem;

namespace {

/* A fresh directory per test; the event log writes into its "log" folder so each
 * test can count the lines its failures wrote. */
class FileTest : public ::testing::Test {
protected:
    // mkdtemp writes the chosen name into its argument, so the template must be a writable array.
    // The log folder has to exist before the log is pointed at it, and a failed ASSERT here keeps
    // the test body from running.
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_os_file_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        log_dir_ = dir_ + "/log";
        ASSERT_EQ(mkdir(log_dir_.c_str(), 0755), 0);
        elog_dll_set_elog_flag(0);
        elog_dll_set_log_dir(log_dir_.c_str());
    }
    // The log is turned away from the folder first, so nothing is written there while it is
    // deleted. The owner's rights are added back on the top folder only, and the error_code forms
    // keep a failed clean-up from throwing.
    void TearDown() override
    {
        elog_dll_set_log_dir(nullptr);
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Adds up the lines of all files in the log folder, whatever their names. Tests either expect
    // a total since SetUp or compare the counts taken before and after a call.
    int log_lines() const
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(log_dir_)) {
            std::ifstream in(e.path());
            std::string line;
            while (std::getline(in, line)) {
                n++;
            }
        }
        return n;
    }

    std::string log_text() const
    {
        std::string all;
        for (const auto& e : fs::directory_iterator(log_dir_)) {
            std::ifstream in(e.path());
            all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }

    // Empties an existing file and follows a link at the name. A failed open is not reported, so a
    // wrong path shows up only in later checks.
    static void write_file(const std::string& p, const std::string& data)
    {
        std::ofstream out(p, std::ios::binary);
        out << data;
    }

    // A file that cannot be opened gives an empty string, the same as an empty file.
    static std::string read_file(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string dir_;
    std::string log_dir_;
};

/* Sets an environment variable for one scope and restores the previous value. */
class EnvGuard {
public:
    // The old value is copied, because the pointer from getenv may not survive the setenv that
    // follows. A null value unsets the variable for the scope, and had_ tells a variable that was
    // unset from one that was empty.
    EnvGuard(const char* name, const char* value) : name_(name)
    {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvGuard()
    {
        if (had_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// A failed fcntl, for example on a closed descriptor, counts as not close-on-exec.
bool
is_cloexec(int fd)
{
    int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

}  // namespace

TEST_F(FileTest, CreateWriteReadTruncateDeleteRoundTrip)
{
    std::string p = path("data.bin");
    EXPECT_EQ(os_file_is_exist(p.c_str()), 0);

    int32_t fd = os_file_create_normal(p.c_str());
    ASSERT_GE(fd, 0);
    const char text[] = "0123456789abcdef";
    int32_t written = 0;
    ASSERT_EQ(os_file_write_normal(fd, text, 16, &written), 1);
    EXPECT_EQ(written, 16);
    EXPECT_EQ(os_file_flush(fd), 1);
    EXPECT_EQ(os_file_size_in_bytes(fd), 16);
    EXPECT_EQ(os_file_is_exist(p.c_str()), 1);

    char buf[16] = {};
    // Six bytes from offset 4 are "456789", and writing "XY" at offset 2 turns the start into
    // "01XY". The truncation to 5 bytes then leaves "01XY4" for the reopened file.
    ASSERT_EQ(os_file_read_by_offset_normal(fd, 4, buf, 6), 1);
    EXPECT_EQ(std::string(buf, 6), "456789");
    ASSERT_EQ(os_file_write_by_offset_normal(fd, 2, "XY", 2), 1);
    ASSERT_EQ(os_file_read_by_offset(fd, 0, buf, 4), 1);
    EXPECT_EQ(std::string(buf, 4), "01XY");

    ASSERT_EQ(os_file_trunc_normal(fd, 5), 1);
    EXPECT_EQ(os_file_size_in_bytes(fd), 5);
    EXPECT_EQ(os_file_close_normal(fd), 1);

    /* Sequential reads from the start of a reopened file, then the end. */
    fd = os_file_open_normal(p.c_str());
    ASSERT_GE(fd, 0);
    int32_t count = 0;
    // Asking for 16 bytes of a 5-byte file succeeds with a count of 5. The end of the file is a
    // success with count 0, not a failure.
    ASSERT_EQ(os_file_read_normal(fd, buf, sizeof buf, &count), 1);
    EXPECT_EQ(std::string(buf, (size_t)count), "01XY4");
    ASSERT_EQ(os_file_read_normal(fd, buf, sizeof buf, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(os_file_close_normal_ex(fd), 1);

    /* Creating over an existing file empties it. */
    fd = os_file_create_normal(p.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os_file_size_in_bytes(fd), 0);
    EXPECT_EQ(os_file_close(fd), 1);

    EXPECT_EQ(os_file_delete(p.c_str()), 1);
    EXPECT_EQ(os_file_is_exist(p.c_str()), 0);
    // No step above logs, not even the question whether an absent file exists.
    EXPECT_EQ(log_lines(), 0);
}

TEST_F(FileTest, PositionalReadsStopAtEndOfFile)
{
    std::string p = path("short.bin");
    write_file(p, "0123456789");
    int32_t fd = os_file_open_normal_ex(p.c_str());
    ASSERT_GE(fd, 0);

    char buf[32];
    // Starts at 99 so that the counts below are known to come from the call.
    uint32_t count = 99;
    // Ten bytes are wanted at offset 6 of a 10-byte file: 4 remain, so the count is 4 and the call
    // still succeeds. Offset 50 lies past the end and gives 0.
    ASSERT_EQ(os_file_read_by_offset_normal_ex(fd, 6, buf, 10, &count), 1);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    ASSERT_EQ(os_file_read_by_offset_normal_ex(fd, 50, buf, 10, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(log_lines(), 0);

    /* The all-or-nothing forms fail on the short read and say so once. */
    EXPECT_EQ(os_file_read_by_offset_normal(fd, 6, buf, 10), 0);
    EXPECT_EQ(log_lines(), 1);
    EXPECT_EQ(os_file_read_by_offset(fd, 6, buf, 10), 0);
    EXPECT_EQ(log_lines(), 2);

    // A negative offset is refused rather than counted from the end.
    EXPECT_EQ(os_file_read_by_offset_normal(fd, -1, buf, 1), 0);
    EXPECT_EQ(os_file_close_normal(fd), 1);
}

TEST_F(FileTest, ExtendFillsWithZeros)
{
    // Both extend modes must give the same size and the same zeros. The switch outlives the test,
    // so it is set to 0 after the loop.
    for (int32_t fast : {0, 1}) {
        SCOPED_TRACE(fast);
        os_dll_set_fast_extend_with_ds(fast);
        std::string p = path("ext" + std::to_string(fast));
        write_file(p, "abc");
        int32_t fd = os_file_open_normal(p.c_str());
        ASSERT_GE(fd, 0);
        // The size becomes offset plus length, 100000 + 50. The bytes between the old end at 3 and
        // the offset have to be zero too.
        ASSERT_EQ(os_file_extend_fast_ex(fd, 100000, 50), 1);
        EXPECT_EQ(os_file_size_in_bytes(fd), 100050);
        /* Already long enough: nothing changes. */
        ASSERT_EQ(os_file_extend_fast_ex(fd, 10, 10), 1);
        EXPECT_EQ(os_file_size_in_bytes(fd), 100050);
        EXPECT_EQ(os_file_extend_fast_ex(fd, -1, 10), 0);
        os_file_close_normal(fd);

        std::string data = read_file(p);
        ASSERT_EQ(data.size(), 100050u);
        EXPECT_EQ(data.substr(0, 3), "abc");
        EXPECT_EQ(data.find_first_not_of('\0', 3), std::string::npos);
    }
    os_dll_set_fast_extend_with_ds(0);
}

TEST_F(FileTest, FailuresReturnNoHandleAndLogOneLine)
{
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    std::string missing = path("missing.bin");
    std::string in_missing_dir = path("nodir/x.bin");
    std::string too_long = path(std::string(300, 'n'));
    std::string sub = path("sub");

    // Results of different widths are widened to int64_t so that one table can hold handles, 0 or
    // 1 answers and a 64-bit size. The lambdas refer to the strings above, which outlive the loop.
    struct Case {
        const char* name;
        std::function<int64_t()> call;
        int64_t expected;
    };
    const Case cases[] = {
        {"open missing", [&] { return (int64_t)os_file_open_normal(missing.c_str()); }, -1},
        {"open_ex missing", [&] { return (int64_t)os_file_open_normal_ex(missing.c_str()); }, -1},
        {"open directory", [&] { return (int64_t)os_file_open_normal(sub.c_str()); }, -1},
        {"open_ex directory", [&] { return (int64_t)os_file_open_normal_ex(sub.c_str()); }, -1},
        {"open_real directory",
         [&] {
             // The file name and number given here must appear in the log, as checked after the
             // loop.
             return (int64_t)os_file_open_real(sub.c_str(), OS_FILE_MODE_READ_WRITE, 0, "f.c", 7);
         },
         -1},
        {"open too long", [&] { return (int64_t)os_file_open_normal(too_long.c_str()); }, -1},
        {"create too long", [&] { return (int64_t)os_file_create_normal(too_long.c_str()); }, -1},
        {"create in missing dir",
         [&] { return (int64_t)os_file_create_normal(in_missing_dir.c_str()); }, -1},
        {"delete missing", [&] { return (int64_t)os_file_delete(missing.c_str()); }, 0},
        {"delete directory", [&] { return (int64_t)os_file_delete(sub.c_str()); }, 0},
        {"close no handle", [&] { return (int64_t)os_file_close_normal(-1); }, 0},
        {"size no handle", [&] { return os_file_size_in_bytes(-1); }, -1},
        {"read no handle",
         [&] {
             // Two results are folded into one: 0 only if the call fails and also sets the count
             // to -1, 99 for anything else.
             char b[4];
             int32_t n = 0;
             int32_t rc = os_file_read_normal(-1, b, 4, &n);
             return rc == 0 && n == -1 ? (int64_t)0 : (int64_t)99;
         },
         0},
        {"trunc no handle", [&] { return (int64_t)os_file_trunc_normal(-1, 0); }, 0},
        {"copy missing",
         [&] { return (int64_t)os_file_copy(missing.c_str(), path("c").c_str(), 0); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is taken afresh for each case, so a case that logs twice or not at all is
        // named by its trace.
        int before = log_lines();
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_EQ(log_lines(), before + 1);
    }
    EXPECT_NE(log_text().find("[f.c:7]"), std::string::npos);
    EXPECT_EQ(os_file_is_exist(in_missing_dir.c_str()), 0);
}

TEST_F(FileTest, PermissionFallbacksAndRefusals)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    std::string ro = path("ro.txt");
    write_file(ro, "read me");
    ASSERT_EQ(chmod(ro.c_str(), 0444), 0);

    /* Read-write is refused, so the file opens read-only. */
    int32_t fd = os_file_open_normal(ro.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    // The fallback hands out a valid handle; the lack of write access shows only when a write
    // fails.
    EXPECT_EQ(os_file_write_by_offset_normal(fd, 0, "x", 1), 0);
    os_file_close_normal(fd);

    fd = os_file_open_real(ro.c_str(), OS_FILE_MODE_READ_WRITE, 0, __FILE__, __LINE__);
    ASSERT_GE(fd, 0);
    os_file_close(fd);

    // With no permission bits at all, opening read-only fails as well, and the whole call still
    // writes a single log line.
    ASSERT_EQ(chmod(ro.c_str(), 0), 0);
    int before = log_lines();
    EXPECT_EQ(os_file_open_normal(ro.c_str()), -1);
    EXPECT_EQ(log_lines(), before + 1);

    std::string locked = path("locked");
    // Mode 0555 lets the folder be entered but nothing be made in it, so both a file and a nested
    // folder fail.
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    EXPECT_EQ(os_file_create_normal((locked + "/f").c_str()), -1);
    EXPECT_EQ(os_dir_create((locked + "/a/b").c_str()), 0);
}

TEST_F(FileTest, EveryDescriptorIsCloseOnExec)
{
    std::string p = path("f.txt");
    write_file(p, "x");
    write_file(path("g.log"), "y");

    // The five opens stand first and are closed by index later. The two pipe ends follow and are
    // left to os_pipe_close, which would otherwise close descriptors that are already gone.
    std::vector<std::pair<std::string, int32_t>> fds = {
        {"open_normal", os_file_open_normal(p.c_str())},
        {"open_normal_ex", os_file_open_normal_ex(p.c_str())},
        {"open_real", os_file_open_real(p.c_str(), OS_FILE_MODE_READ_WRITE, 0, __FILE__, __LINE__)},
        {"create_normal", os_file_create_normal(path("n1").c_str())},
        {"create_with_copy",
         os_file_create_with_copy(nullptr, path("n2").c_str(), 4096, OS_FILE_MODE_READ_WRITE, 0,
                                  OS_FILE_PERM_DEFAULT, 0, 1, 0)},
    };
    os_pipe pipe;
    ASSERT_EQ(os_pipe_create(&pipe), 1);
    fds.push_back({"pipe read", pipe.read_fd});
    fds.push_back({"pipe write", pipe.write_fd});
    for (const auto& [name, fd] : fds) {
        SCOPED_TRACE(name);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(is_cloexec(fd));
    }

    /* A listing holds a descriptor while it is open: find it among ours. */
    char entry[OS_PATH_BUF_SIZE];
    // The test does not get the listing's descriptor from the handle, so it is looked up in
    // /proc/self/fd by the folder its entry points at. The listing must stay open during the scan,
    // and it needs a match for ".log", hence g.log.
    os_dir_handle* h = os_dir_get_first_file(dir_.c_str(), ".log", entry);
    ASSERT_NE(h, nullptr);
    int checked = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target == fs::path(dir_)) {
            EXPECT_TRUE(is_cloexec(atoi(e.path().filename().c_str())));
            checked++;
        }
    }
    // Without this the loop could pass having found nothing to check.
    EXPECT_GE(checked, 1);
    os_dir_close(h);

    for (size_t i = 0; i < 5; i++) {
        os_file_close(fds[i].second);
    }
    os_pipe_close(&pipe);
    // With both fields at -1, a later call on the pipe does not hit a descriptor number that has
    // been given out again.
    EXPECT_EQ(pipe.read_fd, -1);
    EXPECT_EQ(pipe.write_fd, -1);
}

TEST_F(FileTest, CreateAtSizeAndGenericOpen)
{
    std::string p = path("sized.dat");
    int32_t fd = os_file_create_with_copy(nullptr, p.c_str(), 8192, OS_FILE_MODE_READ_WRITE, 0,
                                          0600, 0, 1, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os_file_size_in_bytes(fd), 8192);
    // Offset 8190 plus 2 ends exactly at 8192, so the size stays and the first non-zero byte of
    // the file is at 8190.
    EXPECT_EQ(os_file_write_by_offset(fd, 8190, "zz", 2), 1);
    EXPECT_EQ(os_file_close_normal(fd), 1);
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string data = read_file(p);
    EXPECT_EQ(data.find_first_not_of('\0'), 8190u);

    fd = os_file_create_with_init(nullptr, path("init.dat").c_str(), 1000, OS_FILE_MODE_READ_WRITE,
                                  0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os_file_size_in_bytes(fd), 1000);
    os_file_close(fd);

    /* Direct I/O is not taken by every file system: the open falls back. */
    for (int32_t flag : {0, OS_FILE_FLAG_DIRECT, OS_FILE_FLAG_SYNC}) {
        SCOPED_TRACE(flag);
        fd = os_file_open_real(p.c_str(), OS_FILE_MODE_READ_WRITE, flag, __FILE__, __LINE__);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
        EXPECT_EQ(os_file_close(fd), 1);
    }
    fd = os_file_open_real(p.c_str(), OS_FILE_MODE_READ, 0, __FILE__, __LINE__);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    os_file_close(fd);

    EXPECT_EQ(os_file_trunc(p.c_str(), -1, 0), 0);
    EXPECT_EQ(os_file_create_with_copy(nullptr, path("neg").c_str(), -1, OS_FILE_MODE_READ_WRITE, 0,
                                       OS_FILE_PERM_DEFAULT, 0, 1, 0),
              -1);
    // Exactly two lines, for the negative truncation and the negative size. A fallback in the flag
    // loop above therefore has to be silent.
    EXPECT_EQ(log_lines(), 2);
}

TEST_F(FileTest, CopyKeepsContentAndHonoursExistingTarget)
{
    std::string src = path("src.ini");
    std::string dst = path("dst.ini");
    // 1 MiB plus 4097 bytes is no multiple of a usual buffer size, so a copy in pieces has to
    // handle a short last one. The single 'X' would reveal data put at the wrong offset.
    std::string content((1 << 20) + 4097, 'q');
    content[12345] = 'X';
    write_file(src, content);
    ASSERT_EQ(chmod(src.c_str(), 0640), 0);

    ASSERT_EQ(os_file_copy(src.c_str(), dst.c_str(), 1), 1);
    EXPECT_EQ(read_file(dst), content);
    struct stat st;
    ASSERT_EQ(stat(dst.c_str(), &st), 0);
    // The target takes the source's permission bits, 0640, and not some default.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // With 1 as the last argument an existing target is left alone and the call fails; with 0 it
    // is replaced.
    write_file(dst, "older");
    EXPECT_EQ(os_file_copy(src.c_str(), dst.c_str(), 1), 0);
    EXPECT_EQ(read_file(dst), "older");
    ASSERT_EQ(os_file_copy(src.c_str(), dst.c_str(), 0), 1);
    EXPECT_EQ(read_file(dst), content);

    /* A copy onto itself must not empty the file first. */
    ASSERT_EQ(os_file_copy(src.c_str(), src.c_str(), 0), 1);
    EXPECT_EQ(read_file(src), content);
}

TEST(PathRules, ValidityKindsAndPostfix)
{
    // With the slash these are 256 and 257 characters: the longest path accepted and the first one
    // refused.
    const std::string at_limit = "/" + std::string(255, 'a');
    const std::string over_limit = "/" + std::string(256, 'a');
    // Flag 1 refuses a path ending in a slash or in ".."; flag 0 lets the trailing slash and "."
    // pass. A semicolon, newline, pipe or asterisk is refused in ordinary paths. A leading '+'
    // selects ASM and "$/" DFS, while "$HOME/x" stays ordinary. The postfix is compared with its
    // case at the very end of the name, so .ini, .log and .txt count, but .TXT, .log.gz and .ctl
    // do not.
    struct Case {
        std::string path;
        int32_t flag;
        int32_t valid;
        int32_t raw;
        int32_t type;
        int32_t postfix;
    };
    const Case cases[] = {
        {"/opt/xq/data/xq.ini", 1, 1, 1, OS_FILE_TYPE_NORMAL, 1},
        {"relative/trace.log", 1, 1, 1, OS_FILE_TYPE_NORMAL, 1},
        {"notes.txt", 1, 1, 1, OS_FILE_TYPE_NORMAL, 1},
        {"a.TXT", 1, 1, 1, OS_FILE_TYPE_NORMAL, 0},
        {"archive.log.gz", 1, 1, 1, OS_FILE_TYPE_NORMAL, 0},
        {"/opt/v1.2/readme", 1, 1, 1, OS_FILE_TYPE_NORMAL, 0},
        {"/opt/xq/", 0, 1, 1, OS_FILE_TYPE_NORMAL, 0},
        {"/opt/xq/", 1, 0, 0, OS_FILE_TYPE_NORMAL, 0},
        {"/opt/xq/..", 1, 0, 0, OS_FILE_TYPE_NORMAL, 0},
        {".", 0, 1, 1, OS_FILE_TYPE_NORMAL, 0},
        {"", 1, 0, 0, OS_FILE_TYPE_NORMAL, 0},
        {"/a;b", 1, 0, 0, OS_FILE_TYPE_NORMAL, 0},
        {"/a\nb", 1, 0, 0, OS_FILE_TYPE_NORMAL, 0},
        {"/a|b", 1, 0, 0, OS_FILE_TYPE_NORMAL, 0},
        {"/a*b", 1, 0, 0, OS_FILE_TYPE_NORMAL, 0},
        {at_limit, 1, 1, 1, OS_FILE_TYPE_NORMAL, 0},
        {over_limit, 1, 0, 0, OS_FILE_TYPE_NORMAL, 0},
        {"+DATA/xq/ctl.ini", 1, 1, 1, OS_FILE_TYPE_ASM, 1},
        {"+DATA;odd", 1, 1, 1, OS_FILE_TYPE_ASM, 0},
        {"$/dfs/xq.ctl", 1, 1, 1, OS_FILE_TYPE_DFS, 0},
        {"$HOME/x", 1, 1, 1, OS_FILE_TYPE_NORMAL, 0},
        {"+" + std::string(256, 'g'), 1, 0, 0, OS_FILE_TYPE_ASM, 0},
        {"/dev/null", 1, 1, 1, OS_FILE_TYPE_NORMAL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40) + " flag " + std::to_string(c.flag));
        EXPECT_EQ(is_valid_pathname(c.path.c_str(), c.flag), c.valid);
        EXPECT_EQ(is_valid_pathname_raw(c.path.c_str(), c.flag), c.raw);
        EXPECT_EQ(os_file_type_via_path(c.path.c_str()), c.type);
        EXPECT_EQ(os_file_check_postfix(c.path.c_str()), c.postfix);
        // The two yes-or-no questions must agree with the type already expected, so the table
        // needs no columns for them.
        EXPECT_EQ(os_file_path_is_asm(c.path.c_str()), c.type == OS_FILE_TYPE_ASM ? 1 : 0);
        EXPECT_EQ(os_file_path_is_dfs(c.path.c_str()), c.type == OS_FILE_TYPE_DFS ? 1 : 0);
    }
    EXPECT_EQ(is_valid_pathname(nullptr, 1), 0);
    EXPECT_EQ(is_valid_pathname_raw(nullptr, 1), 0);
    EXPECT_EQ(os_file_check_postfix(nullptr), 0);
    // A '$' alone is not enough; the slash after it belongs to the mark.
    EXPECT_EQ(os_file_path_is_dfs("$"), 0);
}

TEST(PathRules, KindOfHandle)
{
    // -1 means no handle, while -5, another negative number, belongs to ASM, and OS_DFS_HANDLE_BIT
    // marks a DFS handle. For a plain descriptor the object behind it decides: a character device
    // is raw, a regular file normal.
    EXPECT_EQ(os_file_type_via_id(-1), OS_FILE_TYPE_NONE);
    EXPECT_EQ(os_file_type_via_id(-5), OS_FILE_TYPE_ASM);
    EXPECT_EQ(os_file_type_via_id(OS_DFS_HANDLE_BIT | 3), OS_FILE_TYPE_DFS);
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    EXPECT_EQ(os_file_type_via_id(null_fd), OS_FILE_TYPE_RAW);
    close(null_fd);
    // The running test program is a regular file that does not have to be created first.
    int self = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(self, 0);
    EXPECT_EQ(os_file_type_via_id(self), OS_FILE_TYPE_NORMAL);
    close(self);
}

TEST_F(FileTest, ValidFileNameUnderProductHome)
{
    std::string home = path("home");
    ASSERT_EQ(os_dir_create((home + "/bin").c_str()), 1);
    write_file(home + "/bin/ca-cert.pem", "pem");
    write_file(path("here.pem"), "pem");
    std::string here = path("here.pem");

    struct Case {
        const char* home;
        std::string name;
        int32_t rc;
        std::string out;
    };
    // The cases keep pointers into h and hs, so both strings must live as long as the table.
    const std::string h = home;
    const std::string hs = home + "/";
    // A bare name is looked for in the bin folder under XQ_HOME, with or without a slash at the
    // end of that value. A full path that exists is returned unchanged and needs no variable. With
    // the variable unset or empty a bare name is not found.
    const Case cases[] = {
        {h.c_str(), "ca-cert.pem", 1, h + "/bin/ca-cert.pem"},
        {hs.c_str(), "ca-cert.pem", 1, h + "/bin/ca-cert.pem"},
        {h.c_str(), here, 1, here},
        {nullptr, here, 1, here},
        {nullptr, "ca-cert.pem", 0, ""},
        {"", "ca-cert.pem", 0, ""},
        {h.c_str(), "absent.pem", 0, ""},
        {h.c_str(), std::string(257, 'l'), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " " + c.name.substr(0, 30));
        // Scoped to the loop body, so each case sees only its own value of the variable.
        EnvGuard env("XQ_HOME", c.home);
        char out[OS_PATH_BUF_SIZE] = "";
        EXPECT_EQ(xq_get_valid_file_name(c.name.c_str(), out), c.rc);
        if (c.rc == 1) {
            EXPECT_EQ(std::string(out), c.out);
        }
    }

    /* The output may be the name's own buffer. */
    EnvGuard env("XQ_HOME", h.c_str());
    // The result is longer than the input and written over it, so the name must be taken from the
    // buffer before the buffer is overwritten.
    char same[OS_PATH_BUF_SIZE] = "ca-cert.pem";
    EXPECT_EQ(xq_get_valid_file_name(same, same), 1);
    EXPECT_EQ(std::string(same), h + "/bin/ca-cert.pem");

    /* The combined path may be 256 characters, not 257. */
    std::string prefix = h + "/bin/";
    for (size_t total : {(size_t)256, (size_t)257}) {
        SCOPED_TRACE(total);
        // The prefix uses up part of the total: the 22-character test folder plus "/home/bin/"
        // makes 32, so the two names have 224 and 225 characters.
        std::string name = std::string(total - prefix.size(), 'm');
        // Linux file systems commonly limit a single name to 255 bytes; a longer one could not be
        // created, and the case would then test something else.
        if (name.size() > 255) {
            GTEST_SKIP() << "temporary directory too short for the limit case";
        }
        write_file(prefix + name, "m");
        char out[OS_PATH_BUF_SIZE] = "";
        EXPECT_EQ(xq_get_valid_file_name(name.c_str(), out), total == 256 ? 1 : 0);
    }
}

TEST(Checksum, Vectors)
{
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    /* CRC-16/ARC of "987654321": the bytes are fed from the last one. */
    EXPECT_EQ(os_file_gen_checksum(digits, 9, 4), 0x800039D9u);
    // Methods 4 and 0 agree here: a 16-bit CRC with the top bit of the word set. Zero bytes of
    // input leave the CRC at 0, so only that bit remains.
    const uint8_t four[] = {1, 2, 3, 4};
    EXPECT_EQ(os_file_gen_checksum(four, 4, 4), 0x80009031u);
    EXPECT_EQ(os_file_gen_checksum(four, 4, 0), 0x80009031u);
    EXPECT_EQ(os_file_gen_checksum(four, 0, 4), 0x80000000u);

    std::vector<uint8_t> pattern;
    for (int r = 0; r < 2; r++) {
        for (int i = 0; i < 256; i++) {
            pattern.push_back((uint8_t)i);
        }
    }
    // Method 3 adds up each eighth byte: 0 + 8 + ... + 248 is 8 * 496 = 3968, and the pattern
    // comes twice, which gives 7936 = 0x1F00. The 9-byte call further down adds only bytes 0 and
    // 8.
    EXPECT_EQ(os_file_gen_checksum(pattern.data(), (uint32_t)pattern.size(), 3), 0x1F00u);
    /* Only bytes 0, 8, 16, ... count. */
    pattern[1] = 0xFF;
    EXPECT_EQ(os_file_gen_checksum(pattern.data(), (uint32_t)pattern.size(), 3), 0x1F00u);
    EXPECT_EQ(os_file_gen_checksum(pattern.data(), 9, 3), 8u);

    /* Page checksum: CRC-32 over the page without its last 8 bytes. */
    std::vector<uint8_t> page(digits, digits + 9);
    // Eight more bytes make up the tail that the page checksum leaves out. The result must be that
    // of the nine digits alone, 0xCBF43926, the well-known CRC-32 check value.
    page.insert(page.end(), {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4});
    EXPECT_EQ(os_file_gen_page_checksum(page.data(), 1, 17), 0xCBF43926u);
    EXPECT_EQ(os_file_gen_page_checksum_new(digits, 1, 9), 0xCBF43926u);
    // A page no longer than its 8-byte tail has nothing to sum and gives 0. Method 2 gives 0 as
    // well.
    EXPECT_EQ(os_file_gen_page_checksum(page.data(), 1, 8), 0u);
    EXPECT_EQ(os_file_gen_page_checksum(page.data(), 2, 17), 0u);
}

TEST_F(FileTest, ListingBySuffixSkipsDirectoriesAndLongPaths)
{
    // "log" and "blog" end in the same letters but lack the dot, so they must not match; a.LOG
    // must, because the suffix is compared without regard to case.
    for (const char* n : {"a.LOG", "b.log", "c.txt", "log", "blog"}) {
        write_file(path(n), "x");
    }
    // The folder d.log matches by name and is skipped all the same, while the link e.log counts
    // because it leads to a regular file.
    ASSERT_EQ(mkdir(path("d.log").c_str(), 0755), 0);
    ASSERT_EQ(symlink(path("b.log").c_str(), path("e.log").c_str()), 0);
    /* "dir/name" of exactly 256 characters is listed, 257 is not. */
    size_t room = 256 - dir_.size() - 1;
    std::string fits = std::string(room - 4, 'f') + ".log";
    std::string over = std::string(room - 3, 'o') + ".log";
    ASSERT_LE(over.size(), 255u);
    write_file(path(fits), "x");
    write_file(path(over), "x");

    std::set<std::string> seen;
    char name[OS_PATH_BUF_SIZE];
    // The first call opens the listing and also delivers the first name, hence the do-while loop.
    // When nothing matches or the folder is absent it returns null, as checked below.
    os_dir_handle* h = os_dir_get_first_file(dir_.c_str(), ".log", name);
    ASSERT_NE(h, nullptr);
    do {
        seen.insert(name);
    } while (os_dir_get_next_file(h, dir_.c_str(), ".log", name) == 1);
    // Asking again after the end is allowed and still answers 0.
    EXPECT_EQ(os_dir_get_next_file(h, dir_.c_str(), ".log", name), 0);
    os_dir_close(h);
    // Collected in a set, because folder entries come in no defined order.
    EXPECT_EQ(seen, (std::set<std::string>{"a.LOG", "b.log", "e.log", fits}));

    EXPECT_EQ(os_dir_get_first_file(dir_.c_str(), ".none", name), nullptr);
    EXPECT_EQ(os_dir_get_first_file(path("absent").c_str(), ".log", name), nullptr);
    os_dir_close(nullptr);

    /* No block devices in a plain directory; a missing one cannot be read. */
    char table[2 * OS_PATH_BUF_SIZE];
    // Starts at 99 to show that the 0 is written by the call.
    uint32_t count = 99;
    EXPECT_EQ(os_dir_get_raw_dev(dir_.c_str(), table, 2, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(os_dir_get_raw_dev(path("absent").c_str(), table, 2, &count), 0);
}

TEST_F(FileTest, DirectoryCreateEmptyAndDelete)
{
    std::string nested = path("a/b/c");
    EXPECT_EQ(os_dir_is_exist(nested.c_str()), 0);
    ASSERT_EQ(os_dir_create(nested.c_str()), 1);
    EXPECT_EQ(os_dir_is_exist(nested.c_str()), 1);
    EXPECT_EQ(os_path_is_dir(nested.c_str()), 1);
    // An existing folder is a success. os_dir_create_ex accepts it too while it is empty, but
    // fails and logs once it holds a file.
    EXPECT_EQ(os_dir_create(nested.c_str()), 1);
    EXPECT_EQ(os_dir_is_empty(nested.c_str()), 1);
    EXPECT_EQ(os_dir_create_ex(nested.c_str()), 1);

    write_file(nested + "/f", "x");
    EXPECT_EQ(os_dir_is_empty(nested.c_str()), 0);
    EXPECT_EQ(log_lines(), 0);
    EXPECT_EQ(os_dir_create_ex(nested.c_str()), 0);
    EXPECT_EQ(log_lines(), 1);
    // f is a file, so no folder can be made below it. The variant without log fails in the same
    // way, and the line count stays at 2.
    EXPECT_EQ(os_dir_create((nested + "/f/g").c_str()), 0);
    EXPECT_EQ(log_lines(), 2);
    EXPECT_EQ(os_dir_create_without_log((nested + "/f/g").c_str()), 0);
    EXPECT_EQ(log_lines(), 2);
    EXPECT_EQ(os_path_is_dir((nested + "/f").c_str()), 0);
    EXPECT_EQ(os_dir_create_ex(path("fresh").c_str()), 1);

    /* Deleting a tree removes links, never what they point at. */
    std::string outside = path("keep");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    write_file(outside + "/precious", "x");
    ASSERT_EQ(symlink(outside.c_str(), path("a/b/link").c_str()), 0);
    ASSERT_EQ(os_dir_delete_ex(path("a").c_str(), __FILE__, __LINE__), 1);
    EXPECT_EQ(os_dir_is_exist(path("a").c_str()), 0);
    EXPECT_EQ(os_file_is_exist((outside + "/precious").c_str()), 1);
    // The tree is already gone: deleting an absent folder is a success and logs nothing. A file
    // given in place of a folder is a failure with the third log line.
    EXPECT_EQ(os_dir_delete_ex(path("a").c_str(), __FILE__, __LINE__), 1);
    EXPECT_EQ(os_dir_delete_ex((outside + "/precious").c_str(), "x.c", 9), 0);
    EXPECT_EQ(log_lines(), 3);
}

namespace {

/* A storage-server stand-in that remembers what reached it. */
struct FakeAsm {
    // Static members, since the backend table holds plain function pointers and its functions get
    // no object. A test resets those it looks at.
    static inline int32_t opened;
    static inline int32_t read_at_calls;
    static inline int32_t init_ran;
    static int32_t is_exist(const char* path) { return strcmp(path, "+DG/ok") == 0; }
    static int32_t is_valid_path(const char* path, int32_t) { return strchr(path, '!') == nullptr; }
    // -7 is negative but not -1, so it is taken for an ASM handle and not for a failed open. close
    // and read_at answer 1 only for this number.
    static int32_t open(const char*, int32_t, int32_t) { return ++opened, -7; }
    static int32_t close(int32_t h) { return h == -7 ? 1 : 0; }
    static int32_t read_at(xqenv*, int32_t h, int64_t, void* buf, uint32_t len)
    {
        read_at_calls++;
        memset(buf, 'a', len);
        return h == -7 ? 1 : 0;
    }
    static int64_t size(int32_t) { return 4096; }
    static int32_t n_copy(int32_t, uint8_t* copies) { return *copies = 3, 0; }
    static int32_t sys_ver(void) { return 0x3001; }
    // Echoes the address into the error buffer, so the test can see host and port arrive without a
    // server.
    static int32_t connect(const char* host, int32_t port, int32_t, int32_t, char* err, int32_t len)
    {
        snprintf(err, (size_t)len, "connected to %s:%d", host, (int)port);
        return 0;
    }
    // Each leaves its own mark in init_ran, which tells the test which of the two was picked.
    static int32_t init_low(void) { return init_ran = 1, 0; }
    static int32_t init_high(void) { return init_ran = 2, 0; }
};

int32_t g_dfs_page;
// Records the size handed over, so the test can see when the setting reaches the installed table.
void
fake_dfs_page(uint32_t size)
{
    g_dfs_page = (int32_t)size;
}

}  // namespace

TEST(Backends, AnswerAsNotConnectedWithoutTable)
{
    // Clears both tables first, so the result does not depend on which tests ran before.
    os_file_backend_set(OS_FILE_TYPE_ASM, nullptr);
    os_file_backend_set(OS_FILE_TYPE_DFS, nullptr);
    for (const char* p : {"+DG/ok", "$/dfs/file"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(os_file_is_exist(p), 0);
        EXPECT_EQ(os_dir_is_exist(p), 0);
        EXPECT_EQ(os_file_open_normal(p), -1);
        EXPECT_EQ(os_file_open_real(p, OS_FILE_MODE_READ_WRITE, 0, __FILE__, __LINE__), -1);
        EXPECT_EQ(os_file_create_normal(p), -1);
        EXPECT_EQ(os_file_delete(p), 0);
        EXPECT_EQ(os_file_is_valid(p), 0);
        // The form of a path can be judged without a backend, so it counts as valid although
        // nothing can be opened there.
        EXPECT_EQ(is_valid_pathname(p, 1), 1);
        EXPECT_EQ(os_file_check_overflow(p, 0, INT64_MAX), 0);
    }
    EXPECT_EQ(os_file_read_by_offset(-7, 0, nullptr, 0), 0);
    EXPECT_EQ(os_file_size_in_bytes(-7), -1);
    EXPECT_EQ(os_asm_conn_connected(), 0);
    EXPECT_EQ(os_asm_sys_ver_get(), 0);
    // An output that is not filled keeps the caller's value: 9 here, and 1 for the creation time
    // below.
    uint8_t copies = 9;
    int32_t value = 5;
    os_asm3_get_file_n_copy(-7, &value, &copies);
    EXPECT_EQ(copies, 9);
    int64_t c = 1, m = 2;
    EXPECT_EQ(os_asm_get_file_create_time("+DG/ok", &c, &m), 0);
    EXPECT_EQ(c, 1);

    char err[128] = "";
    EXPECT_EQ(os_asm_env_init("h", 1, 0, 0, 0x2000, 0, 0, nullptr, nullptr, 0, err, sizeof err),
              OS_ASM_ERR_NO_BACKEND);
    EXPECT_STRNE(err, "");
    // Type 2 takes no table, so even clearing it is an error.
    EXPECT_EQ(os_file_backend_set(2, nullptr), -1);
}

TEST(Backends, InstalledTableReceivesPathsAndHandles)
{
    FakeAsm::read_at_calls = 0;
    FakeAsm::init_ran = 0;
    // The empty braces set the members to null, so those not assigned below stay null and the
    // table is only partly filled.
    os_file_backend be{};
    be.is_exist = FakeAsm::is_exist;
    be.is_valid_path = FakeAsm::is_valid_path;
    be.open = FakeAsm::open;
    be.close = FakeAsm::close;
    be.read_at = FakeAsm::read_at;
    be.size = FakeAsm::size;
    be.get_file_n_copy = FakeAsm::n_copy;
    be.sys_ver = FakeAsm::sys_ver;
    be.env_init = FakeAsm::connect;
    ASSERT_EQ(os_file_backend_set(OS_FILE_TYPE_ASM, &be), 0);

    EXPECT_EQ(os_file_is_exist("+DG/ok"), 1);
    EXPECT_EQ(os_file_is_exist("+DG/other"), 0);
    // The backend's own rule decides here: FakeAsm turns down a path with '!'.
    EXPECT_EQ(is_valid_pathname("+DG/bad!", 1), 0);
    EXPECT_EQ(is_valid_pathname("+DG/good", 1), 1);
    EXPECT_EQ(os_asm_sys_ver_get(), 0x3001);

    int32_t h = os_file_open_real("+DG/ok", OS_FILE_MODE_READ_WRITE, 0, __FILE__, __LINE__);
    ASSERT_EQ(h, -7);
    EXPECT_EQ(os_file_type_via_id(h), OS_FILE_TYPE_ASM);
    char buf[8];
    EXPECT_EQ(os_file_read_by_offset(h, 0, buf, 8), 1);
    EXPECT_EQ(FakeAsm::read_at_calls, 1);
    // Positional reads reach the table, but the sequential form fails for this handle.
    EXPECT_EQ(os_file_read_normal(h, buf, 8, nullptr), 0);
    EXPECT_EQ(os_file_size_in_bytes(h), 4096);
    uint8_t copies = 1;
    int32_t value = -1;
    EXPECT_EQ(os_asm3_get_file_n_copy(h, &value, &copies), 0);
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(os_file_close_normal(h), 1);

    /* The disk version picks the initialiser before the connection is made. */
    for (uint32_t ver : {0x3000u, 0x3001u}) {
        SCOPED_TRACE(ver);
        char err[64] = "";
        EXPECT_EQ(os_asm_env_init("node1", 5236, 0, 0, ver, 0, 0, FakeAsm::init_low,
                                  FakeAsm::init_high, 0, err, sizeof err),
                  0);
        // 0x3000 is the last version that takes the first initialiser; 0x3001 already takes the
        // second.
        EXPECT_EQ(FakeAsm::init_ran, ver <= 0x3000 ? 1 : 2);
        EXPECT_STREQ(err, "connected to node1:5236");
    }

    /* Settings reach a distributed-file-system table installed after them. */
    os_dfs_set_dfi_page_size(16384);
    os_file_backend dfs{};
    dfs.set_page_size = fake_dfs_page;
    ASSERT_EQ(os_file_backend_set(OS_FILE_TYPE_DFS, &dfs), 0);
    // The 16384 was set while no DFS table was installed, so it had to be kept and handed over
    // during the installation. From then on a change reaches the table at once.
    EXPECT_EQ(g_dfs_page, 16384);
    os_dfs_set_dfi_page_size(8192);
    EXPECT_EQ(g_dfs_page, 8192);
    EXPECT_EQ(os_dfs_get_dfi_page_size(), 8192u);

    // The tables would otherwise go on answering later tests with these fake functions.
    os_file_backend_set(OS_FILE_TYPE_ASM, nullptr);
    os_file_backend_set(OS_FILE_TYPE_DFS, nullptr);
    EXPECT_EQ(os_file_is_exist("+DG/ok"), 0);
}

TEST(Pipe, TransfersBetweenThreadsInPieces)
{
    os_pipe pipe;
    ASSERT_EQ(os_pipe_create(&pipe), 1);
    std::string sent(20000, '\0');
    // 7 is odd, so the values repeat only after 256 positions, and a single lost byte shifts
    // everything after it and is noticed.
    for (size_t i = 0; i < sent.size(); i++) {
        sent[i] = (char)(i * 7);
    }

    std::thread writer([&] {
        EXPECT_EQ(os_pipe_send(&pipe, sent.data(), 8), 1);
        // Both sides split the data at 8 bytes, like a short header and its body. The remaining
        // 19992 bytes exceed a single read of 4096, so the receiver has to go on until the full
        // length is in.
        EXPECT_EQ(os_pipe_send(&pipe, sent.data() + 8, (uint32_t)sent.size() - 8), 1);
    });
    std::string got(sent.size(), '\0');
    EXPECT_EQ(os_pipe_recv(&pipe, got.data(), 8, 30000), 1);
    EXPECT_EQ(os_pipe_recv(&pipe, got.data() + 8, (uint32_t)sent.size() - 8, 30000), 1);
    writer.join();
    EXPECT_EQ(got, sent);
    os_pipe_close(&pipe);
}

TEST(Pipe, TimeOutShortDataAndClosedEnds)
{
    os_pipe pipe;
    ASSERT_EQ(os_pipe_create(&pipe), 1);
    char buf[64];
    int32_t count = 5;
    // Nothing was written, so the wait runs out; count goes from 5 to -1 because no read took
    // place.
    EXPECT_EQ(os_pipe_read(&pipe, buf, sizeof buf, &count, 20), 0);
    EXPECT_EQ(count, -1);

    /* At most 4096 bytes are one read: fewer bytes than asked is a failure. */
    ASSERT_EQ(os_pipe_send(&pipe, "0123456789", 10), 1);
    // The failed receive uses up the ten bytes: the next read finds only "abc".
    EXPECT_EQ(os_pipe_recv(&pipe, buf, 20, 1000), 0);

    ASSERT_EQ(os_pipe_send(&pipe, "abc", 3), 1);
    ASSERT_EQ(os_pipe_read(&pipe, buf, sizeof buf, &count, -1), 1);
    EXPECT_EQ(count, 3);

    /* The writer gone: reads see the end, a larger receive fails. */
    os_pipe_close_write(&pipe);
    ASSERT_EQ(os_pipe_read(&pipe, buf, sizeof buf, &count, 1000), 1);
    EXPECT_EQ(count, 0);
    // 5000 is above 4096, so this receive works in several reads and has to notice the end of the
    // data instead of waiting for more.
    std::vector<char> big(5000);
    EXPECT_EQ(os_pipe_recv(&pipe, big.data(), (uint32_t)big.size(), 1000), 0);
    EXPECT_EQ(os_pipe_send(&pipe, "x", 1), 0);
    os_pipe_close(&pipe);

    /* The reader gone: sending fails (the broken-pipe signal is ignored here, as
     * the library start-up ignores it for the process). */
    ASSERT_EQ(os_pipe_create(&pipe), 1);
    struct sigaction ign {};
    struct sigaction old {};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ign, &old);
    os_pipe_close_read(&pipe);
    EXPECT_EQ(os_pipe_send(&pipe, "x", 1), 0);
    // Put back right after the send, so later tests run with the former handling of the signal.
    sigaction(SIGPIPE, &old, nullptr);
    os_pipe_close(&pipe);
    // Reading from the closed pipe fails with 0, and closing a null pipe is accepted.
    EXPECT_EQ(os_pipe_read(&pipe, buf, 1, &count, 0), 0);
    os_pipe_close(nullptr);
}

// A file this process writes in a shared folder: whatever another user planted at
// the name is refused with its reason, receives nothing and loses nothing (not even
// to O_TRUNC); without a planted name the file is made, or the user's own appended.
TEST_F(FileTest, SafeOpenRefusesWhatOthersPlanted)
{
    // A sticky folder open to all, as the shared temporary folder is; there the
    // kernel may refuse some opens itself (protected links, FIFOs and regular
    // files), so only the refusal counts, not its reason.
    const fs::path shared = path("shared");
    fs::create_directory(shared);
    // Set with chmod because the umask cuts the mode given at creation and would usually drop the
    // write bits for others.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    for (const fs::path& folder : {fs::path(dir_), shared}) {
        SCOPED_TRACE(folder.string());
        const fs::path at = folder / "app.log", victim = folder / "victim",
                       absent = folder / "absent";
        for (const planted::Case& c : planted::kPlants) {
            SCOPED_TRACE(c.name);
            // An empty result means the plant is in place. Otherwise it tells why the plant could
            // not be made, and the case is logged and left out.
            const std::string skip = planted::plant(c.kind, at, victim, absent);
            if (!skip.empty()) {
                GTEST_LOG_(INFO) << "not planted: " << skip;
                continue;
            }
            char why[OS_SAFE_WHY_SIZE] = "";
            // Cleared so that the check below proves the refusal itself set errno.
            errno = 0;
            // O_TRUNC is asked for on purpose: if the file were judged only after an open with
            // that flag, the planted file would already be empty, and the check with untouched
            // would show it.
            int fd = os_file_open_safe(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600,
                                       OS_SAFE_WRITER, why, sizeof(why));
            EXPECT_EQ(fd, -1);
            EXPECT_NE(errno, 0);
            if (folder != shared) {
                EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
            }
            EXPECT_TRUE(planted::untouched(c.kind, at, victim, absent));
            // The name must be free again for the next plant.
            fs::remove(at);
        }
    }
    const fs::path at = path("app.log");
    int fd = os_file_open_safe(at.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600, OS_SAFE_WRITER,
                               nullptr, 0);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(is_cloexec(fd));
    // The caller must get a blocking handle, whatever the open did to avoid waiting.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(write(fd, "one\n", 4), 4);
    close(fd);
    EXPECT_EQ(fs::status(at).permissions(), fs::perms(0600));
    fd = os_file_open_safe(at.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600, OS_SAFE_WRITER, nullptr,
                           0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "two\n", 4), 4);
    close(fd);
    // The second open neither emptied the user's own file nor refused it; it went on at its end.
    EXPECT_EQ(read_file(at), "one\ntwo\n");
}

// A file only its owner may read (a key store): the mode and the owner decide.
TEST_F(FileTest, SafeOpenOfAPrivateFileNamesModeAndOwner)
{
    const fs::path p = path("key");
    struct Case {
        const char* name;
        mode_t mode;
        bool others;
        const char* why;  // null: opened
    };
    // The modes refused give group or others a read or a write bit. 0400 shows that the owner's
    // own write bit is not required.
    const Case cases[] = {
        {"0600", 0600, false, nullptr},
        {"0400", 0400, false, nullptr},
        {"0640", 0640, false, "mode 0640"},
        {"0644", 0644, false, "mode 0644"},
        {"0602", 0602, false, "mode 0602"},
        {"another user's 0600", 0600, true, "owned by uid 65534"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh file, since the last one may be read-only or belong to another
        // user; removing it takes rights on the folder, not on the file.
        fs::remove(p);
        write_file(p, "k");
        ASSERT_EQ(chmod(p.c_str(), c.mode), 0);
        // Handing a file to another user needs rights the test may lack, so the case is then
        // skipped and not failed.
        if (c.others && !planted::give_away(p, c.mode)) {
            GTEST_LOG_(INFO) << "skipped: " << planted::cannot_make_others_file();
            continue;
        }
        char why[OS_SAFE_WHY_SIZE] = "";
        int fd = os_file_open_safe(p.c_str(), O_RDONLY, 0, OS_SAFE_PRIVATE, why, sizeof(why));
        if (c.why == nullptr) {
            EXPECT_GE(fd, 0) << why;
            close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
        }
    }
}

// A name a data file gives inside a folder: only a plain file inside it is opened.
TEST_F(FileTest, OpenInDirStaysInTheFolder)
{
    const fs::path in = path("lobs"), out = path("outside.txt");
    fs::create_directories(in / "sub");
    write_file(out, "outside");
    write_file(in / "plain.txt", "inside");
    write_file(in / "sub" / "deep.txt", "deep");
    fs::create_symlink(out, in / "link.txt");
    // This link stays inside the folder and is refused all the same: a link at the name is enough,
    // wherever it leads.
    fs::create_symlink(in / "plain.txt", in / "inner_link.txt");
    // Here the link is on the way and not at the name, and it leads to the folder above, so the
    // reason given is a different one.
    fs::create_directory_symlink(dir_, in / "up");
    fs::create_symlink("/dev/zero", in / "zero");
    // A plain open of a FIFO for reading waits for a writer, so the refusal has to come without
    // such a wait.
    ASSERT_EQ(mkfifo((in / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* want;  // the contents, or null when refused
        const char* why;
    };
    // A leading "./" and real subfolders are fine. An absolute name is turned down for its form,
    // before it matters what it leads to.
    const Case cases[] = {
        {"plain.txt", "inside", nullptr},
        {"sub/deep.txt", "deep", nullptr},
        {"./plain.txt", "inside", nullptr},
        {"link.txt", nullptr, "symbolic link"},
        {"inner_link.txt", nullptr, "symbolic link"},
        {"up/outside.txt", nullptr, "leads out of the folder"},
        {"zero", nullptr, "symbolic link"},
        {"fifo", nullptr, "not a regular file"},
        {"sub", nullptr, "not a regular file"},
        {"/etc/passwd", nullptr, "not a name inside the folder"},
        {"missing", nullptr, "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char why[OS_SAFE_WHY_SIZE] = "";
        int fd = os_file_open_in_dir(in.c_str(), c.name, 0, why, sizeof(why));
        if (c.want == nullptr) {
            EXPECT_EQ(fd, -1);
            EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
            continue;
        }
        ASSERT_GE(fd, 0) << why;
        // One byte less than the zeroed buffer is read, so a terminator remains for the string
        // comparison.
        char buf[16] = {};
        EXPECT_GT(::read(fd, buf, sizeof(buf) - 1), 0);
        EXPECT_STREQ(buf, c.want);
        close(fd);
    }
}

// The folder a name is opened in is chosen by no one but the user or root: another
// user's link at it or on its way opens nothing, and a folder opened once keeps
// its files whatever its name leads to later.
TEST_F(FileTest, OpenInDirJudgesTheFolderAndKeepsIt)
{
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    // mkdtemp makes the folder 0700; the other user has to pass through it to place links in pub.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const fs::path priv = path("private"), pub = path("pub");
    fs::create_directories(priv / "sub");
    fs::create_directory(pub);
    ASSERT_EQ(chmod(priv.c_str(), 0700), 0);
    ASSERT_EQ(chmod(pub.c_str(), 01777), 0);
    write_file(priv / "secret.txt", "secret");
    write_file(priv / "sub" / "deep.txt", "deep");
    // lobs leads straight to the private folder. way leads back to pub, so pub/way/lobs has
    // another user's link in the middle of its path, which gives the second case its own reason
    // text.
    ASSERT_TRUE(other_user::link_as_other(priv, pub / "lobs"));
    ASSERT_TRUE(other_user::link_as_other(pub, pub / "way"));
    struct Case {
        std::string dir;
        const char* why;
    };
    const Case cases[] = {{(pub / "lobs").string(), "symbolic link"},
                          {(pub / "way" / "lobs").string(), "a link of uid 65534"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        char why[OS_SAFE_WHY_SIZE] = "";
        EXPECT_EQ(os_file_open_in_dir(c.dir.c_str(), "secret.txt", 0, why, sizeof(why)), -1);
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
    }

    // The descriptor holds the folder itself, not its name. After the rename a new folder with
    // other contents takes the name, and reading "deep" instead of "swapped" shows which of the
    // two was searched.
    int dir_fd = os_path_open_trusted(priv.c_str(), O_PATH | O_DIRECTORY, 0, nullptr, 0);
    ASSERT_GE(dir_fd, 0);
    fs::rename(priv, path("moved"));
    fs::create_directories(priv / "sub");
    write_file(priv / "sub" / "deep.txt", "swapped");
    int fd = os_file_open_in_dir_at(dir_fd, "sub/deep.txt", 0, nullptr, 0);
    ASSERT_GE(fd, 0);
    char buf[16] = {};
    EXPECT_GT(::read(fd, buf, sizeof(buf) - 1), 0);
    EXPECT_STREQ(buf, "deep");
    close(fd);
    char why[OS_SAFE_WHY_SIZE] = "";
    // openat ignores its folder when the path is absolute, so such a name has to be refused in
    // this form too.
    EXPECT_EQ(os_file_open_in_dir_at(dir_fd, "/etc/passwd", 0, why, sizeof(why)), -1);
    EXPECT_NE(std::string(why).find("not a name inside the folder"), std::string::npos) << why;
    // A descriptor of -1, as left by a failed open of the folder, opens nothing.
    EXPECT_EQ(os_file_open_in_dir_at(-1, "secret.txt", 0, nullptr, 0), -1);
    close(dir_fd);
}

// Settings and libraries count only from a file or folder no one but the user or
// root can change, never through a link at its name; a log folder only from one
// that no other user made open to all.
TEST_F(FileTest, TrustOfFilesAndFolders)
{
    struct Case {
        const char* name;
        bool folder;
        mode_t mode;
        bool others;
        bool link;
        int32_t trusted;
        // The weaker of the two questions: the user's own 0777 folder and another user's 0755
        // folder pass, while another user's folder open to all fails, also when reached through a
        // link. For files the value is not used.
        int32_t owner_ok;  // os_dir_check_owner, folders only
        const char* why;
    };
    const Case cases[] = {
        {"the user's 0644 file", false, 0644, false, false, 1, 1, ""},
        {"the user's 0666 file", false, 0666, false, false, 0, 1, "mode 0666"},
        {"the user's 0664 file", false, 0664, false, false, 0, 1, "mode 0664"},
        {"a link to a 0666 file", false, 0666, false, true, 0, 1, "symbolic link"},
        {"another user's 0644 file", false, 0644, true, false, 0, 1, "owned by uid 65534"},
        {"the user's 0777 folder", true, 0777, false, false, 0, 1, "mode 0777"},
        {"another user's 0755 folder", true, 0755, true, false, 0, 1, "owned by uid 65534"},
        {"another user's 0777 folder", true, 0777, true, false, 0, 0, "owned by uid 65534"},
        {"a link to another user's 1777 folder", true, 01777, true, true, 0, 0, "symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path real = path("real");
        // The name to be judged: the link if the case has one, otherwise the item itself.
        const fs::path named = c.link ? fs::path(path("named")) : real;
        // What the previous case left is removed first, and the error_code forms keep a failure
        // from throwing.
        std::error_code ec;
        fs::remove_all(real, ec);
        fs::remove(named, ec);
        if (c.folder) {
            fs::create_directory(real);
        } else {
            write_file(real, "x");
        }
        ASSERT_EQ(chmod(real.c_str(), c.mode), 0);
        if (c.others && !planted::give_away(real, c.mode)) {
            GTEST_LOG_(INFO) << "skipped: " << planted::cannot_make_others_file();
            continue;
        }
        if (c.link) {
            fs::create_symlink(real, named);
        }
        char why[OS_SAFE_WHY_SIZE] = "";
        EXPECT_EQ(os_path_check_trusted(named.c_str(), why, sizeof(why)), c.trusted);
        // The accepted case expects "", which find meets at position 0 of any text, so this line
        // binds only the refused ones.
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
        if (c.folder) {
            // Emptied so that a reason left by the first check is not shown for this one.
            why[0] = '\0';
            EXPECT_EQ(os_dir_check_owner(named.c_str(), why, sizeof(why)), c.owner_ok) << why;
        } else {
            // The same judgement of the file once opened.
            int fd = open(named.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            // The plain open followed the link, so in the link case the target is judged. It fails
            // too, but for its mode 0666 and not for being a link.
            EXPECT_EQ(os_fd_check_trusted(fd, nullptr, 0), c.trusted);
            close(fd);
        }
    }
    EXPECT_EQ(os_path_check_trusted(path("missing").c_str(), nullptr, 0), 0);
}

// A file whose content decides something is judged with its whole way from the
// root: each folder the user's or root's and writable by no one else unless root's
// and sticky, each link passed the user's or root's, no link at its own name. What
// was opened stays what is used: names opened in the opened folder stay in it.
TEST_F(FileTest, TrustOfTheWayThere)
{
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    fs::permissions(dir_, fs::perms(0755));
    struct Case {
        const char* name;
        const char* path;  // under the test folder
        int32_t trusted;
        const char* why;
    };
    // Each f is written by the user with mode 0644, which is acceptable by itself, so the rows
    // differ in the folders and links on the way to it.
    const Case cases[] = {
        {"the user's folders", "mine/f", 1, ""},
        {"root's sticky 1777 folder", "sticky/f", 1, ""},
        {"a 0777 folder", "open/f", 0, "writable by group or others (mode 0777)"},
        {"another user's 0755 folder", "theirs/f", 0, "owned by uid 65534"},
        {"the user's link in the user's folder", "mylink/f", 1, ""},
        {"another user's link in the sticky folder", "sticky/theirlink/f", 0,
         "a link of uid 65534"},
        {"the user's link in the 0777 folder", "open/mylink/f", 0, "writable by group or others"},
        {"a way back up", "mine/../mine/f", 1, ""},
        {"a link at the name", "mine/flink", 0, "symbolic link"},
    };
    for (const char* d : {"mine", "sticky", "open", "theirs"}) {
        fs::create_directory(path(d));
        write_file(path(d) + "/f", "x");
        ASSERT_EQ(chmod((path(d) + "/f").c_str(), 0644), 0);
    }
    ASSERT_EQ(chmod(path("sticky").c_str(), 01777), 0);
    ASSERT_EQ(chmod(path("open").c_str(), 0777), 0);
    ASSERT_TRUE(other_user::give(path("theirs"), 0755));
    fs::create_symlink(path("mine"), path("mylink"));
    fs::create_symlink(path("mine"), path("open/mylink"));
    fs::create_symlink(path("mine/f"), path("mine/flink"));
    // The sticky folder itself is accepted, but others may create entries in it, so a link found
    // there is judged by its own owner.
    ASSERT_TRUE(other_user::link_as_other(path("mine"), path("sticky/theirlink")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char why[OS_SAFE_WHY_SIZE] = "";
        EXPECT_EQ(os_path_check_trusted(path(c.path).c_str(), why, sizeof(why)), c.trusted);
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
        // Check and open must agree: there is a handle exactly when the check answered 1. Null and
        // 0 in place of the reason buffer are accepted.
        int fd = os_path_open_trusted(path(c.path).c_str(), O_RDONLY, 0, nullptr, 0);
        EXPECT_EQ(fd >= 0, c.trusted == 1);
        if (fd >= 0) {
            char buf[4] = {};
            // One byte is the whole file; getting it proves the handle can be read.
            EXPECT_EQ(::read(fd, buf, sizeof(buf)), 1);
            close(fd);
        }
    }
    // A relative path is walked from the working folder's real path.
    const fs::path old = fs::current_path();
    // The name "f" is the same both times; only the working folder changes, from the 0777 one to
    // the user's own.
    fs::current_path(path("open"));
    EXPECT_EQ(os_path_check_trusted("f", nullptr, 0), 0);
    fs::current_path(path("mine"));
    EXPECT_EQ(os_path_check_trusted("f", nullptr, 0), 1);
    // The working folder belongs to the whole process and now lies in the test's tree, so it is
    // put back before that tree is renamed and later removed.
    fs::current_path(old);

    // A folder opened once keeps its files, whatever its name leads to later.
    int dir_fd = os_path_open_trusted(path("mylink").c_str(), O_PATH | O_DIRECTORY, 0, nullptr, 0);
    // mylink was accepted on the way to a file but not as the last name, so the folder has to be
    // opened by its real name.
    EXPECT_LT(dir_fd, 0);  // a link at the name
    dir_fd = os_path_open_trusted(path("mine").c_str(), O_PATH | O_DIRECTORY, 0, nullptr, 0);
    ASSERT_GE(dir_fd, 0);
    fs::rename(path("mine"), path("moved"));
    fs::create_directory(path("mine"));
    // The new file has to land in the folder now called moved, which the descriptor holds, and not
    // in the new folder that took the name mine.
    int fd =
        os_file_open_safe_at(dir_fd, "made", O_WRONLY | O_CREAT, 0600, OS_SAFE_WRITER, nullptr, 0);
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(fs::exists(path("moved/made")));
    EXPECT_FALSE(fs::exists(path("mine/made")));
    // The descriptor form does not follow a link at the name either, even one the user made.
    fd = os_file_open_safe_at(dir_fd, "flink", O_RDONLY, 0, OS_SAFE_TRUSTED, nullptr, 0);
    EXPECT_LT(fd, 0);
    close(dir_fd);
}

// A file or folder read for its content may be reached through a link at its own
// name that the user or root made (a dotfile manager's link, root's /opt/x/current):
// the link is followed and where it leads walked and judged as a link on the way
// is. Another user's link there stays refused, and without OS_SAFE_FOLLOW (a folder
// files are made in) so does every link at the name.
TEST_F(FileTest, LinkAtTheNameFollowedWhenTheUsersOrRoots)
{
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    fs::permissions(dir_, fs::perms(0755));
    for (const char* d : {"mine", "open", "dots"}) {
        fs::create_directory(path(d));
    }
    ASSERT_EQ(chmod(path("open").c_str(), 0777), 0);
    for (const char* f : {"mine/f", "open/f", "mine/ww"}) {
        write_file(path(f), "x");
        ASSERT_EQ(chmod(path(f).c_str(), 0644), 0);
    }
    // ww is writable by all in a folder that is not, while open/f is 0644 in a folder that is: one
    // case for the file's mode and one for the folder's.
    ASSERT_EQ(chmod(path("mine/ww").c_str(), 0666), 0);
    fs::create_symlink(path("mine/f"), path("dots/abs"));
    // A relative target counts from the folder holding the link, dots, and not from the working
    // folder.
    fs::create_symlink("../mine/f", path("dots/rel"));
    fs::create_symlink(path("dots/rel"), path("dots/chain"));
    fs::create_symlink(path("mine/ww"), path("dots/ww"));
    fs::create_symlink(path("open/f"), path("dots/open"));
    fs::create_symlink(path("mine/none"), path("dots/dangling"));
    fs::create_symlink(path("mine"), path("dots/folder"));
    fs::create_symlink(path("mine/f"), path("dots/theirs"));
    // lchown changes the link itself; chown would follow it and give away mine/f instead.
    ASSERT_EQ(lchown(path("dots/theirs").c_str(), other_user::kUid, other_user::kUid), 0);
    // The user's own first link does not vouch for what comes after it: the second link is judged
    // by its own owner.
    fs::create_symlink(path("dots/theirs"), path("dots/to_theirs"));
    struct Case {
        const char* name;
        const char* path;  // under the test folder
        int32_t flags;
        // errno tells the refusals apart: EPERM when an owner or a mode is not accepted, ENOENT
        // when the target does not exist.
        int err;  // 0: opened
        const char* why;
    };
    const Case cases[] = {
        {"the user's absolute link", "dots/abs", O_RDONLY, 0, ""},
        {"the user's relative link", "dots/rel", O_RDONLY, 0, ""},
        {"a link to a link", "dots/chain", O_RDONLY, 0, ""},
        {"a link to a folder", "dots/folder", O_PATH | O_DIRECTORY, 0, ""},
        {"a link to a 0666 file", "dots/ww", O_RDONLY, EPERM, "(mode 0666)"},
        {"a link into a 0777 folder", "dots/open", O_RDONLY, EPERM, "lies in "},
        {"a link to no file", "dots/dangling", O_RDONLY, ENOENT, "No such file"},
        {"another user's link", "dots/theirs", O_RDONLY, EPERM, "is a link of uid 65534"},
        {"the user's link to another user's link", "dots/to_theirs", O_RDONLY, EPERM,
         "is a link of uid 65534"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char why[OS_SAFE_WHY_SIZE] = "";
        errno = 0;
        int fd =
            os_path_open_trusted(path(c.path).c_str(), c.flags, OS_SAFE_FOLLOW, why, sizeof(why));
        EXPECT_EQ(fd >= 0, c.err == 0) << why;
        if (fd >= 0) {
            close(fd);
        } else {
            EXPECT_EQ(errno, c.err);
            EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
        }
        // Without the flag a link at the name is refused whoever made it.
        fd = os_path_open_trusted(path(c.path).c_str(), c.flags, 0, why, sizeof(why));
        EXPECT_LT(fd, 0);
        // Each path in the table ends in a link, so ELOOP is expected here even for the cases that
        // were opened above.
        EXPECT_EQ(errno, ELOOP) << why;
        if (fd >= 0) {
            close(fd);
        }
    }
}

// A folder made for the libraries' own files is the user's alone, under any umask.
TEST_F(FileTest, FolderMadeIsPrivateUnderAnyUmask)
{
    for (const other_user::Shared& sh : other_user::kShared) {
        SCOPED_TRACE(sh.name);
        const std::string pub = path("pub");
        fs::remove_all(pub);
        fs::create_directory(pub);
        ASSERT_EQ(chmod(pub.c_str(), sh.mode), 0);
        // With umask 0 nothing takes bits away, so 0700 has to come from the call itself. The old
        // mask returns before the first check, because a failed ASSERT leaves the test at once.
        const mode_t old = umask(0);
        const int32_t made = os_dir_create((pub + "/a/b").c_str());
        umask(old);
        ASSERT_EQ(made, 1);
        for (const char* d : {"/a", "/a/b"}) {
            struct stat st {};
            ASSERT_EQ(stat((pub + d).c_str(), &st), 0);
            // The mask 07777 includes the set-id and sticky bits, so one inherited from the parent
            // folder would show as well. The folder made on the way is held to the same mode as
            // the last one.
            EXPECT_EQ(st.st_mode & 07777, 0700u) << d;
        }
    }
}

// Reading "an existing regular file" never waits for a FIFO's writer.
TEST_F(FileTest, ExistingFileOpenDoesNotWaitOnAFifo)
{
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    // Nothing opens this FIFO for writing, so an open that waited would hang the test here instead
    // of failing it.
    EXPECT_EQ(os_file_open_normal_ex(path("fifo").c_str()), -1);
    write_file(path("plain"), "x");
    int fd = os_file_open_normal_ex(path("plain").c_str());
    ASSERT_GE(fd, 0);
    // No O_NONBLOCK may be left on the handle of a regular file, so its caller gets an ordinary
    // blocking descriptor.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    os_file_close_normal_ex(fd);
}
