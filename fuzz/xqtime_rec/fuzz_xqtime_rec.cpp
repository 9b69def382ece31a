// Outside bytes read as every date-time record form, the 12-byte form and the two
// interval forms; each form is copied into a buffer of exactly its length so a
// read past the record is caught. The decoded values then go through the
// arithmetic, calendar and comparison functions, which must cope with any bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "xq/xqtime.h"

namespace {

// Return codes and outputs are dropped on purpose: nothing here judges a result, so a call fails
// only by crashing or tripping a sanitizer. Both values may hold fields outside the calendar.
void
exercise(const xqtime& v, const xqtime& w, int32_t mode, int16_t shift)
{
    uint8_t out[16];
    for (int32_t t : {14, 15, 16, 22, 23, 26, 27}) {
        (void)xqtime_write_to_rec4(nullptr, &v, t, out, 1, shift);
    }
    (void)xqtime_to_org_fmt(&v, out);
    (void)xqtime_datetime_validate(nullptr, &v);
    (void)xqtime_cmp(&v, &w);
    (void)xqtime_datetime_tz_cmp(&v, &w, mode);
    (void)xqtime_time_tz_cmp(&v, &w, 480);
    (void)xqtime_datetime_tz_get_hash_fold(&v, mode);
    (void)xqtime_datetime_tz_get_hash_fold_fnv1a(&v, mode);
    (void)xqtime_time_tz_get_hash_fold(&v);
    (void)xqtime_time_tz_get_hash_fold_fnv1a(&v);
    (void)xqtime_day_of_week_by_comp_mode(mode, &v);
    (void)xqtime_day_of_year_by_comp_mode(mode, &v);
    (void)xqtime_week(nullptr, &v);
    (void)xqtime_inverted_week(nullptr, &v);
    (void)xqtime_get_week_mysql(nullptr, &v, shift & 7);
    (void)xqtime_week_for_datepart(nullptr, &v);
    (void)xqtime_diff_day_double_low(mode, &v, &w);
    int64_t big;
    for (int32_t unit = 1; unit <= 14; unit++) {
        (void)xqtime_datediff(nullptr, unit, &v, &w);
        (void)xqtime_parse_bigdatediff(nullptr, mode, unit, &v, &w, unit & 1, &big);
        // The amount is widened before the multiplication, since 32767 * 1000003 = 32767098301
        // does not fit 32 bits.
        xqtime r;
        (void)xqtime_add_by_fmt(nullptr, &v, unit, (int64_t)shift * 1000003, &r);
    }
    ivym ym = {shift, shift * 7, 0x120};
    // shift is promoted to int first, so -32768 negates to 32768 and shift * 1000 stays within
    // 32768000 either way.
    ivdt dt = {shift, shift, -shift, shift, shift * 1000, 0x600};
    xqtime r;
    (void)datetime_add_interval_ym(nullptr, &v, &ym, &r);
    (void)xqtime_date_add_iv_ym(nullptr, &v, &ym, &r);
    (void)datetime_add_interval_dt(nullptr, &v, &dt, &r);
    (void)datetime_add_number(nullptr, &v, &r, shift / 7.0);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const int32_t mode = data[0] % 10;
    // Low byte first, signed: bytes FF FF give -1 and 00 80 give -32768. The one number serves as
    // zone, week mode, interval parts and day count.
    const int16_t shift = (int16_t)(data[1] | (data[2] << 8));
    data += 3;
    size -= 3;

    std::vector<xqtime> values;
    // Every form is decoded from the same leading bytes, so one long input yields several values
    // and a short one only the forms that fit.
    for (int32_t t : {14, 15, 16, 22, 23, 26, 27}) {
        size_t len = (size_t)xqtime_rec_len(t);
        if (size < len) {
            continue;
        }
        std::vector<uint8_t> rec(data, data + len);
        int status;
        // The status is not looked at: a value is kept whatever the decoder reported, so that odd
        // ones reach exercise too.
        values.push_back(xqtime_from_rec4(nullptr, rec.data(), t, 1, shift, &status));
    }
    if (size >= XQTIME_ORG_SIZE) {
        std::vector<uint8_t> rec(data, data + XQTIME_ORG_SIZE);
        xqtime v;
        (void)xqtime_from_org_fmt(rec.data(), &v);
        values.push_back(v);
        int32_t f[8];
        xqtime_org_deconstruct(rec.data(), &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);
        ivym ym = xq_interval_ym_read_from_rec(rec.data());
        (void)interval_ym_validate(&ym, 0xFFFF);
        uint8_t out[24];
        xq_interval_ym_write_to_rec(&ym, out);
    }
    if (size >= 24) {
        std::vector<uint8_t> rec(data, data + 24);
        ivdt dt = xq_interval_dt_read_from_rec(rec.data());
        (void)interval_dt_validate(&dt, 0xFFFF);
        // The sign change works on a copy, which leaves dt as read for the write below.
        ivdt norm = dt;
        xqtime_format_time_sign(&norm);
        uint8_t out[24];
        xq_interval_dt_write_to_rec(&dt, out);
    }
    if (size >= XQTIME_SIZE) {
        // These bytes skip the decoders and become the value as they are.
        xqtime raw;
        memcpy(raw.b, data, XQTIME_SIZE);
        values.push_back(raw);
    }
    // Each value is paired with the next and the last with the first; a lone value meets itself.
    // With no values the body never runs, so the modulo never divides by zero.
    for (size_t i = 0; i < values.size(); i++) {
        exercise(values[i], values[(i + 1) % values.size()], mode, shift);
    }
    return 0;
}
