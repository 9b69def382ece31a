// Crypto plug-ins: the load checks of libraries and ciphers, the directory choice
// and scan, and library lookup.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "svc_test_util.h"
#include "xq/cyt.h"

using namespace svc_test;

namespace {

// Loads prepared plug-in libraries and checks which libraries and ciphers reach the registry,
// which log line explains a refusal and which directory would be searched. A Plugins object fills
// the one shared registry when it is built and leaves it empty after its scope, so a test can
// compare exact counts. Where log text matters, a LogCapture is built before it. Other tests go
// without that helper and call the row checks, the directory choice, the scan or the loader
// directly.
struct CipherCase {
    cyt_cipher_id id;
    const char* name;
    bool accepted;
    const char* log;  // a line the load must write, or null
};

// A clash depends on what was accepted before: tp_xor is refused because names are compared
// without case and TP_XOR holds the name, and TP_SAMEID because 5000 is taken. Limits are tried
// from both sides: extend_size 256 passes and 257 is refused.
const CipherCase kCipherCases[] = {
    {5000, "TP_XOR", true, nullptr},
    {5001, "TP_SHA", true, nullptr},
    {5002, "TP_MAC", true, nullptr},
    {5003, "TP_STREAM", true, nullptr},
    {5004, "TP_ASYM", true, nullptr},
    {5005, "TP_EXTKEY16", true, nullptr},
    {5006, "TP_EXTKEY24", false,
     "load external cipher 'TP_EXTKEY24' (id:5006) in work mode(64) in file 'plug1.so' fail, "
     "blk_size(24) error"},
    {5007, "TP_STOREKEY", true, nullptr},
    {5008, "TP_TRANS", true, nullptr},
    {5009, "TP_KEYID", true, nullptr},
    {5010, "TP_PWDHASH", true, nullptr},
    {5011, "TP_UPDATE", true, nullptr},
    {5012, "TP_VORNMM", true, nullptr},
    {4999, "TP_LOWID", false,
     "Load external cipher 'TP_LOWID' (id:4999) in file 'plug1.so' failed. Id has been used."},
    {5013, "aes128_cbc", false,
     "Load external cipher 'aes128_cbc' (id:5013) in file 'plug1.so' failed. Name has been "
     "used."},
    {5014, "tp_xor", false,
     "Load external cipher 'tp_xor' (id:5014) in file 'plug1.so' failed. Name has been used."},
    {5000, "TP_SAMEID", false,
     "Load external cipher 'TP_SAMEID' (id:5000) in file 'plug1.so' failed. Name has been used."},
    {5015, "TP_EXT256", true, nullptr},
    {5016, "TP_EXT257", false,
     "Load external cipher 'TP_EXT257' (id:5016) in file 'plug1.so' failed. Extend_size must be "
     "less than or equal to 256."},
    {5019, "TP_SHA65", false,
     "load external cipher 'TP_SHA65' (id:5019) in work mode(0) in file 'plug1.so' fail, "
     "kh_size(65) error"},
    {5020, "TP_KEY256", true, nullptr},
    {5021, "TP_KEY257", false, "kh_size(257) error"},
    {5022, "TP_ECB", true, nullptr},
};

TEST(CytPlugin, EveryCipherCheckInOrder)
{
    // The capture has to stand before the plug-ins load, because the expected lines are written
    // while Plugins is being built.
    LogCapture log;
    Plugins plugins{1};
    const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    ASSERT_EQ(reg->n_cryptos, 1);
    EXPECT_EQ(reg->loaded, 1);
    for (const CipherCase& c : kCipherCases) {
        SCOPED_TRACE(c.name);
        const cyt_cipher* row = cyt_find_cipher_by_id(c.id);
        if (c.accepted) {
            // An assertion rather than an expectation, since the next lines read through the row.
            ASSERT_NE(row, nullptr);
            EXPECT_STREQ(row->name, c.name);
            EXPECT_NE(row->crypto, nullptr);
        } else {
            EXPECT_TRUE(is_rejected_name(c.name));
            // A refused cipher's id may still find a row: 5000 belongs to TP_XOR, so for TP_SAMEID
            // the differing name is what proves the refusal.
            if (row != nullptr) {
                EXPECT_STRNE(row->name, c.name);
            }
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(log.has(c.log)) << log.text();
        }
    }
    // The 128-character name passes, 129 characters are refused.
    EXPECT_NE(cyt_find_cipher_by_id(5017), nullptr);
    EXPECT_EQ(cyt_find_cipher_by_id(5018), nullptr);
    EXPECT_TRUE(log.has("failed. Cipher's name must be less than or equal to 128."));
    // Counts agree with the lists.
    EXPECT_EQ(reg->n_ciphers, 16);
    // The table has 15 accepted rows, and the 128-character name makes 16. It has 8 refused rows,
    // and the 129-character name makes 9. A cipher added to plug-in 1 changes one of these totals.
    EXPECT_EQ(reg->n_rejected, 9);
}

TEST(CytPlugin, RowFieldsComeFromInfoAndParameters)
{
    Plugins plugins{1};
    const cyt_cipher* ext = cyt_find_cipher_by_id(5005);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->work_mode, 64u);
    EXPECT_EQ(ext->blk_size, 16u);
    const cyt_cipher* asym = cyt_find_cipher_by_id(5004);
    ASSERT_NE(asym, nullptr);
    EXPECT_EQ(asym->kind, 3u);
    EXPECT_EQ(asym->asym_key_size, 128u);
    // The ids from here on are accepted in the table above, so their rows are read without a null
    // check.
    EXPECT_EQ(cyt_find_cipher_by_id(5015)->extend_size, 256u);
    EXPECT_EQ(cyt_find_cipher_by_id(5022)->work_mode, 1u);
    EXPECT_EQ(cyt_find_cipher_by_id(5010)->kh_size, 128u);
}

