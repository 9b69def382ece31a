// Positioned and bulk operations: INSERT, UPDATE and DELETE on the table of an
// open result, prepared on an auxiliary statement of the same connection and run
// once per row of the rowset with that row's bound buffers as parameters; rows
// are addressed by the cursor (WHERE CURRENT OF) or by their bookmarks (WHERE
// ROWID=?). A row that asks for data at execution suspends the operation in the
// statement's bulk record until data at execution resumes it.
#include <stdio.h>
#include <string.h>

#include "vexa_bind_int.h"
#include "vexa_bulk_sql.h"
#include "vexa_cursor_int.h"
#include "vexa_diag.h"
#include "vexa_execute_int.h"
#include "vexa_fill_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_prep_int.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "vexa_trace.h"
#include "xq/imem.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// These three values index the status table in row_done, so the table's order must follow them.
constexpr int16_t kInsert = 1;
constexpr int16_t kUpdate = 2;
constexpr int16_t kDelete = 3;
// Stands for "no offset saved", since 0 is a valid offset.
constexpr uint64_t kNone = UINT64_MAX;
constexpr int32_t kDtypeRowid = 28;

int32_t
fail(vhstmt_t* stmt, int32_t code)
{
    vexa_diag_add_rec(&stmt->diag, code, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

// Both 0 and 1 count as success. 99 (data wanted) is not among them, so it has to be tested
// separately.
bool
ok(int32_t rc)
{
    return rc == 0 || rc == 1;
}

// One operation over rows of the rowset, as the bulk record keeps it while it
// waits for data at execution.
struct Run {
    // One of kInsert, kUpdate or kDelete.
    int16_t op = 0;
    int16_t mode = 0;
    char schema[VEXA_NAME_LEN + 1] = {};
    char table[VEXA_NAME_LEN + 1] = {};
    // Zero-based index of the row being worked on.
    uint64_t row = 0;
    // Rows still to handle, the current one included.
    uint64_t left = 0;
    // The cursor's rowset offset before the operation, or kNone if there is nothing to put back.
    uint64_t saved_off = kNone;
    // Rows whose statement succeeded. It counts up, while n_ok starts at the full count and loses
    // one for each failed or ignored row.
    uint64_t done = 0;
    uint64_t n_ok = 0;
    // Once set it stays set, across a suspension too, so one failed row is still known when the
    // last one ends.
    uint8_t error = 0;
};

// Without an operation array no row is ignored.
bool
ignored(const vhstmt_t* stmt, uint64_t i)
{
    const uint16_t* ops = stmt->cur_ard->array_status_ptr;
    return ops != nullptr && ops[i] == VSQL_ROW_IGNORE;
}

// The status array is optional; without one the status is simply dropped.
void
set_status(vhstmt_t* stmt, uint64_t i, uint16_t status)
{
    uint16_t* st = stmt->imp_ird.array_status_ptr;
    if (st != nullptr) {
        st[i] = status;
    }
}

// Takes the row back out of n_ok, which counted it as successful from the start.
void
row_failed(vhstmt_t* stmt, Run& r, uint64_t i)
{
    r.error = 1;
    r.n_ok--;
    set_status(stmt, i, VSQL_ROW_ERROR);
}

// Leaves n_ok alone, since the row is already in it. Slot 0 of the table is a filler because
// operations start at 1.
void
row_done(vhstmt_t* stmt, Run& r, uint64_t i)
{
    static const uint16_t kDone[] = {0, VSQL_ROW_ADDED, VSQL_ROW_UPDATED, VSQL_ROW_DELETED};
    set_status(stmt, i, kDone[r.op]);
    r.done++;
}

// 0 when the rows' bookmarks can be read from the bookmark binding, else the
// code of the failure: none bound, or a buffer shorter than a bookmark.
int32_t
bookmark_check(const vhstmt_t* stmt)
{
    const vexa_desc_bookmark& bm = stmt->cur_ard->bookmark;
    if (!bm.bound || bm.data_ptr == nullptr) {
        return VEXA_E_BOOKMARK_VALUE;
    }
    return bm.buf_len < VEXA_ROWID_LEN ? VEXA_E_DATA_BUFFER : 0;
}

// Prepares and executes the statement of row i on aux: the result of the
// execution (99 when the row asks for data), or of the step that failed.
int32_t
run_row(vhstmt_t* stmt, const Run& r, vhstmt_t* aux, uint64_t i)
{
    if (r.mode == VSQL_BULK_BY_BOOKMARK && r.op != kInsert) {
        // Rows are named by their bookmarks: without a bound one there is none.
        const int32_t bad = bookmark_check(stmt);
        if (bad != 0) {
            return fail(stmt, bad);
        }
    }
    uint16_t n_ird = vexa_get_desc_count(&stmt->imp_ird);
    uint16_t n_ard = vexa_get_desc_count(stmt->cur_ard);
    // The builders list at most the smaller of the two column counts, so an array of this size
    // cannot overrun.
    uint16_t room = n_ird < n_ard ? n_ird : n_ard;
    // Up to 64 columns fit on the stack, which spares most small tables an allocation per row;
    // only a larger list comes from the heap.
    uint16_t cols_in[64];
    uint16_t* cols = cols_in;
    if (room > 64) {
        cols = static_cast<uint16_t*>(
            di_malloc(&vexa_mem_mgmt, sizeof(uint16_t) * room, __FILE__, __LINE__));
        if (cols == nullptr) {
            return fail(stmt, VEXA_E_OUT_OF_MEMORY);
        }
    }
    uint16_t n_cols = 0;
    vexa_bulk_sql sql{};
    // The text is built for each row, because the columns left out can differ from one row to the
    // next. A delete has no column list, so n_cols stays 0.
    int32_t rc =
        r.op == kInsert
            ? vexa_build_bulk_insert_sql(stmt, r.schema, r.table, i, &sql, cols, &n_cols)
        : r.op == kUpdate
            ? vexa_build_bulk_upd_sql(stmt, r.mode, r.schema, r.table, i, &sql, cols, &n_cols)
            : vexa_build_bulk_delete_sql(stmt, r.mode, r.schema, r.table, &sql);
    if (rc == VEXA_W_SUCCESS) {
        rc = vexa_copy_desc_for_bulk_op(stmt, r.mode, r.op, aux, cols, n_cols);
    }
    // cols must outlive the descriptor copy above, which reads it; it is released before rc is
    // looked at, so a failure does not leak it.
    if (cols != cols_in) {
        di_free(&vexa_mem_mgmt, cols);
    }
    // Up to this point rc is a message code, which fail turns into a diagnostic record and -1.
    // From the prepare on it is a return code and is passed back as it is.
    if (rc != VEXA_W_SUCCESS) {
        vexa_bulk_sql_free(&sql);
        return fail(stmt, rc);
    }
    rc = vexa_prepare_inner(aux, sql.text, 0);
    vexa_bulk_sql_free(&sql);
    if (!ok(rc)) {
        return rc;
    }
    // The descriptor copy brought over the array size of the whole rowset. It is cut to 1 so that
    // each execution handles one row, with i passed to the execution to say which.
    aux->cur_apd->array_size = 1;
    // A positioned statement names the row its cursor statement stands on.
    aux->pos_stmt = stmt;
    // Moves the cursor's offset to row i so that WHERE CURRENT OF names that row. worker saved the
    // old offset and finish puts it back.
    if (r.op != kInsert && stmt->cursor != nullptr) {
        vexa_set_cursor_rowset_off(stmt->cursor, i);
    }
    // On connections with msg_ver under 9, the type of the ROWID=? parameter is set here. It is
    // the last parameter, because the condition ends the statement text.
    if (r.mode == VSQL_BULK_BY_BOOKMARK && r.op != kInsert && stmt->con->msg_ver < 9) {
        const uint16_t last = vexa_get_desc_count(&aux->imp_ipd);
        auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&aux->imp_ipd, last));
        if (ir != nullptr) {
            vexa_type_desc td{};
            td.dtype = kDtypeRowid;
            td.prec = VEXA_ROWID_LEN;
            vexa_dtype_2_desc_type(&td, &ir->type, stmt->con->dec2doub, stmt->con->vchr_mxsz_desc);
        }
    }
    // 99 goes back to work, which decides whether the operation can wait.
    return vexa_exec_low(aux, i, VEXA_ASYNC_EXEC);
}

