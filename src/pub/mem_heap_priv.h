/* Arena heaps: internal view for diagnostics and tests. */
#ifndef XQ_PUB_MEM_HEAP_PRIV_H
#define XQ_PUB_MEM_HEAP_PRIV_H

#include <stdint.h>

#include "xq/mem.h"

XQ_EXTERN_C_BEGIN

/* Heaps alive among those created while the arena statistics were on, and the
 * bytes of their blocks. */
void mem_heap_info_get(int64_t* n_heaps, int64_t* n_bytes);

/* Gives the calling thread's cached heap blocks back to the OS heap (a thread's
 * cache is also emptied when the thread ends). */
void mem_heap_cache_release(void);

XQ_EXTERN_C_END

#endif
