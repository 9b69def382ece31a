/* Named pools: blocks freed one by one and all together with their pool.
 *
 * A small request is rounded up to one of 40 size classes (16-byte steps up to 128,
 * then four steps per power of two up to 32 KiB) and carved from the pool's newest
 * chunk; a freed block waits on its class's free list for the next request of that
 * class. Larger blocks are taken whole from the parent (or the OS heap) and listed
 * so that the pool can release them. Every block starts with a header naming its
 * pool, its class and its caller's file and line.
 *
 * With XQ_MEM_DIRECT every block is its own allocation of the C library's heap,
 * while the chunk and free-list accounting runs unchanged as counters, so limits and
 * fullness answer exactly as in the normal build. */
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "mem2_priv.h"
#include "xq/err.h"
#include "xq/os.h"

namespace {

#if defined(XQ_MEM_DIRECT) && XQ_MEM_DIRECT
constexpr bool kDirect = true;
#else
constexpr bool kDirect = false;
#endif

constexpr uint32_t kBlkLive = 0x4D324C56u; /* "M2LV" */
constexpr uint32_t kBlkFree = 0x4D324652u; /* "M2FR" */
constexpr uint32_t kPoolMagic = 0x4D32504Cu;
constexpr uint32_t kPoolDead = 0x4D325844u;

constexpr uint16_t kNumCls = 40;
constexpr uint16_t kClsLarge = 0xFFFE;
constexpr uint16_t kClsPage = 0xFFFD;
constexpr size_t kSmallMax = 32768;
constexpr size_t kFixedStep = 65536;

}  // namespace

/* The header before every block; 48 bytes keep the block 16-byte aligned. */
struct mem2_blk {
    uint32_t magic;
    uint16_t cls;
    uint16_t pad;
    uint32_t size; /* usable bytes */
    int32_t line;
    mem2_pool* pool;
    const char* file;
    mem2_blk* next; /* free list, or the live list of large and direct blocks */
    mem2_blk* prev;
};
static_assert(sizeof(mem2_blk) == 48, "pool block header keeps 16-byte alignment");

namespace {

constexpr size_t kHdr = sizeof(mem2_blk);

/* A chunk record; in the normal build its memory follows it. */
struct mem2_chunk {
    mem2_chunk* next;
    void* mem; /* the allocation holding the chunk (null: accounting only) */
    size_t size; /* bytes to carve */
    size_t top;
};
static_assert(sizeof(mem2_chunk) % 16 == 0, "chunk record keeps 16-byte alignment");

}  // namespace

struct mem2_pool {
    uint32_t magic;
    uint8_t shared;
    uint8_t overflow;
    char name[MEM2_POOL_NAME_MAX + 1];
    os_mutex2 mutex;
    mem2_pool* parent;
    size_t init_size;
    size_t ext_size;
    size_t limit;
    size_t reserved;
    uint32_t n_chunks;
    uint32_t n_live;
    mem2_chunk* chunks; /* newest first */
    mem2_blk* live; /* large blocks (all blocks with XQ_MEM_DIRECT) */
    mem2_blk* free_list[kNumCls];
    uint32_t free_cnt[kNumCls]; /* free-list lengths */
    uint32_t opt1;
    uint32_t opt2;
    const char* file;
    int32_t line;
};

