// The EXECUTE family of requests: headers of the four forms, the parameter
// description block, and the loop that turns parameter arrays into rows, split
// over several messages when large.
#include <stdlib.h>
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_cursor_int.h"
#include "vexa_handle.h"
#include "vexa_diag.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "vexa_obj_int.h"
#include "vexa_prep_int.h"
#include "xq/imem.h"
#include "vexa_exec_int.h"
#include "vexa_login_int.h"
#include "vexa_msg_codes.h"

extern "C" {

namespace {

constexpr uint32_t kC2pU16Max = 65536;

uint32_t
svr_version(const vhstmt_t* stmt)
{
    const vexa_con_svr_info* svr = stmt->con->svr[0];
    return svr != nullptr ? svr->key.svr_version_num : 0;
}

uint64_t
cursor_pos(const vhstmt_t* stmt)
{
    // A positioned statement names the row the cursor of the statement it is tied
    // to stands on; every other statement sends 0.
    // The tie may outlive that statement: a released one is no longer live.
    const vhstmt_t* cur = stmt->pos_stmt;
    if (cur == nullptr || !vexa_hndl_valid(cur, VSQL_HANDLE_STMT)) {
        return 0;
    }
    return static_cast<uint64_t>(vexa_get_cursor_pos(cur));
}

uint64_t
array_size(const vhstmt_t* stmt)
{
    uint64_t n = stmt->cur_apd != nullptr ? stmt->cur_apd->array_size : 1;
    return n == 0 ? 1 : n;
}

int32_t
ensure_batch(vhstmt_t* stmt, uint64_t n)
{
    if (n > UINT32_MAX) {
        return VEXA_EC_OUT_OF_MEMORY;
    }
    vexa_batch_info* b = stmt->batch;
    if (b == nullptr) {
        b = static_cast<vexa_batch_info*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_batch_info), __FILE__, __LINE__));
        if (b == nullptr) {
            return VEXA_EC_OUT_OF_MEMORY;
        }
        vexa_init_batch_info(b);
        stmt->batch = b;
    }
    if (n > b->size) {
        void** m =
            static_cast<void**>(di_malloc(&vexa_mem_mgmt, n * sizeof(void*), __FILE__, __LINE__));
        if (m == nullptr) {
            return VEXA_EC_OUT_OF_MEMORY;
        }
        di_free(&vexa_mem_mgmt, b->rows);
        b->rows = m;
        b->size = static_cast<uint32_t>(n);
    }
    vexa_reset_batch_row_cnt(b);
    return VEXA_W_SUCCESS;
}

void
set_row_result(vhstmt_t* stmt, uint64_t j, uint16_t status)
{
    if (stmt->imp_ipd.array_status_ptr != nullptr) {
        stmt->imp_ipd.array_status_ptr[j] = status;
    }
    // The affected-rows array belongs to the current APD.
    vhdesc_t* apd = stmt->cur_apd;
    if (apd != nullptr && apd->affect_rows_ptr != nullptr) {
        apd->affect_rows_ptr[j] = 0;
    }
}

// Every row of the array not reached: so an execute that ends early leaves no
// entry as the application's memory held it.
void
mark_all_unused(vhstmt_t* stmt)
{
    const vhdesc_t* apd = stmt->cur_apd;
    if (vexa_get_all_param_count(stmt) == 0 ||
        (stmt->imp_ipd.array_status_ptr == nullptr &&
         (apd == nullptr || apd->affect_rows_ptr == nullptr))) {
        return;
    }
    const uint64_t n = array_size(stmt);
    for (uint64_t j = 0; j < n; j++) {
        set_row_result(stmt, j, VEXA_PARAM_ROW_UNUSED);
    }
}

// Header, row map and description block of a fresh message: VEXA_W_SUCCESS or a code.
int32_t
start_message(vhstmt_t* stmt, msgbuf* buf, uint64_t n)
{
    int32_t rc = ensure_batch(stmt, n);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    vexa_set_req_exec_head(buf, stmt);
    return vexa_fill_param_info_if_necessary(buf, stmt);
}

