// Server text, numbers and intervals into the application's interval structures,
// one value at a time and column-wise.
//
// The structure holds magnitudes with the sign apart, in unsigned 32-bit fields; a
// value whose field does not fit is refused (VEXA_E_OUT_OF_RANGE) rather than wrapped.
#include <math.h>
#include <string.h>

#include "vexa_dt_cvt_int.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Length reported for a converted value and the smallest row stride column accepts. The copies
// themselves use sizeof(vexa_interval_struct), so the two must agree.
constexpr int32_t kIvSize = 28;
constexpr uint64_t kU32Max = 0xffffffffu;

// Field positions of the day-time forms, leading first.
enum { kDay = 0, kHour = 1, kMin = 2, kSec = 3 };
// Seconds in one unit of each field position; split_dt uses them to form a total and to divide it
// up again.
constexpr uint64_t kUnit[4] = {86400, 3600, 60, 1};
// How many of a field make one of the next larger. The 0 for days is never a divisor, because
// split_dt applies the radix only to fields after the target's leading one, and a day can only
// lead.
constexpr uint64_t kRadix[4] = {0, 24, 60, 60};

// A target C type: the interval kind written, the qualifier its text is parsed
// by, and its fields (day-time: first..last position; year-month: flags).
struct Tgt {
    int32_t kind;
    int32_t qua;
    // Both ends are inclusive. A negative first marks a year-month target, and number_into,
    // put_count and text_into branch on that.
    int32_t first, last;
};

// C types 17 to 29 in order.
constexpr Tgt kTgt[13] = {
    {1, IV_YEAR, -1, -1},
    {2, IV_MONTH, -1, -1},
    {3, IV_DAY, kDay, kDay},
    {4, IV_HOUR, kHour, kHour},
    {5, IV_MINUTE, kMin, kMin},
    {6, IV_SECOND, kSec, kSec},
    {7, IV_YEAR_TO_MONTH, -1, -1},
    {8, IV_DAY_TO_HOUR, kDay, kHour},
    {9, IV_DAY_TO_MINUTE, kDay, kMin},
    {10, IV_DAY_TO_SECOND, kDay, kSec},
    {11, IV_HOUR_TO_MINUTE, kHour, kMin},
    {12, IV_HOUR_TO_SECOND, kHour, kSec},
    {13, IV_MINUTE_TO_SECOND, kMin, kSec},
};

// Looks up by distance from VSQL_C_INTERVAL_YEAR: C type 26 is 17 + 9 and finds the day-to-second
// entry. c_type must lie in 17 to 29, and kTgt must keep the order of the C types.
const Tgt&
tgt(int32_t c_type)
{
    return kTgt[c_type - VSQL_C_INTERVAL_YEAR];
}

// Leaves a zero interval of the right kind. The converters rely on this having run, since they
// write just the fields they have a value for.
void
clear_kind(vexa_interval_struct* iv, int32_t c_type)
{
    memset(iv, 0, sizeof(*iv));
    iv->interval_type = tgt(c_type).kind;
}

// The qualifier of an interval source sits in bits 8 to 15 of scale: a scale of 0x0620 gives 6,
// day to second.
int32_t
source_qua(const vexa_type_desc* type)
{
    return static_cast<int32_t>((static_cast<uint32_t>(type->scale) >> 8) & 0xffu);
}

// Returns a reference so that loops over positions can assign through it. A position other than
// kDay, kHour or kMin is taken as seconds.
uint32_t&
ds_field(vexa_interval_struct* iv, int32_t pos)
{
    vexa_day_second_struct& d = iv->intval.day_second;
    return pos == kDay ? d.day : pos == kHour ? d.hour : pos == kMin ? d.minute : d.second;
}

// Widens before negating, because the most negative 32-bit value has no positive counterpart in 32
// bits: -2147483648 gives 2147483648.
uint64_t
mag(int32_t x)
{
    return x < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
}

