/* Batch data blocks: block and column-data life cycle, the string space and the
 * registry of column data made for one owner. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xq/bdta3.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ntype.h"

namespace {

// Creates, resets and frees blocks and the column data their slots point to. A block is one
// allocation, while column data is a header with state bytes plus a separate value area. For
// string columns that area holds the cells first and a shared string space behind them; strings
// that no longer fit are allocated singly, and the fill mark records that this has happened.
// Column data is released either with its block or through an owner's registry, which also tracks
// replacements. Freeing must handle the strings before the value area, since the cells point to
// them.
constexpr int32_t kNoMem = -503;
constexpr int32_t kClassColumn = -7150;
constexpr uint16_t kTypeClass = 119;

// Rounds up to a multiple of 8: 6 becomes 8, 8 stays 8 and 9 becomes 16.
size_t
round8(size_t n)
{
    return (n + 7) & ~(size_t)7;
}

void*
mo_alloc(xqenv* env, rt_memobj* m, size_t n, const char* file, int32_t line)
{
    return m->alloc_fn(env, m->ctx, n, file, line);
}

// A memory object without a context or free function cannot release single pieces. Freeing through
// mo_free is then a no-op, and the memory stays with the memory object.
bool
mo_can_free(const rt_memobj* m)
{
    return m->ctx != nullptr && m->free_fn != nullptr;
}

void
mo_free(xqenv* env, rt_memobj* m, void* p)
{
    if (p != nullptr && mo_can_free(m)) {
        m->free_fn(env, m->ctx, p);
    }
}

bool
is_str_data(const bdta3_coldata* d)
{
    return d->funs == &g_coldata_funs[2];
}

// The cells sit at the very start of the value area, so the row number indexes them directly.
bdta3_colstr*
str_cell(const bdta3_coldata* d, uint32_t row)
{
    return (bdta3_colstr*)d->values + row;
}

// The mark reaches the end only when a string had to be allocated separately, because local
// allocation stops short of it. So this also answers whether separate strings may exist.
bool
space_full(const bdta3_coldata* d)
{
    return d->space_used == d->space_end;
}

/* Allocates the header with its state bytes; the slot is left alone on failure. */
int32_t
coldata_create(xqenv* env, rt_memobj* m, bdta3_col* col, uint16_t type, uint32_t capacity,
               bool clear_states, const char* func)
{
    if (type == kTypeClass) {
        xqerr_stk_push(env, kClassColumn, func, 0);
        return kClassColumn;
    }
    // Header and state bytes share one allocation, one state byte per row, so freeing the header
    // frees both.
    bdta3_coldata* d =
        (bdta3_coldata*)mo_alloc(env, m, sizeof(bdta3_coldata) + capacity, __FILE__, __LINE__);
    if (d == nullptr) {
        return kNoMem;
    }
    *d = bdta3_coldata{};
    d->capacity = capacity;
    d->states = (uint8_t*)(d + 1);
    const bdta3_coldata_funs* funs = bdta3_funs_for_type(type);
    d->funs = funs;
    // A type without a function table still gets a header, but with no value area and a null
    // table.
    if (funs != nullptr) {
        size_t bytes;
        if (funs == &g_coldata_funs[2]) {
            // State bytes are cleared here for string data only, and only when asked. String
            // cleanup trusts a nonzero state to mean that the cell is filled, so a caller that
            // skips the clearing must set the states itself.
            if (clear_states && !rt_memobj_is_zero_init(m)) {
                memset(d->states, 0, capacity);
            }
            // Offsets into the value area: the cells lie below space_start and the strings between
            // space_start and space_end. Other kinds keep space_end at 0, which the cleanup code
            // uses to tell that there are no strings.
            d->space_used = d->space_start = capacity * BDTA3_STR_CELL;
            d->space_end = capacity * BDTA3_STR_ROW;
            bytes = (size_t)capacity * BDTA3_STR_ROW;
        } else {
            bytes = (size_t)capacity * funs->width;
        }
        // Asks for at least one byte, so that zero capacity or width does not turn into a
        // zero-size request.
        d->values = mo_alloc(env, m, bytes == 0 ? 1 : bytes, __FILE__, __LINE__);
        if (d->values == nullptr) {
            /* Nothing half-made stays behind: pool kinds would keep the header. */
            mo_free(env, m, d);
            return kNoMem;
        }
    }
    // The slot is filled in only after both allocations have succeeded, so a failed call leaves
    // its former contents usable.
    col->all_not_null = 0;
    col->attached = 0;
    col->row_sel = nullptr;
    col->data = d;
    return 0;
}

