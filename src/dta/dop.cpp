/* Data operands: node sizes, creation, copies, assignment, clearing and lengths,
 * and the operand spaces of computed index keys. */
#include <string.h>

#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/mem.h"

namespace {

constexpr int32_t kErrNoMem = -503;
// Type 53 lies past the end of dop_node_size_array, so its size is kept apart and both node_size
// and known_type test for it separately.
constexpr uint16_t kType53 = 53;
constexpr uint32_t kType53Size = 32;
/* The smallest node ever allocated: room for the state word, so that a NULL
 * operand of a type without a value part can still carry its state. */
constexpr uint32_t kMinNode = 8;

bool
is_nstr_type(uint32_t type)
{
    // The bound is tested first, so a type number beyond the flag table reads as not a string
    // instead of indexing past the end.
    return type < NTYPE_FLAG_ARR_LEN && ntype_represent_nstr_flag_arr[type] != 0;
}

/* 0 for types without a node. */
uint32_t
node_size(uint32_t type)
{
    if (type < DOP_NODE_TYPES) {
        return dop_node_size_array[type];
    }
    return type == kType53 ? kType53Size : 0;
}

// Needed beside node_size because a size of 0 is ambiguous: type 4 is in the table with size 0 and
// is accepted, while a number past the table other than 53 also gives 0 and is refused.
bool
known_type(uint32_t type)
{
    return type < DOP_NODE_TYPES || type == kType53;
}

// Nothing here initializes the memory, so a creator must set the state and, for strings, run
// nstr_init_empty before the node is used. A null memobj or one without alloc_fn yields nullptr,
// which the callers report as -503.
void*
node_alloc(xqenv* env, rt_memobj* m, uint32_t size)
{
    if (m == nullptr || m->alloc_fn == nullptr) {
        return nullptr;
    }
    return m->alloc_fn(env, m->ctx, size < kMinNode ? kMinNode : size, __FILE__, __LINE__);
}

// A memobj without ctx or free_fn makes this a no-op, and the node then stays with whoever owns
// that memory.
void
node_free(xqenv* env, rt_memobj* m, void* node)
{
    if (node != nullptr && m != nullptr && m->ctx != nullptr && m->free_fn != nullptr) {
        m->free_fn(env, m->ctx, node);
    }
}

void
nstr_init_empty(nstr* s)
{
    memset(s, 0, sizeof *s);
    // An empty nstr points at its own inline buffer. The pointer is specific to this node, so a
    // string is filled through nstr_assign_fl and not by copying the node's bytes.
    s->data = s->buf;
}

/* A type without a value part still copies its state. */
void
copy_fixed(dop_data* d, const dop_data* src, uint32_t size)
{
    // Types 4 and 29 have node size 0, and a memcpy of 0 bytes would leave the new node without a
    // state. The kMinNode floor guarantees that the state word has room.
    if (size < sizeof(dop_state)) {
        d->state = src->state;
    } else {
        memcpy(d, src, size);
    }
}

// Null has two state values, and a test for DOP_STATE_NULL alone would miss operands in the second
// one.
bool
is_null_state(int32_t state)
{
    return state == DOP_STATE_NULL || state == DOP_STATE_NULL2;
}

/* States that carry no value to copy. */
bool
is_value_state(int32_t state)
{
    // True when the state does carry a value. For the five states listed, the default branch of
    // dop_assign copies the state word and leaves the value bytes of the target as they were.
    return !(state == DOP_STATE_NULL || state == DOP_STATE_MIN || state == DOP_STATE_LOW ||
             state == DOP_STATE_HIGH || state == DOP_STATE_NULL2);
}

/* Fixed copy width of dop_data_duplicate_low by type, 0 for none. */
uint32_t
dup_width(uint32_t type)
{
    // The widths include the state word and equal the node sizes in dop_node_size_array, so type 7
    // gives 8 and type 9 gives 36. Type 29 is the exception: 8 here, 0 in the table. A change to a
    // node size has to be made in both places.
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 10:
    case 13:
    case 29:
        return 8;
    case 8:
    case 11:
    case 20:
        return 16;
    case 9:
    case 24:
    case 25:
        return 36;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        return 20;
    case 21:
        return 28;
    case 28:
        return 24;
    case 53:
        return 32;
    case 117:
    case 119:
        return 8;
    default:
        return 0;
    }
}

