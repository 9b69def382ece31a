// Text forms of C values: NUMERIC both ways, reals, hexadecimal, dates and
// intervals, and the text tools.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "vexa/vexa_pub_int.h"

namespace {

// Spreads `mag` over the 16 `val` bytes, lowest byte first, so 0x010203 becomes 03 02 01 followed
// by zeros. The tables below use sign 1 for positive and 0 for negative.
vexa_numeric_struct
make_num(uint8_t p, int8_t s, uint8_t sign, unsigned __int128 mag)
{
    vexa_numeric_struct n{};
    n.precision = p;
    n.scale = s;
    n.sign = sign;
    for (int i = 0; i < 16; i++) {
        n.val[i] = static_cast<uint8_t>(mag >> (8 * i));
    }
    return n;
}

// Inverse of `make_num`: it starts at the highest byte and shifts each lower one in behind it,
// giving back the full 128-bit magnitude.
unsigned __int128
mag_of(const vexa_numeric_struct& n)
{
    unsigned __int128 v = 0;
    for (int i = 15; i >= 0; i--) {
        v = (v << 8) | n.val[i];
    }
    return v;
}

TEST(vexa_pub_num, ToString)
{
    struct Case {
        uint8_t p;
        int8_t s;
        uint8_t sign;
        uint64_t mag;
        int32_t rc;
        const char* text;
    };
    // The scale places the point and pads with zeros, so magnitude 5 at scale 2 gives "0.05". A
    // negative scale appends zeros instead (12 at -3 is "12000"), except to a zero value. The sign
    // is printed even for zero, hence "-0". A scale above the precision and a precision above 38
    // are refused with different codes.
    const Case cases[] = {
        {0, 0, 1, 255, 70000, "255"},
        {5, 2, 1, 5, 70000, "0.05"},
        {5, 2, 1, 500, 70000, "5.00"},
        {5, 0, 1, 0, 70000, "0"},
        {5, 2, 1, 0, 70000, "0.00"},
        {5, 0, 0, 0, 70000, "-0"},
        {10, 3, 0, 123456, 70000, "-123.456"},
        {5, 7, 1, 1, -70007, nullptr},
        {39, 0, 1, 1, -70006, nullptr},
        {5, -3, 1, 12, 70000, "12000"},
        {5, -3, 0, 0, 70000, "-0"},
        // Only the magnitude bytes of the precision count: 2 bytes for p = 3.
        {3, 0, 1, 0x010203, 70000, "515"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "error");
        vexa_numeric_struct n = make_num(c.p, c.s, c.sign, c.mag);
        char buf[VEXA_NUMERIC_TEXT_MAX];
        ASSERT_EQ(vexa_numeric_to_string(&n, buf), c.rc);
        if (c.rc == 70000) {
            EXPECT_STREQ(buf, c.text);
        }
    }
    vexa_numeric_struct n = make_num(0, 0, 1, 255);
    char buf[VEXA_NUMERIC_TEXT_MAX];
    vexa_numeric_to_string(&n, buf);
    // The call writes to the caller's struct: precision 0 is accepted and comes back as 38.
    EXPECT_EQ(n.precision, 38);
    // The widest magnitude and the most negative scale stay inside the buffer.
    n = make_num(38, -128, 0, ~static_cast<unsigned __int128>(0));
    ASSERT_EQ(vexa_numeric_to_string(&n, buf), 70000);
    // One minus sign, the 39 digits of 2^128 - 1 and 128 appended zeros make 168 characters.
    // `VEXA_NUMERIC_TEXT_MAX` must hold these plus the terminator.
    EXPECT_EQ(strlen(buf), 1u + 39u + 128u);
}

TEST(vexa_pub_num, FromString)
{
    struct Case {
        const char* text;
        uint8_t p;
        int8_t s;
        int32_t rc;
        uint8_t sign;
        uint64_t mag;
    };
    const std::string zeros62(62, '0');
    // 63 characters for the value 1: leading zeros must not count against a precision of 10.
    const std::string lead = zeros62 + "1";
    // Surplus fraction digits are cut, not rounded: "-12.345" gives 1234 at scale 2 and 12 at
    // scale 0. Missing ones are filled with zeros, so "1.5" at scale 3 is 1500. At scale 0 the
    // text behind the first point does not affect the result, which is why "1.2.3" is refused at
    // scale 2 but read as 1 at scale 0. Negative scales, which the printing direction accepts, are
    // refused here.
    const Case cases[] = {
        {"  -12.345 ", 10, 2, 70000, 0, 1234},
        {"  -12.345 ", 10, 0, 70000, 0, 12},
        {"1e5", 10, 0, -70000, 0, 0},
        {"", 10, 0, -70000, 0, 0},
        {" \t\r\n\a", 10, 0, -70000, 0, 0},
        {"1.2.3", 10, 2, -70000, 0, 0},
        {"1.2.3", 10, 0, 70000, 1, 1},
        {lead.c_str(), 10, 0, 70000, 1, 1},
        {"+7", 1, 0, 70000, 1, 7},
        {"12", 1, 0, -70000, 0, 0},
        {"9.99", 3, 2, 70000, 1, 999},
        {"1.5", 5, 3, 70000, 1, 1500},
        {"-", 5, 0, -70000, 0, 0},
        {".", 5, 2, -70000, 0, 0},
        {".25", 5, 2, 70000, 1, 25},
        {"1", 5, 6, -70000, 0, 0},
        {"1", 54, 0, -70000, 0, 0},
        {"5", 5, -2, -70000, 0, 0},
        {"12a", 5, 0, -70000, 0, 0},
        // 53 digits do not fit in 16 bytes: refused, not wrapped.
        {"99999999999999999999999999999999999999999999999999999", 53, 0, -70000, 0, 0},
        {"340282366920938463463374607431768211455", 0, 0, 70000, 1, UINT64_MAX},
        {"340282366920938463463374607431768211456", 0, 0, -70000, 0, 0},
        // 128 * 10^35 needs 16 bytes, but precision 36 prints from 15.
        {"128", 36, 35, -70000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " p" + std::to_string(c.p) + " s" + std::to_string(c.s));
        // Precision and scale are inputs that the parser reads from the struct. Sign 2 and
        // 0xABCDEF are markers that no successful case produces, so the failure branch can tell
        // that sign and magnitude were left alone.
        vexa_numeric_struct n = make_num(c.p, c.s, 2, 0xABCDEF);
        ASSERT_EQ(vexa_string_to_numeric(c.text, VSQL_NTS, &n), c.rc);
        if (c.rc == 70000) {
            EXPECT_EQ(n.sign, c.sign);
            // `c.mag` has only 64 bits and cannot hold 2^128 - 1. The one successful case with 39
            // characters is therefore recognised by its length and compared with all bits set.
            if (std::string(c.text).size() == 39) {
                EXPECT_EQ(mag_of(n), ~static_cast<unsigned __int128>(0));
            } else {
                EXPECT_EQ(mag_of(n), c.mag);
            }
        } else {
            EXPECT_EQ(n.sign, 2);
            EXPECT_EQ(mag_of(n), 0xABCDEFu);
        }
    }
    vexa_numeric_struct n = make_num(36, 35, 1, 0);
    // Counterpart of the refused "128": 12 * 10^35 is 1.2 * 10^36, just below 2^120 (about 1.33 *
    // 10^36), so it still fits in 15 bytes.
    ASSERT_EQ(vexa_string_to_numeric("12", VSQL_NTS, &n), 70000);
    char text[VEXA_NUMERIC_TEXT_MAX];
    ASSERT_EQ(vexa_numeric_to_string(&n, text), 70000);
    EXPECT_EQ(std::string(text), "12." + std::string(35, '0'));
    n = make_num(0, 0, 1, 0);
    ASSERT_EQ(vexa_string_to_numeric("12", 2, &n), 70000);
    // Parsing turns precision 0 into 53, whereas printing turns it into 38. The 53 stays in `n`
    // for the calls that follow.
    EXPECT_EQ(n.precision, 53);
    // A length of 0 counts as empty text and is refused, whatever the pointer refers to.
    EXPECT_EQ(vexa_string_to_numeric("12", 0, &n), -70000);
    // An explicit length stops before what follows.
    EXPECT_EQ(vexa_string_to_numeric("123x", 3, &n), 70000);
    EXPECT_EQ(mag_of(n), 123u);
}

// Text -> NUMERIC -> text gives the digits back for every precision and scale.
TEST(vexa_pub_num, RoundTrip)
{
    // The fixed seed gives the same 3000 cases on each run, so a failure can be repeated.
    std::mt19937_64 rng(20241221);
    for (int i = 0; i < 3000; i++) {
        // Precision runs from 1 to 38 and scale from 0 to the precision. Even 38 nines stay below
        // 2^128, so no generated value can be refused for its size.
        int p = 1 + static_cast<int>(rng() % 38);
        int s = static_cast<int>(rng() % (p + 1));
        int int_digits = p - s;
        std::string text = (rng() & 1) ? "-" : "";
        std::string int_part;
        for (int k = 0; k < int_digits; k++) {
            int_part += static_cast<char>('0' + rng() % 10);
        }
        // The printed form has no leading zeros, so the expected text must not have them either:
        // "007" becomes "7". If only zeros were drawn, or no integer digits because the scale
        // equals the precision, a single "0" remains.
        size_t nz = int_part.find_first_not_of('0');
        int_part = nz == std::string::npos ? "0" : int_part.substr(nz);
        text += int_part;
        if (s > 0) {
            text += '.';
            for (int k = 0; k < s; k++) {
                text += static_cast<char>('0' + rng() % 10);
            }
        }
        SCOPED_TRACE(text + " p" + std::to_string(p) + " s" + std::to_string(s));
        vexa_numeric_struct n = make_num(static_cast<uint8_t>(p), static_cast<int8_t>(s), 1, 0);
        ASSERT_EQ(vexa_string_to_numeric(text.c_str(), VSQL_NTS, &n), 70000);
        char buf[VEXA_NUMERIC_TEXT_MAX];
        ASSERT_EQ(vexa_numeric_to_string(&n, buf), 70000);
        // Compares the sign as well. A drawn "-0.00" needs no special treatment because a zero
        // keeps its minus sign in both directions.
        EXPECT_EQ(std::string(buf), text);
    }
}

TEST(vexa_pub_num, Reals)
{
    struct Case {
        bool dbl;
        int32_t mode;
        char dec;
        double v;
        const char* text;
    };
    // In mode 1, 1 and 1.5 stay plain while 0.25 and 100 take an exponent, with at least one
    // decimal in the mantissa ("1.0E+02"). Mode 0 keeps six significant digits, so -1.234567e+38
    // ends in 23457. `dec` replaces the point in either mode. A null text means that only the
    // returned length is checked.
    const Case cases[] = {
        {true, 1, ',', 0.5, "5,0E-01"},
        {true, 1, '.', 100, "1.0E+02"},
        {true, 1, '.', 1, "1"},
        {true, 1, '.', 1.5, "1.5"},
        {true, 1, '.', 1e10, "1.0E+10"},
        {true, 1, '.', 1.5e-5, "1.5E-05"},
        {true, 1, '.', 0, "0"},
        {false, 1, '.', 0.25, "2.5E-01"},
        {false, 0, '.', -1.234567e+38, "-1.23457e+38"},
        {true, 0, ',', 2.5, "2,5"},
        {true, 0, '.', 100000, "100000"},
        {true, 0, '.', NAN, "Nan"},
        {true, 1, '.', INFINITY, "Inf"},
        {false, 2, '.', -INFINITY, "-Inf"},
        {true, 2, '.', 0.1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.v));
        char buf[64];
        int32_t n =
            c.dbl ? vexa_double_to_char(c.mode, buf, sizeof(buf), c.dec, c.v)
                  : vexa_float_to_char(c.mode, buf, sizeof(buf), c.dec, static_cast<float>(c.v));
        // The return value is the length of the text without its terminator.
        EXPECT_EQ(n, static_cast<int32_t>(strlen(buf)));
        if (c.text != nullptr) {
            EXPECT_STREQ(buf, c.text);
        }
    }
    // Mode 2 is the shortest text that reads back to the same value.
    for (double v : {0.1, 1.0 / 3, 123456789.125, 5e-324, -2.5e300}) {
        char buf[64];
        vexa_double_to_char(2, buf, sizeof(buf), '.', v);
        // The comparison is exact, without tolerance: a text that is one digit too short would
        // read back as a neighbouring double. 5e-324 is the smallest positive double.
        EXPECT_EQ(strtod(buf, nullptr), v) << buf;
    }
    // The buffer bounds the text.
    char small[4];
    // Four bytes leave room for three characters and the terminator. The result is the length
    // actually written, not the length the full text would need, as `snprintf` would report.
    EXPECT_EQ(vexa_double_to_char(0, small, sizeof(small), '.', 123456), 3);
    EXPECT_STREQ(small, "123");
    EXPECT_EQ(vexa_double_to_char(0, small, 0, '.', 1), 0);

