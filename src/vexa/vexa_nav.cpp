// Result-side navigation of a statement, the application's calls: binding result
// columns and the bookmark column (vexa_bind_col), dropping the bindings, fetching
// by orientation (vexa_fetch, vexa_fetch_scroll), closing the cursor, stepping to
// the next result or output-parameter set, the number of result columns and the
// row count of the last statement. The FETCH message they send is in
// vexa_fetch.cpp.
#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_fill_int.h"
#include "vexa_handle.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "vexa_trace.h"
#include "vexa_bind_int.h"
#include "vexa_cursor_int.h"
#include "vexa_execute_int.h"
#include "vexa_fill_int.h"
#include "vexa_login_int.h"
#include "vexa_rw_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

namespace {

constexpr uint16_t kMaxBindCol = 2048;
// Value of cur_out_set before an output set has been reached. Sets count from 1, so code that
// steps to the first one tests for this value instead of adding to it.
constexpr uint32_t kNoSet = 0xFFFFFFFFu;
constexpr uint16_t kNoParam = 0xFFFF;

bool
cursor_open(const vhstmt_t* stmt)
{
    return stmt->cursor_open != 0;
}

// True when an earlier call returned 2 and left its buffer with the statement. The operation is
// compared too, so that a buffer held for some other asynchronous call is not taken for this one.
bool
pending_more(const vhstmt_t* stmt)
{
    return stmt->async_op == VEXA_ASYNC_MORE_RESULTS && stmt->async_buf != nullptr;
}

// Every IPD record's output read position back to the start of its value.
void
reset_out_positions(vhstmt_t* stmt)
{
    vhdesc_t* ipd = &stmt->imp_ipd;
    const uint16_t n = vexa_get_desc_count(ipd);
    for (uint16_t i = 1; i <= n; i++) {
        auto* r = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(ipd, i));
        if (r != nullptr) {
            r->out_read_pos = 0;
        }
    }
}

void
trace_stmt_exit(const char* name, int32_t rc, vhstmt stmt)
{
    VEXA_TRACE_CALL("EXIT %s with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n", name, rc, stmt);
}

void
trace_stmt_enter(const char* name, vhstmt stmt)
{
    VEXA_TRACE_CALL("ENTER %s\n" VEXA_TRC_PAR "vhstmt\t%p\n", name, stmt);
}

// The server side's answer to MORE_RESULT, sent and received with the
// statement's asynchronous setting; 2 while it is outstanding.
int32_t
more_result_exchange(vhstmt_t* stmt, msgbuf* buf, bool resume)
{
    int32_t rc = vexa_stmt_send_recv(stmt, buf, VEXA_ASYNC_MORE_RESULTS, resume ? 1 : 0);
    // Any result but 0, the outstanding 2 included, goes back before the answer is looked at.
    if (rc != 0) {
        return rc;
    }
    return vexa_resp_more_result(stmt, buf);
}

// More results' answer once the server has no further result set: the streamed
// output sets come next.
int32_t
to_output_sets(vhstmt_t* stmt, int32_t rc)
{
    // Only the end of the result sets is turned into 101, and only for a statement with streamed
    // output; errors, warnings and new results pass through. A set number already reached is kept.
    if (rc == 100 && stmt->out_stream) {
        if (stmt->cur_out_set == kNoSet) {
            stmt->cur_out_set = 1;
        }
        stmt->reading_out = 1;
        return 101;
    }
    return rc;
}

// The exchange of buf and what the call returns; buf stays with the statement
// while the answer is outstanding and goes back to the connection otherwise.
int32_t
more_result_finish(vhstmt_t* stmt, msgbuf* buf, bool resume)
{
    int32_t rc = more_result_exchange(stmt, buf, resume);
    // The buffer must not be released here: the next call finds it through pending_more and
    // resumes the same exchange.
    if (rc == 2) {
        return 2;
    }
    vexa_release_con_msgbuf(stmt->con, buf);
    return to_output_sets(stmt, rc);
}

