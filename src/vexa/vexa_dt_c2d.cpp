// Application date-time values (text, structures, structure bytes) into the stored
// forms of DATE, TIME, TIMESTAMP and the two zone kinds.
#include <string.h>

#include "xq/dfm.h"
#include "xq/ucvt.h"
#include "vexa_dt_cvt_int.h"
#include "vexa_dt_c2d_int.h"
#include "xq/xqtime.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Besides negative codes, this one positive parser result counts as failure too; see parse_failed.
constexpr int32_t kParseEmpty = 109;
// Zone given to values whose target keeps no zone. vexa_cchr2ddt also puts it back after a parse
// in the session's zone.
constexpr int16_t kNoZone = 1000;
// Upper bound for the fraction of a structure. set_time compares it unsigned, before the value is
// narrowed to int32_t.
constexpr int32_t kMaxFraction = 999999999;
// The escape rewriting grows a text by at most five bytes, plus the terminator.
constexpr uint32_t kWorkSize = VEXA_DT_IN_TEXT_MAX + 8;

// The bytes member points either into local or straight into the application's buffer. A Text must
// therefore stay where it was filled and not outlive the source. The bytes need not be terminated,
// so readers go by len.
struct Text {
    char local[VEXA_DT_IN_TEXT_MAX + 1];
    const char* bytes;
    uint32_t len;
    uint64_t chars;  // UTF-16 characters converted; the byte length otherwise
};

// Brings the application text into the local code page and checks its size.
int32_t
text_prepare(const void* src, int64_t src_len, const vexa_zone_info* ctx, Text* t)
{
    // Checked first because the length is cast to unsigned below, where -1 would become a huge
    // size.
    if (src_len < 0) {
        return VEXA_CODE_CVT_STR;
    }
    // UTF-16 text is measured first and converted second, since the size limit applies to the
    // bytes in the local code page and not to the source bytes.
    if (ctx->app_code == 12) {
        uint64_t n = 0;
        // Empty input skips both library calls and ends as a text of length 0, which is not an
        // error at this stage.
        if (src_len > 0 && xq_get_utf16_to_local_byte_num(src, static_cast<uint64_t>(src_len),
                                                          ctx->code.local_code, &n) != 0) {
            return VEXA_CODE_CVT_STR;
        }
        if (n > VEXA_DT_IN_TEXT_MAX) {
            return VEXA_CODE_CVT_STR;
        }
        uint64_t chars = 0, written = 0;
        if (src_len > 0 &&
            xq_Utf16ToLocal(src, static_cast<uint64_t>(src_len), ctx->code.local_code, t->local,
                            sizeof(t->local), &chars, nullptr, &written) != XQ_UCVT_OK) {
            return VEXA_CODE_CVT_STR;
        }
        // The local buffer is one byte larger than the limit, so a conversion that fits can still
        // be too long. kWorkSize relies on len staying within VEXA_DT_IN_TEXT_MAX.
        if (written > VEXA_DT_IN_TEXT_MAX) {
            return VEXA_CODE_CVT_STR;
        }
        t->bytes = t->local;
        t->len = static_cast<uint32_t>(written);
        t->chars = chars;
        return VEXA_W_SUCCESS;
    }
    // Compared as a 64-bit value, before the cast to uint32_t could cut a large length down to a
    // small one.
    if (src_len > VEXA_DT_IN_TEXT_MAX) {
        return VEXA_CODE_CVT_STR;
    }
    // Other code pages are used in place without a copy, and chars then equals the byte length.
    t->bytes = static_cast<const char*>(src);
    t->len = static_cast<uint32_t>(src_len);
    t->chars = static_cast<uint64_t>(src_len);
    return VEXA_W_SUCCESS;
}

xqenv*
env()
{
    return vexa_mdl_get_env();
}

