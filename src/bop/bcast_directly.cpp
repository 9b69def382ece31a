/* Text operands of comparisons with INT, BIGINT and DECIMAL columns: the exact value,
 * the neighbouring integer that keeps the comparison's outcome, or the bound states
 * 5 (below every value of the type) and 6 (above every value, or equal to none). */
#include <string.h>

#include "bcast_frame.h"
#include "xq/ini.h"
#include "xq/xdec.h"

namespace {

// The two range codes are answers rather than failures: the row functions below turn them into
// bound states and return 0, while any other negative code goes back to the caller.
#define BCAST_ERR_ABOVE (-6164)
#define BCAST_ERR_BELOW (-6165)
#define BCAST_SCALE_CUT 114
/* The state output when the operand is a value. */
constexpr int32_t kNoState = INT32_MIN;
/* The decimal reader's text limit. */
constexpr uint32_t kDecTextMax = 319;

enum op_class { OP_UP, OP_DOWN, OP_EQ, OP_OTHER };

// dt_bound_class_of in bcast_dt.cpp sorts the same six codes into the same groups, so a change
// here has to be matched there.
op_class
op_class_of(uint16_t op)
{
    switch (op) {
    case 60:
    case 1014:
        return OP_UP;
    case 62:
    case 1013:
        return OP_DOWN;
    case 61:
    case 1016:
        return OP_EQ;
    default:
        return OP_OTHER;
    }
}

/* The inexact or out-of-range integer operand by operator; rc is 114, -6164 or
 * -6165 and v the value truncated toward zero. */
template <class T>
void
int_bound(int rc, int64_t v, char sign, uint16_t op, int32_t* state, T* out, int64_t lo, int64_t hi)
{
    // The sign comes separately because v can lose it: 0.5 and -0.5 both truncate to 0. Going up,
    // 0.5 gives 0 + 1 = 1 and -0.5 gives 0; going down, 0.5 gives 0 and -0.5 gives 0 - 1 = -1.
    // Either the state or the value is written, not both, so the caller presets the state and
    // tests it first.
    switch (op_class_of(op)) {
    case OP_UP:
        // The test against hi must precede the addition, which would otherwise leave the type: for
        // INT, 2147483647.5 has v equal to hi and becomes state 6, not 2147483648. With a range
        // code v is not consulted.
        if (rc == BCAST_ERR_ABOVE || (rc != BCAST_ERR_BELOW && v == hi && sign == '+')) {
            *state = 6;
        } else if (rc == BCAST_ERR_BELOW) {
            *state = 5;
        } else {
            *out = (T)(sign == '+' ? v + 1 : v);
        }
        return;
    case OP_DOWN:
        // The mirror case: -2147483648.5 truncates to lo, and INT has no value one lower, so the
        // bound becomes state 5.
        if (rc == BCAST_ERR_BELOW || (rc != BCAST_ERR_ABOVE && v == lo && sign == '-')) {
            *state = 5;
        } else if (rc == BCAST_ERR_ABOVE) {
            *state = 6;
        } else {
            *out = (T)(sign == '-' ? v - 1 : v);
        }
        return;
    case OP_EQ:
    case OP_OTHER:
        /* No value of the type equals the operand; an unknown operator gets the
         * same answer rather than an unwritten value. */
        *state = 6;
        return;
    }
}

// Both outputs get a start value because the callers pass uninitialised variables and hand them on
// to int_bound even after a range code.
int
read_directly(xqenv* env, const char* text, uint32_t len, uint8_t dec_char, int64_t* v, char* sign)
{
    *v = 0;
    *sign = '+';
    return str2int64_directly(env, text, len, dec_char, v, sign);
}

struct direct_settings {
    bool mysql_zero;
    int32_t mode;
    uint8_t dec_char;
};

direct_settings
direct_settings_read(xqenv* env, bool with_dec_char)
{
    direct_settings s;
    s.mysql_zero = ini_is_mysql_illegal_varchar_cast_digit(env) != 0;
    s.mode = bcast_var_get_global_compatible_mode(env);
    s.dec_char = with_dec_char ? bcast_dec_char(env) : (uint8_t)'.';
    return s;
}

// Decides what an empty operand means: the number 0 in modes 3 and 4, NULL in the others.
bool
empty_is_zero(int32_t mode)
{
    return mode == 3 || mode == 4;
}

/* The INT and BIGINT casts: no error array; the first failing row ends the call
 * with its code, unpushed, and is NULL. */
template <class T, class Low>
int32_t
int_directly_low(const bdta3_col* src, bdta3_col* dst, uint16_t n, const direct_settings& s,
                 Low low)
{
    // Output rows are dense while input rows go through the selection: with row_sel {4, 9}, output
    // 0 reads source row 4 and output 1 reads source row 9. So sr indexes the source arrays and i
    // the output arrays.
    const bdta3_colstr* sc = bcast_cells(src);
    const uint8_t* ss = src->data->states;
    uint8_t* ds = dst->data->states;
    const uint16_t* sel = src->row_sel;
    T* out = bcast_vals<T>(dst);
    // Copied before the loop, since rows may only clear it; copying it afterwards would undo a
    // NULL or bound state met on the way.
    dst->all_not_null = src->all_not_null;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t sr = sel != nullptr ? sel[i] : i;
        ds[i] = ss[sr];
        if (ds[i] == 0) {
            continue;
        }
        const uint32_t len = sc[sr].len > 0 ? (uint32_t)sc[sr].len : 0;
        if (len == 0) {
            if (empty_is_zero(s.mode)) {
                out[i] = 0;
            } else {
                ds[i] = 0;
                dst->all_not_null = 0;
            }
            continue;
        }
        int32_t state = kNoState;
        T v = 0;
        // The row function takes a 16-bit length. Without the cap a text of 65536 bytes would wrap
        // to length 0; with it the first 65535 bytes are read.
        int32_t rc = low(sc[sr].data, (uint16_t)(len > 0xFFFFu ? 0xFFFFu : len), &state, &v);
        // Out-of-range text does not arrive here as a failure, for it has already become state 5
        // or 6 with rc 0. Other failures turn into the plain value 0 when the setting is on.
        if (rc < 0 && s.mysql_zero) {
            rc = 0;
            v = 0;
            state = kNoState;
        }
        if (rc < 0) {
            ds[i] = 0;
            return rc;
        }
        // A bound lives in the state byte, so a result row may hold 5 or 6 there, and its value is
        // only a filler 0.
        if (state == kNoState) {
            out[i] = v;
        } else {
            ds[i] = (uint8_t)state;
            out[i] = 0;
            dst->all_not_null = 0;
        }
    }
    return 0;
}

}  // namespace

