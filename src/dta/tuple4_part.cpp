/* Partition lookup: a key's row in a block of partition bounds by binary search, for
 * range bounds and list values, with the search kinds of range questions. The block
 * is read in place; nothing is allocated per row. */
#include <string.h>

#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/tuple4.h"

namespace {

constexpr int32_t kErrNoPart = -2731;
constexpr int16_t kInteger = 7;
constexpr uint8_t kCatchAll = DOP_STATE_ALL;

/* The block's shape, checked once per search. */
struct Bounds {
    const bdta3* b;
    uint32_t r;
    uint16_t c;
    uint16_t k;
};

uint32_t
phys(const bdta3_col* col, uint32_t row)
{
    return col->row_sel != nullptr ? col->row_sel[row] : row;
}

bool
col_ok(const bdta3* b, uint16_t i, uint32_t r)
{
    const bdta3_col* col = &b->cols[i];
    if (col->data == nullptr || col->data->funs == nullptr || col->data->values == nullptr ||
        (col->all_not_null != 1 && col->data->states == nullptr)) {
        return false;
    }
    if (bdta3_col_datatype_is_valid(col, (uint16_t)b->types[i]) != 1) {
        return false;
    }
    uint32_t cap = col->data->capacity;
    if (col->row_sel == nullptr) {
        return r <= cap;
    }
    for (uint32_t j = 0; j < r; j++) {
        if (col->row_sel[j] >= cap) {
            return false;
        }
    }
    return true;
}

/* Key columns the comparers can take, then the two INTEGER columns; every row's cells
 * inside their column data. */
bool
bounds_ok(const bdta3* b, Bounds* out)
{
    if (b == nullptr || b->n_cols < 3 || b->n_rows == 0 || b->cols == nullptr ||
        b->types == nullptr) {
        return false;
    }
    uint16_t c = b->n_cols;
    for (uint16_t i = 0; i < c; i++) {
        int16_t t = b->types[i];
        if (i + 2u >= c) {
            if (t != kInteger) {
                return false;
            }
        } else if (t < 0 || ntype_is_blob(t) ||
                   sort2_simple_fun_search_ex((uint16_t)t) == nullptr) {
            return false;
        }
        if (!col_ok(b, i, b->n_rows)) {
            return false;
        }
    }
    out->b = b;
    out->r = b->n_rows;
    out->c = c;
    out->k = (uint16_t)(c - 2);
    return true;
}

uint8_t
cell_state(const bdta3* b, uint32_t row, uint16_t col)
{
    const bdta3_col* cl = &b->cols[col];
    if (cl->all_not_null == 1) {
        return DOP_STATE_VALUE;
    }
    return cl->data->states[phys(cl, row)];
}

bool
is_null(int32_t s)
{
    return s == DOP_STATE_NULL || s == DOP_STATE_NULL2;
}

/* The INTEGER of an extra column; false for a cell without a value. */
bool
int_cell(const bdta3* b, uint32_t row, uint16_t col, int32_t* v)
{
    const void* p = bdta3_get_fld_ptr(b, row, col);
    if (p == nullptr) {
        return false;
    }
    memcpy(v, p, sizeof *v);
    return true;
}

bool
last_is_catch_all(const Bounds& bd)
{
    return cell_state(bd.b, bd.r - 1, 0) == kCatchAll;
}

/* The key operand in the cell form of its column's type; null for a type without
 * one. */
const void*
key_value(const dop_data* key, int16_t type, bdta3_colstr* cell)
{
    switch (type) {
    case 0:
    case 1:
    case 2:
        cell->len = (int32_t)key->s.len;
        cell->n_blanks = key->s.n_blanks;
        cell->data = (char*)nstr_get_bytes(&key->s);
        return cell;
    case 17:
    case 18:
        cell->len = (int32_t)key->s.len;
        cell->n_blanks = 0;
        cell->data = (char*)nstr_get_bytes(&key->s);
        return cell;
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
        return &key->i.value;
    case 10:
        return &key->f.value;
    case 8:
        return &key->l.value;
    case 11:
        return &key->d.value;
    case 9:
    case 24:
    case 25:
        return &key->dec.value;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        return &key->dt.value;
    case 20:
        return &key->ym.value;
    case 21:
        return &key->ds.value;
    case 28:
        return &key->rd.value;
    default:
        return nullptr;
    }
}

int32_t cmp_row(xqenv* env, dop_data* const* keys, const Bounds& bd, int32_t* row, int32_t* cmp,
                int16_t* decided, uint16_t kind, int32_t list, int32_t null_order);

int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

enum class End { decided, left, right, last };

/* The binary search of both lookups; *end and *mid say where it stopped. */
int32_t
search(xqenv* env, dop_data* const* keys, const Bounds& bd, uint16_t kind, int32_t list,
       int32_t null_order, End* end, int32_t* mid_out)
{
    int32_t low = 0, high = (int32_t)bd.r;
    int16_t decided = 0;
    for (;;) {
        int32_t mid = (low + high) / 2;
        int32_t cmp = 0;
        int32_t rc = cmp_row(env, keys, bd, &mid, &cmp, &decided, kind, list, null_order);
        *mid_out = mid;
        if (rc < 0) {
            return rc;
        }
        if (decided) {
            *end = End::decided;
            return 0;
        }
        if (cmp == -1) {
            high = mid - 1;
            if (high < low) {
                *end = End::left;
                return 0;
            }
        } else if (cmp == 1) {
            if (mid == (int32_t)bd.r - 1) {
                *end = End::last;
                return 0;
            }
            low = mid + 1;
            if (low > high) {
                *end = End::right;
                return 0;
            }
        } else {
            /* Nothing decided and nothing to move by (a flag that is neither 0 nor 1,
             * kind 2 on range bounds, a comparer that cannot order): no partition. */
            return kErrNoPart;
        }
    }
}

int32_t
cmp_row(xqenv* env, dop_data* const* keys, const Bounds& bd, int32_t* row, int32_t* cmp,
        int16_t* decided, uint16_t kind, int32_t list, int32_t null_order)
{
    const bdta3* b = bd.b;
    uint32_t R = (uint32_t)*row;
    if (R >= bd.r) {
        return kErrNoPart;
    }
    int32_t flag = -1;
    if (!int_cell(b, R, (uint16_t)(bd.c - 1), &flag)) {
        flag = -1;
    }
    for (uint16_t i = 0; i < bd.k; i++) {
        const dop_data* key = keys[i];
        if (key == nullptr) {
            return kErrNoPart;
        }
        if (is_null(key->state)) {
            if (null_order == 6) {
                *cmp = 1;
            } else if (null_order == 5) {
                *cmp = -1;
            }
            if (!list) {
                return 0;
            }
            if (is_null(cell_state(b, 0, i))) {
                *cmp = -1;
                if (R == 0) {
                    *cmp = 0;
                    *decided = 1;
                }
            } else {
                *cmp = 1;
                if (cell_state(b, R, i) == kCatchAll) {
                    *decided = 1;
                }
            }
            return 0;
        }
        uint8_t st = cell_state(b, R, i);
        if (st == kCatchAll) {
            *cmp = -1;
        } else if (is_null(st)) {
            *cmp = 1;
        } else if (key->state == DOP_STATE_HIGH) {
            *cmp = 1;
        } else if (key->state == DOP_STATE_LOW) {
            *cmp = -1;
        } else {
            int16_t type = b->types[i];
            bdta3_colstr cell;
            const void* kv = key_value(key, type, &cell);
            const void* cv = bdta3_get_fld_ptr(b, R, i);
            sort2_cmp_fun f = sort2_simple_fun_search_ex((uint16_t)type);
            if (kv == nullptr || cv == nullptr || f == nullptr) {
                return kErrNoPart;
            }
            *cmp = f(env, kv, cv, 0);
        }
        if (list) {
            if (*cmp == 0) {
                *decided = 1;
            }
            return 0;
        }
        if (*cmp == 1 || *cmp == -1) {
            return 0;
        }
        if (*cmp != 0) {
            return 0; /* a comparer that cannot order decides nothing */
        }
        if (i + 1u == bd.k) {
            uint16_t code;
            if (flag == 1) {
                code = R + 1 < bd.r ? 2 : (kind == 7 ? 4 : 2);
            } else if (flag == 0) {
                code = R + 1 < bd.r ? 3 : 4;
            } else {
                continue;
            }
            return tuple4_cmp_with_bdta_low(decided, row, code, kind);
        }
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t
tuple4_cmp_with_bdta_low(int16_t* decided, int32_t* row, uint16_t code, uint16_t kind)
{
    int32_t R = *row;
    switch (kind) {
    case 1:
    case 9:
        if (code == 4) {
            return kErrNoPart;
        }
        *decided = 1;
        *row = code == 3 ? R + 1 : R;
        return 0;
    case 7:
        if (code == 4) {
            return kErrNoPart;
        }
        *decided = 1;
        *row = R + 1;
        return 0;
    case 8:
        *decided = 1;
        return 0;
    case 10:
        *decided = 1;
        *row = code == 3 ? R + 1 : R;
        return 0;
    default:
        return 0;
    }
}

int32_t
tuple4_cmp_with_bdta(xqenv* env, dop_data* const* keys, const bdta3* b, int32_t* row, int32_t* cmp,
                     int16_t* decided, uint16_t kind, int32_t list, int32_t null_order)
{
    Bounds bd;
    if (keys == nullptr || !bounds_ok(b, &bd)) {
        return kErrNoPart;
    }
    return cmp_row(env, keys, bd, row, cmp, decided, kind, list, null_order);
}

int32_t
tuple4_calc_list_and_range_ep_seqno(xqenv* env, uint16_t n_keys, dop_data* const* keys,
                                    const bdta3* b, int16_t* out, int32_t list, uint16_t kind)
{
    static const char* const kFn = "tuple4_calc_list_and_range_ep_seqno";
    (void)n_keys;
    *out = -1;
    Bounds bd;
    if (keys == nullptr || !bounds_ok(b, &bd)) {
        return push(env, kErrNoPart, kFn);
    }
    End end;
    int32_t mid = 0;
    int32_t rc = search(env, keys, bd, kind, list, 5, &end, &mid);
    if (rc < 0) {
        return push(env, rc, kFn);
    }
    int64_t row = -1;
    switch (end) {
    case End::decided:
        row = mid;
        break;
    case End::left:
    case End::right:
        if (!list) {
            row = end == End::left ? mid : mid + 1;
        } else if (last_is_catch_all(bd)) {
            row = bd.r - 1;
        }
        break;
    case End::last:
        if (kind == 8 || kind == 10) {
            row = bd.r - 1;
        }
        break;
    }
    int32_t v = 0;
    if (row < 0 || row >= (int64_t)bd.r || !int_cell(b, (uint32_t)row, (uint16_t)(bd.c - 2), &v)) {
        return push(env, kErrNoPart, kFn);
    }
    *out = (int16_t)(uint16_t)v;
    return 0;
}

int32_t
tuple4_calc_sub_r_l_tab(xqenv* env, dop_data* const* keys, const bdta3* b, int32_t list,
                        uint32_t* out, uint16_t kind, int32_t null_order)
{
    static const char* const kFn = "tuple4_calc_sub_r_l_tab";
    *out = 0xFFFF;
    if (kind == 0xFFFF) {
        kind = 1;
    }
    Bounds bd;
    if (keys == nullptr || !bounds_ok(b, &bd)) {
        return push(env, kErrNoPart, kFn);
    }
    End end;
    int32_t mid = 0;
    int32_t rc = search(env, keys, bd, kind, list, null_order, &end, &mid);
    if (rc < 0) {
        return push(env, rc, kFn);
    }
    int64_t r = bd.r;
    int64_t row = -1;
    bool all = last_is_catch_all(bd);
    int64_t below = mid == 0 ? 0 : mid - 1;
    switch (end) {
    case End::decided:
        if (!list || (kind != 7 && kind != 8)) {
            row = mid;
        } else if (kind == 8) {
            row = below;
        } else if (mid != r - 1) {
            row = mid + 1;
        }
        break;
    case End::left:
        if (!list) {
            row = mid;
        } else if (kind == 1) {
            row = all ? r - 1 : -1;
        } else if (kind == 8 || kind == 10) {
            row = all ? r - 1 : below;
        } else {
            row = mid;
        }
        break;
    case End::right:
        if (!list) {
            row = mid + 1;
        } else if (kind == 1) {
            row = all ? r - 1 : -1;
        } else if (kind == 8 || kind == 10) {
            row = all ? r - 1 : mid;
        } else {
            row = mid + 1;
        }
        break;
    case End::last:
        if (kind == 8 || kind == 10) {
            row = mid;
        }
        break;
    }
    if (row < 0 || row >= r) {
        return push(env, kErrNoPart, kFn);
    }
    *out = (uint32_t)row;
    return 0;
}

int32_t
tuple4_calc_sub_r_l_tab_for_list_partition(xqenv* env, dop_data* const* keys, const bdta3* b,
                                           uint32_t* out, uint16_t kind)
{
    static const char* const kFn = "tuple4_calc_sub_r_l_tab_for_list_partition";
    *out = 0xFFFF;
    if (kind == 0xFFFF) {
        kind = 1;
    }
    Bounds bd;
    if (keys == nullptr || !bounds_ok(b, &bd)) {
        return kErrNoPart;
    }
    int32_t r = (int32_t)bd.r;
    int32_t first = 0, end = r;
    if (bd.c >= 4) {
        switch (kind) {
        case 1:
        case 2:
            break;
        case 8:
        case 10:
            *out = (uint32_t)(r - 1);
            return 0;
        case 7:
        case 9:
            *out = 0;
            return 0;
        default:
            return kErrNoPart;
        }
    } else {
        first = is_null(cell_state(bd.b, 0, 0)) ? 1 : 0;
        end = last_is_catch_all(bd) ? r - 1 : r;
    }
    if (first >= end || (kind == 2 && bd.c <= 3)) {
        return kErrNoPart;
    }
    int32_t low = first, high = end - 1;
    int32_t mid = low;
    int32_t cmp = 0;
    auto compare = [&](int32_t at) -> int32_t {
        int32_t row = at;
        int16_t decided = 0;
        cmp = 0;
        int32_t rc = cmp_row(env, keys, bd, &row, &cmp, &decided, kind, 1, 5);
        return rc < 0 ? push(env, rc, kFn) : 0;
    };
    switch (kind) {
    case 1:
        while (low <= high) {
            mid = (low + high) / 2;
            if (compare(mid) < 0) {
                return kErrNoPart;
            }
            if (cmp == 1) {
                low = mid + 1;
            } else if (cmp == -1) {
                high = mid - 1;
            } else {
                break;
            }
        }
        if (low <= high && cmp == 0) {
            *out = (uint32_t)mid;
            return 0;
        }
        return kErrNoPart;
    case 8:
    case 9:
        while (low <= high) {
            mid = (low + high) / 2;
            if (compare(mid) < 0) {
                return kErrNoPart;
            }
            if (cmp == 1) {
                low = mid + 1;
            } else {
                high = mid - 1;
            }
        }
        if (low >= end) {
            if (kind == 9) {
                return kErrNoPart;
            }
            *out = (uint32_t)(end - 1);
        } else if (low <= first) {
            if (kind == 8) {
                return kErrNoPart;
            }
            *out = (uint32_t)first;
        } else {
            *out = (uint32_t)(kind == 9 ? low : low - 1);
        }
        return 0;
    case 7:
    case 10:
        while (low <= high) {
            mid = (low + high) / 2;
            if (compare(mid) < 0) {
                return kErrNoPart;
            }
            if (cmp == -1) {
                high = mid - 1;
            } else {
                low = mid + 1;
            }
        }
        if (high < first) {
            if (kind == 10) {
                return kErrNoPart;
            }
            *out = (uint32_t)first;
        } else if (high >= end - 1) {
            if (kind == 7) {
                return kErrNoPart;
            }
            *out = (uint32_t)(end - 1);
        } else {
            *out = (uint32_t)(kind == 10 ? high : high + 1);
        }
        return 0;
    default:
        return push(env, kErrNoPart, kFn);
    }
}

}  // extern "C"
