/* Packages of blocks: the header, the plain readers into a new block and behind the
 * rows of an existing one, and the value readers of every type code. A package comes
 * from a peer, so every length in it is checked against the bytes that are there. */
#include <string.h>

#include "bdta3_pack_priv.h"
#include "xq/cpr.h"
#include "xq/cpu.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

extern "C" {
// Declared here for their C linkage: the definitions further down do not repeat extern "C" and
// take the linkage from these declarations.
int32_t bdta3_unpack_col_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t first, uint32_t n,
                             const uint8_t* body, uint32_t body_len, uint32_t* pos);
int32_t bdta3_unpack_col_bin(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t first, uint32_t n,
                             const uint8_t* body, uint32_t body_len, uint32_t* pos);
}

namespace {

// Length of the package header; the body starts right behind it.
constexpr uint32_t kHead = BDTA3_PKG_HEAD_LEN;
constexpr int32_t kBad = BDTA3_PKG_ERR_BAD;
constexpr int32_t kNoMem = BDTA3_PKG_ERR_NOMEM;
/* zlib never inflates one byte into more than 1032. */
constexpr uint64_t kMaxInflate = 1032;
// Up to this many type codes fit an array on the reader's stack; packages with more columns need
// an allocation.
constexpr uint16_t kFixedTypes = BDTA3_PKG_FIXED_TYPES;

// Tells whether the body holds bytes for the row: a state byte of 0 means it holds none. Other
// states count as present even when they are not DOP_STATE_VALUE. With all_not_null set, the
// states are not looked at.
inline bool
present(const bdta3_col* col, uint32_t row)
{
    return col->all_not_null != 0 || col->data->states[row] != 0;
}

// Narrower than present(): a row can have bytes in the body without being a value. The decimal
// readers use this to refuse a zero length for real values only.
inline bool
value_row(const bdta3_col* col, uint32_t row)
{
    return col->all_not_null != 0 || col->data->states[row] == DOP_STATE_VALUE;
}

// The cast comes before the multiplication, so that the offset is computed in size_t and does not
// wrap at 32 bits.
inline uint8_t*
cell(bdta3_col* col, uint32_t row, uint32_t width)
{
    return (uint8_t*)col->data->values + (size_t)row * width;
}

// Gives the number of rows that take bytes from the body, which lets the fixed-width readers check
// their whole input in one step.
uint32_t
count_present(const bdta3_col* col, uint32_t first, uint32_t n)
{
    if (col->all_not_null != 0) {
        return n;
    }
    uint32_t k = 0;
    for (uint32_t r = first; r < first + n; r++) {
        k += col->data->states[r] != 0;
    }
    return k;
}

/* Readers of one fixed width: the bytes of every row are there before any is read. */
template <typename Fn>
int32_t
read_fixed(bdta3_col* col, uint32_t first, uint32_t n, const uint8_t* body, uint32_t body_len,
           uint32_t* pos, uint32_t wire, Fn fn)
{
    // The product is taken in 64 bits so that a large row count cannot wrap past the check. The
    // subtraction relies on *pos not exceeding body_len, a rule every reader here keeps by
    // checking before it advances.
    if ((uint64_t)count_present(col, first, n) * wire > body_len - *pos) {
        return kBad;
    }
    for (uint32_t r = first; r < first + n; r++) {
        if (!present(col, r)) {
            continue;
        }
        // fn turns the wire bytes into the cell, whose width may differ from wire. If it fails,
        // *pos stays at the failing row and the rows before it keep their cells.
        int32_t rc = fn(r, body + *pos);
        if (rc < 0) {
            return rc;
        }
        *pos += wire;
    }
    return 0;
}

/* A fixed-width column whose cells are its wire bytes unchanged: each run of rows
 * with a value is one copy. */
int32_t
read_fixed_runs(bdta3_col* col, uint32_t first, uint32_t n, const uint8_t* body, uint32_t body_len,
                uint32_t* pos, uint32_t wire)
{
    if ((uint64_t)count_present(col, first, n) * wire > body_len - *pos) {
        return kBad;
    }
    // Copies cnt neighbouring cells at once. This works because the cell width equals the wire
    // width and the body holds the present rows without gaps.
    auto run = [&](uint32_t r, uint32_t cnt) {
        size_t bytes = (size_t)cnt * wire;
        memcpy(cell(col, r, wire), body + *pos, bytes);
        *pos += (uint32_t)bytes;
    };
    if (col->all_not_null != 0) {
        if (n > 0) {
            run(first, n);
        }
        return 0;
    }
    const uint8_t* st = col->data->states;
    uint32_t r = first;
    const uint32_t end = first + n;
    // With wire 4 and state bytes 1 1 0 1 this makes two copies, 8 bytes for rows 0 and 1 and 4
    // bytes for row 3, and moves *pos by 12. The cell of row 2 is not written.
    while (r < end) {
        while (r < end && st[r] == 0) {
            r++;
        }
        uint32_t s = r;
        while (r < end && st[r] != 0) {
            r++;
        }
        // Empty when the column ends in rows without bytes: both inner loops then stop at end and
        // leave no run.
        if (r > s) {
            run(s, r - s);
        }
    }
    return 0;
}

/* The blank count and length of a string value; -838 when they pass the body or
 * could not be held in a cell. */
int32_t
str_head(const uint8_t* body, uint32_t body_len, uint32_t pos, uint32_t* blanks, uint32_t* len)
{
    // Checked first, so that the two counts can be read and the later subtraction of 8 cannot
    // wrap.
    if (body_len - pos < 8) {
        return kBad;
    }
    *blanks = cpu_read_4bytes(body + pos);
    *len = cpu_read_4bytes(body + pos + 4);
    // The sum is limited, not just each count, because bdta3_col_assign_str_for_unpack adds the
    // blanks it strips from the bytes to the given ones. That result is at most blanks + len and
    // has to fit an int32_t.
    if (*len > body_len - pos - 8 || (uint64_t)*blanks + *len > INT32_MAX) {
        return kBad;
    }
    return 0;
}

// Walks the string values, each made of a blank count, a length and the bytes. How the bytes are
// stored is left to assign, which gives text and binary columns the same bounds checks.
template <typename Assign>
int32_t
read_strings(bdta3_col* col, uint32_t first, uint32_t n, const uint8_t* body, uint32_t body_len,
             uint32_t* pos, Assign assign)
{
    for (uint32_t r = first; r < first + n; r++) {
        if (!present(col, r)) {
            continue;
        }
        uint32_t blanks, len;
        int32_t rc = str_head(body, body_len, *pos, &blanks, &len);
        if (rc == 0) {
            rc = assign(r, (const char*)body + *pos + 8, len, blanks);
        }
        if (rc < 0) {
            // Rows before r already own their strings and keep them. Row r and those behind it may
            // have cells that were not written, so they are emptied before anything tries to
            // release them.
            bdta3_unpack_drop_rows(col, r, first + n);
            return rc;
        }
        *pos += 8 + len;
    }
    return 0;
}

}  // namespace