// Fields a day-time qualifier names, as first..last positions; false outside 3-12.
bool
qua_fields(int32_t q, int32_t* first, int32_t* last)
{
    // Indexed by the qualifier itself. The -1 entries pad 0 to 2, which the range test below turns
    // away. Qualifier 8 yields positions 1 to 2, hour to minute.
    static const int8_t kFirst[13] = {-1, -1, -1, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3};
    static const int8_t kLast[13] = {-1, -1, -1, 0, 1, 2, 3, 1, 2, 3, 2, 3, 3};
    if (q < IV_DAY || q > IV_SECOND) {
        return false;
    }
    *first = kFirst[q];
    *last = kLast[q];
    return true;
}

// Splits a day-time value of qualifier q into the target; false when the leading
// field reaches 2^32 (the structure then holds its low 32 bits).
bool
split_dt(const ivdt* v, vexa_interval_struct* iv, int32_t c_type, int32_t q)
{
    const Tgt& t = tgt(c_type);
    iv->interval_type = t.kind;
    int32_t qf, ql;
    // An unknown qualifier is not a failure. Apart from the kind, iv stays as it came in, so
    // single and column deliver a zero interval for it.
    if (!qua_fields(q, &qf, &ql)) {
        return true;
    }
    const int32_t in[4] = {v->day, v->hour, v->minute, v->second};
    uint64_t total = 0;
    for (int32_t i = qf; i <= ql; ++i) {
        // Signs are set aside here and dealt with at the end. Even 2^31 days make only about
        // 1.9e14 seconds, so 64 bits hold the sum. Fields that q does not name are left out.
        total += mag(in[i]) * kUnit[i];
    }
    bool fits = true;
    bool nonzero = false;
    for (int32_t i = t.first; i <= t.last; ++i) {
        // The leading field takes the whole quotient, later ones the remainder within their radix.
        // 1 day 2:03:04 is 93784 seconds; as hour to minute that gives 93784 / 3600 = 26 hours and
        // 93784 / 60 = 1563, modulo 60 = 3 minutes. The last 4 seconds are cut off.
        uint64_t x = total / kUnit[i];
        if (i != t.first) {
            x %= kRadix[i];
        } else if (x > kU32Max) {
            // For a seconds-only target 49710 days still fit as 4294944000, while 49711 days give
            // 4295030400 and do not. The loop carries on, because the _low members keep the
            // structure and ignore this result.
            fits = false;
        }
        ds_field(iv, i) = static_cast<uint32_t>(x);
        nonzero = nonzero || x != 0;
    }
    // The fraction is carried over only when source and target both end in seconds. It is scaled
    // by 1000 and capped at 0xffffffff instead of wrapping; reaching the cap does not make the
    // split fail.
    if (t.last == kSec && ql == kSec) {
        uint64_t f = mag(v->fraction) * 1000;
        iv->intval.day_second.fraction = static_cast<uint32_t>(f > kU32Max ? kU32Max : f);
        nonzero = nonzero || f != 0;
    }
    // One negative field makes the whole interval negative, even a field q does not name. A result
    // cut down to zero gets sign 0: minus 30 seconds into a minutes-only target gives plain 0.
    bool negative = v->day < 0 || v->hour < 0 || v->minute < 0 || v->second < 0 || v->fraction < 0;
    iv->interval_sign = negative && nonzero ? 1 : 0;
    return fits;
}

// A count of the target's single field; a magnitude beyond 32 bits is refused.
int32_t
put_count(vexa_interval_struct* iv, int32_t c_type, bool neg, uint64_t m)
{
    if (m > kU32Max) {
        return VEXA_DT_OUT_OF_RANGE;
    }
    const Tgt& t = tgt(c_type);
    // Year-month targets have no field position, so the qualifier picks year or month. The number
    // members are defined for single-field targets only; a wider target would get just its leading
    // field here.
    if (t.first < 0) {
        (t.qua == IV_YEAR ? iv->intval.year_month.year : iv->intval.year_month.month) =
            static_cast<uint32_t>(m);
    } else {
        ds_field(iv, t.first) = static_cast<uint32_t>(m);
    }
    iv->interval_sign = neg ? 1 : 0;
    return VEXA_W_SUCCESS;
}

