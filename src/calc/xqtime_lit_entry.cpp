/* The text-to-date entries over the literal parser: the type checks, the results
 * for empty text, the type change by written zone and fraction digits, the
 * PostgreSQL zone shift and the local-time-zone reading. */
#include "xqtime_priv.h"

namespace {

constexpr int kInvalid = XQTIME_ERR_INVALID_DT;

bool
is_zone_type(int32_t t)
{
    return t == XQ_TYPE_TIME_TZ || t == XQ_TYPE_DATETIME_TZ || t == XQ_TYPE_DATETIME2_TZ;
}

// Zones are signed minutes, from -12:59, which is -(12 * 60 + 59) = -779, to +14:00, which is 14 *
// 60 = 840, both ends allowed. The literal parser holds a written offset to the same limits.
bool
zone_in_range(int32_t z)
{
    return z >= -779 && z <= 840;
}

/* A TIME literal cannot become a DATE, nor a date alone a TIME. */
bool
type_check_fails(int32_t dtype, uint32_t flags)
{
    // The flags are tested as bits because the parser may add XQTIME_LIT_TZ to them. For "12:30"
    // it sets XQTIME_LIT_TIME, so a DATE refuses the text; under CALC_MODE_MSSQL it clears that
    // flag and the same text passes here.
    return (dtype == XQ_TYPE_DATE && (flags & XQTIME_LIT_TIME) != 0) ||
           (dtype == XQ_TYPE_TIME && (flags & XQTIME_LIT_DATE) != 0);
}

/* The SQL Server rule of the adjusting entries: an empty text is a value, not a
 * warning, except for TIME WITH TIME ZONE. */
int
empty_result(const xqtime_info* info, xqtime* out, bool adjust)
{
    if (!adjust || info->comp_mode != CALC_MODE_MSSQL || info->dtype == XQ_TYPE_TIME_TZ) {
        return XQTIME_WARN_EMPTY;
    }
    if (info->dtype == XQ_TYPE_DATETIME_TZ || info->dtype == XQ_TYPE_DATETIME2_TZ) {
        xqtime_set_tz(out, 0);
    }
    return 0;
}

// What a literal without a written zone gets: k480 stores XQTIME_DEFAULT_ZONE, kUnset leaves the
// XQTIME_NO_ZONE the parser put there, and kRecord copies info->tz. A written zone is kept in each
// case.
enum class NoZone { k480, kUnset, kRecord };

// Shared body of the ex2 and ex3 entries, which keep the declared type. It returns 0 for a value,
// and *prec stays 0 on a refusal or an empty text because it is cleared first and filled last.
int
from_char_typed(xqenv* env, const char* text, uint32_t len, xqtime_info* info, xqtime* out,
                int32_t* prec, NoZone rule, bool adjust)
{
    uint32_t flags = 0;
    int32_t p = 0;
    if (prec != nullptr) {
        *prec = 0;
    }
    // The parser returns 1 for success and 0 for a refusal, the reverse of the codes returned
    // here.
    if (xqtime_from_char_ex_new2(env, text, len, info, out, &flags, &p, nullptr) == 0) {
        return kInvalid;
    }
    // Empty text leaves before the zone default and the reset below, so the value stays as the
    // parser filled it, apart from the zone that empty_result may set.
    if ((flags & XQTIME_LIT_EMPTY) != 0) {
        return empty_result(info, out, adjust);
    }
    if (type_check_fails(info->dtype, flags)) {
        return kInvalid;
    }
    if ((flags & XQTIME_LIT_TZ) == 0) {
        if (rule == NoZone::k480) {
            xqtime_set_tz(out, XQTIME_DEFAULT_ZONE);
        } else if (rule == NoZone::kRecord) {
            xqtime_set_tz(out, info->tz);
        }
    }
    xqtime_reset_low(info->comp_mode, out, info->dtype, 0);
    if (prec != nullptr) {
        *prec = p;
    }
    return 0;
}

/* The type change; *empty tells an empty text apart from a value. */
int
chg_dtype_low(xqenv* env, const char* text, uint32_t len, xqtime_info* info, xqtime* out,
              int32_t* dtype_out, int32_t* prec_out, bool adjust, bool* empty)
{
    int32_t t = info->dtype;
    int32_t mode = info->comp_mode;
    uint32_t flags = 0;
    bool pg_short = false;
    *empty = false;
    // In this mode a preset XQTIME_LIT_TIME makes the parser start at the hour even without an
    // early colon, so "103000" reads as 10:30:00 and not as a date. PostgreSQL mode presets
    // nothing and checks the final state instead.
    if ((t == XQ_TYPE_TIME || t == XQ_TYPE_TIME_TZ) && calc_var_get_time_mode(env) == 1) {
        if (mode == CALC_MODE_ORACLE || mode == CALC_MODE_MYSQL) {
            flags = XQTIME_LIT_TIME;
        } else if (mode == CALC_MODE_PG) {
            pg_short = true;
        }
    }
    int32_t p = 0, state = 0;
    if (xqtime_from_char_ex_new2(env, text, len, info, out, &flags, &p, &state) == 0) {
        return kInvalid;
    }
    // This must come before the pg_short test: an empty text reports the state ST_YEAR, which that
    // test would refuse.
    if ((flags & XQTIME_LIT_EMPTY) != 0) {
        *empty = true;
        if (dtype_out != nullptr) {
            *dtype_out = t;
        }
        if (prec_out != nullptr) {
            *prec_out = 0;
        }
        return empty_result(info, out, adjust);
    }
    // The state names the next element expected, and 5 is the minute. "2020-01-01 10" stops at 5
    // and is refused, while "2020-01-01 10:30" stops at 6 and passes.
    if (pg_short && state <= 5) {
        return kInvalid;
    }
    if (type_check_fails(t, flags)) {
        return kInvalid;
    }

    int32_t nt = t;
    if ((flags & XQTIME_LIT_TZ) != 0) {
        if (t == XQ_TYPE_DATETIME || t == XQ_TYPE_DATETIME2 || t == XQ_TYPE_DATETIME_TZ ||
            t == XQ_TYPE_DATETIME2_TZ) {
            // The parser reports a precision of 0, 6 or 9, so p > 6 means that nine fraction
            // digits were kept.
            nt = p > 6 ? XQ_TYPE_DATETIME2_TZ : XQ_TYPE_DATETIME_TZ;
        } else if (t == XQ_TYPE_TIME) {
            nt = XQ_TYPE_TIME_TZ;
        }
    } else {
        if (t == XQ_TYPE_DATETIME || t == XQ_TYPE_DATETIME2 || t == XQ_TYPE_DATETIME_TZ ||
            t == XQ_TYPE_DATETIME2_TZ) {
            nt = p > 6 ? XQ_TYPE_DATETIME2 : XQ_TYPE_DATETIME;
        } else if (t == XQ_TYPE_TIME_TZ) {
            nt = XQ_TYPE_TIME;
        }
    }
    int32_t np;
    switch (nt) {
    case XQ_TYPE_TIME:
    case XQ_TYPE_TIME_TZ:
        np = 6;
        break;
    case XQ_TYPE_DATETIME:
    case XQ_TYPE_DATETIME_TZ:
        np = 6;
        // With ifun_dt_mode 1 a date-time is widened even if its text has no fraction: "2020-01-01
        // 10:00:00" gives DATETIME2 with precision 9.
        if (info->ifun_dt_mode == 1) {
            nt = nt == XQ_TYPE_DATETIME ? XQ_TYPE_DATETIME2 : XQ_TYPE_DATETIME2_TZ;
            np = 9;
        }
        break;
    case XQ_TYPE_DATETIME2:
    case XQ_TYPE_DATETIME2_TZ:
        np = 9;
        if (info->ifun_dt_mode == 0) {
            xqt_set_frac(out, xqt_frac(out) - xqt_frac(out) % 1000);
            nt = nt == XQ_TYPE_DATETIME2 ? XQ_TYPE_DATETIME : XQ_TYPE_DATETIME_TZ;
            np = 6;
        }
        break;
    default:
        np = p > 9 ? 9 : p;
        break;
    }
    // The reset is given the final type nt, so it has to follow every step that can still change
    // nt.
    xqtime_reset_low(mode, out, nt, 0);
    if (dtype_out != nullptr) {
        *dtype_out = nt;
    }
    if (prec_out != nullptr) {
        *prec_out = np;
    }
    return 0;
}

}  // namespace

