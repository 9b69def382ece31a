// Helpers of the number-conversion tests: decimals from text, plain text, and a
// guard that sets calc settings for one test and puts them back.
#ifndef XQ_TESTS_XDEC2_TEST_UTIL_H
#define XQ_TESTS_XDEC2_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xq/calc.h"
#include "xq/xdec.h"

namespace xdec2_test {

inline xdec
Dec(const std::string& s)
{
    xdec x;
    int rc = xdec_from_char(&x, s.data(), (uint32_t)s.size());
    EXPECT_EQ(rc, 0) << "parsing '" << s << "'";
    return x;
}

// The address of a value that lives to the end of the full expression.
inline const xdec*
P(const xdec& x)
{
    return &x;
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

class CalcSettings {
public:
    CalcSettings() : saved_(global_calc_var) {}
    ~CalcSettings()
    {
        global_calc_var = saved_;
        xdec_sys_init(nullptr);
    }
    CalcSettings(const CalcSettings&) = delete;
    CalcSettings& operator=(const CalcSettings&) = delete;
    calc_dll_var& var() { return global_calc_var; }

private:
    calc_dll_var saved_;
};

}  // namespace xdec2_test

#endif
