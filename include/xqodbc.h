/* The ODBC driver's own exports beside the ODBC entry points, which the driver
 * manager's headers declare. */
#ifndef XQODBC_H
#define XQODBC_H

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

/* The driver's version text (the loader's, which names the product build);
 * static storage. */
XQ_API const char* xqodbc_lib_version(void);

XQ_EXTERN_C_END

#endif