extern "C" {

int
xqtime_from_char_ex2_with_info(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                               xqtime* out, int32_t* prec)
{
    return from_char_typed(env, text, len, info, out, prec, NoZone::k480, false);
}

// Differs from the entry above just for empty text under CALC_MODE_MSSQL, which returns 0 here
// instead of XQTIME_WARN_EMPTY, except for TIME WITH TIME ZONE.
int
xqtime_from_char_ex2_with_adjust(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                                 xqtime* out, int32_t* prec)
{
    return from_char_typed(env, text, len, info, out, prec, NoZone::k480, true);
}

int
xqtime_from_char_ex2(xqenv* env, const char* text, uint32_t len, int32_t dtype, xqtime* out,
                     int32_t* prec)
{
    xqtime_info info;
    xqtime_info_set(env, &info, dtype);
    return from_char_typed(env, text, len, &info, out, prec, NoZone::k480, false);
}

// The zone stays XQTIME_NO_ZONE if none was written, so a caller can tell that case from a written
// offset.
int
xqtime_from_char_ex3(xqenv* env, const char* text, uint32_t len, xqtime_info* info, xqtime* out,
                     int32_t* prec)
{
    return from_char_typed(env, text, len, info, out, prec, NoZone::kUnset, false);
}

int
xqtime_from_char_ex_info(xqenv* env, const char* text, uint32_t len, xqtime_info* info, xqtime* out)
{
    // The parser refuses a null text, so it is caught here to give the warning and an empty value
    // instead of kInvalid.
    if (text == nullptr || len == 0) {
        xqtime_fill_empty(env, out);
        return XQTIME_WARN_EMPTY;
    }
    uint32_t flags = 0;
    int32_t p = 0;
    if (xqtime_from_char_ex_new2(env, text, len, info, out, &flags, &p, nullptr) == 0) {
        return kInvalid;
    }
    return (flags & XQTIME_LIT_EMPTY) != 0 ? XQTIME_WARN_EMPTY : 0;
}

int
xqtime_from_char_ex(xqenv* env, const char* text, uint32_t len, xqtime* out)
{
    xqtime_info info;
    xqtime_info_set(env, &info, XQTIME_TYPE_ANY);
    return xqtime_from_char_ex_info(env, text, len, &info, out);
}

// Passes the parser's own result through: 1 for success, including an empty text, and 0 for a
// refusal.
int
xqtime_from_char(xqenv* env, const char* text, uint32_t len, xqtime* out)
{
    xqtime_info info;
    xqtime_info_set(env, &info, XQTIME_TYPE_ANY);
    uint32_t flags = 0;
    int32_t p = 0;
    return xqtime_from_char_ex_new2(env, text, len, &info, out, &flags, &p, nullptr);
}

int
xqtime_from_char_with_chg_dtype(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                                xqtime* out, int32_t* dtype, int32_t* prec)
{
    bool empty;
    return chg_dtype_low(env, text, len, info, out, dtype, prec, false, &empty);
}

// Under CALC_MODE_MSSQL an empty text can return 0 here, with the declared type and precision 0.
int
xqtime_from_char_with_chg_dtype_with_adjust(xqenv* env, const char* text, uint32_t len,
                                            xqtime_info* info, xqtime* out, int32_t* dtype,
                                            int32_t* prec)
{
    bool empty;
    return chg_dtype_low(env, text, len, info, out, dtype, prec, true, &empty);
}

int
xqtime_from_char_with_tz2(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                          xqtime* out)
{
    // The record's zone is checked before the parse, so one out of range fails even for a text
    // that has its own zone.
    if (!zone_in_range(info->tz)) {
        return XQTIME_ERR_ZONE;
    }
    uint32_t flags = 0;
    int32_t p = 0;
    if (xqtime_from_char_ex_new2(env, text, len, info, out, &flags, &p, nullptr) == 0) {
        return kInvalid;
    }
    if ((flags & XQTIME_LIT_EMPTY) != 0) {
        return XQTIME_WARN_EMPTY;
    }
    if ((flags & XQTIME_LIT_TZ) == 0) {
        xqtime_set_tz(out, info->tz);
    }
    return 0;
}

// Returns 1 for success and 0 for failure. A text without a zone takes the record's zone with its
// clock time unchanged; one with a zone goes through the PostgreSQL shift.
int
xqtime_from_char_with_tz_info(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                              xqtime* out)
{
    uint32_t flags = 0;
    int32_t p = 0;
    if (xqtime_from_char_ex_new2(env, text, len, info, out, &flags, &p, nullptr) == 0 ||
        !zone_in_range(info->tz)) {
        return 0;
    }
    if ((flags & XQTIME_LIT_TZ) != 0) {
        return xqtime_adjust_tz_for_pg(env, info, out) == 0 ? 1 : 0;
    }
    xqtime_set_tz(out, info->tz);
    return 1;
}

int
xqtime_from_char_with_tz(xqenv* env, const char* text, uint32_t len, int32_t tz, xqtime* out)
{
    xqtime_info info;
    xqtime_info_set_with_tz(env, &info, XQTIME_TYPE_ANY, tz);
    return xqtime_from_char_with_tz_info(env, text, len, &info, out);
}

int
xqtime_tz_from_char_with_dtype_adjust(xqenv* env, const char* text, uint32_t len, xqtime_info* info,
                                      xqtime* out, int32_t* prec)
{
    int32_t nt = 0, np = 0;
    bool empty;
    int rc = chg_dtype_low(env, text, len, info, out, &nt, &np, true, &empty);
    if (prec != nullptr) {
        *prec = np;
    }
    // rc alone is not enough: an adjusted empty text returns 0 too, and it must not be shifted or
    // given the record's zone.
    if (rc != 0 || empty) {
        return rc;
    }
    if (is_zone_type(nt)) {
        rc = xqtime_adjust_tz_for_pg(env, info, out);
        if (rc != 0) {
            return rc;
        }
    } else {
        xqtime_set_tz(out, info->tz);
    }
    // chg_dtype_low reset the value for nt; the caller gets it in the declared type, so it is
    // reset again for that. *prec still describes nt.
    if (nt != info->dtype) {
        xqtime_reset_low(info->comp_mode, out, info->dtype, 0);
    }
    return 0;
}

int
xqtime_ltz_from_char(xqenv* env, const char* text, uint32_t len, xqtime_info* info, xqtime* out,
                     uint32_t prec_word)
{
    prec_word &= ~XQTIME_PREC_LTZ;
    int32_t nt = 0, np = 0;
    bool empty;
    int rc = chg_dtype_low(env, text, len, info, out, &nt, &np, false, &empty);
    if (rc != 0 || empty) {
        return rc;
    }
    // A text without a zone counts as local already. Otherwise the clock moves by the difference:
    // "10:00:00+02:00" read for zone 480 adds 480 - 120 = 360 minutes and gives 16:00.
    if (is_zone_type(nt) && info->tz != XQTIME_NO_ZONE && xqt_zone(out) != XQTIME_NO_ZONE) {
        rc =
            xqtime_add_by_fmt(env, out, XQTIME_UNIT_MINUTE, (int64_t)info->tz - xqt_zone(out), out);
        if (rc != 0) {
            return rc;
        }
    }
    // Rounding is needed when fewer digits are asked for than nt carries: at 3 digits .1235
    // becomes .124. It follows the shift, so a carry lands in local time.
    if ((int32_t)(prec_word & XQTIME_PREC_MASK) < np) {
        return xqtime_round_by_dtype_prec(env, out, nt, prec_word, out);
    }
    return 0;
}

// Keeps the instant and changes the zone: 10:00 at +02:00 becomes 16:00 at +08:00 for info->tz
// 480. Other modes, types without a zone and a record without a zone leave *v untouched and return
// 0.
int
xqtime_adjust_tz_for_pg(xqenv* env, const xqtime_info* info, xqtime* v)
{
    if (info->comp_mode != CALC_MODE_PG || !is_zone_type(info->dtype) ||
        info->tz == XQTIME_NO_ZONE) {
        return 0;
    }
    int32_t z = xqt_zone(v);
    xqtime tmp;
    // The work is done on a copy, so a failed shift returns before *v is assigned.
    xqtime_assign(&tmp, v);
    if (z != XQTIME_NO_ZONE) {
        int rc = xqtime_add_by_fmt(env, v, XQTIME_UNIT_MINUTE, (int64_t)info->tz - z, &tmp);
        if (rc != 0) {
            return rc;
        }
    }
    xqtime_set_tz(&tmp, info->tz);
    /* a time of day keeps the date every TIME WITH TIME ZONE value carries */
    if (info->dtype == XQ_TYPE_TIME_TZ) {
        // The shift can cross midnight: 23:00 plus 360 minutes is 05:00 on the next day, so the
        // date is put back after it.
        xqtime_set_default_ymd_19000101(&tmp);
    }
    xqtime_assign(v, &tmp);
    return 0;
}
}