namespace {

/* Page hook and page size (process-wide; set by the host at start-up). */
std::atomic<uint32_t> g_buf_page{MEM2_BUF_PAGE_DEFAULT};
std::atomic<mem2_page_alloc_fn> g_page_alloc{nullptr};
std::atomic<mem2_page_free_fn> g_page_free{nullptr};

inline uint16_t
cls_of(size_t n)
{
    if (n <= 128) {
        return static_cast<uint16_t>((n + 15) / 16 - 1);
    }
    unsigned lg = 63u - static_cast<unsigned>(__builtin_clzll(n - 1));
    size_t step = static_cast<size_t>(1) << (lg - 2);
    size_t sub = ((n - 1) - (static_cast<size_t>(1) << lg)) / step;
    return static_cast<uint16_t>(8 + (lg - 7) * 4 + sub);
}

inline size_t
cls_size(uint16_t cls)
{
    if (cls < 8) {
        return (static_cast<size_t>(cls) + 1) * 16;
    }
    unsigned lg = (cls - 8u) / 4u + 7u;
    unsigned sub = (cls - 8u) % 4u;
    return (static_cast<size_t>(1) << lg) + (sub + 1) * (static_cast<size_t>(1) << (lg - 2));
}

[[noreturn]] void
guard_mismatch(const char* func)
{
    char msg[128];
    snprintf(msg, sizeof msg, "%s: memory guard mismatch", func);
    xq_sys_halt(msg, -1);
}

struct pool_lock {
    explicit pool_lock(mem2_pool* p) : pool(p) { os_mutex2_enter(&pool->mutex); }
    ~pool_lock() { os_mutex2_exit(&pool->mutex); }
    pool_lock(const pool_lock&) = delete;
    pool_lock& operator=(const pool_lock&) = delete;
    mem2_pool* pool;
};

/* Raw memory for chunks and large blocks: from the parent, else the OS heap. */
void*
pool_raw_alloc(xqenv* env, mem2_pool* pool, size_t n, const char* file, int32_t line)
{
    if (pool->parent != nullptr) {
        return mem2_malloc_ex(env, pool->parent, n, 0, file, line);
    }
    return os_malloc(n);
}

void
pool_raw_free(xqenv* env, mem2_pool* pool, void* p)
{
    if (pool->parent != nullptr) {
        mem2_free(env, p);
    } else {
        os_free(p);
    }
}

inline bool
fits_limit(const mem2_pool* pool, size_t n)
{
    return pool->reserved <= pool->limit && n <= pool->limit - pool->reserved;
}

/* Adds a chunk that can carve need bytes; false when the limit or memory refuse. */
bool
pool_grow(xqenv* env, mem2_pool* pool, size_t need, size_t want, const char* file, int32_t line)
{
    size_t size = std::max(want, need);
    if (!fits_limit(pool, size)) {
        if (!fits_limit(pool, need)) {
            return false;
        }
        size = pool->limit - pool->reserved;
    }
    mem2_chunk* ch = nullptr;
    if (kDirect) {
        /* Only the accounting; a child still takes its share from the parent so
         * that the parent's limit sees it. */
        ch = static_cast<mem2_chunk*>(os_malloc(sizeof(mem2_chunk)));
        if (ch == nullptr) {
            return false;
        }
        ch->mem = nullptr;
        if (pool->parent != nullptr) {
            ch->mem = mem2_malloc_ex(env, pool->parent, size, 0, file, line);
            if (ch->mem == nullptr) {
                os_free(ch);
                return false;
            }
        }
    } else {
        void* mem = pool_raw_alloc(env, pool, sizeof(mem2_chunk) + size, file, line);
        if (mem == nullptr) {
            return false;
        }
        ch = static_cast<mem2_chunk*>(mem);
        ch->mem = mem;
    }
    ch->size = size;
    ch->top = 0;
    ch->next = pool->chunks;
    pool->chunks = ch;
    pool->reserved += size;
    pool->n_chunks++;
    return true;
}

void
pool_chunk_release(xqenv* env, mem2_pool* pool, mem2_chunk* ch)
{
    if (kDirect) {
        if (ch->mem != nullptr) {
            mem2_free(env, ch->mem);
        }
        os_free(ch);
    } else {
        pool_raw_free(env, pool, ch->mem);
    }
}

inline void
live_link(mem2_pool* pool, mem2_blk* b)
{
    b->prev = nullptr;
    b->next = pool->live;
    if (pool->live != nullptr) {
        pool->live->prev = b;
    }
    pool->live = b;
}

inline void
live_unlink(mem2_pool* pool, mem2_blk* b)
{
    if (b->prev != nullptr) {
        b->prev->next = b->next;
    } else {
        pool->live = b->next;
    }
    if (b->next != nullptr) {
        b->next->prev = b->prev;
    }
}

/* Takes a class slot by the accounting rules: a freed block of the class, else room
 * in the newest chunk, else a new chunk. *out receives the carved block in the
 * normal build (null with XQ_MEM_DIRECT); false when none can be had. */
bool
pool_take_small(xqenv* env, mem2_pool* pool, uint16_t cls, mem2_blk** out, const char* file,
                int32_t line)
{
    *out = nullptr;
    if (pool->free_cnt[cls] > 0) {
        pool->free_cnt[cls]--;
        if (!kDirect) {
            mem2_blk* b = pool->free_list[cls];
            pool->free_list[cls] = b->next;
            *out = b;
        }
        return true;
    }
    size_t need = kHdr + cls_size(cls);
    mem2_chunk* ch = pool->chunks;
    if (ch == nullptr || ch->size - ch->top < need) {
        /* A pool without extension size grows in steps up to its limit, so that
         * large blocks still find room under that limit. */
        size_t want = pool->ext_size != 0 ? pool->ext_size : kFixedStep;
        if (!pool_grow(env, pool, need, want, file, line)) {
            return false;
        }
        ch = pool->chunks;
    }
    if (!kDirect) {
        *out = reinterpret_cast<mem2_blk*>(reinterpret_cast<uint8_t*>(ch + 1) + ch->top);
    }
    ch->top += need;
    return true;
}

bool
pool_can_supply(const mem2_pool* pool, size_t size)
{
    if (size > kSmallMax) {
        return fits_limit(pool, kHdr + size);
    }
    uint16_t cls = cls_of(size);
    if (pool->free_cnt[cls] > 0) {
        return true;
    }
    size_t need = kHdr + cls_size(cls);
    const mem2_chunk* ch = pool->chunks;
    if (ch != nullptr && ch->size - ch->top >= need) {
        return true;
    }
    return fits_limit(pool, need);
}

void
pool_init_record(mem2_pool* pool, const char* name, size_t init_size, size_t ext_size,
                 size_t target_size, uint32_t opt1, uint32_t opt2, mem2_pool* parent,
                 const char* file, int32_t line)
{
    memset(pool, 0, sizeof *pool);
    pool->magic = kPoolMagic;
    if (name != nullptr) {
        strncpy(pool->name, name, MEM2_POOL_NAME_MAX);
    }
    os_mutex2_create(&pool->mutex);
    pool->parent = parent;
    pool->init_size = init_size;
    pool->ext_size = ext_size;
    if (target_size > 0) {
        pool->limit = std::max(target_size, init_size);
    } else if (ext_size == 0) {
        pool->limit = init_size;
    } else {
        pool->limit = SIZE_MAX;
    }
    pool->opt1 = opt1;
    pool->opt2 = opt2;
    pool->file = file;
    pool->line = line;
}

inline mem2_blk*
blk_of(const void* block)
{
    return reinterpret_cast<mem2_blk*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(block))) -
           1;
}

