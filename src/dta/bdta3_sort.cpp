/* The multi-key sort of a block's rows: key by key, NULL rows split off first (or
 * last), the values ordered by the column sort, then the NULL group and every run of
 * equal values ordered by the remaining keys, recursively; the last key checks or
 * removes duplicates. A flag-aware form serves blocks holding the catch-all state. */
#include <string.h>

#include <algorithm>
#include <vector>

#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

namespace {

constexpr int32_t kNoMemory = -503;
constexpr int32_t kInternal = -543;
constexpr int32_t kUnique = -6612;
constexpr int32_t kModel = -2369;
constexpr int32_t kTooDeep = -3528;

int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

bool
char_type(int16_t t)
{
    return t == 0 || t == 1 || t == 2;
}

const uint8_t*
cell_at(const bdta3_col* col, uint32_t row, bool use_sel, uint8_t* state)
{
    uint32_t at = use_sel && col->row_sel != nullptr ? col->row_sel[row] : row;
    *state = col->data->states[at];
    return (const uint8_t*)col->data->values + (size_t)at * col->data->funs->width;
}

bool
empty_cell(const uint8_t* cell, uint8_t state)
{
    const bdta3_colstr* s = (const bdta3_colstr*)cell;
    return state == DOP_STATE_VALUE && s->len == 0 && s->n_blanks == 0;
}

/* NULL rows (or empty ones) of a part to its front, keeping nothing else in order. */
void
nulls_before_empties(bdta3_sort_item* items, uint32_t n, const bdta3_col* col, bool use_sel)
{
    uint32_t i = 0, j = n;
    auto is_null = [&](uint32_t k) {
        uint8_t s = 0;
        cell_at(col, items[k].row, use_sel, &s);
        return s == DOP_STATE_NULL;
    };
    while (i < j) {
        if (is_null(i)) {
            i++;
        } else if (!is_null(j - 1)) {
            j--;
        } else {
            std::swap(items[i], items[j - 1]);
        }
    }
}

struct Keys {
    const uint16_t* cols;
    const uint8_t* dirs;
    const uint8_t* places; /* or null */
    const uint16_t* flags; /* or null */
    sort2_cmp_fun* cmps; /* or null */
    uint16_t n;
    Keys next() const
    {
        return Keys{cols + 1,
                    dirs + 1,
                    places != nullptr ? places + 1 : nullptr,
                    flags != nullptr ? flags + 1 : nullptr,
                    cmps != nullptr ? cmps + 1 : nullptr,
                    (uint16_t)(n - 1)};
    }
};

struct Ctx {
    xqenv* env;
    rt_memobj* m;
    bdta3* b;
    int32_t mode;
    int32_t sort_flags;
    bool nullex;
};

int32_t step(const Ctx& c, uint32_t n, uint32_t* rows, int32_t all_null, int32_t has_null,
             const Keys& k, uint32_t* out);

/* The bucket sort of a key's value items when the settings and the block allow it;
 * false leaves the items to the column sort (also when the bucket sort refused). */
bool
bucket_sorted(const Ctx& c, const Keys& k, sort2_cmp_fun cmp, uint16_t kf, uint32_t nv,
              bdta3_sort_item* items, const bdta3_col* col, bool use_sel)
{
    if (nv < 2) {
        return false;
    }
    bool session = (ini_get_value2(c.env, INI_PARA_SORT_FLAG) & 4) != 0;
    bool allowed = c.nullex ? session : (session || (c.sort_flags & 2) != 0) && c.b->n_rows >= 256;
    if (!allowed || bdta3_sort_need_bucket(c.env, c.b, k.cols, k.n, kf) != 1) {
        return false;
    }
    std::vector<uint32_t> sorted;
    try {
        sorted.resize(nv);
    } catch (...) {
        return false;
    }
    bdta3_sort_args a;
    bdta3_sort_args_init(&a, c.b, k.cols, nullptr, cmp, k.dirs, kf, k.n);
    if (bdta3_bucket_sort_col(c.env, c.m, &a, nv, items, c.mode, sorted.data(), use_sel) != 0) {
        return false;
    }
    /* Runs and duplicates are found by the comparer over the rebuilt items. */
    bdta3_sort_args_free_same_flags(c.env, c.m, &a);
    for (uint32_t i = 0; i < nv; i++) {
        uint8_t st = 0;
        const uint8_t* cell = cell_at(col, sorted[i], use_sel, &st);
        items[i] = bdta3_sort_item{(void*)cell, sorted[i], st};
    }
    return true;
}

/* rows[from, n) kept in blocks: each range [s, e) of equal values sorted by the next
 * keys; rows the recursion removed go behind the kept ones (and behind tail). */
int32_t
runs(const Ctx& c, uint32_t* rows, uint32_t from, uint32_t to, const bdta3_sort_item* items,
     sort2_cmp_fun cmp, uint16_t kf, int32_t has_null, const Keys& k, uint32_t* removed)
{
    std::vector<uint32_t> kept, gone;
    try {
        kept.reserve(to - from);
    } catch (...) {
        return kNoMemory;
    }
    uint32_t s = from;
    while (s < to) {
        uint32_t e = s + 1;
        while (e < to && cmp(c.env, items[s].cell, items[e].cell, kf) == 0) {
            e++;
        }
        if (e - s >= 2) {
            uint32_t sub = 0;
            int32_t rc = step(c, e - s, rows + s, 0, has_null, k.next(), &sub);
            if (rc < 0) {
                return rc;
            }
            kept.insert(kept.end(), rows + s, rows + s + sub);
            gone.insert(gone.end(), rows + s + sub, rows + e);
        } else {
            kept.push_back(rows[s]);
        }
        s = e;
    }
    *removed = (uint32_t)gone.size();
    if (gone.empty()) {
        return 0;
    }
    memcpy(rows + from, kept.data(), kept.size() * 4);
    memcpy(rows + from + kept.size(), gone.data(), gone.size() * 4);
    return 0;
}

int32_t
step(const Ctx& c, uint32_t n, uint32_t* rows, int32_t all_null, int32_t has_null, const Keys& k,
     uint32_t* out)
{
    const char* me = c.nullex ? "bdta3_sort_low_nullex" : "bdta3_sort_low";
    xqenv* env = c.env;
    if (ini_check_work_thrd_stack_overflow(env)) {
        return push(env, kTooDeep, me);
    }
    *out = n;
    if (k.n == 0) {
        return 0;
    }
    if (k.cols[0] >= c.b->n_cols || c.b->cols[k.cols[0]].data == nullptr) {
        elog_report_ex(4, "EC_INTERNAL_ERR_DURING_EXEC raise at %s:%d", me, __LINE__);
        return c.nullex ? push(env, kInternal, me) : kInternal;
    }
    bdta3_col* col = &c.b->cols[k.cols[0]];
    int16_t type = c.b->types[k.cols[0]];
    uint16_t kf = k.flags != nullptr ? k.flags[0] : 0;
    sort2_cmp_fun cmp = k.cmps != nullptr ? k.cmps[0] : nullptr;
    if (cmp == nullptr) {
        cmp = c.mode != 0 && !c.nullex ? sort2_simple_fun_search_2(env, (uint16_t)type)
                                       : sort2_simple_fun_search(env, (uint16_t)type);
    }
    if (cmp == nullptr) {
        return push(env, kInternal, me);
    }
    bool empty_rule = false;
    xqvm* vm = vm_get_from_env(env);
    if (vm != nullptr) {
        empty_rule = ini_get_value2(env, INI_PARA_ORDER_BY_NULLS_FLAG) == 3 && char_type(type);
        int32_t rc = bdta3_calc_stat_hll_register_if_necessary(vm, col, c.b, (uint16_t)type);
        if (rc < 0) {
            return rc;
        }
    }
    bool use_sel = (c.sort_flags & 1) != 0 && col->row_sel != nullptr;
    bool last = k.places != nullptr && k.places[0] != 0;
    std::vector<bdta3_sort_item> items;
    try {
        items.resize(n);
    } catch (...) {
        return kNoMemory;
    }
    uint32_t nn = 0, ne = 0;
    if (last) {
        bdta3_split_null_null_last(items.data(), col, rows, n, &nn, &ne, empty_rule, use_sel);
    } else {
        bdta3_split_null(items.data(), col, rows, n, &nn, &ne, empty_rule, use_sel);
    }
    bool last_key = k.n == 1;
    if (last_key && c.mode == 3 && nn > 1) {
        return push(env, kModel, me);
    }
    uint32_t nv = n - nn - ne;
    if (last_key && c.mode == 2 && nn > 1) {
        if (!last) {
            /* The first NULL row stays; the others go behind the values. */
            std::rotate(items.begin() + 1, items.begin() + nn, items.end());
        }
        n = nv + ne + 1;
        nn = 1;
    }
    /* Items by part: NULLs first [N][E][V], NULLs last [V][E][N]. */
    uint32_t v0 = last ? 0 : nn + ne;
    if (nv > 0 && !bucket_sorted(c, k, cmp, kf, nv, items.data() + v0, col, use_sel)) {
        bdta3_sort_col(env, c.m, (uint16_t)type, nv, items.data() + v0, col, cmp, k.dirs[0], kf);
    }
    for (uint32_t i = 0; i < items.size(); i++) {
        rows[i] = items[i].row;
    }
    *out = n;
    /* The empty rows are values from here on. */
    uint32_t vals = nv + ne;
    uint32_t vstart = last ? 0 : nn;
    int32_t rc = 0;
    if (last_key) {
        uint32_t cm = dta_var_get_compatible_mode(env);
        bool waived = cm == 4 || cm == 7 || all_null != 0;
        /* Two NULLs of the last key are duplicates whatever the values beside them. */
        if (c.mode == 1 && nn > 1 && !waived) {
            return push(env, kUnique, me);
        }
        if (vals >= 2) {
            auto f =
                last ? bdta3_last_col_distinct_process_null_last : bdta3_last_col_distinct_process;
            rc = f(env, c.m, rows, 0, n, nn, vals, items.data(), nullptr, cmp, c.mode, out,
                   has_null, kf);
        }
        return rc < 0 ? push(env, rc, me) : rc;
    }
    if (nn > 1) {
        uint32_t nstart = last ? vals : 0;
        uint32_t sub = 0;
        rc = step(c, nn, rows + nstart, all_null, 1, k.next(), &sub);
        if (rc < 0) {
            return push(env, rc, me);
        }
        if (sub < nn) {
            uint32_t gone = nn - sub;
            if (!last) {
                std::rotate(rows + sub, rows + nn, rows + n);
                std::rotate(items.begin() + sub, items.begin() + nn, items.begin() + n);
                vstart -= gone;
            }
            n -= gone;
            nn = sub;
        }
    }
    if (vals >= 2) {
        uint32_t removed = 0;
        /* Items and rows stay aligned: run ends come from the items' cells. */
        rc = runs(c, rows, vstart, vstart + vals, items.data(), cmp, kf, has_null, k, &removed);
        if (rc < 0) {
            return push(env, rc, me);
        }
        if (removed > 0) {
            if (last) {
                /* Behind the NULL rows. */
                std::rotate(rows + vals - removed, rows + vals, rows + vals + nn);
            }
            n -= removed;
        }
    }
    *out = n;
    return 0;
}

int32_t
sort_with(xqenv* env, rt_memobj* m, bdta3* b, uint32_t n, uint32_t* rows, int16_t n_keys,
          const uint16_t* cols, const uint8_t* dirs, const uint8_t* places, const uint16_t* flags,
          int32_t mode, sort2_cmp_fun* cmps, uint32_t* out, int32_t sort_flags)
{
    Ctx c{env, m, b, mode, sort_flags, places != nullptr};
    Keys k{cols, dirs, places, flags, cmps, (uint16_t)(n_keys < 0 ? 0 : n_keys)};
    return step(c, n, rows, 1, 0, k, out);
}

}  // namespace

