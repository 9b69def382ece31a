#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "xq/utl.h"

namespace {

/* ---- BFILE texts ---- */

struct BfileCase {
    std::string text;
    int valid;
    uint32_t trimmed;
    int32_t is_null;
};

TEST(Bfile, ValidText)
{
    const BfileCase cases[] = {
        {"DIR:file.txt  ", 1, 12, 0},
        {":file", 1, 5, 1},
        {"DIR:", 1, 4, 1},
        {"nocolon", 0, 7, 0},
        {"a:b:c", 0, 5, 0},
        {std::string(128, 'd') + ":f", 1, 130, 0},
        {std::string(129, 'd') + ":f", 0, 131, 0},
        {"d:" + std::string(256, 'f'), 1, 258, 0},
        {"d:" + std::string(257, 'f'), 0, 259, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        uint32_t len = static_cast<uint32_t>(c.text.size());
        int32_t is_null = -1;
        EXPECT_EQ(utl_is_valid_bfile_str(c.text.c_str(), &len, &is_null), c.valid);
        EXPECT_EQ(len, c.trimmed);
        if (c.valid == 1) {
            EXPECT_EQ(is_null, c.is_null);
        }
    }
}

TEST(Bfile, TruncId)
{
    struct Case {
        std::string text;
        int32_t rc;
        uint32_t len;
    };
    const Case cases[] = {
        {"DIR:file:0000000042", 0, 8},
        {"DIR:file:   42     ", 0, 8},
        {"DIR:file", 0, 8},
        {"DIR:file:42", -2255, 11},
        {"DIR:file:00000000x2", -2255, 19},
        {":file", -2255, 5},
        {"DIR:", -2255, 4},
        {"DIR::0000000001", -2255, 15},
        {"nocolon", -2255, 7},
        {std::string(129, 'd') + ":f", -2255, 131},
        {"d:" + std::string(257, 'f'), -2255, 259},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        uint32_t len = static_cast<uint32_t>(c.text.size());
        EXPECT_EQ(utl_trunc_bfile_id_ex(c.text.c_str(), &len), c.rc);
        EXPECT_EQ(len, c.len);
    }
    uint16_t len16 = 19;
    const char* id = "DIR:file:0000000042";
    EXPECT_EQ(utl_trunc_bfile_id(id, &len16), id + 8);
    EXPECT_EQ(len16, 8);
    len16 = 9;
    EXPECT_EQ(utl_trunc_bfile_id("D:f:00001", &len16), nullptr);
    EXPECT_EQ(len16, 9);
    len16 = 12;
    EXPECT_EQ(utl_trunc_bfile_id("DIR:file.txt", &len16), nullptr);
    EXPECT_EQ(len16, 12);
}

TEST(Bfile, Info)
{
    struct Case {
        std::string text;
        const char* dir;
        const char* file;
        int32_t id;
    };
    const Case cases[] = {
        {"DIR:file:0000000042", "DIR", "file", 42},
        {"DIR:file: 1 2 3    ", "DIR", "file", 123},
        {"DIR:file:12", "DIR", "file", 0},
        {"DIR:file:000000004x", "DIR", "file", 0},
        {"DIR:file:9999999999", "DIR", "file", 0},
        {"DIR:file", "DIR", "file", 0},
        {"nocolon", "", "", 0},
        {std::string(129, 'd') + ":f", "", "", 0},
        {"d:" + std::string(257, 'f'), "d", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        char dir[129];
        char file[257];
        int32_t id = -1;
        memset(dir, 'x', sizeof(dir));
        memset(file, 'x', sizeof(file));
        utl_get_bfile_info(c.text.data(), static_cast<uint32_t>(c.text.size()), dir, file, &id);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(file, c.file);
        EXPECT_EQ(id, c.id);
    }
}

/* ---- LOB references ---- */

struct LobCase {
    std::string text;
    int32_t rc;
    const char* file;
    uint64_t offset;
    int32_t length;
};

TEST(LobReference, Plain)
{
    const LobCase cases[] = {
        {"/data/lob1.dat:0:100", 0, "/data/lob1.dat", 0, 100},
        {"f:18446744073709551615:-1", 0, "f", UINT64_MAX, -1},
        {"f:7:2147483647", 0, "f", 7, INT32_MAX},
        {"f:7:-2147483648", 0, "f", 7, INT32_MIN},
        {"nocolon", -9114, nullptr, 0, 0},
        {":0:1", -9107, nullptr, 0, 0},
        {std::string(257, 'f') + ":0:1", -9107, nullptr, 0, 0},
        {"f:0", -9114, nullptr, 0, 0},
        {"f::1", -9110, nullptr, 0, 0},
        {"f:1x:1", -9110, nullptr, 0, 0},
        {"f:123456789012345678901:1", -9110, nullptr, 0, 0},
        {"f:18446744073709551616:1", -9110, nullptr, 0, 0},
        {"f:0:", -9109, nullptr, 0, 0},
        {"f:0:x1", -9109, nullptr, 0, 0},
        {"f:0:-", -9109, nullptr, 0, 0},
        {"f:0:12345678901", -9109, nullptr, 0, 0},
        {"f:0:1x", -9110, nullptr, 0, 0},
        {"f:0:2147483648", -9109, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30));
        char file[257] = "untouched";
        uint64_t off = 99;
        int32_t len = 99;
        EXPECT_EQ(utl_lob_get_info(c.text.c_str(), file, &off, &len), c.rc);
        if (c.rc == 0) {
            EXPECT_STREQ(file, c.file);
            EXPECT_EQ(off, c.offset);
            EXPECT_EQ(len, c.length);
        }
    }
}

TEST(LobReference, DottedForm)
{
    const LobCase cases[] = {
        {"lob.001.0.100/", 0, "lob.001", 0, 100},
        {"a.12.-1/", 0, "a", 12, -1},
        // The reference ends at its first slash: its name holds none.
        {"a.dat.0.10/x", 0, "a.dat", 0, 10},
        {"a.dat.0.10/b.1.2/", 0, "a.dat", 0, 10},
        {"sub/a.dat.0.10/", -9114, nullptr, 0, 0},
        {"dir/a.12.-1/", -9114, nullptr, 0, 0},
        {"a.1.2", -9114, nullptr, 0, 0},
        {"a1/", -9114, nullptr, 0, 0},
        {"a.1/", -9114, nullptr, 0, 0},
        {"a.1./", -9109, nullptr, 0, 0},
        {"a.1.x/", -9109, nullptr, 0, 0},
        {"a.1.1x/", -9109, nullptr, 0, 0},
        {"a.1.123456789012345678901/", -9109, nullptr, 0, 0},
        {"a.1.99999999999/", -9109, nullptr, 0, 0},
        {"a..1/", -9110, nullptr, 0, 0},
        {"a.x1.1/", -9110, nullptr, 0, 0},
        {".1.1/", -9107, nullptr, 0, 0},
        {std::string(257, 'f') + ".1.1/", -9107, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30));
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        char file[257] = "untouched";
        uint64_t off = 99;
        int32_t len = 99;
        EXPECT_EQ(utl_lob_get_info_db2(text.data(), file, &off, &len), c.rc);
        if (c.rc == 0) {
            EXPECT_STREQ(file, c.file);
            EXPECT_EQ(off, c.offset);
            EXPECT_EQ(len, c.length);
        }
    }
}

/* ---- Addresses ---- */

TEST(IpPort, Split)
{
    struct Case {
        const char* text;
        int32_t rc;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"192.168.0.1:5236", 0, "192.168.0.1", 5236},
        {"LocalHost:0", 0, "LocalHost", 0},
        {"db-1.example.com:65535", 0, "db-1.example.com", 65535},
        {"[fe80::1%eth0]:5236", 0, "fe80::1%eth0", 5236},
        {"[::1]:1", 0, "::1", 1},
        {"nocolon", -803, "", 0},
        {":5236", -803, "", 0},
        {"[::1:5236", -803, "", 0},
        {"[zz]:5236", -803, "", 0},
        {"1.2.3.999:1", -803, "", 0},
        {"-bad.host:1", -803, "", 0},
        {"under_score:1", -803, "", 0},
        {"::1:5236", -803, "", 0},
        {"host:", -2129, nullptr, 0},
        {"host:123456", -2129, nullptr, 0},
        {"host:65536", -2129, nullptr, 0},
        {"host:5x", -2129, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char host[257];
        uint16_t port = 7;
        EXPECT_EQ(utl_cfg_split_ip_port(c.text, host, &port), c.rc);
        if (c.host != nullptr) {
            EXPECT_STREQ(host, c.host);
        }
        if (c.rc == 0) {
            EXPECT_EQ(port, c.port);
        }
    }
    char host[257];
    uint16_t port = 0;
    std::string long_host = std::string(257, 'a') + ":1";
    EXPECT_EQ(utl_cfg_split_ip_port(long_host.c_str(), host, &port), -803);
}

TEST(IpPort, Lists)
{
    int16_t n = -1;
    EXPECT_EQ(utl_cfg_get_ip_port_num("a:1/b:2/[::1]:3", &n), 3);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(utl_cfg_get_ip_port_num("", &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(utl_cfg_get_ip_port_num(nullptr, &n), 0);

    char pieces[3][257];
    EXPECT_EQ(utl_cfg_get_ip_port_str("a:1/b:2/", &n, pieces), 3);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(pieces[0], "a:1");
    EXPECT_STREQ(pieces[1], "b:2");
    EXPECT_STREQ(pieces[2], "");
    std::string too_long = "a/" + std::string(257, 'x');
    EXPECT_EQ(utl_cfg_get_ip_port_str(too_long.c_str(), &n, pieces), -803);
    EXPECT_EQ(n, 0);
}

TEST(IpPort, SubnetAndLocalAddress)
{
    char first[16];
    EXPECT_EQ(ip_get_first_local_ip(first), first);
    EXPECT_EQ(ip_validate(first), 1);
    /* Loopback holds 127.0.0.1 with mask /8 on every Linux host. */
    EXPECT_EQ(utl_is_same_subnet("127.0.0.1", "127.200.1.1"), 1);
    /* Addresses no interface holds are compared under /24. */
    EXPECT_EQ(utl_is_same_subnet("203.0.113.5", "203.0.113.200"), 1);
    EXPECT_EQ(utl_is_same_subnet("203.0.113.5", "203.0.114.5"), 0);
    EXPECT_EQ(utl_is_same_subnet("203.0.113.5", "bad"), 0);
    EXPECT_EQ(utl_is_same_subnet(nullptr, "203.0.113.5"), 0);
}

/* ---- Password policy ---- */

TEST(PasswordPolicy, ByBit)
{
    struct Case {
        const char* user;
        const char* pwd;
        uint32_t policy;
        uint32_t min_len;
        int32_t rc;
    };
    const std::string len48(48, 'a');
    const std::string len49(49, 'a');
    const Case cases[] = {
        {"u", "", 0, 8, 0},
        {"u", len48.c_str(), 0, 8, 0},
        {"u", len49.c_str(), 0, 8, -2504},
        {"u", "short", 2, 8, -2504},
        {"u", "longenough", 2, 8, 0},
        {"SYSDBA", "sysdba", 1, 0, -2160},
        {"SYSDBA", "sysdba", 0, 0, 0},
        {"SYSDBA", "sysdba1", 1, 0, 0},
        {"u", "lower", 4, 0, -2502},
        {"u", "UPPER", 4, 0, -2502},
        {"u", "MiXed", 4, 0, 0},
        {"u", "nodigit", 8, 0, -2502},
        {"u", "digit7", 8, 0, 0},
        {"u", "plain123", 16, 0, -2502},
        {"u", "with`grave", 16, 0, 0},
        {"u", "with\\slash", 16, 0, 0},
        {"u", "Abc123!x", 31, 8, 0},
        {"u", "Abc123x!", 31, 9, -2504},
        {"abc123!X", "ABC123!x", 31, 8, -2160},
        {"u", nullptr, 2, 1, -2504},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pwd == nullptr ? "(null)" : c.pwd) + " policy " +
                     std::to_string(c.policy));
        EXPECT_EQ(passwd_policy_check(c.user, c.pwd, c.policy, c.min_len, 0), c.rc);
    }
    for (uint32_t v = 0; v < 40; v++) {
        SCOPED_TRACE(v);
        EXPECT_EQ(xq_check_passwd_policy(v), (v == 15 || v == 31) ? 1 : 0);
    }
}

/* ---- Row-id layout of old servers ---- */

TEST(OldRowid, Layout)
{
    struct Case {
        uint32_t sites, mpp, dpc;
        uint32_t ep_bits, real_bits, max_hpno, max_epno;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 48, 65535, 0},       {2, 1, 0, 1, 48, 32767, 1},
        {64, 1, 0, 6, 48, 1023, 63},      {1024, 1, 0, 10, 44, 1023, 1023},
        {1024, 0, 2, 10, 44, 1023, 1023}, {1024, 0, 0, 0, 48, 65535, 0},
        {65, 1, 0, 7, 44, 8191, 127},     {0xFFFFFFFFu, 1, 0, 20, 44, 0, 1048575},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sites << " sites, mpp " << c.mpp << " dpc " << c.dpc);
        uint32_t nb = utl_rowid_get_n_bits_for_epno_org(c.sites, c.mpp, c.dpc);
        EXPECT_EQ(nb, c.ep_bits);
        EXPECT_EQ(utl_rowid_get_n_bits_for_real_org(c.sites, c.mpp, c.dpc), c.real_bits);
        EXPECT_EQ(utl_rowid_get_max_hpno_org(c.sites, c.mpp, c.dpc), c.max_hpno);
        EXPECT_EQ(utl_rowid_get_max_epno_org(nb, c.mpp, c.dpc), c.max_epno);
    }
}

