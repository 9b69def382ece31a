// Time-zone region names and Unix-time conversions from outside numbers and texts.
// A region name gives the same answer through the hash index and through the scan,
// whatever its letter case, and exactly when some row of the table carries it; its
// offset is a sign, two hour digits, a colon and two minute digits. Unix seconds
// become the calendar value a civil-date calculation gives and come back as the
// same seconds; a decimal Unix time keeps its whole seconds (floored) and its
// fraction rounded to microseconds; MySQL numbers are read digit group by digit
// group; a system change number decodes to the milliseconds it was made from; a
// packed record time is the UTC calendar value of its seconds.
//
// Layout: b0 the conversion; then its operand: 8 bytes (little-endian) for the
// numeric ones, else text.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <string>

#include "xq/hash.h"
#include "xq/xdec.h"
#include "xq/xqtime2.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

void*
hash_create(xqenv* env, uint32_t n_cells, const char* file, int line)
{
    return xq_hash_create(env, n_cells, file, line);
}

void
hash_free(xqenv* env, void* table)
{
    xq_hash_table_free(env, static_cast<hash_table*>(table));
}

struct Setup {
    Setup()
    {
        // Record times are local: the target reads them in UTC.
        setenv("TZ", "UTC", 1);
        tzset();
        global_calc_hook.hash_create = hash_create;
        global_calc_hook.hash_free = hash_free;
    }
};

int64_t
le64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) {
        v = (v << 8) | p[i];
    }
    return static_cast<int64_t>(v);
}

