/* Batch data blocks whose columns follow a table or index descriptor, and rows
 * written from tuples. */
#include <string.h>

#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/tuple4.h"

namespace {

// Builds blocks whose columns mirror a table or index descriptor, and fills their rows from tuples
// and keys. Each create function gathers type codes in a Types list, appends the extra columns it
// needs and hands the list to make, which gives no block if any step failed. The assign functions
// check field and column bounds, store cells through bdta3_put_fld_data and push an error under
// their own name on failure. The column order set at creation has to match the order the chosen
// assign function writes.
constexpr int32_t kInternal = -543;
constexpr uint16_t kBigint = 8, kRowid = 28, kInteger = 7, kVarbinary = 18, kBlob = 12;
constexpr uint32_t kMaxCols = 0xFFFF;

/* Column type codes of a block being built; a descriptor whose columns cannot be
 * named gives no block. */
struct Types {
    xqenv* env;
    rt_memobj* m;
    uint16_t local[64];
    // Points into the object itself until more than 64 codes are wanted, which is why copying is
    // deleted below: a copied pointer would still refer to the other object's array.
    uint16_t* codes = local;
    uint32_t cap = 64;
    uint32_t n = 0;
    bool ok = true;

    Types(xqenv* e, rt_memobj* mo, uint32_t want) : env(e), m(mo)
    {
        // The column count is later narrowed to 16 bits, so larger requests are refused here. A
        // table with 65534 columns asks for 65536 slots and gets no block.
        if (want > kMaxCols) {
            ok = false;
        } else if (want > cap) {
            codes =
                (uint16_t*)m->alloc_fn(env, m->ctx, want * sizeof(uint16_t), __FILE__, __LINE__);
            // The capacity rises even when the allocation failed; ok is then false, and add stops
            // on it before touching codes.
            cap = want;
            ok = codes != nullptr;
        }
    }
    ~Types()
    {
        // An allocator may have no free function; the array is then left to its memory object.
        if (codes != local && codes != nullptr && m->free_fn != nullptr) {
            m->free_fn(env, m->ctx, codes);
        }
    }
    void add(const ntype* t)
    {
        if (t == nullptr) {
            ok = false;
            return;
        }
        add((uint16_t)t->type);
    }
    void add(uint16_t code)
    {
        // Failure is sticky: after one bad or surplus column, later calls store nothing, so
        // callers can add several codes and let make check once.
        if (!ok || n >= cap) {
            ok = false;
            return;
        }
        codes[n++] = code;
    }
    Types(const Types&) = delete;
    Types& operator=(const Types&) = delete;
};

bdta3*
make(xqenv* env, rt_memobj* m, const Types& t, const char* file, int32_t line)
{
    if (!t.ok) {
        return nullptr;
    }
    // The cast loses nothing, because n cannot pass cap, and cap is at most 65535.
    return bdta3_create_ex(env, m, (uint16_t)t.n, t.codes, file, line);
}

/* The table's columns, or nothing when the descriptor is missing. */
bool
table_cols(const ndct_table* d, Types& t)
{
    if (d == nullptr) {
        t.ok = false;
        return false;
    }
    for (uint16_t i = 0; i < d->n_cols; i++) {
        t.add(tuple4_get_nth_fld_ntype(d, (int16_t)i));
    }
    return t.ok;
}

// Returns the code it pushed, so that a caller can record the error and leave in one statement.
int32_t
fail(xqenv* env, int32_t code, const char* name)
{
    xqerr_stk_push(env, code, name, 0);
    return code;
}

/* Fields [first, first + n) of the tuple into columns col.. of the row. */
int32_t
put_fields(xqenv* env, rt_memobj* m, const tuple4* t, uint16_t first, uint32_t n, bdta3* b,
           uint32_t row, uint32_t col, const char* name)
{
    // The sums are done in 32 bits, so a large first or col cannot wrap past the bounds test.
    if (t == nullptr || (uint32_t)first + n > t->n_flds || col + n > b->n_cols) {
        return fail(env, kInternal, name);
    }
    for (uint32_t i = 0; i < n; i++) {
        const dop_data* v = t->flds[first + i];
        if (v == nullptr || b->cols[col + i].data == nullptr) {
            return fail(env, kInternal, name);
        }
        int32_t rc = bdta3_put_fld_data(env, b, v, m, row, (uint16_t)(col + i));
        if (rc != 0) {
            // Cells stored before the failing one stay written. Callers raise n_rows after
            // success, so the partial row is not counted.
            return fail(env, rc, name);
        }
    }
    return 0;
}

int32_t
put_value(xqenv* env, rt_memobj* m, bdta3* b, uint32_t row, uint32_t col, const dop_data* v,
          const char* name)
{
    // The value pointer is not checked here; a caller with a possibly null value must test it
    // first.
    if (col >= b->n_cols || b->cols[col].data == nullptr) {
        return fail(env, kInternal, name);
    }
    int32_t rc = bdta3_put_fld_data(env, b, v, m, row, (uint16_t)col);
    return rc != 0 ? fail(env, rc, name) : 0;
}

/* The row id: the tuple's last field. */
dop_data
rowid_of(const tuple4* t)
{
    dop_data v;
    // Clears the whole value so that bytes outside the row id member are not left undefined.
    memset(&v, 0, sizeof v);
    v.rd.state = DOP_STATE_VALUE;
    v.rd.value = *tuple4_ptr_xqrd(t);
    return v;
}

}  // namespace

