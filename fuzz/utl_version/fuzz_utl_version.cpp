/*
 * Feeds the input as a C string to utl_version_to_number; the number is ignored, so only a crash
 * or sanitizer report counts.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "xq/utl.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)utl_version_to_number(text.c_str());
    return 0;
}
