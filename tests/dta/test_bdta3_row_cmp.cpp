/* Row comparisons with keys, null rules, directions and placements; row equality;
 * the order checks. Cases are tables of (cells, directions, placements) -> result. */
#include "test_bdta3_row_fixture.h"

namespace {

using rowtest::RowFixture;
using Opt = std::optional<int32_t>;
const Opt N = std::nullopt;

// Two blocks with two integer columns each, of which the tests mostly compare row 0. keys_ lists
// the columns in their own order, so the forms with key lists and those without must give the same
// answer.
class BdtaRowCmp : public RowFixture {
protected:
    void SetUp() override
    {
        RowFixture::SetUp();
        a_ = block({7, 7}, 4);
        b_ = block({7, 7}, 4);
    }
    // Fills row 0 of both blocks; an empty value stores NULL. Both blocks then hold exactly one
    // row.
    void rows(Opt a0, Opt a1, Opt b0, Opt b1)
    {
        set_int(a_, 0, 0, a0);
        set_int(a_, 1, 0, a1);
        set_int(b_, 0, 0, b0);
        set_int(b_, 1, 0, b1);
        a_->n_rows = b_->n_rows = 1;
    }
    bdta3* a_ = nullptr;
    bdta3* b_ = nullptr;
    const uint16_t keys_[2] = {0, 1};
    const sort2_cmp_fun cmps_[2] = {sort2_cmp_simple_int, sort2_cmp_simple_int};
};

// The result is seen from a: -1 when its row sorts first. null_flag is expected to be 1 once a key
// was NULL on both sides.
struct SharedCase {
    Opt a0, a1, b0, b1;
    int32_t result;
    int32_t null_flag;
};

// NULL sorts below values, so {N, 5} against {5, 5} gives -1 at once and leaves the flag at 0.
// When both sides are NULL, the flag is set and the next key decides: {N, 1} against {N, 2} gives
// -1 with flag 1.
const SharedCase kShared[] = {
    {1, 2, 1, 3, -1, 0}, {2, 0, 1, 9, 1, 0}, {N, 5, 5, 5, -1, 0}, {5, 1, N, 1, 1, 0},
    {N, 1, N, 2, -1, 1}, {N, N, N, N, 0, 1}, {4, 4, 4, 4, 0, 0},  {7, N, 7, 1, -1, 0},
};

TEST_F(BdtaRowCmp, SharedProcedureAndItsForms)
{
    for (const SharedCase& c : kShared) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kShared));
        rows(c.a0, c.a1, c.b0, c.b1);
        // The flag starts at -1, which is no valid answer, so a call that forgets to write it is
        // caught even where 0 is expected.
        int32_t nf = -1;
        EXPECT_EQ(bdta3_row_cmp_with_key_and_null_flag_ret(&env_, a_, 0, keys_, b_, 0, keys_, 2,
                                                           cmps_, &nf, nullptr),
                  c.result);
        EXPECT_EQ(nf, c.null_flag);
        EXPECT_EQ(bdta3_row_cmp_with_key(&env_, a_, 0, keys_, b_, 0, keys_, 2, cmps_, nullptr),
                  c.result);
        nf = -1;
        EXPECT_EQ(bdta3_row_cmp_with_null_flag_ret(&env_, a_, 0, b_, 0, cmps_, &nf, nullptr),
                  c.result);
        EXPECT_EQ(nf, c.null_flag);
        EXPECT_EQ(bdta3_row_cmp(&env_, a_, 0, b_, 0, cmps_, nullptr), c.result);
        nf = -1;
        EXPECT_EQ(bdta3_row_cmp_with_null_flag_ret_extend_key(&env_, 2, a_, 0, b_, 0, keys_, cmps_,
                                                              &nf, nullptr),
                  c.result);
        EXPECT_EQ(nf, c.null_flag);
        EXPECT_EQ(bdta3_row_cmp_extend_key(&env_, 2, a_, 0, b_, 0, keys_, cmps_, nullptr),
                  c.result);
        /* No catch-all rows: the _ex form agrees. */
        nf = -1;
        EXPECT_EQ(bdta3_row_cmp_with_key_and_null_flag_ret_ex(&env_, a_, 0, keys_, b_, 0, keys_, 2,
                                                              cmps_, &nf),
                  c.result);
        EXPECT_EQ(nf, c.null_flag);
        EXPECT_EQ(bdta3_row_cmp_with_key_ex(&env_, a_, 0, keys_, b_, 0, keys_, 2, cmps_), c.result);
        // The form for columns without NULL is only run on rows where all four cells hold a value.
        if (c.a0 && c.a1 && c.b0 && c.b1) {
            EXPECT_EQ(bdta3_row_cmp_with_key_all_not_null(&env_, a_, 0, keys_, b_, 0, keys_, 2,
                                                          cmps_, nullptr),
                      c.result);
        }
    }
}

