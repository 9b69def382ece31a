/* Internal: the column-data pool's creation steps, with the memory-object maker
 * passed in so that a failing maker can be given. */
#ifndef XQ_BDTA3_POOL_PRIV_H
#define XQ_BDTA3_POOL_PRIV_H

#include <stdint.h>

#include "xq/bdta3.h"

extern "C" {

/* Makes the pool's memory object of size bytes first and extension blocks. */
typedef rt_memobj* (*bdta3_pool_memobj_fn)(xqenv* env, rt_memobj* parent, size_t size);

/* One attempt at size bytes, then (halve) at half the size while the previous size
 * was above 1 MiB; null for size 0 or above MEM_ALLOC_MAX. */
bdta3_coldata_pool* bdta3_coldata_pool_create_with(xqenv* env, rt_memobj* parent, int32_t no_mutex,
                                                   uint64_t size, int32_t sized, int32_t halve,
                                                   bdta3_pool_memobj_fn create);
}

#endif
