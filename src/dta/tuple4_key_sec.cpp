/* Secondary-index keys: built from a row tuple (borrowing or copying its fields),
 * from a stored secondary-index record and from fill information, the index entry as
 * a tuple, the NULL and marker tests of a key and the index type tests. */
#include <string.h>

#include "tuple4_int.h"
#include "xq/err.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

using namespace tuple4_int;

namespace {

constexpr uint16_t kWork = NREC_FLD_BUF_LEN;
constexpr int16_t kOid = TUPLE4_ID_OID;
constexpr int32_t kBadDesc = -6119;

int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

/* The record's length word covers its header and the trailer of d's kind. */
bool
rec_ok(const uint8_t* rec, const ndct_table* d)
{
    uint32_t tail;
    // Only the cluster and secondary trailers are told apart; d->inner is not consulted, unlike in
    // the record functions that also accept inner records.
    if (d->cluster) {
        tail = d->rowid_by_host ? 13u : NREC_CLU_TAIL_LEN;
    } else {
        tail = NREC_SEC_TAIL_LEN + (d->sec_roll_addr ? NREC_ROLL_ADDR_LEN : 0u) +
               (d->hidden64 ? NREC_CLU_REC_ADDR_LEN : 0u);
    }
    return rec != nullptr && nrec_check_len(rec, nrec_get_len_low(rec), d->n_rec_pos, tail) == 0;
}

uint16_t
n_key_cols(const tuple4_key* k)
{
    // Row id, plus table id if present, stand after the columns: 5 items give 3 columns with a
    // table id and 4 without. A key shorter than that gives 0, so the subtraction cannot wrap.
    uint16_t tail = k->has_table_id ? 2 : 1;
    return k->n_items >= tail ? (uint16_t)(k->n_items - tail) : 0;
}

dop_data*
fld_of(const tuple4* t, int32_t c)
{
    // The column is taken as a signed number so that a negative one gives null and does not index
    // the array.
    return c >= 0 && c < t->n_flds ? t->flds[c] : nullptr;
}

/* The object id of T: field n of a tuple laid out from the descriptor. */
dop_data*
oid_at_n(const tuple4* t, const ndct_table* d)
{
    return fld_of(t, d->n_cols);
}

dop_data*
oid_from_end(const tuple4* t)
{
    // For tuples whose field count differs from the descriptor's, the place is counted from the
    // end: with 9 fields it is field 5. Fewer than 4 fields give null.
    return t->n_flds >= 4 ? t->flds[t->n_flds - 4] : nullptr;
}

void
set_row(tuple4_key* k, const tuple4* t)
{
    // Without a last field the key keeps the row id it had, so a reused key can still carry the
    // one from an earlier tuple.
    if (t->n_flds != 0 && t->flds[t->n_flds - 1] != nullptr) {
        tuple4_key_set_xqrd(tuple4_ptr_xqrd(t), k);
    }
}

}  // namespace

