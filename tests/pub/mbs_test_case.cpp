// Case conversion and the multibyte comparisons.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "mbs_test_util.h"
#include "xq/err.h"
#include "xq/mbs.h"
#include "xq/ucvt.h"

using namespace mbs_test;

namespace {

// Takes the string by value, converts that copy in place and returns it at its old size, so the
// cases built on it expect a mapped character to keep its byte length.
std::string
upper(std::string s)
{
    xq_mbsupper_ex(nullptr, s.data(), (uint32_t)s.size());
    return s;
}

std::string
lower(std::string s)
{
    xq_mbslower_ex(nullptr, s.data(), (uint32_t)s.size());
    return s;
}

// The enhanced mapping on code points, independent of the byte arithmetic.
uint32_t
ref_upper(uint32_t cp)
{
    // The Greek range is taken whole: 0x3C2 becomes 0x3A2, which matches the CF 82 to CE A2 row in
    // EdgeCases.
    if ((cp >= 0x3B1 && cp <= 0x3C9) || (cp >= 0x430 && cp <= 0x44F) ||
        (cp >= 0xFF41 && cp <= 0xFF5A)) {
        return cp - 0x20;
    }
    // 0x451 lies outside the run above and moves by 0x50 instead of 0x20, so it needs its own
    // branch.
    if (cp == 0x451) {
        return 0x401;
    }
    if (cp >= 0x2170 && cp <= 0x2179) {
        return cp - 0x10;
    }
    return cp;
}

uint32_t
ref_lower(uint32_t cp)
{
    if ((cp >= 0x391 && cp <= 0x3A9) || (cp >= 0x410 && cp <= 0x42F) ||
        (cp >= 0xFF21 && cp <= 0xFF3A)) {
        return cp + 0x20;
    }
    if (cp == 0x401) {
        return 0x451;
    }
    if (cp >= 0x2160 && cp <= 0x2169) {
        return cp + 0x10;
    }
    return cp;
}

// Expects 0x80 to 0xFFFF, since there is no one-byte or four-byte form here. For 0x451 the lead is
// C0 | 0x11 = D1 and the trail 80 | 0x11 = 91.
std::string
utf8_of(uint32_t cp)
{
    if (cp < 0x800) {
        return B({0xC0 | (int)(cp >> 6), 0x80 | (int)(cp & 0x3F)});
    }
    return B({0xE0 | (int)(cp >> 12), 0x80 | (int)((cp >> 6) & 0x3F), 0x80 | (int)(cp & 0x3F)});
}

// Goes through UTF-8 and decodes the result by its length. A3 E1 converts to EF BD 81, giving
// 0xF000 | 0xF40 | 1 = 0xFF41. A result that is not two or three bytes long yields 0.
uint32_t
gb_to_cp(const std::string& gb)
{
    char out[8];
    uint64_t written = 0;
    xq_LocalToUtf(gb.data(), gb.size(), PG_GB18030, out, sizeof(out), nullptr, nullptr, &written);
    const uint8_t* u = (const uint8_t*)out;
    if (written == 2) {
        return ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
    }
    if (written == 3) {
        return ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
    }
    return 0;
}

}  // namespace

