/*
 * Writes small configuration files into a test folder, runs the matching reader on them, and
 * checks the result code, the message printed and the values kept. The fixtures share one shape: a
 * helper writes the text, captures the output streams, calls the reader and returns its code, and
 * most keep the message in err for the test to search. Several readers fill process-wide records,
 * so those fixtures clear them in TearDown before the base fixture ends, and tests that reuse such
 * a record reset it themselves. Case tables pair a text with its code and a piece of the message,
 * mostly at values just inside or just outside a limit. Later parts also cover packed byte forms,
 * text written and read back, and the rules between instances or paths.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cfg_read_test.h"
#include "xq/cfg.h"
#include "xq/cfg_small.h"
#include "xq/cpu.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

namespace {

// Stands in for the registry path check, so an ordinary folder can serve as XQDCR_PATH.
int32_t
any_dir(const char* path)
{
    return cfgt::HookDirExist(path);
}

// Fixture for the daemon file. The values read live in a process-wide record, which TearDown
// destroys before the base fixture finishes.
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
    // Runs the reader with stderr captured and leaves the message in err, replacing that of the
    // call before. The capture ends before returning, so a failed check in the test still prints
    // normally.
    int32_t Daemon(const std::string& text)
    {
        std::string p = dir.Write("xqdcr.ini", text);
        ::testing::internal::CaptureStderr();
        int32_t rc = xqdcr_cfg_sys_init(nullptr, p.c_str());
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    // The two keys a file cannot do without: leaving out either gives -104. Cases append one line
    // to this, so that line alone decides the result.
    std::string Head() const { return "XQDCR_PATH = " + dir.root() + "\nXQDCR_SEQNO = 1\n"; }
};

TEST_F(Small, DaemonFileKeys)
{
    struct Case {
        std::string text;
        int32_t rc;
        const char* said;
    };
    // -803 is a refused value, -104 a missing required key, and -802 a key this file does not
    // take, be it unknown or belonging to another file such as MAL_HOST. Numbers sit one past
    // their limit: 16 for a range of 0 to 15, 86401 for one that ends at 86400.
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
        // An empty expected text is found in any string, so those cases check the code alone.
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(xqdcr_cfg_sys_is_inited(), c.rc == 0 ? 1 : 0);  // a failure leaves it cleared
    }
    // Defaults while unset, and values as read.
    ASSERT_EQ(Daemon(Head()), 0);
    struct Value {
        uint32_t row, value;
    };
    // 0xFFFFFFFF has two sources here: XQDCR_AUTO_OPEN_CHECK while unset, a value the file itself
    // may not give since its range ends one lower, and a text row such as XQDCR_PATH asked for as
    // a number.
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
    // The text getter answers null for a numeric row.
    EXPECT_EQ(xqdcr_cfg_get_str_value(XQDCR_SEQNO), nullptr);
    // XQDCR_LINK_CHECK_IP is given 70 characters and cut to 64 without an error, unlike the
    // startup command and XQDCR_MAL_PATH, which are refused when too long. 0x10 is read as 16.
    ASSERT_EQ(Daemon(Head() +
                     "XQDCR_ASM_RESTART_INTERVAL = 0x10\n"
                     "XQDCR_ASM_STARTUP_CMD = /opt/bin/xqasmsvr dcr_ini=/x\n"
                     "XQDCR_LINK_CHECK_IP = " +
                     std::string(70, '1') + "\n"),
              0)
        << err;
    EXPECT_EQ(xqdcr_cfg_get_value(XQDCR_ASM_RESTART_INTERVAL), 16u);
    EXPECT_EQ(xqdcr_cfg_get_value(XQDCR_DB_RESTART_INTERVAL), 0u);  // no database command
    // Derived from the startup command, by the rules RestartTypes goes through.
    EXPECT_EQ(xqdcr_cfg_sys_get()->asm_restart_type, 1);
    EXPECT_EQ(strlen(xqdcr_cfg_get_str_value(XQDCR_LINK_CHECK_IP)), 64u);
}

TEST_F(Small, RestartTypes)
{
    // Type 1 is a command whose program is a known server, in any letter case, followed by its
    // path argument. Anything else that starts something is 2: a script, a service call, a server
    // without arguments, or a name that merely begins like one. No command, or two servers in one
    // command, gives 0.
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
    // Searching backwards from position 0 can match at the start alone, so this checks that the
    // text begins with the header.
    EXPECT_EQ(t.rfind("#Brenik ASM XQDCR Configuration file\n#this is comments\n", 0), 0u);
    size_t lines = 0;
    for (char c : t) {
        lines += c == '\n' ? 1 : 0;
    }
    // Without startup commands the read sets both restart intervals to 0, so they are
    // written too.
    EXPECT_NE(t.find("XQDCR_PATH"), std::string::npos);
    EXPECT_NE(t.find("XQDCR_SEQNO                  = 1    \n"), std::string::npos) << t;
    // Keys that were never set are left out of the text.
    EXPECT_EQ(t.find("XQDCR_MAL_PATH"), std::string::npos);
    EXPECT_EQ(t.find("XQDCR_ASM_PORT"), std::string::npos);
    // Two header lines plus the path and the sequence number make four; the restart intervals come
    // on top, hence a lower bound.
    EXPECT_GE(lines, 4u);
    // The text reads back into the same values.
    ASSERT_EQ(Daemon(Head() + "XQDCR_MAL_PATH = /m\nXQDCR_IPC_CONTROL = 1\nXQDCR_ASM_TRIM = 0\n"),
              0);
    // Both numbers differ from their defaults (1 against 2, 0 against 1), so finding them after
    // the second read proves they came from the written text.
    ASSERT_EQ(xqdcr_cfg_sys_write_to_rec(buf), 0);
    ASSERT_EQ(Daemon(buf), 0) << err;
    EXPECT_STREQ(xqdcr_cfg_get_str_value(XQDCR_MAL_PATH), "/m");
    EXPECT_EQ(xqdcr_cfg_get_value(XQDCR_IPC_CONTROL), 1u);
    EXPECT_EQ(xqdcr_cfg_get_value(XQDCR_ASM_TRIM), 0u);

    // The interval of 60 comes with a database startup command, because without one the read sets
    // it to 0.
    ASSERT_EQ(Daemon(Head() + "XQDCR_DB_RESTART_INTERVAL = 60\n"
                              "XQDCR_DB_STARTUP_CMD = /opt/xqserver path=/x\n"),
              0);
    // The setter adds 5, so 100 is stored as 105. The later 50 would give 55, which is lower than
    // the present value, and is ignored.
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
    // The length of the list plus its terminating zero: the smallest buffer that works. One byte
    // less gives -6124.
    uint32_t exact = (uint32_t)list.size() + 1;
    char out[1024];
    ASSERT_EQ(xqdcr_cvt_dcr_real_path(list.c_str(), exact, out), 0);
    EXPECT_EQ(std::string(out), list);
    EXPECT_EQ(xqdcr_cvt_dcr_real_path(list.c_str(), exact - 1, out), -6124);
    // One folder that does not exist fails the whole list, even though the other three do.
    EXPECT_EQ(xqdcr_cvt_dcr_real_path((list + "," + dir.Path("none")).c_str(), sizeof out, out),
              -2401);
    EXPECT_EQ(xqdcr_cvt_dcr_real_path("", sizeof out, out), -11061);

    // A path that begins with "+" gets the port appended, while an ordinary path is returned
    // unchanged.
    ASSERT_EQ(xqdcr_get_svr_sema_path(nullptr, "+DATA", 5236, 0, nullptr, 0, sizeof out, out), 0);
    EXPECT_STREQ(out, "+DATA:5236");
    ASSERT_EQ(xqdcr_get_svr_sema_path(nullptr, "/srv", 1, 0, nullptr, 0, sizeof out, out), 0);
    EXPECT_STREQ(out, "/srv");
    // "/srv" needs 5 bytes with its terminator, so 4 are refused.
    EXPECT_EQ(xqdcr_get_svr_sema_path(nullptr, "/srv", 1, 0, nullptr, 0, 4, out), -4552);
    // With the fourth argument set to 1, the registry list is appended to the path as it stands,
    // commas and slashes included.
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
// Returns an empty record, enough for a caller that just needs the open to succeed.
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
    // Ten bytes are the nine characters of the address and its terminating zero. The local host is
    // used so that the connection attempt stays on this machine.
    memcpy((char*)rec + CFG_DCR_EP_HOST_OFF, "127.0.0.1", 10);
    return 0;
}

// Walks the start-up through its stages, read from stage after each call: 0 when the file itself
// is refused, 1 when the registry hooks are absent or no ASM group exists, 2 when connecting to
// the storage server fails.
TEST_F(Small, StorageServerEnvironment)
{
    std::string p = dir.Write("xqdcr.ini", Head());
    char text[512] = {};
    uint32_t len = 0;
    // No stage has the value 9, so the check below shows that the call wrote it.
    uint8_t stage = 9;
    EXPECT_EQ(
        xqdcr_asm_env_init(nullptr, p.c_str(), 0, 0, nullptr, nullptr, nullptr, &stage, &len, text),
        CFG_ERR_NO_HOOK);
    EXPECT_EQ(stage, 1);
    // The hooks are installed after the first call on purpose, since that call expects
    // CFG_ERR_NO_HOOK.
    global_cfg_hook.dcr_reg_open = reg_open;
    global_cfg_hook.dcr_open = open42;
    global_cfg_hook.dcr_grp_exist = grp_exist;
    global_cfg_hook.dcr_ep_get = ep_get;
    g_has_asm = false;
    ::testing::internal::CaptureStderr();
    // 100 is a positive result and not an error: the registry opened, but it holds no ASM group.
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
    // The length returned counts the message without its terminating zero.
    EXPECT_EQ(len, strlen(text));
}

}  // namespace

namespace {

// Fixture for the xqdfs.ini reader, whose single process-wide record is released after each test.
struct Dfs : cfgt::CfgFixture {
    std::string err;
    void TearDown() override
    {
        dfs_cfg_sys_deinit();
        cfgt::CfgFixture::TearDown();
    }
    int32_t Read(const std::string& text)
    {
        // The record is released before each read, so a key absent from the new text shows its
        // default and not the value of the read before.
        dfs_cfg_sys_deinit();
        std::string p = dir.Write("xqdfs.ini", text);
        ::testing::internal::CaptureStderr();
        int32_t rc = dfs_cfg_sys_init(p.c_str());
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
};

TEST_F(Dfs, NodesAndKeys)
{
    struct Case {
        std::string text;
        int32_t rc;
        const char* said;
    };
    // A fourth section is refused because at most three nodes fit. The other texts break one rule
    // each: port 1023, a host of 65 characters, an interval of 9, a key of another file, a number
    // that is not one.
    const Case cases[] = {
        {"DFS_COPY_NUM = 2\n", 0, ""},
        {"[R1]\n[R2]\n[R3]\n[R4]\n", -803, "Too many RS configured, should not be more than 3"},
        {"DFS_PORT = 1023\n", -803, "Invalid DFS_PORT value!"},
        {"DFS_HOST = " + std::string(65, 'h') + "\n", -803, "Invalid DFS_HOST value!"},
        {"DFS_SWITCH_INTERVAL = 9\n", -803, "Invalid DFS_SWITCH_INTERVAL value!"},
        {"DFS_TRACE = 0x2\n", -803, "Invalid DFS_TRACE value!"},
        {"DFS_NOPE = 1\n", -802, "Invalid para:[DFS_NOPE]"},
        {"MAL_HOST = h\n", -802, ""},
        {"DFS_COPY_NUM = x\n", -803, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        EXPECT_EQ(Read(c.text), c.rc);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        if (c.rc < 0) {
            EXPECT_EQ(dfs_cfg_sys_get()->n_node, 0);  // cleared
        }
    }
    // A file without sections still yields one node, with the default host and port.
    ASSERT_EQ(Read("DFS_TRACE = 1\n"), 0);
    dfs_cfg_sys_t* s = dfs_cfg_sys_get();
    EXPECT_EQ(s->n_node, 1);
    EXPECT_STREQ(s->hosts[0], "LOCALHOST");
    EXPECT_EQ(s->ports[0], 3333);
    EXPECT_EQ(s->copy_num, 3);
    EXPECT_EQ(s->hb_interval, 60u);
    EXPECT_EQ(s->switch_interval, 2000u);
    // Values outside the range are not refused here: both 0 and 11 are replaced by 10 and the read
    // succeeds.
    for (const char* v : {"0", "11"}) {
        ASSERT_EQ(Read(std::string("DFS_READ_COPY_NUM = ") + v + "\n"), 0);
        EXPECT_EQ(s->read_copy_num, 10u) << v;
    }
    // Lines before the first section describe the first node, so [R2] opens the second. A host of
    // 64 characters is the longest accepted, and 0x1000 is read as port 4096.
    ASSERT_EQ(Read("DFS_HOST = h0\nDFS_PORT = 0x1000\n[R2]\nDFS_HOST = " + std::string(64, 'x') +
                   "\nDFS_PORT = 5000\n"),
              0);
    EXPECT_EQ(s->n_node, 2);
    EXPECT_STREQ(s->hosts[0], "h0");
    EXPECT_EQ(s->ports[0], 4096);
    EXPECT_EQ(strlen(s->hosts[1]), 64u);
}

TEST_F(Dfs, PackedForm)
{
    ASSERT_EQ(Read("[A]\nDFS_HOST = a\nDFS_PORT = 1111\n[B]\nDFS_HOST = bb\nDFS_PORT = 2222\n"
                   "DFS_COPY_NUM = 2\nDFS_READ_COPY_NUM = 2\n"),
              0);
    uint8_t buf[256];
    uint16_t n = dfs_cfg_sys_pack(buf);
    // The layout is a head of 22 bytes with the node count at offset 18, then for each node the
    // host with its zero and a two-byte port. Host "a" fills bytes 22 and 23, so its port stands
    // at 24.
    ASSERT_EQ(n, 31);  // 22 + (1 + 1 + 2) + (2 + 1 + 2)
    EXPECT_EQ(cpu_read_2bytes(buf), 2);
    EXPECT_EQ(cpu_read_2bytes(buf + 18), 2);
    EXPECT_STREQ((const char*)buf + 22, "a");
    EXPECT_EQ(cpu_read_2bytes(buf + 24), 1111);
    // Releasing the record first makes the unpacking rebuild it from the bytes alone. Packing a
    // released record gives length 0.
    dfs_cfg_sys_deinit();
    EXPECT_EQ(dfs_cfg_sys_pack(buf), 0);
    ASSERT_EQ(dfs_cfg_sys_unpack(buf, n), 0);
    dfs_cfg_sys_t* s = dfs_cfg_sys_get();
    EXPECT_STREQ(s->hosts[1], "bb");
    EXPECT_EQ(s->ports[1], 2222);
    EXPECT_EQ(s->read_copy_num, 2u);
    // Lying forms change nothing.
    struct Lie {
        const char* what;
        uint32_t len;
        void (*edit)(uint8_t*);
    };
    // 21 is one byte less than the head and 30 one less than the whole form. Four nodes exceed the
    // limit of three, and filling 9 bytes from offset 22 leaves no zero anywhere in the node area,
    // so a host would run past the end.
    const Lie lies[] = {
        {"short", 21, [](uint8_t*) {}},
        {"cut host", 30, [](uint8_t*) {}},
        {"four nodes", 31, [](uint8_t* b) { cpu_write_2bytes(b + 18, 4); }},
        {"no terminator", 31, [](uint8_t* b) { memset(b + 22, 'x', 9); }},
    };
    for (const auto& l : lies) {
        SCOPED_TRACE(l.what);
        uint8_t copy[256];
        memcpy(copy, buf, sizeof copy);
        l.edit(copy);
        // A marker value: a refused form must leave the current record as it was, so 77 has to
        // survive.
        s->copy_num = 77;
        EXPECT_EQ(dfs_cfg_sys_unpack(copy, l.len), -803);
        EXPECT_EQ(s->copy_num, 77);
    }
}

// Fixture for the xqcssm.ini reader. It fills the sys member and no shared record, so there is
// nothing to release. The messages may go to either stream, so err joins stdout and stderr.
struct Cssm : cfgt::CfgFixture {
    std::string err;
    cssm_cfg_sys_t sys;
    int32_t Read(const std::string& text)
    {
        std::string p = dir.Write("xqcssm.ini", text);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int32_t rc = cssm_cfg_sys_init(nullptr, &sys, p.c_str());
        err = ::testing::internal::GetCapturedStdout();
        err += ::testing::internal::GetCapturedStderr();
        return rc;
    }
};

TEST_F(Cssm, KeysAndEndpoints)
{
    // One valid endpoint, without which each read would fail on the endpoint count before reaching
    // the line under test.
    const std::string ep = "CSSM_CSS_IP = 10.0.0.1:9341\n";
    struct Case {
        std::string text;
        int32_t rc;
        const char* said;
    };
    // An endpoint counts as repeated when host and port both match, so the same host with port
    // 9342 is accepted. Port 65535 is already refused, and so is a bracket that never closes. The
    // CSSM_OGUID tried is 2^63, one more than a signed 64-bit number can hold.
    const Case cases[] = {
        {ep + "CSSM_CSS_IP = 10.0.0.1:9342\nCSSM_LOG_INTERVAL = 5\n", 0, ""},
        {"CSSM_OGUID = 1\n", -803, "the number of CSSM_IP must between 1 and 16"},
        {ep + "CSSM_CSS_IP = 10.0.0.1:9341\n", -803, "Has same CSSM_IP value"},
        {ep + "CSSM_CSS_IP = 10.0.0.1:65535\n", -803, ""},
        {ep + "CSSM_CSS_IP = 10.0.0.1:70000\n", -803, ""},
        {ep + "CSSM_CSS_IP = [fe80::1:9341\n", -803, ""},
        {ep + "CSSM_LOG_INTERVAL = 3\n", -803, "CSSM_LOG_INTERVAL value is invalid"},
        {ep + "CSSM_LOG_SPACE_LIMIT = 100\n", -803, "CSSM_LOG_SPACE_LIMIT value is invalid"},
        {ep + "CSSM_LOG_FILE_SIZE = 15\n", -803, "CSSM_LOG_FILE_SIZE value is invalid"},
        {ep + "CSSM_OGUID = 9223372036854775808\n", -803, "Invalid CSSM_OGUID value!"},
        {ep + "CSSM_NOPE = 1\n", -802, "Invalid para_name:[CSSM_NOPE]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Read(c.text), c.rc);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
    EXPECT_EQ(cssm_cfg_sys_init(nullptr, &sys, ""), -7039);
    // Three ways to write an endpoint: brackets are removed from the host, a bare IPv6 address is
    // accepted, and an empty port becomes 0. The slash at the end of the log path is cut.
    ASSERT_EQ(Read("CSSM_CSS_IP = [fe80::1]:9341\nCSSM_CSS_IP = FE80::2:5\nCSSM_CSS_IP = h:\n"
                   "CSSM_LOG_PATH = " +
                   dir.root() + "/\n"),
              0)
        << err;
    EXPECT_STREQ(sys.hosts[0], "fe80::1");
    EXPECT_EQ(sys.ports[0], 9341u);
    EXPECT_STREQ(sys.hosts[1], "FE80::2");  // split at the last colon, unchecked
    EXPECT_EQ(sys.ports[2], 0u);
    EXPECT_EQ(std::string(sys.log_path), dir.root());
    EXPECT_EQ(sys.log_file_size, 64u);
    std::string many;
    for (int i = 0; i < 17; i++) {
        many += "CSSM_CSS_IP = h:" + std::to_string(1000 + i) + "\n";
    }
    // The 17th endpoint is refused, and the 16 read before it stay in the record, so a caller must
    // go by the return code and not by n_ep.
    EXPECT_EQ(Read(many), -803);
    EXPECT_EQ(sys.n_ep, 16u);
}

}  // namespace

namespace {

// Fixture for the thread file; the RADIUS and assistant service tests borrow its folder. TearDown
// releases the CPU record alone.
struct Thrd : cfgt::CfgFixture {
    void TearDown() override
    {
        xqthd_cpu_cfg_sys_destory(nullptr);
        cfgt::CfgFixture::TearDown();
    }
};

TEST_F(Thrd, CpuRanges)
{
    // Thread names are accepted in either letter case, and blanks inside the brackets are ignored.
    std::string p = dir.Write("xqthrd.ini", "XQ_AUDIT_THD = [0,3]\nxq_sql_thd = [ 1 , 1 ]\n");
    ASSERT_EQ(xqthd_cpu_cfg_sys_init(nullptr, p.c_str()), 0);
    // The CPU count depends on the machine running the test, so the expectations are derived from
    // it.
    uint16_t n_cpu = xqthd_cpu_cfg_sys_get()->n_cpu;
    ASSERT_GE(n_cpu, 1);
    xqthd_cpu_item item;
    struct Case {
        const char* value;
        int32_t rc;
        int16_t first, last;
    };
    // A single number or an empty pair of brackets gives a range of one CPU, a right end past the
    // last CPU is cut back to it, and text after the closing bracket is ignored. Malformed values
    // leave the item at -1.
    const Case cases[] = {
        {"[ 0 , 0 ]", 0, 0, 0},
        {"[0]", 0, 0, 0},
        {"[]", 0, 0, 0},
        {"[0,999]", 0, 0, (int16_t)(n_cpu - 1)},
        {"[0,0] trailing", 0, 0, 0},
        {"[2-5]", -803, -1, -1},
        {"0,0", -803, -1, -1},
        {"[0,0", -803, -1, -1},
        {"[1,2,3]", -803, -1, -1},
        {"[[0]", -803, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Set again for each case, so a refused value is seen to leave the item unwritten.
        item.first = item.last = item.next = -1;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(xqthd_cpu_cfg_set_seq_value(c.value, &item), c.rc);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(item.first, c.first);
        EXPECT_EQ(item.last, c.last);
    }
    // A reversed range binds its right end alone.
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(xqthd_cpu_cfg_set_seq_value("[5,0]", &item), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Left value should be less"),
              std::string::npos);
    EXPECT_EQ(item.first, 0);

    // Threads take the range's CPUs in turn while binding is on.
    EXPECT_EQ(xqthd_cpu_cfg_find_seq_next(nullptr, "xq_audit_thd"), 0xFFFF);
    ini_set_value(INI_PARA_XQTHRD_INI, 1);
    // The end is read from the stored range because [0,3] is cut on a machine with fewer than four
    // CPUs. With four or more the loop sees 0, 1, 2, 3, and the next call gives 0 again.
    int16_t last = xqthd_cpu_cfg_find_hash_node("xq_audit_thd")->last;
    for (int16_t i = 0; i <= last; i++) {
        EXPECT_EQ(xqthd_cpu_cfg_find_seq_next(nullptr, "xq_audit_thd"), (uint16_t)i);
    }
    EXPECT_EQ(xqthd_cpu_cfg_find_seq_next(nullptr, "xq_audit_thd"), 0);  // wraps
    EXPECT_EQ(xqthd_cpu_cfg_find_seq_next(nullptr, "xq_purge_thd"), 0xFFFF);  // unbound
    int16_t f = 0, l = 0;
    xqthd_cpu_cfg_get_by_name(nullptr, "XQ_SQL_THD", &f, &l);
    // On a machine with one CPU the range [1,1] is cut to CPU 0.
    EXPECT_EQ(f, n_cpu > 1 ? 1 : 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(xqthd_cpu_cfg_find_seq_next(nullptr, "no_thd"), 0xFFFF);
    ::testing::internal::GetCapturedStderr();
    ini_set_value(INI_PARA_XQTHRD_INI, 0);
    xqthd_cpu_cfg_get_by_name(nullptr, "xq_sql_thd", &f, &l);
    // Both ends are expected to be -1 while binding is off, which makes the sum -2.
    EXPECT_EQ(f + l, -2);

    ::testing::internal::CaptureStderr();
    // A single unknown thread name refuses the whole file and leaves no ranges from the earlier
    // read.
    EXPECT_EQ(xqthd_cpu_cfg_sys_init(nullptr, dir.Write("bad.ini", "no_thd = [0]\n").c_str()),
              -803);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Thread type name value no_thd"),
              std::string::npos);
    EXPECT_EQ(xqthd_cpu_cfg_sys_get()->items, nullptr);
}

TEST_F(Thrd, RadiusAndAssistantService)
{
    // Room for 256 characters and the zero, in line with the refusal of a 257-character secret
    // below.
    char text[257];
    int32_t port = 0;
    // The RADIUS record is process-wide and not cleared by the fixture, so this test empties it at
    // the start and again when done.
    g_radius_sys = radius_sys_t{};
    EXPECT_EQ(radius_cfg_get_value(0, text), -992);
    ini_set_str_value(INI_PARA_CONFIG_PATH, dir.root().c_str());
    // A missing xqradius.ini is not an error; the getters then answer -992.
    EXPECT_EQ(radius_cfg_sys_init(nullptr), 0);  // no file: not configured
    EXPECT_EQ(radius_cfg_get_value(0, text), -992);
    // Section names are skipped, and keys match in any letter case.
    dir.Write("xqradius.ini",
              "[ignored]\nRADIUS_SERVER = 10.0.0.9\nRADIUS_PORT = 1812\nradius_secret = s3\n");
    ASSERT_EQ(radius_cfg_sys_init(nullptr), 0);
    // Values are fetched by position: 0 is the server, 1 the port as a number, 2 the secret.
    // Position 3 does not exist and gives -802.
    ASSERT_EQ(radius_cfg_get_value(0, text), 0);
    EXPECT_STREQ(text, "10.0.0.9");
    ASSERT_EQ(radius_cfg_get_value(1, &port), 0);
    EXPECT_EQ(port, 1812);
    ASSERT_EQ(radius_cfg_get_value(2, text), 0);
    EXPECT_STREQ(text, "s3");
    EXPECT_EQ(radius_cfg_get_value(3, text), -802);
    EXPECT_EQ(radius_cfg_add_value("RADIUS_SECRET", std::string(257, 's').c_str()), -803);
    g_radius_sys = radius_sys_t{};

    struct Ap {
        std::string name, text;
        int32_t rc;
    };
    // A log size of 0 is allowed, but otherwise it starts at 64, so 63 fails. The value is checked
    // to be an integer before the key is looked up: MAL_HOST = h fails with -803, while DFS_TRACE
    // = 1 gets as far as the key and gives -802. The file name counts too, since assist.conf is
    // refused with -103 although its text is valid.
    const Ap cases[] = {
        {"xqap.ini", "AP_PORT = 4000\nAP_LOG_SIZE = 0\n", 0},
        {"xqap.ini", "AP_LOG_SIZE = 63\n", -803},
        {"xqap.ini", "AP_LOG_SIZE = 64\nAP_LOG_SWITCH_MODE = 2\n", 0},
        {"xqap.ini", "AP_PORT = 80\n", -803},
        {"xqap.ini", "MAL_HOST = h\n", -803},  // not an integer first
        {"xqap.ini", "DFS_TRACE = 1\n", -802},
        {"assist.conf", "AP_PORT = 4000\n", -103},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.text);
        std::string p = dir.Write(c.name, c.text);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(xqap_cfg_init(nullptr, p.c_str(), 5000), c.rc);
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
    }
    std::string p = dir.Write("xqap.ini", "AP_LOG_FLAG = 1\n");
    ASSERT_EQ(xqap_cfg_init(nullptr, p.c_str(), 5000), 0);
    EXPECT_EQ(xqap_cfg_get_port_num(), 5000u);  // the default stays
    EXPECT_EQ(xqap_cfg_get_log_flag(), 1u);
    EXPECT_STREQ(xqap_cfg_get_xqap_ini(), p.c_str());
    // A null path is accepted and returns 0.
    EXPECT_EQ(xqap_cfg_init(nullptr, nullptr, 5000), 0);
    ::testing::internal::CaptureStdout();
    // A missing folder is reported on stdout, so that is the stream captured here.
    EXPECT_EQ(xqap_cfg_init(nullptr, dir.Path("none/xqap.ini").c_str(), 5000), -802);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("xqap_ini file path not exist"),
              std::string::npos);
}

}  // namespace

namespace {

// Fixture for mp.ini. The record is a plain global, so zeroing it is all the clean-up it gets.
struct Mp : cfgt::CfgFixture {
    std::string err;
    void TearDown() override
    {
        memset(&mp_cfg_sys, 0, sizeof mp_cfg_sys);
        cfgt::CfgFixture::TearDown();
    }
    int32_t Read(const std::string& text)
    {
        std::string p = dir.Write("mp.ini", text);
        ::testing::internal::CaptureStderr();
        int32_t rc = mp_cfg_sys_init(nullptr, p.c_str());
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
};

TEST_F(Mp, InstancesAndMessageForm)
{
    // Nine instances, the most a file may hold; one more section gives -2206.
    std::string nine;
    for (int i = 0; i < 9; i++) {
        nine += "[MP" + std::to_string(i) + "]\nMP_HOST = 10.0.0." + std::to_string(i) +
                "\nMP_PORT = " + std::to_string(5000 + i) + "\n";
    }
    struct Case {
        std::string text;
        int32_t rc;
        const char* said;
    };
    // Ports run from 1024 to 65534, so 1023 and 65535 are the first refused on each side. Section
    // names that differ only in letter case count as duplicates.
    const Case cases[] = {
        {nine, 0, ""},
        {nine + "[MP9]\n", -2206, "Too many mp config in"},
        {"[A]\nMP_PORT = 1023\n", -2129, ""},
        {"[A]\nMP_PORT = 65535\n", -2129, ""},
        {"[A]\n[a]\n", -801, "[a] is duplicated in"},
        {"MP_HOST = h\n[A]\n", -801, "[A] is duplicated in"},  // the unnamed entry takes any name
        {"[" + std::string(129, 'n') + "]\n", -803, ""},  // refused by the reader first
        {"[A]\nMP_HOST = " + std::string(65, 'h') + "\n", -803, ""},
        {"[A]\nMP_PORT = x\n", -803, ""},
        {"[A]\nDFS_TRACE = 1\n", -802, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(Read(c.text), c.rc);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mp_cfg_inst_create("", "mp.ini"), -840);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("[subname] is error in mp.ini."),
              std::string::npos);
    // A timeout of 0 is raised to 1. Brackets are removed around an IPv6 address but kept around
    // "[nope]", which is not one. MP_NAME replaces the section name, and names are stored in upper
    // case.
    ASSERT_EQ(Read("MP_RECONN_TIMEOUT = 0\n[a]\nMP_HOST = [::1]\nMP_PORT = 1024\n[B]\n"
                   "MP_HOST = [nope]\nMP_PORT = 65534\nMP_NAME = bee\n"),
              0);
    EXPECT_EQ(mp_cfg_get_reconn_timeout(), 1u);
    EXPECT_STREQ(mp_cfg_get(0)->host, "::1");
    EXPECT_STREQ(mp_cfg_get(1)->host, "[nope]");
    EXPECT_STREQ(mp_cfg_get(1)->name, "BEE");
    // An index past the last instance gives null.
    EXPECT_EQ(mp_cfg_get(2), nullptr);
    EXPECT_EQ(mp_cfg_find_by_name("A"), mp_cfg_get(0));
    EXPECT_EQ(mp_cfg_find_by_name("nobody"), nullptr);
    // A file without sections makes one unnamed instance, which a search for any name finds. The
    // timeout, not being set, reads as 0xFFFFFFFE.
    ASSERT_EQ(Read("MP_HOST = h\nMP_PORT = 2000\n"), 0);
    EXPECT_EQ(mp_cfg_get_reconn_timeout(), 0xFFFFFFFEu);
    EXPECT_EQ(mp_cfg_find_by_name("anything"), mp_cfg_get(0));

    // The message form round trip, and forms that lie about their lengths.
    mp_cfg_sys_t a, b;
    // The records are compared byte by byte below, so unused space must be zero in a, and the
    // decoder has to leave it zero in b.
    memset(&a, 0, sizeof a);
    uint8_t buf[2048];
    EXPECT_EQ(mp_cfg_sys_encode(&a, buf), 6u);
    a.reconn_timeout = 30;
    mp_cfg_inst_create2(&a, "MP1", "10.0.0.1", 5236);
    mp_cfg_inst_create2(&a, "MP2", "fe80::2", 5237);
    uint32_t n = mp_cfg_sys_encode(&a, buf);
    // The head takes 6 bytes and each instance 6 more plus the characters of its name and host: 6
    // + 17 + 16 = 39.
    EXPECT_EQ(n, 6u + (6 + 3 + 8) + (6 + 3 + 7));
    ASSERT_EQ(mp_cfg_sys_decode(&b, buf, n), 0);
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
    // The cuts fall at nothing, inside the head, just into the first instance, and one byte before
    // the end.
    for (uint32_t cut : {0u, 5u, 7u, n - 1}) {
        // A pattern instead of zeros, so a decoder that writes before it has checked the length is
        // caught: the two-byte count must still read 0x5A5A.
        memset(&b, 0x5A, sizeof b);
        EXPECT_EQ(mp_cfg_sys_decode(&b, buf, cut), -803) << cut;
        EXPECT_EQ(b.n_inst, 0x5A5A);  // untouched
    }
    // Offset 4 holds the instance count. Ten is more than a record takes and more than the bytes
    // describe.
    cpu_write_2bytes(buf + 4, 10);
    EXPECT_EQ(mp_cfg_sys_decode(&b, buf, n), -803);

    // Refresh replaces the record and, when asked, the file.
    ini_set_str_value(INI_PARA_CONFIG_PATH, dir.root().c_str());
    ASSERT_EQ(mp_cfg_sys_refresh(nullptr, &a, 1), 0);
    EXPECT_EQ(mp_cfg_get(1)->port, 5237);
    // A null path makes the reader look in the configured folder, so the values that follow come
    // from the file the refresh wrote.
    ASSERT_EQ(mp_cfg_sys_init(nullptr, nullptr), 0);  // CONFIG_PATH/mp.ini
    EXPECT_EQ(mp_cfg_get_reconn_timeout(), 30u);
    EXPECT_STREQ(mp_cfg_get(0)->name, "MP1");
    EXPECT_STREQ(mp_cfg_get(1)->host, "fe80::2");
}

}  // namespace

namespace {

// Fixture for minit.ini, with its process-wide record destroyed after each test.
struct Minit : cfgt::CfgFixture {
    std::string err;
    void TearDown() override
    {
        minit_cfg_sys_destroy();
        cfgt::CfgFixture::TearDown();
    }
    int32_t Read(const std::string& text)
    {
        std::string p = dir.Write("minit.ini", text);
        ::testing::internal::CaptureStderr();
        int32_t rc = minit_cfg_sys_init(nullptr, p.c_str());
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    // Builds one section with the host, both ports and a database path; extra adds further lines
    // to the same section. The path ends in a slash on purpose, as the test later checks that it
    // is cut.
    std::string Inst(const std::string& name, const std::string& host, int port, int mal,
                     const std::string& extra = "") const
    {
        return "[" + name + "]\nINST_HOST_ADDR = " + host +
               "\nINST_LSNR_PORT = " + std::to_string(port) +
               "\nMAL_LSNR_PORT = " + std::to_string(mal) + "\nDB_PATH = " + dir.Path(name) +
               "/\n" + extra;
    }
};

TEST_F(Minit, InstancesRolesAndTheSet)
{
    const std::string one = Inst("ep01", "10.0.0.1", 5236, 5336);
    // The two lines that make an instance the primary of MPP member 0.
    const std::string ps = "MPP_SEQNO = 0\nSYS_MODE = primary\n";
    struct Case {
        std::string text;
        int32_t rc;
        const char* said;
    };
    // The early cases break one value each, and the later ones are valid alone but clash as a set.
    // Listener and mail ports share one space per host: b listening on 5001 collides with a's mail
    // port, while the same ports on another host pass. A standby needs a monitor instance and a
    // primary other than itself, and a normal instance cannot stand beside a primary.
    const Case cases[] = {
        {"PAGE_SIZE = 16\nEXTENT_SIZE = 32\nARCH_SPACE_LIMIT = 0\n" + one, 0, ""},
        {"PAGE_SIZE = 12\n" + one, -803, ""},
        {"EXTENT_SIZE = 24\n" + one, -803, ""},
        {"ARCH_SPACE_LIMIT = 1023\n" + one, -803, ""},
        {"ARCH_SPACE_LIMIT = 1024\n" + one, 0, ""},
        {"DB_NAME = " + std::string(129, 'd') + "\n" + one, -803, ""},
        {"INST_HOST_ADDR = h\n", -104, ""},
        {one + "[EP01]\n", -801, ""},
        {one + "SYS_MODE = BOSS\n", -104, "EP01 sys mode invalid"},
        {one + "INST_HOST_ADDR = " + std::string(64, 'h') + "\n", -803, ""},
        {"", -803, "ERROR: minit_cfg_sys contains 0 inst"},
        {Inst("a", "h", 5000, 5000), -803, "ERROR: lsnr port is same with mal port"},
        {Inst("a", "h", 5000, 5001) + Inst("b", "h", 5001, 5002), -803,
         "ERROR: port is same on same host"},
        {Inst("a", "h1", 5000, 5001, "MPP_SEQNO = 3\n") +
             Inst("b", "h2", 5000, 5001, "MPP_SEQNO = 3\n"),
         -803, "ERROR: mpp_seqno is same between instance B and A"},
        {Inst("a", "h1", 5000, 5001) + Inst("b", "h2", 5000, 5001), 0, ""},
        {Inst("p", "h1", 5000, 5001, ps) +
             Inst("s", "h2", 5000, 5001, "SYS_MODE = STANDBY\nPRIMARY_INST = p\n"),
         -104, "mpp system does not configured monitor"},
        {Inst("n", "h0", 5000, 5001) + Inst("p", "h1", 5000, 5001, ps), -104,
         "N is normal mode, mpp system is primary&standby mode."},
        {Inst("p", "h1", 5000, 5001, ps) +
             Inst("s", "h2", 5000, 5001, "SYS_MODE = STANDBY\nPRIMARY_INST = s\n") +
             Inst("monitor", "h3", 5000, 5001),
         -104, "S's primary inst is monitor or self."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 100));
        EXPECT_EQ(Read(c.text), c.rc);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        if (c.rc < 0) {
            // A refused read keeps no instances, including those that were read before the error.
            EXPECT_EQ(minit_cfg_sys_get()->n_inst, 0u);
        }
    }
    // The smallest complete primary and standby set. "P" finds the section [p] and "Monitor" is
    // recognised as the monitor, so letter case plays no part.
    ASSERT_EQ(Read(Inst("p", "h1", 5000, 5001, ps) +
                   Inst("s", "h2", 5000, 5001, "SYS_MODE = STANDBY\nPRIMARY_INST = P\n") +
                   Inst("Monitor", "h3", 5000, 5001)),
              0)
        << err;
    minit_inst* p = minit_cfg_find_by_name("p");
    ASSERT_NE(p, nullptr);
    // The standby is linked to its primary during the read, from its PRIMARY_INST line.
    EXPECT_EQ(p->n_standby, 1u);
    EXPECT_STREQ(p->first_standby->name, "S");
    EXPECT_EQ(minit_cfg_sys_get()->ps_system, 1);
    EXPECT_EQ(std::string(p->db_path), dir.Path("p"));  // the trailing separator cut
    EXPECT_EQ(minit_cfg_sys_get()->arch_file_size, 128);
}

}  // namespace

namespace {

// The option record the creator hook hands out. It outlives each test, so it has to be initialised
// again before reuse.
init_ctl_opt g_opt;
// The texts passed to creator_apply, in the order they came.
std::vector<std::string> g_applied;

void*
creator_opt(void)
{
    return &g_opt;
}

// Records each text, and refuses any that starts with "BAD=" so a test can see the creator's own
// code come back through the parser.
int32_t
creator_apply(xqenv*, const char* text)
{
    g_applied.push_back(text);
    return strncmp(text, "BAD=", 4) == 0 ? -803 : 0;
}

// Fixture for the database creator's control file. SetUp resets the shared option record and the
// list of applied texts, then installs the two creator hooks.
struct InitCtl : cfgt::CfgFixture {
    char err[512] = {};
    void SetUp() override
    {
        cfgt::CfgFixture::SetUp();
        init_ctl_cfg_init(&g_opt);
        g_applied.clear();
        global_cfg_hook.creator_opt = creator_opt;
        global_cfg_hook.creator_apply = creator_apply;
        // The page size decides the default system size: 8192 gives the 32 expected in
        // DefaultsAndPathRules.
        ini_set_value(INI_PARA_GLOBAL_PAGE_SIZE, 8192);
    }
    // The output streams are captured only to keep the test log quiet; the error text is returned
    // through err.
    int32_t Parse(const std::string& text)
    {
        std::string p = dir.Write("dminit.ctl", text);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int32_t rc = init_ctl_cfg_parse(nullptr, &g_opt, p.c_str(), err);
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        return rc;
    }
};

TEST_F(InitCtl, ControlFileNodes)
{
    // eight takes the sections EP0 to EP7 and nine just EP8, so the two joined exceed the limit by
    // one node.
    std::string eight, nine;
    for (int i = 0; i < 9; i++) {
        (i < 8 ? eight : nine) += "[EP" + std::to_string(i) + "]\nPORT_NUM = 5236\n";
    }
    ASSERT_EQ(Parse("DB_NAME = D1\n" + eight), 0);
    // last_node is an index and not a count: eight nodes give 7.
    EXPECT_EQ(g_opt.last_node, 7);
    EXPECT_STREQ(g_opt.nodes[1].name, "EP1");
    EXPECT_EQ(g_opt.nodes[1].node_no, 255);
    EXPECT_EQ(g_opt.from_ctl, 1);
    EXPECT_EQ(g_applied.front(), "DB_NAME=D1");  // lines before any section go over too
    EXPECT_NE(init_ctl_node_find_by_name(&g_opt, "ep7"), nullptr);
    // Parsing adds to the option record, so each further text needs a fresh one; otherwise the
    // earlier nodes would still count.
    init_ctl_cfg_init(&g_opt);
    EXPECT_EQ(Parse(eight + nine), -2206);
    EXPECT_STREQ(err, "invalid control file.\n");
    init_ctl_cfg_init(&g_opt);
    EXPECT_EQ(Parse("[A]\n[a]\n"), -801);
    init_ctl_cfg_init(&g_opt);
    EXPECT_EQ(Parse("[A]\nBAD = 1\n"), -803);  // the creator's own refusal
    // A name of 600 and a value of 401 characters are refused together with -2206 and not cut.
    EXPECT_EQ(init_ctl_cfg_add_value(nullptr, std::string(600, 'k').c_str(),
                                     std::string(401, 'v').c_str()),
              -2206);
    for (const char* a : {"help", "HELP"}) {
        // The word must stand alone, in either letter case; "HELP=1" is an ordinary parameter.
        EXPECT_EQ(init_para_str_is_help(a), 1) << a;
    }
    EXPECT_EQ(init_para_str_is_help("HELP=1"), 0);
    struct Parent {
        const char *path, *dir;
        int32_t is;
    };
    // A path counts as inside a folder when it is the folder itself or goes on with a separator.
    // "/a/hX" shares the beginning but is a different folder.
    for (const Parent& p : {Parent{"/a/h", "/a/h", 1}, Parent{"/a/h/x", "/a/h", 1},
                            Parent{"/a/hX", "/a/h", 0}, Parent{"/a", "/a/h", 0}}) {
        EXPECT_EQ(init_path_is_parent(p.path, p.dir), p.is) << p.path;
    }
}

TEST_F(InitCtl, DefaultsAndPathRules)
{
    // One implicit node in the database directory under the system path.
    snprintf(g_opt.sys_path, sizeof g_opt.sys_path, "%s", dir.root().c_str());
    // With just the system path given, validation fills in all the other defaults and creates the
    // folders, so it changes both the record and the disk.
    ASSERT_EQ(init_ctl_cfg_validate(nullptr, &g_opt, err), 0) << err;
    // The database name is appended to the system path, and the default paths are built below the
    // result.
    std::string base = dir.root() + "/BRENIK";
    EXPECT_EQ(std::string(g_opt.sys_path), base);
    EXPECT_TRUE(cfgt::HookDirExist(base.c_str()));
    EXPECT_EQ(g_opt.sys_size, 32);  // (8192 >> 8) & 0xFFF
    EXPECT_EQ(g_opt.roll_size, 128);
    EXPECT_EQ(std::string(g_opt.huge_path), base + "/HMAIN");
    EXPECT_STREQ(g_opt.nodes[0].name, "XQSERVER");
    EXPECT_EQ(g_opt.nodes[0].port, 5236);
    EXPECT_EQ(std::string(g_opt.nodes[0].ini_path), base + "/xq.ini");
    EXPECT_EQ(std::string(g_opt.nodes[0].bak_path), base + "/bak");
    EXPECT_EQ(g_opt.nodes[0].n_log, 2);
    EXPECT_TRUE(cfgt::HookDirExist((base + "/bak").c_str()));

    struct Rule {
        const char* what;
        void (*change)(init_ctl_opt&);
        int32_t rc;
        const char* err;
    };
    // Each change breaks one rule on an otherwise default record. The last case sets the registry
    // number and path together, because the number alone is refused by its own rule and the check
    // for two nodes would not be reached.
    const Rule rules[] = {
        {"system size", [](init_ctl_opt& o) { o.sys_size = 16; }, -1, "invalid system_size.\n"},
        {"one log file", [](init_ctl_opt& o) { o.nodes[0].n_log = 1; }, -1,
         "the log file number must be equal to or more than 2.\n"},
        {"registry sequence alone", [](init_ctl_opt& o) { o.dcr_seqno = 1; }, -1, ""},
        {"temp in huge",
         [](init_ctl_opt& o) {
             std::string sys = o.sys_path;
             strcpy(o.huge_path, (sys + "/T").c_str());
             strcpy(o.nodes[0].temp_path, (sys + "/T/x").c_str());
         },
         -7039, "Invalid TEMP_DBF_PATH, cannot set dbf path in huge path\n"},
        {"two nodes without mail",
         [](init_ctl_opt& o) {
             // An index of 1 means two nodes, the second of them without the names and ports it
             // needs.
             o.last_node = 1;
             o.dcr_seqno = 1;
             strcpy(o.dcr_path, "/r");
         },
         -1, "inst_name, xqini_path, port, mal_host or mal_port error!\n"},
    };
    for (const auto& r : rules) {
        SCOPED_TRACE(r.what);
        // Validation writes defaults into the record, so each rule starts from a new one.
        init_ctl_cfg_init(&g_opt);
        snprintf(g_opt.sys_path, sizeof g_opt.sys_path, "%s", dir.root().c_str());
        // Without the appended name the system path stays the test folder, so the paths a case
        // derives from it keep their meaning during validation.
        g_opt.append_name = 0;
        r.change(g_opt);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(init_ctl_cfg_validate(nullptr, &g_opt, err), r.rc);
        ::testing::internal::GetCapturedStderr();
        EXPECT_STREQ(err, r.err);
    }
    // A temporary path that only begins with the huge path is accepted.
    init_ctl_cfg_init(&g_opt);
    snprintf(g_opt.sys_path, sizeof g_opt.sys_path, "%s", dir.root().c_str());
    g_opt.append_name = 0;
    // "/TX" begins with the characters of "/T" but does not lie below it, in contrast to "/T/x" in
    // the refused case above.
    snprintf(g_opt.huge_path, sizeof g_opt.huge_path, "%s/T", dir.root().c_str());
    snprintf(g_opt.nodes[0].temp_path, sizeof g_opt.nodes[0].temp_path, "%s/TX",
             dir.root().c_str());
    EXPECT_EQ(init_ctl_cfg_validate(nullptr, &g_opt, err), 0) << err;
}

}  // namespace
