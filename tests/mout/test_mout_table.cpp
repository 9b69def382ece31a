/*
 * Checks a message table that is loaded into a hash for one code page and language and then read
 * with printf-style arguments. The fixture owns the rows and the hash: a test calls mout_init,
 * reads texts through the variadic lookup() helper, and TearDown releases the hash together with
 * the rows. The cases cover converted texts, the English fallback, cut output, unknown ids and a
 * wrong argument count.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "xq/mout.h"
#include "xq/ucvt.h"

namespace {

mout_row
row(int32_t id, const char* cn, const char* cnt, const char* en)
{
    return mout_row{id, cn, cnt, en, nullptr, nullptr, nullptr};
}

// "完成" (done) in UTF-8, GB18030 and BIG5; "完成 %d" with an argument.
constexpr const char* kCnUtf8 = "\xE5\xAE\x8C\xE6\x88\x90 %d";
constexpr const char* kCnGb = "\xCD\xEA\xB3\xC9 %d";
constexpr const char* kCntBig5 = "\xA7\xB9\xA6\xA8 %d";

// Wraps the va_list call and passes -10001 as the base id, the row whose text answers for an
// unknown id. The variable arguments must match the conversions in the row's text.
int32_t
lookup(char* out, size_t size, hash_table* h, int32_t id, int32_t n_args, int32_t lang, ...)
{
    va_list ap;
    va_start(ap, lang);
    int32_t r = mout_lookup(out, size, h, id, -10001, n_args, lang, ap);
    va_end(ap);
    return r;
}

class MoutTable : public ::testing::Test {
protected:
    // The id -10002 occurs twice on purpose: the tests expect "Done", so the first row wins over a
    // later duplicate.
    mout_row rows_[4] = {
        row(-10001, "\xE6\x9C\xAA\xE5\xAE\x9A\xE4\xB9\x89", "\xE6\x9C\xAA\xE5\xAE\x9A\xE7\xBE\xA9",
            "Undefined exception"),
        row(-10002, kCnUtf8, kCnUtf8, "Done %d"),
        row(-10003, "100%", "100%", "100%"),
        row(-10002, "shadowed", "shadowed", "shadowed"),
    };
    hash_table* hash_ = nullptr;
    void TearDown() override { mout_deinit(hash_, rows_, 4, 0); }
};

struct TableCase {
    int32_t code;
    int32_t lang;
    std::string done_42;
};

TEST_F(MoutTable, TextsInTheLanguageAndCodePage)
{
    // The lengths cut the "%d" off the template: two 2-byte characters and a space make 5 bytes in
    // GB18030 and BIG5, two 3-byte characters and a space make 7 in UTF-8.
    const TableCase kCases[] = {
        {PG_GB18030, MOUT_LANG_CN, std::string(kCnGb, 5) + "42"},
        {PG_BIG5, MOUT_LANG_CNT, std::string(kCntBig5, 5) + "42"},
        {PG_UTF8, MOUT_LANG_CN, std::string(kCnUtf8, 7) + "42"},
        {PG_UTF8, MOUT_LANG_EN, "Done 42"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.code << "/" << c.lang);
        // Releases the previous round's table before the rows are loaded again; in the first round
        // hash_ is still null.
        mout_deinit(hash_, rows_, 4, 0);
        ASSERT_EQ(mout_init(&hash_, rows_, 4, c.code, c.lang), 0);
        char out[64];
        EXPECT_EQ(lookup(out, sizeof(out), hash_, -10002, 1, c.lang, 42),
                  static_cast<int32_t>(c.done_42.size()));
        EXPECT_EQ(std::string(out), c.done_42);
        // Without arguments a '%' is text, not a format.
        EXPECT_EQ(lookup(out, sizeof(out), hash_, -10003, 0, c.lang), 4);
        EXPECT_STREQ(out, "100%");
    }
    // A language that got no copy is served in English.
    char out[64];
    // The last round loaded the table for English, so a request for Chinese finds no Chinese copy.
    lookup(out, sizeof(out), hash_, -10002, 1, MOUT_LANG_CN, 7);
    EXPECT_STREQ(out, "Done 7");
}

TEST_F(MoutTable, UnknownIdAndSmallBuffers)
{
    ASSERT_EQ(mout_init(&hash_, rows_, 4, PG_UTF8, MOUT_LANG_EN), 0);
    char out[8] = "xxxxxxx";
    // As with snprintf, the result is the full length, 19 for "Undefined exception", although 8
    // bytes hold just 7 characters and the terminator.
    EXPECT_EQ(lookup(out, sizeof(out), hash_, -10999, 0, MOUT_LANG_EN), 19);
    EXPECT_STREQ(out, "Undefin");
    // "Done 123456" has 11 characters; a size of 5 keeps "Done".
    EXPECT_EQ(lookup(out, 5, hash_, -10002, 1, MOUT_LANG_EN, 123456), 11);
    EXPECT_STREQ(out, "Done");
    EXPECT_EQ(lookup(nullptr, 5, hash_, -10002, 0, MOUT_LANG_EN), -1);
    EXPECT_EQ(lookup(out, 5, nullptr, -10002, 0, MOUT_LANG_EN), -1);

    // Without the base row an unknown id gives an empty text.
    hash_table* only_base_missing = nullptr;
    mout_row one[1] = {row(5, "a", "b", "c")};
    ASSERT_EQ(mout_init(&only_base_missing, one, 1, PG_UTF8, MOUT_LANG_EN), 0);
    EXPECT_EQ(lookup(out, sizeof(out), only_base_missing, 6, 0, MOUT_LANG_EN), 0);
    EXPECT_STREQ(out, "");
    mout_deinit(only_base_missing, one, 1, PG_UTF8);
}

// A count that differs from the row's conversions leaves the text unfilled, so no
// argument that was not passed is ever read.
TEST_F(MoutTable, WrongArgumentCountLeavesTheTextUnfilled)
{
    ASSERT_EQ(mout_init(&hash_, rows_, 4, PG_UTF8, MOUT_LANG_EN), 0);
    char out[64];
    // Two arguments for one conversion: the raw template comes back, and 7 is its length.
    EXPECT_EQ(lookup(out, sizeof(out), hash_, -10002, 2, MOUT_LANG_EN, 1, 2), 7);
    EXPECT_STREQ(out, "Done %d");
    EXPECT_EQ(lookup(out, sizeof(out), hash_, -10001, 1, MOUT_LANG_EN, 5), 19);
    EXPECT_STREQ(out, "Undefined exception");
}

}  // namespace