bdta3*
bdta3_create_by_desc_ex(xqenv* env, rt_memobj* m, const ndct_table* d, const char* file,
                        int32_t line)
{
    // Leaves room for the two columns that may follow the table's own. A null descriptor asks for
    // none, and table_cols then turns it into a null result.
    Types t(env, m, d != nullptr ? d->n_cols + 2u : 0);
    if (!table_cols(d, t)) {
        return nullptr;
    }
    // The extra columns need both cluster and row_info. The varbinary one is left out when
    // single_oid is set, which moves the blob column up by one.
    if (d->cluster != 0 && d->row_info != 0) {
        if (d->single_oid == 0) {
            t.add(kVarbinary);
        }
        t.add(kBlob);
    }
    return make(env, m, t, file, line);
}

bdta3*
bdta3_create_by_desc_with_trxid_rowid_ex(xqenv* env, rt_memobj* m, const ndct_table* d,
                                         const char* file, int32_t line)
{
    return bdta3_create_by_desc_with_rowid_ex(env, m, d, 1, file, line);
}

bdta3*
bdta3_create_by_desc_with_rowid_ex(xqenv* env, rt_memobj* m, const ndct_table* d,
                                   int32_t with_trxid, const char* file, int32_t line)
{
    Types t(env, m, d != nullptr ? d->n_cols + 2u : 0);
    if (!table_cols(d, t)) {
        return nullptr;
    }
    // The transaction id goes before the row id, the order in which
    // bdta3_assign_one_row_by_tuple_ex writes them.
    if (with_trxid != 0) {
        t.add(kBigint);
    }
    t.add(kRowid);
    return make(env, m, t, file, line);
}

bdta3*
bdta3_create_by_desc_with_raftid_ex(xqenv* env, rt_memobj* m, const ndct_table* d, const char* file,
                                    int32_t line)
{
    Types t(env, m, d != nullptr ? d->n_cols + 1u : 0);
    if (!table_cols(d, t)) {
        return nullptr;
    }
    t.add(kInteger);
    return make(env, m, t, file, line);
}

bdta3*
bdta3_create_by_desc_key_ex(xqenv* env, rt_memobj* m, const ndct_table* index, const char* file,
                            int32_t line)
{
    if (index == nullptr) {
        return nullptr;
    }
    Types t(env, m, index->n_keys + 2u);
    // Key columns come first, so item i of a key lands in column i when a row is assigned from it.
    for (uint16_t i = 0; i < index->n_keys; i++) {
        t.add(tuple4_get_nth_key_ntype(index, i));
    }
    /* Entries of a global index carry their partition's table id. */
    if (index->global == 1) {
        t.add(kInteger);
    }
    t.add(kRowid);
    return make(env, m, t, file, line);
}

