/* Validators of parameter values, address lists and client versions, the
 * temporary-directory test, and the lists derived from parameters. */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cfg_read_test.h"
#include "xq/elog.h"
#include "xq/os.h"

namespace {

using cfgt::CfgFixture;

TEST(IniCheck, CommitWrite)
{
    struct Case {
        const char* text;
        int32_t rc;
        int32_t mode;
    } cases[] = {
        {"IMMEDIATE,WAIT", 0, 1},
        {" batch , nowait ", 0, 0},
        {"NOTIFY", 0, 2},
        {"BATCH", 0, 1},
        {"immediate,notify", 0, 2},
        {"WAIT,IMMEDIATE", -843, -1},
        {"IMMEDIATE,WAIT,X", -843, -1},
        {"NOW", -843, -1},
        {"IMMEDIATE,", -843, -1},
        {"LATER", -843, -1},
    };
    for (const Case& c : cases) {
        int32_t mode = -1;
        EXPECT_EQ(ini_commit_write_str_validate(nullptr, c.text, &mode), c.rc) << c.text;
        EXPECT_EQ(mode, c.mode) << c.text;
    }
}

TEST(IniCheck, SqlLogMasks)
{
    struct Case {
        const char* text;
        int32_t kind;
        int32_t valid;
        uint32_t mask;
    } cases[] = {
        {"1", 1, 1, 1u},     {"2:3:24", 1, 1, 8388614u}, {"0", 1, 0, 0},  {"0", 0, 1, 0u},
        {"1:1", 1, 0, 0},    {"100:2", 1, 0, 0},         {"32", 1, 0, 0}, {"1:", 1, 0, 0},
        {"1:2:3", 1, 1, 7u}, {"13", 0, 1, 4096u},        {"14", 0, 0, 0}, {"", 1, 0, 0},
        {"5x", 1, 1, 16u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini_check_sql_log_mask(c.text, c.kind), c.valid) << c.text << " kind " << c.kind;
        if (c.valid) {
            EXPECT_EQ(ini_convert_sql_log_mask(c.text, c.kind), c.mask) << c.text;
        }
    }
    EXPECT_EQ(ini_convert_sql_log_mask("100:2", 1), 1u);
    EXPECT_EQ(ini_check_sql_log_mask(std::string(129, '1').c_str(), 1), 0);
    EXPECT_EQ(ini_get_mask_num(1), 31u);
    EXPECT_EQ(ini_get_mask_num(0), 13u);
}

TEST(IniCheck, ClientVersions)
{
    uint32_t ver = 1, count = 0;
    EXPECT_EQ(ini_check_allowed_clt_ver_low("V8.1.3.62", 9, &ver, &count), 0);
    EXPECT_EQ(ver, (8u << 24) | (1u << 16) | (3u << 8) | 62u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ini_check_allowed_clt_ver_low("V8.1.3.6200000", 14, &ver, &count), -838);
    EXPECT_EQ(ver, 0u);
    EXPECT_EQ(count, 1u);

    std::string ten, eleven;
    for (int i = 0; i < 11; i++) {
        std::string v = "V8.1.3." + std::to_string(i + 1);
        if (i < 10) {
            ten += (i ? "," : "") + v;
        }
        eleven += (i ? "," : "") + v;
    }
    struct Case {
        std::string text;
        int32_t rc;
    } cases[] = {
        {"", 0}, {"V8.1.3.62,", 0}, {ten, 0}, {eleven, -838}, {",", -838}, {"V8.1.3.62,junk", -838},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini_check_allowed_clt_ver(nullptr, c.text.c_str()), c.rc) << c.text;
    }
}

