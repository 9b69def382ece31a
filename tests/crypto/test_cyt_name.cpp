// Names: lookups and checks, the password-hash choice, AES names, mode names,
// listings, the 7-bit packing and the text scramble.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "svc_test_util.h"
#include "xq/cyt.h"

using namespace cyt_test;
using namespace svc_test;

namespace {

TEST(CytName, LookupByNameFollowsTheMode)
{
    ensure_loaded();
    ASSERT_NE(cyt_find_cipher_by_name("aes256_cbc"), nullptr);
    EXPECT_EQ(cyt_find_cipher_by_name("aes256_cbc")->id, 2050u);
    EXPECT_EQ(cyt_find_cipher_by_name("Sm4_Ecb")->id, 65u);
    EXPECT_EQ(cyt_find_cipher_by_name("no_such"), nullptr);
    EXPECT_EQ(cyt_find_cipher_by_name(nullptr), nullptr);
    ModeGuard legacy(CYT_ENC_LEGACY);
    EXPECT_EQ(cyt_find_cipher_by_name("Sm4_Ecb"), nullptr);
    EXPECT_EQ(cyt_find_cipher_by_name("sm3"), nullptr);
}

TEST(CytName, PluginNamesAfterBuiltIns)
{
    Plugins plugins{1};
    ModeGuard legacy(CYT_ENC_LEGACY);
    EXPECT_EQ(cyt_find_cipher_by_name("tp_xor")->id, 5000u);
    EXPECT_EQ(cyt_find_cipher_by_name("TP_KEY256")->id, 5020u);
    // A built-in match the mode cannot run answers none, never a plug-in row.
    EXPECT_EQ(cyt_find_cipher_by_name("SM4_ECB"), nullptr);
    // Rejected rows are never found.
    EXPECT_EQ(cyt_find_cipher_by_name("TP_EXT257"), nullptr);
}

struct EncNameCase {
    const char* name;
    uint32_t max_key;
    int32_t ok;
    cyt_cipher_id id;
};

const EncNameCase kEncNames[] = {
    {"  AES128_CBC  ", 16, 1, 514},
    {"AES128_CBC", 8, 0, 0},
    {"AES128_CBC_NOPAD", 32, 0, 0},
    {"rc4", 16, 1, 4096},
    {"SHA256", 64, 0, 0},
    {"", 32, 0, 0},
    {"    ", 32, 0, 0},
    {"DES_CFB", 8, 1, 132},
};

TEST(CytName, EncryptionNameChecks)
{
    ensure_loaded();
    for (const EncNameCase& c : kEncNames) {
        SCOPED_TRACE(c.name);
        cyt_cipher_id id = 12345;
        EXPECT_EQ(cyt_check_encrypt_name(c.name, c.max_key, &id), c.ok);
        EXPECT_EQ(id, c.ok ? c.id : 12345u);
    }
    cyt_cipher_id id = 0;
    uint32_t extend = 99;
    EXPECT_EQ(cyt_check_encrypt_name_low("AES128_CBC_NOPAD", 16, &id, &extend, 1), 1);
    EXPECT_EQ(id, 528u);
    EXPECT_EQ(extend, 0u);
    EXPECT_EQ(cyt_check_encrypt_name_low("AES128_CBC", 16, &id, &extend, 1), 1);
    EXPECT_EQ(extend, 16u);
    // 128 characters are looked up (and unknown), 129 refused before; 256 bytes of
    // input are refused whatever they hold.
    std::string n128(128, 'x');
    std::string n129(129, 'x');
    EXPECT_EQ(cyt_check_encrypt_name(n128.c_str(), 32, &id), 0);
    EXPECT_EQ(cyt_check_encrypt_name(n129.c_str(), 32, &id), 0);
    std::string padded = std::string(120, ' ') + "AES128_CBC" + std::string(120, ' ');
    EXPECT_EQ(cyt_check_encrypt_name(padded.c_str(), 16, &id), 1);
    std::string too_long = std::string(130, ' ') + "AES128_CBC" + std::string(130, ' ');
    EXPECT_EQ(cyt_check_encrypt_name(too_long.c_str(), 16, &id), 0);
    EXPECT_EQ(cyt_check_encrypt_name(nullptr, 16, &id), 0);
}

TEST(CytName, NameOfExactly128CharactersIsLookedUp)
{
    Plugins plugins{1};
    const cyt_cipher* row = cyt_find_cipher_by_id(5017);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(strlen(row->name), 128u);
    cyt_cipher_id id = 0;
    EXPECT_EQ(cyt_check_encrypt_name(row->name, 16, &id), 1);
    EXPECT_EQ(id, 5017u);
}

TEST(CytName, PluginModeChecks)
{
    Plugins plugins{1};
    cyt_cipher_id id = 0;
    struct ExtCase {
        const char* name;
        int32_t ok;
    } cases[] = {{"TP_XOR", 1},   {"TP_STOREKEY", 0}, {"TP_UPDATE", 0},
                 {"TP_TRANS", 0}, {"TP_VORNMM", 0},   {"TP_EXTKEY16", 0},
                 {"TP_KEYID", 1}, {"AES256_CBC", 1},  {"TP_KEY256", 0}};
    for (const ExtCase& c : cases) {
        EXPECT_EQ(cyt_check_external_encrypt_name(c.name, 32, &id), c.ok) << c.name;
    }
    // EXTKEY is a no-padding mode.
    EXPECT_EQ(cyt_check_encrypt_name_low("TP_EXTKEY16", 16, &id, nullptr, 1), 1);
    EXPECT_EQ(cyt_cipherid_is_vornmm(5012), 1);
    EXPECT_EQ(cyt_cipherid_is_vornmm(5000), 0);
    EXPECT_EQ(cyt_cipherid_is_vornmm(1), 0);

    uint32_t size = 0;
    EXPECT_EQ(cyt_check_hash_name("tp_mac", 64, &id, &size), 1);
    EXPECT_EQ(size, 32u);
    // A password hash is no plain digest.
    EXPECT_EQ(cyt_check_hash_name("TP_PWDHASH", 256, &id, &size), 0);
    EXPECT_EQ(cyt_check_random_crypto("testcrypto"), 1);
    EXPECT_EQ(cyt_check_random_crypto("other"), 0);
    EXPECT_EQ(cyt_check_random_crypto(""), 0);
}

TEST(CytName, HashNameChecks)
{
    ensure_loaded();
    cyt_cipher_id id = 0;
    uint32_t size = 0;
    EXPECT_EQ(cyt_check_hash_name(" SHA256 ", 64, &id, &size), 1);
    EXPECT_EQ(id, 2304u);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(cyt_check_hash_name("SHA256", 20, &id, &size), 0);
    EXPECT_EQ(cyt_check_hash_name("AES128_CBC", 64, &id, &size), 0);
    EXPECT_EQ(cyt_is_hash_inner("inner"), 1);
    EXPECT_EQ(cyt_is_hash_inner("INNER "), 0);
    EXPECT_EQ(cyt_is_hash_inner(nullptr), 0);
}

TEST(CytName, PasswordHashChoice)
{
    ensure_loaded();
    const char* kInvalid = "Invalid AUTH_ENCRYPT_NAME, ignore it.";
    const char* kSha512 = "Using SHA512 as password hash!";
    {
        LogCapture log;
        EXPECT_EQ(cyt_get_user_passwd_def_hash_id("SHA256", 0), 2560u);
        EXPECT_TRUE(log.has(std::string("[WARNING]")));
        EXPECT_EQ(log.count(kInvalid), 1u);
        EXPECT_EQ(log.count(kSha512), 1u);
    }
    {
        LogCapture log;
        EXPECT_EQ(cyt_get_user_passwd_def_hash_id("SHA256", 2304), 2304u);
        EXPECT_EQ(log.count(kInvalid), 1u);
        EXPECT_EQ(log.count(kSha512), 0u);
    }
    {
        LogCapture log;
        EXPECT_EQ(cyt_get_user_passwd_def_hash_id(nullptr, 0), 2560u);
        EXPECT_EQ(cyt_get_user_passwd_def_hash_id("", 0), 2560u);
        EXPECT_EQ(log.count(kInvalid), 0u);
        EXPECT_EQ(log.count(kSha512), 2u);
        EXPECT_TRUE(log.has("[INFO]"));
    }
    Plugins plugins{1};
    LogCapture log;
    EXPECT_EQ(cyt_get_user_passwd_def_hash_id("tp_pwdhash", 0), 5010u);
    EXPECT_EQ(cyt_get_user_passwd_def_hash_id("TP_SHA", 0), 2560u);
    EXPECT_EQ(log.count(kInvalid), 1u);
}

TEST(CytName, AesNames)
{
    struct AesCase {
        const char* text;
        int32_t id;
    } cases[] = {
        {"AES-256-CFB8", 2054},
        {"aes-128-cfb", 516},
        {"aes-128-cfb128", 516},
        {"aes-192-ofb", 1032},
        {"aes-256-cbc", 2050},
        {"Aes-128-Ecb", 513},
        {"aes-192-cfb1", 1029},
        {"aes-128-xts", -1},
        {"aes128-cbc", -1},
        {"aes-12-cbc", -1},
        {"aes-128-cbc1", -1},
        {"des-128-cbc", -1},
        {"aes-129-cbc", -1},
        {"aes-128-", -1},
        {"aes-128", -1},
        {"aes", -1},
        {"", -1},
        {"xaes-128-cbc", -1},
    };
    for (const AesCase& c : cases) {
        EXPECT_EQ(cyt_get_aes_cipher(c.text), c.id) << c.text;
    }
    EXPECT_EQ(cyt_get_aes_cipher(nullptr), -1);
}

TEST(CytName, WorkModeNamesAndPredicates)
{
    struct ModeCase {
        uint32_t mode;
        const char* name;
    } cases[] = {{0, "DEFAULT"},    {1, "ECB"},      {2, "CBC"},        {4, "CFB"},
                 {5, "CFB1"},       {6, "CFB8"},     {8, "OFB"},        {16, "CBC_NOPAD"},
                 {32, "ECB_NOPAD"}, {64, "EXTKEY"},  {65, "SPECIAL"},   {66, "SPECIAL"},
                 {67, "KEY_ID"},    {68, "SPECIAL"}, {69, "SPECIAL"},   {70, "VORNMM"},
                 {3, "UNKNOWN"},    {71, "UNKNOWN"}, {0x140, "EXTKEY"}, {0x142, "SPECIAL"}};
    for (const ModeCase& c : cases) {
        EXPECT_STREQ(cyt_get_work_mode(c.mode), c.name) << c.mode;
    }
    cyt_cipher row{};
    struct PredCase {
        uint32_t kind, mode;
        int32_t nopad, ecb, sym, hash_auth, extkey, storekey, vornmm;
    } preds[] = {
        {1, 1, 0, 1, 1, 0, 0, 0, 0},  {1, 32, 1, 1, 1, 0, 0, 0, 0}, {1, 16, 1, 0, 1, 0, 0, 0, 0},
        {1, 64, 1, 0, 1, 0, 1, 0, 0}, {1, 65, 0, 0, 1, 0, 0, 1, 0}, {1, 70, 0, 0, 1, 0, 0, 0, 1},
        {4, 68, 0, 0, 0, 1, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0, 0},  {1, 0x120, 1, 1, 1, 0, 0, 0, 0},
    };
    for (const PredCase& p : preds) {
        SCOPED_TRACE(std::to_string(p.kind) + "/" + std::to_string(p.mode));
        row.kind = p.kind;
        row.work_mode = p.mode;
        EXPECT_EQ(cyt_cipher_is_nopad(&row), p.nopad);
        EXPECT_EQ(cyt_cipher_is_ECB(&row), p.ecb);
        EXPECT_EQ(cyt_cipher_is_sym_block_encrypt(&row), p.sym);
        EXPECT_EQ(cyt_cipher_is_hash_auth(&row), p.hash_auth);
        EXPECT_EQ(cyt_cipher_is_extkey(&row), p.extkey);
        EXPECT_EQ(cyt_cipher_is_storekey(&row), p.storekey);
        EXPECT_EQ(cyt_cipher_is_vornmm(&row), p.vornmm);
    }
    EXPECT_EQ(cyt_get_list_flag(0x00020001u), 1u);
    EXPECT_EQ(cyt_get_pad_flag(0x00020001u), 2u);
}

std::vector<std::string>
listed(void (*fn)(uint32_t*, char**, uint32_t), uint32_t flags, uint32_t room)
{
    std::vector<std::vector<char>> bufs(room, std::vector<char>(CYT_LIST_NAME_SIZE));
    std::vector<char*> ptrs;
    for (auto& b : bufs) {
        ptrs.push_back(b.data());
    }
    uint32_t n = 12345;
    fn(&n, ptrs.data(), flags);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < n && i < room; i++) {
        out.push_back(ptrs[i]);
    }
    EXPECT_LE(n, room);
    return out;
}