constexpr uint32_t kIndexFuncBased = 0x2u;
// Both numbers have the high bit set, just like computed keys, so ndct_is_indexkey_calc has to
// single them out.
constexpr uint16_t kColOid = 0xFFF2;
constexpr uint16_t kColRowInfo = 0xFFF1;

}  // namespace

// Indexed by type number, so an entry cannot be moved or dropped without shifting the types behind
// it. A size covers the state word and the value: type 8 takes 16 bytes, 8 up to the aligned value
// and 8 for the value itself.
const uint32_t dop_node_size_array[DOP_NODE_TYPES] = {
    80, 80, 80, 8,  0,  8,  8,  8,  16, 36, 8,  16, 80, 8,  20,
    20, 20, 80, 80, 80, 16, 28, 20, 20, 36, 36, 20, 20, 24, 0,
};

// Reads the table alone, so type 53 gives 0 here although node_size gives 32 for it.
uint32_t
dop_calc_node_size(const ntype* t)
{
    uint32_t type = (uint16_t)t->type;
    return type < DOP_NODE_TYPES ? dop_node_size_array[type] : 0;
}

// Adds the node size of every column and, for strings, the declared length on top. A type 7 column
// and a string column of length 100 come to 8 + 80 + 100 = 188.
uint32_t
dop_estimate_row_max_size(const ntype* types, uint16_t n)
{
    uint32_t total = 0;
    for (uint16_t i = 0; i < n; i++) {
        total += dop_calc_node_size(&types[i]);
        if (is_nstr_type((uint16_t)types[i].type)) {
            total += types[i].len;
        }
    }
    return total;
}

// An unknown type returns nullptr without an entry on the error stack; a failed allocation pushes
// -503. The node belongs to the caller, who releases it with dop_data_free and the same memobj and
// type.
dop_data*
dop_null_data_create(xqenv* env, rt_memobj* m, uint16_t type)
{
    if (!known_type(type)) {
        return nullptr;
    }
    dop_data* d = (dop_data*)node_alloc(env, m, node_size(type));
    if (d == nullptr) {
        xqerr_stk_push(env, kErrNoMem, "dop_null_data_create", XQ_SRC_TAG);
        return nullptr;
    }
    if (is_nstr_type(type)) {
        nstr_init_empty(&d->s);
    }
    // Must follow nstr_init_empty, which zeroes the whole nstr including its state.
    d->state = DOP_STATE_NULL;
    return d;
}

void
dop_data_free(xqenv* env, rt_memobj* m, dop_data* dop, uint16_t type)
{
    if (dop == nullptr) {
        return;
    }
    // The string's own storage is released first, because the nstr that refers to it lies inside
    // the node. The type must be the one the node was created with, or this step is skipped or
    // misapplied.
    if (is_nstr_type(type)) {
        nstr_clear(env, m, &dop->s);
    }
    node_free(env, m, dop);
}

// Fixed-width operands are copied bytewise with their state, strings through nstr_assign_fl so
// that the copy has its own nstr. An unknown type or null source returns nullptr with nothing
// pushed.
dop_data*
dop_data_copy(xqenv* env, rt_memobj* m, uint16_t type, const dop_data* src)
{
    if (!known_type(type) || src == nullptr) {
        return nullptr;
    }
    uint32_t size = node_size(type);
    dop_data* d = (dop_data*)node_alloc(env, m, size);
    if (d == nullptr) {
        xqerr_stk_push(env, kErrNoMem, "dop_data_copy", XQ_SRC_TAG);
        return nullptr;
    }
    if (!is_nstr_type(type)) {
        copy_fixed(d, src, size);
        return d;
    }
    nstr_init_empty(&d->s);
    int32_t rc = nstr_assign_fl(env, m, &d->s, &src->s, __FILE__, __LINE__);
    if (rc < 0) {
        xqerr_stk_push(env, rc, "dop_data_copy", XQ_SRC_TAG);
        node_free(env, m, d);
        return nullptr;
    }
    return d;
}