/* ---------------------------------------------------------------- header and body */

void*
bdta3_unpack_alloc(xqenv* env, rt_memobj* m, size_t n)
{
    return m->alloc_fn(env, m->ctx, n == 0 ? 1 : n, __FILE__, __LINE__);
}

// Reads the row count at offset 0, column count at 4, package length at 6, original length at 10
// and flags at 14, and checks them against each other. No buffer size comes in, so the caller has
// to guarantee that the header and pkg_len bytes can be read.
int32_t
bdta3_pkg_head_read(const uint8_t* pkg, bdta3_pkg_head* h)
{
    if (pkg == nullptr) {
        return kBad;
    }
    h->n_rows = cpu_read_4bytes(pkg);
    h->n_cols = cpu_read_2bytes(pkg + 4);
    h->pkg_len = cpu_read_4bytes(pkg + 6);
    h->org_len = cpu_read_4bytes(pkg + 10);
    h->flags = pkg[14];
    // The first test keeps the later pkg_len - kHead from wrapping; the second refuses flag bits
    // this reader does not know.
    if (h->pkg_len < kHead || (h->flags & ~(BDTA3_PKG_COMPRESSED | BDTA3_PKG_AUTO)) != 0) {
        return kBad;
    }
    if ((h->flags & BDTA3_PKG_COMPRESSED) == 0) {
        // Without compression the original length counts the header too, so both lengths must
        // agree. With compression it is the length of the inflated body alone. A compressed body
        // of 10 bytes may announce at most 10 * 1032 + 64 = 10384 bytes.
        return h->org_len == h->pkg_len ? 0 : kBad;
    }
    /* A body that no zlib stream of this size can give is refused before its buffer
     * is taken. */
    return (uint64_t)h->org_len <= (uint64_t)(h->pkg_len - kHead) * kMaxInflate + 64 ? 0 : kBad;
}

// Size of the body once it is readable: the original length for a compressed package, otherwise
// what follows the header. The head must have passed bdta3_pkg_head_read.
uint32_t
bdta3_pkg_body_len(const bdta3_pkg_head* h)
{
    return (h->flags & BDTA3_PKG_COMPRESSED) != 0 ? h->org_len : h->pkg_len - kHead;
}

