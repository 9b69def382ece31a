/* Batch data blocks: comparing rows of two blocks key by key, row equality with a
 * null-is-equal switch, and the checks that a block is in key order. These run once
 * per row pair inside joins and searches: cells come through the kind's addr member
 * and the caller's comparers, with no allocation. */
#include <string.h>

#include "xq/bdta3.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Compares rows key by key: cells are fetched by logical row, a pair of present cells goes to the
// caller's comparer, and the code here decides what an absent cell means. The first key that
// differs gives the result, negative when the first row is smaller, and 0 means that no key
// decided. The exported forms differ in how keys are listed, whether NULLs tie, match anything or
// are placed by a flag, and whether a direction applies. The order checks at the end compare each
// row of one block with the next. Column data and the key and comparer arrays are used unchecked,
// so they must be present for each key in use.
inline const void*
key_cell(const bdta3* b, uint16_t col, uint32_t row)
{
    const bdta3_col* c = &b->cols[col];
    return c->data->funs->cell_ptr(c, row);
}

/* The state byte of a logical row. */
inline uint8_t
key_state(const bdta3* b, uint16_t col, uint32_t row)
{
    const bdta3_col* c = &b->cols[col];
    // States are kept by physical row, so a selector must be applied first: with selector 5, 7, 9,
    // logical row 2 reads states[9].
    uint32_t p = c->row_sel != nullptr ? c->row_sel[row] : row;
    return c->data->states[p];
}

inline bool
is_desc(uint8_t d)
{
    // Lower-case 'l' counts as descending and 'L' does not; bdta3_row_cmp_with_key_and_adflag also
    // reads both letters as NULLs last.
    return d == 'D' || d == 'd' || d == 'l';
}

/* How the shared procedure finds keys, comparers and flags. */
enum KeyForm {
    kTwoLists, /* keys_a[i] against keys_b[i], comparer i */
    kAllCols, /* column i against column i, comparer i */
    kOneList, /* keys[i] in both blocks, comparer and flag of that column */
};

/* The shared procedure: first non-zero comparer result; an absent cell is smaller;
 * keys where both are absent tie and raise *null_flag. */
template <KeyForm kForm>
int32_t
shared_cmp(xqenv* env, const bdta3* a, uint32_t row_a, const uint16_t* keys_a, const bdta3* b,
           uint32_t row_b, const uint16_t* keys_b, uint32_t n, const sort2_cmp_fun* cmps,
           int32_t* null_flag, const uint16_t* flags)
{
    // Kept in a local and stored at each exit, because null_flag itself may be null.
    int32_t nf = 0;
    for (uint32_t i = 0; i < n; i++) {
        // kForm is a compile-time constant, so the all-columns form never reads the key lists,
        // which its callers pass as null.
        uint16_t ca = kForm == kAllCols ? (uint16_t)i : keys_a[i];
        uint16_t cb = kForm == kAllCols ? (uint16_t)i : (kForm == kOneList ? ca : keys_b[i]);
        // In the one-list form comparers and flags are indexed by column number, not by place in
        // the list. Keys 4 and 1 use cmps[4] and then cmps[1], so those arrays must reach the
        // highest key column.
        uint32_t at = kForm == kOneList ? ca : i;
        const void* pa = key_cell(a, ca, row_a);
        const void* pb = key_cell(b, cb, row_b);
        if (pa != nullptr && pb != nullptr) {
            int32_t r = cmps[at](env, pa, pb, flags != nullptr ? flags[at] : 0);
            if (r != 0) {
                // The flag covers only the keys before the deciding one; later keys are not looked
                // at.
                if (null_flag != nullptr) {
                    *null_flag = nf;
                }
                return r;
            }
        } else if (pa != nullptr || pb != nullptr) {
            if (null_flag != nullptr) {
                *null_flag = nf;
            }
            return pa == nullptr ? -1 : 1;
        } else {
            // Two absent cells do not stop the loop. A result of 0 with the flag at 1 tells the
            // caller that the rows tie only because NULL was matched with NULL.
            nf = 1;
        }
    }
    if (null_flag != nullptr) {
        *null_flag = nf;
    }
    return 0;
}

}  // namespace