extern "C" int32_t
bcast_varchar_to_int_directly_low(xqenv* env, const char* text, uint16_t len, uint16_t op,
                                  uint8_t dec_char, int32_t* state, int32_t* value)
{
    *state = kNoState;
    int64_t v;
    char sign;
    int rc = read_directly(env, text, len, dec_char, &v, &sign);
    if (rc < 0 && rc != BCAST_ERR_ABOVE && rc != BCAST_ERR_BELOW) {
        return rc;
    }
    // The reader works in 64 bits, so the INT range is checked here. 3000000000 reads well but
    // exceeds INT32_MAX and takes the above-range code; 2147483647.5 truncates to INT32_MAX,
    // passes, and is settled in int_bound.
    if (rc >= 0 && v > INT32_MAX) {
        rc = BCAST_ERR_ABOVE;
    } else if (rc >= 0 && v < INT32_MIN) {
        rc = BCAST_ERR_BELOW;
    }
    if (rc == 0) {
        *value = (int32_t)v;
        return 0;
    }
    int_bound<int32_t>(rc, v, sign, op, state, value, INT32_MIN, INT32_MAX);
    return 0;
}

extern "C" int32_t
bcast_varchar_to_int64_directly_low(xqenv* env, const char* text, uint16_t len, uint16_t op,
                                    int32_t* state, int64_t* value)
{
    *state = kNoState;
    int64_t v;
    char sign;
    int rc = read_directly(env, text, len, bcast_dec_char(env), &v, &sign);
    if (rc < 0 && rc != BCAST_ERR_ABOVE && rc != BCAST_ERR_BELOW) {
        return rc;
    }
    // No narrowing step is needed, as the reader's 64-bit result already has the width of the
    // column.
    if (rc == 0) {
        *value = v;
        return 0;
    }
    int_bound<int64_t>(rc, v, sign, op, state, value, INT64_MIN, INT64_MAX);
    return 0;
}

