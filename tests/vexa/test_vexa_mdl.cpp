// The settings record and the start-up steps that fill it. The component archive
// has no static start-up object, so each test brings the library up itself, in a
// working directory, service-name directory and LANG of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "vexa/vexa_diag.h"
#include "vexa/vexa_init.h"
#include "vexa/vexa_mdl.h"
#include "vexa/vexa_trace.h"
#include "../support/other_user.h"
#include "../support/planted_files.h"
#include "xq/os_safe.h"
#include "xq/err.h"
#include "xq/cpr.h"
#include "xq/ucvt.h"
#include "xq/utl.h"
#include "xqvexa.h"

namespace {

namespace fs = std::filesystem;

// Reads the library's reference count by raising it and lowering it again, as the increment
// returns the new value: at a count of 1 it returns 2, and 2 - 1 = 1 is the answer. Enter and
// leave bracket the pair so that no start-up or tear-down that takes the same lock sees the raised
// count.
int32_t
ref_count()
{
    vexa_init_enter();
    int32_t n = vexa_init_n_fix_inc() - 1;
    vexa_init_n_fix_dec();
    vexa_init_leave();
    return n;
}

// Gives each test a temporary directory that is also the working directory, with the service-name
// file in its cfg folder. A test writes the file, calls vexa_module_init, reads the settings
// through the vexa_mdl_get functions and ends with down_clean. LANG and XQ_SVC_PATH have to be in
// place before start-up, because that is when they are used.
class VexaSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_dir_ = fs::current_path();
        char tmpl[] = "/tmp/xq_vexa_mdl_XXXXXX";
        // On failure SetUp ends here with saved_ still empty, so TearDown changes no environment
        // variable.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directory(dir_ / "cfg");
        fs::current_path(dir_);
        save("LANG");
        save("XQ_SVC_PATH");
        setenv("LANG", "zh_CN.UTF-8", 1);
        setenv("XQ_SVC_PATH", (dir_ / "cfg").c_str(), 1);
        // A file with only a comment: start-up finds and reads it, yet each setting keeps its
        // default.
        write_conf("# nothing\n");
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT never reaches down_clean, so the library may still
        // be up. It goes down before the directory changes, so that a leak log cannot land outside
        // dir_.
        while (vexa_mdl_get_initialized() != 0) {
            vexa_deinit();
        }
        // The seams are globals. One left set would feed its canned answer to the start-up of the
        // next test in this process.
        vexa_seam_zlib_loaded = nullptr;
        vexa_seam_snap_loaded = nullptr;
        vexa_seam_fenc_init = nullptr;
        for (auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }
    // Remembers a variable for TearDown. An empty optional means it was unset, which differs from
    // set but empty. The value is copied because a later setenv may invalidate the pointer from
    // getenv.
    void save(const char* name)
    {
        const char* v = getenv(name);
        saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
    }
    // Replaces the file's whole content. Truncating an existing file keeps its mode, so a test
    // that depends on the mode has to set it after this call.
    void write_conf(const std::string& text)
    {
        std::ofstream(dir_ / "cfg" / "xq_svc.conf", std::ios::binary) << text;
    }
    // Down again, with the leak log checked: nothing of the library may remain.
    void down_clean()
    {
        // A single call has to be enough: start-up ran once in the test, so the count goes from 1
        // to 0. The directory stays, which lets a loop start the library again for its next case.
        vexa_deinit();
        EXPECT_EQ(vexa_mdl_get_initialized(), 0);
        EXPECT_FALSE(fs::exists(dir_ / "vexa_leak.log"));
    }

