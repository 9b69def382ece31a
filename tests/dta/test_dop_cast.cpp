// Operand casts: the whole matrix as one table (every target row by every source
// code, success or the row's code), then the edge cases of the rules and the
// table-free cast.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/dta_test_host.h"
#include "xq/dta.h"
#include "xq/ini.h"
#include "xq/rec.h"
#include "xq/xqtime.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a type from zeroed memory. For decimals the len argument carries the precision and prec
// the scale, so ty(9, 10, 2) describes ten digits with two after the point.
ntype
ty(int16_t code, uint16_t len = 0, uint16_t prec = 0)
{
    ntype t{};
    t.type = code;
    t.len = len;
    t.prec = prec;
    return t;
}

/* The declared form each code takes in the matrix. */
ntype
decl(int16_t code)
{
    // The sizes are roomy on purpose of the matrix, which asks whether a pair converts and not
    // whether a value fits. The longest text from text_for has 19 characters, well inside 50.
    switch (code) {
    case 0:
    case 1:
    case 2:
        return ty(code, 50);
    case 17:
    case 18:
        return ty(code, 8);
    case 9:
        return ty(code, 10, 2);
    case 15:
    case 16:
    case 22:
    case 23:
        return ty(code, 0, 6);
    case 26:
    case 27:
        return ty(code, 0, 9);
    default:
        return ty(code);
    }
}

// Codes 0, 1, 4, 24, 25 and 29 do not appear as sources, though some of them are targets in the
// matrix.
const int16_t kSources[] = {2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                            15, 16, 17, 18, 19, 20, 21, 22, 23, 26, 27, 28};

// Expected results for one target. A source in special gets the code given there, one in accepted
// gets 0, and the rest get others. Pairs of one family override all three.
struct Row {
    int16_t target;
    int32_t others; /* the code for every source not listed */
    std::vector<int16_t> accepted; /* sources that convert (same-type pairs assign) */
    std::map<int16_t, int32_t> special;
};

const std::vector<Row>&
matrix()
{
    // Reading example: in the row for target 12, source 2 gives 0 and source 7 gives -6105. In the
    // row for target 2, whose default is 0, source 12 gives -2004 through special.
    static const std::vector<Row> rows = {
        {2, 0, {}, {{12, -2004}, {19, -2004}}},
        {3, -6119, {2, 3, 5, 6, 7, 13, 8}, {}},
        {5, -6119, {2, 5, 6, 7, 8, 9, 10, 11}, {}},
        {6, -6119, {2, 5, 6, 7, 8, 9, 10, 11, 13}, {}},
        {7, -6119, {2, 5, 6, 7, 8, 9, 10, 11, 13}, {}},
        {8, -6119, {2, 5, 6, 7, 8, 9, 10, 11, 13}, {}},
        {9, -2004, {2, 3, 5, 6, 7, 13, 8, 9, 10, 11, 17, 18}, {}},
        {10, -2004, {2, 3, 5, 6, 7, 13, 8, 9, 10, 11, 17, 18}, {}},
        {11, -6119, {2, 3, 5, 6, 7, 13, 8, 9, 10, 11, 17, 18}, {}},
        {12, -6105, {2, 12, 17, 18}, {}},
        {13, -6119, {2, 5, 6, 7, 8, 9, 10, 11, 13}, {}},
        {14, -6119, {2, 5, 6, 7, 13, 8, 14}, {}},
        {15, -6119, {2, 5, 6, 7, 13, 8, 15}, {}},
        {16, -6119, {2, 5, 6, 7, 13, 8, 16}, {}},
        {26, -6119, {2, 5, 6, 7, 13, 8, 26}, {}},
        {17, -6105, {2, 5, 6, 7, 13, 8, 17, 18}, {}},
        {18, -6105, {2, 5, 6, 7, 13, 8, 17, 18}, {}},
        {19, 0, {}, {{12, -2004}}},
        {22, -6120, {22}, {}},
        {23, -6120, {23}, {}},
        {27, -6120, {27}, {}},
        {28, -2300, {2, 28}, {}},
        {4, -6120, {}, {}},
        {20, -6120, {20}, {}},
        {21, -6120, {21}, {}},
        {24, -6120, {}, {}},
        {25, -6120, {}, {}},
        {29, -6120, {}, {}},
    };
    return rows;
}

