/* Chained hash tables. The table holds only the cell array; entries belong to the
 * caller, who links them through a next field of its own and pushes new entries on
 * the head of their cell's chain. Freeing a table never touches its entries. */
#ifndef XQ_HASH_H
#define XQ_HASH_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;
typedef struct mem_heap mem_heap;
typedef struct rt_memobj rt_memobj;

/* One chain head. */
typedef struct hash_cell {
    void* node;
} hash_cell;

typedef struct hash_table {
    uint32_t n_cells;
    hash_cell* array;
} hash_table;

/* In C++ the cell function has one definition for a whole library: the library
 * keeps an out-of-line copy of its own (hidden) beside the inlined calls. */
#ifdef __cplusplus
#define XQ_HASH_INLINE [[gnu::used]] inline
#else
#define XQ_HASH_INLINE static inline
#endif

/* Cell number of a 32-bit fold: (fold ^ 0x62946A4F) % n_cells; the fold itself
 * when n_cells is 0 (no table has 0 cells). */
XQ_HASH_INLINE uint32_t
hash_ulint(uint32_t fold, uint32_t n_cells)
{
    if (n_cells == 0) {
        return fold;
    }
    return (fold ^ 0x62946A4Fu) % n_cells;
}

static inline uint32_t
hash_calc_hash(uint32_t fold, const hash_table* table)
{
    return hash_ulint(fold, table->n_cells);
}

/* Address of cell n. REQUIRES: n < table->n_cells. */
static inline hash_cell*
hash_get_nth_cell(const hash_table* table, uint32_t n)
{
    return table->array + n;
}

/* Deterministic prime cell count for n expected entries: not below n + 100 and kept
 * away from powers of two (a fold modulo a near power of two keeps only low bits). */
XQ_API uint32_t xq_hash_find_prime(uint32_t n);

/* Table on the OS heap with xq_hash_find_prime(n) empty cells; null when memory is
 * short. */
XQ_API hash_table* hash_create_from_os(uint32_t n);
XQ_API void hash_table_free_from_os(hash_table* table);

/* Table on the OS heap with exactly n_cells empty cells (0 counts as 1); null with
 * -503 pushed on env when memory is short. file and line name the caller. */
XQ_API hash_table* xq_hash_create(xqenv* env, uint32_t n_cells, const char* file, int line);
XQ_API void xq_hash_table_free(xqenv* env, hash_table* table);

/* Table allocated from an arena heap with xq_hash_find_prime(n) cells; it goes away
 * with the heap. Null when the heap is exhausted. */
XQ_API hash_table* hash_create_in_heap(xqenv* env, mem_heap* heap, uint32_t n);

/* Table allocated from a memory object with xq_hash_find_prime(n) cells; null when
 * the allocation fails. Give it back with hash_table_free_by_memobj. */
XQ_API hash_table* hash_create_in_memobj(xqenv* env, rt_memobj* memobj, uint32_t n);
XQ_API void hash_table_free_by_memobj(xqenv* env, hash_table* table, rt_memobj* memobj);

XQ_EXTERN_C_END

#endif
