#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../support/planted_files.h"
#include "../support/private_etc.h"
#include "xq/dict.h"

namespace {

namespace fs = std::filesystem;

// A temporary directory for service-name files; XQ_SVC_PATH restored afterwards.
class ConfFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_dict_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        if (const char* v = getenv("XQ_SVC_PATH")) {
            old_path_ = v;
        }
    }
    void TearDown() override
    {
        if (old_path_) {
            setenv("XQ_SVC_PATH", old_path_->c_str(), 1);
        } else {
            unsetenv("XQ_SVC_PATH");
        }
        fs::remove_all(dir_);
    }
    std::string write(const std::string& text, const std::string& name = "xq_svc.conf")
    {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Reads text with flags into conf_ (destroyed by the fixture's caller).
    const conf_global_conf& read(const std::string& text, uint32_t flags)
    {
        std::string p = write(text);
        conf_get_global_conf_value_with_path(flags, p.c_str(), &conf_);
        return conf_;
    }

    fs::path dir_;
    std::optional<std::string> old_path_;
    conf_global_conf conf_;
};

std::vector<std::string>
svc_names(const conf_global_conf& c)
{
    std::vector<std::string> out;
    for (const conf_svc_node* n = c.svc_first; n != nullptr; n = n->next) {
        out.push_back(n->name);
    }
    return out;
}

const conf_svc_node*
svc(const conf_global_conf& c, const char* name)
{
    return conf_get_svc_node(const_cast<conf_global_conf*>(&c), name);
}

std::vector<int32_t>
reconnect(const conf_svc_conf& s)
{
    return std::vector<int32_t>(s.reconnect_errors, s.reconnect_errors + s.n_reconnect_errors);
}

struct file_case {
    const char* name;
    std::string text;
    uint32_t flags;
    std::function<void(const conf_global_conf&)> check;
};

const std::vector<file_case> kFileCases = {
    {"blanks around every part and a comment after the value", "TIME_ZONE = ( +480 ) ; east\n", 1,
     [](const conf_global_conf& c) { EXPECT_EQ(c.svc_conf.time_zone, 480); }},
    {"a value without parentheses", "TIME_ZONE=480\n", 1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(c.svc_conf.time_zone, CONF_TZ_UNSET);
         EXPECT_EQ(c.n_svc, 0u);
     }},
    {"whole-line comments only", "# TIME_ZONE=(480)\n  ;LANGUAGE=(EN)\nCHAR_CHK=(0)#x\n", 1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(c.svc_conf.time_zone, CONF_TZ_UNSET);
         EXPECT_EQ(c.svc_conf.language, CONF_LANG_UNSET);
         EXPECT_EQ(c.svc_conf.chr_chk, 0);
     }},
    {"choices ignore case and refuse other words",
     "LANGUAGE=(en)\nCHAR_CODE=(pg_gb18030)\nLOGIN_MODE=(5)\nPROTOCOL_TYPE=(udp)\n"
     "RW_SEPARATE=(4)\nUDP_MODE=(3)\n",
     1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(c.svc_conf.language, 1u);
         EXPECT_EQ(c.svc_conf.char_code, 10u);
         EXPECT_EQ(c.svc_conf.login_mode, CONF_U16_UNSET);
         EXPECT_EQ(c.svc_conf.inet_type, 1u);
         EXPECT_EQ(c.svc_conf.rw_separate, 4);
         EXPECT_EQ(c.svc_conf.enable_udp, CONF_U32_UNSET);
     }},
    {"a bad value is kept from before and never defines a service",
     "LANGUAGE=(CNT_HK)\nLANGUAGE=(ENG)\nCHAR_CODE=(PG_SQL_ASCII)\nLOGIN_MODE=(01)\n"
     "LOGIN_PRIMARY=(2)\nCOMPRESS_MSG=(7)\nLOGIN_KLT_CTRL=(YES)\n",
     1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(c.svc_conf.language, 2u);
         EXPECT_EQ(c.svc_conf.char_code, CONF_LANG_UNSET);
         EXPECT_EQ(c.svc_conf.login_mode, 2);
         EXPECT_EQ(c.svc_conf.compress_msg, CONF_FLAG_UNSET);
         EXPECT_EQ(c.svc_conf.login_klt_ctrl, CONF_FLAG_UNSET);
         EXPECT_EQ(c.n_svc, 0u);
     }},
    {"ranges",
     "TIME_ZONE=(-780)\nTIME_ZONE=(841)\nUDP_MAX_IDLE=(4)\nUDP_BTU_COUNT=(32)\n"
     "RS_CACHE_SIZE=(0)\nRS_REFRESH_FREQ=(0)\nSWITCH_TIMES=(0)\nRW_PERCENT=(101)\n"
     "VARCHAR_MAXSZ_DESC=(32767)\nCON_CACHE_SIZE=(0)\nCONNECT_TIMEOUT=(4294967295)\n",
     1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(c.svc_conf.time_zone, CONF_TZ_UNSET);
         EXPECT_EQ(c.udp_max_idle, CONF_U32_UNSET);
         EXPECT_EQ(c.udp_btu_count, 32u);
         EXPECT_EQ(c.svc_conf.rs_cache_size, CONF_U32_UNSET);
         EXPECT_EQ(c.svc_conf.rs_refresh_freq, 0u);
         EXPECT_EQ(c.svc_conf.switch_time, CONF_I64_UNSET);
         EXPECT_EQ(c.svc_conf.rw_percent, CONF_U32_UNSET);
         EXPECT_EQ(c.svc_conf.vchr_mxsz_desc, 32767u);
         EXPECT_EQ(c.con_cache_size, CONF_U32_UNSET);
         EXPECT_EQ(c.svc_conf.connect_timeout, CONF_U32_UNSET);
     }},
    {"range ends are taken",
     "TIME_ZONE=(-779)\nUDP_MAX_IDLE=(60)\nSWITCH_TIMES=(9223372036854775807)\n", 1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(c.svc_conf.time_zone, -779);
         EXPECT_EQ(c.udp_max_idle, 60u);
         EXPECT_EQ(c.svc_conf.switch_time, INT64_MAX);
     }},
    {"login klt words", "LOGIN_KLT_CTRL=(true)\n", 1,
     [](const conf_global_conf& c) { EXPECT_EQ(c.svc_conf.login_klt_ctrl, 1); }},
    {"login klt false", "LOGIN_KLT_CTRL=(1)\nLOGIN_KLT_CTRL=(FALSE)\n", 1,
     [](const conf_global_conf& c) { EXPECT_EQ(c.svc_conf.login_klt_ctrl, 0); }},
    {"reconnect errors: negative, once, in order, across lines",
     "RECONNECTERRORS=(-6001, 5, -6001, abc, -70019)\nRECONNECTERRORS=(-1,-2,-3,-4,-5,-6,-7,-8,"
     "-9,-10,-2147483648,-2147483649)\n",
     1,
     [](const conf_global_conf& c) {
         std::vector<int32_t> want = {-6001, -70019, -1, -2, -3,  -4,       -5,
                                      -6,    -7,     -8, -9, -10, INT32_MIN};
         EXPECT_EQ(reconnect(c.svc_conf), want);
         EXPECT_EQ(c.svc_conf.reconnect_errors_cap, 20u);
     }},
    {"remap pairs: one per line, the later of equal from-names last",
     "USER_REMAP=(Alice, bob)\nUSER_REMAP=(carl,dan)\nUSER_REMAP=(ALICE,eve)\n"
     "USER_REMAP=(nocomma)\nUSER_REMAP=(,x)\nADDRESS_REMAP=(h1, h2)\n",
     1,
     [](const conf_global_conf& c) {
         ASSERT_NE(c.user_remap, nullptr);
         ASSERT_EQ(c.user_remap->count, 2u);
         EXPECT_STREQ(c.user_remap->first->from, "carl");
         EXPECT_STREQ(c.user_remap->last->from, "ALICE");
         EXPECT_STREQ(c.user_remap->last->to, "eve");
         ASSERT_NE(c.address_remap, nullptr);
         EXPECT_STREQ(c.address_remap->first->to, "h2");
     }},
    {"ignored names and stored keys define no service", "USER=(x)\nTCP_ACK_TIMEOUT=(5)\nA=(h:1)\n",
     1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(svc_names(c), std::vector<std::string>{"A"});
         EXPECT_EQ(c.svc_conf.tcp_ack_timeout, 5u);
     }},
    {"the last definition wins and moves to the end", "a=(h1)\nb=(h2)\nA=(h3)\n", 1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(svc_names(c), (std::vector<std::string>{"b", "A"}));
         EXPECT_STREQ(svc(c, "a")->server_list, "h3");
     }},
    {"sections apply to their service; global keys in sections are ignored",
     "A=(h1)\nVEXA_TRACE=(1)\n[A]\nSWITCH_TIMES=(3)\nVEXA_TRACE=(2)\nB=(h2)\n[B]\nUSER=(x)\n", 1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(c.svc_conf.switch_time, CONF_I64_UNSET);
         ASSERT_NE(svc(c, "A")->conf, nullptr);
         EXPECT_EQ(svc(c, "A")->conf->switch_time, 3);
         EXPECT_STREQ(c.vexa_trace, "1");
         EXPECT_EQ(svc(c, "B")->conf, nullptr);
     }},
    {"a later section replaces an earlier one",
     "A=(h1)\n[A]\nSWITCH_TIMES=(3)\nLOGIN_MODE=(1)\n[B]\n[a]\nLOGIN_MODE=(2)\n", 1,
     [](const conf_global_conf& c) {
         ASSERT_NE(svc(c, "A")->conf, nullptr);
         EXPECT_EQ(svc(c, "A")->conf->switch_time, CONF_I64_UNSET);
         EXPECT_EQ(svc(c, "A")->conf->login_mode, 2);
     }},
    {"section names keep blanks; services defined later have no section",
     "A=(h1)\n[ A ]\nLOGIN_MODE=(1)\n[B]\nLOGIN_MODE=(2)\nB=(h2)\n", 1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(svc(c, "A")->conf, nullptr);
         EXPECT_EQ(svc(c, "B")->conf, nullptr);
     }},
    {"redefining the service inside its own section drops that section",
     "A=(h1)\n[A]\nLOGIN_MODE=(1)\nA=(h9)\nLOGIN_MODE=(2)\n", 1,
     [](const conf_global_conf& c) {
         ASSERT_EQ(c.n_svc, 1u);
         EXPECT_STREQ(svc(c, "A")->server_list, "h9");
         EXPECT_EQ(svc(c, "A")->conf, nullptr);
     }},
    {"flags 0 read only the keys of every reader and stop at a section",
     "LANGUAGE=(EN)\nCHAR_CODE=(PG_UTF8)\nIPV6_ZID_FLAG=(0)\nIPV6_ZID=(eth0)\nTIME_ZONE=(60)\n"
     "A=(h1)\n[A]\nLANGUAGE=(CN)\n",
     0,
     [](const conf_global_conf& c) {
         EXPECT_EQ(c.svc_conf.language, 1u);
         EXPECT_EQ(c.svc_conf.char_code, 1u);
         EXPECT_EQ(c.svc_conf.ipv6_zid_flag, 0);
         EXPECT_STREQ(c.svc_conf.ipv6_zid, "eth0");
         EXPECT_EQ(c.svc_conf.time_zone, CONF_TZ_UNSET);
         EXPECT_EQ(c.n_svc, 0u);
     }},
    {"flags 0 and a file that starts with a section", "[A]\nLANGUAGE=(EN)\n", 0,
     [](const conf_global_conf& c) { EXPECT_EQ(c.svc_conf.language, CONF_LANG_UNSET); }},
    {"groups: CIPHER_PATH only for its reader", "CIPHER_PATH=(/x)\nDUMMY=(y)\nXA_TRACE=(1)\n", 1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(c.cipher_path, nullptr);
         EXPECT_EQ(c.dummy, CONF_FLAG_UNSET);
         EXPECT_EQ(c.n_svc, 0u);
     }},
    {"groups: the other readers' keys",
     "CIPHER_PATH=(/x)\nDUMMY=(y)\nDIRECT=(N)\nXA_TRACE=(1)\nWALLET_LOCATION=(/w)\nDCI_MODE=(3)\n"
     "LOGMNR_TRACE=(t)\n",
     0x1FE,
     [](const conf_global_conf& c) {
         EXPECT_STREQ(c.cipher_path, "/x");
         EXPECT_EQ(c.dummy, 1);
         EXPECT_EQ(c.direct, 0);
         EXPECT_EQ(c.xa_trace, 1);
         EXPECT_STREQ(c.wallet_location, "/w");
         EXPECT_EQ(c.svc_conf.oci_mode, 3u);
         EXPECT_STREQ(c.logmnr_trace, "t");
     }},
    {"text limits and repeated texts",
     "IPV6_ZID=(" + std::string(129, 'z') + ")\nSHAKE_CRYPTO=(" + std::string(128, 's') +
         ")\nSERVER_OPTION=(a)\nSERVER_OPTION=(b)\nKEYWORDS=(x, y)\n",
     1,
     [](const conf_global_conf& c) {
         EXPECT_STREQ(c.svc_conf.ipv6_zid, "");
         EXPECT_EQ(std::string(c.svc_conf.shake_crypto), std::string(128, 's'));
         EXPECT_STREQ(c.svc_conf.server_option, "b");
         EXPECT_STREQ(c.svc_conf.key_words, "x, y");
     }},
    {"SSL_CONFIG keeps its nested groups", "SSL_CONFIG=( (USER=(a) SSL_PATH=(/p)) (USER=(b)) ) x\n",
     1,
     [](const conf_global_conf& c) {
         EXPECT_STREQ(c.ssl_config, "(USER=(a) SSL_PATH=(/p)) (USER=(b))");
     }},
    {"CR LF line ends", "A=(h1)\r\nTIME_ZONE=(60)\r\n[A]\r\nLOGIN_MODE=(1)\r\n", 1,
     [](const conf_global_conf& c) {
         EXPECT_EQ(c.svc_conf.time_zone, 60);
         ASSERT_NE(svc(c, "A")->conf, nullptr);
         EXPECT_EQ(svc(c, "A")->conf->login_mode, 1);
     }},
    {"a carriage return as the last byte", "TIME_ZONE=(60)\r", 1,
     [](const conf_global_conf& c) { EXPECT_EQ(c.svc_conf.time_zone, 60); }},
    {"malformed lines", "=(x)\nKEY=\nKEY=(\nKEY=()\n[A\n(x)\n", 1,
     [](const conf_global_conf& c) { EXPECT_EQ(c.n_svc, 0u); }},
};