int32_t
bdta3_row_cmp_with_key_and_null_flag_ret(xqenv* env, const bdta3* a, uint32_t row_a,
                                         const uint16_t* keys_a, const bdta3* b, uint32_t row_b,
                                         const uint16_t* keys_b, uint16_t n,
                                         const sort2_cmp_fun* cmps, int32_t* null_flag,
                                         const uint16_t* flags)
{
    return shared_cmp<kTwoLists>(env, a, row_a, keys_a, b, row_b, keys_b, n, cmps, null_flag,
                                 flags);
}

int32_t
bdta3_row_cmp_with_key(xqenv* env, const bdta3* a, uint32_t row_a, const uint16_t* keys_a,
                       const bdta3* b, uint32_t row_b, const uint16_t* keys_b, uint16_t n,
                       const sort2_cmp_fun* cmps, const uint16_t* flags)
{
    return shared_cmp<kTwoLists>(env, a, row_a, keys_a, b, row_b, keys_b, n, cmps, nullptr, flags);
}

int32_t
bdta3_row_cmp_with_key_all_not_null(xqenv* env, const bdta3* a, uint32_t row_a,
                                    const uint16_t* keys_a, const bdta3* b, uint32_t row_b,
                                    const uint16_t* keys_b, uint16_t n, const sort2_cmp_fun* cmps,
                                    const uint16_t* flags)
{
    /* A cell the caller wrongly took for present is ordered as absent rather than
     * handed to the comparer as a null address. */
    return shared_cmp<kTwoLists>(env, a, row_a, keys_a, b, row_b, keys_b, n, cmps, nullptr, flags);
}

int32_t
bdta3_row_cmp_with_null_flag_ret(xqenv* env, const bdta3* a, uint32_t row_a, const bdta3* b,
                                 uint32_t row_b, const sort2_cmp_fun* cmps, int32_t* null_flag,
                                 const uint16_t* flags)
{
    // The number of keys comes from the first block alone, so the second must have at least as
    // many columns, and cmps as many entries.
    return shared_cmp<kAllCols>(env, a, row_a, nullptr, b, row_b, nullptr, a->n_cols, cmps,
                                null_flag, flags);
}

int32_t
bdta3_row_cmp(xqenv* env, const bdta3* a, uint32_t row_a, const bdta3* b, uint32_t row_b,
              const sort2_cmp_fun* cmps, const uint16_t* flags)
{
    return shared_cmp<kAllCols>(env, a, row_a, nullptr, b, row_b, nullptr, a->n_cols, cmps, nullptr,
                                flags);
}

int32_t
bdta3_row_cmp_with_null_flag_ret_extend_key(xqenv* env, int32_t n, const bdta3* a, uint32_t row_a,
                                            const bdta3* b, uint32_t row_b, const uint16_t* keys,
                                            const sort2_cmp_fun* cmps, int32_t* null_flag,
                                            const uint16_t* flags)
{
    // A negative n becomes 0 before the cast, and with no keys the rows compare as equal.
    return shared_cmp<kOneList>(env, a, row_a, keys, b, row_b, keys, n > 0 ? (uint32_t)n : 0, cmps,
                                null_flag, flags);
}

int32_t
bdta3_row_cmp_extend_key(xqenv* env, int32_t n, const bdta3* a, uint32_t row_a, const bdta3* b,
                         uint32_t row_b, const uint16_t* keys, const sort2_cmp_fun* cmps,
                         const uint16_t* flags)
{
    return shared_cmp<kOneList>(env, a, row_a, keys, b, row_b, keys, n > 0 ? (uint32_t)n : 0, cmps,
                                nullptr, flags);
}

