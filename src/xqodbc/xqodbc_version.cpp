#include "xq/export.h"
#include "xqfldr.h"

extern "C" XQ_API const char* xqodbc_lib_version(void);

const char*
xqodbc_lib_version(void)
{
    return fldr_lib_version();
}