TEST_F(ConfFile, SyntaxAndKeys)
{
    for (const file_case& fc : kFileCases) {
        SCOPED_TRACE(fc.name);
        fc.check(read(fc.text, fc.flags));
        conf_destroy_global_conf(&conf_);
    }
}

TEST_F(ConfFile, CrLfReadsLikeLf)
{
    const std::string lf = "A=(h1)\nRECONNECTERRORS=(-1)\n[A]\nSWITCH_TIMES=(4)\nB=(h2)\n";
    std::string crlf;
    for (char ch : lf) {
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    read(lf, 1);
    auto names = svc_names(conf_);
    int64_t sw = svc(conf_, "A")->conf->switch_time;
    conf_destroy_global_conf(&conf_);
    read(crlf, 1);
    EXPECT_EQ(svc_names(conf_), names);
    EXPECT_EQ(svc(conf_, "A")->conf->switch_time, sw);
    EXPECT_EQ(reconnect(conf_.svc_conf), std::vector<int32_t>{-1});
    conf_destroy_global_conf(&conf_);
}

TEST_F(ConfFile, MissingEmptyAndUnreadableFilesGiveTheUnsetRecord)
{
    conf_global_conf unset;
    conf_init_global_conf(&unset);
    for (const std::string& p : {(dir_ / "none").string(), write(""), dir_.string()}) {
        SCOPED_TRACE(p);
        memset(&conf_, 0x5A, sizeof(conf_));
        conf_get_global_conf_value_with_path(0x1FF, p.c_str(), &conf_);
        EXPECT_EQ(memcmp(&conf_, &unset, sizeof(unset)), 0);
        conf_destroy_global_conf(&conf_);
    }
}

TEST_F(ConfFile, LocatedThroughXqSvcPath)
{
    write("TIME_ZONE=(60)\n");
    std::string want = (dir_ / "xq_svc.conf").string();
    char path[CONF_PATH_BUF_SIZE];
    for (const std::string& v : {dir_.string(), dir_.string() + "/"}) {
        setenv("XQ_SVC_PATH", v.c_str(), 1);
        ASSERT_EQ(conf_get_xqsvc_path(path), 1);
        EXPECT_EQ(path, want);
        int64_t mtime = -5;
        conf_get_global_conf_value2(1, &conf_, path, &mtime);
        EXPECT_EQ(conf_.svc_conf.time_zone, 60);
        EXPECT_EQ(mtime, conf_get_xqsvc_mtime(want.c_str()));
        EXPECT_GT(mtime, 0);
        conf_destroy_global_conf(&conf_);
    }
    // Too long, or a directory without the file: the file in /etc, when it exists.
    bool etc = fs::exists("/etc/xq_svc.conf");
    for (const std::string& v : {std::string(257, 'd'), (dir_ / "sub").string()}) {
        setenv("XQ_SVC_PATH", v.c_str(), 1);
        EXPECT_EQ(conf_get_xqsvc_path(path), etc ? 1 : 0);
        EXPECT_EQ(std::string(path), etc ? "/etc/xq_svc.conf" : "");
    }
}

// What stands at $XQ_SVC_PATH/xq_svc.conf and would be refused (another user's file
// or link, a file in a folder others can change) counts as no file there: the
// system's file holds, and standard error names the file passed over and why,
// whatever the console switch. The user's own file, or the user's link to it, is
// read instead of the system's.
TEST_F(ConfFile, RefusedCandidateLeavesTheSystemFile)
{
    if (const std::string why = private_etc::enter(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const fs::path sys = "/etc/xq_svc.conf";
    std::ofstream(sys) << "TIME_ZONE=(480)\n";
    fs::permissions(sys, fs::perms(0644));
    fs::permissions(dir_, fs::perms(0755));
    const fs::path pub = dir_ / "pub", cand = pub / "xq_svc.conf";
    const fs::path mine = dir_ / "mine.conf";
    std::ofstream(mine) << "TIME_ZONE=(60)\n";
    fs::permissions(mine, fs::perms(0644));
    enum Kind { kNothing, kOthersFile, kOthersLink, kMineInOpen, kMyDangling, kMine, kMyLink };
    struct Case {
        const char* name;
        Kind kind;
        bool candidate;  // false: the system's file
        const char* why;  // on standard error; null: nothing
    };
    const Case cases[] = {
        {"nothing there", kNothing, false, nullptr},
        {"another user's 0666 file", kOthersFile, false, "is owned by uid 65534"},
        {"another user's link to the user's file", kOthersLink, false, "is a link of uid 65534"},
        {"the user's file in a 0777 folder", kMineInOpen, false,
         "writable by group or others (mode 0777)"},
        {"the user's link to no file", kMyDangling, false, nullptr},
        {"the user's file", kMine, true, nullptr},
        {"the user's link to the user's file", kMyLink, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pub);
        fs::create_directory(pub);
        fs::permissions(pub, fs::perms(c.kind == kMineInOpen ? 0777 : 0755));
        switch (c.kind) {
        case kNothing:
            break;
        case kOthersFile:
            std::ofstream(cand) << "TIME_ZONE=(-60)\n";
            ASSERT_TRUE(planted::give_away(cand, 0666));
            break;
        case kOthersLink:
            fs::create_symlink(mine, cand);
            ASSERT_EQ(lchown(cand.c_str(), planted::kOtherUid, planted::kOtherUid), 0);
            break;
        case kMineInOpen:
        case kMine:
            fs::copy_file(mine, cand);
            break;
        case kMyDangling:
            fs::create_symlink(dir_ / "none.conf", cand);
            break;
        case kMyLink:
            fs::create_symlink(mine, cand);
            break;
        }
        setenv("XQ_SVC_PATH", pub.c_str(), 1);
        char path[CONF_PATH_BUF_SIZE];
        int64_t mtime = 0;
        testing::internal::CaptureStderr();
        conf_get_global_conf_value2(1, &conf_, path, &mtime);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(path), c.candidate ? cand.string() : sys.string());
        EXPECT_EQ(conf_.svc_conf.time_zone, c.candidate ? 60 : 480);
        EXPECT_GT(mtime, 0);
        conf_destroy_global_conf(&conf_);
        if (c.why == nullptr) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(err.rfind(cand.string() + ": service-name file not used: it ", 0), 0u) << err;
            EXPECT_NE(err.find(c.why), std::string::npos) << err;
        }
    }
    fs::remove(sys);
}

TEST_F(ConfFile, RefreshFollowsTheModificationTime)
{
    std::string p = write("A=(h)\n");
    struct timeval tv[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimes(p.c_str(), tv), 0);
    int64_t remembered = 0;
    EXPECT_EQ(conf_svc_node_need_refresh(p.c_str(), &remembered), 1);
    EXPECT_EQ(remembered, 1000000);
    EXPECT_EQ(conf_svc_node_need_refresh(p.c_str(), &remembered), 0);
    tv[1].tv_sec = 2000000;
    ASSERT_EQ(utimes(p.c_str(), tv), 0);
    EXPECT_EQ(conf_svc_node_need_refresh(p.c_str(), &remembered), 1);
    EXPECT_EQ(remembered, 2000000);
    EXPECT_EQ(conf_get_xqsvc_mtime((dir_ / "none").c_str()), 0);
}

TEST(ConfNumbers, Str2Int64)
{
    struct {
        const char* text;
        int32_t ok;
        int64_t value;
    } cases[] = {
        {"0", 1, 0},
        {" 000 ", 1, 0},
        {"+42", 1, 42},
        {"-0007", 1, -7},
        {"9223372036854775807", 1, INT64_MAX},
        {"-9223372036854775808", 1, INT64_MIN},
        {"00000000000000000000000000009", 1, 9},
        {"9223372036854775808", 0, 0},
        {"-9223372036854775809", 0, 0},
        {"99999999999999999999", 0, 0},
        {"-", 0, 0},
        {"+", 0, 0},
        {"", 0, 0},
        {"   ", 0, 0},
        {"1 2", 0, 0},
        {"12a", 0, 0},
        {"0x10", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t v = 12345;
        EXPECT_EQ(conf_str2int64(c.text, static_cast<uint32_t>(strlen(c.text)), &v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : 12345);
    }
    std::string longest = std::string(63, '0') + "1";
    int64_t v = 0;
    EXPECT_EQ(conf_str2int64(longest.c_str(), 64, &v), 1);
    EXPECT_EQ(v, 1);
    std::string too_long = std::string(64, '0') + "1";
    EXPECT_EQ(conf_str2int64(too_long.c_str(), 65, &v), 0);
}

TEST(ConfNames, StoredAndIgnoredNames)
{
    const char* stored[] = {
        "LANGUAGE",
        "CHAR_CODE",
        "IPV6_ZID_FLAG",
        "IPV6_ZID",
        "AUTO_RECONNECT",
        "COMPRESS_MSG",
        "CHAR_CHK",
        "CONNECT_TIMEOUT",
        "C2P_REBUILD_MODE",
        "DEC2DOUB",
        "ENABLE_RS_CACHE",
        "EP_SELECTION",
        "EP_SELECTOR",
        "KEYWORDS",
        "KEY_WORDS",
        "PRIMARY_KEY",
        "LOGIN_ENCRYPT",
        "LOGIN_MODE",
        "LOGIN_PRIMARY",
        "LOGIN_CERTIFICATE",
        "LOGIN_KLT_CTRL",
        "MSG_VALIDATE",
        "PROTOCOL_TYPE",
        "PREPARE_OPTIMIZE",
        "RS_CACHE_SIZE",
        "RS_REFRESH_FREQ",
        "RW_SEPARATE",
        "RW_PERCENT",
        "RECONNECTERRORS",
        "SWITCH_TIME",
        "SWITCH_TIMES",
        "SWITCH_INTERVAL",
        "SHAKE_CRYPTO",
        "SERVER_OPTION",
        "TIME_ZONE",
        "TCP_ACK_TIMEOUT",
        "TLS",
        "UDP_MODE",
        "UDP_TRACE_MODE",
        "UKEY_LOGIN",
        "USER_ENCRYPT",
        "VARCHAR_MAXSZ_DESC",
        "OCI_MODE",
        "DCI_MODE",
        "BATCH_ERRORS_ADAPTIVE",
        "USE_CON_POOL",
        "CON_CACHE_SIZE",
        "VEXA_TRACE",
        "ADDRESS_REMAP",
        "USER_REMAP",
        "UDP_MAX_IDLE",
        "UDP_BTU_COUNT",
        "SSL_CONFIG",
        "WALLET_LOCATION",
        "VEXA_TCP_DETECT",
        "FNUM2CHAR_MODE",
        "DETECT_TIMEOUT",
        "LIBSSL_LOAD_PATH",
        "OCI_TRACE",
        "DCI_TRACE",
        "OCI_VERSION",
        "DCI_VERSION",
        "OCI_ERR_MAP",
        "DCI_ERR_MAP",
        "OCI_ERRCODE_MODE",
        "DCI_ERRCODE_MODE",
        "OCI_ERRMSG_MODE",
        "DCI_ERRMSG_MODE",
        "DUMMY",
        "DIRECT",
        "DUMP_CONN_STR",
        "DUMP_PASSWORD",
        "DPC_TRACE",
        "CIPHER_PATH",
        "AUTO_LOGIN",
        "XA_TRACE",
        "LOGMNR_TRACE",
    };
    const char* ignored[] = {
        "ALWAYS_ALLOW_COMMIT",
        "APP_NAME",
        "AUTO_COMMIT",
        "BATCH_ALLOW_MAX_ERRORS",
        "BATCH_CONTINUE_ON_ERROR",
        "BATCH_NOT_ON_CALL",
        "BATCH_TYPE",
        "BUF_PREFETCH",
        "BUFFER_TYPE",
        "CONTINUE_BATCH_ON_ERROR",
        "CLOB_AS_STRING",
        "CLUSTER",
        "COLUMN_NAME_CASE",
        "COLUMN_NAME_UPPER_CASE",
        "COMPATIBLE_MODE",
        "COMPRESS",
        "COMPRESS_ID",
        "COMMAND_TIMEOUT",
        "CONN_POOLING",
        "CONN_POOLSIZE",
        "CONN_POOL_CHECK",
        "DOSWITCH",
        "DO_SWITCH",
        "DATABASE_PRODUCT_NAME",
        "DB_ALIVE_CHECK_FREQ",
        "DBMD_CHK_PRV",
        "ESCAPE_PROCESS",
        "HOST",
        "IGNORE_CASE",
        "IS_BDTA_RS",
        "KERBEROS_LOGIN_CONF_PATH",
        "LOB_MODE",
        "LOG_DIR",
        "LOG_FLUSH_FREQ",
        "LOG_LEVEL",
        "LOGIN_STATUS",
        "LOG_SIZE",
        "MARK_CONF",
        "MAX_ROWS",
        "MPP_LOCAL",
        "MPP_OPT",
        "OS_AUTH_TYPE",
        "OS_NAME",
        "PASSWORD",
        "PORT",
        "PSTMT_POOL_SIZE",
        "PSTMT_POOL_VALID_TIME",
        "PSTMT_POOLING",
        "RESULT_SET_TYPE",
        "RW_AUTO_DISTRIBUTE",
        "RW_FILTER_TYPE",
        "RW_HA",
        "RW_IGNORE_SQL",
        "RW_STANDBY_RECOVER_TIME",
        "SCHEMA",
        "SESS_ENCODE",
        "SESSION_TIMEOUT",
        "SOCKET_TIMEOUT",
        "SSL_FILES_PATH",
        "SSL_KEYSTORE_PASS",
        "STAT_DIR",
        "STAT_ENABLE",
        "STAT_FLUSH_FREQ",
        "STAT_HIGH_FREQ_SQL_COUNT",
        "STAT_SLOW_SQL_COUNT",
        "STAT_SQL_MAX_COUNT",
        "STAT_SQL_REMOVE_MODE",
        "STMT_POOL_SIZE",
        "SERVER",
        "STMT_POOLING",
        "UKEY_NAME",
        "UKEY_PIN",
        "UNIX_SOCKET_FILE",
        "USER",
    };
    EXPECT_EQ(std::size(stored), 77u);
    for (const char* n : stored) {
        std::string lower(n);
        for (char& ch : lower) {
            ch = static_cast<char>(tolower(ch));
        }
        EXPECT_EQ(conf_is_preset_item_name(n), CONF_ITEM_KEY) << n;
        EXPECT_EQ(conf_is_preset_item_name(lower.c_str()), CONF_ITEM_KEY) << n;
    }
    for (const char* n : ignored) {
        EXPECT_EQ(conf_is_preset_item_name(n), CONF_ITEM_IGNORED) << n;
    }
    for (const char* n : {"", "SWITCH", "LANGUAGES", "USERS", "my_service"}) {
        EXPECT_EQ(conf_is_preset_item_name(n), CONF_ITEM_SVC) << n;
    }
}

TEST(ConfLines, TrimAndRemapSplit)
{
    char out[8];
    const char* t = "  abc \t";
    EXPECT_EQ(conf_trim_str(t, t + strlen(t) - 1, 3, out), 1);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(conf_trim_str(t, t + strlen(t) - 1, 2, out), 0);
    EXPECT_EQ(conf_trim_str(t, t + 1, 3, out), 2);
    EXPECT_STREQ(out, "");

    char from[130];
    char to[130];
    std::string over = std::string(129, 'f') + ",t";
    EXPECT_EQ(conf_resolve_remap_obj(over.c_str(), static_cast<uint32_t>(over.size()), from, 128,
                                     to, 128),
              0);
    std::string ok = std::string(128, 'f') + " , t,u";
    ASSERT_EQ(
        conf_resolve_remap_obj(ok.c_str(), static_cast<uint32_t>(ok.size()), from, 128, to, 128),
        1);
    EXPECT_EQ(strlen(from), 128u);
    EXPECT_STREQ(to, "t,u");
}

}  // namespace
