/* Casts from BIT, BOOLEAN and ROWID columns: text into CHAR, varchar2 and VARCHAR,
 * the integer copies, numbers, and row-id copies. */
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "bcast_frame.h"
#include "bcast_text.h"
#include "xq/ini.h"
#include "xq/nstr.h"
#include "xq/utl.h"
#include "xq/xdec.h"

namespace {

/* Room for the text of any 64-bit integer. */
constexpr uint32_t kIntTextBuf = 49;

/* The copying casts: states copied as they are (one block without a selector), the
 * value converted for every row of an all-not-null source and for the value rows
 * otherwise; nothing can fail. */
template <class T, class F>
int32_t
copy_values(const bdta3_col* src, bdta3_col* dst, uint16_t n, bool flag_first, F f)
{
    // Source and destination use different indexes: sr picks the source row, i the destination
    // row, so a selection comes out dense. With sel = {4, 7} and n = 2, source rows 4 and 7 land
    // in destination rows 0 and 1.
    const int32_t* in = bcast_vals<int32_t>(src);
    T* out = bcast_vals<T>(dst);
    const uint8_t* ss = src->data->states;
    uint8_t* ds = dst->data->states;
    const uint16_t* sel = src->row_sel;
    // The flag is read once before anything is written to dst, so the loop works with the source's
    // flag as it stood on entry.
    const bool all = src->all_not_null != 0;
    // Both settings end with the same flag, since it is stored again after the loop; flag_first
    // only decides whether dst already carries it while the rows are being written.
    if (flag_first) {
        dst->all_not_null = src->all_not_null;
    }
    for (uint32_t i = 0; i < n; i++) {
        uint32_t sr = sel != nullptr ? sel[i] : i;
        ds[i] = ss[sr];
        // A row whose state is 0 keeps whatever its output slot held before, so readers of dst
        // must look at the state before the value. With the all-not-null flag set, the states are
        // still copied but do not decide anything here.
        if (all || ss[sr] != 0) {
            out[i] = f(in[sr]);
        }
    }
    dst->all_not_null = src->all_not_null;
    return 0;
}

/* CHAR fit of a text: padded to len, longer fails (len 0: no limit). */
int32_t
store_char_fit(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t i, const char* text, int32_t tl,
               int32_t len)
{
    // An exact fit passes and gets no padding. The check comes before the store, so a text that is
    // too long leaves this destination row unassigned.
    if (len != 0 && tl > len) {
        return BCAST_ERR_DATA_LOSE;
    }
    // The last argument is the number of padding characters: the text "-5" (tl 2) in a CHAR of len
    // 10 asks for 8. Without a limit nothing is padded.
    return bdta3_col_assign_str(env, m, dst, i, text, tl, len != 0 ? len - tl : 0);
}

// Writes the decimal text into buf, which must hold kIntTextBuf bytes, and returns its length
// without the terminator. The longest 32-bit text, "-2147483648", has 11 characters, so snprintf
// never truncates and its result is the true length. The value is widened because PRId64 expects a
// 64-bit argument.
int32_t
bit_text(int32_t v, char* buf)
{
    return snprintf(buf, kIntTextBuf, "%" PRId64, (int64_t)v);
}

// Precision and scale arrive packed in one word: bits 8 to 15 hold the precision, bits 0 to 7 the
// scale. A word of 0x0A02 gives precision 10 and scale 2; higher bits are ignored.
int32_t
bit_to_dec_low(const char* name, xqenv* env, const bdta3_col* src, int32_t word, bdta3_col* dst,
               uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    const uint8_t prec = (uint8_t)(((uint32_t)word >> 8) & 0xFFu);
    const uint8_t scale = (uint8_t)((uint32_t)word & 0xFFu);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const int32_t* in = bcast_vals<int32_t>(src);
    xdec* out = bcast_vals<xdec>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        xdec x;
        // The conversion goes to a local first, so a row that fails leaves its slot in out
        // unwritten. Only negative codes count as failure; a positive one is dropped and the row
        // is stored.
        int r = xdec_from_int64_with_len_prec(in[sr], prec, scale, &x);
        if (r < 0) {
            return r;
        }
        out[i] = x;
        return 0;
    });
}

}  // namespace

/* ---------------------------------------------------------------- BIT */

