/*
 * Checks the error catalogue from the table rows up to the finished message in the caller's
 * buffer. A message is found by code, picked by language, filled with arguments if their count
 * fits the row, and passed through the converter that g_ucvt points to. The loaded catalogue and
 * g_ucvt are shared by the whole process, so tests unload before loading with the code page they
 * need, and a guard restores the converter. Expected texts come from a marking converter, or from
 * the real one where the build has it; without it those tests are skipped.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "err/err_priv.h"
#include "xq/err.h"
#include "xq/ucvt.h"

namespace {

// A refused format becomes "<bad>", which is no conversion list, so the results can be compared as
// plain strings.
std::string
conv_seq(const char* text)
{
    char seq[256];
    int32_t n = xqerr_fmt_conv_seq(text, seq, sizeof(seq));
    return n < 0 ? "<bad>" : seq;
}

TEST(Catalogue, TableIsSoundAndCoversUsedCodes)
{
    ASSERT_GT(xqerr_inf_array_1_n, 0u);
    std::set<int32_t> codes;
    for (uint32_t i = 0; i < xqerr_inf_array_1_n; i++) {
        const xqerr_inf& row = xqerr_inf_array_1[i];
        SCOPED_TRACE(row.code);
        if (i > 0) {
            EXPECT_LT(xqerr_inf_array_1[i - 1].code, row.code);  // sorted, hence unique
        }
        codes.insert(row.code);
        for (const char* t : {row.text_cn, row.text_en, row.text_tw}) {
            ASSERT_NE(t, nullptr);
            EXPECT_NE(t[0], '\0');
        }
        std::string en = conv_seq(row.text_en);
        EXPECT_NE(en, "<bad>") << row.text_en;
        // Callers pass one argument list whatever the language. A translation with other
        // conversions, or with the same ones in another order, would read arguments with the wrong
        // type.
        EXPECT_EQ(conv_seq(row.text_cn), en) << row.text_cn;
        EXPECT_EQ(conv_seq(row.text_tw), en) << row.text_tw;
        EXPECT_EQ(xqerr_lookup(row.code), &row);
    }
    EXPECT_EQ(codes.count(-2), 1u);
    EXPECT_STREQ(xqerr_lookup(-2)->text_en, "Undefined exception");
    // Codes without a row, below or above the table's range, end at the -2 row, so that row must
    // exist.
    EXPECT_EQ(xqerr_lookup(-999999)->code, -2);
    EXPECT_EQ(xqerr_lookup(999999)->code, -2);

    std::ifstream used(XQ_SOURCE_DIR "/src/err/err_codes_used.txt");
    ASSERT_TRUE(used.good());
    std::string line;
    int n_used = 0;
    while (std::getline(used, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        n_used++;
        EXPECT_EQ(codes.count(std::stoi(line)), 1u) << "code " << line << " has no row";
    }
    // Without this an empty list of used codes would pass unnoticed.
    EXPECT_GT(n_used, 0);
}

TEST(Catalogue, ConversionSequences)
{
    struct Case {
        const char* fmt;
        int32_t n;
        const char* seq;
    };
    // Flags, width and precision digits are dropped and length modifiers kept. A star takes an int
    // argument of its own, so "%.*s" counts as two entries. A "%n" and a lone "%" at the end are
    // refused.
    const Case cases[] = {
        {"plain", 0, ""},        {"100%% sure", 0, ""},
        {"%s and %d", 2, "s,d"}, {"off %llu len %-5u x:%08x %.*s", 5, "llu,u,x,*,s"},
        {"%f%%%c", 2, "f,c"},    {"bad %n", -1, ""},
        {"cut %", -1, ""},       {"%lld", 1, "lld"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt);
        char seq[64];
        EXPECT_EQ(xqerr_fmt_conv_seq(c.fmt, seq, sizeof(seq)), c.n);
        if (c.n >= 0) {
            EXPECT_STREQ(seq, c.seq);
        }
    }
}

// A converter that marks what passes through it, to see that the text goes through
// the second entry of the conversion record.
int32_t
mark_cvt(const void* src, uint64_t src_len, pg_encoding id, void* dst, uint64_t dst_size,
         uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    (void)n_chars;
    char* out = static_cast<char*>(dst);
    uint64_t n = 0;
    if (n < dst_size) {
        // The mark is the code page id as a digit: id 1 puts "1" in front of the text.
        out[n++] = static_cast<char>('0' + id);
    }
    // Stops when the room is used up and adds no terminator, so ending the string is left to the
    // caller.
    for (uint64_t i = 0; i < src_len && n < dst_size; i++) {
        out[n++] = static_cast<const char*>(src)[i];
    }
    if (n_consumed) {
        *n_consumed = n - 1;
    }
    if (n_written) {
        *n_written = n;
    }
    return 0;
}

// Swaps the process-wide converter for one scope. The destructor puts the old one back even when
// an ASSERT leaves the test early. The record handed in must outlive the guard, so it is declared
// before it.
class ConverterGuard {
public:
    explicit ConverterGuard(const ucvt_funs* f) : saved_(g_ucvt) { g_ucvt = f; }
    ~ConverterGuard() { g_ucvt = saved_; }

private:
    const ucvt_funs* saved_;
};

TEST(Catalogue, DescriptionNeedsConverter)
{
    ConverterGuard guard(nullptr);
    // Preset so that any write to the buffer on the failing path would show.
    char buf[600] = "untouched";
    uint32_t len = 0;
    EXPECT_EQ(xqerr_get_err_desc(-6102, &len, buf, 0), XQERR_NO_CONVERTER);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(xqerr_get_err_desc_with_langage(-6102, 1, &len, buf, 0), XQERR_NO_CONVERTER);
    // The lookup itself never needs the converter.
    EXPECT_STREQ(xqerr_lookup(-6102)->text_en, "Data overflow");
}

TEST(Catalogue, DescriptionThroughConverterInEachLanguage)
{
    const ucvt_funs marker = {nullptr, mark_cvt};
    ConverterGuard guard(&marker);
    // Unloads whatever an earlier test left behind, so that the code page given next takes effect.
    xqerr_sys_deinit();
    xqerr_sys_init(0, 1);  // code page 1 reaches the converter as its id

    struct Case {
        int32_t code;
        int32_t lang;
        int32_t n_args;
        const char* want;
    };
    // Language 7 does not exist and falls back to English. The -2405 row takes one argument, so
    // counts of 0 and 2 both leave "%s" standing.
    const Case cases[] = {
        {-6102, XQERR_LANG_EN, 0, "1Data overflow"},
        {-6102, XQERR_LANG_CN, 0, "1数据溢出"},
        {-6102, XQERR_LANG_TW, 0, "1資料溢位"},
        {-6102, 7, 0, "1Data overflow"},
        {-2405, XQERR_LANG_EN, 1, "1File or Directory [/tmp/x] does not exist"},
        {-2405, XQERR_LANG_CN, 1, "1文件或目录[/tmp/x]不存在"},
        // A count other than the row's gives the text unfilled, never a read of
        // missing arguments.
        {-2405, XQERR_LANG_EN, 0, "1File or Directory [%s] does not exist"},
        {-2405, XQERR_LANG_EN, 2, "1File or Directory [%s] does not exist"},
        {-424242, XQERR_LANG_EN, 0, "1Undefined exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        char buf[XQERR_MSG_MAX + 1];
        // A length of 0 on entry sets no smaller limit, as the full texts below show, so the
        // buffer has the full message size.
        uint32_t len = 0;
        // Two strings are passed in each case, so even a count of 2 has real arguments behind it;
        // surplus ones are ignored.
        EXPECT_EQ(
            xqerr_get_err_desc_with_langage(c.code, c.lang, &len, buf, c.n_args, "/tmp/x", "extra"),
            c.code);
        EXPECT_STREQ(buf, c.want);
        EXPECT_EQ(len, strlen(c.want));
    }

    xqerr_sys_set_lang(XQERR_LANG_TW);
    char buf[64];
    // On entry the room in the buffer, on return the length of the text without its terminator.
    uint32_t len = sizeof(buf);
    EXPECT_EQ(xqerr_get_err_desc(-6108, &len, buf, 0), -6108);
    EXPECT_STREQ(buf, "1字串截斷");
    xqerr_sys_set_lang(XQERR_LANG_EN);
    // The setter refuses an unknown language, whereas the lookup above falls back.
    EXPECT_EQ(xqerr_sys_set_lang(3), -1);

    // A small buffer is filled to its size and terminated; a null buffer writes nothing.
    len = 6;
    EXPECT_EQ(xqerr_get_err_desc(-6102, &len, buf, 0), -6102);
    // Room for 6 leaves 5 characters and the terminator, so the mark and "Data" remain.
    EXPECT_STREQ(buf, "1Data");
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(xqerr_get_err_desc(-6102, nullptr, nullptr, 0), -6102);
    xqerr_sys_deinit();
}

TEST(Catalogue, RealConverterAndSetInt)
{
    if (g_ucvt == nullptr) {
        GTEST_SKIP() << "no conversion record in this build";
    }
    xqerr_sys_deinit();
    xqerr_sys_init(0, PG_GB18030);
    char buf[XQERR_MSG_MAX + 1];
    uint32_t len = 0;
    EXPECT_EQ(xqerr_get_err_desc_with_langage(-6102, XQERR_LANG_CN, &len, buf, 0), -6102);
    // "数据溢出" in GB18030.
    EXPECT_STREQ(buf, "\xCA\xFD\xBE\xDD\xD2\xE7\xB3\xF6");
    xqerr_sys_deinit();

    // Exactly enough for the longest int: "-2147483648" has 11 characters, plus the terminator.
    char num[12];
    EXPECT_STREQ(xqerr_set_int(num, -2147483647 - 1), "-2147483648");
    EXPECT_STREQ(xqerr_set_int(num, 0), "0");
}

// Loading the catalogue for a code page converts its texts once, even when two
// threads start it together; lookups then fill arguments into the converted text.
TEST(Catalogue, LoadedOnceForTheCodePage)
{
    if (g_ucvt == nullptr) {
        GTEST_SKIP() << "no conversion record in this build";
    }
    // Both threads must find the catalogue unloaded, or neither would do the conversion.
    xqerr_sys_deinit();
    std::thread a([] { xqerr_sys_init(0, PG_GB18030); });
    std::thread b([] { xqerr_sys_init(0, PG_GB18030); });
    a.join();
    b.join();
    ASSERT_EQ(xqerr_sys_is_inited(), 1);
    EXPECT_EQ(xqerr_sys_get_code_page(), PG_GB18030);
    const char* copy = xqerr_conv_text(xqerr_lookup(-6102), XQERR_LANG_CN, PG_GB18030);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "\xCA\xFD\xBE\xDD\xD2\xE7\xB3\xF6");
    // The converted copy belongs to the loaded code page; asking for another one gives null
    // instead of text in the wrong encoding.
    EXPECT_EQ(xqerr_conv_text(xqerr_lookup(-6102), XQERR_LANG_CN, PG_UTF8), nullptr);

    char buf[XQERR_MSG_MAX + 1];
    uint32_t len = 0;
    EXPECT_EQ(xqerr_get_err_desc_with_langage(-2405, XQERR_LANG_CN, &len, buf, 1, "/tmp/x"), -2405);
    // The argument's bytes stand unchanged between the converted parts of the text.
    EXPECT_STREQ(buf, "\xCE\xC4\xBC\xFE\xBB\xF2\xC4\xBF\xC2\xBC[/tmp/x]\xB2\xBB\xB4\xE6\xD4\xDA");
    EXPECT_EQ(len, strlen(buf));
    xqerr_sys_deinit();
    EXPECT_EQ(xqerr_conv_text(xqerr_lookup(-6102), XQERR_LANG_CN, PG_GB18030), nullptr);
}

}  // namespace
