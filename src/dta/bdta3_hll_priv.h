/* The rank of a register update, for the statistics registers and their tests. */
#ifndef XQ_BDTA3_HLL_PRIV_H
#define XQ_BDTA3_HLL_PRIV_H

#include <stdint.h>

/* 1 + the trailing zero bits of hash >> 8, at most 57. */
static inline uint8_t
bdta3_hll_rank(uint64_t hash)
{
    uint64_t rest = hash >> 8;
    return rest == 0 ? 57 : (uint8_t)(1 + __builtin_ctzll(rest));
}

#endif
