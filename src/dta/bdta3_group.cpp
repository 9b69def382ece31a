/* Rows already in key order: the duplicate processing of the last sort key (unique
 * and MODEL checks, DISTINCT) and the group ends of a sorted block. */
#include <string.h>

#include <vector>

#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os.h"

namespace {

// Works on rows that are already sorted, in two ways: it settles duplicates of the last sort key,
// and it finds where groups of equal keys end. Duplicates are recognised either by comparing items
// or by reading a bitmap prepared beforehand, and both routes share the same check and DISTINCT
// code. Grouping goes key by key: each run of one key is split further by the next, down to a scan
// of a single column. Equal keys are looked for only in adjacent rows, so input out of key order
// gives wrong results without an error.
constexpr int32_t kUnique = -6612;
constexpr int32_t kModel = -2369;
constexpr int32_t kNoMemory = -503;
constexpr int32_t kInternal = -543;
constexpr uint32_t kYieldEvery = 501;
constexpr uint32_t kFastRows = 10000;
constexpr uint32_t kLastRow = 0xFFFFFFFFu;

int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

// Tells whether the unique check is waived: only in mode 1, when the caller reports a NULL in the
// prefix and the compatible mode is 4 or 7. Mode 3 is never waived.
bool
lax_unique(xqenv* env, int32_t mode, int32_t prefix_has_null)
{
    uint32_t cm = dta_var_get_compatible_mode(env);
    return mode == 1 && prefix_has_null != 0 && (cm == 4 || cm == 7);
}

/* The duplicate check of modes 1 and 3 over value rows [v, v + n). */
template <class Equal>
int32_t
check(xqenv* env, int32_t mode, uint32_t n, Equal equal, const char* me)
{
    // Starts at 1 because equal(i) asks about row i and the row before it. With n of 0 or 1 the
    // loop does not run and the check passes.
    for (uint32_t i = 1; i < n; i++) {
        if (i % kYieldEvery == 0) {
            os_thread_suspend_if_necessary(env);
        }
        if (equal(i)) {
            // The first duplicate ends the scan. Mode 3 is the only other mode its callers pass,
            // so the two codes cover both cases.
            return push(env, mode == 1 ? kUnique : kModel, me);
        }
    }
    return 0;
}

/* DISTINCT over the value part [v, v + nv) of n items: the first of each run of equal
 * values stays, the run's others go behind the run's rows; the NULL part [nulls)
 * stays before (NULLs first) or directly after (NULLs last) the kept values. */
template <class Equal>
int32_t
distinct(xqenv* env, rt_memobj* m, uint32_t* rows, uint32_t n, uint32_t nn, uint32_t nv,
         bdta3_sort_item* items, bool nulls_last, uint32_t* out, Equal equal, const char* me)
{
    (void)m;
    // Fewer than two values cannot hold a duplicate. NULL rows are not compared at all, so several
    // of them all stay.
    if (nv < 2) {
        *out = n;
        return 0;
    }
    uint32_t v = nulls_last ? 0 : nn;
    std::vector<uint32_t> keep, drop;
    // Both lists get their full room here, so the push_back calls in the loop cannot throw and no
    // exception leaves through the extern "C" callers. The worst cases are nv kept rows (all
    // differ) and nv - 1 dropped ones (all equal).
    try {
        keep.reserve(nv);
        drop.reserve(nv);
    } catch (...) {
        return push(env, kNoMemory, me);
    }
    keep.push_back(v);
    uint32_t rep = v;
    for (uint32_t k = v + 1; k < v + nv; k++) {
        if ((k - v) % kYieldEvery == 0) {
            os_thread_suspend_if_necessary(env);
        }
        // Compares with the first row of the current run. Example with one leading NULL and the
        // values A A B B B: v is 1, keep becomes {1, 3} and drop {2, 4, 5}, so the new order is 0,
        // 1, 3, 2, 4, 5 and *out is 6 - 3 = 3.
        if (equal(rep, k)) {
            drop.push_back(k);
        } else {
            keep.push_back(k);
            rep = k;
        }
    }
    // With nothing to drop the order is already final, and neither rows nor items is written.
    if (drop.empty()) {
        *out = n;
        return 0;
    }
    // The new order is built in copies, because the sources are read by old position and would be
    // overwritten if rearranged in place.
    std::vector<bdta3_sort_item> it;
    std::vector<uint32_t> rw;
    try {
        it.reserve(n);
        rw.reserve(n);
    } catch (...) {
        return push(env, kNoMemory, me);
    }
    // With items the row number comes from the item and rows is only written; without them rows
    // itself is rearranged. Called once for each of the n positions, so the reserved room is
    // enough.
    auto take = [&](uint32_t i) {
        if (items != nullptr) {
            it.push_back(items[i]);
        }
        rw.push_back(items != nullptr ? items[i].row : rows[i]);
    };
    // The NULL part begins right behind the nv values when NULLs come last, otherwise at position
    // 0.
    uint32_t null_at = nulls_last ? nv : 0;
    if (!nulls_last) {
        for (uint32_t i = 0; i < nn; i++) {
            take(null_at + i);
        }
    }
    for (uint32_t k : keep) {
        take(k);
    }
    if (nulls_last) {
        for (uint32_t i = 0; i < nn; i++) {
            take(null_at + i);
        }
    }
    for (uint32_t k : drop) {
        take(k);
    }
    // Entries behind the NULL and value parts keep their positions, so that the copies hold all n
    // entries that the memcpy calls below write back.
    for (uint32_t i = nn + nv; i < n; i++) {
        take(i);
    }
    if (items != nullptr) {
        memcpy(items, it.data(), sizeof(bdta3_sort_item) * n);
    }
    memcpy(rows, rw.data(), sizeof(uint32_t) * n);
    *out = (uint32_t)(n - drop.size());
    return 0;
}

// Runs the duplicate step on sort items: mode 0 does nothing, modes 1 and 3 only check, and any
// other mode rearranges for DISTINCT. *out is set to n first, so only DISTINCT can lower it.
int32_t
last_col(xqenv* env, rt_memobj* m, uint32_t* rows, uint32_t n, uint32_t nn, uint32_t nv,
         bdta3_sort_item* items, sort2_cmp_fun cmp, int32_t mode, uint32_t* out,
         int32_t prefix_has_null, uint16_t flags, bool nulls_last, const char* me)
{
    *out = n;
    if (mode == 0) {
        return 0;
    }
    uint32_t v = nulls_last ? 0 : nn;
    auto equal = [&](uint32_t a, uint32_t b) {
        return cmp(env, items[a].cell, items[b].cell, flags) == 0;
    };
    if (mode == 1 || mode == 3) {
        if (lax_unique(env, mode, prefix_has_null)) {
            return 0;
        }
        // Only the nv values are checked, so repeated NULLs in the last key never raise an error.
        // The index i counts from the start of the value part, hence the shift by v.
        return check(
            env, mode, nv, [&](uint32_t i) { return equal(v + i - 1, v + i); }, me);
    }
    return distinct(env, m, rows, n, nn, nv, items, nulls_last, out, equal, me);
}

// Reads bit i with the lowest bit of each byte first: i = 10 is bit 2 of map[1].
bool
bit(const uint8_t* map, uint32_t i)
{
    return (map[i / 8] >> (i % 8)) & 1u;
}

// Same steps as last_col, with equality read from the bitmap instead of a comparison. Bit i
// belongs to the i-th value, not to the i-th row of the range, so leading NULLs have no bits; bit
// 0 is never read, as the first value has no predecessor.
int32_t
last_col_flag(xqenv* env, rt_memobj* m, uint32_t* rows, uint32_t n, uint32_t nn, uint32_t nv,
              int32_t mode, uint32_t* out, int32_t prefix_has_null, const uint8_t* map,
              bool nulls_last, const char* me)
{
    *out = n;
    if (mode == 0) {
        return 0;
    }
    uint32_t v = nulls_last ? 0 : nn;
    if (mode == 1 || mode == 3) {
        if (lax_unique(env, mode, prefix_has_null)) {
            return 0;
        }
        return check(
            env, mode, nv, [&](uint32_t i) { return bit(map, i); }, me);
    }
    /* Row k equals its predecessor when its bit is set: the run's first row stays. */
    return distinct(
        env, m, rows, n, nn, nv, nullptr, nulls_last, out,
        [&](uint32_t, uint32_t k) { return bit(map, k - v); }, me);
}

// Finds the cell of logical row r, going through row_sel when there is one, and hands back its
// state as well. The address is computed for a NULL row too, so the state must be looked at before
// the bytes are used.
const uint8_t*
cell(const bdta3_col* col, uint32_t r, uint8_t* state)
{
    uint32_t at = col->row_sel != nullptr ? col->row_sel[r] : r;
    *state = col->data->states[at];
    return (const uint8_t*)col->data->values + (size_t)at * col->data->funs->width;
}

}  // namespace

