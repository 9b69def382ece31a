// Data at execution: an execution stopped at a parameter that asks for its data
// (99) hands the parameter out with vexa_param_data, takes its value in pieces
// with vexa_put_data, and goes on building and sending its rows at the next
// vexa_param_data. The same pair hands out output-stream parameters after an
// execution (101).
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_bulk_sql.h"
#include "vexa_cvt_int.h"
#include "vexa_diag.h"
#include "vexa_exec_int.h"
#include "vexa_execute_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "vexa_trace.h"
#include "xq/cpu.h"
#include "xq/imem.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

extern "C" int32_t vexa_exec_resume_dyn(vhstmt_t* stmt, vhstmt_t* w);

namespace {

constexpr uint32_t kFixScratch = 32767;
constexpr uint32_t kBufStep = 65536;
constexpr int16_t kBindInOutStream = 8;
constexpr int16_t kBindOutStream = 16;

int32_t
fail(vhstmt_t* stmt, int32_t code, int32_t col = -1, int64_t row = -1)
{
    vexa_diag_add_rec(&stmt->diag, code, col, row, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

void
fresh_lob_head(vexa_dyn_info* dyn)
{
    memset(dyn->lob_head, 0xFF, sizeof(dyn->lob_head));
    dyn->lob_head[0] = 2;
    memset(dyn->lob_head + 9, 0, 4);
}

// The pending request goes back to the connection and the execution takes no
// further piece.
void
abandon(vhstmt_t* stmt)
{
    vexa_dyn_info* dyn = stmt->dyn;
    if (dyn == nullptr) {
        return;
    }
    if (dyn->buf != nullptr) {
        vexa_release_con_msgbuf(stmt->con, dyn->buf);
        dyn->buf = nullptr;
    }
    dyn->pending = 0;
    dyn->failed = 1;
}

// A failed put abandons the execution; LOB values it wrote with PUT_DATA are
// dropped on the server.
int32_t
drop(vhstmt_t* stmt)
{
    vexa_dyn_info* dyn = stmt->dyn;
    if (stmt->svr_lob && dyn->buf != nullptr) {
        vexa_clear_svr_blob(stmt, dyn->buf->svr_side < 0 ? 0 : dyn->buf->svr_side, nullptr);
        stmt->svr_lob = 0;
    }
    vexa_reset_dyn_info(stmt);
    dyn->failed = 1;
    return -1;
}

// The value outgrows the buffer: rows already built go out first below message
// version 10, the server makes the plan, and the value streams apart.
int32_t
start_out_of_row(vhstmt_t* stmt, vexa_dyn_info* dyn)
{
    vhcon_t* con = stmt->con;
    msgbuf* buf = dyn->buf;
    if (con->msg_ver < 10 && stmt->batch != nullptr && stmt->batch->count > 0) {
        int32_t rc = vexa_exec_for_put_data(stmt, buf);
        if (rc != 0 && rc != 1) {
            return rc;
        }
        stmt->svr_plan = 1;
    }
    if (!stmt->svr_plan) {
        int32_t side = buf->svr_side;
        void* endpoint = nullptr;
        int32_t rc = vexa_generate_pln(stmt, &side, &endpoint);
        if (rc != 0 && rc != 1) {
            return rc;
        }
        buf->svr_side = side;
        stmt->svr_plan = 1;
    }
    vexa_mk_blob_head(dyn->lob_head);
    dyn->out_row = 1;
    if (con->msg_ver < 10) {
        stmt->svr_lob = 1;
    }
    return 0;
}

// The application and implementation records of the parameter handed out.
struct Param {
    vhdesc_t* apd = nullptr;
    vexa_ad_rec* ar = nullptr;
    vexa_ipd_rec* ir = nullptr;
};

Param
param_of(vhstmt_t* stmt, const vexa_dyn_info* dyn)
{
    Param p;
    const bool fe = vexa_stmt_get_fe_flag(stmt, dyn->param_no) != 0;
    p.apd = fe ? &stmt->fe_apd : stmt->cur_apd;
    vhdesc_t* ipd = fe ? &stmt->fe_ipd : &stmt->imp_ipd;
    const uint16_t no = fe ? dyn->fe_no : dyn->apd_no;
    p.ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(ipd, no));
    if (p.apd != nullptr && no <= vexa_get_desc_count(p.apd)) {
        p.ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(p.apd, no));
    }
    return p;
}

// The server type and C type of the parameter: 0, or the failure code.
int32_t
types_of(const Param& p, vexa_type_desc* td, int16_t* ctype)
{
    if (p.ar == nullptr) {
        return VEXA_E_DATA_BUFFER;
    }
    if (p.ir != nullptr && p.ir->described && p.ir->col.flag == 1) {
        *td = p.ir->col.type;
    } else {
        int32_t rc = vexa_set_dtype_info(p.ar, p.ir, td);
        if (rc < 0) {
            return rc;
        }
    }
    int16_t ct = p.ar->type.concise_type;
    if (ct == VEXA_CTYPE_DEFAULT) {
        ct = vexa_dtype_ctype_mapping(td->dtype, td->scale);
    }
    *ctype = ct;
    return 0;
}

// Room for n more bytes in the value buffer, grown on demand.
bool
room(vexa_dyn_info* dyn, uint64_t n)
{
    const uint64_t need = dyn->used + n;
    if (need <= dyn->cap) {
        return true;
    }
    if (need > VEXA_DYN_BUF_MAX) {
        return false;
    }
    uint64_t cap = dyn->cap == 0 ? kBufStep : dyn->cap;
    while (cap < need) {
        cap *= 2;
    }
    if (cap > VEXA_DYN_BUF_MAX) {
        cap = VEXA_DYN_BUF_MAX;
    }
    auto* p = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, cap, __FILE__, __LINE__));
    if (p == nullptr) {
        return false;
    }
    if (dyn->used != 0) {
        memcpy(p, dyn->data, dyn->used);
    }
    di_free(&vexa_mem_mgmt, dyn->data);
    dyn->data = p;
    dyn->cap = static_cast<uint32_t>(cap);
    return true;
}

