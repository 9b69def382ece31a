// LOB values of results delivered into application buffers: piece by piece
// through GET_DATA for values kept on the server, or from a value prefetched
// into the cursor's LOB result set. A value too long for one buffer continues
// in the next call with the same LOB info: bytes a buffer could not take stay in
// the info's data area and are delivered first.
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_d2c_int.h"
#include "vexa_fill_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_lob_int.h"
#include "vexa_lob_rs_int.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "xq/imem.h"
#include "xq/nstr.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

constexpr int32_t kUtf16 = 12;

struct Ctx {
    vhstmt_t* stmt;
    int32_t col;
    int64_t row;  // for records: row + 1, or -1
    void add(int32_t code) const
    {
        vexa_diag_add_rec(&stmt->diag, code, col, row, nullptr, stmt->con->lang_id,
                          stmt->con->local_code);
    }
};

bool
is_char_ctype(int16_t ctype)
{
    return ctype == VSQL_C_NCHAR || ctype == VEXA_CTYPE_DEFAULT;
}

// A CLOB read as UTF-16 text.
bool
wide_clob(const vexa_type_desc* type, int16_t ctype, const vexa_zone_info* zi)
{
    return type->dtype == 19 && is_char_ctype(ctype) && zi->app_code == kUtf16;
}

// The UTF-16 bytes the rest of a CLOB (n source bytes at src) converts to, or -1.
// It is counted once and then kept as pieces go (vexa_lob_wide_taken): a reader
// with a small buffer would otherwise pay for the whole rest on every call.
int64_t
wide_rest(vexa_lob_info* lob, const vexa_type_desc* type, int16_t ctype, vexa_zone_info* zi,
          const uint8_t* src, uint32_t n)
{
    if (lob->wide_known && lob->wide_src == n) {
        return lob->wide_left;
    }
    int32_t used = 0;
    int64_t wrote = 0, rest = 0;
    lob->wide_known = 0;
    if (vexa_dtype2ctype(type, src, static_cast<int32_t>(n), ctype, nullptr, 0, zi, &used, &wrote,
                         &rest) < 0 ||
        rest < 0) {
        return -1;
    }
    lob->wide_known = 1;
    lob->wide_src = n;
    lob->wide_left = rest;
    return rest;
}

// A CLOB read as BINARY in the hex compatibility mode: the value is one hex text.
bool
hex_clob(const vexa_type_desc* type, int16_t ctype, const vexa_zone_info* zi)
{
    return type->dtype == 19 && ctype == VSQL_C_BINARY && zi->compat_flag != 0;
}

// The length told with a piece (got bytes of it written) or without a buffer.
// A CLOB's length counts the server's text, which says nothing exact of its
// UTF-16 form (a character takes one unit or two): that length is told only
// once every piece has arrived and the bytes kept over can be counted, and is
// otherwise unknown. Other values tell the value's length.
int64_t
reported_len(vexa_lob_info* lob, int16_t ctype, const vexa_type_desc* type, vexa_zone_info* zi,
             int64_t got)
{
    if (hex_clob(type, ctype, zi)) {
        // Two digits a byte; an odd count's first byte stands for one digit.
        return (lob->total_len + 1) / 2;
    }
    if (!wide_clob(type, ctype, zi)) {
        return lob->total_len;
    }
    if (!lob->read_over) {
        return VSQL_NO_TOTAL;
    }
    const int64_t rest = wide_rest(lob, type, ctype, zi, lob->inrow_data, lob->inrow_len);
    return rest < 0 ? static_cast<int64_t>(VSQL_NO_TOTAL) : got + rest;
}

// Converts src into out (room bytes) and reports what went: the converter's
// result, or a negative code.
struct Step {
    int32_t rc = 0;
    int32_t used = 0;
    int64_t wrote = 0;
};

