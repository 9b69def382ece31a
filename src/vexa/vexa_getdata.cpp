// Get data: one value of the current row, the bookmark of the row, or one
// streamed output parameter of the current output set, delivered piece by piece
// from the position the last call left.
#include <string.h>

#include "vexa_d2c_int.h"
#include "vexa_diag.h"
#include "vexa_fill_int.h"
#include "vexa_lob_int.h"
#include "vexa_lob_rs_int.h"
#include "vexa_handle.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "vexa_trace.h"
#include "xq/cpu.h"
#include "xq/nstr.h"
#include "vexa_cursor_int.h"
#include "vexa_d2c_int.h"
#include "vexa_fill_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

namespace {

constexpr int64_t kDone = -2;
constexpr int32_t kWideCodePage = 12;
constexpr uint16_t kCodeLong = 0xFFFF;
constexpr uint16_t kCodeNull = 0xFFFE;
constexpr uint16_t kCodeAbsent = 0xFFFD;
constexpr uint16_t kSparseMsgVer = 18;
constexpr uint32_t kCountMask = 0x7FFFFFFFu;
constexpr int32_t kDtypeRowid = 28;
constexpr int16_t kMaxLobCType = 30;
constexpr int64_t kUnit = 2;  // bytes of a UTF-16 unit and of its terminator
constexpr int32_t kPairSrcMax = 4;

int32_t
fail(vhstmt_t* stmt, int32_t code, int32_t col = -1, int64_t row = -1)
{
    vexa_diag_add_rec(&stmt->diag, code, col, row, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

// What one call works with: the folded C type, the context, the outputs.
struct Req {
    vhstmt_t* stmt;
    uint16_t n;
    int16_t ctype;
    void* buf;
    int64_t buf_len;
    int64_t* ind;
    int64_t* written;
    vexa_zone_info zi;
    int64_t row;  // 1-based row number for diagnostics, -1 none
};

// Fills a request whose context was left unset: the context is a few kilobytes,
// and zeroing it first would cost more than the get itself.
void
start_req(Req* q, vhstmt_t* stmt, uint16_t n, int16_t ctype, void* buf, int64_t buf_len,
          int64_t* ind, int64_t* written)
{
    q->stmt = stmt;
    q->n = n;
    q->ctype = ctype;
    q->buf = buf;
    q->buf_len = buf_len;
    q->ind = ind;
    q->written = written;
    q->row = -1;
}

void
prepare_ctype(Req* q, int32_t wide)
{
    vexa_init_zone_info(&q->zi, q->stmt->con);
    q->zi.char_flag = 0;
    q->zi.svr_side = vexa_fill_side(q->stmt);
    q->ctype = vexa_fill_fold_ctype(q->ctype, wide, &q->zi);
    if (q->buf == nullptr) {
        q->buf_len = 0;
    }
}

int16_t
effective_ctype(const Req& q, const vexa_type_desc& t)
{
    return q.ctype == VEXA_CTYPE_DEFAULT ? vexa_d2c_default_ctype(&t) : q.ctype;
}

// A NULL value; a LOB column asked into a locator also fills the locator, so that
// its length and reads answer NULL instead of refusing an empty locator.
int32_t
null_value(Req& q, int64_t* pos, const vexa_desc_col_info* col = nullptr)
{
    const int32_t c = q.row < 0 ? -1 : q.n;
    if (q.ind == nullptr) {
        return fail(q.stmt, VEXA_E_INDICATOR, c, q.row);
    }
    if (col != nullptr && q.ctype == VSQL_C_LOB_HANDLE && q.buf != nullptr &&
        vexa_dtype_is_lob(col->type.dtype)) {
        vhloblctr_t* lob = *static_cast<vhloblctr_t**>(q.buf);
        if (lob != nullptr &&
            vexa_fill_loblctr_info(lob, -2, col, nullptr, 0, vexa_fill_side(q.stmt)) < 0) {
            return fail(q.stmt, VEXA_E_DATA_BUFFER, c, q.row);
        }
    }
    vexa_set_ind_oct_len(VSQL_NULL_DATA, 0, q.ind, q.ind, q.written);
    *pos = kDone;
    return 0;
}

// The position after a delivered piece; a value whose last unit still waits
// (low, may be null) is not delivered yet.
void
advance(int64_t* pos, const vexa_type_desc& t, int64_t consumed, int64_t len, const uint16_t* low)
{
    if (vexa_dtype_is_fix_len(t.dtype)) {
        *pos = kDone;
        return;
    }
    *pos += consumed;
    if (*pos >= len && (low == nullptr || *low == 0)) {
        *pos = kDone;
    }
}

// UTF-16 pieces of text. The converter writes a surrogate pair only whole, but an
// application sizes each piece from its buffer length (less the terminator) and
// asks for the rest with what it counted missing: a piece that stopped one unit
// short would make such a reader count a unit never written, or ask again with
// room for one unit for ever. So a pair that straddles the end of the room is
// split: its high unit ends this piece and its low unit, kept with the column's
// position, starts the next.
struct WidePiece {
    uint16_t* low = nullptr;  // the column's waiting unit; null: not a UTF-16 text piece
    bool lead = false;  // this call delivers (or, without room, counts) the waiting unit
    bool lead_written = false;
};

bool
wide_text(const Req& q, const vexa_type_desc& t)
{
    return q.zi.app_code == kWideCodePage && effective_ctype(q, t) == VSQL_C_NCHAR;
}

// Before the conversion: the waiting unit goes first and the conversion gets the
// buffer after it. A buffer without room for the unit and the terminator gets
// nothing; the call only tells the length still to come.
WidePiece
begin_wide(Req& q, const vexa_type_desc& t, int64_t pos, uint16_t* low)
{
    WidePiece w;
    if (low == nullptr || !wide_text(q, t)) {
        return w;
    }
    if (pos <= 0) {
        *low = 0;  // a value not begun carries nothing over
    }
    w.low = low;
    if (*low == 0) {
        return w;
    }
    w.lead = true;
    if (q.buf == nullptr || q.buf_len < 2 * kUnit) {
        q.buf = nullptr;
        q.buf_len = 0;
        return w;
    }
    cpu_write_2bytes(q.buf, *low);
    *low = 0;
    w.lead_written = true;
    q.buf = static_cast<uint8_t*>(q.buf) + kUnit;
    q.buf_len -= kUnit;
    return w;
}

// After a cut conversion into q.buf (*wr bytes written): when one unit of room is
// left and the rest (rest_len bytes of source) starts with a character of a
// surrogate pair, its high unit is written and its low unit waits. The source
// bytes taken, or 0.
int32_t
split_pair(Req& q, const WidePiece& w, const vexa_type_desc& t, const uint8_t* rest,
           int64_t rest_len, int64_t* wr)
{
    if (w.low == nullptr || q.buf == nullptr || rest_len <= 0 || q.buf_len < 2 * kUnit) {
        return 0;
    }
    const int64_t room = (q.buf_len - kUnit) / kUnit * kUnit;
    if (room - *wr < kUnit) {
        return 0;
    }
    // A character of a pair takes at most four source bytes in every code page
    // that has characters beyond the BMP.
    const int32_t n = rest_len < kPairSrcMax ? static_cast<int32_t>(rest_len) : kPairSrcMax;
    uint8_t units[2 * kUnit + kUnit];
    int32_t used = 0;
    int64_t got = 0;
    int64_t full = 0;
    const int32_t rc =
        vexa_dtype2ctype(&t, rest, n, VSQL_C_NCHAR, units, sizeof units, &q.zi, &used, &got, &full);
    if (rc < 0 || got != 2 * kUnit || used <= 0 || used > n) {
        return 0;
    }
    const uint32_t hi = cpu_read_2bytes(units);
    const uint32_t lo = cpu_read_2bytes(units + kUnit);
    if (hi < 0xD800 || hi > 0xDBFF || lo < 0xDC00 || lo > 0xDFFF) {
        return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(q.buf) + *wr;
    memcpy(out, units, kUnit);
    out[kUnit] = 0;
    out[kUnit + 1] = 0;
    *wr += kUnit;
    *w.low = static_cast<uint16_t>(lo);
    return used;
}

// After the conversion: the lengths count the unit delivered first. A value
// with nothing after that unit ends with it.
int32_t
end_wide(Req& q, const WidePiece& w, int32_t rc)
{
    if (!w.lead) {
        return rc;
    }
    if (rc == 100 && w.lead_written) {
        auto* end = static_cast<uint8_t*>(q.buf);
        end[0] = 0;
        end[1] = 0;
        vexa_set_ind_oct_len(kUnit, kUnit, q.ind, q.ind, q.written);
        return 0;
    }
    if (rc == 100) {
        vexa_set_ind_oct_len(kUnit, 0, q.ind, q.ind, q.written);
        vexa_diag_add_rec(&q.stmt->diag, VEXA_CODE_STR_TRUNC, q.row < 0 ? -1 : q.n, q.row, nullptr,
                          q.stmt->con->lang_id, q.stmt->con->local_code);
        return 1;
    }
    if (rc != 0 && rc != 1) {
        return rc;
    }
    if (q.ind != nullptr && *q.ind >= 0) {
        *q.ind += kUnit;
    }
    if (w.lead_written && q.written != nullptr) {
        *q.written += kUnit;
    }
    return rc;
}

// Without a buffer: the length the C type needs, when the types tell it.
bool
report_need(Req& q, const vexa_type_desc& t, int64_t len, int32_t* rc)
{
    const int64_t need = vexa_get_d2c_val_len(effective_ctype(q, t), t.dtype, len);
    if (need < 0) {
        return false;
    }
    vexa_set_ind_oct_len(need, 0, q.ind, q.ind, q.written);
    vexa_diag_add_rec(&q.stmt->diag, VEXA_CODE_STR_TRUNC, q.row < 0 ? -1 : q.n, q.row, nullptr,
                      q.stmt->con->lang_id, q.stmt->con->local_code);
    *rc = 1;
    return true;
}

// Integers read into numeric buffers consult no date format, time zone or number
// character, so they need no copy of the connection's under its zone lock.
bool
needs_zone(const vexa_type_desc& t, int16_t ctype)
{
    const bool int_src = t.dtype >= 5 && t.dtype <= 8;
    const bool num_dst = ctype >= VSQL_C_SSHORT && ctype <= VSQL_C_UBIGINT;
    return !(int_src && num_dst);
}

// A plain value (len bytes at val) from *pos on; ar (may be null) lends its
// date formats; w the UTF-16 piece state of the call.
int32_t
convert_rest(Req& q, const vexa_type_desc& t, const uint8_t* val, int64_t len, int64_t* pos,
             const vexa_ad_rec* ar, const WidePiece& w)
{
    int32_t rc = 0;
    if (q.buf == nullptr && report_need(q, t, len, &rc)) {
        return rc;
    }
    const int64_t from = *pos > 0 ? *pos : 0;
    if (from > len || len - from > INT32_MAX) {
        return fail(q.stmt, VEXA_EC_INVALID_MSG);
    }
    vhcon_t* con = q.stmt->con;
    int32_t consumed = 0;
    int64_t written = 0;
    int64_t full = 0;
    const int16_t ctype = effective_ctype(q, t);
    const bool zone = needs_zone(t, ctype);
    if (zone) {
        vexa_set_dynamic_zone_info(&q.zi, con, ar);
    }
    int32_t code = vexa_dtype2ctype(&t, val + from, static_cast<int32_t>(len - from), ctype, q.buf,
                                    q.buf_len, &q.zi, &consumed, &written, &full);
    if (zone) {
        vexa_release_dynamic_zone_info(&q.zi, con);
    }
    const int32_t col = q.row < 0 ? -1 : q.n;
    if (code < 0) {
        return fail(q.stmt, code, col, q.row);
    }
    if (code > VEXA_W_SUCCESS) {
        vexa_diag_add_rec(&q.stmt->diag, code, col, q.row, nullptr, con->lang_id, con->local_code);
        rc = 1;
    }
    if (code == VEXA_W_STR_TRUNCATED) {
        consumed += split_pair(q, w, t, val + from + consumed, len - from - consumed, &written);
    }
    if (q.buf != nullptr) {
        advance(pos, t, consumed, len, w.low);
    }
    vexa_set_ind_oct_len(full > written ? full : written, written, q.ind, q.ind, q.written);
    return rc;
}

// convert_rest with the UTF-16 piece rules; low is the column's waiting unit
// (null where no text is kept over).
int32_t
convert_piece(Req& q, const vexa_type_desc& t, const uint8_t* val, int64_t len, int64_t* pos,
              const vexa_ad_rec* ar, uint16_t* low)
{
    const WidePiece w = begin_wide(q, t, *pos, low);
    return end_wide(q, w, convert_rest(q, t, val, len, pos, ar, w));
}

// The cached records from the current row on, where values may have been
// prefetched into the cursor's LOB result set.
struct CachedRows {
    int64_t first;
    const uint8_t* const* recs;
    int32_t* const* offs;
    int32_t* const* lens;
    uint64_t count;
};

// After a cut UTF-16 piece of a LOB value: the pair that did not fit whole is
// split from the bytes not yet delivered (those of the prefetched element, or
// those the LOB info kept over). The source bytes taken.
int64_t
split_lob_pair(Req& q, const WidePiece& w, vexa_desc_col_info* col, const vexa_lob_rs_elmt* el,
               int64_t* written)
{
    vexa_lob_info* lob = col->lob;
    if (el != nullptr) {
        const uint32_t left = lob->rs_left <= el->length ? lob->rs_left : el->length;
        const int32_t took =
            split_pair(q, w, col->type, el->data + (el->length - left), left, written);
        lob->rs_left = left - static_cast<uint32_t>(took);
        if (took > 0) {
            vexa_lob_wide_taken(lob, static_cast<uint32_t>(took), 2 * kUnit);
        }
        return took;
    }
    const int32_t took = split_pair(q, w, col->type, lob->inrow_data, lob->inrow_len, written);
    if (took > 0) {
        lob->inrow_len -= static_cast<uint32_t>(took);
        memmove(lob->inrow_data, lob->inrow_data + took, lob->inrow_len);
        vexa_lob_wide_taken(lob, static_cast<uint32_t>(took), 2 * kUnit);
    }
    return took;
}

// A LOB value kept outside the row, or C type 999; plain in-row values come back
// through val/len with *plain set. low: the column's waiting UTF-16 unit.
int32_t
lob_piece(Req& q, vexa_desc_col_info* col, const uint8_t*& val, int64_t& len, int64_t* pos,
          bool* plain, uint16_t* low, const CachedRows* cached = nullptr)
{
    *plain = false;
    vhstmt_t* stmt = q.stmt;
    const int32_t c = q.row < 0 ? -1 : q.n;
    const uint8_t new_lob = vexa_fill_new_lob(stmt);
    if (q.ctype == VSQL_C_LOB_HANDLE) {
        if (q.buf == nullptr) {
            vexa_set_ind_oct_len(8, 0, q.ind, q.ind, q.written);
            vexa_diag_add_rec(&stmt->diag, VEXA_CODE_STR_TRUNC, c, q.row, nullptr,
                              stmt->con->lang_id, stmt->con->local_code);
            return 1;
        }
        vhloblctr_t* lob = *static_cast<vhloblctr_t**>(q.buf);
        if (lob == nullptr ||
            vexa_fill_loblctr_info(lob, len, col, val, new_lob, vexa_fill_side(stmt)) < 0) {
            return fail(stmt, VEXA_E_DATA_BUFFER, c, q.row);
        }
        vexa_set_ind_oct_len(8, 8, q.ind, q.ind, q.written);
        *pos = kDone;
        return 0;
    }
    if (len < 1) {
        return fail(stmt, VEXA_EC_INVALID_MSG, c, q.row);
    }
    int32_t rc = vexa_fill_lob_info_ready(col, *pos == 0);
    if (rc != VEXA_W_SUCCESS) {
        return fail(stmt, rc, c, q.row);
    }
    if (val[0] == 2 || val[0] == 4) {
        if (len < static_cast<int64_t>(vexa_outrow_head_len(stmt->con, val[0], new_lob))) {
            return fail(stmt, VEXA_EC_INVALID_MSG, c, q.row);
        }
        int64_t consumed = 0;
        int64_t written = 0;
        const vexa_lob_rs_elmt* el = nullptr;
        if (cached != nullptr &&
            vexa_get_lob_rs_elmt(stmt, cached->first, q.n, cached->first, &stmt->imp_ird,
                                 vexa_get_desc_count(&stmt->imp_ird), cached->recs, cached->count,
                                 cached->offs, cached->lens, &el) < 0) {
            return -1;
        }
        const int64_t row = q.row < 0 ? 0 : q.row - 1;
        const WidePiece w = begin_wide(q, col->type, *pos, low);
        rc = el != nullptr
                 ? vexa_fill_lob_data_with_local_rs(
                       stmt, new_lob, el, col->lob, row, c, effective_ctype(q, col->type),
                       &col->type, &q.zi, val, q.buf, q.buf_len, q.ind, q.ind, &consumed, &written)
                 : vexa_fill_lob_data(stmt, new_lob, col->lob, row, c,
                                      effective_ctype(q, col->type), &col->type, &q.zi, val, q.buf,
                                      q.buf_len, q.ind, q.ind, &consumed, &written);
        if (rc == 1) {
            consumed += split_lob_pair(q, w, col, el, &written);
        }
        if (q.written != nullptr) {
            *q.written = written;
        }
        rc = end_wide(q, w, rc);
        if (rc != 0 && rc != 1) {
            return rc;
        }
        const vexa_lob_info* lob = col->lob;
        // Complete once nothing is left on the server, kept over, or waiting.
        const bool complete = el != nullptr ? lob->rs_left == 0 && lob->total_len >= 0
                                            : lob->read_over != 0 && lob->inrow_len == 0;
        if (complete && (w.low == nullptr || *w.low == 0)) {
            *pos = kDone;
            return rc;
        }
        // UTF-16 text of a CLOB reports what the fill could count; other values
        // the bytes of the value still to come: in the hex mode a CLOB read as
        // BINARY gives one byte for two digits (an odd count's first for one).
        if (el == nullptr && q.ind != nullptr && (w.low == nullptr || col->type.dtype != 19)) {
            const int64_t rest = lob->total_len - *pos;
            const bool hex = q.zi.compat_flag != 0 && col->type.dtype == 19 &&
                             effective_ctype(q, col->type) == VSQL_C_BINARY;
            *q.ind = hex ? (rest + 1) / 2 : rest;
        }
        *pos += consumed;
        return rc;
    }
    const uint32_t head = vexa_fill_lob_head_len(stmt->con, new_lob);
    if (len < static_cast<int64_t>(head)) {
        return fail(stmt, VEXA_EC_INVALID_MSG, c, q.row);
    }
    const int32_t at =
        vexa_read_inrow_lob_info(stmt->con, col->lob, val, static_cast<uint32_t>(len), new_lob);
    if (at < 0) {
        return fail(stmt, VEXA_EC_INVALID_MSG, c, q.row);
    }
    const auto n = static_cast<uint32_t>(at);
    int64_t rest = len - n;
    if (static_cast<int64_t>(col->lob->inrow_len) < rest) {
        rest = col->lob->inrow_len;
    }
    val += n;
    len = rest;
    *plain = true;
    return 0;
}

// The bookmark: the row's 12-byte row id into a BINARY buffer of 12 or more.
int32_t
bookmark_piece(Req& q, const uint8_t* rowid, int64_t* pos)
{
    if (q.ctype != VSQL_C_BINARY) {
        return fail(q.stmt, VEXA_E_C_TYPE);
    }
    if (q.buf_len < VEXA_ROWID_LEN) {
        return fail(q.stmt, VEXA_E_DATA_BUFFER);
    }
    memcpy(q.buf, rowid, VEXA_ROWID_LEN);
    vexa_set_ind_oct_len(VEXA_ROWID_LEN, VEXA_ROWID_LEN, q.ind, q.ind, q.written);
    *pos = kDone;
    return 0;
}

int64_t*
position_of(vhstmt_t* stmt, uint16_t n)
{
    if (n == 0) {
        return reinterpret_cast<int64_t*>(&stmt->imp_ird.bookmark.fetch_word);
    }
    auto* ir = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, n));
    return &ir->get_data_pos;
}

int32_t
col_get_by_rowbuf(Req& q, int64_t row, int64_t* pos)
{
    vhstmt_t* stmt = q.stmt;
    const uint8_t* const* recs = nullptr;
    int32_t* const* offs = nullptr;
    int32_t* const* lens = nullptr;
    uint64_t avail = 0;
    int32_t rc = vexa_get_rec_arr_from_rowbuf(stmt, row, &recs, &offs, &lens, &avail);
    if (rc != 0 && rc != 1) {
        return rc == 100 ? fail(stmt, VEXA_E_CURSOR_STATE) : rc;
    }
    if (avail == 0) {
        return fail(stmt, VEXA_E_CURSOR_STATE);
    }
    if (q.n == 0) {
        uint8_t rowid[VEXA_ROWID_LEN];
        vexa_get_rowid(stmt->con, recs[0], rowid);
        return bookmark_piece(q, rowid, pos);
    }
    auto* ir = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, q.n));
    const uint8_t* val = recs[0] + offs[0][q.n - 1];
    int64_t len = lens[0][q.n - 1];
    if (len == -2) {
        return null_value(q, pos, &ir->col);
    }
    if (vexa_dtype_is_lob(ir->col.type.dtype)) {
        bool plain = false;
        const CachedRows cached{row, recs, offs, lens, avail};
        rc = lob_piece(q, &ir->col, val, len, pos, &plain, &ir->get_data_low, &cached);
        if (!plain) {
            return rc;
        }
    }
    return convert_piece(q, ir->col.type, val, len, pos, nullptr, &ir->get_data_low);
}

