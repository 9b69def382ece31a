// Server values into C BINARY buffers: the value's bytes (or, in the hex
// compatibility mode, the bytes a hex text stands for), native forms of numbers,
// the application structures of decimals, date-times and intervals, the
// big-endian ROWID and the class envelope. Fixed forms that do not fit give
// VEXA_E_BUFFER_NOT_ENOUGH and write nothing.
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "vexa_d2c_int.h"
#include "vexa_obj_int.h"
#include "vexa_pub_int.h"
#include "vexa_msg_codes.h"
#include "xq/cpu.h"
#include "xq/nbin.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

extern "C" {
// The date, time and timestamp wrappers further down hand their work to these three, so a BINARY
// target gets the same structure as the matching C date-time target. They take the full converter
// argument list, which lets the wrappers pass their own arguments through unchanged.
VEXA_D2C_DECL(vexa_ddate2cdate);
VEXA_D2C_DECL(vexa_dtm2ctm);
VEXA_D2C_DECL(vexa_ddt2ctmsp);
}

namespace {

// Upper size of a decoded hex value in bytes. The scratch buffers are allocated as 4 + kBinMax,
// because the decoder's record puts a 4-byte length in front of the bytes.
constexpr uint32_t kBinMax = 32767;
// Signed on purpose: compared with a plain sizeof, a negative dst_size could turn into a huge
// unsigned number and pass the size test.
constexpr int64_t kIvSize = static_cast<int64_t>(sizeof(vexa_interval_struct));
constexpr size_t kStrCell = BDTA3_STR_CELL;

// Copies what fits and reports the rest through full_len. With n = 10 and dst_size = 4 it copies 4
// bytes, sets consumed and written to 4 and full_len to 10, and returns the truncation warning.
// Negative lengths and sizes count as 0. When nothing is to be copied memcpy is skipped, so
// neither pointer is used.
int32_t
copy_bytes(const void* src, int64_t n, void* dst, int64_t dst_size, int32_t* consumed,
           int64_t* written, int64_t* full_len)
{
    n = n < 0 ? 0 : n;
    int64_t k = dst_size < n ? (dst_size < 0 ? 0 : dst_size) : n;
    if (k > 0) {
        memcpy(dst, src, static_cast<size_t>(k));
    }
    *consumed = static_cast<int32_t>(k);
    *written = k;
    *full_len = n;
    // An empty value is a success even with a zero-size buffer, since 0 < 0 is false. A non-empty
    // value with no room is a truncation with written = 0.
    return k < n ? VEXA_W_STR_TRUNCATED : VEXA_W_SUCCESS;
}

// The hex digits that stand for the first `copied` of the `decoded` bytes of a
// text of `digits` digits: a piecewise reader moves through the text by them, so
// the next piece starts at the next byte's digits. An odd count's first byte
// stands for its leading digit alone.
int32_t
hex_digits_for(int64_t digits, int64_t copied, int64_t decoded)
{
    // Once all bytes are out, the whole text is consumed, which also covers a text that decoded to
    // nothing.
    if (copied >= decoded) {
        return static_cast<int32_t>(digits);
    }
    // With 6 digits and 2 bytes copied this gives 4. With 5 digits the first byte used one digit,
    // so 2 bytes copied give 3. With 5 digits and nothing copied it would be -1, hence the clamp
    // to 0 below.
    const int64_t d = 2 * copied - (digits % 2);
    return static_cast<int32_t>(d < 0 ? 0 : d);
}

// A fixed form of size bytes.
int32_t
put_fixed(const void* v, int64_t size, int32_t src_len, void* dst, int64_t dst_size,
          int32_t* consumed, int64_t* written, int64_t* full_len)
{
    // All or nothing: on this return the destination and the three output counters are untouched.
    // On success the whole source counts as consumed, so there is no remainder for a later piece.
    if (dst_size < size) {
        return VEXA_E_BUFFER_NOT_ENOUGH;
    }
    memcpy(dst, v, static_cast<size_t>(size));
    *consumed = src_len;
    *written = size;
    *full_len = size;
    return VEXA_W_SUCCESS;
}

// Interval qualifier of a server type.
int32_t
iv_qua(const vexa_type_desc* type)
{
    // The qualifier sits in bits 8 to 15 of scale; a scale of 0x0306 gives 3. The low byte plays
    // no part here.
    return (type->scale >> 8) & 0xff;
}

// Magnitude of a signed field. Widening to 64 bits before negating matters for the smallest
// int32_t, whose magnitude 2147483648 fits uint32_t but not int32_t.
uint32_t
uabs(int32_t v)
{
    return v < 0 ? static_cast<uint32_t>(-(static_cast<int64_t>(v))) : static_cast<uint32_t>(v);
}

// Year-month interval into the structure; the structure starts cleared.
int32_t
ym_struct(const ivym& v, int32_t q, vexa_interval_struct* s)
{
    // The caller copies the structure out whole, so fields that the qualifier does not select must
    // be zero rather than leftover stack bytes.
    memset(s, 0, sizeof(*s));
    // The structure keeps the sign apart from unsigned magnitudes. Only the fields chosen by q
    // count towards it: for q = 0 a negative month neither appears nor makes the interval
    // negative.
    switch (q) {
    case 0:
        s->interval_type = 1;
        s->interval_sign = v.year < 0 ? 1 : 0;
        s->intval.year_month.year = uabs(v.year);
        return VEXA_W_SUCCESS;
    case 1:
        s->interval_type = 7;
        // One sign covers both fields, so either being negative is enough. Year -1 with month -2
        // becomes sign 1, year 1, month 2.
        s->interval_sign = v.year < 0 || v.month < 0 ? 1 : 0;
        s->intval.year_month.year = uabs(v.year);
        s->intval.year_month.month = uabs(v.month);
        return VEXA_W_SUCCESS;
    case 2:
        s->interval_type = 2;
        s->interval_sign = v.month < 0 ? 1 : 0;
        s->intval.year_month.month = uabs(v.month);
        return VEXA_W_SUCCESS;
    default:
        return VEXA_E_INTERVAL_TYPE;
    }
}

}  // namespace

