// The date-time and interval converters of the application-to-server direction,
// by the cell of c2d_map they fill.
#ifndef XQ_VEXA_DT_C2D_INT_H
#define XQ_VEXA_DT_C2D_INT_H

#include "vexa_dt_cvt_int.h"

// X(name, C type, matrix column); one line per cell.
// clang-format off
#define VEXA_DT_C2D_CELLS(X)                                                                 \
    X(vexa_cchr2ddate, 0, 14) X(vexa_cchr2dtm, 0, 15) X(vexa_cchr2ddt, 0, 16)                 \
    X(vexa_cchr2divYM, 0, 20) X(vexa_cchr2divDT, 0, 21) X(vexa_cchr2dtmtz, 0, 22)             \
    X(vexa_cchr2dtstz, 0, 23)                                                                \
    X(vexa_csshort2divYM, 1, 20) X(vexa_csshort2divDT, 1, 21)                                \
    X(vexa_cushort2divYM, 2, 20) X(vexa_cushort2divDT, 2, 21)                                \
    X(vexa_cslong2divYM, 3, 20) X(vexa_cslong2divDT, 3, 21)                                  \
    X(vexa_culong2divYM, 4, 20) X(vexa_culong2divDT, 4, 21)                                  \
    X(vexa_cstint2divYM, 8, 20) X(vexa_cstint2divDT, 8, 21)                                  \
    X(vexa_cutint2divYM, 9, 20) X(vexa_cutint2divDT, 9, 21)                                  \
    X(vexa_csbint2divYM, 10, 20) X(vexa_csbint2divDT, 10, 21)                                \
    X(vexa_cubint2divYM, 11, 20) X(vexa_cubint2divDT, 11, 21)                                \
    X(vexa_cbin2ddate, 12, 14) X(vexa_cbin2dtm, 12, 15) X(vexa_cbin2ddt, 12, 16)              \
    X(vexa_cdate2ddate, 13, 14) X(vexa_cdate2ddt, 13, 16)                                     \
    X(vexa_ctm2dtm, 14, 15) X(vexa_ctm2ddt, 14, 16) X(vexa_ctm2dtmtz, 14, 22)                 \
    X(vexa_ctm2dtstz, 14, 23)                                                                \
    X(vexa_ctmsp2ddate, 15, 14) X(vexa_ctmsp2dtm, 15, 15) X(vexa_ctmsp2ddt, 15, 16)           \
    X(vexa_ctmsp2dtmtz, 15, 22) X(vexa_ctmsp2dtstz, 15, 23)                                  \
    X(vexa_civY2divYM, 17, 20) X(vexa_civM2divYM, 18, 20) X(vexa_civD2divDT, 19, 21)          \
    X(vexa_civH2divDT, 20, 21) X(vexa_civMI2divDT, 21, 21) X(vexa_civS2divDT, 22, 21)         \
    X(vexa_civYM2divYM, 23, 20) X(vexa_civDH2divDT, 24, 21) X(vexa_civDMI2divDT, 25, 21)      \
    X(vexa_civDS2divDT, 26, 21) X(vexa_civHMI2divDT, 27, 21) X(vexa_civHS2divDT, 28, 21)      \
    X(vexa_civMIS2divDT, 29, 21)                                                             \
    X(vexa_cdate2ddate, 30, 14) X(vexa_ctm2dtm, 30, 15) X(vexa_ctmsp2ddt, 30, 16)             \
    X(vexa_civYM2divYM, 30, 20) X(vexa_cchr2dtmtz, 30, 22) X(vexa_cchr2dtstz, 30, 23)
// clang-format on

// The bodies; the extern "C" names forward to them (see vexa_dt_c2d_map.cpp).
namespace vexa_dt {
// Declares the converters from the name list VEXA_DT_C2D_NAMES, not from the cells above. The
// cells cannot serve for this directly, as one converter may fill several: vexa_cdate2ddate stands
// at C type 13 and again at 30. A cell with a new converter name therefore needs that name in the
// list too, and a body in this namespace with the common converter signature. C type 30 reuses
// bodies by column: structures for 14, 15, 16 and 20, but the text converters for the zone kinds
// 22 and 23.
VEXA_DT_C2D_NAMES(VEXA_DT_C2D_DECL_ONE)
}  // namespace vexa_dt

#endif
