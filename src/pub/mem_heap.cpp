/* Arena heaps: pieces carved from a chain of blocks by moving a top.
 *
 * The heap record sits at the start of its first block's memory (the caller's area
 * when one is given), so a heap over a caller's area takes nothing from elsewhere
 * until that area is full. Each block knows the heap position at its start; a
 * position is what a top mark holds, so freeing down to a mark drops the blocks
 * that begin after it and resets the top inside the block holding it.
 *
 * With XQ_MEM_DIRECT every piece past the first block is a block of its own, of
 * exactly the requested size, so a memory checker sees each overrun.
 *
 * Blocks from the OS heap that a heap gives back wait in a small cache of the
 * freeing thread (at most kCacheSlots blocks and kCacheBytes bytes) for the next
 * request of about their size: a parse that builds and frees a large heap again and
 * again would otherwise fault in fresh pages from the kernel every time. A cached
 * block still asks the OS heap's refusal hook first, so an allocation-failure test
 * refuses the same requests as without the cache. The cache is emptied when the
 * thread ends and by mem_heap_cache_release; XQ_MEM_DIRECT has none. */
#include <pthread.h>
#include <string.h>

#include <algorithm>
#include <atomic>

#include "mem_heap_priv.h"
#include "xq/err.h"
#include "xq/os.h"
#include "xq/os_tls.h"

/* The OS heap's refusal hook (src/os/os_heap.h, hidden in the same library). */
extern "C" int32_t os_heap_refuses(size_t size);

namespace {

#if defined(XQ_MEM_DIRECT) && XQ_MEM_DIRECT
constexpr bool kDirect = true;
#else
constexpr bool kDirect = false;
#endif

/* Where a block's memory came from, so that it goes back there. */
enum : uint8_t { kFromOs = 0, kFromPool = 1, kFromParent = 2, kFromArea = 3 };

/* Internal flag: the heap is counted by the arena statistics. */
constexpr uint32_t kFlagCounted = 0x80000000u;

constexpr size_t kMaxGrow = 1024 * 1024;

std::atomic<bool> g_info_on{false};
std::atomic<int64_t> g_info_heaps{0};
std::atomic<int64_t> g_info_bytes{0};

}  // namespace

struct mem_heap_block {
    mem_heap_block* prev;
    uint64_t base; /* heap position at the block's first byte */
    size_t size; /* usable bytes */
    size_t top;
    uint8_t origin;
    uint8_t pad[7];
};
static_assert(sizeof(mem_heap_block) % 8 == 0, "heap block header keeps 8-byte alignment");
static_assert(sizeof(mem_heap) % 8 == 0, "heap record keeps 8-byte alignment");

namespace {

constexpr size_t kHdr = sizeof(mem_heap_block);

inline uint8_t*
blk_data(mem_heap_block* b)
{
    return reinterpret_cast<uint8_t*>(b + 1);
}

constexpr int kCacheSlots = 16;
constexpr size_t kCacheBytes = 8u * 1024 * 1024;
/* Blocks below this size are cheap for the C library to hand out again. */
constexpr size_t kCacheMin = 4096;

/* Freed OS blocks of one thread, oldest first. */
struct block_cache {
    void* mem[kCacheSlots];
    size_t bytes[kCacheSlots];
    int n;
    size_t total;

    void drop(int i)
    {
        os_free(mem[i]);
        total -= bytes[i];
        n--;
        memmove(&mem[i], &mem[i + 1], (n - i) * sizeof mem[0]);
        memmove(&bytes[i], &bytes[i + 1], (n - i) * sizeof bytes[0]);
    }

