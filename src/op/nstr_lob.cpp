/* LOB values: the locator head held in a string value, in-row LOBs built from plain
 * bytes, the record form of a stored field and the node number in LOB ids. */
#include <string.h>

#include "nstr_priv.h"
#include "xq/cpu.h"
#include "xq/dta.h"
#include "xq/err.h"

namespace {

constexpr uint32_t kOffBlobId = 1;
constexpr uint32_t kOffLen = 9;
constexpr uint32_t kOffGroup = 13;
constexpr uint32_t kOffFile = 15;
constexpr uint32_t kOffPage = 17;
constexpr uint32_t kOffTable = 21;
constexpr uint32_t kOffCol = 25;
constexpr uint32_t kOffRowid = 27;
constexpr uint32_t kOffLongLen = 39;
constexpr int32_t kErrNoMem = -503;
constexpr int32_t kErrTooLong = -6124;
constexpr int32_t kErrLobFormat = -9114;

dta_hook_lob_locator_fn
lob_locator_hook()
{
    return (dta_hook_lob_locator_fn)global_dta_hook[DTA_HOOK_LOB_LOCATOR];
}

/* Smallest record form of each kind; a shorter one cannot be expanded. */
uint32_t
rec_head_len(uint8_t kind)
{
    switch (kind) {
    case NBLOB_KIND_IN_ROW:
        return NBLOB_REC_HEAD_LEN;
    case NBLOB_KIND_OUT_ROW:
        return NBLOB_REC_OUTROW_LEN;
    case NBLOB_KIND_LONG:
        return NBLOB_REC_LONG_LEN;
    default:
        return 1;
    }
}

char*
locator_room(xqenv* env, rt_memobj* m, nstr* v, uint32_t total, const char* file, int32_t line)
{
    v->borrowed = 0;
    if (total <= NSTR_INLINE_LEN) {
        return v->buf;
    }
    return (char*)nstr_data_alloc_ex(env, m, total, file, line);
}

}  // namespace

/* ---------------------------------------------------------------- head accessors */

void
nblob_data_set_in_row_flag(uint8_t* head)
{
    head[0] = NBLOB_KIND_IN_ROW;
}
uint8_t
nblob_data_get_row_flag(const uint8_t* head)
{
    return head[0];
}
void
nblob_data_set_blobid(uint8_t* head, uint64_t id)
{
    cpu_write_lint64(head + kOffBlobId, id);
}
uint64_t
nblob_data_get_blobid(const uint8_t* head)
{
    return cpu_read_lint64(head + kOffBlobId);
}
void
nblob_data_set_table_id(uint8_t* head, uint32_t id)
{
    cpu_write_4bytes(head + kOffTable, id);
}
void
nblob_data_set_col_id(uint8_t* head, uint16_t id)
{
    cpu_write_2bytes(head + kOffCol, id);
}
void
nblob_data_set_out_row_flag(uint8_t* head)
{
    head[0] = NBLOB_KIND_OUT_ROW;
}
void
nblob_data_set_long_row_flag(uint8_t* head)
{
    head[0] = NBLOB_KIND_LONG;
}
void
nblob_data_set_groupid(uint8_t* head, uint16_t id)
{
    cpu_write_2bytes(head + kOffGroup, id);
}
void
nblob_data_set_fileid(uint8_t* head, uint16_t id)
{
    cpu_write_2bytes(head + kOffFile, id);
}
void
nblob_data_set_pageno(uint8_t* head, uint32_t no)
{
    cpu_write_4bytes(head + kOffPage, no);
}
void
nblob_data_set_rowid_old(uint8_t* head, uint64_t old)
{
    cpu_write_lint64(head + kOffRowid, old);
}
void
nblob_data_set_xqrd_bin(uint8_t* head, const uint8_t* bin)
{
    memcpy(head + kOffRowid, bin, 12);
}

void
nblob_data_set_len(uint8_t* head, uint64_t n)
{
    if (head[0] == NBLOB_KIND_LONG) {
        cpu_write_4bytes(head + kOffLen, 0xFFFFFFFFu);
        cpu_write_lint64(head + kOffLongLen, n);
    } else {
        cpu_write_4bytes(head + kOffLen, (uint32_t)n);
    }
}

uint64_t
nblob_data_get_len(const uint8_t* head)
{
    if (head[0] == NBLOB_KIND_LONG) {
        return cpu_read_lint64(head + kOffLongLen);
    }
    return cpu_read_4bytes(head + kOffLen);
}

