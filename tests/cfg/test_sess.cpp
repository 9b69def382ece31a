/* Session value blocks: the raw accessors, the getters' fall-back, the by-name
 * functions with their codes, and the lists of VM and hint parameters. */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "cfg/ini_rd.h"
#include "cfg_test.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

namespace {

int32_t g_hook_rc = 0;
std::string g_hook_name;
int32_t RefuseHook(void*, const char* name, int64_t)
{
    g_hook_name = name;
    return g_hook_rc;
}

class SessTest : public CleanConfig {
protected:
    void SetUp() override
    {
        CleanConfig::SetUp();
        block_.reset(new ini_info());
        ini_set_default_value_low(&global_ini_info, 0, 0);
        ini_set_default_value_low(block_.get(), 0, 0);
        global_ini_info.sort_buf_size = 77;
    }
    void TearDown() override
    {
        ini_info_release(block_.get());
        ini_info_release(&global_ini_info);
        CleanConfig::TearDown();
    }
    std::unique_ptr<ini_info> block_;
};

TEST_F(SessTest, BlockOrRunningValue)
{
    ini_set_sess_value(nullptr, block_.get(), INI_PARA_SORT_BUF_SIZE, 300);
    EXPECT_EQ(ini_get_value(nullptr, block_.get(), INI_PARA_SORT_BUF_SIZE), 300);
    EXPECT_EQ(ini_get_value(nullptr, nullptr, INI_PARA_SORT_BUF_SIZE), 77);
    ini_set_sess_value(nullptr, block_.get(), INI_PARA_PORT_NUM, 9); /* not session-level: ignored */
    EXPECT_EQ(ini_get_value(nullptr, block_.get(), INI_PARA_PORT_NUM), 5236);
    ini_set_sess_value_ex(nullptr, block_.get(), INI_PARA_SORT_BUF_SIZE, 301, 0);
    EXPECT_EQ(*ini_i32(&temp_ini_info, INI_PARA_SORT_BUF_SIZE), 301);
    EXPECT_EQ(ini_is_sess_para(INI_PARA_SORT_BUF_SIZE), 1);
    EXPECT_EQ(ini_is_sess_para(INI_PARA_NO_USE_0), 1);
    EXPECT_EQ(ini_is_sess_para(INI_PARA_PORT_NUM), 0);
    EXPECT_EQ(ini_is_sess_para(5000), 0);
    double d = 0.25;
    memcpy(xqini_alter_array_1[INI_PARA_SEL_RATE_EQU].run_value, &d, sizeof d);
    EXPECT_EQ(ini_get_double_value(nullptr, INI_PARA_SEL_RATE_EQU), 0.25);
}

TEST_F(SessTest, SessionTexts)
{
    struct Case {
        uint32_t n;
        std::string text;
        int32_t rc;
        const char* after;
    } cases[] = {
        {INI_PARA_SQLTUNE_CATEGORY, "", 0, ""},
        {INI_PARA_SQLTUNE_CATEGORY, "TUNE1", 0, "TUNE1"},
        {INI_PARA_SQLTUNE_CATEGORY, std::string(128, 'c'), 0, nullptr},
        {INI_PARA_SQLTUNE_CATEGORY, std::string(129, 'c'), -838, nullptr},
        {INI_PARA_BLOCK_ENCRYPTION_MODE, "AES-256-CBC", 0, "AES-256-CBC"},
        {INI_PARA_INSTANCE_NAME, "X", INI_ERR_NOT_SESS, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(ini_set_sess_value_string(block_.get(), c.n, c.text.c_str()), c.rc);
        if (c.after != nullptr) {
            EXPECT_STREQ(ini_get_sess_value_string(block_.get(), c.n), c.after);
        }
    }
    /* The refused text left the 128-character one in place. */
    EXPECT_EQ(strlen(ini_get_sess_value_string(block_.get(), INI_PARA_SQLTUNE_CATEGORY)), 128u);
}

TEST_F(SessTest, ByNameCodes)
{
    struct Case {
        const char* name;
        int64_t value;
        int32_t rc;
    } ints[] = {{"NO_SUCH", 1, -837}, {"PORT_NUM", 5300, -842}, {"SORT_BUF_SIZE", 5000, -838},
                {"SORT_BUF_SIZE", -1, -838}, {"SORT_BUF_SIZE", 100, 0}, {"SEL_RATE_EQU", 1, -838}};
    for (const Case& c : ints) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ini_set_sess_ini_para_value(nullptr, nullptr, block_.get(), c.name, c.value, 1), c.rc);
    }
    EXPECT_EQ(ini_get_sess_value(block_.get(), INI_PARA_SORT_BUF_SIZE), 100);

