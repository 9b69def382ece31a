// Server composite and BFILE values into the application's handles: the
// application's variable holds an object or BFILE handle, and the value is loaded
// into that handle instead of into a buffer.
#include <string.h>

#include "vexa_d2c_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_obj_int.h"
#include "vexa_msg_codes.h"
#include "xq/imem.h"
#include "xq/utl.h"

namespace {

// dst is the address of the application's variable, so the handle is copied out of it rather than
// cast from it. The result is null for a null address, an empty variable, a handle that fails
// validation or an object without a type, and callers answer all four with VEXA_E_DATA_BUFFER.
vhobj_t*
handle_in(const void* dst)
{
    if (dst == nullptr) {
        return nullptr;
    }
    vhobj_t* obj = nullptr;
    memcpy(&obj, dst, sizeof(obj));
    if (obj == nullptr || !vexa_hndl_valid(obj, VSQL_HANDLE_OBJECT) || obj->type == nullptr) {
        return nullptr;
    }
    return obj;
}

// Clears the handle, marks it as holding a server value and reads data into it;
// a failure leaves it cleared.
int32_t
load(vhobj_t* obj, const uint8_t* data, uint64_t len, int32_t side, bool keep_side)
{
    // Clearing comes first because side and state are set afterwards and must survive for the
    // decoding below.
    vexa_clear_obj_val(obj);
    if (keep_side) {
        obj->svr_side = side;
    }
    obj->state = 2;
    int32_t rc = VEXA_W_SUCCESS;
    // The slots are generated once per handle; later loads into the same object find n_slots set
    // and go straight to decoding.
    if (obj->n_slots == 0) {
        rc = vexa_gen_obj_val_fld(obj);
    }
    if (rc == VEXA_W_SUCCESS) {
        rc = vexa_comp_data_from_byte(data, len, obj);
    }
    if (rc != VEXA_W_SUCCESS) {
        vexa_clear_obj_val(obj);
        // Negative codes pass through, and any other code that is not success becomes
        // VEXA_E_COMM_MSG.
        return rc < 0 ? rc : VEXA_E_COMM_MSG;
    }
    return VEXA_W_SUCCESS;
}

int32_t
pass(bool keep_side, const void* src, int32_t src_len, const vexa_type_desc* type, void* dst,
     vexa_zone_info* ctx, int32_t* consumed, int64_t* written, int64_t* full_len)
{
    vhobj_t* obj = handle_in(dst);
    // The type has to match before load runs, because load clears the object; a mismatch thus
    // leaves the old value in place.
    if (obj == nullptr || !vexa_type_is_same(obj->type, type)) {
        return VEXA_E_DATA_BUFFER;
    }
    int32_t rc = load(obj, static_cast<const uint8_t*>(src), src_len < 0 ? 0 : src_len,
                      ctx->svr_side, keep_side);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    *consumed = src_len;
    *written = 8;
    *full_len = 8;
    return VEXA_W_SUCCESS;
}

// 1 when the text's directory or file name is too long for the handle's names.
bool
names_cut(const char* text, uint32_t len)
{
    // The text is counted, not terminated, so both searches are bounded by the remaining length.
    const char* colon = static_cast<const char*>(memchr(text, ':', len));
    if (colon == nullptr) {
        return false;
    }
    auto dl = static_cast<uint32_t>(colon - text);
    if (dl > 128) {
        return true;
    }
    const char* rest = colon + 1;
    uint32_t left = len - dl - 1;
    // The file name ends at the second colon or, without one, at the end of the text. For
    // DOCS:a.txt:7 with len 12, dl is 4, left is 7 and fl is 5, so nothing is cut.
    const char* second = static_cast<const char*>(memchr(rest, ':', left));
    uint32_t fl = second != nullptr ? static_cast<uint32_t>(second - rest) : left;
    return fl > 256;
}

}  // namespace