extern "C" {

void
bdta3_split_null(bdta3_sort_item* items, const bdta3_col* col, const uint32_t* rows, uint32_t n,
                 uint32_t* n_null, uint32_t* n_empty, int32_t empty_rule, int32_t use_sel)
{
    uint32_t f = 0, bk = n;
    uint32_t nn = 0, ne = 0;
    for (uint32_t i = n; i-- > 0;) {
        uint8_t s = 0;
        const uint8_t* cell = cell_at(col, rows[i], use_sel != 0, &s);
        bdta3_sort_item it{(void*)cell, rows[i], s};
        if (s == DOP_STATE_NULL) {
            it.cell = nullptr;
            items[f++] = it;
            nn++;
        } else if (empty_rule && empty_cell(cell, s)) {
            items[f++] = it;
            ne++;
        } else {
            items[--bk] = it;
        }
    }
    if (nn > 0 && ne > 0) {
        nulls_before_empties(items, f, col, use_sel != 0);
    }
    *n_null = nn;
    *n_empty = ne;
}

void
bdta3_split_null_null_last(bdta3_sort_item* items, const bdta3_col* col, const uint32_t* rows,
                           uint32_t n, uint32_t* n_null, uint32_t* n_empty, int32_t empty_rule,
                           int32_t use_sel)
{
    uint32_t f = 0, bk = n;
    uint32_t nn = 0, ne = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t s = 0;
        const uint8_t* cell = cell_at(col, rows[i], use_sel != 0, &s);
        bdta3_sort_item it{(void*)cell, rows[i], s};
        if (s == DOP_STATE_NULL) {
            it.cell = nullptr;
            items[--bk] = it;
            nn++;
        } else if (empty_rule && empty_cell(cell, s)) {
            items[--bk] = it;
            ne++;
        } else {
            items[f++] = it;
        }
    }
    if (nn > 0 && ne > 0) {
        /* Empty rows before the NULL rows. */
        bdta3_sort_item* tail = items + f;
        uint32_t cnt = n - f;
        uint32_t i = 0, j = cnt;
        auto is_null = [&](uint32_t k) { return tail[k].state == DOP_STATE_NULL; };
        while (i < j) {
            if (!is_null(i)) {
                i++;
            } else if (is_null(j - 1)) {
                j--;
            } else {
                std::swap(tail[i], tail[j - 1]);
            }
        }
    }
    *n_null = nn;
    *n_empty = ne;
}

