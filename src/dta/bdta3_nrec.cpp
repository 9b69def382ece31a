/* One block row into a stored record: each cell into its field bytes, packed
 * columns compressed, encrypted columns encrypted, control bits, appended fields, the
 * trailer of the record kind, and at most half a page. Every field is built in a
 * work area and measured against the limit before it is copied into the record. */
#include <math.h>
#include <string.h>

#include "bdta3_nrec_priv.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/dta_cpr.h"
#include "xq/dta_cyt.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/nstr.h"
#include "xq/ntype.h"
#include "xq/rec.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

constexpr int32_t kNoMem = -503;
constexpr int32_t kTooLong = -6108;
constexpr int32_t kOverflow = -6102;
constexpr int32_t kEncFail = -6148;
constexpr int32_t kRecTooLong = -2665;
// Requests up to this many bytes use the buffer inside Area and never reach the allocator. Each
// Area therefore takes 3 KB of stack, and a packed field written through write_checked can have
// three of them alive at once.
constexpr uint32_t kWork = 3072;
constexpr uint32_t kNumMax = 32;

// Hands rc back unchanged, so a return statement can record the error and pass it on in one step.
// Callers further up may push the same code again under their own name.
int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

// The types that bdta3_to_rec_fld_with_len stores behind a length prefix. Types 0 and 17 are
// absent because value_of pads them to the declared length.
bool
is_var_type(int16_t t)
{
    return t == 1 || t == 2 || t == 9 || t == 12 || t == 18 || t == 19;
}

bool
fixed_rep(int16_t t)
{
    return t >= 0 && t < NTYPE_FLAG_ARR_LEN && ntype_represent_fixed_flag_arr[t] != 0;
}

uint32_t
ulen(const bdta3_colstr* c)
{
    return c->len > 0 ? (uint32_t)c->len : 0;
}

uint32_t
ublanks(const bdta3_colstr* c)
{
    return c->n_blanks > 0 ? (uint32_t)c->n_blanks : 0;
}

// The form decides how value_of treats a string that is too long, an infinite float and a type 16
// or 26 datetime. kBare is the strict form, used by bdta3_to_rec_fld and so by packed columns.
enum Form { kBare, kInRow, kApp };

/* A work area of the call, or a larger one from the memory object. */
struct Area {
    xqenv* env;
    rt_memobj* m;
    uint8_t local[kWork];
    // p starts inside the object itself, so an Area must not be copied or moved: the copy would
    // point into the other object's buffer, or free the same block twice.
    uint8_t* p = local;
    bool owned = false;
    Area(xqenv* e, rt_memobj* mo) : env(e), m(mo) {}
    // Call this at most once per Area, before p is used. A second large request would replace p
    // without freeing the first block. After a failure p is null and owned is false, so the
    // destructor frees nothing.
    bool reserve(uint32_t n)
    {
        if (n <= kWork) {
            return true;
        }
        p = (uint8_t*)m->alloc_fn(env, m->ctx, n, __FILE__, __LINE__);
        owned = p != nullptr;
        return owned;
    }
    ~Area()
    {
        if (owned && m->ctx != nullptr && m->free_fn != nullptr) {
            m->free_fn(env, m->ctx, p);
        }
    }
};

/* Upper bound of a cell's value bytes (no prefix). */
uint32_t
value_bound(const void* cell, const ntype* t)
{
    int16_t c = t->type;
    if (c == 0 || c == 17) {
        return t->len;
    }
    if (c == 1 || c == 2 || c == 18) {
        // The sum is formed in 64 bits so that length plus blanks cannot wrap. The larger of cell
        // size and declared length is kept: a cell of 12 bytes in a column of 10 gives 12, a cell
        // of 3 gives 10.
        const bdta3_colstr* s = (const bdta3_colstr*)cell;
        uint64_t n = (uint64_t)ulen(s) + (c == 2 ? ublanks(s) : 0);
        return (uint32_t)(n > t->len ? n : t->len);
    }
    if (c == 12 || c == 19) {
        const bdta3_colstr* s = (const bdta3_colstr*)cell;
        return ulen(s) == 0 ? 0 : nstr_lob_calc_rec_len((const uint8_t*)s->data, ulen(s));
    }
    // The widest value that value_of writes with a literal length is the 24-byte interval of type
    // 21, which fits in this bound.
    return kNumMax;
}

