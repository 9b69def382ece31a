// Encoding ids, names and character-length rules.
#include <gtest/gtest.h>

#include "ucvt_test_util.h"
#include "unicode_cvt/ucvt_priv.h"

namespace {

// The expected names are indexed by id minus one, so their order here fixes the numbering: id 1
// must give PG_UTF8 and id 12 PG_UTF16. Changing an id without its name, or the reverse, breaks
// this pairing.
TEST(UcvtIds, NamesAndRange)
{
    const char* names[] = {"PG_UTF8",      "PG_GBK",     "PG_BIG5",        "PG_ISO_8859_9",
                           "PG_EUC_JP",    "PG_EUC_KR",  "PG_KOI8R",       "PG_ISO_8859_1",
                           "PG_SQL_ASCII", "PG_GB18030", "PG_ISO_8859_11", "PG_UTF16"};
    for (int id = 1; id <= 12; id++) {
        EXPECT_STREQ(xq_get_code_str_by_id(id), names[id - 1]);
        EXPECT_EQ(pg_check_encoding(id), 1);
    }
    // 0 and 13 are the first ids outside the range on either side; the negative and extreme values
    // need a check at both ends before an id may index anything. An unknown id still yields a
    // printable name, which the SCOPED_TRACE messages below rely on for ids 0 and 13.
    for (int id : {0, 13, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_STREQ(xq_get_code_str_by_id(id), "UNKNOWN") << id;
        EXPECT_EQ(pg_check_encoding(id), 0) << id;
    }
}

// A row holds just the bytes that decide the length, so text may be shorter than len: F0 9F
// expects 4 because the lead byte alone settles it.
struct LenCase {
    pg_encoding id;
    Bytes text;
    int32_t len;
};

// GB18030 is the case where the second byte decides: after 0x81, 0x40 and 0xFE give 2, while 0x30,
// 0x7F and 0xFF give 4, so whatever is not a two-byte trail counts as four. 0x80 is a single byte
// in GBK but a lead byte in Big5. Ids 0 and 13 give length 0, so a loop that advances by this
// length must rule out unknown ids first or it never moves.
const LenCase kLenCases[] = {
    {PG_UTF8, {0x41}, 1},
    {PG_UTF8, {0xC3, 0xA9}, 2},
    {PG_UTF8, {0xE4, 0xB8, 0x80}, 3},
    {PG_UTF8, {0xF0, 0x9F}, 4},
    {PG_UTF8, {0x80}, 1},
    {PG_UTF8, {0xF8}, 1},
    {PG_UTF8, {0xFF}, 1},
    {PG_GBK, {0x80}, 1},
    {PG_GBK, {0xFF}, 1},
    {PG_GBK, {0x81}, 2},
    {PG_GBK, {0x7F}, 1},
    {PG_BIG5, {0x80}, 2},
    {PG_BIG5, {0x7F}, 1},
    {PG_BIG5, {0xFF}, 2},
    {PG_EUC_JP, {0x80}, 1},
    {PG_EUC_JP, {0x8F}, 3},
    {PG_EUC_JP, {0x8E}, 2},
    {PG_EUC_KR, {0x80}, 1},
    {PG_EUC_KR, {0x81}, 2},
    {PG_GB18030, {0x80}, 1},
    {PG_GB18030, {0xFF}, 1},
    {PG_GB18030, {0x81, 0x30}, 4},
    {PG_GB18030, {0x81, 0x40}, 2},
    {PG_GB18030, {0x81, 0x7F}, 4},
    {PG_GB18030, {0x81, 0xFF}, 4},
    {PG_GB18030, {0x81, 0xFE}, 2},
    {PG_ISO_8859_9, {0xFF}, 1},
    {PG_KOI8R, {0xC1}, 1},
    {PG_ISO_8859_1, {0xE9}, 1},
    {PG_SQL_ASCII, {0xE9}, 1},
    {PG_ISO_8859_11, {0xA1}, 1},
    {PG_UTF16, {0x41, 0x00}, 2},
    {0, {0x41}, 0},
    {13, {0x41}, 0},
};

TEST(UcvtIds, CharacterLength)
{
    for (const auto& c : kLenCases) {
        SCOPED_TRACE(testing::Message() << xq_get_code_str_by_id(c.id) << " " << Hex(c.text));
        EXPECT_EQ(encoding_mblen(c.id, c.text.data(), 0), c.len);
    }
    const uint8_t text[] = {0x41, 0xB0, 0xA1};
    // The third argument is a byte offset into the text: at 1 the lead byte is 0xB0 and the length
    // 2, where 0x41 at offset 0 would give 1.
    EXPECT_EQ(encoding_mblen(PG_GBK, text, 1), 2);
    // The five single-byte encodings have a fixed length of 1 in the array, hence the sum of 5.
    EXPECT_EQ(pg_mblen_arr[PG_ISO_8859_9] + pg_mblen_arr[PG_KOI8R] + pg_mblen_arr[PG_ISO_8859_1] +
                  pg_mblen_arr[PG_SQL_ASCII] + pg_mblen_arr[PG_ISO_8859_11],
              5);
    // A zero entry means that the length depends on the text, so it must not be used as a length.
    // PG_UTF16 is in neither sum.
    EXPECT_EQ(pg_mblen_arr[PG_UTF8] + pg_mblen_arr[PG_GBK] + pg_mblen_arr[PG_BIG5] +
                  pg_mblen_arr[PG_EUC_JP] + pg_mblen_arr[PG_EUC_KR] + pg_mblen_arr[PG_GB18030],
              0);
}

// The bounded variants return -1 when the character does not fit in the bytes that are left, where
// encoding_mblen would report its full length regardless.
TEST(UcvtIds, BoundedLength)
{
    const uint8_t utf[] = {0x41, 0xE4, 0xB8, 0x80};
    EXPECT_EQ(utf8_mblen_ex(utf, 0, 0), -1);
    // The last argument counts the bytes from the offset on, not the size of the buffer: offset 1
    // with 3 left just fits E4 B8 80, and with 2 left the same character is refused.
    EXPECT_EQ(utf8_mblen_ex(utf, 1, 3), 3);
    EXPECT_EQ(utf8_mblen_ex(utf, 1, 2), -1);
    EXPECT_EQ(utf8_mblen_ex(utf, 0, 1), 1);

    // With 0x81 as lead byte one remaining byte is not enough even to choose between two and four,
    // so the result is -1. The last row shows what lax means here: 0xFF is no valid second byte of
    // a four-byte code, yet the length is still 4, so a length from this function does not prove
    // that the code is well formed.
    struct {
        Bytes text;
        uint64_t remaining;
        int32_t len;
    } gb[] = {
        {{0x41}, 0, -1},
        {{0x80}, 1, 1},
        {{0xFF}, 1, 1},
        {{0x81}, 1, -1},
        {{0x81, 0x40}, 2, 2},
        {{0x81, 0x30}, 2, -1},
        {{0x81, 0x30, 0x81}, 3, -1},
        {{0x81, 0x30, 0x81, 0x30}, 4, 4},
        {{0x81, 0xFF, 0x81, 0x30}, 4, 4},
    };
    for (const auto& c : gb) {
        SCOPED_TRACE(Hex(c.text));
        EXPECT_EQ(xq_gb18030_chr_blen_lax_ex(c.text.data(), c.remaining), c.len);
    }
    const uint8_t kr[] = {0xB0, 0xA1};
    EXPECT_EQ(xq_korean_chr_blen_lax_ex(kr, 0), -1);
    EXPECT_EQ(xq_korean_chr_blen_lax_ex(kr, 1), -1);
    EXPECT_EQ(xq_korean_chr_blen_lax_ex(kr, 2), 2);
    // 0x80 lies just below the first lead byte, 0x81, so one remaining byte is enough for it.
    const uint8_t ascii = 0x80;
    EXPECT_EQ(xq_korean_chr_blen_lax_ex(&ascii, 1), 1);
}

// Counting stops before a character cut off by the end of the text: 41 B0 in GBK reports one
// character and one byte, and the error code tells the caller that a tail remains. An unknown id
// is not an error here; it returns 0 with both counts zero.
TEST(UcvtIds, ValidChars)
{
    struct {
        pg_encoding id;
        Bytes text;
        int32_t rc;
        uint32_t chars, bytes;
    } cases[] = {
        {PG_GBK, {0x41, 0xB0}, XQ_UCVT_NOT_INTEGRATED, 1, 1},
        {PG_GBK, {0x41, 0xB0, 0xA1}, 0, 2, 3},
        {PG_GB18030, {0x41, 0x81}, XQ_UCVT_NOT_INTEGRATED, 1, 1},
        {PG_GB18030, {0x81, 0x30, 0x81}, XQ_UCVT_NOT_INTEGRATED, 0, 0},
        {PG_GB18030, {0x81, 0x30, 0x81, 0x30, 0x41}, 0, 2, 5},
        {PG_EUC_JP, {0x8F, 0xA1, 0xA1}, 0, 1, 3},
        {PG_UTF16, {0x41, 0x00, 0x42}, XQ_UCVT_NOT_INTEGRATED, 1, 2},
        {0, {0x41, 0x42}, 0, 0, 0},
        {PG_UTF8, {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << xq_get_code_str_by_id(c.id) << " " << Hex(c.text));
        // Starting at 99 makes the zero expectations meaningful: a call that returned without
        // writing its outputs would fail.
        uint32_t chars = 99, bytes = 99;
        EXPECT_EQ(xq_get_valid_chars(c.text.data(), (uint32_t)c.text.size(), c.id, &chars, &bytes),
                  c.rc);
        EXPECT_EQ(chars, c.chars);
        EXPECT_EQ(bytes, c.bytes);
    }
    uint32_t chars = 99;
    // Null text counts as empty even with a length of 4, and the byte count may be left out by
    // passing null.
    EXPECT_EQ(xq_get_valid_chars(nullptr, 4, PG_GBK, &chars, nullptr), 0);
    EXPECT_EQ(chars, 0u);
}

TEST(UcvtIds, Utf8CharNumber)
{
    uint64_t chars = 9, bytes = 9;
    EXPECT_EQ(xq_utf8_char_number("abc", 3, &chars, &bytes), 0);
    EXPECT_EQ(chars, 3u);
    EXPECT_EQ(bytes, 3u);
    // E4 announces three bytes but two are there, so the count ends after the a. The outputs
    // describe the whole characters before the cut, not the input length.
    EXPECT_EQ(xq_utf8_char_number("a\xE4\xB8", 3, &chars, &bytes), XQ_UCVT_NOT_INTEGRATED);
    EXPECT_EQ(chars, 1u);
    EXPECT_EQ(bytes, 1u);
    // The counts left by the call before must be overwritten with zero, not kept.
    EXPECT_EQ(xq_utf8_char_number(nullptr, 5, &chars, &bytes), 0);
    EXPECT_EQ(chars + bytes, 0u);
    EXPECT_EQ(xq_utf8_char_number("a", 0, nullptr, nullptr), 0);
}

// On a match the function returns 1 and stores the byte length of the space in n. U+3000 is E3 80
// 80 in UTF-8 and A1 A1 in the three local encodings tried here, so the same bytes mean different
// things under different ids.
TEST(UcvtIds, FullWidthSpace)
{
    int32_t n = 0;
    EXPECT_EQ(xq_is_space_SBC_case("\xE3\x80\x80", 3, &n, PG_UTF8), 1);
    EXPECT_EQ(n, 3);
    n = 0;
    EXPECT_EQ(xq_is_space_SBC_case("\xE3\x80\x80", 2, &n, PG_UTF8), 0);
    EXPECT_EQ(n, 0);
    for (pg_encoding id : {PG_GBK, PG_EUC_KR, PG_GB18030}) {
        n = 0;
        EXPECT_EQ(xq_is_space_SBC_case("\xA1\xA1", 2, &n, id), 1) << id;
        EXPECT_EQ(n, 2);
        EXPECT_EQ(xq_is_space_SBC_case("\xA1\xA2", 2, &n, id), 0) << id;
    }
    n = 0;
    // PG_SQL_ASCII has no wide characters, so neither byte form of the space may match, and n
    // stays 0.
    EXPECT_EQ(xq_is_space_SBC_case("\xA1\xA1", 2, &n, PG_SQL_ASCII), 0);
    EXPECT_EQ(xq_is_space_SBC_case("\xE3\x80\x80", 3, &n, PG_SQL_ASCII), 0);
    EXPECT_EQ(n, 0);
}

TEST(UcvtIds, MethodPredicates)
{
    // The loop runs past both ends of the id range. Ids 1, 8 and 11 support UTF-16 but need no
    // table for it, as those conversions are arithmetic; this is why u16 is wider than map2.
    // utf16_support_coding returns 0 for yes, the opposite sense of the two predicates above it.
    for (int id = -1; id <= 13; id++) {
        bool map = (id >= 1 && id <= 7) || (id >= 9 && id <= 11);
        bool map2 = id == 2 || id == 4 || id == 6 || id == 10;
        bool u16 = id == 1 || id == 2 || id == 4 || id == 6 || id == 8 || id == 10 || id == 11;
        EXPECT_EQ(convert_need_map(id), map ? 1 : 0) << id;
        EXPECT_EQ(convert_need_map2(id), map2 ? 1 : 0) << id;
        EXPECT_EQ(utf16_support_coding(id), u16 ? 0 : XQ_UCVT_CODE_ERROR) << id;
    }
}

TEST(UcvtSearch, LastProbeAndEmptyTable)
{
    // The last key has its top bit set, so the search must compare unsigned; a signed comparison
    // would sort it before 10 and lose it.
    const code_map_pair t[] = {{10, 1}, {20, 2}, {30, 3}, {0xF0000000u, 4}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(bin_search2(t[i].from, t, 4), i);
    }
    // A miss returns the last index probed, not a negative value, so a caller must compare the key
    // of that row before using its mapping. A negative result is kept for an empty or null table.
    for (uint32_t key : {0u, 15u, 25u, 35u, 0xFFFFFFFFu}) {
        int32_t i = bin_search2(key, t, 4);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 4);
        EXPECT_NE(t[i].from, key);
    }
    EXPECT_LT(bin_search2(10, t, 0), 0);
    EXPECT_LT(bin_search2(10, nullptr, 4), 0);
}

TEST(UcvtSearch, TablesSortedWithSpecifiedShapes)
{
    struct {
        pg_encoding from, to;
        bool utf16;
    } sides[] = {{PG_GBK, PG_UTF8, false},         {PG_UTF8, PG_GBK, false},
                 {PG_BIG5, PG_UTF8, false},        {PG_UTF8, PG_BIG5, false},
                 {PG_ISO_8859_9, PG_UTF8, false},  {PG_EUC_JP, PG_UTF8, false},
                 {PG_EUC_KR, PG_UTF8, false},      {PG_KOI8R, PG_UTF8, false},
                 {PG_GB18030, PG_UTF8, false},     {PG_UTF8, PG_GB18030, false},
                 {PG_ISO_8859_11, PG_UTF8, false}, {PG_GBK, PG_GB18030, false},
                 {PG_GB18030, PG_GBK, false},      {PG_GBK, PG_UTF16, true},
                 {PG_UTF16, PG_GB18030, true},     {PG_EUC_KR, PG_UTF16, true}};
    for (const auto& s : sides) {
        const code_map_pair* m;
        int32_t rows;
        if (s.utf16) {
            choose_map2(s.from, s.to, &m, &rows);
        } else {
            choose_map(s.from, s.to, &m, &rows);
        }
        SCOPED_TRACE(testing::Message() << s.from << "->" << s.to);
        ASSERT_NE(m, nullptr);
        ASSERT_GT(rows, 0);
        // Binary search needs ascending keys. Equal neighbours are allowed because a table may
        // hold the same key twice.
        for (int32_t i = 1; i < rows; i++) {
            ASSERT_LE(m[i - 1].from, m[i].from) << i;
        }
    }
    const code_map_pair* m;
    int32_t rows;
    // Both outputs are uninitialised at first, so the chooser has to set them even when no table
    // exists for the pair.
    choose_map(PG_UTF8, PG_UTF8, &m, &rows);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(rows, 0);
    choose_map(PG_ISO_8859_1, PG_UTF8, &m, &rows);
    EXPECT_EQ(rows, 0);
    choose_map2(PG_BIG5, PG_UTF16, &m, &rows);
    EXPECT_EQ(rows, 0);
    // The exact row counts catch a regenerated table that gained or lost rows while staying
    // sorted.
    EXPECT_EQ(LUmapGBK_rows, 21872);
    EXPECT_EQ(LUmapEUC_KR_rows, 17048);
    EXPECT_EQ(LUmapISO8859_11_rows, 97);
    EXPECT_EQ(LUmapKOI8R_rows, 128);
    EXPECT_EQ(GBKmapGB18030_rows, 80);
    EXPECT_EQ(GB18030mapGBK_rows, 66);
}

// Every row is found through its table's bucket index, and keys between rows are
// not (so the index and the generator agree on every bucket).
TEST(UcvtSearch, IndexFindsEveryRow)
{
    const ucvt_table* tables[] = {&LUmapGBK_t,
                                  &ULmapGBK_t,
                                  &LU16mapGBK_t,
                                  &U16LmapGBK_t,
                                  &LUmapBIG5_t,
                                  &ULmapBIG5_t,
                                  &LUmapISO8859_9_t,
                                  &ULmapISO8859_9_t,
                                  &LU16mapISO8859_9_t,
                                  &U16LmapISO8859_9_t,
                                  &LUmapEUC_JP_t,
                                  &ULmapEUC_JP_t,
                                  &LUmapEUC_KR_t,
                                  &ULmapEUC_KR_t,
                                  &LU16mapEUCKR_t,
                                  &U16LmapEUCKR_t,
                                  &LUmapKOI8R_t,
                                  &ULmap_KOI8R_t,
                                  &LUmapGB18030_2022_t,
                                  &ULmapGB18030_2022_t,
                                  &LU16mapGB18030_2022_t,
                                  &U16LmapGB18030_2022_t,
                                  &LUmapISO8859_11_t,
                                  &ULmapISO8859_11_t,
                                  &GBKmapGB18030_t,
                                  &GB18030mapGBK_t};
    int indexed = 0;
    for (const ucvt_table* t : tables) {
        indexed += t->idx != nullptr;
        for (int32_t i = 0; i < t->rows; i++) {
            uint32_t key = t->map[i].from, to = 0;
            ASSERT_EQ(ucvt_find(t, key, &to), 1) << std::hex << key;
            // Duplicate keys (Big5's doubled box-drawing codes) may find either row.
            if (i + 1 < t->rows && t->map[i + 1].from == key) {
                continue;
            }
            // Together with the check above, this compares the value just for keys that occur
            // once: earlier rows of a run of equal keys are skipped there, the last row here.
            if (i == 0 || t->map[i - 1].from != key) {
                ASSERT_EQ(to, t->map[i].to) << std::hex << key;
            }
            // For neighbouring keys 0x10 and 0x12, 0x11 must be a miss. The gap after the last row
            // is probed by 0xFFFFFFFF below.
            if (i + 1 < t->rows && t->map[i + 1].from > key + 1) {
                ASSERT_EQ(ucvt_find(t, key + 1, &to), 0) << std::hex << key + 1;
            }
        }
        uint32_t to;
        EXPECT_EQ(ucvt_find(t, 0xFFFFFFFFu, &to), 0);
        EXPECT_EQ(ucvt_find(t, 0, &to), 0);
    }
    // An index is optional, so a minimum count is needed; otherwise the test could pass with no
    // index in place.
    EXPECT_GE(indexed, 16);
}

TEST(UcvtArith, Gb18030FourByteAndUtf8)
{
    EXPECT_EQ(xq_gb18030_to_unicode(0x90308130u), 0x10000u);
    EXPECT_EQ(xq_gb18030_to_unicode(0xE3329A35u), 0x10FFFFu);
    // 0x1F600 is 62976 past 0x10000. Dividing by 12600, 1260 and 10 gives 4, 9, 123 and a rest of
    // 6, which added to the base bytes 90 30 81 30 make 94 39 FC 36.
    EXPECT_EQ(xq_unicode_to_gb18030(0x1F600u), 0x9439FC36u);
    EXPECT_EQ(xq_unicode_to_gb18030(0x323AFu), 0x9B31A337u);
    EXPECT_EQ(xq_gb18030_utf8_ex(0x9439FC36u), 0xF09F9880u);
    EXPECT_EQ(xq_utf8_gb18030_ex(0xF09F9880u), 0x9439FC36u);
    EXPECT_EQ(xq_utf82unicode(0xF09F9880u), 0x1F600u);
    EXPECT_EQ(ucvt_gb18030_four_ok(0x90308130u), 1);
    EXPECT_EQ(ucvt_gb18030_four_ok(0xE3329A35u), 1);
    // One past the code of U+10FFFF. The next value, 8431A439, is the last four-byte code of the
    // BMP and is refused too, as this check covers the supplementary planes alone. 907F8130 lies
    // between the two limits as a number but its second byte is no digit, so a plain range
    // comparison is not enough.
    EXPECT_EQ(ucvt_gb18030_four_ok(0xE3329A36u), 0);
    EXPECT_EQ(ucvt_gb18030_four_ok(0x8431A439u), 0);
    EXPECT_EQ(ucvt_gb18030_four_ok(0x907F8130u), 0);
    EXPECT_EQ(ucvt_utf8_four_ok(0xF0908080u), 1);
    EXPECT_EQ(ucvt_utf8_four_ok(0xF48FBFBFu), 1);
    // This would be U+110000. The next value is an overlong form of a BMP character, and the last
    // has bytes outside 80 to BF where continuation bytes belong.
    EXPECT_EQ(ucvt_utf8_four_ok(0xF4908080u), 0);
    EXPECT_EQ(ucvt_utf8_four_ok(0xF08F8080u), 0);
    EXPECT_EQ(ucvt_utf8_four_ok(0xF0414243u), 0);
    // The code points sit on both sides of each change in encoded length, with the first UTF-8
    // byte packed highest. 0x110000 is beyond Unicode and gives EFBC9F, the full-width question
    // mark U+FF1F.
    struct {
        uint32_t cp, packed;
    } enc[] = {{0x41, 0x41},          {0x7F, 0x7F},           {0x80, 0xC280},
               {0x7FF, 0xDFBF},       {0x800, 0xE0A080},      {0xFFFF, 0xEFBFBF},
               {0x10000, 0xF0908080}, {0x10FFFF, 0xF48FBFBF}, {0x110000, 0xEFBC9F}};
    for (const auto& e : enc) {
        EXPECT_EQ(xq_unicode2utf8(e.cp), e.packed) << std::hex << e.cp;
    }
}

TEST(UcvtArith, CharUnicodeValues)
{
    // A code without a mapping, such as A2 A0 in GBK, yields U+FF1F and still returns 0, whereas a
    // cut-off tail returns an error but keeps the values before it. The GB18030 row mixes both
    // four-byte ranges: 94 39 FC 36 is supplementary, 81 30 81 30 is the first BMP code, U+0080.
    struct {
        pg_encoding id;
        Bytes text;
        int32_t rc;
        std::vector<uint32_t> vals;
    } cases[] = {
        {PG_UTF8,
         {0x41, 0xC3, 0xA9, 0xE4, 0xB8, 0x80, 0xF0, 0x9F, 0x98, 0x80},
         0,
         {0x41, 0xE9, 0x4E00, 0x1F600}},
        {PG_UTF8, {0x41, 0xE4, 0xB8}, XQ_UCVT_NOT_INTEGRATED, {0x41}},
        {PG_GBK, {0x41, 0xB0, 0xA1, 0x80}, 0, {0x41, 0x554A, 0x20AC}},
        {PG_GBK, {0xA2, 0xA0}, 0, {0xFF1F}},
        {PG_GB18030, {0x94, 0x39, 0xFC, 0x36, 0x81, 0x30, 0x81, 0x30}, 0, {0x1F600, 0x80}},
        {PG_GB18030, {0x81, 0x30, 0x81}, XQ_UCVT_NOT_INTEGRATED, {}},
        {PG_EUC_KR, {0xB0, 0xA1, 0xB0}, XQ_UCVT_NOT_INTEGRATED, {0xAC00}},
        {PG_ISO_8859_1, {0xE9}, 0, {0xE9}},
        {PG_BIG5, {0xA4, 0x40}, XQ_UCVT_CODE_ERROR, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << xq_get_code_str_by_id(c.id) << " " << Hex(c.text));
        // A character takes at least one byte, so one slot per input byte is always enough room.
        std::vector<uint32_t> vals(c.text.size() + 1);
        uint64_t n = 99;
        EXPECT_EQ(xq_get_char_unicode_vals(c.text.data(), c.text.size(), c.id, vals.data(), &n),
                  c.rc);
        // Cutting to the reported count lets the comparison check count and values at once; a
        // count left at 99 would pad the vector with zeros and fail.
        vals.resize(n);
        EXPECT_EQ(vals, c.vals);
    }
}

}  // namespace