TEST_F(BdtaRowCmp, KeyListsAndComparerIndexing)
{
    /* Key 0 of a is its column 1, compared with column 0 of b. */
    rows(9, 3, 3, 9);
    // a holds (9, 3) and b holds (3, 9). Column 1 of a against column 0 of b is 3 against 3, hence
    // 0.
    const uint16_t ka[1] = {1}, kb[1] = {0};
    EXPECT_EQ(bdta3_row_cmp_with_key(&env_, a_, 0, ka, b_, 0, kb, 1, cmps_, nullptr), 0);
    /* The one-list form takes the comparer of the column number. */
    const uint16_t one[1] = {1};
    // The null entry at position 0 proves the indexing: a lookup by key position would call it,
    // while a lookup by column number takes entry 1 and compares 3 with 9.
    const sort2_cmp_fun by_col[2] = {nullptr, sort2_cmp_simple_int};
    EXPECT_EQ(bdta3_row_cmp_extend_key(&env_, 1, a_, 0, b_, 0, one, by_col, nullptr), -1);
    /* Rows through a selector. */
    set_int(a_, 0, 1, 100);
    uint16_t sel[2] = {1, 0};
    a_->cols[0].row_sel = sel;
    EXPECT_EQ(bdta3_row_cmp_with_key(&env_, a_, 0, keys_, b_, 0, keys_, 1, cmps_, nullptr), 1);
    a_->cols[0].row_sel = nullptr;
}

struct NullEquCase {
    Opt a0, a1, b0, b1;
    int32_t is_equ_result, is_equ_flag; /* _and_null_is_equ */
    int16_t hj_null_equ; /* flag of both keys */
    int32_t hj_result, hj_flag;
};

// The first form passes over a key with NULL on either side and sets its flag: {3, N} against {3,
// 4} gives 0. The hj forms do not: the same row gives -1. Two NULLs count as a plain match when
// the key's null-equal entry is 1; when it is 0 the flag is raised and the comparison still goes
// on to the next key.
const NullEquCase kNullEqu[] = {
    {N, 1, 5, 2, -1, 1, 0, -1, 0}, {N, 1, N, 2, -1, 1, 0, -1, 1}, {N, 1, N, 2, -1, 1, 1, -1, 0},
    {N, N, N, N, 0, 1, 1, 0, 0},   {3, N, 3, 4, 0, 1, 0, -1, 0},
};

TEST_F(BdtaRowCmp, NullIsEqualAndHashJoinKeys)
{
    for (const NullEquCase& c : kNullEqu) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kNullEqu));
        rows(c.a0, c.a1, c.b0, c.b1);
        int32_t nf = -1;
        EXPECT_EQ(bdta3_row_cmp_with_key_and_null_is_equ(&env_, a_, 0, keys_, b_, 0, keys_, 2,
                                                         cmps_, &nf),
                  c.is_equ_result);
        EXPECT_EQ(nf, c.is_equ_flag);
        // Both keys get the same setting, so each case tests one rule at a time.
        const int16_t ne[2] = {c.hj_null_equ, c.hj_null_equ};
        nf = -1;
        EXPECT_EQ(bdta3_row_cmp_for_hj_key_null_equ(&env_, a_, 0, b_, 0, cmps_, ne, &nf, nullptr),
                  c.hj_result);
        EXPECT_EQ(nf, c.hj_flag);
        nf = -1;
        EXPECT_EQ(bdta3_row_cmp_with_key_for_hj_key_null_equ(&env_, a_, 0, keys_, b_, 0, keys_, 2,
                                                             cmps_, ne, &nf),
                  c.hj_result);
        EXPECT_EQ(nf, c.hj_flag);
    }
}

struct DirCase {
    Opt a0, b0;
    int32_t word; /* direction word of adflag */
    uint8_t dir; /* direction byte of nulls_flag */
    uint8_t placement; /* NULL placement of nulls_flag */
    int32_t adflag, nulls_flag;
};