// Without compression *body points into pkg itself and buf is not used, so it may be null. With
// compression buf must have room for org_len bytes, and *body points there. In either case *body
// is valid only while the memory behind it is.
int32_t
bdta3_pkg_body(const uint8_t* pkg, const bdta3_pkg_head* h, uint8_t* buf, const uint8_t** body,
               uint32_t* body_len)
{
    if ((h->flags & BDTA3_PKG_COMPRESSED) == 0) {
        *body = pkg + kHead;
        *body_len = h->pkg_len - kHead;
        return 0;
    }
    // Goes in as the room in buf and comes back as the bytes written.
    uint32_t got = h->org_len;
    int32_t rc = cpr_uncompress(buf, &got, pkg + kHead, h->pkg_len - kHead);
    if (rc < 0) {
        return rc;
    }
    // A shorter result would leave the end of buf unwritten, although the header promised those
    // bytes.
    if (got != h->org_len) {
        return kBad;
    }
    *body = buf;
    *body_len = got;
    return 0;
}

// Reads the header field without any check, for callers that need the row count before unpacking.
uint32_t
bdta3_unpack_n_rows(const uint8_t* pkg)
{
    return cpu_read_4bytes(pkg);
}

uint32_t
bdta3_unpack_len(const uint8_t* pkg)
{
    // For a header that bdta3_pkg_head_read accepts, both fields are equal when the package is not
    // compressed, so either branch gives the length of the package as it stands.
    return (pkg[14] & BDTA3_PKG_COMPRESSED) != 0 ? cpu_read_4bytes(pkg + 6)
                                                 : cpu_read_4bytes(pkg + 10);
}

uint32_t
bdta3_unpack_org_len(const uint8_t* pkg)
{
    uint32_t org = cpu_read_4bytes(pkg + 10);
    // Gives the length with the header in both cases; the stored value leaves the header out only
    // when the package is compressed.
    return (pkg[14] & BDTA3_PKG_COMPRESSED) != 0 ? org + kHead : org;
}

// Compares the block's column types with those of the package. Codes must be equal, except that
// two different codes may meet if ntype_is_dec accepts both.
int32_t
bdta3_unpack_adopt_types(bdta3* b, const uint16_t* types, uint16_t n_cols)
{
    for (uint16_t i = 0; i < n_cols; i++) {
        uint16_t own = (uint16_t)b->types[i];
        if (own != types[i] && !(ntype_is_dec(own) && ntype_is_dec(types[i]))) {
            return kBad;
        }
    }
    // A second pass, so that a mismatch in a late column is found before any type has been
    // changed. A differing decimal pair is set to 9, which bdta3_unpack_col reads in the same way
    // as 24 and 25.
    for (uint16_t i = 0; i < n_cols; i++) {
        if ((uint16_t)b->types[i] != types[i]) {
            b->types[i] = 9;
        }
    }
    return 0;
}

// Reads c type codes of code_len bytes and passes over skip further bytes per column. *types ends
// up as the caller's fixed array or as a new allocation, so the caller must compare it with fixed
// before freeing it. When the length check fails *types is not written and needs a null start
// value.
int32_t
bdta3_unpack_types(xqenv* env, rt_memobj* m, const uint8_t* body, uint32_t body_len, uint32_t* pos,
                   uint16_t c, uint32_t code_len, uint32_t skip, uint16_t* fixed, uint16_t** types)
{
    uint64_t need = (uint64_t)c * (code_len + skip);
    if (need > body_len - *pos) {
        return kBad;
    }
    *types = fixed;
    if (c > kFixedTypes) {
        *types = (uint16_t*)bdta3_unpack_alloc(env, m, (size_t)c * 2);
        if (*types == nullptr) {
            return kNoMem;
        }
    }
    const uint8_t* at = body + *pos;
    for (uint16_t i = 0; i < c; i++) {
        (*types)[i] = code_len == 2 ? cpu_read_2bytes(at + 2 * i) : at[i];
    }
    *pos += (uint32_t)need;
    return 0;
}

/* ---------------------------------------------------------------- state bytes */

int32_t
bdta3_unpack_states(const uint8_t* body, uint32_t body_len, uint32_t* pos, bdta3_col* col,
                    uint32_t first, uint32_t n)
{
    // One byte per row, compared by subtraction because *pos + n could wrap.
    if (n > body_len - *pos) {
        return kBad;
    }
    const uint8_t* src = body + *pos;
    // All states are checked before the first is copied, so a refused package leaves the column's
    // state bytes as they were.
    for (uint32_t k = 0; k < n; k++) {
        uint8_t st = src[k];
        if (st > DOP_STATE_NULL2 || st == 4 || st == 7) {
            return kBad;
        }
    }
    memcpy(col->data->states + first, src, n);
    *pos += n;
    return 0;
}

