// Conversion between local code pages and UTF-8 / UTF-16, and the byte counts.
#include <gtest/gtest.h>

#include <string.h>

#include "ucvt_test_util.h"

namespace {

// Drives the converters and the byte counters from two tables of rows, so most new cases need only
// another row. A conversion row goes through Convert with its function, code page, source and
// room; the return code, both counters and the output are then checked together, because a stop in
// mid-text must still report the whole characters before it. A counting row has no destination and
// yields just a return code and a byte total. Separate tests cover what a row can't express: null
// pointers, the functions reached through g_ucvt, and the extra position output of some counters.
struct CvtCase {
    const char* what;
    xq_ucvt_fn fn;
    // For the UTF-16 functions this is the local side of the conversion, so PG_UTF8 is a valid
    // value there and selects UTF-8 to or from UTF-16.
    pg_encoding id;
    Bytes src;
    // Destination size in bytes, for UTF-16 output too. In "utf16 odd room" 3 bytes hold one
    // 2-byte unit, so the second character ends in kTrunc and the written output is 2 bytes.
    uint64_t room;
    // A 0 doesn't promise output: xq_LocalToUtf with PG_UTF16 or the id 42 returns 0 with nothing
    // consumed, while the UTF-16 converters answer a code page they don't support with kCode.
    int32_t rc;
    // Characters finished and source bytes used. They differ for multibyte input: GB18030 94 39 FC
    // 36 is 1 character and 4 bytes. A surrogate pair is one character for GB18030 but two for GBK
    // and UTF-8, where each half is converted on its own.
    uint64_t chars, consumed;
    // The bytes written before the stop, not the whole buffer. UTF-16 is little-endian here, as
    // the raw source 41 00 42 in "utf16 odd byte" shows: one unit 0x0041, then half a unit.
    Bytes out;
};

// The destination is full and source is left. This wins over kCut when both could apply: GBK 41 B0
// with room 1 fills up after 0x41, so the cut lead byte behind it is not reported.
const int32_t kTrunc = XQ_UCVT_TRUNCATED;
// Covers more than a sequence cut off by the end of the source. Malformed UTF-8 going to UTF-16, a
// broken surrogate pair going to GB18030, and a UTF-16 unit that Latin-1 or ISO-8859-11 can't hold
// end with it too.
const int32_t kCut = XQ_UCVT_NOT_INTEGRATED;
// Expected from the UTF-16 functions alone, for a code page without UTF-16 support such as Big5 or
// KOI8-R. Nothing is consumed or written.
const int32_t kCode = XQ_UCVT_CODE_ERROR;

// An unmapped character is replaced and conversion goes on with rc 0: the full-width question mark
// for GBK and GB18030 (EF BC 9F in UTF-8, A3 BF locally), a plain '?' for EUC-KR and the
// single-byte pages. UTF-8 to GBK takes the length from the lead byte alone, so E4 41 42 is one
// unmapped character of 3 bytes. Refused UTF-16 units differ in consumed: a broken pair is left
// unread (2 bytes after 0x41), but 0x0100 to Latin-1 is counted (4 bytes). The _ex converters stop
// before a cut sequence as the plain ones do, but return 0.
const CvtCase kCases[] = {
    // local -> UTF-8
    {"gbk text", xq_LocalToUtf, PG_GBK, {0x41, 0xB0, 0xA1}, 4, 0, 2, 3, {0x41, 0xE5, 0x95, 0x8A}},
    {"gbk no room for 2nd", xq_LocalToUtf, PG_GBK, {0x41, 0xB0, 0xA1}, 3, kTrunc, 1, 1, {0x41}},
    {"gbk cut lead", xq_LocalToUtf, PG_GBK, {0x41, 0xB0}, 8, kCut, 1, 1, {0x41}},
    {"gbk cut lead _ex", xq_LocalToUtf_ex, PG_GBK, {0x41, 0xB0}, 8, 0, 1, 1, {0x41}},
    {"gbk full then cut", xq_LocalToUtf, PG_GBK, {0x41, 0xB0}, 1, kTrunc, 1, 1, {0x41}},
    {"gbk 0x80 euro", xq_LocalToUtf, PG_GBK, {0x80}, 3, 0, 1, 1, {0xE2, 0x82, 0xAC}},
    {"gbk 0x80 no room", xq_LocalToUtf, PG_GBK, {0x80}, 2, kTrunc, 0, 0, {}},
    {"gbk 0xFF", xq_LocalToUtf, PG_GBK, {0xFF}, 3, 0, 1, 1, {0xEF, 0xBF, 0xBD}},
    {"gb18030 0x80 copied", xq_LocalToUtf, PG_GB18030, {0x80}, 3, 0, 1, 1, {0x80}},
    {"gb18030 0xFF", xq_LocalToUtf, PG_GB18030, {0xFF}, 3, 0, 1, 1, {0xEF, 0xBF, 0xBD}},
    {"gbk unmapped", xq_LocalToUtf, PG_GBK, {0xA2, 0xA0}, 3, 0, 1, 2, {0xEF, 0xBC, 0x9F}},
    {"euckr unmapped", xq_LocalToUtf, PG_EUC_KR, {0xC9, 0xA1}, 3, 0, 1, 2, {'?'}},
    {"gb18030 4-byte table",
     xq_LocalToUtf,
     PG_GB18030,
     {0x81, 0x30, 0x81, 0x30},
     4,
     0,
     1,
     4,
     {0xC2, 0x80}},
    {"gb18030 4-byte arith",
     xq_LocalToUtf,
     PG_GB18030,
     {0x94, 0x39, 0xFC, 0x36},
     4,
     0,
     1,
     4,
     {0xF0, 0x9F, 0x98, 0x80}},
    {"gb18030 4-byte outside",
     xq_LocalToUtf,
     PG_GB18030,
     {0x84, 0x31, 0xA5, 0x30},
     4,
     0,
     1,
     4,
     {0xEF, 0xBC, 0x9F}},
    {"gb18030 4-byte past U+10FFFF",
     xq_LocalToUtf,
     PG_GB18030,
     {0xE3, 0x32, 0x9A, 0x36},
     4,
     0,
     1,
     4,
     {0xEF, 0xBC, 0x9F}},
    {"gb18030 lead last byte", xq_LocalToUtf, PG_GB18030, {0x41, 0x81}, 4, kCut, 1, 1, {0x41}},
    {"gb18030 cut 4-byte _ex", xq_LocalToUtf_ex, PG_GB18030, {0x81, 0x30, 0x81}, 4, 0, 0, 0, {}},
    {"koi8r", xq_LocalToUtf, PG_KOI8R, {0xC1}, 2, 0, 1, 1, {0xD0, 0xB0}},
    {"iso-8859-9",
     xq_LocalToUtf,
     PG_ISO_8859_9,
     {0xD0, 0xFD},
     4,
     0,
     2,
     2,
     {0xC4, 0x9E, 0xC4, 0xB1}},
    {"iso-8859-11", xq_LocalToUtf, PG_ISO_8859_11, {0xA1}, 3, 0, 1, 1, {0xE0, 0xB8, 0x81}},
    {"iso-8859-11 unmapped", xq_LocalToUtf, PG_ISO_8859_11, {0xDB}, 3, 0, 1, 1, {'?'}},
    {"sql_ascii copies", xq_LocalToUtf, PG_SQL_ASCII, {0xC3, 0xA9}, 2, 0, 2, 2, {0xC3, 0xA9}},
    {"big5", xq_LocalToUtf, PG_BIG5, {0xA4, 0x40}, 3, 0, 1, 2, {0xE4, 0xB8, 0x80}},
    {"eucjp 3-byte", xq_LocalToUtf, PG_EUC_JP, {0x8F, 0xB0, 0xA1}, 3, 0, 1, 3, {0xE4, 0xB8, 0x82}},
    {"eucjp kana", xq_LocalToUtf, PG_EUC_JP, {0x8E, 0xB1}, 3, 0, 1, 2, {0xEF, 0xBD, 0xB1}},
    {"utf8 local keeps sequences",
     xq_LocalToUtf,
     PG_UTF8,
     {0xE4, 0xB8, 0x80, 0x80},
     4,
     0,
     2,
     4,
     {0xE4, 0xB8, 0x80, 0x80}},
    {"utf8 local cut", xq_LocalToUtf, PG_UTF8, {0x41, 0xE4, 0xB8}, 4, kCut, 1, 1, {0x41}},
    {"utf8 local no room", xq_LocalToUtf, PG_UTF8, {0xE4, 0xB8, 0x80}, 2, kTrunc, 0, 0, {}},
    {"latin1", xq_LocalToUtf, PG_ISO_8859_1, {0x41, 0xE9}, 3, 0, 2, 2, {0x41, 0xC3, 0xA9}},
    {"latin1 one byte left", xq_LocalToUtf, PG_ISO_8859_1, {0x41, 0xE9}, 2, kTrunc, 1, 1, {0x41}},
    {"utf16 id", xq_LocalToUtf, PG_UTF16, {0x41, 0x00}, 4, 0, 0, 0, {}},
    {"unknown id", xq_LocalToUtf, 42, {0x41}, 4, 0, 0, 0, {}},
    {"room 0", xq_LocalToUtf, PG_GBK, {0x41}, 0, kTrunc, 0, 0, {}},
    {"exactly full, source left", xq_LocalToUtf, PG_GBK, {0x41, 0x42}, 1, kTrunc, 1, 1, {0x41}},
    // UTF-8 -> local
    {"utf8 to gbk",
     xq_UtfToLocal,
     PG_GBK,
     {0x41, 0xE5, 0x95, 0x8A},
     3,
     0,
     2,
     4,
     {0x41, 0xB0, 0xA1}},
    {"emoji to gbk", xq_UtfToLocal, PG_GBK, {0xF0, 0x9F, 0x98, 0x80}, 4, 0, 1, 4, {0xA3, 0xBF}},
    {"emoji to gb18030",
     xq_UtfToLocal,
     PG_GB18030,
     {0xF0, 0x9F, 0x98, 0x80},
     4,
     0,
     1,
     4,
     {0x94, 0x39, 0xFC, 0x36}},
    {"emoji to gb18030 no room",
     xq_UtfToLocal,
     PG_GB18030,
     {0xF0, 0x9F, 0x98, 0x80},
     3,
     kTrunc,
     0,
     0,
     {}},
    {"above U+10FFFF to gb18030",
     xq_UtfToLocal,
     PG_GB18030,
     {0xF4, 0x90, 0x80, 0x80},
     4,
     0,
     1,
     4,
     {0xA3, 0xBF}},
    {"0x80 copied", xq_UtfToLocal, PG_GBK, {0x80}, 1, 0, 1, 1, {0x80}},
    {"0x81 becomes ?", xq_UtfToLocal, PG_GBK, {0x81}, 1, 0, 1, 1, {'?'}},
    {"lead then ascii", xq_UtfToLocal, PG_GBK, {0xE4, 0x41, 0x42}, 2, 0, 1, 3, {0xA3, 0xBF}},
    {"utf8 cut", xq_UtfToLocal, PG_GBK, {0x41, 0xE4, 0xB8}, 4, kCut, 1, 1, {0x41}},
    {"utf8 cut _ex", xq_UtfToLocal_ex, PG_GBK, {0x41, 0xE4, 0xB8}, 4, 0, 1, 1, {0x41}},
    {"to euckr unmapped",
     xq_UtfToLocal,
     PG_EUC_KR,
     {0xE2, 0x82, 0xAC, 0xE2, 0x98, 0x83},
     4,
     0,
     2,
     6,
     {0xA2, 0xE6, '?'}},
    {"euro to gbk", xq_UtfToLocal, PG_GBK, {0xE2, 0x82, 0xAC}, 1, 0, 1, 3, {0x80}},
    {"to utf8 copies", xq_UtfToLocal, PG_UTF8, {0xE4, 0xB8, 0x80}, 3, 0, 1, 3, {0xE4, 0xB8, 0x80}},
    {"to sql_ascii", xq_UtfToLocal, PG_SQL_ASCII, {0xC3, 0xA9, 0x41}, 3, 0, 2, 3, {'?', 0x41}},
    {"to latin1", xq_UtfToLocal, PG_ISO_8859_1, {0xC3, 0xA9, 0x41}, 3, 0, 2, 3, {0xE9, 0x41}},
    {"to latin1 above U+FF",
     xq_UtfToLocal,
     PG_ISO_8859_1,
     {0xC4, 0x80, 0xE4, 0xB8, 0x80},
     3,
     0,
     2,
     5,
     {'?', '?'}},
    {"to latin1 overlong", xq_UtfToLocal, PG_ISO_8859_1, {0xC0, 0xAF}, 3, 0, 1, 2, {'?'}},
    {"to latin1 stray byte", xq_UtfToLocal, PG_ISO_8859_1, {0xA9}, 3, 0, 1, 1, {0xA9}},
    {"to latin1 cut", xq_UtfToLocal, PG_ISO_8859_1, {0x41, 0xC3}, 3, kCut, 1, 1, {0x41}},
    {"to latin1 cut _ex", xq_UtfToLocal_ex, PG_ISO_8859_1, {0x41, 0xC3}, 3, 0, 1, 1, {0x41}},
    {"to koi8r", xq_UtfToLocal, PG_KOI8R, {0xD0, 0xB0}, 1, 0, 1, 2, {0xC1}},
    {"to utf16 id", xq_UtfToLocal, PG_UTF16, {0x41}, 4, 0, 0, 0, {}},
    // local -> UTF-16
    {"gb18030 pair no room",
     xq_LocalToUtf16,
     PG_GB18030,
     {0x94, 0x39, 0xFC, 0x36},
     2,
     kTrunc,
     0,
     0,
     {}},
    {"gb18030 pair",
     xq_LocalToUtf16,
     PG_GB18030,
     {0x94, 0x39, 0xFC, 0x36},
     4,
     0,
     1,
     4,
     U16({0xD83D, 0xDE00})},
    {"gbk to utf16",
     xq_LocalToUtf16,
     PG_GBK,
     {0x41, 0xB0, 0xA1, 0x80},
     6,
     0,
     3,
     4,
     U16({0x41, 0x554A, 0x20AC})},
    {"gbk unmapped to utf16", xq_LocalToUtf16, PG_GBK, {0xA2, 0xA0}, 2, 0, 1, 2, U16({0xFF1F})},
    {"euckr unmapped to utf16", xq_LocalToUtf16, PG_EUC_KR, {0xC9, 0xA1}, 2, 0, 1, 2, U16({0x3F})},
    {"gbk cut to utf16", xq_LocalToUtf16, PG_GBK, {0x41, 0xB0}, 4, kCut, 1, 1, U16({0x41})},
    {"utf8 pair",
     xq_LocalToUtf16,
     PG_UTF8,
     {0xF0, 0x9F, 0x98, 0x80},
     4,
     0,
     1,
     4,
     U16({0xD83D, 0xDE00})},
    {"utf8 overlong",
     xq_LocalToUtf16,
     PG_UTF8,
     {0x41, 0xE0, 0x80, 0x80},
     8,
     kCut,
     1,
     1,
     U16({0x41})},
    {"utf8 C1 lead", xq_LocalToUtf16, PG_UTF8, {0xC1, 0xBF}, 8, kCut, 0, 0, {}},
    {"utf8 surrogate kept",
     xq_LocalToUtf16,
     PG_UTF8,
     {0xED, 0xA0, 0x80},
     8,
     0,
     1,
     3,
     U16({0xD800})},
    {"utf8 above U+10FFFF", xq_LocalToUtf16, PG_UTF8, {0xF4, 0x90, 0x80, 0x80}, 8, kCut, 0, 0, {}},
    {"utf8 five bytes",
     xq_LocalToUtf16,
     PG_UTF8,
     {0xF8, 0x88, 0x80, 0x80, 0x80},
     8,
     kCut,
     0,
     0,
     {}},
    {"utf8 bad continuation", xq_LocalToUtf16, PG_UTF8, {0xC3, 0x41}, 8, kCut, 0, 0, {}},
    {"utf8 cut to utf16", xq_LocalToUtf16, PG_UTF8, {0xE4, 0xB8}, 8, kCut, 0, 0, {}},
    {"utf8 pair no room", xq_LocalToUtf16, PG_UTF8, {0xF0, 0x9F, 0x98, 0x80}, 3, kTrunc, 0, 0, {}},
    {"latin1 to utf16",
     xq_LocalToUtf16,
     PG_ISO_8859_1,
     {0xE9, 0xFF},
     4,
     0,
     2,
     2,
     U16({0xE9, 0xFF})},
    {"tis620 to utf16",
     xq_LocalToUtf16,
     PG_ISO_8859_11,
     {0x41, 0xA1, 0xFB},
     6,
     0,
     3,
     3,
     U16({0x41, 0x0E01, 0x0E5B})},
    {"tis620 0x80", xq_LocalToUtf16, PG_ISO_8859_11, {0x41, 0x80}, 6, kCut, 1, 1, U16({0x41})},
    {"big5 to utf16", xq_LocalToUtf16, PG_BIG5, {0x41}, 6, kCode, 0, 0, {}},
    {"unknown to utf16", xq_LocalToUtf16, 0, {0x41}, 6, kCode, 0, 0, {}},
    {"utf16 room 0", xq_LocalToUtf16, PG_GBK, {0x41}, 0, kTrunc, 0, 0, {}},
    {"utf16 odd room", xq_LocalToUtf16, PG_GBK, {0x41, 0x42}, 3, kTrunc, 1, 1, U16({0x41})},
    // UTF-16 -> local
    {"pair to gb18030",
     xq_Utf16ToLocal,
     PG_GB18030,
     U16({0xD83D, 0xDE00}),
     4,
     0,
     1,
     4,
     {0x94, 0x39, 0xFC, 0x36}},
    {"broken pair",
     xq_Utf16ToLocal,
     PG_GB18030,
     U16({0x41, 0xD83D, 0x0041}),
     4,
     kCut,
     1,
     2,
     {0x41}},
    {"high surrogate last", xq_Utf16ToLocal, PG_GB18030, U16({0xD83D}), 4, kCut, 0, 0, {}},
    {"pair to gbk",
     xq_Utf16ToLocal,
     PG_GBK,
     U16({0xD83D, 0xDE00}),
     8,
     0,
     2,
     4,
     {0xA3, 0xBF, 0xA3, 0xBF}},
    {"utf16 to gbk",
     xq_Utf16ToLocal,
     PG_GBK,
     U16({0x0000, 0x4E00, 0x20AC}),
     8,
     0,
     3,
     6,
     {0x00, 0xD2, 0xBB, 0x80}},
    {"utf16 odd byte", xq_Utf16ToLocal, PG_GBK, {0x41, 0x00, 0x42}, 8, kCut, 1, 2, {0x41}},
    {"utf16 to euckr unmapped", xq_Utf16ToLocal, PG_EUC_KR, U16({0x2603}), 8, 0, 1, 2, {'?'}},
    {"utf16 to utf8",
     xq_Utf16ToLocal,
     PG_UTF8,
     U16({0x41, 0xE9, 0x4E00}),
     8,
     0,
     3,
     6,
     {0x41, 0xC3, 0xA9, 0xE4, 0xB8, 0x80}},
    {"utf16 surrogates to utf8",
     xq_Utf16ToLocal,
     PG_UTF8,
     U16({0xD83D, 0xDE00}),
     8,
     0,
     2,
     4,
     {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},
    {"utf16 to utf8 no room",
     xq_Utf16ToLocal,
     PG_UTF8,
     U16({0x41, 0x4E00}),
     3,
     kTrunc,
     1,
     2,
     {0x41}},
    {"utf16 to latin1",
     xq_Utf16ToLocal,
     PG_ISO_8859_1,
     U16({0xE9, 0x41}),
     2,
     0,
     2,
     4,
     {0xE9, 0x41}},
    {"utf16 0x100 to latin1",
     xq_Utf16ToLocal,
     PG_ISO_8859_1,
     U16({0x41, 0x0100, 0x42}),
     8,
     kCut,
     1,
     4,
     {0x41}},
    {"utf16 to tis620",
     xq_Utf16ToLocal,
     PG_ISO_8859_11,
     U16({0x0E01, 0x0E5B}),
     2,
     0,
     2,
     4,
     {0xA1, 0xFB}},
    {"utf16 0x20AC to tis620", xq_Utf16ToLocal, PG_ISO_8859_11, U16({0x20AC}), 2, kCut, 0, 2, {}},
    {"utf16 to big5", xq_Utf16ToLocal, PG_BIG5, U16({0x41}), 2, kCode, 0, 0, {}},
    {"utf16 to koi8r", xq_Utf16ToLocal, PG_KOI8R, U16({0x41}), 2, kCode, 0, 0, {}},
    {"utf16 to gbk room 1", xq_Utf16ToLocal, PG_GBK, U16({0x4E00}), 1, kTrunc, 0, 0, {}},
};

TEST(UcvtConvert, Cases)
{
    for (const auto& c : kCases) {
        // Names the row in a failure message. The checks below are EXPECTs, so a failing row
        // doesn't hide the rows after it.
        SCOPED_TRACE(c.what);
        CvtResult r = Convert(c.fn, c.src, c.id, c.room);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.chars, c.chars);
        EXPECT_EQ(r.consumed, c.consumed);
        // Compared through Hex so that a mismatch prints as readable bytes.
        EXPECT_EQ(Hex(r.out), Hex(c.out));
    }
}

// Pins which pointers may be null: the source, the destination and the three counters.
TEST(UcvtConvert, NullArguments)
{
    // Non-zero start values show that the call itself writes the zeros, rather than leaving the
    // counters untouched.
    uint64_t a = 7, b = 7, w = 7;
    // A null source counts as empty text even with a length of 10, so the result is 0 and not
    // kTrunc, although there is no destination either.
    EXPECT_EQ(xq_LocalToUtf(nullptr, 10, PG_GBK, nullptr, 0, &a, &b, &w), 0);
    EXPECT_EQ(a + b + w, 0u);
    uint8_t out[4];
    // Callers that don't need the counters may pass null for all three; the conversion still takes
    // place.
    EXPECT_EQ(xq_UtfToLocal("ab", 2, PG_GBK, out, 4, nullptr, nullptr, nullptr), 0);
    // Only the two written bytes are compared, as the rest of out is uninitialized.
    EXPECT_EQ(memcmp(out, "ab", 2), 0);
    // A null destination is no room, whatever size is claimed.
    EXPECT_EQ(xq_LocalToUtf("ab", 2, PG_GBK, nullptr, 100, &a, &b, &w), XQ_UCVT_TRUNCATED);
    EXPECT_EQ(a + b + w, 0u);
}

// Callers can reach the converters through the function pointers in g_ucvt, so these must be the
// plain variants, which report a cut sequence, and not the _ex ones.
TEST(UcvtConvert, SharedRecord)
{
    // An ASSERT, because the next lines dereference the pointer.
    ASSERT_NE(g_ucvt, nullptr);
    EXPECT_EQ(g_ucvt->local_to_utf, &xq_LocalToUtf);
    EXPECT_EQ(g_ucvt->utf_to_local, &xq_UtfToLocal);
}

struct CountCase {
    const char* what;
    // Fits the plain and the _ex2 counters. The _ex counters take one more pointer for the
    // position and are called directly in ConsumedOutput.
    int32_t (*fn)(const void*, uint64_t, pg_encoding, uint64_t*);
    pg_encoding id;
    Bytes src;
    // Either 0, kCut or kCode. With no destination there is no room to run out of, so kTrunc
    // doesn't occur.
    int32_t rc;
    // Destination bytes needed for the characters before the stop. It is meaningful with kCut as
    // well: GBK 41 B0 gives kCut and 1.
    uint64_t count;
};

// The totals follow the converters' replacements and special codes: GBK 0x80 is the euro sign and
// needs 3 bytes in UTF-8, while GB18030 copies 0x80 as 1. "utf16 to utf8" sits on the length
// limits: 0x41 takes 1 byte, 0x7FF takes 2 and 0x800 takes 3, together 6. "big5 empty to utf16"
// expects kCode even without input, so the code page has to be checked before an early return for
// empty text.
const CountCase kCounts[] = {
    {"gbk text", xq_get_local_to_utf8_byte_num, PG_GBK, {0x41, 0xB0, 0xA1}, 0, 4},
    {"gbk 0x80", xq_get_local_to_utf8_byte_num, PG_GBK, {0x80}, 0, 3},
    {"gb18030 0x80", xq_get_local_to_utf8_byte_num, PG_GB18030, {0x80}, 0, 1},
    {"koi8r", xq_get_local_to_utf8_byte_num, PG_KOI8R, {0xC1}, 0, 2},
    {"iso-8859-11", xq_get_local_to_utf8_byte_num, PG_ISO_8859_11, {0xA1}, 0, 3},
    {"gbk cut", xq_get_local_to_utf8_byte_num, PG_GBK, {0x41, 0xB0}, kCut, 1},
    {"gbk cut _ex2", xq_get_local_to_utf8_byte_num_ex2, PG_GBK, {0x41, 0xB0}, 0, 1},
    {"gb18030 arith", xq_get_local_to_utf8_byte_num, PG_GB18030, {0x94, 0x39, 0xFC, 0x36}, 0, 4},
    {"latin1", xq_get_local_to_utf8_byte_num, PG_ISO_8859_1, {0x41, 0xE9}, 0, 3},
    {"unknown id", xq_get_local_to_utf8_byte_num, 99, {0x41, 0xE9}, 0, 0},
    {"utf8 cut to gbk", xq_get_utf8_to_local_byte_num, PG_GBK, {0x41, 0xE4, 0xB8}, kCut, 1},
    {"utf8 cut to gbk _ex2", xq_get_utf8_to_local_byte_num_ex2, PG_GBK, {0x41, 0xE4, 0xB8}, 0, 1},
    {"emoji to gb18030", xq_get_utf8_to_local_byte_num, PG_GB18030, {0xF0, 0x9F, 0x98, 0x80}, 0, 4},
    {"emoji to gbk", xq_get_utf8_to_local_byte_num, PG_GBK, {0xF0, 0x9F, 0x98, 0x80}, 0, 2},
    {"unmapped to euckr", xq_get_utf8_to_local_byte_num, PG_EUC_KR, {0xE2, 0x98, 0x83}, 0, 1},
    {"to latin1 cut", xq_get_utf8_to_local_byte_num, PG_ISO_8859_1, {0x41, 0xC3}, kCut, 1},
    {"to latin1 cut _ex2", xq_get_utf8_to_local_byte_num_ex2, PG_ISO_8859_1, {0x41, 0xC3}, 0, 1},
    {"to utf16 id", xq_get_utf8_to_local_byte_num, PG_UTF16, {0x41}, 0, 0},
    {"utf8 emoji to utf16",
     xq_get_local_to_utf16_byte_num,
     PG_UTF8,
     {0xF0, 0x9F, 0x98, 0x80},
     0,
     4},
    {"tis620 0xA1", xq_get_local_to_utf16_byte_num, PG_ISO_8859_11, {0xA1}, 0, 2},
    {"tis620 0x80", xq_get_local_to_utf16_byte_num, PG_ISO_8859_11, {0x41, 0x80}, kCut, 2},
    {"big5 to utf16", xq_get_local_to_utf16_byte_num, PG_BIG5, {0x41}, kCode, 0},
    {"big5 empty to utf16", xq_get_local_to_utf16_byte_num, PG_BIG5, {}, kCode, 0},
    {"gb18030 pair", xq_get_local_to_utf16_byte_num, PG_GB18030, {0x94, 0x39, 0xFC, 0x36}, 0, 4},
    {"utf8 invalid to utf16", xq_get_local_to_utf16_byte_num, PG_UTF8, {0x41, 0xFF}, kCut, 2},
    {"U+0000 to gbk", xq_get_utf16_to_local_byte_num, PG_GBK, U16({0x0000}), 0, 1},
    {"U+4E00 to gbk", xq_get_utf16_to_local_byte_num, PG_GBK, U16({0x4E00}), 0, 2},
    {"pair to gb18030", xq_get_utf16_to_local_byte_num, PG_GB18030, U16({0xD83D, 0xDE00}), 0, 4},
    {"broken pair", xq_get_utf16_to_local_byte_num, PG_GB18030, U16({0x41, 0xD83D}), kCut, 1},
    {"utf16 to utf8", xq_get_utf16_to_local_byte_num, PG_UTF8, U16({0x41, 0x7FF, 0x800}), 0, 6},
    {"0x100 to latin1", xq_get_utf16_to_local_byte_num, PG_ISO_8859_1, U16({0x41, 0x100}), kCut, 1},
    {"to tis620", xq_get_utf16_to_local_byte_num, PG_ISO_8859_11, U16({0x0E3F, 0x0E3B}), kCut, 1},
    {"to koi8r", xq_get_utf16_to_local_byte_num, PG_KOI8R, U16({0x41}), kCode, 0},
};

TEST(UcvtByteCount, Cases)
{
    for (const auto& c : kCounts) {
        SCOPED_TRACE(c.what);
        // No row expects 99, so a counter that returns without setting its output is caught.
        uint64_t n = 99;
        // data() of an empty vector may or may not be null, so null is passed explicitly to make
        // the empty row behave the same everywhere.
        EXPECT_EQ(c.fn(c.src.empty() ? nullptr : c.src.data(), c.src.size(), c.id, &n), c.rc);
        EXPECT_EQ(n, c.count);
    }
}

// Among these counters _ex adds the position output and still reports kCut; the variant that
// returns 0 for a cut sequence is _ex2. For the converters that is the role of _ex, so the
// suffixes don't carry over.
TEST(UcvtByteCount, ConsumedOutput)
{
    uint64_t n = 0, pos = 99;
    // "A" needs 1 byte and B0 A1 needs 3, so n is 4. The last B0 has no second byte, which leaves
    // pos at 3, the start of the incomplete character.
    EXPECT_EQ(xq_get_local_to_utf8_byte_num_ex("A\xB0\xA1\xB0", 4, PG_GBK, &n, &pos), kCut);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(pos, 3u);
    // The other direction: "A" stays 1 byte and the three UTF-8 bytes become a 2-byte GBK code, so
    // n is 3 with all 4 source bytes used.
    EXPECT_EQ(xq_get_utf8_to_local_byte_num_ex("A\xE5\x95\x8A", 4, PG_GBK, &n, &pos), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(pos, 4u);
    // The position output is optional.
    EXPECT_EQ(xq_get_utf8_to_local_byte_num_ex("A", 1, PG_GBK, &n, nullptr), 0);
    // As with the converters, a null source is empty text whatever length is given.
    EXPECT_EQ(xq_get_utf8_to_local_byte_num(nullptr, 5, PG_GBK, &n), 0);
    EXPECT_EQ(n, 0u);
    // The length decides, not the pointer or the string's terminator.
    EXPECT_EQ(xq_get_local_to_utf8_byte_num("A", 0, PG_GBK, &n), 0);
    EXPECT_EQ(n, 0u);
}

}  // namespace
