// The key-store reader over wallets written by the test writer: lookups by service
// name ignoring case, versions 1 and 2, UTF-8 and GB18030 wallets for callers of
// either code page, and every damage of the file giving 0 without a read past it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../support/planted_files.h"
#include "wallet_writer.h"
#include "xq/cyt.h"
#include "xq/err.h"
#include "xq/mkstore.h"
#include "xqmkstore/mkstore_int.h"

namespace {

namespace fs = std::filesystem;
using namespace wallet_test;

// Each test gets its own temporary directory and RSA key, writes a wallet there with the test
// writer and reads it back through lookup(), which folds the return code and both texts into one
// string to compare. The order is fixed: the crypto library is loaded once for the suite, then the
// directory is made, then the key inside it, and only then can a wallet be built. Lookups find the
// wallet through the directory alone, so a test changes what is read by calling write() again.
class Mkstore : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xqerr_sys_init(0, 1);
        // make_rsa, build_wallet and TearDown all call through the table of cyt_get_ssl_lib(), so
        // the load has to succeed before the first test.
        ASSERT_EQ(cyt_load_ssl_lib(), 1);
    }
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/xq_mkstore_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        rsa_ = make_rsa(dir_, &pem_);
        ASSERT_NE(rsa_, nullptr);
    }
    void TearDown() override
    {
        // gtest runs TearDown after a failed SetUp too, when rsa_ may still be null; RSA_free
        // accepts null.
        cyt_get_ssl_lib()->RSA_free(rsa_);
        fs::remove_all(dir_);
    }
    // One name is stored in upper case and one in lower, so lookups in the other case try the
    // comparison from both sides.
    static WalletSpec base_contents()
    {
        WalletSpec s;
        s.creds = {{"DB1", "alice", "pw-one"}, {"db2", "bob", "pw-two"}};
        return s;
    }
    // "rc user/password" of one lookup.
    std::string lookup(const std::string& service, pg_encoding code = 1, std::string dir = "")
    {
        char user[MKSTORE_TEXT_LEN], pwd[MKSTORE_TEXT_LEN];
        // Both buffers start full and without a terminator, so an empty text in the result shows
        // that the reader itself cleared it.
        memset(user, 'u', sizeof user);
        memset(pwd, 'p', sizeof pwd);
        // An empty dir stands for the fixture's directory, so an empty directory name cannot be
        // tried through this helper.
        std::string d = dir.empty() ? dir_.string() : dir;
        int32_t rc =
            mkstore_file_find_service(nullptr, code, d.c_str(), service.c_str(), user, pwd);
        // "1 /" means a good wallet without that service, "0 /" a wallet that was refused.
        return std::to_string(rc) + " " + user + "/" + pwd;
    }
    // write_file also sets mode 0600; with wider permissions the reader would refuse the wallet
    // before looking at its contents.
    void write(const Bytes& b) { write_file(dir_ / "xqwallet.prikey", b); }

    fs::path dir_;
    void* rsa_ = nullptr;
    std::string pem_;
};

TEST_F(Mkstore, LookupsByServiceName)
{
    // In the writer the versions differ by the PEM text that version 2 adds after the credentials;
    // lookups must not notice it.
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        WalletSpec s = base_contents();
        s.version = version;
        write(build_wallet(s, rsa_, pem_));
        EXPECT_EQ(lookup("db1"), "1 alice/pw-one");
        EXPECT_EQ(lookup("DB1"), "1 alice/pw-one");
        EXPECT_EQ(lookup("Db2"), "1 bob/pw-two");
        EXPECT_EQ(lookup("db3"), "1 /");
        EXPECT_EQ(lookup(""), "1 /");
    }
    // A trailing separator of the directory is cut.
    write(build_wallet(base_contents(), rsa_, pem_));
    EXPECT_EQ(lookup("db1", 1, dir_.string() + "/"), "1 alice/pw-one");
    // The first of two equal names (ignoring case) wins.
    WalletSpec dup = base_contents();
    // Added last, so a reader that kept the latest match would answer carol/pw-three.
    dup.creds.push_back({"DB1", "carol", "pw-three"});
    write(build_wallet(dup, rsa_, pem_));
    EXPECT_EQ(lookup("db1"), "1 alice/pw-one");
}

