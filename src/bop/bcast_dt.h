/* The four workers of the precise date-time casts (internal). Each takes the
 * shape of the casts (zone points to the i16 local time zone Z) followed by the
 * rounding flag, the target and source type codes and the date-fill flag:
 *   dtz_to_dt    drops the zone;           dt_to_tz    attaches Z;
 *   dtz_to_tz    keeps the source's zone;  dtz_to_tltz moves the clock time into Z.
 * Rounding to dst_prec happens when the flag is set and dst_prec keeps fewer
 * fraction digits than src_prec. Failures are pushed under the worker's name. */
#ifndef XQ_BOP_BCAST_DT_H
#define XQ_BOP_BCAST_DT_H

#include "xq/bcast.h"

#define BCAST_DECL_PRECISE_WORKER(name)                                                            \
    extern "C" int32_t name(xqenv* env, void* zone, const bdta3_col* src, bdta3_col* dst,          \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,     \
                            uint16_t dst_prec, int32_t round_flag, int32_t* err_arr,               \
                            int16_t* err_cnt, uint16_t dst_type, uint16_t src_type,                \
                            int32_t date_fill)
BCAST_DECL_PRECISE_WORKER(bcast_precise_dtz_to_dt_inner);
BCAST_DECL_PRECISE_WORKER(bcast_precise_dt_to_tz_inner);
BCAST_DECL_PRECISE_WORKER(bcast_precise_dtz_to_tz_inner);
BCAST_DECL_PRECISE_WORKER(bcast_precise_dtz_to_tltz_inner);
#undef BCAST_DECL_PRECISE_WORKER

#endif