    fs::path old_dir_;
    fs::path dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(VexaSettings, DefaultsWithoutSettingsInTheFile)
{
    ASSERT_EQ(vexa_module_init(), 0);
    // The getters run while the table is being built, so it must stand after vexa_module_init.
    // Both columns are int64_t so that signed and unsigned getters, and values such as -1, compare
    // without surprises.
    struct {
        const char* name;
        int64_t got;
        int64_t want;
    } cases[] = {
        {"compress_msg", vexa_mdl_get_compress_msg(), 1},
        {"msgcpr_fun_id", vexa_mdl_get_msgcpr_fun_id(), 1},
        {"switch_time", vexa_mdl_get_switch_time(), 1},
        {"switch_intv", vexa_mdl_get_switch_intv(), 200},
        {"login_encrypt", vexa_mdl_get_login_encrypt(), 1},
        {"user_encrypt", vexa_mdl_get_user_encrypt(), 1},
        {"langid", vexa_mdl_get_langid(), 0},
        {"local_coding", vexa_mdl_get_local_coding(), PG_UTF8},
        {"tz", vexa_mdl_get_tz(), utl_get_local_tz()},
        {"dec2doub", vexa_mdl_get_dec2doub(), 0},
        {"chr_chk", vexa_mdl_get_chr_chk(), 1},
        {"chr_trunc", vexa_mdl_get_chr_trunc(), 1},
        {"login_mode", vexa_mdl_get_login_mode(), 4},
        {"ep_selection", vexa_mdl_get_ep_selection(), 0},
        {"auto_reconnect", vexa_mdl_get_auto_reconnect(), 0},
        {"rw_sep", vexa_mdl_get_rw_sep(), 0},
        {"rw_sep_percent", vexa_mdl_get_rw_sep_percent(), 25},
        {"inet_type", vexa_mdl_get_inet_type(), 0},
        {"enable_udp", vexa_mdl_get_enable_udp(), 2},
        {"udp_trace_mode", vexa_mdl_get_udp_trace_mode(), 0},
        {"udp_max_idle", vexa_mdl_get_udp_max_idle(), 15},
        {"udp_btu_count", vexa_mdl_get_udp_btu_count(), 8},
        {"connect_timeout", vexa_mdl_get_connect_timeout(), 5000},
        {"ipv6_zid_flag", vexa_mdl_get_ipv6_zid_flag(), 1},
        {"login_klt_ctrl", vexa_mdl_get_login_klt_ctrl(), 0},
        {"tcp_ack_timeout", vexa_mdl_get_tcp_ack_timeout(), 0},
        {"prepare_opt", vexa_mdl_get_prepare_opt(), 0},
        {"vchr_mxsz_desc", vexa_mdl_get_vchr_mxsz_desc(), -1},
        {"c2p_rebuild_mode", vexa_mdl_get_c2p_rebuild_mode(), -1},
        {"msg_chk", vexa_mdl_get_msg_chk(), 1},
        {"tcp_detect", vexa_mdl_get_tcp_detect(), 1},
        {"fnum2char_mode", vexa_mdl_get_fnum2char_mode(), 1},
        {"detect_timeout", vexa_mdl_get_detect_timeout(), 0},
        {"ukey_login", vexa_mdl_get_ukey_login(), 0},
        {"tls", vexa_mdl_get_tls(), 0},
        {"use_sess_pool", vexa_mdl_get_use_sess_pool(), 0},
        {"sess_cache_num", vexa_mdl_get_sess_cache_num(), 0},
        {"can_modify", vexa_mdl_get_can_modify(), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.name;
    }
    // A bogus pointer and a count of 9 go in, so the checks below pass only if the getter writes
    // both outputs even when no codes are configured.
    int32_t* codes = reinterpret_cast<int32_t*>(1);
    uint32_t n = 9;
    vexa_mdl_get_reconnect_errors(&codes, &n);
    EXPECT_EQ(codes, nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_STREQ(vexa_mdl_get_login_cert(), "");
    EXPECT_STREQ(vexa_mdl_get_shake_crypto(), "");
    EXPECT_STREQ(vexa_mdl_get_libssl_path(), "");
    EXPECT_EQ(vexa_mdl_get_server_option(), nullptr);
    // The getter is given no buffer size, so the caller must supply room for 256 characters and
    // the terminator. The "x" shows that an empty setting is really written out.
    char wallet[257] = "x";
    vexa_mdl_get_wallet_dir(wallet);
    EXPECT_STREQ(wallet, "");
    EXPECT_EQ(vexa_mdl_get_svc_name_lst(), nullptr);
    EXPECT_STRNE(vexa_mdl_get_os(), "");
    // This is the name of the running test program, so renaming the executable breaks the check.
    EXPECT_STREQ(vexa_mdl_get_app_name(), "test_vexa_mdl");
    char path[513];
    int64_t mtime = 0;
    vexa_mdl_get_xqsvc_infos(path, &mtime);
    EXPECT_EQ(fs::path(path), dir_ / "cfg" / "xq_svc.conf");
    EXPECT_GT(mtime, 0);
    EXPECT_EQ(vexa_mdl_get_env(), vexa_get_env());
    EXPECT_EQ(static_cast<vioudp_sys*>(vexa_mdl_get_udp_info())->client, 1u);
    down_clean();
}

TEST_F(VexaSettings, FileValuesAreAppliedAndHandedOver)
{
    const fs::path ssl = dir_ / "ssl";
    fs::create_directories(ssl);
    // Set explicitly because the umask could leave the folder writable by the group, and such a
    // folder is refused.
    fs::permissions(ssl, fs::perms(0755));
    // The LOGIN_MODE after [svc2] belongs to that service alone: the global value stays 1 and the
    // node of svc2 gets 2. CHAR_CODE replaces the UTF-8 taken from LANG, and LANGUAGE=(EN)
    // replaces the Chinese language id 0 with 1.
    write_conf("LANGUAGE=(EN)\nTIME_ZONE=(-300)\nSWITCH_TIMES=(3)\nSWITCH_INTERVAL=(50)\n"
               "LOGIN_MODE=(1)\nRW_PERCENT=(70)\nCONNECT_TIMEOUT=(100)\nMSG_VALIDATE=(0)\n"
               "UDP_MODE=(1)\nVARCHAR_MAXSZ_DESC=(8000)\nRECONNECTERRORS=(-6001,-6002)\n"
               "SERVER_OPTION=(opt=1)\nLOGIN_CERTIFICATE=(/c.pem)\nCON_CACHE_SIZE=(5)\n"
               "USE_CON_POOL=(1)\nUSER_REMAP=(u1,u2)\nADDRESS_REMAP=(a1,a2)\n"
               "WALLET_LOCATION=(/w)\nLIBSSL_LOAD_PATH=(" +
               ssl.string() +
               ")\nVEXA_TCP_DETECT=(0)\n"
               "FNUM2CHAR_MODE=(2)\nDETECT_TIMEOUT=(80)\nCHAR_CODE=(PG_GB18030)\n"
               "SSL_CONFIG=((USER=(sam) SSL_PATH=(/s) SSL_PWD=(pw)))\n"
               "svc1=(h1:1,h2:2)\nsvc2=(h3)\n[svc2]\nLOGIN_MODE=(2)\n");
    ASSERT_EQ(vexa_module_init(), 0);
    EXPECT_EQ(vexa_mdl_get_langid(), 1u);
    EXPECT_EQ(vexa_mdl_get_local_coding(), 10u);
    EXPECT_EQ(vexa_mdl_get_tz(), -300);
    EXPECT_EQ(vexa_mdl_get_switch_time(), 3);
    EXPECT_EQ(vexa_mdl_get_switch_intv(), 50);
    EXPECT_EQ(vexa_mdl_get_login_mode(), 1);
    EXPECT_EQ(vexa_mdl_get_rw_sep_percent(), 70u);
    EXPECT_EQ(vexa_mdl_get_connect_timeout(), 100u);
    EXPECT_EQ(vexa_mdl_get_msg_chk(), 0);
    EXPECT_EQ(vexa_mdl_get_enable_udp(), 1u);
    EXPECT_EQ(vexa_mdl_get_vchr_mxsz_desc(), 8000);
    EXPECT_STREQ(vexa_mdl_get_login_cert(), "/c.pem");
    EXPECT_STREQ(vexa_mdl_get_server_option(), "opt=1");
    EXPECT_EQ(std::string(vexa_mdl_get_libssl_path()), ssl.string());
    EXPECT_EQ(vexa_mdl_get_tcp_detect(), 0);
    EXPECT_EQ(vexa_mdl_get_fnum2char_mode(), 2);
    EXPECT_EQ(vexa_mdl_get_detect_timeout(), 80u);
    char wallet[257];
    vexa_mdl_get_wallet_dir(wallet);
    EXPECT_STREQ(wallet, "/w");
    // The pool flag is applied before the capacity, whatever the file's order.
    EXPECT_EQ(vexa_mdl_get_sess_cache_num(), 5u);
    EXPECT_EQ(vexa_mdl_get_use_sess_pool(), 0);

    int32_t* codes;
    uint32_t n;
    vexa_mdl_get_reconnect_errors(&codes, &n);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(codes[0], -6001);
    EXPECT_EQ(codes[1], -6002);
    // Names are matched without regard to case, here and for the SSL user below. User and address
    // remaps are separate tables, so the address name a1 is not found among the users.
    ASSERT_NE(vexa_mdl_get_user_remap_node("U1"), nullptr);
    EXPECT_STREQ(vexa_mdl_get_user_remap_node("U1")->to, "u2");
    EXPECT_EQ(vexa_mdl_get_user_remap_node("a1"), nullptr);
    EXPECT_STREQ(vexa_mdl_get_address_remap_node("a1")->to, "a2");
    char pwd[129];
    char dir[257];
    ASSERT_EQ(vexa_mdl_get_ssl_user("SAM", pwd, dir), 1);
    EXPECT_STREQ(pwd, "pw");
    EXPECT_STREQ(dir, "/s");

    // Nodes keep the order of the file, and the server list is kept as one text, not split. The
    // nodes belong to the library and must not be used after down_clean.
    conf_svc_node* node = vexa_mdl_get_svc_name_lst();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->name, "svc1");
    EXPECT_STREQ(node->server_list, "h1:1,h2:2");
    ASSERT_NE(node->next, nullptr);
    ASSERT_NE(node->next->conf, nullptr);
    EXPECT_EQ(node->next->conf->login_mode, 2);
    down_clean();
}

// The TLS libraries' folder comes only from a file and a folder that no one but
// the user or root can change; the user's link to such a folder is followed.
TEST_F(VexaSettings, LibsslFolderNeedsTrust)
{
    const fs::path ssl = dir_ / "ssl";
    const fs::path conf = dir_ / "cfg" / "xq_svc.conf";
    // Start-up succeeds in each row; a refusal only leaves the path empty. The world-writable file
    // is refused as a whole, so its folder setting is never applied, while in the folder rows the
    // file is accepted and only this one setting is dropped.
    struct {
        const char* name;
        fs::perms file;
        fs::perms folder;
        bool folder_exists;
        bool used;
        bool link;  // named through the user's link to the folder
    } cases[] = {
        {"the user's file and folder", fs::perms(0600), fs::perms(0700), true, true, false},
        {"world-writable file", fs::perms(0666), fs::perms(0755), true, false, false},
        {"world-writable folder", fs::perms(0644), fs::perms(0777), true, false, false},
        {"no such folder", fs::perms(0644), fs::perms(0755), false, false, false},
        {"the user's link to the user's folder", fs::perms(0644), fs::perms(0755), true, true,
         true},
        {"a link to a world-writable folder", fs::perms(0644), fs::perms(0777), true, false, true},
    };
    const fs::path current = dir_ / "current";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. Removing current deletes the link itself and not its
        // target, and works even though the target has just gone.
        fs::remove_all(ssl);
        fs::remove(current);
        if (c.folder_exists) {
            fs::create_directories(ssl);
            fs::permissions(ssl, c.folder);
        }
        if (c.link) {
            fs::create_symlink(ssl, current);
        }
        // The accepted path is expected back exactly as written, with its trailing slash and with
        // the link's name rather than the folder it leads to.
        const std::string named = (c.link ? current : ssl).string() + "/";
        write_conf("LIBSSL_LOAD_PATH=(" + named + ")\n");
        // Comes after the write, since the rewritten file would otherwise keep the mode of the
        // case before, such as 0666. An explicit mode is also needed because the umask would strip
        // write bits from a new file.
        fs::permissions(conf, c.file);
        ASSERT_EQ(vexa_module_init(), 0);
        EXPECT_EQ(std::string(vexa_mdl_get_libssl_path()), c.used ? named : "");
        down_clean();
    }
}

// A refused TLS folder under a long path keeps its whole reason: the file's name
// and the folder's give way around "..." and what is wrong stays whole.
TEST_F(VexaSettings, ALongLibsslFolderKeepsTheWholeReason)
{
    const fs::path conf = dir_ / "cfg" / "xq_svc.conf";
    const std::string what = ", writable by group or others (mode 0777)\n";
    // Makes the path of shared exactly 240 characters long; the 2 stands for the two separators.
    // With a dir_ of 23 characters, left is 215 and the parts are 107 and 108: 23 + 1 + 107 + 1 +
    // 108 = 240.
    const size_t left = 240 - dir_.string().size() - 2;
    const fs::path shared = dir_ / std::string(left / 2, 's') / std::string(left - left / 2, 't');
    fs::create_directories(shared / "ssl");
    // Only the parent of ssl is opened to others. Whoever can write there could swap ssl for
    // another folder, so the folders above the named one count as well.
    fs::permissions(shared, fs::perms(0777));
    write_conf("LIBSSL_LOAD_PATH=(" + (shared / "ssl").string() + "/)\n");
    testing::internal::CaptureStderr();
    ASSERT_EQ(vexa_module_init(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(vexa_mdl_get_libssl_path(), "");
    const size_t at = err.find(conf.string() + ": LIBSSL_LOAD_PATH=(");
    ASSERT_NE(at, std::string::npos) << err;
    // Without a newline, end is npos and end + 1 - at wraps to a huge length, so substr takes the
    // rest of the text. The comparison with what then fails, because what ends in a newline.
    const size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end + 1 - at);
    EXPECT_LE(line.size(), size_t{OS_REFUSAL_TEXT_SIZE});
    // Must stop the test here: with a shorter line the subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(line.size(), what.size());
    EXPECT_EQ(line.substr(line.size() - what.size()), what) << line;
    EXPECT_NE(line.find(") not used: the folder lies in " + dir_.string() + "/sss"),
              std::string::npos)
        << line;
    down_clean();
    fs::remove_all(dir_ / std::string(left / 2, 's'));
}

// Every key of the service-name file steers the library (where a login goes, which
// file receives the SQL text): a file that anyone but the user or root could have
// written, or another user's link at its name, is not read at all, and the library runs
// as without it; standard error names the file and the reason. The user's own link (as
// a dotfile manager makes) is followed, and the file it leads to is judged.
TEST_F(VexaSettings, ServiceFileOthersCanWriteDecidesNothing)
{
    const fs::path conf = dir_ / "cfg" / "xq_svc.conf";
    const fs::path real = dir_ / "real.conf";
    const fs::path trace = dir_ / "trace.log";
    // Each key has an effect that can be read back on its own, so a refused file that was still
    // partly applied would show up in one of the checks below.
    const std::string text = "TIME_ZONE=(-300)\nLOGIN_MODE=(1)\nUSER_REMAP=(u1,u2)\n"
                             "ADDRESS_REMAP=(prod.example:5236,127.0.0.1:1)\n"
                             "VEXA_TRACE=(" +
                             trace.string() +
                             ")\nWALLET_LOCATION=(/w)\nsvc1=(h1:1)\n[svc1]\nLOGIN_MODE=(2)\n";
    // The mode and the ownership apply to the real file, also when link is set; the link itself is
    // always the user's own. The text in why has to match the message on standard error word for
    // word up to where it ends.
    struct Case {
        const char* name;
        mode_t mode;
        bool link;
        bool others;
        const char* why;  // null: the file is used
    };
    const Case cases[] = {
        {"the user's 0600 file", 0600, false, false, nullptr},
        {"the user's 0644 file", 0644, false, false, nullptr},
        {"the user's link to the user's 0644 file", 0644, true, false, nullptr},
        {"a 0666 file", 0666, false, false, "writable by group or others (mode 0666)"},
        {"a 0664 file", 0664, false, false, "writable by group or others (mode 0664)"},
        {"a link to a 0666 file", 0666, true, false, "writable by group or others (mode 0666)"},
        {"another user's 0644 file", 0644, false, true, "owned by uid 65534, neither"},
    };
    aq_print_set_enable(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both names must go before anything is written: opening conf while it is still the link
        // of an earlier case would write through to real.conf. A file given to another user is
        // also replaced by a fresh one of the user's own.
        fs::remove(conf);
        fs::remove(real);
        std::ofstream(c.link ? real : conf, std::ios::binary) << text;
        fs::permissions(c.link ? real : conf, fs::perms(c.mode));
        if (c.link) {
            fs::create_symlink(real, conf);
        }
        // Needs rights that not every test run has, so the case is passed over instead of failing.
        // Nothing has been started at this point, so continue owes no tear-down.
        if (c.others && !planted::give_away(c.link ? real : conf, c.mode)) {
            GTEST_LOG_(INFO) << "skipped: " << planted::cannot_make_others_file();
            continue;
        }
        testing::internal::CaptureStderr();
        ASSERT_EQ(vexa_module_init(), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        const bool used = c.why == nullptr;
        // For a refused file the expected values are the ones DefaultsWithoutSettingsInTheFile
        // checks: login mode 4, the local time zone, an empty wallet folder and no services. The
        // global login mode of a used file is 1, although [svc1] sets 2.
        EXPECT_EQ(vexa_mdl_get_address_remap_node("prod.example:5236") != nullptr, used);
        EXPECT_EQ(vexa_mdl_get_user_remap_node("u1") != nullptr, used);
        EXPECT_EQ(std::string(vexa_trc_dir), used ? trace.string() : "");
        char wallet[257];
        vexa_mdl_get_wallet_dir(wallet);
        EXPECT_STREQ(wallet, used ? "/w" : "");
        EXPECT_EQ(vexa_mdl_get_tz(), used ? -300 : utl_get_local_tz());
        EXPECT_EQ(vexa_mdl_get_login_mode(), used ? 1 : 4);
        EXPECT_EQ(vexa_mdl_get_svc_name_lst() != nullptr, used);
        if (used) {
            EXPECT_EQ(err.find("not used"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find(conf.string() + ": service-name file not used: it is " + c.why),
                      std::string::npos)
                << err;
        }
        // Resets the trace that a used file switched on, because the next refused case expects
        // vexa_trc_dir to be empty.
        vexa_trace_init("0");
        down_clean();
    }
    aq_print_set_enable(0);
}

// The call trace writes SQL text as it stands into the user's own 0600 file, so a
// line of service-name syntax can come from anyone who can have SQL run. Another
// user's link to that file, planted as the service-name file in a shared folder,
// decides nothing: the service it would define is unknown and the reason is shown.
TEST_F(VexaSettings, ServiceFileLinkedByAnotherUserIsIgnored)
{
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    // With this kernel setting on, Linux itself refuses to follow another user's link in a sticky,
    // world-writable folder. The refusal can therefore come from the kernel or from the library,
    // which is why the message is compared only up to "it ".
    GTEST_LOG_(INFO) << "fs.protected_symlinks=" << other_user::protected_symlinks();
    // mkdtemp creates the directory with mode 0700, which would keep the other user from reaching
    // pub to plant the link.
    fs::permissions(dir_, fs::perms(0755));
    const fs::path trace = dir_ / "vexa_trace.log";
    // The second line is part of an SQL string literal, yet on its own it reads as a valid
    // definition of the service PRODX.
    std::ofstream(trace, std::ios::binary) << "T1 select 1 from dual where x='\n"
                                           << "PRODX=(127.0.0.1:40145)\n"
                                           << "'\n";
    // Owner and mode of the target are beyond reproach, so the link's owner is the only ground
    // left for a refusal.
    fs::permissions(trace, fs::perms(0600));
    aq_print_set_enable(1);
    for (const other_user::Shared& sh : other_user::kShared) {
        SCOPED_TRACE(sh.name);
        const fs::path pub = dir_ / "pub";
        fs::remove_all(pub);
        fs::create_directory(pub);
        // chmod is used because the umask does not affect it, so the folder gets exactly the mode
        // under test.
        ASSERT_EQ(chmod(pub.c_str(), sh.mode), 0);
        ASSERT_TRUE(other_user::link_as_other(trace, pub / "xq_svc.conf"));
        setenv("XQ_SVC_PATH", pub.c_str(), 1);
        testing::internal::CaptureStderr();
        ASSERT_EQ(vexa_module_init(), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(vexa_mdl_get_svc_name_lst(), nullptr);
        EXPECT_NE(err.find((pub / "xq_svc.conf").string() + ": service-name file not used: it "),
                  std::string::npos)
            << err;
        down_clean();
    }
    aq_print_set_enable(0);
}

TEST_F(VexaSettings, CompressionFollowsTheLibrariesFound)
{
    write_conf("COMPRESS_MSG=(1)\n");
    // The file asks for compression in each row. Without zlib it is switched off and the function
    // id is 255, even if snappy is there; with zlib alone the id is 0, and with both it is 1.
    struct {
        int32_t zlib;
        int32_t snappy;
        uint8_t compress;
        uint8_t fun_id;
    } cases[] = {{0, 1, 0, 255}, {1, 0, 1, 0}, {1, 1, 1, 1}};
    // The seams are plain function pointers, so their lambdas cannot capture and can only reach
    // static variables. The loop changes the answers through these two.
    static int32_t zlib_loaded;
    static int32_t snap_loaded;
    vexa_seam_zlib_loaded = [] { return zlib_loaded; };
    vexa_seam_snap_loaded = [] { return snap_loaded; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zlib * 10 + c.snappy);
        zlib_loaded = c.zlib;
        snap_loaded = c.snappy;
        ASSERT_EQ(vexa_module_init(), 0);
        EXPECT_EQ(vexa_mdl_get_compress_msg(), c.compress);
        EXPECT_EQ(vexa_mdl_get_msgcpr_fun_id(), c.fun_id);
        down_clean();
    }
}

TEST_F(VexaSettings, FailedColumnEncryptionLeavesTheLibraryDownAndRetries)
{
    static int calls;
    calls = 0;
    // A return value of 0 means failure here. The seam stands in for the column encryption
    // start-up and counts how often it is asked.
    vexa_seam_fenc_init = [] {
        calls++;
        return 0;
    };
    EXPECT_EQ(vexa_module_init(), -1);
    // One vexa_module_init makes one attempt; trying again is up to the caller.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(vexa_mdl_get_initialized(), 0);
    // The failed start has to give back its reference. Otherwise the next vexa_module_init would
    // find a count above 0 for a library that is not up.
    EXPECT_EQ(ref_count(), 0);
    // What start-up had already acquired is undone too: zlib is unloaded, and no allocation
    // remains to be written to the leak log.
    EXPECT_EQ(cpr_zlib_loaded(), 0);
    EXPECT_FALSE(fs::exists(dir_ / "vexa_leak.log"));

    vexa_seam_fenc_init = nullptr;
    EXPECT_EQ(vexa_module_init(), 0);
    EXPECT_EQ(vexa_mdl_get_initialized(), 1);
    EXPECT_EQ(ref_count(), 1);
    EXPECT_EQ(vexa_mdl_get_switch_time(), 1);
    down_clean();
}

TEST_F(VexaSettings, SessionPoolSettings)
{
    ASSERT_EQ(vexa_module_init(), 0);
    // A capacity given while the pool is off is dropped, not kept for later: switching the pool on
    // yields the default of 20 and not 7.
    vexa_mdl_set_sess_cache_num(7);
    EXPECT_EQ(vexa_mdl_get_sess_cache_num(), 0u);
    vexa_mdl_set_use_sess_pool(1);
    EXPECT_EQ(vexa_mdl_get_sess_cache_num(), 20u);
    vexa_mdl_set_sess_cache_num(5);
    EXPECT_EQ(vexa_mdl_get_sess_cache_num(), 5u);
    EXPECT_EQ(vexa_mdl_get_use_sess_pool(), 0);
    // Switching the pool off keeps the last capacity, so the 9 is ignored and 5 remains.
    vexa_mdl_set_use_sess_pool(0);
    vexa_mdl_set_sess_cache_num(9);
    EXPECT_EQ(vexa_mdl_get_sess_cache_num(), 5u);
    down_clean();
}

TEST_F(VexaSettings, TextSettersKeepTheirLimits)
{
    ASSERT_EQ(vexa_module_init(), 0);
    // Too long a text is cut without an error: of 300 characters the first 256 are kept.
    std::string cert(300, 'c');
    vexa_mdl_set_login_cert(cert.c_str());
    EXPECT_EQ(std::string(vexa_mdl_get_login_cert()), cert.substr(0, 256));
    std::string wallet(300, 'w');
    vexa_mdl_set_wallet_dir(wallet.c_str());
    char out[257];
    vexa_mdl_get_wallet_dir(out);
    EXPECT_EQ(std::string(out), wallet.substr(0, 256));
    down_clean();
}

TEST_F(VexaSettings, SslConfigTable)
{
    ASSERT_EQ(vexa_module_init(), 0);
    struct lookup {
        const char* user;
        bool found;
        const char* pwd = "";
        const char* path = "";
    };
    // An entry needs USER, SSL_PATH and SSL_PWD; the brackets around it are optional and blanks
    // around a user name are dropped. An empty password is accepted, an empty user is not. A
    // second USER replaces an unfinished one, so USER=(a) USER=(b) yields only b. An unknown key
    // such as SSL_KEY ends the parse, which also loses the complete entry for b after it.
    struct {
        const char* text;
        std::vector<lookup> lookups;
    } cases[] = {
        {"(USER=(a) SSL_PATH=(/p) SSL_PWD=()) (USER=(b) SSL_PATH=(/q) SSL_PWD=(x))",
         {{"A", true, "", "/p"}, {"B", true, "x", "/q"}, {"c", false, "", ""}}},
        {"USER=( a ) SSL_PATH=(/p) SSL_PWD=(1) (USER=(b) SSL_PATH=(/q))",
         {{"a", true, "1", "/p"}, {"b", false, "", ""}}},
        {"(USER=(a) SSL_KEY=(/p) SSL_PWD=(1)) (USER=(b) SSL_PATH=(/q) SSL_PWD=(x))",
         {{"a", false, "", ""}, {"b", false, "", ""}}},
        {"USER=(a) USER=(b) SSL_PATH=(/p) SSL_PWD=(z)", {{"b", true, "z", "/p"}, {"a", false}}},
        {"USER=() SSL_PATH=(/p) SSL_PWD=(z)", {{"", false}}},
        {"USER=(a) SSL_PATH=(/p SSL_PWD=(z)", {{"a", false}}},
        // A value without its bracket ends the parse; nothing is borrowed.
        {"(USER=abc SSL_PATH=(/p) SSL_PWD=(k) USER=(z) SSL_PATH=(/q) SSL_PWD=(j))",
         {{"abc", false}, {"z", false}}},
        {"(USER=(a) SSL_PATH=(/p) SSL_PWD=(k)) (USER=(b) SSL_PATH=/q SSL_PWD=(j) SSL_PATH=(/r))",
         {{"a", true, "k", "/p"}, {"b", false}}},
        {"USER= \t(a) SSL_PATH =(/p) SSL_PWD=  (k)", {{"a", true, "k", "/p"}}},
        {"USER=(a) SSL_PATH=(/p) SSL_PWD=(k", {{"a", false}}},
        {"", {{"a", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each call replaces the whole table: the user a found in the second case must be gone in
        // the third.
        vexa_mdl_set_ssl(c.text);
        for (const lookup& l : c.lookups) {
            // The "?" makes sure that an empty password is really written to the buffer. For a
            // user who is not found, the buffers are not checked.
            char pwd[129] = "?";
            char path[257] = "?";
            EXPECT_EQ(vexa_mdl_get_ssl_user(l.user, pwd, path), l.found ? 1 : 0) << l.user;
            if (l.found) {
                EXPECT_STREQ(pwd, l.pwd);
                EXPECT_STREQ(path, l.path);
            }
        }
    }
    // 64 entries at most.
    std::string many;
    // Entries u0 to u69 are offered. The first 64, u0 to u63, are kept and the rest are dropped,
    // so u63 is the last one found.
    for (int i = 0; i < 70; i++) {
        many += "(USER=(u" + std::to_string(i) + ") SSL_PATH=(/p) SSL_PWD=(k))";
    }
    vexa_mdl_set_ssl(many.c_str());
    char pwd[129];
    char path[257];
    EXPECT_EQ(vexa_mdl_get_ssl_user("u63", pwd, path), 1);
    EXPECT_EQ(vexa_mdl_get_ssl_user("u64", pwd, path), 0);
    down_clean();
}

TEST_F(VexaSettings, RotationSeedStartsBelowAMillionThenCounts)
{
    // The second round shows that a new start-up seeds the counter again below a million. The two
    // seeds are not compared, since they may be equal by chance.
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(vexa_module_init(), 0);
        // Reading the seed also advances it, so each value has to be fetched once and kept.
        int32_t first = vexa_mdl_get_svc_ip_seed();
        EXPECT_GE(first, 0);
        EXPECT_LT(first, 1000000);
        EXPECT_EQ(vexa_mdl_get_svc_ip_seed(), first + 1);
        EXPECT_EQ(vexa_mdl_get_svc_ip_seed(), first + 2);
        down_clean();
    }
}

TEST_F(VexaSettings, ModuleMutexAndKeyMarks)
{
    ASSERT_EQ(vexa_module_init(), 0);
    // Passes only if start-up has created the mutex and nobody holds it; otherwise the test would
    // hang or crash here.
    vexa_module_svc_mutex_enter();
    vexa_module_svc_mutex_exit();
    const uint8_t* marks = vexa_mdl_get_key_mark_array();
    // In the bytes checked, 1 marks characters that can be part of a name, including a byte above
    // 127 such as 200, 2 the single quote, 3 the double quote and 0 a blank. The index must be an
    // unsigned byte: 200 in a signed char would be -56 and read before the array.
    EXPECT_EQ(marks['a'], 1);
    EXPECT_EQ(marks['_'], 1);
    EXPECT_EQ(marks[200], 1);
    EXPECT_EQ(marks['\''], 2);
    EXPECT_EQ(marks['"'], 3);
    EXPECT_EQ(marks[' '], 0);
    down_clean();
}

// An OS error text reaches the diagnostic area in the area's code page: UTF-8 from a
// UTF-8 system into GB18030 and back the other way, unchanged when both agree, cut
// at 4096 bytes.
TEST_F(VexaSettings, OsErrorTextInTheAreasCodePage)
{
    ASSERT_EQ(vexa_module_init(), 0);
    const std::string utf8 = "\xE9\x94\x99\xE8\xAF\xAF";  // two Chinese characters
    const std::string gb = "\xB4\xED\xCE\xF3";  // the same in GB18030
    struct Case {
        const char* lang;
        uint32_t area_code;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", PG_GB18030, utf8, gb},
        {"zh_CN.GB18030", PG_UTF8, gb, utf8},
        {"zh_CN.UTF-8", PG_UTF8, utf8, utf8},
        {"zh_CN.GB18030", PG_GB18030, gb, gb},
        {"zh_CN.UTF-8", PG_UTF8, std::string(5000, 'x'), std::string(VEXA_OS_ERRMSG_MAX, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " -> " + std::to_string(c.area_code));
        // The library is already up and LANG still counts: the code page of the system's text is
        // worked out at the time of the call, not kept from start-up.
        setenv("LANG", c.lang, 1);
        vexa_diag d;
        vexa_init_diag(&d, 0, nullptr);
        vexa_add_os_errmsg_cnvt_diag(&d, c.text.c_str(), 0, c.area_code);
        // Records are numbered from 1, not 0.
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&d, 1);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->code, VEXA_E_INTERNAL);
        EXPECT_EQ(std::string(r->text), c.want);
        // Pairs with vexa_init_diag in each round; a record still held would appear in the leak
        // log that down_clean checks for.
        vexa_deinit_diag(&d);
    }
    // With no diagnostic area the call has to return without doing anything.
    vexa_add_os_errmsg_cnvt_diag(nullptr, "nothing to hold it", 0, PG_UTF8);
    down_clean();
}

}  // namespace
