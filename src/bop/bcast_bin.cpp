/* Casts from BINARY and VARBINARY columns: into hexadecimal character text, into
 * numbers read as big-endian integers or decimal storage forms, into BINARY,
 * VARBINARY, BLOB and TEXT values and into booleans. Both sources are handled alike. */
#include <string.h>

#include <memory>
#include <new>

#include "bcast_frame.h"
#include "bcast_text.h"
#include "xq/nbin.h"
#include "xq/nstr.h"
#include "xq/ntype.h"
#include "xq/xdec.h"

namespace {

/* A value of this many bytes would need more digits than any character value holds. */
constexpr int32_t kMaxHexSource = 32768;
/* The text of the longest accepted value and its zero byte. */
constexpr uint32_t kHexBufLen = 2 * (kMaxHexSource - 1) + 1;

// A length below zero counts as an empty value. Callers cast the result to uint32_t, so without
// the clamp a length of -1 would turn into a count of 4294967295 bytes.
int32_t
cell_len(const bdta3_colstr* c)
{
    return c->len > 0 ? c->len : 0;
}

/* The call's text buffer; null after pushing -503 under name. */
std::unique_ptr<char[]>
hex_buffer(xqenv* env, const char* name)
{
    // One allocation serves the whole call: each row overwrites the text of the row before it, so
    // a row must store its text before the next one is converted. The nothrow form makes a failed
    // allocation return null, which the check below relies on.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kHexBufLen]);
    if (buf == nullptr) {
        xqerr_stk_push(env, BCAST_ERR_OOM, name, XQ_SRC_TAG);
    }
    return buf;
}

/* The hexadecimal text of the cell into buf; -6108 for a value too long for it. */
int32_t
hex_text(const bdta3_colstr* c, char* buf, int32_t* tl)
{
    const int32_t n = cell_len(c);
    // The test must come before the conversion, because buf has a fixed size of 65535 bytes. A
    // value of 32767 bytes gives 65534 digits plus the zero byte and just fits; one of 32768 bytes
    // is refused. On refusal tl is left unwritten.
    if (n >= kMaxHexSource) {
        return BCAST_ERR_STR_TRUNC;
    }
    *tl = (int32_t)nbin_to_char_ex((const uint8_t*)c->data, (uint32_t)n, buf, 0);
    return 0;
}

/* Stores a row's text; a store the string space refuses (-503) ends the whole
 * call at once, as every cast into text here does, rather than failing the row as
 * bad data. */
int32_t
store_text(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t i, const char* text, int32_t len,
           int32_t blanks)
{
    // Only -503 is turned into the end of the call; any other code goes back unchanged as the
    // result of this one row.
    int32_t rc = bdta3_col_assign_str(env, m, dst, i, text, len, blanks);
    return rc == BCAST_ERR_OOM ? bcast_end_call(rc) : rc;
}

// How a row's digits meet the target length t. Take a 3-byte value, so 6 digits, and t = 4:
// FIT_CHAR_EXPLICIT keeps the first 4 digits and the other three kinds fail the row. With t = 8,
// FIT_HEX_VARCHAR stores 6 characters and the others add 2 blanks. They also differ at t = 0:
// FIT_CHAR then has no limit and adds no blanks, while FIT_CHAR_EXPLICIT cuts everything to an
// empty text.
enum hex_fit {
    FIT_CHAR, /* padded to t, longer fails */
    FIT_CHAR_EXPLICIT, /* cut to t and padded */
    FIT_HEX_CHAR, /* longer fails, padded */
    FIT_HEX_VARCHAR, /* longer fails */
};

// Shared worker of the CHAR and hex casts that take a plain len. Each row is turned into digits in
// the call's buffer, checked against t as fit demands, and then stored with the number of blanks
// to append.
int32_t
bin_to_text_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt, hex_fit fit)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    std::unique_ptr<char[]> buf = hex_buffer(env, name);
    if (buf == nullptr) {
        return BCAST_ERR_OOM;
    }
    // A negative len acts as 0. What 0 means depends on fit, so it is not settled here.
    const int64_t t = len > 0 ? len : 0;
    const bdta3_colstr* sc = bcast_cells(src);
    // The row function reads source cell sr and writes target cell i. The two indexes are separate
    // and must not be exchanged.
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        int32_t tl = 0;
        int32_t r = hex_text(&sc[sr], buf.get(), &tl);
        if (r < 0) {
            return r;
        }
        switch (fit) {
        case FIT_CHAR:
            // The length counts digits, not source bytes: a target of 10 characters holds at most
            // 5 bytes.
            if (t != 0 && tl > t) {
                return BCAST_ERR_STR_TRUNC;
            }
            // Without the test for t = 0 the blank count would be -tl. For any other t the check
            // above ensures that t - tl is not negative.
            return store_text(env, m, dst, i, buf.get(), tl, t != 0 ? (int32_t)(t - tl) : 0);
        case FIT_CHAR_EXPLICIT:
            // The cut counts characters, so an odd t can split a byte: t = 3 keeps three of the
            // four digits of a 2-byte value.
            if (tl > t) {
                tl = (int32_t)t;
            }
            return store_text(env, m, dst, i, buf.get(), tl, (int32_t)(t - tl));
        case FIT_HEX_CHAR:
        case FIT_HEX_VARCHAR:
            /* Here the length is always a limit, so 0 admits only empty values. */
            if (tl > t) {
                return BCAST_ERR_STR_TRUNC;
            }
            return store_text(env, m, dst, i, buf.get(), tl,
                              fit == FIT_HEX_CHAR ? (int32_t)(t - tl) : 0);
        }
        // Each of the four kinds returns inside the switch; this only gives the function a result
        // on the path after it.
        return 0;
    });
}

