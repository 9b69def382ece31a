/* Small helpers shared by the date-time tests. */
#ifndef XQ_TESTS_XQTIME_TEST_UTIL_H
#define XQ_TESTS_XQTIME_TEST_UTIL_H

#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "xq/calc.h"
#include "xq/xqtime.h"

namespace xqt_test {

// Packs the fields into an xqtime with xqtime_encode_low. Omitted time fields are zero and an
// omitted zone is XQTIME_NO_ZONE, so V(5, 3, 5) is midnight in year 5 without a zone. F() unpacks
// such a value again and Str() prints it for comparisons.
inline xqtime
V(int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0, int32_t ns = 0,
  int32_t tz = XQTIME_NO_ZONE)
{
    xqtime v;
    xqtime_encode_low(&v, y, m, d, h, mi, s, ns, tz);
    return v;
}

struct Fields {
    int32_t y, m, d, h, mi, s, ns, tz;
    // Compares member by member, zone included.
    bool operator==(const Fields&) const = default;
};

inline Fields
F(const xqtime& v)
{
    Fields f;
    xqtime_decode(&v, &f.y, &f.m, &f.d, &f.h, &f.mi, &f.s, &f.ns, &f.tz);
    return f;
}

inline std::string
Str(const xqtime& v)
{
    // An unzoned value prints as tz=1000.
    Fields f = F(v);
    char buf[96];
    snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d.%09d tz=%d", f.y, f.m, f.d, f.h, f.mi,
             f.s, f.ns, f.tz);
    return buf;
}

/* Sets the process compatibility mode for a scope. */
class ModeGuard {
public:
    // The old mode is saved in the initialiser, before the body overwrites the global.
    explicit ModeGuard(int32_t mode) : old_(global_calc_var.compatible_mode)
    {
        global_calc_var.compatible_mode = mode;
    }
    ~ModeGuard() { global_calc_var.compatible_mode = old_; }
    // A copy would restore the mode twice.
    ModeGuard(const ModeGuard&) = delete;
    ModeGuard& operator=(const ModeGuard&) = delete;

private:
    int32_t old_;
};

/* Sets TZ for a scope and restores it. */
class TzGuard {
public:
    explicit TzGuard(const char* tz)
    {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (had_) {
            // Copied because the pointer from getenv may not survive the setenv below.
            old_ = old;
        }
        setenv("TZ", tz, 1);
        // The C library rereads TZ here.
        tzset();
    }
    ~TzGuard()
    {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            // An unset TZ differs from an empty one.
            unsetenv("TZ");
        }
        tzset();
    }
    TzGuard(const TzGuard&) = delete;
    TzGuard& operator=(const TzGuard&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace xqt_test

#endif