extern "C" {

// The day-time table; an unknown qualifier leaves the cleared structure and fails.
int32_t
vexa_divDT2cbin_low(const ivdt* v, vexa_interval_struct* s, int32_t q)
{
    struct Row {
        int32_t kind;
        bool d, h, mi, sec;
    };
    // Indexed directly by qualifier. Rows 0 to 2 only keep the index aligned and are refused by
    // the range check before use. Each row gives the interval_type code and the fields to fill: q
    // = 5 yields type 9 with day, hour and minute, leaving second and fraction zero.
    static const Row kRows[13] = {
        {0, false, false, false, false}, {0, false, false, false, false},
        {0, false, false, false, false}, {3, true, false, false, false},
        {8, true, true, false, false},   {9, true, true, true, false},
        {10, true, true, true, true},    {4, false, true, false, false},
        {11, false, true, true, false},  {12, false, true, true, true},
        {5, false, false, true, false},  {13, false, false, true, true},
        {6, false, false, false, true},
    };
    memset(s, 0, sizeof(*s));
    // Keep these bounds in step with the table; they are what keeps the index inside its 13 rows.
    if (q < 3 || q > 12) {
        return VEXA_E_INTERVAL_TYPE;
    }
    const Row& r = kRows[q];
    s->interval_type = r.kind;
    // Collected over the selected fields only, so a negative field outside the qualifier does not
    // flip the sign of the result.
    bool neg = false;
    vexa_day_second_struct& ds = s->intval.day_second;
    if (r.d) {
        ds.day = uabs(v->day);
        neg = neg || v->day < 0;
    }
    if (r.h) {
        ds.hour = uabs(v->hour);
        neg = neg || v->hour < 0;
    }
    if (r.mi) {
        ds.minute = uabs(v->minute);
        neg = neg || v->minute < 0;
    }
    if (r.sec) {
        ds.second = uabs(v->second);
        // The fraction is scaled up by 1000, so 123456 becomes 123456000. The product is 32 bits
        // wide, which holds magnitudes up to 4294967. The fraction also feeds the sign, so an
        // interval of zero seconds and a negative fraction still comes out negative.
        ds.fraction = static_cast<uint32_t>(uabs(v->fraction) * 1000u);
        neg = neg || v->second < 0 || v->fraction < 0;
    }
    s->interval_sign = neg ? 1 : 0;
    return VEXA_W_SUCCESS;
}

// Binary sources: as many bytes as fit; a piecewise reader continues after them.
VEXA_D2C_DECL(vexa_dbin2cbin)
{
    (void)type;
    (void)ctx;
    return copy_bytes(src, src_len, dst, dst_size, consumed, written, full_len);
}

// With compat_flag 0 the characters are copied as they are. Otherwise the text is decoded into a
// scratch record first and the copy is made from there, so written and full_len count decoded
// bytes while consumed counts hex digits.
VEXA_D2C_DECL(vexa_dchr2cbin)
{
    (void)type;
    if (ctx->compat_flag == 0) {
        return copy_bytes(src, src_len, dst, dst_size, consumed, written, full_len);
    }
    int64_t n = src_len < 0 ? 0 : src_len;
    // An empty text skips the allocation and the decoder and succeeds with zero lengths.
    if (n == 0) {
        return copy_bytes(src, 0, dst, dst_size, consumed, written, full_len);
    }
    vexa_scratch rec = vexa_scratch_alloc(4 + kBinMax);
    if (!rec) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    int32_t rc =
        nbin_from_char_ex(static_cast<const char*>(src), static_cast<int32_t>(n), rec.get(), 0);
    // The decoder's -6147 is reported as bad hex digits; other negative codes become a general
    // conversion failure. Both return before the destination or the counters are touched.
    if (rc == -6147) {
        return VEXA_E_HEX_DIGITS;
    }
    if (rc < 0) {
        return VEXA_E_CONVERT_FAILURE;
    }
    uint32_t len = 0;
    // On code 109 the length prefix is not read and len stays 0, so the result is an empty value
    // with the whole text consumed.
    if (rc != 109) {
        memcpy(&len, rec.get(), 4);
    }
    // copy_bytes sets consumed in decoded bytes, and the next statement must replace it with
    // digits. For "A1B2C3" and a 2-byte buffer, written is 2, full_len is 3 and consumed becomes
    // 4, so the next piece starts at "C3".
    rc = copy_bytes(rec.get() + 4, len, dst, dst_size, consumed, written, full_len);
    *consumed = hex_digits_for(n, *written, len);
    return rc;
}

VEXA_D2C_DECL(vexa_dbit2cbin)
{
    (void)type;
    (void)ctx;
    // Only the first byte is looked at. Any nonzero value is normalised to 1, and an empty source
    // gives 0.
    uint8_t v = src_len > 0 && *static_cast<const uint8_t*>(src) != 0 ? 1 : 0;
    return put_fixed(&v, 1, src_len, dst, dst_size, consumed, written, full_len);
}

// T supplies only the size: the value's bytes are copied without conversion. A source shorter than
// T is refused before the buffer size is looked at. A longer one is accepted, with sizeof(T) bytes
// written and the full src_len reported as consumed.
#define VEXA_D2C_NATIVE(name, T)                                                                   \
    VEXA_D2C_DECL(name)                                                                            \
    {                                                                                              \
        (void)type;                                                                                \
        (void)ctx;                                                                                 \
        if (src_len < static_cast<int32_t>(sizeof(T))) {                                           \
            return VEXA_E_CONVERT_FAILURE;                                                         \
        }                                                                                          \
        return put_fixed(src, sizeof(T), src_len, dst, dst_size, consumed, written, full_len);     \
    }
VEXA_D2C_NATIVE(vexa_dtint2cbin, int8_t)
VEXA_D2C_NATIVE(vexa_dsint2cbin, int16_t)
VEXA_D2C_NATIVE(vexa_dint2cbin, int32_t)
VEXA_D2C_NATIVE(vexa_dbint2cbin, int64_t)
VEXA_D2C_NATIVE(vexa_dfloat2cbin, float)
VEXA_D2C_NATIVE(vexa_ddoub2cbin, double)
#undef VEXA_D2C_NATIVE

VEXA_D2C_DECL(vexa_ddec2cbin)
{
    (void)type;
    (void)ctx;
    // Tested ahead of the decoding, so a short buffer is reported even when the value itself could
    // not be converted.
    if (dst_size < static_cast<int64_t>(sizeof(vexa_numeric_struct))) {
        return VEXA_E_BUFFER_NOT_ENOUGH;
    }
    xdec x;
    // The order of these tests matters. The length is narrowed to 16 bits for the decoder, so the
    // range test has to stop larger values first, and x.ndigits is read only after a successful
    // decode. Values of up to 38 digits pass.
    if (src_len <= 0 || src_len > 0xFFFF ||
        xdec_move_from_nrec(nullptr, &x, static_cast<const uint8_t*>(src),
                            static_cast<uint16_t>(src_len)) != 0 ||
        x.ndigits >= 39) {
        return VEXA_E_CONVERT_FAILURE;
    }
    // Decimal text is the bridge between the two forms: the record is decoded to xdec, printed
    // here, and parsed into the application structure below.
    char buf[512];
    if (xdec_to_char2(&x, buf, sizeof(buf), nullptr) < 0) {
        return VEXA_E_CONVERT_FAILURE;
    }
    // The precision is the digit count, also when it equals the scale.
    vexa_numeric_struct n{};
    // Precision, scale and sign are filled in before the structure goes to the parser. Anything
    // but plain success from the parser, warnings included, fails the conversion, and as n is a
    // local the destination stays untouched.
    n.precision = x.ndigits;
    n.scale = static_cast<int8_t>(x.rscale);
    n.sign = 1;
    if (vexa_string_to_numeric(buf, VSQL_NTS, &n) != VEXA_W_SUCCESS) {
        return VEXA_E_CONVERT_FAILURE;
    }
    return put_fixed(&n, sizeof(n), src_len, dst, dst_size, consumed, written, full_len);
}

// The date-time structures are those of the C date-time targets.
VEXA_D2C_DECL(vexa_ddate2cbin)
{
    // The delegate is called only when the whole structure fits, so a short buffer ends here. The
    // time and timestamp wrappers follow the same pattern with their own structure sizes.
    if (dst_size < static_cast<int64_t>(sizeof(vexa_date_struct))) {
        return VEXA_E_BUFFER_NOT_ENOUGH;
    }
    return vexa_ddate2cdate(src, src_len, type, dst, dst_size, ctx, consumed, written, full_len);
}

VEXA_D2C_DECL(vexa_dtm2cbin)
{
    if (dst_size < static_cast<int64_t>(sizeof(vexa_time_struct))) {
        return VEXA_E_BUFFER_NOT_ENOUGH;
    }
    return vexa_dtm2ctm(src, src_len, type, dst, dst_size, ctx, consumed, written, full_len);
}

VEXA_D2C_DECL(vexa_ddt2cbin)
{
    if (dst_size < static_cast<int64_t>(sizeof(vexa_timestamp_struct))) {
        return VEXA_E_BUFFER_NOT_ENOUGH;
    }
    return vexa_ddt2ctmsp(src, src_len, type, dst, dst_size, ctx, consumed, written, full_len);
}

VEXA_D2C_DECL(vexa_divYM2cbin)
{
    (void)ctx;
    if (dst_size < kIvSize) {
        return VEXA_E_BUFFER_NOT_ENOUGH;
    }
    // The record reader gets no length, so the 12 bytes it needs have to be confirmed first.
    if (src_len < 12) {
        return VEXA_E_CONVERT_FAILURE;
    }
    ivym v = xq_interval_ym_read_from_rec(static_cast<const uint8_t*>(src));
    vexa_interval_struct s;
    // Built in a local first: an unknown qualifier returns its error with the destination still
    // untouched.
    int32_t rc = ym_struct(v, iv_qua(type), &s);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    return put_fixed(&s, kIvSize, src_len, dst, dst_size, consumed, written, full_len);
}

VEXA_D2C_DECL(vexa_divDT2cbin)
{
    (void)ctx;
    if (dst_size < kIvSize) {
        return VEXA_E_BUFFER_NOT_ENOUGH;
    }
    // As for year-month values, but a day-time record takes 24 bytes.
    if (src_len < 24) {
        return VEXA_E_CONVERT_FAILURE;
    }
    ivdt v = xq_interval_dt_read_from_rec(static_cast<const uint8_t*>(src));
    vexa_interval_struct s;
    int32_t rc = vexa_divDT2cbin_low(&v, &s, iv_qua(type));
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    return put_fixed(&s, kIvSize, src_len, dst, dst_size, consumed, written, full_len);
}

VEXA_D2C_DECL(vexa_drd2cbin)
{
    (void)type;
    (void)ctx;
    // The check is on the full 12 bytes even if the source is shorter, so the copy below cannot be
    // truncated.
    if (dst_size < 12) {
        return VEXA_E_BUFFER_NOT_ENOUGH;
    }
    // The bytes are taken in the order they arrive, without swapping, and anything past the
    // twelfth is left out. The column-wise counterpart instead builds the same length from
    // separate fields.
    return copy_bytes(src, src_len < 12 ? src_len : 12, dst, dst_size, consumed, written, full_len);
}

// Layout of the envelope: a 4-byte mark, the 4-byte descriptor length, the descriptor, then the
// value. With a 20-byte descriptor and 100 bytes of data the total is 128 and the data starts at
// offset 28.
VEXA_D2C_DECL(vexa_dcls2cbin)
{
    (void)ctx;
    int64_t n = src_len < 0 ? 0 : src_len;
    int64_t d = vexa_calc_type_desc_len(type);
    int64_t total = d + n + 8;
    *full_len = total;
    // full_len is already set here, so a call with a null destination works as a size query. It
    // and the short-buffer return below leave consumed and written unset.
    if (dst == nullptr) {
        return VEXA_W_STR_TRUNCATED;
    }
    if (dst_size < total) {
        return VEXA_E_BUFFER_NOT_ENOUGH;
    }
    auto* out = static_cast<uint8_t*>(dst);
    cpu_write_4bytes(out, VEXA_CLS_DATA_MARK);
    cpu_write_4bytes(out + 4, static_cast<uint32_t>(d));
    vexa_get_type_desc(type, out + 8);
    if (n > 0) {
        // The offset relies on the descriptor filling exactly the d bytes computed above; the two
        // descriptor calls have to agree.
        memcpy(out + 8 + d, src, static_cast<size_t>(n));
    }
    *consumed = static_cast<int32_t>(n);
    *written = total;
    return VEXA_W_SUCCESS;
}

// ---------------------------------------------------------------- column-wise

VEXA_D2C_EX_DECL(vexa_dbin2cbin_ex)
{
    (void)type;
    (void)ctx;
    // A column without values is accepted when no rows are asked for, because the loop then never
    // touches it.
    if (count != 0 && (col->data == nullptr || col->data->values == nullptr)) {
        return VEXA_E_CONVERT_FAILURE;
    }
    for (uint32_t i = 0; i < count; i++) {
        // r is the row in the column, while i is the position in the caller's arrays. With first =
        // 100 and i = 3, row 103 goes to element 3. The cell address needs one more step,
        // vexa_d2c_phys_row.
        uint32_t r = first + i;
        // A row refused here is skipped, and this loop leaves its data, consumed and written
        // entries as they were.
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        bdta3_colstr cs;
        memcpy(&cs,
               static_cast<const uint8_t*>(col->data->values) +
                   static_cast<size_t>(vexa_d2c_phys_row(col, r)) * kStrCell,
               sizeof(cs));
        int64_t n = cs.len < 0 ? 0 : cs.len;
        int64_t k = fill->elem_size < n ? fill->elem_size : n;
        // Without a data buffer the copy is skipped, but the lengths are still worked out from
        // elem_size and reported.
        if (k > 0 && fill->data != nullptr) {
            memcpy(static_cast<char*>(fill->data) + fill->elem_size * i, cs.data,
                   static_cast<size_t>(k));
        }
        // Truncation is recorded against the row, and the call as a whole still returns success.
        // Callers have to look at err for the outcome of single rows.
        if (k < n) {
            vexa_set_err_info_code(err, VEXA_W_STR_TRUNCATED, i);
        }
        vexa_set_ind_oct_len_ex(n, k, fill->ind, fill->oct_len, fill->written, i);
        if (consumed != nullptr) {
            consumed[i] = static_cast<int32_t>(k);
        }
        if (written != nullptr) {
            written[i] = k;
        }
    }
    return VEXA_W_SUCCESS;
}

}  // extern "C"

