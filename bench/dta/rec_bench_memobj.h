/* The memory object of the record benchmarks: plain malloc and free, so that the
 * figures show the record code and not an arena. */
#ifndef XQ_BENCH_REC_BENCH_MEMOBJ_H
#define XQ_BENCH_REC_BENCH_MEMOBJ_H

#include <stdlib.h>
#include <string.h>

#include "xq/mem.h"

namespace recbench {

inline void*
b_alloc(xqenv*, void*, size_t size, const char*, int32_t)
{
    return malloc(size);
}

inline void
b_free(xqenv*, void*, void* p)
{
    free(p);
}

inline rt_memobj
malloc_memobj()
{
    rt_memobj m;
    memset(&m, 0, sizeof m);
    m.alloc_fn = b_alloc;
    m.free_fn = b_free;
    m.ctx = &m;
    return m;
}

}  // namespace recbench

#endif