// Fixture for the cast tests. Values are made by source or by a table's fill function, cast,
// checked and then released through clear, with the same allocator throughout so that TearDown can
// count what is left.
class DopCast : public ::testing::Test {
public:
    dta_test::CountingMem mem;
    dta_test::Session ses;
    xqenv* env = ses.env.get();
    // Read while the fixture is built, before a test can change the setting, and written back in
    // TearDown. The setting outlives the fixture, so a test that left it changed would affect the
    // next ones.
    int32_t saved_float = ini_get_value2(nullptr, INI_PARA_FLOAT_MODE);
    std::string rowid_text;

    void SetUp() override
    {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        char t[24];
        xqrd r{1, 2, 3};
        ASSERT_EQ(xqrd_base64_from_xqrd(&r, t, sizeof t), 18);
        // The text is taken by explicit length, 18 characters, the same number the encoder is
        // asserted to return.
        rowid_text.assign(t, 18);
    }
    void TearDown() override
    {
        ini_set_value_low(INI_PARA_FLOAT_MODE, saved_float, 0);
        // A cast that leaks, or a test that forgets to clear a string value, shows up here as a
        // nonzero count.
        EXPECT_EQ(mem.live, 0);
    }
    // Tells which codes keep their value in the s member, and so which ones clear has to release.
    // The first comparison covers 0, 1 and 2.
    static bool is_str(int16_t t) { return t <= 2 || t == 12 || t == 17 || t == 18 || t == 19; }

    /* A text right for the target of a character source. */
    std::string text_for(int16_t target)
    {
        switch (target) {
        case 12:
        case 17:
        case 18:
            return "0A0B";
        case 14:
            return "2024-01-02";
        case 15:
            return "12:00:00";
        case 16:
        case 26:
            return "2024-01-02 12:00:00";
        case 28:
            return rowid_text;
        default:
            return "1";
        }
    }
    // Fills d with a small valid value of the given code. The target matters for character
    // sources, whose text must be parseable as that target. Numbers are all 1, which fits tinyint,
    // bit and boolean alike, so a refusal in the matrix comes from the type pair and not from the
    // range.
    void source(dop_data& d, int16_t code, int16_t target)
    {
        memset(&d, 0, sizeof d);
        // Set before the switch, because the string codes leave it by break and are assigned at
        // the bottom, where the value must already have a valid buffer.
        d.s.data = d.s.buf;
        d.state = 1;
        std::string text;
        switch (code) {
        case 0:
        case 1:
        case 2:
            text = text_for(target);
            break;
        case 19:
            text = "1";
            break;
        case 12:
        case 17:
        case 18:
            text = "\x01";
            break;
        case 8:
            d.l.value = 1;
            return;
        case 9:
            xdec_from_int64_with_len_prec(1, 10, 2, &d.dec.value);
            return;
        case 10:
            d.f.value = 1;
            return;
        case 11:
            d.d.value = 1;
            return;
        case 14:
            xqtime_encode_date_low(&d.dt.value, 2024, 1, 2);
            return;
        case 15:
            xqtime_encode_time_low(&d.dt.value, 12, 0, 0, 0, 1000);
            return;
        case 16:
        case 26:
            xqtime_encode_low(&d.dt.value, 2024, 1, 2, 12, 0, 0, 0, 1000);
            return;
        case 22:
            xqtime_encode_time_low(&d.dt.value, 12, 0, 0, 0, 1000);
            xqtime_set_tz(&d.dt.value, 60);
            return;
        case 23:
        case 27:
            xqtime_encode_low(&d.dt.value, 2024, 1, 2, 12, 0, 0, 0, 60);
            return;
        case 20:
            d.ym.value = ivym{1, 2, NTYPE_QUA_YEAR_TO_MONTH << 8 | 2 << 4};
            return;
        case 21:
            d.ds.value = ivdt{1, 2, 3, 4, 0, NTYPE_QUA_DAY_TO_SECOND << 8 | 2 << 4 | 6};
            return;
        case 28:
            d.rd.value = xqrd{1, 2, 3};
            return;
        default:
            // Codes 3, 5, 6, 7 and 13 end up here: they share the 32-bit member.
            d.i.value = 1;
            return;
        }
        // May allocate from mem.mo, so the value has to go back through clear. A failed assertion
        // returns from this helper, not from the test that called it.
        ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &d.s, (uint32_t)text.size(), text.data(),
                                            __FILE__, __LINE__),
                  0);
    }
    // Does nothing for codes whose value is not a string, since their s member holds nothing to
    // release.
    void clear(dop_data& d, int16_t code)
    {
        if (is_str(code)) {
            d.state = 1;
            nstr_clear(env, &mem.mo, &d.s);
        }
    }
    // Starts each cast from a zeroed target with a valid buffer. A refused cast to a string code
    // can then still be passed to clear, and a state of 1 afterwards must have been set by the
    // cast.
    int32_t cast(int16_t s, const ntype& st, const ntype& tt, dop_data& src, dop_data& dst)
    {
        memset(&dst, 0, sizeof dst);
        dst.s.data = dst.s.buf;
        int32_t rc = dop_data_cast_ex(env, &mem.mo, &st, &tt, &src, &dst);
        (void)s;
        return rc;
    }
};