    void clear()
    {
        while (n > 0) {
            drop(n - 1);
        }
    }
};

void cache_at_exit(void* p);

/* A thread's cache lives in a key, made with its first kept block: no thread-local
 * storage of the library to allocate, and its blocks go back at thread exit. */
os_tls_slot g_cache{cache_at_exit};
/* Set once the thread's cache is gone: heaps freed by later thread-exit work go
 * straight back to the OS heap. */
os_tls_slot g_cache_gone;

void
cache_at_exit(void* p)
{
    (void)g_cache_gone.set_int(1);
    auto* c = static_cast<block_cache*>(p);
    c->clear();
    os_free(c);
}

block_cache*
cache_of_thread()
{
    return static_cast<block_cache*>(g_cache.get());
}

/* The thread's cache, made on first use; null when this thread keeps no blocks
 * (its cache is gone, or there is no memory for one). */
block_cache*
cache_usable()
{
    if (g_cache_gone.get_int() != 0) {
        return nullptr;
    }
    block_cache* c = cache_of_thread();
    if (c != nullptr) {
        return c;
    }
    c = static_cast<block_cache*>(os_malloc(sizeof(block_cache)));
    if (c == nullptr) {
        return nullptr;
    }
    memset(static_cast<void*>(c), 0, sizeof(block_cache));
    if (!g_cache.set(c)) {
        os_free(c);
        return nullptr;
    }
    return c;
}

/* A cached block of at least n bytes and not much more, taken out of the cache;
 * null when none fits. */
void*
cache_take(size_t n, size_t* got)
{
    block_cache* cp = kDirect || n < kCacheMin ? nullptr : cache_of_thread();
    if (cp == nullptr) {
        return nullptr;
    }
    block_cache& c = *cp;
    int best = -1;
    for (int i = c.n - 1; i >= 0; i--) {
        if (c.bytes[i] >= n && c.bytes[i] - n <= n / 2 &&
            (best < 0 || c.bytes[i] < c.bytes[best])) {
            best = i;
        }
    }
    if (best < 0) {
        return nullptr;
    }
    void* p = c.mem[best];
    *got = c.bytes[best];
    c.total -= c.bytes[best];
    c.n--;
    memmove(&c.mem[best], &c.mem[best + 1], (c.n - best) * sizeof c.mem[0]);
    memmove(&c.bytes[best], &c.bytes[best + 1], (c.n - best) * sizeof c.bytes[0]);
    return p;
}

void
cache_put(void* p, size_t bytes)
{
    block_cache* cp =
        kDirect || bytes < kCacheMin || bytes > kCacheBytes / 2 ? nullptr : cache_usable();
    if (cp == nullptr) {
        os_free(p);
        return;
    }
    block_cache& c = *cp;
    while (c.n > 0 && (c.n == kCacheSlots || c.total + bytes > kCacheBytes)) {
        c.drop(0);
    }
    c.mem[c.n] = p;
    c.bytes[c.n] = bytes;
    c.n++;
    c.total += bytes;
}

/* n bytes for a block; *got receives the bytes the block really has (a cached
 * block may be a little larger). */
void*
raw_alloc(xqenv* env, mem_heap* heap, size_t n, uint8_t* origin, size_t* got)
{
    *got = n;
    if (heap->parent != nullptr) {
        *origin = kFromParent;
        return mem_heap_alloc_low(env, heap->parent, n, 0, heap->file, heap->line);
    }
    if (heap->pool != nullptr) {
        *origin = kFromPool;
        return mem2_malloc_ex(env, heap->pool, n, 0, heap->file, heap->line);
    }
    *origin = kFromOs;
    if (os_heap_refuses(n)) {
        return nullptr;
    }
    void* p = cache_take(n, got);
    return p != nullptr ? p : os_malloc(n);
}

void
raw_free(xqenv* env, void* p, uint8_t origin, size_t bytes)
{
    switch (origin) {
    case kFromOs:
        cache_put(p, bytes);
        break;
    case kFromPool:
        mem2_free(env, p);
        break;
    default: /* the parent heap or the caller's area keeps it */
        break;
    }
}

void
info_add(mem_heap* heap, int64_t bytes)
{
    if (heap->flag & kFlagCounted) {
        g_info_bytes.fetch_add(bytes, std::memory_order_relaxed);
    }
}

/* The exhaustion path: C-style only, it may leave through longjmp. */
void*
heap_exhausted(xqenv* env, mem_heap* heap)
{
    heap->overflow = 1;
    xqerr_stk_push(env, MEM_ERR_OUT_OF_MEMORY, "mem_heap_alloc_low", XQ_SRC_TAG);
    if (heap->oom_jmp != nullptr) {
        longjmp(*heap->oom_jmp, MEM_ERR_OUT_OF_MEMORY);
    }
    return nullptr;
}

void*
heap_chain(xqenv* env, mem_heap* heap, size_t n)
{
    size_t size = n;
    if (!kDirect) {
        size = std::max(n, heap->next_size);
    }
    uint8_t origin = kFromOs;
    size_t got = 0;
    void* mem = raw_alloc(env, heap, kHdr + size, &origin, &got);
    if (mem == nullptr && size > n) {
        size = n;
        mem = raw_alloc(env, heap, kHdr + size, &origin, &got);
    }
    if (mem == nullptr) {
        return heap_exhausted(env, heap);
    }
    if (!kDirect) {
        size = (got - kHdr) & ~static_cast<size_t>(7);
    }
    mem_heap_block* cur = heap->cur;
    mem_heap_block* b = static_cast<mem_heap_block*>(mem);
    b->prev = cur;
    b->base = cur->base + cur->size;
    b->size = size;
    b->top = n;
    b->origin = origin;
    heap->cur = b;
    heap->used = b->base + n;
    heap->total += kHdr + size;
    info_add(heap, static_cast<int64_t>(kHdr + size));
    if (!kDirect && heap->next_size < kMaxGrow) {
        heap->next_size = std::min(heap->next_size * 2, kMaxGrow);
    }
    uint8_t* p = blk_data(b);
    if (heap->flag & MEM_HEAP_FLAG_ZERO) {
        memset(p, 0, n);
    }
    return p;
}

void
heap_release_block(xqenv* env, mem_heap* heap, mem_heap_block* b)
{
    heap->total -= kHdr + b->size;
    raw_free(env, b, b->origin, kHdr + b->size);
}

}  // namespace