inline void
blk_fill(mem2_blk* b, mem2_pool* pool, uint16_t cls, size_t size, const char* file, int32_t line)
{
    b->magic = kBlkLive;
    b->cls = cls;
    b->pad = 0;
    b->size = static_cast<uint32_t>(size);
    b->line = line;
    b->pool = pool;
    b->file = file;
    b->next = nullptr;
    b->prev = nullptr;
}

/* ---- shared pools ---- */

struct share_pools {
    mem2_pool pools[MEM2_SHARE_POOL_N];
    std::atomic<uint32_t> next_rr{0};
    std::atomic<uint32_t> next_thread{0};

    share_pools()
    {
        for (uint32_t i = 0; i < MEM2_SHARE_POOL_N; i++) {
            char name[32];
            snprintf(name, sizeof name, "SHARE_POOL_%u", i);
            pool_init_record(&pools[i], name, 0, 1024 * 1024, 0, 1, 0, nullptr, __FILE__, __LINE__);
            pools[i].shared = 1;
        }
    }
};

/* Process-wide and never destroyed: blocks may be freed by any thread until exit.
 * Built in static storage, so that the first call (at the library's load) asks the
 * heap for nothing it could refuse. */
share_pools&
shares()
{
    alignas(share_pools) static unsigned char storage[sizeof(share_pools)];
    static share_pools* s = new (storage) share_pools();
    return *s;
}

