/* Operand values in the byte encoding of a stored record field: the simple form (a
 * u16 length prefix, 0xFFFE for NULL, then the value) and the message field form
 * read into an operand of a declared type. */
#include <math.h>
#include <string.h>

#include "dop_conv_priv.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Translates one operand between memory and the bytes of a stored field. The simple form is
// written by the pack function into a buffer the caller has sized with the matching size function,
// and read back by the unpack pair, one of which takes the number of bytes available. Message
// fields take another path: dop_from_msg settles NULL first, then from_msg checks the length
// against the declared type, decodes and validates. Both readers share fixed_len and read_fixed,
// so the width table decides how many bytes a fixed-width value takes on either path. An operand's
// state is 1 with a value and 0 for NULL.
constexpr uint16_t kNull = 0xFFFE;
constexpr int32_t kNoMem = -503;
constexpr int32_t kShort = -838;
constexpr int32_t kTooLong = -6108;
constexpr int32_t kBadType = -6119;
constexpr int32_t kOverflow = -6102;
constexpr int32_t kBadZone = -6146;

uint32_t
blanks_of(const nstr* s)
{
    // A negative count is treated as no padding, so it can't turn into a huge unsigned length.
    return s->n_blanks > 0 ? (uint32_t)s->n_blanks : 0;
}

/* Bytes of the fixed-width value encodings; 0 for the others. */
uint16_t
fixed_len(uint16_t t)
{
    // Callers also use the 0 result as the test for "not a fixed-width type", so a type added here
    // must get a reader in read_fixed too.
    switch (t) {
    case 3:
    case 5:
    case 13:
        return 1;
    case 6:
        return 2;
    case 7:
    case 10:
        return 4;
    case 8:
    case 11:
        return 8;
    case 14:
        return 3;
    case 15:
        return 5;
    case 16:
        return 8;
    case 26:
        return 9;
    case 22:
        return 7;
    case 23:
        return 10;
    case 27:
        return 11;
    case 20:
        return 12;
    case 21:
        return 24;
    case 28:
        return XQRD_BIN_LEN;
    default:
        return 0;
    }
}

xqrd
read_rowid(const uint8_t* p)
{
    xqrd r;
    memset(&r, 0, sizeof r);
    r.node = cpu_read_2bytes_bEndian(p);
    r.table_id = cpu_read_4bytes_bEndian(p + 2);
    r.row = cpu_read_rowid_bEndian(p + 6);
    // The row number takes 48 bits in the bytes but 64 in memory. The all-ones id is widened to 64
    // ones; a row of 48 ones under any other node or table keeps its value.
    if (r.node == 0xFFFFu && r.table_id == 0xFFFFFFFFu && r.row == 0xFFFFFFFFFFFFull) {
        r.row = ~0ull;
    }
    return r;
}

void
decode_time(const uint8_t* p, uint16_t t, xqtime* v)
{
    memset(v, 0, sizeof *v);
    switch (t) {
    case 14:
        xq_date_decode_fast(p, v);
        break;
    case 15:
        xq_time_decode_fast(p, v);
        break;
    case 16:
        xqdt_decode_fast(p, v);
        break;
    case 26:
        xqdt2_decode_fast(p, v);
        break;
    case 22:
        xq_time_tz_decode_fast(p, v);
        break;
    case 23:
        xqdt_tz_decode_fast(p, v);
        break;
    // Type 27 is the one left for this branch, given the types that read_fixed sends here.
    default:
        xqdt2_tz_decode_fast(p, v);
        break;
    }
}

/* The fixed-width values; REQUIRES p holds fixed_len(t) bytes. */
void
read_fixed(const uint8_t* p, uint16_t t, dop_data* d, bool bool_signed)
{
    switch (t) {
    case 3:
        d->i.value = (int8_t)p[0];
        break;
    case 5:
        d->i.value = (int8_t)p[0];
        break;
    case 13:
        // A byte 0xFF becomes -1 when bool_signed is set and 255 otherwise. The message path asks
        // for the signed reading, the simple form for the unsigned one.
        d->i.value = bool_signed ? (int8_t)p[0] : p[0];
        break;
    case 6:
        d->i.value = (int16_t)cpu_read_2bytes(p);
        break;
    case 7:
        d->i.value = (int32_t)cpu_read_4bytes(p);
        break;
    case 8:
        d->l.value = (int64_t)cpu_read_lint64(p);
        break;
    case 10:
        d->f.value = cpu_read_float(p);
        break;
    case 11:
        d->d.value = cpu_read_double(p);
        break;
    case 20:
        d->ym.value = xq_interval_ym_read_from_rec(p);
        break;
    case 21:
        d->ds.value = xq_interval_dt_read_from_rec(p);
        break;
    case 28:
        d->rd.value = read_rowid(p);
        break;
    // What remains of the types with a nonzero fixed_len are the date and time types.
    default:
        decode_time(p, t, &d->dt.value);
        break;
    }
}

