/* Packages of blocks in auto mode, read into a new block or behind the rows of an
 * existing one: pack bytes, null bitmaps and the value methods. A compressed body is
 * inflated into the packing context's work buffer, or into a buffer of the call when
 * the caller has no context. */
#include <string.h>

#include "bdta3_pack_priv.h"
#include "xq/cpu.h"
#include "xq/dta.h"
#include "xq/elog.h"
#include "xq/err.h"

extern "C" {
// The definitions further down carry no linkage specification of their own. They keep C linkage
// because these declarations come first, so a changed signature has to be changed here as well or
// it becomes a separate C++ overload.
int32_t bdta3_unpack_col_str_optimize(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t first,
                                      uint32_t n, const uint8_t* body, uint32_t body_len,
                                      uint32_t* pos);
int32_t bdta3_unpack_col_int_optimize(bdta3_col* col, uint32_t first, uint32_t n,
                                      const uint8_t* body, uint32_t body_len, uint32_t* pos,
                                      uint8_t pack);
int32_t bdta3_unpack_col_int64_optimize(bdta3_col* col, uint32_t first, uint32_t n,
                                        const uint8_t* body, uint32_t body_len, uint32_t* pos,
                                        uint8_t pack);
}

namespace {

constexpr int32_t kBad = BDTA3_PKG_ERR_BAD;
constexpr int32_t kNoMem = BDTA3_PKG_ERR_NOMEM;
constexpr uint16_t kFixedTypes = BDTA3_PKG_FIXED_TYPES;

/* Where an inflated body goes: the context's work buffer, grown to org_len, or a
 * buffer of this call. */
struct Inflate {
    // Stays null for an uncompressed body, which needs no buffer.
    uint8_t* buf = nullptr;
    // True only for a buffer allocated for this call. The reader must then free it on every way
    // out; a context buffer stays with the context for the next package.
    bool own = false;
};

// Picks the buffer before anything is inflated; the inflating itself is left to bdta3_pkg_body,
// which receives the result. Returns 0 or kNoMem.
int32_t
inflate_buf(xqenv* env, rt_memobj* m, const bdta3_pkg_head& h, bdta3_pkg_ctx* ctx, Inflate* out)
{
    if ((h.flags & BDTA3_PKG_COMPRESSED) == 0) {
        return 0;
    }
    if (ctx == nullptr) {
        out->buf = (uint8_t*)bdta3_unpack_alloc(env, m, h.org_len);
        out->own = true;
        return out->buf != nullptr ? 0 : kNoMem;
    }
    // The work buffer only grows: with a capacity of 8000, a body of 5000 reuses it and one of
    // 9000 replaces it. The old bytes are not carried over, so nothing may still point into the
    // buffer from an earlier package.
    if (ctx->buf == nullptr || ctx->buf_cap < h.org_len) {
        bdta3_pkg_free(env, m, ctx->buf);
        ctx->buf = (uint8_t*)bdta3_unpack_alloc(env, m, h.org_len);
        if (ctx->buf == nullptr) {
            // Pointer and capacity are reset together, so the context stays consistent and the
            // next call simply tries to allocate again.
            ctx->buf_cap = 0;
            return kNoMem;
        }
        ctx->buf_cap = h.org_len;
    }
    out->buf = ctx->buf;
    return 0;
}

/* The pack byte, the null section and the values of one column into rows first .. */
int32_t
read_column(xqenv* env, rt_memobj* m, bdta3* b, uint16_t i, uint32_t first, uint32_t n,
            const uint8_t* body, uint32_t body_len, uint32_t* pos, bool append)
{
    bdta3_col* col = &b->cols[i];
    // The unsigned subtraction relies on *pos never passing body_len. The section readers here
    // keep that rule by checking the remaining length before they advance.
    if (body_len - *pos < 1) {
        return kBad;
    }
    uint8_t pack = body[(*pos)++];
    // Bit 0 of the pack byte says that no row of the package is NULL, bit 1 picks the form of the
    // null section, and the bits from 2 up give the value method. A pack byte of 5 thus means no
    // NULLs and method 1.
    uint32_t none = pack & 1;
    // An append may only clear the flag: old rows with a NULL keep it 0 even when the new rows
    // have none. It is set before the values are read because bdta3_col_duplicate_str consults it.
    col->all_not_null = append ? (col->all_not_null & none) : none;
    // Without NULLs the body holds no null section, so the states are filled in here and the
    // values follow the pack byte directly.
    if (none != 0) {
        memset(col->data->states + first, DOP_STATE_VALUE, n);
    } else {
        int32_t rc = bdta3_unpack_colnull(env, body, body_len, pos, col, first, n, pack);
        if (rc < 0) {
            // The null section may have failed partway, so the whole range is dropped rather than
            // left with half-written states.
            bdta3_unpack_drop_rows(col, first, first + n);
            return rc;
        }
    }
    /* A failing value reader leaves the rows it did not reach NULL itself. */
    if ((pack & BDTA3_PACK_METHOD_MASK) != 0) {
        return bdta3_unpack_col_optimize(env, m, (uint16_t)b->types[i], col, first, n, body,
                                         body_len, pos, pack);
    }
    return bdta3_unpack_col(env, m, b, i, first, n, body, body_len, pos, 0);
}

// Shared by both integer widths: V sets the size of the stored base and of a cell, and put writes
// the low bytes of the 64-bit result. Cells of NULL rows are written too, since the states alone
// decide whether a cell counts.
template <typename V, typename Put>
int32_t
int_optimize(bdta3_col* col, uint32_t first, uint32_t n, const uint8_t* body, uint32_t body_len,
             uint32_t* pos, uint8_t pack, Put put)
{
    // Method 1 repeats the base, method 2 counts up from it, and any other adds a 16-bit delta per
    // row. With base 100 and three rows, method 1 gives 100, 100, 100, method 2 gives 100, 101,
    // 102, and deltas 5, 0, 7 give 105, 100, 107.
    uint32_t method = (pack & BDTA3_PACK_METHOD_MASK) >> 2;
    bool deltas = method != 1 && method != 2;
    // Computed in 64 bits so that a large n cannot wrap the size and slip past the check. Three
    // 4-byte rows need 4 + 6 = 10 bytes with deltas, but only 4 with method 1 or 2.
    uint64_t need = sizeof(V) + (deltas ? 2ull * n : 0);
    if (need > body_len - *pos) {
        return kBad;
    }
    const uint8_t* s = body + *pos;
    uint64_t v =
        sizeof(V) == 4 ? (uint64_t)(int64_t)(int32_t)cpu_read_4bytes(s) : cpu_read_lint64(s);
    uint8_t* cells = (uint8_t*)col->data->values;
    /* Wrapping arithmetic: a peer's base and deltas may pass the type's range. */
    for (uint32_t k = 0; k < n; k++) {
        uint64_t x = method == 1   ? v
                     : method == 2 ? v + k
                                   : v + cpu_read_2bytes(s + sizeof(V) + 2 * k);
        put(cells + (size_t)(first + k) * sizeof(V), x);
    }
    *pos += (uint32_t)need;
    return 0;
}

}  // namespace