// The order must match kWidth in column, which is indexed by these values.
enum class Src { kTint, kSint, kInt, kBint, kDec, kFloat, kDoub };

// Reads a number as sign and magnitude. With cell true the value comes from a column of known
// width and src_len is not consulted for the fixed-size types; a single value must supply at least
// the type's length. neg and m are meaningful only on success.
int32_t
read_number(Src s, const void* src, int32_t src_len, bool cell, bool* neg, uint64_t* m,
            bool year_month)
{
    auto need = [&](int32_t n) { return src != nullptr && (cell || src_len >= n); };
    switch (s) {
    case Src::kTint:
    case Src::kSint:
    case Src::kInt: {
        int32_t n = s == Src::kTint ? 1 : s == Src::kSint ? 2 : 4;
        if (!need(n)) {
            return VEXA_DT_CONVERT;
        }
        int32_t x;
        // Copying through a variable of the source's own width gives correct sign extension and
        // puts no alignment demand on src.
        if (n == 1) {
            int8_t b;
            memcpy(&b, src, 1);
            x = b;
        } else if (n == 2) {
            int16_t h;
            memcpy(&h, src, 2);
            x = h;
        } else {
            memcpy(&x, src, 4);
        }
        *neg = x < 0;
        *m = mag(x);
        return VEXA_W_SUCCESS;
    }
    case Src::kBint: {
        if (!need(8)) {
            return VEXA_DT_CONVERT;
        }
        // The most negative 64-bit value cannot be negated as a signed number. Unsigned
        // subtraction from 0 gives its magnitude 2^63, which put_count then refuses.
        int64_t x;
        memcpy(&x, src, 8);
        *neg = x < 0;
        *m = x < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
        return VEXA_W_SUCCESS;
    }
    case Src::kDec: {
        xdec d;
        // A column cell holds an xdec as it is, while a single value arrives as a record that
        // xdec_move_from_nrec has to unpack first.
        if (cell) {
            memcpy(&d, src, sizeof(d));
        } else if (src == nullptr || src_len <= 0 ||
                   xdec_move_from_nrec(vexa_mdl_get_env(), &d, static_cast<const uint8_t*>(src),
                                       static_cast<uint16_t>(src_len > 0xffff ? 0 : src_len)) !=
                       0) {
            return VEXA_DT_CONVERT;
        }
        int32_t x = 0;
        // A decimal passes through a signed 32-bit integer, so its magnitude ends at 2^31, half
        // the range open to the 64-bit and floating sources. A failed call is reported as
        // VEXA_DT_CONVERT, not as out of range.
        if (xdec_get_int(&d, &x) != 0) {
            return VEXA_DT_CONVERT;
        }
        *neg = x < 0;
        *m = mag(x);
        return VEXA_W_SUCCESS;
    }
    default: {
        double x;
        if (s == Src::kFloat) {
            if (!need(4)) {
                return VEXA_DT_CONVERT;
            }
            float f;
            memcpy(&f, src, 4);
            x = f;
        } else {
            if (!need(8)) {
                return VEXA_DT_CONVERT;
            }
            memcpy(&x, src, 8);
        }
        // Must come before the range test: NaN compares false with everything, so it would slip
        // past that test and reach the integer cast.
        if (isnan(x)) {
            // A year-month field cannot say "no number"; a day-time one reads it as 0.
            if (year_month) {
                return VEXA_DT_OUT_OF_RANGE;
            }
            *neg = false;
            *m = 0;
            return VEXA_W_SUCCESS;
        }
        *neg = x < 0;
        // The fraction is cut toward zero first, so 4294967295.9 is accepted as 4294967295. The
        // range test has to precede the cast, because converting a double beyond the integer's
        // range is undefined; it stops infinity too.
        double a = trunc(fabs(x));
        if (a >= 4294967296.0) {
            return VEXA_DT_OUT_OF_RANGE;
        }
        *m = static_cast<uint64_t>(a);
        return VEXA_W_SUCCESS;
    }
    }
}