extern "C" int32_t
bcast_bit_to_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                  uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // The casts to text in this group pass BCAST_FLAG_BEFORE, while the walks that write
    // fixed-size values (decimals, row ids) pass BCAST_FLAG_AFTER. Keep to that split when adding
    // a cast.
    bcast_walk w{env,
                 "bcast_bit_to_char",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const int32_t* in = bcast_vals<int32_t>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[kIntTextBuf];
        // bit_text fills buf while the arguments are evaluated. The pointer and the length are
        // both ready before store_char_fit is entered, so the order of evaluation does not matter.
        // buf lives for one row only.
        return store_char_fit(env, m, dst, i, buf, bit_text(in[sr], buf), len);
    });
}

BCAST_ALIAS(bcast_bit_to_varchar2, bcast_bit_to_char)

namespace {

// The name is a parameter so that the entry point built on this routine can report errors under
// its own name. Unlike the CHAR cast, the fit is not tested here: dst_len, dst_prec and the mode
// go down to bcast_store_varchar_text, together with the code for lost data.
int32_t
bit_to_varchar_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                   uint16_t n, uint16_t dst_len, uint16_t dst_prec, int32_t* err_arr,
                   int16_t* err_cnt)
{
    // Read once per call, so every row of the batch is stored under the same mode.
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const int32_t* in = bcast_vals<int32_t>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[kIntTextBuf];
        return bcast_store_varchar_text(env, m, dst, i, buf, bit_text(in[sr], buf), dst_len,
                                        dst_prec, mode, BCAST_ERR_DATA_LOSE);
    });
}

}  // namespace

// The low routine above supplies the row work; these macros build the entry points around it, the
// second one on top of the name the first one defines.
BCAST_FINAL_TO_VARCHAR(bcast_final_bit_to_varchar, bit_to_varchar_low)
BCAST_TO_VARCHAR(bcast_bit_to_varchar, bcast_final_bit_to_varchar, 3, 1)

extern "C" int32_t
bcast_bit_to_dec(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                 uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    return bit_to_dec_low("bcast_bit_to_dec", env, src, len, dst, n, err_arr, err_cnt);
}

// The expression sees the source value as v and must yield a T without failing, because the error
// arguments are discarded and the result is always 0. A conversion that can reject a value needs a
// bcast_walk instead.
#define BCAST_BIT_COPY(name, T, first, expr)                                                       \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)env, (void)m, (void)err_arr, (void)err_cnt;                                          \
        return copy_values<T>(src, dst, n, first, [](int32_t v) -> T { return expr; });            \
    }
// The narrow integers still occupy 32-bit slots, so the casts keep the low bits and sign-extend
// them: 200 becomes -56 as a tinyint, 40000 becomes -25536 as a smallint. No range error is
// raised. To FLOAT, values beyond 2^24 may round: 16777217 becomes 16777216. Only the cast from
// BIT to BOOLEAN normalises to 0 or 1; the casts from BOOLEAN copy the stored integer as it is.
BCAST_BIT_COPY(bcast_bit_to_tinyint, int32_t, false, (int32_t)(int8_t)(uint8_t)(uint32_t)v)
BCAST_BIT_COPY(bcast_bit_to_smallint, int32_t, false, (int32_t)(int16_t)(uint16_t)(uint32_t)v)
BCAST_BIT_COPY(bcast_bit_to_int, int32_t, false, v)
BCAST_BIT_COPY(bcast_bit_to_bit, int32_t, false, v)
BCAST_BIT_COPY(bcast_bit_to_int64, int64_t, false, (int64_t)v)
BCAST_BIT_COPY(bcast_bit_to_float, float, false, (float)v)
BCAST_BIT_COPY(bcast_bit_to_double, double, false, (double)v)
BCAST_BIT_COPY(bcast_bit_to_boolean, int32_t, true, v != 0 ? 1 : 0)
BCAST_BIT_COPY(bcast_boolean_to_int, int32_t, true, v)
BCAST_BIT_COPY(bcast_boolean_to_int64, int64_t, true, (int64_t)v)
BCAST_BIT_COPY(bcast_boolean_to_boolean, int32_t, true, v)
#undef BCAST_BIT_COPY

/* ---------------------------------------------------------------- BOOLEAN */

BCAST_ALIAS_NOLEN(bcast_boolean_to_tinyint, bcast_boolean_to_int)
BCAST_ALIAS_NOLEN(bcast_boolean_to_smallint, bcast_boolean_to_int)
BCAST_ALIAS(bcast_boolean_to_dec, bcast_bit_to_dec)
BCAST_ALIAS_NOLEN(bcast_boolean_to_float, bcast_bit_to_float)
BCAST_ALIAS_NOLEN(bcast_boolean_to_double, bcast_bit_to_double)

