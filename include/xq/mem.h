/* Memory: arena heaps, named and shared pools, temporary blocks and the memory
 * object, the allocator record that containers and blocks take so that they can
 * live on an arena heap or in a pool.
 *
 * Sizes above MEM_ALLOC_MAX are refused (no memory) by every allocator here.
 *
 * With XQ_MEM_DIRECT (on in sanitizer builds) every heap allocation and every pool
 * block is a separate block of the C library's heap, so that a memory checker sees
 * each overrun and each leak; limits, marks and all results behave as in the
 * normal build. */
#ifndef XQ_MEM_H
#define XQ_MEM_H

#include "xq/export.h"

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;
typedef struct mem2_pool mem2_pool;

/* Largest single request any allocator here accepts. */
#define MEM_ALLOC_MAX ((size_t)0xFFFF0000u)

/* Code of exhaustion, pushed on the error stack and passed to the recovery jump. */
#define MEM_ERR_OUT_OF_MEMORY (-503)

/* ================================================================ arena heaps
 *
 * An arena heap hands out pieces of a chain of blocks by moving a top; pieces are
 * never freed one by one, only with the whole heap (mem_heap_free) or down to a
 * mark (mem_heap_free_heap_top). A heap belongs to one thread at a time.
 *
 * Exhaustion: when a new block cannot be had, -503 is pushed on the error stack,
 * the overflow flag is raised and, when the owner has set a recovery point in
 * oom_jmp, the allocation does longjmp(*oom_jmp, -503); otherwise it returns null.
 * Only C-style code may stand between the setjmp and any allocation from the heap:
 * no frame in between may own a C++ object with a destructor (it would not run),
 * nor hold a lock the handler does not release. */

typedef struct mem_heap_block mem_heap_block;

typedef struct mem_heap mem_heap;
struct mem_heap {
    jmp_buf* oom_jmp; /* recovery point set by the owner; null for none */
    mem_heap_block* cur; /* newest block; blocks chain to older ones */
    mem_heap_block* first; /* block created with the heap */
    mem_heap* parent; /* blocks come from this heap when set */
    mem2_pool* pool; /* else from this pool when set, else the OS heap */
    uint64_t used; /* bytes of the heap in use (the current top) */
    uint64_t total; /* bytes of all blocks the heap holds */
    size_t next_size; /* size of the next block to chain */
    const char* file; /* creator */
    int32_t line;
    int32_t kind; /* recorded */
    uint32_t flag; /* MEM_HEAP_FLAG_* */
    uint8_t overflow; /* raised once an allocation failed */
    uint8_t in_area; /* the record lives in the caller's first-block area */
};

/* Flag bits of mem_heap_create_low2. */
#define MEM_HEAP_FLAG_DEFAULT 0x1u /* what mem_heap_create_low passes; no effect */
#define MEM_HEAP_FLAG_ZERO 0x2u /* every piece handed out is zero-filled */

/* First-block size used when the creator passes 0. */
#define MEM_HEAP_DEFAULT_FIRST 64u

/* A mark of a heap's top (mem_heap_get_heap_top). */
typedef uint64_t mem_heap_top;

/* Creates an arena heap whose first block holds first_size bytes (64 when 0).
 * parent: blocks are taken from that heap (and go back only with it); else pool:
 * blocks from that pool; else from the OS heap. area: the caller's memory of
 * first_size bytes for the first block (and the heap record): nothing is taken from
 * elsewhere until it is full, and the heap never frees it; an area too small to
 * hold the record is not used. kind is recorded; flag takes MEM_HEAP_FLAG_*.
 * Returns the heap, or null when no memory can be had. */
XQ_API mem_heap* mem_heap_create_low2(xqenv* env, mem_heap* parent, mem2_pool* pool,
                                      size_t first_size, void* area, const char* file, int32_t line,
                                      int32_t kind, uint32_t flag);
