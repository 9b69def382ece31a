/* A host's field walker over the stored-record layout, for host slots 10, 11 and 12:
 * fixed columns at the data offset plus their fixed offset, variable fields walked
 * by their prefixes from the end of the fixed part (positions in record order,
 * identity position map). Counts its searches so that tests can see the cache work.
 * Header-only: tests, benchmarks and fuzz targets install it with install(). */
#ifndef DTA_TEST_REC_WALKER_H
#define DTA_TEST_REC_WALKER_H

#include <stdint.h>

#include "xq/dta.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

namespace rec_walker {

struct Counts {
    int from_start = 0;
    int from_cache = 0;
};
inline Counts g_counts;
/* The record's bytes, so that a damaged record is never walked past its end. */
inline uint32_t g_rec_size = 0xFFFFFFFFu;

inline uint16_t
fixed_part(const ndct_table* d)
{
    uint16_t n = 0;
    for (uint16_t i = 0; i < d->first_var_pos && i < d->n_cols; i++) {
        n = (uint16_t)(n + ntype_get_internal_len(&d->cols[i].type));
    }
    return n;
}

/* Variable positions from position `from` at byte offset `at` up to f. */
inline const uint8_t*
walk(const ndct_table* d, const uint8_t* rec, uint16_t from, uint32_t at, uint16_t f, uint16_t* off,
     uint16_t* len, uint16_t* stored)
{
    uint32_t end = nrec_get_len_low(rec);
    if (end > g_rec_size) {
        end = g_rec_size;
    }
    for (uint16_t pos = from; pos < d->n_cols; pos++) {
        if (nrec_get_nth_ctl_bit_value(rec, pos) == 3) {
            if (pos == f) {
                *len = 0xFFFE;
                return rec;
            }
            continue;
        }
        uint16_t pre = 0;
        uint16_t n = 0;
        if (at >= end || nrec_get_var_alen_chk(rec + at, end - at, &n, &pre) != 0) {
            return nullptr;
        }
        if (pos == f) {
            if (off != nullptr) {
                *off = (uint16_t)at;
            }
            *len = n;
            *stored = (uint16_t)(pre + n);
            return rec + at + pre;
        }
        at += pre + n;
    }
    return nullptr;
}

inline const uint8_t*
slot10(xqenv*, const ndct_table* d, const uint8_t* rec, uint16_t f, uint8_t*, uint16_t* len,
       uint32_t* flag)
{
    *flag = 0;
    if (d->cols[f].fixed_offset == -1) {
        uint16_t stored = 0;
        return walk(d, rec, d->first_var_pos, nrec_get_data_offset(d->n_rec_pos) + fixed_part(d), f,
                    nullptr, len, &stored);
    }
    if (nrec_get_nth_ctl_bit_value(rec, f) == 3) {
        *len = 0xFFFE;
        return rec;
    }
    *len = (uint16_t)ntype_get_internal_len(&d->cols[f].type);
    uint32_t at = nrec_get_data_offset(d->n_rec_pos) + (uint32_t)d->cols[f].fixed_offset;
    uint32_t end = nrec_get_len_low(rec) < g_rec_size ? nrec_get_len_low(rec) : g_rec_size;
    if (at + *len > end) {
        return nullptr;
    }
    return rec + at;
}

inline const uint8_t*
slot11(xqenv* env, const ndct_table* d, const uint8_t* rec, uint16_t f, uint8_t* buf, uint16_t* off,
       uint16_t* len, uint16_t* stored, uint32_t* flag, int32_t)
{
    if (d->cols[f].fixed_offset != -1) {
        return slot10(env, d, rec, f, buf, len, flag);
    }
    g_counts.from_start++;
    *flag = 0;
    return walk(d, rec, d->first_var_pos, nrec_get_data_offset(d->n_rec_pos) + fixed_part(d), f,
                off, len, stored);
}

inline const uint8_t*
slot12(xqenv*, const ndct_table* d, const uint8_t* rec, uint16_t f, uint8_t*, uint16_t* len,
       uint16_t cfld, uint16_t coff, uint16_t cstored, uint16_t* off, uint16_t* stored,
       uint32_t* flag, int32_t)
{
    g_counts.from_cache++;
    *flag = 0;
    return walk(d, rec, (uint16_t)(cfld + 1), (uint32_t)coff + cstored, f, off, len, stored);
}

inline void
install()
{
    global_dta_hook[DTA_HOOK_FLD_FIXED] = (dta_hook_fn)slot10;
    global_dta_hook[DTA_HOOK_FLD_AFTER] = (dta_hook_fn)slot11;
    global_dta_hook[DTA_HOOK_FLD_FROM] = (dta_hook_fn)slot12;
    g_counts = Counts{};
}

}  // namespace rec_walker

#endif
