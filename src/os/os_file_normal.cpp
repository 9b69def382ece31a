/* Files on the OS's own file systems, and the routing of each call to the
 * storage back-end a path or handle belongs to. */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include "os_file_priv.h"
#include "xq/elog.h"

namespace {

/* One pread/pwrite moves at most this much: larger requests are split, as the
 * kernel would cut them anyway. */
constexpr uint32_t kIoChunk = 0x40000000u;

int32_t
backend_is_exist(int32_t kind, const char* path)
{
    const os_file_backend* be = os_file_backend_get(kind);
    return be->is_exist != nullptr && be->is_exist(path) != 0 ? 1 : 0;
}

}  // namespace

extern "C" int
os_file_sys_open(const char* path, int flags, int perm)
{
    int fd;
    do {
        fd = open(path, flags | O_CLOEXEC, perm);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

extern "C" int
os_file_perm_bits(int32_t perm)
{
    if (perm < 0) {
        return 0666;
    }
    return perm & 07777;
}

extern "C" int
os_file_pread_all(int fd, int64_t offset, void* buf, uint32_t len, uint32_t* done)
{
    uint32_t got = 0;
    int err = 0;
    while (got < len) {
        uint32_t want = len - got < kIoChunk ? len - got : kIoChunk;
        ssize_t n = pread(fd, (char*)buf + got, want, (off_t)(offset + got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        got += (uint32_t)n;
    }
    *done = got;
    return err;
}

extern "C" int
os_file_pwrite_all(int fd, int64_t offset, const void* buf, uint32_t len, uint32_t* done)
{
    uint32_t put = 0;
    int err = 0;
    while (put < len) {
        uint32_t want = len - put < kIoChunk ? len - put : kIoChunk;
        ssize_t n = pwrite(fd, (const char*)buf + put, want, (off_t)(offset + put));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            break;
        }
        if (n == 0) {
            err = EIO;
            break;
        }
        put += (uint32_t)n;
    }
    *done = put;
    return err;
}

/* ---- existence ---- */

extern "C" int32_t
os_file_is_exist(const char* path)
{
    if (path == nullptr) {
        return 0;
    }
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        return backend_is_exist(kind, path);
    }
    struct stat st;
    return stat(path, &st) == 0 ? 1 : 0;
}

/* ---- open, create, close ---- */

extern "C" int32_t
os_file_open_normal(const char* path)
{
    if (path == nullptr) {
        return OS_INVALID_HANDLE;
    }
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        return os_file_open_real(path, OS_FILE_MODE_READ_WRITE, 0, __FILE__, __LINE__);
    }
    int fd = os_file_sys_open(path, O_RDWR, 0);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)) {
        fd = os_file_sys_open(path, O_RDONLY, 0);
    }
    if (fd >= 0) {
        /* Read-only opens succeed on directories; a directory is not a file here. */
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            close(fd);
            fd = os_file_keep_errno(EISDIR, -1);
        }
    }
    if (fd < 0) {
        os_file_log_err(__func__, "open", path, errno);
        return OS_INVALID_HANDLE;
    }
    return fd;
}

extern "C" int32_t
os_file_open_normal_ex(const char* path)
{
    if (path == nullptr) {
        return OS_INVALID_HANDLE;
    }
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        return os_file_open_real(path, OS_FILE_MODE_READ, 0, __FILE__, __LINE__);
    }
    // Without blocking: a FIFO at the name must not hold the open until a writer
    // comes; it is refused below like any file that is not regular.
    int fd = os_file_sys_open(path, O_RDONLY | O_NONBLOCK, 0);
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            int err = errno;
            close(fd);
            fd = os_file_keep_errno(err, -1);
        } else if (!S_ISREG(st.st_mode)) {
            close(fd);
            fd = os_file_keep_errno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, -1);
        } else {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (fd < 0) {
        os_file_log_err(__func__, "open", path, errno);
        return OS_INVALID_HANDLE;
    }
    return fd;
}

extern "C" int32_t
os_file_create_normal(const char* path)
{
    return os_file_create_normal_with_copy(path, OS_FILE_PERM_DEFAULT, 1, 0);
}