extern "C" {

int32_t
bdta3_last_col_distinct_process(xqenv* env, rt_memobj* m, uint32_t* rows, uint32_t base, uint32_t n,
                                uint32_t n_null, uint32_t n_val, bdta3_sort_item* items,
                                void* spare, sort2_cmp_fun cmp, int32_t mode, uint32_t* out,
                                int32_t prefix_has_null, uint16_t flags)
{
    (void)base;
    (void)spare;
    return last_col(env, m, rows, n, n_null, n_val, items, cmp, mode, out, prefix_has_null, flags,
                    false, "bdta3_last_col_distinct_process");
}

int32_t
bdta3_last_col_distinct_process_null_last(xqenv* env, rt_memobj* m, uint32_t* rows, uint32_t base,
                                          uint32_t n, uint32_t n_null, uint32_t n_val,
                                          bdta3_sort_item* items, void* spare, sort2_cmp_fun cmp,
                                          int32_t mode, uint32_t* out, int32_t prefix_has_null,
                                          uint16_t flags)
{
    (void)base;
    (void)spare;
    return last_col(env, m, rows, n, n_null, n_val, items, cmp, mode, out, prefix_has_null, flags,
                    true, "bdta3_last_col_distinct_process_null_last");
}

int32_t
bdta3_last_col_distinct_process_with_same_flag(xqenv* env, rt_memobj* m, uint32_t* rows,
                                               uint32_t base, uint32_t n, uint32_t n_null,
                                               uint32_t n_val, int32_t mode, uint32_t* out,
                                               int32_t prefix_has_null, const uint8_t* map)
{
    (void)base;
    return last_col_flag(env, m, rows, n, n_null, n_val, mode, out, prefix_has_null, map, false,
                         "bdta3_last_col_distinct_process_with_same_flag");
}

int32_t
bdta3_last_col_distinct_process_null_last_with_same_flag(xqenv* env, rt_memobj* m, uint32_t* rows,
                                                         uint32_t base, uint32_t n, uint32_t n_null,
                                                         uint32_t n_val, int32_t mode,
                                                         uint32_t* out, int32_t prefix_has_null,
                                                         const uint8_t* map)
{
    (void)base;
    return last_col_flag(env, m, rows, n, n_null, n_val, mode, out, prefix_has_null, map, true,
                         "bdta3_last_col_distinct_process_null_last_with_same_flag");
}

// Writes the inclusive last row of each run of equal cells in first..last. NULLs at either end are
// split off first, so the middle scan starts and ends on a non-NULL cell. Example for rows 0 to 5
// holding NULL NULL 5 5 7 NULL: lead is 2, tail is 4, and ends becomes {1, 3, 4, 5}. ends needs
// room for one entry per row, reached when no two neighbours are equal.
int32_t
bdta3_col_gen_group(xqenv* env, const bdta3_col* col, sort2_equ_fun equ, uint32_t first,
                    uint32_t last, uint32_t* ends, uint32_t* out)
{
    uint32_t g = 0;
    uint8_t s = 0;
    uint32_t lead = first;
    // The comma operator calls cell only to fill s, which is then tested; the bound must come
    // first so that no row past last is read.
    while (lead <= last && (cell(col, lead, &s), s == DOP_STATE_NULL)) {
        lead++;
    }
    // The whole range is NULL and forms one group. Leaving here also guarantees a non-NULL cell at
    // lead for the code below.
    if (lead > last) {
        ends[g++] = last;
        *out = g;
        return 0;
    }
    if (lead > first) {
        ends[g++] = lead - 1;
    }
    uint32_t tail = last;
    while (tail > lead && (cell(col, tail, &s), s == DOP_STATE_NULL)) {
        tail--;
    }
    uint16_t width = col->data->funs->width;
    uint8_t ps = 0;
    const uint8_t* prev = cell(col, lead, &ps);
    // A group is closed when its successor differs, so the last one is still open after the loop
    // and is closed at tail.
    for (uint32_t r = lead + 1; r <= tail; r++) {
        uint8_t cs = 0;
        const uint8_t* cur = cell(col, r, &cs);
        /* A NULL among the values is equal only to another NULL. */
        bool same = ps == cs && (cs == DOP_STATE_NULL || equ(env, prev, cur, width) != 0);
        if (!same) {
            ends[g++] = r - 1;
        }
        prev = cur;
        ps = cs;
    }
    ends[g++] = tail;
    if (tail < last) {
        ends[g++] = last;
    }
    *out = g;
    return 0;
}

}  // extern "C"

