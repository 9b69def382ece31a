/* The trace-log settings and the mail-site family: decoding, the reader
 * callbacks, the checker, run-time changes and the writer, on real files. */
#include <gtest/gtest.h>

#include <grp.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cfg_read_test.h"
#include "xq/cfg_fam.h"
#include "xq/ini_para.h"
#include "xq/utl.h"

namespace {

using cfgt::CfgFixture;

/* ================================================================ trace log */

struct TrcCase {
    // The trace setting to decode. The other members are what tlog_cfg must hold afterwards, in
    // the order trc_flag, switch_mode, asyn_flag, switch_limit and max_files.
    int32_t value;
    uint32_t trc, mode, asyn, limit;
    int32_t max_files;
};

// Each case starts from marker values that differ from the defaults, so the test can tell a field
// the decoder wrote from one it left alone. The fields are set again for each value, since one
// decode would otherwise hide what the next one skips.
TEST(TlogCfg, TrcLogValues)
{
    // Off values leave everything but trc_flag as it was (limit 777, files 5).
    std::vector<TrcCase> cases;
    // The lowest bit is the switch, so the even values 0 to 14 mean off even when higher bits are
    // set. 14 carries mode and async bits, yet the markers 9, 9, 777 and 5 must survive it.
    for (int32_t v = 0; v < 16; v += 2) {
        cases.push_back({v, 0, 9, 9, 777, 5});
    }
    // With bit 0 set, bit 1 gives asyn_flag and bits 2 and 3 give switch_mode. For example 11 is
    // binary 1011: on, async 1, mode 2. The mode then picks the limit and file count: 128 and 64
    // for mode 2, 60 and 72 for mode 3. Mode 0 keeps the old limit of 777 but still sets max_files
    // to -1.
    const TrcCase on[] = {{1, 1, 0, 0, 777, -1},   {3, 1, 0, 1, 777, -1}, {5, 1, 1, 0, 10000, -1},
                          {7, 1, 1, 1, 10000, -1}, {9, 1, 2, 0, 128, 64}, {11, 1, 2, 1, 128, 64},
                          {13, 1, 3, 0, 60, 72},   {15, 1, 3, 1, 60, 72}};
    cases.insert(cases.end(), std::begin(on), std::end(on));
    for (const TrcCase& c : cases) {
        SCOPED_TRACE(c.value);
        tlog_cfg cfg;
        tlog_cfg_set_default(&cfg);
        // Starts as on, so an off value passes only if the decoder really clears the flag.
        cfg.trc_flag = 1;
        cfg.switch_mode = 9;
        cfg.asyn_flag = 9;
        cfg.switch_limit = 777;
        cfg.max_files = 5;
        tlog_cfg_decode_val(c.value, &cfg);
        EXPECT_EQ(cfg.trc_flag, c.trc);
        EXPECT_EQ(cfg.switch_mode, c.mode);
        EXPECT_EQ(cfg.asyn_flag, c.asyn);
        EXPECT_EQ(cfg.switch_limit, c.limit);
        EXPECT_EQ(cfg.max_files, c.max_files);
    }
}

// One module text with the masks it must give. m0 and m1 stand for mdl_mask[0] and mdl_mask[1],
// and all stands for all_flag, which is 1 in the rows where both masks came from ALL.
struct ModCase {
    const char* text;
    uint64_t m0, m1;
    uint32_t all;
};

TEST(TlogCfg, ModuleTexts)
{
    // A comma parts the two masks, a colon parts the numbers within one, and a text without a
    // comma fills both. "1:3,ALL" sets bits 1 and 3 (0xA) in the first mask and 0xFFFF in the
    // second. Numbers wrap at 64, so 70 sets bit 6 and "2 : 70" gives 0x44. Pieces that are not
    // plain numbers are passed over, as is the ten-digit one, while nine digits still count. After
    // "5," the empty second half gives 0 and not a copy of the first.
    const ModCase cases[] = {
        {"ALL", 0xFFFF, 0xFFFF, 1},
        {"all", 0xFFFF, 0xFFFF, 1},
        {"1:3,ALL", 0xA, 0xFFFF, 0},
        {"ALL:1", 0xFFFF, 0xFFFF, 1},
        {"2:ALL", 0xFFFF, 0xFFFF, 1},
        {"  2 : 70  ", 0x44, 0x44, 0},
        {"abc:1234567890:4", 0x10, 0x10, 0},
        {"::", 0, 0, 0},
        {"", 0, 0, 0},
        {"63,0", 1ull << 63, 1, 0},
        {"5,", 0x20, 0, 0},
        {"x1:-2:3 4", 0, 0, 0},
        {"123456789", 1ull << (123456789 % 64), 1ull << (123456789 % 64), 0},
    };
    for (const ModCase& c : cases) {
        SCOPED_TRACE(c.text);
        tlog_cfg cfg;
        tlog_cfg_set_default(&cfg);
        tlog_cfg_decode_module(&cfg, c.text);
        EXPECT_EQ(cfg.mdl_mask[0], c.m0);
        EXPECT_EQ(cfg.mdl_mask[1], c.m1);
        // The combined mask has to follow the two masks. With "1:3,ALL" it is 0xA | 0xFFFF, and
        // all_flag is still 0 because the first mask names single modules.
        EXPECT_EQ(cfg.mdl_mask_all, c.m0 | c.m1);
        EXPECT_EQ(cfg.all_flag, c.all);
    }
    // A null text is accepted and selects no module, so a caller need not test for it first.
    EXPECT_EQ(tlog_cfg_decode_sub_module(nullptr), 0u);
}

TEST(TlogCfg, DefaultsAndDirectory)
{
    tlog_cfg cfg;
    // Fills the record with a non-zero pattern first, so a field that the defaults skip shows up
    // as garbage and does not pass as a lucky zero.
    memset(&cfg, 0x5A, sizeof cfg);
    tlog_cfg_set_default(&cfg);
    EXPECT_EQ(cfg.switch_mode, 0u);
    EXPECT_EQ(cfg.max_files, -1);
    EXPECT_EQ(cfg.trc_flag, 0u);
    EXPECT_EQ(cfg.asyn_flag, 1u);
    EXPECT_EQ(cfg.tag_flag, 0u);
    EXPECT_EQ(cfg.pos_flag, 1u);
    EXPECT_EQ(cfg.all_flag, 1u);
    // The default masks have all 64 bits set, which is wider than the 0xFFFF that the text ALL
    // produces, although both go with all_flag 1. Code that compares masks must allow for both
    // forms.
    EXPECT_EQ(cfg.mdl_mask_all, ~0ull);
    EXPECT_EQ(cfg.mdl_mask[0], ~0ull);
    EXPECT_EQ(cfg.mdl_mask[1], ~0ull);
    // Or-ing the three print masks checks them at once: the result is 0 only if each of them is 0.
    EXPECT_EQ(cfg.print_mask_all | cfg.print_mask[0] | cfg.print_mask[1], 0u);
    EXPECT_EQ(cfg.buf_limit_kb, 10240u);
    EXPECT_EQ(cfg.buf_size_kb, 1024u);
    EXPECT_EQ(cfg.n_buf, 6u);

    char exe[4096];
    // readlink does not terminate the string, so the length it returns is used to build p, and the
    // result must be above 0 before that length is used.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string p(exe, (size_t)n);
    // The two cuts remove the program name and then its folder. A program at /a/bin/prog gives
    // /a/bin, then /a, and so the log folder /a/log/. The default path thus follows the executable
    // and not the working directory, and it ends in a slash.
    p = p.substr(0, p.rfind('/'));
    p = p.substr(0, p.rfind('/'));
    EXPECT_EQ(std::string(cfg.path), p + "/log/");
}

// Works on the process-wide global_tlog_cfg and on the server parameters, so both are put into a
// known state around each test. The base set-up runs first and the base tear-down last.
class TlogLoad : public CfgFixture {
protected:
    void SetUp() override
    {
        CfgFixture::SetUp();
        ini_set_default_value_low(&global_ini_info, 0, 0);
    }
    void TearDown() override
    {
        // Runs after each test, including one that stopped early at a failed ASSERT, so the next
        // test finds no settings left over. A test that has already released them is fine, as the
        // call accepts having nothing to free.
        tlog_cfg_deinit(nullptr);
        CfgFixture::TearDown();
    }
};

TEST_F(TlogLoad, LifeCycleAndReload)
{
    EXPECT_EQ(tlog_get_cfg(), nullptr);
    tlog_cfg_deinit(nullptr);  // nothing to free
    // The parameters must be set before tlog_cfg_init, which decodes them as it builds the record:
    // 11 gives trc_flag 1 and the module text gives 0xA for the first mask.
    ini_set_value(INI_PARA_TRC_LOG, 11);
    ini_set_str_value(INI_PARA_TRC_LOG_MODULE, "1:3,ALL");
    ASSERT_EQ(tlog_cfg_init(nullptr), 0);
    tlog_cfg* cfg = tlog_get_cfg();
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg, global_tlog_cfg);
    EXPECT_EQ(cfg->trc_flag, 1u);
    EXPECT_EQ(cfg->mdl_mask[0], 0xAu);
    EXPECT_EQ(cfg->all_flag, 0u);