/* ---------------------------------------------------------------- sections */

int32_t
bdta3_unpack_colnull(xqenv*, const uint8_t* body, uint32_t body_len, uint32_t* pos, bdta3_col* col,
                     uint32_t first, uint32_t n, uint8_t pack)
{
    if ((pack & 1) != 0) {
        return 0;
    }
    // With bit 1 clear the states are stored in the form bdta3_unpack_states reads; with it set
    // they are a bitmap of one bit per row.
    if ((pack & 2) == 0) {
        return bdta3_unpack_states(body, body_len, pos, col, first, n);
    }
    // Rounded up to whole bytes: 10 rows take 2 bytes, and the 6 spare bits are ignored.
    uint32_t bytes = (n + 7) / 8;
    if (bytes > body_len - *pos) {
        return kBad;
    }
    const uint8_t* map = body + *pos;
    for (uint32_t k = 0; k < n; k++) {
        // Lowest bit first, so row 10 is bit 2 of byte 1. The bit itself becomes the state byte.
        col->data->states[first + k] = (uint8_t)((map[k / 8] >> (k % 8)) & 1);
    }
    *pos += bytes;
    return 0;
}

// Gives every non-NULL row its own copy of one string, allocated from the column's space, so the
// rows do not depend on the body buffer afterwards. Trailing blanks are kept as a count instead of
// bytes.
int32_t
bdta3_col_duplicate_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t first, uint32_t n,
                        const char* bytes, uint32_t len, int32_t blanks)
{
    bdta3_coldata* d = col->data;
    // In compatibility mode 2 an empty string turns the rows into NULLs. The test runs before
    // blanks are stripped, so a value made only of blanks is not caught here and is stored with
    // length 0 and a blank count.
    if (len == 0 && blanks == 0 && dta_var_get_compatible_mode(env) == 2 && n > 0 &&
        d->states[first] == DOP_STATE_VALUE) {
        bdta3_unpack_drop_rows(col, first, first + n);
        col->all_not_null = 0;
        return 0;
    }
    // Moves trailing blanks into the count: "ab" followed by two blanks, with blanks 3, becomes
    // length 2 and blanks 5. The sum of the two never changes.
    while (len > 0 && bytes[len - 1] == ' ') {
        len--;
        blanks++;
    }
    for (uint32_t k = 0; k < n; k++) {
        bdta3_colstr* c = (bdta3_colstr*)d->values + first + k;
        // The states are consulted only when the column may hold NULLs. Such a row gets an empty
        // cell with no pointer, so no stale address remains in it.
        if (col->all_not_null == 0 && d->states[first + k] == DOP_STATE_NULL) {
            c->len = 0;
            c->n_blanks = 0;
            c->data = nullptr;
            continue;
        }
        char* to = bdta3_col_space_alloc(env, m, d, len);
        if (to == nullptr) {
            // Rows before k keep their finished copies; only row k and those after it, which have
            // no value yet, become NULL.
            bdta3_unpack_drop_rows(col, first + k, first + n);
            col->all_not_null = 0;
            return kNoMem;
        }
        if (len > 0) {
            memcpy(to, bytes, len);
        }
        c->len = (int32_t)len;
        c->n_blanks = blanks;
        c->data = to;
    }
    return 0;
}

