/* Memory objects: one allocator record over an arena heap or a pool, selected by
 * kind. The heap kinds keep their record in their own heap and have no free
 * function; the pool kinds free blocks one by one. */
#include <string.h>

#include "xq/mem.h"
#include "xq/os.h"

namespace {

/* Who owns the record itself. */
enum : uint8_t { kRecCaller = 0, kRecInHeap = 1, kRecOs = 2 };

/* Pieces of a variable pool when its creator passes 0. */
constexpr size_t kVpoolPieceDefault = 0x10000;

void*
heap_alloc(xqenv* env, void* ctx, size_t size, const char* file, int32_t line)
{
    return mem_heap_alloc_low(env, static_cast<mem_heap*>(ctx), size, 0, file, line);
}

int32_t
heap_overflow(void* ctx)
{
    return mem_heap_mem_overflow(static_cast<mem_heap*>(ctx));
}

void*
pool_alloc(xqenv* env, void* ctx, size_t size, const char* file, int32_t line)
{
    return mem2_malloc_ex(env, static_cast<mem2_pool*>(ctx), size, 0, file, line);
}

void
pool_free(xqenv* env, void* ctx, void* block)
{
    (void)ctx;
    mem2_free(env, block);
}

int32_t
pool_overflow(void* ctx)
{
    return mem2_pool_mem_overflow(static_cast<mem2_pool*>(ctx));
}

void
fill(rt_memobj* mo, int32_t kind, mem_heap* heap, mem2_pool* pool, uint8_t owner)
{
    memset(mo, 0, sizeof *mo);
    mo->kind = kind;
    mo->heap = heap;
    mo->pool = pool;
    mo->rec_owner = owner;
    if (kind == RT_MEMOBJ_HEAP || kind == RT_MEMOBJ_HEAP_FAST) {
        mo->alloc_fn = heap_alloc;
        mo->overflow_fn = heap_overflow;
        mo->ctx = heap;
        mo->zero_init = heap != nullptr && (heap->flag & MEM_HEAP_FLAG_ZERO) ? 1 : 0;
    } else {
        mo->alloc_fn = pool_alloc;
        mo->free_fn = pool_free;
        mo->overflow_fn = pool_overflow;
        mo->ctx = pool;
    }
}

mem2_pool*
parent_pool_of(xqenv* env, rt_memobj* parent)
{
    if (parent == RT_MEMOBJ_NO_PARENT) {
        return nullptr;
    }
    if (parent != nullptr && parent->pool != nullptr &&
        (parent->kind == RT_MEMOBJ_POOL || parent->kind == RT_MEMOBJ_DUAL)) {
        return parent->pool;
    }
    return mem2_share_pool_get(env);
}

rt_memobj*
over_new_pool(xqenv* env, mem2_pool* pool)
{
    if (pool == nullptr) {
        return nullptr;
    }
    rt_memobj* mo = static_cast<rt_memobj*>(os_malloc(sizeof(rt_memobj)));
    if (mo == nullptr) {
        mem2_pool_destroy(env, pool);
        return nullptr;
    }
    fill(mo, RT_MEMOBJ_POOL, nullptr, pool, kRecOs);
    return mo;
}

}  // namespace

