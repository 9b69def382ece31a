// Logins whose service-name file was refused: what another local user plants at
// $XQ_SVC_PATH leaves the system file's settings in force, and a login that could
// not use its file says which file and why beside its error.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../support/other_user.h"
#include "../support/planted_files.h"
#include "../support/private_etc.h"
#include "test_login_fixture.h"
#include "xq/elog.h"
#include "xq/os_safe.h"

namespace {

namespace fs = std::filesystem;

class LoginRefusal : public LoginLib {
protected:
    void SetUp() override
    {
        LoginLib::SetUp();
        char tmpl[] = "/tmp/xq_login_refusal_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base_ = tmpl;
        fs::permissions(base_, fs::perms(0755));
    }
    void TearDown() override
    {
        LoginLib::TearDown();
        std::error_code ec;
        fs::remove_all(base_, ec);
        fs::remove("/etc/xq_svc.conf", ec);
    }
    // Starts the library again with XQ_SVC_PATH naming dir; what the start-up wrote
    // on standard error.
    std::string restart(const fs::path& dir)
    {
        vexa_free_con_inner(con_);
        con_ = nullptr;
        vexa_free_env_inner(env_);
        env_ = nullptr;
        vexa_deinit();
        setenv("XQ_SVC_PATH", dir.c_str(), 1);
        testing::internal::CaptureStderr();
        vexa_init();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(vexa_alloc_env_inner(&env_), 0);
        EXPECT_EQ(vexa_alloc_con_inner(env_, &con_), 0);
        return err;
    }
    // How often the connection's first record, the login's error, names text after
    // its own message.
    int32_t named(const std::string& text)
    {
        const std::string all = diag_text(1);
        int32_t n = 0;
        for (size_t at = all.find("; " + text); at != std::string::npos;
             at = all.find("; " + text, at + 1)) {
            n++;
        }
        return n;
    }
    static void write(const fs::path& p, const std::string& text, mode_t mode)
    {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
        ASSERT_EQ(chmod(p.c_str(), mode), 0);
    }

    fs::path base_;
};

}  // namespace

// /etc/xq_svc.conf asks for TLS; XQ_SVC_PATH names a folder anyone can write that
// holds no file of the user's. Whatever another user puts at the name there (a
// file, a link to any file), the login to a server with a certificate no one
// vouches for is refused as without it, before the password goes out, and says
// which file was passed over.
TEST_F(LoginRefusal, PlantedServiceFileLeavesTheSystemTlsInForce)
{
    if (const std::string why = private_etc::enter(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    GTEST_LOG_(INFO) << "fs.protected_symlinks=" << other_user::protected_symlinks();
    const fs::path certs = base_ / "certs";
    fs::create_directory(certs);
    const std::string cmd = "cd '" + certs.string() +
                            "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout rogue.key "
                            "-out rogue.pem -days 30 -subj /CN=localhost > /dev/null 2>&1";
    if (system(cmd.c_str()) != 0) {
        GTEST_SKIP() << "openssl command failed";
    }
    write("/etc/xq_svc.conf", "TLS=(1)\n", 0644);
    xqpeer::Config cfg;
    cfg.encrypt_type = 4;
    cfg.tls_cert = (certs / "rogue.pem").string();
    cfg.tls_key = (certs / "rogue.key").string();
    xqpeer::Peer& rogue = start_peer(cfg);
    const fs::path mine = base_ / "mine.conf";
    write(mine, "# the user's\n", 0600);

    enum Plant { kNothing, kTheirFile, kTheirLinkToNull, kTheirLinkToMine };
    const struct {
        const char* name;
        Plant plant;
    } cases[] = {
        {"nothing at the name", kNothing},
        {"another user's file", kTheirFile},
        {"another user's link to /dev/null", kTheirLinkToNull},
        {"another user's link to the user's file", kTheirLinkToMine},
    };
    for (const other_user::Shared& sh : other_user::kShared) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(sh.name) + ", " + c.name);
            const fs::path pub = base_ / "pub", at = pub / "xq_svc.conf";
            fs::remove_all(pub);
            fs::create_directory(pub);
            ASSERT_EQ(chmod(pub.c_str(), sh.mode), 0);
            if (c.plant == kTheirFile) {
                write(at, "# theirs\n", 0644);
                ASSERT_TRUE(other_user::give(at, 0644));
            } else if (c.plant == kTheirLinkToNull) {
                ASSERT_TRUE(other_user::link_as_other("/dev/null", at));
            } else if (c.plant == kTheirLinkToMine) {
                ASSERT_TRUE(other_user::link_as_other(mine, at));
            }
            const std::string err = restart(pub);
            EXPECT_EQ(vexa_login(con_, addr(rogue).c_str(), "SYSDBA", "secret"), -1);
            EXPECT_EQ(diag_code(), -70070) << diag_text();
            EXPECT_EQ(count_cmd(rogue, NMSG_CMD_LOGIN), 0u);
            const std::string passed = at.string() + ": service-name file not used: it ";
            if (c.plant == kNothing) {
                EXPECT_EQ(named(passed), 0) << diag_text();
                EXPECT_EQ(err, "");
            } else {
                EXPECT_EQ(named(passed), 1) << diag_text();
                EXPECT_NE(err.find(passed), std::string::npos) << err;
            }
            if (con_->login) {
                EXPECT_EQ(vexa_logout(con_), 0);
            }
        }
    }
}

