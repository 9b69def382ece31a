/* OS layer: files, directories, path rules and pipes.
 *
 * A file handle is a signed 32-bit value: -1 is no handle, another negative value
 * is a storage-server handle, a value with bit 0x40000000 a distributed-file-system
 * handle, anything else a descriptor of the OS. Paths beginning "+" belong to the
 * storage server, paths beginning "$/" to the distributed file system; both go to
 * a back-end table that only a host program installs (os_file_backend_set). The
 * libraries install none: such paths then answer as not connected (absent, 0, -1).
 *
 * Every descriptor this layer opens is close-on-exec. Failures of the calls that
 * say "logged" write one ERROR line to the event log. Results are 1 for success and
 * 0 for failure unless a declaration says otherwise. */
#ifndef XQ_OS_FILE_H
#define XQ_OS_FILE_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

#define OS_INVALID_HANDLE (-1)
#define OS_DFS_HANDLE_BIT 0x40000000

/* Longest path, in characters, the path rules and listings accept; buffers that
 * receive a path or an entry name hold OS_PATH_BUF_SIZE bytes. */
#define OS_PATH_MAX_LEN 256
#define OS_PATH_BUF_SIZE 257

/* Kinds of a path or handle (os_file_type_via_path, os_file_type_via_id). */
#define OS_FILE_TYPE_NONE 0
#define OS_FILE_TYPE_ASM 1
#define OS_FILE_TYPE_RAW 2
#define OS_FILE_TYPE_NORMAL 3
#define OS_FILE_TYPE_DFS 4

/* Open modes of os_file_open_real and the create calls. */
#define OS_FILE_MODE_READ 1
#define OS_FILE_MODE_WRITE 2
#define OS_FILE_MODE_READ_WRITE 4

/* Open flags of os_file_open_real and the create calls. */
#define OS_FILE_FLAG_DIRECT 0x1 /* bypass the OS cache */
#define OS_FILE_FLAG_SYNC 0x2 /* every write reaches storage before it returns */

/* Permission argument that asks for the default (0666 less the process umask). */
#define OS_FILE_PERM_DEFAULT (-3)

/* Pieces in which the pipe calls move data. */
#define OS_PIPE_PIECE 4096

/* ---- storage back-ends (installed by a host) ----
 * A null member counts as not installed; each call then answers as the back-end
 * were not connected. Handles a back-end hands out must be negative (storage
 * server) or carry OS_DFS_HANDLE_BIT (distributed file system). */

typedef int32_t (*os_asm_init_fn)(void);

typedef struct os_file_backend {
    int32_t (*is_exist)(const char* path);
    int32_t (*dir_is_exist)(const char* path);
    int32_t (*dir_create)(const char* path);
    int32_t (*dir_is_empty)(const char* path);
    int32_t (*dir_delete)(const char* path);
    int32_t (*is_valid_path)(const char* path, int32_t flag);
    int32_t (*is_valid)(const char* path);
    int32_t (*file_delete)(const char* path);
    int32_t (*file_copy)(const char* src, const char* dst, int32_t fail_if_exists);
    int32_t (*open)(const char* path, int32_t mode, int32_t flag);
    int32_t (*create)(xqenv* env, const char* path, int64_t size, int32_t n_copy);
    int32_t (*close)(int32_t handle);
    int32_t (*read_at)(xqenv* env, int32_t handle, int64_t offset, void* buf, uint32_t len);
    int32_t (*write_at)(int32_t handle, int64_t offset, const void* buf, uint32_t len);
    int64_t (*size)(int32_t handle);
    int32_t (*trunc)(int32_t handle, int64_t len);
    int32_t (*flush)(int32_t handle);
    /* storage server only */
    int32_t (*conn_connected)(void);
    int32_t (*sys_ver)(void);
    int32_t (*get_file_n_copy)(int32_t handle, uint8_t* copies);
    int32_t (*nth_copy_read_at)(xqenv* env, int32_t handle, int32_t copy, int64_t offset, void* buf,
                                uint32_t len);
    int32_t (*get_file_times)(const char* path, int64_t* ctime, int64_t* mtime);
    void (*env_deinit)(void);
    int32_t (*env_init)(const char* host, int32_t port, int32_t opt1, int32_t opt2, char* err_buf,
                        int32_t err_len);
    /* distributed file system only */
    void (*set_read_extra_check)(int32_t flag);
    void (*set_page_size)(uint32_t page_size);
} os_file_backend;