// Ends the process after logging: the column's functions do not match its declared type, and
// reading on would interpret the values wrongly.
[[noreturn]] void
attach_mismatch(int32_t type, uint32_t attached, uint32_t width, int32_t line)
{
    elog_report_ex(3,
                   "unexpected datatype, expect datatype[%d], col_attached[%d], actual col "
                   "step len[%d]",
                   type, (int32_t)attached, (int32_t)width);
    fprintf(stderr, "Server internal error at %s:%u\n", "dta/bdta3", (unsigned)line);
    fprintf(stderr, "System Halt!\n");
    err_none_ex("dta/bdta3", line);
    exit(-1);
}

// Unlinks the node, moving the list's first or last pointer when it sat at an end, and frees the
// node itself. The column data it points to is left alone, so the caller must pick that pointer up
// beforehand.
void
unregister_node(rt_memobj* m, xqenv* env, bdta3_reginfo* reg, bdta3_reg_node* node)
{
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        reg->first = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    } else {
        reg->last = node->prev;
    }
    reg->n_nodes--;
    mo_free(env, m, node);
}

}  // namespace

// Maps a type number to its function table. Types sharing a table share their storage form; the
// table at index 2 is the string one that other code recognises by address. An unlisted type gives
// null, which callers must expect.
const bdta3_coldata_funs*
bdta3_funs_for_type(uint16_t type)
{
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
    case 29:
        return &g_coldata_funs[0];
    case 8:
        return &g_coldata_funs[1];
    case 0:
    case 1:
    case 2:
    case 12:
    case 17:
    case 18:
    case 19:
        return &g_coldata_funs[2];
    case 9:
    case 24:
    case 25:
        return &g_coldata_funs[3];
    case 10:
        return &g_coldata_funs[4];
    case 11:
        return &g_coldata_funs[5];
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        return &g_coldata_funs[6];
    case 20:
        return &g_coldata_funs[7];
    case 21:
        return &g_coldata_funs[8];
    case 28:
        return &g_coldata_funs[9];
    case 52:
        return &g_coldata_funs[10];
    case 53:
        return &g_coldata_funs[11];
    default:
        return nullptr;
    }
}

// Row numbers run from 0 to capacity - 1. A row outside that range halts the system instead of
// returning an error, since a write there would land outside the column's memory.
void
bdta3_coldata_check_row(const bdta3_coldata* d, uint32_t row)
{
    if (row < d->capacity) {
        return;
    }
    elog_st_report(46, 2, (int32_t)row, (int32_t)d->capacity);
    xq_sys_halt("bdta coldata access row beyond size", -1);
}

/* ---------------------------------------------------------------- blocks */