/* The value bytes of a non-NULL cell into out (no prefix). */
int32_t
value_of(xqenv* env, void* cell, const ntype* t, uint8_t* out, uint32_t* len, Form form,
         int32_t trunc_err)
{
    int16_t c = t->type;
    uint32_t decl = t->len;
    switch (c) {
    case 0:
    case 1:
    case 2:
    case 17:
    case 18: {
        bdta3_colstr* s = (bdta3_colstr*)cell;
        uint32_t n = ulen(s);
        // With a declared length of 10 and a cell of 12, kBare fails whatever trunc_err says, and
        // the other forms fail only if trunc_err is set. Otherwise 10 bytes are stored. Only
        // kInRow also shortens the block cell, so later readers of the block see the cut value;
        // kApp leaves the cell alone.
        if (n > decl) {
            if (trunc_err || form == kBare) {
                return kTooLong;
            }
            /* The block cell is cut in place, as the record will hold it. */
            if (form == kInRow) {
                s->len = (int32_t)decl;
            }
            n = decl;
        }
        memcpy(out, s->data, n);
        if (c == 0) {
            memset(out + n, ' ', decl - n);
            n = decl;
        } else if (c == 17) {
            memset(out + n, 0, decl - n);
            n = decl;
        } else if (c == 2) {
            // Type 2 carries its trailing blanks as a count, not as bytes. They are written out
            // only as far as the declared length allows: declared 10, length 7 and 5 blanks gives
            // 3 blanks and a value of 10 bytes, with no error for the 2 dropped.
            uint32_t k = ublanks(s);
            if (k > decl - n) {
                k = decl - n;
            }
            memset(out + n, ' ', k);
            n += k;
        }
        *len = n;
        return 0;
    }
    case 3:
        out[0] = (*(const int32_t*)cell & 0xFF) != 0 ? 1 : 0;
        *len = 1;
        return 0;
    case 5:
    case 6:
    case 13: {
        // These narrow types arrive in the block as 32-bit integers, so the range must be checked
        // before the value is cut to its stored width. For type 6, 40000 is refused with
        // kOverflow, while -5 becomes two bytes.
        int32_t v;
        memcpy(&v, cell, 4);
        if ((c == 5 && (v < -128 || v > 127)) || (c == 6 && (v < -32768 || v > 32767)) ||
            (c == 13 && v != 0 && v != 1)) {
            return kOverflow;
        }
        if (c == 6) {
            cpu_write_2bytes(out, (uint32_t)v);
            *len = 2;
        } else {
            out[0] = (uint8_t)v;
            *len = 1;
        }
        return 0;
    }
    case 7:
        memcpy(out, cell, 4);
        *len = 4;
        return 0;
    case 8:
        memcpy(out, cell, 8);
        *len = 8;
        return 0;
    case 9: {
        xdec x;
        memcpy(&x, cell, sizeof x);
        uint16_t n = 0;
        int rc = xdec_move_to_nrec_fld(env, out, &x, t->len & 0xFFu, t->prec & 0xFFu, &n);
        if (rc < 0) {
            return rc;
        }
        *len = n;
        return 0;
    }
    case 10:
    case 11: {
        double v;
        if (c == 10) {
            float f;
            memcpy(&f, cell, 4);
            v = f;
        } else {
            memcpy(&v, cell, 8);
        }
        // Infinity is always refused in the bare form; in the other forms it is refused only when
        // the float mode setting is 0. Only infinity is tested, so a NaN is copied as it stands.
        bool check = form == kBare || ini_get_value2(env, INI_PARA_FLOAT_MODE) == 0;
        if (check && isinf(v)) {
            return kOverflow;
        }
        memcpy(out, cell, c == 10 ? 4 : 8);
        *len = c == 10 ? 4 : 8;
        return 0;
    }
    case 12:
    case 19: {
        const bdta3_colstr* s = (const bdta3_colstr*)cell;
        int32_t code = 0;
        uint16_t n = nstr_lob_to_rec_fld(env, (const uint8_t*)s->data, ulen(s), out, &code);
        if (code < 0) {
            return code;
        }
        *len = n;
        return 0;
    }
    case 14:
        xqdt_date_encode_fast((const xqtime*)cell, out);
        *len = 3;
        return 0;
    case 15:
        xqdt_time_encode_fast((const xqtime*)cell, out);
        *len = 5;
        return 0;
    case 16:
    case 26: {
        // The bare form has a fixed size of 8 or 9 bytes. In the other forms dop_dt_to_rec_fld
        // sets the length, so callers must use the returned length and not assume one from the
        // type.
        if (form == kBare) {
            if (c == 16) {
                xqdt_encode_fast((const xqtime*)cell, out);
            } else {
                xqdt2_encode_fast((const xqtime*)cell, out);
            }
            *len = c == 16 ? 8 : 9;
            return 0;
        }
        uint16_t n = 0;
        int32_t rc = dop_dt_to_rec_fld(env, out, (const xqtime*)cell, t, &n);
        if (rc < 0) {
            return rc;
        }
        *len = n;
        return 0;
    }
    case 20:
    case 21: {
        int rc = c == 20 ? interval_ym_validate((const ivym*)cell, t->prec)
                         : interval_dt_validate((const ivdt*)cell, t->prec);
        if (rc < 0) {
            return rc;
        }
        if (c == 20) {
            xq_interval_ym_write_to_rec((const ivym*)cell, out);
        } else {
            xq_interval_dt_write_to_rec((const ivdt*)cell, out);
        }
        *len = c == 20 ? 12 : 24;
        return 0;
    }
    case 22:
        xqdt_time_tz_encode_fast((const xqtime*)cell, out);
        *len = 7;
        return 0;
    case 23:
        xqdt_tz_encode_fast((const xqtime*)cell, out);
        *len = 10;
        return 0;
    case 27:
        xqdt2_tz_encode_fast((const xqtime*)cell, out);
        *len = 11;
        return 0;
    case 24:
    case 25: {
        xdec x;
        memcpy(&x, cell, sizeof x);
        int rc;
        if (c == 24) {
            // v starts at 0 because it is written to out before rc is tested. On failure out holds
            // bytes that mean nothing, and *len is left unset.
            int32_t v = 0;
            rc = xdec_get_dec_int(&x, t->len & 0xFFu, t->prec & 0xFFu, &v);
            cpu_write_4bytes(out, (uint32_t)v);
        } else {
            int64_t v = 0;
            rc = xdec_get_dec_int64(&x, t->len & 0xFFu, t->prec & 0xFFu, &v);
            cpu_write_lint64(out, (uint64_t)v);
        }
        if (rc < 0) {
            return rc;
        }
        *len = c == 24 ? 4 : 8;
        return 0;
    }
    case 28: {
        const xqrd* r = (const xqrd*)cell;
        // The row id is stored most significant byte first: node at offset 0, table id at 2, row
        // number from 6.
        cpu_write_2bytes_bEndian(out, r->node);
        cpu_write_4bytes_bEndian(out + 2, r->table_id);
        cpu_write_rowid_bEndian(out + 6, r->row);
        *len = XQRD_BIN_LEN;
        return 0;
    }
    // An unlisted type is not an error: it gives an empty value, and out is left untouched.
    default:
        *len = 0;
        return 0;
    }
}

}  // namespace