extern "C" int32_t
bcast_boolean_to_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                      uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // Here one mode, read before the walk, picks the word for every row of the batch.
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    bcast_walk w{env,
                 "bcast_boolean_to_char",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const int32_t* in = bcast_vals<int32_t>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        int32_t tl = 0;
        // The word's length comes back through tl and is what the fit is judged by: a word longer
        // than len fails with BCAST_ERR_DATA_LOSE instead of being shortened.
        const char* text = utl_bool_to_string(mode, in[sr], &tl);
        return store_char_fit(env, m, dst, i, text, tl, len);
    });
}

namespace {

/* The words come from the environment's parameter 508 row by row; the cut follows
 * the cast settings' mode of the call. */
int32_t
boolean_to_varchar_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src,
                       bdta3_col* dst, uint16_t n, uint16_t dst_len, uint16_t dst_prec,
                       int32_t* err_arr, int16_t* err_cnt)
{
    // This mode goes only to the store call; it does not choose the words.
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const int32_t* in = bcast_vals<int32_t>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        int32_t tl = 0;
        const char* text = utl_bool_to_string(ini_get_value2(env, 508), in[sr], &tl);
        return bcast_store_varchar_text(env, m, dst, i, text, tl, dst_len, dst_prec, mode,
                                        BCAST_ERR_DATA_LOSE);
    });
}

}  // namespace

// Same pairing as for BIT: the final entry point wraps the low routine and the general one is
// built on the final one.
BCAST_FINAL_TO_VARCHAR(bcast_final_boolean_to_varchar, boolean_to_varchar_low)
BCAST_TO_VARCHAR(bcast_boolean_to_varchar, bcast_final_boolean_to_varchar, 3, 1)

/* ---------------------------------------------------------------- ROWID */

extern "C" int32_t
bcast_rowid_to_rowid(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                     int32_t* err_arr, int16_t* err_cnt)
{
    (void)m, (void)err_arr, (void)err_cnt;
    // No error arrays are handed to the walk, because the row function below always returns 0. If
    // it ever gains a failing path, err_arr and err_cnt have to be passed on here.
    bcast_walk w{env, "", src, dst, n, nullptr, nullptr, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const xqrd* in = bcast_vals<xqrd>(src);
    xqrd* out = bcast_vals<xqrd>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // The row id is copied whole as a struct, with no change of form.
        out[i] = in[sr];
        return 0;
    });
}

// Each row id is turned into its base64 text in a stack buffer and then follows the same CHAR rule
// as the other casts: padded up to len, an error when longer, no limit when len is 0.
extern "C" int32_t
bcast_rowid_to_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len, bdta3_col* dst,
                    uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env,
                 "bcast_rowid_to_char",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const xqrd* in = bcast_vals<xqrd>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[XQRD_TEXT_LEN];
        // The returned length, not a search for a terminator, says how much of buf is text.
        int32_t tl = xqrd_base64_from_xqrd(&in[sr], buf, sizeof buf);
        return store_char_fit(env, m, dst, i, buf, tl, len);
    });
}

namespace {

// Differs from the CHAR cast only in the last step: the same base64 text goes to
// bcast_store_varchar_text, which receives the target's length and precision words and the mode
// read once for the batch.
int32_t
rowid_to_varchar_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src,
                     bdta3_col* dst, uint16_t n, uint16_t dst_len, uint16_t dst_prec,
                     int32_t* err_arr, int16_t* err_cnt)
{
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const xqrd* in = bcast_vals<xqrd>(src);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        char buf[XQRD_TEXT_LEN];
        int32_t tl = xqrd_base64_from_xqrd(&in[sr], buf, sizeof buf);
        return bcast_store_varchar_text(env, m, dst, i, buf, tl, dst_len, dst_prec, mode,
                                        BCAST_ERR_DATA_LOSE);
    });
}

}  // namespace

// The row id entry points follow the pattern of the BIT and BOOLEAN ones, with their own pair of
// numbers.
BCAST_FINAL_TO_VARCHAR(bcast_final_rowid_to_varchar, rowid_to_varchar_low)
BCAST_TO_VARCHAR(bcast_rowid_to_varchar, bcast_final_rowid_to_varchar, 28, 12)
