/* Internal: the packed store of one cell, shared by the record writer and the
 * record-length calculation so that both measure a field the same way. */
#ifndef XQ_BDTA3_NREC_PRIV_H
#define XQ_BDTA3_NREC_PRIV_H

#include "xq/bdta3.h"

extern "C" {

/* The bytes a packed column stores for a non-NULL cell into out and their control
 * value; bitmap says that the column is an index bitmap. REQUIRES: out holds three
 * times the value's bound. */
int32_t bdta3_packed_field(xqenv* env, rt_memobj* m, void* cell, const ntype* t,
                           const uint32_t* fixed_flags, uint16_t col, int32_t bitmap, uint8_t* out,
                           uint32_t* len, uint8_t* ctl);
}

#endif
