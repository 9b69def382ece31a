// The SELECT text an export generates from its columns.
#include <stdint.h>

#include <string>
#include <vector>

#include "fexp_unit_fixture.h"

namespace {

using fexp_test::Entry;
using fexp_test::ExportUnit;

using SqlGen = ExportUnit;

// Names are wrapped in double quotes and formats in single quotes, and a quote of the same kind
// inside is doubled so that it cannot end the text early. Date-time columns without a format are
// cast to VARCHAR(100), while REAL and DOUBLE without one are selected as they are.
TEST_F(SqlGen, ColumnForms)
{
    struct Case {
        const char* name;
        std::vector<Entry> cols;
        const char* date_fmt;  // of the first column
        const char* float_fmt;  // of the first column
        const char* option_fmt;  // FLOAT_FMT
        const char* sql;
    };
    // The column's own number format wins over FLOAT_FMT: with 9.99 on the column and 0.0 as the
    // option, 9.99 is used. FLOAT_FMT applies when the column has none.
    const Case cases[] = {
        {"plain names",
         {{"A", 7}, {"B", 2}},
         "",
         "",
         "",
         "SELECT \"A\",\"B\" FROM \"SYSDBA\".\"T\""},
        {"quotes in a name doubled",
         {{"A\"B", 7}},
         "",
         "",
         "",
         "SELECT \"A\"\"B\" FROM \"SYSDBA\".\"T\""},
        {"date with its format",
         {{"D", 14}},
         "YYYY-MM-DD",
         "",
         "",
         "SELECT TO_CHAR(\"D\",'YYYY-MM-DD') FROM \"SYSDBA\".\"T\""},
        {"quote in a date format doubled",
         {{"D", 16}},
         "YYYY'T'HH24",
         "",
         "",
         "SELECT TO_CHAR(\"D\",'YYYY''T''HH24') FROM \"SYSDBA\".\"T\""},
        {"date-time kinds without a format",
         {{"D", 14}, {"T", 15}, {"S", 16}, {"X", 26}},
         "",
         "",
         "",
         "SELECT CAST(\"D\" AS VARCHAR(100)),CAST(\"T\" AS VARCHAR(100)),CAST(\"S\" AS "
         "VARCHAR(100)),CAST(\"X\" AS VARCHAR(100)) FROM \"SYSDBA\".\"T\""},
        {"double with its number format",
         {{"F", 11}},
         "",
         "9.99",
         "0.0",
         "SELECT TO_CHAR(\"F\",'9.99') FROM \"SYSDBA\".\"T\""},
        {"real with FLOAT_FMT",
         {{"F", 10}},
         "",
         "",
         "9'9",
         "SELECT TO_CHAR(\"F\",'9''9') FROM \"SYSDBA\".\"T\""},
        {"double without a format", {{"F", 11}}, "", "", "", "SELECT \"F\" FROM \"SYSDBA\".\"T\""},
        {"a format on another type is not used",
         {{"N", 7}},
         "YYYY",
         "9.9",
         "",
         "SELECT \"N\" FROM \"SYSDBA\".\"T\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.cols);
        // The formats go to the first column alone, and all three are written in every case, so an
        // empty text also clears what an earlier case left in the options.
        snprintf(col(0)->date_fmt, sizeof(col(0)->date_fmt), "%s", c.date_fmt);
        snprintf(col(0)->float_fmt, sizeof(col(0)->float_fmt), "%s", c.float_fmt);
        snprintf(inst()->opts.float_fmt, sizeof(inst()->opts.float_fmt), "%s", c.option_fmt);
        char* sql = nullptr;
        ASSERT_EQ(fexp_gen_sql(&ts_, &sql), 0);
        EXPECT_STREQ(sql, c.sql);
        // The generated text belongs to the caller and is freed after each case.
        fldr_mem_free(fldr_get_env(), nullptr, sql);
    }
}

TEST_F(SqlGen, SkipBecomesTheWindowOnce)
{
    struct Case {
        int64_t skip;
        int64_t load;
        const char* sql;
    };
    // Without a skip no window is generated and the load of 10 stays in the options. With a skip
    // of 5 the server gets TOP 5, 10, and the options go back to skip 0 and an unlimited load;
    // otherwise rows would be skipped a second time. The two blanks after the window are part of
    // the expected text.
    const Case cases[] = {
        {0, 10, "SELECT \"A\" FROM \"SYSDBA\".\"T\""},
        {5, 10, "SELECT TOP 5, 10  \"A\" FROM \"SYSDBA\".\"T\""},
        {7, INT64_MAX, "SELECT TOP 7, 9223372036854775807  \"A\" FROM \"SYSDBA\".\"T\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        make({{"A", 7}});
        inst()->opts.skip = c.skip;
        inst()->opts.load = c.load;
        char* sql = nullptr;
        ASSERT_EQ(fexp_gen_sql(&ts_, &sql), 0);
        EXPECT_STREQ(sql, c.sql);
        fldr_mem_free(fldr_get_env(), nullptr, sql);
        // The receivers do not apply a window the server applies.
        EXPECT_EQ(inst()->opts.skip, 0);
        EXPECT_EQ(inst()->opts.load, c.skip != 0 ? INT64_MAX : c.load);
    }
}

TEST_F(SqlGen, SkippedColumnsAndSubTables)
{
    make({{"A", 7}, {"B", 2}, {"C", 8}});
    // A skipped column disappears together with its comma, leaving A and C adjacent.
    col(1)->exp_skip = 1;
    strcpy(ts_.table.schema, "S\"X");
    strcpy(ts_.table.name, "T\"Y");
    char* sql = nullptr;
    ASSERT_EQ(fexp_gen_sql(&ts_, &sql), 0);
    EXPECT_STREQ(sql, "SELECT \"A\",\"C\" FROM \"S\"\"X\".\"T\"\"Y\"");
    // Freed here because the next call stores a new text in the same pointer.
    fldr_mem_free(fldr_get_env(), nullptr, sql);

    // Per-node sub-tables are named by each receiver after " FROM ".
    inst()->dpc_mode = 1;
    ASSERT_EQ(fexp_gen_sql(&ts_, &sql), 0);
    // The text ends in a blank with no table name, so a receiver can append its sub-table
    // directly.
    EXPECT_STREQ(sql, "SELECT \"A\",\"C\" FROM ");
    fldr_mem_free(fldr_get_env(), nullptr, sql);
}

TEST_F(SqlGen, AddedColumnsAreNeitherSelectedNorWritten)
{
    make({{"A", 7}});
    // The lookup ignores case: "a" finds the existing column A, returns that same object and
    // leaves the column count at 1.
    EXPECT_EQ(fexp_add_col_if_necessary(&ts_, "a"), col(0));
    EXPECT_EQ(load_.n_cols, 1u);
    fldr_col* added = fexp_add_col_if_necessary(&ts_, "EXTRA");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(load_.n_cols, 2u);
    // A column that had to be added is marked as skipped and becomes the last of the list. That
    // mark is what keeps EXTRA out of the SELECT below, although the count is now 2.
    EXPECT_EQ(added->exp_skip, 1);
    EXPECT_EQ(load_.last_col, added);
    char* sql = nullptr;
    ASSERT_EQ(fexp_gen_sql(&ts_, &sql), 0);
    EXPECT_STREQ(sql, "SELECT \"A\" FROM \"SYSDBA\".\"T\"");
    fldr_mem_free(fldr_get_env(), nullptr, sql);
}

TEST(SqlGenTypes, CallInterfaceTypesToServerTypes)
{
    // Many codes keep their number, but several fold into one type: 100, 101 and 106 become 20,
    // and 102, 105, 107 and 112 become 21. The result 65535 means that the code has no server
    // type, as for 4 or -1.
    const std::pair<int32_t, uint16_t> cases[] = {
        {1, 1},    {3, 3},    {4, 65535},   {5, 5},    {12, 12},    {13, 65535},
        {14, 14},  {19, 19},  {20, 65535},  {22, 22},  {23, 23},    {24, 119},
        {26, 117}, {100, 20}, {101, 20},    {106, 20}, {102, 21},   {105, 21},
        {107, 21}, {112, 21}, {113, 65535}, {1000, 2}, {-1, 65535},
    };
    for (const auto& [code, type] : cases) {
        EXPECT_EQ(fexp_dtype_2_sqltype(code), type) << code;
    }
    for (uint16_t t : {12, 19, 117, 119}) {
        EXPECT_EQ(fexp_coltype_is_lob(t), 1) << t;
    }
    // 18 and 118 are direct neighbours of LOB types, and 118 lies between two of them, so a test
    // by range instead of by single values would fail here.
    for (uint16_t t : {2, 17, 18, 118}) {
        EXPECT_EQ(fexp_coltype_is_lob(t), 0) << t;
    }
}

}  // namespace
