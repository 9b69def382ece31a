// The text of exported rows: separators, enclosures, NULL rules, WIDTH, ESCAPE and
// SEDF translation, REPLACE, and rows that do not fit.
#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "fexp_unit_fixture.h"
#include "xq/bdta3.h"
#include "xq/ucvt.h"

namespace {

using fexp_test::ExportUnit;

using Cell = std::optional<std::string>;

// Tests call ready() first, then set options on the shared instance and pass rows through format()
// or format_bound(), which return the bytes left in a write node. Options outlive a call, so a
// test that checks several settings puts each one back before the next check.
class RowText : public ExportUnit {
protected:
    void TearDown() override
    {
        // The SEDF and SEDT tables belong to the test that sets them, static arrays that the
        // instance merely points at, so the pointers are dropped before the base class tears the
        // instance down.
        inst()->opts.sedf = nullptr;
        inst()->opts.sedf_len = 0;
        inst()->opts.sedt = nullptr;
        inst()->opts.sedt_len = 0;
        ExportUnit::TearDown();
    }
    // Endpoint 0 and one write node over the columns A and B (VARCHAR).
    void ready(int32_t scratch_cap = 4096)
    {
        make({{"A", 2}, {"B", 2}});
        ts_.n_eps = 1;
        ts_.eps = static_cast<fexp_ep*>(
            fldr_mem_alloc(fldr_get_env(), inst()->mem, sizeof(fexp_ep), __FILE__, __LINE__));
        memset(ts_.eps, 0, sizeof(fexp_ep));
        ts_.row_text_size = 1 << 20;
        ASSERT_EQ(fexp_ep_init(&ts_, &ts_.eps[0]), 0);
        ASSERT_EQ(fexp_crt_write_sys(&ts_, 1), 0);
        // The size becomes the capacity of the row buffer in format() and format_bound(), so a
        // small scratch_cap is how a test provokes a row that does not fit.
        scratch_.resize(static_cast<size_t>(scratch_cap));
    }
    // The text the block's rows {A, B} (null: NULL; blanks counted apart) give.
    std::string format(const std::vector<std::vector<Cell>>& rows, int32_t blanks = 0)
    {
        const uint16_t types[2] = {2, 2};
        rt_memobj* mem = inst()->mem;
        bdta3* b =
            fldr_bdta_create(fldr_get_env(), mem, static_cast<uint32_t>(rows.size()), 2, types);
        EXPECT_NE(b, nullptr);
        for (uint32_t r = 0; r < rows.size(); r++) {
            for (uint16_t c = 0; c < 2; c++) {
                const Cell& v = rows[r][c];
                // A state of 0 marks the cell NULL and no value is assigned to it; an empty string
                // still gets state 1, which keeps the two cases apart.
                b->cols[c].data->states[r] = v.has_value() ? 1 : 0;
                if (v.has_value()) {
                    EXPECT_EQ(bdta3_col_assign_str(fldr_get_env(), mem, &b->cols[c], r, v->data(),
                                                   static_cast<int32_t>(v->size()), blanks),
                              0);
                }
            }
        }
        b->n_rows = static_cast<uint32_t>(rows.size());
        // The node is passed on by address, so the formatter may put another one in its place; the
        // text is read from whichever node wn names afterwards.
        fexp_write_node* wn = fexp_get_ep_cur_write_node(ts_.write_sys, &ts_.eps[0]);
        fexp_row row = {scratch_.data(), 0, static_cast<uint32_t>(scratch_.size()), 0};
        fexp_buf cnvt = {};
        cnvt.mem = mem;
        const int16_t recv[2] = {2, 2};
        fexp_format_bdta_data(&ts_, b, recv, &ts_.eps[0], &wn, &row, &cnvt);
        // The text is copied by length, which keeps NUL bytes, and before the node is given back,
        // since a freed node may be filled again by the next call.
        std::string out(wn->buf, wn->used);
        fexp_set_write_node_free(ts_.write_sys, wn);
        fexp_buf_free(&cnvt);
        bdta3_free2(fldr_get_env(), mem, b);
        return out;
    }
    // The text rows 0..n_rows-1 of a bind node over the cells and lengths give,
    // every cell 8 bytes wide.
    std::string format_bound(char** data, int64_t** ind, uint32_t n_rows)
    {
        // This lives on the stack and ts_ points at it during the call, so ts_.nmode must be null
        // again before the function returns.
        fexp_nmode_sys sys = {};
        // The widths are the stride through the cell arrays: the tests declare them as char[n][8],
        // so row 2 of a column starts 16 bytes after its first cell. Changing one side means
        // changing the other.
        uint32_t widths[2] = {8, 8};
        sys.widths = widths;
        ts_.nmode = &sys;
        fexp_bind_node node = {};
        node.data = data;
        node.ind = ind;
        node.n_rows = n_rows;
        node.ep = &ts_.eps[0];
        fexp_write_node* wn = fexp_get_ep_cur_write_node(ts_.write_sys, &ts_.eps[0]);
        fexp_row row = {scratch_.data(), 0, static_cast<uint32_t>(scratch_.size()), 0};
        fldr_format_normal_data(&ts_, &node, &wn, &row);
        std::string out(wn->buf, wn->used);
        fexp_set_write_node_free(ts_.write_sys, wn);
        ts_.nmode = nullptr;
        return out;
    }
    // Sets the enclosure of the whole load; a column may have its own. An empty text gives length
    // 0, which switches enclosing off.
    void enclose(const char* text)
    {
        strcpy(load_.sep->enclose, text);
        load_.sep->enclose_len = static_cast<uint16_t>(strlen(text));
    }
    std::vector<char> scratch_;
};

TEST_F(RowText, SeparatorsAndNulls)
{
    struct Case {
        const char* name;
        const char* encl;
        int32_t null_mode;
        const char* null_str;
        int32_t compatible;
        std::vector<Cell> row;
        const char* text;
    };
    // With NULL_MODE off a NULL has no text but keeps its enclosures, so {NULL, b} gives ""|"b".
    // Compatible mode 1 drops the enclosures of such a NULL, but encloses the word NULL once
    // NULL_MODE writes it. An empty null_str with NULL_MODE on falls back to that word.
    const Case cases[] = {
        {"plain", "", 0, "", 0, {"a", "b"}, "a|b\n"},
        {"terminator inside a value stays", "", 0, "", 0, {"a|b", "c"}, "a|b|c\n"},
        {"NULL is nothing", "", 0, "", 0, {std::nullopt, "b"}, "|b\n"},
        {"enclosed NULL", "\"", 0, "", 0, {std::nullopt, "b"}, "\"\"|\"b\"\n"},
        {"NULL_MODE writes NULL", "", 1, "", 0, {std::nullopt, "b"}, "NULL|b\n"},
        {"NULL_STR", "", 1, "\\N", 0, {"a", std::nullopt}, "a|\\N\n"},
        {"double-quote mode leaves a NULL bare", "\"", 0, "", 1, {std::nullopt, "b"}, "|\"b\"\n"},
        {"double-quote mode with NULL_MODE",
         "\"",
         1,
         "",
         1,
         {std::nullopt, "b"},
         "\"NULL\"|\"b\"\n"},
        {"empty value", "'", 0, "", 0, {"", "b"}, "''|'b'\n"},
    };
    ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets every option it depends on, including the empty and zero ones, so nothing
        // carries over from the case before.
        enclose(c.encl);
        inst()->opts.null_mode = c.null_mode;
        strcpy(inst()->opts.null_str, c.null_str);
        inst()->opts.null_str_len = static_cast<uint32_t>(strlen(c.null_str));
        inst()->opts.compatible_mode = c.compatible;
        EXPECT_EQ(format({c.row}), c.text);
    }
}