/* mem_heap_create_low2 with flag MEM_HEAP_FLAG_DEFAULT. */
XQ_API mem_heap* mem_heap_create_low(xqenv* env, mem_heap* parent, mem2_pool* pool,
                                     size_t first_size, void* area, const char* file, int32_t line,
                                     int32_t kind);

/* size bytes (0 counts as 1), 8-byte aligned, not cleared (unless the heap has
 * MEM_HEAP_FLAG_ZERO), valid until the heap or a mark below it is freed. A new
 * block is chained when the current one is full. flags: pass 0. Exhaustion: see
 * above. A null heap gives null. */
XQ_API void* mem_heap_alloc_low(xqenv* env, mem_heap* heap, size_t size, uint32_t flags,
                                const char* file, int32_t line);
/* A zero-terminated copy of text in the heap; null for a null text or no memory. */
XQ_API char* mem_heap_strdup(xqenv* env, mem_heap* heap, const char* text);
/* Frees the heap and every block it chained; a caller's first-block area is left
 * to the caller. A null heap is ignored. */
XQ_API void mem_heap_free(xqenv* env, mem_heap* heap);

/* The heap's current top. */
XQ_API mem_heap_top mem_heap_get_heap_top(mem_heap* heap);
/* Frees everything allocated after mark (a mark of this heap, taken since the
 * last free down to a lower mark); what came before stays valid. */
XQ_API void mem_heap_free_heap_top(xqenv* env, mem_heap* heap, mem_heap_top mark);
/* Non-zero once an allocation from the heap has failed (a null heap counts). */
XQ_API int32_t mem_heap_mem_overflow(mem_heap* heap);

/* Arena statistics (process-wide, self-locking): on with reinit, off with deinit.
 * While on, heaps created and freed are counted with the bytes of their blocks. */
XQ_API void mem_heap_info_reinit(xqenv* env);
XQ_API void mem_heap_info_deinit(xqenv* env);

/* ================================================================ pools
 *
 * A named pool serves blocks that are freed one by one (mem2_free finds the
 * block's own pool) and all together with the pool. It holds a first chunk of the
 * initial size and grows by chunks of the extension size up to its limit: the
 * target size when given, else unlimited, or the initial size when the extension
 * size is 0. Its chunks come from its parent pool, else from the OS heap. Every
 * block carries its allocation's source file and line. Pools are thread-safe (one
 * mutex each).
 *
 * The shared pools are process-wide, created on first use and never destroyed; a
 * pool operation that is given no pool uses the calling thread's shared pool. Small
 * blocks of that pool that the thread frees are kept for its next requests without
 * taking the pool's mutex (not with XQ_MEM_DIRECT). */

#define MEM2_POOL_NAME_MAX 63

/* Creates a pool named name (cut to MEM2_POOL_NAME_MAX characters) under parent
 * (null: chunks from the OS heap). A pool whose initial size is its whole limit
 * takes chunks as it needs them; any other pool takes its first chunk at once.
 * opt1 and opt2 are recorded. Returns the pool, or null when no memory. A child
 * pool must be destroyed before its parent. */
XQ_API mem2_pool* mem2_pool_create_low(xqenv* env, const char* name, size_t init_size,
                                       size_t ext_size, size_t target_size, uint32_t opt1,
                                       uint32_t opt2, mem2_pool* parent, const char* file,
                                       int32_t line);
/* Frees the pool with every block taken from it (it goes back to the parent). A
 * null pool and a shared pool are ignored. */
XQ_API void mem2_pool_destroy(xqenv* env, mem2_pool* pool);

/* A block of size bytes (0 counts as 1), 16-byte aligned, not cleared, from pool
 * (null: the calling thread's shared pool); null when the pool cannot supply it.
 * flags: pass 0. */
XQ_API void* mem2_malloc_ex(xqenv* env, mem2_pool* pool, size_t size, uint32_t flags,
                            const char* file, int32_t line);