// The direction reverses values but not the place of NULL. NULL against 5 gives -1 under both 'A'
// and 'D', and 1 under both 'L' and 'l'. For 3 against 5, 'D', 'd' and 'l' turn the result to 1.
// In the nulls_flag form the separate placement value moves NULL: 0 puts it first and 1 last.
const DirCase kDirs[] = {
    {N, 5, 'A', 'A', 0, -1, -1},        {N, 5, 'L', 'A', 1, 1, 1},   {N, 5, 'l', 'l', 1, 1, 1},
    {N, 5, 'D', 'D', 0, -1, -1},        {5, N, 'L', 'A', 1, -1, -1}, {3, 5, 'D', 'D', 0, 1, 1},
    {3, 5, 'd', 'd', 0, 1, 1},          {3, 5, 'l', 'l', 1, 1, 1},   {3, 5, 'A', 'a', 0, -1, -1},
    {3, 5, 0x100 | 'D', 'L', 0, 1, -1}, /* the low byte gives the direction */
    {N, N, 'L', 'A', 1, 0, 0},          {4, 4, 'D', 'D', 0, 0, 0},
};

TEST_F(BdtaRowCmp, DirectionsAndNullPlacement)
{
    for (const DirCase& c : kDirs) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kDirs));
        // The second cells differ, 1 against 2, but only one key is passed. The case with two
        // NULLs must therefore stay at 0.
        rows(c.a0, 1, c.b0, 2);
        const int32_t words[1] = {c.word};
        EXPECT_EQ(
            bdta3_row_cmp_with_key_and_adflag(&env_, a_, 0, keys_, b_, 0, keys_, words, 1, cmps_),
            c.adflag);
        const uint8_t dirs[1] = {c.dir}, nulls[1] = {c.placement};
        EXPECT_EQ(bdta3_row_cmp_with_key_and_nulls_flag(&env_, a_, 0, keys_, b_, 0, keys_, 1, dirs,
                                                        nulls, cmps_),
                  c.nulls_flag);
    }
}

struct CatchAllCase {
    uint8_t sa0, sa1, sb0, sb1; /* 1: value 1 in the cell, 2: catch-all, 0: NULL */
    int32_t result;
};

// A catch-all sorts above a value and above NULL. If both rows have it on the first of two keys,
// the result is 0 and the second key is not used: {2, 1} against {2, 0} is expected to be equal.
const CatchAllCase kCatchAll[] = {
    {2, 1, 1, 1, 1},  {1, 1, 2, 1, -1}, {2, 1, 2, 0, 0}, {1, 2, 1, 1, 1},
    {1, 1, 1, 2, -1}, {0, 1, 2, 1, -1}, {1, 2, 1, 2, 0},
};

TEST_F(BdtaRowCmp, CatchAllBoundsOrderAbove)
{
    for (const CatchAllCase& c : kCatchAll) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kCatchAll));
        // All four cells get the value 1 first and the states are set afterwards. The values are
        // equal throughout, so only the states can make a difference.
        rows(1, 1, 1, 1);
        set_state(a_, 0, 0, c.sa0);
        set_state(a_, 1, 0, c.sa1);
        set_state(b_, 0, 0, c.sb0);
        set_state(b_, 1, 0, c.sb1);
        int32_t nf = -1;
        EXPECT_EQ(bdta3_row_cmp_with_key_and_null_flag_ret_ex(&env_, a_, 0, keys_, b_, 0, keys_, 2,
                                                              cmps_, &nf),
                  c.result);
    }
    /* Three keys, catch-all on the second: the last key still decides, and ends. */
    bdta3* a3 = block({7, 7, 7}, 2);
    bdta3* b3 = block({7, 7, 7}, 2);
    for (uint16_t k = 0; k < 3; k++) {
        set_int(a3, k, 0, 1);
        set_int(b3, k, 0, 1);
    }
    set_int(b3, 2, 0, 2);
    set_state(a3, 1, 0, 2);
    set_state(b3, 1, 0, 2);
    const uint16_t k3[3] = {0, 1, 2};
    const sort2_cmp_fun c3[3] = {sort2_cmp_simple_int, sort2_cmp_simple_int, sort2_cmp_simple_int};
    int32_t nf;
    // The first keys are equal and the second ones are both catch-all, so the third key gives 1
    // against 2, which is -1.
    EXPECT_EQ(bdta3_row_cmp_with_key_and_null_flag_ret_ex(&env_, a3, 0, k3, b3, 0, k3, 3, c3, &nf),
              -1);
    // With catch-all on the last key of both rows, the differing values 1 and 2 below it no longer
    // count.
    set_state(a3, 2, 0, 2);
    set_state(b3, 2, 0, 2);
    EXPECT_EQ(bdta3_row_cmp_with_key_and_null_flag_ret_ex(&env_, a3, 0, k3, b3, 0, k3, 3, c3, &nf),
              0);
    /* The state test reads the row through the selector. */
    uint16_t sel[2] = {1, 0};
    set_int(a_, 0, 1, 1);
    set_state(a_, 0, 0, 2);
    set_state(a_, 1, 0, 1);
    set_state(b_, 0, 0, 1);
    set_state(b_, 1, 0, 1);
    a_->cols[0].row_sel = sel;
    // Row 1 leads through the selector to physical row 0, the catch-all, which is above 1. Row 0
    // leads to physical row 1, whose value 1 equals that of b.
    EXPECT_EQ(bdta3_row_cmp_with_key_ex(&env_, a_, 1, keys_, b_, 0, keys_, 1, cmps_), 1);
    EXPECT_EQ(bdta3_row_cmp_with_key_ex(&env_, a_, 0, keys_, b_, 0, keys_, 1, cmps_), 0);
    a_->cols[0].row_sel = nullptr;
}

