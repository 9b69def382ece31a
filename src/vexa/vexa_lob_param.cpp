// BLOB and CLOB parameter values of more than 16384 bytes: converted whole and
// written to the server in pieces before the row that refers to them goes out,
// with PUT_DATA (2 MiB pieces) below message version 10 and PUT_DATA2 (10 MiB
// pieces, each answer handing back the value's LOB data header) from 10 on.
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_cvt_int.h"
#include "vexa_diag.h"
#include "vexa_execute_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_lob_msg_int.h"
#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "xq/cpu.h"
#include "xq/imem.h"
#include "xq/nstr.h"
#include "xq/ucvt.h"
#include "vexa_msg_codes.h"

namespace {

constexpr uint32_t kPiece = 2097152;
constexpr uint32_t kPiece2 = 10485760;
constexpr uint16_t kCodeLobRef = 0xFFF9;
constexpr uint64_t kLenLimit = 1ull << 31;
// Room for the bytes of an incomplete last character.
constexpr uint32_t kTailRoom = 64;

int32_t
fail(vhstmt_t* stmt, int32_t code, uint16_t param_no, uint64_t row)
{
    vexa_diag_add_rec(&stmt->diag, code, param_no, static_cast<int64_t>(row) + 1, nullptr,
                      stmt->con->lang_id, stmt->con->local_code);
    return -1;
}

// Bytes of whole characters of the server's code page within at most cap bytes
// of data: the piece length, and its characters in *chars.
uint32_t
whole_chars(const vhcon_t* con, const uint8_t* data, uint64_t len, uint32_t cap, uint32_t* chars)
{
    const uint32_t n = len < cap ? static_cast<uint32_t>(len) : cap;
    uint32_t c = 0, bytes = 0;
    xq_get_valid_chars(data, n, static_cast<pg_encoding>(con->svr_code), &c, &bytes);
    *chars = c;
    return bytes;
}

// One piece, one exchange, to the pending request's side (0 when it has none;
// the side the answer came from is then kept for the request).
int32_t
put_piece(vhstmt_t* stmt, int32_t* side, const uint8_t* data, uint32_t len, uint32_t chars,
          uint16_t para_index, uint8_t* head, uint16_t param_no, uint64_t row)
{
    vhcon_t* con = stmt->con;
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return fail(stmt, VEXA_E_OUT_OF_MEMORY, param_no, row);
    }
    int32_t rc = head != nullptr ? vexa_req_put_data2(buf, stmt, data, len, chars, para_index, head)
                                 : vexa_req_put_data(buf, stmt, data, len, chars, para_index);
    if (rc < 0) {
        vexa_release_con_msgbuf(con, buf);
        return fail(stmt, rc, param_no, row);
    }
    buf->svr_side = *side < 0 ? 0 : *side;
    rc = vexa_msg(con, buf);
    if (rc < 0) {
        vexa_release_con_msgbuf(con, buf);
        return fail(stmt, rc, param_no, row);
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    rc = head != nullptr ? vexa_resp_put_data2(&stmt->diag, buf, &cnvt, head)
                         : vexa_resp_nsimple(&stmt->diag, buf, &cnvt);
    if ((rc == 0 || rc == 1) && *side < 0) {
        *side = buf->svr_side;
    }
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

// The bytes of the UTF-16 units in the first n bytes of src that end whole
// characters: an odd last byte, and a high surrogate whose low one has not come
// yet, wait for the next piece.
uint64_t
wide_whole_bytes(const uint8_t* src, uint64_t n)
{
    uint64_t whole = n & ~static_cast<uint64_t>(1);
    if (whole >= 2) {
        const uint16_t last = cpu_read_2bytes(src + whole - 2);
        if (last >= 0xD800 && last <= 0xDBFF) {
            whole -= 2;
        }
    }
    return whole;
}

}  // namespace

extern "C" {

void
vexa_mk_blob_head(uint8_t* head)
{
    memset(head, 0, 29);
    nblob_data_set_out_row_flag(head);
    nblob_data_set_blobid(head, UINT64_MAX);
    nblob_data_set_len(head, 0);
    nblob_data_set_groupid(head, 0xFFFF);
    nblob_data_set_fileid(head, 0xFFFF);
    nblob_data_set_pageno(head, 0xFFFFFFFFu);
}

int32_t
vexa_cnvt_lob_data(vhcon_t* con, const void* data, int64_t len, int16_t ctype, uint8_t** out,
                   const vexa_type_desc* td, vexa_zone_info* zi, uint64_t* out_len,
                   uint64_t* consumed, uint64_t* total)
{
    *out = nullptr;
    *out_len = 0;
    if (len == 0) {
        return VEXA_W_SUCCESS;
    }
    // Computed in 64 bits: a value under 2^31 bytes never wraps the block size.
    // The block holds the largest form the conversion can write: text in a code
    // page other than the server's, UTF-16 text included (one unit becomes up to
    // three bytes of UTF-8), may grow to four times its bytes.
    uint64_t cap = static_cast<uint64_t>(len);
    const bool text = ctype == VSQL_C_NCHAR || ctype == VSQL_C_CHAR || ctype == VSQL_C_WCHAR;
    const int32_t from = ctype == VSQL_C_WCHAR ? PG_UTF16 : zi->app_code;
    if (ctype == VSQL_C_BINARY && td->dtype == 19) {
        cap = 2 * cap + 10;
    } else if (text && td->dtype == 19 &&
               (from != static_cast<int32_t>(con->svr_code) || con->local_code != con->svr_code)) {
        cap = 4 * cap;
    }
    auto* block = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, cap, __FILE__, __LINE__));
    if (block == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    int32_t rc = vexa_ctype2dtype(data, len, ctype, block, cap, td, zi, out_len, consumed, total);
    if (rc < 0) {
        di_free(&vexa_mem_mgmt, block);
        *out_len = 0;
        return rc;
    }
    *out = block;
    return VEXA_W_SUCCESS;
}

int32_t
vexa_put_lob_data(int32_t* side, vhstmt_t* stmt, const uint8_t* data, uint64_t len,
                  uint16_t para_index, int32_t dtype, uint16_t param_no, uint64_t row)
{
    return vexa_put_lob_data2(side, stmt, data, len, para_index, dtype, param_no, row, nullptr);
}

int32_t
vexa_put_lob_data2(int32_t* side, vhstmt_t* stmt, const uint8_t* data, uint64_t len,
                   uint16_t para_index, int32_t dtype, uint16_t param_no, uint64_t row,
                   uint8_t* head)
{
    if (len >= kLenLimit) {
        return fail(stmt, VEXA_E_DATA_LENGTH, param_no, row);
    }
    const uint32_t size = head != nullptr ? kPiece2 : kPiece;
    uint64_t off = 0;
    int32_t rc = 0;
    while (off < len) {
        uint32_t n = 0, chars = 0;
        if (dtype == 12) {
            n = len - off < size ? static_cast<uint32_t>(len - off) : size;
            chars = n;
        } else {
            n = whole_chars(stmt->con, data + off, len - off, size, &chars);
            if (n == 0 || (len - off <= size && n < len - off)) {
                return fail(stmt, VEXA_E_STR_BROKEN, param_no, row);
            }
        }
        rc = put_piece(stmt, side, data + off, n, chars, para_index, head, param_no, row);
        if (rc != 0 && rc != 1) {
            return rc;
        }
        off += n;
    }
    return rc;
}

int32_t
vexa_put_lob_data_to_svr(vhstmt_t* stmt, vhstmt_t* wstmt, vexa_dyn_info* dyn, int16_t ctype,
                         const vexa_type_desc* td, vexa_zone_info* zi, const void* data,
                         int64_t len)
{
    vhcon_t* con = stmt->con;
    const uint16_t param_no = dyn->param_no;
    const uint64_t row = dyn->row;
    const auto* src = static_cast<const uint8_t*>(data);
    uint64_t n = static_cast<uint64_t>(len);
    uint8_t* joined = nullptr;
    if (dyn->used != 0) {
        // The buffered tail goes in front of the piece; the sum is taken in 64
        // bits and must stay a value the server can be sent.
        const uint64_t sum = static_cast<uint64_t>(dyn->used) + n;
        if (sum >= kLenLimit) {
            return fail(wstmt, VEXA_E_DATA_LENGTH, param_no, row);
        }
        joined = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, sum, __FILE__, __LINE__));
        if (joined == nullptr) {
            return fail(wstmt, VEXA_E_BUFFER_NOT_ENOUGH, param_no, row);
        }
        memcpy(joined, dyn->data, dyn->used);
        memcpy(joined + dyn->used, data, static_cast<size_t>(len));
        src = joined;
        n = sum;
    }
    uint64_t whole = n;
    if (ctype == VSQL_C_WCHAR || (ctype != VSQL_C_BINARY && zi->app_code == PG_UTF16)) {
        // UTF-16 text is cut at whole units, a surrogate pair kept together: the
        // local code page says nothing of where its characters end.
        whole = wide_whole_bytes(src, n);
    } else if (ctype != VSQL_C_BINARY) {
        uint32_t chars = 0, bytes = 0;
        xq_get_valid_chars(src, static_cast<uint32_t>(n), static_cast<pg_encoding>(con->local_code),
                           &chars, &bytes);
        whole = bytes;
        // Only the bytes of one cut character may wait for the next piece.
        if (n - whole > 4) {
            di_free(&vexa_mem_mgmt, joined);
            return fail(wstmt, VEXA_E_STR_BROKEN, param_no, row);
        }
    }
    zi->cnvt_option = stmt->cnvt_option;
    uint8_t* conv = nullptr;
    uint64_t conv_len = 0, consumed = 0, total = 0;
    int32_t rc = vexa_cnvt_lob_data(con, src, static_cast<int64_t>(whole), ctype, &conv, td, zi,
                                    &conv_len, &consumed, &total);
    if (rc < 0) {
        di_free(&vexa_mem_mgmt, joined);
        return fail(wstmt, rc, param_no, row);
    }
    // An incomplete last character waits in the buffer for the next piece.
    const uint64_t rest = n - whole;
    if (rest != 0 && (dyn->data == nullptr || dyn->cap < rest)) {
        auto* keep =
            static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, kTailRoom, __FILE__, __LINE__));
        if (keep == nullptr) {
            di_free(&vexa_mem_mgmt, conv);
            di_free(&vexa_mem_mgmt, joined);
            return fail(wstmt, VEXA_E_OUT_OF_MEMORY, param_no, row);
        }
        di_free(&vexa_mem_mgmt, dyn->data);
        dyn->data = keep;
        dyn->cap = kTailRoom;
    }
    if (rest != 0) {
        memmove(dyn->data, src + whole, static_cast<size_t>(rest));
    }
    dyn->used = static_cast<uint32_t>(rest);
    int32_t side = dyn->buf != nullptr ? dyn->buf->svr_side : -1;
    const uint16_t para_index = static_cast<uint16_t>(param_no - 1);
    rc = con->msg_ver >= 10 ? vexa_put_lob_data2(&side, wstmt, conv, conv_len, para_index,
                                                 td->dtype, param_no, row, dyn->lob_head)
                            : vexa_put_lob_data(&side, wstmt, conv, conv_len, para_index, td->dtype,
                                                param_no, row);
    if (dyn->buf != nullptr && dyn->buf->svr_side < 0) {
        dyn->buf->svr_side = side;
    }
    di_free(&vexa_mem_mgmt, conv);
    di_free(&vexa_mem_mgmt, joined);
    return rc;
}