void
info_prepare(xqtime_info* info, int32_t kind, const vexa_zone_info* ctx, bool zone)
{
    if (zone) {
        xqtime_info_set_with_tz(env(), info, kind, ctx->tz);
    } else {
        xqtime_info_set(env(), info, kind);
    }
    // Applied last, because it adjusts an info that one of the two setters has just filled.
    xqtime_info_adjust_comp_mode(info, ctx->svr_comp_mode);
}

// The context's slot prepared for parsing, or null when the connection has none.
const dfm*
slot_prepare(vexa_zone_info* ctx, int32_t slot, int32_t digits)
{
    vexa_zone_fmt* f = &ctx->fmts[slot];
    if (f->present != 1) {
        return nullptr;
    }
    // The slot belongs to the context and is set again for every conversion, so the returned
    // pointer is good until the next call for the same slot. That call may bring other digits.
    vexa_set_dfm_info(&f->fmt, ctx->code.dt_lang, ctx->code.local_code, digits, ctx->num_chars[0]);
    return &f->fmt;
}

bool
parse_failed(int rc)
{
    // Positive results other than kParseEmpty pass as success, so callers must not test for
    // non-zero.
    return rc < 0 || rc == kParseEmpty;
}

// Writes the record form of the value when the destination holds it.
int32_t
write_rec(const xqtime* v, int32_t rec_type, void* dst, uint64_t dst_size, uint64_t* written)
{
    // The record is built in a local buffer first, so its length is known before dst is touched.
    // On failure neither dst nor written changes.
    uint8_t rec[16];
    int32_t n = xqtime_write_to_rec4(env(), v, rec_type, rec, 0, 0);
    if (n <= 0) {
        return VEXA_DT_DATE_OVERFLOW;
    }
    // A null destination is reported like one that is too small.
    if (dst == nullptr || dst_size < static_cast<uint64_t>(n)) {
        return VEXA_DT_BUF_NOT_ENOUGH;
    }
    memcpy(dst, rec, static_cast<size_t>(n));
    *written = static_cast<uint64_t>(n);
    return VEXA_W_SUCCESS;
}

void
value_clear(xqtime* v, int16_t zone)
{
    // The zone is set after the memset, which would wipe it. Parts that a source does not supply
    // stay zero, so a DATE structure stored as TIMESTAMP gets the time 00:00:00.
    memset(v, 0, sizeof(*v));
    xqtime_set_tz(v, zone);
}

// The checked setters in calendar order; the day needs the year and month first.
int32_t
set_date(xqtime* v, int32_t year, int32_t month, int32_t day)
{
    // The first setter that refuses ends the chain and leaves v partly filled, so callers drop the
    // value on an error.
    if (xqtime_set_year(v, year) != 0 || xqtime_set_month(v, month) != 0 ||
        xqtime_set_day(env(), v, day) != 0) {
        return VEXA_DT_DATE_OVERFLOW;
    }
    return VEXA_W_SUCCESS;
}

int32_t
set_time(xqtime* v, int32_t hour, int32_t minute, int32_t second, uint32_t fraction)
{
    if (xqtime_set_hour(v, hour) != 0 || xqtime_set_min(v, minute) != 0 ||
        xqtime_set_sec(v, second) != 0) {
        return VEXA_DT_DATE_OVERFLOW;
    }
    // The unsigned comparison must come before the cast: a fraction of 4000000000 would turn into
    // -294967296 as int32_t. The value 999999999 is still accepted.
    if (fraction > static_cast<uint32_t>(kMaxFraction) ||
        xqtime_set_msec(v, static_cast<int32_t>(fraction)) != 0) {
        return VEXA_DT_DATE_OVERFLOW;
    }
    return VEXA_W_SUCCESS;
}

int32_t
digits_of(const vexa_type_desc* type)
{
    // The scale holds flag bits next to the digit count, so it must be masked before it is
    // compared with 9 or handed to a format.
    return static_cast<int32_t>(static_cast<uint32_t>(type->scale) & XQTIME_PREC_MASK);
}

