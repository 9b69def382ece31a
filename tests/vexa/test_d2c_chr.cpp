// Server values into application character buffers: narrow terminated (NCHAR),
// unterminated (CHAR), UTF-16 (WCHAR) and the other vendor's client emulation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_d2c_util.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Runs server values through d2c_run into character buffers and checks the code, the bytes
// written, the full length and the byte that follows them. The C type is passed as 0, so the
// context decides the form of the output: unterminated and emulated change one field of the
// default, and d2c_wide_ctx gives UTF-16. A result of 70000 means the value arrived whole, 70004
// that it was cut or had no buffer, and a negative code that it was refused. Bytes left alone
// still hold 0x7f, which is how the tests see that nothing was stored.
vexa_zone_info
unterminated()
{
    vexa_zone_info zi = d2c_ctx();
    zi.terminate = 0;
    return zi;
}

// With compat 7 a number that does not fit is cut, not refused: the minimum INT in five bytes
// gives "-214" and a NUL.
vexa_zone_info
emulated()
{
    vexa_zone_info zi = d2c_ctx();
    zi.compat = 7;
    return zi;
}

// written counts bytes, so it is halved to get UTF-16 units; the terminator is not part of it.
std::u16string
u16(const D2cOut& o)
{
    return std::u16string(reinterpret_cast<const char16_t*>(o.buf.data()),
                          static_cast<size_t>(o.written / 2));
}

struct TextCase {
    const char* what;
    vexa_zone_info zi;
    int32_t dtype;
    // Given to d2c_run as the precision; the rows use 10 for CHAR and VARCHAR and 0 elsewhere.
    int32_t prec;
    std::string src;
    int64_t size;
    int32_t rc;
    std::string text;  // bytes written
    // Length in bytes of the whole text without its terminator, also when the buffer gets less of
    // it. A refused row expects 0.
    int64_t full;
    bool nul;  // a NUL follows the written bytes
};

