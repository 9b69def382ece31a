/* Digit collection shared by the text-to-double readers: the readers keep their
 * own grammar and codes, and the value comes from one correctly rounded
 * conversion of the collected digits. */
#ifndef XQ_CALC_DBL_DIGITS_H
#define XQ_CALC_DBL_DIGITS_H

#include <stdint.h>

#include "dbl_pow5_128.h"

/* More significant digits than this cannot change a correctly rounded double;
 * later ones only count as a non-zero tail. */
#define DBL_DIGITS_KEPT 780

typedef struct dbl_digits {
    char d[DBL_DIGITS_KEPT + 2];
    int32_t n; /* digits kept in d */
    int64_t sig; /* significant digits seen, the first non-zero one on */
    int64_t dexp; /* decimal exponent of the last kept digit */
    int32_t sticky; /* a dropped digit was not zero */
    uint64_t w; /* the first DBL_DIGITS_WORD kept digits as an integer */
} dbl_digits;

/* Kept digits that always fit in the 64-bit word. */
#define DBL_DIGITS_WORD 19

static inline void
dbl_digits_init(dbl_digits* g)
{
    g->n = 0;
    g->sig = 0;
    g->dexp = 0;
    g->sticky = 0;
    g->w = 0;
}

/* One mantissa digit ('0'..'9'); after_point when it follows the decimal character. */
static inline void
dbl_digits_add(dbl_digits* g, char c, int after_point)
{
    if (g->sig == 0 && c == '0') {
        g->dexp -= after_point;
        return;
    }
    g->sig++;
    if (g->n < DBL_DIGITS_KEPT) {
        if (g->n < DBL_DIGITS_WORD) {
            g->w = g->w * 10 + (uint64_t)(c - '0');
        }
        g->d[g->n++] = c;
        g->dexp -= after_point;
        return;
    }
    if (c != '0') {
        g->sticky = 1;
    }
    g->dexp += !after_point;
}

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the digits read as one integer (point ignored) lie beyond the double
 * range: the mantissa accumulation of these readers overflows there. */
int dbl_digits_mantissa_overflows(const dbl_digits* g);
/* The correctly rounded value of digits x 10^exp10 with the sign. */
double dbl_digits_value(const dbl_digits* g, int negative, int64_t exp10);

#ifdef __cplusplus
}
#endif

#endif
