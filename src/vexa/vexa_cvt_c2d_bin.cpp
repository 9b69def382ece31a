// Application values into server BINARY, VARBINARY, BLOB and CLOB: hex text and
// bytes into the binary types, bytes and class data into BLOBs, and text (also
// printed from numbers, dates and intervals) into CLOBs. Every write is held to
// dst_size: a LOB or object target that does not fit answers VEXA_W_BUF_NOT_ENOUGH
// (the caller grows its buffer), any other target VEXA_E_STRING_TRUNCATED.
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <type_traits>

#include "vexa_cvt_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_obj_int.h"
#include "vexa_pub_int.h"
#include "vexa_msg_codes.h"
#include "xq/cpu.h"
#include "xq/imem.h"
#include "xq/nbin.h"
#include "xq/ucvt.h"

namespace {

// Turns application values into server bytes through C entry points that mostly pass the work to a
// few shared helpers. Hex text in UTF-16 goes through utf16_local first, while printed values pass
// through int_text or dt_text and end in put_text, which makes the size check, the copy and the
// report in one place. The helpers fill written, consumed and src_total together, after the value
// is stored, and leave all three alone when they refuse it. The character path into CLOB differs:
// on a full destination it also fills them, describing the part that was stored.
constexpr uint64_t kHexTextMax = 65534;
// Longest binary value in bytes. Hex text spends two digits on each byte, so kHexTextMax is its
// double: 2 * 32767 = 65534.
constexpr uint32_t kBinMax = 32767;
// Converted text of up to 2048 bytes stays in a stack buffer; anything longer takes a heap block
// in utf16_local.
constexpr uint64_t kLocalText = 2048;

// Copies the value out with memcpy because an application buffer need not be aligned for T;
// dereferencing a cast pointer would then be undefined behaviour.
template <typename T>
T
load(const void* src)
{
    T v;
    memcpy(&v, src, sizeof(v));
    return v;
}

// Both source lengths become the byte length. A negative length counts as 0, because the bare cast
// would turn -1 into 18446744073709551615.
void
report(int64_t src_len, uint64_t* consumed, uint64_t* src_total)
{
    *consumed = static_cast<uint64_t>(src_len < 0 ? 0 : src_len);
    *src_total = *consumed;
}

// Heap text that frees itself.
struct HeapText {
    // Null until utf16_local needs a block. Hand the struct on by pointer: a copy would hold the
    // same address and free it a second time. Text that points into the block is valid only while
    // the struct lives.
    char* p = nullptr;
    ~HeapText() { di_free(&vexa_mem_mgmt, p); }
};

// A UTF-16 application text in the connection's local code page: text and n point
// at it (local, or a heap block of exactly the size needed). VEXA_CODE_CONVERT when it
// cannot be measured or converted, or when it is longer than max.
int32_t
utf16_local(const void* src, int64_t src_len, const vexa_zone_info* ctx, uint64_t max, char* local,
            uint64_t local_size, HeapText* heap, const char** text, uint64_t* n, uint64_t* chars)
{
    uint64_t need = 0;
    *text = local;
    *n = 0;
    *chars = 0;
    // Empty input succeeds with n at 0 and text on the local buffer, which has not been filled.
    // Callers must therefore test n before they look at text.
    if (src_len <= 0) {
        return VEXA_W_SUCCESS;
    }
    auto pg = static_cast<pg_encoding>(ctx->code.local_code);
    // Measuring comes first, so max is enforced and the buffer chosen before a byte is converted.
    // With a limit of 65534, a text that needs 65535 bytes is refused here without an allocation.
    if (xq_get_utf16_to_local_byte_num(src, static_cast<uint64_t>(src_len), pg, &need) != 0 ||
        need > max) {
        return VEXA_CODE_CONVERT;
    }
    char* out = local;
    if (need > local_size) {
        heap->p = static_cast<char*>(di_malloc(&vexa_mem_mgmt, need, __FILE__, __LINE__));
        if (heap->p == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        out = heap->p;
    }
    uint64_t written = 0;
    // need is the capacity passed for both buffers: the heap block has exactly that size, and the
    // local one is used only when need is no larger than local_size. text and n are set after
    // success, so a failure leaves n at 0.
    if (xq_Utf16ToLocal(src, static_cast<uint64_t>(src_len), pg, out, need, chars, nullptr,
                        &written) != XQ_UCVT_OK) {
        return VEXA_CODE_CONVERT;
    }
    *text = out;
    *n = written;
    return VEXA_W_SUCCESS;
}

// Hex text into BINARY (zero-filled to the declared length) or VARBINARY.
int32_t
hex_to_bin(bool fixed, const void* src, int64_t src_len, void* dst, uint64_t dst_size,
           const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written, uint64_t* consumed,
           uint64_t* src_total)
{
    char local[kLocalText];
    HeapText heap;
    const char* text = static_cast<const char*>(src);
    uint64_t n = src_len > 0 ? static_cast<uint64_t>(src_len) : 0;
    // Only UTF-16 needs converting before the digits can be read; in other code pages text keeps
    // pointing at the application's own bytes. Overlong text is a conversion error in the UTF-16
    // branch and a truncation in the other. Both branches keep n within kHexTextMax, so the later
    // cast to int32_t loses nothing.
    if (ctx->app_code == PG_UTF16) {
        uint64_t chars = 0;
        int32_t rc = utf16_local(src, src_len, ctx, kHexTextMax, local, sizeof(local), &heap, &text,
                                 &n, &chars);
        if (rc != VEXA_W_SUCCESS) {
            return rc == VEXA_E_OUT_OF_MEMORY ? rc : VEXA_CODE_CONVERT;
        }
    } else if (n > kHexTextMax) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    // The prefix counts only when something follows it: "0x1F" sets skip to 1, while a bare "0x"
    // has n = 2 and is passed on with skip 0. Testing n first also keeps text from being read when
    // it is empty.
    int32_t skip = n >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 1 : 0;
    // The parser's record is a 4-byte length followed by the data, hence 4 + 32767 bytes. Parsing
    // into scratch memory lets the lengths be checked before the destination is touched.
    vexa_scratch rec = vexa_scratch_alloc(4 + kBinMax);
    if (!rec) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    uint32_t len = 0;
    if (n > 0) {
        int32_t rc = nbin_from_char_ex(text, static_cast<int32_t>(n), rec.get(), skip);
        if (rc < 0) {
            return VEXA_CODE_CONVERT;
        }
        if (rc != 109) {
            memcpy(&len, rec.get(), 4);
        }
    }
    // A precision of zero or below gives a declared length of 0, and then only an empty value
    // passes the check below.
    uint64_t decl = type->prec > 0 ? static_cast<uint64_t>(type->prec) : 0;
    // BINARY reports its declared length and VARBINARY the bytes parsed. If "0x0A0B" parses to 2
    // bytes for a declared length of 8, BINARY writes 0A 0B and six zero bytes, VARBINARY just the
    // 2 bytes.
    uint64_t out = fixed ? decl : len;
    // Both tests are needed: the first holds the value to the column, the second holds the write
    // to the buffer. Together they keep the memset and the memcpy below within dst_size.
    if (len > decl || out > dst_size) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    if (fixed && out > 0) {
        memset(dst, 0, out);
    }
    if (len > 0) {
        memcpy(dst, rec.get() + 4, len);
    }
    *written = out;
    report(src_len, consumed, src_total);
    return VEXA_W_SUCCESS;
}

// Same length rules as hex_to_bin, but the bytes are taken as they are. With 3 source bytes and a
// declared length of 5, fixed gives 5 bytes, the last two zero, and varying gives 3; 6 source
// bytes are refused in both cases.
int32_t
bin_to_bin(bool fixed, const void* src, int64_t src_len, void* dst, uint64_t dst_size,
           const vexa_type_desc* type, uint64_t* written, uint64_t* consumed, uint64_t* src_total)
{
    uint64_t n = src_len > 0 ? static_cast<uint64_t>(src_len) : 0;
    uint64_t decl = type->prec > 0 ? static_cast<uint64_t>(type->prec) : 0;
    uint64_t out = fixed ? decl : n;
    if (n > decl || out > dst_size) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    if (fixed && out > 0) {
        // Zeroes the whole declared length before the copy, so the tail is already filled once the
        // source bytes are laid over the front.
        memset(dst, 0, out);
    }
    if (n > 0) {
        memcpy(dst, src, n);
    }
    *written = out;
    report(src_len, consumed, src_total);
    return VEXA_W_SUCCESS;
}

// A printed text into a CLOB.
int32_t
put_text(const char* text, uint64_t n, void* dst, uint64_t dst_size, int64_t src_len,
         uint64_t* written, uint64_t* consumed, uint64_t* src_total)
{
    // Refuses before writing anything, so dst and the three lengths are unchanged when the caller
    // comes back with a larger buffer.
    if (n > dst_size) {
        return VEXA_W_BUF_NOT_ENOUGH;
    }
    // With n at 0 the source pointer may be null, and memcpy does not allow a null pointer even
    // for zero bytes.
    if (n > 0) {
        memcpy(dst, text, n);
    }
    *written = n;
    report(src_len, consumed, src_total);
    return VEXA_W_SUCCESS;
}

// Widening to 64 bits lets one format pair serve every width and stops the 8-bit types from
// printing as characters: the byte 0xFF gives "-1" as int8_t and "255" as uint8_t. The longest
// result, such as "-9223372036854775808", has 20 characters and fits buf with its terminator.
template <typename T>
int32_t
int_text(const void* src, int64_t src_len, void* dst, uint64_t dst_size, uint64_t* w, uint64_t* c,
         uint64_t* t)
{
    char buf[32];
    T v = load<T>(src);
    int n = std::is_signed_v<T> ? snprintf(buf, sizeof(buf), "%" PRId64, static_cast<int64_t>(v))
                                : snprintf(buf, sizeof(buf), "%" PRIu64, static_cast<uint64_t>(v));
    return put_text(buf, static_cast<uint64_t>(n), dst, dst_size, src_len, w, c, t);
}

// The first character of num_chars is the decimal character; when that setting is empty, a point
// is used.
char
dec_char(const vexa_zone_info* ctx)
{
    return ctx->num_chars[0] != '\0' ? ctx->num_chars[0] : '.';
}

// Takes the printer's result together with its buffer. The argument rc is evaluated before the
// call starts, so buf is filled by the time strlen reads it. Negative codes above VEXA_E_GENERAL
// become VEXA_CODE_CONVERT, those at or below it are returned as they are, and zero or positive
// results count as printed.
int32_t
dt_text(int32_t rc, const char* buf, void* dst, uint64_t dst_size, int64_t src_len, uint64_t* w,
        uint64_t* c, uint64_t* t)
{
    // Failures of a date format itself are not client codes.
    if (rc < 0) {
        return rc > VEXA_E_GENERAL ? VEXA_CODE_CONVERT : rc;
    }
    return put_text(buf, strlen(buf), dst, dst_size, src_len, w, c, t);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- BINARY, VARBINARY

VEXA_C2D_DECL(vexa_cchr2dbin)
{
    return hex_to_bin(true, src, src_len, dst, dst_size, type, ctx, written, consumed, src_total);
}

VEXA_C2D_DECL(vexa_cchr2dvbin)
{
    return hex_to_bin(false, src, src_len, dst, dst_size, type, ctx, written, consumed, src_total);
}

VEXA_C2D_DECL(vexa_cbin2dbin)
{
    (void)ctx;
    return bin_to_bin(true, src, src_len, dst, dst_size, type, written, consumed, src_total);
}

VEXA_C2D_DECL(vexa_cbin2dvbin)
{
    (void)ctx;
    return bin_to_bin(false, src, src_len, dst, dst_size, type, written, consumed, src_total);
}

// ---------------------------------------------------------------- BLOB

VEXA_C2D_DECL(vexa_cchr2dblob)
{
    (void)type;
    char local[kLocalText];
    HeapText heap;
    const char* text = static_cast<const char*>(src);
    uint64_t n = src_len > 0 ? static_cast<uint64_t>(src_len) : 0;
    uint64_t chars = 0;
    if (ctx->app_code == PG_UTF16) {
        // No limit is set on the converted size here, since a BLOB is not bound by kHexTextMax;
        // long text simply moves to the heap block.
        int32_t rc = utf16_local(src, src_len, ctx, UINT64_MAX, local, sizeof(local), &heap, &text,
                                 &n, &chars);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
    }
    // Stays 0 when the text is empty, which gives an empty BLOB and success.
    int64_t count = 0;
    if (dst_size > 0 && n > 0) {
        int32_t rc = vexa_char_to_binary(text, static_cast<int64_t>(n), static_cast<uint8_t*>(dst),
                                         static_cast<int64_t>(dst_size), &count);
        if (rc != VEXA_W_SUCCESS) {
            return VEXA_CODE_CONVERT;
        }
    }
    *written = static_cast<uint64_t>(count);
    report(src_len, consumed, src_total);
    // For UTF-16 sources consumed is replaced by the character count from the conversion, while
    // src_total keeps the length in bytes.
    if (ctx->app_code == PG_UTF16) {
        *consumed = chars;
    }
    return VEXA_W_SUCCESS;
}

VEXA_C2D_DECL(vexa_cbin2dblob)
{
    const auto* s = static_cast<const uint8_t*>(src);
    uint64_t n = src_len > 0 ? static_cast<uint64_t>(src_len) : 0;
    // Only a target with scale 5 has its bytes checked as class data; for other scales they are
    // copied unexamined.
    if (type->scale != 5) {
        return put_text(static_cast<const char*>(src), n, dst, dst_size, src_len, written, consumed,
                        src_total);
    }
    uint8_t* desc = nullptr;
    uint32_t dl = 0;
    int32_t valid = vexa_is_valid_cls_data(s, n, type, &desc, &dl);
    if (valid < 0) {
        return valid;
    }
    // Starts as a refusal, so a value that is neither valid as it stands nor adjustable below ends
    // as a conversion error without a branch of its own.
    int32_t rc = VEXA_CODE_CONVERT;
    if (valid == 1) {
        rc = put_text(static_cast<const char*>(src), n, dst, dst_size, src_len, written, consumed,
                      src_total);
    } else if (valid == 2 && ctx->cnvt_option == 1) {
        // A result of 2 can still be accepted if cnvt_option is 1. The source's descriptor starts
        // after the 8-byte header, and the check must bring pos exactly to dl, its end; stopping
        // short counts as a mismatch.
        uint32_t pos = 0;
        if (vexa_can_adjust_obj_data(s + 8, dl, &pos, type, ctx->app_code) == 1 && pos == dl) {
            // The target's descriptor in front of the source's value.
            if (n > dst_size) {
                rc = VEXA_W_BUF_NOT_ENOUGH;
            } else {
                // The layout is mark (4 bytes), descriptor length (4), descriptor (dl), value.
                // Both descriptors are dl long, so the total stays n: with n = 100 and dl = 20,
                // the 72 value bytes are copied from offset 28 to offset 28.
                auto* d = static_cast<uint8_t*>(dst);
                cpu_write_4bytes(d, VEXA_CLS_DATA_MARK);
                cpu_write_4bytes(d + 4, dl);
                memcpy(d + 8, desc, dl);
                memcpy(d + 8 + dl, s + 8 + dl, n - 8 - dl);
                *written = n;
                report(src_len, consumed, src_total);
                rc = VEXA_W_SUCCESS;
            }
        }
    }
    if (valid != 1) {
        di_free(&vexa_mem_mgmt, desc);
    }
    return rc;
}

// Serializes an object as the mark, the descriptor length, the target's descriptor and then the
// object's data. The descriptor comes from type, which is allowed because the object's own type
// was found to be the same.
VEXA_C2D_DECL(vexa_ccls2dblob)
{
    if (type->scale != 5 || src == nullptr || src_len < 0) {
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    // src holds the address of the object handle, not the object itself, so the pointer is loaded
    // first. The null and handle checks must come before any field of obj is read.
    auto* obj = load<vhobj_t*>(src);
    if (obj == nullptr || !vexa_hndl_valid(obj, VSQL_HANDLE_OBJECT) || obj->type == nullptr ||
        !vexa_type_is_same(obj->type, type)) {
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    // Only an object that is not nested and is in state 1 can be written out.
    if (obj->nested != 0 || obj->state != 1) {
        return VEXA_E_DATA_BUFFER;
    }
    uint32_t dl = vexa_calc_type_desc_len(type);
    // The header and descriptor are written without further checks, so their room is tested first.
    // With dl = 40 the destination needs at least 48 bytes before the data part is considered.
    if (dst_size < 8u + dl) {
        return VEXA_W_BUF_NOT_ENOUGH;
    }
    auto* d = static_cast<uint8_t*>(dst);
    cpu_write_4bytes(d, VEXA_CLS_DATA_MARK);
    cpu_write_4bytes(d + 4, dl);
    vexa_get_type_desc(type, d + 8);
    // The data starts right behind the descriptor. vexa_comp_data_to_byte moves pos on, so on
    // success pos is the full length including the 8 header bytes.
    uint64_t pos = 8u + dl;
    int32_t rc = vexa_comp_data_to_byte(d, dst_size, ctx, obj, &pos);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    *written = pos;
    report(src_len, consumed, src_total);
    return VEXA_W_SUCCESS;
}

// ---------------------------------------------------------------- CLOB

VEXA_C2D_DECL(vexa_cchr2dtext)
{
    if (ctx->app_code == PG_UTF16) {
        return vexa_utf16todvchr(src, src_len, dst, dst_size, type, ctx, written, consumed,
                                 src_total);
    }
    uint64_t n = src_len > 0 ? static_cast<uint64_t>(src_len) : 0;
    if (n == 0) {
        *written = 0;
        report(src_len, consumed, src_total);
        return VEXA_W_SUCCESS;
    }
    uint64_t out = 0;
    uint64_t used = 0;
    uint64_t chars = 0;
    int32_t rc = XQ_UCVT_OK;
    // Mode 1 converts UTF-8 into the server's code page, mode 2 the local code page into UTF-8,
    // mode 3 GBK into GB18030. Any other mode copies the bytes unconverted.
    switch (ctx->code.cnvt_mode) {
    case 1:
        rc = xq_UtfToLocal_ex(src, n, static_cast<pg_encoding>(ctx->code.svr_code), dst, dst_size,
                              &chars, &used, &out);
        break;
    case 2:
        rc = xq_LocalToUtf_ex(src, n, static_cast<pg_encoding>(ctx->code.local_code), dst, dst_size,
                              &chars, &used, &out);
        break;
    case 3:
        rc = xq_GbkToGb18030_ex(src, n, dst, dst_size, &chars, &used, &out);
        break;
    default: {
        int64_t c = 0;
        int64_t whole = 0;
        // whole is the byte length of the complete characters. Five bytes that hold two 2-byte
        // characters and a lone first byte give 4, so the broken end is not stored, although the
        // source is reported as fully consumed.
        vexa_cacl_chars(static_cast<const char*>(src), static_cast<int64_t>(n),
                        ctx->code.local_code, &c, &whole);
        uint64_t take = static_cast<uint64_t>(whole);
        if (take <= dst_size) {
            if (take > 0) {
                memcpy(dst, src, take);
            }
            *written = take;
            report(src_len, consumed, src_total);
            return VEXA_W_SUCCESS;
        }
        // A cut falls on the last whole character that fits, never inside one.
        vexa_cacl_chars(static_cast<const char*>(src), static_cast<int64_t>(dst_size),
                        ctx->code.local_code, &c, &whole);
        take = static_cast<uint64_t>(whole);
        if (take > 0) {
            memcpy(dst, src, take);
        }
        *written = take;
        *consumed = take;
        *src_total = take;
        return VEXA_W_BUF_NOT_ENOUGH;
    }
    }
    *written = out;
    // A full destination reports the part that was converted: written in output bytes, consumed in
    // source bytes and src_total in characters.
    if (rc == XQ_UCVT_TRUNCATED) {
        *consumed = used;
        *src_total = chars;
        return VEXA_W_BUF_NOT_ENOUGH;
    }
    report(src_len, consumed, src_total);
    return VEXA_W_SUCCESS;
}

// The integer entry points differ only in the type given to int_text, which must match the
// application's C type, because it decides how many bytes are read and whether a sign is printed.
VEXA_C2D_DECL(vexa_csshort2dtext)
{
    (void)type;
    (void)ctx;
    return int_text<int16_t>(src, src_len, dst, dst_size, written, consumed, src_total);
}

VEXA_C2D_DECL(vexa_cushott2dtext)
{
    (void)type;
    (void)ctx;
    return int_text<uint16_t>(src, src_len, dst, dst_size, written, consumed, src_total);
}

VEXA_C2D_DECL(vexa_cslong2dtext)
{
    (void)type;
    (void)ctx;
    return int_text<int32_t>(src, src_len, dst, dst_size, written, consumed, src_total);
}

VEXA_C2D_DECL(vexa_culong2dtext)
{
    (void)type;
    (void)ctx;
    return int_text<uint32_t>(src, src_len, dst, dst_size, written, consumed, src_total);
}

VEXA_C2D_DECL(vexa_cstint2dtext)
{
    (void)type;
    (void)ctx;
    return int_text<int8_t>(src, src_len, dst, dst_size, written, consumed, src_total);
}

VEXA_C2D_DECL(vexa_cutint2dtext)
{
    (void)type;
    (void)ctx;
    return int_text<uint8_t>(src, src_len, dst, dst_size, written, consumed, src_total);
}

VEXA_C2D_DECL(vexa_csbint2dtext)
{
    (void)type;
    (void)ctx;
    return int_text<int64_t>(src, src_len, dst, dst_size, written, consumed, src_total);
}

// Needs the unsigned format: the largest value prints as "18446744073709551615", where a signed
// one would show -1.
VEXA_C2D_DECL(vexa_cubint2dtext)
{
    (void)type;
    (void)ctx;
    return int_text<uint64_t>(src, src_len, dst, dst_size, written, consumed, src_total);
}

// The number text follows fnum2char_mode and the decimal character from the context, so equal
// values can print differently on two connections.
VEXA_C2D_DECL(vexa_cfloat2dtext)
{
    (void)type;
    char buf[VEXA_CVT_TEXT_BUF];
    int32_t n =
        vexa_float_to_char(ctx->fnum2char_mode, buf, sizeof(buf), dec_char(ctx), load<float>(src));
    return put_text(buf, static_cast<uint64_t>(n), dst, dst_size, src_len, written, consumed,
                    src_total);
}

VEXA_C2D_DECL(vexa_cdoub2dtext)
{
    (void)type;
    char buf[VEXA_CVT_TEXT_BUF];
    int32_t n = vexa_double_to_char(ctx->fnum2char_mode, buf, sizeof(buf), dec_char(ctx),
                                    load<double>(src));
    return put_text(buf, static_cast<uint64_t>(n), dst, dst_size, src_len, written, consumed,
                    src_total);
}

VEXA_C2D_DECL(vexa_cbit2dtext)
{
    (void)type;
    (void)ctx;
    // A zero length yields "0" without reading src; otherwise any nonzero first byte yields "1".
    const char* v = src_len != 0 && *static_cast<const uint8_t*>(src) != 0 ? "1" : "0";
    return put_text(v, 1, dst, dst_size, src_len, written, consumed, src_total);
}

// The bytes are taken as text in the server's code page and are not converted. An incomplete
// character at the end is left out, and a length of zero or below gives an empty CLOB.
VEXA_C2D_DECL(vexa_cbin2dtext)
{
    (void)type;
    int64_t chars = 0;
    int64_t whole = 0;
    if (src_len > 0) {
        vexa_cacl_chars(static_cast<const char*>(src), src_len, ctx->code.svr_code, &chars, &whole);
    }
    return put_text(static_cast<const char*>(src), static_cast<uint64_t>(whole), dst, dst_size,
                    src_len, written, consumed, src_total);
}

// The date, time and timestamp entries print a local copy of the structure using the context's
// settings; dt_text then sorts out the result code and stores the text.
VEXA_C2D_DECL(vexa_cdate2dtext)
{
    (void)type;
    char buf[VEXA_DT_TEXT_MAX];
    vexa_date_struct v = load<vexa_date_struct>(src);
    return dt_text(vexa_cdate_to_char(&v, ctx, buf), buf, dst, dst_size, src_len, written, consumed,
                   src_total);
}

VEXA_C2D_DECL(vexa_ctm2dtext)
{
    (void)type;
    char buf[VEXA_DT_TEXT_MAX];
    vexa_time_struct v = load<vexa_time_struct>(src);
    return dt_text(vexa_ctime_to_char(&v, ctx, buf), buf, dst, dst_size, src_len, written, consumed,
                   src_total);
}

VEXA_C2D_DECL(vexa_ctmsp2dtext)
{
    (void)type;
    char buf[VEXA_DT_TEXT_MAX];
    vexa_timestamp_struct v = load<vexa_timestamp_struct>(src);
    return dt_text(vexa_ctimestamp_to_char(&v, ctx, buf), buf, dst, dst_size, src_len, written,
                   consumed, src_total);
}

// Prints from a copy, so whatever vexa_numeric_to_string changes in the structure stays out of the
// application's buffer.
VEXA_C2D_DECL(vexa_cnum2dtext)
{
    (void)type;
    (void)ctx;
    char buf[VEXA_NUMERIC_TEXT_MAX];
    vexa_numeric_struct v = load<vexa_numeric_struct>(src);
    return dt_text(vexa_numeric_to_string(&v, buf), buf, dst, dst_size, src_len, written, consumed,
                   src_total);
}

VEXA_C2D_DECL(vexa_cinterval2dtext)
{
    (void)type;
    (void)ctx;
    char buf[VEXA_CVT_TEXT_BUF];
    vexa_interval_struct v = load<vexa_interval_struct>(src);
    return dt_text(vexa_cinterval_to_char(&v, buf), buf, dst, dst_size, src_len, written, consumed,
                   src_total);
}

}  // extern "C"
