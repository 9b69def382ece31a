/* Parameter lists, typed stores into a value set, the release of list storage, the
 * layout self-check and the debug switches. */
#include <gtest/gtest.h>

#include <string>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "cfg/ini_rd.h"
#include "cfg_test.h"
#include "xq/cfg.h"
#include "xq/err.h"

namespace {

class HouseTest : public CleanConfig {};

TEST_F(HouseTest, ListsOfParameters)
{
    struct Case {
        uint32_t n;
        int32_t visible, tenant_forbid, xbox, fixed, sys;
    } cases[] = {
        {INI_PARA_RLOG_ENC_KEY, 0, 1, 0, 1, 0}, /* a creation option */
        {INI_PARA_GLOBAL_HMAC_KEY, 0, 0, 0, 1, 0},
        {INI_PARA_PORT_NUM, 1, 1, 0, 0, 0}, /* a creation option */
        {INI_PARA_SORT_BUF_SIZE, 1, 0, 0, 0, 0},
        {INI_PARA_GLOBAL_PAGE_SIZE, 1, 1, 0, 1, 0},
        {INI_PARA_SVR_LOG_MIN_EXEC_TIME, 0, 1, 0, 0, 1},
        {INI_PARA_PWD_POLICY, 1, 1, 0, 0, 1},
        {INI_PARA_XBOX_DUMP_THRESHOLD, 1, 1, 1, 0, 1},
        {INI_PARA_CKPT_INTERVAL, 1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(ini_is_visible(c.n), c.visible);
        EXPECT_EQ(ini_is_dpc_tenant_forbid_ini(c.n), c.tenant_forbid);
        EXPECT_EQ(ini_is_xbox(c.n), c.xbox);
        EXPECT_EQ(ini_can_not_modify(c.n), c.fixed);
        EXPECT_EQ(ini_is_sys_para(c.n), c.sys);
    }
    int32_t forbid[] = {7, INI_PARA_PORT_NUM};
    EXPECT_EQ(ini_rac_forbid_ini(INI_PARA_PORT_NUM), 0);
    ini_rac_forbid_set(2, forbid);
    EXPECT_EQ(ini_rac_forbid_ini(INI_PARA_PORT_NUM), 1);
    EXPECT_EQ(ini_rac_forbid_ini(8), 0);
    ini_rac_forbid_set(0, nullptr);
    EXPECT_STREQ(ini_get_class_str(0), "files location");
    EXPECT_STREQ(ini_get_class_str(31), "no use");
    EXPECT_EQ(ini_get_class_str(32), nullptr);
    EXPECT_EQ(ini_check_memonly(nullptr, INI_PARA_PORT_NUM, 2), 0);
    EXPECT_EQ(ini_check_memonly(nullptr, INI_PARA_PORT_NUM, 1), -839);
    EXPECT_EQ(ini_check_memonly(nullptr, INI_PARA_CKPT_INTERVAL, 1), 0);
    EXPECT_EQ(ini_get_desc_count(), 128u);
    EXPECT_EQ(ini_get_addr(nullptr, nullptr, INI_PARA_PORT_NUM), (void*)&global_ini_info.port_num);
    EXPECT_EQ(ini_check_ini_info_t(nullptr), 0); /* the real table */
}

TEST_F(HouseTest, StoresIntoASet)
{
    ini_set_ini_info_value(&temp_ini_info, INI_PARA_PORT_NUM, 5300);
    EXPECT_EQ(temp_ini_info.port_num, 5300);
    ini_set_ini_info_value(&temp_ini_info, INI_PARA_SEL_RATE_EQU, 7); /* wrong type: nothing */
    ini_set_ini_info_value_double(&temp_ini_info, INI_PARA_SEL_RATE_EQU, 0.5);
    EXPECT_EQ(temp_ini_info.sel_rate_equ, 0.5);
    EXPECT_EQ(ini_set_ini_info_value_string(nullptr, &temp_ini_info, INI_PARA_INSTANCE_NAME, "ABC"),
              0);
    EXPECT_STREQ(temp_ini_info.instance_name, "ABC");
    std::string t128(128, 'x'), t129(129, 'x');
    EXPECT_EQ(ini_set_ini_info_value_string(nullptr, &temp_ini_info, INI_PARA_INSTANCE_NAME,
                                            t128.c_str()),
              0);
    EXPECT_EQ(ini_set_ini_info_value_string(nullptr, &temp_ini_info, INI_PARA_INSTANCE_NAME,
                                            t129.c_str()),
              -838);
    EXPECT_EQ(strlen(temp_ini_info.instance_name), 128u);
    EXPECT_EQ(ini_set_ini_info_value_string(nullptr, &temp_ini_info, INI_PARA_COMMIT_WRITE,
                                            "IMMEDIATE,WAIT"),
              0);
    EXPECT_EQ(temp_ini_info.commit_write_mode, 1);
    EXPECT_EQ(ini_set_ini_info_value_string(nullptr, &temp_ini_info, INI_PARA_LOAD_TABLE, "T1,T2"),
              0);
    EXPECT_STREQ(temp_ini_info.load_table_buf, "T1,T2");
    ini_set_tmp_para_value(INI_PARA_PORT_NUM, 5400);
    EXPECT_EQ(temp_ini_info.port_num, 5400);
    double d = 0.25;
    ini_set_tmp_para_value(INI_PARA_SEL_RATE_EQU, (uint64_t)(uintptr_t)&d);
    EXPECT_EQ(temp_ini_info.sel_rate_equ, 0.25);
}

TEST_F(HouseTest, ClearTrashFreesOnlyAllocatedLists)
{
    ini_set_default_value_low(&global_ini_info, 0, 0);
    ini_set_default_value_low(&temp_ini_info, 0, 0);
    char* inl = global_ini_info.load_table;
    ini_clear_trash(&global_ini_info);
    EXPECT_EQ(global_ini_info.load_table, inl); /* nothing to free */
    std::string big(3000, 'T');
    ini_long_str_store(&global_ini_info, INI_PARA_LOAD_TABLE, big.c_str(), (uint32_t)big.size(), 0);
    ini_long_str_store(&temp_ini_info, INI_PARA_LOAD_TABLE, big.c_str(), (uint32_t)big.size(), 1);
    EXPECT_NE(global_ini_info.load_table, global_ini_info.load_table_buf);
    ini_clear_trash(&global_ini_info);
    EXPECT_EQ(global_ini_info.load_table, global_ini_info.load_table_buf);
    EXPECT_EQ(temp_ini_info.load_table, temp_ini_info.load_table_buf);
}

TEST_F(HouseTest, DebugSwitches)
{
    global_ini_info.max_parallel_degree = 9;
    struct Case {
        int32_t type, value, rc;
    } cases[] = {{1, 1, 0},     {2, 2, -3503},   {4, 0, 0},     {3, 8, 0},
                 {3, 9, -3503}, {3, 128, -3503}, {5, 1, -3503}, {0, 1, -3503}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.value));
        int32_t before = ini_get_global_dbg_show_info(c.type);
        EXPECT_EQ(ini_set_global_dbg_show_info(nullptr, c.type, c.value), c.rc);
        EXPECT_EQ(ini_get_global_dbg_show_info(c.type), c.rc == 0 ? c.value : before);
    }
    global_ini_info.max_parallel_degree = 8;
    EXPECT_EQ(ini_set_global_dbg_show_info(nullptr, 3, 8), -3503);
    char buf[325];
    EXPECT_STREQ(ini_ha_inst_check_ip_to_str(buf), "");
    ini_ha_inst_check_ip_set(&global_ini_info, "10.0.0.1");
    ini_ha_inst_check_ip_set(&global_ini_info, "10.0.0.2");
    EXPECT_STREQ(ini_ha_inst_check_ip_to_str(buf), "10.0.0.1/10.0.0.2");
}

}  // namespace