// The end of an operation: counts, codes and the cursor's offset back.
int32_t
finish(vhstmt_t* stmt, const Run& r)
{
    // Only rows whose statement succeeded are reported as processed.
    if (stmt->imp_ird.rows_processed_ptr != nullptr) {
        *stmt->imp_ird.rows_processed_ptr = r.done;
    }
    int32_t rc = 0;
    // With any failure the result is 1 if some row succeeded, else -1. Five rows with two failures
    // leave n_ok at 3 and give 1. Three rows with two ignored and one failed leave 0 and give -1.
    if (r.error) {
        fail(stmt, VEXA_E_ROW_ERROR);
        rc = r.n_ok > 0 ? 1 : -1;
    }
    stmt->diag.row_count = static_cast<int64_t>(r.n_ok);
    const bool by_bm = r.mode == VSQL_BULK_BY_BOOKMARK;
    stmt->diag.dfc = r.op == kInsert ? 2 : r.op == kUpdate ? (by_bm ? 4 : 44) : (by_bm ? 3 : 43);
    // An insert never saves an offset, so this is skipped for it.
    if (r.saved_off != kNone && stmt->cursor != nullptr) {
        vexa_set_cursor_rowset_off(stmt->cursor, r.saved_off);
    }
    return rc;
}

// Keeps all that work needs to go on later. r.row is the row still waiting: it has not been
// counted as done or failed, which is left to vexa_resume_exec_bulk_op. aux now belongs to the
// record.
void
suspend(vhstmt_t* stmt, const Run& r, vhstmt_t* aux)
{
    vexa_bulk_op_info* b = &stmt->bulk;
    b->mode = r.mode;
    b->op = r.op;
    b->aux_stmt = aux;
    // These copies and those in the resume each use the size of their destination, so the name
    // arrays in Run and in the bulk record must have the same length.
    memcpy(b->schema, r.schema, sizeof(b->schema));
    memcpy(b->table, r.table, sizeof(b->table));
    b->rows_left = r.left;
    b->row = r.row;
    b->saved_off = r.saved_off;
    b->n_done = r.done;
    b->n_ok = r.n_ok;
    b->error = r.error;
    b->in_use = 1;
}

