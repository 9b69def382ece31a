/*
 * Pins down the string helpers with tables of inputs and expected results: comparing, copying,
 * searching, formatting, number and boolean conversion, trimming and name checks. The loops trace
 * the current case, so a failure names its input. Output buffers are mostly filled with 'X' or
 * another marker first, which exposes writes past the allowed size and results that were never
 * stored. Several helpers take a length instead of relying on a terminator, and the cases sit on
 * both sides of that limit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "xq/utl.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, since only its sign is compared: -5 gives 0 - 1 = -1.
int
sign(int v)
{
    return (v > 0) - (v < 0);
}

struct CmpCase {
    const char* a;
    const char* b;
    size_t n;
    int full; /* sign of xq_stricmp */
    int bounded; /* sign of xq_strnicmp over n */
};

// The second row separates the two columns: "abc" and "abd" differ at the third character, so the
// full compare gives -1 while n = 2 stops before it and gives 0.
const CmpCase kCmpCases[] = {
    {"abc", "ABC", 3, 0, 0},
    {"abc", "abd", 2, -1, 0},
    {"abc", "abd", 3, -1, -1},
    {"abc", "ab", 2, 1, 0},
    {"abc", "ab", 3, 1, 1},
    {"", "", 0, 0, 0},
    {"a", "", 0, 1, 0}, /* n 0 is always equal */
    {"Z", "a", 1, 1, 1}, /* case folds to lower before comparing */
    {"_", "a", 1, -1, -1}, /* '_' sorts before letters, as in strcasecmp */
    {"\xC4x", "\xE4x", 2, -1, -1}, /* bytes above 0x7F are not case-mapped */
    {"same", "SAME", 100, 0, 0}, /* n past both ends stops at the zero byte */
};

TEST(UtlStr, CaseInsensitiveCompare)
{
    for (const auto& c : kCmpCases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(sign(xq_stricmp(c.a, c.b)), c.full);
        EXPECT_EQ(sign(xq_strnicmp(c.a, c.b, c.n)), c.bounded);
        // With a null first argument this has to agree with xq_strnicmp on each row.
        EXPECT_EQ(sign(xq_strncmp_ncs(nullptr, c.a, c.b, c.n)), c.bounded);
        EXPECT_EQ(sign(xq_stricmp(c.a, c.b)), sign(strcasecmp(c.a, c.b)));
    }
    // A null pointer equals another null and sorts before text.
    EXPECT_EQ(xq_stricmp(nullptr, nullptr), 0);
    EXPECT_LT(xq_stricmp(nullptr, "a"), 0);
    EXPECT_GT(xq_strnicmp("a", nullptr, 1), 0);
    EXPECT_EQ(xq_strlen(nullptr), 0u);
    EXPECT_EQ(xq_strlen("abc"), 3u);
}

// Here n is the most characters to copy, not the buffer size: the destination needs n + 1 bytes.
struct CopyCase {
    const char* source;
    size_t n;
    const char* expect;
};

const CopyCase kCopyCases[] = {
    {"hello", 5, "hello"}, /* exact fit */
    {"hello", 4, "hell"}, /* one over */
    {"hi", 5, "hi"},       {"hello", 0, ""}, {nullptr, 3, ""},
};

TEST(UtlStr, BoundedCopyTerminatesAtN)
{
    for (const auto& c : kCopyCases) {
        SCOPED_TRACE(c.expect);
        // Room for n characters, the zero byte and one guard byte: with n = 5, buf[5] must become
        // zero and buf[6] must stay 'X'.
        std::vector<char> buf(c.n + 2, 'X');
        EXPECT_EQ(xq_strncpy(buf.data(), c.source, c.n), buf.data());
        EXPECT_STREQ(buf.data(), c.expect);
        // Holds for short sources too: "hi" with n = 5 ends at buf[2], yet buf[5] must also be
        // zero.
        EXPECT_EQ(buf[c.n], '\0');
        EXPECT_EQ(buf[c.n + 1], 'X') << "wrote past n + 1 bytes";
    }
}