TEST_F(BdtaRowCmp, AgainstOperands)
{
    rows(5, 7, 0, 0);
    dop_data x, y;
    memset(&x, 0, sizeof x);
    memset(&y, 0, sizeof y);
    x.state = y.state = 1;
    x.i.value = 5;
    y.i.value = 9;
    const dop_data* ops[2] = {&x, &y};
    const sort2_cmp_fun dcmp[2] = {dta_cmp_int, dta_cmp_int};
    // The sign is seen from the operands, not from the row. The row holds (5, 7) and the operands
    // are 5 and 9: the first key ties, and 9 is above 7, so the result is 1.
    EXPECT_EQ(bdta3_row_cmp_with_dop_data_arr_with_asc_flag(&env_, m(), a_, 0, keys_, 2, ops, dcmp,
                                                            nullptr),
              1);
    const uint8_t desc[2] = {'A', 'D'};
    EXPECT_EQ(
        bdta3_row_cmp_with_dop_data_arr_with_asc_flag(&env_, m(), a_, 0, keys_, 2, ops, dcmp, desc),
        -1);
    // A null pointer stands for a NULL operand and sorts below the 5 in the row. Unlike in the
    // direction table above, a descending key turns this result around as well.
    const dop_data* none[2] = {nullptr, &y};
    EXPECT_EQ(bdta3_row_cmp_with_dop_data_arr_with_asc_flag(&env_, m(), a_, 0, keys_, 2, none, dcmp,
                                                            nullptr),
              -1);
    const uint8_t desc0[2] = {'d', 'A'};
    EXPECT_EQ(bdta3_row_cmp_with_dop_data_arr_with_asc_flag(&env_, m(), a_, 0, keys_, 2, none, dcmp,
                                                            desc0),
              1);
}

TEST_F(BdtaRowCmp, RowEqualityWithNullSwitch)
{
    rows(N, 3, N, 3);
    // The last argument decides whether two NULLs match: 0 says no and 1 says yes. NULL against a
    // value is unequal even when it is 1.
    EXPECT_EQ(bdta3_row_is_equ_with_key(&env_, a_, 0, b_, 0, 2, keys_, keys_, 0), 0);
    EXPECT_EQ(bdta3_row_is_equ_with_key(&env_, a_, 0, b_, 0, 2, keys_, keys_, 1), 1);
    /* Two NULL kinds are not equal NULLs. */
    set_state(b_, 0, 0, DOP_STATE_NULL2);
    EXPECT_EQ(bdta3_row_is_equ_with_key(&env_, a_, 0, b_, 0, 2, keys_, keys_, 1), 0);
    rows(N, 3, 4, 3);
    EXPECT_EQ(bdta3_row_is_equ_with_key(&env_, a_, 0, b_, 0, 2, keys_, keys_, 1), 0);
    rows(4, 3, 4, 3);
    EXPECT_EQ(bdta3_row_is_equ_with_key(&env_, a_, 0, b_, 0, 2, keys_, keys_, 0), 1);
    /* all_not_null makes a cell present whatever its state byte. */
    set_state(a_, 0, 0, 0);
    a_->cols[0].all_not_null = 1;
    EXPECT_EQ(bdta3_row_is_equ_with_key(&env_, a_, 0, b_, 0, 2, keys_, keys_, 0), 1);
    a_->cols[0].all_not_null = 0;

    /* Strings by the string comparer (blanks do not count), decimals by value. */
    bdta3* sa = block({2, 9}, 1);
    bdta3* sb = block({2, 9}, 1);
    set_str(sa, 0, 0, std::string("abc"), 1);
    set_str(sb, 0, 0, std::string("abc"), 0);
    xdec x, y;
    ASSERT_EQ(xdec_from_char(&x, "1.50", 4), 0);
    ASSERT_EQ(xdec_from_char(&y, "1.5", 3), 0);
    // The decimals are written straight into row 0 at the 30-byte cell width, which goes round the
    // setters, so the state bytes must be set by hand afterwards.
    memcpy(sa->cols[1].data->values, &x, 30);
    memcpy(sb->cols[1].data->values, &y, 30);
    set_state(sa, 1, 0, 1);
    set_state(sb, 1, 0, 1);
    EXPECT_EQ(bdta3_row_is_equ_with_key(&env_, sa, 0, sb, 0, 2, keys_, keys_, 0), 1);
    set_str(sb, 0, 0, std::string("abd"));
    EXPECT_EQ(bdta3_row_is_equ_with_key(&env_, sa, 0, sb, 0, 2, keys_, keys_, 0), 0);
}