int32_t
round_value(xqtime* v, int32_t prec_word)
{
    // Rounds in place, with v as both source and result. Any result that is not negative counts as
    // success and is returned as 0.
    return xqtime_round_by_prec(env(), v, prec_word, v) < 0 ? -1 : 0;
}

int32_t
finish(int32_t rc, int64_t src_len, uint64_t* src_total)
{
    // The source total is reported for a finished conversion and left alone on an error.
    if (rc == VEXA_W_SUCCESS) {
        *src_total = static_cast<uint64_t>(src_len);
    }
    return rc;
}

enum class Target { kDate, kTime, kTimeTz, kTsTz };

// DATE, TIME and the two zone kinds from text share one path; TIMESTAMP has its own.
int32_t
chr_to_simple(Target target, const void* src, int64_t src_len, void* dst, uint64_t dst_size,
              const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
              uint64_t* consumed, uint64_t* src_total)
{
    // The steps are: text to the local code page, escape rewriting, parse with the connection's
    // format or the built-in one, rounding, then the record. The target picks the kind, slot and
    // record type, and whether a zone takes part.
    Text t;
    int32_t rc = text_prepare(src, src_len, ctx, &t);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    *consumed = t.chars;
    // This flag selects the parser family, the starting zone, the escape handling and the error
    // code, so a bad text gives VEXA_CODE_CVT_STR for the zone kinds and VEXA_DT_BAD_DATE_STR for
    // DATE and TIME.
    bool zone = target == Target::kTimeTz || target == Target::kTsTz;
    int32_t fail = zone ? VEXA_CODE_CVT_STR : VEXA_DT_BAD_DATE_STR;
    char work[kWorkSize];
    const char* text = t.bytes;
    uint32_t len = t.len;
    // Escapes such as {d ...} are rewritten for DATE and TIME; the zone kinds parse the text as it
    // came. The work buffer is filled in this branch and must not be read outside it.
    if (!zone) {
        vexa_str_copy_escape(t.bytes, t.len, work, &len);
        text = work;
    }
    int32_t kind, slot, rec_type;
    int32_t digits = digits_of(type);
    switch (target) {
    case Target::kDate:
        // DATE has no fraction, so the digits taken from the scale are replaced by -1.
        kind = 14, slot = VEXA_ZONE_DATE, rec_type = 14, digits = -1;
        break;
    case Target::kTime:
        kind = 15, slot = VEXA_ZONE_TIME, rec_type = 15;
        break;
    case Target::kTimeTz:
        kind = 22, slot = VEXA_ZONE_TTZ, rec_type = 22;
        break;
    default:
        // The zone timestamp takes its kind from the column type, for the parse as well as for the
        // record.
        kind = type->dtype, slot = VEXA_ZONE_TSTZ, rec_type = type->dtype;
        break;
    }
    xqtime_info info;
    info_prepare(&info, kind, ctx, zone);
    xqtime v;
    value_clear(&v, zone ? ctx->tz : kNoZone);
    const dfm* fmt = slot_prepare(ctx, slot, digits);
    int prc;
    // Without a format in the slot, the parsers that take no format argument are used.
    if (fmt != nullptr) {
        prc = zone ? char_to_datetime_tz_simple_with_alen(env(), text, len, fmt, &info, &v)
                   : char_to_date_simple_with_alen(env(), text, len, fmt, &info, &v);
    } else {
        int32_t prec = 0;
        prc = zone ? xqtime_from_char_with_tz2(env(), text, len, &info, &v)
                   : xqtime_from_char_ex2_with_info(env(), text, len, &info, &v, &prec);
    }
    if (parse_failed(prc)) {
        return fail;
    }
    // DATE is not rounded. The two time kinds are rounded at any precision, while the zone
    // timestamp is skipped at nine digits, where nothing is left to cut. The whole scale word is
    // passed, flags included.
    bool round = target == Target::kTime || target == Target::kTimeTz ||
                 (target == Target::kTsTz && digits < 9);
    if (round && round_value(&v, type->scale) != 0) {
        return fail;
    }
    rc = write_rec(&v, rec_type, dst, dst_size, written);
    // A value that parses but has no record form is reported as a bad text, with the same code as
    // a failed parse. A destination that is too small keeps its own code.
    return finish(rc == VEXA_DT_DATE_OVERFLOW ? fail : rc, src_len, src_total);
}

