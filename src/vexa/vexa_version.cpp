/*
 * Hands out the library's version as a literal that callers must not free.
 */
#include "xqvexa.h"

const char*
vexa_lib_version(void)
{
    return "V8.1.0.0-Build(2026.12.21-1-client)ENT";
}
