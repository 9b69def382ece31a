/* Powers of five at 128 bits, for the decimal-digits-to-double conversion. */
#ifndef XQ_CALC_DBL_POW5_128_H
#define XQ_CALC_DBL_POW5_128_H

#include <stdint.h>

#include "xq/export.h"

#define DBL_POW5_128_SMALLEST (-342)
#define DBL_POW5_128_LARGEST 308
#define DBL_POW5_128_COUNT (DBL_POW5_128_LARGEST - DBL_POW5_128_SMALLEST + 1)

XQ_EXTERN_C_BEGIN

/* Entry q - DBL_POW5_128_SMALLEST is 5^q as {high, low} (see the generator). */
extern const uint64_t dbl_pow5_128[DBL_POW5_128_COUNT][2];

XQ_EXTERN_C_END

#endif
