/*
 * Drives the conversion of bound rows directly, with no task threads. The fixture builds one task
 * over three blocks: a source block in the storage of the bound C types, a target block in the
 * column types and a selection block without space of its own. A test calls setup(), writes every
 * source cell with put() or put_bytes(), calls convert(), then checks the selected rows, the codes
 * per row, the target cells, the log and the bad file. Values the conversion rejects fail their
 * row, not the call, so convert() is expected to return 0 throughout.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fldr/fldr_convert.h"
#include "fldr/fldr_rows.h"
#include "fldr_test_env.h"
#include "xq/bdta3.h"

namespace {

using fldr_test::slurp;

using fldr_test::ReadyInst;

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t
count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

constexpr uint16_t kChar = 1;
constexpr uint16_t kSmallint = 6;
constexpr uint16_t kDate = 14;

// A bound-row task over a table {name, type, length} whose columns are bound with
// the C types given (0: not bound).
class FldrBoundConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_bcv_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fldr_file_init(&inst_->opts.log, (dir_ + "/t.log").c_str());
        ASSERT_EQ(fldr_create_file(&inst_->opts.log), 0);
    }
    // The blocks come from the instance's memory, so they are freed while inst_ is still alive.
    // Clearing the pointers lets this run before the first setup() and again in TearDown().
    void reset_blocks()
    {
        if (src_ != nullptr) {
            bdta3_free(env_, inst_->mem, sel_);
            bdta3_free(env_, inst_->mem, dst_);
            bdta3_free(env_, inst_->mem, src_);
        }
        src_ = dst_ = sel_ = nullptr;
    }
    void TearDown() override
    {
        reset_blocks();
        fldr_file_close(&inst_->opts.badfile);
        fldr_file_close(&inst_->opts.log);
        std::filesystem::remove_all(dir_);
    }
    // The three vectors run in parallel, one entry per column. Every source cell starts as not
    // NULL, so a test has to write each one or clear its state. Existing blocks are overwritten,
    // not freed: call reset_blocks() before a second setup().
    void setup(const std::vector<uint16_t>& types, const std::vector<uint16_t>& lens,
               const std::vector<int32_t>& c_types, uint32_t rows, bool bad_file)
    {
        fldr_inst* inst = inst_.get();
        inst->opts.silent = 1;
        inst->opts.errors = 100;
        inst->opts.log_level = 3;
        inst->opts.bad_file_mode = 1;
        inst->table.identity_col = -1;
        if (bad_file) {
            fldr_file_init(&inst->opts.badfile, (dir_ + "/t.bad").c_str());
            ASSERT_EQ(fldr_create_file(&inst->opts.badfile), 0);
        }
        const auto nc = static_cast<uint16_t>(types.size());
        inst->table.n_cols = nc;
        for (uint16_t i = 0; i < nc; i++) {
            inst->table.cols[i].type = types[i];
            inst->table.cols[i].prec = lens[i];
            inst->table.cols[i].nullable = 1;
        }
        // This index and task_.set_no below must name the same set, as the task carries only the
        // number.
        fldr_bind_set* set = &inst->bind_sets[3];
        ASSERT_EQ(fldr_bind_alloc(inst, set, nc), 0);
        std::vector<uint16_t> stypes;
        for (uint16_t i = 0; i < nc; i++) {
            // An unbound column keeps type 2 for its source cells, so its values are written with
            // put_bytes().
            int32_t st = 2;
            if (c_types[i] != 0) {
                set->cols[i].c_type = c_types[i];
                set->cols[i].bound = 1;
                ASSERT_EQ(fldr_get_dtype_from_ctype(c_types[i], &st), 0);
            }
            stypes.push_back(static_cast<uint16_t>(st));
        }
        task_.set_no = 3;
        task_.kind = FLDR_TASK_BOUND;
        task_.row_term = "\n";
        task_.row_term_len = 1;
        src_ = bdta3_create_with_col_data_ex(env_, inst->mem, nc, stypes.data(), rows, __FILE__,
                                             __LINE__);
        dst_ = bdta3_create_with_col_data_ex(env_, inst->mem, nc, types.data(), rows, __FILE__,
                                             __LINE__);
        sel_ = fldr_bdta_create_without_space(inst->mem, nc, types.data());
        ASSERT_NE(src_, nullptr);
        ASSERT_NE(dst_, nullptr);
        ASSERT_NE(sel_, nullptr);
        // No fill step runs here, so the row count and the not-NULL states it would leave are set
        // by hand.
        src_->n_rows = rows;
        for (uint16_t i = 0; i < nc; i++) {
            src_->cols[i].all_not_null = 1;
            memset(src_->cols[i].data->states, 1, rows);
        }
        good_.assign(rows, 0);
        errs_.assign(rows, 0);
        bad_.assign(rows, 0);
    }
    // T is the block's cell type, not the C type's size: TINYINT and SMALLINT values go in as
    // int32_t. A T of another width would write at the wrong offset.
    template <typename T> void put(uint16_t col, uint32_t row, T v)
    {
        static_cast<T*>(src_->cols[col].data->values)[row] = v;
    }
    // The cell only points at the bytes, so keep_ has to own them until the checks are done. It is
    // a deque because push_back leaves earlier elements in place; a growing vector would move its
    // strings, and short ones hold their bytes inside the object.
    void put_bytes(uint16_t col, uint32_t row, const std::string& bytes)
    {
        keep_.push_back(bytes);
        auto* cells = static_cast<bdta3_colstr*>(src_->cols[col].data->values);
        cells[row] =
            bdta3_colstr{static_cast<int32_t>(keep_.back().size()), 0, keep_.back().data()};
    }
    int32_t convert()
    {
        const int32_t rc = fldr_convert_source_bdta_from_bind_insert(
            inst_.get(), &task_, src_, dst_, sel_, good_.data(), errs_.data(), bad_.data(),
            inst_->mem);
        // The buffer goes in with room for every row and is cut to the selected ones, so tests can
        // compare it whole. Another conversion needs setup() to size it again.
        good_.resize(sel_->n_rows);
        return rc;
    }
    // Closes the log before reading it and nothing reopens it, so call this after the last
    // convert().
    std::string log()
    {
        fldr_file_close(&inst_->opts.log);
        return slurp(dir_ + "/t.log");
    }
    const bdta3_colstr& cell(uint16_t col, uint32_t row) const
    {
        return static_cast<const bdta3_colstr*>(dst_->cols[col].data->values)[row];
    }

    xqenv* env_ = fldr_get_env();
    ReadyInst inst_{4, 2};
    fldr_task task_{};
    bdta3* src_ = nullptr;
    bdta3* dst_ = nullptr;
    bdta3* sel_ = nullptr;
    // good_ lists the numbers of the selected rows, from 0; errs_ and bad_ are indexed by source
    // row.
    std::vector<uint32_t> good_;
    std::vector<int32_t> errs_;
    std::vector<uint8_t> bad_;
    std::deque<std::string> keep_;
    std::string dir_;
};

TEST_F(FldrBoundConvert, IntegerOutOfSmallintRangeFailsItsRowOnly)
{
    // 40000 is above the SMALLINT maximum of 32767, while -32768 is the lowest value that still
    // fits.
    setup({kSmallint}, {2}, {FLDR_C_INT}, 3, true);
    put<int32_t>(0, 0, 7);
    put<int32_t>(0, 1, 40000);
    put<int32_t>(0, 2, -32768);
    ASSERT_EQ(convert(), 0);
    EXPECT_EQ(good_, (std::vector<uint32_t>{0, 2}));
    // Rows are not packed together in the target: the third row stays at index 2 although the
    // second failed, and good_ says which to use.
    EXPECT_EQ(static_cast<const int32_t*>(dst_->cols[0].data->values)[2], -32768);
    EXPECT_EQ(inst_->load_rs.rows_error, 1);
    const std::string l = log();
    // The log counts from 1, so row 1 and column 0 appear as row [2],col [1].
    EXPECT_NE(l.find("row [2],col [1] convert data error[-6102]"), std::string::npos) << l;
    fldr_file_close(&inst_->opts.badfile);
    EXPECT_EQ(slurp(dir_ + "/t.bad"), "40000\n");
    // The diagnostic names the column and the row from 0.
    const fldr_diag_rec* rec = fldr_get_nth_diag_rec(&inst_->diag.first, inst_->diag.count);
    EXPECT_EQ(rec->code, FLDR_E_CVT_FAILED);
    EXPECT_EQ(rec->col, 0);
    EXPECT_EQ(rec->row, 1);
}

TEST_F(FldrBoundConvert, BinaryIntoDateRejectsEveryRow)
{
    setup({kDate}, {0}, {FLDR_C_BINARY}, 2, true);
    put_bytes(0, 0, "\x01\x02");
    put_bytes(0, 1, "\x03");
    ASSERT_EQ(convert(), 0);
    EXPECT_TRUE(good_.empty());
    EXPECT_EQ(sel_->n_rows, 0u);
    // -6101 answers the pair of types, whatever the bytes are; a value out of range gets -6102
    // instead.
    EXPECT_EQ(count_of(log(), "error[-6101]"), 2u);
    EXPECT_EQ(inst_->load_rs.rows_error, 2);
}

TEST_F(FldrBoundConvert, SixtyFourBitIntoTypeOneIsCharThirtyTwoBitIsVarchar)
{
    setup({kChar, kChar}, {6, 6}, {FLDR_C_BIGINT, FLDR_C_INT}, 1, true);
    put<int64_t>(0, 0, 42);
    put<int32_t>(1, 0, 42);
    ASSERT_EQ(convert(), 0);
    ASSERT_EQ(good_.size(), 1u);
    EXPECT_EQ(std::string(cell(0, 0).data, 2), "42");
    // From BIGINT the two digits are filled up to the column length of 6, from INT they stay at 2.
    // The sum is compared, so the split between stored and counted blanks is left open.
    EXPECT_EQ(cell(0, 0).len + cell(0, 0).n_blanks, 6);
    EXPECT_EQ(std::string(cell(1, 0).data, 2), "42");
    EXPECT_EQ(cell(1, 0).len + cell(1, 0).n_blanks, 2);
}

TEST_F(FldrBoundConvert, WithoutABadFileRowsAreCountedAndLogged)
{
    // Row 1 fails in the bound column, as 1 << 40 exceeds SMALLINT. Row 2 fails in the unbound
    // one, with 12 bytes for a length of 8, which shows that unbound columns are converted too.
    setup({kSmallint, 2}, {2, 8}, {FLDR_C_BIGINT, 0}, 3, false);
    put<int64_t>(0, 0, 1);
    put<int64_t>(0, 1, 1LL << 40);
    put<int64_t>(0, 2, 3);
    put_bytes(1, 0, "a");
    put_bytes(1, 1, "b");
    put_bytes(1, 2, "far too long");
    ASSERT_EQ(convert(), 0);
    EXPECT_EQ(good_, (std::vector<uint32_t>{0}));
    EXPECT_EQ(inst_->load_rs.rows_error, 2);
    EXPECT_EQ(count_of(log(), "convert data error"), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/t.bad"));
}

TEST_F(FldrBoundConvert, RowsTheFillRejectedStayOutUncounted)
{
    setup({kSmallint}, {2}, {FLDR_C_DOUBLE}, 4, true);
    // Row 1 holds 2.0, which would convert, so only its code keeps it out. The single counted
    // error is row 2, whose 1e9 does not fit.
    std::vector<int32_t> codes = {0, -6102, 0, 0};
    task_.bind_bad = 1;
    task_.bind_codes = codes.data();
    put<double>(0, 0, 1.0);
    put<double>(0, 1, 2.0);
    put<double>(0, 2, 1e9);
    put<double>(0, 3, 4.0);
    ASSERT_EQ(convert(), 0);
    EXPECT_EQ(good_, (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(inst_->load_rs.rows_error, 1);
}

TEST_F(FldrBoundConvert, WindowsOfTheBoundConverters)
{
    constexpr uint32_t kRows = 70000;
    setup({7}, {4}, {FLDR_C_BIGINT}, kRows, true);
    // Only the very last row is out of INT range, so a conversion that stopped early or lost its
    // row offset on the way would show in the checks below.
    for (uint32_t r = 0; r < kRows; r++) {
        put<int64_t>(0, r, r == 69999 ? (1LL << 33) : static_cast<int64_t>(r));
    }
    ASSERT_EQ(convert(), 0);
    ASSERT_EQ(good_.size(), kRows - 1);
    EXPECT_EQ(bad_[69999], 1);
    EXPECT_EQ(static_cast<const int32_t*>(dst_->cols[0].data->values)[69998], 69998);
}

TEST_F(FldrBoundConvert, CastTablePerSourceType)
{
    struct Case {
        const char* name;
        int32_t c_type;
        uint16_t type;
        uint16_t len;
        int64_t i;
        double d;
        const char* bytes;
        int32_t code;  // 1 for a stored value
    };
    // A new case goes before the last one: the check after the loop reads the target cell of the
    // CLOB case. Byte values must not contain a zero byte, since they become a std::string from a
    // plain char pointer.
    const Case cases[] = {
        {"int into short varchar", FLDR_C_INT, 2, 3, 12345, 0, nullptr, -6149},
        {"int into dec", FLDR_C_SMALLINT, 9, 5, 123, 0, nullptr, 1},
        {"int into boolean", FLDR_C_TINYINT, 13, 1, 1, 0, nullptr, 1},
        {"int into year interval", FLDR_C_INT, 20, 0, 3, 0, nullptr, 1},
        {"int into blob", FLDR_C_INT, 12, 0, 3, 0, nullptr, -6101},
        {"bigint into int", FLDR_C_BIGINT, 7, 4, 1LL << 40, 0, nullptr, -6102},
        {"bigint into double", FLDR_C_BIGINT, 11, 8, 1LL << 40, 0, nullptr, 1},
        {"double into int", FLDR_C_DOUBLE, 7, 4, 0, 1.5, nullptr, 1},
        {"double into date", FLDR_C_DOUBLE, 14, 0, 0, 1.5, nullptr, -6101},
        {"float into real", FLDR_C_FLOAT, 10, 4, 0, 2.5, nullptr, 1},
        {"binary into boolean", FLDR_C_BINARY, 13, 1, 0, 0, "\x01", 1},
        {"binary into short binary", FLDR_C_BINARY, 17, 2, 0, 0, "\x01\x02\x03", -6108},
        {"binary into varbinary", FLDR_C_BINARY, 18, 4, 0, 0, "\x01\x02\x03", 1},
        {"binary into clob", FLDR_C_BINARY, 19, 0, 0, 0, "\x01\x02", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_blocks();
        setup({c.type}, {c.len}, {c.c_type}, 1, false);
        // setup() leaves the scale alone and the instance is shared by all cases, so it is set
        // each time, after setup() and before convert().
        inst_->table.cols[0].scale = c.type == 20 ? 0x20 : 0;
        if (c.bytes != nullptr) {
            put_bytes(0, 0, c.bytes);
        } else if (c.c_type == FLDR_C_BIGINT) {
            put<int64_t>(0, 0, c.i);
        } else if (c.c_type == FLDR_C_DOUBLE) {
            put<double>(0, 0, c.d);
        } else if (c.c_type == FLDR_C_FLOAT) {
            put<float>(0, 0, static_cast<float>(c.d));
        } else {
            put<int32_t>(0, 0, static_cast<int32_t>(c.i));
        }
        ASSERT_EQ(convert(), 0);
        EXPECT_EQ(errs_[0], c.code < 0 ? c.code : 0);
        EXPECT_EQ(good_.size(), c.code == 1 ? 1u : 0u);
    }
    // LOB targets take the bound bytes by pointer.
    EXPECT_EQ(cell(0, 0).data, keep_.back().data());
}

// Text for a BLOB column of bound rows becomes the bytes its hexadecimal digits
// name, of any length, as for BINARY and VARBINARY columns: the set-up of bound
// rows has the server store a LOB cell's bytes as they are, so an in-row LOB head
// would become part of the value. The text road keeps its in-row values.
TEST_F(FldrBoundConvert, TextIntoBlobOfBoundRowsIsItsBytes)
{
    const std::string big(70000, 'A');
    // An 0x prefix is skipped, a lone digit F becomes the byte 0x0F, and 70000 digits A become
    // 35000 bytes 0xAA.
    const std::vector<std::string> texts = {"01", "0x0202", "", "", "zz", big, "F"};
    const uint32_t rows = static_cast<uint32_t>(texts.size());
    inst_->bound_row_flag = 1;
    setup({12}, {0}, {FLDR_C_CHAR}, rows, false);
    for (uint32_t r = 0; r < rows; r++) {
        put_bytes(0, r, texts[r]);
    }
    // Rows 2 and 3 hold the same text; the state alone makes row 3 NULL. all_not_null is cleared
    // with it, or the block would still claim to have no NULLs.
    src_->cols[0].data->states[3] = 0;
    src_->cols[0].all_not_null = 0;
    ASSERT_EQ(convert(), 0);
    // "NULL" and "bad" are markers for the loop below, not expected bytes.
    const std::vector<std::string> want = {
        "\x01", "\x02\x02", "", "NULL", "bad", std::string(35000, '\xAA'), "\x0F"};
    for (uint32_t r = 0; r < rows; r++) {
        SCOPED_TRACE(r);
        if (want[r] == "bad") {
            EXPECT_EQ(errs_[r], -6147);
            continue;
        }
        EXPECT_EQ(errs_[r], 0);
        if (want[r] == "NULL") {
            EXPECT_EQ(dst_->cols[0].data->states[r], 0);
            continue;
        }
        EXPECT_EQ(dst_->cols[0].data->states[r], 1);
        EXPECT_EQ(std::string(cell(0, r).data, static_cast<size_t>(cell(0, r).len)), want[r]);
    }
    // Only "zz" is lost; the NULL row counts as good.
    EXPECT_EQ(good_.size(), rows - 1);

    reset_blocks();
    // With the flag off, the text that gave one byte above gives a value of 49 bytes, the in-row
    // form.
    inst_->bound_row_flag = 0;
    setup({12}, {0}, {FLDR_C_CHAR}, 1, false);
    put_bytes(0, 0, "01");
    ASSERT_EQ(convert(), 0);
    EXPECT_EQ(cell(0, 0).len, 2 + 47);
}

TEST_F(FldrBoundConvert, EmptyTaskSelectsNothing)
{
    setup({7}, {4}, {FLDR_C_INT}, 1, false);
    src_->n_rows = 0;
    // A stale count of 9 shows that the conversion writes the zero itself.
    sel_->n_rows = 9;
    EXPECT_EQ(convert(), 0);
    EXPECT_EQ(sel_->n_rows, 0u);
}

}  // namespace
