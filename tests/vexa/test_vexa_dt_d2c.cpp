// Server date-time values, text, numbers and intervals into the application's
// date-time and interval structures, one value at a time and column-wise.
#include <gtest/gtest.h>

#include <math.h>

#include <set>
#include <string>
#include <vector>

#include "test_vexa_dt_util.h"
#include "xq/xdec.h"
#include "xqvexa.h"

namespace {

// Turns text into the value of the given type. Any non-negative return counts as parsed, and a
// failed parse marks the test failed but does not stop it.
xqtime
parse_value(const char* text, int32_t dtype)
{
    xqtime v;
    int32_t prec = 0;
    EXPECT_GE(xqtime_from_char_ex2(vexa_mdl_get_env(), text, static_cast<uint32_t>(strlen(text)),
                                   dtype, &v, &prec),
              0);
    return v;
}

// Builds the packed record a row fetch would hand to the converters. The write reports how many of
// the 16 bytes it used and the vector is cut to that, so size() can be passed as the source
// length; a write that returns 0 or less gives an empty vector.
std::vector<uint8_t>
record(const char* text, int32_t dtype)
{
    xqtime v = parse_value(text, dtype);
    std::vector<uint8_t> rec(16);
    int32_t n = xqtime_write_to_rec4(vexa_mdl_get_env(), &v, dtype, rec.data(), 0, 0);
    EXPECT_GT(n, 0);
    rec.resize(static_cast<size_t>(n > 0 ? n : 0));
    return rec;
}

// Prints all seven fields, so one string comparison checks the whole structure. The fraction is in
// nanoseconds and zero-padded to nine digits: half a second reads .500000000.
std::string
ts_text(const vexa_timestamp_struct& s)
{
    char buf[64];
    snprintf(buf, sizeof(buf), "%04d-%02u-%02u %02u:%02u:%02u.%09u", s.year, s.month, s.day, s.hour,
             s.minute, s.second, s.fraction);
    return buf;
}

TEST(DtD2c, DateTimeValues)
{
    // The session zone is 480 minutes and the database zone 0, so a local-time-zone timestamp must
    // move by 480 - 0 = 480 minutes, that is 8 hours forward.
    vexa_zone_info zi = dt_ctx(480);
    zi.tz2 = 0;
    int32_t cons = 0;
    int64_t w = 0, full = 0;
    vexa_timestamp_struct ts{};
    vexa_type_desc tm{15, 0, 6, nullptr};
    auto t = record("10:11:12.5", 15);
    // A time carries no date, so the date part of the timestamp is filled with 1900-01-01. The
    // call reports 5 source bytes consumed, and 16, the size of the target structure, both as
    // written and as full length.
    ASSERT_EQ(vexa_ddt2ctmsp(t.data(), static_cast<int32_t>(t.size()), &tm, &ts, 16, &zi, &cons, &w,
                             &full),
              70000);
    EXPECT_EQ(ts_text(ts), "1900-01-01 10:11:12.500000000");
    EXPECT_EQ(cons, 5);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(full, 16);

    vexa_type_desc date{14, 0, 0, nullptr};
    auto d = record("2024-05-01", 14);
    // A date record is 3 bytes long; the time fields of the target must come out as zero, not as
    // what the previous call left in ts.
    ASSERT_EQ(vexa_ddt2ctmsp(d.data(), 3, &date, &ts, 16, &zi, &cons, &w, &full), 70000);
    EXPECT_EQ(ts_text(ts), "2024-05-01 00:00:00.000000000");

    // The local-time-zone timestamp is moved by session - database zone.
    vexa_type_desc ltz{16, 0, 0x1000 | 6, nullptr};
    // Same type code and precision as ltz but without the 0x1000 bit. Decoding the same bytes
    // through both descriptors shows that this bit alone decides on the shift: 20:00 becomes 04:00
    // of the next day, or stays 20:00.
    vexa_type_desc plain{16, 0, 6, nullptr};
    auto l = record("2024-05-01 20:00:00.25", 16);
    ASSERT_EQ(vexa_ddt2ctmsp(l.data(), 8, &ltz, &ts, 16, &zi, &cons, &w, &full), 70000);
    EXPECT_EQ(ts_text(ts), "2024-05-02 04:00:00.250000000");
    ASSERT_EQ(vexa_ddt2ctmsp(l.data(), 8, &plain, &ts, 16, &zi, &cons, &w, &full), 70000);
    EXPECT_EQ(ts_text(ts), "2024-05-01 20:00:00.250000000");
    vexa_date_struct ds{};
    // The shift has to come before fields are picked out. Taking the day first would give 1
    // instead of 2, and the time call below would give hour 20 instead of 4.
    ASSERT_EQ(vexa_ddt2cdate(l.data(), 8, &ltz, &ds, 6, &zi, &cons, &w, &full), 70000);
    EXPECT_EQ(ds.day, 2);
    vexa_time_struct ts2{};
    ASSERT_EQ(vexa_ddt2ctm(l.data(), 8, &ltz, &ts2, 6, &zi, &cons, &w, &full), 70000);
    EXPECT_EQ(ts2.hour, 4);

    // The fraction is cut off, not rounded. Rounding .999999 up would carry through to 00:00:00
    // and, for the date target, to 2024-05-02.
    auto e = record("2024-05-01 23:59:59.999999", 16);
    ASSERT_EQ(vexa_ddt2ctm(e.data(), 8, &plain, &ts2, 6, &zi, &cons, &w, &full), 70000);
    EXPECT_EQ(ts2.hour * 10000 + ts2.minute * 100 + ts2.second, 235959);
    ASSERT_EQ(vexa_ddt2cdate(e.data(), 8, &plain, &ds, 6, &zi, &cons, &w, &full), 70000);
    EXPECT_EQ(ds.year * 10000 + ds.month * 100 + ds.day, 20240501);

    // A zone value keeps its stored fields; the offset has no place.
    vexa_type_desc tz{23, 0, 6, nullptr};
    auto z = record("2024-05-01 10:00:00 +05:30", 23);
    // The result is 10:00 as stored: neither the +05:30 of the value nor the 480 minutes of the
    // session is applied to it.
    ASSERT_EQ(vexa_dtstz2ctmsp(z.data(), static_cast<int32_t>(z.size()), &tz, &ts, 16, &zi, &cons,
                               &w, &full),
              70000);
    EXPECT_EQ(ts_text(ts), "2024-05-01 10:00:00.000000000");
    // A short record is refused, nothing written.
    memset(&ts, 0x55, sizeof(ts));
    // A timestamp record needs 8 bytes, so 7 gives -70013. The 0x55 pattern laid over ts
    // beforehand is still there afterwards, which is how the test knows the target was left alone.
    EXPECT_EQ(vexa_ddt2ctmsp(l.data(), 7, &plain, &ts, 16, &zi, &cons, &w, &full), -70013);
    EXPECT_EQ(ts.year, 0x5555);
}

TEST(DtD2c, DateTimeText)
{
    vexa_zone_info zi = dt_ctx();
    int32_t cons = 0;
    int64_t w = 0, full = 0;
    vexa_type_desc chr{2, 50, 0, nullptr};
    vexa_timestamp_struct ts{};
    const char* t1 = "2024-01-31 10:20:30.5";
    // No format is present in the context at this point, so the text is read by the default
    // layout. The consumed count is the full text length.
    ASSERT_EQ(
        vexa_dchr2ctmsp(t1, static_cast<int32_t>(strlen(t1)), &chr, &ts, 16, &zi, &cons, &w, &full),
        70000);
    EXPECT_EQ(ts_text(ts), "2024-01-31 10:20:30.500000000");
    EXPECT_EQ(cons, static_cast<int32_t>(strlen(t1)));
    // put() copies the parsed format into the context while its storage stays with fmt, so fmt has
    // to live for as long as zi is used for conversions.
    DtFmt fmt("HH24.MI", VEXA_DTFMT_TIME);
    ASSERT_TRUE(fmt.ok);
    fmt.put(&zi, VEXA_ZONE_TIME);
    vexa_time_struct tm{};
    // With the format in the time slot, the dot is the expected separator and 10.20 reads as hour
    // 10, minute 20.
    EXPECT_EQ(vexa_dchr2ctm("10.20", 5, &chr, &tm, 6, &zi, &cons, &w, &full), 70000);
    EXPECT_EQ(tm.hour * 100 + tm.minute, 1020);
    // The format in the slot now governs time text, so a text with colons no longer matches and is
    // refused with -70015. The date call below fails with the same code although no date format
    // was set.
    EXPECT_EQ(vexa_dchr2ctm("10:20:30", 8, &chr, &tm, 6, &zi, &cons, &w, &full), -70015);
    vexa_date_struct d{};
    EXPECT_EQ(vexa_dchr2cdate("xyz", 3, &chr, &d, 6, &zi, &cons, &w, &full), -70015);
}

// A block column of fixed cells or string cells, all rows present but those in nulls.
struct Column {
    std::vector<uint8_t> values;
    std::vector<uint8_t> states;
    bdta3_coldata data{};
    bdta3_col col{};
    std::vector<bdta3_colstr> strs;
    std::vector<std::string> texts;

