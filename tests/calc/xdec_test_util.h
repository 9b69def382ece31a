// Helpers shared by the decimal tests: values from text, storage bytes, plain text
// and a guard that fixes the calculation limits and settings for one test.
#ifndef XQ_TESTS_XDEC_TEST_UTIL_H
#define XQ_TESTS_XDEC_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "xq/calc.h"
#include "xq/xdec.h"

namespace xdec_test {

using Bytes = std::vector<int>;

inline xdec
Parse(const std::string& s)
{
    xdec x;
    int rc = xdec_from_char(&x, s.data(), (uint32_t)s.size());
    EXPECT_EQ(rc, 0) << "parsing '" << s << "'";
    return x;
}

inline Bytes
BytesOf(const xdec& x)
{
    return Bytes(x.value, x.value + x.len);
}

inline xdec
FromBytes(const Bytes& b)
{
    std::vector<uint8_t> raw(b.begin(), b.end());
    xdec x;
    EXPECT_EQ(xdec_move_from_nrec(nullptr, &x, raw.data(), (uint16_t)raw.size()), 0);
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

enum Op { ADD, SUB, MUL, DIV };

inline int
Apply(Op op, const xdec* a, const xdec* b, xdec* out)
{
    switch (op) {
    case ADD:
        return xdec_add(a, b, out);
    case SUB:
        return xdec_sub(a, b, out);
    case MUL:
        return xdec_mul(a, b, out);
    default:
        return xdec_div(a, b, out);
    }
}

// Sets DECIMAL_ENHANCED and DATA_VALIDATE and the limits that follow from them for
// the life of the guard, then puts the previous settings back.
class Settings {
public:
    explicit Settings(int enhanced, int data_validate = 0)
        : saved_var_(global_calc_var), saved_hook_(global_calc_hook)
    {
        global_calc_var.decimal_enhanced = enhanced;
        global_calc_var.data_validate = data_validate;
        xdec_sys_init(nullptr);
    }
    ~Settings()
    {
        global_calc_var = saved_var_;
        global_calc_hook = saved_hook_;
        xdec_sys_init(nullptr);
    }
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

private:
    calc_dll_var saved_var_;
    calc_dll_hook saved_hook_;
};

}  // namespace xdec_test

#endif
