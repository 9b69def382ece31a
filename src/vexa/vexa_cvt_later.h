/* Converters of c2d_map that later work fills in; until then each answers VEXA_E_NOT_CONVERTIBLE
 * ("Data type can not be converted"). A converter that lands moves its name from
 * this list to a real definition. */
#ifndef XQ_VEXA_CVT_LATER_H
#define XQ_VEXA_CVT_LATER_H

#include "vexa_msg_codes.h"
#define VEXA_C2D_LATER_LIST(X)                                                                     \
    X(vexa_carr2darr)                                                                              \
    X(vexa_cbin2dbin)                                                                              \
    X(vexa_cbin2dblob)                                                                             \
    X(vexa_cbin2dcls)                                                                              \
    X(vexa_cbin2drd)                                                                               \
    X(vexa_cbin2dtext)                                                                             \
    X(vexa_cbin2dvbin)                                                                             \
    X(vexa_cbit2dtext)                                                                             \
    X(vexa_cchr2dbin)                                                                              \
    X(vexa_cchr2dblob)                                                                             \
    X(vexa_cchr2drd)                                                                               \
    X(vexa_cchr2dtext)                                                                             \
    X(vexa_cchr2dvbin)                                                                             \
    X(vexa_ccls2dblob)                                                                             \
    X(vexa_ccls2dcls)                                                                              \
    X(vexa_cdate2dtext)                                                                            \
    X(vexa_cdoub2dtext)                                                                            \
    X(vexa_cfloat2dtext)                                                                           \
    X(vexa_cinterval2dtext)                                                                        \
    X(vexa_cnum2dtext)                                                                             \
    X(vexa_crec2drec)                                                                              \
    X(vexa_csarr2dsarr)                                                                            \
    X(vexa_csbint2drd)                                                                             \
    X(vexa_csbint2dtext)                                                                           \
    X(vexa_cslong2drd)                                                                             \
    X(vexa_cslong2dtext)                                                                           \
    X(vexa_csshort2dtext)                                                                          \
    X(vexa_cstint2dtext)                                                                           \
    X(vexa_ctm2dtext)                                                                              \
    X(vexa_ctmsp2dtext)                                                                            \
    X(vexa_cubint2drd)                                                                             \
    X(vexa_cubint2dtext)                                                                           \
    X(vexa_culong2drd)                                                                             \
    X(vexa_culong2dtext)                                                                           \
    X(vexa_cushott2dtext)                                                                          \
    X(vexa_cutint2dtext)                                                                           \
    X(vexa_cchr2dbfile)                                                                            \
    X(vexa_cbfile2dbfile)

#endif