// The rows from r.row on; 99 when one asks for data (the operation is then kept
// in the bulk record with aux), else the operation's result.
int32_t
work(vhstmt_t* stmt, Run& r, vhstmt_t* aux)
{
    // The step runs only after a row is settled. Leaving the loop with 99 therefore keeps r.row on
    // the waiting row and r.left still counting it.
    for (; r.left > 0; r.row++, r.left--) {
        const uint64_t i = r.row;
        // An ignored row is no error, but it is not a success either, so n_ok drops. Four rows
        // with one ignored and no failure end with a row count of 3 and result 0.
        if (ignored(stmt, i)) {
            set_status(stmt, i, VSQL_ROW_IGNORE);
            r.n_ok--;
            continue;
        }
        int32_t rc = run_row(stmt, r, aux, i);
        // A delete sends no column data, so 99 from one is not kept waiting: it falls through to
        // the test below and the row counts as failed.
        if (rc == 99 && r.op != kDelete) {
            suspend(stmt, r, aux);
            return 99;
        }
        if (ok(rc)) {
            row_done(stmt, r, i);
        } else {
            row_failed(stmt, r, i);
        }
    }
    return finish(stmt, r);
}

// Common body of the three bulk calls: fills a Run, gets an auxiliary statement, saves the cursor
// offset and runs the rows. Rows count from 0 here.
int32_t
worker(vhstmt_t* stmt, int16_t op, int32_t mode, const char* schema, const char* table,
       uint64_t row, uint64_t n, uint64_t n_ok)
{
    Run r;
    r.op = op;
    r.mode = static_cast<int16_t>(mode);
    // Names are copied, so a suspended operation does not depend on the caller's buffers. A null
    // name becomes empty, and one that is too long is cut to fit.
    snprintf(r.schema, sizeof(r.schema), "%s", schema != nullptr ? schema : "");
    snprintf(r.table, sizeof(r.table), "%s", table != nullptr ? table : "");
    r.row = row;
    r.left = n;
    r.n_ok = n_ok;
    vhstmt_t* aux = nullptr;
    // The allocation is made on the connection, so its diagnostics are copied to the statement,
    // where the application asks for them.
    if (vexa_alloc_stmt_inner(stmt->con, &aux) != 0 || aux == nullptr) {
        vexa_copy_diag_info(&stmt->con->diag, &stmt->diag);
        return -1;
    }
    // Must come before work, because the first row already moves the offset.
    if (op != kInsert && stmt->cursor != nullptr) {
        r.saved_off = vexa_get_cursor_rowset_off(stmt->cursor);
    }
    int32_t rc = work(stmt, r, aux);
    // At 99 the bulk record holds aux for the resume; freeing it here would leave that record with
    // a dangling pointer.
    if (rc != 99) {
        vexa_free_stmt_inner(aux, 1);
    }
    return rc;
}

