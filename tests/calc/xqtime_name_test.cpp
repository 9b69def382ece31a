/* Name tables: the local records byte for byte against glibc iconv, the English
 * record, the getters and the lookups. */
#include <gtest/gtest.h>

#include <iconv.h>
#include <string.h>

#include <string>

#include "xqtime3_test_util.h"

using namespace xqt3_test;

namespace {

// Turns a UTF-8 literal into the bytes the local records should hold. The expected values come
// from iconv, so they do not depend on the tables being tested. An encoding name iconv does not
// know is recorded as a test failure.
std::string
conv(const std::string& utf8, const char* to)
{
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == (iconv_t)-1) {
        ADD_FAILURE() << "iconv_open " << to;
    }
    std::string in = utf8;
    // The longest names converted here have three characters, at most nine bytes in UTF-8, so 64
    // bytes leave plenty of room. Output that did not fit would make iconv return -1, which the
    // check below reports.
    char out[64];
    char* ip = in.data();
    size_t il = in.size();
    char* op = out;
    size_t ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    EXPECT_NE(r, (size_t)-1) << utf8 << " to " << to;
    // iconv writes no terminator. The length is how far it moved op from the start of out.
    return std::string(out, (size_t)(op - out));
}

// One row per charset code handed to the getters. enc applies to months, AM/PM, eras and suffixes,
// day_enc to the day names alone. korean selects the Korean literals.
struct LocalSet {
    uint32_t charset;
    const char* enc;
    const char* day_enc; /* the Big5 record keeps the GB18030 day names */
    bool korean;
};

const LocalSet kSets[] = {
    {0, "GB18030", "GB18030", false},
    {1, "UTF-8", "UTF-8", false},
    {2, "EUC-KR", "EUC-KR", true},
    {1000, "BIG5", "GB18030", false},
};

TEST(DfmNames, LocalRecordsMatchIconv)
{
    init_once();
    const char* cn_days[7] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    const char* kr_days[7] = {"일요일", "월요일", "화요일", "수요일", "목요일", "금요일", "토요일"};
    for (const auto& s : kSets) {
        SCOPED_TRACE(s.enc);
        const dfm_local_chars* r = xqtime_get_global_dtfmt_chars(s.charset);
        std::string mchar = conv(s.korean ? "월" : "月", s.enc);
        for (int m = 1; m <= 12; m++) {
            // The digits are ASCII and have the same bytes in all four encodings, so only the
            // month character is converted. October in UTF-8 is two digits plus a three-byte
            // character, 5 bytes in total.
            std::string want = std::to_string(m) + mchar;
            EXPECT_EQ(std::string(r->month[m - 1]), want) << m;
            EXPECT_EQ(r->month_len[m - 1], (int32_t)want.size()) << m;
            EXPECT_STREQ(xqtime_dfm_get_month(0, s.charset, m), want.c_str());
            EXPECT_STREQ(xqtime_dfm_get_mon(0, s.charset, m), want.c_str());
        }
        std::string am = conv(s.korean ? "오전" : "上午", s.enc);
        std::string pm = conv(s.korean ? "오후" : "下午", s.enc);
        std::string bc = conv(s.korean ? "기원전" : "公元前", s.enc);
        std::string ad = conv(s.korean ? "기원" : "公元", s.enc);
        EXPECT_EQ(std::string(r->ampm[0]), am);
        EXPECT_EQ(std::string(r->ampm[1]), pm);
        EXPECT_EQ(std::string(r->era[0]), bc);
        EXPECT_EQ(std::string(r->era[1]), ad);
        EXPECT_EQ(r->ampm_len, (int32_t)am.size());
        EXPECT_EQ(r->bc_len, (int32_t)bc.size());
        EXPECT_EQ(r->ad_len, (int32_t)ad.size());
        // The dotted flag is 1 here, yet the plain local text is expected: local records have no
        // dotted variant.
        EXPECT_STREQ(xqtime_dfm_get_am_pm(0, s.charset, 'P', 1), pm.c_str());
        EXPECT_STREQ(xqtime_dfm_get_ad_bc(0, s.charset, -5, 0), bc.c_str());
        for (int d = 0; d < 7; d++) {
            std::string want = conv(s.korean ? kr_days[d] : cn_days[d], s.day_enc);
            EXPECT_EQ(std::string(r->day[d]), want) << d;
            // The record counts days from 0 with Sunday first, while the getters count from 1,
            // hence d + 1.
            EXPECT_STREQ(xqtime_dfm_get_day(0, s.charset, d + 1), want.c_str());
            EXPECT_STREQ(xqtime_dfm_get_dy(0, s.charset, d + 1), want.c_str());
        }
        // A record holds one length for all seven day names. Each name has three characters of
        // equal width, so measuring the first is enough: 3 * 3 = 9 bytes in UTF-8, 3 * 2 = 6 in
        // EUC-KR.
        EXPECT_EQ(r->day_len, (int32_t)conv(s.korean ? kr_days[0] : cn_days[0], s.day_enc).size());
        const char* suffix_utf8[3][2] = {{"年", "년"}, {"月", "월"}, {"日", "일"}};
        for (int i = 0; i < 3; i++) {
            // The bool serves as the column index: false is 0, the Chinese text, and true is 1,
            // the Korean text.
            EXPECT_EQ(std::string(r->suffix[i]), conv(suffix_utf8[i][s.korean], s.enc)) << i;
        }
    }
    /* Figures as documented for UTF-8. */
    const dfm_local_chars* u = xqtime_get_global_dtfmt_chars(1);
    EXPECT_EQ(u->month_len[9], 5);
    EXPECT_EQ(u->day_len, 9);
    /* An unknown code reads as GB18030. */
    EXPECT_EQ(xqtime_get_global_dtfmt_chars(7), xqtime_get_global_dtfmt_chars(0));
}

