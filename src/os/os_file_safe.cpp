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

#include "os_priv.h"
#include "xq/os_safe.h"

namespace {

// A reason built to the room why has (size bytes), its text shown as every
// refusal shows it.
__attribute__((format(printf, 3, 4))) void
say(char* why, size_t size, const char* fmt, ...)
{
    if (why != nullptr && size > 0) {
        char raw[OS_REFUSAL_TEXT_SIZE];
        va_list ap;
        va_start(ap, fmt);
        if (vsnprintf(raw, sizeof(raw), fmt, ap) < 0) {
            raw[0] = '\0';
        }
        va_end(ap);
        os_refusal_format(why, size, "%s", raw);
    }
}

// A reason that names a folder or link on the way: lead, the name, then the rest
// (fmt). The name, which may be as long as a path and hold control characters,
// gives way around "..." to the room why has, so what is wrong there stays whole.
__attribute__((format(printf, 5, 6))) void
say_named(char* why, size_t size, const char* lead, const char* name, const char* fmt, ...)
{
    if (why != nullptr && size > 0) {
        char rest[OS_REFUSAL_TEXT_SIZE];
        va_list ap;
        va_start(ap, fmt);
        if (vsnprintf(rest, sizeof(rest), fmt, ap) < 0) {
            rest[0] = '\0';
        }
        va_end(ap);
        os_refusal_show_named(lead, name, rest, why, size);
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

// Checks st against need and the kind flags asked for (a folder with O_DIRECTORY,
// either with O_PATH, else a regular file); 0 when it passes, else the errno to
// refuse with.
int
check_stat(const struct stat& st, int flags, uint32_t need, char* why, size_t size)
{
    if (S_ISLNK(st.st_mode)) {
        say(why, size, "is a symbolic link");
        return ELOOP;
    }
    const bool dir_ok = (flags & (O_DIRECTORY | O_PATH)) != 0;
    const bool file_ok = (flags & O_DIRECTORY) == 0;
    if (!(S_ISREG(st.st_mode) && file_ok) && !(S_ISDIR(st.st_mode) && dir_ok)) {
        say(why, size, file_ok ? "is not a regular file" : "is not a folder");
        return file_ok ? EINVAL : ENOTDIR;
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
    if ((need & OS_SAFE_TRUSTED) != 0 && trusted_stat(st, why, size) != 1) {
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

// A folder on the way to a file whose content decides something: the user's or
// root's, and writable by no one else unless it is root's and sticky (as /tmp),
// where no one may rename or remove a name someone else made.
bool
way_folder_ok(const struct stat& st, const char* at, char* why, size_t size)
{
    const uid_t me = geteuid();
    if (st.st_uid != me && st.st_uid != 0) {
        say_named(why, size, "lies in ", at, ", owned by uid %u", static_cast<unsigned>(st.st_uid));
        return false;
    }
    const bool shared = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (shared && !(st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0)) {
        say_named(why, size, "lies in ", at, ", writable by group or others (mode %04o)",
                  static_cast<unsigned>(st.st_mode & 07777));
        return false;
    }
    return true;
}

// Links followed on one way before it counts as a loop, as the kernel counts.
constexpr int kMaxLinks = 40;
// Bounds of one way: its text, and the folders on it. The walk takes no memory of
// the heap, so a start-up that runs short of it is not turned from its files.
constexpr size_t kWayText = PATH_MAX;
constexpr int kWayDepth = 256;

// The folders of a way from the root down, each one opened (O_PATH) and judged
// before the next name is looked up in it, and the way as a path for reasons.
struct Way {
    int fds[kWayDepth];
    size_t ends[kWayDepth];  // where each folder's part of shown ends
    int n = 0;
    char shown[kWayText] = "";

    Way() = default;
    Way(const Way&) = delete;
    Way& operator=(const Way&) = delete;
    ~Way()
    {
        for (int i = 0; i < n; i++) {
            close(fds[i]);
        }
    }
    int folder() const { return fds[n - 1]; }
    // Adds the folder fd named name (len bytes); false when the way is too deep.
    bool push(int fd, const char* name, size_t len)
    {
        const size_t at = n > 0 ? ends[n - 1] : 0;
        if (n == kWayDepth || at + len + 2 > sizeof(shown)) {
            return false;
        }
        if (n > 0) {
            shown[at] = '/';
            memcpy(shown + at + 1, name, len);
            shown[at + 1 + len] = '\0';
        }
        fds[n] = fd;
        ends[n] = n > 0 ? at + 1 + len : 0;
        n++;
        return true;
    }
    void up()
    {
        if (n > 1) {
            close(fds[--n]);
            shown[ends[n - 1]] = '\0';
        }
    }
    void to_root()
    {
        while (n > 1) {
            up();
        }
    }
    // The way with name after it, for a reason (cut to size).
    const char* at(const char* name, char* buf, size_t size) const
    {
        if (snprintf(buf, size, "%s/%s", shown, name) < 0) {
            buf[0] = '\0';
        }
        return buf;
    }
};

// The next name of text from *pos on ("" and "." left out) into name; false when
// there is none. ENAMETOOLONG in *err for a name too long for any folder.
bool
next_name(const char* text, size_t len, size_t* pos, char (&name)[NAME_MAX + 1], int* err)
{
    while (*pos < len) {
        size_t i = *pos;
        while (i < len && text[i] == '/') {
            i++;
        }
        size_t j = i;
        while (j < len && text[j] != '/') {
            j++;
        }
        *pos = j;
        const size_t n = j - i;
        if (n == 0 || (n == 1 && text[i] == '.')) {
            continue;
        }
        if (n > NAME_MAX) {
            *err = ENAMETOOLONG;
            return false;
        }
        memcpy(name, text + i, n);
        name[n] = '\0';
        return true;
    }
    return false;
}

// True when text holds a name from pos on.
bool
more_names(const char* text, size_t len, size_t pos)
{
    char name[NAME_MAX + 1];
    int err = 0;
    return next_name(text, len, &pos, name, &err) || err != 0;
}

// Walks path from the root down (a relative path from the working folder's real
// path), judging every folder on the way and every link passed: a link counts only
// when it is the user's or root's (its folder passed already). With follow_last a
// link at the last name is judged and followed the same way (it names an existing
// file or folder whose content is judged); without it the last name is left as it
// stands, for the caller to refuse a link there. On success way ends at the folder
// holding the last name, and last is that name ("." when the path ends at a folder
// reached by "..", or is "/"). 0, or the errno with why.
int
walk(const char* path, Way& way, char (&last)[NAME_MAX + 1], bool follow_last, char* why,
     size_t size)
{
    char rest[kWayText];
    size_t len = 0;
    if (path[0] != '/') {
        if (getcwd(rest, sizeof(rest)) == nullptr) {
            const int err = errno;
            say(why, size, "lies in a working folder that cannot be found: %s", strerror(err));
            return err;
        }
        len = strlen(rest);
        rest[len++] = '/';
    }
    const size_t plen = strlen(path);
    if (len + plen >= sizeof(rest)) {
        say(why, size, "has a name too long");
        return ENAMETOOLONG;
    }
    memcpy(rest + len, path, plen + 1);
    len += plen;
    const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        const int err = errno;
        say(why, size, "cannot be opened: %s", strerror(err));
        return err;
    }
    way.push(root, "", 0);
    struct stat st;
    if (fstat(root, &st) != 0 || !way_folder_ok(st, "/", why, size)) {
        return EPERM;
    }
    const uid_t me = geteuid();
    int links = 0;
    size_t pos = 0;
    char name[NAME_MAX + 1];
    char at[kWayText + NAME_MAX + 2];  // the way and its next name, for a reason
    int err = 0;
    snprintf(last, sizeof(last), ".");
    while (next_name(rest, len, &pos, name, &err)) {
        if (strcmp(name, "..") == 0) {
            way.up();
            continue;
        }
        const bool at_last = !more_names(rest, len, pos);
        if (at_last && !follow_last) {
            memcpy(last, name, sizeof(name));
            return 0;
        }
        way.at(name, at, sizeof(at));
        int fd = openat(way.folder(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && at_last) {
            // The open at the last name says what is missing there.
            memcpy(last, name, sizeof(name));
            return 0;
        }
        if (fd < 0) {
            err = errno;
            say_named(why, size, "lies in ", at, ", which cannot be opened: %s", strerror(err));
            return err;
        }
        if (fstat(fd, &st) != 0) {
            err = errno;
            close(fd);
            say_named(why, size, "lies in ", at, ", which cannot be examined: %s", strerror(err));
            return err;
        }
        if (at_last && !S_ISLNK(st.st_mode)) {
            // What stands there is opened and judged by the caller, as named.
            close(fd);
            memcpy(last, name, sizeof(name));
            return 0;
        }
        if (S_ISLNK(st.st_mode)) {
            // Anyone else's link could be turned to another file at any time.
            if (st.st_uid != me && st.st_uid != 0) {
                close(fd);
                if (at_last) {
                    say(why, size, "is a link of uid %u", static_cast<unsigned>(st.st_uid));
                } else {
                    say_named(why, size, "lies behind ", at, ", a link of uid %u",
                              static_cast<unsigned>(st.st_uid));
                }
                return EPERM;
            }
            // The rest of the way goes on from where the link leads.
            char next[kWayText];
            const ssize_t n = readlinkat(fd, "", next, sizeof(next));
            err = errno;
            close(fd);
            const size_t tail = len - pos;
            if (++links > kMaxLinks || n <= 0 ||
                static_cast<size_t>(n) + 1 + tail >= sizeof(next)) {
                say_named(why, size, "lies behind ", at, ", a link that cannot be followed");
                return n < 0 ? err : ELOOP;
            }
            if (next[0] == '/') {
                way.to_root();
            }
            next[n] = '/';
            memcpy(next + n + 1, rest + pos, tail);
            len = static_cast<size_t>(n) + 1 + tail;
            memcpy(rest, next, len);
            rest[len] = '\0';
            pos = 0;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            close(fd);
            say_named(why, size, "lies in ", at, ", which is not a folder");
            return ENOTDIR;
        }
        if (!way_folder_ok(st, at, why, size)) {
            close(fd);
            return EPERM;
        }
        if (!way.push(fd, name, strlen(name))) {
            close(fd);
            say(why, size, "has a way too deep");
            return ENAMETOOLONG;
        }
    }
    if (err != 0) {
        say(why, size, "has a name too long");
        return err;
    }
    return 0;
}

}  // namespace

extern "C" int32_t
os_file_open_safe_at(int32_t dir_fd, const char* name, int32_t flags, int32_t perm, uint32_t need,
                     char* why, size_t why_size)
{
    if (name == nullptr || name[0] == '\0') {
        say(why, why_size, "has no name");
        return refuse(-1, ENOENT);
    }
    const bool trunc = (flags & O_TRUNC) != 0;
    int open_flags = (flags & ~O_TRUNC) | O_CLOEXEC;
    if ((flags & O_PATH) == 0) {
        open_flags |= O_NONBLOCK;
    }
    if ((need & OS_SAFE_FOLLOW) == 0) {
        open_flags |= O_NOFOLLOW;
    }
    int fd;
    do {
        fd = openat(dir_fd, name, open_flags, static_cast<mode_t>(perm));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP && (need & OS_SAFE_FOLLOW) == 0) {
            say(why, why_size, "is a symbolic link");
        } else if (err == ENXIO) {
            // A FIFO without a reader, opened for writing without blocking.
            say(why, why_size, "is not a regular file");
        } else if (err == ENOTDIR && (flags & O_DIRECTORY) != 0) {
            struct stat lst;
            const bool link = fstatat(dir_fd, name, &lst, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISLNK(lst.st_mode) && (need & OS_SAFE_FOLLOW) == 0;
            say(why, why_size, link ? "is a symbolic link" : "is not a folder");
            return refuse(-1, link ? ELOOP : err);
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
    if (int err = check_stat(st, flags, need, why, why_size); err != 0) {
        return refuse(fd, err);
    }
    // The flag only kept a planted FIFO from holding the open; a regular file
    // takes no notice of it, but readers of the descriptor should not see it.
    if ((flags & O_PATH) == 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (trunc && st.st_size != 0 && ftruncate(fd, 0) != 0) {
        const int err = errno;
        say(why, why_size, "cannot be emptied: %s", strerror(err));
        return refuse(fd, err);
    }
    return fd;
}

extern "C" int32_t
os_file_open_safe(const char* path, int32_t flags, int32_t perm, uint32_t need, char* why,
                  size_t why_size)
{
    return os_file_open_safe_at(AT_FDCWD, path, flags, perm, need, why, why_size);
}

extern "C" int32_t
os_file_open_in_dir_at(int32_t dir_fd, const char* name, uint32_t need, char* why, size_t why_size)
{
    if (dir_fd < 0 || name == nullptr || name[0] == '\0' || name[0] == '/') {
        say(why, why_size, "is not a name inside the folder");
        return refuse(-1, EINVAL);
    }
    int fd = os_file_open_safe_at(dir_fd, name, O_RDONLY, 0, need & ~OS_SAFE_FOLLOW, why, why_size);
    if (fd < 0) {
        return -1;
    }
    // The last part is no link; a linked folder on the way shows in the real path
    // of what was opened, which must lie under the real path of the folder opened.
    Real real = fd_real_path(fd);
    Real root = fd_real_path(dir_fd);
    if (real == nullptr || root == nullptr) {
        say(why, why_size, "cannot be placed in the folder");
        return refuse(fd, EPERM);
    }
    const size_t rlen = strlen(root.get());
    const bool at_root = rlen == 1 && root.get()[0] == '/';
    const bool inside =
        strncmp(real.get(), root.get(), rlen) == 0 && (real.get()[rlen] == '/' || at_root);
    if (!inside) {
        say(why, why_size, "leads out of the folder");
        return refuse(fd, EPERM);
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
    const int dir_fd = os_path_open_trusted(dir, O_PATH | O_DIRECTORY, 0, why, why_size);
    if (dir_fd < 0) {
        return -1;
    }
    const int fd = os_file_open_in_dir_at(dir_fd, name, need, why, why_size);
    const int err = errno;
    close(dir_fd);
    errno = err;
    return fd;
}

extern "C" int32_t
os_path_open_trusted(const char* path, int32_t flags, uint32_t need, char* why, size_t why_size)
{
    if (path == nullptr || path[0] == '\0') {
        say(why, why_size, "has no name");
        return refuse(-1, ENOENT);
    }
    Way way;
    char last[NAME_MAX + 1];
    const bool follow = (need & OS_SAFE_FOLLOW) != 0;
    if (int err = walk(path, way, last, follow, why, why_size); err != 0) {
        return refuse(-1, err);
    }
    return os_file_open_safe_at(way.folder(), last, flags & ~(O_CREAT | O_TRUNC), 0,
                                (need | OS_SAFE_TRUSTED) & ~OS_SAFE_FOLLOW, why, why_size);
}

extern "C" int32_t
os_path_check_trusted(const char* path, char* why, size_t why_size)
{
    int fd = os_path_open_trusted(path, O_PATH, 0, why, why_size);
    if (fd < 0) {
        return 0;
    }
    close(fd);
    return 1;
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
    if (dir == nullptr || dir[0] == '\0') {
        say(why, why_size, "is not a folder");
        return 0;
    }
    Way way;
    char last[NAME_MAX + 1];
    if (walk(dir, way, last, false, why, why_size) != 0) {
        return 0;
    }
    int fd = os_file_open_safe_at(way.folder(), last, O_PATH | O_DIRECTORY, 0, 0, why, why_size);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return 0;
    }
    close(fd);
    const uid_t me = geteuid();
    if (st.st_uid != me && st.st_uid != 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        say(why, why_size, "is owned by uid %u and writable by others (mode %04o)",
            static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
        return 0;
    }
    return 1;
}