// Parses the decimal number a type name carries from its sixth character on.
uint32_t
type_name_number(const char* name)
{
    if (strlen(name) < 6) {
        return 0;
    }
    return static_cast<uint32_t>(strtoul(name + 5, nullptr, 10));
}

// The length a class-typed BLOB (scale 5) goes out with: the kind of its class
// when that is 6, 7 or 8, a collection class's first word, else the number its
// type name carries.
uint32_t
class_blob_len(const vexa_ipd_rec* ir)
{
    const auto* cls = static_cast<const vexa_cls_info*>(ir->col.type.comp);
    if (cls != nullptr) {
        if (cls->kind >= 6 && cls->kind <= 8) {
            return static_cast<uint32_t>(cls->kind);
        }
        if (cls->kind == VEXA_CLS_COLLECTION && cls->cltn != nullptr) {
            return cls->cltn->word1;
        }
    }
    return type_name_number(ir->col.type_name);
}

// The IPD record takes the type a parameter was sent as, whole: an object type it
// already holds stays when it is the same type, any other is released and the
// sent one copied (the sent type's description belongs to the application's
// object descriptor).
int32_t
keep_sent_type(vexa_type_desc* held, const vexa_type_desc* sent)
{
    if (held->comp != nullptr && sent->comp != nullptr && vexa_type_is_same(held, sent)) {
        return VEXA_W_SUCCESS;
    }
    vexa_free_type_desc(held);
    return vexa_copy_dtype_with_new_desc(held, sent);
}

}  // namespace

namespace {

int32_t
send_part(vhstmt_t* stmt, msgbuf* buf)
{
    int32_t rc = vexa_msg(stmt->con, buf);
    if (rc < 0) {
        vexa_prep_diag(stmt, rc, -1, -1);
        return -1;
    }
    // The answer of a part is an EXECUTE answer like the last one: its counts,
    // per-row counts and warnings belong to the execution.
    return vexa_resp_exec(stmt, buf) < 0 ? -1 : 0;
}

}  // namespace

vexa_exec_part_fn vexa_exec_send_part = send_part;
uint32_t vexa_seam_msg_nearly_max = VEXA_MSG_NEARLY_MAX;

// ---------------------------------------------------------------- row buffer

int32_t
vexa_alloc_cnvt_rowbuf(vhstmt_t* stmt)
{
    if (stmt->rowbuf != nullptr) {
        return VEXA_W_SUCCESS;
    }
    auto* rb = static_cast<vexa_cnvt_rowbuf*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_cnvt_rowbuf), __FILE__, __LINE__));
    uint8_t* d =
        rb != nullptr
            ? static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, VEXA_ROWBUF_INIT, __FILE__, __LINE__))
            : nullptr;
    if (d == nullptr) {
        di_free(&vexa_mem_mgmt, rb);
        return VEXA_EC_OUT_OF_MEMORY;
    }
    rb->data = d;
    rb->capacity = VEXA_ROWBUF_INIT;
    rb->used = 0;
    rb->row_start = 0;
    stmt->rowbuf = rb;
    return VEXA_W_SUCCESS;
}

int32_t
vexa_inc_cnvt_rowbuf(vhstmt_t* stmt, uint32_t add)
{
    static constexpr uint32_t kSteps[] = {0x18000u, 0x408000u, 0x4008000u, 0x10008000u,
                                          VEXA_ROWBUF_MAX};
    vexa_cnvt_rowbuf* rb = stmt->rowbuf;
    uint64_t want = static_cast<uint64_t>(rb->capacity) + add;
    uint32_t size = 0;
    for (uint32_t s : kSteps) {
        if (s > want) {
            size = s;
            break;
        }
    }
    if (size == 0) {
        return VEXA_E_ROW_TOO_LONG;
    }
    uint8_t* d = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, size, __FILE__, __LINE__));
    if (d == nullptr) {
        return VEXA_EC_OUT_OF_MEMORY;
    }
    memcpy(d, rb->data, rb->used);
    di_free(&vexa_mem_mgmt, rb->data);
    rb->data = d;
    rb->capacity = size;
    return VEXA_W_SUCCESS;
}