extern "C" {

// Takes a column number, not a record position. A number at or past n_cols answers 0, so the extra
// row information behind the declared columns counts as not packed.
int32_t
tuple4_get_nth_fld_packflag(const ndct_table* d, uint16_t col)
{
    return col < d->n_cols ? d->cols[col].packed : 0;
}

int32_t
tuple4_get_nth_fld_cytflag(const ndct_table* d, uint16_t col)
{
    return col < d->n_cols ? d->cols[col].encrypted : 0;
}

void*
tuple4_get_nth_fld_encinfo(const ndct_table* d, uint16_t col)
{
    if (d->row_info && col == d->n_cols) {
        return nullptr;
    }
    return col < d->n_cols ? d->cols[col].fld_encinfo : nullptr;
}

int32_t
bdta3_to_rec_fld(xqenv* env, uint8_t* out, void* cell, const ntype* t, uint32_t* len)
{
    // A null cell succeeds without touching *len or out, so the caller must set *len beforehand if
    // it reads it afterwards.
    if (cell == nullptr) {
        return 0;
    }
    int32_t rc = value_of(env, cell, t, out, len, kBare, 1);
    return rc < 0 ? push(env, rc, "bdta3_to_rec_fld") : 0;
}

int32_t
bdta3_to_rec_fld_with_len(xqenv* env, uint8_t* out, void* cell, const ntype* t, uint32_t* len,
                          uint8_t* ctl, int32_t trunc_err, int32_t subst)
{
    // Control value 3 marks NULL. A fixed type still reports its full internal length although
    // nothing is written to out; the caller has to fill those bytes, as build_field does with
    // zeros. Other types take no room.
    if (cell == nullptr) {
        *ctl = 3;
        *len = fixed_rep(t->type) ? ntype_get_internal_len(t) : 0;
        return 0;
    }
    *ctl = subst ? 1 : 0;
    uint32_t n = 0;
    if (!is_var_type(t->type)) {
        int32_t rc = value_of(env, cell, t, out, &n, kInRow, trunc_err);
        if (rc < 0) {
            return push(env, rc, "bdta3_to_rec_fld_with_len");
        }
        *len = n;
        return 0;
    }
    /* The value behind a prefix whose size follows from its length. */
    uint8_t* v = out + 2;
    int32_t rc = value_of(env, cell, t, v, &n, kInRow, trunc_err);
    if (rc < 0) {
        return push(env, rc, "bdta3_to_rec_fld_with_len");
    }
    uint16_t pre = nrec_calc_fld_ctl_len((uint16_t)n);
    if (pre == 1) {
        memmove(out + 1, v, n);
    }
    nrec_set_var_alen(out, (uint16_t)n);
    *len = pre + n;
    return 0;
}

int32_t
bdta3_to_rec_app_fld_with_len(xqenv* env, void* cell, const ntype* t, int32_t trunc_err,
                              int32_t subst, uint8_t* out, uint32_t, uint32_t* len, uint8_t* ctl)
{
    if (cell == nullptr) {
        *len = 0;
        *ctl = 3;
        return 0;
    }
    *ctl = subst ? 1 : 0;
    // The value carries no length prefix here; bdta3_write_app_data_to_nrec adds one that holds
    // both the length and the control value.
    int32_t rc = value_of(env, cell, t, out, len, kApp, trunc_err);
    return rc < 0 ? push(env, rc, "bdta3_to_rec_app_fld_with_len") : 0;
}

/* The packed store of a non-NULL cell: bytes into out, its control value. */
int32_t
bdta3_packed_field(xqenv* env, rt_memobj* m, void* cell, const ntype* t,
                   const uint32_t* fixed_flags, uint16_t col, int32_t bitmap, uint8_t* out,
                   uint32_t* len, uint8_t* ctl)
{
    int16_t c = t->type;
    uint32_t bound = value_bound(cell, t);
    Area conv(env, m);
    if (!conv.reserve(bound + kNumMax)) {
        return kNoMem;
    }
    uint32_t n = 0;
    // The conversion is always strict here, so a string longer than its column fails in a packed
    // column even when the caller allows truncation.
    int32_t rc = bdta3_to_rec_fld(env, conv.p, cell, t, &n);
    if (rc < 0) {
        return rc;
    }
    const uint8_t* v = conv.p;
    *ctl = 0;
    switch (c) {
    case 7: {
        // High bytes that are zero are dropped, and the control value records the width: 1 for one
        // byte, 2 for two, 0 for all four. With the low byte first, 5 takes one byte and 300 (2C
        // 01 00 00) takes two. A negative number has its high bytes set and keeps four.
        uint32_t k = v[2] != 0 || v[3] != 0 ? 4 : v[1] != 0 ? 2 : 1;
        memcpy(out, v, k);
        *len = k;
        *ctl = k == 4 ? 0 : k == 2 ? 2 : 1;
        return 0;
    }
    case 8: {
        // The same scheme with widths 2, 4 and 8; a single byte is never used. 70000 has a
        // non-zero third byte, so it takes four bytes with control value 2.
        bool hi = v[4] || v[5] || v[6] || v[7];
        uint32_t k = hi ? 8 : (v[2] || v[3]) ? 4 : 2;
        memcpy(out, v, k);
        *len = k;
        *ctl = k == 8 ? 0 : k == 4 ? 2 : 1;
        return 0;
    }
    case 9: {
        uint16_t k = 0;
        uint16_t pre = nrec_set_var_alen(out, (uint16_t)n);
        xdec_compress(v, (uint16_t)n, out + pre, &k);
        *len = pre + k;
        return 0;
    }
    case 14:
        if (dta_compress_date(v, out) == 1) {
            *len = 2;
            *ctl = 1;
        } else {
            memcpy(out, v, 3);
            *len = 3;
        }
        return 0;
    case 11: {
        uint16_t k = 0;
        *ctl = (uint8_t)dta_compress_float(v, out, &k);
        *len = k;
        return 0;
    }
    case 17:
    case 18: {
        Area z(env, m);
        if (!z.reserve(n + 1)) {
            return kNoMem;
        }
        uint32_t k = 0;
        int32_t kind = dta_compress_binary(v, n, z.p, &k, t->len, bitmap);
        // Type 17 normally has no prefix, but its compressed form does, so control value 1 is what
        // tells the two layouts apart. Type 18 has a prefix in both cases.
        if (kind == 1) {
            uint16_t pre = nrec_set_var_alen(out, (uint16_t)k);
            memcpy(out + pre, z.p, k);
            *len = pre + k;
            *ctl = 1;
        } else if (c == 18) {
            const uint8_t* src = bitmap ? z.p : v;
            uint32_t m2 = bitmap ? k : n;
            uint16_t pre = nrec_set_var_alen(out, (uint16_t)m2);
            memcpy(out + pre, src, m2);
            *len = pre + m2;
        } else {
            memcpy(out, v, n);
            *len = n;
        }
        return 0;
    }
    default:
        break;
    }
    // A column flagged as fixed is stored raw, with neither prefix nor compression and control
    // value 0. Type 0 is excepted and goes on to the compression below.
    if (fixed_flags != nullptr && fixed_flags[col] != 0 && c != 0) {
        memcpy(out, v, n);
        *len = n;
        return 0;
    }
    uint32_t in = n;
    if (c != 1 && (c <= 2 || c == 12 || c == 19)) {
        const bdta3_colstr* s = (const bdta3_colstr*)cell;
        uint64_t w = (uint64_t)ulen(s) + ublanks(s);
        in = (uint32_t)(w < n ? w : n);
    }
    Area z(env, m);
    if (!z.reserve(in * 3 + 8)) {
        return kNoMem;
    }
    uint32_t k = 0;
    int32_t kind = 0;
    dta_compress(v, in, z.p, &k, &kind);
    // Compression must save more than two bytes to be used. With 100 bytes of input, a result of
    // 98 is dropped and the plain bytes are stored, while 97 is kept and marked with control value
    // 1.
    if (k + 2 < in) {
        uint16_t pre = nrec_set_var_alen(out, (uint16_t)k);
        memcpy(out + pre, z.p, k);
        *len = pre + k;
        *ctl = 1;
        return 0;
    }
    if (c == 0) {
        memcpy(out, v, in);
        *len = in;
        return 0;
    }
    uint16_t pre = nrec_set_var_alen(out, (uint16_t)in);
    memcpy(out + pre, v, in);
    *len = pre + in;
    return 0;
}

namespace {

/* The field of position i built into out; *len its bytes. */
int32_t
build_field(xqenv* env, rt_memobj* m, void* cell, const ndct_table* d, uint16_t col,
            const uint32_t* fixed_flags, int32_t trunc_err, int32_t bitmap, int32_t subst,
            uint8_t* out, uint32_t* len, uint8_t* ctl)
{
    const ndct_column* dc = &d->cols[col];
    const ntype* t = &dc->type;
    // The bitmap flag forces the last column down the packed path even if the column itself is not
    // marked. On that path trunc_err and subst are not used, and the control value describes the
    // storage form.
    bool packed = dc->packed || (bitmap && col == d->n_cols - 1);
    if (packed) {
        if (cell == nullptr) {
            *len = 0;
            *ctl = 3;
            return 0;
        }
        int32_t rc = bdta3_packed_field(env, m, cell, t, fixed_flags, col,
                                        bitmap && col == d->n_cols - 1, out, len, ctl);
        return rc < 0 ? rc : 0;
    }
    int32_t rc = bdta3_to_rec_fld_with_len(env, out, cell, t, len, ctl, trunc_err, subst);
    /* A NULL of a fixed type keeps its room; nothing of the work area goes with it. */
    if (rc == 0 && cell == nullptr) {
        memset(out, 0, *len);
    }
    if (rc < 0 || !dc->encrypted) {
        return rc;
    }
    cyt_fld_encinfo* info = (cyt_fld_encinfo*)dc->fld_encinfo;
    // Without key information the row is refused, so an encrypted column is never written in plain
    // form.
    if (info == nullptr) {
        return push(env, kEncFail, "bdta3_write_data_to_nrec");
    }
    bool fixed = fixed_flags != nullptr && fixed_flags[col] != 0;
    // A NULL without a fixed length has no bytes to encrypt and is done. A fixed NULL goes on, and
    // its zeros are encrypted like any other value.
    if (!fixed && cell == nullptr) {
        return 0;
    }
    uint32_t plain_len;
    uint32_t pre = 0;
    if (fixed) {
        plain_len = *len;
    } else {
        // Only the value is encrypted, never its prefix. The old prefix is measured and skipped,
        // and a new one is made from the encrypted length, which may differ from the plain one and
        // so change the size of the prefix too.
        uint16_t pre16 = 0;
        plain_len = nrec_get_var_alen(out, &pre16);
        pre = pre16;
    }
    Area e(env, m);
    if (!e.reserve(plain_len + NREC_ENC_EXTRA)) {
        return kNoMem;
    }
    uint16_t elen = 0;
    nrec_encrypt_it(env, info, t, out + pre, (uint16_t)plain_len, e.p, &elen);
    // 0xFFFF is how nrec_encrypt_it reports failure. A length beyond the room reserved in e is
    // treated the same way.
    if (elen == 0xFFFF || elen > plain_len + NREC_ENC_EXTRA) {
        return push(env, kEncFail, "bdta3_write_data_to_nrec");
    }
    if (fixed) {
        memcpy(out, e.p, elen);
        *len = elen;
    } else {
        uint16_t p2 = nrec_set_var_alen(out, elen);
        memcpy(out + p2, e.p, elen);
        *len = p2 + elen;
    }
    return 0;
}

uint32_t
field_room(void* cell, const ntype* t)
{
    // Room for one field: the value, or the internal length of a NULL, plus slack for the prefix
    // and for growth under encryption. Writers that build a field in the row reserve three times
    // this much.
    return (cell == nullptr ? ntype_get_internal_len(t) : value_bound(cell, t)) + kNumMax +
           NREC_ENC_EXTRA;
}

}  // namespace

int32_t
bdta3_write_app_data_to_nrec(xqenv* env, rt_memobj* m, void* cell, const ndct_table* d,
                             uint8_t* pos_ptr, uint32_t* pos, uint16_t col, int32_t trunc_err,
                             int32_t subst)
{
    const ndct_column* dc = &d->cols[col];
    Area a(env, m);
    if (!a.reserve(field_room(cell, &dc->type))) {
        return kNoMem;
    }
    uint32_t n = 0;
    uint8_t ctl = 0;
    int32_t rc =
        bdta3_to_rec_app_fld_with_len(env, cell, &dc->type, trunc_err, subst, a.p, 0, &n, &ctl);
    if (rc < 0) {
        return push(env, rc, "bdta3_write_app_data_to_nrec");
    }
    const uint8_t* v = a.p;
    // Declared outside the block below because v may point into it until the final memcpy; in the
    // inner scope its buffer would be gone by then.
    Area e(env, m);
    if (dc->encrypted && cell != nullptr) {
        cyt_fld_encinfo* info = (cyt_fld_encinfo*)dc->fld_encinfo;
        if (info == nullptr || !e.reserve(n + NREC_ENC_EXTRA)) {
            return info == nullptr ? kEncFail : kNoMem;
        }
        uint16_t elen = 0;
        nrec_encrypt_it(env, info, &dc->type, a.p, (uint16_t)n, e.p, &elen);
        if (elen == 0xFFFF || elen > n + NREC_ENC_EXTRA) {
            return kEncFail;
        }
        v = e.p;
        n = elen;
    }
    /* The two-byte appended prefix has 13 length bits. */
    if (n > 8191) {
        return push(env, kTooLong, "bdta3_write_app_data_to_nrec");
    }
    uint8_t* at = pos_ptr + *pos;
    // An appended field has no entry in the control bits at the head of the record; its control
    // value travels in this prefix. A NULL is therefore a prefix alone, with length 0 and control
    // value 3.
    uint16_t pre = nrec_set_app_fld_alen(at, (uint16_t)n, ctl);
    memcpy(at + pre, v, n);
    *pos += pre + n;
    return 0;
}

int32_t
bdta3_write_data_to_nrec(xqenv* env, rt_memobj* m, void* cell, const ndct_table* d, uint8_t* rec,
                         uint32_t* pos, uint16_t i, const uint32_t* fixed_flags, int32_t trunc_err,
                         int32_t bitmap, int32_t subst)
{
    // i is the position in the record and col the table column behind it. Types, flags and keys
    // are looked up by col, but control bits are set by i; mixing them up breaks any table that
    // has a pos_map.
    uint16_t col = d->pos_map != nullptr ? d->pos_map[i] : i;
    if (col >= d->n_rec_pos) {
        return bdta3_write_app_data_to_nrec(env, m, cell, d, rec, pos, col, trunc_err, subst);
    }
    Area a(env, m);
    if (!a.reserve(field_room(cell, &d->cols[col].type) * 3)) {
        return kNoMem;
    }
    uint32_t n = 0;
    uint8_t ctl = 0;
    int32_t rc =
        build_field(env, m, cell, d, col, fixed_flags, trunc_err, bitmap, subst, a.p, &n, &ctl);
    if (rc < 0) {
        return rc;
    }
    // Nothing is measured against the record here, so the caller must have made sure that rec has
    // room for the field. write_checked is the variant that takes a limit.
    memcpy(rec + *pos, a.p, n);
    *pos += n;
    nrec_set_nth_ctl_bit_value(rec, i, ctl);
    return 0;
}

namespace {

/* The field of position i built and measured against the limit before it is copied
 * into the record. */
int32_t
write_checked(xqenv* env, rt_memobj* m, void* cell, const ndct_table* d, uint8_t* rec,
              uint32_t* pos, uint16_t i, const uint32_t* fixed_flags, int32_t trunc_err,
              int32_t bitmap, int32_t subst, uint32_t limit)
{
    uint16_t col = d->pos_map != nullptr ? d->pos_map[i] : i;
    const ndct_column* dc = &d->cols[col];
    Area a(env, m);
    if (!a.reserve(field_room(cell, &dc->type) * 3)) {
        return kNoMem;
    }
    uint32_t at = 0;
    int32_t rc;
    if (col >= d->n_rec_pos) {
        // The appended field is written to the start of the work area, with at as its own
        // position, so its full size including the prefix is known before the record is touched.
        rc = bdta3_write_app_data_to_nrec(env, m, cell, d, a.p, &at, col, trunc_err, subst);
    } else {
        uint8_t ctl = 0;
        rc = build_field(env, m, cell, d, col, fixed_flags, trunc_err, bitmap, subst, a.p, &at,
                         &ctl);
        if (rc == 0) {
            nrec_set_nth_ctl_bit_value(rec, i, ctl);
        }
    }
    if (rc < 0) {
        return rc;
    }
    // With a limit of 4096 and *pos at 4000, a field of 100 bytes is refused and *pos stays put.
    // The control bits may already be set by then, so a record that fails must be thrown away.
    if (*pos + at > limit) {
        return kRecTooLong;
    }
    memcpy(rec + *pos, a.p, at);
    *pos += at;
    return 0;
}

void*
cell_at(const bdta3* b, uint32_t row, uint32_t col)
{
    // A column the block does not have, or has without data, reads as a null pointer, which the
    // field writers store as NULL.
    if (col >= b->n_cols || b->cols[col].data == nullptr) {
        return nullptr;
    }
    return bdta3_col_get_fld_ptr(&b->cols[col], row);
}

}  // namespace

uint8_t*
bdta3_convert_to_nrec(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t row, uint16_t col_off,
                      const ndct_table* d, uint8_t* rec, const uint32_t* fixed_flags,
                      uint64_t rowno, int32_t* status, uint64_t trxid, uint64_t orascn,
                      int32_t trunc_err, int32_t bitmap, void** const* subst)
{
    const char* me = "bdta3_convert_to_nrec";
    *status = 0;
    uint32_t limit = (uint32_t)ini_get_global_page_size() / 2;
    uint16_t ctl_bytes = nrec_get_ctl_bit_size(d->n_rec_pos);
    // The first two bytes are left for the record length, which is set last. The control bits
    // follow and must be cleared before any field is written; they cover only the n_rec_pos fields
    // stored in the row.
    memset(rec + 2, 0, ctl_bytes);
    uint32_t pos = 2u + ctl_bytes;
    // On failure the caller gets a null pointer and the code in *status, while rec may already
    // hold part of the row.
    auto fail = [&](int32_t rc) -> uint8_t* {
        *status = push(env, rc, me);
        return nullptr;
    };
    for (uint16_t i = 0; i < d->n_cols; i++) {
        uint16_t col = d->pos_map != nullptr ? d->pos_map[i] : i;
        void* cell = nullptr;
        int32_t sub = 0;
        // Substitute cells are indexed by record position counted from first_var_pos, then by row.
        // With first_var_pos = 3, position 5 looks in subst[2]. If any level is null, the cell
        // comes from the block.
        if (i >= d->first_var_pos && subst != nullptr && subst[i - d->first_var_pos] != nullptr &&
            subst[i - d->first_var_pos][row] != nullptr) {
            cell = subst[i - d->first_var_pos][row];
            sub = 1;
        } else {
            cell = cell_at(b, row, (uint32_t)col + col_off);
        }
        int32_t rc = write_checked(env, m, cell, d, rec, &pos, i, fixed_flags, trunc_err, bitmap,
                                   sub, limit);
        if (rc < 0) {
            return fail(rc);
        }
    }
    if (d->cluster && d->row_info) {
        uint32_t c = d->n_cols;
        if (!d->single_oid) {
            const bdta3_colstr* oid = (const bdta3_colstr*)cell_at(b, row, c);
            uint8_t zero[16] = {};
            nrec_set_oid_val(rec + pos,
                             oid != nullptr && ulen(oid) >= 16 ? (const uint8_t*)oid->data : zero);
            // The 16 bytes are taken whether or not an oid was found; a missing or shorter one is
            // stored as zeros. c then moves on to the row information column, which follows
            // directly when single_oid is set.
            pos += 16;
            c++;
        }
        const bdta3_colstr* info = (const bdta3_colstr*)cell_at(b, row, c);
        // Empty row information adds no bytes at all. Otherwise its size is worked out first,
        // because the value is written straight into the record without a work area.
        if (info != nullptr && ulen(info) != 0) {
            uint32_t need = nstr_lob_calc_rec_len((const uint8_t*)info->data, ulen(info));
            if (pos + need > limit) {
                return fail(kRecTooLong);
            }
            int32_t code = 0;
            uint16_t n =
                nstr_lob_to_rec_fld(env, (const uint8_t*)info->data, ulen(info), rec + pos, &code);
            if (code < 0) {
                return fail(code);
            }
            pos += n;
        }
    }
    nrec_roll_addr null_roll = nrec_roll_addr_null();
    // The trailer is built apart so that it can be measured as a whole before it is copied. The
    // longest layout is 8 + 7 + 6 + 6 = 27 bytes.
    uint8_t tail[48];
    uint32_t t = 0;
    uint64_t trx = trxid;
    // The order of these tests matters: a table with rowid_by_host set gets this layout, without
    // rowno, even if cluster is set too. A zero orascn is left out entirely, so the trailer is
    // then 6 bytes shorter.
    if (d->rowid_by_host) {
        if (orascn != 0) {
            nrec_set_rowid_ex(tail + t, orascn);
            t += 6;
        }
        nrec_set_roll_addr_ex(tail + t, &null_roll);
        t += 7;
    } else if (d->cluster) {
        if (orascn != 0) {
            nrec_set_rowid_ex(tail + t, orascn);
            t += 6;
        }
        nrec_set_rowid_ex(tail + t, rowno);
        t += 6;
        nrec_set_roll_addr_ex(tail + t, &null_roll);
        t += 7;
    } else {
        // Here the system values come from the last columns of the block: address, transaction id,
        // row id. In a block of 5 columns these are columns 2, 3 and 4. A missing one is stored as
        // 0, and the trxid, rowno and orascn arguments are not used.
        uint16_t nb = b->n_cols;
        if (d->cluster_addr) {
            const int64_t* addr = nb >= 3 ? (const int64_t*)cell_at(b, row, nb - 3u) : nullptr;
            nrec_set_sec_clu_rec_addr_ex(tail + t, addr != nullptr ? (uint64_t)*addr : 0);
            t += 8;
        }
        if (d->sec_roll_addr) {
            nrec_set_sec_roll_addr_ex(tail + t, &null_roll);
            t += 7;
        }
        const xqrd* rid = nb >= 1 ? (const xqrd*)cell_at(b, row, nb - 1u) : nullptr;
        nrec_set_rowid_ex(tail + t, rid != nullptr ? rid->row : 0);
        t += 6;
        const int64_t* tx = nb >= 2 ? (const int64_t*)cell_at(b, row, nb - 2u) : nullptr;
        trx = tx != nullptr ? (uint64_t)*tx : 0;
    }
    // The transaction id ends the trailer in all three layouts.
    nrec_set_trx_id_ex(tail + t, trx);
    t += 6;
    // The fields were checked without the trailer, so a row that passed write_checked can still
    // fail here.
    if (pos + t > limit || pos + t > 0x7FFF) {
        return fail(kRecTooLong);
    }
    memcpy(rec + pos, tail, t);
    pos += t;
    nrec_set_len(rec, (uint16_t)pos);
    if (d->rowid_by_host) {
        nrec_reset_external_mark(rec);
    }
    return rec;
}

}  // extern "C"
