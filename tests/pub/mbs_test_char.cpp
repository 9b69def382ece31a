// Character stepping: selection, length rules, counts, starts, blank absorption,
// and the whole-character checks of blank-counted strings.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mbs_test_util.h"
#include "unicode_cvt/ucvt_priv.h"
#include "xq/mbs.h"
#include "xq/ucvt.h"

using namespace mbs_test;

namespace {

// Maps a family selector to the encoding id used by the converters. Whatever is neither kUtf8 nor
// kGb ends as PG_EUC_KR, the same fallback to Korean that selectors 7 and -1 show in
// SelectorPicksFamily.
pg_encoding
id_of(int32_t fam)
{
    return fam == kUtf8 ? PG_UTF8 : (fam == kGb ? PG_GB18030 : PG_EUC_KR);
}

// Random text biased towards the lead and trail bytes of every family.
std::string
random_text(std::mt19937& rng, size_t n)
{
    static const int kBytes[] = {'a',  'A',  'z',  ' ',  ',',  ':',  0x30, 0x39, 0x40, 0x7F,
                                 0x80, 0x81, 0x8F, 0xA1, 0xA3, 0xB0, 0xB8, 0xAD, 0xC3, 0xCE,
                                 0xD0, 0xE2, 0xE4, 0xEF, 0xF0, 0xF8, 0xFE, 0xFF};
    std::string s;
    for (size_t i = 0; i < n; i++) {
        // One draw in three takes a byte from the full range 0 to 255, so zero bytes can sit
        // inside a text; the others come from the table. Users of the text must pass its length
        // and not rely on a terminator.
        s.push_back((char)(rng() % 3 == 0 ? rng() % 256 : kBytes[rng() % std::size(kBytes)]));
    }
    return s;
}

}  // namespace