// The row id of block row bi from the block's row-id column (node, table and a
// 48-bit row number, big-endian 2 + 4 + 6 bytes), or the zero row id.
void
block_rowid(const vexa_bdta_rs* rs, uint32_t bi, uint8_t* out)
{
    xqrd rd = xqrd_zero_create();
    const bdta3* b = rs->block;
    if (b != nullptr && rs->rowid_column >= 0 && rs->rowid_column < b->n_cols &&
        b->types[rs->rowid_column] == kDtypeRowid) {
        const bdta3_col* col = &b->cols[rs->rowid_column];
        const void* cell = col->data != nullptr && col->data->funs != nullptr
                               ? col->data->funs->cell_ptr(col, bi)
                               : nullptr;
        if (cell != nullptr) {
            memcpy(&rd, cell, sizeof rd);
        }
    }
    cpu_write_2bytes_bEndian(out, rd.node);
    cpu_write_4bytes_bEndian(out + 2, rd.table_id);
    cpu_write_rowid_bEndian(out + 6, rd.row);
}

bool
is_str_code(int32_t d)
{
    return d == 0 || d == 1 || d == 2 || d == 17 || d == 18;
}

int32_t
col_get_by_rs_bdta(Req& q, int64_t row, int64_t* pos)
{
    vhstmt_t* stmt = q.stmt;
    uint64_t avail = 0;
    uint64_t index = 0;
    int32_t rc = vexa_get_rs_bdta_by_row_pos(stmt, row, 1, &avail, &index);
    if (rc != 0 && rc != 1) {
        return rc == 100 ? fail(stmt, VEXA_E_CURSOR_STATE) : rc;
    }
    vexa_bdta_rs* rs = &stmt->cursor->cache.bdta;
    const uint32_t bi = static_cast<uint32_t>(index);
    if (q.n == 0) {
        uint8_t rowid[VEXA_ROWID_LEN];
        block_rowid(rs, bi, rowid);
        return bookmark_piece(q, rowid, pos);
    }
    if (rs->block == nullptr || q.n > rs->block->n_cols || avail == 0) {
        return fail(stmt, VEXA_EC_INVALID_MSG);
    }
    auto* ir = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, q.n));
    const bdta3_col* col = &rs->block->cols[q.n - 1];
    const vexa_type_desc& t = ir->col.type;
    if (col->all_not_null == 0 && col->data->states[vexa_d2c_phys_row(col, bi)] == 0) {
        return null_value(q, pos, &ir->col);
    }
    if (vexa_dtype_is_lob(t.dtype)) {
        const auto& cell =
            static_cast<const bdta3_colstr*>(col->data->values)[vexa_d2c_phys_row(col, bi)];
        const uint8_t* val = reinterpret_cast<const uint8_t*>(cell.data);
        int64_t len = cell.len;
        bool plain = false;
        rc = lob_piece(q, &ir->col, val, len, pos, &plain, &ir->get_data_low);
        return plain ? convert_piece(q, t, val, len, pos, nullptr, &ir->get_data_low) : rc;
    }
    const int64_t len = vexa_get_nth_len_from_bdta(&t, col, bi);
    // Text of string cells goes through the converter even without a buffer:
    // only it can tell the UTF-16 length still to come.
    const bool text = is_str_code(t.dtype) && wide_text(q, t);
    const WidePiece w = text ? begin_wide(q, t, *pos, &ir->get_data_low) : WidePiece{};
    if (q.buf == nullptr && !text && report_need(q, t, len, &rc)) {
        return rc;
    }
    // Strings continue from the position through a view of the one cell; the
    // cell's bytes are not copied.
    bdta3_colstr cell{};
    bdta3_coldata view_data{};
    uint8_t state = 1;
    bdta3_col view{};
    const bdta3_col* src = col;
    uint32_t first = bi;
    if (is_str_code(t.dtype)) {
        cell = static_cast<const bdta3_colstr*>(col->data->values)[vexa_d2c_phys_row(col, bi)];
        const int64_t from = *pos > 0 ? *pos : 0;
        if (from <= cell.len) {
            cell.data += from;
            cell.len -= static_cast<int32_t>(from);
        } else {
            cell.n_blanks -= static_cast<int32_t>(from - cell.len);
            cell.data += cell.len;
            cell.len = 0;
        }
        view_data = *col->data;
        view_data.values = &cell;
        view_data.states = &state;
        view.all_not_null = 1;
        view.attached = 1;
        view.row_sel = nullptr;
        view.data = &view_data;
        src = &view;
        first = 0;
    }
    vhcon_t* con = stmt->con;
    uint8_t flag = 0;
    vexa_row_err_info err;
    vexa_init_err_info_simple(&err, &stmt->diag, &flag, 1, static_cast<int32_t>(con->lang_id),
                              static_cast<int32_t>(con->local_code));
    vexa_init_err_info_phase2(&err, nullptr, q.row - 1, 1);
    vexa_init_err_info_phase3(&err, static_cast<int16_t>(q.n));
    vexa_fill_info fill;
    vexa_set_fill_info(&fill, q.buf, q.buf_len, q.ind, q.ind, q.written);
    int32_t consumed = 0;
    int64_t written = 0;
    vexa_set_dynamic_zone_info(&q.zi, con, nullptr);
    rc = vexa_dtype2ctype_ex(&t, src, first, 1, effective_ctype(q, t), &q.zi, &consumed, &written,
                             &fill, &err);
    vexa_release_dynamic_zone_info(&q.zi, con);
    if (rc < 0) {
        return fail(stmt, rc, q.n, q.row);
    }
    if (err.errors > 0) {
        return -1;
    }
    if (text && err.warnings > 0 && consumed < cell.len) {
        const int32_t took =
            split_pair(q, w, t, reinterpret_cast<const uint8_t*>(cell.data) + consumed,
                       cell.len - consumed, &written);
        if (took > 0 && q.written != nullptr) {
            *q.written = written;
        }
        consumed += took;
    }
    if (q.buf != nullptr) {
        advance(pos, t, consumed, len, w.low);
    }
    return end_wide(q, w, err.warnings > 0 ? 1 : 0);
}

