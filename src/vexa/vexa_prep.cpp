// PREPARE: the request, its answer, and the column and parameter descriptions that
// fill the statement's implementation descriptors.
#include <string.h>

#include "vexa_diag.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "vexa_lob_msg_int.h"
#include "vexa_obj_int.h"
#include "vexa_stmt_int.h"
#include "xq/imem.h"
#include "vexa_msg_codes.h"

extern "C" {

namespace {

// The work area is sized at four bytes per input byte, so texts up to 512 bytes fit the 2048 bytes
// on the stack; the two constants must keep that ratio.
constexpr uint32_t kSqlWorkInline = 2048;
constexpr uint32_t kSqlConvertLong = 512;

// Reads one name of n bytes (n at most 128) converted by the answer mode.
void
copy_name(const vexa_cnvt_info* cnvt, const uint8_t* src, uint16_t n, char* out)
{
    // out must hold VEXA_DESC_NAME_MAX + 1 bytes. It is terminated on each path, as an empty
    // string for n 0 and behind the raw bytes when conversion fails.
    uint32_t got = 0;
    out[0] = '\0';
    if (n == 0) {
        return;
    }
    if (vexa_msg_cvt_resp(cnvt, 0, src, n, out, VEXA_DESC_NAME_MAX + 1, &got) < 0) {
        // A name the converter refuses is shown as it came rather than dropped.
        memcpy(out, src, n);
        got = n;
    }
    out[got > VEXA_DESC_NAME_MAX ? VEXA_DESC_NAME_MAX : got] = '\0';
}

}  // namespace

void
vexa_prep_diag(vhstmt_t* stmt, int32_t code, int32_t col, int64_t row)
{
    vexa_diag_add_rec(&stmt->diag, code, col, row, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
}

// Appends the SQL text with its terminating zero, converted to the server's code when the mode
// asks for it. A failure comes back as a code and is not recorded here; vexa_req_prepare does
// that. work_size, if given, reports the size of the work area, 0 without conversion.
int32_t
vexa_prep_write_sql(msgbuf* buf, const vhcon_t* con, uint32_t from_code, const char* sql,
                    uint32_t* work_size)
{
    uint32_t len = static_cast<uint32_t>(strlen(sql));
    uint32_t mode = vexa_get_cnvt_mode(from_code, con->svr_code);
    if (mode != 1 && mode != 2 && mode != 3) {
        if (work_size != nullptr) {
            *work_size = 0;
        }
        msgbuf_write(buf, sql, len + 1);
        return buf->status < 0 ? buf->status : VEXA_W_SUCCESS;
    }
    char inline_area[kSqlWorkInline];
    char* work = inline_area;
    uint64_t cap = kSqlWorkInline;
    if (len > kSqlConvertLong) {
        // Computed in 64 bits, since four times a 32-bit length can overflow; 513 bytes ask for
        // 2053.
        cap = 4ull * len + 1;
        if (cap > 0xFFFFFFFFull) {
            return VEXA_EC_OUT_OF_MEMORY;
        }
        work = static_cast<char*>(di_malloc(&vexa_mem_mgmt, cap, __FILE__, __LINE__));
        if (work == nullptr) {
            return VEXA_EC_OUT_OF_MEMORY;
        }
    }
    if (work_size != nullptr) {
        *work_size = static_cast<uint32_t>(cap);
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    cnvt.local_code = from_code;
    cnvt.req_cnvt = static_cast<uint8_t>(mode);
    uint32_t n = 0;
    int32_t rc = vexa_msg_cvt_req(&cnvt, reinterpret_cast<const uint8_t*>(sql), len, work,
                                  static_cast<uint32_t>(cap), &n);
    int32_t result = VEXA_W_SUCCESS;
    // 101 is positive but counts as a failure here as well, so the text is not sent.
    if (rc < 0 || rc == 101) {
        result = mode == 1 ? VEXA_E_UTF_BROKEN : VEXA_E_STR_BROKEN;
    } else {
        msgbuf_write(buf, work, n);
        msgbuf_write_1byte(buf, 0);
        if (buf->status < 0) {
            result = buf->status;
        }
    }
    // All outcomes after the allocation come through here; an early return above would leak the
    // work area.
    if (work != inline_area) {
        di_free(&vexa_mem_mgmt, work);
    }
    return result;
}

// Builds the request in a fixed order: reset, command and header fields, SQL text, and last the
// length, which has to take in the text. Returns 0, or -1 with the failure recorded on the
// statement; the buffer is then incomplete and must not be sent.
int32_t
vexa_req_prepare(vhstmt_t* stmt, msgbuf* buf, const char* sql, int32_t exec_flag)
{
    vhcon_t* con = stmt->con;
    msgbuf_reset(buf);
    msgbuf_set_stmt(buf, stmt);
    msgbuf_set_ncmd(buf, NMSG_CMD_PREPARE);
    uint8_t* h = MSGBUF_HEAD(buf);
    nmsg_req_set_stmtid(h, vexa_stmt_get_stmtid(stmt, buf->svr_side == 1 ? 1 : 0));
    // Autocommit is passed on only when the same request also executes; a plain prepare sends 0
    // even on an autocommit connection.
    cpu_write_1byte(h + NMSG_PREP_AUTO_CMT, (con->autocommit && exec_flag == 1) ? 1 : 0);
    cpu_write_1byte(h + NMSG_PREP_EXEC_DIRECT, exec_flag == 1 ? 1 : 0);
    cpu_write_1byte(h + NMSG_PREP_PARAM_SEQU, static_cast<uint8_t>(stmt->param_seq));
    cpu_write_1byte(h + NMSG_PREP_CUR_FWD, stmt->cursor_type == 0 ? 1 : 0);
    cpu_write_lint64(h + NMSG_PREP_MAX_ROWS, static_cast<uint64_t>(stmt->max_rows));
    cpu_write_1byte(h + NMSG_PREP_RS_BDTA, stmt->rs_form);
    cpu_write_2bytes(h + NMSG_PREP_BDTA_SZ, static_cast<uint16_t>(stmt->blk_size));
    cpu_write_4bytes(h + NMSG_PREP_EXECTM, static_cast<uint32_t>(stmt->query_timeout));
    cpu_write_1byte(h + NMSG_PREP_INNER, stmt->inner);
    int32_t rc = vexa_prep_write_sql(buf, con, stmt->local_code, sql, nullptr);
    if (rc != VEXA_W_SUCCESS) {
        vexa_prep_diag(stmt, rc, -1, -1);
        return -1;
    }
    msgbuf_set_nlen(buf);
    return 0;
}

// ---------------------------------------------------------------- descriptions

int32_t
vexa_validate_desc_id_common(const uint8_t* rec, uint32_t avail, int32_t with_base)
{
    // Measures one description record and returns its length, or -1 if it does not fit into avail
    // or a name is too long. The order is fixed part, four names, base name if asked for, LOB
    // part, encryption part; vexa_fill_desc_id_common reads in the same order, so both must change
    // together.
    if (avail < VEXA_DESC_WIRE_FIXED) {
        return -1;
    }
    uint16_t flags = cpu_read_2bytes(rec + 16);
    uint64_t pos = VEXA_DESC_WIRE_FIXED;
    // The lengths of the four names stand in the fixed part at offsets 24, 26, 28 and 30; their
    // texts follow it back to back. Lengths 5, 3, 0 and 0 put pos 8 bytes behind the fixed part.
    for (int i = 0; i < 4; i++) {
        uint16_t n = cpu_read_2bytes(rec + 24 + 2 * i);
        if (n > VEXA_DESC_NAME_MAX) {
            return -1;
        }
        pos += n;
    }
    // After this test pos never exceeds avail, which keeps the unsigned avail - pos below from
    // wrapping.
    if (pos > avail) {
        return -1;
    }
    if (with_base) {
        if (avail - pos < 2) {
            return -1;
        }
        uint16_t n = cpu_read_2bytes(rec + pos);
        if (n > VEXA_DESC_NAME_MAX || avail - pos - 2 < n) {
            return -1;
        }
        pos += 2u + n;
    }
    if (flags & MSG_DESC_LOB) {
        if (avail - pos < 6) {
            return -1;
        }
        pos += 6;
    }
    if (flags & MSG_DESC_ENC) {
        if (avail - pos < 6) {
            return -1;
        }
        uint16_t n = cpu_read_2bytes(rec + pos + 4);
        if (n > VEXA_DESC_NAME_MAX || avail - pos - 6 < n) {
            return -1;
        }
        pos += 6u + n;
        // The key flag adds its byte only within an encryption part; without one the bit changes
        // nothing.
        if (flags & MSG_DESC_KEY_FLAG) {
            if (avail - pos < 1) {
                return -1;
            }
            pos += 1;
        }
    }
    return static_cast<int32_t>(pos);
}

int32_t
vexa_fill_desc_id_common(vhstmt_t* stmt, vexa_desc_col_info* col, const uint8_t* rec,
                         uint32_t avail, int32_t with_base)
{
    // The same bounds as validation, so that a parser without validation never
    // reads past the answer.
    int32_t total = vexa_validate_desc_id_common(rec, avail, with_base);
    // Nothing in col has been touched yet, so -1 from here leaves it unchanged. -2, for lack of
    // memory, comes after part of it has been written.
    if (total < 0) {
        return -1;
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(stmt->con, &cnvt);
    int32_t dtype = static_cast<int32_t>(cpu_read_4bytes(rec));
    uint32_t len = cpu_read_4bytes(rec + 4);
    uint32_t scale_word = cpu_read_4bytes(rec + 8);
    uint16_t flags = cpu_read_2bytes(rec + 16);
    // type.comp is left alone; callers save the type first and let settle_old_tree decide about
    // the old tree.
    col->type.dtype = dtype;
    col->type.prec = static_cast<int32_t>(len);
    col->nullable = static_cast<int16_t>(cpu_read_4bytes(rec + 12));
    col->unnamed = static_cast<int16_t>(cpu_read_4bytes(rec + 18));
    col->param_kind = static_cast<int16_t>(cpu_read_2bytes(rec + 22));
    col->char_size = 0;
    // For these three types the word holds two numbers. 0x00140007 gives scale 7 and char_size 20;
    // with an upper half of 0 char_size falls back to the length, and with a lower half other than
    // 0, 7 or 8 it stays 0.
    if (dtype == 0 || dtype == 1 || dtype == 2) {
        uint32_t lo = scale_word & 0xFFFF;
        uint32_t hi = scale_word >> 16;
        col->type.scale = static_cast<int32_t>(lo);
        if (lo == 0 || lo == 7 || lo == 8) {
            col->char_size = hi != 0 ? hi : len;
        }
    } else {
        col->type.scale = static_cast<int32_t>(scale_word);
    }
    // vexa_fill_1row_param_low takes this type for a parameter only when flag is 1; 2 and 0 send
    // it to the declared or default type.
    if (flags & MSG_DESC_PARA8) {
        col->flag = 2;
    } else {
        col->flag = dtype == VEXA_DTYPE_UNKNOWN ? 0 : 1;
    }
    // Blocks of an earlier description stay for reuse; only this one's parts count.
    col->lob_flag = 0;
    col->fenc_flag = 0;
    uint32_t pos = VEXA_DESC_WIRE_FIXED;
    char* names[4] = {col->name, col->type_name, col->table_name, col->schema_name};
    for (int i = 0; i < 4; i++) {
        uint16_t n = cpu_read_2bytes(rec + 24 + 2 * i);
        copy_name(&cnvt, rec + pos, n, names[i]);
        pos += n;
    }
    if (with_base) {
        uint16_t n = cpu_read_2bytes(rec + pos);
        pos += 2;
        // An empty base name is replaced by the column's own name, which has already been
        // converted.
        if (n == 0) {
            memcpy(col->base_col_name, col->name, sizeof(col->base_col_name));
        } else {
            copy_name(&cnvt, rec + pos, n, col->base_col_name);
        }
        pos += n;
    } else {
        col->base_col_name[0] = '\0';
    }
    if (flags & MSG_DESC_LOB) {
        if (col->lob == nullptr) {
            col->lob = static_cast<vexa_lob_info*>(
                di_malloc(&vexa_mem_mgmt, sizeof(vexa_lob_info), __FILE__, __LINE__));
            if (col->lob == nullptr) {
                return -2;
            }
        }
        vexa_init_lob_info(col->lob);
        col->lob->table_id = cpu_read_4bytes(rec + pos);
        col->lob->col_id = cpu_read_2bytes(rec + pos + 4);
        col->lob_flag = 1;
        pos += 6;
    }
    if (flags & MSG_DESC_ENC) {
        if (col->fenc == nullptr) {
            col->fenc = di_malloc(&vexa_mem_mgmt, sizeof(vexa_desc_fenc), __FILE__, __LINE__);
            if (col->fenc == nullptr) {
                return -2;
            }
        }
        vexa_desc_fenc* fe = static_cast<vexa_desc_fenc*>(col->fenc);
        // Clearing is what turns has_key_flag off again when a reused block gets a description
        // without that byte.
        memset(fe, 0, sizeof(*fe));
        fe->key_id = cpu_read_4bytes(rec + pos);
        fe->name_len = cpu_read_2bytes(rec + pos + 4);
        memcpy(fe->key_name, rec + pos + 6, fe->name_len);
        pos += 6u + fe->name_len;
        if (flags & MSG_DESC_KEY_FLAG) {
            fe->has_key_flag = 1;
            fe->key_flag = cpu_read_1byte(rec + pos);
            pos += 1;
        }
        col->fenc_flag = 1;
        // Without FE mode the column is presented as type 18 with length 32767 in place of its
        // described type, while fenc_flag stays set.
        if (!stmt->con->fe_mode) {
            col->type.dtype = 18;
            col->type.prec = 32767;
            col->type.scale = 0;
            col->char_size = 0;
        }
    }
    return total;
}

// first counts from 1. The records themselves stay in the descriptor; only the mark goes, and
// vexa_ipd_wire_dir then returns to the declared direction.
void
vexa_set_ipd_rec_unused(vhdesc_t* desc, uint32_t first)
{
    uint32_t n = vexa_get_desc_count(desc);
    for (uint32_t i = first; i <= n; i++) {
        vexa_ipd_rec* r = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(desc, i));
        if (r != nullptr) {
            r->described = 0;
        }
    }
}

namespace {

// Maps a description's failure to its client code on the statement.
int32_t
desc_fail(vhstmt_t* stmt, int32_t rc)
{
    // -2 is what vexa_fill_desc_id_common returns for lack of memory; everything else becomes an
    // invalid message. The constant -1 lets callers return the call itself.
    vexa_prep_diag(stmt, rc == -2 ? VEXA_EC_OUT_OF_MEMORY : VEXA_EC_INVALID_MSG, -1, -1);
    return -1;
}

bool
type_handled(const vexa_type_desc* td)
{
    return vexa_is_support_dtype(td->dtype) != 0;
}

// A record read again drops a type tree that no longer fits its new type; keep
// says whether an IRD record keeps an equal-coded tree it already has.
void
settle_old_tree(vexa_type_desc* now, vexa_type_desc old, bool keep)
{
    if (old.comp == nullptr) {
        return;
    }
    if (keep && vexa_dtype_is_obj(now) && vexa_obj_code(now) == vexa_obj_code(&old)) {
        now->comp = old.comp;
        return;
    }
    // The free goes through the saved copy because it still carries the old type code, while now
    // may already hold the new one; clearing now->comp then removes the pointer to the freed tree.
    vexa_free_type_desc(&old);
    now->comp = nullptr;
}

// Reads the type descriptions that follow the records of one kind, one per
// object-typed record in order. A record that keeps its earlier tree reads the
// new one into a scratch record and frees it.
int32_t
unpack_obj_types(vhstmt_t* stmt, const uint8_t* recs, uint32_t avail, uint32_t* pos,
                 vexa_desc_col_info** cols, uint16_t n)
{
    for (uint16_t i = 0; i < n; i++) {
        vexa_type_desc* t = &cols[i]->type;
        // Each type is read even when it will be thrown away, because pos must move past it to
        // reach the next one.
        vexa_type_desc fresh{};
        int32_t rc = vexa_type_unpack(recs, avail, pos, &fresh);
        if (rc != VEXA_W_SUCCESS) {
            vexa_free_type_desc(&fresh);
            vexa_prep_diag(stmt, rc, -1, -1);
            return -1;
        }
        // A tree is still there only if settle_old_tree kept it. Otherwise ownership moves from
        // fresh to the record, so fresh is not freed on that path.
        if (t->comp != nullptr) {
            vexa_free_type_desc(&fresh);
            continue;
        }
        // The record's own code, precision and scale stay as described.
        t->comp = fresh.comp;
    }
    return 0;
}

// Collects the object-typed records of a kind; grows by doubling.
struct ObjCols {
    // The array belongs to this struct, while the columns it points to belong to the descriptor
    // records; those must stay in place until unpack_obj_types is done.
    vexa_desc_col_info** v = nullptr;
    uint16_t n = 0;
    uint16_t cap = 0;
    ~ObjCols() { di_free(&vexa_mem_mgmt, v); }
    bool add(vexa_desc_col_info* c)
    {
        if (n == cap) {
            // Capacity runs 8, 16, 32 and so on; after 32768 it stops at 65535, because 65536
            // would become 0 in the 16-bit cap.
            uint32_t ncap = cap == 0 ? 8u : cap * 2u;
            if (ncap > 65535u) {
                ncap = 65535u;
            }
            auto* nv = static_cast<vexa_desc_col_info**>(
                di_malloc(&vexa_mem_mgmt, sizeof(vexa_desc_col_info*) * ncap, __FILE__, __LINE__));
            if (nv == nullptr) {
                return false;
            }
            if (n > 0) {
                memcpy(nv, v, sizeof(*nv) * n);
            }
            di_free(&vexa_mem_mgmt, v);
            v = nv;
            cap = static_cast<uint16_t>(ncap);
        }
        v[n++] = c;
        return true;
    }
};

}  // namespace

// Reads count parameter descriptions, then the type trees of the object-typed ones, and sets size
// to the bytes consumed, which is where the column records start. size stays 0 on failure.
int32_t
vexa_fill_ipd_info(vhstmt_t* stmt, const uint8_t* recs, uint32_t avail, uint16_t count,
                   uint32_t* size)
{
    vhcon_t* con = stmt->con;
    *size = 0;
    // How many records go to each descriptor is not known yet, so both are opened for the full
    // count and cut down at the end.
    int32_t rc = vexa_set_desc_count(&stmt->imp_ipd, count);
    if (rc < 0) {
        vexa_prep_diag(stmt, rc, -1, -1);
        return -1;
    }
    const bool fe = con->fe_mode != 0;
    if (fe) {
        rc = vexa_set_desc_count(&stmt->fe_ipd, count);
        if (rc >= 0) {
            rc = vexa_stmt_init_fe_flag(stmt, count);
        }
        if (rc < 0) {
            vexa_prep_diag(stmt, rc, -1, -1);
            return -1;
        }
    }
    uint32_t pos = 0;
    ObjCols objs;
    uint16_t n_plain = 0;
    uint16_t n_fe = 0;
    for (uint16_t i = 1; i <= count; i++) {
        // The flags choose the descriptor before the record is validated as a whole, so the fixed
        // part must be checked here first.
        if (avail - pos < VEXA_DESC_WIRE_FIXED) {
            return desc_fail(stmt, -1);
        }
        uint16_t flags = cpu_read_2bytes(recs + pos + 16);
        // Without FE mode there is no encrypted-parameter descriptor: the
        // parameter stays in the plain one, whose encryption part then stops the
        // value writer with VEXA_E_FE_MODE_REQUIRED.
        bool to_fe = fe && (flags & MSG_DESC_PARA_FE) != 0;
        vhdesc_t* d = to_fe ? &stmt->fe_ipd : &stmt->imp_ipd;
        // Each descriptor numbers its records on its own. If the second of three parameters goes
        // to fe_ipd, the first and third become plain records 1 and 2 and the second becomes
        // record 1 there; the flag set below keeps the original position.
        uint16_t no = to_fe ? ++n_fe : ++n_plain;
        vexa_ipd_rec* r = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(d, no));
        if (r == nullptr) {
            return desc_fail(stmt, -1);
        }
        if (to_fe) {
            vexa_stmt_set_fe_flag(stmt, i);
        }
        vexa_type_desc old = r->col.type;
        int32_t n = vexa_fill_desc_id_common(stmt, &r->col, recs + pos, avail - pos, 0);
        // Runs before the result is tested, so the old tree is settled even when filling stopped
        // halfway through.
        settle_old_tree(&r->col.type, old, false);
        if (n < 0) {
            return desc_fail(stmt, n);
        }
        pos += static_cast<uint32_t>(n);
        if (!type_handled(&r->col.type)) {
            vexa_prep_diag(stmt, VEXA_E_UNKNOWN_DATA_TYPE, i, -1);
            return -1;
        }
        if (vexa_dtype_is_obj(&r->col.type) && !objs.add(&r->col)) {
            return desc_fail(stmt, -2);
        }
        r->described = 1;
        if (r->derived == 1) {
            vexa_dtype_2_desc_type(&r->col.type, &r->type, con->dec2doub, con->vchr_mxsz_desc);
            switch (r->col.param_kind) {
            case 1:
                r->bind_param_type = 4;
                break;
            case 2:
                r->bind_param_type = 2;
                break;
            default:
                r->bind_param_type = 1;
                break;
            }
        }
    }
    if (unpack_obj_types(stmt, recs, avail, &pos, objs.v, objs.n) < 0) {
        return -1;
    }
    // The counts shrink only after the trees are unpacked, since objs still points into the
    // records until then.
    vexa_set_ipd_rec_unused(&stmt->imp_ipd, n_plain + 1u);
    vexa_set_desc_count(&stmt->imp_ipd, n_plain);
    if (fe) {
        vexa_set_ipd_rec_unused(&stmt->fe_ipd, n_fe + 1u);
        vexa_set_desc_count(&stmt->fe_ipd, n_fe);
    }
    *size = pos;
    return 0;
}

int32_t
vexa_fill_ird_info(vhstmt_t* stmt, const uint8_t* recs, uint32_t avail, uint16_t count,
                   uint32_t* size)
{
    *size = 0;
    int32_t rc = vexa_set_desc_count(&stmt->imp_ird, count);
    if (rc < 0) {
        vexa_prep_diag(stmt, rc, -1, -1);
        return -1;
    }
    // Has to follow the same rule as vexa_validate_prepare; otherwise the two would disagree about
    // where a record ends and the next one begins.
    int32_t with_base = stmt->new_col_desc != 0 ? 1 : 0;
    uint32_t pos = 0;
    ObjCols objs;
    for (uint16_t i = 1; i <= count; i++) {
        vexa_ird_rec* r = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, i));
        if (r == nullptr) {
            return desc_fail(stmt, -1);
        }
        vexa_type_desc old = r->col.type;
        int32_t n = vexa_fill_desc_id_common(stmt, &r->col, recs + pos, avail - pos, with_base);
        settle_old_tree(&r->col.type, old, true);
        if (n < 0) {
            return desc_fail(stmt, n);
        }
        pos += static_cast<uint32_t>(n);
        if (!type_handled(&r->col.type)) {
            vexa_prep_diag(stmt, VEXA_E_UNKNOWN_DATA_TYPE, i, -1);
            return -1;
        }
        if (vexa_dtype_is_obj(&r->col.type) && !objs.add(&r->col)) {
            return desc_fail(stmt, -2);
        }
        // pos has already moved on, so n is taken off again to reach this record's flags.
        r->auto_unique = (cpu_read_2bytes(recs + pos - n + 16) & MSG_DESC_AUTO_UNIQUE) ? 1 : 0;
        r->updatable = 2;
    }
    if (unpack_obj_types(stmt, recs, avail, &pos, objs.v, objs.n) < 0) {
        return -1;
    }
    *size = pos;
    return 0;
}

