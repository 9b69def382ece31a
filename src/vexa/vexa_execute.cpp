// Execute and execute-direct: the side an execute runs on, the server prepare a
// locally prepared statement may need first, the request of each road, the
// exchange with its silent resends, and what the call returns.
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "vexa_rw_int.h"
#include "vexa_trace.h"
#include "vexa_attr_int.h"
#include "vexa_bind_int.h"
#include "vexa_exec_int.h"
#include "vexa_execute_int.h"
#include "vexa_login_int.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

namespace {

constexpr int32_t kRetryCodes[] = {-3887, -3934, -6543};
constexpr uint32_t kOutSetUnset = 0xFFFFFFFFu;
constexpr int32_t kFcQuery = 1;
constexpr int32_t kFcQuery2 = 33;
constexpr int32_t kFcCall = 28;

bool
ok(int32_t rc)
{
    return rc == 0 || rc == 1;
}

bool
pending(const vhstmt_t* stmt)
{
    return stmt->async_op != VEXA_ASYNC_NONE && stmt->async_buf != nullptr;
}

// Parses the answer and sends the same request again while the answer asks for
// a retry.
int32_t
exchange(vhstmt_t* stmt, msgbuf* buf, uint16_t op, bool resume)
{
    int32_t retries = 0;
    for (;;) {
        int32_t rc = vexa_stmt_send_recv(stmt, buf, op, resume ? 1 : 0);
        if (rc != 0) {
            if (rc < 0) {
                vexa_exec_mark_msg_rows(stmt, VEXA_PARAM_ROW_FAILED);
            }
            return rc;
        }
        resume = false;
        rc = vexa_resp_exec(stmt, buf);
        if (rc >= 0 || !vexa_can_exec_retry(stmt, &retries)) {
            if (rc < 0) {
                // The server took the message's rows as one: none of them stored.
                vexa_exec_mark_msg_rows(stmt, VEXA_PARAM_ROW_FAILED);
            }
            return rc;
        }
    }
}

// The APD value length of row r of record ar, -3 texts measured up to the
// point that matters (one byte past the in-row limit).
int64_t
value_len(const vhdesc_t* apd, const vexa_ad_rec* ar, uint64_t r, int64_t off)
{
    void* val = nullptr;
    int64_t len = 0;
    vexa_get_nth_row_ad_data(ar, apd->bind_type, apd->ind_bind_type, r, off, &val, &len);
    if (len == -3 && val != nullptr) {
        const auto* text = static_cast<const char*>(val);
        len = static_cast<int64_t>(strnlen(text, VEXA_LOB_INROW_LIMIT + 1));
    }
    return len;
}

// Whether a locally prepared statement's bindings need the server's plan and
// descriptions before its values can be sent.
bool
need_server_prepare(vhstmt_t* stmt)
{
    vhdesc_t* ipd = &stmt->imp_ipd;
    vhdesc_t* apd = stmt->cur_apd;
    const uint16_t n = vexa_get_desc_count(ipd);
    const uint16_t n_apd = vexa_get_desc_count(apd);
    if (n_apd < n) {
        return true;
    }
    const uint64_t rows = apd->array_size == 0 ? 1 : apd->array_size;
    const int64_t off = apd->bind_offset_ptr != nullptr ? *apd->bind_offset_ptr : 0;
    const uint16_t* ops = apd->array_status_ptr;
    for (uint64_t r = 0; r < rows; r++) {
        if (ops != nullptr && ops[r] == 1) {
            continue;
        }
        for (uint16_t j = 1; j <= n; j++) {
            auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(ipd, j));
            if (ir == nullptr) {
                continue;
            }
            // The local count describes a marker without knowing its direction.
            if (ir->described == 1 && (ir->bind_param_type == VSQL_PARAM_OUTPUT ||
                                       ir->bind_param_type == VSQL_PARAM_OUTPUT_STREAM)) {
                return true;
            }
            if (ir->type.type == VSQL_CLASS) {
                return true;
            }
            auto* ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(apd, j));
            if (ar == nullptr) {
                continue;
            }
            const int64_t len = value_len(apd, ar, r, off);
            if (vexa_is_need_data_len(len) ||
                (len > VEXA_LOB_INROW_LIMIT && vexa_dtype_is_lob(ir->type.type))) {
                return true;
            }
        }
    }
    return false;
}