/* ---------------------------------------------------------------- numbers */

template <class T, uint32_t W>
T
bin_int_value(uint64_t u)
{
    // The narrowing to a signed type of W bytes comes before the widening to T, so that the top
    // bit of the W-byte value becomes the sign. For W = 1, u = 0xFF gives -1; a direct cast to a
    // 32-bit T would give 255. For W = 2, 0x8000 gives -32768. At 8 bytes no narrowing is needed.
    if (W == 1) {
        return (T)(int8_t)(uint8_t)u;
    }
    if (W == 2) {
        return (T)(int16_t)(uint16_t)u;
    }
    if (W == 4) {
        return (T)(int32_t)(uint32_t)u;
    }
    return (T)u;
}

// W is the width in bytes of the SQL integer and T the type of the target cell. They differ for
// the 1-byte and 2-byte integers, which are kept in int32_t cells, so T must match the column's
// storage and W the value range.
template <class T, uint32_t W>
int32_t
bin_to_int_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
               uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const bdta3_colstr* sc = bcast_cells(src);
    T* out = bcast_vals<T>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint64_t u = 0;
        // A negative result fails the row before its target cell is written.
        int r = nbin_to_int_by_ntype_len((const uint8_t*)sc[sr].data, (uint32_t)cell_len(&sc[sr]),
                                         W, &u);
        if (r < 0) {
            return r;
        }
        out[i] = bin_int_value<T, W>(u);
        return 0;
    });
}

// The bytes are read as a 64-bit integer and the number is then converted; they are not taken as
// the bit pattern of a floating value.
template <class T>
int32_t
bin_to_floating_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src,
                    bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const bdta3_colstr* sc = bcast_cells(src);
    T* out = bcast_vals<T>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint64_t u = 0;
        int r = nbin_to_lint64((const uint8_t*)sc[sr].data, (uint32_t)cell_len(&sc[sr]), &u);
        if (r < 0) {
            return r;
        }
        // The step through int64_t gives the value its sign: a u with all 64 bits set becomes -1,
        // not about 1.8e19. A float target rounds integers that need more than 24 bits, so
        // 16777217 becomes 16777216.
        out[i] = (T)(int64_t)u;
        return 0;
    });
}

int32_t
bin_to_dec_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
               bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    // For decimals len is not a length but a packed pair: the precision in bits 8 to 15 and the
    // scale in bits 0 to 7. A len of 2562, which is 0x0A02, means precision 10 and scale 2.
    const uint8_t prec = (uint8_t)(((uint32_t)len >> 8) & 0xFFu);
    const uint8_t scale = (uint8_t)((uint32_t)len & 0xFFu);
    // The mode is read once, so all rows of a call are decoded by the same rule.
    const int32_t mode = bcast_var_get_dec_bin_cvt_mode(env);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const bdta3_colstr* sc = bcast_cells(src);
    xdec* out = bcast_vals<xdec>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const uint8_t* bytes = (const uint8_t*)sc[sr].data;
        const uint32_t k = (uint32_t)cell_len(&sc[sr]);
        // Decoding goes into a local value, so a failed row leaves no half-built decimal in the
        // target column.
        xdec x;
        int r = mode != 0 ? xdec_from_binary_new(env, bytes, k, prec, scale, &x)
                          : xdec_from_binary_old(bytes, k, prec, scale, &x);
        if (r < 0) {
            return r;
        }
        out[i] = x;
        return 0;
    });
}