/* Returns the block to the pool it came from; a null block is ignored. Returns 0.
 * A block that no pool handed out (or one freed twice) is a memory-guard mismatch
 * and ends the process through the fatal stop. */
XQ_API int32_t mem2_free(xqenv* env, void* block);

/* 1 when the pool cannot supply one more block of size bytes (a null pool counts
 * as full), else 0. reserved: pass null. */
XQ_API int32_t mem2_pool_is_full(xqenv* env, mem2_pool* pool, size_t size, void* reserved);
/* A shared pool: the single one, or the next one round-robin. */
XQ_API mem2_pool* mem2_share_pool_get(xqenv* env);
/* Sets the size of the host's buffer pages (see mem2_talloc_with_flinfo). */
XQ_API void mem2_set_g_buf_page(uint32_t page_size);
#define MEM2_BUF_PAGE_DEFAULT 8192u

/* Blocks of the shared pools; null when none can be had. mem_free ignores null. */
XQ_API void* mem_malloc_ex(xqenv* env, size_t size, const char* file, int32_t line);
XQ_API void mem_free(xqenv* env, void* block);
/* The block moved to new_size bytes with its content kept up to the smaller of the
 * two sizes (old_size is bounded by the block's real size); a null block gives a
 * new one. Null when no memory, and then the old block stays valid. */
XQ_API void* mem_realloc_ex(xqenv* env, void* block, size_t new_size, size_t old_size,
                            const char* file, int32_t line);

/* A temporary block of size bytes. Never null: from the shared pools, else from a
 * page of the host's page hook when it fits in a page, else the process ends
 * with "Out of memory at mem2_talloc". flag: pass 0. Released with mem2_tfree. */
XQ_API void* mem2_talloc_with_flinfo(xqenv* env, size_t size, uint32_t flag, const char* file,
                                     int32_t line);
XQ_API void mem2_tfree(xqenv* env, void* block);

/* The host's buffer-page hook: a server lends pages of its buffer pool when the
 * pools are exhausted. The libraries install none. alloc returns a page of the
 * page size or null; free takes it back. Null functions remove the hook. */
typedef void* (*mem2_page_alloc_fn)(xqenv* env);
typedef void (*mem2_page_free_fn)(xqenv* env, void* page);
XQ_API void mem2_page_hook_set(mem2_page_alloc_fn alloc_fn, mem2_page_free_fn free_fn);

/* ================================================================ memory objects
 *
 * The allocator record handed to allocating routines: alloc_fn(env, ctx, size,
 * file, line) returns a block or null; free_fn(env, ctx, block) gives one back and
 * is null for the heap kinds (their blocks go back with the heap); callers give a
 * block back only when the object has both ctx and free_fn. */

#define RT_MEMOBJ_HEAP 0 /* over an arena heap */
#define RT_MEMOBJ_HEAP_FAST 1 /* over a fast arena heap */
#define RT_MEMOBJ_POOL 2 /* over a pool */
#define RT_MEMOBJ_DUAL 3 /* a pool for blocks and an arena heap beside it */

typedef void* (*rt_memobj_alloc_fn)(xqenv* env, void* ctx, size_t size, const char* file,
                                    int32_t line);
typedef void (*rt_memobj_free_fn)(xqenv* env, void* ctx, void* block);
typedef int32_t (*rt_memobj_overflow_fn)(void* ctx);

typedef struct rt_memobj rt_memobj;
struct rt_memobj {
    /* Reserved for the vector scratch allocator, which keeps its capacity and
     * current buffer in the first two words of its parent object; nothing here
     * reads them, so that use cannot reach the fields below. */
    uint64_t scratch_cap;
    void* scratch_buf;

