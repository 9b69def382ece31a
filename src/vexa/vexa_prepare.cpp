// Prepare: the public calls, their common body with its local and server roads,
// the re-prepare that gives a locally prepared statement its server plan, and the
// binding of the literals that field-encryption mode sends with a prepare.
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "vexa_execute_int.h"
#include "vexa_exec_int.h"
#include "vexa_prep_int.h"
#include "vexa_trace.h"
#include "vexa_bind_int.h"
#include "vexa_login_int.h"
#include "vexa_prep_int.h"
#include "vexa_msg_codes.h"
#include "vexa_desc_int.h"
#include "vexa_stmt_int.h"

namespace {

// Brings a statement from SQL text to the prepared state by the first route that applies: cached
// descriptions, a marker count on the client, or a message to the server. The traced public
// prepare calls share one inner body, which enters the handle, resets the statement and stores the
// text before it picks a route. A statement that was only counted locally gets its plan later,
// when vexa_check_reprepare sends the stored text through the same server exchange. In fe_mode the
// cache and the local count are skipped, and the literals held in stmt->c2p are bound once the
// server has answered.
constexpr uint32_t kLiteralDesc = 13;

// A null text is printed as the word NULL, because handing a null pointer to %s is undefined. The
// return code is used on exit only, so the entry call passes 0.
void
trace_text(const char* what, vhstmt stmt, const char* sql, int32_t rc, bool exit)
{
    if (exit) {
        vexa_trace("EXIT %s with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                   "svbyte*\t%s\n",
                   what, rc, stmt, sql != nullptr ? sql : "NULL");
    } else {
        vexa_trace("ENTER %s\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR "svbyte*\t%s\n", what,
                   stmt, sql != nullptr ? sql : "NULL");
    }
}

int32_t
prepare_traced(const char* what, vhstmt stmt, const char* sql, int32_t local)
{
    if (vexa_trace_on()) {
        trace_text(what, stmt, sql, 0, false);
    }
    int32_t rc = vexa_prepare_inner(static_cast<vhstmt_t*>(stmt), sql, local);
    if (vexa_trace_on()) {
        trace_text(what, stmt, sql, rc, true);
    }
    return rc;
}

}  // namespace

