// The local time to the second, as the demo server keeps SYSDATE: the bounds a
// test puts around a load or a statement that stores it.
#ifndef XQ_TESTS_SUPPORT_LOCAL_NOW_H
#define XQ_TESTS_SUPPORT_LOCAL_NOW_H

#include <time.h>

#include <string>

inline std::string
local_now_text()
{
    const time_t t = time(nullptr);
    struct tm tm;
    localtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

#endif
