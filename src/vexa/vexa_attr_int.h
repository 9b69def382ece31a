/* What the attribute bodies share: reading a text argument and writing values
 * back into the caller's buffer. */
#ifndef XQ_VEXA_ATTR_INT_H
#define XQ_VEXA_ATTR_INT_H

#include <stdint.h>

#include "vexa_diag.h"
#include "xq/vexa_pub.h"
#include "vexa_msg_codes.h"

extern "C" {

#define VEXA_WARN_OPT_CHANGED VEXA_W_OPTION_CHANGED

/* lo <= v <= hi for a value passed in the value argument. */
static inline bool
vexa_attr_in_range(intptr_t v, intptr_t lo, intptr_t hi)
{
    return v >= lo && v <= hi;
}

/* The byte length of a text argument: len itself, or strlen for VSQL_NTS (-3).
 * -1 for a null text or any other negative length. */
int64_t vexa_attr_text_len(const void* value, int32_t len);
/* Writes the low width bytes (8, 4, 2 or 1) of v into buf and width into
 * *len_out when it is given. */
void vexa_attr_put_int(void* buf, int32_t width, int64_t v, int32_t* len_out);
/* Copies n bytes of text (a zero added) into buf of buf_len bytes, cut to
 * buf_len - 1 with warning VEXA_W_STR_TRUNCATED on diag and result 1 when it does not fit; 0
 * otherwise. *len_out receives n. REQUIRES: buf_len > 0. */
int32_t vexa_attr_put_text(vexa_diag* diag, uint32_t lang, uint32_t code, const char* text,
                           uint32_t n, void* buf, int32_t buf_len, int32_t* len_out);
}

#endif