bdta3*
bdta3_create_ex(xqenv* env, rt_memobj* m, uint16_t n_cols, const uint16_t* types, const char* file,
                int32_t line)
{
    size_t head = round8(sizeof(bdta3));
    // The padding keeps the slots behind the types on an 8-byte boundary: 3 columns need 6 bytes
    // of types but take up 8.
    size_t types_len = round8((size_t)n_cols * 2);
    size_t slots_len = (size_t)n_cols * sizeof(bdta3_col);
    uint8_t* p = (uint8_t*)mo_alloc(env, m, head + types_len + slots_len, file, line);
    if (p == nullptr) {
        return nullptr;
    }
    bdta3* b = (bdta3*)p;
    memset(b, 0, sizeof(*b));
    b->n_cols = n_cols;
    b->types = (int16_t*)(p + head);
    b->cols = (bdta3_col*)(p + head + types_len);
    if (n_cols > 0) {
        memcpy(b->types, types, (size_t)n_cols * 2);
    }
    // A memory object that hands out zeroed memory has already cleared the slots.
    if (!rt_memobj_is_zero_init(m)) {
        memset(b->cols, 0, slots_len);
    }
    return b;
}

bdta3*
bdta3_create_without_zero_cols(xqenv* env, rt_memobj* m, uint16_t n_cols, const uint16_t* types)
{
    bdta3* b = bdta3_create_ex(env, m, n_cols, types, __FILE__, __LINE__);
    if (b == nullptr) {
        return nullptr;
    }
    for (uint16_t i = 0; i < n_cols; i++) {
        b->cols[i].all_not_null = 0;
        b->cols[i].attached = 0;
        b->cols[i].row_sel = nullptr;
        b->cols[i].data = nullptr;
    }
    return b;
}

bdta3*
bdta3_create_with_col_data_ex(xqenv* env, rt_memobj* m, uint16_t n_cols, const uint16_t* types,
                              uint32_t capacity, const char* file, int32_t line)
{
    bdta3* b = bdta3_create_ex(env, m, n_cols, types, file, line);
    if (b == nullptr) {
        return nullptr;
    }
    for (uint16_t i = 0; i < n_cols; i++) {
        if (bdta3_col_data_create_low(env, m, &b->cols[i], types[i], capacity) != 0) {
            /* Give back what was made so far: pool kinds would keep it. */
            for (uint16_t j = 0; j < i; j++) {
                bdta3_coldata_free(env, m, b->cols[j].data, 0);
            }
            bdta3_free(env, m, b);
            return nullptr;
        }
    }
    return b;
}

// Frees the column data together with the block. Use bdta3_free instead when the column data
// belongs to someone else, such as a registry.
void
bdta3_free2(xqenv* env, rt_memobj* m, bdta3* b)
{
    if (b == nullptr) {
        return;
    }
    for (uint16_t i = 0; i < b->n_cols; i++) {
        bdta3_col* c = &b->cols[i];
        // Attached columns point at another block's data; freeing it here would release it twice.
        if (c->attached) {
            continue;
        }
        if (c->data == nullptr) {
            break;
        }
        // The row count bounds the search for separately allocated strings, so it must still be
        // right at this point.
        bdta3_coldata_free(env, m, c->data, b->n_rows);
        c->data = nullptr;
    }
    bdta3_free(env, m, b);
}

void
bdta3_free(xqenv* env, rt_memobj* m, bdta3* b)
{
    mo_free(env, m, b);
}

// Empties the block for reuse while keeping its column data and capacity. Attached columns lose
// their flag but not their strings, which belong to the source.
void
bdta3_clear(xqenv* env, rt_memobj* m, bdta3* b)
{
    if (b == nullptr) {
        return;
    }
    for (uint16_t i = 0; i < b->n_cols; i++) {
        bdta3_col* c = &b->cols[i];
        c->all_not_null = 0;
        if (!c->attached && c->data != nullptr && c->data->space_end != 0) {
            bdta3_coldata_str_free(env, m, c->data, b->n_rows);
        }
    }
    b->flags = 0;
    // Reset after the loop, because the string cleanup above needs the old row count.
    b->n_rows = 0;
}

