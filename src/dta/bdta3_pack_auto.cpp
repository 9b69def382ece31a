/* Packages of blocks in auto mode: pack bytes, null bitmaps, value methods for
 * integer and character columns, and the compression cycle of a packing context
 * that keeps compressing only while it pays. */
#include <string.h>

#include "bdta3_pack_priv.h"
#include "xq/cpr.h"
#include "xq/cpu.h"
#include "xq/dta.h"
#include "xq/err.h"

extern "C" {
// Packages a range of block rows as type bytes, then for each column a pack byte, a null section
// and its values, either in a short method form or plain. The prepare step advances a cycle kept
// in the packing context and picks the target: the context's buffer when the body will be
// compressed, else the output just behind the header. The choosers then scan a column's states and
// values, and the section writers follow the pack byte they return. What the first places of a
// cycle learn, the compression ratio and the columns where a method worked, decides how much
// effort the later places spend. Lengths are checked before the section and method writers run,
// since those do no bounds checks themselves.
void bdat3_pack_coldata_int_optimize(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                                     uint32_t first, uint32_t n, int64_t min, uint8_t pack);
void bdat3_pack_coldata_int64_optimize(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                                       uint32_t first, uint32_t n, int64_t min, uint8_t pack);
}

namespace {

constexpr uint32_t kHead = BDTA3_PKG_HEAD_LEN;
constexpr int32_t kBad = BDTA3_PKG_ERR_BAD;
/* Places in a cycle of 256 that always compress, and the ratio that keeps it on. */
constexpr uint8_t kTrialPlaces = 3;
// At this place the mean ratio of the trial packages is judged once; the outcome holds until the
// next cycle starts.
constexpr uint8_t kDecidePlace = 4;
constexpr uint8_t kKeepRatio = 26;

// Maps a logical row to its storage row; the choosers and writers go through it, so a column with
// a row selector is packed in selected order.
inline uint32_t
phys(const bdta3_col* col, uint32_t r)
{
    return col->row_sel != nullptr ? col->row_sel[r] : r;
}

inline int32_t
int_at(const bdta3_col* col, uint32_t r)
{
    return (int32_t)cpu_read_4bytes((const uint8_t*)col->data->values + (size_t)phys(col, r) * 4);
}

inline int64_t
int64_at(const bdta3_col* col, uint32_t r)
{
    return (int64_t)cpu_read_lint64((const uint8_t*)col->data->values + (size_t)phys(col, r) * 8);
}

inline const bdta3_colstr*
str_at(const bdta3_col* col, uint32_t r)
{
    return (const bdta3_colstr*)col->data->values + phys(col, r);
}

bool
is_int_code(uint16_t t)
{
    return t == 3 || t == 5 || t == 6 || t == 7 || t == 13 || t == 29;
}

bool
is_str_code(uint16_t t)
{
    return t <= 2;
}

// Recognises the storage by its setter function, not by the type code, because int_at reads 4-byte
// cells whatever the code says.
bool
is_int_kind(const bdta3_col* col)
{
    return col->data->funs != nullptr && col->data->funs->set == bdta3_set_int;
}

bool
is_int64_kind(const bdta3_col* col)
{
    return col->data->funs != nullptr && col->data->funs->set == bdta3_set_int64;
}

// Moves bits 2-4 down to a number: a delta pack byte of 15 (12 | 3) gives 12 >> 2 = 3, the value
// the length and write functions test for.
uint32_t
method_of(uint8_t pack)
{
    return (pack & BDTA3_PACK_METHOD_MASK) >> 2;
}

}  // namespace

/* The running ratio of a compressed package: its first measurement in a cycle, then
 * the mean with the previous one, kept within 1 .. 100. */
void
bdta3_pkg_ratio_update(bdta3_pkg_ctx* ctx, uint32_t pkg_len, uint32_t body_len)
{
    // An empty body counts as 100 percent, which avoids a division by zero and speaks against
    // compressing.
    double p = body_len == 0 ? 100.0 : (double)pkg_len / (double)body_len * 100.0;
    // Zero means nothing measured yet in this cycle. Bodies of 1000 bytes stored in 300 and then
    // 200 give 30, then (20 + 30) / 2 = 25. Later packages weigh more than earlier ones.
    double r = ctx->ratio == 0 ? p : (p + ctx->ratio) / 2.0;
    if (r < 1.0) {
        r = 1.0;
    }
    if (r > 100.0) {
        r = 100.0;
    }
    // The cast drops the fraction, so a mean of 26.9 is stored as 26 and still meets the limit for
    // keeping compression on. The lower clamp of 1 keeps a real measurement from looking like the
    // unset 0.
    ctx->ratio = (uint8_t)r;
}