// The rowset of an open, updatable result and the table its first column is from.
int32_t
check_table(vhstmt_t* stmt, char* schema, char* table)
{
    // An empty table name counts as failure too, since no statement could be built on it. Both
    // buffers must have room for VEXA_NAME_LEN + 1 characters.
    if (vexa_get_table_info(stmt, schema, table) != VEXA_CODE_SUCCESS || table[0] == '\0') {
        return fail(stmt, VEXA_E_GENERAL);
    }
    return 0;
}

// Fetch by bookmark: each row of the rowset from the row its bookmark names.
int32_t
fetch_by_bookmark(vhstmt_t* stmt)
{
    vhdesc_t* ard = stmt->cur_ard;
    const vexa_desc_bookmark& bm = ard->bookmark;
    const uint64_t n = ard->array_size;
    // Same stride rule as when the fills write bookmarks, so an array filled by a fetch can be
    // read back unchanged.
    const uint64_t stride =
        ard->bind_type != 0 ? ard->bind_type : static_cast<uint64_t>(bm.buf_len);
    const int64_t off = ard->bind_offset_ptr != nullptr ? *ard->bind_offset_ptr : 0;
    uint64_t n_ok = n;
    uint64_t done = 0;
    bool error = false;
    int32_t last = 0;
    for (uint64_t i = 0; i < n; i++) {
        if (ignored(stmt, i)) {
            set_status(stmt, i, VSQL_ROW_IGNORE);
            n_ok--;
            last = 0;
            continue;
        }
        int32_t rc = -1;
        // The binding is checked inside the loop so that a bad one marks each row that is not
        // ignored with an error status, instead of ending the call without any.
        const int32_t bad = bookmark_check(stmt);
        if (bad != 0) {
            fail(stmt, bad);
        } else {
            const uint8_t* at = static_cast<const uint8_t*>(bm.data_ptr) + i * stride + off;
            // Rows are fetched one at a time, as their bookmarks need not name neighbouring rows;
            // row i of the buffers receives the row named by bookmark i.
            rc = vexa_fetch_bookmark(stmt, at, i, 1);
        }
        last = rc;
        if (!ok(rc)) {
            set_status(stmt, i, VSQL_ROW_ERROR);
            n_ok--;
            error = true;
        } else {
            // A fetched row succeeded; only ignored rows are marked as such.
            set_status(stmt, i, VSQL_ROW_SUCCESS);
            done++;
        }
    }
    if (stmt->imp_ird.rows_processed_ptr != nullptr) {
        *stmt->imp_ird.rows_processed_ptr = done;
    }
    // As in finish, some success gives 1 and none gives -1. Without an error the result is that of
    // the last row, or 0 if that row was ignored.
    if (error) {
        return n_ok > 0 ? 1 : -1;
    }
    return last;
}

