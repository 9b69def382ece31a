/* Single fields and fill information from a stored record: pseudo columns from the
 * trailer and the host, columns through the host's field slots (manually encrypted
 * ones keeping their stored form in side slots), and the per-row refill. */
#include <string.h>

#include "xq/dta.h"
#include "xq/err.h"
#include "xq/nstr.h"
#include "xq/rec.h"
#include "xq/tuple4.h"
#include "tuple4_int.h"

namespace {

// Size of the stack buffers given to the field hooks. Length variables start at this value, which
// differs from 0xFFFE, so an absent hook (null bytes, length untouched) ends in the -543 branch.
constexpr uint16_t kWork = 33023;
// Stands both for an offset not known and for a cursor field not yet set.
constexpr uint16_t kNoOff = 0xFFFF;
constexpr uint32_t kOidLen = 16;
constexpr uint32_t kRowInfoRec = 21;

// Records the error and returns the same code, so a failing path is one return statement. Each
// level pushes its own name, and a failed column therefore leaves a frame for the column fill and
// another for the row fill.
int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

// Points data back at the slot's inline buffer and drops the former pointer without releasing what
// it referred to.
void
empty_str(dop_data* t)
{
    t->s.state = 0;
    t->s.len = 0;
    t->s.n_blanks = 0;
    t->s.data = t->s.buf;
}

// A missing host hook yields row id 0 here, not an error, unlike the other hooks used by pseudo.
uint64_t
row_of(const ndct_table* d, const uint8_t* rec)
{
    if (d->rowid_by_host) {
        auto host = (dta_hook_rec_rowid_fn)global_dta_hook[DTA_HOOK_REC_ROWID];
        return host != nullptr ? host(rec) : 0;
    }
    return d->cluster ? nrec_get_clu_rowid(rec) : nrec_get_sec_rowid(rec);
}

/* A pseudo column into t; 1 when id is not one. */
int32_t
pseudo(xqenv* env, rt_memobj* m, int16_t id, const uint8_t* rec, const uint8_t* frec,
       const ndct_table* d, dop_data* t, const char* me)
{
    switch (id) {
    case TUPLE4_ID_ROWID:
        t->rd.value = xqrd{0, 0, row_of(d, rec)};
        t->rd.state = 1;
        return 0;
    case TUPLE4_ID_TRXID:
        t->l.value = (int64_t)nrec_get_trx_id(rec);
        t->l.state = 1;
        return 0;
    case TUPLE4_ID_ROW_CHANGE_NO:
        t->l.value = (int64_t)nrec_get_orascn(rec, d->rowid_by_host);
        t->l.state = 1;
        return 0;
    case -12: {
        // The hook index depends on the table: clustered and secondary records have separate
        // entries, so both must be registered if both kinds of record are read.
        auto h = (dta_hook_rec_rowid_fn)
            global_dta_hook[d->cluster ? DTA_HOOK_REC_WORD_CLU : DTA_HOOK_REC_WORD_SEC];
        if (h == nullptr) {
            return push(env, -543, me);
        }
        t->l.value = (int64_t)h(rec);
        t->l.state = 1;
        return 0;
    }
    case -13: {
        auto h = (dta_hook_rec_tabid_fn)global_dta_hook[DTA_HOOK_REC_TABID];
        // The hook is required just for global descriptions; otherwise the id comes straight from
        // the description and a null hook does no harm.
        if (d->global == 1 && h == nullptr) {
            return push(env, -543, me);
        }
        t->i.value = (int32_t)(d->global == 1 ? h(d, frec) : d->table_id);
        t->i.state = 1;
        return 0;
    }
    case -14: {
        empty_str(t);
        const uint8_t* oid = nullptr;
        if (d->cluster) {
            auto h = (dta_hook_rec_offset_fn)global_dta_hook[DTA_HOOK_OID_OFFSET];
            if (h == nullptr) {
                return push(env, -543, me);
            }
            oid = rec + h(d, rec);
        } else {
            auto h = (dta_hook_fld_fixed_fn)global_dta_hook[DTA_HOOK_FLD_FIXED];
            uint8_t buf[kWork];
            uint16_t len = kWork;
            uint32_t flag = 0;
            oid = h != nullptr ? h(env, d, rec, 0, buf, &len, &flag) : nullptr;
            // 0xFFFE needs its own test: as a number it is 65534, so it would pass the check for
            // at least 16 bytes.
            if (oid == nullptr || len < kOidLen || len == 0xFFFE) {
                return push(env, -543, me);
            }
            // The bytes may lie in buf, which goes out of scope with this block, so they are
            // copied into the slot before it closes.
            memcpy(t->s.buf, oid, kOidLen);
            oid = (const uint8_t*)t->s.buf;
        }
        // On the non-clustered path source and destination are now the same address, which memmove
        // permits and memcpy does not. State becomes 1 after the copy, so a failure above leaves
        // it at the 0 set by empty_str.
        memmove(t->s.buf, oid, kOidLen);
        t->s.len = kOidLen;
        t->s.state = 1;
        return 0;
    }
    case -15: {
        empty_str(t);
        auto h = (dta_hook_rec_offset_fn)global_dta_hook[DTA_HOOK_ROWINFO_OFFSET];
        if (h == nullptr) {
            return push(env, -543, me);
        }
        int32_t rc = nstr_lob_assign_const_ex_fl(env, m, &t->s, kRowInfoRec, rec + h(d, rec),
                                                 __FILE__, __LINE__);
        return rc < 0 ? push(env, rc, me) : 0;
    }
    case -27:
        t->l.value = (int64_t)nrec_get_sec_clu_rec_addr_ex(rec, d->sec_roll_addr);
        t->l.state = 1;
        return 0;
    default:
        break;
    }
    // Ids -4 to -10 are filled by one host hook, which receives the id and the slot and stores the
    // value itself.
    if (id <= -4 && id >= -10) {
        auto h = (dta_hook_fback_fn)global_dta_hook[DTA_HOOK_FBACK];
        if (h == nullptr) {
            return push(env, -543, me);
        }
        int32_t rc = h(env, -1, m, id, rec, t);
        return rc < 0 ? push(env, rc, me) : 0;
    }
    // Ids -16 to -26 get the constant 30; the record is not read for them.
    if (id <= -16 && id >= -26) {
        t->i.value = 30;
        t->i.state = 1;
        return 0;
    }
    return 1;
}

/* The shared column fill: where the bytes come from is the caller's fetch. */
template <class Fetch>
int32_t
fill(xqenv* env, int16_t id, uint16_t k, dop_data** slots, dop_data** cpr, dop_data** cyt,
     uint16_t fld_no, const uint8_t* rec, const uint8_t* frec, rt_memobj* m, const ndct_table* d,
     int64_t rowno, uint32_t manual, const char* me, Fetch fetch)
{
    // The slot must already exist, because pseudo writes through it without a null test.
    dop_data* t = slots[k];
    int32_t rc = pseudo(env, m, id, rec, frec, d, t, me);
    // 0 means a pseudo column was filled and a negative code means it failed; both end here,
    // before fetch runs. Only the answer 1 goes on to the column path.
    if (rc <= 0) {
        return rc;
    }
    uint8_t buf[kWork];
    uint16_t len = kWork;
    uint32_t flag = 0;
    const uint8_t* bytes;
    // In manual mode fetch is not called at all, so whatever a caller's fetch would set through
    // its captures keeps its starting value.
    if (manual == 1) {
        const uint8_t* fld = nullptr;
        int16_t mlen = -1;
        bytes =
            tuple4_nrec_get_nth_fld_cyt_manual(env, d, frec, fld_no, buf, &len, &flag, &fld, &mlen);
        // An mlen of -1 means the column is not manually encrypted and its side slot is left
        // alone. A -2, for a stored length of 0, is passed on as 0xFFFE; an mlen of 40 is passed
        // on as 40. The side slot is filled before the plain bytes are checked, so a -543 below
        // can leave it holding the new row.
        if (mlen != -1 && cyt != nullptr) {
            rc = tuple4_fill_from_nrec_cyt_manual(env, m, k, fld,
                                                  (uint16_t)(mlen < 0 ? 0xFFFE : mlen), cyt);
            if (rc < 0) {
                return push(env, rc, me);
            }
        }
    } else {
        bytes = fetch(buf, &len, &flag);
    }
    // A null pointer is an error unless the length is 0xFFFE, the one length that may come without
    // bytes.
    if (bytes == nullptr && len != 0xFFFE) {
        return push(env, -543, me);
    }
    // A fetch result that points into buf is valid until this function returns, so the bytes have
    // to be used up within this call.
    rc = tuple4_fill_fld_data_low(env, id, k, slots, cpr, rec, frec, m, d, rowno, t, bytes, len,
                                  flag);
    return rc < 0 ? push(env, rc, me) : 0;
}

// Covers ids whose slots the per-row release passes over. Ids -4 to -11 are not in the set and
// depend on str_kinds for the same effect.
bool
is_pseudo_kept(int16_t id)
{
    return id == -1 || id == -2 || id == -3 || (id <= -12 && id >= -27);
}

}  // namespace

