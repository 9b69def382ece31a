/* Batch data blocks: gathering listed rows of one column into another (scatter copy
 * and append), one loop per kind so that the inner loops test nothing but the state
 * byte. */
#include <string.h>

#include "xq/bdta3.h"
#include "xq/err.h"

namespace {

constexpr int32_t kNoMem = -503;

inline uint8_t*
cell_at(const bdta3_col* col, uint32_t prow, uint32_t width)
{
    return (uint8_t*)col->data->values + (size_t)prow * width;
}

/* Source row of the i-th listed row; base is 0 except for the base-relative form. */
template <bool kSel>
inline uint32_t
src_row(const bdta3_col* src, const uint32_t* idx, uint32_t base, uint32_t i)
{
    uint32_t r = idx[i] - base;
    return kSel ? src->row_sel[r] : r;
}

template <uint32_t kWidth, bool kSel, bool kAll>
void
gather_fixed(bdta3_col* dst, uint32_t pos, const bdta3_col* src, const uint32_t* idx, uint32_t base,
             uint32_t n)
{
    const bdta3_coldata* s = src->data;
    bdta3_coldata* d = dst->data;
    if (kAll) {
        memset(d->states + pos, DOP_STATE_VALUE, n);
        for (uint32_t i = 0; i < n; i++) {
            uint32_t p = src_row<kSel>(src, idx, base, i);
            memcpy(cell_at(dst, pos + i, kWidth), cell_at(src, p, kWidth), kWidth);
        }
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        uint32_t p = src_row<kSel>(src, idx, base, i);
        uint8_t st = s->states[p];
        d->states[pos + i] = st;
        if (st != DOP_STATE_NULL) {
            memcpy(cell_at(dst, pos + i, kWidth), cell_at(src, p, kWidth), kWidth);
        }
    }
}

template <uint32_t kWidth>
int32_t
scatter_fixed(bdta3_col* dst, uint32_t pos, const bdta3_col* src, const uint32_t* idx,
              uint32_t base, uint32_t n)
{
    if (n == 0 || src->data->values == nullptr || dst->data->values == nullptr) {
        return 0;
    }
    bdta3_coldata_check_row(dst->data, pos + n - 1);
    bool sel = src->row_sel != nullptr;
    bool all = src->all_not_null == 1;
    if (sel && all) {
        gather_fixed<kWidth, true, true>(dst, pos, src, idx, base, n);
    } else if (sel) {
        gather_fixed<kWidth, true, false>(dst, pos, src, idx, base, n);
    } else if (all) {
        gather_fixed<kWidth, false, true>(dst, pos, src, idx, base, n);
    } else {
        gather_fixed<kWidth, false, false>(dst, pos, src, idx, base, n);
    }
    return 0;
}

/* A string row in a NULL state may hold any cell; only rows holding a value (or a
 * special state, whose cell the setters fill) carry text. */
inline bool
str_has_cell(uint8_t st)
{
    return st != DOP_STATE_NULL && st != DOP_STATE_NULL2;
}

/* Returns the index of the failing row, or n. */
template <bool kSel, bool kAll>
uint32_t
gather_str(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t pos, const bdta3_col* src,
           const uint32_t* idx, uint32_t base, uint32_t n)
{
    const bdta3_coldata* s = src->data;
    bdta3_coldata* d = dst->data;
    if (kAll) {
        memset(d->states + pos, DOP_STATE_VALUE, n);
    }
    for (uint32_t i = 0; i < n; i++) {
        uint32_t p = src_row<kSel>(src, idx, base, i);
        bdta3_colstr* tc = (bdta3_colstr*)cell_at(dst, pos + i, BDTA3_STR_CELL);
        if (!kAll) {
            uint8_t st = s->states[p];
            d->states[pos + i] = st;
            if (!str_has_cell(st)) {
                continue;
            }
        }
        const bdta3_colstr* sc = (const bdta3_colstr*)cell_at(src, p, BDTA3_STR_CELL);
        if (bdta3_colstr_copy(env, m, d, tc, sc) != 0) {
            return i;
        }
    }
    return n;
}

int32_t
scatter_str(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t pos, const bdta3_col* src,
            const uint32_t* idx, uint32_t base, uint32_t n, const char* name, bool push_always)
{
    if (n == 0 || src->data->values == nullptr || dst->data->values == nullptr) {
        return 0;
    }
    bdta3_coldata_check_row(dst->data, pos + n - 1);
    bool sel = src->row_sel != nullptr;
    bool all = src->all_not_null == 1;
    uint32_t done;
    if (sel && all) {
        done = gather_str<true, true>(env, m, dst, pos, src, idx, base, n);
    } else if (sel) {
        done = gather_str<true, false>(env, m, dst, pos, src, idx, base, n);
    } else if (all) {
        done = gather_str<false, true>(env, m, dst, pos, src, idx, base, n);
    } else {
        done = gather_str<false, false>(env, m, dst, pos, src, idx, base, n);
    }
    if (done == n) {
        return 0;
    }
    /* The target keeps a consistent prefix: nothing from the failing row on holds a
     * value, and its flag no longer claims every row does. */
    memset(dst->data->states + pos + done, DOP_STATE_NULL, n - done);
    dst->all_not_null = 0;
    if (push_always || all) {
        xqerr_stk_push(env, kNoMem, name, 0);
    }
    return kNoMem;
}

}  // namespace

