/* Batch data blocks: the per-kind cell members (get, set, cpy, addr) and the
 * function table that names a column's kind. */
#include <stddef.h>
#include <string.h>

#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

// Implements how cells of a batch column are read, written, copied and addressed for each kind of
// value, and binds these functions into the table g_coldata_funs, through which the field
// functions near the end dispatch. A column holds one state byte per row and an array of
// fixed-width cells. Reads and copy sources map the row through row_sel, while writes use the
// given row as the physical one. String cells hold a length and a pointer to text kept elsewhere,
// so their functions also deal with allocation and ownership.
static_assert(sizeof(bdta3_colstr) == 16, "string cell");
// Cells are moved with memcpy using widths written as plain numbers further down, so a changed
// type size must stop the build here rather than shift all cells of a column.
static_assert(sizeof(xdec) == 30, "decimal cell");
static_assert(sizeof(xqtime) == 13, "date-time cell");
static_assert(sizeof(ivym) == 12 && sizeof(ivdt) == 24, "interval cells");
static_assert(sizeof(xqrd) == 16, "row id cell");

namespace {

constexpr int32_t kNoMem = -503;
constexpr int32_t kBadParam = -6803;  // "Invalid parameter value"

inline uint32_t
phys(const bdta3_col* col, uint32_t row)
{
    return col->row_sel != nullptr ? col->row_sel[row] : row;
}

inline uint8_t*
cell_at(const bdta3_col* col, uint32_t prow, uint32_t width)
{
    return (uint8_t*)col->data->values + (size_t)prow * width;
}

// Returns null for a row without a value, which is how callers recognise it. When all_not_null is
// 1 the state byte is not looked at, so code that makes a row NULL has to clear that flag.
inline void*
ptr_of(const bdta3_col* col, uint32_t row, uint32_t width)
{
    uint32_t p = phys(col, row);
    if (col->all_not_null != 1 && col->data->states[p] != 1) {
        return nullptr;
    }
    return cell_at(col, p, width);
}

/* The state byte and the value bytes at off in the operand. */
inline int32_t
get_fixed(const bdta3_col* col, uint32_t row, dop_data* out, size_t off, uint32_t width)
{
    uint32_t p = phys(col, row);
    out->state = col->data->states[p];
    // A column can have states without a value array; then only the state is delivered and the
    // operand's value stays as it was.
    if (col->data->values != nullptr) {
        // off is where the value lies in the operand node of the kind, so one helper serves all
        // layouts. The bytes are copied because cells packed at widths such as 13 or 30 need not
        // be aligned.
        memcpy((uint8_t*)out + off, cell_at(col, p, width), width);
    }
    return 0;
}

// Stores the state and returns the place for the value, or null when the column has no value
// array; each caller must then skip the value. row is not mapped through row_sel.
inline uint8_t*
set_state(bdta3_col* col, uint32_t row, const dop_data* in, uint32_t width)
{
    bdta3_coldata_check_row(col->data, row);
    col->data->states[row] = (uint8_t)in->state;
    return col->data->values != nullptr ? cell_at(col, row, width) : nullptr;
}

// Copies n cells to consecutive rows of dst. With seq, src_start is a position in seq and not a
// row: seq {4, 2, 7}, src_start 1 and n 2 copy rows 2 and 7. The source and destination ranges
// must not overlap, as memcpy is used.
int32_t
cpy_fixed(const bdta3_col* src, uint32_t src_start, bdta3_col* dst, uint32_t dst_start,
          const uint32_t* seq, uint32_t n, uint32_t width)
{
    const bdta3_coldata* s = src->data;
    bdta3_coldata* d = dst->data;
    bool values = s->values != nullptr && d->values != nullptr;
    // Only without any indirection are the source rows consecutive, so that states and values can
    // each move as one block.
    if (src->row_sel == nullptr && seq == nullptr) {
        memcpy(d->states + dst_start, s->states + src_start, n);
        if (values) {
            memcpy(cell_at(dst, dst_start, width), cell_at(src, src_start, width),
                   (size_t)n * width);
        }
        return 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        uint32_t r = seq != nullptr ? seq[src_start + i] : src_start + i;
        // Two mappings apply in this order: seq gives a logical row, and row_sel turns that into
        // the physical one.
        uint32_t p = phys(src, r);
        d->states[dst_start + i] = s->states[p];
        if (values) {
            memcpy(cell_at(dst, dst_start + i, width), cell_at(src, p, width), width);
        }
    }
    return 0;
}

// States for which the integer setters store 0 instead of the operand's value.
bool
no_value_state(int32_t st)
{
    return st == DOP_STATE_ALL || st == DOP_STATE_LOW || st == DOP_STATE_HIGH;
}

}  // namespace

