/* Casts from year-month and day-time interval columns: literal text into CHAR,
 * varchar2 and VARCHAR, intervals of another qualifier, booleans and NULL. The casts
 * to numbers are refused. */
#include <string.h>

#include "bcast_frame.h"
#include "xq/ntype.h"
#include "xq/xqtime.h"

namespace {

/* The literal text of a value, written here for the common forms and by the
 * date-time layer's writer for the rest (a qualifier of the other kind, a fraction
 * outside 0..999999): "INTERVAL ", "-" when a field is negative (the fields then
 * turned), the quoted fields of the qualifier, and the qualifier's words. The words
 * of one qualifier are made once per call. */
struct iv_words {
    // Marks the cache as empty. A 16-bit qualifier word can never equal it, so the first call of
    // set() always builds the words.
    uint32_t w = UINT32_MAX;
    char text[XQ_INTERVAL_TEXT_MAX];
    // Length of text, which is copied without a closing zero; readers have to go by len and not by
    // strlen.
    uint32_t len = 0;

    void set(uint32_t word)
    {
        // The whole word is compared, digits in the low bits included. Rows that alternate between
        // two qualifiers therefore rebuild the words at each change, which costs time but gives
        // the same text.
        if (word == w) {
            return;
        }
        char name[XQ_INTERVAL_TEXT_MAX];
        // Keeps strncmp and strlen below on defined bytes even if the call leaves the buffer
        // untouched.
        name[0] = '\0';
        interval_ntype_to_name(word, name);
        // put_head has already written "INTERVAL " in front of the quoted fields, so the prefix is
        // dropped here; otherwise it would appear twice in the literal.
        const size_t skip = strncmp(name, "INTERVAL ", 9) == 0 ? 9 : 0;
        len = (uint32_t)strlen(name + skip);
        memcpy(text, name + skip, len);
        w = word;
    }
};

// Writes v in decimal without leading zeros and returns the position after the last digit; no
// closing zero is added. Digits come out lowest first and are then copied backwards: 305 is
// collected as 5, 0, 3.
char*
put_u64(char* at, uint64_t v)
{
    // Twenty places are enough for the largest 64-bit value, 18446744073709551615.
    char tmp[20];
    int n = 0;
    // The loop runs at least once, so that 0 is written as "0" and not as nothing.
    do {
        tmp[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) {
        *at++ = tmp[--n];
    }
    return at;
}

/* A field after the sign was turned: mixed signs can leave it negative. */
char*
put_i64(char* at, int64_t v)
{
    if (v < 0) {
        *at++ = '-';
        // Subtracting in unsigned arithmetic gives the magnitude without overflow, even for the
        // smallest int64_t, which has no positive counterpart.
        return put_u64(at, 0 - (uint64_t)v);
    }
    return put_u64(at, (uint64_t)v);
}

// The sign of the whole interval stands before the opening quote, as in INTERVAL -'5'. The
// position returned is the one for the first field.
char*
put_head(char* at, bool neg)
{
    memcpy(at, "INTERVAL ", 9);
    at += 9;
    if (neg) {
        *at++ = '-';
    }
    *at++ = '\'';
    return at;
}

// Closes the quote, adds the qualifier's words and a closing zero, and returns the length without
// that zero. buf must be the start of the text and at the current end, since the length is their
// distance.
int32_t
put_tail(char* buf, char* at, iv_words& words, uint32_t w)
{
    *at++ = '\'';
    *at++ = ' ';
    words.set(w);
    memcpy(at, words.text, words.len);
    at += words.len;
    *at = '\0';
    return (int32_t)(at - buf);
}

int32_t
iv_text(const ivym* v, uint16_t qua, char* buf, iv_words& words)
{
    // A qualifier given by the caller overrides the one stored in the value; 0 means to use the
    // value's own.
    const uint32_t w = qua != 0 ? qua : (uint32_t)v->qua;
    const uint32_t q = (w >> 8) & 0xFFu;
    // Not a year-month kind, so the general writer makes the text. It gets the caller's qua, which
    // may be 0, and not the resolved w.
    if (q > IV_MONTH) {
        xq_interval_ym_to_char(v, buf, qua);
        return (int32_t)strlen(buf);
    }
    // Widened before the sign is turned, because the negative of -2147483648 does not fit into 32
    // bits.
    int64_t y = v->year, m = v->month;
    const bool neg = y < 0 || m < 0;
    // One negative field turns both. Year -1, month -6 becomes '1-6' behind a leading minus; with
    // mixed signs, year 2 and month -3, the year turns negative and the text reads INTERVAL
    // -'-2-3'.
    if (neg) {
        y = -y, m = -m;
    }
    char* at = put_head(buf, neg);
    if (q == IV_MONTH) {
        at = put_i64(at, m);
    } else {
        at = put_i64(at, y);
        if (q == IV_YEAR_TO_MONTH) {
            *at++ = '-';
            at = put_i64(at, m);
        }
    }
    return put_tail(buf, at, words, w);
}

// Day-time overload with the same result and the same rule for qua. The fields go into an array in
// the order day, hour, minute, second, fraction, so that the tables below can address them by
// number.
int32_t
iv_text(const ivdt* v, uint16_t qua, char* buf, iv_words& words)
{
    const uint32_t w = qua != 0 ? qua : (uint32_t)v->qua;
    const uint32_t q = (w >> 8) & 0xFFu;
    int64_t f[5] = {v->day, v->hour, v->minute, v->second, v->fraction};
    const bool neg = f[0] < 0 || f[1] < 0 || f[2] < 0 || f[3] < 0 || f[4] < 0;
    if (neg) {
        for (int64_t& x : f) {
            x = -x;
        }
    }
    // Tested after the turn: a fraction of -500000 has become 500000 and passes, while day -1 with
    // fraction 5 now holds -5 and goes to the general writer, which receives the untouched value
    // v. The test on q also keeps the table lookups below within bounds.
    if (q < IV_DAY || q > IV_SECOND || f[4] < 0 || f[4] > 999999) {
        xq_interval_dt_to_char(v, buf, qua);
        return (int32_t)strlen(buf);
    }
    /* First and last field of the qualifier: day 0, hour 1, minute 2, second 3. */
    static const uint8_t first[13] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3};
    // Both tables are indexed by the qualifier kind. Kind 9 gives first 1 and last 3, so hour,
    // minute and second are written. They depend on the numbering of the IV_ constants and must
    // change together with it.
    static const uint8_t last[13] = {0, 0, 0, 0, 1, 2, 3, 1, 2, 3, 2, 3, 3};
    char* at = put_head(buf, neg);
    for (uint32_t k = first[q]; k <= last[q]; k++) {
        // A blank stands before the hour and a colon before minute and second; the first field
        // gets no separator. Day 1, hour 2, minute 3, second 4 gives '1 2:3:4', as fields are not
        // padded with zeros.
        if (k != first[q]) {
            *at++ = k == 1 ? ' ' : ':';
        }
        at = put_i64(at, f[k]);
    }
    // The low four bits of the qualifier hold the number of fraction digits. With 0, or when the
    // qualifier does not end in seconds, the fraction is left out even if it is not zero.
    const uint32_t digits = w & 0xFu;
    if (last[q] == 3 && digits > 0) {
        char six[6];
        int64_t fr = f[4];
        // Fills six places from the right so that leading zeros survive: 4500 becomes 004500.
        for (int k = 5; k >= 0; k--) {
            six[k] = (char)('0' + fr % 10);
            fr /= 10;
        }
        *at++ = '.';
        // The fraction has six digits at most, so a larger count still writes six. A smaller one
        // cuts without rounding: 004500 with three digits gives .004.
        const uint32_t nd = digits > 6 ? 6 : digits;
        memcpy(at, six, nd);
        at += nd;
    }
    return put_tail(buf, at, words, w);
}

/* CHAR pads the text to len; VARCHAR only with precision word 8. */
template <class V>
int32_t
iv_to_text_low(const char* name, xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
               uint16_t n, uint16_t src_prec, uint16_t len, bool pad, int32_t* err_arr,
               int16_t* err_cnt)
{
    const int32_t mode = bcast_var_get_global_compatible_mode(env);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const V* in = bcast_vals<V>(src);
    // A length of 0 means no limit: the text is then neither cut nor padded.
    const int32_t lim = len;
    // Lives outside the row function and is captured by reference, so the words built for one row
    // serve the next ones.
    iv_words words;
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        // iv_text is not told the size of its buffer, so this array must have room for the longest
        // literal, closing zero included.
        char buf[2 * XQ_INTERVAL_TEXT_MAX];
        int32_t tl = iv_text(&in[sr], src_prec, buf, words);
        if (lim != 0 && tl > lim) {
            // Compatible modes 3 and 4 cut an overlong text, the others refuse the row. A text of
            // 30 characters for length 20 keeps its first 20 in mode 3 and yields
            // BCAST_ERR_DATA_LOSE in mode 0.
            if (mode != 3 && mode != 4) {
                return BCAST_ERR_DATA_LOSE;
            }
            tl = lim;
        }
        // Counted after a possible cut, so a shortened text gets no blanks. A text of 30
        // characters padded to length 40 gets 10.
        int32_t blanks = pad && lim != 0 && tl < lim ? lim - tl : 0;
        int32_t rc = bdta3_col_assign_str(env, m, dst, i, buf, tl, blanks);
        // Out of memory is the one code sent through bcast_end_call; the others go back to the
        // walk as they came.
        return rc == BCAST_ERR_OOM ? bcast_end_call(rc) : rc;
    });
}