/* Installs the table of kind OS_FILE_TYPE_ASM or OS_FILE_TYPE_DFS (copied; null
 * removes it). Process-wide; call at start-up, before any file call uses it.
 * 0, or -1 for another kind. */
XQ_API int32_t os_file_backend_set(int32_t kind, const os_file_backend* table);

/* ---- path rules ---- */

/* 1 when the path begins with "+" / "$/"; no I/O. */
XQ_API int32_t os_file_path_is_asm(const char* path);
XQ_API int32_t os_file_path_is_dfs(const char* path);

/* 1 when the path is 1..256 characters, holds no ';' and no control character nor
 * any of < > | " ? *, and, with flag 1 (a file), does not end in "/", "." or "..";
 * "+" and "$" paths are accepted as they are. Else 0. */
XQ_API int32_t is_valid_pathname_raw(const char* path, int32_t flag);
/* As is_valid_pathname_raw, except that "+" and "$/" paths are judged by their
 * back-end (valid while none is installed). flag 1 a file, 0 a directory. */
XQ_API int32_t is_valid_pathname(const char* path, int32_t flag);

/* 1 when the text from the path's last "." on is exactly ".txt", ".log" or ".ini",
 * else 0 (also for a null path and one without a dot). */
XQ_API int32_t os_file_check_postfix(const char* path);

/* 1 when path names an existing file as given (copied to out when out is another
 * buffer), or when XQ_HOME is set and "<XQ_HOME>[/]bin/<path>" exists and is at
 * most 256 characters (then that path is in out); else 0. out holds
 * OS_PATH_BUF_SIZE bytes and may be path itself; a path of 257 characters or more
 * answers 0. */
XQ_API int32_t xq_get_valid_file_name(const char* path, char* out);

/* Kind of a path: OS_FILE_TYPE_ASM for "+", _DFS for "$/", _RAW for a block device
 * with a device number, else _NORMAL (also when the status cannot be read). */
XQ_API int32_t os_file_type_via_path(const char* path);
/* Kind of a handle: _NONE for -1, _ASM for other negative ones, _DFS with
 * OS_DFS_HANDLE_BIT, _RAW for a character or block device with a device number,
 * else _NORMAL. */
XQ_API int32_t os_file_type_via_id(int32_t handle);

/* ---- files: existence, open, create, close ---- */

/* 1 when the path exists (file status; "+" and "$/" through their back-ends). */
XQ_API int32_t os_file_is_exist(const char* path);
/* Non-zero when the path names a usable file: a regular file or a character or
 * block device ("+" and "$/" through their back-ends). */
XQ_API int32_t os_file_is_valid(const char* path);

/* An existing file opened read-write, else read-only; a directory is refused.
 * Handle or -1 (logged). */
XQ_API int32_t os_file_open_normal(const char* path);
/* An existing regular file opened read-only. Handle or -1 (logged). */
XQ_API int32_t os_file_open_normal_ex(const char* path);
/* An existing file or device opened with mode (OS_FILE_MODE_*) and flag
 * (OS_FILE_FLAG_*) on the back-end the path names. When the first try fails it
 * tries once more: without OS_FILE_FLAG_DIRECT when that was asked (not every file
 * system takes it), else read-only for OS_FILE_MODE_READ_WRITE. Handle or -1
 * (logged with file and line, the caller's source position). */
XQ_API int32_t os_file_open_real(const char* path, int32_t mode, int32_t flag, const char* file,
                                 int32_t line);

/* Creates (or empties) a file, read-write. Handle or -1 (logged). */
XQ_API int32_t os_file_create_normal(const char* path);
/* As os_file_create_normal with a permission (mode bits, or OS_FILE_PERM_DEFAULT);
 * a "+" path is created by the storage server with n_copy copies. reserved is not
 * read. */
