// Bookmarks: the row's 12-byte big-endian row id, written by the fills into the
// bookmark binding of the ARD, and found again by scanning the result from its
// first row for a fetch relative to a bookmark.
#include <string.h>

#include "vexa_cursor_int.h"
#include "vexa_d2c_int.h"
#include "vexa_diag.h"
#include "vexa_fill_int.h"
#include "vexa_handle.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/nstr.h"
#include "vexa_msg_codes.h"

namespace {

// Type code the block's column must carry before block_rowid copies a cell of it as a row id.
constexpr int32_t kDtypeRowid = 28;
constexpr int64_t kBookmarkLen = VEXA_ROWID_LEN;

// Adds one record to the statement's diagnostics and returns -1, so a caller can report and leave
// in one statement. The defaults of -1 mean that no column or row is named.
int32_t
fail(vhstmt_t* stmt, int32_t code, int32_t col = -1, int64_t row = -1)
{
    vexa_diag_add_rec(&stmt->diag, code, col, row, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

// Row bi of the block's row-id column in the bookmark form; the zero row id when
// the block carries none.
void
block_rowid(const bdta3* b, int16_t rowid_col, uint32_t bi, uint8_t* out)
{
    // Starting from zeros lets each missing piece below (no block, a column out of range or of
    // another type, no cell) fall through to the same writes.
    xqrd rd = xqrd_zero_create();
    if (b != nullptr && rowid_col >= 0 && rowid_col < b->n_cols &&
        b->types[rowid_col] == kDtypeRowid) {
        const bdta3_col* col = &b->cols[rowid_col];
        const void* cell = col->data != nullptr && col->data->funs != nullptr
                               ? col->data->funs->cell_ptr(col, bi)
                               : nullptr;
        // The cell is copied, not read through a cast pointer, so it needs no particular
        // alignment.
        if (cell != nullptr) {
            memcpy(&rd, cell, sizeof rd);
        }
    }
    // Layout: node in bytes 0-1, table id in bytes 2-5, row in bytes 6-11. With the byte order
    // fixed, two bookmarks can be compared with memcmp. Node 1 and table 2 start 00 01 00 00 00
    // 02.
    cpu_write_2bytes_bEndian(out, rd.node);
    cpu_write_4bytes_bEndian(out + 2, rd.table_id);
    cpu_write_rowid_bEndian(out + 6, rd.row);
}

// Address of one row's element: base plus row strides plus the bind offset, all in bytes whatever
// T is. Row 2 with stride 8 and offset 100 lies 116 bytes past base. A null base stays null, so an
// unbound buffer does not turn into a small bogus address.
template <typename T>
T*
at(T* base, uint64_t row, uint64_t stride, int64_t off)
{
    if (base == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(base) + row * stride + off);
}

// Stores one 12-byte row id for app_row. The binding is worked out anew for each row, so a failed
// check there comes back as the result and nothing is written.
int32_t
write_bookmark(vhstmt_t* stmt, uint64_t app_row, const uint8_t* rowid)
{
    void* data = nullptr;
    int64_t* ind = nullptr;
    int64_t* oct = nullptr;
    int64_t* written = nullptr;
    int32_t rc = vexa_get_bookmark_ad_info(stmt, app_row, &data, &ind, &oct, &written);
    if (rc != 0) {
        return rc;
    }
    // The full length and the number of bytes copied go out separately: with only length buffers
    // bound, n stays 0 while the length reported is still 12.
    int64_t n = 0;
    if (data != nullptr) {
        memcpy(data, rowid, kBookmarkLen);
        n = kBookmarkLen;
    }
    vexa_set_ind_oct_len(kBookmarkLen, n, ind, oct, written);
    return 0;
}

}  // namespace

extern "C" {

// Works out where the bookmark of app_row (zero-based) goes. The four results are nulled first, so
// on failure the caller holds no stale pointer; on success, null means that buffer is not bound.
int32_t
vexa_get_bookmark_ad_info(vhstmt_t* stmt, uint64_t app_row, void** data, int64_t** ind,
                          int64_t** oct, int64_t** written)
{
    *data = nullptr;
    *ind = *oct = *written = nullptr;
    // 1 and 2 both turn bookmarks on: the setter takes 2 and describe and get
    // data treat it as on, so a fill refusing it would fail every fetch.
    if (stmt->use_bookmarks != 1 && stmt->use_bookmarks != 2) {
        return fail(stmt, VEXA_E_DESC_INDEX);
    }
    const vhdesc_t* ard = stmt->cur_ard;
    const vexa_desc_bookmark& bm = ard->bookmark;
    // A bookmark is never cut short: a buffer under 12 bytes is refused even if only lengths are
    // bound. The record names column 0 and the row counted from 1, so app_row 0 is reported as row
    // 1.
    if (bm.buf_len < kBookmarkLen) {
        return fail(stmt, VEXA_E_DATA_BUFFER, 0, static_cast<int64_t>(app_row) + 1);
    }
    // The offset is read through the application's pointer on each call, so a change to it takes
    // effect with the next row located.
    const int64_t off = ard->bind_offset_ptr != nullptr ? *ard->bind_offset_ptr : 0;
    // A nonzero bind_type is the byte size of one row structure; with 0 the bookmarks lie one
    // after another, buf_len bytes apart.
    const uint64_t data_stride =
        ard->bind_type != 0 ? ard->bind_type : static_cast<uint64_t>(bm.buf_len);
    // Lengths have their own stride: ind_bind_type first, then bind_type, else 8, the size of one
    // int64_t. With both zero, row 3's length is 24 bytes past the first.
    const uint64_t len_stride = ard->ind_bind_type != 0 ? ard->ind_bind_type
                                : ard->bind_type != 0   ? ard->bind_type
                                                        : 8;
    *data = at(bm.data_ptr, app_row, data_stride, off);
    *ind = at(bm.ind_ptr, app_row, len_stride, off);
    *oct = at(bm.oct_len_ptr, app_row, len_stride, off);
    *written = at(bm.written_ptr, app_row, len_stride, off);
    return 0;
}

// For callers that already hold the row id in its 12-byte form; no block is read.
int32_t
vexa_fill_bookmark_with_xqrd_bin(vhstmt_t* stmt, uint64_t app_row, const uint8_t* rowid)
{
    return write_bookmark(stmt, app_row, rowid);
}

int32_t
vexa_fill_bookmark_with_xqrd(vhstmt_t* stmt, uint64_t app_row, const bdta3* block,
                             int16_t rowid_col, uint32_t bi)
{
    uint8_t rowid[VEXA_ROWID_LEN];
    block_rowid(block, rowid_col, bi, rowid);
    return write_bookmark(stmt, app_row, rowid);
}

// Fills n bookmarks from consecutive block rows. The return value is 0 even if rows fail: each
// row's own result is recorded in err, and that is where a caller must look.
int32_t
vexa_fill_bookmark_by_col(vhstmt_t* stmt, uint64_t app_row, const bdta3* block, int16_t rowid_col,
                          uint32_t bi, uint32_t n, vexa_row_err_info* err)
{
    for (uint32_t i = 0; i < n; i++) {
        // The same i counts in three places: entry i of err, block row bi + i and application row
        // app_row + i. A row already marked failed is skipped, so its recorded error is kept.
        if (err->row_failed != nullptr && err->row_failed[i] == 1) {
            continue;
        }
        uint8_t rowid[VEXA_ROWID_LEN];
        block_rowid(block, rowid_col, bi + i, rowid);
        vexa_set_err_info_code_ex(
            err, static_cast<int16_t>(write_bookmark(stmt, app_row + i, rowid)), i);
    }
    return 0;
}

// Looks for the bookmark in row-buffer results, batch by batch. Returns 0 with the zero-based row,
// 100 when the result ends without a match, or the error of the read.
int32_t
vexa_pos_bookmark_from_rowbuf(vhstmt_t* stmt, const uint8_t* bookmark, int64_t* row)
{
    *row = 0;
    for (int64_t r = 0;;) {
        const uint8_t* const* recs = nullptr;
        int32_t* const* offs = nullptr;
        int32_t* const* lens = nullptr;
        uint64_t avail = 0;
        int32_t rc = vexa_get_rec_arr_from_rowbuf(stmt, r, &recs, &offs, &lens, &avail);
        // A successful call that offers no rows also counts as the end; otherwise r would not
        // advance and the loop would never finish.
        if (rc == 100 || (rc >= 0 && avail == 0)) {
            return 100;
        }
        if (rc != 0 && rc != 1) {
            return rc;
        }
        // Row i of the batch is row r + i of the result. If the first batch held 50 rows, a match
        // at i = 3 in the second gives row 53.
        for (uint64_t i = 0; i < avail; i++) {
            uint8_t rowid[VEXA_ROWID_LEN];
            vexa_get_rowid(stmt->con, recs[i], rowid);
            if (memcmp(rowid, bookmark, VEXA_ROWID_LEN) == 0) {
                *row = r + static_cast<int64_t>(i);
                return 0;
            }
        }
        r += static_cast<int64_t>(avail);
    }
}

int32_t
vexa_pos_bookmark_from_bdta(vhstmt_t* stmt, const uint8_t* bookmark, int64_t* row)
{
    *row = 0;
    const vexa_bdta_rs* rs = &stmt->cursor->cache.bdta;
    if (rs->rowid_column < 0) {
        return 0;
    }
    // The outer loop has no step of its own: the inner loop moves i on with j, so after a batch i
    // is the first row not yet compared.
    for (int64_t i = 0;;) {
        if (i == stmt->cursor->total_rows) {
            return 100;
        }
        uint64_t avail = 0;
        uint64_t index = 0;
        int32_t rc = vexa_get_rs_bdta_by_row_pos(stmt, i, UINT64_MAX, &avail, &index);
        if (rc == 100 || (rc >= 0 && avail == 0)) {
            return 100;
        }
        if (rc != 0 && rc != 1) {
            return rc;
        }
        for (uint64_t j = 0; j < avail; j++, i++) {
            uint8_t rowid[VEXA_ROWID_LEN];
            // index is where result row i sits in the current block, so the block row is index + j
            // while the result row is i.
            block_rowid(rs->block, rs->rowid_column, static_cast<uint32_t>(index + j), rowid);
            if (memcmp(rowid, bookmark, VEXA_ROWID_LEN) == 0) {
                *row = i;
                return 0;
            }
        }
    }
}

// Picks the scan that suits how the result is stored. Both scans return a zero-based row and 100
// for no match, so callers need not know which one ran.
int32_t
vexa_pos_bookmark(vhstmt_t* stmt, const uint8_t* bookmark, int64_t* row)
{
    return stmt->rs_form == 0 ? vexa_pos_bookmark_from_rowbuf(stmt, bookmark, row)
                              : vexa_pos_bookmark_from_bdta(stmt, bookmark, row);
}

// Turns the application's bookmark plus offset into an absolute position. A bookmark that names no
// row is an error here, not an end of data.
int32_t
vexa_locate_bookmark(vhstmt_t* stmt, int64_t offset, vexa_rowset_loc* target)
{
    if (stmt->use_bookmarks == 0) {
        return fail(stmt, VEXA_E_FETCH_TYPE);
    }
    if (stmt->fetch_bookmark_ptr == 0) {
        return fail(stmt, VEXA_E_BOOKMARK_VALUE);
    }
    int64_t found = 0;
    int32_t rc = vexa_pos_bookmark(
        stmt, reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(stmt->fetch_bookmark_ptr)),
        &found);
    if (rc == 100) {
        return fail(stmt, VEXA_E_BOOKMARK_VALUE);
    }
    if (rc != 0) {
        return rc;
    }
    int64_t t = 0;
    // found counts from 0 and absolute positions from 1, hence the extra 1: found 4 with offset -2
    // gives row 3. found 1 with offset -5 gives -3, which becomes 0 below. A sum too large is held
    // at INT64_MAX instead of wrapping round to a negative row.
    if (__builtin_add_overflow(found, offset, &t) || __builtin_add_overflow(t, 1, &t)) {
        t = offset > 0 ? INT64_MAX : 0;
    }
    // From the first row on the absolute rule applies; before it, the cursor
    // stands before the start.
    return vexa_locate_abs(stmt, t >= 1 ? t : 0, target);
}

// Fetches rows starting at the bookmarked one into the application's buffers from app_row on, and
// moves the cursor there.
int32_t
vexa_fetch_bookmark(vhstmt_t* stmt, const uint8_t* bookmark, uint64_t app_row, uint64_t rows)
{
    int64_t found = 0;
    int32_t rc = vexa_pos_bookmark(stmt, bookmark, &found);
    if (rc == 100) {
        return fail(stmt, VEXA_E_DATA_NOT_IN_BUF);
    }
    if (rc != 0) {
        return rc;
    }
    vhdesc_t* ard = stmt->cur_ard;
    // The row count travels through the descriptor's array size, as the calls below take no count.
    // It must be put back before returning, or later fetches would use the wrong rowset size.
    const uint64_t saved = ard->array_size;
    ard->array_size = rows;
    vexa_rowset_loc target{};
    rc = vexa_locate_abs(stmt, found + 1, &target);
    // The cursor moves only once the target is located. Its preparation comes before the fill and
    // its adjustment after, whatever the fill returns.
    if (rc == 0 || rc == 1) {
        vexa_cursor* c = stmt->cursor;
        vexa_pre_move_cursor(c, &target);
        vexa_reset_desc_ids_for_fetch(&stmt->imp_ird);
        rc = vexa_fill_ard(stmt, &target, app_row);
        vexa_adjust_cursor(c, &target);
    }
    ard->array_size = saved;
    return rc;
}

}  // extern "C"
