// Text forms of C dates, times, timestamps and intervals, and of server date-time
// values, through the context's date formats or the built-in forms.
#include <stdio.h>
#include <string.h>

#include "vexa_pub_int.h"
#include "xq/xqtime.h"
#include "xqvexa.h"

namespace {

// Writes date, time, timestamp and interval values as text. The C structs are range-checked first,
// then printed through the format model that the zone info holds for their kind, or in a fixed
// built-in form when there is none. Server values arrive as packed bytes with a type descriptor,
// which picks the format slot and the fraction digits. The formats are adjusted in a local copy,
// so the shared zone info is only read.
constexpr int32_t kNoZone = 1000;

// The day has no range test of its own: 2023-02-30 passes the year and month limits and is left to
// xqtime_date_validate. The month is limited before the casts to signed.
bool
date_ok(xqenv* env, int32_t y, uint32_t m, uint32_t d)
{
    return y >= -4712 && y <= 9999 && m >= 1 && m <= 12 &&
           xqtime_date_validate(env, y, static_cast<int32_t>(m), static_cast<int32_t>(d)) >= 0;
}

// Seconds stop at 59, so a leap second written as 60 is refused. The fields are unsigned, so no
// lower bound is needed.
bool
time_ok(uint32_t h, uint32_t mi, uint32_t s)
{
    return h <= 23 && mi <= 59 && s <= 59;
}

// Negative codes from the formatter are passed on and other results become VEXA_CODE_SUCCESS. No
// buffer size goes along, so buf must have room for whatever the model produces.
int32_t
through_model(int32_t dtype, const xqtime& v, const dfm* model, int32_t comp_mode, char* buf)
{
    xqenv* env = vexa_mdl_get_env();
    xqtime_info info;
    xqtime_info_set(env, &info, dtype);
    xqtime_info_adjust_comp_mode(&info, comp_mode);
    int rc = dfm_char_get(env, &info, &v, model, buf);
    return rc < 0 ? rc : VEXA_CODE_SUCCESS;
}

// The slot's model prepared for output in a copy, so the context stays as filled.
bool
prepared(const vexa_zone_info* zi, int32_t slot, int32_t code, int32_t frac, dfm* out)
{
    if (zi == nullptr || zi->fmts[slot].present == 0) {
        return false;
    }
    *out = zi->fmts[slot].fmt;
    vexa_set_dfm_info(out, zi->code.dt_lang, code, frac, zi->num_chars[0]);
    return true;
}

}  // namespace

