/* Private parts of the server-to-application converters: the converter
 * declarations the matrices name, and the small readers they share. */
#ifndef XQ_VEXA_D2C_INT_H
#define XQ_VEXA_D2C_INT_H

#include <stdint.h>

#include "xq/vexa_d2c.h"
#include "xq/xqtime.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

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
#define VEXA_D2C_INT_TARGETS_OF(DECL, S, EX)                                             \
    DECL(vexa_d##S##2cssint##EX); DECL(vexa_d##S##2cusint##EX);                          \
    DECL(vexa_d##S##2csint##EX); DECL(vexa_d##S##2cuint##EX);                            \
    DECL(vexa_d##S##2cstint##EX); DECL(vexa_d##S##2cutint##EX);                          \
    DECL(vexa_d##S##2csbint##EX); DECL(vexa_d##S##2cubint##EX)
#define VEXA_D2C_INT_TARGETS(S) VEXA_D2C_INT_TARGETS_OF(VEXA_D2C_DECL, S, )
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

#define VEXA_D2C_INT_EX_TARGETS(S) VEXA_D2C_INT_TARGETS_OF(VEXA_D2C_EX_DECL, S, _ex)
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

#ifdef __cplusplus
/* The one field of an interval that a single-field qualifier names (qualifiers
 * as vexa_d2c_intv_qua gives them): VEXA_W_SUCCESS with *v set, VEXA_E_NOT_CONVERTIBLE for a two-field
 * qualifier of the family, other for any other qualifier. */
template <typename V>
inline int32_t
vexa_d2c_ym_field(int32_t qua, const ivym& iv, V* v, int32_t other)
{
    switch (qua) {
    case 0: *v = iv.year; return VEXA_CODE_SUCCESS;
    case 2: *v = iv.month; return VEXA_CODE_SUCCESS;
    case 1: return VEXA_D2C_NOT_CONVERTIBLE;
    default: return other;
    }
}

template <typename V>
inline int32_t
vexa_d2c_dt_field(int32_t qua, const ivdt& iv, V* v, int32_t other)
{
    switch (qua) {
    case 3: *v = iv.day; return VEXA_CODE_SUCCESS;
    case 7: *v = iv.hour; return VEXA_CODE_SUCCESS;
    case 10: *v = iv.minute; return VEXA_CODE_SUCCESS;
    case 12: *v = iv.second; return VEXA_CODE_SUCCESS;
    case 4: case 5: case 6: case 8: case 9: case 11: return VEXA_D2C_NOT_CONVERTIBLE;
    default: return other;
    }
}
#endif

#endif