Step
convert(const vexa_type_desc* type, const uint8_t* src, uint32_t n, int16_t ctype, uint8_t* out,
        int64_t room, vexa_zone_info* zi)
{
    Step s;
    int64_t full = 0;
    // UTF-16 pieces need no count of the whole source: wide_rest keeps it.
    s.rc = wide_clob(type, ctype, zi)
               ? vexa_dchr2utf16_piece(src, static_cast<int32_t>(n), type, out, room, zi, &s.used,
                                       &s.wrote, &full)
               : vexa_dtype2ctype(type, src, static_cast<int32_t>(n), ctype, out, room, zi, &s.used,
                                  &s.wrote, &full);
    if (s.used < 0 || static_cast<uint32_t>(s.used) > n) {
        s.used = static_cast<int32_t>(n);
    }
    return s;
}

// An empty value goes through the converter too, so that a character buffer ends
// with its terminator as it does for an empty VARCHAR; nothing else is written.
int32_t
empty_value(const Ctx& cx, const vexa_type_desc* type, int16_t ctype, void* data, int64_t buf_len,
            vexa_zone_info* zi)
{
    if (data == nullptr || buf_len <= 0) {
        return 0;
    }
    zi->svr_side = cx.stmt->rs_side == 1 ? 1 : 0;
    static const uint8_t kNothing = 0;
    const Step s = convert(type, &kNothing, 0, ctype, static_cast<uint8_t*>(data), buf_len, zi);
    if (s.rc < 0) {
        cx.add(s.rc);
        return -1;
    }
    return 0;
}

// Converts a whole value into the object the application's variable holds.
int32_t
whole_into_obj(const Ctx& cx, const vexa_type_desc* type, const uint8_t* src, uint32_t n,
               int16_t ctype, void* data, int64_t buf_len, vexa_zone_info* zi, int64_t* consumed)
{
    zi->svr_side = cx.stmt->rs_side == 1 ? 1 : 0;
    int32_t used = 0;
    int64_t wrote = 0, full = 0;
    int32_t rc = vexa_dtype2ctype(type, src, static_cast<int32_t>(n), ctype, data, buf_len, zi,
                                  &used, &wrote, &full);
    if (rc < 0) {
        cx.add(rc);
        return -1;
    }
    *consumed = n;
    return rc == VEXA_W_SUCCESS ? 0 : 1;
}

}  // namespace

extern "C" {

// The whole value read from the server in GET_DATA pieces, then converted into
// an object. The buffer starts at the header's length and grows when the server
// sends more; a value past what one conversion can take cannot be held.
int32_t
vexa_fill_lob_data_to_obj(vhstmt_t* stmt, vexa_lob_info* lob, int64_t row, int32_t col,
                          int16_t ctype, const vexa_type_desc* type, vexa_zone_info* zi, void* data,
                          int64_t buf_len, int64_t* consumed)
{
    const Ctx cx{stmt, col, row == -1 ? -1 : row + 1};
    *consumed = 0;
    if (lob->read_over) {
        return 100;
    }
    constexpr uint64_t kMax = INT32_MAX;
    uint64_t cap = VEXA_LOB_PIECE_BUF;
    if (lob->total_len > static_cast<int64_t>(cap)) {
        cap = static_cast<uint64_t>(lob->total_len);
    }
    if (cap > kMax) {
        cx.add(VEXA_E_OUT_OF_MEMORY);
        return -1;
    }
    auto* buf = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, cap, __FILE__, __LINE__));
    if (buf == nullptr) {
        cx.add(VEXA_E_OUT_OF_MEMORY);
        return -1;
    }
    uint64_t have = 0;
    uint8_t piece[VEXA_LOB_PIECE_BUF];
    int32_t rc = 0;
    while (!lob->read_over) {
        uint32_t n = 0;
        if (lob_get_data(lob, stmt, stmt->con, &stmt->diag, cx.row, col, 0, VEXA_LOB_GET_DATA_PIECE,
                         piece, sizeof(piece), &n) != 0) {
            rc = -1;
            break;
        }
        if (have + n > cap) {
            uint64_t grown = cap * 2 < have + n ? have + n : cap * 2;
            grown = grown > kMax ? kMax : grown;
            auto* b =
                grown < have + n
                    ? nullptr
                    : static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, grown, __FILE__, __LINE__));
            if (b == nullptr) {
                cx.add(VEXA_E_OUT_OF_MEMORY);
                rc = -1;
                break;
            }
            memcpy(b, buf, have);
            di_free(&vexa_mem_mgmt, buf);
            buf = b;
            cap = grown;
        }
        memcpy(buf + have, piece, n);
        have += n;
        if (n == 0 && !lob->read_over) {
            // A piece with nothing that is not the last would never end.
            cx.add(VEXA_E_COMM_MSG);
            rc = -1;
            break;
        }
    }
    if (rc == 0) {
        rc = whole_into_obj(cx, type, buf, static_cast<uint32_t>(have), ctype, data, buf_len, zi,
                            consumed);
    }
    di_free(&vexa_mem_mgmt, buf);
    return rc;
}

