/*
 * Splits and classifies path texts and answers questions about the process's surroundings:
 * environment paths, working directory, system name, login name and error texts. Most functions
 * write into a buffer of the caller and return 1 or 0, but utl_path_get_dir returns 0 for success
 * and a negative code otherwise. Where no size is passed, the caller must provide enough room.
 * Error texts instead live in a buffer that each thread allocates on first use and reuses, so a
 * later call on that thread overwrites the earlier text.
 */
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "xq/os_tls.h"
#include "xq/utl.h"

namespace {

/* Product paths hold at most 256 characters. */
constexpr size_t kPathMax = 256;

// buf needs 257 bytes. An empty or overlong value is treated like an unset variable and leaves buf
// untouched, as a shortened path would name another place.
int
copy_env(const char* var, char* buf)
{
    const char* value = getenv(var);
    if (value == nullptr) {
        return 0;
    }
    size_t n = strlen(value);
    if (n == 0 || n > kPathMax) {
        return 0;
    }
    memcpy(buf, value, n + 1);
    return 1;
}

inline bool
is_sep(char c)
{
    return c == '/' || c == '\\';
}

const char*
last_sep(const char* path)
{
    const char* found = nullptr;
    for (const char* p = path; *p != '\0'; p++) {
        if (is_sep(*p)) {
            found = p;
        }
    }
    return found;
}

inline bool
is_drive_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

int
get_env_xqhome(char* buf)
{
    return copy_env("XQ_HOME", buf);
}

int
get_env_xqsvc_path(char* buf)
{
    return copy_env("XQ_SVC_PATH", buf);
}

int
get_current_dir(char* buf, uint32_t size)
{
    if (buf == nullptr || size == 0) {
        return 0;
    }
    // On the stack: a path query is no place for a refused allocation.
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) {
        return 0;
    }
    size_t n = strlen(cwd);
    bool add_sep = n == 0 || cwd[n - 1] != '/';
    // Counts the text, the slash that may be added and the terminator: "/home/x" needs 7 + 1 + 1 =
    // 9 bytes. The root already ends in a slash and gets no second one.
    if (n + (add_sep ? 1 : 0) + 1 > size) {
        return 0;
    }
    memcpy(buf, cwd, n);
    if (add_sep) {
        buf[n++] = '/';
    }
    buf[n] = '\0';
    return 1;
}

uint32_t
cut_path_end_dir(char* path)
{
    if (path == nullptr) {
        return 0;
    }
    uint32_t n = (uint32_t)strlen(path);
    // Removes one separator at most and leaves a lone "/" alone, since an empty text would no
    // longer mean the root. The result is the length before the cut.
    if (n > 1 && is_sep(path[n - 1])) {
        path[n - 1] = '\0';
    }
    return n;
}

int
utl_cut_path(const char* path, char* out)
{
    if (path == nullptr || out == nullptr) {
        return 0;
    }
    const char* sep = last_sep(path);
    const char* name = sep == nullptr ? path : sep + 1;
    // memmove lets out be the same buffer as path. The terminator is copied along, so a path
    // ending in a separator gives an empty name.
    memmove(out, name, strlen(name) + 1);
    return 1;
}

int
utl_cut_path_filename(const char* path, char* out)
{
    if (path == nullptr || out == nullptr) {
        return 0;
    }
    const char* sep = last_sep(path);
    if (sep == nullptr) {
        // A bare name starting with '+' or '$' has that one character as its directory; other bare
        // names belong to the working directory.
        if (path[0] == '+' || path[0] == '$') {
            out[0] = path[0];
            out[1] = '\0';
            return 1;
        }
        // Room for 256 characters, the slash that get_current_dir appends and the terminator.
        char cwd[kPathMax + 2];
        if (!get_current_dir(cwd, sizeof(cwd))) {
            return 0;
        }
        cut_path_end_dir(cwd);
        memcpy(out, cwd, strlen(cwd) + 1);
        return 1;
    }
    size_t n = (size_t)(sep - path);
    /* A file in the root keeps the root as its directory, not an empty text. */
    if (n == 0) {
        n = 1;
    }
    memmove(out, path, n);
    out[n] = '\0';
    return 1;
}

int
utl_path_get_dir(const char* path, char* out, uint32_t out_size)
{
    if (path == nullptr || out == nullptr) {
        return -6108;
    }
    // Here '/' alone separates, unlike in last_sep, and a path without one is copied whole.
    const char* sep = strrchr(path, '/');
    size_t n = sep == nullptr ? strlen(path) : (size_t)(sep - path);
    if (n + 1 > out_size) {
        return -6108;
    }
    memmove(out, path, n);
    out[n] = '\0';
    return 0;
}