TEST(MbsSelect, SelectorPicksFamily)
{
    struct Case {
        int32_t selector;
        xq_mb_char_len_fn len;
        xq_mb_char_len_ex_fn len_ex;
        xq_mbstrlen_end_fn end;
        char_get_alen_reverse_fn rev;
    };
    // Selector 1 picks UTF-8 and 0 picks GB18030, while 2, 7 and -1 give the same Korean set, so
    // an unknown selector is not refused. GB18030 and Korean share one reverse-length function,
    // because in both a trail byte can look like a lead byte.
    const Case cases[] = {
        {1, xq_utf8_char_len, xq_utf8_char_len_ex, xq_utf8_mbstrlen_end,
         char_utf8_get_alen_reverse},
        {0, xq_gb18030_char_len, xq_gb18030_char_len_ex, xq_gb18030_mbstrlen_end,
         char_none_unicode_get_alen_reverse},
        {2, xq_korean_char_len, xq_korean_char_len_ex, xq_korean_mbstrlen_end,
         char_none_unicode_get_alen_reverse},
        {7, xq_korean_char_len, xq_korean_char_len_ex, xq_korean_mbstrlen_end,
         char_none_unicode_get_alen_reverse},
        {-1, xq_korean_char_len, xq_korean_char_len_ex, xq_korean_mbstrlen_end,
         char_none_unicode_get_alen_reverse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        // Constructing the Family sets the global function pointers compared below, so it has to
        // come before the checks.
        Family f(c.selector);
        EXPECT_EQ(xq_mb_char_len_f, c.len);
        EXPECT_EQ(xq_mb_char_len_f_ex, c.len_ex);
        EXPECT_EQ(xq_mbstrlen_end_f, c.end);
        EXPECT_EQ(char_get_alen_reverse_f, c.rev);
    }
}

// The last Family argument governs case: 1 leads to the plain byte comparison, 0 to one that
// ignores case.
TEST(MbsSelect, ComparisonEntryFollowsSettings)
{
    {
        Family f(kUtf8, 0, 1);
        EXPECT_EQ(xq_mbsncmp_fun, xq_mbs_memcmp);
    }
    {
        Family f(kGb, 0, 0);
        EXPECT_EQ(xq_mbsncmp_fun, xq_mbsncmp_ncs);
    }
    {
        Family f(kUtf8, 1, 0);
        EXPECT_EQ(xq_mbsncmp_fun, xq_mbsncmp_ncs);
    }
    {
        Family f(kKorean, 0, 0);
        // The Korean entry is pinned down by what it is not, and then by behaviour: "ABC" and
        // "abc" must compare equal over 3 bytes.
        EXPECT_NE(xq_mbsncmp_fun, xq_mbsncmp_ncs);
        EXPECT_NE(xq_mbsncmp_fun, xq_mbs_memcmp);
        EXPECT_EQ(xq_mbsncmp_f(nullptr, "ABC", "abc", 3), 0);
    }
}

// The library's inline rules must agree with those of the converters on every lead
// byte, every second byte of GB18030 and every available count.
TEST(MbsChar, RulesAgreeWithConverters)
{
    for (int a = 0; a < 256; a++) {
        for (int b = 0; b < 256; b++) {
            uint8_t s[4] = {(uint8_t)a, (uint8_t)b, 0x30, 0x30};
            const char* c = (const char*)s;
            // UTF-8 and Korean lengths follow from the lead byte alone, so one pass per lead byte
            // is enough. GB18030 also needs the second byte, since a digit there (0x30 to 0x39)
            // makes a four-byte character.
            if (b == 0) {
                ASSERT_EQ(xq_utf8_char_len(c), utf8_mblen(s)) << a;
                ASSERT_EQ(xq_korean_char_len(c), a > 0x80 ? 2 : 1) << a;
            }
            ASSERT_EQ(xq_gb18030_char_len(c), xq_gb18030_chr_blen_lax(s)) << a << " " << b;
            // Counts from 0 to 4 cover no input, a character cut at any point, and room for the
            // longest four-byte form.
            for (uint32_t avail = 0; avail <= 4; avail++) {
                ASSERT_EQ(xq_utf8_char_len_ex(c, avail), utf8_mblen_ex(s, 0, avail));
                ASSERT_EQ(xq_gb18030_char_len_ex(c, avail), xq_gb18030_chr_blen_lax_ex(s, avail));
                ASSERT_EQ(xq_korean_char_len_ex(c, avail), xq_korean_chr_blen_lax_ex(s, avail));
            }
        }
    }
    // The edge of the Korean lead range: 0x80 still stands alone, 0x81 is the first byte that
    // claims a second one, and 0xFF claims one as well.
    EXPECT_EQ(xq_korean_char_len("\x80"), 1);
    EXPECT_EQ(xq_korean_char_len("\x81"), 2);
    EXPECT_EQ(xq_korean_char_len("\xFF"), 2);
}

TEST(MbsChar, CountsWithCut)
{
    // count is the number of whole characters and cut the number of bytes in an incomplete last
    // one; those bytes are not part of count.
    struct Case {
        int32_t fam;
        std::string text;
        uint32_t count;
        uint32_t cut;
    };
    // In the first row 'A' is one character, then 0x81 0x30 opens a four-byte character with 2 of
    // its 4 bytes present: count 1, cut 2. Invalid bytes are not errors but count singly: B0 A1,
    // 80 and FF make 3 in GB18030, and 80, BF and F8 make 3 in UTF-8.
    const Case cases[] = {
        {kGb, B({'A', 0x81, 0x30}), 1, 2},
        {kGb, B({'A', 0x81, 0x30, 0x81, 0x30}), 2, 0},
        {kGb, B({0xB0, 0xA1, 0x80, 0xFF}), 3, 0},
        {kGb, B({0xB0}), 0, 1},
        {kUtf8, B({0xE4, 0xB8, 0xAD, 0xE4}), 1, 1},
        {kUtf8, B({'a', 'b', 'c'}), 3, 0},
        {kUtf8, B({0xF0, 0x9F, 0x98}), 0, 3},
        {kUtf8, B({0x80, 0xBF, 0xF8}), 3, 0},
        {kKorean, B({'a', 0xB0, 0xA1, 0xB0}), 2, 1},
        {kKorean, B({0x80, 0x80}), 2, 0},
        {kUtf8, std::string(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fam << " " << c.text.size());
        Family f(c.fam);
        // The preset 99 shows whether cut is written even when nothing is cut, the empty text
        // included.
        uint32_t cut = 99;
        EXPECT_EQ(xq_mbstrlen_end(c.text.data(), (uint32_t)c.text.size(), &cut), c.count);
        EXPECT_EQ(cut, c.cut);
        EXPECT_EQ(xq_mbstrlen_ex(c.text.data(), (uint32_t)c.text.size()), c.count);
        uint32_t chars = 0;
        uint32_t bytes = 0;
        int32_t rc = xq_mbget_valid_chars(c.text.data(), (uint32_t)c.text.size(), &chars, &bytes);
        // A cut last character is reported as -6819, but the outputs still describe the whole
        // characters before it. For E4 B8 AD E4 that is 1 character and 3 bytes.
        EXPECT_EQ(rc, c.cut ? -6819 : 0);
        EXPECT_EQ(chars, c.count);
        EXPECT_EQ(bytes, (uint32_t)c.text.size() - c.cut);
    }
}

// Every walker against the converters' count over random texts of every family.
TEST(MbsChar, WalkersMatchReferenceOnRandomText)
{
    // A fixed seed makes a failing text come back on the next run.
    std::mt19937 rng(11);
    for (int32_t fam : {kUtf8, kGb, kKorean}) {
        Family f(fam);
        for (int iter = 0; iter < 400; iter++) {
            std::string s = random_text(rng, rng() % 40);
            uint32_t n = (uint32_t)s.size();
            uint32_t ref_chars = 0;
            uint32_t ref_bytes = 0;
            xq_get_valid_chars(s.data(), n, id_of(fam), &ref_chars, &ref_bytes);
            uint32_t cut = 0;
            ASSERT_EQ(xq_mbstrlen_end(s.data(), n, &cut), ref_chars);
            ASSERT_EQ(cut, n - ref_bytes);

            // Starts by the unbounded walk: flags, positions and last length agree.
            std::vector<uint32_t> starts;
            // This walk steps by the length the lead byte announces and ignores n, so a cut last
            // character still gets a start. For "a\xE4" in UTF-8 starts is {0, 1}, while ref_chars
            // is 1.
            for (uint32_t p = 0; p < n; p += (uint32_t)encoding_mblen(id_of(fam), s.c_str(), p)) {
                starts.push_back(p);
            }
            // One slot more than the text needs, filled with 9: the check after the loop proves
            // that flags[n] is not touched.
            std::vector<uint8_t> flags(n + 1, 9);
            ASSERT_EQ(xq_mbstrlen_cflag_arr(s.data(), n, flags.data()), starts.size());
            std::vector<int32_t> pos(n + 1, 0);
            uint32_t count = 0;
            ASSERT_EQ(xq_mbstrlen_cposition_ex(s.data(), n, pos.data(), &count), starts.size());
            ASSERT_EQ(count, starts.size());
            for (uint32_t i = 0, k = 0; i < n; i++) {
                bool is_start = k < starts.size() && starts[k] == i;
                ASSERT_EQ(flags[i], is_start ? 1 : 0);
                if (is_start) {
                    // Positions are 1-based byte offsets, while starts holds 0-based ones, hence
                    // the + 1.
                    ASSERT_EQ(pos[k], (int32_t)i + 1);
                    k++;
                }
            }
            ASSERT_EQ(flags[n], 9);
            if (n > 0) {
                // The n > 0 guard matters because back() on an empty vector is undefined. For a
                // cut last character this is the number of bytes present, not the announced
                // length.
                uint32_t expect = n - starts.back();
                if (fam == kUtf8) {
                    // UTF-8 looks back over continuation bytes only.
                    uint32_t k = 1;
                    // k counts the last byte plus the continuation bytes passed on the way back,
                    // up to 6 and within the text. For "ab\xE4\xB8\xAD" the bytes AD and B8 raise
                    // k to 3, and E4 stops the loop.
                    while (k < 6 && k < n && ((uint8_t)s[n - k] & 0xC0) == 0x80) {
                        k++;
                    }
                    expect = n == 1 ? 1 : k;
                }
                ASSERT_EQ(char_get_alen_reverse(s.data(), n), expect);
                // The second form takes the positions computed above and does not walk the text
                // again. It is compared for the families whose last length follows from the list
                // of starts.
                if (fam != kUtf8) {
                    ASSERT_EQ(char_get_alen_reverse2(s.data(), n, pos.data(), count), expect);
                }
            }
            // xq_char_start at every offset against the list of starts.
            for (uint32_t off = 0; off <= n; off++) {
                // A base other than 0 tells adding from overwriting: on a start base stays 100,
                // otherwise the offset of the next start is added to it.
                uint32_t base = 100;
                uint32_t nch = 0;
                int32_t r = xq_char_start_with_n_ch(s.data(), n, off, &base, &nch);
                bool listed = false;
                uint32_t next = n;
                uint32_t before = 0;
                for (uint32_t st : starts) {
                    if (st == off) {
                        listed = true;
                    }
                    if (st < off) {
                        before++;
                    }
                    // next == n means that no later start has been found yet, as every listed
                    // start is below n. The list ascends, so the first hit is the nearest one.
                    if (st > off && next == n) {
                        next = st;
                    }
                }
                if (off < n && listed) {
                    ASSERT_EQ(r, 1);
                    ASSERT_EQ(base, 100u);
                    ASSERT_EQ(nch, before);
                } else {
                    // Offset n also lands here: it is no character start, and next is still n, so
                    // base becomes 100 + n.
                    ASSERT_EQ(r, 0);
                    ASSERT_EQ(base, 100 + next) << off;
                }
            }
        }
    }
}

TEST(MbsChar, LastCharacterLength)
{
    {
        Family f(kUtf8);
        EXPECT_EQ(char_utf8_get_alen_reverse("ab\xE4\xB8\xAD", 5), 3u);
        EXPECT_EQ(char_utf8_get_alen_reverse("a", 1), 1u);
        // Without a lead byte the look back ends at the start of the text, which gives 3; in the
        // next line seven continuation bytes are available and the limit of 6 applies.
        EXPECT_EQ(char_utf8_get_alen_reverse("\x80\x80\x80", 3), 3u);
        EXPECT_EQ(char_utf8_get_alen_reverse("a\x80\x80\x80\x80\x80\x80\x80", 8), 6u);
    }
    {
        Family f(kGb);
        // GB18030 cannot be read backwards, since 0x30 may be a digit or a trail byte; the length
        // comes from walking the text from its start.
        EXPECT_EQ(char_none_unicode_get_alen_reverse("A\xB0\xA1", 3), 2u);
        // Long texts are walked without any work array.
        std::string big(40000, 'a');
        big += "\x81\x30\x81\x30";
        EXPECT_EQ(char_none_unicode_get_alen_reverse(big.data(), (uint32_t)big.size()), 4u);
    }
}

TEST(MbsChar, FlagsStartsAndNextStart)
{
    Family f(kUtf8);
    const char* t = "a\xE4\xB8\xAD";
    uint8_t flags[4];
    EXPECT_EQ(xq_mbstrlen_cflag_arr(t, 4, flags), 2u);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 4), (std::vector<uint8_t>{1, 1, 0, 0}));
    uint32_t base = 0;
    // Offset 2 lies inside the three-byte character, so the result is 0 and base moves to 4, the
    // end of the text. Offset 1 is a start and leaves base alone.
    EXPECT_EQ(xq_char_start(t, 4, 2, &base), 0);
    EXPECT_EQ(base, 4u);
    base = 0;
    EXPECT_EQ(xq_char_start(t, 4, 1, &base), 1);
    EXPECT_EQ(base, 0u);

    struct Next {
        uint32_t offset;
        int32_t r;
        uint32_t end;
    };
    // This call looks for character ends. Offset 0 is none and yields 1, the end of 'a'; offset 2
    // is rounded up to 4; the text end 4 is a hit; 9 is held at 4.
    for (const Next& c :
         {Next{0, 0, 1}, Next{1, 1, 1}, Next{2, 0, 4}, Next{4, 1, 4}, Next{9, 0, 4}}) {
        uint32_t end = 77;
        EXPECT_EQ(xq_next_char_start_ex(t, 4, c.offset, &end), c.r) << c.offset;
        EXPECT_EQ(end, c.end) << c.offset;
    }
    uint32_t end = 0;
    // The text end is no hit when the last character is cut: end is still 2, but the result is 0,
    // unlike offset 4 above.
    EXPECT_EQ(xq_next_char_start_ex("a\xE4", 2, 2, &end), 0);
    EXPECT_EQ(end, 2u);

    // The literal is split because "\xADb" would be read as one long hex escape, b being a hex
    // digit.
    EXPECT_EQ(xq_mbstrlen("a\xE4\xB8\xAD"
                          "b"),
              3u);
    EXPECT_EQ(xq_mbstrlen("a\xE4"), 2u);  // a cut last character stops at the zero byte
    // Counting stops at the zero byte although the given length is 5.
    EXPECT_EQ(xq_mbsnccnt("ab\0cd", 5), 2u);
    EXPECT_EQ(xq_translate_from_str_has_mb("abc", 3), 0);
    EXPECT_EQ(xq_translate_from_str_has_mb("ab\xE4\xB8\xAD", 5), 1);
    EXPECT_EQ(xq_translate_from_str_has_mb("ab\xE4", 3), 1);
}