int32_t
vexa_cnvt_rowbuf_nearly_full(const vexa_cnvt_rowbuf* rb)
{
    return rb->used > rb->capacity - VEXA_ROWBUF_SPARE ? 1 : 0;
}

uint8_t*
vexa_get_cnvt_rowbuf(vexa_cnvt_rowbuf* rb, uint32_t* room)
{
    *room = rb->capacity - rb->used;
    return rb->data + rb->used;
}

void
vexa_add_cnvt_rowbuf(vexa_cnvt_rowbuf* rb, uint32_t n)
{
    rb->used += n;
}

void
vexa_set_cnvt_rowbuf_row_off(vexa_cnvt_rowbuf* rb)
{
    rb->row_start = rb->used;
}

void
vexa_reset_cnvt_buf_used_bytes(vexa_cnvt_rowbuf* rb)
{
    rb->used = rb->row_start;
}

void
vexa_reset_cnvt_rowbuf(vexa_cnvt_rowbuf* rb)
{
    rb->used -= rb->row_start;
    rb->row_start = 0;
}

void
vexa_flush_rowbuf(vhstmt_t* stmt, msgbuf* buf)
{
    vexa_cnvt_rowbuf* rb = stmt->rowbuf;
    if (rb == nullptr || rb->row_start == 0) {
        return;
    }
    msgbuf_write(buf, rb->data, rb->row_start);
    memmove(rb->data, rb->data + rb->row_start, rb->used - rb->row_start);
    vexa_reset_cnvt_rowbuf(rb);
}

int32_t
vexa_stmt_get_fe_flag(const vhstmt_t* stmt, uint16_t n)
{
    return stmt->con->fe_mode && stmt->fe_flag != nullptr && n / 8u < stmt->fe_flag_len &&
                   (stmt->fe_flag[n / 8u] & (1u << (n % 8u))) != 0
               ? 1
               : 0;
}

void
vexa_exec_release(vhstmt_t* stmt)
{
    if (stmt->rowbuf != nullptr) {
        di_free(&vexa_mem_mgmt, stmt->rowbuf->data);
        di_free(&vexa_mem_mgmt, stmt->rowbuf);
        stmt->rowbuf = nullptr;
    }
    if (stmt->batch != nullptr) {
        vexa_reset_batch_info(stmt->batch);
        di_free(&vexa_mem_mgmt, stmt->batch);
        stmt->batch = nullptr;
    }
    vexa_destroy_stmt_dyn_info(stmt);
}

int32_t
vexa_msg_len_nearly_max(const msgbuf* buf)
{
    return buf->total_len >= vexa_seam_msg_nearly_max ? 1 : 0;
}

// ---------------------------------------------------------------- headers

void
vexa_set_req_exec_head(msgbuf* buf, vhstmt_t* stmt)
{
    msgbuf_reset(buf);
    msgbuf_set_ncmd(buf,
                    svr_version(stmt) < VEXA_SVR_VER_EXEC2 ? NMSG_CMD_EXECUTE : NMSG_CMD_EXECUTE2);
    msgbuf_set_stmt(buf, stmt);
    uint8_t* h = MSGBUF_HEAD(buf);
    nmsg_req_set_stmtid(h, vexa_stmt_get_stmtid(stmt, buf->svr_side == 1 ? 1 : 0));
    cpu_write_1byte(h + 20, stmt->con->autocommit ? 1 : 0);
    cpu_write_2bytes(h + 21, vexa_get_all_param_count(stmt));
    cpu_write_1byte(h + 23, stmt->cursor_type == 0 ? 1 : 0);
    cpu_write_lint64(h + 24, 0);
    cpu_write_lint64(h + 32, cursor_pos(stmt));
    cpu_write_lint64(h + 40, static_cast<uint64_t>(stmt->max_rows));
    cpu_write_1byte(h + 49, stmt->ign_bp_err);
    cpu_write_4bytes(h + 52, static_cast<uint32_t>(stmt->query_timeout));
    cpu_write_4bytes(h + 56, static_cast<uint32_t>(stmt->bp_max_errs));
    cpu_write_1byte(h + 60, stmt->inner);
}