XQ_API int32_t os_file_create_normal_with_copy(const char* path, int32_t perm, int32_t n_copy,
                                               int32_t reserved);
/* Creates a file of size bytes (zero-filled) on the back-end the path names, a
 * storage-server file with n_copy copies; r1 .. r3 are not read. A normal file
 * that cannot reach its size is removed again. Handle or -1 (logged). */
XQ_API int32_t os_file_create_with_copy(xqenv* env, const char* path, int64_t size, int32_t mode,
                                        int32_t flag, int32_t perm, int32_t r1, int32_t n_copy,
                                        int32_t r2);
/* os_file_create_with_copy with one copy and the default permission. */
XQ_API int32_t os_file_create_with_init(xqenv* env, const char* path, int64_t size, int32_t mode,
                                        int32_t flag);

/* Closes a handle of any back-end (logged). */
XQ_API int32_t os_file_close(int32_t handle);
/* Flushes a descriptor of the OS to storage, then closes it; other handles go to
 * os_file_close. Failures are logged and printed on standard output. */
XQ_API int32_t os_file_close_normal(int32_t handle);
/* Closes without flushing (logged). */
XQ_API int32_t os_file_close_normal_ex(int32_t handle);

/* ---- files: data ---- */

/* One read of at most len bytes at the current position, repeated when a signal
 * interrupts it: 1 with the count in *count (0 at the end of the file), or 0 with
 * *count -1 (logged). Back-end handles answer 0. count may be null. */
XQ_API int32_t os_file_read_normal(int32_t handle, void* buf, uint32_t len, int32_t* count);
/* Writes all len bytes at the current position: 1 with *written len, or 0 (logged)
 * with the bytes that did go out in *written. Back-end handles answer 0. written
 * may be null. */
XQ_API int32_t os_file_write_normal(int32_t handle, const void* buf, uint32_t len,
                                    int32_t* written);

/* Reads len bytes at offset: 1 when all arrived, 0 when the file ended first or a
 * read failed (logged). The _normal forms take descriptors of the OS only; the
 * others route by handle, _low handing env to the back-end. */
XQ_API int32_t os_file_read_by_offset(int32_t handle, int64_t offset, void* buf, uint32_t len);
XQ_API int32_t os_file_read_by_offset_normal(int32_t handle, int64_t offset, void* buf,
                                             uint32_t len);
XQ_API int32_t os_file_read_by_offset_low(xqenv* env, int32_t handle, int64_t offset, void* buf,
                                          uint32_t len);
/* As _normal, but a short read at the end of the file succeeds: 1 with the count
 * in *count, 0 on a failed read (logged). */
XQ_API int32_t os_file_read_by_offset_normal_ex(int32_t handle, int64_t offset, void* buf,
                                                uint32_t len, uint32_t* count);
/* Reads len bytes at offset from stored copy number copy of a storage-server file:
 * 1 when read, else 0 (also for every other handle). */
XQ_API int32_t os_file_nth_copy_read_by_offset(xqenv* env, int32_t handle, int32_t copy,
                                               int64_t offset, void* buf, uint32_t len);

/* Writes len bytes at offset: 1 when all went out, else 0 (logged). */
XQ_API int32_t os_file_write_by_offset(int32_t handle, int64_t offset, const void* buf,
                                       uint32_t len);
XQ_API int32_t os_file_write_by_offset_normal(int32_t handle, int64_t offset, const void* buf,
                                              uint32_t len);

/* Grows the file to offset + len bytes, the new bytes zero; 1 also when it is
 * already that long, 0 on failure (logged). */
XQ_API int32_t os_file_extend_fast_ex(int32_t handle, int64_t offset, int64_t len);

/* Size of the open file in bytes (of a block device: its capacity), -1 (logged). */
XQ_API int64_t os_file_size_in_bytes(int32_t handle);
/* Forces the file's written data to storage (logged). */
XQ_API int32_t os_file_flush(int32_t handle);
/* Cuts (or extends with zeros) the file to len bytes (logged). os_file_trunc routes
 * by handle; path only names the file in the log. */