TEST_F(RowText, OwnSeparatorsOfAColumn)
{
    ready();
    enclose("'");
    // A column's own terminator stands in front of that column: the ## set on B separates A from
    // B, and the row still ends in a plain newline. A keeps the enclosure of the load, while B's
    // own replaces it on both sides.
    strcpy(col(1)->sep->fld_term, "##");
    col(1)->sep->fld_term_len = 2;
    strcpy(col(1)->sep->enclose, "[");
    col(1)->sep->enclose_len = 1;
    EXPECT_EQ(format({{"a", "b"}}), "'a'##[b[\n");
}

TEST_F(RowText, WidthEscapeTranslationAndReplace)
{
    ready();
    // WIDTH applies to the field between the enclosures.
    inst()->opts.n_width = 2;
    // Width 5 cuts abcdefgh to abcde, and width 3 pads ab with one blank.
    inst()->opts.width[0] = 5;
    inst()->opts.width[1] = 3;
    EXPECT_EQ(format({{"abcdefgh", "ab"}}), "abcde|ab \n");
    inst()->opts.n_width = 0;

    // Trailing blanks of a value are written after it.
    EXPECT_EQ(format({{"x", "y"}}, 2), "x  |y  \n");

    // The escape character is itself escaped, so the single backslash in the value comes out as
    // two.
    inst()->opts.escape = '\\';
    EXPECT_EQ(format({{"a\\b", "c"}}), "a\\\\b|c\n");
    inst()->opts.escape = 0;

    // The two tables pair up by position: a becomes z and a blank becomes _. The one trailing
    // blank counted apart from each value is translated as well, hence bznznz_ and b_.
    static uint8_t from[] = {'a', ' '};
    static uint8_t to[] = {'z', '_'};
    inst()->opts.sedf = from;
    inst()->opts.sedf_len = 2;
    inst()->opts.sedt = to;
    inst()->opts.sedt_len = 2;
    EXPECT_EQ(format({{"banana", "b"}}, 1), "bznznz_|b_\n");
    // Zero lengths are enough to end the translation for the REPLACE check; the pointers stay set
    // until TearDown.
    inst()->opts.sedf_len = 0;
    inst()->opts.sedt_len = 0;

    // REPLACE is set on A alone, so the aa in B stays. Matches are taken from the left without
    // overlap: aaaaa is aa, aa, a and gives bba.
    col(0)->fun_kind = FLDR_FUN_REPLACE;
    strcpy(col(0)->fun.search, "aa");
    strcpy(col(0)->fun.replace, "b");
    EXPECT_EQ(format({{"aaaaa", "aa"}, {"xaay", "q"}}), "bba|aa\nxby|q\n");
}