// Fills a string value with a copy of the bytes, so the source buffer may go away afterwards.
// Returns 0, or kNoMem if the block for a long value can't be had.
int32_t
set_bytes(xqenv* env, rt_memobj* m, nstr* s, const uint8_t* p, uint32_t len, int32_t blanks)
{
    s->len = len;
    s->n_blanks = blanks;
    if (len <= NSTR_INLINE_LEN) {
        memcpy(s->buf, p, len);
        // A short value points into its own struct, so a bytewise copy of the nstr would still
        // refer to the old one's buffer.
        s->data = s->buf;
        return 0;
    }
    char* block = (char*)nstr_data_alloc_ex(env, m, len, __FILE__, __LINE__);
    if (block == nullptr) {
        return kNoMem;
    }
    memcpy(block, p, len);
    s->data = block;
    // The memory object is recorded next to the block it supplied; the inline case needs none and
    // leaves the field alone.
    s->memobj = m;
    return 0;
}

}  // namespace

/* ---------------------------------------------------------------- simple form */

uint32_t
dop_data_size_calc_simple(const dop_data* d, uint16_t type)
{
    // Any state other than 1 counts as NULL here and takes the prefix alone.
    if (d->state != 1) {
        return 2;
    }
    switch (type) {
    case 0:
    case 1:
        // Types 0 and 1 keep the blanks as a second u16 instead of writing them out: "abc" with 5
        // blanks takes 3 + 4 = 7 bytes. Type 2 below stores the blanks themselves and takes 3 + 5
        // + 2 = 10.
        return d->s.len + 4;
    case 2:
        return d->s.len + blanks_of(&d->s) + 2;
    case 17:
    case 18:
        return d->s.len + 2;
    case 9:
    case 24:
    case 25:
        return (uint32_t)d->dec.value.len + 2;
    default: {
        uint16_t n = fixed_len(type);
        return n == 0 ? 2 : n + 2u;
    }
    }
}

// Returns the number of bytes written. It doesn't check the room in buf, which the caller must
// provide.
uint32_t
dop_data_pack_simple(xqenv* env, uint8_t* buf, const dop_data* d, uint16_t type)
{
    if (d->state != 1) {
        cpu_write_2bytes(buf, kNull);
        return 2;
    }
    uint8_t* p = buf + 2;
    const uint8_t* bytes = (const uint8_t*)nstr_get_bytes(&d->s);
    switch (type) {
    case 0:
    case 1:
        cpu_write_2bytes(buf, d->s.len);
        cpu_write_2bytes(buf + 2, blanks_of(&d->s));
        memcpy(buf + 4, bytes, d->s.len);
        return d->s.len + 4;
    case 2: {
        uint32_t k = blanks_of(&d->s);
        cpu_write_2bytes(buf, d->s.len + k);
        memcpy(p, bytes, d->s.len);
        memset(p + d->s.len, ' ', k);
        return d->s.len + k + 2;
    }
    case 17:
    case 18:
        cpu_write_2bytes(buf, d->s.len);
        memcpy(p, bytes, d->s.len);
        return d->s.len + 2;
    case 9:
    case 24:
    case 25: {
        uint16_t n = 0;
        // The encoder reports its length only when done, so the value goes in behind the prefix
        // first and the prefix is filled in afterwards.
        xdec_write_to_rec(env, &d->dec.value, p, &n);
        cpu_write_2bytes(buf, n);
        return (uint32_t)n + 2;
    }
    case 3:
    case 5:
    case 13:
        p[0] = (uint8_t)d->i.value;
        break;
    case 6:
        cpu_write_2bytes(p, (uint32_t)d->i.value);
        break;
    case 7:
        cpu_write_4bytes(p, (uint32_t)d->i.value);
        break;
    case 8:
        cpu_write_lint64(p, (uint64_t)d->l.value);
        break;
    case 10:
        cpu_write_float(p, d->f.value);
        break;
    case 11:
        cpu_write_double(p, d->d.value);
        break;
    case 14:
        xqdt_date_encode_fast(&d->dt.value, p);
        break;
    case 15:
        xqdt_time_encode_fast(&d->dt.value, p);
        break;
    case 16:
    case 26:
        xqtime_write_to_rec4(env, &d->dt.value, type, p, 0, 0);
        break;
    case 22:
        xqdt_time_tz_encode_fast(&d->dt.value, p);
        break;
    case 23:
        xqdt_tz_encode_fast(&d->dt.value, p);
        break;
    case 27:
        xqdt2_tz_encode_fast(&d->dt.value, p);
        break;
    case 20:
        xq_interval_ym_write_to_rec(&d->ym.value, p);
        break;
    case 21:
        xq_interval_dt_write_to_rec(&d->ds.value, p);
        break;
    case 28:
        cpu_write_2bytes_bEndian(p, d->rd.value.node);
        cpu_write_4bytes_bEndian(p + 2, d->rd.value.table_id);
        cpu_write_rowid_bEndian(p + 6, d->rd.value.row);
        break;
    default:
        return 0;
    }
    // Fixed-width values carry their width as prefix as well, which lets the reader check it
    // against the type: type 14 gives a prefix of 3 and 5 bytes in all.
    uint16_t n = fixed_len(type);
    cpu_write_2bytes(buf, n);
    return n + 2u;
}

