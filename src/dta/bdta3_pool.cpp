/* Batch data blocks: the pool of released column data, column shells around storage
 * the caller supplies, and column views moved in windows. */
#include <string.h>

#include "bdta3_pool_priv.h"
#include "xq/bdta3.h"
#include "xq/err.h"

namespace {

// Creates pools of released column data, files that data in one list per kind, builds column
// shells and slides column views forward. A pool's record, its list nodes and the column data it
// frees directly all belong to the pool's own memory object, so destroying that object ends the
// pool. Released data is either filed for reuse or freed at once, depending on its kind and the
// room left. Shells mark values that the caller will supply as lent, and the release path leaves
// such values alone.
constexpr int32_t kNoMem = -503;
constexpr int32_t kClassColumn = -7150;
constexpr uint64_t kMiB = 1024u * 1024u;

bool
is_str_data(const bdta3_coldata* d)
{
    return d->funs == &g_coldata_funs[2];
}

// Does nothing when the memory object has no context or no free function; the piece then stays
// with the object.
void
mo_free(xqenv* env, rt_memobj* m, void* p)
{
    if (p != nullptr && m->ctx != nullptr && m->free_fn != nullptr) {
        m->free_fn(env, m->ctx, p);
    }
}

rt_memobj*
pool_memobj_create(xqenv* env, rt_memobj* parent, size_t size)
{
    return rt_memobj_mem2_pool_create_low(env, BDTA3_POOL_NAME, parent, size, size, 0, 0, 0,
                                          nullptr, __FILE__, __LINE__);
}

void
free_now(xqenv* env, rt_memobj* m, bdta3_coldata* d)
{
    // Lent values belong to someone else and are skipped. The values go before the record, since
    // the pointer to them is read from it.
    if (!d->values_lent) {
        mo_free(env, m, d->values);
    }
    mo_free(env, m, d);
}

}  // namespace

bdta3_coldata_pool*
bdta3_coldata_pool_create_with(xqenv* env, rt_memobj* parent, int32_t no_mutex, uint64_t size,
                               int32_t sized, int32_t halve, bdta3_pool_memobj_fn create)
{
    /* A size a memory pool cannot take would only fail; it is not cut to fit. */
    if (size == 0 || size > MEM_ALLOC_MAX) {
        return nullptr;
    }
    rt_memobj* mo = nullptr;
    for (;;) {
        mo = create(env, parent, (size_t)size);
        if (mo != nullptr) {
            break;
        }
        // With halving on, a failed 10 MiB request is retried at 5, 2.5, 1.25 and 0.625 MiB; the
        // last is not above 1 MiB, so its failure ends the attempts.
        if (!halve || size <= kMiB) {
            return nullptr;
        }
        size /= 2;
    }
    // The record is taken from the object it describes, so a failure here has only that object to
    // destroy.
    auto* pool = (bdta3_coldata_pool*)mo->alloc_fn(env, mo->ctx, sizeof(bdta3_coldata_pool),
                                                   __FILE__, __LINE__);
    if (pool == nullptr) {
        rt_memobj_destroy(env, mo);
        return nullptr;
    }
    // Zeroing makes all lists and the spare node chain empty and marks the mutex as not created.
    memset((void*)pool, 0, sizeof *pool);
    pool->memobj = mo;
    if (!no_mutex) {
        os_mutex2_create(&pool->mutex);
        pool->mutex_created = 1;
    }
    pool->sized = sized;
    return pool;
}

bdta3_coldata_pool*
bdta3_coldata_pool_create(xqenv* env, int32_t no_mutex, uint32_t size_mb)
{
    if (size_mb == 0) {
        return bdta3_coldata_pool_create_with(env, nullptr, no_mutex, BDTA3_POOL_DEFAULT_SIZE, 0, 0,
                                              pool_memobj_create);
    }
    // The size is widened before multiplying, as 4096 MiB is 2^32 bytes and would wrap to 0 in 32
    // bits. Only an explicit size may be halved.
    return bdta3_coldata_pool_create_with(env, nullptr, no_mutex, (uint64_t)size_mb * kMiB, 1, 1,
                                          pool_memobj_create);
}

bdta3_coldata_pool*
bdta3_coldata_pool_create_low(xqenv* env, rt_memobj* parent, int32_t no_mutex, uint32_t size)
{
    return bdta3_coldata_pool_create_with(env, parent, no_mutex, size, 0, 0, pool_memobj_create);
}

void
bdta3_coldata_pool_free(xqenv* env, bdta3_coldata_pool* pool)
{
    if (pool == nullptr) {
        return;
    }
    // The mutex sits inside the record, so it has to be freed before the memory object that holds
    // the record is destroyed.
    if (pool->mutex_created) {
        os_mutex2_free(&pool->mutex);
        pool->mutex_created = 0;
    }
    /* The record lives in its own memory object. */
    rt_memobj_destroy(env, pool->memobj);
}

