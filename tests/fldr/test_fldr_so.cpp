#include <gtest/gtest.h>

#include <cstring>

#include "xqfldr.h"
#include "xqvexa.h"

TEST(FldrLibrary, BuiltWithTheCallInterface)
{
    EXPECT_STREQ(fldr_lib_version(), vexa_lib_version());
}
