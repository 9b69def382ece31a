#include <gtest/gtest.h>

#include <string>

#include "fldr/fldr_int.h"
#include "fldr_test_env.h"

namespace {

TEST(FldrNames, OptionValueNamesAndCodes)
{
    struct Case {
        const char* name;
        int32_t charset;
        int32_t local;
        int32_t mode;
    };
    const Case cases[] = {
        {"utf-8", 1, 1, 0},        {"GBK", 2, 2, 0},
        {"EUC-KR", 6, 0, 0},       {"EUC KR", 0, 6, 0},
        {"euc jp", 0, 5, 0},       {"BIG5", 0, 3, 0},
        {"ISO 8859 11", 0, 11, 0}, {"SINGLE_BYTE", 9, 0, 0},
        {"gb18030", 10, 10, 0},    {"KOI8R", 0, 7, 0},
        {"ASCII", 0, 9, 0},        {"outora", 0, 0, 3},
        {"IN", 0, 0, 1},           {"local_file", 0, 0, 4},
        {"EXPORT", 0, 0, 0},       {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fpar_get_charactor_code(c.name), c.charset);
        EXPECT_EQ(fpar_get_local_code(c.name), c.local);
        EXPECT_EQ(fpar_get_mode_code(c.name), c.mode);
    }
    EXPECT_EQ(fpar_get_blob_type("hex"), 1);
    EXPECT_EQ(fpar_get_blob_type("HEX_CHAR"), 0);
    EXPECT_EQ(fpar_get_blob_type("BIN"), 0xFFFF);
    EXPECT_EQ(fpar_get_blob_type(nullptr), 0xFFFF);
}

TEST(FldrNames, CodesBackToNames)
{
    struct Case {
        int32_t code;
        const char* charset;
        const char* local;
    };
    const Case cases[] = {
        {1, "UTF-8", "UTF-8"},
        {6, "EUC-KR", "EUC KR"},
        {4, "", "ISO 8859 9"},
        {10, "GB18030", "GB18030"},
        {11, "", "ISO 8859 11"},
        {12, "", ""},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        char out[16] = "junk";
        EXPECT_EQ(fpar_get_charactor(c.code, out, 0), out);
        EXPECT_STREQ(out, c.charset);
        EXPECT_EQ(fpar_get_local_code_str(c.code, out, 0), out);
        EXPECT_STREQ(out, c.local);
    }
}

TEST(FldrNames, SeparatorsMustBeSingleByte)
{
    struct Case {
        std::string bytes;
        int32_t want;
    };
    const Case cases[] = {
        {"|", 1},      {"", 1},         {std::string("a\0b", 3), 1}, {"\x7F", 1}, {"\x80", 0},
        {"ab\xFF", 0}, {"\xC4\xE3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(
            fpar_delimiter_is_single_byte(c.bytes.data(), static_cast<int32_t>(c.bytes.size())),
            c.want);
    }
}

}  // namespace
