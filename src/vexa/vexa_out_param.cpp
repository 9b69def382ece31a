// Output parameters of an EXECUTE answer: the row-major layout of older servers,
// the parameter-major layout with its count words (and the sparse flag from
// message version 18), the per-row affected counts, and the delivery of one value
// into the application's bound buffer, indicator and lengths.
#include <string.h>

#include <algorithm>

#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_init.h"
#include "vexa_lob_int.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "vexa_d2c_int.h"
#include "vexa_exec_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

constexpr uint16_t kCodeAbsent = 0xFFFD;
constexpr uint16_t kCodeNull = 0xFFFE;
constexpr uint16_t kCodeLong = 0xFFFF;
constexpr uint32_t kSparseBit = 0x80000000u;
constexpr uint16_t kSparseMsgVer = 18;
constexpr int16_t kBindInOut = 2;
constexpr int16_t kBindOut = 4;
constexpr int16_t kBindInOutStream = 8;
constexpr int16_t kBindOutStream = 16;
constexpr int32_t kRsetDtype = 120;
constexpr uint32_t kLobRefLen = 47;
constexpr uint32_t kLobRefLenOld = 43;
constexpr uint32_t kLobHeadShort = 13;

// One value entry: its bytes, NULL, or no value for the row.
struct Entry {
    enum Kind { kValue, kNull, kAbsent } kind = kValue;
    const uint8_t* p = nullptr;
    int64_t len = 0;
};

bool
read_entry(vexa_rd* rd, bool absent_code, Entry* e)
{
    uint16_t code = rd->u16();
    if (rd->bad) {
        return false;
    }
    e->p = nullptr;
    e->len = 0;
    if (code == kCodeNull) {
        e->kind = Entry::kNull;
        e->len = -1;
        return true;
    }
    if (code == kCodeAbsent && absent_code) {
        e->kind = Entry::kAbsent;
        return true;
    }
    e->kind = Entry::kValue;
    uint32_t n = code == kCodeLong ? rd->u32() : code;
    e->p = rd->bytes(n);
    e->len = n;
    return !rd->bad;
}

uint16_t
msg_ver(const vhstmt_t* stmt)
{
    return stmt->con->msg_ver;
}

bool
absent_code(const vhstmt_t* stmt)
{
    return msg_ver(stmt) >= kSparseMsgVer;
}

// A parameter of the normal descriptor pair that has values in the area.
struct OutRec {
    uint16_t no;
    vexa_ipd_rec* ir;
    vexa_ad_rec* ar;
};

// The records with values, in record order; false when none can be listed.
template <typename F>
int32_t
each_out_rec(vhstmt_t* stmt, F fn)
{
    vhdesc_t* ipd = &stmt->imp_ipd;
    vhdesc_t* apd = stmt->cur_apd;
    uint16_t n = vexa_get_desc_count(ipd);
    for (uint16_t j = 1; j <= n; j++) {
        vexa_ipd_rec* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(ipd, j));
        if (ir == nullptr || vexa_ipd_wire_dir(ir) == 0) {
            continue;
        }
        vexa_ad_rec* ar = apd != nullptr && j <= vexa_get_desc_count(apd)
                              ? static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(apd, j))
                              : nullptr;
        int32_t rc = fn(OutRec{j, ir, ar});
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

bool
bound_out(const OutRec& r)
{
    return r.ar != nullptr && r.ar->bound &&
           (r.ir->bind_param_type == kBindInOut || r.ir->bind_param_type == kBindOut);
}

bool
bound_stream(const OutRec& r)
{
    return r.ar != nullptr && r.ar->bound &&
           (r.ir->bind_param_type == kBindInOutStream || r.ir->bind_param_type == kBindOutStream);
}

int32_t
bad_area(vhstmt_t* stmt)
{
    vexa_prep_diag(stmt, VEXA_EC_INVALID_MSG, -1, -1);
    return -1;
}

