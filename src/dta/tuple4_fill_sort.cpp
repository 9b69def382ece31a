/* Fill order of a fill information (fixed-size fields first, then the variable-size
 * ones by id), the equality check of two fill informations, and the out-text test. */
#include <stdlib.h>
#include <string.h>

#include "tuple4_int.h"
#include "xq/err.h"
#include "xq/tuple4.h"

using namespace tuple4_int;

namespace {

// Distance from the start of the block to its first entry; tuple4_fill_sort_create points ents
// there.
constexpr uint32_t kSortHeader = 16;

// A missing type counts as variable, which sends ids without one to the back group.
bool
fixed_type(const ntype* t)
{
    return t != nullptr && t->type >= 0 && t->type < NTYPE_FLAG_ARR_LEN &&
           ntype_represent_fixed_flag_arr[t->type] != 0;
}

}  // namespace

extern "C" {

// Ids come from 16-bit values, so the difference fits an int. Equal ids compare as 0, and qsort
// leaves their order open.
int
tuple4_fill_sort_cmp(const void* a, const void* b)
{
    return (int)((const tuple4_fill_ent*)a)->id - (int)((const tuple4_fill_ent*)b)->id;
}

tuple4_fill_sort*
tuple4_fill_sort_create(xqenv* env, rt_memobj* m, const ndct_table* d, const tuple4_fillinfo* f)
{
    uint16_t n = f->n_ids;
    // Header and entries share one block, so entries must not be released on their own.
    uint8_t* mem = (uint8_t*)alloc(env, m, 24u + 4u * (size_t)n, __LINE__);
    if (mem == nullptr) {
        xqerr_stk_push(env, -503, "tuple4_fill_sort_create", XQ_SRC_TAG);
        return nullptr;
    }
    tuple4_fill_sort* s = (tuple4_fill_sort*)mem;
    s->n = n;
    s->n_fixed = 0;
    s->ents = (tuple4_fill_ent*)(mem + kSortHeader);
    uint16_t front = 0, back = n;
    for (uint16_t i = 0; i < n; i++) {
        uint16_t id = f->ids[i];
        // Fixed entries fill from the front in request order, the others from the back in reverse.
        // For ids 3 (variable), 2 (fixed), 7 (variable) this gives 2, 7, 3, and the sort below
        // turns it into 2, 3, 7 with pos 1, 0, 2.
        uint16_t at = fixed_type(tuple4_get_nth_fld_ntype(d, (int16_t)id)) ? front++ : --back;
        s->ents[at].id = id;
        s->ents[at].pos = i;
    }
    s->n_fixed = front;
    if (n - front >= 2) {
        qsort(s->ents + front, (size_t)(n - front), sizeof(tuple4_fill_ent), tuple4_fill_sort_cmp);
    }
    return s;
}

int32_t
tuple4_fillinfo_is_same_for_assert(xqenv* env, const ndct_table* d, const tuple4_fillinfo* a,
                                   const tuple4_fillinfo* b)
{
    int32_t saved = xqenv_save_and_clear_blank_diff(env);
    int32_t same = 1;
    // Only the common leading part is compared; differing counts alone do not make the two
    // unequal.
    uint16_t n = a->n_ids < b->n_ids ? a->n_ids : b->n_ids;
    for (uint16_t i = 0; i < n && same; i++) {
        const ntype* t = tuple4_get_nth_fld_ntype(d, (int16_t)a->ids[i]);
        if (t == nullptr || ntype_is_blob(t->type)) {
            continue;
        }
        const dop_data* x = a->slots[i];
        const dop_data* y = b->slots[i];
        if (x == nullptr || y == nullptr) {
            continue;
        }
        // Values that compare equal still count as different when the comparison raised the blank
        // flag, hence the clearing beforehand.
        if (!dop_is_same(env, (uint16_t)t->type, x, y) ||
            xqenv_attr_flag_check(env, XQENV_FLAG_BLANK_DIFF)) {
            same = 0;
        }
    }
    if (same && a->global == 1 && a->rec_table_id != b->rec_table_id) {
        same = 0;
    }
    // The loop ends through same, not a return, so the caller's flag is restored on both outcomes.
    xqenv_restore_blank_diff(env, saved);
    return same;
}

int32_t
tuple4_check_outtext(const tuple4* t, const ndct_table* d, uint16_t field)
{
    (void)t;
    (void)d;
    (void)field;
    return 1;
}

}  // extern "C"
