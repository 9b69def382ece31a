/* Converters of c2d_map that later work fills in; until then each answers VEXA_E_NOT_CONVERTIBLE
 * ("Data type can not be converted"). A converter that lands moves its name from
 * this list to a real definition. */
#ifndef XQ_VEXA_CVT_LATER_H
#define XQ_VEXA_CVT_LATER_H

#include "vexa_msg_codes.h"
#define VEXA_C2D_LATER_LIST(X)                                                                     \
    X(vexa_carr2darr)                                                                              \
    X(vexa_cbin2dcls)                                                                              \
    X(vexa_cbin2drd)                                                                               \
    X(vexa_cchr2drd)                                                                               \
    X(vexa_ccls2dcls)                                                                              \
    X(vexa_crec2drec)                                                                              \
    X(vexa_csarr2dsarr)                                                                            \
    X(vexa_csbint2drd)                                                                             \
    X(vexa_cslong2drd)                                                                             \
    X(vexa_cubint2drd)                                                                             \
    X(vexa_culong2drd)                                                                             \
    X(vexa_cchr2dbfile)                                                                            \
    X(vexa_cbfile2dbfile)

#endif
