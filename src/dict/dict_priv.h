/* Internal parts of the service-name file reader. */
#ifndef XQ_DICT_PRIV_H
#define XQ_DICT_PRIV_H

#include <stdint.h>

extern "C" {}

#endif