extern "C" int32_t
bcast_varchar_to_dec_directly_low(xqenv* env, const char* text, uint32_t len, uint16_t prec,
                                  uint16_t scale, uint8_t dec_char, uint16_t op, int32_t* state,
                                  xdec* value)
{
    *state = kNoState;
    xdec x;
    int rc =
        xdec_from_char_with_len_prec3(env, text, len, (uint8_t)prec, (uint8_t)scale, dec_char, &x);
    if (rc < 0 && rc != BCAST_ERR_ABOVE && rc != BCAST_ERR_BELOW) {
        return rc;
    }
    // Unlike in the integer casts, a positive code is accepted too: the value read at this
    // precision and scale is the operand, with no step to a neighbour.
    if (rc >= 0) {
        *value = x;
        return 0;
    }
    xdec_fill_zero(value);
    switch (op_class_of(op)) {
    case OP_EQ:
        *state = 6;
        break;
    // Both directions share the state, for an operand outside the range lies on the same side of
    // every column value whichever way the comparison runs.
    case OP_UP:
    case OP_DOWN:
        *state = rc == BCAST_ERR_ABOVE ? 6 : 5;
        break;
    case OP_OTHER:
        break;
    }
    return 0;
}

extern "C" int32_t
bcast_varchar_to_int_directly(xqenv* env, rt_memobj* m, uint16_t op, const bdta3_col* src,
                              int32_t unused, bdta3_col* dst, uint16_t n, int32_t* err_arr,
                              int16_t* err_cnt)
{
    (void)m, (void)unused, (void)err_arr, (void)err_cnt;
    const direct_settings s = direct_settings_read(env, true);
    return int_directly_low<int32_t>(
        src, dst, n, s, [&](const char* text, uint16_t len, int32_t* st, int32_t* v) {
            return bcast_varchar_to_int_directly_low(env, text, len, op, s.dec_char, st, v);
        });
}

extern "C" int32_t
bcast_varchar_to_int64_directly(xqenv* env, rt_memobj* m, uint16_t op, const bdta3_col* src,
                                int32_t unused, bdta3_col* dst, uint16_t n, int32_t* err_arr,
                                int16_t* err_cnt)
{
    (void)m, (void)unused, (void)err_arr, (void)err_cnt;
    // Passes false because the BIGINT row function fetches the decimal character itself;
    // s.dec_char is not read on this path.
    const direct_settings s = direct_settings_read(env, false);
    return int_directly_low<int64_t>(
        src, dst, n, s, [&](const char* text, uint16_t len, int32_t* st, int64_t* v) {
            return bcast_varchar_to_int64_directly_low(env, text, len, op, st, v);
        });
}

extern "C" int32_t
bcast_varchar_to_dec_directly(xqenv* env, rt_memobj* m, uint16_t op, const bdta3_col* src,
                              uint16_t prec, uint16_t scale, bdta3_col* dst, uint16_t n,
                              int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    const direct_settings s = direct_settings_read(env, true);
    bcast_walk w{env,
                 "bcast_varchar_to_dec_directly",
                 src,
                 dst,
                 n,
                 err_arr,
                 err_cnt,
                 BCAST_FLAG_BEFORE,
                 BCAST_STATES_COPY};
    const bdta3_colstr* sc = bcast_cells(src);
    xdec* out = bcast_vals<xdec>(dst);
    return bcast_run(w, [&](uint32_t sr, uint32_t i) -> int32_t {
        uint32_t len = sc[sr].len > 0 ? (uint32_t)sc[sr].len : 0;
        if (len == 0) {
            if (!empty_is_zero(s.mode)) {
                return BCAST_ROW_NULL;
            }
            xdec_fill_zero(&out[i]);
            return 0;
        }
        // Keeps the length within what the decimal reader takes; bytes after the first 319 do not
        // affect the result.
        if (len > kDecTextMax) {
            len = kDecTextMax;
        }
        int32_t state = kNoState;
        xdec v;
        int32_t rc = bcast_varchar_to_dec_directly_low(env, sc[sr].data, len, prec, scale,
                                                       s.dec_char, op, &state, &v);
        if (rc < 0 && s.mysql_zero) {
            xdec_fill_zero(&v);
            state = kNoState;
            rc = 0;
        }
        if (rc < 0) {
            return rc;
        }
        if (state == kNoState) {
            out[i] = v;
        } else {
            dst->data->states[i] = (uint8_t)state;
            xdec_fill_zero(&out[i]);
            dst->all_not_null = 0;
        }
        return 0;
    });
}