TEST_F(DopCast, Matrix)
{
    // Runs 28 targets by 24 sources, 672 casts, each with a fresh source and target.
    for (const Row& row : matrix()) {
        for (int16_t s : kSources) {
            SCOPED_TRACE(std::to_string(row.target) + " <- " + std::to_string(s));
            int32_t want = row.others;
            for (int16_t a : row.accepted) {
                if (a == s) {
                    want = 0;
                }
            }
            // Looked up after the accepted list, so a special code wins over it.
            auto sp = row.special.find(s);
            if (sp != row.special.end()) {
                want = sp->second;
            }
            dop_data src, dst;
            source(src, s, row.target);
            ntype st = decl(s), tt = decl(row.target);
            /* Pairs the type layer counts as one family are assigned, not cast. */
            if (ntype_is_same_for_assign(env, &tt, &st)) {
                want = 0;
            }
            // Emptied for each pair, otherwise the entry checked below could be left from an
            // earlier refusal.
            xqerr_stk_clear(env);
            EXPECT_EQ(cast(s, st, tt, src, dst), want);
            if (want < 0) {
                ASSERT_NE(env->err_stk.n_ents, 0u);
                // The last entry must come from the cast function itself, whichever rule refused
                // the value.
                EXPECT_STREQ(env->err_stk.ents[env->err_stk.n_ents - 1].func, "dop_data_cast_ex");
            } else {
                EXPECT_EQ(dst.state, 1);
            }
            // Both values are released even after a refusal, as the source may own memory in
            // either case.
            clear(src, s);
            clear(dst, row.target);
        }
    }
}

TEST_F(DopCast, CanCast)
{
    // Code 40 lies beyond the matrix's highest target, 29, and stands for a type the table does
    // not know.
    ntype date = ty(14), ivdt_t = ty(21), i = ty(7), big = ty(40);
    EXPECT_EQ(dop_data_can_cast(env, &date, &ivdt_t), 0);
    EXPECT_EQ(dop_data_can_cast(env, &date, &i), 1);
    EXPECT_EQ(dop_data_can_cast(env, &ivdt_t, &ivdt_t), 1);
    EXPECT_EQ(dop_data_can_cast(env, &date, &big), 0);
    /* A target code past the table: refused, nothing called. */
    dop_data src{}, dst{};
    src.state = 1;
    EXPECT_EQ(dop_data_cast_ex(env, &mem.mo, &date, &big, &src, &dst), -6120);
}