TEST(MbsChar, PadBlank)
{
    struct Case {
        int32_t fam;
        std::string tail;
        int32_t blanks;
    };
    // The result is the number of bytes still missing. A lone GB18030 lead byte asks for 3 blanks,
    // as for a four-byte character, not for the 1 that a two-byte one would need.
    const Case cases[] = {
        {kUtf8, B({0xE4}), 2},   {kUtf8, B({0xE4, 0xB8}), 1},
        {kUtf8, B({0xF0}), 3},   {kUtf8, B({0xF0, 0x9F, 0x98}), 1},
        {kGb, B({0x81}), 3},     {kGb, B({0x81, 0x30}), 2},
        {kKorean, B({0xB0}), 1},
    };
    for (const auto& c : cases) {
        Family f(c.fam);
        EXPECT_EQ(xq_mbstr_get_pad_blank(c.tail.data(), (uint32_t)c.tail.size()), c.blanks)
            << c.fam << " " << c.tail.size();
    }
}

// ------------------------------------------------------- blank-counted strings

TEST(MbsBlank, ValidCharsWithBlanks)
{
    struct Case {
        int32_t fam;
        std::string text;
        uint32_t blanks;
        uint32_t bytes, left, chars;
    };
    // Blanks fill up a cut last character. "ab\xE4" with 5 blanks uses 2 of them: 5 bytes, 3 left,
    // 3 characters. With 1 blank the tail is dropped and left is 0, so the unused blank goes too.
    const Case cases[] = {
        {kUtf8, "ab\xE4", 0, 2, 0, 2}, {kUtf8, "ab\xE4", 5, 5, 3, 3},
        {kUtf8, "ab\xE4", 1, 2, 0, 2},  // too few blanks to complete it
        {kUtf8, "ab\xE4", 2, 5, 0, 3}, {kUtf8, "abc", 4, 3, 4, 3},
        {kGb, "a\x81", 3, 5, 0, 2},    {kKorean, "a\xB0", 2, 3, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fam << " " << c.blanks);
        Family f(c.fam);
        uint32_t n = (uint32_t)c.text.size();
        uint32_t bytes = 0, left = 0, chars = 0;
        EXPECT_EQ(xq_mbstr_get_valid_chars_with_blank_low(c.text.data(), n, c.blanks, &bytes, &left,
                                                          &chars, nullptr),
                  0);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(chars, c.chars);
        std::vector<uint32_t> starts(n + 1, 99);
        uint32_t bytes2 = 0;
        // The second call passes null for left and chars and asks for the starts, so these outputs
        // are optional.
        xq_mbstr_get_valid_chars_with_blank_low(c.text.data(), n, c.blanks, &bytes2, nullptr,
                                                nullptr, starts.data());
        EXPECT_EQ(bytes2, c.bytes);
        // More bytes than n means blanks were absorbed. The cut tail is a single byte in these
        // rows, so its start is n - 1.
        if (c.bytes > n) {
            EXPECT_EQ(starts[c.chars - 1], n - 1);  // the completed character's start
        }
        int32_t rc = xq_mbstr_get_valid_chars_with_blank(c.text.data(), n, c.blanks, &bytes, &left,
                                                         &chars, 2);
        // The checking form fails only where the tail had to be dropped, that is where fewer than
        // n bytes remain.
        EXPECT_EQ(rc, c.bytes < n ? -6819 : 0);
    }
}

