// The event log. Plain POSIX calls only: the OS layer reports through this file, so
// calling back into it could recurse or deadlock.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "elog_priv.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os.h"
#include "xq/os_safe.h"

namespace {

struct Watch {
    int32_t code;
    int32_t mode;
};

constexpr int kWatchMax = 10;

struct ElogState {
    pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
    char prog[ELOG_NAME_MAX + 1] = "";
    char log_name[ELOG_NAME_MAX + 1] = "";
    char inst[ELOG_NAME_MAX + 1] = "";
    char dir[ELOG_PATH_MAX + 1] = "";
    bool dir_chosen = false;  // false until a directory was set or the default taken
    int64_t pid = 0;
    int32_t prog_kind = 0;
    int32_t flag = 0;
    int32_t elog_flag = 1;
    int32_t gdb_flag = 0;
    int32_t ulock_inited = 0;
    elog_mkdir_fn mkdir_fn = nullptr;
    elog_realpath_fn realpath_fn = nullptr;
    Watch watch[kWatchMax] = {};
    std::atomic<int32_t> n_watch{0};
};

ElogState g_elog;

const char* const kLevelNames[] = {"TRACE", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};

void
copy_cut(char* dst, size_t cap, const char* src)
{
    size_t n = strlen(src);
    if (n >= cap) {
        n = cap - 1;
    }
    memcpy(dst, src, n);
    dst[n] = '\0';
}

const char*
prog_name()
{
    return g_elog.prog[0] != '\0' ? g_elog.prog : program_invocation_short_name;
}

const char*
log_name()
{
    return g_elog.log_name[0] != '\0' ? g_elog.log_name : prog_name();
}

void
local_now(struct tm* tmv, int32_t* msec)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t secs = tv.tv_sec;
    localtime_r(&secs, tmv);
    *msec = static_cast<int32_t>(tv.tv_usec / 1000);
}