extern "C" {

int32_t
tuple4_key_is_null(const tuple4_key* k)
{
    // All items count, the table id and row id too, so a key with a set row id is not null. An
    // item without data counts as NULL, and a key with no items gives 1.
    for (uint16_t i = 0; i < k->n_items; i++) {
        int32_t s = k->items[i].data != nullptr ? k->items[i].data->state : DOP_STATE_NULL;
        if (s != DOP_STATE_NULL && s != DOP_STATE_NULL2 && s != DOP_STATE_MIN) {
            return 0;
        }
    }
    return 1;
}

int32_t
tuple4_key_has_null_or_maxmin(const tuple4_key* k)
{
    for (uint16_t i = 0; i < k->n_items; i++) {
        // An item without data is passed over here, while tuple4_key_is_null takes it for NULL. A
        // key with only such items gives 0 here and 1 there.
        if (k->items[i].data == nullptr) {
            continue;
        }
        int32_t s = k->items[i].data->state;
        if (s == DOP_STATE_NULL || s == DOP_STATE_NULL2 || s == DOP_STATE_MIN ||
            s == DOP_STATE_LOW || s == DOP_STATE_HIGH) {
            return 1;
        }
    }
    return 0;
}

int32_t
ndct_index_type_is_global_local(uint32_t flags)
{
    return (flags & NDCT_INDEX_GLOBAL_LOCAL) != 0 ? 1 : 0;
}

int32_t
ndct_index_type_is_global(uint32_t flags)
{
    return (flags & NDCT_INDEX_GLOBAL) != 0 ? 1 : 0;
}

tuple4*
tuple4_set_xqrd(tuple4* t, const xqrd* rowid)
{
    // Writes into the value the last field points to, so whoever shares that value sees the new
    // row id. The tuple needs at least one field and a non-null last one.
    dop_data* f = t->flds[t->n_flds - 1];
    f->rd.value = *rowid;
    f->rd.state = DOP_STATE_VALUE;
    return t;
}

tuple4_key*
tuple4_key_sec_from_tuple_fast(const tuple4* t, const ndct_table* d, const ndct_index* idx,
                               tuple4_key* k, dop_data* tab)
{
    uint16_t j = 0;
    uint16_t n = n_key_cols(k);
    // Stops at the shorter of the index's column list and the key's columns, so the table id and
    // row id items are not overwritten.
    for (const ndct_index_col* e = idx->cols; e != nullptr && j < n; e = e->next, j++) {
        // Items borrow the tuple's fields; nothing is copied, and the key is good only as long as
        // the tuple is.
        k->items[j].data = e->column == kOid ? oid_at_n(t, d) : fld_of(t, e->column);
    }
    // The table id lives in the caller's tab, which must therefore last as long as the key.
    // Without tab the item is left as it was.
    if (k->has_table_id && tab != nullptr) {
        k->items[k->n_items - 2].data = tab;
        tab->i.state = DOP_STATE_VALUE;
        tab->i.value = (int32_t)idx->table_id;
    }
    set_row(k, t);
    return k;
}

tuple4_key*
tuple4_key_sec_from_tuple_fast2(const tuple4* t, const ndct_table* d, const ndct_index* idx,
                                tuple4_key* k, dop_data* tab)
{
    uint16_t j = 0;
    uint16_t n = n_key_cols(k);
    for (const ndct_index_col* e = idx->cols; e != nullptr && j < n; e = e->next, j++) {
        if (e->column == kOid) {
            // A cluster tuple follows the descriptor, so the object id is at field n_cols; for
            // other tables it is found from the end.
            k->items[j].data = d->cluster ? oid_at_n(t, d) : oid_from_end(t);
        } else {
            k->items[j].data = fld_of(t, e->column);
        }
    }
    if (k->has_table_id) {
        // Unlike in tuple4_key_sec_from_tuple_fast, tab is only linked and not written. The caller
        // must have put the table id into it, and a null tab leaves the item without data.
        k->items[k->n_items - 2].data = tab;
    }
    set_row(k, t);
    return k;
}

int32_t
tuple4_key_sec_from_tuple(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* e,
                          const ndct_index* idx, tuple4_key* k)
{
    const char* me = "tuple4_key_sec_from_tuple";
    uint16_t j = 0;
    uint16_t n = n_key_cols(k);
    for (const ndct_index_col* c = idx->cols; c != nullptr && j < n; c = c->next, j++) {
        const dop_data* src = c->column == kOid ? oid_from_end(t) : fld_of(t, c->column);
        // The copy needs a source and a value to write to, and j must be a key of e before its
        // type is looked up below.
        if (src == nullptr || k->items[j].data == nullptr || j >= e->n_keys) {
            return push(env, kBadDesc, me);
        }
        // The value is assigned into the key's own storage under the type of e's key j, so this
        // form does not leave the items pointing at the tuple's fields. If it fails, the columns
        // before j stay assigned.
        int32_t rc = dop_assign(env, m, src, k->items[j].data, tuple4_get_nth_key_ntype(e, j));
        if (rc < 0) {
            return push(env, rc, me);
        }
    }
    if (k->has_table_id) {
        tuple4_key_set_tabid((int32_t)e->table_id, k);
    }
    set_row(k, t);
    return 0;
}

tuple4_key*
tuple4_key_from_tuple_fast(const tuple4* t, const ndct_table* e, tuple4_key* k)
{
    uint16_t n = n_key_cols(k);
    for (uint16_t i = 0; i < e->n_keys && i < n; i++) {
        // Here the columns come from e's own key list and not from an index's column list; a
        // column the tuple lacks gives a null item.
        k->items[i].data = fld_of(t, e->keys[i].column);
    }
    if (k->has_table_id) {
        // The table id is read out of the tuple, where the other builders take it from a
        // descriptor or from tab.
        tuple4_key_set_tabid(tuple4_get_tabid(e, t), k);
    }
    set_row(k, t);
    return k;
}

tuple4*
tuple4_tuple_sec_from_tuple_fast(const tuple4* t, const ndct_table* d, const ndct_index* idx,
                                 tuple4* u, dop_data* tab)
{
    uint16_t p = 0;
    /* The index columns, the table's own key, the table id, the row id: each only
     * while the target has room for it before its row id. */
    uint16_t room = u->n_flds != 0 ? (uint16_t)(u->n_flds - 1) : 0;
    for (const ndct_index_col* e = idx->cols; e != nullptr && p < room; e = e->next) {
        // Fields are borrowed pointers. For 2 index columns, 2 table keys and a target of 6
        // fields, places 0 to 3 hold columns, 4 can take the table id and 5 is the row id.
        u->flds[p++] = e->column == kOid ? oid_at_n(t, d) : fld_of(t, e->column);
    }
    // A table key that is also an index column is entered a second time; positions after the index
    // columns thus depend only on the counts.
    for (uint16_t k = 0; k < d->n_keys && p < room; k++) {
        u->flds[p++] = fld_of(t, d->keys[k].column);
    }
    auto owner = (dta_hook_index_owner_fn)global_dta_hook[DTA_HOOK_INDEX_OWNER];
    auto typed = (dta_hook_index_flags_fn)global_dta_hook[DTA_HOOK_INDEX_FLAGS];
    // Without the owner slot there is no owner descriptor, and the entry is then built without a
    // table id.
    const ndct_table* od = owner != nullptr ? owner(idx) : nullptr;
    bool globalish = ndct_index_type_is_global_local(idx->type_flags) ||
                     ndct_index_type_is_global(idx->type_flags) ||
                     (typed != nullptr && typed(idx->type_flags) != 0);
    // All conditions must hold: a global kind of index, an owner marked global, storage for the id
    // and a free place. Otherwise p does not advance and that place keeps its old content.
    if (globalish && od != nullptr && od->global == 1 && tab != nullptr && p < room) {
        tab->i.state = DOP_STATE_VALUE;
        tab->i.value = (int32_t)idx->table_id;
        u->flds[p++] = tab;
    }
    if (u->n_flds != 0 && t->n_flds != 0) {
        // The row id is copied into the target's own last value, where the other fields are only
        // pointed to, so that value must already exist.
        tuple4_set_xqrd(u, tuple4_ptr_xqrd(t));
    }
    return u;
}

namespace {

int32_t
sec_from_nrec(xqenv* env, rt_memobj* m, tuple4_key* k, const uint8_t* rec, const ndct_table* d,
              const ndct_index* idx, const uint64_t* rowno)
{
    const char* me = "tuple4_key_sec_from_nrec";
    // Comes before any field is located, since the readers rely on the header and trailer being
    // covered by the record's length.
    if (!rec_ok(rec, d)) {
        return push(env, -6105, me);
    }
    uint16_t n = n_key_cols(k);
    nrec_analyze_info p;
    nrec_init_analyze_info(&p);
    uint8_t buf[kWork];
    uint8_t out[kWork];
    uint16_t j = 0;
    for (const ndct_index_col* e = idx->cols; e != nullptr && j < n; e = e->next, j++) {
        int16_t c = e->column;
        const ntype* t = tuple4_get_nth_fld_ntype(d, c);
        // Both are needed by the decoder: the type to read the bytes and a value already allocated
        // in the key. This function does not allocate values itself.
        if (t == nullptr || k->items[j].data == nullptr) {
            return push(env, kBadDesc, me);
        }
        uint16_t len = kWork;
        uint32_t flag = 0;
        const uint8_t* bytes;
        // The object id is asked from the fixed-field slot directly and leaves p alone, so the
        // walk over ordinary columns goes on from where it was.
        if (c == kOid) {
            auto h = (dta_hook_fld_fixed_fn)global_dta_hook[DTA_HOOK_FLD_FIXED];
            bytes = h != nullptr ? h(env, d, rec, (uint16_t)c, buf, &len, &flag) : nullptr;
        } else {
            bytes = tuple4_get_rec_nth_fld_inline(env, d, rec, (uint16_t)c, buf, &len, &flag, &p);
        }
        if (bytes == nullptr) {
            // -543 says the host slot is absent, -6105 that the record did not yield the field.
            return push(env, global_dta_hook[DTA_HOOK_FLD_FIXED] == nullptr ? -543 : -6105, me);
        }
        if (flag == 1) {
            auto conv = (dta_hook_fld_convert_fn)global_dta_hook[DTA_HOOK_FLD_CONVERT];
            if (conv == nullptr) {
                return push(env, -543, me);
            }
            uint16_t got = 0;
            // A negative column number has no entry in d->cols, so it is converted without column
            // information instead of indexing before the array.
            const void* enc = c >= 0 ? d->cols[c].enc_info : nullptr;
            int32_t rc = conv(env, out, kWork, bytes, len, &got, enc);
            /* A key decoded as NULL from a field that did not decrypt would be a wrong
             * key reported as found. */
            if (rc < 0) {
                return push(env, rc, me);
            }
            // Pointer and length must change together. The converter writes to out and not to buf
            // because its input may still lie in buf.
            bytes = out;
            len = got;
        }
        dop_data* v = k->items[j].data;
        int32_t rc = dop_from_rec_fld(env, m, bytes, len, v, t);
        if (rc < 0) {
            return push(env, rc, me);
        }
        auto seen = (dta_hook_lob_seen_fn)global_dta_hook[DTA_HOOK_LOB_SEEN];
        if (ntype_is_blob(t->type) && seen != nullptr && v->state != DOP_STATE_NULL &&
            v->state != DOP_STATE_NULL2) {
            // A string shorter than 49 bytes sits inside the value itself and a longer one behind
            // a pointer: length 48 is read from buf, 49 from data.
            const char* lob = v->s.len < 49 ? v->s.buf : v->s.data;
            seen((const uint8_t*)lob, (uint16_t)c, d, rec, nullptr);
        }
    }
    if (k->has_table_id) {
        tuple4_key_set_tabid((int32_t)idx->table_id, k);
    }
    uint64_t row;
    // The caller's number wins, then the host if it supplies row ids, and only then the number
    // stored in the record. A row id read from the record under rowid_by_host would not be the one
    // the host answers for.
    if (rowno != nullptr) {
        row = *rowno;
    } else if (d->rowid_by_host) {
        auto host = (dta_hook_rec_rowid_fn)global_dta_hook[DTA_HOOK_REC_ROWID];
        if (host == nullptr) {
            return push(env, -543, me);
        }
        row = host(rec);
    } else {
        row = d->cluster ? nrec_get_clu_rowid(rec) : nrec_get_sec_rowid(rec);
    }
    // Set last, so a key whose columns failed to decode does not receive the new row id.
    tuple4_key_set_rowid(row, k);
    return 0;
}

}  // namespace

int32_t
tuple4_key_sec_from_nrec(xqenv* env, rt_memobj* m, tuple4_key* k, const uint8_t* rec,
                         const ndct_table* d, const ndct_index* idx)
{
    // The null pointer asks for the row id to be found from the record.
    return sec_from_nrec(env, m, k, rec, d, idx, nullptr);
}

int32_t
tuple4_key_sec_from_nrec_with_rowid(xqenv* env, rt_memobj* m, tuple4_key* k, const uint8_t* rec,
                                    const ndct_table* d, const ndct_index* idx, uint64_t rowno)
{
    // The address of the parameter is enough, as it is read only during this call. Passing a
    // pointer lets a row number of 0 count as given.
    return sec_from_nrec(env, m, k, rec, d, idx, &rowno);
}

int32_t
tuple4_key_from_sec_nrec(xqenv* env, rt_memobj* m, tuple4_key* k, const uint8_t* rec,
                         const ndct_table* d, const ndct_table* e)
{
    const char* me = "tuple4_key_from_sec_nrec";
    if (!rec_ok(rec, d)) {
        return push(env, -6105, me);
    }
    uint16_t a = d->n_keys;
    nrec_analyze_info p;
    nrec_init_analyze_info(&p);
    uint8_t buf[kWork];
    for (uint16_t i = 0; i < e->n_keys && i < n_key_cols(k); i++) {
        // The columns of e's key follow the index's own keys in the record: with 2 index keys, key
        // 0 of e is field 2. The sum is 32 bits wide, so it cannot wrap before the range test.
        uint32_t f = (uint32_t)a + i;
        if (f >= d->n_cols || k->items[i].data == nullptr) {
            return push(env, kBadDesc, me);
        }
        uint16_t len = kWork;
        uint32_t flag = 0;
        const uint8_t* bytes =
            tuple4_get_rec_nth_fld_inline(env, d, rec, (uint16_t)f, buf, &len, &flag, &p);
        if (bytes == nullptr) {
            return push(env, global_dta_hook[DTA_HOOK_FLD_FIXED] == nullptr ? -543 : -6105, me);
        }
        // The bytes come from the index record described by d, but the value is built with the
        // type of e's key, which is what the finished key is compared as.
        int32_t rc =
            dop_from_rec_fld(env, m, bytes, len, k->items[i].data, tuple4_get_nth_key_ntype(e, i));
        if (rc < 0) {
            return push(env, rc, me);
        }
    }
    tuple4_key_set_rowid(nrec_get_sec_rowid(rec), k);
    return 0;
}

}  // extern "C"

