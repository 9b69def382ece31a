/* Interval text: SQL interval literals with their qualifier, bare interval values
 * read by a target qualifier, the three text styles out, and the type names. */
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "xq/err.h"
#include "xq/mem.h"
#include "xqtime_priv.h"

namespace {

constexpr int kInvalid = XQTIME_ERR_IV_INVALID;
constexpr size_t kWorkHeap = 512;

inline int32_t
qua_of(uint32_t w)
{
    return (int32_t)((w >> 8) & 0xFF);
}
// Four bits can hold up to 15, so the readers cap this at 9 before using it as an index into
// max_lead.
inline int32_t
lead_of(uint32_t w)
{
    return (int32_t)((w >> 4) & 0xF);
}
inline int32_t
frac_of(uint32_t w)
{
    return (int32_t)(w & 0xF);
}

inline bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

inline const char*
skip_spaces(const char* p)
{
    while (*p == ' ') {
        p++;
    }
    return p;
}

/* ---- Qualifier grammar ---- */

bool
word(char** cur, const char* kw)
{
    return xq_process_sub_cast_string(*cur, kw, cur) == 1;
}

// Anything but spaces after a complete qualifier makes the literal invalid.
bool
at_end(const char* cur)
{
    return *skip_spaces(cur) == '\0';
}

/* YEAR[(p)] [TO MONTH] | MONTH[(p)]; the word gets fraction precision 6. */
bool
ym_qualifier(xqenv* env, char* cur, uint32_t* w, mem_heap* heap)
{
    int32_t q, lead = 9;
    if (word(&cur, "YEAR")) {
        // A missing precision gives 9 and a number above 9 is refused by the callee; the lower
        // bound is checked here, so YEAR(0) fails.
        if (!xq_process_precison_cast_string(env, cur, &cur, &lead, 9, 9, heap) || lead < 1) {
            return false;
        }
        q = IV_YEAR;
        if (word(&cur, "TO")) {
            if (!word(&cur, "MONTH")) {
                return false;
            }
            q = IV_YEAR_TO_MONTH;
        }
    } else if (word(&cur, "MONTH")) {
        if (!xq_process_precison_cast_string(env, cur, &cur, &lead, 9, 9, heap) || lead < 1) {
            return false;
        }
        q = IV_MONTH;
    } else {
        return false;
    }
    if (!at_end(cur)) {
        return false;
    }
    *w = (uint32_t)(q * 256 + lead * 16 + 6);
    return true;
}

// Builds the qualifier word for the day and time family. SECOND stands apart because it takes both
// precisions in one pair of parentheses, SECOND(2, 3); the others put the fraction precision after
// TO SECOND. Qualifiers without seconds keep the default 6 in the low four bits.
bool
dt_qualifier(xqenv* env, char* cur, uint32_t* w, mem_heap* heap)
{
    int32_t lead = 9, frac = 6, q;
    if (word(&cur, "SECOND")) {
        if (!xq_process_precison_second_cast_string(env, cur, &cur, &lead, 9, 9, &frac, 6, 6,
                                                    heap)) {
            return false;
        }
        q = IV_SECOND;
    } else {
        static const struct {
            const char* kw;
            int32_t q;
        } kLead[] = {{"DAY", IV_DAY}, {"HOUR", IV_HOUR}, {"MINUTE", IV_MINUTE}};
        q = -1;
        for (const auto& k : kLead) {
            // A failed match leaves the cursor where it was, so the keywords can be tried in turn
            // on the same text.
            if (word(&cur, k.kw)) {
                q = k.q;
                break;
            }
        }
        if (q < 0) {
            return false;
        }
        if (!xq_process_precison_cast_string(env, cur, &cur, &lead, 9, 9, heap) || lead < 1) {
            return false;
        }
        if (word(&cur, "TO")) {
            static const struct {
                int32_t from;
                const char* kw;
                int32_t q;
            } kEnd[] = {
                {IV_DAY, "HOUR", IV_DAY_TO_HOUR},       {IV_DAY, "MINUTE", IV_DAY_TO_MINUTE},
                {IV_DAY, "SECOND", IV_DAY_TO_SECOND},   {IV_HOUR, "MINUTE", IV_HOUR_TO_MINUTE},
                {IV_HOUR, "SECOND", IV_HOUR_TO_SECOND}, {IV_MINUTE, "SECOND", IV_MINUTE_TO_SECOND},
            };
            int32_t nq = -1;
            for (const auto& k : kEnd) {
                // The leading field has to be compared first, because word moves the cursor when
                // it matches. For HOUR TO SECOND the row for DAY and SECOND would otherwise
                // consume SECOND before the right row is reached.
                if (k.from == q && word(&cur, k.kw)) {
                    nq = k.q;
                    break;
                }
            }
            // Pairs outside the table, such as MINUTE TO HOUR or DAY TO DAY, are refused here.
            if (nq < 0) {
                return false;
            }
            q = nq;
            if (q == IV_DAY_TO_SECOND || q == IV_HOUR_TO_SECOND || q == IV_MINUTE_TO_SECOND) {
                if (!xq_process_precison_cast_string(env, cur, &cur, &frac, 6, 6, heap)) {
                    return false;
                }
            }
        }
    }
    if (!at_end(cur)) {
        return false;
    }
    *w = (uint32_t)(q * 256 + lead * 16 + frac);
    return true;
}

/* A literal into ym or dt (one of them set), converted to qua. 1, 0, or -503 when
 * the work heap runs out. */
int
cast_string_low(xqenv* env, const char* text, uint32_t qua, ivym* ym, ivdt* dt, int32_t restrict_hm)
{
    if (text == nullptr || (ym == nullptr && dt == nullptr)) {
        return 0;
    }
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, kWorkHeap, nullptr, __FILE__, __LINE__, 0);
    if (heap == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    jmp_buf jb;
    // The jump target lies in this frame, so it must be set before the first allocation from the
    // heap and the heap must not outlive this call. The recovery path uses just env and heap,
    // which are not changed after setjmp and so keep their values.
    heap->oom_jmp = &jb;
    if (setjmp(jb) != 0) {
        mem_heap_free(env, heap);
        return MEM_ERR_OUT_OF_MEMORY;
    }
    int ok = 0;
    uint32_t w = 0;
    /* with both outputs given, the target qualifier names the family */
    if (ym != nullptr && (dt == nullptr || qua_of(qua) <= IV_MONTH)) {
        ivym v;
        if (xq_interval_cast_ym_string(env, text, &w, &v, heap) == 1) {
            // The target qualifier reaches the conversion through this field, so it is stored
            // first. If the conversion then fails, the caller's qualifier field has still been
            // changed.
            ym->qua = (int32_t)qua;
            ok = cast_interval_ym(ym, &v, 1) == 0 ? 1 : 0;
        }
    } else {
        ivdt v;
        if (xq_interval_cast_dt_string(env, text, &w, &v, heap) == 1) {
            int32_t q = qua_of(w);
            // With restrict_hm set, the literal's own qualifier must be HOUR or HOUR TO MINUTE;
            // the target qualifier in qua is not what is tested.
            if (restrict_hm == 0 || q == IV_HOUR || q == IV_HOUR_TO_MINUTE) {
                dt->qua = (int32_t)qua;
                ok = cast_interval_dt(dt, &v, 1) == 0 ? 1 : 0;
            }
        }
    }
    mem_heap_free(env, heap);
    return ok;
}

/* ---- Bare values ---- */

/* Reads the fields of one qualifier: up to five numbers with their stop
 * characters, the last of a seconds qualifier being the fraction. */
int
read_fields(const char* p, const char* stops, int n_fields, bool fraction_last, int64_t* vals,
            int32_t* digits, int32_t* seventh)
{
    *digits = -1;
    *seventh = 0;
    // Zeroed up front because text that ends early is accepted: "5" read as YEAR TO MONTH is 5
    // years and 0 months.
    for (int i = 0; i < n_fields; i++) {
        vals[i] = 0;
    }
    for (int i = 0; i < n_fields; i++) {
        if (*p == '\0') {
            return 0;
        }
        // The fraction is read apart from the whole numbers because its digits count from the
        // left: "5" means 500000. If the text ends before it, digits stays -1 and the caller skips
        // rounding.
        if (fraction_last && i == n_fields - 1) {
            int32_t f = 0;
            int r = separate_fraction_from_dtstr(p, &f, '\0', seventh);
            if (r < 0) {
                return kInvalid;
            }
            vals[i] = f;
            *digits = r;
            return 0;
        }
        int32_t v = 0;
        // For the last field stops[i] is the string's terminating zero, so the number must run to
        // the end of the text or be followed by a space.
        int pos = separate_one_from_dtstr(p, &v, stops[i]);
        if (pos < 0) {
            return kInvalid;
        }
        vals[i] = v;
        char c = p[pos];
        if (c == '\0') {
            return 0;
        }
        if (i == n_fields - 1) {
            return 0; /* a space after the last field ends the value */
        }
        // A space may stand in for the expected separator, so "5 3" reads like "5-3" for YEAR TO
        // MONTH.
        if (c != stops[i] && c != ' ') {
            return kInvalid;
        }
        p += pos + 1;
    }
    return 0;
}

// Reads a bare value such as "-3-5" under a year-month qualifier. The sign is counted by optok
// into *sign, which the caller starts at 1 or -1, and is applied to both fields at the end: here
// -3 years and -5 months. A failure leaves out untouched, though *sign may already have changed.
int
ym_from_str(const char* text, uint32_t qua, ivym* out, int32_t* sign)
{
    if (text == nullptr) {
        return kInvalid;
    }
    const char* p = text + optok(text, sign);
    if (*p == '\0') {
        return kInvalid;
    }
    int32_t q = qua_of(qua);
    // Relies on the year and month qualifiers being numbered below the day and time ones.
    if (q > IV_MONTH) {
        return kInvalid;
    }
    int64_t v[2] = {0, 0};
    int32_t digits, seventh;
    int rc = q == IV_YEAR_TO_MONTH ? read_fields(p, "-", 2, false, v, &digits, &seventh)
                                   : read_fields(p, "", 1, false, v, &digits, &seventh);
    if (rc != 0) {
        return rc;
    }
    int32_t lead = lead_of(qua) > 9 ? 9 : lead_of(qua);
    // Just the leading field is limited by the precision; months behind years have the fixed limit
    // of 11 below.
    if (v[0] > max_lead[lead]) {
        return kInvalid;
    }
    if (q == IV_YEAR_TO_MONTH && v[1] > 11) {
        return XQTIME_ERR_IV_MONTH;
    }
    int32_t s = *sign < 0 ? -1 : 1;
    xqdt_clear_interval_ym_info(out);
    if (q == IV_MONTH) {
        out->month = (int32_t)v[0] * s;
    } else {
        out->year = (int32_t)v[0] * s;
    }
    if (q == IV_YEAR_TO_MONTH) {
        out->month = (int32_t)v[1] * s;
    }
    out->qua = (int32_t)qua;
    return 0;
}

// Reads a bare day-time value. The numbers are collected by position, placed by name, range
// checked, rounded as magnitudes and given their sign last, so out is written only on success.
// hts_minute_invalid changes nothing but the error code for a bad minute under HOUR TO SECOND.
int
dt_from_str(const char* text, uint32_t qua, ivdt* out, int32_t* sign, bool hts_minute_invalid)
{
    if (text == nullptr) {
        return kInvalid;
    }
    const char* p = text + optok(text, sign);
    if (*p == '\0') {
        return kInvalid;
    }
    int32_t q = qua_of(qua);
    /* fields named 0 day, 1 hour, 2 minute, 3 second, 4 fraction */
    static const struct {
        int8_t first;
        int8_t n;
        const char* stops;
    } kShape[] = {
        {0, 1, ""},  {0, 2, " "},   {0, 3, " :"}, {0, 5, " ::."}, {1, 1, ""},
        {1, 2, ":"}, {1, 4, "::."}, {2, 1, ""},   {2, 3, ":."},   {3, 2, "."},
    };
    if (q < IV_DAY || q > IV_SECOND) {
        return kInvalid;
    }
    // The table is indexed by qualifier, so its rows must follow the numbering from IV_DAY to
    // IV_SECOND without gaps. A new or moved qualifier needs its row in the same place.
    const auto& sh = kShape[q - IV_DAY];
    bool frac_last = q == IV_DAY_TO_SECOND || q == IV_HOUR_TO_SECOND || q == IV_MINUTE_TO_SECOND ||
                     q == IV_SECOND;
    int64_t v[5] = {0, 0, 0, 0, 0};
    int32_t digits, seventh;
    int rc = read_fields(p, sh.stops, sh.n, frac_last, v, &digits, &seventh);
    if (rc != 0) {
        return rc;
    }
    int64_t f[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < sh.n; i++) {
        // Moves the numbers from reading order to their named places: "10:30" under HOUR TO MINUTE
        // has first 1, so 10 lands in f[1] and 30 in f[2].
        f[sh.first + i] = v[i];
    }
    int32_t lead = lead_of(qua) > 9 ? 9 : lead_of(qua);
    if (f[sh.first] > max_lead[lead]) {
        return kInvalid;
    }
    // A field has a clock limit only when it is not the leading one. "100:30" passes as HOUR TO
    // MINUTE if the precision allows three digits, while "1 24" under DAY TO HOUR is an hour
    // error.
    if (sh.first < 1 && f[1] > 23) {
        return XQTIME_ERR_HOUR;
    }
    if (sh.first < 2 && f[2] > 59) {
        return (hts_minute_invalid && q == IV_HOUR_TO_SECOND) ? kInvalid : XQTIME_ERR_MINUTE;
    }
    if (sh.first < 3 && f[3] > 59) {
        return XQTIME_ERR_SECOND;
    }
    int32_t d = (int32_t)f[0], h = (int32_t)f[1], m = (int32_t)f[2], s = (int32_t)f[3],
            fr = (int32_t)f[4];
    // Skipped when no fraction was read. Otherwise the digit count, the seventh digit and the
    // leading limit go along, and all five fields are passed by address so that they can be
    // changed.
    if (digits >= 0) {
        rc = xq_interval_round(&d, &h, &m, &s, &fr, digits, seventh, frac_of(qua), max_lead[lead],
                               q);
        if (rc != 0) {
            return rc;
        }
    }
    int32_t sg = *sign < 0 ? -1 : 1;
    *out = {d * sg, h * sg, m * sg, s * sg, fr * sg, (int32_t)qua};
    return 0;
}

/* ---- Text out ---- */

/* Appends to a fixed buffer; the capacity holds the longest form. */
struct Out {
    char buf[XQ_INTERVAL_TEXT_MAX];
    size_t n = 0;
};

void put(Out& o, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void
put(Out& o, const char* fmt, ...)
{
    // After a truncated write n stops at the buffer size minus one, which leaves room for the
    // terminator that finish adds.
    if (o.n >= sizeof o.buf) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    int r = vsnprintf(o.buf + o.n, sizeof o.buf - o.n, fmt, ap);
    va_end(ap);
    if (r > 0) {
        // vsnprintf returns the length the full text would have had, not what was stored, so
        // adding r unchecked would move n past the buffer on truncation.
        o.n += (size_t)r < sizeof o.buf - o.n ? (size_t)r : sizeof o.buf - o.n - 1;
    }
}

// The caller's buffer must hold o.n + 1 bytes, at most XQ_INTERVAL_TEXT_MAX. With nothing appended
// the result is an empty string.
void
finish(const Out& o, char* buf)
{
    memcpy(buf, o.buf, o.n);
    buf[o.n] = '\0';
}

/* The type name after "INTERVAL ". */
void
type_words(Out& o, uint32_t w)
{
    int32_t l = lead_of(w), f = frac_of(w);
    switch (qua_of(w)) {
    case IV_YEAR:
        put(o, "YEAR(%d)", l);
        break;
    case IV_YEAR_TO_MONTH:
        put(o, "YEAR(%d) TO MONTH", l);
        break;
    case IV_MONTH:
        put(o, "MONTH(%d)", l);
        break;
    case IV_DAY:
        put(o, "DAY(%d)", l);
        break;
    case IV_DAY_TO_HOUR:
        put(o, "DAY(%d) TO HOUR", l);
        break;
    case IV_DAY_TO_MINUTE:
        put(o, "DAY(%d) TO MINUTE", l);
        break;
    case IV_DAY_TO_SECOND:
        put(o, "DAY(%d) TO SECOND(%d)", l, f);
        break;
    case IV_HOUR:
        put(o, "HOUR(%d)", l);
        break;
    case IV_HOUR_TO_MINUTE:
        put(o, "HOUR(%d) TO MINUTE", l);
        break;
    case IV_HOUR_TO_SECOND:
        put(o, "HOUR(%d) TO SECOND(%d)", l, f);
        break;
    case IV_MINUTE:
        put(o, "MINUTE(%d)", l);
        break;
    case IV_MINUTE_TO_SECOND:
        put(o, "MINUTE(%d) TO SECOND(%d)", l, f);
        break;
    case IV_SECOND:
        // SECOND alone carries both precisions in one pair of parentheses, the form that
        // xq_process_precison_second_cast_string reads back.
        put(o, "SECOND(%d, %d)", l, f);
        break;
    default:
        break;
    }
}

// Expects a fraction that is not negative, which the callers ensure. It is padded to six digits
// and then cut, not rounded: 5000 at precision 3 prints .005, and 123456 at precision 2 prints
// .12. A precision above 6 prints six digits.
void
fraction_digits(Out& o, int64_t fraction, int32_t prec)
{
    if (prec <= 0) {
        return;
    }
    char digits[24];
    snprintf(digits, sizeof digits, "%06lld", (long long)fraction);
    put(o, ".%.*s", prec > 6 ? 6 : prec, digits);
}

// Writes a whole literal, with the sign either before the quote, INTERVAL -'3-5', or inside it,
// INTERVAL '-3-5'. A qua of 0 means the value's own qualifier; another one selects which fields
// are printed without converting them.
void
ym_text(const ivym* v, char* buf, uint32_t qua, bool sign_inside)
{
    uint32_t w = qua != 0 ? qua : (uint32_t)v->qua;
    Out o;
    // Widened to 64 bits so that negating the smallest 32-bit value cannot overflow.
    int64_t y = v->year, m = v->month;
    bool neg = y < 0 || m < 0;
    if (neg) {
        y = -y;
        m = -m;
    }
    const char* in = sign_inside && neg ? "-" : "";
    put(o, "INTERVAL %s", !sign_inside && neg ? "-" : "");
    switch (qua_of(w)) {
    case IV_YEAR:
        put(o, "'%s%lld' ", in, (long long)y);
        break;
    case IV_MONTH:
        put(o, "'%s%lld' ", in, (long long)m);
        break;
    case IV_YEAR_TO_MONTH:
        put(o, "'%s%lld-%lld' ", in, (long long)y, (long long)m);
        break;
    default:
        break;
    }
    type_words(o, w);
    finish(o, buf);
}

// Works as ym_text does, but closes the quote after the switch so that a fraction can still go
// inside it. With all fields negative, 1 day 2:03:04.5 at precisions 2 and 1 gives INTERVAL -'1
// 2:3:4.5' DAY(2) TO SECOND(1); the fields are not padded.
void
dt_text(const ivdt* v, char* buf, uint32_t qua, bool sign_inside)
{
    uint32_t w = qua != 0 ? qua : (uint32_t)v->qua;
    Out o;
    int64_t d = v->day, h = v->hour, m = v->minute, s = v->second, f = v->fraction;
    bool neg = d < 0 || h < 0 || m < 0 || s < 0 || f < 0;
    if (neg) {
        d = -d;
        h = -h;
        m = -m;
        s = -s;
        f = -f;
    }
    const char* in = sign_inside && neg ? "-" : "";
    put(o, "INTERVAL %s", !sign_inside && neg ? "-" : "");
    using ll = long long;
    int32_t q = qua_of(w);
    switch (q) {
    case IV_DAY:
        put(o, "'%s%lld", in, (ll)d);
        break;
    case IV_DAY_TO_HOUR:
        put(o, "'%s%lld %lld", in, (ll)d, (ll)h);
        break;
    case IV_DAY_TO_MINUTE:
        put(o, "'%s%lld %lld:%lld", in, (ll)d, (ll)h, (ll)m);
        break;
    case IV_DAY_TO_SECOND:
        put(o, "'%s%lld %lld:%lld:%lld", in, (ll)d, (ll)h, (ll)m, (ll)s);
        break;
    case IV_HOUR:
        put(o, "'%s%lld", in, (ll)h);
        break;
    case IV_HOUR_TO_MINUTE:
        put(o, "'%s%lld:%lld", in, (ll)h, (ll)m);
        break;
    case IV_HOUR_TO_SECOND:
        put(o, "'%s%lld:%lld:%lld", in, (ll)h, (ll)m, (ll)s);
        break;
    case IV_MINUTE:
        put(o, "'%s%lld", in, (ll)m);
        break;
    case IV_MINUTE_TO_SECOND:
        put(o, "'%s%lld:%lld", in, (ll)m, (ll)s);
        break;
    case IV_SECOND:
        put(o, "'%s%lld", in, (ll)s);
        break;
    default:
        break;
    }
    if (q == IV_DAY_TO_SECOND || q == IV_HOUR_TO_SECOND || q == IV_MINUTE_TO_SECOND ||
        q == IV_SECOND) {
        fraction_digits(o, f, frac_of(w));
    }
    // The same range as the cases that opened a quote, so an unknown qualifier leaves no stray
    // closing one.
    if (q >= IV_DAY && q <= IV_SECOND) {
        put(o, "' ");
    }
    type_words(o, w);
    finish(o, buf);
}

}  // namespace

extern "C" {

/* ---- Literal front and readers ---- */

int
xq_process_sub_cast_string(const char* text, const char* keyword, char** cursor)
{
    // The match is case-sensitive, so the text must already be in upper case, as
    // xq_interval_cast_str_low leaves it. The cursor moves only on a match and may be the variable
    // that text was read from.
    const char* p = skip_spaces(text);
    size_t n = strlen(keyword);
    if (strncmp(p, keyword, n) != 0) {
        return 0;
    }
    p += n;
    bool is_word = !(n == 1 && keyword[0] == '\'');
    // A word must end at a space, a parenthesis, a quote or the end of the text, so YEAR does not
    // match YEARS. A single quote used as the keyword is exempt, since a value follows it
    // directly.
    if (is_word && *p != '\0' && *p != ' ' && *p != '(' && *p != '\'') {
        return 0;
    }
    *cursor = const_cast<char*>(p);
    return 1;
}

/* "(digits)" with spaces around the digits; the digits are copied into the heap and
 * read there. */
static int
read_paren_number(xqenv* env, const char* p, const char** after, int32_t* value, char sep,
                  bool* more, mem_heap* heap)
{
    p = skip_spaces(p);
    const char* b = p;
    while (is_digit(*p)) {
        p++;
    }
    size_t n = (size_t)(p - b);
    // One or two digits keep the number at 99 or less, so it cannot overflow; the callers apply
    // the tighter maximum.
    if (n == 0 || n > 2) {
        return 0;
    }
    char* copy = static_cast<char*>(mem_heap_alloc_low(env, heap, n + 1, 0, __FILE__, __LINE__));
    if (copy == nullptr) {
        return 0;
    }
    memcpy(copy, b, n);
    copy[n] = '\0';
    int32_t v = 0;
    for (size_t i = 0; i < n; i++) {
        v = v * 10 + (copy[i] - '0');
    }
    *value = v;
    p = skip_spaces(p);
    *more = false;
    // A separator sets more and leaves the cursor behind it for a second call; otherwise the
    // closing parenthesis is required. With sep zero just the parenthesis is accepted.
    if (sep != '\0' && *p == sep) {
        *more = true;
    } else if (*p != ')') {
        return 0;
    }
    *after = p + 1;
    return 1;
}

int
xq_process_precison_cast_string(xqenv* env, const char* text, char** cursor, int32_t* prec,
                                int32_t def, int32_t max, mem_heap* heap)
{
    const char* p = skip_spaces(text);
    // No parenthesis is not an error: the default applies and the cursor stays put, so that a
    // following TO can still be read.
    if (*p != '(') {
        *prec = def;
        *cursor = const_cast<char*>(text);
        return 1;
    }
    bool more;
    int32_t v;
    const char* after;
    if (!read_paren_number(env, p + 1, &after, &v, '\0', &more, heap) || v > max) {
        return 0;
    }
    *prec = v;
    *cursor = const_cast<char*>(after);
    return 1;
}

int
xq_process_precison_second_cast_string(xqenv* env, const char* text, char** cursor, int32_t* lead,
                                       int32_t lead_def, int32_t lead_max, int32_t* frac,
                                       int32_t frac_def, int32_t frac_max, mem_heap* heap)
{
    const char* p = skip_spaces(text);
    *lead = lead_def;
    *frac = frac_def;
    if (*p != '(') {
        *cursor = const_cast<char*>(text);
        return 1;
    }
    bool more;
    int32_t v;
    const char* after;
    // For "(2, 3)" the first call stops behind the comma with more set and the second reads 3 up
    // to the parenthesis. For "(2)" more is false and the fraction precision keeps its default.
    if (!read_paren_number(env, p + 1, &after, &v, ',', &more, heap) || v > lead_max) {
        return 0;
    }
    if (!more) {
        if (v < 1) {
            return 0;
        }
        *lead = v;
        *cursor = const_cast<char*>(after);
        return 1;
    }
    int32_t fv;
    bool more2;
    if (!read_paren_number(env, after, &after, &fv, '\0', &more2, heap) || fv > frac_max) {
        return 0;
    }
    *lead = v;
    *frac = fv;
    *cursor = const_cast<char*>(after);
    return 1;
}

// Splits a literal into its value and its qualifier text. It works on a heap copy because it
// changes the text: letters go to upper case, trailing spaces are cut and the closing quote
// becomes a terminator. The pointers handed back lie in that copy and last only as long as the
// heap.
int
xq_interval_cast_str_low(xqenv* env, const char* text, char** copy, char** value, char** cursor,
                         char** end, int32_t* sign, mem_heap* heap)
{
    char* c = mem_heap_strdup(env, heap, text);
    if (c == nullptr) {
        return 0;
    }
    size_t n = strlen(c);
    for (size_t i = 0; i < n; i++) {
        if (c[i] >= 'a' && c[i] <= 'z') {
            c[i] = (char)(c[i] - 'a' + 'A');
        }
    }
    while (n > 0 && c[n - 1] == ' ') {
        c[--n] = '\0';
    }
    *copy = c;
    *end = c + n;
    if (n <= 1) {
        return 0;
    }
    char* cur;
    if (!xq_process_sub_cast_string(c, "INTERVAL", &cur)) {
        return 0;
    }
    *sign = 1;
    // A sign before the quote is counted here and one inside it later by the value reader, both
    // into the same variable, so INTERVAL -'-5' DAY is positive.
    cur += optok(cur, sign);
    if (*cur != '\'') {
        return 0;
    }
    char* v = cur + 1;
    char* close = strchr(v, '\'');
    if (close == nullptr) {
        return 0;
    }
    *close = '\0';
    *value = v;
    cur = const_cast<char*>(skip_spaces(close + 1));
    *cursor = cur;
    // A literal without a qualifier after the closing quote is refused.
    return *cur != '\0' ? 1 : 0;
}

int
xq_interval_cast_ym_string(xqenv* env, const char* text, uint32_t* qua, ivym* out, mem_heap* heap)
{
    char *copy, *value, *cur, *end;
    int32_t sign = 1;
    if (!xq_interval_cast_str_low(env, text, &copy, &value, &cur, &end, &sign, heap)) {
        return 0;
    }
    uint32_t w;
    // The qualifier stands after the value but is parsed first, because the value can only be read
    // once its fields and leading precision are known.
    if (!ym_qualifier(env, cur, &w, heap)) {
        return 0;
    }
    if (ym_from_str(value, w, out, &sign) != 0) {
        return 0;
    }
    *qua = w;
    return 1;
}

int
xq_interval_cast_dt_string(xqenv* env, const char* text, uint32_t* qua, ivdt* out, mem_heap* heap)
{
    char *copy, *value, *cur, *end;
    int32_t sign = 1;
    if (!xq_interval_cast_str_low(env, text, &copy, &value, &cur, &end, &sign, heap)) {
        return 0;
    }
    uint32_t w;
    // As in the year-month reader, the qualifier must be known before the value is read; *qua and
    // out are set only when both succeed.
    if (!dt_qualifier(env, cur, &w, heap)) {
        return 0;
    }
    if (dt_from_str(value, w, out, &sign, false) != 0) {
        return 0;
    }
    *qua = w;
    return 1;
}

int
xq_interval_cast_string(xqenv* env, const char* text, uint32_t qua, ivym* ym, ivdt* dt,
                        int32_t restrict_hm)
{
    // Running out of memory also comes back as 0 here, so a caller cannot tell it from text that
    // is not a valid literal.
    return cast_string_low(env, text, qua, ym, dt, restrict_hm) == 1 ? 1 : 0;
}

int
xq_interval_ym_from_char(xqenv* env, const char* text, ivym* out, uint32_t qua)
{
    int rc = cast_string_low(env, text, qua, out, nullptr, 0);
    if (rc == 1) {
        return 0;
    }
    if (rc == 0) {
        int32_t sign = 1;
        rc = ym_from_str(text, qua, out, &sign);
    }
    if (rc != 0) {
        xqerr_stk_push(env, rc, "xq_interval_ym_from_char", XQ_SRC_TAG);
    }
    return rc;
}

int
xq_interval_dt_from_char(xqenv* env, const char* text, ivdt* out, uint32_t qua)
{
    int rc = cast_string_low(env, text, qua, nullptr, out, 0);
    if (rc == 1) {
        return 0;
    }
    if (rc == 0) {
        int32_t sign = 1;
        rc = dt_from_str(text, qua, out, &sign, false);
    }
    if (rc != 0) {
        xqerr_stk_push(env, rc, "xq_interval_dt_from_char", XQ_SRC_TAG);
    }
    return rc;
}

/* ---- Bare forms ---- */

int
optok(const char* text, int32_t* sign)
{
    // Signs and spaces may be mixed, and each minus flips *sign, so "- -5" is positive and "+ -5"
    // skips three characters and ends negative. The caller must set *sign before the call.
    int n = 0;
    for (; text[n] == '+' || text[n] == '-' || text[n] == ' '; n++) {
        if (text[n] == '-') {
            *sign = -*sign;
        }
    }
    return n;
}

// Reads one whole number and returns the index where it stopped, or -1 if there are no digits or
// another character follows directly. Spaces before the stop are skipped: "5 -3" with stop '-'
// returns 2, the dash. If something else follows the spaces, the last space is returned, and
// read_fields takes it as the separator.
int
separate_one_from_dtstr(const char* text, int32_t* number, char stop)
{
    int i = 0;
    while (text[i] == ' ') {
        i++;
    }
    int64_t v = 0;
    int start = i;
    for (; is_digit(text[i]); i++) {
        // Once past the 32-bit range no more digits are added, so v cannot overflow however long
        // the text is. The result is then held at INT32_MAX for the callers' range checks to
        // judge.
        if (v <= INT32_MAX) {
            v = v * 10 + (text[i] - '0');
        }
    }
    if (i == start) {
        return -1;
    }
    *number = v > INT32_MAX ? INT32_MAX : (int32_t)v;
    char c = text[i];
    if (c == '\0' || c == stop) {
        return i;
    }
    if (c != ' ') {
        return -1;
    }
    int last = i;
    while (text[i] == ' ') {
        last = i;
        i++;
    }
    if (text[i] == '\0' || text[i] == stop) {
        return i;
    }
    return last;
}

int
separate_fraction_from_dtstr(const char* text, int32_t* fraction, char stop, int32_t* seventh)
{
    int32_t v = 0, n = 0;
    *seventh = 0;
    for (const char* p = text; *p != '\0' && *p != stop; p++) {
        if (*p == ' ') {
            continue;
        }
        // The sixth digit ends the fraction: what follows is only looked at for a
        // seventh digit to round by.
        if (n == 6) {
            *seventh = is_digit(*p) ? *p - '0' : 0;
            break;
        }
        if (!is_digit(*p)) {
            return -1;
        }
        v = v * 10 + (*p - '0');
        n++;
    }
    // Scales what was read to microseconds: "5" becomes 500000 and returns 1, while "1234567"
    // gives 123456 with seventh 7 and returns 6. The digit count is returned because the scaled
    // value no longer shows it.
    for (int32_t i = n; i < 6; i++) {
        v *= 10;
    }
    *fraction = v;
    return n;
}

int
xq_get_ym_from_str(const char* text, uint32_t qua, ivym* out, int32_t* sign)
{
    return ym_from_str(text, qua, out, sign);
}

int
xq_get_dt_from_str(const char* text, uint32_t qua, ivdt* out, int32_t* sign)
{
    return dt_from_str(text, qua, out, sign, false);
}

int
xq_ym_from_char_ex(const char* text, ivym* out, uint32_t qua)
{
    int32_t sign = 1;
    return ym_from_str(text, qua, out, &sign);
}

int
xq_dt_from_char_ex(const char* text, ivdt* out, uint32_t qua)
{
    int32_t sign = 1;
    // Differs from xq_get_dt_from_str in starting its own sign at 1 and in asking for the general
    // invalid code when the minute of an HOUR TO SECOND value is out of range.
    return dt_from_str(text, qua, out, &sign, true);
}

int
xqtime_check_time_zone(const char* text, int32_t* zone)
{
    ivdt v;
    int32_t sign = 1;
    // A zone is read as a bare HOUR TO MINUTE value, so "8" is accepted as 08:00. Whatever the
    // reader's error was, the caller sees the zone error.
    if (xq_get_dt_from_str(text, IV_HOUR_TO_MINUTE * 256 + 9 * 16 + 9, &v, &sign) != 0) {
        return XQTIME_ERR_ZONE;
    }
    // Both fields carry the sign, so a plain sum is right: "-05:30" gives -300 - 30 = -330. The
    // accepted range runs from -12:59 (-779) to +14:00 (840), and *zone is written only inside it.
    int64_t z = (int64_t)v.hour * 60 + v.minute;
    if (z < -779 || z > 840) {
        return XQTIME_ERR_ZONE;
    }
    *zone = (int32_t)z;
    return 0;
}

/* ---- Text out ---- */

int
xq_interval_ym_to_char(const ivym* v, char* buf, uint32_t qua)
{
    ym_text(v, buf, qua, false);
    return 1;
}

int
xq_interval_dt_to_char(const ivdt* v, char* buf, uint32_t qua)
{
    dt_text(v, buf, qua, false);
    return 1;
}

int
xq_interval_ym_to_char_ora_fmt(const ivym* v, char* buf, uint32_t qua)
{
    ym_text(v, buf, qua, true);
    return 1;
}

int
xq_interval_dt_to_char_ora_fmt(const ivdt* v, char* buf, uint32_t qua)
{
    dt_text(v, buf, qua, true);
    return 1;
}

// Writes the value alone, without INTERVAL, quotes or type name. The sign is always present, the
// leading field is zero padded to its precision and later fields to two digits: 1 day 2:03:04.5 at
// precisions 2 and 6 is +01 02:03:04.500000. A leading value wider than its precision is printed
// in full.
int
xq_interval_dt_to_char_oracle(const ivdt* v, char* buf, uint32_t qua)
{
    uint32_t w = qua != 0 ? qua : (uint32_t)v->qua;
    Out o;
    int64_t d = v->day, h = v->hour, m = v->minute, s = v->second, f = v->fraction;
    bool neg = d < 0 || h < 0 || m < 0 || s < 0 || f < 0;
    if (neg) {
        d = -d;
        h = -h;
        m = -m;
        s = -s;
        f = -f;
    }
    int l = lead_of(w);
    using ll = long long;
    int32_t q = qua_of(w);
    put(o, "%s", neg ? "-" : "+");
    switch (q) {
    case IV_DAY:
        put(o, "%0*lld", l, (ll)d);
        break;
    case IV_DAY_TO_HOUR:
        put(o, "%0*lld %02lld", l, (ll)d, (ll)h);
        break;
    case IV_DAY_TO_MINUTE:
        put(o, "%0*lld %02lld:%02lld", l, (ll)d, (ll)h, (ll)m);
        break;
    case IV_DAY_TO_SECOND:
        put(o, "%0*lld %02lld:%02lld:%02lld", l, (ll)d, (ll)h, (ll)m, (ll)s);
        break;
    case IV_HOUR:
        put(o, "%0*lld", l, (ll)h);
        break;
    case IV_HOUR_TO_MINUTE:
        put(o, "%0*lld:%02lld", l, (ll)h, (ll)m);
        break;
    case IV_HOUR_TO_SECOND:
        put(o, "%0*lld:%02lld:%02lld", l, (ll)h, (ll)m, (ll)s);
        break;
    case IV_MINUTE:
        put(o, "%0*lld", l, (ll)m);
        break;
    case IV_MINUTE_TO_SECOND:
        put(o, "%0*lld:%02lld", l, (ll)m, (ll)s);
        break;
    case IV_SECOND:
        put(o, "%0*lld", l, (ll)s);
        break;
    default:
        break;
    }
    if (q == IV_DAY_TO_SECOND || q == IV_HOUR_TO_SECOND || q == IV_MINUTE_TO_SECOND ||
        q == IV_SECOND) {
        fraction_digits(o, f, frac_of(w));
    }
    finish(o, buf);
    return 1;
}

void
interval_ntype_to_name(uint32_t qua, char* buf)
{
    Out o;
    // A qualifier above the interval range gives an empty name instead of a bare INTERVAL prefix.
    if (qua_of(qua) <= IV_SECOND) {
        put(o, "INTERVAL ");
        type_words(o, qua);
    }
    finish(o, buf);
}
}