// The two overloads let iv_to_iv_low pick the right cast function from the value type alone.
int
iv_cast(ivym* out, const ivym* in)
{
    return cast_interval_ym(out, in, 1);
}

int
iv_cast(ivdt* out, const ivdt* in)
{
    return cast_interval_dt(out, in, 1);
}

template <class V>
int32_t
iv_to_iv_low(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
             uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_AFTER, BCAST_STATES_COPY};
    const V* in = bcast_vals<V>(src);
    V* out = bcast_vals<V>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        V v{};
        // The cast functions take no separate qualifier, so the target's must already stand in the
        // output value when they are called.
        v.qua = dst_prec;
        int r = iv_cast(&v, &in[sr]);
        if (r < 0) {
            return r;
        }
        // Stored only after a successful cast; the local copy keeps a half-made result out of the
        // column.
        out[i] = v;
        return 0;
    });
}

int32_t
iv_to_bool_low(xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n)
{
    bcast_walk w{env, "", src, dst, n, nullptr, nullptr, BCAST_FLAG_BEFORE, BCAST_STATES_FAST};
    int32_t* out = bcast_vals<int32_t>(dst);
    return bcast_run(w, [&](uint32_t, uint32_t i) -> int32_t {
        // The interval itself is never looked at: a row that reaches this function becomes 1, even
        // for an interval of length zero.
        out[i] = 1;
        return 0;
    });
}

}  // namespace