// Generates the address and copy functions of a fixed-width kind, plus the constant k_off that its
// getter hands to get_fixed. Getters and setters are written out below, as several kinds treat
// certain states or values specially.
#define FIXED_KIND(k, node, width)                                                                 \
    void* bdta3_ptr_##k(const bdta3_col* col, uint32_t row)                                        \
    {                                                                                              \
        return ptr_of(col, row, width);                                                            \
    }                                                                                              \
    int32_t bdta3_cpy_##k(xqenv*, rt_memobj*, const bdta3_col* src, uint32_t src_start,            \
                          bdta3_col* dst, uint32_t dst_start, const uint32_t* seq, uint32_t n)     \
    {                                                                                              \
        return cpy_fixed(src, src_start, dst, dst_start, seq, n, width);                           \
    }                                                                                              \
    static constexpr size_t k##_off = offsetof(node, value);

FIXED_KIND(int, dop_int_node, 4)
FIXED_KIND(int64, dop_int64_node, 8)
FIXED_KIND(dec, dop_dec_node, 30)
FIXED_KIND(float, dop_float_node, 4)
FIXED_KIND(double, dop_double_node, 8)
FIXED_KIND(datetime, dop_time_node, 13)
FIXED_KIND(ivym, dop_ivym_node, 12)
FIXED_KIND(ivdt, dop_ivdt_node, 24)
FIXED_KIND(rowid, dop_rowid_node, 16)
#undef FIXED_KIND

int32_t
bdta3_get_int(xqenv*, rt_memobj*, const bdta3_col* col, uint32_t row, dop_data* out)
{
    return get_fixed(col, row, out, int_off, 4);
}

int32_t
bdta3_set_int(xqenv*, rt_memobj*, bdta3_col* col, uint32_t row, const dop_data* in)
{
    uint8_t* c = set_state(col, row, in, 4);
    if (c != nullptr) {
        // Zero is stored for the states without a value, so the cell does not take over whatever
        // the operand's value field happens to hold.
        int32_t v = no_value_state(in->state) ? 0 : in->i.value;
        memcpy(c, &v, 4);
    }
    return 0;
}

int32_t
bdta3_get_int64(xqenv*, rt_memobj*, const bdta3_col* col, uint32_t row, dop_data* out)
{
    return get_fixed(col, row, out, int64_off, 8);
}

int32_t
bdta3_set_int64(xqenv*, rt_memobj*, bdta3_col* col, uint32_t row, const dop_data* in)
{
    uint8_t* c = set_state(col, row, in, 8);
    if (c != nullptr) {
        int64_t v = no_value_state(in->state) ? 0 : in->l.value;
        memcpy(c, &v, 8);
    }
    return 0;
}

int32_t
bdta3_get_float(xqenv*, rt_memobj*, const bdta3_col* col, uint32_t row, dop_data* out)
{
    return get_fixed(col, row, out, float_off, 4);
}

int32_t
bdta3_set_float(xqenv*, rt_memobj*, bdta3_col* col, uint32_t row, const dop_data* in)
{
    uint8_t* c = set_state(col, row, in, 4);
    if (c != nullptr) {
        // Only DOP_STATE_ALL is replaced by zero here and in the double setter; the low and high
        // states keep the operand's value, unlike in the integer setters.
        float v = in->state == DOP_STATE_ALL ? 0.0f : in->f.value;
        memcpy(c, &v, 4);
    }
    return 0;
}

int32_t
bdta3_get_double(xqenv*, rt_memobj*, const bdta3_col* col, uint32_t row, dop_data* out)
{
    return get_fixed(col, row, out, double_off, 8);
}

