// The object value wire form: values of an application object handle packed
// for the server (each scalar through the conversion matrix), the packed-length
// estimate, and server values unpacked into an object handle with shared
// (repeated) class values. The reader checks every read against the data it was
// given and follows the type tree, so its nesting is bounded by the tree's.
#include <string.h>

#include "vexa_cvt_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_obj_int.h"
#include "vexa_msg_codes.h"
#include "xq/cpu.h"
#include "xq/imem.h"
#include "xq/os_tls.h"

namespace {

bool
is_comp(const vexa_type_desc* t)
{
    return vexa_dtype_is_obj_low(t->dtype) != 0;
}

// Selects the width of the length in front of a value: codes 12 and 19 carry four bytes, other
// scalars two. Packing, the estimate and unpacking all ask here, so the three stay in step.
bool
is_lob(int32_t d)
{
    return d == 12 || d == 19;
}

// Decides the wire form of an index-by key: string codes travel as a 4-byte length and the text,
// any other code as a bare 4-byte integer. The codes with a 4-byte value length, 12 and 19, count
// as strings too.
bool
key_is_string(int32_t d)
{
    switch (d) {
    case 0:
    case 1:
    case 2:
    case 12:
    case 17:
    case 18:
    case 19:
        return true;
    default:
        return false;
    }
}

// The handle C type a composite field demands of its application value. A collection is a class
// here and so needs VSQL_C_CLASS. The -1 for other codes can match no entry, because an entry's
// ctype is unsigned 16-bit.
int32_t
cltn_kind_ctype(const vexa_type_desc* t)
{
    switch (t->dtype) {
    case VEXA_DT_ARRAY:
        return VSQL_C_ARRAY;
    case VEXA_DT_CLASS:
        return VSQL_C_CLASS;
    case VEXA_DT_RECORD:
        return VSQL_C_RECORD;
    case VEXA_DT_SARRAY:
        return VSQL_C_SARRAY;
    default:
        return -1;
    }
}

// The walk of a class's or record's fields next to its slots.
const vexa_field_rec*
first_field(const vexa_type_desc* t)
{
    if (t->comp == nullptr) {
        return nullptr;
    }
    if (t->dtype == VEXA_DT_RECORD) {
        return static_cast<const vexa_record_info*>(t->comp)->flds.first;
    }
    return static_cast<const vexa_cls_info*>(t->comp)->flds.first;
}

// ---------------------------------------------------------------- packing

struct Pack {
    uint8_t* out;
    // Size of the whole buffer counted from out, not the space left after the position.
    uint64_t room;
    // Points at the caller's own position, so writers built one after another for nested fields
    // all advance the same one.
    uint64_t* pos;
    vexa_zone_info* ctx;

    // Compares by subtraction because *pos + k could wrap for a huge k. With room 10 and *pos 8,
    // two bytes fit and three do not; a position already past room fits nothing.
    bool fits(uint64_t k) const { return *pos <= room && room - *pos >= k; }
    int32_t u8(uint8_t v)
    {
        if (!fits(1)) {
            return VEXA_W_BUF_NOT_ENOUGH;
        }
        out[(*pos)++] = v;
        return VEXA_W_SUCCESS;
    }
    int32_t u16(uint16_t v)
    {
        if (!fits(2)) {
            return VEXA_W_BUF_NOT_ENOUGH;
        }
        cpu_write_2bytes(out + *pos, v);
        *pos += 2;
        return VEXA_W_SUCCESS;
    }
    int32_t u32(uint32_t v)
    {
        if (!fits(4)) {
            return VEXA_W_BUF_NOT_ENOUGH;
        }
        cpu_write_4bytes(out + *pos, v);
        *pos += 4;
        return VEXA_W_SUCCESS;
    }
    int32_t bytes(const void* b, uint64_t n)
    {
        if (!fits(n)) {
            return VEXA_W_BUF_NOT_ENOUGH;
        }
        // An empty value may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (n > 0) {
            memcpy(out + *pos, b, n);
        }
        *pos += n;
        return VEXA_W_SUCCESS;
    }
};

// Leaves the enclosing function on any code but VEXA_W_SUCCESS, warnings included. Use it only
// where nothing has to be released first, and not on convert, whose other warnings still mean a
// usable value.
#define PK(x)                                                                                      \
    do {                                                                                           \
        int32_t rc_ = (x);                                                                         \
        if (rc_ != VEXA_W_SUCCESS) {                                                               \
            return rc_;                                                                            \
        }                                                                                          \
    } while (0)

int32_t pack_obj(Pack& p, const vhobj_t* obj);

// Application handles may hold one another: a handle inside itself would never
// end. The packing of one value nests on one thread, field by field; the depth
// sits in a key, so that a refused allocation is a return code.
os_tls_slot g_pack_depth;