    // Only a nonzero digit behind the point counts as a fraction, and only within the given
    // length: six characters of "12.0001" end before the 1.
    EXPECT_EQ(vexa_has_dec_fraction("12.000", 6), 0);
    EXPECT_EQ(vexa_has_dec_fraction("12.0001", 7), 1);
    EXPECT_EQ(vexa_has_dec_fraction("12.0001", 6), 0);
    EXPECT_EQ(vexa_has_dec_fraction("120", 3), 0);
    EXPECT_EQ(vexa_is_valid_num_str("0123", 4), 1);
    EXPECT_EQ(vexa_is_valid_num_str("01a3", 4), 0);
    EXPECT_EQ(vexa_is_valid_num_str("", 0), 0);
}

TEST(vexa_pub_bin, Hex)
{
    const uint8_t bytes[] = {0x0A, 0xBC, 0xFF};
    struct Out {
        int64_t size;
        int32_t term;
        int32_t rc;
        const char* text;
    };
    // Output consists of whole digit pairs. Five bytes without a terminator thus hold "0ABC", and
    // six with one hold the same, because the third pair would leave no room for the terminator.
    // Code 70004 reports the cut.
    const Out outs[] = {{7, 1, 70000, "0ABCFF"}, {6, 1, 70004, "0ABC"}, {6, 0, 70000, "0ABCFF"},
                        {5, 0, 70004, "0ABC"},   {1, 1, 70004, ""},     {0, 0, 70004, ""}};
    for (const auto& o : outs) {
        SCOPED_TRACE(o.size);
        char buf[8];
        memset(buf, '#', sizeof(buf));
        int64_t len = -5;
        EXPECT_EQ(vexa_binary_to_char(bytes, 3, buf, o.size, o.term, &len), o.rc);
        EXPECT_EQ(len, static_cast<int64_t>(strlen(o.text)));
        // Built from the length, because without `term` the text has no terminator.
        EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), o.text);
        // The byte just past the stated size must keep its marker. The largest size is 7, so the
        // index stays inside the 8-byte buffer.
        EXPECT_EQ(buf[o.size], '#');
    }
    struct In {
        const char* text;
        int64_t size;
        int32_t rc;
        std::vector<uint8_t> bytes;
    };
    // With an odd number of digits the first one stands alone as a low half: "0xABC" gives 0A BC.
    // The prefix is optional, and on its own it yields zero bytes and success. A bad digit makes
    // the count 0 even when good pairs precede it, as in "12 4".
    const In ins[] = {
        {"0xABC", 2, 70000, {0x0A, 0xBC}},
        {"0xABC", 1, 70004, {0x0A}},
        {"abcd", 4, 70000, {0xAB, 0xCD}},
        {"0X1", 4, 70000, {0x01}},
        {"0x", 4, 70000, {}},
        {"", 4, 70000, {}},
        {"0xG1", 4, -70014, {}},
        {"12 4", 4, -70014, {}},
        {"1234", 0, 70004, {}},
        {"", 0, 70000, {}},
    };
    for (const auto& c : ins) {
        SCOPED_TRACE(c.text);
        uint8_t buf[8];
        memset(buf, 0xEE, sizeof(buf));
        int64_t count = -5;
        EXPECT_EQ(vexa_char_to_binary(c.text, VSQL_NTS, buf, c.size, &count), c.rc);
        EXPECT_EQ(count, static_cast<int64_t>(c.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + count), c.bytes);
        EXPECT_EQ(buf[c.size], 0xEE);
    }
}

