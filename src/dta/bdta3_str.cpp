/* Batch data blocks: writing string, binary and in-row LOB cells, conversions with
 * string values, and the cell and row equality tests. */
#include <string.h>

#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/mbs.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Result for a failed allocation; it is negative, so it passes the rc < 0 test with which callers
// detect errors.
constexpr int32_t kNoMem = -503;

bdta3_colstr*
cell_of(const bdta3_coldata* d, uint32_t row)
{
    return (bdta3_colstr*)d->values + row;
}

// Counts blanks off the end without changing the bytes: "ab  " with n 4 returns 2 and sets *blanks
// to 2. A string of blanks alone returns 0 with its whole length in *blanks. Only the space
// character counts.
uint32_t
strip_blanks(const char* p, uint32_t n, uint32_t* blanks)
{
    uint32_t k = 0;
    while (n > 0 && p[n - 1] == ' ') {
        n--;
        k++;
    }
    *blanks = k;
    return n;
}

// Both fields have to change together: while all_not_null is set, readers may skip the state
// bytes, as present() in the package readers does, and would take the row for a value.
void
make_null(bdta3_col* col, uint32_t row)
{
    col->data->states[row] = DOP_STATE_NULL;
    col->all_not_null = 0;
}

/* Copies n bytes into the column's string space; on failure the cell is left empty
 * and the row NULL, so no cell names bytes that are not there. */
int32_t
store(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row, const char* bytes, uint32_t n,
      int32_t blanks)
{
    bdta3_coldata* d = col->data;
    bdta3_colstr* c = cell_of(d, row);
    char* dst = bdta3_col_space_alloc(env, m, d, n);
    if (dst == nullptr) {
        c->len = 0;
        c->n_blanks = 0;
        c->data = nullptr;
        make_null(col, row);
        return kNoMem;
    }
    // An empty string may come with a null pointer, which memcpy does not accept even for zero
    // bytes.
    if (n > 0) {
        memcpy(dst, bytes, n);
    }
    c->len = (int32_t)n;
    c->n_blanks = blanks;
    c->data = dst;
    return 0;
}

// In compatible mode 2 an empty string stands for NULL; in the other modes it stays a value of
// length zero.
bool
empty_is_null(xqenv* env)
{
    return dta_var_get_compatible_mode(env) == 2;
}

// Trailing blanks found in the bytes are moved into the blank count, on top of those the caller
// reports: "ab  " with len 4 and blanks 3 is stored as 2 bytes with n_blanks 5. The state byte is
// left to the caller, apart from the NULL cases, so it has to be set beforehand. A negative len
// stores no bytes.
int32_t
assign_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row, const char* bytes, int32_t len,
           int32_t blanks, bool null_rule)
{
    uint32_t n = len > 0 ? (uint32_t)len : 0;
    uint32_t k = 0;
    n = strip_blanks(bytes, n, &k);
    int32_t rc = store(env, m, col, row, bytes, n, blanks + (int32_t)k);
    // The rule tests the len and blanks that came in, not the stripped length. Three blanks in
    // mode 2 therefore give a cell of length 0 with n_blanks 3 that is still a value. Rows whose
    // state is something other than a value keep that state.
    if (rc == 0 && null_rule && len == 0 && blanks == 0 && empty_is_null(env) &&
        col->data->states[row] == DOP_STATE_VALUE) {
        make_null(col, row);
    }
    return rc;
}

// Common path of the setters that decide the row's state themselves: null bytes make the row NULL
// and store nothing, other bytes make it a value. A store error is pushed only if push_as names a
// function; otherwise the caller gets just the code.
int32_t
set_text(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row, const char* bytes, uint32_t n,
         bool strip, const char* push_as)
{
    bdta3_coldata_check_row(col->data, row);
    if (bytes == nullptr) {
        make_null(col, row);
        return 0;
    }
    // Has to come before store(), which turns the row to NULL when it gets no space; set
    // afterwards, this would bring the failed row back as a value.
    col->data->states[row] = DOP_STATE_VALUE;
    uint32_t k = 0;
    if (strip) {
        n = strip_blanks(bytes, n, &k);
    }
    int32_t rc = store(env, m, col, row, bytes, n, (int32_t)k);
    if (rc < 0 && push_as != nullptr) {
        xqerr_stk_push(env, rc, push_as, 0);
    }
    return rc;
}