int32_t
bdta3_row_cmp_with_key_and_null_flag_ret_ex(xqenv* env, const bdta3* a, uint32_t row_a,
                                            const uint16_t* keys_a, const bdta3* b, uint32_t row_b,
                                            const uint16_t* keys_b, uint16_t n,
                                            const sort2_cmp_fun* cmps, int32_t* null_flag)
{
    *null_flag = 0;
    for (uint32_t i = 0; i < n; i++) {
        // States are examined before cells because a catch-all bound outranks everything else in
        // its key, NULL included.
        uint8_t sa = key_state(a, keys_a[i], row_a);
        uint8_t sb = key_state(b, keys_b[i], row_b);
        if (sa == DOP_STATE_ALL && sb == DOP_STATE_ALL) {
            /* Two catch-all bounds: equal on the first key; on a later one only the
             * last key can still decide, and two bounds there end it as equal. */
            if (i == 0 || i + 1 == n) {
                return 0;
            }
            // The loop's own increment then moves to the last key. With 5 keys and two bounds at
            // key 1, i becomes 3 and then 4, so keys 2 and 3 are skipped.
            i = (uint32_t)n - 2;
            continue;
        }
        if (sa == DOP_STATE_ALL) {
            // A catch-all bound is greater than any other cell, so it gives 1 on the first side
            // and -1 on the second.
            return 1;
        }
        if (sb == DOP_STATE_ALL) {
            return -1;
        }
        const void* pa = key_cell(a, keys_a[i], row_a);
        const void* pb = key_cell(b, keys_b[i], row_b);
        if (pa != nullptr && pb != nullptr) {
            int32_t r = cmps[i](env, pa, pb, 0);
            if (r != 0) {
                return r;
            }
        } else if (pa != nullptr || pb != nullptr) {
            return pa == nullptr ? -1 : 1;
        } else {
            *null_flag = 1;
        }
    }
    return 0;
}

int32_t
bdta3_row_cmp_with_key_ex(xqenv* env, const bdta3* a, uint32_t row_a, const uint16_t* keys_a,
                          const bdta3* b, uint32_t row_b, const uint16_t* keys_b, uint16_t n,
                          const sort2_cmp_fun* cmps)
{
    // The called function writes the flag without testing its pointer, so it needs a real target
    // even though the value is dropped here.
    int32_t nf;
    return bdta3_row_cmp_with_key_and_null_flag_ret_ex(env, a, row_a, keys_a, b, row_b, keys_b, n,
                                                       cmps, &nf);
}