void
bdta3_split_null_with_null_flag(bdta3_sort_item* items, const bdta3_coldata* d,
                                const uint32_t* rows, uint32_t n, uint32_t* n_null)
{
    uint32_t f = 0, bk = n, nn = 0;
    for (uint32_t i = n; i-- > 0;) {
        uint8_t s = d->states[rows[i]];
        bdta3_sort_item it{(uint8_t*)d->values + (size_t)rows[i] * d->funs->width, rows[i], s};
        if (s == DOP_STATE_NULL) {
            it.cell = nullptr;
            items[f++] = it;
            nn++;
        } else {
            items[--bk] = it;
        }
    }
    *n_null = nn;
}

int32_t
bdta3_cell_move(xqenv* env, rt_memobj* m, uint32_t region_end, bdta3_sort_item* items, void* spare1,
                uint32_t* rows, void* spare2, uint32_t range_end, uint32_t range_start)
{
    (void)env;
    (void)m;
    (void)spare1;
    (void)spare2;
    if (range_start > range_end || range_end > region_end) {
        return kInternal;
    }
    if (items != nullptr) {
        std::rotate(items + range_start, items + range_end, items + region_end);
    }
    if (rows != nullptr) {
        std::rotate(rows + range_start, rows + range_end, rows + region_end);
    }
    return 0;
}

