/* Batch data blocks: copying the first rows of a whole column. */
#include <string.h>

#include "xq/bdta3.h"
#include "xq/err.h"

namespace {

constexpr int32_t kNoMem = -503;

bool
is_str_col(const bdta3_coldata* d)
{
    return d->funs == &g_coldata_funs[2];
}

/* Relocates the cells of a string column whose local space was copied whole: local
 * texts move to the same offset of the target, others get their own copy. */
int32_t
relocate_cells(xqenv* env, rt_memobj* m, bdta3_col* dst, const bdta3_col* src, uint32_t n)
{
    const bdta3_coldata* s = src->data;
    bdta3_coldata* d = dst->data;
    bdta3_colstr* cells = (bdta3_colstr*)d->values;
    bool all = src->all_not_null == 1;
    for (uint32_t r = 0; r < n; r++) {
        uint8_t st = s->states[r];
        /* Rows that hold no text may carry any cell: leave them unread. */
        if (!all && (st == DOP_STATE_NULL || st == DOP_STATE_NULL2)) {
            continue;
        }
        bdta3_colstr* c = &cells[r];
        if (c->data == nullptr) {
            continue;
        }
        if (bdta3_str_is_in_local(s, c->data)) {
            c->data = (char*)d->values + (c->data - (const char*)s->values);
            continue;
        }
        uint32_t len = c->len > 0 ? (uint32_t)c->len : 0;
        if (len == 0) {
            c->data = nullptr;
            continue;
        }
        char* to = (char*)m->alloc_fn(env, m->ctx, len, __FILE__, __LINE__);
        if (to == nullptr) {
            for (uint32_t k = r; k < n; k++) {
                d->states[k] = DOP_STATE_NULL;
                cells[k].len = 0;
                cells[k].data = nullptr;
            }
            dst->all_not_null = 0;
            xqerr_stk_push(env, kNoMem, "bdta3_col_copy", 0);
            return kNoMem;
        }
        memcpy(to, c->data, len);
        c->data = to;
    }
    return 0;
}

}  // namespace

int32_t
bdta3_col_copy(xqenv* env, rt_memobj* m, bdta3_col* dst, const bdta3_col* src, uint32_t n)
{
    dst->all_not_null = src->all_not_null;
    if (n == 0) {
        return 0;
    }
    const bdta3_coldata* s = src->data;
    bdta3_coldata* d = dst->data;
    if (src->attached == 1 || src->row_sel != nullptr) {
        return d->funs->cpy(env, m, src, 0, dst, 0, nullptr, n);
    }
    bdta3_coldata_check_row(d, n - 1);
    memcpy(d->states, s->states, n);
    uint32_t width = s->funs->width;
    if (s->values != nullptr && d->values != nullptr) {
        memcpy(d->values, s->values, (size_t)n * width);
    }
    if (!is_str_col(s) || s->values == nullptr || d->values == nullptr) {
        return 0;
    }
    if (n != s->capacity || s->capacity != d->capacity) {
        return d->funs->cpy(env, m, src, 0, dst, 0, nullptr, n);
    }
    /* A whole column into one of the same capacity: the used local space moves in
     * one piece and only the cells are relocated. The target's release count follows
     * the source's so that single-row releases still tell when every local byte is
     * back. */
    if (s->space_used > s->space_start) {
        memcpy((char*)d->values + s->space_start, (const char*)s->values + s->space_start,
               s->space_used - s->space_start);
    }
    d->space_used = s->space_used;
    d->space_freed = s->space_freed;
    return relocate_cells(env, m, dst, src, n);
}