// Takes back the last row, including its string memory where possible. Columns without string data
// need no work, since lowering the row count is enough for them.
void
bdta3_delete_last_row(xqenv* env, rt_memobj* m, bdta3* b)
{
    if (b == nullptr || b->n_rows == 0) {
        return;
    }
    uint32_t row = b->n_rows - 1;
    for (uint16_t i = 0; i < b->n_cols; i++) {
        uint16_t t = (uint16_t)b->types[i];
        bdta3_coldata* d = b->cols[i].data;
        // The type is compared with the array length before it is used as an index, and the cell
        // is read only if the row's state says it was filled.
        if (t >= NTYPE_FLAG_ARR_LEN || !ntype_represent_nstr_flag_arr[t] || d == nullptr ||
            d->values == nullptr || d->space_end == 0 || row >= d->capacity ||
            d->states[row] == 0) {
            continue;
        }
        d->states[row] = 0;
        bdta3_colstr* c = str_cell(d, row);
        bool local = bdta3_str_is_in_local(d, c->data);
        if (!space_full(d)) {
            /* Only the string taken last can be handed back by lowering the mark;
             * any other would let a later string overlap a live one. */
            if (local && c->len > 0 &&
                (uint8_t*)c->data + c->len == (uint8_t*)d->values + d->space_used) {
                d->space_used -= (uint32_t)c->len;
            }
        } else if (!local && c->len != 0) {
            mo_free(env, m, c->data);
        }
        /* A full space is not reopened: separate strings may still exist, and a
         * space that is not full is reset without looking for them. */
        c->len = 0;
        c->data = nullptr;
    }
    b->n_rows--;
}

int32_t
bdta3_is_empty(const bdta3* b)
{
    return b->n_rows == 0;
}

// Compares with the caller's limit, not with the capacity of the columns.
int32_t
bdta3_is_full(const bdta3* b, uint32_t limit)
{
    return b->n_rows >= limit;
}

int32_t
bdta3_has_attach_col(const bdta3* b)
{
    for (uint16_t i = 0; i < b->n_cols; i++) {
        if (b->cols[i].attached == 1) {
            return 1;
        }
    }
    return 0;
}

// Sums the lengths given for the column types, so the result depends on the types alone and not on
// the strings actually stored.
uint32_t
bdta3_calc_single_row_size(const bdta3* b)
{
    uint32_t sum = 0;
    for (uint16_t i = 0; i < b->n_cols; i++) {
        sum += ntype_get_bdta_len_low((uint16_t)b->types[i]);
    }
    return sum;
}

uint32_t
bdta3_calc_size(const bdta3* b)
{
    return bdta3_calc_single_row_size(b) * b->n_rows;
}

/* ---------------------------------------------------------------- column data */

int32_t
bdta3_col_data_create_low(xqenv* env, rt_memobj* m, bdta3_col* col, uint16_t type,
                          uint32_t capacity)
{
    return coldata_create(env, m, col, type, capacity, true, "bdta3_col_data_create_low");
}

int32_t
bdta3_col_data_create_low2(xqenv* env, rt_memobj* m, bdta3_col* col, uint16_t type,
                           uint32_t capacity)
{
    return coldata_create(env, m, col, type, capacity, false, "bdta3_col_data_create_low2");
}

// Makes string column data whatever the type argument says. The string space has a fixed size
// independent of the capacity, unlike the usual per-row allowance.
int32_t
bdta3_col_data_create_for_fldr(xqenv* env, rt_memobj* m, bdta3_col* col, uint16_t type,
                               uint32_t capacity)
{
    (void)type;
    bdta3_coldata* d =
        (bdta3_coldata*)mo_alloc(env, m, sizeof(bdta3_coldata) + capacity, __FILE__, __LINE__);
    if (d == nullptr) {
        return kNoMem;
    }
    *d = bdta3_coldata{};
    d->capacity = capacity;
    d->states = (uint8_t*)(d + 1);
    d->funs = &g_coldata_funs[2];
    if (!rt_memobj_is_zero_init(m)) {
        memset(d->states, 0, capacity);
    }
    d->space_used = d->space_start = capacity * BDTA3_STR_CELL;
    d->space_end = capacity * BDTA3_STR_CELL + BDTA3_FLDR_SPACE;
    d->values = mo_alloc(env, m, d->space_end, __FILE__, __LINE__);
    if (d->values == nullptr) {
        mo_free(env, m, d);
        return kNoMem;
    }
    // Starts at 1 here, whereas the general creation starts the flag at 0.
    col->all_not_null = 1;
    col->attached = 0;
    col->row_sel = nullptr;
    col->data = d;
    return 0;
}

