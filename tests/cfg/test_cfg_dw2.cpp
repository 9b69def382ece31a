#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cfg_read_test.h"
#include "xq/cfg_arch.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_watch.h"

namespace {

using cfgt::Slurp;

TEST(Dw2Words, Vocabularies)
{
    struct Type {
        const char* name;
        uint16_t code;
    };
    for (const Type& t : {Type{"local", 0}, Type{"TIMELY", 1}, Type{"march", 1},
                          Type{"REMOTE", 255}, Type{"", 255}}) {
        EXPECT_EQ(dw2_cfg_get_type_by_name(t.name), t.code) << t.name;
    }
    EXPECT_EQ(dw2_cfg_get_type_by_name(nullptr), 255);
    EXPECT_EQ(dw2_cfg_get_dw_mode_by_name("auto"), 1);
    EXPECT_EQ(dw2_cfg_get_dw_mode_by_name("x"), 255);
    EXPECT_EQ(dw2_cfg_get_mode_change_by_name("upgrade_fail"), 7);
    EXPECT_EQ(dw2_cfg_get_mode_change_by_name("up"), 0xFFFF);
    EXPECT_STREQ(dw2_cfg_get_mode_change_str_by_stat(9), "OFF");
    char list[128];
    uint16_t n = dw2_cfg_mode_change_str_make(list);
    EXPECT_STREQ(list,
                 "[OFF, ON, PRE_DEGRADE, DEGRADE_SUCC, DEGRADE_FAIL, PRE_UPGRADE, UPGRADE_SUCC]");
    EXPECT_EQ(n, strlen(list));
    struct Word {
        uint16_t w;
        int32_t local, global, realtime, timely, mpp;
        const char* arch;
    };
    for (const Word& w :
         {Word{0x0000, 1, 0, 0, 0, 0, "UNKNOWN"}, Word{0x0201, 0, 1, 1, 0, 0, "REALTIME"},
          Word{0x1201, 0, 1, 1, 0, 1, "REALTIME"}, Word{0x0501, 0, 1, 0, 1, 0, "TIMELY"},
          Word{0x00FF, 0, 0, 0, 0, 0, "UNKNOWN"}}) {
        SCOPED_TRACE(w.w);
        EXPECT_EQ(dw2_type_is_local(w.w), w.local);
        EXPECT_EQ(dw2_type_is_global(w.w), w.global);
        EXPECT_EQ(dw2_type_is_realtime(w.w), w.realtime);
        EXPECT_EQ(dw2_type_is_timely(w.w), w.timely);
        EXPECT_EQ(dw2_type_is_mpp(w.w), w.mpp);
        EXPECT_STREQ(dw2_cfg_get_arch_type_name(w.w), w.arch);
    }
    uint16_t w = 1;
    dw2_cfg_set_arch_type(&w, 2);
    dw2_type_set_mpp(&w, 1);
    EXPECT_EQ(w, 0x1201);
}

struct Dw2 : cfgt::CfgFixture {
    std::string err;
    void TearDown() override
    {
        dw2_cfg_sys_destroy();
        cfgt::CfgFixture::TearDown();
    }
    int32_t Init(const std::string& text, int32_t check = 0,
                 const std::string& name = "xqwatcher.ini")
    {
        std::string p = dir.Write(name, text);
        ::testing::internal::CaptureStderr();
        int32_t rc = dw2_cfg_sys_init(nullptr, p.c_str(), check);
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
};

TEST_F(Dw2, KeysAndSections)
{
    const std::string g = "[G1]\n";
    struct Case {
        std::string text;
        int32_t rc;
        const char* said;
    };
    const Case cases[] = {
        {g + "DW_TYPE = GLOBAL\nDW_MODE = AUTO\n", 0, ""},
        {"[state]\n", -803, "Invalid dw group name[state], cannot use same string"},
        {"[Auto Restart On]\n", -803, "cannot use same string"},
        {"[ABCDEFGHIJKLMNOPQ]\n", -803, "Invalid dw group name, cannot be null"},
        {"[G1]\n[g1]\n", -801, "subname [g1] is duplicated in"},
        {"DW_TYPE = LOCAL\n", -803, "Invalid [group_name] or the file contains unrecognized"},
        {g + "DW_TYPE = REMOTE\n", -802, "ERROR: DW_TYPE is invalid"},
        {g + "DW_MODE = SEMI\n", -803, "ERROR: DW_MODE is invalid"},
        {g + "INST_AUTO_RESTART = 2\n", -802, "INST_AUTO_RESTART is invalid"},
        {g + "DW_ERROR_TIME = 2\n", -803, "DW_ERROR_TIME invalid, must between 3 and 1800!"},
        {g + "INST_ERROR_TIME = 1801\n", -803, "INST_ERROR_TIME invalid, must between 3 and 1800!"},
        {g + "INST_OGUID = 2147483648\n", -803, "oguid must between 0 and 2147483647!"},
        {g + "AUTO_MODE_CHANGE = SIDEWAYS\n", -803, "must be in [OFF, ON,"},
        {g + "DCS_PORT = 1023\n", -803, "DCS_PORT invalid!"},
        {g + "DW_RECONNECT = 3\n", -803, "DW_RECONNECT invalid, must be 0 or 1 or 2!"},
        {g + "MODE_CHANGE_TIMEOUT = 2\n", -803,
         "MODE_CHANGE_TIMEOUT value invalid, must between 3 and 1800"},
        {g + "DW_OPEN_FORCE_TIMEOUT = 86401\n", -803, "DW_OPEN_FORCE_TIMEOUT value invalid"},
        {g + "INST_STARTUP_CMD = " + std::string(129, 'c') + "\n", -803, ""},
        {g + "MAL_HOST = h\n", -802, ""},
        {g + "NO_SUCH_KEY = 1\n", -802, ""},
        {"", -803, ""},  // no group
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Init(c.text), c.rc);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        if (c.rc < 0) {
            EXPECT_EQ(dw2_cfg_sys_get()->first, nullptr);  // nothing partial
        }
    }
    std::string nine;
    for (int i = 0; i < 9; i++) {
        nine += "[G" + std::to_string(i) + "]\n";
    }
    EXPECT_EQ(Init(nine), -9422);
}

TEST_F(Dw2, ValuesAndDefaults)
{
    ASSERT_EQ(Init("[G1]\nDW_TYPE = TIMELY\nINST_RECOVER_TIME = 1\nDW_ERROR_TIME = 0010\n"
                   "DW_USR_NAME_ARR = u1,,u2\n[G2]\nDW_USR_NAME_ARR = a,b,c\n"
                   "DW_USR_NAME_ARR = d\n"),
              0)
        << err;
    dw2_group_cfg* g = dw2_cfg_find_by_name("g1");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->dw_type, 1);  // TIMELY is a GLOBAL watcher
    EXPECT_EQ(g->type_word, 1);
    EXPECT_EQ(g->inst_recover_time, 3u);
    EXPECT_EQ(g->dw_error_time, 10);
    EXPECT_EQ(g->inst_error_time, 15);
    EXPECT_EQ(g->inst_oguid, DW2_OGUID_UNSET);
    EXPECT_EQ(g->mode_change_timeout, 5u);
    EXPECT_EQ(g->dw_reconnect, 1);
    EXPECT_EQ(g->n_usr_name, 2);
    EXPECT_STREQ(g->usr_names[1], "u2");
    dw2_group_cfg* g2 = dw2_cfg_find_by_name("G2");
    EXPECT_EQ(g2->n_usr_name, 1);  // the second list replaces the first
    EXPECT_EQ(g2->n_usr_id, 1);
    EXPECT_STREQ(dw2_cfg_sys_get()->path, dir.Path("xqwatcher.ini").c_str());
    dw2_group_cfg_add_dw_usr_if_necessary(g2, 7);
    dw2_group_cfg_add_dw_usr_if_necessary(g2, 7);
    EXPECT_EQ(g2->n_usr_id, 2);
}

