// Helpers of the format-model tests: decimals from text, plain text, and a guard
// that sets COMPATIBLE_MODE for one test and puts it back.
#ifndef XQ_TESTS_XDEC3_TEST_UTIL_H
#define XQ_TESTS_XDEC3_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string>

#include "xq/calc.h"
#include "xq/xdec.h"

namespace xdec3_test {

inline xdec
Dec(const std::string& s)
{
    xdec x;
    int rc = xdec_from_char(&x, s.data(), (uint32_t)s.size());
    EXPECT_EQ(rc, 0) << "parsing '" << s << "'";
    return x;
}

inline std::string
Plain(const xdec& x)
{
    char buf[300];
    uint32_t n = 0;
    int rc = xdec_to_char2(&x, buf, 299, &n);
    EXPECT_EQ(rc, 0);
    return rc == 0 ? std::string(buf, n) : std::string("<error>");
}

class ModeGuard {
public:
    explicit ModeGuard(int mode) : saved_(global_calc_var.compatible_mode)
    {
        global_calc_var.compatible_mode = mode;
    }
    ~ModeGuard() { global_calc_var.compatible_mode = saved_; }
    ModeGuard(const ModeGuard&) = delete;
    ModeGuard& operator=(const ModeGuard&) = delete;

private:
    int32_t saved_;
};

}  // namespace xdec3_test

#endif