TEST(vexa_pub_dt, DefaultForms)
{
    char buf[VEXA_DT_TEXT_MAX];
    // The fraction is in billionths of a second and is printed with six digits, so 1000000 becomes
    // ".001000".
    vexa_timestamp_struct ts{2024, 2, 29, 10, 0, 0, 1000000};
    ASSERT_EQ(vexa_ctimestamp_to_char(&ts, nullptr, buf), 70000);
    EXPECT_STREQ(buf, "2024-02-29 10:00:00.001000");
    // 29 February passes above for 2024 but is refused here, since 2023 is not a leap year.
    vexa_date_struct d{2023, 2, 29};
    EXPECT_EQ(vexa_cdate_to_char(&d, nullptr, buf), -70016);
    d = {-4712, 1, 1};
    ASSERT_EQ(vexa_cdate_to_char(&d, nullptr, buf), 70000);
    EXPECT_STREQ(buf, "-4712-01-01");
    d = {2024, 13, 1};
    EXPECT_EQ(vexa_cdate_to_char(&d, nullptr, buf), -70016);
    vexa_time_struct t{23, 59, 59};
    ASSERT_EQ(vexa_ctime_to_char(&t, nullptr, buf), 70000);
    EXPECT_STREQ(buf, "23:59:59");
    t = {24, 0, 0};
    EXPECT_EQ(vexa_ctime_to_char(&t, nullptr, buf), -70016);
    // Only the fraction changes in a timestamp that printed correctly before, so the refusal must
    // come from it; 999999999 is the largest value below one second.
    ts.fraction = 1000000000;
    EXPECT_EQ(vexa_ctimestamp_to_char(&ts, nullptr, buf), -70016);
    ts = {2023, 4, 31, 0, 0, 0, 0};
    EXPECT_EQ(vexa_ctimestamp_to_char(&ts, nullptr, buf), -70016);

    // The second argument is how many of the nine fraction digits to keep, counted from the left:
    // 3 leaves 123, and 0 leaves nothing.
    EXPECT_EQ(vexa_trunc_msec(123456789, 3), 123u);
    EXPECT_EQ(vexa_trunc_msec(123456789, 9), 123456789u);
    EXPECT_EQ(vexa_trunc_msec(123456789, 0), 0u);
}

