/* Casts from character text into BINARY and VARBINARY (hexadecimal digits), BLOB and
 * TEXT, BFILE, BOOLEAN, NULL and ROWID columns. */
#include <string.h>

#include <memory>
#include <new>

#include "bcast_frame.h"
#include "bcast_text.h"
#include "xq/nbin.h"
#include "xq/nstr.h"
#include "xq/utl.h"

namespace {

// Returned directly for cells with counted blanks. Other malformed digits come back with whatever
// code the decoder gives.
#define BCAST_ERR_BAD_HEX (-6147)
// Covers both a text longer than the column and one that the BFILE check rejects.
#define BCAST_ERR_BFILE (-4556)
#define BCAST_ERR_ROWID (-2300)

/* The padding of a BINARY value is built in the target cell itself, but the
 * longest value the loader's columns hold stays the limit. */
constexpr int32_t kMaxBinaryLen = 32767;
/* The decoded value: a 32-bit length and up to 32767 bytes. */
constexpr uint32_t kHexRecLen = 4 + 32768;

// Treats a negative stored length as empty. The callers cast the result to unsigned, where a
// negative number would become a huge size.
int32_t
cell_len(const bdta3_colstr* c)
{
    return c->len > 0 ? c->len : 0;
}

// Counted blanks are trailing blanks kept as a number beside the data, so they must be asked for
// separately; the data bytes do not show them.
int32_t
cell_blanks(const bdta3_colstr* c)
{
    return c->n_blanks > 0 ? c->n_blanks : 0;
}

/* Decodes the row's hexadecimal text into rec; 0 with *k the byte count, or the
 * failing code. */
int32_t
hex_decode(const bdta3_colstr* c, uint8_t* rec, uint32_t* k)
{
    // The blanks belong to the value and are no hexadecimal digits, so a single one spoils the
    // text. They have to be checked here because the decoder sees only the data bytes.
    if (cell_blanks(c) != 0) {
        return BCAST_ERR_BAD_HEX;
    }
    const char* text = c->data;
    int32_t d = cell_len(c);
    // The prefix is optional: 0x1F drops from 4 characters to the 2 digits 1F, which make one
    // byte. The length test comes first so that a cell of 0 or 1 characters is not read past its
    // end.
    if (d >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        d -= 2;
    }
    int32_t rc = nbin_from_char_ex(text, d, rec, 0);
    if (rc < 0) {
        return rc;
    }
    uint32_t len;
    // The record starts with its 32-bit length. It is copied out with memcpy because a byte array
    // gives no alignment guarantee for a direct 32-bit read.
    memcpy(&len, rec, 4);
    *k = len;
    return 0;
}

// Body of the four hexadecimal casts. With fixed set the result is filled to the full length
// (BINARY), otherwise it keeps its own length (VARBINARY). With expl set a value that is too long
// is cut instead of refused.
int32_t
hex_to_bin_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
               bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt, bool fixed,
               bool expl)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    // The mode matters only for the empty-text rule of VARBINARY, so BINARY uses 0 and an empty
    // text never becomes NULL there.
    const int32_t mode = fixed ? 0 : bcast_var_get_global_compatible_mode(env);
    // Length 0 does not mean unlimited here: every decoded byte is then beyond the limit, to be
    // refused or cut away.
    const uint32_t lim = len > 0 ? (uint32_t)len : 0;
    // Allocated once and overwritten by each row. The nothrow form turns a lack of memory into a
    // return code instead of an exception crossing the extern "C" boundary, and the unique_ptr
    // frees the buffer on every way out.
    std::unique_ptr<uint8_t[]> rec(new (std::nothrow) uint8_t[kHexRecLen]);
    if (rec == nullptr) {
        // No row is being processed yet, so the error is pushed here directly under the name of
        // the calling cast.
        xqerr_stk_push(env, BCAST_ERR_OOM, name, XQ_SRC_TAG);
        return BCAST_ERR_OOM;
    }
    const bdta3_colstr* sc = bcast_cells(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const bdta3_colstr* c = &sc[sr];
        // Only a cell without data and without blanks counts as empty. A cell of blanks alone goes
        // on to the decoder and fails there.
        if (!fixed && cell_len(c) == 0 && cell_blanks(c) == 0 && mode == 2) {
            return BCAST_ROW_NULL;
        }
        /* Past the padding limit nothing can be stored as the column declares it. */
        if (fixed && len > kMaxBinaryLen) {
            return BCAST_ERR_STR_TRUNC;
        }
        uint32_t k = 0;
        int32_t rc = hex_decode(c, rec.get(), &k);
        if (rc < 0) {
            return rc;
        }
        // For 0x010203 and length 2, k is 3: the implicit cast fails and the explicit one keeps
        // the bytes 01 02.
        if (k > lim) {
            if (!expl) {
                return BCAST_ERR_STR_TRUNC;
            }
            k = lim;
        }
        const char* bytes = (const char*)rec.get() + 4;
        // After the cut k is at most lim, so a BINARY value that is not shorter than the column
        // needs no padding and is stored like a VARBINARY one.
        if (!fixed || k == lim) {
            return bdta3_col_assign_bin(env, m, dst, i, bytes, k);
        }
        // Reserves the full lim bytes in the target cell and fills them in place, which avoids a
        // second buffer. For 0xAB and length 4 the cell becomes AB 00 00 00.
        char* p = bdta3_colstr_assign_without_value(env, m, dst->data, i, (int32_t)lim, 0);
        if (p == nullptr) {
            return BCAST_ERR_OOM;
        }
        memcpy(p, bytes, k);
        // The padding is zero bytes inside the value, not counted blanks. Every reserved byte must
        // be written, because the cell was assigned without a value.
        memset(p + k, 0, lim - k);
        return 0;
    });
}