XQ_API int32_t os_file_trunc_normal(int32_t handle, int64_t len);
XQ_API int32_t os_file_trunc(const char* path, int32_t handle, int64_t len);

/* ---- files: whole-file operations ---- */

/* Removes a file on any back-end (not a directory) (logged). */
XQ_API int32_t os_file_delete(const char* path);
/* Copies src to dst on any back-ends; a new normal target gets the source's
 * permission bits. With fail_if_exists 1 an existing target fails (left alone);
 * with 0 it is overwritten. A copy that breaks off leaves no target (logged). */
XQ_API int32_t os_file_copy(const char* src, const char* dst, int32_t fail_if_exists);
/* Non-zero when a file of bytes bytes at path would not fit in the free space of
 * its file system (the path's directory, or the path when it is one); raw devices
 * are refused (non-zero), "$/" and "+" paths pass (0), a file system whose free
 * space cannot be read is refused. reserved is not read. */
XQ_API int32_t os_file_check_overflow(const char* path, int32_t reserved, int64_t bytes);

/* ---- checksums ---- */

/* method 3: the sum of bytes 0, 8, 16, ... & 0x7FFFFFFF; any other method: CRC-16
 * (reflected polynomial 0xA001, initial 0) fed from the last byte to the first,
 * OR 0x80000000. */
XQ_API uint32_t os_file_gen_checksum(const uint8_t* bytes, uint32_t len, int32_t method);
/* kind 1: CRC-32 (IEEE 802.3, as zlib's crc32) over the page without its last 8 bytes; other
 * kinds and pages of 8 bytes or less give 0. */
XQ_API uint32_t os_file_gen_page_checksum(const uint8_t* page, int32_t kind, uint32_t page_size);
/* The same checksum over exactly len bytes. */
XQ_API uint32_t os_file_gen_page_checksum_new(const uint8_t* data, int32_t kind, uint32_t len);

/* ---- directories ---- */

/* 1 when the path names an existing directory ("+" and "$/" through their
 * back-ends). os_path_is_dir is the same question. */
XQ_API int32_t os_dir_is_exist(const char* path);
XQ_API int32_t os_path_is_dir(const char* path);
/* Creates the directory with any missing parents: 1 when it exists afterwards,
 * 0 on failure (logged; not logged by _without_log, the event log's own hook). */
XQ_API int32_t os_dir_create(const char* path);
XQ_API int32_t os_dir_create_without_log(const char* path);
/* As os_dir_create, but an existing directory is accepted only when empty. */
XQ_API int32_t os_dir_create_ex(const char* path);
/* 1 when the directory exists and has no entries. */
XQ_API int32_t os_dir_is_empty(const char* path);
/* Removes the directory with its whole content when it exists (symbolic links are
 * removed, not followed). 1 when it is gone (also when it never was), 0 (logged
 * with file and line). */
XQ_API int32_t os_dir_delete_ex(const char* path, const char* file, int32_t line);

typedef struct os_dir_handle os_dir_handle;

/* A listing of dir positioned on its first regular file whose name ends with suffix
 * (without regard to case; null or "" matches every name) and whose full path
 * "dir/name" is at most 256 characters, the name written into name
 * (OS_PATH_BUF_SIZE bytes); null when there is none. */
XQ_API os_dir_handle* os_dir_get_first_file(const char* dir, const char* suffix, char* name);
/* 1 with the next such name, 0 at the end. */
XQ_API int32_t os_dir_get_next_file(os_dir_handle* handle, const char* dir, const char* suffix,
                                    char* name);
/* Ends the listing; null is ignored. */
XQ_API void os_dir_close(os_dir_handle* handle);
/* Writes the names of the block devices in dir into table at OS_PATH_BUF_SIZE-byte
 * strides, at most capacity of them, and their total number into *count: 1 when all
 * fitted, 0 when the table was too small or dir cannot be read. */
XQ_API int32_t os_dir_get_raw_dev(const char* dir, char* table, uint32_t capacity, uint32_t* count);