// Folds one value's result into the function's: a failure wins over a warning.
void
fold(int32_t* result, int32_t rc)
{
    if (rc < 0) {
        *result = -1;
    } else if (rc == 1 && *result == 0) {
        *result = 1;
    }
}

int32_t
fail_value(vhstmt_t* stmt, int32_t code, uint16_t param_no, uint32_t row_no)
{
    vexa_prep_diag(stmt, code, param_no, static_cast<int64_t>(row_no) + 1);
    return -1;
}

uint8_t
lob_flag_of(const vhstmt_t* stmt)
{
    int32_t side = stmt->rs_side == 1 ? 1 : 0;
    const vexa_con_svr_info* svr = stmt->con->svr[side];
    return svr != nullptr ? svr->key.new_lob_flag : 0;
}

// A result-set value: the statement handle bound at data steps to its next result.
int32_t
deliver_rset(vhstmt_t* stmt, const OutRec& r, uint32_t row_no, void* data, int64_t* ind,
             int64_t* oct_len, int64_t* written)
{
    if (r.ir->type.type != VSQL_RSET) {
        return fail_value(stmt, VEXA_E_BIND_TYPE_MISMATCH, r.no, row_no);
    }
    if (r.ir->bind_param_type != kBindInOut) {
        return 0;
    }
    vhstmt_t* other = data != nullptr ? vexa_stmt_from_hndl(*static_cast<void**>(data)) : nullptr;
    if (other == nullptr) {
        return fail_value(stmt, VEXA_E_DATA_BUFFER, r.no, row_no);
    }
    other->no_more_results = 0;
    other->diag.dfc = 0;
    other->rs_side = stmt->rs_side;
    int32_t rc = vexa_more_results_low(other, 1);
    if (rc == 0 || rc == 1 || rc == 100) {
        vexa_set_ind_oct_len(8, 8, ind, oct_len, written);
        return 0;
    }
    if (rc == -2) {
        return fail_value(stmt, VEXA_E_DATA_BUFFER, r.no, row_no);
    }
    vexa_copy_diag_info(&other->diag, &stmt->diag);
    vexa_diag_clear(&other->diag);
    return -1;
}

int32_t
deliver_locator(vhstmt_t* stmt, const OutRec& r, uint32_t row_no, const Entry& e, void* data,
                int64_t* ind, int64_t* oct_len, int64_t* written)
{
    if (data == nullptr) {
        return fail_value(stmt, VEXA_E_DATA_BUFFER, r.no, row_no);
    }
    if (!vexa_dtype_is_lob(r.ir->col.type.dtype)) {
        return fail_value(stmt, VEXA_E_C_TYPE, r.no, row_no);
    }
    // A NULL value fills the locator too (its NULL flag), so that its length and
    // reads answer NULL.
    const bool null = e.kind == Entry::kNull;
    vhloblctr_t* lob = *static_cast<vhloblctr_t**>(data);
    if (lob != nullptr && vexa_fill_loblctr_info(lob, null ? -2 : e.len, &r.ir->col, e.p,
                                                 lob_flag_of(stmt), stmt->rs_side) < 0) {
        return fail_value(stmt, VEXA_E_DATA_BUFFER, r.no, row_no);
    }
    // A parameter the server describes as the application declares it (class 2)
    // is handled as the declared LOB, not as the type the server named.
    if (lob != nullptr && r.ir->col.flag == 2) {
        lob->type.dtype = r.ir->type.type;
    }
    if (null) {
        vexa_set_ind_oct_len(VSQL_NULL_DATA, 0, ind, oct_len, written);
    } else {
        vexa_set_ind_oct_len(8, 8, ind, oct_len, written);
    }
    return 0;
}