    // -9 is a value that the expected results do not contain, so an output still holding it was
    // not written.
    int32_t trc = -9, size = -9, limit = -9, asyn = -9, mode = -9, sw = -9, files = -9;
    uint16_t nbuf = 0;
    char path[TLOG_PATH_SIZE];
    ini_set_value(INI_PARA_TRC_LOG, 13);
    ini_set_str_value(INI_PARA_TRC_LOG_MODULE, "ALL");
    // Loading decodes the parameters again into the existing record and then copies the fields
    // out. The cfg pointer taken before the call stays valid and shows the new values. 13 is
    // binary 1101: on, async 0, mode 3, hence limit 60 and 72 files.
    tlog_cfg_load(nullptr, &trc, path, &size, &limit, &nbuf, &asyn, &mode, &sw, &files);
    EXPECT_EQ(trc, 1);
    EXPECT_STREQ(path, cfg->path);
    EXPECT_EQ(size, 1024);
    EXPECT_EQ(limit, 10240);
    EXPECT_EQ(nbuf, 6);
    EXPECT_EQ(asyn, 0);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(sw, 60);
    EXPECT_EQ(files, 72);
    EXPECT_EQ(cfg->all_flag, 1u);

    // Off: only the flag changes; every output may be left out.
    ini_set_value(INI_PARA_TRC_LOG, 0);
    tlog_cfg_load(nullptr, &trc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
    EXPECT_EQ(trc, 0);
    // The record keeps the mode and file count of the earlier value 13, because an off value
    // touches nothing but trc_flag.
    EXPECT_EQ(cfg->switch_mode, 3u);
    EXPECT_EQ(cfg->max_files, 72);

    tlog_cfg_deinit(nullptr);
    EXPECT_EQ(tlog_get_cfg(), nullptr);
    trc = -9;
    // Once the record is released, a load has nothing to decode into and leaves the caller's
    // variables as they were, so trc keeps its -9. Callers must therefore give their outputs a
    // value beforehand.
    tlog_cfg_load(nullptr, &trc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
    EXPECT_EQ(trc, -9);
}

/* ================================================================ mail sites */

int32_t
HookRefuseZeroAddr(const char* host)
{
    return strcmp(host, "0.0.0.0") != 0;  // non-zero: usable
}

// Gives each test an empty site table, its own configuration folder and fixed server parameters.
// The expected values further down depend on these: own instance XQSVR, PORT_NUM 5236, mail buffer
// 100 and pool 128. The table is process-wide, so it is destroyed after each test before the base
// class cleans up.
class MalFixture : public CfgFixture {
protected:
    void SetUp() override
    {
        CfgFixture::SetUp();
        ini_set_default_value_low(&global_ini_info, 0, 0);
        // Points the server's configuration path at the test folder. A write with a null path ends
        // up there, in the same xqmal.ini that Load uses.
        ini_set_str_value(INI_PARA_CONFIG_PATH, dir.root().c_str());
        ini_set_str_value(INI_PARA_INSTANCE_NAME, "XQSVR");
        ini_set_value(INI_PARA_PORT_NUM, 5236);
        ini_set_value(INI_PARA_MAIL_VPOOL_SIZE, 128);
        ini_set_value(INI_PARA_MAIL_BUF_SIZE, 100);
        SetMalIni(0);
        // The parameters above are set before this point because mal_cfg_sys_set_def_ini takes the
        // table's defaults from them. A test that changes one later has to initialise or load
        // again for the table to see it.
        mal_cfg_sys_pre_init();
        mal_cfg_sys_set_def_ini(nullptr);
    }
    void TearDown() override
    {
        mal_cfg_sys_destroy();
        CfgFixture::TearDown();
    }
    static void SetMalIni(int32_t v)
    {
        // The two parameters are changed together, so no test here runs with one on and the other
        // off.
        ini_set_value(INI_PARA_MAL_INI, v);
        ini_set_value(INI_PARA_MAIL_INI, v);
    }
    /* Writes xqmal.ini and loads it; standard error is kept in err. */
    int32_t Load(const std::string& text, int32_t check_self, bool with_msg = true)
    {
        // The file is rewritten on each call, so a test can load several texts in turn and nothing
        // of the former file remains. It stays on disk afterwards for tests that compare it after
        // later writes.
        std::string p = dir.Write("xqmal.ini", text);
        msg[0] = '\0';
        ::testing::internal::CaptureStderr();
        // Passing null for the buffer is a case of its own, because a checker failure then returns
        // -994 and not its own code. Standard error is captured around this call, and gtest allows
        // one capture at a time, so Load must not be called while a test is capturing standard
        // error itself.
        int32_t rc = mal_cfg_sys_init(nullptr, p.c_str(), check_self, with_msg ? msg : nullptr);
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    static std::string ReadFile(const std::string& p)
    {
        // A file that cannot be opened gives an empty string and no error, so a comparison of
        // contents also fails when the file is missing. Binary mode keeps the bytes exactly as
        // written.
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Points straight into the table without checking the index against the number of sites. Tests
    // use that to look at the slot just past the last site and see that a refused add has cleared
    // it.
    static mal_cfg* Site(uint16_t i) { return &mal_cfg_sys.site_arr[i]; }

    char msg[CFG_FAM_MSG_SIZE];
};

/* A site's lines; the own instance is XQSVR. */
std::string
Sec(const std::string& name, const std::string& inst, const std::string& host, int port,
    const std::string& extra = "")
{
    return "[" + name + "]\nMAL_INST_NAME = " + inst + "\nMAL_HOST = " + host +
           "\nMAL_PORT = " + std::to_string(port) + "\n" + extra;
}

/* ---------------------------------------------------------------- reader */

struct KeyCase {
    // True passes the open site to the reader, false passes null, which is how a key ahead of the
    // first section arrives.
    bool in_site;
    const char* key;
    const char* value;
    int32_t rc;
    // Left empty for refused values, where the return code and the message are what is tested.
    std::function<bool()> check;
};

TEST_F(MalFixture, KeyTable)
{
    // The cases keep plain pointers to these strings, so the strings have to live as long as the
    // table does.
    const std::string long129(129, 'a');
    const std::string host65(65, 'h');
    // Small values are raised: an interval of 1 or 2 becomes 3 while 0 stays 0, and a combining
    // buffer of 100 becomes 128. Numbers follow C notation, so 010 is 8, 010000 is 4096 and 09 is
    // refused. Ports may be 0, but 80, 1023 and 65535 are refused. Brackets are taken off an IPv6
    // address and kept on other text such as [abc]. A system key is accepted inside a site, but a
    // site key outside one gives -104.
    const KeyCase cases[] = {
        {false, "MAL_CHECK_INTERVAL", "1", 0, [] { return mal_cfg_sys.check_interval == 3; }},
        {false, "mal_check_interval", "2", 0, [] { return mal_cfg_sys.check_interval == 3; }},
        {false, "MAL_CHECK_INTERVAL", "0", 0, [] { return mal_cfg_sys.check_interval == 0; }},
        {false, "MAL_CHECK_INTERVAL", "1801", -803, nullptr},
        {false, "MAL_HOST", "h1", -104, nullptr},
        {false, "NO_SUCH_KEY", "1", -104, nullptr},
        {false, "MAL_COMBIN_BUF_SIZE", "100", 0, [] { return mal_cfg_sys.combin_buf_size == 128; }},
        {false, "MAL_COMBIN_BUF_SIZE", "0", 0, [] { return mal_cfg_sys.combin_buf_size == 0; }},
        {false, "MAL_SEND_THRESHOLD", "20000", -803, nullptr},
        {false, "MAL_SEND_THRESHOLD", "0x2000", 0,
         [] { return mal_cfg_sys.send_threshold == 0x2000; }},
        {false, "MAL_CONN_FAIL_INTERVAL", "1", -803, nullptr},
        {false, "MAL_LOGIN_TIMEOUT", "010", 0, [] { return mal_cfg_sys.login_timeout == 8; }},
        {false, "MAL_UTHR_FLAG", "2", -803, nullptr},
        {false, "MAL_VPOOL_SIZE", "0", -803, nullptr},
        {false, "MAL_TEMP_PATH", "/x/y", 0,
         [] { return strcmp(mal_cfg_sys.temp_path, "/x/y") == 0; }},
        {false, "MAL_CHECK_IP", "[fe80::1]", 0,
         [] { return strcmp(mal_cfg_sys.check_ip, "fe80::1") == 0; }},
        {false, "MAL_MSG_ENCRYPT", "1", 0, [] { return mal_cfg_sys.msg_encrypt == 1; }},
        {false, "MAL_RDMA_N_TSK", "33", -803, nullptr},
        {false, "MAL_CHECK_TIMEOUT", "65534", 0, [] { return mal_cfg_sys.check_timeout == 65534; }},
        {true, "MAL_PORT", "0", 0, [] { return Site(0)->mal_port == 0; }},
        {true, "MAL_PORT", "80", -803, nullptr},
        {true, "MAL_PORT", "65535", -803, nullptr},
        {true, "MAL_PORT", "09", -803, nullptr},
        {true, "MAL_PORT", "12a", -803, nullptr},
        {true, "MAL_PORT", "99999999999", -803, nullptr},
        {true, "MAL_PORT", "0x1000", 0, [] { return Site(0)->mal_port == 0x1000; }},
        {true, "MAL_INST_PORT", "010000", 0, [] { return Site(0)->mal_inst_port == 4096; }},
        {true, "MAL_DW_PORT", "0", 0, [] { return Site(0)->mal_dw_port == 0; }},
        {true, "MAL_INST_DW_PORT", "1023", -803, nullptr},
        {true, "MAL_LINK_MAGIC", "65535", -803, nullptr},
        {true, "MAL_LINK_MAGIC", "0", 0, [] { return Site(0)->mal_link_magic == 0; }},
        {true, "MAL_RDMA_MAGIC", "7", 0, [] { return Site(0)->mal_rdma_magic == 7; }},
        {true, "MAL_HOST", "[::1]", 0, [] { return strcmp(Site(0)->mal_host, "::1") == 0; }},
        {true, "MAL_HOST", "[abc]", 0, [] { return strcmp(Site(0)->mal_host, "[abc]") == 0; }},
        {true, "MAL_HOST", host65.c_str(), -803, nullptr},
        {true, "MAL_INST_HOST", "10.0.0.1", 0,
         [] { return strcmp(Site(0)->mal_inst_host, "10.0.0.1") == 0; }},
        {true, "MAL_INST_NAME", "xqsvr", 0,
         [] {
             // Names are stored in capitals and compared with INSTANCE_NAME, so xqsvr makes this
             // the own site. The next case renames the same site, and the own-site pointer must
             // then be dropped. The rows share one site and depend on this order.
             return strcmp(Site(0)->mal_inst_name, "XQSVR") == 0 && mal_cfg_get_self() == Site(0);
         }},
        {true, "MAL_INST_NAME", "other", 0, [] { return mal_cfg_get_self() == nullptr; }},
        {true, "MAL_PORT", "", -803, nullptr},
        {true, "MAL_INST_NAME", long129.c_str(), -803, nullptr},
        {true, "ARCH_TYPE", "LOCAL", -802, nullptr},
        {true, "NO_SUCH_KEY", "1", -802, nullptr},
        {true, "MAL_CHECK_INTERVAL", "60", 0, [] { return mal_cfg_sys.check_interval == 60; }},
    };
    // The reader hands the open site around as an untyped pointer. mal_cfg_create returns it
    // through cur, and a null record argument means the process-wide table, so the pointer must be
    // that of the first slot.
    void* cur = nullptr;
    ASSERT_EQ(mal_cfg_create("s1", &cur, nullptr, "F"), 0);
    ASSERT_EQ(cur, Site(0));
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        ::testing::internal::CaptureStderr();
        int32_t rc = mal_cfg_add_value(nullptr, c.in_site ? cur : nullptr, c.key, c.value, "F");
        std::string e = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, c.rc);
        if (c.check) {
            EXPECT_TRUE(c.check());
        }
        // There are two messages: -104 talks about the missing or bad section and names just the
        // file, while the other failures name the key whose value was refused.
        if (rc == -104) {
            EXPECT_NE(
                e.find("Invalid [mal_name] or the file contains unrecognized characters in [F]!"),
                std::string::npos);
        } else if (rc < 0) {
            EXPECT_NE(e.find(std::string("Value of [") + c.key + "] is invalid in [F]!"),
                      std::string::npos);
        }
    }
}

// Tries both orders of the two keys. Switching RDMA on clears a buffer size set earlier (128
// becomes 0), and a size given afterwards is accepted with 0 but has no effect. The result
// therefore does not depend on the order of lines in the file.
TEST_F(MalFixture, RdmaForcesNoCombining)
{
    EXPECT_EQ(mal_cfg_add_value(nullptr, nullptr, "MAL_COMBIN_BUF_SIZE", "100", "F"), 0);
    EXPECT_EQ(mal_cfg_get_combin_buf_size(), 128u);
    EXPECT_EQ(mal_cfg_add_value(nullptr, nullptr, "MAL_USE_RDMA", "1", "F"), 0);
    EXPECT_EQ(mal_cfg_get_combin_buf_size(), 0u);
    EXPECT_EQ(mal_cfg_add_value(nullptr, nullptr, "MAL_COMBIN_BUF_SIZE", "4096", "F"), 0);
    EXPECT_EQ(mal_cfg_get_combin_buf_size(), 0u);
    EXPECT_EQ(mal_cfg_use_rdma(), 1u);
}

TEST_F(MalFixture, SectionsAndDuplicates)
{
    void* cur = nullptr;
    ::testing::internal::CaptureStderr();
    // An empty, a too long and a missing section name share one code and one message, so the
    // reader needs a single way to handle a bad name.
    EXPECT_EQ(mal_cfg_create("", &cur, nullptr, "F"), -840);
    EXPECT_EQ(mal_cfg_create(std::string(129, 'n').c_str(), &cur, nullptr, "F"), -840);
    EXPECT_EQ(mal_cfg_create(nullptr, &cur, nullptr, "F"), -840);
    std::string e = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(e.find("[subname] is error in F."), std::string::npos);

    ASSERT_EQ(mal_cfg_create("site_a", &cur, nullptr, "F"), 0);
    // Site names are stored in capitals, which is why Site_A below collides with site_a. The
    // message still shows the name as it was typed.
    EXPECT_STREQ(((mal_cfg*)cur)->mal_name, "SITE_A");
    ASSERT_EQ(mal_cfg_add_value(nullptr, cur, "MAL_INST_NAME", "i1", "F"), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mal_cfg_create("Site_A", &cur, nullptr, "F"), -801);
    e = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(e.find("[Site_A] is duplicated in F."), std::string::npos);

    ASSERT_EQ(mal_cfg_create("site_b", &cur, nullptr, "F"), 0);
    // The refused duplicate took no slot: site_b is the second site and has number 1. Numbers
    // follow the order of creation without gaps.
    EXPECT_EQ(((mal_cfg*)cur)->seqno, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mal_cfg_add_value(nullptr, cur, "MAL_INST_NAME", "I1", "F"), -801);
    e = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(e.find("MAL_INST_NAME:[I1] is duplicated in [F]!"), std::string::npos);
    // The duplicate has already been reported in its own words, so the general message about an
    // invalid value must not follow it.
    EXPECT_EQ(e.find("Value of"), std::string::npos);

    // A caller's own record is filled without touching the process-wide one.
    static struct mal_cfg_sys own;
    // The record has room for 2048 sites, so it is static to keep it off the stack. Being static
    // it also keeps its contents if the test is repeated in one process, hence the clearing before
    // each use.
    memset(&own, 0, sizeof own);
    EXPECT_EQ(mal_cfg_create("site_a", &cur, &own, "F"), 0);
    EXPECT_EQ(mal_cfg_add_value(&own, cur, "MAL_PORT", "5000", "F"), 0);
    EXPECT_EQ(own.n_site, 1);
    EXPECT_EQ(own.site_arr[0].mal_port, 5000);
    // Still 2, for site_a and site_b: a third site_a went into own. Duplicates are looked for
    // within one record, not across records.
    EXPECT_EQ(mal_cfg_get_n_site(), 2);

    // The table holds 2048 sites.
    memset(&own, 0, sizeof own);
    // Each name has to be unique, or the fill would stop with the duplicate code -801 before it
    // reached the limit.
    for (uint32_t i = 0; i < MAL_MAX_SITES; i++) {
        ASSERT_EQ(mal_cfg_create(("s" + std::to_string(i)).c_str(), &cur, &own, "F"), 0);
    }
    // Site number 2049 is refused with -860, and the last one accepted sits at index 2047 with the
    // same seqno.
    EXPECT_EQ(mal_cfg_create("one_more", &cur, &own, "F"), -860);
    EXPECT_EQ(own.site_arr[2047].seqno, 2047);
}

TEST_F(MalFixture, LoadFileAndLookups)
{
    // Three kinds of site: the own one with a full instance address, a peer that gives an instance
    // port but no instance host, and one whose port 0 means it has no usable mail address. The
    // lookups below treat the third one differently.
    const std::string text =
        "# sites\nMAL_CHECK_INTERVAL = 1\nMAL_SYS_BUF_SIZE = 50\n" +
        Sec("s1", "xqsvr", "10.0.0.1", 5000, "MAL_INST_HOST = 10.0.0.1\nMAL_INST_PORT = 5236\n") +
        Sec("s2", "peer", "10.0.0.2", 5000, "MAL_INST_PORT = 6000\n") +
        Sec("s3", "noaddr", "10.0.0.3", 0);
    ASSERT_EQ(Load(text, 1), 0) << err << msg;
    EXPECT_EQ(mal_cfg_get_n_site(), 3);
    EXPECT_EQ(mal_cfg_get_check_interval(), 3u);
    EXPECT_EQ(mal_cfg_get_sys_buf_size(), 100u);  // raised to MAL_BUF_SIZE
    EXPECT_EQ(mal_cfg_get_self(), Site(0));
    EXPECT_EQ(mal_cfg_get_self_seqno(), 0);
    EXPECT_STREQ(mal_cfg_get_self_inst_name(), "XQSVR");
    EXPECT_STREQ(Site(1)->mal_inst_host, "10.0.0.2");  // defaulted from MAL_HOST
    // The lookups by instance name ignore case: the file says peer, and both PEER and peer find
    // it. An unknown name gives MAL_SEQNO_NONE from the number lookups and null from the pointer
    // lookups.
    EXPECT_EQ(mal_cfg_get_seqno_by_inst_name("PEER"), 1);
    EXPECT_EQ(mal_cfg_get_seqno_by_inst_name("nobody"), MAL_SEQNO_NONE);
    EXPECT_EQ(mal_cfg_get_by_inst_name("peer"), Site(1));
    EXPECT_EQ(mal_cfg_get_by_seqno(2), Site(2));
    EXPECT_EQ(mal_cfg_get_by_seqno(3), nullptr);
    EXPECT_STREQ(mal_cfg_get_inst_name_by_site(1), "PEER");
    EXPECT_EQ(mal_cfg_get_inst_name_by_site(9), nullptr);
    EXPECT_EQ(mal_cfg_get_by_host_name("10.0.0.2", 5000), Site(1));
    EXPECT_EQ(mal_cfg_get_seqno_by_mal_info("10.0.0.9", 5000), MAL_SEQNO_NONE);
    EXPECT_EQ(mal_cfg_get_seqno_by_inst_info("10.0.0.2", 6000), 1);
    // An empty host with port 0 must find nothing, although s3 gives neither an instance host nor
    // an instance port.
    EXPECT_EQ(mal_cfg_sys_find_inst_host_port("", 0), nullptr);
    EXPECT_EQ(mal_cfg_sys_find_mal(nullptr, "S2"), Site(1));
    EXPECT_EQ(mal_cfg_sys_find_inst(nullptr, nullptr), nullptr);
    EXPECT_EQ(mal_cfg_on_one_site(0, 1), 0);
    EXPECT_EQ(mal_cfg_on_one_site(0, 7), 0);

    // Preset to non-empty values so that the clearing in the second call can be seen.
    uint16_t port = 1, lm = 1, rm = 1;
    char host[MAL_HOST_SIZE] = "x", ih[MAL_HOST_SIZE] = "x";
    mal_cfg_get_info_by_seqno(1, &port, host, ih, &lm, &rm);
    EXPECT_EQ(port, 5000);
    EXPECT_STREQ(host, "10.0.0.2");
    EXPECT_STREQ(ih, "10.0.0.2");
    mal_cfg_get_info_by_seqno(2, &port, host, ih, &lm, &rm);  // no port: all cleared
    EXPECT_EQ(port, 0);
    EXPECT_STREQ(host, "");

    uint16_t arr[4], count = 0;
    // A capacity of 2 is too small and gives -523 before any result is used. With 0, 0 the own
    // site 0 is left out while s3, which has no port, is included. With 1, 1 the own site is in
    // and s3 is out, giving 0 and 1.
    EXPECT_EQ(mal_cfg_get_site_arr(0, 1, 2, &count, arr), -523);
    ASSERT_EQ(mal_cfg_get_site_arr(0, 0, 4, &count, arr), 0);
    EXPECT_EQ(std::vector<uint16_t>(arr, arr + count), (std::vector<uint16_t>{1, 2}));
    ASSERT_EQ(mal_cfg_get_site_arr(1, 1, 4, &count, arr), 0);
    EXPECT_EQ(std::vector<uint16_t>(arr, arr + count), (std::vector<uint16_t>{0, 1}));
    // Returns the position in the array, not the site number. Here the array is {0, 1}, so site 1
    // is at position 1 and site 2 is absent.
    EXPECT_EQ(mal_cfg_find_pos_by_site(count, arr, 1), 1);
    EXPECT_EQ(mal_cfg_find_pos_by_site(count, arr, 2), MAL_SEQNO_NONE);

    uint32_t ci = 0, st = 0, st2 = 0, lc = 9;
    uint8_t mc = 9;
    char tp[MAL_PATH_SIZE], cip[MAL_HOST_SIZE];
    // Each output may be null, and the others are still filled. The send threshold is expected in
    // two of them, so st and st2 must both read 2048.
    mal_cfg_sys_info_get(&ci, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &st, tp,
                         nullptr, cip, &st2, &lc, nullptr, nullptr, &mc, nullptr, nullptr);
    EXPECT_EQ(ci, 3u);
    EXPECT_EQ(st, 2048u);
    EXPECT_EQ(st2, 2048u);
    EXPECT_EQ(mc, 0);
    EXPECT_STREQ(tp, "");
}

TEST_F(MalFixture, MonitorIsSelfWithoutInstanceName)
{
    ini_set_str_value(INI_PARA_INSTANCE_NAME, "");
    ASSERT_EQ(Load(Sec("m", "MONITOR", "10.0.0.1", 5000) + Sec("p", "peer", "10.0.0.2", 5000), 0),
              0)
        << err;
    EXPECT_EQ(mal_cfg_get_self(), Site(0));
}

// Goes through the ways a load can fail and shows that the table is never left half filled, and
// that the code returned depends on where the failure happened and on whether a message buffer was
// passed.
TEST_F(MalFixture, FailedLoadLeavesEmptyTableWithDefaults)
{
    // A reader failure gives -994 whatever the buffer.
    EXPECT_EQ(Load("MAL_CHECK_INTERVAL = 99\n[s1]\nMAL_PORT = 80\n", 0), -994);
    EXPECT_EQ(mal_cfg_get_n_site(), 0);
    // The interval 99 was read before MAL_PORT = 80 stopped the load. Reading the default 30 here
    // shows that the system-wide keys are reset too, not just the sites.
    EXPECT_EQ(mal_cfg_get_check_interval(), 30u);
    EXPECT_NE(err.find("Read ini file("), std::string::npos);
    // A checker failure gives its own code with a buffer, -994 without.
    const std::string dup = Sec("s1", "a", "h", 5000) + Sec("s2", "b", "h", 5000);
    EXPECT_EQ(Load(dup, 0), -803);
    EXPECT_EQ(mal_cfg_get_n_site(), 0);
    EXPECT_EQ(mal_cfg_get_self(), nullptr);
    EXPECT_NE(err.find("Read "), std::string::npos);
    EXPECT_EQ(Load(dup, 0, false), -994);
    // No file and MAL_INI off: an empty table is fine unless self is wanted.
    unlink(dir.Path("xqmal.ini").c_str());
    EXPECT_EQ(mal_cfg_sys_init(nullptr, dir.Path("xqmal.ini").c_str(), 0, nullptr), 0);
    ::testing::internal::CaptureStderr();
    // The same missing file that was accepted a moment ago is refused once the own site is asked
    // for. With no message buffer the result is again -994.
    EXPECT_EQ(mal_cfg_sys_init(nullptr, dir.Path("xqmal.ini").c_str(), 1, nullptr), -994);
    ::testing::internal::GetCapturedStderr();
}

/* ---------------------------------------------------------------- checker */

struct CheckCase {
    const char* what;
    std::string text;
    int32_t check_self;
    int32_t rc;
    // Compared by length, because many of the messages go on with the file's path, which depends
    // on the test folder. A prefix of length 0 matches whatever the buffer holds, so such a row
    // tests the return code.
    std::string msg; /* expected start of the buffer */
};

TEST_F(MalFixture, Checker)
{
    const std::string own = Sec("me", "XQSVR", "10.0.0.1", 5000);
    const std::string peer = Sec("peer", "P1", "10.0.0.2", 5000);
    const CheckCase cases[] = {
        {"empty", "", 0, 0, ""},
        {"empty, self wanted", "", 1, -9501, "no mal configured in "},
        {"equal ports on other hosts", own + peer, 1, 0, ""},
        {"equal ports on one host", own + Sec("p2", "P2", "10.0.0.1", 5000), 0, -803,
         "mal_name 'ME' and mal_name 'P2' have same ip and mal_port:5000 in mal_name 'ME' is same to port "
         "5000 in mal_name 'P2' in "},
        {"instance host shared",
         own +
             Sec("p2", "P2", "10.0.0.7", 6000, "MAL_INST_HOST = 10.0.0.1\nMAL_INST_PORT = 5000\n"),
         0, -803, "mal_name 'ME' and mal_name 'P2' have same ip and mal_port:5000"},
        {"watcher port shared",
         Sec("a", "A", "h1", 5000, "MAL_DW_PORT = 7000\n") + Sec("b", "B", "h1", 7000), 0, -803,
         "mal_name 'A' and mal_name 'B' have same ip and dw_port:7000"},
        {"own ports repeat", Sec("a", "A", "h1", 5000, "MAL_DW_PORT = 5000\n"), 0, -803,
         "repeat port value in A"},
        {"no self", peer, 1, -9501, "self instance(XQSVR) not found"},
        {"self without port", Sec("me", "XQSVR", "10.0.0.1", 0), 1, -9501,
         "self instance(XQSVR) not configured MAL_HOST or MAL_PORT"},
        {"self instance port",
         Sec("me", "XQSVR", "10.0.0.1", 5000, "MAL_INST_HOST = 10.0.0.1\nMAL_INST_PORT = 5237\n"),
         1, -803, "ME mal_inst_port[5237] in "},
        {"self instance port not compared without host",
         Sec("me", "XQSVR", "10.0.0.1", 5000, "MAL_INST_PORT = 5237\n"), 1, 0, ""},
        {"self mal port is PORT_NUM", Sec("me", "XQSVR", "10.0.0.1", 5236), 0, -803,
         "ME mal_port[5236] in "},
        {"link magic without instance host",
         Sec("a", "A", "h1", 5000,
             "MAL_LINK_MAGIC = 5\nMAL_INST_HOST = h1\nMAL_INST_PORT = 6000\n") +
             Sec("b", "B", "h2", 5000),
         0, -803, "B mal_inst_host not configured when mal_link_magic set in "},
        {"special address", Sec("a", "A", "0.0.0.0", 5000), 0, -2158,
         "can't use special ip address: 0.0.0.0"},
        {"special instance address", Sec("a", "A", "h1", 5000, "MAL_INST_HOST = 0.0.0.0\n"), 0,
         -2158, "can't use special ip address: 0.0.0.0"},
    };
    global_cfg_hook.mal_host_check = HookRefuseZeroAddr;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t rc = Load(c.text, c.check_self);
        EXPECT_EQ(rc, c.rc) << err;
        EXPECT_EQ(std::string(msg).substr(0, c.msg.size()), c.msg) << msg;
        // The buffer holds one line without a line end, so that a caller can put it into a message
        // of its own.
        EXPECT_EQ(std::string(msg).find('\n'), std::string::npos);
        if (rc < 0) {
            EXPECT_EQ(mal_cfg_get_n_site(), 0);
        }
    }
    // With MAIL_INI on an empty table is refused even without the self check.
    SetMalIni(1);
    // check_self is 0 here, and the same empty text was accepted with 0 in the first row. The
    // parameter alone makes the difference.
    EXPECT_EQ(Load("", 0), -9501);
}

// Checks the own site against the running server's parameters, and how values pass between the
// two. Each block changes one thing and loads again, so the order of the blocks matters.
TEST_F(MalFixture, CheckerAgainstServerParameters)
{
    ini_set_str_value(INI_PARA_LISTEN_IP, "10.0.0.9");
    EXPECT_EQ(Load(Sec("me", "XQSVR", "10.0.0.1", 5000,
                       "MAL_INST_HOST = 10.0.0.1\nMAL_INST_PORT = 5236\n"),
                   1),
              -803);
    EXPECT_NE(std::string(msg).find("mal_inst_host[10.0.0.1] in"), std::string::npos) << msg;
    // Put back so that the loads below are judged by DW_PORT and not by the listening address.
    ini_set_str_value(INI_PARA_LISTEN_IP, "");

    ini_set_value(INI_PARA_DW_PORT, 7001);
    EXPECT_EQ(Load(Sec("me", "XQSVR", "10.0.0.1", 5000, "MAL_INST_DW_PORT = 7002\n"), 1), -803);
    EXPECT_NE(std::string(msg).find("not equal with dw_port[7001]"), std::string::npos) << msg;
    // The site names no MAL_INST_DW_PORT, so it takes 7001 from DW_PORT, and that is the number it
    // already uses as MAL_PORT. The repeat comes from the value taken over, not from one written
    // in the file.
    EXPECT_EQ(Load(Sec("me", "XQSVR", "10.0.0.1", 7001), 1), -803);
    EXPECT_EQ(std::string(msg), "repeat port value in ME");
    // DW_PORT set and the site's empty: the site takes it (and warns, no archive).
    ASSERT_EQ(Load(Sec("me", "XQSVR", "10.0.0.1", 5000), 1), 0) << err;
    // The port taken from DW_PORT is visible through the getter. The load succeeds, and the unset
    // archive flag produces no more than a warning.
    EXPECT_EQ(mal_cfg_inst_dw_port_get(), 7001);
    EXPECT_NE(err.find("MAL_INST_DW_PORT has been configured in self mal ME, but arch_flag = 0"),
              std::string::npos);

    // The site's port goes to DW_PORT when archives and mail are on.
    ini_set_value(INI_PARA_DW_PORT, 0);
    ini_set_value(INI_PARA_ARCH_INI, 1);
    SetMalIni(1);
    ASSERT_EQ(Load(Sec("me", "XQSVR", "10.0.0.1", 5000, "MAL_INST_DW_PORT = 7005\n"), 1), 0) << err;
    // The other direction: DW_PORT was 0, so the server parameter receives 7005 from the own site.
    // When both are set they have to agree, as the 7001 and 7002 case above shows.
    EXPECT_EQ(ini_get_value2(nullptr, INI_PARA_DW_PORT), 7005);
    EXPECT_EQ(err.find("arch_flag"), std::string::npos);

    // Temporary directory made when missing, dropped when it cannot be.
    std::string tmp = dir.Path("maltmp");
    ASSERT_EQ(Load("MAL_TEMP_PATH = " + tmp + "\n" + Sec("me", "XQSVR", "10.0.0.1", 5000), 1), 0)
        << err;
    struct stat st;
    EXPECT_EQ(stat(tmp.c_str(), &st), 0);
    // No directory can be made below /proc, not even by root, so this fails for any user who runs
    // the test. The load still succeeds and just clears the path.
    ASSERT_EQ(Load("MAL_TEMP_PATH = /proc/no/such\n" + Sec("me", "XQSVR", "10.0.0.1", 5000), 1), 0)
        << err;
    EXPECT_STREQ(mal_cfg_get_tmp_path(), "");
}

TEST_F(MalFixture, StateFourAcceptsOwnSiteWithoutInstancePort)
{
    const std::string text = Sec("me", "XQSVR", "10.0.0.1", 5000, "MAL_INST_HOST = 10.0.0.1\n") +
                             Sec("p", "P", "10.0.0.2", 5000, "MAL_INST_PORT = 6000\n");
    // The own site has an instance host, but its missing instance port is 0 and does not match
    // PORT_NUM 5236, so the normal check refuses the text.
    EXPECT_EQ(Load(text, 1), -803);
    // Holding this tag changes how the next load checks and fills the sites: the text refused
    // above now passes. The tag must be given back at the end, because the state allows a single
    // holder.
    ASSERT_EQ(mal_cfg_try_config(MAL_CFG_TAG_NO_INST_PORT), 0);
    EXPECT_EQ(Load(text, 1), 0) << msg;
    EXPECT_STREQ(Site(1)->mal_inst_host, "");  // not defaulted in state 4
    EXPECT_EQ(mal_cfg_reset_config(MAL_CFG_TAG_NO_INST_PORT), 0);
}

TEST_F(MalFixture, MagicFlag)
{
    // Builds two sites on different hosts. A has link magic 3 and B has the one passed in. Both
    // give an instance host, because the checker refuses a site without one as soon as a link
    // magic is set.
    auto two = [](int magic_b) {
        return Sec("a", "A", "h1", 5000,
                   "MAL_INST_HOST = h1\nMAL_INST_PORT = 6000\nMAL_LINK_MAGIC = 3\n") +
               Sec("b", "B", "h2", 5000,
                   "MAL_INST_HOST = h2\nMAL_INST_PORT = 6000\nMAL_LINK_MAGIC = " +
                       std::to_string(magic_b) + "\n");
    };
    ASSERT_EQ(Load(two(3), 0), 0) << msg;
    // Equal magics (3 and 3) give 0, and differing ones (3 and 4) give 1.
    EXPECT_EQ(mal_cfg_sys_get_magic_flag(), 0u);
    ASSERT_EQ(Load(two(4), 0), 0) << msg;
    EXPECT_EQ(mal_cfg_sys_get_magic_flag(), 1u);
}

/* ---------------------------------------------------------------- run-time changes */

TEST_F(MalFixture, ConfigState)
{
    EXPECT_EQ(mal_cfg_in_config(), 0);
    EXPECT_EQ(mal_cfg_reset_config(7), 0);  // free already
    // The state has one holder, known by its tag. Taking it again fails even with the same tag, so
    // calls cannot be nested. mal_cfg_in_config_low tells whether a given tag is the holder, and a
    // reset with another tag is refused with -9564, so one operation cannot end another's.
    // Resetting a state that is already free returns 0.
    ASSERT_EQ(mal_cfg_try_config(1), 0);
    EXPECT_EQ(mal_cfg_try_config(1), -861);
    EXPECT_EQ(mal_cfg_in_config(), 1);
    EXPECT_EQ(mal_cfg_in_config_low(1), 1);
    EXPECT_EQ(mal_cfg_in_config_low(2), 0);
    EXPECT_EQ(mal_cfg_reset_config(2), -9564);
    EXPECT_EQ(mal_cfg_reset_config(1), 0);
    EXPECT_EQ(mal_cfg_in_config(), 0);
}

TEST_F(MalFixture, AddSequence)
{
    const char* d = dir.root().c_str();
    // The add depends on the caller having taken the ADD tag first. Without it the arguments do
    // not matter and nothing is added.
    EXPECT_EQ(mal_cfg_sys_add(nullptr, "a", "A", "h1", 5000, nullptr, 0, d, 0, 0, 0, msg), -862);
    EXPECT_STREQ(msg, "Mal not in config status");
    ASSERT_EQ(mal_cfg_try_config(MAL_CFG_TAG_ADD), 0);

    ::testing::internal::CaptureStderr();
    // Spaces around the texts are cut off. Site and instance names go to capitals, while the host
    // stays as given, so " h1 " is stored as h1.
    EXPECT_EQ(
        mal_cfg_sys_add(nullptr, " a ", " inst_a ", " h1 ", 5000, " h1 ", 6001, d, 0, 0, 0, msg), 0)
        << msg;
    EXPECT_EQ(mal_cfg_sys_add(nullptr, "b", "B", "h2", 5000, "h2", 6000, d, 7000, 9, 0, msg), 0)
        << msg;
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(mal_cfg_get_n_site(), 2);
    EXPECT_STREQ(Site(0)->mal_name, "A");
    EXPECT_STREQ(Site(0)->mal_inst_name, "INST_A");
    EXPECT_STREQ(Site(0)->mal_host, "h1");
    EXPECT_STREQ(Site(0)->mal_inst_host, "h1");
    EXPECT_EQ(Site(0)->mal_inst_port, 6001);
    EXPECT_EQ(Site(1)->mal_dw_port, 7000);
    EXPECT_EQ(Site(1)->mal_link_magic, 9);
    // A successful add has also rewritten the file, so the table and the file agree after each
    // step.
    EXPECT_NE(ReadFile(dir.Path("xqmal.ini")).find("[B]\n    MAL_INST_NAME    = B\n"),
              std::string::npos);

    // One call that must be refused. ih and ip are the instance host and port, dw the watcher
    // port, magic the link magic and idw the instance watcher port.
    struct Refusal {
        const char* name;
        const char* inst;
        const char* host;
        int32_t port;
        const char* ih;
        int32_t ip, dw, magic, idw;
        int32_t rc;
        const char* msg;
    };
    const std::string long_host(65, 'h');
    // The rows each break one rule of an otherwise valid site c. The instance host and port go
    // together: a host with port 0 and a port without a host are both refused. The names a and b
    // are compared after conversion to capitals, so they clash with A and B. In the last row mail
    // port 6000 on h2 meets the instance port 6000 of B.
    const Refusal refusals[] = {
        {"", "C", "h3", 5000, "", 0, 0, 0, 0, -803, "MAL_NAME IS INVALID"},
        {"c", "  ", "h3", 5000, "", 0, 0, 0, 0, -803, "INST_NAME IS INVALID"},
        {"c", "C", long_host.c_str(), 5000, "", 0, 0, 0, 0, -803, "MAL_HOST IS INVALID"},
        {"c", "C", "h3", 80, "", 0, 0, 0, 0, -803, "MAL_PORT:80 IS INVALID"},
        {"c", "C", "h3", 5000, "", 0, 65535, 0, 0, -803, "DW_PORT:65535 IS INVALID"},
        {"c", "C", "h3", 5000, "", 0, 0, 0, 100, -803, "INST_DW_PORT:100 IS INVALID"},
        {"c", "C", "h3", 5000, "h3", 0, 0, 0, 0, -803, "INST_HOST OR INST_PORT IS INVALID"},
        {"c", "C", "h3", 5000, "", 6000, 0, 0, 0, -803, "INST_HOST OR INST_PORT IS INVALID"},
        {"c", "C", "h3", 5000, "h3", 80, 0, 0, 0, -803, "INST_HOST OR INST_PORT IS INVALID"},
        {"c", "C", "h3", 5000, "", 0, 0, 65535, 0, -803, "LINK_MAGIC IS INVALID"},
        {"c[1]", "C", "h3", 5000, "", 0, 0, 0, 0, -803, "MAL_NAME IS INVALID"},
        {"a", "C", "h3", 5000, "", 0, 0, 0, 0, -803,
         "has same mal name A in new mal configurations"},
        {"c", "b", "h3", 5000, "", 0, 0, 0, 0, -803,
         "has same mal_inst_name B in new mal configurations"},
        {"c", "C", "h2", 6000, "", 0, 0, 0, 0, -803,
         "mal_name 'B' and mal_name 'C' have same ip and inst_port:6000"},
    };
    // Taken after the two good adds and compared after the refusals, to show that a refused add
    // writes nothing.
    const std::string before = ReadFile(dir.Path("xqmal.ini"));
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.msg);
        msg[0] = '\0';
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(mal_cfg_sys_add(nullptr, r.name, r.inst, r.host, r.port, r.ih, r.ip, d, r.dw,
                                  r.magic, r.idw, msg),
                  r.rc);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(msg).substr(0, strlen(r.msg)), r.msg);
        EXPECT_EQ(mal_cfg_get_n_site(), 2);
        // The new site was to use slot 2. Its name must be empty again, or a refused add would
        // leave part of a site behind the last valid one.
        EXPECT_EQ(Site(2)->mal_name[0], '\0');
    }
    EXPECT_EQ(ReadFile(dir.Path("xqmal.ini")), before);

    // The own instance while MAIL_INI is on is refused; off, it is checked as self.
    SetMalIni(1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mal_cfg_sys_add(nullptr, "me", "xqsvr", "h9", 5000, "", 0, d, 0, 0, 0, msg), -803);
    std::string e = ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(msg, "SELF INST_NAME:XQSVR HAS BEEN CONFIGURED");
    EXPECT_NE(e.find("self instance has been configured"), std::string::npos);
    SetMalIni(0);
    ::testing::internal::CaptureStderr();
    // With MAIL_INI off the own instance may be added, but then it must pass the checks for the
    // own site. Here its mail port equals PORT_NUM 5236, so the checker refuses it.
    EXPECT_EQ(mal_cfg_sys_add(nullptr, "me", "xqsvr", "h9", 5236, "", 0, d, 0, 0, 0, msg), -803);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(msg).substr(0, 17), "ME mal_port[5236]");
    // The refused site had the own instance's name, so the own-site pointer must not be left on
    // the slot that was taken back.
    EXPECT_EQ(mal_cfg_get_self(), nullptr);

    // A failed write is reported and leaves the table as it was, so the same add
    // goes through once the folder can be written (a folder that does not exist, a
    // folder under a plain file: root is not stopped by permissions).
    const std::string plain = dir.Write("plain", "x");
    for (const std::string& bad : {dir.Path("no/such"), plain + "/sub"}) {
        SCOPED_TRACE(bad);
        ::testing::internal::CaptureStderr();
        // Any negative code will do, since the two folders fail for different reasons. What counts
        // is that the table and the file stay as they were.
        EXPECT_LT(
            mal_cfg_sys_add(nullptr, "c", "C", "h3", 5000, "h3", 6002, bad.c_str(), 0, 0, 0, msg),
            0);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(mal_cfg_get_n_site(), 2);
        EXPECT_EQ(Site(2)->mal_name[0], '\0');
    }
    EXPECT_EQ(ReadFile(dir.Path("xqmal.ini")), before);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mal_cfg_sys_add(nullptr, "c", "C", "h3", 5000, "h3", 6002, d, 0, 0, 0, msg), 0)
        << msg;
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(mal_cfg_get_n_site(), 3);
    EXPECT_NE(ReadFile(dir.Path("xqmal.ini")).find("[C]"), std::string::npos);

    // Without writing, under another tag.
    EXPECT_EQ(mal_cfg_reset_config(MAL_CFG_TAG_ADD), 0);
    ASSERT_EQ(mal_cfg_try_config(3), 0);
    // The low-level add is called between mal_cfg_sys_enter and mal_cfg_sys_exit, which the caller
    // provides here. The ordinary add above is called without them. It also takes the tag and a
    // write flag; with the flag 0 the path may be null.
    mal_cfg_sys_enter();
    EXPECT_EQ(
        mal_cfg_sys_add_low(nullptr, "d", "D", "h4", 5000, "h4", 6003, nullptr, 0, 0, 0, 3, 0, msg),
        0);
    // The state is held under tag 3, so an add that names tag 1 is refused although somebody holds
    // the state. The tag has to be that of the holder.
    EXPECT_EQ(
        mal_cfg_sys_add_low(nullptr, "e", "E", "h5", 5000, "", 0, nullptr, 0, 0, 0, 1, 0, msg),
        -862);
    mal_cfg_sys_exit();
    EXPECT_EQ(mal_cfg_get_n_site(), 4);
    EXPECT_EQ(mal_cfg_reset_config(3), 0);
}

