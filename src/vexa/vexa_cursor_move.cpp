// FETCH exchanges of the cursor, the row and block lookups that bring rows into
// the caches, learning the total, the positioning rules, the fetch driver and
// closing.
#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "vexa_cursor_int.h"
#include "vexa_login_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

namespace {

// Carries out cursor moves and the server exchanges behind them. vexa_fetch_cursor has a locate
// function turn the request into a 0-based start and a row count, marks the planned rowset, lets
// vexa_fill_ard fill the buffers and then corrects position and size to what was filled. The
// lookups fetch through fetch_exchange when a row is not cached. Moves counted from the end first
// learn the total, which is VEXA_ROWS_UNKNOWN while the server still holds rows. Throughout, 0 is
// success, 1 success with a warning, 100 no row and -1 failure.
constexpr uint16_t kFcQuery = 1;

void
add_diag(vhstmt_t* stmt, int32_t code)
{
    vexa_diag_add_rec(&stmt->diag, code, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
}

inline int32_t
result_side(const vhstmt_t* stmt)
{
    return stmt->rs_side == 1 ? 1 : 0;
}

// One FETCH round trip: the answer is parsed by parse while the buffer is held.
template <typename Parse>
int32_t
fetch_exchange(vhstmt_t* stmt, int64_t start, uint64_t count, Parse parse)
{
    vhcon_t* con = stmt->con;
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        add_diag(stmt, VEXA_EC_OUT_OF_MEMORY);
        return -1;
    }
    vexa_req_fetch(stmt, static_cast<uint64_t>(start), count, buf);
    buf->svr_side = result_side(stmt);
    int32_t rc = vexa_msg(con, buf);
    if (rc < 0) {
        add_diag(stmt, rc);
        rc = -1;
    } else {
        // parse must take what it needs out of buf, as the buffer goes back to the connection
        // right after.
        rc = parse(buf);
    }
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

// At least 1 even without a descriptor or with array size 0, so a planned step is never empty.
inline uint64_t
rows_per_rowset(const vhstmt_t* stmt)
{
    uint64_t a = stmt->cur_ard != nullptr ? stmt->cur_ard->array_size : 1;
    return a == 0 ? 1 : a;
}

int32_t
before(vexa_cursor* c)
{
    c->position = VEXA_POS_BEFORE;
    c->rowset_size = 0;
    return 100;
}

int32_t
after(vexa_cursor* c)
{
    c->position = VEXA_POS_AFTER;
    c->rowset_size = 0;
    return 100;
}

// start must not exceed total_rows, as the remainder is taken as unsigned. With 25 rows and array
// size 10, start 20 gives count 5. An unknown total is the largest int64_t, so it does not shorten
// an ordinary rowset.
int32_t
start_at(vhstmt_t* stmt, vexa_rowset_loc* t, int64_t start)
{
    const uint64_t a = rows_per_rowset(stmt);
    const uint64_t left = static_cast<uint64_t>(stmt->cursor->total_rows - start);
    t->start = start;
    t->count = a < left ? a : left;
    t->filled = 0;
    return 0;
}

int32_t
start_first_with_warning(vhstmt_t* stmt, vexa_rowset_loc* t)
{
    start_at(stmt, t, 0);
    add_diag(stmt, VEXA_W_CURSOR_CONFLICT);
    return 1;
}

int32_t
learn_total(vhstmt_t* stmt)
{
    if (stmt->cursor->total_rows != VEXA_ROWS_UNKNOWN) {
        return 0;
    }
    int64_t total = 0;
    // The local total is dropped because callers read cursor->total_rows again, which may still be
    // unknown even after a 0.
    return vexa_get_resultset_row_num(stmt, &total);
}

// -n for a negative n without overflow.
inline uint64_t
magnitude(int64_t n)
{
    // Unsigned arithmetic wraps by definition, so even INT64_MIN works and gives 2^63, which
    // int64_t cannot hold.
    return 0u - static_cast<uint64_t>(n);
}

}  // namespace

extern "C" {

int32_t
vexa_fetch_data(vhstmt_t* stmt, int64_t start, uint64_t count, uint64_t* rows)
{
    *rows = 0;
    return fetch_exchange(stmt, start, count, [&](msgbuf* buf) {
        return vexa_resp_fetch(stmt, static_cast<uint64_t>(start), buf, rows);
    });
}

int32_t
vexa_fetch_bdta_data(vhstmt_t* stmt, int64_t start, uint64_t count)
{
    return fetch_exchange(stmt, start, count,
                          [&](msgbuf* buf) { return vexa_resp_fetch_bdta(stmt, buf); });
}

int32_t
vexa_get_rec_arr_from_rowbuf(vhstmt_t* stmt, int64_t row, const uint8_t* const** recs,
                             int32_t* const** offsets, int32_t* const** lengths,
                             uint64_t* available)
{
    vexa_cursor* c = stmt->cursor;
    *available = 0;
    if (row >= c->total_rows) {
        return 100;
    }
    int32_t rc = 0;
    int64_t idx = vexa_row_in_rowbuf(c, row);
    if (idx < 0) {
        uint64_t n = 0;
        rc = vexa_fetch_data(stmt, row, static_cast<uint64_t>(c->total_rows - row), &n);
        if (rc != 0 && rc != 1) {
            return rc;
        }
        // The fetch loads the cache anew, so the index is looked up again; an answer without the
        // row counts as no more rows.
        idx = vexa_row_in_rowbuf(c, row);
        if (idx < 0) {
            return 100;
        }
    }
    // The results point into the index arrays and last only until the next fill. With rows 100 to
    // 149 cached, row 120 has index 20 and 30 rows available.
    const vexa_rowbuf* rb = &c->cache.row;
    *recs = rb->recs + idx;
    *offsets = rb->offsets + idx;
    *lengths = rb->lengths + idx;
    *available = c->cache_rows - static_cast<uint64_t>(idx);
    return rc;
}

int32_t
vexa_get_rs_bdta_by_row_pos(vhstmt_t* stmt, int64_t row, uint64_t max, uint64_t* available,
                            uint64_t* index)
{
    vexa_cursor* c = stmt->cursor;
    vexa_bdta_rs* rs = &c->cache.bdta;
    int32_t rc = 0;
    // VEXA_ROWS_UNKNOWN as row asks for the total only: it forces an exchange with count 1 and
    // skips the end tests.
    if (row == VEXA_ROWS_UNKNOWN || vexa_row_in_rowbuf(c, row) < 0 || rs->block == nullptr) {
        uint64_t count = 1;
        if (row != VEXA_ROWS_UNKNOWN) {
            if ((rs->server_total != VEXA_ROWS_UNKNOWN && rs->rows_received == rs->server_total) ||
                row >= c->total_rows) {
                return 100;
            }
            count = static_cast<uint64_t>(c->total_rows - row);
        }
        rc = vexa_fetch_bdta_data(stmt, row, count);
        if (rc != 0 && rc != 1 && rc != 100) {
            return rc;
        }
        // Stored before the 100 return, because vexa_get_resultset_row_num treats 100 as success
        // and reads total_rows afterwards.
        c->total_rows = rs->server_total;
        if (rc == 100) {
            return 100;
        }
        if (rs->block == nullptr) {
            return 100;
        }
        c->cache_first = row;
        c->cache_rows = rs->block->n_rows;
        rs->rows_received += rs->last_answer_rows;
    }
    const uint64_t in_block = c->cache_rows - static_cast<uint64_t>(row - c->cache_first);
    if (available != nullptr) {
        *available = in_block < max ? in_block : max;
    }
    if (index != nullptr) {
        *index = static_cast<uint64_t>(row - c->cache_first);
    }
    return rc;
}

int32_t
vexa_get_resultset_row_num_from_rowbuf(vhstmt_t* stmt, int64_t* total)
{
    uint64_t n = 0;
    int32_t rc = vexa_fetch_data(stmt, VEXA_ROWS_UNKNOWN, 1, &n);
    // 100 is accepted: the start lies past any real row and only the total is wanted.
    if (rc != 0 && rc != 1 && rc != 100) {
        return rc;
    }
    *total = stmt->cursor->total_rows;
    return 0;
}

int32_t
vexa_get_resultset_row_num(vhstmt_t* stmt, int64_t* total)
{
    if (stmt->rs_form == 0) {
        return vexa_get_resultset_row_num_from_rowbuf(stmt, total);
    }
    int32_t rc = vexa_get_rs_bdta_by_row_pos(stmt, VEXA_ROWS_UNKNOWN, UINT64_MAX, nullptr, nullptr);
    if (rc != 0 && rc != 1 && rc != 100) {
        return rc;
    }
    *total = stmt->cursor->total_rows;
    return 0;
}

// ---------------------------------------------------------------- positioning

int32_t
vexa_locate_next(vhstmt_t* stmt, vexa_rowset_loc* target)
{
    vexa_cursor* c = stmt->cursor;
    if (c->position == VEXA_POS_BEFORE) {
        return start_at(stmt, target, 0);
    }
    if (c->position == VEXA_POS_AFTER) {
        return 100;
    }
    // This is the 0-based row after the current rowset: position 11 with 10 rows covers rows 10 to
    // 19, so next is 20. After a short fill rowset_size is the filled count, so no row is skipped.
    const int64_t next = c->position + static_cast<int64_t>(c->rowset_size) - 1;
    if (c->total_rows <= next) {
        return after(c);
    }
    return start_at(stmt, target, next);
}

int32_t
vexa_locate_prior(vhstmt_t* stmt, vexa_rowset_loc* target)
{
    vexa_cursor* c = stmt->cursor;
    const int64_t a = static_cast<int64_t>(rows_per_rowset(stmt));
    const int64_t p = c->position;
    if (p == VEXA_POS_BEFORE) {
        return 100;
    }
    if (p == VEXA_POS_AFTER) {
        int32_t rc = learn_total(stmt);
        if (rc != 0) {
            return rc;
        }
        const int64_t t = c->total_rows;
        return t >= a ? start_at(stmt, target, t - a) : start_first_with_warning(stmt, target);
    }
    if (p == 1) {
        return before(c);
    }
    // The step back is the current array size, not the size of the last rowset. Position 21 with
    // array size 10 starts at row 10; position 5 would start before the first row, so it gets row
    // 0 and the warning.
    if (p > a) {
        return start_at(stmt, target, p - 1 - a);
    }
    return start_first_with_warning(stmt, target);
}

int32_t
vexa_locate_1st(vhstmt_t* stmt, vexa_rowset_loc* target)
{
    return start_at(stmt, target, 0);
}

int32_t
vexa_locate_last(vhstmt_t* stmt, vexa_rowset_loc* target)
{
    int32_t rc = learn_total(stmt);
    if (rc != 0) {
        return rc;
    }
    const int64_t a = static_cast<int64_t>(rows_per_rowset(stmt));
    const int64_t t = stmt->cursor->total_rows;
    return start_at(stmt, target, t > a ? t - a : 0);
}

int32_t
vexa_locate_abs(vhstmt_t* stmt, int64_t offset, vexa_rowset_loc* target)
{
    int32_t rc = learn_total(stmt);
    if (rc != 0) {
        return rc;
    }
    vexa_cursor* c = stmt->cursor;
    const uint64_t t = static_cast<uint64_t>(c->total_rows);
    if (offset < 0) {
        const uint64_t m = magnitude(offset);
        if (m <= t) {
            return start_at(stmt, target, static_cast<int64_t>(t - m));
        }
        // The target lies before the first row. With 5 rows and array size 10, offset -7 is still
        // within one array size of the end and starts at row 0, while -12 leaves the cursor before
        // the first row.
        return m <= rows_per_rowset(stmt) ? start_at(stmt, target, 0) : before(c);
    }
    if (offset == 0) {
        return before(c);
    }
    if (static_cast<uint64_t>(offset) <= t) {
        return start_at(stmt, target, offset - 1);
    }
    return after(c);
}

int32_t
vexa_locate_relative(vhstmt_t* stmt, int64_t offset, vexa_rowset_loc* target)
{
    vexa_cursor* c = stmt->cursor;
    const int64_t p = c->position;
    // From outside the rows a relative move is an absolute one: +3 from before the first row means
    // the third row, -1 from after the last means the last row. Offset 0 or a move further out
    // gives 100 and changes nothing.
    if ((p == VEXA_POS_BEFORE && offset > 0) || (p == VEXA_POS_AFTER && offset < 0)) {
        return vexa_locate_abs(stmt, offset, target);
    }
    if (p == VEXA_POS_BEFORE || p == VEXA_POS_AFTER) {
        return 100;
    }
    // Has to come before the test for to < 1, which would put a small step back on row 0 again.
    if (p == 1 && offset < 0) {
        return before(c);
    }
    int64_t to = 0;
    if (__builtin_add_overflow(p, offset, &to)) {
        // Only a positive offset can pass the largest position.
        return after(c);
    }
    if (to < 1) {
        // From position 5, offset -7 gives -2: with array size 10 the rowset starts at row 0, with
        // array size 5 the cursor goes before the first row.
        return magnitude(offset) > rows_per_rowset(stmt) ? before(c) : start_at(stmt, target, 0);
    }
    if (c->total_rows == VEXA_ROWS_UNKNOWN) {
        int32_t rc = learn_total(stmt);
        if (rc != 0) {
            return rc;
        }
        // The total may still be unknown after the exchange; the target is then accepted without
        // an end test, and only the fill can show whether the row exists.
        if (c->total_rows == VEXA_ROWS_UNKNOWN) {
            return start_at(stmt, target, to - 1);
        }
        // Recurses only once, since the total is now known and this branch is not entered again.
        return vexa_locate_relative(stmt, offset, target);
    }
    return to <= c->total_rows ? start_at(stmt, target, to - 1) : after(c);
}

void
vexa_pre_move_cursor(vexa_cursor* cursor, const vexa_rowset_loc* target)
{
    cursor->position = target->start + 1;
    cursor->rowset_size = target->count;
}

// A rowset planned for 10 rows with 7 filled ends with size 7, so the next move goes on right
// after them. With nothing filled, the values from vexa_pre_move_cursor stay.
void
vexa_adjust_cursor(vexa_cursor* cursor, const vexa_rowset_loc* target)
{
    if (target->filled != 0) {
        cursor->position = target->start + 1;
        cursor->rowset_size = target->filled;
    }
    cursor->rowset_offset = 0;
}

int32_t
vexa_fetch_cursor(vhstmt_t* stmt, int16_t orientation, int64_t offset, uint64_t* rows_fetched)
{
    if (rows_fetched != nullptr) {
        *rows_fetched = 0;
    }
    vexa_cursor* c = stmt->cursor;
    if (c == nullptr || !c->valid) {
        add_diag(stmt, VEXA_E_SEQUENCE);
        return -1;
    }
    if (c->total_rows <= 0) {
        c->rowset_size = 0;
        c->position = VEXA_POS_AFTER;
        return 100;
    }
    vexa_rowset_loc target{0, 0, 0};
    int32_t loc;
    switch (orientation) {
    case VSQL_FETCH_NEXT:
        loc = vexa_locate_next(stmt, &target);
        break;
    case VSQL_FETCH_FIRST:
        loc = vexa_locate_1st(stmt, &target);
        break;
    case VSQL_FETCH_LAST:
        loc = vexa_locate_last(stmt, &target);
        break;
    case VSQL_FETCH_PRIOR:
        loc = vexa_locate_prior(stmt, &target);
        break;
    case VSQL_FETCH_ABSOLUTE:
        loc = vexa_locate_abs(stmt, offset, &target);
        break;
    case VSQL_FETCH_RELATIVE:
        loc = vexa_locate_relative(stmt, offset, &target);
        break;
    case VSQL_FETCH_BOOKMARK:
        loc = vexa_locate_bookmark(stmt, offset, &target);
        break;
    default:
        add_diag(stmt, VEXA_E_OPERATION);
        return -1;
    }
    if (loc != 0 && loc != 1) {
        return loc;
    }
    vexa_pre_move_cursor(c, &target);
    vexa_reset_desc_ids_for_fetch(&stmt->imp_ird);
    int32_t rc = vexa_fill_ard(stmt, &target, 0);
    if (rows_fetched != nullptr) {
        *rows_fetched = target.filled;
    }
    if (stmt->imp_ird.rows_processed_ptr != nullptr) {
        *stmt->imp_ird.rows_processed_ptr = target.filled;
    }
    vexa_adjust_cursor(c, &target);
    // The warning from locating survives only a fill that returned 0; 100 or -1 from the fill
    // takes its place.
    return loc == 1 && rc == 0 ? 1 : rc;
}

int32_t
vexa_close_cursor_low(vhstmt_t* stmt)
{
    vexa_cursor* c = stmt->cursor;
    // Once the total is known the server holds no more rows, so the close stays local.
    if (c == nullptr || !c->valid || stmt->diag.dfc != kFcQuery ||
        c->total_rows != VEXA_ROWS_UNKNOWN) {
        stmt_reset_for_close_cursor(stmt);
        return 0;
    }
    vhcon_t* con = stmt->con;
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        // Here and when the exchange itself fails, the statement is not reset, so its cursor stays
        // open.
        add_diag(stmt, VEXA_EC_OUT_OF_MEMORY);
        return -1;
    }
    vexa_req_nsimple(buf, NMSG_CMD_CLOSE_STMT, stmt);
    buf->svr_side = result_side(stmt);
    // The statement id depends on the side, so svr_side must be set first.
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), vexa_stmt_get_stmtid(stmt, buf->svr_side));
    int32_t rc = vexa_msg(con, buf);
    if (rc < 0) {
        add_diag(stmt, rc);
        rc = -1;
    } else {
        vexa_cnvt_info cnvt;
        vexa_con_get_cnvt(con, &cnvt);
        // An answer, refusal or not, ends the exchange: the statement leaves the
        // open-cursor state, so that a server refusing the close never leaves
        // the handle unusable. The refusal is still reported.
        rc = vexa_resp_nsimple(&stmt->diag, buf, &cnvt);
        stmt_reset_for_close_cursor(stmt);
    }
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

}  // extern "C"