// Counts one level of pack_obj for as long as it lives. The count cannot travel in Pack, since
// vexa_obj_fld_data_to_byte builds a fresh Pack for each field. The destructor takes the level
// back on every return path, so a failed packing does not leave the thread's count raised.
struct PackDepth {
    // depth_ has to stay declared before kept_: members are initialised in declaration order, and
    // the new depth is what gets stored.
    PackDepth() : depth_(g_pack_depth.get_int() + 1), kept_(g_pack_depth.set_int(depth_)) {}
    ~PackDepth()
    {
        if (kept_) {
            g_pack_depth.set_int(depth_ - 1);
        }
    }
    PackDepth(const PackDepth&) = delete;
    PackDepth& operator=(const PackDepth&) = delete;
    bool kept() const { return kept_; }
    // The outermost object has depth 1, so 256 nested levels pass and the 257th is refused.
    // calc_obj starts from 0 and refuses at 256, which is the same limit.
    bool too_deep() const { return depth_ > VEXA_OBJ_DEPTH; }

private:
    intptr_t depth_;
    bool kept_;
};

// Converts an application value after the current position into at most max
// bytes; written receives the length.
int32_t
convert(Pack& p, const vexa_type_desc* ft, uint16_t ctype, const void* data, int64_t len,
        uint64_t max, uint64_t* written)
{
    // REQUIRES a position no greater than room, or the subtraction wraps. pack_field ensures it by
    // writing its own bytes through the checked writer first.
    uint64_t left = p.room - *p.pos;
    if (left > max) {
        left = max;
    }
    uint64_t consumed = 0;
    uint64_t total = 0;
    *written = 0;
    int16_t c = static_cast<int16_t>(ctype);
    uint8_t terminate = p.ctx->terminate;
    // Text goes out by its length, without a terminator, so the context's terminate setting is
    // switched off for this one conversion. The context belongs to the caller and outlives the
    // field, so each way out below has to put the saved setting back.
    if (ctype == VSQL_C_CHAR) {
        c = VSQL_C_NCHAR;
        p.ctx->terminate = 0;
    }
    int32_t rc =
        vexa_ctype2dtype(data, len, c, p.out + *p.pos, left, ft, p.ctx, written, &consumed, &total);
    if ((rc == VEXA_E_STRING_TRUNCATED || rc == VEXA_E_BUFFER_NOT_ENOUGH ||
         rc == VEXA_W_BUF_NOT_ENOUGH) &&
        left < max) {
        // Cut by the room left, not by the value: convert aside to tell a value
        // that needs a bigger buffer from one that can never fit.
        uint64_t want = max;
        // Sizes the scratch block from the input where that stays below max: for max 65535 a
        // 100-byte value gets 464 bytes, while one of 20000 bytes gets the full 65535.
        if (len >= 0 && static_cast<uint64_t>(len) < max / 4 - 64) {
            want = static_cast<uint64_t>(len) * 4 + 64;
        }
        auto* tmp = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, want, __FILE__, __LINE__));
        if (tmp == nullptr) {
            p.ctx->terminate = terminate;
            return VEXA_E_OUT_OF_MEMORY;
        }
        uint64_t w2 = 0;
        int32_t rc2 = vexa_ctype2dtype(data, len, c, tmp, want, ft, p.ctx, &w2, &consumed, &total);
        di_free(&vexa_mem_mgmt, tmp);
        // A value that converts in the scratch block only lacked room, so the caller is told to
        // grow. Otherwise the first code stands, because growing would not help. The scratch
        // result itself is dropped either way.
        if (rc2 >= 0) {
            rc = VEXA_W_BUF_NOT_ENOUGH;
        }
    }
    p.ctx->terminate = terminate;
    // A successful conversion may still report more bytes than it was offered. Taking that length
    // would move the position past room, so it counts as a buffer that is too small.
    if (rc >= 0 && rc != VEXA_W_BUF_NOT_ENOUGH && *written > left) {
        return VEXA_W_BUF_NOT_ENOUGH;
    }
    return rc;
}

