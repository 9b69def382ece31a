// Column-wise delivery: the row loop's bookkeeping (indicators, row status, error
// flags, counts and diagnostics) and the column-wise text members.
#include <gtest/gtest.h>

#include "test_d2c_util.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_pub_int.h"
#include "xq/xqtime.h"

namespace {

class D2cRows : public ::testing::Test {
protected:
    void SetUp() override { vexa_init_diag(&diag_, VSQL_HANDLE_STMT, nullptr); }
    void TearDown() override { vexa_deinit_diag(&diag_); }

    // Diagnostics as (code, row, column).
    std::vector<std::tuple<int32_t, int64_t, int32_t>> records()
    {
        std::vector<std::tuple<int32_t, int64_t, int32_t>> out;
        for (int32_t n = 1; n <= diag_.count; ++n) {
            vexa_diag_rec* r = vexa_get_diag_nth_rec(&diag_, n);
            if (r != nullptr) {
                out.emplace_back(r->code, r->row, r->col);
            }
        }
        return out;
    }

    vexa_diag diag_{};
};

TEST_F(D2cRows, NullsErrorsAndWarningsPerRow)
{
    // Rows: value, NULL, too long for SSHORT, value; a row already failed by an
    // earlier column; text cut by the buffer.
    D2cColumn col;
    col.fixed<int32_t>({1, 0, 70000, 4, 5}, {1, 0, 1, 1, 1});
    D2cRun run(5, 2);
    run.err.diag = &diag_;
    run.err.row_base = 100;
    run.flags[4] = 1;
    ASSERT_EQ(run.go(VSQL_INT, col, 0, 5, 1, d2c_ctx(), 10), 70000);
    EXPECT_EQ(run.ind[0], 2);
    EXPECT_EQ(run.ind[1], -1);
    EXPECT_EQ(run.status[1], 0);
    EXPECT_EQ(run.status[2], 5);
    EXPECT_EQ(run.flags[2], 1);
    EXPECT_EQ(run.ind[2], 99);
    EXPECT_EQ(run.row(3, 2), d2c_bytes<int16_t>(4));
    EXPECT_EQ(run.ind[4], 99);  // skipped
    EXPECT_EQ(run.err.errors, 1);
    EXPECT_EQ(run.err.warnings, 0);
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], std::make_tuple(-70012, 103, 2));

    // The same column without an indicator array: the NULL row fails with -70032.
    D2cRun bare(5, 2, false);
    bare.err.diag = &diag_;
    bare.err.row_base = 100;
    ASSERT_EQ(bare.go(VSQL_INT, col, 0, 5, 1, d2c_ctx(), 10), 70000);
    EXPECT_EQ(bare.status[1], 5);
    EXPECT_EQ(bare.flags[1], 1);
    EXPECT_EQ(bare.err.errors, 2);
    recs = records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[1], std::make_tuple(-70032, 102, 2));

    // A warned row gets status 6 and its data; its flag stays clear.
    D2cColumn big;
    big.fixed<int32_t>({123456});
    D2cRun cut(1, 4);
    vexa_zone_info zi = d2c_ctx();
    zi.terminate = 0;
    cut.err.diag = &diag_;
    ASSERT_EQ(cut.go(VSQL_INT, big, 0, 1, 0, zi, 10), 70000);
    EXPECT_EQ(cut.status[0], 6);
    EXPECT_EQ(cut.flags[0], 0);
    EXPECT_EQ(cut.err.warnings, 1);
    EXPECT_EQ(cut.row(0, 4), "1234");
    EXPECT_EQ(cut.ind[0], 6);
    EXPECT_EQ(cut.wlen[0], 4);
    EXPECT_EQ(cut.consumed[0], 10);
}

TEST_F(D2cRows, ReturnCodesOfRowsThatWroteTheirOwnDiagnostic)
{
    std::vector<uint8_t> flags(3, 0);
    std::vector<int16_t> status(3, 0);
    vexa_row_err_info err{};
    err.row_failed = flags.data();
    err.row_failed_capacity = 3;
    err.status = status.data();
    vexa_set_err_info_code_ex(&err, 0, 0);
    vexa_set_err_info_code_ex(&err, 1, 1);
    vexa_set_err_info_code_ex(&err, -1, 2);
    EXPECT_EQ(status, (std::vector<int16_t>{0, 6, 5}));
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(err.warnings, 1);
    EXPECT_EQ(err.errors, 1);
}