// The execute's answer as the application sees it.
int32_t
exec_result(vhstmt_t* stmt, int32_t rc)
{
    if (ok(rc)) {
        if (stmt->diag.count > 0) {
            rc = 1;
        } else if (!stmt->cursor_open && stmt->out_stream == 1) {
            stmt->reading_out = 1;
            rc = stmt->diag.dfc == kFcCall ? 0 : 101;
        }
    }
    if (stmt->cur_out_set == kOutSetUnset) {
        stmt->cur_out_set = 1;
    }
    return rc;
}

// Builds the request of a prepared statement into buf and exchanges it when
// there is something to send; the builder's 99 leaves the request pending.
int32_t
build_and_send(vhstmt_t* stmt, msgbuf* buf, uint64_t row, uint16_t op, int32_t side)
{
    int32_t rc = stmt_is_prepared(stmt) == 1 ? vexa_req_prepare_opt_exec(stmt, buf)
                                             : vexa_req_exec(stmt, buf, row);
    if (!ok(rc)) {
        return rc;
    }
    int32_t fin = vexa_req_exec_final(stmt, buf);
    if (fin < 0) {
        vexa_exec_mark_msg_rows(stmt, VEXA_PARAM_ROW_UNUSED);
        return vexa_prep_fail(stmt, buf->status < 0 ? buf->status : VEXA_EC_OUT_OF_MEMORY);
    }
    if (fin == 1) {
        // Every row was ignored or went out already.
        return rc;
    }
    if (buf->svr_side < 0) {
        buf->svr_side = side;
    }
    return exchange(stmt, buf, op, false);
}

void
trace_exit(const char* name, vhstmt stmt, const char* sql, bool with_sql, int32_t rc)
{
    auto* s = static_cast<vhstmt_t*>(stmt);
    const int32_t exec_id = s != nullptr && rc != -2 ? s->diag.exec_id : -1;
    if (with_sql) {
        vexa_trace("EXIT %s with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                   "svbyte*\t%s\n" VEXA_TRC_PAR "exec_id\t%d\n",
                   name, rc, stmt, sql != nullptr ? sql : "NULL", exec_id);
    } else {
        vexa_trace("EXIT %s with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                   "exec_id\t%d\n",
                   name, rc, stmt, exec_id);
    }
}

int32_t
direct_traced(const char* name, vhstmt stmt, const char* sql, bool with_exec_id,
              int32_t (*body)(vhstmt_t*, const char*, uint16_t), uint16_t op)
{
    VEXA_TRACE_CALL("ENTER %s\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR "svbyte*\t%s\n", name,
                    stmt, sql != nullptr ? sql : "NULL");
    int32_t rc = body(static_cast<vhstmt_t*>(stmt), sql, op);
    if (vexa_trace_on()) {
        if (with_exec_id) {
            trace_exit(name, stmt, sql, true, rc);
        } else {
            vexa_trace("EXIT %s with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                       "svbyte*\t%s\n",
                       name, rc, stmt, sql != nullptr ? sql : "NULL");
        }
    }
    return rc;
}

int32_t
direct_plain(vhstmt_t* stmt, const char* sql, uint16_t op)
{
    return vexa_exec_direct_inner(stmt, sql, 0, -1, op);
}

int32_t
direct_catalog(vhstmt_t* stmt, const char* sql, uint16_t op)
{
    return vexa_exec_direct_inner(stmt, sql, 1, 0, op);
}