// Turns the rows NULL and, for string storage, clears the cells as well. Old pointers left in them
// would otherwise be taken for strings of these rows when the rows are released.
void
bdta3_unpack_drop_rows(bdta3_col* col, uint32_t from, uint32_t end)
{
    for (uint32_t r = from; r < end; r++) {
        col->data->states[r] = DOP_STATE_NULL;
        if (col->data->funs == &g_coldata_funs[2]) {
            bdta3_colstr* c = (bdta3_colstr*)cell(col, r, BDTA3_STR_CELL);
            c->len = 0;
            c->n_blanks = 0;
            c->data = nullptr;
        }
    }
}

// Gives back the strings of rows start to start + n - 1 after a failed read into an existing
// block. Only the string storage kind keeps bytes outside its cells, so other columns are passed
// over. Each cell in the range must be either filled or emptied by then.
void
bdta3_unpack_release_rows(xqenv* env, rt_memobj* m, bdta3* b, uint16_t n_cols, uint32_t start,
                          uint32_t n)
{
    for (uint16_t i = 0; i < n_cols && i < b->n_cols; i++) {
        bdta3_coldata* d = b->cols[i].data;
        if (d == nullptr || d->funs != &g_coldata_funs[2]) {
            continue;
        }
        for (uint32_t r = start; r < start + n; r++) {
            bdta3_col_space_free(env, m, d, r);
        }
    }
}

/* ---------------------------------------------------------------- value readers */

int32_t
bdta3_unpack_col_str(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t first, uint32_t n,
                     const uint8_t* body, uint32_t body_len, uint32_t* pos)
{
    return read_strings(col, first, n, body, body_len, pos,
                        [&](uint32_t r, const char* bytes, uint32_t len, uint32_t blanks) {
                            // The casts cannot turn negative, since str_head has limited blanks +
                            // len to INT32_MAX.
                            return bdta3_col_assign_str_for_unpack(env, m, col, r, bytes,
                                                                   (int32_t)len, (int32_t)blanks);
                        });
}

int32_t
bdta3_unpack_col_bin(xqenv* env, rt_memobj* m, bdta3_col* col, uint32_t first, uint32_t n,
                     const uint8_t* body, uint32_t body_len, uint32_t* pos)
{
    return read_strings(col, first, n, body, body_len, pos,
                        [&](uint32_t r, const char* bytes, uint32_t len, uint32_t) {
                            // The wire format carries a blank count for binary values too; it is
                            // read past and not stored.
                            return bdta3_col_assign_bin_for_unpack(env, m, col, r, bytes, len);
                        });
}

