// The body of a table-description answer decoded into a table descriptor. Every
// count and length comes from the server and is checked against the body first.
#include <string.h>

#include "fldr_int.h"
#include "xq/bdta3.h"

namespace {

// A reader over the body: a read that does not fit leaves ok false and
// returns 0, so one test after a group of reads is enough.
struct BodyReader {
    const uint8_t* p;
    uint32_t len;
    uint32_t pos = 0;
    bool ok = true;

    // The subtraction cannot wrap, because pos starts within len and take moves it only after this
    // test. Comparing n with what is left also keeps a huge n from overflowing: with len 10 and
    // pos 8, n = 0xFFFFFFFF is refused, since only 2 bytes remain.
    bool has(uint32_t n) const { return ok && n <= len - pos; }
    bool more() const { return ok && pos < len; }
    const uint8_t* take(uint32_t n)
    {
        // A failed take leaves pos where it was, and since has tests ok first, every later read
        // fails too.
        if (!has(n)) {
            ok = false;
            return nullptr;
        }
        const uint8_t* at = p + pos;
        pos += n;
        return at;
    }
    // Assembles the bytes low end first, whatever the host's byte order: 34 12 gives 0x34 | 0x12
    // << 8 = 0x1234. n must not exceed 8, or the shift would pass the width of v.
    uint64_t le(uint32_t n)
    {
        const uint8_t* at = take(n);
        uint64_t v = 0;
        for (uint32_t i = 0; at != nullptr && i < n; i++) {
            v |= static_cast<uint64_t>(at[i]) << (8 * i);
        }
        return v;
    }
    uint8_t u8() { return static_cast<uint8_t>(le(1)); }
    uint16_t u16() { return static_cast<uint16_t>(le(2)); }
    uint32_t u32() { return static_cast<uint32_t>(le(4)); }
    int64_t i64() { return static_cast<int64_t>(le(8)); }
};

constexpr int32_t kBadBody = -65038;

int32_t
bad_body(fldr_inst* inst)
{
    fldr_inst_add_diag(inst, kBadBody, nullptr);
    fldr_print_err(inst, kBadBody, nullptr, 0);
    return FLDR_ERROR;
}

int32_t
no_memory(fldr_inst* inst)
{
    fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
    fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    return FLDR_ERROR;
}

// Zeroed memory from inst->mem, so that descriptors start with null pointers and zero counts. A
// null result is not reported here; callers answer it with no_memory.
void*
alloc_zero(fldr_inst* inst, size_t size)
{
    void* p = fldr_mem_alloc(fldr_get_env(), inst->mem, size, __FILE__, __LINE__);
    if (p != nullptr) {
        memset(p, 0, size);
    }
    return p;
}

// A name: u16 length, then that many bytes in the server's code, converted into
// a field of 128 bytes and a terminator.
int32_t
read_name(fldr_inst* inst, BodyReader& r, char* dst)
{
    uint16_t n = r.u16();
    const uint8_t* text = r.take(n);
    if (!r.ok) {
        return bad_body(inst);
    }
    uint32_t out = 0;
    // The limit is one less than the field, which leaves room for the terminator when the
    // converted name fills it. A failed conversion has already recorded its own error.
    if (fldr_cvt_data_from_svr(inst, reinterpret_cast<const char*>(text), n, FLDR_NAME_FIELD - 1,
                               dst, &out) != 0) {
        return FLDR_ERROR;
    }
    dst[out] = '\0';
    return 0;
}

// A packed block of b bytes, whose own length must lie within them.
int32_t
read_block(fldr_inst* inst, BodyReader& r, void** out)
{
    uint32_t b = r.u32();
    const uint8_t* pkg = r.take(b);
    if (!r.ok) {
        return bad_body(inst);
    }
    *out = nullptr;
    // An empty block is valid and leaves *out null, so users of the block must test for null.
    if (b == 0) {
        return 0;
    }
    // The header length is tested first, because bdta3_unpack_len reads the package's header and a
    // shorter package does not hold all of it.
    if (b < BDTA3_PKG_HEAD_LEN || bdta3_unpack_len(pkg) > b) {
        return bad_body(inst);
    }
    int32_t code = 0;
    bdta3* block = bdta3_unpack(fldr_get_env(), inst->mem, pkg, 0, &code, nullptr);
    // A null block with code 0 is not an error; *out is then null, as for an empty block.
    if (block == nullptr && code != 0) {
        return bad_body(inst);
    }
    *out = block;
    return 0;
}

// Checks the whole list against the body before allocating, so a false count costs no memory and
// the reads in the loop cannot fail. Callers pass 16-bit counts, so n * 2 is at most 131070.
template <typename T>
int32_t
read_u16_list(fldr_inst* inst, BodyReader& r, uint32_t n, T** out)
{
    if (!r.has(n * 2u)) {
        r.ok = false;
        return bad_body(inst);
    }
    *out = nullptr;
    if (n == 0) {
        return 0;
    }
    auto* list = static_cast<T*>(alloc_zero(inst, sizeof(T) * n));
    if (list == nullptr) {
        return no_memory(inst);
    }
    for (uint32_t i = 0; i < n; i++) {
        list[i] = static_cast<T>(r.u16());
    }
    *out = list;
    return 0;
}

// Only the low six bits decide: 71 is 64 + 7, which masks to 7 and counts as an interval kind,
// while 8 does not.
bool
is_interval_kind(uint16_t kind)
{
    switch (kind & 0x3F) {
    case 7:
    case 9:
    case 12:
    case 35:
    case 37:
    case 39:
        return true;
    default:
        return false;
    }
}

int32_t
read_columns(fldr_inst* inst, fldr_table* t, BodyReader& r, uint16_t svr_version)
{
    for (uint32_t i = 0; i < t->n_cols; i++) {
        fldr_table_col* c = &t->cols[i];
        if (read_name(inst, r, c->name) != 0) {
            return FLDR_ERROR;
        }
        c->col_id = r.u16();
        c->type = r.u16();
        // The byte is in the body only from version 11. Reading it for an older server would
        // swallow the first byte of prec and shift everything after it; there every column counts
        // as nullable.
        c->nullable = svr_version >= 11 ? r.u8() : 1;
        c->prec = r.u16();
        c->scale = r.u16();
        c->flag = 1;
        if (!r.ok) {
            return bad_body(inst);
        }
        // One matching column marks the whole table; the others leave class_type as it was.
        if (c->type == 12 && c->scale == 5) {
            t->class_type = 1;
        }
    }
    return 0;
}

// Fills the descriptors fldr_init_htable_info made, whose number h->n_sub gives. It must run after
// the columns are allocated, because it checks key numbers against them and marks the key columns
// in t->cols.
int32_t
read_hsubs(fldr_inst* inst, fldr_table* t, BodyReader& r)
{
    fldr_htab_info* h = t->hp_info;
    for (uint32_t i = 0; i < h->n_sub; i++) {
        fldr_sub_table* s = h->subs[i];
        if (read_name(inst, r, s->name) != 0) {
            return FLDR_ERROR;
        }
        s->sub_id = r.u32();
        s->value_a = r.u32();
        s->kind = static_cast<uint16_t>(r.u32());
        s->value_b = r.u16();
        s->n_hash = r.u16();
        if (!r.has(s->n_hash * 4u)) {
            return bad_body(inst);
        }
        if (s->n_hash > 0) {
            s->hash_targets = static_cast<uint32_t*>(alloc_zero(inst, 4u * s->n_hash));
            if (s->hash_targets == nullptr) {
                return no_memory(inst);
            }
            for (uint32_t k = 0; k < s->n_hash; k++) {
                s->hash_targets[k] = r.u32();
            }
        }
        s->n_keys = r.u16();
        if (!r.ok || read_u16_list(inst, r, s->n_keys, &s->keys) != 0) {
            return r.ok ? FLDR_ERROR : bad_body(inst);
        }
        // Key numbers index t->cols directly, so each is checked before use: with 4 columns, 3 is
        // the last one accepted.
        for (uint32_t k = 0; k < s->n_keys; k++) {
            if (s->keys[k] >= t->n_cols) {
                return bad_body(inst);
            }
            t->cols[s->keys[k]].part_key = 1;
        }
        if (read_block(inst, r, &s->bounds) != 0) {
            return FLDR_ERROR;
        }
        // Each sub-table points at the table's own column array, not at a copy, so the array must
        // be released only once.
        s->n_cols = t->n_cols;
        s->cols = t->cols;
        // This count later limits how many bound rows read_interval visits.
        if (is_interval_kind(s->kind)) {
            h->n_interval_sub++;
        }
    }
    t->hp_n_interval_sub = h->n_interval_sub;
    return 0;
}

int32_t
read_vsubs(fldr_inst* inst, fldr_table* t, BodyReader& r)
{
    fldr_vtab_info* v = t->vp_info;
    for (uint32_t i = 0; i < v->n_entries; i++) {
        fldr_vtab_entry* e = &v->entries[i];
        if (read_name(inst, r, e->name) != 0) {
            return FLDR_ERROR;
        }
        e->n_cols = r.u16();
        if (!r.ok || read_u16_list(inst, r, e->n_cols, &e->cols) != 0) {
            return r.ok ? FLDR_ERROR : bad_body(inst);
        }
        // The list has room for each of the entry's columns but starts empty; nothing in this
        // decoder fills it.
        e->n_lob = 0;
        e->lob_cols = nullptr;
        if (e->n_cols > 0) {
            e->lob_cols = static_cast<uint16_t*>(alloc_zero(inst, sizeof(uint16_t) * e->n_cols));
            if (e->lob_cols == nullptr) {
                return no_memory(inst);
            }
        }
    }
    v->dist_flag = static_cast<int16_t>(r.u16());
    if (!r.ok) {
        return bad_body(inst);
    }
    // A zero flag ends this part of the body: no keys, block or hash map follow it.
    if (v->dist_flag == 0) {
        return 0;
    }
    v->n_keys = r.u16();
    if (!r.ok || read_u16_list(inst, r, v->n_keys, &v->keys) != 0) {
        return r.ok ? FLDR_ERROR : bad_body(inst);
    }
    if (read_block(inst, r, &v->block) != 0) {
        return FLDR_ERROR;
    }
    uint32_t m = r.u32();
    v->hash_map_size = static_cast<uint16_t>(m);
    if (!r.ok || read_u16_list(inst, r, v->hash_map_size, &v->hash_map) != 0) {
        return r.ok ? FLDR_ERROR : bad_body(inst);
    }
    return 0;
}

// Bytes of the interval step value by the step's type.
int32_t
interval_step_len(uint16_t type)
{
    switch (type) {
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
        return 30;
    case 20:
        return 12;
    case 21:
        return 24;
    // For an unlisted type read_interval takes no step bytes, and the record keeps zeros where the
    // step would be.
    default:
        return 0;
    }
}

// Declared ahead because the exported entry below calls it. The unnamed namespace blocks of one
// file are the same namespace, so the later definition is this function.
int32_t read_interval(fldr_inst* inst, fldr_table* t, BodyReader& r);

}  // namespace

