// The common file header: built headers check for their own type only, any changed
// byte or CRC makes them invalid, and the creation time reads back as text.
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <string>

#include "xq/cpu.h"
#include "xq/utl.h"
#include "xq/xqf.h"

namespace {

TEST(Xqf, TypesAndValidity)
{
    struct TypeCase {
        uint32_t type;
        int32_t valid;
    } types[] = {{0x62FFFFFFu, 0}, {0x63000000u, 1}, {0x63000003u, 1},
                 {0x63000006u, 1}, {0x63000007u, 0}, {0xFFFFFFFFu, 0}};
    for (const TypeCase& c : types) {
        EXPECT_EQ(xqf_file_type_is_valid(c.type), c.valid) << std::hex << c.type;
    }
    uint8_t h[XQF_HEAD_LEN];
    xqf_build_head(h, XQF_TYPE_KEYSTORE);
    EXPECT_EQ(memcmp(h, "XQFILE", 6), 0);
    // V8.1.0.0 wrote it.
    EXPECT_EQ(cpu_read_4bytes(h + 10), 0x08010000u);
    EXPECT_EQ(xqf_file_is_valid(h, 0x63000006u), 1);
    EXPECT_EQ(xqf_file_is_valid(h, 0x63000005u), 0);
    for (int i = 0; i < 64; i++) {
        uint8_t bad[XQF_HEAD_LEN];
        memcpy(bad, h, sizeof bad);
        bad[i] ^= 0x40;
        EXPECT_EQ(xqf_file_is_valid(bad, 0x63000006u), 0) << i;
    }
    // A type past the last one, with magic and CRC made right, is valid for none.
    uint8_t high[XQF_HEAD_LEN];
    memcpy(high, h, sizeof high);
    cpu_write_4bytes(high + 6, 0x63000007u);
    cpu_write_4bytes(high + 60, utl_calc_crc32(high, 60));
    EXPECT_EQ(xqf_file_is_valid(high, 0x63000007u), 0);
    EXPECT_EQ(xqf_file_is_valid(high, 0x63000006u), 0);
}

TEST(Xqf, CreationTime)
{
    // The head's time is time()'s, the coarse clock: the bounds read the same clock,
    // as the precise one can be a second ahead of it.
    time_t before = time(nullptr);
    uint8_t h[XQF_HEAD_LEN];
    xqf_build_head(h, 0x63000001u);
    time_t after = time(nullptr);
    uint32_t type = 0, version = 0;
    char text[XQF_TIME_TEXT_LEN];
    ASSERT_EQ(xqf_resolve_head_info(h, &type, &version, text), 19);
    EXPECT_EQ(type, 0x63000001u);
    EXPECT_EQ(version, 0x08010000u);
    // The local time at the build, read back by the library's own conversion.
    bool matched = false;
    for (time_t t = before; t <= after && !matched; t++) {
        struct tm tmv;
        localtime_r(&t, &tmv);
        char want[32];
        strftime(want, sizeof want, "%Y-%m-%d %H:%M:%S", &tmv);
        matched = std::string(text) == want;
    }
    EXPECT_TRUE(matched) << text;
    // A fixed time.
    cpu_write_2bytes(h + 14, 2025);
    h[16] = 3;
    h[17] = 4;
    h[18] = 5;
    h[19] = 6;
    h[20] = 7;
    ASSERT_EQ(xqf_resolve_head_info(h, &type, &version, text), 19);
    EXPECT_STREQ(text, "2025-03-04 05:06:07");
    for (int i = 21; i < 60; i++) {
        EXPECT_EQ(h[i], 0) << i;
    }
}

}  // namespace