// Creates column data and records it with the owner, so that bdta3_reginfo_free can release it
// later. The fixed array is filled first; once it is full, further entries go to the end of a
// doubly linked list.
int32_t
bdta3_col_data_create(xqenv* env, rt_memobj* m, bdta3_reginfo* reg, bdta3_col* col, uint16_t type,
                      uint32_t capacity)
{
    int32_t rc = bdta3_col_data_create_low(env, m, col, type, capacity);
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_col_data_create", 0);
        return rc;
    }
    if (reg->n_direct < BDTA3_REG_DIRECT) {
        reg->direct[reg->n_direct++] = col->data;
        return 0;
    }
    bdta3_reg_node* node =
        (bdta3_reg_node*)mo_alloc(env, m, sizeof(bdta3_reg_node), __FILE__, __LINE__);
    if (node == nullptr) {
        /* Unregistered data would never be freed with its owner. */
        bdta3_coldata_free(env, m, col->data, 0);
        col->data = nullptr;
        xqerr_stk_push(env, kNoMem, "bdta3_col_data_create", 0);
        return kNoMem;
    }
    node->data = col->data;
    node->reserved = nullptr;
    // The new node becomes the last one; in an empty list it must become the first as well, or a
    // walk from the front would miss it.
    node->prev = reg->last;
    node->next = nullptr;
    if (reg->last != nullptr) {
        reg->last->next = node;
    } else {
        reg->first = node;
    }
    reg->last = node;
    reg->n_nodes++;
    return 0;
}

// Puts fresh column data in the slot and swaps it into the registry entry that held the old
// pointer. The old data is neither copied nor freed here, and the registry no longer leads to it.
// A result of -1 means that the old pointer was not registered.
int32_t
bdta3_col_data_recreate(xqenv* env, rt_memobj* m, bdta3_reginfo* reg, bdta3_col* col, uint16_t type,
                        uint32_t capacity)
{
    bdta3_col saved = *col;
    // Kept because creation overwrites the slot, and the registry search needs the old pointer.
    bdta3_coldata* old = col->data;
    int32_t rc = bdta3_col_data_create_low(env, m, col, type, capacity);
    if (rc < 0) {
        *col = saved;
        return rc;
    }
    col->data->recreated = 1;
    for (uint16_t i = 0; i < reg->n_direct; i++) {
        if (reg->direct[i] == old) {
            reg->direct[i] = col->data;
            return 0;
        }
    }
    for (bdta3_reg_node* n = reg->first; n != nullptr; n = n->next) {
        if (n->data == old) {
            n->data = col->data;
            return 0;
        }
    }
    return -1;
}

// Compares the get and cpy functions instead of type numbers, so types that share them are
// interchangeable. The class type is accepted without looking at the data.
int32_t
bdta3_col_datatype_is_valid(const bdta3_col* col, uint16_t type)
{
    if (type == kTypeClass) {
        return 1;
    }
    const bdta3_coldata_funs* want = bdta3_funs_for_type(type);
    if (want == nullptr || col->data == nullptr || col->data->funs == nullptr) {
        return 0;
    }
    return col->data->funs->get == want->get && col->data->funs->cpy == want->cpy;
}

