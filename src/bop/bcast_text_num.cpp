/* Casts from character text into BIT, integer, DEC, FLOAT and DOUBLE columns. */
#include <math.h>
#include <string.h>

#include "bcast_frame.h"
#include "xq/ini.h"
#include "xq/xdec.h"

// Results are stored by whole-struct assignment into an xdec array laid over the column's slots.
// Any padding or added field would shift every slot after the first.
static_assert(sizeof(xdec) == 30, "a DEC value slot holds one whole decimal record");

namespace {

/* Only this many leading bytes of a number text are read. */
constexpr uint32_t kNumTextMax = 319;

/* The settings the integer, decimal and floating members read once per call, in
 * the order the loader's sessions expect them to be taken. */
struct bcast_num_settings {
    bool mysql_zero; /* non-strict MySQL: a failed parse gives zero */
    int32_t mode;
    // Stays 0 for the integer and decimal casts, which do not query it. In the floating casts 0
    // means that an infinite result is an error.
    int32_t float_mode;
    // The decimal separator handed to the number parsers.
    uint8_t dec_char;
};

// Each setting is read in its own statement, which fixes the order of the calls. The float mode is
// asked for only when the caller wants it, so integer and decimal casts make one query fewer.
bcast_num_settings
bcast_num_settings_read(xqenv* env, bool with_float_mode)
{
    bcast_num_settings s{};
    s.mysql_zero = ini_is_mysql_illegal_varchar_cast_digit(env) != 0;
    s.mode = bcast_var_get_global_compatible_mode(env);
    s.float_mode = with_float_mode ? bcast_var_get_float_mode(env) : 0;
    s.dec_char = bcast_dec_char(env);
    return s;
}

/* Modes 3 and 4 read an empty text as zero; the others as NULL. */
bool
bcast_empty_is_zero(int32_t mode)
{
    return mode == 3 || mode == 4;
}

// Zero and negative lengths both count as empty, which keeps a negative length from becoming a
// huge unsigned one.
uint32_t
bcast_text_len(const bdta3_colstr* c)
{
    return c->len > 0 ? (uint32_t)c->len : 0;
}

// Accepts decimal digits with optional trailing spaces and gives 1 if any digit is not zero: "000"
// is 0, while "2" and "007 " are 1. A sign, a decimal point or a leading space is an invalid
// number. No settings are read, so the result does not depend on the compatible mode.
int32_t
bcast_text_to_bit(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst, uint16_t n,
                  int32_t* err_arr, int16_t* err_cnt)
{
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, BCAST_STATES_COPY};
    const bdta3_colstr* sc = bcast_cells(src);
    int32_t* out = bcast_vals<int32_t>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint32_t len = bcast_text_len(&sc[sr]);
        if (len == 0) {
            return BCAST_ROW_NULL;
        }
        const char* t = sc[sr].data;
        // A text of spaces only is cut to length 0 here, skips the digit loop and is stored as 0,
        // unlike the empty text above, which is NULL.
        while (len > 0 && t[len - 1] == ' ') {
            len--;
        }
        int32_t v = 0;
        // The loop runs on after the first nonzero digit because the rest must still be checked:
        // "1x" is an error and not 1.
        for (uint32_t k = 0; k < len; k++) {
            if (t[k] < '0' || t[k] > '9') {
                return BCAST_ERR_INVALID_NUM;
            }
            if (t[k] != '0') {
                v = 1;
            }
        }
        out[i] = v;
        return 0;
    });
}

// T is the type of the result slot and not the range of the column. TINYINT and SMALLINT are
// stored in 32-bit slots, so lo and hi alone keep their values in range: "200" parses but fails
// the TINYINT limit of 127.
template <class T>
int32_t
bcast_text_to_integer(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst,
                      uint16_t n, int32_t* err_arr, int16_t* err_cnt, bcast_states states,
                      int64_t lo, int64_t hi)
{
    // Read once before the walk, so all rows of a call follow the same settings.
    bcast_num_settings s = bcast_num_settings_read(env, false);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, states};
    const bdta3_colstr* sc = bcast_cells(src);
    T* out = bcast_vals<T>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint32_t len = bcast_text_len(&sc[sr]);
        if (len == 0) {
            if (!bcast_empty_is_zero(s.mode)) {
                return BCAST_ROW_NULL;
            }
            out[i] = 0;
            return 0;
        }
        int64_t v = 0;
        // The text is passed at its full length; the cut to kNumTextMax belongs to the decimal and
        // floating casts.
        int rc = str2int64_with_nls(env, sc[sr].data, len, s.dec_char, &v);
        // v is set again because a failed parse may have left something in it. The zero then goes
        // through the range check like a parsed value and lies within the limits of every integer
        // type here.
        if (rc < 0 && s.mysql_zero) {
            v = 0;
            rc = 0;
        }
        if (rc < 0) {
            return rc;
        }
        /* The range check holds in every mode: non-strict MySQL forgives only
         * texts that are no number. */
        if (v < lo || v > hi) {
            return BCAST_ERR_OVERFLOW;
        }
        out[i] = (T)v;
        return 0;
    });
}

