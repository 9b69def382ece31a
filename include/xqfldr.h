/* The fast loader. */
#ifndef XQFLDR_H
#define XQFLDR_H

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

/* The loader's version text: the call interface's, which it is built with. */
XQ_API const char* fldr_lib_version(void);

XQ_EXTERN_C_END

#endif