thread_local mem2_pool* t_share = nullptr;

constexpr uint32_t kBlkCached = 0x4D324348u;

inline uint16_t
cache_cap(uint16_t cls)
{
    size_t n = 262144 / cls_size(cls);
    return static_cast<uint16_t>(std::clamp<size_t>(n, 8, 64));
}

/* Small blocks of the thread's own shared pool that this thread frees wait here for
 * its next requests of their class, without the pool's mutex; the pool still counts
 * them as handed out. They go back to the pool when the thread ends. Not used with
 * XQ_MEM_DIRECT, where every block must go back to the C library at once. */
struct thread_cache {
    mem2_blk* list[kNumCls];
    uint16_t count[kNumCls];

    ~thread_cache()
    {
        mem2_pool* pool = t_share;
        if (pool == nullptr) {
            return;
        }
        pool_lock lk(pool);
        for (uint16_t cls = 0; cls < kNumCls; cls++) {
            while (list[cls] != nullptr) {
                mem2_blk* b = list[cls];
                list[cls] = b->next;
                b->magic = kBlkFree;
                b->next = pool->free_list[cls];
                pool->free_list[cls] = b;
                pool->free_cnt[cls]++;
                pool->n_live--;
            }
            count[cls] = 0;
        }
    }
};

thread_local thread_cache t_cache;

}  // namespace

