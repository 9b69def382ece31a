/* The allocation registry: heap allocations and mutexes recorded with the caller's
 * source file and line, for the leak log a library writes at unload.
 *
 * One registry record per library (the call interface's, the driver's own copy).
 * With tracking on, the registry keeps 256 buckets, each a chain of pages of 256
 * records and its own mutex, so threads allocating through one registry rarely
 * meet. With tracking off (or a null registry) every call is a plain OS-heap
 * allocation, release or mutex call and nothing is recorded.
 *
 * di_mem_init and di_mem_deinit are not thread-safe against other calls on the
 * same registry: a library calls them at load and unload, when no other thread
 * uses it. The other calls may come from any thread. */
#ifndef XQ_IMEM_H
#define XQ_IMEM_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

#include "xq/os.h"

XQ_EXTERN_C_BEGIN

#define DI_LEAK_LOG_NAME_MAX 255
#define DI_MEM_N_BUCKETS 256
#define DI_MEM_PAGE_RECORDS 256

typedef struct di_mem_mgmt {
    int32_t track; /* 1: allocations are recorded */
    char leak_log[DI_LEAK_LOG_NAME_MAX + 1]; /* file name of the leak log, "" when off */
    void* table; /* record buckets; null while untracked or when they could not be made */
    uint64_t lost; /* records the registry could not keep (atomic) */
} di_mem_mgmt;

/* Starts a registry. With track 0 the name is not kept and later calls only
 * allocate and free. With track 1 the name (cut to DI_LEAK_LOG_NAME_MAX bytes) is
 * kept and the buckets are made; when they cannot be allocated the registry keeps
 * no record, and counts every one it is asked for as lost. Returns 0, -1 for a
 * null registry. */
XQ_API int32_t di_mem_init(int32_t track, di_mem_mgmt* mgmt, const char* leak_log);

/* Stops a registry. With tracking on, writes the leak log (relative names land in
 * the working directory): first "records lost: <n> (...)" when the registry could
 * not keep n records (its own allocation refused; objects still out among them are
 * not listed), then one line "<size> bytes <file>:<line>" per block still
 * allocated and "mutex <file>:<line>" per mutex still registered; no file is made
 * when nothing remains and no record was lost. Then frees the buckets; blocks and
 * mutexes still out stay as they are (the owner may still use them) and are plain
 * OS-heap blocks and mutexes from then on. With tracking off (or a null registry)
 * does nothing. */
XQ_API void di_mem_deinit(di_mem_mgmt* mgmt);

/* A block of size bytes, or null for size 0 or exhausted memory. With tracking on
 * the block is recorded with file and line; file must stay valid until
 * di_mem_deinit (a string literal such as __FILE__). When no record can be made
 * the block is handed out unrecorded and the record counted as lost. */
XQ_API void* di_malloc(di_mem_mgmt* mgmt, size_t size, const char* file, int32_t line);
/* Frees a block of di_malloc and drops its record; null is ignored. */
XQ_API void di_free(di_mem_mgmt* mgmt, void* block);

/* Creates an os_mutex2 and records it with file and line (same rule for file as
 * di_malloc). Returns 1, or 0 with the system's error text in err_desc
 * (OS_ERR_DESC_SIZE bytes, may be null). */
XQ_API int32_t di_create_mutex_with_desc(di_mem_mgmt* mgmt, os_mutex2* mutex, char* err_desc,
                                         const char* file, int32_t line);
/* Destroys a mutex of di_create_mutex_with_desc and drops its record. 1, or 0 with
 * the system's error text in err_desc (may be null). */
XQ_API int32_t di_free_mutex_with_desc(di_mem_mgmt* mgmt, os_mutex2* mutex, char* err_desc);

/* The same pair for a process-shared mutex, reached through its pointer. */
XQ_API int32_t di_create_shared_mutex(di_mem_mgmt* mgmt, os_shared_mutex* mutex, char* err_desc,
                                      const char* file, int32_t line);
XQ_API int32_t di_free_shared_mutex_with_desc(di_mem_mgmt* mgmt, os_shared_mutex* mutex,
                                              char* err_desc);

XQ_EXTERN_C_END

#endif