int32_t
deal_col_get(Req& q)
{
    vhstmt_t* stmt = q.stmt;
    vexa_cursor* c = stmt->cursor;
    if (c == nullptr || !stmt->cursor_open) {
        return fail(stmt, VEXA_E_SEQUENCE);
    }
    const int64_t row = vexa_get_cursor_pos(c);
    if (row < 0) {
        return fail(stmt, VEXA_E_CURSOR_STATE);
    }
    const uint16_t count = vexa_get_desc_count(&stmt->imp_ird);
    if (q.n > count || (q.n == 0 && stmt->use_bookmarks == 0)) {
        return fail(stmt, VEXA_E_COLUMN_INDEX);
    }
    if (stmt->cursor_type == 0 && stmt->cur_ard->array_size > 1) {
        return fail(stmt, VEXA_E_CURSOR_POSITION);
    }
    int64_t* pos = position_of(stmt, q.n);
    if (*pos == kDone) {
        return 100;
    }
    // The request goes on as it is: its conversion context is a few kilobytes.
    q.row = row + 1;
    return stmt->rs_form == 2 ? col_get_by_rs_bdta(q, row, pos) : col_get_by_rowbuf(q, row, pos);
}

// One value entry at *at. absent: the server's message version makes 0xFFFD the
// "no value" code (from 18 on); below it 0xFFFD is a length like any other.
int32_t
read_entry(const uint8_t* b, uint32_t end, uint32_t* at, bool absent, uint16_t* code,
           const uint8_t** val, int64_t* len)
{
    if (end - *at < 2) {
        return VEXA_EC_INVALID_MSG;
    }
    *code = cpu_read_2bytes(b + *at);
    *at += 2;
    uint32_t n = *code;
    if (*code == kCodeLong) {
        if (end - *at < 4) {
            return VEXA_EC_INVALID_MSG;
        }
        n = cpu_read_4bytes(b + *at);
        *at += 4;
    } else if (*code == kCodeNull || (absent && *code == kCodeAbsent)) {
        n = 0;
    }
    if (end - *at < n) {
        return VEXA_EC_INVALID_MSG;
    }
    *val = b + *at;
    *len = n;
    *at += n;
    return VEXA_W_SUCCESS;
}

}  // namespace