// The prefetched element holds the whole value.
int32_t
vexa_fill_lob_data_to_obj_with_local_rs(vhstmt_t* stmt, const vexa_lob_rs_elmt* elmt,
                                        vexa_lob_info* lob, int64_t row, int32_t col, int16_t ctype,
                                        const vexa_type_desc* type, vexa_zone_info* zi, void* data,
                                        int64_t buf_len, int64_t* consumed)
{
    const Ctx cx{stmt, col, row == -1 || col == -1 ? -1 : row + 1};
    *consumed = 0;
    if (lob->rs_left == 0 && elmt->length != 0) {
        return 100;
    }
    int32_t rc =
        whole_into_obj(cx, type, elmt->data, elmt->length, ctype, data, buf_len, zi, consumed);
    if (rc >= 0) {
        lob->rs_left = 0;
    }
    return rc;
}

void
vexa_lob_wide_taken(vexa_lob_info* lob, uint32_t src_bytes, int64_t wide_bytes)
{
    if (!lob->wide_known) {
        return;
    }
    if (src_bytes > lob->wide_src || wide_bytes > lob->wide_left || wide_bytes < 0) {
        lob->wide_known = 0;
        return;
    }
    lob->wide_src -= src_bytes;
    lob->wide_left -= wide_bytes;
}