namespace {

// The fixed-size column-wise members: one size check for the whole call, then per
// row the native form made from the row's cell by make.
template <typename Make>
int32_t
fixed_column(int64_t size, size_t cell, const bdta3_col* col, uint32_t first, uint32_t count,
             int32_t* consumed, int64_t* written, const vexa_fill_info* fill,
             vexa_row_err_info* err, Make make)
{
    // Every row has the same size, so one test before the loop refuses the call before any row is
    // written. It does not apply when there is no data buffer.
    if (fill->data != nullptr && fill->elem_size < size) {
        return VEXA_E_BUFFER_NOT_ENOUGH;
    }
    if (count != 0 && (col->data == nullptr || col->data->values == nullptr)) {
        return VEXA_E_CONVERT_FAILURE;
    }
    const auto* base = static_cast<const uint8_t*>(col->data->values);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        // Sized for the largest form this template serves. A caller passing a size above
        // sizeof(vexa_interval_struct) would overrun it.
        uint8_t out[sizeof(vexa_interval_struct)];
        // cell is the distance between stored values and may differ from size: a one-byte integer
        // is read from a 4-byte cell. Making the value in out first means a failing row is
        // recorded and skipped without changing its element.
        int32_t rc = make(base + static_cast<size_t>(vexa_d2c_phys_row(col, r)) * cell, out);
        if (rc != VEXA_W_SUCCESS) {
            vexa_set_err_info_code(err, rc, i);
            continue;
        }
        if (fill->data != nullptr) {
            memcpy(static_cast<char*>(fill->data) + fill->elem_size * i, out,
                   static_cast<size_t>(size));
        }
        vexa_set_ind_oct_len_ex(size, size, fill->ind, fill->oct_len, fill->written, i);
        if (consumed != nullptr) {
            consumed[i] = static_cast<int32_t>(size);
        }
        if (written != nullptr) {
            written[i] = size;
        }
    }
    return VEXA_W_SUCCESS;
}