void
trace_exit(const char* name, int32_t rc, vhstmt stmt)
{
    VEXA_TRACE_CALL("EXIT %s with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n", name, rc, stmt);
}

}  // namespace

extern "C" {

// Returns the statement's own name, not a copy, so the pointer must not be used after the
// statement is gone.
const char*
vexa_get_cur_name_ptr(vhstmt_t* stmt)
{
    return stmt->cursor_name;
}

// Makes the application's column buffers the parameters of the auxiliary statement, without
// copying data. It returns message codes, not -1; run_row passes them to fail.
int32_t
vexa_copy_desc_for_bulk_op(vhstmt_t* stmt, int32_t mode, int32_t op, vhstmt_t* aux,
                           const uint16_t* cols, uint16_t n_cols)
{
    vhdesc_t* ard = stmt->cur_ard;
    vhdesc_t* apd = aux->cur_apd;
    // The same aux serves row after row, so the records left by the previous row are cleared
    // first.
    vexa_reset_desc(apd);
    apd->array_size = ard->array_size;
    apd->bind_type = ard->bind_type;
    apd->ind_bind_type = ard->ind_bind_type;
    // The pointer is shared, not the value, so parameters are shifted by the same bind offset as
    // the columns.
    apd->bind_offset_ptr = ard->bind_offset_ptr;
    apd->rows_processed_ptr = ard->rows_processed_ptr;
    const bool bookmark = mode == VSQL_BULK_BY_BOOKMARK && op != kInsert;
    // Updating 3 columns by bookmark gives 4 parameters, the last one for ROWID=?. A positioned
    // update of the same columns gives 3.
    const int64_t n = static_cast<int64_t>(n_cols) + (bookmark ? 1 : 0);
    int32_t rc = vexa_set_desc_count(apd, n);
    if (rc < 0) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    // Parameter order must match the question marks in the text. With cols {2, 5}, parameter 1
    // comes from column 2 and parameter 2 from column 5.
    for (uint16_t j = 0; j < n_cols; j++) {
        auto* dst = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(apd, j + 1));
        const auto* src = static_cast<const vexa_ad_rec*>(vexa_get_desc_nth_rec(ard, cols[j]));
        rc = vexa_desc_rec_copy(VEXA_DESC_APD, dst, src);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
    }
    // The bookmark is not an ordinary column record, so its parameter is set up by hand: binary,
    // with the bookmark's own buffers, placed after the columns.
    if (bookmark) {
        const vexa_desc_bookmark& bm = ard->bookmark;
        auto* r = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(apd, n_cols + 1));
        vexa_init_ad_rec(apd, r);
        vexa_set_ad_rec_type_info(r, VSQL_C_BINARY);
        r->data_ptr = bm.data_ptr;
        r->ind_ptr = bm.ind_ptr;
        r->oct_len_ptr = bm.oct_len_ptr;
        r->written_ptr = bm.written_ptr;
        r->type.octet_length = bm.buf_len;
        r->zone.app_code = static_cast<int32_t>(aux->con->local_code);
        r->bound = 1;
    }
    return VEXA_W_SUCCESS;
}

// row is the zero-based first row and n the number of rows. n_ok is the success count to start
// from, which the callers in this file set equal to n.
int32_t
vexa_bulk_insert(vhstmt stmt, int32_t mode, const char* schema, const char* table, uint64_t row,
                 uint64_t n, uint64_t n_ok)
{
    return worker(static_cast<vhstmt_t*>(stmt), kInsert, mode, schema, table, row, n, n_ok);
}

int32_t
vexa_bulk_update(vhstmt stmt, int32_t mode, const char* schema, const char* table, uint64_t row,
                 uint64_t n, uint64_t n_ok)
{
    return worker(static_cast<vhstmt_t*>(stmt), kUpdate, mode, schema, table, row, n, n_ok);
}

