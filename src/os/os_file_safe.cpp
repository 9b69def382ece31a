// Opening and trusting files that someone else may have planted or changed.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "xq/os_safe.h"

namespace {

__attribute__((format(printf, 3, 4))) void
say(char* why, size_t size, const char* fmt, ...)
{
    if (why != nullptr && size > 0) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(why, size, fmt, ap);
        va_end(ap);
    }
}

int
refuse(int fd, int err)
{
    if (fd >= 0) {
        close(fd);
    }
    errno = err;
    return -1;
}

struct FreeDeleter {
    void operator()(char* p) const { free(p); }
};
using Real = std::unique_ptr<char, FreeDeleter>;

// Checks st against need; 0 when it passes, else the errno to refuse with.
int
check_stat(const struct stat& st, uint32_t need, char* why, size_t size)
{
    if (!S_ISREG(st.st_mode)) {
        say(why, size, "is not a regular file");
        return EINVAL;
    }
    const uid_t me = geteuid();
    if ((need & (OS_SAFE_OWNED | OS_SAFE_PRIVATE)) != 0 && st.st_uid != me) {
        say(why, size, "is owned by uid %u, not by this user (uid %u)",
            static_cast<unsigned>(st.st_uid), static_cast<unsigned>(me));
        return EPERM;
    }
    if ((need & OS_SAFE_ONE_NAME) != 0 && st.st_nlink > 1) {
        say(why, size, "has %lu hard links", static_cast<unsigned long>(st.st_nlink));
        return EPERM;
    }
    if ((need & OS_SAFE_PRIVATE) != 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        say(why, size, "is readable or writable by group or others (mode %04o)",
            static_cast<unsigned>(st.st_mode & 07777));
        return EPERM;
    }
    return 0;
}

// The real path of an open descriptor, or null.
Real
fd_real_path(int fd)
{
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char buf[PATH_MAX];
    ssize_t n = readlink(link, buf, sizeof(buf) - 1);
    if (n <= 0) {
        return Real(nullptr);
    }
    buf[n] = '\0';
    return Real(strdup(buf));
}

// 1 when the file of st is owned by this user or root and writable by no one
// else; 0 with why.
int32_t
trusted_stat(const struct stat& st, char* why, size_t size)
{
    const uid_t me = geteuid();
    if (st.st_uid != me && st.st_uid != 0) {
        say(why, size, "is owned by uid %u, neither this user (uid %u) nor root",
            static_cast<unsigned>(st.st_uid), static_cast<unsigned>(me));
        return 0;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        say(why, size, "is writable by group or others (mode %04o)",
            static_cast<unsigned>(st.st_mode & 07777));
        return 0;
    }
    return 1;
}

}  // namespace

extern "C" int32_t
os_file_open_safe(const char* path, int32_t flags, int32_t perm, uint32_t need, char* why,
                  size_t why_size)
{
    if (path == nullptr || path[0] == '\0') {
        say(why, why_size, "has no name");
        return refuse(-1, ENOENT);
    }
    const bool trunc = (flags & O_TRUNC) != 0;
    int open_flags = (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC;
    if ((need & OS_SAFE_FOLLOW) == 0) {
        open_flags |= O_NOFOLLOW;
    }
    int fd;
    do {
        fd = open(path, open_flags, static_cast<mode_t>(perm));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP && (need & OS_SAFE_FOLLOW) == 0) {
            say(why, why_size, "is a symbolic link");
        } else if (err == ENXIO) {
            // A FIFO without a reader, opened for writing without blocking.
            say(why, why_size, "is not a regular file");
        } else {
            say(why, why_size, "cannot be opened: %s", strerror(err));
        }
        return refuse(-1, err);
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        say(why, why_size, "cannot be examined: %s", strerror(err));
        return refuse(fd, err);
    }
    if (int err = check_stat(st, need, why, why_size); err != 0) {
        return refuse(fd, err);
    }
    // The flag only kept a planted FIFO from holding the open; a regular file
    // takes no notice of it, but readers of the descriptor should not see it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (trunc && st.st_size != 0 && ftruncate(fd, 0) != 0) {
        const int err = errno;
        say(why, why_size, "cannot be emptied: %s", strerror(err));
        return refuse(fd, err);
    }
    return fd;
}

extern "C" int32_t
os_file_open_in_dir(const char* dir, const char* name, uint32_t need, char* why, size_t why_size)
{
    if (dir == nullptr || dir[0] == '\0' || name == nullptr || name[0] == '\0' || name[0] == '/') {
        say(why, why_size, "is not a name inside the folder");
        return refuse(-1, EINVAL);
    }
    Real root(realpath(dir, nullptr));
    if (root == nullptr) {
        const int err = errno;
        say(why, why_size, "lies in a folder that cannot be found: %s", strerror(err));
        return refuse(-1, err);
    }
    const size_t dlen = strlen(dir);
    std::unique_ptr<char[]> path(new (std::nothrow) char[dlen + strlen(name) + 2]);
    if (path == nullptr) {
        say(why, why_size, "cannot be opened: %s", strerror(ENOMEM));
        return refuse(-1, ENOMEM);
    }
    memcpy(path.get(), dir, dlen);
    path[dlen] = '/';
    strcpy(path.get() + dlen + 1, name);
    int fd = os_file_open_safe(path.get(), O_RDONLY, 0, need & ~OS_SAFE_FOLLOW, why, why_size);
    if (fd < 0) {
        return -1;
    }
    // The last part is no link; a linked folder on the way shows in the real path
    // of what was opened.
    Real real = fd_real_path(fd);
    if (real == nullptr) {
        real.reset(realpath(path.get(), nullptr));
    }
    const size_t rlen = strlen(root.get());
    const bool inside = real != nullptr && strncmp(real.get(), root.get(), rlen) == 0 &&
                        (real.get()[rlen] == '/' || (rlen == 1 && root.get()[0] == '/'));
    if (!inside) {
        say(why, why_size, "leads out of the folder");
        return refuse(fd, EPERM);
    }
    return fd;
}

extern "C" int32_t
os_path_check_trusted(const char* path, char* why, size_t why_size)
{
    if (path == nullptr || path[0] == '\0') {
        say(why, why_size, "does not exist");
        return 0;
    }
    Real real(realpath(path, nullptr));
    struct stat st;
    if (real == nullptr || stat(real.get(), &st) != 0) {
        say(why, why_size, "does not exist");
        return 0;
    }
    return trusted_stat(st, why, why_size);
}

extern "C" int32_t
os_fd_check_trusted(int32_t fd, char* why, size_t why_size)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        say(why, why_size, "cannot be examined");
        return 0;
    }
    return trusted_stat(st, why, why_size);
}

extern "C" int32_t
os_dir_check_owner(const char* dir, char* why, size_t why_size)
{
    struct stat st;
    if (dir == nullptr || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        say(why, why_size, "is not a folder");
        return 0;
    }
    const uid_t me = geteuid();
    if (st.st_uid != me && st.st_uid != 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        say(why, why_size, "is owned by uid %u and writable by others (mode %04o)",
            static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
        return 0;
    }
    return 1;
}