TEST(MbsBlank, IntegratedLengthAndCopies)
{
    Family f(kUtf8);
    const char* t = "ab\xE4";
    uint32_t len = 0, bl = 0;
    // The last argument sets the strictness: with 2 the cut character is an error, with 0 it is
    // trimmed and the call succeeds with length 2.
    EXPECT_EQ(xq_mbstr_get_valid_bytes_with_blank(t, 3, 0, &len, &bl, 2), -6819);
    EXPECT_EQ(xq_mbstr_get_valid_bytes_with_blank(t, 3, 0, &len, &bl, 0), 0);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(bl, 0u);
    // Given enough blanks, this form accepts the tail but moves nothing: length and blank count
    // come back as 3 and 5.
    EXPECT_EQ(xq_mbstr_get_valid_bytes_with_blank(t, 3, 5, &len, &bl, 2), 0);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(bl, 5u);

    char buf[16] = {};
    uint32_t bytes = 0, left = 0, chars = 0;
    int32_t code = 1;
    const char* r =
        xq_mbstr_get_valid_chars_with_blank_copy(t, 3, 5, &bytes, &left, &chars, buf, 0, 2, &code);
    // The result is buf when blanks had to be written behind the text, and the input pointer t
    // when nothing was completed, so a caller must use the returned pointer.
    EXPECT_EQ(r, buf);
    EXPECT_EQ(std::string(buf, bytes), std::string("ab\xE4  "));
    EXPECT_EQ(code, 0);
    r = xq_mbstr_get_valid_chars_with_blank_copy(t, 3, 0, &bytes, &left, &chars, buf, 0, 2, &code);
    EXPECT_EQ(r, t);
    EXPECT_EQ(code, -6819);

    r = xq_mbstr_get_valid_chars_with_blank_copy_all(t, 3, 5, &bytes, &chars, buf, 0, 0, &code);
    EXPECT_EQ(r, buf);
    EXPECT_EQ(std::string(buf, bytes), std::string("ab\xE4     "));
    EXPECT_EQ(bytes, 8u);
    // The copy holds 3 + 5 = 8 bytes. The characters are a, b, E4 with its two blanks, and the
    // three remaining blanks: 6.
    EXPECT_EQ(chars, 6u);
    r = xq_mbstr_get_valid_chars_with_blank_copy_all("abc", 3, 0, &bytes, &chars, buf, 0, 0, &code);
    EXPECT_STREQ(r, "abc");
    EXPECT_EQ(bytes, 3u);
}