// A fixed-length value was converted, and encrypted for an encrypted column, when
// it was put: its entry holds the kept bytes as they stand.
int32_t
put_converted(vhstmt_t* stmt, const vexa_dyn_info* dyn, const Param& p)
{
    const int64_t row = static_cast<int64_t>(dyn->row) + 1;
    if (p.ir != nullptr && p.ir->col.fenc_flag != 0 &&
        (!stmt->con->fe_mode || p.ir->col.fenc == nullptr)) {
        return fail(stmt, VEXA_E_FE_MODE_REQUIRED, dyn->param_no, row);
    }
    vexa_cnvt_rowbuf* rb = stmt->rowbuf;
    const uint32_t n = dyn->used;
    while (rb->capacity - rb->used < 2 + n) {
        const int32_t rc = vexa_inc_cnvt_rowbuf(stmt, 2 + n);
        if (rc != VEXA_W_SUCCESS) {
            return fail(stmt, rc, dyn->param_no, row);
        }
    }
    cpu_write_2bytes(rb->data + rb->used, static_cast<uint16_t>(n));
    if (n > 0) {
        memcpy(rb->data + rb->used + 2, dyn->data, n);
    }
    vexa_add_cnvt_rowbuf(rb, 2 + n);
    return 0;
}

}  // namespace

// The entry of the finished parameter in the row being built.
extern "C" int32_t
vexa_handle_dyn_data(vhstmt_t* stmt, vexa_dyn_info* dyn, msgbuf* buf)
{
    Param p = param_of(stmt, dyn);
    vexa_type_desc td{};
    int16_t ctype = 0;
    int32_t rc = types_of(p, &td, &ctype);
    if (rc < 0) {
        return fail(stmt, rc, dyn->param_no, static_cast<int64_t>(dyn->row) + 1);
    }
    if (dyn->out_row && stmt->con->msg_ver >= 10) {
        const uint32_t n = dyn->lob_head[0] == 4 ? 29u : 21u;
        vexa_cnvt_rowbuf* rb = stmt->rowbuf;
        if (rb->capacity - rb->used < 2 + n) {
            rc = vexa_inc_cnvt_rowbuf(stmt, 2 + n);
            if (rc != VEXA_W_SUCCESS) {
                return fail(stmt, rc, dyn->param_no, static_cast<int64_t>(dyn->row) + 1);
            }
        }
        cpu_write_2bytes(rb->data + rb->used, 0xFFF9);
        memcpy(rb->data + rb->used + 2, dyn->lob_head, n);
        vexa_add_cnvt_rowbuf(rb, 2 + n);
        return 0;
    }
    if (vexa_ctype_is_fix_len(ctype) != 0 && !dyn->null_flag) {
        return put_converted(stmt, dyn, p);
    }
    int32_t status = 0;
    void* val = dyn->data;
    int64_t len = dyn->null_flag ? -1 : static_cast<int64_t>(dyn->used);
    if (val == nullptr && len == 0) {
        static uint8_t empty = 0;
        val = &empty;
    }
    rc = vexa_fill_param_value(stmt, buf, p.ar, p.ir, &td, ctype, val, len, dyn->param_no, dyn->row,
                               &status);
    // A value that failed its conversion (reported with its parameter and row)
    // left no entry: the row cannot go out.
    return rc < 0 || status < 0 ? -1 : 0;
}