// Servers from message version 22 check catalogue privileges themselves when the
// connection's catalogue privilege mode is 1; the text then runs as the user's.
int32_t
direct_catalog2(vhstmt_t* stmt, const char* sql, uint16_t op)
{
    if (vexa_stmt_from_hndl(stmt) == nullptr) {
        return -2;
    }
    int32_t inner = 1;
    if (stmt->con->msg_ver >= 22) {
        int32_t mode = 0;
        if (vexa_get_con_attr_inner(stmt->con, VSQL_ATTR_CATALOG_PRIV_MODE, &mode, 4, nullptr) ==
                0 &&
            mode == 1) {
            inner = 0;
        }
    }
    return vexa_exec_direct_inner(stmt, sql, inner, 0, op);
}

// The answer of the request an asynchronous call left outstanding, taken up
// again: false when there is none, else true with *buf and *rc set.
bool
resume_pending(vhstmt_t* stmt, uint16_t op, msgbuf** buf, int32_t* rc)
{
    if (!pending(stmt)) {
        return false;
    }
    *buf = stmt->async_buf;
    *rc = exchange(stmt, *buf, op, true);
    return true;
}

int32_t
unsupported(vhstmt stmt)
{
    vhstmt_t* s = vexa_stmt_from_hndl(stmt);
    if (s == nullptr) {
        return -2;
    }
    vexa_diag_clear(&s->diag);
    return vexa_prep_fail(s, VEXA_E_NOT_SUPPORTED);
}

// An execute-direct of a text whose result the cache holds is answered from it
// without a message; false when the server must run it (nothing found, or its
// tables changed since).
// The execute of a statement prepared from the cache: the rows of the result for
// its bound values when the cache holds it unchanged, else a prepare on the server
// and the execute there. rc is the call's result.
void
exec_from_cache(vhstmt_t* stmt, vexa_rs_cache_info* cache, uint16_t op, int32_t* rc)
{
    uint8_t refresh = 0;
    vexa_cr_node* node =
        vexa_chk_cr_node_exists_with_param(stmt, stmt->cache_n_params, cache, &refresh);
    if (node != nullptr && (refresh == 0 || vexa_chk_cached_rs_is_valid(stmt, cache, node) == 1)) {
        stmt_reset_for_exec(stmt);
        *rc = vexa_fill_cursor_by_cached_rs(stmt, node);
        vexa_dec_cr_ref(cache, node, 0);
        return;
    }
    *rc = vexa_prepare_for_exec(stmt, -1);
    if (ok(*rc)) {
        *rc = vexa_exec_low(stmt, 0, op);
    }
}

bool
answer_from_cache(vhstmt_t* stmt, int32_t* rc)
{
    vexa_rs_cache_info* cache = nullptr;
    if (vexa_mdl_get_enable_rs_cache(stmt->con, &cache) != 1 || cache == nullptr) {
        return false;
    }
    stmt->cache_n_params = 0;
    uint8_t refresh = 0;
    vexa_cr_node* node = vexa_chk_cr_node_exists_with_param(stmt, 0, cache, &refresh);
    if (node == nullptr) {
        return false;
    }
    if (refresh != 0 && vexa_chk_cached_rs_is_valid(stmt, cache, node) == 0) {
        return false;
    }
    *rc = vexa_fill_cursor_by_cached_rs(stmt, node);
    vexa_dec_cr_ref(cache, node, 0);
    return true;
}

}  // namespace