TEST(IniCheck, CidrSplitFiltersZeros)
{
    struct Case {
        const char* text;
        int32_t rc;
        const char* addr;
        const char* prefix;
    } cases[] = {
        {"010.001.000.1", 0, "10.1.0.1", ""},
        {"::ffff:010.1.2.3", 0, "::ffff:10.1.2.3", ""},
        {"  fe80::1%en0  ", 0, "fe80::1", ""},
        {"192.168.0.0/16 ", 0, "192.168.0.0", "16"},
        {"0.0.0.0", 0, "0.0.0.0", ""},
        {"   ", -2158, "", ""},
        {"/24", -2158, "", ""},
    };
    for (const Case& c : cases) {
        char addr[129] = "", prefix[129] = "";
        EXPECT_EQ(ini_ip_cidr_split(nullptr, c.text, (uint32_t)strlen(c.text), addr, prefix), c.rc)
            << c.text;
        if (c.rc == 0) {
            EXPECT_STREQ(addr, c.addr) << c.text;
            EXPECT_STREQ(prefix, c.prefix) << c.text;
        }
    }
}

TEST(IniCheck, AddressEntries)
{
    struct Case {
        const char* addr;
        const char* prefix;
        int32_t rc;
        uint32_t word;
    } cases[] = {
        {"192.168.1.0", "24", 0, 24},
        {"192.168.1.1", "24", -2158, 0},
        {"192.168.1.1", "", 0, 0},
        {"10.0.0.0", "31", -2158, 0},
        {"10.0.0.0", "32", -2158, 0},
        {"10.0.0.0", "0", -2158, 0},
        {"fe80::", "10", 0, 10 + INI_IP_V6_MARK},
        {"::", "128", -2158, 0},
        {"fe80::1", "64", -2158, 0},
        {"not-an-ip", "", -2158, 0},
        {"10.0.0.0", "8x", -2158, 0},
    };
    for (const Case& c : cases) {
        ini_ip_entry e;
        memset(&e, 0, sizeof e);
        EXPECT_EQ(ini_ip_tobytes(nullptr, c.addr, c.prefix, &e), c.rc) << c.addr << "/" << c.prefix;
        if (c.rc == 0) {
            EXPECT_EQ(e.prefix, c.word) << c.addr;
            if (e.prefix & INI_IP_V6_MARK) {
                uint8_t want[16];
                inet_pton(AF_INET6, c.addr, want);
                EXPECT_EQ(memcmp(e.addr.v6, want, 16), 0);
                os_free(e.addr.v6);
            } else {
                uint8_t want[4];
                inet_pton(AF_INET, c.addr, want);
                EXPECT_EQ(memcmp(e.addr.v4, want, 4), 0);
            }
        }
    }
}