extern "C" {

int32_t
vexa_get_nth_param_val(const uint8_t* block, uint32_t block_len, uint32_t index,
                       const uint8_t** val, int64_t* len)
{
    uint32_t at = 0;
    for (uint32_t k = 0;; k++) {
        if (at >= block_len) {
            return 100;
        }
        uint16_t code = 0;
        int32_t rc = read_entry(block, block_len, &at, false, &code, val, len);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
        if (k == index) {
            if (code == kCodeNull) {
                *len = -1;
            }
            return 0;
        }
    }
}

int32_t
vexa_get_nth_param_val2(const uint8_t* block, uint32_t block_len, uint16_t msg_ver, int32_t dml,
                        uint16_t ord, uint32_t set, const uint8_t** val, int64_t* len)
{
    const bool sparse = msg_ver >= kSparseMsgVer;
    uint32_t at = 0;
    uint16_t code = 0;
    for (uint16_t p = 1; p <= ord; p++) {
        if (block_len - at < 4) {
            return VEXA_EC_INVALID_MSG;
        }
        uint32_t count = cpu_read_4bytes(block + at);
        at += 4;
        if (sparse) {
            count &= kCountMask;
        }
        // Every entry takes at least its two code bytes.
        if (count > (block_len - at) / 2) {
            return VEXA_EC_INVALID_MSG;
        }
        if (p < ord) {
            for (uint32_t i = 0; i < count; i++) {
                int32_t rc = read_entry(block, block_len, &at, sparse, &code, val, len);
                if (rc != VEXA_W_SUCCESS) {
                    return rc;
                }
            }
            continue;
        }
        uint32_t i = 0;
        for (uint32_t s = 1; s < set; i++) {
            if (i >= count) {
                return 100;
            }
            int32_t rc = read_entry(block, block_len, &at, sparse, &code, val, len);
            if (rc != VEXA_W_SUCCESS) {
                return rc;
            }
            // For DML statements an empty entry is no set of its own.
            if (!(sparse && dml && code == kCodeAbsent)) {
                s++;
            }
        }
        for (; i < count; i++) {
            int32_t rc = read_entry(block, block_len, &at, sparse, &code, val, len);
            if (rc != VEXA_W_SUCCESS) {
                return rc;
            }
            if (sparse && dml && code == kCodeAbsent) {
                continue;
            }
            if (code == kCodeNull || (sparse && code == kCodeAbsent)) {
                *len = -1;
            }
            return 0;
        }
        return 100;
    }
    return 100;
}

uint16_t
vexa_is_nth_out_param(vhstmt_t* stmt, uint16_t n)
{
    uint16_t ord = 0;
    for (uint16_t i = 1; i <= n; i++) {
        auto* r = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, i));
        if (r == nullptr) {
            return 0;
        }
        if (vexa_ipd_wire_dir(r) != 0) {
            ord++;
        } else if (i == n) {
            return 0;
        }
    }
    return ord;
}

