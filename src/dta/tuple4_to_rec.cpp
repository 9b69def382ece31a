/* Tuples written back as stored records: control bytes, the ordinary fields in record
 * order, the appended fields (trailing ones that carry nothing new left out), the
 * trailer of a cluster or secondary-index record, the inner record of an index key,
 * and the record's size computed in advance. Encrypted columns are sealed on the
 * way. */
#include <stddef.h>
#include <string.h>

#include "tuple4_int.h"
#include "xq/cyt.h"
#include "xq/dta_cyt.h"
#include "xq/err.h"
#include "xq/nstr.h"
#include "xq/rec.h"
#include "xq/tuple4.h"
#include "xq/utl.h"

using namespace tuple4_int;

namespace {

constexpr uint32_t kEncodeBuf = 32000;
constexpr uint32_t kSealBuf = NREC_FLD_BUF_LEN;
constexpr uint32_t kSealInline = 32699;
constexpr int32_t kTooLong = -6108;
constexpr int32_t kSealFailed = -6148;
constexpr int32_t kOverMax = -2665;
constexpr int32_t kNoMemory = -503;
constexpr int32_t kBadDesc = -6119;

int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

bool
null_state(const dop_data* d)
{
    return d == nullptr || d->state == DOP_STATE_NULL || d->state == DOP_STATE_NULL2;
}

bool
fixed_type(int32_t type)
{
    return type >= 0 && type < NTYPE_FLAG_ARR_LEN && ntype_represent_fixed_flag_arr[type] != 0;
}

bool
is_lob(int32_t type)
{
    return type == 12 || type == 19;
}

/* Column of record position p. */
int32_t
col_of(const ndct_table* d, uint16_t p)
{
    uint16_t c = d->pos_map != nullptr ? d->pos_map[p] : p;
    return c < d->n_cols ? (int32_t)c : -1;
}

uint32_t
sealed_fixed(const ndct_column* col, uint32_t size)
{
    const cyt_fld_encinfo* info = (const cyt_fld_encinfo*)col->fld_encinfo;
    if (info == nullptr) {
        return size;
    }
    int32_t v =
        cyt_get_cipher_hash_col_size(info->cache.id, info->cache.hash_id, size, info->cache.mode);
    return v > 0 ? (uint32_t)v : size;
}

/* The field bytes of o for column col into buf (kEncodeBuf bytes); 0 or a positive
 * information code, negative on failure. */
int32_t
encode(xqenv* env, const ndct_column* col, const dop_data* o, uint32_t manual, uint8_t* buf,
       uint16_t* len)
{
    *len = 0;
    if (manual == 1) {
        if (o->s.len > kEncodeBuf) {
            return kTooLong;
        }
        return tuple4_set_cyt_manual_data_to_rec(env, buf, o, len);
    }
    int16_t need = 0;
    int32_t rc = dop_get_rec_len(o, &col->type, &need);
    if (rc < 0) {
        return rc;
    }
    if ((uint32_t)(uint16_t)need > kEncodeBuf) {
        return kTooLong;
    }
    rc = dop_to_rec_fld_inner(env, buf, o, &col->type, len, 0);
    if (rc < 0) {
        return rc;
    }
    if (ntype_is_bfile(&col->type) && !null_state(o)) {
        utl_trunc_bfile_id((const char*)buf, len);
    }
    return rc;
}

/* Encrypts len bytes of buf for col: *out points at the sealed bytes, in seal (a
 * kSealBuf buffer) or in *block taken from m, which the caller releases. */
int32_t
seal_value(xqenv* env, rt_memobj* m, const ndct_column* col, const uint8_t* buf, uint16_t len,
           uint8_t* seal, uint8_t** block, const uint8_t** out, uint16_t* out_len)
{
    *block = nullptr;
    uint8_t* dst = seal;
    if (len > kSealInline) {
        *block = (uint8_t*)alloc(env, m, (size_t)len + NREC_ENC_EXTRA, __LINE__);
        if (*block == nullptr) {
            return kNoMemory;
        }
        dst = *block;
    }
    auto* info = (cyt_fld_encinfo*)col->fld_encinfo;
    uint16_t n = 0xFFFF;
    if (info != nullptr) {
        nrec_encrypt_it(env, info, &col->type, buf, len, dst, &n);
    }
    if (n == 0xFFFF || (uint32_t)n > (uint32_t)len + NREC_ENC_EXTRA) {
        release(env, m, *block);
        *block = nullptr;
        return kSealFailed;
    }
    *out = dst;
    *out_len = n;
    return 0;
}

uint32_t
value_size(const ndct_column* col, const dop_data* o, uint32_t manual)
{
    if (manual == 1) {
        return tuple4_get_cyt_manual_len(o);
    }
    const ntype* t = &col->type;
    uint32_t n;
    switch (t->type) {
    case 9:
        n = o->dec.value.len;
        break;
    case 2: {
        uint64_t all = (uint64_t)o->s.len + (uint32_t)(o->s.n_blanks > 0 ? o->s.n_blanks : 0);
        n = (uint32_t)(all < t->len ? all : t->len);
        break;
    }
    case 12:
    case 19:
        n = o->s.len < NBLOB_REC_HEAD_LEN
                ? 0
                : dop_lob_size_calc_to_rec((const uint8_t*)nstr_get_bytes(&o->s));
        break;
    default:
        if (is_nstr_type(t->type)) {
            n = o->s.len;
        } else {
            int16_t w = 0;
            dop_get_rec_len(o, t, &w);
            n = (uint16_t)w;
        }
        break;
    }
    if (col->encrypted) {
        n = tuple4_get_fld_cipher_hash_size((const cyt_fld_encinfo*)col->fld_encinfo, t, n, o);
    }
    return n;
}

}  // namespace