// A user with umask 002 keeps the service-name file in a 0775 home. The file is not
// read, and the login that could not use it says so in its error, after the
// connection error's own text (the service name tried as a host); the start-up has no
// diagnostics of its own and says it on standard error, console switch off.
TEST_F(LoginRefusal, CarelessHomeLoginShowsTheReason)
{
    const std::string etc = private_etc::enter();
    if (!etc.empty() && fs::exists("/etc/xq_svc.conf")) {
        GTEST_SKIP() << "this machine has /etc/xq_svc.conf and no private /etc: " << etc;
    }
    xqpeer::Peer& p = start_peer(xqpeer::Config{});
    const fs::path home = base_ / "home";
    fs::create_directory(home);
    ASSERT_EQ(chmod(home.c_str(), 0775), 0);
    write(home / "xq_svc.conf", "PROD=(" + addr(p) + ")\n", 0664);
    const std::string want = (home / "xq_svc.conf").string() +
                             ": service-name file not used: it lies in " + home.string() +
                             ", writable by group or others (mode 0775)";
    const std::string err = restart(home);
    EXPECT_NE(err.find(want), std::string::npos) << err;
    EXPECT_EQ(login("PROD"), -1);
    EXPECT_EQ(diag_code(), -70028);
    EXPECT_EQ(diag_text().rfind("Create SOCKET connection failure; ", 0), 0u) << diag_text();
    EXPECT_EQ(named(want), 1) << diag_text();
    // The next login says it again, and once.
    EXPECT_EQ(login("PROD"), -1);
    EXPECT_EQ(named(want), 1) << diag_text();
    // Mended, the service is found again once the file changes.
    ASSERT_EQ(chmod(home.c_str(), 0755), 0);
    ASSERT_EQ(chmod((home / "xq_svc.conf").c_str(), 0644), 0);
    restart(home);
    EXPECT_EQ(login("PROD"), 0) << diag_text();
    EXPECT_EQ(con_->diag.count, 0) << diag_text();
}