int32_t
vexa_fill_lob_data(vhstmt_t* stmt, uint8_t new_lob, vexa_lob_info* lob, int64_t row, int32_t col,
                   int16_t ctype, const vexa_type_desc* type, vexa_zone_info* zi,
                   const uint8_t* head, void* data, int64_t buf_len, int64_t* ind, int64_t* oct_len,
                   int64_t* consumed, int64_t* written)
{
    vhcon_t* con = stmt->con;
    const Ctx cx{stmt, col, row == -1 ? -1 : row + 1};
    *consumed = 0;
    *written = 0;
    if (!lob->valid) {
        // The callers checked the header against the value's length.
        if (vexa_read_outrow_lob_info(con, lob, head, vexa_outrow_head_len(con, head[0], new_lob),
                                      new_lob) < 0) {
            cx.add(VEXA_E_COMM_MSG);
            return -1;
        }
        lob->inrow_len = 0;
        lob->read_over = 0;
        lob->wide_known = 0;
        lob->hex_fetched = 0;
        lob->hex_held = 0;
    }
    if (data == nullptr || buf_len == 0) {
        vexa_set_ind_oct_len(reported_len(lob, ctype, type, zi, 0), 0, ind, oct_len, nullptr);
        cx.add(VEXA_W_STR_TRUNCATED);
        return 1;
    }
    if (vexa_ctype_is_obj(ctype)) {
        int32_t rc = vexa_fill_lob_data_to_obj(stmt, lob, row, col, ctype, type, zi, data, buf_len,
                                               consumed);
        if (rc == 0 || rc == 1) {
            vexa_set_ind_oct_len(8, 8, ind, oct_len, nullptr);
            *written = 8;
        }
        return rc;
    }
    if (lob->total_len == 0) {
        lob->read_over = 1;
        lob->inrow_len = 0;
        if (empty_value(cx, type, ctype, data, buf_len, zi) < 0) {
            return -1;
        }
        vexa_set_ind_oct_len(0, 0, ind, oct_len, nullptr);
        return 0;
    }
    zi->svr_side = stmt->rs_side == 1 ? 1 : 0;
    auto* out = static_cast<uint8_t*>(data);
    int64_t room = buf_len;
    int64_t got = 0;
    int64_t used = 0;
    bool cut = false;
    // The hex text's digits pair from its end: an odd count's first digit alone is
    // the value's first byte. The server cuts its pieces anywhere, and each piece
    // is decoded alone, so a piece whose end leaves an odd number of digits to
    // come holds its last digit back and the next piece starts with it.
    const bool hex = hex_clob(type, ctype, zi);
    uint8_t piece[VEXA_LOB_PIECE_BUF];
    for (;;) {
        if (lob->inrow_len != 0) {
            Step s = convert(type, lob->inrow_data, lob->inrow_len, ctype, out + got, room, zi);
            if (s.rc < 0) {
                cx.add(s.rc);
                return -1;
            }
            cut = s.rc > VEXA_W_SUCCESS;
            const uint32_t rest = lob->inrow_len - static_cast<uint32_t>(s.used);
            if (cut && rest != 0) {
                memmove(lob->inrow_data, lob->inrow_data + s.used, rest);
            }
            vexa_lob_wide_taken(lob, static_cast<uint32_t>(s.used), s.wrote);
            lob->inrow_len = cut ? rest : 0;
            used += s.used;
            room -= s.wrote;
            got += s.wrote;
            if (cut || room <= 0 || (ctype == VSQL_C_NCHAR && room <= 1)) {
                break;
            }
        } else if (lob->read_over) {
            return 100;
        }
        if (lob->read_over) {
            break;
        }
        uint32_t n = 0;
        const uint32_t held = hex && lob->hex_held != 0 ? 1 : 0;
        if (held != 0) {
            piece[0] = lob->hex_carry;
        }
        if (lob_get_data(lob, stmt, con, &stmt->diag, cx.row, col, type->dtype == 19 ? 1 : 0,
                         VEXA_LOB_GET_DATA_PIECE, piece + held, sizeof(piece) - held, &n) != 0) {
            return -1;
        }
        if (n == 0 && !lob->read_over) {
            // A piece with nothing that is not the last would make a reader ask for ever.
            cx.add(VEXA_E_COMM_MSG);
            return -1;
        }
        if (hex) {
            lob->hex_held = 0;
            lob->hex_fetched += n;
            n += held;
            // The last piece decodes what it has: a text shorter or longer than
            // its told length is decoded as it came.
            if (!lob->read_over && n != 0 && (lob->total_len - lob->hex_fetched) % 2 != 0) {
                lob->hex_carry = piece[--n];
                lob->hex_held = 1;
            }
        }
        Step s = convert(type, piece, n, ctype, out + got, room, zi);
        if (s.rc < 0) {
            cx.add(s.rc);
            return -1;
        }
        cut = s.rc > VEXA_W_SUCCESS;
        const uint32_t rest = n - static_cast<uint32_t>(s.used);
        if (cut && rest != 0) {
            memcpy(lob->inrow_data, piece + s.used, rest);
        }
        lob->wide_known = 0;  // what is kept over is a new rest
        lob->inrow_len = cut ? rest : 0;
        used += s.used;
        room -= s.wrote;
        got += s.wrote;
        if (lob->read_over || cut || room <= 0) {
            break;
        }
    }
    *consumed = used;
    *written = got;
    if (lob->read_over && !cut && lob->inrow_len == 0) {
        vexa_set_ind_oct_len(got, got, ind, oct_len, nullptr);
        return 0;
    }
    vexa_set_ind_oct_len(reported_len(lob, ctype, type, zi, got), got, ind, oct_len, nullptr);
    cx.add(VEXA_W_STR_TRUNCATED);
    return 1;
}