// One entry of message row i for record r: 0, 1 or -1.
int32_t
deliver(vhstmt_t* stmt, const OutRec& r, uint32_t i, const Entry& e)
{
    if (r.ar == nullptr || !r.ar->bound) {
        return 0;
    }
    if (bound_stream(r)) {
        stmt->out_stream = 1;
        return 0;
    }
    if (!bound_out(r) || e.kind == Entry::kAbsent) {
        return 0;
    }
    vhdesc_t* apd = stmt->cur_apd;
    int64_t bind_offset = apd->bind_offset_ptr != nullptr ? *apd->bind_offset_ptr : 0;
    void* data = nullptr;
    int64_t elem = 0;
    int64_t* ind = nullptr;
    int64_t* oct_len = nullptr;
    int64_t* written = nullptr;
    vexa_get_nth_row_ad_data_ptr(r.ar, apd->bind_type, apd->ind_bind_type,
                                 vexa_exec_app_row(stmt, i), bind_offset, &data, &elem, &ind,
                                 &oct_len, &written);
    if (r.ir->col.type.dtype == kRsetDtype) {
        return deliver_rset(stmt, r, i, data, ind, oct_len, written);
    }
    if (r.ar->type.concise_type == VSQL_C_LOB_HANDLE) {
        return deliver_locator(stmt, r, i, e, data, ind, oct_len, written);
    }
    return vexa_fill_single_out_param(stmt, r.no, i, lob_flag_of(stmt), e.p, e.len, r.ar, r.ir,
                                      data, elem, ind, oct_len, written);
}

// Absent-value flags of a record for n message rows, cleared: 0 or -1 (VEXA_E_OUT_OF_MEMORY).
int32_t
clear_absent(vhstmt_t* stmt, vexa_ipd_rec* ir, uint32_t n)
{
    if (ir->rows_null == nullptr || ir->rows_null_cap < n) {
        uint8_t* f =
            static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, n == 0 ? 1 : n, __FILE__, __LINE__));
        if (f == nullptr) {
            vexa_prep_diag(stmt, VEXA_EC_OUT_OF_MEMORY, -1, -1);
            return -1;
        }
        di_free(&vexa_mem_mgmt, ir->rows_null);
        ir->rows_null = f;
        ir->rows_null_cap = n;
    }
    memset(ir->rows_null, 0, n);
    return 0;
}

// The count word of a parameter-major record.
struct CountWord {
    bool sparse;
    uint32_t count;
};

CountWord
split_count(const vhstmt_t* stmt, uint32_t word)
{
    if (msg_ver(stmt) >= kSparseMsgVer) {
        return {(word & kSparseBit) != 0, word & ~kSparseBit};
    }
    return {false, word};
}

uint64_t
array_size(const vhstmt_t* stmt)
{
    uint64_t n = stmt->cur_apd != nullptr ? stmt->cur_apd->array_size : 1;
    return n == 0 ? 1 : n;
}

// Per-row counts as they came, with what the sparse rule needs.
struct RowCounts {
    uint32_t k;
    const uint8_t* p;
    uint64_t at(uint32_t i) const { return i < k ? cpu_read_lint64(p + 8u * i) : 0; }
};

int64_t*
affect_rows_ptr(const vhstmt_t* stmt)
{
    return stmt->cur_apd != nullptr ? stmt->cur_apd->affect_rows_ptr : nullptr;
}

// The k row counts of an answer kept on the statement, and the message's rows:
// 0, or -1 (bad area) for more counts than rows.
int32_t
keep_row_counts(vhstmt_t* stmt, uint32_t k, const uint8_t* counts, uint32_t* rows)
{
    *rows = vexa_exec_msg_rows(stmt);
    if (k > *rows) {
        return bad_area(stmt);
    }
    vexa_store_rows_affect(stmt, k, counts);
    return 0;
}