// These adds change the table without a configuration tag and without writing the file. The
// deletes do write it, so each one also gets a folder.
TEST_F(MalFixture, AddInMemoryAndDelete)
{
    mal_cfg_sys_init_ex(nullptr);
    EXPECT_EQ(mal_cfg_sys_add_ex("a", "inst_a", "h1", 5000), 0);
    EXPECT_EQ(mal_cfg_sys_add_ex("b", "XQSVR", "h2", 5000), 0);
    EXPECT_STREQ(Site(0)->mal_name, "A");
    EXPECT_STREQ(Site(0)->mal_inst_name, "inst_a");  // kept as given
    EXPECT_EQ(mal_cfg_get_self(), Site(1));
    // Each kind of clash has its own code: -863 for the site name, -864 for the instance name,
    // -865 for the same host and port. The instance name inst_a is kept as given but compared
    // without regard to case, so INST_A still clashes.
    EXPECT_EQ(mal_cfg_sys_add_ex("A", "x", "h3", 1), -863);
    EXPECT_EQ(mal_cfg_sys_add_ex("c", "INST_A", "h3", 1), -864);
    EXPECT_EQ(mal_cfg_sys_add_ex("c", "x", "h1", 5000), -865);
    EXPECT_EQ(mal_cfg_sys_add_ex("", "x", "h3", 1), -803);
    EXPECT_EQ(mal_cfg_sys_add_ex("c", "x", std::string(65, 'h').c_str(), 1), -803);
    EXPECT_EQ(mal_cfg_get_n_site(), 2);

    const char* d = dir.root().c_str();
    // An unknown site gives -867 and an unknown instance -868. Both names are needed and must
    // belong to the same site: b with inst_a is refused below although each of them exists.
    EXPECT_EQ(mal_cfg_sys_del("zz", "inst_a", d), -867);
    EXPECT_EQ(mal_cfg_sys_del("a", "zz", d), -868);
    EXPECT_EQ(mal_cfg_sys_del("", "zz", d), -803);
    // Only the last site can go: the first would renumber the second.
    EXPECT_EQ(mal_cfg_sys_del("a", "inst_a", d), -836);
    EXPECT_EQ(mal_cfg_sys_del("b", "inst_a", d), -836);
    EXPECT_EQ(mal_cfg_get_n_site(), 2);
    // A failed write leaves the site in place, the own one still the own one.
    const std::string plain = dir.Write("plain", "x");
    ::testing::internal::CaptureStderr();
    EXPECT_LT(mal_cfg_sys_del("b", "xqsvr", (plain + "/sub").c_str()), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(mal_cfg_get_n_site(), 2);
    EXPECT_STREQ(Site(1)->mal_name, "B");
    // The own-site pointer has to survive the failed write, since the site is still there. It
    // becomes null only when the deletion goes through.
    EXPECT_EQ(mal_cfg_get_self(), Site(1));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mal_cfg_sys_del("b", "xqsvr", d), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(mal_cfg_get_n_site(), 1);
    EXPECT_EQ(mal_cfg_get_self(), nullptr);
    std::string text = ReadFile(dir.Path("xqmal.ini"));
    EXPECT_NE(text.find("[A]"), std::string::npos);
    EXPECT_EQ(text.find("[B]"), std::string::npos);
}

// A change at run time may fill a port that is still 0 but may not replace one already set, and a
// refused change must leave both the site and the file as they were.
TEST_F(MalFixture, ModifyFillsPortsOnly)
{
    const std::string text = Sec("me", "XQSVR", "10.0.0.1", 5000) +
                             Sec("p", "P", "10.0.0.2", 5000, "MAL_DW_PORT = 7000\n");
    ASSERT_EQ(Load(text, 1), 0) << msg;
    const std::string file = ReadFile(dir.Path("xqmal.ini"));

    // P already has the watcher port 7000, so the call is refused for that reason and not because
    // of the value 7001.
    EXPECT_EQ(mal_cfg_modify_int(nullptr, "P", MAL_ROW_DW_PORT, 7001), -836);
    EXPECT_EQ(Site(1)->mal_dw_port, 7000);
    EXPECT_EQ(mal_cfg_modify_int(nullptr, "nobody", MAL_ROW_DW_PORT, 7001), -868);
    EXPECT_EQ(mal_cfg_modify_int(nullptr, "P", MAL_ROW_PORT, 7001), -836);
    EXPECT_EQ(mal_cfg_modify_int(nullptr, "XQSVR", MAL_ROW_INST_PORT, 5300), -2206);
    EXPECT_EQ(mal_cfg_modify_int(nullptr, "P", MAL_ROW_INST_PORT, 70000), -803);
    // A value the checker refuses is put back.
    ::testing::internal::CaptureStderr();
    // 7000 lies in the valid range but is P's own MAL_DW_PORT, so the repeat is found by the
    // checker after the value has been set. The field therefore has to go back to 0.
    EXPECT_EQ(mal_cfg_modify_int(nullptr, "P", MAL_ROW_INST_PORT, 7000), -803);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Site(1)->mal_inst_port, 0);
    EXPECT_EQ(ReadFile(dir.Path("xqmal.ini")), file);

    ::testing::internal::CaptureStderr();
    // The field is still 0 after the refused attempt, so it can be filled now. Success also
    // rewrites the file.
    EXPECT_EQ(mal_cfg_modify_int(nullptr, "P", MAL_ROW_INST_PORT, 6000), 0);
    EXPECT_EQ(mal_cfg_modify_int(nullptr, "XQSVR", MAL_ROW_INST_DW_PORT, 7100), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Site(1)->mal_inst_port, 6000);
    std::string now = ReadFile(dir.Path("xqmal.ini"));
    EXPECT_NE(now.find("    MAL_INST_PORT    = 6000\n"), std::string::npos);
    EXPECT_NE(now.find("    MAL_INST_DW_PORT = 7100\n"), std::string::npos);

    // The instance host: row 8 only, filled in once.
    EXPECT_EQ(mal_cfg_modify_str(nullptr, "XQSVR", MAL_ROW_HOST, "h"), -836);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mal_cfg_modify_str(nullptr, "XQSVR", MAL_ROW_INST_HOST, "[::1]"),
              -803);  // port 0 != PORT_NUM
    ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(Site(0)->mal_inst_host, "");
    EXPECT_EQ(mal_cfg_modify_str(nullptr, "P", MAL_ROW_INST_HOST, "x"),
              -836);  // defaulted by the checker

    // Restoring 0 on the own site also clears DW_PORT.
    ini_set_value(INI_PARA_DW_PORT, 7100);
    int32_t old = -1;
    // With 1 before the last argument, a field that is already filled is protected: it holds 7100,
    // so 7200 is refused. With 0 the value is written regardless, which is how an earlier value
    // can be restored. old then receives the value replaced, 7100.
    EXPECT_EQ(mal_cfg_set_by_index_int(nullptr, Site(0), MAL_ROW_INST_DW_PORT, 7200, 1, &old),
              -836);
    EXPECT_EQ(mal_cfg_set_by_index_int(nullptr, Site(0), MAL_ROW_INST_DW_PORT, 0, 0, &old), 0);
    EXPECT_EQ(old, 7100);
    EXPECT_EQ(ini_get_value2(nullptr, INI_PARA_DW_PORT), 0);
    char old_text[MAL_HOST_SIZE];
    EXPECT_EQ(mal_cfg_set_by_index_str(nullptr, Site(0), MAL_ROW_INST_HOST,
                                       std::string(65, 'x').c_str(), 1, old_text),
              -803);
}

