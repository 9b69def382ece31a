// Application values into server CHAR and VARCHAR.
#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <string>

#include "test_cvt_util.h"

namespace {

// Feeds C values through cvt_run into server CHAR (1) and VARCHAR (2) and checks the return code,
// the bytes written and the source consumed. Two tables drive the text and printed-value tests: a
// row holds a source, a target type and length and the expected result, and a loop turns it into a
// context and one call. Several other tests keep one context and change its fields between calls,
// so the order of their statements matters. Success is 70000, and -70005 means that the result
// fits neither by cutting blanks nor as it is.
constexpr int32_t kChar = 1;
constexpr int32_t kVarchar = 2;

// One row of text input. src becomes a std::string built from a C literal, so it would end at an
// embedded NUL, and its size() is the byte length passed to the conversion.
struct TextCase {
    const char* name;
    std::string src;
    // A prec of 0 stands for a type without a declared length: CHAR then gets no padding, as "AB"
    // staying "AB" shows.
    int32_t dtype, prec;
    // Passed to cvt_ctx in this order. The rows use 1 for UTF-8, 2 for GBK and 10 for GB18030, and
    // mode has to match the pair: 0 for equal pages, 1 for 1 to 2, 2 for 2 to 1, 3 for 2 to 10.
    int32_t local, server, mode;
    uint8_t chr_trunc, space_trunc;
    // Exact size of the destination. No terminator is added, so four bytes hold "ABCD" completely.
    uint64_t dst_size;
    int32_t rc;
    std::string text;
};

// Lengths are counted in server bytes, after conversion. One GBK character of two bytes becomes
// three in UTF-8, so CHAR(4) adds a single blank; two of them become six and fail VARCHAR(4),
// although the source has just four bytes. Literals are split before "A" because a hex escape
// would otherwise take the A as another hex digit.
const TextCase kText[] = {
    {"pads CHAR", "ABC", kChar, 5, 1, 1, 0, 1, 1, 64, 70000, "ABC  "},
    {"VARCHAR keeps length", "ABC", kVarchar, 5, 1, 1, 0, 1, 1, 64, 70000, "ABC"},
    {"excess blanks cut", "ABC   ", kVarchar, 3, 1, 1, 0, 1, 1, 64, 70000, "ABC"},
    {"excess blanks kept off", "ABC   ", kVarchar, 3, 1, 1, 0, 1, 0, 64, -70005, ""},
    {"excess text", "ABCD", kVarchar, 3, 1, 1, 0, 1, 1, 64, -70005, ""},
    {"CHAR cut to length", "AB   ", kChar, 2, 1, 1, 0, 1, 1, 64, 70000, "AB"},
    {"CHAR excess blanks kept off", "AB   ", kChar, 2, 1, 1, 0, 1, 0, 64, -70005, ""},
    {"CHAR without length", "AB", kChar, 0, 1, 1, 0, 1, 1, 64, 70000, "AB"},
    {"text longer than destination", "ABCDEF", kVarchar, 0, 1, 1, 0, 1, 1, 4, -70005, ""},
    {"padding longer than destination", "AB", kChar, 10, 1, 1, 0, 1, 1, 5, -70005, ""},
    {"exact destination", "ABCD", kChar, 4, 1, 1, 0, 1, 1, 4, 70000, "ABCD"},
    // UTF-8 application, GBK server.
    {"UTF-8 to GBK",
     "\xE4\xB8\xAD"
     "A",
     kVarchar, 10, 1, 2, 1, 1, 1, 64, 70000,
     "\xD6\xD0"
     "A"},
    {"UTF-8 cut character dropped", "A\xE4\xB8", kVarchar, 10, 1, 2, 1, 1, 1, 64, 70000, "A"},
    {"UTF-8 to GBK, full", "\xE4\xB8\xAD\xE4\xB8\xAD", kVarchar, 10, 1, 2, 1, 1, 1, 3, -70005, ""},
    // GBK application, UTF-8 server.
    {"GBK to UTF-8", "\xD6\xD0", kChar, 4, 2, 1, 2, 1, 1, 64, 70000, "\xE4\xB8\xAD "},
    {"GBK to UTF-8 over length", "\xD6\xD0\xD6\xD0", kVarchar, 4, 2, 1, 2, 1, 1, 64, -70005, ""},
    // GBK application, GB18030 server: a lone lead byte at the end.
    {"GBK lead byte dropped", "A\x81", kVarchar, 10, 2, 10, 3, 1, 1, 64, 70000, "A"},
    {"GBK lead byte kept", "A\x81", kVarchar, 10, 2, 10, 3, 0, 1, 64, 70000, "A\x81"},
    {"GBK 0x80 to GB18030", "\x80", kVarchar, 10, 2, 10, 3, 1, 1, 64, 70000, "\xA2\xE3"},
    // Same code pages: bytes pass, a cut character only with char_trunc 0.
    {"copy drops cut character", "A\xD6", kVarchar, 10, 2, 2, 0, 1, 1, 64, 70000, "A"},
    {"copy keeps cut character", "A\xD6", kVarchar, 10, 2, 2, 0, 0, 1, 64, 70000, "A\xD6"},
    {"copy of whole GBK", "\xD6\xD0", kVarchar, 2, 2, 2, 0, 1, 1, 64, 70000, "\xD6\xD0"},
};

TEST(CvtChar, Text)
{
    for (const TextCase& c : kText) {
        SCOPED_TRACE(c.name);
        vexa_zone_info zi = cvt_ctx(c.local, c.server, c.mode);
        // Set after cvt_ctx, which turns both flags on; the rows with 0 depend on this override.
        zi.chr_trunc = c.chr_trunc;
        zi.space_trunc = c.space_trunc;
        CvtOut o = cvt_run(c.src.data(), static_cast<int64_t>(c.src.size()), VSQL_C_NCHAR, c.dtype,
                           c.prec, zi, c.dst_size);
        EXPECT_EQ(o.rc, c.rc);
        // The whole source counts as consumed even when part of it is not sent: "A\xE4\xB8" yields
        // one byte but consumes three.
        if (c.rc == 70000) {
            EXPECT_EQ(o.text, c.text);
            EXPECT_EQ(o.consumed, c.src.size());
        } else {
            // cvt_run presets the counter to 99, so a zero here shows that the conversion itself
            // cleared it on failure.
            EXPECT_EQ(o.written, 0u);
        }
    }
}

// Without a declared length the limit is the longest character value.
TEST(CvtChar, NoDeclaredLength)
{
    for (int32_t dtype : {kChar, kVarchar}) {
        SCOPED_TRACE(dtype);
        // Built anew for each type, because the end of the loop body switches space_trunc off.
        vexa_zone_info zi = cvt_ctx();
        std::string s(VEXA_CHR_MAX_LEN, 'x');
        // The 40000-byte destination must stay larger than the limit, otherwise a -70005 below
        // could come from the buffer and not from the length check.
        CvtOut o =
            cvt_run(s.data(), static_cast<int64_t>(s.size()), VSQL_C_NCHAR, dtype, 0, zi, 40000);
        EXPECT_EQ(o.rc, 70000);
        EXPECT_EQ(o.written, static_cast<uint64_t>(VEXA_CHR_MAX_LEN));
        // One character over the limit that is not a blank cannot be cut, so the value is refused.
        std::string longer = s + "y";
        o = cvt_run(longer.data(), static_cast<int64_t>(longer.size()), VSQL_C_NCHAR, dtype, 0, zi,
                    40000);
        EXPECT_EQ(o.rc, -70005);
        // Three blanks over the limit are cut, which brings the value back to exactly
        // VEXA_CHR_MAX_LEN bytes.
        std::string blanks = s + "   ";
        o = cvt_run(blanks.data(), static_cast<int64_t>(blanks.size()), VSQL_C_NCHAR, dtype, 0, zi,
                    40000);
        EXPECT_EQ(o.rc, 70000);
        EXPECT_EQ(o.written, static_cast<uint64_t>(VEXA_CHR_MAX_LEN));
        // The same blanks are refused once cutting is off. This step comes last since zi stays
        // changed.
        zi.space_trunc = 0;
        o = cvt_run(blanks.data(), static_cast<int64_t>(blanks.size()), VSQL_C_NCHAR, dtype, 0, zi,
                    40000);
        EXPECT_EQ(o.rc, -70005);
    }
}

TEST(CvtChar, Utf16)
{
    const char16_t text[] = u"\u4E2DA";  // 中A
    vexa_zone_info zi = cvt_ctx(PG_UTF8, PG_GBK, 1);
    // cvt_ctx copies the local code page into app_code; replacing only app_code makes the source
    // UTF-16 while local_code remains UTF-8.
    zi.app_code = PG_UTF16;
    // The length is in bytes: 4 covers the two characters and leaves out the array's terminator.
    // In GBK they take 2 + 1 bytes, so CHAR(4) receives one blank.
    CvtOut o = cvt_run(text, 4, VSQL_C_NCHAR, kChar, 4, zi);
    ASSERT_EQ(o.rc, 70000);
    EXPECT_EQ(o.text, "\xD6\xD0"
                      "A ");
    EXPECT_EQ(o.consumed, 2u);  // characters, not bytes
    EXPECT_EQ(o.total, 4u);
    // VSQL_C_DEFAULT has to read this source as the same text; VARCHAR leaves out the padding.
    o = cvt_run(text, 4, VSQL_C_DEFAULT, kVarchar, 4, zi);
    EXPECT_EQ(o.text, "\xD6\xD0"
                      "A");
    // An odd byte count ends inside a character.
    o = cvt_run(text, 3, VSQL_C_NCHAR, kVarchar, 4, zi);
    EXPECT_EQ(o.rc, -70013);
    EXPECT_EQ(o.consumed, 0u);
    // The result needs three bytes. Here the two-byte destination refuses it, and in the next call
    // the declared length of 2 does, with 64 bytes available.
    o = cvt_run(text, 4, VSQL_C_NCHAR, kVarchar, 4, zi, 2);
    EXPECT_EQ(o.rc, -70005);
    o = cvt_run(text, 4, VSQL_C_NCHAR, kVarchar, 2, zi);
    EXPECT_EQ(o.rc, -70005);
    // A server code page that UTF-16 text cannot be turned into.
    zi.code.svr_code = PG_SQL_ASCII;
    o = cvt_run(text, 4, VSQL_C_NCHAR, kVarchar, 4, zi);
    EXPECT_EQ(o.rc, -70013);
}

// Values printed as text: one source per row, the buffer holding its C layout.
struct PrintCase {
    const char* name;
    int16_t ctype;
    std::string value;  // the application buffer's bytes
    // As in the text rows, a prec of 0 means no declared length.
    int32_t dtype, prec;
    int32_t rc;
    std::string text;
    // Rows that leave this out get 64 bytes. A row sets 4 to show that the five digits of 12345
    // are refused by the buffer alone.
    uint64_t dst_size = 64;
};

template <typename T>
std::string
raw(T v)
{
    // Copies the object's bytes with an explicit length, so zero bytes inside the value survive. T
    // must be a plain type without pointers to owned data, since only its own bytes are kept.
    return std::string(reinterpret_cast<const char*>(&v), sizeof(v));
}

// The default kind 10 is day to second. A sign of 1 makes the interval negative, and frac counts
// nanoseconds: 500000000 prints as .500000.
vexa_interval_struct
day_to_second(int16_t sign, uint32_t d, uint32_t h, uint32_t mi, uint32_t s, uint32_t frac,
              int32_t kind = 10)
{
    // Zeroed first so that bytes not assigned below have a known value when raw copies the
    // structure.
    vexa_interval_struct iv{};
    iv.interval_type = kind;
    iv.interval_sign = sign;
    iv.intval.day_second = {d, h, mi, s, frac};
    return iv;
}

// The value is mag divided by ten to the power of scale, with sign 1 for positive and 0 for
// negative: (5, 2, 1, 5) is 0.05 and (3, 1, 0, 125) is -12.5.
vexa_numeric_struct
numeric(uint8_t prec, int8_t scale, uint8_t sign, uint64_t mag)
{
    vexa_numeric_struct n{};
    n.precision = prec;
    n.scale = scale;
    n.sign = sign;
    // Fills the first eight bytes of val in host order; the rest stay zero from the initializer.
    // On a little-endian host the lowest byte comes first.
    memcpy(n.val, &mag, sizeof(mag));
    return n;
}

// Limits are tested from both sides: the minimum SLONG has 11 characters, so CHAR(11) takes it and
// CHAR(10) gives -70005. Invalid content has codes of its own, such as -70016 for 30 February or
// hour 24. A fraction must stay below 10^9 nanoseconds; a timestamp beyond that gives -70016, an
// interval -70012. CHAR pads printed values just as it pads text.
const PrintCase kPrint[] = {
    {"SLONG min in CHAR(11)", VSQL_C_SLONG, raw<int32_t>(INT32_MIN), kChar, 11, 70000,
     "-2147483648"},
    {"SLONG min in CHAR(10)", VSQL_C_SLONG, raw<int32_t>(INT32_MIN), kChar, 10, -70005, ""},
    {"SLONG in CHAR(0)", VSQL_C_SLONG, raw<int32_t>(-12), kChar, 0, 70000, "-12"},
    {"SLONG in VARCHAR(0)", VSQL_C_SLONG, raw<int32_t>(123), kVarchar, 0, 70000, "123"},
    {"SLONG beyond destination", VSQL_C_SLONG, raw<int32_t>(12345), kVarchar, 0, -70005, "", 4},
    {"SSHORT 0 in VARCHAR(1)", VSQL_C_SSHORT, raw<int16_t>(0), kVarchar, 1, 70000, "0"},
    {"USHORT max", VSQL_C_USHORT, raw<uint16_t>(65535), kChar, 6, 70000, "65535 "},
    {"STINYINT min", VSQL_C_STINYINT, raw<int8_t>(-128), kVarchar, 4, 70000, "-128"},
    {"UTINYINT max", VSQL_C_UTINYINT, raw<uint8_t>(255), kVarchar, 2, -70005, ""},
    {"ULONG below 2^31", VSQL_C_ULONG, raw<uint32_t>(2147483647u), kVarchar, 10, 70000,
     "2147483647"},
    {"ULONG max", VSQL_C_ULONG, raw<uint32_t>(4294967295u), kVarchar, 10, 70000, "4294967295"},
    {"ULONG max, too long", VSQL_C_ULONG, raw<uint32_t>(4294967295u), kVarchar, 9, -70005, ""},
    {"SBIGINT min", VSQL_C_SBIGINT, raw<int64_t>(INT64_MIN), kVarchar, 20, 70000,
     "-9223372036854775808"},
    {"SBIGINT min, too long", VSQL_C_SBIGINT, raw<int64_t>(INT64_MIN), kChar, 19, -70005, ""},
    {"UBIGINT max in CHAR(0)", VSQL_C_UBIGINT, raw<uint64_t>(UINT64_MAX), kChar, 0, 70000,
     "18446744073709551615"},
    {"DOUBLE 150", VSQL_C_DOUBLE, raw<double>(150), kVarchar, 20, 70000, "1.5E+02"},
    {"DOUBLE 100", VSQL_C_DOUBLE, raw<double>(100), kVarchar, 20, 70000, "1.0E+02"},
    {"DOUBLE 1.5", VSQL_C_DOUBLE, raw<double>(1.5), kChar, 4, 70000, "1.5 "},
    {"DOUBLE 1", VSQL_C_DOUBLE, raw<double>(1), kVarchar, 20, 70000, "1"},
    {"FLOAT NaN in VARCHAR(2)", VSQL_C_FLOAT, raw<float>(NAN), kVarchar, 2, -70005, ""},
    {"FLOAT NaN in VARCHAR(3)", VSQL_C_FLOAT, raw<float>(NAN), kVarchar, 3, 70000, "Nan"},
    {"DOUBLE -inf", VSQL_C_DOUBLE, raw<double>(-INFINITY), kVarchar, 0, 70000, "-Inf"},
    {"FLOAT 0.3, seven digits", VSQL_C_FLOAT, raw<float>(0.3f), kVarchar, 20, 70000,
     "3.0000001E-01"},
    {"BIT 1", VSQL_C_BIT, raw<uint8_t>(1), kVarchar, 5, 70000, "1"},
    {"BIT 7 in CHAR(3)", VSQL_C_BIT, raw<uint8_t>(7), kChar, 3, 70000, "1  "},
    {"BIT 0", VSQL_C_BIT, raw<uint8_t>(0), kVarchar, 0, 70000, "0"},
    {"DATE leap day", VSQL_C_DATE, raw(vexa_date_struct{2024, 2, 29}), kVarchar, 20, 70000,
     "2024-02-29"},
    {"DATE Feb 30", VSQL_C_DATE, raw(vexa_date_struct{2024, 2, 30}), kVarchar, 20, -70016, ""},
    {"DATE month 13", VSQL_C_DATE, raw(vexa_date_struct{2024, 13, 1}), kVarchar, 20, -70016, ""},
    {"DATE too long", VSQL_C_DATE, raw(vexa_date_struct{2024, 2, 29}), kVarchar, 9, -70005, ""},
    {"TIME", VSQL_C_TIME, raw(vexa_time_struct{7, 8, 9}), kChar, 10, 70000, "07:08:09  "},
    {"TIME hour 24", VSQL_C_TIME, raw(vexa_time_struct{24, 0, 0}), kChar, 10, -70016, ""},
    {"TIMESTAMP microseconds", VSQL_C_TIMESTAMP,
     raw(vexa_timestamp_struct{2024, 1, 2, 3, 4, 5, 5000}), kVarchar, 40, 70000,
     "2024-01-02 03:04:05.000005"},
    {"TIMESTAMP fraction 10^9", VSQL_C_TIMESTAMP,
     raw(vexa_timestamp_struct{2024, 1, 2, 3, 4, 5, 1000000000u}), kVarchar, 40, -70016, ""},
    {"NUMERIC 0.05", VSQL_C_NUMERIC, raw(numeric(5, 2, 1, 5)), kVarchar, 10, 70000, "0.05"},
    {"NUMERIC -12.5", VSQL_C_NUMERIC, raw(numeric(3, 1, 0, 125)), kChar, 6, 70000, "-12.5 "},
    {"NUMERIC zero", VSQL_C_NUMERIC, raw(numeric(0, 0, 1, 0)), kVarchar, 10, 70000, "0"},
    {"NUMERIC precision 39", VSQL_C_NUMERIC, raw(numeric(39, 0, 1, 1)), kVarchar, 10, -70006, ""},
    {"NUMERIC scale above precision", VSQL_C_NUMERIC, raw(numeric(2, 3, 1, 1)), kVarchar, 10,
     -70007, ""},
    {"INTERVAL DAY TO SECOND", VSQL_C_INTERVAL_DAY_TO_SECOND,
     raw(day_to_second(1, 1, 2, 3, 4, 500000000)), kVarchar, 60, 70000,
     "interval -'1 02:03:04.500000' day to second"},
    // The structure's kind decides the form, not the C type.
    {"INTERVAL kind 3 as YEAR", VSQL_C_INTERVAL_YEAR, raw(day_to_second(0, 9, 0, 0, 0, 0, 3)),
     kVarchar, 60, 70000, "interval '9' day"},
    {"INTERVAL large field", VSQL_C_INTERVAL_DAY, raw(day_to_second(0, 3000000000u, 0, 0, 0, 0, 3)),
     kVarchar, 60, 70000, "interval '3000000000' day"},
    {"INTERVAL unknown kind", VSQL_C_INTERVAL_DAY, raw(day_to_second(0, 1, 0, 0, 0, 0, 14)),
     kVarchar, 60, -70010, ""},
    {"INTERVAL fraction 10^9", VSQL_C_INTERVAL_SECOND,
     raw(day_to_second(0, 0, 0, 0, 1, 1000000000u, 6)), kVarchar, 60, -70012, ""},
    {"INTERVAL too long", VSQL_C_INTERVAL_DAY, raw(day_to_second(0, 1, 0, 0, 0, 0, 3)), kChar, 10,
     -70005, ""},
};

TEST(CvtChar, Printed)
{
    for (const PrintCase& c : kPrint) {
        SCOPED_TRACE(c.name);
        CvtOut o = cvt_run(c.value.data(), static_cast<int64_t>(c.value.size()), c.ctype, c.dtype,
                           c.prec, cvt_ctx(), c.dst_size);
        EXPECT_EQ(o.rc, c.rc);
        if (c.rc == 70000) {
            EXPECT_EQ(o.text, c.text);
            // total is the size of the C value in the buffer, not the length of the printed text.
            EXPECT_EQ(o.total, c.value.size());
        } else {
            EXPECT_EQ(o.written, 0u);
        }
    }
}

TEST(CvtChar, RealModes)
{
    struct Case {
        uint8_t mode;
        char dec;
        double v;
        const char* text;
    };
    // Mode 0 writes 150 plainly and uses a small e for large values. Mode 1 keeps 1.5 plain but
    // turns 150 into an exponent form, and mode 2 uses the exponent for 1.5 too. Zero, NaN and
    // infinity are printed without an exponent in the rows given here.
    const Case cases[] = {
        {0, '.', 150, "150"},     {0, '.', 1.5e20, "1.5e+20"},
        {0, ',', 1.5, "1,5"},     {1, ',', 1.5, "1,5"},
        {1, ',', 150, "1,5E+02"}, {2, '.', 150, "1.5E+02"},
        {2, ',', 1.5, "1.5E+00"}, {2, '.', 0, "0"},
        {2, '.', NAN, "Nan"},     {0, '.', INFINITY, "Inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        vexa_zone_info zi = cvt_ctx();
        zi.fnum2char_mode = c.mode;
        // The first character of num_chars is the decimal character, and it also applies inside
        // the exponent form: 150 becomes "1,5E+02".
        zi.num_chars[0] = c.dec;
        CvtOut o = cvt_run(&c.v, 8, VSQL_C_DOUBLE, kVarchar, 30, zi);
        EXPECT_EQ(o.rc, 70000);
        EXPECT_EQ(o.text, c.text);
    }
}

TEST(CvtChar, Binary)
{
    vexa_zone_info zi = cvt_ctx();
    CvtOut o = cvt_run("AB", 2, VSQL_C_BINARY, kChar, 4, zi);
    EXPECT_EQ(o.text, "AB  ");
    // From here the bytes are written as hex digits, two for each byte: 0x41 0x42 becomes "4142",
    // which fills CHAR(4) and is too long for VARCHAR(3).
    zi.compat_flag = 1;
    o = cvt_run("AB", 2, VSQL_C_BINARY, kChar, 4, zi);
    EXPECT_EQ(o.text, "4142");
    o = cvt_run("AB", 2, VSQL_C_BINARY, kVarchar, 3, zi);
    EXPECT_EQ(o.rc, -70005);
    // Digits are upper case and a leading zero is kept.
    o = cvt_run("\x0f\xa0", 2, VSQL_C_BINARY, kVarchar, 0, zi);
    EXPECT_EQ(o.text, "0FA0");
    o = cvt_run("AB", 2, VSQL_C_BINARY, kVarchar, 0, zi, 3);
    EXPECT_EQ(o.rc, -70005);
    // The pointer is valid but the length is 0: an empty value succeeds and writes nothing.
    o = cvt_run("AB", 0, VSQL_C_BINARY, kVarchar, 5, zi);
    EXPECT_EQ(o.rc, 70000);
    EXPECT_EQ(o.written, 0u);
    // Bytes taken as GBK server text: the cut lead byte is not sent.
    zi = cvt_ctx(PG_GBK, PG_GBK);
    o = cvt_run("A\xD6", 2, VSQL_C_BINARY, kVarchar, 5, zi);
    EXPECT_EQ(o.text, "A");
    o = cvt_run("ABC", 3, VSQL_C_BINARY, kVarchar, 2, zi);
    EXPECT_EQ(o.rc, -70005);
}

TEST(CvtChar, BitReadsLength)
{
    uint8_t one = 1;
    // With length 0 the byte is not taken as the value: the result is "0" although one holds 1.
    CvtOut o = cvt_run(&one, 0, VSQL_C_BIT, kVarchar, 1, cvt_ctx());
    EXPECT_EQ(o.text, "0");
    // Padding counts towards the destination: CHAR(2) needs "1 ", two bytes, and the buffer has
    // one.
    o = cvt_run(&one, 1, VSQL_C_BIT, kChar, 2, cvt_ctx(), 1);
    EXPECT_EQ(o.rc, -70005);
}

// The structure must stay as the application wrote it.
TEST(CvtChar, NumericSourceUntouched)
{
    // Precision 0 with a value of 42 has to print in full. The structure is passed directly, not
    // through raw, so a change made by the conversion would show in n.
    vexa_numeric_struct n = numeric(0, 0, 1, 42);
    CvtOut o = cvt_run(&n, sizeof(n), VSQL_C_NUMERIC, kVarchar, 10, cvt_ctx());
    EXPECT_EQ(o.text, "42");
    EXPECT_EQ(n.precision, 0);
}

TEST(CvtChar, DateFormat)
{
    vexa_dtfmt rec;
    vexa_init_dtfmt(&rec);
    ASSERT_EQ(vexa_parse_dtfmt("DD.MM.YYYY", &rec, '.', VEXA_DTFMT_DATE), 70000);
    vexa_zone_info zi = cvt_ctx();
    zi.fmts[VEXA_ZONE_DATE].present = 1;
    // Copies the parsed format into the context, where the present flag set above makes the
    // conversion use it. rec is released after the last call that works with this copy.
    zi.fmts[VEXA_ZONE_DATE].fmt = *rec.fmt;
    vexa_date_struct d{2024, 2, 29};
    CvtOut o = cvt_run(&d, sizeof(d), VSQL_C_DATE, kVarchar, 20, zi);
    EXPECT_EQ(o.rc, 70000);
    EXPECT_EQ(o.text, "29.02.2024");
    // "29.02.2024" has ten characters, one more than VARCHAR(9) takes.
    o = cvt_run(&d, sizeof(d), VSQL_C_DATE, kVarchar, 9, zi);
    EXPECT_EQ(o.rc, -70005);
    vexa_deinit_dtfmt(&rec);
}

}  // namespace