    rt_memobj_alloc_fn alloc_fn;
    rt_memobj_free_fn free_fn; /* null for the heap kinds */
    rt_memobj_overflow_fn overflow_fn; /* non-zero once an allocation failed */
    void* ctx; /* the heap (kinds 0, 1) or the pool (2, 3) */
    mem_heap* heap; /* kinds 0, 1, 3 */
    mem2_pool* pool; /* kinds 2, 3 */
    int32_t kind; /* RT_MEMOBJ_* */
    uint8_t zero_init; /* blocks come zero-filled */
    uint8_t rec_owner; /* the record's owner: 0 the caller, 1 its
                                        * own heap, 2 the OS heap */
};

/* A memory object of kind over ctx: a heap for kinds 0, 1 and 3 (kind 3 adds a new
 * pool under a shared pool), a pool for kind 2 (null: a shared pool). The record
 * lives in its heap (kinds 0, 1, 3) or on the OS heap (kind 2). Null when ctx is
 * missing (heap kinds), for an unknown kind, or when no memory. */
XQ_API rt_memobj* rt_memobj_create_ex(xqenv* env, int32_t kind, void* ctx, const char* file,
                                      int32_t line);
/* Makes a memory object of kind over ctx in the caller's record, as create_ex does
 * (a kind 3 record made here gets no pool of its own: it serves blocks from a
 * shared pool); no failure. */
XQ_API void rt_memobj_init(rt_memobj* memobj, int32_t kind, void* ctx);
/* Destroys the object with what it owns: its heap (kinds 0, 1), its pool (kind 2,
 * unless it is a shared pool) or both (kind 3). Blocks taken from a shared pool and
 * not given back stay allocated. A null object is ignored. */
XQ_API void rt_memobj_destroy(xqenv* env, rt_memobj* memobj);

/* Kind 2 over a new pool (see mem2_pool_create_low) under: no parent when parent
 * is RT_MEMOBJ_NO_PARENT, the pool of parent when it is a pool object, else a
 * shared pool. reserved: pass null. Null when no memory. */
#define RT_MEMOBJ_NO_PARENT ((rt_memobj*)(intptr_t)-1)
XQ_API rt_memobj* rt_memobj_mem2_pool_create_low(xqenv* env, const char* name, rt_memobj* parent,
                                                 size_t init_size, size_t ext_size,
                                                 size_t target_size, uint32_t opt1, uint32_t opt2,
                                                 void* reserved, const char* file, int32_t line);
/* Kind 2 over a new pool without limit that grows in pieces of piece_size bytes,
 * under parent as above (null: a shared pool). opts and flag are recorded. */
XQ_API rt_memobj* rt_memobj_vpool_create_ex(xqenv* env, rt_memobj* parent, uint32_t opts,
                                            size_t piece_size, const char* file, int32_t line,
                                            uint32_t flag);
/* Kind 1 over a new arena heap with a first block of size bytes; options are the
 * heap's flag bits (MEM_HEAP_FLAG_ZERO). Destroying the object frees the heap. */
XQ_API rt_memobj* rt_memobj_heap_create_fast_ex(xqenv* env, uint32_t options, size_t size,
                                                const char* file, int32_t line);

/* 1 when the object hands out zero-filled blocks (heap kinds over a heap made with
 * MEM_HEAP_FLAG_ZERO); the pool kinds answer 0. */
XQ_API int32_t rt_memobj_is_zero_init(const rt_memobj* memobj);
/* 1 unless the object is a pool kind whose pool cannot supply size more bytes;
 * *code (when given) receives 0 or -503. */
XQ_API int32_t rt_memobj_has_enough_space(xqenv* env, const rt_memobj* memobj, size_t size,
                                          int32_t* code);

/* Non-zero once an allocation from the pool has failed. */
XQ_API int32_t mem2_pool_mem_overflow(mem2_pool* pool);
/* 1 for one of the process-wide shared pools. */
XQ_API int32_t mem2_pool_is_shared(const mem2_pool* pool);

XQ_EXTERN_C_END

#endif