TEST(CytPlugin, LeastLibraryRefusesModesNeedingMore)
{
    LogCapture log;
    Plugins plugins{2};
    const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    ASSERT_EQ(reg->n_cryptos, 1);
    // The list nodes hold untyped items, hence the cast. The count asserted above guarantees that
    // a first node exists.
    const cyt_crypto* c = static_cast<const cyt_crypto*>(reg->cryptos.first->item);
    // A library without a name is still registered, with a null name and type 0.
    EXPECT_EQ(c->name, nullptr);
    EXPECT_EQ(c->type, 0);
    EXPECT_EQ(c->cipher_get_info_ex, nullptr);
    // One form of the info call is enough: the ciphers found below were loaded although the _ex
    // form is null.
    EXPECT_NE(c->cipher_get_info, nullptr);
    EXPECT_NE(cyt_find_cipher_by_id(5100), nullptr);
    EXPECT_NE(cyt_find_cipher_by_id(5105), nullptr);
    EXPECT_EQ(cyt_find_cipher_by_id(5102), nullptr);
    EXPECT_EQ(cyt_find_cipher_by_id(5103), nullptr);
    EXPECT_EQ(cyt_find_cipher_by_id(5104), nullptr);
    // Three ids are missing above but two lines are expected, because one of the three refusals
    // writes nothing.
    EXPECT_EQ(log.count("failed. No necessary functions."), 2u) << log.text();
    // The key-id refusal is silent.
    EXPECT_FALSE(log.has("TQ_KEYID"));
}

TEST(CytPlugin, LibraryRefusals)
{
    {
        // Same name (any case) and type as a registered library: the second goes.
        LogCapture log;
        // Each block has its own Plugins, so the registry is empty again before the next block
        // counts. Plug-in 1 must be registered first, as the later library is the one refused, and
        // its cipher 5200 goes with it.
        Plugins plugins{1, 3};
        EXPECT_EQ(cyp_get_external_ciphers()->n_cryptos, 1);
        EXPECT_EQ(cyt_find_cipher_by_id(5200), nullptr);
        EXPECT_TRUE(log.has("load external crypto 'testcrypto' in file 'plug3.so' fail, name or "
                            "id has been used."));
    }
    {
        // Same name, other type: both load; an id already accepted is refused.
        LogCapture log;
        // Name and type together identify a library, so type 2 may reuse the name of type 1.
        // Cipher ids are shared by both libraries, and 5000 stays with the one that came first.
        Plugins plugins{1, 4};
        EXPECT_EQ(cyp_get_external_ciphers()->n_cryptos, 2);
        EXPECT_NE(cyt_find_cipher_by_id(5300), nullptr);
        EXPECT_STREQ(cyt_find_cipher_by_id(5000)->name, "TP_XOR");
        EXPECT_TRUE(log.has("Load external cipher 'TS_SAMEID' (id:5000) in file 'plug4.so' "
                            "failed. Name has been used."));
        EXPECT_NE(cyt_find_crypto("testcrypto", 1), cyt_find_crypto("TESTCRYPTO", 2));
        EXPECT_EQ(cyt_find_crypto("TESTCRYPTO", 2)->type, 2);
    }
    {
        LogCapture log;
        Plugins plugins{5};
        // An over-long name refuses the whole library and is logged, unlike the missing entry
        // point below.
        EXPECT_EQ(cyp_get_external_ciphers()->n_cryptos, 0);
        EXPECT_TRUE(log.has("in file 'plug5.so' fail, name is too long."));
    }
    {
        // Without a required entry point the file is no plug-in; nothing is said.
        LogCapture log;
        Plugins plugins{6};
        EXPECT_EQ(cyp_get_external_ciphers()->n_cryptos, 0);
        EXPECT_EQ(cyt_find_cipher_by_id(5500), nullptr);
        EXPECT_FALSE(log.has("plug6.so"));
    }
}