// A copy into a heap whose total use is bounded. The node must fit whole, while strings of types 0
// to 2, 17 and 18 are shortened to the room that is left instead of failing. The reason for a
// nullptr is in code.
dop_data*
dop_data_copy_for_bp(xqenv* env, mem_heap* ctx, uint16_t type, const dop_data* src, int32_t* code)
{
    *code = 0;
    uint32_t size = node_size(type);
    // The setting counts units of 1024 bytes, so 10 allows 10240. The product is formed in 64 bits
    // because a large setting would wrap in 32.
    uint64_t limit = (uint64_t)(uint32_t)ini_get_value2(env, INI_PARA_BP_ITEM_MAXSIZE) * 1024u;
    if (!known_type(type) || src == nullptr || ctx == nullptr || limit < size + ctx->used) {
        *code = kErrNoMem;
        xqerr_stk_push(env, kErrNoMem, "dop_data_copy_for_bp", XQ_SRC_TAG);
        return nullptr;
    }
    dop_data* d = (dop_data*)mem_heap_alloc_low(env, ctx, size < kMinNode ? kMinNode : size, 0,
                                                __FILE__, __LINE__);
    if (d == nullptr) {
        *code = kErrNoMem;
        xqerr_stk_push(env, kErrNoMem, "dop_data_copy_for_bp", XQ_SRC_TAG);
        return nullptr;
    }
    if (!is_nstr_type(type)) {
        copy_fixed(d, src, size);
        return d;
    }
    nstr_init_empty(&d->s);
    /* What is left under the bound once the node is in the heap. */
    uint64_t room = limit > ctx->used ? limit - ctx->used : 0;
    nstr cut = src->s;
    const nstr* from = &src->s;
    // Characters take priority over trailing blanks. With 100 bytes of room, 90 bytes and 20
    // blanks keep 10 blanks, while 120 bytes are cut to 100 and lose their blanks. Types 17 and 18
    // are copied with no blanks.
    if (!is_null_state(src->state) && (type <= 2 || type == 17 || type == 18)) {
        uint64_t len = src->s.len;
        uint64_t blanks = type <= 2 && src->s.n_blanks > 0 ? (uint64_t)src->s.n_blanks : 0;
        if (room < len) {
            len = room;
            blanks = 0;
        } else if (room < len + blanks) {
            blanks = room - len;
        }
        if (type == 17 || type == 18) {
            blanks = 0;
        }
        if (len != src->s.len || blanks != (uint64_t)(src->s.n_blanks > 0 ? src->s.n_blanks : 0)) {
            nstr_assign_fast_with_blank(&cut, (uint32_t)len, (int32_t)blanks,
                                        nstr_get_bytes(&src->s));
            // The shortened string takes over the source's state explicitly, so that cutting the
            // length does not alter how the operand reads.
            cut.state = src->s.state;
            from = &cut;
        }
    }
    // nstr_assign_fl expects a memobj, so the heap is wrapped in one; string storage then comes
    // from the same heap as the node.
    rt_memobj mo;
    rt_memobj_init(&mo, 0, ctx);
    int32_t rc = nstr_assign_fl(env, &mo, &d->s, from, __FILE__, __LINE__);
    if (rc < 0) {
        *code = rc;
        xqerr_stk_push(env, rc, "dop_data_copy_for_bp", XQ_SRC_TAG);
        return nullptr;
    }
    return d;
}

// Overwrites an existing operand instead of creating one. For strings dst must already be a set-up
// nstr, since it is cleared or assigned in place. A null src empties a string and zeroes the width
// of a fixed type; types without a width are left alone and return 0.
int32_t
dop_data_duplicate_low(xqenv* env, rt_memobj* m, void* dst, const void* src, uint16_t type,
                       int32_t count)
{
    if (is_nstr_type(type)) {
        nstr* to = (nstr*)dst;
        if (src == nullptr) {
            nstr_clear(env, m, to);
            return 0;
        }
        int32_t rc = nstr_assign_fl(env, m, to, (const nstr*)src, __FILE__, __LINE__);
        if (rc < 0) {
            xqerr_stk_push(env, rc, "dop_data_duplicate_low", XQ_SRC_TAG);
        }
        return rc;
    }
    size_t width = dup_width(type);
    /* An element count that is not given (negative) copies no elements. */
    if (type == 121 || type == 122) {
        // Elements are 8 bytes wide, so a count of 3 copies 24 bytes. dop_data_duplicate passes -1
        // and therefore copies nothing for these two types.
        width = count > 0 ? (size_t)count * 8u : 0;
    }
    if (width == 0) {
        return 0;
    }
    if (src == nullptr) {
        memset(dst, 0, width);
    } else {
        memmove(dst, src, width);
    }
    return 0;
}

int32_t
dop_data_duplicate(xqenv* env, rt_memobj* m, void* dst, const void* src, uint16_t type)
{
    return dop_data_duplicate_low(env, m, dst, src, type, -1);
}