TEST_F(Mkstore, CodePages)
{
    // "用户" and "密码" in GB18030 and in UTF-8.
    const std::string user_gb = "\xd3\xc3\xbb\xa7", pwd_gb = "\xc3\xdc\xc2\xeb";
    const std::string user_u8 = "\xe7\x94\xa8\xe6\x88\xb7", pwd_u8 = "\xe5\xaf\x86\xe7\xa0\x81";
    const std::string svc_gb = "\xbf\xe2", svc_u8 = "\xe5\xba\x93";  // "库"
    WalletSpec gb;
    gb.encoding = 10;
    gb.creds = {{svc_gb, user_gb, pwd_gb}};
    write(build_wallet(gb, rsa_, pem_));
    // Conversion runs both ways: the caller's three-byte name must match the two bytes stored, and
    // the four-byte user comes back as six bytes of UTF-8.
    EXPECT_EQ(lookup(svc_u8, 1), "1 " + user_u8 + "/" + pwd_u8);
    EXPECT_EQ(lookup(svc_gb, 10), "1 " + user_gb + "/" + pwd_gb);
    EXPECT_EQ(lookup(svc_gb, 2), "1 " + user_gb + "/" + pwd_gb);  // GBK counts as GB18030
    WalletSpec u8;
    u8.encoding = 1;
    u8.creds = {{svc_u8, user_u8, pwd_u8}};
    write(build_wallet(u8, rsa_, pem_));
    EXPECT_EQ(lookup(svc_gb, 2), "1 " + user_gb + "/" + pwd_gb);
    EXPECT_EQ(lookup(svc_u8, 1), "1 " + user_u8 + "/" + pwd_u8);
    // A caller in another code page (Big5) is converted through UTF-8 by its own id.
    WalletSpec ascii;
    // ASCII has the same bytes in UTF-8 and Big5, so the expected text needs no conversion table
    // while the call still carries the third code page.
    ascii.creds = {{"svc", "plain", "word"}};
    write(build_wallet(ascii, rsa_, pem_));
    EXPECT_EQ(lookup("SVC", 3), "1 plain/word");
}

