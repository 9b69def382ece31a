// Every cell the number and date-time families fill, reached through the
// dispatchers of the shared library with one sound value: a cell left empty, or
// still holding a stand-in, answers -70008.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_d2c_util.h"
#include "test_families_values.h"
#include "vexa/vexa_cvt_int.h"
#include "vexa/vexa_d2c_int.h"
#include "vexa/vexa_dt_cvt_int.h"
#include "vexa/vexa_num_cvt_int.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"
#include "xqvexa.h"

namespace {

using namespace families;

// Compared separately from the rc >= 0 checks, so a failure message tells a cell with no converter
// from one whose converter ran and refused the value. The last test turns it round and expects
// exactly this code.
constexpr int32_t kNotConvertible = -70008;

// One application value into a server type; out receives the stored form.
int32_t
c2d_call(int32_t c, int32_t col, int32_t kind, std::vector<char>* out, int32_t dtype)
{
    vexa_zone_info zi = d2c_ctx();
    vexa_type_desc td = column_type(col, kind);
    // The descriptor is built for the matrix column and only then given the real type code. Code
    // 26, for instance, keeps the value and descriptor of column 16 but reaches the dispatcher as
    // 26.
    td.dtype = dtype;
    std::string v = app_value(c, col, kind);
    std::vector<char> dst(256, 0);
    uint64_t written = 0, consumed = 0, total = 0;
    int32_t rc = vexa_ctype2dtype(v.data(), static_cast<int64_t>(v.size()), static_cast<int16_t>(c),
                                  dst.data(), dst.size(), &td, &zi, &written, &consumed, &total);
    // The buffer is 256 zeroed bytes, so it is cut to the written length; otherwise the padding
    // would pass for part of the stored value. A negative result leaves out empty.
    if (out != nullptr) {
        dst.resize(rc >= 0 ? written : 0);
        *out = dst;
    }
    return rc;
}

// One converter to reach. row is the source and col the target, so their meaning swaps with the
// direction: C type into server column for the application cells, server row into C type for the
// server cells. name is used only in failure messages.
struct Cell {
    int32_t row;
    int32_t col;
    const char* name;
};

// C word of the number family's names to C type.
int32_t
num_cword(const char* w)
{
    static const struct {
        const char* w;
        int32_t c;
    } k[] = {{"chr", 0},    {"sshort", 1}, {"ushort", 2}, {"slong", 3}, {"ulong", 4},
             {"float", 5},  {"doub", 6},   {"bit", 7},    {"stint", 8}, {"utint", 9},
             {"sbint", 10}, {"ubint", 11}, {"bin", 12},   {"num", 16},  {"ivY", 17},
             {"ivM", 18},   {"ivD", 19},   {"ivH", 20},   {"ivMI", 21}, {"ivS", 22}};
    for (const auto& e : k) {
        if (strcmp(e.w, w) == 0) {
            return e.c;
        }
    }
    // An unknown word yields -1, which the ASSERT_GE checks of the application test stop before it
    // is used as a C type.
    return -1;
}

// Server word of the number family's names to matrix column. The numbering differs from that of
// num_cword: "float" is C type 5 but column 10, and "bit" is C type 7 but column 3.
int32_t
num_tword(const char* w)
{
    static const struct {
        const char* w;
        int32_t col;
    } k[] = {{"bit", 3}, {"tint", 5},   {"sint", 6},  {"int", 7},  {"int64", 8},
             {"dec", 9}, {"float", 10}, {"doub", 11}, {"bool", 13}};
    for (const auto& e : k) {
        if (strcmp(e.w, w) == 0) {
            return e.col;
        }
    }
    return -1;
}

// Collects the cells from the number family's own list macro, a hand-kept date-time table and
// loops for the intervals and DEFAULT. A converter added to the macro list is run without an edit
// here, as long as both of its words are known to num_cword and num_tword.
std::vector<Cell>
c2d_cells()
{
    std::vector<Cell> cells;
// Stringizing turns each pair into lookups and a label: a pair (slong, int) would give row 3,
// column 7 and "vexa_cslong2dint".
#define NUM_CELL(s, t) cells.push_back({num_cword(#s), num_tword(#t), "vexa_c" #s "2d" #t});
    VEXA_NUM_C2D_LIST(NUM_CELL)
#undef NUM_CELL
    // The date-time family: C rows by server column, DEFAULT included.
    static const Cell dt[] = {
        {0, 14, "vexa_cchr2ddate"},   {0, 15, "vexa_cchr2dtm"},     {0, 16, "vexa_cchr2ddt"},
        {0, 20, "vexa_cchr2divYM"},   {0, 21, "vexa_cchr2divDT"},   {0, 22, "vexa_cchr2dtmtz"},
        {0, 23, "vexa_cchr2dtstz"},   {12, 14, "vexa_cbin2ddate"},  {12, 15, "vexa_cbin2dtm"},
        {12, 16, "vexa_cbin2ddt"},    {13, 14, "vexa_cdate2ddate"}, {13, 16, "vexa_cdate2ddt"},
        {14, 15, "vexa_ctm2dtm"},     {14, 16, "vexa_ctm2ddt"},     {14, 22, "vexa_ctm2dtmtz"},
        {14, 23, "vexa_ctm2dtstz"},   {15, 14, "vexa_ctmsp2ddate"}, {15, 15, "vexa_ctmsp2dtm"},
        {15, 16, "vexa_ctmsp2ddt"},   {15, 22, "vexa_ctmsp2dtmtz"}, {15, 23, "vexa_ctmsp2dtstz"},
        {30, 14, "vexa_cdate2ddate"}, {30, 15, "vexa_ctm2dtm"},     {30, 16, "vexa_ctmsp2ddt"},
        {30, 20, "vexa_civYM2divYM"}, {30, 22, "vexa_cchr2dtmtz"},  {30, 23, "vexa_cchr2dtstz"},
    };
    cells.insert(cells.end(), std::begin(dt), std::end(dt));
    // Each of the eight integer types goes into both interval families, which makes 16 cells. The
    // angle brackets in the labels stand for the varying part of the name.
    static const char* ints[] = {"sshort", "ushort", "slong", "ulong",
                                 "stint",  "utint",  "sbint", "ubint"};
    for (const char* w : ints) {
        cells.push_back({num_cword(w), kIvYM, "vexa_c<int>2divYM"});
        cells.push_back({num_cword(w), kIvDT, "vexa_c<int>2divDT"});
    }
    // An interval C type is paired only with the server family of its own kind, year-month or
    // day-time, so these 13 types add 13 cells.
    for (int32_t c = 17; c <= 29; ++c) {
        cells.push_back({c, ym_kind(ckind(c)) ? kIvYM : kIvDT, "vexa_civ<kind>2div<family>"});
    }
    // DEFAULT reuses the converter of each number column's natural layout.
    for (int32_t col : {3, 5, 6, 7, 8, 9, 10, 11, 13}) {
        // The row stays VSQL_C_DEFAULT, so the dispatcher has to find the layout from the column
        // type by itself.
        cells.push_back({VSQL_C_DEFAULT, col, "vexa_c<natural>2d<num>"});
    }
    return cells;
}

// The server type codes that share a matrix column or row: the local-time-zone
// TIMESTAMP (26) and the second zoned TIMESTAMP code (27) use the cells of 16 and 23.
std::vector<int32_t>
server_codes(int32_t col)
{
    if (col == 16) {
        return {16, 26};
    }
    if (col == 23) {
        return {23, 27};
    }
    return {col};
}

// Builds a value for each cell and sends it through vexa_ctype2dtype once per server code sharing
// the column. The checks inside the inner loop do not abort, so one run reports all the failing
// cells.
TEST(FamilyCells, EveryApplicationCellReachesItsConverter)
{
    size_t checked = 0;
    for (const Cell& cell : c2d_cells()) {
        ASSERT_GE(cell.row, 0) << cell.name;
        ASSERT_GE(cell.col, 0) << cell.name;
        // DEFAULT has no layout of its own, so the value is built in the column's natural one. The
        // call below still passes cell.row, since passing layout would skip the DEFAULT cells.
        int32_t layout = cell.row == VSQL_C_DEFAULT ? default_layout(cell.col) : cell.row;
        int32_t kind = c2d_kind(layout, cell.col);
        std::string v = app_value(layout, cell.col, kind);
        for (int32_t dtype : server_codes(cell.col)) {
            vexa_zone_info zi = d2c_ctx();
            vexa_type_desc td = column_type(cell.col, kind);
            td.dtype = dtype;
            std::vector<char> dst(256, 0);
            uint64_t written = 0, consumed = 0, total = 0;
            int32_t rc = vexa_ctype2dtype(v.data(), static_cast<int64_t>(v.size()),
                                          static_cast<int16_t>(cell.row), dst.data(), dst.size(),
                                          &td, &zi, &written, &consumed, &total);
            EXPECT_NE(rc, kNotConvertible)
                << "C type " << cell.row << " into type " << dtype << " (" << cell.name << ")";
            EXPECT_GE(rc, 0) << "C type " << cell.row << " into type " << dtype << " (" << cell.name
                             << ")";
            ++checked;
        }
    }
    // Keeps a shrunken list from passing unnoticed. The cells written out in c2d_cells make 75
    // calls, counting codes 26 and 27, so the number macro list must bring at least 126 more.
    EXPECT_GT(checked, 200u);
}

// ------------------------------------------------ server to application

// A stored server value of matrix row r, made by the application-side
// converters where the stored form is a record; kind for the interval rows.
std::string
stored(int32_t r, int32_t kind, int32_t target, int32_t dtype)
{
    std::vector<char> rec;
    switch (r) {
    case 0:
    case 1:
    case 2:
    case 19: {
        // Text must be readable as the target: an interval target needs interval text of its own
        // family, the date and time targets need theirs, and "1" serves the rest.
        if (target >= 17 && target <= 29) {
            return text_for(ym_kind(kind) ? kIvYM : kIvDT, kind);
        }
        switch (target) {
        case 13:
            return text_for(14, 0);
        case 14:
            return text_for(15, 0);
        case 15:
            return text_for(16, 0);
        default:
            return "1";
        }
    }
    case 3:
    case 5:
    case 13:
        return std::string(1, '\1');
    case 6:
        return d2c_bytes<int16_t>(1);
    case 7:
        return d2c_bytes<int32_t>(1);
    case 8:
        return d2c_bytes<int64_t>(1);
    case 10:
        return d2c_bytes<float>(1.0f);
    case 11:
        return d2c_bytes<double>(1.0);
    case 14:
    case 15:
    case 16:
    case 23:
        // dtype is passed on so that codes 26 and 27 get a record made under their own code rather
        // than that of the shared row.
        EXPECT_EQ(c2d_call(VSQL_C_NCHAR, r, 0, &rec, dtype), 70000) << "type " << dtype;
        break;
    default:
        // Takes the rows without a case of their own, such as DECIMAL and the intervals, which
        // need kind. If the conversion fails, the check is recorded and an empty string is
        // returned.
        EXPECT_EQ(c2d_call(VSQL_C_NCHAR, r, kind, &rec, r), 70000) << "row " << r;
        break;
    }
    return std::string(rec.begin(), rec.end());
}

// Interval kind of a source row for a target C type.
int32_t
d2c_kind(int32_t r, int32_t target)
{
    // An interval target fixes the kind. Otherwise one kind per source family is enough, and
    // row_type reads it for interval rows only.
    if (target >= 17 && target <= 29) {
        return ckind(target);
    }
    return r == kIvYM ? IV_YEAR : IV_DAY;
}

// Type descriptor of a source row. The scale member carries the qualifier for intervals, and
// DECIMAL gets precision 10 and scale 2, which holds the 12.5 used by column_of.
vexa_type_desc
row_type(int32_t r, int32_t kind)
{
    switch (r) {
    case 9:
        return {9, 10, 2, nullptr};
    case 14:
    case 15:
    case 16:
    case 23:
        return {r, 0, 6, nullptr};
    case kIvYM:
    case kIvDT:
        return {r, 0, qual(kind), nullptr};
    case 7:
        return {r, 4, 0, nullptr};
    default:
        return {r, 0, 0, nullptr};
    }
}

// Cells of the number family, from its own naming of sources and targets.
std::vector<Cell>
num_d2c_cells(bool column)
{
    std::vector<Cell> cells;
    // The column form leaves out rows 19 and 13, which the last test expects to be closed. With
    // the four targets below this gives 52 cells by column and 60 by single value, before the
    // extra ones.
    const std::vector<int32_t> chr_rows =
        column ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{0, 1, 2, 19};
    const std::vector<int32_t> rows =
        column ? std::vector<int32_t>{3, 5, 6, 7, 8, 9, 10, 11, kIvYM, kIvDT}
               : std::vector<int32_t>{3, 5, 6, 7, 8, 9, 10, 11, 13, kIvYM, kIvDT};
    for (int32_t t : {5, 6, 7, 16}) {
        for (int32_t r : chr_rows) {
            cells.push_back({r, t, "vexa_dchr2c<num>"});
        }
        for (int32_t r : rows) {
            cells.push_back({r, t, "vexa_d<num>2c<num>"});
        }
    }
    cells.push_back({3, 30, column ? "vexa_dint2cbit_ex" : "vexa_dbit2cbit"});
    cells.push_back({10, 30, "vexa_dfloat2cfloat"});
    cells.push_back({11, 30, "vexa_ddoub2cdoub"});
    if (column) {
        cells.push_back({9, 12, "vexa_ddec2cnum_ex"});
    }
    return cells;
}

// Expands the date-time family's own cell lists, so a new entry is run without an edit, provided
// stored or column_of can make a value for its row.
std::vector<Cell>
dt_d2c_cells(bool column)
{
    std::vector<Cell> cells;
#define DT_CELL(r, c, fn) cells.push_back({r, c, #fn});
    if (column) {
        VEXA_DT_D2C_EX_CELLS(DT_CELL)
    } else {
        VEXA_DT_D2C_CELLS(DT_CELL)
    }
#undef DT_CELL
    return cells;
}

TEST(FamilyCells, EveryServerCellReachesItsConverter)
{
    std::vector<Cell> cells = num_d2c_cells(false);
    std::vector<Cell> dt = dt_d2c_cells(false);
    cells.insert(cells.end(), dt.begin(), dt.end());
    for (const Cell& cell : cells) {
        int32_t kind = d2c_kind(cell.row, cell.col);
        for (int32_t dtype : server_codes(cell.row)) {
            std::string src = stored(cell.row, kind, cell.col, dtype);
            vexa_zone_info zi = d2c_ctx();
            // The real type code goes in separately while precision and scale come from the matrix
            // row, so 26 is described just as 16 is.
            D2cOut o = d2c_run(dtype, src, static_cast<int16_t>(cell.col), 64, zi,
                               row_type(cell.row, kind).prec, row_type(cell.row, kind).scale);
            EXPECT_NE(o.rc, kNotConvertible)
                << "type " << dtype << " into C type " << cell.col << " (" << cell.name << ")";
            EXPECT_GE(o.rc, 0) << "type " << dtype << " into C type " << cell.col << " ("
                               << cell.name << ")";
        }
    }
}

// A block cell of row r in its column form: 4-byte cells for the small integers,
// the value's own width otherwise, string cells for text.
void
column_of(int32_t r, int32_t kind, int32_t target, D2cColumn& c)
{
    switch (r) {
    case 0:
    case 1:
    case 2:
        c.strings({stored(r, kind, target, r)});
        break;
    case 3:
    case 5:
    case 6:
    case 7:
        c.fixed(std::vector<int32_t>{1});
        break;
    case 8:
        c.fixed(std::vector<int64_t>{1});
        break;
    case 10:
        c.fixed(std::vector<float>{1.0f});
        break;
    case 11:
        c.fixed(std::vector<double>{1.0});
        break;
    case kIvYM:
        // The vector is one interval, not several rows: 32-bit fields with the qualifier last,
        // three for year-month and six for day-time.
        c.fixed(std::vector<int32_t>{1, 0, qual(kind)});
        break;
    case kIvDT:
        c.fixed(std::vector<int32_t>{1, 2, 3, 4, 0, qual(kind)});
        break;
    case 9: {
        xdec x{};
        EXPECT_GE(xdec_from_char(&x, "12.5", 4), 0);
        c.fixed(std::vector<xdec>{x});
        break;
    }
    default: {
        // 2024-02-29 12:34:56.5, no zone (TIMESTAMP WITH TIME ZONE: +08:00).
        xqtime t{};
        const uint8_t b[XQTIME_SIZE] = {0xe8, 0x07, 2,    29,   12,   34,  56,
                                        0x00, 0x65, 0xcd, 0xe8, 0x03, 0x1d};
        memcpy(t.b, b, sizeof b);
        // The offset replaces the no-zone value, low byte first: 480 minutes is 0x01e0, so byte 10
        // becomes 0xe0 and byte 11 becomes 0x01.
        if (r == 23) {
            t.b[10] = 480 & 0xff;
            t.b[11] = 480 >> 8;
        }
        c.fixed(std::vector<xqtime>{t});
        break;
    }
    }
}

// Column-wise cells, each from a one-row block column in the cell form a fetched
// block holds.
TEST(FamilyCells, EveryColumnCellReachesItsConverter)
{
    std::vector<Cell> cells = num_d2c_cells(true);
    std::vector<Cell> dt = dt_d2c_cells(true);
    cells.insert(cells.end(), dt.begin(), dt.end());
    size_t checked = 0;
    for (const Cell& cell : cells) {
        int32_t kind = d2c_kind(cell.row, cell.col);
        D2cColumn c;
        column_of(cell.row, kind, cell.col, c);
        D2cRun run(1, 64);
        vexa_type_desc td = row_type(cell.row, kind);
        vexa_zone_info zi = d2c_ctx();
        int32_t rc =
            run.go(cell.row, c, 0, 1, static_cast<int16_t>(cell.col), zi, td.prec, td.scale);
        EXPECT_NE(rc, kNotConvertible)
            << "row " << cell.row << " into C type " << cell.col << " (" << cell.name << ")";
        // The return code is only compared with the closed-cell one; whether the value itself
        // converted is read from the row's flag.
        EXPECT_EQ(run.flags[0], 0)
            << "row " << cell.row << " into C type " << cell.col << " (" << cell.name << ")";
        ++checked;
    }
    // The number family supplies 56 of these cells, so the date-time list must supply at least 45.
    EXPECT_GT(checked, 100u);
}

// The cells the families leave alone stay closed: BOOLEAN and CLOB columns have no
// column-wise converter into the number targets.
TEST(FamilyCells, BooleanAndClobColumnsHaveNoColumnNumberTargets)
{
    // Both values convert in the single-value form of these rows, so a refusal here comes from the
    // closed cell and not from the data.
    for (int32_t r : {13, 19}) {
        for (int32_t t : {5, 6, 7, 16}) {
            D2cColumn c;
            if (r == 13) {
                c.fixed(std::vector<int32_t>{1});
            } else {
                c.strings({"1"});
            }
            D2cRun run(1, 64);
            vexa_zone_info zi = d2c_ctx();
            EXPECT_EQ(run.go(r, c, 0, 1, static_cast<int16_t>(t), zi), kNotConvertible)
                << "row " << r << " into C type " << t;
        }
    }
}

}  // namespace
