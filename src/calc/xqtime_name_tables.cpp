/* Month, day, meridian and era names: the English record and one local record per
 * character set (GB18030, UTF-8, EUC-KR, Big5), their getters for output and the
 * lookups that read a name at the start of an input text. */
#include <stdio.h>
#include <string.h>

#include "xq/dfm.h"
#include "xq/utl.h"
#include "xqtime_priv.h"

extern "C" {

// The four records start zeroed and hold no usable text until xqtime_init_dfm_names has run. Slots
// 0, 1 and 2 are GB18030, UTF-8 and EUC-KR; that order is shared by xqtime_init_dfm_names and
// xqtime_get_global_dtfmt_chars, so change both together. Big5 has its own record outside the
// array.
dfm_local_chars global_dtfmt_chars[3] = {};
dfm_local_chars global_dtfmt_big5_chars = {};
dfm_en_chars global_dtfmt_en_chars = {};
}

namespace {

/* The local texts of one character set, in its own encoding. */
struct LocalTexts {
    const char* month; /* follows the month's digits */
    const char* ampm[2];
    // In each table the AD text is also the start of the BC text, so code that matches an era in
    // input has to try BC first; AD would match both.
    const char* era[2]; /* BC, AD */
    // Index 0 is day number 1. All seven texts of one table must have the same byte length,
    // because the record keeps a single day_len for them.
    const char* day[7];
    // suffix[1] holds the same bytes as month in each table.
    const char* suffix[3];
};

const LocalTexts kGb18030 = {
    "\xd4\xc2",
    {"\xc9\xcf\xce\xe7", "\xcf\xc2\xce\xe7"},
    {"\xb9\xab\xd4\xaa\xc7\xb0", "\xb9\xab\xd4\xaa"},
    {"\xd0\xc7\xc6\xda\xc8\xd5", "\xd0\xc7\xc6\xda\xd2\xbb", "\xd0\xc7\xc6\xda\xb6\xfe",
     "\xd0\xc7\xc6\xda\xc8\xfd", "\xd0\xc7\xc6\xda\xcb\xc4", "\xd0\xc7\xc6\xda\xce\xe5",
     "\xd0\xc7\xc6\xda\xc1\xf9"},
    {"\xc4\xea", "\xd4\xc2", "\xc8\xd5"},
};

const LocalTexts kUtf8 = {
    "\xe6\x9c\x88",
    {"\xe4\xb8\x8a\xe5\x8d\x88", "\xe4\xb8\x8b\xe5\x8d\x88"},
    {"\xe5\x85\xac\xe5\x85\x83\xe5\x89\x8d", "\xe5\x85\xac\xe5\x85\x83"},
    {"\xe6\x98\x9f\xe6\x9c\x9f\xe6\x97\xa5", "\xe6\x98\x9f\xe6\x9c\x9f\xe4\xb8\x80",
     "\xe6\x98\x9f\xe6\x9c\x9f\xe4\xba\x8c", "\xe6\x98\x9f\xe6\x9c\x9f\xe4\xb8\x89",
     "\xe6\x98\x9f\xe6\x9c\x9f\xe5\x9b\x9b", "\xe6\x98\x9f\xe6\x9c\x9f\xe4\xba\x94",
     "\xe6\x98\x9f\xe6\x9c\x9f\xe5\x85\xad"},
    {"\xe5\xb9\xb4", "\xe6\x9c\x88", "\xe6\x97\xa5"},
};

const LocalTexts kEucKr = {
    "\xbf\xf9",
    {"\xbf\xc0\xc0\xfc", "\xbf\xc0\xc8\xc4"},
    {"\xb1\xe2\xbf\xf8\xc0\xfc", "\xb1\xe2\xbf\xf8"},
    {"\xc0\xcf\xbf\xe4\xc0\xcf", "\xbf\xf9\xbf\xe4\xc0\xcf", "\xc8\xad\xbf\xe4\xc0\xcf",
     "\xbc\xf6\xbf\xe4\xc0\xcf", "\xb8\xf1\xbf\xe4\xc0\xcf", "\xb1\xdd\xbf\xe4\xc0\xcf",
     "\xc5\xe4\xbf\xe4\xc0\xcf"},
    {"\xb3\xe2", "\xbf\xf9", "\xc0\xcf"},
};

// Second bytes here can fall in the ASCII range, such as 0x57, which is also the letter W. Local
// texts therefore have to be compared byte by byte with memcmp, not without case.
const LocalTexts kBig5 = {
    "\xa4\xeb",
    {"\xa4\x57\xa4\xc8", "\xa4\x55\xa4\xc8"},
    {"\xa4\xbd\xa4\xb8\xab\x65", "\xa4\xbd\xa4\xb8"},
    /* The day names are stored as the GB18030 record has them. */
    {"\xd0\xc7\xc6\xda\xc8\xd5", "\xd0\xc7\xc6\xda\xd2\xbb", "\xd0\xc7\xc6\xda\xb6\xfe",
     "\xd0\xc7\xc6\xda\xc8\xfd", "\xd0\xc7\xc6\xda\xcb\xc4", "\xd0\xc7\xc6\xda\xce\xe5",
     "\xd0\xc7\xc6\xda\xc1\xf9"},
    {"\xa6\x7e", "\xa4\xeb", "\xa4\xe9"},
};

// Rebuilds one record from its texts. The record is empty between the memset and the copies, so no
// other thread may read it while this runs.
void
fill_local(dfm_local_chars* r, const LocalTexts& t)
{
    memset(r, 0, sizeof *r);
    for (int m = 0; m < 12; m++) {
        // The digits carry no leading zero: m = 0 stores "1" plus the month text and m = 9 stores
        // "10" plus it. Lengths differ between months, hence one month_len per month, measured on
        // the stored text.
        snprintf(r->month[m], sizeof r->month[m], "%d%s", m + 1, t.month);
        r->month_len[m] = (int32_t)strlen(r->month[m]);
    }
    for (int i = 0; i < 2; i++) {
        snprintf(r->ampm[i], sizeof r->ampm[i], "%s", t.ampm[i]);
        snprintf(r->era[i], sizeof r->era[i], "%s", t.era[i]);
    }
    for (int d = 0; d < 7; d++) {
        snprintf(r->day[d], sizeof r->day[d], "%s", t.day[d]);
    }
    for (int i = 0; i < 3; i++) {
        snprintf(r->suffix[i], sizeof r->suffix[i], "%s", t.suffix[i]);
    }
    // One length serves both entries, since the two ampm texts of each table are equally long. The
    // era texts are not: in GB18030 BC takes 6 bytes and AD takes 4, so each gets its own length.
    r->ampm_len = (int32_t)strlen(r->ampm[0]);
    r->bc_len = (int32_t)strlen(r->era[0]);
    r->ad_len = (int32_t)strlen(r->era[1]);
    r->day_len = (int32_t)strlen(r->day[0]);
}

// The names must stay in upper case: xqtime_dfm_get_day_month_no_by_prefix_low accepts a
// lower-case letter by adding 32 to the stored one.
const char* const kEnMonth[12] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                  "MAY",       "JUNE",     "JULY",     "AUGUST",
                                  "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
const char* const kEnDay[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                               "THURSDAY", "FRIDAY", "SATURDAY"};

void
fill_en(dfm_en_chars* r)
{
    memset(r, 0, sizeof *r);
    for (int m = 0; m < 12; m++) {
        snprintf(r->month[m], sizeof r->month[m], "%s", kEnMonth[m]);
        // The first three letters form the short name, so MAY is the same in both forms.
        snprintf(r->mon[m], sizeof r->mon[m], "%.3s", kEnMonth[m]);
        // The length is measured on the source name, not on the stored copy, so month and day need
        // room for at least 10 bytes: SEPTEMBER and WEDNESDAY have 9 letters plus the terminator.
        r->month_len[m] = (int32_t)strlen(kEnMonth[m]);
    }
    for (int d = 0; d < 7; d++) {
        snprintf(r->day[d], sizeof r->day[d], "%s", kEnDay[d]);
        snprintf(r->dy[d], sizeof r->dy[d], "%.3s", kEnDay[d]);
        r->day_len[d] = (int32_t)strlen(kEnDay[d]);
    }
}

bool
english(uint32_t lang)
{
    return lang == DFM_LANG_EN || lang == DFM_LANG_AM;
}

// Turns a 1-based number into an index. A number outside 1..hi gives index 0, so the getters
// return January or Sunday for it rather than read outside the table: month 13 yields JANUARY.
int32_t
clamp_idx(int32_t n, int32_t hi)
{
    return (n < 1 || n > hi) ? 0 : n - 1;
}

/* Full English name of at least its length, compared without case. */
bool
en_name_at(const char* text, uint32_t len, const char* name, uint32_t n)
{
    // The length test comes first so that the comparison stays within len bytes. Text after the
    // name is not looked at.
    return len >= n && xq_strnicmp(text, name, n) == 0;
}

}  // namespace