// The traced entry of a call that takes only the statement.
int32_t
stmt_call_traced(const char* name, vhstmt stmt, int32_t (*fn)(vhstmt_t*))
{
    // Lives until the return, so it spans both trace lines as well as the call itself.
    vexa_stmt_call call(stmt);
    trace_stmt_enter(name, stmt);
    int32_t rc = fn(static_cast<vhstmt_t*>(stmt));
    trace_stmt_exit(name, rc, stmt);
    return rc;
}

// Common body of both bind calls. The flag two changes only what the entry trace is given;
// vexa_bind_col passes a null written pointer.
int32_t
bind_col_traced(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf, slength buf_len,
                slength* ind, slength* written, bool two)
{
    vexa_stmt_call call(stmt);
    vexa_trace_col_call_enter("vexa_bind_col", stmt, col, ctype, buf, buf_len, ind, written,
                              two ? 1 : 0);
    int32_t rc =
        vexa_bind_col_inner(static_cast<vhstmt_t*>(stmt), col, ctype, buf, buf_len, ind, written);
    trace_stmt_exit("vexa_bind_col", rc, stmt);
    return rc;
}

// Common body of both fetch calls. Without scroll the orientation and offset serve the trace
// alone, since vexa_fetch_inner asks for the next rowset by itself. The row count is read after
// the call, and a null rows pointer is traced as 0.
int32_t
fetch_traced(const char* name, vhstmt stmt, int16_t orientation, slength offset, uint64_t* rows,
             bool scroll)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER %s\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "svint2\t%d(%s)\n" VEXA_TRC_PAR "slength\t%lld\n" VEXA_TRC_PAR "ulength*\t%p\n",
                    name, stmt, orientation, vexa_trc_get_fetch_type(orientation),
                    static_cast<long long>(offset), static_cast<void*>(rows));
    auto* s = static_cast<vhstmt_t*>(stmt);
    int32_t rc =
        scroll ? vexa_fetch_scroll_inner(s, orientation, offset, rows) : vexa_fetch_inner(s, rows);
    VEXA_TRACE_CALL("EXIT %s with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "ulength*\t%p(%llu)\n",
                    name, rc, stmt, static_cast<void*>(rows),
                    static_cast<unsigned long long>(rows != nullptr ? *rows : 0));
    return rc;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- binding

int32_t
vexa_bind_col_inner(vhstmt_t* stmt, uint16_t col, int16_t ctype, void* buf, int64_t buf_len,
                    int64_t* ind, int64_t* written)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    // Checked before the descriptor is grown below, so an absurd column number cannot enlarge it.
    if (col > kMaxBindCol) {
        return vexa_prep_fail(stmt, VEXA_E_COLUMN_INDEX);
    }
    if (buf_len < 0) {
        return vexa_prep_fail(stmt, VEXA_E_LENGTH);
    }
    vhdesc_t* ard = stmt->cur_ard;
    // Column 0 is the bookmark. It is kept outside the numbered records, takes binary only, and
    // returns before the record code, which counts from 1.
    if (col == 0) {
        if (ctype != VSQL_C_BINARY) {
            return vexa_prep_fail(stmt, VEXA_E_C_TYPE);
        }
        vexa_desc_bookmark* bm = &ard->bookmark;
        // A null buffer means unbind, here and for ordinary columns below.
        if (buf == nullptr) {
            vexa_init_bookmark(bm);
            return 0;
        }
        bm->bound = 1;
        bm->data_ptr = buf;
        bm->buf_len = buf_len;
        bm->ind_ptr = ind;
        // One application variable serves as both null indicator and length, so both pointers get
        // the same address.
        bm->oct_len_ptr = ind;
        bm->written_ptr = written;
        return 0;
    }
    // The descriptor grows to reach the column: binding column 5 when the count is 2 makes it 5,
    // with 3 and 4 present in between. The record can be looked up only after that.
    if (vexa_get_desc_count(ard) < col) {
        rc = vexa_set_desc_count(ard, col);
        if (rc < 0) {
            return vexa_prep_fail(stmt, rc);
        }
    }
    auto* ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(ard, col));
    if (buf == nullptr) {
        vexa_init_ad_rec(ard, ar);
        return 0;
    }
    // These defaults are set before vexa_fill_fold_ctype is handed the zone; set later, they would
    // overwrite whatever it changes there.
    ar->zone.terminate = 1;
    ar->zone.char_flag = 1;
    ar->zone.app_code = static_cast<int32_t>(stmt->con->local_code);
    vexa_set_ad_rec_type_info(ar, vexa_fill_fold_ctype(ctype, 0, &ar->zone));
    // Stored after the type information, so that the application's buffer length is the one that
    // stands.
    ar->type.octet_length = buf_len;
    ar->data_ptr = buf;
    ar->ind_ptr = ind;
    ar->oct_len_ptr = ind;
    ar->written_ptr = written;
    ar->zone.tz = stmt->con->time_zone;
    ar->bound = 1;
    return 0;
}

