/* Fixture of the parameter-file tests: a scratch directory outside the system's
 * temporary directories, a host hook table with stat-based existence and decimal
 * number conversion, captured standard error, and the engine's state reset. */
#ifndef XQ_TESTS_CFG_CFG_READ_TEST_H
#define XQ_TESTS_CFG_CFG_READ_TEST_H

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cfg/ini_fam.h"
#include "cfg/ini_rd.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

namespace cfgt {

/* The whole content of a file; empty when it cannot be read. */
inline std::string
Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline int32_t
HookDirExist(const char* path)
{
    // st is read only after stat has succeeded, so a missing path simply gives 0. stat follows
    // symbolic links: a link to a directory counts as one.
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

inline int32_t
HookFileExist(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

inline int32_t
HookTextToInt64(xqenv* env, const char* text, uint32_t len, int64_t* out)
{
    (void)env;
    // The text comes with a length, so it is copied to give strtoll a terminator. The whole copy
    // must be a decimal number: "0x40" stops at the x and gives -6128, as does an empty text, and
    // out is then left alone.
    std::string s(text, len);
    char* end = nullptr;
    long long v = strtoll(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0') {
        return -6128;
    }
    *out = v;
    return 0;
}

inline void
ResetEngine()
{
    // The three releases come before the zeroing, which would wipe out what they need to find the
    // memory they free.
    ini_info_release(&global_ini_info);
    ini_info_release(&temp_ini_info);
    ini_info_release(&default_ini_info);
    memset(&global_ini_info, 0, sizeof global_ini_info);
    memset(&temp_ini_info, 0, sizeof temp_ini_info);
    memset(&default_ini_info, 0, sizeof default_ini_info);
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        // The alter array is a table apart from the three structures zeroed above, so its local
        // mark has to be taken off entry by entry; the other flag bits stay.
        xqini_alter_array_1[n].flags = (uint8_t)(xqini_alter_array_1[n].flags & ~INI_FLAG_LOCAL);
    }
    ini_set_infile_value();
    ini_get_exclude_db_name_deinit(nullptr);
    ini_file_access_directory_deinit();
    ctl_sys_destory();
    temp_ctl_sys_destory();
    global_sysinfo_load = 0;
}

class ScratchDir {
    static bool OutsideTmp(const std::string& base)
    {
        char real[4096];
        // The base is resolved first, so that a link leading into a temporary directory is
        // recognised. A base that does not exist cannot be resolved and is passed over.
        if (realpath(base.c_str(), real) == nullptr) {
            return false;
        }
        std::string r = real;
        const char* tmpdir = getenv("TMPDIR");
        for (std::string t : {std::string("/tmp"), std::string("/var/tmp"),
                              std::string(tmpdir != nullptr ? tmpdir : "")}) {
            // This is a plain prefix test, so a sibling such as /tmpfiles is passed over too. An
            // empty TMPDIR has to be skipped, because an empty prefix would match every path and
            // leave no base.
            if (!t.empty() && r.compare(0, t.size(), t) == 0) {
                return false;
            }
        }
        return true;
    }

public:
    ScratchDir()
    {
        // The reader refuses paths inside the system's temporary directories, and
        // the build tree itself may lie in one: take the first base outside them.
        const char* home = getenv("HOME");
        const std::string bases[] = {XQ_BINARY_DIR, home != nullptr ? home : "", "/dev/shm"};
        for (const std::string& base : bases) {
            if (base.empty() || !OutsideTmp(base)) {
                continue;
            }
            // mkdtemp replaces the six X in place, so the template must be a writable buffer. If
            // no base works, root_ stays empty and the fixture's SetUp stops the test.
            std::string buf = base + "/cfgread.XXXXXX";
            char* d = mkdtemp(buf.data());
            if (d != nullptr) {
                char real[4096];
                root_ = realpath(d, real) != nullptr ? real : d;
                break;
            }
        }
    }
    ~ScratchDir()
    {
        if (!root_.empty()) {
            // The overload with an error code keeps a failed clean-up from throwing out of the
            // destructor.
            std::error_code ec;
            std::filesystem::remove_all(root_, ec);
        }
    }
    const std::string& root() const { return root_; }
    std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
    // The result is ignored, so a directory that already exists does no harm. Parents are not
    // made: they have to be created first.
    void MkDir(const std::string& rel) const { mkdir(Path(rel).c_str(), 0755); }
    // Replaces a file of that name and returns its full path, which the callers hand straight to a
    // reader.
    std::string Write(const std::string& rel, const std::string& text) const
    {
        std::string p = Path(rel);
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    std::string root_;
};

/* Clean engine, hooks installed, TMPDIR unset (restored after), printing on. */
class CfgFixture : public ::testing::Test {
protected:
    // Built before SetUp runs, so the choice of the base still sees the TMPDIR that SetUp then
    // removes.
    ScratchDir dir;

    void SetUp() override
    {
        ASSERT_FALSE(dir.root().empty());
        const char* t = getenv("TMPDIR");
        had_tmpdir_ = t != nullptr;
        if (had_tmpdir_) {
            saved_tmpdir_ = t;
        }
        unsetenv("TMPDIR");
        ResetEngine();
        // The table is emptied first: a hook not set below is null, and a test or a derived
        // fixture that needs one must install it after this SetUp.
        memset(&global_cfg_hook, 0, sizeof global_cfg_hook);
        global_cfg_hook.dir_exist = HookDirExist;
        global_cfg_hook.file_exist = HookFileExist;
        global_cfg_hook.text_to_int64 = HookTextToInt64;
        // The tests look for messages in the captured standard error, so printing has to be on.
        aq_print_set_enable(1);
        dir.MkDir("bak");
        dir.MkDir("ctl_bak");
        dir.MkDir("prikey_bak");
        dir.MkDir("trace");
        // Base() names this file and the directories above. They must exist before a text built
        // from it is read.
        dir.Write("xq.ctl", "control");
    }
    void TearDown() override
    {
        ResetEngine();
        memset(&global_cfg_hook, 0, sizeof global_cfg_hook);
        if (had_tmpdir_) {
            setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

    /* The lines every readable file carries: paths that exist and a valid name. */
    std::string Base() const
    {
        const std::string& r = dir.root();
        return "CTL_PATH = " + r + "/xq.ctl\n" + "SYSTEM_PATH = " + r + "\n" +
               "CONFIG_PATH = " + r + "\n" + "TEMP_PATH = " + r + "\n" + "BAK_PATH = " + r +
               "/bak\n" + "CTL_BAK_PATH = " + r + "/ctl_bak\n" + "PRIKEY_BAK_PATH = " + r +
               "/prikey_bak\n" + "TRACE_PATH = " + r + "/trace\n" + "INSTANCE_NAME = XQSVR\n";
    }

    /* Writes xq.ini and runs the low start-up read; standard error is kept in err. */
    int32_t Read(const std::string& text, const std::string& name = "xq.ini")
    {
        std::string p = dir.Write(name, text);
        ::testing::internal::CaptureStderr();
        int32_t rc = ini_read_info_low(nullptr, p.c_str());
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }

    static int32_t Run(uint32_t n) { return *ini_i32(&global_ini_info, n); }

    std::string err;

private:
    bool had_tmpdir_ = false;
    std::string saved_tmpdir_;
};

}  // namespace cfgt

#endif