TEST_F(Dw2, EffectiveStartupCommands)
{
    struct Case {
        const char* cmd;
        uint16_t flag;
        const char* effective;
    };
    const Case cases[] = {
        {"/opt/bin/xqserver", 1, "/opt/bin/xqserver /x/xq.ini"},
        {"/opt/bin/XQSERVER -q", 1, "/opt/bin/XQSERVER -q /x/xq.ini"},
        {"service XqServer start", 0, "service XqServer start"},
        {"/opt/bin/xqserverd", 0, "/opt/bin/xqserverd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        ASSERT_EQ(Init(std::string("[G1]\nINST_INI = /x/xq.ini\nINST_STARTUP_CMD = ") + c.cmd +
                       "\nDCS_INI = /x/dcs.ini\nDCS_STARTUP_CMD = /bin/xqdcs\n"),
                  0);
        dw2_group_cfg* g = dw2_cfg_sys_get()->first;
        EXPECT_EQ(dw2_cfg_cmd_str_validate(g), 0);
        EXPECT_EQ(g->starts_server, c.flag);
        EXPECT_STREQ(g->startup_cmd, c.effective);
        EXPECT_STREQ(g->inst_startup_cmd, c.cmd);
        dw2_cfg_dcs_cmd_str_validate(g);
        EXPECT_EQ(g->starts_dcs, 1);
        EXPECT_STREQ(g->dcs_cmd, "/bin/xqdcs /x/dcs.ini");
    }
    ASSERT_EQ(Init("[G1]\nINST_AUTO_RESTART = 1\n"), 0);
    ::testing::internal::CaptureStderr();
    dw2_cfg_cmd_str_validate(dw2_cfg_sys_get()->first);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("INST_STARTUP_CMD not configured"),
              std::string::npos);
}

