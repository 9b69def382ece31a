/* The bp value form: an operand's value alone (no type, state or length; the caller
 * keeps those), a shortened head-and-tail form of long strings, and the reader that
 * turns a bp value back into display text after checking its length and value. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "xq/cpu.h"
#include "xq/dfm.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/nbin.h"
#include "xq/nstr.h"
#include "xq/utl.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"
#include "xq/xqtime2.h"

namespace {

// Negative codes all of them, because dop_data_unpack_for_bp stores some in rc and finds failures
// with rc < 0.
constexpr int32_t kOverflow = -6102;
constexpr int32_t kCastStr = -6111;
constexpr int32_t kBadInterval = -6115;
constexpr int32_t kBadDatetime = -6118;
constexpr int32_t kBadDate = -6123;
constexpr int32_t kBadNumber = -6128;
constexpr int32_t kBadRowid = -2300;

// Codes 0 to 2 and 100 share the character layout, a 2-byte blank count followed by the text. The
// tail and empty-value functions further down stop at code 2, so a value of code 100 is never
// shortened there and never reported as empty.
bool
is_char(uint16_t t)
{
    return t <= 2 || t == 100;
}

// The ten codes 101 to 110 share one 24-byte layout. The range must not overlap the one in
// is_ym_iv, since the pack and size functions test this one first and return.
bool
is_dt_iv(uint16_t t)
{
    return t >= 101 && t <= 110;
}

bool
is_ym_iv(uint16_t t)
{
    return t >= 111 && t <= 113;
}

// Byte length of a packed date or time value, the same number the matching encoder branch in
// dop_data_pack_for_bp returns. The reader compares the incoming length with it, so a changed
// layout has to be changed in both places. Codes that are not date or time types give 0.
uint16_t
time_len(uint16_t t)
{
    switch (t) {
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
    default:
        return 0;
    }
}

// Six 4-byte words in the order day, hour, minute, second, fraction, qua. read_ivdt relies on that
// order and on the 4-byte step, for example qua at offset 20.
void
write_ivdt(uint8_t* p, const ivdt* v)
{
    const int32_t w[6] = {v->day, v->hour, v->minute, v->second, v->fraction, v->qua};
    for (int i = 0; i < 6; i++) {
        cpu_write_4bytes(p + 4 * i, (uint32_t)w[i]);
    }
}

// The casts back to int32_t restore negative parts, which write_ivdt stored as unsigned words.
ivdt
read_ivdt(const uint8_t* p)
{
    return ivdt{(int32_t)cpu_read_4bytes(p),      (int32_t)cpu_read_4bytes(p + 4),
                (int32_t)cpu_read_4bytes(p + 8),  (int32_t)cpu_read_4bytes(p + 12),
                (int32_t)cpu_read_4bytes(p + 16), (int32_t)cpu_read_4bytes(p + 20)};
}

// Chooses the decoder for the three zoned types; anything other than 22 and 23 is decoded as 27,
// so the caller must have checked the code first.
void
decode_zone_type(const uint8_t* p, uint16_t t, xqtime* v)
{
    // The structure is cleared before decoding, so a field the decoder does not set is zero and
    // not leftover stack content.
    memset(v, 0, sizeof *v);
    if (t == 22) {
        xq_time_tz_decode_fast(p, v);
    } else if (t == 23) {
        xqdt_tz_decode_fast(p, v);
    } else {
        xqdt2_tz_decode_fast(p, v);
    }
}

// Records the error and hands the same code back, which lets callers write the push and the return
// as one statement.
int32_t
push(xqenv* env, int32_t rc)
{
    xqerr_stk_push(env, rc, "dop_data_unpack_for_bp", XQ_SRC_TAG);
    return rc;
}

}  // namespace

extern "C" {

// Gives the number of bytes dop_data_pack_for_bp will write for the same value, so the two
// switches must stay in step. The character result fits 16 bits only while the text length is at
// most 65533. An unknown code gives 0.
uint16_t
dop_data_pack_calc_size_for_bp(const dop_data* d, uint16_t type)
{
    if (is_char(type)) {
        return (uint16_t)(d->s.len + 2);
    }
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
    case 10:
        return 4;
    case 8:
    case 11:
        return 8;
    case 9:
    case 24:
    case 25:
        // A decimal length of 22 or more marks a broken value. The packer replaces it with zero,
        // which is counted here as one byte; a normal decimal takes its own length.
        return d->dec.value.len >= 22 ? 1 : d->dec.value.len;
    case 17:
    case 18:
        return (uint16_t)d->s.len;
    case 28:
        return XQRD_BIN_LEN;
    default:
        if (is_dt_iv(type)) {
            return 24;
        }
        if (is_ym_iv(type)) {
            return 12;
        }
        // Last resort for the date and time codes; time_len gives 0 for what is left, matching the
        // packer's final return.
        return time_len(type);
    }
}

// Writes the value and returns the bytes written. No buffer size is passed, so buf must have at
// least the room dop_data_pack_calc_size_for_bp reports. The operand is not const because a broken
// decimal is changed in place.
uint16_t
dop_data_pack_for_bp(uint8_t* buf, dop_data* d, uint16_t type)
{
    const char* bytes = nstr_get_bytes(&d->s);
    if (is_char(type)) {
        // A negative blank count is stored as 0. The text "ab" with 3 trailing blanks becomes the
        // count 3 and the two bytes, 4 bytes in all; the blanks themselves are not written out.
        cpu_write_2bytes(buf, (uint32_t)(d->s.n_blanks > 0 ? d->s.n_blanks : 0));
        memcpy(buf + 2, bytes, d->s.len);
        return (uint16_t)(d->s.len + 2);
    }
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
        cpu_write_4bytes(buf, (uint32_t)d->i.value);
        return 4;
    case 8:
        cpu_write_lint64(buf, (uint64_t)d->l.value);
        return 8;
    case 10:
        cpu_write_float(buf, d->f.value);
        return 4;
    case 11:
        cpu_write_double(buf, d->d.value);
        return 8;
    case 9:
    case 24:
    case 25: {
        /* A broken decimal is written as zero. */
        if (d->dec.value.len >= 22) {
            xdec_fill_zero(&d->dec.value);
        }
        memcpy(buf, d->dec.value.value, d->dec.value.len);
        return d->dec.value.len;
    }
    // The encoders take the value first and the buffer second. The returned lengths are constants
    // that must equal those of time_len.
    case 14:
        xqdt_date_encode_fast(&d->dt.value, buf);
        return 3;
    case 15:
        xqdt_time_encode_fast(&d->dt.value, buf);
        return 5;
    case 16:
        xqdt_encode_fast(&d->dt.value, buf);
        return 8;
    case 26:
        xqdt2_encode_fast(&d->dt.value, buf);
        return 9;
    case 22:
        xqdt_time_tz_encode_fast(&d->dt.value, buf);
        return 7;
    case 23:
        xqdt_tz_encode_fast(&d->dt.value, buf);
        return 10;
    case 27:
        xqdt2_tz_encode_fast(&d->dt.value, buf);
        return 11;
    case 17:
    case 18:
        memcpy(buf, bytes, d->s.len);
        return (uint16_t)d->s.len;
    case 28:
        // Rowid parts are written big-endian, unlike the number branches that use the plain
        // writers: node at 0, table id at 2, row from 6. Case 28 of the reader uses the same
        // offsets.
        cpu_write_2bytes_bEndian(buf, d->rd.value.node);
        cpu_write_4bytes_bEndian(buf + 2, d->rd.value.table_id);
        cpu_write_rowid_bEndian(buf + 6, d->rd.value.row);
        return XQRD_BIN_LEN;
    default:
        if (is_dt_iv(type)) {
            write_ivdt(buf, &d->ds.value);
            return 24;
        }
        if (is_ym_iv(type)) {
            cpu_write_4bytes(buf, (uint32_t)d->ym.value.year);
            cpu_write_4bytes(buf + 4, (uint32_t)d->ym.value.month);
            cpu_write_4bytes(buf + 8, (uint32_t)d->ym.value.qua);
            return 12;
        }
        return 0;
    }
}

