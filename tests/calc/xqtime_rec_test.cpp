/* Record forms by type code, interval forms, the 12-byte form and integers
 * turned into values. */
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "xqtime_test_util.h"

using xqt_test::ModeGuard;
using xqt_test::Str;
using xqt_test::V;

namespace {

// Writes v in the form for dtype and returns just the bytes produced. The buffer is filled with
// 0xEE first, so a write beyond the returned length shows up. A return of 0 gives an empty vector,
// which the tests use to check that nothing was written.
std::vector<uint8_t>
write_rec(const xqtime& v, int32_t dtype, int32_t flag = 0, int16_t shift = 0)
{
    uint8_t buf[16];
    memset(buf, 0xEE, sizeof buf);
    int32_t n = xqtime_write_to_rec4(nullptr, &v, dtype, buf, flag, shift);
    for (int i = n; i < 16; i++) {
        EXPECT_EQ(buf[i], 0xEE) << "written past the form at " << i;
    }
    return std::vector<uint8_t>(buf, buf + n);
}

TEST(XqtimeRec, WorkedBytes)
{
    const xqtime ts = V(2024, 3, 15, 13, 45, 30, 123456789);
    // The fields are packed from the low bit up: 15 bits of year, 4 of month, 5 of day, then 5 of
    // hour, 6 of minute, 6 of second and the fraction. E8 87 read low byte first is 0x87E8: the
    // low 15 bits are 2024 and the top bit is the lowest bit of month 3. In 0x79 the low three
    // bits complete the month and the rest is day 15. The last three bytes shifted right by one
    // give 123456 microseconds.
    EXPECT_EQ(write_rec(ts, 16),
              (std::vector<uint8_t>{0xE8, 0x87, 0x79, 0xAD, 0xF5, 0x80, 0xC4, 0x03}));
    // The date and time bits are the same as in type 16, but the fraction takes four bytes and
    // keeps all nine digits: 0x0EB79A2A shifted right by one is 123456789.
    EXPECT_EQ(write_rec(ts, 26),
              (std::vector<uint8_t>{0xE8, 0x87, 0x79, 0xAD, 0xF5, 0x2A, 0x9A, 0xB7, 0x0E}));
    EXPECT_EQ(write_rec(V(1900, 1, 1), 14), (std::vector<uint8_t>{0x6C, 0x87, 0x08}));
    const xqtime tz = V(1900, 1, 1, 0, 0, 0, 0, -330);
    std::vector<uint8_t> r = write_rec(tz, 22);
    ASSERT_EQ(r.size(), 7u);
    // The zone follows the five time bytes as a signed 16-bit number of minutes, low byte first:
    // -330 is 0xFEB6.
    EXPECT_EQ(r[5], 0xB6);
    EXPECT_EQ(r[6], 0xFE);
    // Types 2 and 21 have no record form, so the writer returns 0 and touches nothing.
    EXPECT_EQ(write_rec(ts, 2).size(), 0u);
    EXPECT_EQ(write_rec(ts, 21).size(), 0u);

    struct Len {
        int32_t dtype;
        size_t len;
    };
    // A zone adds two bytes to the form without one: 15 to 22 is 5 + 2, 16 to 23 is 8 + 2, and 26
    // to 27 is 9 + 2.
    for (const Len& l :
         {Len{14, 3}, Len{15, 5}, Len{16, 8}, Len{26, 9}, Len{22, 7}, Len{23, 10}, Len{27, 11}}) {
        EXPECT_EQ(write_rec(ts, l.dtype).size(), l.len) << l.dtype;
    }
}

TEST(XqtimeRec, ReadBack)
{
    // want is in reduced to what the form can hold. A missing date reads back as 1900-01-01, a
    // missing time as midnight and a missing zone as 1000, and the microsecond forms turn
    // 999999999 into 999999000.
    struct Case {
        xqtime in;
        int32_t dtype;
        xqtime want;
    };
    const xqtime full = V(2024, 3, 15, 13, 45, 30, 999999999, 480);
    const Case cases[] = {
        {V(-1, 5, 6), 14, V(-1, 5, 6)},
        {V(-4712, 1, 1), 14, V(-4712, 1, 1)},
        {V(9999, 12, 31), 14, V(9999, 12, 31)},
        {V(0, 1, 1), 14, V(0, 1, 1)},
        {full, 14, V(2024, 3, 15)},
        {full, 15, V(1900, 1, 1, 13, 45, 30, 999999000)},
        {full, 16, V(2024, 3, 15, 13, 45, 30, 999999000)},
        {full, 26, V(2024, 3, 15, 13, 45, 30, 999999999)},
        {full, 22, V(1900, 1, 1, 13, 45, 30, 999999000, 480)},
        {full, 23, V(2024, 3, 15, 13, 45, 30, 999999000, 480)},
        {full, 27, full},
        {V(2024, 3, 15, 1, 2, 3, 4), 23, V(2024, 3, 15, 1, 2, 3, 0, 1000)},
        {V(2024, 3, 15, 1, 2, 3, 4), 27, V(2024, 3, 15, 1, 2, 3, 4, 1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.in) + " as " + std::to_string(c.dtype));
        std::vector<uint8_t> rec = write_rec(c.in, c.dtype);
        // Starts at a non-zero value, so the check for 0 passes only if the reader sets it.
        int status = 5;
        xqtime out = xqtime_from_rec4(nullptr, rec.data(), c.dtype, 1, 0, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(Str(out), Str(c.want));
    }
    std::vector<uint8_t> neg = write_rec(V(-1, 1, 1), 14);
    EXPECT_EQ(neg[0], 0xFF);
    // Year -1 sets all 15 year bits. The top bit of this byte belongs to the month, so it is
    // masked out.
    EXPECT_EQ(neg[1] & 0x7F, 0x7F);
}

// The fields read straight off a timestamp record are the ones the value read
// back holds, for both fraction widths and years from -4712 to 9999.
TEST(XqtimeRec, FieldsStraightFromTheRecord)
{
    const xqtime cases[] = {
        V(2024, 3, 15, 13, 45, 30, 999999999),
        V(-4712, 1, 1, 0, 0, 0, 0),
        V(-1, 12, 31, 23, 59, 59, 1000),
        V(9999, 12, 31, 23, 59, 59, 999999000),
        V(0, 2, 29, 12, 0, 1, 500),
        V(1970, 1, 1, 0, 0, 0, 123456789),
    };
    for (const xqtime& in : cases) {
        for (int32_t dtype : {16, 26}) {
            SCOPED_TRACE(Str(in) + " as " + std::to_string(dtype));
            std::vector<uint8_t> rec = write_rec(in, dtype);
            int status = 5;
            const xqtime back = xqtime_from_rec4(nullptr, rec.data(), dtype, 0, 0, &status);
            ASSERT_EQ(status, 0);
            // xqtime_decode yields eight fields, the zone last. Types 16 and 26 store no zone, so
            // the direct decoder yields seven and only those are compared.
            int32_t want[8];
            xqtime_decode(&back, &want[0], &want[1], &want[2], &want[3], &want[4], &want[5],
                          &want[6], &want[7]);
            int32_t f[7];
            // The second argument tells the decoder the fraction width, since the record bytes do
            // not: 1 for type 26, 0 for type 16.
            xqdt_decode_fields(rec.data(), dtype == 26 ? 1 : 0, f);
            for (int i = 0; i < 7; i++) {
                EXPECT_EQ(f[i], want[i]) << "field " << i;
            }
        }
    }
}

TEST(XqtimeRec, Shift)
{
    ModeGuard guard(0);
    const xqtime v = V(2020, 12, 31, 23, 30, 0, 0, 60);
    /* Timestamps move by the shift on writing and reading; other forms never. */
    std::vector<uint8_t> rec = write_rec(v, 16, 1, 45);
    int status = 9;
    // Reading with the flag at 0 shows what was stored: 23:30 plus 45 minutes carries over the
    // day, month and year to 2021-01-01 00:15. The read after it applies -45 and gets the original
    // time back.
    xqtime back = xqtime_from_rec4(nullptr, rec.data(), 16, 0, 0, &status);
    EXPECT_EQ(Str(back), Str(V(2021, 1, 1, 0, 15)));
    back = xqtime_from_rec4(nullptr, rec.data(), 16, 1, -45, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Str(back), Str(V(2020, 12, 31, 23, 30)));
    // With the flag at 0 the shift of 45 is ignored.
    EXPECT_EQ(write_rec(v, 16, 0, 45), write_rec(v, 16));
    for (int32_t t : {14, 15, 22, 23, 27}) {
        EXPECT_EQ(write_rec(v, t, 1, 45), write_rec(v, t)) << t;
    }
    rec = write_rec(v, 23);
    back = xqtime_from_rec4(nullptr, rec.data(), 23, 1, 45, &status);
    EXPECT_EQ(Str(back), Str(v));

    /* A shift that leaves the calendar: reading keeps the unshifted value and
     * reports the failure; writing writes nothing. */
    const xqtime last = V(9999, 12, 31, 23, 59);
    // Written without a shift, so the failure below comes from the read alone: one minute past
    // 9999-12-31 23:59 is outside the calendar.
    rec = write_rec(last, 26);
    back = xqtime_from_rec4(nullptr, rec.data(), 26, 1, 1, &status);
    EXPECT_EQ(status, -6112);
    EXPECT_EQ(Str(back), Str(last));
    EXPECT_EQ(write_rec(last, 26, 1, 1).size(), 0u);
    // The same value moved back a minute stays in range and is written at full length.
    EXPECT_EQ(write_rec(last, 16, 1, -1).size(), 8u);

    // An unknown type still gives status 0, so a caller can recognise it only by the empty value.
    xqtime unknown = xqtime_from_rec4(nullptr, rec.data(), 2, 0, 0, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(xqtime_is_empty(&unknown), 1);
}

/* Random valid values through every form: the fields each form keeps come back. */
TEST(XqtimeRec, RandomRoundTrip)
{
    // The fixed seed gives the same values on every run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    const int32_t types[] = {14, 15, 16, 22, 23, 26, 27};
    for (int i = 0; i < 20000; i++) {
        // Years run from -4712 to 9999, and days stop at 28 so that every month accepts them. The
        // zone is drawn from -780 to 840, and -780 is then replaced by 1000, the value that stands
        // for no zone.
        int32_t y = (int32_t)(rng() % 14712) - 4712, m = (int32_t)(rng() % 12) + 1,
                d = (int32_t)(rng() % 28) + 1, h = (int32_t)(rng() % 24),
                mi = (int32_t)(rng() % 60), s = (int32_t)(rng() % 60),
                ns = (int32_t)(rng() % 1000000000), z = (int32_t)(rng() % 1621) - 780;
        if (z == -780) {
            z = 1000;
        }
        const xqtime v = V(y, m, d, h, mi, s, ns, z);
        for (int32_t t : types) {
            std::vector<uint8_t> rec = write_rec(v, t);
            int status;
            xqtime back = xqtime_from_rec4(nullptr, rec.data(), t, 0, 0, &status);
            // These four flags say which parts a type stores, and want is built from them with the
            // defaults for the rest.
            bool date = t != 15 && t != 22;
            bool time = t != 14;
            bool nano = t == 26 || t == 27;
            bool zone = t == 22 || t == 23 || t == 27;
            xqtime want =
                V(date ? y : 1900, date ? m : 1, date ? d : 1, time ? h : 0, time ? mi : 0,
                  time ? s : 0, time ? (nano ? ns : ns / 1000 * 1000) : 0, zone ? z : 1000);
            ASSERT_EQ(Str(back), Str(want)) << "type " << t;
        }
        uint8_t org[12];
        // The 12-byte form keeps date, time and zone but only microseconds, so 123456789 would
        // return as 123456000.
        ASSERT_EQ(xqtime_to_org_fmt(&v, org), 12);
        xqtime back;
        ASSERT_EQ(xqtime_from_org_fmt(org, &back), 12);
        ASSERT_EQ(Str(back), Str(V(y, m, d, h, mi, s, ns / 1000 * 1000, z)));
    }
}

TEST(XqtimeRec, IntervalForms)
{
    const ivym ym = {-3, 7, 0x1234};
    uint8_t buf[24];
    xq_interval_ym_write_to_rec(&ym, buf);
    // Each field is four bytes, low byte first: -3 is FD FF FF FF and 0x1234 is 34 12 00 00.
    const uint8_t want_ym[12] = {0xFD, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0x34, 0x12, 0, 0};
    EXPECT_EQ(memcmp(buf, want_ym, 12), 0);
    ivym ym2 = xq_interval_ym_read_from_rec(buf);
    EXPECT_EQ(memcmp(&ym2, &ym, sizeof ym), 0);

    const ivdt dt = {1, -2, 3, INT32_MIN, 999999, 6 * 256 + 0x96};
    xq_interval_dt_write_to_rec(&dt, buf);
    // Byte 4 is the low byte of the second field, -2. Byte 15 is the high byte of the fourth,
    // INT32_MIN, which is 0x80000000.
    EXPECT_EQ(buf[4], 0xFE);
    EXPECT_EQ(buf[15], 0x80);
    ivdt dt2 = xq_interval_dt_read_from_rec(buf);
    EXPECT_EQ(memcmp(&dt2, &dt, sizeof dt), 0);
}

TEST(XqtimeRec, OrgForm)
{
    const xqtime v = V(2024, 3, 5, 12, 30, 45, 123456789, 480);
    uint8_t org[12];
    ASSERT_EQ(xqtime_to_org_fmt(&v, org), 12);
    // Bytes 7 to 9 hold the microseconds and bytes 10 and 11 the zone, both low byte first.
    EXPECT_EQ(org[7] | (org[8] << 8) | (org[9] << 16), 123456);
    EXPECT_EQ(org[10] | (org[11] << 8), 480);
    xqtime back;
    xqtime_from_org_fmt(org, &back);
    // Despite the name, the result is in nanoseconds: 123456 microseconds come back as 123456000.
    EXPECT_EQ(xqtime_get_msec(&back), 123456000);

    uint8_t built[12];
    // The construct and deconstruct pair works in microseconds while V takes nanoseconds, so
    // 999999 here matches 999999000 in the last check.
    xqtime_org_construct(built, -44, 3, 15, 1, 2, 3, 999999, -779);
    int32_t y, m, d, h, mi, s, us, z;
    xqtime_org_deconstruct(built, &y, &m, &d, &h, &mi, &s, &us, &z);
    EXPECT_EQ(y, -44);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(d, 15);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(mi, 2);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(us, 999999);
    EXPECT_EQ(z, -779);
    xqtime_from_org_fmt(built, &back);
    EXPECT_EQ(Str(back), Str(V(-44, 3, 15, 1, 2, 3, 999999000, -779)));
}

TEST(XqtimeRec, FromLong)
{
    struct Case {
        int32_t mode;
        int which; /* 0 date, 1 datetime, 2 time */
        int64_t n;
        int rc;
        xqtime want;
    };
    const xqtime untouched = V(1, 1, 1);
    // Counts start at 1900-01-01. Dates count days, and 366 gives 1901-01-02 because 1900 has 365
    // days. -116000 lands on 1582-05-18 because the calendar skips ten dates in October 1582.
    // Datetimes count seconds in mode 0 and days in mode 3, where dates and times are refused with
    // -6120. A number beyond 32 bits gives -6102, and one that fits but leaves the calendar gives
    // -6112.
    const Case cases[] = {
        {0, 0, 0, 0, V(1900, 1, 1)},
        {0, 0, -1, 0, V(1899, 12, 31)},
        {0, 0, 366, 0, V(1901, 1, 2)},
        {0, 0, -116000, 0, V(1582, 5, 18)},
        {3, 0, 1, -6120, untouched},
        {0, 0, (int64_t)INT32_MAX + 1, -6102, untouched},
        {0, 0, INT32_MIN, -6112, untouched},
        {0, 1, 1, 0, V(1900, 1, 1, 0, 0, 1)},
        {3, 1, 1, 0, V(1900, 1, 2)},
        {0, 1, -1, 0, V(1899, 12, 31, 23, 59, 59)},
        {0, 1, INT32_MAX, 0, V(1968, 1, 20, 3, 14, 7)},
        {0, 1, (int64_t)INT32_MIN - 1, -6102, untouched},
        {3, 1, INT32_MAX, -6112, untouched},
        {0, 2, 61, 0, V(1900, 1, 1, 0, 1, 1)},
        {3, 2, 61, -6120, untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.which) + "/" +
                     std::to_string(c.n));
        ModeGuard guard(c.mode);
        // Preset to a known value, so the error rows also check that a failed conversion leaves
        // the output alone.
        xqtime out = untouched;
        int rc = c.which == 0   ? date_from_long(nullptr, c.n, &out)
                 : c.which == 1 ? datetime_from_long(nullptr, c.n, &out)
                                : time_from_long(nullptr, c.n, &out);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(Str(out), Str(c.want));
    }
}

}  // namespace