// Reads a cell as C and stores it as T. Converting the value, rather than copying the cell's first
// bytes, makes it independent of byte order: an int32_t cell of -5 becomes the single byte 0xFB.
// The memcpy calls avoid any demand on alignment.
template <typename T, typename C>
int32_t
narrow_cell(const uint8_t* cell, uint8_t* out)
{
    C c;
    memcpy(&c, cell, sizeof(c));
    T v = static_cast<T>(c);
    memcpy(out, &v, sizeof(v));
    return VEXA_W_SUCCESS;
}

}  // namespace

extern "C" {

// The whole 32-bit cell is compared with zero, so a cell of 256 gives 1, where its low byte alone
// would give 0.
VEXA_D2C_EX_DECL(vexa_dbit2cbin_ex)
{
    (void)type;
    (void)ctx;
    return fixed_column(1, 4, col, first, count, consumed, written, fill, err,
                        [](const uint8_t* cell, uint8_t* out) {
                            int32_t c;
                            memcpy(&c, cell, sizeof(c));
                            out[0] = c != 0 ? 1 : 0;
                            return VEXA_W_SUCCESS;
                        });
}

// In this and the following numeric members the first number must equal the size of the first
// template type and the second the size of the cell type. fixed_column copies that many bytes from
// its scratch buffer, and a larger number would pass on bytes that narrow_cell never set.
VEXA_D2C_EX_DECL(vexa_dtint2cbin_ex)
{
    (void)type;
    (void)ctx;
    return fixed_column(1, 4, col, first, count, consumed, written, fill, err,
                        narrow_cell<int8_t, int32_t>);
}

VEXA_D2C_EX_DECL(vexa_dsint2cbin_ex)
{
    (void)type;
    (void)ctx;
    return fixed_column(2, 4, col, first, count, consumed, written, fill, err,
                        narrow_cell<int16_t, int32_t>);
}

// Source and target types are the same here, so narrow_cell amounts to a plain copy, as it does
// for the 64-bit, float and double columns.
VEXA_D2C_EX_DECL(vexa_dint2cbin_ex)
{
    (void)type;
    (void)ctx;
    return fixed_column(4, 4, col, first, count, consumed, written, fill, err,
                        narrow_cell<int32_t, int32_t>);
}

VEXA_D2C_EX_DECL(vexa_dbint2cbin_ex)
{
    (void)type;
    (void)ctx;
    return fixed_column(8, 8, col, first, count, consumed, written, fill, err,
                        narrow_cell<int64_t, int64_t>);
}

VEXA_D2C_EX_DECL(vexa_dfloat2cbin_ex)
{
    (void)type;
    (void)ctx;
    return fixed_column(4, 4, col, first, count, consumed, written, fill, err,
                        narrow_cell<float, float>);
}

VEXA_D2C_EX_DECL(vexa_ddoub2cbin_ex)
{
    (void)type;
    (void)ctx;
    return fixed_column(8, 8, col, first, count, consumed, written, fill, err,
                        narrow_cell<double, double>);
}

VEXA_D2C_EX_DECL(vexa_divYM2cbin_ex)
{
    (void)ctx;
    // Read once, since the type describes the whole column. An unknown qualifier is recorded on
    // each valid row while the call returns success, unlike the single-value converter, which
    // returns the error itself.
    int32_t q = iv_qua(type);
    return fixed_column(kIvSize, 12, col, first, count, consumed, written, fill, err,
                        [q](const uint8_t* cell, uint8_t* out) {
                            ivym v;
                            // Column cells hold the interval as an ivym in memory, so it is copied
                            // directly instead of going through the record reader that the
                            // single-value converter uses.
                            memcpy(&v, cell, sizeof(v));
                            vexa_interval_struct st;
                            int32_t rc = ym_struct(v, q, &st);
                            // Copied out even when the qualifier was refused; fixed_column checks
                            // rc before using the bytes.
                            memcpy(out, &st, sizeof(st));
                            return rc;
                        });
}

VEXA_D2C_EX_DECL(vexa_divDT2cbin_ex)
{
    (void)ctx;
    int32_t q = iv_qua(type);
    return fixed_column(kIvSize, 24, col, first, count, consumed, written, fill, err,
                        [q](const uint8_t* cell, uint8_t* out) {
                            ivdt v;
                            memcpy(&v, cell, sizeof(v));
                            vexa_interval_struct st;
                            int32_t rc = vexa_divDT2cbin_low(&v, &st, q);
                            memcpy(out, &st, sizeof(st));
                            return rc;
                        });
}

// Row ids go most significant byte first: node, table, the row's low 48 bits. A
// short element fails its row only.
VEXA_D2C_EX_DECL(vexa_drd2cbin_ex)
{
    (void)type;
    (void)ctx;
    if (count != 0 && (col->data == nullptr || col->data->values == nullptr)) {
        return VEXA_E_CONVERT_FAILURE;
    }
    const auto* base = static_cast<const uint8_t*>(col->data->values);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        // Tested after the validity check, so a row refused there is not also marked for a short
        // buffer.
        if (fill->data != nullptr && fill->elem_size < 12) {
            vexa_set_err_info_code(err, VEXA_E_BUFFER_NOT_ENOUGH, i);
            continue;
        }
        xqrd rd;
        memcpy(&rd, base + static_cast<size_t>(vexa_d2c_phys_row(col, r)) * 16, sizeof(rd));
        if (fill->data != nullptr) {
            auto* out = static_cast<uint8_t*>(fill->data) + fill->elem_size * i;
            // Node takes bytes 0 and 1, table bytes 2 to 5 and row bytes 6 to 11, 12 in all. A
            // table id of 0x01020304 is stored as 01 02 03 04 whatever the machine's own byte
            // order.
            cpu_write_2bytes_bEndian(out, rd.node);
            cpu_write_4bytes_bEndian(out + 2, rd.table_id);
            cpu_write_rowid_bEndian(out + 6, rd.row);
        }
        vexa_set_ind_oct_len_ex(12, 12, fill->ind, fill->oct_len, fill->written, i);
        if (consumed != nullptr) {
            consumed[i] = 16;
        }
        if (written != nullptr) {
            written[i] = 12;
        }
    }
    return VEXA_W_SUCCESS;
}