extern "C" {

// vexa_bind_fe_literals relies on this test twice: to send the value as text and to unpack
// precision and scale from one packed number.
int32_t
vexa_type_is_interval(int32_t dtype)
{
    return dtype == 20 || dtype == 21;
}

int32_t
vexa_type_is_date(int32_t dtype)
{
    return dtype == 14 || dtype == 15 || dtype == 16;
}

// One prepare round trip. A side of -1 leaves the buffer's svr_side as the request builder set it.
// Results 0 and 1 both count as prepared, and the message buffer is released on every path after
// its allocation.
int32_t
vexa_svr_prepare(vhstmt_t* stmt, const char* text, int32_t side, int32_t mark_local)
{
    vhcon_t* con = stmt->con;
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return vexa_prep_fail(stmt, VEXA_EC_OUT_OF_MEMORY);
    }
    int32_t rc = vexa_req_prepare(stmt, buf, text, 0);
    if (rc >= 0) {
        if (side != -1) {
            buf->svr_side = side;
        }
        int32_t xrc = vexa_msg(con, buf);
        if (xrc < 0) {
            rc = vexa_prep_fail(stmt, xrc);
        } else {
            // Set once the exchange has succeeded but before the reply is read, so a failed send
            // leaves the flag as it was.
            if (mark_local) {
                stmt->prepared_local = 1;
            }
            vexa_c2p_info* c = con->fe_mode ? stmt->c2p : nullptr;
            // With executed set, the reply is read as an execute result rather than a prepare
            // result, and no literals are bound here.
            if (c != nullptr && c->executed) {
                rc = vexa_resp_exec(stmt, buf);
            } else {
                rc = vexa_resp_prepare(stmt, buf);
                if ((rc == 0 || rc == 1) && c != nullptr && c->rewritten) {
                    const int32_t brc = vexa_bind_fe_literals(stmt, c->row, c->row_len, c->desc,
                                                              c->n_params, &c->ind);
                    // A bind failure replaces the prepare result, while a successful bind keeps
                    // it, so a 1 from the reply still reaches the caller.
                    if (brc != 0) {
                        rc = brc;
                    }
                }
            }
            if (rc == 0 || rc == 1) {
                stmt_set_cur_svr_prepared(stmt, buf->svr_side == 1 ? 1 : 0);
            }
        }
    }
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

// Returns a borrowed pointer into the statement. Outside fe_mode c2p->sql may hold quote-replaced
// text, but vexa_prepare_inner has already passed that to vexa_stmt_cache_sql, so stmt->sql is the
// right source there.
const char*
vexa_prepared_text(const vhstmt_t* stmt)
{
    const vexa_c2p_info* c = stmt->c2p;
    if (stmt->con->fe_mode && c != nullptr && c->rewritten && c->sql != nullptr) {
        return c->sql;
    }
    return stmt->sql;
}

namespace {

// A text whose result the cache holds is prepared without a message: the
// statement takes the cached descriptions and looks the rows up at execute.
bool
prepare_from_cache(vhstmt_t* stmt)
{
    vexa_rs_cache_info* cache = nullptr;
    const char* ident = nullptr;
    const char* schema = nullptr;
    const char* user = nullptr;
    const char* text = nullptr;
    if (vexa_mdl_get_enable_rs_cache(stmt->con, &cache) != 1 || cache == nullptr ||
        !vexa_stmt_rs_cache_key(stmt, &ident, &schema, &user, &text)) {
        return false;
    }
    vexa_sql_info_node* info = vexa_chk_sql_exists(cache, ident, schema, user, text);
    if (info == nullptr) {
        return false;
    }
    vexa_cr_node* node = info->cr_node;
    // The parameter descriptor is needed only when the cached text has parameters; with n_params 0
    // the column descriptor alone is enough.
    bool copied = info->ird != nullptr &&
                  vexa_copy_ird(static_cast<vhdesc_t*>(info->ird), &stmt->imp_ird) >= 0;
    if (copied && info->n_params != 0) {
        copied = info->ipd != nullptr &&
                 vexa_copy_desc_low(static_cast<vhdesc_t*>(info->ipd), &stmt->imp_ipd) >= 0;
    }
    if (copied) {
        stmt_set_cur_svr_prepared(stmt, node->side);
        stmt->from_cache = 1;
        stmt->cache_n_params = info->n_params;
        // The same code that vexa_set_fcode_by_local_prepare gives to SELECT.
        stmt->diag.dfc = 1;
    } else {
        // One descriptor may have been copied before the other failed. Both are reset, so the
        // ordinary prepare that follows does not start from half of a cached description.
        vexa_reset_desc(&stmt->imp_ird);
        vexa_reset_desc(&stmt->imp_ipd);
    }
    // Runs whether or not the copy worked, and after the last read of node->side, since the node
    // may not be touched once its count is dropped.
    vexa_dec_cr_ref(cache, node, 0);
    return copied;
}

}  // namespace

// The order matters: the argument and cursor checks come before the reset, so a refused call
// leaves the earlier prepare in place, and the text is stored before any route runs because the
// routes read stmt->sql.
int32_t
vexa_prepare_inner(vhstmt_t* stmt, const char* sql, int32_t local)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    vhcon_t* con = stmt->con;
    // Both the caller and the connection must agree to a local prepare; vexa_prepare2 passes 0 and
    // so does not take that route.
    const bool allow_local = local == 1 && con->prepare_opt == 1;
    if (sql == nullptr) {
        return vexa_prep_fail(stmt, VEXA_E_PARAMETER_VALUE);
    }
    if (stmt->cursor_open) {
        return vexa_prep_fail(stmt, VEXA_E_CURSOR_STATE);
    }
    stmt_reset_for_prepare(stmt);
    if (stmt->quote_replace == 1) {
        rc = vexa_sql_quote_replace(stmt, sql);
        if (rc < 0) {
            return rc;
        }
        // From here on the replaced text stands in for the caller's, so it is what gets stored,
        // looked up in the cache and sent.
        if (stmt->c2p != nullptr && stmt->c2p->sql != nullptr) {
            sql = stmt->c2p->sql;
        }
    }
    rc = vexa_stmt_cache_sql(stmt, sql);
    if (rc < 0) {
        return vexa_prep_fail(stmt, rc);
    }
    if (!con->fe_mode && prepare_from_cache(stmt)) {
        return 0;
    }
    if (con->fe_mode) {
        // The literals go as bound parameters, where values of encrypted columns
        // are encrypted; a text without literals is prepared as it stands.
        rc = vexa_exec_c2p_opt(stmt, stmt->sql);
        if (rc == -1) {
            return rc;
        }
        if (stmt->c2p != nullptr) {
            // A result of -2 means the text was not rewritten, so vexa_prepared_text falls back to
            // stmt->sql and no literals are bound after the reply.
            stmt->c2p->rewritten = rc != -2 ? 1 : 0;
            stmt->c2p->executed = stmt->c2p->explain;
        }
        return vexa_svr_prepare(stmt, vexa_prepared_text(stmt), -1, 0);
    }
    // Any failure of the local count leaves the work to the server.
    if (allow_local && vexa_get_param_nums_by_parse(stmt, stmt->sql) >= 0) {
        stmt->prepared_local = 1;
        return 0;
    }
    return vexa_svr_prepare(stmt, stmt->sql, -1, 0);
}

int32_t
vexa_reprepare(vhstmt_t* stmt)
{
    if (vexa_stmt_from_hndl(stmt) == nullptr) {
        return -2;
    }
    return vexa_svr_prepare(stmt, vexa_prepared_text(stmt), -1, 1);
}

