// Library-wide attributes: taken through the environment call with a null
// environment while no environment exists, refused without a record otherwise.
#include <gtest/gtest.h>

#include <stdint.h>

#include "vexa/vexa_handle.h"
#include "vexa/vexa_attr_int.h"
#include "xqvexa.h"

namespace {

void*
iv(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

struct GlobalCase {
    int32_t id;
    intptr_t value;
    int32_t rc;
};

// Accepted values and the first refused value beyond each end of a range.
const GlobalCase kGlobalCases[] = {
    {VSQL_ATTR_LOCAL_CODE, 11, 0},
    {VSQL_ATTR_LOCAL_CODE, 12, -1},
    {VSQL_ATTR_LOCAL_CODE, 13, -1},
    {VSQL_ATTR_LOCAL_CODE, 0, -1},
    {VSQL_ATTR_LANG_ID, 2, 0},
    {VSQL_ATTR_LANG_ID, 3, -1},
    {VSQL_ATTR_CONNECTION_POOLING, 2, -1},
    {VSQL_ATTR_TIME_ZONE, -779, 0},
    {VSQL_ATTR_TIME_ZONE, -780, -1},
    {VSQL_ATTR_TIME_ZONE, 841, -1},
    {VSQL_ATTR_CON_CACHE_SZ, 0, -1},
    {VSQL_ATTR_DEC2DOUB_CNVT, 1, 0},
    {VSQL_ATTR_CHAR_CHECK, 2, -1},
    {VSQL_ATTR_CHAR_TRUNC, 0, 0},
    {VSQL_ATTR_FNUM2CHAR_MODE, -1, -1},
    {VSQL_ATTR_ENV_FLAG, 0, -1},
    {12354, 1, -1},
};

TEST(AttrLibrary, OpenUntilTheFirstEnvironment)
{
    vexa_init();
    for (const GlobalCase& c : kGlobalCases) {
        SCOPED_TRACE(testing::Message() << c.id << " = " << c.value);
        EXPECT_EQ(vexa_set_env_attr(nullptr, c.id, iv(c.value), 0), c.rc);
    }
    EXPECT_EQ(vexa_mdl_get_local_coding(), 11u);
    EXPECT_EQ(vexa_mdl_get_langid(), 2u);
    EXPECT_EQ(vexa_mdl_get_dec2doub(), 1);

    ASSERT_EQ(vexa_set_env_attr(nullptr, VSQL_ATTR_TIME_ZONE, iv(840), 0), 0);
    EXPECT_EQ(vexa_mdl_get_tz(), 840);

    // A new environment starts from the library's code page and language.
    vhenv env = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env), 0);
    int32_t v = 0;
    int32_t len = 0;
    EXPECT_EQ(vexa_get_env_attr(env, VSQL_ATTR_LOCAL_CODE, &v, 0, &len), 0);
    EXPECT_EQ(v, 11);
    EXPECT_EQ(len, 4);
    int16_t tz = 0;
    EXPECT_EQ(vexa_get_env_attr(env, VSQL_ATTR_TIME_ZONE, &tz, 0, &len), 0);
    EXPECT_EQ(tz, 840);
    EXPECT_EQ(len, 2);

    // Frozen now: refused without a record, the setting unchanged.
    EXPECT_EQ(vexa_set_env_attr(nullptr, VSQL_ATTR_TIME_ZONE, iv(60), 0), -1);
    EXPECT_EQ(vexa_mdl_get_tz(), 840);
    EXPECT_EQ(vexa_set_global_val(VSQL_ATTR_LANG_ID, 0), -1);
    EXPECT_EQ(vexa_mdl_get_langid(), 2u);

    EXPECT_EQ(vexa_free_env(env), 0);
    vexa_deinit();
}

}  // namespace