/* ---- Configuration texts and names ---- */

TEST(ConfigText, Digits)
{
    EXPECT_EQ(utl_str_is_digit("0123", 4), 1);
    EXPECT_EQ(utl_str_is_digit("01x3", 4), 0);
    EXPECT_EQ(utl_str_is_digit("01x3", 2), 1);
    EXPECT_EQ(utl_str_is_digit("", 0), 1);
    const struct {
        const char* text;
        int ok;
    } signed_cases[] = {
        {"", 1},      {"+", 1},   {"-12.5", 1}, {"+.5", 1}, {"12.", 1},
        {"1.2.3", 0}, {"--1", 0}, {"1e5", 0},   {" 1", 0},  {"1-", 0},
    };
    for (const auto& c : signed_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utl_str_is_digit_include_and_sign(c.text), c.ok);
    }
    EXPECT_EQ(utl_str_is_digit_include_and_sign(nullptr), 0);
}

TEST(ConfigText, NamesAndIds)
{
    char text[400];
    std::string long_name(130, 'L');
    snprintf(text, sizeof(text), ",ALPHA,,beta,%s,GAMMA", long_name.c_str());
    char names[3][129];
    EXPECT_EQ(utl_str_to_name_arr(text, 3, names), 3u);
    EXPECT_STREQ(names[0], "ALPHA");
    EXPECT_STREQ(names[1], "beta");
    EXPECT_EQ(strlen(names[2]), 128u);
    EXPECT_EQ(utl_str_to_name_arr(text, 0, names), 0u);
    char empty[1] = "";
    EXPECT_EQ(utl_str_to_name_arr(empty, 3, names), 0u);
    EXPECT_EQ(utl_str_to_name_arr(nullptr, 3, names), 0u);

    const uint16_t ids[] = {3, 7, 0xFFFF};
    EXPECT_EQ(utl_is_id_in(3, ids, 0xFFFF), 1);
    EXPECT_EQ(utl_is_id_in(2, ids, 0xFFFF), 0);
    EXPECT_EQ(utl_is_id_in(0, ids, 3), 0);

    EXPECT_EQ(xq_os_filename_cmp("a.log", "a.log"), 0);
    EXPECT_NE(xq_os_filename_cmp("a.log", "A.log"), 0);
    EXPECT_LT(xq_os_filename_cmp(nullptr, "a"), 0);
    EXPECT_EQ(xq_os_filename_cmp(nullptr, nullptr), 0);
}