// Writes a zero byte, a flag byte, then the value. A 3-byte scalar with a 2-byte length takes 1 +
// 1 + 2 + 3 = 7 bytes; a NULL takes 2. Type 13 has no length: its flag byte is the value itself,
// with 2 standing for NULL. field_from reads the same layout back.
int32_t
pack_field(Pack& p, const vexa_type_desc* ft, const vexa_app_val* v)
{
    PK(p.u8(0));
    if (v == nullptr) {
        return p.u8(ft->dtype == 13 ? 2 : 0);
    }
    if (is_comp(ft)) {
        if (v->ctype != cltn_kind_ctype(ft)) {
            return VEXA_E_C_TYPE;
        }
        auto* nested = static_cast<const vhobj_t*>(v->data);
        // The pointer was supplied by the application, so a null, a handle that fails the object
        // check and an object without a type are all turned down before anything is read through
        // it.
        if (nested == nullptr || !vexa_hndl_valid(nested, VSQL_HANDLE_OBJECT) ||
            nested->type == nullptr) {
            return VEXA_E_C_TYPE;
        }
        PK(p.u8(1));
        return pack_obj(p, nested);
    }
    uint64_t w = 0;
    if (ft->dtype == 13) {
        // With one byte ensured here, left equals max in convert, so a type 13 value is never
        // converted a second time aside.
        if (!p.fits(1)) {
            return VEXA_W_BUF_NOT_ENOUGH;
        }
        int32_t rc = convert(p, ft, v->ctype, v->data, v->len, 1, &w);
        if (rc < 0 || rc == VEXA_W_BUF_NOT_ENOUGH) {
            return rc;
        }
        // An empty value goes as the NULL of its type.
        if (rc == VEXA_W_EMPTY_STR_CAST || w == 0) {
            p.out[*p.pos] = 2;
        }
        *p.pos += 1;
        return VEXA_W_SUCCESS;
    }
    // Flag and length go out before the value's size is known. Both places are remembered so that
    // the length can be filled in, or the flag turned back into NULL, after the conversion.
    uint64_t flag_at = *p.pos;
    PK(p.u8(1));
    uint64_t len_at = *p.pos;
    bool lob = is_lob(ft->dtype);
    PK(lob ? p.u32(0) : p.u16(0));
    int32_t rc = convert(p, ft, v->ctype, v->data, v->len, lob ? UINT32_MAX : UINT16_MAX, &w);
    // An empty string becomes NULL: the flag is cleared and the position set just behind it, which
    // drops the length bytes already written. The field then takes two bytes, as a NULL passed in
    // directly does.
    if (rc == VEXA_W_EMPTY_STR_CAST) {
        p.out[flag_at] = 0;
        *p.pos = flag_at + 1;
        return VEXA_W_SUCCESS;
    }
    if (rc < 0 || rc == VEXA_W_BUF_NOT_ENOUGH) {
        return rc;
    }
    if (lob) {
        cpu_write_4bytes(p.out + len_at, static_cast<uint32_t>(w));
    } else {
        cpu_write_2bytes(p.out + len_at, static_cast<uint16_t>(w));
    }
    *p.pos += w;
    return VEXA_W_SUCCESS;
}

// Goes through the exported field packer, which wraps the same buffer and position in a new Pack,
// so the position in p has moved on when this returns.
int32_t
field(Pack& p, const vexa_type_desc* ft, const vexa_app_val* v)
{
    return vexa_obj_fld_data_to_byte(p.out, p.room, ft, v, p.ctx, p.pos);
}

// Valid for application values (state 1) only, as the slot is cast to vexa_app_val. A missing slot
// array, an index past the end and an unset slot all give null, which is packed as NULL.
const vexa_app_val*
slot_val(const vhobj_t* obj, uint32_t i)
{
    return obj->slots != nullptr && i < obj->n_slots
               ? static_cast<const vexa_app_val*>(obj->slots[i])
               : nullptr;
}

int32_t
pack_fields(Pack& p, const vhobj_t* obj)
{
    const vexa_field_rec* f = first_field(obj->type);
    // Slots and fields advance together and the shorter of the two ends the walk.
    for (uint32_t i = 0; i < obj->n_slots && f != nullptr; i++, f = f->next) {
        PK(field(p, &f->type, slot_val(obj, i)));
    }
    return VEXA_W_SUCCESS;
}

int32_t
pack_elems(Pack& p, const vhobj_t* obj, const vexa_type_desc* et)
{
    for (uint32_t i = 0; i < obj->n_slots; i++) {
        PK(field(p, et, slot_val(obj, i)));
    }
    return VEXA_W_SUCCESS;
}

// Checks a key's C type against the described key type: string with string, integer with integer.
// It also rewrites VSQL_C_CHAR to VSQL_C_NCHAR in the node itself, although the object is const to
// the callers. Repeating that changes nothing, so the estimate and the packing may each run it.
int32_t
indtab_key_ok(vexa_indtab_node* nd, const vexa_type_desc* kt)
{
    if (nd->key_ctype == VSQL_C_CHAR) {
        nd->key_ctype = VSQL_C_NCHAR;
    }
    if (!vexa_indtab_valid_key_type(nd->key_ctype)) {
        return VEXA_E_C_TYPE;
    }
    if (key_is_string(kt->dtype) != (nd->key_ctype == VSQL_C_NCHAR)) {
        return VEXA_E_C_TYPE;
    }
    return VEXA_W_SUCCESS;
}

int32_t
pack_indtab(Pack& p, const vhobj_t* obj, const vexa_cltn_info* c)
{
    PK(p.u16(static_cast<uint16_t>(c->elem.dtype)));
    // Written ahead of the pairs and not patched later, so nodes.count has to equal the number of
    // linked nodes or the reader would lose its place.
    PK(p.u32(static_cast<uint32_t>(obj->nodes.count)));
    for (auto* nd = static_cast<vexa_indtab_node*>(obj->nodes.first); nd != nullptr;
         nd = nd->next) {
        PK(indtab_key_ok(nd, &c->key));
        if (key_is_string(c->key.dtype)) {
            int64_t k = nd->key_len;
            // A negative key length means NUL-terminated text; a null key then counts as empty.
            if (k < 0) {
                k = nd->key != nullptr ? static_cast<int64_t>(strlen(static_cast<char*>(nd->key)))
                                       : 0;
            }
            PK(p.u32(static_cast<uint32_t>(k)));
            PK(p.bytes(nd->key, static_cast<uint64_t>(k)));
        } else {
            // An integer key is held in the pointer variable itself, so it is converted and not
            // dereferenced. Its low 32 bits are sent: -1 goes as 0xFFFFFFFF, which read_indtab
            // turns back into -1.
            PK(p.u32(static_cast<uint32_t>(reinterpret_cast<intptr_t>(nd->key))));
        }
        vexa_app_val v{nd->val_ctype, nd->val, nd->val_len};
        // For the value a length of -1 means NULL, unlike the key, where a negative length asks
        // for strlen.
        PK(field(p, &c->elem, nd->val_len == -1 ? nullptr : &v));
    }
    return VEXA_W_SUCCESS;
}