// Reads the values of column i into rows first to first + n - 1. The state bytes and all_not_null
// must already be set, because they decide which rows have bytes in the body. On success *pos
// stands at the start of the next column's data.
int32_t
bdta3_unpack_col(xqenv* env, rt_memobj* m, bdta3* b, uint16_t i, uint32_t first, uint32_t n,
                 const uint8_t* body, uint32_t body_len, uint32_t* pos, int32_t extended)
{
    bdta3_col* col = &b->cols[i];
    uint16_t t = (uint16_t)b->types[i];
    // A column without a value array reads nothing and leaves *pos where it is.
    if (col->data->values == nullptr) {
        return 0;
    }
    switch (t) {
    case 0:
    case 1:
    case 2:
    case 12:
    case 17:
    case 18:
    case 19: {
        // In this group the codes from 12 up are the binary and LOB types, whose trailing 0x20
        // bytes must survive; 0, 1 and 2 are text.
        bool bin = t >= 12;
        int32_t rc = bin ? bdta3_unpack_col_bin(env, m, col, first, n, body, body_len, pos)
                         : bdta3_unpack_col_str(env, m, col, first, n, body, body_len, pos);
        // Bad package data is only returned here, and the plain readers below push it themselves.
        // Other errors, such as a failed store, are also recorded with the name of the column
        // reader.
        if (rc < 0 && rc != kBad) {
            xqerr_stk_push(env, rc, bin ? "bdta3_unpack_col_bin" : "bdta3_unpack_col_str", 5);
            xqerr_stk_push(env, rc, "bdta3_unpack_col", 5);
        }
        return rc;
    }
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
    case 29:
    case 10:
        // The cells of these types are the same 4 bytes as on the wire, so whole runs can be
        // copied.
        return read_fixed_runs(col, first, n, body, body_len, pos, 4);
    case 8:
    case 11:
        return read_fixed_runs(col, first, n, body, body_len, pos, 8);
    case 9:
    case 24:
    case 25:
        if (!extended) {
            // The plain layout has 28 bytes per decimal: sign, digit count, scale, a 2-byte
            // weight, the length at offset 5 and 22 value bytes from offset 6. The cell takes 30
            // bytes, so the fields are moved one by one.
            return read_fixed(col, first, n, body, body_len, pos, 28,
                              [&](uint32_t r, const uint8_t* s) {
                                  uint8_t len = s[5];
                                  // The length comes from the package and later tells how much of
                                  // value is in use, so it is limited here. Zero is accepted only
                                  // for a row that is present without being a value.
                                  if (len > XDEC_MAX_NREC_LEN || (len == 0 && value_row(col, r))) {
                                      return kBad;
                                  }
                                  xdec x;
                                  // Clears the bytes that no field assignment reaches, so that the
                                  // cell does not receive leftovers from the stack.
                                  memset(&x, 0, sizeof x);
                                  x.sign = s[0];
                                  x.ndigits = s[1];
                                  x.rscale = s[2];
                                  x.weight = (int16_t)cpu_read_2bytes(s + 3);
                                  x.len = len;
                                  memcpy(x.value, s + 6, 22);
                                  memcpy(cell(col, r, 30), &x, 30);
                                  return 0;
                              });
        }
        // In the extended layout each decimal has its own length, so the bounds have to be checked
        // row by row and not once for the column.
        for (uint32_t r = first; r < first + n; r++) {
            if (!present(col, r)) {
                continue;
            }
            if (body_len - *pos < 4) {
                return kBad;
            }
            uint32_t len = cpu_read_4bytes(body + *pos);
            // The first four bytes are known to be there, so the subtraction cannot wrap. The
            // upper limit is tested before the length is narrowed to uint16_t below.
            if (len > XDEC_MAX_NREC_LEN || len > body_len - *pos - 4 ||
                (len == 0 && value_row(col, r))) {
                return kBad;
            }
            xdec x;
            memset(&x, 0, sizeof x);
            if (len == 0) {
                // A present row that is not a value may have length 0; its cell is still given a
                // well-formed zero.
                xdec_fill_zero(&x);
            } else {
                xdec_move_from_nrec(env, &x, body + *pos + 4, (uint16_t)len);
            }
            memcpy(cell(col, r, 30), &x, 30);
            *pos += 4 + len;
        }
        return 0;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
        // The wire form of these time types differs from the cell form in layout, so each value is
        // converted and *pos moves by XQTIME_ORG_SIZE while the cells are XQTIME_SIZE apart.
        return read_fixed(col, first, n, body, body_len, pos, XQTIME_ORG_SIZE,
                          [&](uint32_t r, const uint8_t* s) {
                              xqtime v;
                              xqtime_from_org_fmt(s, &v);
                              memcpy(cell(col, r, XQTIME_SIZE), &v, XQTIME_SIZE);
                              return 0;
                          });
    case 26:
    case 27:
        // Types 26 and 27 travel in the cell form already and need no conversion.
        return read_fixed_runs(col, first, n, body, body_len, pos, XQTIME_SIZE);
    case 20:
        return read_fixed(col, first, n, body, body_len, pos, 12,
                          [&](uint32_t r, const uint8_t* s) {
                              ivym v = xq_interval_ym_read_from_rec(s);
                              memcpy(cell(col, r, 12), &v, 12);
                              return 0;
                          });
    case 21:
        return read_fixed(col, first, n, body, body_len, pos, 24,
                          [&](uint32_t r, const uint8_t* s) {
                              ivdt v;
                              if (extended) {
                                  v = xq_interval_dt_read_from_rec(s);
                              } else {
                                  // The plain layout holds six 4-byte fields in the order day,
                                  // fraction, hour, minute, qua, second. Assigning them by name
                                  // keeps the reader independent of the member order in ivdt.
                                  v.day = (int32_t)cpu_read_4bytes(s);
                                  v.fraction = (int32_t)cpu_read_4bytes(s + 4);
                                  v.hour = (int32_t)cpu_read_4bytes(s + 8);
                                  v.minute = (int32_t)cpu_read_4bytes(s + 12);
                                  v.qua = (int32_t)cpu_read_4bytes(s + 16);
                                  v.second = (int32_t)cpu_read_4bytes(s + 20);
                              }
                              memcpy(cell(col, r, 24), &v, 24);
                              return 0;
                          });
    case 28:
        return read_fixed(col, first, n, body, body_len, pos, XQRD_BIN_LEN,
                          [&](uint32_t r, const uint8_t* s) {
                              xqrd rd;
                              memset(&rd, 0, sizeof rd);
                              // Row ids are stored with the high byte first, unlike the other
                              // types: 2 bytes of node, 4 of table id at offset 2 and a 6-byte row
                              // number at offset 6.
                              rd.node = cpu_read_2bytes_bEndian(s);
                              rd.table_id = cpu_read_4bytes_bEndian(s + 2);
                              rd.row = cpu_read_rowid_bEndian(s + 6);
                              /* The undefined row id keeps all 64 bits set. */
                              if (rd.node == 0xFFFF && rd.table_id == 0xFFFFFFFFu &&
                                  rd.row == 0xFFFFFFFFFFFFull) {
                                  rd.row = UINT64_MAX;
                              }
                              memcpy(cell(col, r, 16), &rd, 16);
                              return 0;
                          });
    case 52:
        // Six bytes on the wire and in the cell, moved as a 4-byte and a 2-byte part.
        return read_fixed(col, first, n, body, body_len, pos, 6, [&](uint32_t r, const uint8_t* s) {
            uint8_t* c = cell(col, r, 6);
            cpu_write_4bytes(c, cpu_read_4bytes(s));
            cpu_write_2bytes(c + 4, cpu_read_2bytes(s + 4));
            return 0;
        });
    case 53:
        return read_fixed(col, first, n, body, body_len, pos, 24,
                          [&](uint32_t r, const uint8_t* s) {
                              // The cell is wider than the wire form, 32 bytes against 24, and has
                              // gaps. The 2 bytes at wire offset 18 go to cell offset 24, while
                              // the 4 bytes at 20 stay at 20. Clearing the cell first gives the
                              // gaps a fixed content.
                              uint8_t* c = cell(col, r, 32);
                              memset(c, 0, 32);
                              cpu_write_lint64(c, cpu_read_lint64(s));
                              cpu_write_lint64(c + 8, cpu_read_lint64(s + 8));
                              cpu_write_2bytes(c + 16, cpu_read_2bytes(s + 16));
                              cpu_write_2bytes(c + 24, cpu_read_2bytes(s + 18));
                              cpu_write_4bytes(c + 20, cpu_read_4bytes(s + 20));
                              return 0;
                          });
    default:
        // Other type codes take no bytes from the body, so the next column is read from the same
        // position.
        return 0;
    }
}

