// Cells set from stored fields: one table of field bytes per type with the cell
// they give or the code they are refused with, then round trips against the record
// field writers for every type.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "test_bdta3_row_fixture.h"
#include "xq/bdta3.h"
#include "xq/rec.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

using Bytes = std::vector<uint8_t>;
using rowtest::RowFixture;

ntype
type_of(int16_t code, uint16_t len = 0, uint16_t prec = 0)
{
    ntype t{};
    t.type = code;
    t.len = len;
    t.prec = prec;
    return t;
}

Bytes
bytes_of(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Gives the value's bytes in host order, as the number entries of the table need them; the
// big-endian rowid entry spells its bytes out instead.
template <class T>
Bytes
raw(T v)
{
    Bytes b(sizeof v);
    memcpy(b.data(), &v, sizeof v);
    return b;
}

using Check = std::function<void(const bdta3* b)>;

// One field with the outcome expected of it. A negative rc means refusal, state 0 is a NULL cell
// and 1 a value, and check, when set, looks into the cell itself.
struct MsgCase {
    const char* name;
    ntype type;
    int16_t column; /* the column's type code; -1: the field's */
    Bytes field;
    uint16_t len; /* 0xFFFF: the field's size */
    int32_t empty_is_null;
    uint32_t float_mode;
    int32_t rc;
    uint8_t state;
    Check check;
};

// FieldsByType writes row 1 of column 0, hence the + 1; int_is and the other checks skip one cell
// width for the same reason.
const bdta3_colstr*
cell1(const bdta3* b)
{
    return (const bdta3_colstr*)b->cols[0].data->values + 1;
}

Check
text_is(const std::string& text, int32_t blanks)
{
    // Text and count are captured by value because the returned function runs long after this call
    // has ended.
    return [text, blanks](const bdta3* b) {
        const bdta3_colstr* c = cell1(b);
        EXPECT_EQ(std::string(c->data, (size_t)c->len), text);
        EXPECT_EQ(c->n_blanks, blanks);
    };
}

Check
int_is(int32_t v)
{
    // Offset 4 is row 1 of 4-byte cells. The TINYINT, BIT, BOOLEAN and SMALLINT entries use this
    // check too, so it covers the widening: byte 0xFF reads as -1 for type 5 and as 255 for type
    // 3.
    return [v](const bdta3* b) {
        int32_t got;
        memcpy(&got, (const uint8_t*)b->cols[0].data->values + 4, 4);
        EXPECT_EQ(got, v);
    };
}

const double kInf = INFINITY;
const float kNaN = NAN;
// Twelve bytes, the full rowid field; the table has 11 refused. It has to stand above kCases,
// which copies it during static initialisation.
const Bytes kAllOnes(12, 0xFF);

// Empty fields differ by type: VARCHAR turns NULL when empty_is_null is set, BINARY stays an empty
// value even then, and a decimal is refused with -6151. Length 0xFFFE gives NULL although four
// bytes are present. "ab" in a fixed CHAR of 5 stores two characters and 5 - 2 = 3 blanks.
// Refusals use -6108 for too long and -6119 for too short or a type that does not fit.
const MsgCase kCases[] = {
    {"empty varchar as NULL", type_of(2, 10), -1, {}, 0, 1, 0, 0, 0, nullptr},
    {"empty varchar kept", type_of(2, 10), -1, {}, 0, 0, 0, 0, 1, text_is("", 0)},
    {"empty binary kept", type_of(17, 4), -1, {}, 0, 1, 0, 0, 1, text_is("", 0)},
    {"NULL field", type_of(7), -1, raw<int32_t>(5), 0xFFFE, 0, 0, 0, 0, nullptr},
    {"fixed char padded", type_of(1, 5), -1, bytes_of("ab"), 0xFFFF, 0, 0, 0, 1, text_is("ab", 3)},
    {"char blanks counted", type_of(0, 10), -1, bytes_of("ab  "), 0xFFFF, 0, 0, 0, 1,
     text_is("ab", 2)},
    {"varchar too long", type_of(2, 3), -1, bytes_of("abcd"), 0xFFFF, 0, 0, -6108, 0, nullptr},
    {"varbinary too long", type_of(18, 3), -1, bytes_of("abcd"), 0xFFFF, 0, 0, -6108, 0, nullptr},
    {"blob as it is", type_of(12), -1, bytes_of("ab  "), 0xFFFF, 0, 0, 0, 1, text_is("ab  ", 0)},
    {"tinyint signed", type_of(5), -1, {0xFF}, 0xFFFF, 0, 0, 0, 1, int_is(-1)},
    {"bit unsigned", type_of(3), -1, {0xFF}, 0xFFFF, 0, 0, 0, 1, int_is(255)},
    {"boolean", type_of(13), -1, {0x01}, 0xFFFF, 0, 0, 0, 1, int_is(1)},
    {"smallint", type_of(6), -1, raw<int16_t>(-300), 0xFFFF, 0, 0, 0, 1, int_is(-300)},
    {"int shorter than its form", type_of(7), -1, {1, 2}, 0xFFFF, 0, 0, -6119, 0, nullptr},
    {"bigint shorter than its form", type_of(8), -1, {1, 2, 3}, 0xFFFF, 0, 0, -6119, 0, nullptr},
    {"date shorter than its form", type_of(14), -1, {1, 2}, 0xFFFF, 0, 0, -6119, 0, nullptr},
    {"rowid shorter than its form", type_of(28), -1, Bytes(11, 0xFF), 0xFFFF, 0, 0, -6119, 0,
     nullptr},
    {"interval shorter than its form", type_of(21), -1, Bytes(23, 0), 0xFFFF, 0, 0, -6119, 0,
     nullptr},
    {"unknown type", type_of(99), 7, raw<int32_t>(1), 0xFFFF, 0, 0, -6119, 0, nullptr},
    {"column of another kind", type_of(7), 2, raw<int32_t>(1), 0xFFFF, 0, 0, -6119, 0, nullptr},
    {"double infinity refused", type_of(11), -1, raw(kInf), 0xFFFF, 0, 0, -6102, 0, nullptr},
    {"double infinity kept in float mode 1", type_of(11), -1, raw(kInf), 0xFFFF, 0, 1, 0, 1,
     [](const bdta3* b) {
         double v;
         memcpy(&v, (const uint8_t*)b->cols[0].data->values + 8, 8);
         EXPECT_TRUE(isinf(v));
     }},
    {"real NaN refused", type_of(10), -1, raw(kNaN), 0xFFFF, 0, 0, -6102, 0, nullptr},
    {"bad decimal", type_of(9, 10, 2), -1, {0xFF, 0xFF, 0xFF}, 0xFFFF, 0, 0, -6151, 0, nullptr},
    {"empty decimal", type_of(9, 10, 2), -1, {}, 0, 1, 0, -6151, 0, nullptr},
    {"undefined rowid", type_of(28), -1, kAllOnes, 0xFFFF, 0, 0, 0, 1,
     [](const bdta3* b) {
         xqrd r;
         memcpy(&r, (const uint8_t*)b->cols[0].data->values + 16, sizeof r);
         // With all bits set each part reads as -1 at its own width; the six bytes of row widen to
         // a 64-bit -1.
         EXPECT_EQ((int16_t)r.node, -1);
         EXPECT_EQ((int32_t)r.table_id, -1);
         EXPECT_EQ((int64_t)r.row, -1);
     }},
    {"rowid big-endian",
     type_of(28),
     -1,
     {0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 1, 4},
     0xFFFF,
     0,
     0,
     0,
     1,
     [](const bdta3* b) {
         xqrd r;
         memcpy(&r, (const uint8_t*)b->cols[0].data->values + 16, sizeof r);
         // The 12 bytes split into 2, 4 and 6, high byte first: 0 2 is node 2, 0 0 0 3 is table 3,
         // and 0 0 0 0 1 4 is row 0x104.
         EXPECT_EQ(r.node, 2);
         EXPECT_EQ(r.table_id, 3u);
         EXPECT_EQ(r.row, 0x104u);
     }},
};

class FromMsg : public RowFixture {};

TEST_F(FromMsg, FieldsByType)
{
    for (const MsgCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // This is a global, so it is set for each entry; a 1 left by one case would otherwise
        // decide how the next treats infinity.
        global_dta_var.float_mode = c.float_mode;
        uint16_t col_type = (uint16_t)(c.column < 0 ? c.type.type : c.column);
        bdta3* b = block({col_type}, 2);
        // Cell and column start out as not NULL, so a NULL or refused field has to clear both
        // marks itself.
        b->cols[0].all_not_null = 1;
        set_state(b, 0, 1, 1);
        // Cleared per case, because the checks below want an empty stack on success and this
        // case's own error on top after a refusal.
        xqerr_stk_clear(&env_);
        uint16_t len = c.len == 0xFFFF ? (uint16_t)c.field.size() : c.len;
        /* The field is copied to exactly its bytes, so a read past it shows. */
        std::vector<uint8_t> field(c.field);
        // An empty field goes in as a null pointer, so a length of 0 must be handled without
        // reading the data.
        EXPECT_EQ(bdta3_from_msg(&env_, m(), field.empty() ? nullptr : field.data(), len, b, 1, 0,
                                 &c.type, c.empty_is_null),
                  c.rc);
        EXPECT_EQ(state(b, 0, 1), c.state);
        if (c.state == 0) {
            EXPECT_EQ(b->cols[0].all_not_null, 0u);
        }
        if (c.rc < 0) {
            EXPECT_EQ(top_func(), "bdta3_from_msg");
            EXPECT_EQ(top_code(), c.rc);
        } else {
            EXPECT_EQ(env_.err_stk.n_ents, 0u);
        }
        if (c.check) {
            c.check(b);
        }
    }
}

TEST_F(FromMsg, StringSpaceExhausted)
{
    bdta3* b = block({2}, 1);
    // Set after the block exists, so the allocation that fails is one made for the text. The cell
    // must then end up NULL.
    counted_.fail_after = 0;
    std::string big(100, 'x');
    ntype t = type_of(2, 200);
    EXPECT_EQ(bdta3_from_msg(&env_, m(), (const uint8_t*)big.data(), 100, b, 0, 0, &t, 0), -503);
    EXPECT_EQ(state(b, 0, 0), 0);
    EXPECT_EQ(top_func(), "bdta3_from_msg");
    counted_.fail_after = -1;
}

/* One operand of each type written by the record field writer and read back into a
 * cell: the cell holds the same value. */
struct Operand {
    dop_data d;
    // s.data points into this object's own buf. A copied Operand would point into the source's
    // buffer, so the fill functions take it by reference.
    Operand()
    {
        memset(&d, 0, sizeof d);
        d.s.data = d.s.buf;
    }
};

// Each value travels from operand to field through dop_to_rec_fld_inner, from field to cell
// through bdta3_from_msg, and back to an operand through bdta3_get_fld_data. The result is
// compared with what dop_from_rec_fld reads and, for types written without padding, with the first
// operand.
TEST_F(FromMsg, RoundTripsWithRecordFields)
{
    xqtime dt{};
    xqtime_encode_low(&dt, 2024, 2, 29, 13, 45, 59, 123456000, 1000);
    xqtime dt_tz{};
    xqtime_encode_low(&dt_tz, 2024, 2, 29, 13, 45, 59, 123456789, 480);
    xdec x{};
    ASSERT_EQ(xdec_from_char_with_len_prec(&env_, "-1234.56", 8, 10, 2, '.', &x), 0);

    struct Case {
        ntype t;
        std::function<void(Operand&)> fill;
    };
    auto str = [this](const std::string& s, int32_t blanks) {
        // Text and blanks are captured by value, since the filler runs in the loop below, after
        // str has returned.
        return [this, s, blanks](Operand& o) {
            ASSERT_EQ(nstr_assign_const_ex_fl(&env_, m(), &o.d.s, (uint32_t)s.size(), s.data(),
                                              __FILE__, __LINE__),
                      0);
            o.d.s.n_blanks = blanks;
        };
    };
    const Case cases[] = {
        {type_of(0, 10), str("ab", 3)},
        {type_of(1, 6), str("abcd", 2)},
        {type_of(2, 60), str(std::string(55, 'q'), 0)},
        {type_of(17, 8), str("\x01\x02\x03", 0)},
        {type_of(18, 8), str("\x00\xFF", 0)},
        {type_of(3), [](Operand& o) { o.d.i.value = 1; }},
        {type_of(5), [](Operand& o) { o.d.i.value = -100; }},
        {type_of(6), [](Operand& o) { o.d.i.value = -30000; }},
        {type_of(7), [](Operand& o) { o.d.i.value = INT32_MIN; }},
        {type_of(8), [](Operand& o) { o.d.l.value = INT64_MIN + 5; }},
        {type_of(9, 10, 2), [&](Operand& o) { o.d.dec.value = x; }},
        {type_of(24, 9, 2), [&](Operand& o) { o.d.dec.value = x; }},
        {type_of(25, 18, 2), [&](Operand& o) { o.d.dec.value = x; }},
        {type_of(10), [](Operand& o) { o.d.f.value = -1.5f; }},
        {type_of(11), [](Operand& o) { o.d.d.value = 1e300; }},
        {type_of(13), [](Operand& o) { o.d.i.value = 1; }},
        {type_of(14), [](Operand& o) { xqtime_encode_date_low(&o.d.dt.value, 2024, 2, 29); }},
        {type_of(15, 0, 6),
         [](Operand& o) { xqtime_encode_time_low(&o.d.dt.value, 23, 59, 58, 999999000, 1000); }},
        {type_of(22, 0, 6),
         [](Operand& o) {
             xqtime_encode_time_low(&o.d.dt.value, 1, 2, 3, 4000, 1000);
             xqtime_set_tz(&o.d.dt.value, -300);
         }},
        {type_of(16, 0, 6), [&](Operand& o) { o.d.dt.value = dt; }},
        {type_of(26, 0, 9),
         [&](Operand& o) {
             o.d.dt.value = dt_tz;
             // The copied dt_tz carries 480 from its encoding; this replaces it with 1000.
             xqtime_set_tz(&o.d.dt.value, 1000);
         }},
        {type_of(23, 0, 6),
         [&](Operand& o) {
             o.d.dt.value = dt;
             xqtime_set_tz(&o.d.dt.value, 480);
         }},
        {type_of(27, 0, 9), [&](Operand& o) { o.d.dt.value = dt_tz; }},
        {type_of(20, 0, (uint16_t)(NTYPE_QUA_YEAR_TO_MONTH << 8 | 2 << 4)),
         [](Operand& o) {
             // The operand repeats the packed qualifier that the type has in prec.
             o.d.ym.value = ivym{12, 7, NTYPE_QUA_YEAR_TO_MONTH << 8 | 2 << 4};
         }},
        {type_of(21, 0, (uint16_t)(NTYPE_QUA_DAY_TO_SECOND << 8 | 3 << 4 | 6)),
         [](Operand& o) {
             o.d.ds.value = ivdt{3, 4, 5, 6, 789, NTYPE_QUA_DAY_TO_SECOND << 8 | 3 << 4 | 6};
         }},
        {type_of(28),
         [](Operand& o) {
             // The twelve bytes all differ, so a swapped or shifted part shows up in the
             // comparison.
             o.d.rd.value = xqrd{0x0102, 0x03040506, 0xA0A1A2A3A4A5ull};
         }},
        {type_of(28),
         [](Operand& o) {
             o.d.rd.value = xqrd{0xFFFF, 0xFFFFFFFF, ~0ull};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t.type);
        Operand o;
        o.d.state = DOP_STATE_VALUE;
        c.fill(o);
        // Filled with 0xCC so that a byte counted in len but left unwritten does not pass for
        // zero.
        std::vector<uint8_t> buf(40000, 0xCC);
        uint16_t len = 0;
        ASSERT_EQ(dop_to_rec_fld_inner(&env_, buf.data(), &o.d, &c.t, &len, 0), 0);
        // Cut to len bytes, so both readers get a buffer of just the field's length.
        std::vector<uint8_t> field(buf.begin(), buf.begin() + len);
        bdta3* b = block({(uint16_t)c.t.type}, 3);
        ASSERT_EQ(bdta3_from_msg(&env_, m(), field.data(), len, b, 2, 0, &c.t, 0), 0);
        EXPECT_EQ(state(b, 0, 2), 1);
        /* The cell holds what the record reader makes of the same field. */
        Operand want;
        ASSERT_EQ(dop_from_rec_fld(&env_, m(), field.data(), len, &want.d, &c.t), 0);
        Operand back;
        ASSERT_EQ(bdta3_get_fld_data(&env_, b, m(), &back.d, 2, 0), 0);
        EXPECT_EQ(dop_is_same(&env_, (uint16_t)c.t.type, &want.d, &back.d), 1);
        /* CHAR and BINARY fields are written padded to their declared length. */
        if (c.t.type != 0 && c.t.type != 17) {
            EXPECT_EQ(dop_is_same(&env_, (uint16_t)c.t.type, &o.d, &back.d), 1);
        }
        // Text operands may hold memory from m(), so the three of them are cleared; the other
        // types keep their value inside dop_data.
        int16_t k = c.t.type;
        if (k == 0 || k == 1 || k == 2 || k == 17 || k == 18) {
            nstr_clear(&env_, m(), &o.d.s);
            nstr_clear(&env_, m(), &back.d.s);
            nstr_clear(&env_, m(), &want.d.s);
        }
    }
}

}  // namespace