int32_t
bdta3_set_double(xqenv*, rt_memobj*, bdta3_col* col, uint32_t row, const dop_data* in)
{
    uint8_t* c = set_state(col, row, in, 8);
    if (c != nullptr) {
        double v = in->state == DOP_STATE_ALL ? 0.0 : in->d.value;
        memcpy(c, &v, 8);
    }
    return 0;
}

int32_t
bdta3_get_dec(xqenv* env, rt_memobj*, const bdta3_col* col, uint32_t row, dop_data* out)
{
    get_fixed(col, row, out, dec_off, 30);
    // Only a present decimal whose length is 0 or above the maximum goes to the validation call,
    // so ordinary values cost two comparisons. The operand already holds the copied cell, and the
    // call works on that copy, not on the column.
    if (col->data->values != nullptr && out->state == DOP_STATE_VALUE &&
        (out->dec.value.len == 0 || out->dec.value.len > XDEC_MAX_NREC_LEN)) {
        xdec_validate_for_calc(env, &out->dec.value, "bdta3_get_dec");
    }
    return 0;
}

int32_t
bdta3_set_dec(xqenv* env, rt_memobj*, bdta3_col* col, uint32_t row, const dop_data* in)
{
    uint8_t* c = set_state(col, row, in, 30);
    if (c == nullptr) {
        return 0;
    }
    // Works on a local copy, because the operand is const and both branches below may change the
    // value before it is stored.
    xdec v = in->dec.value;
    if (in->state == DOP_STATE_ALL) {
        xdec_fill_zero(&v);
    } else if (in->state == DOP_STATE_VALUE && (v.len == 0 || v.len > XDEC_MAX_NREC_LEN)) {
        xdec_validate_for_calc(env, &v, "bdta3_set_dec");
    }
    memcpy(c, &v, 30);
    return 0;
}

int32_t
bdta3_get_datetime(xqenv*, rt_memobj*, const bdta3_col* col, uint32_t row, dop_data* out)
{
    return get_fixed(col, row, out, datetime_off, 13);
}

int32_t
bdta3_set_datetime(xqenv* env, rt_memobj*, bdta3_col* col, uint32_t row, const dop_data* in)
{
    uint8_t* c = set_state(col, row, in, 13);
    if (c == nullptr) {
        return 0;
    }
    // The copy lets the DOP_STATE_ALL case put an empty date-time in the cell without touching the
    // caller's operand.
    xqtime v = in->dt.value;
    if (in->state == DOP_STATE_ALL) {
        xqtime_fill_empty(env, &v);
    }
    memcpy(c, &v, 13);
    return 0;
}

int32_t
bdta3_get_ivym(xqenv*, rt_memobj*, const bdta3_col* col, uint32_t row, dop_data* out)
{
    return get_fixed(col, row, out, ivym_off, 12);
}

int32_t
bdta3_set_ivym(xqenv*, rt_memobj*, bdta3_col* col, uint32_t row, const dop_data* in)
{
    uint8_t* c = set_state(col, row, in, 12);
    if (c == nullptr) {
        return 0;
    }
    if (in->state == DOP_STATE_ALL) {
        memset(c, 0, 12);
    } else {
        memcpy(c, &in->ym.value, 12);
    }
    return 0;
}

int32_t
bdta3_get_ivdt(xqenv*, rt_memobj*, const bdta3_col* col, uint32_t row, dop_data* out)
{
    return get_fixed(col, row, out, ivdt_off, 24);
}

int32_t
bdta3_set_ivdt(xqenv*, rt_memobj*, bdta3_col* col, uint32_t row, const dop_data* in)
{
    uint8_t* c = set_state(col, row, in, 24);
    if (c == nullptr) {
        return 0;
    }
    if (in->state == DOP_STATE_ALL) {
        memset(c, 0, 24);
    } else {
        memcpy(c, &in->ds.value, 24);
    }
    return 0;
}