TEST(MbsCase, EdgeCases)
{
    struct Case {
        int32_t fam;
        int32_t enh;
        std::string in;
        std::string up;  // xq_mbsupper_ex
        std::string low;  // xq_mbslower_ex of in
    };
    // With enh 0 just the ASCII letters change. With enh 1 the UTF-8 and GB rows also move Greek,
    // Cyrillic, full-width letters and Roman numerals, while é stays, and the Korean row keeps its
    // two-byte characters even then.
    const Case cases[] = {
        {kUtf8, 0, B({'a', 0xC3, 0xA9, 0xEF, 0xBD, 0x81}), B({'A', 0xC3, 0xA9, 0xEF, 0xBD, 0x81}),
         B({'a', 0xC3, 0xA9, 0xEF, 0xBD, 0x81})},
        {kUtf8, 1, B({0xEF, 0xBD, 0x81}), B({0xEF, 0xBC, 0xA1}), B({0xEF, 0xBD, 0x81})},
        {kUtf8, 1, B({0xE2, 0x85, 0xB0}), B({0xE2, 0x85, 0xA0}), B({0xE2, 0x85, 0xB0})},
        {kUtf8, 1, B({0xD1, 0x91}), B({0xD0, 0x81}), B({0xD1, 0x91})},
        {kUtf8, 1, B({0xD0, 0x81}), B({0xD0, 0x81}), B({0xD1, 0x91})},
        {kUtf8, 1, B({0xC3, 0xA9}), B({0xC3, 0xA9}), B({0xC3, 0xA9})},
        {kUtf8, 1, B({0xCF, 0x82}), B({0xCE, 0xA2}), B({0xCF, 0x82})},  // ranges as they stand
        {kGb, 1, B({0xA3, 0xE1}), B({0xA3, 0xC1}), B({0xA3, 0xE1})},
        {kGb, 1, B({0xA7, 0xD1}), B({0xA7, 0xA1}), B({0xA7, 0xD1})},
        {kGb, 1, B({0xA2, 0xA1}), B({0xA2, 0xF1}), B({0xA2, 0xA1})},
        {kGb, 1, B({0xA3, 0xC1}), B({0xA3, 0xC1}), B({0xA3, 0xE1})},
        {kGb, 0, B({0xA3, 0xE1, 'x'}), B({0xA3, 0xE1, 'X'}), B({0xA3, 0xE1, 'x'})},
        // A trail byte that looks like a letter belongs to its character.
        {kGb, 1, B({0xB0, 'a', 'a'}), B({0xB0, 'a', 'A'}), B({0xB0, 'a', 'a'})},
        {kKorean, 1, B({0xA3, 0xE1, 'q', 0xB0, 'a'}), B({0xA3, 0xE1, 'Q', 0xB0, 'a'}),
         B({0xA3, 0xE1, 'q', 0xB0, 'a'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.fam << "/" << c.enh << " " << testing::PrintToString(c.in));
        // The converters get a null environment and no family argument, so this object has to
        // exist before they are called.
        Family f(c.fam, c.enh);
        EXPECT_EQ(upper(c.in), c.up);
        EXPECT_EQ(lower(c.in), c.low);
    }
}

TEST(MbsCase, CutCharacterAndBlanks)
{
    Family f(kUtf8);
    char t[] = "ab\xE4";
    uint32_t conv = 0;
    // E4 opens a three-byte character that the length cuts off. The call still succeeds, leaves
    // that byte alone and reports the 2 bytes before it.
    EXPECT_EQ(xq_mbsupper_low(nullptr, t, 3, &conv), 0);
    EXPECT_EQ(std::string(t), "AB\xE4");
    EXPECT_EQ(conv, 2u);

    struct Case {
        int32_t mode;
        uint32_t blanks;
        int32_t rc;
        uint32_t len, left;
    };
    // The cut character lacks two bytes. Two blanks are enough to cover it, giving len 3 and left
    // 2; with one or none, mode 0 ends at len 2. Mode 2 with no blanks returns the error instead.
    for (const Case& c : {Case{2, 0, -6819, 0, 0}, Case{0, 0, 0, 2, 0}, Case{0, 2, 0, 3, 2},
                          Case{2, 2, 0, 3, 2}, Case{0, 1, 0, 2, 0}}) {
        char u[] = "ab\xE4";
        uint32_t len = 0, left = 0;
        EXPECT_EQ(xq_mbsupper_with_blank(nullptr, c.mode, u, 3, c.blanks, &len, &left), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(len, c.len);
            EXPECT_EQ(left, c.left);
        }
        char l[] = "AB\xE4";
        // Starts at a value the call should not produce, so the check for 2 shows it was written,
        // in the failing row too, where the letters before the cut are also already converted.
        uint32_t conv2 = 9;
        EXPECT_EQ(xq_mbslower_with_blank_ex(nullptr, c.mode, l, 3, c.blanks, &conv2, &len, &left),
                  c.rc);
        EXPECT_EQ(conv2, 2u);
        EXPECT_EQ(std::string(l), "ab\xE4");
    }
    char z[] = "abc\xD1\x91";
    EXPECT_STREQ(xq_mbsupr(nullptr, z), "ABC\xD1\x91");
    // Works on the buffer the previous call upper-cased, so the order of these two checks matters.
    EXPECT_STREQ(xq_mbslwr(nullptr, z), "abc\xD1\x91");
    EXPECT_EQ(xq_mbsupr(nullptr, nullptr), nullptr);
}

// Every two- and three-byte UTF-8 sequence: the byte arithmetic agrees with the
// mapping on code points, and nothing else changes.
TEST(MbsCase, Utf8AllTwoAndThreeByteCharacters)
{
    Family f(kUtf8, 1);
    for (uint32_t cp = 0x80; cp < 0x10000; cp++) {
        // Surrogates are not characters and have no valid UTF-8 encoding.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        std::string s = utf8_of(cp);
        ASSERT_EQ(upper(s), utf8_of(ref_upper(cp))) << std::hex << cp;
        ASSERT_EQ(lower(s), utf8_of(ref_lower(cp))) << std::hex << cp;
        char ch[4] = {};
        memcpy(ch, s.data(), s.size());
        // Returns 1 for a multibyte character that upper-casing would change, not for one that is
        // upper case: 0x451 gives 1 and 0x401 gives 0.
        ASSERT_EQ(xq_is_mbsupper_charactor(nullptr, ch, (uint32_t)s.size()),
                  ref_upper(cp) != cp ? 1 : 0)
            << std::hex << cp;
    }
    // Without the enhanced mapping no multibyte character may move; a step of 7 samples the range.
    Family plain(kUtf8, 0);
    for (uint32_t cp = 0x80; cp < 0x10000; cp += 7) {
        std::string s = utf8_of(cp);
        ASSERT_EQ(upper(s), s);
        ASSERT_EQ(lower(s), s);
    }
}

// Every two-byte GB18030 character: the marked rows move by their offsets, which
// the converter confirms on code points; everything else stays.
TEST(MbsCase, Gb18030AllTwoByteCharacters)
{
    // lo to hi are the trail bytes of the lower-case forms, and delta leads to the upper-case one:
    // A2 A1 + 0x50 is A2 F1, A7 D1 - 0x30 is A7 A1.
    struct Row {
        int lead, lo, hi, delta;
    };
    const Row rows[] = {{0xA2, 0xA1, 0xAA, 0x50},
                        {0xA3, 0xE1, 0xFA, -0x20},
                        {0xA6, 0xC1, 0xD8, -0x20},
                        {0xA7, 0xD1, 0xF1, -0x30}};
    Family f(kGb, 1);
    for (int a = 0x81; a <= 0xFE; a++) {
        for (int b = 0x40; b <= 0xFE; b++) {
            // 0x7F is not a valid trail byte in GB18030.
            if (b == 0x7F) {
                continue;
            }
            std::string s = B({a, b});
            std::string up = s;
            std::string low = s;
            for (const Row& r : rows) {
                if (a == r.lead && b >= r.lo && b <= r.hi) {
                    up[1] = (char)(b + r.delta);
                }
                // The inverse test: undoing delta must land in the lower-case range. For A3 C1, C1
                // + 0x20 = E1 is within E1 to FA, so the lower form is A3 E1.
                if (a == r.lead && b - r.delta >= r.lo && b - r.delta <= r.hi) {
                    low[1] = (char)(b - r.delta);
                }
            }
            ASSERT_EQ(upper(s), up) << std::hex << a << " " << b;
            ASSERT_EQ(lower(s), low) << std::hex << a << " " << b;
            if (up != s) {
                ASSERT_EQ(gb_to_cp(up), ref_upper(gb_to_cp(s))) << std::hex << a << " " << b;
                ASSERT_EQ(xq_is_mbsupper_charactor(nullptr, s.data(), 2), 1);
            } else {
                ASSERT_EQ(xq_is_mbsupper_charactor(nullptr, s.data(), 2), 0);
            }
        }
    }
}

TEST(MbsCompare, NcsAndFlags)
{
    {
        Family f(kUtf8, 0);
        EXPECT_EQ(xq_mbsncmp_ncs(nullptr, "ABC", "abc", 3), 0);
        // The sign shows which way letters are folded: 'a' (0x61) sorts after '_' (0x5F), whereas
        // 'A' (0x41) would sort before it.
        EXPECT_GT(xq_mbsncmp_ncs(nullptr, "a", "_", 1), 0);
        EXPECT_NE(xq_mbsncmp_ncs(nullptr, "\xEF\xBD\x81", "\xEF\xBC\xA1", 3), 0);
        // 0x200 asks for the case-blind comparison; adding 0x100, or setting 0x400 in the
        // environment's flag2 as below, makes it exact again.
        EXPECT_NE(xq_mbsncmp_with_flag_f(nullptr, "A", "a", 1, 0x100 | 0x200), 0);
        EXPECT_EQ(xq_mbsncmp_with_flag_f(nullptr, "A", "a", 1, 0x200), 0);
        xqenv env;
        xqenv_init(&env);
        env.flag2 = 0x400;
        EXPECT_NE(xq_mbsncmp_with_flag_f(&env, "A", "a", 1, 0x200), 0);
    }
    {
        Family f(kUtf8, 1);
        EXPECT_EQ(xq_mbsncmp_ncs(nullptr, "x\xEF\xBD\x81", "X\xEF\xBC\xA1", 4), 0);
        EXPECT_EQ(xq_mbsncmp_ncs(nullptr, "\xD0\xB0", "\xD0\x90", 2), 0);
        EXPECT_NE(xq_mbsncmp_ncs(nullptr, "\xE2\x85\xB0", "\xE2\x85\xA0", 3),
                  0);  // compared exactly
        EXPECT_EQ(xq_mbsncmp_with_flag_f(nullptr, "\xD0\xB0", "\xD0\x90", 2, 0x200), 0);
    }
    {
        Family f(kGb, 1);
        EXPECT_EQ(xq_mbsncmp_ncs(nullptr, "\xA3\xE1z", "\xA3\xC1Z", 3), 0);
    }
    {
        Family f(kKorean, 1);
        EXPECT_EQ(xq_mbsncmp_ncs(nullptr, "\xB0\xA1q", "\xB0\xA1Q", 3), 0);
        EXPECT_NE(xq_mbsncmp_ncs(nullptr, "\xA3\xE1", "\xA3\xC1", 2), 0);
    }
}

// The copy-free comparison of upper-case forms against real upper-cased copies.
TEST(MbsCompare, NcsExMatchesCopies)
{
    std::mt19937 rng(5);
    // E2 is left out on purpose of the check below: UTF-8 Roman numerals are equal once
    // upper-cased but not under xq_mbsncmp_ncs, so they would break it.
    const int kBytes[] = {'a',  'A',  'b',  'B',  0xEF, 0xBD, 0xBC, 0x81,
                          0xA1, 0xD0, 0xB0, 0x90, 0xA3, 0xE1, 0xC1, 0xE4};
    for (int32_t fam : {kUtf8, kGb, kKorean}) {
        Family f(fam, 1);
        for (int i = 0; i < 3000; i++) {
            size_t n = rng() % 12;
            std::string l, r;
            for (size_t k = 0; k < n; k++) {
                l.push_back((char)kBytes[rng() % std::size(kBytes)]);
                // Half the draws repeat the left byte, so that equal strings and long common
                // prefixes turn up often enough to matter.
                r.push_back(rng() % 2 ? l.back() : (char)kBytes[rng() % std::size(kBytes)]);
            }
            std::string ul = upper(l), ur = upper(r);
            int ref = memcmp(ul.data(), ur.data(), n);
            int got = xq_mbsncmp_ncs_ex(nullptr, l.data(), r.data(), (uint32_t)n);
            // Compares signs, because memcmp does not define the size of its result.
            ASSERT_EQ(got < 0, ref < 0);
            ASSERT_EQ(got == 0, ref == 0);
            // Equal under the full comparison whenever the upper-case forms are.
            if (ref == 0) {
                ASSERT_EQ(xq_mbsncmp_ncs(nullptr, l.data(), r.data(), (uint32_t)n), 0)
                    << testing::PrintToString(l) << testing::PrintToString(r);
            }
        }
    }
}

TEST(MbsCompare, CharacterWise)
{
    Family f(kUtf8);
    // The last argument counts characters, and running out of one string, or meeting a cut
    // character as two lines down, counts as equal.
    EXPECT_EQ(xq_mbsncmp_ex("abc", 3, "ab", 2, 3), 0);
    EXPECT_LT(xq_mbsncmp_ex("abc", 3, "abd", 3, 3), 0);
    EXPECT_EQ(xq_mbsncmp_ex("\xE4\xB8\xAD", 3, "\xE4", 1, 1), 0);
    // The literals are split because 'b' and 'c' are hex digits and would otherwise extend the
    // \xAD escape.
    EXPECT_EQ(xq_mbsncmp("a\xE4\xB8\xAD"
                         "b",
                         "a\xE4\xB8\xAD"
                         "c",
                         2),
              0);
    EXPECT_LT(xq_mbsncmp("a\xE4\xB8\xAD"
                         "b",
                         "a\xE4\xB8\xAD"
                         "c",
                         3),
              0);
    EXPECT_GT(xq_mbsncmp("\xE4\xB8\xAE", "\xE4\xB8\xAD", 1), 0);
    // Compares the last 3 of the 5 bytes of "hello" with the second string.
    EXPECT_EQ(xq_memrcmp("hello", "llo", 3, 5), 0);
    EXPECT_NE(xq_memrcmp("hello", "lo!", 3, 5), 0);
    // Bytes must compare as unsigned; as signed values 0xFF would be -1 and sort first.
    EXPECT_LT(xq_mbs_memcmp(nullptr, "\x01", "\xFF", 1), 0);

    struct Up {
        std::string ch;
        int32_t enh;
        int32_t r;
    };
    // A single byte without case, such as "7", also gives 1, while é gives 0 because the mapping
    // does not cover it.
    for (const Up& c : {Up{"7", 0, 1}, Up{"A", 0, 0}, Up{"q", 0, 1}, Up{"\xC3\xA9", 0, 0},
                        Up{"\xC3\xA9", 1, 0}, Up{"\xCE\xB1", 1, 1}, Up{"\xCE\xB1", 0, 0}}) {
        Family g(kUtf8, c.enh);
        EXPECT_EQ(xq_is_mbsupper_charactor(nullptr, c.ch.data(), (uint32_t)c.ch.size()), c.r)
            << testing::PrintToString(c.ch);
    }
}