int32_t
vexa_fill_lob_data_with_local_rs(vhstmt_t* stmt, uint8_t new_lob, const vexa_lob_rs_elmt* elmt,
                                 vexa_lob_info* lob, int64_t row, int32_t col, int16_t ctype,
                                 const vexa_type_desc* type, vexa_zone_info* zi,
                                 const uint8_t* head, void* data, int64_t buf_len, int64_t* ind,
                                 int64_t* oct_len, int64_t* consumed, int64_t* written)
{
    vhcon_t* con = stmt->con;
    const Ctx cx{stmt, col, row == -1 || col == -1 ? -1 : row + 1};
    *consumed = 0;
    *written = 0;
    if (!lob->valid) {
        if (vexa_read_outrow_lob_info(con, lob, head, vexa_outrow_head_len(con, head[0], new_lob),
                                      new_lob) < 0) {
            cx.add(VEXA_E_COMM_MSG);
            return -1;
        }
        // The element holds the whole value: a header that says otherwise is
        // corrected, so nothing is read past the element.
        if (lob->total_len != static_cast<int64_t>(elmt->length)) {
            lob->total_len = elmt->length;
        }
        lob->rs_left = elmt->length;
        lob->wide_known = 0;
    }
    if ((data == nullptr || buf_len == 0) && !is_char_ctype(ctype)) {
        vexa_set_ind_oct_len(lob->total_len, 0, ind, oct_len, nullptr);
        cx.add(VEXA_W_STR_TRUNCATED);
        return 1;
    }
    lob->read_over = 1;
    if (vexa_ctype_is_obj(ctype)) {
        int32_t rc = vexa_fill_lob_data_to_obj_with_local_rs(stmt, elmt, lob, row, col, ctype, type,
                                                             zi, data, buf_len, consumed);
        if (rc == 0 || rc == 1) {
            vexa_set_ind_oct_len(8, 8, ind, oct_len, nullptr);
            *written = 8;
        }
        return rc;
    }
    if (lob->total_len == 0) {
        if (empty_value(cx, type, ctype, data, buf_len, zi) < 0) {
            return -1;
        }
        vexa_set_ind_oct_len(0, 0, ind, oct_len, nullptr);
        lob->rs_left = 0;
        return 0;
    }
    if (lob->rs_left == 0) {
        return 100;
    }
    zi->svr_side = stmt->rs_side == 1 ? 1 : 0;
    const uint32_t left = lob->rs_left <= elmt->length ? lob->rs_left : elmt->length;
    const uint8_t* src = elmt->data + (elmt->length - left);
    int32_t used = 0;
    int64_t wrote = 0, full = 0;
    int32_t rc = 0;
    if (wide_clob(type, ctype, zi)) {
        // The rest's length is told with every piece; it is counted once.
        const int64_t rest = wide_rest(lob, type, ctype, zi, src, left);
        rc = rest < 0 ? vexa_dtype2ctype(type, src, static_cast<int32_t>(left), ctype, data,
                                         buf_len, zi, &used, &wrote, &full)
                      : vexa_dchr2utf16_piece(src, static_cast<int32_t>(left), type, data, buf_len,
                                              zi, &used, &wrote, &full);
        full = rest < 0 ? full : rest;
    } else {
        rc = vexa_dtype2ctype(type, src, static_cast<int32_t>(left), ctype, data, buf_len, zi,
                              &used, &wrote, &full);
    }
    if (rc < 0) {
        cx.add(rc);
        return -1;
    }
    if (used < 0 || static_cast<uint32_t>(used) > left) {
        used = static_cast<int32_t>(left);
    }
    lob->rs_left = left - static_cast<uint32_t>(used);
    vexa_lob_wide_taken(lob, static_cast<uint32_t>(used), wrote);
    *consumed = used;
    *written = wrote;
    vexa_set_ind_oct_len(full, wrote, ind, oct_len, nullptr);
    if (rc == VEXA_W_STR_TRUNCATED) {
        cx.add(VEXA_W_STR_TRUNCATED);
        return 1;
    }
    return 0;
}

}  // extern "C"