TEST(IniCheck, AddressListsAndCopies)
{
    char text[129] = "old";
    ini_ip_lst lst{};
    ASSERT_EQ(
        ini_invited_excluded_ip_validate(nullptr, "192.168.0.0/16,10.1.1.1,fe80::/10", text, &lst),
        0);
    EXPECT_STREQ(text, "192.168.0.0/16,10.1.1.1,fe80::/10");
    ASSERT_EQ(lst.count, 3u);
    EXPECT_EQ(lst.first->prefix, 16u);
    EXPECT_EQ(lst.last->prefix, 10u + INI_IP_V6_MARK);

    ini_ip_lst copy{};
    ASSERT_EQ(ini_ip_lst_copy(nullptr, &lst, &copy), 0);
    ASSERT_EQ(copy.count, 3u);
    EXPECT_NE(copy.last->addr.v6, lst.last->addr.v6);
    EXPECT_EQ(memcmp(copy.last->addr.v6, lst.last->addr.v6, 16), 0);

    // failures leave both outputs as they were
    for (const std::string& bad :
         {std::string(",10.1.1.1"), std::string("10.1.1.1,"), std::string("10.1.1.1/24"),
          std::string(129, '1'),
          std::string("10.100.100.100,10.100.100.101,10.100.100.102,10.100.100.103,"
                      "10.100.100.104,10.100.100.105,10.100.100.106,10.100.100.107,"
                      "10.100.100.108")}) {
        EXPECT_EQ(ini_invited_excluded_ip_validate(nullptr, bad.c_str(), text, &lst), -2158) << bad;
        EXPECT_STREQ(text, "192.168.0.0/16,10.1.1.1,fe80::/10");
        EXPECT_EQ(lst.count, 3u);
    }
    EXPECT_EQ(ini_invited_excluded_ip_validate(nullptr, "", text, &lst), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(lst.count, 0u);
    EXPECT_EQ(lst.first, nullptr);
    ini_ip_lst_destroy(&copy);
    ini_ip_lst_destroy(nullptr);
}

TEST(IniCheck, TextCheckBeforeAChange)
{
    struct Case {
        uint32_t n;
        std::string text;
        int32_t rc;
    } cases[] = {
        {INI_PARA_INSTANCE_NAME, "XQ1", 0},
        {INI_PARA_INSTANCE_NAME, std::string(17, 'A'), -838},
        {INI_PARA_INSTANCE_NAME, "9X", -838},
        {INI_PARA_LISTEN_IP, "localhost", 0},
        {INI_PARA_LISTEN_IP, "999.1.1.1", -838},
        {INI_PARA_LOAD_TABLE, std::string(513, 't'), -838},
        {INI_PARA_LOG_FILE_POSTFIX_NAME, "", -838},
        {INI_PARA_SVR_LOG_NAME, "a\nb", -838},
        {INI_PARA_ALLOWED_CLIENT_VERSIONS, "V8.1.3.62", 0},
        {INI_PARA_ALLOWED_CLIENT_VERSIONS, "bad", -838},
        {INI_PARA_INVITED_IP, "10.0.0.0/8", 0},
        {INI_PARA_INVITED_IP, "10.0.0.1/8", -2158},
        {INI_PARA_BLOCK_ENCRYPTION_MODE, "aes-128-cbc", 0},
        {INI_PARA_BLOCK_ENCRYPTION_MODE, "des-cbc", -838},
        {INI_PARA_PORT_NUM, "anything", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini_str_para_is_valid(nullptr, c.n, c.text.c_str()), c.rc)
            << c.n << " " << c.text;
    }
    EXPECT_EQ(ini_is_secini(INI_PARA_PWD_POLICY), 1);
    EXPECT_EQ(ini_is_secini(INI_PARA_PORT_NUM), 0);
}

class IniCheckEnv : public CfgFixture {};

TEST_F(IniCheckEnv, ErrorCodeList)
{
    EXPECT_EQ(ini_elog_err_arr_init(nullptr, "-6001, -6002"), 0);
    EXPECT_EQ(elog_xqerr_get_mode(-6001), 1);
    EXPECT_EQ(elog_xqerr_get_mode(-6002), 1);
    for (const char* bad : {"1,,2", "1,", "x", "1,2,3,4,5,6,7,8,9,10,11", "99999999999"}) {
        EXPECT_NE(ini_elog_err_arr_init(nullptr, bad), 0) << bad;
    }
    EXPECT_EQ(ini_elog_err_arr_init(nullptr, std::string(76, '1').c_str()), -843);
    EXPECT_EQ(ini_elog_err_arr_init(nullptr, ""), 0);
    elog_xqerr_clear();
}

TEST_F(IniCheckEnv, TemporaryDirectory)
{
    std::string link = dir.Path("lnk");
    ASSERT_EQ(symlink("/tmp", link.c_str()), 0);
    struct Case {
        std::string path;
        int32_t file;
        int32_t want;
    } cases[] = {
        {"/tmp/x", 0, 1},
        {"/var/tmp", 0, 1},
        {"/tmpdata/x", 0, 1},
        {"/TMP/x", 0, 1},
        {"/data/x", 0, 0},
        {"noslash", 0, 0},
        {"", 0, 0},
        {dir.root(), 0, 0},
        {link + "/sub/dir", 0, 1},
        {link + "/f.ctl", 1, 1},
        {dir.Path("xq.ctl"), 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini_path_is_os_tmpdir(c.path.c_str(), c.file), c.want) << c.path;
    }
    setenv("TMPDIR", dir.root().c_str(), 1);
    EXPECT_EQ(ini_path_is_os_tmpdir(dir.Path("a/b").c_str(), 0), 1);
    EXPECT_EQ(ini_path_is_os_tmpdir(nullptr, 0), 0);
}

TEST_F(IniCheckEnv, NlsFormatsThatDoNotParseAreEmptied)
{
    char good[76] = "YYYY-MM-DD HH24:MI:SS";
    ::testing::internal::CaptureStderr();
    ini_info_valid_for_nls_format(nullptr, 0, good, "NLS_DATE_FORMAT");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(good, "YYYY-MM-DD HH24:MI:SS");
    char bad[76] = "QQQQ-ZZ";
    ::testing::internal::CaptureStderr();
    ini_info_valid_for_nls_format(nullptr, 2, bad, "NLS_TIMESTAMP_FORMAT");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR: NLS_TIMESTAMP_FORMAT value : QQQQ-ZZ is illegal!\n");
    EXPECT_STREQ(bad, "");
}

TEST_F(IniCheckEnv, WholeSetCheck)
{
    ini_set_default_value_low(&global_ini_info, 0, 0);
    strcpy(global_ini_info.instance_name, "XQSVR");
    global_ini_info.max_send_wr = 64;
    global_ini_info.max_recv_wr = 64;
    global_ini_info.cq_mod = 40;
    EXPECT_EQ(ini_info_valid(nullptr), 0);
    EXPECT_EQ(global_ini_info.max_send_wr, 32);
    EXPECT_EQ(global_ini_info.cq_mod, 31);

    struct Case {
        const char* what;
        void (*prep)();
        const char* msg;
    } cases[] = {
        {"long name", [] { strcpy(global_ini_info.instance_name, "ABCDEFGHIJKLMNOPQ"); },
         "ERROR: the length of instance_name must less than 17 and more than 0\n"},
        {"dw port",
         [] {
             global_ini_info.dw_port = 5000;
             strcpy(global_ini_info.dcr_path, "/d");
         },
         "ERROR: when dw_port configured, cannot configure DCR_PATH\n"},
        {"mpp", [] { *ini_i32(&global_ini_info, INI_PARA_MPP_INI) = 1; },
         "ERROR: has configured mpp_ini, but not configured mal_ini in xq.ini\n"},
        {"dfs",
         [] {
             *ini_i32(&global_ini_info, INI_PARA_DFS_INI) = 1;
             strcpy(global_ini_info.dfs_path, "/x");
         },
         "ERROR: invalid dfs_path\n"},
    };
    for (const Case& c : cases) {
        memset(&global_ini_info, 0, sizeof global_ini_info);
        ini_set_default_value_low(&global_ini_info, 0, 0);
        strcpy(global_ini_info.instance_name, "XQSVR");
        c.prep();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ini_info_valid(nullptr), -803) << c.what;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.msg) << c.what;
    }
}

