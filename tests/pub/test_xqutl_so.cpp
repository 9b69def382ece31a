#include <gtest/gtest.h>

#include "xq/utl.h"

// Linked against the stand-alone utility library rather than the component archive.
TEST(XqutlLibrary, ExportsUtilities)
{
    EXPECT_EQ(utl_version_to_number("V2.3.4.5-"), 0x02030405u);
}
