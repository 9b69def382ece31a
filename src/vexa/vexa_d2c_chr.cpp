// Server values into application character buffers: narrow text in the
// application's code page (terminated or not) and UTF-16 text, one value at a time
// and column-wise. Texts of numbers, dates, intervals, row ids and hex are made in
// fixed local buffers; only character sources pass through the code-page
// conversion of the connection.
#include <charconv>
#include <cstring>

#include "vexa_d2c_int.h"
#include "xq/cpu.h"
#include "xq/nstr.h"
#include "xq/ucvt.h"
#include "xq/utl.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Size of the local text buffers and the limit passed to the number formatters. made_text has a
// buffer of just this size, so a maker routed through it must stay below it; date-time text needs
// VEXA_DT_TEXT_MAX instead, which is why rows_text uses kRowBuf.
constexpr int64_t kTextBuf = 512;
// Work buffer of the column-wise members, which also hold date-time texts.
constexpr int64_t kRowBuf = VEXA_DT_TEXT_MAX > kTextBuf ? VEXA_DT_TEXT_MAX : kTextBuf;
// Value of the context's app_code that switches every converter here to two-byte output; wide() is
// the one place that compares it.
constexpr int32_t kUtf16 = 12;
// Characters in a row id text without the terminator. Local buffers add one byte for it, and
// UTF-16 output takes twice this many bytes plus two.
constexpr int32_t kRowidText = XQRD_TEXT_LEN;
// Converter result for an output buffer that filled up before the source ended; map_ucvt turns it
// into the truncation code.
constexpr int32_t kUcvtFull = 101;
// Converter result for a source that ends inside a multi-byte character; map_ucvt keeps it apart
// from other failures because vexa_dchr2cnchr_ex reacts to it specially.
constexpr int32_t kUcvtSplit = -6819;

// Decides between the two output forms. In wide form all lengths reported to the application are
// bytes, not characters, and the terminator takes two bytes whatever ctx->terminate says.
bool
wide(const vexa_zone_info* ctx)
{
    return ctx->app_code == kUtf16;
}

// Whether a produced text may be delivered cut. When false, a text that does not fit is refused
// with VEXA_D2C_BUF_NOT_ENOUGH, since a number or date missing its tail would read as a different
// value.
bool
cuts(const vexa_zone_info* ctx)
{
    return vexa_d2c_cuts_text(ctx) != 0;
}

// Source encoding for all UTF-16 output and for the local-to-UTF-8 conversion. The value is cast
// without a range check, so the context must already hold a valid encoding number.
pg_encoding
svr_enc(const vexa_zone_info* ctx)
{
    return static_cast<pg_encoding>(ctx->code.svr_code);
}

// Target encoding, used just for UTF-8 sources going to a narrow application code page.
pg_encoding
local_enc(const vexa_zone_info* ctx)
{
    return static_cast<pg_encoding>(ctx->code.local_code);
}

// Decimal separator for number texts: the first byte of num_chars, or a period when that string is
// empty. The unsigned type keeps a byte above 127 from turning negative when it is widened.
uint8_t
dec_char(const vexa_zone_info* ctx)
{
    return ctx->num_chars[0] != '\0' ? static_cast<uint8_t>(ctx->num_chars[0]) : '.';
}

// Folds converter results into the codes of this layer. Callers test the result with rc < 0 to
// separate failures from outcomes that still delivered something, so a new converter code needs a
// deliberate place here; unlisted ones become VEXA_CODE_CONVERT.
int32_t
map_ucvt(int32_t rc)
{
    if (rc == 0) {
        return VEXA_CODE_SUCCESS;
    }
    if (rc == kUcvtFull) {
        return VEXA_CODE_STR_TRUNC;
    }
    if (rc == kUcvtSplit) {
        return VEXA_CODE_STR_NOT_WHOLE;
    }
    return VEXA_CODE_CONVERT;
}

// UTF-16 bytes of a produced text; produced texts are plain ASCII or in the
// connection's code page, so a count that fails means a code page without UTF-16.
int32_t
utf16_len(const char* t, int64_t n, const vexa_zone_info* ctx, int64_t* m)
{
    uint64_t cnt = 0;
    // This counts without writing, so the caller learns the full size even when it has no buffer.
    // Five ASCII digits give 10 bytes, terminator not included.
    int32_t rc = xq_get_local_to_utf16_byte_num(t, static_cast<uint64_t>(n), svr_enc(ctx), &cnt);
    if (rc != 0) {
        return map_ucvt(rc);
    }
    *m = static_cast<int64_t>(cnt);
    return VEXA_CODE_SUCCESS;
}

// Converts into dst with room size - 2 and writes the two-byte terminator; the
// caller has checked size >= 2.
int32_t
to_utf16(const char* t, int64_t n, char* dst, int64_t size, const vexa_zone_info* ctx, int64_t* wr,
         int64_t* cons)
{
    uint64_t chars = 0, used = 0, out = 0;
    // The converter gets two bytes less than the buffer has, so the terminator fits even when the
    // output is cut.
    int32_t rc = xq_LocalToUtf16(t, static_cast<uint64_t>(n), svr_enc(ctx), dst,
                                 static_cast<uint64_t>(size - 2), &chars, &used, &out);
    // Caps the reported output at the room given, because out is used as an index for the
    // terminator just below.
    if (out > static_cast<uint64_t>(size - 2)) {
        out = static_cast<uint64_t>(size - 2);
    }
    // The terminator is stored as two single bytes, so dst needs no two-byte alignment. It is
    // written whatever the converter returned, which leaves a cut or failed text terminated as
    // well.
    dst[out] = '\0';
    dst[out + 1] = '\0';
    *wr = static_cast<int64_t>(out);
    // Callers that deliver a produced text pass null here, as they count the source as taken
    // whole; character sources need the exact number of bytes used in order to resume.
    if (cons != nullptr) {
        *cons = static_cast<int64_t>(used);
    }
    return map_ucvt(rc);
}

