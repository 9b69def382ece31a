// Filling the application's bound buffers from the rowset a fetch chose: row
// records row by row, column blocks one row at a time (bound by row) or one
// column over a run of rows (bound by column), and counting when nothing is bound.
#include <stdlib.h>
#include <string.h>

#include "vexa_d2c_int.h"
#include "vexa_diag.h"
#include "vexa_fill_int.h"
#include "vexa_lob_int.h"
#include "vexa_lob_rs_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "xq/mem.h"
#include "vexa_cursor_int.h"
#include "vexa_d2c_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

namespace {

constexpr uint32_t kInlineCols = 32;
constexpr uint16_t kStatusOk = 0;

void
add_diag(vhstmt_t* stmt, int32_t code, int32_t col, int64_t row)
{
    vexa_diag_add_rec(&stmt->diag, code, col, row, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
}

int16_t c_type_of(const vexa_ad_rec* ar, const vexa_ird_rec* ir);

// How a column's conversion context is set up in a fill. kSession: no date-format
// model is read, so only the session values are copied, once per run of rows;
// kHeld: the models are copied once per run of rows under the connection's zone
// lock, held to the end of the run; kPerValue: the models are copied under the
// lock around each value, because a value of the fill may go to the server (LOB
// and encrypted columns) and nothing may hold the lock meanwhile.
enum class Zone : uint8_t { kSession, kHeld, kPerValue };

// What the fill decides once per column and call, with the column's application
// addresses of row 0 and the step to the next row (null: not bound).
struct ColPlan {
    int16_t c_type;
    Zone zone;
    bool lob;
    bool locator;
    bool fenc;
    vexa_d2c_picked pick;
    uint8_t* data;
    uint64_t data_step;
    uint8_t* ind;
    uint8_t* oct;
    uint8_t* wr;
    uint64_t len_step;
};

// Server types and C types whose converters read numbers, texts and bytes only,
// never a date-format model or the time zone.
bool
reads_no_model(const vexa_ird_rec* ir, int16_t c_type)
{
    const int32_t row = vexa_get_client_dtype(ir->col.type.dtype);
    const bool plain_src =
        (row >= 0 && row <= 3) || (row >= 5 && row <= 11) || row == 17 || row == 18;
    const bool plain_dst = (c_type >= VSQL_C_NCHAR && c_type <= VSQL_C_BINARY) ||
                           c_type == VSQL_C_NUMERIC || c_type == VSQL_C_DEFAULT;
    return plain_src && plain_dst;
}

// The IRD and ARD records of columns 1..n, looked up once per fill, with the
// plan of each column.
class RecLists {
public:
    ~RecLists()
    {
        if (ird_ != ird_in_) {
            free(ird_);
            free(ard_);
            free(plan_);
        }
    }
    // false when the arrays cannot be allocated.
    bool collect(vhstmt_t* stmt)
    {
        const uint16_t ni = vexa_get_desc_count(&stmt->imp_ird);
        const uint16_t na = vexa_get_desc_count(stmt->cur_ard);
        n_ = ni < na ? ni : na;
        if (n_ > kInlineCols) {
            ird_ = static_cast<vexa_ird_rec**>(malloc(n_ * sizeof(vexa_ird_rec*)));
            ard_ = static_cast<vexa_ad_rec**>(malloc(n_ * sizeof(vexa_ad_rec*)));
            plan_ = static_cast<ColPlan*>(malloc(n_ * sizeof(ColPlan)));
            if (ird_ == nullptr || ard_ == nullptr || plan_ == nullptr) {
                free(ird_);
                free(ard_);
                free(plan_);
                ird_ = ird_in_;
                ard_ = ard_in_;
                plan_ = plan_in_;
                n_ = 0;
                return false;
            }
        }
        bool may_call_server = false;
        for (uint16_t k = 0; k < n_; k++) {
            ird_[k] = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, k + 1u));
            ard_[k] = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(stmt->cur_ard, k + 1u));
            const vexa_ad_rec* ar = ard_[k];
            const vexa_ird_rec* ir = ird_[k];
            if (ar->bound &&
                (vexa_dtype_is_lob(ir->col.type.dtype) ||
                 ar->type.concise_type == VSQL_C_LOB_HANDLE ||
                 (stmt->con->fe_mode && ir->col.fenc_flag && ir->col.fenc != nullptr))) {
                may_call_server = true;
            }
        }
        for (uint16_t k = 0; k < n_; k++) {
            const vexa_ad_rec* ar = ard_[k];
            const vexa_ird_rec* ir = ird_[k];
            ColPlan& p = plan_[k];
            p.c_type = c_type_of(ar, ir);
            p.lob = vexa_dtype_is_lob(ir->col.type.dtype) != 0;
            p.locator = ar->type.concise_type == VSQL_C_LOB_HANDLE;
            p.fenc = stmt->con->fe_mode && ir->col.fenc_flag && ir->col.fenc != nullptr;
            vexa_d2c_pick(&ir->col.type, p.c_type, ar->type.octet_length, &p.pick);
            if (p.lob || p.locator) {
                p.zone = Zone::kPerValue;
            } else if (reads_no_model(ir, p.c_type)) {
                p.zone = Zone::kSession;
            } else {
                p.zone = may_call_server ? Zone::kPerValue : Zone::kHeld;
            }
        }
        return true;
    }
    // The application addresses of every column for this fill's binding and offset,
    // as vexa_get_nth_row_ad_data_ptr computes them row by row.
    void bind_slots(const vhdesc_t* ard, int64_t off)
    {
        const uint64_t bt = ard->bind_type;
        const uint64_t len_step =
            bt == 0 ? sizeof(int64_t) : (ard->ind_bind_type != 0 ? ard->ind_bind_type : bt);
        auto base = [off](void* p) {
            return p != nullptr ? static_cast<uint8_t*>(p) + off : nullptr;
        };
        for (uint16_t k = 0; k < n_; k++) {
            const vexa_ad_rec* ar = ard_[k];
            ColPlan& p = plan_[k];
            p.data = base(ar->data_ptr);
            p.data_step = bt == 0 ? static_cast<uint64_t>(ar->type.octet_length) : bt;
            p.ind = base(ar->ind_ptr);
            p.oct = base(ar->oct_len_ptr);
            p.wr = base(ar->written_ptr);
            p.len_step = len_step;
        }
    }
    uint16_t n() const { return n_; }
    vexa_ird_rec* ird(uint16_t k) const { return ird_[k]; }
    vexa_ad_rec* ard(uint16_t k) const { return ard_[k]; }
    const ColPlan& plan(uint16_t k) const { return plan_[k]; }

