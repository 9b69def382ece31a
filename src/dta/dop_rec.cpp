/* Operand fields of stored records: the field bytes of every type, written from an
 * operand and read back into one, their lengths, the undo-record form and the
 * date-time writer with the local-zone shift. */
#include <string.h>

#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/rec.h"

namespace {

// Both codes are negative because callers test for failure with rc < 0. dop_get_rec_len returns
// the second one without pushing it, as it has no environment.
constexpr int32_t kErrMismatch = -6105;
constexpr int32_t kErrTooLong = -6108;
constexpr uint32_t kAttrStrictDec = 32;
constexpr uint16_t kLocalTz = 0x1000;
constexpr uint32_t kRowidRecLen = 12;

// These four states have no field bytes. The record writer returns 0 for them and leaves out and
// len as they were, while the undo writer answers -1.
bool
null_like(int32_t state)
{
    return state == DOP_STATE_NULL || state == DOP_STATE_NULL2 || state == DOP_STATE_LOW ||
           state == DOP_STATE_HIGH;
}

// Narrower than null_like: dop_get_rec_len tests with this one, so an operand in the LOW or HIGH
// state gets its length there from its type.
bool
is_null(int32_t state)
{
    return state == DOP_STATE_NULL || state == DOP_STATE_NULL2;
}

// Hands rc back after pushing it, so a caller can push and return in one statement.
int32_t
fail(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

// Only the presence of the attribute counts, not what it points to. In several places such a
// reader gets a bare negative code where others get a pushed error.
bool
unloader(const xqenv* env)
{
    return xqenv_attr_get(env, XQENV_ATTR_UNLOADER) != nullptr;
}

// The decimal types keep their declared precision in the low byte of len, not in prec.
uint32_t
dec_prec(const ntype* t)
{
    return t->len & 0xFFu;
}

// The scale sits in the low byte of prec. The mask drops the higher bits, so 0x1002 gives 2.
uint32_t
dec_scale(const ntype* t)
{
    return t->prec & 0xFFu;
}

// The type has to be tested along with the bit, since for other types prec holds a scale or is
// handed to the interval checks.
bool
local_tz(const ntype* t)
{
    return (t->type == 16 || t->type == 26) && (t->prec & kLocalTz) != 0;
}

/* Minutes from the session's zone to the database's; 0 without a session. */
int32_t
zone_shift(const xqenv* env)
{
    const sess4* s = sess4_get_from_env(env);
    if (s == nullptr) {
        return 0;
    }
    // A database at 480 and a session at 540 give -60, so 10:00 in the session is stored as 09:00.
    // The writer adds this shift and the reader adds its negative, so both must use the same sign
    // rule.
    return (int32_t)global_dta_var.time_zone - (int32_t)s->time_zone;
}

void
put_bytes(uint8_t* out, const nstr* s, uint32_t n)
{
    // An empty string may have no buffer, so its pointer is not even fetched.
    if (n != 0) {
        memcpy(out, nstr_get_bytes(s), n);
    }
}

/* The 12-byte big-endian form: node, table id, the low 48 bits of the row. */
void
rowid_to_rec12(uint8_t* out, const xqrd* r)
{
    // The parts lie at offsets 0, 2 and 6, and the reader takes them from the same places.
    // Big-endian order makes a bytewise comparison of two fields go by node, then table id, then
    // row.
    cpu_write_2bytes_bEndian(out, r->node);
    cpu_write_4bytes_bEndian(out + 2, r->table_id);
    cpu_write_rowid_bEndian(out + 6, r->row);
}

/* Hook slot 20 answering 0 for the session switches ROWIDs to their 8-byte form. */
bool
rowid_short_form(xqenv* env)
{
    auto mode = (dta_hook_rowid_mode_fn)global_dta_hook[DTA_HOOK_ROWID_MODE];
    auto to64 = (dta_hook_rowid_to64_fn)global_dta_hook[DTA_HOOK_ROWID_TO64];
    // Both slots are needed: without the converter the short form could not be produced, so the
    // 12-byte form stays in use.
    if (mode == nullptr || to64 == nullptr) {
        return false;
    }
    return mode(xqenv_attr_get(env, XQENV_ATTR_SESS)) == 0;
}

int32_t
rowid_to64(xqenv* env, const xqrd* r, int64_t* out)
{
    auto to64 = (dta_hook_rowid_to64_fn)global_dta_hook[DTA_HOOK_ROWID_TO64];
    if (to64 == nullptr) {
        return kErrMismatch;
    }
    // A row of 48 one-bits marks an undefined row and goes to the hook as -1. Other rows are cut
    // to their low 48 bits, so they cannot turn negative.
    int64_t row = (r->row & 0xFFFFFFFFFFFFull) == 0xFFFFFFFFFFFFull
                      ? -1
                      : (int64_t)(r->row & 0xFFFFFFFFFFFFull);
    return to64(env, r->node, r->table_id, row, out);
}

/* Writes a date-time value of type 16 (8 bytes) or 26 (9), moved to the database's
 * zone for a WITH LOCAL TIME ZONE column. */
int32_t
write_datetime(xqenv* env, uint8_t* out, const xqtime* dt, const ntype* t, uint16_t* len,
               const char* func)
{
    // Works on a copy, so the caller's value keeps its own zone.
    xqtime v = *dt;
    int32_t rc = 0;
    if (local_tz(t)) {
        int32_t shift = zone_shift(env);
        if (shift != 0) {
            xqtime moved;
            // When the shift fails, v still holds the unshifted value. It is encoded and its
            // length set before the error goes back, so callers must go by the return code and not
            // by len.
            rc = xqtime_add_by_fmt(env, dt, XQTIME_UNIT_MINUTE, shift, &moved);
            if (rc >= 0) {
                v = moved;
            }
        }
    }
    // Any type other than 16 gets the 9-byte form, so callers must pass 16 or 26 only.
    if (t->type == 16) {
        xqdt_encode_fast(&v, out);
        *len = 8;
    } else {
        xqdt2_encode_fast(&v, out);
        *len = 9;
    }
    // The caller's name is pushed, so the error stack shows which entry point was used.
    if (rc < 0) {
        return fail(env, rc, func);
    }
    return 0;
}

/* The writer's string rules; -6108 when the value does not fit its column. */
int32_t
write_string(const dop_data* dop, const ntype* t, uint8_t* out, uint16_t* len, int32_t mode)
{
    const nstr* s = &dop->s;
    uint32_t d = t->len;
    uint32_t n = s->len;
    // A negative blank count is taken as none; converted directly to unsigned it would become a
    // huge length.
    uint32_t blanks = s->n_blanks > 0 ? (uint32_t)s->n_blanks : 0;
    if (mode == 0 && ntype_is_ora_chr(t)) {
        return kErrTooLong;
    }
    switch (t->type) {
    case 0: {
        // A declared length fixes the total and the operand's own blanks are ignored: length 5
        // with 3 bytes writes 2 spaces. With length 0 the value sets the total, so 3 bytes and 4
        // blanks make 7.
        uint32_t total = d > 0 ? d : n + blanks;
        if ((d > 0 && n > d) || total > NREC_MAX_LEN) {
            return kErrTooLong;
        }
        put_bytes(out, s, n);
        memset(out + n, ' ', total - n);
        *len = (uint16_t)total;
        return 0;
    }
    case 2: {
        // Only real bytes can be too long; surplus blanks are cut silently. With length 10, 8
        // bytes and 5 blanks, the blanks shrink to 2 and the field is 10 long.
        if ((d > 0 && n > d) || n > NREC_MAX_LEN) {
            return kErrTooLong;
        }
        if (d > 0 && n + blanks > d) {
            blanks = d - n;
        }
        // This second cut matters when no length is declared or the declared one exceeds the
        // record limit. n was tested above, so the subtraction cannot wrap.
        if (n + blanks > NREC_MAX_LEN) {
            blanks = NREC_MAX_LEN - n;
        }
        put_bytes(out, s, n);
        memset(out + n, ' ', blanks);
        *len = (uint16_t)(n + blanks);
        return 0;
    }
    case 1:
    case 18:
        // Length 0 does not mean unlimited here: any non-empty value is refused. Pending blanks
        // are not stored; for type 1 the reader works them out again from the declared length.
        if (n > d) {
            return kErrTooLong;
        }
        put_bytes(out, s, n);
        *len = (uint16_t)n;
        return 0;
    case 17:
        // Padded with zero bytes to the full declared length: 2 bytes in a length of 4 are
        // followed by 2 zeros, and len is 4.
        if (n > d) {
            return kErrTooLong;
        }
        put_bytes(out, s, n);
        memset(out + n, 0, d - n);
        *len = (uint16_t)d;
        return 0;
    default:
        return 0;
    }
}

/* Fixed widths of the reader by type code; 0 for the others. */
uint32_t
fixed_width(int32_t type)
{
    // The widths must agree with what dop_to_rec_fld_inner writes. dop_from_rec_fld refuses a
    // field of another length, and dop_get_rec_len reports these values as they are.
    switch (type) {
    case 3:
    case 5:
    case 13:
        return 1;
    case 6:
        return 2;
    case 7:
    case 10:
    case 24:
        return 4;
    case 8:
    case 11:
    case 16:
    case 25:
        return 8;
    case 14:
        return 3;
    case 15:
        return 5;
    case 20:
    case 28:
        return 12;
    case 21:
        return 24;
    case 22:
        return 7;
    case 23:
        return 10;
    case 26:
        return 9;
    case 27:
        return 11;
    default:
        return 0;
    }
}

/* A stored field whose length does not fit its type: the unloader gets -1 unpushed,
 * any other reader the type mismatch. */
int32_t
bad_length(xqenv* env)
{
    if (unloader(env)) {
        return -1;
    }
    return fail(env, kErrMismatch, "dop_from_rec_fld");
}

int32_t
read_varchar(xqenv* env, rt_memobj* m, const uint8_t* fld, uint16_t n, dop_data* dop,
             const ntype* t)
{
    nstr* s = &dop->s;
    int32_t rc = nstr_assign_const_ex_fl(env, m, s, n, (const char*)fld, __FILE__, __LINE__);
    if (rc < 0) {
        return fail(env, rc, "dop_from_rec_fld");
    }
    // The trailing blanks that were not stored come back as a count: 3 bytes in a length of 10 add
    // 7. They are added to what the assignment left, not put in its place.
    if (t->type == 1) {
        if (n < t->len) {
            s->n_blanks += (int32_t)(t->len - n);
        }
        return 0;
    }
    // Here the width is counted in characters, with len as the fallback when char_len is 0. A
    // value of 3 characters in 9 bytes and a width of 5 gets 2 blanks.
    if (t->type == 2 && ntype_is_fix_clen(env, t)) {
        uint32_t width = t->char_len != 0 ? t->char_len : t->len;
        uint32_t c = dop_data_get_clen(nstr_get_bytes(s), s->len, nullptr);
        // The unloader refuses a value with more characters than the width and drops it. Other
        // readers keep it, with no blanks.
        if (c > width && unloader(env)) {
            nstr_clear(env, m, s);
            return -1;
        }
        s->n_blanks = c < width ? (int32_t)(width - c) : 0;
    }
    return 0;
}

}  // namespace

extern "C" {

// Entry for callers that hold a bare date-time and no operand. There is no state to test, so a
// NULL must be dealt with before the call.
int32_t
dop_dt_to_rec_fld(xqenv* env, uint8_t* out, const xqtime* dt, const ntype* t, uint16_t* len)
{
    return write_datetime(env, out, dt, t, len, "dop_dt_to_rec_fld");
}

// Writes the field and its length, and pushes any error under its own name. The mode matters in
// two places only: 0 makes the string writer refuse certain types, and 1 lets a ROWID take its
// short form.
int32_t
dop_to_rec_fld_inner(xqenv* env, uint8_t* out, const dop_data* dop, const ntype* t, uint16_t* len,
                     int32_t mode)
{
    static const char* const kFn = "dop_to_rec_fld_inner";
    if (null_like(dop->state)) {
        return 0;
    }
    int32_t rc = 0;
    switch (t->type) {
    case 0:
    case 1:
    case 2:
    case 17:
    case 18:
        rc = write_string(dop, t, out, len, mode);
        break;
    // Any non-zero value is stored as 1, unlike type 13, which keeps the low byte as it is.
    case 3:
        out[0] = dop->i.value != 0 ? 1 : 0;
        *len = 1;
        break;
    // The byte is written even when the range check fails, and the error is returned after the
    // switch. The check matters because 200 would be stored as 0xC8, which the reader sign-extends
    // to -56.
    case 5:
        rc = ntype_is_tint_overflow(dop->i.value);
        out[0] = (uint8_t)dop->i.value;
        *len = 1;
        break;
    case 6:
        rc = ntype_is_sint_overflow(dop->i.value);
        cpu_write_2bytes(out, (uint32_t)dop->i.value);
        *len = 2;
        break;
    case 7:
        cpu_write_4bytes(out, (uint32_t)dop->i.value);
        *len = 4;
        break;
    case 8:
        cpu_write_lint64(out, (uint64_t)dop->l.value);
        *len = 8;
        break;
    // The field length depends on the value, so the decimal routine sets len itself.
    case 9:
        rc = xdec_move_to_nrec_fld(env, out, &dop->dec.value, dec_prec(t), dec_scale(t), len);
        break;
    case 10:
        cpu_write_float(out, dop->f.value);
        *len = 4;
        break;
    case 11:
        cpu_write_double(out, dop->d.value);
        *len = 8;
        break;
    case 12:
    case 19: {
        const nstr* s = &dop->s;
        int32_t code = 0;
        // The length comes back as the result and the status through code, so code has to be
        // tested before n is used.
        uint16_t n =
            nstr_lob_to_rec_fld(env, (const uint8_t*)nstr_get_bytes(s), s->len, out, &code);
        if (code < 0) {
            return fail(env, code, kFn);
        }
        *len = n;
        break;
    }
    case 13:
        out[0] = (uint8_t)dop->i.value;
        *len = 1;
        break;
    case 14:
        xqdt_date_encode_fast(&dop->dt.value, out);
        *len = 3;
        break;
    case 15:
        xqdt_time_encode_fast(&dop->dt.value, out);
        *len = 5;
        break;
    case 16:
    case 26:
        return write_datetime(env, out, &dop->dt.value, t, len, kFn);
    // Validated against the column's qualifier first; on failure neither the bytes nor len are
    // touched.
    case 20:
        rc = interval_ym_validate(&dop->ym.value, t->prec);
        if (rc >= 0) {
            xq_interval_ym_write_to_rec(&dop->ym.value, out);
            *len = 12;
        }
        break;
    case 21:
        rc = interval_dt_validate(&dop->ds.value, t->prec);
        if (rc >= 0) {
            xq_interval_dt_write_to_rec(&dop->ds.value, out);
            *len = 24;
        }
        break;
    case 22:
        xqdt_time_tz_encode_fast(&dop->dt.value, out);
        *len = 7;
        break;
    case 23:
        xqdt_tz_encode_fast(&dop->dt.value, out);
        *len = 10;
        break;
    case 27:
        xqdt2_tz_encode_fast(&dop->dt.value, out);
        *len = 11;
        break;
    // The field holds a plain integer without its scale, so the reader must be given a type with
    // the same scale to get the value back.
    case 24: {
        int32_t v = 0;
        rc = xdec_get_dec_int(&dop->dec.value, dec_prec(t), dec_scale(t), &v);
        if (rc >= 0) {
            cpu_write_4bytes(out, (uint32_t)v);
            *len = 4;
        }
        break;
    }
    case 25: {
        int64_t v = 0;
        rc = xdec_get_dec_int64(&dop->dec.value, dec_prec(t), dec_scale(t), &v);
        if (rc >= 0) {
            cpu_write_lint64(out, (uint64_t)v);
            *len = 8;
        }
        break;
    }
    case 28:
        if (mode == 1 && rowid_short_form(env)) {
            int64_t v = 0;
            rc = rowid_to64(env, &dop->rd.value, &v);
            if (rc >= 0) {
                // The 8-byte form is copied in the machine's own byte order, while the 12-byte
                // form is big-endian.
                memcpy(out, &v, 8);
                *len = 8;
            }
            break;
        }
        rowid_to_rec12(out, &dop->rd.value);
        *len = (uint16_t)kRowidRecLen;
        break;
    default:
        /* No field bytes for code 4 and the codes above 28. */
        *len = 0;
        break;
    }
    if (rc < 0) {
        return fail(env, rc, kFn);
    }
    return 0;
}

// Has no error path: 6 bytes for a declared length of 4 keep the first 4. Types other than these
// five leave out and len untouched.
void
dop_to_rec_fld_with_truncate(uint8_t* out, const dop_data* dop, const ntype* t, uint16_t* len)
{
    switch (t->type) {
    case 0:
    case 1:
    case 2:
    case 17:
    case 18: {
        uint32_t d = t->len;
        if (dop->s.len < d) {
            d = dop->s.len;
        }
        put_bytes(out, &dop->s, d);
        *len = t->len;
        break;
    }
    default:
        break;
    }
}

// Finds the length without writing anything. With a null len the call serves only as a test of
// whether a string fits.
int32_t
dop_get_rec_len(const dop_data* dop, const ntype* t, int16_t* len)
{
    int32_t n;
    // A NULL counts as length 0 here, not as the reader's NULL marker.
    if (is_null(dop->state)) {
        n = 0;
    } else {
        uint32_t d = t->len;
        switch (t->type) {
        case 0:
        case 17:
            if (dop->s.len > d) {
                return kErrTooLong;
            }
            n = (int32_t)d;
            break;
        case 1:
        case 18:
            if (dop->s.len > d) {
                return kErrTooLong;
            }
            n = (int32_t)dop->s.len;
            break;
        case 12:
        case 19:
            n = (int32_t)dop->s.len;
            break;
        case 2: {
            if (dop->s.len > d) {
                return kErrTooLong;
            }
            // The sum is taken in 64 bits so that it cannot wrap before the cut: 8 bytes and 5
            // blanks in a length of 10 give 10, as in the writer.
            uint64_t all =
                (uint64_t)dop->s.len + (uint32_t)(dop->s.n_blanks > 0 ? dop->s.n_blanks : 0);
            n = (int32_t)(all < d ? all : d);
            break;
        }
        case 9:
            n = dop->dec.value.len;
            break;
        default:
            n = (int32_t)fixed_width(t->type);
            break;
        }
    }
    if (len != nullptr) {
        *len = (int16_t)n;
    }
    return 0;
}

// Takes no column type: the bytes are loaded as a binary value whatever the column is, and only
// the NULL marker is treated apart.
int32_t
dop_from_outtext_fld(xqenv* env, rt_memobj* m, const uint8_t* fld, uint16_t n, dop_data* dop)
{
    if (n == NREC_FLD_NULL_LEN) {
        nstr_clear(env, m, &dop->s);
        dop->s.state = DOP_STATE_NULL;
        return 0;
    }
    int32_t rc =
        binary_assign_const_ex_fl(env, m, &dop->s, n, (const char*)fld, __FILE__, __LINE__);
    if (rc < 0) {
        return fail(env, rc, "dop_from_outtext_fld");
    }
    return 0;
}

// The NULL marker is handled first, then the width check, then decoding by type. Strings, binaries
// and LOBs return straight from their cases and leave the state to the assignment call; most other
// types fall out of the switch and get theirs at the end.
int32_t
dop_from_rec_fld(xqenv* env, rt_memobj* m, const uint8_t* fld, uint16_t n, dop_data* dop,
                 const ntype* t)
{
    static const char* const kFn = "dop_from_rec_fld";
    int32_t type = t->type;
    // The range test comes first because the code indexes the flag array. A code outside the array
    // counts as not being a string.
    bool str = type >= 0 && type < NTYPE_FLAG_ARR_LEN && ntype_represent_nstr_flag_arr[type];
    // The marker is a length, so fld is not read. A string's old contents are cleared first and
    // the state is set last.
    if (n == NREC_FLD_NULL_LEN) {
        if (str) {
            nstr_clear(env, m, &dop->s);
        }
        dop->state = DOP_STATE_NULL;
        return 0;
    }
    uint32_t w = fixed_width(type);
    // Tested before any decoding, since the fixed-width decoders are not given n. A ROWID must
    // therefore be in the 12-byte form here. Types with width 0 pass through to their own cases.
    if (w != 0 && n != w) {
        return bad_length(env);
    }
    int32_t rc = 0;
    switch (type) {
    case 0: {
        rc = nstr_assign_const_ex_fl(env, m, &dop->s, n, (const char*)fld, __FILE__, __LINE__);
        if (rc < 0) {
            return fail(env, rc, kFn);
        }
        return 0;
    }
    case 1:
    case 2:
        return read_varchar(env, m, fld, n, dop, t);
    case 3:
    case 13:
        dop->i.value = fld[0];
        break;
    // Sign-extended, unlike types 3 and 13: the byte 0xFF reads as -1 here and as 255 there.
    case 5:
        dop->i.value = (int8_t)fld[0];
        break;
    case 6:
        dop->i.value = (int16_t)cpu_read_2bytes(fld);
        break;
    case 7:
        dop->i.value = (int32_t)cpu_read_4bytes(fld);
        break;
    case 8:
        dop->l.value = (int64_t)cpu_read_lint64(fld);
        break;
    case 9:
        // The extra check of the stored bytes runs only when one of the two attributes is present.
        if (xqenv_attr_get(env, kAttrStrictDec) != nullptr || unloader(env)) {
            rc = xdec_validate(fld, n);
            if (rc < 0) {
                return fail(env, rc, kFn);
            }
        }
        rc = xdec_move_from_nrec(env, &dop->dec.value, fld, n);
        if (rc < 0) {
            return fail(env, rc, kFn);
        }
        break;
    case 10:
        dop->f.value = cpu_read_float(fld);
        break;
    case 11:
        dop->d.value = cpu_read_double(fld);
        break;
    case 12:
    case 19:
        rc = nstr_lob_assign_const_ex_fl(env, m, &dop->s, n, fld, __FILE__, __LINE__);
        // For the unloader a -1 goes back without a pushed error; its other failures are pushed as
        // usual.
        if (rc == -1 && unloader(env)) {
            return -1;
        }
        if (rc < 0) {
            return fail(env, rc, kFn);
        }
        return 0;
    case 14:
        xq_date_decode_fast(fld, &dop->dt.value);
        break;
    case 15:
        xq_time_decode_fast(fld, &dop->dt.value);
        break;
    case 16:
    case 26: {
        if (type == 16) {
            xqdt_decode_fast(fld, &dop->dt.value);
        } else {
            xqdt2_decode_fast(fld, &dop->dt.value);
        }
        // This case returns on its own, so it sets the state itself, ahead of the shift that may
        // fail.
        dop->state = DOP_STATE_VALUE;
        if (local_tz(t)) {
            // Undoes the writer's shift: with a database at 480 and a session at 540, a stored
            // 09:00 reads as 10:00.
            int32_t shift = -zone_shift(env);
            if (shift != 0) {
                xqtime moved;
                rc = xqtime_add_by_fmt(env, &dop->dt.value, XQTIME_UNIT_MINUTE, shift, &moved);
                if (rc < 0) {
                    return fail(env, rc, kFn);
                }
                dop->dt.value = moved;
            }
        }
        return 0;
    }
    // The field length is not compared with the declared one for these codes. The zeros that pad
    // type 17 stay part of the value.
    case 17:
    case 18:
    case 42:
        rc = binary_assign_const_ex_fl(env, m, &dop->s, n, (const char*)fld, __FILE__, __LINE__);
        if (rc < 0) {
            return fail(env, rc, kFn);
        }
        return 0;
    case 20:
        dop->ym.value = xq_interval_ym_read_from_rec(fld);
        break;
    case 21:
        dop->ds.value = xq_interval_dt_read_from_rec(fld);
        break;
    case 22:
        xq_time_tz_decode_fast(fld, &dop->dt.value);
        break;
    case 23:
        xqdt_tz_decode_fast(fld, &dop->dt.value);
        break;
    case 27:
        xqdt2_tz_decode_fast(fld, &dop->dt.value);
        break;
    case 24:
    case 25:
        if (type == 24) {
            rc = xdec_from_dec_int(&dop->dec.value, (int32_t)cpu_read_4bytes(fld),
                                   (int)dec_scale(t));
        } else {
            rc = xdec_from_dec_int64(&dop->dec.value, (int64_t)cpu_read_lint64(fld),
                                     (int)dec_scale(t));
        }
        if (rc < 0) {
            return unloader(env) ? rc : fail(env, rc, kFn);
        }
        break;
    case 28: {
        xqrd* r = &dop->rd.value;
        r->node = cpu_read_2bytes_bEndian(fld);
        r->table_id = cpu_read_4bytes_bEndian(fld + 2);
        uint64_t row = cpu_read_rowid_bEndian(fld + 6);
        // All three parts must be all ones. The row is then widened from 48 to 64 one-bits; with
        // any other node or table id, the 48-bit row stays as read.
        bool undef = r->node == 0xFFFF && r->table_id == 0xFFFFFFFFu && row == 0xFFFFFFFFFFFFull;
        r->row = undef ? UINT64_MAX : row;
        break;
    }
    // For a code without a reader the operand keeps its old value and state, though the result is
    // 0. Only the unloader is told, by -1.
    default:
        if (unloader(env)) {
            return -1;
        }
        return 0;
    }
    dop->state = DOP_STATE_VALUE;
    return 0;
}

// Returns the length written, or -1 both for a null-like operand and for a value that cannot be
// written, so the caller cannot tell these apart by the result.
int16_t
dop_to_urec_fld(xqenv* env, uint8_t* out, const dop_data* dop, const ntype* t)
{
    if (null_like(dop->state)) {
        return -1;
    }
    switch (t->type) {
    case 0:
    case 2:
    case 17:
    case 18: {
        const nstr* s = &dop->s;
        uint32_t blanks = s->n_blanks > 0 ? (uint32_t)s->n_blanks : 0;
        // Only the record limit applies; the declared length is not looked at. Type 0 is not
        // padded to it either: 3 bytes without blanks take 3 bytes here, even with a length of 5.
        if ((uint64_t)s->len + blanks > NREC_MAX_LEN) {
            return -1;
        }
        put_bytes(out, s, s->len);
        memset(out + s->len, ' ', blanks);
        return (int16_t)(s->len + blanks);
    }
    // Pending blanks are left out, as in the record form.
    case 1:
        if (dop->s.len > NREC_MAX_LEN) {
            return -1;
        }
        put_bytes(out, &dop->s, dop->s.len);
        return (int16_t)dop->s.len;
    // Refused outright, where the record writer would report success with length 0.
    case 4:
        return -1;
    case 12:
    case 19: {
        /* A locator that cannot be written is refused, not a reason to stop. */
        int32_t code = 0;
        const nstr* s = &dop->s;
        uint16_t n =
            nstr_lob_to_rec_fld(env, (const uint8_t*)nstr_get_bytes(s), s->len, out, &code);
        if (code < 0 || n > NREC_MAX_LEN) {
            xqerr_stk_push(env, kErrMismatch, "dop_to_urec_fld", XQ_SRC_TAG);
            return -1;
        }
        return (int16_t)n;
    }
    // Written without the qualifier check that the record writer makes first.
    case 20:
        xq_interval_ym_write_to_rec(&dop->ym.value, out);
        return 12;
    case 21:
        xq_interval_dt_write_to_rec(&dop->ds.value, out);
        return 24;
    default:
        break;
    }
    // Without this test the record writer would answer such codes with success and length 0.
    if (t->type > 28) {
        return -1;
    }
    /* The other types as in the record writer, without its length checks. */
    ntype loose = *t;
    uint16_t len = 0;
    // Mode 0 keeps ROWIDs in the 12-byte form whatever the hooks say. A failure has already been
    // pushed by the callee, so only -1 is returned.
    if (dop_to_rec_fld_inner(env, out, dop, &loose, &len, 0) < 0) {
        return -1;
    }
    return (int16_t)len;
}

}  // extern "C"