TEST_F(Mkstore, DamagedWalletsAreRefused)
{
    Bytes good = build_wallet(base_contents(), rsa_, pem_);
    // Patches a finished file and recomputes nothing, so lengths and checksums keep the values of
    // the good wallet.
    auto with = [&](auto&& change) {
        Bytes b = good;
        change(&b);
        return b;
    };
    // Builds the wallet anew with the damage inside, so both CRCs agree with the damaged contents
    // and the fault has to be found by the checks on the parts themselves.
    auto spec_with = [&](auto&& change) {
        WalletSpec s = base_contents();
        change(&s);
        return build_wallet(s, rsa_, pem_);
    };
    // Offsets from 64 to 116 are header fields as build_wallet lays them out; the stored body
    // starts at 120, so the first case is a header with no body. Of the two name lengths, 100000
    // runs past the end, while 257 still fits in the bytes that follow, since the next credential
    // alone has a 288-byte password part (256 + 32). That case therefore tries the limit on names,
    // not the end of the data.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"120 bytes", Bytes(good.begin(), good.begin() + 120)},
        {"10 bytes", Bytes(good.begin(), good.begin() + 10)},
        {"a byte more than the stored length", with([](Bytes* b) { b->push_back(0); })},
        {"a byte less", Bytes(good.begin(), good.end() - 1)},
        {"stored body CRC", with([](Bytes* b) { (*b)[b->size() - 1] ^= 1; })},
        {"file header", with([](Bytes* b) { (*b)[3] ^= 1; })},
        {"version 3", with([](Bytes* b) { cpu_write_4bytes(b->data() + 64, 3); })},
        {"time stamp", with([](Bytes* b) { memset(b->data() + 72, 0xFF, 12); })},
        {"key time stamp", with([](Bytes* b) { memset(b->data() + 84, 0xFF, 12); })},
        {"unknown cipher", with([](Bytes* b) { cpu_write_4bytes(b->data() + 96, 77); })},
        {"hash as cipher", with([](Bytes* b) { cpu_write_4bytes(b->data() + 96, 2304); })},
        {"cipher as hash", with([](Bytes* b) { cpu_write_4bytes(b->data() + 100, 2050); })},
        {"encoding 5", with([](Bytes* b) { cpu_write_4bytes(b->data() + 116, 5); })},
        {"plain CRC", with([](Bytes* b) { (*b)[104] ^= 1; })},
        {"plain length past the deciphered body", with([](Bytes* b) {
             // The header now promises 16 bytes more than the writer enciphered.
             cpu_write_4bytes(b->data() + 68, cpu_read_4bytes(b->data() + 68) + 16);
         })},
        {"stored length zero", with([](Bytes* b) { cpu_write_4bytes(b->data() + 108, 0); })},
        {"password digest", spec_with([](WalletSpec* s) { s->bad_password_digest = true; })},
        {"byte after the last part", spec_with([](WalletSpec* s) { s->extra_plain_byte = true; })},
        {"plain length one short", spec_with([](WalletSpec* s) { s->short_plain = true; })},
        {"prefix length", spec_with([](WalletSpec* s) { s->bad_prefix_len = true; })},
        {"name length past the end", spec_with([](WalletSpec* s) { s->huge_name_len = 100000; })},
        {"name longer than 256", spec_with([](WalletSpec* s) { s->huge_name_len = 257; })},
        {"version 1 with a PEM part", with([](Bytes* b) { cpu_write_4bytes(b->data() + 64, 1); })},
    };
    // db1 is the first credential of the undamaged wallet, so a refusal here comes from the damage
    // and not from a missing name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.file);
        EXPECT_EQ(lookup("db1"), "0 /");
    }
    // No wallet file, no directory, bad directory names.
    fs::remove(dir_ / "xqwallet.prikey");
    EXPECT_EQ(lookup("db1"), "0 /");
    EXPECT_EQ(lookup("db1", 1, (dir_ / "none").string()), "0 /");
    EXPECT_EQ(lookup("db1", 1, "/./."), "0 /");
    EXPECT_EQ(lookup("db1", 1, "/" + std::string(240, 'd')), "0 /");
    EXPECT_EQ(lookup("db1", 1, "bad|dir"), "0 /");
    char user[MKSTORE_TEXT_LEN] = "x", pwd[MKSTORE_TEXT_LEN] = "y";
    // Called directly because lookup() would replace the empty directory; the buffers start
    // non-empty to show that this early refusal clears them too.
    EXPECT_EQ(mkstore_file_find_service(nullptr, 1, "", "db1", user, pwd), 0);
    EXPECT_STREQ(user, "");
    EXPECT_STREQ(pwd, "");
}

