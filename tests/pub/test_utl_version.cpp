/*
 * Checks that utl_version_to_number packs the four parts of a version text into one byte each and
 * gives 0 for text it refuses, and that utl_version_read_part reads a single part below a limit.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "pub/utl_priv.h"
#include "xq/utl.h"

namespace {

struct VersionCase {
    const char* text;
    uint32_t number;
};

// The last part keeps only its low byte: 162 is 0xA2, while 9999 is 0x270F and leaves 0x0F.
const VersionCase kVersionCases[] = {
    {"V8.1.3.162-Build(2024.01.01-1-ENT)", 0x08010300u | (162u & 0xFF)},
    {"8.1.3.162-", 0x080103A2u},
    {"V99.99.99.9999-x", (99u << 24) | (99u << 16) | (99u << 8) | (9999u & 0xFF)},
    {"V0.0.0.0-", 0},
    {"V100.1.1.1-", 0}, /* a, b, c below 100 */
    {"V1.1.1.10000-", 0}, /* d below 10000 */
    {"V1.2.3.4", 0}, /* d must end with "-" */
    {"V1.2.3-", 0},
    {"V1..3.4-", 0},
    {"v1.2.3.4-", 0},
    {"", 0},
    {"V", 0},
};

TEST(UtlVersion, ToNumber)
{
    for (const auto& c : kVersionCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utl_version_to_number(c.text), c.number);
    }
    EXPECT_EQ(utl_version_to_number(nullptr), 0u);
}

TEST(UtlVersion, ReadPartStopsAtLimit)
{
    uint32_t pos = 0;
    EXPECT_EQ(utl_version_read_part("12.", &pos, 100), 12);
    EXPECT_EQ(pos, 2u);
    // The limit itself is already too large, and a refused part leaves the position where it was.
    pos = 0;
    EXPECT_EQ(utl_version_read_part("100", &pos, 100), -1);
    EXPECT_EQ(pos, 0u);
}

}  // namespace
