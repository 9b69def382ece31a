// The extern "C" names of the date-time and interval converters, and their cells.
//
// c2d_map names these converters; vexa_dt_c2d_get hands out the same code by
// cell.
#include "vexa_dt_c2d_int.h"

extern "C" {

#define VEXA_DT_NAMED(name)                                                                  \
    int32_t name(const void* src, int64_t src_len, void* dst, uint64_t dst_size,            \
                 const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,        \
                 uint64_t* consumed, uint64_t* src_total)                                   \
    {                                                                                       \
        return vexa_dt::name(src, src_len, dst, dst_size, type, ctx, written, consumed,    \
                             src_total);                                                    \
    }
VEXA_DT_NAMED(vexa_cchr2ddate)
VEXA_DT_NAMED(vexa_cchr2dtm)
VEXA_DT_NAMED(vexa_cchr2ddt)
VEXA_DT_NAMED(vexa_cchr2dtmtz)
VEXA_DT_NAMED(vexa_cchr2dtstz)
VEXA_DT_NAMED(vexa_cbin2ddate)
VEXA_DT_NAMED(vexa_cbin2dtm)
VEXA_DT_NAMED(vexa_cbin2ddt)
VEXA_DT_NAMED(vexa_cdate2ddate)
VEXA_DT_NAMED(vexa_cdate2ddt)
VEXA_DT_NAMED(vexa_ctm2dtm)
VEXA_DT_NAMED(vexa_ctm2ddt)
VEXA_DT_NAMED(vexa_ctm2dtmtz)
VEXA_DT_NAMED(vexa_ctm2dtstz)
VEXA_DT_NAMED(vexa_ctmsp2ddate)
VEXA_DT_NAMED(vexa_ctmsp2dtm)
VEXA_DT_NAMED(vexa_ctmsp2ddt)
VEXA_DT_NAMED(vexa_ctmsp2dtmtz)
VEXA_DT_NAMED(vexa_ctmsp2dtstz)
VEXA_DT_NAMED(vexa_cchr2divYM)
VEXA_DT_NAMED(vexa_cchr2divDT)
VEXA_DT_NAMED(vexa_csshort2divYM)
VEXA_DT_NAMED(vexa_cushort2divYM)
VEXA_DT_NAMED(vexa_cslong2divYM)
VEXA_DT_NAMED(vexa_culong2divYM)
VEXA_DT_NAMED(vexa_cstint2divYM)
VEXA_DT_NAMED(vexa_cutint2divYM)
VEXA_DT_NAMED(vexa_csbint2divYM)
VEXA_DT_NAMED(vexa_cubint2divYM)
VEXA_DT_NAMED(vexa_csshort2divDT)
VEXA_DT_NAMED(vexa_cushort2divDT)
VEXA_DT_NAMED(vexa_cslong2divDT)
VEXA_DT_NAMED(vexa_culong2divDT)
VEXA_DT_NAMED(vexa_cstint2divDT)
VEXA_DT_NAMED(vexa_cutint2divDT)
VEXA_DT_NAMED(vexa_csbint2divDT)
VEXA_DT_NAMED(vexa_cubint2divDT)
VEXA_DT_NAMED(vexa_civY2divYM)
VEXA_DT_NAMED(vexa_civM2divYM)
VEXA_DT_NAMED(vexa_civYM2divYM)
VEXA_DT_NAMED(vexa_civD2divDT)
VEXA_DT_NAMED(vexa_civH2divDT)
VEXA_DT_NAMED(vexa_civMI2divDT)
VEXA_DT_NAMED(vexa_civS2divDT)
VEXA_DT_NAMED(vexa_civDH2divDT)
VEXA_DT_NAMED(vexa_civDMI2divDT)
VEXA_DT_NAMED(vexa_civDS2divDT)
VEXA_DT_NAMED(vexa_civHMI2divDT)
VEXA_DT_NAMED(vexa_civHS2divDT)
VEXA_DT_NAMED(vexa_civMIS2divDT)
#undef VEXA_DT_NAMED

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