TEST_F(RowText, RowsLongerThanTheScratchAreRefused)
{
    // With 8 bytes, abc|d and its newline take 6 and fit, while the second row needs 11. It leaves
    // no partial text behind, is counted once in discarded, and the row after it is still written.
    ready(8);
    EXPECT_EQ(format({{"abc", "d"}, {"abcdefgh", "i"}, {"e", "f"}}), "abc|d\ne|f\n");
    EXPECT_EQ(ts_.discarded, 1);
}

TEST_F(RowText, CharacterValuesConvertWhole)
{
    // The row needs 40,003 bytes after conversion, so the scratch is made 131,072 bytes to keep
    // the refusal of long rows out of this test.
    ready(1 << 17);
    inst()->server_code = PG_UTF8;
    inst()->opts.character_code = PG_GB18030;
    std::string value;
    for (int i = 0; i < 20000; i++) {
        value += "\xC3\xA9";  // U+00E9, two bytes in either code
    }
    // Longer than the first conversion buffer: nothing is cut.
    const std::string text = format({{value, "b"}});
    // 20,000 characters of two bytes each, plus the separator, the b and the newline.
    ASSERT_EQ(text.size(), 40000u + 3u);
    EXPECT_EQ(text.substr(0, 2), "\xA8\xA6");
    EXPECT_EQ(text.substr(40000), "|b\n");
    inst()->opts.character_code = 0;
}