uint64_t
nblob_data_get_rowid_old(const uint8_t* head)
{
    return cpu_read_lint64(head + kOffRowid);
}

void
nblob_data_get_xqrd_bin(const uint8_t* head, uint8_t* bin)
{
    memcpy(bin, head + kOffRowid, 12);
}

void
nblob_data_set_xqrd_ex(uint8_t* head, const xqrd* rowid)
{
    cpu_write_2bytes_bEndian(head + kOffRowid, rowid->node);
    cpu_write_4bytes_bEndian(head + kOffRowid + 2, rowid->table_id);
    cpu_write_rowid_bEndian(head + kOffRowid + 6, rowid->row);
}

void
nblob_data_set_in_row_data(uint8_t* head, uint32_t total, const char* bytes, uint32_t n)
{
    (void)total;
    if (n != 0) {
        memcpy(head + NBLOB_HEAD_LEN, bytes, n);
    }
}

uint64_t
nblob_get_len(const nstr* v)
{
    if (nstr_is_null(v) || v->len < NBLOB_HEAD_LEN) {
        return 0;
    }
    return nblob_data_get_len((const uint8_t*)nstr_get_bytes(v));
}

int32_t
nblob_is_in_row(const nstr* v)
{
    if (nstr_is_null(v)) {
        return 1;
    }
    return v->len >= 1 && nstr_get_bytes(v)[0] == NBLOB_KIND_IN_ROW;
}

void
nstr_lob_fill_extend_data_invalid(uint8_t* head)
{
    cpu_write_4bytes(head + kOffTable, 0xFFFFFFFFu);
    cpu_write_2bytes(head + kOffCol, 0xFFFFu);
    xqrd undef = xqrd_undef_create();
    xqrd_to_bin(&undef, head + kOffRowid);
    if (head[0] != NBLOB_KIND_LONG) {
        cpu_write_lint64(head + kOffLongLen, 0);
    }
}

/* ---------------------------------------------------------------- node number */

uint64_t
fsm_blobid_set_ep_seqno(uint64_t id, uint16_t seq)
{
    return id | ((uint64_t)seq << 48);
}

uint64_t
fsm_blobid_rm_ep_seqno(uint64_t id)
{
    return id & 0xFFFFFFFFFFFFull;
}

void
nblob_blobid_append_ep_seq(uint8_t* head)
{
    uint16_t seq = nstr_self_seqno();
    if (seq == 0xFFFF && nstr_is_dpc_sys()) {
        dta_hook_node_seq_fn hook = (dta_hook_node_seq_fn)global_dta_hook[DTA_HOOK_NODE_SEQ];
        if (hook != nullptr) {
            seq = hook();
        }
    }
    if (seq == 0xFFFF) {
        return;
    }
    nblob_data_set_blobid(head, fsm_blobid_set_ep_seqno(nblob_data_get_blobid(head), seq));
}

void
nblob_blobid_remove_ep_seq(uint8_t* head)
{
    nblob_data_set_blobid(head, fsm_blobid_rm_ep_seqno(nblob_data_get_blobid(head)));
}

/* ---------------------------------------------------------------- values */

int32_t
nblob_assign_const_with_blank_fl(xqenv* env, rt_memobj* m, nstr* v, const char* bytes, uint32_t n,
                                 uint32_t k, const char* file, int32_t line)
{
    nstr_clear(env, m, v);
    uint32_t total = n + k + NBLOB_HEAD_LEN;
    char* out = locator_room(env, m, v, total, file, line);
    if (out == nullptr) {
        xqerr_stk_push(env, kErrNoMem, __func__, XQ_SRC_TAG);
        return kErrNoMem;
    }
    uint8_t* head = (uint8_t*)out;
    memset(head, 0, NBLOB_HEAD_LEN);
    nblob_data_set_in_row_flag(head);
    nblob_data_set_blobid(head, ~0ull);
    nblob_data_set_len(head, (uint64_t)n + k);
    nstr_lob_fill_extend_data_invalid(head);
    nblob_data_set_in_row_data(head, total, bytes, n);
    memset(head + NBLOB_HEAD_LEN + n, ' ', k);
    v->state = NSTR_STATE_VALUE;
    v->len = total;
    v->n_blanks = 0;
    v->memobj = nullptr;
    v->data = out;
    return 0;
}

