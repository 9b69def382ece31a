/* Batch data blocks: one cell set from one field in its stored record form. */
#include <math.h>
#include <string.h>

#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Turns one field from its stored record bytes into a cell of a batch column. The entry point
// marks the row null, handles null and empty input, checks that the column is of the type's kind,
// and passes the bytes to decode. That function checks the length and picks a writer by type code,
// each writer filling the cell in the column's in-memory form. The row becomes non-null after the
// value is in place, and a failure leaves it null with an error pushed.
constexpr uint16_t kNullLen = 0xFFFE;
constexpr int32_t kTooLong = -6108;
constexpr int32_t kBadType = -6119;
constexpr int32_t kOverflow = -6102;
constexpr const char* kMe = "bdta3_from_msg";

/* Bytes of the stored form of the fixed-width types; 0 for the others. */
uint16_t
stored_len(int16_t type)
{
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
    case 25:
        return 8;
    case 14:
        return 3;
    case 15:
        return 5;
    case 16:
        return 8;
    case 22:
        return 7;
    case 23:
        return 10;
    case 26:
        return 9;
    case 27:
        return 11;
    case 20:
        return 12;
    case 21:
        return 24;
    case 28:
        return XQRD_BIN_LEN;
    default:
        // Zero covers both variable-length types and unknown codes; decode skips the minimum
        // length test for them and rejects the unknown ones in its own switch.
        return 0;
    }
}

uint8_t*
value_at(bdta3_col* c, uint32_t row)
{
    return (uint8_t*)c->data->values + (size_t)row * c->data->funs->width;
}

// The one- and two-byte integer types are widened by the caller, so their cells hold a full 4-byte
// value.
int32_t
put_int(bdta3_col* c, uint32_t row, int32_t v)
{
    memcpy(value_at(c, row), &v, 4);
    return 0;
}

int32_t
put_float(xqenv* env, bdta3_col* c, uint32_t row, const uint8_t* data, uint32_t n)
{
    double v;
    if (n == 4) {
        float f;
        memcpy(&f, data, 4);
        v = f;
    } else {
        memcpy(&v, data, 8);
    }
    // A 4-byte value is widened just for this test, so one check serves both widths. Infinities
    // and NaN are refused in float mode 0 and stored in other modes.
    if (!isfinite(v) && dta_var_get_float_mode(env) == 0) {
        return kOverflow;
    }
    // Copies the original bytes rather than v, so a 4-byte column keeps its 4-byte form.
    memcpy(value_at(c, row), data, n);
    return 0;
}

/* DEC keeps the decimal storage form; the 4- and 8-byte decimal types are stored
 * as integers scaled by the column's scale, as the record writer stores them. */
int32_t
put_dec(xqenv* env, bdta3_col* c, uint32_t row, const uint8_t* data, uint16_t len, const ntype* t)
{
    xdec x;
    int32_t rc;
    // Precision is taken from the low byte of the type's len and scale from the low byte of its
    // prec. With scale 2, a stored integer 12345 of type 24 stands for 123.45.
    uint32_t prec = t->len & 0xFFu;
    uint32_t scale = t->prec & 0xFFu;
    if (t->type == 24) {
        rc = xdec_from_dec_int(&x, (int32_t)cpu_read_4bytes(data), (int)scale);
    } else if (t->type == 25) {
        rc = xdec_from_dec_int64(&x, (int64_t)cpu_read_lint64(data), (int)scale);
    } else {
        // The variable-length form is validated before it is moved into x, so malformed bytes end
        // with an error instead of becoming a decimal.
        if (xdec_validate(data, len) != 0) {
            return -6151;
        }
        rc = xdec_move_from_nrec(env, &x, data, len);
    }
    if (rc < 0) {
        return rc;
    }
    // Fits the value to the column's declared precision and scale. Negative results alone are
    // errors here; a positive one lets the value through.
    rc = xdec_format(env, &x, prec, scale);
    if (rc < 0) {
        return rc;
    }
    if (x.len == 0 || x.len > 21) {
        xdec_validate_for_calc(env, &x, kMe);
    }
    memcpy(value_at(c, row), &x, sizeof x);
    return 0;
}

int32_t
put_rowid(bdta3_col* c, uint32_t row, const uint8_t* data)
{
    xqrd r;
    // Zeroes any padding too, since the whole struct is copied into the cell.
    memset(&r, 0, sizeof r);
    r.node = cpu_read_2bytes_bEndian(data);
    r.table_id = cpu_read_4bytes_bEndian(data + 2);
    r.row = cpu_read_rowid_bEndian(data + 6);
    // The stored row number fills 48 bits, while the in-memory one is wider. An all-ones row id
    // therefore needs its row part extended to all 64 bits. With a different node or table id,
    // 0xFFFFFFFFFFFF stays an ordinary row number.
    if (r.node == 0xFFFFu && r.table_id == 0xFFFFFFFFu && r.row == 0xFFFFFFFFFFFFull) {
        r.row = ~0ull;
    }
    memcpy(value_at(c, row), &r, sizeof r);
    return 0;
}