// Writes a value shortened to exactly total bytes and returns total, or returns 0 with nothing
// usable in buf. Only types 0 to 2, 17 and 18 can be shortened. For character types total includes
// the 2-byte blank count, which is kept in full.
uint32_t
dop_data_pack_tail_for_bp(uint8_t* buf, const dop_data* d, uint16_t type, int32_t total)
{
    bool chr = type <= 2;
    if (!chr && type != 17 && type != 18) {
        return 0;
    }
    // A negative total counts as 0 and is refused by the size tests that follow.
    uint32_t t = total > 0 ? (uint32_t)total : 0;
    uint8_t* p = buf;
    if (chr) {
        // Without this test the subtraction of the 2 count bytes would wrap around in unsigned
        // arithmetic.
        if (t < 2) {
            return 0;
        }
        cpu_write_2bytes(p, (uint32_t)(d->s.n_blanks > 0 ? d->s.n_blanks : 0));
        p += 2;
        t -= 2;
    }
    /* The caller asks for less than the value; anything else is not shortened. */
    if (t < 3 || t > d->s.len) {
        return 0;
    }
    const char* v = nstr_get_bytes(&d->s);
    if (t == 3) {
        memcpy(p, "...", 3);
    } else {
        // Splits what is left after the three dots, the tail taking the odd byte. With total 12
        // for a character value, t is 10, h is 3 and tail is 4, so the result is the first 3
        // bytes, the dots and the last 4 bytes. The cut is made by bytes, with no regard to
        // multi-byte characters.
        uint32_t h = (t - 3) / 2;
        uint32_t tail = t - h - 3;
        memcpy(p, v, h);
        memcpy(p + h, "...", 3);
        memcpy(p + h + 3, v + d->s.len - tail, tail);
    }
    return (uint32_t)(total > 0 ? total : 0);
}