int32_t
bdta3_row_cmp_with_key_and_null_is_equ(xqenv* env, const bdta3* a, uint32_t row_a,
                                       const uint16_t* keys_a, const bdta3* b, uint32_t row_b,
                                       const uint16_t* keys_b, uint16_t n,
                                       const sort2_cmp_fun* cmps, int32_t* null_flag)
{
    *null_flag = 0;
    for (uint32_t i = 0; i < n; i++) {
        const void* pa = key_cell(a, keys_a[i], row_a);
        const void* pb = key_cell(b, keys_b[i], row_b);
        // One absent side is enough to pass over the key, so NULL matches any value: (NULL, 3)
        // against (7, 3) gives 0 with the flag at 1. This is no sort order, as NULL would tie with
        // both 1 and 2.
        if (pa == nullptr || pb == nullptr) {
            *null_flag = 1;
            continue;
        }
        int32_t r = cmps[i](env, pa, pb, 0);
        // A later key can still decide after a NULL match, and the flag then stays at 1 beside a
        // nonzero result.
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

namespace {

/* Hash-join keys: an absent cell is smaller; both absent tie, and count as a NULL
 * match only where the key's null-equal flag is 0. */
template <bool kAllColsForm>
int32_t
hj_cmp(xqenv* env, const bdta3* a, uint32_t row_a, const uint16_t* keys_a, const bdta3* b,
       uint32_t row_b, const uint16_t* keys_b, uint32_t n, const sort2_cmp_fun* cmps,
       const int16_t* null_equ, int32_t* null_flag, const uint16_t* flags)
{
    *null_flag = 0;
    for (uint32_t i = 0; i < n; i++) {
        // The all-columns form gets null key lists and does not read them. Comparers, flags and
        // null_equ go by i in both forms, the place in the key list and not the column number.
        uint16_t ca = kAllColsForm ? (uint16_t)i : keys_a[i];
        uint16_t cb = kAllColsForm ? (uint16_t)i : keys_b[i];
        const void* pa = key_cell(a, ca, row_a);
        const void* pb = key_cell(b, cb, row_b);
        if (pa != nullptr && pb != nullptr) {
            int32_t r = cmps[i](env, pa, pb, flags != nullptr ? flags[i] : 0);
            if (r != 0) {
                return r;
            }
        } else if (pa != nullptr || pb != nullptr) {
            return pa == nullptr ? -1 : 1;
        } else if (null_equ[i] == 0) {
            *null_flag = 1;
        }
    }
    // A 0 has to be read together with *null_flag: at 1, at least one key tied as NULL with NULL
    // although its null_equ entry is 0.
    return 0;
}

}  // namespace

int32_t
bdta3_row_cmp_for_hj_key_null_equ(xqenv* env, const bdta3* a, uint32_t row_a, const bdta3* b,
                                  uint32_t row_b, const sort2_cmp_fun* cmps,
                                  const int16_t* null_equ, int32_t* null_flag,
                                  const uint16_t* flags)
{
    return hj_cmp<true>(env, a, row_a, nullptr, b, row_b, nullptr, a->n_cols, cmps, null_equ,
                        null_flag, flags);
}

int32_t
bdta3_row_cmp_with_key_for_hj_key_null_equ(xqenv* env, const bdta3* a, uint32_t row_a,
                                           const uint16_t* keys_a, const bdta3* b, uint32_t row_b,
                                           const uint16_t* keys_b, uint16_t n,
                                           const sort2_cmp_fun* cmps, const int16_t* null_equ,
                                           int32_t* null_flag)
{
    return hj_cmp<false>(env, a, row_a, keys_a, b, row_b, keys_b, n, cmps, null_equ, null_flag,
                         nullptr);
}

int32_t
bdta3_row_cmp_with_key_and_adflag(xqenv* env, const bdta3* a, uint32_t row_a,
                                  const uint16_t* keys_a, const bdta3* b, uint32_t row_b,
                                  const uint16_t* keys_b, const int32_t* dirs, uint16_t n,
                                  const sort2_cmp_fun* cmps)
{
    for (uint32_t i = 0; i < n; i++) {
        const void* pa = key_cell(a, keys_a[i], row_a);
        const void* pb = key_cell(b, keys_b[i], row_b);
        if (pa != nullptr && pb != nullptr) {
            int32_t r = cmps[i](env, pa, pb, 0);
            if (r == 0) {
                continue;
            }
            if (is_desc((uint8_t)(dirs[i] & 0xFF))) {
                // The flip knows only 1 and -1, so the comparers used with descending keys must
                // return exactly -1, 0 or 1.
                r = r == 1 ? -1 : (r == -1 ? 1 : r);
            }
            return r;
        }
        if (pa == nullptr && pb == nullptr) {
            continue;
        }
        /* The whole word decides the NULL placement, not just its low byte. */
        bool nulls_last = dirs[i] == 'L' || dirs[i] == 'l';
        // NULL placement is not turned round by the direction: an absent cell in the first row
        // gives -1 under 'd' as under 'a', and 1 only under 'L' or 'l'.
        int32_t absent_side = nulls_last ? 1 : -1;
        return pa == nullptr ? absent_side : -absent_side;
    }
    return 0;
}

int32_t
bdta3_row_cmp_with_key_and_nulls_flag(xqenv* env, const bdta3* a, uint32_t row_a,
                                      const uint16_t* keys_a, const bdta3* b, uint32_t row_b,
                                      const uint16_t* keys_b, uint16_t n, const uint8_t* dirs,
                                      const uint8_t* nulls, const sort2_cmp_fun* cmps)
{
    for (uint32_t i = 0; i < n; i++) {
        const void* pa = key_cell(a, keys_a[i], row_a);
        const void* pb = key_cell(b, keys_b[i], row_b);
        if (pa != nullptr && pb != nullptr) {
            int32_t r = cmps[i](env, pa, pb, 0);
            if (r == 0) {
                continue;
            }
            if (is_desc(dirs[i])) {
                // Relies on the comparer returning exactly 1 for greater, since any other nonzero
                // result is turned into 1.
                r = r == 1 ? -1 : 1;
            }
            return r;
        }
        if (pa == nullptr && pb == nullptr) {
            continue;
        }
        // nulls alone places the absent cell, whatever dirs says: with 0 it comes first even on a
        // descending key, otherwise last.
        int32_t absent_side = nulls[i] == 0 ? -1 : 1;
        return pa == nullptr ? absent_side : -absent_side;
    }
    return 0;
}

int32_t
bdta3_row_cmp_with_dop_data_arr_with_asc_flag(xqenv* env, rt_memobj* m, const bdta3* b,
                                              uint32_t row, const uint16_t* keys, uint16_t n,
                                              const dop_data* const* ops, const sort2_cmp_fun* cmps,
                                              const uint8_t* dirs)
{
    for (uint32_t i = 0; i < n; i++) {
        // dirs is optional here, and without it every key is ascending.
        bool desc = dirs != nullptr && is_desc(dirs[i]);
        if (ops[i] == nullptr) {
            // A missing operand decides at once, before the block's cell is read, so it does not
            // tie even with a NULL cell. It comes before the row on an ascending key and after it
            // on a descending one.
            return desc ? 1 : -1;
        }
        dop_data cell;
        memset(&cell, 0, sizeof cell);
        // The cell is brought into operand form because the comparers here get a dop_data on both
        // sides; comparers meant for raw block cells do not fit.
        bdta3_get_fld_data2(env, b, m, &cell, row, keys[i]);
        // The operand is the first argument, so on an ascending key a negative result means that
        // the operands sort before the row.
        int32_t r = cmps[i](env, ops[i], &cell, 0);
        if (r == 0) {
            continue;
        }
        if (desc) {
            r = r == 1 ? -1 : (r == -1 ? 1 : r);
        }
        return r;
    }
    return 0;
}

int32_t
bdta3_row_is_equ_with_key(xqenv* env, const bdta3* a, uint32_t row_a, const bdta3* b,
                          uint32_t row_b, uint16_t n, const uint16_t* keys_a,
                          const uint16_t* keys_b, int32_t null_is_equ)
{
    for (uint32_t i = 0; i < n; i++) {
        uint16_t ka = keys_a[i], kb = keys_b[i];
        const void* pa = key_cell(a, ka, row_a);
        const void* pb = key_cell(b, kb, row_b);
        if (pa == nullptr || pb == nullptr) {
            // Two absent cells match only with the switch on and the same state byte, so
            // DOP_STATE_NULL and DOP_STATE_NULL2 do not match each other.
            if (null_is_equ != 0 && pa == nullptr && pb == nullptr &&
                key_state(a, ka, row_a) == key_state(b, kb, row_b)) {
                continue;
            }
            // Reached when one side is absent, when the switch is off, or when the states differ;
            // each makes the rows unequal.
            return 0;
        }
        uint16_t ta = (uint16_t)a->types[ka], tb = (uint16_t)b->types[kb];
        // The storage kind is taken from the second block and used for both cells, so paired key
        // columns must be stored in the same kind.
        const bdta3_coldata_funs* kind = b->cols[kb].data->funs;
        bool equal;
        if (kind == &g_coldata_funs[2]) {
            // The string kind also holds the lob codes 19 and 12, which need their own comparers;
            // the remaining codes choose a comparer from both column types.
            if (ta == 19) {
                equal = sort2_cmp_clob(env, pa, pb, 0) == 0;
            } else if (ta == 12) {
                equal = sort2_cmp_blob(env, pa, pb, 0) == 0;
            } else {
                equal = bdta3_get_cmp_str_fun(env, ta, tb)(env, (const bdta3_colstr*)pa,
                                                           (const bdta3_colstr*)pb, 0) == 0;
            }
        } else if (kind == &g_coldata_funs[3]) {
            equal = xdec_cmp((const xdec*)pa, (const xdec*)pb) == 0;
        } else if (kind == &g_coldata_funs[6]) {
            equal = xqtime_is_equ_low((const xqtime*)pa, (const xqtime*)pb, tb) != 0;
        } else {
            // The other kinds are equal only when all bytes over the cell width agree, so two
            // values with different bytes are different here whatever they mean.
            equal = memcmp(pa, pb, a->cols[ka].data->funs->width) == 0;
        }
        if (!equal) {
            return 0;
        }
    }
    return 1;
}

namespace {

/* A key cell of the order check: through the row selector, present for any state
 * that holds a value (every row when all_not_null is 1). */
inline const void*
order_cell(const bdta3* b, uint16_t col, uint32_t row)
{
    const bdta3_col* c = &b->cols[col];
    uint32_t p = c->row_sel != nullptr ? c->row_sel[row] : row;
    // States are read only for a column not marked as free of NULLs; with the mark set, each row
    // is taken as present.
    if (c->all_not_null != 1) {
        uint8_t st = c->data->states[p];
        if (st == DOP_STATE_NULL || st == DOP_STATE_NULL2) {
            return nullptr;
        }
    }
    // The row number is widened before the multiplication, so a large block does not overflow 32
    // bits. Physical row 3 with width 8 starts at byte 24.
    return (const uint8_t*)c->data->values + (size_t)p * c->data->funs->width;
}

/* 1 in order, 0 out of order, 2 tie on every key. */
int32_t
pair_order(xqenv* env, const bdta3* b, uint32_t r, const uint16_t* keys, uint16_t n,
           const sort2_cmp_fun* cmps, const uint8_t* dirs)
{
    for (uint32_t i = 0; i < n; i++) {
        const void* p0 = order_cell(b, keys[i], r);
        // Reads the following row as well, so r + 1 must be a row of the block; both callers bound
        // their loops for that.
        const void* p1 = order_cell(b, keys[i], r + 1);
        bool desc = is_desc(dirs[i]);
        if (p0 != nullptr && p1 != nullptr) {
            int32_t c = cmps[i](env, p0, p1, 0);
            if (c == 0) {
                continue;
            }
            // On an ascending key 3 then 5 is in order, on a descending key 5 then 3. Only -1 and
            // 1 are recognised, so another nonzero result counts as out of order.
            return ((c == -1 && !desc) || (c == 1 && desc)) ? 1 : 0;
        }
        if (p0 == nullptr && p1 == nullptr) {
            continue;
        }
        // NULL counts as the smallest value: NULL then 4 is in order when ascending and out of
        // order when descending.
        return ((p0 == nullptr && !desc) || (p1 == nullptr && desc)) ? 1 : 0;
    }
    return 2;
}

}  // namespace

int32_t
bdta3_cmp_with_key_and_null_flag_ret_with_asc_flag(xqenv* env, const bdta3* b, const uint16_t* keys,
                                                   uint16_t n, const sort2_cmp_fun* cmps,
                                                   const uint8_t* dirs)
{
    if (b->n_rows < 2) {
        return 1;
    }
    for (uint32_t r = 0; r + 1 < b->n_rows; r++) {
        // Only 0 fails. A tie on every key gives 2 and passes, so duplicate rows are accepted
        // here, unlike in the form with tie.
        if (pair_order(env, b, r, keys, n, cmps, dirs) == 0) {
            return 0;
        }
    }
    return 1;
}

int32_t
bdta3_cmp_with_key_and_null_flag_ret_with_asc_flag_ex(xqenv* env, const bdta3* b,
                                                      const uint16_t* keys, uint16_t n,
                                                      const sort2_cmp_fun* cmps,
                                                      const uint8_t* dirs, int32_t* tie)
{
    *tie = 0;
    if (b->n_rows < 2) {
        return 1;
    }
    for (uint32_t r = 0; r + 1 < b->n_rows; r++) {
        int32_t o = pair_order(env, b, r, keys, n, cmps, dirs);
        if (o == 0) {
            return 0;
        }
        // This form wants strict order. The scan stops at the first full tie, and *tie tells the
        // caller that duplicates and not a wrong order ended it. Ascending 1, 3, 3, 2 gives 0 with
        // *tie at 1, and the later break is not reached.
        if (o == 2) {
            *tie = 1;
            return 0;
        }
    }
    return 1;
}