TEST_F(D2cRows, RunRecordOverSeveralRuns)
{
    vexa_row_err_info err;
    vexa_init_err_info_phase1(&err, &diag_, 0, 1);
    ASSERT_EQ(vexa_init_err_info_phase2(&err, nullptr, 10, 2), 0);
    vexa_init_err_info_phase3(&err, 4);
    vexa_set_err_info_code(&err, -70012, 1);
    EXPECT_EQ(err.row_failed[1], 1);
    // A longer run grows the flags and clears them.
    ASSERT_EQ(vexa_init_err_info_phase2(&err, nullptr, 12, 40), 0);
    EXPECT_GE(err.row_failed_capacity, 40u);
    EXPECT_EQ(err.row_failed[1], 0);
    EXPECT_EQ(err.errors, 0);
    EXPECT_EQ(err.column, -1);
    vexa_err_info_free(&err);
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], std::make_tuple(-70012, 12, 4));
}

TEST_F(D2cRows, CharacterCellsGetTheirBlanksBack)
{
    D2cColumn col;
    col.strings({"abc   ", "", "xy"}, {1, 1, 1});
    D2cRun run(3, 6);
    run.err.diag = &diag_;
    ASSERT_EQ(run.go(VSQL_CHAR, col, 0, 3, 0, d2c_ctx(), 6), 70000);
    EXPECT_EQ(run.row(0, 6), std::string("abc  \0", 6));
    EXPECT_EQ(run.wlen[0], 5);
    EXPECT_EQ(run.ind[0], 6);
    EXPECT_EQ(run.status[0], 6);
    EXPECT_EQ(run.consumed[0], 3);
    EXPECT_EQ(run.row(1, 1), std::string("\0", 1));
    // The length of what a buffer receives, not the declaration's: a cell the
    // server sent without its blanks has none to deliver.
    EXPECT_EQ(run.ind[1], 0);
    EXPECT_EQ(run.row(2, 3), std::string("xy\0", 3));
    EXPECT_EQ(run.ind[2], 2);

    // VARCHAR reports the cell and its blanks; wide output appends UTF-16 blanks.
    D2cRun wide(1, 12);
    ASSERT_EQ(wide.go(VSQL_VARCHAR, col, 0, 1, 0, d2c_wide_ctx(), 10), 70000);
    EXPECT_EQ(wide.row(0, 12),
              std::string("a\0b\0c\0 \0 \0 \0", 12).substr(0, 10) + std::string("\0\0", 2));
    EXPECT_EQ(wide.ind[0], 12);
    EXPECT_EQ(wide.wlen[0], 10);
    EXPECT_EQ(wide.status[0], 6);
}

TEST_F(D2cRows, TextMembersFromCells)
{
    D2cColumn bin;
    bin.strings({std::string("\x01\x02\x03\x04", 4)});
    D2cRun run(1, 16);
    ASSERT_EQ(run.go(VSQL_VARBINARY, bin, 0, 1, 0, d2c_ctx()), 70000);
    EXPECT_EQ(run.ind[0], 8);
    EXPECT_EQ(run.row(0, 9), std::string("01020304\0", 9));
    EXPECT_EQ(run.consumed[0], 4);

    // Column-wise rows carry the single-value text; a row too small is refused.
    D2cColumn dbl;
    dbl.fixed<double>({2.5, -1.0});
    vexa_zone_info zi = d2c_ctx();
    zi.fnum2char_mode = 2;
    D2cRun d(2, 32);
    ASSERT_EQ(d.go(VSQL_DOUBLE, dbl, 0, 2, 0, zi), 70000);
    for (uint32_t i = 0; i < 2; ++i) {
        D2cOut o = d2c_run(VSQL_DOUBLE, d2c_bytes<double>(i == 0 ? 2.5 : -1.0), 0, 32, zi);
        ASSERT_EQ(o.rc, 70000);
        EXPECT_EQ(std::string(d.data.data() + 32 * i), std::string(o.buf.data()));
        EXPECT_EQ(d.ind[i], o.full);
        EXPECT_EQ(d.consumed[i], 8);
    }
    D2cRun tight(2, 2);
    ASSERT_EQ(tight.go(VSQL_DOUBLE, dbl, 0, 2, 0, zi), 70000);
    EXPECT_EQ(tight.status, (std::vector<int16_t>{5, 5}));
    EXPECT_EQ(tight.ind[0], 99);
    EXPECT_EQ(tight.consumed[0], 99);

    xqrd rd{1, 2, 3};
    D2cColumn rid;
    rid.fixed<xqrd>({rd});
    D2cRun narrow(1, 18);
    ASSERT_EQ(narrow.go(28, rid, 0, 1, 0, d2c_ctx()), 70000);
    EXPECT_EQ(narrow.status[0], 5);
    D2cRun small(1, 30);
    EXPECT_EQ(small.go(28, rid, 0, 1, 0, d2c_wide_ctx()), -70018);
    D2cRun fits(1, 19);
    ASSERT_EQ(fits.go(28, rid, 0, 1, 0, d2c_ctx()), 70000);
    EXPECT_EQ(fits.ind[0], 18);
    EXPECT_EQ(fits.consumed[0], 16);
}

}  // namespace