int32_t
vexa_get_output_data_inner(vhstmt_t* stmt, uint16_t n, int16_t ctype, void* buf, int64_t buf_len,
                           int64_t* ind, int64_t* written, int32_t wide)
{
    Req q;
    start_req(&q, stmt, n, ctype, buf, buf_len, ind, written);
    prepare_ctype(&q, wide);
    auto* r = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, n));
    if (r == nullptr) {
        return fail(stmt, VEXA_E_DESC_INDEX);
    }
    const uint32_t set = stmt->cur_out_set == 0xFFFFFFFFu ? 1 : stmt->cur_out_set;
    if (r->out_val_cnt < set || r->out_read_pos == kDone) {
        return 100;
    }
    const uint16_t ord = vexa_is_nth_out_param(stmt, n);
    if (ord == 0) {
        return fail(stmt, VEXA_E_DESC_INDEX);
    }
    vhcon_t* con = stmt->con;
    const uint8_t* val = nullptr;
    int64_t len = 0;
    int32_t rc;
    if (stmt->out_params == nullptr) {
        return 100;
    }
    if (con->msg_ver < 12) {
        rc = vexa_get_nth_param_val(stmt->out_params, stmt->out_params_len, ord - 1u, &val, &len);
    } else {
        const uint16_t fc = stmt->diag.dfc;
        rc = vexa_get_nth_param_val2(stmt->out_params, stmt->out_params_len, con->msg_ver,
                                     fc == 2 || fc == 3 || fc == 4, ord, set, &val, &len);
    }
    if (rc == 100) {
        return 100;
    }
    if (rc != 0) {
        return fail(stmt, rc);
    }
    if (len == -1) {
        return null_value(q, &r->out_read_pos, &r->col);
    }
    const vexa_type_desc& t = r->col.type;
    if (vexa_dtype_is_lob(t.dtype)) {
        if (q.ctype < 0 || q.ctype > kMaxLobCType) {
            return fail(stmt, VEXA_E_C_TYPE);
        }
        bool plain = false;
        rc = lob_piece(q, &r->col, val, len, &r->out_read_pos, &plain, &r->out_read_low);
        if (!plain) {
            return rc;
        }
    }
    const auto* ar = static_cast<const vexa_ad_rec*>(vexa_get_desc_nth_rec(stmt->cur_apd, n));
    return convert_piece(q, t, val, len, &r->out_read_pos, ar, &r->out_read_low);
}