int32_t
bdta3_has_special_null_flag(const bdta3* b)
{
    for (uint16_t c = 0; c < b->n_cols; c++) {
        const bdta3_col* col = &b->cols[c];
        if (col->data == nullptr) {
            continue;
        }
        for (uint32_t r = 0; r < b->n_rows; r++) {
            uint8_t s = col->data->states[col->row_sel != nullptr ? col->row_sel[r] : r];
            if (s != DOP_STATE_NULL && s != DOP_STATE_VALUE) {
                return 1;
            }
        }
    }
    return 0;
}

int32_t
bdta3_sort_low(xqenv* env, rt_memobj* m, bdta3* b, uint32_t n, uint32_t* rows, uint32_t base,
               int32_t prefix_all_null, int32_t prefix_has_null, int16_t n_keys,
               const uint16_t* cols, const uint8_t* dirs, const uint16_t* flags, int32_t mode,
               sort2_cmp_fun* cmps, uint32_t* out, int32_t sort_flags)
{
    (void)base;
    Ctx c{env, m, b, mode, sort_flags, false};
    Keys k{cols, dirs, nullptr, flags, cmps, (uint16_t)(n_keys < 0 ? 0 : n_keys)};
    return step(c, n, rows, prefix_all_null, prefix_has_null, k, out);
}

int32_t
bdta3_sort_low_nullex(xqenv* env, rt_memobj* m, bdta3* b, uint32_t n, uint32_t* rows, uint32_t base,
                      int32_t prefix_all_null, int32_t prefix_has_null, int16_t n_keys,
                      const uint16_t* cols, const uint8_t* dirs, const uint8_t* places,
                      const uint16_t* flags, int32_t mode, sort2_cmp_fun* cmps, uint32_t* out,
                      int32_t sort_flags)
{
    (void)base;
    Ctx c{env, m, b, mode, sort_flags, true};
    Keys k{cols, dirs, places, flags, cmps, (uint16_t)(n_keys < 0 ? 0 : n_keys)};
    return step(c, n, rows, prefix_all_null, prefix_has_null, k, out);
}