    // Call this once values has its final size: it stores the address of that buffer, and a later
    // resize could move the buffer and leave data.values pointing at the old one. State 1 marks a
    // row as present.
    void finish(size_t rows)
    {
        states.assign(rows, 1);
        data.states = states.data();
        data.values = values.data();
        col.data = &data;
    }
};

// Builds a column of string cells. Each cell holds a length, a count of trailing blanks and a
// pointer, so the characters themselves must stay alive in c.texts while the column is read.
Column
str_column(const std::vector<std::string>& texts)
{
    Column c;
    c.texts = texts;
    c.values.resize(texts.size() * BDTA3_STR_CELL);
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = c.texts[i];
        // Splits the text into its content and its trailing blanks. "5" followed by nine blanks
        // gives len 1 and a blank count of 9. For a text of blanks alone find_last_not_of returns
        // npos, and npos + 1 wraps to 0, so len is 0.
        int32_t len = static_cast<int32_t>(t.find_last_not_of(' ') + 1);
        bdta3_colstr cs{len, static_cast<int32_t>(t.size()) - len, const_cast<char*>(t.data())};
        // Cells lie BDTA3_STR_CELL bytes apart in a byte buffer, so the structure is copied in
        // bytewise rather than through a typed pointer.
        memcpy(c.values.data() + i * BDTA3_STR_CELL, &cs, sizeof(cs));
    }
    c.finish(texts.size());
    return c;
}