/* ---------------------------------------------------------------- readers */

namespace {

/* Type codes of the package: C u16 codes (the offset table of the extended layout
 * skipped). */
int32_t
read_types(xqenv* env, rt_memobj* m, const uint8_t* body, uint32_t body_len, uint32_t* pos,
           uint16_t c, int32_t extended, uint16_t* fixed, uint16_t** types)
{
    // The extended layout has 4 more bytes per column behind the codes. For 3 columns that makes 3
    // * (2 + 4) = 18 bytes, of which the first 6 are the codes.
    return bdta3_unpack_types(env, m, body, body_len, pos, c, 2, extended ? 4u : 0u, fixed, types);
}

/* The all-not-null word and the state bytes of one plain column into rows first ..;
 * *word receives the word as 0 or 1. */
int32_t
read_word_states(const uint8_t* body, uint32_t body_len, uint32_t* pos, bdta3_col* col,
                 uint32_t first, uint32_t n, uint32_t* word)
{
    if (body_len - *pos < 4) {
        return kBad;
    }
    *word = cpu_read_4bytes(body + *pos) != 0 ? 1 : 0;
    *pos += 4;
    // State bytes follow in the body only when the word is 0.
    if (*word == 0) {
        return bdta3_unpack_states(body, body_len, pos, col, first, n);
    }
    // The states are written although the word alone would do for this package: once another
    // package with NULLs clears all_not_null, readers depend on the state bytes of these rows.
    memset(col->data->states + first, DOP_STATE_VALUE, n);
    return 0;
}

}  // namespace

