// Application values into server BIT, integer, BOOLEAN, DEC, REAL and DOUBLE.
//
// Every source is read first into a value wide enough for all of them (a 128-bit
// integer, a double, a text or a decimal), and the target then decides whether
// it fits; so a range test is made once per target and applies exactly where a
// source can exceed it. The destination is written only after every check.
//
// c2d_map names these converters; vexa_num_c2d_get hands out the same code by
// cell.
#include <cmath>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "xq/cpu.h"
#include "xq/ucvt.h"
#include "xq/utl.h"
#include "vexa_num_cvt_int.h"
#include "xq/xdec.h"

namespace {

using i128 = __int128;

// The order is part of the interface: kChr to kBin have the values 0 to 12, and vexa_num_c2d_get
// casts C type codes 0 to 12 straight into them. The six intervals must also stay together and in
// order, as they are reached by offset from kIvY. Moving an entry would silently select another
// converter.
enum Src {
    kChr,
    kSShort,
    kUShort,
    kSLong,
    kULong,
    kFloat,
    kDoub,
    kBit,
    kSTint,
    kUTint,
    kSBint,
    kUBint,
    kBin,
    kNum,
    kIvY,
    kIvM,
    kIvD,
    kIvH,
    kIvMI,
    kIvS,
    kSrcCount
};
// Indexes kWidth in convert and kDefault in vexa_num_c2d_get, so a new target needs an entry in
// the same place in both tables.
enum Tgt { kTBit, kTTint, kTSint, kTInt, kTInt64, kTBool, kTDec, kTFloat, kTDoub, kTgtCount };

// Longest number text read in place or after conversion from UTF-16.
constexpr uint32_t kTextMax = 1024;

// The caller's arguments as every target converter gets them. convert has checked the pointers by
// then; src may still be null for text of no length. Only to_dec looks at type and dst_size.
struct Args {
    const void* src;
    int64_t src_len;
    void* dst;
    uint64_t dst_size;
    const vexa_type_desc* type;
    vexa_zone_info* ctx;
};

// Filled in by the converters and copied to the caller's optional pointers only when the
// conversion did not fail.
struct Out {
    uint64_t written;
    uint64_t consumed;
};

// Decimal character of application text, '.' when none is set. Text made from a NUMERIC structure
// does not use it and is read with '.' throughout.
uint8_t
dec_char(const vexa_zone_info* ctx)
{
    return ctx->num_chars[0] != '\0' ? static_cast<uint8_t>(ctx->num_chars[0]) : '.';
}

// Copies the bytes instead of dereferencing, because an application buffer need not be aligned for
// T.
template <typename T>
T
load(const void* p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// ------------------------------------------------------------------ text

struct Text {
    // Not terminated when it points at the application's own text, so it must be read together
    // with n.
    const char* p;
    uint32_t n;
    // What the caller is told was used up: the full length for text read in place, the converter's
    // own count for UTF-16. It can differ from n.
    uint64_t consumed;
};

// Application text ready to be read: UTF-16 is converted into buf (1,025 bytes)
// and held to 1,024 bytes in the local code page; other text is read in place,
// held to 1,024 bytes when limited.
int32_t
prep_text(const Args& a, bool limited, char* buf, Text* t)
{
    // A negative length reads as empty text.
    const uint64_t len = a.src_len > 0 ? static_cast<uint64_t>(a.src_len) : 0;
    if (a.ctx->app_code == PG_UTF16) {
        uint64_t count = 0, chars = 0, n = 0;
        if (len != 0) {
            auto enc = static_cast<pg_encoding>(a.ctx->code.local_code);
            // The converted size is asked for first, so text that is too long is refused before
            // anything is written to buf.
            if (xq_get_utf16_to_local_byte_num(a.src, len, enc, &count) != 0 || count > kTextMax) {
                return VEXA_CODE_CVT_STR;
            }
            xq_Utf16ToLocal(a.src, len, enc, buf, kTextMax + 1, &chars, nullptr, &n);
            if (n > kTextMax) {
                return VEXA_CODE_CVT_STR;
            }
        }
        *t = {buf, static_cast<uint32_t>(n), chars};
        return VEXA_CODE_SUCCESS;
    }
    // Even unlimited text must fit the 32-bit length in Text.
    if ((limited && len > kTextMax) || len > UINT32_MAX) {
        return VEXA_CODE_CVT_STR;
    }
    *t = {static_cast<const char*>(a.src), static_cast<uint32_t>(len), len};
    return VEXA_CODE_SUCCESS;
}

// Text into a 64-bit integer: the first fraction digit rounds, an exponent reads
// as a decimal; empty text is no number.
int32_t
text_int64(const Args& a, int64_t* v, uint64_t* consumed)
{
    char buf[kTextMax + 1];
    Text t;
    int32_t rc = prep_text(a, true, buf, &t);
    if (rc != VEXA_CODE_SUCCESS) {
        return rc;
    }
    if (t.n == 0 || str2int64_with_blank(t.p, t.n, dec_char(a.ctx), v) != 0) {
        return VEXA_CODE_CVT_STR;
    }
    *consumed = t.consumed;
    return VEXA_CODE_SUCCESS;
}

// ---------------------------------------------------------------- NUMERIC

// A NUMERIC structure (19 bytes at p) as decimal text; the structure's own
// precision and scale shape the text only.
int32_t
numeric_text(const void* p, char* buf)
{
    vexa_numeric_struct n = load<vexa_numeric_struct>(p);
    return vexa_numeric_to_string(&n, buf);
}

// The integer part of NUMERIC text, saturated far beyond every target's range;
// *has_point tells whether a fraction followed.
i128
numeric_int_part(const char* text, bool* has_point)
{
    const char* s = text;
    bool neg = false;
    if (*s == '-' || *s == '+') {
        neg = *s == '-';
        ++s;
    }
    // Digits stop adding up once v reaches 2^100. One more step from below that stays under 2^104,
    // so 128 bits never overflow, while the value is far enough outside every integer range to be
    // refused later. The loop still passes the remaining digits, so that s ends on the point if
    // there is one.
    constexpr i128 kCap = static_cast<i128>(1) << 100;
    i128 v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (v < kCap) {
            v = v * 10 + (*s - '0');
        }
    }
    *has_point = *s == '.';
    return neg ? -v : v;
}

// ---------------------------------------------------------------- sources

// Signed sources sign-extended, unsigned ones zero-extended; a single-field
// interval is its field, negated when the sign says so.
i128
read_integer(Src s, const void* p)
{
    // The 128-bit result holds both ends of the 64-bit types. An unsigned 18446744073709551615
    // stays positive, and so fails the range test of a signed target instead of turning into -1.
    switch (s) {
    case kSShort:
        return load<int16_t>(p);
    case kUShort:
        return load<uint16_t>(p);
    case kSLong:
        return load<int32_t>(p);
    case kULong:
        return load<uint32_t>(p);
    case kSTint:
        return load<int8_t>(p);
    case kUTint:
        return load<uint8_t>(p);
    case kSBint:
        return load<int64_t>(p);
    case kUBint:
        return load<uint64_t>(p);
    default:
        break;
    }
    // Reached by the single-field intervals only; the source must then hold the whole interval
    // structure, not just the one field.
    vexa_interval_struct iv = load<vexa_interval_struct>(p);
    uint32_t f = 0;
    switch (s) {
    case kIvY:
        f = iv.intval.year_month.year;
        break;
    case kIvM:
        f = iv.intval.year_month.month;
        break;
    case kIvD:
        f = iv.intval.day_second.day;
        break;
    case kIvH:
        f = iv.intval.day_second.hour;
        break;
    case kIvMI:
        f = iv.intval.day_second.minute;
        break;
    default:
        f = iv.intval.day_second.second;
        break;
    }
    i128 v = f;
    // The unsigned field is widened before it is negated, so 4294967295 becomes -4294967295
    // without wrapping.
    return iv.interval_sign == 1 ? -v : v;
}

// A BIT source read as a number: 1 only when a byte was given and it is not 0.
bool
bit_value(const Args& a)
{
    // The length is tested first, so a source of length 0 is never read.
    return a.src_len != 0 && *static_cast<const uint8_t*>(a.src) != 0;
}

// ---------------------------------------------------------------- integers

struct IntTarget {
    i128 lo;
    i128 hi;
    uint32_t width;
};

IntTarget
int_target(Tgt t)
{
    switch (t) {
    case kTTint:
        return {INT8_MIN, INT8_MAX, 1};
    case kTSint:
        return {INT16_MIN, INT16_MAX, 2};
    case kTInt:
        return {INT32_MIN, INT32_MAX, 4};
    default:
        return {INT64_MIN, INT64_MAX, 8};
    }
}

// Expects a value already inside the target's range and keeps its low bytes in two's complement:
// -2 with width 2 is stored as 0xFFFE.
void
store_int(void* dst, i128 v, uint32_t width)
{
    auto u = static_cast<uint64_t>(v);
    switch (width) {
    case 1:
        *static_cast<uint8_t*>(dst) = static_cast<uint8_t>(u);
        break;
    case 2:
        cpu_write_2bytes(dst, static_cast<uint32_t>(u));
        break;
    case 4:
        cpu_write_4bytes(dst, static_cast<uint32_t>(u));
        break;
    default:
        cpu_write_lint64(dst, u);
        break;
    }
}

// A REAL or DOUBLE value tested against the bounds in its own precision (the
// float widens exactly), then truncated toward zero. NaN fits no integer.
int32_t
float_to_int(double d, const IntTarget& it, i128* v, bool* lost)
{
    if (std::isnan(d)) {
        return VEXA_CODE_OUT_OF_RANGE;
    }
    const double lo = static_cast<double>(static_cast<int64_t>(it.lo));
    // INT64_MAX has no exact double and would round up to 2^63, so the 8-byte bound is a strict
    // comparison with 2^63; with <= that value would pass and overflow the cast below. The test
    // comes before truncation, so 127.5 does not fit a 1-byte target although it would truncate to
    // 127.
    const bool ok = it.width == 8
                        ? (d >= lo && d < 9223372036854775808.0)
                        : (d >= lo && d <= static_cast<double>(static_cast<int64_t>(it.hi)));
    if (!ok) {
        return VEXA_CODE_OUT_OF_RANGE;
    }
    double tr = std::trunc(d);
    *v = static_cast<int64_t>(tr);
    *lost = tr != d;
    return VEXA_CODE_SUCCESS;
}

int32_t
to_int(Src s, Tgt t, const Args& a, Out* o)
{
    const IntTarget it = int_target(t);
    i128 v = 0;
    bool lost = false;
    // Starting value for all sources; text replaces it with its own count.
    o->consumed = static_cast<uint64_t>(a.src_len);
    switch (s) {
    case kChr: {
        int64_t x = 0;
        int32_t rc = text_int64(a, &x, &o->consumed);
        if (rc != VEXA_CODE_SUCCESS) {
            return rc;
        }
        v = x;
        break;
    }
    case kFloat:
    case kDoub: {
        double d = s == kFloat ? load<float>(a.src) : load<double>(a.src);
        int32_t rc = float_to_int(d, it, &v, &lost);
        if (rc != VEXA_CODE_SUCCESS) {
            return rc;
        }
        break;
    }
    case kBit:
        v = bit_value(a) ? 1 : 0;
        break;
    // The bytes are taken as the integer itself, so their number must match the target's width
    // exactly: 4 bytes for a 4-byte target, with no widening from 2.
    case kBin: {
        if (a.src_len != static_cast<int64_t>(it.width)) {
            return VEXA_CODE_OUT_OF_RANGE;
        }
        switch (it.width) {
        case 1:
            v = load<int8_t>(a.src);
            break;
        case 2:
            v = load<int16_t>(a.src);
            break;
        case 4:
            v = load<int32_t>(a.src);
            break;
        default:
            v = load<int64_t>(a.src);
            break;
        }
        break;
    }
    case kNum: {
        char buf[VEXA_NUMERIC_TEXT_MAX];
        int32_t rc = numeric_text(a.src, buf);
        if (rc != VEXA_CODE_SUCCESS) {
            return rc;
        }
        // The 4-byte target goes through a double and reports no lost fraction; the others read
        // the digits. 12.7 thus gives 12 with success for kTInt, but 12 with VEXA_CODE_LOST_SCALE
        // for kTInt64.
        if (t == kTInt) {
            double d = 0;
            rc = xq_double_from_char_with_nls(buf, static_cast<uint32_t>(strlen(buf)), &d, 0, '.');
            if (rc != 0) {
                return VEXA_CODE_CVT_STR;
            }
            // Truncated before the range test: 2147483647.9 still fits.
            bool dropped = false;
            rc = float_to_int(std::trunc(d), it, &v, &dropped);
            if (rc != VEXA_CODE_SUCCESS) {
                return rc;
            }
        } else {
            bool has_point = false;
            v = numeric_int_part(buf, &has_point);
            // Only the 8-byte target reports the fraction, and a point in the text is enough,
            // whatever digits follow it.
            lost = t == kTInt64 && has_point;
        }
        break;
    }
    default:
        v = read_integer(s, a.src);
        break;
    }
    // The one range test for text, binary, interval and integer sources. Floating values have
    // passed their own by now, since they could not be cast to an integer before it.
    if (v < it.lo || v > it.hi) {
        return VEXA_CODE_OUT_OF_RANGE;
    }
    store_int(a.dst, v, it.width);
    o->written = it.width;
    // The value is stored even when a fraction was dropped; only the return code differs.
    return lost ? VEXA_CODE_LOST_SCALE : VEXA_CODE_SUCCESS;
}

// ---------------------------------------------------------------- BIT, BOOLEAN

// A numeric structure as BIT or BOOLEAN: its integer part is not 0.
int32_t
numeric_is_one(const void* src, bool* one)
{
    char buf[VEXA_NUMERIC_TEXT_MAX];
    int32_t rc = numeric_text(src, buf);
    if (rc != VEXA_CODE_SUCCESS) {
        return rc;
    }
    bool has_point = false;
    *one = numeric_int_part(buf, &has_point) != 0;
    return VEXA_CODE_SUCCESS;
}

// The one byte of a BIT or BOOLEAN.
int32_t
put_flag(const Args& a, Out* o, bool one)
{
    *static_cast<uint8_t*>(a.dst) = one ? 1 : 0;
    o->written = 1;
    return VEXA_CODE_SUCCESS;
}

// Every source is reduced to whether its integer value is 0, so how a fraction is treated decides
// the result: text rounds, so '0.6' gives 1, while a double of 0.6 truncates and gives 0.
int32_t
to_bit(Src s, const Args& a, Out* o)
{
    bool one = false;
    o->consumed = static_cast<uint64_t>(a.src_len);
    switch (s) {
    case kChr: {
        int64_t x = 0;
        int32_t rc = text_int64(a, &x, &o->consumed);
        if (rc != VEXA_CODE_SUCCESS) {
            return rc;
        }
        one = x != 0;
        break;
    }
    case kFloat:
    case kDoub: {
        // Truncated toward zero: only a magnitude of 1 or more is not 0; NaN is 0.
        double d = s == kFloat ? load<float>(a.src) : load<double>(a.src);
        one = std::fabs(d) >= 1.0;
        break;
    }
    case kBit:
        one = *static_cast<const uint8_t*>(a.src) != 0;
        break;
    case kBin:
        // Binary must be exactly one byte, and any value but 0 in it counts as 1.
        if (a.src_len != 1) {
            return VEXA_CODE_OUT_OF_RANGE;
        }
        one = *static_cast<const uint8_t*>(a.src) != 0;
        break;
    case kNum: {
        int32_t rc = numeric_is_one(a.src, &one);
        if (rc != VEXA_CODE_SUCCESS) {
            return rc;
        }
        break;
    }
    default:
        one = read_integer(s, a.src) != 0;
        break;
    }
    return put_flag(a, o, one);
}

int32_t
to_bool(Src s, const Args& a, Out* o)
{
    bool one = false;
    o->consumed = static_cast<uint64_t>(a.src_len);
    switch (s) {
    case kChr: {
        char buf[kTextMax + 1];
        Text t;
        // No 1,024-byte limit for text read in place, as utl_string_to_bool takes the pointer and
        // length directly. UTF-16 still has to fit buf.
        int32_t rc = prep_text(a, false, buf, &t);
        if (rc != VEXA_CODE_SUCCESS) {
            return rc;
        }
        int b =
            utl_string_to_bool(a.ctx->svr_comp_mode, t.p != nullptr ? t.p : "", t.n, 0, nullptr);
        // 2 is the answer for text that is no boolean; only 1 is true.
        if (b == 2) {
            return VEXA_CODE_CVT_STR;
        }
        one = b == 1;
        o->consumed = t.consumed;
        break;
    }
    case kFloat:
        // Nothing is truncated here, unlike BIT: 0.5 is true. NaN compares unequal to 0 and is
        // true as well.
        one = load<float>(a.src) != 0.0f;
        break;
    case kDoub:
        one = load<double>(a.src) != 0.0;
        break;
    case kBit: {
        uint8_t b = *static_cast<const uint8_t*>(a.src);
        // Only 0 and 1 are accepted, where to_bit takes any byte other than 0 as 1.
        if (b > 1) {
            return VEXA_CODE_OUT_OF_RANGE;
        }
        one = b == 1;
        break;
    }
    case kNum: {
        int32_t rc = numeric_is_one(a.src, &one);
        if (rc != VEXA_CODE_SUCCESS) {
            return rc;
        }
        break;
    }
    default:
        one = read_integer(s, a.src) != 0;
        break;
    }
    return put_flag(a, o, one);
}

// ---------------------------------------------------------------- DEC

bool
xdec_is_zero(const xdec& x)
{
    return x.value[0] == XDEC_SIGN_ZERO;
}

int32_t
to_dec(Src s, const Args& a, Out* o)
{
    auto prec = static_cast<uint8_t>(a.type->prec);
    auto scale = static_cast<uint8_t>(a.type->scale);
    // Without a precision the float scale is replaced by 0. The digit check further down is then
    // off too, since it needs a precision.
    if (prec == 0 && scale == XDEC_FLOAT_SCALE) {
        scale = 0;
    }
    // A failure of the column's own text is a bad text; of any other source a
    // failed conversion.
    const int32_t refusal = s == kChr ? VEXA_CODE_CVT_STR : VEXA_CODE_CONVERT;
    xdec x;
    int rc = 0;
    o->consumed = static_cast<uint64_t>(a.src_len);
    switch (s) {
    case kChr: {
        char buf[kTextMax + 1];
        Text t;
        int32_t trc = prep_text(a, true, buf, &t);
        if (trc != VEXA_CODE_SUCCESS) {
            return trc;
        }
        // Empty text gets a warning code, and every code but 0 ends in the refusal below, so an
        // empty string never becomes a decimal 0.
        rc = t.n == 0 ? XDEC_WARN_EMPTY_STR
                      : xdec_from_char_with_len_prec2(nullptr, t.p, t.n, prec, scale,
                                                      dec_char(a.ctx), &x);
        o->consumed = t.consumed;
        break;
    }
    case kFloat: {
        float f = load<float>(a.src);
        // Infinities and NaN have no decimal form and are turned away before the conversion
        // routine sees them.
        rc = std::isfinite(f) ? xdec_from_float_with_len_prec(nullptr, prec, scale, &x, f)
                              : XDEC_ERR_OVERFLOW;
        break;
    }
    case kDoub: {
        double d = load<double>(a.src);
        rc = std::isfinite(d) ? xdec_from_double_with_len_prec(nullptr, prec, scale, &x, d)
                              : XDEC_ERR_OVERFLOW;
        break;
    }
    case kBin:
        // Binary is accepted only as the bytes of a whole numeric structure, and from there it
        // takes the same path as kNum.
        if (a.src_len != static_cast<int64_t>(sizeof(vexa_numeric_struct))) {
            return VEXA_CODE_OUT_OF_RANGE;
        }
        [[fallthrough]];
    case kNum: {
        char buf[VEXA_NUMERIC_TEXT_MAX];
        int32_t nrc = numeric_text(a.src, buf);
        if (nrc != VEXA_CODE_SUCCESS) {
            return nrc;
        }
        rc = xdec_from_char_with_len_prec(nullptr, buf, static_cast<uint32_t>(strlen(buf)), prec,
                                          scale, '.', &x);
        break;
    }
    case kUBint: {
        uint64_t u = load<uint64_t>(a.src);
        // The integer routine takes a signed 64-bit value, so anything above INT64_MAX goes
        // through text instead. The largest, 18446744073709551615, has 20 digits and fits buf with
        // its terminator.
        if (u > static_cast<uint64_t>(INT64_MAX)) {
            char buf[24];
            int n = snprintf(buf, sizeof buf, "%" PRIu64, u);
            rc = xdec_from_char_with_len_prec(nullptr, buf, static_cast<uint32_t>(n), prec, scale,
                                              '.', &x);
        } else {
            rc = xdec_from_int64_with_len_prec(static_cast<int64_t>(u), prec, scale, &x);
        }
        break;
    }
    default: {
        // The cast to 64 bits below loses nothing: unsigned 64-bit sources have their own case,
        // and every other source stays within the signed range.
        i128 v = s == kBit ? (bit_value(a) ? 1 : 0) : read_integer(s, a.src);
        rc = xdec_from_int64_with_len_prec(static_cast<int64_t>(v), prec, scale, &x);
        break;
    }
    }
    if (rc != 0) {
        return refusal;
    }
    // The integer routine leaves wide columns unchecked; every source is held to
    // the column's integer digits here.
    if (prec != 0 && scale != XDEC_FLOAT_SCALE && !xdec_is_zero(x) &&
        static_cast<int>(x.ndigits) - static_cast<int>(x.rscale) >
            static_cast<int>(prec) - static_cast<int>(scale)) {
        // A DEC(5,2) column has 5 - 2 = 3 integer digits, so a value with ndigits 6 and rscale 2,
        // which has 4, is refused. Zero is exempt from the test.
        return refusal;
    }
    // The record's length is known only once it is built, so it is made here and copied when it
    // fits. This is the only size check DEC gets, and a short destination stays untouched.
    uint8_t rec[XDEC_VALUE_SIZE];
    uint16_t n = 0;
    xdec_write_to_rec(nullptr, &x, rec, &n);
    if (n > a.dst_size) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    memcpy(a.dst, rec, n);
    o->written = n;
    return VEXA_CODE_SUCCESS;
}

// ---------------------------------------------------------------- REAL, DOUBLE

bool
same_word(const char* p, uint32_t n, const char* w)
{
    // The length is compared first, so p is read only when n matches the word, and a longer text
    // such as 'INFX' does not pass for 'INF'.
    return n == strlen(w) && strncasecmp(p, w, n) == 0;
}

// REAL and DOUBLE never report overflow: a value beyond REAL's range is rounded
// to an infinity and stored as such.
int32_t
store_real(bool real, double d, void* dst, Out* o)
{
    if (real) {
        cpu_write_float(dst, static_cast<float>(d));
        o->written = 4;
    } else {
        cpu_write_double(dst, d);
        o->written = 8;
    }
    return VEXA_CODE_SUCCESS;
}

int32_t
to_real(Src s, Tgt t, const Args& a, Out* o)
{
    const bool real = t == kTFloat;
    double d = 0;
    o->consumed = static_cast<uint64_t>(a.src_len);
    switch (s) {
    case kChr: {
        char buf[kTextMax + 1];
        Text tx;
        int32_t rc = prep_text(a, true, buf, &tx);
        if (rc != VEXA_CODE_SUCCESS) {
            return rc;
        }
        o->consumed = tx.consumed;
        // The three words are matched without regard to case and without trimming blanks;
        // everything else goes to the number parser.
        if (same_word(tx.p, tx.n, "NAN")) {
            d = NAN;
        } else if (same_word(tx.p, tx.n, "INF")) {
            d = INFINITY;
        } else if (same_word(tx.p, tx.n, "-INF")) {
            d = -INFINITY;
        } else {
            // A text beyond the double range reads as an infinity.
            int prc = tx.n == 0 ? XDEC_WARN_EMPTY_STR
                                : xq_double_from_char_with_nls(tx.p, tx.n, &d, 0, dec_char(a.ctx));
            if (prc != 0) {
                return VEXA_CODE_CVT_STR;
            }
        }
        break;
    }
    case kFloat:
        // Widening to double is exact, so storing into REAL gives back the same value.
        d = load<float>(a.src);
        break;
    case kDoub:
        d = load<double>(a.src);
        break;
    case kBit:
        d = bit_value(a) ? 1.0 : 0.0;
        break;
    case kBin:
        // The length must be that of the target itself; 4 bytes are not taken as a REAL for a
        // DOUBLE column.
        if (a.src_len != (real ? 4 : 8)) {
            return VEXA_CODE_OUT_OF_RANGE;
        }
        // The application's bytes are the value: copied, never re-rounded.
        if (real) {
            cpu_write_float(a.dst, load<float>(a.src));
            o->written = 4;
        } else {
            cpu_write_double(a.dst, load<double>(a.src));
            o->written = 8;
        }
        return VEXA_CODE_SUCCESS;
    case kNum: {
        char buf[VEXA_NUMERIC_TEXT_MAX];
        int32_t rc = numeric_text(a.src, buf);
        if (rc != VEXA_CODE_SUCCESS) {
            return rc;
        }
        if (xq_double_from_char_with_nls(buf, static_cast<uint32_t>(strlen(buf)), &d, 0, '.') !=
            0) {
            return VEXA_CODE_CONVERT;
        }
        break;
    }
    // Has its own case because the default casts through a signed 64-bit integer, where values
    // above INT64_MAX would turn negative.
    case kUBint:
        d = static_cast<double>(load<uint64_t>(a.src));
        break;
    default:
        d = static_cast<double>(static_cast<int64_t>(read_integer(s, a.src)));
        break;
    }
    return store_real(real, d, a.dst, o);
}

// ---------------------------------------------------------------- frame

int32_t
convert(Src s, Tgt t, const void* src, int64_t src_len, void* dst, uint64_t dst_size,
        const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written, uint64_t* consumed,
        uint64_t* src_total)
{
    // Only text may come with a null source, and the next test then allows it just for a length of
    // 0 or less, which prep_text reads as empty.
    if ((src == nullptr && s != kChr) || dst == nullptr || type == nullptr || ctx == nullptr) {
        return VEXA_CODE_BAD_LENGTH;
    }
    if (src == nullptr && src_len > 0) {
        return VEXA_CODE_BAD_LENGTH;
    }
    // Fixed targets need their whole stored form; DEC checks its record's length.
    static constexpr uint64_t kWidth[kTgtCount] = {1, 1, 2, 4, 8, 1, 0, 4, 8};
    // Done before any converter runs, so those of fixed width may store without checking the size
    // again. The 0 for DEC lets every size through.
    if (dst_size < kWidth[t]) {
        return VEXA_CODE_STR_TRUNCATED;
    }
    Args a{src, src_len, dst, dst_size, type, ctx};
    Out o{0, 0};
    int32_t rc;
    switch (t) {
    case kTBit:
        rc = to_bit(s, a, &o);
        break;
    case kTBool:
        rc = to_bool(s, a, &o);
        break;
    case kTDec:
        rc = to_dec(s, a, &o);
        break;
    case kTFloat:
    case kTDoub:
        rc = to_real(s, t, a, &o);
        break;
    default:
        rc = to_int(s, t, a, &o);
        break;
    }
    // On failure none of the three outputs is written. Codes that are not negative go on, so the
    // caller gets both the lengths and the code.
    if (rc < 0) {
        return rc;
    }
    if (written != nullptr) {
        *written = o.written;
    }
    if (consumed != nullptr) {
        *consumed = o.consumed;
    }
    if (src_total != nullptr) {
        *src_total = static_cast<uint64_t>(src_len);
    }
    return rc;
}

// Fixes source and target at compile time, which gives each pair a function of its own with the
// vexa_c2d_fn signature. The work stays in convert, so each instance is a single call.
template <Src S, Tgt T>
int32_t
impl(const void* src, int64_t src_len, void* dst, uint64_t dst_size, const vexa_type_desc* type,
     vexa_zone_info* ctx, uint64_t* written, uint64_t* consumed, uint64_t* src_total)
{
    return convert(S, T, src, src_len, dst, dst_size, type, ctx, written, consumed, src_total);
}

// Source and target words of the names, as enumerators.
constexpr Src kSrc_chr = kChr, kSrc_sshort = kSShort, kSrc_ushort = kUShort, kSrc_slong = kSLong,
              kSrc_ulong = kULong, kSrc_float = kFloat, kSrc_doub = kDoub, kSrc_bit = kBit,
              kSrc_stint = kSTint, kSrc_utint = kUTint, kSrc_sbint = kSBint, kSrc_ubint = kUBint,
              kSrc_bin = kBin, kSrc_num = kNum, kSrc_ivY = kIvY, kSrc_ivM = kIvM, kSrc_ivD = kIvD,
              kSrc_ivH = kIvH, kSrc_ivMI = kIvMI, kSrc_ivS = kIvS;
// The macros paste the words of VEXA_NUM_C2D_LIST onto kSrc_ and kTgt_, so a new word in that list
// needs a constant here or it will not compile.
constexpr Tgt kTgt_bit = kTBit, kTgt_tint = kTTint, kTgt_sint = kTSint, kTgt_int = kTInt,
              kTgt_int64 = kTInt64, kTgt_bool = kTBool, kTgt_dec = kTDec, kTgt_float = kTFloat,
              kTgt_doub = kTDoub;

struct Cell {
    Src s;
    Tgt t;
    vexa_c2d_fn fn;
};

#define VEXA_NUM_CELL(s, t) {kSrc_##s, kTgt_##t, &impl<kSrc_##s, kTgt_##t>},
// Built from the same list as the named functions below, so the table and the names always cover
// the same pairs.
constexpr Cell kCells[] = {VEXA_NUM_C2D_LIST(VEXA_NUM_CELL)};
#undef VEXA_NUM_CELL

// Null when the list has no such pair, which vexa_num_c2d_get passes on to its caller.
vexa_c2d_fn
find(Src s, Tgt t)
{
    for (const Cell& c : kCells) {
        if (c.s == s && c.t == t) {
            return c.fn;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

#define VEXA_NUM_NAMED(s, t)                                                                       \
    VEXA_C2D_DECL(vexa_c##s##2d##t)                                                                \
    {                                                                                              \
        return impl<kSrc_##s, kTgt_##t>(src, src_len, dst, dst_size, type, ctx, written, consumed, \
                                        src_total);                                                \
    }
// Defines one exported function for each pair in the list, every one calling the same impl
// instance that the table points to.
VEXA_NUM_C2D_LIST(VEXA_NUM_NAMED)
#undef VEXA_NUM_NAMED

vexa_c2d_fn
vexa_num_c2d_get(int16_t c_type, int32_t col)
{
    Tgt t;
    // Maps the column codes to targets; a code not named here has no numeric converter and gives
    // null.
    switch (col) {
    case 3:
        t = kTBit;
        break;
    case 5:
        t = kTTint;
        break;
    case 6:
        t = kTSint;
        break;
    case 7:
        t = kTInt;
        break;
    case 8:
        t = kTInt64;
        break;
    case 9:
        t = kTDec;
        break;
    case 10:
        t = kTFloat;
        break;
    case 11:
        t = kTDoub;
        break;
    case 13:
        t = kTBool;
        break;
    default:
        return nullptr;
    }
    if (c_type == VSQL_C_DEFAULT) {
        // The natural layout of each column.
        static constexpr Src kDefault[kTgtCount] = {kBit,   kSTint, kSShort, kSLong, kSBint,
                                                    kSLong, kChr,   kFloat,  kDoub};
        // kDefault follows the order of Tgt: BOOLEAN is read as a 4-byte signed integer and DEC as
        // text, while the others use the source of their own width and kind.
        return find(kDefault[t], t);
    }
    // Relies on the order of Src: code 5, for example, becomes kFloat. A pair missing from the
    // list still gives null.
    if (c_type >= 0 && c_type <= 12) {
        return find(static_cast<Src>(c_type), t);
    }
    if (c_type == VSQL_C_NUMERIC) {
        return find(kNum, t);
    }
    if (c_type >= 17 && c_type <= 22) {
        // Intervals by offset: code 19 gives kIvY + 2, which is kIvD.
        return find(static_cast<Src>(kIvY + (c_type - 17)), t);
    }
    return nullptr;
}

}  // extern "C"