TEST(vexa_pub_dt, Intervals)
{
    struct Case {
        int32_t kind;
        int16_t sign;
        uint32_t f[5];
        int32_t rc;
        const char* text;
    };
    // For day-time kinds the slots of `f` are day, hour, minute, second and fraction; for kinds 1,
    // 2 and 7 they are year and month. Padding of the leading field depends on the kind: hour to
    // minute prints "5:06", but hour to second prints "05:06:07". 4000000000 days exceeds a signed
    // 32-bit value, so the field must be printed as unsigned. Kinds outside 1 to 13 are refused.
    const Case cases[] = {
        {10, 1, {3, 4, 5, 6, 7000}, 70000, "interval -'3 04:05:06.000007' day to second"},
        {1, 0, {5, 0}, 70000, "interval '5' year"},
        {2, 1, {0, 11}, 70000, "interval -'11' month"},
        {7, 0, {2, 3}, 70000, "interval '2-3' year to month"},
        {6, 0, {0, 0, 0, 9, 500000000}, 70000, "interval '9.500000' second"},
        {8, 0, {1, 2}, 70000, "interval '1 02' day to hour"},
        {9, 0, {1, 2, 3}, 70000, "interval '1 02:03' day to minute"},
        {11, 0, {0, 5, 6}, 70000, "interval '5:06' hour to minute"},
        {12, 0, {0, 5, 6, 7, 0}, 70000, "interval '05:06:07.000000' hour to second"},
        {13, 1, {0, 0, 6, 7, 1000}, 70000, "interval -'06:07.000001' minute to second"},
        {4, 0, {0, 23}, 70000, "interval '23' hour"},
        {5, 0, {0, 0, 59}, 70000, "interval '59' minute"},
        {3, 0, {4000000000u}, 70000, "interval '4000000000' day"},
        {10, 0, {0, 0, 0, 0, 1000000000}, -70012, nullptr},
        {0, 0, {}, -70010, nullptr},
        {14, 0, {}, -70010, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        vexa_interval_struct iv{};
        iv.interval_type = c.kind;
        iv.interval_sign = c.sign;
        if (c.kind == 1 || c.kind == 2 || c.kind == 7) {
            iv.intval.year_month = {c.f[0], c.f[1]};
        } else {
            iv.intval.day_second = {c.f[0], c.f[1], c.f[2], c.f[3], c.f[4]};
        }
        char buf[128];
        ASSERT_EQ(vexa_cinterval_to_char(&iv, buf), c.rc);
        if (c.text != nullptr) {
            EXPECT_STREQ(buf, c.text);
        }
    }
}

// ---------------------------------------------------------------- text tools

TEST(vexa_pub_str, BoundedCopies)
{
    struct Case {
        const char* text;
        int64_t len, size, cap;
        int32_t term;
        int64_t n;
        int32_t code;
        const char* out;
    };
    // Length -3 reads up to the terminator. A nonzero `cap` lowers the usable size and includes
    // the terminator, so cap 3 leaves "ab". An empty text into size 0 succeeds without `term`, but
    // reports 70004 with it, since the terminator itself finds no room. A null source gives 0 and
    // success.
    const Case cases[] = {
        {"abcdef", -3, 4, 0, 1, 3, 70004, "abc"}, {"abcdef", -3, 4, 0, 0, 4, 70004, "abcd"},
        {"abc", -3, 4, 0, 1, 3, 70000, "abc"},    {"abcd", -3, 4, 0, 0, 4, 70000, "abcd"},
        {"abcd", -3, 4, 0, 1, 3, 70004, "abc"},   {"abcdef", -3, 8, 3, 1, 2, 70004, "ab"},
        {"abcdef", 2, 8, 0, 1, 2, 70000, "ab"},   {"abc", -3, 0, 0, 0, 0, 70004, ""},
        {"", -3, 0, 0, 0, 0, 70000, ""},          {"", -3, 0, 0, 1, 0, 70004, ""},
        {nullptr, 5, 4, 0, 1, 0, 70000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "null");
        char buf[9];
        memset(buf, '#', sizeof(buf));
        int32_t code = 0;
        EXPECT_EQ(vexa_strcpy_n(buf, c.size, c.text, c.len, c.cap, c.term, &code), c.n);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(c.n)), c.out);
        if (c.term && c.size > 0 && c.text != nullptr) {
            EXPECT_EQ(buf[c.n], '\0');
        }
        EXPECT_EQ(buf[c.size], '#');
    }
    char buf[4];
    int32_t code;
    // The byte form does not stop at zero bytes: of the five source bytes the first four are
    // copied, embedded zeros included, and the fifth is reported as cut.
    EXPECT_EQ(vexa_strcpy_n_bytes(buf, 4, "a\0b\0c", 5, 0, &code), 4);
    EXPECT_EQ(code, 70004);
    EXPECT_EQ(memcmp(buf, "a\0b\0", 4), 0);
}

