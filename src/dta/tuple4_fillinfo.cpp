/* Fill information: the slots of the columns and pseudo columns a caller asks of a
 * row, with their creation, lookup, clearing and release. */
#include <string.h>

#include "tuple4_int.h"
#include "xq/err.h"
#include "xq/tuple4.h"

using namespace tuple4_int;

// record_create allocates kFillinfo bytes but zeroes sizeof bytes, so the constant has to keep
// covering the structure if a field is added.
static_assert(sizeof(tuple4_fillinfo) == 56, "fill information is 56 bytes");

namespace {

constexpr uint32_t kRowidSlot = 24;

// These slots have their own allocation and release functions, so they must be told apart before
// the general test for negative ids.
bool
is_fback(int16_t id)
{
    return id >= TUPLE4_ID_FBACK_FIRST && id <= TUPLE4_ID_FBACK_LAST;
}

/* Pseudo ids whose slots are plain blocks: -1, -2, -3 and -12 .. -27. */
bool
is_plain_pseudo(int16_t id)
{
    return id == TUPLE4_ID_ROWID || id == TUPLE4_ID_TRXID || id == TUPLE4_ID_ROW_CHANGE_NO ||
           (id <= TUPLE4_ID_HOST64 && id >= TUPLE4_ID_CLU_REC_ADDR);
}

/* Slot bytes of a fixed pseudo id; 0 for any other id. */
uint32_t
pseudo_size(int16_t id)
{
    switch (id) {
    case TUPLE4_ID_ROWID:
        return kRowidSlot;
    case TUPLE4_ID_TRXID:
    case TUPLE4_ID_ROW_CHANGE_NO:
    case TUPLE4_ID_HOST64:
    case TUPLE4_ID_CLU_REC_ADDR:
        return 16;
    case TUPLE4_ID_TABLE_ID:
        return 8;
    case TUPLE4_ID_OID:
    case TUPLE4_ID_ROWINFO:
        return 80;
    default:
        break;
    }
    // A result of 0 makes creation fail for that id, so a new pseudo column needs a size here. The
    // size 80 also serves as the sign of a string slot, which creation then sets up as empty.
    if (id >= TUPLE4_ID_INT_FIRST && id <= TUPLE4_ID_INT_LAST) {
        return 8;
    }
    return 0;
}

// A cpr entry equal to its slot owns nothing. Call this before the slot itself is freed, because
// the comparison relies on both pointers still being valid; afterwards the two are equal again.
void
release_cpr(xqenv* env, rt_memobj* m, tuple4_fillinfo* f, uint16_t i, uint16_t type)
{
    if (f->cpr_slots == nullptr || f->cpr_slots[i] == f->slots[i]) {
        return;
    }
    if (f->cpr_slots[i] != nullptr) {
        dop_data_free(env, m, f->cpr_slots[i], type);
    }
    f->cpr_slots[i] = f->slots[i];
}

/* Releases slot i by its id; desc null: strings by their kind. */
void
free_slot(xqenv* env, rt_memobj* m, tuple4_fillinfo* f, uint16_t i, const ndct_table* d)
{
    int16_t id = (int16_t)f->ids[i];
    dop_data* s = f->slots[i];
    // The two string pseudo columns may hold memory outside the slot, so that is cleared before
    // the block goes.
    if (is_plain_pseudo(id)) {
        if (s != nullptr && (id == TUPLE4_ID_OID || id == TUPLE4_ID_ROWINFO)) {
            nstr_clear(env, m, &s->s);
        }
        release(env, m, s);
    } else if (is_fback(id)) {
        tuple4_fld_fback_data_free(env, m, id, s);
    } else {
        const ntype* t = d != nullptr ? tuple4_get_nth_fld_ntype(d, id) : nullptr;
        uint16_t type;
        if (t != nullptr) {
            type = (uint16_t)t->type;
        } else {
            // Without a description the exact type is unknown, and the string kind stands in for
            // it: non-zero frees as kVarchar, zero or no kind array as kInteger.
            type = f->str_kinds != nullptr && f->str_kinds[i] != 0 ? kVarchar : kInteger;
        }
        release_cpr(env, m, f, i, type);
        if (s != nullptr) {
            dop_data_free(env, m, s, type);
        }
    }
    f->slots[i] = nullptr;
}

/* Everything created so far, slot by slot, then the arrays and the record. */
void
free_all(xqenv* env, rt_memobj* m, tuple4_fillinfo* f, const ndct_table* d)
{
    // Side slots go first, while the record, ids and plain slots they are matched against still
    // exist.
    tuple4_fillinfo_cyt_manual_free(env, m, d, f);
    // Either array may be null after a failed creation, although n_ids is already set.
    if (f->slots != nullptr && f->ids != nullptr) {
        for (uint16_t i = 0; i < f->n_ids; i++) {
            free_slot(env, m, f, i, d);
        }
    }
    release(env, m, f->slots);
    release(env, m, f->cpr_slots);
    // A borrowed id array belongs to the caller and is left alone.
    if (!f->borrowed) {
        release(env, m, f->ids);
    }
    release(env, m, f->str_kinds);
    release(env, m, f);
}

// Zeroing makes each array pointer null until it is created, which is what the failure paths test.
// The table id starts at -1 because 0 would look like a value already read.
tuple4_fillinfo*
record_create(xqenv* env, rt_memobj* m, uint16_t count)
{
    tuple4_fillinfo* f = (tuple4_fillinfo*)alloc(env, m, kFillinfo, __LINE__);
    if (f == nullptr) {
        return nullptr;
    }
    memset(f, 0, sizeof *f);
    f->n_ids = count;
    f->rec_table_id = -1;
    return f;
}

void*
zalloc(xqenv* env, rt_memobj* m, size_t n, int32_t line)
{
    // A request for 0 bytes asks for 1, so a fill information with no columns is not mistaken for
    // an allocation failure.
    void* p = alloc(env, m, n ? n : 1, line);
    if (p != nullptr) {
        memset(p, 0, n);
    }
    return p;
}

}  // namespace

