/* The whole-file replace that every family writer goes through: the code each step
 * answers, links written through to their target, and the old file kept whenever the
 * new text cannot be written whole. Failures come from the system as users meet
 * them: a full disk (the file-size limit of a child process), a read-only file
 * system (a tmpfs in a mount namespace of a child), a folder the writer may not
 * write (a child running as another user). */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "cfg/cfg_fam_priv.h"
#include "cfg_read_test.h"

namespace {

namespace fs = std::filesystem;

/* Distinct codes, so a result names the step. */
const cfg_fam_write_codes kCodes = {-11, -12, -13, -14, -15};
const cfg_fam_write_codes kNoCreate = {-11, 0, -13, -14, -15};

using cfgt::Slurp;

void
spit(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

/* Files in the folder other than the ones named: a temporary file left behind. */
size_t
entries(const std::string& dir)
{
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        n++;
    }
    return n;
}

/* The result of fn run in a child process (what the child changes stays there, and
 * a limit set in it ends with it); INT32_MIN when the child did not end normally. */
int32_t
in_child(const std::function<int32_t()>& fn)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return INT32_MIN;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int32_t rc = fn();
        ssize_t w = write(fds[1], &rc, sizeof rc);
        _exit(w == (ssize_t)sizeof rc ? 0 : 1);
    }
    close(fds[1]);
    int32_t rc = INT32_MIN;
    if (pid < 0 || read(fds[0], &rc, sizeof rc) != (ssize_t)sizeof rc) {
        rc = INT32_MIN;
    }
    close(fds[0]);
    int status = 0;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? rc : INT32_MIN;
}

int32_t
replace(const std::string& path, const std::string& text, const cfg_fam_write_codes& codes = kCodes)
{
    return cfg_fam_file_replace(path.c_str(), text.data(), text.size(), &codes);
}

/* A write of more than `limit` bytes fails as on a full disk. */
int32_t
replace_with_room(const std::string& path, const std::string& text, rlim_t limit)
{
    return in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        return replace(path, text);
    });
}

class CfgReplace : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_cfg_replace_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST_F(CfgReplace, NewAndExistingFiles)
{
    // A missing file is made only where the writer makes one.
    EXPECT_EQ(replace(at("a.ini"), "one\n", kNoCreate), -11);
    EXPECT_FALSE(fs::exists(at("a.ini")));
    EXPECT_EQ(replace(at("a.ini"), "one\n"), 0);
    EXPECT_EQ(Slurp(at("a.ini")), "one\n");
    // A missing folder: nothing can be made there.
    EXPECT_EQ(replace(at("none/a.ini"), "x"), -12);
    EXPECT_EQ(replace(at("none/a.ini"), "x", kNoCreate), -11);
    EXPECT_EQ(replace("", "x"), -11);
    // A folder where the file should be.
    fs::create_directory(at("d.ini"));
    EXPECT_EQ(replace(at("d.ini"), "x"), -11);

