/* Batch data blocks: whole-block copies and clones, LOB column tests, row size
 * estimates and the rows a byte budget holds. */
#include <string.h>

#include <initializer_list>

#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/ntype.h"

namespace {

// Copies and clones blocks column by column through copy_columns, and answers sizing questions
// from a block's cells or from plain counts. Copy and clone set the row count only after the
// column copies succeed, so a failed copy leaves its target with no rows. The row size estimate
// takes a fixed length or a measured average per column, the averages reading cells through the
// column's row selection, and adds them up under a cap.
constexpr int32_t kNoMem = -503;
constexpr uint32_t kOverflow = 0xFFFFFFFEu;
/* A separately held string costs its bytes and the allocation's own header. */
constexpr uint32_t kSeparateCost = 56;
// A LOB value gives its length in four bytes at offset 9, or in eight at offset 39 when its first
// byte is NBLOB_KIND_LONG.
constexpr uint32_t kLobLenOff = 9;
constexpr uint32_t kLobLongLenOff = 39;

int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

uint32_t
phys(const bdta3_col* col, uint32_t row)
{
    return col->row_sel != nullptr ? col->row_sel[row] : row;
}

bool
is_lob(int16_t t)
{
    return t == 12 || t == 19;
}

/* Copies the columns of src into b's owned columns; the first error is returned. */
int32_t
copy_columns(xqenv* env, rt_memobj* m, const bdta3* src, bdta3* dst)
{
    for (uint16_t i = 0; i < src->n_cols; i++) {
        bdta3_col* d = &dst->cols[i];
        const bdta3_col* s = &src->cols[i];
        // Reset even when the source column is attached, because the flag describes the target's
        // own storage.
        d->attached = 0;
        d->all_not_null = s->all_not_null;
        /* A column without a kind holds nothing to copy. */
        if (s->data == nullptr || s->data->funs == nullptr || d->data == nullptr ||
            d->data->funs == nullptr) {
            continue;
        }
        int32_t rc = bdta3_col_copy(env, m, d, s, src->n_rows);
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

/* The LOB length in the head of a LOB value; 0 for a value shorter than its head. */
int64_t
lob_len(const bdta3_colstr* c)
{
    uint32_t n = c->len > 0 ? (uint32_t)c->len : 0;
    const uint8_t* h = (const uint8_t*)c->data;
    if (h == nullptr || n == 0) {
        return 0;
    }
    if (h[0] == NBLOB_KIND_LONG) {
        // The eight length bytes end at 39 + 8, so a value under 47 bytes yields 0 instead of a
        // read past its end; the short form needs 13 bytes.
        return n >= kLobLongLenOff + 8 ? (int64_t)cpu_read_lint64(h + kLobLongLenOff) : 0;
    }
    if (n < kLobLenOff + 4) {
        return 0;
    }
    uint32_t v = cpu_read_4bytes(h + kLobLenOff);
    // All ones comes back as -1, so the caller has to sum in signed numbers.
    return v == 0xFFFFFFFFu ? -1 : (int64_t)v;
}

uint64_t
lob_column_avg(const bdta3_col* col, uint32_t rows)
{
    const bdta3_coldata* d = col->data;
    int64_t sum = 0;
    for (uint32_t r = 0; r < rows; r++) {
        uint32_t p = phys(col, r);
        uint8_t st = d->states[p];
        if (st == 0 || st == 8) {
            continue;
        }
        sum += lob_len((const bdta3_colstr*)d->values + p);
    }
    // Skipped cells still count as rows: lengths 10 and 20 beside one null row give 30 / 3 = 10.
    // The sign test keeps a sum pulled below zero by -1 lengths from becoming a huge unsigned
    // average.
    return sum > 0 ? (uint64_t)sum / rows : 0;
}

uint64_t
char_column_avg(const bdta3_col* col, uint32_t rows)
{
    const bdta3_coldata* d = col->data;
    uint64_t local = d->space_end - d->space_start;
    // While the shared area still has room, no rows are walked: the area is divided over the whole
    // slots it holds. The result is at least BDTA3_STR_LOCAL, or 0 when the area is smaller than
    // one slot.
    if (d->space_used < d->space_end) {
        uint64_t per = local / BDTA3_STR_LOCAL;
        return per == 0 ? 0 : local / per;
    }
    bool may_null = col->all_not_null != 1;
    uint64_t running = 0;
    uint64_t over = 0;
    bool past = false;
    for (uint32_t r = 0; r < rows; r++) {
        uint32_t p = phys(col, r);
        if (may_null && d->states[p] == 0) {
            continue;
        }
        const bdta3_colstr* c = (const bdta3_colstr*)d->values + p;
        uint64_t len = c->len > 0 ? (uint64_t)c->len : 0;
        // The string that first takes the sum over the area, and those after it, are costed as
        // separately held. With an area of 100 and lengths 60, 50 and 10 the sum passes 100 at the
        // second, so over is 106 + 66 = 172 and the result (100 + 172) / 3 = 90.
        if (!past) {
            running += len;
            if (running <= local) {
                continue;
            }
            past = true;
        }
        over += len + kSeparateCost;
    }
    return over != 0 ? (local + over) / rows : running / rows;
}

uint64_t
align8(uint64_t n)
{
    return (n + 7) & ~(uint64_t)7;
}

}  // namespace

int32_t
bdta3_copy(xqenv* env, rt_memobj* m, const bdta3* src, bdta3* dst)
{
    // The target needs at least as many columns as the source, since copy_columns indexes both by
    // the source's count.
    bdta3_clear(env, m, dst);
    int32_t rc = copy_columns(env, m, src, dst);
    if (rc < 0) {
        dst->n_rows = 0;
        return push(env, rc, "bdta3_copy");
    }
    dst->n_rows = src->n_rows;
    return 0;
}

int32_t
bdta3_clone(xqenv* env, rt_memobj* m, const bdta3* src, bdta3** out, uint32_t capacity)
{
    /* A clone narrower than its source would be written past its columns. */
    if (capacity < src->n_rows) {
        capacity = src->n_rows;
    }
    bdta3* b =
        bdta3_create_ex(env, m, src->n_cols, (const uint16_t*)src->types, __FILE__, __LINE__);
    if (b == nullptr) {
        return push(env, kNoMem, "bdta3_clone");
    }
    for (uint16_t i = 0; i < src->n_cols; i++) {
        int32_t rc =
            bdta3_col_data_create_low(env, m, &b->cols[i], (uint16_t)src->types[i], capacity);
        if (rc < 0) {
            bdta3_free2(env, m, b);
            return push(env, rc, "bdta3_clone");
        }
    }
    int32_t rc = copy_columns(env, m, src, b);
    if (rc < 0) {
        bdta3_free2(env, m, b);
        return push(env, rc, "bdta3_clone");
    }
    // Nothing is stored in *out before this point, so after a failure the caller's pointer is
    // unchanged and the new block has been freed.
    b->n_rows = src->n_rows;
    *out = b;
    return 0;
}

int32_t
bdta3_fields_contain_blob(const bdta3* b, const uint16_t* cols, uint16_t n)
{
    // A null list means the whole block is tested; with a list, an index at or past n_cols is
    // passed over.
    if (cols == nullptr) {
        for (uint16_t i = 0; i < b->n_cols; i++) {
            if (is_lob(b->types[i])) {
                return 1;
            }
        }
        return 0;
    }
    for (uint16_t i = 0; i < n; i++) {
        if (cols[i] < b->n_cols && is_lob(b->types[cols[i]])) {
            return 1;
        }
    }
    return 0;
}

uint32_t
bdta3_calc_avg_row_size(const bdta3* b)
{
    if (b == nullptr || b->n_rows == 0) {
        return 0;
    }
    uint32_t rows = b->n_rows;
    uint32_t total = 0;
    for (uint16_t i = 0; i < b->n_cols; i++) {
        const bdta3_col* col = &b->cols[i];
        int16_t t = b->types[i];
        if (col->data == nullptr || col->data->values == nullptr) {
            continue;
        }
        uint64_t add;
        if (is_lob(t)) {
            add = lob_column_avg(col, rows);
        } else if (t == 0 || t == 1 || t == 2) {
            add = char_column_avg(col, rows);
        } else {
            add = ntype_get_bdta_len_low((uint16_t)t);
        }
        // The total never exceeds the cap, so the subtraction cannot wrap, and testing before
        // adding keeps the 32-bit sum from overflowing.
        if (add > (uint64_t)(kOverflow - total)) {
            return kOverflow;
        }
        total += (uint32_t)add;
    }
    return total;
}

uint32_t
bdta3_calc_rows_by_size(const void* ctx, uint16_t n, uint32_t row_size, uint64_t total,
                        uint32_t kind)
{
    if (n == 0 || ctx == nullptr) {
        return 0;
    }
    // For two columns the fixed part is 32 + 8 + 48 + 112 = 200 bytes. With a row size of 98 and
    // no extra 4 bytes, a row costs 100, so a budget of 1200 holds 1000 / 100 = 10 rows.
    uint64_t fixed = 32 + align8(2ull * n) + align8(24ull * n) + 56ull * n;
    // With n at least 1 here, the divisor cannot be 0 even for a row size of 0.
    uint64_t per = (uint64_t)row_size + n + (kind == 5 || kind == 11 || kind == 12 ? 4 : 0);
    /* A budget not above the fixed part holds the one row every block can take. */
    if (total <= fixed) {
        return 1;
    }
    uint64_t rows = (total - fixed) / per;
    if (rows == 0) {
        return 1;
    }
    return rows > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)rows;
}

int32_t
bdta3_plsql_type_is_same(uint16_t t1, uint16_t t2)
{
    if (t1 == t2) {
        return 1;
    }
    // Looks for t2 in the group of t1. No type is in two groups, so swapping the arguments changes
    // nothing: 3 and 6 give 1 either way, 3 and 9 give 0. A type outside the groups matches only
    // itself, through the test above.
    auto in = [t2](std::initializer_list<uint16_t> cls) {
        for (uint16_t c : cls) {
            if (c == t2) {
                return 1;
            }
        }
        return 0;
    };
    switch (t1) {
    case 0:
    case 1:
    case 2:
        return in({0, 1, 2});
    case 17:
    case 18:
        return in({17, 18});
    case 3:
    case 5:
    case 6:
    case 7:
        return in({3, 5, 6, 7});
    case 9:
    case 24:
    case 25:
        return in({9, 24, 25});
    case 16:
    case 26:
        return in({16, 26});
    case 23:
    case 27:
        return in({23, 27});
    default:
        return 0;
    }
}

int32_t
bdta3_fill_from_tuple(xqenv* env, rt_memobj* m, const tuple4* t, bdta3* b, uint32_t row)
{
    return bdta3_assign_one_row_by_tuple(env, m, t, b, row);
}

int32_t
bdta3_fill_from_tuple_ex(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* d, bdta3* b,
                         uint32_t row, uint16_t shift)
{
    return bdta3_assign_one_row_by_tuple_ex(env, m, t, d, b, row, shift);
}