void
vexa_set_req_exec_dir2_head(msgbuf* buf, vhstmt_t* stmt)
{
    msgbuf_reset(buf);
    msgbuf_set_ncmd(buf, NMSG_CMD_EXEC_DIR2);
    msgbuf_set_stmt(buf, stmt);
    uint8_t* h = MSGBUF_HEAD(buf);
    nmsg_req_set_stmtid(h, vexa_stmt_get_stmtid(stmt, buf->svr_side == 1 ? 1 : 0));
    uint8_t bits = static_cast<uint8_t>((stmt->con->autocommit ? 1 : 0) |
                                        (stmt->cursor_type == 0 ? 2 : 0) | (stmt->inner ? 4 : 0));
    cpu_write_1byte(h + 20, bits);
    cpu_write_4bytes(h + 21, stmt->c2p != nullptr ? stmt->c2p->n_params : 0);
    cpu_write_4bytes(h + 25, 1);
    cpu_write_lint64(h + 29, cursor_pos(stmt));
    cpu_write_lint64(h + 37, static_cast<uint64_t>(stmt->max_rows));
    cpu_write_4bytes(h + 46, static_cast<uint32_t>(stmt->query_timeout));
    cpu_write_4bytes(h + 50, static_cast<uint32_t>(stmt->bp_max_errs));
}

// ---------------------------------------------------------------- descriptions

int32_t
vexa_fill_param_info_if_necessary(msgbuf* buf, vhstmt_t* stmt)
{
    uint16_t p = vexa_get_all_param_count(stmt);
    uint16_t no_plain = 0;
    uint16_t no_fe = 0;
    const uint16_t msg_ver = stmt->con->msg_ver;
    for (uint16_t i = 1; i <= p; i++) {
        bool fe = vexa_stmt_get_fe_flag(stmt, i) != 0;
        vhdesc_t* apd = fe ? &stmt->fe_apd : stmt->cur_apd;
        vhdesc_t* ipd = fe ? &stmt->fe_ipd : &stmt->imp_ipd;
        uint16_t no = fe ? ++no_fe : ++no_plain;
        vexa_ipd_rec* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(ipd, no));
        vexa_ad_rec* ar = apd != nullptr && no <= vexa_get_desc_count(apd)
                              ? static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(apd, no))
                              : nullptr;
        uint8_t dir = ir != nullptr ? static_cast<uint8_t>(vexa_ipd_wire_dir(ir)) : 0;
        if (ir != nullptr && ir->type.type == 119 && ar != nullptr && ar->bound &&
            ir->bind_param_type == 2) {
            dir = 2;
        }
        uint32_t type = 2;
        uint32_t len = 8188;
        uint32_t scale = 0;
        vexa_type_desc bound{};
        const vexa_type_desc* obj = nullptr;  // the type an object-typed entry packs
        if (ir != nullptr && ir->described && ir->col.flag == 1) {
            const vexa_type_desc* td = &ir->col.type;
            obj = td;
            if (ir->col.fenc_flag) {
                type = 18;
                len = 0x7FFF;
                scale = 0;
            } else {
                type = static_cast<uint32_t>(td->dtype);
                scale = static_cast<uint32_t>(td->scale);
                len = static_cast<uint32_t>(td->prec);
                if (td->dtype == 12 && td->scale == 5) {
                    len = class_blob_len(ir);
                } else if ((td->dtype == 0 || td->dtype == 1 || td->dtype == 2) &&
                           (td->scale == 7 || td->scale == 8)) {
                    len = ir->col.char_size;
                }
            }
        } else if (ar != nullptr && ar->bound) {
            vexa_type_desc& td = bound;
            int32_t rc = vexa_set_dtype_info(ar, ir, &td);
            if (rc < 0) {
                return rc;
            }
            obj = &td;
            if (msg_ver < 2 && td.dtype == 9 && td.scale == 129) {
                td.prec = 0;
                td.scale = 0;
            }
            if (msg_ver < 9 && td.dtype == 28) {
                td.dtype = 8;
                td.prec = 8;
                td.scale = 0;
            }
            if (ir != nullptr && dir != 0) {
                // The answer's output value is read with the type it was sent as,
                // an object type with its whole description.
                rc = keep_sent_type(&ir->col.type, &td);
                if (rc != VEXA_W_SUCCESS) {
                    return rc;
                }
            }
            type = static_cast<uint32_t>(td.dtype);
            len = static_cast<uint32_t>(td.prec);
            scale = static_cast<uint32_t>(td.scale);
        } else if (ir != nullptr && ir->col.flag == 2) {
            type = static_cast<uint32_t>(ir->col.type.dtype);
            len = static_cast<uint32_t>(ir->col.type.prec);
            scale = static_cast<uint32_t>(ir->col.type.scale);
            obj = &ir->col.type;
        }
        msgbuf_write_1byte(buf, dir);
        msgbuf_write_4bytes(buf, type);
        if (obj == nullptr || !vexa_dtype_is_obj_low(static_cast<int32_t>(type))) {
            msgbuf_write_4bytes(buf, len);
            msgbuf_write_4bytes(buf, scale);
            continue;
        }
        // An object type is followed by its packed description, whose length
        // takes the length field; the field is filled in once the length is known.
        msgbuf_write_4bytes(buf, 0);
        if (buf->status < 0) {
            return buf->status;
        }
        msgbuf_seg* seg = buf->cur;
        uint32_t at = seg->used - 4;
        msgbuf_write_4bytes(buf, scale);
        uint32_t packed = vexa_type_pack(stmt->con, buf, obj);
        if (packed == 0) {
            return VEXA_E_UNKNOWN_DATA_TYPE;
        }
        cpu_write_4bytes(seg->data + at, packed);
    }
    return buf->status < 0 ? buf->status : VEXA_W_SUCCESS;
}

