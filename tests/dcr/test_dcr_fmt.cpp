/*
 * Pins the on-disk format of the registry body in memory, without opening a disk: the block
 * checksum, the offsets of endpoint slots, and the getters and setters for single fields. Images
 * come from dcrt::body, and an accessor gets a pointer to the start of one header, group or
 * endpoint block inside the image. Known sums and slot offsets are written as literals, so a
 * changed layout fails here instead of being followed by both sides. The tests share no state and
 * may run in any order.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "dcr/dcr_priv.h"
#include "disk_util.h"
#include "xq/dcr.h"

namespace {

// For the empty case data() may be a null pointer, so dcr_checksum has to accept null together
// with length 0.
struct SumCase {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t sum;
};

TEST(DcrChecksum, KnownValues)
{
    // The expected sums all carry the top bit, even for no input, so none of them is 0. That
    // matters because a stored 0 is accepted without a match.
    const SumCase cases[] = {
        {"abc fed c, b, a", {'a', 'b', 'c'}, 0x80009618u},
        {"4,092 zero bytes", std::vector<uint8_t>(4092, 0), 0x80000000u},
        {"empty", {}, 0x80000000u},
        {"trailing zeros do not count", {'a', 'b', 'c', 0, 0, 0, 0}, 0x80009618u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dcr_checksum(c.bytes.data(), (uint32_t)c.bytes.size()), c.sum);
    }
    // Leading zeros do change it: the register is fed from the end.
    const uint8_t lead[] = {0, 'a', 'b', 'c'};
    EXPECT_NE(dcr_checksum(lead, 4), 0x80009618u);
}

TEST(DcrChecksum, EndpointFormsOverBothLengths)
{
    std::vector<dcrt::Grp> g = {
        {2, "css", {{0, "css0", "10.0.0.1", "10.0.0.9", "255.255.0.0", 9341, 0, 5}}, {}, 60, 1}};
    // The two bodies differ in the trailing arguments; the second one carries endpoint sums taken
    // over 65,532 bytes, which the last check reads back.
    std::vector<uint8_t> v1 = dcrt::body(0x105, g);
    std::vector<uint8_t> v3 = dcrt::body(0x105, g, "/vtd", 1, true);
    // Endpoint 0 of group 0 (fill byte 0) and the same under group 1 (fill 16).
    const uint8_t* e1 = v1.data() + 0x101000;
    // Everything from byte 4,092 on is zero here, and trailing zeros do not count, so both lengths
    // give one sum.
    EXPECT_EQ(dcr_checksum(e1, 4092), dcr_checksum(e1, 65532));
    std::vector<uint8_t> filled(e1, e1 + 0x10000);
    // With 16 as the fill, the bytes between 4,092 and 65,531 do count, so a reader that picks the
    // wrong length would reject a good block.
    memset(filled.data() + 2048, 16, 0x10000 - 2048);
    EXPECT_NE(dcr_checksum(filled.data(), 4092), dcr_checksum(filled.data(), 65532));
    EXPECT_EQ(dcr_ep_get_ep_checksum(v3.data() + 0x101000),
              dcr_checksum(v3.data() + 0x101000, 65532));
}

TEST(DcrLayout, EndpointSlotOffsets)
{
    struct Case {
        uint16_t type;
        uint32_t n;
        int64_t off;
    };
    // Each group type from 2 to 4 has an area of 16 slots of 0x10000 bytes, so areas lie 0x100000
    // apart. Type 4, endpoint 2 gives 0x101000 + 2 * 0x100000 + 2 * 0x10000 = 0x321000. Other
    // types have no area and give -1.
    const Case cases[] = {
        {2, 0, 0x101000}, {2, 15, 0x101000 + 15 * 0x10000},
        {3, 1, 0x211000}, {4, 2, 0x321000},
        {1, 0, -1},       {5, 0, -1},
        {0, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.n);
        EXPECT_EQ(dcr_dll_calc_start_offset(c.type, c.n), c.off);
    }
}

// Every accessor reads the field the builder wrote at its literal offset.
TEST(DcrAccessors, ReadFieldsAtTheirOffsets)
{
    // Neighbouring fields get different values, so a getter that reads the wrong offset is
    // noticed. The timestamp of -2 also shows that the field is signed, and 600 does not fit in
    // one byte.
    std::vector<dcrt::Grp> groups = {
        {2, "css_grp", {{3, "css3", "192.168.1.3", "", "", 9341, 0, 7}}, {}, 60, 11},
        {4,
         "db_grp",
         {{1, "db1", "192.168.1.4", "192.168.1.40", "255.255.255.128", 5236, 9999, -2}},
         {1, 5},
         600,
         12},
    };
    std::vector<uint8_t> b = dcrt::body(0x104, groups, "/shared/vtd.asm", 1);
    const uint8_t* h = b.data();
    EXPECT_EQ(dcr_ctl_hdr_get_sig(h), 0x58714852u);
    // The same signature byte by byte: the number is stored with its low byte first.
    EXPECT_EQ(memcmp(h, "\x52\x48\x71\x58", 4), 0);
    EXPECT_EQ(dcr_ctl_hdr_get_ver(h), 0x104);
    EXPECT_EQ(dcr_ctl_hdr_get_n_group(h), 2);
    char path[257];
    dcr_hdr_get_vtd_path(h, path);
    EXPECT_STREQ(path, "/shared/vtd.asm");
    EXPECT_EQ(dcr_ctl_hdr_get_oguid(h), 0x1122334455667788ll);
    EXPECT_EQ(dcr_ctl_hdr_get_dcr_mode(h), 1);
    EXPECT_EQ(dcr_ctl_hdr_get_checksum(h), dcr_checksum(h, 4092));
    EXPECT_EQ(dcr3_ctl_hdr_get_n_group(h), 2);

    const uint8_t* g = b.data() + DCR_GRP_OFF(1);
    EXPECT_EQ(dcr_grp_get_group_type(g), 4);
    // The name field is 128 bytes, so the buffer needs one more for the terminator.
    char name[129];
    dcr_grp_get_grp_name(g, name);
    EXPECT_STREQ(name, "db_grp");
    EXPECT_EQ(dcr_grp_get_n_ep(g), 1);
    uint8_t arr[16];
    dcr_grp_get_ep_arr(g, arr);
    EXPECT_EQ(arr[0], 1);
    EXPECT_EQ(dcr_grp_get_err_n_ep(g), 2);
    dcr_grp_get_err_ep_arr(g, arr);
    EXPECT_EQ(arr[1], 5);
    EXPECT_EQ(dcr_grp_get_disk_check_err_count(g), 600u);
    EXPECT_EQ(dcr3_grp_get_timestamp(g), 12);
    EXPECT_EQ(dcr_grp_get_checksum(g), dcr_checksum(g, 4092));

    // Slots are found by group type and endpoint number, not by group index: type 4, endpoint 1
    // lies at 0x311000 although its group is number 1.
    const uint8_t* e = b.data() + dcr_dll_calc_start_offset(4, 1);
    EXPECT_EQ(dcr_ep_get_ep_seqno(e), 1);
    char t[257];
    dcr_ep_get_ep_name(e, t);
    EXPECT_STREQ(t, "db1");
    dcr_ep_get_ep_hostname(e, t);
    EXPECT_STREQ(t, "192.168.1.4");
    EXPECT_EQ(dcr_ep_get_ep_lsnr_port(e), 5236);
    dcr_ep_get_ep_vip(e, t);
    EXPECT_STREQ(t, "192.168.1.40");
    EXPECT_EQ(dcr_ep_get_ep_check_port(e), 9999);
    EXPECT_EQ(dcr3_ep_get_timestamp(e), -2);
    dcr_ep_get_ep_vip_netmask(e, t);
    EXPECT_STREQ(t, "255.255.255.128");
    EXPECT_EQ(dcr_ep_get_ep_shm_key(e), 0xABCD0001u);
    EXPECT_EQ(dcr_ep_get_ep_shm_size(e), 64u);
    dcr_ep_get_asm_load_path(e, t);
    EXPECT_STREQ(t, "/asm/load");
    dcr3_ep_get_dcr_bak_path(e, t);
    EXPECT_STREQ(t, "/dcr/bak");
    EXPECT_EQ(dcr_ep_get_ep_checksum(e), dcr_checksum(e, 65532));
}

TEST(DcrAccessors, SettersTouchOnlyTheirField)
{
    // The 0xEE pattern makes a stray write visible, which a zeroed block would hide when the stray
    // byte is 0.
    std::vector<uint8_t> g(4096, 0xEE);
    std::vector<uint8_t> before = g;
    const uint8_t list[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    dcr_grp_set_group_type(g.data(), 3);
    dcr_grp_set_grp_name(g.data(), "asm");
    dcr_grp_set_n_ep(g.data(), 2);
    dcr_grp_set_ep_arr(g.data(), list);
    dcr_grp_set_err_n_ep(g.data(), 1);
    dcr3_grp_set_err_ep_arr(g.data(), list);
    dcr_grp_set_disk_check_err_count(g.data(), 0x01020304);
    dcr3_grp_set_timestamp(g.data(), 0x0A0B0C0D0E0F1011ll);
    // The setter stores the value it is given; it does not compute a sum over the block.
    dcr_grp_set_checksum(g.data(), 0x80001234u);
    // Fields at 0..183 and 4,092..4,095; 168..175 and 184..4,091 stay as they were.
    for (size_t i = 0; i < g.size(); i++) {
        bool field = i < 168 || (i >= 176 && i < 184) || i >= 4092;
        if (!field) {
            ASSERT_EQ(g[i], before[i]) << i;
        }
    }
    EXPECT_EQ(cpu_read_2bytes(g.data() + 0), 3);
    EXPECT_EQ(memcmp(g.data() + 2, "asm", 4), 0);
    EXPECT_EQ(g[6], 0);  // a short name is zero-padded
    EXPECT_EQ(g[129], 0);
    EXPECT_EQ(g[130], 2);
    EXPECT_EQ(g[131], 1);
    // The last of the 16 list bytes, at 131 + 15, is written although the count is 2: the setter
    // copies the whole array, so callers must pass 16 bytes.
    EXPECT_EQ(g[146], 16);
    EXPECT_EQ(g[147], 1);
    EXPECT_EQ(g[148], 1);
    EXPECT_EQ(cpu_read_4bytes(g.data() + 164), 0x01020304u);
    EXPECT_EQ(cpu_read_lint64(g.data() + 176), 0x0A0B0C0D0E0F1011ull);
    EXPECT_EQ(cpu_read_4bytes(g.data() + 4092), 0x80001234u);
}

TEST(DcrAccessors, TextGettersTerminateAFullField)
{
    // No zero byte exists anywhere in this slot, so the getters must stop at the field width and
    // add the terminator themselves.
    std::vector<uint8_t> e(0x10000, 'x');
    char t[257];
    dcr_ep_get_ep_name(e.data(), t);
    EXPECT_EQ(strlen(t), 128u);
    dcr_ep_get_dcr_bak_path(e.data(), t);
    EXPECT_EQ(strlen(t), 256u);
}

}  // namespace