/* Boolean text under the compatible mode of the call. */
int32_t
text_to_bool_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                 uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_FAST};
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    const bdta3_colstr* sc = bcast_cells(src);
    int32_t* out = bcast_vals<int32_t>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const bdta3_colstr* c = &sc[sr];
        // Data length and blank count are passed separately, since the blanks are not present in
        // c->data.
        int v = utl_string_to_bool(mode, c->data, (uint32_t)cell_len(c), cell_blanks(c), nullptr);
        // Only 0 and 1 are results; everything else is a failed conversion and leaves out[i]
        // unwritten.
        if (v != 0 && v != 1) {
            return BCAST_ERR_CAST_STR;
        }
        out[i] = v;
        return 0;
    });
}

}  // namespace

/* ---------------------------------------------------------------- binary */

extern "C" int32_t
bcast_hex_varchar_to_binary(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                            bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // The two flags are fixed, then expl. Here the value is padded to the length and a longer one
    // is refused.
    return hex_to_bin_low("bcast_hex_varchar_to_binary", env, m, src, len, dst, n, err_arr, err_cnt,
                          true, false);
}

extern "C" int32_t
bcast_hex_varchar_to_binary_explicit(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                                     bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // Pads like the implicit cast, but cuts a longer value down to the length.
    return hex_to_bin_low("bcast_hex_varchar_to_binary_explicit", env, m, src, len, dst, n, err_arr,
                          err_cnt, true, true);
}

extern "C" int32_t
bcast_hex_varchar_to_varbinary(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                               bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // Keeps the decoded length as it is and refuses a longer value.
    return hex_to_bin_low("bcast_hex_varchar_to_varbinary", env, m, src, len, dst, n, err_arr,
                          err_cnt, false, false);
}

extern "C" int32_t
bcast_hex_varchar_to_varbinary_explicit(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                                        bdta3_col* dst, uint16_t n, int32_t* err_arr,
                                        int16_t* err_cnt)
{
    // Keeps shorter values unpadded and cuts longer ones to the length.
    return hex_to_bin_low("bcast_hex_varchar_to_varbinary_explicit", env, m, src, len, dst, n,
                          err_arr, err_cnt, false, true);
}

// The casts without hex in their name lead to the same bodies, so plain text is read as
// hexadecimal digits as well and is never copied byte for byte.
BCAST_ALIAS(bcast_varchar_to_binary, bcast_hex_varchar_to_binary)
BCAST_ALIAS(bcast_char_to_binary, bcast_varchar_to_binary)
BCAST_ALIAS(bcast_varchar2_to_binary, bcast_varchar_to_binary)
BCAST_ALIAS(bcast_hex_char_to_binary, bcast_hex_varchar_to_binary)
BCAST_ALIAS(bcast_varchar_to_varbinary, bcast_hex_varchar_to_varbinary)
BCAST_ALIAS(bcast_char_to_varbinary, bcast_varchar_to_varbinary)
BCAST_ALIAS(bcast_varchar2_to_varbinary, bcast_varchar_to_varbinary)
BCAST_ALIAS(bcast_hex_char_to_varbinary, bcast_hex_varchar_to_varbinary)

/* ---------------------------------------------------------------- LOB */

