/* The powers of ten a 64-bit word holds, 10^0 to 10^19, for the routines that
 * count or scale decimal digits in binary words. */
#ifndef XQ_CALC_CALC_POW10_H
#define XQ_CALC_CALC_POW10_H

#include <stdint.h>

/* The index is the exponent, and 19 is the last one because 10^20 exceeds 2^64 - 1. A digit count
   can estimate from the bit length and correct with one comparison: 999 and 1000 both have 10
   bits, which gives the estimate 3, and comparing with entry 3 leaves 999 at 3 digits and raises
   1000 to 4. A full 64-bit value gives the estimate 19, still inside the table. */
inline constexpr uint64_t calc_pow10_u64[20] = {1ull,
                                                10ull,
                                                100ull,
                                                1000ull,
                                                10000ull,
                                                100000ull,
                                                1000000ull,
                                                10000000ull,
                                                100000000ull,
                                                1000000000ull,
                                                10000000000ull,
                                                100000000000ull,
                                                1000000000000ull,
                                                10000000000000ull,
                                                100000000000000ull,
                                                1000000000000000ull,
                                                10000000000000000ull,
                                                100000000000000000ull,
                                                1000000000000000000ull,
                                                10000000000000000000ull};

#endif