TEST_F(RowText, BoundRowsUseTheirIndicators)
{
    ready();
    char a[3][8] = {"one", "", "three"};
    char b[3][8] = {"x", "yy", ""};
    // The indicator decides, not the cell: VSQL_NULL_DATA makes a NULL and 0 an empty value. With
    // enclosures and NULL_MODE off both read as "" in the output. Three of the four entries are
    // used, one per row.
    int64_t ia[4] = {3, VSQL_NULL_DATA, 5, 0};
    int64_t ib[4] = {1, 2, 0, 0};
    char* data[2] = {&a[0][0], &b[0][0]};
    int64_t* ind[2] = {ia, ib};
    enclose("\"");
    EXPECT_EQ(format_bound(data, ind, 3), "\"one\"|\"x\"\n\"\"|\"yy\"\n\"three\"|\"\"\n");
}

// A bound value is the bytes its indicator gives, NUL bytes among them, with or
// without a LOB column in the export; a cut text keeps what its cell holds before
// the terminator, a LOB cell (no terminator) its whole width.
TEST_F(RowText, BoundValuesKeepTheirIndicatedBytes)
{
    ready();
    ts_.table.cols[1].type = 19;  // B is a CLOB: its cells hold references or text
    // The second cell claims 12 bytes but holds 8, the last being the terminator, so 7 bytes are
    // kept. The third starts with a NUL and still gives both of its indicated bytes.
    char a[3][8] = {{'a', '\0', 'b'}, {'a', 'b', 'c', 'd', 'e', 'f', 'g', '\0'}, {'\0', 'z'}};
    char b[3][8] = {{'x', '\0', 'y'}, {'1', '2', '3', '4', '5', '6', '7', '8'}, {'q'}};
    int64_t ia[4] = {3, 12, 2, 0};
    int64_t ib[4] = {3, 8, 1, 0};
    char* data[2] = {&a[0][0], &b[0][0]};
    int64_t* ind[2] = {ia, ib};
    // The explicit length keeps the embedded NULs and leaves out the literal's own terminator. A
    // digit placed directly after \0 here would be read as part of the octal escape.
    static const char kWant[] = "a\0b|x\0y\nabcdefg|12345678\n\0z|q\n";
    EXPECT_EQ(format_bound(data, ind, 3), std::string(kWant, sizeof(kWant) - 1));
}

// Rows per fetch of bound mode with LOB_AS_VARCHAR: the bound text that fits
// 536,870,911 bytes, 10 only when not one row fits, never more than BDTA_SIZE.
TEST_F(RowText, RowsPerFetchAsTheBoundWidthsAllow)
{
    struct Case {
        uint16_t clobs;
        int32_t mib;
        int32_t bdta_size;
        uint64_t rows;
        int32_t rc;
    };
    // Three columns of 20 MiB make a row of 62,914,560 bytes, and 536,870,911 / 62,914,560 gives 8
    // whole rows; a BDTA_SIZE of 5 lowers that to 5, while 0 sets no cap. One column of 1 MiB
    // gives 511, just short of 512. A 600 MiB row exceeds the limit by itself, so the call reports
    // out of memory.
    const Case cases[] = {
        {3, 20, 0, 8, 0},
        {1, 1, 0, 511, 0},
        {3, 20, 5, 5, 0},
        {2, 100, 0, 2, 0},
        {1, 600, 0, 10, FLDR_E_OUT_OF_MEMORY},
    };
    inst()->opts.lob_as_varchar = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clobs) + " x " + std::to_string(c.mib) + " MiB");
        std::vector<fexp_test::Entry> cols;
        for (uint16_t i = 0; i < c.clobs; i++) {
            cols.push_back({"C" + std::to_string(i), 19});
        }
        make(cols);
        inst()->opts.lob_as_varchar_size = c.mib;
        inst()->opts.bdta_size = c.bdta_size;
        EXPECT_EQ(fexp_crt_nmode_sys(&ts_), c.rc);
        // Checked for the failing case too: the structure exists even when the call returns an
        // error, and its row count is still read below.
        ASSERT_NE(ts_.nmode, nullptr);
        EXPECT_EQ(ts_.nmode->rows_per_fetch, c.rows);
    }
    inst()->opts.lob_as_varchar = 0;
}