// Here padding is always on and dst_prec is ignored. src_prec travels down to iv_text as the
// overriding qualifier.
#define BCAST_IV_TO_CHAR(name, V)                                                                  \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,     \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)                 \
    {                                                                                              \
        (void)src_len, (void)dst_prec;                                                             \
        return iv_to_text_low<V>(#name, env, m, src, dst, n, src_prec, dst_len, true, err_arr,     \
                                 err_cnt);                                                         \
    }
// The second argument sets the cell type of the source column and thereby the iv_text overload; a
// type that does not fit the column would misread its cells.
BCAST_IV_TO_CHAR(bcast_iv_ym_to_char, ivym)
BCAST_IV_TO_CHAR(bcast_iv_dt_to_char, ivdt)
#undef BCAST_IV_TO_CHAR

BCAST_TYPE_ALIAS(bcast_iv_ym_to_varchar2, bcast_iv_ym_to_char)
BCAST_TYPE_ALIAS(bcast_iv_dt_to_varchar2, bcast_iv_dt_to_char)

#define BCAST_IV_FINAL(name, V)                                                                    \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, uint16_t src_type, uint16_t src_len, uint16_t src_prec,    \
                            uint16_t dst_type, uint16_t dst_len, uint16_t dst_prec,                \
                            int32_t* err_arr, int16_t* err_cnt, uint16_t explicit_flag,            \
                            uint32_t reserved)                                                     \
    {                                                                                              \
        (void)src_type, (void)src_len, (void)dst_type, (void)explicit_flag, (void)reserved;        \
        return iv_to_text_low<V>(#name, env, m, src, dst, n, src_prec, dst_len,                    \
                                 dst_prec == NTYPE_PREC_FIX_CLEN, err_arr, err_cnt);               \
    }
