// Allocation wrappers of the lexer: each names this file and line for the heap's
// allocation records.
#include <string.h>

#include "xq/clex.h"
#include "xq/mem.h"

// Gives the lexer memory from two sources: a mem_heap, which hands out blocks with no call here to
// return a single one, and an rt_memobj, which is reached through its own function pointers and
// takes blocks back one by one. Heap or memobj must be created first and passed to the later
// calls.
#define CLEX_HEAP_FIRST_BLOCK 256u

extern "C" mem_heap*
clex_mem_heap_create(xqenv* env)
{
    return mem_heap_create_low(env, nullptr, nullptr, CLEX_HEAP_FIRST_BLOCK, nullptr, __FILE__,
                               __LINE__, 0);
}

extern "C" mem_heap*
clex_mem_heap_create_fast(xqenv* env, size_t size, void* block)
{
    return mem_heap_create_low2(env, nullptr, nullptr, size, block, __FILE__, __LINE__, 0,
                                MEM_HEAP_FLAG_DEFAULT);
}

extern "C" void*
clex_mem_heap_alloc(xqenv* env, mem_heap* heap, size_t size)
{
    return mem_heap_alloc_low(env, heap, size, 0, __FILE__, __LINE__);
}

extern "C" char*
clex_mem_heap_strdup(xqenv* env, mem_heap* heap, const char* text)
{
    // Null comes back for null text as well as for a failed allocation, so a caller that must tell
    // them apart checks text first.
    if (text == nullptr) {
        return nullptr;
    }
    size_t n = strlen(text);
    // The extra byte is for the NUL, which the memcpy brings along.
    char* copy = static_cast<char*>(mem_heap_alloc_low(env, heap, n + 1, 0, __FILE__, __LINE__));
    if (copy != nullptr) {
        memcpy(copy, text, n + 1);
    }
    return copy;
}

extern "C" void
clex_mem_heap_free(xqenv* env, mem_heap* heap)
{
    mem_heap_free(env, heap);
}

extern "C" rt_memobj*
clex_mem_rt_memobj_create(xqenv* env, size_t size)
{
    return rt_memobj_heap_create_fast_ex(env, 0, size, __FILE__, __LINE__);
}

extern "C" void
clex_mem_rt_memobj_free(xqenv* env, rt_memobj* memobj)
{
    rt_memobj_destroy(env, memobj);
}

extern "C" void*
clex_rt_mem_alloc(xqenv* env, rt_memobj* memobj, size_t size)
{
    if (memobj == nullptr || memobj->alloc_fn == nullptr) {
        return nullptr;
    }
    return memobj->alloc_fn(env, memobj->ctx, size, __FILE__, __LINE__);
}

extern "C" void
clex_rt_mem_free(xqenv* env, rt_memobj* memobj, void* ptr)
{
    // Freeing null does nothing, and neither does a memobj without a context or a free function.
    if (ptr == nullptr || memobj == nullptr || memobj->ctx == nullptr ||
        memobj->free_fn == nullptr) {
        return;
    }
    memobj->free_fn(env, memobj->ctx, ptr);
}