private:
    vexa_ird_rec* ird_in_[kInlineCols] = {};
    vexa_ad_rec* ard_in_[kInlineCols] = {};
    ColPlan plan_in_[kInlineCols] = {};
    vexa_ird_rec** ird_ = ird_in_;
    vexa_ad_rec** ard_ = ard_in_;
    ColPlan* plan_ = plan_in_;
    uint16_t n_ = 0;
};

// The conversion contexts of the bound columns for one run of rows: set up at
// construction, cleared (and the zone lock let go) at destruction.
class ZoneRun {
public:
    ZoneRun(vhcon_t* con, const RecLists& lists) : con_(con), lists_(lists)
    {
        bool any = false;
        for (uint16_t k = 0; k < lists_.n(); k++) {
            if (lists_.ard(k)->bound && lists_.plan(k).zone != Zone::kPerValue) {
                any = true;
                held_ = held_ || lists_.plan(k).zone == Zone::kHeld;
            }
        }
        if (!any) {
            return;
        }
        vexa_rw_lock_r(&con_->dtfmt_lock);
        for (uint16_t k = 0; k < lists_.n(); k++) {
            vexa_ad_rec* ar = lists_.ard(k);
            if (!ar->bound) {
                continue;
            }
            if (lists_.plan(k).zone == Zone::kHeld) {
                vexa_set_dynamic_zone_info_locked(&ar->zone, con_, ar);
            } else if (lists_.plan(k).zone == Zone::kSession) {
                vexa_clear_dynamic_zone_info(&ar->zone);
                vexa_set_zone_session_info(&ar->zone, con_);
            }
        }
        if (!held_) {
            vexa_rw_unlock_r(&con_->dtfmt_lock);
        }
        set_ = true;
    }
    ~ZoneRun()
    {
        if (!set_) {
            return;
        }
        for (uint16_t k = 0; k < lists_.n(); k++) {
            vexa_ad_rec* ar = lists_.ard(k);
            if (ar->bound && lists_.plan(k).zone != Zone::kPerValue) {
                vexa_clear_dynamic_zone_info(&ar->zone);
            }
        }
        if (held_) {
            vexa_rw_unlock_r(&con_->dtfmt_lock);
        }
    }
    ZoneRun(const ZoneRun&) = delete;
    ZoneRun& operator=(const ZoneRun&) = delete;

private:
    vhcon_t* con_;
    const RecLists& lists_;
    bool held_ = false;
    bool set_ = false;
};

// What every row of one fill shares.
// The cached records a row-record fill walks, for the prefetch of their LOB
// values: the first is result row first, the one being filled index.
struct LobChunk {
    int64_t first;
    const uint8_t* const* recs;
    int32_t* const* offs;
    int32_t* const* lens;
    uint64_t count;
    uint64_t index;
};

struct FillCtx {
    vhstmt_t* stmt;
    vhdesc_t* ard;
    vhdesc_t* ird;
    int64_t bind_offset;
    uint8_t new_lob;
    int32_t side;
    uint64_t app_row;
    const LobChunk* chunk = nullptr;
};

FillCtx
make_ctx(vhstmt_t* stmt, uint64_t app_row)
{
    vhdesc_t* ard = stmt->cur_ard;
    return FillCtx{stmt,
                   ard,
                   &stmt->imp_ird,
                   ard->bind_offset_ptr != nullptr ? *ard->bind_offset_ptr : 0,
                   vexa_fill_new_lob(stmt),
                   vexa_fill_side(stmt),
                   app_row,
                   nullptr};
}

// The environment's attribute 88888 at 7 or 8 ends a row-record fill at the first
// failing row.
bool
stop_at_error(const vhstmt_t* stmt)
{
    const vhenv_t* env = stmt->con->env;
    return env != nullptr && (env->client_type == 7 || env->client_type == 8);
}

// The status of row l of the fill, which is the application's row app_row + l:
// a fill that starts past the rowset's first row leaves the rows before it alone.
void
set_status(const FillCtx& f, uint64_t l, uint16_t status)
{
    if (f.ird->array_status_ptr != nullptr) {
        f.ird->array_status_ptr[f.app_row + l] = status;
    }
}

// One column's application addresses for application row r.
struct Slot {
    void* data = nullptr;
    int64_t size = 0;
    int64_t* ind = nullptr;
    int64_t* oct = nullptr;
    int64_t* wr = nullptr;
};

// The slot of application row r from a column's plan, the same addresses as
// slot_of.
inline Slot
slot_of_plan(const ColPlan& p, const vexa_ad_rec* ar, uint64_t r)
{
    Slot s;
    s.data = p.data != nullptr ? p.data + r * p.data_step : nullptr;
    s.size = ar->data_ptr == nullptr ? 0 : ar->type.octet_length;
    s.ind = p.ind != nullptr ? reinterpret_cast<int64_t*>(p.ind + r * p.len_step) : nullptr;
    s.oct = p.oct != nullptr ? reinterpret_cast<int64_t*>(p.oct + r * p.len_step) : nullptr;
    s.wr = p.wr != nullptr ? reinterpret_cast<int64_t*>(p.wr + r * p.len_step) : nullptr;
    return s;
}

Slot
slot_of(const FillCtx& f, const vexa_ad_rec* ar, uint64_t r)
{
    Slot s;
    vexa_get_nth_row_ad_data_ptr(ar, f.ard->bind_type, f.ard->ind_bind_type, r, f.bind_offset,
                                 &s.data, &s.size, &s.ind, &s.oct, &s.wr);
    return s;
}

int16_t
c_type_of(const vexa_ad_rec* ar, const vexa_ird_rec* ir)
{
    const int16_t ct = ar->type.concise_type;
    if (ct == VEXA_CTYPE_DEFAULT) {
        return vexa_d2c_default_ctype(&ir->col.type);
    }
    return ct;
}