/* ---------------------------------------------------------------- method choosers */

template <typename V, typename Get>
static uint8_t
int_method(const bdta3_col* col, uint32_t first, uint32_t n, int64_t* min, Get get)
{
    // Zero means no method, and the column is then written plain. The row states are not looked at
    // here, so the caller has to make sure that every row holds a value.
    if (n == 0 || col->data->values == nullptr) {
        return 0;
    }
    V v0 = get(col, first);
    V lo = v0, hi = v0;
    bool equal = true, run = true;
    for (uint32_t k = 0; k < n; k++) {
        V v = get(col, first + k);
        if (v < lo) {
            lo = v;
        }
        if (v > hi) {
            hi = v;
        }
        V diff;
        // The spread is tested on each row, so a wide column ends the scan early. With a minimum
        // of 10, a maximum of 65543 is accepted and 65544 is not. The overflow check covers
        // spreads that V cannot hold, such as INT32_MIN to INT32_MAX. Runs pass the same test, so
        // one of more than 65534 rows gets no method.
        if (__builtin_sub_overflow(hi, lo, &diff) || diff > BDTA3_PKG_DELTA_RANGE) {
            return 0;
        }
        if (v != v0) {
            equal = false;
        }
        /* Wrapping, so that a run near the top of the range is only a mismatch. */
        if ((uint64_t)(int64_t)v != (uint64_t)(int64_t)v0 + k) {
            run = false;
        }
    }
    // Equal is tested before run because a single row satisfies both, and *min is set for the
    // delta method alone, since the other two are written from the first row.
    if (equal) {
        return BDTA3_PACK_METHOD_ONE;
    }
    if (run) {
        return BDTA3_PACK_METHOD_RUN;
    }
    *min = (int64_t)lo;
    return BDTA3_PACK_METHOD_DELTA;
}

uint8_t
bdta3_get_int_col_pack_method(xqenv*, const bdta3_col* col, uint32_t first, uint32_t n,
                              int64_t* min)
{
    return int_method<int32_t>(col, first, n, min, int_at);
}

uint8_t
bdta3_get_int64_col_pack_method(xqenv*, const bdta3_col* col, uint32_t first, uint32_t n,
                                int64_t* min)
{
    return int_method<int64_t>(col, first, n, min, int64_at);
}

// Compares every row with the first one. Negative lengths count as 0, and the blank count must
// match too because one pair of text and blanks will stand for all rows. Text is compared only
// when the length is above 0, so the data pointer of an empty string is not followed.
uint8_t
bdta3_get_string_col_pack_method(xqenv*, const bdta3_col* col, uint32_t first, uint32_t n)
{
    if (n == 0 || col->data->values == nullptr) {
        return 0;
    }
    const bdta3_colstr* c0 = str_at(col, first);
    int32_t len0 = c0->len > 0 ? c0->len : 0;
    for (uint32_t k = 1; k < n; k++) {
        const bdta3_colstr* c = str_at(col, first + k);
        int32_t len = c->len > 0 ? c->len : 0;
        if (len != len0 || c->n_blanks != c0->n_blanks ||
            (len > 0 && memcmp(c->data, c0->data, (size_t)len) != 0)) {
            return 0;
        }
    }
    return BDTA3_PACK_METHOD_ONE;
}