int32_t
bdta3_sort(xqenv* env, rt_memobj* m, bdta3* b, uint32_t n, uint32_t* rows, uint32_t base,
           int16_t n_keys, const uint16_t* cols, const uint8_t* dirs, const uint8_t* places,
           const uint16_t* flags, int32_t mode, sort2_cmp_fun* cmps, uint32_t* out,
           int32_t trailing)
{
    (void)base;
    if (mode == 1) {
        int16_t check = (int16_t)(n_keys - (trailing == 1 ? 2 : 1));
        if (check > 0) {
            int32_t rc =
                sort_with(env, m, b, n, rows, check, cols, dirs, places, flags, 1, cmps, out, 0);
            if (rc < 0) {
                return push(env, rc, "bdta3_sort");
            }
        }
        return sort_with(env, m, b, n, rows, n_keys, cols, dirs, places, flags, 0, cmps, out, 0);
    }
    return sort_with(env, m, b, n, rows, n_keys, cols, dirs, places, flags, mode, cmps, out, 0);
}

int32_t
bdta3_sort_with_selector(xqenv* env, rt_memobj* m, bdta3* b, uint32_t n, uint32_t* rows,
                         uint32_t base, int16_t n_keys, const uint16_t* cols, const uint8_t* dirs,
                         const uint8_t* places, int32_t mode, sort2_cmp_fun* cmps, uint32_t* out)
{
    (void)base;
    int32_t sort_flag = ini_get_value2(env, INI_PARA_SORT_FLAG);
    int32_t sf = (sort_flag & 4) != 0 ? 3 : 1;
    std::vector<uint16_t> zero((size_t)(n_keys > 0 ? n_keys : 0), 0);
    return sort_with(env, m, b, n, rows, n_keys, cols, dirs, places, zero.data(), mode, cmps, out,
                     sf);
}

int32_t
bdta3_sort_for_hp(xqenv* env, rt_memobj* m, bdta3* b, uint32_t n, uint32_t* rows, int16_t n_keys,
                  const uint16_t* cols, const uint8_t* dirs, void* spare, sort2_cmp_fun* cmps,
                  uint32_t* out)
{
    const char* me = "bdta3_sort_for_hp";
    (void)spare;
    *out = n;
    if (n_keys <= 0) {
        return 0;
    }
    if (cols[0] >= b->n_cols || b->cols[cols[0]].data == nullptr || cmps == nullptr) {
        elog_report_ex(4, "EC_INTERNAL_ERR_DURING_EXEC raise at %s:%d", me, __LINE__);
        return push(env, kInternal, me);
    }
    std::vector<bdta3_sort_item> items;
    try {
        items.resize(n);
    } catch (...) {
        return kNoMemory;
    }
    uint32_t nn = 0;
    bdta3_split_null_with_null_flag(items.data(), b->cols[cols[0]].data, rows, n, &nn);
    bdta3_heap_sort_col_with_null_flag(env, n, items.data(), cmps[0], dirs[0]);
    for (uint32_t i = 0; i < n; i++) {
        rows[i] = items[i].row;
    }
    if (n_keys == 1 || n < 2) {
        return 0;
    }
    auto same = [&](const bdta3_sort_item& a, const bdta3_sort_item& c) {
        if (a.state == DOP_STATE_ALL || c.state == DOP_STATE_ALL) {
            return a.state == c.state;
        }
        if (a.state == DOP_STATE_NULL || c.state == DOP_STATE_NULL) {
            return a.state == c.state;
        }
        return cmps[0](env, a.cell, c.cell, 0) == 0;
    };
    uint32_t s = 0;
    while (s < n) {
        uint32_t e = s + 1;
        while (e < n && same(items[s], items[e])) {
            e++;
        }
        if (e - s >= 2) {
            uint32_t sub = 0;
            int32_t rc = bdta3_sort_for_hp(env, m, b, e - s, rows + s, (int16_t)(n_keys - 1),
                                           cols + 1, dirs + 1, nullptr, cmps + 1, &sub);
            if (rc < 0) {
                return push(env, rc, me);
            }
        }
        s = e;
    }
    return 0;
}

}  // extern "C"