int32_t
put_time(bdta3_col* c, uint32_t row, const uint8_t* data, int16_t type)
{
    xqtime v;
    memset(&v, 0, sizeof v);
    switch (type) {
    case 14:
        xq_date_decode_fast(data, &v);
        break;
    case 15:
        xq_time_decode_fast(data, &v);
        break;
    case 16:
        xqdt_decode_fast(data, &v);
        break;
    case 22:
        xq_time_tz_decode_fast(data, &v);
        break;
    case 23:
        xqdt_tz_decode_fast(data, &v);
        break;
    case 26:
        xqdt2_decode_fast(data, &v);
        break;
    // Stands for type 27, the one remaining code that decode sends here.
    default:
        xqdt2_tz_decode_fast(data, &v);
        break;
    }
    memcpy(value_at(c, row), &v, sizeof v);
    return 0;
}

int32_t
decode(xqenv* env, rt_memobj* m, const uint8_t* data, uint16_t len, bdta3_col* c, uint32_t row,
       const ntype* t)
{
    int16_t type = t->type;
    uint16_t need = stored_len(type);
    // Fixed-width readers take their full width without looking at len, so a short field must stop
    // here. A longer one passes.
    if (need != 0 && len < need) {
        return kBadType;
    }
    switch (type) {
    case 0:
    case 1:
    case 2: {
        // For string types t->len is the declared maximum. The test comes before the write, so an
        // overlong field leaves the cell alone.
        if (len > t->len) {
            return kTooLong;
        }
        int32_t rc = bdta3_set_str_from_str_with_len(env, m, c, row, (const char*)data, len);
        if (rc < 0) {
            return rc;
        }
        bdta3_colstr* cell = (bdta3_colstr*)c->data->values + row;
        // Type 1 is padded by count, not by bytes: 3 bytes in a column of length 10 give len 3 and
        // n_blanks 7. The cell is read after the set call because that call fills its len.
        if (type == 1 && cell->len < (int32_t)t->len) {
            cell->n_blanks = (int32_t)t->len - cell->len;
        }
        return 0;
    }
    case 17:
    case 18:
        if (len > t->len) {
            return kTooLong;
        }
        return bdta3_set_str_from_binary(env, m, c, row, (const char*)data, len);
    case 12:
    case 19:
        return bdta3_set_str_from_binary(env, m, c, row, (const char*)data, len);
    case 3:
    case 13:
        // Types 3 and 13 are unsigned and type 5 is signed: the byte 0xFF becomes 255 here and -1
        // there.
        return put_int(c, row, data[0]);
    case 5:
        return put_int(c, row, (int8_t)data[0]);
    case 6: {
        int16_t v;
        memcpy(&v, data, 2);
        return put_int(c, row, v);
    }
    case 7:
    case 8:
        // The cell has the same width as the stored form, so the bytes go in unchanged.
        memcpy(value_at(c, row), data, need);
        return 0;
    case 10:
    case 11:
        return put_float(env, c, row, data, need);
    case 9:
    case 24:
    case 25:
        return put_dec(env, c, row, data, len, t);
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        return put_time(c, row, data, type);
    case 20: {
        ivym v = xq_interval_ym_read_from_rec(data);
        memcpy(value_at(c, row), &v, sizeof v);
        return 0;
    }
    case 21: {
        ivdt v = xq_interval_dt_read_from_rec(data);
        memcpy(value_at(c, row), &v, sizeof v);
        return 0;
    }
    case 28:
        return put_rowid(c, row, data);
    default:
        return kBadType;
    }
}

}  // namespace

int32_t
bdta3_from_msg(xqenv* env, rt_memobj* m, const uint8_t* data, uint16_t len, bdta3* b, uint32_t row,
               uint16_t col, const ntype* type, int32_t empty_is_null)
{
    bdta3_col* c = &b->cols[col];
    int16_t t = type->type;
    // Empty strings turn into null on request by taking the null length, so both kinds share the
    // branch below. Other types with zero length go on to decode.
    if (len == 0 && empty_is_null && (t == 0 || t == 1 || t == 2)) {
        len = kNullLen;
    }
    bdta3_coldata_check_row(c->data, row);
    // The row is null from here on, until the value has been stored.
    c->data->states[row] = 0;
    if (len == kNullLen) {
        // One null is enough to clear the flag. A successful store does not set it again, since
        // other rows may still be null.
        c->all_not_null = 0;
        return 0;
    }
    if (data == nullptr) {
        data = (const uint8_t*)"";
    }
    /* The column must be of the type's kind, or the value would land in cells of
     * another width. */
    const bdta3_coldata_funs* funs = bdta3_funs_for_type((uint16_t)t);
    int32_t rc = funs == nullptr || funs != c->data->funs || c->data->values == nullptr
                     ? kBadType
                     : decode(env, m, data, len, c, row, type);
    // Writers may have filled part of the cell before failing, so the row is marked null and its
    // contents do not count.
    if (rc < 0) {
        c->data->states[row] = 0;
        c->all_not_null = 0;
        xqerr_stk_push(env, rc, kMe, XQ_SRC_TAG);
        return rc;
    }
    c->data->states[row] = 1;
    return 0;
}