TEST(CytName, Listings)
{
    ensure_loaded();
    ModeGuard legacy(CYT_ENC_LEGACY);
    auto padded = listed(dll_cyt_get_cipher_name, 0x00010000u, 64);
    EXPECT_EQ(padded.size(), 35u);
    std::set<std::string> p(padded.begin(), padded.end());
    EXPECT_EQ(p.count("RC4"), 1u);
    EXPECT_EQ(p.count("SM4_ECB"), 1u);  // listing does not ask the mode
    EXPECT_EQ(p.count("SHA256"), 0u);
    for (const std::string& s : padded) {
        EXPECT_EQ(s.find("_NOPAD"), std::string::npos) << s;
    }
    auto nopad = listed(dll_cyt_get_cipher_name, 0x00020000u, 64);
    EXPECT_EQ(nopad.size(), 14u);
    for (const std::string& s : nopad) {
        EXPECT_NE(s.find("_NOPAD"), std::string::npos) << s;
    }
    EXPECT_EQ(listed(dll_cyt_get_cipher_name, 0, 64).size(), 49u);
    EXPECT_EQ(listed(dll_cyt_get_cipher_name, 3, 64).size(), 0u);
    EXPECT_EQ(listed(dll_cyt_get_hash_name, 0, 64).size(), 7u);
    EXPECT_EQ(listed(dll_cyt_get_hash_name, 1, 64).size(), 0u);
    EXPECT_EQ(listed(dll_cyt_get_hash_name, 5, 64).size(), 0u);
    EXPECT_EQ(dll_cyt_lst_len(0), 56u);
    EXPECT_EQ(dll_cyt_lst_len(1), 0u);
    EXPECT_EQ(dll_cyt_lst_len(7), 0u);
    uint32_t count = 0;
    EXPECT_EQ(cyt_get_syscips(&count), xq_syscips);
    EXPECT_EQ(count, 56u);
    EXPECT_EQ(cyt_get_syscips(nullptr), xq_syscips);

    Plugins plugins{1, 4};
    EXPECT_EQ(dll_cyt_lst_len(1), 17u);
    EXPECT_EQ(dll_cyt_lst_len(2), 56u + 17u);
    EXPECT_EQ(dll_cyt_get_crypto_len(), 2u);
    auto both = listed(dll_cyt_get_cipher_name, 0x00010002u, 128);
    ASSERT_FALSE(both.empty());
    EXPECT_EQ(both.front(), "SM4_ECB");
    EXPECT_EQ(both.back(), "TS_XOR");
    auto ext = listed(dll_cyt_get_cipher_name, 0x00020001u, 128);
    EXPECT_EQ(ext, std::vector<std::string>({"TP_EXTKEY16"}));
    auto hashes = listed(dll_cyt_get_hash_name, 1, 128);
    EXPECT_EQ(hashes, std::vector<std::string>({"TP_SHA"}));
    auto cryptos = listed(
        [](uint32_t* n, char** names, uint32_t) { dll_cyt_get_crypto_name(n, names); }, 0, 8);
    EXPECT_EQ(cryptos, std::vector<std::string>({"TESTCRYPTO", "TESTCRYPTO"}));
}