/* One cast with its result checked. */
struct EdgeCase {
    const char* name;
    ntype st, tt;
    // Receives the fixture because string values need its environment and allocator. The function
    // runs in the loop, when src is already zeroed and its data pointer set.
    std::function<void(DopCast*, dop_data&)> fill;
    uint32_t float_mode;
    int32_t rc;
    // Left null where a refusal is expected, since there is no result to look at.
    std::function<void(const dop_data&)> check;
};

// Returns a function that runs later, so the text is captured by value. The blanks are stored as a
// count beside the text and are not part of its length.
std::function<void(DopCast*, dop_data&)>
text(std::string t, int32_t blanks = 0)
{
    return [t, blanks](DopCast* f, dop_data& d) {
        d.state = 1;
        ASSERT_EQ(binary_assign_const_ex_fl(f->env, &f->mem.mo, &d.s, (uint32_t)t.size(), t.data(),
                                            __FILE__, __LINE__),
                  0);
        d.s.n_blanks = blanks;
    };
}
// The wide flag picks the 64-bit member, which code 8 reads; the narrower integers use the 32-bit
// one. Setting it wrongly would leave the value in a member the cast does not look at.
std::function<void(DopCast*, dop_data&)>
int_v(int64_t v, bool wide = false)
{
    return [v, wide](DopCast*, dop_data& d) {
        d.state = 1;
        if (wide) {
            d.l.value = v;
        } else {
            d.i.value = (int32_t)v;
        }
    };
}
// Builds the expected range from d.s.len, so a result with the right bytes but a wrong length
// fails too.
std::function<void(const dop_data&)>
bytes_are(Bytes b)
{
    return [b](const dop_data& d) {
        EXPECT_EQ(Bytes((const uint8_t*)nstr_get_bytes(&d.s),
                        (const uint8_t*)nstr_get_bytes(&d.s) + d.s.len),
                  b);
    };
}
std::function<void(const dop_data&)>
i_is(int32_t v)
{
    return [v](const dop_data& d) { EXPECT_EQ(d.i.value, v); };
}