uint8_t
bdta3_get_col_not_null_info_bits(xqenv* env, const bdta3_col* col, uint16_t type, uint32_t first,
                                 uint32_t n, int64_t* min)
{
    // Two findings decide the null section: a state other than a plain value rules out omitting
    // it, and a state above that needs a full byte per row. The second ends the loop, as nothing
    // later can change the result; a NULL alone does not, since a special state may still follow.
    bool not_one = false, special = false;
    for (uint32_t k = 0; k < n; k++) {
        uint8_t st = bdta3_pkg_wire_state(col, phys(col, first + k));
        if (st != DOP_STATE_VALUE) {
            not_one = true;
            if (st > DOP_STATE_VALUE) {
                special = true;
                break;
            }
        }
    }
    uint8_t bits = !not_one ? BDTA3_PACK_NULL_NONE
                            : (special ? BDTA3_PACK_NULL_STATES : BDTA3_PACK_NULL_BITMAP);
    // Value methods are tried only when every row holds a value, so a package never combines a
    // bitmap or state bytes with a method. For example, 200 equal integers give 3 | 4 = 7, while
    // the same rows with one NULL give 2 and plain values.
    if (bits != BDTA3_PACK_NULL_NONE || n < BDTA3_PKG_METHOD_MIN_ROWS ||
        col->data->values == nullptr) {
        return bits;
    }
    *min = INT64_MAX;
    /* Readers know methods only for these codes, so the type code must agree too. */
    if (is_int_kind(col) && is_int_code(type)) {
        bits |= bdta3_get_int_col_pack_method(env, col, first, n, min);
    } else if (is_int64_kind(col) && type == 8) {
        bits |= bdta3_get_int64_col_pack_method(env, col, first, n, min);
    } else if (is_str_code(type) && col->data->funs == &g_coldata_funs[2]) {
        bits |= bdta3_get_string_col_pack_method(env, col, first, n);
    }
    return bits;
}

/* ---------------------------------------------------------------- sections */

uint32_t
bdta3_pack_colnull_len(uint8_t pack, uint32_t n)
{
    // The value for no null section has both low bits set, so bit 0 must be tested before bit 1. A
    // bitmap for 201 rows takes 26 bytes, state bytes for them take 201.
    if ((pack & 1) != 0) {
        return 0;
    }
    if ((pack & 2) != 0) {
        return (n + 7) / 8;
    }
    return n;
}

void
bdta3_pack_colnull(xqenv*, uint8_t* body, uint32_t* pos, const bdta3_col* col, uint32_t first,
                   uint32_t n, uint8_t pack)
{
    if ((pack & 1) != 0) {
        return;
    }
    if ((pack & 2) != 0) {
        uint32_t bytes = (n + 7) / 8;
        uint8_t* map = body + *pos;
        // Starts with all rows marked not NULL, which also leaves the unused bits of the last byte
        // at 1.
        memset(map, 0xFF, bytes);
        for (uint32_t k = 0; k < n; k++) {
            if (bdta3_pkg_wire_state(col, phys(col, first + k)) == DOP_STATE_NULL) {
                // Row 10 is bit 2 of byte 1, so a NULL there turns 0xFF into 0xFB.
                map[k / 8] &= (uint8_t) ~(1u << (k % 8));
            }
        }
        *pos += bytes;
        return;
    }
    bdta3_pack_col_states(body, pos, col, nullptr, first, n);
}

// Must match what bdta3_pack_coldata_optimize writes, because the caller checks room with this
// number alone. A delta column of 200 4-byte integers takes 4 + 400 = 404 bytes instead of 800;
// the equal and run methods take one value.
uint32_t
bdta3_pack_coldata_optimize_len(const bdta3_col* col, uint16_t type, uint32_t first, uint32_t n,
                                uint8_t pack)
{
    uint32_t method = method_of(pack);
    if (is_str_code(type)) {
        const bdta3_colstr* c = str_at(col, first);
        return 8 + (c->len > 0 ? (uint32_t)c->len : 0);
    }
    uint32_t w = type == 8 ? 8 : 4;
    return method == 3 ? w + 2 * n : w;
}

template <typename V, typename Get, typename Put>
static void
int_optimize(uint8_t* body, uint32_t* pos, const bdta3_col* col, uint32_t first, uint32_t n,
             int64_t min, uint8_t pack, Get get, Put put)
{
    // Equal and run columns store only the first row's value; the method in the pack byte tells a
    // reader whether to repeat it or to count up from it.
    if (method_of(pack) != 3) {
        put(body + *pos, get(col, first));
        *pos += sizeof(V);
        return;
    }
    put(body + *pos, (V)min);
    *pos += sizeof(V);
    for (uint32_t k = 0; k < n; k++) {
        // Subtracts as unsigned to stay clear of signed overflow. The chooser limited the spread
        // to 65533, so the difference fits two bytes: minimum 100 and value 350 store 250.
        uint64_t d = (uint64_t)(int64_t)get(col, first + k) - (uint64_t)min;
        cpu_write_2bytes(body + *pos, (uint32_t)d);
        *pos += 2;
    }
}

