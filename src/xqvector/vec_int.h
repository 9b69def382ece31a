// Internal helpers shared by the vector sources: memory-object calls, error
// pushes, the element collector of both text forms and the error-stack mark that
// lets one parser try the other without leaving the trial's entries behind.
#ifndef XQVECTOR_VEC_INT_H
#define XQVECTOR_VEC_INT_H

#include <stddef.h>
#include <stdint.h>

#include "xq/err.h"
#include "xq/mem.h"
#include "xq/vec.h"

extern "C" {

// Bytes of one element text that are kept; the rest is checked, not stored.
#define VEC_ELEM_KEEP 310u

#define VEC_TAG_DENSE "xqvector/vec_pub"
#define VEC_TAG_SPARSE "xqvector/spvec_pub"

// Pushes code under func and returns it.
int32_t vec_push(xqenv* env, int32_t code, const char* func);

// size bytes from m's allocate function; null when m or the function is missing.
void* vec_alloc(xqenv* env, rt_memobj* m, size_t size, const char* tag, int32_t line);
// Gives block back when m has both a context and a free function.
void vec_release(xqenv* env, rt_memobj* m, void* block);

static inline int
vec_is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One element's text as collected from a list.
typedef struct vec_elem {
    char text[VEC_ELEM_KEEP + 1];  // kept bytes, NUL-terminated
    uint32_t len;  // kept bytes after trimming
    char delim;  // ',' or ']'
    char first;  // first byte after the skipped blanks (0 at the end)
} vec_elem;

// From text[*pos]: skips blanks (space, tab, CR, LF), collects up to the next ','
// or ']', keeps VEC_ELEM_KEEP bytes and trims trailing spaces and tabs. Beyond the
// kept bytes: no '.' among them gives -14305, a digit is dropped, any other byte
// gives syntax; with strict set, any byte beyond them gives -14305. The end of
// text before a delimiter gives syntax. On success *pos stands after the
// delimiter. An empty element is returned with len 0.
int32_t vec_collect_elem(const char* text, uint32_t len, uint32_t* pos, vec_elem* e, int32_t syntax,
                         int32_t strict);

// A mark of the error stack's top, so that a trial parse leaves no entry behind.
typedef struct vec_stk_mark {
    uint32_t n_ents;
    uint32_t pool_used;
} vec_stk_mark;
void vec_stk_mark_take(const xqenv* env, vec_stk_mark* mark);
void vec_stk_mark_restore(xqenv* env, const vec_stk_mark* mark);

int32_t vec_setting_compatible_mode(xqenv* env);
int32_t vec_setting_float_mode(xqenv* env);

}  // extern "C"

#endif