// ---------------------------------------------------------------- answer

int32_t
vexa_resp_prepare_low(vhstmt_t* stmt, msgbuf* buf, uint32_t* trx_state)
{
    // Returns 0, 1 when a warning was recorded, or -1. trx_state is set before the error test so
    // that a refused statement still reports the transaction's state.
    vhcon_t* con = stmt->con;
    *trx_state = 0;
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        vexa_prep_diag(stmt, VEXA_EC_INVALID_MSG, -1, -1);
        return -1;
    }
    const uint8_t* msg = buf->recv;
    vexa_rd rd = vexa_rd_answer(buf);
    int32_t code = nmsg_res_get_sqlcode(msg);
    uint16_t ret_type = cpu_read_2bytes(msg + NMSG_PREP_RES_RET_TYPE);
    stmt->diag.dfc = vexa_sqlret2fcode(ret_type);
    *trx_state = cpu_read_4bytes(msg + NMSG_PREP_RES_TRX);
    if (code < 0) {
        vexa_cnvt_info cnvt;
        vexa_con_get_cnvt(con, &cnvt);
        char err[NMSG_ERR_OUT_MAX];
        if (rd.bad || vexa_resp_get_err_msg(msg, rd.end, &cnvt, err, sizeof(err)) == 0) {
            vexa_prep_diag(stmt, VEXA_EC_INVALID_MSG, -1, -1);
        } else {
            vexa_diag_add_rec(&stmt->diag, code, -1, -1, err, con->lang_id, con->local_code);
        }
        return -1;
    }
    int32_t result = 0;
    if (code > 0 && vexa_is_valid_warn_code(code)) {
        vexa_prep_diag(stmt, code, -1, -1);
        result = 1;
    }
    const int32_t side = buf->svr_side == 1 ? 1 : 0;
    if (stmt->diag.dfc == 43 || stmt->diag.dfc == 44) {
        // A positioned UPDATE or DELETE: the answer names the statement whose
        // cursor it changes, and every EXECUTE carries that cursor's position.
        stmt->pos_stmt = vexa_find_stmt_by_svr_id(con, side, nmsg_res_get_stmtid(msg));
    }
    uint16_t n_param = cpu_read_2bytes(msg + NMSG_PREP_RES_PARAM_NUM);
    uint16_t n_col = cpu_read_2bytes(msg + NMSG_PREP_RES_COL_NUM);
    if (rd.bad) {
        vexa_prep_diag(stmt, VEXA_EC_INVALID_MSG, -1, -1);
        return -1;
    }
    uint32_t pos = rd.pos;
    uint32_t used = 0;
    if (n_param == 0) {
        // Without this, records of an earlier prepare on the same statement would still count as
        // described.
        vexa_set_ipd_rec_unused(&stmt->imp_ipd, 1);
        if (con->fe_mode) {
            vexa_set_ipd_rec_unused(&stmt->fe_ipd, 1);
        }
    } else {
        if (vexa_fill_ipd_info(stmt, msg + pos, rd.end - pos, n_param, &used) < 0) {
            return -1;
        }
        pos += used;
    }
    if (n_col != 0) {
        if (vexa_fill_ird_info(stmt, msg + pos, rd.end - pos, n_col, &used) < 0) {
            return -1;
        }
    }
    stmt_set_cur_svr_prepared(stmt, side);
    return result;
}