    struct DCase {
        const char* name;
        double value;
        int32_t rc;
    } dbls[] = {{"NO_SUCH", 1, -837}, {"SORT_BUF_SIZE", 1, -6803}, {"SEL_RATE_EQU", 1.5, -843},
                {"SEL_RATE_EQU", 0.5, 0}};
    for (const DCase& c : dbls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ini_set_sess_ini_para_value_double(nullptr, block_.get(), c.name, 1, c.value), c.rc);
    }
    double got = 0;
    EXPECT_EQ(ini_get_sess_ini_para_value_double(nullptr, block_.get(), "SEL_RATE_EQU", &got), 0);
    EXPECT_EQ(got, 0.5);
    int32_t iv = 0;
    EXPECT_EQ(ini_get_sess_ini_para_value(nullptr, block_.get(), "SEL_RATE_EQU", &iv), -838);
    EXPECT_EQ(ini_get_sess_ini_para_value(nullptr, block_.get(), "PORT_NUM", &iv), -842);
    EXPECT_EQ(ini_get_sess_ini_para_value(nullptr, block_.get(), "SORT_BUF_SIZE", &iv), 0);
    EXPECT_EQ(iv, 100);

    char buf[8];
    EXPECT_EQ(ini_set_sess_ini_para_value_string(nullptr, block_.get(), "SQLTUNE_CATEGORY", "LONGER_TEXT", 1), 0);
    EXPECT_EQ(ini_get_sess_ini_para_value_string(nullptr, block_.get(), "SQLTUNE_CATEGORY", buf, sizeof buf), -3503);
    EXPECT_EQ(ini_set_sess_ini_para_value_string(nullptr, block_.get(), "SQLTUNE_CATEGORY", "SHORT", 1), 0);
    EXPECT_EQ(ini_get_sess_ini_para_value_string(nullptr, block_.get(), "SQLTUNE_CATEGORY", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "SHORT");

    /* Reset takes the process-wide value again. */
    EXPECT_EQ(ini_reset_sess_ini_para_value(nullptr, block_.get(), "SORT_BUF_SIZE"), 0);
    EXPECT_EQ(ini_get_sess_value(block_.get(), INI_PARA_SORT_BUF_SIZE), 77);
    EXPECT_EQ(ini_reset_sess_ini_para_value(nullptr, block_.get(), "PORT_NUM"), -842);

    /* The host's session hook is asked first and may refuse. */
    global_cfg_hook.sess_para_change = RefuseHook;
    int dummy = 0;
    g_hook_rc = -5001;
    EXPECT_EQ(ini_set_sess_ini_para_value(nullptr, &dummy, block_.get(), "SORT_BUF_SIZE", 50, 1), -5001);
    EXPECT_EQ(g_hook_name, "SORT_BUF_SIZE");
    EXPECT_EQ(ini_get_sess_value(block_.get(), INI_PARA_SORT_BUF_SIZE), 77);
    g_hook_rc = 0;
    EXPECT_EQ(ini_set_sess_ini_para_value(nullptr, &dummy, block_.get(), "SORT_BUF_SIZE", 50, 1), 0);
    EXPECT_EQ(ini_get_sess_value(block_.get(), INI_PARA_SORT_BUF_SIZE), 50);
}

TEST_F(SessTest, VmAndHintLists)
{
    struct Case {
        uint32_t n;
        int32_t vm;
        int32_t hint;
    } cases[] = {{INI_PARA_UNDO_RETENTION, 1, 0},  {INI_PARA_IDLE_MEM_THRESHOLD, 1, 0},
                 {INI_PARA_SORT_BUF_SIZE, 1, 1},   {INI_PARA_SORT_BUF_GLOBAL_SIZE, 1, 0},
                 {INI_PARA_PARALLEL_POLICY, 1, 0}, {INI_PARA_MY_STRICT_TABLES, 1, 1},
                 {INI_PARA_PORT_NUM, 0, 0},        {INI_PARA_REGEXP_COMPILE_CACHE, 0, 0},
                 {INI_PARA_NO_USE_0, 1, 0},        {5000, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(ini_is_vm_ini(c.n), c.vm);
        EXPECT_EQ(ini_is_vm_hint(c.n), c.hint);
    }
    int vm = 0, hint = 0;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        vm += ini_is_vm_ini(n);
        hint += ini_is_vm_hint(n);
        if (ini_is_vm_hint(n)) {
            EXPECT_EQ(ini_is_vm_ini(n), 1) << n;
        }
    }
    EXPECT_EQ(vm, 126);
    EXPECT_EQ(hint, 52);
    int64_t v = ini_get_global_vm_sysini_ver();
    EXPECT_EQ(ini_inc_global_vm_sysini_ver(), v + 1);
    EXPECT_EQ(ini_get_global_vm_sysini_ver(), v + 1);
}

}  // namespace