// The section is a 4-byte blank count, a 4-byte length and then the bytes, stored once for all
// rows. On failure *pos stays where it was.
int32_t
bdta3_unpack_col_str_optimize(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t first, uint32_t n,
                              const uint8_t* body, uint32_t body_len, uint32_t* pos)
{
    /* The rows keep the states of the null section but no value yet: a refused
     * value leaves them NULL, so a release later frees nothing of theirs. */
    if (body_len - *pos < 8) {
        bdta3_unpack_drop_rows(col, first, first + n);
        return kBad;
    }
    uint32_t blanks = cpu_read_4bytes(body + *pos);
    uint32_t len = cpu_read_4bytes(body + *pos + 4);
    // The check above guarantees 8 remaining bytes, so the subtraction cannot wrap. Bounding the
    // sum by INT32_MAX keeps both numbers valid as int32_t, even after trailing blanks move from
    // the length to the count.
    if (len > body_len - *pos - 8 || (uint64_t)blanks + len > INT32_MAX) {
        bdta3_unpack_drop_rows(col, first, first + n);
        return kBad;
    }
    int32_t rc = bdta3_col_duplicate_str(env, m, col, first, n, (const char*)body + *pos + 8, len,
                                         (int32_t)blanks);
    if (rc < 0) {
        return rc;
    }
    *pos += 8 + len;
    return 0;
}