/* ---------------------------------------------------------------- writer */

TEST_F(MalFixture, WriterLayoutAndRoundTrip)
{
    // Mixes keys that differ from their defaults with others left out, so the expected file shows
    // both. The bracketed [::1] comes back from the writer as ::1.
    const std::string in = "MAL_CHECK_INTERVAL = 40\nMAL_MSG_ENCRYPT = 1\nMAL_CHECK_IP = 10.1.1.1\n"
                           "MAL_RDMA_N_TSK = 4\nMAL_CHECK_TIMEOUT = 9\nMAL_MESSAGE_CHECK = 1\n"
                           "MAL_LEAK_CHECK = 1\nMAL_COMPRESS_LEVEL = 2\n" +
                           Sec("me", "XQSVR", "10.0.0.1", 5000, "MAL_RDMA_MAGIC = 3\n") +
                           Sec("p", "P", "[::1]", 5001,
                               "MAL_INST_HOST = ::1\nMAL_INST_PORT = 6000\nMAL_DW_PORT = 7000\n");
    ASSERT_EQ(Load(in, 1), 0) << msg << err;
    ::testing::internal::CaptureStderr();
    // A null path means the folder in the CONFIG_PATH parameter, which the fixture has pointed at
    // the test folder.
    ASSERT_EQ(mal_cfg_write_to_file(nullptr), 0);
    ::testing::internal::GetCapturedStderr();
    // The text is compared byte for byte, including the spacing before the equals signs. Keys
    // missing from the input appear with their defaults. ME has no instance host or port, so those
    // two lines are left out of its section, while P has both.
    const std::string expect = "#Brenik Database Mail Configuration file\n#this is comments\n"
                               "MAL_CHECK_INTERVAL     = 40\n"
                               "MAL_COMBIN_BUF_SIZE    = 0\n"
                               "MAL_SEND_THRESHOLD = 2048\n"
                               "MAL_CONN_FAIL_INTERVAL = 10\n"
                               "MAL_LOGIN_TIMEOUT      = 15\n"
                               "MAL_BUF_SIZE           = 100\n"
                               "MAL_SYS_BUF_SIZE       = 0\n"
                               "MAL_VPOOL_SIZE         = 128\n"
                               "MAL_COMPRESS_LEVEL     = 2\n"
                               "MAL_TEMP_PATH          = \n"
                               "MAL_LEAK_CHECK         = 1\n"
                               "MAL_MESSAGE_CHECK      = 1\n"
                               "MAL_RDMA_N_TSK         = 4\n"
                               "MAL_CHECK_TIMEOUT      = 9\n"
                               "MAL_CHECK_IP           = 10.1.1.1\n"
                               "MAL_MSG_ENCRYPT        = 1\n"
                               "\n[ME]\n"
                               "    MAL_INST_NAME    = XQSVR\n"
                               "    MAL_HOST         = 10.0.0.1\n"
                               "    MAL_PORT         = 5000\n"
                               "    MAL_DW_PORT      = 0\n"
                               "    MAL_LINK_MAGIC   = 0\n"
                               "    MAL_INST_DW_PORT = 0\n"
                               "    MAL_RDMA_MAGIC   = 3\n"
                               "\n[P]\n"
                               "    MAL_INST_NAME    = P\n"
                               "    MAL_HOST         = ::1\n"
                               "    MAL_PORT         = 5001\n"
                               "    MAL_INST_HOST    = ::1\n"
                               "    MAL_INST_PORT    = 6000\n"
                               "    MAL_DW_PORT      = 7000\n"
                               "    MAL_LINK_MAGIC   = 0\n"
                               "    MAL_INST_DW_PORT = 0\n"
                               "    MAL_RDMA_MAGIC   = 0\n";
    const std::string path = dir.Path("xqmal.ini");
    EXPECT_EQ(ReadFile(path), expect);

    // Copies the sites by value, because the reload fills the same array again and pointers into
    // it would compare the new data with itself.
    std::vector<mal_cfg> saved(Site(0), Site(0) + mal_cfg_get_n_site());
    ASSERT_EQ(mal_cfg_sys_init(nullptr, path.c_str(), 1, msg), 0) << msg;
    ASSERT_EQ(mal_cfg_get_n_site(), saved.size());
    for (size_t i = 0; i < saved.size(); i++) {
        // mal_cfg_cmp returns 1 for equal sites and 0 for different ones, the opposite of strcmp.
        EXPECT_EQ(mal_cfg_cmp(&saved[i], Site((uint16_t)i)), 1) << i;
    }
    EXPECT_EQ(mal_cfg_get_mal_msg_encrypt(), 1u);
    EXPECT_EQ(mal_cfg_rdma_n_tsk(), 4u);
    char ip[MAL_HOST_SIZE];
    mal_cfg_get_check_ip(ip);
    EXPECT_STREQ(ip, "10.1.1.1");

    // mal_cfg_cmp: every field but the RDMA magic counts.
    mal_cfg a = saved[1], b = saved[1];
    b.mal_rdma_magic = 99;
    EXPECT_EQ(mal_cfg_cmp(&a, &b), 1);
    b.mal_inst_dw_port = 1;
    EXPECT_EQ(mal_cfg_cmp(&a, &b), 0);
    b = a;
    xq_strupr(b.mal_host);
    b.seqno = 5;
    EXPECT_EQ(mal_cfg_cmp(&a, &b), 0);

    // Header and sections only, into an existing file; a missing one is refused.
    ASSERT_EQ(mal_cfg_write_to_file_with_name(path.c_str()), 0);
    std::string only = ReadFile(path);
    // rfind with position 0 can match only at the start of the text, so this tests the beginning
    // of the file.
    EXPECT_EQ(
        only.rfind("#Brenik Database Mail Configuration file\n#this is comments\n\n[ME]\n", 0), 0u);
    EXPECT_EQ(only.find("MAL_CHECK_INTERVAL"), std::string::npos);
    EXPECT_EQ(mal_cfg_write_to_file_with_name(dir.Path("absent.ini").c_str()), -140);
}

