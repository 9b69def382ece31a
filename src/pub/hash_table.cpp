#include <string.h>

#include "xq/err.h"
#include "xq/hash.h"
#include "xq/mem.h"
#include "xq/os.h"

namespace {

/* The table record and its cells in one block, the cells right after the record. */
size_t
table_bytes(uint32_t n_cells)
{
    return sizeof(hash_table) + (size_t)n_cells * sizeof(hash_cell);
}

hash_table*
table_init(void* block, uint32_t n_cells)
{
    hash_table* table = (hash_table*)block;
    table->n_cells = n_cells;
    table->array = (hash_cell*)(table + 1);
    memset(table->array, 0, (size_t)n_cells * sizeof(hash_cell));
    return table;
}

}  // namespace

hash_table*
hash_create_from_os(uint32_t n)
{
    uint32_t n_cells = xq_hash_find_prime(n);
    void* block = os_malloc(table_bytes(n_cells));
    return block == nullptr ? nullptr : table_init(block, n_cells);
}

void
hash_table_free_from_os(hash_table* table)
{
    os_free(table);
}

hash_table*
xq_hash_create(xqenv* env, uint32_t n_cells, const char* file, int line)
{
    (void)file;
    (void)line;
    /* A table without cells would send every lookup past its array. */
    if (n_cells == 0) {
        n_cells = 1;
    }
    void* block = os_malloc(table_bytes(n_cells));
    if (block == nullptr) {
        xqerr_stk_push(env, MEM_ERR_OUT_OF_MEMORY, __func__, XQ_SRC_TAG);
        return nullptr;
    }
    return table_init(block, n_cells);
}

void
xq_hash_table_free(xqenv* env, hash_table* table)
{
    (void)env;
    os_free(table);
}

hash_table*
hash_create_in_heap(xqenv* env, mem_heap* heap, uint32_t n)
{
    uint32_t n_cells = xq_hash_find_prime(n);
    void* block = mem_heap_alloc_low(env, heap, table_bytes(n_cells), 0, __FILE__, __LINE__);
    return block == nullptr ? nullptr : table_init(block, n_cells);
}

hash_table*
hash_create_in_memobj(xqenv* env, rt_memobj* memobj, uint32_t n)
{
    if (memobj == nullptr || memobj->alloc_fn == nullptr) {
        return nullptr;
    }
    uint32_t n_cells = xq_hash_find_prime(n);
    void* block = memobj->alloc_fn(env, memobj->ctx, table_bytes(n_cells), __FILE__, __LINE__);
    return block == nullptr ? nullptr : table_init(block, n_cells);
}

void
hash_table_free_by_memobj(xqenv* env, hash_table* table, rt_memobj* memobj)
{
    /* Heap kinds have no free function: their blocks go back with the heap. */
    if (table == nullptr || memobj == nullptr || memobj->ctx == nullptr ||
        memobj->free_fn == nullptr) {
        return;
    }
    memobj->free_fn(env, memobj->ctx, table);
}