// Reserves a zero length, packs the content and then fills the length in. The length counts from
// the value's first byte, its own four bytes included: a nested table with two NULL elements gives
// 1 + 4 + 2 + 2 + 4 + 2 * 2 = 17. An object without a type or composite part writes nothing.
int32_t
pack_obj(Pack& p, const vhobj_t* obj)
{
    PackDepth depth;
    if (!depth.kept()) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    if (depth.too_deep()) {
        return VEXA_E_OPERATION;
    }
    const vexa_type_desc* t = obj->type;
    if (t == nullptr || t->comp == nullptr) {
        return VEXA_W_SUCCESS;
    }
    uint64_t start = *p.pos;
    switch (t->dtype) {
    case VEXA_DT_CLASS: {
        // Zero marks a value written out in full. read_class takes any other byte as a reference
        // to an earlier value; packing never produces one.
        PK(p.u8(0));
        uint64_t len_at = *p.pos;
        PK(p.u32(0));
        const vexa_cltn_info* c = vexa_type_cltn(t);
        if (c == nullptr) {
            PK(pack_fields(p, obj));
        } else {
            PK(p.u16(c->kind));
            if (c->kind == VEXA_CLTN_VARRAY || c->kind == VEXA_CLTN_NESTED) {
                PK(p.u16(static_cast<uint16_t>(c->elem.dtype)));
                PK(p.u32(obj->n_slots));
                PK(pack_elems(p, obj, &c->elem));
            } else if (c->kind == VEXA_CLTN_INDEX_BY) {
                PK(pack_indtab(p, obj, c));
            }
        }
        cpu_write_4bytes(p.out + len_at, static_cast<uint32_t>(*p.pos - start));
        return VEXA_W_SUCCESS;
    }
    case VEXA_DT_RECORD:
        PK(p.u32(0));
        PK(pack_fields(p, obj));
        break;
    case VEXA_DT_ARRAY:
        PK(p.u32(0));
        PK(p.u32(obj->n_slots));
        // The reader skips the first of these three words and takes the other two as counts of
        // 4-byte entries before the elements. Zeros mean the elements follow at once.
        PK(p.u32(0));
        PK(p.u32(0));
        PK(p.u32(0));
        PK(pack_elems(p, obj, &static_cast<const vexa_array_info*>(t->comp)->elem));
        break;
    case VEXA_DT_SARRAY:
        PK(p.u32(0));
        PK(p.u32(obj->n_slots));
        PK(pack_elems(p, obj, &static_cast<const vexa_sarray_info*>(t->comp)->elem));
        break;
    default:
        return VEXA_W_SUCCESS;
    }
    // Shared by the three forms whose length is their first word. The class returns earlier
    // because its length sits one byte in, behind the marker.
    cpu_write_4bytes(p.out + start, static_cast<uint32_t>(*p.pos - start));
    return VEXA_W_SUCCESS;
}

// ---------------------------------------------------------------- estimate

int32_t calc_obj(const vhobj_t* obj, uint64_t* len, uint32_t depth);

// Mirrors pack_field without converting anything. Scalars are counted by their application length,
// so a value that grows in conversion makes the estimate too small; packing then reports
// VEXA_W_BUF_NOT_ENOUGH.
int32_t
calc_field(const vexa_type_desc* ft, const vexa_app_val* v, uint64_t* len, uint32_t depth)
{
    if (v == nullptr || ft->dtype == 13) {
        *len += 2;
        return VEXA_W_SUCCESS;
    }
    if (is_comp(ft)) {
        if (v->ctype != cltn_kind_ctype(ft)) {
            return VEXA_E_C_TYPE;
        }
        auto* nested = static_cast<const vhobj_t*>(v->data);
        if (nested == nullptr || !vexa_hndl_valid(nested, VSQL_HANDLE_OBJECT) ||
            nested->type == nullptr) {
            return VEXA_E_C_TYPE;
        }
        *len += 2;
        return calc_obj(nested, len, depth + 1);
    }
    uint64_t n = v->len > 0 ? static_cast<uint64_t>(v->len) : 0;
    // A negative length on non-null text means NUL-terminated. Any other negative length adds no
    // bytes beyond the header.
    if (v->len < 0 && v->data != nullptr && (v->ctype == VSQL_C_NCHAR || v->ctype == VSQL_C_CHAR)) {
        n = strlen(static_cast<const char*>(v->data));
    }
    *len += (is_lob(ft->dtype) ? 6 : 4) + n;
    return VEXA_W_SUCCESS;
}

