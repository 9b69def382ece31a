/* Stored lengths and offsets of the variable-length fields of a range of block rows,
 * measured as the record writer stores them, and the record size limits. */
#include <string.h>

#include "bdta3_nrec_priv.h"
#include "xq/bdta3.h"
#include "xq/cyt.h"
#include "xq/dta_cyt.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ntype.h"
#include "xq/os.h"
#include "xq/rec.h"
#include "xq/xdec.h"

namespace {

// Works out how many bytes each variable-length field of a range of block rows will take in its
// record and where it starts, then holds the row totals against the size limits.
// bdta3_calc_rec_len_arr goes through the variable columns in stored order, and col_lens measures
// one column for all rows through bdta3_calc_data_len. Packed fields are measured by a trial
// write, the others by adding up payload, encryption and prefix. A column's offset comes from the
// offset and length of the one before it, so the order matters. rec_lens is added to and not set,
// so it must come in holding each row's starting size.
constexpr int32_t kTooLong = -6108;
constexpr int32_t kRecTooLong = -2665;
constexpr uint32_t kWork = 3072;

int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

uint32_t
ulen(const bdta3_colstr* c)
{
    // A negative length counts as 0; cast directly it would become a huge unsigned number.
    return c->len > 0 ? (uint32_t)c->len : 0;
}

uint32_t
ublanks(const bdta3_colstr* c)
{
    return c->n_blanks > 0 ? (uint32_t)c->n_blanks : 0;
}

bool
fixed_rep(int16_t t)
{
    // The range test guards the table lookup, and a code outside the table counts as
    // variable-length.
    return t >= 0 && t < NTYPE_FLAG_ARR_LEN && ntype_represent_fixed_flag_arr[t] != 0;
}

bool
is_lob(int16_t t)
{
    return t == 12 || t == 19;
}

uint8_t
dec_len(const void* cell)
{
    xdec x;
    memcpy(&x, cell, sizeof x);
    return x.len;
}

/* The payload of a variable field before its prefix; -6108 for a text over the
 * declared length. */
int32_t
payload(const void* cell, const ntype* t, uint32_t* n)
{
    int16_t c = t->type;
    if (c == 9) {
        *n = dec_len(cell);
        return 0;
    }
    const bdta3_colstr* s = (const bdta3_colstr*)cell;
    if (is_lob(c)) {
        *n = ulen(s) == 0 ? 0 : dop_lob_size_calc_to_rec((const uint8_t*)s->data);
        return 0;
    }
    // Only real text bytes can be too long; trailing blanks are cut by the type 2 case below and
    // cause no error.
    if (ulen(s) > t->len && c != 12 && c != 19) {
        return kTooLong;
    }
    if (c == 2) {
        // The sum is made in 64 bits so that it cannot wrap. With a declared length of 10, 4 bytes
        // and 3 blanks give 7, while 8 bytes and 5 blanks give 10.
        uint64_t w = (uint64_t)ulen(s) + ublanks(s);
        *n = (uint32_t)(w < t->len ? w : t->len);
    } else {
        *n = ulen(s);
    }
    return 0;
}

/* The encrypted size of a payload of n bytes. */
uint32_t
sealed(const ndct_column* dc, const void* cell, uint32_t n)
{
    const cyt_fld_encinfo* info = (const cyt_fld_encinfo*)dc->fld_encinfo;
    if (info == nullptr) {
        return n;
    }
    int32_t v;
    if (is_lob(dc->type.type)) {
        const bdta3_colstr* s = (const bdta3_colstr*)cell;
        v = cyt_get_lob_size(info->cache.id, info->cache.hash_id, n, (const uint8_t*)s->data,
                             info->cache.mode);
    } else {
        v = cyt_get_cipher_hash_col_size(info->cache.id, info->cache.hash_id, n, info->cache.mode);
    }
    // A size of 0 or less from the cipher functions falls back to the plain size, as a column
    // without encryption info does.
    return v > 0 ? (uint32_t)v : n;
}

}  // namespace