int32_t
bdta3_unpack_col_int_optimize(bdta3_col* col, uint32_t first, uint32_t n, const uint8_t* body,
                              uint32_t body_len, uint32_t* pos, uint8_t pack)
{
    return int_optimize<int32_t>(col, first, n, body, body_len, pos, pack,
                                 [](uint8_t* c, uint64_t x) { cpu_write_4bytes(c, (uint32_t)x); });
}

int32_t
bdta3_unpack_col_int64_optimize(bdta3_col* col, uint32_t first, uint32_t n, const uint8_t* body,
                                uint32_t body_len, uint32_t* pos, uint8_t pack)
{
    return int_optimize<int64_t>(col, first, n, body, body_len, pos, pack,
                                 [](uint8_t* c, uint64_t x) { cpu_write_lint64(c, x); });
}

// Chooses the reader by type code, but only if the column's function table matches the cell layout
// that reader writes. A mismatch or a type without such a reader drops the rows and reports an
// internal error, instead of writing cells of the wrong width.
int32_t
bdta3_unpack_col_optimize(xqenv* env, rt_memobj* m, uint16_t type, bdta3_col* col, uint32_t first,
                          uint32_t n, const uint8_t* body, uint32_t body_len, uint32_t* pos,
                          uint8_t pack)
{
    bool int_kind = col->data->funs == &g_coldata_funs[0];
    switch (type) {
    case 0:
    case 1:
    case 2:
        // The string reader is not given the pack byte: any nonzero method means the same layout
        // for these types.
        if (col->data->funs == &g_coldata_funs[2]) {
            return bdta3_unpack_col_str_optimize(env, m, col, first, n, body, body_len, pos);
        }
        break;
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
    case 29:
        if (int_kind) {
            return bdta3_unpack_col_int_optimize(col, first, n, body, body_len, pos, pack);
        }
        break;
    case 8:
        if (col->data->funs == &g_coldata_funs[1]) {
            return bdta3_unpack_col_int64_optimize(col, first, n, body, body_len, pos, pack);
        }
        break;
    default:
        break;
    }
    bdta3_unpack_drop_rows(col, first, first + n);
    elog_report_ex(4, "EC_INTERNAL_ERR_DURING_EXEC raise at %s:%d", "bdta3_unpack_col_optimize",
                   __LINE__);
    return BDTA3_PKG_ERR_INTERNAL;
}

/* ---------------------------------------------------------------- readers */

bdta3*
bdta3_unpack_auto_mode(xqenv* env, rt_memobj* m, const uint8_t* pkg, uint32_t capacity,
                       int32_t* code, bdta3_pkg_ctx* ctx)
{
    int32_t dummy;
    if (code == nullptr) {
        code = &dummy;
    }
    *code = 0;
    bdta3_pkg_head h;
    int32_t rc = bdta3_pkg_head_read(pkg, &h);
    if (rc < 0) {
        *code = rc;
        return nullptr;
    }
    // A capacity of 0 sizes the columns to exactly the rows of the package; a larger one leaves
    // room for later appends.
    uint32_t cap = capacity != 0 ? capacity : h.n_rows;
    // An empty package yields a null block with *code still 0, so a caller must look at *code to
    // tell it from a failure.
    if (h.n_rows == 0) {
        return nullptr;
    }
    if (h.n_rows > cap || h.n_rows > BDTA3_PKG_MAX_ROWS) {
        *code = kBad;
        return nullptr;
    }
    Inflate inf;
    rc = inflate_buf(env, m, h, ctx, &inf);
    if (rc < 0) {
        *code = rc;
        return nullptr;
    }
    const uint8_t* body = nullptr;
    uint32_t body_len = 0, pos = 0;
    rc = bdta3_pkg_body(pkg, &h, inf.buf, &body, &body_len);
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_unpack_auto_mode", 5);
        if (inf.own) {
            bdta3_pkg_free(env, m, inf.buf);
        }
        *code = rc;
        return nullptr;
    }
    // The type list lives either in this array or in an allocation, and types tells which; only
    // the latter is freed below.
    uint16_t fixed[kFixedTypes];
    uint16_t* types = nullptr;
    bdta3* b = nullptr;
    rc = bdta3_unpack_types(env, m, body, body_len, &pos, h.n_cols, 1, 0, fixed, &types);
    if (rc == 0) {
        b = bdta3_create_ex(env, m, h.n_cols, types, __FILE__, __LINE__);
        if (b == nullptr) {
            rc = kNoMem;
        }
    }
    if (rc == 0) {
        b->n_rows = h.n_rows;
        // Columns lie one after another in the body and share pos, so they must be read in order,
        // and the first failure ends the loop.
        for (uint16_t i = 0; i < h.n_cols && rc == 0; i++) {
            rc = bdta3_col_data_create_low(env, m, &b->cols[i], types[i], cap);
            if (rc == 0) {
                rc = read_column(env, m, b, i, 0, h.n_rows, body, body_len, &pos, false);
            }
        }
    }
    if (types != nullptr && types != fixed) {
        bdta3_pkg_free(env, m, types);
    }
    // Released only after the last column, because body may point into this buffer.
    if (inf.own) {
        bdta3_pkg_free(env, m, inf.buf);
    }
    if (rc < 0) {
        bdta3_free2(env, m, b);
        *code = rc;
        return nullptr;
    }
    return b;
}