// Chains read_number and put_count, so a value can be refused either while it is read or when it
// does not fit the field. The last argument of read_number decides how NaN is treated.
int32_t
number_into(Src s, const void* src, int32_t src_len, bool cell, vexa_interval_struct* iv,
            int32_t c_type)
{
    bool neg = false;
    uint64_t m = 0;
    int32_t rc = read_number(s, src, src_len, cell, &neg, &m, tgt(c_type).first < 0);
    return rc != VEXA_W_SUCCESS ? rc : put_count(iv, c_type, neg, m);
}

// Year and month of a year-month value of source kind q into the target.
int32_t
fold_ym(int32_t y, int32_t mo, int32_t q, vexa_interval_struct* iv, int32_t c_type, bool text)
{
    // Magnitudes are kept in 64 bits, so ay * 12 + am cannot overflow and one range test at the
    // end is enough.
    uint64_t ay = mag(y), am = mag(mo);
    const int32_t k = tgt(c_type).qua;
    uint64_t year = 0, month = 0;
    bool neg = false;
    // Text has no source qualifier, text_into passing 0 for q, so the target alone decides.
    // Surplus months carry over: 1 year 14 months becomes 2 years 2 months. A single-field target
    // takes its sign from its own field.
    if (text) {
        neg = k == IV_MONTH ? mo < 0 : k == IV_YEAR ? y < 0 : (y < 0 || mo < 0);
        if (k == IV_YEAR) {
            year = ay + am / 12;
        } else if (k == IV_MONTH) {
            month = ay * 12 + am;
        } else {
            year = ay + am / 12;
            month = am % 12;
        }
    } else if (q == IV_YEAR) {
        // mo is ignored for a years-only source. 3 years give 36 for a month target, and 3 years 0
        // months for year to month.
        neg = y < 0;
        if (k == IV_MONTH) {
            month = ay * 12;
        } else {
            year = ay;
        }
    } else if (q == IV_YEAR_TO_MONTH) {
        neg = y < 0 || mo < 0;
        if (k == IV_YEAR) {
            year = ay + am / 12;
        } else if (k == IV_MONTH) {
            month = am + ay * 12;
        } else {
            // Same kind on both sides: the stored months are copied without the carry that text
            // gets.
            year = ay;
            month = am;
        }
    } else if (q == IV_MONTH) {
        // y is ignored for a months-only source. 30 months give 2 for a year target, and 2 years 6
        // months for year to month.
        neg = mo < 0;
        if (k == IV_YEAR) {
            year = am / 12;
        } else if (k == IV_MONTH) {
            month = am;
        } else {
            year = am / 12;
            month = am % 12;
        }
    } else {
        // Other qualifiers succeed without writing iv, which the callers have cleared, so the
        // result is a zero interval.
        return VEXA_W_SUCCESS;
    }
    // Turning years into months can outgrow the field although both inputs are 32-bit: 357913941
    // years make 4294967292 months and fit, one year more makes 4294967304. Nothing is stored
    // before this test.
    if (year > kU32Max || month > kU32Max) {
        return VEXA_DT_OUT_OF_RANGE;
    }
    iv->intval.year_month.year = static_cast<uint32_t>(year);
    iv->intval.year_month.month = static_cast<uint32_t>(month);
    iv->interval_sign = neg ? 1 : 0;
    return VEXA_W_SUCCESS;
}

