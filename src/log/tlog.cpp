/* The trace log: the kind test, the line writer and the process's trace-log system
 * with its buffers and its flush thread. */
#include "xq/tlog.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "xq/cfg_fam.h"
#include "xq/mem.h"
#include "xq/os.h"

namespace {

// Formats trace lines in the calling thread, collects them in memory buffers and lets one
// background thread write them to .trc files. A writer appends to the current buffer under the
// system's mutex; a full one is queued and the flush thread is woken, and written buffers go back
// to a free list. Sequence numbers link the two sides: each accepted line gets the next number,
// and synchronous writers and explicit flushes wait until the written number reaches theirs. One
// global mutex guards the pointer to the open system and is always taken before the system's own
// mutex. Open must come before lines can reach a file, and close drains the buffers before freeing
// them.
constexpr uint32_t kWakeMs = 5000;
constexpr size_t kLineMax = 4096;

// One fixed-size block of whole lines. data keeps its full size for life; only the first used
// bytes hold text, so recycling a buffer just sets used to 0.
struct tlog_buf {
    std::vector<char> data;
    size_t used = 0;
    uint64_t last_seq = 0; /* sequence number of the last line in it */
};

/* A file of this system (a type of this file, so the containers stay private). */
struct trc_file {
    std::string name;
};

// All state of one open trace log. mutex guards the buffers, the sequence numbers and the start
// and stop flags. The four switches that reload can change are also read by the flush thread
// without the mutex, hence the atomic loads and stores on them.
struct tlog_sys {
    std::mutex mutex;
    std::condition_variable written_cv; /* synchronous writers wait for written_seq */
    os_event2 wake;

    std::string dir;
    std::string program;
    size_t buf_size = 0;
    size_t buf_limit = 0;
    // 0 makes each writer wait until its line was handled by the flush thread; any other value
    // lets it return at once.
    uint32_t asyn_flag = 1;
    uint32_t switch_mode = 0;
    uint32_t switch_limit = 0;
    int32_t max_files = -1;

    // The buffer being filled, or null after the flush thread took it or when no new one could be
    // made. A buffer is in one place at a time: here, in full, in free_bufs or in the flush
    // thread's hands.
    tlog_buf* cur = nullptr;
    std::deque<tlog_buf*> full;
    std::vector<tlog_buf*> free_bufs;
    // Buffers made so far. It never goes down, because buffers are recycled and not freed while
    // the system is open.
    size_t n_made = 0;

    // Number of the last accepted line. Dropped lines take no number, so nobody waits for one that
    // will never be written.
    uint64_t next_seq = 0;
    uint64_t written_seq = 0;
    uint64_t n_dropped = 0;

    bool started = false;
    bool stopping = false;
    // Set as the flush thread's last act on this object; waiters also test it so that they don't
    // wait for a thread that has ended.
    bool thread_done = false;
    os_thread_id thread_id = 0;
    std::condition_variable done_cv;