TEST(vexa_pub_str, CharacterCopies)
{
    // UTF-8 (1): "a", a two-byte, a three-byte character, then a cut lead byte.
    const char text[] = "a\xC3\xA9\xE4\xB8\xAD\xE4";
    struct Case {
        int64_t len, size, max_chars;
        int32_t term;
        int64_t n;
        int32_t code;
        int64_t next, chars;
    };
    // Characters are never split: size 6 with a terminator leaves five bytes, so the three-byte
    // character is dropped and 3 bytes are copied. Stopping at `max_chars` is not a truncation and
    // returns 70000, with `next` showing where to continue. A cut character gives -70037, yet the
    // whole characters before it are still copied and counted.
    const Case cases[] = {
        {6, 16, 0, 1, 6, 70000, 6, 3},  {6, 6, 0, 1, 3, 70004, 3, 2},
        {6, 6, 0, 0, 6, 70000, 6, 3},   {6, 16, 2, 1, 3, 70000, 3, 2},
        {7, 16, 0, 1, 6, -70037, 6, 3}, {2, 16, 0, 0, 1, -70037, 1, 1},
        {6, 0, 0, 1, 0, 70004, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.len) + "/" + std::to_string(c.size));
        char buf[17];
        memset(buf, '#', sizeof(buf));
        int32_t code;
        int64_t next, chars;
        EXPECT_EQ(vexa_strcpy_n_chars(buf, c.size, text, c.len, c.max_chars, 1, c.term, &code,
                                      &next, &chars),
                  c.n);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(chars, c.chars);
        EXPECT_EQ(memcmp(buf, text, static_cast<size_t>(c.n)), 0);
        EXPECT_EQ(buf[c.size], '#');
    }
    int64_t chars, bytes;
    EXPECT_EQ(vexa_cacl_chars(text, 6, 1, &chars, &bytes), 70000);
    EXPECT_EQ(chars, 3);
    EXPECT_EQ(vexa_cacl_chars(text, 7, 1, &chars, &bytes), -70037);
    EXPECT_EQ(chars, 3);
    EXPECT_EQ(bytes, 6);
    EXPECT_EQ(vexa_cacl_chars(nullptr, 7, 1, &chars, &bytes), -70037);
    // On the same input this variant returns 0 where `vexa_cacl_chars` returns the error code.
    EXPECT_EQ(vexa_calc_chars_len(text, 7, 1, &chars, &bytes), 0);
    // GBK (2): a lead byte as the last byte is a cut character, not a read past it.
    const char gbk[] = {'x', '\xB0', '\xA1', '\xB0'};
    EXPECT_EQ(vexa_cacl_chars(gbk, 4, 2, &chars, &bytes), -70037);
    EXPECT_EQ(chars, 2);
    EXPECT_EQ(bytes, 3);
    // GB18030 (10): the same at the end of the length.
    EXPECT_EQ(vexa_cacl_chars(gbk, 4, 10, &chars, &bytes), -70037);
    EXPECT_EQ(bytes, 3);
}