int32_t
vexa_bind_col(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf, slength buf_len, slength* ind)
{
    return bind_col_traced(stmt, col, ctype, buf, buf_len, ind, nullptr, false);
}

int32_t
vexa_bind_col2(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf, slength buf_len,
               slength* ind, slength* written)
{
    return bind_col_traced(stmt, col, ctype, buf, buf_len, ind, written, true);
}

// Drops the bindings of the descriptor the statement uses at the moment. The bookmark needs its
// own reset because it is not one of the numbered records.
int32_t
vexa_unbind_columns_inner(vhstmt_t* stmt)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    vexa_init_bookmark(&stmt->cur_ard->bookmark);
    vexa_reset_desc(stmt->cur_ard);
    return 0;
}

int32_t
vexa_unbind_columns(vhstmt stmt)
{
    return stmt_call_traced("vexa_unbind_columns", stmt, vexa_unbind_columns_inner);
}

// ---------------------------------------------------------------- fetch

int32_t
vexa_fetch_inner(vhstmt_t* stmt, uint64_t* rows)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    // An open cursor is all that is needed here. Fetching the next rowset works on forward-only
    // cursors too, so scrollability is not tested.
    if (!cursor_open(stmt)) {
        return vexa_prep_fail(stmt, VEXA_E_CURSOR_STATE);
    }
    return vexa_fetch_cursor(stmt, VSQL_FETCH_NEXT, 0, rows);
}

int32_t
vexa_fetch_scroll_inner(vhstmt_t* stmt, int16_t orientation, int64_t offset, uint64_t* rows)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    if (!cursor_open(stmt)) {
        return vexa_prep_fail(stmt, VEXA_E_CURSOR_STATE);
    }
    // Orientations run from VSQL_FETCH_NEXT to VSQL_FETCH_BOOKMARK. VSQL_FETCH_BY_BOOKMARK is
    // refused by name, so the range test alone would not do.
    if (orientation == VSQL_FETCH_BY_BOOKMARK || orientation < VSQL_FETCH_NEXT ||
        orientation > VSQL_FETCH_BOOKMARK) {
        return vexa_prep_fail(stmt, VEXA_E_OPERATION);
    }
    // Any move but next needs both a cursor type other than 0 and the scrollable flag; either one
    // missing refuses it.
    if (orientation != VSQL_FETCH_NEXT && (stmt->cursor_type == 0 || stmt->scrollable == 0)) {
        return vexa_prep_fail(stmt, VEXA_E_FETCH_TYPE);
    }
    return vexa_fetch_cursor(stmt, orientation, offset, rows);
}

int32_t
vexa_fetch(vhstmt stmt, uint64_t* rows)
{
    return fetch_traced("vexa_fetch", stmt, VSQL_FETCH_NEXT, 0, rows, false);
}

int32_t
vexa_fetch_scroll(vhstmt stmt, int16_t orientation, slength offset, uint64_t* rows)
{
    return fetch_traced("vexa_fetch_scroll", stmt, orientation, offset, rows, true);
}