// Packs the cells next to each other, sizeof(T) bytes apart. They are copied as raw bytes, so T
// must be trivially copyable, and it has to be the in-memory type the converter expects for that
// column.
template <typename T>
Column
fixed_column(const std::vector<T>& cells)
{
    Column c;
    c.values.resize(cells.size() * sizeof(T));
    memcpy(c.values.data(), cells.data(), c.values.size());
    c.finish(cells.size());
    return c;
}

// Output side of one column-wise call: the arrays for failed rows, indicators, consumed and
// written lengths, and the fill record that tells the converter where they are.
struct RowRun {
    std::vector<uint8_t> flags;
    vexa_row_err_info err{};
    std::vector<int64_t> ind;
    std::vector<int32_t> cons;
    std::vector<int64_t> written;
    vexa_fill_info fill{};

    // Indicators and lengths start at -99, a value no test expects from a conversion, so an entry
    // still at -99 shows that the converter skipped it. elem is the distance in bytes between two
    // target rows.
    RowRun(size_t rows, void* data, int64_t elem)
        : flags(rows, 0), ind(rows, -99), cons(rows, -99), written(rows, -99)
    {
        err.row_failed = flags.data();
        err.row_failed_capacity = rows;
        err.column = 1;
        vexa_set_fill_info(&fill, data, elem, ind.data(), nullptr, nullptr);
    }
};

TEST(DtD2c, DateTimeColumns)
{
    vexa_zone_info zi = dt_ctx(480);
    zi.tz2 = 0;
    // A block column holds xqtime values in memory form, not the packed records that the
    // single-value calls read.
    std::vector<xqtime> cells = {parse_value("2024-05-01 20:00:00", 16)};
    Column c = fixed_column(cells);
    vexa_type_desc ltz{16, 8, 0x1000 | 6, nullptr};
    vexa_date_struct dates[2]{};
    // A distance of 4 bytes is less than the 6 of a date structure, so neighbouring rows would
    // overlap. The call is refused as a whole with -70018, before even the indicator is touched.
    RowRun small(1, dates, 4);
    EXPECT_EQ(vexa_ddate2cdate_ex(&c.col, 0, 1, &ltz, &zi, small.cons.data(), small.written.data(),
                                  &small.fill, &small.err),
              -70018);
    EXPECT_EQ(small.ind[0], -99);
    RowRun r(1, dates, sizeof(vexa_date_struct));
    ASSERT_EQ(vexa_ddate2cdate_ex(&c.col, 0, 1, &ltz, &zi, r.cons.data(), r.written.data(), &r.fill,
                                  &r.err),
              70000);
    // Block fetch shows the same shifted day as a row fetch.
    EXPECT_EQ(dates[0].day, 2);
    EXPECT_EQ(r.cons[0], 8);
    EXPECT_EQ(r.written[0], 6);
    EXPECT_EQ(r.ind[0], 0);  // an indicator apart from the length array

    vexa_timestamp_struct ts[3]{};
    Column t = str_column({"2024-01-31 10:20:30", "nonsense", "2024-02-29      "});
    vexa_type_desc chr{1, 20, 0, nullptr};
    RowRun tr(3, ts, sizeof(vexa_timestamp_struct));
    // The second text cannot be read, yet the call succeeds: a bad row is marked in flags and its
    // indicator stays at -99, while the rows around it are converted.
    ASSERT_EQ(vexa_dchr2ctmsp_ex(&t.col, 0, 3, &chr, &zi, tr.cons.data(), tr.written.data(),
                                 &tr.fill, &tr.err),
              70000);
    EXPECT_EQ(ts_text(ts[0]), "2024-01-31 10:20:30.000000000");
    EXPECT_EQ(tr.flags[1], 1);
    EXPECT_EQ(tr.ind[1], -99);
    // The blanks at the end do not disturb the parse, and a text with a date alone gives midnight.
    EXPECT_EQ(ts_text(ts[2]), "2024-02-29 00:00:00.000000000");
    // Column-wise, the consumed length of these timestamps is 8 for the 19-character and for the
    // blank-padded 16-character text alike. The single-value call in DateTimeText reports the text
    // length instead.
    EXPECT_EQ(tr.cons[0], 8);
    EXPECT_EQ(tr.cons[2], 8);
}

// ------------------------------------------------------------------ intervals

std::string
iv_text(const vexa_interval_struct& v)
{
    char buf[96];
    // Kinds 1, 2 and 7 are the year-month ones and use that arm of the union; the other kinds use
    // the day-second arm. Reading the arm by kind keeps the output meaningful, with "k" for the
    // kind and "s" for the sign ahead of the fields.
    if (v.interval_type == 1 || v.interval_type == 2 || v.interval_type == 7) {
        snprintf(buf, sizeof(buf), "k%d s%d %u %u", v.interval_type, v.interval_sign,
                 v.intval.year_month.year, v.intval.year_month.month);
    } else {
        const vexa_day_second_struct& d = v.intval.day_second;
        snprintf(buf, sizeof(buf), "k%d s%d %u %u %u %u %u", v.interval_type, v.interval_sign,
                 d.day, d.hour, d.minute, d.second, d.fraction);
    }
    return buf;
}

