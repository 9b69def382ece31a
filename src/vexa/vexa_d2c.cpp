// The two server-to-application dispatchers, their matrices and the per-row
// bookkeeping of the column-wise mode.
#include <array>
#include <cstring>
#include <cstdlib>

#include "vexa_d2c_cells.h"
#include "vexa_d2c_int.h"
#include "vexa_diag.h"
#include "vexa_msg_codes.h"
#include "vexa_handle.h"
#include "vexa_cvt_int.h"

namespace {

// The two codes serve as column numbers of the matrices below, like the entries of kIntCols.
constexpr int kNchr = VSQL_C_NCHAR;
constexpr int kDefault = VSQL_C_DEFAULT;
// The eight integer C types in the order of the converter name tables below.
constexpr int kIntCols[8] = {VSQL_C_SSHORT,   VSQL_C_USHORT,   VSQL_C_SLONG,   VSQL_C_ULONG,
                             VSQL_C_STINYINT, VSQL_C_UTINYINT, VSQL_C_SBIGINT, VSQL_C_UBIGINT};

using Single = std::array<vexa_d2c_fn, VEXA_D2C_CELLS>;
using Column = std::array<vexa_d2c_ex_fn, VEXA_D2C_CELLS>;

// The eight integer targets of source word S; EX is empty for the single-value
// matrix and _ex for the column-wise one.
#define D2C_INTS(S, EX)                                                                            \
    std::array                                                                                     \
    {                                                                                              \
        vexa_d##S##2cssint##EX, vexa_d##S##2cusint##EX, vexa_d##S##2csint##EX,                     \
            vexa_d##S##2cuint##EX, vexa_d##S##2cstint##EX, vexa_d##S##2cutint##EX,                 \
            vexa_d##S##2csbint##EX, vexa_d##S##2cubint##EX                                         \
    }

// Fills the eight integer cells of one row. Position k of fns belongs to the C type at
// kIntCols[k], so D2C_INTS and kIntCols must keep the same order; a swap between converters of
// equal signature compiles and binds the wrong integer width.
template <typename T, typename F>
constexpr void
put_ints(std::array<T, VEXA_D2C_CELLS>& m, int row, const std::array<F, 8>& fns)
{
    for (int k = 0; k < 8; ++k) {
        m[row * VEXA_D2C_COLS + kIntCols[k]] = fns[k];
    }
}

// Sets one cell; a later put to the same cell replaces the earlier one, which build_column relies
// on. The matrices are constant expressions, so an index outside the array stops the build, but a
// wrong column number inside it just lands in another cell.
template <typename T, typename F>
constexpr void
put(std::array<T, VEXA_D2C_CELLS>& m, int row, int c, F fn)
{
    m[row * VEXA_D2C_COLS + c] = fn;
}

// The cells of the other target families.
#define PUT_CELL(S, T, c) put(m, row, c, vexa_d##S##2##T);
// Like PUT_CELL, it expects variables named m and row at the place of use. That is why the blocks
// below declare a local row before they expand a target list.
#define PUT_CELL_EX(S, T, c) put(m, row, c, vexa_d##S##2##T##_ex);

// The cells of the other families that are the same converters in both matrices
// (EX empty for the single-value matrix, _ex for the column-wise one).
#define WIRE_OTHER_ALIKE(PUT, EX)                                                                  \
    for (int row : {0, 1, 2}) {                                                                    \
        VEXA_D2C_CHR_TGTS(PUT, chr)                                                                \
    }                                                                                              \
    put(m, 10, kDefault, vexa_dfloat2cfloat##EX);                                                  \
    put(m, 11, kDefault, vexa_ddoub2cdoub##EX);                                                    \
    for (int row : {17, 18}) {                                                                     \
        put(m, row, 12, vexa_dbin2cbin##EX);                                                       \
        put(m, row, kDefault, vexa_dbin2cbin##EX);                                                 \
    }                                                                                              \
    {                                                                                              \
        const int row = 20;                                                                        \
        VEXA_D2C_NUM_TGTS(PUT, ivYM)                                                               \
        VEXA_D2C_IVYM_TGTS(PUT, ivYM)                                                              \
        put(m, row, 12, vexa_divYM2cbin##EX);                                                      \
    }                                                                                              \
    {                                                                                              \
        const int row = 21;                                                                        \
        VEXA_D2C_NUM_TGTS(PUT, ivDT)                                                               \
        VEXA_D2C_IVDT_TGTS(PUT, ivDT)                                                              \
        put(m, row, 12, vexa_divDT2cbin##EX);                                                      \
    }                                                                                              \
    put(m, 28, 12, vexa_drd2cbin##EX);

// Sets the cells of the single-value matrix that do not depend on the integer or NCHAR tables;
// build_single adds those afterwards. Cells that nobody sets stay null and mean that the pair
// cannot be converted.
constexpr void
wire_other_single(Single& m)
{
    // The empty second argument pastes nothing, so the shared list yields the names without _ex.
    WIRE_OTHER_ALIKE(PUT_CELL, )
    {
        // Row 19 uses the text converters here, as rows 0 to 2 do. It stands outside the shared
        // list because the column-wise matrix has no cells for it.
        const int row = 19;
        VEXA_D2C_CHR_TGTS(PUT_CELL, chr)
    }
    {
        const int row = 3;
        VEXA_D2C_NUM_TGTS(PUT_CELL, bit)
        put(m, row, 12, vexa_dbit2cbin);
        // DEFAULT keeps the value a bit; the other number targets of this row come from the bit
        // family as well, unlike the column-wise matrix, which reads the row through the INT
        // converters.
        put(m, row, kDefault, vexa_dbit2cbit);
    }
// For these rows the family word S also names the BINARY converter. The column-wise counterpart
// needs a separate argument for it.
#define WIRE_NUMERIC_ROW(r, S)                                                                     \
    {                                                                                              \
        const int row = r;                                                                         \
        VEXA_D2C_NUM_TGTS(PUT_CELL, S)                                                             \
        VEXA_D2C_IV1_TGTS(PUT_CELL, S)                                                             \
        put(m, row, 12, vexa_d##S##2cbin);                                                         \
    }
    WIRE_NUMERIC_ROW(5, tint)
    WIRE_NUMERIC_ROW(6, sint)
    WIRE_NUMERIC_ROW(7, int)
    WIRE_NUMERIC_ROW(8, bint)
    WIRE_NUMERIC_ROW(9, dec)
    WIRE_NUMERIC_ROW(10, float)
    WIRE_NUMERIC_ROW(11, doub)
#undef WIRE_NUMERIC_ROW
    put(m, 12, 12, vexa_dbin2cbin);
    // Columns 31 and 33 share one converter, as they do for row 24 below.
    put(m, 12, 31, vexa_dblob2ccls);
    put(m, 12, 33, vexa_dblob2ccls);
    put(m, 12, kDefault, vexa_dbin2cbin);
    {
        // Row 13 borrows the number converters of the TINYINT family; just its text form, set in
        // build_single, has a converter of its own.
        const int row = 13;
        VEXA_D2C_NUM_TGTS(PUT_CELL, tint)
    }
    put(m, 14, 12, vexa_ddate2cbin);
    put(m, 14, 13, vexa_ddate2cdate);
    // Rows 14, 15 and 16 share one converter for the timestamp target. It is handed the type
    // descriptor and can tell the three sources apart by it.
    put(m, 14, 15, vexa_ddt2ctmsp);
    put(m, 14, kDefault, vexa_ddate2cdate);
    put(m, 15, 12, vexa_dtm2cbin);
    put(m, 15, 14, vexa_dtm2ctm);
    put(m, 15, 15, vexa_ddt2ctmsp);
    put(m, 15, kDefault, vexa_dtm2ctm);
    put(m, 16, 12, vexa_ddt2cbin);
    put(m, 16, 13, vexa_ddt2cdate);
    put(m, 16, 14, vexa_ddt2ctm);
    put(m, 16, 15, vexa_ddt2ctmsp);
    // DEFAULT gives each of the rows 14 to 16 the structure that holds it in full: date, time and
    // timestamp.
    put(m, 16, kDefault, vexa_ddt2ctmsp);
    put(m, 23, 15, vexa_dtstz2ctmsp);
    put(m, 24, 12, vexa_dcls2cbin);
    put(m, 24, 31, vexa_dcls2ccls);
    put(m, 24, 33, vexa_dcls2ccls);
    put(m, 25, 32, vexa_drec2crec);
    // Row 26 uses the class converter of row 24 for BINARY, but an array converter of its own for
    // column 33.
    put(m, 26, 12, vexa_dcls2cbin);
    put(m, 26, 33, vexa_darr2carr);
    put(m, 27, 34, vexa_dsarr2csarr);
}

// Sets the column-wise cells that build_column does not cover. The families differ from the
// single-value matrix because the values arrive here as column cells, whose width can differ from
// that of the server type.
constexpr void
wire_other_column(Column& m)
{
    WIRE_OTHER_ALIKE(PUT_CELL_EX, _ex)
    {
        const int row = 3;
        // Row 3 is read through the INT family, including its DEFAULT target, since the cells are
        // 32-bit integers.
        VEXA_D2C_NUM_TGTS(PUT_CELL_EX, int)
        put(m, row, 12, vexa_dbit2cbin_ex);
        put(m, row, kDefault, vexa_dint2cbit_ex);
    }
// BIN is given apart from S: rows 5 and 6 read their numbers through the INT family, yet their
// binary form must keep the width of the server type and so needs its own converter.
#define WIRE_NUMERIC_ROW_EX(r, S, BIN)                                                             \
    {                                                                                              \
        const int row = r;                                                                         \
        VEXA_D2C_NUM_TGTS(PUT_CELL_EX, S)                                                          \
        VEXA_D2C_IV1_TGTS(PUT_CELL_EX, S)                                                          \
        put(m, row, 12, BIN);                                                                      \
    }
    WIRE_NUMERIC_ROW_EX(5, int, vexa_dtint2cbin_ex)
    WIRE_NUMERIC_ROW_EX(6, int, vexa_dsint2cbin_ex)
    WIRE_NUMERIC_ROW_EX(7, int, vexa_dint2cbin_ex)
    WIRE_NUMERIC_ROW_EX(8, bint, vexa_dbint2cbin_ex)
    WIRE_NUMERIC_ROW_EX(9, dec, vexa_ddec2cnum_ex)
    WIRE_NUMERIC_ROW_EX(10, float, vexa_dfloat2cbin_ex)
    WIRE_NUMERIC_ROW_EX(11, doub, vexa_ddoub2cbin_ex)
#undef WIRE_NUMERIC_ROW_EX
    // Date-time columns bound as BINARY get the structures, not the binary forms.
    for (int c : {12, 13, kDefault}) {
        put(m, 14, c, vexa_ddate2cdate_ex);
    }
    for (int c : {12, 14, kDefault}) {
        put(m, 15, c, vexa_dtm2ctm_ex);
    }
    for (int c : {12, 15, kDefault}) {
        put(m, 16, c, vexa_ddt2cdt_ex);
    }
    // A timestamp cell bound as a date or a time uses the converter of that target, the same one
    // that rows 14 and 15 use for their own values.
    put(m, 16, 13, vexa_ddate2cdate_ex);
    put(m, 16, 14, vexa_dtm2ctm_ex);
    // The other way round, date, time and row 23 cells bound as a timestamp share the converter of
    // row 16.
    put(m, 14, 15, vexa_ddt2cdt_ex);
    put(m, 15, 15, vexa_ddt2cdt_ex);
    put(m, 23, 15, vexa_ddt2cdt_ex);
}
#undef WIRE_OTHER_ALIKE

// The rows whose cells are the same converters in both matrices (EX as for
// D2C_INTS): text sources, BIGINT, DECIMAL, the two floats, the binaries, both
// interval families and row ids.
#define D2C_WIRE_ALIKE(EX)                                                                         \
    for (int row : {0, 1, 2}) {                                                                    \
        put(m, row, kNchr, vexa_dchr2cnchr##EX);                                                   \
        put(m, row, kDefault, vexa_dchr2cnchr##EX);                                                \
        put_ints(m, row, D2C_INTS(chr, EX));                                                       \
    }                                                                                              \
    put(m, 8, kNchr, vexa_dbint2cnchr##EX);                                                        \
    put_ints(m, 8, D2C_INTS(bint, EX));                                                            \
    put(m, 8, kDefault, vexa_dbint2csbint##EX);                                                    \
    put(m, 9, kNchr, vexa_ddec2cnchr##EX);                                                         \
    put_ints(m, 9, D2C_INTS(dec, EX));                                                             \
    put(m, 9, kDefault, vexa_ddec2cnchr##EX);                                                      \
    put(m, 10, kNchr, vexa_dfloat2cnchr##EX);                                                      \
    put_ints(m, 10, D2C_INTS(float, EX));                                                          \
    put(m, 11, kNchr, vexa_ddoub2cnchr##EX);                                                       \
    put_ints(m, 11, D2C_INTS(doub, EX));                                                           \
    put(m, 17, kNchr, vexa_dbin2cnchr##EX);                                                        \
    put(m, 17, VSQL_C_SBIGINT, vexa_dbin2csbint##EX);                                              \
    put(m, 17, VSQL_C_UBIGINT, vexa_dbin2cubint##EX);                                              \
    put(m, 18, kNchr, vexa_dbin2cnchr##EX);                                                        \
    put(m, 20, kNchr, vexa_divYM2cnchr##EX);                                                       \
    put_ints(m, 20, D2C_INTS(ivYM, EX));                                                           \
    put(m, 21, kNchr, vexa_divDT2cnchr##EX);                                                       \
    put_ints(m, 21, D2C_INTS(ivDT, EX));                                                           \
    put(m, 28, kNchr, vexa_drd2cnchr##EX);                                                         \
    put(m, 28, VSQL_C_SLONG, vexa_drd2csint##EX);                                                  \
    put(m, 28, VSQL_C_ULONG, vexa_drd2cuint##EX);                                                  \
    put(m, 28, VSQL_C_SBIGINT, vexa_drd2csbint##EX);                                               \
    put(m, 28, VSQL_C_UBIGINT, vexa_drd2cubint##EX);

// Builds the single-value matrix at compile time: all cells start null, then come the other
// families, the rows shared with the column-wise matrix and the rows of its own. Row 4 gets no
// cell, here or in build_column.
constexpr Single
build_single()
{
    Single m{};
    wire_other_single(m);
    D2C_WIRE_ALIKE()
    put(m, 19, kNchr, vexa_dchr2cnchr);
    put(m, 19, kDefault, vexa_dchr2cnchr);
    put_ints(m, 19, D2C_INTS(chr, ));
    put(m, 3, kNchr, vexa_dbit2cnchr);
    put_ints(m, 3, D2C_INTS(bit, ));
    put(m, 5, kNchr, vexa_dtint2cnchr);
    put_ints(m, 5, D2C_INTS(tint, ));
    put(m, 5, kDefault, vexa_dtint2cstint);
    put(m, 6, kNchr, vexa_dsint2cnchr);
    put_ints(m, 6, D2C_INTS(sint, ));
    put(m, 6, kDefault, vexa_dsint2cssint);
    put(m, 7, kNchr, vexa_dint2cnchr);
    put_ints(m, 7, D2C_INTS(int, ));
    put(m, 7, kDefault, vexa_dint2csint);
    put(m, 12, kNchr, vexa_dbin2cnchr);
    put(m, 13, kNchr, vexa_dbool2cnchr);
    // Integers and DEFAULT of row 13 go through the TINYINT family; DEFAULT yields a 32-bit
    // integer, while row 5 yields an 8-bit one.
    put_ints(m, 13, D2C_INTS(tint, ));
    put(m, 13, kDefault, vexa_dtint2csint);
    put(m, 14, kNchr, vexa_ddate2cnchr);
    put(m, 15, kNchr, vexa_dtm2cnchr);
    put(m, 16, kNchr, vexa_ddt2cnchr);
    put(m, 22, kNchr, vexa_dtmtz2cnchr);
    // Rows 22 and 23 have text as their DEFAULT form, so it uses the same converter as NCHAR.
    put(m, 22, kDefault, vexa_dtmtz2cnchr);
    put(m, 23, kNchr, vexa_dtstz2cnchr);
    put(m, 23, kDefault, vexa_dtstz2cnchr);
    return m;
}

// Builds the column-wise matrix. Rows 12, 13, 19 and 24 to 27 get no cell here although the
// single-value matrix has them; for those vexa_dtype2ctype_ex answers VEXA_D2C_NOT_CONVERTIBLE.
constexpr Column
build_column()
{
    Column m{};
    wire_other_column(m);
    D2C_WIRE_ALIKE(_ex)
    // BIT, TINYINT and SMALLINT cells are 32-bit, so those rows mostly use the INT members.
    for (int row : {3, 5, 6, 7}) {
        put(m, row, kNchr, vexa_dint2cnchr_ex);
        // Lays the INT members over all eight integer targets first. The puts below replace some
        // of them, so this loop has to stay ahead of them: row 5 with VSQL_C_SSHORT first holds
        // vexa_dint2cssint_ex and ends with vexa_dsint2cssint_ex.
        put_ints(m, row, D2C_INTS(int, _ex));
    }
    put(m, 3, VSQL_C_STINYINT, vexa_dtint2cstint_ex);
    put(m, 3, VSQL_C_UTINYINT, vexa_dtint2cutint_ex);
    put(m, 5, VSQL_C_SSHORT, vexa_dsint2cssint_ex);
    put(m, 5, VSQL_C_STINYINT, vexa_dtint2cstint_ex);
    put(m, 5, VSQL_C_UTINYINT, vexa_dtint2cutint_ex);
    // The loop above leaves the DEFAULT cells alone. Rows 5, 6 and 7 get theirs here, each in the
    // width of its server type, while row 3 already has the bit converter from wire_other_column.
    put(m, 5, kDefault, vexa_dtint2cstint_ex);
    put(m, 6, VSQL_C_SSHORT, vexa_dsint2cssint_ex);
    put(m, 6, kDefault, vexa_dsint2cssint_ex);
    put(m, 7, kDefault, vexa_dint2csint_ex);
    for (int row : {14, 15, 16, 22, 23}) {
        // One text converter serves all five date-time rows; it receives the type descriptor to
        // tell them apart.
        put(m, row, kNchr, vexa_ddate2cnchr_ex);
    }
    put(m, 22, kDefault, vexa_ddate2cnchr_ex);
    put(m, 23, kDefault, vexa_ddate2cnchr_ex);
    return m;
}
#undef D2C_WIRE_ALIKE

// Both matrices are constants ready before any code runs, so they need no initialisation order and
// no lock.
constexpr Single kSingle = build_single();
constexpr Column kColumn = build_column();

bool
is_chr_source(int32_t dtype)
{
    // Type 0 counts as text too. Text sources get the check for empty or blank values before a
    // conversion into numbers, dates and the like.
    return dtype == 0 || dtype == VSQL_CHAR || dtype == VSQL_VARCHAR || dtype == VSQL_CLOB;
}

// Only NCHAR, BINARY and DEFAULT can hold an empty or blank text.
bool
takes_empty_text(int32_t c_type)
{
    return c_type == VSQL_C_NCHAR || c_type == VSQL_C_BINARY || c_type == VSQL_C_DEFAULT;
}

// The row depends on the server type alone; c_type has no influence on it.
int32_t
matrix_row(const vexa_type_desc* type, int32_t c_type)
{
    (void)c_type;
    return vexa_get_client_dtype(type->dtype);
}

// A DEC without precision and scale bound as DEFAULT becomes DOUBLE under dec2doub.
int32_t
apply_dec2doub(int32_t row, const vexa_type_desc* type, int32_t c_type)
{
    // All four conditions must hold. A DEC with precision 10, or one bound explicitly as NCHAR,
    // keeps its C type; the setting is asked last, just for columns it can affect.
    if (row == 9 && type->prec == 0 && type->scale == 0 && c_type == VSQL_C_DEFAULT &&
        vexa_mdl_get_dec2doub() == 1) {
        return VSQL_C_DOUBLE;
    }
    return c_type;
}

// The cell of both matrices for a server type and C type; -1 outside them.
int32_t
cell_of(const vexa_type_desc* type, int32_t c_type)
{
    int32_t row = matrix_row(type, c_type);
    // The replacement is made before the index is formed, so all dispatchers and vexa_d2c_pick see
    // the same DOUBLE cell for such a DEC.
    int32_t c = apply_dec2doub(row, type, c_type);
    // Row and column are checked separately. A column that is too large would otherwise give an
    // index still inside the array but in the next row.
    if (c < 0 || c >= VEXA_D2C_COLS || row < 0 || row >= VEXA_D2C_ROWS) {
        return -1;
    }
    return row * VEXA_D2C_COLS + c;
}

}  // namespace

extern "C" {

// Seen from outside, the matrices are flat arrays: the converter of a pair is at row *
// VEXA_D2C_COLS + C type, the index cell_of computes.
const vexa_d2c_fn* const d2c_map = kSingle.data();
const vexa_d2c_ex_fn* const d2c_map_ex = kColumn.data();

// Compares the two character codes and returns which conversion text needs, 0 for none. Server 1
// with local 10 gives 1, local 1 with server 10 gives 2, local 2 with server 10 gives 4. Equal
// codes give 0, and so do pairs not listed. No two conditions can hold at once, so their order is
// free.
int32_t
vexa_d2c_cnvt_to_app(const vexa_zone_info* ctx)
{
    int32_t local = ctx->code.local_code;
    int32_t svr = ctx->code.svr_code;
    if (svr == 1 && local != 1) {
        return 1;
    }
    if (local == 1 && svr != 1) {
        return 2;
    }
    if (local == 2 && svr == 10) {
        return 4;
    }
    return 0;
}

// Returns 1 for the compat values 7 and 8 and 0 for all others.
int32_t
vexa_d2c_cuts_text(const vexa_zone_info* ctx)
{
    return ctx->compat == 7 || ctx->compat == 8 ? 1 : 0;
}

// Names the C type that DEFAULT stands for. Its answer for row 9 has to agree with apply_dec2doub,
// or a caller would size its buffer for one type and the matrix would deliver another. type must
// not be null.
int16_t
vexa_d2c_default_ctype(const vexa_type_desc* type)
{
    const int32_t row = vexa_get_client_dtype(type->dtype);
    if (row == 9) {
        // Since kDefault goes in, any other result means the DEC is read as DOUBLE; otherwise it
        // is delivered as text.
        return static_cast<int16_t>(
            apply_dec2doub(row, type, kDefault) == kDefault ? kNchr : VSQL_C_DOUBLE);
    }
    // These rows answer DEFAULT itself and do not consult the mapping.
    if (row == 20 || row == 21 || row == 28) {
        return kDefault;
    }
    return static_cast<int16_t>(vexa_dtype_ctype_mapping(type->dtype, type->scale));
}

// Converts one value: checks the arguments, routes BFILE columns, refuses blank text for targets
// that cannot hold it, then calls the matrix cell. The three outputs are zeroed before the first
// check, so an early return leaves no old lengths behind; they must not be null.
int32_t
vexa_dtype2ctype(const vexa_type_desc* type, const void* src, int32_t src_len, int16_t c_type,
                 void* dst, int64_t dst_size, vexa_zone_info* ctx, int32_t* consumed,
                 int64_t* written, int64_t* full_len)
{
    *consumed = 0;
    *written = 0;
    *full_len = 0;
    if (!vexa_is_valid_c_type(c_type)) {
        return VEXA_D2C_NOT_CONVERTIBLE;
    }
    if (dst_size < 0) {
        return VEXA_D2C_BAD_LENGTH;
    }
    // A null src is accepted with length 0, which is an empty value; with a positive length it
    // would be read and is refused.
    if (type == nullptr || ctx == nullptr || src_len < 0 || (src == nullptr && src_len > 0)) {
        return VEXA_D2C_BAD_LENGTH;
    }
    // This has to come before the matrix. A BFILE column carries a VARCHAR type and would
    // otherwise be converted as ordinary text.
    if (vexa_type_is_bfile(type)) {
        if (c_type == VSQL_C_NCHAR) {
            return vexa_dbfile2cnchr(src, src_len, type, dst, dst_size, ctx, consumed, written,
                                     full_len);
        }
        if (c_type == VSQL_C_DEFAULT || c_type == VSQL_C_BFILE) {
            return vexa_dbfile2cbfile(src, src_len, type, dst, dst_size, ctx, consumed, written,
                                      full_len);
        }
        return VEXA_D2C_NOT_CONVERTIBLE;
    }
    // An empty or blank text has no number or date to give and is an error. The length is tested
    // first, so a null src of length 0 is not handed to vexa_is_str_empty.
    if (is_chr_source(type->dtype) && !takes_empty_text(c_type) &&
        (src_len == 0 || vexa_is_str_empty(static_cast<const char*>(src), src_len))) {
        return VEXA_CODE_ILLEGAL_CHAR;
    }
    int32_t cell = cell_of(type, c_type);
    // Both an index of -1 and a null cell mean that the pair has no converter.
    vexa_d2c_fn fn = cell >= 0 ? d2c_map[cell] : nullptr;
    if (fn == nullptr) {
        return VEXA_D2C_NOT_CONVERTIBLE;
    }
    return fn(src, src_len, type, dst, dst_size, ctx, consumed, written, full_len);
}

// Makes the choices of vexa_dtype2ctype once, so that a caller can reuse them for many values of
// one column. What depends on the single value is left to the caller: with empty_check set it must
// test for blank text itself before calling fn. type is read without a null test.
void
vexa_d2c_pick(const vexa_type_desc* type, int16_t c_type, int64_t dst_size, vexa_d2c_picked* out)
{
    out->fn = nullptr;
    out->rc = 0;
    out->empty_check = 0;
    out->general = 0;
    if (!vexa_is_valid_c_type(c_type)) {
        out->rc = VEXA_D2C_NOT_CONVERTIBLE;
        return;
    }
    if (dst_size < 0) {
        out->rc = VEXA_D2C_BAD_LENGTH;
        return;
    }
    if (vexa_type_is_bfile(type)) {
        // A BFILE column has no matrix cell to hand out: fn stays null, rc stays 0, and general
        // tells the caller to take the general way.
        out->general = 1;
        return;
    }
    out->empty_check = is_chr_source(type->dtype) && !takes_empty_text(c_type) ? 1 : 0;
    int32_t cell = cell_of(type, c_type);
    // fn may end up null with rc and general both 0, when the pair has no converter, so callers
    // must test fn as well as rc.
    out->fn = cell >= 0 ? d2c_map[cell] : nullptr;
}

// Converts count rows of one column, beginning at logical row first. The return value tells
// whether the column as a whole could be handled; trouble with a single row goes into err under
// its index i, counted from 0 within this batch. Unlike the single-value form, it does not zero
// consumed and written.
int32_t
vexa_dtype2ctype_ex(const vexa_type_desc* type, const bdta3_col* col, uint32_t first,
                    uint32_t count, int16_t c_type, vexa_zone_info* ctx, int32_t* consumed,
                    int64_t* written, const vexa_fill_info* fill, vexa_row_err_info* err)
{
    if (type == nullptr || col == nullptr || col->data == nullptr || ctx == nullptr ||
        fill == nullptr || err == nullptr) {
        return VEXA_D2C_BAD_LENGTH;
    }
    if (vexa_type_is_bfile(type)) {
        if (c_type == VSQL_C_NCHAR) {
            return vexa_dbfile2cnchr_ex(col, first, count, type, ctx, consumed, written, fill, err);
        }
        if (c_type == VSQL_C_DEFAULT || c_type == VSQL_C_BFILE) {
            return vexa_dbfile2cbfile_ex(col, first, count, type, ctx, consumed, written, fill,
                                         err);
        }
        return VEXA_D2C_NOT_CONVERTIBLE;
    }
    // A pass ahead of the conversion marks the rows with blank text as failed.
    // vexa_check_data_valid then answers 0 for them, so the other rows of the batch can still be
    // converted.
    if (is_chr_source(type->dtype) && !takes_empty_text(c_type)) {
        const auto* cells = static_cast<const bdta3_colstr*>(col->data->values);
        for (uint32_t i = 0; i < count; ++i) {
            // Cells and states are stored by physical row, while err counts within the batch. With
            // first 50 and i 3, logical row 53 is looked up and the error is noted under 3.
            uint32_t r = vexa_d2c_phys_row(col, first + i);
            // Rows that failed already and NULL rows are left out: a NULL is not blank text and is
            // dealt with through the indicator. The states are read just when the column may hold
            // NULLs.
            if ((err->row_failed != nullptr && i < err->row_failed_capacity &&
                 err->row_failed[i] == 1) ||
                (col->all_not_null == 0 && col->data->states[r] == 0)) {
                continue;
            }
            const bdta3_colstr& s = cells[r];
            // The length test comes first, so the data pointer of an empty cell is not read.
            if (s.len <= 0 || vexa_is_str_empty(s.data, s.len)) {
                vexa_set_err_info_code(err, VEXA_CODE_ILLEGAL_CHAR, i);
            }
        }
    }
    int32_t cell = cell_of(type, c_type);
    vexa_d2c_ex_fn fn = cell >= 0 ? d2c_map_ex[cell] : nullptr;
    if (fn == nullptr) {
        return VEXA_D2C_NOT_CONVERTIBLE;
    }
    return fn(col, first, count, type, ctx, consumed, written, fill, err);
}

// Tells a converter whether to convert a row: 1 for yes, 0 for a row to skip. row is the logical
// row in the column, i the index within the batch, used for err and ind. A NULL is settled here
// completely, so the converter has nothing more to do for it.
int32_t
vexa_check_data_valid(const bdta3_col* col, uint32_t row, vexa_row_err_info* err, int64_t* ind,
                      uint32_t i)
{
    // A row that failed in an earlier column or in the blank-text pass is skipped, and its
    // indicator is left as it is.
    if (err->row_failed != nullptr && i < err->row_failed_capacity && err->row_failed[i] == 1) {
        return 0;
    }
    if (col->all_not_null != 0 || col->data->states[vexa_d2c_phys_row(col, row)] != 0) {
        return 1;
    }
    // NULL is reported as -1 in the indicator. Without an indicator array the application could
    // not learn of it, so the row becomes an error instead.
    if (ind != nullptr) {
        ind[i] = -1;
    } else {
        vexa_set_err_info_code(err, VEXA_D2C_BAD_INDICATOR, i);
    }
    return 0;
}

// Books one result code for row i: a diagnostic record if there is a list, then a counter and the
// row status. Negative codes are errors, codes above VEXA_CODE_SUCCESS are warnings, and
// everything from 0 to VEXA_CODE_SUCCESS leaves err unchanged.
void
vexa_set_err_info_code(vexa_row_err_info* err, int32_t code, uint32_t i)
{
    if (code >= 0 && code <= VEXA_CODE_SUCCESS) {
        return;
    }
    if (err->diag != nullptr) {
        // Diagnostics count rows from 1 over the whole result: with row_base 100, index 4 is
        // reported as row 105.
        vexa_diag_add_rec(err->diag, code, err->column, err->row_base + i + 1, nullptr,
                          static_cast<uint32_t>(err->lang), static_cast<uint32_t>(err->code));
    }
    if (code < 0) {
        // The flag makes later columns skip this row. It is set just within the capacity, so err
        // also works without a flag buffer.
        if (err->row_failed != nullptr && i < err->row_failed_capacity) {
            err->row_failed[i] = 1;
        }
        // Counts codes, not rows: two errors booked for the same row add 2.
        err->errors++;
        if (err->status != nullptr) {
            err->status[i] = VEXA_ROW_STATUS_ERROR;
        }
        return;
    }
    err->warnings++;
    if (err->status != nullptr) {
        err->status[i] = VEXA_ROW_STATUS_INFO;
    }
}

// The same bookkeeping for a return code instead of an error code: 0 is success, 1 a warning and
// any other value, positive or negative, an error. It writes no diagnostic record.
void
vexa_set_err_info_code_ex(vexa_row_err_info* err, int16_t rc, uint32_t i)
{
    if (rc == 0) {
        return;
    }
    if (rc == 1) {
        err->warnings++;
        if (err->status != nullptr) {
            err->status[i] = VEXA_ROW_STATUS_INFO;
        }
        return;
    }
    if (err->row_failed != nullptr && i < err->row_failed_capacity) {
        err->row_failed[i] = 1;
    }
    err->errors++;
    if (err->status != nullptr) {
        err->status[i] = VEXA_ROW_STATUS_ERROR;
    }
}

// ---------------------------------------------------------------- fill information and per-row errors

void
vexa_set_fill_info(vexa_fill_info* fill, void* data, int64_t elem_size, int64_t* ind,
                   int64_t* oct_len, int64_t* written)
{
    fill->data = data;
    // Without a data buffer the element size is forced to 0, whatever the caller passed, so that
    // no stride goes with a null pointer.
    fill->elem_size = data != nullptr ? elem_size : 0;
    fill->ind = ind;
    fill->oct_len = oct_len;
    fill->written = written;
}

// First of three steps: this one sets up the structure, phase2 prepares each batch of rows and
// phase3 names the column. It overwrites everything, row_failed included, so it must not run on a
// structure that still owns a flag buffer, or that buffer is lost.
void
vexa_init_err_info_phase1(vexa_row_err_info* err, vexa_diag* diag, int32_t lang, int32_t code)
{
    memset(err, 0, sizeof *err);
    err->diag = diag;
    // -1 stands for no column until phase3 sets one.
    err->column = -1;
    err->lang = lang;
    err->code = code;
}

// Provides n cleared flags and returns 0, or -1 when memory runs out. The buffer grows but does
// not shrink, so batches of equal or smaller size reuse it.
int32_t
vexa_err_info_alloc(vexa_row_err_info* err, uint64_t n)
{
    if (n > err->row_failed_capacity) {
        // The result goes into a local first. If realloc fails, the old buffer is still valid and
        // still held by err, so vexa_err_info_free can release it.
        void* p = realloc(err->row_failed, static_cast<size_t>(n));
        if (p == nullptr) {
            return -1;
        }
        err->row_failed = static_cast<uint8_t*>(p);
        err->row_failed_capacity = n;
    }
    if (n > 0) {
        // Clears the n flags of this batch, not the whole capacity. After a batch of 1000 rows,
        // one of 10 leaves flags 10 to 999 as they were, so row indexes must stay below n.
        memset(err->row_failed, 0, static_cast<size_t>(n));
    }
    return 0;
}

// Second step, run for each batch: resets counters, column, status and flags, and keeps diag, lang
// and code from phase1. Returns -1 when the flags cannot be allocated.
int32_t
vexa_init_err_info_phase2(vexa_row_err_info* err, vhdesc_t* ird, int64_t row_base, uint64_t n)
{
    err->row_base = row_base;
    err->column = -1;
    err->errors = 0;
    err->warnings = 0;
    // Cleared first, so that a descriptor without a status array does not leave the pointer of an
    // earlier batch in use.
    err->status = nullptr;
    if (ird != nullptr && ird->array_status_ptr != nullptr) {
        // The pointer is moved on by row_base, so the later status[i] can use the batch index:
        // with row_base 200, index 0 writes element 200. The application's array must therefore
        // reach to row_base + n.
        err->status = reinterpret_cast<int16_t*>(ird->array_status_ptr + row_base);
        memset(err->status, 0, static_cast<size_t>(n) * sizeof(int16_t));
    }
    if (vexa_err_info_alloc(err, n) != 0) {
        if (err->diag != nullptr) {
            // Column and row are both -1, because the failure belongs to the whole batch and not
            // to a single value.
            vexa_diag_add_rec(err->diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr,
                              static_cast<uint32_t>(err->lang), static_cast<uint32_t>(err->code));
        }
        return -1;
    }
    return 0;
}

// Third step, before each column is converted: the number goes into the diagnostic records that
// follow. Flags and counters stay, so a row that failed in one column is skipped in the next.
void
vexa_init_err_info_phase3(vexa_row_err_info* err, int16_t column)
{
    err->column = column;
}

// Takes the place of the three steps when the caller brings its own flag buffer. The buffer stays
// the caller's: unless it came from malloc, this structure must not go to vexa_err_info_alloc or
// vexa_err_info_free, which would reallocate or free it.
void
vexa_init_err_info_simple(vexa_row_err_info* err, vexa_diag* diag, uint8_t* flag, uint64_t capacity,
                          int32_t lang, int32_t code)
{
    memset(err, 0, sizeof *err);
    err->diag = diag;
    err->column = -1;
    err->row_failed = flag;
    err->row_failed_capacity = capacity;
    // A null flag is allowed; the bookkeeping then just counts and reports, and no row is marked
    // as failed.
    if (flag != nullptr && capacity > 0) {
        memset(flag, 0, static_cast<size_t>(capacity));
    }
    err->lang = lang;
    err->code = code;
}

// Releases the flags and resets pointer and capacity, so a second call does nothing and
// vexa_err_info_alloc can start afresh. The diagnostic list and the status array are not owned by
// err and are left alone.
void
vexa_err_info_free(vexa_row_err_info* err)
{
    free(err->row_failed);
    err->row_failed = nullptr;
    err->row_failed_capacity = 0;
}

}  // extern "C"