namespace {

// Declared ahead because group_level and group_keys call each other; each round trip uses up one
// key, which ends the recursion.
int32_t group_keys(xqenv* env, const bdta3* b, const sort2_equ_fun* equs, uint32_t first,
                   uint32_t last, const uint16_t* cols, uint16_t n_keys, uint32_t* ends,
                   uint32_t* out, bool fast);

/* One level of several keys: rows first..last grouped by the first key into work
 * (room for a group a row of the range), each larger group then by the rest. */
int32_t
group_level(xqenv* env, const bdta3* b, const sort2_equ_fun* equs, uint32_t first, uint32_t last,
            const uint16_t* cols, uint16_t n_keys, uint32_t* ends, uint32_t* out, bool fast,
            uint32_t* work)
{
    const bdta3_col* col = &b->cols[cols[0]];
    uint32_t range = last - first + 1;
    uint32_t g = 0;
    int32_t rc = bdta3_col_gen_group(env, col, equs[0], first, last, work, &g);
    if (rc < 0) {
        return rc;
    }
    // Each row is already a group of its own, so the remaining keys cannot split anything.
    if (g == range) {
        memcpy(ends, work, sizeof(uint32_t) * g);
        *out = g;
        return 0;
    }
    uint32_t total = 0;
    uint32_t start = first;
    for (uint32_t i = 0; i < g; i++) {
        uint32_t end = work[i];
        if (end == start) {
            ends[total++] = end;
        } else {
            uint32_t sub = 0;
            // Example with two keys over rows (1,x) (1,y) (2,z) (2,z): the first key gives work =
            // {1, 3}, rows 0..1 split into {0, 1}, rows 2..3 stay {3}, and ends is {0, 1, 3}. work
            // must not be the same array as ends: writing 0 and 1 would destroy the 3 before it is
            // read.
            rc = group_keys(env, b, equs + 1, start, end, cols + 1, (uint16_t)(n_keys - 1),
                            ends + total, &sub, fast);
            if (rc < 0) {
                return rc;
            }
            total += sub;
        }
        start = end + 1;
    }
    *out = total;
    return 0;
}

/* The fast form's level: its working array on the stack. A frame of its own, so
 * that only the fast form's levels (at most three, for four keys) carry it. */
__attribute__((noinline)) int32_t
group_level_on_stack(xqenv* env, const bdta3* b, const sort2_equ_fun* equs, uint32_t first,
                     uint32_t last, const uint16_t* cols, uint16_t n_keys, uint32_t* ends,
                     uint32_t* out)
{
    // This takes 40,000 bytes of stack per level, which is why the caller must have made sure that
    // the range has at most kFastRows rows.
    uint32_t fast_work[kFastRows];
    return group_level(env, b, equs, first, last, cols, n_keys, ends, out, true, fast_work);
}

/* Groups of rows first..last by keys k.. of cols into ends (room for a group a row).
 * The normal form allocates each level's working array, so any number of keys
 * recurses within a small stack. */
int32_t
group_keys(xqenv* env, const bdta3* b, const sort2_equ_fun* equs, uint32_t first, uint32_t last,
           const uint16_t* cols, uint16_t n_keys, uint32_t* ends, uint32_t* out, bool fast)
{
    // The outer functions of the low forms test only the first key; this test covers each further
    // key as the recursion reaches it.
    if (cols[0] >= b->n_cols) {
        return kInternal;
    }
    if (n_keys == 1) {
        return bdta3_col_gen_group(env, &b->cols[cols[0]], equs[0], first, last, ends, out);
    }
    uint32_t range = last - first + 1;
    // Sub-ranges are never longer than the range they come from, so once the first level fits the
    // stack array, the deeper ones do too.
    if (fast && range <= kFastRows) {
        return group_level_on_stack(env, b, equs, first, last, cols, n_keys, ends, out);
    }
    std::vector<uint32_t> heap_work;
    try {
        heap_work.resize((size_t)range + 1);
    } catch (...) {
        return kNoMemory;
    }
    return group_level(env, b, equs, first, last, cols, n_keys, ends, out, fast, heap_work.data());
}

int32_t
bad_key(const char* func)
{
    elog_report_ex(4, "EC_INTERNAL_ERR_DURING_EXEC raise at %s:%d", func, __LINE__);
    return kInternal;
}

}  // namespace