// The text rules for a produced text of n bytes, single value.
int32_t
deliver(const char* t, int64_t n, void* dst, int64_t dst_size, vexa_zone_info* ctx,
        int64_t* written, int64_t* full_len)
{
    if (wide(ctx)) {
        int64_t m = 0;
        // The size is computed before dst is looked at, since both the sizing answer and the fit
        // test below depend on it.
        int32_t rc = utf16_len(t, n, ctx, &m);
        if (rc < 0) {
            return rc;
        }
        // A null buffer is a request for the length: full_len is filled, nothing is written, and
        // the truncation code tells the caller that data remains.
        if (dst == nullptr) {
            *full_len = m;
            return VEXA_CODE_STR_TRUNC;
        }
        // The two bytes are the terminator. For "12345" m is 10, so a buffer of 11 is refused (9 <
        // 10) and one of 12 accepted, unless the context allows cutting.
        if (dst_size - 2 < m && !cuts(ctx)) {
            return VEXA_D2C_BUF_NOT_ENOUGH;
        }
        if (dst_size < 2) {
            // No room even for the terminator: nothing is written.
            *full_len = m;
            return VEXA_CODE_STR_TRUNC;
        }
        int64_t wr = 0;
        rc = to_utf16(t, n, static_cast<char*>(dst), dst_size, ctx, &wr, nullptr);
        *written = wr;
        *full_len = wr;
        return rc;
    }
    if (dst == nullptr) {
        *full_len = n;
        return VEXA_CODE_STR_TRUNC;
    }
    // The early refusal applies to terminated output. With "12345" and dst_size 5, 4 < 5 refuses
    // the text when cutting is off. Without a terminator the outcome is left to the code that
    // vexa_strcpy_n sets.
    if (ctx->terminate != 0 && dst_size - 1 < n && !cuts(ctx)) {
        return VEXA_D2C_BUF_NOT_ENOUGH;
    }
    int32_t code = VEXA_CODE_SUCCESS;
    *written = vexa_strcpy_n(static_cast<char*>(dst), dst_size, t, n, 0, ctx->terminate, &code);
    *full_len = n;
    return code;
}

// deliver, taking the whole source of src_len bytes when the text got through.
int32_t
deliver_whole(const char* t, int64_t n, void* dst, int64_t dst_size, vexa_zone_info* ctx,
              int32_t src_len, int32_t* consumed, int64_t* written, int64_t* full_len)
{
    int32_t rc = deliver(t, n, dst, dst_size, ctx, written, full_len);
    // A produced text cannot be resumed in the middle of its source value, so the source counts as
    // read in full even when the text was cut. On failure consumed keeps the caller's value.
    if (rc >= 0) {
        *consumed = src_len;
    }
    return rc;
}

// The same rules for call row i of a column-wise member; false when the row got
// nothing.
bool
deliver_row(const char* t, int64_t n, vexa_zone_info* ctx, const vexa_fill_info* fill,
            vexa_row_err_info* err, uint32_t i, int64_t* written)
{
    int64_t wr = 0;
    int32_t rc = VEXA_CODE_SUCCESS;
    if (wide(ctx)) {
        int64_t m = 0;
        rc = utf16_len(t, n, ctx, &m);
        // Failures are recorded for this row and reported as false, so that the caller goes on
        // with the next row instead of ending the call.
        if (rc < 0) {
            vexa_set_err_info_code(err, rc, i);
            return false;
        }
        // No data buffer: the row gets its length and a truncation mark but no bytes. The result
        // is still true, so the caller records the consumed length, while written[i] stays as it
        // was.
        if (fill->data == nullptr) {
            vexa_set_ind_oct_len_ex(m, 0, fill->ind, fill->oct_len, fill->written, i);
            vexa_set_err_info_code(err, VEXA_CODE_STR_TRUNC, i);
            return true;
        }
        int64_t size = fill->elem_size;
        // Same fit rule as in deliver, measured against the element size, because each row owns
        // exactly elem_size bytes of the array.
        if (size - 2 < m && !cuts(ctx)) {
            vexa_set_err_info_code(err, VEXA_D2C_BUF_NOT_ENOUGH, i);
            return false;
        }
        // An element of fewer than two bytes cannot hold the terminator, and to_utf16 requires at
        // least two, so the element is left untouched and the row is marked as cut.
        if (size < 2) {
            rc = VEXA_CODE_STR_TRUNC;
        } else {
            // Rows lie elem_size bytes apart and are placed by call row i, not by the row number
            // inside the column block.
            rc = to_utf16(t, n, static_cast<char*>(fill->data) + size * i, size, ctx, &wr, nullptr);
        }
        vexa_set_ind_oct_len_ex(wr, wr, fill->ind, fill->oct_len, fill->written, i);
    } else {
        if (fill->data == nullptr) {
            vexa_set_ind_oct_len_ex(n, 0, fill->ind, fill->oct_len, fill->written, i);
            vexa_set_err_info_code(err, VEXA_CODE_STR_TRUNC, i);
            return true;
        }
        int64_t size = fill->elem_size;
        if (ctx->terminate != 0 && size - 1 < n && !cuts(ctx)) {
            vexa_set_err_info_code(err, VEXA_D2C_BUF_NOT_ENOUGH, i);
            return false;
        }
        wr = vexa_strcpy_n(static_cast<char*>(fill->data) + size * i, size, t, n, 0, ctx->terminate,
                           &rc);
        vexa_set_ind_oct_len_ex(n, wr, fill->ind, fill->oct_len, fill->written, i);
    }
    vexa_set_err_info_code(err, rc, i);
    // The array is optional and separate from fill->written, which vexa_set_ind_oct_len_ex is
    // given above.
    if (written != nullptr) {
        written[i] = wr;
    }
    return true;
}

// ----------------------------------------------------------- produced texts

int64_t
int_text(int64_t v, char* buf)
{
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // its 24 and its error field needs no test. buf must hold 25 bytes to leave room for the
    // terminator in every case.
    auto r = std::to_chars(buf, buf + 24, v);
    *r.ptr = '\0';
    return r.ptr - buf;
}

// Formats a decimal by one of three routes chosen from the context: with the declared precision
// and scale, with an info structure, or plain. buf must hold kTextBuf bytes, and n is set on
// success alone.
int32_t
dec_text(const xdec* x, const vexa_type_desc* type, const vexa_zone_info* ctx, char* buf,
         int64_t* n)
{
    xqenv* env = vexa_mdl_get_env();
    uint32_t len = 0;
    int rc;
    // This test comes first, so dec_with_zero equal to 1 wins over compatibility mode 2.
    if (ctx->dec_with_zero == 1 || ctx->svr_comp_mode == 4) {
        // A scale of 129 marks a type without fixed digits; precision and scale are then passed as
        // 0 instead of being taken from the declaration. A declared (10, 2) is passed on as 10 and
        // 2.
        bool float_form = type->scale == 129;
        auto prec = static_cast<uint16_t>(float_form ? 0 : type->prec);
        auto scale = static_cast<uint16_t>(float_form ? 0 : type->scale);
        rc = xdec_to_char_with_zero(env, x, buf, kTextBuf, prec, scale, dec_char(ctx), &len);
    } else if (ctx->svr_comp_mode == 2) {
        xdec_info info;
        // Clears the structure first, so fields that the following setup call does not touch are
        // zero and not stack contents.
        memset(&info, 0, sizeof info);
        xdec_info_set_with_flag(env, &info, dec_char(ctx), 2);
        rc = xdec_to_char_with_zero_info(env, &info, x, buf, kTextBuf, 0, 0, &len);
    } else {
        rc = xdec_to_char2_with_nls(x, buf, kTextBuf, dec_char(ctx), &len);
    }
    // A length of kTextBuf or more would leave no byte for a terminator and point past the buffer,
    // so it is treated as a failed conversion.
    if (rc < 0 || len >= kTextBuf) {
        return VEXA_CODE_CONVERT;
    }
    *n = len;
    return VEXA_CODE_SUCCESS;
}

