/* Packages of blocks: the plain writers in the basic and the extended layout, the
 * value encodings of every type code and the byte-length bounds that size a send
 * buffer. */
#include <string.h>

#include "bdta3_pack_priv.h"
#include "xq/cpr.h"
#include "xq/cpu.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

extern "C" {
// Packs a range of rows from a column store into one package: a header, the type codes, then for
// each column an all-not-null word, state bytes when that word is 0, and the values. The public
// writers describe the layout in a Plain; plain_package runs plain_body, which calls
// bdta3_pack_coldata per column, then plain_finish, which compresses when it can and writes the
// header last. Value writers append at body + *pos and move *pos on. The per-encoding ones check
// no bound, so bdta3_pack_coldata must compare the column with cap before calling them.
void bdat3_pack_coldata_str(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                            const uint32_t* site, uint32_t first, uint32_t n, uint32_t cap,
                            int32_t kind);
void bdat3_pack_coldata_int(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                            const uint32_t* site, uint32_t first, uint32_t n);
void bdat3_pack_coldata_int64(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                              const uint32_t* site, uint32_t first, uint32_t n);
void bdat3_pack_coldata_xdec(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                             const uint32_t* site, uint32_t first, uint32_t n);
void bdat3_pack_coldata_xdec_ex(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                                const uint32_t* site, uint32_t first, uint32_t n);
void bdat3_pack_coldata_float(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                              const uint32_t* site, uint32_t first, uint32_t n);
void bdat3_pack_coldata_double(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                               const uint32_t* site, uint32_t first, uint32_t n);
void bdat3_pack_coldata_time(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                             const uint32_t* site, uint32_t first, uint32_t n, int32_t nano);
void bdat3_pack_coldata_ivym(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                             const uint32_t* site, uint32_t first, uint32_t n);
void bdat3_pack_coldata_ivdt(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                             const uint32_t* site, uint32_t first, uint32_t n);
void bdat3_pack_coldata_ivdt_ex(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                                const uint32_t* site, uint32_t first, uint32_t n);
int32_t bdat3_pack_coldata_rowid(xqenv* env, uint8_t* body, uint32_t* pos, const bdta3_col* col,
                                 const uint32_t* site, uint32_t first, uint32_t n,
                                 int32_t extended);
// A mode of 1 selects the big-endian binary form; any other value asks the host hook for a 64-bit
// form.
int32_t bdta3_pack_coldata_rowid_single(xqenv* env, uint8_t* body, uint32_t* pos, const xqrd* rd,
                                        int32_t mode);
void bdat3_pack_coldata_ptr(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                            const uint32_t* site, uint32_t first, uint32_t n);
void bdat3_pack_coldata_mvcc(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                             const uint32_t* site, uint32_t first, uint32_t n);
}