int32_t
nblob_assign_const(xqenv* env, rt_memobj* m, nstr* v, const char* bytes, uint32_t n)
{
    return nblob_assign_const_with_blank_fl(env, m, v, bytes, n, 0, __FILE__, __LINE__);
}

int32_t
nstr_lob_assign_const_ex_fl(xqenv* env, rt_memobj* m, nstr* v, uint32_t n, const uint8_t* record,
                            const char* file, int32_t line)
{
    nstr_clear(env, m, v);
    dta_hook_lob_locator_fn hook = lob_locator_hook();
    if (hook != nullptr) {
        int32_t rc = hook(env, record, n, 1);
        if (rc < 0) {
            xqerr_stk_push(env, rc, __func__, XQ_SRC_TAG);
            return rc;
        }
    }
    uint32_t total;
    if (xqenv_attr_get(env, XQENV_ATTR_UNLOADER) != nullptr) {
        total = dop_lob_size_calc_from_rec_for_xqdul(record, n);
        if (total == 0) {
            return -1;
        }
    } else {
        /* The record comes from storage or a peer: one too short for its kind's head
         * would be expanded from bytes that are not there. */
        if (n == 0 || n < rec_head_len(record[0])) {
            xqerr_stk_push(env, kErrLobFormat, __func__, XQ_SRC_TAG);
            return kErrLobFormat;
        }
        total = dop_lob_size_calc_from_rec(record, n);
    }
    char* out = locator_room(env, m, v, total, file, line);
    if (out == nullptr) {
        xqerr_stk_push(env, kErrNoMem, __func__, XQ_SRC_TAG);
        return kErrNoMem;
    }
    memset(out, 0, NBLOB_HEAD_LEN);
    dop_lob_data_from_rec((uint8_t*)out, record, n);
    v->state = NSTR_STATE_VALUE;
    v->len = total;
    v->n_blanks = 0;
    v->memobj = nullptr;
    v->data = out;
    nblob_blobid_append_ep_seq((uint8_t*)out);
    return 0;
}

uint16_t
nstr_lob_to_rec_fld(xqenv* env, const uint8_t* head, uint32_t n, uint8_t* out, int32_t* code)
{
    *code = 0;
    dta_hook_lob_locator_fn hook = lob_locator_hook();
    if (hook != nullptr) {
        int32_t rc = hook(env, head, n, 0);
        if (rc < 0) {
            *code = rc;
            xqerr_stk_push(env, rc, __func__, XQ_SRC_TAG);
            return 0xFFFF;
        }
    }
    /* The in-row length comes from the head: it must lie within the n bytes given. */
    if (n < NBLOB_HEAD_LEN ||
        (head[0] == NBLOB_KIND_IN_ROW && cpu_read_4bytes(head + kOffLen) > n - NBLOB_HEAD_LEN)) {
        *code = kErrLobFormat;
        xqerr_stk_push(env, kErrLobFormat, __func__, XQ_SRC_TAG);
        return 0xFFFF;
    }
    uint32_t len = dop_lob_size_calc_to_rec(head);
    if (len > NBLOB_MAX_REC_LEN) {
        *code = kErrTooLong;
        xqerr_stk_push(env, kErrTooLong, __func__, XQ_SRC_TAG);
        return (uint16_t)NBLOB_MAX_REC_LEN;
    }
    len = dop_lob_data_to_rec(out, head, 0);
    if (len != 0) {
        nblob_blobid_remove_ep_seq(out);
    }
    return (uint16_t)len;
}

uint16_t
nstr_lob_hdr_to_rec_fld(const uint8_t* head, uint8_t* out)
{
    uint32_t len = dop_lob_data_to_rec(out, head, 1);
    if (len != 0) {
        nblob_blobid_remove_ep_seq(out);
    }
    return (uint16_t)len;
}

uint32_t
nstr_lob_calc_rec_len(const uint8_t* head, uint32_t n)
{
    (void)n;
    return dop_lob_size_calc_to_rec(head);
}

int32_t
nblob_obj_assign(xqenv* env, rt_memobj* m, nblob_obj* out, const nblob_obj* in)
{
    if (out == in) {
        return 0;
    }
    out->word0 = in->word0;
    out->word1 = in->word1;
    return nstr_assign_fl(env, m, &out->value, &in->value, __FILE__, __LINE__);
}