extern "C" {

// Must run before any getter or lookup. In a zeroed record the lengths are 0, and a comparison of
// 0 bytes succeeds, so a lookup would report a match that consumes nothing.
void
xqtime_init_dfm_names(void)
{
    fill_local(&global_dtfmt_chars[0], kGb18030);
    fill_local(&global_dtfmt_chars[1], kUtf8);
    fill_local(&global_dtfmt_chars[2], kEucKr);
    fill_local(&global_dtfmt_big5_chars, kBig5);
    fill_en(&global_dtfmt_en_chars);
}

const dfm_local_chars*
xqtime_get_global_dtfmt_chars(uint32_t charset)
{
    switch (charset) {
    case DFM_CS_UTF8:
        return &global_dtfmt_chars[1];
    case DFM_CS_EUCKR:
        return &global_dtfmt_chars[2];
    case DFM_CS_BIG5:
        return &global_dtfmt_big5_chars;
    // An unlisted character set falls back to GB18030, so the result is never null.
    default:
        return &global_dtfmt_chars[0];
    }
}

// The result points into a global record; the caller must neither free nor change it.
const char*
xqtime_dfm_get_month(uint32_t lang, uint32_t charset, int32_t month)
{
    int32_t i = clamp_idx(month, 12);
    if (lang == DFM_LANG_LOCAL) {
        return xqtime_get_global_dtfmt_chars(charset)->month[i];
    }
    return global_dtfmt_en_chars.month[i];
}

const char*
xqtime_dfm_get_mon(uint32_t lang, uint32_t charset, int32_t month)
{
    int32_t i = clamp_idx(month, 12);
    if (lang == DFM_LANG_LOCAL) {
        // Local records have no short month form, so this returns the same text as
        // xqtime_dfm_get_month.
        return xqtime_get_global_dtfmt_chars(charset)->month[i];
    }
    return global_dtfmt_en_chars.mon[i];
}

const char*
xqtime_dfm_get_day(uint32_t lang, uint32_t charset, int32_t day)
{
    int32_t i = clamp_idx(day, 7);
    if (lang == DFM_LANG_LOCAL) {
        return xqtime_get_global_dtfmt_chars(charset)->day[i];
    }
    return global_dtfmt_en_chars.day[i];
}

const char*
xqtime_dfm_get_dy(uint32_t lang, uint32_t charset, int32_t day)
{
    int32_t i = clamp_idx(day, 7);
    if (lang == DFM_LANG_LOCAL) {
        return xqtime_get_global_dtfmt_chars(charset)->day[i];
    }
    return global_dtfmt_en_chars.dy[i];
}

const char*
xqtime_dfm_get_am_pm(uint32_t lang, uint32_t charset, char letter, int32_t dotted)
{
    // Any letter other than A or a counts as PM.
    bool am = letter == 'A' || letter == 'a';
    if (lang == DFM_LANG_LOCAL) {
        return xqtime_get_global_dtfmt_chars(charset)->ampm[am ? 0 : 1];
    }
    // The dotted form needs both DFM_LANG_AM and dotted equal to exactly 1; DFM_LANG_EN gets the
    // plain form even when dotted is set.
    if (lang == DFM_LANG_AM && dotted == 1) {
        return am ? "A.M." : "P.M.";
    }
    return am ? "AM" : "PM";
}

const char*
xqtime_dfm_get_ad_bc(uint32_t lang, uint32_t charset, int32_t year, int32_t dotted)
{
    // Year 0 counts as BC.
    bool bc = year <= 0;
    if (lang == DFM_LANG_LOCAL) {
        return xqtime_get_global_dtfmt_chars(charset)->era[bc ? 0 : 1];
    }
    if (lang == DFM_LANG_AM && dotted == 1) {
        return bc ? "B.C." : "A.D.";
    }
    return bc ? "BC" : "AD";
}

/* ---- lookups ---- */

int32_t
xqtime_dfm_get_month_no_cn(uint32_t charset, const char* text, uint32_t len, uint32_t* out_len)
{
    *out_len = 0;
    if (len == 0) {
        return 0;
    }
    const dfm_local_chars* r = xqtime_get_global_dtfmt_chars(charset);
    int32_t cand[4];
    int n = 0;
    // The first digit narrows the choice: 1 can begin months 1, 10, 11 and 12, any other digit
    // just one month. A leading zero finds nothing, so "01" plus the month text returns 0.
    if (text[0] == '1') {
        cand[n++] = 1;
        cand[n++] = 10;
        cand[n++] = 11;
        cand[n++] = 12;
    } else if (text[0] >= '2' && text[0] <= '9') {
        cand[n++] = text[0] - '0';
    }
    for (int i = 0; i < n; i++) {
        uint32_t ml = (uint32_t)r->month_len[cand[i] - 1];
        // The stored text includes the part after the digits, so month 1 can't match the start of
        // month 10: the second byte differs. Bare digits don't match either. The order of the
        // candidates is therefore free.
        if (len >= ml && memcmp(text, r->month[cand[i] - 1], ml) == 0) {
            *out_len = ml;
            return cand[i];
        }
    }
    return 0;
}

int32_t
xqtime_dfm_get_month_no(uint32_t lang, uint32_t charset, const char* text, uint32_t len,
                        uint32_t* out_len)
{
    *out_len = 0;
    if (!english(lang)) {
        return xqtime_dfm_get_month_no_cn(charset, text, len, out_len);
    }
    if (len == 0) {
        return 0;
    }
    // clang-format off
    static const int8_t groups[26][4] = {
        /* A */ {4, 8}, {}, {}, /* D */ {12}, {}, /* F */ {2}, {}, {}, {},
        /* J */ {1, 6, 7}, {}, {}, /* M */ {3, 5}, /* N */ {11}, /* O */ {10}, {}, {}, {},
        /* S */ {9}, {}, {}, {}, {}, {}, {}, {},
    };
    // clang-format on
    char c = text[0];
    if (c >= 'a' && c <= 'z') {
        c = (char)(c - 32);
    }
    // This also keeps the table index within 0..25 for digits, punctuation and bytes above 127.
    if (c < 'A' || c > 'Z') {
        return 0;
    }
    const int8_t* g = groups[c - 'A'];
    // A zero ends a row early, so a letter that begins no month skips both loops.
    for (int i = 0; i < 4 && g[i] != 0; i++) {
        const char* name = global_dtfmt_en_chars.month[g[i] - 1];
        uint32_t n = (uint32_t)global_dtfmt_en_chars.month_len[g[i] - 1];
        if (en_name_at(text, len, name, n)) {
            *out_len = n;
            return g[i];
        }
    }
    // Short names are tried only after every full name of the row has failed. "June 5" thus gives
    // 6 with length 4; taking JUN first would leave an "e" in the input. "Jun 5" arrives here and
    // gives length 3.
    for (int i = 0; i < 4 && g[i] != 0; i++) {
        if (en_name_at(text, len, global_dtfmt_en_chars.mon[g[i] - 1], 3)) {
            *out_len = 3;
            return g[i];
        }
    }
    return 0;
}

// Matches a name that may be cut short. The first min letters must agree; after that it takes
// further letters as long as they agree, up to the whole name if full is 1, else up to three. idx
// is 0-based, the result 1-based. "Septem 5" with min 1 returns 9 with length 6 if full is 1, and
// length 3 otherwise.
int32_t
xqtime_dfm_get_day_month_no_by_prefix_low(int32_t idx, int32_t min, int32_t full, const char* text,
                                          uint32_t len, int32_t month, uint32_t* out_len)
{
    *out_len = 0;
    const char* name = month ? global_dtfmt_en_chars.month[idx] : global_dtfmt_en_chars.day[idx];
    uint32_t name_len = (uint32_t)strlen(name);
    uint32_t longest = full == 1 ? name_len : 3;
    if (longest > name_len) {
        longest = name_len;
    }
    if (len < (uint32_t)min || xq_strnicmp(text, name, (size_t)min) != 0) {
        return 0;
    }
    uint32_t n = (uint32_t)min;
    // A differing letter ends the match without failing it: "Marble" against MARCH gives length 3
    // and leaves "ble" to the caller.
    while (n < longest && n < len && (text[n] == name[n] || text[n] == name[n] + 32)) {
        n++;
    }
    *out_len = n;
    return idx + 1;
}

int32_t
xqtime_dfm_get_month_no_by_prefix(uint32_t lang, uint32_t charset, const char* text, uint32_t len,
                                  int32_t full, uint32_t* out_len)
{
    *out_len = 0;
    if (!english(lang)) {
        return xqtime_dfm_get_month_no_cn(charset, text, len, out_len);
    }
    if (len == 0) {
        return 0;
    }
    // min is the number of letters that tells a month from the others with the same first letter.
    // JA is enough for January, but June and July need three, so "Ju" returns 0, as does "Ma".
    struct Try {
        int32_t month, min;
    };
    static const Try a[] = {{4, 2}, {8, 2}};
    static const Try j[] = {{1, 2}, {6, 3}, {7, 3}};
    static const Try m[] = {{3, 3}, {5, 3}};
    const Try* list = nullptr;
    int n = 0;
    // Declared outside the switch because list may point to it until the loop below has finished.
    Try one;
    switch (text[0]) {
    case 'A':
    case 'a':
        list = a;
        n = 2;
        break;
    case 'J':
    case 'j':
        list = j;
        n = 3;
        break;
    case 'M':
    case 'm':
        list = m;
        n = 2;
        break;
    case 'D':
    case 'd':
        one = {12, 1};
        list = &one;
        n = 1;
        break;
    case 'F':
    case 'f':
        one = {2, 1};
        list = &one;
        n = 1;
        break;
    case 'N':
    case 'n':
        one = {11, 1};
        list = &one;
        n = 1;
        break;
    case 'O':
    case 'o':
        one = {10, 1};
        list = &one;
        n = 1;
        break;
    case 'S':
    case 's':
        one = {9, 1};
        list = &one;
        n = 1;
        break;
    default:
        return 0;
    }
    for (int i = 0; i < n; i++) {
        int32_t r = xqtime_dfm_get_day_month_no_by_prefix_low(list[i].month - 1, list[i].min, full,
                                                              text, len, 1, out_len);
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

int32_t
xqtime_dfm_get_day_no(uint32_t lang, uint32_t charset, const char* text, uint32_t len,
                      uint32_t* out_len)
{
    *out_len = 0;
    if (lang == DFM_LANG_LOCAL) {
        const dfm_local_chars* r = xqtime_get_global_dtfmt_chars(charset);
        uint32_t n = (uint32_t)r->day_len;
        // One check covers all seven names, since they share day_len.
        if (len < n) {
            return 0;
        }
        for (int d = 0; d < 7; d++) {
            if (memcmp(text, r->day[d], n) == 0) {
                *out_len = n;
                return d + 1;
            }
        }
        return 0;
    }
    // Only full names count here: "Mon" returns 0, and xqtime_dfm_get_dy_no handles the short
    // form.
    for (int d = 0; d < 7; d++) {
        uint32_t n = (uint32_t)global_dtfmt_en_chars.day_len[d];
        if (en_name_at(text, len, global_dtfmt_en_chars.day[d], n)) {
            *out_len = n;
            return d + 1;
        }
    }
    return 0;
}

int32_t
xqtime_dfm_get_day_no_by_prefix(uint32_t lang, uint32_t charset, const char* text, uint32_t len,
                                int32_t full, uint32_t* out_len)
{
    *out_len = 0;
    if (lang == DFM_LANG_LOCAL) {
        // Local day names have no shortened form, so the whole name is required and full has no
        // effect.
        return xqtime_dfm_get_day_no(lang, charset, text, len, out_len);
    }
    if (len == 0) {
        return 0;
    }
    struct Try {
        int32_t day, min;
    };
    // Two letters separate SU from SA and TU from TH; a lone S or T returns 0. M, W and F each
    // begin one day, so one letter is enough.
    static const Try s[] = {{1, 2}, {7, 2}};
    static const Try t[] = {{3, 2}, {5, 2}};
    const Try* list = nullptr;
    int n = 0;
    Try one;
    switch (text[0]) {
    case 'S':
    case 's':
        list = s;
        n = 2;
        break;
    case 'T':
    case 't':
        list = t;
        n = 2;
        break;
    case 'M':
    case 'm':
        one = {2, 1};
        list = &one;
        n = 1;
        break;
    case 'W':
    case 'w':
        one = {4, 1};
        list = &one;
        n = 1;
        break;
    case 'F':
    case 'f':
        one = {6, 1};
        list = &one;
        n = 1;
        break;
    default:
        return 0;
    }
    for (int i = 0; i < n; i++) {
        int32_t r = xqtime_dfm_get_day_month_no_by_prefix_low(list[i].day - 1, list[i].min, full,
                                                              text, len, 0, out_len);
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

int32_t
xqtime_dfm_get_dy_no(uint32_t lang, uint32_t charset, const char* text, uint32_t len,
                     uint32_t* out_len)
{
    *out_len = 0;
    if (lang == DFM_LANG_LOCAL) {
        return xqtime_dfm_get_day_no(lang, charset, text, len, out_len);
    }
    if (len < 3) {
        return 0;
    }
    // Exactly three letters are consumed even when more follow: "Monday" returns 2 with length 3,
    // and "day" remains in the input.
    for (int d = 0; d < 7; d++) {
        if (xq_strnicmp(text, global_dtfmt_en_chars.dy[d], 3) == 0) {
            *out_len = 3;
            return d + 1;
        }
    }
    return 0;
}

}  // extern "C"
