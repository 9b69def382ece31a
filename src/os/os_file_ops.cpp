/* Whole-file operations across back-ends: the generic open, creation at a size,
 * copying, usability and free-space checks. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

#include "os_file_priv.h"
#include "xq/elog.h"

namespace {

int
open_flags(int32_t mode, int32_t flag)
{
    int flags = mode == OS_FILE_MODE_READ    ? O_RDONLY
                : mode == OS_FILE_MODE_WRITE ? O_WRONLY
                                             : O_RDWR;
#if defined(O_DIRECT)
    if ((flag & OS_FILE_FLAG_DIRECT) != 0) {
        flags |= O_DIRECT;
    }
#endif
    if ((flag & OS_FILE_FLAG_SYNC) != 0) {
        flags |= O_DSYNC;
    }
    return flags;
}

/* Opens an existing file or device with flags; a directory is refused. */
int
open_existing(const char* path, int flags)
{
    int fd = os_file_sys_open(path, flags, 0);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        return os_file_keep_errno(err, -1);
    }
    return fd;
}

/* A handle that names no file of an installed back-end is never handed out. */
int32_t
backend_open(int32_t kind, const char* path, int32_t mode, int32_t flag)
{
    const os_file_backend* be = os_file_backend_get(kind);
    if (be->open == nullptr) {
        return OS_INVALID_HANDLE;
    }
    return be->open(path, mode, flag);
}

}  // namespace

extern "C" int32_t
os_file_open_real(const char* path, int32_t mode, int32_t flag, const char* file, int32_t line)
{
    if (path == nullptr) {
        return OS_INVALID_HANDLE;
    }
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        int32_t h = backend_open(kind, path, mode, flag);
        if (h == OS_INVALID_HANDLE && (flag & OS_FILE_FLAG_DIRECT) != 0) {
            h = backend_open(kind, path, mode, flag & ~OS_FILE_FLAG_DIRECT);
        }
        if (h == OS_INVALID_HANDLE) {
            elog_report_ex(ELOG_ERROR,
                           "%s: open failed (path: %s, no storage back-end answered) [%s:%d]",
                           __func__, path, file != nullptr ? file : "", (int)line);
        }
        return h;
    }
    int fd = open_existing(path, open_flags(mode, flag));
    if (fd < 0 && errno != ENOENT && errno != EISDIR) {
        if ((flag & OS_FILE_FLAG_DIRECT) != 0) {
            fd = open_existing(path, open_flags(mode, flag & ~OS_FILE_FLAG_DIRECT));
        } else if (mode == OS_FILE_MODE_READ_WRITE) {
            fd = open_existing(path, open_flags(OS_FILE_MODE_READ, flag));
        }
    }
    if (fd < 0) {
        int err = errno;
        char text[128];
        elog_report_ex(ELOG_ERROR, "%s: open failed (path: %s, code = %d: %s) [%s:%d]", __func__,
                       path, err, strerror_r(err, text, sizeof text), file != nullptr ? file : "",
                       (int)line);
        return OS_INVALID_HANDLE;
    }
    return fd;
}

extern "C" int32_t
os_file_create_with_copy(xqenv* env, const char* path, int64_t size, int32_t mode, int32_t flag,
                         int32_t perm, int32_t r1, int32_t n_copy, int32_t r2)
{
    (void)r1;
    (void)r2;
    if (path == nullptr || size < 0) {
        os_file_log_err(__func__, "create", path, EINVAL);
        return OS_INVALID_HANDLE;
    }
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        const os_file_backend* be = os_file_backend_get(kind);
        int32_t h = be->create != nullptr ? be->create(env, path, size, n_copy) : OS_INVALID_HANDLE;
        if (h == OS_INVALID_HANDLE) {
            os_file_log_err(__func__, "create", path, ENODEV);
        }
        return h;
    }
    int flags = open_flags(mode == OS_FILE_MODE_READ ? OS_FILE_MODE_READ_WRITE : mode,
                           flag & ~OS_FILE_FLAG_DIRECT);
    int fd = os_file_sys_open(path, flags | O_CREAT | O_TRUNC, os_file_perm_bits(perm));
    if (fd < 0) {
        os_file_log_err(__func__, "create", path, errno);
        return OS_INVALID_HANDLE;
    }
    if (size > 0 && os_file_extend_fast_ex(fd, 0, size) != 1) {
        /* A file shorter than asked for would be taken for a whole one later. */
        close(fd);
        unlink(path);
        os_file_log_err(__func__, "create at size", path, ENOSPC);
        return OS_INVALID_HANDLE;
    }
    return fd;
}

extern "C" int32_t
os_file_create_with_init(xqenv* env, const char* path, int64_t size, int32_t mode, int32_t flag)
{
    return os_file_create_with_copy(env, path, size, mode, flag, OS_FILE_PERM_DEFAULT, 0, 1, 0);
}