// Adds to *len without resetting it, so the caller sets the starting value. The constants are the
// fixed parts pack_obj writes and must change with it: 5 for a class, 7 with a collection kind, 6
// more for element type and count, 4 for a record, 20 for an array, 8 for a static array.
int32_t
calc_obj(const vhobj_t* obj, uint64_t* len, uint32_t depth)
{
    if (depth >= VEXA_OBJ_DEPTH) {
        return VEXA_E_OPERATION;
    }
    const vexa_type_desc* t = obj->type;
    if (t == nullptr || t->comp == nullptr) {
        return VEXA_W_SUCCESS;
    }
    const vexa_type_desc* et = nullptr;
    switch (t->dtype) {
    case VEXA_DT_CLASS: {
        const vexa_cltn_info* c = vexa_type_cltn(t);
        if (c == nullptr) {
            *len += 5;
            const vexa_field_rec* f = first_field(t);
            for (uint32_t i = 0; i < obj->n_slots && f != nullptr; i++, f = f->next) {
                PK(calc_field(&f->type, slot_val(obj, i), len, depth));
            }
            return VEXA_W_SUCCESS;
        }
        *len += 7;
        if (c->kind == VEXA_CLTN_INDEX_BY) {
            *len += 6;
            for (auto* nd = static_cast<vexa_indtab_node*>(obj->nodes.first); nd != nullptr;
                 nd = nd->next) {
                PK(indtab_key_ok(nd, &c->key));
                if (key_is_string(c->key.dtype)) {
                    int64_t k = nd->key_len;
                    if (k < 0 && nd->key != nullptr) {
                        k = static_cast<int64_t>(strlen(static_cast<char*>(nd->key)));
                    }
                    *len += 4 + static_cast<uint64_t>(k < 0 ? 0 : k);
                } else {
                    *len += 4;
                }
                vexa_app_val v{nd->val_ctype, nd->val, nd->val_len};
                PK(calc_field(&c->elem, nd->val_len == -1 ? nullptr : &v, len, depth));
            }
            return VEXA_W_SUCCESS;
        }
        if (c->kind != VEXA_CLTN_VARRAY && c->kind != VEXA_CLTN_NESTED) {
            return VEXA_W_SUCCESS;
        }
        *len += 6;
        et = &c->elem;
        break;
    }
    case VEXA_DT_RECORD: {
        *len += 4;
        const vexa_field_rec* f = first_field(t);
        for (uint32_t i = 0; i < obj->n_slots && f != nullptr; i++, f = f->next) {
            PK(calc_field(&f->type, slot_val(obj, i), len, depth));
        }
        return VEXA_W_SUCCESS;
    }
    case VEXA_DT_ARRAY:
        *len += 20;
        et = &static_cast<const vexa_array_info*>(t->comp)->elem;
        break;
    case VEXA_DT_SARRAY:
        *len += 8;
        et = &static_cast<const vexa_sarray_info*>(t->comp)->elem;
        break;
    default:
        return VEXA_W_SUCCESS;
    }
    // Reached by varrays, nested tables, arrays and static arrays; classes with fields, records
    // and index-by tables have returned above.
    for (uint32_t i = 0; i < obj->n_slots; i++) {
        PK(calc_field(et, slot_val(obj, i), len, depth));
    }
    return VEXA_W_SUCCESS;
}

// ---------------------------------------------------------------- unpacking

struct Rd {
    const uint8_t* d;
    // End of the whole data, not of the current field: a nested value is checked against this same
    // end.
    uint64_t len;
    uint64_t pos;
    vexa_unpack_objs* tbl;

    // Subtracts where adding could wrap, so a huge length read from the data fails the test.
    bool has(uint64_t k) const { return pos <= len && len - pos >= k; }
    uint8_t u8() { return d[pos++]; }
    uint16_t u16()
    {
        uint16_t v = cpu_read_2bytes(d + pos);
        pos += 2;
        return v;
    }
    uint32_t u32()
    {
        uint32_t v = cpu_read_4bytes(d + pos);
        pos += 4;
        return v;
    }
};

// Returns from the enclosing function, so it fits only where nothing is waiting to be released.
// The loop in read_indtab calls has directly because it holds an unfinished entry.
#define NEED(r, k)                                                                                 \
    do {                                                                                           \
        if (!(r).has(k)) {                                                                         \
            return VEXA_E_COMM_MSG;                                                                \
        }                                                                                          \
    } while (0)

int32_t read_obj(Rd& r, vhobj_t* obj);