/* ---------------------------------------------------------------- binary and LOB */

int32_t
bin_to_binary_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                  bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt, bool expl)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    // A stored value has exactly t bytes. With t = 4, the bytes AB CD become AB CD 00 00; a 5-byte
    // value fails, or loses its last byte when expl is set. With t = 0 only an empty value passes,
    // unless expl cuts it to nothing.
    const uint32_t t = len > 0 ? (uint32_t)len : 0;
    const bdta3_colstr* sc = bcast_cells(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint32_t k = (uint32_t)cell_len(&sc[sr]);
        if (k > t) {
            if (!expl) {
                return BCAST_ERR_STR_TRUNC;
            }
            k = t;
        }
        // Values that need no padding are stored in one step. This also takes the case of k and t
        // both 0, so below this point t is at least 1 and greater than k.
        if (k == t) {
            return bdta3_col_assign_bin(env, m, dst, i, sc[sr].data, k);
        }
        /* The zero padding is written in the target cell: no work area limits t. */
        char* p = bdta3_colstr_assign_without_value(env, m, dst->data, i, (int32_t)t, 0);
        if (p == nullptr) {
            return BCAST_ERR_OOM;
        }
        // memcpy needs valid pointers even for a count of 0, so an empty value skips it.
        if (k != 0) {
            memcpy(p, sc[sr].data, k);
        }
        memset(p + k, 0, t - k);
        return 0;
    });
}

// With hex set the target receives digits, and a value of 32768 bytes or more fails its row.
// Without it the bytes are stored unchanged and that limit does not apply.
int32_t
bin_to_lob_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
               uint16_t n, int32_t* err_arr, int16_t* err_cnt, bool hex)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    std::unique_ptr<char[]> buf;
    // Only the hexadecimal form needs the buffer, so the byte form cannot fail for lack of it.
    if (hex) {
        buf = hex_buffer(env, name);
        if (buf == nullptr) {
            return BCAST_ERR_OOM;
        }
    }
    const bdta3_colstr* sc = bcast_cells(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        if (!hex) {
            return bcast_store_lob_text(env, m, dst, i, sc[sr].data, (uint32_t)cell_len(&sc[sr]));
        }
        int32_t tl = 0;
        int32_t r = hex_text(&sc[sr], buf.get(), &tl);
        if (r < 0) {
            return r;
        }
        return bcast_store_lob_text(env, m, dst, i, buf.get(), (uint32_t)tl);
    });
}

// For n = 0 the result is true and bytes is not read, so an empty value counts as zero.
bool
all_zero(const char* bytes, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++) {
        if (bytes[k] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

/* ---------------------------------------------------------------- text */

extern "C" int32_t
bcast_varbinary_to_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                        uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    return bin_to_text_low("bcast_varbinary_to_char", env, m, src, len, dst, n, err_arr, err_cnt,
                           FIT_CHAR);
}

extern "C" int32_t
bcast_varbinary_to_char_explicit(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                                 bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    return bin_to_text_low("bcast_varbinary_to_char_explicit", env, m, src, len, dst, n, err_arr,
                           err_cnt, FIT_CHAR_EXPLICIT);
}

extern "C" int32_t
bcast_varbinary_to_hex_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                            bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    return bin_to_text_low("bcast_varbinary_to_hex_char", env, m, src, len, dst, n, err_arr,
                           err_cnt, FIT_HEX_CHAR);
}

extern "C" int32_t
bcast_varbinary_to_hex_varchar(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                               bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    return bin_to_text_low("bcast_varbinary_to_hex_varchar", env, m, src, len, dst, n, err_arr,
                           err_cnt, FIT_HEX_VARCHAR);
}

