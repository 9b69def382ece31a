/* Tuple fields: type lookup, field pointers, hidden fields, operand slots of columns,
 * pseudo columns and flashback columns, and the manual-encryption side slots. */
#include <string.h>

#include "tuple4_int.h"
#include "xq/err.h"
#include "xq/tuple4.h"

using namespace tuple4_int;

namespace {

constexpr uint32_t kRowidSlot = 24;
constexpr uint16_t kManualLen = 0x7FFF;

const ntype*
manual_type()
{
    static const ntype t = [] {
        ntype x;
        tuple4_fillinfo_get_cyt_manual_ntype(&x);
        return x;
    }();
    return &t;
}

tuple4_mvcc*
mvcc_of(const tuple4* t)
{
    return (tuple4_mvcc*)t->flds[t->n_flds - 2];
}

}  // namespace

extern "C" {

const int32_t fback_pseudo_col_len_arr[FBACK_N_PSEUDO_COLS] = {20, 20, 16, 16, 16, 16, 80, 0};

const int32_t*
fback_get_pseudo_col_len_arr(void)
{
    return fback_pseudo_col_len_arr;
}

const ntype*
tuple4_get_nth_fld_ntype_low(const ndct_table* d, uint16_t col)
{
    if (d == nullptr || col >= d->n_cols || d->cols == nullptr) {
        return nullptr;
    }
    return &d->cols[col].type;
}

const ntype*
tuple4_get_nth_fld_ntype(const ndct_table* d, int16_t id)
{
    if (id == TUPLE4_ID_OID || id == TUPLE4_ID_ROWINFO || id == TUPLE4_ID_ROWID) {
        return ntype_get_oid_or_rowinfo_tp((uint16_t)id, d != nullptr ? d->single_oid : 0);
    }
    if (id < 0) {
        return nullptr;
    }
    return tuple4_get_nth_fld_ntype_low(d, (uint16_t)id);
}

dop_data*
tuple4_get_nth_fld(const tuple4* t, uint16_t i)
{
    if (t == nullptr || i >= t->n_flds) {
        return nullptr;
    }
    return t->flds[i];
}

dop_data*
tuple4_get_nth_cpr_fld(const tuple4* t, uint16_t i)
{
    if (t == nullptr || t->cpr_flds == nullptr || i >= t->n_flds) {
        return nullptr;
    }
    return t->cpr_flds[i];
}

void
tuple4_set_nth_fld_without_check(tuple4* t, uint32_t ignored, uint16_t i, dop_data* dop,
                                 dop_data* cpr)
{
    (void)ignored;
    t->flds[i] = dop;
    if (t->cpr_flds != nullptr) {
        t->cpr_flds[i] = cpr != nullptr ? cpr : dop;
    }
}

void
tuple4_set_nth_fld(tuple4* t, uint32_t ignored, uint16_t i, dop_data* dop, dop_data* cpr)
{
    if (t == nullptr || i >= t->n_flds) {
        return;
    }
    tuple4_set_nth_fld_without_check(t, ignored, i, dop, cpr);
}

uint64_t
tuple4_get_trxid(const tuple4* t, const ndct_table* d)
{
    const tuple4_mvcc* c = mvcc_of(t);
    return d->cluster ? c->word2 : c->word1;
}

void
tuple4_set_trxid(tuple4* t, uint64_t trx, const ndct_table* d)
{
    tuple4_mvcc* c = mvcc_of(t);
    if (d->cluster) {
        c->word2 = trx;
    } else {
        c->word1 = trx;
    }
}

void
tuple4_set_rowid(tuple4* t, uint64_t row)
{
    dop_data* f = t->flds[t->n_flds - 1];
    f->rd.value.node = 0;
    f->rd.value.table_id = 0;
    f->rd.value.row = row;
    f->rd.state = DOP_STATE_VALUE;
}

xqrd*
tuple4_ptr_xqrd(const tuple4* t)
{
    return &t->flds[t->n_flds - 1]->rd.value;
}

/* ---- operand slots ---- */

dop_data*
tuple4_fld_data_alloc_low(xqenv* env, rt_memobj* m, int16_t type)
{
    uint32_t size;
    int32_t state = -1; /* -1: contents left as allocated */
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 12:
    case 17:
    case 18:
    case 19:
        size = 80;
        break;
    case 3:
    case 5:
    case 6:
    case 7:
    case 10:
    case 13:
        size = 8;
        break;
    case 8:
    case 11:
        size = 16;
        break;
    case 9:
    case 24:
    case 25:
        size = 36;
        state = DOP_STATE_NULL;
        break;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        size = 20;
        break;
    case 20:
        size = 16;
        state = DOP_STATE_NULL;
        break;
    case 21:
        size = 28;
        state = DOP_STATE_NULL;
        break;
    case 28:
        size = 24;
        break;
    case 52:
        size = 8; /* a 6-byte pointer behind the state word's room */
        break;
    case 53:
        size = TUPLE4_MVCC_SLOT;
        break;
    default:
        return nullptr;
    }
    dop_data* d = (dop_data*)alloc(env, m, size, __LINE__);
    if (d == nullptr) {
        return nullptr;
    }
    if (size == 80) {
        empty_str(d, DOP_STATE_NULL);
    } else if (state >= 0) {
        d->state = state;
    }
    return d;
}