TEST(ConfigText, ParentDirectories)
{
    const struct {
        const char* root;
        int is_root;
    } roots[] = {
        {"/", 1},  {"//", 1},    {"\\", 1}, {"C:", 1}, {"c:\\", 1}, {"C:/", 1},
        {"/a", 0}, {"C:\\a", 0}, {"", 0},   {"a", 0},  {"1:", 0},
    };
    for (const auto& c : roots) {
        SCOPED_TRACE(c.root);
        EXPECT_EQ(is_root_dir(c.root), c.is_root);
    }
    const struct {
        const char* path;
        uint32_t n;
        const char* out;
        uint32_t cut;
    } cases[] = {
        {"/opt/xq/bin/xqserver", 2, "/opt/xq", 2},
        {"/opt/xq/bin/", 1, "/opt/xq", 1},
        {"/opt//bin", 1, "/opt", 1},
        {"/opt", 1, "/", 1},
        {"/opt", 5, "/", 1},
        {"/", 1, "/", 0},
        {"C:\\xq\\bin\\x.exe", 3, "C:\\", 3},
        {"rel/dir/file", 5, "rel", 2},
        {"file", 1, "file", 0},
        {"/a/b", 0, "/a/b", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " x" << c.n);
        char out[64];
        EXPECT_EQ(utl_get_parent_dir(c.path, c.n, out), c.cut);
        EXPECT_STREQ(out, c.out);
    }
}

TEST(ConfigText, PathList)
{
    char table[4][257];
    uint32_t n = 99;
    EXPECT_EQ(utl_path_arg_decode(" /a/b , /c ,, ", ',', 4, 0, &n, &table[0][0]), 0);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(table[0], "/a/b");
    EXPECT_STREQ(table[1], "/c");
    EXPECT_EQ(utl_path_arg_decode("a;b;c;d;e", ';', 4, 0, &n, &table[0][0]), -803);
    EXPECT_EQ(n, 0u);
    std::string long_path = "a," + std::string(257, 'p');
    EXPECT_EQ(utl_path_arg_decode(long_path.c_str(), ',', 4, 0, &n, &table[0][0]), -4552);
    std::string just_fits = std::string(256, 'p');
    EXPECT_EQ(utl_path_arg_decode(just_fits.c_str(), ',', 1, 0, &n, &table[0][0]), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(strlen(table[0]), 256u);
}

}  // namespace
