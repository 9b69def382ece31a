#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "xq/cpu.h"
#include "xq/vtd.h"

namespace {

// An endpoint area laid out at the literal version-3 offsets.
std::vector<uint8_t>
ep_area(uint8_t seq, const char* name)
{
    std::vector<uint8_t> a(4096, 0xCC);
    uint8_t* b = a.data();
    b[8] = seq;
    b[9] = 7;
    memset(b + 10, 0, 128);
    memcpy(b + 10, name, strlen(name));
    cpu_write_lint64(b + 138, 0x1111222233334444ull);
    for (int i = 0; i < 13; i++) {
        b[146 + i] = (uint8_t)(0xD0 + i);  // a 13-byte date-time ...
    }
    cpu_write_2bytes(b + 154, 0xBEEF);  // ... overlaid by info_val16 and pid
    cpu_write_4bytes(b + 158, 4321);
    cpu_write_lint64(b + 512, 99);
    cpu_write_4bytes(b + 520, 4);
    cpu_write_4bytes(b + 524, 169);
    memset(b + 528, 0, 256);
    memcpy(b + 528, "ok", 2);
    b[2048 + 8] = 1;
    for (int i = 0; i < 16; i++) {
        b[2560 + 8 + i] = (uint8_t)(i % 3);  // 2 decodes as 0
    }
    b[2560 + 24] = 1;
    b[3072 + 8] = 2;
    b[3584 + 8] = 5;
    return a;
}

TEST(Vtd3Blocks, EndpointArea)
{
    std::vector<uint8_t> a = ep_area(3, "DB3");
    vtd_ep_info info;
    vtd3_blk_info_get_low(a.data(), &info);
    EXPECT_EQ(info.ep_seqno, 3);
    EXPECT_EQ(info.dcr_seqno, 7);
    EXPECT_STREQ(info.inst_name, "DB3");
    EXPECT_EQ(info.guid_ts, 0x1111222233334444ull);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(info.write_time[i], 0xD0 + i) << i;
    }
    for (int i = 8; i < 13; i++) {
        EXPECT_EQ(info.write_time[i], 0) << i;  // lies under info_val16 and pid
    }
    EXPECT_EQ(info.info_val16, 0xBEEF);
    EXPECT_EQ(info.pid, 4321u);
    EXPECT_EQ(info.ts, 99u);
    EXPECT_EQ(info.sys_status, 4u);
    EXPECT_EQ(info.vtd_status, 169u);
    EXPECT_STREQ(info.ts_info, "ok");
    EXPECT_EQ(info.crash_over, 1);
    EXPECT_EQ(info.link_lost[1], 1);
    EXPECT_EQ(info.link_lost[2], 0);
    EXPECT_EQ(info.link_lost_b16, 1);
    EXPECT_EQ(info.master_ep, 2);
    EXPECT_EQ(info.work_sta, 5);
    // Texts end inside their records even when the block holds no terminator.
    std::vector<uint8_t> full(4096, 'x');
    vtd3_blk_info_get_low(full.data(), &info);
    EXPECT_EQ(strlen(info.inst_name), 128u);
    EXPECT_EQ(strlen(info.ts_info), 256u);
}

TEST(Vtd3Blocks, GroupPart)
{
    std::vector<uint8_t> buf(4096 * 3, 0);
    buf[8] = 1;
    buf[9] = 2;
    buf[10] = 3;
    cpu_write_lint64(&buf[11], 77);
    buf[19 + 15] = 9;
    buf[512 + 8] = 4;
    buf[512 + 9] = 5;
    std::vector<uint8_t> e0 = ep_area(0, "A"), e1 = ep_area(1, "B");
    memcpy(&buf[4096], e0.data(), 4096);
    memcpy(&buf[8192], e1.data(), 4096);
    vtd_group grp;
    memset(&grp, 0, sizeof(grp));
    grp.n_ep = 2;
    vtd3_group_info_get_low(buf.data(), &grp);
    EXPECT_EQ(grp.eps_b0, 1);
    EXPECT_EQ(grp.eps_b2, 3);
    EXPECT_EQ(grp.eps_val64, 77u);
    EXPECT_EQ(grp.eps_list[15], 9);
    EXPECT_EQ(grp.sta0, 4);
    EXPECT_EQ(grp.sta1, 5);
    EXPECT_STREQ(grp.eps[1].inst_name, "B");
    EXPECT_EQ(grp.eps[2].inst_name[0], '\0');  // beyond n_ep: untouched
}

}  // namespace