extern "C" {

mem_heap*
mem_heap_create_low2(xqenv* env, mem_heap* parent, mem2_pool* pool, size_t first_size, void* area,
                     const char* file, int32_t line, int32_t kind, uint32_t flag)
{
    if (first_size == 0) {
        first_size = MEM_HEAP_DEFAULT_FIRST;
    }
    if (first_size > MEM_ALLOC_MAX) {
        return nullptr;
    }
    const size_t head = sizeof(mem_heap) + kHdr;
    uint8_t* mem = nullptr;
    size_t room = 0;
    uint8_t origin = kFromArea;
    if (area != nullptr) {
        /* The caller's area may be any stack buffer: align its start first. */
        uintptr_t a = reinterpret_cast<uintptr_t>(area);
        uintptr_t al = (a + 7) & ~static_cast<uintptr_t>(7);
        size_t lost = al - a;
        if (first_size > lost + head + 8) {
            mem = reinterpret_cast<uint8_t*>(al);
            room = (first_size - lost - head) & ~static_cast<size_t>(7);
        }
    }
    mem_heap tmp;
    memset(&tmp, 0, sizeof tmp);
    tmp.parent = parent;
    tmp.pool = pool;
    tmp.file = file;
    tmp.line = line;
    if (mem == nullptr) {
        room = kDirect ? 0 : (first_size + 7) & ~static_cast<size_t>(7);
        size_t got = 0;
        mem = static_cast<uint8_t*>(raw_alloc(env, &tmp, head + room, &origin, &got));
        if (mem == nullptr) {
            return nullptr;
        }
        room = kDirect ? 0 : (got - head) & ~static_cast<size_t>(7);
    }
    mem_heap* heap = reinterpret_cast<mem_heap*>(mem);
    *heap = tmp;
    mem_heap_block* b = reinterpret_cast<mem_heap_block*>(mem + sizeof(mem_heap));
    memset(b, 0, sizeof *b);
    b->size = room;
    b->origin = origin;
    heap->cur = b;
    heap->first = b;
    heap->total = head + room;
    heap->next_size = std::clamp(first_size, static_cast<size_t>(MEM_HEAP_DEFAULT_FIRST), kMaxGrow);
    heap->kind = kind;
    heap->flag = flag & ~kFlagCounted;
    heap->in_area = origin == kFromArea ? 1 : 0;
    if (g_info_on.load(std::memory_order_relaxed)) {
        heap->flag |= kFlagCounted;
        g_info_heaps.fetch_add(1, std::memory_order_relaxed);
        info_add(heap, static_cast<int64_t>(heap->total));
    }
    return heap;
}

mem_heap*
mem_heap_create_low(xqenv* env, mem_heap* parent, mem2_pool* pool, size_t first_size, void* area,
                    const char* file, int32_t line, int32_t kind)
{
    return mem_heap_create_low2(env, parent, pool, first_size, area, file, line, kind,
                                MEM_HEAP_FLAG_DEFAULT);
}

void*
mem_heap_alloc_low(xqenv* env, mem_heap* heap, size_t size, uint32_t flags, const char* file,
                   int32_t line)
{
    (void)flags;
    (void)file;
    (void)line;
    if (heap == nullptr) {
        return nullptr;
    }
    if (__builtin_expect(size - 1 >= MEM_ALLOC_MAX, 0)) {
        if (size != 0) {
            return heap_exhausted(env, heap);
        }
        size = 1;
    }
    size_t n = kDirect ? size : (size + 7) & ~static_cast<size_t>(7);
    mem_heap_block* b = heap->cur;
    if (__builtin_expect(b->size - b->top >= n, 1)) {
        uint8_t* p = blk_data(b) + b->top;
        if constexpr (kDirect) {
            /* Keep the next piece aligned: a direct piece is not rounded. */
            b->top = std::min(b->size, b->top + ((n + 7) & ~static_cast<size_t>(7)));
        } else {
            b->top += n;
        }
        heap->used = b->base + b->top;
        if (__builtin_expect((heap->flag & MEM_HEAP_FLAG_ZERO) != 0, 0)) {
            memset(p, 0, n);
        }
        return p;
    }
    return heap_chain(env, heap, n);
}

char*
mem_heap_strdup(xqenv* env, mem_heap* heap, const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t n = strlen(text) + 1;
    char* p = static_cast<char*>(mem_heap_alloc_low(env, heap, n, 0, __FILE__, __LINE__));
    if (p != nullptr) {
        memcpy(p, text, n);
    }
    return p;
}

void
mem_heap_free(xqenv* env, mem_heap* heap)
{
    if (heap == nullptr) {
        return;
    }
    /* Nothing is written to the record here: in a caller's area it is the
     * caller's memory again once the heap is gone. */
    if (heap->flag & kFlagCounted) {
        g_info_heaps.fetch_sub(1, std::memory_order_relaxed);
        info_add(heap, -static_cast<int64_t>(heap->total));
    }
    mem_heap_block* first = heap->first;
    mem_heap_block* b = heap->cur;
    while (b != first) {
        mem_heap_block* prev = b->prev;
        raw_free(env, b, b->origin, kHdr + b->size);
        b = prev;
    }
    /* The record shares the first block's memory. */
    raw_free(env, heap, first->origin, sizeof(mem_heap) + kHdr + first->size);
}

mem_heap_top
mem_heap_get_heap_top(mem_heap* heap)
{
    return heap != nullptr ? heap->used : 0;
}

void
mem_heap_free_heap_top(xqenv* env, mem_heap* heap, mem_heap_top mark)
{
    if (heap == nullptr || mark >= heap->used) {
        return;
    }
    mem_heap_block* b = heap->cur;
    while (b != heap->first && b->base > mark) {
        mem_heap_block* prev = b->prev;
        info_add(heap, -static_cast<int64_t>(kHdr + b->size));
        heap_release_block(env, heap, b);
        b = prev;
    }
    heap->cur = b;
    b->top = mark > b->base ? std::min(static_cast<size_t>(mark - b->base), b->size) : 0;
    heap->used = b->base + b->top;
}

int32_t
mem_heap_mem_overflow(mem_heap* heap)
{
    return heap == nullptr || heap->overflow ? 1 : 0;
}

void
mem_heap_cache_release(void)
{
    if (block_cache* c = cache_of_thread()) {
        c->clear();
    }
}

void
mem_heap_info_reinit(xqenv* env)
{
    (void)env;
    g_info_on.store(true);
}

void
mem_heap_info_deinit(xqenv* env)
{
    (void)env;
    g_info_on.store(false);
}

void
mem_heap_info_get(int64_t* n_heaps, int64_t* n_bytes)
{
    *n_heaps = g_info_heaps.load();
    *n_bytes = g_info_bytes.load();
}

}  // extern "C"