// Outcome of one column of one row.
enum class Cell { kDone, kWarn, kFail, kSkipRest };

// One plain value converted into its buffer. Without a plan (block cells bound
// by row) or with a per-value plan, the context is set up around the value under
// the zone read lock; else the run of rows has set it up.
Cell
convert_value(const FillCtx& f, vexa_ad_rec* ar, const vexa_ird_rec* ir, uint16_t k, uint64_t l,
              const uint8_t* val, int64_t len, const Slot& s, const ColPlan* plan)
{
    vhcon_t* con = f.stmt->con;
    if (len > INT32_MAX) {
        add_diag(f.stmt, VEXA_EC_INVALID_MSG, k, static_cast<int64_t>(l) + 1);
        return Cell::kSkipRest;
    }
    int32_t consumed = 0;
    int64_t written = 0;
    int64_t full = 0;
    int32_t rc;
    if (plan != nullptr && plan->zone != Zone::kPerValue) {
        ar->zone.svr_side = f.side;
        rc = vexa_dtype2ctype_picked(&plan->pick, &ir->col.type, val, static_cast<int32_t>(len),
                                     plan->c_type, s.data, ar->type.octet_length, &ar->zone,
                                     &consumed, &written, &full);
    } else {
        vexa_set_dynamic_zone_info(&ar->zone, con, ar);
        ar->zone.svr_side = f.side;
        rc = vexa_dtype2ctype(&ir->col.type, val, static_cast<int32_t>(len), c_type_of(ar, ir),
                              s.data, ar->type.octet_length, &ar->zone, &consumed, &written, &full);
        vexa_release_dynamic_zone_info(&ar->zone, con);
    }
    if (rc < 0) {
        add_diag(f.stmt, rc, k, static_cast<int64_t>(l) + 1);
        return Cell::kSkipRest;
    }
    vexa_set_ind_oct_len(full > written ? full : written, written, s.ind, s.oct, s.wr);
    if (rc > VEXA_W_SUCCESS) {
        add_diag(f.stmt, rc, k, static_cast<int64_t>(l) + 1);
        return Cell::kWarn;
    }
    return Cell::kDone;
}

// A BLOB or CLOB value of a row record or a block cell (len -2: NULL). In-row
// values continue as plain values through val/len.
Cell
lob_value(const FillCtx& f, vexa_ad_rec* ar, vexa_ird_rec* ir, uint16_t k, uint64_t l,
          const uint8_t*& val, int64_t& len, const Slot& s, bool* plain)
{
    *plain = false;
    vhstmt_t* stmt = f.stmt;
    const int64_t row = static_cast<int64_t>(l) + 1;
    int32_t rc = vexa_fill_lob_info_ready(&ir->col, 1);
    if (rc != VEXA_W_SUCCESS) {
        // The block is large; without it the value cannot be read.
        add_diag(stmt, rc, k, row);
        return Cell::kSkipRest;
    }
    if (len < 1) {
        add_diag(stmt, VEXA_EC_INVALID_MSG, k, row);
        return Cell::kSkipRest;
    }
    if (val[0] == 2 || val[0] == 4) {
        if (len < static_cast<int64_t>(vexa_outrow_head_len(stmt->con, val[0], f.new_lob))) {
            add_diag(stmt, VEXA_EC_INVALID_MSG, k, row);
            return Cell::kSkipRest;
        }
        int64_t consumed = 0;
        int64_t written = 0;
        const vexa_lob_rs_elmt* el = nullptr;
        if (f.chunk != nullptr) {
            const LobChunk& ck = *f.chunk;
            if (vexa_get_lob_rs_elmt(stmt, ck.first + static_cast<int64_t>(ck.index), k, ck.first,
                                     f.ird, vexa_get_desc_count(f.ird), ck.recs, ck.count, ck.offs,
                                     ck.lens, &el) < 0) {
                return Cell::kSkipRest;
            }
        }
        rc = el != nullptr
                 ? vexa_fill_lob_data_with_local_rs(
                       stmt, f.new_lob, el, ir->col.lob, static_cast<int64_t>(l), k,
                       c_type_of(ar, ir), &ir->col.type, &ar->zone, val, s.data,
                       ar->type.octet_length, s.ind, s.oct, &consumed, &written)
                 : vexa_fill_lob_data(stmt, f.new_lob, ir->col.lob, static_cast<int64_t>(l), k,
                                      c_type_of(ar, ir), &ir->col.type, &ar->zone, val, s.data,
                                      ar->type.octet_length, s.ind, s.oct, &consumed, &written);
        if (s.wr != nullptr) {
            *s.wr = written;
        }
        vexa_reset_lob_info(ir->col.lob);
        if (rc == 1) {
            return Cell::kWarn;
        }
        return rc == 0 ? Cell::kDone : Cell::kSkipRest;
    }
    const uint32_t head = vexa_fill_lob_head_len(stmt->con, f.new_lob);
    if (len < static_cast<int64_t>(head)) {
        add_diag(stmt, VEXA_EC_INVALID_MSG, k, row);
        return Cell::kSkipRest;
    }
    const int32_t at = vexa_read_inrow_lob_info(stmt->con, ir->col.lob, val,
                                                static_cast<uint32_t>(len), f.new_lob);
    if (at < 0) {
        add_diag(stmt, VEXA_EC_INVALID_MSG, k, row);
        return Cell::kSkipRest;
    }
    const auto n = static_cast<uint32_t>(at);
    int64_t rest = len - n;
    if (static_cast<int64_t>(ir->col.lob->inrow_len) < rest) {
        rest = ir->col.lob->inrow_len;
    }
    val += n;
    len = rest;
    *plain = true;
    return Cell::kDone;
}