// Strings of up to NSTR_INLINE_LEN bytes sit in the value's own buffer, longer ones behind its
// data pointer. The result is valid only as long as the value stays in place unchanged.
const char*
nstr_bytes_view(const nstr* v)
{
    return v->len < NSTR_INLINE_LEN + 1 ? v->buf : v->data;
}

}  // namespace

int32_t
bdta3_col_assign_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row, const char* bytes,
                     int32_t len, int32_t blanks)
{
    return assign_str(env, m, col, row, bytes, len, blanks, true);
}

// Leaves out the mode 2 rule for empty strings: the row's state came with the package, and an
// empty value in it has to stay a value.
int32_t
bdta3_col_assign_str_for_unpack(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                const char* bytes, int32_t len, int32_t blanks)
{
    return assign_str(env, m, col, row, bytes, len, blanks, false);
}

// Validates the bytes and blanks first and stores only the counts that come back. A negative count
// goes in as zero. If validation fails, the cell and its state are left as they were.
int32_t
bdta3_col_assign_str_integrated(xqenv* env, rt_memobj* m, int32_t mode, bdta3_col* col,
                                uint32_t row, const char* bytes, int32_t len, int32_t blanks)
{
    uint32_t n = 0, k = 0;
    int32_t rc = xq_mbstr_get_valid_bytes_with_blank(
        bytes, len > 0 ? (uint32_t)len : 0, blanks > 0 ? (uint32_t)blanks : 0, &n, &k, mode);
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_col_assign_str_integrated", 0);
        return rc;
    }
    // The validated counts are what the NULL rule sees, so input reduced to no bytes and no blanks
    // becomes NULL in mode 2 even if len was above zero.
    return bdta3_col_assign_str(env, m, col, row, bytes, (int32_t)n, (int32_t)k);
}

// Trailing 0x20 bytes are data in a binary value, so nothing is stripped and n_blanks is 0. The
// mode 2 rule for empty values applies as it does for strings.
int32_t
bdta3_col_assign_bin(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row, const char* bytes,
                     uint32_t len)
{
    int32_t rc = store(env, m, col, row, bytes, len, 0);
    if (rc == 0 && len == 0 && empty_is_null(env) && col->data->states[row] == DOP_STATE_VALUE) {
        make_null(col, row);
    }
    return rc;
}

int32_t
bdta3_col_assign_bin_for_unpack(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                const char* bytes, uint32_t len)
{
    return store(env, m, col, row, bytes, len, 0);
}

// Builds an in-row LOB, a descriptor head followed by the text, as one piece of string space. The
// cell length covers both, so 5 bytes of text give a length of NBLOB_HEAD_LEN + 5, and an empty
// text still gives a cell with a head and not NULL.
int32_t
bdta3_col_assign_text(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row, const char* bytes,
                      uint32_t len)
{
    bdta3_coldata* d = col->data;
    bdta3_colstr* c = cell_of(d, row);
    uint32_t n = len + NBLOB_HEAD_LEN;
    uint8_t* dst = (uint8_t*)bdta3_col_space_alloc(env, m, d, n);
    if (dst == nullptr) {
        c->len = 0;
        c->n_blanks = 0;
        c->data = nullptr;
        make_null(col, row);
        return kNoMem;
    }
    // Head layout: byte 0 holds 1, bytes 1 to 8 are all ones, and bytes 9 to 12 hold the text
    // length without the head. The extended part is filled by the call that follows.
    cpu_write_1byte(dst, 1);
    memset(dst + 1, 0xFF, 8);
    cpu_write_4bytes(dst + 9, len);
    nstr_lob_fill_extend_data_invalid(dst);
    if (len > 0) {
        memcpy(dst + NBLOB_HEAD_LEN, bytes, len);
    }
    c->len = (int32_t)n;
    c->n_blanks = 0;
    c->data = (char*)dst;
    return 0;
}

