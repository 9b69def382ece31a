/* A stored record into a tuple: each column's bytes located through the host's
 * field slots (with a position cache so that variable fields are searched from the
 * previous one), decoded into its operand, then the hidden fields from the trailer. */
#include <string.h>

#include "xq/dta.h"
#include "xq/err.h"
#include "xq/rec.h"
#include "xq/tuple4.h"
#include "tuple4_int.h"

namespace {

constexpr uint16_t kWork = 33023;
constexpr uint16_t kNullLen = 0xFFFE;
constexpr uint16_t kNoOff = 0xFFFF;
constexpr uint32_t kAttrUnloader = 45;
constexpr uint32_t kAttrLobMode = 28;

int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

bool
is_lob(int16_t t)
{
    return t == 12 || t == 19;
}

}  // namespace

extern "C" bool
tuple4_rec_len_ok(const uint8_t* rec, const ndct_table* d)
{
    uint32_t tail;
    if (d->cluster) {
        tail = d->rowid_by_host ? 13u : 19u;
    } else {
        tail = 12u + (d->sec_roll_addr ? 7u : 0u) + (d->hidden64 ? 8u : 0u);
    }
    return nrec_get_len_low(rec) >= nrec_get_data_offset(d->n_rec_pos) + tail;
}

extern "C" {

const uint8_t*
tuple4_get_rec_nth_fld_inline(xqenv* env, const ndct_table* d, const uint8_t* rec, uint16_t f,
                              uint8_t* buf, uint16_t* len, uint32_t* flag, nrec_analyze_info* p)
{
    if (d->cols[f].fixed_offset != -1) {
        auto h = (dta_hook_fld_fixed_fn)global_dta_hook[DTA_HOOK_FLD_FIXED];
        return h != nullptr ? h(env, d, rec, f, buf, len, flag) : nullptr;
    }
    uint16_t off = kNoOff;
    uint16_t stored = 0;
    const uint8_t* r;
    if (f < p->fld) {
        auto h = (dta_hook_fld_locate_fn)global_dta_hook[DTA_HOOK_FLD_AFTER];
        if (h == nullptr) {
            return nullptr;
        }
        r = h(env, d, rec, f, buf, &off, len, &stored, flag, 1);
        if (off != kNoOff && p->fld == 0xFFFE) {
            *p = nrec_analyze_info{f, off, stored};
        }
        return r;
    }
    auto h = (dta_hook_fld_from_fn)global_dta_hook[DTA_HOOK_FLD_FROM];
    if (h == nullptr) {
        return nullptr;
    }
    r = h(env, d, rec, f, buf, len, p->fld, p->offset, p->stored_len, &off, &stored, flag, 1);
    if (off != kNoOff) {
        *p = nrec_analyze_info{f, off, stored};
    }
    return r;
}

const uint8_t*
tuple4_get_rec_nth_fld(xqenv* env, const ndct_table* d, const uint8_t* rec, uint16_t f,
                       uint8_t* buf, uint16_t* len, uint32_t* flag, nrec_analyze_info* p)
{
    return tuple4_get_rec_nth_fld_inline(env, d, rec, f, buf, len, flag, p);
}

int32_t
tuple4_fill_fld_data_low(xqenv* env, int16_t c, uint16_t k, dop_data** slots, dop_data** cpr,
                         const uint8_t* rec, const uint8_t* frec, rt_memobj* m, const ndct_table* d,
                         int64_t rowno, dop_data* target, const uint8_t* bytes, uint16_t len,
                         uint32_t flag)
{
    (void)frec;
    const char* me = "tuple4_fill_fld_data_low";
    const ntype* t = tuple4_get_nth_fld_ntype(d, c);
    if (t == nullptr) {
        return push(env, -6119, me);
    }
    const void* enc = c >= 0 && c < d->n_cols ? d->cols[c].enc_info : nullptr;
    if (cpr != nullptr && cpr[k] != slots[k]) {
        dop_data_free(env, m, cpr[k], (uint16_t)t->type);
        cpr[k] = slots[k];
    }
    int32_t rc;
    if (flag == 1) {
        auto conv = (dta_hook_fld_convert_fn)global_dta_hook[DTA_HOOK_FLD_CONVERT];
        if (conv == nullptr) {
            return push(env, -543, me);
        }
        uint8_t work[kWork];
        uint16_t n = 0;
        rc = conv(env, work, kWork, bytes, len, &n, enc);
        if (rc < 0) {
            return push(env, rc, me);
        }
        rc = dop_from_rec_fld(env, m, work, n, target, t);
        if (rc >= 0) {
            if (xqenv_attr_get(env, kAttrUnloader) != nullptr && cpr == nullptr) {
                return -1;
            }
            if (cpr != nullptr) {
                dop_data* kept = tuple4_fld_data_alloc_low(env, m, 18);
                if (kept == nullptr) {
                    return push(env, -503, me);
                }
                memset(&kept->s, 0, sizeof kept->s);
                kept->s.data = kept->s.buf;
                rc = dop_from_outtext_fld(env, m, bytes, len, kept);
                cpr[k] = kept;
            }
        }
    } else {
        rc = dop_from_rec_fld(env, m, bytes, len, target, t);
    }
    if (rc < 0) {
        return push(env, rc, me);
    }
    if (is_lob(t->type) && target->state != 0 && target->state != 8) {
        auto lob = (dta_hook_lob_seen_fn)global_dta_hook[DTA_HOOK_LOB_SEEN];
        if (lob != nullptr) {
            xqrd r{0, 0, (uint64_t)rowno};
            lob((const uint8_t*)nstr_get_bytes(&target->s), (uint16_t)c, d, rec,
                rowno == -1 ? nullptr : &r);
        }
    }
    return 0;
}

tuple4*
tuple4_from_nrec(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d, int32_t* code)
{
    const char* me = "tuple4_from_nrec";
    *code = 0;
    if (!tuple4_rec_len_ok(rec, d)) {
        *code = push(env, -6105, me);
        return nullptr;
    }
    tuple4* t = tuple4_space_create(env, m, d);
    if (t == nullptr) {
        *code = -503;
        return nullptr;
    }
    /* A tuple whose fields could not all be read is given back, not left behind. */
    auto fail = [&](int32_t rc) -> tuple4* {
        *code = push(env, rc, me);
        tuple4_free(env, m, t, d);
        return nullptr;
    };
    nrec_analyze_info p;
    nrec_init_analyze_info(&p);
    uint8_t buf[kWork];
    for (uint16_t i = 0; i < d->n_cols; i++) {
        uint16_t len = kWork;
        uint32_t flag = 0;
        const uint8_t* bytes = tuple4_get_rec_nth_fld_inline(env, d, rec, i, buf, &len, &flag, &p);
        /* Without the host's field slots a record cannot be read. */
        if (bytes == nullptr && len != kNullLen) {
            return fail(-543);
        }
        int32_t rc = tuple4_fill_fld_data_low(env, (int16_t)i, i, t->flds, t->cpr_flds, rec, rec, m,
                                              d, -1, t->flds[i], bytes, len, flag);
        if (rc < 0) {
            return fail(rc);
        }
        const uint16_t* mode = (const uint16_t*)xqenv_attr_get(env, kAttrLobMode);
        auto seen = (dta_hook_lob_mode_fn)global_dta_hook[DTA_HOOK_LOB_MODE];
        if (is_lob(d->cols[i].type.type) && mode != nullptr && *mode == 2 && seen != nullptr) {
            seen(env, t->flds[i]);
        }
    }
    if (d->pseudo_fields == 1 && d->cluster) {
        auto oid_at = (dta_hook_rec_offset_fn)global_dta_hook[DTA_HOOK_OID_OFFSET];
        auto info_at = (dta_hook_rec_offset_fn)global_dta_hook[DTA_HOOK_ROWINFO_OFFSET];
        if (oid_at == nullptr || info_at == nullptr) {
            return fail(-543);
        }
        if (!d->single_oid) {
            tuple4_set_oid_val(t, rec + oid_at(d, rec));
        }
        tuple4_set_rowinfo_val(t, rec + info_at(d, rec));
    }
    if (!d->cluster) {
        tuple4_set_rowid(t, nrec_get_sec_rowid(rec));
    } else if (d->rowid_by_host) {
        auto host = (dta_hook_rec_rowid_fn)global_dta_hook[DTA_HOOK_REC_ROWID];
        if (host == nullptr) {
            return fail(-543);
        }
        tuple4_set_rowid(t, host(rec));
    } else {
        tuple4_set_rowid(t, nrec_get_clu_rowid(rec));
    }
    tuple4_set_trxid(t, nrec_get_trx_id(rec), d);
    if (d->cluster) {
        nrec_roll_addr roll = nrec_get_roll_addr(rec);
        tuple4_set_rollptr(t, &roll, d);
        if (d->row_change_no) {
            tuple4_set_orascn(t, nrec_get_orascn(rec, d->rowid_by_host), d);
        }
    } else if (d->hidden64) {
        tuple4_set_clu_rec_addr(t, nrec_get_sec_clu_rec_addr_ex(rec, d->sec_roll_addr));
    }
    return t;
}

}  // extern "C"