extern "C" {

// Finds the column through the fixed-field hook with no help from earlier columns, so it works for
// ids in any order. It reports no position, and the caller has none to carry forward.
int32_t
tuple4_fill_fld_data(xqenv* env, int16_t id, uint16_t k, dop_data** slots, dop_data** cpr,
                     dop_data** cyt, uint16_t fld_no, const uint8_t* rec, const uint8_t* frec,
                     rt_memobj* m, const ndct_table* d, int64_t rowno, uint32_t manual)
{
    return fill(env, id, k, slots, cpr, cyt, fld_no, rec, frec, m, d, rowno, manual,
                "tuple4_fill_fld_data", [&](uint8_t* buf, uint16_t* len, uint32_t* flag) {
                    auto h = (dta_hook_fld_fixed_fn)global_dta_hook[DTA_HOOK_FLD_FIXED];
                    return h != nullptr ? h(env, d, frec, fld_no, buf, len, flag) : nullptr;
                });
}

// Tells the caller through *kind whether a position was looked up. It stays 'F' for pseudo
// columns, for columns with a fixed offset and in manual mode, and in those cases *off and *stored
// are not written, so the caller must initialise them.
int32_t
tuple4_fill_fld_data_with_prev_offset(xqenv* env, int16_t id, uint16_t k, dop_data** slots,
                                      dop_data** cpr, dop_data** cyt, uint16_t fld_no,
                                      const uint8_t* rec, const uint8_t* frec, rt_memobj* m,
                                      const ndct_table* d, int64_t rowno, uint32_t manual,
                                      uint16_t cfld, uint16_t coff, uint16_t cstored, uint16_t* off,
                                      uint16_t* stored, uint8_t* kind)
{
    *kind = 'F';
    return fill(env, id, k, slots, cpr, cyt, fld_no, rec, frec, m, d, rowno, manual,
                "tuple4_fill_fld_data_with_prev_offset",
                [&](uint8_t* buf, uint16_t* len, uint32_t* flag) -> const uint8_t* {
                    if (d->cols[fld_no].fixed_offset != -1) {
                        auto h = (dta_hook_fld_fixed_fn)global_dta_hook[DTA_HOOK_FLD_FIXED];
                        return h != nullptr ? h(env, d, frec, fld_no, buf, len, flag) : nullptr;
                    }
                    *kind = 'V';
                    *off = kNoOff;
                    // Without a cursor the field is located from the record alone. With one, the
                    // hook also receives the cursor's field number, offset and stored length,
                    // which must all describe the same earlier column of this same record.
                    if (cfld == kNoOff) {
                        auto h = (dta_hook_fld_locate_fn)global_dta_hook[DTA_HOOK_FLD_AFTER];
                        return h != nullptr
                                   ? h(env, d, frec, fld_no, buf, off, len, stored, flag, 0)
                                   : nullptr;
                    }
                    auto h = (dta_hook_fld_from_fn)global_dta_hook[DTA_HOOK_FLD_FROM];
                    return h != nullptr ? h(env, d, frec, fld_no, buf, len, cfld, coff, cstored,
                                            off, stored, flag, 0)
                                        : nullptr;
                });
}

// Per-row release that needs no description: it drops string contents and separate cpr values but
// keeps the record, its arrays and its slots for the next fill. With str_kinds null, the loop
// passes over every entry and only the side slots are cleared.
void
tuple4_fillinfo_free_ex_no_desc(xqenv* env, rt_memobj* m, tuple4_fillinfo* f)
{
    tuple4_fillinfo_cyt_manual_clear(env, m, nullptr, f);
    for (uint16_t k = 0; k < f->n_ids; k++) {
        int16_t id = (int16_t)f->ids[k];
        if (is_pseudo_kept(id) || f->str_kinds == nullptr || f->str_kinds[k] == 0) {
            continue;
        }
        // Equal pointers mean the cpr entry has no value of its own. Restoring that equality after
        // the free stops the next call from freeing it twice.
        if (f->cpr_slots != nullptr && f->cpr_slots[k] != f->slots[k]) {
            dop_data_free(env, m, f->cpr_slots[k], 2);
            f->cpr_slots[k] = f->slots[k];
        }
        if (f->slots[k] != nullptr) {
            nstr_clear(env, m, &f->slots[k]->s);
        }
    }
}

int32_t
tuple4_fill_data_low(xqenv* env, void*, tuple4_fillinfo* f, const uint8_t* rec, const uint8_t* frec,
                     rt_memobj* m, const ndct_table* d, uint32_t manual)
{
    const char* me = "tuple4_fill_data_low";
    // As for whole tuples: the fields and the trailer are found from the length word.
    if (!tuple4_rec_len_ok(rec, d)) {
        return push(env, -6105, me);
    }
    // Runs after the length check, so a record refused with -6105 leaves the previous row's values
    // untouched.
    tuple4_fillinfo_free_ex_no_desc(env, m, f);
    // The three values form one cursor: the last variable column located, its offset and its
    // stored length. They start afresh for each record, since offsets of one row mean nothing in
    // another.
    uint16_t cfld = kNoOff, coff = kNoOff, cstored = kNoOff;
    for (uint16_t k = 0; k < f->n_ids; k++) {
        int16_t id = (int16_t)f->ids[k];
        // With a single object id the slot is left as it is. The release above also passes over
        // -14, so a value placed there earlier survives from row to row.
        if (id == -14 && d->single_oid == 1) {
            continue;
        }
        int32_t rc;
        // The cursor only moves forward. For variable columns 2, 5, 3: column 2 is located from
        // the record and sets the cursor, 5 continues from 2 and moves it, and 3 is below 5, so it
        // goes through tuple4_fill_fld_data and leaves the cursor at 5. A repeated 5 takes that
        // path too. Pseudo ids look large as unsigned numbers and enter this branch, but are
        // filled before any lookup.
        if (cfld == kNoOff || (uint16_t)id > cfld) {
            uint16_t off = kNoOff, stored = 0;
            uint8_t kind = 'F';
            rc = tuple4_fill_fld_data_with_prev_offset(
                env, id, k, f->slots, f->cpr_slots, f->cyt_slots, (uint16_t)id, rec, frec, m, d, -1,
                manual, cfld, coff, cstored, &off, &stored, &kind);
            // All three tests are needed: a fixed or pseudo column has no position to continue
            // from. This also keeps id -1, equal to kNoOff when unsigned, from becoming a cursor.
            if (rc == 0 && kind == 'V' && off != kNoOff) {
                cfld = (uint16_t)id;
                coff = off;
                cstored = stored;
            }
        } else {
            rc = tuple4_fill_fld_data(env, id, k, f->slots, f->cpr_slots, f->cyt_slots,
                                      (uint16_t)id, rec, frec, m, d, -1, manual);
        }
        // On failure the earlier slots hold the new row while later ones do not, so the fill
        // information must not be read as a complete row.
        if (rc < 0) {
            return push(env, rc, me);
        }
    }
    // Refreshed after the columns, so a column error returns with rec_table_id still holding its
    // former value.
    if (f->global == 1) {
        auto h = (dta_hook_rec_tabid_fn)global_dta_hook[DTA_HOOK_REC_TABID];
        if (h == nullptr) {
            return push(env, -543, me);
        }
        f->rec_table_id = (int32_t)h(d, rec);
    }
    return 0;
}

int32_t
tuple4_fill_data(xqenv* env, void* spare, tuple4_fillinfo* f, const uint8_t* rec,
                 const uint8_t* frec, rt_memobj* m, const ndct_table* d)
{
    return tuple4_fill_data_low(env, spare, f, rec, frec, m, d, 0);
}

// Fills all but the ids found in skip. No cursor is carried, so each column is located
// independently, and rec_table_id is not refreshed as it is in tuple4_fill_data_low.
int32_t
tuple4_fill_data_low_by_slct(xqenv* env, void*, tuple4_fillinfo* f, const uint8_t* rec,
                             const uint8_t* frec, rt_memobj* m, const ndct_table* d,
                             uint32_t manual, const int16_t* skip, uint16_t n_skip)
{
    const char* me = "tuple4_fill_data_low_by_slct";
    if (!tuple4_rec_len_ok(rec, d)) {
        return push(env, -6105, me);
    }
    // The release covers skipped columns too, so their string contents from the previous row are
    // gone even though nothing new is stored.
    tuple4_fillinfo_free_ex_no_desc(env, m, f);
    for (uint16_t k = 0; k < f->n_ids; k++) {
        int16_t id = (int16_t)f->ids[k];
        if (tuple4_exec_colid_exist_slct(skip, n_skip, id)) {
            continue;
        }
        int32_t rc = tuple4_fill_fld_data(env, id, k, f->slots, f->cpr_slots, f->cyt_slots,
                                          (uint16_t)id, rec, frec, m, d, -1, manual);
        if (rc < 0) {
            return push(env, rc, me);
        }
    }
    return 0;
}

int32_t
tuple4_fill_data_by_slct(xqenv* env, void* spare, tuple4_fillinfo* f, const uint8_t* rec,
                         const uint8_t* frec, rt_memobj* m, const ndct_table* d,
                         const int16_t* skip, uint16_t n_skip)
{
    return tuple4_fill_data_low_by_slct(env, spare, f, rec, frec, m, d, 0, skip, n_skip);
}

}  // extern "C"