// Text of len bytes parsed by the target's own qualifier.
int32_t
text_into(const char* text, int32_t len, vexa_interval_struct* iv, int32_t c_type)
{
    // Empty text is a success and leaves the cleared structure as a zero interval. single passes
    // length 0 for a null src, so that ends here too.
    if (len <= 0) {
        return VEXA_W_SUCCESS;
    }
    // The parser needs a terminated copy; the work buffer bounds the text.
    if (len >= static_cast<int32_t>(VEXA_DT_WORK_BUF)) {
        // One byte is kept for the terminator, so the longest text taken is VEXA_DT_WORK_BUF - 1
        // bytes. Longer text is refused, where text_parse for date-times cuts it.
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    char work[VEXA_DT_WORK_BUF];
    memcpy(work, text, static_cast<size_t>(len));
    work[len] = '\0';
    const Tgt& t = tgt(c_type);
    xqenv* env = vexa_mdl_get_env();
    if (t.first < 0) {
        ivym v{0, 0, 0};
        if (xq_interval_ym_from_char(env, work, &v,
                                     static_cast<uint32_t>(vexa_ymdt_get_max_prec(t.qua))) < 0) {
            return VEXA_CODE_NOT_CONVERTIBLE;
        }
        return fold_ym(v.year, v.month, 0, iv, c_type, true);
    }
    ivdt v{0, 0, 0, 0, 0, 0};
    if (xq_interval_dt_from_char(env, work, &v,
                                 static_cast<uint32_t>(vexa_ymdt_get_max_prec(t.qua))) < 0) {
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    // The text was parsed by the target's own qualifier, so its fields are stored one for one,
    // without the detour through total seconds that split_dt takes.
    const int32_t in[4] = {v.day, v.hour, v.minute, v.second};
    bool nonzero = false;
    for (int32_t i = t.first; i <= t.last; ++i) {
        uint64_t x = mag(in[i]);
        if (x > kU32Max) {
            return VEXA_DT_OUT_OF_RANGE;
        }
        ds_field(iv, i) = static_cast<uint32_t>(x);
        nonzero = nonzero || x != 0;
    }
    // Scaled by 1000 as in split_dt. A fraction alone counts as nonzero, so a value of minus half
    // a second keeps its sign.
    if (t.last == kSec) {
        iv->intval.day_second.fraction = static_cast<uint32_t>(mag(v.fraction) * 1000);
        nonzero = nonzero || v.fraction != 0;
    }
    bool negative = v.day < 0 || v.hour < 0 || v.minute < 0 || v.second < 0 || v.fraction < 0;
    iv->interval_sign = negative && nonzero ? 1 : 0;
    return VEXA_W_SUCCESS;
}

int32_t
ivdt_into(const ivdt& v, int32_t q, vexa_interval_struct* iv, int32_t c_type)
{
    return split_dt(&v, iv, c_type, q) ? VEXA_W_SUCCESS : VEXA_DT_OUT_OF_RANGE;
}

// ---------------------------------------------------------------- the two frames

enum class From { kText, kNum, kYm, kDt };

// Frame of the single-value members: clear, convert by source family, copy out, report. num
// matters for From::kNum only; the other members pass Src::kInt to fill the place. consumed,
// written and full_len are set on success alone, although dst is written either way.
int32_t
single(From from, Src num, int32_t c_type, const void* src, int32_t src_len,
       const vexa_type_desc* type, void* dst, int32_t* consumed, int64_t* written,
       int64_t* full_len)
{
    vexa_interval_struct iv;
    clear_kind(&iv, c_type);
    int32_t rc;
    switch (from) {
    case From::kText:
        rc = text_into(static_cast<const char*>(src), src == nullptr ? 0 : src_len, &iv, c_type);
        break;
    case From::kNum:
        rc = number_into(num, src, src_len, false, &iv, c_type);
        break;
    case From::kYm:
        if (src == nullptr || src_len < 12) {
            rc = VEXA_DT_CONVERT;
            break;
        } else {
            ivym v = xq_interval_ym_read_from_rec(static_cast<const uint8_t*>(src));
            rc = fold_ym(v.year, v.month, source_qua(type), &iv, c_type, false);
        }
        break;
    default:
        if (src == nullptr || src_len < 24) {
            rc = VEXA_DT_CONVERT;
        } else {
            ivdt v = xq_interval_dt_read_from_rec(static_cast<const uint8_t*>(src));
            int32_t q = source_qua(type);
            // Has to run before the split, because split_dt takes the sign from all five fields,
            // including those outside q.
            interval_set_useless_field_zero(q, &v);
            rc = ivdt_into(v, q, &iv, c_type);
        }
        break;
    }
    if (rc != VEXA_W_SUCCESS) {
        // A refused value may have filled some fields already, such as a leading field cut to 32
        // bits. Clearing again keeps them from reaching the application.
        clear_kind(&iv, c_type);
    }
    if (dst != nullptr) {
        // The target is cleared and kinded even when the value fails.
        memcpy(dst, &iv, sizeof(iv));
    }
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    *consumed = src_len;
    *written = kIvSize;
    *full_len = kIvSize;
    return VEXA_W_SUCCESS;
}

// Frame of the column-wise members. A failing row gets its code in err at output index i and the
// loop goes on, so the result is success even when rows failed. Failing rows still receive a
// cleared structure, while rows turned down by vexa_check_data_valid leave their slot untouched.
int32_t
column(From from, Src num, int32_t c_type, const bdta3_col* col, uint32_t first, uint32_t count,
       const vexa_type_desc* type, int32_t* consumed, int64_t* written, const vexa_fill_info* fill,
       vexa_row_err_info* err)
{
    // Cell widths in the order of Src, used both as the stride through the column and as the
    // length given to number_into.
    static const uint32_t kWidth[7] = {4, 4, 4, 8, XDEC_SIZE, 4, 8};
    // Rows of structures closer than a structure apart would overlap, and the last
    // would run past the array, as the date-time members refuse too.
    if (fill->data != nullptr && fill->elem_size < static_cast<int64_t>(kIvSize)) {
        return VEXA_DT_BUF_NOT_ENOUGH;
    }
    const auto* base = static_cast<const uint8_t*>(col->data->values);
    const int32_t q = source_qua(type);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        // Input goes by stored row, output by i: with first 10 and i 3, logical row 13 is looked
        // up and slot 3 is written.
        const size_t pr = vexa_d2c_phys_row(col, r);
        vexa_interval_struct iv;
        clear_kind(&iv, c_type);
        int32_t rc, cons;
        switch (from) {
        case From::kText: {
            bdta3_colstr cs;
            memcpy(&cs, base + pr * BDTA3_STR_CELL, sizeof(cs));
            // The cell counts its blanks apart from its text, and consumed includes them: length 5
            // with 3 blanks reports 8 although 5 bytes are parsed. Negative counts are taken as 0.
            int32_t len = cs.len < 0 ? 0 : cs.len;
            cons = len + (cs.n_blanks > 0 ? cs.n_blanks : 0);
            rc = text_into(cs.data, len, &iv, c_type);
            break;
        }
        case From::kNum: {
            uint32_t w = kWidth[static_cast<int>(num)];
            rc = number_into(num, base + pr * w, static_cast<int32_t>(w), true, &iv, c_type);
            // An integer column reports type->prec as consumed, the other number columns their
            // cell width.
            cons = num == Src::kInt ? type->prec : static_cast<int32_t>(w);
            break;
        }
        case From::kYm: {
            // Column cells hold the structure itself and are copied directly, unlike the records
            // single has to decode.
            ivym v;
            memcpy(&v, base + pr * 12, sizeof(v));
            rc = fold_ym(v.year, v.month, q, &iv, c_type, false);
            cons = 12;
            break;
        }
        default: {
            ivdt v;
            memcpy(&v, base + pr * 24, sizeof(v));
            rc = ivdt_into(v, q, &iv, c_type);
            cons = 24;
            break;
        }
        }
        if (rc != VEXA_W_SUCCESS) {
            clear_kind(&iv, c_type);
        }
        if (fill->data != nullptr) {
            memcpy(static_cast<char*>(fill->data) + fill->elem_size * i, &iv, sizeof(iv));
        }
        if (rc != VEXA_W_SUCCESS) {
            vexa_set_err_info_code(err, rc, i);
            continue;
        }
        vexa_set_ind_oct_len_ex(kIvSize, kIvSize, fill->ind, fill->oct_len, fill->written, i);
        if (consumed != nullptr) {
            consumed[i] = cons;
        }
        if (written != nullptr) {
            written[i] = kIvSize;
        }
    }
    return VEXA_W_SUCCESS;
}

}  // namespace