extern "C" {

int32_t
bdta3_gen_group_low_fast(xqenv* env, const bdta3* b, const sort2_equ_fun* equs, uint32_t first,
                         uint32_t last, const uint16_t* cols, uint16_t n_keys, uint32_t* ends,
                         uint32_t* out)
{
    if (cols[0] >= b->n_cols) {
        return bad_key("bdta3_gen_group_low_fast");
    }
    /* Its working arrays hold 10,000 entries: longer ranges take the normal form. */
    bool fast = last - first + 1 <= kFastRows;
    return group_keys(env, b, equs, first, last, cols, n_keys, ends, out, fast);
}

// Gives the same groups as the fast form but takes its working arrays from the heap, so neither
// the key count nor the range length is tied to the stack array.
int32_t
bdta3_gen_group_low_normal(xqenv* env, const bdta3* b, const sort2_equ_fun* equs, uint32_t first,
                           uint32_t last, const uint16_t* cols, uint16_t n_keys, uint32_t* ends,
                           uint32_t* out)
{
    if (cols[0] >= b->n_cols) {
        return bad_key("bdta3_gen_group_low_normal");
    }
    return group_keys(env, b, equs, first, last, cols, n_keys, ends, out, false);
}

}  // extern "C"

namespace {

int32_t
gen_group_from(xqenv* env, const bdta3* b, const sort2_equ_fun* equs, const uint16_t* cols,
               uint16_t n_keys, uint32_t start, uint32_t* ends, uint32_t* out, const char* me)
{
    *out = 0;
    // A single remaining row, or no key at all, is one group that needs no comparison.
    if (b->n_rows == 1 || start + 1 == b->n_rows || n_keys == 0) {
        ends[0] = kLastRow;
        *out = 1;
        return 0;
    }
    // Also stops an empty block with keys, whose n_rows - 1 below would wrap around.
    if (start >= b->n_rows) {
        return push(env, kInternal, me);
    }
    // All keys are tested before any grouping, since the functions below read a column's data
    // without testing it for null.
    for (uint16_t k = 0; k < n_keys; k++) {
        if (cols[k] >= b->n_cols || b->cols[cols[k]].data == nullptr) {
            return push(env, bad_key(me), me);
        }
    }
    uint32_t last = b->n_rows - 1;
    int32_t rc;
    // One key needs no working array. Up to four keys bound the stack use of the fast form to
    // three levels; more keys go to the heap.
    if (n_keys == 1) {
        rc = bdta3_col_gen_group(env, &b->cols[cols[0]], equs[0], start, last, ends, out);
    } else if (n_keys <= 4) {
        rc = bdta3_gen_group_low_fast(env, b, equs, start, last, cols, n_keys, ends, out);
    } else {
        rc = bdta3_gen_group_low_normal(env, b, equs, start, last, cols, n_keys, ends, out);
    }
    if (rc < 0) {
        return push(env, rc, me);
    }
    // The last group is left open-ended: for 6 rows, {1, 3, 5} becomes {1, 3, kLastRow}. Readers
    // must treat the mark as "to the end of the block", not as a row number.
    if (*out > 0) {
        ends[*out - 1] = kLastRow;
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t
bdta3_gen_group_fast(xqenv* env, const bdta3* b, const sort2_equ_fun* equs, const uint16_t* cols,
                     uint16_t n_keys, uint32_t* ends, uint32_t* out)
{
    return gen_group_from(env, b, equs, cols, n_keys, 0, ends, out, "bdta3_gen_group_fast");
}

int32_t
bdta3_gen_group(xqenv* env, const bdta3* b, const sort2_equ_fun* equs, const uint16_t* cols,
                uint16_t n_keys, uint32_t start, uint32_t* ends, uint32_t* out, int32_t one_row)
{
    // Makes each row its own group without looking at the keys. Here the last end stays a real row
    // number and is not replaced by kLastRow.
    if (one_row == 1) {
        for (uint32_t r = 0; r < b->n_rows; r++) {
            ends[r] = r;
        }
        *out = b->n_rows;
        return 0;
    }
    return gen_group_from(env, b, equs, cols, n_keys, start, ends, out, "bdta3_gen_group");
}

}  // extern "C"