int32_t
bdta3_get_rowid(xqenv*, rt_memobj*, const bdta3_col* col, uint32_t row, dop_data* out)
{
    uint32_t p = phys(col, row);
    out->state = col->data->states[p];
    // Unlike get_fixed, this leaves the operand's row id untouched for both NULL states.
    if (col->data->values != nullptr && out->state != DOP_STATE_NULL &&
        out->state != DOP_STATE_NULL2) {
        memcpy(&out->rd.value, cell_at(col, p, 16), 16);
    }
    return 0;
}

int32_t
bdta3_set_rowid(xqenv*, rt_memobj*, bdta3_col* col, uint32_t row, const dop_data* in)
{
    uint8_t* c = set_state(col, row, in, 16);
    if (c == nullptr) {
        return 0;
    }
    // For any state other than these two the cell keeps its old bytes, so a reader has to go by
    // the state and not by the cell.
    if (in->state == DOP_STATE_VALUE) {
        memcpy(c, &in->rd.value, 16);
    } else if (in->state == DOP_STATE_ALL) {
        xqrd z = xqrd_zero_create();
        memcpy(c, &z, 16);
    }
    return 0;
}

/* B-tree pointers and version records carry no state. */
void*
bdta3_ptr_bt_p(const bdta3_col* col, uint32_t row)
{
    return ptr_of(col, row, 6);
}

int32_t
bdta3_cpy_bt_p(xqenv*, rt_memobj*, const bdta3_col* src, uint32_t src_start, bdta3_col* dst,
               uint32_t dst_start, const uint32_t* seq, uint32_t n)
{
    return cpy_fixed(src, src_start, dst, dst_start, seq, n, 6);
}

int32_t
bdta3_get_bt_p(xqenv*, rt_memobj*, const bdta3_col* col, uint32_t row, dop_data* out)
{
    // The operand serves as a plain buffer here: the 6 bytes go to its very start and no state is
    // set, so the result must not be read as an ordinary operand.
    memcpy(out, cell_at(col, phys(col, row), 6), 6);
    return 0;
}

int32_t
bdta3_set_bt_p(xqenv*, rt_memobj*, bdta3_col* col, uint32_t row, const dop_data* in)
{
    memcpy(cell_at(col, row, 6), in, 6);
    return 0;
}

void*
bdta3_ptr_mvcc(const bdta3_col* col, uint32_t row)
{
    return ptr_of(col, row, 32);
}

int32_t
bdta3_cpy_mvcc(xqenv*, rt_memobj*, const bdta3_col* src, uint32_t src_start, bdta3_col* dst,
               uint32_t dst_start, const uint32_t* seq, uint32_t n)
{
    return cpy_fixed(src, src_start, dst, dst_start, seq, n, 32);
}

int32_t
bdta3_get_mvcc(xqenv*, rt_memobj*, const bdta3_col* col, uint32_t row, dop_data* out)
{
    // As with the 6-byte kind, the record is laid over the start of the operand, here 32 bytes
    // long.
    memcpy(out, cell_at(col, phys(col, row), 32), 32);
    return 0;
}

int32_t
bdta3_set_mvcc(xqenv*, rt_memobj*, bdta3_col* col, uint32_t row, const dop_data* in)
{
    memcpy(cell_at(col, row, 32), in, 32);
    return 0;
}

/* ---------------------------------------------------------------- strings */

void*
bdta3_ptr_str(const bdta3_col* col, uint32_t row)
{
    return ptr_of(col, row, BDTA3_STR_CELL);
}