// Builds a new block from a package, or returns null. A null result is an error only if *code is
// negative. The caller owns the returned block.
bdta3*
bdta3_unpack_low(xqenv* env, rt_memobj* m, const uint8_t* pkg, uint32_t capacity, int32_t extended,
                 int32_t* code)
{
    int32_t dummy;
    if (code == nullptr) {
        code = &dummy;
    }
    *code = 0;
    bdta3_pkg_head h;
    int32_t rc = bdta3_pkg_head_read(pkg, &h);
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_unpack_low", 5);
        *code = rc;
        return nullptr;
    }
    // Packages in auto mode have a different body and are handed over before the plain layout is
    // assumed.
    if ((h.flags & BDTA3_PKG_AUTO) != 0) {
        return bdta3_unpack_auto_mode(env, m, pkg, capacity, code, nullptr);
    }
    // A capacity of 0 asks for columns that just hold the package's rows.
    uint32_t cap = capacity != 0 ? capacity : h.n_rows;
    // An empty package gives null with *code still 0, so callers must look at *code to tell it
    // from a failure.
    if (h.n_rows == 0) {
        return nullptr;
    }
    // More rows than the caller can take would be dropped without a word.
    if (h.n_rows > cap || h.n_rows > BDTA3_PKG_MAX_ROWS) {
        xqerr_stk_push(env, kBad, "bdta3_unpack_low", 5);
        *code = kBad;
        return nullptr;
    }
    uint8_t* inflated = nullptr;
    if ((h.flags & BDTA3_PKG_COMPRESSED) != 0) {
        inflated = (uint8_t*)bdta3_unpack_alloc(env, m, h.org_len);
        rc = inflated == nullptr ? kNoMem : 0;
    }
    const uint8_t* body = nullptr;
    uint32_t body_len = 0, pos = 0;
    uint16_t fixed[kFixedTypes];
    uint16_t* types = nullptr;
    bdta3* b = nullptr;
    // From here each step runs only if the ones before it succeeded, so that all paths meet at the
    // release code below.
    if (rc == 0) {
        rc = bdta3_pkg_body(pkg, &h, inflated, &body, &body_len);
    }
    if (rc == 0) {
        rc = read_types(env, m, body, body_len, &pos, h.n_cols, extended, fixed, &types);
    }
    if (rc == 0) {
        b = bdta3_create_ex(env, m, h.n_cols, types, __FILE__, __LINE__);
        if (b == nullptr) {
            rc = kNoMem;
        }
    }
    if (rc == 0) {
        b->n_rows = h.n_rows;
        // The body holds the columns one after another, each as its word, its states if any, and
        // its values. They can only be read in this order, since nothing tells where a later
        // column starts.
        for (uint16_t i = 0; i < h.n_cols && rc == 0; i++) {
            bdta3_col* col = &b->cols[i];
            rc = bdta3_col_data_create_low(env, m, col, types[i], cap);
            uint32_t word = 0;
            if (rc == 0) {
                rc = read_word_states(body, body_len, &pos, col, 0, h.n_rows, &word);
            }
            if (rc == 0) {
                // Must be set before the values are read, because present() consults it; a store
                // that fails later may clear it again.
                col->all_not_null = word;
                rc = bdta3_unpack_col(env, m, b, i, 0, h.n_rows, body, body_len, &pos, extended);
            }
        }
    }
    // The block does not need the inflated body any more: strings were copied into column space
    // and fixed-width values into the cells.
    bdta3_pkg_free(env, m, inflated);
    // The fixed array lives on this function's stack and must not be handed to the allocator.
    if (types != fixed) {
        bdta3_pkg_free(env, m, types);
    }
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_unpack_low", 5);
        bdta3_free2(env, m, b);
        *code = rc;
        return nullptr;
    }
    return b;
}

bdta3*
bdta3_unpack(xqenv* env, rt_memobj* m, const uint8_t* pkg, uint32_t capacity, int32_t* code,
             bdta3_pkg_ctx* ctx)
{
    // A null pkg passes on to bdta3_unpack_low, whose header check refuses it. ctx matters to auto
    // mode only.
    if (pkg != nullptr && (pkg[14] & BDTA3_PKG_AUTO) != 0) {
        return bdta3_unpack_auto_mode(env, m, pkg, capacity, code, ctx);
    }
    return bdta3_unpack_low(env, m, pkg, capacity, 0, code);
}

/* Checks b against a package of n rows at start: -9523, -9505 or -838. */
int32_t
bdta3_unpack_check_target(const bdta3* b, const bdta3_pkg_head* h, uint32_t start,
                          uint32_t capacity)
{
    if (b == nullptr) {
        return kBad;
    }
    // Tested before the loop below, which compares the package with the block column by column.
    if (h->n_cols != b->n_cols) {
        return BDTA3_PKG_ERR_NCOLS;
    }
    // Added in 64 bits: start 0xFFFFFFF0 plus 32 rows would wrap to 16 in 32 bits and pass.
    if ((uint64_t)start + h->n_rows > capacity) {
        return BDTA3_PKG_ERR_SIZE;
    }
    if (h->n_rows > BDTA3_PKG_MAX_ROWS) {
        return kBad;
    }
    /* The rows have to fit the columns really there, whatever the caller said. */
    for (uint16_t i = 0; i < b->n_cols; i++) {
        const bdta3_col* col = &b->cols[i];
        if (col->data == nullptr || (uint64_t)start + h->n_rows > col->data->capacity) {
            return kBad;
        }
        if (col->data->funs != nullptr &&
            !bdta3_col_datatype_is_valid(col, (uint16_t)b->types[i])) {
            return kBad;
        }
    }
    return 0;
}

