/* The typed getters, the direct readers and the derived page sizes. */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cfg_test.h"
#include "xq/err.h"
#include "xq/ini.h"

namespace {

// Puts known values straight into global_ini_info, the running set, and reads them back through
// the getters. Numbers go through ini_get_value2, which may ask a tenant hook first; texts go
// through ini_get_str_value, which hands out stored text without asking it. Further cases cover
// the single-purpose readers, the page tail and data length arithmetic, and the MySQL cast
// tolerance, where an attached statement VM's word wins over the running one. As the cases write
// shared globals directly, they count on CleanConfig for a cleared start.
class IniGet : public CleanConfig {};

TEST_F(IniGet, AProcessThatReadNothingReadsZeroOrEmpty)
{
    xqenv env;
    xqenv_init(&env);
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        SCOPED_TRACE(n);
        if (ini_para_is_string(n)) {
            // Texts are never null, the pointer-held ones included.
            for (xqenv* e : {(xqenv*)nullptr, &env}) {
                const char* s = ini_get_str_value(e, n);
                ASSERT_NE(s, nullptr);
                EXPECT_STREQ(s, "");
            }
        } else {
            // This branch also takes the floating-point parameters, not just the integers; on a
            // cleared set they read 0 as well.
            EXPECT_EQ(ini_get_value2(nullptr, n), 0);
            EXPECT_EQ(ini_get_value2(&env, n), 0);
        }
    }
    EXPECT_EQ(ini_get_global_page_size(), 0);
    EXPECT_EQ(ini_get_dpc_tenancy(), 0);
    EXPECT_EQ(is_dpc_mp(), 0);
    // Starts as "x" so that an empty result proves the reader wrote to it. The size is 256
    // characters plus the terminator, and the return value is the caller's own buffer.
    char path[257] = "x";
    EXPECT_EQ(ini_get_ini_path(path), path);
    EXPECT_STREQ(path, "");
}

TEST_F(IniGet, GetterReadsTheRunningField)
{
    global_ini_info.compatible_mode = 2;
    global_ini_info.port_num = 5236;
    global_ini_info.rac_n_ctls = 4096;
    global_ini_info.db_block_enc_id = -1;
    EXPECT_EQ(ini_get_value2(nullptr, INI_PARA_COMPATIBLE_MODE), 2);
    EXPECT_EQ(ini_get_value2(nullptr, INI_PARA_PORT_NUM), 5236);
    // Both names of a shared field read the same value.
    EXPECT_EQ(ini_get_value2(nullptr, INI_PARA_RAC_N_CTLS), 4096);
    EXPECT_EQ(ini_get_value2(nullptr, INI_PARA_KLT_N_CTLS), 4096);
    // The raw field: callers read it unsigned where the range needs.
    EXPECT_EQ((uint32_t)ini_get_value2(nullptr, INI_PARA_DB_BLOCK_ENC_ID), 0xFFFFFFFFu);

    strcpy(global_ini_info.instance_name, "XQSERVER");
    EXPECT_STREQ(ini_get_str_value(nullptr, INI_PARA_INSTANCE_NAME), "XQSERVER");
    // The getter returns the field's address, so a caller that keeps the pointer will see the text
    // change when the parameter is set again.
    EXPECT_EQ(ini_get_str_value(nullptr, INI_PARA_INSTANCE_NAME), global_ini_info.instance_name);
}

/* The host's tenant query: records its calls and answers what the case says. */
struct TenantHost {
    int32_t answer = 0;
    std::vector<std::pair<xqenv*, uint32_t>> calls;
};
// Global because the hook is a plain function that receives just the environment and the index,
// with no pointer to the case's data.
TenantHost g_tenant;
int32_t
tenant_query(xqenv* env, uint32_t n)
{
    // Recorded before answering, so a call counts whatever the answer is.
    g_tenant.calls.push_back({env, n});
    return g_tenant.answer;
}

