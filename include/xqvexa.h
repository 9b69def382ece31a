/* The native call interface. */
#ifndef XQVEXA_H
#define XQVEXA_H

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

/* The library's version text, "V<a>.<b>.<c>.<d>-Build(<date>-<number>-<kind>)<edition>";
 * static storage. */
XQ_API const char* vexa_lib_version(void);

XQ_EXTERN_C_END

#endif
