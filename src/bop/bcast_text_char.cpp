/* Casts from character text into CHAR, varchar2 and VARCHAR columns. */
#include <string.h>

#include "bcast_frame.h"
#include "xq/mbs.h"
#include "xq/ntype.h"
#include "xq/ucvt.h"

namespace {

/* Encoding of the whole-character search of the explicit cuts by bytes; codes other
 * than 0, 1 and 2 name no encoding and cut at a byte. */
pg_encoding
bcast_cut_encoding()
{
    // Maps the charset code of the shared settings. The casts call this once before their row
    // loop, so one batch is cut under one encoding.
    switch (global_bcast_var.charset) {
    case 0:
        return PG_GB18030;
    case 1:
        return PG_UTF8;
    case 2:
        return PG_EUC_KR;
    default:
        // bcast_whole_prefix takes 0 as no encoding and then cuts at the byte limit.
        return 0;
    }
}

/* Bytes of the longest run of whole characters within the first limit bytes. */
uint32_t
bcast_whole_prefix(pg_encoding enc, const char* text, uint32_t n, int64_t limit)
{
    // Clamps the limit to the range 0 to n, so a negative limit gives an empty prefix and a large
    // one never reads past the text.
    uint32_t lim = limit <= 0 ? 0 : (limit < n ? (uint32_t)limit : n);
    if (enc == 0 || lim == 0) {
        return lim;
    }
    uint32_t chars = 0, bytes = 0;
    // With UTF-8 and a limit of 2, the 3-byte text aé keeps only the 1 byte of a, because é would
    // be split. Only the byte count is used.
    xq_get_valid_chars(text, lim, enc, &chars, &bytes);
    return bytes;
}

/* Moves the trailing blanks of text[0..*n) into *b. */
void
bcast_blanks_out(const char* text, int32_t* n, int32_t* b)
{
    // The count is added to *b, so callers set it first. For text "ab  " with *n 4 and *b 0 the
    // result is 2 and 2; a text of blanks alone ends with *n 0.
    int32_t k = *n;
    while (k > 0 && text[k - 1] == ' ') {
        k--;
    }
    *b += *n - k;
    *n = k;
}

// Negative lengths count as empty, which keeps the later casts to unsigned in range.
int32_t
bcast_cell_len(const bdta3_colstr* c)
{
    return c->len > 0 ? c->len : 0;
}

int32_t
bcast_cell_blanks(const bdta3_colstr* c)
{
    return c->n_blanks > 0 ? c->n_blanks : 0;
}

}  // namespace

// Copies each row with the column's copy function and then adjusts only its blank count. The
// character data is never cut, so a longer text is an error.
extern "C" int32_t
bcast_varchar_to_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                      uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env,
                 "bcast_varchar_to_char",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_AFTER,
                 BCAST_STATES_COPY};
    const bdta3_colstr* sc = bcast_cells(src);
    bdta3_colstr* dc = bcast_cells(dst);
    bdta3_cpy_fn cpy = src->data->funs != nullptr && src->data->funs->cpy != nullptr
                           ? src->data->funs->cpy
                           : bdta3_cpy_str;
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        int32_t ln = bcast_cell_len(&sc[sr]);
        // With length 0 there is no limit and the source's own blank count is carried over
        // unchanged.
        int32_t blanks = sc[sr].n_blanks;
        if (len != 0) {
            // Only the data length is compared. Counted blanks never make a value too long: "ab"
            // with 10 blanks fits length 5 and ends with 3.
            if (ln > len) {
                return BCAST_ERR_STR_TRUNC;
            }
            blanks = len - ln;
        }
        /* The copy operation applies the source's selector itself. */
        int32_t rc = cpy(env, m, src, i, dst, i, nullptr, 1);
        if (rc < 0) {
            return rc;
        }
        // Written after the copy, so that the count worked out here is the one that stays in the
        // cell.
        dc[i].n_blanks = blanks;
        return 0;
    });
}