// Formats a date-time value already in its internal form; values in record form go through
// ddt_single first. buf must hold VEXA_DT_TEXT_MAX bytes, because the formatter is given no size.
int32_t
dt_text(const uint8_t* value, const vexa_type_desc* type, const vexa_zone_info* ctx, char* buf,
        int64_t* n)
{
    int32_t rc = vexa_ddatetime_to_char(value, buf, ctx, type);
    if (rc != VEXA_CODE_SUCCESS) {
        return rc;
    }
    *n = static_cast<int64_t>(strnlen(buf, VEXA_DT_TEXT_MAX));
    return VEXA_CODE_SUCCESS;
}

// Single-value date-time source: record form by type code, then the text.
int32_t
ddt_single(const void* src, int32_t src_len, const vexa_type_desc* type, void* dst,
           int64_t dst_size, vexa_zone_info* ctx, int32_t* consumed, int64_t* written,
           int64_t* full_len, bool local_shift)
{
    // The record length depends on the type code. A result of zero or less means there is no
    // record form to read, and a shorter source would be read past its end; a longer one is
    // accepted.
    int32_t need = xqtime_rec_len(type->dtype);
    if (need <= 0 || src_len < need) {
        return VEXA_CODE_CONVERT;
    }
    int status = 0;
    int32_t shift_flag = 0;
    int16_t shift = 0;
    // The shift needs both the caller's consent, which vexa_ddt2cnchr alone gives, and the flag
    // bit in the type's scale. Otherwise the zero flag and zero shift leave the value as stored.
    if (local_shift && (static_cast<uint32_t>(type->scale) & 0x1000u) != 0) {
        shift_flag = 1;
        shift = static_cast<int16_t>(ctx->tz - ctx->tz2);
    }
    // Unpacks the record into the internal form that dt_text expects. The error comes back through
    // status, so it must be tested before v is used.
    xqtime v = xqtime_from_rec4(vexa_mdl_get_env(), static_cast<const uint8_t*>(src), type->dtype,
                                shift_flag, shift, &status);
    if (status != 0) {
        return VEXA_CODE_CONVERT;
    }
    char buf[VEXA_DT_TEXT_MAX];
    int64_t n = 0;
    int32_t rc = dt_text(v.b, type, ctx, buf, &n);
    if (rc != VEXA_CODE_SUCCESS) {
        return rc;
    }
    return deliver_whole(buf, n, dst, dst_size, ctx, src_len, consumed, written, full_len);
}

// Row id text with its own size rules: never cut outside the other vendor's
// client emulation.
int32_t
rowid_deliver(const char* text, void* dst, int64_t dst_size, vexa_zone_info* ctx, int64_t* written,
              int64_t* full_len)
{
    // Length request: the text length is constant, so it is answered without looking at the text.
    if (dst == nullptr) {
        *full_len = wide(ctx) ? 2 * kRowidText : kRowidText;
        return VEXA_CODE_STR_TRUNC;
    }
    if (wide(ctx)) {
        // The buffer must take the whole id and the two-byte terminator. Where cutting is allowed
        // the test is skipped and to_utf16 delivers as much as fits.
        if (dst_size < 2 * kRowidText + 2 && !cuts(ctx)) {
            return VEXA_D2C_BUF_NOT_ENOUGH;
        }
        *full_len = 2 * kRowidText;
        if (dst_size < 2) {
            return VEXA_CODE_STR_TRUNC;
        }
        return to_utf16(text, kRowidText, static_cast<char*>(dst), dst_size, ctx, written, nullptr);
    }
    // An unterminated buffer may be exactly as long as the text; a terminated one needs one byte
    // more.
    if (dst_size < kRowidText + (ctx->terminate != 0 ? 1 : 0) && !cuts(ctx)) {
        return VEXA_D2C_BUF_NOT_ENOUGH;
    }
    int32_t code = VEXA_CODE_SUCCESS;
    *written = vexa_strcpy_n(static_cast<char*>(dst), dst_size, text, kRowidText, 0, ctx->terminate,
                             &code);
    *full_len = kRowidText;
    return code;
}

// Hex text of bytes; wide output writes the UTF-16 digits directly, so no work
// buffer is needed whatever the length.
const char kHex[] = "0123456789ABCDEF";

// Writes two hex digits for each source byte and reports the source bytes used, so a long value
// can be read in pieces. Unlike number texts it does not ask cuts(): a shortened hex text is still
// a correct prefix, and the truncation code tells the reader to continue.
int32_t
hex_deliver(const uint8_t* bytes, int64_t len, void* dst, int64_t dst_size, vexa_zone_info* ctx,
            int32_t* consumed, int64_t* written, int64_t* full_len)
{
    if (!wide(ctx)) {
        *full_len = 2 * len;
        if (dst == nullptr) {
            return VEXA_CODE_STR_TRUNC;
        }
        // The digits written, halved, give the source bytes used: 10 digits stand for 5 bytes. The
        // next piece starts from that count.
        int64_t out = 0;
        int32_t rc = vexa_binary_to_char(bytes, len, static_cast<char*>(dst), dst_size,
                                         ctx->terminate, &out);
        *written = out;
        *consumed = static_cast<int32_t>(out / 2);
        return rc;
    }
    *full_len = 4 * len;
    if (dst == nullptr || dst_size < 2) {
        return VEXA_CODE_STR_TRUNC;
    }
    // Each byte needs two digits of two bytes each, after the terminator is set aside. With
    // dst_size 11 and len 3, (11 - 2) / 4 gives 2: 8 bytes are written, the terminator goes to
    // offsets 8 and 9, consumed is 2 and full_len stays 12.
    int64_t take = (dst_size - 2) / 4;
    if (take > len) {
        take = len;
    }
    auto* out = static_cast<char*>(dst);
    for (int64_t k = 0; k < take; ++k) {
        // The high half of the byte comes first, so 0x3F becomes '3' then 'F'. The digits are
        // widened to 16 bits and stored in the byte order of the host; memcpy permits an odd
        // destination address.
        uint16_t hi = static_cast<uint8_t>(kHex[bytes[k] >> 4]);
        uint16_t lo = static_cast<uint8_t>(kHex[bytes[k] & 0xf]);
        memcpy(out + 4 * k, &hi, 2);
        memcpy(out + 4 * k + 2, &lo, 2);
    }
    out[4 * take] = '\0';
    out[4 * take + 1] = '\0';
    *written = 4 * take;
    // Source bytes, as for narrow output: a piecewise reader advances by it.
    *consumed = static_cast<int32_t>(take);
    return take < len ? VEXA_CODE_STR_TRUNC : VEXA_CODE_SUCCESS;
}