TEST(MbsNls, NumericCharactersCurrencyAndLabels)
{
    Family f(kUtf8);
    struct Num {
        const char* text;
        uint32_t len;
        int32_t lax;
        int32_t ok;
    };
    // The two characters must differ and be single bytes; digits and '+' are refused, and the
    // letter e passes only in lax mode. 0x80 is accepted because it counts as a one-byte character
    // in UTF-8, while E4 announces more bytes than there are.
    const Num nums[] = {
        {".,", 2, 0, 1}, {"..", 2, 0, 0}, {".", 1, 0, 0},     {".e", 2, 0, 0},    {".e", 2, 1, 1},
        {"5,", 2, 0, 0}, {"+,", 2, 0, 0}, {".\xE4", 2, 0, 0}, {".\x80", 2, 0, 1},
    };
    for (const auto& c : nums) {
        EXPECT_EQ(nls_numeric_character_is_valid(c.text, c.len, c.lax), c.ok) << c.text;
    }
    // The length limit is 75 bytes. The 75-byte text passes although '.' comes back after the
    // comma, so bytes behind the first two are not compared with them.
    std::string long76(76, '.');
    long76[1] = ',';
    EXPECT_EQ(nls_numeric_character_is_valid(long76.data(), 76, 0), 0);
    EXPECT_EQ(nls_numeric_character_is_valid(long76.data(), 75, 0), 1);

    struct Cur {
        std::string text;
        int32_t lax;
        int32_t ok;
        uint32_t len;
    };
    // len goes in as the text length and comes back limited to 10 bytes without splitting a
    // character: nine letters and a three-byte sign give 9, not 10. A digit or a lone E needs lax
    // mode, and an empty text is refused.
    const Cur curs[] = {
        {"E", 0, 0, 1},
        {"E", 1, 1, 1},
        {"USD", 0, 1, 3},
        {"ABCDEFGHIJKL", 0, 1, 10},
        {"U1", 0, 0, 2},
        {"U1", 1, 1, 2},
        {"\xE2\x82\xAC", 0, 1, 3},
        {"ABCDEFGHI\xE2\x82\xAC", 0, 1, 9},
        {"", 0, 0, 0},
    };
    for (const auto& c : curs) {
        uint32_t len = (uint32_t)c.text.size();
        EXPECT_EQ(nls_get_l_currency_with_check(c.text.data(), &len, c.lax), c.ok) << c.text;
        // The length is compared for accepted texts alone; len in the refused rows is not tested.
        if (c.ok) {
            EXPECT_EQ(len, c.len) << c.text;
        }
    }
    EXPECT_EQ(nls_str_char_is_valid('<'), 0);
    EXPECT_EQ(nls_str_char_is_valid('$'), 1);

    EXPECT_EQ(label_check_compose_name_valid("a,b"), 0);
    EXPECT_EQ(label_check_compose_name_valid("a:b"), 0);
    EXPECT_EQ(label_check_compose_name_valid("ab"), 1);
    {
        // The inner object switches the selection to GB18030 while f is still alive.
        Family g(kGb);
        // 0x3A (colon) as the second byte of a four-byte character is no separator.
        EXPECT_EQ(label_check_compose_name_valid("a\x81\x3A\x81\x30"), 1);
        EXPECT_EQ(label_check_compose_name_valid("a\x81\x30\x81\x30:"), 0);
    }
}