namespace {

/* The entries made so far go back by their column types. */
tuple4_fillinfo*
give_back(xqenv* env, rt_memobj* m, tuple4_fillinfo* f, uint16_t made, const ndct_table* d)
{
    // The count is cut to the filled entries before the free, which would otherwise go through
    // slots that hold no copy yet. The null return lets callers leave in one statement.
    f->n_ids = made;
    tuple4_fillinfo_free(env, m, f, d);
    return nullptr;
}

}  // namespace

extern "C" {

tuple4_fillinfo*
tuple4_fillinfo_from_sec_key(xqenv* env, rt_memobj* m, const tuple4_key* k, const ndct_index* idx,
                             const ndct_table* d)
{
    uint16_t c = k->n_items;
    tuple4_fillinfo* f = tuple4_fillinfo_space_without_data_create(env, m, c, 0, 0);
    if (f == nullptr) {
        return nullptr;
    }
    const ndct_index_col* e = idx->cols;
    // Each item needs an index column of its own. If the column list ends before the items do, the
    // result is null and the copies made so far are given back.
    for (uint16_t i = 0; i < c; i++, e = e != nullptr ? e->next : nullptr) {
        const ntype* t =
            e != nullptr && e->column != kOid ? tuple4_get_nth_fld_ntype(d, e->column) : nullptr;
        if (e == nullptr || (e->column != kOid && t == nullptr) || k->items[i].data == nullptr) {
            return give_back(env, m, f, i, d);
        }
        // The object id has no column type to look up, so it is copied as varbinary.
        uint16_t type = e->column == kOid ? (uint16_t)kVarbinary : (uint16_t)t->type;
        f->ids[i] = (uint16_t)e->column;
        f->slots[i] = dop_data_copy(env, m, type, k->items[i].data);
        // Entry i has its id but no value, so i is passed as the count and only entries 0 to i-1
        // are freed.
        if (f->slots[i] == nullptr) {
            return give_back(env, m, f, i, d);
        }
    }
    return f;
}

int32_t
tuple4_key_sec_from_fillinfo(xqenv* env, rt_memobj* m, const ndct_index* idx, const ndct_table* e,
                             tuple4_key* k, const tuple4_fillinfo* f, uint64_t rowno,
                             int32_t* found)
{
    const char* me = "tuple4_key_sec_from_fillinfo";
    uint16_t j = 0;
    uint16_t n = n_key_cols(k);
    for (const ndct_index_col* c = idx->cols; c != nullptr && j < n; c = c->next, j++) {
        uint16_t p = 0;
        // Ids are kept unsigned, so they are cast back before the comparison; a column of -2 is
        // stored as 65534 and matches again as -2. The first match is used if an id occurs twice.
        while (p < f->n_ids && (int16_t)f->ids[p] != c->column) {
            p++;
        }
        // A column the fill information does not name is no error: its item keeps what it held,
        // which lets a key be completed from several sources.
        if (p == f->n_ids) {
            continue;
        }
        if (j >= e->n_keys) {
            return push(env, kBadDesc, me);
        }
        const ntype* t = tuple4_get_nth_key_ntype(e, j);
        // Works for a key made without values too. A value allocated here stays in the key even if
        // the assignment below fails.
        if (k->items[j].data == nullptr) {
            k->items[j].data = tuple4_fld_data_alloc(env, m, t);
            if (k->items[j].data == nullptr) {
                return -503;
            }
        }
        int32_t rc = dop_assign(env, m, f->slots[p], k->items[j].data, t);
        if (rc < 0) {
            return push(env, rc, me);
        }
        // Only ever set to 1 and not cleared, so the caller must put 0 there first to learn
        // whether any column was filled.
        if (found != nullptr) {
            *found = 1;
        }
    }
    // The row id is set even when no column matched.
    tuple4_key_set_rowid(rowno, k);
    return 0;
}

}  // extern "C"