extern "C" int32_t
os_file_create_normal_with_copy(const char* path, int32_t perm, int32_t n_copy, int32_t reserved)
{
    (void)reserved;
    if (path == nullptr) {
        return OS_INVALID_HANDLE;
    }
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        const os_file_backend* be = os_file_backend_get(kind);
        int32_t h =
            be->create != nullptr ? be->create(nullptr, path, 0, n_copy) : OS_INVALID_HANDLE;
        if (h == OS_INVALID_HANDLE) {
            os_file_log_err(__func__, "create", path, ENODEV);
        }
        return h;
    }
    int fd = os_file_sys_open(path, O_RDWR | O_CREAT | O_TRUNC, os_file_perm_bits(perm));
    if (fd < 0) {
        os_file_log_err(__func__, "create", path, errno);
        return OS_INVALID_HANDLE;
    }
    return fd;
}

/* Closes a descriptor of the OS. Not retried on EINTR: the descriptor is released
 * either way on Linux, and a second close could hit one another thread has just
 * opened. */
static int32_t
close_os_fd(int32_t handle, const char* func, int32_t print)
{
    if (close(handle) == 0 || errno == EINTR) {
        return 1;
    }
    int err = errno;
    if (print) {
        char text[128];
        elog_report_print(ELOG_ERROR, "%s: close failed (handle: %d, code = %d: %s)", func,
                          (int)handle, err, strerror_r(err, text, sizeof text));
    } else {
        os_file_log_err_fd(func, "close", handle, err);
    }
    return 0;
}

extern "C" int32_t
os_file_close(int32_t handle)
{
    int32_t kind = os_file_handle_route(handle);
    if (kind == OS_FILE_TYPE_NORMAL) {
        return close_os_fd(handle, __func__, 0);
    }
    if (kind != OS_FILE_TYPE_NONE) {
        const os_file_backend* be = os_file_backend_get(kind);
        if (be->close != nullptr && be->close(handle) == 1) {
            return 1;
        }
    }
    os_file_log_err_fd(__func__, "close", handle, EBADF);
    return 0;
}

extern "C" int32_t
os_file_close_normal(int32_t handle)
{
    if (os_file_handle_route(handle) != OS_FILE_TYPE_NORMAL) {
        return os_file_close(handle);
    }
    int32_t ok = 1;
    /* Pipes, sockets and some devices take no flush; that is no failure. */
    if (fsync(handle) != 0 && errno != EINVAL && errno != EROFS) {
        char text[128];
        int err = errno;
        elog_report_print(ELOG_ERROR, "%s: flush failed (handle: %d, code = %d: %s)", __func__,
                          (int)handle, err, strerror_r(err, text, sizeof text));
        ok = 0;
    }
    if (close_os_fd(handle, __func__, 1) != 1) {
        ok = 0;
    }
    return ok;
}

extern "C" int32_t
os_file_close_normal_ex(int32_t handle)
{
    if (os_file_handle_route(handle) != OS_FILE_TYPE_NORMAL) {
        return os_file_close(handle);
    }
    return close_os_fd(handle, __func__, 0);
}

/* ---- sequential data ---- */

extern "C" int32_t
os_file_read_normal(int32_t handle, void* buf, uint32_t len, int32_t* count)
{
    if (count != nullptr) {
        *count = -1;
    }
    if (os_file_handle_route(handle) != OS_FILE_TYPE_NORMAL || (buf == nullptr && len > 0)) {
        os_file_log_err_fd(__func__, "read", handle, EBADF);
        return 0;
    }
    size_t want = len > (uint32_t)INT32_MAX ? (size_t)INT32_MAX : len;
    ssize_t n;
    do {
        n = read(handle, buf, want);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        os_file_log_err_fd(__func__, "read", handle, errno);
        return 0;
    }
    if (count != nullptr) {
        *count = (int32_t)n;
    }
    return 1;
}

extern "C" int32_t
os_file_write_normal(int32_t handle, const void* buf, uint32_t len, int32_t* written)
{
    if (written != nullptr) {
        *written = 0;
    }
    if (os_file_handle_route(handle) != OS_FILE_TYPE_NORMAL || (buf == nullptr && len > 0)) {
        os_file_log_err_fd(__func__, "write", handle, EBADF);
        return 0;
    }
    uint32_t put = 0;
    int err = 0;
    while (put < len) {
        size_t want = len - put > (uint32_t)INT32_MAX ? (size_t)INT32_MAX : len - put;
        ssize_t n = write(handle, (const char*)buf + put, want);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            break;
        }
        if (n == 0) {
            err = EIO;
            break;
        }
        put += (uint32_t)n;
    }
    if (written != nullptr) {
        *written = (int32_t)put;
    }
    if (err != 0) {
        os_file_log_err_fd(__func__, "write", handle, err);
        return 0;
    }
    return 1;
}

