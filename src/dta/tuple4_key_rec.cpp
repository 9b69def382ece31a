/* Index keys and stored records: keys filled from a tuple, an inner tuple or a stored
 * record, inner tuples built back from keys, the inner-record length of a record, and
 * the comparison of a search key with a stored record column by column, decoding
 * only the columns it needs and stopping at the first difference. */
#include <string.h>

#include "tuple4_int.h"
#include "xq/err.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

using namespace tuple4_int;

namespace {

constexpr uint16_t kWork = NREC_FLD_BUF_LEN;
constexpr uint16_t kNullLen = NREC_FLD_NULL_LEN;
// Initial value of the offset output before a host call; if it is still there afterwards, no
// position was reported and the resume point stays put.
constexpr uint16_t kNoOff = 0xFFFF;
/* The index-page pointer of an inner tuple: 6 bytes in an 8-byte slot. */
constexpr int16_t kPagePtr = 52;
constexpr uint32_t kPagePtrSlot = 8;

// Hands rc back, so a failing caller can record its own name and return in one statement. An error
// passed up through several functions leaves an entry for each one that pushes it.
int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

bool
null_state(const dop_data* d)
{
    return d->state == DOP_STATE_NULL || d->state == DOP_STATE_NULL2;
}

/* The trailer every record of d's kind carries, so that its readers stay inside. */
uint32_t
tail_of(const ndct_table* d)
{
    // The inner flag is tested first, so an inner descriptor gets the inner trailer even when its
    // cluster flag is set as well.
    if (d->inner) {
        return NREC_INNR_TAIL_LEN;
    }
    if (d->cluster) {
        return d->rowid_by_host ? 13u : NREC_CLU_TAIL_LEN;
    }
    // The optional parts add up: with both flags set, the roll address and the record address are
    // each counted on top of the base trailer.
    return NREC_SEC_TAIL_LEN + (d->sec_roll_addr ? NREC_ROLL_ADDR_LEN : 0u) +
           (d->hidden64 ? NREC_CLU_REC_ADDR_LEN : 0u);
}

bool
rec_ok(const uint8_t* rec, const ndct_table* d)
{
    // A result of 0 from nrec_check_len means the length is accepted. The null test must come
    // first because the length is read out of the record itself.
    return rec != nullptr &&
           nrec_check_len(rec, nrec_get_len_low(rec), d->n_rec_pos, tail_of(d)) == 0;
}

bool
keys_ok(const ndct_table* d)
{
    // A descriptor without key columns passes even with null arrays, since the loops over n_keys
    // then touch neither of them.
    if (d == nullptr || (d->n_keys != 0 && (d->keys == nullptr || d->cols == nullptr))) {
        return false;
    }
    for (uint16_t i = 0; i < d->n_keys; i++) {
        // Later code indexes d->cols with this number and makes no further check, so every key
        // column has to be inside the column array here.
        if (d->keys[i].column >= d->n_cols) {
            return false;
        }
    }
    return true;
}

bool
is_lob(int32_t t)
{
    return t == 12 || t == 19;
}

/* Item states 5 and 6 bound every value: -1 and 1 without a comparer, else 2. */
int32_t
bound_of(const dop_data* d)
{
    if (d->state == DOP_STATE_LOW) {
        return -1;
    }
    if (d->state == DOP_STATE_HIGH) {
        return 1;
    }
    // 2 means "no bound". Callers test for it and go on to the comparer, so it does not come out
    // as an ordering.
    return 2;
}

/* The field bytes of key column k decoded into target; LOBs told to slot 9. */
int32_t
decode(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d, uint16_t k,
       const uint8_t* bytes, uint16_t len, dop_data* target)
{
    const ntype* t = tuple4_get_nth_key_ntype(d, k);
    int32_t rc = dop_from_rec_fld(env, m, bytes, len, target, t);
    if (rc < 0) {
        return push(env, rc, "tuple4_key_fill_one_fld_from_nrec");
    }
    auto seen = (dta_hook_lob_seen_fn)global_dta_hook[DTA_HOOK_LOB_SEEN];
    // The slot is optional, and a NULL value has no bytes to report, so both are tested before the
    // string is touched.
    if (is_lob(t->type) && seen != nullptr && !null_state(target)) {
        seen((const uint8_t*)nstr_get_bytes(&target->s), k, d, rec, nullptr);
    }
    return rc;
}

/* Key column k from a stored form: slot 13 gives the field bytes, then as a field. */
__attribute__((noinline)) int32_t
from_stored(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d, uint16_t k,
            uint16_t c, const uint8_t* bytes, uint16_t len, dop_data* target)
{
    const char* me = "tuple4_key_fill_one_fld_from_nrec";
    auto conv = (dta_hook_fld_convert_fn)global_dta_hook[DTA_HOOK_FLD_CONVERT];
    // Without the host's converter the stored bytes cannot be read as a field, so this fails with
    // -543 instead of decoding them as they are.
    if (conv == nullptr) {
        return push(env, -543, me);
    }
    uint8_t out[kWork];
    uint16_t n = 0;
    int32_t rc = conv(env, out, kWork, bytes, len, &n, d->cols[c].enc_info);
    if (rc < 0) {
        return push(env, rc, me);
    }
    return decode(env, m, rec, d, k, out, n, target);
}

}  // namespace

