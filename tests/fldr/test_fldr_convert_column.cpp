/*
 * Drives text values through the column and block converters and checks the typed values, NULL
 * states, per-row error codes, bad file and log that come out. The column tests start from a
 * TextCol and convert one column. The task tests go through run(), which joins rows into one text,
 * has fldr_fill_source_bdta split it into a text block and fldr_convert_source_bdta turn that
 * block into typed columns. Both kinds share the fixture's instance, so a test sets options and
 * column types before it converts, and reads the bad file or the log after its last conversion.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fldr/fldr_cast.h"
#include "fldr/fldr_convert.h"
#include "fldr/fldr_rows.h"
#include "fldr_rows_fixture.h"
#include "fldr_test_env.h"
#include "xq/bdta3.h"
#include "xq/dfm.h"
#include "xq/mem.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

using fldr_test::slurp;

using fldr_test::ReadyInst;
using fldr_test::RowLoad;

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa". An empty what would match at each position and give text.size() + 1.
size_t
count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

// Text cells over strings the case keeps (nullopt-like: "\x01" marks NULL).
struct TextCol {
    bdta3_col col{};
    // The cells of col point into these strings. The vector must stay unchanged after
    // construction, and the object must outlive any result that borrows its cells; a copied
    // TextCol would still have cells pointing into the first one.
    std::vector<std::string> texts;

    TextCol(rt_memobj* mem, const std::vector<std::string>& rows) : texts(rows)
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. The storage is taken from mem, with one text slot per row.
        EXPECT_EQ(bdta3_col_data_create_for_fldr(fldr_get_env(), mem, &col, 2,
                                                 static_cast<uint32_t>(rows.size())),
                  0);
        auto* cells = static_cast<bdta3_colstr*>(col.data->values);
        col.all_not_null = 1;
        for (size_t i = 0; i < texts.size(); i++) {
            // A separate marker for NULL leaves the empty string free to be a real cell of length
            // 0, which the varchar case needs and which the date case must turn into NULL itself.
            if (texts[i] == "\x01") {
                // The cell itself is left unset here: state 0 alone makes the row NULL, and one
                // such row clears all_not_null for the whole column.
                col.data->states[i] = 0;
                col.all_not_null = 0;
                continue;
            }
            col.data->states[i] = 1;
            cells[i] = bdta3_colstr{static_cast<int32_t>(texts[i].size()), 0, texts[i].data()};
        }
    }
};

// Packs an interval qualifier into the word a column carries as its scale: q from bit 8 up, lead
// in bits 4 to 7, frac in bits 0 to 3. With lead 2 and frac 6 the low byte is 0x26. lead and frac
// must stay below 16, or they spill into the field above.
constexpr uint16_t
qua(uint32_t q, uint32_t lead, uint32_t frac)
{
    return static_cast<uint16_t>(q << 8 | lead << 4 | frac);
}

// One source column and what its conversion must give. in and codes run in parallel and need the
// same length, since TypeTable indexes both by row.
struct TypeCase {
    const char* name;
    uint16_t type;
    // Passed on as the column's prec: a byte length for character types, the number of digits for
    // dec.
    uint16_t len;
    // Passed on as the column's scale. Besides a plain scale it can carry flag bits, such as
    // 0x2000 for JSON text and 0x4000 for binary JSON, or a packed interval qualifier.
    uint16_t word;
    std::vector<std::string> in;
    std::vector<int32_t> codes;  // per row; 1 for a stored value, 0 for NULL
    // Result of the whole call. A good row after a failure does not reset it (varchar ends with a
    // stored row and still gives -6108), and of two failures the later one shows (binary gives
    // -6147, not -6108). A type without a cast gives -65035 here while its rows carry -6101.
    int32_t rc;
};

// Many cases pair a value at the edge with one just past it. The dec case has 5 digits with 2
// after the point, so 123.45 fits, while 1234.5 needs four digits before the point where three
// remain. The second bigint is one above the largest 64-bit value, and 2023-02-29 fails because
// 2023 is no leap year.
const TypeCase kTypeCases[] = {
    {"char pads or refuses", 1, 4, 0, {"ab", "abcde"}, {1, -6108}, -6108},
    {"varchar", 2, 3, 0, {"abc", "abcd", ""}, {1, -6108, 1}, -6108},
    {"bfile class", 2, 512, 6, {"DIR:f.txt", "nocolon"}, {1, -6101}, -6101},
    {"bit", 3, 1, 0, {"1", "x"}, {1, -6128}, -6128},
    {"tinyint range", 5, 1, 0, {"12", "300"}, {1, -6102}, -6102},
    {"smallint range", 6, 2, 0, {"-7", "40000"}, {1, -6102}, -6102},
    {"int text", 7, 4, 0, {"2147483647", "x1"}, {1, -6128}, -6128},
    {"bigint", 8, 8, 0, {"-9223372036854775808", "9223372036854775808"}, {1, -6102}, -6102},
    {"dec", 9, 5, 2, {"123.45", "1234.5"}, {1, -6108}, -6108},
    {"real", 10, 4, 0, {"1.5", "abc"}, {1, -6128}, -6128},
    {"double", 11, 8, 0, {"-2.25e10", "1e"}, {1, -6128}, -6128},
    {"blob", 12, 0, 0, {"0A0B"}, {1}, 0},
    {"json text", 12, 0, 0x2000, {"{\"a\": 1}", "{bad", "null"}, {1, -3105, 1}, -3105},
    {"binary json", 12, 0, 0x4000, {"[1, 2]", "[1,"}, {1, -3105}, -3105},
    {"vector", 12, 0, 0x0100 | 21, {"[1, 2.5, 3]", "abc", "[4]"}, {1, -14304, 1}, -14304},
    {"vector format 0 reads float", 12, 0, 21, {"[1,2]"}, {1}, 0},
    {"boolean", 13, 1, 0, {"true", "0", "maybe"}, {1, 1, -6111}, -6111},
    {"date free text", 14, 0, 0, {"2024-02-29", "2023-02-29", ""}, {1, -6118, 0}, -6118},
    {"time", 15, 0, 3, {"10:11:12.5", "25:00:00"}, {1, -6118}, -6118},
    {"timestamp",
     16,
     0,
     6,
     {"2024-01-02 10:11:12.123456", "2024-01-02 10:61:00"},
     {1, -6118},
     -6118},
    {"local time zone", 16, 0, 0x1000 | 6, {"2024-01-02 10:11:12"}, {1}, 0},
    {"binary", 17, 2, 0, {"0A0B", "0A0B0C", "0G"}, {1, -6108, -6147}, -6147},
    {"varbinary", 18, 4, 0, {"ABCD"}, {1}, 0},
    {"clob", 19, 0, 0, {"some text"}, {1}, 0},
    {"year-month interval", 20, 0, qua(IV_YEAR_TO_MONTH, 2, 0), {"1-2", "x"}, {1, -6115}, -6115},
    {"day-time interval",
     21,
     0,
     qua(IV_DAY_TO_SECOND, 2, 6),
     {"1 10:11:12", "1 x"},
     {1, -6115},
     -6115},
    {"time with zone", 22, 0, 0, {"10:11:12 +08:00", "bad"}, {1, -6118}, -6118},
    {"timestamp with zone", 23, 0, 3, {"2024-01-02 10:11:12 +03:00"}, {1}, 0},
    {"rowid", 28, 0, 0, {"AAAAAAAAAAAAAAAAAA", "bad"}, {1, -2300}, -2300},
    {"no cast for the type", 24, 0, 0, {"1", "2"}, {-6101, -6101}, -65035},
};

// Gives each test a two-column instance with its own bad file and log in a fresh temporary
// directory, so row counts and file contents start from nothing.
class FldrConvertColumn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/xq_fldr_conv_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        inst_->opts.silent = 1;
        // High enough that the few failing rows of a test do not stop the load; tests of the limit
        // lower it themselves.
        inst_->opts.errors = 100;
        inst_->opts.log_level = 3;
        inst_->opts.bad_file_mode = 1;
        inst_->opts.character_code = 1;
        inst_->server_code = 1;
        // Column indexes start at 0, so -1 matches no column.
        inst_->table.identity_col = -1;
        // Column A is varchar by default and refuses text longer than its prec, so 50 leaves room
        // for the short values the tests load.
        inst_->table.cols[0].prec = 50;
        for (uint16_t i = 0; i < inst_->table.n_cols; i++) {
            inst_->table.cols[i].nullable = 1;
        }
        fldr_file_init(&inst_->opts.badfile, (dir_ + "/t.bad").c_str());
        ASSERT_EQ(fldr_create_file(&inst_->opts.badfile), 0);
        fldr_file_init(&inst_->opts.log, (dir_ + "/t.log").c_str());
        ASSERT_EQ(fldr_create_file(&inst_->opts.log), 0);
    }
    // After bad() or log() the file is already closed, so the close here can be the second one for
    // the same file. Both are closed before their directory is removed.
    void TearDown() override
    {
        fldr_file_close(&inst_->opts.badfile);
        fldr_file_close(&inst_->opts.log);
        std::filesystem::remove_all(dir_);
    }
    // Closes the bad file and leaves it closed, so call it once the last conversion of the test is
    // done. log() works the same way.
    std::string bad()
    {
        fldr_file_close(&inst_->opts.badfile);
        return slurp(dir_ + "/t.bad");
    }
    std::string log()
    {
        fldr_file_close(&inst_->opts.log);
        return slurp(dir_ + "/t.log");
    }

    xqenv* env_ = fldr_get_env();
    // A is type 2 (varchar) and B type 7 (int); tests that need other types overwrite them in the
    // table before converting.
    ReadyInst inst_{{{"A", 2}, {"B", 7}}};
    std::string dir_;
};

TEST_F(FldrConvertColumn, TypeTable)
{
    for (const auto& c : kTypeCases) {
        SCOPED_TRACE(c.name);
        TextCol src(inst_->mem, c.in);
        const uint16_t types[1] = {c.type};
        const auto n = static_cast<uint32_t>(c.in.size());
        bdta3* dst =
            bdta3_create_with_col_data_ex(env_, inst_->mem, 1, types, n, __FILE__, __LINE__);
        ASSERT_NE(dst, nullptr);
        fldr_table_col tc{};
        tc.type = c.type;
        tc.prec = c.len;
        tc.scale = c.word;
        // Prefilled with a value no case expects, so the check for 0 proves that good and NULL
        // rows have their code written and not just left alone.
        std::vector<int32_t> errs(n, 77);
        EXPECT_EQ(fldr_char_cnvt_col(inst_.get(), inst_->mem, &src.col, &tc, &dst->cols[0], nullptr,
                                     480, errs.data(), n, 0),
                  c.rc);
        for (uint32_t i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            // One number stands for two results: 1 means error 0 and state 1, 0 means error 0 and
            // state 0, and a negative code means that error and state 0. A failed row therefore
            // reads as NULL in the target.
            const int32_t want = c.codes[i];
            EXPECT_EQ(errs[i], want < 0 ? want : 0);
            EXPECT_EQ(dst->cols[0].data->states[i], want == 1 ? 1 : 0);
        }
        bdta3_free(env_, inst_->mem, dst);
    }
}

// 0x1000 is neither of the JSON words that TypeTable converts with. The cast turns down the call
// as a whole, so the refusal shows in the return value while the row's error and the count stay at
// 0.
TEST_F(FldrConvertColumn, JsonCastRefusesOtherPrecisionWords)
{
    TextCol src(inst_->mem, {"[1]"});
    const uint16_t types[1] = {12};
    bdta3* dst = bdta3_create_with_col_data_ex(env_, inst_->mem, 1, types, 1, __FILE__, __LINE__);
    ASSERT_NE(dst, nullptr);
    int32_t err = 0;
    int16_t cnt = 0;
    EXPECT_EQ(fldr_bcast_varchar_to_json_jsonb(env_, inst_->mem, &src.col, 0x1000, &dst->cols[0], 1,
                                               &err, &cnt),
              -6120);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(cnt, 0);
    bdta3_free(env_, inst_->mem, dst);
}

TEST_F(FldrConvertColumn, CharacterCellsPointAtTheSourceAndCopiedFormCopies)
{
    TextCol src(inst_->mem, {"abc"});
    const uint16_t types[1] = {1};
    bdta3* dst = bdta3_create_with_col_data_ex(env_, inst_->mem, 1, types, 1, __FILE__, __LINE__);
    ASSERT_NE(dst, nullptr);
    fldr_table_col tc{};
    tc.type = 1;
    tc.prec = 10;
    int32_t err = 0;
    // Both passes write to the same target cell, so the second also shows that a borrowed cell can
    // be replaced by a copied one.
    for (int32_t copy : {0, 1}) {
        SCOPED_TRACE(copy);
        ASSERT_EQ(fldr_char_cnvt_col(inst_.get(), inst_->mem, &src.col, &tc, &dst->cols[0], nullptr,
                                     480, &err, 1, copy),
                  0);
        const auto* cell = static_cast<const bdta3_colstr*>(dst->cols[0].data->values);
        // Compares just the three source bytes, so the check holds whatever length the cell of
        // this 10-byte char column reports.
        EXPECT_EQ(std::string(cell->data, 3), "abc");
        // Without copying, the target cell holds the source's own pointer and stays valid only as
        // long as the source text does. With copying, the address must differ.
        EXPECT_EQ(cell->data == src.texts[0].data(), copy == 0);
    }
    bdta3_free(env_, inst_->mem, dst);
}

TEST_F(FldrConvertColumn, WindowsKeepANullOfTheFirstWindow)
{
    // Enough rows for more than one window: row 7 falls in the first, row 69000 in the second.
    // Each window works on part of the column, and the results must still read as one column.
    constexpr uint32_t kRows = 70000;
    std::vector<std::string> rows(kRows, "2024-01-02");
    rows[7] = "";
    rows[69000] = "2024-02-30";
    TextCol src(inst_->mem, rows);
    const uint16_t types[1] = {14};
    bdta3* dst =
        bdta3_create_with_col_data_ex(env_, inst_->mem, 1, types, kRows, __FILE__, __LINE__);
    ASSERT_NE(dst, nullptr);
    fldr_table_col tc{};
    tc.type = 14;
    // The filler 5 shows that the codes of rows 7 and 69001 are really written as 0.
    std::vector<int32_t> errs(kRows, 5);
    EXPECT_EQ(fldr_char_cnvt_col(inst_.get(), inst_->mem, &src.col, &tc, &dst->cols[0], nullptr,
                                 480, errs.data(), kRows, 0),
              -6118);
    EXPECT_EQ(dst->cols[0].data->states[7], 0);
    EXPECT_EQ(dst->cols[0].data->states[8], 1);
    // Errors are stored at the row's index in the whole column, not at its index within the
    // window.
    EXPECT_EQ(errs[69000], -6118);
    EXPECT_EQ(errs[7], 0);
    EXPECT_EQ(errs[69001], 0);
    // The empty text of the first window is a NULL row, whatever the second says.
    EXPECT_EQ(dst->cols[0].all_not_null, 0u);
    // The capacity must describe the whole allocation again once the last window is done, not the
    // part that window covered.
    EXPECT_EQ(dst->cols[0].data->capacity, kRows);
    bdta3_free(env_, inst_->mem, dst);
}

TEST_F(FldrConvertColumn, StringSpaceTakenInWindowsStaysTaken)
{
    constexpr uint32_t kRows = 70000;
    std::vector<std::string> rows;
    for (uint32_t r = 0; r < kRows; r++) {
        // Each value is different, so a cell that was overwritten or points at another row's bytes
        // is noticed.
        rows.push_back("r" + std::to_string(r));
    }
    TextCol src(inst_->mem, rows);
    const uint16_t types[1] = {2};
    bdta3* dst =
        bdta3_create_with_col_data_ex(env_, inst_->mem, 1, types, kRows, __FILE__, __LINE__);
    ASSERT_NE(dst, nullptr);
    fldr_table_col tc{};
    tc.type = 2;
    tc.prec = 20;
    std::vector<int32_t> errs(kRows);
    // The copied form stores the values in the target's own string space.
    ASSERT_EQ(fldr_char_cnvt_col(inst_.get(), inst_->mem, &src.col, &tc, &dst->cols[0], nullptr,
                                 480, errs.data(), kRows, 1),
              0);
    // What comes after the conversion must not overwrite the values stored in it.
    char* more = bdta3_col_space_alloc(env_, inst_->mem, dst->cols[0].data, 4096);
    ASSERT_NE(more, nullptr);
    // If a window had handed its string space back, this block would overlap stored values, and
    // the fill would turn them into Z's that the comparison below catches.
    memset(more, 'Z', 4096);
    const auto* cells = static_cast<const bdta3_colstr*>(dst->cols[0].data->values);
    // Samples both ends of the column and two neighbours close to 65535, where the change of
    // window is most likely to show.
    for (uint32_t r : {0u, 1u, 65533u, 65534u, 69999u}) {
        EXPECT_EQ(std::string(cells[r].data, static_cast<size_t>(cells[r].len)), rows[r]) << r;
    }
    bdta3_free(env_, inst_->mem, dst);
}

TEST_F(FldrConvertColumn, DateFormatOnlyForDateAndTimeColumns)
{
    // The parsed format is built with this heap, so the heap is freed only after the last case has
    // used it.
    mem_heap* heap =
        mem_heap_create_low(env_, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    ASSERT_NE(heap, nullptr);
    dfm* fmt = nullptr;
    ASSERT_EQ(parse_date_fmt(env_, "DD/MM/YYYY", heap, 14, 0, 7, &fmt), 0);
    const struct {
        uint16_t type;
        const dfm* fmt;
        // Codes for "02/01/2024" and then "2024-01-02", in TypeTable's notation. With the format
        // the first is stored and the second gets -6133; read as free text the first gets -6118
        // and the second is stored, so each case tells which reader was used.
        std::vector<int32_t> codes;
    } cases[] = {
        {14, fmt, {1, -6133}},
        {14, nullptr, {-6118, 1}},
        {16, fmt, {1, -6133}},
        // A zoned column reads free text whatever the control file says.
        {23, fmt, {-6118, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.fmt != nullptr ? " with format" : ""));
        TextCol src(inst_->mem, {"02/01/2024", "2024-01-02"});
        const uint16_t types[1] = {c.type};
        bdta3* dst =
            bdta3_create_with_col_data_ex(env_, inst_->mem, 1, types, 2, __FILE__, __LINE__);
        ASSERT_NE(dst, nullptr);
        fldr_table_col tc{};
        tc.type = c.type;
        int32_t errs[2] = {0, 0};
        // The return value is left unchecked because each case has one failing row by design; the
        // per-row codes below carry the result.
        fldr_char_cnvt_col(inst_.get(), inst_->mem, &src.col, &tc, &dst->cols[0], c.fmt, 480, errs,
                           2, 0);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(errs[i], c.codes[i] < 0 ? c.codes[i] : 0) << i;
            EXPECT_EQ(dst->cols[0].data->states[i], c.codes[i] == 1 ? 1 : 0) << i;
        }
        bdta3_free(env_, inst_->mem, dst);
    }
    mem_heap_free(env_, heap);
}

// A task of text rows filled into the source block (table columns without a
// list), then converted.
struct Converted {
    // The task and the source cells point into this buffer, and the task also points at offs and
    // origin. None of the three may grow, and the struct may not be copied or moved, while the
    // blocks are in use.
    std::string text;
    // Start of each row plus the end of the text, one entry more than there are rows: "a|1\n" and
    // "b|2\n" give 0, 4, 8.
    std::vector<uint32_t> offs;
    // Where the fill records which task row each block row came from. The two differ once the fill
    // rejects a row.
    std::vector<uint32_t> origin;
    fldr_task task{};
    bdta3* src = nullptr;
    bdta3* dst = nullptr;
    // Block of the rows that converted. It is created without column storage and shares that of
    // dst, with good naming the rows it selects.
    bdta3* sel = nullptr;
    std::vector<uint32_t> good;
    std::vector<int32_t> errs;
    std::vector<uint8_t> bad;
    int32_t rc = 0;
};

class FldrConvertTask : public FldrConvertColumn {
protected:
    // Column types are read from the instance's table here, so a test must set them before
    // calling. With record false the converter has to find a bad row's text without the fill's
    // notes.
    void run(Converted& cv, const std::vector<std::string>& rows, bool record = true)
    {
        fldr_inst* inst = inst_.get();
        for (const auto& r : rows) {
            cv.offs.push_back(static_cast<uint32_t>(cv.text.size()));
            cv.text += r;
        }
        cv.offs.push_back(static_cast<uint32_t>(cv.text.size()));
        const auto n = static_cast<uint32_t>(rows.size());
        // Pointers into text and offs are taken after the last append, because growth could have
        // moved either buffer.
        cv.task.text = cv.text.data();
        cv.task.text_len = static_cast<uint32_t>(cv.text.size());
        cv.task.n_rows = n;
        cv.task.row_offs = cv.offs.data();
        cv.task.row_term = "\n";
        cv.task.row_term_len = 1;
        cv.origin.assign(n, 0xFFFFFFFFu);
        cv.task.work1 = record ? cv.origin.data() : nullptr;
        cv.task.capacity = n;
        const uint16_t nc = inst->table.n_cols;
        std::vector<uint16_t> text_types(nc, 2);
        std::vector<uint16_t> types(nc);
        for (uint16_t i = 0; i < nc; i++) {
            types[i] = inst->table.cols[i].type;
        }
        cv.src = bdta3_create_ex(env_, inst->mem, nc, text_types.data(), __FILE__, __LINE__);
        ASSERT_NE(cv.src, nullptr);
        for (uint16_t i = 0; i < nc; i++) {
            ASSERT_EQ(bdta3_col_data_create_for_fldr(env_, inst->mem, &cv.src->cols[i], 2, n), 0);
        }
        cv.dst =
            bdta3_create_with_col_data_ex(env_, inst->mem, nc, types.data(), n, __FILE__, __LINE__);
        cv.sel = bdta3_create_ex(env_, inst->mem, nc, types.data(), __FILE__, __LINE__);
        ASSERT_NE(cv.dst, nullptr);
        ASSERT_NE(cv.sel, nullptr);
        ASSERT_EQ(fldr_fill_source_bdta(inst, &load_.load, &cv.task, cv.src, inst->mem), 0);
        const uint32_t m = cv.src->n_rows;
        // One spare entry keeps the arrays non-empty even if the fill rejects every row. m can be
        // smaller than the number of task rows.
        cv.good.assign(m + 1, 0);
        cv.errs.assign(m + 1, 0);
        cv.bad.assign(m + 1, 0);
        cv.rc = fldr_convert_source_bdta(inst, &cv.task, cv.src, cv.dst, cv.sel, cv.good.data(),
                                         cv.errs.data(), cv.bad.data(), inst->mem);
        // Only the first sel->n_rows entries were written as selected rows; the rest is filler and
        // would break comparisons with an expected list.
        cv.good.resize(cv.sel->n_rows);
    }
    // Frees sel before dst because sel refers to the column data of dst.
    void release(Converted& cv)
    {
        bdta3_free(env_, inst_->mem, cv.sel);
        bdta3_free(env_, inst_->mem, cv.dst);
        bdta3_free(env_, inst_->mem, cv.src);
    }
    RowLoad load_{"|", "", ""};
};

// Reads the raw 32-bit value without looking at the row's state, so it fits int columns and rows
// known to have converted.
int32_t
int_at(const bdta3* b, uint16_t col, uint32_t row)
{
    return static_cast<const int32_t*>(b->cols[col].data->values)[row];
}

TEST_F(FldrConvertTask, HundredThousandRowsInTwoWindows)
{
    constexpr uint32_t kRows = 100000;
    std::vector<std::string> rows;
    rows.reserve(kRows);
    for (uint32_t r = 0; r < kRows; r++) {
        // One failure in each window, so the row numbers, flags and selection of the second must
        // continue those of the first.
        const bool fails = r == 5 || r == 70000;
        rows.push_back("v" + std::to_string(r) + "|" + (fails ? "x" : std::to_string(r)) + "\n");
    }
    Converted cv;
    run(cv, rows);
    ASSERT_EQ(cv.rc, 0);
    // The target keeps a slot for failed rows too, which keeps its row numbers equal to the
    // source's; only the selection is shorter.
    EXPECT_EQ(cv.dst->n_rows, kRows);
    ASSERT_EQ(cv.good.size(), kRows - 2);
    EXPECT_EQ(cv.bad[5], 1);
    EXPECT_EQ(cv.bad[70000], 1);
    EXPECT_EQ(cv.bad[69999], 0);
    // Entry 5 skips the bad row 5 and names row 6. From there each entry is one ahead of its
    // index, up to entry 69998 naming 69999; entry 69999 skips the bad row 70000 as well and names
    // 70001.
    EXPECT_EQ(cv.good[5], 6u);
    EXPECT_EQ(cv.good[69999], 70001u);
    EXPECT_EQ(int_at(cv.dst, 1, 99999), 99999);
    EXPECT_EQ(int_at(cv.dst, 1, 65534), 65534);
    const auto* cells = static_cast<const bdta3_colstr*>(cv.dst->cols[0].data->values);
    EXPECT_EQ(std::string(cells[99999].data, static_cast<size_t>(cells[99999].len)), "v99999");
    EXPECT_EQ(cv.sel->n_rows, kRows - 2);
    EXPECT_EQ(cv.sel->cols[1].data, cv.dst->cols[1].data);
    EXPECT_EQ(inst_->load_rs.rows_error, 2);
    EXPECT_EQ(bad(), "v5|x\nv70000|x\n");
    const std::string l = log();
    // The log counts rows and columns from 1, so row index 5 and column index 1 appear as row 6,
    // column 2.
    EXPECT_NE(l.find("row [6],col [2] convert data error[-6128]"), std::string::npos) << l;
    EXPECT_NE(l.find("row [70001],col [2] convert data error[-6128]"), std::string::npos) << l;
    release(cv);
}

TEST_F(FldrConvertTask, RowFailingTwoColumnsIsWrittenAndCountedOnce)
{
    inst_->table.cols[0].type = 5;
    // The second row is rejected by the fill (only its terminator), so block row 1
    // is task row 2.
    Converted cv;
    run(cv, {"1|2\n", "\n", "x|y\n", "3|4\n"});
    ASSERT_EQ(cv.rc, 0);
    // These are block rows: task rows 0, 2 and 3 became block rows 0, 1 and 2, and block row 1
    // failed. Entry 2 is therefore the text "3|4".
    EXPECT_EQ(cv.good, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(inst_->load_rs.rows_error, 2);
    EXPECT_EQ(bad(), "\nx|y\n");
    const std::string l = log();
    EXPECT_EQ(count_of(l, "convert data error"), 2u) << l;
    // The log numbers the block row, 1 + 1 = 2, although the text was the third row of the task.
    EXPECT_NE(l.find("row [2],col [1]"), std::string::npos) << l;
    EXPECT_NE(l.find("row [2],col [2]"), std::string::npos) << l;
    release(cv);
}

// Each row's log lines are written as the row is counted, its columns in order:
// past ERRORS (2) the rows not counted leave no line, the row that passes ERRORS
// (counted too) leaves its own, and only the rows within ERRORS are in the bad file.
TEST_F(FldrConvertTask, RowsPastTheErrorLimitLeaveNoLogLines)
{
    inst_->table.cols[0].type = 5;
    inst_->opts.errors = 2;
    Converted cv;
    // Rows 2, 3, 5, 6 and 7 fail. Rows 2 and 3 use up the limit, row 5 raises the count to 3 and
    // passes it, and rows 6 and 7 are not counted.
    run(cv, {"1|2\n", "x|y\n", "x|y\n", "3|4\n", "x|y\n", "x|y\n", "x|y\n"});
    ASSERT_EQ(cv.rc, 0);
    EXPECT_EQ(inst_->load_rs.rows_error, 3);
    EXPECT_EQ(bad(), "x|y\nx|y\n");
    const std::string l = log();
    std::vector<std::string> cells;
    // Cuts each log line down to its "row [r],col [c]" part, so that the comparison covers the
    // order of the lines as well as their number.
    for (size_t at = l.find("row ["); at != std::string::npos; at = l.find("row [", at + 1)) {
        cells.push_back(l.substr(at, l.find(" convert", at) - at));
    }
    EXPECT_EQ(cells,
              (std::vector<std::string>{"row [2],col [1]", "row [2],col [2]", "row [3],col [1]",
                                        "row [3],col [2]", "row [5],col [1]", "row [5],col [2]"}))
        << l;
    release(cv);
}

TEST_F(FldrConvertTask, BadRowsFoundWithoutTheFillsRecord)
{
    // Without the record the row is found by the address of its first value, from
    // its own position on, past the row the fill rejected.
    Converted cv;
    // The text offsets are 0, 4, 5, 9 and 13. The value "b" lies at offset 5, inside task row 2,
    // though its block row is 1.
    run(cv, {"a|1\n", "\n", "b|x\n", "c|2\n"}, false);
    ASSERT_EQ(cv.rc, 0);
    EXPECT_EQ(cv.good, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(bad(), "\nb|x\n");
    release(cv);
}

TEST_F(FldrConvertTask, BadRowHeldByNoTaskRowIsPrintedAsText)
{
    // Cells that point outside the task's text (a CONSTANT, a value the splitter
    // rebuilt) still give the row a line of its own.
    Converted cv;
    // Both rows convert here, so this pass only builds the blocks and leaves the error count at 0
    // for the second conversion.
    run(cv, {"a|1\n", "b|2\n"}, false);
    ASSERT_EQ(cv.src->n_rows, 2u);
    static char other[] = "zz";
    auto* a = static_cast<bdta3_colstr*>(cv.src->cols[0].data->values);
    auto* b = static_cast<bdta3_colstr*>(cv.src->cols[1].data->values);
    // Both cells are moved out of the text, so no value of the row leads back to a task row. "zz"
    // also fails as an int, which makes the row a bad one.
    a[1] = bdta3_colstr{2, 0, other};
    b[1] = bdta3_colstr{2, 0, other};
    std::vector<uint32_t> good(2);
    std::vector<int32_t> errs(2);
    std::vector<uint8_t> flags(2);
    ASSERT_EQ(fldr_convert_source_bdta(inst_.get(), &cv.task, cv.src, cv.dst, cv.sel, good.data(),
                                       errs.data(), flags.data(), inst_->mem),
              0);
    EXPECT_EQ(cv.sel->n_rows, 1u);
    EXPECT_EQ(inst_->load_rs.rows_error, 1);
    // The line is put together from the cells, with the field separator between them and the row
    // terminator at the end.
    EXPECT_EQ(bad(), "zz|zz\n");
    release(cv);
}

TEST_F(FldrConvertTask, ErrorLimitStopsTheLoadAtTheRow)
{
    inst_->opts.errors = 1;
    Converted cv;
    run(cv, {"a|1\n", "b|x\n", "c|2\n", "d|y\n", "e|3\n"});
    ASSERT_EQ(cv.rc, 0);
    // Row 4 would convert, but it comes after row 3, which passed the limit. Row 2 came before the
    // stop and stays selected.
    EXPECT_EQ(cv.good, (std::vector<uint32_t>{0, 2}));
    // The stop is reported through the instance's status; the conversion call itself still returns
    // 0.
    EXPECT_EQ(inst_->status, FLDR_ERROR);
    EXPECT_EQ(inst_->load_rs.rows_error, 2);
    EXPECT_EQ(bad(), "b|x\n");
    release(cv);
}

TEST_F(FldrConvertTask, UnsupportedTypeRejectsEveryRow)
{
    inst_->table.cols[1].type = 24;
    // A row of NULL cells is rejected, counted and written like any other.
    Converted cv;
    run(cv, {"a|1\n", "|\n", "b|2\n"});
    // The column converter returns -65035 for this type, but at task level the failure stays with
    // the rows and the call succeeds.
    ASSERT_EQ(cv.rc, 0);
    EXPECT_TRUE(cv.good.empty());
    EXPECT_EQ(cv.sel->n_rows, 0u);
    EXPECT_EQ(count_of(log(), "error[-6101]"), 3u);
    EXPECT_EQ(inst_->load_rs.rows_error, 3);
    EXPECT_EQ(bad(), "a|1\n|\nb|2\n");
    release(cv);
}

TEST_F(FldrConvertTask, ReplaceConvertsTheReplacedTextAndLeavesItsSource)
{
    fldr_col fun{};
    fun.fun_kind = FLDR_FUN_REPLACE;
    fun.fun.src_col = 0;
    strcpy(fun.fun.search, "a");
    strcpy(fun.fun.replace, "bb");
    inst_->table.cols[1].type = 2;
    inst_->table.cols[1].prec = 20;
    inst_->table.cols[0].prec = 20;
    // The instance now points at a local variable, which is why the pointer is cleared again
    // before the test ends.
    inst_->table.cols[1].load_col = &fun;
    Converted cv;
    run(cv, {"banana|ignored\n"});
    ASSERT_EQ(cv.rc, 0);
    const auto* a = static_cast<const bdta3_colstr*>(cv.dst->cols[0].data->values);
    const auto* b = static_cast<const bdta3_colstr*>(cv.dst->cols[1].data->values);
    EXPECT_EQ(std::string(a->data, static_cast<size_t>(a->len)), "banana");
    // Each of the three a's in "banana" becomes "bb": b, bb, n, bb, n, bb. The field's own text
    // "ignored" plays no part.
    EXPECT_EQ(std::string(b->data, static_cast<size_t>(b->len)), "bbbnbbnbb");
    inst_->table.cols[1].load_col = nullptr;
    release(cv);
}

TEST_F(FldrConvertTask, TextWithoutAZoneTakesTheConnectionsZone)
{
    // Connections made in this scope take the zone; the next start of the call
    // interface takes the machine's again.
    fldr_test::VexaScope vexa;
    // The offset is in minutes, passed in the pointer argument itself: -300 is five hours behind
    // UTC. It has to be set before fldr_connect, since the connection takes it over when it is
    // made.
    ASSERT_EQ(vexa_set_env_attr(nullptr, VSQL_ATTR_TIME_ZONE, reinterpret_cast<void*>(-300), 0), 0);
    xqpeer::Config cfg;
    cfg.users = {{"SYSDBA", "secret"}};
    xqpeer::Peer peer(std::move(cfg));
    ASSERT_TRUE(peer.start()) << peer.why();
    inst_->opts.port = peer.port();
    ASSERT_EQ(fldr_connect(inst_.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
    EXPECT_EQ(fldr_cvt_time_zone(inst_.get()), -300);
    inst_->table.cols[0].type = 23;
    inst_->table.cols[0].scale = 0;
    Converted cv;
    run(cv, {"2024-01-02 10:11:12|1\n", "2024-01-02 10:11:12 +03:00|2\n"});
    ASSERT_EQ(cv.rc, 0);
    ASSERT_EQ(cv.good.size(), 2u);
    const auto* v = static_cast<const xqtime*>(cv.dst->cols[0].data->values);
    // The first row has no zone and gets the connection's; the second keeps its own +03:00, which
    // is 3 * 60 = 180 minutes.
    EXPECT_EQ(xqtime_get_tz(&v[0]), -300);
    EXPECT_EQ(xqtime_get_tz(&v[1]), 180);
    release(cv);
    // Disconnects while the peer is still running, as peer and vexa are destroyed when the scope
    // ends.
    fldr_disconnect(inst_.get());
}

}  // namespace