// C type 999: the locator handle at the data address takes the LOB value.
Cell
locator_value(const FillCtx& f, const vexa_ird_rec* ir, uint16_t k, uint64_t l, const uint8_t* val,
              int64_t len, const Slot& s)
{
    const int64_t row = static_cast<int64_t>(l) + 1;
    if (!vexa_dtype_is_lob(ir->col.type.dtype)) {
        add_diag(f.stmt, VEXA_E_C_TYPE, k, row);
        return Cell::kSkipRest;
    }
    // A NULL value fills the locator too (its NULL flag), so that its length and
    // reads answer NULL.
    vhloblctr_t* lob = s.data != nullptr ? *static_cast<vhloblctr_t**>(s.data) : nullptr;
    if ((lob == nullptr && len != -2) ||
        (lob != nullptr &&
         vexa_fill_loblctr_info(lob, len, &ir->col, val, f.new_lob, f.side) < 0)) {
        add_diag(f.stmt, VEXA_E_DATA_BUFFER, k, row);
        return Cell::kSkipRest;
    }
    if (len == -2) {
        vexa_set_ind_oct_len(VSQL_NULL_DATA, 0, s.ind, s.oct, s.wr);
    } else {
        vexa_set_ind_oct_len(8, 8, s.ind, s.oct, s.wr);
    }
    return Cell::kDone;
}

// One value of a row record: NULL (len -2), plain, LOB or locator.
Cell
rowrec_value(const FillCtx& f, vexa_ad_rec* ar, vexa_ird_rec* ir, uint16_t k, uint64_t l,
             const uint8_t* val, int64_t len, const Slot& s, const ColPlan* plan)
{
    vhstmt_t* stmt = f.stmt;
    const int64_t row = static_cast<int64_t>(l) + 1;
    if (len == -2 && s.ind == nullptr) {
        add_diag(stmt, VEXA_E_INDICATOR, k, row);
        return Cell::kSkipRest;
    }
    if (plan != nullptr ? plan->locator : ar->type.concise_type == VSQL_C_LOB_HANDLE) {
        return locator_value(f, ir, k, l, val, len, s);
    }
    if (len == -2) {
        vexa_set_ind_oct_len(VSQL_NULL_DATA, 0, s.ind, s.oct, s.wr);
        return Cell::kDone;
    }
    if (s.data == nullptr && ar->type.octet_length != 0) {
        add_diag(stmt, VEXA_E_DATA_BUFFER, k, row);
        return Cell::kSkipRest;
    }
    if (plan != nullptr ? plan->lob : vexa_dtype_is_lob(ir->col.type.dtype) != 0) {
        bool plain = false;
        Cell c = lob_value(f, ar, ir, k, l, val, len, s, &plain);
        if (!plain) {
            return c;
        }
    }
    if (s.data == nullptr) {
        vexa_set_ind_oct_len(len, 0, s.ind, s.oct, s.wr);
        return Cell::kDone;
    }
    if (plan != nullptr ? plan->fenc
                        : (stmt->con->fe_mode && ir->col.fenc_flag && ir->col.fenc != nullptr)) {
        // From malloc, not a container: a refused operator new throws, and the
        // first exception of a host's thread may end the process.
        auto* plain = static_cast<uint8_t*>(malloc(static_cast<size_t>(len) + 1));
        if (plain == nullptr) {
            add_diag(stmt, VEXA_E_OUT_OF_MEMORY, k, row);
            return Cell::kFail;
        }
        uint32_t out_len = 0;
        int32_t rc = vexa_fenc_decrypt(stmt, val, static_cast<uint32_t>(len),
                                       static_cast<const vexa_desc_fenc*>(ir->col.fenc),
                                       ir->col.type.dtype, plain, &out_len);
        Cell c = Cell::kFail;
        if (rc < 0 || out_len > len) {
            // The row fails; its other columns are still delivered.
            add_diag(stmt, rc < 0 ? rc : VEXA_EC_INVALID_MSG, k, row);
        } else {
            c = convert_value(f, ar, ir, k, l, plain, out_len, s, plan);
        }
        free(plain);
        return c;
    }
    return convert_value(f, ar, ir, k, l, val, len, s, plan);
}

// Row status and counters of a finished row; true when it failed.
bool
finish_row(const FillCtx& f, uint64_t l, bool error, bool warning, uint64_t* errors,
           uint64_t* warnings)
{
    set_status(f, l, error ? VEXA_ROW_STATUS_ERROR : warning ? VEXA_ROW_STATUS_INFO : kStatusOk);
    if (error) {
        (*errors)++;
    } else if (warning) {
        (*warnings)++;
    }
    return error;
}

// One row record into application row app_row + l.
void
fill_rowrec(const FillCtx& f, const RecLists& lists, const uint8_t* rec, const int32_t* offs,
            const int32_t* lens, uint64_t l, bool* error, bool* warning)
{
    *error = false;
    *warning = false;
    for (uint16_t k = 0; k < lists.n(); k++) {
        vexa_ad_rec* ar = lists.ard(k);
        if (!ar->bound) {
            continue;
        }
        const ColPlan& plan = lists.plan(k);
        const Slot s = slot_of_plan(plan, ar, f.app_row + l);
        Cell c = rowrec_value(f, ar, lists.ird(k), static_cast<uint16_t>(k + 1), l, rec + offs[k],
                              lens[k], s, &plan);
        if (c == Cell::kSkipRest) {
            *error = true;
            return;
        }
        *error = *error || c == Cell::kFail;
        *warning = *warning || c == Cell::kWarn;
    }
    if (f.ard->bookmark.bound) {
        uint8_t rowid[VEXA_ROWID_LEN];
        vexa_get_rowid(f.stmt->con, rec, rowid);
        if (vexa_fill_bookmark_with_xqrd_bin(f.stmt, f.app_row + l, rowid) < 0) {
            *error = true;
        }
    }
}

// A bound column whose every value a row-record fill converts the same way: the
// converter its plan picked, its buffers' addresses of row 0 and their steps. The
// checks each value would make through rowrec_value that depend only on the
// column are made once, when the fill chooses this road.
struct FastCol {
    vexa_d2c_fn fn;
    const vexa_type_desc* type;
    vexa_zone_info* zone;
    uint8_t* data;
    uint64_t data_step;
    uint8_t* ind;
    uint8_t* oct;
    uint8_t* wr;
    uint64_t len_step;
    int64_t dst_size;
    uint16_t k;  // column index, from 0
    bool empty_check;
};

// vexa_set_ind_oct_len inline: the length words of one value.
inline void
set_lens(int64_t value, int64_t written, int64_t* ind, int64_t* oct, int64_t* wr)
{
    if (ind != oct && value != VSQL_NULL_DATA) {
        if (ind != nullptr) {
            *ind = 0;
        }
        if (oct != nullptr) {
            *oct = value;
        }
    } else if (ind != nullptr) {
        *ind = value;
    }
    if (wr != nullptr) {
        *wr = written;
    }
}

