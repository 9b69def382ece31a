/*
 * Checks that xqodbc_lib_version returns the same text as vexa_lib_version.
 */
#include <gtest/gtest.h>

#include "xqvexa.h"

extern "C" const char* xqodbc_lib_version(void);

TEST(OdbcLibrary, BuiltWithTheLoader)
{
    EXPECT_STREQ(xqodbc_lib_version(), vexa_lib_version());
}
