/* The loader's own text casts: character cells that point at the source bytes, and
 * the date-time casts the typed-column conversion chooses. */
#ifndef XQ_FLDR_CAST_H
#define XQ_FLDR_CAST_H

#include <stdint.h>

#include "xq/bdta3.h"
#include "xq/mem.h"
#include "xq/xqtime.h"
#include "xqfldr.h"

XQ_EXTERN_C_BEGIN

/* True when there is no column function or it is neither SUBSTR (6) nor SUBSTRB (7). */
bool fldr_col_need_check_len(const fldr_col* fun);

/* Text into CHAR(len): with copy 1 the bytes are copied into the target's string
 * space, with copy 0 the target cell points at the source bytes and the blank count
 * pads the value to len. -6108 when a row was too long, else 0. */
int32_t fldr_bcast_varchar_to_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                                   bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt,
                                   int32_t copy, const fldr_col* fun);
/* Text into VARCHAR(len); the source's trailing blanks are cut to what fits. */
int32_t fldr_bcast_varchar_to_varchar(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                                      bdta3_col* dst, uint16_t n, int32_t* err_arr,
                                      int16_t* err_cnt, int32_t copy, const fldr_col* fun);
/* Text "directory:file" into a BFILE locator column; -6101 when a row was too long
 * or not a locator text, else 0. An empty part stores NULL. */
int32_t fldr_bcast_varchar_to_bfile(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                                    bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt,
                                    int32_t copy, const fldr_col* fun);
/* Free date-time text into DATE in the server's compatibility mode: an empty text
 * or a NULL result stores NULL; a failing row is NULL with its code. The three
 * date-time casts called without an error array stop at the first failing row
 * and answer its code; the TIME, TIMESTAMP and zoned ones also push it under
 * their own name. */
int32_t fldr_bcast_varchar_to_date(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                                   uint16_t n, int32_t mode, int32_t* err_arr, int16_t* err_cnt);
/* The same into TIME (15) or TIMESTAMP (16) of the precision word, rounded to its
 * fraction digits; mode 3 parses an empty text instead of storing NULL. */
int32_t fldr_bcast_precise_char_to_dt(xqenv* env, rt_memobj* m, const bdta3_col* src,
                                      bdta3_col* dst, uint16_t dtype, uint16_t prec, uint16_t n,
                                      int32_t mode, int32_t* err_arr, int16_t* err_cnt);
/* The plain timestamp text "YYYY-MM-DD HH:MI:SS" with up to six fraction digits
 * read without the literal parser, for a TIMESTAMP (16 or 26) target: 1 with
 * *out and the fraction digits found in *found exactly as the parser gives them,
 * or 0 for any other text, a value out of range or another target, which the
 * parser then reads and refuses with its own code. */
int32_t fldr_dt_text_fast(xqenv* env, const char* text, uint32_t len, const xqtime_info* info,
                          xqtime* out, int32_t* found);
/* Text into TIME WITH TIME ZONE (22) or TIMESTAMP WITH TIME ZONE (23); a text
 * without a zone takes the connection's zone *tz. */
int32_t fldr_bcast_precise_char_to_tz(xqenv* env, const int16_t* tz, const bdta3_col* src,
                                      bdta3_col* dst, uint16_t dtype, uint16_t prec, uint16_t n,
                                      int32_t mode, int32_t* err_arr, int16_t* err_cnt);

/* Text into a JSON column: precision word 0x2000 keeps normalised text, 0x4000
 * writes binary JSON; any other word fails the column with -6120 before any row.
 * An empty result stores NULL. Source rows through the source's row selector. */
int32_t fldr_bcast_varchar_to_json_jsonb(xqenv* env, rt_memobj* m, const bdta3_col* src,
                                         uint16_t prec, bdta3_col* dst, uint16_t n,
                                         int32_t* err_arr, int16_t* err_cnt);
/* Text "[a, b, ...]" into a vector column of the element format in bits 8-11 of the
 * precision word (0 meaning 32-bit float); a failing row is NULL with its code. */
int32_t fldr_bcast_varchar_to_vector(xqenv* env, rt_memobj* m, const bdta3_col* src, uint16_t prec,
                                     bdta3_col* dst, uint16_t n, int32_t* err_arr,
                                     int16_t* err_cnt);
/* Hexadecimal text (an optional "0x" first) into a BLOB column as the bytes it
 * names, without an in-row LOB head: the form of bound rows, whose set-up tells the
 * server that LOB values arrive as plain bytes. Any length; a text with trailing
 * blanks or a bad digit fails its row with -6147. Source rows through the source's
 * row selector. */
int32_t fldr_bcast_hex_varchar_to_blob(xqenv* env, rt_memobj* m, const bdta3_col* src,
                                       bdta3_col* dst, uint16_t n, int32_t* err_arr,
                                       int16_t* err_cnt);
/* LOB cells passed through: every row's state byte and cell (no bytes copied) and
 * the all-not-null flag. Never fails. */
int32_t fldr_bcast_lob(rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                       int32_t* err_arr, int16_t* err_cnt);

XQ_EXTERN_C_END

#ifdef __cplusplus
/* ---- the cell walk shared by the loader's casts ---- */

inline bdta3_colstr*
fldr_cells(const bdta3_col* c)
{
    return static_cast<bdta3_colstr*>(c->data->values);
}

/* Marks row i of dst NULL. */
inline void
fldr_set_null(bdta3_col* dst, uint16_t i)
{
    dst->data->states[i] = 0;
    dst->all_not_null = 0;
}

/* Records code for row i where the caller keeps an error array and a count. */
inline void
fldr_fail_row(int32_t* err_arr, int16_t* err_cnt, uint16_t i, int32_t code)
{
    if (err_arr != nullptr) {
        err_arr[i] = code;
    }
    if (err_cnt != nullptr) {
        ++*err_cnt;
    }
}

/* Walks rows 0..n-1 of dst; source row i is sel[i] when sel is given. A NULL
 * source row stays NULL; cell(i, source row) decides the others and may make its
 * row NULL; a row it fails with a negative code becomes NULL and is recorded.
 * The last failing code, or 0. With stop_alone and no error array the walk ends
 * at the first failing row instead (rows past it are left as they were) and
 * answers its code: a caller without an array can tell no other row apart. */
template <typename F>
int32_t
fldr_cell_walk(const bdta3_col* src, const uint16_t* sel, bdta3_col* dst, uint16_t n,
               int32_t* err_arr, int16_t* err_cnt, F cell, bool stop_alone = false)
{
    int32_t last = 0;
    dst->all_not_null = src->all_not_null;
    for (uint16_t i = 0; i < n; ++i) {
        const uint32_t sr = sel != nullptr ? sel[i] : i;
        const uint8_t st = src->data->states[sr];
        dst->data->states[i] = st;
        if (st == 0) {
            continue;
        }
        const int32_t rc = cell(i, sr);
        if (rc < 0) {
            fldr_set_null(dst, i);
            fldr_fail_row(err_arr, err_cnt, i, rc);
            last = rc;
            if (stop_alone && err_arr == nullptr) {
                return rc;
            }
        }
    }
    return last;
}
#endif

#endif