// The bound columns of lists as FastCols, when every one of them can take that
// road: a data buffer, no LOB, locator or encrypted column, a context the run of
// rows sets up, and a picked converter that decides nothing per value but the
// empty-text check; no bookmark column, and at most kInlineCols bound columns.
// *n of out's entries are filled; false otherwise.
bool
fast_cols(const FillCtx& f, const RecLists& lists, FastCol (&out)[kInlineCols], size_t* n)
{
    *n = 0;
    if (f.ard->bookmark.bound) {
        return false;
    }
    for (uint16_t k = 0; k < lists.n(); k++) {
        vexa_ad_rec* ar = lists.ard(k);
        if (!ar->bound) {
            continue;
        }
        const ColPlan& p = lists.plan(k);
        if (p.lob || p.locator || p.fenc || p.zone == Zone::kPerValue || p.pick.rc != 0 ||
            p.pick.general || p.pick.fn == nullptr || p.data == nullptr || *n == kInlineCols) {
            return false;
        }
        out[(*n)++] = FastCol{p.pick.fn,   &lists.ird(k)->col.type,
                              &ar->zone,   p.data,
                              p.data_step, p.ind,
                              p.oct,       p.wr,
                              p.len_step,  ar->type.octet_length,
                              k,           p.pick.empty_check != 0};
    }
    return true;
}

// One row record into application row r by the columns' fast road: the same
// values, lengths and records rowrec_value gives for such columns.
void
fill_rowrec_fast(const FillCtx& f, const FastCol* cols, size_t n, const uint8_t* rec,
                 const int32_t* offs, const int32_t* lens, uint64_t l, uint64_t r, bool* error,
                 bool* warning)
{
    *error = false;
    *warning = false;
    for (size_t c = 0; c < n; c++) {
        const FastCol& fc = cols[c];
        const int32_t len = lens[fc.k];
        auto* ind =
            fc.ind != nullptr ? reinterpret_cast<int64_t*>(fc.ind + r * fc.len_step) : nullptr;
        auto* oct =
            fc.oct != nullptr ? reinterpret_cast<int64_t*>(fc.oct + r * fc.len_step) : nullptr;
        auto* wr = fc.wr != nullptr ? reinterpret_cast<int64_t*>(fc.wr + r * fc.len_step) : nullptr;
        const auto col = static_cast<int32_t>(fc.k + 1);
        if (len == -2) {
            if (ind == nullptr) {
                add_diag(f.stmt, VEXA_E_INDICATOR, col, static_cast<int64_t>(l) + 1);
                *error = true;
                return;
            }
            set_lens(VSQL_NULL_DATA, 0, ind, oct, wr);
            continue;
        }
        const uint8_t* val = rec + offs[fc.k];
        int32_t consumed = 0;
        int64_t written = 0;
        int64_t full = 0;
        fc.zone->svr_side = f.side;
        int32_t rc;
        if (len < 0) {
            rc = VEXA_D2C_BAD_LENGTH;
        } else if (fc.empty_check &&
                   (len == 0 || vexa_is_str_empty(reinterpret_cast<const char*>(val), len))) {
            rc = VEXA_CODE_ILLEGAL_CHAR;
        } else {
            rc = fc.fn(val, len, fc.type, fc.data + r * fc.data_step, fc.dst_size, fc.zone,
                       &consumed, &written, &full);
        }
        if (rc < 0) {
            add_diag(f.stmt, rc, col, static_cast<int64_t>(l) + 1);
            *error = true;
            return;
        }
        set_lens(full > written ? full : written, written, ind, oct, wr);
        if (rc > VEXA_W_SUCCESS) {
            add_diag(f.stmt, rc, col, static_cast<int64_t>(l) + 1);
            *warning = true;
        }
    }
}

int32_t
summary(const vhdesc_t* ard, uint64_t errors, uint64_t warnings)
{
    if (ard->array_size <= 1 && errors > 0) {
        return -1;
    }
    return errors > 0 || warnings > 0 ? 1 : 0;
}

// What a fill returns once it has placed filled rows: empty when none, else the
// summary of the rows' errors and warnings.
int32_t
finish_fill(const FillCtx& f, vexa_rowset_loc* target, uint64_t filled, uint64_t errors,
            uint64_t warnings, int32_t empty)
{
    target->filled = filled;
    if (filled == 0) {
        return empty;
    }
    return summary(f.ard, errors, warnings);
}

// Rows [b, b + n) of a block column converted into the record's buffers, under
// the record's zone for the result's side.
int32_t
convert_cells(const FillCtx& f, vexa_ad_rec* ar, const vexa_ird_rec* ir, const bdta3_col* col,
              uint32_t b, uint32_t n, vexa_fill_info* fill, vexa_row_err_info* err,
              const ColPlan* plan = nullptr)
{
    vhcon_t* con = f.stmt->con;
    if (plan != nullptr && plan->zone == Zone::kSession) {
        // No date-format model is read: the session values alone, without the lock.
        vexa_clear_dynamic_zone_info(&ar->zone);
        vexa_set_zone_session_info(&ar->zone, con);
        ar->zone.svr_side = f.side;
        int32_t rc = vexa_dtype2ctype_ex(&ir->col.type, col, b, n, plan->c_type, &ar->zone, nullptr,
                                         nullptr, fill, err);
        vexa_clear_dynamic_zone_info(&ar->zone);
        return rc;
    }
    vexa_set_dynamic_zone_info(&ar->zone, con, ar);
    ar->zone.svr_side = f.side;
    int32_t rc = vexa_dtype2ctype_ex(&ir->col.type, col, b, n, c_type_of(ar, ir), &ar->zone,
                                     nullptr, nullptr, fill, err);
    vexa_release_dynamic_zone_info(&ar->zone, con);
    return rc;
}

int32_t
out_of_memory(vhstmt_t* stmt)
{
    add_diag(stmt, VEXA_EC_OUT_OF_MEMORY, -1, -1);
    return -1;
}