int32_t
vexa_bulk_delete(vhstmt stmt, int32_t mode, const char* schema, const char* table, uint64_t row,
                 uint64_t n, uint64_t n_ok)
{
    return worker(static_cast<vhstmt_t*>(stmt), kDelete, mode, schema, table, row, n, n_ok);
}

// Takes up a suspended operation; rc is the final result of the row that was waiting. The rows
// after it then run as usual, and if another asks for data the record is rewritten with the new
// position and 99 is returned again.
int32_t
vexa_resume_exec_bulk_op(vhstmt stmt, int32_t rc)
{
    auto* s = static_cast<vhstmt_t*>(stmt);
    vexa_bulk_op_info* b = &s->bulk;
    // Without a waiting operation there is no row to settle, so the call is refused as out of
    // sequence.
    if (!b->in_use || b->aux_stmt == nullptr) {
        return fail(s, VEXA_E_SEQUENCE);
    }
    Run r;
    r.op = b->op;
    r.mode = b->mode;
    memcpy(r.schema, b->schema, sizeof(r.schema));
    memcpy(r.table, b->table, sizeof(r.table));
    r.row = b->row;
    r.left = b->rows_left;
    r.saved_off = b->saved_off;
    r.done = b->n_done;
    r.n_ok = b->n_ok;
    r.error = b->error;
    // Settles the waiting row, which work left uncounted.
    if (ok(rc)) {
        row_done(s, r, r.row);
    } else {
        row_failed(s, r, r.row);
    }
    // The loop in work was left before its step, so the step is made here; otherwise the settled
    // row would run a second time.
    r.row++;
    r.left--;
    // The record stays active with its auxiliary statement: data at execution
    // releases both once the result is no longer 99.
    return work(s, r, b->aux_stmt);
}

// Checks the state, then acts on one row of the rowset, or on all of them when row is 0. Rows
// count from 1 here and from 0 in the calls below it.
int32_t
vexa_set_pos_inner(vhstmt_t* stmt, uint64_t row, uint16_t op, uint16_t lock_type)
{
    (void)lock_type;
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    if (!stmt->cursor_open || stmt->cursor == nullptr) {
        return fail(stmt, VEXA_E_CURSOR_STATE);
    }
    const uint64_t n = stmt->cur_ard->array_size;
    // An existing row must lie inside both the array size and the rowset actually held. Row 0
    // passes, as it names no single row.
    if (op != VSQL_ADD && (row > n || row > stmt->cursor->rowset_size)) {
        return fail(stmt, VEXA_E_ROW_OUT_OF_RANGE);
    }
    // An added row may lie past the rows fetched, but its buffers, its operation
    // entry and its status entry are row r of arrays the application sized to the
    // array size: a row past them is refused, never read or written.
    if (op == VSQL_ADD && row > n) {
        return fail(stmt, VEXA_E_ROW_OUT_OF_RANGE);
    }
    const bool change = op == VSQL_ADD || op == VSQL_UPDATE || op == VSQL_DELETE;
    if (change && !stmt->rs_updatable) {
        return fail(stmt, VEXA_E_RS_READONLY);
    }
    if (stmt->cursor_type == 0) {
        return fail(stmt, VEXA_E_CURSOR_TYPE);
    }
    // A concurrency of 1 bars changes to existing rows, but adding a row is still allowed.
    if (stmt->concurrency == 1 && (op == VSQL_UPDATE || op == VSQL_DELETE)) {
        return fail(stmt, VEXA_E_CONCURRENCY);
    }
    char schema[VEXA_NAME_LEN + 1];
    char table[VEXA_NAME_LEN + 1];
    if (check_table(stmt, schema, table) != 0) {
        return -1;
    }
    // Row 3 becomes first 2 and count 1. Row 0 with an array size of 10 becomes first 0 and count
    // 10.
    const uint64_t first = row == 0 ? 0 : row - 1;
    const uint64_t count = row == 0 ? n : 1;
    switch (op) {
    case VSQL_POSITION:
        // The cursor can stand on one row only, so "all rows" makes no sense for this operation.
        if (row == 0) {
            return fail(stmt, VEXA_E_OPERATION);
        }
        // Positioning fetches nothing: it resets the descriptor state kept for a fetch and moves
        // the offset within the current rowset.
        vexa_reset_desc_ids_for_fetch(&stmt->imp_ird);
        vexa_set_cursor_rowset_off(stmt->cursor, row - 1);
        return 0;
    case VSQL_REFRESH:
        return fail(stmt, VEXA_E_NOT_SUPPORTED);
    case VSQL_UPDATE:
        return vexa_bulk_update(stmt, VSQL_BULK_POSITIONED, schema, table, first, count, count);
    case VSQL_DELETE:
        return vexa_bulk_delete(stmt, VSQL_BULK_POSITIONED, schema, table, first, count, count);
    case VSQL_ADD:
        return vexa_bulk_insert(stmt, VSQL_BULK_POSITIONED, schema, table, first, count, count);
    default:
        return fail(stmt, VEXA_E_OPERATION);
    }
}