// A row-major area: each message row holds one entry of every parameter. Without
// changed, every entry is delivered as its parameter's one value; with it, only
// those of the rows it counts as changed. The values' results fold into result;
// 0, or -1 (bad area) for an area cut short.
int32_t
fill_row_major(vhstmt_t* stmt, vexa_rd* rd, uint32_t rows, const RowCounts* changed,
               int32_t* result)
{
    for (uint32_t i = 0; i < rows; i++) {
        const bool take = changed == nullptr || changed->at(i) != 0;
        int32_t rc = each_out_rec(stmt, [&](const OutRec& r) -> int32_t {
            Entry e;
            if (!read_entry(rd, false, &e)) {
                return -1;
            }
            if (changed == nullptr) {
                r.ir->out_val_cnt = 1;
            }
            if (take) {
                fold(result, deliver(stmt, r, i, e));
            }
            return 0;
        });
        if (rc != 0) {
            return bad_area(stmt);
        }
    }
    return 0;
}

// The entries of one parameter in a parameter-major area, count of them for the
// message's rows: an absent entry leaves its row NULL, so do the rows after the
// last entry and, with skip_zero, the rows it counts as unchanged (they have no
// entry). refuse_bound: a parameter bound for output is refused (bad bind type)
// rather than given one value for several changed rows. 0 or -1.
int32_t
fill_param_rows(vhstmt_t* stmt, vexa_rd* rd, const OutRec& r, uint32_t rows, uint32_t count,
                const RowCounts* skip_zero, bool refuse_bound, int32_t* result)
{
    uint32_t read = 0;
    uint32_t i = 0;
    for (; i < rows && read < count; i++) {
        if (skip_zero != nullptr && skip_zero->at(i) == 0) {
            r.ir->rows_null[i] = 1;
            continue;
        }
        Entry e;
        if (!read_entry(rd, absent_code(stmt), &e)) {
            return bad_area(stmt);
        }
        read++;
        if (e.kind == Entry::kAbsent) {
            r.ir->rows_null[i] = 1;
            continue;
        }
        if (refuse_bound && bound_out(r)) {
            // One value per parameter row cannot stand for several changed rows.
            vexa_prep_diag(stmt, VEXA_E_BIND_TYPE, r.no, static_cast<int64_t>(i) + 1);
            return -1;
        }
        fold(result, deliver(stmt, r, i, e));
    }
    for (; i < rows; i++) {
        r.ir->rows_null[i] = 1;
    }
    return 0;
}

// Walks a parameter-major area without delivering; with check, the values of
// parameters bound for output must hold what their kind needs.
int32_t
walk_area2(vhstmt_t* stmt, const uint8_t* area, uint32_t avail, uint32_t* len, bool check)
{
    vexa_rd rd{area, 0, avail, false};
    const uint32_t rows = vexa_exec_msg_rows(stmt);
    uint32_t most = 0;
    int32_t rc = each_out_rec(stmt, [&](const OutRec& r) -> int32_t {
        CountWord cw = split_count(stmt, rd.u32());
        if (rd.bad || cw.count > rows) {
            return -1;
        }
        most = std::max(most, cw.count);
        for (uint32_t i = 0; i < cw.count; i++) {
            Entry e;
            if (!read_entry(&rd, absent_code(stmt), &e)) {
                return -1;
            }
            if (bound_stream(r)) {
                stmt->out_stream = 1;
            }
            if (check && bound_out(r) && e.kind == Entry::kValue &&
                vexa_validate_fill_single_out_param(stmt, r.ir, e.len) != VEXA_W_SUCCESS) {
                return -1;
            }
        }
        return 0;
    });
    if (rc != 0) {
        return -1;
    }
    stmt->n_out_sets = std::max<uint32_t>(most, 1);
    *len = rd.pos;
    return 0;
}

