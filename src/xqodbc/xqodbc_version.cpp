#include "xqfldr.h"
#include "xqodbc.h"

const char*
xqodbc_lib_version(void)
{
    return fldr_lib_version();
}