int32_t
bdta3_colstr_copy(xqenv* env, rt_memobj* m, bdta3_coldata* d, bdta3_colstr* dst,
                  const bdta3_colstr* src)
{
    uint32_t len = src->len > 0 ? (uint32_t)src->len : 0;
    char* to = bdta3_col_space_alloc(env, m, d, len);
    if (to == nullptr) {
        dst->len = 0;
        dst->n_blanks = 0;
        dst->data = nullptr;
        return kNoMem;
    }
    if (len > 0) {
        memcpy(to, src->data, len);
    }
    dst->len = (int32_t)len;
    dst->n_blanks = src->n_blanks;
    dst->data = to;
    return 0;
}

#define SCATTER_FIXED(k, w)                                                                        \
    int32_t bdta3_col_scatter_copy_##k(xqenv*, rt_memobj*, bdta3_col* dst, const bdta3_col* src,   \
                                       const uint32_t* idx, uint32_t n)                            \
    {                                                                                              \
        return scatter_fixed<w>(dst, 0, src, idx, 0, n);                                           \
    }                                                                                              \
    int32_t bdta3_col_scatter_append_##k(xqenv*, rt_memobj*, bdta3_col* dst, uint32_t pos,         \
                                         const bdta3_col* src, const uint32_t* idx, uint32_t n)    \
    {                                                                                              \
        return scatter_fixed<w>(dst, pos, src, idx, 0, n);                                         \
    }                                                                                              \
    int32_t bdta3_col_scatter_append_##k##_ex3(xqenv*, rt_memobj*, bdta3_col* dst, uint32_t pos,   \
                                               const bdta3_col* src, const uint32_t* idx,          \
                                               uint32_t base, uint32_t n)                          \
    {                                                                                              \
        return scatter_fixed<w>(dst, pos, src, idx, base, n);                                      \
    }

SCATTER_FIXED(int, 4)
SCATTER_FIXED(int64, 8)
SCATTER_FIXED(rowid, 16)
SCATTER_FIXED(dec, 30)
SCATTER_FIXED(float, 4)
SCATTER_FIXED(double, 8)
SCATTER_FIXED(datetime, 13)
SCATTER_FIXED(iv_ym, 12)
SCATTER_FIXED(iv_dt, 24)
#undef SCATTER_FIXED

int32_t
bdta3_col_scatter_copy_str(xqenv* env, rt_memobj* m, bdta3_col* dst, const bdta3_col* src,
                           const uint32_t* idx, uint32_t n)
{
    return scatter_str(env, m, dst, 0, src, idx, 0, n, "bdta3_col_scatter_copy_str", false);
}