namespace {

const bdta3_colstr&
lob_cell(const bdta3_col* col, uint32_t r)
{
    return static_cast<const bdta3_colstr*>(col->data->values)[vexa_d2c_phys_row(col, r)];
}

int16_t
lob_ctype(const vexa_ad_rec* ar, const vexa_ird_rec* ir)
{
    const int16_t ct = ar->type.concise_type;
    return ct == VEXA_CTYPE_DEFAULT
               ? vexa_dtype_ctype_mapping(ir->col.type.dtype, ir->col.type.scale)
               : ct;
}

}  // namespace

extern "C" {

int32_t
vexa_fill_ard_for_dlob(vhstmt_t* stmt, const vexa_ird_rec* ir, vexa_ad_rec* ar,
                       const bdta3_col* col, uint32_t bi, uint32_t n, const vexa_fill_info* fill,
                       vexa_row_err_info* err)
{
    // The record's LOB info block is the record's own working state.
    auto* rec = const_cast<vexa_ird_rec*>(ir);
    const uint8_t new_lob = vexa_fill_new_lob(stmt);
    const int16_t ctype = lob_ctype(ar, ir);
    auto* base = static_cast<uint8_t*>(fill->data);
    for (uint32_t i = 0; i < n; i++) {
        if (!vexa_check_data_valid(col, bi + i, err, fill->ind, i)) {
            if (fill->written != nullptr) {
                fill->written[i] = 0;
            }
            continue;
        }
        int32_t rc = vexa_fill_lob_info_ready(&rec->col, 1);
        if (rc != VEXA_W_SUCCESS) {
            vexa_set_err_info_code(err, rc, i);
            continue;
        }
        const bdta3_colstr& cell = lob_cell(col, bi + i);
        const auto* head = reinterpret_cast<const uint8_t*>(cell.data);
        const auto len = static_cast<uint32_t>(cell.len < 0 ? 0 : cell.len);
        void* dst = base + static_cast<int64_t>(i) * fill->elem_size;
        int64_t full = 0, wrote = 0;
        if (len >= 1 && (head[0] == 2 || head[0] == 4)) {
            if (len < vexa_outrow_head_len(stmt->con, head[0], new_lob)) {
                vexa_set_err_info_code(err, VEXA_E_COMM_MSG, i);
                continue;
            }
            int64_t consumed = 0;
            rc = vexa_fill_lob_data(stmt, new_lob, rec->col.lob, err->row_base + i, err->column,
                                    ctype, &ir->col.type, &ar->zone, head, dst, fill->elem_size,
                                    &full, nullptr, &consumed, &wrote);
            vexa_set_err_info_code_ex(err, static_cast<int16_t>(rc), i);
        } else {
            const int32_t at =
                len >= 1 ? vexa_read_inrow_lob_info(stmt->con, rec->col.lob, head, len, new_lob)
                         : VEXA_E_COMM_MSG;
            if (at < 0) {
                vexa_set_err_info_code(err, VEXA_E_COMM_MSG, i);
                continue;
            }
            uint32_t data_len = len - static_cast<uint32_t>(at);
            if (rec->col.lob->inrow_len < data_len) {
                data_len = rec->col.lob->inrow_len;
            }
            int32_t used = 0;
            vexa_zone_info* zi = &ar->zone;
            zi->svr_side = stmt->rs_side == 1 ? 1 : 0;
            rc = vexa_dtype2ctype(&ir->col.type, head + at, static_cast<int32_t>(data_len), ctype,
                                  dst, fill->elem_size, zi, &used, &wrote, &full);
            vexa_set_err_info_code(err, rc, i);
        }
        vexa_set_ind_oct_len_ex(full, wrote, fill->ind, fill->oct_len, fill->written, i);
        vexa_reset_lob_info(rec->col.lob);
    }
    return VEXA_W_SUCCESS;
}

int32_t
vexa_dtype2cyte_clob_from_dlob(vhstmt_t* stmt, const vexa_ird_rec* ir, const bdta3_col* col,
                               uint32_t bi, uint32_t n, const vexa_fill_info* fill,
                               vexa_row_err_info* err)
{
    const uint8_t new_lob = vexa_fill_new_lob(stmt);
    auto* base = static_cast<uint8_t*>(fill->data);
    for (uint32_t i = 0; i < n; i++) {
        if (err->row_failed != nullptr && i < err->row_failed_capacity && err->row_failed[i] == 1) {
            continue;
        }
        const bool null =
            col->all_not_null == 0 && col->data->states[vexa_d2c_phys_row(col, bi + i)] == 0;
        if (null && fill->ind == nullptr) {
            vexa_set_err_info_code(err, VEXA_E_INDICATOR, i);
            continue;
        }
        const bdta3_colstr* cell = null ? nullptr : &lob_cell(col, bi + i);
        auto* lob =
            *reinterpret_cast<vhloblctr_t**>(base + static_cast<int64_t>(i) * fill->elem_size);
        const int64_t len = null ? -2 : cell->len;
        const auto* head = null ? nullptr : reinterpret_cast<const uint8_t*>(cell->data);
        if (lob == nullptr ||
            vexa_fill_loblctr_info(lob, len, &ir->col, head, new_lob, vexa_fill_side(stmt)) < 0) {
            vexa_set_err_info_code(err, VEXA_E_DATA_BUFFER, i);
            continue;
        }
        if (null) {
            vexa_set_ind_oct_len_ex(VSQL_NULL_DATA, 0, fill->ind, fill->oct_len, fill->written, i);
        } else {
            vexa_set_ind_oct_len_ex(8, 8, fill->ind, fill->oct_len, fill->written, i);
        }
    }
    return VEXA_W_SUCCESS;
}

int32_t
vexa_fill_outlen_from_dlob(const bdta3_col* col, uint32_t bi, uint32_t n,
                           const vexa_fill_info* fill, vexa_row_err_info* err)
{
    for (uint32_t i = 0; i < n; i++) {
        if (!vexa_check_data_valid(col, bi + i, err, fill->ind, i)) {
            if (fill->written != nullptr) {
                fill->written[i] = 0;
            }
            continue;
        }
        const bdta3_colstr& cell = lob_cell(col, bi + i);
        const auto* head = reinterpret_cast<const uint8_t*>(cell.data);
        const uint32_t need = cell.len >= 1 && head[0] == 4 ? 47 : 13;
        if (cell.len < static_cast<int32_t>(need)) {
            vexa_set_err_info_code(err, VEXA_E_COMM_MSG, i);
            continue;
        }
        const uint64_t len = nblob_data_get_len(head);
        if ((head[0] != 4 && len == 0xFFFFFFFFu) || len > static_cast<uint64_t>(INT64_MAX)) {
            vexa_set_err_info_code(err, VEXA_E_ROW_TOO_LONG, i);
            continue;
        }
        vexa_set_ind_oct_len_ex(static_cast<int64_t>(len), 0, fill->ind, fill->oct_len,
                                fill->written, i);
    }
    return VEXA_W_SUCCESS;
}

}  // extern "C"