BCAST_ALIAS(bcast_char_to_char, bcast_varchar_to_char)
BCAST_ALIAS(bcast_varchar2_to_char, bcast_varchar_to_char)
BCAST_ALIAS(bcast_char_to_varchar2, bcast_varchar_to_char)
BCAST_ALIAS(bcast_varchar_to_varchar2, bcast_varchar_to_char)
BCAST_ALIAS(bcast_varchar2_to_varchar2, bcast_varchar_to_char)

extern "C" int32_t
bcast_varchar_to_char_explicit(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                               bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env,
                 "bcast_varchar_to_char_explicit",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    int32_t mode = bcast_var_get_global_compatible_mode(env);
    pg_encoding enc = bcast_cut_encoding();
    const bdta3_colstr* sc = bcast_cells(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const char* text = sc[sr].data;
        int32_t ln = bcast_cell_len(&sc[sr]);
        int32_t blanks;
        // Length 0 is no exemption here: every text with data is then cut to nothing.
        if (ln > len) {
            int32_t k = (int32_t)bcast_whole_prefix(enc, text, (uint32_t)ln, len);
            // Either the length is 0 or the first character is wider than it. In mode 2 the empty
            // result becomes NULL; in other modes it is filled with blanks.
            if (k == 0 && mode == 2) {
                return BCAST_ROW_NULL;
            }
            blanks = 0;
            bcast_blanks_out(text, &k, &blanks);
            // A cut in front of a split character leaves a gap. In UTF-8, abé is 4 bytes; for
            // length 3 only ab survives, so one blank makes up the third byte.
            if ((int64_t)k + blanks < len) {
                blanks = len - k;
            }
            ln = k;
        } else {
            blanks = len - ln;
        }
        return bcast_store_direct(env, m, dst, i, text, ln, blanks);
    });
}

extern "C" int32_t
bcast_final_varchar_to_varchar(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                               uint16_t n, uint16_t src_type, uint16_t src_len, uint16_t src_prec,
                               uint16_t dst_type, uint16_t dst_len, uint16_t dst_prec,
                               int32_t* err_arr, int16_t* err_cnt, uint16_t explicit_flag,
                               uint32_t reserved)
{
    (void)src_type, (void)src_len, (void)src_prec, (void)dst_type, (void)reserved;
    bcast_walk w{env,
                 "bcast_final_varchar_to_varchar",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    int32_t mode = bcast_var_get_global_compatible_mode(env);
    pg_encoding enc = bcast_cut_encoding();
    const bool expl = (explicit_flag & 1u) != 0;
    // Both precision words make dst_len a number of characters instead of bytes;
    // NTYPE_PREC_FIX_CLEN also asks for padding up to that number.
    const bool by_char = dst_prec == NTYPE_PREC_CLEN || dst_prec == NTYPE_PREC_FIX_CLEN;
    const bool fixed = dst_prec == NTYPE_PREC_FIX_CLEN;
    const int64_t lim = dst_len;
    // The first limit is always in bytes. For character lengths it is the converted byte size, and
    // the exact character count is checked later.
    const int64_t max_bytes = by_char ? (int64_t)ntype_length_char2byte(env, dst_len) : lim;
    const bdta3_colstr* sc = bcast_cells(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        const char* text = sc[sr].data;
        int32_t ln = bcast_cell_len(&sc[sr]);
        int32_t b = bcast_cell_blanks(&sc[sr]);
        // An implicit cast fails here unless mode 4 allows the cut; an explicit one always cuts.
        if (max_bytes != 0 && ln > max_bytes) {
            if (!expl && mode != 4) {
                return BCAST_ERR_STR_TRUNC;
            }
            /* Both cuts keep whole characters only: a plain byte cut would leave a
             * broken character at the end of the value. */
            int32_t k = (int32_t)bcast_whole_prefix(enc, text, (uint32_t)ln, max_bytes);
            if (expl && k == 0 && mode == 2) {
                return BCAST_ROW_NULL;
            }
            // The cut falls inside the data, so the source's counted blanks, which follow it, are
            // gone. The new count comes only from blanks at the end of the kept part.
            ln = k;
            b = 0;
            bcast_blanks_out(text, &ln, &b);
        }
        // Blanks past the byte limit are dropped without an error, even in an implicit cast: "ab"
        // with 5 blanks and a limit of 4 keeps 2. The data alone fits by now, so the result is
        // never negative.
        if (max_bytes != 0 && (int64_t)ln + b > max_bytes) {
            b = (int32_t)(max_bytes - ln);
        }
        // The value -1 means not counted yet, which lets the padding step below reuse a count made
        // here.
        int64_t chars = -1;
        uint32_t tail = 0;
        // A text never has more characters than bytes, so when bytes and blanks are within the
        // limit, the costly count is skipped.
        if (by_char && lim != 0 && (int64_t)ln + b > lim) {
            chars = xq_mbstrlen_end(text, (uint32_t)ln, &tail);
            if (chars + tail + b > lim) {
                if (!expl) {
                    return BCAST_ERR_STR_TRUNC;
                }
                // Enough whole characters exist, so the first lim of them are kept. chars stays at
                // or above lim, which also keeps the padding step from adding anything.
                if (chars >= lim) {
                    ln = (int32_t)xq_mbget_bytelen(text, (uint32_t)ln, (int32_t)lim);
                    b = 0;
                    bcast_blanks_out(text, &ln, &b);
                } else {
                    /* Fewer than L characters pushed past L by blanks (or a broken
                     * tail): keep the characters and cut what follows them. */
                    int64_t room = lim - chars;
                    // With limit 5, 3 whole characters and a broken tail of 3 bytes, room is 2:
                    // the 3 characters and 2 tail bytes stay, without blanks. With a tail of 1
                    // byte the data stays whole and 1 blank fills the rest.
                    if ((int64_t)tail > room) {
                        ln = (int32_t)(xq_mbget_bytelen(text, (uint32_t)ln, (int32_t)chars) + room);
                    }
                    int64_t left = room - ((int64_t)tail > room ? room : (int64_t)tail);
                    b = (int32_t)left;
                }
            }
        }
        if (fixed && lim != 0) {
            // Counts only when the check above was skipped; otherwise chars and tail still
            // describe the text.
            if (chars < 0) {
                chars = xq_mbstrlen_end(text, (uint32_t)ln, &tail);
            }
            /* Bytes of a broken last character count as characters of their own. */
            if (chars + tail < lim) {
                // Replaces the blank count instead of adding to it, so blanks from the source are
                // not counted twice: 2 characters with limit 5 give 3 blanks.
                b = (int32_t)(lim - chars - tail);
            }
        }
        return bcast_store_direct(env, m, dst, i, text, ln, b);
    });
}

