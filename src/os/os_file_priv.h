/* Helpers shared by the file, directory, path and pipe sources of the OS layer. */
#ifndef XQ_OS_FILE_PRIV_H
#define XQ_OS_FILE_PRIV_H

#include <stdint.h>

#include "xq/os_file.h"

XQ_EXTERN_C_BEGIN

/* The installed table of kind OS_FILE_TYPE_ASM or OS_FILE_TYPE_DFS; an all-null
 * table while none is installed. */
const os_file_backend* os_file_backend_get(int32_t kind);

/* OS_FILE_TYPE_ASM, OS_FILE_TYPE_DFS or OS_FILE_TYPE_NORMAL by the path's prefix
 * (no I/O); a null path counts as normal. */
int32_t os_file_path_route(const char* path);

/* OS_FILE_TYPE_NONE (-1), _ASM, _DFS or _NORMAL by the handle's value (no I/O). */
int32_t os_file_handle_route(int32_t handle);

/* One ERROR line "<func>: <what> failed (path: <path>, code = <err>: <text>)"; a
 * null path is left out. */
void os_file_log_err(const char* func, const char* what, const char* path, int err);
/* The same naming a handle instead of a path. */
void os_file_log_err_fd(const char* func, const char* what, int32_t handle, int err);

/* Sets errno to err and returns ret: keeps the failing call's code across the
 * clean-up that follows it. */
int32_t os_file_keep_errno(int err, int32_t ret);

/* open(2) with close-on-exec, retried when a signal interrupts it; -1 with errno. */
int os_file_sys_open(const char* path, int flags, int perm);

/* The permission bits for perm (OS_FILE_PERM_DEFAULT or mode bits). */
int os_file_perm_bits(int32_t perm);

/* Reads / writes all len bytes at offset, retrying on interruption and short
 * transfers. The bytes moved go to *done; 0 or the errno of the failed call (a read
 * that meets the end of the file stops with 0 and *done < len). */
int os_file_pread_all(int fd, int64_t offset, void* buf, uint32_t len, uint32_t* done);
int os_file_pwrite_all(int fd, int64_t offset, const void* buf, uint32_t len, uint32_t* done);

XQ_EXTERN_C_END

#endif