// The same careless home under a name that holds an escape sequence and a line
// end: wherever the reason lands, on standard error, in the login's record and in
// the event log, the name's control characters are shown escaped, so it neither
// moves the terminal nor forges a line of the log.
TEST_F(LoginRefusal, AReasonShowsTheControlCharactersOfAName)
{
    const std::string etc = private_etc::enter();
    if (!etc.empty() && fs::exists("/etc/xq_svc.conf")) {
        GTEST_SKIP() << "this machine has /etc/xq_svc.conf and no private /etc: " << etc;
    }
    xqpeer::Peer& p = start_peer(xqpeer::Config{});
    const fs::path home = base_ / "home\x1b[2J\nxq: FORGED";
    const std::string shown = (base_ / "home\\x1b[2J\\x0axq: FORGED").string();
    fs::create_directory(home);
    ASSERT_EQ(chmod(home.c_str(), 0775), 0);
    write(home / "xq_svc.conf", "PROD=(" + addr(p) + ")\n", 0664);
    const fs::path logs = base_ / "elog";
    fs::create_directory(logs);
    elog_dll_set_log_dir(logs.c_str());
    const std::string want = shown + "/xq_svc.conf: service-name file not used: it lies in " +
                             shown + ", writable by group or others (mode 0775)";
    const std::string err = restart(home);
    EXPECT_EQ(login("PROD"), -1);
    elog_dll_set_log_dir(nullptr);
    EXPECT_NE(err.find(want + "\n"), std::string::npos) << err;
    EXPECT_EQ(named(want), 1) << diag_text();
    std::string logged;
    for (const fs::directory_entry& e : fs::directory_iterator(logs)) {
        std::ifstream in(e.path(), std::ios::binary);
        logged +=
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(logged.find(want + "\n"), std::string::npos) << logged;
    for (const std::string& where : {err, diag_text(), logged}) {
        EXPECT_EQ(where.find('\x1b'), std::string::npos) << where;
        EXPECT_EQ(where.find("\nxq: FORGED"), std::string::npos) << where;
    }
}

// A 0644 file in a 0777 folder whose path is long: the reason after "it" names the
// folder and says what is wrong with it, whole, wherever it lands (standard error,
// the login's record, the event log). At 150 characters the text holds every name
// whole; a folder of 250 characters, 40 of them escapes that show 4 bytes each,
// gives way around "..." in the reason and in front of it, never inside an escape,
// so the text still fits its room.
TEST_F(LoginRefusal, ALongFolderKeepsTheWholeReason)
{
    const std::string etc = private_etc::enter();
    if (!etc.empty() && fs::exists("/etc/xq_svc.conf")) {
        GTEST_SKIP() << "this machine has /etc/xq_svc.conf and no private /etc: " << etc;
    }
    xqpeer::Peer& p = start_peer(xqpeer::Config{});
    const std::string what = ", writable by group or others (mode 0777)";
    for (size_t escapes : {size_t{0}, size_t{40}}) {
        const size_t len = escapes == 0 ? 150 : 250;
        SCOPED_TRACE(len);
        const size_t left = len - base_.string().size() - 2;
        const size_t g = left - left / 2 - escapes;
        const fs::path top = base_ / std::string(left / 2, 'f');
        const fs::path home =
            top / (std::string(g - 10, 'g') + std::string(escapes, '\x1b') + std::string(10, 'g'));
        ASSERT_EQ(home.string().size(), len);
        fs::create_directories(home);
        ASSERT_EQ(chmod(home.c_str(), 0777), 0);
        write(home / "xq_svc.conf", "PROD=(" + addr(p) + ")\n", 0644);
        const fs::path logs = base_ / "elog";
        fs::create_directory(logs);
        elog_dll_set_log_dir(logs.c_str());
        const std::string err = restart(home);
        EXPECT_EQ(login("PROD"), -1);
        elog_dll_set_log_dir(nullptr);
        std::string logged;
        for (const fs::directory_entry& e : fs::directory_iterator(logs)) {
            std::ifstream in(e.path(), std::ios::binary);
            logged +=
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        fs::remove_all(logs);
        fs::remove_all(top);
        const std::string said = ": service-name file not used: it lies in ";
        std::string want = (home / "xq_svc.conf").string() + said + home.string() + what;
        if (escapes > 0) {
            // The line as it stands on standard error, checked for its shape.
            const size_t end = err.find(std::string(10, 'g') + what + "\n");
            ASSERT_NE(end, std::string::npos) << err;
            want = err.substr(0, end + 10 + what.size());
            EXPECT_LE(want.size(), size_t{OS_REFUSAL_TEXT_SIZE - 1});
            EXPECT_EQ(want.rfind(base_.string() + "/fff", 0), 0u) << want;
            const size_t at = want.find(said + base_.string() + "/fff");
            ASSERT_NE(at, std::string::npos) << want;
            EXPECT_NE(want.rfind("...", at), std::string::npos) << want;
            EXPECT_NE(want.find("...", at), std::string::npos) << want;
            EXPECT_EQ(want.find('\x1b'), std::string::npos);
            for (size_t b = want.find('\\'); b != std::string::npos; b = want.find('\\', b + 1)) {
                EXPECT_EQ(want.compare(b, 4, "\\x1b"), 0) << want;
            }
        }
        EXPECT_NE(err.find(want + "\n"), std::string::npos) << err;
        EXPECT_EQ(named(want), 1) << diag_text();
        EXPECT_NE(logged.find(want + "\n"), std::string::npos) << logged;
    }
}

// The user's own link at the name (a dotfile manager's) is followed and the file
// it leads to read; the same link given to another user is refused and named.
TEST_F(LoginRefusal, OwnLinkToTheServiceFileIsFollowed)
{
    const std::string etc = private_etc::enter();
    if (!etc.empty() && fs::exists("/etc/xq_svc.conf")) {
        GTEST_SKIP() << "this machine has /etc/xq_svc.conf and no private /etc: " << etc;
    }
    xqpeer::Peer& p = start_peer(xqpeer::Config{});
    const fs::path dots = base_ / "dotfiles", home = base_ / "home";
    fs::create_directory(dots);
    fs::create_directory(home);
    write(dots / "xq_svc.conf", "PROD=(" + addr(p) + ")\n", 0644);
    fs::create_symlink("../dotfiles/xq_svc.conf", home / "xq_svc.conf");
    EXPECT_EQ(restart(home), "");
    EXPECT_EQ(login("PROD"), 0) << diag_text();
    EXPECT_EQ(vexa_logout(con_), 0);

    if (lchown((home / "xq_svc.conf").c_str(), planted::kOtherUid, planted::kOtherUid) != 0) {
        GTEST_SKIP() << "giving a link to another user needs root";
    }
    const std::string err = restart(home);
    EXPECT_EQ(login("PROD"), -1);
    const std::string want =
        (home / "xq_svc.conf").string() + ": service-name file not used: it is a link of uid 65534";
    EXPECT_EQ(named(want), 1) << diag_text();
    EXPECT_NE(err.find(want), std::string::npos) << err;
}

// XQ_SVC_PATH names the user's folder by a path of more than 256 characters: the
// value is ignored and the system's file read instead, and the start-up says so
// on standard error and the login that went without the user's file says so
// beside its error. At 256 characters the folder's file is read.
TEST_F(LoginRefusal, ALongServicePathIsNamedAndIgnored)
{
    const std::string etc = private_etc::enter();
    if (!etc.empty() && fs::exists("/etc/xq_svc.conf")) {
        GTEST_SKIP() << "this machine has /etc/xq_svc.conf and no private /etc: " << etc;
    }
    xqpeer::Peer& p = start_peer(xqpeer::Config{});
    for (size_t len : {size_t{256}, size_t{257}, size_t{300}}) {
        SCOPED_TRACE(len);
        // base_/aaa.../bbb... of len characters.
        const size_t left = len - base_.string().size() - 2;
        const fs::path home =
            base_ / std::string(left / 2, 'a') / std::string(left - left / 2, 'b');
        ASSERT_EQ(home.string().size(), len);
        fs::create_directories(home);
        write(home / "xq_svc.conf", "PROD=(" + addr(p) + ")\n", 0644);
        const std::string want = ": XQ_SVC_PATH not used: it has " + std::to_string(len) +
                                 " characters, more than the 256 a folder name may have; "
                                 "/etc/xq_svc.conf is read instead";
        const std::string err = restart(home);
        if (len <= 256) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(login("PROD"), 0) << diag_text();
            EXPECT_EQ(vexa_logout(con_), 0);
        } else {
            // One line, the value shown first, shortened to fit the text.
            ASSERT_NE(err.find(want + "\n"), std::string::npos) << err;
            EXPECT_EQ(err.find(want, err.find(want) + 1), std::string::npos) << err;
            EXPECT_EQ(err.rfind(base_.string(), 0), 0u) << err;
            EXPECT_EQ(login("PROD"), -1);
            EXPECT_EQ(diag_code(), -70028);
            const std::string all = diag_text();
            EXPECT_NE(all.find(want), std::string::npos) << all;
        }
        fs::remove_all(base_ / std::string(left / 2, 'a'));
    }
}
