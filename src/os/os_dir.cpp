/* Directories: existence, creation with parents, emptiness, removal of a whole
 * tree, listings of files by suffix and of raw devices. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os_file_priv.h"
#include "xq/elog.h"

// Made by os_dir_get_first_file and owned by the caller until os_dir_close. It keeps only the
// stream position, so directory and suffix are passed again on each step.
struct os_dir_handle {
    DIR* dir;
};

namespace {

/* Deep enough for any real tree; deeper ones are refused rather than risk the
 * stack. */
constexpr int kMaxDepth = 128;

// stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
// examined counts as absent.
int32_t
normal_dir_is_exist(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

// A back-end that is not installed, or that lacks this hook, reports the directory as absent.
int32_t
backend_dir_is_exist(int32_t kind, const char* path)
{
    const os_file_backend* be = os_file_backend_get(kind);
    return be->dir_is_exist != nullptr && be->dir_is_exist(path) != 0 ? 1 : 0;
}

/* mkdir -p: 0 or the errno of the step that failed. The folders hold the
 * libraries' own files (logs, bad files, backups): each one made is private to the
 * user, 0700 and never wider than the umask allows, so no one else can plant or
 * swap names in it, whatever umask the process runs under. */
int
make_dirs(const char* path)
{
    std::string p(path);
    // Trailing slashes would only repeat the last step; the size test keeps a lone "/" intact.
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    // Each prefix that ends before a slash or at the end of the path is made in turn: "/a/b" gives
    // "/a", then "/a/b". Starting at 1 keeps the leading slash from yielding an empty name.
    for (size_t i = 1; i <= p.size(); i++) {
        if (i < p.size() && p[i] != '/') {
            continue;
        }
        std::string part = p.substr(0, i);
        if (mkdir(part.c_str(), 0700) == 0) {
            continue;
        }
        // Saved at once, because the stat in the next test may overwrite errno. Trying mkdir first
        // and looking afterwards means that a folder made by another process in the meantime is
        // accepted.
        int err = errno;
        if (err == EEXIST && normal_dir_is_exist(part.c_str())) {
            continue;
        }
        // The name is taken by something that is not a directory, and ENOTDIR says so more clearly
        // than EEXIST.
        if (err == EEXIST) {
            err = ENOTDIR;
        }
        return err;
    }
    return 0;
}

// Shared body of the public create calls: 1 on success, 0 on failure. On the normal file system a
// directory that already exists is a success. func is the public caller's name for the log line.
int32_t
dir_create(const char* path, int32_t log, const char* func)
{
    if (path == nullptr || path[0] == '\0') {
        if (log) {
            os_file_log_err(func, "create directory", path, EINVAL);
        }
        return 0;
    }
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        const os_file_backend* be = os_file_backend_get(kind);
        // Only a result of exactly 1 counts as success; a missing hook and a refusal are both
        // reported as ENODEV.
        if (be->dir_create != nullptr && be->dir_create(path) == 1) {
            return 1;
        }
        if (log) {
            os_file_log_err(func, "create directory", path, ENODEV);
        }
        return 0;
    }
    int err = make_dirs(path);
    if (err != 0) {
        if (log) {
            os_file_log_err(func, "create directory", path, err);
        }
        return 0;
    }
    return 1;
}

/* A listing of the directory whose descriptor is close-on-exec from the start. */
DIR*
open_dir(const char* path)
{
    int fd = os_file_sys_open(path, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) {
        return nullptr;
    }
    DIR* d = fdopendir(fd);
    // fdopendir takes over the descriptor only when it succeeds; on failure it must still be
    // closed here.
    if (d == nullptr) {
        close(fd);
    }
    return d;
}

/* 1 empty, 0 not empty, -1 cannot be read (errno set). */
int
normal_dir_empty(const char* path)
{
    DIR* d = open_dir(path);
    if (d == nullptr) {
        return -1;
    }
    int empty = 1;
    // The first entry other than "." and ".." settles the answer, so a large directory is not read
    // to its end.
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            empty = 0;
            break;
        }
    }
    closedir(d);
    return empty;
}

/* Removes the entries of the open directory dfd, then nothing else (the caller
 * removes the directory itself). 0 or an errno. */
