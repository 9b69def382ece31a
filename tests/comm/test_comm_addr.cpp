// Address texts and patterns, zone-id lists, this host's address list and the
// network checks.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "comm_test_peer.h"
#include "xq/comm.h"
#include "xq/utl.h"

using namespace comm_test;

namespace {

struct ValidCase {
    const char* text;
    uint32_t ok;
};

TEST(AddrValidate, DottedWithStars)
{
    // A star may be followed only by stars, so 1.2.*.* passes and 1.*.3.4 does not. One trailing
    // dot is accepted but not two, and both a last number of 255 and a leading zero are refused.
    const ValidCase cases[] = {
        {"1.2.3.4", 1},    {"1.2.3.255", 0}, {"1.2.3.4.", 1},  {"1.2.3.4..", 0},
        {"01.2.3.4", 0},   {"1.2.*.*", 1},   {"*.*.*.*", 1},   {"1.*.3.4", 0},
        {"1.2.3", 0},      {"1.2.3.**", 0},  {"1.2.3.4.5", 0}, {"1.2.3.a", 0},
        {"1.2.3.1000", 0}, {"0.0.0.0", 1},   {"1.2.3", 0},     {"1.2.34", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ip_validate_ex(c.text), c.ok);
    }
    EXPECT_EQ(ip_validate_ex(nullptr), 0u);
}

struct CidrCase {
    const char* text;
    uint32_t ok;
    const char* norm;  // expected normalised text when ok
    uint32_t prefix;  // as split gave it
};

TEST(AddrValidate, CidrPatterns)
{
    // With a prefix, the address has to be the network itself. A /28 leaves four host bits: 16 has
    // them all clear and passes, 8 sets one and is refused. Normalising strips leading zeros and
    // the zone but does not shorten further, which is why "2001:db8:0::1" keeps its 0 group.
    const CidrCase cases[] = {
        {"10.0.0.0/8", 1, "10.0.0.0", 8},
        {"10.0.0.1/8", 0, nullptr, 0},
        {"10.0.0.16/28", 1, "10.0.0.16", 28},
        {"10.0.0.8/28", 0, nullptr, 0},
        {"10.0.0.0/33", 0, nullptr, 0},
        {"10.1.*.*/16", 0, nullptr, 0},
        {"0.0.0.0/0", 1, "0.0.0.0", 0},
        {"fe80::/10", 1, "fe80::", 10},
        {"fe80::1/10", 0, nullptr, 0},
        {"fe80::/129", 0, nullptr, 0},
        {"fe80::%en0", 1, "fe80::", IP_NO_PREFIX},
        {"010.001.000.005/32", 1, "10.1.0.5", 32},
        {"2001:0db8:0000::0001%en0", 1, "2001:db8:0::1", IP_NO_PREFIX},
        {"192.168.1.7", 1, "192.168.1.7", IP_NO_PREFIX},
        {"/8", 0, nullptr, 0},
        {"10.0.0.0/", 0, nullptr, 0},
        {"10.0.0.0/8x", 0, nullptr, 0},
        {"10.0.0.0/4294967328", 0, nullptr, 0},  // would wrap to 32 in 32 bits
        {"10.0.0.0/4294967295", 0, nullptr, 0},
        {"not-an-address", 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both outputs start with values that no accepted case expects, so a success that leaves
        // one unwritten is noticed.
        char out[IP_NORM_TEXT_LEN] = "untouched";
        uint32_t pf = 7;
        EXPECT_EQ(ip_validate_cidr(c.text, out, &pf), c.ok);
        if (c.ok) {
            EXPECT_STREQ(out, c.norm);
            EXPECT_EQ(pf, c.prefix);
        }
    }
    // Text of 129 characters is refused, and the outputs may be null when only the answer is
    // wanted.
    std::string long_text(129, '1');
    EXPECT_EQ(ip_cidr_split(long_text.c_str(), nullptr, nullptr), 0u);
    EXPECT_EQ(ip_validate_cidr("10.0.0.0/8", nullptr, nullptr), 1u);
}

struct StarCase {
    const char* text;
    const char* norm;
    uint32_t prefix;
    int32_t family;
};

TEST(AddrValidate, StarsBecomePrefixes)
{
    // Each IPv4 star takes 8 bits off the prefix, so 10.1.*.* gives 32 - 16 = 16. An IPv6 star is
    // a whole 16-bit group, giving 128 - 16 = 112, and two stars in a dotted tail come to the
    // same. Text with neither star nor prefix gets the full 32 or 128.
    const StarCase cases[] = {
        {"10.*.*.*", "10.0.0.0", 8, AF_INET},
        {"10.1.*.*", "10.1.0.0", 16, AF_INET},
        {"*.*.*.*", "0.0.0.0", 0, AF_INET},
        {"192.168.1.7", "192.168.1.7", 32, AF_INET},
        {"10.0.0.0/8", "10.0.0.0", 8, AF_INET},
        {"fe80::*", "fe80::0", 112, AF_INET6},
        {"::ffff:10.1.*.*", "::ffff:10.1.0.0", 112, AF_INET6},
        {"fe80::1", "fe80::1", 128, AF_INET6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[IP_NORM_TEXT_LEN];
        uint32_t pf = 0;
        int32_t fam = 0;
        ASSERT_EQ(ip_cidr_star_split(c.text, out, &pf, &fam), 1u);
        EXPECT_STREQ(out, c.norm);
        EXPECT_EQ(pf, c.prefix);
        EXPECT_EQ(fam, c.family);
    }
    uint8_t bin[16] = {};
    uint32_t pf = 0;
    int32_t fam = 0;
    ASSERT_EQ(ip_raw_str2addr("10.1.*.*", bin, &fam, &pf), 1u);
    EXPECT_EQ(Bytes(bin, bin + 4), (Bytes{10, 1, 0, 0}));
    EXPECT_EQ(pf, 16u);
    EXPECT_EQ(fam, AF_INET);
    // The rule against host bits also holds on the way to binary form.
    EXPECT_EQ(ip_raw_str2addr("10.0.0.1/8", bin, &fam, &pf), 0u);
}

TEST(AddrBinary, ConversionsAndCidrTest)
{
    uint8_t a[16] = {};
    int32_t fam = 0;
    ASSERT_EQ(ip_str2addr("192.168.1.10", a, &fam), 1u);
    EXPECT_EQ(fam, AF_INET);
    char text[IP_ADDR_TEXT_LEN];
    ASSERT_EQ(ip_addr2str(a, text, AF_INET), 1u);
    EXPECT_STREQ(text, "192.168.1.10");
    // A mapped address stays IPv6 here; only is_ipv4_mapped_ipv6 tells it apart.
    ASSERT_EQ(ip_str2addr("::ffff:10.1.2.3", a, &fam), 1u);
    EXPECT_EQ(fam, AF_INET6);
    EXPECT_EQ(is_ipv4_mapped_ipv6(a), 1u);
    ASSERT_EQ(ip_str2addr("fe80::1", a, nullptr), 1u);
    EXPECT_EQ(is_ipv4_mapped_ipv6(a), 0u);
    ASSERT_EQ(ip_addr2str(a, text, AF_INET6), 1u);
    EXPECT_STREQ(text, "fe80::1");
    EXPECT_EQ(ip_addr2str(a, text, AF_UNIX), 0u);
    // The binary form has no place for a zone, so text that names one is refused.
    EXPECT_EQ(ip_str2addr("fe80::1%en0", a, nullptr), 0u);

    // Twenty bits cover two octets and the upper half of the third: 0x10 and 0x1F share the upper
    // digit 1, while 0x20 does not. Prefix 0 matches any address, yet a null address is refused
    // even then, as is a prefix above 32.
    const uint8_t net[4] = {10, 1, 0x10, 0};
    const uint8_t in[4] = {10, 1, 0x1F, 0xFF};
    const uint8_t out[4] = {10, 1, 0x20, 0};
    const uint8_t other[4] = {99, 9, 9, 9};
    EXPECT_EQ(ip_is_in_cidr_with_zero(in, net, 20, AF_INET), 1u);
    EXPECT_EQ(ip_is_in_cidr_with_zero(out, net, 20, AF_INET), 0u);
    EXPECT_EQ(ip_is_in_cidr_with_zero(other, net, 0, AF_INET), 1u);
    EXPECT_EQ(ip_is_in_cidr_with_zero(in, net, 16, AF_INET), 1u);
    EXPECT_EQ(ip_is_in_cidr_with_zero(in, net, 33, AF_INET), 0u);
    EXPECT_EQ(ip_is_in_cidr_with_zero(nullptr, net, 0, AF_INET), 0u);
}

struct TextCase {
    const char* in;
    const char* out;  // null: the function answers 0
};

TEST(AddrIpv6Text, ExpandAndTail)
{
    // The double colon is replaced by as many zero groups as are missing from eight, which is a
    // single one in "1:2:3::5:6:7:8". It is refused after seven groups, and a star counts as a
    // group.
    const TextCase expand[] = {
        {"::1", "0:0:0:0:0:0:0:1"},           {"fe80::1:2", "fe80:0:0:0:0:0:1:2"},
        {"1::", "1:0:0:0:0:0:0:0"},           {"::", "0:0:0:0:0:0:0:0"},
        {"1:2:3:4:5:6::", "1:2:3:4:5:6:0:0"}, {"1:2:3::5:6:7:8", "1:2:3:0:5:6:7:8"},
        {"fe80::*", "fe80:0:0:0:0:0:0:*"},    {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {"1:2:3:4:5:6:7::", nullptr},         {"::2:3:4:5:6:7:8:9", nullptr},
    };
    for (const auto& c : expand) {
        SCOPED_TRACE(c.in);
        char out[64];
        uint32_t n = 0;
        ASSERT_EQ(simple_format_ipv6_str(c.in, out, &n), c.out != nullptr ? 1u : 0u);
        if (c.out != nullptr) {
            EXPECT_STREQ(out, c.out);
            EXPECT_EQ(n, strlen(c.out));
        }
    }
    // Only a dotted tail is rewritten, two octets to a group: 192.168 becomes c0a8 and 1.10
    // becomes 010a. The two stars of 10.1.*.* fill one group and so become one star. Plain IPv4
    // text passes unchanged.
    const TextCase tails[] = {
        {"::ffff:192.168.1.10", "::ffff:c0a8:010a"},
        {"::ffff:10.1.*.*", "::ffff:0a01:*"},
        {"fe80::1", "fe80::1"},
        {"10.1.2.3", "10.1.2.3"},
    };
    for (const auto& c : tails) {
        SCOPED_TRACE(c.in);
        char out[64];
        ASSERT_EQ(ip46_to_ip6(c.in, out), 1u);
        EXPECT_STREQ(out, c.out);
    }
}

struct InclCase {
    const char* addr;
    const char* pattern;
    uint32_t in;
};

TEST(AddrInclusion, MixedFamilies)
{
    // Zones are not symmetric: an address without one matches a pattern that names one, but not
    // the other way round. IPv4 and its mapped form match each other in both directions. Even the
    // all-star pattern refuses an address that is not valid, such as 300.1.2.3.
    const InclCase cases[] = {
        {"fe80::1", "fe80::1%en0", 1},
        {"fe80::1%en0", "fe80::1", 0},
        {"fe80::0001", "FE80::1", 1},
        {"fe80::0", "fe80::5%en0", 0},
        {"fe80::2", "fe80::*", 1},
        {"fe80::1:2", "fe80::*", 0},  // the star stands for the last group only
        {"fe81::1", "fe80::*", 0},
        {"2001:db8::1", "2001:db8::2", 0},
        {"10.1.2.3", "10.1.*.*", 1},
        {"10.1.2.3", "10.2.*.*", 0},
        {"10.1.2.3", "10.1.2.3", 1},
        {"10.1.2.4", "10.1.2.3", 0},
        {"10.1.2.3", "*.*.*.*", 1},
        {"300.1.2.3", "*.*.*.*", 0},
        {"::ffff:10.1.2.3", "10.1.*.*", 1},
        {"::ffff:10.2.2.3", "10.1.*.*", 0},
        {"10.1.2.3", "::ffff:10.1.2.3", 1},
        {"10.1.2.3", "::ffff:10.1.*.*", 1},
        {"not-an-address", "fe80::1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.addr) + " in " + c.pattern);
        EXPECT_EQ(ip_is_included(c.addr, c.pattern), c.in);
    }
    // A pattern of 2007 characters has to be answered with 0, not copied past a buffer.
    std::string huge = "::ffff:" + std::string(2000, '1');
    EXPECT_EQ(ip_is_included("10.1.2.3", huge.c_str()), 0u);
}

TEST(AddrBroadcast, TrailingZeroBitsOfTheMask)
{
    struct Case {
        const char* addr;
        const char* mask;
        const char* out;
    };
    const Case cases[] = {
        {"192.168.1.77", "255.255.255.0", "192.168.1.255"},
        {"192.168.1.77", "0.0.0.0", "255.255.255.255"},
        {"192.168.1.77", "255.255.255.255", "192.168.1.77"},
        {"10.1.2.3", "255.240.0.0", "10.15.255.255"},
        {"10.1.2.3", "255.0.255.0", "10.0.2.255"},  // not contiguous: trailing zeros only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        char out[16] = "";
        ASSERT_EQ(ipv4_get_broadcast_address(c.addr, c.mask, out), 1u);
        EXPECT_STREQ(out, c.out);
    }
    char out[16];
    EXPECT_EQ(ipv4_get_broadcast_address("1.2.3", "255.0.0.0", out), 0u);
    // A short text answers 0 but still stores the numbers it did read. Once four numbers are read,
    // the text after them is ignored.
    uint8_t b[4] = {};
    EXPECT_EQ(ipv4_addr_split("7.8", b), 0u);
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(b[1], 8);
    EXPECT_EQ(ipv4_addr_split("1.2.3.4x", b), 1u);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{1, 2, 3, 4}));
}

// ---------------------------------------------------------------- zone ids

using Names = char[COMM_ZID_MAX][COMM_ZID_NAME_LEN];

// Takes the array by reference. The calls below fill that same array while computing count, and
// the names are read only inside this function, so the order in which the arguments are evaluated
// does not matter.
std::vector<std::string>
names_of(Names& n, uint32_t count)
{
    return std::vector<std::string>(n, n + count);
}

TEST(ZidList, SplitKeepsTwentyTrimmedNames)
{
    Names n;
    // Spaces and tabs around a name are trimmed, and names that end up empty are dropped.
    EXPECT_EQ(names_of(n, comm_decode_str_by_seperator(" eth0 ,, \teth1\t, ", n, ',')),
              (std::vector<std::string>{"eth0", "eth1"}));
    // A name of 129 characters does not fit an entry with its terminator. It is skipped whole, not
    // cut, and the names around it are kept.
    std::string long_name(129, 'x');
    EXPECT_EQ(names_of(n, comm_decode_str_by_seperator(("a," + long_name + ",b").c_str(), n, ',')),
              (std::vector<std::string>{"a", "b"}));
    std::string many;
    // Builds 21 names, if0 to if20; the list holds 20, so the last one kept is if19.
    for (int i = 0; i < 21; i++) {
        many += "if" + std::to_string(i) + ",";
    }
    uint32_t c = comm_decode_str_by_seperator(many.c_str(), n, ',');
    ASSERT_EQ(c, 20u);
    EXPECT_STREQ(n[19], "if19");
    EXPECT_EQ(comm_decode_str_by_seperator("", n, ','), 0u);
}

TEST(ZidList, NamesFromConfigurationAndHost)
{
    Names out;
    // With 0 as first argument the names are taken as written, without asking the host. With 1,
    // further down, they are checked against its interfaces.
    EXPECT_EQ(names_of(out, comm_zid_adapt_get_arr(0, "ethA, ethB", out)),
              (std::vector<std::string>{"ethA", "ethB"}));
    EXPECT_EQ(comm_zid_adapt_get_arr(0, "", out), 0u);

    Names host;
    int32_t n_host = xq_vio_get_zid(&host[0][0]);
    if (n_host <= 0) {
        GTEST_SKIP() << "no interfaces listed";
    }
    // Names that are not host interfaces are dropped; none left means all of them.
    std::string conf = std::string("nosuch0,") + host[0];
    EXPECT_EQ(names_of(out, comm_zid_adapt_get_arr(1, conf.c_str(), out)),
              (std::vector<std::string>{host[0]}));
    // Unknown names alone fall back to all interfaces, even when there is just one. An empty text
    // does so only on a host with several, and otherwise gives no names.
    EXPECT_EQ(comm_zid_adapt_get_arr(1, "nosuch0", out), static_cast<uint32_t>(n_host));
    EXPECT_EQ(comm_zid_adapt_get_arr(1, "", out), n_host <= 1 ? 0u : static_cast<uint32_t>(n_host));
}

TEST(ZidList, RememberSearchAndChange)
{
    // No names means no list: the answer is null, and the other list functions used here accept
    // null where a list is optional.
    EXPECT_EQ(comm_zid_adapt_create(nullptr, 0, ""), nullptr);
    comm_zid_adapt* l = comm_zid_adapt_create(nullptr, 0, "eth9,eth8");
    ASSERT_NE(l, nullptr);
    // The search writes the zone behind the address in this buffer, so it has to be full size and
    // already hold the address.
    char key[COMM_ZID_NAME_LEN] = "fe80::1";
    EXPECT_EQ(comm_search_zid_from_lst(l, key, "fe80::1"), 0u);
    comm_add_ipv6_zid_lst(nullptr, "fe80::1", "eth9", l);
    comm_add_ipv6_zid_lst(nullptr, "FE80::1", "eth8", l);  // already remembered: kept
    comm_add_ipv6_zid_lst(nullptr, "fe80::2", "eth7", l);  // not a listed interface
    EXPECT_EQ(comm_search_zid_from_lst(l, key, "fe80::1"), 1u);
    EXPECT_STREQ(key, "fe80::1%eth9");
    char key2[COMM_ZID_NAME_LEN] = "fe80::2";
    EXPECT_EQ(comm_search_zid_from_lst(l, key2, "fe80::2"), 0u);

    // New names forget what was remembered.
    ASSERT_EQ(comm_zid_adapt_para_change(nullptr, 0, "eth1", l), l);
    // A fresh key is needed, because the successful search above left its zone in the first one.
    char key3[COMM_ZID_NAME_LEN] = "fe80::1";
    EXPECT_EQ(comm_search_zid_from_lst(l, key3, "fe80::1"), 0u);
    Names n;
    EXPECT_EQ(names_of(n, comm_zid_adapt_copy_names(l, n)), (std::vector<std::string>{"eth1"}));
    EXPECT_EQ(comm_zid_adapt_free(nullptr, l), 0);
    EXPECT_EQ(comm_zid_adapt_free(nullptr, nullptr), 0);

    // The global list follows the same rules: a second init changes nothing, and a change of names
    // updates the list in place, so the pointer stays valid until the free clears it.
    comm_global_zid_adapt_init(nullptr, 0, "ethG");
    comm_zid_adapt* g = comm_get_zid_adapt();
    ASSERT_NE(g, nullptr);
    comm_global_zid_adapt_init(nullptr, 0, "other");  // an existing list stays
    EXPECT_EQ(comm_get_zid_adapt(), g);
    EXPECT_EQ(comm_global_zid_adapt_para_change(nullptr, 0, "ethH"), g);
    comm_global_zid_adapt_free(nullptr);
    EXPECT_EQ(comm_get_zid_adapt(), nullptr);
}

// ---------------------------------------------------------------- local host

// A remembered zone is used only when "address%zone" fits the key: a cut text would
// name another interface.
TEST(ZidList, RememberedZoneThatDoesNotFitIsNotUsed)
{
    // The key holds 128 characters and a terminator. "fe80::1%" takes 8, so a zone of 120 just
    // fits, and the one with a further letter does not.
    const std::string fits(COMM_ZID_NAME_LEN - 1 - 8, 'z');  // "fe80::1%" and 120
    const std::string too_long = fits + "y";
    const std::string names = fits + "," + too_long;
    comm_zid_adapt* l = comm_zid_adapt_create(nullptr, 0, names.c_str());
    ASSERT_NE(l, nullptr);
    comm_add_ipv6_zid_lst(nullptr, "fe80::1", fits.c_str(), l);
    comm_add_ipv6_zid_lst(nullptr, "fe80::2", too_long.c_str(), l);
    char key[COMM_ZID_NAME_LEN] = "fe80::1";
    EXPECT_EQ(comm_search_zid_from_lst(l, key, "fe80::1"), 1u);
    EXPECT_EQ(key, "fe80::1%" + fits);
    char key2[COMM_ZID_NAME_LEN] = "fe80::2";
    EXPECT_EQ(comm_search_zid_from_lst(l, key2, "fe80::2"), 0u);
    // A refused zone leaves the key as it was, so the caller still has the plain address.
    EXPECT_STREQ(key2, "fe80::2");
    EXPECT_EQ(comm_zid_adapt_free(nullptr, l), 0);
}

// A host text longer than a port's host field (a long host, or a link-local address
// with a long interface name) is refused whole, TCP and UDP alike, instead of being
// cut and resolved as another host; an interface whose name does not fit is passed
// over for the next one.
TEST(ZidList, ConnectRefusesAHostTextThatDoesNotFit)
{
    // 121 characters, which with the 8 before them make 129, one more than the host field can
    // hold.
    const std::string long_name(COMM_ZID_NAME_LEN - 8, 'z');  // one past "fe80::1%"
    struct Case {
        const char* what;
        int32_t kind;
        std::string host;
        std::string zones;  // "" no zone list
        const char* tried;  // the port's host after the call, null: refused whole
    };
    const Case cases[] = {
        {"tcp long host", VIO_KIND_TCP, std::string(COMM_ZID_NAME_LEN, 'h'), "", nullptr},
        {"tcp long zone", VIO_KIND_TCP, "fe80::1", long_name, nullptr},
        {"tcp long zone, then lo", VIO_KIND_TCP, "fe80::1", long_name + ",lo", "fe80::1%lo"},
        {"udp long host", VIO_KIND_UDP, std::string(COMM_ZID_NAME_LEN, 'h'), "", nullptr},
        {"udp long zone", VIO_KIND_UDP, "fe80::1", long_name, nullptr},
    };
    vioudp_sys sys{};
    vioudp_init_sys(&sys, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        comm_zid_adapt* list =
            c.zones.empty() ? nullptr : comm_zid_adapt_create(nullptr, 0, c.zones.c_str());
        comm_port p;
        comm_port_init_low(&p, c.kind);
        p.conn_timeout = 1000;
        // A UDP port needs its vio created on the shared sys before it can connect, whereas a TCP
        // port starts from the plain init.
        if (c.kind == VIO_KIND_UDP) {
            vioudp_udp_create(nullptr, &p.vio, &sys, 0, 1, 15, 8);
        }
        // Every case answers 0, also the one that reaches lo, where the connect itself does not
        // succeed. What separates a refusal from an attempt is the error and the host left in the
        // port.
        EXPECT_EQ(comm_server_connect_port_inner(nullptr, &p, c.host.c_str(), 5236, list), 0);
        const std::string refused = "errno(" + std::to_string(ENAMETOOLONG) + ")";
        if (c.tried == nullptr) {
            EXPECT_EQ(p.err_code, static_cast<uint32_t>(CR_CONN_HOST_ERROR));
            EXPECT_NE(std::string(p.err_msg).find(refused), std::string::npos) << p.err_msg;
            // An empty host shows that no part of the text was stored, so no shortened name was
            // tried.
            EXPECT_STREQ(p.host, "");
        } else {
            EXPECT_STREQ(p.host, c.tried);
        }
        // op_close may be unset, hence the check. The vio is closed before the port is taken down,
        // and the list is freed last because the connect used it.
        if (p.vio.op_close != nullptr) {
            p.vio.op_close(&p.vio);
        }
        comm_port_deinit(nullptr, &p);
        comm_zid_adapt_free(nullptr, list);
    }
    // Comes after the loop, since each UDP port was created on this sys and has to be closed
    // first.
    vioudp_deinit_sys(&sys);
}

TEST(LocalHost, UsableIpv4Texts)
{
    // A last number of 0 or 255 is refused, and so is loopback. "1270.0.0.1" passes: only 127
    // followed by a dot counts as loopback, and the size of the numbers is not checked here.
    const ValidCase cases[] = {
        {"10.0.0.0", 0}, {"10.0.0.255", 0}, {"127.0.0.5", 0}, {"10.0.0.254", 1},
        {"10.0.0.1", 1}, {"1270.0.0.1", 1}, {"abc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(comm_check_local_ipv4(c.text), static_cast<int32_t>(c.ok));
    }
}

// The first IPv4 address of this host's name that the list would keep, or "".
std::string
host_ipv4()
{
    // The buffer starts zeroed and its last byte is never offered to gethostname, so even a cut
    // name is terminated.
    char name[128] = "";
    gethostname(name, sizeof(name) - 1);
    struct addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* res = nullptr;
    std::string found;
    // A host name that does not resolve gives the empty string, and the callers then leave out the
    // checks that need a real address.
    if (getaddrinfo(name, nullptr, &hints, &res) == 0) {
        for (auto* a = res; a != nullptr && found.empty(); a = a->ai_next) {
            char t[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, t, sizeof(t));
            if (comm_check_local_ipv4(t)) {
                found = t;
            }
        }
        freeaddrinfo(res);
    }
    return found;
}

TEST(LocalHost, ListAndLocalTests)
{
    // Each init has to be matched by a destroy. After two inits, the first destroy leaves the list
    // in place and the second, at the end of the test, releases it.
    ASSERT_EQ(comm_localhost_init(), 0);
    ASSERT_EQ(comm_localhost_init(), 0);  // nested start-up shares the list
    void* list = gbl_localhost;
    EXPECT_EQ(comm_localhost_destroy(), 0);
    EXPECT_EQ(gbl_localhost, list);

    EXPECT_EQ(comm_is_local_ip("127.8.8.8"), 1);
    EXPECT_EQ(comm_is_local_ip("::1"), 1);
    EXPECT_EQ(comm_is_local_ip("0.0.0.0"), 1);
    // This address belongs to a block reserved for documentation, so no test host should own it.
    EXPECT_EQ(comm_is_local_ip("192.0.2.1"), 0);
    EXPECT_EQ(comm_is_local_ip(""), 0);
    const ValidCase special[] = {
        {"localhost", 1}, {"LOCALHOST", 1}, {"127.3.3.3", 1}, {"0.0.0.0", 1},
        {"::1", 1},       {"", 0},          {"192.0.2.1", 0},
    };
    for (const auto& c : special) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(comm_is_special_local_ip(c.text), static_cast<int32_t>(c.ok));
    }
    uint8_t zero[4] = {};
    EXPECT_EQ(local_ip_is_in_comm(zero, AF_INET, 32), 1);
    uint8_t doc[4] = {192, 0, 2, 1};
    EXPECT_EQ(local_ip_is_in_comm(doc, AF_INET, 32), 0);

    std::string mine = host_ipv4();
    if (!mine.empty()) {
        SCOPED_TRACE(mine);
        EXPECT_EQ(comm_is_local_ip(mine.c_str()), 1);
        EXPECT_EQ(comm_is_local_ip(("::ffff:" + mine).c_str()), 1);
        uint8_t net[16] = {};
        ASSERT_EQ(ip_str2addr(mine.c_str(), net, nullptr), 1u);
        // Clearing the last octet turns the host's address into its /24 network, which then has to
        // contain a local address.
        net[3] = 0;
        EXPECT_EQ(local_ip_is_in_comm(net, AF_INET, 24), 1);
        // The same network in mapped form: the fixed 96 bits in front make a /24 into a /120.
        uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        memcpy(mapped + 12, net, 4);
        EXPECT_EQ(local_ip_is_in_comm(mapped, AF_INET6, 120), 1);
    }
    EXPECT_EQ(comm_localhost_destroy(), 0);
    EXPECT_EQ(gbl_localhost, nullptr);
    EXPECT_EQ(comm_is_local_ip("192.0.2.1"), 0);  // without a list
}

// Entries are built aside and swapped in; a rebuild that finds nothing keeps them.
TEST(LocalHost, BuiltEntriesAreSwappedIn)
{
    ASSERT_EQ(comm_localhost_init(), 0);
    // The first argument is 1 for IPv4 and 0 for IPv6. A duplicate, a loopback address and an
    // empty text are all answered with 0 as well, so the return value does not show whether an
    // entry was added.
    EXPECT_EQ(comm_localhost_add_ip(1, "10.20.30.40"), 0);
    EXPECT_EQ(comm_localhost_add_ip(1, "10.20.30.40"), 0);
    EXPECT_EQ(comm_localhost_add_ip(1, "127.0.0.5"), 0);
    EXPECT_EQ(comm_localhost_add_ip(0, "2001:db8::5"), 0);
    EXPECT_EQ(comm_localhost_add_ip(0, ""), 0);
    EXPECT_EQ(comm_is_local_ip("10.20.30.40"), 0);  // not swapped in yet
    // More than one growth step of the array being built.
    for (int i = 0; i < 1100; i++) {
        std::string t = "10.1." + std::to_string(i / 200 + 1) + "." + std::to_string(i % 200 + 1);
        ASSERT_EQ(comm_localhost_add_ip(1, t.c_str()), 0);
    }
    EXPECT_EQ(comm_set_localhost(), 0);
    const ValidCase cases[] = {
        {"10.20.30.40", 1}, {"::ffff:10.20.30.40", 1}, {"2001:db8::5", 1},
        {"10.1.6.100", 1},  {"10.1.6.101", 0},         {"10.20.30.41", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(comm_is_local_ip(c.text), static_cast<int32_t>(c.ok));
    }
    uint8_t net[4] = {10, 20, 30, 0};
    EXPECT_EQ(local_ip_is_in_comm(net, AF_INET, 24), 1);
    uint8_t other[4] = {10, 20, 31, 0};
    EXPECT_EQ(local_ip_is_in_comm(other, AF_INET, 24), 0);
    uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 20, 30, 0};
    EXPECT_EQ(local_ip_is_in_comm(mapped, AF_INET6, 120), 1);
    // The bytes left out are zero, so this is 2001:db8::/32, which holds the IPv6 entry added
    // above.
    uint8_t v6net[16] = {0x20, 0x01, 0x0d, 0xb8};
    EXPECT_EQ(local_ip_is_in_comm(v6net, AF_INET6, 32), 1);
    if (host_ipv4().empty()) {
        // This host's name gives no usable address: the rebuild keeps the list.
        EXPECT_EQ(comm_get_local_ip_list(), 0);
        EXPECT_EQ(comm_is_local_ip("10.20.30.40"), 1);
    }
    EXPECT_EQ(comm_localhost_destroy(), 0);
}

TEST(LocalHost, LayerStartUpBuildsTheLists)
{
    // One call builds both the address list and the zone list, and comm_destroy has to release
    // both and reset the pointers.
    ASSERT_EQ(comm_init(nullptr, 0, "ethZ", 1, 128, 512, 100, 29696, 256), 0);
    EXPECT_NE(gbl_localhost, nullptr);
    EXPECT_NE(global_comm_zid_adapt, nullptr);
    comm_destroy(nullptr);
    EXPECT_EQ(gbl_localhost, nullptr);
    EXPECT_EQ(global_comm_zid_adapt, nullptr);
}

// ---------------------------------------------------------------- checks

TEST(NetCheck, InterfacesAndMacs)
{
    char err[512] = "";
    EXPECT_EQ(comm_net_check("lo", err), 1);
    EXPECT_EQ(comm_net_check("nosuch0", err), 0);
    char macs[8][IP_ADDR_TEXT_LEN];
    int32_t n = comm_get_mac(8, macs);
    ASSERT_GE(n, 0);
    for (int32_t i = 0; i < n; i++) {
        // Six pairs of digits and five separators make 17 characters.
        EXPECT_EQ(strlen(macs[i]), 17u) << macs[i];
    }
    EXPECT_EQ(comm_get_mac(0, macs), 0);
    char out[4][IP_ADDR_TEXT_LEN];
    // Starts at -1 so that a call which never sets the count is noticed.
    int32_t count = -1;
    EXPECT_EQ(comm_get_nic_ip(1, nullptr, nullptr, 4, nullptr, 0, out, &count), 0);
    ASSERT_GE(count, 0);
    for (int32_t i = 0; i < count; i++) {
        EXPECT_EQ(ip_validate(out[i]), 1) << out[i];
        EXPECT_STRNE(out[i], "127.0.0.1");
    }
    EXPECT_EQ(comm_get_nic_ip(0, nullptr, nullptr, 4, nullptr, 0, out, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST(NetCheck, ClosedPortProbe)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    EXPECT_EQ(comm_check_port_closed(&pr.port()), 0);
    write_all(pr.peer(), "x", 1);
    EXPECT_EQ(comm_check_port_closed(&pr.port()), 0);  // data waiting is open
    Pair pr2;
    ASSERT_TRUE(pr2.ok());
    pr2.close_peer();
    EXPECT_EQ(comm_check_port_closed(&pr2.port()), 1);
    EXPECT_EQ(pr2.port().vio.kind, VIO_KIND_CLOSED);
    // The first probe after the peer closed marks the port as closed, and a probe of a port in
    // that state has to give the same answer.
    EXPECT_EQ(comm_check_port_closed(&pr2.port()), 1);
}

TEST(NetCheck, IcmpChecksumAndSelfEcho)
{
    // The sum of RFC 1071's example, stored back in the host's order, makes the
    // whole packet sum to zero.
    uint8_t pkt[8] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // The four words add up to 0x2ddf0. Folding the carry gives 0xddf2, and its complement is
    // 0x220d. The bytes are compared in memory order, so the check does not depend on the host's
    // byte order.
    uint16_t ck = comm_icmp_checksum(pkt, sizeof(pkt));
    uint8_t ckb[2];
    memcpy(ckb, &ck, 2);
    EXPECT_EQ(ckb[0], 0x22);
    EXPECT_EQ(ckb[1], 0x0d);
    uint8_t with[10];
    memcpy(with, pkt, 8);
    memcpy(with + 8, &ck, 2);
    EXPECT_EQ(comm_icmp_checksum(with, sizeof(with)), 0);

    // No address means nothing to probe, which counts as a pass.
    EXPECT_EQ(comm_self_link_check(0, ""), 1);
    EXPECT_EQ(comm_self_link_check(0, nullptr), 1);
    // As root the probe really runs; without the privilege it cannot probe and passes.
    EXPECT_EQ(comm_self_link_check(0, "127.0.0.1"), 1);
    EXPECT_EQ(comm_self_link_check(5000, "127.0.0.1"), 1);
}

// ---------------------------------------------------------------- zone ids in a namespace

// Runs inside a fresh network namespace: a veth pair vb/va carries fe80::b on vb, and
// vc is up without a working peer. A connect to fe80::b through the list "vc,vb"
// fails on vc, succeeds on vb and remembers it; the next connect uses it at once.
// Answers a step number on failure, 0 on success.
int
zone_scenario()
{
    const char* setup =
        "ip link set lo up && ip link add va type veth peer name vb && "
        "ip link add vc type veth peer name vd && ip link set va up && ip link set vb up && "
        "ip link set vc up && ip -6 addr add fe80::a/64 dev va nodad && "
        "ip -6 addr add fe80::b/64 dev vb nodad && ip -6 addr add fe80::c/64 dev vc nodad";
    // The commands are chained, so one that fails ends the setup and gives 77, the same skip code
    // as a refused unshare. The addresses are added with nodad to be usable at once, without
    // waiting for duplicate detection.
    if (system(setup) != 0) {
        return 77;
    }
    int l = socket(AF_INET6, SOCK_STREAM, 0);
    // The port is left at 0 so that the kernel picks a free one, which getsockname then reports.
    // Nothing accepts: the kernel completes each connect from the backlog, and that is enough
    // here.
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    socklen_t al = sizeof(a);
    if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(l, 8) != 0 ||
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &al) != 0) {
        return 1;
    }
    uint16_t pn = ntohs(a.sin6_port);
    // The order matters: vc has to come first so that the connect meets a failing interface before
    // the working one.
    comm_zid_adapt* list = comm_zid_adapt_create(nullptr, 0, "vc,vb");
    if (list == nullptr) {
        return 2;
    }
    comm_port p;
    comm_port_init(&p);
    // Bounds the attempt on vc, where nobody answers.
    p.conn_timeout = 1000;
    if (comm_server_connect_port_inner(nullptr, &p, "fe80::b", pn, list) != 1) {
        return 3;
    }
    if (strcmp(p.host, "fe80::b%vb") != 0) {
        return 4;
    }
    comm_server_disconnect_port(&p);
    char key[COMM_ZID_NAME_LEN] = "fe80::b";
    // The successful connect has to have stored vb in the list itself, not just in the port.
    if (comm_search_zid_from_lst(list, key, "fe80::b") != 1 || strcmp(key, "fe80::b%vb") != 0) {
        return 5;
    }
    comm_port_init(&p);
    p.conn_timeout = 1000;
    if (comm_server_connect_port_inner(nullptr, &p, "fe80::b", pn, list) != 1 ||
        strcmp(p.host, "fe80::b%vb") != 0) {
        return 6;
    }
    comm_server_disconnect_port(&p);
    // A host that already names its zone is used as given.
    comm_port_init(&p);
    if (comm_server_connect_port_inner(nullptr, &p, "fe80::b%vb", pn, list) != 1 ||
        strcmp(p.host, "fe80::b%vb") != 0) {
        return 7;
    }
    comm_server_disconnect_port(&p);
    comm_zid_adapt_free(nullptr, list);
    close(l);
    return 0;
}

TEST(NetnsZid, ConnectLearnsTheZone)
{
    // The scenario runs in a child because unshare changes the network namespace of the calling
    // process, and the other tests need the original one.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) {
            _exit(77);
        }
        // The step number becomes the exit status. _exit leaves without running the exit handlers
        // or flushing the output buffers inherited from the test process.
        _exit(zone_scenario());
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    // Without this check, a child killed by a signal would be read as if it had returned a step
    // number.
    ASSERT_TRUE(WIFEXITED(st));
    if (WEXITSTATUS(st) == 77) {
        GTEST_SKIP() << "network namespaces or veth pairs not allowed here";
    }
    EXPECT_EQ(WEXITSTATUS(st), 0) << "failed step";
}

}  // namespace