namespace {

// Delivers a string cell in one of three ways: a short text is copied into the operand's own
// buffer, a long one is either lent from the column or copied into memory from m. On an error the
// operand holds an empty text with the cell's state, so the return code must be checked.
int32_t
get_str(xqenv* env, rt_memobj* m, const bdta3_col* col, uint32_t row, dop_data* out, bool copy_long)
{
    uint32_t p = phys(col, row);
    nstr* v = &out->s;
    v->state = col->data->states[p];
    // Only the state is set for NULL; length and data pointer keep their earlier contents and must
    // not be read.
    if (v->state == DOP_STATE_NULL || v->state == DOP_STATE_NULL2) {
        return 0;
    }
    const bdta3_colstr* c = (const bdta3_colstr*)cell_at(col, p, BDTA3_STR_CELL);
    // A negative length counts as empty, so it cannot turn into a huge unsigned size.
    uint32_t len = c->len > 0 ? (uint32_t)c->len : 0;
    v->len = len;
    v->n_blanks = c->n_blanks;
    if (len <= NSTR_INLINE_LEN) {
        if (len > 0) {
            memcpy(v->buf, c->data, len);
        }
        v->data = v->buf;
        v->borrowed = 0;
        return 0;
    }
    if (!copy_long) {
        // The text still belongs to the column: the operand is valid only as long as the column's
        // storage is, and borrowed = 1 tells so.
        v->data = c->data;
        v->borrowed = 1;
        return 0;
    }
    if (m == nullptr) {
        // A long text is copied into the caller's memory object: without one
        // there is nowhere to put it.
        v->len = 0;
        v->data = v->buf;
        xqerr_stk_push(env, kBadParam, "bdta3_get_str", 0);
        return kBadParam;
    }
    char* buf = (char*)m->alloc_fn(env, m->ctx, len, __FILE__, __LINE__);
    if (buf == nullptr) {
        v->len = 0;
        v->data = v->buf;
        xqerr_stk_push(env, kNoMem, "bdta3_get_str", 0);
        return kNoMem;
    }
    memcpy(buf, c->data, len);
    v->data = buf;
    v->borrowed = 0;
    // Records which memory object the copy came from; the short and the lent forms do not set it.
    v->memobj = m;
    return 0;
}

}  // namespace

int32_t
bdta3_get_str(xqenv* env, rt_memobj* m, const bdta3_col* col, uint32_t row, dop_data* out)
{
    return get_str(env, m, col, row, out, true);
}

// Lends long texts instead of copying them. With copy_long false neither env nor the memory object
// is used, which is why both can be null.
int32_t
bdta3_get_str2(const bdta3_col* col, uint32_t row, dop_data* out)
{
    return get_str(nullptr, nullptr, col, row, out, false);
}

int32_t
bdta3_set_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row, const dop_data* in)
{
    bdta3_coldata* d = col->data;
    bdta3_coldata_check_row(d, row);
    int32_t st = in->s.state;
    d->states[row] = (uint8_t)st;
    bdta3_colstr* c = (bdta3_colstr*)cell_at(col, row, BDTA3_STR_CELL);
    // The cell itself is not touched, so its length and pointer mean nothing while the state is
    // NULL.
    if (st == DOP_STATE_NULL || st == DOP_STATE_NULL2) {
        return 0;
    }
    if (st == DOP_STATE_ALL) {
        c->len = 0;
        c->n_blanks = 0;
        c->data = nullptr;
        return 0;
    }
    uint32_t len = in->s.len;
    // A text of up to NSTR_INLINE_LEN bytes is read from the operand's own buffer, a longer one
    // through its data pointer.
    const char* bytes = len < NSTR_INLINE_LEN + 1 ? in->s.buf : in->s.data;
    // The column gets its own copy, so the operand may be released afterwards. A null result
    // counts as failure even for length 0.
    char* dst = bdta3_col_space_alloc(env, m, d, len);
    if (dst == nullptr) {
        /* No half-written cell: the row becomes NULL. */
        c->len = 0;
        c->data = nullptr;
        d->states[row] = DOP_STATE_NULL;
        // Without this, ptr_of would skip the state byte and hand out the emptied cell as a
        // present value.
        col->all_not_null = 0;
        return kNoMem;
    }
    if (len > 0) {
        memcpy(dst, bytes, len);
    }
    c->len = (int32_t)len;
    c->n_blanks = in->s.n_blanks;
    c->data = dst;
    return 0;
}