int
remove_tree_at(int dfd, int depth)
{
    // This function owns dfd from here on and closes it on every way out, so callers must not.
    // Each level keeps a stream open while its children are removed, so the limit also bounds the
    // open descriptors.
    if (depth > kMaxDepth) {
        close(dfd);
        return ELOOP;
    }
    DIR* d = fdopendir(dfd);
    if (d == nullptr) {
        int err = errno;
        close(dfd);
        return err;
    }
    int err = 0;
    while (err == 0) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        struct dirent* e = readdir(d);
        if (e == nullptr) {
            err = errno;
            break;
        }
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        struct stat st;
        // Looks at the entry itself: a link to a directory is unlinked as a link and its target is
        // never entered.
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            err = errno;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW repeats the link check at the moment of opening, in case the entry was
            // replaced after fstatat.
            int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                err = errno;
                break;
            }
            // The subdirectory must be emptied before AT_REMOVEDIR can succeed. The first error
            // ends the loops at all levels; what was removed by then stays removed.
            err = remove_tree_at(sub, depth + 1);
            if (err == 0 && unlinkat(dirfd(d), e->d_name, AT_REMOVEDIR) != 0) {
                err = errno;
            }
        } else if (unlinkat(dirfd(d), e->d_name, 0) != 0) {
            err = errno;
        }
    }
    // Also closes dfd, which the stream took over.
    closedir(d);
    return err;
}

bool
suffix_matches(const char* name, const char* suffix)
{
    // No suffix means that every name matches.
    if (suffix == nullptr || suffix[0] == '\0') {
        return true;
    }
    size_t n = strlen(name);
    size_t s = strlen(suffix);
    // The length test comes first so that the pointer never starts before the name. Case is
    // ignored: "A.LOG" matches ".log".
    return n >= s && strcasecmp(name + n - s, suffix) == 0;
}

/* Length of "dir/name" as the listing forms it. */
size_t
joined_len(const char* dir, const char* name)
{
    // Adds a separator only where one is needed: "/data" and "/data/" with "a.log" both give 11.
    size_t d = strlen(dir);
    bool sep = d > 0 && dir[d - 1] != '/';
    return d + (sep ? 1 : 0) + strlen(name);
}

bool
is_regular_file(const char* dir, const struct dirent* e)
{
    // The entry type usually saves a stat. Some file systems do not supply it, and a link has to
    // be followed to its target, so those two cases go on to stat.
    if (e->d_type == DT_REG) {
        return true;
    }
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) {
        return false;
    }
    std::string full(dir);
    if (!full.empty() && full.back() != '/') {
        full += '/';
    }
    full += e->d_name;
    struct stat st;
    return stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Moves the stream to the next fitting file and copies its bare name, without the directory. The
// tests run from cheap to costly, with the possible stat last. Names whose joined path would be
// longer than OS_PATH_MAX_LEN are passed over silently.
int32_t
next_match(DIR* d, const char* dir, const char* suffix, char* name)
{
    while (struct dirent* e = readdir(d)) {
        if (!suffix_matches(e->d_name, suffix)) {
            continue;
        }
        if (joined_len(dir, e->d_name) > OS_PATH_MAX_LEN) {
            continue;
        }
        if (!is_regular_file(dir, e)) {
            continue;
        }
        if (name != nullptr) {
            memcpy(name, e->d_name, strlen(e->d_name) + 1);
        }
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" int32_t
os_dir_is_exist(const char* path)
{
    if (path == nullptr) {
        return 0;
    }
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        return backend_dir_is_exist(kind, path);
    }
    return normal_dir_is_exist(path);
}

extern "C" int32_t
os_path_is_dir(const char* path)
{
    return os_dir_is_exist(path);
}

extern "C" int32_t
os_dir_create(const char* path)
{
    return dir_create(path, 1, __func__);
}

extern "C" int32_t
os_dir_create_without_log(const char* path)
{
    return dir_create(path, 0, __func__);
}

// 1 only for a directory that was read and found empty; a null, missing or unreadable path gives
// 0, just as a filled one does.
extern "C" int32_t
os_dir_is_empty(const char* path)
{
    if (path == nullptr) {
        return 0;
    }
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        const os_file_backend* be = os_file_backend_get(kind);
        return be->dir_is_empty != nullptr && be->dir_is_empty(path) != 0 ? 1 : 0;
    }
    return normal_dir_empty(path) == 1 ? 1 : 0;
}

// Stricter than os_dir_create: an existing directory is accepted only while it is empty.
extern "C" int32_t
os_dir_create_ex(const char* path)
{
    if (os_dir_is_exist(path)) {
        if (os_dir_is_empty(path)) {
            return 1;
        }
        os_file_log_err(__func__, "create directory", path, ENOTEMPTY);
        return 0;
    }
    return dir_create(path, 1, __func__);
}