// ----------------------------------------------------------- character sources

int32_t
count_converted(int32_t kind, const char* src, int64_t len, const vexa_zone_info* ctx,
                int64_t* count)
{
    uint64_t cnt = 0;
    auto n = static_cast<uint64_t>(len);
    int32_t rc;
    // Picks between the checking converters and their _ex variants. convert_narrow must make the
    // same choice, otherwise the counted length could differ from what is really written.
    bool strict = ctx->chr_chk == 1;
    switch (kind) {
    case 1:
        rc = strict ? xq_get_utf8_to_local_byte_num(src, n, local_enc(ctx), &cnt)
                    : xq_get_utf8_to_local_byte_num_ex2(src, n, local_enc(ctx), &cnt);
        break;
    case 2:
        rc = strict ? xq_get_local_to_utf8_byte_num(src, n, svr_enc(ctx), &cnt)
                    : xq_get_local_to_utf8_byte_num_ex2(src, n, svr_enc(ctx), &cnt);
        break;
    // Any other nonzero kind is taken as GB18030 to GBK, which needs no encoding argument. A new
    // kind must get its own case both here and in convert_narrow.
    default:
        rc = xq_get_gb18030_to_gbk_byte_num(src, n, &cnt);
        break;
    }
    if (rc != 0) {
        return map_ucvt(rc);
    }
    *count = static_cast<int64_t>(cnt);
    return VEXA_CODE_SUCCESS;
}

// Converts as much of the source as fits into room bytes, with the kinds of count_converted. It
// writes no terminator; room must already exclude it and must not be negative, because it is cast
// to an unsigned type.
int32_t
convert_narrow(int32_t kind, const char* src, int64_t len, char* dst, int64_t room,
               const vexa_zone_info* ctx, int64_t* wr, int64_t* cons)
{
    uint64_t chars = 0, used = 0, out = 0;
    auto n = static_cast<uint64_t>(len);
    auto r = static_cast<uint64_t>(room);
    bool strict = ctx->chr_chk == 1;
    int32_t rc;
    switch (kind) {
    case 1:
        rc = strict ? xq_UtfToLocal(src, n, local_enc(ctx), dst, r, &chars, &used, &out)
                    : xq_UtfToLocal_ex(src, n, local_enc(ctx), dst, r, &chars, &used, &out);
        break;
    case 2:
        rc = strict ? xq_LocalToUtf(src, n, svr_enc(ctx), dst, r, &chars, &used, &out)
                    : xq_LocalToUtf_ex(src, n, svr_enc(ctx), dst, r, &chars, &used, &out);
        break;
    default:
        rc = xq_Gb18030ToGbk(src, n, dst, r, &chars, &used, &out);
        break;
    }
    // The caller stores its terminator at dst[*wr], so the count is held within the room whatever
    // the converter reports.
    if (out > r) {
        out = r;
    }
    *wr = static_cast<int64_t>(out);
    *cons = static_cast<int64_t>(used);
    return map_ucvt(rc);
}

// Narrow output of a character source: *counted receives the converted length
// (for full-length reporting); *converting tells whether a code-page conversion ran.
int32_t
chr_narrow(const char* src, int64_t len, const vexa_type_desc* type, char* dst, int64_t size,
           const vexa_zone_info* ctx, int64_t* cons, int64_t* wr, int64_t* counted,
           bool* converting)
{
    (void)type;
    // Zero means the server text already suits the application and is copied byte for byte; other
    // values select the converter.
    int32_t kind = vexa_d2c_cnvt_to_app(ctx);
    *converting = kind != 0;
    int64_t term = ctx->terminate != 0 ? 1 : 0;
    if (kind != 0) {
        // Counted before the buffer is checked, so a call without a buffer still learns the
        // converted length. A counting failure returns before anything is written.
        int32_t rc = count_converted(kind, src, len, ctx, counted);
        if (rc < 0) {
            return rc;
        }
        if (dst == nullptr || size <= 0) {
            return VEXA_CODE_STR_TRUNC;
        }
        // At this point size is at least 1 and term at most 1, so the room cannot go below zero. A
        // terminated buffer of one byte gets just the terminator.
        rc = convert_narrow(kind, src, len, dst, size - term, ctx, wr, cons);
        if (term != 0) {
            dst[*wr] = '\0';
        }
        return rc;
    }
    *counted = len;
    // An empty text is a success even without a buffer, and the terminator is still stored when
    // there is room, so the application does not see old contents.
    if (len == 0) {
        if (dst != nullptr && size > 0 && term != 0) {
            dst[0] = '\0';
        }
        return VEXA_CODE_SUCCESS;
    }
    if (dst == nullptr || size <= 0) {
        return VEXA_CODE_STR_TRUNC;
    }
    // Without conversion the bytes written are also the source bytes used, so one count serves for
    // both.
    int32_t code = VEXA_CODE_SUCCESS;
    *wr = vexa_strcpy_n_bytes(dst, size, src, len, ctx->terminate, &code);
    *cons = *wr;
    return code;
}

