/* Tables and steps of the shortest floating-point text. */
#ifndef XQ_CALC_DBL_RYU_PRIV_H
#define XQ_CALC_DBL_RYU_PRIV_H

#include <stdint.h>

#include "xq/export.h"

/* Declares the multipliers, low word first, with which the shortest-digit search scales a
   mantissa, and the digit pairs the text writer copies out. */
#define DBL_POW5_INV_BITCOUNT 125
#define DBL_POW5_BITCOUNT 125
#define DBL_POW5_INV_TABLE_SIZE 342
#define DBL_POW5_TABLE_SIZE 326

XQ_EXTERN_C_BEGIN

extern const uint64_t dbl_pow5_inv_split[DBL_POW5_INV_TABLE_SIZE][2];
extern const uint64_t dbl_pow5_split[DBL_POW5_TABLE_SIZE][2];
/* "00" "01" ... "99". */
extern const char dbl_digit_table[200];

XQ_EXTERN_C_END

#endif