dop_data*
tuple4_fld_data_alloc(xqenv* env, rt_memobj* m, const ntype* t)
{
    if (t == nullptr) {
        return nullptr;
    }
    return tuple4_fld_data_alloc_low(env, m, t->type);
}

void
tuple4_fld_data_free(xqenv* env, rt_memobj* m, dop_data* dop, const ntype* t)
{
    if (dop == nullptr) {
        return;
    }
    if (t != nullptr && is_nstr_type(t->type)) {
        nstr_clear(env, m, &dop->s);
    }
    release(env, m, dop);
}

dop_data*
tuple4_fld_rowid_data_alloc(xqenv* env, rt_memobj* m)
{
    return (dop_data*)alloc(env, m, kRowidSlot, __LINE__);
}

void
tuple4_fld_rowid_data_free(xqenv* env, rt_memobj* m, void* slot)
{
    release(env, m, slot);
}

int32_t
tuple4_fld_fback_data_alloc(xqenv* env, rt_memobj* m, int16_t id, dop_data** out)
{
    *out = nullptr;
    if (id < TUPLE4_ID_FBACK_FIRST || id > TUPLE4_ID_FBACK_LAST) {
        return 0;
    }
    uint32_t size = (uint32_t)fback_pseudo_col_len_arr[-4 - id];
    dop_data* d = (dop_data*)alloc(env, m, size, __LINE__);
    if (d == nullptr) {
        return 0;
    }
    if (id == TUPLE4_ID_FBACK_FIRST) {
        empty_str(d, DOP_STATE_NULL);
        if (nstr_assign_const_ex_fl(env, m, &d->s, 1, "N", kSrc, __LINE__) < 0) {
            release(env, m, d);
            return 0;
        }
    } else {
        memset(d, 0, size);
    }
    *out = d;
    return 1;
}

int32_t
tuple4_fld_fback_data_free(xqenv* env, rt_memobj* m, int16_t id, dop_data* dop)
{
    if (id < TUPLE4_ID_FBACK_FIRST || id > TUPLE4_ID_FBACK_LAST) {
        return 0;
    }
    if (id == TUPLE4_ID_FBACK_FIRST && dop != nullptr) {
        nstr_clear(env, m, &dop->s);
    }
    release(env, m, dop);
    return 1;
}

/* ---- manual-encryption side slots ---- */

void
tuple4_fillinfo_get_cyt_manual_ntype(ntype* out)
{
    memset(out, 0, sizeof *out);
    out->type = kVarbinary;
    out->len = kManualLen;
}

int32_t
tuple4_cyt_manual_create(xqenv* env, rt_memobj* m, tuple4* t)
{
    if (t->cyt_flds != nullptr) {
        return 0;
    }
    dop_data** a =
        (dop_data**)alloc(env, m, sizeof(dop_data*) * (t->n_flds ? t->n_flds : 1), __LINE__);
    if (a == nullptr) {
        return -503;
    }
    memset(a, 0, sizeof(dop_data*) * t->n_flds);
    t->cyt_flds = a;
    return 0;
}

