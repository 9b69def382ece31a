// Parameter markers counted on the client: the local prepare's count with its
// names and function code, its limits, and the public input/output count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_prep_util.h"
#include "vexa/vexa_bind_int.h"

namespace {

// Runs SQL texts through three entry points that find parameter markers without a server and
// checks the return code, the function code in the diagnostics and the records left in the
// statement's `imp_ipd`. The tests share the fixture's one statement, so records and diagnostics
// carry over between calls unless a test resets them. Names are read back from the descriptor
// records, either together through `names()` or one at a time through `irec()`.
class prepare_count : public PrepTest {
protected:
    // Record numbers start at 1, so marker n of the text is record n unless a repeated name was
    // merged.
    vexa_ipd_rec* irec(uint16_t n)
    {
        return static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, n));
    }
    // Collects the names in record order and also expects each record to be marked as described.
    // An unnamed `?` yields an empty string.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (uint16_t i = 1; i <= vexa_get_desc_count(&stmt_->imp_ipd); i++) {
            EXPECT_EQ(irec(i)->described, 1);
            out.emplace_back(irec(i)->col.name);
        }
        return out;
    }
};

// `names` is compared only when `rc` is not negative.
struct LocalCase {
    const char* sql;
    int32_t rc;
    std::vector<std::string> names;
    uint16_t fcode;  // 77: left as it was
};

// In a block, a repeated name shares one record whatever its case, and the first spelling stays:
// `:a`, `:A`, `?`, `?` give a, "", "". Outside a block, and for `?`, each marker keeps its own
// record. Markers inside quotes or comments do not count, yet such a text returns 70000, while one
// with no marker character returns 0 and leaves the function code alone.
const LocalCase kLocal[] = {
    {"SELECT C FROM T WHERE A = ? AND B = :X", 70000, {"", "X"}, 1},
    {"BEGIN P(:A, :A); END;", 70000, {"A"}, 0},
    {"UPDATE T SET A = :A, B = :A", 70000, {"A", "A"}, 4},
    {"DECLARE X INT; BEGIN X := :a; P(:A, ?, ?); END;", 70000, {"a", "", ""}, 0},
    {"insert into T values(?, ?)", 70000, {"", ""}, 2},
    {"call P(?)", 70000, {""}, 28},
    {"delete from T where A = :\"My Name\"", 70000, {"My Name"}, 3},
    {"SELECT * FROM T WHERE A = : 5", 70000, {"5"}, 1},
    {"SELECT [?] FROM T", 70000, {""}, 1},
    {"SELECT '?', \"?\" FROM T /* ? */ -- :X", 70000, {}, 1},
    {"SELECT 1 FROM T", 0, {}, 77},
    {"SELECT :'x' FROM T", -70104, {}, 1},
    {"SELECT : ? FROM T", -70104, {}, 1},
    {"SELECT : : A FROM T", -70104, {}, 1},
    {"SELECT :1.5 FROM T", -70104, {}, 1},
    {"SELECT :\"\" FROM T", -70104, {}, 77},
    {"SELECT [ 1 ], ? FROM T", -70104, {}, 1},
    {"SELECT :[X] FROM T", -70104, {}, 1},
    {"SELECT 'open ? FROM T", -70104, {}, 77},
};

TEST_F(prepare_count, LocalCountTable)
{
    for (const auto& c : kLocal) {
        SCOPED_TRACE(c.sql);
        // Drops the previous case's records, so that stale names cannot satisfy this one.
        ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ipd, 0), 70000);
        // A preset value shows whether the call wrote the function code; some failing texts have
        // already set it to 1 before they are refused.
        stmt_->diag.dfc = 77;
        int32_t rc = vexa_get_param_nums_by_parse(stmt_, c.sql);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(stmt_->diag.dfc, c.fcode);
        if (rc >= 0) {
            EXPECT_EQ(names(), c.names);
        }
    }
}

TEST_F(prepare_count, LocalCountLimits)
{
    // Markers past 128 grow the name list; past 65535 the count fails.
    std::string sql = "SELECT 1 FROM T WHERE A IN (";
    for (int i = 0; i < 300; i++) {
        sql += ":P" + std::to_string(i) + ",";
    }
    sql += "0)";
    ASSERT_EQ(vexa_get_param_nums_by_parse(stmt_, sql.c_str()), 70000);
    ASSERT_EQ(vexa_get_desc_count(&stmt_->imp_ipd), 300);
    // Names start at P0, so record 300 holds P299.
    EXPECT_STREQ(irec(300)->col.name, "P299");

    // The text ends in a comma: closing it with `0)` leaves 65535 markers, the largest 16-bit
    // count, and closing it with `?)` makes 65536.
    std::string many = "SELECT 1 FROM T WHERE A IN (";
    for (int i = 0; i < 65535; i++) {
        many += "?,";
    }
    ASSERT_EQ(vexa_get_param_nums_by_parse(stmt_, (many + "0)").c_str()), 70000);
    EXPECT_EQ(vexa_get_desc_count(&stmt_->imp_ipd), 65535);
    EXPECT_EQ(vexa_get_param_nums_by_parse(stmt_, (many + "?)").c_str()), -70045);

    // A name of 128 characters is kept whole; one more is refused.
    const std::string n128(128, 'N');
    ASSERT_EQ(vexa_get_param_nums_by_parse(stmt_, ("SELECT :" + n128).c_str()), 70000);
    EXPECT_EQ(std::string(irec(1)->col.name), n128);
    EXPECT_EQ(vexa_get_param_nums_by_parse(stmt_, ("SELECT :" + n128 + "N").c_str()), -70023);
}