using D2cFn = int32_t (*)(const void*, int32_t, const vexa_type_desc*, void*, int64_t,
                          vexa_zone_info*, int32_t*, int64_t*, int64_t*);

// Runs one single-value converter and returns the result as text. On failure the code is put in
// front of the structure's content, so an expectation such as "-70012 k6 s0 0 0 0 0 0" also checks
// what the failed call left behind.
std::string
call(D2cFn fn, const void* src, int32_t len, int32_t dtype, int32_t scale)
{
    vexa_zone_info zi = dt_ctx();
    vexa_type_desc td{dtype, 0, scale, nullptr};
    vexa_interval_struct out;
    // The structure starts filled with 0x77, so a field the converter does not set shows up as a
    // large number in the text rather than passing as zero.
    memset(&out, 0x77, sizeof(out));
    int32_t cons = 0;
    int64_t w = 0, full = 0;
    int32_t rc = fn(src, len, &td, &out, 28, &zi, &cons, &w, &full);
    if (rc != 70000) {
        return std::to_string(rc) + " " + iv_text(out);
    }
    // On success the whole source must be reported as consumed, and 28, the size of the interval
    // structure, as both written and full length.
    EXPECT_EQ(cons, len);
    EXPECT_EQ(w, 28);
    EXPECT_EQ(full, 28);
    return iv_text(out);
}

// Packs a day-time interval into its 24-byte record. The qualifier sits above the low byte of its
// word, hence the shift by 8; for a negative interval the callers give each non-zero field its own
// minus sign.
std::vector<uint8_t>
dt_rec(int32_t d, int32_t h, int32_t mi, int32_t s, int32_t f, int32_t q)
{
    ivdt v{d, h, mi, s, f, q << 8};
    std::vector<uint8_t> rec(24);
    xq_interval_dt_write_to_rec(&v, rec.data());
    return rec;
}

struct SplitCase {
    D2cFn fn;
    const char* want;
};

TEST(DtD2c, DayTimeSplitting)
{
    // -1 02:03:04.5 DAY TO SECOND into each of the ten targets.
    auto src = dt_rec(-1, -2, -3, -4, -500000, IV_DAY_TO_SECOND);
    // Fields above the target's leading one are folded into it and those below its last one are
    // dropped: 1 day 2 h is 26 h, 26 * 60 + 3 is 1563 min, and 1563 * 60 + 4 is 93784 s. The
    // fraction goes from 500000 microseconds to 500000000 nanoseconds, and the minus moves from
    // the fields into the sign.
    const SplitCase kAll[] = {
        {vexa_divDT2civD, "k3 s1 1 0 0 0 0"},
        {vexa_divDT2civH, "k4 s1 0 26 0 0 0"},
        {vexa_divDT2civMI, "k5 s1 0 0 1563 0 0"},
        {vexa_divDT2civS, "k6 s1 0 0 0 93784 500000000"},
        {vexa_divDT2civDH, "k8 s1 1 2 0 0 0"},
        {vexa_divDT2civDMI, "k9 s1 1 2 3 0 0"},
        {vexa_divDT2civDS, "k10 s1 1 2 3 4 500000000"},
        {vexa_divDT2civHMI, "k11 s1 0 26 3 0 0"},
        {vexa_divDT2civHS, "k12 s1 0 26 3 4 500000000"},
        {vexa_divDT2civMIS, "k13 s1 0 0 1563 4 500000000"},
    };
    for (const SplitCase& c : kAll) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(call(c.fn, src.data(), 24, 21, IV_DAY_TO_SECOND << 8), c.want);
    }
    // These cases carry small fields upward (53 h is 2 days 5 h, 125 s is 2 min 5 s) and check
    // that a value cut down to zero loses its sign: -23 h in days is plus 0. The limit is 2^32
    // seconds: 49710 * 86400 = 4294944000 still fits, while 49711 days give 4295030400 and -70012.
    struct {
        std::vector<uint8_t> rec;
        int32_t q;
        D2cFn fn;
        const char* want;
    } kMore[] = {
        {dt_rec(0, 53, 0, 0, 0, IV_HOUR), IV_HOUR, vexa_divDT2civD, "k3 s0 2 0 0 0 0"},
        {dt_rec(0, 53, 0, 0, 0, IV_HOUR), IV_HOUR, vexa_divDT2civDH, "k8 s0 2 5 0 0 0"},
        {dt_rec(0, 53, 0, 0, 0, IV_HOUR), IV_HOUR, vexa_divDT2civHMI, "k11 s0 0 53 0 0 0"},
        {dt_rec(0, 53, 0, 0, 0, IV_HOUR), IV_HOUR, vexa_divDT2civDS, "k10 s0 2 5 0 0 0"},
        {dt_rec(0, 0, 0, 125, 250000, IV_SECOND), IV_SECOND, vexa_divDT2civH, "k4 s0 0 0 0 0 0"},
        {dt_rec(0, 0, 0, 125, 250000, IV_SECOND), IV_SECOND, vexa_divDT2civMIS,
         "k13 s0 0 0 2 5 250000000"},
        {dt_rec(0, 0, 119, 59, 0, IV_MINUTE_TO_SECOND), IV_MINUTE_TO_SECOND, vexa_divDT2civHS,
         "k12 s0 0 1 59 59 0"},
        {dt_rec(0, 0, 1439, 59, 0, IV_MINUTE_TO_SECOND), IV_MINUTE_TO_SECOND, vexa_divDT2civD,
         "k3 s0 0 0 0 0 0"},
        {dt_rec(0, -23, 0, 0, 0, IV_HOUR), IV_HOUR, vexa_divDT2civD, "k3 s0 0 0 0 0 0"},
        {dt_rec(0, 0, 0, 0, -500000, IV_SECOND), IV_SECOND, vexa_divDT2civMIS,
         "k13 s1 0 0 0 0 500000000"},
        {dt_rec(0, 0, 0, 0, -500000, IV_SECOND), IV_SECOND, vexa_divDT2civMI, "k5 s0 0 0 0 0 0"},
        {dt_rec(2, 5, 0, 0, 0, IV_DAY_TO_HOUR), IV_DAY_TO_HOUR, vexa_divDT2civH,
         "k4 s0 0 53 0 0 0"},
        // Fields outside the qualifier are zeroed before splitting.
        {dt_rec(5, 7, 0, 0, 0, IV_HOUR), IV_HOUR, vexa_divDT2civH, "k4 s0 0 7 0 0 0"},
        // A year-month qualifier gives a zero interval.
        {dt_rec(1, 2, 3, 4, 5, IV_YEAR), IV_YEAR, vexa_divDT2civDS, "k10 s0 0 0 0 0 0"},
        // A leading field of 2^32 seconds or more cannot be held.
        {dt_rec(49711, 0, 0, 0, 0, IV_DAY), IV_DAY, vexa_divDT2civS, "-70012 k6 s0 0 0 0 0 0"},
        {dt_rec(49710, 0, 0, 0, 0, IV_DAY), IV_DAY, vexa_divDT2civS, "k6 s0 0 0 0 4294944000 0"},
    };
    for (const auto& c : kMore) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(call(c.fn, c.rec.data(), 24, 21, c.q << 8), c.want);
    }
    // The splitting routine alone writes kind, fields and sign only.
    ivdt v{-1, -2, -3, -4, -500000, 0};
    vexa_interval_struct iv{};
    // The qualifier goes in here as a plain code, not shifted by 8 as in a type descriptor, and
    // the one inside v is left at 0. iv is zeroed first because the routine does not clear it.
    vexa_divDT2civHS_low(&v, &iv, IV_DAY_TO_SECOND);
    EXPECT_EQ(iv_text(iv), "k12 s1 0 26 3 4 500000000");
}