/* ---------------------------------------------------------------- derived lists */

class IniLists : public CfgFixture {};

TEST_F(IniLists, ExcludedDatabaseNames)
{
    ini_exclude_db_name_calc("A,B,,C,");
    EXPECT_EQ(ini_get_exclude_db_name()->count, 4u);
    global_ini_info.global_str_case_sensitive = 0;
    EXPECT_EQ(is_exclude_db_name("a"), 1);
    EXPECT_EQ(is_exclude_db_name("B"), 1);
    EXPECT_EQ(is_exclude_db_name("D"), 0);
    global_ini_info.global_str_case_sensitive = 1;
    EXPECT_EQ(is_exclude_db_name("a"), 0);
    ini_exclude_db_name_calc((std::string(129, 'x') + ",Y").c_str());
    EXPECT_EQ(ini_get_exclude_db_name()->count, 1u);
    int marker = 0;
    EXPECT_EQ(ini_get_exclude_db_name_deinit(&marker), &marker);
    EXPECT_EQ(ini_get_exclude_db_name()->count, 0u);
    EXPECT_EQ(is_exclude_db_name("Y"), 0);
}

TEST_F(IniLists, AccessibleDirectories)
{
    EXPECT_EQ(ini_file_access_directory_init("/data,/tmp/x/,relative"), 0);
    ini_name_lst* l = ini_get_file_access_directory();
    std::vector<std::string> got;
    for (ini_name_node* n = l->first; n != nullptr; n = n->next) {
        got.emplace_back(n->name);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"/data/", "/tmp/x/"}));
    // built once: a second text changes nothing
    EXPECT_EQ(ini_file_access_directory_init("/other"), 0);
    EXPECT_EQ(l->count, 2u);
    ini_file_access_directory_deinit();

    std::string link = dir.Path("lnk");
    ASSERT_EQ(symlink(dir.root().c_str(), link.c_str()), 0);
    EXPECT_EQ(ini_file_access_directory_init(link.c_str()), 0);
    ASSERT_EQ(l->count, 1u);
    EXPECT_EQ(l->first->name, nullptr);
    EXPECT_EQ(l->first->word, -1);
}

