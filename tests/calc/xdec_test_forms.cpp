// Storage and memory forms: byte layout, validity, limits, record doors, dumps.
#include <cstddef>
#include <string>

#include "xdec_test_util.h"

using namespace xdec_test;

namespace {

// Other layers copy and pack the 30-byte record field by field.
TEST(XdecForm, RecordLayout)
{
    // The sizes 1 + 1 + 2 + 2 + 1 + 23 add up to 30, so the record has no padding. A wider or
    // reordered field would break code that copies these bytes by position.
    EXPECT_EQ(sizeof(xdec), 30u);
    EXPECT_EQ(offsetof(xdec, sign), 0u);
    EXPECT_EQ(offsetof(xdec, ndigits), 1u);
    EXPECT_EQ(offsetof(xdec, rscale), 2u);
    EXPECT_EQ(offsetof(xdec, weight), 4u);
    EXPECT_EQ(offsetof(xdec, len), 6u);
    EXPECT_EQ(offsetof(xdec, value), 7u);
    EXPECT_EQ(sizeof(((xdec*)nullptr)->value), 23u);
}

// The text must be in the exact shape that Plain writes, since the test also turns the bytes back
// into text and compares.
struct FormCase {
    const char* text;
    Bytes bytes;
    int ndigits;
    int rscale;
};
// The first byte is 193 + weight for a positive value and 62 - weight for a negative one, where
// the weight is the power of 100 of the first digit pair. 12345 is 1|23|45 with weight 2, so 195,
// then each pair plus one: 2, 24, 46. For -12345 the first byte is 60, the pairs are taken from
// 101, giving 100, 78, 56, and 102 ends the form.
const FormCase kForms[] = {
    {"0", {128}, 0, 0},
    {"1", {193, 2}, 1, 0},
    {"100", {194, 2}, 3, 0},
    {"12345", {195, 2, 24, 46}, 5, 0},
    {"123.456", {194, 2, 24, 46, 61}, 6, 3},
    {"0.5", {192, 51}, 1, 1},
    {"0.05", {192, 6}, 2, 2},
    {"-1", {62, 100, 102}, 1, 0},
    {"-1.5", {62, 100, 51, 102}, 2, 1},
    {"-0.5", {63, 51, 102}, 1, 1},
    {"-12345", {60, 100, 78, 56, 102}, 5, 0},
    {"-9223372036854775808", {53, 92, 79, 68, 29, 98, 33, 47, 24, 43, 93, 102}, 19, 0},
    {"18446744073709551615", {202, 19, 45, 68, 45, 8, 38, 10, 56, 17, 16}, 20, 0},
    {"10.5", {193, 11, 51}, 3, 1},
    {"0.0005", {191, 6}, 4, 4},
};

TEST(XdecForm, WorkedExamples)
{
    Settings s(0);
    for (const auto& c : kForms) {
        SCOPED_TRACE(c.text);
        xdec x = Parse(c.text);
        EXPECT_EQ(BytesOf(x), c.bytes);
        EXPECT_EQ(x.ndigits, c.ndigits);
        EXPECT_EQ(x.rscale, c.rscale);
        // A zero byte follows the form inside the record. It is not counted in len.
        EXPECT_EQ(x.value[x.len], 0);
        std::vector<uint8_t> raw(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(xdec_validate(raw.data(), (uint16_t)raw.size()), 0);
        // Rebuilds the record from the storage bytes alone, so sign, weight and both digit counts
        // have to be derived again and must match what parsing the text gave.
        xdec y = FromBytes(c.bytes);
        EXPECT_EQ(y.sign, x.sign);
        EXPECT_EQ(y.weight, x.weight);
        EXPECT_EQ(y.ndigits, c.ndigits);
        EXPECT_EQ(y.rscale, c.rscale);
        EXPECT_EQ(Plain(y), c.text);
        uint8_t out[21];
        uint16_t n = 0;
        EXPECT_EQ(xdec_write_to_rec(nullptr, &y, out, &n), 0);
        EXPECT_EQ(Bytes(out, out + n), c.bytes);
    }
    // The lengths follow from the digits: 19 digits take 10 pairs, and with the leading byte and
    // the terminator that makes 12. The unsigned maximum has 20 digits, also 10 pairs, and needs
    // no terminator, so 11.
    EXPECT_EQ(Bytes(xdec_min_int64_val, xdec_min_int64_val + 12),
              BytesOf(Parse("-9223372036854775808")));
    EXPECT_EQ(Bytes(xdec_max_ulint64_val, xdec_max_ulint64_val + 11),
              BytesOf(Parse("18446744073709551615")));
}

TEST(XdecForm, ValidateRefusesMalformedForms)
{
    // Three forms at the length limit. A negative form of the full 21 bytes has no room for a
    // terminator and is valid without one; the same form one byte shorter must have it; and 22
    // bytes are too long for any value.
    Bytes neg21(21, 50);
    neg21[0] = 60;
    Bytes neg20 = neg21;
    neg20.pop_back();
    Bytes pos22(22, 50);
    pos22[0] = 193;
    const struct {
        Bytes bytes;
        int rc;
    } cases[] = {
        {{}, XDEC_ERR_INVALID},
        {{128}, 0},
        {{128, 2}, XDEC_ERR_INVALID},
        {{193}, XDEC_ERR_INVALID},
        {{62}, XDEC_ERR_INVALID},
        {{0, 2}, XDEC_ERR_INVALID},
        {{127, 2}, XDEC_ERR_INVALID},
        {{193, 1}, XDEC_ERR_INVALID},  // leading zero digit
        {{193, 2, 1}, XDEC_ERR_INVALID},  // trailing zero digit
        {{193, 2, 0, 2}, XDEC_ERR_INVALID},
        {{193, 2, 101}, XDEC_ERR_INVALID},  // digit byte above 100
        {{193, 100, 100}, 0},
        {{62, 100, 102}, 0},
        {{62, 100}, XDEC_ERR_INVALID},  // terminator missing
        {{62, 101, 50, 102}, XDEC_ERR_INVALID},
        {{62, 50, 101, 102}, XDEC_ERR_INVALID},
        // -1 with a trailing zero digit: refused like the positive {193, 2, 1}, since
        // its bytes sort below those of -1 (62 100 102) though the values are equal.
        {{62, 100, 101, 102}, XDEC_ERR_INVALID},
        {{62, 1, 102}, XDEC_ERR_INVALID},  // digit byte below 2
        {{62, 102}, XDEC_ERR_INVALID},  // no digit at all
        {{62, 50, 102, 102}, XDEC_ERR_INVALID},
        {neg21, 0},
        {neg20, XDEC_ERR_INVALID},
        {pos22, XDEC_ERR_INVALID},
    };
    for (const auto& c : cases) {
        // Copies the bytes to a buffer of exactly their length, so the validator has no spare
        // bytes behind the form to lean on. The first case passes a length of 0.
        std::vector<uint8_t> raw(c.bytes.begin(), c.bytes.end());
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(xdec_validate(raw.data(), (uint16_t)raw.size()), c.rc);
    }
    // Every single byte other than 128 is refused.
    for (int b = 0; b < 256; b++) {
        uint8_t one = (uint8_t)b;
        // A lone byte can only be zero, since any other value needs at least one digit byte after
        // the first.
        EXPECT_EQ(xdec_validate(&one, 1), b == 128 ? 0 : XDEC_ERR_INVALID) << b;
    }
}

TEST(XdecForm, ConstantsAndMaximum)
{
    xdec x;
    EXPECT_EQ(BytesOf(*xdec_fill_zero(&x)), (Bytes{128}));
    EXPECT_EQ(Plain(*xdec_fill_one(&x)), "1");
    EXPECT_EQ(Plain(*xdec_fill_two(&x)), "2");
    const struct {
        int prec, scale;
        Bytes bytes;
        const char* text;
    } cases[] = {
        {5, 2, {194, 10, 100, 100}, "999.99"},
        {3, 1, {193, 100, 91}, "99.9"},
        {2, 2, {192, 100}, "0.99"},
        {1, 0, {193, 10}, "9"},
        {38, 0, {}, "99999999999999999999999999999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The largest value is all nines: (5, 2) is 9|99|99 with weight 1, so 194, 10, 100, 100.
        // With (3, 1) the last pair is half filled, 99|90, and its byte is 91.
        xdec_fill_max_with_len_prec(&x, c.prec, c.scale);
        // The 38-digit row gives no bytes and is checked by its text and counts alone.
        if (!c.bytes.empty()) {
            EXPECT_EQ(BytesOf(x), c.bytes);
        }
        EXPECT_EQ(Plain(x), c.text);
        EXPECT_EQ(x.ndigits, c.prec);
        EXPECT_EQ(x.rscale, c.scale);
    }
}

TEST(XdecForm, LimitsFollowDecimalEnhanced)
{
    {
        // The calculation length counts the leading byte: 21 means 20 digit bytes and 40 digits,
        // 20 means 19 digit bytes and 38 digits. The separate blocks end one Settings object
        // before the next is made.
        Settings s(1);
        EXPECT_EQ(g_xdec_calcing_len, 21);
        EXPECT_EQ(g_xdec_max_len, 40);
    }
    {
        Settings s(0);
        EXPECT_EQ(g_xdec_calcing_len, 20);
        EXPECT_EQ(g_xdec_max_len, 38);
    }
}

TEST(XdecForm, CurrencyFollowsCharacterSet)
{
    Settings s(0);
    const struct {
        int charset;
        std::string symbol;
    } cases[] = {
        {0, "\xA3\xA4"},
        {1, "\xEF\xBF\xA5"},
        {2, "\xA3\xDC"},
    };
    for (const auto& c : cases) {
        global_calc_var.code_page = c.charset;
        // The symbol has to be set up again after the code page changes, so the call is repeated
        // for each row before local_currency is read.
        xdec_init_rmb_flag();
        EXPECT_EQ(std::string(local_currency), c.symbol) << c.charset;
    }
}

TEST(XdecForm, ExponentRange)
{
    const struct {
        uint8_t sign;
        int16_t weight;
        int overflow;
    } cases[] = {
        {193, 62, 0}, {193, 63, 1}, {193, -64, 0}, {193, -65, 1},  {62, 61, 0},
        {62, 62, 1},  {62, -64, 0}, {62, -65, 1},  {128, 1000, 0},
    };
    for (const auto& c : cases) {
        // The limits come from the first byte. A positive weight of 62 gives 255 and 63 would not
        // fit; -64 gives 129 and -65 would give 128, the byte of zero. On the negative side 61
        // gives 1 and -64 gives 126, as 0 and 127 are not valid. For zero the weight is ignored.
        EXPECT_EQ(xdec_is_overflow(c.sign, c.weight), c.overflow) << c.sign << " " << c.weight;
    }
    EXPECT_EQ(xdec_overflow_get_code(193, 5, XDEC_PARSE_DIRECT), XDEC_ERR_OVERFLOW_POS);
    EXPECT_EQ(xdec_overflow_get_code(62, 5, XDEC_PARSE_DIRECT), XDEC_ERR_OVERFLOW_NEG);
    // A negative weight means the value is too small, not too large, so even the direct mode gives
    // the general code here. The plain mode does not tell the signs apart.
    EXPECT_EQ(xdec_overflow_get_code(193, -5, XDEC_PARSE_DIRECT), XDEC_ERR_OVERFLOW);
    EXPECT_EQ(xdec_overflow_get_code(193, 5, XDEC_PARSE_PLAIN), XDEC_ERR_OVERFLOW);
    // The extremes of the range are storable and keep their order.
    xdec top, bottom;
    EXPECT_EQ(xdec_from_char(&top, "9e125", 5), 0);
    // 9e125 is the pair 90 at weight 62, hence 255 and 91. 1e-128 is the pair 01 at weight -64,
    // hence 129 and 2.
    EXPECT_EQ(BytesOf(top), (Bytes{255, 91}));
    EXPECT_EQ(xdec_from_char(&bottom, "1e-128", 6), 0);
    EXPECT_EQ(BytesOf(bottom), (Bytes{129, 2}));
}

TEST(XdecForm, MoveFromRecordChecksOnlyTheLength)
{
    Settings s(0);
    xdec x = Parse("7");
    uint8_t bytes[30] = {193, 2};
    for (uint16_t len : {uint16_t(0), uint16_t(22), uint16_t(30)}) {
        // Sets x back to 7 for each length, so that the zero found afterwards was written by the
        // failed call and is not left over from the call before.
        x = Parse("7");
        EXPECT_EQ(xdec_move_from_nrec(nullptr, &x, bytes, len), XDEC_ERR_PREC_LEN) << len;
        EXPECT_EQ(BytesOf(x), (Bytes{128}));
    }
    // Any 21 bytes are taken as they are; the arithmetic and writers stay in bounds.
    uint8_t junk[21];
    for (int i = 0; i < 21; i++) {
        junk[i] = (uint8_t)(i * 37 + 200);
    }
    EXPECT_EQ(xdec_move_from_nrec(nullptr, &x, junk, 21), 0);
    EXPECT_EQ(x.len, 21);
    EXPECT_EQ(x.value[21], 0);
    xdec y;
    char buf[64];
    // No particular result is expected of such bytes. The check accepts success or a negative
    // code, and the point is that the calls return.
    EXPECT_LE(xdec_add(&x, &x, &y), 0);
    EXPECT_LE(xdec_mul(&x, &x, &y), 0);
    EXPECT_LE(xdec_div(&x, &x, &y), 0);
    EXPECT_EQ(xdec_to_char(&x, buf, 47, nullptr), 0);
    EXPECT_LE(std::strlen(buf), 47u);
}

TEST(XdecForm, DataValidateRepairsDamagedRecords)
{
    xdec bad = Parse("5");
    // A form has at most 21 bytes, so a length of 25 marks the record as damaged while its bytes
    // still spell 5.
    bad.len = 25;
    uint8_t out[21] = {0};
    uint16_t n = 0;
    {
        Settings s(0, 1);
        EXPECT_EQ(xdec_write_to_rec(nullptr, &bad, out, &n), 0);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(out[0], 128);
        // The repair changes the record it is given, so it works on a copy and bad stays damaged
        // for the second block.
        xdec v = bad;
        xdec_validate_for_calc(nullptr, &v, "test");
        EXPECT_EQ(BytesOf(v), (Bytes{128}));
    }
    {
        Settings s(0, 0);
        xdec v = bad;
        xdec_validate_for_calc(nullptr, &v, "test");
        EXPECT_EQ(v.len, 25);  // the setting is off: nothing is touched
    }
}

TEST(XdecFormDeathTest, DataValidateTwoHalts)
{
    // In this style the child process runs the test again from its start up to the death
    // statement, so bad is built anew there. The empty pattern accepts any output, which leaves
    // the death itself as the thing checked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    xdec bad = Parse("5");
    bad.len = 0;
    EXPECT_DEATH(
        {
            Settings s(0, 2);
            xdec_validate_for_calc(nullptr, &bad, "xdec_test_halt");
        },
        "");
}

TEST(XdecForm, CheckFormat)
{
    Settings s(0);
    const struct {
        const char* text;
        uint32_t prec, scale;
        // The two answers differ. 123.45 under (3, 1) has three integer digits where two are
        // allowed, which is an error; under (4, 1) it merely has one decimal too many, so it does
        // not fit but err is 0. A precision of 0 leaves the integer digits unlimited, and (0, 0)
        // accepts any value.
        int fits, err;
    } cases[] = {
        {"123.45", 3, 1, 0, XDEC_ERR_OVERFLOW},
        {"123.45", 4, 1, 0, 0},
        {"123.45", 5, 2, 1, 0},
        {"123.45", 0, 2, 1, 0},
        {"123.45", 0, 1, 0, 0},
        {"123.45", 0, 0, 1, 0},
        {"0", 1, 0, 1, 0},
        {"123.45", 2, 5, 1, 0},  // scale above precision: the integer check never fails
        {"1234", 10, 129, 1, 0},  // FLOAT(10): four digits fit
        {"12345", 10, 129, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.prec) + "," +
                     std::to_string(c.scale));
        xdec x = Parse(c.text);
        // Starts at a value no row expects, so the call must write err even when the value fits.
        int err = 7;
        EXPECT_EQ(xdec_check_format(nullptr, &x, c.prec, c.scale, &err), c.fits);
        EXPECT_EQ(err, c.err);
    }
    const struct {
        const char* text;
        uint32_t binprec;
        int fits;
    } floats[] = {
        {"1234", 10, 1},     {"12345", 10, 0}, {"5", 1, 1},       {"15", 1, 0}, {"10", 1, 1},
        {"0.000123", 10, 1}, {"123.4", 10, 1}, {"123.45", 10, 0}, {"9", 3, 1},  {"99", 3, 0},
    };
    for (const auto& c : floats) {
        xdec x = Parse(c.text);
        // Zeros at either end do not count as significant digits: 10 fits a binary precision of 1,
        // which allows one digit, and 0.000123 has three digits where a precision of 10 allows
        // four.
        EXPECT_EQ(xdec_check_float_format(&x, c.binprec), c.fits) << c.text << " " << c.binprec;
    }
}

TEST(XdecForm, RemoveZeroNormalises)
{
    xdec x;
    memset(&x, 0, sizeof(x));
    // 0 | 12 | 00 with weight 2: leading and trailing zero digit bytes.
    const uint8_t raw[] = {195, 1, 13, 1};
    ASSERT_EQ(xdec_move_from_nrec(nullptr, &x, raw, 4), 0);
    xdec_remove_zero(&x);
    // Dropping the leading 00 moves 12 to the front, so the weight must fall from 2 to 1 and the
    // first byte from 195 to 194. Dropping the trailing 00 changes no weight, and the value is
    // 1200 before and after.
    EXPECT_EQ(BytesOf(x), (Bytes{194, 13}));
    EXPECT_EQ(Plain(x), "1200");
    const uint8_t zeros[] = {195, 1, 1};
    ASSERT_EQ(xdec_move_from_nrec(nullptr, &x, zeros, 3), 0);
    xdec_remove_zero(&x);
    // When all digit bytes are zero, stripping them must end in the form of zero, not in a leading
    // byte with no digits.
    EXPECT_EQ(BytesOf(x), (Bytes{128}));
}

TEST(XdecForm, CompressIsACopy)
{
    const uint8_t src[] = {195, 2, 24, 46};
    uint8_t dst[4];
    uint16_t n = 0;
    EXPECT_EQ(xdec_compress(src, 4, dst, &n), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(memcmp(src, dst, 4), 0);
    // Clears the target so that the second comparison cannot pass on bytes left by the first call.
    memset(dst, 0, 4);
    EXPECT_EQ(xdec_decompress(1, nullptr, src, 4, dst, &n), 0);
    EXPECT_EQ(memcmp(src, dst, 4), 0);
}

TEST(XdecForm, DumpsAreCutToTheBuffer)
{
    xdec x = Parse("-1.5");
    char buf[XDEC_DUMP_SIZE];
    EXPECT_STREQ(xdec_dump(&x, buf, sizeof(buf)),
                 "sign:62, ndigits:2, rscale:1, weight:0, len:4, value:{62, 100, 51, 102, 0}");
    const uint8_t raw[] = {62, 200};
    char vbuf[XDEC_VALUE_DUMP_SIZE];
    // This dump prints the bytes as signed numbers, so 200 appears as 200 - 256 = -56.
    EXPECT_STREQ(xdec_value_dump(raw, 2, vbuf, sizeof(vbuf)), "len:2, value:{62, -56, 0}");
    // The longest dumps fit their documented sizes.
    xdec big;
    memset(&big, 255, sizeof(big));
    // Filling the record with 255 gives the other fields their extreme bytes, but the weight would
    // read as -1. The value -32768 takes the most characters, and the dump must still fit and end
    // with the mark of a cut.
    big.weight = -32768;
    EXPECT_LE(std::strlen(xdec_dump(&big, buf, sizeof(buf))), sizeof(buf) - 1);
    EXPECT_EQ(std::string(buf).substr(std::strlen(buf) - 4), "...}");
    uint8_t neg[30];
    // As a signed byte 0x80 is -128, the longest text a byte can give. The length passed below
    // goes far past the 30 bytes of the array, so the dump has to stop at its own limit.
    memset(neg, 0x80, sizeof(neg));
    EXPECT_LE(std::strlen(xdec_value_dump(neg, 65535, vbuf, sizeof(vbuf))), sizeof(vbuf) - 1);
    EXPECT_EQ(std::string(vbuf).substr(std::strlen(vbuf) - 4), "...}");
    // A short buffer is filled and terminated, never overrun.
    char small[12];
    memset(small, 'x', sizeof(small));
    // A size of 8 leaves room for seven characters and the terminating zero. The x at index 8
    // shows that nothing was written past the stated size.
    xdec_dump(&x, small, 8);
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(small[8], 'x');
}

}  // namespace
