// The matrices against the families' own tables, in a static link: every cell a
// family lists holds that family's converter, and the family's columns hold no
// converter the family does not list. The test names every converter it
// compares, so the archives bring each family in (the matrices alone name the
// server-to-application converters weakly).
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_d2c_util.h"
#include "test_families_values.h"
#include "vexa/vexa_cvt_int.h"
#include "vexa/vexa_d2c_int.h"
#include "vexa/vexa_dt_cvt_int.h"
#include "vexa/vexa_num_cvt_int.h"
#include "xqvexa.h"

namespace {

using namespace families;

struct Result {
    int32_t rc;
    uint64_t written;
    std::string bytes;
};

// Builds the whole input from layout and column, so two calls with the same pair differ only in
// the converter called. The cell comparison below rests on that.
Result
run(vexa_c2d_fn fn, int32_t layout, int32_t col)
{
    // The kind is worked out once and feeds both the value and the column type. For VSQL_C_NCHAR
    // into column 20 it is IV_YEAR_TO_MONTH, which gives the text "1-2" and a qualifier of the
    // same kind; two different kinds would make text and type disagree.
    int32_t kind = c2d_kind(layout, col);
    std::string v = app_value(layout, col, kind);
    vexa_type_desc td = column_type(col, kind);
    vexa_zone_info zi = d2c_ctx();
    std::vector<char> dst(256, 0);
    uint64_t written = 0, consumed = 0, total = 0;
    int32_t rc = fn(v.data(), static_cast<int64_t>(v.size()), dst.data(), dst.size(), &td, &zi,
                    &written, &consumed, &total);
    // A written count above 256 yields an empty string, so the copy stays inside dst; the count
    // itself is still returned and compared.
    return {rc, written, std::string(dst.data(), written <= dst.size() ? written : 0)};
}

bool
family_column(int32_t col)
{
    // Columns 0 to 2, 4, 12 and 17 to 19 are left out. A converter there is compared if a family
    // lists it, but an unlisted one is not reported.
    return col == 3 || (col >= 5 && col <= 11) || col == 13 || (col >= 14 && col <= 16) ||
           (col >= 20 && col <= 23);
}

TEST(FamilyMatrix, ApplicationCellsHoldTheFamilyConverters)
{
    size_t cells = 0;
    for (int32_t c = 0; c < VEXA_C2D_ROWS; ++c) {
        for (int32_t col = 0; col < VEXA_C2D_COLS; ++col) {
            vexa_c2d_fn dt = vexa_dt_c2d_get(c, col);
            vexa_c2d_fn num = vexa_num_c2d_get(static_cast<int16_t>(c), col);
            vexa_c2d_fn cell = c2d_map[c][col];
            SCOPED_TRACE("C type " + std::to_string(c) + ", column " + std::to_string(col));
            // This expectation does not stop the test; when both tables answer, the date-time
            // converter is the one compared.
            EXPECT_FALSE(dt != nullptr && num != nullptr) << "two families claim the cell";
            vexa_c2d_fn want = dt != nullptr ? dt : num;
            if (want == nullptr) {
                if (family_column(col)) {
                    EXPECT_EQ(cell, nullptr) << "a converter the family does not list";
                }
                continue;
            }
            // Fatal on purpose: run() would otherwise call through a null pointer.
            ASSERT_NE(cell, nullptr) << "cell empty";
            int32_t layout = c;
            // The DEFAULT row names no layout of its own, so the column picks one: for column 7 it
            // is VSQL_C_SLONG, and the value is a four-byte 1.
            if (c == VSQL_C_DEFAULT) {
                layout = default_layout(col);
            }
            // The same value through the cell and through the family's own table.
            Result a = run(cell, layout, col);
            Result b = run(want, layout, col);
            EXPECT_EQ(a.rc, b.rc);
            // Two converters that both answer -70008 would satisfy the equality above, so that
            // code is ruled out separately.
            EXPECT_NE(a.rc, -70008);
            EXPECT_EQ(a.written, b.written);
            EXPECT_EQ(a.bytes, b.bytes);
            ++cells;
        }
    }
    // Guards against a pass in which the tables answer null nearly everywhere and hardly a cell is
    // compared.
    EXPECT_GT(cells, 200u);
}

using Key = std::pair<int32_t, int32_t>;

// One expected cell. F is the single-value or the column converter type, and name serves only the
// failure message.
template <typename F> struct Want {
    int32_t row;
    int32_t c;
    F fn;
    const char* name;
};

// Fifteen rows for one C type, the name pasted from T: NUM_SINGLE(cbit, 7) yields {3, 7,
// vexa_dbit2cbit, "vexa_dbit2cbit"} among others. Rows 0, 1, 2 and 19 share one converter, as do 5
// and 13. The closing comma lets uses stand side by side in an initializer.
#define NUM_SINGLE(T, c)                                                                           \
    {0, c, vexa_dchr2##T, "vexa_dchr2" #T}, {1, c, vexa_dchr2##T, "vexa_dchr2" #T},                \
        {2, c, vexa_dchr2##T, "vexa_dchr2" #T}, {19, c, vexa_dchr2##T, "vexa_dchr2" #T},           \
        {3, c, vexa_dbit2##T, "vexa_dbit2" #T}, {5, c, vexa_dtint2##T, "vexa_dtint2" #T},          \
        {13, c, vexa_dtint2##T, "vexa_dtint2" #T}, {6, c, vexa_dsint2##T, "vexa_dsint2" #T},       \
        {7, c, vexa_dint2##T, "vexa_dint2" #T}, {8, c, vexa_dbint2##T, "vexa_dbint2" #T},          \
        {9, c, vexa_ddec2##T, "vexa_ddec2" #T}, {10, c, vexa_dfloat2##T, "vexa_dfloat2" #T},       \
        {11, c, vexa_ddoub2##T, "vexa_ddoub2" #T}, {20, c, vexa_divYM2##T, "vexa_divYM2" #T},      \
        {21, c, vexa_divDT2##T, "vexa_divDT2" #T},
// Thirteen rows here: 3, 5, 6 and 7 share the int converter, and 13 and 19 have no entry, so
// compare() wants those cells null unless another entry lists them.
#define NUM_COLUMN(T, c)                                                                           \
    {0, c, vexa_dchr2##T##_ex, "vexa_dchr2" #T "_ex"},                                             \
        {1, c, vexa_dchr2##T##_ex, "vexa_dchr2" #T "_ex"},                                         \
        {2, c, vexa_dchr2##T##_ex, "vexa_dchr2" #T "_ex"},                                         \
        {3, c, vexa_dint2##T##_ex, "vexa_dint2" #T "_ex"},                                         \
        {5, c, vexa_dint2##T##_ex, "vexa_dint2" #T "_ex"},                                         \
        {6, c, vexa_dint2##T##_ex, "vexa_dint2" #T "_ex"},                                         \
        {7, c, vexa_dint2##T##_ex, "vexa_dint2" #T "_ex"},                                         \
        {8, c, vexa_dbint2##T##_ex, "vexa_dbint2" #T "_ex"},                                       \
        {9, c, vexa_ddec2##T##_ex, "vexa_ddec2" #T "_ex"},                                         \
        {10, c, vexa_dfloat2##T##_ex, "vexa_dfloat2" #T "_ex"},                                    \
        {11, c, vexa_ddoub2##T##_ex, "vexa_ddoub2" #T "_ex"},                                      \
        {20, c, vexa_divYM2##T##_ex, "vexa_divYM2" #T "_ex"},                                      \
        {21, c, vexa_divDT2##T##_ex, "vexa_divDT2" #T "_ex"},
#define DT_CELL(r, c, fn) {r, c, fn, #fn},

// C type 30 lies outside family_target(), so its three cells are compared while the rest of that
// column goes unchecked.
const Want<vexa_d2c_fn> kSingle[] = {
    NUM_SINGLE(cfloat, 5) NUM_SINGLE(cdoub, 6) NUM_SINGLE(cbit, 7)
        NUM_SINGLE(cnum, 16){3, 30, vexa_dbit2cbit, "vexa_dbit2cbit"},
    {10, 30, vexa_dfloat2cfloat, "vexa_dfloat2cfloat"},
    {11, 30, vexa_ddoub2cdoub, "vexa_ddoub2cdoub"},
    VEXA_DT_D2C_CELLS(DT_CELL)};
const Want<vexa_d2c_ex_fn> kColumn[] = {
    NUM_COLUMN(cfloat, 5) NUM_COLUMN(cdoub, 6) NUM_COLUMN(cbit, 7)
        NUM_COLUMN(cnum, 16){3, 30, vexa_dint2cbit_ex, "vexa_dint2cbit_ex"},
    {10, 30, vexa_dfloat2cfloat_ex, "vexa_dfloat2cfloat_ex"},
    {11, 30, vexa_ddoub2cdoub_ex, "vexa_ddoub2cdoub_ex"},
    {9, 12, vexa_ddec2cnum_ex, "vexa_ddec2cnum_ex"},
    VEXA_DT_D2C_EX_CELLS(DT_CELL)};
#undef NUM_SINGLE
#undef NUM_COLUMN
#undef DT_CELL

// C types whose every cell belongs to one of the two families.
bool
family_target(int32_t c)
{
    return (c >= 5 && c <= 7) || (c >= 13 && c <= 29);
}

// Two passes: the first checks each listed cell and collects its key, the second uses the keys to
// find converters that nobody listed. The matrix is read as one flat array, so a cell sits at row
// * VEXA_D2C_COLS + C type.
template <typename F, size_t N>
void
compare(const F* matrix, const Want<F> (&want)[N])
{
    std::set<Key> listed;
    for (const Want<F>& w : want) {
        // A set takes repeated keys quietly; a cell listed twice with different converters still
        // fails one of the two comparisons.
        listed.insert({w.row, w.c});
        EXPECT_EQ(matrix[w.row * VEXA_D2C_COLS + w.c], w.fn)
            << "row " << w.row << ", C type " << w.c << ": expected " << w.name;
    }
    for (int32_t r = 0; r < VEXA_D2C_ROWS; ++r) {
        for (int32_t c = 0; c < VEXA_D2C_COLS; ++c) {
            if (family_target(c) && listed.count({r, c}) == 0) {
                EXPECT_EQ(matrix[r * VEXA_D2C_COLS + c], nullptr)
                    << "row " << r << ", C type " << c << ": a converter no family lists";
            }
        }
    }
}

TEST(FamilyMatrix, ServerCellsHoldTheFamilyConverters)
{
    compare(d2c_map, kSingle);
}

TEST(FamilyMatrix, ColumnCellsHoldTheFamilyConverters)
{
    compare(d2c_map_ex, kColumn);
}

}  // namespace