// Reads a package into rows start onwards of an existing block, whose columns must already have
// room for them. The block's row count rises only after every column has been read; on failure,
// strings stored so far are released. reserved is passed on to auto mode and not used otherwise.
int32_t
bdta3_unpack_with_bdta_low(xqenv* env, rt_memobj* m, bdta3* b, const uint8_t* pkg, uint32_t start,
                           uint32_t reserved, uint32_t capacity, int32_t extended)
{
    bdta3_pkg_head h;
    int32_t rc = bdta3_pkg_head_read(pkg, &h);
    if (rc == 0 && (h.flags & BDTA3_PKG_AUTO) != 0) {
        return bdta3_unpack_with_bdta_auto_mode(env, m, b, pkg, start, reserved, capacity, nullptr);
    }
    // The target is checked before memory is taken or a row is touched, so a refusal at this point
    // leaves the block unchanged.
    if (rc == 0) {
        rc = bdta3_unpack_check_target(b, &h, start, capacity);
    }
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_unpack_with_bdta_low", 5);
        return rc;
    }
    uint8_t* inflated = nullptr;
    if ((h.flags & BDTA3_PKG_COMPRESSED) != 0) {
        inflated = (uint8_t*)bdta3_unpack_alloc(env, m, h.org_len);
        if (inflated == nullptr) {
            return kNoMem;
        }
    }
    const uint8_t* body = nullptr;
    uint32_t body_len = 0, pos = 0;
    uint16_t fixed[kFixedTypes];
    uint16_t* types = nullptr;
    rc = bdta3_pkg_body(pkg, &h, inflated, &body, &body_len);
    if (rc == 0) {
        rc = read_types(env, m, body, body_len, &pos, h.n_cols, extended, fixed, &types);
        if (rc == kNoMem) {
            bdta3_pkg_free(env, m, inflated);
            return rc;
        }
    }
    if (rc == 0) {
        // Comes before the value loop because bdta3_unpack_col goes by the block's type codes,
        // which have to match the bytes in this package.
        rc = bdta3_unpack_adopt_types(b, types, h.n_cols);
    }
    if (rc == 0) {
        uint16_t i = 0;
        for (; i < h.n_cols && rc == 0; i++) {
            bdta3_col* col = &b->cols[i];
            uint32_t word = 0;
            rc = read_word_states(body, body_len, &pos, col, start, h.n_rows, &word);
            if (rc == 0) {
                // The flag covers the whole column, so a package may clear it but not set it:
                // earlier rows may hold NULLs. If it was 0 and word is 1, the new rows are still
                // found, because their state bytes were set to DOP_STATE_VALUE.
                col->all_not_null &= word;
                rc =
                    bdta3_unpack_col(env, m, b, i, start, h.n_rows, body, body_len, &pos, extended);
            } else {
                // The column failed before its values were read, so its cells in this range still
                // have their old content. They are emptied because the release below includes this
                // column.
                bdta3_unpack_drop_rows(col, start, start + h.n_rows);
            }
        }
        if (rc < 0) {
            // i has already been raised past the failing column, so that column's rows are
            // released together with those of the columns before it.
            bdta3_unpack_release_rows(env, m, b, i, start, h.n_rows);
        }
    }
    bdta3_pkg_free(env, m, inflated);
    // types stays null if the body could not be opened or was too short for the codes.
    if (types != nullptr && types != fixed) {
        bdta3_pkg_free(env, m, types);
    }
    if (rc < 0) {
        xqerr_stk_push(env, rc, "bdta3_unpack_with_bdta_low", 5);
        return rc;
    }
    // The field named flags is raised by the same number of rows as n_rows, and both only after
    // complete success.
    b->flags += (int32_t)h.n_rows;
    b->n_rows += h.n_rows;
    return 0;
}

int32_t
bdta3_unpack_with_bdta(xqenv* env, rt_memobj* m, bdta3* b, const uint8_t* pkg, uint32_t start,
                       uint32_t reserved, uint32_t capacity, bdta3_pkg_ctx* ctx)
{
    // Auto mode is picked out here because only this path can pass ctx on;
    // bdta3_unpack_with_bdta_low would call the same reader without one.
    if (pkg != nullptr && (pkg[14] & BDTA3_PKG_AUTO) != 0) {
        return bdta3_unpack_with_bdta_auto_mode(env, m, b, pkg, start, reserved, capacity, ctx);
    }
    return bdta3_unpack_with_bdta_low(env, m, b, pkg, start, reserved, capacity, 0);
}