extern "C" {

int32_t
vexa_stmt_send_recv(vhstmt_t* stmt, msgbuf* buf, uint16_t op, int32_t resume)
{
    vhcon_t* con = stmt->con;
    const bool async = resume != 0 || stmt->async_enable == 1;
    if (resume == 0) {
        int32_t rc = async ? vexa_async_msg_send(stmt, con, buf, op) : vexa_msg(con, buf);
        if (rc < 0) {
            return vexa_prep_fail(stmt, rc);
        }
        if (async && pending(stmt)) {
            return 2;
        }
    }
    if (async) {
        int32_t rc = vexa_async_msg_recv(stmt, con, buf, 1);
        if (rc < 0) {
            return vexa_prep_fail(stmt, rc);
        }
        if (pending(stmt)) {
            return 2;
        }
    }
    return 0;
}

int32_t
vexa_can_exec_retry(vhstmt_t* stmt, int32_t* count)
{
    if (stmt->retry_ok != 1 || *count >= VEXA_EXEC_RETRY_MAX || stmt->diag.count <= 0) {
        return 0;
    }
    vexa_diag_rec* last = vexa_get_diag_nth_rec(&stmt->diag, stmt->diag.count);
    if (last == nullptr) {
        return 0;
    }
    bool retry = false;
    for (int32_t code : kRetryCodes) {
        retry = retry || last->code == code;
    }
    if (!retry) {
        return 0;
    }
    // The resend leaves no trace of the answer that asked for it.
    vexa_deinit_diag_rec(last);
    stmt->diag.count--;
    (*count)++;
    return 1;
}

int32_t
vexa_prepare_for_exec(vhstmt_t* stmt, int32_t side)
{
    // The literals lifted in field-encryption mode stay: the other side prepares
    // the same text and they are bound again from the record.
    vexa_c2p_info* lifted = nullptr;
    if (stmt->con->fe_mode && stmt->c2p != nullptr && stmt->c2p->rewritten) {
        lifted = stmt->c2p;
        stmt->c2p = nullptr;
    }
    stmt_reset_for_prepare_low(stmt);
    if (lifted != nullptr) {
        vexa_destroy_c2p_info(stmt->c2p);
        stmt->c2p = lifted;
    }
    return vexa_svr_prepare(stmt, vexa_prepared_text(stmt), side, 1);
}

int32_t
stmt_prepare_if_necessary(vhstmt_t* stmt, int32_t* side)
{
    if (stmt_is_prepared(stmt) == 0) {
        return vexa_prep_fail(stmt, VEXA_E_SEQUENCE);
    }
    vhcon_t* con = stmt->con;
    if (!con->standby_sess || con->svr[1] == nullptr) {
        *side = 0;
        return 0;
    }
    if (!stmt->prepared_primary && !stmt->prepared_stdby) {
        // Prepared only here: the connection's side takes it as it stands.
        *side = -1;
        return 0;
    }
    if (!stmt->prepared_primary) {
        const uint16_t fc = stmt->diag.dfc;
        if (fc == kFcQuery || fc == kFcQuery2) {
            *side = 1;
            return 0;
        }
        int32_t rc = vexa_prepare_for_exec(stmt, 0);
        if (!ok(rc)) {
            return rc;
        }
    }
    vexa_rw_set_side(con, 0);
    *side = 0;
    return 0;
}

int32_t
vexa_check_whether_to_reprepare(vhstmt_t* stmt)
{
    if (stmt_is_prepared(stmt) != 1 || !need_server_prepare(stmt)) {
        return 0;
    }
    stmt_reset_for_prepare_low(stmt);
    stmt_init_prepared_flag(stmt);
    return vexa_reprepare(stmt);
}

int32_t
vexa_exec_low(vhstmt_t* stmt, uint64_t row, uint16_t op)
{
    int32_t rc = vexa_stmt_enter(stmt, op);
    if (rc != 0) {
        return rc;
    }
    vhcon_t* con = stmt->con;
    msgbuf* buf = nullptr;
    if (!resume_pending(stmt, op, &buf, &rc)) {
        if (stmt->cursor_open) {
            return vexa_prep_fail(stmt, VEXA_E_CURSOR_STATE);
        }
        vexa_rs_cache_info* cache = nullptr;
        if (stmt->from_cache && !con->fe_mode && vexa_mdl_get_enable_rs_cache(con, &cache) == 1 &&
            cache != nullptr) {
            exec_from_cache(stmt, cache, op, &rc);
            return rc;
        }
        int32_t side = 0;
        rc = stmt_prepare_if_necessary(stmt, &side);
        if (!ok(rc)) {
            return rc;
        }
        rc = vexa_check_whether_to_reprepare(stmt);
        if (!ok(rc)) {
            return rc;
        }
        rc = vexa_check_bind_params(stmt);
        if (rc != 0) {
            return rc;
        }
        // An execution still waiting for data at execution is given up: this one
        // starts from its first row with a request of its own.
        if (stmt->dyn != nullptr && stmt->dyn->pending) {
            vexa_reset_dyn_info(stmt);
        }
        stmt_reset_for_exec(stmt);
        buf = vexa_alloc_con_msgbuf(con);
        if (buf == nullptr) {
            return vexa_prep_fail(stmt, VEXA_EC_OUT_OF_MEMORY);
        }
        rc = build_and_send(stmt, buf, row, op, side);
    }
    if (rc == 2) {
        return rc;
    }
    if (rc != 99) {
        vexa_release_con_msgbuf(con, buf);
        if (stmt->batch != nullptr) {
            vexa_reset_batch_info(stmt->batch);
        }
    }
    return exec_result(stmt, rc);
}

// An execution of w that stopped for data at execution goes on from the
// parameter after the one just put: 99 again at the next such parameter, else the
// request is sent, its buffer given back and the execution's result returned.
// stmt is the application's statement, w itself or the one whose bulk operation
// w serves.
extern "C" int32_t
vexa_exec_resume_dyn(vhstmt_t* stmt, vhstmt_t* w)
{
    msgbuf* buf = w->dyn->buf;
    int32_t rc = stmt_is_prepared(w) == 1 ? vexa_req_prepare_opt_exec(w, buf)
                                          : vexa_req_exec(w, buf, w->dyn->row_offset);
    if (ok(rc)) {
        rc = vexa_param_data_exec(stmt, w, buf, w->dyn);
    }
    if (rc == 2) {
        return rc;
    }
    if (rc != 99) {
        w->dyn->buf = nullptr;
        vexa_release_con_msgbuf(w->con, buf);
        if (w->batch != nullptr) {
            vexa_reset_batch_info(w->batch);
        }
    }
    return exec_result(w, rc);
}

int32_t
vexa_exec_inner(vhstmt_t* stmt)
{
    return vexa_exec_low(stmt, 0, VEXA_ASYNC_EXEC);
}

int32_t
vexa_exec_direct_inner(vhstmt_t* stmt, const char* sql, int32_t inner, int32_t side, uint16_t op)
{
    int32_t rc = vexa_stmt_enter(stmt, op);
    if (rc != 0) {
        return rc;
    }
    vhcon_t* con = stmt->con;
    msgbuf* buf = nullptr;
    if (!resume_pending(stmt, op, &buf, &rc)) {
        if (sql == nullptr) {
            return vexa_prep_fail(stmt, VEXA_E_PARAMETER_VALUE);
        }
        if (stmt->cursor_open) {
            return vexa_prep_fail(stmt, VEXA_E_CURSOR_STATE);
        }
        stmt_reset_for_exec_direct(stmt);
        bool c2p = false;
        if (inner == 1) {
            stmt->inner = 1;
        } else {
            stmt->inner = 0;
            c2p = con->c2p != 0;
        }
        if (con->fe_mode) {
            c2p = true;
        }
        if (vexa_get_desc_count(stmt->cur_apd) > 0) {
            // Parameters bound before the call need a statement to be bound to.
            rc = vexa_prepare_inner(stmt, sql, 0);
            if (ok(rc)) {
                rc = vexa_exec_low(stmt, 0, op);
            }
            stmt->inner = 0;
            return rc;
        }
        const char* text = sql;
        if (stmt->quote_replace == 1) {
            rc = vexa_sql_quote_replace(stmt, sql);
            if (rc < 0) {
                stmt->inner = 0;
                return rc;
            }
            if (stmt->c2p != nullptr && stmt->c2p->sql != nullptr) {
                text = stmt->c2p->sql;
            }
        }
        rc = vexa_stmt_cache_sql(stmt, text);
        if (rc < 0) {
            stmt->inner = 0;
            return vexa_prep_fail(stmt, rc);
        }
        if (side == -1 && !con->fe_mode && answer_from_cache(stmt, &rc)) {
            stmt->inner = 0;
            return rc;
        }
        if (c2p && con->fe_mode) {
            rc = vexa_prepare_inner(stmt, sql, 0);
            if (ok(rc) && !(stmt->c2p != nullptr && stmt->c2p->executed)) {
                rc = vexa_exec_low(stmt, 0, op);
                if (ok(rc)) {
                    // An execute-direct leaves no prepared statement behind.
                    stmt_init_prepared_flag(stmt);
                }
            }
            stmt->inner = 0;
            return rc;
        }
        if (c2p) {
            rc = vexa_exec_c2p_opt(stmt, stmt->sql);
            if (ok(rc)) {
                stmt->inner = 0;
                return rc;
            }
            vexa_diag_rec* first = vexa_get_diag_nth_rec(&stmt->diag, 1);
            if (stmt->diag.count > 0 && first != nullptr && first->code == VEXA_EC_NET_FAIL) {
                stmt->inner = 0;
                return rc;
            }
            vexa_diag_clear(&stmt->diag);
        }
        buf = vexa_alloc_con_msgbuf(con);
        if (buf == nullptr) {
            stmt->inner = 0;
            return vexa_prep_fail(stmt, VEXA_EC_OUT_OF_MEMORY);
        }
        rc = vexa_req_prepare(stmt, buf, stmt->sql, 1);
        if (rc >= 0) {
            if (side != -1) {
                buf->svr_side = side;
            }
            rc = exchange(stmt, buf, op, false);
        }
    }
    if (!(con->async_pending && stmt->async_buf == buf)) {
        vexa_release_con_msgbuf(con, buf);
    }
    stmt->inner = 0;
    return rc;
}

int32_t
vexa_exec(vhstmt stmt)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_exec\n" VEXA_TRC_PAR "vhstmt\t%p\n", stmt);
    int32_t rc = vexa_exec_inner(static_cast<vhstmt_t*>(stmt));
    if (vexa_trace_on()) {
        trace_exit("vexa_exec", stmt, nullptr, false, rc);
    }
    return rc;
}