// A failure that ends a column-wise fill: the run's record freed, one diagnostic.
int32_t
end_call(vhstmt_t* stmt, vexa_row_err_info* err, int32_t code, int32_t col, int64_t row, bool owned)
{
    if (owned) {
        vexa_err_info_free(err);
    }
    add_diag(stmt, code, col, row);
    return -1;
}

bool
is_null_cell(const bdta3_col* col, uint32_t r)
{
    return col->all_not_null == 0 && col->data->states[vexa_d2c_phys_row(col, r)] == 0;
}

// The string cell of block row r.
const bdta3_colstr&
str_cell(const bdta3_col* col, uint32_t r)
{
    return static_cast<const bdta3_colstr*>(col->data->values)[vexa_d2c_phys_row(col, r)];
}

bool
failed(const vexa_row_err_info* err, uint32_t i)
{
    return err->row_failed != nullptr && i < err->row_failed_capacity && err->row_failed[i] == 1;
}

// Present rows of a lengths-only run get len(row); NULL rows -1 or VEXA_E_INDICATOR.
template <typename Len>
void
outlen_rows(const bdta3_col* col, uint32_t bi, uint32_t n, const vexa_fill_info* fill,
            vexa_row_err_info* err, Len len)
{
    for (uint32_t i = 0; i < n; i++) {
        if (failed(err, i)) {
            continue;
        }
        if (is_null_cell(col, bi + i)) {
            if (fill->ind == nullptr) {
                vexa_set_err_info_code(err, VEXA_E_INDICATOR, i);
                continue;
            }
            vexa_set_ind_oct_len_ex(VSQL_NULL_DATA, 0, fill->ind, fill->oct_len, fill->written, i);
            continue;
        }
        vexa_set_ind_oct_len_ex(len(bi + i), 0, fill->ind, fill->oct_len, fill->written, i);
    }
}

bool
is_str_code(int32_t d)
{
    return d == 0 || d == 1 || d == 2 || d == 17 || d == 18;
}

bool
is_fixed_code(int32_t d)
{
    return d == 3 || (d >= 5 && d <= 11) || (d >= 13 && d <= 16) || (d >= 20 && d <= 23) ||
           d == 26 || d == 27;
}

// The block column of result column k (1-based), or null when the block lacks it.
const bdta3_col*
block_col(const bdta3* b, uint16_t k)
{
    return b != nullptr && k >= 1 && k <= b->n_cols ? &b->cols[k - 1] : nullptr;
}

}  // namespace

extern "C" {

int32_t
vexa_fill_lob_info_ready(vexa_desc_col_info* col, int32_t reset)
{
    if (col->lob == nullptr) {
        col->lob = static_cast<vexa_lob_info*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_lob_info), __FILE__, __LINE__));
        if (col->lob == nullptr) {
            return VEXA_EC_OUT_OF_MEMORY;
        }
        vexa_init_lob_info(col->lob);
        col->lob_flag = 1;
    } else if (reset) {
        vexa_reset_lob_info(col->lob);
    }
    return VEXA_W_SUCCESS;
}

void
vexa_fill_outlen_from_col(const bdta3_col* col, int64_t len, uint32_t bi, uint32_t n,
                          const vexa_fill_info* fill, vexa_row_err_info* err)
{
    outlen_rows(col, bi, n, fill, err, [len](uint32_t) { return len; });
}

void
vexa_fill_outlen_from_colstr(const bdta3_col* col, uint32_t bi, uint32_t n,
                             const vexa_fill_info* fill, vexa_row_err_info* err)
{
    outlen_rows(col, bi, n, fill, err, [col](uint32_t r) {
        const bdta3_colstr& c = str_cell(col, r);
        return static_cast<int64_t>(c.len) + (c.n_blanks > 0 ? c.n_blanks : 0);
    });
}

int32_t
vexa_fill_outlen_from_col_ex(const vexa_type_desc* type, const bdta3_col* col, uint32_t bi,
                             uint32_t n, const vexa_fill_info* fill, vexa_row_err_info* err)
{
    const int32_t d = type->dtype;
    if (is_str_code(d)) {
        vexa_fill_outlen_from_colstr(col, bi, n, fill, err);
        return VEXA_W_SUCCESS;
    }
    if (is_fixed_code(d) || d == 28) {
        vexa_fill_outlen_from_col(col, d == 28 ? 16 : type->prec, bi, n, fill, err);
        return VEXA_W_SUCCESS;
    }
    return VEXA_E_NOT_CONVERTIBLE;
}

int64_t
vexa_get_nth_len_from_bdta(const vexa_type_desc* type, const bdta3_col* col, uint32_t bi)
{
    const int32_t d = type->dtype;
    if (is_str_code(d)) {
        if (col->all_not_null == 0 && col->data->states[vexa_d2c_phys_row(col, bi)] != 1) {
            return -1;
        }
        const bdta3_colstr& c = str_cell(col, bi);
        return static_cast<int64_t>(c.len) + (c.n_blanks > 0 ? c.n_blanks : 0);
    }
    if (is_fixed_code(d)) {
        return type->prec;
    }
    return d == 28 ? 16 : 0;
}

int32_t
vexa_fill_ard_from_rowbuf_without_bind(vhstmt_t* stmt, vexa_rowset_loc* target)
{
    vexa_cursor* c = stmt->cursor;
    uint64_t filled = 0;
    int64_t row = target->start;
    target->filled = 0;
    while (row < c->total_rows) {
        const uint8_t* const* recs = nullptr;
        int32_t* const* offs = nullptr;
        int32_t* const* lens = nullptr;
        uint64_t chunk = 0;
        int32_t rc = vexa_get_rec_arr_from_rowbuf(stmt, row, &recs, &offs, &lens, &chunk);
        if (rc == 100 || (rc >= 0 && chunk == 0)) {
            break;
        }
        if (rc != 0 && rc != 1) {
            return rc;
        }
        if (filled + chunk >= target->count) {
            filled = target->count;
            break;
        }
        filled += chunk;
        row += static_cast<int64_t>(chunk);
    }
    target->filled = filled;
    return filled > 0 ? 0 : 100;
}