TEST_F(RowText, FileLimitsHandNodesOn)
{
    ready();
    fexp_write_node node = {};
    node.n_rows = 3;
    node.used = 100;
    struct Case {
        int32_t rows;
        int32_t size_kb;
        uint32_t row_len;
        int32_t answer;
        uint8_t flag;
    };
    // The node holds 3 rows and 100 bytes. Flag bit 1 stands for the row limit and bit 2 for the
    // size limit: 100 + 1000 passes 1024, 100 + 900 does not, and both limits together give 3. In
    // the last case the row would take the node past the 16,777,216 given in the call, so it is
    // handed on without a flag.
    const Case cases[] = {
        {0, 0, 10, 0, 0},   {3, 0, 10, 1, 1},  {4, 0, 10, 0, 0},       {0, 1, 1000, 1, 2},
        {3, 1, 1000, 1, 3}, {0, 1, 900, 0, 0}, {0, 0, 16777216, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row_len);
        // The same node serves all cases, so the flag of the previous one has to be cleared.
        node.limit_flag = 0;
        inst()->opts.out_file_rows = c.rows;
        inst()->opts.out_file_size = c.size_kb;
        EXPECT_EQ(fexp_out_file(inst(), &node, c.row_len, 16777216, 1), c.answer);
        EXPECT_EQ(node.limit_flag, c.flag);
    }
    inst()->opts.out_file_rows = 0;
    inst()->opts.out_file_size = 0;
}

TEST_F(RowText, BoundWidthsAndRefusedTypes)
{
    make({{"A", 7}});
    struct Case {
        uint16_t type;
        uint16_t len;
        uint32_t width;
    };
    // Types 2 and 0 take four bytes per declared character and one more: 4 * 10 + 1 = 41 and 4 * 1
    // + 1 = 5. Width 0 marks a type that cannot be bound.
    const Case cases[] = {
        {2, 10, 41},  {0, 1, 5},    {3, 0, 2},     {13, 0, 2},   {5, 0, 5},    {6, 0, 7},
        {7, 0, 12},   {8, 0, 22},   {9, 0, 50},    {20, 0, 50},  {21, 0, 50},  {11, 0, 500},
        {12, 0, 306}, {19, 0, 306}, {117, 0, 306}, {14, 0, 100}, {27, 0, 100}, {17, 8, 26},
        {28, 0, 19},  {4, 0, 0},    {29, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fexp_bind_width(&ts_, c.type, c.len, 0), c.width) << c.type;
    }
    // REAL and DOUBLE take 60 bytes with an SQL text, and in the estimate.
    EXPECT_EQ(fexp_bind_width(&ts_, 10, 0, 1), 60u);
    inst()->opts.lob_as_varchar = 1;
    inst()->opts.lob_as_varchar_size = 2;
    // With LOB_AS_VARCHAR a CLOB is bound at the configured size in MiB instead of the 306 bytes
    // in the table above.
    EXPECT_EQ(fexp_bind_width(&ts_, 19, 0, 0), 2u * 1048576u);
    inst()->opts.lob_as_varchar = 0;

    make({{"A", 7}, {"X", 29}});
    // One column without a bound width is enough to refuse the whole export, even beside a column
    // that can be bound.
    EXPECT_EQ(fexp_crt_nmode_sys(&ts_), FLDR_E_DTYPE);
}

TEST(RowTextModes, ErrorTextConversion)
{
    fldr_test::Inst inst;
    struct Case {
        int32_t client;
        int32_t file;
        int32_t mode;
    };
    // Mode 1 turns either GB code into UTF-8 and mode 2 is the reverse. Equal codes need no
    // conversion, and neither does GBK text for a GB18030 file.
    const Case cases[] = {
        {PG_GB18030, PG_UTF8, 1}, {PG_GBK, PG_UTF8, 1},  {PG_UTF8, PG_GB18030, 2},
        {PG_UTF8, PG_GBK, 2},     {PG_UTF8, PG_UTF8, 0}, {PG_GBK, PG_GB18030, 0},
    };
    for (const Case& c : cases) {
        inst->opts.local_code = c.client;
        inst->opts.character_code = c.file;
        EXPECT_EQ(fexp_err_cnvt_mode(inst.get()), c.mode) << c.client << " " << c.file;
    }
}

}  // namespace