    /* flush thread's own state */
    int fd = -1;
    uint64_t file_lines = 0;
    uint64_t file_bytes = 0;
    time_t file_opened = 0;
    std::deque<trc_file> files; /* oldest first */
    std::string last_stamp;
    uint32_t same_stamp = 0;
};

// Guards g_sys. Lock order is this mutex first, then the system's; the flush thread takes only the
// latter, so a caller may wait for it while holding this one.
std::mutex g_open_mutex;
tlog_sys* g_sys = nullptr;

// Reads a setting that another thread may be storing. It gives a whole value but no ordering with
// other fields, which is enough for independent switches.
template <typename T>
T
load_relaxed(const T* p)
{
    return __atomic_load_n(p, __ATOMIC_RELAXED);
}

// Maps a kind to a mask word and a bit in it. Kind 1005 gives class 1, as 1005 / 1000 is odd, and
// bit 45, as 1005 % 64 is 45. Kinds 64 apart in the same class share a bit.
uint64_t
kind_bit(int32_t kind, uint32_t* cls)
{
    uint32_t k = static_cast<uint32_t>(kind);
    *cls = (k / 1000u) & 1u;
    return 1ull << (k % 64u);
}

// Makes a buffer if the memory limit allows it, else returns null. With 64 KB buffers and a 200 KB
// limit, three are made and the fourth is refused, as 256 exceeds 200. The first is exempt from
// the limit. Called with the mutex held, or before the thread exists.
tlog_buf*
buf_make(tlog_sys* sys)
{
    if ((sys->n_made + 1) * sys->buf_size > sys->buf_limit && sys->n_made > 0) {
        return nullptr;
    }
    auto* b = new (std::nothrow) tlog_buf;
    if (b == nullptr) {
        return nullptr;
    }
    // resize can throw when memory is short; the exception must not reach the C interface, so it
    // becomes a null result.
    try {
        b->data.resize(sys->buf_size);
    } catch (...) {
        delete b;
        return nullptr;
    }
    sys->n_made++;
    return b;
}

/* Caller holds the mutex. A full current buffer goes to the flush queue and a free
 * or new one takes its place; null when the memory limit forbids a new one. */
tlog_buf*
buf_room(tlog_sys* sys, size_t len)
{
    if (sys->cur != nullptr && sys->buf_size - sys->cur->used >= len) {
        return sys->cur;
    }
    if (sys->cur != nullptr && sys->cur->used > 0) {
        sys->full.push_back(sys->cur);
        sys->cur = nullptr;
        // Wakes the flush thread early, since waiting out its timeout would let full buffers pile
        // up against the limit.
        os_event2_set(&sys->wake);
    }
    if (sys->cur == nullptr) {
        if (!sys->free_bufs.empty()) {
            sys->cur = sys->free_bufs.back();
            sys->free_bufs.pop_back();
        } else {
            sys->cur = buf_make(sys);
        }
    }
    // An empty buffer holds any line, because the writer has cut len to buf_size; null here
    // therefore means that no buffer was to be had.
    if (sys->cur == nullptr || sys->buf_size - sys->cur->used < len) {
        return nullptr;
    }
    return sys->cur;
}

// Repeats after short writes and interrupted calls until all n bytes are out or an error ends it.
void
write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; /* a trace file that cannot be written loses lines, not the caller */
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// fsync pushes the file's data to disk before the descriptor goes. fd becomes -1, which makes the
// next line open a new file.
void
file_close(tlog_sys* sys)
{
    if (sys->fd >= 0) {
        fsync(sys->fd);
        close(sys->fd);
        sys->fd = -1;
    }
}

// Starts a new file named from the folder, the program and the current second. On failure fd stays
// -1, and the next line tries again.
void
file_open(tlog_sys* sys)
{
    time_t now = time(nullptr);
    struct tm tm_now;
    localtime_r(&now, &tm_now);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm_now);
    // Switches within one second would give the same name, so the second file gets "_1", the third
    // "_2"; a new second starts over without a suffix.
    if (sys->last_stamp == stamp) {
        sys->same_stamp++;
    } else {
        sys->same_stamp = 0;
    }
    sys->last_stamp = stamp;

    std::string name = sys->dir;
    if (!name.empty() && name.back() != '/') {
        name += '/';
    }
    name += sys->program + "_" + stamp;
    if (sys->same_stamp > 0) {
        char num[16];
        snprintf(num, sizeof num, "_%u", sys->same_stamp);
        name += num;
    }
    name += ".trc";
    sys->fd = open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    sys->file_lines = 0;
    sys->file_bytes = 0;
    sys->file_opened = now;
    if (sys->fd < 0) {
        return;
    }
    sys->files.push_back(trc_file{name});
    int32_t max_files = load_relaxed(&sys->max_files);
    // The new file counts too: with a limit of 3, opening a fourth removes the first. Only files
    // opened by this system are in the list, so those of earlier runs stay. Zero or a negative
    // limit keeps all.
    while (max_files > 0 && sys->files.size() > static_cast<size_t>(max_files)) {
        unlink(sys->files.front().name.c_str());
        sys->files.pop_front();
    }
}