int32_t
dop_data_duplicate_ex(xqenv* env, rt_memobj* m, void* dst, const void* src, uint16_t type,
                      int32_t count)
{
    return dop_data_duplicate_low(env, m, dst, src, type, count);
}

// Assigns between two existing nodes of the same type t. Common fixed types copy the state and the
// value member; the rest are moved as a block whose length comes from the type.
int32_t
dop_assign(xqenv* env, rt_memobj* m, const dop_data* src, dop_data* dst, const ntype* t)
{
    uint32_t type = (uint16_t)t->type;
    if (is_nstr_type(type)) {
        int32_t rc = nstr_assign_fl(env, m, &dst->s, &src->s, __FILE__, __LINE__);
        if (rc < 0) {
            xqerr_stk_push(env, rc, "dop_assign", XQ_SRC_TAG);
        }
        return rc;
    }
    dst->state = src->state;
    switch (type) {
    case 7:
    case 10:
        // Type 10 shares this branch because its value has the same place and width as an INT, so
        // its bits are carried over unchanged.
        dst->i.value = src->i.value;
        break;
    case 8:
        dst->l.value = src->l.value;
        break;
    case 9:
    case 24:
    case 25:
        dst->dec.value = src->dec.value;
        break;
    case 14:
    case 15:
    case 16:
    case 26:
        dst->dt.value = src->dt.value;
        break;
    default:
        if (is_value_state(src->state)) {
            uint32_t n = ntype_get_dop_length_by_plsql_type((int32_t)type);
            if (n > 0) {
                memmove(dst, src, n);
            }
        }
        break;
    }
    return 0;
}

// Turns an operand into null but keeps its node, so it can be filled again. Operands already null
// or in the MIN state are left untouched, which also preserves MIN.
void
dop_data_clear_ex(xqenv* env, rt_memobj* m, void* dop, uint16_t type)
{
    if (type == 119) {
        // A type 119 operand keeps its string part 8 bytes into the node, with a state of its own,
        // and that state decides whether there is something to clear.
        nstr* part = (nstr*)((char*)dop + 8);
        if (part->state == DOP_STATE_NULL || part->state == DOP_STATE_NULL2 ||
            part->state == DOP_STATE_MIN) {
            return;
        }
        nstr_clear(env, m, part);
        return;
    }
    dop_data* d = (dop_data*)dop;
    if (d->state == DOP_STATE_NULL || d->state == DOP_STATE_NULL2 || d->state == DOP_STATE_MIN) {
        return;
    }
    if (is_nstr_type(type)) {
        nstr_clear(env, m, &d->s);
        d->state = DOP_STATE_NULL;
        return;
    }
    // Fixed-width values own no storage, so the state change is enough and the old bytes remain.
    // Types outside these ranges that are not strings keep their state.
    if (type == 3 || (type >= 5 && type <= 11) || (type >= 13 && type <= 16) ||
        (type >= 20 && type <= 28)) {
        d->state = DOP_STATE_NULL;
    }
}

void
dop_data_clear(xqenv* env, rt_memobj* m, dop_data* dop, const ntype* t)
{
    uint16_t type = (uint16_t)t->type;
    // Type 119 is excluded on this path; it is cleared through dop_data_clear_ex directly.
    if (type == 119) {
        return;
    }
    dop_data_clear_ex(env, m, dop, type);
}

uint32_t
dop_data_get_len(const dop_data* dop, const ntype* t)
{
    if (is_null_state(dop->state)) {
        // The null marker is the largest 32-bit value, so callers must test for it before adding
        // the result to a total.
        return 0xFFFFFFFFu;
    }
    uint32_t type = (uint16_t)t->type;
    switch (type) {
    case 0:
    case 17:
        return t->len;
    case 1:
    case 2: {
        // Trailing blanks are held as a count and belong to the length. The sum is capped at the
        // declared length: 5 bytes and 10 blanks in a column of 12 give 12.
        uint64_t n = (uint64_t)dop->s.len + (uint64_t)(dop->s.n_blanks > 0 ? dop->s.n_blanks : 0);
        return n < t->len ? (uint32_t)n : t->len;
    }
    case 12:
    case 18:
    case 19:
        return dop->s.len;
    case 28:
        return 12;
    case 53:
        return 14;
    case 9:
        return dop->dec.value.len;
    default:
        return ntype_get_internal_len_low((int32_t)type, t->len);
    }
}

