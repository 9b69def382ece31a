/* Tuples: creation from a descriptor's precomputed layout or from the layout computed
 * here, the loader's shell, clearing for reuse, release and duplication. */
#include <string.h>

#include "tuple4_int.h"
#include "xq/err.h"
#include "xq/tuple4.h"

using namespace tuple4_int;

// Builds a tuple as one block holding the header, the field pointers, an optional second pointer
// array, the column operands and the hidden fields. Hidden fields are addressed from the end: row
// address last, control field before it, then the cluster address or the object fields. has_data
// tells a tuple that owns its strings (1) from a shell that borrows them (0), and freeing and
// clearing depend on it. Creation, clearing and release must get the same descriptor, because it
// alone says which slots are strings.
static_assert(sizeof(tuple4) == 32, "tuple header is 32 bytes");
static_assert(sizeof(tuple4_mvcc) == TUPLE4_MVCC_SLOT, "control field is 32 bytes");
static_assert(sizeof(nstr) == 80, "string operand is 80 bytes");

namespace {

// These sizes are used both to reserve the hidden area and to step through it. An operand that
// outgrows its slot would overlap the next one.
constexpr uint32_t kOidSlot = 80;
constexpr uint32_t kRowinfoSlot = 80;
constexpr uint32_t kBigintSlot = 16;
constexpr uint32_t kRowidSlot = 24;

// Without object fields the answer is 0; otherwise there is the row info field, plus an object id
// field when single_oid is 0.
uint16_t
n_pseudo(const ndct_table* d)
{
    if (!has_pseudo(d)) {
        return 0;
    }
    return d->single_oid == 0 ? 2 : 1;
}

/* The object pseudo fields and the hidden address are both found at count - 3 from
 * the end, so a descriptor asking for both cannot be served. */
bool
layout_ok(const ndct_table* d)
{
    // The 5 covers the two fixed hidden fields, two object fields and a cluster address, so the
    // field count stays within 16 bits. A descriptor with columns must also bring its column
    // array.
    return d != nullptr && !(n_pseudo(d) != 0 && d->cluster_addr != 0) &&
           (uint32_t)d->n_cols + 5u <= 0xFFFFu && (d->n_cols == 0 || d->cols != nullptr);
}

/* Bytes the hidden fields take after the columns. */
uint64_t
hidden_size(const ndct_table* d)
{
    // Has to add up exactly what init_fields steps over. With both object fields and no cluster
    // address that is 80 + 80 + 32 + 24 = 216 bytes; with neither it is 56.
    uint64_t n = 0;
    if (has_pseudo(d)) {
        if (d->single_oid == 0) {
            n += kOidSlot;
        }
        n += kRowinfoSlot;
    }
    if (d->cluster_addr) {
        n += kBigintSlot;
    }
    return n + TUPLE4_MVCC_SLOT + kRowidSlot;
}

/* Columns as NULL (strings as empty values), then the hidden fields from base. */
void
init_fields(const ndct_table* d, tuple4* t, uint8_t* base)
{
    // The column pointers must already be set. The block is not assumed to be zeroed, so each
    // column gets its state here; cleanup after a partly failed copy relies on that.
    for (uint16_t i = 0; i < d->n_cols; i++) {
        dop_data* f = t->flds[i];
        if (is_nstr_type(d->cols[i].type.type)) {
            empty_str(f, DOP_STATE_NULL);
        } else {
            f->state = DOP_STATE_NULL;
        }
    }
    uint16_t k = d->n_cols;
    uint8_t* p = base;
    // The order of the slots from here on is fixed, since other functions find them by counting
    // back from n_flds.
    if (has_pseudo(d)) {
        if (d->single_oid == 0) {
            t->flds[k] = (dop_data*)p;
            empty_str(t->flds[k++], DOP_STATE_VALUE);
            p += kOidSlot;
        }
        t->flds[k] = (dop_data*)p;
        empty_str(t->flds[k++], DOP_STATE_VALUE);
        p += kRowinfoSlot;
    }
    if (d->cluster_addr) {
        t->flds[k] = (dop_data*)p;
        memset(p, 0, kBigintSlot);
        p += kBigintSlot;
        k++;
    }
    t->flds[k] = (dop_data*)p;
    memset(p, 0, TUPLE4_MVCC_SLOT);
    p += TUPLE4_MVCC_SLOT;
    k++;
    t->flds[k] = (dop_data*)p;
    memset(p, 0, kRowidSlot);
    t->flds[k]->rd.state = DOP_STATE_VALUE;
    t->flds[k]->rd.value = xqrd_undef_create();
    if (t->cpr_flds != nullptr) {
        // Each twin starts as an alias of its field, which release_cpr reads as nothing to free.
        // The copy has to wait until the last field pointer is set.
        memcpy(t->cpr_flds, t->flds, sizeof(dop_data*) * t->n_flds);
    }
    t->cyt_flds = nullptr;
    // From here on the tuple owns its field data, and tuple4_free will walk the columns.
    t->has_data = 1;
}

bool
string_col(const ndct_table* d, uint16_t i)
{
    return is_nstr_type(d->cols[i].type.type);
}

/* A compressed twin that is not the field itself is the field's own allocation. */
void
release_cpr(xqenv* env, rt_memobj* m, tuple4* t, uint16_t i, uint16_t type)
{
    if (t->cpr_flds == nullptr || t->cpr_flds[i] == t->flds[i]) {
        return;
    }
    if (t->cpr_flds[i] != nullptr) {
        dop_data_free(env, m, t->cpr_flds[i], type);
    }
    // Pointing the twin back at the field makes a second call harmless, so clearing and then
    // freeing does not release it twice.
    t->cpr_flds[i] = t->flds[i];
}

}  // namespace