/* ---- positional data ---- */

extern "C" int32_t
os_file_read_by_offset_normal_ex(int32_t handle, int64_t offset, void* buf, uint32_t len,
                                 uint32_t* count)
{
    if (count != nullptr) {
        *count = 0;
    }
    if (os_file_handle_route(handle) != OS_FILE_TYPE_NORMAL || offset < 0 ||
        (buf == nullptr && len > 0)) {
        os_file_log_err_fd(__func__, "read", handle, EINVAL);
        return 0;
    }
    uint32_t got = 0;
    int err = os_file_pread_all(handle, offset, buf, len, &got);
    if (count != nullptr) {
        *count = got;
    }
    if (err != 0) {
        os_file_log_err_fd(__func__, "read", handle, err);
        return 0;
    }
    return 1;
}

extern "C" int32_t
os_file_read_by_offset_normal(int32_t handle, int64_t offset, void* buf, uint32_t len)
{
    uint32_t got = 0;
    if (os_file_read_by_offset_normal_ex(handle, offset, buf, len, &got) != 1) {
        return 0;
    }
    if (got < len) {
        elog_report_ex(ELOG_ERROR,
                       "%s: read failed (handle: %d, offset: %lld, %u of %u bytes before the "
                       "end of the file)",
                       __func__, (int)handle, (long long)offset, got, len);
        return 0;
    }
    return 1;
}

extern "C" int32_t
os_file_read_by_offset_low(xqenv* env, int32_t handle, int64_t offset, void* buf, uint32_t len)
{
    int32_t kind = os_file_handle_route(handle);
    if (kind == OS_FILE_TYPE_NORMAL) {
        return os_file_read_by_offset_normal(handle, offset, buf, len);
    }
    const os_file_backend* be = os_file_backend_get(kind);
    if (be->read_at != nullptr && be->read_at(env, handle, offset, buf, len) == 1) {
        return 1;
    }
    os_file_log_err_fd(__func__, "read", handle, EIO);
    return 0;
}

extern "C" int32_t
os_file_read_by_offset(int32_t handle, int64_t offset, void* buf, uint32_t len)
{
    return os_file_read_by_offset_low(nullptr, handle, offset, buf, len);
}

extern "C" int32_t
os_file_nth_copy_read_by_offset(xqenv* env, int32_t handle, int32_t copy, int64_t offset, void* buf,
                                uint32_t len)
{
    if (os_file_handle_route(handle) != OS_FILE_TYPE_ASM) {
        return 0;
    }
    const os_file_backend* be = os_file_backend_get(OS_FILE_TYPE_ASM);
    return be->nth_copy_read_at != nullptr &&
                   be->nth_copy_read_at(env, handle, copy, offset, buf, len) == 1
               ? 1
               : 0;
}

extern "C" int32_t
os_file_write_by_offset_normal(int32_t handle, int64_t offset, const void* buf, uint32_t len)
{
    if (os_file_handle_route(handle) != OS_FILE_TYPE_NORMAL || offset < 0 ||
        (buf == nullptr && len > 0)) {
        os_file_log_err_fd(__func__, "write", handle, EINVAL);
        return 0;
    }
    uint32_t put = 0;
    int err = os_file_pwrite_all(handle, offset, buf, len, &put);
    if (err != 0) {
        os_file_log_err_fd(__func__, "write", handle, err);
        return 0;
    }
    return 1;
}

extern "C" int32_t
os_file_write_by_offset(int32_t handle, int64_t offset, const void* buf, uint32_t len)
{
    int32_t kind = os_file_handle_route(handle);
    if (kind == OS_FILE_TYPE_NORMAL) {
        return os_file_write_by_offset_normal(handle, offset, buf, len);
    }
    const os_file_backend* be = os_file_backend_get(kind);
    if (be->write_at != nullptr && be->write_at(handle, offset, buf, len) == 1) {
        return 1;
    }
    os_file_log_err_fd(__func__, "write", handle, EIO);
    return 0;
}

