/*
 * Generates the benchmark's rows from their index alone, as text, and folds row values into a
 * 64-bit sum. expected_checksum parses each generated row back into C types and feeds it to the
 * same per-row hash that checksum applies to the bound buffers, so equal data gives equal sums. Of
 * the two date conversions, one builds the stamp text and the other turns a parsed stamp into
 * seconds for the hash. Nothing is kept between calls; the caller owns the running sum and must
 * start it at 0.
 */
#include "road_rows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace road {

namespace {

constexpr int64_t kStampBase = 19723;  // 2024-01-01 in days since 1970-01-01

uint64_t
mix(uint64_t h, uint64_t v)
{
    // Splitmix finaliser: a wrong value in any column changes the sum.
    v += 0x9E3779B97F4A7C15ull;
    // Each step can be undone on 64 bits (the multipliers are odd), so two different values of v
    // never give the same addend.
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return h + (v ^ (v >> 31));
}

uint64_t
row_sum(int32_t id, int64_t big, const char* name, double amount, const vexa_timestamp_struct& t)
{
    uint64_t h = mix(0, static_cast<uint32_t>(id));
    h = mix(h, static_cast<uint64_t>(big));
    for (const char* p = name; *p != '\0'; p++) {
        h = mix(h, static_cast<unsigned char>(*p));
    }
    // DEC(18,4) as whole ten-thousandths: rounding removes the error of the binary double, so
    // 0.7919 counts as 7919 on every road.
    h = mix(h, static_cast<uint64_t>(std::llround(amount * 10000.0)));
    uint64_t when = static_cast<uint64_t>(days_of_civil(t.year, t.month, t.day)) * 86400u +
                    t.hour * 3600u + t.minute * 60u + t.second;
    // fraction is in nanoseconds and the sum counts microseconds: 1000 adds 1, and anything below
    // 1000 is dropped.
    return mix(h, when * 1000000u + t.fraction / 1000u);
}

}  // namespace

uint32_t
row_count()
{
    const char* v = getenv("XQ_ROAD_ROWS");
    if (v != nullptr) {
        char* end = nullptr;
        unsigned long n = strtoul(v, &end, 10);
        // "5k", "0" and an empty value fall through to the default; so does "-5", which strtoul
        // wraps to a number above the upper bound.
        if (*v != '\0' && *end == '\0' && n > 0 && n <= 100000000ul) {
            return static_cast<uint32_t>(n);
        }
    }
    return 1000000;
}

TextRow
text_row(uint32_t i)
{
    TextRow r;
    r.id = static_cast<int32_t>(i) + 1;
    r.big = static_cast<int64_t>(i) * 1000003 + 4000000000ll;
    char b[64];
    // The tail is 0 to 11 letters, so lengths vary from 18 to 29 and stay within VARCHAR(32); row
    // 14 is "customer-00000014-ab".
    std::snprintf(b, sizeof(b), "customer-%08u-%.*s", i, static_cast<int>(i % 12), "abcdefghijkl");
    r.name = b;
    // Ten-thousandths, kept below 10^10 so the whole part has at most six digits; row 1 gives
    // "0.7919" and row 2 "1.5838".
    uint64_t units = static_cast<uint64_t>(i) * 7919u % 10000000000ull;
    std::snprintf(b, sizeof(b), "%llu.%04llu", static_cast<unsigned long long>(units / 10000),
                  static_cast<unsigned long long>(units % 10000));
    r.amount = b;
    // Rows are 37 seconds apart: row 2336 is 86432 seconds on, which is 2024-01-02
    // 00:00:32.002336.
    int64_t secs = static_cast<int64_t>(i) * 37;
    int32_t y = 0;
    uint32_t m = 0, d = 0;
    civil_of_days(kStampBase + secs / 86400, &y, &m, &d);
    std::snprintf(b, sizeof(b), "%04d-%02u-%02u %02u:%02u:%02u.%06u", y, m, d,
                  static_cast<unsigned>(secs % 86400 / 3600),
                  static_cast<unsigned>(secs % 3600 / 60), static_cast<unsigned>(secs % 60),
                  i % 1000000u);
    r.stamp = b;
    return r;
}

void
checksum(const RowSet& rs, uint32_t n, uint64_t* sum)
{
    // n must not exceed kRowSet and each name must end in a NUL; the indicator arrays are not
    // read.
    for (uint32_t k = 0; k < n; k++) {
        *sum += row_sum(rs.id[k], rs.big[k], rs.name[k], rs.amount[k], rs.stamp[k]);
    }
}

uint64_t
expected_checksum(uint32_t count)
{
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; i++) {
        TextRow r = text_row(i);
        vexa_timestamp_struct t{};
        if (!parse_stamp(r.stamp.data(), r.stamp.size(), &t)) {
            return 0;
        }
        sum += row_sum(r.id, r.big, r.name.c_str(), std::strtod(r.amount.c_str(), nullptr), t);
    }
    return sum;
}

// Howard Hinnant's civil-from-days and days-from-civil (proleptic Gregorian).
void
civil_of_days(int64_t z, int32_t* y, uint32_t* m, uint32_t* d)
{
    // Day 0 becomes 0000-03-01, which puts a leap day at the end of its year. 19723 becomes
    // 739191: era 5, doe 8706, yoe 23, doy 306, mp 10, hence 2024-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const uint32_t doe = static_cast<uint32_t>(z - era * 146097);
    const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const uint32_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int32_t>(static_cast<int64_t>(yoe) + era * 400 + (*m <= 2 ? 1 : 0));
}

int64_t
days_of_civil(int32_t y, uint32_t m, uint32_t d)
{
    // January and February belong to the year before, as years start in March here.
    const int64_t yy = static_cast<int64_t>(y) - (m <= 2 ? 1 : 0);
    const int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    const uint32_t yoe = static_cast<uint32_t>(yy - era * 400);
    const uint32_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool
parse_stamp(const char* p, size_t n, vexa_timestamp_struct* ts)
{
    auto num = [p](size_t at, size_t len, uint32_t* out) {
        uint32_t v = 0;
        for (size_t k = at; k < at + len; k++) {
            if (p[k] < '0' || p[k] > '9') {
                return false;
            }
            v = v * 10 + static_cast<uint32_t>(p[k] - '0');
        }
        *out = v;
        return true;
    };
    uint32_t y, mo, d, h, mi, s, f = 0;
    // The length test comes first, so the separators and digits read after it lie within n.
    if (n < 19 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':' ||
        !num(0, 4, &y) || !num(5, 2, &mo) || !num(8, 2, &d) || !num(11, 2, &h) ||
        !num(14, 2, &mi) || !num(17, 2, &s)) {
        return false;
    }
    if (n > 19) {
        size_t digits = n - 20;
        if (p[19] != '.' || digits == 0 || digits > 9 || !num(20, digits, &f)) {
            return false;
        }
        // Scales to nanoseconds: ".000037" reads as 37 and becomes 37000. Nine digits at most also
        // keep f within 32 bits.
        for (; digits < 9; digits++) {
            f *= 10;
        }
    }
    *ts = {static_cast<int16_t>(y),
           static_cast<uint16_t>(mo),
           static_cast<uint16_t>(d),
           static_cast<uint16_t>(h),
           static_cast<uint16_t>(mi),
           static_cast<uint16_t>(s),
           f};
    return true;
}

}  // namespace road
