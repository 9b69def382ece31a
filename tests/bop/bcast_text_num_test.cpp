/*
 * Casts columns of text to integer, decimal, floating and BIT columns and checks the cell values,
 * row states and error codes that come back. A test builds a source with texts() and a destination
 * with column(), casts some rows in one call, then reads the rows through val() and state(). -6128
 * answers a text not accepted as a number, -6102 a value out of range and -6108 some decimals with
 * too many integer digits. Several tests change shared settings such as the empty-text mode, the
 * float mode or the decimal character, which must happen before the cast that depends on them.
 */
#include "bcast_test_util.h"

#include <math.h>

#include <charconv>
#include <limits>
#include <random>

#include "xq/xdec.h"

namespace {

using BcastTextNum = BcastTest;

// value is compared only when rc is 0; after a failure the destination row must be NULL instead.
struct IntCase {
    const char* text;
    int32_t rc;
    int64_t value;
};

TEST_F(BcastTextNum, Int64Texts)
{
    // Fractions round half away from zero: -1.5 gives -2, and 2.5e0 gives 3 where half-to-even
    // would give 2. A lone point counts as zero, while a lone sign is an error.
    // 9223372036854775807.5 rounds up to 2^63, one past INT64_MAX, and so fails with -6102.
    const IntCase cases[] = {
        {" 42", 0, 42},
        {"+42", 0, 42},
        {"007", 0, 7},
        {"-0", 0, 0},
        {"1.4", 0, 1},
        {"1.5", 0, 2},
        {"-1.5", 0, -2},
        {"0.5", 0, 1},
        {"2.49", 0, 2},
        {"1.x", -6128, 0},
        {"1.2.3", -6128, 0},
        {"1e3", 0, 1000},
        {"1.5E1", 0, 15},
        {"2.5e0", 0, 3},
        {"12e", -6128, 0},
        {"e5", -6128, 0},
        {"4 2", -6128, 0},
        {"-", -6128, 0},
        {"+", -6128, 0},
        {".", 0, 0},
        {"-.", 0, 0},
        {"9223372036854775807", 0, INT64_MAX},
        {"-9223372036854775808", 0, INT64_MIN},
        {"9223372036854775808", -6102, 0},
        {"9999999999999999999", -6102, 0},
        {"12345678901234567890", -6102, 0},
        {"9223372036854775807.5", -6102, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(8, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_varchar_to_int64(&env_, m(), src, dst, 1, &err, nullptr), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(val<int64_t>(dst, 0), c.value);
        } else {
            EXPECT_EQ(state(dst, 0), 0);
        }
    }
}

TEST_F(BcastTextNum, IntegerRanges)
{
    const struct {
        decltype(&bcast_varchar_to_int) cast;
        const char* lo;
        const char* hi;
        const char* below;
        const char* above;
    } cases[] = {
        {bcast_varchar_to_tinyint, "-128", "127", "-129", "128"},
        {bcast_char_to_smallint, "-32768", "32767", "-32769", "32768"},
        {bcast_varchar2_to_int, "-2147483648", "2147483647", "-2147483649", "2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hi);
        // Limits and misses share one call, so the checks on errs also prove that the cast goes on
        // after a failed row: stopping at the third text would leave errs[3] at 0.
        bdta3_col* src = texts({c.lo, c.hi, c.below, c.above});
        bdta3_col* dst = column(7, 4);
        int32_t errs[4] = {};
        EXPECT_EQ(c.cast(&env_, m(), src, dst, 4, errs, nullptr), -6102);
        // TINYINT and SMALLINT results are read as 32-bit integers too, so -128 must arrive
        // sign-extended and not as 128.
        EXPECT_EQ(val<int32_t>(dst, 0), atoi(c.lo));
        EXPECT_EQ(val<int32_t>(dst, 1), atoi(c.hi));
        EXPECT_EQ(errs[2], -6102);
        EXPECT_EQ(errs[3], -6102);
    }
}

TEST_F(BcastTextNum, EmptyTextModesAndMysqlRule)
{
    // Modes 3 and 4 turn an empty text into zero, modes 0 and 2 into NULL, and none of them
    // reports an error.
    for (int32_t mode : {0, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        bcast_dll_var_init(mode, 0, 1, 1);
        bdta3_col* src = texts({""}, 0);
        bdta3_col* i = column(7, 1);
        bdta3_col* d = column(9, 1);
        bdta3_col* f = column(11, 1);
        bdta3_col* b = column(3, 1);
        EXPECT_EQ(bcast_char_to_int(&env_, m(), src, i, 1, nullptr, nullptr), 0);
        EXPECT_EQ(bcast_char_to_dec(&env_, m(), src, 0x0502, d, 1, nullptr, nullptr), 0);
        EXPECT_EQ(bcast_char_to_double(&env_, m(), src, f, 1, nullptr, nullptr), 0);
        EXPECT_EQ(bcast_char_to_bit(&env_, m(), src, b, 1, nullptr, nullptr), 0);
        bool zero = mode == 3 || mode == 4;
        EXPECT_EQ(state(i, 0), zero ? 1 : 0);
        // The flag must agree with the row state, because a reader that relies on it skips the
        // state byte and would take a NULL cell for a value.
        EXPECT_EQ(i->all_not_null, zero ? 1u : 0u);
        EXPECT_EQ(state(d, 0), zero ? 1 : 0);
        EXPECT_EQ(state(f, 0), zero ? 1 : 0);
        EXPECT_EQ(state(b, 0), 0); /* BIT: always NULL */
        if (zero) {
            EXPECT_EQ(val<int32_t>(i, 0), 0);
            EXPECT_EQ(val<double>(f, 0), 0.0);
            // 128 is the sign byte of a decimal zero.
            EXPECT_EQ(val<xdec>(d, 0).sign, 128);
        }
    }

    /* Non-strict MySQL forgives texts that are no number, never the range. */
    ini_set_value(508, 4);
    ASSERT_EQ(ini_is_mysql_illegal_varchar_cast_digit(&env_), 1);
    // For TINYINT the first two texts become 0 with a non-NULL state, although the twenty-digit
    // one gives -6102 in Int64Texts. 300 and 1234.5 still fail the range of -128 to 127.
    bdta3_col* src = texts({"abc", "12345678901234567890", "300", "1234.5"});
    bdta3_col* t = column(5, 4);
    int32_t errs[4] = {};
    EXPECT_EQ(bcast_varchar_to_tinyint(&env_, m(), src, t, 4, errs, nullptr), -6102);
    EXPECT_EQ(val<int32_t>(t, 0), 0);
    EXPECT_EQ(state(t, 1), 1);
    EXPECT_EQ(val<int32_t>(t, 1), 0);
    EXPECT_EQ(errs[2], -6102);
    EXPECT_EQ(errs[3], -6102); /* 1235 */
    bdta3_col* d = column(9, 4);
    // DEC(5,2) has room for 5 - 2 = 3 integer digits. The twenty-digit text and 1234.5 exceed
    // that, yet here they become zero like abc and the call returns 0.
    EXPECT_EQ(bcast_varchar_to_dec(&env_, m(), src, 0x0502, d, 4, errs, nullptr), 0);
    for (int r : {0, 1, 3}) {
        EXPECT_EQ(val<xdec>(d, r).sign, 128) << r;
    }
    EXPECT_EQ(val<xdec>(d, 2).sign, 193); /* 300 fits DEC(5,2) */
    bdta3_col* f = column(11, 4);
    EXPECT_EQ(bcast_varchar_to_double(&env_, m(), src, f, 1, errs, nullptr), 0);
    EXPECT_EQ(val<double>(f, 0), 0.0);
}

TEST_F(BcastTextNum, SessionDecimalCharacter)
{
    set_dec_char(',');
    bdta3_col* src = texts({"1,5", "1.5", "1,25"});
    bdta3_col* i = column(7, 3);
    int32_t errs[3] = {};
    // With a comma as the decimal character a point is just a bad byte: 1,5 parses and rounds to
    // 2, while 1.5 fails. The count of 2 leaves the third row out.
    EXPECT_EQ(bcast_varchar_to_int(&env_, m(), src, i, 2, errs, nullptr), -6128);
    EXPECT_EQ(val<int32_t>(i, 0), 2);
    EXPECT_EQ(errs[1], -6128);
    bdta3_col* d = column(9, 3);
    // Without clearing, the -6128 left in errs[1] by the previous cast would satisfy the next
    // check by itself.
    memset(errs, 0, sizeof(errs));
    EXPECT_EQ(bcast_varchar_to_dec(&env_, m(), src, 0x0402, d, 3, errs, nullptr), -6128);
    EXPECT_EQ(errs[1], -6128);
    char buf[64];
    uint32_t n = 0;
    xdec x2 = val<xdec>(d, 2);
    xdec_to_char2(&x2, buf, sizeof buf, &n);
    // xdec_to_char2 writes a point even while the session character is a comma.
    EXPECT_EQ(std::string(buf, n), "1.25");
    bdta3_col* f = column(11, 3);
    memset(errs, 0, sizeof(errs));
    EXPECT_EQ(bcast_varchar_to_double(&env_, m(), src, f, 2, errs, nullptr), -6128);
    EXPECT_EQ(val<double>(f, 0), 1.5);
    EXPECT_EQ(errs[1], -6128);
}

TEST_F(BcastTextNum, RandomIntegersAgainstFromChars)
{
    /* Random digit strings of 1 to 21 digits with a random sign, some with leading
     * zeros or a leading blank: std::from_chars is the oracle, its out-of-range
     * answer standing for -6102. */
    std::mt19937_64 rng(57);
    const int kRows = 3000;
    Texts t;
    std::vector<std::pair<int32_t, int64_t>> want;
    for (int r = 0; r < kRows; r++) {
        std::string digits;
        int nd = 1 + (int)(rng() % 21);
        for (int k = 0; k < nd; k++) {
            digits += (char)('0' + rng() % 10);
        }
        bool neg = rng() % 2 == 0;
        // The oracle text carries no plus sign and no blank because std::from_chars accepts
        // neither; they go into the cast's text alone.
        std::string oracle = (neg ? "-" : "") + digits;
        int64_t v = 0;
        auto res = std::from_chars(oracle.data(), oracle.data() + oracle.size(), v);
        // The strings are well formed, so the one error from_chars can report here is an
        // out-of-range value.
        want.push_back(res.ec == std::errc() ? std::make_pair(0, v)
                                             : std::make_pair(-6102, (int64_t)0));
        std::string text = (neg ? "-" : (rng() % 3 == 0 ? "+" : "")) + digits;
        if (rng() % 5 == 0) {
            text = " " + text;
        }
        t.push_back(text);
    }
    bdta3_col* src = texts(t);
    bdta3_col* dst = column(8, kRows);
    std::vector<int32_t> errs(kRows, 0);
    bcast_varchar_to_int64(&env_, m(), src, dst, kRows, errs.data(), nullptr);
    for (int r = 0; r < kRows; r++) {
        SCOPED_TRACE(*t[r]);
        ASSERT_EQ(errs[r], want[r].first);
        if (want[r].first == 0) {
            ASSERT_EQ(val<int64_t>(dst, r), want[r].second);
        }
    }
}

// Zeros alone give 0 and any other digit gives 1, so 2 and 10 are both 1. Trailing blanks are
// accepted, but a sign, a leading blank, a point or an exponent fails with -6128.
TEST_F(BcastTextNum, BitTexts)
{
    const struct {
        std::string text;
        int32_t rc;
        int32_t value;
    } cases[] = {
        {"0", 0, 0},      {"00", 0, 0},      {"000", 0, 0},     {"1", 0, 1},
        {"2", 0, 1},      {"10", 0, 1},      {"1  ", 0, 1},     {"-1", -6128, 0},
        {" 1", -6128, 0}, {"1.0", -6128, 0}, {"1e0", -6128, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bdta3_col* src = texts({c.text});
        /* The cell keeps a trailing blank, as a text stored without stripping would. */
        bdta3_col* dst = column(3, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_varchar_to_bit(&env_, m(), src, dst, 1, &err, nullptr), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(val<int32_t>(dst, 0), c.value);
        }
    }
    /* Bad bytes fail the row once; a cell whose stored bytes still end in blanks. */
    bdta3_col* src = texts({"a1b2", "1"});
    // values is an array of string descriptors, so + 1 is row 1. Its pointer and length are
    // replaced by three bytes without a terminator, which leaves len alone to tell where the text
    // ends.
    bdta3_colstr* c1 = (bdta3_colstr*)src->data->values + 1;
    char* p = bdta3_col_space_alloc(&env_, m(), src->data, 3);
    memcpy(p, "1  ", 3);
    c1->data = p;
    c1->len = 3;
    bdta3_col* dst = column(3, 2);
    int32_t errs[2] = {};
    int16_t cnt = 0;
    EXPECT_EQ(bcast_char_to_bit(&env_, m(), src, dst, 2, errs, &cnt), -6128);
    EXPECT_EQ(cnt, 1);
    EXPECT_EQ(val<int32_t>(dst, 1), 1);
}

std::string
dec_text(const xdec& x)
{
    char buf[400];
    uint32_t n = 0;
    xdec_to_char2(&x, buf, sizeof buf, &n);
    return std::string(buf, n);
}

TEST_F(BcastTextNum, DecimalTexts)
{
    // 1234.5 has four integer digits where DEC(5,2) holds three and gives -6108; 999.995 first
    // rounds to 1000.00 and gives -6102, as do the misfits at scale 0. Precision 0 with scale 0
    // keeps the digits of 3.14159. In the two rows with scale 129 four significant digits remain:
    // 123456 gives 123500.
    const struct {
        std::string text;
        int p, s;
        int32_t rc;
        const char* value;
    } cases[] = {
        {"123.456", 5, 2, 0, "123.46"},
        {"123.455", 5, 2, 0, "123.46"},
        {"-123.455", 5, 2, 0, "-123.46"},
        {"1234.5", 5, 2, -6108, ""},
        {"999.995", 5, 2, -6102, ""},
        {"123456", 5, 0, -6102, ""},
        {"12345.5", 5, 0, 0, "12346"},
        {"99999.5", 5, 0, -6102, ""},
        {"0.5", 3, 3, 0, "0.5"},
        {"1.5", 3, 3, -6108, ""},
        {"000", 1, 1, 0, "0"},
        {"3.14159", 0, 0, 0, "3.14159"},
        {"123456", 10, 129, 0, "123500"},
        {"0.0123456", 10, 129, 0, "0.01235"},
        {"1e2", 10, 4, 0, "100"},
        {"1.5E-3", 10, 4, 0, "0.0015"},
        {" 7", 5, 0, 0, "7"},
        {"+7", 5, 0, 0, "7"},
        {"abc", 5, 0, -6128, ""},
        {"1.2.3", 5, 0, -6128, ""},
        {"1e", 5, 0, -6128, ""},
        {"1-", 5, 0, -6128, ""},
        /* Only the first 319 bytes are read. */
        {std::string(319, '1') + "x", 0, 0, -6102, ""},
        {"1" + std::string(318, '0') + "abcdefghij", 0, 0, -6102, ""},
        {"0." + std::string(317, '1') + "abcdefghij", 0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20) + " " + std::to_string(c.p) + "," + std::to_string(c.s));
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(9, 1);
        int32_t err = 0;
        // Precision goes into the high byte and scale into the low byte: 5 and 2 make 5 * 256 + 2
        // = 0x0502.
        EXPECT_EQ(bcast_varchar_to_dec(&env_, m(), src, c.p << 8 | c.s, dst, 1, &err, nullptr),
                  c.rc);
        // A null value marks the case where success alone matters: its letters start after byte
        // 319 and must not be seen.
        if (c.rc == 0 && c.value != nullptr) {
            EXPECT_EQ(dec_text(val<xdec>(dst, 0)), c.value);
        }
    }
}

TEST_F(BcastTextNum, FloatingTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Float mode 0 rejects the infinity names and reports overflow as -6102. Mode 1 accepts the
    // names, with a minus but not with a plus, and lets overflow become infinity. 1e39 separates
    // the targets: it fits a double but exceeds the largest float, about 3.4e38. Underflow is no
    // error, so 1e-400 gives 0. A minus after the exponent digits is the exponent's sign, so 1e5-
    // is 0.00001.
    const struct {
        const char* text;
        int32_t float_mode;
        int32_t rc_double;
        double value_double;
        int32_t rc_float;
        float value_float;
    } cases[] = {
        {"1.5", 0, 0, 1.5, 0, 1.5f},
        {" 2", 0, 0, 2, 0, 2.0f},
        {"-0.25", 0, 0, -0.25, 0, -0.25f},
        {".5", 0, 0, 0.5, 0, 0.5f},
        {"5.", 0, 0, 5, 0, 5.0f},
        {".", 0, 0, 0, 0, 0.0f},
        {"1e3", 0, 0, 1000, 0, 1000.0f},
        {"1e-3", 0, 0, 0.001, 0, 0.001f},
        {"1e+", 0, 0, 1, 0, 1.0f},
        {"1e5-", 0, 0, 0.00001, 0, 0.00001f},
        {"e5", 0, -6128, 0, -6128, 0},
        {"1e", 0, -6128, 0, -6128, 0},
        {".e5", 0, -6128, 0, -6128, 0},
        {"1.5.2", 0, -6128, 0, -6128, 0},
        {"1-2", 0, -6128, 0, -6128, 0},
        {"1e2e3", 0, -6128, 0, -6128, 0},
        {"1 2", 0, -6128, 0, -6128, 0},
        {"-", 0, -6128, 0, -6128, 0},
        {"1e1001", 0, -6128, 0, -6128, 0},
        {"inf", 0, -6128, 0, -6128, 0},
        {"Infinity", 0, -6128, 0, -6128, 0},
        {"1e400", 0, -6102, 0, -6102, 0},
        {"1e39", 0, 0, 1e39, -6102, 0},
        {"1e-400", 0, 0, 0, 0, 0.0f},
        {"INF", 1, 0, inf, 0, (float)inf},
        {"Infinity", 1, 0, inf, 0, (float)inf},
        {"-INFINITY", 1, 0, -inf, 0, -(float)inf},
        {"+inf", 1, -6128, 0, -6128, 0},
        {"infin", 1, -6128, 0, -6128, 0},
        {"1e400", 1, 0, inf, 0, (float)inf},
        {"-1e400", 1, 0, -inf, 0, -(float)inf},
        {"1e39", 1, 0, 1e39, 0, (float)inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.float_mode));
        // The third argument is the float mode, so each case sets its own before casting.
        bcast_dll_var_init(0, 0, c.float_mode, 1);
        bdta3_col* src = texts({c.text});
        bdta3_col* d = column(11, 1);
        bdta3_col* f = column(10, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_varchar_to_double(&env_, m(), src, d, 1, &err, nullptr), c.rc_double);
        if (c.rc_double == 0) {
            EXPECT_EQ(val<double>(d, 0), c.value_double);
        }
        EXPECT_EQ(bcast_varchar2_to_float(&env_, m(), src, f, 1, &err, nullptr), c.rc_float);
        if (c.rc_float == 0) {
            EXPECT_EQ(val<float>(f, 0), c.value_float);
        }
    }
    bcast_dll_var_init(0, 0, 1, 1);
    // 319 nines lie above the double limit of about 1.8e308 and fail even in float mode 1, where
    // 1e400 became infinity. The 319 zeros show that length alone is not the cause.
    bdta3_col* src =
        texts({"NaN", "-.", std::string(319, '9').c_str(), std::string(319, '0').c_str()});
    bdta3_col* d = column(11, 4);
    int32_t errs[4] = {};
    EXPECT_EQ(bcast_char_to_double(&env_, m(), src, d, 4, errs, nullptr), -6102);
    uint64_t bits;
    double nan = val<double>(d, 0);
    // A NaN never equals itself, so its bit pattern is compared instead.
    memcpy(&bits, &nan, 8);
    EXPECT_EQ(bits, 0x7ff8000000000000ull);
    // -0.0 == 0.0 holds, so only the sign bit can prove that the text kept its minus.
    EXPECT_TRUE(std::signbit(val<double>(d, 1)));
    EXPECT_EQ(errs[2], -6102);
    EXPECT_EQ(val<double>(d, 3), 0.0);
}

TEST_F(BcastTextNum, CharFastPathSetsEveryState)
{
    bdta3_col* src = texts({"1", "2", "", "x"}, 0);
    src->data->states[1] = 9; /* never read under the fast path */
    bdta3_col* dst = column(7, 4);
    int32_t errs[4] = {};
    // -6128 comes from x, as an empty text is no error. The odd state byte of row 1 must not keep
    // its text 2 from being cast.
    EXPECT_EQ(bcast_char_to_int(&env_, m(), src, dst, 4, errs, nullptr), -6128);
    EXPECT_EQ(state(dst, 0), 1);
    EXPECT_EQ(state(dst, 1), 1);
    EXPECT_EQ(val<int32_t>(dst, 1), 2);
    EXPECT_EQ(state(dst, 2), 0); /* empty: NULL */
    EXPECT_EQ(state(dst, 3), 0); /* failed */
}

}  // namespace