// Makes the packed decimal record of a number. Its length depends on the value, so the vector is
// cut from 21 bytes to what was written, and call() can then expect the source to be consumed in
// full.
std::vector<uint8_t>
dec_rec(const char* text)
{
    xdec x;
    EXPECT_EQ(xdec_from_char(&x, text, static_cast<uint32_t>(strlen(text))), 0);
    std::vector<uint8_t> rec(21);
    uint16_t n = 0;
    EXPECT_EQ(xdec_move_to_nrec_fld(vexa_mdl_get_env(), rec.data(), &x, 38, 1, &n), 0);
    rec.resize(n);
    return rec;
}

TEST(DtD2c, NumbersIntoIntervals)
{
    int32_t m5 = -5, zero = 0, imin = INT32_MIN;
    int64_t b = -86400, big = (int64_t{1} << 32) + 5;
    double d59 = 5.9, dm05 = -0.5, dmz = -0.0, dnan = NAN, d1e20 = 1e20;
    float f15 = 1.5f;
    int8_t t = -7;
    EXPECT_EQ(call(vexa_dint2civMI, &m5, 4, 7, 0), "k5 s1 0 0 5 0 0");
    EXPECT_EQ(call(vexa_dint2civMI, &zero, 4, 7, 0), "k5 s0 0 0 0 0 0");
    // The magnitude of INT32_MIN is 2147483648, one more than an int32_t can hold but within the
    // unsigned field, so the value has to be widened or made unsigned before its sign is dropped.
    EXPECT_EQ(call(vexa_dint2civY, &imin, 4, 7, 0), "k1 s1 2147483648 0");
    EXPECT_EQ(call(vexa_dtint2civD, &t, 1, 5, 0), "k3 s1 7 0 0 0 0");
    EXPECT_EQ(call(vexa_dbint2civS, &b, 8, 8, 0), "k6 s1 0 0 0 86400 0");
    // 2^32 + 5 must be refused. Cutting it to 32 bits would quietly give 5.
    EXPECT_EQ(call(vexa_dbint2civY, &big, 8, 8, 0), "-70012 k1 s0 0 0");
    EXPECT_EQ(call(vexa_dbint2civH, &big, 8, 8, 0), "-70012 k4 s0 0 0 0 0 0");
    // Doubles are cut toward zero, so 5.9 gives 5. The sign comes from the source value: -0.5
    // gives 0 with sign 1, unlike a split interval, whose sign goes when the fields become zero.
    // Negative zero counts as not negative.
    EXPECT_EQ(call(vexa_ddoub2civD, &d59, 8, 11, 0), "k3 s0 5 0 0 0 0");
    EXPECT_EQ(call(vexa_ddoub2civD, &dm05, 8, 11, 0), "k3 s1 0 0 0 0 0");
    EXPECT_EQ(call(vexa_ddoub2civD, &dmz, 8, 11, 0), "k3 s0 0 0 0 0 0");
    // NaN depends on the target: days take it as a zero interval with success, while months refuse
    // it below with -70012.
    EXPECT_EQ(call(vexa_ddoub2civD, &dnan, 8, 11, 0), "k3 s0 0 0 0 0 0");
    EXPECT_EQ(call(vexa_ddoub2civM, &dm05, 8, 11, 0), "k2 s1 0 0");
    EXPECT_EQ(call(vexa_ddoub2civM, &d1e20, 8, 11, 0), "-70012 k2 s0 0 0");
    EXPECT_EQ(call(vexa_ddoub2civM, &dnan, 8, 11, 0), "-70012 k2 s0 0 0");
    EXPECT_EQ(call(vexa_dfloat2civS, &f15, 4, 10, 0), "k6 s0 0 0 0 1 0");
    auto p25 = dec_rec("2.5"), m25 = dec_rec("-2.5"), huge = dec_rec("2147483648");
    // Decimals are rounded where doubles are cut: 2.5 gives 3 and -2.5 gives 3 with sign 1.
    EXPECT_EQ(call(vexa_ddec2civH, p25.data(), static_cast<int32_t>(p25.size()), 9, 0),
              "k4 s0 0 3 0 0 0");
    EXPECT_EQ(call(vexa_ddec2civY, m25.data(), static_cast<int32_t>(m25.size()), 9, 0),
              "k1 s1 3 0");
    // 2147483648 is one above the largest int32_t, and the decimal path reports it as -70013, not
    // as the -70012 that integers and doubles give for a value too large.
    EXPECT_EQ(call(vexa_ddec2civH, huge.data(), static_cast<int32_t>(huge.size()), 9, 0),
              "-70013 k4 s0 0 0 0 0 0");
}

