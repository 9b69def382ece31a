// The direct index of the large tables against their bucket search, over every
// key; and whole texts against the same characters converted one at a time, so
// the runs of ASCII and of two-byte codes agree with the character loop, also
// where the destination fills up.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ucvt_test_util.h"
#include "unicode_cvt/ucvt_priv.h"

namespace {

// The table key of (row, col) for the direct index of a kind, or 0 where the
// kind has no key there.
uint32_t
KeyAt(int32_t kind, uint32_t row, uint32_t col)
{
    const uint32_t v = row << 8 | col;
    if (kind == UCVT_KEY_LOCAL) {
        return v >= 0x8000 ? v : 0;
    }
    if (v < 0x80) {
        return 0;
    }
    if (kind == UCVT_KEY_UNI) {
        return v;
    }
    if (v < 0x800) {
        return (0xC0 | v >> 6) << 8 | (0x80 | (v & 0x3F));
    }
    return (0xE0 | v >> 12) << 16 | (0x80 | (v >> 6 & 0x3F)) << 8 | (0x80 | (v & 0x3F));
}

bool
HoldsRow(const ucvt_table* t, uint32_t key, uint32_t value)
{
    for (int32_t i = 0; i < t->rows; i++) {
        if (t->map[i].from == key && t->map[i].to == value) {
            return true;
        }
    }
    return false;
}

TEST(UcvtDirect, AgreesWithTheBucketSearchOnEveryKey)
{
    const struct {
        const ucvt_table* t;
        pg_encoding id;
    } tables[] = {
        {&LUmapGBK_t, PG_GBK},
        {&ULmapGBK_t, PG_GBK},
        {&LU16mapGBK_t, PG_GBK},
        {&U16LmapGBK_t, PG_GBK},
        {&LUmapBIG5_t, PG_BIG5},
        {&ULmapBIG5_t, PG_BIG5},
        {&LUmapEUC_JP_t, PG_EUC_JP},
        {&ULmapEUC_JP_t, PG_EUC_JP},
        {&LUmapEUC_KR_t, PG_EUC_KR},
        {&ULmapEUC_KR_t, PG_EUC_KR},
        {&LU16mapEUCKR_t, PG_EUC_KR},
        {&U16LmapEUCKR_t, PG_EUC_KR},
        {&LUmapGB18030_2022_t, PG_GB18030},
        {&ULmapGB18030_2022_t, PG_GB18030},
        {&LU16mapGB18030_2022_t, PG_GB18030},
        {&U16LmapGB18030_2022_t, PG_GB18030},
    };
    for (const auto& [t, id] : tables) {
        ASSERT_NE(t->direct, nullptr);
        const ucvt_direct d = ucvt_direct_of(t);
        int64_t held = 0;
        for (uint32_t row = 0; row < 256; row++) {
            for (uint32_t col = 0; col < 256; col++) {
                const uint32_t key = KeyAt(t->kind, row, col);
                uint32_t fast = 0, slow = 0;
                const int32_t in_fast = ucvt_direct_find(d, row, col, &fast);
                const int32_t in_slow = key != 0 && ucvt_find(t, key, &slow);
                SCOPED_TRACE(testing::Message() << std::hex << key);
                ASSERT_EQ(in_fast, in_slow);
                if (in_fast) {
                    // A doubled key (Big5's box-drawing characters) may be found at
                    // either of its rows; both codes are correct.
                    if (fast != slow) {
                        ASSERT_TRUE(HoldsRow(t, key, fast) && HoldsRow(t, key, slow));
                    }
                    held++;
                    // The converters take a code the direct index holds for a
                    // whole two-byte character without asking the length rule.
                    const uint8_t code[2] = {(uint8_t)row, (uint8_t)col};
                    if (t->kind == UCVT_KEY_LOCAL) {
                        ASSERT_EQ(ucvt_char_len(id, code, 2), 2);
                    }
                }
            }
        }
        // Every row with a key of the direct index's form is held, so the bucket
        // search is left for the three- and four-byte codes.
        int64_t of_form = 0;
        for (int32_t i = 0; i < t->rows; i++) {
            const uint32_t key = t->map[i].from;
            const uint32_t cp =
                t->kind != UCVT_KEY_UTF8 ? key
                : key < 0x10000          ? (key >> 8 & 0x1F) << 6 | (key & 0x3F)
                                : (key >> 16 & 0x0F) << 12 | (key >> 8 & 0x3F) << 6 | (key & 0x3F);
            const bool doubled = i > 0 && t->map[i - 1].from == key;
            of_form += !doubled && cp <= 0xFFFF && KeyAt(t->kind, cp >> 8, cp & 0xFF) == key;
        }
        EXPECT_EQ(held, of_form);
        EXPECT_GT(held, 0);
    }
}

// One character (or ASCII byte) of a text: its source bytes and what it becomes.
struct Piece {
    Bytes src;
    Bytes out;
};

// The pieces in random order, with runs of ASCII between them, each converted on
// its own.
std::vector<Piece>
Shuffled(xq_ucvt_fn fn, pg_encoding id, std::vector<Bytes> chars, bool utf16_src, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::shuffle(chars.begin(), chars.end(), rng);
    std::vector<Piece> pieces;
    for (const Bytes& c : chars) {
        if (rng() % 4 == 0) {
            const int run = (int)(rng() % 24);
            for (int i = 0; i < run; i++) {
                const uint8_t a = (uint8_t)(0x20 + rng() % 0x5F);
                Bytes src = utf16_src ? Bytes{a, 0} : Bytes{a};
                pieces.push_back({src, Convert(fn, src, id, 8).out});
            }
        }
        CvtResult r = Convert(fn, c, id, 8);
        EXPECT_EQ(r.rc, 0) << Hex(c);
        EXPECT_EQ(r.consumed, c.size()) << Hex(c);
        pieces.push_back({c, r.out});
    }
    return pieces;
}

void
CheckWhole(xq_ucvt_fn fn, pg_encoding id, const std::vector<Piece>& pieces)
{
    Bytes src, want;
    std::vector<uint64_t> src_at{0}, out_at{0};
    for (const Piece& p : pieces) {
        src.insert(src.end(), p.src.begin(), p.src.end());
        want.insert(want.end(), p.out.begin(), p.out.end());
        src_at.push_back(src.size());
        out_at.push_back(want.size());
    }
    CvtResult all = Convert(fn, src, id, want.size() + 16);
    ASSERT_EQ(all.rc, 0);
    EXPECT_EQ(all.consumed, src.size());
    EXPECT_EQ(all.chars, pieces.size());
    ASSERT_EQ(all.out, want);
    // A destination that fills up ends at the last whole character that fits.
    std::mt19937 rng(id);
    for (int i = 0; i < 24; i++) {
        const uint64_t room = i < 8 ? (uint64_t)i + 1 : 1 + rng() % want.size();
        const size_t k =
            (size_t)(std::upper_bound(out_at.begin(), out_at.end(), room) - out_at.begin() - 1);
        CvtResult r = Convert(fn, src, id, room);
        SCOPED_TRACE(room);
        EXPECT_EQ(r.rc, k < pieces.size() ? XQ_UCVT_TRUNCATED : 0);
        EXPECT_EQ(r.consumed, src_at[k]);
        EXPECT_EQ(r.chars, k);
        ASSERT_EQ(r.written, out_at[k]);
        EXPECT_TRUE(std::equal(r.out.begin(), r.out.end(), want.begin()));
    }
}

// Every code of the multibyte code pages (the length rule's two-byte codes, and
// the three- and four-byte codes of EUC-JP and GB18030).
std::vector<Bytes>
LocalCodes(pg_encoding id)
{
    std::vector<Bytes> codes;
    for (int a = 0x80; a <= 0xFF; a++) {
        for (int b = 0x00; b <= 0xFF; b++) {
            Bytes c{(uint8_t)a, (uint8_t)b};
            const int32_t n = ucvt_char_len(id, c.data(), 2);
            if (n == 2) {
                codes.push_back(c);
            } else if (n == 1 && b == 0) {
                codes.push_back({(uint8_t)a});
            }
        }
    }
    if (id == PG_EUC_JP) {
        for (int a = 0xA1; a <= 0xFE; a++) {
            for (int b = 0xA1; b <= 0xFE; b++) {
                codes.push_back({0x8F, (uint8_t)a, (uint8_t)b});
            }
        }
    }
    if (id == PG_GB18030) {
        for (uint32_t lin = 0; lin < 39420; lin += 7) {
            codes.push_back({(uint8_t)(0x81 + lin / 12600), (uint8_t)(0x30 + lin / 1260 % 10),
                             (uint8_t)(0x81 + lin / 10 % 126), (uint8_t)(0x30 + lin % 10)});
        }
    }
    return codes;
}

// Every BMP character but the surrogates, in UTF-8 or UTF-16.
std::vector<Bytes>
UnicodeChars(bool utf16)
{
    std::vector<Bytes> chars;
    for (uint32_t cp = 0x80; cp <= 0xFFFF; cp++) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        if (utf16) {
            chars.push_back(U16({(uint16_t)cp}));
        } else if (cp < 0x800) {
            chars.push_back({(uint8_t)(0xC0 | cp >> 6), (uint8_t)(0x80 | (cp & 0x3F))});
        } else {
            chars.push_back({(uint8_t)(0xE0 | cp >> 12), (uint8_t)(0x80 | (cp >> 6 & 0x3F)),
                             (uint8_t)(0x80 | (cp & 0x3F))});
        }
    }
    return chars;
}

