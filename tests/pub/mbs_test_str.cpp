// Positions, substrings, reversal, LPAD / RPAD and trimming.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mbs_test_util.h"
#include "xq/err.h"
#include "xq/mbs.h"
#include "xq/xqstr.h"

using namespace mbs_test;

// The text t is five bytes: one for a, three for the middle character and one for b. Advancing
// works in characters while the remainder is in bytes, so two characters from t move four bytes
// and leave 5 - 4 = 1.
TEST(MbsPos, Advancing)
{
    Family f(kUtf8);
    uint32_t rest = 9;
    const char* ab = "ab";
    // The text holds two characters, yet a count of 3 still answers the end. Only from 4 on is the
    // answer null, and the remainder is 0 in both cases.
    EXPECT_EQ(xq_mbsninc_ex(ab, 2, 3, &rest), ab + 2);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(xq_mbsninc_ex(ab, 2, 4, &rest), nullptr);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(xq_mbsninc_ex(ab, 2, 0, &rest), ab);
    EXPECT_EQ(rest, 2u);
    const char* t = "a\xE4\xB8\xAD"
                    "b";
    EXPECT_EQ(xq_mbsninc_ex(t, 5, 2, &rest), t + 4);
    EXPECT_EQ(rest, 1u);
    EXPECT_EQ(xq_mbsninc_ex(t, 3, 2, &rest), t + 3);  // clipped to the bytes left
    EXPECT_EQ(rest, 0u);

    EXPECT_EQ(xq_mbsinc(t), t + 1);
    EXPECT_EQ(xq_mbsinc(t + 1), t + 4);
    // At the terminator the pointer stays where it is, so a loop over a terminated string must
    // test for the end itself.
    EXPECT_EQ(xq_mbsinc(t + 5), t + 5);
    const char* e4 = "\xE4";
    EXPECT_EQ(xq_mbsinc(e4), e4 + 1);  // a cut character ends at the terminator
    EXPECT_EQ(xq_mbsninc(t, 2), t + 4);
    // The form without a length stops at the terminator however large the count is, where the
    // bounded form above answers null.
    EXPECT_EQ(xq_mbsninc(t, 9), t + 5);
    EXPECT_EQ(xq_mbsinc_ex(t, 5), t + 1);
    // The bounded step must land inside the given bytes. The character takes three, so with 3 left
    // the step reaches the end and answers null, while with 4 it has one byte to land on.
    EXPECT_EQ(xq_mbsinc_ex(t + 1, 3), nullptr);
    EXPECT_EQ(xq_mbsinc_ex(t + 1, 4), t + 4);

    uint32_t bytes = 9;
    // The first number is the characters to skip and the second the characters to measure.
    // Skipping a leaves the result at t + 1, and the single character measured there is 3 bytes
    // long.
    EXPECT_EQ(xq_mbsninc_count_ex(t, 5, 1, 1, &bytes), t + 1);
    EXPECT_EQ(bytes, 3u);
    // A count of -1 measures to the end of the text: 3 bytes plus 1 for b.
    EXPECT_EQ(xq_mbsninc_count_ex(t, 5, 1, -1, &bytes), t + 1);
    EXPECT_EQ(bytes, 4u);
    // A start past the last character answers null and clears the byte count, and a negative start
    // is refused with null too.
    EXPECT_EQ(xq_mbsninc_count_ex(t, 5, 5, 1, &bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(xq_mbsninc_count_ex(t, 5, -1, 1, &bytes), nullptr);
    // A last character cut by the end is not counted past the text.
    EXPECT_EQ(xq_mbsninc_count_ex(t, 3, 1, 1, &bytes), t + 1);
    EXPECT_EQ(bytes, 2u);

    const char* u = "a\xE4\xB8\xAD";
    EXPECT_EQ(xq_mbget_byte_offset(u, 4, 2), 4);
    // An offset of -1 stands for too few whole characters. The text has two, so asking for three
    // fails, and so does asking for two when the length cuts the second one.
    EXPECT_EQ(xq_mbget_byte_offset(u, 4, 3), -1);
    EXPECT_EQ(xq_mbget_byte_offset(u, 4, 0), 0);
    EXPECT_EQ(xq_mbget_byte_offset(u, 3, 2), -1);
    EXPECT_EQ(xq_mbget_bytelen(u, 4, 2), 4u);
    // The byte length reports failure as 0, which is also the proper answer for zero characters,
    // so the result alone can't tell the two apart.
    EXPECT_EQ(xq_mbget_bytelen(u, 3, 2), 0u);
    EXPECT_EQ(xq_mbget_bytelen(u, 4, 0), 0u);
    EXPECT_EQ(xq_mbget_bytelen(u, 4, 5), 0u);
}

// The copy functions count characters and not bytes, so dst must have room for the longest
// encoding of the count asked for. The same dst is reused, and each check reads it before the next
// call overwrites it.
TEST(MbsPos, CopiesAndSubstrings)
{
    Family f(kUtf8);
    char dst[16];
    EXPECT_STREQ(xq_mbsncpy(dst,
                            "a\xE4\xB8\xAD"
                            "b",
                            2),
                 "a\xE4\xB8\xAD");
    EXPECT_STREQ(xq_mbsncpy(dst, "ab", 5), "ab");
    EXPECT_STREQ(xq_mbsncpy(dst, "a\xE4", 4), "a\xE4");  // stops at the source's end
    EXPECT_STREQ(xq_mbscpy(dst, "xyz"), "xyz");

    struct Cpy {
        std::string src;
        uint32_t count, size;
        int32_t r;
        uint32_t bytes, chars;
    };
    // Copying stops before a character that doesn't fit or is cut, and r is then 0. With size 3, a
    // takes one byte and the next character would end at byte 4, so 1 byte and 1 character are
    // reported. With size 4 it fits exactly, which shows that no room for a terminator is
    // demanded.
    const Cpy cpys[] = {
        {"a\xE4\xB8\xAD"
         "b",
         3, 16, 1, 5, 3},
        {"a\xE4\xB8\xAD"
         "b",
         3, 3, 0, 1, 1},
        {"a\xE4\xB8\xAD"
         "b",
         2, 4, 1, 4, 2},
        {"ab\xE4", 3, 16, 0, 2, 2},
        {"abc", 0, 16, 1, 0, 0},
    };
    for (const auto& c : cpys) {
        char out[16] = {};
        uint32_t bytes = 0, chars = 0;
        EXPECT_EQ(xq_mbcpy_chars(c.src.data(), (uint32_t)c.src.size(), c.count, out, c.size, &bytes,
                                 &chars),
                  c.r);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(chars, c.chars);
        // The output is compared by the reported byte count, because the copy isn't required to be
        // terminated.
        EXPECT_EQ(std::string(out, bytes), c.src.substr(0, bytes));
        // With a null destination the same limits apply and the return code must not change.
        EXPECT_EQ(xq_mbcpy_chars(c.src.data(), (uint32_t)c.src.size(), c.count, nullptr, c.size,
                                 &bytes, &chars),
                  c.r);
    }

    uint32_t bytes = 0, cut = 0;
    // The return value is the number of characters copied. Running out of text at a character
    // boundary is not a cut: 5 were asked for, 3 are given and the flag stays 0.
    EXPECT_EQ(xq_mbgetstr_end("abc", 3, 5, dst, &bytes, &cut), 3u);
    EXPECT_EQ(bytes, 3u);
    EXPECT_EQ(cut, 0u);
    EXPECT_EQ(xq_mbgetstr_end("a\xE4", 2, 5, dst, &bytes, &cut), 1u);
    EXPECT_EQ(cut, 1u);
    // The start is counted from zero, so start 1 and length 2 pick bc out of abcde.
    EXPECT_EQ(xq_mbsubstr_end("abcde", 5, 1, 2, dst, &bytes, &cut), 2u);
    EXPECT_EQ(std::string(dst, bytes), "bc");
    // The cut flag is also raised when the broken character lies at the start position, or is met
    // while skipping to it as in the next call. A start past a text of whole characters leaves it
    // 0.
    EXPECT_EQ(xq_mbsubstr_end("a\xE4\xB8", 3, 1, 2, dst, &bytes, &cut), 0u);
    EXPECT_EQ(cut, 1u);
    EXPECT_EQ(xq_mbsubstr_end("a\xE4\xB8", 3, 2, 1, dst, &bytes, &cut), 0u);
    EXPECT_EQ(cut, 1u);
    EXPECT_EQ(xq_mbsubstr_end("ab", 2, 5, 1, dst, &bytes, &cut), 0u);
    EXPECT_EQ(cut, 0u);
}

TEST(MbsRev, Reversal)
{
    struct Case {
        int32_t fam;
        std::string in, out;
    };
    // Reversal keeps the bytes of a character together. The four-byte GB character has 0x30, the
    // digit 0, as its second and fourth byte, so reversing byte by byte, or taking that byte for a
    // character of its own, would break it.
    const Case cases[] = {
        {kUtf8,
         "a\xE4\xB8\xAD"
         "b",
         "b\xE4\xB8\xAD"
         "a"},
        {kGb, "a\xB0\xA1\x81\x30\x81\x30z",
         "z\x81\x30\x81\x30\xB0\xA1"
         "a"},
        {kKorean, "\xB0\xA1xy", "yx\xB0\xA1"},
        {kUtf8, "", ""},
    };
    for (const auto& c : cases) {
        Family f(c.fam);
        // Both functions work in place, so each gets its own copy of the input.
        std::string z = c.in;
        EXPECT_EQ(std::string(xq_mbsrev(z.data())), c.out);
        std::string e = c.in;
        EXPECT_EQ(xq_mbsrev_ex(e.data(), (uint32_t)e.size()), e.data());
        EXPECT_EQ(e, c.out);
    }
    // The selections made in the loop have been undone by now, so the family is chosen again for
    // the remaining checks.
    Family f(kUtf8);
    std::string cut = "ab\xE4\xB8";
    // Given a length, a cut last character makes the reversal fail, while the terminated form
    // below accepts the same text.
    EXPECT_EQ(xq_mbsrev_ex(cut.data(), 4), nullptr);
    EXPECT_EQ(cut, "ab\xE4\xB8");  // unchanged on failure
    std::string z = "ab\xE4\xB8";
    EXPECT_EQ(std::string(xq_mbsrev(z.data())), "\xE4\xB8"
                                                "ba");  // the cut tail moves as one unit

    // This copy is taken after the family was selected and is put back before f ends. The checks
    // in between are EXPECT, which doesn't leave the function, so the last line is reached even
    // when one fails.
    calc_dll_var saved = global_calc_var;
    struct Mode {
        int32_t compat, rev;
        std::string out;
        int32_t rc;
    };
    // Only compatible mode 2 together with reverse mode 0 reverses single bytes, turning E4 B8 AD
    // into AD B8 E4. Either of the other settings moves whole characters.
    for (const Mode& m : {Mode{2, 0,
                               "b\xAD\xB8\xE4"
                               "a",
                               0},
                          Mode{2, 1,
                               "b\xE4\xB8\xAD"
                               "a",
                               0},
                          Mode{0, 0,
                               "b\xE4\xB8\xAD"
                               "a",
                               0}}) {
        global_calc_var.compatible_mode = m.compat;
        global_calc_var.ora_reverse_mode = m.rev;
        std::string s = "a\xE4\xB8\xAD"
                        "b";
        EXPECT_EQ(xq_mbsrev_with_compatible_mode(nullptr, s.data(), 5), m.rc);
        EXPECT_EQ(s, m.out);
    }
    global_calc_var.compatible_mode = 0;
    std::string bad = "a\xE4";
    // In mode 0 a cut character gives -6108 and the text stays as it was.
    EXPECT_EQ(xq_mbsrev_with_compatible_mode(nullptr, bad.data(), 2), -6108);
    EXPECT_EQ(bad, "a\xE4");
    global_calc_var = saved;
}

namespace {

// Holds what one padding call needs: an environment with an error stack and a memory object. A
// fresh one for each case lets a test count the errors of that case alone.
struct PadEnv {
    TestMemobj mo;
    xqenv env;
    PadEnv()
    {
        // The error system is set up before the environment.
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
    }

    // 0 and the result, or the code.
    std::pair<int32_t, std::string> pad(bool left, const std::string& text, uint32_t width,
                                        const std::string& p, int32_t char_mode = 0,
                                        int32_t truncate = 0, int32_t lob = 0,
                                        uint32_t max_bytes = 1000)
    {
        xqstr* out = xqstr_create(&env, mo.get(), 8);
        // Both functions have the same signature, so one call serves either side.
        auto fn = left ? xq_get_lpad_str : xq_get_rpad_str;
        int32_t rc = fn(&env, mo.get(), text.data(), (uint32_t)text.size(), width, char_mode,
                        truncate, p.data(), (uint32_t)p.size(), lob, max_bytes, out);
        // The result is copied out before the string is freed. After a failure the text is
        // whatever the call left there, so callers look at it only when the code is 0.
        std::string s(xqstr_getstr(&env, mo.get(), out), out->len);
        xqstr_free(&env, mo.get(), out);
        return {rc, s};
    }
};

}  // namespace

// Width is measured in display columns unless char_mode is set. The three-byte character counts as
// two columns, so a padded to 4 gives a space, one such character and a: 1 + 2 + 1. With char_mode
// the same width means four characters.
TEST(MbsPad, LpadRpad)
{
    struct Case {
        int32_t fam;
        bool left;
        std::string text;
        uint32_t width;
        std::string pad;
        int32_t char_mode, truncate, lob;
        uint32_t max;
        int32_t rc;
        std::string out;
    };
    const std::string zh = "\xE4\xB8\xAD";
    // A column that the pad or a shortened text can't fill becomes a space, on the left for LPAD
    // and on the right for RPAD. The maximum is in bytes: width 8 with a maximum of 7 fails with
    // -6108, or -6181 when lob is set. With truncate set the pad is shortened instead, so abc gets
    // xyxy and makes 7 bytes.
    const Case cases[] = {
        {kUtf8, true, "abc", 6, "xy", 0, 0, 0, 100, 0, "xyxabc"},
        {kUtf8, false, "abc", 6, "xy", 0, 0, 0, 100, 0, "abcxyx"},
        {kUtf8, true, "a", 4, zh, 0, 0, 0, 100, 0, " " + zh + "a"},
        {kUtf8, false, "a", 4, zh, 0, 0, 0, 100, 0, "a" + zh + " "},
        {kUtf8, true, "a", 4, zh, 1, 0, 0, 100, 0, zh + zh + zh + "a"},
        {kUtf8, true, "abc", 0, "xy", 0, 0, 0, 100, 0, ""},
        {kUtf8, true, "abcdef", 3, "xy", 0, 0, 0, 100, 0, "abc"},
        {kUtf8, true, zh + zh, 3, "x", 0, 0, 0, 100, 0, " " + zh},
        {kUtf8, false, zh + zh, 3, "x", 0, 0, 0, 100, 0, zh + " "},
        {kUtf8, true, "abc", 6, "", 0, 0, 0, 100, 0, "abc"},
        {kUtf8, true, "abc", 8, "xy", 0, 0, 0, 7, -6108, ""},
        {kUtf8, true, "abc", 8, "xy", 0, 0, 1, 7, -6181, ""},
        {kUtf8, true, "abc", 8, "xy", 0, 1, 0, 7, 0, "xyxyabc"},
        {kUtf8, true, "abc", 9, "xy", 0, 1, 0, 8, 0, "xyxyxabc"},
        {kUtf8, true, "a", 7, zh, 0, 1, 0, 6, 0, " " + zh + "a"},
        {kUtf8, true, "a\xE4", 4, "x", 0, 0, 0, 100, -6819, ""},
        {kUtf8, true, "a", 4, "x\xE4", 0, 0, 0, 100, -6819, ""},
        {kGb, true, "a", 5, "\xB0\xA1", 0, 0, 0, 100, 0,
         "\xB0\xA1\xB0\xA1"
         "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.left ? "L " : "R ") << testing::PrintToString(c.text)
                                        << " " << c.width << " " << testing::PrintToString(c.pad));
        Family f(c.fam);
        PadEnv pe;
        auto r = pe.pad(c.left, c.text, c.width, c.pad, c.char_mode, c.truncate, c.lob, c.max);
        EXPECT_EQ(r.first, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(r.second, c.out);
        } else {
            // A failure must leave exactly one entry on the error stack, neither none nor a second
            // one from an outer level.
            EXPECT_EQ(pe.env.err_stk.n_ents, 1u);
        }
    }
}

// In compatible mode 2 a cut character ends the text instead of raising -6819. The lone E4 is
// dropped, so a alone is padded with two x to reach width 3.
TEST(MbsPad, OracleModeStopsAtCutCharacter)
{
    Family f(kUtf8);
    calc_dll_var saved = global_calc_var;
    global_calc_var.compatible_mode = 2;
    PadEnv pe;
    auto r = pe.pad(true, "a\xE4", 3, "x");
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, "xxa");
    r = pe.pad(true, "a", 3, "\xE4");  // the pad yields nothing
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, "a");
    global_calc_var = saved;
}