int32_t
walk_area(vhstmt_t* stmt, const uint8_t* area, uint32_t avail, uint32_t* len, bool check)
{
    vexa_rd rd{area, 0, avail, false};
    const uint32_t rows = vexa_exec_msg_rows(stmt);
    for (uint32_t i = 0; i < rows; i++) {
        int32_t rc = each_out_rec(stmt, [&](const OutRec& r) -> int32_t {
            Entry e;
            if (!read_entry(&rd, false, &e)) {
                return -1;
            }
            r.ir->out_val_cnt = 1;
            if (bound_stream(r)) {
                stmt->out_stream = 1;
            }
            if (check && bound_out(r) && e.kind == Entry::kValue &&
                vexa_validate_fill_single_out_param(stmt, r.ir, e.len) != VEXA_W_SUCCESS) {
                return -1;
            }
            return 0;
        });
        if (rc != 0) {
            return -1;
        }
    }
    stmt->n_out_sets = 1;
    *len = rd.pos;
    return 0;
}

}  // namespace

extern "C" {

uint32_t
vexa_exec_msg_rows(const vhstmt_t* stmt)
{
    const vexa_batch_info* b = stmt->batch;
    return b != nullptr && b->count > 0 ? b->count : 1;
}

uint64_t
vexa_exec_app_row(const vhstmt_t* stmt, uint32_t i)
{
    const vexa_batch_info* b = stmt->batch;
    if (b == nullptr || i >= b->count) {
        return i;
    }
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b->rows[i]));
}

void
vexa_store_rows_affect(vhstmt_t* stmt, uint32_t k, const uint8_t* counts)
{
    int64_t* out = affect_rows_ptr(stmt);
    if (out == nullptr) {
        return;
    }
    const uint32_t rows = vexa_exec_msg_rows(stmt);
    for (uint32_t i = 0; i < k && i < rows; i++) {
        out[vexa_exec_app_row(stmt, i)] = static_cast<int64_t>(cpu_read_lint64(counts + 8u * i));
    }
}