// A directory that is already gone counts as deleted and gives 1. file and line are the caller's
// position and serve only the log line.
extern "C" int32_t
os_dir_delete_ex(const char* path, const char* file, int32_t line)
{
    if (path == nullptr) {
        return 0;
    }
    int32_t kind = os_file_path_route(path);
    int err = 0;
    if (kind != OS_FILE_TYPE_NORMAL) {
        const os_file_backend* be = os_file_backend_get(kind);
        if (!backend_dir_is_exist(kind, path)) {
            return 1;
        }
        if (be->dir_delete == nullptr || be->dir_delete(path) != 1) {
            err = ENODEV;
        }
    } else {
        struct stat st;
        // lstat does not follow a link, so a path that is itself a link to a directory is refused
        // with ENOTDIR rather than having its target emptied.
        if (lstat(path, &st) != 0) {
            return errno == ENOENT ? 1 : 0;
        }
        if (!S_ISDIR(st.st_mode)) {
            err = ENOTDIR;
        } else {
            int fd = os_file_sys_open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
            // remove_tree_at closes fd and leaves the directory itself in place, so rmdir comes
            // last and only after the contents went without error.
            err = fd < 0 ? errno : remove_tree_at(fd, 0);
            if (err == 0 && rmdir(path) != 0) {
                err = errno;
            }
        }
    }
    if (err != 0) {
        char text[128];
        elog_report_ex(ELOG_ERROR, "%s: delete directory failed (path: %s, code = %d: %s) [%s:%d]",
                       __func__, path, err, strerror_r(err, text, sizeof text),
                       file != nullptr ? file : "", (int)line);
        return 0;
    }
    return 1;
}

// The handle is allocated only once a first match is found. A null result therefore covers a
// failed open, no match and no memory alike, and leaves the caller nothing to close.
extern "C" os_dir_handle*
os_dir_get_first_file(const char* dir, const char* suffix, char* name)
{
    if (dir == nullptr) {
        return nullptr;
    }
    DIR* d = open_dir(dir);
    if (d == nullptr) {
        return nullptr;
    }
    if (!next_match(d, dir, suffix, name)) {
        closedir(d);
        return nullptr;
    }
    os_dir_handle* h = (os_dir_handle*)malloc(sizeof(os_dir_handle));
    if (h == nullptr) {
        closedir(d);
        return nullptr;
    }
    h->dir = d;
    return h;
}

extern "C" int32_t
os_dir_get_next_file(os_dir_handle* handle, const char* dir, const char* suffix, char* name)
{
    if (handle == nullptr || dir == nullptr) {
        return 0;
    }
    // dir must be the directory the handle was opened on: names come from the stream, but length
    // and type are judged on the path built from dir.
    return next_match(handle->dir, dir, suffix, name);
}

// Releases the stream and the handle together; the handle must not be used afterwards.
extern "C" void
os_dir_close(os_dir_handle* handle)
{
    if (handle == nullptr) {
        return;
    }
    closedir(handle->dir);
    free(handle);
}

extern "C" int32_t
os_dir_get_raw_dev(const char* dir, char* table, uint32_t capacity, uint32_t* count)
{
    if (count != nullptr) {
        *count = 0;
    }
    if (dir == nullptr) {
        return 0;
    }
    DIR* d = open_dir(dir);
    if (d == nullptr) {
        return 0;
    }
    // Belongs to the stream and is closed with it, so it gets no close of its own.
    int dfd = dirfd(d);
    uint32_t found = 0;
    while (struct dirent* e = readdir(d)) {
        if (e->d_type != DT_BLK && e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) {
            continue;
        }
        struct stat st;
        // Flags of 0 follow links, so a link to a block device is listed under the link's name.
        if (fstatat(dfd, e->d_name, &st, 0) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev == 0) {
            continue;
        }
        size_t n = strlen(e->d_name);
        if (n > OS_PATH_MAX_LEN) {
            continue;
        }
        // Counting goes on when the table is full, so the caller learns the size it needs: three
        // devices with capacity 2 store two names, set count to 3 and return 0. Each name starts
        // at a multiple of OS_PATH_BUF_SIZE.
        if (table != nullptr && found < capacity) {
            memcpy(table + (size_t)found * OS_PATH_BUF_SIZE, e->d_name, n + 1);
        }
        found++;
    }
    closedir(d);
    if (count != nullptr) {
        *count = found;
    }
    return found <= capacity ? 1 : 0;
}