// Shared loop of the column-wise number, date-time and interval members. For each row it finds the
// cell, lets make build the text in a local buffer and hands that to deliver_row. The column is
// addressed by first + i, while the errors, lengths and output are addressed by i.
int32_t
rows_text(const bdta3_col* col, uint32_t first, uint32_t count, vexa_zone_info* ctx,
          int32_t* consumed, int64_t* written, const vexa_fill_info* fill, vexa_row_err_info* err,
          int32_t cell_width, int32_t cons_fixed,
          int32_t (*make)(const uint8_t* cell, const vexa_type_desc* type,
                          const vexa_zone_info* ctx, char* buf, int64_t* n, int32_t* cons),
          const vexa_type_desc* type, bool fatal)
{
    const auto* base = static_cast<const uint8_t*>(col->data->values);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        // A row rejected here gets no text, and its written and consumed entries keep their former
        // values.
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        char buf[kRowBuf];
        int64_t n = 0;
        // Reset for each row, because a maker may replace it: make_dec stores the decimal's own
        // length, while the others leave the fixed value.
        int32_t cons = cons_fixed;
        // The row is mapped to its physical place before the offset is taken. The size_t cast
        // makes the multiplication wide enough for large blocks.
        int32_t rc = make(base + static_cast<size_t>(vexa_d2c_phys_row(col, r)) * cell_width, type,
                          ctx, buf, &n, &cons);
        if (rc != VEXA_CODE_SUCCESS) {
            // With fatal set, a failed row ends the whole call: rows before it are already
            // delivered, later ones are untouched. Otherwise the error is noted for the row and
            // the loop goes on.
            if (fatal) {
                return rc;
            }
            vexa_set_err_info_code(err, rc, i);
            continue;
        }
        // deliver_row must run first and also when consumed is null, since it does the actual
        // output; the consumed length is stored just for rows that got something.
        if (deliver_row(buf, n, ctx, fill, err, i, written) && consumed != nullptr) {
            consumed[i] = cons;
        }
    }
    return VEXA_CODE_SUCCESS;
}

// Integer cells of width sizeof(T).
template <typename T>
int32_t
make_integer(const uint8_t* cell, const vexa_type_desc*, const vexa_zone_info*, char* buf,
             int64_t* n, int32_t*)
{
    T v;
    // Cells are copied out because the column bytes need not be aligned for T.
    memcpy(&v, cell, sizeof v);
    *n = int_text(v, buf);
    return VEXA_CODE_SUCCESS;
}

// Named instances of the template, so that they can be passed to rows_text as plain function
// pointers.
constexpr auto make_int = make_integer<int32_t>;
constexpr auto make_bint = make_integer<int64_t>;

// The column holds decimals in their in-memory form, so the cell is copied directly;
// vexa_ddec2cnchr has to unpack the record form before it reaches the same dec_text.
int32_t
make_dec(const uint8_t* cell, const vexa_type_desc* type, const vexa_zone_info* ctx, char* buf,
         int64_t* n, int32_t* cons)
{
    xdec x;
    memcpy(&x, cell, sizeof x);
    *cons = x.len;
    return dec_text(&x, type, ctx, buf, n);
}

// Serves both the single and the column-wise member. It reports success in every case, which
// made_text depends on, as it ignores the result.
int32_t
make_float(const uint8_t* cell, const vexa_type_desc*, const vexa_zone_info* ctx, char* buf,
           int64_t* n, int32_t*)
{
    float v;
    memcpy(&v, cell, sizeof v);
    *n =
        vexa_float_to_char(ctx->fnum2char_mode, buf, kTextBuf, static_cast<char>(dec_char(ctx)), v);
    return VEXA_CODE_SUCCESS;
}

// Reads 8 bytes at cell, so single-value callers must check the source length beforehand.
int32_t
make_doub(const uint8_t* cell, const vexa_type_desc*, const vexa_zone_info* ctx, char* buf,
          int64_t* n, int32_t*)
{
    double v;
    memcpy(&v, cell, sizeof v);
    *n = vexa_double_to_char(ctx->fnum2char_mode, buf, kTextBuf, static_cast<char>(dec_char(ctx)),
                             v);
    return VEXA_CODE_SUCCESS;
}

// Column cells already hold the internal date-time form, so no record decoding or shift takes
// place here. This maker can fail and may need VEXA_DT_TEXT_MAX bytes, so it must not be used
// through made_text.
int32_t
make_dt(const uint8_t* cell, const vexa_type_desc* type, const vexa_zone_info* ctx, char* buf,
        int64_t* n, int32_t*)
{
    return dt_text(cell, type, ctx, buf, n);
}

// Expects an in-memory ivym, not the record form. The formatter returns no length, so it is
// measured afterwards within the buffer limit.
int32_t
make_ym(const uint8_t* cell, const vexa_type_desc*, const vexa_zone_info*, char* buf, int64_t* n,
        int32_t*)
{
    ivym v;
    memcpy(&v, cell, sizeof v);
    xq_interval_ym_to_char(&v, buf, 0);
    *n = static_cast<int64_t>(strnlen(buf, kTextBuf));
    return VEXA_CODE_SUCCESS;
}

// Day-time counterpart of make_ym; the cell must be an in-memory ivdt.
int32_t
make_dt_iv(const uint8_t* cell, const vexa_type_desc*, const vexa_zone_info*, char* buf, int64_t* n,
           int32_t*)
{
    ivdt v;
    memcpy(&v, cell, sizeof v);
    xq_interval_dt_to_char(&v, buf, 0);
    *n = static_cast<int64_t>(strnlen(buf, kTextBuf));
    return VEXA_CODE_SUCCESS;
}

// A single value through the maker of its column-wise form; the makers used here
// cannot fail.
int32_t
made_text(int32_t (*make)(const uint8_t*, const vexa_type_desc*, const vexa_zone_info*, char*,
                          int64_t*, int32_t*),
          const uint8_t* cell, int32_t src_len, const vexa_type_desc* type, void* dst,
          int64_t dst_size, vexa_zone_info* ctx, int32_t* consumed, int64_t* written,
          int64_t* full_len)
{
    char buf[kTextBuf];
    int64_t n = 0;
    int32_t cons = 0;
    // The maker's result and its cons are dropped: the makers passed in report no failure, and for
    // a single value the whole src_len counts as consumed.
    make(cell, type, ctx, buf, &n, &cons);
    return deliver_whole(buf, n, dst, dst_size, ctx, src_len, consumed, written, full_len);
}

// Cell descriptor of a string column. The row is translated to its physical position first, so
// repeated logical rows may share one descriptor.
const bdta3_colstr*
str_cell(const bdta3_col* col, uint32_t r)
{
    return static_cast<const bdta3_colstr*>(col->data->values) + vexa_d2c_phys_row(col, r);
}

}  // namespace