int32_t
vexa_fill_ard_from_rowbuf(vhstmt_t* stmt, vexa_rowset_loc* target, uint64_t app_row)
{
    target->filled = 0;
    if (vexa_get_desc_count(stmt->cur_ard) == 0) {
        return vexa_fill_ard_from_rowbuf_without_bind(stmt, target);
    }
    RecLists lists;
    if (!lists.collect(stmt)) {
        return out_of_memory(stmt);
    }
    FillCtx f = make_ctx(stmt, app_row);
    lists.bind_slots(f.ard, f.bind_offset);
    LobChunk ck{};
    f.chunk = &ck;
    FastCol fast[kInlineCols];
    size_t n_fast = 0;
    const bool quick = fast_cols(f, lists, fast, &n_fast);
    const bool stop = stop_at_error(stmt);
    uint64_t filled = 0;
    uint64_t errors = 0;
    uint64_t warnings = 0;
    bool last_failed = false;
    int64_t row = target->start;
    bool more = true;
    while (more && filled < target->count) {
        const uint8_t* const* recs = nullptr;
        int32_t* const* offs = nullptr;
        int32_t* const* lens = nullptr;
        uint64_t chunk = 0;
        int32_t rc = vexa_get_rec_arr_from_rowbuf(stmt, row, &recs, &offs, &lens, &chunk);
        if (rc == 100 || (rc >= 0 && chunk == 0)) {
            break;
        }
        if (rc != 0 && rc != 1) {
            target->filled = filled;
            return rc;
        }
        ck = LobChunk{row, recs, offs, lens, chunk, 0};
        const ZoneRun zones(stmt->con, lists);
        uint64_t i = 0;
        for (; i < chunk && filled < target->count; i++) {
            bool error = false;
            bool warning = false;
            ck.index = i;
            if (quick) {
                fill_rowrec_fast(f, fast, n_fast, recs[i], offs[i], lens[i], filled,
                                 f.app_row + filled, &error, &warning);
            } else {
                fill_rowrec(f, lists, recs[i], offs[i], lens[i], filled, &error, &warning);
            }
            last_failed = finish_row(f, filled, error, warning, &errors, &warnings);
            if (error && stop) {
                more = false;
                break;
            }
            filled++;
        }
        row += static_cast<int64_t>(i);
    }
    return finish_fill(f, target, filled, errors, warnings, last_failed ? -1 : 100);
}

int32_t
vexa_fill_ard_from_bdta_for_bind_col(vhstmt_t* stmt, vexa_rowset_loc* target, uint64_t app_row)
{
    target->filled = 0;
    RecLists lists;
    if (!lists.collect(stmt)) {
        return out_of_memory(stmt);
    }
    const FillCtx f = make_ctx(stmt, app_row);
    vhcon_t* con = stmt->con;
    vexa_row_err_info err;
    vexa_init_err_info_phase1(&err, &stmt->diag, static_cast<int32_t>(con->lang_id),
                              static_cast<int32_t>(con->local_code));
    vexa_bdta_rs* rs = &stmt->cursor->cache.bdta;
    uint64_t filled = 0;
    uint64_t errors = 0;
    uint64_t warnings = 0;
    while (filled < target->count) {
        uint64_t n = 0;
        uint64_t bi = 0;
        int32_t rc = vexa_get_rs_bdta_by_row_pos(stmt, target->start + static_cast<int64_t>(filled),
                                                 target->count - filled, &n, &bi);
        if (rc == 100 || (rc >= 0 && n == 0)) {
            break;
        }
        if (rc != 0 && rc != 1) {
            vexa_err_info_free(&err);
            target->filled = filled;
            return rc;
        }
        if (vexa_init_err_info_phase2(&err, f.ird, static_cast<int64_t>(app_row + filled), n) !=
            0) {
            vexa_err_info_free(&err);
            target->filled = filled;
            return -1;
        }
        const uint32_t b0 = static_cast<uint32_t>(bi);
        const uint32_t nn = static_cast<uint32_t>(n);
        for (uint16_t k = 0; k < lists.n(); k++) {
            vexa_ad_rec* ar = lists.ard(k);
            if (!ar->bound) {
                continue;
            }
            const vexa_ird_rec* ir = lists.ird(k);
            const uint16_t kc = static_cast<uint16_t>(k + 1);
            const bdta3_col* col = block_col(rs->block, kc);
            if (col == nullptr) {
                return end_call(stmt, &err, VEXA_EC_INVALID_MSG, -1, -1, true);
            }
            vexa_init_err_info_phase3(&err, static_cast<int16_t>(kc));
            const Slot s = slot_of(f, ar, app_row + filled);
            vexa_fill_info fill;
            vexa_set_fill_info(&fill, s.data, ar->type.octet_length, s.ind, s.oct, s.wr);
            if (ar->data_ptr != nullptr && ar->type.octet_length < 0) {
                return end_call(stmt, &err, VEXA_E_LENGTH, -1, -1, true);
            }
            if (ar->data_ptr == nullptr && ar->type.octet_length != 0) {
                return end_call(stmt, &err, VEXA_E_DATA_BUFFER, -1, -1, true);
            }
            const bool lob = vexa_dtype_is_lob(ir->col.type.dtype) != 0;
            if (ar->type.concise_type == VSQL_C_LOB_HANDLE) {
                if (!lob) {
                    return end_call(stmt, &err, VEXA_E_C_TYPE, -1, -1, true);
                }
                if (ar->data_ptr != nullptr) {
                    rc = vexa_dtype2cyte_clob_from_dlob(stmt, ir, col, b0, nn, &fill, &err);
                } else {
                    vexa_fill_outlen_from_col(col, 8, b0, nn, &fill, &err);
                    rc = VEXA_W_SUCCESS;
                }
            } else if (lob) {
                rc = ar->data_ptr != nullptr
                         ? vexa_fill_ard_for_dlob(stmt, ir, ar, col, b0, nn, &fill, &err)
                         : vexa_fill_outlen_from_dlob(col, b0, nn, &fill, &err);
            } else if (ar->data_ptr != nullptr) {
                rc = convert_cells(f, ar, ir, col, b0, nn, &fill, &err);
            } else {
                rc = vexa_fill_outlen_from_col_ex(&ir->col.type, col, b0, nn, &fill, &err);
                if (rc < 0) {
                    rc = VEXA_E_NOT_CONVERTIBLE;
                }
            }
            if (rc < 0) {
                return end_call(stmt, &err, rc, -1, -1, true);
            }
            if (static_cast<uint64_t>(err.errors) >= n) {
                break;
            }
        }
        if (f.ard->bookmark.bound) {
            vexa_fill_bookmark_by_col(stmt, app_row + filled, rs->block, rs->rowid_column, b0, nn,
                                      &err);
        }
        filled += n;
        errors += static_cast<uint64_t>(err.errors);
        warnings += static_cast<uint64_t>(err.warnings);
    }
    vexa_err_info_free(&err);
    return finish_fill(f, target, filled, errors, warnings, 100);
}

