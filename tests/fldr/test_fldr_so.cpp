#include <gtest/gtest.h>

#include <cstring>

#include "xqfldr.h"
#include "xqvexa.h"

TEST(FldrLibrary, BuiltWithTheCallInterface)
{
    EXPECT_STREQ(fldr_lib_version(), vexa_lib_version());
}

// The start-up object has built the loader's global state by the time main runs.
TEST(FldrLibrary, InstancesWorkRightAfterLoad)
{
    fldr_handle h = nullptr;
    ASSERT_EQ(fldr_alloc(&h), 0);
    ASSERT_EQ(fldr_jni_add_diag(h, -65010, nullptr), 0);
    int32_t code = 0;
    char text[64];
    ASSERT_EQ(fldr_get_diag(h, 1, &code, text, sizeof(text), nullptr), 0);
    EXPECT_EQ(code, -65010);
    EXPECT_GT(std::strlen(text), 0u);
    EXPECT_EQ(fldr_uninitialize(h, 0), -1);
    EXPECT_EQ(fldr_free(h), 0);
    EXPECT_GT(fldr_get_system_mem_size(), 0);
}
