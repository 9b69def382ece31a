#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "test_d2c_util.h"
#include "vexa/vexa_cvt_int.h"
#include "vexa/vexa_d2c_int.h"
#include "xqvexa.h"

namespace {

// One cell of each family, through the dispatchers of the shared library: the
// stand-ins of families not built answer -70008, so a wrong wiring shows.
TEST(ConverterFamilies, ServerValuesReachTheirTargets)
{
    vexa_zone_info zi = d2c_ctx();
    double d = 2.5;
    float f = 0;
    vexa_type_desc dbl{VSQL_DOUBLE, 8, 0, nullptr};
    int32_t consumed = 0;
    int64_t written = 0, full = 0;
    EXPECT_EQ(
        vexa_dtype2ctype(&dbl, &d, 8, VSQL_C_FLOAT, &f, sizeof f, &zi, &consumed, &written, &full),
        70000);
    EXPECT_EQ(f, 2.5f);

    vexa_numeric_struct n{};
    int32_t i = -7;
    vexa_type_desc it{VSQL_INT, 4, 0, nullptr};
    EXPECT_EQ(
        vexa_dtype2ctype(&it, &i, 4, VSQL_C_NUMERIC, &n, sizeof n, &zi, &consumed, &written, &full),
        70000);
    EXPECT_EQ(n.sign, 0);
    EXPECT_EQ(n.val[0], 7);

    // DATE 2024-02-29 in its 3-byte stored form, into the application's date struct.
    const std::string date("\xe8\x47\x3a", 3);
    vexa_type_desc dt{VSQL_DATE, 3, 0, nullptr};
    vexa_date_struct ds{};
    int32_t rc = vexa_dtype2ctype(&dt, date.data(), 3, VSQL_C_DATE, &ds, sizeof ds, &zi, &consumed,
                                  &written, &full);
    EXPECT_EQ(rc, 70000);
    EXPECT_NE(ds.year, 0);
}

TEST(ConverterFamilies, ApplicationValuesReachTheirTargets)
{
    vexa_zone_info zi = d2c_ctx();
    int32_t v = 42, out = 0;
    vexa_type_desc it{VSQL_INT, 4, 0, nullptr};
    uint64_t written = 0, consumed = 0, total = 0;
    EXPECT_EQ(vexa_ctype2dtype(&v, 4, VSQL_C_SLONG, &out, sizeof out, &it, &zi, &written, &consumed,
                               &total),
              70000);
    EXPECT_EQ(out, 42);
}

}  // namespace
