/*
 * Checks that ntype_priority_adjust rebuilds the global cast, case, comparison and cost tables
 * from the current settings. A test writes its settings, calls ntype_priority_adjust, and only
 * then reads cells, because a setting has no effect on the tables until that call. The tables are
 * shared by the whole process, so the fixture rebuilds them after a test. Several tests adjust
 * twice, to show that cells changed by one run come back in the next.
 */
#include <gtest/gtest.h>

#include "param_guard.h"
#include "xq/ini.h"
#include "xq/ntype.h"

namespace {

/* Puts the tables back to what the default settings give after each test. */
class RuleConfig : public ::testing::Test {
protected:
    // The guards local to a test body are destroyed before TearDown runs, while g_ lives until the
    // fixture itself is destroyed. The rebuild therefore happens after the local guards have
    // ended.
    void TearDown() override { ntype_priority_adjust(nullptr); }
    SettingsGuard g_;
};

TEST_F(RuleConfig, DeliveredSamples)
{
    SettingsGuard g;
    g.para(INI_PARA_BINARY_TO_LOB_FLAG, 1);
    g.para(INI_PARA_DEC_BIN_CVT_MODE, 1);
    g.para(INI_PARA_CASE_TYPE_MODE, 1);
    g.para(INI_PARA_COMPATIBLE_MODE, 0);
    ntype_priority_adjust(nullptr);
    // Tables of different widths share one list by being addressed as flat arrays. With stride 30,
    // row 2 and column 3 are element 2 * 30 + 3 = 63; a wrong stride would silently read another
    // cell.
    struct Cell {
        const int32_t* table;
        int stride, row, col, value;
    };
    // In the cost tables the row is the target and the column the source, so the cost depends on
    // direction: INT from DEC is 1000 while DEC from INT is 10. A value of -2 stands where there
    // is no cost to give.
    const Cell cells[] = {
        {&ntype_cast_map[0][0], 29, NTYPE_INTERVAL_DT, NTYPE_INT, 2},
        {&ntype_cast_map[0][0], 29, NTYPE_CHAR, NTYPE_TEXT, 0},
        {&ntype_cast_map[0][0], 29, NTYPE_ROWID, NTYPE_ROWID, 1},
        {&ntype_cast_map[0][0], 29, NTYPE_BINARY, NTYPE_DEC, 1},
        {&dtype_case_map[0][0], 29, NTYPE_TEXT, NTYPE_CHAR, 19},
        {&dtype_case_map[0][0], 29, NTYPE_BLOB, NTYPE_BLOB, 29},
        {&dtype_case_map[0][0], 29, NTYPE_TIME_TZ, NTYPE_TIMESTAMP2, 27},
        {&ntype_cmp_map[0][0], 29, NTYPE_BOOL, NTYPE_VARCHAR, 13},
        {&ntype_cmp_map[0][0], 29, NTYPE_CHAR_VAR, NTYPE_BINARY, 18},
        {&ntype_cmp_map[0][0], 29, NTYPE_ROWID, NTYPE_ROWID, 28},
        {&ntype_cpt_map[0][0], 30, NTYPE_INT, NTYPE_DEC, 1000},
        {&ntype_cpt_map[0][0], 30, NTYPE_DEC, NTYPE_INT, 10},
        {&ntype_cpt_map[0][0], 30, NTYPE_CHAR, NTYPE_BLOB, 1000000000},
        {&ntype_cpt_map[0][0], 30, NTYPE_BIT, NTYPE_CHAR, 100000000},
        {&ntype_cpt_map[0][0], 30, NTYPE_NULL, NTYPE_NULL, 0},
        {&ntype_cpt_map[0][0], 30, NTYPE_CHAR, NTYPE_BIT, -2},
        {&ntype_cpt_map2[0][0], 30, NTYPE_BLOB, NTYPE_CHAR, 100000000},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
        EXPECT_EQ(c.table[c.row * c.stride + c.col], c.value);
    }
    for (int i = 0; i < 29; i++) {
        // The diagonal holds 29 and not the row code, so two equal codes do not look like a pair
        // won by the row.
        EXPECT_EQ(ntype_cast3_digit_cmp_map[i][i], 29);
    }
    /* Where the entry holds its row code. */
    const int held[][2] = {{5, 6},  {5, 25}, {6, 7},   {7, 11}, {8, 24},
                           {9, 10}, {9, 11}, {14, 16}, {14, 26}};
    for (const auto& h : held) {
        EXPECT_EQ(ntype_cast3_digit_cmp_map[h[0]][h[1]], h[0]);
    }
    // These check only that the row code is absent, not what is there instead. Pairs such as 6
    // with 5 are the reverse of held ones, which shows the table is not symmetric.
    const int not_held[][2] = {{6, 5}, {10, 9}, {10, 11}, {9, 24}, {16, 14}, {24, 10}, {0, 7}};
    for (const auto& h : not_held) {
        EXPECT_NE(ntype_cast3_digit_cmp_map[h[0]][h[1]], h[0]);
    }
}

TEST_F(RuleConfig, BinaryToLobPreference)
{
    for (int flag : {0, 1}) {
        SettingsGuard g;
        g.para(INI_PARA_BINARY_TO_LOB_FLAG, flag);
        ntype_priority_adjust(nullptr);
        for (int b : {NTYPE_BINARY, NTYPE_VARBINARY}) {
            // The flag swaps two costs that differ by a factor of ten: with 1 the cheaper target
            // for binary data is BLOB, with 0 it is TEXT.
            EXPECT_EQ(ntype_cpt_map[NTYPE_TEXT][b], flag ? 10000000 : 1000000);
            EXPECT_EQ(ntype_cpt_map[NTYPE_BLOB][b], flag ? 1000000 : 10000000);
        }
    }
}

TEST_F(RuleConfig, DecimalToBinaryOnlyWhenAllowed)
{
    SettingsGuard g;
    g.para(INI_PARA_DEC_BIN_CVT_MODE, 0);
    ntype_priority_adjust(nullptr);
    for (int b : {NTYPE_BINARY, NTYPE_VARBINARY}) {
        for (int d : {NTYPE_DEC, NTYPE_DEC4, NTYPE_DEC8}) {
            // A forbidden conversion has to disappear from three tables at once, each with its own
            // marker: 0 in the cast map, 29 in the case map and -2 in the cost map.
            EXPECT_EQ(ntype_cast_map[b][d], 0);
            EXPECT_EQ(dtype_case_map[b][d], 29);
            EXPECT_EQ(ntype_cpt_map[b][d], -2);
        }
    }
    EXPECT_EQ(dtype_case_map[NTYPE_DEC][NTYPE_BINARY], 29);
    /* The other direction stays. */
    EXPECT_EQ(ntype_cast_map[NTYPE_DEC][NTYPE_BINARY], 1);

    /* A second run with the conversion allowed gets the delivered cells back. */
    g.para(INI_PARA_DEC_BIN_CVT_MODE, 1);
    ntype_priority_adjust(nullptr);
    EXPECT_EQ(ntype_cast_map[NTYPE_VARBINARY][NTYPE_DEC8], 1);
    EXPECT_EQ(dtype_case_map[NTYPE_BINARY][NTYPE_DEC], 18);
    EXPECT_EQ(ntype_cpt_map[NTYPE_BINARY][NTYPE_DEC], 10000000);
}

TEST_F(RuleConfig, MysqlBooleanComparesAsOtherOperand)
{
    SettingsGuard g;
    g.para(INI_PARA_COMPATIBLE_MODE, 4);
    ntype_priority_adjust(nullptr);
    EXPECT_EQ(ntype_cmp_map[NTYPE_BOOL][NTYPE_VARCHAR], NTYPE_VARCHAR);
    EXPECT_EQ(ntype_cmp_map[NTYPE_VARCHAR][NTYPE_BOOL], NTYPE_VARCHAR);
    EXPECT_EQ(ntype_cmp_map[NTYPE_BOOL][NTYPE_INT], NTYPE_INT);
    EXPECT_EQ(ntype_cmp_map[NTYPE_DEC8][NTYPE_BOOL], NTYPE_DEC8);
    EXPECT_EQ(ntype_cmp_map[NTYPE_BOOL][NTYPE_CHAR], NTYPE_CHAR);
    // BIT is the exception to taking the other operand's type: against BOOL it compares as CHAR.
    EXPECT_EQ(ntype_cmp_map[NTYPE_BIT][NTYPE_BOOL], NTYPE_CHAR);
    // In this mode the numeric codes also lose their conversion to VARBINARY. The run with mode 0
    // below must bring the cost of 100000 for INT back.
    for (int c : {5, 6, 7, 8, 9, 10, 11, 24, 25}) {
        EXPECT_EQ(ntype_cpt_map[NTYPE_VARBINARY][c], -2);
    }

    g.para(INI_PARA_COMPATIBLE_MODE, 0);
    ntype_priority_adjust(nullptr);
    EXPECT_EQ(ntype_cmp_map[NTYPE_BOOL][NTYPE_VARCHAR], NTYPE_BOOL);
    EXPECT_EQ(ntype_cpt_map[NTYPE_VARBINARY][NTYPE_INT], 100000);
}

TEST_F(RuleConfig, CaseTypeModeAndOracleCosts)
{
    SettingsGuard g;
    g.para(INI_PARA_CASE_TYPE_MODE, 0);
    g.para(INI_PARA_COMPATIBLE_MODE, 2);
    ntype_priority_adjust(nullptr);
    EXPECT_EQ(dtype_case_map[NTYPE_TEXT][NTYPE_CHAR], NTYPE_VARCHAR);
    EXPECT_EQ(dtype_case_map[NTYPE_VARCHAR][NTYPE_TEXT], NTYPE_VARCHAR);
    EXPECT_EQ(ntype_cpt_map2[NTYPE_TEXT][NTYPE_BLOB], -2);
    EXPECT_EQ(ntype_cpt_map2[NTYPE_BLOB][NTYPE_VARCHAR], -2);
    /* Only the second cost table changes. */
    EXPECT_EQ(ntype_cpt_map[NTYPE_TEXT][NTYPE_BLOB], 100000000);
    // The selector picks the table: 'i' reads ntype_cpt_map and 'o' reads ntype_cpt_map2, hence
    // two answers for one pair.
    EXPECT_EQ(ntype_get_cpt_value_low(NTYPE_TEXT, NTYPE_BLOB, 'i'), 100000000);
    EXPECT_EQ(ntype_get_cpt_value_low(NTYPE_TEXT, NTYPE_BLOB, 'o'), -2);

    g.para(INI_PARA_CASE_TYPE_MODE, 1);
    g.para(INI_PARA_COMPATIBLE_MODE, 0);
    ntype_priority_adjust(nullptr);
    EXPECT_EQ(dtype_case_map[NTYPE_TEXT][NTYPE_CHAR], NTYPE_TEXT);
    EXPECT_EQ(ntype_cpt_map2[NTYPE_TEXT][NTYPE_BLOB], 100000000);
}

TEST_F(RuleConfig, CostByCode)
{
    ntype_priority_adjust(nullptr);
    struct Case {
        int target, source, selector, cost;
    };
    // Covers codes the square tables do not serve directly. NULL costs 0 as target or source, even
    // for PL120, and PL120 to itself is 0 too. CLASS against INT gives -2, and so does the code
    // -1, which must not be used as an index.
    const Case cases[] = {
        {NTYPE_INT, NTYPE_NULL, 'i', 0},    {NTYPE_PL120, NTYPE_NULL, 'i', 0},
        {NTYPE_PL120, NTYPE_PL120, 'o', 0}, {NTYPE_CLASS, NTYPE_INT, 'i', -2},
        {NTYPE_INT, NTYPE_CLASS, 'o', -2},  {-1, NTYPE_INT, 'i', -2},
        {NTYPE_INT, NTYPE_DEC, 'i', 1000},  {NTYPE_DEC, NTYPE_INT, 'o', 10},
        {NTYPE_NULL, NTYPE_INT, 'i', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << "<-" << c.source);
        EXPECT_EQ(ntype_get_cpt_value_low(c.target, c.source, c.selector), c.cost);
    }
}

}  // namespace