extern "C" {

rt_memobj*
rt_memobj_create_ex(xqenv* env, int32_t kind, void* ctx, const char* file, int32_t line)
{
    if (kind == RT_MEMOBJ_HEAP || kind == RT_MEMOBJ_HEAP_FAST) {
        mem_heap* heap = static_cast<mem_heap*>(ctx);
        if (heap == nullptr) {
            return nullptr;
        }
        void* rec = mem_heap_alloc_low(env, heap, sizeof(rt_memobj), 0, file, line);
        if (rec == nullptr) {
            return nullptr;
        }
        rt_memobj* mo = static_cast<rt_memobj*>(rec);
        fill(mo, kind, heap, nullptr, kRecInHeap);
        return mo;
    }
    if (kind == RT_MEMOBJ_POOL) {
        mem2_pool* pool = static_cast<mem2_pool*>(ctx);
        if (pool == nullptr) {
            pool = mem2_share_pool_get(env);
        }
        rt_memobj* mo = static_cast<rt_memobj*>(os_malloc(sizeof(rt_memobj)));
        if (mo == nullptr) {
            return nullptr;
        }
        fill(mo, kind, nullptr, pool, kRecOs);
        return mo;
    }
    if (kind == RT_MEMOBJ_DUAL) {
        mem_heap* heap = static_cast<mem_heap*>(ctx);
        if (heap == nullptr) {
            return nullptr;
        }
        mem2_pool* pool = mem2_pool_create_low(env, "RT_MEMOBJ_DUAL", 0, kVpoolPieceDefault, 0, 1,
                                               0, mem2_share_pool_get(env), file, line);
        if (pool == nullptr) {
            return nullptr;
        }
        void* rec = mem_heap_alloc_low(env, heap, sizeof(rt_memobj), 0, file, line);
        if (rec == nullptr) {
            mem2_pool_destroy(env, pool);
            return nullptr;
        }
        rt_memobj* mo = static_cast<rt_memobj*>(rec);
        fill(mo, kind, heap, pool, kRecInHeap);
        return mo;
    }
    return nullptr;
}

void
rt_memobj_init(rt_memobj* memobj, int32_t kind, void* ctx)
{
    if (memobj == nullptr) {
        return;
    }
    if (kind == RT_MEMOBJ_HEAP || kind == RT_MEMOBJ_HEAP_FAST) {
        fill(memobj, kind, static_cast<mem_heap*>(ctx), nullptr, kRecCaller);
    } else if (kind == RT_MEMOBJ_DUAL) {
        fill(memobj, kind, static_cast<mem_heap*>(ctx), mem2_share_pool_get(nullptr), kRecCaller);
    } else {
        mem2_pool* pool = static_cast<mem2_pool*>(ctx);
        fill(memobj, RT_MEMOBJ_POOL, nullptr, pool != nullptr ? pool : mem2_share_pool_get(nullptr),
             kRecCaller);
    }
}

void
rt_memobj_destroy(xqenv* env, rt_memobj* memobj)
{
    if (memobj == nullptr) {
        return;
    }
    /* The record may live in what is freed: read it first. */
    mem_heap* heap = memobj->heap;
    mem2_pool* pool = memobj->pool;
    int32_t kind = memobj->kind;
    uint8_t owner = memobj->rec_owner;
    if (owner == kRecCaller) {
        memset(memobj, 0, sizeof *memobj);
    } else if (owner == kRecOs) {
        os_free(memobj);
    }
    if ((kind == RT_MEMOBJ_POOL || kind == RT_MEMOBJ_DUAL) && !mem2_pool_is_shared(pool)) {
        mem2_pool_destroy(env, pool);
    }
    if (kind != RT_MEMOBJ_POOL) {
        mem_heap_free(env, heap);
    }
}

rt_memobj*
rt_memobj_mem2_pool_create_low(xqenv* env, const char* name, rt_memobj* parent, size_t init_size,
                               size_t ext_size, size_t target_size, uint32_t opt1, uint32_t opt2,
                               void* reserved, const char* file, int32_t line)
{
    (void)reserved;
    mem2_pool* pool = mem2_pool_create_low(env, name, init_size, ext_size, target_size, opt1, opt2,
                                           parent_pool_of(env, parent), file, line);
    return over_new_pool(env, pool);
}

rt_memobj*
rt_memobj_vpool_create_ex(xqenv* env, rt_memobj* parent, uint32_t opts, size_t piece_size,
                          const char* file, int32_t line, uint32_t flag)
{
    if (piece_size == 0) {
        piece_size = kVpoolPieceDefault;
    }
    mem2_pool* pool = mem2_pool_create_low(env, "RT_MEMOBJ_VPOOL", piece_size, piece_size, 0, opts,
                                           flag, parent_pool_of(env, parent), file, line);
    return over_new_pool(env, pool);
}

rt_memobj*
rt_memobj_heap_create_fast_ex(xqenv* env, uint32_t options, size_t size, const char* file,
                              int32_t line)
{
    mem_heap* heap = mem_heap_create_low2(env, nullptr, nullptr, size, nullptr, file, line,
                                          RT_MEMOBJ_HEAP_FAST, MEM_HEAP_FLAG_DEFAULT | options);
    if (heap == nullptr) {
        return nullptr;
    }
    rt_memobj* mo = rt_memobj_create_ex(env, RT_MEMOBJ_HEAP_FAST, heap, file, line);
    if (mo == nullptr) {
        mem_heap_free(env, heap);
    }
    return mo;
}

int32_t
rt_memobj_is_zero_init(const rt_memobj* memobj)
{
    if (memobj == nullptr) {
        return 0;
    }
    if (memobj->kind != RT_MEMOBJ_HEAP && memobj->kind != RT_MEMOBJ_HEAP_FAST) {
        return 0;
    }
    return memobj->zero_init ? 1 : 0;
}

int32_t
rt_memobj_has_enough_space(xqenv* env, const rt_memobj* memobj, size_t size, int32_t* code)
{
    int32_t ok = 1;
    if (memobj != nullptr && (memobj->kind == RT_MEMOBJ_POOL || memobj->kind == RT_MEMOBJ_DUAL)) {
        ok = mem2_pool_is_full(env, memobj->pool, size, nullptr) ? 0 : 1;
    }
    if (code != nullptr) {
        *code = ok ? 0 : MEM_ERR_OUT_OF_MEMORY;
    }
    return ok;
}

}  // extern "C"