int32_t
vexa_get_output_data(vhstmt_t* stmt, uint16_t n, int16_t ctype, void* buf, int64_t buf_len,
                     int64_t* ind, int64_t* written)
{
    return vexa_get_output_data_inner(stmt, n, ctype, buf, buf_len, ind, written, 0);
}

int32_t
vexa_deal_col_get(vhstmt_t* stmt, uint16_t n, int16_t ctype, void* buf, int64_t buf_len,
                  int64_t* ind, int64_t* written, int32_t wide)
{
    Req q;
    start_req(&q, stmt, n, ctype, buf, buf_len, ind, written);
    prepare_ctype(&q, wide);
    return deal_col_get(q);
}

int32_t
vexa_deal_col_get_by_rowbuf(vhstmt_t* stmt, uint16_t n, int64_t row, int64_t* pos, int16_t ctype,
                            void* buf, int64_t buf_len, int64_t* ind, int64_t* written,
                            const vexa_zone_info* ctx)
{
    Req q{stmt, n, ctype, buf, buf_len, ind, written, *ctx, row + 1};
    return col_get_by_rowbuf(q, row, pos);
}

int32_t
vexa_deal_col_get_by_rs_bdta(vhstmt_t* stmt, uint16_t n, int64_t row, int64_t* pos, int16_t ctype,
                             void* buf, int64_t buf_len, int64_t* ind, int64_t* written,
                             const vexa_zone_info* ctx)
{
    Req q{stmt, n, ctype, buf, buf_len, ind, written, *ctx, row + 1};
    return col_get_by_rs_bdta(q, row, pos);
}