// A state of 1 asks for the server prepare now. Its negative results, including the -2 for a bad
// handle, are folded into -1, and a result of 1 becomes 0.
int32_t
vexa_check_reprepare(vhstmt_t* stmt)
{
    switch (stmt_is_prepared(stmt)) {
    case 0:
        return vexa_prep_fail(stmt, VEXA_E_SEQUENCE);
    case 1:
        return vexa_reprepare(stmt) < 0 ? -1 : 0;
    default:
        return 0;
    }
}

// Each value in vals is a 2-byte length followed by that many bytes, and descs holds one 13-byte
// entry per value. The binds get pointers into vals and into the length array, so both must
// outlive this call.
int32_t
vexa_bind_fe_literals(vhstmt_t* stmt, const uint8_t* vals, uint32_t vals_len, const uint8_t* descs,
                      uint16_t n, int64_t** lens)
{
    int64_t* arr = nullptr;
    if (n != 0) {
        arr = static_cast<int64_t*>(
            di_malloc(&vexa_mem_mgmt, sizeof(int64_t) * n, __FILE__, __LINE__));
        if (arr == nullptr) {
            return vexa_prep_fail(stmt, VEXA_EC_OUT_OF_MEMORY);
        }
    }
    // The old array is freed only after the new one exists, so a failed allocation leaves *lens
    // valid. With n equal to 0 it ends up null.
    di_free(&vexa_mem_mgmt, *lens);
    *lens = arr;
    uint64_t pos = 0;
    for (uint16_t i = 0; i < n; i++) {
        if (pos + 2 > vals_len) {
            return vexa_prep_fail(stmt, VEXA_EC_INVALID_MSG);
        }
        const uint16_t len = cpu_read_2bytes(vals + pos);
        // With vals_len 5 and a first length of 4, 0 + 2 + 4 is 6 and the message is refused. The
        // 64-bit pos keeps these sums from wrapping.
        if (pos + 2 + len > vals_len) {
            return vexa_prep_fail(stmt, VEXA_EC_INVALID_MSG);
        }
        arr[i] = len;
        const uint8_t* d = descs + static_cast<size_t>(kLiteralDesc) * i;
        const auto t = static_cast<int32_t>(cpu_read_4bytes(d + 1));
        const auto ps = static_cast<int32_t>(cpu_read_4bytes(d + 9));
        int16_t ctype = vexa_dtype_ctype_mapping(t, ps);
        const int16_t sql = vexa_ctype_dtype_mapping(ctype);
        uint64_t prec = len;
        auto scale = static_cast<int16_t>(ps);
        // The SQL type was derived from the original C type above, so switching to text here
        // changes only how the value is passed.
        if (vexa_type_is_interval(t) || vexa_type_is_date(t)) {
            ctype = VSQL_C_NCHAR;
        }
        if (vexa_type_is_interval(t)) {
            // The packed number holds precision in its high four bits and scale in its low four:
            // 0x26 gives precision 2 and scale 6.
            prec = static_cast<uint64_t>((ps >> 4) & 0xF);
            scale = static_cast<int16_t>(ps & 0xF);
        }
        int32_t rc = vexa_bind_param_inner(
            stmt, static_cast<uint16_t>(i + 1), VSQL_PARAM_INPUT, ctype, sql, prec, scale,
            const_cast<uint8_t*>(vals + pos + 2), len, &arr[i], nullptr, 1);
        if (rc != 0) {
            return rc;
        }
        // Steps over the length and the bytes: a 3-byte value at position 0 puts the next one at
        // 5.
        pos += 2u + len;
    }
    return 0;
}

int32_t
vexa_prepare(vhstmt stmt, const char* sql)
{
    vexa_stmt_call call(stmt);
    return prepare_traced("vexa_prepare", stmt, sql, 1);
}

int32_t
vexa_prepare2(vhstmt stmt, const char* sql)
{
    vexa_stmt_call call(stmt);
    return prepare_traced("vexa_prepare2", stmt, sql, 0);
}

int32_t
vexa_get_param_nums_opt_ex(vhstmt stmt, uint32_t* total, uint32_t* input, uint32_t* output)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_get_param_nums_opt_ex\n" VEXA_TRC_PAR "vhstmt\t%p\n", stmt);
    int32_t rc =
        vexa_get_param_nums_opt_ex_inner(static_cast<vhstmt_t*>(stmt), total, input, output);
    // The counters are read after the inner call, and a null pointer is shown as 0 rather than
    // followed.
    VEXA_TRACE_CALL("EXIT vexa_get_param_nums_opt_ex with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "total_param\t%u\n" VEXA_TRC_PAR
                    "input_param\t%u\n" VEXA_TRC_PAR "output_param\t%u\n",
                    rc, stmt, total != nullptr ? *total : 0u, input != nullptr ? *input : 0u,
                    output != nullptr ? *output : 0u);
    return rc;
}

}  // extern "C"