// Sets the cell's counts and reserves its bytes, which the caller has to write through the
// returned pointer. A null return means there was no space. The state byte is not changed, and
// blanks at the end of what the caller writes are not stripped.
char*
bdta3_colstr_assign_without_value(xqenv* env, rt_memobj* m, bdta3_coldata* d, uint32_t row,
                                  int32_t len, int32_t blanks)
{
    bdta3_colstr* c = cell_of(d, row);
    c->len = len;
    c->n_blanks = blanks;
    c->data = bdta3_col_space_alloc(env, m, d, len > 0 ? (uint32_t)len : 0);
    return c->data;
}

int32_t
bdta3_set_str_from_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row, const char* text)
{
    // Turning the empty text into a null pointer lets set_text() handle both as NULL. A text of
    // blanks alone is not caught here and is stored with length 0 and a blank count.
    if (text != nullptr && text[0] == 0 && empty_is_null(env)) {
        text = nullptr;
    }
    return set_text(env, m, col, row, text, text != nullptr ? (uint32_t)strlen(text) : 0, true,
                    "bdta3_set_str_from_str");
}

// Like bdta3_set_str_from_str, but cuts a text that is too long for max_len. With single-byte
// characters and max_len 3, "ab cd  " is first stripped to 5 bytes, then cut to "ab ", then
// stripped again to "ab" with one blank.
int32_t
bdta3_set_str_from_str_ex(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row, const char* text,
                          int32_t max_len)
{
    if (text != nullptr && text[0] == 0 && empty_is_null(env)) {
        text = nullptr;
    }
    if (text == nullptr) {
        return set_text(env, m, col, row, nullptr, 0, true, nullptr);
    }
    uint32_t k = 0;
    uint32_t n = strip_blanks(text, (uint32_t)strlen(text), &k);
    uint32_t max = max_len > 0 ? (uint32_t)max_len : 0;
    if (n > max) {
        uint32_t bytes = 0, chars = 0;
        // No destination is passed: the call is made for the byte count at which to cut, so that
        // the cut follows characters and not bytes.
        xq_mbcpy_chars(text, n, n, nullptr, max, &bytes, &chars);
        n = bytes;
        // The blanks counted so far stood behind the part that was cut off, so they no longer
        // belong to the value.
        k = 0;
    }
    bdta3_coldata_check_row(col->data, row);
    col->data->states[row] = DOP_STATE_VALUE;
    // The cut may have left blanks at the new end, as in "ab "; without this second pass they
    // would be stored as bytes and break the rule that a cell's trailing blanks are only counted.
    uint32_t k2 = 0;
    n = strip_blanks(text, n, &k2);
    int32_t rc = store(env, m, col, row, text, n, (int32_t)(k + k2));
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_set_str_from_str_ex", 0);
    }
    return rc;
}

// The length is given, so the bytes need no terminator. Null bytes make the row NULL, but an empty
// string stays a value in every mode, unlike in bdta3_set_str_from_str.
int32_t
bdta3_set_str_from_str_with_len(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row,
                                const char* bytes, int32_t len)
{
    return set_text(env, m, col, row, bytes, len > 0 ? (uint32_t)len : 0, true, nullptr);
}

// Keeps trailing 0x20 bytes as part of the value; apart from that it works like
// bdta3_set_str_from_str_with_len.
int32_t
bdta3_set_str_from_binary(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row, const char* bytes,
                          int32_t len)
{
    return set_text(env, m, col, row, bytes, len > 0 ? (uint32_t)len : 0, false, nullptr);
}

int32_t
bdta3_set_clob_from_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t row, const char* text)
{
    if (text != nullptr && text[0] == 0 && empty_is_null(env)) {
        text = nullptr;
    }
    bdta3_coldata* d = col->data;
    if (text == nullptr) {
        make_null(col, row);
        return 0;
    }
    d->states[row] = DOP_STATE_VALUE;
    nstr v;
    memset(&v, 0, sizeof(v));
    v.data = v.buf;
    int32_t rc = nblob_assign_const(env, m, &v, text, (uint32_t)strlen(text));
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_set_clob_from_str", 0);
        return rc;
    }
    bdta3_colstr* c = cell_of(d, row);
    if (v.len > NSTR_INLINE_LEN) {
        /* The descriptor's heap bytes come from the same memory object and become
         * the cell's separate string. */
        c->len = (int32_t)v.len;
        c->n_blanks = 0;
        c->data = v.data;
        /* A separate piece now exists: only a full space is searched for those
         * when the column's strings are released. */
        d->space_used = d->space_end;
        return 0;
    }
    // A short descriptor lies in v's own buffer on the stack, so its bytes have to be copied into
    // the column before this function returns.
    rc = store(env, m, col, row, v.buf, v.len, 0);
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_set_clob_from_str", 0);
    }
    return rc;
}

