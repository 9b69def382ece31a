#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "env_guard.h"
#include "xq/utl.h"

namespace fs = std::filesystem;

namespace {

const char kProbe[] = "libxq_dl_probe.so";

/* A working directory and a product home, each with the probe in its search
 * folders; the test runs inside the working directory. */
class DlSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("xq_dl_" + std::to_string(getpid()));
        fs::remove_all(root_);
        work_ = root_ / "work";
        home_ = root_ / "home";
        for (const fs::path& dir :
             {work_, work_ / "dependencies", home_ / "bin", home_ / "bin" / "dependencies"}) {
            fs::create_directories(dir);
            fs::copy_file(XQ_DL_PROBE, dir / kProbe);
        }
        old_cwd_ = fs::current_path();
        fs::current_path(work_);
    }
    void TearDown() override
    {
        fs::current_path(old_cwd_);
        fs::remove_all(root_);
    }

    /* Opens name, returns the file the probe was loaded from ("" when none). */
    static std::string which(void* handle)
    {
        if (handle == nullptr) {
            return "";
        }
        auto fn = (const char* (*)(void))xq_dlsym(handle, "xq_probe_path");
        std::string path = fn == nullptr ? "?" : fs::weakly_canonical(fn()).string();
        EXPECT_EQ(xq_dlclose(handle), 0);
        return path;
    }
    std::string at(const fs::path& dir) const
    {
        return fs::weakly_canonical(dir / kProbe).string();
    }

    fs::path root_, work_, home_, old_cwd_;
};

TEST_F(DlSearch, HomeBinThenDependenciesNeverWorkingDir)
{
    EnvGuard home("XQ_HOME", home_.c_str());
    EXPECT_EQ(which(xq_dlopen2(kProbe)), at(home_ / "bin"));
    fs::remove(home_ / "bin" / kProbe);
    EXPECT_EQ(which(xq_dlopen2(kProbe)), at(home_ / "bin" / "dependencies"));
    fs::remove(home_ / "bin" / "dependencies" / kProbe);
    /* Left only in the working directory and its dependencies folder: not taken. */
    EXPECT_EQ(which(xq_dlopen2(kProbe)), "");

    /* A trailing '/' on the home makes no difference. */
    fs::copy_file(XQ_DL_PROBE, home_ / "bin" / kProbe);
    EnvGuard slash("XQ_HOME", (home_.string() + "/").c_str());
    EXPECT_EQ(which(xq_dlopen2(kProbe)), at(home_ / "bin"));
}

TEST_F(DlSearch, ExplicitNamesAreOpenedAsGiven)
{
    EnvGuard home("XQ_HOME", home_.c_str());
    EXPECT_EQ(which(xq_dlopen2((std::string("./") + kProbe).c_str())), at(work_));
    EXPECT_EQ(which(xq_dlopen2((std::string("./dependencies/") + kProbe).c_str())),
              at(work_ / "dependencies"));
    /* A name starting with '.' is not searched for in the home. */
    EXPECT_EQ(which(xq_dlopen2((std::string(".missing/") + kProbe).c_str())), "");
    const std::string abs = (home_ / "bin" / "dependencies" / kProbe).string();
    EXPECT_EQ(which(xq_dlopen2(abs.c_str())), at(home_ / "bin" / "dependencies"));
    EXPECT_EQ(which(xq_dlopen_without_path(abs.c_str())), at(home_ / "bin" / "dependencies"));
    /* xq_dlopen_without_path does no search at all. */
    EXPECT_EQ(which(xq_dlopen_without_path(kProbe)), "");
}

TEST_F(DlSearch, SystemSearchLast)
{
    EnvGuard home("XQ_HOME", nullptr);
    void* z = xq_dlopen2("libz.so.1");
    ASSERT_NE(z, nullptr);
    EXPECT_NE(xq_dlsym(z, "crc32"), nullptr);
    EXPECT_EQ(xq_dlsym(z, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(xq_dlclose(z), 0);

    EXPECT_EQ(xq_dlopen2(nullptr), nullptr);
    EXPECT_EQ(xq_dlopen2(""), nullptr);
    EXPECT_EQ(xq_dlsym(nullptr, "x"), nullptr);
    EXPECT_EQ(xq_dlclose(nullptr), 0);
}

}  // namespace