TEST_F(Dw2, AlterRewritesTheFile)
{
    const std::string text = "[G1]\nDW_TYPE = GLOBAL\nINST_INI = /x/xq.ini\nINST_OGUID = 45\n"
                             "INST_STARTUP_CMD = /bin/xqserver\nDW_USR_NAME_ARR = u1,u2\n"
                             "DCS_STARTUP_CMD = /bin/xqdcs\nDCS_INI = /x/dcs.ini\nDCS_PORT = 9999\n"
                             "[G2]\nDW_MODE = AUTO\n";
    ASSERT_EQ(Init(text), 0) << err;
    std::string path = dir.Path("xqwatcher.ini");
    char msg[CFG_FAM_MSG_SIZE];
    ASSERT_EQ(dw2_cfg_alter(path.c_str(), "g1", "INST_ERROR_TIME", 20, msg, 0), 0);
    EXPECT_STREQ(msg, "Set xqwatcher parameter(INST_ERROR_TIME) from 15 to 20 success.\n");
    std::string written = Slurp(path);
    EXPECT_EQ(written.rfind("#Xqwatcher Configuration file\n\n[G1]\n", 0), 0u);
    EXPECT_NE(written.find("    INST_ERROR_TIME       = 20\n"), std::string::npos);
    EXPECT_NE(written.find("    DW_USR_NAME_ARR       = u1,u2\n"), std::string::npos);
    EXPECT_NE(written.find("    INST_OGUID            = 45\n"), std::string::npos);
    EXPECT_EQ(written.find("INST_OGUID            = -1"), std::string::npos);  // G2's is unset
    // The rewritten file reads back into the same groups, KLT settings included.
    ASSERT_EQ(Init(written), 0) << err;
    dw2_group_cfg* g = dw2_cfg_find_by_name("G1");
    EXPECT_EQ(g->inst_error_time, 20);
    EXPECT_EQ(g->dcs_port, 9999u);
    EXPECT_STREQ(g->dcs_startup_cmd, "/bin/xqdcs");
    EXPECT_STREQ(g->dcs_ini, "/x/dcs.ini");
    EXPECT_EQ(dw2_cfg_find_by_name("G2")->dw_mode, 1);
    ASSERT_EQ(dw2_cfg_alter(path.c_str(), "G2", "DW_MODE", 0, msg, 0), 0);
    EXPECT_STREQ(msg, "Set xqwatcher parameter(DW_MODE) from AUTO to MANUAL success.\n");
    ASSERT_EQ(dw2_cfg_alter(path.c_str(), "G2", "AUTO_MODE_CHANGE", 2, msg, 0), 0);
    EXPECT_STREQ(msg,
                 "Set xqwatcher parameter(AUTO_MODE_CHANGE) from OFF to PRE_DEGRADE success.\n");

    // Refusals leave memory and file as they were.
    std::string before = Slurp(path);
    std::string other = dir.Write("xqwatcher.conf", before);
    struct Refusal {
        const char* file;
        const char* grp;
        const char* key;
        uint32_t value;
        int32_t mon;
        int32_t rc;
        const char* msg;
    };
    const Refusal refusals[] = {
        {path.c_str(), "G1", "DW_ERROR_TIME", 2, 0, -803,
         "Invalid parameter name or parameter value"},
        {path.c_str(), "G1", "INST_HOST_CHECK", 1, 0, -802, "Invalid parameter name"},
        {path.c_str(), "G1", "DW_RECONNECT", 2, 0, -802, "Invalid parameter name"},
        {path.c_str(), "G1", "DW_MODE", 1, 1, -802, "Invalid parameter name"},
        {path.c_str(), "G9", "INST_ERROR_TIME", 5, 0, -803,
         "Group(G9)'s configuration info not found!"},
        {other.c_str(), "G1", "INST_ERROR_TIME", 30, 0, -2423, "should be postfixed with ini"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(dw2_cfg_alter(r.file, r.grp, r.key, r.value, msg, r.mon), r.rc);
        EXPECT_NE(std::string(msg).find(r.msg), std::string::npos) << msg;
        EXPECT_EQ(Slurp(path), before);
        EXPECT_EQ(Slurp(other), before);
        EXPECT_EQ(dw2_cfg_find_by_name("G1")->inst_error_time, 20);
    }
    // The file is opened, never made: a missing one, or a missing folder, is -104 with
    // its message, and the value stays.
    for (const std::string& gone : {dir.Path("gone.ini"), dir.Path("none/xqwatcher.ini")}) {
        SCOPED_TRACE(gone);
        EXPECT_EQ(dw2_cfg_alter(gone.c_str(), "G1", "INST_ERROR_TIME", 30, msg, 0), -104);
        EXPECT_EQ(std::string(msg), "Open xqwatcher ini file failed, path: " + gone + ".\n");
        EXPECT_NE(access(gone.c_str(), F_OK), 0);
        EXPECT_EQ(dw2_cfg_find_by_name("G1")->inst_error_time, 20);
    }
    // A linked file is written through to its target; the link stays.
    std::string linked = dir.Path("linked.ini");
    ASSERT_EQ(symlink(path.c_str(), linked.c_str()), 0);
    ASSERT_EQ(dw2_cfg_alter(linked.c_str(), "G1", "INST_ERROR_TIME", 25, msg, 0), 0);
    struct stat st;
    ASSERT_EQ(lstat(linked.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(Slurp(path).find("    INST_ERROR_TIME       = 25\n"), std::string::npos);
    int32_t row = 0;
    uint32_t v = 9;
    EXPECT_EQ(dw2_cfg_check_alter("INST_RECOVER_TIME", "0x20", 0, &row, &v), 0);
    EXPECT_EQ(v, 32u);
    EXPECT_EQ(dw2_cfg_check_alter("INST_RECOVER_TIME", "", 0, &row, &v), -803);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(dw2_cfg_check_alter_for_dwmon("DW_RECOVER_MODE", nullptr, 1, &row, &v), 0);
}

TEST_F(Dw2, ValidationWithTheInstance)
{
    // A LOCAL watcher of a real instance tree.
    std::string xq = Base() + "DW_PORT = 5301\nPORT_NUM = 5236\n";
    std::string ini = dir.Write("xq.ini", xq);
    const std::string local = "[G1]\nDW_TYPE = LOCAL\nINST_OGUID = 7\nINST_INI = " + ini +
                              "\nINST_SERVICE_IP_CHECK = 1\n";
    ASSERT_EQ(Init(local, 1), 0) << err;
    dw2_group_cfg* g = dw2_cfg_sys_get()->first;
    EXPECT_EQ(g->inst_dw_port, 5301u);
    EXPECT_EQ(g->inst_port, 5236u);
    EXPECT_STREQ(g->inst_name, "XQSVR");
    EXPECT_STREQ(g->system_path, dir.root().c_str());
    EXPECT_EQ(g->inst_service_ip_check, 0u);  // a LOCAL watcher checks no service address
    EXPECT_EQ(g->n_remote, 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dw2_cfg_sys_show_mon_conf(nullptr), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Group(G1) xqwatcher type is local"), std::string::npos) << out;
    EXPECT_NE(out.find("[G1]\nMON_INST_OGUID          = 7\n"), std::string::npos) << out;

    struct Case {
        std::string text;
        int32_t rc;
        const char* said;
    };
    const Case cases[] = {
        {"[G1]\nINST_INI = " + ini + "\n", -803, "INST_OGUID not configured"},
        {"[G1]\nINST_OGUID = 1\n[G2]\nINST_OGUID = 1\n", -803, "Can not configure same INST_OGUID"},
        {"[G1]\nINST_OGUID = 1\n", -104, "INST_INI has not configured"},
        {"[G1]\nINST_OGUID = 1\nINST_INI = " + dir.Path("none.ini") + "\n", -104, "Read xq.ini("},
        {"[G1]\nDW_TYPE = GLOBAL\nINST_OGUID = 1\nINST_INI = " + ini + "\n", -104,
         "xq.ini has not configured arch_ini or mal_ini!"},
        {local + "DW_OPEN_FORCE_TIMEOUT = 10\nINST_AUTO_RESTART = 1\n", -803,
         "DW_OPEN_FORCE_TIMEOUT > 0 and INST_AUTO_RESTART = 1"},
        {local + "DCR_INI = /x\n[G2]\nINST_OGUID = 8\nDW_TYPE = LOCAL\nDCR_INI = /y\nINST_INI = " +
             ini + "\n",
         -803, "Can only configure one group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Init(c.text, 1), c.rc);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(dw2_cfg_sys_get()->first, nullptr);
    }
}

}  // namespace