extern "C" {

// Three columns with a cluster address give 3 + 2 + 1 = 6 fields. The narrowing cast relies on
// layout_ok having bounded the column count.
uint16_t
tuple4_calc_n_flds(const ndct_table* d)
{
    return (uint16_t)(d->n_cols + 2u + (d->cluster_addr ? 1u : 0u) + n_pseudo(d));
}

// Uses the offsets stored in the descriptor and returns null if any of them falls inside the
// header, is not a multiple of 8 or reaches past tuple_size.
tuple4*
tuple4_space_create(xqenv* env, rt_memobj* m, const ndct_table* d)
{
    if (!layout_ok(d)) {
        return nullptr;
    }
    uint16_t nf = tuple4_calc_n_flds(d);
    /* The layout is the dictionary's; it is held to the allocation it describes so
     * that a wrong descriptor fails here instead of writing past the tuple. */
    uint64_t arr = sizeof(dop_data*) * (uint64_t)nf;
    uint64_t size = d->tuple_size;
    // Tracks where the hidden fields begin: behind the pointer arrays, unless columns move it
    // further.
    uint64_t hidden_at = d->ptr_arr_offset + arr;
    if (d->ptr_arr_offset < kHeader || d->ptr_arr_offset % 8 != 0 || hidden_at > size) {
        return nullptr;
    }
    if (d->has_cpr) {
        if (d->cpr_arr_offset < kHeader || d->cpr_arr_offset % 8 != 0 ||
            d->cpr_arr_offset + arr > size) {
            return nullptr;
        }
        if (d->cpr_arr_offset + arr > hidden_at) {
            hidden_at = d->cpr_arr_offset + arr;
        }
    }
    for (uint16_t i = 0; i < d->n_cols; i++) {
        uint64_t end = d->cols[i].dop_offset + slot_size(d->cols[i].type.type);
        if (d->cols[i].dop_offset < kHeader || d->cols[i].dop_offset % 8 != 0 || end > size) {
            return nullptr;
        }
        if (i + 1u == d->n_cols) {
            // The hidden fields follow the last column, rounded up to 8: an end at 300 puts them
            // at 304.
            hidden_at = round8(end);
        }
    }
    // The comparison with SIZE_MAX matters where size_t is narrower than 64 bits, as the cast
    // below would shorten the request.
    if (hidden_at + hidden_size(d) > size || size > SIZE_MAX) {
        return nullptr;
    }
    uint8_t* mem = (uint8_t*)alloc(env, m, (size_t)size, __LINE__);
    if (mem == nullptr) {
        return nullptr;
    }
    tuple4* t = (tuple4*)mem;
    memset(t, 0, sizeof *t);
    t->n_flds = nf;
    t->flds = (dop_data**)(mem + d->ptr_arr_offset);
    t->cpr_flds = d->has_cpr ? (dop_data**)(mem + d->cpr_arr_offset) : nullptr;
    for (uint16_t i = 0; i < d->n_cols; i++) {
        t->flds[i] = (dop_data*)(mem + d->cols[i].dop_offset);
    }
    init_fields(d, t, mem + hidden_at);
    return t;
}

// Ignores the descriptor's offsets and packs the columns one after another by slot size, directly
// behind the pointer arrays. Field order and hidden slots are the same as in tuple4_space_create.
tuple4*
tuple4_space_create_org(xqenv* env, rt_memobj* m, const ndct_table* d)
{
    if (!layout_ok(d)) {
        return nullptr;
    }
    uint16_t nf = tuple4_calc_n_flds(d);
    uint64_t arr = sizeof(dop_data*) * (uint64_t)nf;
    uint64_t at = kHeader + arr + (d->has_cpr ? arr : 0);
    uint64_t cols_at = at;
    for (uint16_t i = 0; i < d->n_cols; i++) {
        at += slot_size(d->cols[i].type.type);
    }
    uint64_t need = at + hidden_size(d);
    /* The dictionary's data size counts the operands; a smaller figure than the
     * layout needs would put the hidden fields past the allocation. */
    uint64_t size = cols_at + (d->tuple_data_size > 0 ? (uint64_t)d->tuple_data_size : 0);
    if (size < need) {
        size = need;
    }
    uint8_t* mem = (uint8_t*)alloc(env, m, (size_t)size, __LINE__);
    if (mem == nullptr) {
        return nullptr;
    }
    tuple4* t = (tuple4*)mem;
    memset(t, 0, sizeof *t);
    t->n_flds = nf;
    t->flds = (dop_data**)(mem + kHeader);
    t->cpr_flds = d->has_cpr ? (dop_data**)(mem + kHeader + arr) : nullptr;
    // Repeats the walk that produced the size, so p ends where the hidden fields were accounted
    // for; both loops must use the same slot sizes.
    uint64_t p = cols_at;
    for (uint16_t i = 0; i < d->n_cols; i++) {
        t->flds[i] = (dop_data*)(mem + p);
        p += slot_size(d->cols[i].type.type);
    }
    init_fields(d, t, mem + p);
    return t;
}

// The kinds array handed out is the descriptor's own, so the caller must not free it. On failure
// *kinds is left as it was.
tuple4*
tuple4_space_create_with_str_flag(xqenv* env, rt_memobj* m, const ndct_table* d,
                                  const tuple4_str_kind** kinds)
{
    tuple4* t = tuple4_space_create(env, m, d);
    if (t != nullptr && kinds != nullptr) {
        *kinds = d->str_kinds;
    }
    return t;
}

tuple4*
tuple4_space_create_with_str_flag_org(xqenv* env, rt_memobj* m, const ndct_table* d,
                                      tuple4_str_kind** kinds)
{
    tuple4* t = tuple4_space_create(env, m, d);
    // An array is built just when *kinds is null on entry, so the caller has to initialise it. A
    // non-null one is taken as ready and kept.
    if (t == nullptr || kinds == nullptr || *kinds != nullptr) {
        return t;
    }
    // This array is separate from the tuple's block and tuple4_free does not release it, so it
    // becomes the caller's.
    tuple4_str_kind* k = (tuple4_str_kind*)alloc(env, m, t->n_flds, __LINE__);
    if (k == nullptr) {
        tuple4_free(env, m, t, d);
        return nullptr;
    }
    memset(k, 0, t->n_flds);
    for (uint16_t i = 0; i < d->n_cols; i++) {
        k[i] = str_kind(&d->cols[i].type);
    }
    uint16_t p = d->n_cols;
    // Object fields hold strings too and get a non-zero kind. The other hidden fields stay 0,
    // which tuple4_free_no_desc skips.
    if (has_pseudo(d)) {
        if (d->single_oid == 0) {
            k[p++] = 1;
        }
        k[p] = 2;
    }
    *kinds = k;
    return t;
}

// Makes a shell for n columns whose pointers start null and are for the caller to set. With n = 3
// and h set there are 6 fields: 3 is the BIGINT, 4 the control field and 5 the row address. The
// contents of the last two slots are not initialised here.
tuple4*
tuple4_space_without_data_create(xqenv* env, rt_memobj* m, uint16_t n, uint8_t h)
{
    uint32_t hh = h != 0 ? 1u : 0u;
    // Summed in 32 bits so that a large n is refused instead of wrapping around.
    uint32_t c = (uint32_t)n + 2u + hh;
    if (c > 0xFFFFu) {
        return nullptr;
    }
    uint64_t arr = round8(sizeof(dop_data*) * (uint64_t)c);
    /* The BIGINT slot is reserved whether or not a field points at it. */
    uint64_t size = kHeader + arr + kBigintSlot + TUPLE4_MVCC_SLOT + kRowidSlot;
    uint8_t* mem = (uint8_t*)alloc(env, m, (size_t)size, __LINE__);
    if (mem == nullptr) {
        return nullptr;
    }
    tuple4* t = (tuple4*)mem;
    memset(t, 0, sizeof *t);
    t->n_flds = (uint16_t)c;
    t->flds = (dop_data**)(mem + kHeader);
    memset(t->flds, 0, sizeof(dop_data*) * c);
    uint8_t* p = mem + kHeader + arr;
    if (hh) {
        t->flds[n] = (dop_data*)p;
        t->flds[n]->state = DOP_STATE_NULL;
    }
    p += kBigintSlot;
    t->flds[n + hh] = (dop_data*)p;
    p += TUPLE4_MVCC_SLOT;
    t->flds[n + hh + 1] = (dop_data*)p;
    // With 0 here tuple4_free gives back the block and leaves the borrowed column data alone.
    t->has_data = 0;
    return t;
}

// Returns a bare zeroed header: no fields, no pointer array, and has_data at 0.
tuple4*
tuple4_memobj_alloc(xqenv* env, rt_memobj* m)
{
    tuple4* t = (tuple4*)alloc(env, m, sizeof(tuple4), __LINE__);
    if (t != nullptr) {
        memset(t, 0, sizeof *t);
    }
    return t;
}

tuple4*
tuple4_heap_alloc(xqenv* env, mem_heap* heap)
{
    tuple4* t = (tuple4*)mem_heap_alloc_low(env, heap, sizeof(tuple4), 0, kSrc, __LINE__);
    if (t != nullptr) {
        memset(t, 0, sizeof *t);
    }
    return t;
}

// Releases what the fields own before the block, because the operands lie inside it. Shells and
// descriptors carrying the free marker skip straight to the block.
void
tuple4_free(xqenv* env, rt_memobj* m, tuple4* t, const ndct_table* d)
{
    if (t == nullptr) {
        return;
    }
    /* Without a descriptor no field can be looked at, but the allocation itself is
     * still given back. */
    if (d != nullptr && d->free_marker != TUPLE4_FREE_MARKER && t->has_data == 1) {
        tuple4_cyt_manual_free(env, m, d, t, 0);
        for (uint16_t i = 0; i < d->n_cols && i < t->n_flds; i++) {
            uint16_t type = (uint16_t)d->cols[i].type.type;
            release_cpr(env, m, t, i, type);
            if (string_col(d, i)) {
                nstr_clear(env, m, &t->flds[i]->s);
            }
        }
    }
    release(env, m, t);
}

// The kinds array stands in for the descriptor and needs an entry for each of the n_flds fields.
// Non-zero entries are released as strings, under kVarchar because the exact type is not known
// here. A null array skips that walk.
void
tuple4_free_no_desc(xqenv* env, rt_memobj* m, tuple4* t, uint32_t free_marker,
                    const tuple4_str_kind* kinds)
{
    if (t == nullptr) {
        return;
    }
    if (free_marker != TUPLE4_FREE_MARKER && t->has_data == 1) {
        tuple4_cyt_manual_free(env, m, nullptr, t, 0);
        for (uint16_t i = 0; kinds != nullptr && i < t->n_flds; i++) {
            if (kinds[i] == 0) {
                continue;
            }
            release_cpr(env, m, t, i, kVarchar);
            nstr_clear(env, m, &t->flds[i]->s);
        }
    }
    release(env, m, t);
}

// For tuples whose pointer array and control field are allocations of their own. It must not be
// given a tuple from the creators above, where both lie inside one block. The order runs inwards
// to outwards, since each pointer is read from the piece freed after it.
void
tuple4_free_inner_from_key(xqenv* env, rt_memobj* m, tuple4* t)
{
    if (t == nullptr) {
        return;
    }
    if (t->flds != nullptr) {
        if (t->n_flds >= 2) {
            release(env, m, t->flds[t->n_flds - 2]);
        }
        release(env, m, t->flds);
    }
    release(env, m, t);
}

// Drops the separately allocated twins and leaves the fields themselves unchanged, so the tuple
// can go on being used.
void
tuple4_clear_cpr_fld_data(xqenv* env, rt_memobj* m, tuple4* t, const ndct_table* d)
{
    if (t == nullptr || d == nullptr || !d->has_cpr) {
        return;
    }
    for (uint16_t i = 0; i < d->n_cols && i < t->n_flds; i++) {
        release_cpr(env, m, t, i, (uint16_t)d->cols[i].type.type);
    }
}

// Empties a tuple for reuse while keeping its block. An owning tuple has its columns cleared and
// returns early; a shell takes the longer path below, which also resets the object fields.
void
tuple4_clear_data(xqenv* env, rt_memobj* m, tuple4* t, const ndct_table* d)
{
    if (t == nullptr || d == nullptr || d->free_marker == TUPLE4_FREE_MARKER) {
        return;
    }
    if (d->has_manual_enc == 1) {
        tuple4_cyt_manual_clear(env, m, d, t);
    }
    uint16_t n = d->n_cols < t->n_flds ? d->n_cols : t->n_flds;
    for (uint16_t i = 0; i < n; i++) {
        release_cpr(env, m, t, i, (uint16_t)d->cols[i].type.type);
    }
    if (t->has_data == 1) {
        for (uint16_t i = 0; i < n; i++) {
            dop_data_clear(env, m, t->flds[i], &d->cols[i].type);
        }
        return;
    }
    /* A shell's strings point into someone else's storage: only the views go. Its
     * last fields are the hidden slots, never columns, whatever the descriptor says. */
    uint32_t hidden = 2u + (d->cluster_addr ? 1u : 0u);
    // A descriptor with 5 columns and a shell of 6 fields leaves 4 columns to clear, as the last 2
    // are hidden. A shell with nothing but hidden fields gives 0.
    if (n + hidden > t->n_flds) {
        n = t->n_flds > hidden ? (uint16_t)(t->n_flds - hidden) : 0;
    }
    for (uint16_t i = 0; i < n; i++) {
        dop_data* f = t->flds[i];
        if (f == nullptr) {
            continue;
        }
        if (string_col(d, i)) {
            // Resets the view without freeing what it pointed to.
            empty_str(f, DOP_STATE_NULL);
        } else {
            dop_data_clear(env, m, f, &d->cols[i].type);
        }
    }
    /* The object pseudo fields, where the shell has them apart from its columns. */
    if (has_pseudo(d) && t->n_flds >= 4) {
        uint16_t oid = (uint16_t)(t->n_flds - 4), info = (uint16_t)(t->n_flds - 3);
        if (d->single_oid == 0 && oid >= d->n_cols && t->flds[oid] != nullptr) {
            empty_str(t->flds[oid], DOP_STATE_VALUE);
        }
        if (info >= d->n_cols && t->flds[info] != nullptr) {
            empty_str(t->flds[info], DOP_STATE_VALUE);
        }
    }
}

// Copies field by field into a fresh tuple from the same descriptor. The copy's twins alias its
// own fields and its cyt_flds stays null, whatever src has there. A null result leaves nothing for
// the caller to free.
tuple4*
tuple4_duplicate(xqenv* env, rt_memobj* m, const ndct_table* d, const tuple4* src)
{
    if (src == nullptr) {
        return nullptr;
    }
    tuple4* t = tuple4_space_create(env, m, d);
    if (t == nullptr) {
        return nullptr;
    }
    // The hidden fields are found from the end, so differing counts would pair up unrelated slots.
    if (t->n_flds != src->n_flds) {
        tuple4_free(env, m, t, d);
        return nullptr;
    }
    for (uint16_t i = 0; i < d->n_cols; i++) {
        int32_t rc =
            dop_data_duplicate(env, m, t->flds[i], src->flds[i], (uint16_t)d->cols[i].type.type);
        if (rc < 0) {
            xqerr_stk_push(env, rc, "tuple4_duplicate", XQ_SRC_TAG);
            // Columns not reached yet are still in the NULL state from init_fields, so the
            // half-filled copy can be freed in the normal way.
            tuple4_free(env, m, t, d);
            return nullptr;
        }
    }
    uint16_t c = t->n_flds;
    if (has_pseudo(d)) {
        if (d->single_oid == 0) {
            dop_data_duplicate(env, m, t->flds[c - 4], src->flds[c - 4], kVarbinary);
        }
        dop_data_duplicate(env, m, t->flds[c - 3], src->flds[c - 3], kBlob);
    }
    // This shares position c - 3 with the row info field above; layout_ok has refused descriptors
    // that ask for both, so one of the two branches runs at most.
    if (d->cluster_addr) {
        dop_data_duplicate(env, m, t->flds[c - 3], src->flds[c - 3], kBigint);
    }
    // The control field is copied as 32 raw bytes rather than through dop_data_duplicate.
    memcpy(t->flds[c - 2], src->flds[c - 2], TUPLE4_MVCC_SLOT);
    dop_data_duplicate(env, m, t->flds[c - 1], src->flds[c - 1], kRowid);
    return t;
}

}  // extern "C"