/* Every value a setter takes comes back from the rewritten file: one inside its
 * key's range as it was set, one outside it kept out of the file (its line would
 * make the file refused), so the key reads back its default. */
TEST_F(MalFixture, EverySettersValueReadsBackFromTheRewrittenFile)
{
    // Pairs a setter with its getter and the key it controls. For task counts, 32 comes back as
    // 32, while 64 and 0 lie outside the key's range and come back as the default 10.
    struct Case {
        const char* what;
        void (*set)(uint32_t);
        uint32_t (*get)(void);
        const char* key;
        uint32_t value;
        uint32_t back; /* the value after loading the rewritten file */
    } cases[] = {
        {"rdma 1", mal_cfg_set_rdma_flag, mal_cfg_use_rdma, "MAL_USE_RDMA", 1, 1},
        {"rdma 2", mal_cfg_set_rdma_flag, mal_cfg_use_rdma, "MAL_USE_RDMA", 2, 0},
        {"rdma tasks 32", mal_cfg_set_rdma_n_tsk, mal_cfg_rdma_n_tsk, "MAL_RDMA_N_TSK", 32, 32},
        {"rdma tasks 64", mal_cfg_set_rdma_n_tsk, mal_cfg_rdma_n_tsk, "MAL_RDMA_N_TSK", 64, 10},
        {"rdma tasks 0", mal_cfg_set_rdma_n_tsk, mal_cfg_rdma_n_tsk, "MAL_RDMA_N_TSK", 0, 10},
        {"leak check 1", mal_cfg_set_leak_check, mal_cfg_get_leak_check, "MAL_LEAK_CHECK", 1, 1},
        {"leak check 2", mal_cfg_set_leak_check, mal_cfg_get_leak_check, "MAL_LEAK_CHECK", 2, 0},
    };
    const std::string path = dir.Path("xqmal.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading a plain file in each round puts the system-wide values back to their defaults,
        // so a value set by one row cannot reach the next.
        ASSERT_EQ(Load(Sec("me", "XQSVR", "10.0.0.1", 5000), 1), 0) << msg << err;
        c.set(c.value);
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(mal_cfg_write_to_file(nullptr), 0);
        ::testing::internal::GetCapturedStderr();
        const std::string text = ReadFile(path);
        // The key must be in the file exactly when the value is to come back unchanged. For 64
        // tasks back is 10, so the line has to be missing; written out, it would make the load
        // below fail.
        EXPECT_EQ(text.find(c.key) != std::string::npos, c.back == c.value) << text;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(mal_cfg_sys_init(nullptr, path.c_str(), 1, msg), 0) << msg;
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(mal_cfg_get_n_site(), 1);
        EXPECT_EQ(c.get(), c.back);
    }
}