// One block: the record, then the copy of the value.
vexa_svr_val*
svr_copy(const uint8_t* b, uint64_t n)
{
    auto* sv = static_cast<vexa_svr_val*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_svr_val) + n, __FILE__, __LINE__));
    if (sv == nullptr) {
        return nullptr;
    }
    // The bytes start right behind the record. A zero-length value therefore still has a record
    // and a non-null data pointer, which keeps it apart from NULL, where the slot stays empty.
    sv->data = sv + 1;
    if (n > 0) {
        memcpy(sv->data, b, n);
    }
    sv->len = static_cast<int64_t>(n);
    return sv;
}

// Reads one field of type ft into *slot (left empty for NULL).
int32_t
field_from(Rd& r, vhobj_t* owner, const vexa_type_desc* ft, void** slot)
{
    NEED(r, 2);
    r.pos++;
    uint8_t flag = r.u8();
    if (ft->dtype == 13) {
        if (flag == 2) {
            return VEXA_W_SUCCESS;
        }
        // For type 13 the flag byte is itself the value, so that one byte is what gets copied.
        vexa_svr_val* sv = svr_copy(&flag, 1);
        if (sv == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        *slot = sv;
        return VEXA_W_SUCCESS;
    }
    if (flag == 0) {
        return VEXA_W_SUCCESS;
    }
    if (is_comp(ft)) {
        auto* nested = static_cast<vhobj_t*>(vexa_hndl_alloc(sizeof(vhobj_t), __FILE__, __LINE__));
        if (nested == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        vexa_init_obj(owner, 1, ft, nested, owner->state);
        // The slots have to exist before read_obj runs, since classes with fields, records and
        // static arrays are read straight into them.
        int32_t rc = vexa_gen_obj_val_fld(nested);
        if (rc == VEXA_W_SUCCESS) {
            rc = read_obj(r, nested);
        }
        // The nested object is in no slot yet, so nobody else would release it: first the values
        // read so far, then the record's set-up, then the handle. If it is a class it may still
        // stand in the number table, so an error has to end the whole unpacking, as each caller
        // here does by returning it.
        if (rc != VEXA_W_SUCCESS) {
            vexa_free_obj_val(nested);
            vexa_deinit_obj(nested);
            vexa_hndl_free(nested);
            return rc;
        }
        *slot = nested;
        return VEXA_W_SUCCESS;
    }
    uint64_t n = 0;
    if (is_lob(ft->dtype)) {
        NEED(r, 4);
        n = r.u32();
    } else {
        NEED(r, 2);
        n = r.u16();
    }
    NEED(r, n);
    vexa_svr_val* sv = svr_copy(r.d + r.pos, n);
    if (sv == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    r.pos += n;
    *slot = sv;
    return VEXA_W_SUCCESS;
}

// Passes the reader's own position and number table, so the bytes consumed and the values numbered
// inside the field carry over to what follows.
int32_t
read_field(Rd& r, vhobj_t* owner, const vexa_type_desc* ft, void** slot)
{
    return vexa_obj_fld_data_from_byte(r.d, r.len, owner, ft, r.tbl, slot, &r.pos);
}

// A reference to an earlier class or collection value: the values are shared.
int32_t
read_ref(Rd& r, vhobj_t* obj)
{
    NEED(r, 4);
    uint32_t k = r.u32();
    vexa_unpack_item* it = vexa_find_hash_item(r.tbl, static_cast<int32_t>(k));
    // Only a value already read, of a structurally equal type, can be shared:
    // anything else would have its slots read as values of another kind.
    if (it == nullptr || it->obj == obj || !vexa_type_is_same(it->obj->type, obj->type) ||
        it->obj->state != 2) {
        return VEXA_E_COMM_MSG;
    }
    return vexa_assign_obj_val(obj, it->obj);
}

// Room for n more slots, each at least min_bytes of the data still to read.
int32_t
grow_for(Rd& r, vhobj_t* obj, uint32_t n, uint64_t min_bytes)
{
    if (n > 0 && (r.len - r.pos) / min_bytes < n) {
        return VEXA_E_COMM_MSG;
    }
    return vexa_inc_obj_val_fld(obj, n);
}

// REQUIRES first + n slots to exist: grow_for has added them for the growing kinds, and the static
// array has compared its count.
int32_t
read_elems(Rd& r, vhobj_t* obj, const vexa_type_desc* et, uint32_t first, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        int32_t rc = read_field(r, obj, et, &obj->slots[first + i]);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
    }
    return VEXA_W_SUCCESS;
}

int32_t
read_indtab(Rd& r, vhobj_t* obj, const vexa_cltn_info* c)
{
    NEED(r, 6);
    // Steps over the element's type code; the elements are read by the described type.
    r.pos += 2;
    uint32_t n = r.u32();
    uint32_t first = obj->n_slots;
    // A pair is at least a 4-byte key and a 2-byte field.
    int32_t rc = grow_for(r, obj, n, 6);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    bool str = key_is_string(c->key.dtype);
    for (uint32_t i = 0; i < n; i++) {
        auto* e = static_cast<vexa_indtab_ent*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_indtab_ent), __FILE__, __LINE__));
        if (e == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        // Zeroed so that the error path can free the key whether or not it was allocated.
        memset(e, 0, sizeof(*e));
        rc = VEXA_W_SUCCESS;
        if (!r.has(4)) {
            rc = VEXA_E_COMM_MSG;
        } else if (str) {
            uint32_t k = r.u32();
            if (!r.has(k)) {
                rc = VEXA_E_COMM_MSG;
            } else {
                e->key = static_cast<char*>(
                    di_malloc(&vexa_mem_mgmt, static_cast<size_t>(k) + 1, __FILE__, __LINE__));
                if (e->key == nullptr) {
                    rc = VEXA_E_OUT_OF_MEMORY;
                } else {
                    memcpy(e->key, r.d + r.pos, k);
                    e->key[k] = '\0';
                    e->key_len = k;
                    r.pos += k;
                }
            }
        } else {
            // Through int32_t so that the sign survives the widening to 64 bits: 0xFFFFFFFF
            // becomes -1, not 4294967295.
            e->key_int = static_cast<int32_t>(r.u32());
            e->key_len = -1;
        }
        if (rc == VEXA_W_SUCCESS) {
            rc = read_field(r, obj, &c->elem, &e->val);
        }
        if (rc != VEXA_W_SUCCESS) {
            di_free(&vexa_mem_mgmt, e->key);
            di_free(&vexa_mem_mgmt, e);
            return rc;
        }
        // The entry is stored only once key and value are complete; until then the error path
        // above owns it.
        obj->slots[first + i] = e;
    }
    return VEXA_W_SUCCESS;
}