int32_t
vexa_bind_lob_inrow_to_out(vhstmt_t* stmt, msgbuf* buf, int16_t ctype, const vexa_type_desc* td,
                           const void* data, int64_t len, uint16_t param_no, uint64_t row,
                           vexa_zone_info* zone, uint32_t* entry_len)
{
    vhcon_t* con = stmt->con;
    *entry_len = 0;
    stmt->retry_ok = 0;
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
    zone->cnvt_option = stmt->cnvt_option;
    uint8_t* conv = nullptr;
    uint64_t conv_len = 0, consumed = 0, total = 0;
    vexa_set_dynamic_zone_info(zone, con, nullptr);
    int32_t rc =
        vexa_cnvt_lob_data(con, data, len, ctype, &conv, td, zone, &conv_len, &consumed, &total);
    vexa_release_dynamic_zone_info(zone, con);
    if (rc < 0) {
        fail(stmt, rc, param_no, row);
        return 1;
    }
    int32_t side = buf->svr_side;
    const uint16_t para_index = static_cast<uint16_t>(param_no - 1);
    vexa_cnvt_rowbuf* rb = stmt->rowbuf;
    uint8_t* at = rb->data + rb->used;
    if (con->msg_ver >= 10) {
        uint8_t head[29];
        vexa_mk_blob_head(head);
        rc = vexa_put_lob_data2(&side, stmt, conv, conv_len, para_index, td->dtype, param_no, row,
                                head);
        if (rc == 0 || rc == 1) {
            const uint32_t n = head[0] == 4 ? 29u : 21u;
            cpu_write_2bytes(at, kCodeLobRef);
            memcpy(at + 2, head, n);
            *entry_len = n;
        }
    } else {
        rc = vexa_put_lob_data(&side, stmt, conv, conv_len, para_index, td->dtype, param_no, row);
        if (rc == 0 || rc == 1) {
            stmt->svr_lob = 1;
            cpu_write_2bytes(at, 0);
        }
    }
    if (buf->svr_side < 0) {
        buf->svr_side = side;
    }
    di_free(&vexa_mem_mgmt, conv);
    return rc == 0 || rc == 1 ? 0 : 1;
}

}  // extern "C"