// ---------------------------------------------------------------- rows

int32_t
vexa_fill_1row_param(vhstmt_t* stmt, msgbuf* buf, uint64_t row, uint16_t first, uint16_t apd_no,
                     uint16_t fe_no, uint64_t row_offset, int32_t* status)
{
    uint16_t p = vexa_get_all_param_count(stmt);
    *status = VEXA_W_SUCCESS;
    if (p == 0) {
        return 0;
    }
    int32_t arc = vexa_alloc_cnvt_rowbuf(stmt);
    if (arc != VEXA_W_SUCCESS) {
        vexa_prep_diag(stmt, arc, -1, -1);
        return -1;
    }
    vexa_cnvt_rowbuf* rb = stmt->rowbuf;
    int64_t bind_offset = 0;
    if (stmt->cur_apd != nullptr && stmt->cur_apd->bind_offset_ptr != nullptr) {
        bind_offset = *stmt->cur_apd->bind_offset_ptr;
    }
    for (uint16_t i = first; i <= p; i++) {
        if (vexa_cnvt_rowbuf_nearly_full(rb)) {
            if (rb->row_start > 0) {
                vexa_flush_rowbuf(stmt, buf);
            } else {
                int32_t rc = vexa_inc_cnvt_rowbuf(stmt, 0);
                if (rc != VEXA_W_SUCCESS) {
                    vexa_prep_diag(stmt, rc, i, static_cast<int64_t>(row) + 1);
                    return -1;
                }
            }
        }
        bool fe = vexa_stmt_get_fe_flag(stmt, i) != 0;
        vhdesc_t* apd = fe ? &stmt->fe_apd : stmt->cur_apd;
        vhdesc_t* ipd = fe ? &stmt->fe_ipd : &stmt->imp_ipd;
        uint16_t no = fe ? fe_no++ : apd_no++;
        vexa_ipd_rec* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(ipd, no));
        vexa_ad_rec* ar = apd != nullptr && no <= vexa_get_desc_count(apd)
                              ? static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(apd, no))
                              : nullptr;
        int32_t rc = vexa_fill_1row_param_low(stmt, buf, apd, ipd, ar, ir, i, row, row_offset,
                                              bind_offset, status);
        if (rc == 99 && stmt->dyn != nullptr) {
            stmt->dyn->apd_no = fe ? apd_no : static_cast<uint16_t>(apd_no - 1);
            stmt->dyn->fe_no = fe ? static_cast<uint16_t>(fe_no - 1) : fe_no;
        }
        if (rc != 0) {
            return rc;
        }
    }
    vexa_set_cnvt_rowbuf_row_off(rb);
    return 0;
}

