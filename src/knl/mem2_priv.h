/* Pools: internal view shared by the pool sources, the arena heaps and the memory
 * objects. */
#ifndef XQ_KNL_MEM2_PRIV_H
#define XQ_KNL_MEM2_PRIV_H

#include <stddef.h>
#include <stdint.h>

#include "xq/mem.h"

XQ_EXTERN_C_BEGIN

/* Number of process-wide shared pools. */
#define MEM2_SHARE_POOL_N 8

/* What a pool holds, for diagnostics and tests. */
typedef struct mem2_pool_stat {
    size_t reserved; /* bytes counted against the limit (chunks and large blocks) */
    size_t limit; /* SIZE_MAX when unlimited */
    uint32_t n_chunks;
    uint32_t n_live; /* blocks handed out and not given back (for a shared pool,
                       * also those waiting in a thread's cache) */
} mem2_pool_stat;

void mem2_pool_get_stat(mem2_pool* pool, mem2_pool_stat* stat);
/* The name the pool was created with. */
const char* mem2_pool_get_name(const mem2_pool* pool);
/* The pool the calling thread's shared-pool operations use. */
mem2_pool* mem2_share_pool_of_thread(void);
/* Source file and line recorded for a live block; 0 when it is not one. */
int32_t mem2_blk_get_flinfo(const void* block, const char** file, int32_t* line);

XQ_EXTERN_C_END

#endif
