// The extern "C" names of the date-time and interval converters, and their cells.
//
// c2d_map names these converters; vexa_dt_c2d_get hands out the same code by
// cell.
#include "vexa_dt_c2d_int.h"

extern "C" {

#define VEXA_DT_NAMED(name)                                                                        \
    VEXA_C2D_DECL(name)                                                                            \
    {                                                                                              \
        return vexa_dt::name(src, src_len, dst, dst_size, type, ctx, written, consumed,            \
                             src_total);                                                           \
    }
VEXA_DT_C2D_NAMES(VEXA_DT_NAMED)
#undef VEXA_DT_NAMED

vexa_c2d_fn
vexa_dt_c2d_get(int32_t c_type, int32_t col)
{
#define VEXA_DT_CELL(name, row, column)                                                            \
    if (c_type == (row) && col == (column)) {                                                      \
        return vexa_dt::name;                                                                      \
    }
    VEXA_DT_C2D_CELLS(VEXA_DT_CELL)
#undef VEXA_DT_CELL
    return nullptr;
}

}  // extern "C"