TEST_F(MalFixture, WriterCreatesAndReplacesSafely)
{
    // 0 lies outside the range the reader accepts for MAL_VPOOL_SIZE, so the writer has to leave
    // the line out. The parameter is changed before the table is initialised again, so that the
    // table takes it up.
    ini_set_value(INI_PARA_MAIL_VPOOL_SIZE, 0);
    mal_cfg_sys_init_ex(nullptr);
    ASSERT_EQ(mal_cfg_sys_add_ex("a", "A", "h1", 5000), 0);
    dir.MkDir("w");
    const std::string path = dir.Path("w/xqmal.ini");
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // The folder exists but the file does not, which takes the writer through its create path. The
    // note about the missing file goes to standard error and the success message to standard
    // output, so both are captured.
    ASSERT_EQ(mal_cfg_write_to_file(dir.Path("w").c_str()), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string e = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(e.find("Can not open ini file " + path + "!Createing new file..."),
              std::string::npos);
    EXPECT_NE(out.find("success to create file [" + path + "]"), std::string::npos);
    // A server without MAIL_VPOOL_SIZE writes a file it can read back.
    EXPECT_EQ(ReadFile(path).find("MAL_VPOOL_SIZE"), std::string::npos);
    EXPECT_EQ(mal_cfg_sys_init(nullptr, path.c_str(), 0, msg), 0) << msg;
    EXPECT_EQ(mal_cfg_get_n_site(), 1);

    // Sets permissions that a newly created file would not usually get, so the check after the
    // second write shows that they were carried over.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(mal_cfg_write_to_file(dir.Path("w").c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Only the target is left behind.
    size_t entries = 0;
    // Counts the files in the folder: a temporary file that was not cleaned up would make it 2.
    for (const auto& ent : std::filesystem::directory_iterator(dir.Path("w"))) {
        entries += ent.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(entries, 1u);

    ::testing::internal::CaptureStderr();
    // A missing folder is reported and not created. The 300-character path below fails with a
    // different code, before any file is involved.
    EXPECT_EQ(mal_cfg_write_to_file(dir.Path("none").c_str()), -7014);
    e = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(e.find("fail to create file ["), std::string::npos);
    EXPECT_EQ(mal_cfg_write_to_file(std::string(300, 'd').c_str()), -4552);
}

/* A writer that may write xqmal.ini through its group, in a sticky folder as /tmp:
 * the rewrite goes through, and the file keeps its owner, group and bits. */
TEST_F(MalFixture, RewriteAsAGroupWriterInAStickyFolder)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a child as another user";
    }
    // Adds the site in memory only. The child gets a copy of the table through fork and writes it
    // from there.
    ASSERT_EQ(mal_cfg_sys_add_ex("a", "A", "h1", 5000), 0);
    // The child runs as another user and must be able to pass through the test folder to reach s.
    chmod(dir.root().c_str(), 0755);
    dir.MkDir("s");
    // In a sticky folder a file may be renamed over or removed only by its owner, the folder's
    // owner or a privileged user. The child is none of these, so it cannot put a new file in the
    // place of xqmal.ini.
    chmod(dir.Path("s").c_str(), 01777);
    const std::string path = dir.Path("s/xqmal.ini");
    {
        std::ofstream(path) << "#old\n";
    }
    // The owner is a different user from the child, but the group is the child's. With mode 0664
    // the child's right to write therefore comes from the group bits alone.
    ASSERT_EQ(chown(path.c_str(), 65533, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    // Empties the stdio buffers before the fork, so that the child does not inherit pending output
    // and print it a second time.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The order matters: after setuid the child is no longer root and could not change its
        // groups. Clearing the extra groups leaves 65534 as its only one.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(100);
        }
        int32_t rc = mal_cfg_write_to_file(dir.Path("s").c_str());
        // An exit status keeps just 8 bits, so -8137 cannot be passed as it is and is mapped to 1,
        // with 2 for other failures and 100 for a failed change of user. _exit ends the child
        // without running the fixture's clean-up, which belongs to the parent.
        _exit(rc == 0 ? 0 : (rc == -8137 ? 1 : 2));
    }
    // On Linux -1 does not count as a normal exit, so if no status is stored the WIFEXITED check
    // fails the test.
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // 1: the rewrite was refused with -8137
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("MAL_INST_NAME    = A"), std::string::npos) << text;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A file newly created by the child would belong to user 65534. Finding 65533 here shows that
    // the owner survived the rewrite, along with the group and the mode bits.
    EXPECT_EQ(st.st_uid, 65533u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

}  // namespace