int32_t
vexa_fill_single_out_param(vhstmt_t* stmt, uint16_t param_no, uint32_t row_no, uint8_t lob_flag,
                           const uint8_t* val, int64_t len, vexa_ad_rec* arec, vexa_ipd_rec* irec,
                           void* data, int64_t buf_len, int64_t* ind, int64_t* oct_len,
                           int64_t* written)
{
    vhcon_t* con = stmt->con;
    if (len < 0) {
        if (ind == nullptr) {
            return fail_value(stmt, VEXA_E_INDICATOR, param_no, row_no);
        }
        vexa_set_ind_oct_len(VSQL_NULL_DATA, 0, ind, oct_len, written);
        return 0;
    }
    const vexa_type_desc* td = &irec->col.type;
    int16_t ctype = arec->type.concise_type;
    if (ctype == VEXA_CTYPE_DEFAULT) {
        ctype = vexa_d2c_default_ctype(td);
    }
    if (vexa_dtype_is_lob(td->dtype)) {
        if (irec->col.lob == nullptr) {
            irec->col.lob = static_cast<vexa_lob_info*>(
                di_malloc(&vexa_mem_mgmt, sizeof(vexa_lob_info), __FILE__, __LINE__));
            if (irec->col.lob == nullptr) {
                return fail_value(stmt, VEXA_EC_OUT_OF_MEMORY, param_no, row_no);
            }
            vexa_init_lob_info(irec->col.lob);
        } else {
            // Every value starts from its own header: what an earlier value of
            // the parameter left (an in-row length the inline area never held,
            // another value's locator) would be read as this one's. The table
            // and column the description named stay.
            const uint32_t table_id = irec->col.lob->table_id;
            const uint16_t col_id = irec->col.lob->col_id;
            vexa_reset_lob_info(irec->col.lob);
            irec->col.lob->table_id = table_id;
            irec->col.lob->col_id = col_id;
        }
        uint32_t head = lob_flag ? (con->msg_ver > 8 ? kLobRefLen : kLobRefLenOld) : kLobHeadShort;
        if (len < 1) {
            return fail_value(stmt, VEXA_EC_INVALID_MSG, param_no, row_no);
        }
        if (val[0] == 2 || val[0] == 4) {
            if (len < static_cast<int64_t>(vexa_outrow_head_len(con, val[0], lob_flag))) {
                return fail_value(stmt, VEXA_EC_INVALID_MSG, param_no, row_no);
            }
            int64_t consumed = 0;
            int64_t w = 0;
            return vexa_fill_lob_data(stmt, lob_flag, irec->col.lob, row_no, param_no, ctype, td,
                                      &arec->zone, val, data, buf_len, ind, oct_len, &consumed, &w);
        }
        if (len < static_cast<int64_t>(head)) {
            return fail_value(stmt, VEXA_EC_INVALID_MSG, param_no, row_no);
        }
        const int32_t at =
            vexa_read_inrow_lob_info(con, irec->col.lob, val, static_cast<uint32_t>(len), lob_flag);
        if (at < 0) {
            return fail_value(stmt, VEXA_EC_INVALID_MSG, param_no, row_no);
        }
        const auto n = static_cast<uint32_t>(at);
        int64_t rest = len - n;
        if (irec->col.lob->inrow_len < rest) {
            rest = irec->col.lob->inrow_len;
        }
        val += n;
        len = rest;
    }
    if (data == nullptr) {
        int64_t need = vexa_get_d2c_val_len(ctype, td->dtype, len);
        if (need >= 0) {
            vexa_set_ind_oct_len(need, 0, ind, oct_len, written);
        }
        vexa_prep_diag(stmt, VEXA_CODE_STR_TRUNC, param_no, static_cast<int64_t>(row_no) + 1);
        return 1;
    }
    if (len > INT32_MAX) {
        return fail_value(stmt, VEXA_EC_INVALID_MSG, param_no, row_no);
    }
    vexa_set_dynamic_zone_info(&arec->zone, con, arec);
    arec->zone.svr_side = stmt->rs_side;
    int32_t consumed = 0;
    int64_t out_len = 0;
    int64_t full = 0;
    int32_t rc = vexa_dtype2ctype(td, val, static_cast<int32_t>(len), ctype, data, buf_len,
                                  &arec->zone, &consumed, &out_len, &full);
    vexa_release_dynamic_zone_info(&arec->zone, con);
    if (rc < 0) {
        return fail_value(stmt, rc, param_no, row_no);
    }
    int32_t result = 0;
    if (rc > VEXA_W_SUCCESS) {
        vexa_prep_diag(stmt, rc, param_no, static_cast<int64_t>(row_no) + 1);
        result = 1;
    }
    vexa_set_ind_oct_len(full > out_len ? full : out_len, out_len, ind, oct_len, written);
    return result;
}

int32_t
vexa_scan_out_param_msg_len(vhstmt_t* stmt, const uint8_t* area, uint32_t avail, uint32_t* len)
{
    *len = 0;
    return walk_area(stmt, area, avail, len, false) == 0 ? 0 : bad_area(stmt);
}

int32_t
vexa_scan_out_param_msg_len2(vhstmt_t* stmt, const uint8_t* area, uint32_t avail, uint32_t* len)
{
    *len = 0;
    return walk_area2(stmt, area, avail, len, false) == 0 ? 0 : bad_area(stmt);
}

int32_t
vexa_fill_out_param(vhstmt_t* stmt, const uint8_t* area, uint32_t avail, uint32_t* len)
{
    *len = 0;
    vexa_rd rd{area, 0, avail, false};
    int32_t result = 0;
    if (fill_row_major(stmt, &rd, vexa_exec_msg_rows(stmt), nullptr, &result) != 0) {
        return -1;
    }
    stmt->n_out_sets = 1;
    *len = rd.pos;
    return result;
}