TEST(CytName, PackingRoundTripsAndLeavesNoZeroByte)
{
    uint8_t out[16];
    uint32_t len = 0;
    const uint8_t zero = 0;
    ASSERT_EQ(cyt_encode_str(nullptr, &zero, 1, out, sizeof(out), &len), 1);
    EXPECT_EQ(Bytes(out, out + len), Bytes({0x01, 0x01}));
    const uint8_t seven[] = {0, 1, 2, 3, 4, 5, 6};
    ASSERT_EQ(cyt_encode_str(nullptr, seven, 7, out, sizeof(out), &len), 1);
    EXPECT_EQ(len, 8u);
    for (uint32_t i = 0; i < len; i++) {
        EXPECT_EQ(out[i] & 1, 1) << i;
    }
    EXPECT_EQ(cyt_str_need_encode(seven, 7), 1);
    EXPECT_EQ(cyt_str_need_encode(seven + 1, 6), 0);
    EXPECT_EQ(cyt_calc_encode_size(0), 0u);
    EXPECT_EQ(cyt_calc_encode_size(7), 8u);
    EXPECT_EQ(cyt_calc_encode_size(8), 10u);

    for (uint32_t n = 0; n <= 40; n++) {
        SCOPED_TRACE(n);
        Bytes data = pattern(n, static_cast<uint8_t>(n * 31));
        if (n % 3 == 0 && n > 0) {
            data[n / 2] = 0;
            data[n - 1] = 0xFF;
        }
        Bytes packed(cyt_calc_encode_size(n) + 1, 0xEE);
        uint32_t plen = 0;
        // One byte short: refused, nothing written.
        if (n > 0) {
            EXPECT_EQ(cyt_encode_str(nullptr, data.data(), n, packed.data(),
                                     cyt_calc_encode_size(n) - 1, &plen),
                      0);
            EXPECT_EQ(packed[0], 0xEE);
        }
        ASSERT_EQ(
            cyt_encode_str(nullptr, data.data(), n, packed.data(), cyt_calc_encode_size(n), &plen),
            1);
        ASSERT_EQ(plen, cyt_calc_encode_size(n));
        EXPECT_EQ(packed[plen], 0xEE);
        EXPECT_EQ(memchr(packed.data(), 0, plen), nullptr);
        Bytes back(n + 1, 0xEE);
        uint32_t blen = 0;
        ASSERT_EQ(cyt_decode_str(nullptr, packed.data(), plen, back.data(), n, &blen), 1);
        ASSERT_EQ(blen, n);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + n), data);
        EXPECT_EQ(back[n], 0xEE);
        if (n > 1) {
            EXPECT_EQ(cyt_decode_str(nullptr, packed.data(), plen, back.data(), n - 1, &blen), 0);
        }
        // In place, both ways.
        Bytes buf(plen + 1);
        std::copy(data.begin(), data.end(), buf.begin());
        ASSERT_EQ(cyt_encode_str(nullptr, buf.data(), n, buf.data(), plen, &blen), 1);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + plen),
                  Bytes(packed.begin(), packed.begin() + plen));
        ASSERT_EQ(cyt_decode_str(nullptr, buf.data(), plen, buf.data(), plen, &blen), 1);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), data);
    }
}

TEST(CytName, TextScrambleIsAFixedBitPermutation)
{
    std::set<uint8_t> images;
    for (int c = 0; c < 256; c++) {
        uint8_t s = cyt_encryption_char(static_cast<uint8_t>(c));
        images.insert(s);
        EXPECT_EQ(__builtin_popcount(s), __builtin_popcount(c)) << c;
    }
    EXPECT_EQ(images.size(), 256u);
    EXPECT_EQ(cyt_encryption_char(0), 0);
    const char* text = "Scramble me!";
    char out[32];
    memset(out, 0x7F, sizeof(out));
    cyt_encryption_for_txt(text, out);
    EXPECT_EQ(strlen(out), strlen(text));
    for (size_t i = 0; i < strlen(text); i++) {
        EXPECT_EQ(static_cast<uint8_t>(out[i]), cyt_encryption_char(static_cast<uint8_t>(text[i])));
    }
    EXPECT_NE(std::string(out), text);
}

}  // namespace
