/* Batch data blocks: appending rows of one block to another, contiguously, from one
 * row, through a sequence array or scattered through a row list. */
#include "xq/bdta3.h"
#include "xq/elog.h"
#include "xq/err.h"

namespace {

// Appends rows to a target block column by column, handing each column's copy to the copy function
// of the target's column data or to the scatter helpers. The block-level functions first trim the
// row count to what the target may still take, then run the columns, and raise the target's row
// count last. Because of that order, a column failure returns with the row count unchanged. The
// column-level functions never touch the row count, so a caller using them directly must keep it
// in step.
constexpr int32_t kInternal = -543;

/* A target start row of 0 takes the source's flag; any other the AND of both. */
inline void
merge_flag(bdta3_col* dst, const bdta3_col* src, uint32_t dst_start)
{
    // The flag may stay set only if it held for the old rows and the new ones. A target flag of 1
    // joined at row 5 by a source flag of 0 gives 0.
    dst->all_not_null =
        dst_start == 0 ? src->all_not_null : (dst->all_not_null & src->all_not_null);
}

// Rows the target may still take under the caller's limit, which is separate from the column
// capacity. A target already past the limit yields 0, where a plain unsigned subtraction would
// wrap to a huge count.
inline uint32_t
room(const bdta3* dst, uint32_t limit)
{
    return dst->n_rows < limit ? limit - dst->n_rows : 0;
}

// Logs the place, pushes the error on the stack and returns the code, so a caller can raise and
// leave in one statement.
int32_t
internal_error(xqenv* env, const char* name, int32_t line)
{
    elog_report_ex(ELOG_ERROR, "EC_INTERNAL_ERR_DURING_EXEC raise at %s:%d", name, line);
    xqerr_stk_push(env, kInternal, name, 0);
    return kInternal;
}

}  // namespace

int32_t
bdta3_col_append(xqenv* env, rt_memobj* m, bdta3_col* dst, const bdta3_col* src, uint32_t n,
                 uint32_t dst_start)
{
    return bdta3_col_append_ex(env, m, dst, src, n, 0, dst_start);
}

int32_t
bdta3_col_append_ex(xqenv* env, rt_memobj* m, bdta3_col* dst, const bdta3_col* src, uint32_t n,
                    uint32_t src_start, uint32_t dst_start)
{
    merge_flag(dst, src, dst_start);
    if (n == 0) {
        return 0;
    }
    // Tests the last row to be written, which covers the whole range. With capacity 16 and start
    // 10, 6 rows end at row 15 and pass, while 7 rows end at 16 and halt. The n == 0 return above
    // must come first, or n - 1 would wrap at start 0.
    bdta3_coldata_check_row(dst->data, dst_start + n - 1);
    return dst->data->funs->cpy(env, m, src, src_start, dst, dst_start, nullptr, n);
}

// Repeats one source row n times. The source row stays fixed while the target row advances, so
// this needs n single-row copies instead of one copy of n rows.
int32_t
bdta3_col_append_from_one_row(xqenv* env, rt_memobj* m, bdta3_col* dst, const bdta3_col* src,
                              uint32_t n, uint32_t src_row, uint32_t dst_start)
{
    merge_flag(dst, src, dst_start);
    if (n == 0) {
        return 0;
    }
    bdta3_coldata_check_row(dst->data, dst_start + n - 1);
    for (uint32_t i = 0; i < n; i++) {
        int32_t rc = dst->data->funs->cpy(env, m, src, src_row, dst, dst_start + i, nullptr, 1);
        if (rc != 0) {
            xqerr_stk_push(env, rc, "bdta3_col_append_from_one_row", 0);
            return rc;
        }
    }
    return 0;
}

// Same steps as the contiguous append, but the sequence array is passed on to the copy function,
// which is given src_start beside it.
int32_t
bdta3_col_append_with_seqarr(xqenv* env, rt_memobj* m, bdta3_col* dst, const bdta3_col* src,
                             const uint32_t* seq, uint32_t n, uint32_t src_start,
                             uint32_t dst_start)
{
    merge_flag(dst, src, dst_start);
    if (n == 0) {
        return 0;
    }
    bdta3_coldata_check_row(dst->data, dst_start + n - 1);
    return dst->data->funs->cpy(env, m, src, src_start, dst, dst_start, seq, n);
}

// Appends up to n source rows from src_start after the target's last row. Starting at or past the
// source's end is success with nothing done, and *appended is then not written, so the caller sets
// it beforehand.
int32_t
bdta3_append_low(xqenv* env, rt_memobj* m, bdta3* dst, uint32_t limit, const bdta3* src,
                 const uint16_t* map, uint32_t src_start, uint32_t n, uint32_t* appended)
{
    if (src_start >= src->n_rows) {
        return 0;
    }
    // Two caps apply in turn. With limit 100, 90 target rows, 20 source rows, src_start 15 and n
    // 50, the room cuts n to 10 and the source's remainder then cuts it to 5.
    uint32_t r = room(dst, limit);
    if (n > r) {
        n = r;
    }
    /* Never past the source's own rows, whatever the caller asked. */
    if (n > src->n_rows - src_start) {
        n = src->n_rows - src_start;
    }
    *appended = n;
    for (uint16_t i = 0; i < dst->n_cols; i++) {
        // The map is indexed by target column and gives the source column; without one, columns
        // pair up by position.
        uint16_t sc = map != nullptr ? map[i] : i;
        if (sc >= src->n_cols) {
            return internal_error(env, "bdta3_append_low", __LINE__);
        }
        int32_t rc =
            bdta3_col_append_ex(env, m, &dst->cols[i], &src->cols[sc], n, src_start, dst->n_rows);
        if (rc != 0) {
            xqerr_stk_push(env, rc, "bdta3_append_low", 0);
            return rc;
        }
    }
    // Raised after the loop because each column takes dst->n_rows as its start row; raising it
    // earlier would shift the later columns.
    dst->n_rows += n;
    return 0;
}

