/* The row walk every column fold shares: row i is sel[i] with a row selector, and
 * with the state test a row whose state byte is not 1 takes the NULL fold without
 * its value being read. The four loops are split at compile time so the common
 * no-selector, no-NULL case is a plain pass over the value array. */
#ifndef BFD_WALK_H
#define BFD_WALK_H

#include <stdint.h>

#include "xq/bdta3.h"
#include "xq/bfd.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

namespace bfd {

/* The slot's value array and stride, or null when the slot cannot hold cells of
 * need bytes (no column data, no kind, a narrower kind): such a call folds every
 * row as NULL. */
inline const uint8_t*
values_of(const bdta3_col* col, uint32_t need, uint32_t* stride)
{
    if (col == nullptr || col->data == nullptr || col->data->funs == nullptr ||
        col->data->funs->width < need) {
        return nullptr;
    }
    *stride = col->data->funs->width;
    return static_cast<const uint8_t*>(col->data->values);
}

inline void
fill(uint32_t* out, uint32_t n, uint32_t v)
{
    for (uint32_t i = 0; i < n; i++) {
        out[i] = v;
    }
}

template <bool Sel, bool Test, typename Fold>
inline void
walk_loop(const bdta3_col* col, uint32_t n, uint32_t* out, uint32_t null_fold, Fold& f)
{
    const uint16_t* sel = col->row_sel;
    const uint8_t* st = col->data->states;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t p = Sel ? sel[i] : i;
        if (Test && st[p] != 1) {
            out[i] = null_fold;
        } else {
            out[i] = f(p);
        }
    }
}

/* f(physical row) folds one value. */
template <typename Fold>
inline void
walk(const bdta3_col* col, uint32_t n, uint32_t* out, bool test, uint32_t null_fold, Fold f)
{
    if (col->row_sel != nullptr) {
        if (test) {
            walk_loop<true, true>(col, n, out, null_fold, f);
        } else {
            walk_loop<true, false>(col, n, out, null_fold, f);
        }
    } else {
        if (test) {
            walk_loop<false, true>(col, n, out, null_fold, f);
        } else {
            walk_loop<false, false>(col, n, out, null_fold, f);
        }
    }
}

/* 1 when the slot has a row selector whose n entries all name one row. */
inline bool
one_row(const bdta3_col* col, uint32_t n)
{
    const uint16_t* sel = col->row_sel;
    if (sel == nullptr || n == 0) {
        return false;
    }
    for (uint32_t i = 1; i < n; i++) {
        if (sel[i] != sel[0]) {
            return false;
        }
    }
    return true;
}

/* The string cell of physical row p. */
inline const bdta3_colstr*
str_cell(const uint8_t* v, uint32_t stride, uint32_t p)
{
    return reinterpret_cast<const bdta3_colstr*>(v + (size_t)p * stride);
}

/* The walk of the folds that can fail on a row: f(physical row, &out word) gives 0
 * or a negative code, which ends the walk with the later rows unwritten. With the
 * shortcut, a selector that names one row has it folded once for every output row. */
template <typename Fold>
inline int32_t
walk_checked(const bdta3_col* col, uint32_t n, uint32_t* out, bool test, bool shortcut,
             uint32_t null_fold, Fold f)
{
    const uint8_t* st = col->data->states;
    const uint16_t* sel = col->row_sel;
    uint32_t rows = shortcut && one_row(col, n) ? 1u : n;
    for (uint32_t i = 0; i < rows; i++) {
        uint32_t p = sel != nullptr ? sel[i] : i;
        if (test && st[p] != 1) {
            out[i] = null_fold;
            continue;
        }
        int32_t code = f(p, &out[i]);
        if (code < 0) {
            return code;
        }
    }
    if (rows == 1 && n > 1) {
        fill(out + 1, n - 1, out[0]);
    }
    return 0;
}

/* The state test of a call: the slot may hold NULL rows, or the fold is one of the
 * nine that CAST_DIGIT_MODE forces to test. */
inline bool
need_test(xqenv* env, const bdta3_col* col, bool cast_digit)
{
    if (col->all_not_null == 0) {
        return true;
    }
    return cast_digit && ini_get_value2(env, INI_PARA_CAST_DIGIT_MODE) != 0;
}

}  // namespace bfd

#endif
