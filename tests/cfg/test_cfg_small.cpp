#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "cfg_read_test.h"
#include "xq/cfg.h"
#include "xq/cfg_small.h"

namespace {

int32_t
any_dir(const char* path)
{
    return cfgt::HookDirExist(path);
}

struct Small : cfgt::CfgFixture {
    std::string err;
    void SetUp() override
    {
        cfgt::CfgFixture::SetUp();
        global_cfg_hook.dcr_path_check = any_dir;
    }
    void TearDown() override
    {
        xqdcr_cfg_sys_destroy();
        cfgt::CfgFixture::TearDown();
    }
    int32_t Daemon(const std::string& text)
    {
        std::string p = dir.Write("xqdcr.ini", text);
        ::testing::internal::CaptureStderr();
        int32_t rc = xqdcr_cfg_sys_init(nullptr, p.c_str());
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    std::string Head() const { return "XQDCR_PATH = " + dir.root() + "\nXQDCR_SEQNO = 1\n"; }
};

TEST_F(Small, DaemonFileKeys)
{
    struct Case {
        std::string text;
        int32_t rc;
        const char* said;
    };
    const Case cases[] = {
        {Head(), 0, ""},
        {"XQDCR_PATH = " + dir.root() + "\nXQDCR_SEQNO = 16\n", -803,
         "XQDCR_SEQNO must between 0 and 15!"},
        {"XQDCR_PATH = " + dir.root() + "\n", -104, ""},
        {"XQDCR_SEQNO = 1\n", -104, ""},
        {"XQDCR_PATH = /no/such/dir\nXQDCR_SEQNO = 1\n", -803, "XQDCR_PATH can't be same!"},
        {Head() + "XQDCR_ASM_RESTART_INTERVAL = 86401\n", -803,
         "XQDCR_ASM_RESTART_INTERVAL must between 0 and 86400!"},
        {Head() + "XQDCR_AUTO_OPEN_CHECK = 4294967295\n", -803,
         "XQDCR_AUTO_OPEN_CHECK must between 30 and 4294967294!"},
        {Head() + "XQDCR_XQSTUB_KEY = 0x100000000\n", -803, "XQDCR_XQSTUB_KEY must between"},
        {Head() + "XQDCR_CSS_PORT = 1023\n", -803, "XQDCR_CSS_PORT 1023 is invalid!"},
        {Head() + "XQDCR_ASM_STARTUP_CMD = " + std::string(513, 'c') + "\n", -803,
         "XQDCR_ASM_STARTUP_CMD is longer than max_ini_length!"},
        {Head() + "XQDCR_ASM_STARTUP_CMD = /bin/xqserver /bin/xqasmsvr\n", -803,
         "XQDCR_ASM_STARTUP_CMD(/bin/xqserver /bin/xqasmsvr) value is invalid!"},
        {Head() + "XQDCR_ASM_TRACE_LEVEL = 6\n", -803, "XQDCR_ASM_TRACE_LEVEL must between"},
        {Head() + "XQDCR_NO_SUCH = 1\n", -802, ""},
        {Head() + "MAL_HOST = h\n", -802, ""},
        {Head() + "XQDCR_MAL_PATH = " + std::string(257, 'm') + "\n", -803, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        EXPECT_EQ(Daemon(c.text), c.rc);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(xqdcr_cfg_sys_is_inited(), c.rc == 0 ? 1 : 0);  // a failure leaves it cleared
    }
    // Defaults while unset, and values as read.
    ASSERT_EQ(Daemon(Head()), 0);
    struct Value {
        uint32_t row, value;
    };
    for (const Value& v :
         {Value{XQDCR_SEQNO, 1}, Value{XQDCR_ASM_RESTART_INTERVAL, 0},
          Value{XQDCR_DB_RESTART_INTERVAL, 0}, Value{XQDCR_ASM_MAX_FILE_OPEN, 4096},
          Value{XQDCR_IPC_CONTROL, 2}, Value{XQDCR_ASM_TRACE_LEVEL, 2},
          Value{XQDCR_AU_PRE_LOAD_NUM, 0xFFFF}, Value{XQDCR_ASM_TRIM, 1},
          Value{XQDCR_KLT_RELOCATE_MAXTIME, 1800}, Value{XQDCR_KLT_RESTART_MAXTIME, 300},
          Value{XQDCR_MAX_RBL_POWER, 32}, Value{XQDCR_AUTO_OPEN_CHECK, 0xFFFFFFFFu},
          Value{XQDCR_PATH, 0xFFFFFFFFu}}) {
        EXPECT_EQ(xqdcr_cfg_get_value(v.row), v.value) << v.row;
    }
    EXPECT_STREQ(xqdcr_cfg_get_str_value(XQDCR_PATH), dir.root().c_str());
    EXPECT_EQ(xqdcr_cfg_get_str_value(XQDCR_SEQNO), nullptr);
    ASSERT_EQ(Daemon(Head() +
                     "XQDCR_ASM_RESTART_INTERVAL = 0x10\n"
                     "XQDCR_ASM_STARTUP_CMD = /opt/bin/xqasmsvr dcr_ini=/x\n"
                     "XQDCR_LINK_CHECK_IP = " +
                     std::string(70, '1') + "\n"),
              0)
        << err;
    EXPECT_EQ(xqdcr_cfg_get_value(XQDCR_ASM_RESTART_INTERVAL), 16u);
    EXPECT_EQ(xqdcr_cfg_get_value(XQDCR_DB_RESTART_INTERVAL), 0u);  // no database command
    EXPECT_EQ(xqdcr_cfg_sys_get()->asm_restart_type, 1);
    EXPECT_EQ(strlen(xqdcr_cfg_get_str_value(XQDCR_LINK_CHECK_IP)), 64u);
}

TEST_F(Small, RestartTypes)
{
    struct Case {
        const char* cmd;
        int32_t type;
    };
    for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{"/opt/xqasmsvr dcr_ini=/a", 1},
                          Case{"/opt/XQSERVER path=/a", 1}, Case{"/opt/xqasmsvr", 2},
                          Case{"service xqasmsvr start", 2}, Case{"/home/run.sh", 2},
                          Case{"/opt/xqserver /opt/xqasmsvr", 0}, Case{"/opt/xqasmsvrd x", 2}}) {
        EXPECT_EQ(xqdcr_get_restart_type(c.cmd), c.type) << (c.cmd ? c.cmd : "(null)");
    }
}

TEST_F(Small, DaemonFileText)
{
    ASSERT_EQ(Daemon(Head()), 0);
    char buf[4096];
    ASSERT_EQ(xqdcr_cfg_sys_write_to_rec(buf), 0);
    std::string t = buf;
    EXPECT_EQ(t.rfind("#Brenik ASM XQDCR Configuration file\n#this is comments\n", 0), 0u);
    size_t lines = 0;
    for (char c : t) {
        lines += c == '\n' ? 1 : 0;
    }
    // Without startup commands the read sets both restart intervals to 0, so they are
    // written too.
    EXPECT_NE(t.find("XQDCR_PATH"), std::string::npos);
    EXPECT_NE(t.find("XQDCR_SEQNO                  = 1    \n"), std::string::npos) << t;
    EXPECT_EQ(t.find("XQDCR_MAL_PATH"), std::string::npos);
    EXPECT_EQ(t.find("XQDCR_ASM_PORT"), std::string::npos);
    EXPECT_GE(lines, 4u);
    // The text reads back into the same values.
    ASSERT_EQ(Daemon(Head() + "XQDCR_MAL_PATH = /m\nXQDCR_IPC_CONTROL = 1\nXQDCR_ASM_TRIM = 0\n"),
              0);
    ASSERT_EQ(xqdcr_cfg_sys_write_to_rec(buf), 0);
    ASSERT_EQ(Daemon(buf), 0) << err;
    EXPECT_STREQ(xqdcr_cfg_get_str_value(XQDCR_MAL_PATH), "/m");
    EXPECT_EQ(xqdcr_cfg_get_value(XQDCR_IPC_CONTROL), 1u);
    EXPECT_EQ(xqdcr_cfg_get_value(XQDCR_ASM_TRIM), 0u);

    ASSERT_EQ(Daemon(Head() + "XQDCR_DB_RESTART_INTERVAL = 60\n"
                              "XQDCR_DB_STARTUP_CMD = /opt/xqserver path=/x\n"),
              0);
    xqdcr_db_restart_itvl_set(100);
    EXPECT_EQ(xqdcr_cfg_get_value(XQDCR_DB_RESTART_INTERVAL), 105u);
    xqdcr_db_restart_itvl_set(50);
    EXPECT_EQ(xqdcr_cfg_get_value(XQDCR_DB_RESTART_INTERVAL), 105u);
}

TEST_F(Small, RegistryPaths)
{
    for (const char* d : {"d1", "d2", "d3"}) {
        dir.MkDir(d);
    }
    std::string list = dir.Path("d1") + "," + dir.Path("d2") + "," + dir.Path("d3");
    uint32_t exact = (uint32_t)list.size() + 1;
    char out[1024];
    ASSERT_EQ(xqdcr_cvt_dcr_real_path(list.c_str(), exact, out), 0);
    EXPECT_EQ(std::string(out), list);
    EXPECT_EQ(xqdcr_cvt_dcr_real_path(list.c_str(), exact - 1, out), -6124);
    EXPECT_EQ(xqdcr_cvt_dcr_real_path((list + "," + dir.Path("none")).c_str(), sizeof out, out),
              -2401);
    EXPECT_EQ(xqdcr_cvt_dcr_real_path("", sizeof out, out), -11061);

    ASSERT_EQ(xqdcr_get_svr_sema_path(nullptr, "+DATA", 5236, 0, nullptr, 0, sizeof out, out), 0);
    EXPECT_STREQ(out, "+DATA:5236");
    ASSERT_EQ(xqdcr_get_svr_sema_path(nullptr, "/srv", 1, 0, nullptr, 0, sizeof out, out), 0);
    EXPECT_STREQ(out, "/srv");
    EXPECT_EQ(xqdcr_get_svr_sema_path(nullptr, "/srv", 1, 0, nullptr, 0, 4, out), -4552);
    ASSERT_EQ(xqdcr_get_svr_sema_path(nullptr, "/srv", 1, 1, "a,b", 1, sizeof out, out), 0);
    EXPECT_STREQ(out, "/srv/a,b");
    ASSERT_EQ(xqdcr_get_svr_sema_path(nullptr, "/srv", 1, 1, list.c_str(), 0, sizeof out, out), 0);
    EXPECT_EQ(std::string(out), "/srv/" + list);
}

/* The host's registry: open always works; the ASM group is there when asked. */
bool g_has_asm = false;
int32_t
reg_open(xqenv*, const char*, int32_t, int32_t, char*, uint32_t*)
{
    return 0;
}
cfg_dcr_open_rec
open42(xqenv*, int32_t, int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return cfg_dcr_open_rec{};
}
int32_t
grp_exist(int32_t)
{
    return g_has_asm ? 1 : 0;
}
int32_t
ep_get(int32_t, int32_t, void* rec)
{
    memcpy((char*)rec + CFG_DCR_EP_HOST_OFF, "127.0.0.1", 10);
    return 0;
}

TEST_F(Small, StorageServerEnvironment)
{
    std::string p = dir.Write("xqdcr.ini", Head());
    char text[512] = {};
    uint32_t len = 0;
    uint8_t stage = 9;
    EXPECT_EQ(
        xqdcr_asm_env_init(nullptr, p.c_str(), 0, 0, nullptr, nullptr, nullptr, &stage, &len, text),
        CFG_ERR_NO_HOOK);
    EXPECT_EQ(stage, 1);
    global_cfg_hook.dcr_reg_open = reg_open;
    global_cfg_hook.dcr_open = open42;
    global_cfg_hook.dcr_grp_exist = grp_exist;
    global_cfg_hook.dcr_ep_get = ep_get;
    g_has_asm = false;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(
        xqdcr_asm_env_init(nullptr, p.c_str(), 0, 0, nullptr, nullptr, nullptr, &stage, &len, text),
        100);
    EXPECT_EQ(stage, 1);
    // No storage server here: the connection is refused with its text.
    g_has_asm = true;
    int32_t rc =
        xqdcr_asm_env_init(nullptr, p.c_str(), 0, 0, nullptr, nullptr, nullptr, &stage, &len, text);
    ::testing::internal::GetCapturedStderr();
    EXPECT_LT(rc, 0);
    EXPECT_EQ(stage, 2);
    EXPECT_NE(text[0], '\0');
    std::string bad = dir.Write("bad.ini", "XQDCR_SEQNO = 1\n");
    EXPECT_EQ(xqdcr_asm_env_init(nullptr, bad.c_str(), 0, 0, nullptr, nullptr, nullptr, &stage,
                                 &len, text),
              -104);
    EXPECT_EQ(stage, 0);
    EXPECT_EQ(len, strlen(text));
}

}  // namespace