TEST(D2cText, SizeRulesOfProducedTexts)
{
    const std::string min_int = d2c_bytes<int32_t>(INT32_MIN);
    // Twelve zero bytes make a complete row id. Its text is not compared, just its length of 18.
    const std::string rid(12, '\0');
    // The minimum INT prints as 11 characters, so a terminated buffer needs 12 bytes and an
    // unterminated one 11. In the default context a number or row id that is too long is refused
    // with -70018, while character and binary values are cut with 70004. Hex output is cut between
    // pairs: five bytes hold "01AB" and the NUL.
    const TextCase cases[] = {
        {"int fits", d2c_ctx(), VSQL_INT, 0, min_int, 12, 70000, "-2147483648", 11, true},
        {"int refused", d2c_ctx(), VSQL_INT, 0, min_int, 11, -70018, "", 0, false},
        {"int unterminated fits", unterminated(), VSQL_INT, 0, min_int, 11, 70000, "-2147483648",
         11, false},
        {"int unterminated cut", unterminated(), VSQL_INT, 0, min_int, 10, 70004, "-214748364", 11,
         false},
        {"int emulated cut", emulated(), VSQL_INT, 0, min_int, 5, 70004, "-214", 11, true},
        {"rowid refused", d2c_ctx(), 28, 0, rid, 18, -70018, "", 0, false},
        {"rowid fits", d2c_ctx(), 28, 0, rid, 19, 70000, std::string(), 18, true},
        {"rowid unterminated", unterminated(), 28, 0, rid, 18, 70000, std::string(), 18, false},
        {"bit", d2c_ctx(), VSQL_BIT, 0, "\x07", 2, 70000, "1", 1, true},
        {"tinyint", d2c_ctx(), VSQL_TINYINT, 0, "\x80", 5, 70000, "-128", 4, true},
        {"smallint", d2c_ctx(), VSQL_SMALLINT, 0, d2c_bytes<int16_t>(-32768), 7, 70000, "-32768", 6,
         true},
        {"bigint", d2c_ctx(), VSQL_BIGINT, 0, d2c_bytes<int64_t>(INT64_MIN), 21, 70000,
         "-9223372036854775808", 20, true},
        {"boolean", d2c_ctx(), VSQL_BOOLEAN, 0, "\x01", 8, 70000, "TRUE", 4, true},
        {"boolean false", d2c_ctx(), VSQL_BOOLEAN, 0, "\x02", 8, 70000, "FALSE", 5, true},
        {"double nan", d2c_ctx(), VSQL_DOUBLE, 0,
         d2c_bytes<double>(std::numeric_limits<double>::quiet_NaN()), 8, 70000, "Nan", 3, true},
        {"double -inf", d2c_ctx(), VSQL_DOUBLE, 0,
         d2c_bytes<double>(-std::numeric_limits<double>::infinity()), 8, 70000, "-Inf", 4, true},
        {"binary hex", d2c_ctx(), VSQL_BINARY, 0, "\x01\xab\xff", 7, 70000, "01ABFF", 6, true},
        {"binary hex cut", d2c_ctx(), VSQL_BINARY, 0, "\x01\xab\xff", 5, 70004, "01AB", 6, true},
        {"empty varchar", d2c_ctx(), VSQL_VARCHAR, 10, "", 4, 70000, "", 0, true},
        {"char keeps blanks", d2c_ctx(), VSQL_CHAR, 10, "ab        ", 11, 70000, "ab        ", 10,
         true},
        {"char cut", d2c_ctx(), VSQL_CHAR, 10, "abcdefghij", 4, 70004, "abc", 10, true},
        // The length is what the buffer receives: a value that came without its
        // blanks announces none, so a reader never waits for bytes it cannot get.
        {"char without its blanks", d2c_ctx(), VSQL_CHAR, 10, "ab", 11, 70000, "ab", 2, true},
        {"char unterminated cut", unterminated(), VSQL_CHAR, 10, "ab        ", 3, 70004, "ab ", 10,
         false},
        {"short int source", d2c_ctx(), VSQL_INT, 0, "\x01\x02", 12, -70013, "", 0, false},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        D2cOut o = d2c_run(c.dtype, c.src, 0, c.size, c.zi, c.prec);
        EXPECT_EQ(o.rc, c.rc);
        EXPECT_EQ(o.full, c.full);
        // A refused value must leave the buffer as it was, so the first byte is still the filler
        // and the checks for written text are skipped.
        if (c.rc < 0) {
            EXPECT_EQ(o.written, 0);
            EXPECT_EQ(o.buf[0], '\x7f');
            continue;
        }
        if (c.dtype != 28) {
            EXPECT_EQ(o.bytes, c.text);
        } else {
            EXPECT_EQ(o.written, 18);
        }
        // Ends the test before a wrong count is used as an index into buf.
        ASSERT_LE(o.written, c.size);
        if (c.nul) {
            EXPECT_EQ(o.buf[static_cast<size_t>(o.written)], '\0');
        } else if (o.written < c.size) {
            // There is a byte to check only if the text ends before the given size; 11 characters
            // in 11 bytes leave none.
            EXPECT_EQ(o.buf[static_cast<size_t>(o.written)], '\x7f');
        }
    }
}

// The final argument true asks for a call without a buffer. Even an INT, which a small buffer
// refuses, then returns 70004 with its full length: 3 for "-12", 4 for the hex digits of two
// bytes, and 36 for 18 row id characters in UTF-16.
TEST(D2cText, NoBufferReportsTheFullLength)
{
    vexa_zone_info zi = d2c_ctx();
    D2cOut o = d2c_run(VSQL_INT, d2c_bytes<int32_t>(-12), 0, 0, zi, 0, 0, true);
    EXPECT_EQ(o.rc, 70004);
    EXPECT_EQ(o.full, 3);
    o = d2c_run(VSQL_BINARY, "\x01\x02", 0, 0, zi, 0, 0, true);
    EXPECT_EQ(o.rc, 70004);
    EXPECT_EQ(o.full, 4);
    o = d2c_run(28, std::string(12, '\0'), 0, 0, d2c_wide_ctx(), 0, 0, true);
    EXPECT_EQ(o.rc, 70004);
    EXPECT_EQ(o.full, 36);
    o = d2c_run(VSQL_VARCHAR, "abc", 0, 0, zi, 0, 0, true);
    EXPECT_EQ(o.rc, 70004);
    EXPECT_EQ(o.full, 3);
}

