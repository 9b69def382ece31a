/* Block cell comparisons: the string and binary orderings of batch data block cells
 * that the sort comparers and the operand-against-cell comparers share. */
#include <string.h>

#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/mbs.h"

namespace {

// Orders and compares string and binary cells, each a data pointer with a length and a separate
// count of trailing blanks. The ordering functions treat negative lengths and blank counts as
// zero. Both string orderings share one routine and differ in whether blank counts break a tie,
// while the binary orderings settle empty cells before they look at bytes. The equality tests
// return 1 for a match, the reverse of a comparison result.
uint32_t
cell_len(const bdta3_colstr* c)
{
    return c->len > 0 ? (uint32_t)c->len : 0;
}

uint32_t
cell_blanks(const bdta3_colstr* c)
{
    return c->n_blanks > 0 ? (uint32_t)c->n_blanks : 0;
}

// The shared prefix decides first. With equal lengths, "ab" with no blanks against "ab" with 3
// blanks gives 0 when with_blank is false and -1 when it is true. Unequal lengths go to
// dta_str_cmp_phase2 with both blank counts, whatever with_blank says.
int32_t
colstr_cmp(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b, uint16_t flags,
           bool with_blank)
{
    uint32_t la = cell_len(a), lb = cell_len(b);
    uint32_t n = la < lb ? la : lb;
    // An empty cell may hold a null data pointer, so a zero-length prefix counts as a tie without
    // a call.
    int32_t r = n == 0 ? 0 : xq_mbsncmp_with_flag_f(env, a->data, b->data, n, flags);
    if (r != 0) {
        return r > 0 ? 1 : -1;
    }
    if (la == lb) {
        if (!with_blank || cell_blanks(a) == cell_blanks(b)) {
            return 0;
        }
        return cell_blanks(a) > cell_blanks(b) ? 1 : -1;
    }
    return dta_str_cmp_phase2(env, (const uint8_t*)a->data, la, cell_blanks(a),
                              (const uint8_t*)b->data, lb, cell_blanks(b));
}

/* The empty-cell rule; 2 when both cells hold bytes. */
int32_t
empty_order(uint32_t la, uint32_t lb)
{
    // The value 2 lies outside -1, 0 and 1, so callers can tell "undecided" from a result.
    if (la != 0 && lb != 0) {
        return 2;
    }
    return la == lb ? 0 : (la == 0 ? -1 : 1);
}

uint32_t
drop_trailing_zeros(const char* p, uint32_t n)
{
    while (n > 0 && p[n - 1] == 0) {
        n--;
    }
    return n;
}

}  // namespace

void
bdta3_colstr_to_nstr_fast(const bdta3_colstr* cell, nstr* out)
{
    nstr_assign_fast_with_blank(out, cell_len(cell), (int32_t)cell_blanks(cell), cell->data);
}

int32_t
bdta3_colstr_cmp(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b, uint16_t flags)
{
    return colstr_cmp(env, a, b, flags, false);
}

int32_t
bdta3_colstr_cmp_with_blank(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b,
                            uint16_t flags)
{
    return colstr_cmp(env, a, b, flags, true);
}

int32_t
bdta3_col_bin_cmp(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b)
{
    uint32_t la = cell_len(a), lb = cell_len(b);
    int32_t e = empty_order(la, lb);
    if (e != 2) {
        return e;
    }
    // In mode 3 the bytes 41 00 00 equal 41. Empty cells were settled above, so a cell of nothing
    // but zero bytes still sorts after an empty one, though its length drops to 0 here.
    if (dta_var_get_compatible_mode(env) == 3) {
        la = drop_trailing_zeros(a->data, la);
        lb = drop_trailing_zeros(b->data, lb);
    }
    uint32_t n = la < lb ? la : lb;
    int r = n == 0 ? 0 : memcmp(a->data, b->data, n);
    if (r != 0) {
        return r > 0 ? 1 : -1;
    }
    return la == lb ? 0 : (la > lb ? 1 : -1);
}

int32_t
bdta3_col_bin_cmp_fe(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b)
{
    int32_t e = empty_order(cell_len(a), cell_len(b));
    if (e != 2) {
        return e;
    }
    nstr va, vb;
    bdta3_colstr_to_nstr_fast(a, &va);
    bdta3_colstr_to_nstr_fast(b, &vb);
    return nbin_cmp_fe(env, &va, &vb);
}

/* ---------------------------------------------------------------- cell utilities */

uint32_t
bdta3_col_get_first_not_null_line(xqenv*, const bdta3_col* col, uint32_t n)
{
    const uint8_t* states = col->data->states;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t p = col->row_sel != nullptr ? col->row_sel[i] : i;
        // The state is read at the physical row p, but the result is the position i within the
        // selection; n means that no non-null row was found.
        if (states[p] != 0) {
            return i;
        }
    }
    return n;
}

int32_t
bdta3_colstr_is_equ_cs_with_blank(xqenv*, const bdta3_colstr* a, const bdta3_colstr* b, uint16_t)
{
    // Lengths are compared raw, without clamping, so -1 and 0 count as different.
    if (a->len != b->len || a->n_blanks != b->n_blanks) {
        return 0;
    }
    return a->len <= 0 || memcmp(a->data, b->data, (size_t)a->len) == 0 ? 1 : 0;
}

int32_t
bdta3_colstr_is_equ_with_blank(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b,
                               uint16_t flags)
{
    if (a->len != b->len || a->n_blanks != b->n_blanks) {
        return 0;
    }
    return a->len <= 0 ||
                   xq_mbsncmp_with_flag_f(env, a->data, b->data, (uint32_t)a->len, flags) == 0
               ? 1
               : 0;
}