namespace {

constexpr uint32_t kHead = BDTA3_PKG_HEAD_LEN;
constexpr int32_t kNoMem = BDTA3_PKG_ERR_NOMEM;
constexpr int32_t kBad = BDTA3_PKG_ERR_BAD;

/* Host hook slots behind the 8-byte row-id form. */
constexpr int kHookRowid12 = 20;
// Must be filled whenever the hook in slot 20 answers anything but 1, because
// bdta3_pack_coldata_rowid_single then has no other way to produce a value.
constexpr int kHookRowid64 = 21;
typedef int32_t (*rowid12_fn)(void* sess);
typedef int32_t (*rowid64_fn)(xqenv* env, const void* cell, uint64_t* out);

/* MVCC cell: u64, u64, u16, u32, u16 as declared; the u32 travels last. */
constexpr uint32_t kMvccCell = 32;
// 8 + 8 + 2 + 2 + 4 bytes: the cell's padding is dropped on the wire. fixed_width returns the same
// 24, and the two must stay equal or the space check would be off.
constexpr uint32_t kMvccWire = 24;

// Groups type codes by how their values travel. A new member needs a width in fixed_width, or a
// case in var_len if its size varies, another width in bdta3_get_byte_len_with_site_ex, and a
// writer in bdta3_pack_coldata.
enum class Enc { none, str, i32, i64, dec, f32, f64, time12, time13, ivym, ivdt, rowid, btp, mvcc };

Enc
enc_of(uint16_t t)
{
    // Unlisted codes map to none. Such a column still sends its type code, its word and its
    // states, but no values, and the bounds count a value width of 0 for it.
    switch (t) {
    case 0:
    case 1:
    case 2:
    case 12:
    case 17:
    case 18:
    case 19:
        return Enc::str;
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
    case 29:
        return Enc::i32;
    case 8:
        return Enc::i64;
    case 9:
    case 24:
    case 25:
        return Enc::dec;
    case 10:
        return Enc::f32;
    case 11:
        return Enc::f64;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
        return Enc::time12;
    case 26:
    case 27:
        return Enc::time13;
    case 20:
        return Enc::ivym;
    case 21:
        return Enc::ivdt;
    case 28:
        return Enc::rowid;
    case 52:
        return Enc::btp;
    case 53:
        return Enc::mvcc;
    default:
        return Enc::none;
    }
}

inline bool
present(const bdta3_col* col, uint32_t prow)
{
    // Any state other than 0 counts as carrying a value, special states included. With
    // all_not_null set the states are not consulted, so the result is true even where a state byte
    // is 0.
    return col->all_not_null != 0 || col->data->states[prow] != 0;
}

inline const uint8_t*
cell(const bdta3_col* col, uint32_t prow, uint32_t width)
{
    // Width is the stride in memory, which can differ from the wire width: a decimal cell is 30
    // bytes but travels as 28 in the basic layout, and a row-id cell is 16 but travels as 12 or 8.
    // The product is taken in size_t so that a high row number does not wrap.
    return (const uint8_t*)col->data->values + (size_t)prow * width;
}

/* The text a string row sends: a second-kind NULL row's cell is never written by the
 * setters, so it goes out empty. */
inline void
str_view(const bdta3_col* col, uint32_t prow, uint32_t* len, uint32_t* blanks,
         const uint8_t** bytes)
{
    const bdta3_colstr* c = (const bdta3_colstr*)cell(col, prow, BDTA3_STR_CELL);
    if ((col->all_not_null == 0 && col->data->states[prow] == DOP_STATE_NULL2) || c->len <= 0 ||
        c->data == nullptr) {
        *len = 0;
        *bytes = nullptr;
    } else {
        *len = (uint32_t)c->len;
        *bytes = (const uint8_t*)c->data;
    }
    *blanks = (col->all_not_null == 0 && col->data->states[prow] == DOP_STATE_NULL2)
                  ? 0
                  : (uint32_t)c->n_blanks;
}

inline uint32_t
dec_rec_len(const xdec* x)
{
    // A length outside 1 to XDEC_MAX_NREC_LEN counts as 1, matching the single zero byte that
    // bdat3_pack_coldata_xdec_ex writes for such a cell. Both range tests have to change together.
    return x->len >= 1 && x->len <= XDEC_MAX_NREC_LEN ? x->len : 1;
}

/* Rows addressed as they stand: no site list and no row selection, so package
 * row k is physical row first + k. */
inline bool
direct_rows(const bdta3_col* col, const uint32_t* site)
{
    return site == nullptr && col->row_sel == nullptr;
}

/* fn(row, count) for each run of consecutive rows in [first, first + n) that
 * carry a value, in order. REQUIRES: direct_rows. */
template <typename Fn>
inline void
for_runs(const bdta3_col* col, uint32_t first, uint32_t n, Fn fn)
{
    // An all-not-null column is a single run, so a fixed-width column without NULLs costs one
    // memcpy.
    if (col->all_not_null != 0) {
        if (n > 0) {
            fn(first, n);
        }
        return;
    }
    const uint8_t* st = col->data->states + first;
    uint32_t k = 0;
    // With first = 10 and states 1, 0, 0, 1, 1 this calls fn(10, 1) and then fn(13, 2).
    while (k < n) {
        while (k < n && st[k] == 0) {
            k++;
        }
        uint32_t s = k;
        while (k < n && st[k] != 0) {
            k++;
        }
        // Rows that end in NULLs leave k equal to s at n; the test keeps fn from being called with
        // a count of 0.
        if (k > s) {
            fn(first + s, k - s);
        }
    }
}

/* Rows of [first, first + n) that carry a value. REQUIRES: direct_rows. */
inline uint32_t
present_rows(const bdta3_col* col, uint32_t first, uint32_t n)
{
    if (col->all_not_null != 0) {
        return n;
    }
    const uint8_t* st = col->data->states + first;
    uint32_t c = 0;
    for (uint32_t k = 0; k < n; k++) {
        c += st[k] != 0;
    }
    return c;
}

/* Whole runs of a fixed-width column whose cells travel byte for byte as they lie
 * in memory. */
inline void
copy_runs(uint8_t* body, uint32_t* pos, const bdta3_col* col, uint32_t first, uint32_t n,
          uint32_t width)
{
    // Gaps for NULL rows close up on the wire: each run lands right behind the previous one, and
    // the reader needs the state bytes to tell which rows the values belong to.
    for_runs(col, first, n, [&](uint32_t r, uint32_t cnt) {
        size_t bytes = (size_t)cnt * width;
        memcpy(body + *pos, cell(col, r, width), bytes);
        *pos += (uint32_t)bytes;
    });
}

/* Fixed bytes per value; 0 for the encodings whose size varies by row. */
uint32_t
fixed_width(Enc e, int32_t extended, int32_t rowid12)
{
    switch (e) {
    case Enc::i32:
    case Enc::f32:
        return 4;
    case Enc::i64:
    case Enc::f64:
        return 8;
    case Enc::dec:
        // The basic record is 28 bytes whatever the digits; the extended one has the length of its
        // number, so 0 sends the caller to var_len.
        return extended ? 0 : 28;
    case Enc::time12:
    case Enc::ivym:
        return 12;
    case Enc::time13:
        return 13;
    case Enc::ivdt:
    case Enc::mvcc:
        return 24;
    case Enc::btp:
        return 6;
    case Enc::rowid:
        // The caller must have settled the row-id form first: 12 bytes for the binary form, 8 for
        // the hook's 64-bit value.
        return rowid12 ? 12 : 8;
    default:
        return 0;
    }
}

/* Bytes of one value whose size varies by row: a string behind its two length
 * words, a decimal record behind its length word. */
uint64_t
var_len(const bdta3_col* col, Enc e, uint32_t p)
{
    // A string of 5 bytes gives 8 + 5 = 13, and an empty one still takes its 8 bytes of length
    // words. A decimal record of 7 bytes gives 4 + 7 = 11.
    if (e == Enc::str) {
        uint32_t len, blanks;
        const uint8_t* bytes;
        str_view(col, p, &len, &blanks, &bytes);
        return 8 + (uint64_t)len;
    }
    return 4 + dec_rec_len((const xdec*)cell(col, p, 30));
}

/* Bytes of the values of one column, exactly as the writers produce them. */
uint64_t
values_len(const bdta3_col* col, Enc e, const uint32_t* site, uint32_t first, uint32_t n,
           int32_t extended, int32_t rowid12)
{
    if (e == Enc::none || col->data->values == nullptr) {
        return 0;
    }
    uint64_t sum = 0;
    uint32_t w = fixed_width(e, extended, rowid12);
    // For fixed widths with directly addressed rows, counting the non-zero states is enough and no
    // cell is touched.
    if (w != 0 && direct_rows(col, site)) {
        return (uint64_t)present_rows(col, first, n) * w;
    }
    for (uint32_t k = 0; k < n; k++) {
        uint32_t p = bdta3_pkg_phys_row(col, site, first, k);
        if (!present(col, p)) {
            continue;
        }
        // The sum has to equal what the writers emit to the byte, because bdta3_pack_coldata
        // relies on it as its one space check for these encodings.
        sum += w != 0 ? w : var_len(col, e, p);
    }
    return sum;
}

/* Bound terms of one column: 4 + n x (w + 1) + v, over the rows that carry a value. */
uint64_t
bound_col(const bdta3* b, uint16_t i, uint32_t first, uint32_t n, const uint32_t* site, uint32_t w,
          bool var)
{
    // The 4 is the all-not-null word and the 1 a state byte per row, counted even if the word
    // turns out to be 1 and no states go out. NULL rows are charged the full width too, so this is
    // an upper bound: 10 rows of a 4-byte type give 4 + 10 x 5 = 54.
    uint64_t total = 4 + (uint64_t)n * (w + 1);
    const bdta3_col* col = &b->cols[i];
    if (!var || col->data == nullptr || col->data->values == nullptr) {
        return total;
    }
    // Strings and extended decimals come in with w = 0, so their real lengths are added here row
    // by row, using the same var_len that measures them for the writers.
    Enc e = enc_of((uint16_t)b->types[i]);
    for (uint32_t k = 0; k < n; k++) {
        uint32_t p = bdta3_pkg_phys_row(col, site, first, k);
        if (!present(col, p)) {
            continue;
        }
        total += var_len(col, e, p);
    }
    return total;
}

uint32_t
clamp32(uint64_t v)
{
    // A total beyond 32 bits sticks at the maximum. Plain truncation would yield a small number
    // that looks like a valid buffer size.
    return v > UINT32_MAX ? UINT32_MAX : (uint32_t)v;
}

void
put_u32(uint8_t* body, uint32_t* pos, uint32_t v)
{
    cpu_write_4bytes(body + *pos, v);
    *pos += 4;
}

/* Where and how a plain body is built. */
struct Plain {
    // Package row numbers index this list when it is given; null means rows run from first
    // upwards. The list is borrowed and must outlive the call.
    const uint32_t* site;
    // Adds the column offset table and switches decimals to length-prefixed records, day-time
    // intervals to the record form and row ids to the form the hook picks.
    int32_t extended;
    bool rewrite; /* 24, 25 as 9; 28 as 8 for 8-byte row ids */
    bool states_direct; /* state bytes may go out as one copy */
};

/* Type codes, the offset table of the extended layout, then every column. */
int32_t
plain_body(xqenv* env, const bdta3* b, uint32_t first, uint32_t n, const Plain& opt, uint8_t* body,
           uint32_t cap, uint32_t* pos, int32_t rowid12)
{
    uint32_t c = b->n_cols;
    // Two bytes of type code per column, plus four of offset in the extended layout: 3 columns
    // take 6 or 18 bytes. Keeping it in 64 bits also makes the comparison with cap proof against
    // wrapping.
    uint64_t fixed = (uint64_t)c * (opt.extended ? 6 : 2);
    if (*pos + fixed > cap) {
        return kBad;
    }
    for (uint16_t i = 0; i < c; i++) {
        uint16_t t = (uint16_t)b->types[i];
        // Only the code sent is changed. bdta3_pack_coldata still goes by b->types, so the writer
        // chosen for the column stays the same.
        if (opt.rewrite) {
            if (t == 24 || t == 25) {
                t = 9;
            } else if (t == 28 && opt.extended && !rowid12) {
                // In this form the value is a single 64-bit integer written with cpu_write_lint64,
                // just as type 8 values are, so the code has to announce that.
                t = 8;
            }
        }
        cpu_write_2bytes(body + *pos, t);
        *pos += 2;
    }
    // The table's place is kept now and filled in column by column below, since an offset is known
    // only once the columns before it have been written.
    uint32_t table = *pos;
    if (opt.extended) {
        *pos += 4 * c;
    }
    for (uint16_t i = 0; i < c; i++) {
        const bdta3_col* col = &b->cols[i];
        // Has to come before anything that reads col->data: it also refuses a column without data,
        // which the state and value code below dereferences unchecked.
        if (!bdta3_pkg_rows_fit(col, opt.site, first, n)) {
            return kBad;
        }
        if (opt.extended) {
            cpu_write_4bytes(body + table + 4 * i, *pos);
        }
        uint32_t word = bdta3_pack_coldata_get_is_all_not_null(env, col, first, n, opt.extended);
        // One state byte per row is needed only when the word is 0. With 100 rows that makes 104
        // bytes, against 4 when the word is 1.
        uint64_t need = 4 + (word == 0 ? n : 0);
        if (*pos + need > cap) {
            return kBad;
        }
        put_u32(body, pos, word);
        if (word == 0) {
            // The raw bytes may be copied only while all_not_null is 0, because
            // bdta3_pkg_wire_state then returns them unchanged. A flagged column that still sends
            // states needs them translated, so it takes the loop, as do selected or listed rows.
            if (opt.states_direct && opt.site == nullptr && col->row_sel == nullptr &&
                col->all_not_null == 0) {
                memcpy(body + *pos, col->data->states + first, n);
                *pos += n;
            } else {
                bdta3_pack_col_states(body, pos, col, opt.site, first, n);
            }
        }
        int32_t rc =
            bdta3_pack_coldata(env, body, cap, pos, b, opt.site, i, first, n, opt.extended);
        // A failure leaves a half-built body behind; no header is written for it, and
        // plain_package passes the code up without touching *len.
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

/* Ends a package whose body lies in work (compressing) or behind the header. Returns
 * the package length. */
uint32_t
plain_finish(uint8_t* out, uint32_t cap, uint32_t n_rows, uint16_t n_cols, const uint8_t* work,
             uint32_t end, uint8_t mode_bits)
{
    // Without a work buffer the body already sits behind the header in out, and end counts the
    // header in, so both lengths are the same.
    if (work == nullptr) {
        bdta3_pkg_head_write(out, n_rows, n_cols, end, end, mode_bits);
        return end;
    }
    // Holds the space available on the way in and the compressed length on the way out.
    uint32_t room = cap - kHead;
    // Any result but CPR_OK, such as data that does not fit the room, falls through to the
    // uncompressed copy, so compression can fail without failing the package.
    if (cpr_compress(out + kHead, &room, work, end, nullptr) == CPR_OK) {
        // The package length includes the header, while the second length is the size of the body
        // before compression, without it.
        bdta3_pkg_head_write(out, n_rows, n_cols, room + kHead, end,
                             (uint8_t)(mode_bits | BDTA3_PKG_COMPRESSED));
        return room + kHead;
    }
    /* The body was built within cap - 15 bytes, so it always fits plain. */
    memcpy(out + kHead, work, end);
    // The body was built from position 0, so the header is added to both lengths: a body of 100
    // bytes is recorded as 115.
    bdta3_pkg_head_write(out, n_rows, n_cols, end + kHead, end + kHead, mode_bits);
    return end + kHead;
}

/* One plain package into out: work (when given, at least *len - 15 bytes) receives
 * the body for compression. 0 or a negative code; *len is touched only on success. */
int32_t
plain_package(xqenv* env, const bdta3* b, uint32_t first, uint32_t n, uint8_t* out, uint32_t* len,
              uint32_t head_rows, uint8_t* work, const Plain& opt)
{
    // The sum of first and n is tested in 64 bits because the row arithmetic further down is
    // 32-bit and would wrap back to low rows. With a site list, first is an index into that list
    // and this test does not apply.
    if (b == nullptr || out == nullptr || len == nullptr || *len < kHead ||
        n > BDTA3_PKG_MAX_ROWS || (opt.site == nullptr && (uint64_t)first + n > UINT32_MAX)) {
        return kBad;
    }
    // The basic layout sends row ids in 12 bytes regardless of the hook. For the extended one the
    // hook is asked here and again in bdta3_pack_coldata, so its answer must hold for the whole
    // package or the type code would not match the values.
    int32_t rowid12 = opt.extended ? bdta3_pkg_rowid12(env) : 1;
    uint8_t* body = work != nullptr ? work : out;
    uint32_t pos = work != nullptr ? 0 : kHead;
    // The body in the work buffer is held to *len - kHead, so that it still fits behind the header
    // in out if compression fails. For *len = 1000 that is 985 bytes.
    uint32_t cap = work != nullptr ? *len - kHead : *len;
    int32_t rc = plain_body(env, b, first, n, opt, body, cap, &pos, rowid12);
    if (rc < 0) {
        return rc;
    }
    *len = plain_finish(out, *len, head_rows, b->n_cols, work, pos, 0);
    return 0;
}

}  // namespace

/* ---------------------------------------------------------------- shared pieces */

void*
bdta3_pkg_alloc(xqenv* env, rt_memobj* m, size_t n)
{
    // Returns what the allocator returns, null included; callers have to test it.
    return m->alloc_fn(env, m->ctx, n, __FILE__, __LINE__);
}

void
bdta3_pkg_free(xqenv* env, rt_memobj* m, void* p)
{
    // Null is accepted, which lets callers free a work buffer they may not have allocated. A
    // memory object without a context or a free function makes this a no-op, and the memory then
    // stays with its allocator.
    if (p != nullptr && m->ctx != nullptr && m->free_fn != nullptr) {
        m->free_fn(env, m->ctx, p);
    }
}

void
bdta3_pkg_head_write(uint8_t* out, uint32_t n_rows, uint16_t n_cols, uint32_t pkg_len,
                     uint32_t org_len, uint8_t flags)
{
    // Row count at 0, column count at 4, package length at 6, original length at 10 and flags at
    // 14, 15 bytes in all with no padding, hence the separate writes at odd alignments.
    cpu_write_4bytes(out, n_rows);
    cpu_write_2bytes(out + 4, n_cols);
    cpu_write_4bytes(out + 6, pkg_len);
    cpu_write_4bytes(out + 10, org_len);
    out[14] = flags;
}

uint32_t
bdta3_pkg_phys_row(const bdta3_col* col, const uint32_t* site, uint32_t first, uint32_t k)
{
    // The site list applies first and the row selection second. With site = {5, 7}, first = 0 and
    // k = 1 the row is 7, or row_sel[7] if the column has a selection. Neither index is checked
    // here.
    uint32_t r = site != nullptr ? site[first + k] : first + k;
    return col->row_sel != nullptr ? col->row_sel[r] : r;
}

int32_t
bdta3_pkg_rows_fit(const bdta3_col* col, const uint32_t* site, uint32_t first, uint32_t n)
{
    if (col->data == nullptr) {
        return 0;
    }
    // Capacity is compared only for directly addressed rows. With a site list or a selection the
    // caller vouches that the entries lie inside the column.
    return site != nullptr || col->row_sel != nullptr || (uint64_t)first + n <= col->data->capacity;
}

uint8_t
bdta3_pkg_wire_state(const bdta3_col* col, uint32_t prow)
{
    uint8_t st = col->data->states[prow];
    // A flagged column's state bytes need not be up to date, so everything except the four special
    // states is sent as a plain value. This agrees with the value writers, which send a value for
    // every row of such a column.
    if (col->all_not_null == 0) {
        return st;
    }
    return st == DOP_STATE_ALL || st == DOP_STATE_MIN || st == DOP_STATE_LOW || st == DOP_STATE_HIGH
               ? st
               : (uint8_t)DOP_STATE_VALUE;
}

int32_t
bdta3_col_has_minmax(const bdta3_col* col, uint32_t first, uint32_t n)
{
    // Stops at the first low or high state. It reads the states although the column is flagged
    // all-not-null, since special states can sit in such a column.
    for (uint32_t r = first; r < first + n; r++) {
        uint32_t p = col->row_sel != nullptr ? col->row_sel[r] : r;
        uint8_t st = col->data->states[p];
        if (st == DOP_STATE_LOW || st == DOP_STATE_HIGH) {
            return 1;
        }
    }
    return 0;
}

uint32_t
bdta3_pack_coldata_get_is_all_not_null(xqenv* env, const bdta3_col* col, uint32_t first, uint32_t n,
                                       int32_t extended)
{
    if (col->all_not_null == 0) {
        return 0;
    }
    /* Special states reach the server only through state bytes. */
    if (!extended && col->data->funs != nullptr &&
        (col->data->funs->set == bdta3_set_int || col->data->funs->set == bdta3_set_int64) &&
        ini_get_value2(env, INI_PARA_CAST_VARCHAR_MODE) == 1 &&
        ini_get_value2(env, INI_PARA_CAST_DIGIT_MODE) == 1 && bdta3_col_has_minmax(col, first, n)) {
        // Reports 0 although the column has no NULLs, which makes plain_body send state bytes. The
        // values are unaffected: present still goes by all_not_null and passes every row.
        return 0;
    }
    return 1;
}

void
bdta3_pack_col_states(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                      uint32_t first, uint32_t n)
{
    uint8_t* dst = body + *pos;
    for (uint32_t k = 0; k < n; k++) {
        dst[k] = bdta3_pkg_wire_state(col, bdta3_pkg_phys_row(col, site, first, k));
    }
    *pos += n;
}

int32_t
bdta3_pkg_rowid12(xqenv* env)
{
    // With no hook installed the 12-byte form is used, the one that needs no help from the host.
    rowid12_fn f = (rowid12_fn)global_dta_hook[kHookRowid12];
    if (f == nullptr) {
        return 1;
    }
    // Normalised to 0 or 1, so that anything but an answer of 1 means the 8-byte form.
    return f(xqenv_attr_get(env, 0)) == 1 ? 1 : 0;
}

/* ---------------------------------------------------------------- value writers */

/* The body runs once per package row that carries a value, with p its physical row. */
#define FOR_PRESENT(...)                                                                           \
    for (uint32_t k = 0; k < n; k++) {                                                             \
        uint32_t p = bdta3_pkg_phys_row(col, site, first, k);                                      \
        if (!present(col, p))                                                                      \
            continue;                                                                              \
        __VA_ARGS__                                                                                \
    }

void
bdat3_pack_coldata_str(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                       uint32_t first, uint32_t n, uint32_t, int32_t)
{
    // Each value is its count of trailing blanks, its length, then the bytes. The cap argument is
    // ignored, so the caller must have made sure that the whole column fits.
    FOR_PRESENT({
        uint32_t len, blanks;
        const uint8_t* bytes;
        str_view(col, p, &len, &blanks, &bytes);
        cpu_write_4bytes(body + *pos, blanks);
        cpu_write_4bytes(body + *pos + 4, len);
        if (len > 0) {
            memcpy(body + *pos + 8, bytes, len);
        }
        *pos += 8 + len;
    })
}

namespace {

/* The string writer with the bound folded in: each value is checked against cap
 * before it is written, so no separate walk measures the column first. */
int32_t
pack_str_bounded(uint8_t* body, uint32_t cap, uint32_t* pos, const bdta3_col* col,
                 const uint32_t* site, uint32_t first, uint32_t n)
{
    // Works on a copy of the position and stores it back only when all rows fitted. On failure
    // *pos is unchanged, though bytes after it may already be overwritten.
    uint32_t at = *pos;
    auto one = [&](uint32_t p) {
        uint32_t len, blanks;
        const uint8_t* bytes;
        str_view(col, p, &len, &blanks, &bytes);
        // Added in 64 bits so that a huge length cannot wrap past the test. At position 100 a
        // 20-byte string needs 128, so a cap of 127 refuses it.
        if ((uint64_t)at + 8 + len > cap) {
            return false;
        }
        uint8_t* o = body + at;
        cpu_write_4bytes(o, blanks);
        cpu_write_4bytes(o + 4, len);
        // The source pointer is null for an empty text, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (len > 0) {
            memcpy(o + 8, bytes, len);
        }
        at += 8 + len;
        return true;
    };
    bool ok = true;
    if (direct_rows(col, site)) {
        for_runs(col, first, n, [&](uint32_t r, uint32_t cnt) {
            // for_runs cannot be stopped from inside, so after a failure the remaining runs are
            // still visited; testing ok first makes them do nothing.
            for (uint32_t k = 0; ok && k < cnt; k++) {
                ok = one(r + k);
            }
        });
    } else {
        for (uint32_t k = 0; ok && k < n; k++) {
            uint32_t p = bdta3_pkg_phys_row(col, site, first, k);
            if (present(col, p)) {
                ok = one(p);
            }
        }
    }
    if (!ok) {
        return kBad;
    }
    *pos = at;
    return 0;
}

}  // namespace

void
bdat3_pack_coldata_int(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                       uint32_t first, uint32_t n)
{
    // Adjacent rows are copied in whole runs; listed or selected rows are scattered and go one by
    // one. Both ways have to produce the same bytes, since the reader cannot tell which was taken.
    if (direct_rows(col, site)) {
        copy_runs(body, pos, col, first, n, 4);
        return;
    }
    FOR_PRESENT({
        cpu_write_4bytes(body + *pos, cpu_read_4bytes(cell(col, p, 4)));
        *pos += 4;
    })
}

void
bdat3_pack_coldata_int64(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                         uint32_t first, uint32_t n)
{
    if (direct_rows(col, site)) {
        copy_runs(body, pos, col, first, n, 8);
        return;
    }
    FOR_PRESENT({
        cpu_write_lint64(body + *pos, cpu_read_lint64(cell(col, p, 8)));
        *pos += 8;
    })
}

void
bdat3_pack_coldata_xdec(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                        uint32_t first, uint32_t n)
{
    // The fields are laid out by hand because the wire record differs from the 30-byte cell: sign,
    // digit count and scale in bytes 0 to 2, weight in 3 and 4, length in 5, then 22 value bytes,
    // 28 together.
    FOR_PRESENT({
        const xdec* x = (const xdec*)cell(col, p, 30);
        uint8_t* o = body + *pos;
        o[0] = x->sign;
        o[1] = x->ndigits;
        o[2] = x->rscale;
        cpu_write_2bytes(o + 3, (uint16_t)x->weight);
        o[5] = x->len;
        memcpy(o + 6, x->value, 22);
        *pos += 28;
    })
}

void
bdat3_pack_coldata_xdec_ex(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                           uint32_t first, uint32_t n)
{
    FOR_PRESENT({
        const xdec* x = (const xdec*)cell(col, p, 30);
        uint32_t len = dec_rec_len(x);
        cpu_write_4bytes(body + *pos, len);
        if (x->len >= 1 && x->len <= XDEC_MAX_NREC_LEN) {
            // Only the used part of the number is sent, behind its length, so short numbers take
            // fewer bytes than the fixed 28 of the basic layout.
            memcpy(body + *pos + 4, x->value, len);
        } else {
            body[*pos + 4] = XDEC_SIGN_ZERO; /* a damaged cell travels as zero */
        }
        *pos += 4 + len;
    })
}

void
bdat3_pack_coldata_float(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                         uint32_t first, uint32_t n)
{
    if (direct_rows(col, site)) {
        copy_runs(body, pos, col, first, n, 4);
        return;
    }
    // The bits are copied without passing through a float variable, so special values such as NaN
    // keep their exact pattern.
    FOR_PRESENT({
        memcpy(body + *pos, cell(col, p, 4), 4);
        *pos += 4;
    })
}

void
bdat3_pack_coldata_double(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                          uint32_t first, uint32_t n)
{
    if (direct_rows(col, site)) {
        copy_runs(body, pos, col, first, n, 8);
        return;
    }
    FOR_PRESENT({
        memcpy(body + *pos, cell(col, p, 8), 8);
        *pos += 8;
    })
}

void
bdat3_pack_coldata_time(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                        uint32_t first, uint32_t n, int32_t nano)
{
    if (direct_rows(col, site)) {
        // Nanosecond cells travel as they are stored and can be copied in runs. The older format
        // has a different size, so each value must be converted on its own. The two sizes must
        // match the 13 and 12 that fixed_width reports.
        if (nano) {
            copy_runs(body, pos, col, first, n, XQTIME_SIZE);
            return;
        }
        for_runs(col, first, n, [&](uint32_t r, uint32_t cnt) {
            for (uint32_t k = 0; k < cnt; k++) {
                xqtime_to_org_fmt((const xqtime*)cell(col, r + k, XQTIME_SIZE), body + *pos);
                *pos += XQTIME_ORG_SIZE;
            }
        });
        return;
    }
    FOR_PRESENT({
        const xqtime* v = (const xqtime*)cell(col, p, XQTIME_SIZE);
        if (nano) {
            memcpy(body + *pos, v->b, XQTIME_SIZE);
            *pos += XQTIME_SIZE;
        } else {
            xqtime_to_org_fmt(v, body + *pos);
            *pos += XQTIME_ORG_SIZE;
        }
    })
}

void
bdat3_pack_coldata_ivym(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                        uint32_t first, uint32_t n)
{
    // The cell is copied into a local first, so the code makes no assumption about the alignment
    // of the value array. The record function has to fill exactly the 12 bytes that were measured.
    FOR_PRESENT({
        ivym v;
        memcpy(&v, cell(col, p, 12), 12);
        xq_interval_ym_write_to_rec(&v, body + *pos);
        *pos += 12;
    })
}

void
bdat3_pack_coldata_ivdt(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                        uint32_t first, uint32_t n)
{
    // Six 32-bit words in the order day, fraction, hour, minute, qua, second. That is not the
    // order of magnitude, and a reader depends on it.
    FOR_PRESENT({
        ivdt v;
        memcpy(&v, cell(col, p, 24), 24);
        const int32_t f[6] = {v.day, v.fraction, v.hour, v.minute, v.qua, v.second};
        for (int i = 0; i < 6; i++) {
            cpu_write_4bytes(body + *pos + 4 * i, (uint32_t)f[i]);
        }
        *pos += 24;
    })
}

// Leaves the layout to the record function instead of listing the fields, but still takes 24 bytes
// per value, so both forms share one width in fixed_width.
void
bdat3_pack_coldata_ivdt_ex(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                           uint32_t first, uint32_t n){FOR_PRESENT({
    ivdt v;
    memcpy(&v, cell(col, p, 24), 24);
    xq_interval_dt_write_to_rec(&v, body + *pos);
    *pos += 24;
})}

int32_t bdta3_pack_coldata_rowid_single(xqenv* env, uint8_t* body, uint32_t* pos, const xqrd* rd,
                                        int32_t mode)
{
    // Node in bytes 0 and 1, table id in 2 to 5 and the row from 6 on, most significant byte
    // first, unlike the integer columns. The advance must equal the 12 bytes that fixed_width
    // counts.
    if (mode == 1) {
        cpu_write_2bytes_bEndian(body + *pos, rd->node);
        cpu_write_4bytes_bEndian(body + *pos + 2, rd->table_id);
        cpu_write_rowid_bEndian(body + *pos + 6, rd->row);
        *pos += XQRD_BIN_LEN;
        return 0;
    }
    rowid64_fn f = (rowid64_fn)global_dta_hook[kHookRowid64];
    // There is no fallback to the 12-byte form here: the type code and the measured space already
    // assume 8 bytes.
    if (f == nullptr) {
        return BDTA3_PKG_ERR_INTERNAL;
    }
    uint64_t v = 0;
    // *pos moves only after the hook has succeeded, so a row that fails adds nothing to the body.
    int32_t rc = f(env, rd, &v);
    if (rc < 0) {
        return rc;
    }
    cpu_write_lint64(body + *pos, v);
    *pos += 8;
    return 0;
}

int32_t
bdat3_pack_coldata_rowid(xqenv* env, uint8_t* body, uint32_t* pos, const bdta3_col* col,
                         const uint32_t* site, uint32_t first, uint32_t n, int32_t extended)
{
    // Asked once per column rather than per row, so all values of the column have the same form.
    int32_t mode = extended ? bdta3_pkg_rowid12(env) : 1;
    FOR_PRESENT({
        xqrd rd;
        memcpy(&rd, cell(col, p, 16), sizeof rd);
        int32_t rc = bdta3_pack_coldata_rowid_single(env, body, pos, &rd, mode);
        if (rc < 0) {
            // Values of earlier rows are already in the body and *pos has moved past them, so
            // after an error the package must be dropped, not continued.
            xqerr_stk_push(env, rc, "bdat3_pack_coldata_rowid", 5);
            return rc;
        }
    })
    return 0;
}

void
bdat3_pack_coldata_ptr(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                       uint32_t first, uint32_t n)
{
    // Four bytes and then two, the same in memory and on the wire, so the stride and the advance
    // are both 6.
    FOR_PRESENT({
        const uint8_t* c = cell(col, p, 6);
        cpu_write_4bytes(body + *pos, cpu_read_4bytes(c));
        cpu_write_2bytes(body + *pos + 4, cpu_read_2bytes(c + 4));
        *pos += 6;
    })
}

// Offsets 0, 8, 16, 20 and 24 in the 32-byte cell become 0, 8, 16, 20 and 18 on the wire. Moving
// the second u16 up next to the first closes the gap in front of the u32.
void
bdat3_pack_coldata_mvcc(uint8_t* body, uint32_t* pos, const bdta3_col* col, const uint32_t* site,
                        uint32_t first, uint32_t n){FOR_PRESENT({
    const uint8_t* c = cell(col, p, kMvccCell);
    uint8_t* o = body + *pos;
    cpu_write_lint64(o, cpu_read_lint64(c));
    cpu_write_lint64(o + 8, cpu_read_lint64(c + 8));
    cpu_write_2bytes(o + 16, cpu_read_2bytes(c + 16));
    cpu_write_2bytes(o + 18, cpu_read_2bytes(c + 24));
    cpu_write_4bytes(o + 20, cpu_read_4bytes(c + 20));
    *pos += kMvccWire;
})}

#undef FOR_PRESENT

int32_t bdta3_pack_coldata(xqenv* env, uint8_t* body, uint32_t cap, uint32_t* pos, const bdta3* b,
                           const uint32_t* site, uint16_t i, uint32_t first, uint32_t n,
                           int32_t extended)
{
    const bdta3_col* col = &b->cols[i];
    uint16_t t = (uint16_t)b->types[i];
    Enc e = enc_of(t);
    // Not an error: a column without a value array, or with a code that has no encoding, ends
    // after its word and states.
    if (e == Enc::none || col->data->values == nullptr) {
        return 0;
    }
    // Checks that the column's storage suits the declared type before any cell is read with that
    // type's stride; a mismatch would make the writers read the wrong bytes.
    if (!bdta3_col_datatype_is_valid(col, t)) {
        return kBad;
    }
    // Strings leave here because their writer checks each value itself; measuring them first would
    // walk all rows twice.
    if (e == Enc::str) {
        return pack_str_bounded(body, cap, pos, col, site, first, n);
    }
    int32_t rowid12 = e == Enc::rowid && extended ? bdta3_pkg_rowid12(env) : 1;
    // Measures the exact size first, as the writers below do not look at cap. A NULL takes no
    // space: 10 rows of a 4-byte type with 3 NULLs need 28 bytes.
    if (*pos + values_len(col, e, site, first, n, extended, rowid12) > cap) {
        return kBad;
    }
    switch (e) {
    case Enc::str:
        bdat3_pack_coldata_str(body, pos, col, site, first, n, cap, 0);
        break;
    case Enc::i32:
        bdat3_pack_coldata_int(body, pos, col, site, first, n);
        break;
    case Enc::i64:
        bdat3_pack_coldata_int64(body, pos, col, site, first, n);
        break;
    case Enc::dec:
        if (extended) {
            bdat3_pack_coldata_xdec_ex(body, pos, col, site, first, n);
        } else {
            bdat3_pack_coldata_xdec(body, pos, col, site, first, n);
        }
        break;
    case Enc::f32:
        bdat3_pack_coldata_float(body, pos, col, site, first, n);
        break;
    case Enc::f64:
        bdat3_pack_coldata_double(body, pos, col, site, first, n);
        break;
    case Enc::time12:
        bdat3_pack_coldata_time(body, pos, col, site, first, n, 0);
        break;
    case Enc::time13:
        bdat3_pack_coldata_time(body, pos, col, site, first, n, 1);
        break;
    case Enc::ivym:
        bdat3_pack_coldata_ivym(body, pos, col, site, first, n);
        break;
    case Enc::ivdt:
        if (extended) {
            bdat3_pack_coldata_ivdt_ex(body, pos, col, site, first, n);
        } else {
            bdat3_pack_coldata_ivdt(body, pos, col, site, first, n);
        }
        break;
    case Enc::rowid: {
        int32_t rc = bdat3_pack_coldata_rowid(env, body, pos, col, site, first, n, extended);
        if (rc < 0) {
            xqerr_stk_push(env, rc, "bdta3_pack_coldata", 5);
            return rc;
        }
        break;
    }
    case Enc::btp:
        bdat3_pack_coldata_ptr(body, pos, col, site, first, n);
        break;
    case Enc::mvcc:
        bdat3_pack_coldata_mvcc(body, pos, col, site, first, n);
        break;
    case Enc::none:
        break;
    }
    return 0;
}

/* ---------------------------------------------------------------- bounds */

uint32_t
bdta3_get_byte_len_low_ex(const bdta3* b, uint32_t first, uint32_t n, const uint32_t* site,
                          int32_t extended, int32_t rowid12)
{
    uint32_t c = b->n_cols;
    // Header, type codes and, when extended, the offset table. For two basic columns of 4 and 8
    // bytes and 10 rows this is 15 + 4, and the columns add 54 and 94, giving 167.
    uint64_t total = kHead + 2ull * c + (extended ? 4ull * c : 0);
    // An empty package still has a word for every column, so the result covers a complete package
    // with no rows.
    if (n == 0) {
        return clamp32(total + 4ull * c);
    }
    for (uint16_t i = 0; i < c; i++) {
        Enc e = enc_of((uint16_t)b->types[i]);
        uint32_t w = fixed_width(e, extended, rowid12);
        // These are the encodings for which fixed_width gives 0 although values are sent, so the
        // bound has to add their real lengths.
        bool var = e == Enc::str || (e == Enc::dec && extended);
        total += bound_col(b, i, first, n, site, w, var);
    }
    return clamp32(total);
}

uint32_t
bdta3_get_byte_len_low(const bdta3* b, uint32_t first, uint32_t n, const uint32_t* site)
{
    // Basic layout with 12-byte row ids, the same pair that plain_package uses when extended is 0.
    return bdta3_get_byte_len_low_ex(b, first, n, site, 0, 1);
}

uint32_t
bdta3_get_byte_len(const bdta3* b)
{
    return b == nullptr ? 0 : bdta3_get_byte_len_low(b, 0, b->n_rows, nullptr);
}

uint32_t
bdta3_get_byte_len_with_site_ex(const bdta3* b, uint32_t first, uint32_t n, const uint32_t* site)
{
    // Differs from bdta3_get_byte_len_low_ex, which still counts header, codes and words when
    // there are no rows; here the answer is 0.
    if (n == 0) {
        return 0;
    }
    uint64_t total = kHead + 2ull * b->n_cols;
    for (uint16_t i = 0; i < b->n_cols; i++) {
        Enc e = enc_of((uint16_t)b->types[i]);
        uint32_t w;
        // A width table of its own for the basic layout. It charges 13 bytes for both time forms
        // where fixed_width has 12 for the shorter one, so the result can be larger by one byte
        // per row of such a column.
        switch (e) {
        case Enc::i32:
        case Enc::f32:
            w = 4;
            break;
        case Enc::i64:
        case Enc::f64:
            w = 8;
            break;
        case Enc::dec:
            w = 28;
            break;
        case Enc::time12:
        case Enc::time13:
            w = 13;
            break;
        case Enc::ivym:
        case Enc::rowid:
            w = 12;
            break;
        case Enc::ivdt:
        case Enc::mvcc:
            w = 24;
            break;
        case Enc::btp:
            w = 6;
            break;
        default:
            w = 0;
            break;
        }
        total += bound_col(b, i, first, n, site, w, e == Enc::str);
    }
    return clamp32(total);
}

uint32_t
bdta3_get_byte_len_with_site(const bdta3* b, uint32_t first, uint32_t n, uint32_t* out_n)
{
    // The row count is handed back as it came in; it is not reduced to fit any size.
    if (out_n != nullptr) {
        *out_n = n;
    }
    return bdta3_get_byte_len_with_site_ex(b, first, n, nullptr);
}

/* ---------------------------------------------------------------- writers */

uint8_t*
bdta3_package_with_space_low(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t first, uint32_t n,
                             uint8_t* out, uint32_t* len, int32_t compress, const uint32_t* site,
                             int32_t extended, int32_t* err)
{
    if (err != nullptr) {
        *err = 0;
    }
    uint8_t* work = nullptr;
    /* Without a work buffer the body goes out plain, unreported. */
    if ((compress & 1) != 0 && len != nullptr && *len > kHead) {
        // Exactly the space plain_package allows the body when a work buffer is present, so the
        // two subtractions have to stay in step.
        work = (uint8_t*)bdta3_pkg_alloc(env, m, *len - kHead);
    }
    Plain opt{site, extended, true, true};
    int32_t rc = plain_package(env, b, first, n, out, len, n, work, opt);
    bdta3_pkg_free(env, m, work);
    // out is returned on failure as well, so the pointer says nothing about success; the code goes
    // to the error stack and, if asked for, to *err.
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_package_with_space_low", 5);
        if (err != nullptr) {
            *err = rc;
        }
    }
    return out;
}