TEST(UtlStr, SearchAndCase)
{
    const char* text = "Select * From T";
    EXPECT_EQ(xq_stristr(text, "FROM"), text + 9);
    EXPECT_EQ(xq_stristr(text, ""), text);
    EXPECT_EQ(xq_stristr(text, "where"), nullptr);
    EXPECT_EQ(xq_stristr(text, "T x"), nullptr); /* a match may not run past the end */
    EXPECT_EQ(xq_stristr(nullptr, "a"), nullptr);
    const char* overlap = "aaab";
    EXPECT_EQ(xq_stristr(overlap, "AAB"), overlap + 1); /* a failed partial match restarts */

    char up[] = "abc-xyz_\xE4";
    EXPECT_STREQ(xq_strupr(up), "ABC-XYZ_\xE4");
    EXPECT_EQ(xq_strupr(nullptr), nullptr);
    EXPECT_EQ(xqupper('q'), 'Q');
    EXPECT_EQ(xqupper('@'), '@');
    EXPECT_EQ(xqlower('Q'), 'q');
    // '[' comes right after 'Z', so a range check one too wide would turn it into '{'.
    EXPECT_EQ(xqlower('['), '[');
}

TEST(UtlStr, SnprintfStoresAtMostSizeMinusOne)
{
    char buf[8];
    memset(buf, 'X', sizeof(buf));
    // Size 0 leaves no room even for a terminator, so the buffer must stay untouched.
    EXPECT_EQ(xq_snprintf(buf, 0, "%s", "abc"), 0);
    EXPECT_EQ(buf[0], 'X');
    // The result is the number of characters stored, 3, where the standard snprintf would return
    // the 5 it wanted to write.
    EXPECT_EQ(xq_snprintf(buf, 4, "%d", 12345), 3);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(xq_snprintf(buf, 4, "%d", 123), 3);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(xq_snprintf(buf, 8, "%s", ""), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(xq_snprintf(buf, 1, "%s", "abc"), 0);
    EXPECT_STREQ(buf, "");
}

struct IntCase {
    int32_t value;
    uint32_t size;
    int rc;
    const char* text;
};

// The size counts characters only, sign included and no terminator: -7 needs 2, and INT_MIN, the
// longest value, needs 11.
const IntCase kIntCases[] = {
    {0, 11, 0, "0"},
    {7, 1, 0, "7"},
    {-7, 1, -6149, ""},
    {123456, 6, 0, "123456"},
    {123456, 5, -6149, ""},
    {INT_MAX, 10, 0, "2147483647"},
    {INT_MIN, 11, 0, "-2147483648"},
    {INT_MIN, 10, -6149, ""},
    {INT_MIN, 400, 0, "-2147483648"}, /* a size above 11 counts as 11 */
};

TEST(UtlStr, StrFromInt)
{
    for (const auto& c : kIntCases) {
        SCOPED_TRACE(c.value);
        char buf[16];
        memset(buf, 'X', sizeof(buf));
        int32_t len = -1;
        EXPECT_EQ(str_from_int(c.value, c.size, buf, &len), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(std::string(buf, (size_t)len), c.text);
            EXPECT_EQ(buf[len], 'X') << "no terminator is written";
        } else {
            EXPECT_EQ(buf[0], 'X') << "nothing is written on failure";
        }
    }
}

// An expect of 2 means the text is neither true nor false.
struct BoolCase {
    int32_t mode;
    const char* text;
    int expect;
};

// Mode 4 accepts a 1 with optional leading zeros and surrounding blanks as true; other text, even
// "true" or an empty one, gives 0 rather than 2.
const BoolCase kBoolCases[] = {
    {0, "1", 1},       {0, "Y", 1},     {0, "t", 1},      {0, "On", 1},   {0, "yes", 1},
    {0, " TRUE  ", 1}, {0, "0", 0},     {0, "n", 0},      {0, "F", 0},    {0, "no", 0},
    {0, "OFF", 0},     {0, "false", 0}, {0, "", 2},       {0, "   ", 2},  {0, "tru", 2},
    {0, "yess", 2},    {0, "01", 2},    {0, "\ttrue", 2}, /* only 0x20 counts as a blank */
    {1, "yes", 1},     {4, "1", 1},     {4, "0001", 1},   {4, " 01 ", 1}, {4, "0", 0},
    {4, "true", 0},    {4, "10", 0},    {4, "", 0},       {4, "2", 0},
};

TEST(UtlStr, StringToBoolModes)
{
    for (const auto& c : kBoolCases) {
        SCOPED_TRACE(std::to_string(c.mode) + " '" + c.text + "'");
        EXPECT_EQ(utl_string_to_bool(c.mode, c.text, (uint32_t)strlen(c.text), 0, nullptr),
                  c.expect);
        // Changing the fourth argument from 0 to 3 must not change the result.
        EXPECT_EQ(utl_string_to_bool(c.mode, c.text, (uint32_t)strlen(c.text), 3, nullptr),
                  c.expect);
    }
    /* The length bounds the text: no terminator is needed. */
    EXPECT_EQ(utl_string_to_bool(0, "yesterday", 3, 0, nullptr), 1);
    EXPECT_EQ(utl_string_to_bool(0, nullptr, 0, 0, nullptr), 2);

    int32_t len = 0;
    EXPECT_STREQ(utl_bool_to_string(0, 1, &len), "TRUE");
    EXPECT_EQ(len, 4);
    // Only 1 is shown to print as true; 2, the undecided result of utl_string_to_bool, prints as
    // false.
    EXPECT_STREQ(utl_bool_to_string(0, 2, &len), "FALSE");
    EXPECT_EQ(len, 5);
    EXPECT_STREQ(utl_bool_to_string(4, 1, &len), "1");
    EXPECT_EQ(len, 1);
    EXPECT_STREQ(utl_bool_to_string(4, 0, &len), "0");
}

TEST(UtlStr, TrimAndTruncate)
{
    EXPECT_STREQ(utl_trim_space_left(" \t abc ", 7), "abc ");
    // The length limits how many blanks are skipped, not how long the result is: two of three go
    // and the rest of the text follows.
    EXPECT_STREQ(utl_trim_space_left("   abc", 2), " abc"); /* looks at no more than length */
    EXPECT_EQ(utl_trim_space_left(nullptr, 3), nullptr);

    char right[] = "abc \t ";
    // The second argument points at the last character, not at the zero byte, and the result is
    // the new length.
    EXPECT_EQ(utl_trim_space_right(right, right + strlen(right) - 1), 3u);
    EXPECT_STREQ(right, "abc");
    char blank[] = "   ";
    EXPECT_EQ(utl_trim_space_right(blank, blank + 2), 0u);
    EXPECT_STREQ(blank, "");

    struct TruncCase {
        const char* text;
        uint32_t length;
        const char* out;
    };
    // The length is applied before trimming: 4 characters of "  ab c  " are "  ab", which leaves
    // "ab".
    const TruncCase cases[] = {
        {"  ab c  ", 8, "ab c"}, {"  ab c  ", 4, "ab"}, {"    ", 4, ""}, {"x", 0, ""},
        {"\tx ", 3, "\tx"}, /* only the space is cut */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[16];
        // Starts at 99 so that a result of length 0 has to be stored, not just left over.
        uint32_t n = 99;
        utl_trunc_str_ex(c.text, out, c.length, &n);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(n, strlen(c.out));
    }
}

TEST(UtlStr, SmallHelpers)
{
    char out[32];
    // Each quote is doubled: 8 characters with 3 quotes become 11.
    EXPECT_EQ(dup_chr("it's 'q'", out, '\''), 11u);
    EXPECT_STREQ(out, "it''s ''q''");
    EXPECT_EQ(dup_chr("", out, '"'), 0u);
    EXPECT_STREQ(out, "");

    EXPECT_TRUE(utl_is_space(' '));
    EXPECT_TRUE(utl_is_space('\t'));
    EXPECT_FALSE(utl_is_space('\n'));
    EXPECT_FALSE(utl_is_space(0));

    // With flag 1 the text ends at a pair of zero bytes and its length is in bytes, hence 4; with
    // flag 0 the first zero byte ends it after 'a'.
    const char wide[] = {'a', 0, 'b', 0, 0, 0};
    EXPECT_EQ(xq_mb_len(wide, 1), 4u);
    EXPECT_EQ(xq_mb_len(wide, 0), 1u);
    EXPECT_EQ(xq_mb_len(nullptr, 1), 0u);
    char end[4] = {'x', 'x', 'x', 'x'};
    // The position is a byte offset, not a character index: bytes 1 and 2 are cleared and their
    // neighbours kept.
    xq_mb_set_end(end, 1, 1);
    EXPECT_EQ(end[0], 'x');
    EXPECT_EQ(end[1], 0);
    EXPECT_EQ(end[2], 0);
    EXPECT_EQ(end[3], 'x');
    xq_mb_set_end(end, 3, 0);
    EXPECT_EQ(end[3], 0);

    EXPECT_EQ(xq_calc_align(0, 8), 0u);
    EXPECT_EQ(xq_calc_align(1, 8), 8u);
    EXPECT_EQ(xq_calc_align(8, 8), 8u);
    EXPECT_EQ(xq_calc_align(4097, 4096), 8192u);

    // Offset 2 holds the '\n'; offset 3 is already past it.
    EXPECT_EQ(utl_check_line_break("ab\ncd", 2), 1);
    EXPECT_EQ(utl_check_line_break("ab\ncd", 3), 0);
    EXPECT_EQ(utl_get_chr_count("a,b,,c", 6, ','), 3u);
    // The first 3 characters are "a,b", so just one comma counts.
    EXPECT_EQ(utl_get_chr_count("a,b,,c", 3, ','), 1u);
}

TEST(UtlStr, DbOrInstanceName)
{
    // '$' and '_' may start a name, a digit may not.
    const std::pair<const char*, int> cases[] = {
        {"XQ", 1}, {"_a1$", 1}, {"$x", 1},   {"a", 1},     {"1abc", 0},
        {"", 0},   {"ab-c", 0}, {"ab c", 0}, {"\xC4x", 0},
    };
    for (const auto& [text, expect] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utl_is_valid_db_or_ins_name(text) != 0, expect != 0);
    }
    EXPECT_EQ(utl_is_valid_db_or_ins_name(nullptr), 0);
}