// Applies one operation to the whole array size, with rows named by bookmarks instead of by the
// cursor's position.
int32_t
vexa_bulk_operation_inner(vhstmt_t* stmt, uint16_t op)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    // This range test leaves fetch by bookmark as the only value that can reach the default branch
    // below.
    if (op < VSQL_ADD || op > VSQL_FETCH_BY_BOOKMARK) {
        return fail(stmt, VEXA_E_OPERATION);
    }
    if (!stmt->cursor_open || stmt->cursor == nullptr) {
        return fail(stmt, VEXA_E_CURSOR_STATE);
    }
    // Fetching changes nothing, so it is allowed on a read-only result.
    if (op != VSQL_FETCH_BY_BOOKMARK && !stmt->rs_updatable) {
        return fail(stmt, VEXA_E_RS_READONLY);
    }
    char schema[VEXA_NAME_LEN + 1];
    char table[VEXA_NAME_LEN + 1];
    if (check_table(stmt, schema, table) != 0) {
        return -1;
    }
    const uint64_t n = stmt->cur_ard->array_size;
    switch (op) {
    case VSQL_ADD:
        // The bookmark mode adds no condition or extra parameter to an insert, since those steps
        // leave kInsert out.
        return vexa_bulk_insert(stmt, VSQL_BULK_BY_BOOKMARK, schema, table, 0, n, n);
    case VSQL_UPDATE_BY_BOOKMARK:
        return vexa_bulk_update(stmt, VSQL_BULK_BY_BOOKMARK, schema, table, 0, n, n);
    case VSQL_DELETE_BY_BOOKMARK:
        return vexa_bulk_delete(stmt, VSQL_BULK_BY_BOOKMARK, schema, table, 0, n, n);
    default:
        return fetch_by_bookmark(stmt);
    }
}

int32_t
vexa_set_pos(vhstmt stmt, uint64_t row, uint16_t op, uint16_t lock_type)
{
    // The call object is made before the handle is used and lives until the exit has been traced.
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_set_pos\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "ulength\t%llu\n" VEXA_TRC_PAR "uvint2\t%u(%s)\n" VEXA_TRC_PAR
                    "uvint2\t%u(%s)\n",
                    stmt, static_cast<unsigned long long>(row), op,
                    vexa_trc_get_setpos_op(static_cast<int16_t>(op)), lock_type,
                    vexa_trc_get_setpos_locktype(static_cast<int16_t>(lock_type)));
    int32_t rc = vexa_set_pos_inner(static_cast<vhstmt_t*>(stmt), row, op, lock_type);
    trace_exit("vexa_set_pos", rc, stmt);
    return rc;
}

int32_t
vexa_bulk_operation(vhstmt stmt, uint16_t op)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_bulk_operation\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "uvint2\t%u(%s)\n",
                    stmt, op, vexa_trc_get_bulk_op(static_cast<int16_t>(op)));
    int32_t rc = vexa_bulk_operation_inner(static_cast<vhstmt_t*>(stmt), op);
    trace_exit("vexa_bulk_operation", rc, stmt);
    return rc;
}

}  // extern "C"
