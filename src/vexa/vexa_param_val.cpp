// One parameter value on the wire: which parameters a row carries, length codes,
// NULL, values converted to server form, statement handles, LOB references.
#include <string.h>

#include "vexa_diag.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "xq/imem.h"
#include "xq/vexa_cvt.h"
#include "xqvexa.h"

extern "C" {

namespace {

constexpr int32_t kOk = 70000;
constexpr int32_t kBadBuffer = -70001;
constexpr int32_t kNotConvertible = -70008;
constexpr int32_t kBadDefault = -70078;
constexpr int32_t kRowidMismatch = -70100;
constexpr int32_t kLobTooLong = -70113;
constexpr int32_t kFeRequired = -70112;
constexpr uint16_t kCodeNull = 0xFFFE;
constexpr uint16_t kCodeLong = 0xFFFF;
constexpr uint16_t kCodeRset = 4;
// Lengths from 0xFFF9 up would read as the special codes; they take the long form.
constexpr uint64_t kShortMax = 0xFFF8;
constexpr int32_t kWideCodePage = 12;

// Records a failed value on the statement and in the status out.
int32_t
fail_value(vhstmt_t* stmt, int32_t code, uint16_t param_no, uint64_t row, int32_t* status)
{
    vexa_prep_diag(stmt, code, param_no, static_cast<int64_t>(row) + 1);
    *status = code;
    return 1;
}

// Makes room for need more bytes after the used ones.
int32_t
room_for(vhstmt_t* stmt, uint64_t need)
{
    vexa_cnvt_rowbuf* rb = stmt->rowbuf;
    if (need > VEXA_ROWBUF_MAX) {
        return -70060;
    }
    while (static_cast<uint64_t>(rb->capacity - rb->used) < need) {
        int32_t rc = vexa_inc_cnvt_rowbuf(stmt, static_cast<uint32_t>(need));
        if (rc != kOk) {
            return rc;
        }
    }
    return kOk;
}

void
put_code(vhstmt_t* stmt, uint16_t code)
{
    vexa_cnvt_rowbuf* rb = stmt->rowbuf;
    cpu_write_2bytes(rb->data + rb->used, code);
    rb->used += 2;
}

bool
is_var_ctype(int32_t c)
{
    return c == VSQL_C_NCHAR || c == 12 || c == VEXA_CTYPE_DEFAULT || c == VSQL_C_CHAR;
}

}  // namespace

int32_t
vexa_ipd_wire_dir(const vexa_ipd_rec* ir)
{
    if (ir->described) {
        return ir->col.param_kind;
    }
    switch (ir->bind_param_type) {
    case 2: return 2;
    case 4: return 1;
    default: return 0;
    }
}

int32_t
vexa_set_dtype_info(const vexa_ad_rec* ar, const vexa_ipd_rec* ir, vexa_type_desc* td)
{
    td->comp = nullptr;
    td->scale = 0;
    int32_t sql = 54;
    int64_t len = 0;
    if (ir != nullptr && ir->derived == 0) {
        sql = ir->type.concise_type;
        len = ir->type.length;
        td->scale = ir->type.scale;
        if (sql == 9) {
            len = ir->type.precision;
        }
    }
    if (sql == 54 || sql > 28 || sql < 0) {
        sql = vexa_ctype_dtype_mapping(ar->type.concise_type);
    }
    if (sql == 54 || sql > 28 || sql < 0) {
        sql = 2;
    }
    if (len <= 0) {
        switch (sql) {
        case 0: case 1: case 2: case 17: case 18:
            len = ar->type.octet_length > 0 ? ar->type.octet_length : 8188;
            break;
        case 9:
            len = 0;
            break;
        default:
            len = 0;
            break;
        }
    }
    td->dtype = sql;
    td->prec = static_cast<int32_t>(len > 0x7FFFFFFF ? 0x7FFFFFFF : len);
    return kOk;
}

int32_t
vexa_build_lob_ctl_data(const vexa_lob_ref_src* src, uint8_t* dst, uint32_t* out_len)
{
    const vexa_lob_info* li = src->info;
    uint8_t flag = li->row_flag == 1 || li->row_flag == 2 ? li->row_flag : 4;
    cpu_write_1byte(dst, flag);
    cpu_write_lint64(dst + 1, static_cast<uint64_t>(li->blob_id));
    cpu_write_4bytes(dst + 9, flag == 1 ? static_cast<uint32_t>(li->total_len) : 0xFFFFFFFFu);
    cpu_write_2bytes(dst + 13, li->group_id);
    cpu_write_2bytes(dst + 15, li->file_id);
    cpu_write_4bytes(dst + 17, li->page_no);
    cpu_write_4bytes(dst + 21, li->table_id);
    cpu_write_2bytes(dst + 25, li->col_id);
    uint32_t pos = 27;
    if (src->msg_ver <= 8) {
        // The old form holds the row id's parts in 8 bytes; a row id whose leading
        // part does not fit it has no old form.
        const uint8_t* r = li->rowid;
        if (r[0] != 0 || r[1] != 0 || r[2] != 0 || r[3] != 0) {
            return kRowidMismatch;
        }
        memcpy(dst + pos, r + 4, 8);
        pos += 8;
    } else {
        memcpy(dst + pos, li->rowid, 12);
        pos += 12;
    }
    cpu_write_lint64(dst + pos, flag == 4 ? ~0ull : 0);
    pos += 8;
    *out_len = pos;
    return kOk;
}

int32_t
vexa_fill_1row_param_low(vhstmt_t* stmt, msgbuf* buf, vhdesc_t* apd, vhdesc_t* ipd,
                         vexa_ad_rec* ar, vexa_ipd_rec* ir, uint16_t param_no, uint64_t row,
                         uint64_t row_offset, int64_t bind_offset, int32_t* status)
{
    (void)ipd;
    vhcon_t* con = stmt->con;
    *status = kOk;
    const int32_t dir = ir != nullptr ? vexa_ipd_wire_dir(ir) : 0;
    const int16_t sql = ir != nullptr ? ir->type.type : 0;
    if (dir == 1 && sql != VSQL_RSET) {
        return 0;
    }
    if (sql == VSQL_RSET && (ar == nullptr || !ar->bound || (ir->bind_param_type == 4))) {
        return 0;
    }
    if (ar == nullptr || !ar->bound) {
        // An input without a binding has no value to send; sending NULL instead
        // would store what the application never gave.
        return fail_value(stmt, kBadBuffer, param_no, row, status);
    }
    vexa_type_desc td;
    if (ir != nullptr && ir->described && ir->col.flag == 1) {
        td = ir->col.type;
    } else {
        int32_t rc = vexa_set_dtype_info(ar, ir, &td);
        if (rc < 0) {
            return fail_value(stmt, rc, param_no, row, status);
        }
    }
    const uint64_t r = row_offset + row;
    void* val = nullptr;
    int64_t len = 0;
    vexa_get_nth_row_ad_data(ar, apd->bind_type, apd->ind_bind_type, r, bind_offset, &val, &len);
    int32_t ctype = ar->type.concise_type;
    if (ctype == VEXA_CTYPE_DEFAULT) {
        ctype = vexa_dtype_ctype_mapping(td.dtype, td.scale);
    }
    const bool wide = ctype == VSQL_C_NCHAR && ar->zone.code.local_code == kWideCodePage;
    if (val == nullptr && !vexa_is_need_data_len(len)) {
        bool fix = vexa_ctype_is_fix_len(ctype) != 0;
        if ((fix && len != -1) || (!fix && len != 0 && len != -1)) {
            return fail_value(stmt, kBadBuffer, param_no, row, status);
        }
    }
    if (wide && len > 0 && (len & 1) != 0) {
        len--;
    }
    if (ctype == VSQL_C_LOB_HANDLE && len != -1) {
        // Locators carry their LOB state with the LOB work; until then no locator
        // can be put into a row.
        if (!vexa_dtype_is_lob(td.dtype) || (con->svr[0] != nullptr &&
                                             con->svr[0]->key.svr_version_num <
                                                 VEXA_SVR_VER_LOB_HANDLE)) {
            return fail_value(stmt, kNotConvertible, param_no, row, status);
        }
        if (val == nullptr || !vexa_hndl_valid(*static_cast<void**>(val), 5)) {
            return fail_value(stmt, kBadBuffer, param_no, row, status);
        }
        return fail_value(stmt, kNotConvertible, param_no, row, status);
    }
    if (vexa_is_need_data_len(len)) {
        if (stmt->dyn == nullptr) {
            stmt->dyn = static_cast<vexa_dyn_info*>(
                di_malloc(&vexa_mem_mgmt, sizeof(vexa_dyn_info), __FILE__, __LINE__));
            if (stmt->dyn == nullptr) {
                vexa_prep_diag(stmt, VEXA_EC_OUT_OF_MEMORY, param_no,
                               static_cast<int64_t>(row) + 1);
                return -1;
            }
        }
        memset(stmt->dyn, 0, sizeof(*stmt->dyn));
        stmt->dyn->pending = 1;
        stmt->dyn->row = row;
        stmt->dyn->row_offset = row_offset;
        stmt->dyn->param_no = param_no;
        stmt->dyn->buf = buf;
        return 99;
    }
    if (len == -3 && is_var_ctype(ctype) && val != nullptr) {
        if (wide) {
            const uint8_t* p = static_cast<const uint8_t*>(val);
            int64_t n = 0;
            while (p[n] != 0 || p[n + 1] != 0) {
                n += 2;
            }
            len = n;
        } else {
            len = static_cast<int64_t>(strlen(static_cast<const char*>(val)));
        }
    } else if (len == -5) {
        return fail_value(stmt, kBadDefault, param_no, row, status);
    }
    if (len > VEXA_LOB_INROW_LIMIT && vexa_dtype_is_lob(td.dtype) && len > 0x7FFFFFFF) {
        return fail_value(stmt, kLobTooLong, param_no, row, status);
    }
    if (len == -1) {
        put_code(stmt, kCodeNull);
        return 0;
    }
    if (ctype == VSQL_C_RSET) {
        vhstmt_t* other = val != nullptr ? *static_cast<vhstmt_t**>(val) : nullptr;
        if (other == nullptr || !vexa_hndl_valid(other, 3) || !other->svr_stmt ||
            con->standby_sess) {
            return fail_value(stmt, kBadBuffer, param_no, row, status);
        }
        put_code(stmt, kCodeRset);
        vexa_cnvt_rowbuf* rb = stmt->rowbuf;
        cpu_write_4bytes(rb->data + rb->used, vexa_stmt_get_stmtid(other, 0));
        rb->used += 4;
        return 0;
    }
    if (ir != nullptr && ir->col.fenc_flag && !con->fe_mode) {
        vexa_prep_diag(stmt, kFeRequired, param_no, static_cast<int64_t>(row) + 1);
        *status = kFeRequired;
        return -1;
    }
    if (ir != nullptr && ir->col.fenc_flag) {
        // Encrypting a value belongs to the column-encryption work.
        return fail_value(stmt, kNotConvertible, param_no, row, status);
    }
    // Room for the value in its longest server form (text may grow fourfold in a
    // code-page conversion), the long prefix and its u32 length.
    uint64_t want = 6 + (len > 0 ? static_cast<uint64_t>(len) * 4 : 0) + 64;
    if (want < VEXA_ROWBUF_SPARE) {
        want = VEXA_ROWBUF_SPARE;
    }
    int32_t rc = room_for(stmt, want);
    if (rc != kOk) {
        return fail_value(stmt, rc, param_no, row, status);
    }
    vexa_cnvt_rowbuf* rb = stmt->rowbuf;
    vexa_set_dynamic_zone_info(&ar->zone, con, ar);
    uint8_t* dst = rb->data + rb->used + 2;
    uint64_t room = rb->capacity - rb->used - 6;
    uint64_t written = 0;
    rc = vexa_ctype2dtype(val, len, static_cast<int16_t>(ctype), dst, room, &td, &ar->zone,
                          &written, nullptr, nullptr);
    vexa_release_dynamic_zone_info(&ar->zone, con);
    if (rc < 0) {
        return fail_value(stmt, rc, param_no, row, status);
    }
    if (rc != kOk && rc != VEXA_CODE_EMPTY_CAST) {
        vexa_diag_add_rec(&stmt->diag, rc, param_no, static_cast<int64_t>(row) + 1, nullptr,
                          con->lang_id, con->local_code);
    }
    if (rc == VEXA_CODE_EMPTY_CAST) {
        put_code(stmt, kCodeNull);
        return 0;
    }
    if (written > kShortMax) {
        memmove(dst + 4, dst, written);
        cpu_write_2bytes(rb->data + rb->used, kCodeLong);
        cpu_write_4bytes(rb->data + rb->used + 2, static_cast<uint32_t>(written));
        rb->used += static_cast<uint32_t>(6 + written);
    } else {
        cpu_write_2bytes(rb->data + rb->used, static_cast<uint16_t>(written));
        rb->used += static_cast<uint32_t>(2 + written);
    }
    return 0;
}

}  // extern "C"
