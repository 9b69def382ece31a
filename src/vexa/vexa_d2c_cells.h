/* The cells of both matrices whose converters live with the other target
 * families (FLOAT, DOUBLE, BIT, NUMERIC, date-time and interval structures, C
 * BINARY, object and BFILE handles), named by the matrices' naming rule. Every cell
 * is a strong reference, so a program linked with the static archive gets the same
 * matrix as the shared library. Included by vexa_d2c.cpp only. */
#ifndef XQ_VEXA_D2C_CELLS_H
#define XQ_VEXA_D2C_CELLS_H

#include "vexa_d2c_int.h"
#include "vexa_msg_codes.h"

/* Target words by C type. */
#define VEXA_D2C_NUM_TGTS(X, S) X(S, cfloat, 5) X(S, cdoub, 6) X(S, cbit, 7) X(S, cnum, 16)
// clang-format off
#define VEXA_D2C_IV1_TGTS(X, S) \
    X(S, civY, 17) X(S, civM, 18) X(S, civD, 19) X(S, civH, 20) X(S, civMI, 21) X(S, civS, 22)
// clang-format on
#define VEXA_D2C_IVYM_TGTS(X, S) X(S, civY, 17) X(S, civM, 18) X(S, civYM, 23)
// clang-format off
#define VEXA_D2C_IVDT_TGTS(X, S)                                                           \
    X(S, civD, 19) X(S, civH, 20) X(S, civMI, 21) X(S, civS, 22) X(S, civDH, 24)          \
    X(S, civDMI, 25) X(S, civDS, 26) X(S, civHMI, 27) X(S, civHS, 28) X(S, civMIS, 29)
// clang-format on
// clang-format off
#define VEXA_D2C_CHR_TGTS(X, S)                                                           \
    VEXA_D2C_NUM_TGTS(X, S) X(S, cbin, 12) X(S, cdate, 13) X(S, ctm, 14) X(S, ctmsp, 15)  \
    VEXA_D2C_IVYM_TGTS(X, S) VEXA_D2C_IVDT_TGTS(X, S)
// clang-format on

#define VEXA_D2C_STRONG(name) extern "C" VEXA_D2C_DECL(name);
#define VEXA_D2C_EX_STRONG(name) extern "C" VEXA_D2C_EX_DECL(name);
#define VEXA_D2C_DECL_CELL(S, T, c) VEXA_D2C_STRONG(vexa_d##S##2##T)
#define VEXA_D2C_DECL_CELL_EX(S, T, c) VEXA_D2C_EX_STRONG(vexa_d##S##2##T##_ex)
/* The character targets but BINARY. */
// clang-format off
#define VEXA_D2C_CHR_DECLS(X, S)                                                          \
    VEXA_D2C_NUM_TGTS(X, S) X(S, cdate, 13) X(S, ctm, 14) X(S, ctmsp, 15)                 \
    VEXA_D2C_IVYM_TGTS(X, S) VEXA_D2C_IVDT_TGTS(X, S)
// clang-format on

VEXA_D2C_CHR_DECLS(VEXA_D2C_DECL_CELL, chr)
VEXA_D2C_CHR_DECLS(VEXA_D2C_DECL_CELL_EX, chr)
VEXA_D2C_STRONG(vexa_dchr2cbin)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL, bit)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL, tint)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL, tint)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL, sint)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL, sint)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL, int)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL, int)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL_EX, int)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL_EX, int)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL, bint)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL, bint)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL_EX, bint)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL_EX, bint)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL, dec)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL, dec)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL_EX, dec)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL_EX, dec)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL, float)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL, float)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL_EX, float)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL_EX, float)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL, doub)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL, doub)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL_EX, doub)
VEXA_D2C_IV1_TGTS(VEXA_D2C_DECL_CELL_EX, doub)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL, ivYM)
VEXA_D2C_IVYM_TGTS(VEXA_D2C_DECL_CELL, ivYM)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL_EX, ivYM)
VEXA_D2C_IVYM_TGTS(VEXA_D2C_DECL_CELL_EX, ivYM)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL, ivDT)
VEXA_D2C_IVDT_TGTS(VEXA_D2C_DECL_CELL, ivDT)
VEXA_D2C_NUM_TGTS(VEXA_D2C_DECL_CELL_EX, ivDT)
VEXA_D2C_IVDT_TGTS(VEXA_D2C_DECL_CELL_EX, ivDT)

// clang-format off
#define VEXA_D2C_OTHER_SINGLE(X)                                                          \
    X(vexa_ddate2cdate) X(vexa_ddt2ctmsp) X(vexa_dtm2ctm) X(vexa_ddt2cdate)               \
    X(vexa_ddt2ctm) X(vexa_dtstz2ctmsp)
// clang-format on
// clang-format off
#define VEXA_D2C_OTHER_COLUMN(X)                                                          \
    X(vexa_ddec2cnum_ex) X(vexa_ddate2cdate_ex) X(vexa_dtm2ctm_ex) X(vexa_ddt2cdt_ex)
// clang-format on
// clang-format off
#define VEXA_D2C_OBJ_SINGLE(X)                                                            \
    X(vexa_dblob2ccls) X(vexa_dcls2ccls) X(vexa_drec2crec) X(vexa_darr2carr)              \
    X(vexa_dsarr2csarr) X(vexa_dbfile2cbfile)
// clang-format on
VEXA_D2C_OTHER_SINGLE(VEXA_D2C_STRONG)
// clang-format off
#define VEXA_D2C_BIN_SINGLE(X)                                                            \
    X(vexa_dbin2cbin) X(vexa_dbit2cbin) X(vexa_dtint2cbin) X(vexa_dsint2cbin)             \
    X(vexa_dint2cbin) X(vexa_dbint2cbin) X(vexa_ddec2cbin) X(vexa_dfloat2cbin)            \
    X(vexa_ddoub2cbin) X(vexa_divYM2cbin) X(vexa_divDT2cbin) X(vexa_ddate2cbin)           \
    X(vexa_dtm2cbin) X(vexa_ddt2cbin) X(vexa_dcls2cbin) X(vexa_drd2cbin)
// clang-format on
VEXA_D2C_BIN_SINGLE(VEXA_D2C_STRONG)
// clang-format off
#define VEXA_D2C_BIN_COLUMN(X)                                                            \
    X(vexa_dbin2cbin_ex) X(vexa_dchr2cbin_ex) X(vexa_dbit2cbin_ex) X(vexa_dtint2cbin_ex)  \
    X(vexa_dsint2cbin_ex) X(vexa_dint2cbin_ex) X(vexa_dbint2cbin_ex)                      \
    X(vexa_dfloat2cbin_ex) X(vexa_ddoub2cbin_ex) X(vexa_divYM2cbin_ex)                    \
    X(vexa_divDT2cbin_ex) X(vexa_drd2cbin_ex)
// clang-format on
VEXA_D2C_BIN_COLUMN(VEXA_D2C_EX_STRONG)
VEXA_D2C_OTHER_COLUMN(VEXA_D2C_EX_STRONG)
VEXA_D2C_OBJ_SINGLE(VEXA_D2C_STRONG)
VEXA_D2C_EX_STRONG(vexa_dbfile2cbfile_ex)

#endif
