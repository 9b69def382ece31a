/* Internal helpers of the utility sources; not exported. */
#ifndef XQ_PUB_UTL_PRIV_H
#define XQ_PUB_UTL_PRIV_H

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

/* Reads one decimal part of a version text starting at *pos, advancing *pos past
 * the digits. Returns the value, or -1 when there is no digit or the value reaches
 * limit. */
int64_t utl_version_read_part(const char* text, uint32_t* pos, int64_t limit);

XQ_EXTERN_C_END

#endif