// The wallet is keyed from itself: its mode and owner are its only protection. A
// wallet others may read or write, or another user's, gives no credentials and is
// named with the reason, and so is a link at its name (someone else may have put it
// there); the user's own 0600 or 0400 wallet is read.
TEST_F(Mkstore, WalletOthersCanReachIsRefused)
{
    struct Case {
        const char* name;
        mode_t mode;
        // The wallet is written under another name and reached through a symbolic link; the mode
        // is set on the target, and the target's mode decides the outcome.
        bool link;
        bool others;
        const char* why;  // null: read
    };
    const Case cases[] = {
        {"0600", 0600, false, false, nullptr},
        {"0400", 0400, false, false, nullptr},
        {"the user's link to a 0600 wallet", 0600, true, false, nullptr},
        {"0644", 0644, false, false, "is readable or writable by group or others (mode 0644)"},
        {"0640", 0640, false, false, "is readable or writable by group or others (mode 0640)"},
        {"0666", 0666, false, false, "is readable or writable by group or others (mode 0666)"},
        {"0602", 0602, false, false, "is readable or writable by group or others (mode 0602)"},
        {"the user's link to a 0644 wallet", 0644, true, false,
         "is readable or writable by group or others (mode 0644)"},
        {"another user's 0600 wallet", 0600, false, true, "is owned by uid 65534"},
        {"another user's 0666 wallet", 0666, false, true, "is owned by uid 65534"},
    };
    const fs::path file = dir_ / "xqwallet.prikey", real = dir_ / "elsewhere.prikey";
    const Bytes wallet = build_wallet(base_contents(), rsa_, pem_);
    // Refusals are checked by their text on standard error, so printing is on for this loop and
    // off again after it.
    aq_print_set_enable(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the removal, a link left by the case before would send the write to its target,
        // and an ordinary user could not reopen a 0400 wallet for writing.
        fs::remove(file);
        fs::remove(real);
        const fs::path at = c.link ? real : file;
        write_file(at, wallet);
        // Must follow write_file, which leaves every wallet at 0600.
        fs::permissions(at, fs::perms(c.mode));
        if (c.link) {
            fs::create_symlink(real, file);
        }
        // If the file cannot be given to another user, only this case is passed over; the
        // remaining ones still run.
        if (c.others && !planted::give_away(at, c.mode)) {
            GTEST_LOG_(INFO) << "skipped: " << planted::cannot_make_others_file();
            continue;
        }
        testing::internal::CaptureStderr();
        const std::string got = lookup("db1");
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.why == nullptr) {
            EXPECT_EQ(got, "1 alice/pw-one");
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(got, "0 /");
            // The message names the path that was looked up, also when the wallet behind it is a
            // link's target.
            EXPECT_NE(err.find(file.string() + ": wallet not used: it "), std::string::npos) << err;
            EXPECT_NE(err.find(c.why), std::string::npos) << err;
        }
    }
    aq_print_set_enable(0);
    // A FIFO at the name neither holds the reader nor gives credentials.
    fs::remove(file);
    // A plain open of a FIFO for reading waits for a writer, and none comes here. Mode 0600 keeps
    // the permissions acceptable, so the file type is what is tried.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(lookup("db1"), "0 /");
}

TEST_F(Mkstore, Messages)
{
    // The rows for -86513 hold one message across languages and code pages: language 0 takes 12
    // bytes in UTF-8 and 8 in GB18030, language 2 takes 15 in UTF-8 and 10 in Big5.
    struct Case {
        int32_t lang;
        int32_t code_page;
        int32_t code;
        // May be null. Only the -86504 row shows it in the text; the other rows that pass one
        // expect a message without it.
        const char* arg;
        std::string want;
    } cases[] = {
        {1, 1, -86504, "/w", "/w (No such directory)"},
        {1, 1, -86529, "/w/f", "Failed to check file."},
        {1, 1, -86537, "x", "No entry found for the alias: "},
        {1, 1, -86500, nullptr, "No wallet location specified."},
        {0, 1, -86513, nullptr, "\xe5\x86\x85\xe5\xad\x98\xe4\xb8\x8d\xe8\xb6\xb3"},
        {0, 10, -86513, nullptr, "\xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3"},
        {2, 1, -86513, nullptr, "\xe8\xa8\x98\xe6\x86\xb6\xe9\xab\x94\xe4\xb8\x8d\xe8\xb6\xb3"},
        {2, 3, -86513, nullptr, "\xb0\x4f\xbe\xd0\xc5\xe9\xa4\xa3\xa8\xac"},
        {1, 1, -86499, nullptr, ""},
        {1, 1, -86543, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Left unset on purpose of the comparison: the rows that expect an empty text pass only if
        // the formatter writes the terminator.
        char out[1024];
        mkstore_format(c.lang, c.code_page, c.code, c.arg, out, sizeof out);
        EXPECT_EQ(std::string(out), c.want);
    }
    // Errors are printed as "mkstore<code>: " and the text while messages are on.
    mkstore_ctl_info ctl;
    mkstore_ctl_info_init(nullptr, &ctl);
    ctl.lang = 1;
    testing::internal::CaptureStderr();
    // The code comes back unchanged, so a caller can report an error and return it in one
    // statement.
    EXPECT_EQ(mkstore_report_error(&ctl, -86504, "/w"), -86504);
    // Turns off the printing only; the code is still returned.
    ctl.msg_flag = 0;
    EXPECT_EQ(mkstore_report_error(&ctl, -86506, "/w"), -86506);
    // Comparing the whole capture also proves that the second call printed nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mkstore-86504: /w (No such directory)\n");
    mkstore_ctl_info_destroy(&ctl);
}

}  // namespace
