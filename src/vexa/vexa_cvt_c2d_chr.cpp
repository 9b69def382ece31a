// Application values into server CHAR and VARCHAR: character text is converted
// into the server code page straight into the destination; numbers, dates, times,
// intervals, NUMERIC structures and binary values are printed first. CHAR pads
// with blanks to the declared length, VARCHAR keeps the text's own length.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "xq/ucvt.h"
#include "xq/utl.h"
#include "vexa_cvt_int.h"
#include "vexa_pub_int.h"
#include "vexa_wide.h"

namespace {

// The declared length of a character column; a negative precision declares none.
uint64_t
declared_len(const vexa_type_desc* type)
{
    // The sign is tested before the cast, since a negative precision would otherwise become a huge
    // length. A result of 0 tells the callers that no length is declared.
    return type->prec > 0 ? static_cast<uint64_t>(type->prec) : 0;
}

// CHAR pads to L; both report what the server value holds. The padding is bounded
// by the destination like every other write.
int32_t
pad_and_report(bool is_char, uint64_t n, uint64_t decl, char* dst, uint64_t dst_size,
               uint64_t* written)
{
    // Expects the n bytes of text to be in dst already. For CHAR(5) and "abc", n = 3 grows to 5
    // with two blanks; with no declared length decl is 0 and nothing is padded.
    if (is_char && decl > n) {
        // The text fitted, but the padded value may not: 3 bytes in a 4-byte destination still
        // fail for CHAR(5). written is left unset then.
        if (decl > dst_size) {
            return VEXA_CODE_STR_TRUNCATED;
        }
        vexa_fill_space(dst, static_cast<int64_t>(n), static_cast<int64_t>(decl));
        n = decl;
    }
    *written = n;
    return VEXA_CODE_SUCCESS;
}

// Called only after the value has been stored, so a failed conversion leaves consumed and
// src_total as they were.
void
report_source(int64_t src_len, uint64_t* consumed, uint64_t* src_total)
{
    *consumed = static_cast<uint64_t>(src_len);
    *src_total = static_cast<uint64_t>(src_len);
}

// A printed text into the column. CHAR without a declared length takes any text
// the destination holds; VARCHAR without one is held to the longest character
// value, so that precision 0 means "none declared" for both.
int32_t
put_printed(bool is_char, const char* text, uint64_t n, void* dst, uint64_t dst_size,
            const vexa_type_desc* type, int64_t src_len, uint64_t* written, uint64_t* consumed,
            uint64_t* src_total)
{
    uint64_t decl = declared_len(type);
    // A declared length wins for both types. Without one, CHAR is bounded only by dst_size in the
    // next test, and VARCHAR by VEXA_CHR_MAX_LEN as well.
    uint64_t limit = decl != 0 ? decl : (is_char ? UINT64_MAX : VEXA_CHR_MAX_LEN);
    // Printed text is never shortened, not even by blanks: "12345" into VARCHAR(4) is a truncation
    // error. This differs from finish_text, which may cut blanks from character sources.
    if (n > limit || n > dst_size) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    char* out = static_cast<char*>(dst);
    // The copy is skipped when the text already sits in the destination, because memcpy must not
    // be given overlapping ranges, and when it is empty, because src may then be null.
    if (n != 0 && out != text) {
        memcpy(out, text, n);
    }
    int32_t rc = pad_and_report(is_char, n, decl, out, dst_size, written);
    if (rc == VEXA_CODE_SUCCESS) {
        report_source(src_len, consumed, src_total);
    }
    return rc;
}

// Text of n bytes already in the destination: the declared-length rule of
// character sources (excess blanks may be cut with space_trunc), then the padding.
int32_t
finish_text(bool is_char, uint64_t n, char* dst, uint64_t dst_size, const vexa_type_desc* type,
            const vexa_zone_info* ctx, uint64_t* written)
{
    uint64_t decl = declared_len(type);
    // With space_trunc on, "abc" plus two blanks fits CHAR(3): n = 5 exceeds 3, bytes 3 and 4 are
    // blanks, and n becomes 3. "abcd" is refused, as byte 3 is not a blank.
    if (vexa_should_validate_chr_val(n, decl)) {
        if (!vexa_str_excess_chr_is_space(ctx, dst, n, decl)) {
            return VEXA_CODE_STR_TRUNCATED;
        }
        // Must be the same limit that vexa_str_excess_chr_is_space started from, or bytes that
        // were not checked would be cut. Without a declared length it is VEXA_CHR_MAX_LEN, here
        // for CHAR too.
        n = decl != 0 ? decl : VEXA_CHR_MAX_LEN;
    }
    return pad_and_report(is_char, n, decl, dst, dst_size, written);
}

// Converts into dst first and applies the column's length afterwards, since that length is
// compared with bytes in the server's code page and not with UTF-16 units. Excess blanks therefore
// need room in dst as well, even if finish_text cuts them.
int32_t
utf16_to_text(bool is_char, const void* src, int64_t src_len, void* dst, uint64_t dst_size,
              const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
              uint64_t* consumed, uint64_t* src_total)
{
    uint64_t chars = 0, n = 0;
    if (src_len > 0) {
        int32_t rc = vexa_wide_value_to_svr(src, static_cast<uint64_t>(src_len),
                                            static_cast<pg_encoding>(ctx->code.svr_code), dst,
                                            dst_size, &chars, &n);
        // Only a full destination counts as truncation; every other converter failure is a
        // conversion error.
        if (rc == XQ_UCVT_TRUNCATED) {
            return VEXA_CODE_STR_TRUNCATED;
        }
        if (rc != XQ_UCVT_OK) {
            return VEXA_CODE_CONVERT;
        }
    }
    // Also reached for empty input with n at 0, so an empty text becomes all blanks in a CHAR with
    // a declared length and an empty VARCHAR.
    int32_t rc = finish_text(is_char, n, static_cast<char*>(dst), dst_size, type, ctx, written);
    // consumed is the character count from the conversion and src_total the length in bytes, so
    // the two are in different units for UTF-16.
    if (rc == VEXA_CODE_SUCCESS) {
        *consumed = chars;
        *src_total = static_cast<uint64_t>(src_len);
    }
    return rc;
}

// Fills dst by the connection's conversion mode, then leaves the length rule and the padding to
// finish_text. UTF-16 applications branch off first because the modes below describe byte-oriented
// code pages.
int32_t
chr_to_text(bool is_char, const void* src, int64_t src_len, void* dst, uint64_t dst_size,
            const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written, uint64_t* consumed,
            uint64_t* src_total)
{
    if (ctx->app_code == PG_UTF16) {
        return utf16_to_text(is_char, src, src_len, dst, dst_size, type, ctx, written, consumed,
                             src_total);
    }
    uint64_t n = 0;
    if (src_len > 0) {
        const uint64_t len = static_cast<uint64_t>(src_len);
        int32_t rc = XQ_UCVT_OK;
        // Mode 1 is UTF-8 to the server's code page, mode 2 the local code page to UTF-8, mode 3
        // GBK to GB18030; other values mean that no conversion is needed and the bytes are copied.
        switch (ctx->code.cnvt_mode) {
        case 1:
            rc =
                xq_UtfToLocal_ex(src, len, ctx->code.svr_code, dst, dst_size, nullptr, nullptr, &n);
            break;
        case 2:
            rc = xq_LocalToUtf_ex(src, len, ctx->code.local_code, dst, dst_size, nullptr, nullptr,
                                  &n);
            break;
        case 3:
            rc = ctx->chr_trunc != 0
                     ? xq_GbkToGb18030_ex(src, len, dst, dst_size, nullptr, nullptr, &n)
                     : xq_GbkToGb18030(src, len, dst, dst_size, nullptr, nullptr, &n);
            break;
        default: {
            int64_t take = src_len;
            // With chr_trunc on, a character cut off at the end of the source is dropped: 5 bytes
            // holding two 2-byte characters and half of a third give take = 4. With it off, all 5
            // bytes are copied.
            if (ctx->chr_trunc != 0) {
                int64_t chars = 0;
                vexa_cacl_chars(static_cast<const char*>(src), src_len, ctx->code.local_code,
                                &chars, &take);
            }
            // The converters are given dst_size and check it themselves; the plain copy has to do
            // so here, before the memcpy.
            if (static_cast<uint64_t>(take) > dst_size) {
                return VEXA_CODE_STR_TRUNCATED;
            }
            if (take > 0) {
                memcpy(dst, src, static_cast<size_t>(take));
            }
            n = static_cast<uint64_t>(take);
            break;
        }
        }
        // A sequence the converter cannot decode ends the text there; only a full
        // destination is an error.
        if (rc == XQ_UCVT_TRUNCATED) {
            return VEXA_CODE_STR_TRUNCATED;
        }
    }
    // The declared length can be checked only now, because conversion changes the byte count: two
    // Chinese characters take 6 bytes in UTF-8 but 4 in GBK, and so fit CHAR(4) on a GBK server.
    int32_t rc = finish_text(is_char, n, static_cast<char*>(dst), dst_size, type, ctx, written);
    if (rc == VEXA_CODE_SUCCESS) {
        report_source(src_len, consumed, src_total);
    }
    return rc;
}

// Integers of up to 32 bits, printed straight into the destination.
int32_t
int32_to_text(bool is_char, int32_t v, int64_t src_len, void* dst, uint64_t dst_size,
              const vexa_type_desc* type, uint64_t* written, uint64_t* consumed,
              uint64_t* src_total)
{
    uint64_t decl = declared_len(type);
    // 11 is the longest 32-bit text, "-2147483648". The printer gets the smallest of that, the
    // declared length and dst_size, so one limit covers both column and buffer: VARCHAR(4) gives
    // room 4, and 12345 does not fit.
    uint64_t room = decl != 0 && decl < 11 ? decl : 11;
    if (room > dst_size) {
        room = dst_size;
    }
    int32_t n = 0;
    if (str_from_int(v, static_cast<uint32_t>(room), static_cast<char*>(dst), &n) != 0) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    // n is at most decl here when a length is declared, so only the CHAR padding and its own check
    // against dst_size remain.
    int32_t rc = pad_and_report(is_char, static_cast<uint64_t>(n), decl, static_cast<char*>(dst),
                                dst_size, written);
    if (rc == VEXA_CODE_SUCCESS) {
        report_source(src_len, consumed, src_total);
    }
    return rc;
}

// memcpy avoids an unaligned read, as the application's buffer need not be aligned for T.
template <typename T>
T
load(const void* src)
{
    T v;
    memcpy(&v, src, sizeof(v));
    return v;
}

// The decimal character of number text; only the "%g" and "%E" forms use it, the
// shortest form always prints a point.
char
real_dec_char(const vexa_zone_info* ctx)
{
    if (ctx->fnum2char_mode != 0 && ctx->fnum2char_mode != 1) {
        return '.';
    }
    return ctx->num_chars[0] != '\0' ? ctx->num_chars[0] : '.';
}

// Non-NUL results of the date formatting that are not client codes are failures of
// the format itself.
int32_t
dt_result(int32_t rc)
{
    // Zero, positive results and codes at or below VEXA_CODE_GENERAL pass through; only the
    // negative codes above it are replaced.
    if (rc < 0 && rc > VEXA_CODE_GENERAL) {
        return VEXA_CODE_CONVERT;
    }
    return rc;
}

// Integers whose every value fits the 32-bit printer.
template <typename T>
int32_t
narrow_int_to(bool c, const void* src, int64_t len, void* dst, uint64_t size,
              const vexa_type_desc* t, uint64_t* w, uint64_t* cs, uint64_t* tot)
{
    // The implicit widening to int32_t keeps the value for each type used below: a uint16_t of
    // 65535 stays 65535, and an int8_t of -1 stays -1.
    return int32_to_text(c, load<T>(src), len, dst, size, t, w, cs, tot);
}

// Names for the instances, so that the macros at the end can refer to them without template
// arguments. uint32_t is missing because its upper half does not fit int32_t; ulong_to handles it.
constexpr auto sshort_to = narrow_int_to<int16_t>;
constexpr auto ushort_to = narrow_int_to<uint16_t>;
constexpr auto slong_to = narrow_int_to<int32_t>;
constexpr auto stint_to = narrow_int_to<int8_t>;
constexpr auto utint_to = narrow_int_to<uint8_t>;

int32_t
ulong_to(bool c, const void* src, int64_t len, void* dst, uint64_t size, const vexa_type_desc* t,
         uint64_t* w, uint64_t* cs, uint64_t* tot)
{
    uint32_t v = load<uint32_t>(src);
    // Up to 2147483647 the value fits int32_t and takes the direct printer. From 2147483648 on the
    // cast would make it negative, so it is printed unsigned into a buffer.
    if (v < 0x80000000u) {
        return int32_to_text(c, static_cast<int32_t>(v), len, dst, size, t, w, cs, tot);
    }
    char buf[VEXA_CVT_TEXT_BUF];
    int n = snprintf(buf, sizeof(buf), "%" PRIu32, v);
    return put_printed(c, buf, static_cast<uint64_t>(n), dst, size, t, len, w, cs, tot);
}

// 64-bit values can need 20 characters, more than the 11 that int32_to_text allows for, so they
// are printed into a local buffer and checked by put_printed.
int32_t
sbint_to(bool c, const void* src, int64_t len, void* dst, uint64_t size, const vexa_type_desc* t,
         uint64_t* w, uint64_t* cs, uint64_t* tot)
{
    char buf[VEXA_CVT_TEXT_BUF];
    int n = snprintf(buf, sizeof(buf), "%" PRId64, load<int64_t>(src));
    return put_printed(c, buf, static_cast<uint64_t>(n), dst, size, t, len, w, cs, tot);
}

// Kept apart from sbint_to because values above 9223372036854775807 would print as negative
// numbers through the signed format.
int32_t
ubint_to(bool c, const void* src, int64_t len, void* dst, uint64_t size, const vexa_type_desc* t,
         uint64_t* w, uint64_t* cs, uint64_t* tot)
{
    char buf[VEXA_CVT_TEXT_BUF];
    int n = snprintf(buf, sizeof(buf), "%" PRIu64, load<uint64_t>(src));
    return put_printed(c, buf, static_cast<uint64_t>(n), dst, size, t, len, w, cs, tot);
}

int32_t
float_to(bool c, const void* src, int64_t len, void* dst, uint64_t size, const vexa_type_desc* t,
         const vexa_zone_info* ctx, uint64_t* w, uint64_t* cs, uint64_t* tot)
{
    char buf[VEXA_CVT_TEXT_BUF];
    int32_t n = vexa_float_to_char(ctx->fnum2char_mode, buf, sizeof(buf), real_dec_char(ctx),
                                   load<float>(src));
    // The text is printed in full before its length is compared with the column, so a number that
    // is too long is refused and not rounded to fit. doub_to works the same way.
    return put_printed(c, buf, static_cast<uint64_t>(n), dst, size, t, len, w, cs, tot);
}

int32_t
doub_to(bool c, const void* src, int64_t len, void* dst, uint64_t size, const vexa_type_desc* t,
        const vexa_zone_info* ctx, uint64_t* w, uint64_t* cs, uint64_t* tot)
{
    char buf[VEXA_CVT_TEXT_BUF];
    int32_t n = vexa_double_to_char(ctx->fnum2char_mode, buf, sizeof(buf), real_dec_char(ctx),
                                    load<double>(src));
    return put_printed(c, buf, static_cast<uint64_t>(n), dst, size, t, len, w, cs, tot);
}

// BIT has no length check of its own: one character always fits a column.
int32_t
bit_to(bool c, const void* src, int64_t len, void* dst, uint64_t size, const vexa_type_desc* t,
       uint64_t* w, uint64_t* cs, uint64_t* tot)
{
    // The character is written straight into dst, so its one byte of room must be tested before
    // the store; pad_and_report checks only the padding.
    if (size < 1) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    char* out = static_cast<char*>(dst);
    // A zero length gives '0' and src is not read. Otherwise any nonzero byte gives '1'.
    out[0] = len != 0 && *static_cast<const uint8_t*>(src) != 0 ? '1' : '0';
    int32_t rc = pad_and_report(c, 1, declared_len(t), out, size, w);
    if (rc == VEXA_CODE_SUCCESS) {
        report_source(len, cs, tot);
    }
    return rc;
}

int32_t
bin_to(bool c, const void* src, int64_t len, void* dst, uint64_t size, const vexa_type_desc* t,
       const vexa_zone_info* ctx, uint64_t* w, uint64_t* cs, uint64_t* tot)
{
    // compat_flag selects the meaning of binary data: 0 passes the bytes on as server text, any
    // other value prints them in hexadecimal.
    if (ctx->compat_flag == 0) {
        // The bytes are server text already; a character cut off at the end is not
        // sent.
        int64_t chars = 0, bytes = 0;
        if (len > 0) {
            vexa_cacl_chars(static_cast<const char*>(src), len, ctx->code.svr_code, &chars, &bytes);
        }
        return put_printed(c, static_cast<const char*>(src), static_cast<uint64_t>(bytes), dst,
                           size, t, len, w, cs, tot);
    }
    uint64_t decl = declared_len(t);
    // Each byte prints as two digits, so the length is known before printing: 3 bytes need 6
    // characters, which fit VARCHAR(6) and are refused for VARCHAR(5).
    uint64_t n = 2 * static_cast<uint64_t>(len);
    uint64_t limit = decl != 0 ? decl : (c ? UINT64_MAX : VEXA_CHR_MAX_LEN);
    // Has to come before the printing, which writes directly into dst with n as its capacity.
    if (n > limit || n > size) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    if (len > 0) {
        int64_t out_len = 0;
        vexa_binary_to_char(static_cast<const uint8_t*>(src), len, static_cast<char*>(dst),
                            static_cast<int64_t>(n), 0, &out_len);
    }
    int32_t rc = pad_and_report(c, n, decl, static_cast<char*>(dst), size, w);
    if (rc == VEXA_CODE_SUCCESS) {
        report_source(len, cs, tot);
    }
    return rc;
}

// The date-time structures, printed by their public text routines.
template <typename S, int32_t (*Print)(const S*, const vexa_zone_info*, char*)>
int32_t
dt_struct_to(bool c, const void* src, int64_t len, void* dst, uint64_t size,
             const vexa_type_desc* t, const vexa_zone_info* ctx, uint64_t* w, uint64_t* cs,
             uint64_t* tot)
{
    // One body serves the three structures: Print is a template argument, so a routine whose
    // structure type does not match S fails to compile. Each value is printed from a local copy.
    char buf[VEXA_DT_TEXT_MAX];
    S v = load<S>(src);
    int32_t rc = dt_result(Print(&v, ctx, buf));
    // Leaves before strlen, as buf need not hold a finished text after a failure. Positive results
    // are not errors and go on to put_printed.
    if (rc < 0) {
        return rc;
    }
    return put_printed(c, buf, strlen(buf), dst, size, t, len, w, cs, tot);
}

constexpr auto date_to = dt_struct_to<vexa_date_struct, vexa_cdate_to_char>;
constexpr auto tm_to = dt_struct_to<vexa_time_struct, vexa_ctime_to_char>;
constexpr auto tmsp_to = dt_struct_to<vexa_timestamp_struct, vexa_ctimestamp_to_char>;

// The application's structure is read from a copy: the text routine writes the
// defaulted precision back, which must not reach the application's buffer.
int32_t
num_to(bool c, const void* src, int64_t len, void* dst, uint64_t size, const vexa_type_desc* t,
       uint64_t* w, uint64_t* cs, uint64_t* tot)
{
    char buf[VEXA_NUMERIC_TEXT_MAX];
    vexa_numeric_struct v = load<vexa_numeric_struct>(src);
    int32_t rc = vexa_numeric_to_string(&v, buf);
    // Any result other than success is returned unchanged, with no mapping through dt_result as
    // for the date structures.
    if (rc != VEXA_CODE_SUCCESS) {
        return rc;
    }
    return put_printed(c, buf, strlen(buf), dst, size, t, len, w, cs, tot);
}

// Needs no context, unlike the date structures, and so belongs to the VEXA_CVT_PLAIN group. Codes
// other than success go back to the caller as they are.
int32_t
interval_to(bool c, const void* src, int64_t len, void* dst, uint64_t size, const vexa_type_desc* t,
            uint64_t* w, uint64_t* cs, uint64_t* tot)
{
    char buf[VEXA_CVT_TEXT_BUF];
    vexa_interval_struct v = load<vexa_interval_struct>(src);
    int32_t rc = vexa_cinterval_to_char(&v, buf);
    if (rc != VEXA_CODE_SUCCESS) {
        return rc;
    }
    return put_printed(c, buf, strlen(buf), dst, size, t, len, w, cs, tot);
}

}  // namespace