// A CHAR source differs only in its counted blanks, which the shared body reads from the cell.
BCAST_FINAL_ALIAS(bcast_final_char_to_varchar, bcast_final_varchar_to_varchar)

static int32_t
bcast_text_to_varchar(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                      uint16_t n, int32_t* err_arr, int16_t* err_cnt, uint16_t explicit_flag)
{
    // The low half of the word is the length and the high half the precision word, so 0x0008000A
    // is length 10 with precision word 8. This differs from the decimal casts, where the high half
    // holds precision and scale.
    uint32_t word = (uint32_t)len;
    // The type codes and source words passed here are discarded by the callee; only the two halves
    // and the flag have an effect.
    return bcast_final_varchar_to_varchar(env, m, src, dst, n, 2, 0, 0, 2,
                                          (uint16_t)(word & 0xFFFFu), (uint16_t)(word >> 16),
                                          err_arr, err_cnt, explicit_flag, 0);
}

extern "C" int32_t
bcast_varchar_to_varchar(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                         bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // Flag 0 makes text beyond the limit an error, except for the byte cut under mode 4.
    return bcast_text_to_varchar(env, m, src, len, dst, n, err_arr, err_cnt, 0);
}

BCAST_ALIAS(bcast_char_to_varchar, bcast_varchar_to_varchar)
BCAST_ALIAS(bcast_varchar2_to_varchar, bcast_varchar_to_varchar)

extern "C" int32_t
bcast_varchar_to_varchar_explicit(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                                  bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // Flag 1 cuts a long text at a whole character instead of failing.
    return bcast_text_to_varchar(env, m, src, len, dst, n, err_arr, err_cnt, 1);
}