TEST(DfmNames, EnglishGetters)
{
    init_once();
    EXPECT_STREQ(xqtime_dfm_get_month(1, 1, 1), "JANUARY");
    EXPECT_STREQ(xqtime_dfm_get_mon(3, 1, 9), "SEP");
    EXPECT_STREQ(xqtime_dfm_get_day(1, 0, 1), "SUNDAY");
    EXPECT_STREQ(xqtime_dfm_get_dy(1, 0, 4), "WED");
    // The length arrays are indexed from 0: entry 8 is SEPTEMBER and entry 3 below is WEDNESDAY,
    // nine letters each.
    EXPECT_EQ(global_dtfmt_en_chars.month_len[8], 9);
    EXPECT_EQ(global_dtfmt_en_chars.day_len[3], 9);
    struct Case {
        uint32_t lang;
        char letter;
        int32_t dotted;
        const char* text;
    };
    // Dots appear only for language 3 with the flag set. Language 1 with dotted 1 still gives PM,
    // and language 3 with dotted 0 gives it too.
    const Case meridians[] = {
        {1, 'A', 0, "AM"},   {1, 'P', 1, "PM"}, {3, 'A', 1, "A.M."},
        {3, 'P', 1, "P.M."}, {3, 'P', 0, "PM"},
    };
    for (const auto& c : meridians) {
        EXPECT_STREQ(xqtime_dfm_get_am_pm(c.lang, 0, c.letter, c.dotted), c.text);
    }
    struct Era {
        uint32_t lang;
        int32_t year, dotted;
        const char* text;
    };
    // The sign of the year picks the era, and year 0 falls on the BC side: 0 gives BC, 1 gives
    // A.D.
    const Era eras[] = {
        {1, 2024, 0, "AD"},  {1, 0, 0, "BC"},   {1, -44, 1, "BC"},
        {3, -44, 1, "B.C."}, {3, 1, 1, "A.D."},
    };
    for (const auto& c : eras) {
        EXPECT_STREQ(xqtime_dfm_get_ad_bc(c.lang, 0, c.year, c.dotted), c.text);
    }
}

enum Fn { MONTH_NO, MONTH_PREFIX, DAY_NO, DAY_PREFIX, DY_NO };

// One lookup call with its expected result. no is the number counted from 1, or 0 when nothing
// matches, and out_len is the count of bytes matched, also 0 on a miss. full is passed only to the
// two prefix lookups.
struct LookupCase {
    Fn fn;
    uint32_t lang;
    uint32_t charset;
    const char* text;
    int32_t len; /* -1: strlen */
    int32_t full;
    int32_t no;
    uint32_t out_len;
};