TEST(vexa_pub_str, Trims)
{
    char t1[] = "\a\t\r\n  ab c ";
    // The result is the length that remains, not the number removed: six characters go and "ab c "
    // has five. The text is moved in place, so the array must be writable.
    EXPECT_EQ(vexa_ltrim(t1, VSQL_NTS), 5);
    EXPECT_STREQ(t1, "ab c ");
    char t2[] = "  xy####";
    EXPECT_EQ(vexa_ltrim(t2, 4), 2);
    EXPECT_EQ(std::string(t2, 2), "xy");

    char buf[8];
    int64_t n = -1;
    EXPECT_EQ(vexa_trim("  ab c  ", VSQL_NTS, buf, sizeof(buf), &n), 1);
    EXPECT_STREQ(buf, "ab c");
    EXPECT_EQ(n, 4);
    EXPECT_EQ(vexa_trim("    ", 4, buf, sizeof(buf), &n), 1);
    EXPECT_STREQ(buf, "");
    memset(buf, '#', sizeof(buf));
    // The trimmed "abcd" needs five bytes with its terminator. With four the call returns 0, sets
    // the length to 0 and leaves the buffer untouched instead of cutting the text.
    EXPECT_EQ(vexa_trim(" abcd ", VSQL_NTS, buf, 4, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(buf[0], '#');
    // `vexa_trim` removes spaces only and keeps the tab, unlike `vexa_ltrim` above.
    EXPECT_EQ(vexa_trim("\tab", VSQL_NTS, buf, sizeof(buf), &n), 1);
    EXPECT_STREQ(buf, "\tab");

    EXPECT_EQ(vexa_is_str_empty("   ", VSQL_NTS), 1);
    EXPECT_EQ(vexa_is_str_empty("x", 0), 1);
    EXPECT_EQ(vexa_is_str_empty(" x", VSQL_NTS), 0);

    char f[6] = "abcde";
    // The arguments are a start and an end index, the end excluded: 1 to 4 blanks three characters
    // and keeps the "e". A start past the end, as in the next call, changes nothing.
    vexa_fill_space(f, 1, 4);
    EXPECT_STREQ(f, "a   e");
    vexa_fill_space(f, 4, 2);
    EXPECT_STREQ(f, "a   e");
}

}  // namespace
