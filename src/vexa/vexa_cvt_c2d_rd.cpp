// Application values into server ROWID, BFILE and composite values: row ids in
// the 12-byte or the old 8-byte form by the server's message version, BFILE
// references as text, object handles in the value wire form and BINARY class data
// as its value part. Every converter holds its writes to dst_size.
#include <stdio.h>
#include <string.h>

#include "vexa_cvt_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_obj_int.h"
#include "vexa_pub_int.h"
#include "vexa_msg_codes.h"
#include "xq/cpu.h"
#include "xq/imem.h"
#include "xq/nstr.h"
#include "xq/ucvt.h"
#include "xq/utl.h"

namespace {

// Copies the value out byte by byte because src points into an application buffer that need not be
// aligned for T. The buffer must hold sizeof(T) bytes; no length is checked here.
template <typename T>
T
load(const void* src)
{
    T v;
    memcpy(&v, src, sizeof(v));
    return v;
}

// Both counts are the full source length, a negative one read as 0. The converters call it just
// where they end in VEXA_W_SUCCESS or VEXA_W_EMPTY_STR_CAST, so a failed call leaves the zeros the
// dispatcher put there.
void
report(int64_t src_len, uint64_t* consumed, uint64_t* src_total)
{
    *consumed = static_cast<uint64_t>(src_len < 0 ? 0 : src_len);
    *src_total = *consumed;
}

// Message version 9 is the first with the 12-byte row id; for 8 and below the 8-byte integer form
// goes out.
bool
new_rowid(const vexa_zone_info* ctx)
{
    return ctx->msg_ver >= 9;
}

// The 12 bytes at dst into the form of the server.
int32_t
rowid_out(uint8_t* dst, const vexa_zone_info* ctx, uint64_t* written)
{
    if (new_rowid(ctx)) {
        *written = 12;
        return VEXA_W_SUCCESS;
    }
    // The old form is built in place: the call reads the 12 bytes at dst and the result lands in a
    // local, so dst is overwritten just after everything in it has been read.
    uint64_t old = 0;
    // The four rowid_part values of the context go in the order 2, 3, 1, 4, the same as in
    // old_rowid_in; both directions have to agree on it.
    if (xqrd_bin_to_old_rowid(static_cast<uint16_t>(ctx->rowid_part2),
                              static_cast<uint16_t>(ctx->rowid_part3),
                              static_cast<uint32_t>(ctx->rowid_part1),
                              static_cast<uint16_t>(ctx->rowid_part4), dst, &old) != 0) {
        return VEXA_E_ROWID_VERSION;
    }
    // Replaces the first 8 of the 12 bytes. The last 4 keep their former content, and *written = 8
    // tells the caller to ignore them.
    cpu_write_lint64(dst, old);
    *written = 8;
    return VEXA_W_SUCCESS;
}

// The integer sources come in through here. An old server gets the integer unchanged as 8 bytes; a
// new one gets it expanded to 12 bytes with the rowid_part values of the context.
int32_t
old_rowid_in(uint64_t old, void* dst, uint64_t dst_size, const vexa_zone_info* ctx,
             uint64_t* written)
{
    // Unlike the text and binary sources, nothing is built in place here, so 8 bytes of room are
    // enough for an old server.
    if (dst_size < (new_rowid(ctx) ? 12u : 8u)) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    auto* d = static_cast<uint8_t*>(dst);
    if (new_rowid(ctx)) {
        xqrd_bin_from_old_rowid(static_cast<uint16_t>(ctx->rowid_part2),
                                static_cast<uint16_t>(ctx->rowid_part3),
                                static_cast<uint32_t>(ctx->rowid_part1),
                                static_cast<uint16_t>(ctx->rowid_part4), old, d);
        *written = 12;
    } else {
        cpu_write_lint64(d, old);
        *written = 8;
    }
    return VEXA_W_SUCCESS;
}

// An application object handle into a composite target of its own type.
int32_t
obj_to(bool advance_check, const void* src, int64_t src_len, void* dst, uint64_t dst_size,
       const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written, uint64_t* consumed,
       uint64_t* src_total)
{
    if (src == nullptr || src_len < 0) {
        return VEXA_E_DATA_BUFFER;
    }
    // src is the address of the application's handle variable, not the object, hence the extra
    // load before the handle can be checked.
    auto* obj = load<vhobj_t*>(src);
    // The order matters: the handle is validated before its fields are read, and obj->type is
    // tested for null before the type comparison uses it. Nested objects and objects in state 2
    // are refused with the same code as a bad handle.
    if (obj == nullptr || !vexa_hndl_valid(obj, VSQL_HANDLE_OBJECT) || obj->nested != 0 ||
        obj->state == 2 || obj->type == nullptr || !vexa_type_is_same(obj->type, type)) {
        return VEXA_E_DATA_BUFFER;
    }
    uint64_t est = 0;
    int32_t rc = vexa_calc_comp_data_pack_len(obj, &est);
    if (rc < 0) {
        return rc;
    }
    // With advance_check the room is tested before any packing, with 1024 bytes on top of the
    // computed length. For est 5000 and dst_size 6000 the test 6000 < 6024 holds, so need_len
    // becomes 6024 and dst stays untouched.
    if (advance_check && dst_size < est + 1024) {
        // need_len is a 32-bit field, so a larger need is capped at INT32_MAX instead of wrapping
        // to a negative number.
        ctx->need_len = static_cast<int32_t>(est + 1024 > INT32_MAX ? INT32_MAX : est + 1024);
        return VEXA_W_BUF_NOT_ENOUGH;
    }
    uint64_t pos = 0;
    rc = vexa_comp_data_to_byte(static_cast<uint8_t*>(dst), dst_size, ctx, obj, &pos);
    if (rc == VEXA_W_BUF_NOT_ENOUGH) {
        // The packer ran out of room although est may have fitted, so the new size starts from the
        // larger of the two. With est 3000 and dst_size 4096 it asks for 5120; going by est alone
        // would ask for 4024, less than what just failed.
        uint64_t need = (est > dst_size ? est : dst_size) + 1024;
        ctx->need_len = static_cast<int32_t>(need > INT32_MAX ? INT32_MAX : need);
        return rc;
    }
    // Other warnings of the packer are passed on as well, and with them no length is reported.
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    *written = pos;
    report(src_len, consumed, src_total);
    return VEXA_W_SUCCESS;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- ROWID

VEXA_C2D_DECL(vexa_cchr2drd)
{
    (void)type;
    // Room for the 18 characters of a text row id and one byte more.
    char local[19];
    const char* text = static_cast<const char*>(src);
    if (ctx->app_code == PG_UTF16) {
        uint64_t need = 0;
        auto pg = static_cast<pg_encoding>(ctx->code.local_code);
        // The converted length is measured first, so text that would not give exactly 18 local
        // bytes is refused before anything is written to local.
        if (src_len <= 0 ||
            xq_get_utf16_to_local_byte_num(src, static_cast<uint64_t>(src_len), pg, &need) != 0 ||
            need != 18) {
            return VEXA_CODE_CVT_STR;
        }
        uint64_t n = 0;
        if (xq_Utf16ToLocal(src, static_cast<uint64_t>(src_len), pg, local, sizeof(local), nullptr,
                            nullptr, &n) != XQ_UCVT_OK ||
            n != 18) {
            return VEXA_CODE_CVT_STR;
        }
        text = local;
    } else if (src_len != 18) {
        // Text in other encodings is used where it lies, without a terminator. Padding counts too:
        // 18 characters plus one trailing blank are refused.
        return VEXA_CODE_CVT_STR;
    }
    // 12 bytes are needed even when the server takes the 8-byte form, since the text is decoded
    // into dst first and shortened there by rowid_out.
    if (dst_size < 12) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    if (xqrd_base64_to_xqrd_bin(text, 18, static_cast<uint8_t*>(dst), 12) != 12) {
        return VEXA_CODE_CVT_STR;
    }
    int32_t rc = rowid_out(static_cast<uint8_t*>(dst), ctx, written);
    if (rc == VEXA_W_SUCCESS) {
        report(src_len, consumed, src_total);
    }
    return rc;
}

// The binary source has to be the 12-byte form; an 8-byte old row id is refused here and can come
// in through the integer converters instead.
VEXA_C2D_DECL(vexa_cbin2drd)
{
    (void)type;
    if (src_len != 12) {
        return VEXA_CODE_CVT_STR;
    }
    // As for text, dst holds the 12-byte form for a moment, whatever the server takes in the end.
    if (dst_size < 12) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    memcpy(dst, src, 12);
    int32_t rc = rowid_out(static_cast<uint8_t*>(dst), ctx, written);
    if (rc == VEXA_W_SUCCESS) {
        report(src_len, consumed, src_total);
    }
    return rc;
}

// Wide sets how a 32-bit source is widened. A signed -1 goes through int64_t and becomes
// 0xFFFFFFFFFFFFFFFF, while an unsigned 4294967295 becomes 0x00000000FFFFFFFF. The read covers
// sizeof(T) bytes; src_len is just reported back.
#define VEXA_RD_FROM_INT(name, T, Wide)                                                            \
    VEXA_C2D_DECL(name)                                                                            \
    {                                                                                              \
        (void)type;                                                                                \
        uint64_t old = static_cast<uint64_t>(static_cast<Wide>(load<T>(src)));                     \
        int32_t rc = old_rowid_in(old, dst, dst_size, ctx, written);                               \
        if (rc == VEXA_W_SUCCESS) {                                                                \
            report(src_len, consumed, src_total);                                                  \
        }                                                                                          \
        return rc;                                                                                 \
    }
VEXA_RD_FROM_INT(vexa_cslong2drd, int32_t, int64_t)
VEXA_RD_FROM_INT(vexa_culong2drd, uint32_t, uint64_t)
VEXA_RD_FROM_INT(vexa_csbint2drd, int64_t, int64_t)
VEXA_RD_FROM_INT(vexa_cubint2drd, uint64_t, uint64_t)
#undef VEXA_RD_FROM_INT

// ---------------------------------------------------------------- BFILE

VEXA_C2D_DECL(vexa_cchr2dbfile)
{
    char text[512];
    uint64_t w = 0, c = 0, t = 0;
    // The VARCHAR converter brings the text into the server's form in a local buffer, so dst is
    // untouched until the text has been checked. Anything but plain success counts as a failed
    // conversion, its warnings included.
    if (vexa_cchr2dvchr(src, src_len, text, sizeof(text), type, ctx, &w, &c, &t) !=
        VEXA_W_SUCCESS) {
        return VEXA_CODE_CVT_STR;
    }
    auto len = static_cast<uint32_t>(w);
    int32_t empty = 0;
    // len goes in by address and is read again afterwards, so the check may change it; the copy
    // below uses the value it leaves.
    if (!utl_is_valid_bfile_str(text, &len, &empty)) {
        return VEXA_CODE_CVT_STR;
    }
    if (empty) {
        *written = 0;
        report(src_len, consumed, src_total);
        return VEXA_W_EMPTY_STR_CAST;
    }
    if (len > dst_size) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    memcpy(dst, text, len);
    *written = len;
    report(src_len, consumed, src_total);
    return VEXA_W_SUCCESS;
}

VEXA_C2D_DECL(vexa_cbfile2dbfile)
{
    (void)type;
    (void)ctx;
    if (src == nullptr || src_len < 0) {
        return VEXA_E_DATA_BUFFER;
    }
    // As with objects, src holds the handle itself, which is validated before its name fields are
    // read.
    auto* bf = load<vhbfile_t*>(src);
    if (bf == nullptr || !vexa_hndl_valid(bf, VSQL_HANDLE_BFILE)) {
        return VEXA_E_DATA_BUFFER;
    }
    // The search stops one byte before the end of the field, so a name without a terminator gives
    // at most size - 1 characters and no read past the array.
    size_t dl = strnlen(bf->dir, sizeof(bf->dir) - 1);
    size_t fl = strnlen(bf->file, sizeof(bf->file) - 1);
    // A reference lacking either name has nothing to point to and goes out as an empty value with
    // a warning, not as an error.
    if (dl == 0 || fl == 0) {
        *written = 0;
        report(src_len, consumed, src_total);
        return VEXA_W_EMPTY_STR_CAST;
    }
    // The id has ten characters on the wire; a wider one would end up another id.
    auto id = static_cast<int64_t>(static_cast<int32_t>(bf->state));
    if (id < 0 || id > 2147483647) {
        return VEXA_E_OUT_OF_RANGE;
    }
    // The 12 are two colons and the ten id characters: a directory of 4 and a file name of 8
    // characters give 24 bytes.
    uint64_t n = dl + fl + 12;
    if (n > dst_size) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    char tail[16];
    // The id is right-aligned with leading blanks: 7 becomes nine blanks and a 7, while 2147483647
    // fills all ten places.
    snprintf(tail, sizeof(tail), "%10d", static_cast<int32_t>(id));
    auto* d = static_cast<char*>(dst);
    memcpy(d, bf->dir, dl);
    d[dl] = ':';
    memcpy(d + dl + 1, bf->file, fl);
    d[dl + 1 + fl] = ':';
    // Copies the ten id characters without the terminator of tail; the value on the wire ends at
    // n.
    memcpy(d + dl + 2 + fl, tail, 10);
    *written = n;
    report(src_len, consumed, src_total);
    return VEXA_W_SUCCESS;
}

// ---------------------------------------------------------------- composite

VEXA_C2D_DECL(vexa_ccls2dcls)
{
    // Classes ask for the room up front, so a buffer that is too small is reported before packing
    // starts.
    return obj_to(true, src, src_len, dst, dst_size, type, ctx, written, consumed, src_total);
}

// Records and both array kinds skip the early estimate check: a buffer smaller than est + 1024 is
// still tried and is reported as too small just when packing runs out of room.
VEXA_C2D_DECL(vexa_crec2drec)
{
    return obj_to(false, src, src_len, dst, dst_size, type, ctx, written, consumed, src_total);
}

VEXA_C2D_DECL(vexa_carr2darr)
{
    return obj_to(false, src, src_len, dst, dst_size, type, ctx, written, consumed, src_total);
}

VEXA_C2D_DECL(vexa_csarr2dsarr)
{
    return obj_to(false, src, src_len, dst, dst_size, type, ctx, written, consumed, src_total);
}

// BINARY class data of the target's type: only the value part goes on.
VEXA_C2D_DECL(vexa_cbin2dcls)
{
    const auto* s = static_cast<const uint8_t*>(src);
    uint64_t n = src_len > 0 ? static_cast<uint64_t>(src_len) : 0;
    uint8_t* desc = nullptr;
    uint32_t dl = 0;
    // A negative result is an error code passed straight on; 1 accepts the data as it is, and 2
    // needs the further test below.
    int32_t valid = vexa_is_valid_cls_data(s, n, type, &desc, &dl);
    if (valid < 0) {
        return valid;
    }
    bool ok = valid == 1;
    if (valid == 2 && ctx->cnvt_option == 1) {
        uint32_t pos = 0;
        // The adjustment has to succeed and also end exactly at the end of the descriptor; a pos
        // short of dl means bytes were left over, and the data is refused.
        ok = vexa_can_adjust_obj_data(s + 8, dl, &pos, type, ctx->app_code) == 1 && pos == dl;
    }
    if (valid != 1) {
        di_free(&vexa_mem_mgmt, desc);
    }
    // The data is 8 bytes of head, dl bytes of descriptor, then the value. The value must have at
    // least one byte: with dl 20, n has to be 29 or more.
    if (!ok || n <= 8u + dl) {
        return VEXA_CODE_CONVERT;
    }
    uint64_t value = n - 8 - dl;
    if (value > dst_size) {
        // Here need_len is the exact value length without reserve, because the value is copied as
        // it is and its size is known.
        ctx->need_len = static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
        return VEXA_W_BUF_NOT_ENOUGH;
    }
    memcpy(dst, s + 8 + dl, value);
    *written = value;
    report(src_len, consumed, src_total);
    return VEXA_W_SUCCESS;
}

}  // extern "C"