uint8_t*
bdta3_package_with_space(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t first, uint32_t n,
                         uint8_t* out, uint32_t* len, int32_t compress, const uint32_t* site)
{
    return bdta3_package_with_space_low(env, m, b, first, n, out, len, compress, site, 0, nullptr);
}

uint8_t*
bdta3_package(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t* len, uint32_t first, uint32_t n,
              int32_t compress)
{
    if (b == nullptr || len == nullptr) {
        return nullptr;
    }
    // Room for the finished package. A bound of 167 gives 182, and a compressing call allocates
    // 364, one half for the package and one for the body under construction.
    uint64_t half = (uint64_t)bdta3_get_byte_len_low(b, first, n, nullptr) + kHead;
    uint64_t size = (compress & 1) != 0 ? 2 * half : half;
    // Also catches a bound that clamp32 has pinned at the maximum, since adding the header pushes
    // it over the limit.
    if (size > UINT32_MAX) {
        return nullptr;
    }
    uint8_t* buf = (uint8_t*)bdta3_pkg_alloc(env, m, (size_t)size);
    if (buf == nullptr) {
        return nullptr;
    }
    uint32_t cap = (uint32_t)half;
    // The work area is the second half of the same block, so there is nothing separate to free,
    // and the caller who receives buf releases both halves at once.
    uint8_t* work = (compress & 1) != 0 ? buf + half : nullptr;
    Plain opt{nullptr, 0, true, true};
    // cap goes in as the size of the first half and comes back as the package length.
    int32_t rc = plain_package(env, b, first, n, buf, &cap, n, work, opt);
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_package", 5);
        bdta3_pkg_free(env, m, buf);
        return nullptr;
    }
    *len = cap;
    return buf;
}