extern "C" {

// -------------------------------------------------------------- single value

VEXA_D2C_DECL(vexa_dchr2utf16)
{
    const auto* text = static_cast<const char*>(src);
    int64_t m = 0;
    // Measures the complete source, so full_len is right even when the buffer takes a part of it.
    // For the ASCII text "AB" and dst_size 4, full_len is 4, while the room of 2 bytes holds just
    // "A": written is 2 and consumed 1.
    int32_t rc = utf16_len(text, src_len, ctx, &m);
    if (rc < 0) {
        return rc;
    }
    *full_len = m;
    if (dst == nullptr || dst_size < 2) {
        return VEXA_CODE_STR_TRUNC;
    }
    int64_t cons = 0;
    rc = to_utf16(text, src_len, static_cast<char*>(dst), dst_size, ctx, written, &cons);
    *consumed = static_cast<int32_t>(cons);
    (void)type;
    return rc;
}

// A piece of a long text: the converter stops where the room ends, but counting
// the whole source would cost a small-buffer reader the rest of the value on
// every call, so the length is left unknown (-1) to the caller, which keeps it.
VEXA_D2C_DECL(vexa_dchr2utf16_piece)
{
    *full_len = -1;
    if (dst == nullptr || dst_size < 2) {
        return VEXA_CODE_STR_TRUNC;
    }
    // consumed counts source bytes in the server encoding, not output bytes; the caller resumes
    // from it.
    int64_t cons = 0;
    const int32_t rc = to_utf16(static_cast<const char*>(src), src_len, static_cast<char*>(dst),
                                dst_size, ctx, written, &cons);
    *consumed = static_cast<int32_t>(cons);
    (void)type;
    return rc;
}

// Entry for all character sources. Narrow results are gathered in local variables and copied out
// after the error test, so a failure leaves the caller's lengths unchanged.
VEXA_D2C_DECL(vexa_dchr2cnchr)
{
    if (wide(ctx)) {
        return vexa_dchr2utf16(src, src_len, type, dst, dst_size, ctx, consumed, written, full_len);
    }
    int64_t cons = 0, wr = 0, counted = 0;
    bool converting = false;
    int32_t rc = chr_narrow(static_cast<const char*>(src), src_len, type, static_cast<char*>(dst),
                            dst_size, ctx, &cons, &wr, &counted, &converting);
    if (rc < 0) {
        return rc;
    }
    // The length of what a buffer large enough receives: a CHAR value comes with
    // its blanks, so its declaration adds nothing, and a later piece of a value
    // read piecewise reports only what is left.
    *full_len = counted;
    *written = wr;
    *consumed = static_cast<int32_t>(cons);
    return rc;
}

VEXA_D2C_DECL(vexa_dbit2cnchr)
{
    (void)type;
    if (src_len < 1) {
        return VEXA_CODE_CONVERT;
    }
    // Any nonzero byte is shown as "1", unlike the boolean converter, which accepts just the value
    // 1 as true.
    const char* t = static_cast<const uint8_t*>(src)[0] != 0 ? "1" : "0";
    return deliver_whole(t, 1, dst, dst_size, ctx, src_len, consumed, written, full_len);
}

// Body shared by the integer converters: need is the source width in bytes, and expr reads the
// value from p. The length test precedes the read, and a longer source is accepted.
#define D2C_INT_TEXT(name, need, expr)                                                             \
    VEXA_D2C_DECL(name)                                                                            \
    {                                                                                              \
        (void)type;                                                                                \
        if (src_len < (need)) {                                                                    \
            return VEXA_CODE_CONVERT;                                                              \
        }                                                                                          \
        const auto* p = static_cast<const uint8_t*>(src);                                          \
        char buf[32];                                                                              \
        int64_t n = int_text(expr, buf);                                                           \
        return deliver_whole(buf, n, dst, dst_size, ctx, src_len, consumed, written, full_len);    \
    }

// The cast to a signed type of the source's own width keeps the sign: the byte 0xFF gives "-1",
// where without the cast it would give "255".
D2C_INT_TEXT(vexa_dtint2cnchr, 1, static_cast<int8_t>(p[0]))
D2C_INT_TEXT(vexa_dsint2cnchr, 2, static_cast<int16_t>(cpu_read_2bytes(p)))
D2C_INT_TEXT(vexa_dint2cnchr, 4, static_cast<int32_t>(cpu_read_4bytes(p)))
D2C_INT_TEXT(vexa_dbint2cnchr, 8, static_cast<int64_t>(cpu_read_lint64(p)))

VEXA_D2C_DECL(vexa_ddec2cnchr)
{
    // The range is checked before the length is narrowed to 16 bits, so an oversized length cannot
    // wrap into one that looks valid.
    if (src_len < 1 || src_len > XDEC_MAX_NREC_LEN) {
        return VEXA_CODE_CONVERT;
    }
    xdec x;
    if (xdec_move_from_nrec(vexa_mdl_get_env(), &x, static_cast<const uint8_t*>(src),
                            static_cast<uint16_t>(src_len)) != 0) {
        return VEXA_CODE_CONVERT;
    }
    char buf[kTextBuf];
    int64_t n = 0;
    int32_t rc = dec_text(&x, type, ctx, buf, &n);
    if (rc < 0) {
        return rc;
    }
    return deliver_whole(buf, n, dst, dst_size, ctx, src_len, consumed, written, full_len);
}

// The four bytes are interpreted by make_float, so single and column-wise reads of the same value
// give the same text.
VEXA_D2C_DECL(vexa_dfloat2cnchr)
{
    if (src_len < 4) {
        return VEXA_CODE_CONVERT;
    }
    return made_text(make_float, static_cast<const uint8_t*>(src), src_len, type, dst, dst_size,
                     ctx, consumed, written, full_len);
}

// Checks the width that make_doub reads without a test of its own.
VEXA_D2C_DECL(vexa_ddoub2cnchr)
{
    if (src_len < 8) {
        return VEXA_CODE_CONVERT;
    }
    return made_text(make_doub, static_cast<const uint8_t*>(src), src_len, type, dst, dst_size, ctx,
                     consumed, written, full_len);
}

// The wording of the text depends on the server's compatibility mode, so its length comes from the
// lookup and is not assumed.
VEXA_D2C_DECL(vexa_dbool2cnchr)
{
    (void)type;
    if (src_len < 1) {
        return VEXA_CODE_CONVERT;
    }
    int32_t len = 0;
    const char* t = utl_bool_to_string(ctx->svr_comp_mode,
                                       static_cast<const uint8_t*>(src)[0] == 1 ? 1 : 0, &len);
    return deliver_whole(t, len, dst, dst_size, ctx, src_len, consumed, written, full_len);
}

// The date-time types share ddt_single, which tells them apart by type->dtype; the macro argument
// states just whether the flagged shift may apply.
#define D2C_DT_TEXT(name, local_shift)                                                             \
    VEXA_D2C_DECL(name)                                                                            \
    {                                                                                              \
        return ddt_single(src, src_len, type, dst, dst_size, ctx, consumed, written, full_len,     \
                          local_shift);                                                            \
    }
D2C_DT_TEXT(vexa_ddate2cnchr, false)
D2C_DT_TEXT(vexa_dtm2cnchr, false)
D2C_DT_TEXT(vexa_ddt2cnchr, true)
D2C_DT_TEXT(vexa_dtmtz2cnchr, false)
D2C_DT_TEXT(vexa_dtstz2cnchr, false)
#undef D2C_DT_TEXT

VEXA_D2C_DECL(vexa_dbin2cnchr)
{
    (void)type;
    return hex_deliver(static_cast<const uint8_t*>(src), src_len, dst, dst_size, ctx, consumed,
                       written, full_len);
}

// The record is decoded into a local ivym, whose bytes then stand in for a column cell, since
// make_ym reads the in-memory form. src_len still names the record, so consumed is right.
VEXA_D2C_DECL(vexa_divYM2cnchr)
{
    if (src_len < 12) {
        return VEXA_CODE_CONVERT;
    }
    ivym v = xq_interval_ym_read_from_rec(static_cast<const uint8_t*>(src));
    return made_text(make_ym, reinterpret_cast<const uint8_t*>(&v), src_len, type, dst, dst_size,
                     ctx, consumed, written, full_len);
}

// Same detour through a local structure as for year-month intervals, with a 24-byte record.
VEXA_D2C_DECL(vexa_divDT2cnchr)
{
    if (src_len < 24) {
        return VEXA_CODE_CONVERT;
    }
    ivdt v = xq_interval_dt_read_from_rec(static_cast<const uint8_t*>(src));
    return made_text(make_dt_iv, reinterpret_cast<const uint8_t*>(&v), src_len, type, dst, dst_size,
                     ctx, consumed, written, full_len);
}

// Turns the binary row id into text first and then applies the stricter size rules of
// rowid_deliver. The source counts as read when the result is not negative, which includes a cut
// text or a length request.
VEXA_D2C_DECL(vexa_drd2cnchr)
{
    (void)type;
    if (src_len < XQRD_BIN_LEN) {
        return VEXA_CODE_CONVERT;
    }
    char text[kRowidText + 1];
    xqrd_base64_from_xqrd_bin(static_cast<const uint8_t*>(src), XQRD_BIN_LEN, text, sizeof text);
    int32_t rc = rowid_deliver(text, dst, dst_size, ctx, written, full_len);
    if (rc >= 0) {
        *consumed = src_len;
    }
    return rc;
}

VEXA_D2C_DECL(vexa_dbfile2cnchr)
{
    int32_t len = src_len;
    // The helper takes a 16-bit length, so longer values skip it and are passed on unchanged. When
    // it returns null, len also keeps its full value.
    if (len > 9 && len <= UINT16_MAX) {
        auto l16 = static_cast<uint16_t>(len);
        // The id after a second colon is not part of the name the application sees.
        if (utl_trunc_bfile_id(static_cast<const char*>(src), &l16) != nullptr) {
            len = l16;
        }
    }
    int32_t rc = vexa_dchr2cnchr(src, len, type, dst, dst_size, ctx, consumed, written, full_len);
    // After a complete delivery the dropped id counts as read too, so a piecewise reader does not
    // meet it as leftover text. After a cut, consumed stays at the position reached in the visible
    // name.
    if (rc == VEXA_CODE_SUCCESS) {
        *consumed = src_len;
    }
    return rc;
}

// -------------------------------------------------------------- column-wise

VEXA_D2C_EX_DECL(vexa_dint2cnchr_ex)
{
    // The consumed length per row is the type's precision, not the cell width of 4.
    return rows_text(col, first, count, ctx, consumed, written, fill, err, 4, type->prec, make_int,
                     type, false);
}

VEXA_D2C_EX_DECL(vexa_dbint2cnchr_ex)
{
    return rows_text(col, first, count, ctx, consumed, written, fill, err, 8, 8, make_bint, type,
                     false);
}

VEXA_D2C_EX_DECL(vexa_ddec2cnchr_ex)
{
    // The fixed consumed length of 0 is a placeholder, replaced for each row by make_dec. The
    // stride is the size of the in-memory decimal.
    return rows_text(col, first, count, ctx, consumed, written, fill, err,
                     static_cast<int32_t>(sizeof(xdec)), 0, make_dec, type, false);
}

VEXA_D2C_EX_DECL(vexa_dfloat2cnchr_ex)
{
    return rows_text(col, first, count, ctx, consumed, written, fill, err, 4, 4, make_float, type,
                     false);
}

VEXA_D2C_EX_DECL(vexa_ddoub2cnchr_ex)
{
    return rows_text(col, first, count, ctx, consumed, written, fill, err, 8, 8, make_doub, type,
                     false);
}

VEXA_D2C_EX_DECL(vexa_ddate2cnchr_ex)
{
    // The one caller that passes fatal as true: a date-time cell that cannot be formatted ends the
    // call with its error.
    return rows_text(col, first, count, ctx, consumed, written, fill, err, XQTIME_SIZE, type->prec,
                     make_dt, type, true);
}

VEXA_D2C_EX_DECL(vexa_divYM2cnchr_ex)
{
    return rows_text(col, first, count, ctx, consumed, written, fill, err, 12, 12, make_ym, type,
                     false);
}

VEXA_D2C_EX_DECL(vexa_divDT2cnchr_ex)
{
    return rows_text(col, first, count, ctx, consumed, written, fill, err, 24, 24, make_dt_iv, type,
                     false);
}

VEXA_D2C_EX_DECL(vexa_drd2cnchr_ex)
{
    (void)type;
    // In wide form an element too small for a full row id fails the call before any row is
    // handled; without a data buffer the loop still runs, to report the lengths.
    if (wide(ctx) && fill->data != nullptr && fill->elem_size < 2 * kRowidText + 2) {
        return VEXA_D2C_BUF_NOT_ENOUGH;
    }
    const auto* base = static_cast<const uint8_t*>(col->data->values);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        xqrd rd;
        memcpy(&rd, base + static_cast<size_t>(vexa_d2c_phys_row(col, r)) * sizeof rd, sizeof rd);
        char text[kRowidText + 1];
        xqrd_base64_from_xqrd(&rd, text, kRowidText);
        // A null pointer is passed on on purpose, as rowid_deliver answers it with the length.
        // Adding an offset to a null base would hide that case.
        void* dst =
            fill->data != nullptr ? static_cast<char*>(fill->data) + fill->elem_size * i : nullptr;
        int64_t wr = 0, full = 0;
        int32_t rc = rowid_deliver(text, dst, fill->elem_size, ctx, &wr, &full);
        vexa_set_err_info_code(err, rc, i);
        // A failed row keeps its error mark and gets no lengths; the remaining rows are still
        // processed.
        if (rc < 0) {
            continue;
        }
        vexa_set_ind_oct_len_ex(full, wr, fill->ind, fill->oct_len, fill->written, i);
        if (written != nullptr) {
            written[i] = wr;
        }
        if (consumed != nullptr) {
            consumed[i] = 16;
        }
    }
    return VEXA_CODE_SUCCESS;
}