int32_t
read_class(Rd& r, vhobj_t* obj)
{
    auto* cls = static_cast<const vexa_cls_info*>(obj->type->comp);
    if (cls->kind == 6 || cls->kind == 7 || cls->kind == 8) {
        return VEXA_E_DATABASE_TYPE;
    }
    NEED(r, 1);
    if (r.u8() != 0) {
        return read_ref(r, obj);
    }
    // Numbered before its content is read, so an outer class gets 0 and the first class written
    // out in full inside it gets 1. Moving this behind the fields would shift the numbers and make
    // later references hit the wrong value. References, records and arrays take no number.
    int32_t rc = vexa_unpack_add_obj(r.tbl, obj);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    NEED(r, 4);
    // Steps over the value's length; the end of the value follows from its type and counts.
    r.pos += 4;
    const vexa_cltn_info* c = vexa_type_cltn(obj->type);
    if (c == nullptr) {
        const vexa_field_rec* f = cls->flds.first;
        for (uint32_t i = 0; i < obj->n_slots && f != nullptr; i++, f = f->next) {
            rc = read_field(r, obj, &f->type, &obj->slots[i]);
            if (rc != VEXA_W_SUCCESS) {
                return rc;
            }
        }
        return VEXA_W_SUCCESS;
    }
    NEED(r, 2);
    uint16_t kind = r.u16();
    // The slots are read and later released by the described kind: a value of
    // another kind would fill them with records of the wrong shape.
    if (kind != c->kind) {
        return VEXA_E_COMM_MSG;
    }
    if (kind == VEXA_CLTN_INDEX_BY) {
        return read_indtab(r, obj, c);
    }
    if (kind != VEXA_CLTN_VARRAY && kind != VEXA_CLTN_NESTED) {
        return VEXA_W_SUCCESS;
    }
    NEED(r, 6);
    r.pos += 2;
    uint32_t n = r.u32();
    // New elements go behind the slots the object already has.
    uint32_t first = obj->n_slots;
    rc = grow_for(r, obj, n, 2);
    return rc != VEXA_W_SUCCESS ? rc : read_elems(r, obj, &c->elem, first, n);
}

int32_t
read_obj(Rd& r, vhobj_t* obj)
{
    const vexa_type_desc* t = obj->type;
    if (t == nullptr || t->comp == nullptr) {
        return VEXA_W_SUCCESS;
    }
    switch (t->dtype) {
    case VEXA_DT_CLASS:
        return read_class(r, obj);
    case VEXA_DT_RECORD: {
        NEED(r, 4);
        r.pos += 4;
        auto* rec = static_cast<const vexa_record_info*>(t->comp);
        const vexa_field_rec* f = rec->flds.first;
        for (uint32_t i = 0; i < rec->n_fields && i < obj->n_slots && f != nullptr;
             i++, f = f->next) {
            int32_t rc = read_field(r, obj, &f->type, &obj->slots[i]);
            if (rc != VEXA_W_SUCCESS) {
                return rc;
            }
        }
        return VEXA_W_SUCCESS;
    }
    case VEXA_DT_ARRAY: {
        NEED(r, 20);
        r.pos += 4;
        uint32_t n = r.u32();
        r.pos += 4;
        uint64_t a = r.u32();
        uint64_t b = r.u32();
        // Both counts were widened to 64 bits, so the sum and the product cannot wrap: at most
        // about 2^35 is compared with the data left.
        NEED(r, (a + b) * 4);
        r.pos += (a + b) * 4;
        uint32_t first = obj->n_slots;
        int32_t rc = grow_for(r, obj, n, 2);
        return rc != VEXA_W_SUCCESS
                   ? rc
                   : read_elems(r, obj, &static_cast<const vexa_array_info*>(t->comp)->elem, first,
                                n);
    }
    case VEXA_DT_SARRAY: {
        NEED(r, 8);
        r.pos += 4;
        uint32_t n = r.u32();
        // A static array's slots are fixed by its type, so the count may not exceed them and no
        // slots are added. With a smaller count the remaining slots are not touched.
        if (n > obj->n_slots) {
            return VEXA_E_COMM_MSG;
        }
        return read_elems(r, obj, &static_cast<const vexa_sarray_info*>(t->comp)->elem, 0, n);
    }
    default:
        return VEXA_W_SUCCESS;
    }
}

}  // namespace