// Days since 1970-01-01 to the proleptic Gregorian date.
void
civil_from_days(int64_t z, int32_t* y, int32_t* m, int32_t* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int32_t>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// The calendar fields of Unix seconds.
void
expect_fields(const xqtime& v, int64_t secs, int32_t nanos)
{
    const int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const int64_t rest = secs - days * 86400;
    int32_t y, m, d;
    civil_from_days(days, &y, &m, &d);
    int32_t gy, gm, gd, gh, gmi, gs, gf, gz;
    xqtime_decode(&v, &gy, &gm, &gd, &gh, &gmi, &gs, &gf, &gz);
    check(gy == y && gm == m && gd == d);
    check(gh == rest / 3600 && gmi == rest / 60 % 60 && gs == rest % 60 && gf == nanos);
}

std::string
swap_case(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

void
region(const std::string& name)
{
    const xqtime_tz_region* row = nullptr;
    for (uint32_t i = 0; i < XQTIME_TZ_REGION_COUNT && row == nullptr; i++) {
        if (strcasecmp(global_time_zone[i].name, name.c_str()) == 0) {
            row = &global_time_zone[i];
        }
    }
    char scan[XQTIME_TZ_OFFSET_SIZE + 4];
    char index[XQTIME_TZ_OFFSET_SIZE + 4];
    memset(scan, 0x5A, sizeof scan);
    memset(index, 0x5A, sizeof index);
    xqtime_time_zone_deinit(nullptr);
    const int by_scan = xqtime_time_zone_is_valid(name.c_str(), scan);
    xqtime_time_zone_init(nullptr);
    check(global_time_zone_info.built == 1);
    const int by_index = xqtime_time_zone_is_valid(name.c_str(), index);
    const int swapped = xqtime_time_zone_is_valid(swap_case(name).c_str(), nullptr);
    check(by_scan == (row != nullptr ? 1 : 0) && by_index == by_scan && swapped == by_scan);
    for (size_t i = XQTIME_TZ_OFFSET_SIZE; i < sizeof scan; i++) {
        check(scan[i] == 0x5A && index[i] == 0x5A);
    }
    if (row != nullptr) {
        check(strcmp(scan, row->offset) == 0 && strcmp(index, row->offset) == 0);
        check((scan[0] == '+' || scan[0] == '-') && scan[3] == ':' && strlen(scan) == 6);
        for (int i : {1, 2, 4, 5}) {
            check(scan[i] >= '0' && scan[i] <= '9');
        }
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size < 1 || size > 4096) {
        return 0;
    }
    const int what = data[0] % 7;
    uint8_t num[8] = {0};
    memcpy(num, data + 1, size - 1 < 8 ? size - 1 : 8);
    const int64_t n = le64(num);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.resize(strnlen(text.c_str(), text.size()));

    switch (what) {
    case 0:
        region(text);
        break;
    case 1: {
        // Whole seconds at a zone of at most a day either way.
        const auto secs = static_cast<int32_t>(n);
        const int32_t zone = static_cast<int32_t>((n >> 32) % 1441);
        xqtime v;
        if (xqtime_from_unix_time(nullptr, zone, secs, &v) == 0) {
            const int64_t local = static_cast<int64_t>(secs) + zone * 60;
            expect_fields(v, local, 0);
            int64_t back = 0;
            check(xqtime_unix_timestamp(nullptr, &v, &back, data[0] & 8) == 0);
            check(back == local);
        }
        break;
    }
    case 2: {
        // A decimal Unix time written as text.
        xdec d;
        if (text.size() > 60 ||
            xdec_from_char(&d, text.data(), static_cast<uint32_t>(text.size())) != 0) {
            break;
        }
        xqtime v;
        const int rc = xqtime_from_unix_time_dec_to_dt(nullptr, &d, 0, &v);
        if (rc != 0) {
            break;
        }
        xdec micro;
        check(xdec_round(&d, 0, 6, &micro) == 0);
        int64_t secs = 0;
        check(xqtime_unix_timestamp(nullptr, &v, &secs, 0) == 0);
        const int32_t nanos = xqtime_get_msec(&v);
        check(nanos >= 0 && nanos < 1000000000 && nanos % 1000 == 0);
        expect_fields(v, secs, nanos);
        xdec back;
        check(xqtime_unix_timestamp_num_to_dec(nullptr, &v, secs, &back) == 0);
        check(xdec_cmp(&back, &micro) == 0);
        break;
    }
    case 3: {
        // MySQL numbers: yymmdd, yyyymmdd, then with hhmmss.
        xqtime v;
        const int rc = xqtime_unix_timestamp_low(nullptr, n, &v);
        if (n > 99999999999999LL) {
            check(rc == -4702);
            break;
        }
        if (rc != 0) {
            break;
        }
        const int64_t date = n <= 99999999LL ? n : n / 1000000;
        const int64_t time = n <= 99999999LL ? 0 : n % 1000000;
        int64_t y = date / 10000;
        y = y >= 0 && y <= 69 ? y + 2000 : y >= 70 && y <= 99 ? y + 1900 : y;
        int32_t gy, gm, gd, gh, gmi, gs, gf, gz;
        xqtime_decode(&v, &gy, &gm, &gd, &gh, &gmi, &gs, &gf, &gz);
        check(gy == y && gm == date / 100 % 100 && gd == date % 100);
        check(gh == time / 10000 && gmi == time / 100 % 100 && gs == time % 100 && gf == 0);
        break;
    }
    case 4: {
        // Milliseconds since 1970 to a change number and back, for the times a
        // change number holds.
        const int64_t ms = n & ((1LL << 52) - 1);
        const int64_t scn = xqtime_get_orascn_by_unix_msec(ms);
        int64_t secs = 0;
        int32_t msec = -1;
        xqtime_orascn_decode(scn, &secs, &msec);
        check(secs == ms / 1000 && msec == ms % 1000);
        break;
    }
    case 5: {
        // A packed record time of years 1 to 9999.
        int64_t secs = 0;
        int32_t usec = 0;
        xq_time_with_micro_split(n, &secs, &usec);
        const xqtime v = xqtime_cvt_rrec_time(nullptr, n);
        if (secs >= -62135596800LL && secs <= 253402300799LL && usec >= 0 && usec < 1000000) {
            expect_fields(v, secs, usec * 1000);
        }
        break;
    }
    default: {
        // The scan after the index is gone.
        xqtime_time_zone_init(nullptr);
        xqtime_time_zone_deinit(nullptr);
        check(global_time_zone_info.built == 0 && global_time_zone_info.first == nullptr);
        region(text);
        break;
    }
    }
    return 0;
}