// Copies strings deeply: each text gets new space in the destination column, so dst does not
// depend on src afterwards. There is no block copy as in cpy_fixed, because copying the cells
// alone would make both columns share the same text pointers.
int32_t
bdta3_cpy_str(xqenv* env, rt_memobj* m, const bdta3_col* src, uint32_t src_start, bdta3_col* dst,
              uint32_t dst_start, const uint32_t* seq, uint32_t n)
{
    const bdta3_coldata* s = src->data;
    bdta3_coldata* d = dst->data;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t r = seq != nullptr ? seq[src_start + i] : src_start + i;
        uint32_t p = phys(src, r);
        uint32_t t = dst_start + i;
        uint8_t st = s->states[p];
        d->states[t] = st;
        bdta3_colstr* tc = (bdta3_colstr*)cell_at(dst, t, BDTA3_STR_CELL);
        // Rows in any other state, low and high included, lose their text: the cell is emptied and
        // only the state is carried over.
        if (st != DOP_STATE_VALUE && st != DOP_STATE_ALL) {
            tc->len = 0;
            tc->n_blanks = 0;
            tc->data = nullptr;
            dst->all_not_null = 0;
            continue;
        }
        const bdta3_colstr* sc = (const bdta3_colstr*)cell_at(src, p, BDTA3_STR_CELL);
        uint32_t len = sc->len > 0 ? (uint32_t)sc->len : 0;
        char* to = bdta3_col_space_alloc(env, m, d, len);
        if (to == nullptr) {
            // On failure the rows copied so far stay valid, this row becomes NULL and the later
            // ones are not written.
            tc->len = 0;
            tc->data = nullptr;
            d->states[t] = DOP_STATE_NULL;
            dst->all_not_null = 0;
            return kNoMem;
        }
        if (len > 0) {
            memcpy(to, sc->data, len);
        }
        tc->len = (int32_t)len;
        tc->n_blanks = sc->n_blanks;
        tc->data = to;
    }
    return 0;
}

// The order of width, address, get, set and copy has to follow the member order of
// bdta3_coldata_funs. The width must equal the one used in the functions of the same kind.
#define FUNS_ROW(k, w)                                                                             \
    {                                                                                              \
        w, bdta3_ptr_##k, bdta3_get_##k, bdta3_set_##k, bdta3_cpy_##k                              \
    }
// The position is the number of the kind, so entries must not be reordered: index 2 has to stay
// the string kind, as the lending getters below compare against its address.
const bdta3_coldata_funs g_coldata_funs[BDTA3_N_FUNS] = {
    FUNS_ROW(int, 4),   FUNS_ROW(int64, 8),  FUNS_ROW(str, 16),      FUNS_ROW(dec, 30),
    FUNS_ROW(float, 4), FUNS_ROW(double, 8), FUNS_ROW(datetime, 13), FUNS_ROW(ivym, 12),
    FUNS_ROW(ivdt, 24), FUNS_ROW(rowid, 16), FUNS_ROW(bt_p, 6),      FUNS_ROW(mvcc, 32),
};
#undef FUNS_ROW

/* ---------------------------------------------------------------- field access */

int32_t
bdta3_put_fld_data(xqenv* env, bdta3* b, const dop_data* in, rt_memobj* m, uint32_t row,
                   uint16_t col)
{
    return bdta3_col_put_fld_data(env, &b->cols[col], in, m, row);
}

int32_t
bdta3_col_put_fld_data(xqenv* env, bdta3_col* col, const dop_data* in, rt_memobj* m, uint32_t row)
{
    return col->data->funs->set(env, m, col, row, in);
}

void*
bdta3_get_fld_ptr(const bdta3* b, uint32_t row, uint16_t col)
{
    return bdta3_col_get_fld_ptr(&b->cols[col], row);
}

void*
bdta3_col_get_fld_ptr(const bdta3_col* col, uint32_t row)
{
    return col->data->funs->cell_ptr(col, row);
}

int32_t
bdta3_get_fld_data(xqenv* env, const bdta3* b, rt_memobj* m, dop_data* out, uint32_t row,
                   uint16_t col)
{
    const bdta3_col* c = &b->cols[col];
    return c->data->funs->get(env, m, c, row, out);
}

// Reads a field without copying long strings and returns out in every case. The getter's return
// code is dropped, so callers that need it should use bdta3_get_fld_data.
dop_data*
bdta3_get_fld_data2(xqenv* env, const bdta3* b, rt_memobj* m, dop_data* out, uint32_t row,
                    uint16_t col)
{
    const bdta3_col* c = &b->cols[col];
    // The address of the table entry identifies the kind; for strings the lending form replaces
    // the copying one in the table.
    if (c->data->funs == &g_coldata_funs[2]) {
        bdta3_get_str2(c, row, out);
    } else {
        c->data->funs->get(env, m, c, row, out);
    }
    return out;
}