struct AtoiCase {
    const char* text;
    int64_t value;
    int code;
};

// Code -6102 marks a number outside the 64-bit range, -6128 text that is no number. Leading blanks
// pass but a trailing one does not, and the value is 0 on either failure.
const AtoiCase kAtoiCases[] = {
    {"0", 0, 0},
    {"  -42", -42, 0},
    {"+17", 17, 0},
    {"9223372036854775807", INT64_MAX, 0},
    {"-9223372036854775808", INT64_MIN, 0},
    {"9223372036854775808", 0, -6102},
    {"-9223372036854775809", 0, -6102},
    {"99999999999999999999999", 0, -6102},
    {"12a", 0, -6128},
    {"12 ", 0, -6128},
    {"", 0, -6128},
    {"-", 0, -6128},
    {"abc", 0, -6128},
};

TEST(UtlStr, Atoi64WithCode)
{
    for (const auto& c : kAtoiCases) {
        SCOPED_TRACE(c.text);
        // Starts at 1 so that success has to store its 0.
        int code = 1;
        EXPECT_EQ(xq_atoi64_with_code(c.text, &code), c.value);
        EXPECT_EQ(code, c.code);
    }
    int code = 1;
    EXPECT_EQ(xq_atoi64_with_code(nullptr, &code), 0);
    EXPECT_EQ(code, -6128);
}

}  // namespace