// Returns 1 for a value that is empty. A character value made of blanks alone is not empty,
// because its blank count still has to be stored; a binary value has its length as the only test.
int32_t
dop_data_without_alen(uint16_t type, const dop_data* d)
{
    if (type < 3) {
        return d->s.len == 0 && d->s.n_blanks == 0 ? 1 : 0;
    }
    if (type == 17 || type == 18) {
        return d->s.len == 0 ? 1 : 0;
    }
    return 0;
}

// Turns packed bytes into text, returning 0 or a negative code that is also on the error stack.
// Both output lengths are cleared first and text_len is set at the very end, so after a failure it
// is 0 even if text was already written to. No capacity is passed: the caller must size text for
// the type, for instance 21 bytes for code 8, 19 for a rowid and 128 for a decimal.
int32_t
dop_data_unpack_for_bp(xqenv* env, void*, const uint8_t* bytes, uint16_t type, int32_t len,
                       char* text, int32_t* text_len, int32_t* blanks)
{
    *text_len = 0;
    *blanks = 0;
    // No bytes means no text and is not an error. The test also keeps a negative len from turning
    // into a huge unsigned n.
    if (bytes == nullptr || len <= 0) {
        return 0;
    }
    uint32_t n = (uint32_t)len;
    int32_t out = 0;
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 13: {
        if (n != 4) {
            return push(env, kBadNumber);
        }
        int32_t v = (int32_t)cpu_read_4bytes(bytes);
        // Small integers are stored in 4 bytes, so the stored word can hold more than the type
        // allows. A SMALLINT record holding 40000 is refused with -6102 here. Code 7 needs no
        // test, as every 32-bit value is valid for it.
        if (((type == 3 || type == 5) && (v < -128 || v > 127)) ||
            (type == 6 && (v < -32768 || v > 32767)) || (type == 13 && v != 0 && v != 1)) {
            return push(env, kOverflow);
        }
        if (str_from_int(v, 12, text, &out) < 0) {
            return push(env, kOverflow);
        }
        break;
    }
    case 8:
        if (n != 8) {
            return push(env, kBadNumber);
        }
        // The longest result, "-9223372036854775808", has 20 characters and needs the 21st byte
        // for the terminator.
        out = snprintf(text, 21, "%lld", (long long)(int64_t)cpu_read_lint64(bytes));
        break;
    case 10:
    case 11: {
        if (n != (type == 10 ? 4u : 8u)) {
            return push(env, kBadNumber);
        }
        double v = type == 10 ? (double)cpu_read_float(bytes) : cpu_read_double(bytes);
        // Infinity in either sign is refused; NaN is not caught by this test and goes on to the
        // formatter.
        if (isinf(v)) {
            return push(env, kOverflow);
        }
        // Formatted in a local buffer of the size the formatter needs, then copied with its
        // terminator, so text receives only the bytes actually used.
        char buf[XQ_DOUBLE_TEXT_SIZE];
        out = xq_dou2char(type == 11, buf, v);
        memcpy(text, buf, (size_t)out + 1);
        break;
    }
    case 9:
    case 24:
    case 25: {
        if (n > 22) {
            return push(env, kCastStr);
        }
        // The raw bytes are validated before they are moved into an xdec, so the conversion works
        // on a checked record. Each of the three steps returns its own code unchanged.
        int rc = xdec_validate(bytes, (uint16_t)n);
        if (rc < 0) {
            return push(env, rc);
        }
        xdec x;
        rc = xdec_move_from_nrec(env, &x, bytes, (uint16_t)n);
        if (rc < 0) {
            return push(env, rc);
        }
        uint32_t k = 0;
        rc = xdec_to_char_with_zero(env, &x, text, 128, 0, 0, '.', &k);
        if (rc < 0) {
            return push(env, rc);
        }
        out = (int32_t)k;
        break;
    }
    case 14:
    case 15:
    case 16:
    case 26:
    case 22:
    case 23:
    case 27: {
        // An exact length match comes first, because the validators and decoders below take a
        // pointer without a length.
        if (n != time_len(type)) {
            return push(env, kBadDatetime);
        }
        // The zoned types go through the validator of their zoneless counterpart, 22 with 15, 23
        // with 16 and 27 with 26. Their zone is checked separately afterwards.
        int rc;
        switch (type) {
        case 14:
            rc = xqdt_date_validate(env, bytes);
            break;
        case 15:
        case 22:
            rc = xqdt_time_validate(bytes);
            break;
        case 16:
        case 23:
            rc = xqdt_datetime_validate(env, bytes);
            break;
        default:
            rc = xqdt2_datetime_validate(env, bytes);
            break;
        }
        xqtime v{};
        // Decoding happens only after the date and time part passed. v stays zeroed for the other
        // types, which are formatted from the raw bytes instead.
        if (rc >= 0 && (type == 22 || type == 23 || type == 27)) {
            decode_zone_type(bytes, type, &v);
            rc = xqtime_tz_validate(xqtime_get_tz(&v));
        }
        if (rc < 0) {
            // Two entries go on the stack: the detailed code first, then the general -6118, which
            // is the one returned.
            push(env, rc);
            return push(env, kBadDatetime);
        }
        char buf[XQTIME_TEXT_MAX + 16];
        buf[0] = '\0';
        switch (type) {
        case 14:
            rc = xq_date_to_char(env, bytes, buf) < 0 ? kBadDate : 0;
            break;
        case 15:
            rc = xq_time_to_char(bytes, buf) < 0 ? kBadDatetime : 0;
            break;
        case 16:
            rc = xqdt_to_char(env, bytes, buf, 0) < 0 ? kBadDatetime : 0;
            break;
        case 26:
            rc = xqdt2_to_char(env, bytes, buf, 0) < 0 ? kBadDatetime : 0;
            break;
        default:
            // Reached by 22, 23 and 27 alone, the types for which v was decoded above. rc is still
            // non-negative here, so no separate result is needed.
            xqtime_to_char(env, &v, type, -1, buf);
            break;
        }
        if (rc < 0) {
            return push(env, rc);
        }
        out = (int32_t)strlen(buf);
        memcpy(text, buf, (size_t)out + 1);
        break;
    }
    case 17:
    case 18:
        out = (int32_t)nbin_to_char(bytes, n, text);
        break;
    case 28: {
        if (n != XQRD_BIN_LEN) {
            return push(env, kBadRowid);
        }
        xqrd r{};
        r.node = cpu_read_2bytes_bEndian(bytes);
        r.table_id = cpu_read_4bytes_bEndian(bytes + 2);
        r.row = cpu_read_rowid_bEndian(bytes + 6);
        // The all-ones rowid comes back with a row of 48 one bits and is widened to 64 one bits
        // before it is turned into text. All three parts must match; the same row under another
        // node or table stays as it is.
        if (r.node == 0xFFFFu && r.table_id == 0xFFFFFFFFu && r.row == 0xFFFFFFFFFFFFull) {
            r.row = ~0ull;
        }
        char buf[24];
        // A rowid text has 18 characters; any other count is treated as a bad rowid. The
        // terminator is added by hand after the copy.
        if (xqrd_base64_from_xqrd(&r, buf, sizeof buf) != 18) {
            return push(env, kBadRowid);
        }
        memcpy(text, buf, 18);
        text[18] = '\0';
        out = 18;
        break;
    }
    default:
        if (is_char(type)) {
            // At least one text byte must follow the 2-byte count, otherwise n - 2 would be zero
            // or wrap. The blanks are reported through their own output and are not appended to
            // text.
            if (n <= 2) {
                return push(env, kCastStr);
            }
            *blanks = (int32_t)cpu_read_2bytes(bytes);
            memcpy(text, bytes + 2, n - 2);
            out = (int32_t)(n - 2);
            break;
        }
        if (is_dt_iv(type) || is_ym_iv(type)) {
            bool dt = is_dt_iv(type);
            if (n != (dt ? 24u : 12u)) {
                return push(env, kBadInterval);
            }
            char buf[128];
            int rc;
            uint32_t qua;
            if (dt) {
                ivdt v = read_ivdt(bytes);
                qua = (uint32_t)v.qua;
                rc = interval_dt_validate(&v, qua);
                // The second byte of qua tells the two interval families apart: 0 to 2 belong to
                // year-month, 3 and up to day-time. A qua of 0x0100 gives 1 and is refused here,
                // although the year-month branch would accept it.
                if (rc >= 0 && ((qua >> 8) & 0xFFu) <= 2) {
                    rc = kBadInterval;
                }
                // The formatter signals failure with 0, not with a negative code, so it is
                // translated. It runs only when the checks before it passed, and buf is read only
                // if rc stayed non-negative.
                if (rc >= 0 && xq_interval_dt_to_char(&v, buf, 0) == 0) {
                    rc = kBadInterval;
                }
            } else {
                ivym v{(int32_t)cpu_read_4bytes(bytes), (int32_t)cpu_read_4bytes(bytes + 4),
                       (int32_t)cpu_read_4bytes(bytes + 8)};
                qua = (uint32_t)v.qua;
                rc = interval_ym_validate(&v, qua);
                if (rc >= 0 && ((qua >> 8) & 0xFFu) > 2) {
                    rc = kBadInterval;
                }
                if (rc >= 0 && xq_interval_ym_to_char(&v, buf, 0) == 0) {
                    rc = kBadInterval;
                }
            }
            if (rc < 0) {
                return push(env, rc);
            }
            out = (int32_t)strlen(buf);
            memcpy(text, buf, (size_t)out + 1);
            break;
        }
        // An unknown type code is not an error: the caller gets 0 and an empty text.
        return 0;
    }
    *text_len = out;
    return 0;
}

}  // extern "C"