// The request data at execution completed goes out; a resend may follow while
// the answer asks for one. A failure stays with w: when w is the inner statement
// of a bulk operation, the operation reports it as the row's status and its own
// summary on stmt.
extern "C" int32_t
vexa_param_data_exec([[maybe_unused]] vhstmt_t* stmt, vhstmt_t* w, msgbuf* buf, vexa_dyn_info* dyn)
{
    int32_t rc = vexa_req_exec_final(w, buf);
    if (rc == 1) {
        // Every row was ignored or went out already.
        return 0;
    }
    if (rc < 0) {
        vexa_exec_mark_msg_rows(w, VEXA_PARAM_ROW_UNUSED);
        rc = vexa_prep_fail(w, buf->status < 0 ? buf->status : VEXA_EC_OUT_OF_MEMORY);
    } else {
        if (buf->svr_side < 0) {
            buf->svr_side = 0;
        }
        int32_t retries = 0;
        for (;;) {
            rc = vexa_stmt_send_recv(w, buf, VEXA_ASYNC_EXEC, 0);
            if (rc == 2) {
                return rc;
            }
            if (rc != 0) {
                rc = -1;
                break;
            }
            rc = vexa_resp_exec(w, buf);
            if (rc >= 0) {
                return rc;
            }
            if (!vexa_can_exec_retry(w, &retries)) {
                break;
            }
        }
        vexa_exec_mark_msg_rows(w, VEXA_PARAM_ROW_FAILED);
    }
    dyn->failed = 1;
    return rc;
}

namespace {

// The statement whose execution waits for data: the auxiliary statement while a
// bulk operation of stmt is suspended, else stmt itself.
vhstmt_t*
working_stmt(vhstmt_t* stmt)
{
    if (stmt->bulk.in_use && stmt->bulk.aux_stmt != nullptr) {
        vexa_diag_clear(&stmt->bulk.aux_stmt->diag);
        return stmt->bulk.aux_stmt;
    }
    return stmt;
}

// Hands out the parameter w's execution waits for: its data pointer for its row.
int32_t
hand_out(vhstmt_t* w, void** out)
{
    vexa_dyn_info* dyn = w->dyn;
    Param p = param_of(w, dyn);
    if (out != nullptr) {
        *out = nullptr;
        if (p.ar != nullptr && p.ar->data_ptr != nullptr) {
            const int64_t elem = p.apd->bind_type != 0 ? static_cast<int64_t>(p.apd->bind_type)
                                                       : p.ar->type.octet_length;
            int64_t off = static_cast<int64_t>(dyn->row_offset + dyn->row) * elem;
            if (p.apd->bind_offset_ptr != nullptr) {
                off += *p.apd->bind_offset_ptr;
            }
            *out = static_cast<uint8_t*>(p.ar->data_ptr) + off;
        }
    }
    dyn->ready = 0;
    return 99;
}

// A failure of w's execution is reported on the application's statement.
int32_t
failed_on(vhstmt_t* stmt, vhstmt_t* w, int32_t rc)
{
    if (w != stmt) {
        vexa_copy_diag_info(&w->diag, &stmt->diag);
    }
    return rc;
}

}  // namespace