extern "C" int32_t
bcast_varchar_to_blob(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                      int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env,
                 "bcast_varchar_to_blob",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const bdta3_colstr* sc = bcast_cells(src);
    // One working value serves all rows. Its data pointer must be aimed at its own inline buffer
    // before the builder first uses it.
    nstr v{};
    v.data = v.buf;
    int32_t rc = bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const bdta3_colstr* c = &sc[sr];
        /* The builder appends the blanks itself, so no value is too long for a
         * working buffer. */
        int32_t r = nblob_assign_const_with_blank_fl(env, m, &v, c->data, (uint32_t)cell_len(c),
                                                     (uint32_t)cell_blanks(c), __FILE__, __LINE__);
        if (r < 0) {
            return r;
        }
        // The store's code is kept while the working value is cleared, so the value is given back
        // whether or not the store succeeded, and the next row starts empty.
        r = bdta3_col_assign_bin(env, m, dst, i, nstr_get_bytes(&v), v.len);
        nstr_clear(env, m, &v);
        return r;
    });
    // Needed for a row whose builder call failed: it leaves the loop before the clear inside it.
    nstr_clear(env, m, &v);
    return rc;
}

// TEXT shares the body because the bytes are stored unchanged for both targets.
BCAST_ALIAS_NOLEN(bcast_varchar_to_text, bcast_varchar_to_blob)

/* ---------------------------------------------------------------- BFILE */

extern "C" int32_t
bcast_varchar_to_bfile(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                       uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env,
                 "bcast_varchar_to_bfile",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const bdta3_colstr* sc = bcast_cells(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const bdta3_colstr* c = &sc[sr];
        uint32_t k = (uint32_t)cell_len(c);
        // Compared in 64 bits, so a negative len stays below every length instead of wrapping to a
        // large unsigned number. Length 0 allows only an empty text.
        if ((int64_t)k > (int64_t)len) {
            return BCAST_ERR_BFILE;
        }
        int32_t is_null = 0;
        // k goes in by address, and its value after the call is the length stored below, so the
        // check must run before the store.
        if (utl_is_valid_bfile_str(c->data, &k, &is_null) == 0) {
            return BCAST_ERR_BFILE;
        }
        if (is_null != 0) {
            return BCAST_ROW_NULL;
        }
        return bcast_store_direct(env, m, dst, i, c->data, (int32_t)k, 0);
    });
}

/* ---------------------------------------------------------------- BOOLEAN */

BCAST_NAMED_NOLEN(bcast_varchar_to_boolean, text_to_bool_low)
BCAST_NAMED_NOLEN(bcast_char_to_boolean, text_to_bool_low)

/* ---------------------------------------------------------------- NULL */

extern "C" int32_t
bcast_varchar_to_null(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                      int32_t* err_arr, int16_t* err_cnt)
{
    (void)env, (void)m, (void)src, (void)err_arr, (void)err_cnt;
    // The source is never read, so a text of any content passes. As in the other casts to NULL,
    // only the state bytes are written.
    if (n != 0) {
        memset(dst->data->states, 0, n);
    }
    dst->all_not_null = 0;
    return 0;
}

BCAST_ALIAS_NOLEN(bcast_char_to_null, bcast_varchar_to_null)
BCAST_ALIAS_NOLEN(bcast_varchar2_to_null, bcast_varchar_to_null)

/* ---------------------------------------------------------------- ROWID */

extern "C" int32_t
bcast_char_to_rowid(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                    int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    bcast_walk w{env,
                 "bcast_char_to_rowid",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const bdta3_colstr* sc = bcast_cells(src);
    xqrd* out = bcast_vals<xqrd>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const bdta3_colstr* c = &sc[sr];
        const int32_t k = cell_len(c), b = cell_blanks(c);
        // An empty cell becomes NULL in every compatible mode, unlike in the VARBINARY cast, where
        // this holds only for mode 2.
        if (k == 0 && b == 0) {
            return BCAST_ROW_NULL;
        }
        // The blanks take part in this check only; the decoder below gets just the data bytes.
        if (xqrd_base64_is_valid(c->data, (uint32_t)k, (uint32_t)b) == 0) {
            return BCAST_ERR_ROWID;
        }
        // The decoder writes straight into the output row and must yield exactly XQRD_BIN_LEN
        // bytes; a shorter or longer result is refused.
        if (xqrd_base64_to_xqrd(c->data, (uint32_t)k, &out[i]) != XQRD_BIN_LEN) {
            return BCAST_ERR_ROWID;
        }
        // Text that decodes well can still name an impossible row: table_id may be at most 65534
        // and row must fit in 48 bits. The output cell is already written by now, so the error
        // code is what rejects it.
        if (out[i].table_id >= 65535u || out[i].row > 0xFFFFFFFFFFFFull) {
            return BCAST_ERR_ROWID;
        }
        return 0;
    });
}
