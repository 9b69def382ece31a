// Application values into server BIT, integers, BOOLEAN, DEC, REAL and DOUBLE.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "xq/ucvt.h"
#include "vexa/vexa_num_cvt_int.h"
#include "xq/xdec.h"

namespace {

// Builds the context handed to each converter here. With the same encoding in all three code
// fields, text takes its plain path until a test sets app_code to UTF-16. A non-zero mode matters
// to the Boolean text cases, which pass 4.
vexa_zone_info
ctx(char dec = '.', int32_t mode = 0)
{
    vexa_zone_info z{};
    z.num_chars[0] = dec;
    // The second number character is swapped with the first so the two can't be equal: '.' is
    // paired with ',' and ',' with '.'.
    z.num_chars[1] = dec == ',' ? '.' : ',';
    z.code.local_code = PG_UTF8;
    z.code.svr_code = PG_UTF8;
    z.app_code = PG_UTF8;
    z.svr_comp_mode = mode;
    z.svr_side = -1;
    return z;
}

// The outcome of one conversion. After an error, bytes is empty and consumed is 0. Otherwise bytes
// is cut to the length the converter reported, so its size tells as_int and as_real the stored
// width.
struct Res {
    int32_t rc;
    std::vector<uint8_t> bytes;
    uint64_t consumed;
};

// One converter of the cell, into a destination of exactly dst_size bytes (so a
// write past it is caught), with the outputs primed so that "left alone" shows.
Res
run(int16_t ct, int32_t col, const void* src, int64_t len, int32_t prec = 0, int32_t scale = 0,
    vexa_zone_info z = ctx(), uint64_t dst_size = 24)
{
    // A missing converter is recorded as a test failure and an empty result is returned, so the
    // remaining rows of a table still run instead of the process crashing on a null call.
    vexa_c2d_fn fn = vexa_num_c2d_get(ct, col);
    EXPECT_NE(fn, nullptr) << ct << " " << col;
    if (fn == nullptr) {
        return {0, {}, 0};
    }
    std::vector<uint8_t> dst(dst_size, 0xEE);
    // The column's precision and scale reach the converter only through this descriptor; the DEC
    // tests depend on them, and other callers mostly leave both at 0.
    vexa_type_desc td{col, prec, scale, nullptr};
    uint64_t w = 0, c = 0, t = 0;
    int32_t rc = fn(src, len, dst.data(), dst_size, &td, &z, &w, &c, &t);
    // Negative codes are errors, and an error must leave no trace: the written length stays at 0
    // and every destination byte keeps its 0xEE fill. Zero and positive codes, such as kLost,
    // deliver a value and continue below.
    if (rc < 0) {
        EXPECT_EQ(w, 0u);
        for (uint8_t b : dst) {
            EXPECT_EQ(b, 0xEE) << "written on failure";
        }
        return {rc, {}, 0};
    }
    // On success the reported total must equal the source length exactly as passed in, whatever
    // the width of the C type.
    EXPECT_EQ(t, static_cast<uint64_t>(len));
    // Shrinking to the reported length drops the unused 0xEE tail, so comparing bytes with an
    // expected vector checks length and content together.
    dst.resize(w);
    return {rc, dst, c};
}

// Shorthand for run with character input. The length is passed explicitly, so "" arrives as length
// 0. The context comes before precision and scale here, the reverse of run's order.
Res
text(int32_t col, const std::string& s, vexa_zone_info z = ctx(), int32_t prec = 0,
     int32_t scale = 0)
{
    return run(VSQL_C_NCHAR, col, s.data(), static_cast<int64_t>(s.size()), prec, scale, z);
}

// Reads a stored integer low byte first and sign-extends it from its own width. For example, the
// two bytes 0x38 0xFF form 0xFF38, which is -200. BIT and BOOLEAN results are one byte and go
// through the first case.
int64_t
as_int(const Res& r)
{
    switch (r.bytes.size()) {
    case 1:
        return static_cast<int8_t>(r.bytes[0]);
    case 2:
        return static_cast<int16_t>(r.bytes[0] | r.bytes[1] << 8);
    case 4: {
        uint32_t u = 0;
        for (int i = 3; i >= 0; --i) {
            // Going from the highest byte down, each step shifts the earlier bytes up by eight.
            // The accumulator is unsigned, so the top bit is reinterpreted as a sign only by the
            // final cast.
            u = u << 8 | r.bytes[i];
        }
        return static_cast<int32_t>(u);
    }
    case 8: {
        uint64_t u = 0;
        for (int i = 7; i >= 0; --i) {
            u = u << 8 | r.bytes[i];
        }
        return static_cast<int64_t>(u);
    }
    default:
        // A failed conversion has no bytes and lands here as an extra test failure, which is why
        // the table-driven tests check the code before calling as_int.
        ADD_FAILURE() << "width " << r.bytes.size();
        return 0;
    }
}

// Picks REAL or DOUBLE by the stored size. Widening a float to double is exact, so a REAL result
// can be compared with a double, but the expected value must itself be a float value: 0.1f, not
// 0.1.
double
as_real(const Res& r)
{
    if (r.bytes.size() == 4) {
        float f;
        memcpy(&f, r.bytes.data(), 4);
        return f;
    }
    EXPECT_EQ(r.bytes.size(), 8u);
    double d = 0;
    // The copy is bounded by what is there, so a result of the wrong size fails the expectation
    // above without reading past the vector.
    memcpy(&d, r.bytes.data(), std::min<size_t>(8, r.bytes.size()));
    return d;
}

// The record the decimal layer itself writes for a value.
std::vector<uint8_t>
dec_rec(const char* s)
{
    // Precision and scale of 0 keep the value as written, with no rounding to a column. Expected
    // DEC bytes are thus produced by the decimal layer rather than spelled out by hand in each
    // test.
    xdec x;
    EXPECT_EQ(
        xdec_from_char_with_len_prec(nullptr, s, static_cast<uint32_t>(strlen(s)), 0, 0, '.', &x),
        0);
    uint8_t rec[XDEC_VALUE_SIZE];
    uint16_t n = 0;
    xdec_write_to_rec(nullptr, &x, rec, &n);
    return {rec, rec + n};
}

// Builds a NUMERIC whose value is mag divided by ten to the power of scale: 1275 with scale 2 is
// 12.75. Here sign 1 means positive and 0 negative, the opposite of interval_sign, where 1 means
// negative.
vexa_numeric_struct
numeric(unsigned __int128 mag, uint8_t prec, int8_t scale, uint8_t sign = 1)
{
    vexa_numeric_struct n{};
    n.precision = prec;
    n.scale = scale;
    n.sign = sign;
    for (int i = 0; i < 16; ++i) {
        // The magnitude is stored low byte first over all 16 bytes: 1275 is 0x04FB, so val[0] is
        // 0xFB, val[1] is 0x04 and the rest are 0.
        n.val[i] = static_cast<uint8_t>(mag >> (8 * i));
    }
    return n;
}

// Builds a single-field day interval. The day count is unsigned and the direction sits apart in
// sign, so day 200 with sign 1 stands for -200.
vexa_interval_struct
day_interval(uint32_t day, int16_t sign)
{
    vexa_interval_struct iv{};
    iv.interval_type = 3;
    iv.interval_sign = sign;
    iv.intval.day_second.day = day;
    return iv;
}

// Column type codes as the converter lookup takes them. Codes 4 and 12 are left out because the
// lookup has no converter for them, which the matrix test checks.
constexpr int32_t kBit = 3, kTint = 5, kSint = 6, kInt = 7, kInt64 = 8, kDec = 9, kReal = 10,
                  kDoub = 11, kBool = 13;
// kLost is not an error: it comes with a delivered value whose fraction was dropped. The error
// code also depends on the source: text that doesn't fit a DEC column gives kBad, while a number
// that doesn't fit gives kFail.
constexpr int32_t kOk = VEXA_CODE_SUCCESS, kLost = VEXA_CODE_LOST_SCALE, kBad = VEXA_CODE_CVT_STR,
                  kRange = VEXA_CODE_OUT_OF_RANGE, kFail = VEXA_CODE_CONVERT;

// ---------------------------------------------------------------- the matrix

TEST(VexaNumC2d, CellsMatchTheMatrix)
{
    const int cols[] = {3, 5, 6, 7, 8, 9, 10, 11, 13};
    for (int row = 0; row < VEXA_C2D_ROWS; ++row) {
        for (int col : cols) {
            // Only presence is compared, not the function itself: a cell must be filled in both
            // tables or empty in both, so adding a converter to just one of them fails here.
            EXPECT_EQ(c2d_map[row][col] != nullptr,
                      vexa_num_c2d_get(static_cast<int16_t>(row), col) != nullptr)
                << "row " << row << " column " << col;
        }
    }
    // The default C type has no single meaning; it resolves by column, to a signed long for
    // BOOLEAN, to text for DEC and to a signed tiny integer for TINYINT.
    EXPECT_EQ(vexa_num_c2d_get(VSQL_C_DEFAULT, kBool), vexa_num_c2d_get(VSQL_C_SLONG, kBool));
    EXPECT_EQ(vexa_num_c2d_get(VSQL_C_DEFAULT, kDec), vexa_num_c2d_get(VSQL_C_NCHAR, kDec));
    EXPECT_EQ(vexa_num_c2d_get(VSQL_C_DEFAULT, kTint), vexa_num_c2d_get(VSQL_C_STINYINT, kTint));
    EXPECT_EQ(vexa_num_c2d_get(VSQL_C_SLONG, 4), nullptr);
    EXPECT_EQ(vexa_num_c2d_get(VSQL_C_SLONG, 12), nullptr);
}

// ---------------------------------------------------------------- text

struct TextCase {
    const char* text;
    int32_t col;
    int32_t rc;
    // Compared only when the conversion succeeds; the 0 in the error rows is filler.
    int64_t value;
};

TEST(VexaNumC2d, TextIntoIntegersAndBit)
{
    // Text is rounded half away from zero, so 4.5 gives 5 and -4.5 gives -5, and BIT takes 0.5 as
    // 1 but 0.4 as 0. The range code differs by width: one past the INT maximum is kRange, but one
    // past the BIGINT maximum is kBad.
    const TextCase cases[] = {
        {" 42 ", kInt, kOk, 42},
        {"\t42\t", kInt64, kOk, 42},
        {"4.5", kInt, kOk, 5},
        {"-4.5", kInt, kOk, -5},
        {"4.4", kInt, kOk, 4},
        {"1e2", kSint, kOk, 100},
        {"", kInt, kBad, 0},
        {"   ", kInt, kBad, 0},
        {"12a", kInt, kBad, 0},
        {"1.2.3", kInt, kBad, 0},
        {"128", kTint, kRange, 0},
        {"-128", kTint, kOk, -128},
        {"32768", kSint, kRange, 0},
        {"-2147483648", kInt, kOk, INT32_MIN},
        {"2147483648", kInt, kRange, 0},
        {"9223372036854775807", kInt64, kOk, INT64_MAX},
        {"-9223372036854775808", kInt64, kOk, INT64_MIN},
        {"9223372036854775808", kInt64, kBad, 0},
        {"2", kBit, kOk, 1},
        {"0.4", kBit, kOk, 0},
        {"0.5", kBit, kOk, 1},
        {"-0", kBit, kOk, 0},
        {"x", kBit, kBad, 0},
    };
    for (const auto& c : cases) {
        Res r = text(c.col, c.text);
        EXPECT_EQ(r.rc, c.rc) << '"' << c.text << "\" into " << c.col;
        if (r.rc >= 0 && c.rc >= 0) {
            EXPECT_EQ(as_int(r), c.value) << c.text;
            // The whole text counts as consumed, surrounding blanks included: " 42 " reports 4.
            EXPECT_EQ(r.consumed, strlen(c.text));
        }
    }
}

TEST(VexaNumC2d, TextUsesTheContextDecimalCharacter)
{
    // With a comma as decimal character, "4,5" reads as 4.5 and rounds to 5. The full stop is then
    // refused outright rather than skipped as a separator.
    EXPECT_EQ(as_int(text(kInt, "4,5", ctx(','))), 5);
    EXPECT_EQ(text(kInt, "4.5", ctx(',')).rc, kBad);
    EXPECT_DOUBLE_EQ(as_real(text(kDoub, "1,5", ctx(','))), 1.5);
    EXPECT_EQ(text(kDec, "1,25", ctx(','), 5, 2).bytes, dec_rec("1.25"));
}

TEST(VexaNumC2d, NumberTextIsHeldTo1024Bytes)
{
    // The blanks count towards the limit even though they don't change the value: 1021 + 3 is
    // exactly 1024 and passes, 1022 + 3 is 1025 and fails.
    std::string fits = std::string(1021, ' ') + "123";
    std::string over = std::string(1022, ' ') + "123";
    for (int32_t col : {kBit, kInt, kInt64, kDec, kReal, kDoub}) {
        EXPECT_GE(text(col, fits).rc, kOk) << col;
        EXPECT_EQ(text(col, over).rc, kBad) << col;
    }
    // Boolean text has no length limit of its own.
    EXPECT_EQ(text(kBool, std::string(2000, ' ') + "yes").bytes, std::vector<uint8_t>{1});
}

TEST(VexaNumC2d, Utf16Text)
{
    vexa_zone_info z = ctx();
    z.app_code = PG_UTF16;
    const char16_t n42[] = u" -42";
    // The length is given in bytes: four UTF-16 units make 8.
    Res r = run(VSQL_C_NCHAR, kInt, n42, 8, 0, 0, z);
    ASSERT_EQ(r.rc, kOk);
    EXPECT_EQ(as_int(r), -42);
    EXPECT_EQ(r.consumed, 4u);  // characters, not bytes
    const char16_t yes[] = u"Yes";
    EXPECT_EQ(run(VSQL_C_NCHAR, kBool, yes, 6, 0, 0, z).bytes, std::vector<uint8_t>{1});
    const char16_t half[] = u"2.50";
    EXPECT_EQ(run(VSQL_C_NCHAR, kDec, half, 8, 3, 1, z).bytes, dec_rec("2.5"));
    // Whose local form exceeds 1,024 bytes, even when the value is short.
    std::u16string longer(1024, u' ');
    // 1024 blanks and a digit make 1025 bytes in local form and are refused. The pop and overwrite
    // below leave 1023 blanks and the digit, 1024 local bytes. That passes although the UTF-16
    // source is 2048 bytes, so the limit applies after conversion.
    longer += u"7";
    EXPECT_EQ(run(VSQL_C_NCHAR, kInt, longer.data(), 2050, 0, 0, z).rc, kBad);
    longer.pop_back();
    longer.back() = u'7';
    EXPECT_EQ(as_int(run(VSQL_C_NCHAR, kInt, longer.data(), 2048, 0, 0, z)), 7);
}

TEST(VexaNumC2d, TextIntoBoolean)
{
    struct B {
        const char* text;
        int32_t mode;
        int32_t rc;
        int value;
    };
    // Mode 0 accepts only known words, with blanks around them ignored and case not significant.
    // Under mode 4 unknown or empty text becomes false instead of an error, and a digit string
    // such as "001" is read as a number.
    const B cases[] = {
        {" yes ", 0, kOk, 1}, {"TRUE", 0, kOk, 1},   {" on", 0, kOk, 1}, {"f", 0, kOk, 0},
        {"OFF", 0, kOk, 0},   {"maybe", 0, kBad, 0}, {"", 0, kBad, 0},   {"maybe", 4, kOk, 0},
        {"001", 4, kOk, 1},   {"", 4, kOk, 0},
    };
    for (const auto& c : cases) {
        Res r = text(kBool, c.text, ctx('.', c.mode));
        EXPECT_EQ(r.rc, c.rc) << c.text << " mode " << c.mode;
        if (r.rc == kOk) {
            EXPECT_EQ(r.bytes, std::vector<uint8_t>{static_cast<uint8_t>(c.value)}) << c.text;
        }
    }
}

// ------------------------------------------------------------ floating sources

struct FloatCase {
    bool is_float;
    // Held as a double for both source types; rows marked is_float are narrowed just before the
    // call.
    double v;
    int32_t col;
    int32_t rc;
    int64_t value;
};

TEST(VexaNumC2d, RealAndDoubleIntoIntegers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The range test looks at the value before its fraction is dropped: 126.5 fits TINYINT and
    // gives 126 with kLost, while 127.5 and -128.5 are already out of range. BIT truncates first,
    // so 0.7 gives 0, whereas BOOLEAN tests for non-zero, so 0.7 gives 1. NaN is out of range for
    // integers, 0 for BIT and 1 for BOOLEAN.
    const FloatCase cases[] = {
        {true, 127.5, kTint, kRange, 0},
        {true, 126.5, kTint, kLost, 126},
        {true, -128.0, kTint, kOk, -128},
        {false, -128.5, kTint, kRange, 0},
        {false, -0.9, kSint, kLost, 0},
        {false, 2147483647.0, kInt, kOk, INT32_MAX},
        {true, 2147483648.0, kInt, kRange, 0},
        {false, -2147483648.0, kInt, kOk, INT32_MIN},
        {false, 9223372036854775808.0, kInt64, kRange, 0},
        {false, -9223372036854775808.0, kInt64, kOk, INT64_MIN},
        {true, 9223372036854775808.0, kInt64, kRange, 0},
        {false, 1e18 + 0.0, kInt64, kOk, 1000000000000000000},
        {false, nan, kInt, kRange, 0},
        {true, nan, kTint, kRange, 0},
        {false, inf, kInt64, kRange, 0},
        {false, -inf, kSint, kRange, 0},
        {true, 0.7, kBit, kOk, 0},
        {false, -1.5, kBit, kOk, 1},
        {false, 3e20, kBit, kOk, 1},
        {false, nan, kBit, kOk, 0},
        {true, 0.7, kBool, kOk, 1},
        {false, nan, kBool, kOk, 1},
        {false, -0.0, kBool, kOk, 0},
    };
    for (const auto& c : cases) {
        float f = static_cast<float>(c.v);
        Res r = c.is_float ? run(VSQL_C_FLOAT, c.col, &f, 4) : run(VSQL_C_DOUBLE, c.col, &c.v, 8);
        EXPECT_EQ(r.rc, c.rc) << (c.is_float ? "FLOAT " : "DOUBLE ") << c.v << " into " << c.col;
        if (r.rc >= 0 && c.rc >= 0) {
            EXPECT_EQ(as_int(r), c.value) << c.v;
        }
    }
}

// ------------------------------------------------------------ integer sources

TEST(VexaNumC2d, IntegerSourcesAreExtendedThenRangeChecked)
{
    // Unsigned values are picked to turn negative if read as signed: 40000 would be -25536 in 16
    // bits, and 3000000000 would be -1294967296 in 32. They must be refused or widened by zero
    // extension, never wrapped.
    const uint16_t us40k = 40000, us_max = 65535;
    const uint32_t ul3e9 = 3000000000u;
    const uint64_t ub63 = 1ull << 63, ub_max = UINT64_MAX;
    const uint8_t ut200 = 200, ut127 = 127;
    const int8_t st_m1 = -1;
    const int16_t ss_m1 = -1;
    const int64_t sb_min = INT64_MIN;
    struct I {
        int16_t ct;
        const void* src;
        int32_t col;
        int32_t rc;
        int64_t value;
    };
    const I cases[] = {
        {VSQL_C_USHORT, &us40k, kSint, kRange, 0},
        {VSQL_C_USHORT, &us_max, kInt, kOk, 65535},
        {VSQL_C_ULONG, &ul3e9, kInt, kRange, 0},
        {VSQL_C_ULONG, &ul3e9, kInt64, kOk, 3000000000},
        {VSQL_C_UBIGINT, &ub63, kInt64, kRange, 0},
        {VSQL_C_UBIGINT, &ub_max, kBit, kOk, 1},
        {VSQL_C_UTINYINT, &ut200, kTint, kRange, 0},
        {VSQL_C_UTINYINT, &ut127, kTint, kOk, 127},
        {VSQL_C_STINYINT, &st_m1, kInt64, kOk, -1},
        {VSQL_C_SSHORT, &ss_m1, kTint, kOk, -1},
        {VSQL_C_SBIGINT, &sb_min, kInt64, kOk, INT64_MIN},
        {VSQL_C_SBIGINT, &sb_min, kInt, kRange, 0},
        {VSQL_C_SBIGINT, &sb_min, kBool, kOk, 1},
    };
    // A destination smaller than the stored form takes nothing.
    EXPECT_EQ(run(VSQL_C_USHORT, kInt, &us_max, 2, 0, 0, ctx(), 3).rc, VEXA_CODE_STR_TRUNCATED);
    // Seven bytes are one short of a DOUBLE. The code must be negative for run to confirm as well
    // that no partial value was written.
    EXPECT_EQ(run(VSQL_C_USHORT, kDoub, &us_max, 2, 0, 0, ctx(), 7).rc, VEXA_CODE_STR_TRUNCATED);
    for (const auto& c : cases) {
        // Every row passes length 8, even for one-byte and two-byte sources, so the expected
        // values hold only if the width is taken from the C type and not from the length.
        Res r = run(c.ct, c.col, c.src, 8);
        EXPECT_EQ(r.rc, c.rc) << "C type " << c.ct << " into " << c.col;
        if (r.rc >= 0 && c.rc >= 0) {
            EXPECT_EQ(as_int(r), c.value) << "C type " << c.ct;
        }
    }
}

TEST(VexaNumC2d, BitAndBinarySources)
{
    const uint8_t two = 2, ff = 0xFF;
    // A C BIT of 2 is refused for BOOLEAN but counts as 1 for the numeric columns. With length 0
    // the numeric columns get 0, yet a BIT column still gets 1.
    EXPECT_EQ(run(VSQL_C_BIT, kBool, &two, 1).rc, kRange);
    EXPECT_EQ(as_int(run(VSQL_C_BIT, kTint, &two, 1)), 1);
    EXPECT_EQ(as_int(run(VSQL_C_BIT, kTint, &two, 0)), 0);
    EXPECT_EQ(run(VSQL_C_BIT, kBit, &two, 0).bytes, std::vector<uint8_t>{1});
    EXPECT_EQ(as_real(run(VSQL_C_BIT, kDoub, &two, 0)), 0.0);
    EXPECT_EQ(run(VSQL_C_BIT, kDec, &two, 1).bytes, dec_rec("1"));

    // Binary input is copied as the stored form, so its length must match the column width
    // exactly: three bytes into INT fail, and four give 0x04030201 because the low byte comes
    // first. A single 0xFF into TINYINT is -1.
    const uint8_t three[4] = {1, 2, 3, 4};
    EXPECT_EQ(run(VSQL_C_BINARY, kInt, three, 3).rc, kRange);
    EXPECT_EQ(as_int(run(VSQL_C_BINARY, kInt, three, 4)), 0x04030201);
    EXPECT_EQ(as_int(run(VSQL_C_BINARY, kTint, &ff, 1)), -1);
    EXPECT_EQ(run(VSQL_C_BINARY, kBit, three, 2).rc, kRange);
    const double d = 2.25;
    EXPECT_EQ(as_real(run(VSQL_C_BINARY, kDoub, &d, 8)), 2.25);
    EXPECT_EQ(run(VSQL_C_BINARY, kDoub, &d, 4).rc, kRange);
    const float f = -3.5f;
    EXPECT_EQ(as_real(run(VSQL_C_BINARY, kReal, &f, 4)), -3.5);
}

TEST(VexaNumC2d, SingleFieldIntervals)
{
    // The sign is applied before the range check: -200 is below the TINYINT minimum of -128 but
    // fits SMALLINT.
    vexa_interval_struct neg = day_interval(200, 1);
    EXPECT_EQ(run(VSQL_C_INTERVAL_DAY, kTint, &neg, 28).rc, kRange);
    EXPECT_EQ(as_int(run(VSQL_C_INTERVAL_DAY, kSint, &neg, 28)), -200);
    EXPECT_EQ(as_real(run(VSQL_C_INTERVAL_DAY, kDoub, &neg, 28)), -200.0);
    EXPECT_EQ(run(VSQL_C_INTERVAL_DAY, kDec, &neg, 28).bytes, dec_rec("-200"));
    vexa_interval_struct big{};
    big.interval_sign = 1;
    // The largest unsigned field negated needs more than 32 bits, so the result is right only if
    // the field is widened before the sign is applied.
    big.intval.year_month.year = UINT32_MAX;
    EXPECT_EQ(as_int(run(VSQL_C_INTERVAL_YEAR, kInt64, &big, 28)), -4294967295LL);
    vexa_interval_struct sec{};
    sec.intval.day_second.second = 59;
    // Fractional seconds are dropped, not rounded: 59.999999999 seconds gives 59, with no carry to
    // 60.
    sec.intval.day_second.fraction = 999999999;
    EXPECT_EQ(as_int(run(VSQL_C_INTERVAL_SECOND, kInt, &sec, 28)), 59);
}

// ---------------------------------------------------------------- NUMERIC

TEST(VexaNumC2d, NumericSources)
{
    // 12.75 becomes 12 for both widths, but only BIGINT reports the loss. BIGINT goes by the scale
    // and not the digits: 100.00 below also gives kLost although nothing is lost.
    vexa_numeric_struct n1275 = numeric(1275, 4, 2);
    EXPECT_EQ(run(VSQL_C_NUMERIC, kTint, &n1275, 19).rc, kOk);
    EXPECT_EQ(as_int(run(VSQL_C_NUMERIC, kTint, &n1275, 19)), 12);
    Res big = run(VSQL_C_NUMERIC, kInt64, &n1275, 19);
    EXPECT_EQ(big.rc, kLost);
    EXPECT_EQ(as_int(big), 12);
    vexa_numeric_struct n100 = numeric(10000, 5, 2);
    EXPECT_EQ(run(VSQL_C_NUMERIC, kInt64, &n100, 19).rc, kLost);
    EXPECT_EQ(as_int(run(VSQL_C_NUMERIC, kInt64, &n100, 19)), 100);
    vexa_numeric_struct neg = numeric(1299, 4, 2, 0);
    EXPECT_EQ(as_int(run(VSQL_C_NUMERIC, kInt, &neg, 19)), -12);
    // The low 32 bits of this value are all zero, so a BOOLEAN computed from a 32-bit cut would
    // wrongly be 0.
    vexa_numeric_struct n2p32 = numeric(4294967296ull, 10, 0);
    EXPECT_EQ(run(VSQL_C_NUMERIC, kBool, &n2p32, 19).bytes, std::vector<uint8_t>{1});
    EXPECT_EQ(run(VSQL_C_NUMERIC, kInt, &n2p32, 19).rc, kRange);
    // Unlike floating sources, NUMERIC is truncated before the range check: 2147483647.9 becomes
    // the INT maximum and -2147483648.5 the minimum, where a double of -128.5 into TINYINT is
    // refused.
    vexa_numeric_struct edge = numeric(21474836479ull, 11, 1);  // 2147483647.9
    EXPECT_EQ(as_int(run(VSQL_C_NUMERIC, kInt, &edge, 19)), INT32_MAX);
    edge = numeric(21474836485ull, 11, 1, 0);  // -2147483648.5
    EXPECT_EQ(as_int(run(VSQL_C_NUMERIC, kInt, &edge, 19)), INT32_MIN);
    // Multiplied in 128 bits because ten to the 20th exceeds 64 bits; it therefore fits no integer
    // column.
    unsigned __int128 e20 = static_cast<unsigned __int128>(10000000000ull) * 10000000000ull;
    vexa_numeric_struct n1e20 = numeric(e20, 21, 0);
    EXPECT_EQ(run(VSQL_C_NUMERIC, kInt64, &n1e20, 19).rc, kRange);
    EXPECT_EQ(run(VSQL_C_NUMERIC, kSint, &n1e20, 19).rc, kRange);
    EXPECT_EQ(as_real(run(VSQL_C_NUMERIC, kDoub, &n1275, 19)), 12.75);
    EXPECT_EQ(as_real(run(VSQL_C_NUMERIC, kReal, &n1275, 19)), 12.75);

    // Header checks apply whatever the column and however small the value: precision 39 is over
    // the limit of 38, and scale 5 is larger than its precision of 4.
    vexa_numeric_struct p39 = numeric(1, 39, 0);
    vexa_numeric_struct s5 = numeric(1, 4, 5);
    for (int32_t col : {kBit, kInt, kInt64, kDec, kDoub, kBool}) {
        EXPECT_EQ(run(VSQL_C_NUMERIC, col, &p39, 19).rc, VEXA_CODE_PRECISION) << col;
        EXPECT_EQ(run(VSQL_C_NUMERIC, col, &s5, 19).rc, VEXA_CODE_SCALE) << col;
    }
}

// ---------------------------------------------------------------- DEC

TEST(VexaNumC2d, DecRecordsMatchTheDecimalLayer)
{
    struct D {
        const char* text;
        int32_t prec, scale;
        int32_t rc;
        const char* value;
    };
    // Text is rounded to the scale first, and the integer digits are then held to precision minus
    // scale. 123.456 into (5,2) gives 123.46, but (4,2) leaves room for two integer digits and
    // fails. 99.995 into (4,2) fails only because rounding carries it to 100.00. Precision 0 sets
    // no bound.
    const D cases[] = {
        {"123.456", 5, 2, kOk, "123.46"}, {"123.456", 4, 2, kBad, nullptr},
        {"-0.005", 5, 2, kOk, "-0.01"},   {"99.995", 4, 2, kBad, nullptr},
        {"1.5", 0, 129, kOk, "1.5"},      {" 7 ", 0, 0, kOk, "7"},
        {"12345", 5, 0, kOk, "12345"},    {"123456", 5, 0, kBad, nullptr},
        {"abc", 10, 2, kBad, nullptr},    {"", 10, 2, kBad, nullptr},
        {"1e3", 10, 0, kOk, "1000"},
    };
    for (const auto& c : cases) {
        Res r = text(kDec, c.text, ctx(), c.prec, c.scale);
        EXPECT_EQ(r.rc, c.rc) << c.text << " into DEC(" << c.prec << "," << c.scale << ")";
        if (r.rc == kOk && c.value != nullptr) {
            EXPECT_EQ(r.bytes, dec_rec(c.value)) << c.text;
        }
    }
}

TEST(VexaNumC2d, NumbersIntoDec)
{
    const int32_t v123456 = 123456;
    // The six integer digits of 123456 need precision minus scale to be at least 6: (6,0) and
    // (9,3) pass, while (5,0) and (8,3) leave only five.
    EXPECT_EQ(run(VSQL_C_SLONG, kDec, &v123456, 4, 5, 0).rc, kFail);
    EXPECT_EQ(run(VSQL_C_SLONG, kDec, &v123456, 4, 6, 0).bytes, dec_rec("123456"));
    EXPECT_EQ(run(VSQL_C_SLONG, kDec, &v123456, 4, 9, 3).bytes, dec_rec("123456"));
    EXPECT_EQ(run(VSQL_C_SLONG, kDec, &v123456, 4, 8, 3).rc, kFail);
    // Wide columns are held to their integer digits too.
    const int64_t eleven = 12345678901;
    EXPECT_EQ(run(VSQL_C_SBIGINT, kDec, &eleven, 8, 10, 0).rc, kFail);
    EXPECT_EQ(run(VSQL_C_SBIGINT, kDec, &eleven, 8, 11, 0).bytes, dec_rec("12345678901"));
    EXPECT_EQ(run(VSQL_C_SBIGINT, kDec, &eleven, 8, 0, 0).bytes, dec_rec("12345678901"));
    // Both values are beyond the signed 64-bit range and would come out negative if passed on as
    // signed. The maximum has 20 digits, so precision 19 refuses it.
    const uint64_t umax = UINT64_MAX, u63 = 1ull << 63;
    EXPECT_EQ(run(VSQL_C_UBIGINT, kDec, &umax, 8, 20, 0).bytes, dec_rec("18446744073709551615"));
    EXPECT_EQ(run(VSQL_C_UBIGINT, kDec, &u63, 8, 0, 129).bytes, dec_rec("9223372036854775808"));
    EXPECT_EQ(run(VSQL_C_UBIGINT, kDec, &umax, 8, 19, 0).rc, kFail);
    const double half = 0.5, big = 1e300, nan = std::nan("");
    EXPECT_EQ(run(VSQL_C_DOUBLE, kDec, &half, 8, 3, 1).bytes, dec_rec("0.5"));
    EXPECT_EQ(run(VSQL_C_DOUBLE, kDec, &big, 8, 10, 0).rc, kFail);
    EXPECT_EQ(run(VSQL_C_DOUBLE, kDec, &nan, 8, 10, 0).rc, kFail);
    const float q = 2.25f;
    // 2.25 is exact in binary, so this is a true tie, and it rounds away from zero to 2.3.
    EXPECT_EQ(run(VSQL_C_FLOAT, kDec, &q, 4, 4, 1).bytes, dec_rec("2.3"));

    vexa_numeric_struct n = numeric(12345, 5, 2);
    EXPECT_EQ(run(VSQL_C_NUMERIC, kDec, &n, 19, 5, 1).bytes, dec_rec("123.5"));
    EXPECT_EQ(run(VSQL_C_NUMERIC, kDec, &n, 19, 3, 1).rc, kFail);
    // For DEC, binary input is the 19-byte NUMERIC structure itself, carrying its own scale; one
    // byte fewer is refused.
    EXPECT_EQ(run(VSQL_C_BINARY, kDec, &n, 19, 5, 2).bytes, dec_rec("123.45"));
    EXPECT_EQ(run(VSQL_C_BINARY, kDec, &n, 18, 5, 2).rc, kRange);
    vexa_numeric_struct p0 = numeric(7, 0, 0);
    EXPECT_EQ(run(VSQL_C_NUMERIC, kDec, &p0, 19).bytes, dec_rec("7"));
    // A destination too small for the record.
    EXPECT_EQ(run(VSQL_C_SLONG, kDec, &v123456, 4, 0, 0, ctx(), 2).rc, VEXA_CODE_STR_TRUNCATED);
}

// ---------------------------------------------------------------- REAL, DOUBLE

TEST(VexaNumC2d, TextIntoRealAndDouble)
{
    // The special words ignore case but must stand alone: a leading blank or the long form
    // "infinity" is refused, although ordinary numbers may have blanks around them.
    EXPECT_TRUE(std::isnan(as_real(text(kDoub, "nan"))));
    EXPECT_EQ(as_real(text(kDoub, "Inf")), INFINITY);
    EXPECT_EQ(as_real(text(kReal, "-inf")), -INFINITY);
    EXPECT_EQ(text(kDoub, " inf").rc, kBad);
    EXPECT_EQ(text(kDoub, "infinity").rc, kBad);
    EXPECT_EQ(as_real(text(kDoub, " -2.5e-3 ")), -2.5e-3);
    EXPECT_EQ(as_real(text(kReal, "0.1")), 0.1f);
    // REAL and DOUBLE never report overflow: a text beyond the range is an infinity.
    EXPECT_EQ(text(kReal, "1e39").rc, kOk);
    EXPECT_EQ(as_real(text(kReal, "1e39")), INFINITY);
    EXPECT_EQ(as_real(text(kReal, "-1e39")), -INFINITY);
    // This decimal lies slightly below the largest float and rounds to it, so the overflow to
    // infinity must not start too early.
    EXPECT_EQ(as_real(text(kReal, "3.4028234e38")), std::numeric_limits<float>::max());
    EXPECT_EQ(text(kDoub, "1e309").rc, kOk);
    EXPECT_EQ(as_real(text(kDoub, "1e309")), INFINITY);
    EXPECT_EQ(as_real(text(kDoub, "-1e400")), -INFINITY);
    EXPECT_EQ(text(kDoub, "abc").rc, kBad);
    EXPECT_EQ(text(kDoub, "").rc, kBad);
    EXPECT_EQ(text(kDoub, "1..2").rc, kBad);
}

TEST(VexaNumC2d, NumbersIntoRealAndDouble)
{
    const double d1e300 = 1e300, inf = INFINITY, tiny = 1e-50;
    // Narrowing follows floating-point rules and still reports success: too large becomes an
    // infinity of the same sign, too small becomes 0.
    EXPECT_EQ(run(VSQL_C_DOUBLE, kReal, &d1e300, 8).rc, kOk);
    EXPECT_EQ(as_real(run(VSQL_C_DOUBLE, kReal, &d1e300, 8)), INFINITY);
    const double m1e300 = -1e300;
    EXPECT_EQ(as_real(run(VSQL_C_DOUBLE, kReal, &m1e300, 8)), -INFINITY);
    EXPECT_EQ(as_real(run(VSQL_C_DOUBLE, kReal, &inf, 8)), INFINITY);
    EXPECT_EQ(as_real(run(VSQL_C_DOUBLE, kReal, &tiny, 8)), 0.0);
    const float f = 0.1f;
    EXPECT_EQ(as_real(run(VSQL_C_FLOAT, kDoub, &f, 4)), static_cast<double>(0.1f));
    const uint64_t umax = UINT64_MAX;
    // The nearest double to the largest unsigned value is two to the 64th; a signed reading would
    // have given -1.
    EXPECT_EQ(as_real(run(VSQL_C_UBIGINT, kDoub, &umax, 8)), 18446744073709551616.0);
    EXPECT_EQ(as_real(run(VSQL_C_UBIGINT, kReal, &umax, 8)), 18446744073709551616.0f);
    // This is the first integer a double can't hold. It lies midway between two doubles and rounds
    // to the even one, 9007199254740992.
    const int64_t big = (1LL << 53) + 1;
    EXPECT_EQ(as_real(run(VSQL_C_SBIGINT, kDoub, &big, 8)), 9007199254740992.0);
    const int16_t m = -7;
    EXPECT_EQ(as_real(run(VSQL_C_SSHORT, kReal, &m, 2)), -7.0);
}

}  // namespace