TEST(CytPlugin, FindCryptoByNameAndType)
{
    EXPECT_EQ(cyt_find_crypto("TESTCRYPTO", 1), nullptr);  // nothing loaded
    Plugins plugins{1};
    // The name matches in any case but the type must be equal: the same name with type 2 finds
    // nothing below.
    const cyt_crypto* c = cyt_find_crypto("TestCrypto", 1);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->file_name, "plug1.so");
    EXPECT_EQ(cyt_find_crypto("TESTCRYPTO", 2), nullptr);
    EXPECT_EQ(cyt_find_crypto("", 1), nullptr);
    EXPECT_EQ(cyt_find_crypto(nullptr, 1), nullptr);
    // The answer is 0 when the name and type are taken and 1 when they are free. A null name
    // counts as free, which fits the nameless library that loads above.
    EXPECT_EQ(cyt_check_external_crypto_info("testcrypto", 1), 0);
    EXPECT_EQ(cyt_check_external_crypto_info("testcrypto", 2), 1);
    EXPECT_EQ(cyt_check_external_crypto_info(nullptr, 1), 1);
}

TEST(CytPlugin, FreeEmptiesRegistry)
{
    {
        // Leaving this block frees both libraries; everything below looks at what remains.
        Plugins plugins{1, 4};
    }
    // The registry itself outlives its contents, so its pointer stays usable after the plug-ins
    // are gone. The refused names are dropped too and cannot leak into the next load.
    const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    EXPECT_EQ(reg->n_cryptos, 0);
    EXPECT_EQ(reg->n_ciphers, 0);
    EXPECT_EQ(reg->n_rejected, 0);
    EXPECT_EQ(reg->loaded, 0);
    EXPECT_EQ(reg->cryptos.first, nullptr);
    EXPECT_EQ(reg->ciphers.first, nullptr);
    EXPECT_EQ(reg->rejected.first, nullptr);
    EXPECT_EQ(cyt_find_cipher_by_id(5000), nullptr);
}

TEST(CytPlugin, RowChecksStandAlone)
{
    // The checks read nothing but the row's own fields here, so a zeroed row without a library is
    // enough.
    cyt_cipher row{};
    row.kind = 1;
    row.work_mode = 64;
    // In mode 64 the block size decides. 24 is the value that gets TP_EXTKEY24 refused in the load
    // test.
    for (uint32_t blk : {0u, 3u, 24u}) {
        row.blk_size = blk;
        EXPECT_EQ(cyt_check_external_work_mode(&row), 0) << blk;
    }
    for (uint32_t blk : {1u, 8u, 16u}) {
        row.blk_size = blk;
        EXPECT_EQ(cyt_check_external_work_mode(&row), 1) << blk;
    }
    // The same 24 passes in mode 2, so the block size rule belongs to particular modes.
    row.work_mode = 2;
    row.blk_size = 24;
    EXPECT_EQ(cyt_check_external_work_mode(&row), 1);

    // The key or hash size limit depends on kind and mode. Kind 4 takes 64 but not 65 in mode 0,
    // yet takes 128 in mode 68; kind 1 takes 256 but not 257; kind 9 passes even with 9999.
    struct KhCase {
        uint32_t kind, mode, kh;
        int32_t ok;
    } cases[] = {{1, 0, 256, 1}, {1, 0, 257, 0}, {2, 0, 257, 0},  {3, 0, 257, 0}, {4, 0, 64, 1},
                 {4, 0, 65, 0},  {5, 0, 65, 0},  {4, 68, 128, 1}, {9, 0, 9999, 1}};
    for (const KhCase& c : cases) {
        row.kind = c.kind;
        row.work_mode = c.mode;
        row.kh_size = c.kh;
        EXPECT_EQ(cyt_check_external_kh_size(&row), c.ok) << c.kind << "/" << c.kh;
    }
}

