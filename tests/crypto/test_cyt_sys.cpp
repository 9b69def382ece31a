// Start-up and shut-down counting, the plug-in directory of a start-up, random
// numbers, and libcrypto's thread callbacks.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "../support/other_user.h"
#include "svc_test_util.h"
#include "xq/cyt.h"
#include "xq/err.h"
#include "xq/os_safe.h"

using namespace cyt_test;
using namespace svc_test;

namespace {

TEST(CytSys, CountedStartUpLoadsAndUnloadsOnce)
{
    TempDir home;
    stage_plugins(home.path() / "bin" / "external_crypto_libs", {1});
    EnvGuard env("XQ_HOME", home.path().c_str());
    cyt_ssl_lib_destroy();
    ASSERT_EQ(cyt_get_g_cyt_inited(), 0);

    ASSERT_EQ(cyt_sys_init(nullptr), 0);
    EXPECT_EQ(cyt_get_g_cyt_inited(), 1);
    EXPECT_NE(cyt_get_ssl_lib()->handle, nullptr);
    const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    EXPECT_EQ(reg->loaded, 1);
    EXPECT_EQ(reg->n_cryptos, 1);
    EXPECT_NE(cyt_find_cipher_by_id(5000), nullptr);
    EXPECT_EQ(cyt_get_state(), 0);
    EXPECT_EQ(cyt_set_state(4), 1);

    // A second start-up only counts; so does the first shut-down.
    ASSERT_EQ(cyt_sys_init(nullptr), 0);
    EXPECT_EQ(cyt_get_g_cyt_inited(), 2);
    EXPECT_EQ(reg->n_cryptos, 1);
    EXPECT_EQ(cyt_get_state(), 4);
    cyt_sys_destroy(nullptr);
    EXPECT_EQ(cyt_get_g_cyt_inited(), 1);
    EXPECT_NE(cyt_get_ssl_lib()->handle, nullptr);
    EXPECT_NE(cyt_find_cipher_by_id(5000), nullptr);

    cyt_sys_destroy(nullptr);
    EXPECT_EQ(cyt_get_g_cyt_inited(), 0);
    EXPECT_EQ(cyt_get_ssl_lib()->handle, nullptr);
    EXPECT_EQ(reg->loaded, 0);
    EXPECT_EQ(reg->n_cryptos, 0);
    EXPECT_EQ(reg->cryptos.first, nullptr);
    EXPECT_EQ(cyt_get_state(), 0);
    // Without a start-up a shut-down changes nothing.
    cyt_sys_destroy(nullptr);
    EXPECT_EQ(cyt_get_g_cyt_inited(), 0);

    // A server start-up with an environment brings the key-set cache along.
    xqenv env_rec;
    xqenv_init(&env_rec);
    ASSERT_EQ(cyt_sys_init(&env_rec), 0);
    cyt_key_set ks;
    const uint8_t key[32] = {7};
    {
        ModeGuard legacy(CYT_ENC_LEGACY);
        ASSERT_EQ(cyt_gen_key_set(&env_rec, 2050, key, 32, &ks, CYT_DIR_ENCRYPT, 0), 1);
        EXPECT_EQ(cyt_cache_get_keyset(2050, key, 32, CYT_DIR_ENCRYPT, &ks), 1);
    }
    cyt_sys_destroy(&env_rec);
    EXPECT_EQ(cyt_cache_get_keyset(2050, key, 32, CYT_DIR_ENCRYPT, &ks), 0);
    load_real();
}

TEST(CytSys, StartUpWithoutPluginDirectory)
{
    TempDir home;
    EnvGuard env("XQ_HOME", home.path().c_str());
    cyt_ssl_lib_destroy();
    ASSERT_EQ(cyt_sys_init(nullptr), 0);
    EXPECT_EQ(cyp_get_external_ciphers()->loaded, 0);
    EXPECT_EQ(cyt_find_cipher_by_id(5000), nullptr);
    cyt_sys_destroy(nullptr);
    EXPECT_EQ(cyt_get_g_cyt_inited(), 0);
    load_real();
}

// The plug-ins a service-name file's CIPHER_PATH names run in this process: they
// are loaded only when the file, the folder and each plug-in file can be changed by
// no one but the user or root, and none of them is a link at its name. A refused file is
// not read at all; a refused folder or plug-in is not used; the event log names it
// with the reason.
TEST(CytSys, PluginsOfTheServiceFileNeedTrust)
{
    enum Plug { kPlain, kLink, kOthers };
    struct Case {
        const char* name;
        fs::perms file;
        bool link;
        fs::perms folder;
        fs::perms plugin;
        Plug plug;
        int32_t n_cryptos;
        const char* logged;  // after the file's or the plug-in's path
    };
    const fs::perms rw = fs::perms(0644), gw = fs::perms(0664), ww = fs::perms(0666);
    const fs::perms dir_ok = fs::perms(0755), dir_ww = fs::perms(0777), so = fs::perms(0755);
    const Case cases[] = {
        {"the user's file, folder and plug-in", rw, false, dir_ok, so, kPlain, 1, nullptr},
        {"world-writable file", ww, false, dir_ok, so, kPlain, 0,
         ": service-name file not used: it is writable by group or others (mode 0666)"},
        {"group-writable file", gw, false, dir_ok, so, kPlain, 0,
         ": service-name file not used: it is writable by group or others (mode 0664)"},
        {"the user's link to the user's file", rw, true, dir_ok, so, kPlain, 1, nullptr},
        {"the user's link to a world-writable file", ww, true, dir_ok, so, kPlain, 0,
         ": service-name file not used: it is writable by group or others (mode 0666)"},
        {"world-writable folder", rw, false, dir_ww, so, kPlain, 0, ": CIPHER_PATH=("},
        {"world-writable plug-in", rw, false, dir_ok, ww, kPlain, 0,
         ": plug-in not loaded: it is writable by group or others (mode 0666)"},
        {"link to the user's plug-in", rw, false, dir_ok, so, kLink, 0,
         ": plug-in not loaded: it is a symbolic link"},
        {"another user's plug-in", rw, false, dir_ok, so, kOthers, 0,
         ": plug-in not loaded: it is owned by uid 65534"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plug == kOthers && geteuid() != 0) {
            GTEST_LOG_(INFO) << "skipped: making another user's file needs root (chown)";
            continue;
        }
        TempDir home, conf, plugins, elsewhere;
        const fs::path dir = plugins.path() / "p";
        stage_plugins(dir, {1});
        const fs::path plugin = dir / plugin_file(1);
        if (c.plug == kLink) {
            fs::rename(plugin, elsewhere.path() / plugin_file(1));
            fs::permissions(elsewhere.path() / plugin_file(1), c.plugin);
            fs::create_symlink(elsewhere.path() / plugin_file(1), plugin);
        } else {
            fs::permissions(plugin, c.plugin);
        }
        if (c.plug == kOthers) {
            ASSERT_EQ(chown(plugin.c_str(), 65534, 65534), 0);
        }
        fs::permissions(dir, c.folder);
        const fs::path real = conf.path() / (c.link ? "real.conf" : "xq_svc.conf");
        std::ofstream(real) << "CIPHER_PATH=(" << dir.string() << ")\n";
        fs::permissions(real, c.file);
        if (c.link) {
            fs::create_symlink(real, conf.path() / "xq_svc.conf");
        }
        EnvGuard h("XQ_HOME", home.path().c_str());
        EnvGuard svc("XQ_SVC_PATH", conf.path().c_str());
        LogCapture log;
        cyt_ssl_lib_destroy();
        ASSERT_EQ(cyt_sys_init(nullptr), 0);
        EXPECT_EQ(cyp_get_external_ciphers()->n_cryptos, c.n_cryptos);
        if (c.logged != nullptr) {
            // The plug-in is named as found in the folder.
            const std::string named = c.plug != kPlain || c.plugin != so
                                          ? plugin_file(1)
                                          : (conf.path() / "xq_svc.conf").string();
            EXPECT_TRUE(log.has(named + c.logged)) << log.text();
        }
        cyt_sys_destroy(nullptr);
        EXPECT_EQ(cyt_get_g_cyt_inited(), 0);
    }
    load_real();
}

// A refused CIPHER_PATH is named with its whole reason however long the paths in
// it: a shared folder on the way, and a folder path too long to use, which is
// named on standard error and in the event log once as well. Either way the
// start-up loads from the default folder instead; a folder path that leaves room
// for the plug-ins' names is used.
TEST(CytSys, ARefusedCipherPathKeepsItsWholeReason)
{
    struct Case {
        const char* name;
        size_t shared;  // the length of the 0777 folder on the way, or 0
        size_t len;  // the length of CIPHER_PATH
        const char* reason;  // the end of the line, or "" when none is said
        int variant;  // the plug-in loaded: 1 from CIPHER_PATH, 2 from the default
    };
    const Case cases[] = {
        {"a shared folder on a path of 150", 150, 152, ", writable by group or others (mode 0777)",
         2},
        {"a shared folder on a path of 240", 240, 242, ", writable by group or others (mode 0777)",
         2},
        {"a folder path of 331", 0, 331,
         ") not used: the folder has 331 characters, more than the 255 a plug-in folder may "
         "have; plug-ins are looked for in ",
         2},
        {"a folder path of 256", 0, 256,
         ") not used: the folder has 256 characters, more than the 255 a plug-in folder may "
         "have; plug-ins are looked for in ",
         2},
        {"a folder path of 240", 0, 240, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir base, home, conf;
        fs::permissions(base.path(), fs::perms(0755));
        stage_plugins(home.path() / "bin" / "external_crypto_libs", {2});
        // base/aaa.../bbb... of the length asked, each name within a folder's limit.
        auto path_of = [&](size_t len) {
            const size_t left = len - base.path().string().size() - 2;
            return base.path() / std::string(left / 2, 'a') / std::string(left - left / 2, 'b');
        };
        fs::path dir = path_of(c.len);
        if (c.shared != 0) {
            const fs::path shared = path_of(c.shared);
            fs::create_directories(shared);
            ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
            dir = shared / "p";
        }
        ASSERT_EQ(dir.string().size(), c.len);
        stage_plugins(dir, {1});
        const fs::path file = conf.path() / "xq_svc.conf";
        std::ofstream(file) << "CIPHER_PATH=(" << dir.string() << ")\n";
        EnvGuard h("XQ_HOME", home.path().c_str());
        EnvGuard svc("XQ_SVC_PATH", conf.path().c_str());
        LogCapture log;
        cyt_ssl_lib_destroy();
        testing::internal::CaptureStderr();
        ASSERT_EQ(cyt_sys_init(nullptr), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        cyt_ext_ciphers* reg = cyp_get_external_ciphers();
        ASSERT_EQ(reg->n_cryptos, 1);
        EXPECT_EQ(static_cast<cyt_crypto*>(reg->cryptos.first->item)->file_name,
                  plugin_file(c.variant));
        cyt_sys_destroy(nullptr);
        if (c.reason[0] == '\0') {
            EXPECT_EQ(err, "");
            continue;
        }
        // One line, the same on standard error and in the event log, within the
        // text's room, the paths in it shortened around "..." only where they must.
        const std::string head = file.string() + ": CIPHER_PATH=(";
        ASSERT_EQ(err.rfind(head, 0), 0u) << err;
        ASSERT_EQ(err.find('\n'), err.size() - 1) << err;
        const std::string line = err.substr(0, err.size() - 1);
        EXPECT_LE(line.size(), size_t{OS_REFUSAL_TEXT_SIZE - 1});
        EXPECT_TRUE(log.has(line + "\n")) << log.text();
        if (c.shared == 0) {
            const std::string instead =
                (home.path() / "bin" / "external_crypto_libs").string() + " instead";
            EXPECT_EQ(line.substr(line.size() - instead.size()), instead) << line;
            EXPECT_NE(line.find(c.reason), std::string::npos) << line;
            EXPECT_NE(line.find("..."), std::string::npos) << line;
            continue;
        }
        const std::string shared = path_of(c.shared).string();
        const std::string whole =
            head + dir.string() + ") not used: the folder lies in " + shared + c.reason;
        if (whole.size() < OS_REFUSAL_TEXT_SIZE) {
            EXPECT_EQ(line, whole);
            continue;
        }
        const std::string end = c.reason;
        EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
        const size_t lies = line.find(") not used: the folder lies in " + base.path().string());
        ASSERT_NE(lies, std::string::npos) << line;
        EXPECT_NE(line.find("..."), std::string::npos) << line;
        EXPECT_NE(line.find("...", lies), std::string::npos) << line;
    }
    load_real();
}

// A CIPHER_PATH naming another user's link in a shared folder loads nothing from
// where the link leads, however fast that user turns it between a root folder with
// a harmless plug-in and a folder of their own with a plug-in of the same name: the
// link is judged where it stands, and the plug-in loaded is the file judged. A
// folder named directly still loads its plug-in.
TEST(CytSys, SwappedPluginFolderLinkLoadsNothingOfTheirs)
{
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    GTEST_LOG_(INFO) << "fs.protected_symlinks=" << other_user::protected_symlinks();
    constexpr int kLogins = 200;
    for (const other_user::Shared& sh : other_user::kShared) {
        SCOPED_TRACE(sh.name);
        TempDir base, home;
        fs::permissions(base.path(), fs::perms(0755));
        const fs::path pub = base.path() / "pub", ours = base.path() / "ours";
        const fs::path theirs = base.path() / "theirs", conf = base.path() / "conf";
        const fs::path marks = base.path() / "marks";
        for (const fs::path& d : {pub, ours, theirs, conf}) {
            fs::create_directory(d);
            fs::permissions(d, fs::perms(0755));
        }
        ASSERT_EQ(chmod(pub.c_str(), sh.mode), 0);
        fs::copy_file(XQ_TEST_MARK_TRUSTED, ours / "plug.so");
        fs::copy_file(XQ_TEST_MARK_UNTRUSTED, theirs / "plug.so");
        ASSERT_TRUE(other_user::give(theirs / "plug.so", 0755));
        ASSERT_TRUE(other_user::give(theirs, 0755));
        EnvGuard h("XQ_HOME", home.path().c_str());
        EnvGuard svc("XQ_SVC_PATH", conf.c_str());
        EnvGuard mark("XQ_TEST_MARK_FILE", marks.c_str());
        LogCapture log;
        auto login = [&] {
            cyt_ssl_lib_destroy();
            ASSERT_EQ(cyt_sys_init(nullptr), 0);
            cyt_sys_destroy(nullptr);
        };
        {
            std::ofstream(conf / "xq_svc.conf") << "CIPHER_PATH=(" << ours.string() << ")\n";
        }
        login();
        EXPECT_EQ(other_user::count_marks(marks, "trusted"), 1);

        {
            std::ofstream(conf / "xq_svc.conf")
                << "CIPHER_PATH=(" << (pub / "link").string() << ")\n";
        }
        {
            other_user::LinkSwapper swap(pub / "link", ours, theirs);
            ASSERT_TRUE(swap.running());
            for (int i = 0; i < kLogins; i++) {
                login();
            }
        }
        EXPECT_EQ(other_user::count_marks(marks, "untrusted"), 0) << "in " << kLogins << " logins";
        GTEST_LOG_(INFO) << sh.name << ": their plug-in loaded in "
                         << other_user::count_marks(marks, "untrusted") << " of " << kLogins
                         << " logins";
    }
    load_real();
}

TEST(CytSys, RandomBytes)
{
    ensure_loaded();
    uint8_t buf[64];
    memset(buf, 0xEE, sizeof(buf));
    EXPECT_EQ(cyt_rand_bytes(nullptr, buf, 0), 0);
    EXPECT_EQ(cyt_rand_bytes(nullptr, buf, -5), 0);
    EXPECT_EQ(buf[0], 0xEE);
    // A provider no plug-in carries still gets libcrypto's bytes.
    EXPECT_EQ(cyt_rand_bytes("no-such-provider", buf, 64), 1);
    uint8_t other[64];
    EXPECT_EQ(cyt_rand_bytes(nullptr, other, 64), 1);
    EXPECT_NE(memcmp(buf, other, 64), 0);
    // Seeding takes any bytes.
    cyt_rand_seed(buf, 19);
    cyt_rand_add(buf, 8, 2.0);

    Plugins plugins{1};
    memset(buf, 0, sizeof(buf));
    EXPECT_EQ(cyt_rand_bytes("TestCrypto", buf, 16), 7);
    EXPECT_EQ(Bytes(buf, buf + 17), Bytes({0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
                                           0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0}));
    EXPECT_EQ(cyt_rand_bytes("", buf, 16), 1);
}

TEST(CytSys, RandomBytesWithoutLibcrypto)
{
    cyt_ssl_lib_destroy();
    uint8_t buf[8];
    EXPECT_EQ(cyt_rand_bytes(nullptr, buf, 8), 0);
    load_real();
}

// A libcrypto before 1.1, as far as its thread support goes.
namespace old_lib {
int g_locks = 4;
void (*g_locking)(int, int, const char*, int) = nullptr;
void (*g_threadid)(void*) = nullptr;
unsigned long (*g_id)(void) = nullptr;
unsigned long g_numeric = 0;
int
num_locks()
{
    return g_locks;
}
void
set_locking(void (*fn)(int, int, const char*, int))
{
    g_locking = fn;
}
int
set_threadid(void (*fn)(void*))
{
    g_threadid = fn;
    return 1;
}
void
set_id(unsigned long (*fn)(void))
{
    g_id = fn;
}
void
set_numeric(void* id, unsigned long v)
{
    (void)id;
    g_numeric = v;
}
}  // namespace old_lib

class SlotGuard {
public:
    SlotGuard() : saved_(*cyt_get_ssl_lib()) {}
    ~SlotGuard() { *cyt_get_ssl_lib() = saved_; }

private:
    cyt_lib saved_;
};

TEST(CytSys, ThreadCallbacksOnlyWhenLibcryptoAsks)
{
    ensure_loaded();
    // libcrypto 3: nothing to install.
    EXPECT_EQ(cyt_multi_thread_setup(), 0);
    EXPECT_EQ(cyt_multi_thread_cleanup(), 0);

    for (bool with_threadid : {true, false}) {
        SCOPED_TRACE(with_threadid);
        SlotGuard guard;
        cyt_lib* lib = cyt_get_ssl_lib();
        lib->CRYPTO_num_locks = old_lib::num_locks;
        lib->CRYPTO_set_locking_callback = old_lib::set_locking;
        lib->CRYPTO_THREADID_set_callback = with_threadid ? old_lib::set_threadid : nullptr;
        lib->CRYPTO_set_id_callback = old_lib::set_id;
        lib->CRYPTO_THREADID_set_numeric = old_lib::set_numeric;
        ASSERT_EQ(cyt_multi_thread_setup(), 0);
        ASSERT_NE(old_lib::g_locking, nullptr);
        if (with_threadid) {
            ASSERT_NE(old_lib::g_threadid, nullptr);
            old_lib::g_threadid(nullptr);
            EXPECT_EQ(old_lib::g_numeric, static_cast<unsigned long>(os_thread_self_id()));
        } else {
            ASSERT_NE(old_lib::g_id, nullptr);
            EXPECT_EQ(old_lib::g_id(), static_cast<unsigned long>(os_thread_self_id()));
        }
        // Each lock index is a mutex: two threads counting under lock 2 lose nothing.
        int counter = 0;
        auto work = [&] {
            for (int i = 0; i < 2000; i++) {
                old_lib::g_locking(1, 2, __FILE__, __LINE__);
                counter++;
                old_lib::g_locking(2, 2, __FILE__, __LINE__);
            }
        };
        std::thread t1(work);
        std::thread t2(work);
        t1.join();
        t2.join();
        EXPECT_EQ(counter, 4000);
        // Out-of-range indexes are ignored.
        old_lib::g_locking(1, 99, __FILE__, __LINE__);
        EXPECT_EQ(cyt_multi_thread_cleanup(), 0);
        EXPECT_EQ(old_lib::g_locking, nullptr);
        EXPECT_EQ(old_lib::g_threadid, nullptr);
        EXPECT_EQ(old_lib::g_id, nullptr);
        EXPECT_EQ(cyt_multi_thread_cleanup(), 0);
    }
}

}  // namespace