extern "C" {

// Answers nonzero when the text is too long, not when it is valid. With a declared length of 10, n
// = 10 gives 0 and n = 11 gives 1; with 0 declared, VEXA_CHR_MAX_LEN is the limit.
int32_t
vexa_should_validate_chr_val(uint64_t n, uint64_t declared)
{
    return declared == 0 ? n > VEXA_CHR_MAX_LEN : n > declared;
}

// Decides whether the part beyond the limit may be dropped. With space_trunc off the answer is 0
// whatever the text holds, so text that is too long is then refused.
int32_t
vexa_str_excess_chr_is_space(const vexa_zone_info* ctx, const char* text, uint64_t n,
                             uint64_t declared)
{
    if (ctx->space_trunc == 0) {
        return 0;
    }
    uint64_t limit = declared != 0 ? declared : VEXA_CHR_MAX_LEN;
    // Looks only at bytes from the limit on. If n does not exceed the limit, the loop does not run
    // and the answer is 1.
    for (uint64_t i = limit; i < n; i++) {
        if (text[i] != ' ') {
            return 0;
        }
    }
    return 1;
}

// Copies the start of text up to a blank, the terminator or five characters, so "MONTHS" gives
// "MONTH". word needs room for 6 bytes. A leading blank gives an empty word, since blanks are not
// skipped.
void
vexa_get_single_word(const char* text, char* word)
{
    int i = 0;
    while (i < 5 && text[i] != '\0' && text[i] != ' ') {
        word[i] = text[i];
        i++;
    }
    word[i] = '\0';
}

// The two entry points of each source: CHAR (true) and VARCHAR (false).
#define VEXA_CVT_ARGS src, src_len, dst, dst_size, type
// Both macros expand to bare parameter names, so every function that uses them must name its
// parameters exactly this way. They are separate because ctx, where it is passed, stands between
// them.
#define VEXA_CVT_OUTS written, consumed, src_total

int32_t
vexa_cchr2dchr(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
               const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
               uint64_t* consumed, uint64_t* src_total)
{
    return chr_to_text(true, VEXA_CVT_ARGS, ctx, VEXA_CVT_OUTS);
}

int32_t
vexa_cchr2dvchr(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
                const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
                uint64_t* consumed, uint64_t* src_total)
{
    return chr_to_text(false, VEXA_CVT_ARGS, ctx, VEXA_CVT_OUTS);
}

// Goes straight to the UTF-16 path without looking at app_code, so src must be UTF-16 whatever the
// connection's setting is.
int32_t
vexa_utf16todchr(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
                 const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
                 uint64_t* consumed, uint64_t* src_total)
{
    return utf16_to_text(true, VEXA_CVT_ARGS, ctx, VEXA_CVT_OUTS);
}

// The VARCHAR form of the UTF-16 entry; vexa_cchr2dtext also calls it for UTF-16 applications.
int32_t
vexa_utf16todvchr(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
                  const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
                  uint64_t* consumed, uint64_t* src_total)
{
    return utf16_to_text(false, VEXA_CVT_ARGS, ctx, VEXA_CVT_OUTS);
}

// Sources whose text does not depend on the context.
#define VEXA_CVT_PLAIN(word, fn)                                                                   \
    int32_t vexa_c##word##2dchr(const void* src, int64_t src_len, void* dst, uint64_t dst_size,    \
                                const vexa_type_desc* type, vexa_zone_info*, uint64_t* written,    \
                                uint64_t* consumed, uint64_t* src_total)                           \
    {                                                                                              \
        return fn(true, VEXA_CVT_ARGS, VEXA_CVT_OUTS);                                             \
    }                                                                                              \
    int32_t vexa_c##word##2dvchr(const void* src, int64_t src_len, void* dst, uint64_t dst_size,   \
                                 const vexa_type_desc* type, vexa_zone_info*, uint64_t* written,   \
                                 uint64_t* consumed, uint64_t* src_total)                          \
    {                                                                                              \
        return fn(false, VEXA_CVT_ARGS, VEXA_CVT_OUTS);                                            \
    }