extern "C" {

mem2_pool*
mem2_share_pool_of_thread(void)
{
    if (t_share == nullptr) {
        share_pools& s = shares();
        uint32_t i = s.next_thread.fetch_add(1, std::memory_order_relaxed);
        t_share = &s.pools[i % MEM2_SHARE_POOL_N];
    }
    return t_share;
}

mem2_pool*
mem2_share_pool_get(xqenv* env)
{
    (void)env;
    share_pools& s = shares();
    uint32_t i = s.next_rr.fetch_add(1, std::memory_order_relaxed);
    return &s.pools[i % MEM2_SHARE_POOL_N];
}

int32_t
mem2_pool_is_shared(const mem2_pool* pool)
{
    return pool != nullptr && pool->shared ? 1 : 0;
}

const char*
mem2_pool_get_name(const mem2_pool* pool)
{
    return pool != nullptr ? pool->name : "";
}

mem2_pool*
mem2_pool_create_low(xqenv* env, const char* name, size_t init_size, size_t ext_size,
                     size_t target_size, uint32_t opt1, uint32_t opt2, mem2_pool* parent,
                     const char* file, int32_t line)
{
    if (init_size > MEM_ALLOC_MAX || ext_size > MEM_ALLOC_MAX) {
        return nullptr;
    }
    mem2_pool* pool = static_cast<mem2_pool*>(os_malloc(sizeof(mem2_pool)));
    if (pool == nullptr) {
        return nullptr;
    }
    pool_init_record(pool, name, init_size, ext_size, target_size, opt1, opt2, parent, file, line);
    /* A pool whose initial size is its whole limit takes its chunks as it needs
     * them: one chunk of the limit would leave no room for large blocks. */
    bool eager = init_size > 0 && init_size < pool->limit;
    if (eager && !pool_grow(env, pool, init_size, init_size, file, line)) {
        os_mutex2_free(&pool->mutex);
        pool->magic = kPoolDead;
        os_free(pool);
        return nullptr;
    }
    return pool;
}

void
mem2_pool_destroy(xqenv* env, mem2_pool* pool)
{
    if (pool == nullptr || pool->shared) {
        return;
    }
    if (pool->magic != kPoolMagic) {
        guard_mismatch("mem2_pool_destroy");
    }
    mem2_blk* b = pool->live;
    while (b != nullptr) {
        mem2_blk* next = b->next;
        b->magic = kBlkFree;
        if (kDirect && b->cls != kClsLarge) {
            os_free(b);
        } else {
            pool_raw_free(env, pool, b);
        }
        b = next;
    }
    mem2_chunk* ch = pool->chunks;
    while (ch != nullptr) {
        mem2_chunk* next = ch->next;
        pool_chunk_release(env, pool, ch);
        ch = next;
    }
    os_mutex2_free(&pool->mutex);
    pool->magic = kPoolDead;
    os_free(pool);
}

void*
mem2_malloc_ex(xqenv* env, mem2_pool* pool, size_t size, uint32_t flags, const char* file,
               int32_t line)
{
    (void)flags;
    if (pool == nullptr) {
        pool = mem2_share_pool_of_thread();
    }
    if (size == 0) {
        size = 1;
    }
    if (size > MEM_ALLOC_MAX) {
        pool->overflow = 1;
        return nullptr;
    }
    mem2_blk* b = nullptr;
    if (size > kSmallMax) {
        {
            pool_lock lk(pool);
            if (!fits_limit(pool, kHdr + size)) {
                pool->overflow = 1;
                return nullptr;
            }
            pool->reserved += kHdr + size;
        }
        b = static_cast<mem2_blk*>(pool_raw_alloc(env, pool, kHdr + size, file, line));
        pool_lock lk(pool);
        if (b == nullptr) {
            pool->reserved -= kHdr + size;
            pool->overflow = 1;
            return nullptr;
        }
        blk_fill(b, pool, kClsLarge, size, file, line);
        live_link(pool, b);
        pool->n_live++;
        return b + 1;
    }
    uint16_t cls = cls_of(size);
    if (!kDirect && pool == t_share && t_cache.list[cls] != nullptr) {
        b = t_cache.list[cls];
        t_cache.list[cls] = b->next;
        t_cache.count[cls]--;
        blk_fill(b, pool, cls, cls_size(cls), file, line);
        return b + 1;
    }
    {
        pool_lock lk(pool);
        if (!pool_take_small(env, pool, cls, &b, file, line)) {
            pool->overflow = 1;
            return nullptr;
        }
        pool->n_live++;
        if (!kDirect) {
            blk_fill(b, pool, cls, cls_size(cls), file, line);
            return b + 1;
        }
    }
    /* Direct: the exact request, so that one byte past it is already an overrun. */
    b = static_cast<mem2_blk*>(os_malloc(kHdr + size));
    pool_lock lk(pool);
    if (b == nullptr) {
        pool->n_live--;
        pool->free_cnt[cls]++; /* the slot taken above stays available */
        pool->overflow = 1;
        return nullptr;
    }
    blk_fill(b, pool, cls, size, file, line);
    live_link(pool, b);
    return b + 1;
}

int32_t
mem2_free(xqenv* env, void* block)
{
    if (block == nullptr) {
        return 0;
    }
    mem2_blk* b = blk_of(block);
    if (b->magic != kBlkLive) {
        guard_mismatch("mem2_free");
    }
    if (b->cls == kClsPage) {
        b->magic = kBlkFree;
        mem2_page_free_fn fn = g_page_free.load();
        if (fn != nullptr) {
            fn(env, b);
        }
        return 0;
    }
    mem2_pool* pool = b->pool;
    if (pool == nullptr || pool->magic != kPoolMagic ||
        (b->cls >= kNumCls && b->cls != kClsLarge)) {
        guard_mismatch("mem2_free");
    }
    if (b->cls == kClsLarge) {
        {
            pool_lock lk(pool);
            b->magic = kBlkFree;
            live_unlink(pool, b);
            pool->reserved -= kHdr + b->size;
            pool->n_live--;
        }
        pool_raw_free(env, pool, b);
        return 0;
    }
    if (!kDirect && pool == t_share && t_cache.count[b->cls] < cache_cap(b->cls)) {
        b->magic = kBlkCached;
        b->next = t_cache.list[b->cls];
        t_cache.list[b->cls] = b;
        t_cache.count[b->cls]++;
        return 0;
    }
    pool_lock lk(pool);
    b->magic = kBlkFree;
    pool->n_live--;
    pool->free_cnt[b->cls]++;
    if (kDirect) {
        live_unlink(pool, b);
        os_free(b);
    } else {
        b->next = pool->free_list[b->cls];
        pool->free_list[b->cls] = b;
    }
    return 0;
}

int32_t
mem2_pool_is_full(xqenv* env, mem2_pool* pool, size_t size, void* reserved)
{
    (void)env;
    (void)reserved;
    if (pool == nullptr) {
        return 1;
    }
    if (size == 0) {
        size = 1;
    }
    if (size > MEM_ALLOC_MAX) {
        return 1;
    }
    pool_lock lk(pool);
    return pool_can_supply(pool, size) ? 0 : 1;
}

void
mem2_pool_get_stat(mem2_pool* pool, mem2_pool_stat* stat)
{
    pool_lock lk(pool);
    stat->reserved = pool->reserved;
    stat->limit = pool->limit;
    stat->n_chunks = pool->n_chunks;
    stat->n_live = pool->n_live;
}

int32_t
mem2_pool_mem_overflow(mem2_pool* pool)
{
    return pool == nullptr || pool->overflow ? 1 : 0;
}

int32_t
mem2_blk_get_flinfo(const void* block, const char** file, int32_t* line)
{
    if (block == nullptr) {
        return 0;
    }
    const mem2_blk* b = blk_of(block);
    if (b->magic != kBlkLive) {
        return 0;
    }
    *file = b->file;
    *line = b->line;
    return 1;
}

void
mem2_set_g_buf_page(uint32_t page_size)
{
    g_buf_page.store(page_size);
}

void
mem2_page_hook_set(mem2_page_alloc_fn alloc_fn, mem2_page_free_fn free_fn)
{
    if (alloc_fn == nullptr || free_fn == nullptr) {
        alloc_fn = nullptr;
        free_fn = nullptr;
    }
    g_page_alloc.store(alloc_fn);
    g_page_free.store(free_fn);
}

void*
mem_malloc_ex(xqenv* env, size_t size, const char* file, int32_t line)
{
    return mem2_malloc_ex(env, nullptr, size, 0, file, line);
}

void
mem_free(xqenv* env, void* block)
{
    mem2_free(env, block);
}

void*
mem_realloc_ex(xqenv* env, void* block, size_t new_size, size_t old_size, const char* file,
               int32_t line)
{
    if (block == nullptr) {
        return mem_malloc_ex(env, new_size, file, line);
    }
    mem2_blk* b = blk_of(block);
    if (b->magic != kBlkLive) {
        guard_mismatch("mem_realloc_ex");
    }
    if (new_size == 0) {
        new_size = 1;
    }
    /* Normal build: a request of the block's own class keeps the block. */
    if (!kDirect && b->cls < kNumCls && new_size <= kSmallMax && cls_of(new_size) == b->cls) {
        return block;
    }
    mem2_pool* pool = b->cls == kClsPage ? nullptr : b->pool;
    void* nb = mem2_malloc_ex(env, pool, new_size, 0, file, line);
    if (nb == nullptr) {
        return nullptr;
    }
    memcpy(nb, block, std::min({old_size, static_cast<size_t>(b->size), new_size}));
    mem2_free(env, block);
    return nb;
}

void*
mem2_talloc_with_flinfo(xqenv* env, size_t size, uint32_t flag, const char* file, int32_t line)
{
    (void)flag;
    void* p = mem_malloc_ex(env, size, file, line);
    if (p != nullptr) {
        return p;
    }
    mem2_page_alloc_fn fn = g_page_alloc.load();
    size_t n = size == 0 ? 1 : size;
    if (fn != nullptr && n <= g_buf_page.load() && kHdr <= g_buf_page.load() - n) {
        void* page = fn(env);
        if (page != nullptr) {
            mem2_blk* b = static_cast<mem2_blk*>(page);
            blk_fill(b, nullptr, kClsPage, n, file, line);
            return b + 1;
        }
    }
    xq_sys_halt("Out of memory at mem2_talloc", MEM_ERR_OUT_OF_MEMORY);
}

void
mem2_tfree(xqenv* env, void* block)
{
    mem2_free(env, block);
}

}  // extern "C"