// Tells whether the open file has reached its limit: lines in mode 1, megabytes in mode 2, minutes
// in mode 3. A limit of 0 or another mode never switches. It is asked before a line is written, so
// by size a file may pass the limit by part of one line.
bool
need_switch(tlog_sys* sys)
{
    uint32_t limit = load_relaxed(&sys->switch_limit);
    if (limit == 0) {
        return false;
    }
    switch (load_relaxed(&sys->switch_mode)) {
    case 1:
        return sys->file_lines >= limit;
    case 2:
        // Widened to 64 bits first: a limit of 4096 is 2^32 bytes, which would wrap to 0 in 32
        // bits.
        return sys->file_bytes >= static_cast<uint64_t>(limit) * 1024u * 1024u;
    case 3:
        return time(nullptr) - sys->file_opened >= static_cast<time_t>(limit) * 60;
    default:
        return false;
    }
}

/* Flush thread only: writes a buffer line by line so that switching by count
 * falls between lines. */
void
buf_write(tlog_sys* sys, tlog_buf* b)
{
    const char* p = b->data.data();
    const char* end = p + b->used;
    while (p < end) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        // The newline belongs to its line; a tail without one is written as it is.
        size_t n = nl == nullptr ? static_cast<size_t>(end - p) : static_cast<size_t>(nl - p) + 1;
        if (sys->fd >= 0 && need_switch(sys)) {
            file_close(sys);
        }
        if (sys->fd < 0) {
            file_open(sys);
        }
        if (sys->fd >= 0) {
            write_all(sys->fd, p, n);
        }
        sys->file_lines++;
        sys->file_bytes += n;
        p += n;
    }
}

/* Takes every buffered line, writes it and releases the buffers; the writers wait
 * on written_seq, so it only advances once the lines reached the file. */
void
flush_once(tlog_sys* sys)
{
    std::deque<tlog_buf*> todo;
    {
        // Buffers are only taken under the mutex; the slow file work runs without it, so writers
        // go on filling other buffers meanwhile.
        std::lock_guard<std::mutex> g(sys->mutex);
        todo.swap(sys->full);
        // The partly filled buffer goes last, as its lines are newer than those queued; the files
        // stay in sequence order.
        if (sys->cur != nullptr && sys->cur->used > 0) {
            todo.push_back(sys->cur);
            sys->cur = nullptr;
        }
        // Reset under the mutex that the setters hold: a later set then means work that came after
        // this take and is not lost.
        os_event2_reset(&sys->wake);
    }
    if (todo.empty()) {
        return;
    }
    uint64_t last = 0;
    for (tlog_buf* b : todo) {
        buf_write(sys, b);
        last = b->last_seq;
    }
    // In synchronous mode the data goes to disk before the waiting writers are released.
    if (sys->fd >= 0 && load_relaxed(&sys->asyn_flag) == 0) {
        fdatasync(sys->fd);
    }
    std::lock_guard<std::mutex> g(sys->mutex);
    for (tlog_buf* b : todo) {
        b->used = 0;
        sys->free_bufs.push_back(b);
    }
    if (last > sys->written_seq) {
        sys->written_seq = last;
    }
    sys->written_cv.notify_all();
}

// Reports that it runs, then flushes on each wake or at least about every 5 seconds, so that lines
// in a partly filled buffer don't stay in memory for long.
void*
flush_thread(void* arg)
{
    auto* sys = static_cast<tlog_sys*>(arg);
    {
        std::lock_guard<std::mutex> g(sys->mutex);
        sys->started = true;
        sys->done_cv.notify_all();
    }
    for (;;) {
        (void)os_event2_wait_timeout(&sys->wake, kWakeMs);
        flush_once(sys);
        std::lock_guard<std::mutex> g(sys->mutex);
        // Writers add nothing once stopping is set, so empty buffers seen under the mutex mean
        // that no line can still come.
        if (sys->stopping && sys->full.empty() && (sys->cur == nullptr || sys->cur->used == 0)) {
            break;
        }
    }
    file_close(sys);
    {
        std::lock_guard<std::mutex> g(sys->mutex);
        sys->thread_done = true;
        sys->done_cv.notify_all();
    }
    return nullptr;
}