TEST(D2cText, WideOutput)
{
    vexa_zone_info zi = d2c_wide_ctx();
    // 19 digits and a sign: 40 bytes and the terminator.
    const std::string big = d2c_bytes<int64_t>(INT64_MIN);
    D2cOut o = d2c_run(VSQL_BIGINT, big, 0, 42, zi);
    EXPECT_EQ(o.rc, 70000);
    EXPECT_EQ(u16(o), u"-9223372036854775808");
    EXPECT_EQ(o.full, 40);
    EXPECT_EQ(o.buf[40], '\0');
    EXPECT_EQ(o.buf[41], '\0');
    // One byte less than 40 + 2 refuses the number, as in narrow output.
    EXPECT_EQ(d2c_run(VSQL_BIGINT, big, 0, 41, zi).rc, -70018);
    // Character source: UTF-8 into UTF-16, cut at the room left for the terminator.
    o = d2c_run(VSQL_VARCHAR, "h\xc3\xa9llo", 0, 8, zi);
    // Eight bytes leave room for three units and the terminator. Those three come from four source
    // bytes, since the accented letter takes two in UTF-8, so consumed is 4 while full is 5 units,
    // or 10 bytes.
    EXPECT_EQ(o.rc, 70004);
    EXPECT_EQ(u16(o), u"h\u00e9l");
    EXPECT_EQ(o.full, 10);
    EXPECT_EQ(o.consumed, 4);
    // A text ending inside a character.
    EXPECT_EQ(d2c_run(VSQL_VARCHAR, "h\xc3", 0, 8, zi).rc, -70037);
    // Under two bytes nothing is written.
    o = d2c_run(VSQL_VARCHAR, "abc", 0, 1, zi);
    EXPECT_EQ(o.rc, 70004);
    EXPECT_EQ(o.written, 0);
    EXPECT_EQ(o.buf[0], '\x7f');
    // Row id: 38 bytes needed.
    EXPECT_EQ(d2c_run(28, std::string(12, '\0'), 0, 37, zi).rc, -70018);
    o = d2c_run(28, std::string(12, '\0'), 0, 38, zi);
    EXPECT_EQ(o.rc, 70000);
    EXPECT_EQ(o.written, 36);
    // Hex digits.
    o = d2c_run(VSQL_VARBINARY, "\x01\xab", 0, 7, zi);
    // Of seven bytes two go to the terminator, and the five left hold one pair of digits at four
    // bytes. The full length is four digits, or 8 bytes.
    EXPECT_EQ(o.rc, 70004);
    EXPECT_EQ(u16(o), u"01");
    EXPECT_EQ(o.full, 8);
    EXPECT_EQ(o.consumed, 1);  // source bytes, so a piecewise read goes on at the next one
}

TEST(D2cText, CodePageConversionForTheApplication)
{
    // Server UTF-8, application GB18030: two bytes for the accented letter.
    vexa_zone_info zi = d2c_ctx(PG_GB18030, PG_UTF8);
    D2cOut o = d2c_run(VSQL_VARCHAR, "a\xc3\xa9", 0, 8, zi);
    EXPECT_EQ(o.rc, 70000);
    EXPECT_EQ(o.full, 3);
    EXPECT_EQ(o.consumed, 3);
    EXPECT_EQ(o.bytes.substr(0, 1), "a");
    // A cut character is an error only with the character check.
    EXPECT_EQ(d2c_run(VSQL_VARCHAR, "a\xc3", 0, 8, zi).rc, -70037);
    zi.chr_chk = 0;
    o = d2c_run(VSQL_VARCHAR, "a\xc3", 0, 8, zi);
    EXPECT_EQ(o.rc, 70000);
    // With the check off the incomplete byte is dropped and not counted, so just the "a" remains.
    EXPECT_EQ(o.full, 1);
}

