/* Calls the UTF-16 entry points make into the LOB work, with their final
 * signatures. Until that work lands no locator holds a value: each answers -1 with VEXA_E_HANDLE_STATUS ("Invalid
 * handle status") on the handle, or -2 for an invalid one. */
#ifndef XQ_VEXA_LOB_LATER_H
#define XQ_VEXA_LOB_LATER_H

#include <stdint.h>
#include "vexa_msg_codes.h"

extern "C" {

/* Reads count units (0: as many as fit) from start into buf of buf_len bytes;
 * units read and bytes written (each optional) go out; with wide set character
 * data arrives in UTF-16. 0, 1, 100, -1, -2. */
int32_t vexa_lob_read_inner(void* lob, uint64_t start, int16_t ctype, int64_t count, void* buf,
                            int64_t buf_len, int64_t* n_read, int64_t* n_written, int32_t wide);
/* Writes len bytes of data at start; units written (optional) go out; with wide
 * set character data is taken as UTF-16. 0, 1, -1, -2. */
int32_t vexa_lob_write_inner(void* lob, uint64_t start, int16_t ctype, void* data, uint64_t len,
                             uint64_t* n_written, int32_t wide);
}

#endif