// The second name is the worker that runs. The VARCHAR2 names use the CHAR workers, so their
// results are padded with blanks up to len; bcast_binary_to_hex_varchar further down keeps the
// unpadded form.
BCAST_ALIAS(bcast_binary_to_char, bcast_varbinary_to_char)
BCAST_ALIAS(bcast_binary_to_varchar2, bcast_varbinary_to_char)
BCAST_ALIAS(bcast_varbinary_to_varchar2, bcast_varbinary_to_char)
BCAST_ALIAS(bcast_binary_to_hex_char, bcast_varbinary_to_hex_char)
BCAST_ALIAS(bcast_binary_to_hex_varchar2, bcast_varbinary_to_hex_char)
BCAST_ALIAS(bcast_varbinary_to_hex_varchar2, bcast_varbinary_to_hex_char)
BCAST_ALIAS(bcast_binary_to_hex_varchar, bcast_varbinary_to_hex_varchar)

extern "C" int32_t
bcast_final_varbinary_to_varchar(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                                 uint16_t n, uint16_t src_type, uint16_t src_len, uint16_t src_prec,
                                 uint16_t dst_type, uint16_t dst_len, uint16_t dst_prec,
                                 int32_t* err_arr, int16_t* err_cnt, uint16_t explicit_flag,
                                 uint32_t reserved)
{
    (void)src_type, (void)src_len, (void)src_prec, (void)dst_type, (void)reserved;
    const char* name = "bcast_final_varbinary_to_varchar";
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    std::unique_ptr<char[]> buf = hex_buffer(env, name);
    if (buf == nullptr) {
        return BCAST_ERR_OOM;
    }
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    // Either condition alone allows cutting. In compatible mode 4 an implicit cast also shortens
    // its text instead of failing. Only the lowest bit of explicit_flag is looked at.
    const bool cut = mode == 4 || (explicit_flag & 1u) != 0;
    const int32_t t = dst_len;
    const bdta3_colstr* sc = bcast_cells(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        int32_t tl = 0;
        int32_t r = hex_text(&sc[sr], buf.get(), &tl);
        if (r < 0) {
            return r;
        }
        // A dst_len of 0 means no limit. Otherwise 6 digits into a length of 4 fail with -6108, or
        // keep the first 4 when cut is set.
        if (t != 0 && tl > t) {
            if (!cut) {
                return BCAST_ERR_STR_TRUNC;
            }
            tl = t;
        }
        // Blanks are added only when dst_prec carries the fixed-length mark. The test tl < t also
        // covers t = 0, where t - tl would be negative.
        int32_t blanks = dst_prec == NTYPE_PREC_FIX_CLEN && tl < t ? t - tl : 0;
        return store_text(env, m, dst, i, buf.get(), tl, blanks);
    });
}

BCAST_FINAL_ALIAS(bcast_final_binary_to_varchar, bcast_final_varbinary_to_varchar)
BCAST_TO_VARCHAR(bcast_varbinary_to_varchar, bcast_final_varbinary_to_varchar, 18, 0)
BCAST_ALIAS(bcast_binary_to_varchar, bcast_varbinary_to_varchar)

extern "C" int32_t
bcast_varbinary_to_varchar_explicit(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                                    bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // Only the low 16 bits of len reach the worker, so 65546 acts as 10. The 1 near the end is
    // explicit_flag, which makes text that is too long be cut in every mode. The type numbers are
    // ignored by the worker.
    return bcast_final_varbinary_to_varchar(env, m, src, dst, n, 18, 0, 0, 2,
                                            (uint16_t)((uint32_t)len & 0xFFFFu), 0, err_arr,
                                            err_cnt, 1, 0);
}

/* ---------------------------------------------------------------- numbers */

BCAST_NAMED_NOLEN(bcast_varbinary_to_tinyint, (bin_to_int_low<int32_t, 1>))
BCAST_NAMED_NOLEN(bcast_varbinary_to_smallint, (bin_to_int_low<int32_t, 2>))
BCAST_NAMED_NOLEN(bcast_varbinary_to_int, (bin_to_int_low<int32_t, 4>))
BCAST_NAMED_NOLEN(bcast_varbinary_to_int64, (bin_to_int_low<int64_t, 8>))
BCAST_ALIAS_NOLEN(bcast_binary_to_tinyint, bcast_varbinary_to_tinyint)
BCAST_ALIAS_NOLEN(bcast_binary_to_smallint, bcast_varbinary_to_smallint)
BCAST_ALIAS_NOLEN(bcast_binary_to_int, bcast_varbinary_to_int)
BCAST_ALIAS_NOLEN(bcast_binary_to_int64, bcast_varbinary_to_int64)
BCAST_NAMED_NOLEN(bcast_binary_to_double, bin_to_floating_low<double>)
BCAST_NAMED_NOLEN(bcast_binary_to_float, bin_to_floating_low<float>)
BCAST_NAMED(bcast_varbinary_to_dec, bin_to_dec_low)
BCAST_ALIAS(bcast_binary_to_dec, bcast_varbinary_to_dec)