TEST_F(DopCast, Rules)
{
    // Written as hex, 16384 bytes need 32768 digits. That is below the 60000 declared for the
    // varchar case, so the refusal there is not about the declared length.
    std::string big_bin(16384, 'b');
    // Blanks count towards the declared length: 3 letters and 2 blanks fit 5 but not 4. Integers
    // go into binary high byte first and keep their own width, so a smallint 1 gives two bytes
    // even in binary(8). A narrower target must not lose value: 258 needs two bytes and is refused
    // by binary(1), while -1 is 0xFF at any width.
    const EdgeCase cases[] = {
        {"char with blanks too long", ty(1, 10), ty(2, 4), text("abc", 2), 0, -6111, nullptr},
        {"char with blanks fits", ty(1, 10), ty(2, 5), text("abc", 2), 0, 0,
         [](const dop_data& d) {
             EXPECT_EQ(d.s.len, 3u);
             EXPECT_EQ(d.s.n_blanks, 2);
         }},
        {"int text too long", ty(7), ty(1, 4), int_v(12345), 0, -6111, nullptr},
        {"int into tinyint", ty(7), ty(5), int_v(300), 0, -6102, nullptr},
        {"int into bit", ty(7), ty(3), int_v(7), 0, 0, i_is(1)},
        {"text 2 into bit", ty(2, 10), ty(3), text("2"), 0, -6102, nullptr},
        {"text x1 into bit", ty(2, 10), ty(3), text("x1"), 0, -2004, nullptr},
        {"tinyint into boolean", ty(5), ty(13), int_v(1), 0, 0, i_is(1)},
        {"int 2 into boolean", ty(7), ty(13), int_v(2), 0, -6102, nullptr},
        {"bigint into boolean", ty(8), ty(13), int_v(1, true), 0, 0, i_is(1)},
        {"boolean into tinyint", ty(13), ty(5), int_v(1), 0, -6119, nullptr},
        {"hex with prefix", ty(2, 10), ty(18, 10), text("0x0A0B"), 0, 0, bytes_are({0x0A, 0x0B})},
        {"hex without prefix", ty(2, 10), ty(18, 10), text("0A0B"), 0, 0, bytes_are({0x0A, 0x0B})},
        {"bigint 258 into binary(1)", ty(8), ty(17, 1), int_v(258, true), 0, -6102, nullptr},
        {"int -1 into binary(1)", ty(7), ty(17, 1), int_v(-1), 0, 0, bytes_are({0xFF})},
        {"int -1 into binary(4)", ty(7), ty(17, 4), int_v(-1), 0, 0,
         bytes_are({0xFF, 0xFF, 0xFF, 0xFF})},
        {"smallint 1 into binary(8)", ty(6), ty(17, 8), int_v(1), 0, 0, bytes_are({0x00, 0x01})},
        {"int 1 into binary(8)", ty(7), ty(17, 8), int_v(1), 0, 0, bytes_are({0, 0, 0, 1})},
        {"binary of 16384 bytes into varchar", ty(18, 20000), ty(2, 60000), text(big_bin), 0, -6111,
         nullptr},
        {"binary of 16384 bytes into clob", ty(18, 20000), ty(19), text(big_bin), 0, -6111,
         nullptr},
        {"1E300 into double", ty(2, 10), ty(11), text("1E300"), 0, 0,
         [](const dop_data& d) { EXPECT_EQ(d.d.value, 1e300); }},
        {"1E300 into real", ty(2, 10), ty(10), text("1E300"), 0, -6102, nullptr},
        {"1E300 into real in float mode 1", ty(2, 10), ty(10), text("1E300"), 1, 0,
         [](const dop_data& d) { EXPECT_TRUE(isinf(d.f.value)); }},
        {"bad row id text", ty(2, 30), ty(28), text("not a row id"), 0, -2300, nullptr},
        {"int into row id", ty(7), ty(28), int_v(1), 0, -2300, nullptr},
        {"huge double text", ty(11), ty(2, 100),
         [](DopCast*, dop_data& d) {
             d.state = 1;
             d.d.value = 1e300;
         },
         0, -6111, nullptr},
        {"real NaN into int", ty(10), ty(7),
         [](DopCast*, dop_data& d) {
             d.state = 1;
             // NaN compares false with both limits, so a plain range comparison would not catch
             // it. The cast must refuse it all the same.
             d.f.value = NAN;
         },
         0, -6102, nullptr},
        {"double past int64 into bigint", ty(11), ty(8),
         [](DopCast*, dop_data& d) {
             d.state = 1;
             // The largest int64 is about 9.22e18, so this value cannot be held.
             d.d.value = 1e19;
         },
         0, -6102, nullptr},
        {"double truncated into int", ty(11), ty(7),
         [](DopCast*, dop_data& d) {
             d.state = 1;
             // Truncation goes toward zero and gives -2; rounding down would give -3.
             d.d.value = -2.9;
         },
         0, 0, i_is(-2)},
        {"NULL-like source", ty(7), ty(2, 10), int_v(5), 0, 0,
         [](const dop_data& d) { EXPECT_EQ(d.state, 8); }},
        {"decimal text", ty(9, 10, 2), ty(2, 20),
         [](DopCast*, dop_data& d) {
             d.state = 1;
             // The result is expected without a padding zero, although the declared scale is 2.
             xdec_from_char_with_len_prec(nullptr, "-12.5", 5, 10, 2, '.', &d.dec.value);
         },
         0, 0, bytes_are({'-', '1', '2', '.', '5'})},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, so a case with mode 1 does not carry over into the one after it.
        ini_set_value_low(INI_PARA_FLOAT_MODE, (int32_t)c.float_mode, 0);
        dop_data src, dst;
        memset(&src, 0, sizeof src);
        src.s.data = src.s.buf;
        c.fill(this, src);
        // The state is changed after fill, which has set it to 1. The case is found by its name,
        // so the text here and in the table must stay the same.
        if (std::string(c.name) == "NULL-like source") {
            src.state = 8;
        }
        memset(&dst, 0, sizeof dst);
        dst.s.data = dst.s.buf;
        EXPECT_EQ(dop_data_cast_ex(env, &mem.mo, &c.st, &c.tt, &src, &dst), c.rc);
        // Must come before the clears below, because the check reads bytes the target may own.
        if (c.check) {
            c.check(dst);
        }
        clear(src, c.st.type);
        clear(dst, c.tt.type);
    }
}

