// Application text, integers and interval structures into the stored forms of the
// year-month and day-time interval types.
#include <string.h>

#include "xq/ucvt.h"
#include "vexa_dt_cvt_int.h"
#include "vexa_dt_c2d_int.h"
#include "xq/xqtime.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

constexpr uint64_t kFieldMax = 2147483647u;

struct Qual {
    int32_t kind, lead, frac;
};

Qual
qual_of(const vexa_type_desc* type)
{
    uint32_t s = static_cast<uint32_t>(type->scale);
    return Qual{static_cast<int32_t>((s >> 8) & 0xff), static_cast<int32_t>((s >> 4) & 0xf),
                static_cast<int32_t>(s & 0xf)};
}

int32_t
done(int64_t src_len, uint64_t n, uint64_t* written, uint64_t* consumed, uint64_t* src_total)
{
    *written = n;
    *consumed = static_cast<uint64_t>(src_len);
    *src_total = static_cast<uint64_t>(src_len);
    return VEXA_W_SUCCESS;
}

int32_t
put_ym(const ivym& v, void* dst, uint64_t dst_size)
{
    if (dst == nullptr || dst_size < 12) {
        return VEXA_DT_BUF_NOT_ENOUGH;
    }
    xq_interval_ym_write_to_rec(&v, static_cast<uint8_t*>(dst));
    return VEXA_W_SUCCESS;
}

int32_t
put_dt(const ivdt& v, void* dst, uint64_t dst_size)
{
    if (dst == nullptr || dst_size < 24) {
        return VEXA_DT_BUF_NOT_ENOUGH;
    }
    xq_interval_dt_write_to_rec(&v, static_cast<uint8_t*>(dst));
    return VEXA_W_SUCCESS;
}

// Local NUL-terminated copy of the application text, at most 1024 bytes.
int32_t
text_copy(const void* src, int64_t src_len, const vexa_zone_info* ctx, char* buf)
{
    if (src_len < 0) {
        return VEXA_CODE_CVT_STR;
    }
    if (ctx->app_code == 12) {
        uint64_t n = 0, chars = 0, written = 0;
        if (src_len > 0) {
            if (xq_get_utf16_to_local_byte_num(src, static_cast<uint64_t>(src_len),
                                               ctx->code.local_code, &n) != 0 ||
                n > VEXA_DT_IN_TEXT_MAX ||
                xq_Utf16ToLocal(src, static_cast<uint64_t>(src_len), ctx->code.local_code, buf,
                                VEXA_DT_IN_TEXT_MAX + 1, &chars, nullptr, &written) != XQ_UCVT_OK ||
                written > VEXA_DT_IN_TEXT_MAX) {
                return VEXA_CODE_CVT_STR;
            }
        }
        buf[written] = '\0';
        return VEXA_W_SUCCESS;
    }
    if (src_len > VEXA_DT_IN_TEXT_MAX) {
        return VEXA_CODE_CVT_STR;
    }
    if (src_len > 0) {
        memcpy(buf, src, static_cast<size_t>(src_len));
    }
    buf[src_len] = '\0';
    return VEXA_W_SUCCESS;
}

