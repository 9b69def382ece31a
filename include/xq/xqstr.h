/* Growable string: a text kept in a chain of chunks taken from an allocator record
 * (a memory object, which may stand over an arena heap or a pool), so long texts
 * (JSON output, loader messages) grow without copying what is already written. */
#ifndef XQ_XQSTR_H
#define XQ_XQSTR_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;
typedef struct rt_memobj rt_memobj;

/* One chunk. Every chunk before the current one is full (its capacity is the number
 * of bytes it holds); chunks after the current one are spare room left by
 * xqstr_trunc or xqstr_init and are filled again before a new chunk is taken. Each
 * buffer has one byte beyond its capacity, so the text can always be terminated. */
typedef struct xqstr_node xqstr_node;
struct xqstr_node {
    char* buf;
    uint32_t cap;
    xqstr_node* prev;
    xqstr_node* next;
};

typedef struct xqstr xqstr;
struct xqstr {
    uint32_t len; /* total length of the text */
    uint32_t n_nodes; /* chunks chained, spare ones included */
    xqstr_node* first;
    xqstr_node* last;
    xqstr_node* cur; /* chunk that receives the next byte */
    uint32_t cur_used; /* bytes used in cur */
};

/* Room added to a chunk taken for an append beyond the bytes it needs. */
#define XQSTR_CHUNK_EXTRA 1024

/* Code of exhaustion (also pushed on env's error stack). */
#define XQSTR_ERR_OUT_OF_MEMORY (-503)

/* Every routine below takes the allocator the string was created with. A string's
 * record, chunks and the buffers of xqstr_getstr come from it; with a pool object
 * xqstr_free gives them back, with a heap object they go with the heap. */

/* An empty string whose first chunk holds cap bytes (0 counts as 1); null (and
 * -503 pushed) when memory runs out. */
XQ_API xqstr* xqstr_create(xqenv* env, rt_memobj* alloc, uint32_t cap);

/* An empty string without chunks; null when memory runs out. */
XQ_API xqstr* xqstr_create_empty(xqenv* env, rt_memobj* alloc);

/* Empties the string for reuse, keeping its chunks as room. */
XQ_API void xqstr_init(xqstr* str);

/* Appends the zero-terminated text (without its terminator); null appends nothing.
 * 0 or -503. */
XQ_API int32_t xqstr_append(xqenv* env, rt_memobj* alloc, xqstr* str, const char* text);

/* Appends length bytes; a chunk taken for them holds the bytes still needed +
 * XQSTR_CHUNK_EXTRA. 0, or -503 (memory, or a total length beyond 32 bits); on
 * failure the string keeps its text as it was. */
XQ_API int32_t xqstr_append_with_length(xqenv* env, rt_memobj* alloc, xqstr* str, const void* bytes,
                                        uint32_t length);

/* Appends count copies of c. 0 or -503. */
XQ_API int32_t xqstr_append_n_const_char(xqenv* env, rt_memobj* alloc, xqstr* str, char c,
                                         uint32_t count);

/* Appends one new chunk holding exactly the length bytes followed by pad blanks
 * (0x20) and makes it the current chunk, so the caller may patch those bytes later
 * through str->cur->buf. The total grows by length + pad. 0 or -503. */
XQ_API int32_t xqstr_node_append(xqenv* env, rt_memobj* alloc, xqstr* str, const void* bytes,
                                 uint32_t length, uint32_t pad);

/* Cuts n bytes off the end (all of them when n is not below the length), moving back
 * through the chunks, and writes a zero byte at the new end. */
XQ_API void xqstr_trunc(xqstr* str, uint32_t n);

/* The whole text, zero-terminated, of str->len bytes: the first chunk's own buffer
 * when the text lies in it alone, else a new buffer of len + 1 bytes from alloc.
 * Null (and -503 pushed) when memory runs out. */
XQ_API char* xqstr_getstr(xqenv* env, rt_memobj* alloc, xqstr* str);

/* Gives the string's chunks and record back to alloc (when it takes blocks back).
 * A null string is ignored. */
XQ_API void xqstr_free(xqenv* env, rt_memobj* alloc, xqstr* str);

XQ_EXTERN_C_END

#endif
