#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "../support/other_user.h"

#include "xqfldr.h"
#include "xqvexa.h"

TEST(FldrLibrary, BuiltWithTheCallInterface)
{
    EXPECT_STREQ(fldr_lib_version(), vexa_lib_version());
}

// The start-up object has built the loader's global state by the time main runs.
TEST(FldrLibrary, InstancesWorkRightAfterLoad)
{
    fldr_handle h = nullptr;
    ASSERT_EQ(fldr_alloc(&h), 0);
    ASSERT_EQ(fldr_jni_add_diag(h, -65010, nullptr), 0);
    int32_t code = 0;
    char text[64];
    ASSERT_EQ(fldr_get_diag(h, 1, &code, text, sizeof(text), nullptr), 0);
    EXPECT_EQ(code, -65010);
    EXPECT_GT(std::strlen(text), 0u);
    EXPECT_EQ(fldr_uninitialize(h, 0), -1);
    EXPECT_EQ(fldr_free(h), 0);
    EXPECT_GT(fldr_get_system_mem_size(), 0);
}

// A loader program makes "<program>/../log" for its files when it is missing: the
// folder is the user's alone (0700) even under umask 000, in a shared folder with
// the sticky bit or without, so no one else can plant or swap names in it.
TEST(FldrLibrary, LogFolderMadeIsPrivate)
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/xq_fldr_logdir_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path base = tmpl;
    for (const other_user::Shared& sh : other_user::kShared) {
        SCOPED_TRACE(sh.name);
        const fs::path pub = base / "pub", inst = pub / "inst";
        fs::remove_all(pub);
        fs::create_directories(inst / "bin");
        ASSERT_EQ(chmod(pub.c_str(), sh.mode), 0);
        const fs::path probe = inst / "bin" / "probe";
        fs::copy_file(FLDR_LOG_DIR_PROBE, probe);
        const mode_t old = umask(0);
        FILE* out = popen(probe.c_str(), "r");
        char line[512] = {};
        const bool read = out != nullptr && fgets(line, sizeof(line), out) != nullptr;
        const int status = out != nullptr ? pclose(out) : -1;
        umask(old);
        ASSERT_TRUE(read);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::string(line), (inst / "log" / "fldr.log").string() + "\n");
        struct stat st {};
        ASSERT_EQ(stat((inst / "log").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    fs::remove_all(base);
}
