#include <gtest/gtest.h>

#include "xq/utl.h"
#include "xqvexa.h"

TEST(VexaLibrary, VersionTextParses)
{
    const char* text = vexa_lib_version();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 'V');
    EXPECT_EQ(utl_version_to_number(text) >> 16, 0x0801u);
}