// Packs a year-month interval into its 12-byte record, with the qualifier shifted by 8 as in
// dt_rec.
std::vector<uint8_t>
ym_rec(int32_t y, int32_t m, int32_t q)
{
    ivym v{y, m, q << 8};
    std::vector<uint8_t> rec(12);
    xq_interval_ym_write_to_rec(&v, rec.data());
    return rec;
}

TEST(DtD2c, YearMonth)
{
    auto ym = ym_rec(-1, -6, IV_YEAR_TO_MONTH);
    const int32_t q = IV_YEAR_TO_MONTH << 8;
    // Years alone drop the 6 months, months alone fold the year in (1 * 12 + 6 = 18), and the pair
    // keeps both. In the other direction, 30 months below become 2 years, or 2 years 6 months.
    EXPECT_EQ(call(vexa_divYM2civY, ym.data(), 12, 20, q), "k1 s1 1 0");
    EXPECT_EQ(call(vexa_divYM2civM, ym.data(), 12, 20, q), "k2 s1 0 18");
    EXPECT_EQ(call(vexa_divYM2civYM, ym.data(), 12, 20, q), "k7 s1 1 6");
    auto m30 = ym_rec(0, 30, IV_MONTH);
    EXPECT_EQ(call(vexa_divYM2civY, m30.data(), 12, 20, IV_MONTH << 8), "k1 s0 2 0");
    EXPECT_EQ(call(vexa_divYM2civYM, m30.data(), 12, 20, IV_MONTH << 8), "k7 s0 2 6");
    // 400000000 years are 4800000000 months, above the 4294967295 an unsigned 32-bit field can
    // hold, hence -70012. With 11 of the 12 bytes the length is refused first, with -70013.
    auto y = ym_rec(400000000, 0, IV_YEAR);
    EXPECT_EQ(call(vexa_divYM2civM, y.data(), 12, 20, IV_YEAR << 8), "-70012 k2 s0 0 0");
    EXPECT_EQ(call(vexa_divYM2civM, y.data(), 11, 20, IV_YEAR << 8), "-70013 k2 s0 0 0");
    // A day-time qualifier on a year-month value leaves the cleared structure.
    EXPECT_EQ(call(vexa_divYM2civYM, y.data(), 12, 20, IV_DAY << 8), "k7 s0 0 0");
}