TEST(D2cText, DecimalAndDateTime)
{
    vexa_zone_info zi = d2c_ctx();
    xdec x;
    ASSERT_EQ(xdec_from_char(&x, "-12.50", 6), 0);
    // A DEC travels as the first len bytes of value, so the record is cut to that length.
    std::string rec(reinterpret_cast<const char*>(x.value), x.len);
    D2cOut o = d2c_run(VSQL_DEC, rec, 0, 16, zi, 10, 2);
    EXPECT_EQ(o.rc, 70000);
    // Read up to the NUL, so this also relies on the terminator. The trailing zero is dropped
    // despite the scale of 2; dec_with_zero below brings it back.
    EXPECT_EQ(std::string(o.buf.data()), "-12.5");
    zi.dec_with_zero = 1;
    o = d2c_run(VSQL_DEC, rec, 0, 16, zi, 10, 2);
    EXPECT_EQ(std::string(o.buf.data()), "-12.50");
    EXPECT_EQ(d2c_run(VSQL_DEC, "", 0, 16, zi, 10, 2).rc, -70013);

    xqtime t{};
    xqtime_set_year(&t, 2024);
    xqtime_set_month(&t, 3);
    xqtime_set_day(nullptr, &t, 5);
    // Sized by xqtime_rec_len before the write, because the record is written into the string's
    // own storage.
    std::string drec(static_cast<size_t>(xqtime_rec_len(VSQL_DATE)), '\0');
    ASSERT_GT(
        xqtime_write_to_rec4(nullptr, &t, VSQL_DATE, reinterpret_cast<uint8_t*>(drec.data()), 0, 0),
        0);
    o = d2c_run(VSQL_DATE, drec, 0, 32, d2c_ctx());
    EXPECT_EQ(o.rc, 70000);
    EXPECT_EQ(std::string(o.buf.data()), "2024-03-05");
    // One byte of the record is too short for a date and gives -70013, as the empty DEC does
    // above.
    EXPECT_EQ(d2c_run(VSQL_DATE, drec.substr(0, 1), 0, 32, d2c_ctx()).rc, -70013);
}

TEST(D2cText, IntervalText)
{
    // The qualifier 3 << 8 stands in the sixth word of the record and is passed again as the
    // scale; both have to agree.
    int32_t f[6] = {5, 0, 0, 0, 0, 3 << 8};
    D2cOut o = d2c_run(21, std::string(reinterpret_cast<const char*>(f), sizeof f), 0, 64,
                       d2c_ctx(), 0, 3 << 8);
    EXPECT_EQ(o.rc, 70000);
    EXPECT_NE(std::string(o.buf.data()).find("INTERVAL"), std::string::npos);
    EXPECT_EQ(o.full, static_cast<int64_t>(strlen(o.buf.data())));
}

TEST(D2cText, BfileDropsItsId)
{
    vexa_zone_info zi = d2c_ctx();
    const std::string v = "dir:name.txt:00042";
    // Precision 512 with scale 6 marks the VARCHAR as a file locator. The part from the last colon
    // on is left out of the text, 12 of 18 bytes remain, yet all 18 count as consumed.
    D2cOut o = d2c_run(VSQL_VARCHAR, v, 0, 64, zi, 512, 6);
    EXPECT_EQ(o.rc, 70000);
    EXPECT_EQ(std::string(o.buf.data()), "dir:name.txt");
    EXPECT_EQ(o.consumed, static_cast<int32_t>(v.size()));
    // A cut name is reported as cut.
    o = d2c_run(VSQL_VARCHAR, v, 0, 5, zi, 512, 6);
    EXPECT_EQ(o.rc, 70004);
    EXPECT_EQ(std::string(o.buf.data()), "dir:");
    // Longer than 9 bytes without a colon: the length stays.
    o = d2c_run(VSQL_VARCHAR, "abcdefghijkl", 0, 64, zi, 512, 6);
    EXPECT_EQ(std::string(o.buf.data()), "abcdefghijkl");
}

}  // namespace
