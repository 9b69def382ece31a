/*
 * Drives the library's start-up and tear-down by hand and checks what each leaves behind. The
 * fixture moves into an empty temporary directory and sets LANG before a test calls
 * vexa_module_init, because start-up takes the code page and language from it. The tests then look
 * at the memory registry, the zlib state and the leak log after going down. TearDown takes the
 * library down first, while the temporary directory is still the current one, and only then
 * restores LANG and the old directory.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "vexa/vexa_init.h"
#include "xq/cpr.h"
#include "xq/os.h"
#include "xq/ucvt.h"
#include "xq/utl.h"
#include "xqvexa.h"

namespace {

namespace fs = std::filesystem;

// A temporary working directory (the leak log lands there) and LANG set for
// the test; both restored afterwards.
class VexaInit : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_dir_ = fs::current_path();
        char tmpl[] = "/tmp/xq_vexa_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
        // Copied into a string at once, since the setenv below may invalidate the pointer from
        // getenv.
        if (const char* l = getenv("LANG")) {
            old_lang_ = l;
        }
        setenv("LANG", "zh_TW.Big5", 1);
    }
    void TearDown() override
    {
        // Covers a test that stopped at a failed ASSERT and the one that ends with the library up
        // again.
        while (vexa_mdl_get_initialized() != 0) {
            vexa_deinit();
        }
        if (old_lang_) {
            setenv("LANG", old_lang_->c_str(), 1);
        } else {
            unsetenv("LANG");
        }
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }
    fs::path old_dir_;
    fs::path dir_;
    std::optional<std::string> old_lang_;
};

TEST_F(VexaInit, StartUpRecordsTheOsChoicesAndTearDownWritesTheLeakLog)
{
    ASSERT_EQ(vexa_mdl_get_initialized(), 0);
    ASSERT_EQ(vexa_module_init(), 0);
    EXPECT_EQ(vexa_mdl_get_initialized(), 1);
    EXPECT_EQ(vexa_init_get_os_info()->local_code, PG_BIG5);
    EXPECT_EQ(vexa_init_get_os_info()->lang_id, 2);
    EXPECT_EQ(vexa_init_get_os_info()->time_zone, utl_get_local_tz());
    EXPECT_EQ(cpr_zlib_loaded(), 1);

    // The library's registry tracks.
    EXPECT_EQ(vexa_mem_mgmt.track, 1);
    // File name and line are made up so that the log line can be compared exactly: 33, "stmt.cpp"
    // and 12 give "33 bytes stmt.cpp:12".
    void* left = di_malloc(&vexa_mem_mgmt, 33, "stmt.cpp", 12);
    ASSERT_NE(left, nullptr);
    vexa_deinit();
    EXPECT_EQ(vexa_mdl_get_initialized(), 0);
    EXPECT_EQ(cpr_zlib_loaded(), 0);
    EXPECT_EQ(vexa_mem_mgmt.track, 0);
    // Tear-down reports the block but does not free it, so the test still has to.
    free(left);

    std::ifstream log(dir_ / "vexa_leak.log");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_EQ(line, "33 bytes stmt.cpp:12");
    EXPECT_FALSE(std::getline(log, line));
}

TEST_F(VexaInit, CleanTearDownLeavesNoLogAndReleasesTheEnvironmentObject)
{
    ASSERT_EQ(vexa_module_init(), 0);

    // Static because release is a plain function pointer: its lambda cannot capture locals.
    static int released;
    static void* released_handle;
    released = 0;
    released_handle = nullptr;
    auto* res = static_cast<vexa_env_res_obj*>(os_malloc(sizeof(vexa_env_res_obj)));
    ASSERT_NE(res, nullptr);
    static int handle_storage;
    res->handle = &handle_storage;
    res->release = [](xqenv*, void* handle) {
        released++;
        released_handle = handle;
    };
    xqenv_attr_set_ex(vexa_get_env(), VEXA_ENV_RES_SLOT, res);

    di_free(&vexa_mem_mgmt, di_malloc(&vexa_mem_mgmt, 10, __FILE__, __LINE__));
    EXPECT_EQ(vexa_module_deinit(), 0);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(released_handle, &handle_storage);
    EXPECT_EQ(xqenv_attr_get(vexa_get_env(), VEXA_ENV_RES_SLOT), nullptr);
    EXPECT_TRUE(fs::is_empty(dir_));

    // Up again from scratch after a complete tear-down.
    EXPECT_EQ(vexa_module_init(), 0);
    EXPECT_EQ(vexa_mem_mgmt.track, 1);
}

}  // namespace