// ---------------------------------------------------------------- close, more results

int32_t
vexa_close_cursor_inner(vhstmt_t* stmt)
{
    // Does not call vexa_stmt_enter, because vexa_more_results_low uses this in the middle of its
    // own call. The public entry below makes that check first.
    if (!cursor_open(stmt)) {
        return vexa_prep_fail(stmt, VEXA_E_CURSOR_STATE);
    }
    return vexa_close_cursor_low(stmt);
}

int32_t
vexa_close_cursor(vhstmt stmt)
{
    return stmt_call_traced("vexa_close_cursor", stmt, [](vhstmt_t* s) {
        int32_t rc = vexa_stmt_enter(s, VEXA_ASYNC_NONE);
        return rc == 0 ? vexa_close_cursor_inner(s) : rc;
    });
}

// Takes one of three ways: finish an exchange still outstanding, step locally once the server has
// said that no result is left, or send a new MORE_RESULT. Returns 0 or 1 for a new result, 2 while
// outstanding, 100 at the end, 101 when an output set is ready, and a negative code on failure.
int32_t
vexa_more_results_low(vhstmt_t* stmt, uint16_t result_id)
{
    if (!vexa_hndl_valid(stmt, VSQL_HANDLE_STMT)) {
        return -2;
    }
    vhcon_t* con = stmt->con;
    // Tested before anything else, because the statement still holds a buffer whose answer has to
    // be taken in before any new step.
    if (pending_more(stmt)) {
        return more_result_finish(stmt, stmt->async_buf, true);
    }
    if (stmt->no_more_results) {
        if (!stmt->out_stream) {
            // A close the server refused is the call's result; the cursor is
            // closed either way, so the next call answers 100.
            if (cursor_open(stmt)) {
                int32_t rc = vexa_close_cursor_inner(stmt);
                if (rc < 0) {
                    return rc;
                }
            }
            return 100;
        }
        // With n_out_sets = 2, the server's last answer has already made set 1 current; the next
        // call gets set 2 and returns 101, and the one after reaches 3 and returns 100.
        stmt->cur_out_set = stmt->cur_out_set == kNoSet ? 1 : stmt->cur_out_set + 1;
        // Each set's values are read from their start, so positions left over from the previous
        // set must not carry over.
        reset_out_positions(stmt);
        if (stmt->cur_out_set > stmt->n_out_sets) {
            return 100;
        }
        stmt->reading_out = 1;
        stmt->stream_param = kNoParam;
        return 101;
    }
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return vexa_prep_fail(stmt, VEXA_EC_OUT_OF_MEMORY);
    }
    vexa_req_more_result(buf, stmt, result_id);
    return more_result_finish(stmt, buf, false);
}

int32_t
vexa_more_results_inner(vhstmt_t* stmt)
{
    // Names its own operation where the other calls here pass VEXA_ASYNC_NONE, because this call
    // may come back to finish an exchange it left outstanding.
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_MORE_RESULTS);
    if (rc != 0) {
        return rc;
    }
    return vexa_more_results_low(stmt, 0);
}

int32_t
vexa_more_results(vhstmt stmt)
{
    return stmt_call_traced("vexa_more_results", stmt, vexa_more_results_inner);
}

// ---------------------------------------------------------------- counts

int32_t
vexa_number_columns_inner(vhstmt_t* stmt, int16_t* count)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    // A prepared statement without column descriptions is prepared again before its columns are
    // counted. Zero may still be the true answer, so the count is read afresh below.
    if (stmt_is_prepared(stmt) == 1 && vexa_get_desc_count(&stmt->imp_ird) == 0 &&
        vexa_reprepare(stmt) < 0) {
        return -1;
    }
    // A null pointer is accepted; the checks and the new prepare have run all the same.
    if (count != nullptr) {
        *count = static_cast<int16_t>(vexa_get_desc_count(&stmt->imp_ird));
    }
    return 0;
}