// Shortens the cell in place to its first len bytes and counts the blanks anew from there,
// dropping the old count. The data pointer stays, so len must not exceed the bytes the cell has.
void
bdta3_colstr_trim(bdta3_colstr* cell, uint32_t len)
{
    if (len == 0) {
        cell->len = 0;
        cell->n_blanks = 0;
        return;
    }
    uint32_t k = 0;
    cell->len = (int32_t)strip_blanks(cell->data, len, &k);
    cell->n_blanks = (int32_t)k;
}

int32_t
bdta3_colstr_trim_with_blank(xqenv* env, bdta3_col* col, uint32_t row, uint32_t len,
                             int32_t extra_blanks)
{
    bdta3_colstr* c = cell_of(col->data, row);
    bdta3_colstr_trim(c, len);
    c->n_blanks += extra_blanks;
    // Tested after the extra blanks are added: a cell trimmed to nothing but given 2 blanks
    // remains a value, while one with neither bytes nor blanks becomes NULL in mode 2.
    if (c->len == 0 && c->n_blanks == 0 && empty_is_null(env) &&
        col->data->states[row] == DOP_STATE_VALUE) {
        make_null(col, row);
    }
    return 0;
}

/* ---------------------------------------------------------------- string values */

void
bdta3_colstr_from_nstr_fast(const nstr* v, bdta3_colstr* cell)
{
    cell->len = (int32_t)v->len;
    cell->n_blanks = v->n_blanks;
    // The cell borrows the bytes. For a short string they lie inside v itself, so the cell must
    // not be used once v has moved, changed or been cleared.
    cell->data = (char*)nstr_bytes_view(v);
}

void
bdta3_colstr_assign_fast(bdta3_colstr* cell, char* data, int32_t len, int32_t blanks)
{
    cell->data = data;
    cell->len = len;
    cell->n_blanks = blanks;
}

// Copies the bytes into memory of its own, so the cell outlives v, and that memory has to be
// released through m. An empty string still takes one byte, and on failure the cell is left
// unchanged.
int32_t
bdta3_colstr_from_nstr(xqenv* env, rt_memobj* m, const nstr* v, bdta3_colstr* cell)
{
    char* p = (char*)m->alloc_fn(env, m->ctx, v->len == 0 ? 1 : v->len, __FILE__, __LINE__);
    if (p == nullptr) {
        return kNoMem;
    }
    if (v->len > 0) {
        memcpy(p, nstr_bytes_view(v), v->len);
    }
    cell->len = (int32_t)v->len;
    cell->n_blanks = v->n_blanks;
    cell->data = p;
    return 0;
}

int32_t
bdta3_colstr_to_bin_for_trv(xqenv* env, rt_memobj* m, const bdta3_colstr* cell, nstr* v)
{
    // The cell may be a view made by bdta3_colstr_from_nstr_fast on this same value. Clearing v
    // would then destroy the bytes about to be copied, and there is nothing to copy anyway.
    if (nstr_bytes_view(v) == cell->data) {
        return 0;
    }
    nstr_clear(env, m, v);
    return nstr_assign_const_with_blank_no_clear_fl(env, m, v, cell->data,
                                                    cell->len > 0 ? (uint32_t)cell->len : 0,
                                                    (uint32_t)cell->n_blanks, __FILE__, __LINE__);
}

int32_t
bdta3_colstr_to_nstr_for_trv(xqenv* env, rt_memobj* m, const bdta3_colstr* cell, nstr* v)
{
    if (nstr_bytes_view(v) == cell->data) {
        return 0;
    }
    nstr_clear(env, m, v);
    return nstr_assign_const_ex2_no_clear_fl(env, m, v, cell->len > 0 ? (uint32_t)cell->len : 0,
                                             cell->n_blanks, cell->data, __FILE__, __LINE__);
}