// Sources printed with the context's settings (number characters, formats, code
// page, hexadecimal mode).
#define VEXA_CVT_CTX(word, fn)                                                                     \
    int32_t vexa_c##word##2dchr(const void* src, int64_t src_len, void* dst, uint64_t dst_size,    \
                                const vexa_type_desc* type, vexa_zone_info* ctx,                   \
                                uint64_t* written, uint64_t* consumed, uint64_t* src_total)        \
    {                                                                                              \
        return fn(true, VEXA_CVT_ARGS, ctx, VEXA_CVT_OUTS);                                        \
    }                                                                                              \
    int32_t vexa_c##word##2dvchr(const void* src, int64_t src_len, void* dst, uint64_t dst_size,   \
                                 const vexa_type_desc* type, vexa_zone_info* ctx,                  \
                                 uint64_t* written, uint64_t* consumed, uint64_t* src_total)       \
    {                                                                                              \
        return fn(false, VEXA_CVT_ARGS, ctx, VEXA_CVT_OUTS);                                       \
    }

// Each line defines two exported functions: sshort yields vexa_csshort2dchr and
// vexa_csshort2dvchr. The group must match the helper's signature: one that takes ctx belongs
// under VEXA_CVT_CTX, and under VEXA_CVT_PLAIN its call would lack an argument and not compile.
VEXA_CVT_PLAIN(sshort, sshort_to)
VEXA_CVT_PLAIN(ushort, ushort_to)
VEXA_CVT_PLAIN(slong, slong_to)
VEXA_CVT_PLAIN(ulong, ulong_to)
VEXA_CVT_PLAIN(stint, stint_to)
VEXA_CVT_PLAIN(utint, utint_to)
VEXA_CVT_PLAIN(sbint, sbint_to)
VEXA_CVT_PLAIN(ubint, ubint_to)
VEXA_CVT_PLAIN(bit, bit_to)
VEXA_CVT_PLAIN(num, num_to)
VEXA_CVT_PLAIN(interval, interval_to)
VEXA_CVT_CTX(float, float_to)
VEXA_CVT_CTX(doub, doub_to)
VEXA_CVT_CTX(bin, bin_to)
VEXA_CVT_CTX(date, date_to)
VEXA_CVT_CTX(tm, tm_to)
VEXA_CVT_CTX(tmsp, tmsp_to)

}  // extern "C"