BCAST_IV_FINAL(bcast_final_iv_ym_to_varchar, ivym)
BCAST_IV_FINAL(bcast_final_iv_dt_to_varchar, ivdt)
#undef BCAST_IV_FINAL

#define BCAST_IV_TO_VARCHAR(name, worker, st, sw)                                                  \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,     \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)                 \
    {                                                                                              \
        (void)src_len;                                                                             \
        return worker(env, m, src, dst, n, st, sw, src_prec, 2, dst_len, dst_prec, err_arr,        \
                      err_cnt, 0, 0);                                                              \
    }
BCAST_IV_TO_VARCHAR(bcast_iv_ym_to_varchar, bcast_final_iv_ym_to_varchar, 20, 12)
BCAST_IV_TO_VARCHAR(bcast_iv_dt_to_varchar, bcast_final_iv_dt_to_varchar, 21, 24)
#undef BCAST_IV_TO_VARCHAR

#define BCAST_IV_TO_IV(name, V)                                                                    \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,     \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)                 \
    {                                                                                              \
        (void)m, (void)src_len, (void)src_prec, (void)dst_len;                                     \
        return iv_to_iv_low<V>(#name, env, src, dst, n, dst_prec, err_arr, err_cnt);               \
    }
BCAST_IV_TO_IV(bcast_iv_ym_to_ym, ivym)
BCAST_IV_TO_IV(bcast_iv_dt_to_dt, ivdt)
#undef BCAST_IV_TO_IV

#define BCAST_IV_OTHER(name, body)                                                                 \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, uint16_t src_len, uint16_t src_prec, uint16_t dst_len,     \
                            uint16_t dst_prec, int32_t* err_arr, int16_t* err_cnt)                 \
    {                                                                                              \
        (void)env, (void)m, (void)src, (void)src_len, (void)src_prec, (void)dst_len,               \
            (void)dst_prec, (void)err_arr, (void)err_cnt;                                          \
        return body;                                                                               \
    }
BCAST_IV_OTHER(bcast_iv_ym_to_boolean, iv_to_bool_low(env, src, dst, n))
BCAST_IV_OTHER(bcast_iv_dt_to_boolean, iv_to_bool_low(env, src, dst, n))
BCAST_IV_OTHER(bcast_iv_ym_to_null, bcast_null_rows(dst, n))
BCAST_IV_OTHER(bcast_iv_dt_to_null, bcast_null_rows(dst, n))
/* An interval converts to no number: the call answers 1 at once and the target
 * column stays exactly as it was, states and all-not-null flag included. */
#define BCAST_IV_NUM(name) BCAST_IV_OTHER(name, ((void)dst, (void)n, 1))
BCAST_IV_NUM(bcast_iv_ym_to_dec)
BCAST_IV_NUM(bcast_iv_ym_to_tinyint)
BCAST_IV_NUM(bcast_iv_ym_to_smallint)
BCAST_IV_NUM(bcast_iv_ym_to_int)
BCAST_IV_NUM(bcast_iv_ym_to_int64)
BCAST_IV_NUM(bcast_iv_dt_to_dec)
BCAST_IV_NUM(bcast_iv_dt_to_tinyint)
BCAST_IV_NUM(bcast_iv_dt_to_smallint)
BCAST_IV_NUM(bcast_iv_dt_to_int)
BCAST_IV_NUM(bcast_iv_dt_to_int64)
#undef BCAST_IV_NUM
#undef BCAST_IV_OTHER