dop_data*
bdta3_col_get_fld_data2(xqenv* env, const bdta3_col* col, dop_data* out, uint32_t row)
{
    if (col->data->funs == &g_coldata_funs[2]) {
        bdta3_get_str2(col, row, out);
    } else {
        // A null memory object is enough here, because among the getters in the table only the
        // string one uses it, and strings took the other branch.
        col->data->funs->get(env, nullptr, col, row, out);
    }
    return out;
}

dop_data*
bdta3_get_str_data_with_max_len(xqenv* env, const bdta3* b, rt_memobj* m, dop_data* out,
                                uint32_t row, uint16_t col)
{
    nstr* v = &out->s;
    // An empty NULL string is set up first, so the return for a row without a value needs nothing
    // more.
    v->state = DOP_STATE_NULL;
    v->len = 0;
    v->data = v->buf;
    v->borrowed = 0;
    const bdta3_colstr* c = (const bdta3_colstr*)bdta3_get_fld_ptr(b, row, col);
    if (c == nullptr) {
        return out;
    }
    uint32_t len = c->len > 0 ? (uint32_t)c->len : 0;
    v->state = DOP_STATE_VALUE;
    v->len = len;
    v->n_blanks = c->n_blanks;
    if (len <= NSTR_INLINE_LEN) {
        if (len > 0) {
            memcpy(v->buf, c->data, len);
        }
        return out;
    }
    int16_t t = b->types[col];
    /* Callers of the other string kinds expect room for the longest text; a cell
     * can still be longer than that. */
    uint32_t room = (t == 12 || t == 19 || len > NSTR_MAX_CONCAT_LEN) ? len : NSTR_MAX_CONCAT_LEN;
    // Without a memory object a long text fails in the same way as a failed allocation: the result
    // is a null pointer, whereas a NULL field returns out with the NULL state.
    char* buf = m != nullptr ? (char*)m->alloc_fn(env, m->ctx, room, __FILE__, __LINE__) : nullptr;
    if (buf == nullptr) {
        v->state = DOP_STATE_NULL;
        v->len = 0;
        return nullptr;
    }
    // Only len bytes are written here, even when the buffer has room for more; the text's length
    // is in v->len.
    memcpy(buf, c->data, len);
    v->data = buf;
    v->memobj = m;
    return out;
}

int32_t
bdta3_cpy_fld_data(xqenv* env, rt_memobj* m, const bdta3_col* src, uint32_t src_row, bdta3* b,
                   uint32_t dst_row, uint16_t col)
{
    bdta3_col* t = &b->cols[col];
    // The copy function of the destination column is applied to the source cells, so both columns
    // must be of the same kind. src_row goes through the source's row_sel; dst_row is physical.
    return t->data->funs->cpy(env, m, src, src_row, t, dst_row, nullptr, 1);
}

// Gathers: consecutive rows receive the values picked by index. With index {2, 0}, values {10, 20,
// 30} and start 5, row 5 gets 30 and row 6 gets 10.
void
bdta3_set_int_with_arr(xqenv*, rt_memobj*, bdta3_col* col, uint32_t start, const uint32_t* index,
                       uint32_t n, const int32_t* values)
{
    for (uint32_t i = 0; i < n; i++) {
        col->data->states[start + i] = DOP_STATE_VALUE;
        memcpy(cell_at(col, start + i, 4), &values[index[i]], 4);
    }
}

// Scatters: the index selects both the value and the target row. With index {2, 0}, values {10,
// 20, 30} and start 5, row 7 gets 30, row 5 gets 10 and row 6 is left alone. A repeated index only
// writes the same value again.
void
bdta3_scatter_set_int_with_arr(xqenv*, rt_memobj*, bdta3_col* col, uint32_t start,
                               const uint32_t* index, uint32_t n, const int32_t* values)
{
    for (uint32_t i = 0; i < n; i++) {
        uint32_t k = index[i];
        col->data->states[start + k] = DOP_STATE_VALUE;
        memcpy(cell_at(col, start + k, 4), &values[k], 4);
    }
}