int32_t
bdta3_append(xqenv* env, rt_memobj* m, bdta3* dst, uint32_t limit, const bdta3* src,
             uint32_t src_start, uint32_t n, uint32_t* appended)
{
    return bdta3_append_low(env, m, dst, limit, src, nullptr, src_start, n, appended);
}

// Appends the source rows listed in seq[pos] up to but not including seq[end]. The target start
// row is given by the caller, while the room is worked out from the target's own row count, so the
// two are expected to agree.
int32_t
bdta3_scatter_append(xqenv* env, rt_memobj* m, const bdta3* src, uint32_t pos, bdta3* dst,
                     uint32_t dst_start, uint32_t limit, const uint32_t* seq, uint32_t end,
                     uint32_t* appended)
{
    if (pos >= src->n_rows) {
        return 0;
    }
    // With pos 4 and end 10 there are 6 entries to take; an end at or before pos gives 0 instead
    // of wrapping.
    uint32_t n = end > pos ? end - pos : 0;
    uint32_t r = room(dst, limit);
    if (n > r) {
        n = r;
    }
    *appended = n;
    for (uint16_t i = 0; i < dst->n_cols; i++) {
        if (i >= src->n_cols) {
            return internal_error(env, "bdta3_scatter_append", __LINE__);
        }
        int32_t rc = bdta3_col_scatter_append(env, m, &dst->cols[i], dst_start, &src->cols[i],
                                              seq + pos, n, (uint16_t)dst->types[i]);
        if (rc != 0) {
            xqerr_stk_push(env, rc, "bdta3_scatter_append", 0);
            return rc;
        }
    }
    dst->n_rows += n;
    return 0;
}

// Scatter append restricted to the listed columns, each number naming the same position in both
// blocks. Columns not listed receive no data although the row count grows for the whole block.
// Errors are returned without a push on the error stack.
int32_t
bdta3_scatter_append_for_model(xqenv* env, rt_memobj* m, const bdta3* src, uint32_t pos, bdta3* dst,
                               uint32_t dst_start, uint32_t limit, const uint32_t* seq,
                               uint32_t end, uint32_t* appended, uint16_t n_list,
                               const uint16_t* list)
{
    if (pos >= src->n_rows) {
        return 0;
    }
    uint32_t n = end > pos ? end - pos : 0;
    uint32_t r = room(dst, limit);
    if (n > r) {
        n = r;
    }
    *appended = n;
    for (uint16_t k = 0; k < n_list; k++) {
        uint16_t c = list[k];
        if (c >= dst->n_cols || c >= src->n_cols) {
            return kInternal;
        }
        int32_t rc = bdta3_col_scatter_append(env, m, &dst->cols[c], dst_start, &src->cols[c],
                                              seq + pos, n, (uint16_t)dst->types[c]);
        if (rc != 0) {
            return rc;
        }
    }
    dst->n_rows += n;
    return 0;
}

// Appends through the row list in resumable steps: *next_pos tells the caller where in seq to go
// on when the target fills up. The loop runs over the source's columns, so the target needs at
// least as many.
int32_t
bdta3_append_with_site_ex(xqenv* env, rt_memobj* m, const bdta3* src, uint32_t limit, uint32_t pos,
                          uint32_t n, const uint32_t* seq, bdta3* dst, uint32_t* next_pos)
{
    uint32_t r = dst->n_rows;
    if (r > limit) {
        return internal_error(env, "bdta3_append_with_site_ex", __LINE__);
    }
    // The check above guarantees that limit - r does not wrap. With limit 100, 96 rows present,
    // pos 20 and n 10, 4 rows are taken and *next_pos becomes 24.
    if (n > limit - r) {
        n = limit - r;
    }
    *next_pos = pos + n;
    if (n == 0) {
        return 0;
    }
    for (uint16_t i = 0; i < src->n_cols; i++) {
        if (i >= dst->n_cols) {
            return internal_error(env, "bdta3_append_with_site_ex", __LINE__);
        }
        uint16_t type = (uint16_t)dst->types[i];
        // An empty target uses the copy variant, which takes no start row; otherwise the new rows
        // go in from row r.
        int32_t rc = r == 0 ? bdta3_col_scatter_copy(env, m, &dst->cols[i], &src->cols[i],
                                                     seq + pos, n, type)
                            : bdta3_col_scatter_append(env, m, &dst->cols[i], r, &src->cols[i],
                                                       seq + pos, n, type);
        if (rc != 0) {
            xqerr_stk_push(env, rc, "bdta3_append_with_site_ex", 0);
            return rc;
        }
    }
    dst->n_rows += n;
    return 0;
}