extern "C" {

// For column data only: ids are not tested for pseudo columns and there is no manual mode. fld_no
// selects the stored field while c is the id passed to the decoder, so the two may differ. *stored
// is written by the hook alone.
int32_t
tuple4_fill_app_fld_data(xqenv* env, int16_t c, uint16_t k, dop_data** slots, dop_data** cpr,
                         uint16_t fld_no, const uint8_t* rec, const uint8_t* frec, rt_memobj* m,
                         const ndct_table* d, int64_t rowno, uint16_t cfld, uint16_t coff,
                         uint16_t cstored, uint16_t* off, uint16_t* stored)
{
    const char* me = "tuple4_fill_app_fld_data";
    uint8_t buf[kWork];
    uint16_t len = kWork;
    uint32_t flag = 0;
    const uint8_t* bytes;
    *off = kNoOff;
    if (cfld == kNoOff) {
        auto h = (dta_hook_fld_locate_fn)global_dta_hook[DTA_HOOK_FLD_AFTER];
        bytes = h != nullptr ? h(env, d, frec, fld_no, buf, off, &len, stored, &flag, 0) : nullptr;
    } else {
        auto h = (dta_hook_fld_from_fn)global_dta_hook[DTA_HOOK_FLD_FROM];
        bytes = h != nullptr
                    ? h(env, d, frec, fld_no, buf, &len, cfld, coff, cstored, off, stored, &flag, 0)
                    : nullptr;
    }
    if (bytes == nullptr && len != 0xFFFE) {
        return push(env, -543, me);
    }
    int32_t rc = tuple4_fill_fld_data_low(env, c, k, slots, cpr, rec, frec, m, d, rowno, slots[k],
                                          bytes, len, flag);
    return rc < 0 ? push(env, rc, me) : 0;
}

// Takes the variable offset from the caller, so var_off must belong to this record and field. A
// missing hook is refused before the work buffer is used.
int32_t
tuple4_fill_fld_data_by_rec_var_offset(xqenv* env, int16_t c, uint16_t k, dop_data** slots,
                                       dop_data** cpr, uint16_t fld_no, const uint8_t* rec,
                                       const uint8_t* frec, rt_memobj* m, const ndct_table* d,
                                       int64_t rowno, uint16_t var_off)
{
    const char* me = "tuple4_fill_fld_data_by_rec_var_offset";
    auto h = (dta_hook_fld_var_off_fn)global_dta_hook[DTA_HOOK_FLD_VAR_OFF];
    if (h == nullptr) {
        return push(env, -543, me);
    }
    uint8_t buf[kWork];
    uint16_t len = kWork;
    uint32_t flag = 0;
    const uint8_t* bytes = h(env, d, frec, fld_no, var_off, buf, &len, &flag);
    if (bytes == nullptr && len != 0xFFFE) {
        return push(env, -543, me);
    }
    int32_t rc = tuple4_fill_fld_data_low(env, c, k, slots, cpr, rec, frec, m, d, rowno, slots[k],
                                          bytes, len, flag);
    return rc < 0 ? push(env, rc, me) : 0;
}

}  // extern "C"
