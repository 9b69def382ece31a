/* General utilities shared by every program of the product. */
#ifndef XQ_UTL_H
#define XQ_UTL_H

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

/* Product version text to number: an optional leading "V", then four dot-separated
 * decimal numbers a.b.c.d with d ended by "-" (a, b, c below 100, d below 10000).
 * Returns a << 24 | b << 16 | c << 8 | (d & 0xFF), or 0 for any other form. */
XQ_API uint32_t utl_version_to_number(const char* text);

XQ_EXTERN_C_END

#endif
