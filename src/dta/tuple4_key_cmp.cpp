/* Key comparison item by item with the comparers bound in the key, the key-range
 * markers ordered around everything, and the environment's blank difference turned
 * into marks on the keys. */
#include "xq/err.h"
#include "xq/tuple4.h"

namespace {

// Compares two keys, or the two item arrays of one key, item by item until a pair differs. start
// clears the environment's blank-difference flag and the marks on the keys, the bound comparers
// run, and finish turns a raised flag into blank_diff marks. finish runs on a 0 result, not after
// a difference. The variants differ in which items take part and how they treat NULL operands and
// range markers; between two keys the item count is capped to what both hold.
bool
is_null(int32_t s)
{
    return s == DOP_STATE_NULL || s == DOP_STATE_NULL2;
}

// A flag left by an earlier comparison would otherwise be credited to this one. b is null when a
// key is compared with its own tmp_items.
void
start(xqenv* env, tuple4_key* a, tuple4_key* b)
{
    xqenv_attr_flag_clear_ex(env, XQENV_FLAG_BLANK_DIFF);
    if (a != nullptr) {
        a->blank_diff = 0;
    }
    if (b != nullptr) {
        b->blank_diff = 0;
    }
}

void
finish(xqenv* env, tuple4_key* a, tuple4_key* b)
{
    if (!xqenv_attr_flag_check(env, XQENV_FLAG_BLANK_DIFF)) {
        return;
    }
    xqenv_attr_flag_clear_ex(env, XQENV_FLAG_BLANK_DIFF);
    if (a != nullptr) {
        a->blank_diff = 1;
    }
    if (b != nullptr) {
        b->blank_diff = 1;
    }
}

/* One item pair: 0 to go on, else the result. */
int32_t
item_cmp(xqenv* env, const dop_data* l, const dop_data* r, dta_cmp_fun f)
{
    // Two NULLs are equal without asking the comparer, while a NULL against a value goes to it. A
    // missing operand or comparer also counts as equal.
    if (l == nullptr || r == nullptr || f == nullptr || (is_null(l->state) && is_null(r->state))) {
        return 0;
    }
    // The left side is tested first, so LOW against LOW gives -1 and HIGH against HIGH gives 1.
    // Markers bypass f and so sort the same way for descending items.
    if (l->state == DOP_STATE_LOW) {
        return -1;
    }
    if (r->state == DOP_STATE_LOW) {
        return 1;
    }
    if (l->state == DOP_STATE_HIGH) {
        return 1;
    }
    if (r->state == DOP_STATE_HIGH) {
        return -1;
    }
    return f(env, l, r, 0);
}

/* Items [from, to) of two item arrays; the comparers of cmps. */
int32_t
loop(xqenv* env, const tuple4_keyitem* left, const tuple4_keyitem* right,
     const tuple4_keyitem* cmps, uint16_t from, uint16_t to)
{
    for (uint16_t i = from; i < to; i++) {
        int32_t r = item_cmp(env, left[i].data, right[i].data, cmps[i].cmp);
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

// 4 items give 2 with a table id and 3 without; a key no longer than the cut gives 0.
uint16_t
without_rowid(const tuple4_key* k)
{
    uint16_t cut = k->has_table_id ? 2 : 1;
    return k->n_items > cut ? (uint16_t)(k->n_items - cut) : 0;
}

uint16_t
common(const tuple4_key* a, const tuple4_key* b, uint16_t n)
{
    if (n > a->n_items) {
        n = a->n_items;
    }
    if (n > b->n_items) {
        n = b->n_items;
    }
    return n;
}

int32_t
keys(xqenv* env, tuple4_key* a, tuple4_key* b, uint16_t n, bool ex)
{
    start(env, a, b);
    n = common(a, b, n);
    // In the ex form with blank comparison on, the comparers come from b, so the argument order
    // matters beyond the sign.
    const tuple4_keyitem* cmps = ex && global_dta_var.blank_cmp_flag == 1 ? b->items : a->items;
    int32_t r = loop(env, a->items, b->items, cmps, 0, n);
    if (r != 0) {
        return r;
    }
    finish(env, a, b);
    return 0;
}

int32_t
tmp_key(xqenv* env, tuple4_key* k, uint16_t n)
{
    start(env, k, nullptr);
    int32_t r = loop(env, k->items, k->tmp_items, k->items, 0, n);
    if (r != 0) {
        return r;
    }
    finish(env, k, nullptr);
    return 0;
}

}  // namespace

extern "C" {

int32_t
tuple4_key_cmp(xqenv* env, tuple4_key* a, tuple4_key* b)
{
    return keys(env, a, b, a->n_items, false);
}

int32_t
tuple4_key_cmp_ex(xqenv* env, tuple4_key* a, tuple4_key* b)
{
    return keys(env, a, b, a->n_items, true);
}

int32_t
tuple4_key_cmp_without_rowid(xqenv* env, tuple4_key* a, tuple4_key* b)
{
    return keys(env, a, b, without_rowid(a), false);
}

int32_t
tuple4_key_cmp_without_rowid_ex(xqenv* env, tuple4_key* a, tuple4_key* b)
{
    return keys(env, a, b, without_rowid(a), true);
}

int32_t
tuple4_key_cmp_tmp_key(xqenv* env, tuple4_key* k)
{
    return tmp_key(env, k, k->n_items);
}

int32_t
tuple4_key_cmp_tmp_key_without_rowid(xqenv* env, tuple4_key* k)
{
    return tmp_key(env, k, without_rowid(k));
}

// Does without the checks of item_cmp: NULLs, range markers and unbound data pointers go straight
// to the comparer.
int32_t
tuple4_key_cmp_tmp_key_fast(xqenv* env, tuple4_key* k)
{
    start(env, k, nullptr);
    for (uint16_t i = 0; i < k->n_items; i++) {
        /* The caller guarantees a comparer per item; a missing one is skipped rather
         * than called. */
        if (k->items[i].cmp == nullptr) {
            continue;
        }
        int32_t r = k->items[i].cmp(env, k->items[i].data, k->tmp_items[i].data, 0);
        if (r != 0) {
            return r;
        }
    }
    finish(env, k, nullptr);
    return 0;
}

int32_t
tuple4_key_full_same(xqenv* env, tuple4_key* a, tuple4_key* b)
{
    // The mark is read after the comparison has set it, so keys that are equal but for blanks give
    // 0 here.
    return tuple4_key_cmp(env, a, b) == 0 && a->blank_diff == 0 ? 1 : 0;
}

int32_t
tuple4_prefix_key_cmp(xqenv* env, tuple4_key* a, tuple4_key* b, uint16_t n)
{
    return keys(env, a, b, n, false);
}

// A NULL on the left is passed over. For a NULL on the right, skip[i] of 2 passes over it and
// other values end with 1; without skip the comparer decides. skip is indexed by item number, so
// with from 2 the first entry read is skip[2].
int32_t
tuple4_n_key_cmp(xqenv* env, tuple4_key* a, tuple4_key* b, uint16_t from, uint16_t to,
                 const uint8_t* skip)
{
    start(env, a, b);
    to = common(a, b, to);
    for (uint16_t i = from; i < to; i++) {
        const dop_data* l = a->items[i].data;
        const dop_data* r = b->items[i].data;
        if (l == nullptr || r == nullptr || is_null(l->state)) {
            continue;
        }
        if (skip != nullptr && is_null(r->state)) {
            if (skip[i] == 2) {
                continue;
            }
            return 1;
        }
        if (a->items[i].cmp != nullptr) {
            int32_t c = a->items[i].cmp(env, l, r, 0);
            if (c != 0) {
                return c;
            }
        }
    }
    finish(env, a, b);
    return 0;
}

// NULLs are passed over but remembered: if item 0 holds a NULL and item 1 differs, the result is
// -1 whatever the comparer gave, and pos is not written. A 0 result leaves pos unwritten too.
int32_t
tuple4_n_key_cmp_ex(xqenv* env, tuple4_key* a, tuple4_key* b, uint16_t count, uint16_t skip,
                    uint16_t* pos)
{
    start(env, a, b);
    count = common(a, b, count);
    bool null_seen = false;
    for (uint16_t i = 0; i < count; i++) {
        if (i == skip) {
            continue;
        }
        const dop_data* l = a->items[i].data;
        const dop_data* r = b->items[i].data;
        if (l == nullptr || r == nullptr) {
            continue;
        }
        if (is_null(l->state) || is_null(r->state)) {
            null_seen = true;
            continue;
        }
        if (a->items[i].cmp == nullptr) {
            continue;
        }
        int32_t c = a->items[i].cmp(env, l, r, 0);
        if (c != 0) {
            if (null_seen) {
                return -1;
            }
            if (pos != nullptr) {
                *pos = i;
            }
            return c;
        }
    }
    finish(env, a, b);
    return 0;
}

// Leaves out the row id. equal starts at -1 and grows by one per equal item: items 0 and 1 equal
// and item 2 different give 1. Items without data or comparer are not counted.
int32_t
tuple4_key_cmp_for_stat(xqenv* env, tuple4_key* a, tuple4_key* b, int16_t* equal)
{
    start(env, a, b);
    *equal = -1;
    uint16_t n = common(a, b, a->n_items > 0 ? (uint16_t)(a->n_items - 1) : 0);
    for (uint16_t i = 0; i < n; i++) {
        const dop_data* l = a->items[i].data;
        const dop_data* r = b->items[i].data;
        if (l == nullptr || r == nullptr) {
            continue;
        }
        if (is_null(l->state) && is_null(r->state)) {
            (*equal)++;
            continue;
        }
        if (a->items[i].cmp == nullptr) {
            continue;
        }
        int32_t c = a->items[i].cmp(env, l, r, 0);
        if (c != 0) {
            return c;
        }
        (*equal)++;
    }
    finish(env, a, b);
    return 0;
}

// Drops the comparison's result and returns 1. tuple4_key_cmp resets the flag and both marks, so
// they are saved first and put back, keeping what an earlier comparison left.
int32_t
tuple4_key_cmp_for_assert(xqenv* env, tuple4_key* a, tuple4_key* b, uint32_t ignored)
{
    (void)ignored;
    int32_t saved = xqenv_save_and_clear_blank_diff(env);
    uint8_t ma = a->blank_diff, mb = b->blank_diff;
    tuple4_key_cmp(env, a, b);
    a->blank_diff = ma;
    b->blank_diff = mb;
    xqenv_restore_blank_diff(env, saved);
    return 1;
}

}  // extern "C"
