// Stand-ins for the converters of c2d_map that are not built yet.
#include "vexa_cvt_int.h"
#include "vexa_cvt_later.h"

extern "C" {

#define VEXA_C2D_LATER_DEF(name)                                                                   \
    int32_t name(const void*, int64_t, void*, uint64_t, const vexa_type_desc*, vexa_zone_info*,    \
                 uint64_t*, uint64_t*, uint64_t*)                                                  \
    {                                                                                              \
        return VEXA_CODE_NOT_CONVERTIBLE;                                                          \
    }
VEXA_C2D_LATER_LIST(VEXA_C2D_LATER_DEF)
#undef VEXA_C2D_LATER_DEF

}  // extern "C"