// in_order allows equal neighbours, strict does not, and tie tells whether equal neighbours were
// the reason for a strict failure.
struct OrderCase {
    std::vector<Opt> values;
    uint8_t dir;
    int32_t in_order, strict, tie;
};

// Blocks with no row or one row are in strict order. {4, 4} is in order but not strict, with tie
// 1, and two NULLs in a row tie the same way. Under 'A' NULL must come first, under 'D' and 'l'
// last. A plain wrong order such as {3, 2, 1} under 'A' leaves tie at 0.
const OrderCase kOrder[] = {
    {{}, 'A', 1, 1, 0},        {{1}, 'A', 1, 1, 0},       {{1, N}, 'A', 0, 0, 0},
    {{N, 1}, 'A', 1, 1, 0},    {{4, 4}, 'A', 1, 0, 1},    {{1, 2, 3}, 'A', 1, 1, 0},
    {{3, 2, 1}, 'A', 0, 0, 0}, {{3, 2, 1}, 'D', 1, 1, 0}, {{1, N}, 'D', 1, 1, 0},
    {{N, 1}, 'l', 0, 0, 0},    {{N, N, 1}, 'A', 1, 0, 1}, {{1, 3, 2}, 'd', 0, 0, 0},
};

TEST_F(BdtaRowCmp, OrderChecks)
{
    for (const OrderCase& c : kOrder) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kOrder));
        bdta3* b = block({7}, 4);
        for (uint32_t r = 0; r < c.values.size(); r++) {
            set_int(b, 0, r, c.values[r]);
        }
        b->n_rows = (uint32_t)c.values.size();
        const uint8_t dirs[1] = {c.dir};
        EXPECT_EQ(
            bdta3_cmp_with_key_and_null_flag_ret_with_asc_flag(&env_, b, keys_, 1, cmps_, dirs),
            c.in_order);
        int32_t tie = -1;
        EXPECT_EQ(bdta3_cmp_with_key_and_null_flag_ret_with_asc_flag_ex(&env_, b, keys_, 1, cmps_,
                                                                        dirs, &tie),
                  c.strict);
        EXPECT_EQ(tie, c.tie);
    }
}

TEST_F(BdtaRowCmp, OrderCheckHonoursFlagAndSelector)
{
    bdta3* b = block({7}, 3);
    set_int(b, 0, 0, 3);
    set_int(b, 0, 1, 2);
    set_int(b, 0, 2, 1);
    b->n_rows = 3;
    const uint8_t asc[1] = {'A'};
    EXPECT_EQ(bdta3_cmp_with_key_and_null_flag_ret_with_asc_flag(&env_, b, keys_, 1, cmps_, asc),
              0);
    // Read through this selector, the stored 3, 2, 1 becomes 1, 2, 3.
    uint16_t sel[3] = {2, 1, 0};
    b->cols[0].row_sel = sel;
    EXPECT_EQ(bdta3_cmp_with_key_and_null_flag_ret_with_asc_flag(&env_, b, keys_, 1, cmps_, asc),
              1);
    b->cols[0].row_sel = nullptr;
    /* Unset state bytes under all_not_null still count as values. */
    set_int(b, 0, 0, 1);
    set_int(b, 0, 2, 3);
    set_state(b, 0, 1, 0);
    b->cols[0].all_not_null = 1;
    EXPECT_EQ(bdta3_cmp_with_key_and_null_flag_ret_with_asc_flag(&env_, b, keys_, 1, cmps_, asc),
              1);
    b->cols[0].all_not_null = 0;
    // Without the flag, the cleared state byte makes the middle row NULL. The order is then 1,
    // NULL, 3, which is not ascending.
    EXPECT_EQ(bdta3_cmp_with_key_and_null_flag_ret_with_asc_flag(&env_, b, keys_, 1, cmps_, asc),
              0);
}

}  // namespace