// The input path of vexa_param_data.
extern "C" int32_t
vexa_deal_input_param(vhstmt_t* stmt, void** out)
{
    vhstmt_t* w = working_stmt(stmt);
    vexa_dyn_info* dyn = w->dyn;
    if (dyn == nullptr || !dyn->pending || !dyn->ready || dyn->failed) {
        abandon(w);
        return fail(stmt, VEXA_E_SEQUENCE);
    }
    if (!dyn->has_data) {
        return hand_out(w, out);
    }
    int32_t rc = -1;
    if (vexa_handle_dyn_data(w, dyn, dyn->buf) < 0) {
        abandon(w);
        failed_on(stmt, w, -1);
    } else {
        if (vexa_stmt_get_fe_flag(w, dyn->param_no) != 0) {
            dyn->fe_no++;
        } else {
            dyn->apd_no++;
        }
        dyn->param_no++;
        dyn->out_row = 0;
        dyn->has_data = 0;
        rc = vexa_exec_resume_dyn(stmt, w);
        if (rc == 99) {
            return hand_out(w, out);
        }
        dyn->pending = 0;
        if (rc < 0) {
            dyn->failed = 1;
        }
    }
    if (w == stmt) {
        return rc;
    }
    // The row of the bulk operation is done: the operation goes on with the next
    // rows and may stop again at one of them.
    rc = vexa_resume_exec_bulk_op(stmt, rc);
    if (rc == 99) {
        return hand_out(stmt->bulk.aux_stmt, out);
    }
    stmt_destory_bulk_op_info(stmt);
    return rc != 0 || stmt->diag.count == 0 ? rc : 1;
}

// The output path: the next output-stream parameter, 101, or 0 when none is left.
extern "C" int32_t
vexa_deal_output_param(vhstmt_t* stmt, void** out)
{
    if (!stmt->reading_out) {
        return fail(stmt, VEXA_E_SEQUENCE);
    }
    const uint16_t n = vexa_get_desc_count(&stmt->imp_ipd);
    for (uint32_t i = stmt->stream_param == 0xFFFF ? 1u : stmt->stream_param + 1u; i <= n; i++) {
        auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, i));
        vexa_ad_rec* ar = i <= vexa_get_desc_count(stmt->cur_apd)
                              ? static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(stmt->cur_apd, i))
                              : nullptr;
        if (ir == nullptr || ar == nullptr || !ar->bound ||
            (ir->col.param_kind != 1 && ir->col.param_kind != 2) ||
            (ir->bind_param_type != kBindInOutStream && ir->bind_param_type != kBindOutStream)) {
            continue;
        }
        stmt->stream_param = static_cast<uint16_t>(i);
        if (out != nullptr) {
            *out = ar->data_ptr;
        }
        return 101;
    }
    stmt->reading_out = 0;
    stmt->stream_param = 0xFFFF;
    return 0;
}

extern "C" {

void
vexa_init_dyn_info(vexa_dyn_info* dyn)
{
    dyn->pending = 0;
    dyn->ready = 1;
    dyn->has_data = 0;
    dyn->null_flag = 0;
    dyn->out_row = 0;
    dyn->failed = 0;
    dyn->row = 0;
    dyn->row_offset = 0;
    dyn->param_no = 1;
    dyn->apd_no = 1;
    dyn->fe_no = 1;
    dyn->buf = nullptr;
    dyn->used = 0;
    fresh_lob_head(dyn);
}

void
vexa_reset_dyn_data_buf(vexa_dyn_info* dyn)
{
    dyn->used = 0;
}

int32_t
vexa_create_stmt_dyn_info(vhstmt_t* stmt)
{
    if (stmt->dyn != nullptr) {
        vexa_dyn_info* dyn = stmt->dyn;
        vexa_reset_dyn_data_buf(dyn);
        fresh_lob_head(dyn);
        dyn->has_data = 0;
        dyn->null_flag = 0;
        dyn->out_row = 0;
        dyn->failed = 0;
        return 0;
    }
    auto* dyn = static_cast<vexa_dyn_info*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_dyn_info), __FILE__, __LINE__));
    if (dyn == nullptr) {
        return fail(stmt, VEXA_E_OUT_OF_MEMORY);
    }
    // The value buffer is taken when the first piece arrives.
    dyn->data = nullptr;
    dyn->cap = 0;
    vexa_init_dyn_info(dyn);
    stmt->dyn = dyn;
    return 0;
}

void
vexa_reset_dyn_info(vhstmt_t* stmt)
{
    vexa_dyn_info* dyn = stmt->dyn;
    if (dyn == nullptr) {
        return;
    }
    if (dyn->buf != nullptr) {
        vexa_release_con_msgbuf(stmt->con, dyn->buf);
    }
    vexa_init_dyn_info(dyn);
}

void
vexa_destroy_stmt_dyn_info(vhstmt_t* stmt)
{
    vexa_dyn_info* dyn = stmt->dyn;
    if (dyn == nullptr) {
        return;
    }
    if (dyn->buf != nullptr) {
        vexa_release_con_msgbuf(stmt->con, dyn->buf);
    }
    di_free(&vexa_mem_mgmt, dyn->data);
    di_free(&vexa_mem_mgmt, dyn);
    stmt->dyn = nullptr;
}