extern "C" {

int32_t
bdta3_calc_packed_data_len(xqenv* env, void* cell, const ndct_table* d, uint16_t col, uint32_t* len,
                           int32_t bitmap)
{
    *len = 0;
    if (cell == nullptr) {
        return 0;
    }
    const ntype* t = &d->cols[col].type;
    uint8_t local[kWork];
    /* A long value is measured in a buffer of its own size from the OS heap. */
    uint32_t bound = 3 * (t->len + 64);
    if (is_lob(t->type) || t->type <= 2 || t->type == 18) {
        const bdta3_colstr* s = (const bdta3_colstr*)cell;
        uint32_t w = ulen(s) + ublanks(s);
        // A value may be wider than its declared length, so the larger one counts: 100 bytes in a
        // column of 50 give 3 * 164 = 492.
        bound = 3 * ((w > t->len ? w : t->len) + 64);
    }
    // A memory object built on the OS heap, for bdta3_packed_field to allocate from. The lambdas
    // capture nothing, so they convert to plain function pointers.
    rt_memobj heap{};
    heap.alloc_fn = [](xqenv*, void*, size_t n, const char*, int32_t) -> void* {
        return os_malloc(n);
    };
    heap.free_fn = [](xqenv*, void*, void* p) { os_free(p); };
    heap.ctx = &heap;
    // For types without string cells, a declared length up to 960 stays on the stack, since 3 *
    // (960 + 64) is 3072.
    uint8_t* out = bound <= sizeof local ? local : (uint8_t*)os_malloc(bound);
    if (out == nullptr) {
        return -503;
    }
    uint8_t ctl = 0;
    // The field is really written and only the reported length is kept; the bytes in out are
    // dropped.
    int32_t rc = bdta3_packed_field(env, &heap, cell, t, nullptr, col, bitmap, out, len, &ctl);
    // Freed before rc is examined, so a failed write does not leave the buffer behind.
    if (out != local) {
        os_free(out);
    }
    return rc < 0 ? push(env, rc, "bdta3_calc_packed_data_len") : 0;
}

int32_t
bdta3_calc_app_data_len(xqenv* env, void* cell, const ndct_table* d, uint16_t col, uint32_t* len)
{
    // An absent cell still takes its one prefix byte in this form.
    if (cell == nullptr) {
        *len = 1;
        return 0;
    }
    const ndct_column* dc = &d->cols[col];
    const ntype* t = &dc->type;
    uint32_t n;
    if (fixed_rep(t->type)) {
        n = ntype_get_internal_len(t);
    } else {
        int32_t rc = payload(cell, t, &n);
        if (rc < 0) {
            return push(env, rc, "bdta3_calc_app_data_len");
        }
    }
    // Encryption is sized before the prefix, because the prefix holds the encrypted length. If 30
    // bytes grow to 48, the prefix grows from 1 byte to 2 and the field takes 50.
    if (dc->encrypted) {
        n = sealed(dc, cell, n);
    }
    *len = n + nrec_calc_app_fld_ctl_len((uint16_t)n);
    return 0;
}

int32_t
bdta3_calc_unpacked_data_len(xqenv* env, void* cell, const ndct_table* d, uint16_t col,
                             uint32_t* len)
{
    // Columns from n_rec_pos on are stored in the app form, whose prefix carries the control bits
    // itself.
    if (col >= d->n_rec_pos) {
        return bdta3_calc_app_data_len(env, cell, d, col, len);
    }
    *len = 0;
    // Here an absent cell takes nothing, not even a prefix, unlike in the app form.
    if (cell == nullptr) {
        return 0;
    }
    const ndct_column* dc = &d->cols[col];
    uint32_t n = 0;
    int32_t rc = payload(cell, &dc->type, &n);
    if (rc < 0) {
        return push(env, rc, "bdta3_calc_unpacked_data_len");
    }
    if (dc->encrypted) {
        n = sealed(dc, cell, n);
    }
    *len = n + nrec_calc_fld_ctl_len((uint16_t)n);
    return 0;
}

int32_t
bdta3_calc_data_len(xqenv* env, void* cell, const ndct_table* d, uint16_t col, uint32_t* len,
                    int32_t bitmap)
{
    // The bitmap switch matters for the last column only: it goes the packed way even if not
    // marked packed, and every other column is measured as if the switch were off.
    bool last = bitmap && col == d->n_cols - 1;
    if (d->cols[col].packed || last) {
        return bdta3_calc_packed_data_len(env, cell, d, col, len, last ? 1 : 0);
    }
    return bdta3_calc_unpacked_data_len(env, cell, d, col, len);
}

int32_t
bdta3_calc_var_data_inner_len(xqenv*, void* cell, const ndct_table* d, uint16_t col, uint32_t* len)
{
    *len = 0;
    if (cell == nullptr) {
        return 0;
    }
    const ntype* t = &d->cols[col].type;
    // Inner lengths use a fixed prefix, 1 byte for type 9 and 2 for the rest, whatever the length.
    // A 10-byte string counts 12 here but 11 in the unpacked form.
    if (t->type == 9) {
        *len = dec_len(cell) + 1u;
        return 0;
    }
    const bdta3_colstr* s = (const bdta3_colstr*)cell;
    if (is_lob(t->type)) {
        *len = (ulen(s) == 0 ? 0 : dop_lob_size_calc_to_rec((const uint8_t*)s->data)) + 2;
    } else if (t->type == 2) {
        *len = ulen(s) + ublanks(s) + 2;
    } else {
        *len = ulen(s) + 2;
    }
    return 0;
}

namespace {

int32_t
col_lens(xqenv* env, const bdta3* b, uint32_t first, uint32_t end, uint16_t bcol, uint16_t col,
         const ndct_table* d, uint32_t* rec_lens, uint16_t* inner_lens, uint16_t start,
         const uint16_t* prev_lens, const uint16_t* prev_offs, uint16_t* lens, uint16_t* offs,
         int32_t bitmap, const char* me)
{
    for (uint32_t r = first; r < end; r++) {
        // A column that the block lacks, or that has no data, is measured as NULL in every row.
        void* cell = bcol < b->n_cols && b->cols[bcol].data != nullptr
                         ? bdta3_col_get_fld_ptr(&b->cols[bcol], r)
                         : nullptr;
        uint32_t n = 0;
        int32_t rc = bdta3_calc_data_len(env, cell, d, col, &n, bitmap);
        if (rc < 0) {
            return push(env, rc, me);
        }
        rec_lens[r] += n;
        // The first column starts at the same place in each row; later ones follow their neighbour
        // row by row. A previous offset of 20 and length of 7 give 27, and an absent field of
        // length 0 leaves the next one at the same offset.
        offs[r] = prev_lens == nullptr ? start : (uint16_t)(prev_offs[r] + prev_lens[r]);
        lens[r] = (uint16_t)n;
        if (inner_lens != nullptr) {
            uint32_t k = 0;
            // The result is not checked because this function returns 0 on every path.
            bdta3_calc_var_data_inner_len(env, cell, d, col, &k);
            inner_lens[r] = (uint16_t)(inner_lens[r] + k);
        }
    }
    return 0;
}

}  // namespace

int32_t
bdta3_calc_1st_var_col_len_for_rec(xqenv* env, const bdta3* b, uint32_t first, uint32_t end,
                                   uint16_t bcol, uint16_t col, const ndct_table* d,
                                   uint32_t* rec_lens, uint16_t* inner_lens, uint16_t start,
                                   uint16_t* lens, uint16_t* offs, int32_t bitmap)
{
    return col_lens(env, b, first, end, bcol, col, d, rec_lens, inner_lens, start, nullptr, nullptr,
                    lens, offs, bitmap, "bdta3_calc_1st_var_col_len_for_rec");
}

int32_t
bdta3_calc_col_len_for_rec(xqenv* env, const bdta3* b, uint32_t first, uint32_t end, uint16_t bcol,
                           uint16_t col, const ndct_table* d, uint32_t* rec_lens,
                           uint16_t* inner_lens, const uint16_t* prev_lens,
                           const uint16_t* prev_offs, uint16_t* lens, uint16_t* offs,
                           int32_t bitmap)
{
    return col_lens(env, b, first, end, bcol, col, d, rec_lens, inner_lens, 0, prev_lens, prev_offs,
                    lens, offs, bitmap, "bdta3_calc_col_len_for_rec");
}

int32_t
bdta3_calc_rec_len_arr(xqenv* env, const bdta3* b, uint32_t first, uint32_t end,
                       const ndct_table* d, uint32_t* rec_lens, uint16_t* inner_lens,
                       const uint8_t* inner_flags, uint16_t* const* len_arrs,
                       uint16_t* const* off_arrs, uint16_t start, int32_t bitmap)
{
    const char* me = "bdta3_calc_rec_len_arr";
    // i is the stored position, col the column number it maps to, and k the place in len_arrs and
    // off_arrs, which therefore hold variable columns only, counted from 0.
    for (uint16_t i = d->first_var_pos, k = 0; i < d->n_cols; i++, k++) {
        uint16_t col = d->pos_map != nullptr ? d->pos_map[i] : i;
        // A column adds to the inner lengths only when its flag is set and the caller gave both
        // arrays.
        uint16_t* inner = inner_lens != nullptr && inner_flags != nullptr && inner_flags[col]
                              ? inner_lens
                              : nullptr;
        int32_t rc = k == 0 ? bdta3_calc_1st_var_col_len_for_rec(env, b, first, end, col, col, d,
                                                                 rec_lens, inner, start,
                                                                 len_arrs[0], off_arrs[0], bitmap)
                            : bdta3_calc_col_len_for_rec(env, b, first, end, col, col, d, rec_lens,
                                                         inner, len_arrs[k - 1], off_arrs[k - 1],
                                                         len_arrs[k], off_arrs[k], bitmap);
        if (rc < 0) {
            return push(env, rc, me);
        }
    }
    uint32_t max_rec = ini_get_max_rec_len();
    uint32_t max_inner = ini_get_max_innr_data_len();
    uint32_t max_sec = (uint32_t)ini_get_value2(env, INI_PARA_MAX_SEC_INDEX_SIZE);
    uint32_t head = 2u + (d->n_cols + 2u) / 4u;
    for (uint32_t r = first; r < end; r++) {
        // A row no longer than head counts as having no data; a plain unsigned subtraction would
        // wrap and fail the limits.
        uint32_t data = rec_lens[r] > head ? rec_lens[r] - head : 0;
        // The secondary index limit applies only when the table is not marked cluster, and the
        // inner limit only when inner lengths were collected.
        bool over = rec_lens[r] > max_rec || data > global_dta_var.max_rec_data_len ||
                    (!d->cluster && data > max_sec) ||
                    (inner_lens != nullptr && inner_lens[r] > max_inner);
        if (over) {
            return push(env, kRecTooLong, me);
        }
    }
    return 0;
}

}  // extern "C"
