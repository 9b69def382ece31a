/* The allocation registry: tracked heap allocations with the caller's source file
 * and line, for the leak log a library writes at unload.
 *
 * One registry record per library (the call interface's, the driver's own copy).
 * This build keeps no records yet: every call is a plain OS-heap allocation or
 * release, whatever the tracking flag, and no leak log is written. A null registry
 * is accepted everywhere and means an untracked allocation. */
#ifndef XQ_IMEM_H
#define XQ_IMEM_H

#include <stddef.h>
#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

#define DI_LEAK_LOG_NAME_MAX 255

typedef struct di_mem_mgmt {
    int32_t track;                           /* 1: allocations are recorded */
    char leak_log[DI_LEAK_LOG_NAME_MAX + 1]; /* file name of the leak log, "" when off */
    void* table;                             /* record buckets; null while untracked */
} di_mem_mgmt;

/* Starts a registry: with track 0 the name is not kept and later calls only
 * allocate and free. Returns 0 (-1 for a null registry). */
XQ_API int32_t di_mem_init(int32_t track, di_mem_mgmt* mgmt, const char* leak_log);
/* Stops a registry; with tracking off (or a null registry) does nothing. */
XQ_API void di_mem_deinit(di_mem_mgmt* mgmt);

/* A block of size bytes, or null for size 0 or exhausted memory; file and line name
 * the caller for the registry. */
XQ_API void* di_malloc(di_mem_mgmt* mgmt, size_t size, const char* file, int32_t line);
/* Frees a block of di_malloc and drops its record; null is ignored. */
XQ_API void di_free(di_mem_mgmt* mgmt, void* block);

XQ_EXTERN_C_END

#endif