int32_t
bdta3_assign_one_row_by_tuple(xqenv* env, rt_memobj* m, const tuple4* t, bdta3* b, uint32_t row)
{
    const char* name = "bdta3_assign_one_row_by_tuple";
    if (t == nullptr || t->n_flds < 2) {
        return fail(env, kInternal, name);
    }
    // The last two fields are left out: a tuple of 5 fields fills columns 0 to 2. The check above
    // keeps the subtraction from going below zero.
    int32_t rc = put_fields(env, m, t, 0, t->n_flds - 2u, b, row, 0, name);
    if (rc != 0) {
        return rc;
    }
    b->n_rows++;
    return 0;
}

int32_t
bdta3_assign_one_row_by_tuple_with_trxid_rowid(xqenv* env, rt_memobj* m, const tuple4* t, bdta3* b,
                                               uint32_t row)
{
    const char* name = "bdta3_assign_one_row_by_tuple_with_trxid_rowid";
    if (t == nullptr) {
        return fail(env, kInternal, name);
    }
    // Takes every field, including the last two, so a tuple of 5 fields needs at least 5 columns.
    int32_t rc = put_fields(env, m, t, 0, t->n_flds, b, row, 0, name);
    if (rc != 0) {
        return rc;
    }
    b->n_rows++;
    return 0;
}

int32_t
bdta3_assign_one_row_by_tuple_with_rowid(xqenv* env, rt_memobj* m, const tuple4* t, bdta3* b,
                                         uint32_t row)
{
    const char* name = "bdta3_assign_one_row_by_tuple_with_rowid";
    int32_t rc = bdta3_assign_one_row_by_tuple(env, m, t, b, row);
    if (rc != 0) {
        // The inner call has already pushed this code under its own name; the second push adds
        // this function to the error stack.
        return fail(env, rc, name);
    }
    dop_data v = rowid_of(t);
    // The row id goes right after the copied fields: with 5 fields, those fill columns 0 to 2 and
    // the row id column 3.
    return put_value(env, m, b, row, t->n_flds - 2u, &v, name);
}

int32_t
bdta3_assign_one_row_by_tuple_ex(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* d,
                                 bdta3* b, uint32_t row, uint16_t offset)
{
    const char* name = "bdta3_assign_one_row_by_tuple_ex";
    if (t == nullptr || d == nullptr || t->n_flds < 2) {
        return fail(env, kInternal, name);
    }
    // With 5 fields and offset 2, the fields go to columns 2 to 4, the transaction id to 5 and the
    // row id to 6. Unlike the other assign functions, this one leaves n_rows unchanged, so
    // counting the row is up to the caller.
    uint32_t n = t->n_flds - 2u;
    int32_t rc = put_fields(env, m, t, 0, n, b, row, offset, name);
    if (rc != 0) {
        return rc;
    }
    dop_data trx;
    memset(&trx, 0, sizeof trx);
    trx.l.state = DOP_STATE_VALUE;
    trx.l.value = (int64_t)tuple4_get_trxid(t, d);
    rc = put_value(env, m, b, row, offset + n, &trx, name);
    if (rc != 0) {
        return rc;
    }
    dop_data rd = rowid_of(t);
    return put_value(env, m, b, row, offset + n + 1, &rd, name);
}

int32_t
bdta3_assign_one_row_by_tuple_key(xqenv* env, rt_memobj* m, const tuple4_key* key, bdta3* b,
                                  uint32_t row)
{
    const char* name = "bdta3_assign_one_row_by_tuple_key";
    // A key may have fewer items than the block has columns; the columns after them are not
    // touched. An empty key needs no item array and still counts as a row.
    if (key == nullptr || key->n_items > b->n_cols || (key->n_items > 0 && key->items == nullptr)) {
        return fail(env, kInternal, name);
    }
    for (uint16_t i = 0; i < key->n_items; i++) {
        const dop_data* v = key->items[i].data;
        if (v == nullptr) {
            return fail(env, kInternal, name);
        }
        int32_t rc = put_value(env, m, b, row, i, v, name);
        if (rc != 0) {
            return rc;
        }
    }
    b->n_rows++;
    return 0;
}