int32_t
tuple4_cyt_manual_clear(xqenv* env, rt_memobj* m, const ndct_table* d, tuple4* t)
{
    (void)d;
    if (t->cyt_flds == nullptr) {
        return 0;
    }
    for (uint16_t i = 0; i < t->n_flds; i++) {
        if (t->cyt_flds[i] != nullptr) {
            dop_data_clear(env, m, t->cyt_flds[i], manual_type());
        }
    }
    return 0;
}

int32_t
tuple4_fld_cyt_manual_free(xqenv* env, rt_memobj* m, uint32_t ignored, tuple4* t, uint16_t i)
{
    (void)ignored;
    if (t->cyt_flds == nullptr || i >= t->n_flds || t->cyt_flds[i] == nullptr) {
        return 0;
    }
    tuple4_fld_data_free(env, m, t->cyt_flds[i], manual_type());
    t->cyt_flds[i] = nullptr;
    return 0;
}

int32_t
tuple4_cyt_manual_free(xqenv* env, rt_memobj* m, const ndct_table* d, tuple4* t, int32_t keep_array)
{
    (void)d;
    if (t->cyt_flds == nullptr) {
        return 0;
    }
    for (uint16_t i = 0; i < t->n_flds; i++) {
        tuple4_fld_cyt_manual_free(env, m, 0, t, i);
    }
    if (!keep_array) {
        release(env, m, t->cyt_flds);
        t->cyt_flds = nullptr;
    }
    return 0;
}

int32_t
tuple4_fillinfo_cyt_manual_create(xqenv* env, rt_memobj* m, uint16_t count, tuple4_fillinfo* f)
{
    dop_data** a = (dop_data**)alloc(env, m, sizeof(dop_data*) * (count ? count : 1), __LINE__);
    if (a == nullptr) {
        return -503;
    }
    memset(a, 0, sizeof(dop_data*) * count);
    f->cyt_slots = a;
    return 0;
}

int32_t
tuple4_fillinfo_cyt_manual_clear(xqenv* env, rt_memobj* m, const ndct_table* d, tuple4_fillinfo* f)
{
    (void)d;
    if (f->cyt_slots == nullptr) {
        return 0;
    }
    for (uint16_t i = 0; i < f->n_ids; i++) {
        if (f->cyt_slots[i] != nullptr) {
            dop_data_clear(env, m, f->cyt_slots[i], manual_type());
        }
    }
    return 0;
}

int32_t
tuple4_fillinfo_cyt_manual_free(xqenv* env, rt_memobj* m, const ndct_table* d, tuple4_fillinfo* f)
{
    (void)d;
    if (f->cyt_slots == nullptr) {
        return 0;
    }
    for (uint16_t i = 0; i < f->n_ids; i++) {
        if (f->cyt_slots[i] != nullptr) {
            tuple4_fld_data_free(env, m, f->cyt_slots[i], manual_type());
        }
        f->cyt_slots[i] = nullptr;
    }
    release(env, m, f->cyt_slots);
    f->cyt_slots = nullptr;
    return 0;
}

/* ---- records and keys ---- */

uint16_t
tuple4_get_header_size_for_nrec(uint16_t count)
{
    return nrec_get_data_offset(count);
}

uint16_t
tuple4_get_tail_size_for_sec(const ndct_table* d)
{
    uint16_t n = NREC_SEC_TAIL_LEN;
    if (d->sec_roll_addr) {
        n += NREC_ROLL_ADDR_LEN;
    }
    /* The writer and the reader put the clustered-record address in the trailer by
     * the hidden 64-bit flag; the size must count it by the same flag. */
    if (d->hidden64) {
        n += NREC_CLU_REC_ADDR_LEN;
    }
    return n;
}

uint16_t
nrec_get_var_ctl_len(uint16_t len)
{
    return nrec_calc_fld_ctl_len(len);
}

const ntype*
tuple4_get_nth_key_ntype(const ndct_table* d, uint16_t i)
{
    if (d == nullptr || i >= d->n_keys || d->keys == nullptr) {
        return nullptr;
    }
    return tuple4_get_nth_fld_ntype_low(d, d->keys[i].column);
}

}  // extern "C"