TEST(DtD2c, TextIntoIntervals)
{
    auto go = [](D2cFn fn, const std::string& t) {
        return call(fn, t.data(), static_cast<int32_t>(t.size()), 2, 0);
    };
    // The sign is read from the text, not from the leading number: "-0-6" has year 0 and is still
    // negative.
    EXPECT_EQ(go(vexa_dchr2civYM, "-0-6"), "k7 s1 0 6");
    EXPECT_EQ(go(vexa_dchr2civY, "-12"), "k1 s1 12 0");
    // A full literal brings its own qualifier, and its value is then folded into the target: 2 *
    // 12 + 3 = 27 months.
    EXPECT_EQ(go(vexa_dchr2civM, "INTERVAL '2-3' YEAR TO MONTH"), "k2 s0 0 27");
    EXPECT_EQ(go(vexa_dchr2civYM, "abc"), "-70008 k7 s0 0 0");
    EXPECT_EQ(go(vexa_dchr2civDH, "-1 2"), "k8 s1 1 2 0 0 0");
    EXPECT_EQ(go(vexa_dchr2civDH, "-1 0"), "k8 s1 1 0 0 0 0");
    EXPECT_EQ(go(vexa_dchr2civDS, "1 02:03:04.5"), "k10 s0 1 2 3 4 500000000");
    EXPECT_EQ(go(vexa_dchr2civMI, "INTERVAL '90' MINUTE"), "k5 s0 0 0 90 0 0");
    EXPECT_EQ(go(vexa_dchr2civD, "abc"), "-70008 k3 s0 0 0 0 0 0");
    // The work buffer bounds the text.
    std::string huge(32768, '1');
    // 32768 digits are too long for the buffer. The text is refused with -70008, the same code as
    // unreadable text, and the structure is cleared with its kind set.
    EXPECT_EQ(go(vexa_dchr2civD, huge), "-70008 k3 s0 0 0 0 0 0");
    EXPECT_EQ(go(vexa_dchr2civY, huge), "-70008 k1 s0 0 0");
    EXPECT_EQ(call(vexa_dchr2civD, "", 0, 2, 0), "k3 s0 0 0 0 0 0");
}

TEST(DtD2c, IntervalColumns)
{
    vexa_zone_info zi = dt_ctx();
    vexa_interval_struct out[3];
    Column t = str_column({"5         ", "abc", "7"});
    vexa_type_desc chr{1, 10, 0, nullptr};
    RowRun r(3, out, sizeof(vexa_interval_struct));
    ASSERT_EQ(vexa_dchr2civD_ex(&t.col, 0, 3, &chr, &zi, r.cons.data(), r.written.data(), &r.fill,
                                &r.err),
              70000);
    EXPECT_EQ(iv_text(out[0]), "k3 s0 5 0 0 0 0");
    // Intervals count the whole cell as consumed, here 1 character and 9 blanks. Column-wise
    // timestamps report 8 whatever the text length.
    EXPECT_EQ(r.cons[0], 10);
    EXPECT_EQ(r.written[0], 28);
    EXPECT_EQ(r.ind[0], 0);
    EXPECT_EQ(r.flags[1], 1);
    EXPECT_EQ(r.ind[1], -99);
    EXPECT_EQ(r.cons[1], -99);
    // The failed row has no indicator or length, yet its structure was cleared and given its kind.
    // An application has to look at the row's failure mark, since the content alone looks like a
    // zero interval.
    EXPECT_EQ(iv_text(out[1]), "k3 s0 0 0 0 0 0");
    EXPECT_EQ(iv_text(out[2]), "k3 s0 7 0 0 0 0");

    Column f = fixed_column(std::vector<float>{1.5f, -2.5f});
    vexa_type_desc real{10, 0, 0, nullptr};
    RowRun rf(2, out, sizeof(vexa_interval_struct));
    ASSERT_EQ(vexa_dfloat2civS_ex(&f.col, 0, 2, &real, &zi, rf.cons.data(), rf.written.data(),
                                  &rf.fill, &rf.err),
              70000);
    // Floats are cut toward zero column-wise too: -2.5 gives 2 seconds with sign 1 and no
    // fraction.
    EXPECT_EQ(iv_text(out[1]), "k6 s1 0 0 0 2 0");
    EXPECT_EQ(rf.cons[0], 4);

    xdec x;
    ASSERT_EQ(xdec_from_char(&x, "-7", 2), 0);
    Column d = fixed_column(std::vector<xdec>{x});
    vexa_type_desc dec{9, 0, 0, nullptr};
    RowRun rd(1, out, sizeof(vexa_interval_struct));
    ASSERT_EQ(vexa_ddec2civS_ex(&d.col, 0, 1, &dec, &zi, rd.cons.data(), rd.written.data(),
                                &rd.fill, &rd.err),
              70000);
    EXPECT_EQ(iv_text(out[0]), "k6 s1 0 0 0 7 0");
    // The column holds xdec values in memory form, for which 30 bytes are reported, in contrast to
    // the variable length of the packed record in the single-value call.
    EXPECT_EQ(rd.cons[0], 30);

    // Column-wise splitting takes the block value as it is: a negative field
    // outside the qualifier still sets the sign.
    std::vector<ivdt> cells = {{-1, 5, 0, 0, 0, 0}};
    Column iv = fixed_column(cells);
    vexa_type_desc ivt{21, 0, IV_HOUR << 8, nullptr};
    RowRun ri(1, out, sizeof(vexa_interval_struct));
    ASSERT_EQ(vexa_divDT2civH_ex(&iv.col, 0, 1, &ivt, &zi, ri.cons.data(), ri.written.data(),
                                 &ri.fill, &ri.err),
              70000);
    // The day of -1 lies outside the HOUR qualifier: it adds nothing to the 5 hours but makes the
    // result negative. The single-value path zeroes such a field first, so there it would have no
    // effect on the sign.
    EXPECT_EQ(iv_text(out[0]), "k4 s1 0 5 0 0 0");
    EXPECT_EQ(ri.cons[0], 24);

    // Rows closer than a structure apart are refused before anything is written.
    RowRun tight(3, out, 8);
    EXPECT_EQ(vexa_dchr2civD_ex(&t.col, 0, 3, &chr, &zi, tight.cons.data(), tight.written.data(),
                                &tight.fill, &tight.err),
              -70018);
    EXPECT_EQ(tight.ind[0], -99);
}

}  // namespace