// Takes no lock itself, so callers that share a pool must serialise their calls. The result is 0
// on every path.
int32_t
bdta3_coldata_dealloc_low(xqenv* env, bdta3_coldata_pool* pool, rt_memobj* memobj, bdta3_coldata* d,
                          uint32_t rows)
{
    if (pool == nullptr || d == nullptr) {
        return 0;
    }
    rt_memobj* own = pool->memobj;
    // Strings are released first, while the cells are still reachable, and from the caller's
    // memory object when one is given.
    if (is_str_data(d)) {
        bdta3_coldata_str_free(env, memobj != nullptr ? memobj : own, d, rows);
    }
    // Data without a function table has no list to go to, and a memory object short of room is a
    // reason not to hoard. Without a memory object the room test is skipped.
    if (d->funs == nullptr ||
        (memobj != nullptr &&
         !rt_memobj_has_enough_space(env, memobj, BDTA3_POOL_KEEP_ROOM, nullptr))) {
        free_now(env, own, d);
        return 0;
    }
    // Spare list nodes are used up before a new one is allocated.
    bdta3_reg_node* node = pool->free_head;
    if (node != nullptr) {
        pool->free_head = node->next;
        if (pool->free_head != nullptr) {
            pool->free_head->prev = nullptr;
        } else {
            pool->free_tail = nullptr;
        }
        pool->n_free_nodes--;
    } else {
        node = (bdta3_reg_node*)own->alloc_fn(env, own->ctx, sizeof(bdta3_reg_node), __FILE__,
                                              __LINE__);
        /* Without a node the data stays in the pool's memory until the pool goes. */
        if (node == nullptr) {
            return 0;
        }
    }
    // The list index is the table entry's position, so funs must point into g_coldata_funs; string
    // data, entry 2, goes to lists[2].
    bdta3_coldata_list* list = &pool->lists[d->funs - g_coldata_funs];
    node->data = d;
    node->reserved = nullptr;
    node->prev = nullptr;
    node->next = list->head;
    if (list->head != nullptr) {
        list->head->prev = node;
    } else {
        list->tail = node;
    }
    list->head = node;
    list->count++;
    return 0;
}

int32_t
bdta3_col_data_shell_create(xqenv* env, rt_memobj* m, bdta3_col* col, uint16_t type,
                            uint32_t capacity)
{
    const bdta3_coldata_funs* funs = bdta3_funs_for_type(type);
    if (funs == nullptr) {
        xqerr_stk_push(env, kClassColumn, "bdta3_col_data_shell_create", XQ_SRC_TAG);
        return kClassColumn;
    }
    col->all_not_null = 0;
    col->attached = 0;
    col->row_sel = nullptr;
    // The state bytes share the record's allocation and lie directly behind it, so they are not to
    // be freed separately.
    auto* d = (bdta3_coldata*)m->alloc_fn(env, m->ctx, sizeof(bdta3_coldata) + capacity, __FILE__,
                                          __LINE__);
    col->data = d;
    if (d == nullptr) {
        return kNoMem;
    }
    *d = bdta3_coldata{};
    d->funs = funs;
    d->capacity = capacity;
    d->states = (uint8_t*)(d + 1);
    memset(d->states, 0, capacity);
    size_t width = 0;
    if (funs == &g_coldata_funs[2]) {
        width = BDTA3_STR_CELL;
        /* No local space: used = size marks it full from the start. */
        d->space_used = d->space_end = d->space_start = capacity * BDTA3_STR_CELL;
    } else if (type == 24 || type == 25 || type == 28) {
        width = funs->width;
    }
    // Without a width no cells are allocated: the caller sets values later, and the lent mark
    // keeps the pool from freeing them.
    if (width == 0) {
        d->values_lent = 1;
        return 0;
    }
    size_t bytes = (size_t)capacity * width;
    // Asks for at least one byte, so that a null result means failure even at capacity 0. On
    // failure the record stays in col->data with null values.
    d->values = m->alloc_fn(env, m->ctx, bytes == 0 ? 1 : bytes, __FILE__, __LINE__);
    if (d->values == nullptr) {
        return kNoMem;
    }
    if (funs == &g_coldata_funs[2]) {
        // Cleared string cells read as empty, with no stray pointers in them.
        memset(d->values, 0, bytes);
    }
    return 0;
}

// Makes row n the new row 0. Moving a view of capacity 100 by 30 leaves 70 rows, while a step past
// the capacity changes nothing. Afterwards states and values no longer hold the addresses that
// were allocated, so they must not be freed through the moved view.
void
bdta3_col_move_n_rows(bdta3_col* col, uint16_t n)
{
    bdta3_coldata* d = col->data;
    if (d == nullptr || d->funs == nullptr || n > d->capacity) {
        return;
    }
    d->states += n;
    if (d->values != nullptr) {
        d->values = (uint8_t*)d->values + (size_t)n * d->funs->width;
    }
    d->capacity -= n;
    if (is_str_data(d)) {
        // The space positions are counted from the start of values, so they shrink by the bytes
        // the pointer moved.
        uint32_t k = (uint32_t)n * BDTA3_STR_CELL;
        d->space_used -= k;
        d->space_end -= k;
        d->space_start -= k;
    }
}