// Precision and scale are applied by the parser itself, so there is no separate range check as in
// the integer cast. The record is built in a local and copied to the slot only on success.
int32_t
bcast_text_to_dec(const char* name, xqenv* env, const bdta3_col* src, int32_t word, bdta3_col* dst,
                  uint16_t n, int32_t* err_arr, int16_t* err_cnt, bcast_states states)
{
    bcast_num_settings s = bcast_num_settings_read(env, false);
    // The type word packs the precision in bits 8 to 15 and the scale in bits 0 to 7; higher bits
    // are ignored. For 0x0A02 the precision is 10 and the scale 2.
    uint8_t prec = (uint8_t)(((uint32_t)word >> 8) & 0xFFu);
    uint8_t scale = (uint8_t)((uint32_t)word & 0xFFu);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, states};
    const bdta3_colstr* sc = bcast_cells(src);
    xdec* out = bcast_vals<xdec>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint32_t len = bcast_text_len(&sc[sr]);
        if (len == 0) {
            if (!bcast_empty_is_zero(s.mode)) {
                return BCAST_ROW_NULL;
            }
            xdec_fill_zero(&out[i]);
            return 0;
        }
        // Bytes past the limit are dropped without an error: of a 400-byte text the first 319 are
        // parsed, and whatever follows has no influence on the row.
        if (len > kNumTextMax) {
            len = kNumTextMax;
        }
        xdec x;
        int rc = xdec_from_char_with_len_prec(env, sc[sr].data, len, prec, scale, s.dec_char, &x);
        // The record is filled anew, since a failed parse gives no promise about the contents of
        // x.
        if (rc < 0 && s.mysql_zero) {
            xdec_fill_zero(&x);
            rc = 0;
        }
        if (rc < 0) {
            return rc;
        }
        out[i] = x;
        return 0;
    });
}

// Both widths are parsed as double and narrowed at the end, so FLOAT needs an overflow test of its
// own after the parse.
template <class T>
int32_t
bcast_text_to_floating(const char* name, xqenv* env, const bdta3_col* src, bdta3_col* dst,
                       uint16_t n, int32_t* err_arr, int16_t* err_cnt, bcast_states states)
{
    bcast_num_settings s = bcast_num_settings_read(env, true);
    bcast_walk w{env, name, src, dst, n, err_arr, err_cnt, BCAST_FLAG_BEFORE, states};
    const bdta3_colstr* sc = bcast_cells(src);
    T* out = bcast_vals<T>(dst);
    // One flag drives both infinity checks, the parser's and the one for narrowing to float. A
    // nonzero float mode switches off the two together.
    const int inf_is_error = s.float_mode == 0 ? 1 : 0;
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint32_t len = bcast_text_len(&sc[sr]);
        if (len == 0) {
            if (!bcast_empty_is_zero(s.mode)) {
                return BCAST_ROW_NULL;
            }
            out[i] = 0;
            return 0;
        }
        if (len > kNumTextMax) {
            len = kNumTextMax;
        }
        const char* t = sc[sr].data;
        double d = 0.0;
        // Special values are tried before ordinary numbers, and a return of 0 means the text was
        // one. Its value is stored at once, without the overflow test below, which would otherwise
        // refuse an infinity.
        if (xq_double_special_from_str(s.float_mode, t, len, &d) == 0) {
            out[i] = (T)d;
            return 0;
        }
        int rc = xq_double_from_char_with_nls(t, len, &d, inf_is_error, s.dec_char);
        // This covers failures of the parser only. The narrowing test comes later, so a number too
        // large for FLOAT is still an overflow in non-strict MySQL mode.
        if (rc < 0 && s.mysql_zero) {
            d = 0.0;
            rc = 0;
        }
        if (rc < 0) {
            return rc;
        }
        // A finite double can become infinite as a float: 1e39 fits a double but exceeds the float
        // maximum of about 3.4e38. The size test is constant for each T, so DOUBLE columns skip
        // the check.
        if (sizeof(T) == sizeof(float) && inf_is_error && isinf((float)d)) {
            return BCAST_ERR_OVERFLOW;
        }
        out[i] = (T)d;
        return 0;
    });
}

}  // namespace

