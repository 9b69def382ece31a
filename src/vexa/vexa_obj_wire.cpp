// Byte forms of composite types: the description the server sends (read), the
// one the client sends (written), the compact descriptor heading class data and
// the tests of class data against a described type. All integers little-endian.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_obj_int.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"
#include "xq/imem.h"

namespace {

// Bounded reader over one server description.
struct Rd {
    const uint8_t* d;
    uint32_t len;
    // Points at the caller's position, so nested reads all advance the same one and the caller
    // sees where reading stopped.
    uint32_t* pos;

    // Subtracting from len, after checking that *pos is not beyond it, avoids the wrap-around that
    // *pos + k could suffer. With len 10 and *pos 8, has(2) holds and has(4) does not.
    bool has(uint32_t k) const { return *pos <= len && len - *pos >= k; }
    // Neither u16 nor u32 tests bounds; a has call covering their bytes must come first, and one
    // such call may cover several reads.
    uint16_t u16()
    {
        uint16_t v = cpu_read_2bytes(d + *pos);
        *pos += 2;
        return v;
    }
    uint32_t u32()
    {
        uint32_t v = cpu_read_4bytes(d + *pos);
        *pos += 4;
        return v;
    }
};

// Declared early because the field and class readers below recurse into it.
int32_t unpack_at(Rd& r, vexa_type_desc* td, uint32_t depth);

// A u16 length, the bytes and the ignored words after them.
int32_t
read_name(Rd& r, char* name, uint32_t skip)
{
    if (!r.has(2)) {
        return VEXA_E_COMM_MSG;
    }
    uint16_t n = r.u16();
    // Both tests must precede the copy. The terminator goes after the last byte, so name needs
    // room for VEXA_OBJ_NAME_MAX + 1 bytes.
    if (n > VEXA_OBJ_NAME_MAX || !r.has(n)) {
        return VEXA_E_COMM_MSG;
    }
    memcpy(name, r.d + *r.pos, n);
    name[n] = '\0';
    *r.pos += n;
    // The skipped bytes are not interpreted, but they must be present; a description that ends
    // inside them is refused.
    if (!r.has(skip)) {
        return VEXA_E_COMM_MSG;
    }
    *r.pos += skip;
    return VEXA_W_SUCCESS;
}

int32_t
read_fields(Rd& r, vexa_field_lst* lst, uint32_t n, uint32_t depth)
{
    // The count comes from the input, yet cannot run far beyond it: the first field without enough
    // bytes left ends the loop with an error.
    for (uint32_t i = 0; i < n; i++) {
        vexa_field_rec* f = vexa_field_lst_add(lst);
        if (f == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        // The node is linked before it is read, so a field that fails halfway remains reachable
        // from the root and can be released with it.
        int32_t rc = unpack_at(r, &f->type, depth + 1);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
    }
    return VEXA_W_SUCCESS;
}

// Attaches the new part to td at once, so a later failure still leaves it reachable. Its contents
// are uninitialised, which is why each caller runs the matching init function before reading
// anything.
template <typename T>
T*
hang(vexa_type_desc* td)
{
    auto* p = static_cast<T*>(di_malloc(&vexa_mem_mgmt, sizeof(T), __FILE__, __LINE__));
    td->comp = p;
    return p;
}

int32_t
unpack_class(Rd& r, vexa_type_desc* td, uint32_t depth)
{
    auto* cls = hang<vexa_cls_info>(td);
    if (cls == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    vexa_init_class(cls);
    int32_t rc = read_name(r, cls->name, 0);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    // Covers four 4-byte words: schema_id, one that is read and dropped, kind and kind2.
    if (!r.has(16)) {
        return VEXA_E_COMM_MSG;
    }
    cls->schema_id = r.u32();
    (void)r.u32();
    cls->kind = static_cast<int32_t>(r.u32());
    cls->kind2 = static_cast<int32_t>(r.u32());
    if (cls->kind != VEXA_CLS_COLLECTION) {
        if (!r.has(2)) {
            return VEXA_E_COMM_MSG;
        }
        cls->n_fields = r.u16();
        return read_fields(r, &cls->flds, static_cast<uint32_t>(cls->n_fields), depth);
    }
    auto* c = static_cast<vexa_cltn_info*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_cltn_info), __FILE__, __LINE__));
    if (c == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    // Zeroing gives key and elem null comps before the part joins the tree, so releasing the class
    // after a short read finds nothing stray to follow.
    memset(c, 0, sizeof(*c));
    cls->cltn = c;
    // The fixed part of a collection is 4 + 4 + 2 + 2 + 4 = 16 bytes, checked once for the five
    // reads below.
    if (!r.has(16)) {
        return VEXA_E_COMM_MSG;
    }
    c->word1 = r.u32();
    c->word2 = r.u32();
    c->word3 = r.u16();
    c->kind = r.u16();
    c->limit = r.u32();
    // The key precedes the element in the input and is there only for this kind; reading it for
    // another kind would consume the element's description as the key.
    if (c->kind == VEXA_CLTN_INDEX_BY) {
        rc = unpack_at(r, &c->key, depth + 1);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
    }
    return unpack_at(r, &c->elem, depth + 1);
}

int32_t
unpack_at(Rd& r, vexa_type_desc* td, uint32_t depth)
{
    // Comes before every error return, so td can be handed to vexa_free_type_desc whatever
    // happens. It also drops any tree td held before without freeing it.
    memset(td, 0, sizeof(*td));
    // The root is at depth 0, so the deepest entry accepted is at VEXA_OBJ_DEPTH - 1.
    if (depth >= VEXA_OBJ_DEPTH) {
        return VEXA_E_COMM_MSG;
    }
    if (!r.has(4)) {
        return VEXA_E_COMM_MSG;
    }
    uint32_t start = *r.pos;
    td->dtype = static_cast<int32_t>(r.u32());
    switch (td->dtype) {
    case VEXA_DT_ARRAY: {
        auto* arr = hang<vexa_array_info>(td);
        if (arr == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        vexa_init_array(arr);
        int32_t rc = read_name(r, arr->name, 20);
        return rc != VEXA_W_SUCCESS ? rc : unpack_at(r, &arr->elem, depth + 1);
    }
    case VEXA_DT_CLASS:
        return unpack_class(r, td, depth);
    case VEXA_DT_RECORD: {
        auto* rec = hang<vexa_record_info>(td);
        if (rec == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        vexa_init_record(rec);
        int32_t rc = read_name(r, rec->name, 16);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
        if (!r.has(2)) {
            return VEXA_E_COMM_MSG;
        }
        rec->n_fields = r.u16();
        return read_fields(r, &rec->flds, rec->n_fields, depth);
    }
    case VEXA_DT_SARRAY: {
        auto* sarr = hang<vexa_sarray_info>(td);
        if (sarr == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        vexa_init_sarray(sarr);
        int32_t rc = read_name(r, sarr->name, 16);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
        if (!r.has(4)) {
            return VEXA_E_COMM_MSG;
        }
        sarr->count = r.u32();
        return unpack_at(r, &sarr->elem, depth + 1);
    }
    default:
        // The dtype is taken from the input, so an unknown one is refused before its other words
        // are read. No tree hangs on td at this point.
        if (!vexa_is_support_dtype(td->dtype)) {
            return VEXA_E_UNKNOWN_DATA_TYPE;
        }
        // The dtype word is already consumed; prec and scale complete a scalar entry of 4 + 8 = 12
        // bytes.
        if (!r.has(8)) {
            return VEXA_E_COMM_MSG;
        }
        td->prec = static_cast<int32_t>(r.u32());
        td->scale = static_cast<int32_t>(r.u32());
        *r.pos = start + 12;
        return VEXA_W_SUCCESS;
    }
}

// Client form into a byte sink: W has u16, u32 and bytes; out may be null to count.
struct Out {
    uint8_t* p;
    // Grows by the same amount whether or not p is null, so a counting pass gives the exact size a
    // writing pass needs. Nothing here checks the size of the buffer behind p.
    uint32_t n = 0;

    void u16(uint16_t v)
    {
        if (p != nullptr) {
            cpu_write_2bytes(p + n, v);
        }
        n += 2;
    }
    void u32(uint32_t v)
    {
        if (p != nullptr) {
            cpu_write_4bytes(p + n, v);
        }
        n += 4;
    }
    void u8(uint8_t v)
    {
        if (p != nullptr) {
            p[n] = v;
        }
        n += 1;
    }
    void bytes(const void* b, uint32_t k)
    {
        if (p != nullptr && k != 0) {
            memcpy(p + n, b, k);
        }
        n += k;
    }
};

void
pack_name(Out& o, const char* name)
{
    // The length is capped at VEXA_OBJ_NAME_MAX and the terminator is not sent: a name "AB" takes
    // 2 + 2 = 4 bytes.
    auto n = static_cast<uint16_t>(strnlen(name, VEXA_OBJ_NAME_MAX));
    o.u16(n);
    o.bytes(name, n);
}

void
pack_to(Out& o, int16_t msg_ver, const vexa_type_desc* td)
{
    // A nested composite without its tree also takes this path and goes out as three plain words.
    if (!vexa_dtype_is_obj_low(td->dtype) || td->comp == nullptr) {
        int32_t prec = td->prec;
        int32_t scale = td->scale;
        // Servers before message version 2 know no FLOAT-style DEC.
        if (msg_ver < 2 && td->dtype == 9 && td->scale == 129) {
            // Only the values sent change, not the descriptor: prec 38 with scale 129 goes out as
            // 20 and 0.
            prec = 20;
            scale = 0;
        }
        o.u32(static_cast<uint32_t>(td->dtype));
        o.u32(static_cast<uint32_t>(prec));
        o.u32(static_cast<uint32_t>(scale));
        return;
    }
    o.u32(static_cast<uint32_t>(td->dtype));
    switch (td->dtype) {
    case VEXA_DT_ARRAY: {
        auto* arr = static_cast<const vexa_array_info*>(td->comp);
        pack_name(o, arr->name);
        // Twelve bytes follow the name here, whereas the server's form has twenty. The two forms
        // are not interchangeable, so this output cannot be read back with vexa_type_unpack.
        o.u32(0);
        o.u32(0);
        o.u32(0);
        pack_to(o, msg_ver, &arr->elem);
        return;
    }
    case VEXA_DT_CLASS: {
        auto* cls = static_cast<const vexa_cls_info*>(td->comp);
        pack_name(o, cls->name);
        o.u32(static_cast<uint32_t>(cls->kind));
        o.u32(static_cast<uint32_t>(cls->kind2));
        // A class goes out without its fields or element type. Named "PT" it takes 4 + 4 + 8 = 16
        // bytes, and a collection of that name adds 10 to make 26.
        if (cls->kind == VEXA_CLS_COLLECTION && cls->cltn != nullptr) {
            o.u32(cls->cltn->word1);
            o.u32(cls->cltn->word2);
            o.u16(cls->cltn->word3);
        }
        return;
    }
    case VEXA_DT_RECORD: {
        auto* rec = static_cast<const vexa_record_info*>(td->comp);
        pack_name(o, rec->name);
        o.u32(0);
        o.u32(0);
        o.u16(rec->n_fields);
        const vexa_field_rec* f = rec->flds.first;
        for (uint32_t i = 0; i < rec->n_fields && f != nullptr; i++, f = f->next) {
            pack_to(o, msg_ver, &f->type);
        }
        return;
    }
    // Whatever composite kind is left is read as an SARRAY, so a new kind needs a case of its own
    // above.
    default: {
        auto* sarr = static_cast<const vexa_sarray_info*>(td->comp);
        pack_name(o, sarr->name);
        o.u32(0);
        o.u32(0);
        o.u32(sarr->count);
        pack_to(o, msg_ver, &sarr->elem);
        return;
    }
    }
}

void compact_to(Out& o, const vexa_type_desc* td);

// The count written is that of the linked nodes, not the declared n_fields, so it agrees with the
// entries that follow. adjust_fields expects the same count.
void
compact_fields(Out& o, const vexa_field_lst* lst)
{
    o.u16(static_cast<uint16_t>(lst->count));
    for (const vexa_field_rec* f = lst->first; f != nullptr; f = f->next) {
        compact_to(o, &f->type);
    }
}

// The layout must stay in step with adjust, which walks the same order. A scalar takes 6 bytes, so
// a record of two scalars takes 2 + 2 + 12 = 16.
void
compact_to(Out& o, const vexa_type_desc* td)
{
    int32_t code = vexa_obj_code(td);
    if (!vexa_dtype_is_obj_low(code) || td->comp == nullptr) {
        // A BLOB that has no class tree is written as this fixed triple; its own prec and scale
        // are not used.
        if (td->dtype == VEXA_DT_BLOB) {
            o.u16(12);
            o.u16(0);
            o.u16(0);
            return;
        }
        int32_t l = td->prec;
        if (td->dtype >= 0 && td->dtype <= 2 && (td->scale == 7 || td->scale == 8)) {
            l = vexa_type_char_len(td);
        }
        o.u16(static_cast<uint16_t>(td->dtype));
        o.u16(static_cast<uint16_t>(l));
        o.u16(static_cast<uint16_t>(td->scale));
        return;
    }
    switch (code) {
    case VEXA_DT_ARRAY:
        o.u16(VEXA_DT_ARRAY);
        compact_to(o, &static_cast<const vexa_array_info*>(td->comp)->elem);
        return;
    case VEXA_DT_CLASS: {
        auto* cls = static_cast<const vexa_cls_info*>(td->comp);
        o.u16(VEXA_DT_CLASS);
        if (cls->kind == VEXA_CLS_COLLECTION && cls->cltn != nullptr) {
            // The byte after the code separates collections (1) from classes with fields (0). With
            // scalar key and element, an index-by collection takes 2 + 1 + 2 + 4 + 6 + 6 = 21
            // bytes.
            o.u8(1);
            o.u16(cls->cltn->kind);
            o.u32(cls->cltn->limit);
            if (cls->cltn->kind == VEXA_CLTN_INDEX_BY) {
                compact_to(o, &cls->cltn->key);
            }
            compact_to(o, &cls->cltn->elem);
            return;
        }
        o.u8(0);
        compact_fields(o, &cls->flds);
        return;
    }
    case VEXA_DT_RECORD:
        o.u16(VEXA_DT_RECORD);
        compact_fields(o, &static_cast<const vexa_record_info*>(td->comp)->flds);
        return;
    default: {
        auto* sarr = static_cast<const vexa_sarray_info*>(td->comp);
        o.u16(VEXA_DT_SARRAY);
        o.u32(sarr->count);
        compact_to(o, &sarr->elem);
        return;
    }
    }
}

// Bounded walk of a stored compact descriptor against an expected type.
struct Adj {
    const uint8_t* d;
    uint32_t len;
    uint32_t* pos;
    int32_t code;

    bool has(uint32_t k) const { return *pos <= len && len - *pos >= k; }
    // This test and its two siblings check the bounds themselves and advance only on a match, so
    // after a failure the position still rests on the value that differed.
    bool u16_is(uint32_t v)
    {
        if (!has(2) || cpu_read_2bytes(d + *pos) != v) {
            return false;
        }
        *pos += 2;
        return true;
    }
    bool u32_is(uint32_t v)
    {
        if (!has(4) || cpu_read_4bytes(d + *pos) != v) {
            return false;
        }
        *pos += 4;
        return true;
    }
    bool u8_is(uint8_t v)
    {
        if (!has(1) || d[*pos] != v) {
            return false;
        }
        *pos += 1;
        return true;
    }
};

bool adjust(Adj& a, const vexa_type_desc* t, uint32_t depth);

bool
adjust_fields(Adj& a, const vexa_field_lst* lst, uint32_t depth)
{
    if (!a.u16_is(static_cast<uint16_t>(lst->count))) {
        return false;
    }
    for (const vexa_field_rec* f = lst->first; f != nullptr; f = f->next) {
        if (!adjust(a, &f->type, depth + 1)) {
            return false;
        }
    }
    return true;
}

// Compares one 6-byte entry of type, length and scale, and steps over it only if all of it fits
// the expected type.
bool
adjust_scalar(Adj& a, const vexa_type_desc* t)
{
    if (!a.has(6)) {
        return false;
    }
    uint16_t st = cpu_read_2bytes(a.d + *a.pos);
    uint16_t sl = cpu_read_2bytes(a.d + *a.pos + 2);
    uint16_t ss = cpu_read_2bytes(a.d + *a.pos + 4);
    bool ok;
    if (t->dtype != 2) {
        ok = st == static_cast<uint16_t>(t->dtype) && sl == static_cast<uint16_t>(t->prec) &&
             ss == static_cast<uint16_t>(t->scale);
    } else if (t->scale == 7) {
        // With scale 7 the stored entry must have type 2, the same length and scale 0.
        ok = st == 2 && sl == static_cast<uint16_t>(t->prec) && ss == 0;
    } else if (t->scale == 8) {
        // With scale 8 the stored type must be 0 or 1; the length still has to be equal and the
        // stored scale 0.
        ok = (st == 0 || st == 1) && sl == static_cast<uint16_t>(t->prec) && ss == 0;
    } else {
        int64_t factor = a.code == 1 ? 4 : 2;
        // Dividing first keeps the product within 32767. With factor 4, prec 100 expects 400 and
        // prec 8190 expects 32760, while 8191 and above expect 32767.
        int64_t want = t->prec >= 32767 / factor ? 32767 : static_cast<int64_t>(t->prec) * factor;
        ok = sl == static_cast<uint16_t>(want) && ss == static_cast<uint16_t>(t->scale);
    }
    if (ok) {
        *a.pos += 6;
    }
    return ok;
}

// Follows the expected type and tests the stored bytes against it at each step, stopping at the
// first difference. The depth test bounds the recursion by the type tree, not by the stored data.
bool
adjust(Adj& a, const vexa_type_desc* t, uint32_t depth)
{
    if (depth >= VEXA_OBJ_DEPTH) {
        return false;
    }
    int32_t code = vexa_obj_code(t);
    // A composite without a tree is compared as a scalar, just as compact_to writes it.
    if (!vexa_dtype_is_obj_low(code) || t->comp == nullptr) {
        return adjust_scalar(a, t);
    }
    switch (code) {
    case VEXA_DT_ARRAY:
        return a.u16_is(VEXA_DT_ARRAY) &&
               adjust(a, &static_cast<const vexa_array_info*>(t->comp)->elem, depth + 1);
    case VEXA_DT_CLASS: {
        auto* cls = static_cast<const vexa_cls_info*>(t->comp);
        if (!a.u16_is(VEXA_DT_CLASS)) {
            return false;
        }
        if (cls->kind == VEXA_CLS_COLLECTION && cls->cltn != nullptr) {
            const vexa_cltn_info* c = cls->cltn;
            if (!a.u8_is(1) || !a.u16_is(c->kind) || !a.u32_is(c->limit)) {
                return false;
            }
            if (c->kind == VEXA_CLTN_INDEX_BY && !adjust(a, &c->key, depth + 1)) {
                return false;
            }
            return adjust(a, &c->elem, depth + 1);
        }
        return a.u8_is(0) && adjust_fields(a, &cls->flds, depth);
    }
    case VEXA_DT_RECORD:
        return a.u16_is(VEXA_DT_RECORD) &&
               adjust_fields(a, &static_cast<const vexa_record_info*>(t->comp)->flds, depth);
    default: {
        auto* sarr = static_cast<const vexa_sarray_info*>(t->comp);
        return a.u16_is(VEXA_DT_SARRAY) && a.u32_is(sarr->count) &&
               adjust(a, &sarr->elem, depth + 1);
    }
    }
}

}  // namespace

extern "C" {

// Starts at *pos and leaves it after the description. On an error td may hold a partly built tree,
// which the caller still has to release with vexa_free_type_desc.
int32_t
vexa_type_unpack(const uint8_t* data, uint32_t len, uint32_t* pos, vexa_type_desc* td)
{
    Rd r{data, len, pos};
    return unpack_at(r, td, 0);
}

// With out null it only counts. A writing call needs a buffer of at least that count, obtained
// with the same msg_ver and type.
uint32_t
vexa_type_pack_bytes(int16_t msg_ver, const vexa_type_desc* td, uint8_t* out)
{
    Out o{out};
    pack_to(o, msg_ver, td);
    return o.n;
}

uint32_t
vexa_type_pack(vhcon_t* con, msgbuf* buf, const vexa_type_desc* td)
{
    // A composite type without its tree cannot be described: nothing is written.
    if (vexa_dtype_is_obj_low(td->dtype) && td->comp == nullptr) {
        return 0;
    }
    auto ver = static_cast<int16_t>(con->msg_ver);
    // The first pass only measures. Up to 64 bytes then go through the stack buffer and larger
    // descriptions through a heap block that is freed after the write.
    uint32_t n = vexa_type_pack_bytes(ver, td, nullptr);
    if (n <= 64) {
        uint8_t local[64];
        vexa_type_pack_bytes(ver, td, local);
        msgbuf_write(buf, local, n);
        return n;
    }
    auto* tmp = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, n, __FILE__, __LINE__));
    if (tmp == nullptr) {
        // The return value 0 also stands for a type without its tree, so this status is what tells
        // a failed allocation apart.
        buf->status = VEXA_E_OUT_OF_MEMORY;
        return 0;
    }
    vexa_type_pack_bytes(ver, td, tmp);
    msgbuf_write(buf, tmp, n);
    di_free(&vexa_mem_mgmt, tmp);
    return n;
}

uint32_t
vexa_calc_type_desc_len(const vexa_type_desc* type)
{
    Out o{nullptr};
    compact_to(o, type);
    return o.n;
}

uint32_t
vexa_get_type_desc(const vexa_type_desc* type, uint8_t* out)
{
    Out o{out};
    compact_to(o, type);
    return o.n;
}

// Returns 1 when the data carries exactly this type's descriptor, 2 when mark and length fit but
// the bytes differ, 0 when they do not fit, or an error code. With 0 or 2 *desc is a new block
// that the caller owns; with 1 it points into data and must not be freed.
int32_t
vexa_is_valid_cls_data(const uint8_t* data, uint64_t len, const vexa_type_desc* type,
                       uint8_t** desc, uint32_t* desc_len)
{
    uint32_t l = vexa_calc_type_desc_len(type);
    *desc = nullptr;
    *desc_len = l;
    auto* mine = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, l, __FILE__, __LINE__));
    if (mine == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    vexa_get_type_desc(type, mine);
    *desc = mine;
    // The length test comes before the two header reads and also demands at least one byte after
    // the descriptor: for l = 16, len must be 25 or more.
    if (data == nullptr || len <= static_cast<uint64_t>(l) + 8 ||
        cpu_read_4bytes(data) != VEXA_CLS_DATA_MARK || cpu_read_4bytes(data + 4) != l) {
        return 0;
    }
    if (memcmp(data + 8, mine, l) != 0) {
        return 2;
    }
    // The stored descriptor equals the built one, so the block is dropped and *desc is redirected
    // into data, valid only as long as data is.
    di_free(&vexa_mem_mgmt, mine);
    *desc = const_cast<uint8_t*>(data + 8);
    return 1;
}

// On success *pos is just past the matched descriptor, and bytes beyond it are not examined. On
// failure it stays where the mismatch was found, so a caller that wants to retry must save it
// first.
int32_t
vexa_can_adjust_obj_data(const uint8_t* desc, uint32_t desc_len, uint32_t* pos,
                         const vexa_type_desc* type, int32_t local_code)
{
    Adj a{desc, desc_len, pos, local_code};
    return adjust(a, type, 0) ? 1 : 0;
}

}  // extern "C"