namespace {

// The rows of the message from message row first on.
void
mark_msg_rows_from(vhstmt_t* stmt, uint32_t first, uint16_t status)
{
    const vexa_batch_info* b = stmt->batch;
    if (b == nullptr || b->rows == nullptr) {
        return;
    }
    for (uint32_t i = first; i < b->count && i < b->size; i++) {
        set_row_result(stmt, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b->rows[i])),
                       status);
    }
}

}  // namespace

void
vexa_exec_mark_msg_rows(vhstmt_t* stmt, uint16_t status)
{
    mark_msg_rows_from(stmt, 0, status);
}

void
vexa_exec_mark_named_row(vhstmt_t* stmt, uint64_t row, int32_t code)
{
    const vexa_batch_info* b = stmt->batch;
    // Only the rows of an array message have entries of their own.
    if (b == nullptr || b->count == 0 || row >= array_size(stmt)) {
        return;
    }
    if (code < 0) {
        set_row_result(stmt, row, VEXA_PARAM_ROW_FAILED);
    } else if (stmt->imp_ipd.array_status_ptr != nullptr &&
               stmt->imp_ipd.array_status_ptr[row] == VEXA_PARAM_ROW_OK) {
        stmt->imp_ipd.array_status_ptr[row] = VEXA_PARAM_ROW_INFO;
    }
}

void
vexa_exec_mark_rows_after(vhstmt_t* stmt, uint32_t last)
{
    if (last < UINT32_MAX) {
        mark_msg_rows_from(stmt, last + 1, VEXA_PARAM_ROW_UNUSED);
    }
}

int32_t
vexa_exec_for_put_data(vhstmt_t* stmt, msgbuf* buf)
{
    vexa_flush_rowbuf(stmt, buf);
    cpu_write_lint64(MSGBUF_HEAD(buf) + 24, stmt->batch->count);
    msgbuf_set_nlen(buf);
    int32_t rc = vexa_exec_send_part(stmt, buf);
    if (rc != 0) {
        if (rc < 0) {
            // The part stored nothing; the rows after it never go out.
            vexa_exec_mark_msg_rows(stmt, VEXA_PARAM_ROW_FAILED);
            vexa_reset_batch_row_cnt(stmt->batch);
        }
        return rc;
    }
    int32_t side = buf->svr_side;
    rc = start_message(stmt, buf, array_size(stmt));
    buf->svr_side = side;
    if (rc != VEXA_W_SUCCESS) {
        vexa_prep_diag(stmt, rc, -1, -1);
        return -1;
    }
    return 0;
}