// Fills a value from a structure and writes it for the target.
struct Fields {
    // Plain copies of the structure members, not yet checked; set_date and set_time do that.
    // Members whose flag is off are not read.
    int32_t year, month, day, hour, minute, second;
    uint32_t fraction;
    // default_date takes effect when has_date is false; a date from the source wins over it.
    bool has_date, has_time, default_date;
};

int32_t
fields_to_rec(const Fields& f, int16_t zone, int32_t rec_type, int32_t round_word, int64_t src_len,
              void* dst, uint64_t dst_size, uint64_t* written, uint64_t* consumed,
              uint64_t* src_total)
{
    // Nothing is reported through written, consumed or src_total unless all steps succeed. The
    // order matters: clear, date, time, rounding, record.
    xqtime v;
    value_clear(&v, zone);
    int32_t rc = VEXA_W_SUCCESS;
    if (f.has_date) {
        rc = set_date(&v, f.year, f.month, f.day);
    } else if (f.default_date) {
        xqtime_set_default_ymd_19000101(&v);
    }
    if (rc == VEXA_W_SUCCESS && f.has_time) {
        rc = set_time(&v, f.hour, f.minute, f.second, f.fraction);
    }
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    // A negative word means no rounding. Sources without a fraction pass -1, and so does
    // ts_round_word at nine digits.
    if (round_word >= 0 && round_value(&v, round_word) != 0) {
        return VEXA_DT_DATE_OVERFLOW;
    }
    rc = write_rec(&v, rec_type, dst, dst_size, written);
    if (rc == VEXA_W_SUCCESS) {
        *consumed = static_cast<uint64_t>(src_len);
    }
    return finish(rc, src_len, src_total);
}

Fields
from_date(const void* src)
{
    // Copied with memcpy because the application's buffer need not be aligned. The length is not
    // looked at here, so src must hold a whole structure.
    vexa_date_struct d;
    memcpy(&d, src, sizeof(d));
    Fields f{};
    f.year = d.year, f.month = d.month, f.day = d.day, f.has_date = true;
    return f;
}

Fields
from_time(const void* src)
{
    vexa_time_struct t;
    memcpy(&t, src, sizeof(t));
    Fields f{};
    f.hour = t.hour, f.minute = t.minute, f.second = t.second, f.has_time = true;
    return f;
}

Fields
from_timestamp(const void* src, bool date, bool time)
{
    vexa_timestamp_struct s;
    memcpy(&s, src, sizeof(s));
    // Value initialisation clears all flags and numbers, so a half that is not asked for is
    // neither checked nor stored.
    Fields f{};
    if (date) {
        f.year = s.year, f.month = s.month, f.day = s.day, f.has_date = true;
    }
    if (time) {
        f.hour = s.hour, f.minute = s.minute, f.second = s.second, f.fraction = s.fraction;
        f.has_time = true;
    }
    return f;
}

// The timestamp kinds round only below nine digits; the word keeps the 0x2000 flag.
int32_t
ts_round_word(const vexa_type_desc* type)
{
    int32_t word = static_cast<int32_t>(static_cast<uint32_t>(type->scale) & ~XQTIME_PREC_LTZ);
    // With six digits the word without its XQTIME_PREC_LTZ bit is returned and the value is
    // rounded; with nine digits the result is -1 and fields_to_rec or vexa_cchr2ddt leaves the
    // value alone.
    return digits_of(type) < 9 ? word : -1;
}

}  // namespace

