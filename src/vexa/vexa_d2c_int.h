/* Private parts of the server-to-application converters: the converter
 * declarations the matrices name, and the small readers they share. */
#ifndef XQ_VEXA_D2C_INT_H
#define XQ_VEXA_D2C_INT_H

#include <stdint.h>

#include "xq/vexa_d2c.h"

XQ_EXTERN_C_BEGIN

#define VEXA_D2C_DECL(name)                                                            \
    int32_t name(const void* src, int32_t src_len, const vexa_type_desc* type, void* dst, \
                 int64_t dst_size, vexa_zone_info* ctx, int32_t* consumed,             \
                 int64_t* written, int64_t* full_len)
#define VEXA_D2C_EX_DECL(name)                                                          \
    int32_t name(const bdta3_col* col, uint32_t first, uint32_t count,                  \
                 const vexa_type_desc* type, vexa_zone_info* ctx, int32_t* consumed,    \
                 int64_t* written, const vexa_fill_info* fill, vexa_row_err_info* err)

/* Text targets. */
VEXA_D2C_DECL(vexa_dchr2utf16);
VEXA_D2C_DECL(vexa_dbit2cnchr);
VEXA_D2C_DECL(vexa_dtint2cnchr);
VEXA_D2C_DECL(vexa_dsint2cnchr);
VEXA_D2C_DECL(vexa_dint2cnchr);
VEXA_D2C_DECL(vexa_dbint2cnchr);
VEXA_D2C_DECL(vexa_ddec2cnchr);
VEXA_D2C_DECL(vexa_dfloat2cnchr);
VEXA_D2C_DECL(vexa_ddoub2cnchr);
VEXA_D2C_DECL(vexa_dbool2cnchr);
VEXA_D2C_DECL(vexa_ddate2cnchr);
VEXA_D2C_DECL(vexa_dtm2cnchr);
VEXA_D2C_DECL(vexa_ddt2cnchr);
VEXA_D2C_DECL(vexa_dtmtz2cnchr);
VEXA_D2C_DECL(vexa_dtstz2cnchr);
VEXA_D2C_DECL(vexa_dbin2cnchr);
VEXA_D2C_DECL(vexa_divYM2cnchr);
VEXA_D2C_DECL(vexa_divDT2cnchr);
VEXA_D2C_DECL(vexa_drd2cnchr);
VEXA_D2C_DECL(vexa_dbfile2cnchr);
VEXA_D2C_EX_DECL(vexa_dchr2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_dint2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_dbint2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_ddec2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_dfloat2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_ddoub2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_ddate2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_dbin2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_divYM2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_divDT2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_drd2cnchr_ex);
VEXA_D2C_EX_DECL(vexa_dbfile2cnchr_ex);

/* Integer targets: single value by source and target. */
#define VEXA_D2C_INT_TARGETS(S)                                                          \
    VEXA_D2C_DECL(vexa_d##S##2cssint); VEXA_D2C_DECL(vexa_d##S##2cusint);              \
    VEXA_D2C_DECL(vexa_d##S##2csint); VEXA_D2C_DECL(vexa_d##S##2cuint);                \
    VEXA_D2C_DECL(vexa_d##S##2cstint); VEXA_D2C_DECL(vexa_d##S##2cutint);              \
    VEXA_D2C_DECL(vexa_d##S##2csbint); VEXA_D2C_DECL(vexa_d##S##2cubint)
VEXA_D2C_INT_TARGETS(chr);
VEXA_D2C_INT_TARGETS(bit);
VEXA_D2C_INT_TARGETS(tint);
VEXA_D2C_INT_TARGETS(sint);
VEXA_D2C_INT_TARGETS(int);
VEXA_D2C_INT_TARGETS(bint);
VEXA_D2C_INT_TARGETS(dec);
VEXA_D2C_INT_TARGETS(float);
VEXA_D2C_INT_TARGETS(doub);
VEXA_D2C_INT_TARGETS(ivYM);
VEXA_D2C_INT_TARGETS(ivDT);
VEXA_D2C_DECL(vexa_dbin2csbint);
VEXA_D2C_DECL(vexa_dbin2cubint);
VEXA_D2C_DECL(vexa_drd2csint);
VEXA_D2C_DECL(vexa_drd2cuint);
VEXA_D2C_DECL(vexa_drd2csbint);
VEXA_D2C_DECL(vexa_drd2cubint);

#define VEXA_D2C_INT_EX_TARGETS(S)                                                          \
    VEXA_D2C_EX_DECL(vexa_d##S##2cssint_ex); VEXA_D2C_EX_DECL(vexa_d##S##2cusint_ex);     \
    VEXA_D2C_EX_DECL(vexa_d##S##2csint_ex); VEXA_D2C_EX_DECL(vexa_d##S##2cuint_ex);       \
    VEXA_D2C_EX_DECL(vexa_d##S##2cstint_ex); VEXA_D2C_EX_DECL(vexa_d##S##2cutint_ex);     \
    VEXA_D2C_EX_DECL(vexa_d##S##2csbint_ex); VEXA_D2C_EX_DECL(vexa_d##S##2cubint_ex)
VEXA_D2C_INT_EX_TARGETS(chr);
VEXA_D2C_INT_EX_TARGETS(int);
VEXA_D2C_INT_EX_TARGETS(bint);
VEXA_D2C_INT_EX_TARGETS(dec);
VEXA_D2C_INT_EX_TARGETS(float);
VEXA_D2C_INT_EX_TARGETS(doub);
VEXA_D2C_INT_EX_TARGETS(ivYM);
VEXA_D2C_INT_EX_TARGETS(ivDT);
VEXA_D2C_EX_DECL(vexa_dtint2cssint_ex);
VEXA_D2C_EX_DECL(vexa_dtint2cstint_ex);
VEXA_D2C_EX_DECL(vexa_dtint2cutint_ex);
VEXA_D2C_EX_DECL(vexa_dsint2cssint_ex);
VEXA_D2C_EX_DECL(vexa_dbin2csbint_ex);
VEXA_D2C_EX_DECL(vexa_dbin2cubint_ex);
VEXA_D2C_EX_DECL(vexa_drd2csint_ex);
VEXA_D2C_EX_DECL(vexa_drd2cuint_ex);
VEXA_D2C_EX_DECL(vexa_drd2csbint_ex);
VEXA_D2C_EX_DECL(vexa_drd2cubint_ex);

/* Block row r as stored: through the slot's row selector when it has one. */
static inline uint32_t
vexa_d2c_phys_row(const bdta3_col* col, uint32_t r)
{
    return col->row_sel != NULL ? col->row_sel[r] : r;
}

/* The interval qualifier (0-12): bits 8-15 of the descriptor's scale word. */
static inline int32_t
vexa_d2c_intv_qua(const vexa_type_desc* type)
{
    return (int32_t)(((uint32_t)type->scale >> 8) & 0xffu);
}

/* Conversion kind of character output for the application (0 none, 1 UTF-8 into
 * the local code page, 2 the server's code page into UTF-8, 4 GB18030 into GBK). */
int32_t vexa_d2c_cnvt_to_app(const vexa_zone_info* ctx);
/* The other vendor's client emulation cuts texts instead of refusing them. */
int32_t vexa_d2c_cuts_text(const vexa_zone_info* ctx);

XQ_EXTERN_C_END

#endif