/* ---------------------------------------------------------------- comparisons */

int32_t
bdta3_colstr_is_equ(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b, uint16_t flags)
{
    // The blank count plays no part, so "ab" without blanks equals "ab" with n_blanks 3. Two empty
    // cells are equal without their data pointers being read.
    if (a->len != b->len) {
        return 0;
    }
    return a->len <= 0 ||
           xq_mbsncmp_with_flag_f(env, a->data, b->data, (uint32_t)a->len, flags) == 0;
}

int32_t
bdta3_colstr_is_equ_cs(const bdta3_colstr* a, const bdta3_colstr* b)
{
    if (a->len != b->len) {
        return 0;
    }
    return a->len <= 0 || memcmp(a->data, b->data, (size_t)a->len) == 0;
}

// Gives the binary comparison the signature of bdta3_str_cmp_fn; the flags have no meaning for it.
int32_t
bdta3_colbin_cmp(xqenv* env, const bdta3_colstr* a, const bdta3_colstr* b, uint16_t flags)
{
    (void)flags;
    return bdta3_col_bin_cmp(env, a, b);
}

bdta3_str_cmp_fn
bdta3_get_cmp_str_fun(xqenv* env, uint16_t type_a, uint16_t type_b)
{
    bool blanks = global_dta_var.blank_cmp_flag == 1 || dta_var_get_space_compare_mode(env) == 1;
    // Decided before the binary test, so a pair of types 17 and 2 is compared with blanks when
    // blank comparison is on.
    if (blanks && (type_a == 2 || type_b == 2)) {
        return bdta3_colstr_cmp_with_blank;
    }
    if (type_a == 17 || type_a == 18) {
        return bdta3_colbin_cmp;
    }
    return bdta3_colstr_cmp;
}

// Returns 1 if the rows agree in each of a's columns, and also if a has no columns; b must have at
// least as many. The storage kind of b's column selects the comparison, so matching columns need
// the same kind.
int32_t
bdat3_row_is_equ(xqenv* env, const bdta3* a, uint32_t row_a, const bdta3* b, uint32_t row_b,
                 const uint16_t* flags)
{
    for (uint16_t i = 0; i < a->n_cols; i++) {
        const bdta3_col* ca = &a->cols[i];
        const bdta3_col* cb = &b->cols[i];
        const void* pa = ca->data->funs->cell_ptr(ca, row_a);
        const void* pb = cb->data->funs->cell_ptr(cb, row_b);
        /* The cell addresses exist only for rows holding a value: NULLs never match. */
        if (pa == nullptr || pb == nullptr) {
            return 0;
        }
        uint16_t ta = (uint16_t)a->types[i], tb = (uint16_t)b->types[i];
        const bdta3_coldata_funs* kind = cb->data->funs;
        bool equal;
        if (kind == &g_coldata_funs[2]) {
            uint16_t f = flags != nullptr ? flags[i] : 0;
            // LOB cells share the string storage kind but hold descriptors, so they are picked out
            // by type code before the plain string comparison can take them.
            if (ta == 19 || tb == 19) {
                equal = sort2_cmp_clob(env, pa, pb, f) == 0;
            } else if (ta == 12 || tb == 12) {
                equal = sort2_cmp_blob(env, pa, pb, f) == 0;
            } else {
                equal = bdta3_get_cmp_str_fun(env, ta, tb)(env, (const bdta3_colstr*)pa,
                                                           (const bdta3_colstr*)pb, f) == 0;
            }
        } else if (kind == &g_coldata_funs[3]) {
            equal = xdec_cmp((const xdec*)pa, (const xdec*)pb) == 0;
        } else if (kind == &g_coldata_funs[6]) {
            equal = xqtime_is_equ_low((const xqtime*)pa, (const xqtime*)pb, tb) != 0;
        } else if (kind == &g_coldata_funs[9]) {
            equal = xqrd_is_equal((const xqrd*)pa, (const xqrd*)pb) != 0;
        } else {
            // The remaining kinds are compared as raw bytes over the full cell width, so unused
            // bytes within a cell count too.
            equal = memcmp(pa, pb, ca->data->funs->width) == 0;
        }
        if (!equal) {
            return 0;
        }
    }
    return 1;
}