int32_t
vexa_fill_out_param2(vhstmt_t* stmt, const uint8_t* area, uint32_t avail, uint32_t* len)
{
    *len = 0;
    vexa_rd rd{area, 0, avail, false};
    const uint32_t rows = vexa_exec_msg_rows(stmt);
    int32_t result = 0;
    stmt->n_out_sets = 1;
    int32_t rc = each_out_rec(stmt, [&](const OutRec& r) -> int32_t {
        CountWord cw = split_count(stmt, rd.u32());
        if (rd.bad) {
            return bad_area(stmt);
        }
        if (cw.count > array_size(stmt) && bound_out(r)) {
            vexa_prep_diag(stmt, VEXA_E_BIND_TYPE, r.no, -1);
            return -1;
        }
        // Entries beyond the message's rows have no application row to go to.
        if (cw.count > rows) {
            return bad_area(stmt);
        }
        r.ir->out_val_cnt = cw.count;
        stmt->n_out_sets = std::max(stmt->n_out_sets, cw.count);
        if (clear_absent(stmt, r.ir, rows) != 0) {
            return -1;
        }
        return fill_param_rows(stmt, &rd, r, rows, cw.count, nullptr, false, &result);
    });
    if (rc != 0) {
        return -1;
    }
    *len = rd.pos;
    return result;
}

int32_t
vexa_fill_out_param_with_rows_affect(vhstmt_t* stmt, const uint8_t* area, uint32_t avail,
                                     uint32_t k, const uint8_t* counts)
{
    uint32_t rows = 0;
    if (keep_row_counts(stmt, k, counts, &rows) != 0) {
        return -1;
    }
    const RowCounts rc_of{k, counts};
    vexa_rd rd{area, 0, avail, false};
    int32_t result = 0;
    if (fill_row_major(stmt, &rd, rows, &rc_of, &result) != 0) {
        return -1;
    }
    return result;
}

int32_t
vexa_fill_out_param_with_rows_affect2(vhstmt_t* stmt, const uint8_t* area, uint32_t avail,
                                      uint32_t k, const uint8_t* counts)
{
    uint32_t rows = 0;
    if (keep_row_counts(stmt, k, counts, &rows) != 0) {
        return -1;
    }
    const RowCounts rc_of{k, counts};
    uint64_t total = 0;
    bool above_one = false;
    for (uint32_t i = 0; i < rows; i++) {
        total += rc_of.at(i);
        above_one = above_one || rc_of.at(i) > 1;
    }
    vexa_rd rd{area, 0, avail, false};
    int32_t result = 0;
    int32_t rc = each_out_rec(stmt, [&](const OutRec& r) -> int32_t {
        CountWord cw = split_count(stmt, rd.u32());
        if (rd.bad || cw.count > rows) {
            return bad_area(stmt);
        }
        r.ir->out_val_cnt = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
        if (clear_absent(stmt, r.ir, rows) != 0) {
            return -1;
        }
        return fill_param_rows(stmt, &rd, r, rows, cw.count,
                               cw.sparse && !above_one ? &rc_of : nullptr, above_one, &result);
    });
    return rc != 0 ? -1 : result;
}

int32_t
vexa_validate_fill_single_out_param(vhstmt_t* stmt, const vexa_ipd_rec* irec, int64_t len)
{
    if (vexa_dtype_is_lob(irec->col.type.dtype)) {
        uint32_t min = stmt->con->msg_ver < 9 ? kLobRefLenOld : kLobRefLen;
        if (len < static_cast<int64_t>(min)) {
            return VEXA_EC_INVALID_MSG;
        }
    }
    return VEXA_W_SUCCESS;
}

int32_t
vexa_validate_fill_out_param(vhstmt_t* stmt, const uint8_t* area, uint32_t avail, uint32_t* len)
{
    *len = 0;
    return walk_area(stmt, area, avail, len, true) == 0 ? VEXA_W_SUCCESS : VEXA_EC_INVALID_MSG;
}

int32_t
vexa_validate_fill_out_param2(vhstmt_t* stmt, const uint8_t* area, uint32_t avail, uint32_t* len)
{
    *len = 0;
    return walk_area2(stmt, area, avail, len, true) == 0 ? VEXA_W_SUCCESS : VEXA_EC_INVALID_MSG;
}

}  // extern "C"