int32_t
vexa_exec_direct(vhstmt stmt, const char* sql)
{
    vexa_stmt_call call(stmt);
    return direct_traced("vexa_exec_direct", stmt, sql, true, direct_plain, VEXA_ASYNC_EXEC_DIRECT);
}

int32_t
vexa_exec_direct_catalog(vhstmt stmt, const char* sql)
{
    vexa_stmt_call call(stmt);
    return direct_traced("vexa_exec_direct2", stmt, sql, false, direct_catalog, VEXA_ASYNC_NONE);
}

int32_t
vexa_exec_direct_catalog2(vhstmt stmt, const char* sql)
{
    vexa_stmt_call call(stmt);
    return direct_traced("vexa_exec_direct_catalog2", stmt, sql, false, direct_catalog2,
                         VEXA_ASYNC_NONE);
}

int32_t
vexa_exec_direct_catalog_async(vhstmt stmt, const char* sql, uint16_t op)
{
    vexa_stmt_call call(stmt);
    return direct_traced("vexa_exec_direct_async", stmt, sql, false, direct_catalog2, op);
}

// Batches of ready-made rows are not supported by this interface; say so instead
// of failing without a record.
int32_t
vexa_exec_add_batch(vhstmt stmt)
{
    return unsupported(stmt);
}

int32_t
vexa_exec_batch(vhstmt stmt)
{
    return unsupported(stmt);
}

}  // extern "C"
