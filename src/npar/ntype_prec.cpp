/* Applying declared precisions to a type descriptor, the narrowing checks every numeric
 * cast goes through, and small tests of declared types against the number and date
 * settings. */
#include <math.h>
#include <string.h>

#include "xq/cfg.h"
#include "xq/ini.h"
#include "xq/ntype.h"
#include "xq/utl.h"

namespace {

constexpr int32_t E_INVALID_TYPE = -6119;
constexpr int32_t E_PREC_NOT_POSITIVE = -6143;
constexpr int32_t E_PREC_RANGE = -6121;
constexpr int32_t E_SCALE_EXCEEDS = -6144;
constexpr int32_t E_VECTOR_DIM = -14302;
constexpr int32_t E_OVERFLOW = -6102;

// This bound also keeps an accepted string length within the 16-bit len field, so the later casts
// to uint16_t lose nothing.
constexpr int32_t MAX_STR_LEN = 32767;
constexpr int32_t MAX_DEC_PREC = 38;
constexpr int32_t MAX_FLOAT_BITS = 126;
constexpr int32_t MAX_DOUBLE_BITS = 53;
constexpr int32_t MAX_REAL_BITS = 24;
constexpr int32_t MAX_VECTOR_DIM = 65535;

// Only the bare marker matches. Once set_vector has added a nonzero kind to prec, the same
// descriptor no longer passes this test.
bool
is_vector(const ntype* t)
{
    return t->type == NTYPE_BLOB && t->prec == NTYPE_PREC_VECTOR;
}

// The kind is added above the low byte of prec, so kind 2 adds 0x200 to the marker. The dimension
// goes into len unchecked; both callers test its range first.
int32_t
set_vector(ntype* t, int32_t dim, int32_t kind)
{
    t->len = (uint16_t)dim;
    t->prec = (uint16_t)(kind * 256 + NTYPE_PREC_VECTOR);
    return 0;
}

// Handles vectors first because their second number is an element kind, not a scale, and the sign
// checks below do not apply to it. A dimension of 0 passes only together with use_default and is
// stored as len 0.
int32_t
set_two(xqenv* session, ntype* t, const char* type_name, int32_t p1, int32_t p2,
        int32_t use_default)
{
    (void)session;
    if (is_vector(t)) {
        if (!(use_default && p1 == 0) && (p1 < 1 || p1 > MAX_VECTOR_DIM)) {
            return E_VECTOR_DIM;
        }
        return set_vector(t, p1, p2);
    }
    if (p1 < 1 || p2 < 0) {
        return E_PREC_NOT_POSITIVE;
    }
    if (t->type == NTYPE_DEC) {
        if (ntype_name_is_ora_float(type_name)) {
            return E_INVALID_TYPE;
        }
        /* The caller may read the stored numbers even when they are refused. */
        t->len = (uint16_t)p1;
        t->prec = (uint16_t)p2;
        if (p1 > MAX_DEC_PREC) {
            return E_PREC_RANGE;
        }
        // Equality is allowed: (4,4) passes, while (4,5) is refused with both numbers already
        // stored.
        if (p1 < p2) {
            return E_SCALE_EXCEEDS;
        }
        return 0;
    }
    // For intervals the numbers are only checked for sign. Nothing is written, so the descriptor
    // keeps the prec it came with.
    if (ntype_is_interval(t->type)) {
        return 0;
    }
    return E_INVALID_TYPE;
}

// The precision counts binary digits and only selects a storage size. FLOAT with 24 or less
// becomes a 4-byte REAL, FLOAT with 25 stays an 8-byte double, and 127 is refused.
int32_t
set_double(ntype* t, char* type_name, int32_t p1)
{
    if (p1 > MAX_FLOAT_BITS) {
        return E_PREC_RANGE;
    }
    if (p1 > MAX_DOUBLE_BITS) {
        p1 = MAX_DOUBLE_BITS;
    }
    if (type_name != nullptr && xq_stricmp(type_name, "FLOAT") == 0 && p1 <= MAX_REAL_BITS) {
        t->type = NTYPE_REAL;
        t->len = 4;
        // The caller's name buffer is rewritten in place so that it agrees with the new type. Five
        // bytes include the terminator and fit where "FLOAT" was.
        memcpy(type_name, "REAL", 5);
        return 0;
    }
    t->len = 8;
    return 0;
}

int32_t
set_one(xqenv* session, ntype* t, char* type_name, int32_t lob_len, int32_t p1)
{
    if (is_vector(t)) {
        if (p1 < 1 || p1 > MAX_VECTOR_DIM) {
            return E_VECTOR_DIM;
        }
        return set_vector(t, p1, 0);
    }
    // Zero is meaningful for date and time types, where it asks for no fractional digits; for
    // other types it is refused like a negative number.
    if (p1 < 0 || (p1 == 0 && !ntype_is_datetime(session, t->type) && !ntype_is_date_tz(t->type))) {
        return E_PREC_NOT_POSITIVE;
    }
    // Cleared before the switch, so cases that store no precision of their own, such as strings
    // and plain decimals, end with 0 rather than a leftover value.
    t->prec = 0;
    switch (t->type) {
    case NTYPE_CHAR:
    case NTYPE_CHAR_VAR:
    case NTYPE_VARCHAR:
        if (p1 > MAX_STR_LEN) {
            return E_PREC_RANGE;
        }
        t->len = (uint16_t)p1;
        if (ntype_is_varchar2(session, t)) {
            t->type = NTYPE_CHAR_VAR;
        }
        return 0;
    case NTYPE_BINARY:
    case NTYPE_VARBINARY:
        if (p1 > MAX_STR_LEN) {
            return E_PREC_RANGE;
        }
        t->len = (uint16_t)p1;
        return 0;
    case NTYPE_BLOB:
    case NTYPE_TEXT:
        // Without lob_len the number is accepted but dropped, and len stays as it was.
        if (lob_len) {
            t->len = (uint16_t)p1;
        }
        return 0;
    case NTYPE_TIMESTAMP:
        if (p1 > 9) {
            return E_PREC_RANGE;
        }
        t->prec = (uint16_t)p1;
        // More than six fractional digits need the wider type: precision 6 stays an 8-byte
        // TIMESTAMP, 7 becomes a 9-byte TIMESTAMP2.
        if (p1 > 6) {
            t->type = NTYPE_TIMESTAMP2;
            t->len = 9;
        } else {
            t->len = 8;
        }
        return 0;
    case NTYPE_TIME:
        if (p1 > 6) {
            return E_PREC_RANGE;
        }
        t->len = 5;
        t->prec = (uint16_t)p1;
        return 0;
    case NTYPE_DOUBLE:
        return set_double(t, type_name, p1);
    case NTYPE_DEC:
        // Among the names this test accepts, only FLOAT may carry a precision. Its len then holds
        // binary digits, up to 126, and prec holds a marker instead of a scale, so readers must
        // check prec before treating len as decimal digits.
        if (ntype_name_is_ora_float(type_name)) {
            if (xq_stricmp(type_name, "FLOAT") != 0) {
                return E_INVALID_TYPE;
            }
            if (p1 < 1 || p1 > MAX_FLOAT_BITS) {
                return E_PREC_RANGE;
            }
            t->len = (uint16_t)p1;
            t->prec = NTYPE_PREC_FLOAT;
            return 0;
        }
        t->len = (uint16_t)p1;
        return p1 > MAX_DEC_PREC ? E_PREC_RANGE : 0;
    default:
        return E_INVALID_TYPE;
    }
}

}  // namespace

