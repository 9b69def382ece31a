#include "xqfldr.h"
#include "xqvexa.h"

const char*
fldr_lib_version(void)
{
    return vexa_lib_version();
}