extern "C" {

// Creates the record, its arrays and one slot per id, or returns null with everything it made
// released. With borrowed set, ids is used in place: it must outlive the result and stay
// unchanged, because later release decides by id how each slot is freed.
tuple4_fillinfo*
tuple4_fillinfo_space_create_low(xqenv* env, rt_memobj* m, const ndct_table* d, uint16_t* ids,
                                 uint16_t count, uint8_t borrowed)
{
    if (d == nullptr || (count != 0 && ids == nullptr)) {
        return nullptr;
    }
    tuple4_fillinfo* f = record_create(env, m, count);
    if (f == nullptr) {
        return nullptr;
    }
    f->borrowed = borrowed ? 1 : 0;
    f->global = d->global;
    size_t parr = sizeof(dop_data*) * count;
    if (f->borrowed) {
        f->ids = ids;
    } else {
        f->ids = (uint16_t*)alloc(env, m, sizeof(uint16_t) * (count ? count : 1), __LINE__);
        if (f->ids == nullptr) {
            goto fail;
        }
        memcpy(f->ids, ids, sizeof(uint16_t) * count);
    }
    f->slots = (dop_data**)zalloc(env, m, parr, __LINE__);
    // Count is passed as a byte count, so the kind type has to remain one byte wide.
    f->str_kinds = (tuple4_str_kind*)zalloc(env, m, count, __LINE__);
    if (f->slots == nullptr || f->str_kinds == nullptr) {
        goto fail;
    }
    if (d->has_cpr == 1) {
        f->cpr_slots = (dop_data**)zalloc(env, m, parr, __LINE__);
        if (f->cpr_slots == nullptr) {
            goto fail;
        }
    }
    for (uint16_t i = 0; i < count; i++) {
        int16_t id = (int16_t)f->ids[i];
        dop_data* s = nullptr;
        if (is_fback(id)) {
            // The result is not looked at here; a failure shows as s still null and is caught by
            // the test at the end of the loop.
            tuple4_fld_fback_data_alloc(env, m, id, &s);
        } else if (id < 0) {
            uint32_t size = pseudo_size(id);
            if (size != 0) {
                s = (dop_data*)zalloc(env, m, size, __LINE__);
                if (s != nullptr && size == 80) {
                    empty_str(s, DOP_STATE_NULL);
                }
            }
            if (id == TUPLE4_ID_OID) {
                f->str_kinds[i] = d->single_oid ? 2 : 1;
            } else if (id == TUPLE4_ID_ROWINFO) {
                f->str_kinds[i] = 2;
            }
        } else if ((uint16_t)id < d->n_cols) {
            s = tuple4_fld_data_alloc(env, m, &d->cols[id].type);
            f->str_kinds[i] = str_kind(&d->cols[id].type);
        }
        // One test serves three cases: a failed allocation, a pseudo id with no known size and a
        // column outside the table.
        if (s == nullptr) {
            goto fail;
        }
        f->slots[i] = s;
    }
    // Each cpr entry starts as a second pointer to the plain slot, the state release_cpr reads as
    // nothing to free.
    if (f->cpr_slots != nullptr) {
        memcpy(f->cpr_slots, f->slots, parr);
    }
    if (d->has_manual_enc == 1 && tuple4_fillinfo_cyt_manual_create(env, m, count, f) < 0) {
        goto fail;
    }
    return f;
fail:
    /* Nothing half-built stays with the memory object. */
    if (f->cpr_slots != nullptr && f->slots != nullptr) {
        // Failure can come before the entries were paired with their slots; pairing them here
        // means free_all sees no separate cpr values.
        memcpy(f->cpr_slots, f->slots, parr);
    }
    free_all(env, m, f, d);
    return nullptr;
}

// Makes the record with ids all 0 and slots all null for the caller to fill in. str_kinds stays
// null, so a release without a description treats its columns as kInteger.
tuple4_fillinfo*
tuple4_fillinfo_space_without_data_create(xqenv* env, rt_memobj* m, uint16_t count, uint8_t cpr,
                                          uint8_t manual)
{
    tuple4_fillinfo* f = record_create(env, m, count);
    if (f == nullptr) {
        return nullptr;
    }
    f->ids = (uint16_t*)zalloc(env, m, sizeof(uint16_t) * count, __LINE__);
    f->slots = (dop_data**)zalloc(env, m, sizeof(dop_data*) * count, __LINE__);
    if (f->ids == nullptr || f->slots == nullptr) {
        goto fail;
    }
    if (cpr == 1) {
        f->cpr_slots = (dop_data**)zalloc(env, m, sizeof(dop_data*) * count, __LINE__);
        if (f->cpr_slots == nullptr) {
            goto fail;
        }
    }
    if (manual == 1 && tuple4_fillinfo_cyt_manual_create(env, m, count, f) < 0) {
        goto fail;
    }
    return f;
// No slot has been created yet, so releasing the arrays and the record is enough.
fail:
    release(env, m, f->cpr_slots);
    release(env, m, f->slots);
    release(env, m, f->ids);
    release(env, m, f);
    return nullptr;
}

uint64_t
tuple4_fillinfo_space_calc(const ndct_table* d, const uint16_t* ids, uint16_t count,
                           uint8_t* long_str)
{
    // The per-id share is 18 bytes with cpr and 10 without: three ids add 54 or 30, before the
    // slot sizes are added below.
    uint64_t n = kFillinfo + (uint64_t)count * (d->has_cpr ? 18u : 10u);
    for (uint16_t i = 0; i < count; i++) {
        int16_t id = (int16_t)ids[i];
        if (is_fback(id)) {
            // The index runs opposite to the id: -4 reads entry 0 and -6 reads entry 2.
            n += (uint64_t)fback_pseudo_col_len_arr[-4 - id];
        } else if (id < 0) {
            n += pseudo_size(id);
        } else if ((uint16_t)id < d->n_cols) {
            const ntype* t = &d->cols[id].type;
            n += ntype_get_dop_length_by_plsql_type(t->type);
            // The flag is set but not reset, so the caller has to initialise it and can gather it
            // over several calls.
            if (long_str != nullptr && str_kind(t) == 2) {
                *long_str = 1;
            }
        }
    }
    return n;
}

// Looks up by column id, not by position. The first match wins when an id is listed twice, and
// null means the id was not asked for or its slot is empty.
dop_data*
tuple4_fillinfo_get_nth_fld(const tuple4_fillinfo* f, uint16_t id)
{
    for (uint16_t i = 0; i < f->n_ids; i++) {
        if (f->ids[i] == id) {
            return f->slots[i];
        }
    }
    return nullptr;
}

// *pos is written only on a match, and pos itself may be null when just the answer matters.
int32_t
tuple4_colid_is_in_fillinfo(const tuple4_fillinfo* f, uint16_t id, uint16_t* pos)
{
    for (uint16_t i = 0; i < f->n_ids; i++) {
        if (f->ids[i] == id) {
            if (pos != nullptr) {
                *pos = i;
            }
            return 1;
        }
    }
    return 0;
}

// Empties the values but keeps every slot for reuse, unlike tuple4_fillinfo_free, which ends the
// record's life.
void
tuple4_fillinfo_clear_data(xqenv* env, rt_memobj* m, tuple4_fillinfo* f, const ndct_table* d)
{
    if (f == nullptr || d == nullptr) {
        return;
    }
    if (d->has_manual_enc == 1) {
        tuple4_fillinfo_cyt_manual_clear(env, m, d, f);
    }
    for (uint16_t i = 0; i < f->n_ids; i++) {
        int16_t id = (int16_t)f->ids[i];
        const ntype* t = tuple4_get_nth_fld_ntype(d, id);
        if (id >= 0 && t != nullptr) {
            // The separate cpr value goes before the slot is cleared, leaving both entries on the
            // same slot.
            release_cpr(env, m, f, i, (uint16_t)t->type);
        }
        dop_data* s = f->slots[i];
        if (s == nullptr) {
            continue;
        }
        if (id == TUPLE4_ID_OID || id == TUPLE4_ID_ROWINFO) {
            // Clearing releases the string's memory; empty_str then returns the slot to the null
            // state it had at creation.
            nstr_clear(env, m, &s->s);
            empty_str(s, DOP_STATE_NULL);
        } else if (t != nullptr) {
            dop_data_clear(env, m, s, t);
        } else if (id != TUPLE4_ID_FBACK_FIRST) {
            /* The other pseudo slots hold fixed values behind their state word; the
             * flashback text slot keeps its constant. */
            s->state = DOP_STATE_NULL;
        }
    }
}

// Lighter than tuple4_fillinfo_clear_data: it drops cpr values and the contents of columns of
// string kind 2. Other columns and pseudo slots keep their last value, so a slot must be refilled
// before it is read as the new row.
void
tuple4_fillinfo_free_ex(xqenv* env, rt_memobj* m, tuple4_fillinfo* f, const ndct_table* d)
{
    if (f == nullptr || d == nullptr) {
        return;
    }
    if (d->has_manual_enc == 1) {
        tuple4_fillinfo_cyt_manual_clear(env, m, d, f);
    }
    for (uint16_t i = 0; i < f->n_ids; i++) {
        int16_t id = (int16_t)f->ids[i];
        if (is_plain_pseudo(id) || id < 0) {
            continue;
        }
        const ntype* t = tuple4_get_nth_fld_ntype(d, id);
        if (t == nullptr) {
            continue;
        }
        release_cpr(env, m, f, i, (uint16_t)t->type);
        if (str_kind(t) == 2 && f->slots[i] != nullptr) {
            nstr_clear(env, m, &f->slots[i]->s);
        }
    }
}

// d may be null; free_slot then goes by string kind. f is gone afterwards, along with its slots,
// so pointers obtained from tuple4_fillinfo_get_nth_fld die with it.
void
tuple4_fillinfo_free(xqenv* env, rt_memobj* m, tuple4_fillinfo* f, const ndct_table* d)
{
    if (f == nullptr) {
        return;
    }
    free_all(env, m, f, d);
}

void
tuple4_fillinfo_free_no_desc(xqenv* env, rt_memobj* m, tuple4_fillinfo* f)
{
    if (f == nullptr) {
        return;
    }
    free_all(env, m, f, nullptr);
}

}  // extern "C"