// An integer count of the target's single field.
int32_t
int_to_ym(bool neg, uint64_t mag, const vexa_type_desc* type, int64_t src_len, void* dst,
          uint64_t dst_size, uint64_t* written, uint64_t* consumed, uint64_t* src_total)
{
    Qual q = qual_of(type);
    if (q.kind != IV_YEAR && q.kind != IV_MONTH) {
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    if ((!neg && mag > kFieldMax) || (neg && mag > kFieldMax + 1)) {
        return VEXA_DT_OUT_OF_RANGE;
    }
    int32_t value =
        neg ? static_cast<int32_t>(-static_cast<int64_t>(mag)) : static_cast<int32_t>(mag);
    ivym v{0, 0, 0};
    (q.kind == IV_YEAR ? v.year : v.month) = value;
    int32_t rc = put_ym(v, dst, dst_size);
    return rc != VEXA_W_SUCCESS ? rc : done(src_len, 12, written, consumed, src_total);
}

int32_t
int_to_dt(bool neg, uint64_t mag, const vexa_type_desc* type, int64_t src_len, void* dst,
          uint64_t dst_size, uint64_t* written, uint64_t* consumed, uint64_t* src_total)
{
    Qual q = qual_of(type);
    if (mag > static_cast<uint64_t>(vexa_get_intv_max_lead(q.lead))) {
        return VEXA_DT_OUT_OF_RANGE;
    }
    int32_t value = neg ? -static_cast<int32_t>(mag) : static_cast<int32_t>(mag);
    ivdt v{0, 0, 0, 0, 0, 0};
    switch (q.kind) {
    case IV_DAY:
        v.day = value;
        break;
    case IV_HOUR:
        v.hour = value;
        break;
    case IV_MINUTE:
        v.minute = value;
        break;
    case IV_SECOND:
        v.second = value;
        break;
    default:
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    int32_t rc = put_dt(v, dst, dst_size);
    return rc != VEXA_W_SUCCESS ? rc : done(src_len, 24, written, consumed, src_total);
}

template <typename T>
void
int_of(const void* src, bool* neg, uint64_t* mag)
{
    T x;
    memcpy(&x, src, sizeof(x));
    *neg = x < 0;
    *mag = x < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
}

vexa_interval_struct
iv_of(const void* src)
{
    vexa_interval_struct s;
    memcpy(&s, src, sizeof(s));
    return s;
}

// Field positions of the day-time forms, leading first.
enum { kDay = 0, kHour = 1, kMin = 2, kSec = 3 };
constexpr uint64_t kUnit[4] = {86400, 3600, 60, 1};
constexpr uint64_t kRadix[4] = {0, 24, 60, 60};

int32_t
lead_of_kind(int32_t kind)
{
    if (kind >= IV_DAY && kind <= IV_DAY_TO_SECOND) {
        return kDay;
    }
    if (kind >= IV_HOUR && kind <= IV_HOUR_TO_SECOND) {
        return kHour;
    }
    return kind == IV_SECOND ? kSec : kMin;
}

bool
kind_has_seconds(int32_t kind)
{
    return kind == IV_DAY_TO_SECOND || kind == IV_HOUR_TO_SECOND || kind == IV_MINUTE_TO_SECOND ||
           kind == IV_SECOND;
}

// A structure re-expressed in the fields of the target's kind. first..last are the
// fields the C type names.
int32_t
struct_to_dt(const void* src, int32_t first, int32_t last, const vexa_type_desc* type,
             int64_t src_len, void* dst, uint64_t dst_size, uint64_t* written, uint64_t* consumed,
             uint64_t* src_total)
{
    Qual q = qual_of(type);
    if (q.kind < IV_DAY || q.kind > IV_SECOND) {
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    vexa_interval_struct s = iv_of(src);
    int32_t sign = s.interval_sign == 1 ? -1 : 1;
    int32_t lead_max = vexa_get_intv_max_lead(q.lead);
    const vexa_day_second_struct& ds = s.intval.day_second;
    uint32_t f[4] = {0, 0, 0, 0};
    const uint32_t in[4] = {ds.day, ds.hour, ds.minute, ds.second};
    for (int32_t i = first; i <= last; ++i) {
        f[i] = in[i];
    }
    uint32_t fraction = 0;
    if (last == kSec) {
        fraction = ds.fraction;
        if (kind_has_seconds(q.kind) && fraction > 999999999u) {
            return VEXA_DT_OUT_OF_RANGE;
        }
        uint32_t unit = 1;
        if (vexa_fraction_round(&f[kDay], &f[kHour], &f[kMin], &f[kSec], &fraction, &unit, q.frac,
                                q.kind, lead_max) != 0) {
            return VEXA_DT_OUT_OF_RANGE;
        }
        // A carry may have grown a field above the ones the C type names.
        for (int32_t i = kDay; i < first; ++i) {
            if (f[i] != 0) {
                first = i;
                break;
            }
        }
    }
    int32_t lead = lead_of_kind(q.kind);
    uint64_t r[4] = {0, 0, 0, 0};
    if (first <= lead) {
        for (int32_t i = first; i <= lead; ++i) {
            r[lead] += static_cast<uint64_t>(f[i]) * (kUnit[i] / kUnit[lead]);
        }
        for (int32_t i = lead + 1; i <= last; ++i) {
            r[i] = f[i];
        }
    } else {
        // The source's leading field spreads over the target's larger fields.
        uint64_t x = f[first];
        r[lead] = x / (kUnit[lead] / kUnit[first]);
        for (int32_t i = lead + 1; i <= first; ++i) {
            r[i] = (x / (kUnit[i] / kUnit[first])) % kRadix[i];
        }
        for (int32_t i = first + 1; i <= last; ++i) {
            r[i] = f[i];
        }
    }
    if (r[lead] > static_cast<uint64_t>(lead_max)) {
        return VEXA_DT_OUT_OF_RANGE;
    }
    for (uint64_t x : r) {
        if (x > kFieldMax) {
            return VEXA_DT_OUT_OF_RANGE;
        }
    }
    ivdt v;
    v.day = sign * static_cast<int32_t>(r[kDay]);
    v.hour = sign * static_cast<int32_t>(r[kHour]);
    v.minute = sign * static_cast<int32_t>(r[kMin]);
    v.second = sign * static_cast<int32_t>(r[kSec]);
    v.fraction = sign * static_cast<int32_t>(fraction / 1000);
    v.qua = type->scale;
    int32_t rc = put_dt(v, dst, dst_size);
    return rc != VEXA_W_SUCCESS ? rc : done(src_len, 24, written, consumed, src_total);
}

int32_t
struct_to_ym(const void* src, bool year, bool month, const vexa_type_desc* type, int64_t src_len,
             void* dst, uint64_t dst_size, uint64_t* written, uint64_t* consumed,
             uint64_t* src_total)
{
    vexa_interval_struct s = iv_of(src);
    int32_t sign = s.interval_sign == 1 ? -1 : 1;
    uint32_t y = year ? s.intval.year_month.year : 0;
    uint32_t m = month ? s.intval.year_month.month : 0;
    // The stored form holds signed 32-bit fields.
    if (y > kFieldMax || m > kFieldMax) {
        return VEXA_DT_OUT_OF_RANGE;
    }
    ivym v{sign * static_cast<int32_t>(y), sign * static_cast<int32_t>(m), type->scale};
    int32_t rc = put_ym(v, dst, dst_size);
    return rc != VEXA_W_SUCCESS ? rc : done(src_len, 12, written, consumed, src_total);
}

}  // namespace

extern "C" {

int32_t
vexa_fraction_round(uint32_t* days, uint32_t* hours, uint32_t* minutes, uint32_t* seconds,
                    uint32_t* fraction, uint32_t* unit, int32_t digits, int32_t kind,
                    int32_t lead_max)
{
    if (digits < 0) {
        digits = 0;
    }
    if (digits > 9) {
        digits = 9;
    }
    uint64_t u = 1;
    for (int32_t i = digits; i < 9; ++i) {
        u *= 10;
    }
    uint64_t f = *fraction;
    uint64_t r = f % u;
    f -= r;
    if (u > 1 && r >= 5 * (u / 10)) {
        f += u;
    }
    if (f < 1000000000u) {
        *fraction = static_cast<uint32_t>(f);
        *unit = static_cast<uint32_t>(u);
        return 0;
    }
    *fraction = 0;
    *unit = 1;
    int32_t lead = lead_of_kind(kind);
    uint64_t fld[4] = {*days, *hours, *minutes, *seconds};
    fld[kSec] += 1;
    // A field carries when the added second makes it reach its radix; a field that
    // already lay beyond it is re-expressed later as it stands.
    for (int32_t i = kSec; i > lead; --i) {
        if (fld[i] != kRadix[i]) {
            break;
        }
        fld[i] = 0;
        fld[i - 1] += 1;
    }
    if (fld[lead] > static_cast<uint64_t>(lead_max) || fld[lead] > 0xffffffffu) {
        return -1;
    }
    *days = static_cast<uint32_t>(fld[kDay]);
    *hours = static_cast<uint32_t>(fld[kHour]);
    *minutes = static_cast<uint32_t>(fld[kMin]);
    *seconds = static_cast<uint32_t>(fld[kSec]);
    return 0;
}

int32_t
vexa_ymdt_get_max_prec(int32_t kind)
{
    return kind * 256 + 150;
}

}  // extern "C"

namespace vexa_dt {

int32_t
vexa_cchr2divYM(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
                const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
                uint64_t* consumed, uint64_t* src_total)
{
    char buf[VEXA_DT_IN_TEXT_MAX + 1];
    int32_t rc = text_copy(src, src_len, ctx, buf);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    *consumed = static_cast<uint64_t>(src_len);
    ivym v{0, 0, 0};
    if (xq_interval_ym_from_char(vexa_mdl_get_env(), buf, &v, static_cast<uint32_t>(type->scale)) <
        0) {
        return VEXA_CODE_CVT_STR;
    }
    rc = put_ym(v, dst, dst_size);
    return rc != VEXA_W_SUCCESS ? rc : done(src_len, 12, written, consumed, src_total);
}

int32_t
vexa_cchr2divDT(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
                const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
                uint64_t* consumed, uint64_t* src_total)
{
    char buf[VEXA_DT_IN_TEXT_MAX + 1];
    int32_t rc = text_copy(src, src_len, ctx, buf);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    *consumed = static_cast<uint64_t>(src_len);
    ivdt v{0, 0, 0, 0, 0, 0};
    if (xq_interval_dt_from_char(vexa_mdl_get_env(), buf, &v, static_cast<uint32_t>(type->scale)) <
        0) {
        return VEXA_CODE_CVT_STR;
    }
    rc = put_dt(v, dst, dst_size);
    return rc != VEXA_W_SUCCESS ? rc : done(src_len, 24, written, consumed, src_total);
}

#define VEXA_DT_INT_TO(cname, ctype, family, to)                                                   \
    VEXA_C2D_DECL(vexa_##cname##2div##family)                                                      \
    {                                                                                              \
        (void)ctx;                                                                                 \
        bool neg;                                                                                  \
        uint64_t mag;                                                                              \
        int_of<ctype>(src, &neg, &mag);                                                            \
        return to(neg, mag, type, src_len, dst, dst_size, written, consumed, src_total);           \
    }
#define VEXA_DT_INT_PAIR(cname, ctype)                                                             \
    VEXA_DT_INT_TO(cname, ctype, YM, int_to_ym) VEXA_DT_INT_TO(cname, ctype, DT, int_to_dt)

VEXA_DT_INT_PAIR(csshort, int16_t)
VEXA_DT_INT_PAIR(cushort, uint16_t)
VEXA_DT_INT_PAIR(cslong, int32_t)
VEXA_DT_INT_PAIR(culong, uint32_t)
VEXA_DT_INT_PAIR(cstint, int8_t)
VEXA_DT_INT_PAIR(cutint, uint8_t)
VEXA_DT_INT_PAIR(csbint, int64_t)
VEXA_DT_INT_PAIR(cubint, uint64_t)
#undef VEXA_DT_INT_PAIR
#undef VEXA_DT_INT_TO

#define VEXA_DT_IV_YM(suffix, years, months)                                                       \
    VEXA_C2D_DECL(vexa_civ##suffix##2divYM)                                                        \
    {                                                                                              \
        (void)ctx;                                                                                 \
        return struct_to_ym(src, years, months, type, src_len, dst, dst_size, written, consumed,   \
                            src_total);                                                            \
    }

VEXA_DT_IV_YM(Y, true, false)
VEXA_DT_IV_YM(M, false, true)
VEXA_DT_IV_YM(YM, true, true)
#undef VEXA_DT_IV_YM

#define VEXA_DT_IV_DT(suffix, first, last)                                                         \
    VEXA_C2D_DECL(vexa_civ##suffix##2divDT)                                                        \
    {                                                                                              \
        (void)ctx;                                                                                 \
        return struct_to_dt(src, first, last, type, src_len, dst, dst_size, written, consumed,     \
                            src_total);                                                            \
    }

VEXA_DT_IV_DT(D, kDay, kDay)
VEXA_DT_IV_DT(H, kHour, kHour)
VEXA_DT_IV_DT(MI, kMin, kMin)
VEXA_DT_IV_DT(S, kSec, kSec)
VEXA_DT_IV_DT(DH, kDay, kHour)
VEXA_DT_IV_DT(DMI, kDay, kMin)
VEXA_DT_IV_DT(DS, kDay, kSec)
VEXA_DT_IV_DT(HMI, kHour, kMin)
VEXA_DT_IV_DT(HS, kHour, kSec)
VEXA_DT_IV_DT(MIS, kMin, kSec)
#undef VEXA_DT_IV_DT

}  // namespace vexa_dt