TEST_F(prepare_count, LocalPrepareSendsNothing)
{
    // With this option `vexa_prepare` counts markers itself, which lets it succeed on a connection
    // that never logged in.
    con_->prepare_opt = 1;
    ASSERT_EQ(vexa_prepare(stmt_, "SELECT C FROM T WHERE A = ? AND B = :X"), 0);
    EXPECT_EQ(stmt_is_prepared(stmt_), 1);
    EXPECT_EQ(stmt_->diag.dfc, 1);
    uint16_t n = 0;
    ASSERT_EQ(vexa_number_params(stmt_, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(irec(2)->col.name, "X");
    EXPECT_STREQ(stmt_->sql, "SELECT C FROM T WHERE A = ? AND B = :X");

    // A refused prepare leaves the statement's state alone: it is still prepared here, and the
    // cursor below stays open.
    EXPECT_EQ(vexa_prepare(stmt_, nullptr), -1);
    EXPECT_EQ(first_code(), -70023);
    EXPECT_EQ(stmt_is_prepared(stmt_), 1);
    stmt_->cursor_open = 1;
    EXPECT_EQ(vexa_prepare(stmt_, "SELECT 1"), -1);
    EXPECT_EQ(first_code(), -70027);
    EXPECT_EQ(stmt_->cursor_open, 1);
    stmt_->cursor_open = 0;
    EXPECT_EQ(vexa_prepare(nullptr, "SELECT 1"), -2);
}

TEST_F(prepare_count, PublicCountAddsToCounters)
{
    struct Case {
        const char* sql;
        uint32_t total, input, output;
    };
    // In the INSERT, `:A` is input and `:B` output, while `?` raises only the total, giving 3, 1,
    // 1.
    const Case cases[] = {
        {"INSERT INTO T VALUES (:A, ?) RETURNING C INTO :B", 3, 1, 1},
        {"BEGIN P(:A, :a, ?); END;", 2, 2, 0},
        {"UPDATE T SET A = :A, B = :A RETURN X INTO :R", 3, 2, 1},
        {"SELECT 1 FROM T", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // The public count takes no SQL argument and works on the text stored in the statement.
        ASSERT_EQ(vexa_stmt_cache_sql(stmt_, c.sql), 70000);
        // Nonzero, distinct starting values tell adding from overwriting: the INSERT must end at
        // 13, 21 and 31.
        uint32_t total = 10, input = 20, output = 30;
        ASSERT_EQ(vexa_get_param_nums_opt_ex(stmt_, &total, &input, &output), 0);
        EXPECT_EQ(total, 10 + c.total);
        EXPECT_EQ(input, 20 + c.input);
        EXPECT_EQ(output, 30 + c.output);
    }
    ASSERT_EQ(vexa_stmt_cache_sql(stmt_, "INSERT INTO T VALUES (:A, ?) RETURNING C INTO :B"),
              70000);
    uint32_t total = 0, input = 0, output = 0;
    ASSERT_EQ(vexa_get_param_nums_opt_ex(stmt_, &total, &input, &output), 0);
    ASSERT_EQ(vexa_get_desc_count(&stmt_->imp_ipd), 3);
    EXPECT_STREQ(irec(1)->col.name, "A");
    EXPECT_STREQ(irec(2)->col.name, "");
    EXPECT_STREQ(irec(3)->col.name, "B");

    // A caller may pass null for the total it does not want.
    EXPECT_EQ(vexa_get_param_nums_opt_ex(stmt_, nullptr, &input, &output), 0);
    ASSERT_EQ(vexa_stmt_cache_sql(stmt_, "SELECT :'x'"), 70000);
    EXPECT_EQ(vexa_get_param_nums_opt_ex(stmt_, &total, &input, &output), -1);
    EXPECT_EQ(first_code(), -70104);
    // A null statement has no diagnostics to hold a code, so the return value -2 alone reports it.
    EXPECT_EQ(vexa_get_param_nums_opt_ex(nullptr, &total, &input, &output), -2);
}

}  // namespace