TEST_F(IniLists, PseudoColumnNamesAndTracePath)
{
    ini_set_default_value_low(&global_ini_info, 0, 0);
    for (const char* refused : {"rowid", "RowNum", "SYS_HIDE_COL_TABID", "PHYROWID", ""}) {
        ini_set_pseudo_trxid_name(nullptr, &global_ini_info, refused);
    }
    EXPECT_STREQ(global_ini_info.pesudo_trxid_name, "TRXID");
    std::string n128(128, 'N');
    ini_set_pseudo_trxid_name(nullptr, &global_ini_info, n128.c_str());
    EXPECT_EQ(std::string(global_ini_info.pesudo_trxid_name), n128);
    ini_set_pseudo_phyrowid_name(nullptr, &global_ini_info, std::string(129, 'M').c_str());
    EXPECT_STREQ(global_ini_info.pesudo_phyrowid_name, "PHYROWID");

    strcpy(global_ini_info.system_path, "+DATA/db");
    strcpy(global_ini_info.config_path, "/cfg");
    ini_set_trace_default_path(nullptr);
    EXPECT_STREQ(global_ini_info.trace_path, "/cfg/trace");
    strcpy(global_ini_info.system_path, "/sys");
    ini_set_trace_default_path(nullptr);
    EXPECT_STREQ(global_ini_info.trace_path, "/sys/trace");
}

TEST_F(IniLists, ParallelPolicy)
{
    ini_info* s = &global_ini_info;
    s->parallel_policy = 5;
    s->sqc_gi_num_per_tab = 0;
    ini_adjust_parallel_policy_value(s);
    EXPECT_EQ(s->parallel_policy, 5);
    EXPECT_DOUBLE_EQ(s->lpq_motion_factor, 2.0);
    EXPECT_EQ(s->sqc_gi_num_per_tab, 2);
    EXPECT_EQ(is_new_lpq(4), 1);
    EXPECT_EQ(ini_parallel_policy_need_adjust(), 0);
    *ini_i32(s, INI_PARA_MPP_INI) = 1;
    ini_adjust_parallel_policy_value(s);
    EXPECT_EQ(s->parallel_policy, 1);
    EXPECT_EQ(ini_parallel_policy_need_adjust(), 1);
    int16_t eb = 0, rb = 0;
    uint32_t mp = 0;
    uint16_t mf = 0;
    EXPECT_EQ(ini_get_old_rowid_info(nullptr, &eb, &rb, &mp, &mf), 0);
    EXPECT_GE(eb, 0);
}

}  // namespace