// The second argument is the width of the integer and the third the room in the target; the
// smaller of the two is written, high byte first. Unlike the cast above, it does not object to
// lost bytes: 258 is 0x0102, and one byte of room keeps 0x02 with result 0. A width of 9 is
// refused.
TEST_F(DopCast, BinFromIntLow)
{
    uint8_t out[8];
    EXPECT_EQ(bin_from_int_low(out, 8, 1, 258), 0);
    EXPECT_EQ(out[0], 0x02);
    EXPECT_EQ(bin_from_int_low(out, 4, 8, 1), 0);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(bin_from_int_low(out, 2, 4, -2), 0);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0xFF, 0xFE}));
    EXPECT_EQ(bin_from_int_low(out, 9, 4, 1), -6102);
}

TEST_F(DopCast, TableFreeCast)
{
    struct Case {
        int16_t s, t;
        int64_t v;
        int32_t rc;
        // A double can hold each expected value here exactly, so one field serves integer and
        // floating targets.
        double want;
    };
    // The pairs sit on the limits: 127 fits tinyint and 128 does not. Target 14 is refused here
    // with -2004, while the matrix lets the other cast try it from an integer.
    const Case cases[] = {
        {7, 5, 127, 0, 127},         {7, 5, 128, -6102, 0}, {8, 6, -32768, 0, -32768},
        {8, 7, 1ll << 40, -6102, 0}, {7, 8, -5, 0, -5},     {8, 10, 3, 0, 3},
        {7, 11, -9, 0, -9},          {7, 14, 1, -2004, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.s) + "->" + std::to_string(c.t));
        dop_data src{}, dst{};
        src.state = 1;
        if (c.s == 8) {
            src.l.value = c.v;
        } else {
            src.i.value = (int32_t)c.v;
        }
        ntype st = ty(c.s), tt = ty(c.t);
        EXPECT_EQ(dop_data_cast(env, &mem.mo, &st, &tt, &src, &dst), c.rc);
        if (c.rc == 0) {
            // Reads the member that belongs to the target code; 5, 6 and 7 share the 32-bit one.
            double got = c.t == 8    ? (double)dst.l.value
                         : c.t == 10 ? (double)dst.f.value
                         : c.t == 11 ? dst.d.value
                                     : (double)dst.i.value;
            EXPECT_EQ(got, c.want);
        }
    }
    dop_data big{}, out{};
    big.state = 1;
    big.d.value = 1e300;
    ntype d11 = ty(11), r10 = ty(10);
    EXPECT_EQ(dop_data_cast(env, &mem.mo, &d11, &r10, &big, &out), -6102);
}

}  // namespace

