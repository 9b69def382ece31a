// The conversions the UTF-16 entry points share: lengths, work and heap buffers,
// refused inputs, and outputs that end in a two-byte zero inside the caller's
// buffer and never beyond it.
#include <gtest/gtest.h>

#include "test_wide_util.h"

namespace {

using xqwide::bytes;
using xqwide::Guarded;

// A length of -3 asks for a count up to the two-byte zero and gives bytes, not characters. Zero
// and positive lengths come back as given, even where they cut the text, and the other negative
// values tried give -1. A null text measured with -3 counts as empty.
TEST(WideText, InputLength)
{
    // U+1F600 takes two UTF-16 units, so the text is four units long and -3 must yield 8 without
    // the terminator.
    auto t = xqwide::nts(u"ab\U0001F600");
    EXPECT_EQ(vexa_wide_in_len(t.data(), -3), 8);
    EXPECT_EQ(vexa_wide_in_len(t.data(), 4), 4);
    EXPECT_EQ(vexa_wide_in_len(t.data(), 0), 0);
    EXPECT_EQ(vexa_wide_in_len(nullptr, -3), 0);
    for (int64_t bad : {-1, -2, -4, -100}) {
        EXPECT_EQ(vexa_wide_in_len(t.data(), bad), -1) << bad;
    }
}

// One input for the narrow direction. The expected narrow text is compared only when rc is 0, so
// refused rows leave it empty.
struct InCase {
    const char* name;
    std::string wide;
    pg_encoding code;
    int32_t rc;
    std::string narrow;
};

TEST(WideText, ToLocal)
{
    // Four bytes, high surrogate first: substr(0, 2) cuts out the high half and substr(2) the low
    // half.
    const std::string smile = bytes(u"\U0001F600");
    const InCase cases[] = {
        {"ascii", bytes(u"abc"), PG_UTF8, 0, "abc"},
        {"empty", "", PG_UTF8, 0, ""},
        {"pair", bytes(u"x\U0001F600y"), PG_UTF8, 0, "x\xF0\x9F\x98\x80y"},
        {"cjk gbk", bytes(u"\u4E2D"), PG_GBK, 0, "\xD6\xD0"},
        {"cjk gb18030", bytes(u"\u4E2D"), PG_GB18030, 0, "\xD6\xD0"},
        {"latin1", bytes(u"\u00E9"), PG_ISO_8859_1, 0, "\xE9"},
        {"odd length", bytes(u"ab").substr(0, 3), PG_UTF8, -70023, ""},
        {"lone high", smile.substr(0, 2), PG_UTF8, -70023, ""},
        {"big5 not paired", bytes(u"a"), PG_BIG5, -70023, ""},
        {"koi8 not paired", bytes(u"a"), PG_KOI8R, -70023, ""},
        {"no code page", bytes(u"a"), 0, -70023, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One result object per case. It is freed after refused inputs too, so the conversion must
        // leave it fit for vexa_wide_text_free on failure as well.
        vexa_wide_text t;
        EXPECT_EQ(vexa_wide_to_local(c.wide.data(), static_cast<uint32_t>(c.wide.size()), c.code,
                                     VEXA_WIDE_WORK, &t),
                  c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(std::string(t.text, t.len), c.narrow);
            EXPECT_EQ(t.text[t.len], '\0');
            // These texts are short enough for the work buffer, so a heap block here would mean
            // the size choice went wrong.
            EXPECT_EQ(t.heap, nullptr);
        }
        vexa_wide_text_free(&t);
    }
}

// Values join a surrogate pair into one UTF-8 character as the SQL text does; a
// surrogate without its partner keeps the three bytes the shared converter gives it.
TEST(WideText, ValueToServer)
{
    const std::string smile = bytes(u"\U0001F600");
    struct ValueCase {
        const char* name;
        std::string wide;
        pg_encoding code;
        uint64_t room;
        int32_t rc;
        std::string narrow;
        uint64_t chars;
    };
    // Room counts output bytes. In "pair without room" the x takes 1 of 4 bytes and the pair needs
    // 4 more, so the call stops before the pair, returns 101 and reports the one character already
    // written.
    const ValueCase cases[] = {
        {"pair", bytes(u"x\U0001F600y"), PG_UTF8, 16, 0, "x\xF0\x9F\x98\x80y", 3},
        {"lone high", smile.substr(0, 2) + bytes(u"x"), PG_UTF8, 16, 0, "\xED\xA0\xBDx", 2},
        {"lone low at the end", bytes(u"x") + smile.substr(2), PG_UTF8, 16, 0, "x\xED\xB8\x80", 2},
        {"pair without room", bytes(u"x\U0001F600"), PG_UTF8, 4, 101, "x", 1},
        {"odd length", bytes(u"ab").substr(0, 3), PG_UTF8, 16, -6819, "a", 1},
        {"cjk gbk", bytes(u"\u4E2D"), PG_GBK, 16, 0, "\xD6\xD0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As large as the biggest room in the table; a row with more room needs a larger array
        // here.
        char out[16];
        uint64_t chars = 0, n = 0;
        EXPECT_EQ(
            vexa_wide_value_to_svr(c.wide.data(), c.wide.size(), c.code, out, c.room, &chars, &n),
            c.rc);
        // n counts bytes and chars counts characters: "pair" gives 6 bytes but 3 characters.
        EXPECT_EQ(std::string(out, n), c.narrow);
        EXPECT_EQ(chars, c.chars);
    }
}

TEST(WideText, LongInputGoesToTheHeap)
{
    // 600 characters: 1200 bytes of UTF-16, 600 or 1800 bytes narrow.
    for (auto [ch, narrow_len] : {std::pair{u'a', 600u}, std::pair{u'\u4E2D', 1800u}}) {
        std::u16string s(600, ch);
        std::string w = bytes(s);
        vexa_wide_text t;
        ASSERT_EQ(vexa_wide_to_local(w.data(), static_cast<uint32_t>(w.size()), PG_UTF8,
                                     VEXA_WIDE_LOGIN_WORK, &t),
                  0);
        EXPECT_NE(t.heap, nullptr);
        EXPECT_EQ(t.len, narrow_len);
        EXPECT_EQ(t.text[t.len], '\0');
        vexa_wide_text_free(&t);
    }
    // Exactly the work size stays in the work buffer.
    std::string w = bytes(std::u16string(VEXA_WIDE_WORK, u'z'));
    // The input is twice VEXA_WIDE_WORK bytes long but narrows to exactly VEXA_WIDE_WORK, so a
    // wide length above the work size must not force the heap by itself.
    vexa_wide_text t;
    ASSERT_EQ(
        vexa_wide_to_local(w.data(), static_cast<uint32_t>(w.size()), PG_UTF8, VEXA_WIDE_WORK, &t),
        0);
    EXPECT_EQ(t.heap, nullptr);
    EXPECT_EQ(t.len, static_cast<uint32_t>(VEXA_WIDE_WORK));
    vexa_wide_text_free(&t);
}

// One output case. For a text that converts whole, wide_len is the full length in bytes without
// terminator, also when the buffer was too small, so a caller can size a second try from it.
struct OutCase {
    const char* name;
    std::string narrow;
    pg_encoding code;
    int64_t buf_len;
    int32_t rc;
    int64_t wide_len;
    std::string text;  // what the buffer holds before its two-byte zero
    bool zero;  // a two-byte zero was written
};

TEST(WideText, ToWideNeverOverruns)
{
    const std::string ten = "abcdefghij";
    const std::string pair = "a\xF0\x9F\x98\x80";  // "a" and one surrogate pair
    // Ten letters need 20 bytes plus 2 for the zero, so 22 fits and 21 drops a letter. In "pair
    // not split" 7 bytes hold three units: "a", one more and the zero. Half a pair would fit
    // there, but it is left out.
    const OutCase cases[] = {
        {"fits", ten, PG_UTF8, 22, 0, 20, bytes(u"abcdefghij"), true},
        {"one short", ten, PG_UTF8, 21, 1, 20, bytes(u"abcdefghi"), true},
        {"cut", ten, PG_UTF8, 20, 1, 20, bytes(u"abcdefghi"), true},
        {"three", ten, PG_UTF8, 3, 1, 20, "", true},
        {"two", ten, PG_UTF8, 2, 1, 20, "", true},
        {"one", ten, PG_UTF8, 1, 1, 20, "", false},
        {"zero", ten, PG_UTF8, 0, 1, 20, "", false},
        {"negative", ten, PG_UTF8, -5, 1, 20, "", false},
        {"empty into two", "", PG_UTF8, 2, 1, 0, "", true},
        {"empty", "", PG_UTF8, 4, 0, 0, "", true},
        {"pair fits", pair, PG_UTF8, 8, 0, 6, bytes(u"a\U0001F600"), true},
        {"pair not split", pair, PG_UTF8, 7, 1, 6, bytes(u"a"), true},
        {"pair after cut", pair, PG_UTF8, 5, 1, 6, bytes(u"a"), true},
        {"gbk", "\xD6\xD0", PG_GBK, 4, 0, 2, bytes(u"\u4E2D"), true},
        {"broken utf8", "a\xC3", PG_UTF8, 10, 1, 2, bytes(u"a"), true},
        {"big5 not paired", "a", PG_BIG5, 10, 1, 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Guarded needs a real size, so negative lengths become an empty buffer with guard bytes
        // only, while the call below still gets the negative value.
        size_t n = c.buf_len > 0 ? static_cast<size_t>(c.buf_len) : 0;
        Guarded g(n);
        // Starts at -1 so that a length left unset differs from a reported 0.
        int64_t wide_len = -1;
        EXPECT_EQ(vexa_local_to_wide(c.narrow.data(), static_cast<uint32_t>(c.narrow.size()),
                                     c.code, g.data(), c.buf_len, &wide_len),
                  c.rc);
        EXPECT_EQ(wide_len, c.wide_len);
        EXPECT_TRUE(g.intact());
        if (c.zero) {
            EXPECT_EQ(g.text(), c.text);
            EXPECT_TRUE(g.terminated_at(c.text.size()));
        } else {
            // Below two bytes there is no room for the zero, so even the single byte of a one-byte
            // buffer must stay untouched.
            for (size_t i = 0; i < n; i++) {
                EXPECT_EQ(g.mem[i], xqwide::kGuard);
            }
        }
    }
}

// With a null buffer the stated length of 100 is ignored: the call succeeds and reports 6 bytes
// for three letters.
TEST(WideText, NullBufferOnlyMeasures)
{
    int64_t wide_len = -1;
    EXPECT_EQ(vexa_local_to_wide("abc", 3, PG_UTF8, nullptr, 100, &wide_len), 0);
    EXPECT_EQ(wide_len, 6);
}

}  // namespace
