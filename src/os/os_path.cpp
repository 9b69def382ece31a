/* Path rules: which back-end a path or handle belongs to, which names the product
 * accepts, and where a named file is found. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "os_file_priv.h"
#include "xq/elog.h"

extern "C" int32_t
os_file_path_is_asm(const char* path)
{
    return path != nullptr && path[0] == '+' ? 1 : 0;
}

extern "C" int32_t
os_file_path_is_dfs(const char* path)
{
    // The second character is read only after the first matched, so a lone "$" compares its
    // terminator and fails. "$/data" matches, "$data" does not.
    return path != nullptr && path[0] == '$' && path[1] == '/' ? 1 : 0;
}

// A null path matches neither prefix and comes out as OS_FILE_TYPE_NORMAL, so callers must still
// check for null on that route.
extern "C" int32_t
os_file_path_route(const char* path)
{
    if (os_file_path_is_asm(path)) {
        return OS_FILE_TYPE_ASM;
    }
    if (os_file_path_is_dfs(path)) {
        return OS_FILE_TYPE_DFS;
    }
    return OS_FILE_TYPE_NORMAL;
}

extern "C" int32_t
os_file_handle_route(int32_t handle)
{
    // The order matters: the invalid handle is singled out before the ranges are looked at, and
    // negative handles are taken out before the bit test, since a negative number may have
    // OS_DFS_HANDLE_BIT set as well.
    if (handle == OS_INVALID_HANDLE) {
        return OS_FILE_TYPE_NONE;
    }
    if (handle < 0) {
        return OS_FILE_TYPE_ASM;
    }
    if ((handle & OS_DFS_HANDLE_BIT) != 0) {
        return OS_FILE_TYPE_DFS;
    }
    return OS_FILE_TYPE_NORMAL;
}

extern "C" void
os_file_log_err(const char* func, const char* what, const char* path, int err)
{
    // The caller's errno stays the failure's: callers report its reason after this.
    const int saved = errno;
    char text[128];
    // This is the GNU strerror_r, which returns the message and may leave text untouched, so the
    // returned pointer is what gets printed.
    const char* sys = strerror_r(err, text, sizeof text);
    if (path != nullptr) {
        elog_report_ex(ELOG_ERROR, "%s: %s failed (path: %s, code = %d: %s)", func, what, path, err,
                       sys);
    } else {
        elog_report_ex(ELOG_ERROR, "%s: %s failed (code = %d: %s)", func, what, err, sys);
    }
    errno = saved;
}

extern "C" void
os_file_log_err_fd(const char* func, const char* what, int32_t handle, int err)
{
    const int saved = errno;
    char text[128];
    const char* sys = strerror_r(err, text, sizeof text);
    elog_report_ex(ELOG_ERROR, "%s: %s failed (handle: %d, code = %d: %s)", func, what, (int)handle,
                   err, sys);
    errno = saved;
}

// Lets a caller set errno and return its result in one statement.
extern "C" int32_t
os_file_keep_errno(int err, int32_t ret)
{
    errno = err;
    return ret;
}

extern "C" int32_t
is_valid_pathname_raw(const char* path, int32_t flag)
{
    if (path == nullptr) {
        return 0;
    }
    size_t len = strlen(path);
    if (len == 0 || len > OS_PATH_MAX_LEN) {
        return 0;
    }
    // Names with these prefixes skip the character and last-name checks below; only the length
    // limit has been applied to them.
    if (path[0] == '+' || path[0] == '$') {
        return 1;
    }
    for (size_t i = 0; i < len; i++) {
        // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not negative and do
        // not fall under the control character test.
        unsigned char c = (unsigned char)path[i];
        if (c < 0x20 || c == 0x7F || strchr(";<>|\"?*", c) != nullptr) {
            return 0;
        }
    }
    if (flag == 1) {
        /* A file path must end in a name that can be a file. */
        const char* slash = strrchr(path, '/');
        // "logs/" leaves an empty last name and "logs/.." leaves "..", and both are refused;
        // "logs/a" leaves "a" and passes.
        const char* last = slash != nullptr ? slash + 1 : path;
        if (last[0] == '\0' || strcmp(last, ".") == 0 || strcmp(last, "..") == 0) {
            return 0;
        }
    }
    return 1;
}