vhstmt_t*
vexa_find_stmt_by_svr_id(vhcon_t* con, int32_t side, uint32_t id)
{
    // Walks the list under the connection's mutex, comparing the ids of the given side; the result
    // is null when none matches.
    vhstmt_t* found = nullptr;
    os_mutex2_enter(&con->mutex);
    for (vhstmt_t* s = static_cast<vhstmt_t*>(con->stmts.first); s != nullptr; s = s->next) {
        if (vexa_stmt_get_stmtid(s, side) == id) {
            found = s;
            break;
        }
    }
    os_mutex2_exit(&con->mutex);
    return found;
}

int32_t
vexa_resp_prepare(vhstmt_t* stmt, msgbuf* buf)
{
    uint32_t trx = 0;
    int32_t rc = vexa_resp_prepare_low(stmt, buf, &trx);
    vexa_resp_switch_con_svr(stmt->con, buf->svr_side == 1 ? 1 : 0, trx);
    return rc;
}

// ---------------------------------------------------------------- validation

int32_t
vexa_validate_prepare(msgbuf* buf, vhcon_t* con)
{
    // Walks the answer the way the fill functions do but stores nothing in the statement, so a
    // malformed answer can be refused before any descriptor changes.
    constexpr int32_t kBad = VEXA_EC_INVALID_MSG;
    int32_t rc = vexa_validate_answer_head(buf);
    if (rc != 0) {
        return rc;
    }
    const uint8_t* msg = buf->recv;
    vexa_rd rd = vexa_rd_answer(buf);
    if (rd.bad) {
        return kBad;
    }
    vhstmt_t* stmt = buf->stmt;
    if (con != nullptr && stmt != nullptr && con->rw_sep_on && stmt->executed) {
        // A change refused by the standby is replayed on the primary, and that
        // answer comes back in the shape of an execution.
        vexa_diag_rec* first = vexa_get_diag_nth_rec(&stmt->diag, 1);
        if (first != nullptr && stmt->diag.count >= 1 && first->code == -710) {
            uint16_t fc = vexa_sqlret2fcode(cpu_read_2bytes(msg + NMSG_PREP_RES_RET_TYPE));
            if (fc == 16 || fc == 17 || fc == 70 || (fc >= 82 && fc <= 87)) {
                return VEXA_W_SUCCESS;
            }
            if (fc == 68) {
                uint32_t n = rd.u32();
                return !rd.bad && n <= VEXA_DESC_NAME_MAX && rd.has(n) ? VEXA_W_SUCCESS : kBad;
            }
            return kBad;
        }
    }
    int32_t with_base = stmt != nullptr && stmt->new_col_desc != 0 ? 1 : 0;
    uint32_t pos = rd.pos;
    uint16_t counts[2] = {cpu_read_2bytes(msg + NMSG_PREP_RES_PARAM_NUM),
                          cpu_read_2bytes(msg + NMSG_PREP_RES_COL_NUM)};
    for (int kind = 0; kind < 2; kind++) {
        // Parameters come first, then columns; the count starts over because each kind is followed
        // by its own type descriptions.
        uint32_t n_obj = 0;
        for (uint32_t i = 0; i < counts[kind]; i++) {
            int32_t n =
                vexa_validate_desc_id_common(msg + pos, rd.end - pos, kind == 1 ? with_base : 0);
            if (n < 0) {
                return kBad;
            }
            // Read only after the record has passed validation, so its fixed part is known to lie
            // within the answer.
            n_obj += vexa_validate_desc_is_obj(msg + pos) ? 1 : 0;
            pos += static_cast<uint32_t>(n);
        }
        // The type descriptions of the object-typed records of a kind follow them.
        if (vexa_validate_type_descs(msg, &pos, rd.end - NMSG_HEAD_LEN, n_obj) != VEXA_W_SUCCESS) {
            return kBad;
        }
    }
    return VEXA_W_SUCCESS;
}

}  // extern "C"
