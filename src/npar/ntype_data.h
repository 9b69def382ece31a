/* The descriptor of a value held in a data operand. */
#ifndef XQ_NPAR_NTYPE_DATA_H
#define XQ_NPAR_NTYPE_DATA_H

#include <stdint.h>

#include "xq/dta.h"
#include "xq/ntype.h"

XQ_EXTERN_C_BEGIN

/* Clears out and fills it for code: the code's default length (codes 0-28, else 0)
 * and the prec the operand's value carries. A decimal (9, 24, 25) takes the value's
 * precision and scale as len and prec, and without a value becomes an unsized DEC;
 * TIME keeps 0, TIMESTAMP (16, 26) gets 6, intervals (20, 21) the value's prec word,
 * 0x126 or 0x626 without a value. dop may be null (no value). */
void ntype_get_data_ntype(int32_t code, const dop_data* dop, ntype* out);

XQ_EXTERN_C_END

#endif