// The eight box-drawing characters Big5 encodes twice: both codes read as the
// character, the writing table holds a row for each code, and writing gives a code
// that reads back as the character.
TEST(UcvtDirect, Big5DoubledCharacters)
{
    const struct {
        uint32_t cp;
        Bytes a, b;
    } cases[] = {
        {0x2550, {0xA2, 0xA4}, {0xF9, 0xF9}}, {0x255E, {0xA2, 0xA5}, {0xF9, 0xE9}},
        {0x256A, {0xA2, 0xA6}, {0xF9, 0xEA}}, {0x2561, {0xA2, 0xA7}, {0xF9, 0xEB}},
        {0x256D, {0xA2, 0x7E}, {0xF9, 0xFA}}, {0x256E, {0xA2, 0xA1}, {0xF9, 0xFB}},
        {0x256F, {0xA2, 0xA3}, {0xF9, 0xFD}}, {0x2570, {0xA2, 0xA2}, {0xF9, 0xFC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cp);
        const uint32_t key = KeyAt(UCVT_KEY_UTF8, c.cp >> 8, c.cp & 0xFF);
        const Bytes utf8 = {(uint8_t)(key >> 16), (uint8_t)(key >> 8), (uint8_t)key};
        EXPECT_EQ(Convert(xq_LocalToUtf, c.a, PG_BIG5, 8).out, utf8);
        EXPECT_EQ(Convert(xq_LocalToUtf, c.b, PG_BIG5, 8).out, utf8);
        EXPECT_TRUE(HoldsRow(&ULmapBIG5_t, key, (uint32_t)(c.a[0] << 8 | c.a[1])));
        EXPECT_TRUE(HoldsRow(&ULmapBIG5_t, key, (uint32_t)(c.b[0] << 8 | c.b[1])));
        const CvtResult w = Convert(xq_UtfToLocal, utf8, PG_BIG5, 8);
        ASSERT_EQ(w.rc, 0);
        EXPECT_TRUE(w.out == c.a || w.out == c.b) << Hex(w.out);
    }
    int32_t doubled = 0;
    for (int32_t i = 1; i < ULmapBIG5_t.rows; i++) {
        doubled += ULmapBIG5_t.map[i].from == ULmapBIG5_t.map[i - 1].from;
    }
    EXPECT_EQ(doubled, 8);
}

TEST(UcvtDirect, WholeTextsMatchCharacterByCharacter)
{
    const pg_encoding multibyte[] = {PG_GBK, PG_BIG5, PG_EUC_JP, PG_EUC_KR, PG_GB18030};
    for (pg_encoding id : multibyte) {
        SCOPED_TRACE(xq_get_code_str_by_id(id));
        const bool utf16 = utf16_support_coding(id) == 0;
        CheckWhole(xq_LocalToUtf, id, Shuffled(xq_LocalToUtf, id, LocalCodes(id), false, 1));
        CheckWhole(xq_UtfToLocal, id, Shuffled(xq_UtfToLocal, id, UnicodeChars(false), false, 2));
        if (utf16) {
            CheckWhole(xq_LocalToUtf16, id,
                       Shuffled(xq_LocalToUtf16, id, LocalCodes(id), false, 3));
            CheckWhole(xq_Utf16ToLocal, id,
                       Shuffled(xq_Utf16ToLocal, id, UnicodeChars(true), true, 4));
        }
    }
    SCOPED_TRACE("UTF-8 to UTF-16");
    CheckWhole(xq_LocalToUtf16, PG_UTF8,
               Shuffled(xq_LocalToUtf16, PG_UTF8, UnicodeChars(false), false, 5));
}

}  // namespace
