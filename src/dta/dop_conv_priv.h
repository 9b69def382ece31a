/* Internal: the bounded readers behind the exported flat-form readers. Each takes
 * the bytes available at the form and never reads past them: a form that does not
 * fit gives *code -838 and 0 consumed, with nothing left allocated. */
#ifndef XQ_DOP_CONV_PRIV_H
#define XQ_DOP_CONV_PRIV_H

#include <stdint.h>

#include "xq/dta.h"

extern "C" {

uint32_t dop_data_unpack_low(xqenv* env, rt_memobj* m, const uint8_t* bytes, uint32_t avail,
                             dop_data** out, int32_t* code);
uint32_t dop_data_unpack_with_lob_phy_rec_low(xqenv* env, rt_memobj* m, const uint8_t* bytes,
                                              uint32_t avail, dop_data** out, int32_t* code);
uint32_t dop_data_unpack_simple_low(xqenv* env, rt_memobj* m, const uint8_t* bytes, uint32_t avail,
                                    uint16_t type, dop_data* d, int32_t* code);
}

#endif