void
bdat3_pack_coldata_int_optimize(uint8_t* body, uint32_t* pos, const bdta3_col* col, uint32_t first,
                                uint32_t n, int64_t min, uint8_t pack)
{
    int_optimize<int32_t>(body, pos, col, first, n, min, pack, int_at,
                          [](uint8_t* o, int32_t v) { cpu_write_4bytes(o, (uint32_t)v); });
}

void
bdat3_pack_coldata_int64_optimize(uint8_t* body, uint32_t* pos, const bdta3_col* col,
                                  uint32_t first, uint32_t n, int64_t min, uint8_t pack)
{
    int_optimize<int64_t>(body, pos, col, first, n, min, pack, int64_at,
                          [](uint8_t* o, int64_t v) { cpu_write_lint64(o, (uint64_t)v); });
}

void
bdta3_pack_coldata_optimize(uint8_t* body, uint16_t type, uint32_t* pos, const bdta3_col* col,
                            uint32_t first, uint32_t n, int64_t min, uint8_t pack)
{
    if (is_str_code(type)) {
        const bdta3_colstr* c = str_at(col, first);
        uint32_t len = c->len > 0 ? (uint32_t)c->len : 0;
        // The blank count goes first, then the length, then the text, which is the 8 + len of the
        // length function.
        cpu_write_4bytes(body + *pos, (uint32_t)c->n_blanks);
        cpu_write_4bytes(body + *pos + 4, len);
        if (len > 0) {
            memcpy(body + *pos + 8, c->data, len);
        }
        *pos += 8 + len;
    } else if (type == 8) {
        bdat3_pack_coldata_int64_optimize(body, pos, col, first, n, min, pack);
    } else if (is_int_code(type)) {
        bdat3_pack_coldata_int_optimize(body, pos, col, first, n, min, pack);
    }
}

/* ---------------------------------------------------------------- writer */

int32_t
bdta3_package_with_buf_auto_mode_prepare(xqenv* env, rt_memobj* m, const bdta3* b,
                                         uint32_t capacity, bdta3_pkg_ctx* ctx, uint8_t* out,
                                         uint8_t** body, uint32_t* pos)
{
    ctx->pkg_count++;
    // The low byte of the counter is the place in the cycle. Package 256 has place 0, which also
    // passes the trial test, and package 257 has place 1 and starts the next cycle.
    uint8_t c = (uint8_t)ctx->pkg_count;
    uint32_t bits_len = ((uint32_t)b->n_cols + 7) / 8;
    if (ctx->col_bits == nullptr || ctx->col_bits_cap < bits_len) {
        // The new array is obtained before the old one is given back, so a failed allocation
        // leaves the context usable. It starts zeroed, and bits learned with the smaller array are
        // not carried over.
        uint8_t* nb = (uint8_t*)bdta3_pkg_alloc(env, m, bits_len == 0 ? 1 : bits_len);
        if (nb == nullptr) {
            return BDTA3_PKG_ERR_NOMEM;
        }
        bdta3_pkg_free(env, m, ctx->col_bits);
        memset(nb, 0, bits_len == 0 ? 1 : bits_len);
        ctx->col_bits = nb;
        ctx->col_bits_cap = bits_len;
    }
    // A new cycle forgets the ratio, the decision and the column bits, so data that has changed
    // its nature is measured afresh.
    if (ctx->pkg_count != 1 && c == 1) {
        ctx->ratio = 0;
        ctx->ctx_flags = 0;
        memset(ctx->col_bits, 0, ctx->col_bits_cap);
    }
    // A ratio of 0 means no trial package was compressed successfully, so it must not pass as a
    // very good one.
    if (c == kDecidePlace && ctx->ratio > 0 && ctx->ratio <= kKeepRatio) {
        ctx->ctx_flags |= 1;
    }
    bool compressing = c <= kTrialPlaces || (ctx->ctx_flags & 1) != 0;
    if (compressing && (ctx->buf == nullptr || ctx->buf_cap < capacity)) {
        uint8_t* nb = (uint8_t*)bdta3_pkg_alloc(env, m, capacity);
        if (nb == nullptr) {
            return BDTA3_PKG_ERR_NOMEM;
        }
        bdta3_pkg_free(env, m, ctx->buf);
        ctx->buf = nb;
        ctx->buf_cap = capacity;
    }
    *body = compressing ? ctx->buf : out;
    *pos = compressing ? 0 : kHead;
    return 0;
}