TEST_F(IniGet, TenantBranchOnlyWithHookAnsweringOneAndTenancyOn)
{
    xqenv env;
    xqenv_init(&env);
    // The value each row must end with, whether or not the host is asked.
    global_ini_info.sort_flag = 7;
    struct Case {
        const char* what;
        bool hook;
        int32_t answer;
        int32_t tenancy;
        bool with_env;
        size_t want_calls;
    };
    // No overlay registry exists in this process, so every branch ends at the
    // global value; what differs is whether the host is asked.
    const Case cases[] = {
        {"no environment", true, 1, 1, false, 0},
        {"no hook", false, 1, 1, true, 0},
        {"hook answers 0", true, 0, 1, true, 1},
        {"hook answers 2", true, 2, 1, true, 1},
        {"hook answers -1", true, -1, 1, true, 1},
        {"hook 1, tenancy off", true, 1, 0, true, 1},
        {"hook 1, tenancy on, no node", true, 1, 1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each row; otherwise calls would add up and want_calls would not
        // match.
        g_tenant = TenantHost{};
        g_tenant.answer = c.answer;
        global_cfg_hook.tenant_para_query = c.hook ? tenant_query : nullptr;
        // The row with tenancy off still expects one call, so the hook is asked whether tenancy is
        // on or not.
        global_ini_info.dpc_tenancy = c.tenancy;
        EXPECT_EQ(ini_get_value2(c.with_env ? &env : nullptr, INI_PARA_SORT_FLAG), 7);
        // Must hold before going on: the checks below index calls[0], which does not exist if the
        // hook was not asked.
        ASSERT_EQ(g_tenant.calls.size(), c.want_calls);
        if (c.want_calls) {
            EXPECT_EQ(g_tenant.calls[0].first, &env);
            EXPECT_EQ(g_tenant.calls[0].second, (uint32_t)INI_PARA_SORT_FLAG);
        }
    }
    // The text getter never asks the host.
    g_tenant = TenantHost{};
    global_cfg_hook.tenant_para_query = tenant_query;
    // dpc_tenancy is still 1 from the last row and the hook would answer, so tenancy, hook and
    // cluster mode are all on when the text is read.
    global_ini_info.dpc_mode = 1;
    EXPECT_STREQ(ini_get_str_value(&env, INI_PARA_INSTANCE_NAME), "");
    EXPECT_TRUE(g_tenant.calls.empty());
}

TEST_F(IniGet, PointerHeldAndSummaryTexts)
{
    // The running set merely borrows these local arrays. The address compares below show that the
    // getter returns the held pointer, not a copy.
    char rs[] = "T1,T2";
    char lt[] = "SYSDBA.A";
    global_ini_info.rs_cache_tables = rs;
    global_ini_info.load_table = lt;
    global_ini_info.clt_cache_tables = global_ini_info.clt_cache_tables_buf;
    strcpy(global_ini_info.clt_cache_tables_buf, "C1");
    // The summary and the list buffer get different texts, so the answer tells which of them was
    // read.
    strcpy(global_ini_info.load_htable_sum, "H1,H2");
    global_ini_info.load_htable = global_ini_info.load_htable_buf;
    strcpy(global_ini_info.load_htable_buf, "H2");
    EXPECT_EQ(ini_get_str_value(nullptr, INI_PARA_RS_CACHE_TABLES), rs);
    EXPECT_EQ(ini_get_str_value(nullptr, INI_PARA_LOAD_TABLE), lt);
    EXPECT_STREQ(ini_get_str_value(nullptr, INI_PARA_CLT_CACHE_TABLES), "C1");
    EXPECT_STREQ(ini_get_str_value(nullptr, INI_PARA_DB_FILE_NAME_CONVERT), "");
    // LOAD_HTABLE answers the summary that lies 8 bytes past its field.
    const char* h = ini_get_str_value(nullptr, INI_PARA_LOAD_HTABLE);
    EXPECT_STREQ(h, "H1,H2");
    // 8 is the size of the load_htable pointer on a 64-bit platform, so the summary has to stay
    // directly behind that member in ini_info.
    EXPECT_EQ(h, (const char*)ini_altertable_item_get(INI_PARA_LOAD_HTABLE)->run_value + 8);
}

TEST_F(IniGet, DirectReaders)
{
    ini_info& g = global_ini_info;
    // Each size gets its own number, so a reader that returns a neighbour's field is caught.
    g.memory_pool = 1;
    g.huge_buffer = 2;
    g.buffer = 3;
    g.max_buffer = 4;
    g.keep = 5;
    g.recycle = 6;
    g.rollseg = 7;
    g.temp_dbs = 8;
    g.global_page_size = 16384;
    g.dpc_mode = 1;
    g.dpc_tenancy = 1;
    EXPECT_EQ(ini_mem_pool_size(), 1);
    EXPECT_EQ(ini_huge_buffer_size(), 2);
    EXPECT_EQ(ini_sys_buffer_size(), 3);
    EXPECT_EQ(ini_sys_buffer_size_upper(), 4);
    EXPECT_EQ(ini_sys_buffer_keep_size(), 5);
    EXPECT_EQ(ini_sys_buffer_recycle_size(), 6);
    EXPECT_EQ(ini_sys_buffer_rollseg_size(), 7);
    EXPECT_EQ(ini_temp_dbs(), 8);
    EXPECT_EQ(ini_get_global_page_size(), 16384);
    EXPECT_EQ(ini_temp_path(), g.temp_path);
    EXPECT_EQ(is_dpc_mp(), 1);
    EXPECT_EQ(ini_get_dpc_tenancy(), 1);

    // The path is cut to 256 characters however the field was filled.
    memset(g.ini_path, 'p', sizeof g.ini_path);
    char buf[257];
    ini_get_ini_path(buf);
    EXPECT_EQ(strlen(buf), 256u);
    // buf still holds 256 characters from the last read, so the shorter path must bring its own
    // terminator.
    strcpy(g.ini_path, "/opt/xq/data/xq.ini");
    EXPECT_STREQ(ini_get_ini_path(buf), "/opt/xq/data/xq.ini");
}

TEST_F(IniGet, PageTailSize)
{
    struct Case {
        int32_t page, policy, hash, cipher, want;
    };
    // From a base of 8, policy 1 adds nothing at 4096, 8 at 8192, 16 at 16384 and 32 at 32768. A
    // hash size of 16 at 4096 gives 8 + 16 = 24, while 8 at 16384 with policy 1 adds 16, giving
    // 40. Cipher 4999 leaves the tail at 16, and page 0 gives 8 under either policy.
    const Case cases[] = {
        {16384, 1, 0, 0, 24}, {16384, 1, 8, 0, 40}, {4096, 1, 0, 0, 8},   {8192, 0, 0, 0, 8},
        {8192, 0, 4, 0, 12},  {32768, 1, 0, 0, 40}, {4096, 1, 16, 0, 24}, {8192, 1, 0, 4999, 16},
        {0, 1, 0, 0, 8},      {0, 0, 0, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.page << "," << c.policy << "," << c.hash << "," << c.cipher);
        EXPECT_EQ(ini_get_def_page_tail_size(c.page, c.policy, c.hash, c.cipher), c.want);
    }
    // -1 takes all four inputs from the running set.
    EXPECT_EQ(ini_get_def_page_tail_size(-1, 5, 5, 5), 8);
    global_ini_info.global_page_size = 16384;
    global_ini_info.page_chksum_policy = 1;
    global_ini_info.page_check_hash_size = 8;
    global_ini_info.db_block_enc_id = 2049;
    EXPECT_EQ(ini_get_def_page_tail_size(-1, 0, 0, 0), 40);
}

TEST(IniGetDeathTest, UnknownExternalCipherStopsTheProcess)
{
    // In this style the child process runs the test binary afresh up to the statement, instead of
    // continuing from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 5000 is treated as an external cipher, whereas 4999 in PageTailSize is not. The text is
    // matched against what the dying process writes to stderr.
    EXPECT_DEATH(ini_get_def_page_tail_size(8192, 0, 0, 5000), "fail to load external cipher");
}

TEST_F(IniGet, MaxDataLength)
{
    struct Case {
        int32_t page, tail;
        uint32_t want;
    };
    // Each length lies a little under half the page: 3900 against 4096, 1900 against 2048, 8000
    // against 8192, 16200 against 16384.
    const Case cases[] = {{8192, 8, 3900}, {16384, 24, 8000}, {4096, 8, 1900}, {32768, 40, 16200}};
    for (const auto& c : cases) {
        global_ini_info.global_page_size = c.page;
        global_ini_info.page_tail_size = c.tail;
        EXPECT_EQ(ini_max_data_len_calc(), c.want) << c.page;
        // The call also stores its result in the running set, so it has to run again after the
        // page size or the tail changes.
        EXPECT_EQ(global_ini_info.max_data_len, c.want);
    }
}

}  // namespace