// Returns 0 both for a null and for an empty value, unlike dop_data_get_len, which marks null.
uint32_t
dop_data_get_blob_len(const dop_data* dop, const ntype* t)
{
    uint32_t type = (uint16_t)t->type;
    if ((type == 12 || type == 18 || type == 19) && !is_null_state(dop->state)) {
        return dop->s.len;
    }
    return 0;
}

// Computed keys have bit 0x8000 set in their column number: 5 gives 0 and 0x8001 gives 1. The two
// reserved numbers count as computed only when the index carries the function-based flag.
int32_t
ndct_is_indexkey_calc(const ndct_table* index, uint16_t col_id)
{
    if ((col_id & 0x8000u) == 0) {
        return 0;
    }
    if ((col_id == kColOid || col_id == kColRowInfo) && (index->flags & kIndexFuncBased) == 0) {
        return 0;
    }
    return 1;
}

namespace {

bool
key_is_calc(const ndct_table* index, uint16_t i)
{
    // The slot number i indexes keys, cols and the operand space alike, so the three must stay
    // parallel.
    return ndct_is_indexkey_calc(index, index->keys[i].column) != 0;
}

}  // namespace

// Fills the slots of computed keys and leaves the others as the caller set them. On failure, nodes
// made for earlier slots stay in space and remain the caller's to free.
int32_t
dop_data_space_create_for_calc(xqenv* env, rt_memobj* m, dop_data** space, const ndct_table* index)
{
    for (uint16_t i = 0; i < index->n_keys; i++) {
        if (!key_is_calc(index, i)) {
            continue;
        }
        space[i] = dop_null_data_create(env, m, (uint16_t)index->cols[i].type.type);
        if (space[i] == nullptr) {
            xqerr_stk_push(env, kErrNoMem, "dop_data_space_create_for_calc", XQ_SRC_TAG);
            return kErrNoMem;
        }
    }
    return 0;
}

int32_t
dop_data_space_create_for_calc_with_free_flag(xqenv* env, rt_memobj* m, dop_data** space,
                                              const ndct_table* index, uint16_t* count,
                                              uint8_t* flags)
{
    *count = index->n_keys;
    for (uint16_t i = 0; i < index->n_keys; i++) {
        flags[i] = 0;
        if (!key_is_calc(index, i)) {
            continue;
        }
        uint16_t type = (uint16_t)index->cols[i].type.type;
        space[i] = dop_null_data_create(env, m, type);
        if (space[i] == nullptr) {
            xqerr_stk_push(env, kErrNoMem, "dop_data_space_create_for_calc_with_free_flag",
                           XQ_SRC_TAG);
            return kErrNoMem;
        }
        // Bit 2 says the slot owns a node and bit 1 that the node is a string. The flag is raised
        // after the node exists, so a slot without a node is not marked.
        flags[i] = is_nstr_type(type) ? 3 : 2;
    }
    return 0;
}

void
dop_data_space_free_for_calc(xqenv* env, rt_memobj* m, dop_data** space, const ndct_table* index)
{
    for (uint16_t i = 0; i < index->n_keys; i++) {
        if (key_is_calc(index, i)) {
            dop_data_free(env, m, space[i], (uint16_t)index->cols[i].type.type);
            // Resetting the slot makes a second call harmless, as dop_data_free returns at once on
            // null.
            space[i] = nullptr;
        }
    }
}

// Works from the flags alone, so the index description is not needed at this point. Bit 1 has no
// effect without bit 2.
void
dop_data_space_free_for_calc_with_free_flag(xqenv* env, rt_memobj* m, dop_data** space,
                                            uint16_t count, const uint8_t* flags)
{
    for (uint16_t i = 0; i < count; i++) {
        if ((flags[i] & 2u) == 0 || space[i] == nullptr) {
            continue;
        }
        if (flags[i] & 1u) {
            nstr_clear(env, m, &space[i]->s);
        }
        node_free(env, m, space[i]);
        space[i] = nullptr;
    }
}

// Resets the computed slots to null between uses while keeping their nodes, which avoids a new
// allocation per row.
void
dop_data_space_clear_for_calc(xqenv* env, rt_memobj* m, dop_data** space, const ndct_table* index)
{
    for (uint16_t i = 0; i < index->n_keys; i++) {
        if (key_is_calc(index, i) && space[i] != nullptr) {
            dop_data_clear_ex(env, m, space[i], (uint16_t)index->cols[i].type.type);
        }
    }
}