int32_t
vexa_fill_ard_from_bdta_for_bind_row(vhstmt_t* stmt, vexa_rowset_loc* target, uint64_t app_row)
{
    target->filled = 0;
    RecLists lists;
    if (!lists.collect(stmt)) {
        return out_of_memory(stmt);
    }
    const FillCtx f = make_ctx(stmt, app_row);
    vhcon_t* con = stmt->con;
    uint8_t flag = 0;
    vexa_row_err_info err;
    vexa_init_err_info_simple(&err, &stmt->diag, &flag, 1, static_cast<int32_t>(con->lang_id),
                              static_cast<int32_t>(con->local_code));
    vexa_bdta_rs* rs = &stmt->cursor->cache.bdta;
    uint64_t filled = 0;
    uint64_t errors = 0;
    uint64_t warnings = 0;
    for (uint64_t l = 0; l < target->count; l++) {
        uint64_t bi = 0;
        uint64_t avail = 0;
        const int64_t row = target->start + static_cast<int64_t>(l);
        int32_t rc = vexa_get_rs_bdta_by_row_pos(stmt, row, 1, &avail, &bi);
        if (rc == 100 || (rc >= 0 && avail == 0)) {
            break;
        }
        if (rc != 0 && rc != 1) {
            target->filled = filled;
            return rc;
        }
        vexa_init_err_info_phase2(&err, f.ird, static_cast<int64_t>(app_row + l), 1);
        const uint32_t b = static_cast<uint32_t>(bi);
        const int64_t row1 = static_cast<int64_t>(app_row + l) + 1;
        bool error = false;
        bool warning = false;
        for (uint16_t k = 0; k < lists.n() && !error; k++) {
            vexa_ad_rec* ar = lists.ard(k);
            if (!ar->bound) {
                continue;
            }
            vexa_ird_rec* ir = lists.ird(k);
            const uint16_t kc = static_cast<uint16_t>(k + 1);
            const bdta3_col* col = block_col(rs->block, kc);
            if (col == nullptr) {
                target->filled = filled;
                add_diag(stmt, VEXA_EC_INVALID_MSG, -1, -1);
                return -1;
            }
            vexa_init_err_info_phase3(&err, static_cast<int16_t>(kc));
            const Slot s = slot_of(f, ar, app_row + l);
            const bool null = is_null_cell(col, b);
            const bool lob = vexa_dtype_is_lob(ir->col.type.dtype) != 0;
            if (lob || (null && (s.ind == nullptr || ar->type.concise_type == VSQL_C_LOB_HANDLE))) {
                // LOB cells hold their data header; both go the way of a row value.
                const bdta3_colstr* cs = null || !lob ? nullptr : &str_cell(col, b);
                Cell c = rowrec_value(f, ar, ir, kc, l,
                                      cs != nullptr ? reinterpret_cast<const uint8_t*>(cs->data)
                                                    : nullptr,
                                      cs != nullptr ? cs->len : -2, s, nullptr);
                error = c == Cell::kSkipRest || c == Cell::kFail;
                warning = warning || c == Cell::kWarn;
                continue;
            }
            if (ar->type.concise_type == VSQL_C_LOB_HANDLE) {
                add_diag(stmt, VEXA_E_C_TYPE, kc, row1);
                error = true;
                continue;
            }
            if (null) {
                vexa_set_ind_oct_len(VSQL_NULL_DATA, 0, s.ind, s.oct, s.wr);
                continue;
            }
            if (s.data == nullptr && ar->type.octet_length != 0) {
                add_diag(stmt, VEXA_E_DATA_BUFFER, kc, row1);
                error = true;
                continue;
            }
            vexa_fill_info fill;
            vexa_set_fill_info(&fill, s.data, ar->type.octet_length, s.ind, s.oct, s.wr);
            if (s.data != nullptr) {
                rc = convert_cells(f, ar, ir, col, b, 1, &fill, &err, &lists.plan(k));
                if (rc < 0) {
                    target->filled = filled;
                    add_diag(stmt, rc, kc, row1);
                    return -1;
                }
            } else if (vexa_fill_outlen_from_col_ex(&ir->col.type, col, b, 1, &fill, &err) < 0) {
                target->filled = filled;
                add_diag(stmt, VEXA_E_NOT_CONVERTIBLE, -1, -1);
                return -1;
            }
            error = err.errors > 0;
            warning = warning || err.warnings > 0;
        }
        if (!error && f.ard->bookmark.bound &&
            vexa_fill_bookmark_with_xqrd(stmt, app_row + l, rs->block, rs->rowid_column, b) < 0) {
            error = true;
        }
        filled++;
        finish_row(f, l, error, warning, &errors, &warnings);
        if (row + 1 >= stmt->cursor->total_rows) {
            break;
        }
    }
    return finish_fill(f, target, filled, errors, warnings, 100);
}

int32_t
vexa_fill_ard(vhstmt_t* stmt, vexa_rowset_loc* target, uint64_t app_row)
{
    int32_t rc;
    if (stmt->rs_form == 2) {
        rc = stmt->cur_ard->bind_type != 0
                 ? vexa_fill_ard_from_bdta_for_bind_row(stmt, target, app_row)
                 : vexa_fill_ard_from_bdta_for_bind_col(stmt, target, app_row);
    } else if (stmt->rs_form == 0) {
        rc = vexa_fill_ard_from_rowbuf(stmt, target, app_row);
    } else {
        // The loader reads form 1 blocks as they came.
        target->filled = 0;
        rc = 100;
    }
    if (rc == 100 && target->filled == 0) {
        stmt->cursor->position = VEXA_POS_AFTER;
        stmt->cursor->rowset_size = 0;
    }
    return rc;
}

}  // extern "C"