extern "C" {

// Splits straight into the caller's structure, outside the two frames. Nothing is cleared first,
// so fields beyond the target's keep what they held. The result of split_dt is dropped, and a
// leading field past 32 bits is left with its low half. q is the source's qualifier.
#define VEXA_DT_LOW(T, c_type)                                                                     \
    void vexa_divDT2civ##T##_low(const ivdt* v, vexa_interval_struct* iv, int16_t q)               \
    {                                                                                              \
        split_dt(v, iv, c_type, q);                                                                \
    }
// Day-time targets only: split_dt works by field position, and the year-month entries of kTgt have
// none.
VEXA_DT_LOW(D, VSQL_C_INTERVAL_DAY)
VEXA_DT_LOW(H, VSQL_C_INTERVAL_HOUR)
VEXA_DT_LOW(MI, VSQL_C_INTERVAL_MINUTE)
VEXA_DT_LOW(S, VSQL_C_INTERVAL_SECOND)
VEXA_DT_LOW(DH, VSQL_C_INTERVAL_DAY_TO_HOUR)
VEXA_DT_LOW(DMI, VSQL_C_INTERVAL_DAY_TO_MINUTE)
VEXA_DT_LOW(DS, VSQL_C_INTERVAL_DAY_TO_SECOND)
VEXA_DT_LOW(HMI, VSQL_C_INTERVAL_HOUR_TO_MINUTE)
VEXA_DT_LOW(HS, VSQL_C_INTERVAL_HOUR_TO_SECOND)
VEXA_DT_LOW(MIS, VSQL_C_INTERVAL_MINUTE_TO_SECOND)
#undef VEXA_DT_LOW

#define VEXA_DT_IV_SINGLE(name, from, num, c_type)                                                 \
    VEXA_D2C_DECL(name)                                                                            \
    {                                                                                              \
        (void)dst_size;                                                                            \
        (void)ctx;                                                                                 \
        return single(from, num, c_type, src, src_len, type, dst, consumed, written, full_len);    \
    }
#define VEXA_DT_IV_COLUMN(name, from, num, c_type)                                                 \
    VEXA_D2C_EX_DECL(name)                                                                         \
    {                                                                                              \
        (void)ctx;                                                                                 \
        return column(from, num, c_type, col, first, count, type, consumed, written, fill, err);   \
    }
#define VEXA_DT_IV_TARGET(T, c_type)                                                               \
    VEXA_DT_IV_SINGLE(vexa_dchr2civ##T, From::kText, Src::kInt, c_type)                            \
    VEXA_DT_IV_COLUMN(vexa_dchr2civ##T##_ex, From::kText, Src::kInt, c_type)
#define VEXA_DT_IV_NUMBERS(T, c_type)                                                              \
    VEXA_DT_IV_SINGLE(vexa_dtint2civ##T, From::kNum, Src::kTint, c_type)                           \
    VEXA_DT_IV_SINGLE(vexa_dsint2civ##T, From::kNum, Src::kSint, c_type)                           \
    VEXA_DT_IV_SINGLE(vexa_dint2civ##T, From::kNum, Src::kInt, c_type)                             \
    VEXA_DT_IV_SINGLE(vexa_dbint2civ##T, From::kNum, Src::kBint, c_type)                           \
    VEXA_DT_IV_SINGLE(vexa_ddec2civ##T, From::kNum, Src::kDec, c_type)                             \
    VEXA_DT_IV_SINGLE(vexa_dfloat2civ##T, From::kNum, Src::kFloat, c_type)                         \
    VEXA_DT_IV_SINGLE(vexa_ddoub2civ##T, From::kNum, Src::kDoub, c_type)                           \
    VEXA_DT_IV_COLUMN(vexa_dint2civ##T##_ex, From::kNum, Src::kInt, c_type)                        \
    VEXA_DT_IV_COLUMN(vexa_dbint2civ##T##_ex, From::kNum, Src::kBint, c_type)                      \
    VEXA_DT_IV_COLUMN(vexa_ddec2civ##T##_ex, From::kNum, Src::kDec, c_type)                        \
    VEXA_DT_IV_COLUMN(vexa_dfloat2civ##T##_ex, From::kNum, Src::kFloat, c_type)                    \
    VEXA_DT_IV_COLUMN(vexa_ddoub2civ##T##_ex, From::kNum, Src::kDoub, c_type)
#define VEXA_DT_IV_YM(T, c_type)                                                                   \
    VEXA_DT_IV_SINGLE(vexa_divYM2civ##T, From::kYm, Src::kInt, c_type)                             \
    VEXA_DT_IV_COLUMN(vexa_divYM2civ##T##_ex, From::kYm, Src::kInt, c_type)
#define VEXA_DT_IV_DT(T, c_type)                                                                   \
    VEXA_DT_IV_SINGLE(vexa_divDT2civ##T, From::kDt, Src::kInt, c_type)                             \
    VEXA_DT_IV_COLUMN(vexa_divDT2civ##T##_ex, From::kDt, Src::kInt, c_type)

VEXA_DT_IV_TARGET(Y, VSQL_C_INTERVAL_YEAR)
VEXA_DT_IV_TARGET(M, VSQL_C_INTERVAL_MONTH)
VEXA_DT_IV_TARGET(YM, VSQL_C_INTERVAL_YEAR_TO_MONTH)
VEXA_DT_IV_NUMBERS(Y, VSQL_C_INTERVAL_YEAR)
VEXA_DT_IV_NUMBERS(M, VSQL_C_INTERVAL_MONTH)
VEXA_DT_IV_YM(Y, VSQL_C_INTERVAL_YEAR)
VEXA_DT_IV_YM(M, VSQL_C_INTERVAL_MONTH)
VEXA_DT_IV_YM(YM, VSQL_C_INTERVAL_YEAR_TO_MONTH)

VEXA_DT_IV_TARGET(D, VSQL_C_INTERVAL_DAY)
VEXA_DT_IV_TARGET(H, VSQL_C_INTERVAL_HOUR)
VEXA_DT_IV_TARGET(MI, VSQL_C_INTERVAL_MINUTE)
VEXA_DT_IV_TARGET(S, VSQL_C_INTERVAL_SECOND)
VEXA_DT_IV_TARGET(DH, VSQL_C_INTERVAL_DAY_TO_HOUR)
VEXA_DT_IV_TARGET(DMI, VSQL_C_INTERVAL_DAY_TO_MINUTE)
VEXA_DT_IV_TARGET(DS, VSQL_C_INTERVAL_DAY_TO_SECOND)
VEXA_DT_IV_TARGET(HMI, VSQL_C_INTERVAL_HOUR_TO_MINUTE)
VEXA_DT_IV_TARGET(HS, VSQL_C_INTERVAL_HOUR_TO_SECOND)
VEXA_DT_IV_TARGET(MIS, VSQL_C_INTERVAL_MINUTE_TO_SECOND)
VEXA_DT_IV_NUMBERS(D, VSQL_C_INTERVAL_DAY)
VEXA_DT_IV_NUMBERS(H, VSQL_C_INTERVAL_HOUR)
VEXA_DT_IV_NUMBERS(MI, VSQL_C_INTERVAL_MINUTE)
VEXA_DT_IV_NUMBERS(S, VSQL_C_INTERVAL_SECOND)
VEXA_DT_IV_DT(D, VSQL_C_INTERVAL_DAY)
VEXA_DT_IV_DT(H, VSQL_C_INTERVAL_HOUR)
VEXA_DT_IV_DT(MI, VSQL_C_INTERVAL_MINUTE)
VEXA_DT_IV_DT(S, VSQL_C_INTERVAL_SECOND)
VEXA_DT_IV_DT(DH, VSQL_C_INTERVAL_DAY_TO_HOUR)
VEXA_DT_IV_DT(DMI, VSQL_C_INTERVAL_DAY_TO_MINUTE)
VEXA_DT_IV_DT(DS, VSQL_C_INTERVAL_DAY_TO_SECOND)
VEXA_DT_IV_DT(HMI, VSQL_C_INTERVAL_HOUR_TO_MINUTE)
VEXA_DT_IV_DT(HS, VSQL_C_INTERVAL_HOUR_TO_SECOND)
VEXA_DT_IV_DT(MIS, VSQL_C_INTERVAL_MINUTE_TO_SECOND)

}  // extern "C"