// The plain month lookup takes the full name or else the three-letter form: MARCH cut to 4 bytes
// matches only MAR, giving 3 and length 3. The prefix lookup accepts any unambiguous start, so Ja
// is 1, but Ju could be June or July and gives 0. With full set, matching runs on as far as the
// letters agree (Septx gives 4); with full 0 it stops at three. A local name must be complete, so
// a month character lacking its last byte gives 0.
const LookupCase kLookups[] = {
    {MONTH_NO, 1, 0, "Sept", -1, 0, 9, 3},
    {MONTH_NO, 1, 0, "SEPTEMBER", -1, 0, 9, 9},
    {MONTH_NO, 3, 0, "september", -1, 0, 9, 9},
    {MONTH_NO, 1, 0, "JUNE", -1, 0, 6, 4},
    {MONTH_NO, 1, 0, "Jul", -1, 0, 7, 3},
    {MONTH_NO, 1, 0, "MARCH", 4, 0, 3, 3},
    {MONTH_NO, 1, 0, "MA", -1, 0, 0, 0},
    {MONTH_NO, 1, 0, "Xyz", -1, 0, 0, 0},
    {MONTH_NO, 0, 1, "11\xe6\x9c\x88", -1, 0, 11, 5},
    {MONTH_NO, 0, 1, "1\xe6\x9c\x88", -1, 0, 1, 4},
    {MONTH_NO, 0, 1, "1\xe6\x9c", -1, 0, 0, 0},
    {MONTH_NO, 0, 2, "12\xbf\xf9", -1, 0, 12, 4},
    {MONTH_PREFIX, 1, 0, "Ju", -1, 1, 0, 0},
    {MONTH_PREFIX, 1, 0, "Jul", -1, 1, 7, 3},
    {MONTH_PREFIX, 1, 0, "July", -1, 1, 7, 4},
    {MONTH_PREFIX, 1, 0, "Ja", -1, 1, 1, 2},
    {MONTH_PREFIX, 1, 0, "SEPTEMBER", -1, 0, 9, 3},
    {MONTH_PREFIX, 1, 0, "SEPTEMBER", -1, 1, 9, 9},
    {MONTH_PREFIX, 1, 0, "Septx", -1, 1, 9, 4},
    {MONTH_PREFIX, 1, 0, "Au", -1, 1, 8, 2},
    {MONTH_PREFIX, 1, 0, "Ma", -1, 1, 0, 0},
    {MONTH_PREFIX, 1, 0, "May", -1, 1, 5, 3},
    {MONTH_PREFIX, 1, 0, "D", -1, 1, 12, 1},
    {MONTH_PREFIX, 0, 1, "3\xe6\x9c\x88", -1, 1, 3, 4},
    {DAY_NO, 1, 0, "Sunday", -1, 0, 1, 6},
    {DAY_NO, 1, 0, "thursdayX", -1, 0, 5, 8},
    {DAY_NO, 1, 0, "Thu", -1, 0, 0, 0},
    {DAY_NO, 0, 1, "\xe6\x98\x9f\xe6\x9c\x9f\xe4\xb8\x89", -1, 0, 4, 9},
    {DAY_NO, 0, 1, "\xe6\x98\x9f\xe6\x9c\x9f", -1, 0, 0, 0},
    {DAY_PREFIX, 1, 0, "SU", -1, 0, 1, 2},
    {DAY_PREFIX, 1, 0, "Thu", -1, 1, 5, 3},
    {DAY_PREFIX, 1, 0, "Saturday", -1, 1, 7, 8},
    {DAY_PREFIX, 1, 0, "Saturday", -1, 0, 7, 3},
    {DAY_PREFIX, 1, 0, "S", -1, 1, 0, 0},
    {DAY_PREFIX, 1, 0, "wed", -1, 1, 4, 3},
    {DY_NO, 1, 0, "wed", -1, 0, 4, 3},
    {DY_NO, 1, 0, "we", -1, 0, 0, 0},
    {DY_NO, 0, 2, "\xc8\xad\xbf\xe4\xc0\xcf", -1, 0, 3, 6},
};

TEST(DfmNames, Lookups)
{
    init_once();
    for (const auto& c : kLookups) {
        SCOPED_TRACE(std::string(c.text) + " fn " + std::to_string(c.fn));
        uint32_t len = c.len < 0 ? (uint32_t)strlen(c.text) : (uint32_t)c.len;
        /* Exactly len bytes, so a read past the limit is caught. */
        std::unique_ptr<char[]> buf(new char[len == 0 ? 1 : len]);
        // No terminator is copied, so the lookup has only len to tell it where the text ends.
        memcpy(buf.get(), c.text, len);
        // No row expects 99, so a lookup that finds nothing must still write 0 to out in order to
        // pass.
        uint32_t out = 99;
        int32_t no = 0;
        switch (c.fn) {
        case MONTH_NO:
            no = xqtime_dfm_get_month_no(c.lang, c.charset, buf.get(), len, &out);
            break;
        case MONTH_PREFIX:
            no = xqtime_dfm_get_month_no_by_prefix(c.lang, c.charset, buf.get(), len, c.full, &out);
            break;
        case DAY_NO:
            no = xqtime_dfm_get_day_no(c.lang, c.charset, buf.get(), len, &out);
            break;
        case DAY_PREFIX:
            no = xqtime_dfm_get_day_no_by_prefix(c.lang, c.charset, buf.get(), len, c.full, &out);
            break;
        case DY_NO:
            no = xqtime_dfm_get_dy_no(c.lang, c.charset, buf.get(), len, &out);
            break;
        }
        EXPECT_EQ(no, c.no);
        EXPECT_EQ(out, c.out_len);
    }
}

}  // namespace