extern "C" int32_t
os_file_extend_fast_ex(int32_t handle, int64_t offset, int64_t len)
{
    if (os_file_handle_route(handle) != OS_FILE_TYPE_NORMAL || offset < 0 || len < 0 ||
        offset > INT64_MAX - len) {
        os_file_log_err_fd(__func__, "extend", handle, EINVAL);
        return 0;
    }
    int64_t target = offset + len;
    struct stat st;
    if (fstat(handle, &st) != 0) {
        os_file_log_err_fd(__func__, "extend", handle, errno);
        return 0;
    }
    int64_t size = st.st_size;
    if (size >= target) {
        return 1;
    }
    if (os_dll_get_fast_extend_with_ds() != 0 &&
        posix_fallocate(handle, (off_t)size, (off_t)(target - size)) == 0) {
        return 1;
    }
    static const char kZeros[65536] = {};
    while (size < target) {
        uint32_t piece = target - size < (int64_t)sizeof kZeros ? (uint32_t)(target - size)
                                                                : (uint32_t)sizeof kZeros;
        uint32_t put = 0;
        int err = os_file_pwrite_all(handle, size, kZeros, piece, &put);
        if (err != 0) {
            os_file_log_err_fd(__func__, "extend", handle, err);
            return 0;
        }
        size += piece;
    }
    return 1;
}

/* ---- size, flush, truncate, delete ---- */

extern "C" int64_t
os_file_size_in_bytes(int32_t handle)
{
    int32_t kind = os_file_handle_route(handle);
    if (kind == OS_FILE_TYPE_ASM || kind == OS_FILE_TYPE_DFS) {
        const os_file_backend* be = os_file_backend_get(kind);
        return be->size != nullptr ? be->size(handle) : -1;
    }
    struct stat st;
    if (kind == OS_FILE_TYPE_NONE || fstat(handle, &st) != 0) {
        os_file_log_err_fd(__func__, "status", handle, kind == OS_FILE_TYPE_NONE ? EBADF : errno);
        return -1;
    }
#if defined(__linux__)
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        if (ioctl(handle, BLKGETSIZE64, &bytes) == 0) {
            return (int64_t)bytes;
        }
    }
#endif
    return (int64_t)st.st_size;
}

extern "C" int32_t
os_file_flush(int32_t handle)
{
    int32_t kind = os_file_handle_route(handle);
    if (kind == OS_FILE_TYPE_ASM || kind == OS_FILE_TYPE_DFS) {
        const os_file_backend* be = os_file_backend_get(kind);
        /* A back-end without a flush writes through. */
        return be->flush != nullptr ? (be->flush(handle) == 1 ? 1 : 0) : 1;
    }
    if (kind == OS_FILE_TYPE_NONE || fsync(handle) != 0) {
        os_file_log_err_fd(__func__, "flush", handle, kind == OS_FILE_TYPE_NONE ? EBADF : errno);
        return 0;
    }
    return 1;
}

extern "C" int32_t
os_file_trunc_normal(int32_t handle, int64_t len)
{
    int err = 0;
    if (os_file_handle_route(handle) != OS_FILE_TYPE_NORMAL || len < 0) {
        err = EINVAL;
    } else if (ftruncate(handle, (off_t)len) != 0) {
        err = errno;
    }
    if (err != 0) {
        os_file_log_err_fd(__func__, "truncate", handle, err);
        return 0;
    }
    return 1;
}

extern "C" int32_t
os_file_trunc(const char* path, int32_t handle, int64_t len)
{
    int32_t kind = os_file_handle_route(handle);
    if (kind == OS_FILE_TYPE_NORMAL) {
        return os_file_trunc_normal(handle, len);
    }
    const os_file_backend* be = os_file_backend_get(kind);
    if (kind != OS_FILE_TYPE_NONE && len >= 0 && be->trunc != nullptr &&
        be->trunc(handle, len) == 1) {
        return 1;
    }
    os_file_log_err(__func__, "truncate", path, kind == OS_FILE_TYPE_NONE ? EBADF : EIO);
    return 0;
}

extern "C" int32_t
os_file_delete(const char* path)
{
    if (path == nullptr) {
        return 0;
    }
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        const os_file_backend* be = os_file_backend_get(kind);
        if (be->file_delete != nullptr && be->file_delete(path) == 1) {
            return 1;
        }
        os_file_log_err(__func__, "delete", path, ENOENT);
        return 0;
    }
    if (unlink(path) != 0) {
        os_file_log_err(__func__, "delete", path, errno);
        return 0;
    }
    return 1;
}