TEST(MbsTrim, SpacesAndSets)
{
    const char* s = "  ab  ";
    uint32_t len = 6;
    // The left trim moves the start and therefore takes the address of the pointer, while the
    // right trim only shortens the length: 6, then 4, then 2.
    trim_left_space(&s, &len);
    EXPECT_EQ(std::string(s, len), "ab  ");
    trim_right_space(s, &len);
    EXPECT_EQ(std::string(s, len), "ab");

    struct Case {
        int32_t fam;
        int32_t case_sensitive;
        uint16_t sess_word;
        std::string set, text, out;
    };
    // A session word of 0 leaves the choice to the global setting, 1 forces case to matter and 2
    // forces it to be ignored. The set is matched by whole characters: one that shares its first
    // two bytes with a member but differs in the third stays, and so does a cut character.
    const Case cases[] = {
        {kUtf8, 1, 0, "ab", "abacus", "cus"},
        {kUtf8, 1, 0, "ab", "ABacus", "ABacus"},
        {kUtf8, 0, 0, "ab", "ABacus", "cus"},
        {kUtf8, 0, 1, "ab", "ABacus", "ABacus"},
        {kUtf8, 1, 2, "ab", "ABacus", "cus"},
        {kUtf8, 1, 0,
         "\xE4\xB8\xAD"
         "a",
         "a\xE4\xB8\xAD"
         "a\xE4\xB8\xAE",
         "\xE4\xB8\xAE"},
        {kUtf8, 1, 0, "\xE4\xB8\xAD", "\xE4\xB8", "\xE4\xB8"},
        {kGb, 1, 0, "\xB0\xA1", "\xB0\xA1\xB0\xA2", "\xB0\xA2"},
        {kUtf8, 1, 0, "", "abc", "abc"},
        {kUtf8, 1, 0, "a", "aaaa", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        Family f(c.fam, 0, c.case_sensitive);
        xqenv env;
        xqenv_init(&env);
        // The environment keeps a pointer to this session, so it must live until the trim has run.
        sess4 sess{};
        sess.str_case_sensitive = c.sess_word;
        xqenv_attr_set_ex(&env, XQENV_ATTR_SESS, &sess);
        const char* t = c.text.data();
        uint32_t n = (uint32_t)c.text.size();
        trim_left(&env, c.set.data(), (uint32_t)c.set.size(), &t, &n);
        EXPECT_EQ(std::string(t, n), c.out);
    }
    // A set longer than the local array.
    Family f(kUtf8, 0, 1);
    std::string set(600, 'z');
    // The only q is the last of 601 bytes. If the tail of the set were dropped, trimming would
    // stop at the second character of the text and leave qzqx.
    set += "q";
    const char* t = "zqzqx";
    uint32_t n = 5;
    // The trim also works without an environment, and then has just the global case setting to go
    // by.
    trim_left(nullptr, set.data(), (uint32_t)set.size(), &t, &n);
    EXPECT_EQ(std::string(t, n), "x");
}
