// The wall clock as the library and the demo server read it: CLOCK_REALTIME, which
// utl_gettimeofday (and so xqtime_now, SYSDATE and the packed clocks) reads.
// time() reads the kernel's coarse copy of that clock, updated once a tick: read
// after a value was stamped, it can still show the second before, so a bound taken
// with it can fall a second short of the value it bounds. Bounds come from here.
#ifndef XQ_TESTS_SUPPORT_LOCAL_NOW_H
#define XQ_TESTS_SUPPORT_LOCAL_NOW_H

#include <time.h>

#include <string>

// The wall clock's second, as utl_gettimeofday reads it.
inline time_t
wall_now_seconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

// The local date and time of t to the second: "YYYY-MM-DD HH24:MI:SS".
inline std::string
local_text_of(time_t t)
{
    struct tm tm;
    localtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The local time to the second, as the demo server keeps SYSDATE: the bounds a
// test puts around a load or a statement that stores it.
inline std::string
local_now_text()
{
    return local_text_of(wall_now_seconds());
}

#endif