// Each expansion defines one exported cast and passes its own name as text, so the walk is given
// the name of the function that was called.
#define BCAST_TEXT_BIT(name)                                                                       \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)m;                                                                                   \
        return bcast_text_to_bit(#name, env, src, dst, n, err_arr, err_cnt);                       \
    }
// The three BIT casts differ in name only. The CHAR one also walks with BCAST_STATES_COPY, whereas
// the CHAR casts to numbers below use BCAST_STATES_FAST.
BCAST_TEXT_BIT(bcast_char_to_bit)
BCAST_TEXT_BIT(bcast_varchar_to_bit)
BCAST_TEXT_BIT(bcast_varchar2_to_bit)
#undef BCAST_TEXT_BIT

#define BCAST_TEXT_INT(name, T, states, lo, hi)                                                    \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)m;                                                                                   \
        return bcast_text_to_integer<T>(#name, env, src, dst, n, err_arr, err_cnt, states, lo,     \
                                        hi);                                                       \
    }
BCAST_TEXT_INT(bcast_char_to_tinyint, int32_t, BCAST_STATES_FAST, -128, 127)
BCAST_TEXT_INT(bcast_char_to_smallint, int32_t, BCAST_STATES_FAST, -32768, 32767)
BCAST_TEXT_INT(bcast_char_to_int, int32_t, BCAST_STATES_FAST, INT32_MIN, INT32_MAX)
BCAST_TEXT_INT(bcast_char_to_int64, int64_t, BCAST_STATES_FAST, INT64_MIN, INT64_MAX)
BCAST_TEXT_INT(bcast_varchar_to_tinyint, int32_t, BCAST_STATES_COPY, -128, 127)
BCAST_TEXT_INT(bcast_varchar_to_smallint, int32_t, BCAST_STATES_COPY, -32768, 32767)
BCAST_TEXT_INT(bcast_varchar_to_int, int32_t, BCAST_STATES_COPY, INT32_MIN, INT32_MAX)
BCAST_TEXT_INT(bcast_varchar_to_int64, int64_t, BCAST_STATES_COPY, INT64_MIN, INT64_MAX)
BCAST_TEXT_INT(bcast_varchar2_to_tinyint, int32_t, BCAST_STATES_COPY, -128, 127)
BCAST_TEXT_INT(bcast_varchar2_to_smallint, int32_t, BCAST_STATES_COPY, -32768, 32767)
BCAST_TEXT_INT(bcast_varchar2_to_int, int32_t, BCAST_STATES_COPY, INT32_MIN, INT32_MAX)
BCAST_TEXT_INT(bcast_varchar2_to_int64, int64_t, BCAST_STATES_COPY, INT64_MIN, INT64_MAX)
#undef BCAST_TEXT_INT

#define BCAST_TEXT_DEC(name, states)                                                               \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,           \
                            bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)        \
    {                                                                                              \
        (void)m;                                                                                   \
        return bcast_text_to_dec(#name, env, src, len, dst, n, err_arr, err_cnt, states);          \
    }
BCAST_TEXT_DEC(bcast_char_to_dec, BCAST_STATES_FAST)
BCAST_TEXT_DEC(bcast_varchar_to_dec, BCAST_STATES_COPY)
BCAST_TEXT_DEC(bcast_varchar2_to_dec, BCAST_STATES_COPY)
#undef BCAST_TEXT_DEC

#define BCAST_TEXT_FLT(name, T, states)                                                            \
    extern "C" int32_t name(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,        \
                            uint16_t n, int32_t* err_arr, int16_t* err_cnt)                        \
    {                                                                                              \
        (void)m;                                                                                   \
        return bcast_text_to_floating<T>(#name, env, src, dst, n, err_arr, err_cnt, states);       \
    }
BCAST_TEXT_FLT(bcast_char_to_float, float, BCAST_STATES_FAST)
BCAST_TEXT_FLT(bcast_char_to_double, double, BCAST_STATES_FAST)
BCAST_TEXT_FLT(bcast_varchar_to_float, float, BCAST_STATES_COPY)
BCAST_TEXT_FLT(bcast_varchar_to_double, double, BCAST_STATES_COPY)
BCAST_TEXT_FLT(bcast_varchar2_to_float, float, BCAST_STATES_COPY)
BCAST_TEXT_FLT(bcast_varchar2_to_double, double, BCAST_STATES_COPY)
#undef BCAST_TEXT_FLT