// Makes sure dir exists; it is created only through the host's hook.
bool
dir_exists(const char* dir)
{
    struct stat st;
    if (stat(dir, &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    if (g_elog.mkdir_fn == nullptr) {
        return false;
    }
    if (g_elog.mkdir_fn(dir) == 0) {
        return false;
    }
    return stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

// The log folder beside the program may lie in a shared folder (a program run from
// under the shared temporary folder), where anyone can make "log" first or put a
// link there: the folder is opened as os_path_open_trusted judges it (every folder
// and link on its way, no link at its own name, the user's or root's and writable
// by no one else), and the log files are made inside what was opened. A refused
// folder is not used, and the log goes to the working directory, judged the same
// way, as when no folder can be found. The folder's descriptor, or -1. REQUIRES mu.
int
open_dir_locked()
{
    if (g_elog.dir[0] == '\0' || !dir_exists(g_elog.dir)) {
        return -1;
    }
    char why[OS_SAFE_WHY_SIZE];
    int fd = os_path_open_trusted(g_elog.dir, O_PATH | O_DIRECTORY, 0, why, sizeof(why));
    if (fd >= 0 || strcmp(g_elog.dir, "./") == 0) {
        return fd;
    }
    os_refusal_tell("%s: event log folder not used: it %s", g_elog.dir, why);
    copy_cut(g_elog.dir, sizeof(g_elog.dir), "./");
    return os_path_open_trusted(g_elog.dir, O_PATH | O_DIRECTORY, 0, nullptr, 0);
}

// The process's log directory, taken once when nothing chose one. REQUIRES mu.
void
default_dir_locked()
{
    if (g_elog.dir_chosen) {
        return;
    }
    g_elog.dir_chosen = true;
    char path[OS_PRCS_PATH_SIZE];
    os_prcs_get_log_path(path);
    copy_cut(g_elog.dir, sizeof(g_elog.dir), path);
}

void
set_dir_locked(const char* dir)
{
    copy_cut(g_elog.dir, sizeof(g_elog.dir), dir == nullptr ? "" : dir);
    g_elog.dir_chosen = true;
}

// The month file's name (no folder) into out. REQUIRES mu.
int32_t
file_name_at(const struct tm* tmv, char* out, uint32_t size)
{
    if (out == nullptr || size == 0) {
        return 0;
    }
    int r;
    if (g_elog.elog_flag != 0) {
        r = snprintf(out, size, "%s_%04d%02d.log", log_name(), tmv->tm_year + 1900,
                     tmv->tm_mon + 1);
    } else {
        r = snprintf(out, size, "%s.log", log_name());
    }
    return (r > 0 && static_cast<uint32_t>(r) < size) ? 1 : 0;
}

int32_t
file_path_at(const struct tm* tmv, char* out, uint32_t size)
{
    default_dir_locked();
    if (g_elog.dir[0] == '\0' || out == nullptr || size == 0) {
        return 0;
    }
    char name[ELOG_NAME_MAX + 32];
    if (!file_name_at(tmv, name, sizeof(name))) {
        return 0;
    }
    size_t dlen = strlen(g_elog.dir);
    const char* sep = (dlen > 0 && g_elog.dir[dlen - 1] == '/') ? "" : "/";
    int r = snprintf(out, size, "%s%s%s", g_elog.dir, sep, name);
    return (r > 0 && static_cast<uint32_t>(r) < size) ? 1 : 0;
}

// Log files are opened in the folder opened for them as the call trace opens its
// own: a link, FIFO, device, another user's file or a second name planted at the
// name receives nothing, and a name that would lead into another folder is not
// used.
int
open_log(int dir_fd, const char* name)
{
    if (strchr(name, '/') != nullptr) {
        return -1;
    }
    return os_file_open_safe_at(dir_fd, name, O_WRONLY | O_APPEND | O_CREAT, 0644, OS_SAFE_WRITER,
                                nullptr, 0);
}

void
append_file(int dir_fd, const char* name, const char* buf, size_t len)
{
    int fd = open_log(dir_fd, name);
    if (fd < 0) {
        return;
    }
    // One write per line: O_APPEND keeps lines of other processes whole as well.
    ssize_t w;
    do {
        w = write(fd, buf, len);
    } while (w < 0 && errno == EINTR);
    close(fd);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void
vreport(int32_t level, bool print, const char* fmt, va_list ap)
{
    if (fmt == nullptr || level < ELOG_INFO || level > ELOG_FATAL) {
        return;
    }
    char text[ELOG_LINE_MAX];
    if (vsnprintf(text, sizeof(text), fmt, ap) < 0) {
        return;
    }
    char line[ELOG_LINE_MAX];
    uint32_t n = elog_write_text(level, text, line, sizeof(line));
    if (print && n > 0) {
        aq_fprintf_inner(stdout, "%s", line);
    }
}
#pragma GCC diagnostic pop

}  // namespace

extern "C" {

uint32_t
elog_write_text(int32_t level, const char* text, char* line, uint32_t size)
{
    if (level < ELOG_INFO || level > ELOG_FATAL || text == nullptr || line == nullptr || size < 2) {
        return 0;
    }
    struct tm tmv;
    int32_t msec;
    local_now(&tmv, &msec);
    long tid = syscall(SYS_gettid);
    // The names and the directory are read under the mutex, so a concurrent
    // elog_dll_var_init never shows half a name.
    bool locked = pthread_mutex_lock(&g_elog.mu) == 0;
    int64_t pid = g_elog.pid != 0 ? g_elog.pid : static_cast<int64_t>(getpid());
    int r = snprintf(line, size, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%s] %s P%lld T%ld %s",
                     tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                     tmv.tm_sec, msec, kLevelNames[level], prog_name(), static_cast<long long>(pid),
                     tid, text);
    uint32_t n = 0;
    if (r >= 0) {
        n = static_cast<uint32_t>(r) < size - 1 ? static_cast<uint32_t>(r) : size - 2;
        while (n > 0 && line[n - 1] == '\n') {
            n--;
        }
        line[n++] = '\n';
        line[n] = '\0';
        char name[ELOG_NAME_MAX + 32];
        if (locked) {
            default_dir_locked();
            int dir_fd = open_dir_locked();
            if (dir_fd >= 0) {
                if (file_name_at(&tmv, name, sizeof(name))) {
                    append_file(dir_fd, name, line, n);
                }
                close(dir_fd);
            }
        }
    }
    if (locked) {
        pthread_mutex_unlock(&g_elog.mu);
    }
    return n;
}

int32_t
elog_get_file_path(char* out, uint32_t size)
{
    struct tm tmv;
    int32_t msec;
    local_now(&tmv, &msec);
    pthread_mutex_lock(&g_elog.mu);
    int32_t ok = file_path_at(&tmv, out, size);
    pthread_mutex_unlock(&g_elog.mu);
    return ok;
}

void
elog_report_ex(int32_t level, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vreport(level, false, fmt, ap);
    va_end(ap);
}

void
elog_report_print(int32_t level, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vreport(level, true, fmt, ap);
    va_end(ap);
}

void
elog_report_dlerror(const char* path)
{
    const char* why = dlerror();
    // Both texts come from outside: they are arguments, never the format.
    elog_report_ex(ELOG_WARNING, "fail to load %s, %s", path == nullptr ? "" : path,
                   why == nullptr ? "Unknown error code" : why);
}

void
elog_info_report(int32_t info_id, int32_t word1, int32_t word2, const char* fmt, ...)
{
    (void)info_id;
    (void)word1;
    (void)word2;
    va_list ap;
    va_start(ap, fmt);
    vreport(ELOG_INFO, false, fmt, ap);
    va_end(ap);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
static void
st_report(int32_t event_id, int32_t n_args, va_list ap)
{
    const elog_st_row* row = elog_st_get_row(event_id);
    if (row == nullptr || row->n_args != n_args) {
        return;
    }
    vreport(row->level, false, row->fmt, ap);
}
#pragma GCC diagnostic pop

void
elog_st_report(int32_t event_id, int32_t n_args, ...)
{
    va_list ap;
    va_start(ap, n_args);
    st_report(event_id, n_args, ap);
    va_end(ap);
}

void
elog_st_report_cn(int32_t event_id, int32_t word, int32_t n_args, ...)
{
    (void)word;
    va_list ap;
    va_start(ap, n_args);
    st_report(event_id, n_args, ap);
    va_end(ap);
}

void
elog_time_now(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
              int32_t* second, int32_t* msec)
{
    struct tm tmv;
    int32_t ms;
    local_now(&tmv, &ms);
    if (year != nullptr) {
        *year = tmv.tm_year + 1900;
    }
    if (month != nullptr) {
        *month = tmv.tm_mon + 1;
    }
    if (day != nullptr) {
        *day = tmv.tm_mday;
    }
    if (hour != nullptr) {
        *hour = tmv.tm_hour;
    }
    if (minute != nullptr) {
        *minute = tmv.tm_min;
    }
    if (second != nullptr) {
        *second = tmv.tm_sec;
    }
    if (msec != nullptr) {
        *msec = ms;
    }
}

int32_t
elog_report_binary(const void* buf, uint32_t len, void* reserved)
{
    (void)reserved;
    if (buf == nullptr && len > 0) {
        return -1;
    }
    struct tm tmv;
    int32_t msec;
    local_now(&tmv, &msec);
    int32_t rc = -1;
    pthread_mutex_lock(&g_elog.mu);
    default_dir_locked();
    char name[ELOG_NAME_MAX + 40];
    int dir_fd = open_dir_locked();
    if (dir_fd >= 0) {
        int r = snprintf(name, sizeof(name), "%s_%04d%02d%02d_%02d%02d%02d.bin", log_name(),
                         tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                         tmv.tm_sec);
        int fd = r > 0 && static_cast<size_t>(r) < sizeof(name) ? open_log(dir_fd, name) : -1;
        if (fd >= 0) {
            const char* p = static_cast<const char*>(buf);
            uint32_t left = len;
            rc = 0;
            while (left > 0) {
                ssize_t w = write(fd, p, left);
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                if (w <= 0) {
                    rc = -1;
                    break;
                }
                p += w;
                left -= static_cast<uint32_t>(w);
            }
            close(fd);
        }
        close(dir_fd);
    }
    pthread_mutex_unlock(&g_elog.mu);
    return rc;
}

void
elog_dll_set_elog_flag(int32_t value)
{
    g_elog.elog_flag = value;
}

void
elog_dll_set_inst_name(const char* name)
{
    pthread_mutex_lock(&g_elog.mu);
    copy_cut(g_elog.inst, sizeof(g_elog.inst), name == nullptr ? "" : name);
    pthread_mutex_unlock(&g_elog.mu);
}

void
elog_dll_set_gdb_flag(int32_t value)
{
    g_elog.gdb_flag = value;
}

int32_t
elog_dll_get_gdb_flag(void)
{
    return g_elog.gdb_flag;
}

void
elog_dll_set_ulock_inited(int32_t value)
{
    g_elog.ulock_inited = value;
}

void
elog_dll_hook_init(elog_mkdir_fn mkdir_fn, void* h2, void* h3, void* h4, void* h5, void* h6,
                   void* h7, void* h8, elog_realpath_fn realpath_fn, void* h10, void* h11,
                   void* h12, void* h13, void* h14, void* h15, void* h16, void* h17)
{
    (void)h2, (void)h3, (void)h4, (void)h5, (void)h6, (void)h7, (void)h8;
    (void)h10, (void)h11, (void)h12, (void)h13, (void)h14, (void)h15, (void)h16, (void)h17;
    pthread_mutex_lock(&g_elog.mu);
    g_elog.mkdir_fn = mkdir_fn;
    g_elog.realpath_fn = realpath_fn;
    pthread_mutex_unlock(&g_elog.mu);
}

void
elog_dll_set_log_dir(const char* dir)
{
    pthread_mutex_lock(&g_elog.mu);
    set_dir_locked(dir);
    pthread_mutex_unlock(&g_elog.mu);
}

void
elog_dll_var_init(int32_t prog_kind, int32_t flag, const char* prog_name_in,
                  const char* log_name_in, int64_t pid, int32_t reserved)
{
    (void)reserved;
    pthread_mutex_lock(&g_elog.mu);
    g_elog.prog_kind = prog_kind;
    g_elog.flag = flag;
    if (prog_name_in != nullptr) {
        copy_cut(g_elog.prog, sizeof(g_elog.prog), prog_name_in);
    }
    if (log_name_in != nullptr) {
        char name[ELOG_NAME_MAX + 1];
        const char* pct = strstr(log_name_in, "%s");
        if (pct != nullptr) {
            // Only the one "%s" is filled, and by plain copying: the name is not a format.
            size_t head = static_cast<size_t>(pct - log_name_in);
            std::string joined(log_name_in, head);
            joined += g_elog.inst;
            joined += pct + 2;
            copy_cut(name, sizeof(name), joined.c_str());
        } else {
            copy_cut(name, sizeof(name), log_name_in);
        }
        copy_cut(g_elog.log_name, sizeof(g_elog.log_name), name);
    }
    g_elog.pid = pid;  // 0: the id of whichever process writes (forks included)
    char path[OS_PRCS_PATH_SIZE];
    os_prcs_get_log_path(path);
    set_dir_locked(path);
    pthread_mutex_unlock(&g_elog.mu);
}

void
elog_xqerr_clear(void)
{
    pthread_mutex_lock(&g_elog.mu);
    g_elog.n_watch = 0;
    pthread_mutex_unlock(&g_elog.mu);
}

int32_t
elog_xqerr_set(int32_t code, int32_t mode)
{
    int32_t rc = -1;
    pthread_mutex_lock(&g_elog.mu);
    for (int32_t i = 0; i < g_elog.n_watch; i++) {
        if (g_elog.watch[i].code == code) {
            g_elog.watch[i].mode = mode;
            rc = 0;
        }
    }
    if (rc != 0 && g_elog.n_watch < kWatchMax) {
        g_elog.watch[g_elog.n_watch.load()] = Watch{code, mode};
        g_elog.n_watch.fetch_add(1);
        rc = 0;
    }
    pthread_mutex_unlock(&g_elog.mu);
    return rc;
}

int32_t
elog_xqerr_get_mode(int32_t code)
{
    // Every push asks; an empty list answers without the lock.
    if (g_elog.n_watch.load() == 0) {
        return 0;
    }
    int32_t mode = 0;
    pthread_mutex_lock(&g_elog.mu);
    for (int32_t i = 0; i < g_elog.n_watch; i++) {
        if (g_elog.watch[i].code == code) {
            mode = g_elog.watch[i].mode;
        }
    }
    pthread_mutex_unlock(&g_elog.mu);
    return mode;
}

}  // extern "C"