extern "C" {

void
vexa_str_copy_escape(const char* text, uint32_t len, char* out, uint32_t* out_len)
{
    // Lengths that count the terminator are accepted: trailing zero bytes are dropped first, since
    // the closing brace must be the last character.
    while (len > 0 && text[len - 1] == '\0') {
        --len;
    }
    if (len >= 2 && text[0] == '{' && text[len - 1] == '}') {
        // The word after the brace: up to five characters, and a blank must follow
        // it before the closing brace.
        uint32_t w = 0;
        // The bound len - 1 keeps the scan off the closing brace, so {ts} finds no blank and is
        // copied unchanged.
        while (w < 5 && 1 + w < len - 1 && text[1 + w] != ' ') {
            ++w;
        }
        if (w > 0 && 1 + w < len - 1 && text[1 + w] == ' ') {
            const char* key = nullptr;
            if (w == 1 && (text[1] == 'd' || text[1] == 'D')) {
                key = "date";
            } else if (w == 1 && (text[1] == 't' || text[1] == 'T')) {
                key = "time";
            } else if (w == 2 && (text[1] == 't' || text[1] == 'T') &&
                       (text[2] == 's' || text[2] == 'S')) {
                key = "timestamp";
            }
            // An unknown word such as {x 1} leaves key null, and the text is then copied with its
            // braces for the parser to judge.
            if (key != nullptr) {
                uint32_t k = static_cast<uint32_t>(strlen(key));
                // The rest starts at the blank and ends before the closing brace. For {ts
                // 2024-01-02 03:04:05}, 24 bytes long, w is 2, k is 9 and rest is 20, which gives
                // "timestamp 2024-01-02 03:04:05" with 29 bytes. This is the largest growth; {d
                // ...} and {t ...} grow by one byte.
                uint32_t rest = len - 1 - (1 + w);
                memcpy(out, key, k);
                memcpy(out + k, text + 1 + w, rest);
                out[k + rest] = '\0';
                *out_len = k + rest;
                return;
            }
        }
    }
    // Plain copy for text without a known escape. Empty input skips the memcpy and yields an
    // empty, terminated string.
    if (len > 0) {
        memcpy(out, text, len);
    }
    out[len] = '\0';
    *out_len = len;
}

}  // extern "C"

