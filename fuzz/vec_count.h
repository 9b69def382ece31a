// The counting memory object of the vector fuzz targets: every block is its own
// C-heap block and the live count shows a leak once an input is done.
#ifndef FUZZ_VEC_COUNT_H
#define FUZZ_VEC_COUNT_H

#include <stdint.h>
#include <stdlib.h>

#include "xq/err.h"

namespace {

struct Count {
    int64_t live = 0;
};

void*
count_alloc(xqenv*, void* ctx, size_t size, const char*, int32_t)
{
    static_cast<Count*>(ctx)->live++;
    return malloc(size == 0 ? 1 : size);
}

void
count_free(xqenv*, void* ctx, void* block)
{
    static_cast<Count*>(ctx)->live--;
    free(block);
}

}  // namespace

#endif