// Needs the flush thread to be gone or never started, since it frees the buffers and the event
// without a lock.
void
sys_free(tlog_sys* sys)
{
    delete sys->cur;
    for (tlog_buf* b : sys->full) {
        delete b;
    }
    for (tlog_buf* b : sys->free_bufs) {
        delete b;
    }
    os_event2_free(&sys->wake);
    delete sys;
}

// The last part of the program's path, or "xq" when the path can't be had.
std::string
exe_name()
{
    char path[OS_PRCS_PATH_SIZE];
    if (os_prcs_get_real_path(path) != 1) {
        return "xq";
    }
    const char* slash = strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

/* One record of text: embedded line ends would split it into several records. */
size_t
format_line(char* out, size_t size, const tlog_cfg* cfg, const char* file, int32_t line,
            const char* func, const char* fmt, va_list ap)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm_now;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm_now);
    size_t n = strftime(out, size, "%Y-%m-%d %H:%M:%S", &tm_now);
    int w = snprintf(out + n, size - n, ".%03d ", static_cast<int>(tv.tv_usec / 1000));
    n += w > 0 ? static_cast<size_t>(w) : 0;
    if (cfg->tag_flag != 0 && func != nullptr && n < size) {
        w = snprintf(out + n, size - n, "[%s] ", func);
        n = w > 0 ? n + static_cast<size_t>(w) : n;
    }
    // Only the message is swept for line ends, so its start is kept: "a\nb\n" becomes "a b ".
    size_t text_at = n;
    if (n < size && fmt != nullptr) {
        w = vsnprintf(out + n, size - n, fmt, ap);
        n = w > 0 ? n + static_cast<size_t>(w) : n;
    }
    // snprintf returns the length it wanted, which can pass the buffer. With 4096 bytes n is held
    // to 4094, leaving room for the newline and the terminator.
    if (n >= size - 1) {
        n = size - 2;
    }
    for (size_t i = text_at; i < n; i++) {
        if (out[i] == '\n' || out[i] == '\r') {
            out[i] = ' ';
        }
    }
    if (cfg->pos_flag != 0 && file != nullptr) {
        w = snprintf(out + n, size - n, " [%s:%d]", file, static_cast<int>(line));
        n = w > 0 ? n + static_cast<size_t>(w) : n;
        if (n >= size - 1) {
            n = size - 2;
        }
    }
    out[n++] = '\n';
    out[n] = '\0';
    return n;
}

}  // namespace