extern "C" int32_t
os_file_is_valid(const char* path)
{
    if (path == nullptr) {
        return 0;
    }
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        const os_file_backend* be = os_file_backend_get(kind);
        if (be->is_valid != nullptr) {
            return be->is_valid(path) != 0 ? 1 : 0;
        }
        return be->is_exist != nullptr && be->is_exist(path) != 0 ? 1 : 0;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        return 0;
    }
    return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? 1 : 0;
}

extern "C" int32_t
os_file_copy(const char* src, const char* dst, int32_t fail_if_exists)
{
    if (src == nullptr || dst == nullptr) {
        os_file_log_err(__func__, "copy", src, EINVAL);
        return 0;
    }
    int32_t src_kind = os_file_path_route(src);
    int32_t dst_kind = os_file_path_route(dst);
    if (src_kind == dst_kind && src_kind != OS_FILE_TYPE_NORMAL) {
        const os_file_backend* be = os_file_backend_get(src_kind);
        if (be->file_copy != nullptr) {
            if (be->file_copy(src, dst, fail_if_exists) == 1) {
                return 1;
            }
            os_file_log_err(__func__, "copy", src, EIO);
            return 0;
        }
    }
    if (fail_if_exists == 1 && os_file_is_exist(dst)) {
        os_file_log_err(__func__, "copy to", dst, EEXIST);
        return 0;
    }

    if (src_kind == OS_FILE_TYPE_NORMAL && dst_kind == OS_FILE_TYPE_NORMAL) {
        /* Emptying the target first would destroy a source that is the same file. */
        struct stat s1;
        struct stat s2;
        if (stat(src, &s1) == 0 && stat(dst, &s2) == 0 && s1.st_dev == s2.st_dev &&
            s1.st_ino == s2.st_ino) {
            return 1;
        }
    }

    int32_t in = os_file_open_real(src, OS_FILE_MODE_READ, 0, __FILE__, __LINE__);
    if (in == OS_INVALID_HANDLE) {
        return 0;
    }
    int64_t size = os_file_size_in_bytes(in);
    int32_t out;
    if (dst_kind == OS_FILE_TYPE_NORMAL) {
        struct stat st;
        int perm = src_kind == OS_FILE_TYPE_NORMAL && fstat(in, &st) == 0
                       ? (int)(st.st_mode & 07777)
                       : os_file_perm_bits(OS_FILE_PERM_DEFAULT);
        int flags = O_WRONLY | O_CREAT | O_TRUNC | (fail_if_exists == 1 ? O_EXCL : 0);
        out = os_file_sys_open(dst, flags, perm);
        if (out < 0) {
            os_file_log_err(__func__, "create", dst, errno);
            os_file_close(in);
            return 0;
        }
    } else {
        out = os_file_create_normal_with_copy(dst, OS_FILE_PERM_DEFAULT, 1, 0);
        if (out == OS_INVALID_HANDLE) {
            os_file_close(in);
            return 0;
        }
    }

    int32_t ok = size >= 0 ? 1 : 0;
    const uint32_t kBuf = 1u << 20;
    char* buf = ok ? (char*)malloc(kBuf) : nullptr;
    if (buf == nullptr) {
        ok = 0;
    }
    for (int64_t off = 0; ok && off < size;) {
        uint32_t n = size - off < (int64_t)kBuf ? (uint32_t)(size - off) : kBuf;
        if (os_file_read_by_offset(in, off, buf, n) != 1 ||
            os_file_write_by_offset(out, off, buf, n) != 1) {
            ok = 0;
        }
        off += n;
    }
    free(buf);
    os_file_close(in);
    if (os_file_close_normal(out) != 1) {
        ok = 0;
    }
    if (!ok) {
        /* A partial copy must not pass for the whole file. */
        if (dst_kind == OS_FILE_TYPE_NORMAL) {
            unlink(dst);
        } else {
            os_file_delete(dst);
        }
        os_file_log_err(__func__, "copy", src, EIO);
    }
    return ok;
}

extern "C" int32_t
os_file_check_overflow(const char* path, int32_t reserved, int64_t bytes)
{
    (void)reserved;
    if (path == nullptr) {
        return 1;
    }
    int32_t kind = os_file_type_via_path(path);
    if (kind == OS_FILE_TYPE_DFS || kind == OS_FILE_TYPE_ASM) {
        return 0;
    }
    if (kind == OS_FILE_TYPE_RAW) {
        return 1;
    }
    std::string dir(path);
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
        size_t slash = dir.rfind('/');
        if (slash == std::string::npos) {
            dir = ".";
        } else if (slash == 0) {
            dir = "/";
        } else {
            dir.resize(slash);
        }
    }
    struct statvfs vfs;
    if (statvfs(dir.c_str(), &vfs) != 0) {
        os_file_log_err(__func__, "free space", dir.c_str(), errno);
        return 1;
    }
    unsigned long long avail = (unsigned long long)vfs.f_bavail * vfs.f_frsize;
    return bytes > 0 && (unsigned long long)bytes > avail ? 1 : 0;
}