int32_t
bdta3_package_with_buf(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t first, uint32_t n,
                       uint8_t* out, uint32_t* len, uint32_t header_rows, int32_t mode,
                       bdta3_pkg_ctx* ctx)
{
    // Mode 2 needs the context. Without one it falls through, and since its lowest bit is clear
    // the package goes out uncompressed.
    if (mode == 2 && ctx != nullptr) {
        return bdta3_package_with_buf_auto_mode(env, m, b, first, n, out, len, ctx);
    }
    if (len == nullptr || *len < kHead) {
        return kBad;
    }
    uint8_t* work = nullptr;
    bool own = false;
    if ((mode & 1) != 0) {
        if (ctx != nullptr) {
            // The context's buffer is kept from call to call and replaced only when it is too
            // small. The new one is allocated before the old one is freed, so a failed allocation
            // leaves the context usable.
            if (ctx->buf == nullptr || ctx->buf_cap < *len) {
                uint8_t* nb = (uint8_t*)bdta3_pkg_alloc(env, m, *len);
                if (nb == nullptr) {
                    return kNoMem;
                }
                bdta3_pkg_free(env, m, ctx->buf);
                ctx->buf = nb;
                ctx->buf_cap = *len;
            }
            work = ctx->buf;
        } else {
            work = (uint8_t*)bdta3_pkg_alloc(env, m, *len);
            if (work == nullptr) {
                return kNoMem;
            }
            own = true;
        }
    }
    // Type codes go out as declared and states are written row by row, unlike in bdta3_package.
    Plain opt{nullptr, 0, false, false};
    // The header carries header_rows, which may differ from the n rows packed in the body.
    int32_t rc = plain_package(env, b, first, n, out, len, header_rows, work, opt);
    // A buffer that belongs to the context must survive for the next call; only one allocated here
    // is released.
    if (own) {
        bdta3_pkg_free(env, m, work);
    }
    return rc;
}

int32_t
bdta3_package_with_buf_ex(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t first, uint32_t n,
                          uint8_t* out, uint32_t* len, int32_t compress, const uint32_t* site)
{
    if (len == nullptr || *len < kHead) {
        return kBad;
    }
    uint8_t* work = nullptr;
    // Compares with 1 instead of testing the lowest bit, so 3 means no compression here. A failed
    // allocation ends the call, whereas bdta3_package_with_space_low carries on uncompressed.
    if (compress == 1) {
        work = (uint8_t*)bdta3_pkg_alloc(env, m, *len);
        if (work == nullptr) {
            return kNoMem;
        }
    }
    Plain opt{site, 0, false, false};
    int32_t rc = plain_package(env, b, first, n, out, len, n, work, opt);
    // Runs on success and failure alike; work is null when nothing was to be compressed, and the
    // free function accepts that.
    bdta3_pkg_free(env, m, work);
    return rc;
}