/* ---- storage-server and distributed-file-system settings and queries ---- */

/* 1 when the storage server is connected. */
XQ_API int32_t os_asm_conn_connected(void);
/* Version of the installed storage-server interface, 0 without one. */
XQ_API int32_t os_asm_sys_ver_get(void);
/* Stores the stored copies of an open storage-server file into *copies; leaves it
 * unchanged for every other handle. *value (may be null) gets 0, or the back-end's
 * negative answer. Returns the same value. */
XQ_API int32_t os_asm3_get_file_n_copy(int32_t handle, int32_t* value, uint8_t* copies);
/* 1 and the creation and modification times (Unix seconds) of a storage-server
 * file; 0 with both untouched when the server cannot tell them. */
XQ_API int32_t os_asm_get_file_create_time(const char* path, int64_t* ctime, int64_t* mtime);
/* Releases an earlier storage-server connection, runs init_low for disk versions up
 * to 0x3000 or init_high above (a null one is skipped), then connects to host and
 * port. 0, or a negative code with its text in err_buf (err_len bytes); without an
 * installed back-end OS_ASM_ERR_NO_BACKEND. r1, r2, r3 are not read. */
#define OS_ASM_ERR_NO_BACKEND (-11080)
XQ_API int32_t os_asm_env_init(const char* host, int32_t port, int32_t opt1, int32_t opt2,
                               uint32_t disk_version, int32_t r1, int32_t r2,
                               os_asm_init_fn init_low, os_asm_init_fn init_high, int32_t r3,
                               char* err_buf, int32_t err_len);

/* Settings of the distributed-file-system back-end, kept here and handed on to it
 * (now, and when it is installed later). */
XQ_API void os_dfs_set_dfi_read_extra_check_flag(int32_t flag);
XQ_API void os_dfs_set_dfi_page_size(uint32_t page_size);
XQ_API int32_t os_dfs_get_dfi_read_extra_check_flag(void);
XQ_API uint32_t os_dfs_get_dfi_page_size(void);

/* Fast file extension: when non-zero, os_file_extend_fast_ex first asks the file
 * system to reserve the new range in one call and writes zeros only where it
 * cannot. Process-wide. */
XQ_API void os_dll_set_fast_extend_with_ds(int32_t value);
XQ_API int32_t os_dll_get_fast_extend_with_ds(void);

/* ---- pipes ---- */

typedef struct os_pipe {
    int32_t read_fd;
    int32_t write_fd;
} os_pipe;

/* Opens a pipe (both ends close-on-exec): 1, or 0 with both ends -1 (logged). */
XQ_API int32_t os_pipe_create(os_pipe* pipe);
/* Closes the ends still open and marks them -1; a null record is ignored. */
XQ_API void os_pipe_close(os_pipe* pipe);
/* Closes one end (the other side then sees the end of the data / a broken pipe). */
XQ_API void os_pipe_close_read(os_pipe* pipe);
XQ_API void os_pipe_close_write(os_pipe* pipe);
/* Waits at most timeout_ms (negative: without limit) for data, then one read of at
 * most size bytes: 1 with the count in *count (0 when the writer has closed), or 0
 * with *count -1 when the wait failed or ran out or the read failed. */
XQ_API int32_t os_pipe_read(os_pipe* pipe, void* buf, uint32_t size, int32_t* count,
                            int32_t timeout_ms);
/* Receives exactly len bytes: one os_pipe_read when len is at most 4096, else
 * reads of at most 4096 bytes until all arrived, each waiting at most timeout_ms.
 * 1, or 0 when a read failed, ran out of time or fell short. */
XQ_API int32_t os_pipe_recv(os_pipe* pipe, void* buf, uint32_t len, int32_t timeout_ms);
/* Writes data in pieces of at most 4096 bytes (each whole, so concurrent senders
 * never interleave within a piece): 1 when every piece went out, else 0. */
XQ_API int32_t os_pipe_send(os_pipe* pipe, const void* data, uint32_t len);

XQ_EXTERN_C_END

#endif
