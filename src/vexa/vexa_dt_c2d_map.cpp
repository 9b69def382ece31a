// The extern "C" names of the date-time and interval converters, and their cells.
//
// c2d_map still names the -70008 stand-ins of vexa_cvt_later.cpp for these cells,
// so the names here are weak: the stand-ins win the link until the matrix sees
// xq/vexa_dt_cvt.h and the stand-in lines go. vexa_dt_c2d_get hands out the real
// converters by cell meanwhile.
#include "vexa_dt_c2d_int.h"

extern "C" {

#define VEXA_DT_WEAK(name)                                                                  \
    __attribute__((weak)) int32_t name(const void* src, int64_t src_len, void* dst,         \
                                       uint64_t dst_size, const vexa_type_desc* type,       \
                                       vexa_zone_info* ctx, uint64_t* written,              \
                                       uint64_t* consumed, uint64_t* src_total)             \
    {                                                                                       \
        return vexa_dt::name(src, src_len, dst, dst_size, type, ctx, written, consumed,    \
                             src_total);                                                    \
    }
VEXA_DT_WEAK(vexa_cchr2ddate)
VEXA_DT_WEAK(vexa_cchr2dtm)
VEXA_DT_WEAK(vexa_cchr2ddt)
VEXA_DT_WEAK(vexa_cchr2dtmtz)
VEXA_DT_WEAK(vexa_cchr2dtstz)
VEXA_DT_WEAK(vexa_cbin2ddate)
VEXA_DT_WEAK(vexa_cbin2dtm)
VEXA_DT_WEAK(vexa_cbin2ddt)
VEXA_DT_WEAK(vexa_cdate2ddate)
VEXA_DT_WEAK(vexa_cdate2ddt)
VEXA_DT_WEAK(vexa_ctm2dtm)
VEXA_DT_WEAK(vexa_ctm2ddt)
VEXA_DT_WEAK(vexa_ctm2dtmtz)
VEXA_DT_WEAK(vexa_ctm2dtstz)
VEXA_DT_WEAK(vexa_ctmsp2ddate)
VEXA_DT_WEAK(vexa_ctmsp2dtm)
VEXA_DT_WEAK(vexa_ctmsp2ddt)
VEXA_DT_WEAK(vexa_ctmsp2dtmtz)
VEXA_DT_WEAK(vexa_ctmsp2dtstz)
VEXA_DT_WEAK(vexa_cchr2divYM)
VEXA_DT_WEAK(vexa_cchr2divDT)
VEXA_DT_WEAK(vexa_csshort2divYM)
VEXA_DT_WEAK(vexa_cushort2divYM)
VEXA_DT_WEAK(vexa_cslong2divYM)
VEXA_DT_WEAK(vexa_culong2divYM)
VEXA_DT_WEAK(vexa_cstint2divYM)
VEXA_DT_WEAK(vexa_cutint2divYM)
VEXA_DT_WEAK(vexa_csbint2divYM)
VEXA_DT_WEAK(vexa_cubint2divYM)
VEXA_DT_WEAK(vexa_csshort2divDT)
VEXA_DT_WEAK(vexa_cushort2divDT)
VEXA_DT_WEAK(vexa_cslong2divDT)
VEXA_DT_WEAK(vexa_culong2divDT)
VEXA_DT_WEAK(vexa_cstint2divDT)
VEXA_DT_WEAK(vexa_cutint2divDT)
VEXA_DT_WEAK(vexa_csbint2divDT)
VEXA_DT_WEAK(vexa_cubint2divDT)
VEXA_DT_WEAK(vexa_civY2divYM)
VEXA_DT_WEAK(vexa_civM2divYM)
VEXA_DT_WEAK(vexa_civYM2divYM)
VEXA_DT_WEAK(vexa_civD2divDT)
VEXA_DT_WEAK(vexa_civH2divDT)
VEXA_DT_WEAK(vexa_civMI2divDT)
VEXA_DT_WEAK(vexa_civS2divDT)
VEXA_DT_WEAK(vexa_civDH2divDT)
VEXA_DT_WEAK(vexa_civDMI2divDT)
VEXA_DT_WEAK(vexa_civDS2divDT)
VEXA_DT_WEAK(vexa_civHMI2divDT)
VEXA_DT_WEAK(vexa_civHS2divDT)
VEXA_DT_WEAK(vexa_civMIS2divDT)
#undef VEXA_DT_WEAK

vexa_c2d_fn
vexa_dt_c2d_get(int32_t c_type, int32_t col)
{
#define VEXA_DT_CELL(name, row, column)                                                     \
    if (c_type == (row) && col == (column)) {                                               \
        return vexa_dt::name;                                                               \
    }
    VEXA_DT_C2D_CELLS(VEXA_DT_CELL)
#undef VEXA_DT_CELL
    return nullptr;
}

}  // extern "C"