int
is_absolute_dir(const char* path)
{
    if (path == nullptr || path[0] == '\0') {
        return 0;
    }
    return (path[0] == '+' || path[0] == '$' || path[0] == '/') ? 1 : 0;
}

// Also recognizes Windows forms: "C:\data" and "\\host" set both flags, while "C:data" sets
// neither. The tests run left to right and stop at the first mismatch, so a short text such as "C"
// is not read past its terminator.
utl_abs_dir
utl_is_absolute_dir_ex(const char* path)
{
    utl_abs_dir r = {0, 0};
    if (path == nullptr || path[0] == '\0') {
        return r;
    }
    if (path[0] == '+' || path[0] == '$' || path[0] == '/') {
        r.is_absolute = 1;
    } else if ((path[0] == '\\' && path[1] == '\\') ||
               (is_drive_letter(path[0]) && path[1] == ':' && is_sep(path[2]))) {
        r.is_absolute = 1;
        r.is_windows = 1;
    }
    return r;
}

int
is_valid_absolute_path(const char* path)
{
    if (path == nullptr || path[0] == '\0') {
        return 0;
    }
    // Needs one character other than '.' and '/' after the first: "/data" gives 1, while "/" and
    // "/.." give 0.
    for (const char* p = path + 1; *p != '\0'; p++) {
        if (*p != '.' && *p != '/') {
            return 1;
        }
    }
    return 0;
}

int
xq_get_os(char* buf, uint32_t size)
{
    if (buf == nullptr || size == 0) {
        return 0;
    }
    // Set first, so a failure further down leaves an empty text and not old contents.
    buf[0] = '\0';
    struct utsname u;
    if (uname(&u) != 0) {
        return 0;
    }
    size_t n = strlen(u.sysname);
    if (n + 1 > size) {
        return 0;
    }
    memcpy(buf, u.sysname, n + 1);
    return 1;
}

// Takes the name of the effective user from the account database, then LOGNAME, then USER. A
// longer name is cut to 128 bytes, so buf needs 129; with no name found it becomes empty.
void
utl_get_os_login_name(char* buf)
{
    const size_t kNameMax = 128;
    const char* name = nullptr;
    struct passwd pw;
    struct passwd* found = nullptr;
    // Without memory for the account record the environment names the user.
    const size_t kScratch = 16384;
    char* scratch = static_cast<char*>(malloc(kScratch));
    // getpwuid_r also returns 0 when no account matches, so found must be tested as well.
    if (scratch != nullptr && getpwuid_r(geteuid(), &pw, scratch, kScratch, &found) == 0 &&
        found != nullptr) {
        name = found->pw_name;
    }
    if (name == nullptr) {
        name = getenv("LOGNAME");
    }
    if (name == nullptr) {
        name = getenv("USER");
    }
    size_t n = name == nullptr ? 0 : strnlen(name, kNameMax);
    if (n > 0) {
        memcpy(buf, name, n);
    }
    buf[n] = '\0';
    // pw_name points into scratch, so this must come after the copy.
    free(scratch);
}

namespace {

constexpr size_t kErrTextLen = 256;
// The calling thread's text, made on its first call.
os_tls_slot g_err_text{free};

}  // namespace

char*
utl_strerror(int errnum)
{
    auto* text = static_cast<char*>(g_err_text.get());
    if (text == nullptr) {
        text = static_cast<char*>(malloc(kErrTextLen));
        // If the slot does not take the buffer, nothing would hold it after this call, so it is
        // freed and the fixed text serves instead.
        if (text != nullptr && !g_err_text.set(text)) {
            free(text);
            text = nullptr;
        }
        if (text == nullptr) {
            // The C library's own text, read only, without a translation.
            const char* fixed = strerrordesc_np(errnum);
            // The const is cast away just to fit the return type; callers must not write to the
            // text or free it.
            return const_cast<char*>(fixed != nullptr ? fixed : "Unknown error");
        }
    }
    // The GNU strerror_r may return a fixed string and leave text unused. That string is copied,
    // cut to 255 bytes, so that the caller gets the thread's own buffer.
    const char* msg = strerror_r(errnum, text, kErrTextLen);
    if (msg != text) {
        size_t n = strnlen(msg, kErrTextLen - 1);
        memcpy(text, msg, n);
        text[n] = '\0';
    }
    return text;
}

void
utl_strerror_free(char* text)
{
    /* The text lives in a per-thread buffer. */
    (void)text;
}