int32_t
bdta3_col_scatter_append_str(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t pos,
                             const bdta3_col* src, const uint32_t* idx, uint32_t n)
{
    return scatter_str(env, m, dst, pos, src, idx, 0, n, "bdta3_col_scatter_append_str", true);
}

int32_t
bdta3_col_scatter_append_str_ex3(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t pos,
                                 const bdta3_col* src, const uint32_t* idx, uint32_t base,
                                 uint32_t n)
{
    return scatter_str(env, m, dst, pos, src, idx, base, n, "bdta3_col_scatter_append_str_ex3",
                       true);
}

namespace {

/* The kind of a type code for the scatter members; kNone for codes without one. */
enum ScatterKind { kInt, kInt64, kStr, kDec, kFloat, kDouble, kTime, kYm, kDt, kRowid, kNone };

ScatterKind
scatter_kind(uint16_t type)
{
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
    case 29:
        return kInt;
    case 8:
        return kInt64;
    case 0:
    case 1:
    case 2:
    case 12:
    case 17:
    case 18:
    case 19:
        return kStr;
    case 9:
    case 24:
    case 25:
        return kDec;
    case 10:
        return kFloat;
    case 11:
        return kDouble;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        return kTime;
    case 20:
        return kYm;
    case 21:
        return kDt;
    case 28:
        return kRowid;
    default:
        return kNone;
    }
}

int32_t
dispatch_append(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t pos, const bdta3_col* src,
                const uint32_t* idx, uint32_t base, uint32_t n, uint16_t type, bool ex3)
{
    switch (scatter_kind(type)) {
    case kInt:
        return scatter_fixed<4>(dst, pos, src, idx, base, n);
    case kInt64:
        return scatter_fixed<8>(dst, pos, src, idx, base, n);
    case kDec:
        return scatter_fixed<30>(dst, pos, src, idx, base, n);
    case kFloat:
        return scatter_fixed<4>(dst, pos, src, idx, base, n);
    case kDouble:
        return scatter_fixed<8>(dst, pos, src, idx, base, n);
    case kTime:
        return scatter_fixed<13>(dst, pos, src, idx, base, n);
    case kYm:
        return scatter_fixed<12>(dst, pos, src, idx, base, n);
    case kDt:
        return scatter_fixed<24>(dst, pos, src, idx, base, n);
    case kRowid:
        return scatter_fixed<16>(dst, pos, src, idx, base, n);
    case kStr:
        return ex3 ? bdta3_col_scatter_append_str_ex3(env, m, dst, pos, src, idx, base, n)
                   : bdta3_col_scatter_append_str(env, m, dst, pos, src, idx, n);
    case kNone:
        break;
    }
    return 0;
}

}  // namespace

int32_t
bdta3_col_scatter_copy(xqenv* env, rt_memobj* m, bdta3_col* dst, const bdta3_col* src,
                       const uint32_t* idx, uint32_t n, uint16_t type)
{
    dst->all_not_null = src->all_not_null;
    if (scatter_kind(type) == kStr) {
        return bdta3_col_scatter_copy_str(env, m, dst, src, idx, n);
    }
    return dispatch_append(env, m, dst, 0, src, idx, 0, n, type, false);
}

int32_t
bdta3_col_scatter_append(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t pos,
                         const bdta3_col* src, const uint32_t* idx, uint32_t n, uint16_t type)
{
    dst->all_not_null = dst->all_not_null & src->all_not_null;
    return dispatch_append(env, m, dst, pos, src, idx, 0, n, type, false);
}

int32_t
bdta3_col_scatter_append_ex3(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t pos,
                             const bdta3_col* src, const uint32_t* idx, uint32_t base, uint32_t n,
                             uint16_t type)
{
    dst->all_not_null = dst->all_not_null & src->all_not_null;
    return dispatch_append(env, m, dst, pos, src, idx, base, n, type, true);
}