namespace vexa_dt {

// The text targets parsed without a rounding word of their own.
#define VEXA_DT_CHR_SIMPLE(name, target)                                                           \
    VEXA_C2D_DECL(name)                                                                            \
    {                                                                                              \
        return chr_to_simple(target, src, src_len, dst, dst_size, type, ctx, written, consumed,    \
                             src_total);                                                           \
    }
// These converters differ in nothing but the target. TIMESTAMP is not among them because flags in
// its scale choose between several ways of parsing.
VEXA_DT_CHR_SIMPLE(vexa_cchr2ddate, Target::kDate)
VEXA_DT_CHR_SIMPLE(vexa_cchr2dtm, Target::kTime)
VEXA_DT_CHR_SIMPLE(vexa_cchr2dtmtz, Target::kTimeTz)
VEXA_DT_CHR_SIMPLE(vexa_cchr2dtstz, Target::kTsTz)
#undef VEXA_DT_CHR_SIMPLE

int32_t
vexa_cchr2ddt(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
              const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
              uint64_t* consumed, uint64_t* src_total)
{
    Text t;
    int32_t rc = text_prepare(src, src_len, ctx, &t);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    *consumed = static_cast<uint64_t>(src_len);
    char work[kWorkSize];
    uint32_t len = 0;
    vexa_str_copy_escape(t.bytes, t.len, work, &len);
    // The flags of the scale decide the parse: XQTIME_PREC_LTZ takes the session zone path,
    // XQTIME_PREC_NO_FRAC the date-like one, and otherwise the plain timestamp path is used.
    uint32_t s = static_cast<uint32_t>(type->scale);
    int32_t digits = static_cast<int32_t>(s & XQTIME_PREC_MASK);
    xqtime_info info;
    xqtime v;
    value_clear(&v, kNoZone);
    int prc;
    int32_t prec = 0;
    if ((s & XQTIME_PREC_LTZ) != 0) {
        // Values are held in the session's zone: a written zone moves the clock.
        info_prepare(&info, 23, ctx, true);
        const dfm* fmt = slot_prepare(ctx, VEXA_ZONE_TIMESTAMP, digits);
        prc = fmt != nullptr
                  ? xqtime_ltz_from_char_with_fmt(env(), work, len, fmt, &info, &v,
                                                  s & ~XQTIME_PREC_LTZ)
                  : xqtime_ltz_from_char(env(), work, len, &info, &v, s & ~XQTIME_PREC_LTZ);
        // The zone has done its work in the parse. It is removed so that the value goes on like
        // one from the plain path.
        xqtime_set_tz(&v, kNoZone);
    } else {
        // A date-like column is parsed as kind 16 with the connection's DATE format and no digits,
        // yet the record below is still written as the column's own type.
        bool date_like = (s & XQTIME_PREC_NO_FRAC) != 0;
        info_prepare(&info, date_like ? 16 : type->dtype, ctx, false);
        const dfm* fmt = date_like ? slot_prepare(ctx, VEXA_ZONE_DATE, -1)
                                   : slot_prepare(ctx, VEXA_ZONE_TIMESTAMP, digits);
        prc = fmt != nullptr ? char_to_date_simple_with_alen(env(), work, len, fmt, &info, &v)
                             : xqtime_from_char_ex2_with_info(env(), work, len, &info, &v, &prec);
    }
    if (parse_failed(prc)) {
        return VEXA_DT_BAD_DATE_STR;
    }
    // Rounding is common to all the paths above and is left out at nine digits.
    int32_t word = ts_round_word(type);
    if (word >= 0 && round_value(&v, word) != 0) {
        return VEXA_DT_BAD_DATE_STR;
    }
    rc = write_rec(&v, type->dtype, dst, dst_size, written);
    return finish(rc == VEXA_DT_DATE_OVERFLOW ? VEXA_DT_BAD_DATE_STR : rc, src_len, src_total);
}

int32_t
vexa_cdate2ddate(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
                 const vexa_type_desc*, vexa_zone_info*, uint64_t* written, uint64_t* consumed,
                 uint64_t* src_total)
{
    // A date has no fraction, hence -1 for the rounding word.
    return fields_to_rec(from_date(src), kNoZone, 14, -1, src_len, dst, dst_size, written, consumed,
                         src_total);
}

int32_t
vexa_ctmsp2ddate(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
                 const vexa_type_desc*, vexa_zone_info*, uint64_t* written, uint64_t* consumed,
                 uint64_t* src_total)
{
    // The time half is not taken over, so an hour out of range does not make this conversion fail.
    return fields_to_rec(from_timestamp(src, true, false), kNoZone, 14, -1, src_len, dst, dst_size,
                         written, consumed, src_total);
}

int32_t
vexa_ctm2dtm(const void* src, int64_t src_len, void* dst, uint64_t dst_size, const vexa_type_desc*,
             vexa_zone_info*, uint64_t* written, uint64_t* consumed, uint64_t* src_total)
{
    // The date part stays zero here; no default date is asked for, unlike in the timestamp
    // targets.
    return fields_to_rec(from_time(src), kNoZone, 15, -1, src_len, dst, dst_size, written, consumed,
                         src_total);
}

int32_t
vexa_ctmsp2dtm(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
               const vexa_type_desc* type, vexa_zone_info*, uint64_t* written, uint64_t* consumed,
               uint64_t* src_total)
{
    // The date half is ignored. The fraction is rounded with the full scale word, as for TIME from
    // text.
    return fields_to_rec(from_timestamp(src, false, true), kNoZone, 15, type->scale, src_len, dst,
                         dst_size, written, consumed, src_total);
}

int32_t
vexa_cdate2ddt(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
               const vexa_type_desc* type, vexa_zone_info*, uint64_t* written, uint64_t* consumed,
               uint64_t* src_total)
{
    return fields_to_rec(from_date(src), kNoZone, type->dtype, -1, src_len, dst, dst_size, written,
                         consumed, src_total);
}

int32_t
vexa_ctm2ddt(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
             const vexa_type_desc* type, vexa_zone_info*, uint64_t* written, uint64_t* consumed,
             uint64_t* src_total)
{
    Fields f = from_time(src);
    // A timestamp needs a date, which a time structure lacks, so fields_to_rec puts in the default
    // one through xqtime_set_default_ymd_19000101.
    f.default_date = true;
    return fields_to_rec(f, kNoZone, type->dtype, -1, src_len, dst, dst_size, written, consumed,
                         src_total);
}

int32_t
vexa_ctmsp2ddt(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
               const vexa_type_desc* type, vexa_zone_info*, uint64_t* written, uint64_t* consumed,
               uint64_t* src_total)
{
    // Both halves are checked, and one member out of range refuses the whole value.
    return fields_to_rec(from_timestamp(src, true, true), kNoZone, type->dtype, ts_round_word(type),
                         src_len, dst, dst_size, written, consumed, src_total);
}

int32_t
vexa_ctm2dtmtz(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
               const vexa_type_desc*, vexa_zone_info* ctx, uint64_t* written, uint64_t* consumed,
               uint64_t* src_total)
{
    // The structure carries no zone, so the value gets the one of the context.
    return fields_to_rec(from_time(src), ctx->tz, 22, -1, src_len, dst, dst_size, written, consumed,
                         src_total);
}

int32_t
vexa_ctmsp2dtmtz(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
                 const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
                 uint64_t* consumed, uint64_t* src_total)
{
    // Takes the clock and fraction from the structure and the zone from the context; the date half
    // is not looked at.
    return fields_to_rec(from_timestamp(src, false, true), ctx->tz, 22, type->scale, src_len, dst,
                         dst_size, written, consumed, src_total);
}

int32_t
vexa_ctm2dtstz(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
               const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
               uint64_t* consumed, uint64_t* src_total)
{
    Fields f = from_time(src);
    // As in vexa_ctm2ddt the missing date is filled with the default, here together with the
    // context's zone.
    f.default_date = true;
    return fields_to_rec(f, ctx->tz, type->dtype, -1, src_len, dst, dst_size, written, consumed,
                         src_total);
}

int32_t
vexa_ctmsp2dtstz(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
                 const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
                 uint64_t* consumed, uint64_t* src_total)
{
    // Same as vexa_ctmsp2ddt, with the context's zone in place of kNoZone.
    return fields_to_rec(from_timestamp(src, true, true), ctx->tz, type->dtype, ts_round_word(type),
                         src_len, dst, dst_size, written, consumed, src_total);
}

// Structure bytes bound as BINARY must be exactly one structure.
#define VEXA_DT_BIN_EXACT(name, size, structure)                                                   \
    VEXA_C2D_DECL(name)                                                                            \
    {                                                                                              \
        if (src_len != (size)) {                                                                   \
            return VEXA_DT_OUT_OF_RANGE;                                                           \
        }                                                                                          \
        return structure(src, src_len, dst, dst_size, type, ctx, written, consumed, src_total);    \
    }
// The structure readers do not check src_len, so this test is what keeps them inside the bytes
// bound. A TIMESTAMP needs all 16 bytes; 6 bytes holding just a date are refused with
// VEXA_DT_OUT_OF_RANGE.
VEXA_DT_BIN_EXACT(vexa_cbin2ddate, 6, vexa_dt::vexa_cdate2ddate)
VEXA_DT_BIN_EXACT(vexa_cbin2dtm, 6, vexa_dt::vexa_ctm2dtm)
VEXA_DT_BIN_EXACT(vexa_cbin2ddt, 16, vexa_dt::vexa_ctmsp2ddt)
#undef VEXA_DT_BIN_EXACT

}  // namespace vexa_dt