namespace {

// Fixed-width C types take their own width: an element of exactly that width holds
// every row and nothing is written past the last one; only the date-time value
// members test the element, for the whole call.
struct WidthCase {
    const char* what;
    int32_t dtype;
    const char* text;  // the cell's text; null: zeroed fixed cells of cell_size
    int32_t cell_size;
    int16_t ctype;
    int64_t width;  // the C type's own width
};
const WidthCase kWidthCases[] = {
    {"text into SSHORT", VSQL_VARCHAR, "12", 0, 1, 2},
    {"text into ULONG", VSQL_VARCHAR, "12", 0, 4, 4},
    {"text into FLOAT", VSQL_VARCHAR, "1.5", 0, 5, 4},
    {"text into DOUBLE", VSQL_VARCHAR, "1.5", 0, 6, 8},
    {"text into BIT", VSQL_VARCHAR, "1", 0, 7, 1},
    {"text into STINYINT", VSQL_VARCHAR, "12", 0, 8, 1},
    {"text into SBIGINT", VSQL_VARCHAR, "12", 0, 10, 8},
    {"text into DATE", VSQL_VARCHAR, "2024-05-01", 0, 13, 6},
    {"text into TIME", VSQL_VARCHAR, "10:11:12", 0, 14, 6},
    {"text into TIMESTAMP", VSQL_VARCHAR, "2024-05-01 10:11:12", 0, 15, 16},
    {"text into NUMERIC", VSQL_VARCHAR, "12.5", 0, 16, 19},
    {"text into INTERVAL YEAR", VSQL_VARCHAR, "3", 0, 17, 28},
    {"INT into DEFAULT", VSQL_INT, nullptr, 4, 30, 4},
    {"BIGINT into DEFAULT", VSQL_BIGINT, nullptr, 8, 30, 8},
    {"INT into NUMERIC", VSQL_INT, nullptr, 4, 16, 19},
    {"DATE into DATE", VSQL_DATE, nullptr, XQTIME_SIZE, 13, 6},
    {"TIMESTAMP into TIMESTAMP", VSQL_TIMESTAMP, nullptr, XQTIME_SIZE, 15, 16},
};

TEST(D2cWidth, FixedTypesTakeTheirOwnWidth)
{
    const uint32_t kRows = 3;
    const size_t kGuard = 32;
    for (const WidthCase& c : kWidthCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vexa_get_d2c_val_len(c.ctype, c.dtype, 0), c.width);
        D2cColumn col;
        if (c.text != nullptr) {
            col.strings(std::vector<std::string>(kRows, c.text));
        } else {
            col.cells.assign(static_cast<size_t>(c.cell_size) * kRows, 0);
            col.states.assign(kRows, 1);
            col.link(col.cells.data());
        }
        D2cRun run(kRows, c.width);
        run.data.resize(run.data.size() + kGuard, '\x55');
        run.fill.data = run.data.data();
        EXPECT_EQ(run.go(c.dtype, col, 0, kRows, c.ctype, d2c_ctx(), 10), 70000);
        EXPECT_EQ(std::string(run.data.end() - kGuard, run.data.end()), std::string(kGuard, '\x55'))
            << "written past the last element";
        for (uint32_t i = 0; i < kRows; ++i) {
            if (run.flags[i] == 0) {
                EXPECT_LE(run.written[i], c.width) << i;
            }
        }
    }
}

// The date-time value members refuse an element below the structure before any
// row; the text members do not test it.
TEST(D2cWidth, DateTimeValuesRefuseAShortElement)
{
    const struct {
        int32_t dtype;
        int16_t ctype;
        int64_t elem;
        int32_t rc;
    } cases[] = {
        {VSQL_DATE, 13, 5, -70018},       {VSQL_TIME, 14, 5, -70018},
        {VSQL_TIMESTAMP, 15, 15, -70018}, {VSQL_TIMESTAMP, 15, 0, -70018},
        {VSQL_TIMESTAMP, 15, 16, 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dtype << " into " << c.ctype << ", " << c.elem);
        D2cColumn col;
        col.cells.assign(XQTIME_SIZE * 2, 0);
        col.states.assign(2, 1);
        col.link(col.cells.data());
        D2cRun run(2, c.elem);
        run.data.assign(static_cast<size_t>(c.elem) * 2 + 8, '\x55');
        run.fill.data = run.data.data();
        EXPECT_EQ(run.go(c.dtype, col, 0, 2, c.ctype, d2c_ctx(), 10), c.rc);
        if (c.rc < 0) {
            EXPECT_EQ(std::string(run.data.begin(), run.data.end()),
                      std::string(run.data.size(), '\x55'));
        }
    }
}

}  // namespace