int32_t
vexa_number_columns(vhstmt stmt, int16_t* count)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_number_columns\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "svint2*\t%p\n",
                    stmt, static_cast<void*>(count));
    int32_t rc = vexa_number_columns_inner(static_cast<vhstmt_t*>(stmt), count);
    VEXA_TRACE_CALL("EXIT vexa_number_columns with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "svint2*\t%p(%d)\n",
                    rc, stmt, static_cast<void*>(count), count != nullptr ? *count : 0);
    return rc;
}

// Tells whether the total row count may be asked for. A cursor type other than 0 always allows it;
// type 0 must stand past the end or have its last rowset reach the total, and may fetch ahead here
// to find out.
int32_t
vexa_cursor_can_get_row_cnt(vhstmt_t* stmt)
{
    vexa_cursor* c = stmt->cursor;
    if (stmt->cursor_type != 0) {
        return 1;
    }
    if (c == nullptr || c->position == VEXA_POS_BEFORE) {
        return 0;
    }
    if (c->position == VEXA_POS_AFTER) {
        return 1;
    }
    for (;;) {
        const int64_t e = c->position + static_cast<int64_t>(c->rowset_size) - 1;
        if (e >= c->total_rows) {
            return 1;
        }
        // Fetches ahead only when the cache ends exactly with the current rowset. Position 1 and
        // rowset size 10 give e = 10, which cache_first 0 with 10 cached rows matches. Any other
        // cache position answers 0 without a fetch.
        if (c->cache_first + static_cast<int64_t>(c->cache_rows) != e) {
            return 0;
        }
        uint64_t rows = 0;
        int32_t rc = vexa_fetch_data(stmt, e, static_cast<uint64_t>(VEXA_ROWS_UNKNOWN), &rows);
        if (rc != 0 && rc != 1 && rc != 100) {
            return 0;
        }
        if (rc == 100 || rows == 0) {
            // Nothing more came: the total is what the answer said.
            return e >= c->total_rows ? 1 : 0;
        }
    }
}

int32_t
vexa_get_rows_affect(vhstmt_t* stmt, int64_t* count)
{
    // -1 is the answer when no count applies or none can be had.
    int64_t n = -1;
    switch (stmt->diag.dfc) {
    case 1: {
        vexa_cursor* c = stmt->cursor;
        if (c != nullptr && c->valid && vexa_cursor_can_get_row_cnt(stmt)) {
            n = c->total_rows;
            // A total not yet known is asked for separately. If that fails the error is returned
            // and *count stays unwritten.
            if (n == VEXA_ROWS_UNKNOWN) {
                int32_t rc = vexa_get_resultset_row_num(stmt, &n);
                if (rc != 0 && rc != 1) {
                    return rc;
                }
            }
        }
        break;
    }
    // These function codes take the count stored in the diagnostic area when the answer arrived,
    // without touching the cursor.
    case 2:
    case 3:
    case 4:
    case 28:
    case 43:
    case 44:
    case 69:
        n = stmt->diag.row_count;
        break;
    default:
        break;
    }
    *count = n;
    return 0;
}

int32_t
vexa_row_count_inner(vhstmt_t* stmt, int64_t* count)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    // Tested before the null check, so a statement in this state gives a sequence error even when
    // the caller passes no count pointer.
    if (stmt->diag.row_count == -99) {
        return vexa_prep_fail(stmt, VEXA_E_SEQUENCE);
    }
    if (count == nullptr) {
        return 0;
    }
    return vexa_get_rows_affect(stmt, count);
}

int32_t
vexa_row_count(vhstmt stmt, int64_t* count)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_row_count\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "svint8*\t%p\n",
                    stmt, static_cast<void*>(count));
    int32_t rc = vexa_row_count_inner(static_cast<vhstmt_t*>(stmt), count);
    VEXA_TRACE_CALL("EXIT vexa_row_count with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "svint8*\t%p(%lld)\n",
                    rc, stmt, static_cast<void*>(count),
                    static_cast<long long>(count != nullptr ? *count : 0));
    return rc;
}

}  // extern "C"