extern "C" {

// With count 0 the descriptor is left untouched. Otherwise use_default replaces p1 before the
// dispatch: a plain decimal with count 2 and p2 of 4 ends as len 38, prec 4. Types without a
// default are refused here.
int32_t
ntype_set_and_check_prec(xqenv* session, ntype* t, char* type_name, int32_t lob_len, int32_t p1,
                         int32_t p2, int32_t count, int32_t use_default)
{
    if (count == 0) {
        return 0;
    }
    if (use_default) {
        if (t->type == NTYPE_DEC && !ntype_name_is_ora_float(type_name)) {
            p1 = MAX_DEC_PREC;
        } else if (is_vector(t)) {
            p1 = 0;
        } else {
            return E_INVALID_TYPE;
        }
    }
    if (count != 1) {
        return set_two(session, t, type_name, p1, p2, use_default);
    }
    return set_one(session, t, type_name, lob_len, p1);
}

// The upper bound is exclusive because INT64_MAX has no exact double and would round up to 2^63,
// which does not fit. The largest double accepted is 2^63 - 1024.
int32_t
ntype_is_lint64_overflow(double x)
{
    /* Written so that NaN fails both comparisons. */
    return (x >= -9223372036854775808.0 && x < 9223372036854775808.0) ? 0 : E_OVERFLOW;
}

// The argument is wider than the target so that the value can be tested before it is narrowed;
// testing afterwards would always succeed.
int32_t
ntype_is_lint_overflow(int64_t v)
{
    return (v >= INT32_MIN && v <= INT32_MAX) ? 0 : E_OVERFLOW;
}

int32_t
ntype_is_sint_overflow(int64_t v)
{
    return (v >= INT16_MIN && v <= INT16_MAX) ? 0 : E_OVERFLOW;
}

int32_t
ntype_is_tint_overflow(int64_t v)
{
    return (v >= INT8_MIN && v <= INT8_MAX) ? 0 : E_OVERFLOW;
}

// Only infinities are reported. NaN passes, unlike in ntype_is_lint64_overflow.
int32_t
ntype_is_double_overflow(double x)
{
    return isinf(x) ? E_OVERFLOW : 0;
}

int32_t
ntype_is_float_overflow(double x)
{
    /* Compared rather than converted: narrowing an out-of-range double to float is
     * undefined. From half a unit above FLT_MAX the rounding goes to infinity. */
    if (isnan(x)) {
        return 0;
    }
    // The bound itself is refused because it is a tie, and rounding half to even carries it up to
    // 2^128. Infinity is caught by the same comparison.
    return fabs(x) >= 0x1.ffffffp127 ? E_OVERFLOW : 0;
}

// Returns 1 when the type suits the setting. In mode 0 only the decimal with the float marker
// fails; in mode 1 that one passes and other types declared under such a name fail.
int32_t
ntype_number_mode_match(xqenv* session, const ntype* t, const char* type_name)
{
    int32_t mode = ini_get_value2(session, INI_PARA_NUMBER_MODE);
    if (t->type == NTYPE_DEC && t->prec == NTYPE_PREC_FLOAT) {
        return mode != 0;
    }
    return !(ntype_name_is_ora_float(type_name) && mode == 1);
}

// Only the low byte of flags matters: 0x100 still allows the conversion, 0x101 does not.
int32_t
ntype_param_can_cvt_double_to_dec(int32_t code, uint32_t flags)
{
    return (code == NTYPE_REAL || code == NTYPE_DOUBLE) && (flags & 0xFFu) == 0;
}

// Takes the target first, while ntype_check_date_to_oracle_date takes the source first. Both use
// plain int32_t codes, so swapped arguments would compile without a warning.
int32_t
ntype_param_is_double_to_dec(int32_t target, int32_t source)
{
    return target == NTYPE_DEC && (source == NTYPE_REAL || source == NTYPE_DOUBLE);
}

int32_t
ntype_check_date_to_oracle_date(xqenv* session, int32_t source, int32_t target)
{
    (void)session;
    return source == NTYPE_DATE && target == NTYPE_TIMESTAMP;
}

int32_t
ntype_check_date_to_oracle_date_for_desc(xqenv* session, int32_t code)
{
    (void)session;
    return code == NTYPE_DATE && ini_enable_oracle_date_fmt() != 0;
}

}  // extern "C"