extern "C" {

// The fields are encoded without a check here; vexa_cdate_to_char tests them before it calls.
int32_t
vexa_dfm_date_char_get(const vexa_date_struct* d, const dfm* model, int32_t comp_mode, char* buf)
{
    xqtime v;
    xqtime_encode_date_low(&v, d->year, d->month, d->day);
    return through_model(VSQL_DATE, v, model, comp_mode, buf);
}

int32_t
vexa_dfm_time_char_get(const vexa_time_struct* t, const dfm* model, int32_t comp_mode, char* buf)
{
    xqtime v;
    xqtime_encode_time_low(&v, t->hour, t->minute, t->second, 0, kNoZone);
    return through_model(VSQL_TIME, v, model, comp_mode, buf);
}

int32_t
vexa_dfm_timestamp_char_get(const vexa_timestamp_struct* ts, const dfm* model, int32_t comp_mode,
                            char* buf)
{
    xqtime v;
    xqtime_encode_low(&v, ts->year, ts->month, ts->day, ts->hour, ts->minute, ts->second,
                      static_cast<int32_t>(ts->fraction), kNoZone);
    return through_model(VSQL_TIMESTAMP, v, model, comp_mode, buf);
}

int32_t
vexa_cdate_to_char(const vexa_date_struct* d, const vexa_zone_info* zi, char* buf)
{
    if (!date_ok(vexa_mdl_get_env(), d->year, d->month, d->day)) {
        return VEXA_CODE_DATE_OVERFLOW;
    }
    dfm m;
    // zi may be null: prepared then returns false, so the 0 passed as code is not used and
    // zi->svr_comp_mode is not read.
    if (prepared(zi, VEXA_ZONE_DATE, zi != nullptr ? zi->code.svr_code : 0, -1, &m)) {
        return vexa_dfm_date_char_get(d, &m, zi->svr_comp_mode, buf);
    }
    // The built-in form writes 2024, 3, 5 as 2024-03-05.
    snprintf(buf, VEXA_DT_TEXT_MAX, "%04d-%02u-%02u", d->year, d->month, d->day);
    return VEXA_CODE_SUCCESS;
}

int32_t
vexa_ctime_to_char(const vexa_time_struct* t, const vexa_zone_info* zi, char* buf)
{
    if (!time_ok(t->hour, t->minute, t->second)) {
        return VEXA_CODE_DATE_OVERFLOW;
    }
    dfm m;
    if (prepared(zi, VEXA_ZONE_TIME, zi != nullptr ? zi->code.svr_code : 0, -1, &m)) {
        return vexa_dfm_time_char_get(t, &m, zi->svr_comp_mode, buf);
    }
    snprintf(buf, VEXA_DT_TEXT_MAX, "%02u:%02u:%02u", t->hour, t->minute, t->second);
    return VEXA_CODE_SUCCESS;
}

int32_t
vexa_ctimestamp_to_char(const vexa_timestamp_struct* ts, const vexa_zone_info* zi, char* buf)
{
    if (!date_ok(vexa_mdl_get_env(), ts->year, ts->month, ts->day) ||
        !time_ok(ts->hour, ts->minute, ts->second) || ts->fraction >= 1000000000u) {
        return VEXA_CODE_DATE_OVERFLOW;
    }
    dfm m;
    if (prepared(zi, VEXA_ZONE_TIMESTAMP, zi != nullptr ? zi->code.svr_code : 0, -1, &m)) {
        return vexa_dfm_timestamp_char_get(ts, &m, zi->svr_comp_mode, buf);
    }
    // The built-in form shows microseconds and cuts the rest: a fraction of 123456789 prints as
    // .123456.
    snprintf(buf, VEXA_DT_TEXT_MAX, "%04d-%02u-%02u %02u:%02u:%02u.%06u", ts->year, ts->month,
             ts->day, ts->hour, ts->minute, ts->second, ts->fraction / 1000);
    return VEXA_CODE_SUCCESS;
}

// The sign goes before the opening quote, as in interval -'1-2' year to month. buf must hold at
// least 128 bytes, and it is not written when an error is returned.
int32_t
vexa_cinterval_to_char(const vexa_interval_struct* iv, char* buf)
{
    const vexa_year_month_struct& ym = iv->intval.year_month;
    const vexa_day_second_struct& ds = iv->intval.day_second;
    const char* neg = iv->interval_sign == 1 ? "-" : "";
    const size_t cap = 128;
    int32_t k = iv->interval_type;
    // Only the types that print seconds look at the fraction, so a stray value there does not fail
    // the others.
    if ((k == 6 || k == 10 || k == 12 || k == 13) && ds.fraction > 999999999u) {
        return VEXA_CODE_OUT_OF_RANGE;
    }
    uint32_t us = ds.fraction / 1000;
    switch (k) {
    case 1:
        snprintf(buf, cap, "interval %s'%u' year", neg, ym.year);
        break;
    case 2:
        snprintf(buf, cap, "interval %s'%u' month", neg, ym.month);
        break;
    case 3:
        snprintf(buf, cap, "interval %s'%u' day", neg, ds.day);
        break;
    case 4:
        snprintf(buf, cap, "interval %s'%u' hour", neg, ds.hour);
        break;
    case 5:
        snprintf(buf, cap, "interval %s'%u' minute", neg, ds.minute);
        break;
    case 6:
        snprintf(buf, cap, "interval %s'%u.%06u' second", neg, ds.second, us);
        break;
    case 7:
        snprintf(buf, cap, "interval %s'%u-%u' year to month", neg, ym.year, ym.month);
        break;
    case 8:
        snprintf(buf, cap, "interval %s'%u %02u' day to hour", neg, ds.day, ds.hour);
        break;
    case 9:
        snprintf(buf, cap, "interval %s'%u %02u:%02u' day to minute", neg, ds.day, ds.hour,
                 ds.minute);
        break;
    // For 1 day 2:03:04 with fraction 5000000, us is 5000 and the text is '1 02:03:04.005000'.
    case 10:
        snprintf(buf, cap, "interval %s'%u %02u:%02u:%02u.%06u' day to second", neg, ds.day,
                 ds.hour, ds.minute, ds.second, us);
        break;
    case 11:
        snprintf(buf, cap, "interval %s'%u:%02u' hour to minute", neg, ds.hour, ds.minute);
        break;
    case 12:
        snprintf(buf, cap, "interval %s'%02u:%02u:%02u.%06u' hour to second", neg, ds.hour,
                 ds.minute, ds.second, us);
        break;
    case 13:
        snprintf(buf, cap, "interval %s'%02u:%02u.%06u' minute to second", neg, ds.minute,
                 ds.second, us);
        break;
    // An unknown type is refused here, so the caller gets an error code instead of text.
    default:
        return VEXA_CODE_INTERVAL_TYPE;
    }
    return VEXA_CODE_SUCCESS;
}

int32_t
vexa_ddatetime_to_char(const uint8_t* value, char* buf, const vexa_zone_info* zi,
                       const vexa_type_desc* td)
{
    xqenv* env = vexa_mdl_get_env();
    xqtime v;
    // Copies a fixed number of bytes, so value must point to at least sizeof(v.b) of them.
    memcpy(v.b, value, sizeof(v.b));
    int32_t dtype = td->dtype;
    int32_t prec = td->scale; /* fraction digits and the date-format mark */
    // The mask keeps only the digit count, while the unmasked prec still carries the mark tested
    // below.
    int32_t frac = static_cast<int32_t>(static_cast<uint32_t>(prec) & XQTIME_PREC_MASK);
    int32_t slot;
    int32_t text_type = dtype;
    switch (dtype) {
    case VSQL_DATE:
        slot = VEXA_ZONE_DATE;
        frac = 0;
        break;
    case VSQL_TIME:
        slot = VEXA_ZONE_TIME;
        break;
    case VSQL_TIMESTAMP:
    case 26:
        slot = VEXA_ZONE_TIMESTAMP;
        // A timestamp carrying this mark is shown as a date: it takes the date slot, and the
        // built-in form gets the date type.
        if ((static_cast<uint32_t>(prec) & XQTIME_PREC_NO_FRAC) != 0) {
            slot = VEXA_ZONE_DATE;
            frac = -1;
            text_type = VSQL_DATE;
        }
        break;
    case VSQL_TIME_TZ:
        slot = VEXA_ZONE_TTZ;
        break;
    case VSQL_TIMESTAMP_TZ:
    case 27:
        slot = VEXA_ZONE_TSTZ;
        break;
    default:
        // Other types give an empty string and success, so the caller cannot tell them by the
        // return code.
        buf[0] = '\0';
        return VEXA_CODE_SUCCESS;
    }
    xqtime_info info;
    // Set from the stored type, not from text_type, because v is still laid out as that type.
    xqtime_info_set(env, &info, dtype);
    xqtime_info_adjust_comp_mode(&info, zi != nullptr ? zi->svr_comp_mode : 0);
    dfm m;
    if (!prepared(zi, slot, zi != nullptr ? zi->code.local_code : 0, frac, &m)) {
        // The built-in form gets the full prec with its mark bits, not the masked frac.
        xqtime_to_char_without_adjust(env, &v, text_type, prec, buf);
        return VEXA_CODE_SUCCESS;
    }
    if (dfm_char_get_without_adjust(env, &info, &v, &m, buf) < 0) {
        return VEXA_CODE_CONVERT;
    }
    return VEXA_CODE_SUCCESS;
}

// Cuts a nine-digit fraction to its leading digits: 123456789 with 3 digits is divided by kPow[6]
// and gives 123. The result is a shorter number, not one padded with zeros.
uint32_t
vexa_trunc_msec(uint32_t fraction, int32_t digits)
{
    static const uint32_t kPow[10] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};
    if (digits >= 9) {
        return fraction;
    }
    // Together with the test above this keeps the index between 1 and 9. Zero digits divides by
    // 1000000000, which gives 0 for any fraction below one second.
    if (digits < 0) {
        digits = 0;
    }
    return fraction / kPow[9 - digits];
}

}  // extern "C"
