#include <gtest/gtest.h>

#include "xq/utl.h"

namespace {

struct IpCase {
    const char* text;
    int valid;
};

const IpCase kIpv4Cases[] = {
    {"1.2.3.4", 1},       {"0.0.0.0", 1},    {"255.255.255.255", 1},
    {"192.168.0.1.", 1}, /* one dot after the fourth part */
    {"192.168.0.1..", 0}, {"256.1.1.1", 0},  {"1.2.3.04", 0}, /* leading zero */
    {"01.2.3.4", 0},      {"1.2.3", 0},      {"1.2.3.4.5", 0},
    {"1..2.3", 0},        {"1.2.3.4444", 0}, {"1.2.3.a", 0},
    {"1.2.3.-1", 0},      {" 1.2.3.4", 0},   {"", 0},
    {"1.2.3.", 0},
};

TEST(UtlIp, Ipv4)
{
    for (const auto& c : kIpv4Cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ip_validate(c.text), c.valid);
    }
    EXPECT_EQ(ip_validate(nullptr), 0);
}

const IpCase kIpv6Cases[] = {
    {"1:2:3:4:5:6:7:8", 1},
    {"fe80:0:0:0:0:0:0:1", 1},
    {"FFFF:abcd:0:0:0:0:0:1", 1},
    {"::", 1},
    {"::1", 1},
    {"1::", 1},
    {"1:2:3:4:5:6:7::", 1}, /* seven groups with "::" */
    {"::2:3:4:5:6:7:8", 1},
    {"1:2:3:4::5:6:7:8", 0}, /* eight groups and "::" */
    {"1:2:3:4:5:6:7", 0}, /* seven without "::" */
    {"1:2:3:4:5:6:7:8:9", 0},
    {"1::2::3", 0}, /* two "::" */
    {"1:::2", 0}, /* three colons */
    {":1:2:3:4:5:6:7", 0},
    {"1:2:3:4:5:6:7:", 0},
    {"12345::1", 0}, /* group of five digits */
    {"g::1", 0},
    {"[::1]", 1},
    {"[fe80::1%eth0]", 1},
    {"[::1", 0}, /* the closing bracket is required */
    {"::1]", 0},
    {"[]", 0},
    {"fe80::1%eth0", 1}, /* zone id cut off */
    {"2001:db8::/32", 1}, /* prefix cut off */
    {"%eth0", 0},
    {"::ffff:192.168.1.1", 1},
    {"1:2:3:4:5:6:1.2.3.4", 1}, /* six groups before the IPv4 tail */
    {"1:2:3:4:5:1.2.3.4", 0},
    {"1:2:3:4:5:6:7:1.2.3.4", 0},
    {"1:2:3:4:5::1.2.3.4", 1}, /* five with "::" */
    {"1:2:3:4:5:6::1.2.3.4", 0},
    {"::1.2.3.4", 1},
    {"::ffff:256.1.1.1", 0},
    {"::ffff:1.2.3", 0},
    {"::ffff:1.2.3.4:5", 0}, /* the IPv4 tail must come last */
    {"::ffff:192.168.*.*", 1}, /* two parts, then stars */
    {"::ffff:192.168.1.*", 1},
    {"::ffff:192.*.*.*", 0}, /* fewer than two number parts */
    {"::ffff:192.*.1.*", 0}, /* a number after a star */
    {"1:2:3:4:5:6:7:*", 1}, /* seven groups before the star */
    {"1:2:3:4:5:6:*", 0},
    {"1::*", 1},
    {"1:2:3:4:5:6::*", 1}, /* six with "::" */
    {"1:2:3:4:5:6:7::*", 0},
    {"1:*:3:4:5:6:7:8", 0}, /* a star must end the text */
    {"*", 0},
    {"1:2:3:4:5:6:7:8*", 0},
    {"", 0},
    {"1.2.3.4", 0},
};

TEST(UtlIp, Ipv6)
{
    for (const auto& c : kIpv6Cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ipv6_validate(c.text), c.valid);
    }
    EXPECT_EQ(ipv6_validate(nullptr), 0);
}

TEST(UtlIp, AnyAddressOrLocalhost)
{
    const IpCase cases[] = {
        {"127.0.0.1", 1},  {"::1", 1},         {"localhost", 1}, {"LocalHost", 1},
        {"localhost.", 0}, {"example.com", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utl_ip_is_valid(c.text), c.valid);
    }
    EXPECT_EQ(utl_ip_is_valid(nullptr), 0);
}

}  // namespace