VEXA_D2C_EX_DECL(vexa_dbin2cnchr_ex)
{
    (void)type;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        const bdta3_colstr* cs = str_cell(col, r);
        // A negative length is treated as empty, so the hex loop and the size arithmetic work with
        // zero or more.
        int64_t len = cs->len > 0 ? cs->len : 0;
        void* dst =
            fill->data != nullptr ? static_cast<char*>(fill->data) + fill->elem_size * i : nullptr;
        int32_t cons = 0;
        int64_t wr = 0, full = 0;
        // The hex digits go straight into the element, so no row buffer limits the cell length.
        // cons becomes the source bytes shown, which is fewer than len when the element is too
        // short.
        int32_t rc = hex_deliver(reinterpret_cast<const uint8_t*>(cs->data), len, dst,
                                 fill->elem_size, ctx, &cons, &wr, &full);
        vexa_set_err_info_code(err, rc, i);
        if (rc < 0) {
            continue;
        }
        vexa_set_ind_oct_len_ex(full, wr, fill->ind, fill->oct_len, fill->written, i);
        if (written != nullptr) {
            written[i] = wr;
        }
        if (consumed != nullptr) {
            consumed[i] = cons;
        }
    }
    return VEXA_CODE_SUCCESS;
}

// Column cells keep trailing blanks as a count, n_blanks, instead of as characters. Each row is
// therefore delivered in two steps: the stored text through the single-value path, then the blanks
// appended in the output form, with the terminator moved behind them.
VEXA_D2C_EX_DECL(vexa_dchr2cnchr_ex)
{
    const bool w = wide(ctx);
    const int64_t term = ctx->terminate != 0 ? 1 : 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        const bdta3_colstr* cs = str_cell(col, r);
        int64_t len = cs->len > 0 ? cs->len : 0;
        int64_t blanks = cs->n_blanks > 0 ? cs->n_blanks : 0;
        // Without a data buffer both size and pointer are empty, so the converters below just
        // report lengths and the padding steps are skipped.
        int64_t size = fill->data != nullptr ? fill->elem_size : 0;
        char* buf = fill->data != nullptr ? static_cast<char*>(fill->data) + size * i : nullptr;
        int64_t wr = 0, full = 0, cons = 0;
        int32_t rc;
        if (w) {
            int32_t c32 = 0;
            rc = vexa_dchr2utf16(cs->data, static_cast<int32_t>(len), type, buf, size, ctx, &c32,
                                 &wr, &full);
            cons = c32;
            if (rc < 0) {
                vexa_set_err_info_code(err, rc, i);
                continue;
            }
            // The blanks are added to the full length before it is known whether they fit, so the
            // application learns the size it would need.
            full += 2 * blanks;
            // Padding follows a text that arrived whole; after a cut, blanks would appear in place
            // of the missing characters.
            if (buf != nullptr && size >= 2 && rc == VEXA_CODE_SUCCESS && blanks > 0) {
                int64_t room = size - 2;
                int64_t add = blanks;
                // Keeps as many whole blanks as fit. With size 12, wr 4 and 5 blanks, the room is
                // 10 and 4 + 10 exceeds it, so add is 3, wr ends at 10 and the terminator fills
                // bytes 10 and 11.
                if (wr + 2 * blanks > room) {
                    add = (room - wr) / 2;
                    rc = VEXA_CODE_STR_TRUNC;
                }
                const uint16_t space = 0x20;
                for (int64_t k = 0; k < add; ++k) {
                    memcpy(buf + wr + 2 * k, &space, 2);
                }
                wr += 2 * add;
                buf[wr] = '\0';
                buf[wr + 1] = '\0';
            }
        } else {
            int64_t counted = 0;
            bool converting = false;
            rc = chr_narrow(cs->data, len, type, buf, size, ctx, &cons, &wr, &counted, &converting);
            // This result ends the whole call, while other errors mark just their row. It is
            // limited to converted text, because a plain copy does not examine the source
            // encoding.
            if (rc == VEXA_CODE_STR_NOT_WHOLE && converting) {
                // A cell cut inside a character means the block itself is damaged.
                return rc;
            }
            if (rc < 0) {
                vexa_set_err_info_code(err, rc, i);
                continue;
            }
            full = counted + blanks;
            if (buf != nullptr && size > 0 && rc == VEXA_CODE_SUCCESS && blanks > 0) {
                int64_t room = size - term;
                int64_t add = blanks;
                // With size 8, a terminator, wr 3 and 6 blanks, the room is 7 and 9 exceeds it: 4
                // blanks are added, the terminator goes to offset 7 and the full length is still
                // 9.
                if (wr + blanks > room) {
                    add = room - wr;
                    rc = VEXA_CODE_STR_TRUNC;
                }
                memset(buf + wr, ' ', static_cast<size_t>(add));
                wr += add;
                // The terminator written after the text was overwritten by the first blank, so it
                // is stored again behind the last one.
                if (term != 0) {
                    buf[wr] = '\0';
                }
            }
        }
        vexa_set_err_info_code(err, rc, i);
        vexa_set_ind_oct_len_ex(full, wr, fill->ind, fill->oct_len, fill->written, i);
        if (written != nullptr) {
            written[i] = wr;
        }
        if (consumed != nullptr) {
            consumed[i] = static_cast<int32_t>(cons);
        }
    }
    return VEXA_CODE_SUCCESS;
}

// Runs each cell through the single-value converter, so the id is removed from the name in the
// same way; the stored blanks are not delivered.
VEXA_D2C_EX_DECL(vexa_dbfile2cnchr_ex)
{
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        const bdta3_colstr* cs = str_cell(col, r);
        int32_t len = cs->len > 0 ? cs->len : 0;
        void* dst =
            fill->data != nullptr ? static_cast<char*>(fill->data) + fill->elem_size * i : nullptr;
        int32_t cons = 0;
        int64_t wr = 0, full = 0;
        int32_t rc =
            vexa_dbfile2cnchr(cs->data, len, type, dst, fill->elem_size, ctx, &cons, &wr, &full);
        vexa_set_err_info_code(err, rc, i);
        if (rc < 0) {
            continue;
        }
        vexa_set_ind_oct_len_ex(full, wr, fill->ind, fill->oct_len, fill->written, i);
        if (written != nullptr) {
            written[i] = wr;
        }
        if (consumed != nullptr) {
            // The blanks count as consumed although they were not output, so the count covers the
            // cell's whole declared content.
            consumed[i] = cons + (cs->n_blanks > 0 ? cs->n_blanks : 0);
        }
    }
    return VEXA_CODE_SUCCESS;
}

}  // extern "C"