int32_t
vexa_param_data_inner(vhstmt_t* stmt, void** out)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    return stmt->out_stream ? vexa_deal_output_param(stmt, out) : vexa_deal_input_param(stmt, out);
}

namespace {

constexpr uint32_t kFeValueMax = 32767;

// Whether the parameter goes to an encrypted column whose key the connection
// holds: only then is its value encrypted here.
bool
encrypts(const vhstmt_t* stmt, const Param& p)
{
    return p.ir != nullptr && p.ir->col.fenc_flag != 0 && p.ir->col.fenc != nullptr &&
           stmt->con->fe_mode;
}

// A fixed-length value converted at its put is what its row entry holds: it is
// kept in the value buffer as the server takes it, encrypted for an encrypted
// column. An encrypted column takes at most 32767 bytes of cipher text, so a
// value that would grow past that fails its own put.
int32_t
keep_converted(vhstmt_t* stmt, vexa_dyn_info* dyn, const Param& p, const vexa_type_desc& td,
               const uint8_t* value, uint64_t len)
{
    const uint8_t* kept = value;
    uint64_t kept_len = len;
    uint8_t* out = nullptr;
    if (encrypts(stmt, p)) {
        out = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, kFeValueMax + 1, __FILE__, __LINE__));
        if (out == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        uint32_t out_len = 0;
        int32_t rc = vexa_param_fenc_encrypt(stmt, value, static_cast<uint32_t>(len),
                                             static_cast<const vexa_desc_fenc*>(p.ir->col.fenc),
                                             td.dtype, out, &out_len);
        if (rc >= 0 && out_len > kFeValueMax) {
            rc = VEXA_E_FE_OVERFLOW;
        }
        if (rc < 0) {
            di_free(&vexa_mem_mgmt, out);
            return rc;
        }
        kept = out;
        kept_len = out_len;
    }
    dyn->used = 0;
    const bool fits = room(dyn, kept_len);
    if (fits && kept_len > 0) {
        memcpy(dyn->data, kept, static_cast<size_t>(kept_len));
        dyn->used = static_cast<uint32_t>(kept_len);
    }
    di_free(&vexa_mem_mgmt, out);
    return fits ? 0 : VEXA_E_OUT_OF_MEMORY;
}

