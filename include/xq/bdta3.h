/* Batch data blocks: the string cell of a character, binary or LOB column.
 * The block layer itself comes later; this header holds the cell record that the
 * per-cell parsers already read. */
#ifndef XQ_BDTA3_H
#define XQ_BDTA3_H

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

/* One cell: len bytes at data, without the trailing blanks (0x20) that belong to
 * the value; n_blanks counts those (0 for binary, LOB and BFILE cells). */
typedef struct bdta3_colstr {
    int32_t len;
    int32_t n_blanks;
    char* data;
} bdta3_colstr;

XQ_EXTERN_C_END

#endif