int32_t
bdta3_package_with_buf_auto_mode(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t first,
                                 uint32_t n, uint8_t* out, uint32_t* len, bdta3_pkg_ctx* ctx)
{
    // On entry *len is the room in out, and on success it becomes the package length; error
    // returns leave it as it was.
    if (b == nullptr || out == nullptr || len == nullptr || ctx == nullptr || *len < kHead ||
        n > BDTA3_PKG_MAX_ROWS || (uint64_t)first + n > UINT32_MAX) {
        return kBad;
    }
    uint32_t cap = *len;
    uint8_t* body = nullptr;
    uint32_t pos = 0;
    int32_t rc = bdta3_package_with_buf_auto_mode_prepare(env, m, b, cap, ctx, out, &body, &pos);
    if (rc < 0) {
        return rc;
    }
    // Read after the prepare step, which has advanced the counter.
    uint8_t place = (uint8_t)ctx->pkg_count;
    bool compressing = body != out;
    /* A compressed body that does not shrink still has to fit behind the header. */
    uint32_t body_cap = compressing ? cap - kHead : cap;
    uint16_t c = b->n_cols;
    if ((uint64_t)pos + c > body_cap) {
        return kBad;
    }
    for (uint16_t i = 0; i < c; i++) {
        body[pos + i] = (uint8_t)b->types[i];
    }
    pos += c;
    for (uint16_t i = 0; i < c; i++) {
        const bdta3_col* col = &b->cols[i];
        if (!bdta3_pkg_rows_fit(col, nullptr, first, n)) {
            return kBad;
        }
        uint16_t t = (uint16_t)b->types[i];
        int64_t min = INT64_MAX;
        // After the trial places only columns with a learned bit are scanned. The others get pack
        // byte 0: one state byte per row and plain values, with no search for a method.
        bool scan = place <= kTrialPlaces || (ctx->col_bits[i / 8] & (1u << (i % 8))) != 0;
        uint8_t pack = scan ? bdta3_get_col_not_null_info_bits(env, col, t, first, n, &min) : 0;
        if ((uint64_t)pos + 1 + bdta3_pack_colnull_len(pack, n) > body_cap) {
            return kBad;
        }
        body[pos++] = pack;
        bdta3_pack_colnull(env, body, &pos, col, first, n, pack);
        if ((pack & BDTA3_PACK_METHOD_MASK) != 0) {
            if ((uint64_t)pos + bdta3_pack_coldata_optimize_len(col, t, first, n, pack) >
                body_cap) {
                return kBad;
            }
            bdta3_pack_coldata_optimize(body, t, &pos, col, first, n, min, pack);
            ctx->col_bits[i / 8] |= (uint8_t)(1u << (i % 8));
        } else {
            rc = bdta3_pack_coldata(env, body, body_cap, &pos, b, nullptr, i, first, n, 0);
            if (rc < 0) {
                return rc;
            }
        }
    }
    if (!compressing) {
        // Here pos started behind the header, so it already counts the header's bytes and serves
        // as both lengths.
        bdta3_pkg_head_write(out, n, c, pos, pos, BDTA3_PKG_AUTO);
        *len = pos;
        return 0;
    }
    uint32_t room = cap - kHead;
    if (cpr_compress(out + kHead, &room, body, pos, nullptr) == CPR_OK) {
        uint32_t pkg_len = room + kHead;
        // The body was built from offset 0 of the context's buffer, so its recorded length
        // excludes the header, while the stored length includes it.
        bdta3_pkg_head_write(out, n, c, pkg_len, pos, BDTA3_PKG_AUTO | BDTA3_PKG_COMPRESSED);
        bdta3_pkg_ratio_update(ctx, pkg_len, pos);
        *len = pkg_len;
        return 0;
    }
    // When compression gives no result, the body is sent as it is. It fits because body_cap left
    // room for the header, and the ratio stays untouched.
    memcpy(out + kHead, body, pos);
    bdta3_pkg_head_write(out, n, c, pos + kHead, pos + kHead, BDTA3_PKG_AUTO);
    *len = pos + kHead;
    return 0;
}