extern "C" int32_t
is_valid_pathname(const char* path, int32_t flag)
{
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        // A null path was routed as normal, so strlen does not meet one here.
        if (strlen(path) > OS_PATH_MAX_LEN) {
            return 0;
        }
        const os_file_backend* be = os_file_backend_get(kind);
        // A back-end without a check of its own accepts every path within the length limit.
        if (be->is_valid_path == nullptr) {
            return 1;
        }
        return be->is_valid_path(path, flag) != 0 ? 1 : 0;
    }
    return is_valid_pathname_raw(path, flag);
}

extern "C" int32_t
os_file_check_postfix(const char* path)
{
    if (path == nullptr) {
        return 0;
    }
    // Only the text from the last dot counts, and case matters: "a.txt.log" passes as ".log",
    // while "a.TXT" and "run.log/data" do not.
    const char* dot = strrchr(path, '.');
    if (dot == nullptr) {
        return 0;
    }
    return strcmp(dot, ".txt") == 0 || strcmp(dot, ".log") == 0 || strcmp(dot, ".ini") == 0 ? 1 : 0;
}

extern "C" int32_t
os_file_type_via_path(const char* path)
{
    int32_t kind = os_file_path_route(path);
    if (kind != OS_FILE_TYPE_NORMAL) {
        return kind;
    }
    struct stat st;
    // stat follows links, so a link to a block device counts as raw. A path that cannot be
    // examined is reported as normal.
    if (path != nullptr && stat(path, &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev != 0) {
        return OS_FILE_TYPE_RAW;
    }
    return OS_FILE_TYPE_NORMAL;
}

extern "C" int32_t
os_file_type_via_id(int32_t handle)
{
    int32_t kind = os_file_handle_route(handle);
    if (kind != OS_FILE_TYPE_NORMAL) {
        return kind;
    }
    struct stat st;
    // Unlike the path version, this also counts character devices as raw.
    if (fstat(handle, &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) &&
        st.st_rdev != 0) {
        return OS_FILE_TYPE_RAW;
    }
    return OS_FILE_TYPE_NORMAL;
}

// Tries the name as given, then under the bin folder of XQ_HOME. Returns 1 with the found name in
// out, or 0 with out unchanged.
extern "C" int32_t
xq_get_valid_file_name(const char* path, char* out)
{
    if (path == nullptr || out == nullptr) {
        return 0;
    }
    size_t len = strlen(path);
    /* out holds OS_PATH_BUF_SIZE bytes: a longer name could not be handed back. */
    if (len >= OS_PATH_BUF_SIZE) {
        return 0;
    }
    if (os_file_is_exist(path)) {
        if (out != path) {
            // memmove, since out may overlap path.
            memmove(out, path, len + 1);
        }
        return 1;
    }
    const char* home = getenv("XQ_HOME");
    if (home == nullptr || home[0] == '\0') {
        return 0;
    }
    size_t home_len = strlen(home);
    // Avoids a doubled slash: "/opt/xq" and "/opt/xq/" both lead to "/opt/xq/bin/" and the name.
    // home_len is at least 1 here, so the index is valid.
    const char* sep = home[home_len - 1] == '/' ? "" : "/";
    char full[OS_PATH_BUF_SIZE];
    int n = snprintf(full, sizeof full, "%s%sbin%s%s", home, sep, "/", path);
    // snprintf returns the length it needed, so a result of the buffer's size or more means the
    // path was cut.
    if (n < 0 || (size_t)n >= sizeof full) {
        return 0;
    }
    if (!os_file_is_exist(full)) {
        return 0;
    }
    memcpy(out, full, (size_t)n + 1);
    return 1;
}