int32_t
put_data_low(vhstmt_t* stmt, void* data, int64_t len)
{
    int32_t rc = 0;
    vexa_dyn_info* dyn = stmt->dyn;
    if (dyn == nullptr || !dyn->pending || (dyn->ready && !dyn->has_data) || dyn->failed) {
        return fail(stmt, VEXA_E_SEQUENCE);
    }
    const int32_t col = dyn->param_no;
    const int64_t row = static_cast<int64_t>(dyn->row) + 1;
    auto refuse = [&](int32_t code) {
        fail(stmt, code, col, row);
        return drop(stmt);
    };
    if ((data == nullptr && len != 0 && len != -1) || (len < 0 && len != -1 && len != -3)) {
        return refuse(VEXA_E_LENGTH);
    }
    if (dyn->null_flag || (len == -1 && dyn->has_data)) {
        return refuse(VEXA_E_CONCAT_NULL);
    }
    if (len == -1) {
        dyn->has_data = 1;
        dyn->ready = 1;
        dyn->null_flag = 1;
        return 0;
    }
    Param p = param_of(stmt, dyn);
    vexa_type_desc td{};
    int16_t ctype = 0;
    rc = types_of(p, &td, &ctype);
    if (rc < 0) {
        return refuse(rc);
    }
    const bool fix = vexa_ctype_is_fix_len(ctype) != 0;
    if (len == -3) {
        if (fix) {
            len = vexa_get_fix_ctype_len(ctype);
        } else if (p.ar->zone.app_code == 12) {
            const auto* u = static_cast<const uint8_t*>(data);
            int64_t n = 0;
            while (u[n] != 0 || u[n + 1] != 0) {
                n += 2;
            }
            len = n;
        } else {
            len = static_cast<int64_t>(strlen(static_cast<const char*>(data)));
        }
    }
    if (len > INT32_MAX) {
        fail(stmt, VEXA_E_LOB_TOO_LONG, col, row);
        return 1;
    }
    if (fix && dyn->has_data) {
        return refuse(VEXA_E_PUT_DATA_ALREADY);
    }
    int32_t result = 0;
    if (len > 0) {
        if (fix) {
            // Converted once, now: a bad value fails its own put, its warning is
            // reported here only, and the row takes the converted bytes.
            uint8_t scratch[kFixScratch];
            vhcon_t* con = stmt->con;
            vexa_set_dynamic_zone_info(&p.ar->zone, con, p.ar);
            p.ar->zone.cnvt_option = stmt->cnvt_option;
            uint64_t w = 0;
            int32_t cr = vexa_ctype2dtype(data, len, ctype, scratch, sizeof(scratch), &td,
                                          &p.ar->zone, &w, nullptr, nullptr);
            vexa_release_dynamic_zone_info(&p.ar->zone, con);
            // The server cannot round an encrypted value: what it would round
            // for a plain column is refused.
            if (cr == VEXA_W_LOST_SCALE && encrypts(stmt, p)) {
                cr = VEXA_E_CONVERT_FAILURE;
            }
            if (cr < 0) {
                return refuse(cr);
            }
            if (cr != VEXA_W_SUCCESS && cr != VEXA_W_EMPTY_STR_CAST) {
                vexa_diag_add_rec(&stmt->diag, cr, col, row, nullptr, con->lang_id,
                                  con->local_code);
                result = 1;
            }
            if (cr == VEXA_W_EMPTY_STR_CAST) {
                dyn->null_flag = 1;
            } else {
                rc = keep_converted(stmt, dyn, p, td, scratch, w);
                if (rc < 0) {
                    return refuse(rc);
                }
            }
            dyn->has_data = 1;
            dyn->ready = 1;
            return result;
        } else if (vexa_dtype_is_lob(td.dtype) &&
                   (dyn->out_row || dyn->used + static_cast<uint64_t>(len) > VEXA_DYN_VALUE_MAX)) {
            rc = dyn->out_row ? 0 : start_out_of_row(stmt, dyn);
            if (rc == 0 || rc == 1) {
                vexa_type_desc sent = td;
                if (sent.scale == 5) {
                    sent.scale = 0;
                }
                rc =
                    vexa_put_lob_data_to_svr(stmt, stmt, dyn, ctype, &sent, &p.ar->zone, data, len);
            }
            if (rc != 0 && rc != 1) {
                return drop(stmt);
            }
            dyn->has_data = 1;
            dyn->ready = 1;
            return rc;
        } else if (dyn->used + static_cast<uint64_t>(len) > VEXA_DYN_VALUE_MAX) {
            return refuse(VEXA_E_STRING_TRUNCATED);
        }
        if (!room(dyn, static_cast<uint64_t>(len))) {
            return refuse(VEXA_E_OUT_OF_MEMORY);
        }
        memcpy(dyn->data + dyn->used, data, static_cast<size_t>(len));
        dyn->used += static_cast<uint32_t>(len);
    } else if (fix) {
        dyn->null_flag = 1;
    }
    dyn->has_data = 1;
    dyn->ready = 1;
    return result;
}

}  // namespace

int32_t
vexa_put_data_inner(vhstmt_t* stmt, void* data, int64_t len)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    vhstmt_t* w = working_stmt(stmt);
    rc = put_data_low(w, data, len);
    return failed_on(stmt, w, rc);
}

int32_t
vexa_param_data(vhstmt stmt, vpointer* data)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_param_data\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "vpointer*\t%p\n",
                    stmt, static_cast<void*>(data));
    int32_t rc = vexa_param_data_inner(static_cast<vhstmt_t*>(stmt), data);
    VEXA_TRACE_CALL("EXIT vexa_param_data with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "vpointer*\t%p(%p)\n",
                    rc, stmt, static_cast<void*>(data), data != nullptr ? *data : nullptr);
    return rc;
}

int32_t
vexa_put_data(vhstmt stmt, vpointer data, slength len)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_put_data\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "vpointer\t%p\n" VEXA_TRC_PAR "slength\t%lld\n",
                    stmt, data, static_cast<long long>(len));
    int32_t rc = vexa_put_data_inner(static_cast<vhstmt_t*>(stmt), data, len);
    VEXA_TRACE_CALL("EXIT vexa_put_data with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "vpointer\t%p\n" VEXA_TRC_PAR "slength\t%lld\n",
                    rc, stmt, data, static_cast<long long>(len));
    return rc;
}

}  // extern "C"