namespace {

/* Scripted host slots 23, 37 and 38. */
struct SlotScript {
    int tz_calls = 0;
    int from_calls = 0;
    int to_calls = 0;
    uint32_t fmt = 0, kind = 0;
    // Makes the parser report success but hand back no vector.
    bool null_vec = false;
    // The dimension count that the parser writes into the first two bytes of the vector.
    uint16_t dims = 3;
};
// Global because the hooks are plain functions and take no argument through which a test could
// pass its own state.
SlotScript g_slots;
uint8_t g_vec[8];

int32_t
tz_slot(xqenv*, rt_memobj*, const ntype*, const ntype*, const dop_data*, dop_data* dst)
{
    g_slots.tz_calls++;
    dst->dt.value = xqtime{};
    // A positive result on purpose: the test expects the cast to return 0 after it.
    return 7;
}

int32_t
vec_from_text(xqenv*, rt_memobj*, const char*, uint32_t, int32_t, uint32_t fmt, uint32_t kind,
              void** vec)
{
    g_slots.from_calls++;
    g_slots.fmt = fmt;
    g_slots.kind = kind;
    // The cast learns the dimension count from these bytes, whatever the text said.
    memcpy(g_vec, &g_slots.dims, 2);
    *vec = g_slots.null_vec ? nullptr : g_vec;
    return 0;
}

int32_t
vec_to_blob(xqenv*, rt_memobj*, const void*, dop_data* dst, uint32_t)
{
    g_slots.to_calls++;
    dst->state = 1;
    return 0;
}

}  // namespace

TEST_F(DopCast, HostSlots)
{
    dta_test::HookGuard guard;
    // The script outlives a test run, so the counters go back to zero before they are compared.
    g_slots = SlotScript{};
    global_dta_hook[DTA_HOOK_CAST_TZ] = (dta_hook_fn)tz_slot;
    global_dta_hook[DTA_HOOK_VEC_FROM_TEXT] = (dta_hook_fn)vec_from_text;
    global_dta_hook[DTA_HOOK_VEC_TO_BLOB] = (dta_hook_fn)vec_to_blob;

    dop_data src, dst;
    source(src, 2, 12);
    memset(&dst, 0, sizeof dst);
    dst.s.data = dst.s.buf;
    ntype st = decl(2), zone = ty(23, 0, 6);
    // The matrix expects -6120 for this pair, so success here comes from the installed slot.
    EXPECT_EQ(dop_data_cast_ex(env, &mem.mo, &st, &zone, &src, &dst), 0);
    EXPECT_EQ(g_slots.tz_calls, 1);

    /* The vector form of BLOB: slot 38 parses, slot 37 stores; format bits 0 read
     * as 1. */
    ntype vec = ty(12, 0, (uint16_t)(21 | 0 << 8 | 2 << 12));
    vec.char_len = 3;
    EXPECT_EQ(dop_data_cast_ex(env, &mem.mo, &st, &vec, &src, &dst), 0);
    EXPECT_EQ(g_slots.from_calls, 1);
    EXPECT_EQ(g_slots.to_calls, 1);
    EXPECT_EQ(g_slots.fmt, 1u);
    EXPECT_EQ(g_slots.kind, 2u);
    // The declared count is now 4 and the parser still reports 3. The cast must stop before
    // storing, so to_calls stays at 1.
    vec.char_len = 4;
    EXPECT_EQ(dop_data_cast_ex(env, &mem.mo, &st, &vec, &src, &dst), -14300);
    EXPECT_EQ(g_slots.to_calls, 1);
    // No vector means no dimension check either: char_len is still 4, yet the cast returns 0 and
    // leaves state 0 instead of a value.
    g_slots.null_vec = true;
    EXPECT_EQ(dop_data_cast_ex(env, &mem.mo, &st, &vec, &src, &dst), 0);
    EXPECT_EQ(dst.state, 0);
    clear(src, 2);
}