// Returns the bytes consumed, or 0 with a negative code on failure. The operand belongs to the
// caller, and its state may already be 1 when a failure is reported.
uint32_t
dop_data_unpack_simple_low(xqenv* env, rt_memobj* m, const uint8_t* bytes, uint32_t avail,
                           uint16_t type, dop_data* d, int32_t* code)
{
    *code = 0;
    if (avail < 2) {
        *code = kShort;
        return 0;
    }
    uint16_t n = (uint16_t)cpu_read_2bytes(bytes);
    // Tested before the prefix is used as a length, so a value of exactly 65534 bytes has no
    // representation in this form.
    if (n == kNull) {
        d->state = 0;
        return 2;
    }
    d->state = 1;
    const uint8_t* p = bytes + 2;
    uint32_t rest = avail - 2;
    int32_t rc = 0;
    uint32_t used = 2u + n;
    switch (type) {
    case 0:
    case 1: {
        // The test for 2 bytes comes first so that rest - 2 can't wrap. With rest 6 and n 5, only
        // 4 bytes are left behind the blanks word and the value is refused.
        if (rest < 2 || (uint32_t)n > rest - 2) {
            *code = kShort;
            return 0;
        }
        rc = set_bytes(env, m, &d->s, p + 2, n, (int32_t)cpu_read_2bytes(p));
        used = 4u + n;
        break;
    }
    case 2:
    case 17:
    case 18:
        if (n > rest) {
            *code = kShort;
            return 0;
        }
        // Padding of type 2 was stored as real spaces, so "abc" with 2 blanks comes back as 5
        // bytes and a blank count of 0.
        rc = set_bytes(env, m, &d->s, p, n, 0);
        break;
    case 9:
    case 24:
    case 25:
        if (n > rest) {
            *code = kShort;
            return 0;
        }
        rc = xdec_move_from_nrec(env, &d->dec.value, p, n);
        if (rc < 0) {
            *code = rc;
            return 0;
        }
        // Drops a positive result. Decimal failures have returned above, so the error push below
        // serves set_bytes alone.
        rc = 0;
        break;
    default: {
        uint16_t w = fixed_len(type);
        /* A prefix that does not match the type's width, or bytes that are not
         * there, would read past the value. */
        if (w == 0) {
            return 2;
        }
        if (n != w || n > rest) {
            *code = kShort;
            return 0;
        }
        read_fixed(p, type, d, false);
        break;
    }
    }
    if (rc < 0) {
        xqerr_stk_push(env, rc, "dop_data_unpack_simple", XQ_SRC_TAG);
        *code = rc;
        return 0;
    }
    return used;
}

uint32_t
dop_data_unpack_simple(xqenv* env, rt_memobj* m, const uint8_t* bytes, uint16_t type, dop_data* d,
                       int32_t* code, const char*, int32_t)
{
    // With this limit the length tests can't fail, as a prefix is at most 65535; the caller must
    // have the whole value in memory. A prefix that differs from a fixed width is still refused.
    return dop_data_unpack_simple_low(env, m, bytes, UINT32_MAX, type, d, code);
}

/* ---------------------------------------------------------------- message fields */