extern "C" {

uint16_t
tuple4_get_tabid_nth(const ndct_table* d, const tuple4* t)
{
    // The table id is counted from the end, one place further with hidden64: for 8 fields it is
    // index 4 with hidden64 and 5 without. A tuple that is too short yields 0, which is also a
    // real index, so the caller has to check the length itself.
    uint16_t back = d->hidden64 ? 4 : 3;
    return t->n_flds >= back ? (uint16_t)(t->n_flds - back) : 0;
}

int32_t
tuple4_get_tabid(const ndct_table* d, const tuple4* t)
{
    uint16_t back = d->hidden64 ? 4 : 3;
    // The length is tested here because tuple4_get_tabid_nth answers 0 for a short tuple, and
    // field 0 would then be read as a table id. A missing table id and a stored 0 look the same to
    // the caller.
    if (t->n_flds < back || t->flds[t->n_flds - back] == nullptr) {
        return 0;
    }
    return t->flds[tuple4_get_tabid_nth(d, t)]->i.value;
}

uint16_t
tuple4_get_nth_key_fld_id(const ndct_table* d, uint16_t k)
{
    return d->keys[k].column;
}

tuple4_key*
tuple4_key_from_tuple(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* d)
{
    if (t == nullptr || !keys_ok(d)) {
        return nullptr;
    }
    // The key gets items but no values of its own. The loop below points them at the tuple's
    // fields, so the tuple's data must outlive the key.
    tuple4_key* k = tuple4_key_space_without_data_create(env, m, d);
    if (k == nullptr) {
        return nullptr;
    }
    for (uint16_t i = 0; i < d->n_keys && i < k->n_items; i++) {
        uint16_t c = d->keys[i].column;
        // A tuple may have fewer fields than the descriptor has columns; such a key item becomes a
        // null pointer, not a NULL value, and users of the key must allow for that.
        k->items[i].data = c < t->n_flds ? t->flds[c] : nullptr;
    }
    if (k->has_table_id == 1) {
        tuple4_key_set_tabid(tuple4_get_tabid(d, t), k);
    }
    // The row id is the last field. If it is absent, the key's row id stays as the key creation
    // left it.
    if (t->n_flds != 0 && t->flds[t->n_flds - 1] != nullptr) {
        tuple4_key_set_xqrd(tuple4_ptr_xqrd(t), k);
    }
    return k;
}

tuple4_key*
tuple4_key_from_inner_tuple(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* d)
{
    if (t == nullptr || !keys_ok(d)) {
        return nullptr;
    }
    tuple4_key* k = tuple4_key_space_without_data_create(env, m, d);
    if (k == nullptr) {
        return nullptr;
    }
    // An inner tuple already holds its fields in key order, so item i takes field i directly; the
    // column number is not used as it is for a row tuple.
    for (uint16_t i = 0; i < d->n_keys && i < k->n_items; i++) {
        k->items[i].data = i < t->n_flds ? t->flds[i] : nullptr;
    }
    if (d->global == 1 && t->n_flds >= 3 && t->flds[d->n_keys] != nullptr) {
        tuple4_key_set_tabid(t->flds[d->n_keys]->i.value, k);
    }
    if (t->n_flds != 0 && t->flds[t->n_flds - 1] != nullptr) {
        tuple4_key_set_xqrd(tuple4_ptr_xqrd(t), k);
    }
    return k;
}

int32_t
tuple4_key_fill_one_fld_from_nrec(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d,
                                  uint16_t k, dop_data* target, nrec_analyze_info* p)
{
    const char* me = "tuple4_key_fill_one_fld_from_nrec";
    uint16_t c = tuple4_get_nth_key_fld_id(d, k);
    uint8_t buf[kWork];
    // Goes in as the size of buf and comes back as the length of the field.
    uint16_t len = kWork;
    uint32_t flag = 0;
    // p remembers how far the record has been walked, so a run of calls for one record should
    // share it, and it must be initialised again for another record.
    const uint8_t* bytes = tuple4_get_rec_nth_fld_inline(env, d, rec, c, buf, &len, &flag, p);
    if (bytes == nullptr) {
        /* No host slot to locate fields, or a field the record does not hold. */
        bool slots = global_dta_hook[DTA_HOOK_FLD_FIXED] != nullptr &&
                     global_dta_hook[DTA_HOOK_FLD_AFTER] != nullptr &&
                     global_dta_hook[DTA_HOOK_FLD_FROM] != nullptr;
        return push(env, slots ? -6105 : -543, me);
    }
    // A flag of 1 marks bytes still in stored form; decoding them directly would give a wrong
    // value, so they go through the converter first.
    if (flag == 1) {
        return from_stored(env, m, rec, d, k, c, bytes, len, target);
    }
    return decode(env, m, rec, d, k, bytes, len, target);
}

int32_t
tuple4_keyitem_fill_tabid_rowid_from_nrec(xqenv* env, const uint8_t* rec, const ndct_table* d,
                                          tuple4_keyitem* items)
{
    (void)env;
    // The items after the key columns are the optional table id and then the row id. With 2 keys,
    // a global index uses items 2 and 3, any other only item 2 for the row id.
    uint16_t j = d->n_keys;
    if (d->global == 1) {
        auto tab = (dta_hook_rec_tabid_fn)global_dta_hook[DTA_HOOK_REC_TABID];
        items[j].data->i.value = tab != nullptr ? (int32_t)tab(d, rec) : 0;
        items[j].data->i.state = DOP_STATE_VALUE;
        j++;
    }
    uint64_t row;
    if (d->inner) {
        row = nrec_get_innr_rowid(rec);
    } else if (d->cluster) {
        row = nrec_get_clu_rowid(rec);
    } else {
        row = nrec_get_sec_rowid(rec);
    }
    dop_data* r = items[j].data;
    // The record gives only the row number. The other two parts are cleared because these items
    // are reused from record to record, as in cmp_rec.
    r->rd.value.node = 0;
    r->rd.value.table_id = 0;
    r->rd.value.row = row;
    r->rd.state = DOP_STATE_VALUE;
    return 0;
}

int32_t
tuple4_keyitem_fill_from_nrec(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d,
                              tuple4_keyitem* items)
{
    const char* me = "tuple4_keyitem_fill_from_nrec";
    // Has to come before rec_ok, which reads d without a null test. The caller supplies items with
    // values behind them: one for each key column, one for the row id and one more for a global
    // index.
    if (!keys_ok(d) || items == nullptr) {
        return push(env, -6119, me);
    }
    if (!rec_ok(rec, d)) {
        return push(env, -6105, me);
    }
    nrec_analyze_info p;
    nrec_init_analyze_info(&p);
    for (uint16_t k = 0; k < d->n_keys; k++) {
        // On failure the columns before k are already filled, so the items are then only partly
        // valid.
        int32_t rc = tuple4_key_fill_one_fld_from_nrec(env, m, rec, d, k, items[k].data, &p);
        if (rc < 0) {
            return push(env, rc, me);
        }
    }
    return tuple4_keyitem_fill_tabid_rowid_from_nrec(env, rec, d, items);
}

int32_t
tuple4_key_from_nrec_with_space(xqenv* env, rt_memobj* m, const uint8_t* rec, tuple4_key* k,
                                const ndct_table* d)
{
    return tuple4_keyitem_fill_from_nrec(env, m, rec, d, k->items);
}

int32_t
tuple4_tmp_key_from_nrec(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d,
                         tuple4_keyitem* items, uint32_t ignored)
{
    (void)ignored;
    return tuple4_keyitem_fill_from_nrec(env, m, rec, d, items);
}

void
tuple4_key_free(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d)
{
    if (d == nullptr || k == nullptr) {
        return;
    }
    // The smaller count is used so that neither the descriptor's key list nor the key's items are
    // overrun.
    uint16_t n = d->n_keys < k->n_items ? d->n_keys : k->n_items;
    for (uint16_t j = 0; j < n && d->keys != nullptr; j++) {
        // Only string types can hold a buffer of their own; other values need nothing beyond the
        // release of the key.
        if (!is_nstr_type(tuple4_get_nth_key_ntype(d, j)->type)) {
            continue;
        }
        if (k->tmp_items[j].data != nullptr) {
            nstr_clear(env, m, &k->tmp_items[j].data->s);
        }
        // Scratch values are cleared in any case, but the items only when the key owns them. Items
        // borrowed from a tuple still belong to it, and clearing them would pull the strings out
        // from under it.
        if (k->owns_data == 1 && k->items[j].data != nullptr) {
            nstr_clear(env, m, &k->items[j].data->s);
        }
    }
    // Must come last, as the loop still reads the item arrays through k.
    release(env, m, k);
}

tuple4_key*
tuple4_key_from_nrec(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d)
{
    if (!keys_ok(d)) {
        return nullptr;
    }
    tuple4_key* k = tuple4_key_space_create_with_flinfo(env, m, d, kSrc, __LINE__);
    if (k == nullptr) {
        return nullptr;
    }
    if (tuple4_key_from_nrec_with_space(env, m, rec, k, d) < 0) {
        // tuple4_key_free, and not a plain release, because string columns decoded before the
        // failure may already hold buffers.
        tuple4_key_free(env, m, k, d);
        return nullptr;
    }
    return k;
}

tuple4*
tuple4_inner_from_key(xqenv* env, const tuple4_key* k, rt_memobj* m)
{
    // The last item is the row id and, if present, the table id stands before it. A key too short
    // for these would make the column count below wrap.
    if (k == nullptr || k->n_items < 1 || (k->has_table_id && k->n_items < 2)) {
        return nullptr;
    }
    tuple4* t = tuple4_memobj_alloc(env, m);
    if (t == nullptr) {
        return nullptr;
    }
    uint16_t cols = (uint16_t)(k->n_items - (k->has_table_id ? 2 : 1));
    // One field more than the key has items, for the page pointer. A key of 2 columns, table id
    // and row id has 4 items and gives 5 fields: both columns, table id, page pointer, row id.
    uint32_t n = (uint32_t)k->n_items + 1u;
    // The sum is made in 32 bits so that 65535 items give 65536 and are refused, where a 16-bit
    // count would become 0.
    if (n > 0xFFFFu) {
        release(env, m, t);
        return nullptr;
    }
    t->flds = (dop_data**)alloc(env, m, sizeof(dop_data*) * n, __LINE__);
    if (t->flds == nullptr) {
        release(env, m, t);
        return nullptr;
    }
    t->n_flds = (uint16_t)n;
    t->cpr_flds = nullptr;
    t->cyt_flds = nullptr;
    uint16_t p = 0;
    for (uint16_t i = 0; i < cols; i++) {
        // Only the pointer is taken. The tuple shares its values with the key and must not be used
        // after they are gone; the page pointer is its only field allocated here.
        t->flds[p++] = k->items[i].data;
    }
    if (k->has_table_id) {
        t->flds[p++] = k->items[k->n_items - 2].data;
    }
    dop_data* ptr = tuple4_fld_data_alloc_low(env, m, kPagePtr);
    if (ptr == nullptr) {
        // Array and tuple go back, but not the values, which still belong to the key.
        release(env, m, t->flds);
        release(env, m, t);
        return nullptr;
    }
    memset(ptr, 0, kPagePtrSlot);
    t->flds[p++] = ptr;
    t->flds[p] = k->items[k->n_items - 1].data;
    return t;
}

uint16_t
tuple4_inner_rec_len_by_nrec(xqenv* env, const uint8_t* rec, const ndct_table* d)
{
    // 0xFFFF is the failure answer throughout this function, so callers must test for it before
    // using the length.
    if (!keys_ok(d) || !rec_ok(rec, d)) {
        return 0xFFFF;
    }
    auto after = (dta_hook_fld_locate_fn)global_dta_hook[DTA_HOOK_FLD_AFTER];
    auto from = (dta_hook_fld_from_fn)global_dta_hook[DTA_HOOK_FLD_FROM];
    auto conv = (dta_hook_fld_convert_fn)global_dta_hook[DTA_HOOK_FLD_CONVERT];
    uint32_t total = 0;
    // 0xFFFE stands for "no column located yet". Being above ordinary column numbers, it sends the
    // first variable column to the slot that needs no starting position.
    nrec_analyze_info p{0xFFFE, 0, 0};
    uint8_t buf[kWork];
    uint8_t out[kWork];
    for (uint16_t k = 0; k < d->n_keys; k++) {
        uint16_t c = d->keys[k].column;
        // A column at a fixed offset has a length known from its type, so the record is not read
        // and the 2 bytes added for other columns are skipped.
        if (d->cols[c].fixed_offset != -1) {
            total += ntype_get_internal_len(&d->cols[c].type);
            continue;
        }
        uint16_t len = kWork, off = kNoOff, stored = 0;
        uint32_t flag = 0;
        const uint8_t* bytes;
        // For variable columns 4, 6, 2 with offsets reported: 4 is located without a start, 6
        // continues from 4, and 2 lies behind the position and is located without a start again.
        if (c < p.fld) {
            if (after == nullptr) {
                return 0xFFFF;
            }
            bytes = after(env, d, rec, c, buf, &off, &len, &stored, &flag, 0);
        } else {
            if (from == nullptr) {
                return 0xFFFF;
            }
            bytes = from(env, d, rec, c, buf, &len, p.fld, p.offset, p.stored_len, &off, &stored,
                         &flag, 0);
        }
        if (bytes == nullptr) {
            return 0xFFFF;
        }
        // The position moves forward only, so a column out of order does not throw away progress
        // that later columns can use.
        if (off != kNoOff && (p.fld == 0xFFFE || p.fld < c)) {
            p = nrec_analyze_info{c, off, stored};
        }
        if (flag == 1) {
            /* A length read from a stored form the host could not turn into field
             * bytes would be a guess: such a record has no inner length. */
            if (conv == nullptr) {
                return 0xFFFF;
            }
            uint16_t n = 0;
            if (conv(env, out, kWork, bytes, len, &n, d->cols[c].enc_info) < 0) {
                return 0xFFFF;
            }
            len = n;
        }
        // A NULL adds just the 2 bytes below. Otherwise the larger length counts: a field of 10
        // bytes stored in 24 adds 24, so the result does not come out short.
        if (len != kNullLen) {
            total += len > stored ? len : stored;
        }
        total += 2;
    }
    total += nrec_get_ctl_bit_size(d->n_rec_pos) + 24u;
    // The sum is capped, not cut: 70000 cast to 16 bits would read as a plausible 4464.
    return total >= 0xFFFF ? (uint16_t)0xFFFF : (uint16_t)total;
}

namespace {

int32_t
cmp_rec(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d, tuple4_key* k,
        uint16_t first, int32_t only, int32_t* result, uint16_t* stop, bool fast, const char* me)
{
    *result = 3;
    *stop = 0;
    // The key must hold a row id after its columns. On this and every other error the result stays
    // 3, which is not an ordering.
    if (!keys_ok(d) || k == nullptr || k->n_items < d->n_keys + 1u) {
        return push(env, -6119, me);
    }
    if (!rec_ok(rec, d)) {
        return push(env, -6105, me);
    }
    nrec_analyze_info p;
    nrec_init_analyze_info(&p);
    // Columns before first are neither read nor compared; the caller vouches that they are equal.
    for (uint16_t i = first; i < d->n_keys; i++) {
        tuple4_keyitem* it = &k->items[i];
        // A column without a comparer cannot decide the order, so it is passed over without being
        // decoded.
        if (it->cmp == nullptr) {
            continue;
        }
        // Record values go into the scratch items, so the search values in items survive for the
        // next record.
        dop_data* rv = k->tmp_items[i].data;
        int32_t rc = tuple4_key_fill_one_fld_from_nrec(env, m, rec, d, i, rv, &p);
        if (rc < 0) {
            return push(env, rc, me);
        }
        int32_t r;
        // Two NULLs are equal here and the comparer is not asked. With fast set, this test and the
        // bound test are left out, so the comparers must cope with whatever states the key holds.
        if (!fast && null_state(it->data) && null_state(rv)) {
            r = 0;
        } else if (!fast && bound_of(it->data) != 2) {
            r = bound_of(it->data);
        } else {
            r = it->cmp(env, it->data, rv, 0);
        }
        // Stop names the first differing column. If columns 0 and 1 match and column 2 gives -1,
        // the result is -1 and stop is 2.
        if (r != 0) {
            *result = r;
            *stop = i;
            return 0;
        }
    }
    *stop = d->n_keys;
    // The caller wants the key columns only, so equal columns count as a match whatever the table
    // id and row id are.
    if (only == 1) {
        *result = 0;
        return 0;
    }
    tuple4_keyitem_fill_tabid_rowid_from_nrec(env, rec, d, k->tmp_items);
    for (uint16_t i = d->n_keys; i < k->n_items; i++) {
        tuple4_keyitem* it = &k->items[i];
        int32_t r;
        if (!fast && bound_of(it->data) != 2) {
            r = bound_of(it->data);
        } else if (it->cmp != nullptr) {
            r = it->cmp(env, it->data, k->tmp_items[i].data, 0);
        } else {
            r = 0;
        }
        // Stop stays at n_keys for a difference in the table id or row id, which tells the caller
        // that all key columns matched.
        if (r != 0) {
            *result = r;
            return 0;
        }
    }
    *result = 0;
    return 0;
}

}  // namespace

int32_t
tuple4_key_cmp_rec_with_prefix(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d,
                               tuple4_key* k, uint16_t first, int32_t only, int32_t* result,
                               uint16_t* stop)
{
    return cmp_rec(env, m, rec, d, k, first, only, result, stop, false,
                   "tuple4_key_cmp_rec_with_prefix");
}

// For keys without bound states or NULL pairs that need the special handling in cmp_rec; each pair
// goes straight to the comparer.
int32_t
tuple4_key_cmp_rec_with_prefix_fast(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                    const ndct_table* d, tuple4_key* k, uint16_t first,
                                    int32_t only, int32_t* result, uint16_t* stop)
{
    return cmp_rec(env, m, rec, d, k, first, only, result, stop, true,
                   "tuple4_key_cmp_rec_with_prefix_fast");
}

int32_t
tuple4_key_cmp_with_rec(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d,
                        tuple4_key* k, int32_t* result)
{
    // The whole key is compared from column 0, row id included, and the stopping column is
    // dropped.
    uint16_t stop = 0;
    return tuple4_key_cmp_rec_with_prefix(env, m, rec, d, k, 0, 0, result, &stop);
}

uint16_t
tuple4_for_csek2_get_cmp_sqltype(const tuple4_scan_key* s, uint16_t i, int32_t flag)
{
    int32_t at = i;
    if (flag == 0 && i >= s->n_equal) {
        // Past the equality columns the index jumps over half of the remaining entries. With
        // n_equal 2 and n_total 6, column 3 reads entry 5; with a nonzero flag it reads entry 3.
        at = (int32_t)i + ((int32_t)s->n_total - (int32_t)s->n_equal) / 2;
    }
    // No type list, or a place beyond it, is not an error: the answer tells the caller to use the
    // column's own type.
    if (s->types == nullptr || at < 0 || at >= (int32_t)s->n_types) {
        return TUPLE4_SCAN_OWN_TYPE;
    }
    return s->types[at];
}

}  // extern "C"
