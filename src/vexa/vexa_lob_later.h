/* The call the UTF-16 entry points make into the object-description work, with
 * its final signature. Until that work lands no object descriptor holds a type:
 * it answers -1 with VEXA_E_HANDLE_STATUS ("Invalid handle status") on the handle,
 * or -2 for an invalid one. */
#ifndef XQ_VEXA_LOB_LATER_H
#define XQ_VEXA_LOB_LATER_H

#include <stdint.h>
#include "vexa_msg_codes.h"

extern "C" {

/* Attribute id of field field_no of an object descriptor into buf (texts cut to
 * buf_len - 1 bytes and terminated, full length to len_out). 0, 1, -1, -2. */
int32_t vexa_get_obj_desc_attr_inner(void* objdesc, uint32_t field_no, uint16_t id, void* buf,
                                     uint32_t buf_len, int64_t* len_out);
}

#endif