namespace {

enum Variant { kWithRowid, kWithSpace };

/* The hidden fields of the with-row-id and with-space fills. */
int32_t
trailer(xqenv* env, tuple4* t, const uint8_t* rec, const ndct_table* d, Variant v, uint64_t rowno)
{
    if (v == kWithRowid) {
        tuple4_set_rowid(t, rowno);
    } else if (d->rowid_by_host) {
        auto host = (dta_hook_rec_rowid_fn)global_dta_hook[DTA_HOOK_REC_ROWID];
        if (host == nullptr) {
            return -543;
        }
        tuple4_set_rowid(t, host(rec));
    } else {
        tuple4_set_rowid(t, d->cluster ? nrec_get_clu_rowid(rec) : nrec_get_sec_rowid(rec));
    }
    tuple4_set_trxid(t, nrec_get_trx_id(rec), d);
    bool roll = v == kWithRowid ? d->cluster != 0 : (d->rowid_by_host || d->cluster);
    if (roll) {
        nrec_roll_addr r = nrec_get_roll_addr(rec);
        tuple4_set_rollptr(t, &r, d);
    }
    if (d->row_change_no && (v == kWithSpace || d->cluster)) {
        tuple4_set_orascn(t, nrec_get_orascn(rec, d->rowid_by_host), d);
    }
    bool addr = v == kWithRowid ? (!d->cluster && d->hidden64)
                                : (!d->cluster && !d->rowid_by_host && d->hidden64);
    if (addr) {
        tuple4_set_clu_rec_addr(t, nrec_get_sec_clu_rec_addr_ex(rec, d->sec_roll_addr));
    }
    (void)env;
    return 0;
}

int32_t
pseudo_fields(tuple4* t, const uint8_t* rec, const ndct_table* d)
{
    if (d->pseudo_fields != 1 || !d->cluster) {
        return 0;
    }
    auto oid_at = (dta_hook_rec_offset_fn)global_dta_hook[DTA_HOOK_OID_OFFSET];
    auto info_at = (dta_hook_rec_offset_fn)global_dta_hook[DTA_HOOK_ROWINFO_OFFSET];
    if (oid_at == nullptr || info_at == nullptr) {
        return -543;
    }
    if (!d->single_oid) {
        tuple4_set_oid_val(t, rec + oid_at(d, rec));
    }
    tuple4_set_rowinfo_val(t, rec + info_at(d, rec));
    return 0;
}

/* Every column through the prev-offset fill, keeping the cache of the last one found
 * as a variable field. */
int32_t
columns_with_cache(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d, tuple4* t,
                   int64_t rowno, uint32_t manual)
{
    uint16_t cfld = kNoOff, coff = kNoOff, cstored = kNoOff;
    for (uint16_t i = 0; i < d->n_cols; i++) {
        uint16_t off = kNoOff, stored = 0;
        uint8_t kind = 'F';
        int32_t rc = tuple4_fill_fld_data_with_prev_offset(
            env, (int16_t)i, i, t->flds, t->cpr_flds, t->cyt_flds, i, rec, rec, m, d, rowno, manual,
            cfld, coff, cstored, &off, &stored, &kind);
        if (rc < 0) {
            return rc;
        }
        if (kind == 'V' && off != kNoOff) {
            cfld = i;
            coff = off;
            cstored = stored;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

tuple4*
tuple4_from_nrec_with_rowid(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d,
                            uint64_t rowno)
{
    const char* me = "tuple4_from_nrec_with_rowid";
    if (!tuple4_rec_len_ok(rec, d)) {
        push(env, -6105, me);
        return nullptr;
    }
    tuple4* t = tuple4_space_create(env, m, d);
    if (t == nullptr) {
        return nullptr;
    }
    uint32_t manual = d->has_manual_enc == 1 ? 1 : 0;
    if (manual && tuple4_cyt_manual_create(env, m, t) < 0) {
        push(env, -503, me);
        tuple4_free(env, m, t, d);
        return nullptr;
    }
    int32_t rc = columns_with_cache(env, m, rec, d, t, (int64_t)rowno, manual);
    if (rc < 0) {
        push(env, rc, me);
        tuple4_free(env, m, t, d);
        return nullptr;
    }
    rc = pseudo_fields(t, rec, d);
    if (rc == 0) {
        rc = trailer(env, t, rec, d, kWithRowid, rowno);
    }
    if (rc < 0) {
        push(env, rc, me);
        tuple4_free(env, m, t, d);
        return nullptr;
    }
    return t;
}

int32_t
tuple4_from_nrec_with_space_low(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d,
                                tuple4* t, uint32_t manual, uint32_t)
{
    const char* me = "tuple4_from_nrec_with_space_low";
    if (!tuple4_rec_len_ok(rec, d)) {
        return push(env, -6105, me);
    }
    if (manual == 1 && tuple4_cyt_manual_create(env, m, t) < 0) {
        return push(env, -503, me);
    }
    int32_t rc = columns_with_cache(env, m, rec, d, t, -1, manual);
    if (rc == 0) {
        rc = pseudo_fields(t, rec, d);
    }
    if (rc == 0) {
        rc = trailer(env, t, rec, d, kWithSpace, 0);
    }
    return rc < 0 ? push(env, rc, me) : 0;
}

int32_t
tuple4_from_nrec_with_space(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d,
                            tuple4* t, uint32_t spare)
{
    return tuple4_from_nrec_with_space_low(env, m, rec, d, t, 0, spare);
}

int32_t
tuple4_part_from_nrec_with_space(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d,
                                 tuple4* t, uint16_t count, const uint16_t* cols)
{
    const char* me = "tuple4_part_from_nrec_with_space";
    if (!tuple4_rec_len_ok(rec, d)) {
        return push(env, -6105, me);
    }
    nrec_analyze_info p;
    nrec_init_analyze_info(&p);
    uint8_t buf[kWork];
    for (uint16_t j = 0; j < count; j++) {
        uint16_t c = cols[j];
        if (c >= d->n_cols) {
            return push(env, -543, me);
        }
        uint16_t len = kWork;
        uint32_t flag = 0;
        const uint8_t* bytes = tuple4_get_rec_nth_fld_inline(env, d, rec, c, buf, &len, &flag, &p);
        if (bytes == nullptr && len != kNullLen) {
            return push(env, -543, me);
        }
        int32_t rc = tuple4_fill_fld_data_low(env, (int16_t)c, c, t->flds, t->cpr_flds, rec, rec, m,
                                              d, -1, t->flds[c], bytes, len, flag);
        if (rc < 0) {
            return push(env, rc, me);
        }
    }
    int32_t rc = pseudo_fields(t, rec, d);
    if (rc == 0) {
        rc = trailer(env, t, rec, d, kWithSpace, 0);
    }
    return rc < 0 ? push(env, rc, me) : 0;
}

tuple4*
tuple4_from_nrec_for_xqdul(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d,
                           int16_t* run_len, int32_t* code)
{
    const char* me = "tuple4_from_nrec_for_xqdul";
    *code = 0;
    if (nrec_get_len_low(rec) > d->max_rec_len ||
        nrec_get_len_low(rec) < nrec_get_data_offset(d->n_rec_pos)) {
        *code = -6105;
        return nullptr;
    }
    tuple4* t = tuple4_space_create(env, m, d);
    if (t == nullptr) {
        *code = -503;
        return nullptr;
    }
    auto after = (dta_hook_fld_locate_fn)global_dta_hook[DTA_HOOK_FLD_AFTER];
    auto from = (dta_hook_fld_from_fn)global_dta_hook[DTA_HOOK_FLD_FROM];
    if (after == nullptr || from == nullptr) {
        *code = push(env, -543, me);
        tuple4_free(env, m, t, d);
        return nullptr;
    }
    nrec_analyze_info p{0xFFFE, 0, 0};
    uint8_t buf[kWork];
    for (uint16_t i = 0; i < d->n_cols; i++) {
        uint16_t len = kWork, stored = 0, pre = 0;
        uint32_t flag = 0;
        const uint8_t* bytes;
        bool variable = d->cols[i].fixed_offset == -1;
        if (variable) {
            uint16_t off = kNoOff;
            bytes = i < p.fld ? after(env, d, rec, i, buf, &off, &len, &stored, &flag, 0)
                              : from(env, d, rec, i, buf, &len, p.fld, p.offset, p.stored_len, &off,
                                     &stored, &flag, 0);
            if (off == kNoOff) {
                *code = -6105;
                tuple4_free(env, m, t, d);
                return nullptr;
            }
            if (p.fld == 0xFFFE || p.fld < i) {
                p = nrec_analyze_info{i, off, stored};
            }
            if (len != kNullLen) {
                pre = nrec_get_var_ctl_len(len);
            }
        } else {
            bytes = after(env, d, rec, i, buf, nullptr, &len, &stored, &flag, 0);
        }
        int32_t add = pre;
        if (len == kNullLen) {
            add += variable ? 0 : (int32_t)ntype_get_internal_len(&d->cols[i].type);
        } else {
            add += d->cols[i].encrypted ? stored : len;
        }
        *run_len = (int16_t)(*run_len + add);
        if (len == 0 || len == kNullLen || bytes == nullptr) {
            continue;
        }
        int16_t ty = d->cols[i].type.type;
        bool lob = ty == 12 || ty == 19;
        if (lob && bytes[0] != NBLOB_KIND_IN_ROW && bytes[0] != NBLOB_KIND_LONG) {
            continue;
        }
        int32_t rc = tuple4_fill_fld_data_low(env, (int16_t)i, i, t->flds, t->cpr_flds, rec, rec, m,
                                              d, -1, t->flds[i], bytes, len, flag);
        if (rc < 0) {
            *code = push(env, rc, me);
            tuple4_free(env, m, t, d);
            return nullptr;
        }
        auto seen = (dta_hook_lob_seen_fn)global_dta_hook[DTA_HOOK_LOB_SEEN];
        dop_data* v = t->flds[i];
        if (lob && seen != nullptr && v->state != 0 && v->state != 8) {
            seen((const uint8_t*)nstr_get_bytes(&v->s), i, d, rec, nullptr);
        }
    }
    return t;
}

}  // extern "C"