// Reads the interval part starting at *pos and moves *pos past what was read, even when decoding
// fails part way. Only a start beyond len leaves *pos unchanged.
extern "C" int32_t
fldr_get_interal_tab_info(fldr_inst* inst, fldr_table* table, const uint8_t* body, uint32_t len,
                          uint32_t* pos)
{
    // A start past the end would make len - pos wrap in the reader, and its bounds test would then
    // accept almost anything.
    if (*pos > len) {
        return bad_body(inst);
    }
    BodyReader r{body, len, *pos};
    int32_t rc = read_interval(inst, table, r);
    *pos = r.pos;
    return rc;
}

namespace {

int32_t
read_interval(fldr_inst* inst, fldr_table* t, BodyReader& r)
{
    uint16_t type = r.u16();
    if (!r.ok) {
        return bad_body(inst);
    }
    // 0xFFFF means no interval: two bytes are consumed and the sub-tables keep the 0xFFFF they
    // were initialised with.
    if (type == 0xFFFF) {
        return 0;
    }
    // The step and the record are stored on the first sub-table and the pages on hp_info, so both
    // must exist.
    if (t->part_type != 2 || t->hp_info == nullptr || t->hp_info->n_sub == 0) {
        return bad_body(inst);
    }
    fldr_sub_table* first = t->hp_info->subs[0];
    uint32_t step_len = static_cast<uint32_t>(interval_step_len(type));
    const uint8_t* step = r.take(step_len);
    uint16_t base_row = r.u16();
    if (!r.ok) {
        return bad_body(inst);
    }
    // The record: a word set to 1, then the step value as it came.
    auto* rec = static_cast<uint8_t*>(alloc_zero(inst, 4 + 32));
    auto* pages = static_cast<fldr_interval_pages*>(alloc_zero(inst, sizeof(fldr_interval_pages)));
    if (rec == nullptr || pages == nullptr) {
        return no_memory(inst);
    }
    // The word's other three bytes are already zero, which makes it 1 in little-endian order. The
    // longest step, 30 bytes, fits in the 32 behind it.
    rec[0] = 1;
    if (step_len > 0) {
        memcpy(rec + 4, step, step_len);
    }
    first->interval_type = type;
    first->interval_rec = rec;
    first->interval_base_row = base_row;
    pages->first_word = base_row;
    t->hp_info->pages = pages;
    auto* block = static_cast<bdta3*>(first->bounds);
    // Without bounds rows is 0 and the loop below does not run. With 6 rows, 6 interval sub-tables
    // and base_row 3, it takes rows 4 and 5; a base_row of 6 is refused.
    uint32_t rows = block != nullptr ? block->n_rows : 0;
    if (block != nullptr && base_row >= rows) {
        return bad_body(inst);
    }
    // Each row after the base names an interval partition: the data path routes
    // its value by the ordinary bounds and the partition is registered.
    for (uint32_t row = static_cast<uint32_t>(base_row) + 1;
         row < rows && row < t->hp_info->n_interval_sub; row++) {
        int32_t part = 0;
        dop_data key;
        dop_data_clear_ex(fldr_get_env(), nullptr, &key, static_cast<uint16_t>(block->types[0]));
        bdta3_col_get_fld_data2(fldr_get_env(), &block->cols[0], &key, row);
        int32_t rc = fldr_find_sub_no_interval(inst, first, &key, &part);
        if (rc < 0) {
            bad_body(inst);
            return rc;
        }
        fldr_sub_table* desc = nullptr;
        // part counts from 1 and is passed on less one, so 0 would wrap to 4294967295. Two columns
        // are needed because the target id comes from the last but one: column 1 of 3.
        if (part < 1 || block->n_cols < 2 ||
            fldr_add_interval_info(inst, pages, static_cast<uint32_t>(part - 1), &desc) != 0) {
            return bad_body(inst);
        }
        // The descriptor names its sub-table by the bound row's target id.
        dop_data target;
        dop_data_clear_ex(fldr_get_env(), nullptr, &target,
                          static_cast<uint16_t>(block->types[block->n_cols - 2]));
        bdta3_col_get_fld_data2(fldr_get_env(), &block->cols[block->n_cols - 2], &target, row);
        memset(desc, 0, sizeof(*desc));
        desc->sub_id = static_cast<uint32_t>(target.i.value);
        desc->loaded = 0;
    }
    return 0;
}

}  // namespace