extern "C" {

dop_data*
tuple4_get_nth_fld_for_nrec(const tuple4* t, uint16_t c, uint32_t* manual)
{
    if (t->cyt_flds != nullptr && t->cyt_flds[c] != nullptr) {
        *manual = 1;
        return t->cyt_flds[c];
    }
    *manual = 0;
    if (t->cpr_flds != nullptr && t->cpr_flds[c] != nullptr) {
        return t->cpr_flds[c];
    }
    return t->flds[c];
}

dop_data*
tuple4_fillinfo_get_nth_fld_for_nrec(const tuple4_fillinfo* f, uint16_t k, uint32_t* manual)
{
    if (f->cyt_slots != nullptr && f->cyt_slots[k] != nullptr) {
        *manual = 1;
        return f->cyt_slots[k];
    }
    *manual = 0;
    if (f->cpr_slots != nullptr && f->cpr_slots[k] != nullptr) {
        return f->cpr_slots[k];
    }
    return f->slots[k];
}

int32_t
tuple4_fld_get_using_outtext(const tuple4* t, uint16_t c, const ndct_column* col)
{
    return col->outtext && t->cpr_flds != nullptr && t->cpr_flds[c] != t->flds[c] ? 1 : 0;
}

uint32_t
tuple4_get_fld_cipher_hash_size(const cyt_fld_encinfo* info, const ntype* t, uint32_t len,
                                const dop_data* o)
{
    if (info == nullptr) {
        return len;
    }
    int32_t v;
    if (is_lob(t->type)) {
        if (o == nullptr || o->s.len < len) {
            return len;
        }
        v = cyt_get_lob_size(info->cache.id, info->cache.hash_id, len,
                             (const uint8_t*)nstr_get_bytes(&o->s), info->cache.mode);
    } else {
        v = cyt_get_cipher_hash_col_size(info->cache.id, info->cache.hash_id, len,
                                         info->cache.mode);
    }
    return v > 0 ? (uint32_t)v : len;
}

int32_t
tuple4_write_data_to_nrec_low(xqenv* env, rt_memobj* m, const ndct_table* d, uint8_t* rec,
                              uint8_t** cursor, uint16_t p, const dop_data* o, int32_t outtext,
                              uint32_t manual)
{
    const char* me = "tuple4_write_data_to_nrec_low";
    int32_t c = col_of(d, p);
    if (c < 0 || o == nullptr) {
        return push(env, kBadDesc, me);
    }
    const ndct_column* col = &d->cols[c];
    uint8_t buf[kEncodeBuf];
    uint16_t len = 0;
    int32_t rc = encode(env, col, o, manual, buf, &len);
    if (rc < 0) {
        return push(env, rc, me);
    }
    uint8_t ctl;
    if (null_state(o)) {
        ctl = NREC_CTL_NULL;
        uint32_t size = 0;
        if (fixed_type(col->type.type)) {
            size = ntype_get_internal_len(&col->type);
            if (col->encrypted) {
                size = sealed_fixed(col, size);
            }
        }
        /* The room of a NULL fixed field is cleared rather than left with whatever the
         * buffer held. */
        memset(*cursor, 0, size);
        *cursor += size;
    } else {
        ctl = outtext == 1 ? NREC_CTL_OUTTEXT : NREC_CTL_INPLACE;
        const uint8_t* bytes = buf;
        uint8_t* block = nullptr;
        uint8_t seal[kSealBuf];
        if (manual == 0 && col->encrypted) {
            int32_t s = seal_value(env, m, col, buf, len, seal, &block, &bytes, &len);
            if (s < 0) {
                return push(env, s, me);
            }
        }
        if (!fixed_type(col->type.type)) {
            if (len > NREC_MAX_LEN) {
                release(env, m, block);
                return push(env, kTooLong, me);
            }
            *cursor += nrec_set_var_alen(*cursor, len);
        }
        memcpy(*cursor, bytes, len);
        *cursor += len;
        release(env, m, block);
    }
    nrec_set_nth_ctl_bit_value(rec, p, ctl);
    return rc;
}

int32_t
tuple4_write_data_to_nrec(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* d,
                          uint8_t* rec, uint8_t** cursor, uint16_t p)
{
    int32_t c = col_of(d, p);
    if (c < 0 || c >= t->n_flds) {
        return push(env, kBadDesc, "tuple4_write_data_to_nrec");
    }
    uint32_t manual = 0;
    const dop_data* o = tuple4_get_nth_fld_for_nrec(t, (uint16_t)c, &manual);
    int32_t u = tuple4_fld_get_using_outtext(t, (uint16_t)c, &d->cols[c]);
    return tuple4_write_data_to_nrec_low(env, m, d, rec, cursor, p, o, u, manual);
}

int32_t
tuple4_fillinfo_write_data_to_nrec(xqenv* env, rt_memobj* m, const tuple4_fillinfo* f, uint16_t k,
                                   const ndct_table* d, uint8_t* rec, uint8_t** cursor)
{
    if (k >= f->n_ids || f->ids[k] >= d->n_cols) {
        return push(env, kBadDesc, "tuple4_fillinfo_write_data_to_nrec");
    }
    uint32_t manual = 0;
    const dop_data* o = tuple4_fillinfo_get_nth_fld_for_nrec(f, k, &manual);
    return tuple4_write_data_to_nrec_low(env, m, d, rec, cursor, d->cols[f->ids[k]].rec_pos, o, 0,
                                         manual);
}

int32_t
tuple4_write_app_data_to_nrec(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* d,
                              uint8_t* rec, uint8_t** cursor, uint16_t p)
{
    (void)rec;
    const char* me = "tuple4_write_app_data_to_nrec";
    int32_t c = col_of(d, p);
    if (c < 0 || c >= t->n_flds) {
        return push(env, kBadDesc, me);
    }
    const ndct_column* col = &d->cols[c];
    uint32_t manual = 0;
    const dop_data* o = tuple4_get_nth_fld_for_nrec(t, (uint16_t)c, &manual);
    if (null_state(o)) {
        *cursor += nrec_set_app_fld_alen(*cursor, 0, NREC_CTL_NULL);
        return 0;
    }
    uint8_t buf[kEncodeBuf];
    uint16_t len = 0;
    int32_t rc = encode(env, col, o, manual, buf, &len);
    if (rc < 0) {
        return push(env, rc, me);
    }
    const uint8_t* bytes = buf;
    uint8_t* block = nullptr;
    uint8_t seal[kSealBuf];
    if (manual == 0 && col->encrypted) {
        int32_t s = seal_value(env, m, col, buf, len, seal, &block, &bytes, &len);
        if (s < 0) {
            return push(env, s, me);
        }
    }
    /* The appended prefix has 13 length bits. */
    if (len > NREC_APP_FLD_MAX_LEN) {
        release(env, m, block);
        return push(env, kTooLong, me);
    }
    uint8_t ctl = tuple4_fld_get_using_outtext(t, (uint16_t)c, col) == 1 ? NREC_CTL_OUTTEXT
                                                                         : NREC_CTL_INPLACE;
    *cursor += nrec_set_app_fld_alen(*cursor, len, ctl);
    memcpy(*cursor, bytes, len);
    *cursor += len;
    release(env, m, block);
    return rc;
}

int32_t
tuple4_convert_app_data_to_nrec(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* d,
                                uint8_t* rec, const uint8_t* start, uint8_t** cursor,
                                uint16_t first, uint16_t end)
{
    const char* me = "tuple4_convert_app_data_to_nrec";
    for (uint16_t p = first; p < end; p++) {
        int32_t rc = tuple4_write_app_data_to_nrec(env, m, t, d, rec, cursor, p);
        if (rc < 0) {
            return push(env, rc, me);
        }
        if (d->max_rec_len != 0 && *cursor - start >= (ptrdiff_t)d->max_rec_len) {
            return push(env, kOverMax, me);
        }
    }
    return 0;
}

uint16_t
tuple4_get_last_nnull_app_data_pos(const tuple4* t, const ndct_table* d)
{
    uint16_t n = d->n_cols;
    uint16_t r = d->n_rec_pos;
    if (r >= n) {
        return n;
    }
    uint16_t e = n;
    for (uint16_t p = n; p-- > r;) {
        int32_t c = col_of(d, p);
        if (c < 0 || c >= t->n_flds || !null_state(t->flds[c]) || d->cols[c].default_len != -2) {
            break;
        }
        e = p;
    }
    return e;
}

int32_t
tuple4_adjust_last_nnull_app_data_pos(xqenv* env, const tuple4* t, const ndct_table* d,
                                      uint16_t* end)
{
    if (!d->cluster) {
        return 0;
    }
    uint16_t r = d->n_rec_pos;
    uint16_t e = *end;
    uint8_t buf[kEncodeBuf];
    for (uint16_t p = e; p-- > r;) {
        int32_t c = col_of(d, p);
        if (c < 0 || c >= t->n_flds) {
            break;
        }
        const ndct_column* col = &d->cols[c];
        uint32_t manual = 0;
        const dop_data* o = tuple4_get_nth_fld_for_nrec(t, (uint16_t)c, &manual);
        bool has_default = col->default_len != -2;
        if (null_state(o)) {
            if (has_default) {
                break;
            }
            e = p;
            continue;
        }
        if (!has_default) {
            break;
        }
        uint16_t len = 0;
        int32_t rc = encode(env, col, o, 0, buf, &len);
        if (rc < 0) {
            *end = e;
            return push(env, rc, "tuple4_adjust_last_nnull_app_data_pos");
        }
        bool same = (len == 0 && col->default_len == 0) ||
                    (col->default_len >= 0 && len == (uint16_t)col->default_len &&
                     col->default_value != nullptr && memcmp(buf, col->default_value, len) == 0);
        if (!same) {
            break;
        }
        e = p;
    }
    *end = e;
    return 0;
}

uint8_t*
tuple4_convert_to_nrec(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* d, uint8_t* rec,
                       int32_t* code)
{
    const char* me = "tuple4_convert_to_nrec";
    int32_t dummy = 0;
    int32_t* out = code != nullptr ? code : &dummy;
    auto fail = [&](int32_t rc) -> uint8_t* {
        *out = push(env, rc, me);
        return nullptr;
    };
    *out = 0;
    /* The object pseudo fields are read from the tuple's positions for them. */
    if (t == nullptr || d == nullptr || rec == nullptr || d->n_rec_pos > d->n_cols ||
        t->n_flds < d->n_cols + 2u || (d->cluster && d->pseudo_fields == 1 && !has_pseudo(d))) {
        return fail(kBadDesc);
    }
    uint16_t r = d->n_rec_pos;
    uint16_t ctl = nrec_get_ctl_bit_size(r);
    memset(rec + 2, 0, ctl);
    uint8_t* cur = rec + 2 + ctl;
    uint16_t max = d->max_rec_len;
    for (uint16_t p = 0; p < r; p++) {
        int32_t rc = tuple4_write_data_to_nrec(env, m, t, d, rec, &cur, p);
        *out = rc;
        if (rc < 0) {
            return fail(rc);
        }
        if (max != 0 && cur - rec >= (ptrdiff_t)max) {
            return fail(kOverMax);
        }
    }
    uint16_t e = tuple4_get_last_nnull_app_data_pos(t, d);
    int32_t rc = tuple4_adjust_last_nnull_app_data_pos(env, t, d, &e);
    if (rc < 0) {
        return fail(rc);
    }
    rc = tuple4_convert_app_data_to_nrec(env, m, t, d, rec, rec, &cur, r, e);
    if (rc < 0) {
        return fail(rc);
    }
    if (!d->cluster) {
        if (d->hidden64) {
            nrec_set_sec_clu_rec_addr_ex(cur, tuple4_get_clu_rec_addr(t));
            cur += NREC_CLU_REC_ADDR_LEN;
        }
        if (d->sec_roll_addr) {
            nrec_roll_addr all = nrec_roll_addr_null();
            nrec_set_sec_roll_addr_ex(cur, &all);
            cur += NREC_ROLL_ADDR_LEN;
        }
        nrec_set_rowid_ex(cur, tuple4_ptr_xqrd(t)->row);
        cur += NREC_ROWID_LEN;
        nrec_set_trx_id_ex(cur, tuple4_get_trxid(t, d));
        cur += NREC_TRXID_LEN;
    } else {
        if (d->pseudo_fields == 1) {
            if (!d->single_oid) {
                const dop_data* oid = t->flds[t->n_flds - 4];
                uint8_t bytes[NREC_OID_LEN] = {0};
                if (!null_state(oid)) {
                    memcpy(bytes, nstr_get_bytes(&oid->s),
                           oid->s.len < NREC_OID_LEN ? oid->s.len : NREC_OID_LEN);
                }
                nrec_set_oid_val(cur, bytes);
                cur += NREC_OID_LEN;
            }
            const dop_data* info = t->flds[t->n_flds - 3];
            int32_t wc = 0;
            uint16_t n = nstr_lob_to_rec_fld(env, (const uint8_t*)nstr_get_bytes(&info->s),
                                             info->s.len, cur, &wc);
            if (wc < 0) {
                return fail(wc);
            }
            cur += n;
        }
        if (d->row_change_no) {
            nrec_set_rowid_ex(cur, tuple4_get_orascn(t, d));
            cur += NREC_ROWID_LEN;
        }
        if (!d->rowid_by_host) {
            nrec_set_rowid_ex(cur, tuple4_ptr_xqrd(t)->row);
            cur += NREC_ROWID_LEN;
        }
        nrec_roll_addr roll = tuple4_get_rollptr(t, d);
        nrec_set_roll_addr_ex(cur, &roll);
        cur += NREC_ROLL_ADDR_LEN;
        nrec_set_trx_id_ex(cur, tuple4_get_trxid(t, d));
        cur += NREC_TRXID_LEN;
    }
    ptrdiff_t total = cur - rec;
    /* The length word has 15 bits: a longer record could not be read back. */
    if ((max != 0 && total > (ptrdiff_t)max) || total > (ptrdiff_t)NREC_MAX_LEN) {
        return fail(kOverMax);
    }
    nrec_set_len(rec, (uint16_t)total);
    if (d->rowid_by_host) {
        nrec_reset_external_mark(rec);
    }
    return rec;
}

uint8_t*
tuple4_convert_to_inner_nrec(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* d,
                             uint8_t* rec)
{
    const char* me = "tuple4_convert_to_inner_nrec";
    if (t == nullptr || d == nullptr || rec == nullptr || d->n_keys > d->n_rec_pos ||
        t->n_flds < d->n_keys + 2u + (d->global == 1 ? 1u : 0u)) {
        push(env, kBadDesc, me);
        return nullptr;
    }
    uint16_t ctl = nrec_get_ctl_bit_size(d->n_rec_pos);
    memset(rec + 2, 0, ctl);
    uint8_t* cur = rec + 2 + ctl;
    for (uint16_t p = 0; p < d->n_keys; p++) {
        int32_t rc = tuple4_write_data_to_nrec(env, m, t, d, rec, &cur, p);
        if (rc < 0) {
            push(env, rc, me);
            return nullptr;
        }
    }
    if (d->global == 1) {
        int32_t tab = tuple4_get_tabid(d, t);
        memcpy(cur, &tab, 4);
        cur += 4;
    }
    const dop_data* ptr = t->flds[t->n_flds - 2];
    memcpy(cur, ptr, 6);
    cur += 6;
    nrec_set_rowid_ex(cur, tuple4_ptr_xqrd(t)->row);
    cur += NREC_ROWID_LEN;
    nrec_set_len(rec, (uint16_t)(cur - rec));
    return rec;
}

uint32_t
tuple4_get_napp_unfixed_data_size_for_nrec(const ndct_table* d, const ndct_column* col,
                                           const dop_data* o, uint32_t manual)
{
    (void)d;
    if (null_state(o)) {
        return 0;
    }
    uint32_t n = value_size(col, o, manual);
    return n + (n > 0xFFFFu ? 2u : nrec_calc_fld_ctl_len((uint16_t)n));
}

uint32_t
tuple4_get_napp_unfixed_data_size_for_nrec_ex(const ndct_table* d, const ndct_column* col,
                                              const dop_data* o, uint32_t manual)
{
    return tuple4_get_napp_unfixed_data_size_for_nrec(d, col, o, manual);
}

uint32_t
tuple4_get_data_size_for_nrec(const tuple4* t, const ndct_table* d, int32_t* code)
{
    if (code != nullptr) {
        *code = 0;
    }
    uint32_t total = 0;
    uint16_t r = d->n_rec_pos;
    for (uint16_t p = 0; p < r; p++) {
        int32_t c = col_of(d, p);
        if (c < 0 || c >= t->n_flds) {
            continue;
        }
        const ndct_column* col = &d->cols[c];
        if (fixed_type(col->type.type)) {
            uint32_t size = ntype_get_internal_len(&col->type);
            total += col->encrypted ? sealed_fixed(col, size) : size;
            continue;
        }
        uint32_t manual = 0;
        const dop_data* o = tuple4_get_nth_fld_for_nrec(t, (uint16_t)c, &manual);
        total += tuple4_get_napp_unfixed_data_size_for_nrec(d, col, o, manual);
    }
    uint16_t e = tuple4_get_last_nnull_app_data_pos(t, d);
    for (uint16_t p = r; p < e; p++) {
        int32_t c = col_of(d, p);
        if (c < 0 || c >= t->n_flds) {
            continue;
        }
        const ndct_column* col = &d->cols[c];
        uint32_t manual = 0;
        const dop_data* o = tuple4_get_nth_fld_for_nrec(t, (uint16_t)c, &manual);
        uint32_t n = 0;
        if (!null_state(o)) {
            n = fixed_type(col->type.type) && manual == 0
                    ? (col->encrypted ? sealed_fixed(col, ntype_get_internal_len(&col->type))
                                      : ntype_get_internal_len(&col->type))
                    : value_size(col, o, manual);
        }
        total += n + (n > 0xFFFFu ? 2u : nrec_calc_app_fld_ctl_len((uint16_t)n));
    }
    if (d->pseudo_fields == 1 && d->cluster) {
        total += (d->single_oid ? 0u : NREC_OID_LEN) + 21u;
    }
    return total;
}

uint32_t
tuple4_get_size_for_nrec(const tuple4* t, const ndct_table* d, int32_t* code)
{
    int32_t rc = 0;
    uint32_t data = tuple4_get_data_size_for_nrec(t, d, &rc);
    if (code != nullptr) {
        *code = rc;
    }
    if (rc < 0) {
        return 0xFFFF;
    }
    uint32_t tail;
    if (d->rowid_by_host) {
        tail = 13;
    } else if (d->cluster) {
        tail = NREC_CLU_TAIL_LEN;
    } else {
        tail = tuple4_get_tail_size_for_sec(d);
    }
    if (d->row_change_no) {
        tail += 6;
    }
    return data + tuple4_get_header_size_for_nrec(d->n_rec_pos) + tail;
}

uint32_t
tuple4_fillinfo_get_unfixed_size_for_nrec(const tuple4_fillinfo* f, const tuple4_var_list* l,
                                          const ndct_table* d)
{
    uint32_t total = 0;
    for (uint16_t i = l->start; i < l->n_end; i++) {
        uint16_t k = l->ents[i].entry;
        if (k >= f->n_ids || f->ids[k] >= d->n_cols) {
            continue;
        }
        uint32_t manual = 0;
        const dop_data* o = tuple4_fillinfo_get_nth_fld_for_nrec(f, k, &manual);
        total += tuple4_get_napp_unfixed_data_size_for_nrec(d, &d->cols[f->ids[k]], o, manual);
    }
    return total;
}

}  // extern "C"