namespace {

// The MySQL tolerance follows COMPATIBLE_MODE 4 and the varchar-cast strict bit (2)
// of the word that applies: the statement VM's copy when one is attached.
TEST_F(IniGet, MysqlVarcharCastTolerance)
{
    struct Case {
        int32_t mode;
        int32_t strict;
        int32_t want;
    } cases[] = {{4, 0, 1}, {4, 1, 1}, {4, 2, 0}, {4, 6, 0}, {0, 0, 0}, {2, 0, 0}};
    // Only bit 2 counts: 1 leaves the tolerance on, while 6 (4 + 2) turns it off. Outside mode 4
    // the answer is 0 even with no strict bit.
    for (const Case& c : cases) {
        global_ini_info.compatible_mode = c.mode;
        global_ini_info.my_strict_tables = c.strict;
        EXPECT_EQ(ini_get_compatible_mode(), c.mode);
        EXPECT_EQ(ini_is_mysql_illegal_varchar_cast_digit(nullptr), c.want)
            << c.mode << " " << c.strict;
    }
    global_ini_info.compatible_mode = 4;
    global_ini_info.my_strict_tables = 0;
    xqenv env;
    xqenv_init(&env);
    xqvm vm{};
    // The opposite of the running word, which is 0 and would give 1, so the answer shows which
    // word was used.
    vm.para.my_strict_tables = 2;
    xqenv_attr_set_ex(&env, XQENV_ATTR_VM, &vm);
    EXPECT_EQ(ini_is_mysql_illegal_varchar_cast_digit(&env), 0);
    // Changed without attaching the VM again, and the next answer follows: the environment refers
    // to this VM and holds no copy of it.
    vm.para.my_strict_tables = 0;
    EXPECT_EQ(ini_is_mysql_illegal_varchar_cast_digit(&env), 1);
}

}  // namespace