/* ---------------------------------------------------------------- binary and LOB */

extern "C" int32_t
bcast_varbinary_to_binary(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                          bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    return bin_to_binary_low("bcast_varbinary_to_binary", env, m, src, len, dst, n, err_arr,
                             err_cnt, false);
}

extern "C" int32_t
bcast_varbinary_to_binary_explicit(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                                   bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    return bin_to_binary_low("bcast_varbinary_to_binary_explicit", env, m, src, len, dst, n,
                             err_arr, err_cnt, true);
}

BCAST_ALIAS(bcast_binary_to_binary, bcast_varbinary_to_binary)
/* The VARCHAR rule on bytes: a value longer than the low 16 bits of len fails with
 * -6108, or is cut to them in compatible mode 4. The text worker would cut at a whole
 * character of the session's encoding and count trailing 0x20 bytes as blanks, both
 * of which change a binary value. Failures keep the text worker's name. */
extern "C" int32_t
bcast_varbinary_to_varbinary(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                             bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env,
                 "bcast_final_varchar_to_varchar",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const bool cut = bcast_var_get_global_compatible_mode(env) == 4;
    // As in the VARCHAR cast, a limit of 0 lets values of any length through.
    const int32_t lim = (int32_t)((uint32_t)len & 0xFFFFu);
    const bdta3_colstr* sc = bcast_cells(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        int32_t k = cell_len(&sc[sr]);
        if (lim != 0 && k > lim) {
            if (!cut) {
                return BCAST_ERR_STR_TRUNC;
            }
            k = lim;
        }
        // Nothing is padded: a value shorter than lim keeps its own length, and its trailing zero
        // or 0x20 bytes stay part of it.
        return bcast_store_direct(env, m, dst, i, sc[sr].data, k, 0);
    });
}

BCAST_ALIAS(bcast_binary_to_varbinary, bcast_varbinary_to_varbinary)

extern "C" int32_t
bcast_binary_to_blob(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                     int32_t* err_arr, int16_t* err_cnt)
{
    return bin_to_lob_low("bcast_binary_to_blob", env, m, src, dst, n, err_arr, err_cnt, false);
}

extern "C" int32_t
bcast_binary_to_text(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                     int32_t* err_arr, int16_t* err_cnt)
{
    return bin_to_lob_low("bcast_binary_to_text", env, m, src, dst, n, err_arr, err_cnt, true);
}

/* ---------------------------------------------------------------- boolean */

extern "C" int32_t
bcast_varbinary_is_zero(const nstr* v)
{
    // A missing or null value is reported as zero. The null test has to come before the bytes and
    // the length are read.
    if (v == nullptr || nstr_is_null(v)) {
        return 1;
    }
    return all_zero(nstr_get_bytes(v), v->len) ? 1 : 0;
}

extern "C" int32_t
bcast_varbinary_is_zero2(const bdta3_colstr* c)
{
    // Unlike the nstr form above, this one has no null test: c must point to a cell.
    return all_zero(c->data, (uint32_t)cell_len(c)) ? 1 : 0;
}

extern "C" int32_t
bcast_varbinary_to_boolean(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                           uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    bcast_walk w{env,
                 "bcast_varbinary_to_boolean",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_FAST};
    const bdta3_colstr* sc = bcast_cells(src);
    int32_t* out = bcast_vals<int32_t>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // One nonzero byte anywhere makes the result 1, whatever the length: 00 00 01 gives 1,
        // while 00 00 and an empty value give 0. No number is built, so long values cannot
        // overflow.
        out[i] = bcast_varbinary_is_zero2(&sc[sr]) != 0 ? 0 : 1;
        return 0;
    });
}