extern "C" {

// The test made before tracing. Tracing must be on; then all_flag passes every kind, else the
// kind's bit must be set both in the common mask and in its class's mask.
int32_t
tlog_need_trc_ex(int32_t kind)
{
    const tlog_cfg* cfg = tlog_get_cfg();
    if (cfg == nullptr || load_relaxed(&cfg->trc_flag) == 0) {
        return 0;
    }
    if (load_relaxed(&cfg->all_flag) != 0) {
        return 1;
    }
    uint32_t cls;
    uint64_t bit = kind_bit(kind, &cls);
    return (load_relaxed(&cfg->mdl_mask_all) & bit) != 0 &&
           (load_relaxed(&cfg->mdl_mask[cls]) & bit) != 0;
}

// Checks only the main switch, not the kind's trace masks; kind decides here just whether the line
// is also printed. Printing works without an open system, and then the line goes no further.
void
tlog_trace_ex(xqenv* env, const char* file, int32_t line, const char* func, int32_t reserved1,
              int32_t reserved2, int32_t kind, const char* fmt, ...)
{
    (void)env;
    (void)reserved1;
    (void)reserved2;
    const tlog_cfg* cfg = tlog_get_cfg();
    if (cfg == nullptr || load_relaxed(&cfg->trc_flag) == 0) {
        return;
    }
    char text[kLineMax];
    va_list ap;
    va_start(ap, fmt);
    size_t len = format_line(text, sizeof text, cfg, file, line, func, fmt, ap);
    va_end(ap);

    uint32_t cls;
    uint64_t bit = kind_bit(kind, &cls);
    if ((load_relaxed(&cfg->print_mask_all) & bit) != 0 &&
        (load_relaxed(&cfg->print_mask[cls]) & bit) != 0) {
        fputs(text, stdout);
        fflush(stdout);
    }

    std::unique_lock<std::mutex> open_guard(g_open_mutex);
    tlog_sys* sys = g_sys;
    if (sys == nullptr) {
        return;
    }
    std::unique_lock<std::mutex> g(sys->mutex);
    open_guard.unlock(); /* close waits for sys->mutex, so sys stays alive while held */
    if (sys->stopping) {
        return;
    }
    // With 1 KB buffers a longer line is cut to 1024 bytes, the last of them replaced by the
    // newline.
    if (len > sys->buf_size) { /* a line never spans buffers: cut it to one */
        len = sys->buf_size;
        text[len - 1] = '\n';
    }
    tlog_buf* b = buf_room(sys, len);
    // The writer does not wait for a free buffer: the line is counted as dropped.
    if (b == nullptr) {
        sys->n_dropped++;
        return;
    }
    memcpy(b->data.data() + b->used, text, len);
    b->used += len;
    uint64_t seq = ++sys->next_seq;
    b->last_seq = seq;
    if (load_relaxed(&sys->asyn_flag) != 0) {
        return;
    }
    os_event2_set(&sys->wake);
    sys->written_cv.wait(g, [&] { return sys->written_seq >= seq || sys->thread_done; });
}

// Returns 0 when opened, 1 when a system is already open, which stays as it is, or the
// out-of-memory code, also when the thread can't start.
int32_t
tlog_sys_open(xqenv* env, const char* program)
{
    std::lock_guard<std::mutex> open_guard(g_open_mutex);
    if (g_sys != nullptr) {
        return 1;
    }
    if (tlog_get_cfg() == nullptr && (tlog_cfg_init(env) != 0 || tlog_get_cfg() == nullptr)) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    const tlog_cfg* cfg = tlog_get_cfg();
    auto* sys = new (std::nothrow) tlog_sys;
    if (sys == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    os_event2_create(&sys->wake);
    sys->dir = cfg->path;
    sys->program = program != nullptr && program[0] != '\0' ? program : exe_name();
    sys->buf_size = static_cast<size_t>(cfg->buf_size_kb == 0 ? 1 : cfg->buf_size_kb) * 1024u;
    sys->buf_limit = static_cast<size_t>(cfg->buf_limit_kb) * 1024u;
    // The limit is raised to one buffer at least, so the sizes agree with the exempt first buffer.
    if (sys->buf_limit < sys->buf_size) {
        sys->buf_limit = sys->buf_size;
    }
    sys->asyn_flag = cfg->asyn_flag;
    sys->switch_mode = cfg->switch_mode;
    sys->switch_limit = cfg->switch_limit;
    sys->max_files = cfg->max_files;
    // Buffers made ahead count towards the limit, so fewer than n_buf may result; that is no
    // error.
    for (uint32_t i = 0; i < cfg->n_buf; i++) {
        tlog_buf* b = buf_make(sys);
        if (b == nullptr) {
            break;
        }
        sys->free_bufs.push_back(b);
    }
    if (os_thread_create(flush_thread, sys, &sys->thread_id, "tlog_flush") < 0) {
        sys_free(sys);
        return MEM_ERR_OUT_OF_MEMORY;
    }
    {
        /* The thread is in the registry once it runs: an open system has its thread. */
        std::unique_lock<std::mutex> g(sys->mutex);
        sys->done_cv.wait(g, [&] { return sys->started; });
    }
    g_sys = sys;
    return 0;
}

// Loads the settings again and applies the flush mode, the switch rule and the file count to the
// open system. Folder and buffer sizes stay as they were at open.
void
tlog_sys_reload(xqenv* env)
{
    int32_t trc_flag = 0, buf_size_kb = 0, buf_limit_kb = 0, asyn_flag = 1, switch_mode = 0;
    int32_t switch_limit = 0, max_files = -1;
    uint16_t n_buf = 0;
    char path[TLOG_PATH_SIZE];
    std::lock_guard<std::mutex> open_guard(g_open_mutex);
    tlog_sys* sys = g_sys;
    if (sys == nullptr) {
        tlog_cfg_load(env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
        return;
    }
    {
        // The running values are the starting values of the load, so an output it leaves untouched
        // changes nothing.
        std::lock_guard<std::mutex> g(sys->mutex);
        asyn_flag = static_cast<int32_t>(sys->asyn_flag);
        switch_mode = static_cast<int32_t>(sys->switch_mode);
        switch_limit = static_cast<int32_t>(sys->switch_limit);
        max_files = sys->max_files;
    }
    tlog_cfg_load(env, &trc_flag, path, &buf_size_kb, &buf_limit_kb, &n_buf, &asyn_flag,
                  &switch_mode, &switch_limit, &max_files);
    std::lock_guard<std::mutex> g(sys->mutex);
    __atomic_store_n(&sys->asyn_flag, static_cast<uint32_t>(asyn_flag), __ATOMIC_RELAXED);
    __atomic_store_n(&sys->switch_mode, static_cast<uint32_t>(switch_mode), __ATOMIC_RELAXED);
    __atomic_store_n(&sys->switch_limit, static_cast<uint32_t>(switch_limit), __ATOMIC_RELAXED);
    __atomic_store_n(&sys->max_files, max_files, __ATOMIC_RELAXED);
}

// Waits until the lines accepted before the call were handled. The global mutex is held
// throughout, so close can't free the system meanwhile, and new trace lines wait as well.
void
tlog_sys_flush(void)
{
    std::unique_lock<std::mutex> open_guard(g_open_mutex);
    tlog_sys* sys = g_sys;
    if (sys == nullptr) {
        return;
    }
    std::unique_lock<std::mutex> g(sys->mutex);
    uint64_t seq = sys->next_seq;
    os_event2_set(&sys->wake);
    sys->written_cv.wait(g, [&] { return sys->written_seq >= seq || sys->thread_done; });
}

void
tlog_sys_close(xqenv* env)
{
    (void)env;
    tlog_sys* sys;
    {
        std::lock_guard<std::mutex> open_guard(g_open_mutex);
        sys = g_sys;
        // Detached first, so that new writers find no system and a second close returns at once.
        g_sys = nullptr;
    }
    if (sys == nullptr) {
        return;
    }
    {
        std::unique_lock<std::mutex> g(sys->mutex);
        sys->stopping = true;
        os_event2_set(&sys->wake);
        sys->done_cv.wait(g, [&] { return sys->thread_done; });
    }
    /* The thread leaves the registry just after its entry returns; wait for that so
     * a closed system leaves no thread behind. */
    char name[MGR_THREAD_NAME_SIZE];
    while (mgr_thread_get_name(sys->thread_id, name, sizeof name) == 1) {
        os_thread_sleep(1);
    }
    sys_free(sys);
}

// Lines refused for lack of a buffer since open; 0 when nothing is open, so read it before close.
uint64_t
tlog_sys_n_dropped(void)
{
    std::lock_guard<std::mutex> open_guard(g_open_mutex);
    if (g_sys == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> g(g_sys->mutex);
    return g_sys->n_dropped;
}

}  // extern "C"