namespace {

bool
is_str_type(int16_t t)
{
    return t <= 2 || t == 12 || t == 17 || t == 18 || t == 19;
}

// Decodes a non-NULL field and checks it against the declared type. The push flag tells
// dop_from_msg whether a failure goes on the error stack; it is turned off before the date and
// time checks.
int32_t
from_msg(xqenv* env, rt_memobj* m, const uint8_t* bytes, uint16_t len, dop_data* d, const ntype* t,
         bool* push)
{
    int16_t type = t->type;
    uint32_t decl = t->len;
    const char* text = bytes != nullptr ? (const char*)bytes : "";
    *push = true;
    switch (type) {
    case 0:
        // A declared length of 0 means no limit for type 0 only; for types 1, 2, 17 and 18 it
        // admits nothing but an empty value.
        if (decl != 0 && decl < len) {
            return kTooLong;
        }
        return nstr_assign_const_ex_fl(env, m, &d->s, len, text, __FILE__, __LINE__);
    case 1: {
        if (decl < len) {
            return kTooLong;
        }
        int32_t rc = nstr_assign_const_ex_fl(env, m, &d->s, len, text, __FILE__, __LINE__);
        if (rc == 0 && d->s.len < decl) {
            // Padding up to the declared length is kept as a count, not as bytes: "abc" declared
            // as 10 gets 7 blanks.
            d->s.n_blanks = (int32_t)(decl - d->s.len);
        }
        return rc;
    }
    case 2:
        if (decl < len) {
            return kTooLong;
        }
        return nstr_assign_const_ex_fl(env, m, &d->s, len, text, __FILE__, __LINE__);
    case 42:
        return nstr_assign_const_ex_fl(env, m, &d->s, len, text, __FILE__, __LINE__);
    case 17:
    case 18:
        if (decl < len) {
            return kTooLong;
        }
        return binary_assign_const_ex_fl(env, m, &d->s, len, text, __FILE__, __LINE__);
    case 12:
    case 19:
        return binary_assign_const_ex_fl(env, m, &d->s, len, text, __FILE__, __LINE__);
    case 9:
    case 24:
    case 25: {
        d->state = 1;
        // The bytes are validated before they are moved into the operand, and the declared length
        // and precision are applied last.
        int32_t rc = xdec_validate(bytes, len);
        if (rc < 0) {
            return rc;
        }
        rc = xdec_move_from_nrec(env, &d->dec.value, bytes, len);
        if (rc < 0) {
            return rc;
        }
        return xdec_format(env, &d->dec.value, decl, t->prec);
    }
    default:
        break;
    }
    uint16_t w = fixed_len((uint16_t)type);
    if (w == 0) {
        return kBadType;
    }
    /* A field shorter than its stored form would be read past its end. */
    if (len < w) {
        return kBadType;
    }
    // A field longer than its width gets this far, and the bytes past the width are ignored.
    d->state = 1;
    read_fixed(bytes, (uint16_t)type, d, true);
    if (type == 3) {
        // Replaces the signed reading from read_fixed: 0xFF is 255 for type 3 here, but -1 in the
        // simple form.
        d->i.value = bytes[0];
    }
    if (type == 10 || type == 11) {
        double v = type == 10 ? (double)d->f.value : d->d.value;
        // Infinities and NaN are refused only while the float mode is 0.
        if (!isfinite(v) && dta_var_get_float_mode(env) == 0) {
            return kOverflow;
        }
        return 0;
    }
    *push = false;
    const xqtime* v = &d->dt.value;
    int32_t y, mo, dd, h, mi, s, f, z;
    switch (type) {
    case 14:
        xqtime_decode(v, &y, &mo, &dd, &h, &mi, &s, &f, &z);
        return xqtime_date_validate(env, y, mo, dd);
    case 15:
    case 22: {
        xqtime_decode(v, &y, &mo, &dd, &h, &mi, &s, &f, &z);
        int rc = xqtime_time_validate(h, mi, s, f);
        // Type 15 is finished here, while type 22 goes on to the zone check at the end.
        if (rc < 0 || type == 15) {
            return rc;
        }
        break;
    }
    case 16:
    case 23:
    case 26:
    case 27: {
        int rc = xqtime_datetime_validate(env, v);
        if (rc < 0 || type == 16 || type == 26) {
            return rc;
        }
        break;
    }
    default:
        return 0;
    }
    int32_t zone = xqtime_get_tz(v);
    // 1000 passes although it lies outside the range. Otherwise both ends are included: 840 is
    // accepted and 841 gives kBadZone.
    if (zone != 1000 && (zone < -779 || zone > 840)) {
        return kBadZone;
    }
    return 0;
}

}  // namespace

int32_t
dop_from_msg(xqenv* env, rt_memobj* m, const uint8_t* bytes, uint16_t len, dop_data* d,
             const ntype* t, int32_t empty_is_null)
{
    int16_t type = t->type;
    if (len == 0 && empty_is_null && type >= 0 && type <= 2) {
        // An empty string is turned into the NULL length so that both cases share the branch
        // below.
        len = kNull;
    }
    if (len == kNull) {
        if (is_str_type(type) || type == 42) {
            nstr_clear(env, m, &d->s);
        }
        d->state = 0;
        return 0;
    }
    if (is_str_type(type) || type == 42) {
        if (d->s.data == nullptr) {
            // Gives an operand without a data pointer its inline buffer before the assign
            // functions work on it.
            d->s.data = d->s.buf;
        }
    }
    bool push = true;
    int32_t rc = from_msg(env, m, bytes, len, d, t, &push);
    if (rc < 0 && push) {
        xqerr_stk_push(env, rc, "dop_from_msg", XQ_SRC_TAG);
    }
    // Positive results are folded into 0, so callers see 0 or a negative code.
    return rc < 0 ? rc : 0;
}