extern "C" {

// The one member that keeps the server's side on the handle; records and both kinds of arrays pass
// false.
VEXA_D2C_DECL(vexa_dcls2ccls)
{
    (void)dst_size;
    return pass(true, src, src_len, type, dst, ctx, consumed, written, full_len);
}

VEXA_D2C_DECL(vexa_drec2crec)
{
    (void)dst_size;
    return pass(false, src, src_len, type, dst, ctx, consumed, written, full_len);
}

VEXA_D2C_DECL(vexa_darr2carr)
{
    (void)dst_size;
    return pass(false, src, src_len, type, dst, ctx, consumed, written, full_len);
}

VEXA_D2C_DECL(vexa_dsarr2csarr)
{
    (void)dst_size;
    return pass(false, src, src_len, type, dst, ctx, consumed, written, full_len);
}

// A BLOB holding class data of the handle's own type.
VEXA_D2C_DECL(vexa_dblob2ccls)
{
    (void)dst_size;
    (void)type;
    vhobj_t* obj = handle_in(dst);
    if (obj == nullptr) {
        return VEXA_E_DATA_BUFFER;
    }
    const auto* s = static_cast<const uint8_t*>(src);
    uint64_t n = src_len > 0 ? static_cast<uint64_t>(src_len) : 0;
    uint8_t* desc = nullptr;
    uint32_t dl = 0;
    // The data is checked against the handle's own type, since the column's type describes a BLOB.
    // On success dl holds the descriptor length used to find the value.
    int32_t valid = vexa_is_valid_cls_data(s, n, obj->type, &desc, &dl);
    // Only 1 counts as valid. Negative results are returned as they are, others become
    // VEXA_E_DATA_BUFFER, and the handle keeps its old value.
    if (valid != 1) {
        di_free(&vexa_mem_mgmt, desc);
        return valid < 0 ? valid : VEXA_E_DATA_BUFFER;
    }
    // The value starts after 8 bytes and the descriptor: with n 100 and dl 20 it begins at byte 28
    // and is 72 bytes long. The subtraction is unsigned, so n must be at least 8 + dl.
    int32_t rc = load(obj, s + 8 + dl, n - 8 - dl, ctx->svr_side, false);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    *consumed = src_len;
    *written = 8;
    *full_len = 8;
    return VEXA_W_SUCCESS;
}

// A BFILE value into the BFILE handle the variable holds. Names too long for the
// handle stay empty, as stored values expect, and the cut is reported.
VEXA_D2C_DECL(vexa_dbfile2cbfile)
{
    (void)dst_size;
    (void)type;
    vhbfile_t* bf = nullptr;
    if (dst != nullptr) {
        memcpy(&bf, dst, sizeof(bf));
    }
    if (bf == nullptr || !vexa_hndl_valid(bf, VSQL_HANDLE_BFILE)) {
        return VEXA_E_DATA_BUFFER;
    }
    const char* text = static_cast<const char*>(src);
    uint32_t len = src_len > 0 ? static_cast<uint32_t>(src_len) : 0;
    int32_t id = 0;
    // Side, names and state are overwritten in place, without clearing the handle first.
    bf->svr_side = ctx->svr_side;
    utl_get_bfile_info(text, len, bf->dir, bf->file, &id);
    bf->state = static_cast<uint32_t>(id);
    *consumed = src_len;
    *written = 8;
    *full_len = 8;
    // The cut is a warning: the handle and the lengths are already set when it is returned. The
    // test on len keeps names_cut from searching an empty or null text.
    return len > 0 && names_cut(text, len) ? VEXA_W_STR_TRUNCATED : VEXA_W_SUCCESS;
}

VEXA_D2C_EX_DECL(vexa_dbfile2cbfile_ex)
{
    // An empty run is accepted even without column data.
    if (count != 0 && (col->data == nullptr || col->data->values == nullptr)) {
        return VEXA_E_CONVERT_FAILURE;
    }
    for (uint32_t i = 0; i < count; i++) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        bdta3_colstr cs;
        memcpy(&cs,
               static_cast<const uint8_t*>(col->data->values) +
                   static_cast<size_t>(vexa_d2c_phys_row(col, r)) * BDTA3_STR_CELL,
               sizeof(cs));
        // With no data buffer dst is null, and the single-value member then answers
        // VEXA_E_DATA_BUFFER, so the row is recorded as an error.
        void* dst =
            fill->data != nullptr ? static_cast<char*>(fill->data) + fill->elem_size * i : nullptr;
        int32_t cons = 0;
        int64_t w = 0;
        int64_t full = 0;
        // Rows share the single-value member, so every element of the fill buffer must already
        // hold a BFILE handle.
        int32_t rc = vexa_dbfile2cbfile(cs.data, cs.len < 0 ? 0 : cs.len, type, dst,
                                        fill->elem_size, ctx, &cons, &w, &full);
        // Warnings are recorded too, but only a negative code skips the row; after a cut name the
        // lengths are still written.
        if (rc != VEXA_W_SUCCESS) {
            vexa_set_err_info_code(err, rc, i);
            if (rc < 0) {
                continue;
            }
        }
        vexa_set_ind_oct_len_ex(full, w, fill->ind, fill->oct_len, fill->written, i);
        if (consumed != nullptr) {
            // The stripped blanks count as consumed although they are not passed on to the
            // conversion.
            consumed[i] = cons + (cs.n_blanks > 0 ? cs.n_blanks : 0);
        }
        if (written != nullptr) {
            written[i] = w;
        }
    }
    return VEXA_W_SUCCESS;
}

}  // extern "C"