// Character cells: the text and its trailing blanks, or in the hex compatibility
// mode the bytes the text stands for (a text with blanks is no hex text).
VEXA_D2C_EX_DECL(vexa_dchr2cbin_ex)
{
    (void)type;
    if (count != 0 && (col->data == nullptr || col->data->values == nullptr)) {
        return VEXA_E_CONVERT_FAILURE;
    }
    // Allocated by the first row that needs decoding and reused by later ones, so each decode
    // overwrites the previous row's bytes. A row must be copied out before the next one starts.
    vexa_scratch rec;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        bdta3_colstr cs;
        memcpy(&cs,
               static_cast<const uint8_t*>(col->data->values) +
                   static_cast<size_t>(vexa_d2c_phys_row(col, r)) * kStrCell,
               sizeof(cs));
        int64_t len = cs.len < 0 ? 0 : cs.len;
        // Trailing blanks are kept in the cell as a count, not as characters, so they have to be
        // produced when the value is written out.
        int64_t blanks = cs.n_blanks < 0 ? 0 : cs.n_blanks;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(cs.data);
        if (ctx->compat_flag != 0) {
            if (blanks > 0) {
                vexa_set_err_info_code(err, VEXA_E_HEX_DIGITS, i);
                continue;
            }
            uint32_t hex_len = 0;
            if (len > 0) {
                if (!rec) {
                    rec = vexa_scratch_alloc(4 + kBinMax);
                }
                // A failed allocation marks only this row, and the next row with text tries again.
                if (!rec) {
                    vexa_set_err_info_code(err, VEXA_E_OUT_OF_MEMORY, i);
                    continue;
                }
                int32_t rc = nbin_from_char_ex(cs.data, static_cast<int32_t>(len), rec.get(), 0);
                if (rc < 0) {
                    vexa_set_err_info_code(
                        err, rc == -6147 ? VEXA_E_HEX_DIGITS : VEXA_E_CONVERT_FAILURE, i);
                    continue;
                }
                if (rc != 109) {
                    memcpy(&hex_len, rec.get(), 4);
                }
                bytes = rec.get() + 4;
            }
            // From here on len counts decoded bytes. It stays 0 for an empty text or code 109, and
            // bytes is then not read.
            len = hex_len;
        }
        // Taken from the cell because len no longer holds the digit count at this point.
        const int64_t digits = ctx->compat_flag != 0 ? cs.len : 0;
        int64_t total = len + blanks;
        int64_t k = fill->elem_size < total ? fill->elem_size : total;
        if (fill->data != nullptr && k > 0) {
            char* out = static_cast<char*>(fill->data) + fill->elem_size * i;
            // The text goes first and blanks fill what is left. For "ab" with 3 blanks and an
            // element size of 4, total is 5 and k is 4: two characters and two blanks are written,
            // and the row is marked as truncated.
            int64_t from_text = k < len ? k : len;
            if (from_text > 0) {
                memcpy(out, bytes, static_cast<size_t>(from_text));
            }
            if (k > from_text) {
                memset(out + from_text, ' ', static_cast<size_t>(k - from_text));
            }
        }
        if (k < total) {
            vexa_set_err_info_code(err, VEXA_W_STR_TRUNCATED, i);
        }
        vexa_set_ind_oct_len_ex(total, k, fill->ind, fill->oct_len, fill->written, i);
        if (consumed != nullptr) {
            // In hex mode the count is in digits of the source text, otherwise in output bytes
            // with the generated blanks included.
            consumed[i] =
                ctx->compat_flag != 0 ? hex_digits_for(digits, k, len) : static_cast<int32_t>(k);
        }
        if (written != nullptr) {
            written[i] = k;
        }
    }
    return VEXA_W_SUCCESS;
}

}  // extern "C"