namespace {

// The row loop shared by the execute and prepare-and-execute forms.
int32_t
exec_rows(vhstmt_t* stmt, msgbuf* buf, uint64_t row_offset, uint64_t j, uint16_t first,
          uint16_t apd_no, uint16_t fe_no)
{
    const uint64_t n = array_size(stmt);
    const uint16_t p = vexa_get_all_param_count(stmt);
    vexa_batch_info* b = stmt->batch;
    uint64_t failed = 0;
    bool left_out = false;
    int32_t result = 0;
    const uint16_t* ops = stmt->cur_apd != nullptr ? stmt->cur_apd->array_status_ptr : nullptr;
    for (; p > 0 && j < n; j++) {
        if (stmt->imp_ipd.rows_processed_ptr != nullptr) {
            *stmt->imp_ipd.rows_processed_ptr = j + 1;
        }
        if (ops != nullptr && ops[j] == 1) {
            set_row_result(stmt, j, VEXA_PARAM_ROW_UNUSED);
            first = apd_no = fe_no = 1;
            continue;
        }
        int32_t status = VEXA_W_SUCCESS;
        int32_t rc = vexa_fill_1row_param(stmt, buf, j, first, apd_no, fe_no, row_offset, &status);
        first = apd_no = fe_no = 1;
        if (rc != 0 && rc != 1) {
            result = rc;
            break;
        }
        if (rc == 1) {
            if (stmt->svr_lob) {
                // LOB values this row already put on the server go with it.
                stmt->svr_lob = 0;
                rc = vexa_clear_svr_blob(stmt, buf->svr_side, nullptr);
                if (rc != 0 && rc != 1) {
                    result = rc;
                    break;
                }
            }
            vexa_reset_cnvt_buf_used_bytes(stmt->rowbuf);
            failed++;
            set_row_result(stmt, j, VEXA_PARAM_ROW_FAILED);
            if (failed == n || stmt->ign_bp_err == 0) {
                result = -1;
                break;
            }
            left_out = true;
            continue;
        }
        set_row_result(stmt, j, VEXA_PARAM_ROW_OK);
        vexa_inc_batch_row_cnt(b, reinterpret_cast<void*>(static_cast<uintptr_t>(j)));
        // A LOB value put on the server ahead of its row also ends the message, so
        // that the server takes it with the row that refers to it.
        if ((stmt->svr_lob || vexa_msg_len_nearly_max(buf)) && j + 1 < n) {
            stmt->svr_lob = 0;
            rc = vexa_exec_for_put_data(stmt, buf);
            if (rc != 0 && rc != 1) {
                result = rc;
                break;
            }
        }
    }
    cpu_write_lint64(MSGBUF_HEAD(buf) + 24, b->count);
    if (result < 0) {
        // Nothing of this message is sent: its rows were not executed.
        vexa_exec_mark_msg_rows(stmt, VEXA_PARAM_ROW_UNUSED);
    }
    if (result == 0 && left_out) {
        return 1;
    }
    return result;
}

}  // namespace

int32_t
vexa_req_exec(vhstmt_t* stmt, msgbuf* buf, uint64_t row_offset)
{
    vexa_dyn_info* dyn = stmt->dyn;
    if (dyn != nullptr && dyn->pending) {
        dyn->pending = 0;
        return exec_rows(stmt, buf, row_offset, dyn->row, dyn->param_no, dyn->apd_no, dyn->fe_no);
    }
    mark_all_unused(stmt);
    int32_t rc = start_message(stmt, buf, array_size(stmt));
    if (rc != VEXA_W_SUCCESS) {
        vexa_prep_diag(stmt, rc, -1, -1);
        return -1;
    }
    if (stmt->rowbuf != nullptr) {
        stmt->rowbuf->used = stmt->rowbuf->row_start = 0;
    }
    return exec_rows(stmt, buf, row_offset, 0, 1, 1, 1);
}

int32_t
vexa_req_prepare_opt_exec(vhstmt_t* stmt, msgbuf* buf)
{
    vexa_dyn_info* dyn = stmt->dyn;
    if (dyn != nullptr && dyn->pending) {
        dyn->pending = 0;
        return exec_rows(stmt, buf, 0, dyn->row, dyn->param_no, dyn->apd_no, dyn->fe_no);
    }
    mark_all_unused(stmt);
    int32_t rc = ensure_batch(stmt, array_size(stmt));
    if (rc != VEXA_W_SUCCESS) {
        vexa_prep_diag(stmt, rc, -1, -1);
        return -1;
    }
    vexa_set_req_exec_head(buf, stmt);
    msgbuf_set_ncmd(buf, NMSG_CMD_EXEC_PREP);
    cpu_write_lint64(MSGBUF_HEAD(buf) + 24, array_size(stmt));
    const char* sql = stmt->sql != nullptr ? stmt->sql : stmt->sql_in;
    rc = vexa_prep_write_sql(buf, stmt->con, stmt->local_code, sql, nullptr);
    if (rc == VEXA_W_SUCCESS) {
        rc = vexa_fill_param_info_if_necessary(buf, stmt);
    }
    if (rc != VEXA_W_SUCCESS) {
        vexa_prep_diag(stmt, rc, -1, -1);
        return -1;
    }
    if (stmt->rowbuf != nullptr) {
        stmt->rowbuf->used = stmt->rowbuf->row_start = 0;
    }
    return exec_rows(stmt, buf, 0, 0, 1, 1, 1);
}

