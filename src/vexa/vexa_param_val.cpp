// One parameter value on the wire: which parameters a row carries, length codes,
// NULL, values converted to server form, statement handles, LOB locators and
// long LOB values, encrypted and object values.
#include <string.h>

#include "vexa_diag.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "xq/imem.h"
#include "xq/nstr.h"
#include "xq/ucvt.h"
#include "vexa_cvt_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

extern "C" {

namespace {

// Two-byte values that stand where a value's length would. kCodeLong is followed by a four-byte
// length and then the bytes, so a value in the long form has a prefix of six bytes instead of two.
constexpr uint16_t kCodeNull = 0xFFFE;
constexpr uint16_t kCodeLong = 0xFFFF;
constexpr uint16_t kCodeRset = 4;
constexpr uint16_t kCodeLobRef = 0xFFFB;
constexpr uint16_t kCodeLobEmpty = 0xFFFA;
// Longest output of vexa_build_lob_ctl_data: 27 fixed bytes, a 12-byte row id and 8 closing bytes
// make 47; with the 8-byte row id it is 43. The constant must grow together with that function.
constexpr uint32_t kLobRefMax = 47;
constexpr uint32_t kLobHeadMax = 29;
constexpr uint32_t kFeOutRoom = 0x7FFF;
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
    // The limit is tested first because need is narrowed to 32 bits for the growth call. The loop
    // then measures the free space again after each growth, so success means that need bytes are
    // really free.
    if (need > VEXA_ROWBUF_MAX) {
        return VEXA_E_ROW_TOO_LONG;
    }
    while (static_cast<uint64_t>(rb->capacity - rb->used) < need) {
        int32_t rc = vexa_inc_cnvt_rowbuf(stmt, static_cast<uint32_t>(need));
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
    }
    return VEXA_W_SUCCESS;
}

// Writes without checking, so the caller must have had room_for succeed for at least two bytes.
void
put_code(vhstmt_t* stmt, uint16_t code)
{
    vexa_cnvt_rowbuf* rb = stmt->rowbuf;
    cpu_write_2bytes(rb->data + rb->used, code);
    rb->used += 2;
}

uint32_t
con_svr_version(const vhcon_t* con)
{
    return con->svr[0] != nullptr ? con->svr[0]->key.svr_version_num : 0;
}

// Text of an integer column that the server could not check once encrypted: a
// value with a decimal character would be stored as it stands.
bool
has_decimal_char(const void* val, int64_t len, bool wide, char dec)
{
    const uint8_t* p = static_cast<const uint8_t*>(val);
    if (p == nullptr || len <= 0) {
        return false;
    }
    if (wide) {
        // Compares whole two-byte units: with len 5 the offsets 0 and 2 are looked at and the
        // fifth byte is ignored. A byte search could also match one half of another character.
        for (int64_t i = 0; i + 1 < len; i += 2) {
            if (cpu_read_2bytes(p + i) == static_cast<uint8_t>(dec)) {
                return true;
            }
        }
        return false;
    }
    return memchr(p, dec, static_cast<size_t>(len)) != nullptr;
}

bool
is_int_dtype(int32_t d)
{
    return d == 5 || d == 6 || d == 7 || d == 8;
}

// A bound LOB locator: its reference, its in-row bytes, or the empty-LOB code.
int32_t
put_locator(vhstmt_t* stmt, const vexa_type_desc& td, const vexa_ipd_rec* ir, void* val,
            int64_t* len, uint16_t param_no, uint64_t row, int32_t* status)
{
    // Returns 0 with the bytes appended, 1 with the failure recorded, or 2 with the length set to
    // -1, which sends the caller on to the NULL path.
    vhcon_t* con = stmt->con;
    if (!vexa_dtype_is_lob(td.dtype) || con_svr_version(con) < VEXA_SVR_VER_LOB_HANDLE) {
        return fail_value(stmt, VEXA_E_NOT_CONVERTIBLE, param_no, row, status);
    }
    // The bound value is the address of a handle, not the handle, so it is dereferenced once;
    // vexa_hndl_valid then checks the handle before its other fields are used here.
    vhloblctr_t* lob = val != nullptr ? *static_cast<vhloblctr_t**>(val) : nullptr;
    if (lob == nullptr || !vexa_hndl_valid(lob, 5)) {
        return fail_value(stmt, VEXA_E_DATA_BUFFER, param_no, row, status);
    }
    if (!lob->valid) {
        int32_t rc = room_for(stmt, 2);
        if (rc != VEXA_W_SUCCESS) {
            return fail_value(stmt, rc, param_no, row, status);
        }
        put_code(stmt, con_svr_version(con) >= VEXA_SVR_VER_LOB_EMPTY ? kCodeLobEmpty : 0);
        return 0;
    }
    const vexa_lob_info* li = &lob->info;
    if (li->state == 1) {
        *len = -1;
        return 2;
    }
    if (lob->type.dtype != td.dtype) {
        const bool described = ir != nullptr && ir->described && ir->col.flag == 1;
        return fail_value(stmt, described ? VEXA_E_NOT_CONVERTIBLE : VEXA_E_DATABASE_TYPE, param_no,
                          row, status);
    }
    uint32_t inrow = 0;
    if (li->row_flag == 1) {
        // The reference's length field tells the server how many in-row bytes
        // follow; a locator whose two lengths disagree would shift the row.
        if (li->inrow_len > VEXA_LOB_INROW_MAX || li->total_len < 0 ||
            static_cast<uint64_t>(li->total_len) != li->inrow_len) {
            return fail_value(stmt, VEXA_E_DATA_BUFFER, param_no, row, status);
        }
        inrow = li->inrow_len;
    }
    // The code, the longest reference and the in-row bytes are reserved in one step, before
    // rb->data is read, so no growth can come between the writes below.
    int32_t rc = room_for(stmt, 2 + kLobRefMax + inrow);
    if (rc != VEXA_W_SUCCESS) {
        return fail_value(stmt, rc, param_no, row, status);
    }
    vexa_lob_ref_src src{
        li,
        con->msg_ver,
        {con->rowid_max_hpno, con->rowid_n_bits_epno, con->rowid_n_bits_real, con->rowid_max_epno}};
    vexa_cnvt_rowbuf* rb = stmt->rowbuf;
    uint32_t n = 0;
    // The reference goes in behind the space for the code while used stays put. If the row id
    // cannot be expressed, the row still ends where it did before this parameter.
    if (vexa_build_lob_ctl_data(&src, rb->data + rb->used + 2, &n) != VEXA_W_SUCCESS) {
        return fail_value(stmt, VEXA_E_ROWID_VERSION, param_no, row, status);
    }
    memcpy(rb->data + rb->used + 2 + n, li->inrow_data, inrow);
    cpu_write_2bytes(rb->data + rb->used, kCodeLobRef);
    vexa_add_cnvt_rowbuf(rb, 2 + n + inrow);
    return 0;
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
    // The server's description outranks the declared direction. Result 1 is the one for which
    // vexa_fill_1row_param_low sends nothing; vexa_fill_ipd_info holds the reverse mapping, from 1
    // to 4 and from 2 to 2.
    if (ir->described) {
        return ir->col.param_kind;
    }
    switch (ir->bind_param_type) {
    case 2:
        return 2;
    case 4:
        return 1;
    default:
        return 0;
    }
}

// The server type of a declared SQL type: L the IPD length, P its precision, S its
// scale, LP the interval leading precision.
int32_t
vexa_set_dtype_info(const vexa_ad_rec* ar, const vexa_ipd_rec* ir, vexa_type_desc* td)
{
    // Cleared before any return, so the caller never sees a stale tree; the object case alone sets
    // it again.
    td->comp = nullptr;
    // A parameter whose type nobody declared (not the application, and the server
    // only as not known) takes the default SQL type of its C type: no conversion
    // targets the unknown type itself.
    if (ir == nullptr || (ir->derived == 1 && ir->type.concise_type == 54)) {
        int32_t sql = vexa_ctype_dtype_mapping(ar->type.concise_type);
        if (sql == 54 || sql > 28 || sql < 0) {
            sql = 2;
        }
        int64_t len = 0;
        if (sql <= 2 || sql == 17 || sql == 18) {
            len = ar->type.octet_length > 0 ? ar->type.octet_length : 8188;
        }
        td->dtype = sql;
        td->prec = static_cast<int32_t>(len > 0x7FFFFFFF ? 0x7FFFFFFF : len);
        td->scale = 0;
        return VEXA_W_SUCCESS;
    }
    const vexa_desc_type_info& t = ir->type;
    const auto len = static_cast<int32_t>(t.length > 0x7FFFFFFF ? 0x7FFFFFFF
                                          : t.length < 0        ? 0
                                                                : t.length);
    const int32_t p = t.precision;
    // The interval scale packs three parts: the kind from bit 8 up, the leading precision from bit
    // 4 and the precision in the lowest bits. Type 109 with leading precision 3 and precision 6
    // gives 0x30 + 0x600 + 6 = 0x636.
    const int32_t lp = t.dt_precision * 16;
    auto set = [td](int32_t code, int32_t prec, int32_t scale) {
        td->dtype = code;
        td->prec = prec;
        td->scale = scale;
        return VEXA_W_SUCCESS;
    };
    switch (t.concise_type) {
    case 1:
        return set(0, len, 0);
    case 2:
        return set(2, len, 0);
    case 17:
        return set(17, len, 0);
    case 18:
        return set(18, len, 0);
    case 3:
        return set(3, 1, 0);
    case 5:
        return set(5, 4, 0);
    case 6:
        return set(6, 2, 0);
    case 7:
        return set(7, 4, 0);
    case 8:
        return set(8, 8, 0);
    case 9:
        return set(9, p, t.scale);
    case 10:
        return set(10, 4, 0);
    case 11:
        return set(11, 8, 0);
    case 12:
        return set(12, 0x7FFFFFFF, 0);
    case 13:
        return set(13, 1, 0);
    case 14:
        return set(14, 3, 0);
    case 15:
        return set(15, 5, p);
    case 16:
        // A precision above 6 needs a type of its own with one byte more: precision 6 gives type
        // 16 with 8 bytes, precision 9 gives type 26 with 9.
        return p <= 6 ? set(16, 8, p) : set(26, 9, p);
    case 19:
        return set(19, 0x7FFFFFFF, 0);
    case 22:
        return set(22, 7, p);
    case 23:
        return p <= 6 ? set(23, 10, p) : set(27, 11, p);
    case 24:
    case 25:
    case 26:
    case 27: {
        static const int32_t kObjCode[4] = {119, 121, 117, 122};
        const void* od = ar != nullptr ? ar->zone.obj_desc : nullptr;
        // The descriptor comes from the application: only a live object
        // descriptor is read.
        if (od == nullptr || !vexa_hndl_valid(od, VSQL_HANDLE_OBJDESC)) {
            return VEXA_E_OBJ_DESC_UNASSIGNED;
        }
        set(kObjCode[t.concise_type - 24], len, 0);
        // The part below the descriptor's type is read by that type's code, so the
        // code comes with it (a collection class is bound as an ARRAY).
        const vexa_type_desc* ot = static_cast<const vhobjdesc_t*>(od)->type;
        td->comp = nullptr;
        // The tree is only pointed to, not copied, so the application's descriptor must stay alive
        // while td is in use. prec keeps the length set above.
        if (ot != nullptr && ot->comp != nullptr && vexa_dtype_is_obj(ot)) {
            td->dtype = ot->dtype;
            td->scale = ot->scale;
            td->comp = ot->comp;
        }
        return VEXA_W_SUCCESS;
    }
    case 28:
        return set(28, 12, 0);
    case 54:
        return set(54, 32767, 0);
    case 100:
        return set(20, 12, lp);
    case 101:
        return set(20, 12, lp + 0x200);
    case 106:
        return set(20, 12, lp + 0x100);
    case 102:
        return set(21, 24, lp + 0x300);
    case 107:
        return set(21, 24, lp + 0x400);
    case 108:
        return set(21, 24, lp + 0x500);
    case 109:
        return set(21, 24, lp + 0x600 + p);
    case 103:
        return set(21, 24, lp + 0x700);
    case 110:
        return set(21, 24, lp + 0x800);
    case 111:
        return set(21, 24, lp + 0x900 + p);
    case 104:
        return set(21, 24, lp + 0xA00);
    case 112:
        return set(21, 24, lp + 0xB00 + p);
    case 105:
        return set(21, 24, lp + 0xC00 + p);
    case 119:
        return set(120, len, 0);
    case 1000:
        return set(2, 512, 6);
    // The binding checks admit no other code; a record filled some other way goes
    // as a type the server resolves rather than with unset fields.
    default:
        return set(54, 32767, 0);
    }
}

int32_t
vexa_build_lob_ctl_data(const vexa_lob_ref_src* src, uint8_t* dst, uint32_t* out_len)
{
    // Writes 27 fixed bytes, the row id and 8 closing bytes at dst without a size check, so the
    // caller must provide 47 bytes. out_len is set only on success.
    const vexa_lob_info* li = src->info;
    // Row flags other than 1 and 2 are sent as 4. Flag 1 alone carries a real length, which
    // put_locator has already matched with the in-row bytes; the others send all ones.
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
    // Up to message version 8 the row id is packed into 8 bytes, a step that can fail; later
    // versions take its 12 bytes unchanged.
    if (src->msg_ver <= 8) {
        uint64_t old = 0;
        const uint32_t* rp = src->rowid_parts;
        if (xqrd_bin_to_old_rowid(static_cast<uint16_t>(rp[1]), static_cast<uint16_t>(rp[2]), rp[0],
                                  rp[3], li->rowid, &old) != 0) {
            return VEXA_E_ROWID_VERSION;
        }
        cpu_write_lint64(dst + pos, old);
        pos += 8;
    } else {
        memcpy(dst + pos, li->rowid, 12);
        pos += 12;
    }
    cpu_write_lint64(dst + pos, flag == 4 ? ~0ull : 0);
    pos += 8;
    *out_len = pos;
    return VEXA_W_SUCCESS;
}

// The value writer calls both steps through these variables, so whatever they point to at that
// moment is used for all statements; they must never be null.
vexa_lob_apart_fn vexa_param_lob_apart = vexa_bind_lob_inrow_to_out;
vexa_fenc_encrypt_fn vexa_param_fenc_encrypt = vexa_fenc_encrypt;

// Settles direction, server type, C type, address and length of one parameter in one row, then
// leaves the bytes to vexa_fill_param_value. Its own results are 0 when the value is written or
// none is to be sent, 1 for a failed value, 99 when the data comes later and -1 if dyn cannot be
// created.
int32_t
vexa_fill_1row_param_low(vhstmt_t* stmt, msgbuf* buf, vhdesc_t* apd, vhdesc_t* ipd, vexa_ad_rec* ar,
                         vexa_ipd_rec* ir, uint16_t param_no, uint64_t row, uint64_t row_offset,
                         int64_t bind_offset, int32_t* status)
{
    (void)ipd;
    *status = VEXA_W_SUCCESS;
    const int32_t dir = ir != nullptr ? vexa_ipd_wire_dir(ir) : 0;
    const int16_t sql = ir != nullptr ? ir->type.type : 0;
    // An output-only parameter adds no bytes to the row. Result sets are decided by the next test
    // instead, which also lets an unbound one pass without an error.
    if (dir == 1 && sql != VSQL_RSET) {
        return 0;
    }
    if (sql == VSQL_RSET && (ar == nullptr || !ar->bound || (ir->bind_param_type == 4))) {
        return 0;
    }
    if (ar == nullptr || !ar->bound) {
        // An input without a binding has no value to send; sending NULL instead
        // would store what the application never gave.
        return fail_value(stmt, VEXA_E_DATA_BUFFER, param_no, row, status);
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
    const bool wide = ctype == VSQL_C_NCHAR && ar->zone.app_code == kWideCodePage;
    // Without a data pointer a fixed-length C type must be NULL (-1); a variable one may also be
    // empty (0). Any other length would promise bytes that are not there.
    if (val == nullptr && !vexa_is_need_data_len(len)) {
        bool fix = vexa_ctype_is_fix_len(ctype) != 0;
        if ((fix && len != -1) || (!fix && len != 0 && len != -1)) {
            return fail_value(stmt, VEXA_E_DATA_BUFFER, param_no, row, status);
        }
    }
    if (wide && len > 0 && (len & 1) != 0) {
        len--;
    }
    if (ctype == VSQL_C_LOB_HANDLE && len != -1) {
        int32_t rc = put_locator(stmt, td, ir, val, &len, param_no, row, status);
        // Result 2 means that len is now -1; the value then passes on as an ordinary NULL.
        if (rc != 2) {
            return rc;
        }
    }
    // The value is to be supplied later. Nothing goes into the row; dyn remembers the row,
    // parameter and buffer to resume with, and 99 tells the caller.
    if (vexa_is_need_data_len(len)) {
        if (vexa_create_stmt_dyn_info(stmt) < 0) {
            return -1;
        }
        vexa_dyn_info* dyn = stmt->dyn;
        dyn->pending = 1;
        dyn->ready = 1;
        dyn->row = row;
        dyn->row_offset = row_offset;
        dyn->param_no = param_no;
        dyn->buf = buf;
        return 99;
    }
    return vexa_fill_param_value(stmt, buf, ar, ir, &td, static_cast<int16_t>(ctype), val, len,
                                 param_no, row, status);
}

// Takes the outcome of the first phase as arguments, so it does not depend on how value and length
// were obtained. An ordinary value is counted into the row only after conversion and encryption
// have succeeded, so a failed one leaves used unchanged.
int32_t
vexa_fill_param_value(vhstmt_t* stmt, msgbuf* buf, vexa_ad_rec* ar, vexa_ipd_rec* ir,
                      const vexa_type_desc* tdp, int16_t ctype_in, void* val, int64_t len,
                      uint16_t param_no, uint64_t row, int32_t* status)
{
    vhcon_t* con = stmt->con;
    *status = VEXA_W_SUCCESS;
    vexa_type_desc td = *tdp;
    const int32_t ctype = ctype_in;
    const bool wide = ctype == VSQL_C_NCHAR && ar->zone.app_code == kWideCodePage;
    if (len == -3 && is_var_ctype(ctype) && val != nullptr) {
        if (wide) {
            const uint8_t* p = static_cast<const uint8_t*>(val);
            int64_t n = 0;
            // Both bytes of a unit must be zero to end the text, and the terminator is not
            // counted: 41 00 42 00 00 00 gives 4.
            while (p[n] != 0 || p[n + 1] != 0) {
                n += 2;
            }
            len = n;
        } else {
            len = static_cast<int64_t>(strlen(static_cast<const char*>(val)));
        }
    } else if (len == -5) {
        return fail_value(stmt, VEXA_E_DEFAULT_PARAM, param_no, row, status);
    }
    // Long LOB values leave the ordinary path here and are handed to vexa_param_lob_apart, which
    // gets the zone and reports how many bytes it put behind the code.
    if (len > VEXA_LOB_INROW_LIMIT && vexa_dtype_is_lob(td.dtype)) {
        if (len > 0x7FFFFFFF) {
            return fail_value(stmt, VEXA_E_LOB_TOO_LONG, param_no, row, status);
        }
        int64_t n = len;
        if (ctype == VSQL_C_NCHAR) {
            // Only whole characters go to the server; a cut one at the end stays out.
            uint32_t bytes = 0;
            xq_get_valid_chars(val, static_cast<uint32_t>(len),
                               static_cast<pg_encoding>(ar->zone.app_code), nullptr, &bytes);
            n = bytes;
        }
        int32_t rc = room_for(stmt, 2 + kLobHeadMax);
        if (rc != VEXA_W_SUCCESS) {
            return fail_value(stmt, rc, param_no, row, status);
        }
        uint32_t wrote = 0;
        ar->zone.cnvt_option = stmt->cnvt_option;
        rc = vexa_param_lob_apart(stmt, buf, static_cast<int16_t>(ctype), &td, val, n, param_no,
                                  row, &ar->zone, &wrote);
        if (rc == 0) {
            vexa_add_cnvt_rowbuf(stmt->rowbuf, 2 + wrote);
        }
        return rc;
    }
    if (len == -1) {
        int32_t rc = room_for(stmt, 2);
        if (rc != VEXA_W_SUCCESS) {
            return fail_value(stmt, rc, param_no, row, status);
        }
        put_code(stmt, kCodeNull);
        return 0;
    }
    if (ctype == VSQL_C_RSET) {
        vhstmt_t* other = val != nullptr ? *static_cast<vhstmt_t**>(val) : nullptr;
        if (other == nullptr || !vexa_hndl_valid(other, 3) || !other->svr_stmt ||
            con->standby_sess) {
            return fail_value(stmt, VEXA_E_DATA_BUFFER, param_no, row, status);
        }
        int32_t rc = room_for(stmt, 6);
        if (rc != VEXA_W_SUCCESS) {
            return fail_value(stmt, rc, param_no, row, status);
        }
        // The code 4 doubles as the length of the four-byte statement id behind it, six bytes in
        // all.
        put_code(stmt, kCodeRset);
        vexa_cnvt_rowbuf* rb = stmt->rowbuf;
        cpu_write_4bytes(rb->data + rb->used, vexa_stmt_get_stmtid(other, 0));
        vexa_add_cnvt_rowbuf(rb, 4);
        return 0;
    }
    const bool fenc = ir != nullptr && ir->col.fenc_flag != 0;
    if (fenc && (!con->fe_mode || ir->col.fenc == nullptr)) {
        vexa_prep_diag(stmt, VEXA_E_FE_MODE_REQUIRED, param_no, static_cast<int64_t>(row) + 1);
        *status = VEXA_E_FE_MODE_REQUIRED;
        return -1;
    }
    // Room for the value in its longest server form (text may grow fourfold in a
    // code-page conversion), the long prefix and its u32 length.
    uint64_t want = 6 + (len > 0 ? static_cast<uint64_t>(len) * 4 : 0) + 64;
    // A value of 1000 bytes asks for 6 + 4000 + 64 = 4070; small requests are raised to the spare
    // size.
    if (want < VEXA_ROWBUF_SPARE) {
        want = VEXA_ROWBUF_SPARE;
    }
    int32_t rc = room_for(stmt, want);
    if (rc != VEXA_W_SUCCESS) {
        return fail_value(stmt, rc, param_no, row, status);
    }
    vexa_cnvt_rowbuf* rb = stmt->rowbuf;
    // The zone is set up for this one value and released on both ways out, after the conversion or
    // when growing fails. A return added in between would need its own release.
    vexa_set_dynamic_zone_info(&ar->zone, con, ar);
    ar->zone.cnvt_option = stmt->cnvt_option;
    // Taken while the zone is set up, because the check for encrypted integers runs after its
    // release.
    const char dec = ar->zone.num_chars[0];
    // The value is first written behind a two-byte length. room holds back six bytes, not two, so
    // that the value can still move up by four if it needs the long form.
    uint8_t* dst = rb->data + rb->used + 2;
    uint64_t room = rb->capacity - rb->used - 6;
    uint64_t written = 0;
    bool long_form = false;
    rc = vexa_ctype2dtype(val, len, static_cast<int16_t>(ctype), dst, room, &td, &ar->zone,
                          &written, nullptr, nullptr);
    // Only object values are tried again. dst and room are worked out anew after each growth, and
    // the value now starts at offset 6, so it needs no move later.
    while (rc == VEXA_W_BUF_NOT_ENOUGH && vexa_dtype_is_obj(&td)) {
        // An object value tells in its context how much room it needs; it is
        // converted again behind the long form's prefix.
        uint32_t need = ar->zone.need_len > 0 ? static_cast<uint32_t>(ar->zone.need_len) : 0;
        int32_t grc = vexa_inc_cnvt_rowbuf(stmt, need);
        if (grc != VEXA_W_SUCCESS) {
            vexa_release_dynamic_zone_info(&ar->zone, con);
            vexa_prep_diag(stmt, grc, param_no, static_cast<int64_t>(row) + 1);
            *status = grc;
            return -1;
        }
        dst = rb->data + rb->used + 6;
        room = rb->capacity - rb->used - 6;
        long_form = true;
        rc = vexa_ctype2dtype(val, len, static_cast<int16_t>(ctype), dst, room, &td, &ar->zone,
                              &written, nullptr, nullptr);
    }
    vexa_release_dynamic_zone_info(&ar->zone, con);
    if (fenc && rc >= 0 && rc != VEXA_CODE_EMPTY_CAST) {
        // The server cannot check an encrypted value: what a plain column would
        // refuse or round is refused here.
        if (rc == VEXA_W_LOST_SCALE) {
            rc = VEXA_E_CONVERT_FAILURE;
        } else if ((ctype == VSQL_C_NCHAR || ctype == VSQL_C_CHAR) && is_int_dtype(td.dtype) &&
                   has_decimal_char(val, len, wide, dec)) {
            rc = VEXA_E_CONVERT_FAILURE;
        }
    }
    if (rc < 0) {
        return fail_value(stmt, rc, param_no, row, status);
    }
    if (rc != VEXA_W_SUCCESS && rc != VEXA_CODE_EMPTY_CAST) {
        vexa_diag_add_rec(&stmt->diag, rc, param_no, static_cast<int64_t>(row) + 1, nullptr,
                          con->lang_id, con->local_code);
    }
    if (rc == VEXA_CODE_EMPTY_CAST) {
        put_code(stmt, kCodeNull);
        return 0;
    }
    if (fenc) {
        uint8_t* out =
            static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, kFeOutRoom + 1, __FILE__, __LINE__));
        if (out == nullptr) {
            return fail_value(stmt, VEXA_EC_OUT_OF_MEMORY, param_no, row, status);
        }
        uint32_t out_len = 0;
        int32_t erc = vexa_param_fenc_encrypt(stmt, dst, static_cast<uint32_t>(written),
                                              static_cast<const vexa_desc_fenc*>(ir->col.fenc),
                                              td.dtype, out, &out_len);
        // The second limit leaves the four bytes for a later move to the long form, just as room
        // does for the conversion.
        if (erc >= 0 && (out_len > kFeOutRoom || out_len > rb->capacity - rb->used - 6)) {
            erc = VEXA_E_FE_OVERFLOW;
        }
        if (erc < 0) {
            di_free(&vexa_mem_mgmt, out);
            return fail_value(stmt, erc, param_no, row, status);
        }
        memcpy(dst, out, out_len);
        di_free(&vexa_mem_mgmt, out);
        written = out_len;
    }
    if (long_form) {
        cpu_write_2bytes(rb->data + rb->used, kCodeLong);
        cpu_write_4bytes(rb->data + rb->used + 2, static_cast<uint32_t>(written));
        vexa_add_cnvt_rowbuf(rb, static_cast<uint32_t>(6 + written));
    } else if (written > kShortMax) {
        // 65528 bytes still fit the short form, 65529 do not. The value moves up by four to make
        // way for the length; the areas overlap, so memcpy would not do.
        memmove(dst + 4, dst, written);
        cpu_write_2bytes(rb->data + rb->used, kCodeLong);
        cpu_write_4bytes(rb->data + rb->used + 2, static_cast<uint32_t>(written));
        vexa_add_cnvt_rowbuf(rb, static_cast<uint32_t>(6 + written));
    } else {
        cpu_write_2bytes(rb->data + rb->used, static_cast<uint16_t>(written));
        vexa_add_cnvt_rowbuf(rb, static_cast<uint32_t>(2 + written));
    }
    return 0;
}

}  // extern "C"
