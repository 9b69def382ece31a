// Before any selection: the entries hold the GB18030 family, so the call
// interface's upper-casing at login works; the documented fall-backs apply.
#include <gtest/gtest.h>

#include <string>

#include "xq/mbs.h"

TEST(MbsUnselected, EntriesAndFallbacks)
{
    EXPECT_EQ(xq_mb_char_len_f, xq_gb18030_char_len);
    EXPECT_EQ(xq_mb_char_len_f_ex, xq_gb18030_char_len_ex);
    EXPECT_EQ(xq_mbsncmp_fun, xq_mbs_memcmp);

    char name[] = "sysdba\xB0\xA1";
    EXPECT_STREQ(xq_mbsupr(nullptr, name), "SYSDBA\xB0\xA1");
    EXPECT_EQ(xq_mbstrlen("a\xB0\xA1"), 2u);

    uint32_t chars = 0, bytes = 0;
    EXPECT_EQ(xq_mbget_valid_chars("a\xB0", 2, &chars, &bytes), 0);
    EXPECT_EQ(chars, 2u);
    EXPECT_EQ(bytes, 2u);
    uint8_t flags[3];
    EXPECT_EQ(xq_mbstrlen_cflag_arr("a\xB0\xA1", 3, flags), 3u);
    EXPECT_EQ(std::string((char*)flags, 3), std::string("\1\1\1"));
    EXPECT_EQ(xq_mbsncmp_ncs(nullptr, "ABC", "abc", 3), 0);
}