int32_t
vexa_req_exec_c2p(vhstmt_t* stmt, msgbuf* buf)
{
    const vexa_c2p_info* c2p = stmt->c2p;
    if (c2p == nullptr || c2p->sql == nullptr) {
        vexa_prep_diag(stmt, VEXA_EC_INVALID_MSG, -1, -1);
        return -1;
    }
    if (c2p->n_params < kC2pU16Max) {
        vexa_set_req_exec_head(buf, stmt);
        msgbuf_set_ncmd(buf, NMSG_CMD_EXEC_PREP);
        cpu_write_2bytes(MSGBUF_HEAD(buf) + 21, static_cast<uint16_t>(c2p->n_params));
        cpu_write_lint64(MSGBUF_HEAD(buf) + 24, 1);
    } else if (stmt->con->msg_ver < 14) {
        vexa_prep_diag(stmt, VEXA_EC_SVR_VERSION, -1, -1);
        return -1;
    } else {
        vexa_set_req_exec_dir2_head(buf, stmt);
    }
    int32_t rc = vexa_prep_write_sql(buf, stmt->con, c2p->local_code, c2p->sql, nullptr);
    if (rc != VEXA_W_SUCCESS) {
        vexa_prep_diag(stmt, rc, -1, -1);
        return -1;
    }
    msgbuf_write(buf, c2p->desc, c2p->desc_len);
    msgbuf_write(buf, c2p->row, c2p->row_len);
    if (buf->status < 0) {
        vexa_prep_diag(stmt, buf->status, -1, -1);
        return -1;
    }
    msgbuf_set_nlen(buf);
    return 0;
}

int32_t
vexa_req_exec_final(vhstmt_t* stmt, msgbuf* buf)
{
    uint64_t rows = stmt->batch != nullptr ? stmt->batch->count : 0;
    if (vexa_get_all_param_count(stmt) > 0 && rows == 0) {
        return 1;
    }
    if (stmt->rowbuf != nullptr) {
        msgbuf_write(buf, stmt->rowbuf->data, stmt->rowbuf->used);
        stmt->rowbuf->used = stmt->rowbuf->row_start = 0;
    }
    uint8_t* h = MSGBUF_HEAD(buf);
    if (nmsg_req_get_cmd(h) == NMSG_CMD_EXEC_DIR2) {
        cpu_write_4bytes(h + 25, static_cast<uint32_t>(rows));
    } else {
        cpu_write_lint64(h + 24, rows);
    }
    msgbuf_set_nlen(buf);
    return buf->status < 0 ? -1 : 0;
}

int32_t
vexa_req_add_batch_exec(vhstmt_t* stmt, msgbuf* buf)
{
    vexa_set_req_exec_head(buf, stmt);
    int32_t rc = vexa_fill_param_info_if_necessary(buf, stmt);
    if (rc != VEXA_W_SUCCESS) {
        vexa_prep_diag(stmt, rc, -1, -1);
        return -1;
    }
    const vexa_add_batch* ab = stmt->add_batch;
    uint64_t rows = 0;
    if (ab != nullptr) {
        // The used count is the area's own: never more than the area holds.
        uint32_t used = ab->used < VEXA_ADD_BATCH_AREA ? ab->used : VEXA_ADD_BATCH_AREA;
        msgbuf_write(buf, ab->area, used);
        rows = ab->n_rows;
    }
    cpu_write_lint64(MSGBUF_HEAD(buf) + 24, rows);
    msgbuf_set_nlen(buf);
    return buf->status < 0 ? -1 : 0;
}

}  // extern "C"