namespace {

// One entry of a conversion table: the server type, the C type and the converter. The function is
// held as a plain address because this list is compared and counted, not called.
struct Cell {
    int32_t row, c_type;
    const void* fn;
};

// The comma is part of the macro, so the cell list, which applies it to one entry after another,
// expands directly into an array initializer.
#define DT_CELL(r, c, f) Cell{r, c, reinterpret_cast<const void*>(&f)},
const Cell kSingle[] = {VEXA_DT_D2C_CELLS(DT_CELL)};
const Cell kColumn[] = {VEXA_DT_D2C_EX_CELLS(DT_CELL)};
#undef DT_CELL

// Each cell once; the day-time targets fill 78 single and 68 column-wise cells.
TEST(DtD2c, CellLists)
{
    auto check = [](const Cell* cells, size_t n, int32_t day_time) {
        std::set<std::pair<int32_t, int32_t>> seen;
        int32_t dt = 0;
        for (size_t i = 0; i < n; ++i) {
            // insert() reports false in second when the pair is already there, so a server type
            // and C type listed twice fails with the pair printed.
            EXPECT_TRUE(seen.insert({cells[i].row, cells[i].c_type}).second)
                << cells[i].row << " " << cells[i].c_type;
            EXPECT_NE(cells[i].fn, nullptr);
            int32_t c = cells[i].c_type;
            // C types 19 to 22 and 24 to 29 are the ten day-time targets; 23 lies between them and
            // is left out. The condition is a bool and adds 0 or 1 to the count.
            dt += (c >= 19 && c <= 22) || (c >= 24 && c <= 29);
        }
        EXPECT_EQ(dt, day_time);
    };
    check(kSingle, sizeof(kSingle) / sizeof(kSingle[0]), 78);
    check(kColumn, sizeof(kColumn) / sizeof(kColumn[0]), 68);
}

}  // namespace

namespace {

using SingleFn = int32_t (*)(const void*, int32_t, const vexa_type_desc*, void*, int64_t,
                             vexa_zone_info*, int32_t*, int64_t*, int64_t*);

// Same cell as above, but with the typed function pointer kept so that the sweep can call it. The
// initializer also makes the compiler check each listed function against SingleFn.
struct SingleCell {
    int32_t row, c_type;
    SingleFn fn;
};

#define DT_SINGLE(r, c, f) SingleCell{r, c, f},
const SingleCell kSingleFns[] = {VEXA_DT_D2C_CELLS(DT_SINGLE)};
#undef DT_SINGLE

// Size in bytes of the structure behind a C type: 6 for types 13 and 14, 16 for 15 and 28 for the
// rest. The sweep uses it to find the first byte that must stay untouched.
int32_t
c_size(int32_t c_type)
{
    return c_type == 13 || c_type == 14 ? 6 : c_type == 15 ? 16 : 28;
}

// Every single-value cell with short, long and patterned sources and odd
// qualifiers: a code of the family, and nothing past the structure.
TEST(DtD2c, OddInputsSweep)
{
    std::vector<uint8_t> src(65536);
    for (size_t i = 0; i < src.size(); ++i) {
        // The pattern is 27 characters long and repeats through the buffer. Read as text it mixes
        // digits, separators and keywords; read as a binary record it gives arbitrary field
        // values.
        src[i] = static_cast<uint8_t>("0123456789 -:.'INTERVAL DAY"[i % 27]);
    }
    // The lengths go from empty through sizes around the fixed records to both sides of 32768, the
    // text length that TextIntoIntervals shows being refused. The largest equals the buffer, so no
    // call is given more than src holds.
    const int32_t kLens[] = {0, 1, 3, 7, 12, 24, 100, 32767, 32768, 65536};
    const int32_t kScales[] = {0,      0x1000 | 6, IV_DAY_TO_SECOND << 8, IV_YEAR_TO_MONTH << 8,
                               0xff00, -1};
    for (const SingleCell& c : kSingleFns) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.c_type);
        int32_t dtype = c.row;
        for (int32_t scale : kScales) {
            vexa_type_desc td{dtype, 0, scale, nullptr};
            for (int32_t len : kLens) {
                // The target is 48 bytes of 0xEE and the converter is told it may use all 48, so
                // the guard byte tests that it stops at its own structure, not that it obeys the
                // capacity.
                std::vector<uint8_t> dst(48, 0xEE);
                vexa_zone_info zi = dt_ctx();
                int32_t cons = 0;
                int64_t w = 0, full = 0;
                int32_t rc = c.fn(src.data(), len, &td, dst.data(), 48, &zi, &cons, &w, &full);
                // Success or one of the family's codes from -70118 to -70000 will do: the sweep
                // asks for a controlled outcome, not for a particular one per input.
                EXPECT_TRUE(rc == 70000 || (rc <= -70000 && rc > -70119)) << rc << " " << len;
                EXPECT_EQ(dst[static_cast<size_t>(c_size(c.c_type))], 0xEE);
            }
        }
    }
}

}  // namespace