// Lets a column read another column's data through an optional row selection. The data is shared,
// not copied, so it must outlive this use; the attached mark keeps bdta3_free2 from freeing it. A
// type mismatch does not return.
bdta3_col*
bdta3_col_attach(bdta3* b, uint16_t i, const bdta3_col* src, uint16_t* row_sel)
{
    bdta3_col* c = &b->cols[i];
    c->data = src->data;
    c->row_sel = row_sel;
    c->all_not_null = 0;
    c->attached = 1;
    if (!bdta3_col_datatype_is_valid(c, (uint16_t)b->types[i])) {
        uint32_t width = c->data != nullptr && c->data->funs != nullptr ? c->data->funs->width : 0;
        attach_mismatch(b->types[i], src->attached, width, __LINE__);
    }
    return c;
}

// Frees strings, values and header in that order, as each step reads from what the next one
// releases. The row count limits the string search; 0 means the full capacity.
void
bdta3_coldata_free(xqenv* env, rt_memobj* m, bdta3_coldata* d, uint32_t rows)
{
    if (d == nullptr) {
        return;
    }
    if (d->space_end != 0) {
        bdta3_coldata_str_free(env, m, d, rows);
    }
    // A lent value area belongs to someone else, so only the header goes.
    if (!d->values_lent) {
        mo_free(env, m, d->values);
    }
    mo_free(env, m, d);
}

// Resets the string space and releases strings that were allocated separately. Unless the space is
// marked full this is just a move of the mark, without visiting any row.
void
bdta3_coldata_str_free(xqenv* env, rt_memobj* m, bdta3_coldata* d, uint32_t rows)
{
    if (d->space_end == 0 || d->values == nullptr) {
        return;
    }
    if (!space_full(d)) {
        d->space_used = d->space_start;
        d->space_freed = 0;
        return;
    }
    // Lowering the mark first does not disturb the loop, because the local test uses the space's
    // fixed bounds and not the mark.
    d->space_used = d->space_start;
    /* Without a count every row the column can hold is looked at (a loader column
     * has less local space than 48 bytes a row). */
    uint32_t n = rows != 0 ? rows : d->capacity;
    if (n > d->capacity) {
        n = d->capacity;
    }
    /* Every row below the count is looked at: rows are not always written in
     * order (a row rewritten, a LOB value kept in its own piece), so a local string
     * says nothing about the rows below it, and stopping there would leave separate
     * strings behind in memory objects that free singly. */
    for (uint32_t r = n; r-- > 0;) {
        if (d->states[r] == 0) {
            continue;
        }
        bdta3_colstr* c = str_cell(d, r);
        if (c->len == 0 || c->data == nullptr || bdta3_str_is_in_local(d, c->data)) {
            continue;
        }
        mo_free(env, m, c->data);
        d->states[r] = 0;
        c->data = nullptr;
    }
}

// Releases values and header but no separate strings; these must be gone before, as the pointers
// to them lie in the values.
void
bdta3_coldata_dealloc(bdta3_reg_owner* owner, bdta3_coldata* d)
{
    if (!d->values_lent) {
        mo_free(owner->env, owner->memobj, d->values);
    }
    mo_free(owner->env, owner->memobj, d);
}

// Releases all registered column data and then the registry itself. The strings are freed with a
// row count of 0, because the registry does not know how many rows were used.
void
bdta3_reginfo_free(bdta3_reg_owner* owner, bdta3_reginfo* reg)
{
    if (reg == nullptr) {
        return;
    }
    xqenv* env = owner->env;
    rt_memobj* m = owner->memobj;
    for (uint16_t i = 0; i < reg->n_direct; i++) {
        bdta3_coldata* d = reg->direct[i];
        if (d == nullptr) {
            continue;
        }
        if (d->space_end != 0) {
            bdta3_coldata_str_free(env, m, d, 0);
        }
        bdta3_coldata_dealloc(owner, d);
        reg->direct[i] = nullptr;
    }
    reg->n_direct = 0;
    while (reg->first != nullptr) {
        bdta3_reg_node* node = reg->first;
        // Read before the node is unregistered, since that frees the node.
        bdta3_coldata* d = node->data;
        if (d != nullptr && is_str_data(d)) {
            bdta3_coldata_str_free(env, m, d, 0);
        }
        unregister_node(m, env, reg, node);
        if (d != nullptr) {
            bdta3_coldata_dealloc(owner, d);
        }
    }
    mo_free(env, m, reg);
}