// Appends the rows of a package at row start of an existing block. The block's row count is raised
// only at the end, so a failed append leaves it as it was.
int32_t
bdta3_unpack_with_bdta_auto_mode(xqenv* env, rt_memobj* m, bdta3* b, const uint8_t* pkg,
                                 uint32_t start, uint32_t, uint32_t capacity, bdta3_pkg_ctx* ctx)
{
    bdta3_pkg_head h;
    int32_t rc = bdta3_pkg_head_read(pkg, &h);
    if (rc == 0) {
        // The target is checked before any buffer is taken, so a refusal here returns with nothing
        // to release.
        rc = bdta3_unpack_check_target(b, &h, start, capacity);
    }
    if (rc < 0) {
        return rc;
    }
    Inflate inf;
    rc = inflate_buf(env, m, h, ctx, &inf);
    const uint8_t* body = nullptr;
    uint32_t body_len = 0, pos = 0;
    if (rc == 0) {
        rc = bdta3_pkg_body(pkg, &h, inf.buf, &body, &body_len);
    }
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_unpack_with_bdta_auto_mode", 5);
        if (inf.own) {
            bdta3_pkg_free(env, m, inf.buf);
        }
        return rc;
    }
    uint16_t fixed[kFixedTypes];
    uint16_t* types = nullptr;
    rc = bdta3_unpack_types(env, m, body, body_len, &pos, h.n_cols, 1, 0, fixed, &types);
    if (rc == 0) {
        // The package's types must be accepted by the block before a column is touched, since
        // read_column picks its value reader from b->types.
        rc = bdta3_unpack_adopt_types(b, types, h.n_cols);
    }
    if (rc == 0) {
        uint16_t i = 0;
        for (; i < h.n_cols && rc == 0; i++) {
            rc = read_column(env, m, b, i, start, h.n_rows, body, body_len, &pos, true);
        }
        if (rc < 0) {
            // The loop increments i before it tests rc, so i already counts the failing column: if
            // column 2 fails, i is 3 and columns 0 to 2 are released for the new rows.
            bdta3_unpack_release_rows(env, m, b, i, start, h.n_rows);
        }
    }
    if (types != nullptr && types != fixed) {
        bdta3_pkg_free(env, m, types);
    }
    if (inf.own) {
        bdta3_pkg_free(env, m, inf.buf);
    }
    if (rc < 0) {
        return rc;
    }
    b->flags += (int32_t)h.n_rows;
    b->n_rows += h.n_rows;
    return 0;
}
