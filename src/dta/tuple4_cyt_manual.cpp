/* Manual-encryption side slots: the test whether a field keeps its stored form
 * apart, moving a slot aside, and the record-side steps (locating a manually
 * encrypted field's stored bytes, decoding them into a side slot, encoding a side
 * slot into a field). */
#include <string.h>

#include "xq/dta.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

namespace {

// Built on the first call and shared afterwards as one static object, so the pointer stays valid
// until the program ends and callers must not free it. Concurrent first calls wait for the single
// initialisation, as C++ guarantees for a local static.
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

/* The column's encryption information says manual ('M' at byte 4). */
bool
is_manual(const ndct_table* d, uint16_t col)
{
    if (d == nullptr || col >= d->n_cols) {
        return false;
    }
    const uint8_t* info = (const uint8_t*)d->cols[col].enc_info;
    return info != nullptr && info[4] == 'M';
}

// Equal pointers, two nulls included, mean there is no separate stored form and give 0. When they
// differ, a null description gives 1 without asking about the column, while a negative col, as
// pseudo columns have, gives 0.
int32_t
check(const ndct_table* d, dop_data* manual, dop_data* plain, int32_t col)
{
    if (manual == plain) {
        return 0;
    }
    if (d == nullptr) {
        return 1;
    }
    return col >= 0 && is_manual(d, (uint16_t)col) ? 1 : 0;
}

}  // namespace

extern "C" {

int32_t
tuple4_cyt_manual_check(const ndct_table* d, const tuple4* t, uint16_t i)
{
    // With i at or past n_flds both pointers become null, so check finds them equal and answers 0.
    dop_data* manual = t->cyt_flds != nullptr && i < t->n_flds ? t->cyt_flds[i] : nullptr;
    dop_data* plain = i < t->n_flds ? t->flds[i] : nullptr;
    return check(d, manual, plain, i);
}

uint32_t
tuple4_get_cyt_manual_len(const dop_data* d)
{
    return d->s.len;
}

int32_t
tuple4_fillinfo_cyt_manual_check(const ndct_table* d, const tuple4_fillinfo* f, uint16_t pos)
{
    if (pos >= f->n_ids) {
        return 0;
    }
    dop_data* manual = f->cyt_slots != nullptr ? f->cyt_slots[pos] : nullptr;
    return check(d, manual, f->slots[pos], (int16_t)f->ids[pos]);
}

// Swaps roles: the operand in *io becomes the side slot, and a newly allocated slot takes its
// place both in slots[pos] and in *io. A return of 0 does not prove a swap, since a bad position
// or absent side slots also give 0; *io changes only when one happened.
int32_t
tuple4_fillinfo_set_cyt_manual(xqenv* env, rt_memobj* m, const ndct_table* d, uint16_t pos,
                               tuple4_fillinfo* f, dop_data** io)
{
    if (pos >= f->n_ids || f->cyt_slots == nullptr) {
        return 0;
    }
    const ntype* t = tuple4_get_nth_fld_ntype(d, (int16_t)f->ids[pos]);
    dop_data* fresh = t != nullptr ? tuple4_fld_data_alloc(env, m, t) : nullptr;
    /* Without a fresh slot nothing moves: the incoming operand stays in use. */
    if (fresh == nullptr) {
        return -503;
    }
    fresh->state = 0;
    f->slots[pos] = fresh;
    f->cyt_slots[pos] = *io;
    *io = fresh;
    return 0;
}

// Returns what the hook found, and reports the stored bytes separately. *out_len is -1 for a
// column without manual encryption, -2 when the stored length is 0, and otherwise that length.
const uint8_t*
tuple4_nrec_get_nth_fld_cyt_manual(xqenv* env, const ndct_table* d, const uint8_t* rec, uint16_t f,
                                   uint8_t* buf, uint16_t* len, uint32_t* flag,
                                   const uint8_t** out_fld, int16_t* out_len)
{
    uint16_t off = 0xFFFF;
    uint16_t stored = 0;
    const uint8_t* result = nullptr;
    auto hook = (dta_hook_fld_locate_fn)global_dta_hook[DTA_HOOK_FLD_AFTER];
    if (hook != nullptr) {
        result = hook(env, d, rec, f, buf, &off, len, &stored, flag, 0);
    }
    *out_fld = nullptr;
    if (!is_manual(d, f)) {
        *out_len = -1;
        return result;
    }
    if (stored == 0) {
        *out_len = -2;
        return result;
    }
    int16_t type = d->cols[f].type.type;
    // An offset still at 0xFFFF after the hook is worked out from the column's fixed offset. The
    // range test on type must come first because type indexes the flag array.
    if (off == 0xFFFF && type >= 0 && type < NTYPE_FLAG_ARR_LEN &&
        ntype_represent_fixed_flag_arr[type]) {
        off = (uint16_t)(nrec_get_data_offset(d->n_rec_pos) + d->cols[f].fixed_offset);
    }
    *out_fld = off == 0xFFFF ? nullptr : rec + off;
    *out_len = (int16_t)stored;
    return result;
}

int32_t
tuple4_fill_from_nrec_cyt_manual(xqenv* env, rt_memobj* m, uint16_t pos, const uint8_t* fld,
                                 uint16_t n, dop_data** slots)
{
    // An existing side slot is cleared and reused, so refilling row after row allocates once per
    // position.
    if (slots[pos] != nullptr) {
        dop_data_clear(env, m, slots[pos], manual_type());
    } else {
        slots[pos] = tuple4_fld_data_alloc(env, m, manual_type());
        if (slots[pos] == nullptr) {
            return -503;
        }
    }
    return dop_from_rec_fld(env, m, fld, n, slots[pos], manual_type());
}

int32_t
tuple4_set_cyt_manual_data_to_rec(xqenv* env, uint8_t* buf, const dop_data* d, uint16_t* out)
{
    return dop_to_rec_fld_inner(env, buf, d, manual_type(), out, 0);
}

}  // extern "C"
