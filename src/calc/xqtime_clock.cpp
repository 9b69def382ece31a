/* The clock: the current local date-time, zoned forms, Unix times, and the
 * process-wide current-time cache refreshed by a host's clock thread. */
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/os.h"
#include "xq/utl.h"
#include "xqtime_priv.h"

namespace {

[[noreturn]] void
clock_halt(void)
{
    xq_sys_halt("Invalid local time", -1);
}

/* Clock reads that cannot report a failure stop the process. */
void
read_clock_or_halt(int64_t* seconds, int64_t* microseconds)
{
    if (xqtime_read_clock(seconds, microseconds) != 0) {
        clock_halt();
    }
}

// struct tm counts years from 1900 and months from 0, so 124 and 0 are encoded as 2024 and
// January.
xqtime
now_from_fields(int32_t mode, const struct tm& t, uint32_t nanos, int32_t zone)
{
    xqtime v = {};
    xqtime_encode_by_comp_mode(mode, &v, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                               t.tm_min, t.tm_sec, (int32_t)nanos, zone);
    return v;
}

/* Floor division of a by b (b > 0). */
inline int64_t
floor_div(int64_t a, int64_t b)
{
    // C++ division truncates toward zero, so a negative inexact quotient must go down by one: -1 /
    // 60 gives 0, and the function returns -1.
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

/* The cached value is read and written a byte at a time through relaxed atomics;
 * the interlocked sequence words around the copy order them. */
void
cache_store(const xqtime& v)
{
    for (int i = 0; i < XQTIME_SIZE; i++) {
        __atomic_store_n(&global_current_xqtime.b[i], v.b[i], __ATOMIC_RELAXED);
    }
}

xqtime
cache_load(void)
{
    xqtime v;
    for (int i = 0; i < XQTIME_SIZE; i++) {
        v.b[i] = __atomic_load_n(&global_current_xqtime.b[i], __ATOMIC_RELAXED);
    }
    return v;
}

}  // namespace

extern "C" {

xqtime global_current_xqtime = {};
// Incremented before the cache is written, while the end word is incremented after it. Unequal
// words mean that a store overlapped the read and the copy must be taken again.
volatile int32_t global_cur_xqtime_start_word = 0;
volatile int32_t global_cur_xqtime_end_word = 0;
char global_cur_dt_str[32] = {};
uint32_t global_cur_tick_count = 0;
int64_t global_cur_local_time = 0;

// Returns an error instead of halting and then leaves both outputs unset; a time before 1970
// counts as a failure too.
int
xqtime_read_clock(int64_t* seconds, int64_t* microseconds)
{
    struct timeval tv;
    if (utl_gettimeofday(&tv, nullptr) != 0 || tv.tv_sec < 0) {
        return XQTIME_ERR_INVALID_DT;
    }
    *seconds = tv.tv_sec;
    *microseconds = tv.tv_usec;
    return 0;
}

// Cuts, never rounds, to the given number of decimals and returns nanoseconds. With precision 3,
// 123456 is divided by 1000 and multiplied back to 123000, giving 123000000.
uint32_t
xqtime_get_prec_nanosec2(int32_t precision, uint32_t microseconds)
{
    static const uint32_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    // The cast turns a negative precision into a large number, so it skips the table just as 6 and
    // above do, and all microseconds are kept.
    if ((uint32_t)precision < 6) {
        uint32_t d = kPow10[6 - precision];
        microseconds = microseconds / d * d;
    }
    return microseconds * 1000u;
}

uint32_t
xqtime_get_prec_nanosec1(int32_t precision, uint32_t milliseconds)
{
    static const uint32_t kPow10[] = {1, 10, 100, 1000};
    if ((uint32_t)precision < 3) {
        uint32_t d = kPow10[3 - precision];
        milliseconds = milliseconds / d * d;
    }
    return milliseconds * 1000000u;
}

xqtime
xqtime_now_by_comp_mode(int32_t mode, int32_t precision)
{
    int64_t sec, usec;
    read_clock_or_halt(&sec, &usec);
    time_t t = (time_t)sec;
    struct tm tmv;
    if (localtime_r(&t, &tmv) == nullptr) {
        clock_halt();
    }
    uint32_t nanos = precision == 0 ? 0 : xqtime_get_prec_nanosec2(precision, (uint32_t)usec);
    return now_from_fields(mode, tmv, nanos, XQTIME_NO_ZONE);
}

xqtime
xqtime_now(xqenv* env, int32_t precision)
{
    return xqtime_now_by_comp_mode(xqt_mode(env), precision);
}

xqtime
xqtime_now_os_tz(xqenv* env, int32_t precision)
{
    int32_t zone = utl_get_local_tz();
    xqtime v = xqtime_now(env, precision);
    // xqtime_now encodes its value without a zone, so the offset has to be attached afterwards.
    xqtime_set_tz(&v, zone);
    return v;
}

xqtime
xqtime_now_ltz(xqenv* env, int32_t precision, int16_t zone)
{
    if (precision < 0) {
        precision = 0;
    } else if (precision > 9) {
        precision = 9;
    }
    int64_t sec, usec;
    read_clock_or_halt(&sec, &usec);
    // Shifting the Unix time by the zone's minutes and breaking it down as UTC yields the wall
    // clock of that zone: zone 330 adds 19800 seconds. localtime_r would add the host's own offset
    // on top.
    time_t t = (time_t)(sec + (int64_t)zone * 60);
    struct tm tmv;
    if (gmtime_r(&t, &tmv) == nullptr) {
        clock_halt();
    }
    uint32_t nanos = precision == 0 ? 0 : xqtime_get_prec_nanosec2(precision, (uint32_t)usec);
    return now_from_fields(xqt_mode(env), tmv, nanos, zone);
}

xqtime
xqtime_from_unix_time_2(xqenv* env, int64_t seconds, int64_t microseconds, int32_t precision)
{
    xqtime v = {};
    time_t t = (time_t)seconds;
    struct tm tmv;
    // Unlike the builders that read the clock, a time that cannot be converted gives the all-zero
    // value rather than a halt.
    if (localtime_r(&t, &tmv) == nullptr) {
        return v;
    }
    uint32_t nanos =
        precision == 0 ? 0 : xqtime_get_prec_nanosec2(precision, (uint32_t)microseconds);
    return now_from_fields(xqt_mode(env), tmv, nanos, XQTIME_NO_ZONE);
}

int64_t
xq_local_time(void)
{
    time_t t = time(nullptr);
    if (t < 0) {
        clock_halt();
    }
    return (int64_t)t;
}

int
xqtime_fast_second_to_date(int64_t seconds, struct tm* out, int32_t zone)
{
    /* The whole zone offset is applied, minutes included (+05:30 adds 5 h 30 min),
     * and the divisions floor so that a zone west of UTC near a day start still
     * gives fields in range. */
    int64_t t = seconds + (int64_t)zone * 60;
    // With t = -1, total_min is -1 and the second is -1 + 60 = 59; hours and days borrow the same
    // way, giving 23:59:59 of the day before.
    int64_t total_min = floor_div(t, 60);
    out->tm_sec = (int)(t - total_min * 60);
    int64_t h = floor_div(total_min, 60);
    out->tm_min = (int)(total_min - h * 60);
    int64_t days = floor_div(h, 24);
    out->tm_hour = (int)(h - days * 24);
    // The year arithmetic runs on years that begin on 1 March, which puts the leap day last. Day 0
    // leads to b = 67, c = 69, a = 306 and m = 10, hence 1 January with tm_year 70, that is 1970.
    int64_t a = days + 2472632;
    int64_t b = (4 * a + 3) / 146097;
    a -= 146097 * b / 4;
    int64_t c = (4 * a + 3) / 1461;
    a -= 1461 * c / 4;
    int64_t m = (5 * a + 2) / 153;
    out->tm_mday = (int)(a - (153 * m + 2) / 5 + 1);
    out->tm_mon = (int)(m + 2 - 12 * (m / 10));
    out->tm_year = (int)(100 * b + c + (5 * a + 2) / 1530 - 6700);
    return 0;
}

/* ---- Current-time cache ---- */

xqtime
xq_set_current_time(xqenv* env, int64_t local_time)
{
    os_interlock_inc(&global_cur_xqtime_start_word);
    xqtime v = xqtime_now(env, 0);
    cache_store(v);
    os_interlock_inc(&global_cur_xqtime_end_word);
    /* The text is outside the sequence words: readers take it without a check. */
    char text[XQTIME_TEXT_MAX];
    text[0] = '\0';
    xqtime_to_char(env, &v, XQ_TYPE_DATETIME, -1, text);
    size_t n = strnlen(text, sizeof global_cur_dt_str - 1);
    memcpy(global_cur_dt_str, text, n);
    global_cur_dt_str[n] = '\0';
    __atomic_store_n(&global_cur_tick_count, (uint32_t)xq_get_tick_count(), __ATOMIC_RELAXED);
    __atomic_store_n(&global_cur_local_time, local_time, __ATOMIC_RELAXED);
    return v;
}

xqtime
xq_get_current_time_with_check(void)
{
    xqtime v;
    int32_t e, s;
    do {
        // The end word is read before the copy and the start word after it, the reverse of the
        // writer's order. A store that begins during the copy raises the start word beyond the e
        // already read, so the loop runs again.
        e = os_interlock_read(&global_cur_xqtime_end_word);
        v = cache_load();
        s = os_interlock_read(&global_cur_xqtime_start_word);
    } while (e != s);
    return v;
}

// Hands out the live cache itself, so the content changes under the pointer at each
// xq_set_current_time; a caller that needs one consistent value takes the checked copy instead.
const xqtime*
xq_get_current_time(void)
{
    return &global_current_xqtime;
}

int64_t
xq_get_current_local_time(void)
{
    return __atomic_load_n(&global_cur_local_time, __ATOMIC_RELAXED);
}
}