int32_t
vexa_get_data_inner(vhstmt_t* stmt, uint16_t col, int16_t ctype, void* buf, int64_t buf_len,
                    int64_t* ind, int64_t* written, int32_t wide)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    if (stmt->reading_out) {
        if (col != stmt->stream_param) {
            return fail(stmt, VEXA_E_DESC_INDEX);
        }
        return vexa_get_output_data_inner(stmt, col, ctype, buf, buf_len, ind, written, wide);
    }
    return vexa_deal_col_get(stmt, col, ctype, buf, buf_len, ind, written, wide);
}

}  // extern "C"

namespace {

int32_t
get_data_traced(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf, slength buf_len,
                slength* ind, slength* written, bool two)
{
    vexa_trace_col_call_enter("vexa_get_data", stmt, col, ctype, buf, buf_len, ind, written,
                              two ? 1 : 0);
    int32_t rc = vexa_get_data_inner(static_cast<vhstmt_t*>(stmt), col, ctype, buf, buf_len, ind,
                                     written, 0);
    VEXA_TRACE_CALL("EXIT vexa_get_data with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "slength*\t%p(%lld)\n",
                    rc, stmt, static_cast<void*>(ind),
                    static_cast<long long>(ind != nullptr ? *ind : 0));
    return rc;
}

}  // namespace

extern "C" {

int32_t
vexa_get_data(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf, slength buf_len, slength* ind)
{
    vexa_stmt_call call(stmt);
    return get_data_traced(stmt, col, ctype, buf, buf_len, ind, nullptr, false);
}

int32_t
vexa_get_data2(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf, slength buf_len,
               slength* ind, slength* written)
{
    vexa_stmt_call call(stmt);
    return get_data_traced(stmt, col, ctype, buf, buf_len, ind, written, true);
}

}  // extern "C"