TEST(CytPlugin, DirectoryChoice)
{
    TempDir home;
    fs::path bin_dir = home.path() / "bin" / "external_crypto_libs";
    fs::path own = home.path() / "own";
    fs::create_directories(bin_dir);
    fs::create_directories(own);
    const std::string h = home.path().string();
    char out[OS_PATH_BUF_SIZE];
    {
        EnvGuard env("XQ_HOME", h.c_str());
        struct DirCase {
            std::string cipher_path;
            // Tells a null path from a given one, which the string alone cannot express. A given
            // directory comes back with one trailing '/', the home's own without it.
            bool given;
            std::string want;
        } cases[] = {
            {own.string() + "/", true, own.string() + "/"},
            {own.string() + "\\", true, own.string() + "/"},
            {own.string(), true, own.string() + "/"},
            // A missing directory falls back to the home's one, never the default.
            {h + "/missing", true, bin_dir.string()},
            // Relative names lie under the home.
            {"own", true, h + "/own/"},
            {"", false, bin_dir.string()},
        };
        for (const DirCase& c : cases) {
            SCOPED_TRACE(c.cipher_path);
            ASSERT_EQ(cyt_get_external_lib_dir(c.given ? c.cipher_path.c_str() : nullptr, out,
                                               sizeof(out)),
                      1);
            EXPECT_EQ(std::string(out), c.want);
        }
        // With both directories present, a null path now picks the one directly under the home,
        // while a given but missing path still falls back to the one under bin.
        fs::create_directories(home.path() / "external_crypto_libs");
        ASSERT_EQ(cyt_get_external_lib_dir(nullptr, out, sizeof(out)), 1);
        EXPECT_EQ(std::string(out), h + "/external_crypto_libs");
        // The home given with its own trailing '/'.
        EnvGuard slash("XQ_HOME", (h + "/").c_str());
        // The joined path must not gain a double '/' from the home's trailing one.
        ASSERT_EQ(cyt_get_external_lib_dir("absent", out, sizeof(out)), 1);
        EXPECT_EQ(std::string(out), bin_dir.string());
        // Eight bytes cannot hold the path: the call fails instead of returning a shortened
        // directory.
        EXPECT_EQ(cyt_get_external_lib_dir(own.c_str(), out, 8), 0);
    }
    {
        // Without a home no relative directory is searched: the working directory
        // would choose the code loaded.
        EnvGuard env("XQ_HOME", nullptr);
        EXPECT_EQ(cyt_get_external_lib_dir(nullptr, out, sizeof(out)), 0);
        EXPECT_EQ(cyt_get_external_lib_dir("own", out, sizeof(out)), 0);
        // An absolute path needs no home and still works.
        ASSERT_EQ(cyt_get_external_lib_dir(own.c_str(), out, sizeof(out)), 1);
        EXPECT_EQ(std::string(out), own.string() + "/");
    }
}

TEST(CytPlugin, DirectoryScanTakesOnlySharedLibraries)
{
    cyt_test::ensure_loaded();
    LogCapture log;
    TempDir dir;
    stage_plugins(dir.path(), {1});
    // Three entries that must not count as libraries: a wrong ending, a right ending with wrong
    // content, and a directory with the right ending.
    std::ofstream(dir.path() / "readme.txt") << "not a library";
    std::ofstream(dir.path() / "broken.so") << "not a library either";
    fs::create_directories(dir.path() / "sub.so");
    cyt_load_external_lib_dir(dir.path().c_str());
    const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    EXPECT_EQ(reg->n_cryptos, 1);
    EXPECT_EQ(reg->loaded, 1);
    EXPECT_NE(cyt_find_cipher_by_id(5000), nullptr);
    // The ending got broken.so as far as being opened, so its failure is logged.
    EXPECT_TRUE(log.has("fail to load " + (dir.path() / "broken.so").string())) << log.text();
    // No Plugins object cleans up here, and the flag checks below need an empty registry.
    cyt_free_external_libs();

    // A directory without plug-ins leaves the flag down.
    TempDir empty;
    cyt_load_external_lib_dir(empty.path().c_str());
    EXPECT_EQ(reg->loaded, 0);
    // A missing directory ends like an empty one, with nothing loaded.
    cyt_load_external_lib_dir((empty.path() / "absent").c_str());
    EXPECT_EQ(reg->loaded, 0);
}

TEST(CytPlugin, LoadRefusesWhatIsNoSharedLibrary)
{
    // One structure serves all the loads below, so a failed load must leave nothing behind in it.
    cyt_crypto c{};
    EXPECT_EQ(external_ciphers_load(&c, "/tmp/whatever.txt"), 0);
    EXPECT_EQ(c.handle, nullptr);
    EXPECT_EQ(external_ciphers_load(&c, "/nonexistent/plug.SO"), 0);
    // Plug-in 6 lacks a required entry point. The handle and the function slots must be null again
    // after the refusal.
    EXPECT_EQ(external_ciphers_load(&c, TEST_PLUGIN_6), 0);
    EXPECT_EQ(c.handle, nullptr);
    EXPECT_EQ(c.cipher_encrypt, nullptr);
    ASSERT_EQ(external_ciphers_load(&c, TEST_PLUGIN_1), 1);
    EXPECT_NE(c.handle, nullptr);
    EXPECT_NE(c.cipher_gen_random, nullptr);
    // An optional entry point the library does not offer stays null, so callers have to test it
    // before use.
    EXPECT_EQ(c.crypto_login, nullptr);
    crypto_engine_unload(&c);
    EXPECT_EQ(c.handle, nullptr);
}

}  // namespace
