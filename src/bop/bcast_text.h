/* Text results shared by the casts from numbers into character and LOB text. */
#ifndef XQ_BOP_BCAST_TEXT_H
#define XQ_BOP_BCAST_TEXT_H

#include <stdint.h>

#include "xq/bcast.h"

/* A VARCHAR target of dst_len characters (0: no limit): a longer text is cut to
 * dst_len under compatible mode 4 and fails with too_long otherwise; precision word
 * 8 pads a shorter text to dst_len with counted blanks. 0, too_long or the store's
 * code (-503). */
extern "C" int32_t bcast_store_varchar_text(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t row,
                                            const char* text, int32_t len, uint16_t dst_len,
                                            uint16_t dst_prec, int32_t mode, int32_t too_long);
/* Stores text as an in-row LOB value (the 47-byte LOB head, then the text); the
 * scratch value is given back before returning. 0 or -503. */
extern "C" int32_t bcast_store_lob_text(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t row,
                                        const char* text, uint32_t len);

#endif