/* ---------------------------------------------------------------- string space */

char*
bdta3_col_space_alloc(xqenv* env, rt_memobj* m, bdta3_coldata* d, uint32_t n)
{
    // The sum is made in 64 bits so that a large n cannot wrap. It must stay below the end: with
    // the end at 1000 and the mark at 990, 9 bytes are local, but 10 go outside because a mark of
    // 1000 means full.
    if ((uint64_t)d->space_used + n < d->space_end) {
        char* p = (char*)d->values + d->space_used;
        d->space_used += n;
        return p;
    }
    // An empty string needs no memory, so a full space still gives a usable address rather than an
    // allocation.
    if (n == 0) {
        return (char*)d->values + d->space_start;
    }
    // From here on each nonempty request goes outside, even one that would have fitted, until a
    // reset lowers the mark.
    d->space_used = d->space_end;
    return (char*)mo_alloc(env, m, n, __FILE__, __LINE__);
}

// Tells local strings from separate ones by address. The cells in front of the string space do not
// count as local, and the end is exclusive.
int32_t
bdta3_str_is_in_local(const bdta3_coldata* d, const void* p)
{
    const uint8_t* base = (const uint8_t*)d->values;
    const uint8_t* q = (const uint8_t*)p;
    return base != nullptr && q != nullptr && q >= base + d->space_start && q < base + d->space_end;
}

// Releases one row's string and empties its cell. Clearing the state makes a second call for the
// same row harmless.
void
bdta3_col_space_free(xqenv* env, rt_memobj* m, bdta3_coldata* d, uint32_t row)
{
    if (d->space_used == 0 || row >= d->capacity || d->states[row] == 0) {
        return;
    }
    bdta3_colstr* c = str_cell(d, row);
    if (bdta3_str_is_in_local(d, c->data)) {
        if (!space_full(d)) {
            // Local strings cannot be returned one by one, so their bytes are only counted. With
            // the start at 480 and the mark at 500, freeing strings of 8 and 12 bytes brings the
            // count to 20, which equals everything handed out, and the space starts afresh.
            d->space_freed += c->len > 0 ? (uint32_t)c->len : 0;
            if (d->space_start + d->space_freed == d->space_used) {
                d->space_used = d->space_start;
                d->space_freed = 0;
            }
        }
    } else if (c->len != 0 && c->data != nullptr) {
        mo_free(env, m, c->data);
    }
    d->states[row] = 0;
    c->len = 0;
    c->data = nullptr;
}

// Releases the strings of one row across the block. A mark of 0 means the column has no string
// space in use and can be skipped.
void
bdta3_row_space_free(xqenv* env, rt_memobj* m, bdta3* b, uint32_t row)
{
    for (uint16_t i = 0; i < b->n_cols; i++) {
        bdta3_coldata* d = b->cols[i].data;
        if (d != nullptr && d->space_used != 0) {
            bdta3_col_space_free(env, m, d, row);
        }
    }
}

// Clears string memory from a start row on. From row 0 the column's whole string space is reset at
// once; from a later row the strings are released singly, because earlier rows still use the
// space.
void
bdta3_col_clear_ex(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t start, uint32_t n)
{
    bdta3_coldata* d = col->data;
    if (d == nullptr || d->space_used == 0) {
        return;
    }
    if (start == 0) {
        bdta3_coldata_str_free(env, m, d, n);
        return;
    }
    for (uint32_t r = start; r < start + n; r++) {
        bdta3_col_space_free(env, m, d, r);
    }
}