extern "C" {

int32_t
vexa_indtab_valid_key_type(int32_t ctype)
{
    return (ctype >= 0 && ctype <= 4) || (ctype >= 8 && ctype <= 11) ? 1 : 0;
}

// On failure *pos stays where packing stopped and the bytes before it are incomplete, so a caller
// that packs again has to set it back to the start of the value.
int32_t
vexa_comp_data_to_byte(uint8_t* out, uint64_t room, vexa_zone_info* ctx, const vhobj_t* obj,
                       uint64_t* pos)
{
    Pack p{out, room, pos, ctx};
    return pack_obj(p, obj);
}

int32_t
vexa_obj_fld_data_to_byte(uint8_t* out, uint64_t room, const vexa_type_desc* ft,
                          const vexa_app_val* entry, vexa_zone_info* ctx, uint64_t* pos)
{
    Pack p{out, room, pos, ctx};
    return pack_field(p, ft, entry);
}

int32_t
vexa_calc_comp_data_pack_len(const vhobj_t* obj, uint64_t* len)
{
    return calc_obj(obj, len, 0);
}

// Grows by doubling, 0 to 16 to 32. The table has to start zeroed: count and next_no then move
// together, and vexa_find_hash_item relies on that to use a number as an index. Growth moves the
// items, so a pointer to one must not be kept across a call.
int32_t
vexa_unpack_add_obj(vexa_unpack_objs* tbl, vhobj_t* obj)
{
    if (tbl->count == tbl->cap) {
        uint32_t ncap = tbl->cap == 0 ? 16 : tbl->cap * 2;
        auto* items = static_cast<vexa_unpack_item*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_unpack_item) * ncap, __FILE__, __LINE__));
        if (items == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        if (tbl->count > 0) {
            memcpy(items, tbl->items, sizeof(vexa_unpack_item) * tbl->count);
        }
        di_free(&vexa_mem_mgmt, tbl->items);
        tbl->items = items;
        tbl->cap = ncap;
    }
    tbl->items[tbl->count] = vexa_unpack_item{tbl->next_no, obj};
    tbl->count++;
    tbl->next_no++;
    return VEXA_W_SUCCESS;
}

vexa_unpack_item*
vexa_find_hash_item(vexa_unpack_objs* tbl, int32_t no)
{
    // Numbers are handed out densely from 0, so the number is the item's index.
    if (no < 0 || static_cast<uint32_t>(no) >= tbl->count) {
        return nullptr;
    }
    return &tbl->items[no];
}

int32_t
vexa_assign_obj_val(vhobj_t* obj, const vhobj_t* from)
{
    // Only an object without slots is grown; otherwise the smaller slot count limits what is taken
    // over.
    if (obj->n_slots == 0 && from->n_slots > 0) {
        int32_t rc = vexa_inc_obj_val_fld(obj, from->n_slots);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
    }
    uint32_t n = obj->n_slots < from->n_slots ? obj->n_slots : from->n_slots;
    for (uint32_t i = 0; i < n; i++) {
        obj->slots[i] = from->slots[i];
    }
    // The slots now point at from's values, which from goes on owning. The flag keeps them from
    // being released twice, and from must keep its values for as long as obj is read.
    obj->shared = 1;
    return VEXA_W_SUCCESS;
}

void
vexa_unpack_free_obj(vexa_unpack_objs* tbl)
{
    di_free(&vexa_mem_mgmt, tbl->items);
    tbl->items = nullptr;
    tbl->count = tbl->cap = 0;
}

int32_t
vexa_obj_fld_data_from_byte(const uint8_t* data, uint64_t len, vhobj_t* obj,
                            const vexa_type_desc* ft, vexa_unpack_objs* tbl, void** slot,
                            uint64_t* pos)
{
    Rd r{data, len, *pos, tbl};
    const int32_t rc = field_from(r, obj, ft, slot);
    *pos = r.pos;
    return rc;
}

int32_t
vexa_comp_data_from_byte(const uint8_t* data, uint64_t len, vhobj_t* obj)
{
    vexa_unpack_objs tbl{};
    Rd r{data, len, 0, &tbl};
    int32_t rc = read_obj(r, obj);
    // Runs on success and failure alike and releases only the table; the objects in it stay with
    // the slots that own them.
    vexa_unpack_free_obj(&tbl);
    return rc;
}

}  // extern "C"
