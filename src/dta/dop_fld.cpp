/* Operand equality by type, the read-back check of a written field, and the LOB
 * locator written with its row id in the host's 8-byte form. */
#include <math.h>
#include <string.h>

#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/rec.h"

namespace {

constexpr int32_t kErrNoMem = -503;
constexpr int32_t kErrMismatch = -6105;
constexpr uint32_t kScratchHeap = 4096;
constexpr uint32_t kOffLen = 9;
// Big-endian row-id parts run from here: 2 bytes at 27, 4 at 29 and 6 at 33, ending at 39, where
// kOffLongLen begins.
constexpr uint32_t kOffRowid = 27;
constexpr uint32_t kOffLongLen = 39;
constexpr uint32_t kShrink = 4; /* 12 bytes of row-id parts become 8 */

bool
is_null(int32_t state)
{
    return state == DOP_STATE_NULL || state == DOP_STATE_NULL2;
}

bool
is_nstr_type(int32_t type)
{
    // The range test comes first because type indexes the flag array; a type outside the array
    // counts as not a string.
    return type >= 0 && type < NTYPE_FLAG_ARR_LEN && ntype_represent_nstr_flag_arr[type] != 0;
}

// Two NaNs count as the same, which plain == would deny, so a stored NaN can pass its read-back
// check. 0.0 and -0.0 are equal here.
template <typename F>
bool
same_float(F a, F b)
{
    if (isnan(a) || isnan(b)) {
        return isnan(a) && isnan(b);
    }
    return a == b;
}

int32_t
fail(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

}  // namespace

extern "C" {

// Returns 1 for same and 0 for different. Two nulls are the same, a null and a non-null differ,
// and a type without a case gives 0 even for identical operands.
int32_t
dop_is_same(xqenv* env, uint16_t type, const dop_data* a, const dop_data* b)
{
    bool na = is_null(a->state), nb = is_null(b->state);
    if (na || nb) {
        return na && nb ? 1 : 0;
    }
    // Used by the string cases 0, 1 and 2 only, so their result depends on the global case
    // setting.
    uint16_t flags = global_dta_var.str_case_sensitive ? 256 : 512;
    int32_t c;
    switch (type) {
    case 0:
    case 1:
        c = nstr_cmp_with_blank_no_nullflag(env, &a->s, &b->s, flags);
        break;
    case 2:
        c = nstr_cmp(env, &a->s, &b->s, flags);
        break;
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
        return a->i.value == b->i.value;
    case 8:
        return a->l.value == b->l.value;
    case 9:
    case 24:
    case 25:
        c = xdec_cmp(&a->dec.value, &b->dec.value);
        break;
    case 10:
        return same_float(a->f.value, b->f.value);
    case 11:
        return same_float(a->d.value, b->d.value);
    case 14:
        c = xqtime_date_cmp(&a->dt.value, &b->dt.value);
        break;
    case 15:
        c = xqtime_time_cmp(&a->dt.value, &b->dt.value);
        break;
    case 16:
    case 26:
        c = xqtime_cmp(&a->dt.value, &b->dt.value);
        break;
    case 17:
    case 18:
        c = nbin_cmp(env, &a->s, &b->s);
        break;
    case 20:
        c = interval_ym_cmp(&a->ym.value, &b->ym.value);
        break;
    case 21:
        c = interval_dt_cmp(&a->ds.value, &b->ds.value);
        break;
    case 22:
        c = xqtime_time_tz_cmp(&a->dt.value, &b->dt.value, global_dta_var.time_zone);
        break;
    case 23:
    case 27:
        c = xqtime_datetime_tz_cmp(&a->dt.value, &b->dt.value,
                                   (int32_t)dta_var_get_compatible_mode(env));
        break;
    case 28:
        return xqrd_is_equal(&a->rd.value, &b->rd.value) ? 1 : 0;
    default:
        return 0;
    }
    return c == 0 ? 1 : 0;
}

int32_t
dop_to_rec_fld_validate_same(xqenv* env, const ntype* t, const dop_data* written,
                             const dop_data* read, int32_t mode)
{
    // The first comparison follows the column's own type, so types 0 and 1 go through the
    // blank-aware compare.
    uint16_t type = (uint16_t)t->type;
    bool same = dop_is_same(env, type, written, read) != 0;
    /* A second look as VARCHAR only where both operands are string values. */
    if (!same && is_nstr_type(type)) {
        same = dop_is_same(env, 2, written, read) != 0;
    }
    // Equal values are still refused when the blank-difference flag is set, unless mode is 2.
    // dop_to_rec_fld_validate clears the flag before reading back, so an older setting does not
    // count.
    if (same && mode != 2 && xqenv_attr_flag_check(env, XQENV_FLAG_BLANK_DIFF)) {
        same = false;
    }
    if (!same) {
        elog_report_ex(4, "EC_INTERNAL_ERR_DURING_EXEC raise at %s:%d", "dop_fld", __LINE__);
        return 0;
    }
    return 1;
}

// Reads the written bytes back into a temporary operand and compares it with the source. Returns 1
// when the field is accepted; the types listed first, and mode 3 for any type, are accepted
// without reading.
int32_t
dop_to_rec_fld_validate(xqenv* env, const ntype* t, const dop_data* dop, const uint8_t* fld,
                        uint16_t n, int32_t mode)
{
    switch (t->type) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 17:
    case 19:
        return 1;
    default:
        break;
    }
    if (mode == 3) {
        return 1;
    }
    // From here to the restore there must be no early return, or the caller's flag would be lost.
    int32_t saved = xqenv_save_and_clear_blank_diff(env);
    alignas(16) uint8_t area[kScratchHeap];
    mem_heap* heap =
        mem_heap_create_low2(env, nullptr, nullptr, sizeof area, area, __FILE__, __LINE__, 0, 0);
    // Stays 1 if the heap cannot be created or the read gives -503: running out of memory is no
    // proof of a bad field. Other read errors still go on to the comparison.
    int32_t ok = 1;
    if (heap != nullptr) {
        rt_memobj mo;
        rt_memobj_init(&mo, 0, heap);
        dop_data back;
        memset(&back, 0, sizeof back);
        // Zeroing left the data pointer null, so it is aimed at the operand's own buffer; back
        // must therefore not be copied elsewhere.
        back.s.data = back.s.buf;
        int32_t rc = dop_from_rec_fld(env, &mo, fld, n, &back, t);
        if (rc != kErrNoMem) {
            ok = dop_to_rec_fld_validate_same(env, t, dop, &back, mode);
        }
        // Freed only after the comparison, since back may point into this heap.
        mem_heap_free(env, heap);
    }
    xqenv_restore_blank_diff(env, saved);
    return ok;
}

// Returns 0 with *len 0 and out untouched for a non-LOB type or a null, low or high operand.
// Otherwise out needs room for the whole locator, even when the result is shorter.
int32_t
dop_to_rec_blob_fld(xqenv* env, uint8_t* out, const dop_data* dop, const ntype* t,
                    int32_t keep_memory_form, int32_t keep_row_id_parts, int32_t* len)
{
    static const char* const kFn = "dop_to_rec_blob_fld";
    *len = 0;
    if (!ntype_is_blob(t->type) || is_null(dop->state) || dop->state == DOP_STATE_LOW ||
        dop->state == DOP_STATE_HIGH) {
        return 0;
    }
    const nstr* s = &dop->s;
    const uint8_t* head = (const uint8_t*)nstr_get_bytes(s);
    // The minimum length is tested first: it keeps the read at offset 9 in bounds and n -
    // NBLOB_HEAD_LEN from wrapping. With 10 bytes after the head, a stated length of 10 passes and
    // 11 fails.
    uint32_t n = s->len;
    /* A malformed locator is the caller's error to report, never a reason to stop. */
    if (n < NBLOB_HEAD_LEN ||
        (head[0] == 1 && cpu_read_4bytes(head + kOffLen) > n - NBLOB_HEAD_LEN) ||
        n > NREC_MAX_LEN) {
        return fail(env, kErrMismatch, kFn);
    }
    memcpy(out, head, n);
    *len = (int32_t)n;
    if (!keep_row_id_parts) {
        auto to64 = (dta_hook_rowid_to64_fn)global_dta_hook[DTA_HOOK_ROWID_TO64];
        if (to64 == nullptr) {
            return fail(env, kErrMismatch, kFn);
        }
        uint16_t node = cpu_read_2bytes_bEndian(head + kOffRowid);
        uint32_t table = cpu_read_4bytes_bEndian(head + kOffRowid + 2);
        uint64_t row48 = cpu_read_rowid_bEndian(head + kOffRowid + 6);
        // Six bytes of 0xFF mean -1; without this the row would become 281474976710655.
        int64_t row = row48 == 0xFFFFFFFFFFFFull ? -1 : (int64_t)row48;
        int64_t v = 0;
        int32_t rc = to64(env, node, table, row, &v);
        if (rc < 0) {
            return fail(env, rc, kFn);
        }
        memcpy(out + kOffRowid, &v, 8);
        // The 8 bytes at 39 move to 35, right behind the new row id, and anything after the head
        // moves down 4 as well.
        memmove(out + kOffRowid + 8, head + kOffLongLen, 8);
        if (n > NBLOB_HEAD_LEN) {
            memmove(out + NBLOB_HEAD_LEN - kShrink, head + NBLOB_HEAD_LEN, n - NBLOB_HEAD_LEN);
        }
        *len = (int32_t)(n - kShrink);
    }
    // This conversion starts from head, not from the bytes built in out, and its result replaces
    // *len.
    if (!keep_memory_form) {
        *len = (int32_t)dop_lob_data_to_rec(out, head, 0);
    }
    return 0;
}

}  // extern "C"