extern "C" {

// *out is set as soon as the structure is zeroed, so after a later failure the caller still holds
// what was built. Failures are returned without a report; fldr_decode_tab_info adds it.
int32_t
fldr_init_htable_info(fldr_htab_info** out, rt_memobj* mem, uint16_t n_sub, uint16_t hash_kind)
{
    xqenv* env = fldr_get_env();
    auto* h = static_cast<fldr_htab_info*>(
        fldr_mem_alloc(env, mem, sizeof(fldr_htab_info), __FILE__, __LINE__));
    if (h == nullptr) {
        return FLDR_ERROR;
    }
    memset(h, 0, sizeof(*h));
    *out = h;
    // At least one pointer is allocated, so n_sub 0 does not turn into a zero-sized request.
    h->subs = static_cast<fldr_sub_table**>(
        fldr_mem_alloc(env, mem, sizeof(void*) * (n_sub > 0 ? n_sub : 1), __FILE__, __LINE__));
    if (h->subs == nullptr) {
        return FLDR_ERROR;
    }
    memset(h->subs, 0, sizeof(void*) * (n_sub > 0 ? n_sub : 1));
    for (uint32_t i = 0; i < n_sub; i++) {
        auto* sub = static_cast<fldr_sub_table*>(
            fldr_mem_alloc(env, mem, sizeof(fldr_sub_table), __FILE__, __LINE__));
        if (sub == nullptr) {
            return FLDR_ERROR;
        }
        memset(sub, 0, sizeof(*sub));
        sub->interval_type = 0xFFFF;
        sub->hash_kind = hash_kind;
        h->subs[i] = sub;
        // The count grows with each stored descriptor, so it never covers a null entry: if the
        // third of five allocations fails, n_sub stays 2.
        h->n_sub = static_cast<uint16_t>(i + 1);
    }
    return 0;
}

int32_t
fldr_init_vtable_info(fldr_vtab_info** out, rt_memobj* mem, uint16_t n_entries)
{
    xqenv* env = fldr_get_env();
    auto* v = static_cast<fldr_vtab_info*>(
        fldr_mem_alloc(env, mem, sizeof(fldr_vtab_info), __FILE__, __LINE__));
    if (v == nullptr) {
        return FLDR_ERROR;
    }
    memset(v, 0, sizeof(*v));
    *out = v;
    size_t size = sizeof(fldr_vtab_entry) * (n_entries > 0 ? n_entries : 1);
    v->entries = static_cast<fldr_vtab_entry*>(fldr_mem_alloc(env, mem, size, __FILE__, __LINE__));
    if (v->entries == nullptr) {
        return FLDR_ERROR;
    }
    memset(v->entries, 0, size);
    // Set only once the entries exist and are zeroed, so a failed allocation leaves the count at
    // 0.
    v->n_entries = n_entries;
    return 0;
}

// Decodes in the body's order: columns, sub-tables, then the optional identity, interval, server
// name and stamp parts. Nothing is tagged, so the order of the calls is the format. On failure the
// parts already attached to t stay there; nothing is freed here.
int32_t
fldr_decode_tab_info(fldr_inst* inst, fldr_table* t, const fldr_tab_head* head, const uint8_t* body,
                     uint32_t len)
{
    // A null body reads as an empty one, so a table with columns then fails as too short.
    BodyReader r{body, body != nullptr ? len : 0};
    const uint16_t version = head->svr_version < 11 ? head->svr_version : 11;
    t->huge_type = head->huge_type;
    t->n_cols = head->n_cols;
    // Horizontal sub-tables win when both counts are set; n_vsub is then not looked at.
    if (head->n_hsub > 0) {
        t->part_type = 2;
        t->hp_n_sub = head->n_hsub;
        if (fldr_init_htable_info(&t->hp_info, inst->mem, head->n_hsub, head->hash_kind) != 0) {
            return no_memory(inst);
        }
    } else if (head->n_vsub > 0) {
        t->part_type = 1;
        t->vp_n_entries = head->n_vsub;
        if (fldr_init_vtable_info(&t->vp_info, inst->mem, head->n_vsub) != 0) {
            return no_memory(inst);
        }
    } else {
        t->part_type = 3;
    }
    if (t->n_cols > 0) {
        t->cols =
            static_cast<fldr_table_col*>(alloc_zero(inst, sizeof(fldr_table_col) * t->n_cols));
        t->lob_cols = static_cast<uint16_t*>(alloc_zero(inst, sizeof(uint16_t) * t->n_cols));
        if (t->cols == nullptr || t->lob_cols == nullptr) {
            return no_memory(inst);
        }
    }
    if (read_columns(inst, t, r, version) != 0) {
        return FLDR_ERROR;
    }
    if (t->part_type == 2 && read_hsubs(inst, t, r) != 0) {
        return FLDR_ERROR;
    }
    if (t->part_type == 1 && read_vsubs(inst, t, r) != 0) {
        return FLDR_ERROR;
    }
    t->identity_col = -1;
    if (r.more()) {
        uint16_t id = r.u16();
        // If a single byte was left, id is 0 rather than 0xFFFF, so the three reads below fail and
        // the short body is caught by their common test.
        if (id != 0xFFFF) {
            t->identity_seed = r.i64();
            t->identity_next = r.i64();
            t->identity_inc = r.i64();
            if (!r.ok || id >= t->n_cols) {
                return bad_body(inst);
            }
            // Set only after the check, so a refused column number leaves -1, meaning no identity
            // column.
            t->identity_col = id;
        }
    }
    if (r.more()) {
        // The interval decoder has a reader of its own, so the position is handed over and taken
        // back; otherwise the names would be read from the wrong place.
        uint32_t pos = r.pos;
        if (fldr_get_interal_tab_info(inst, t, body, r.len, &pos) != 0) {
            return FLDR_ERROR;
        }
        r.pos = pos;
    }
    if (r.more()) {
        if (read_name(inst, r, t->svr_schema) != 0 || read_name(inst, r, t->svr_name) != 0) {
            return FLDR_ERROR;
        }
    } else {
        // A body that ends here gives no server-side names, so the table's own stand in. No stamp
        // can follow either.
        memcpy(t->svr_schema, t->schema, sizeof(t->schema));
        memcpy(t->svr_name, t->name, sizeof(t->name));
    }
    // The stamp is read within the body too: a body that stops inside it is short.
    if (version >= 9 && r.more()) {
        t->stamp1 = r.u32();
        t->stamp2 = r.u32();
        const uint8_t* s3 = r.take(13);
        if (!r.ok) {
            return bad_body(inst);
        }
        memcpy(t->stamp3, s3, 13);
    }
    return 0;
}

}  // extern "C"