    // An existing file keeps its permission bits and owner; nothing is left beside it.
    spit(at("b.ini"), "old text\n");
    chmod(at("b.ini").c_str(), 0640);
    ASSERT_EQ(chown(at("b.ini").c_str(), 65534, 65534), 0);
    const size_t before = entries(dir_);
    EXPECT_EQ(replace(at("b.ini"), "new\n"), 0);
    EXPECT_EQ(Slurp(at("b.ini")), "new\n");
    struct stat st;
    ASSERT_EQ(stat(at("b.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(entries(dir_), before);
    // An empty text empties the file.
    EXPECT_EQ(replace(at("b.ini"), ""), 0);
    EXPECT_EQ(Slurp(at("b.ini")), "");
}

TEST_F(CfgReplace, LinksAreWrittenThroughToTheirTarget)
{
    fs::create_directory(at("real"));
    spit(at("real/t.ini"), "old\n");
    fs::create_symlink("real/t.ini", at("rel.ini"));
    fs::create_symlink(at("rel.ini"), at("abs.ini"));  // a link to a link
    fs::create_symlink("real/later.ini", at("dangling.ini"));
    struct Case {
        const char* link;
        const char* target;
        cfg_fam_write_codes codes;
        int32_t rc;
    } cases[] = {
        {"rel.ini", "real/t.ini", kCodes, 0},
        {"abs.ini", "real/t.ini", kCodes, 0},
        {"dangling.ini", "real/later.ini", kNoCreate, -11},
        {"dangling.ini", "real/later.ini", kCodes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string text = std::string("through ") + c.link + "\n";
        EXPECT_EQ(replace(at(c.link), text, c.codes), c.rc);
        EXPECT_TRUE(fs::is_symlink(at(c.link)));
        if (c.rc == 0) {
            EXPECT_EQ(Slurp(at(c.target)), text);
        } else {
            EXPECT_FALSE(fs::exists(at(c.target)));
        }
    }
    EXPECT_EQ(entries(at("real")), 2u);
}

TEST_F(CfgReplace, AFullDiskKeepsTheOldFile)
{
    const std::string old(100, 'o');
    spit(at("c.ini"), old);
    const std::string text(5000, 'n');
    EXPECT_EQ(replace_with_room(at("c.ini"), text, 1024), -15);
    EXPECT_EQ(Slurp(at("c.ini")), old);
    EXPECT_EQ(entries(dir_), 1u);
    // Room enough: the same write goes through.
    EXPECT_EQ(replace_with_room(at("c.ini"), text, 1 << 20), 0);
    EXPECT_EQ(Slurp(at("c.ini")), text);
}

TEST_F(CfgReplace, AReadOnlyFileSystemIsAReadOnlyFile)
{
    const std::string mnt = at("ro");
    fs::create_directory(mnt);
    int32_t rc = in_child([&]() -> int32_t {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return 1;
        }
        spit(mnt + "/r.ini", "kept\n");
        if (mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return 1;
        }
        int32_t r = replace(mnt + "/r.ini", "new\n");
        int32_t made = replace(mnt + "/m.ini", "new\n");
        return r == -13 && made == -12 && Slurp(mnt + "/r.ini") == "kept\n" ? 0 : r;
    });
    if (rc == 1) {
        GTEST_SKIP() << "a mount namespace with a tmpfs is not permitted here";
    }
    EXPECT_EQ(rc, 0);
}

/* A folder the writer may not write, holding a file it may: no file can be made
 * beside it, so the file is rewritten in place; a write that fails there puts the
 * old text back. */
TEST_F(CfgReplace, AFolderThatTakesNoNewFileIsWrittenInPlace)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a child as another user";
    }
    const std::string sub = at("locked");
    fs::create_directory(sub);
    chmod(dir_.c_str(), 0755);
    chmod(sub.c_str(), 0755);
    spit(sub + "/p.ini", "old text\n");
    ASSERT_EQ(chown((sub + "/p.ini").c_str(), 65534, 65534), 0);
    auto as_other = [&](const std::string& text, rlim_t room) {
        return in_child([&]() -> int32_t {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {room, room};
            if (setgid(65534) != 0 || setuid(65534) != 0 || setrlimit(RLIMIT_FSIZE, &rl) != 0) {
                return 1;
            }
            return replace(sub + "/p.ini", text);
        });
    };
    EXPECT_EQ(as_other(std::string(3000, 'n'), 1024), -15);
    EXPECT_EQ(Slurp(sub + "/p.ini"), "old text\n");
    EXPECT_EQ(as_other("new text\n", 1 << 20), 0);
    EXPECT_EQ(Slurp(sub + "/p.ini"), "new text\n");
    EXPECT_EQ(entries(sub), 1u);
    // A file of root's in that folder refuses the other user.
    spit(sub + "/q.ini", "root's\n");
    chmod((sub + "/q.ini").c_str(), 0644);
    EXPECT_EQ(in_child([&]() -> int32_t {
                  if (setgid(65534) != 0 || setuid(65534) != 0) {
                      return 1;
                  }
                  return replace(sub + "/q.ini", "x");
              }),
              -13);
    EXPECT_EQ(Slurp(sub + "/q.ini"), "root's\n");
}

/* A writer that may write a file through its group but does not own it, in a
 * folder it may write and in a sticky one as /tmp: the file keeps its owner, group
 * and bits (a file made anew and renamed over it would be the writer's, and the
 * sticky folder refuses that rename), and a write that fails puts the old text
 * back. */
TEST_F(CfgReplace, AFileOfAnotherOwnerKeepsItsOwnerGroupAndBits)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a child as another user";
    }
    constexpr uid_t kOwner = 65533, kWriter = 65534;
    constexpr gid_t kGroup = 65534;
    struct Case {
        const char* folder;
        mode_t mode;
    } cases[] = {{"open", 0777}, {"sticky", 01777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string sub = at(c.folder);
        fs::create_directory(sub);
        chmod(dir_.c_str(), 0755);
        chmod(sub.c_str(), c.mode);
        const std::string file = sub + "/g.ini";
        spit(file, "old text\n");
        ASSERT_EQ(chown(file.c_str(), kOwner, kGroup), 0);
        ASSERT_EQ(chmod(file.c_str(), 0664), 0);
        auto as_writer = [&](const std::string& text, rlim_t room) {
            return in_child([&]() -> int32_t {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit rl = {room, room};
                if (setgroups(0, nullptr) != 0 || setgid(kGroup) != 0 || setuid(kWriter) != 0 ||
                    setrlimit(RLIMIT_FSIZE, &rl) != 0) {
                    return 1;
                }
                return replace(file, text);
            });
        };
        EXPECT_EQ(as_writer(std::string(3000, 'n'), 1024), -15);
        EXPECT_EQ(Slurp(file), "old text\n");
        EXPECT_EQ(as_writer("new text\n", 1 << 20), 0);
        EXPECT_EQ(Slurp(file), "new text\n");
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOwner);
        EXPECT_EQ(st.st_gid, kGroup);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(entries(sub), 1u);
    }
}

}  // namespace
