// Every loader message goes to standard error (unless SILENT), into the instance's
// last message and as a line into the log; every rejected row goes into the bad
// file. While a load runs both files are written by one log thread from six large
// buffers that any thread fills without touching the disk.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "fldr_int.h"
#include "xq/os_safe.h"
#include "xq/os_tls.h"
#include "xq/ucvt.h"

namespace {

constexpr int32_t kNodes = 6;
constexpr int32_t kKindBad = 1;
constexpr int32_t kKindLog = 2;
constexpr int32_t kKindEnd = 3;
constexpr uint32_t kHeadMax = 300;
// A schema or table name in a line head, at most.
constexpr size_t kHeadName = 128;
constexpr uint32_t kDirectLocal = 2048;
constexpr uint32_t kWaitMs = 10;
constexpr int32_t kWriteFailed = -65025;
constexpr int32_t kBadPath = -65020;
const char kBadHeader[17] = "XQFLDR BAD FILE\n";
// Each record's end offset and kind, at the node's tail: the end in the low bits
// (a node holds at most 128 MiB), the kind (FLDR_REC_*) above it.
constexpr uint32_t kEndSize = 4;
constexpr uint32_t kEndBits = 27;
constexpr uint32_t kEndMask = (1u << kEndBits) - 1;

// The running log systems, for a stop of the program (fldr_log_stop_all), which
// keeps the lock to the end: a log system that would start or stop then waits.
pthread_mutex_t g_running_lock = PTHREAD_MUTEX_INITIALIZER;
fldr_log_sys* g_running = nullptr;
// What the log systems take while a stop ends the program: every record (0), the
// records of the refusals under way only (1), none (2: the buffers are written).
// Read and set atomically; a writer reads it again under the log system's mutex.
int32_t g_stop_level = 0;
// A refusal's records stay together through a stop: its message (standard error,
// the log) and its row for the bad file reach their files both or neither. A
// thread is inside a refusal from its message to its row (owed), or between
// fldr_log_refusal_begin and _end (depth); g_inside counts those threads. A stop
// lets them finish while a thread that would begin a refusal waits there for the
// program's end.
// Both are kept in one pthread key, not thread_locals: a library loaded at run time
// holds no thread-local storage of its own (xq/os_tls.h says why).
os_tls_slot g_refusal_slot;
constexpr intptr_t kOwed = intptr_t{1} << 30;
constexpr intptr_t kDepthMask = kOwed - 1;
int32_t g_inside = 0;

bool
owed()
{
    return (g_refusal_slot.get_int() & kOwed) != 0;
}

uint32_t
depth()
{
    return static_cast<uint32_t>(g_refusal_slot.get_int() & kDepthMask);
}

void
set_refusal_state(bool is_owed, uint32_t d)
{
    g_refusal_slot.set_int((is_owed ? kOwed : 0) | (static_cast<intptr_t>(d) & kDepthMask));
}
// How long a stop waits for the refusals under way (a writer blocked on standard
// error never ends its own).
constexpr int64_t kStopPairsMs = 1000;

int32_t
stop_level()
{
    return __atomic_load_n(&g_stop_level, __ATOMIC_ACQUIRE);
}

bool
inside_refusal()
{
    return g_refusal_slot.get_int() != 0;
}

// A thread met by a stop before it began a refusal: the program ends on the stop
// (fldr_log_stop_all), so the thread waits for that, its records never begun.
[[noreturn]] void
wait_for_the_end()
{
    for (;;) {
        os_thread_sleep(1000);
    }
}

// Counts the thread inside a refusal, unless a stop began: then it waits for the
// end. The count is raised before the stop is read, and the stop set before the
// count is read, so a stop never misses a refusal that goes on.
void
refusal_enter()
{
    __atomic_add_fetch(&g_inside, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&g_stop_level, __ATOMIC_SEQ_CST) != 0) {
        __atomic_sub_fetch(&g_inside, 1, __ATOMIC_SEQ_CST);
        wait_for_the_end();
    }
}

void
refusal_leave()
{
    __atomic_sub_fetch(&g_inside, 1, __ATOMIC_SEQ_CST);
}

// Before a message: it begins a refusal whose row may follow, unless one is open
// (a message of the same refusal). A message with no row after it is closed by the
// thread's next message.
void
message_gate()
{
    if (depth() > 0) {
        return;
    }
    if (owed()) {
        set_refusal_state(false, 0);
        refusal_leave();
    }
    refusal_enter();
    set_refusal_state(true, 0);
}

// Whether a record of the log is past the stop's cut: at stop level 1 only the
// refusals under way write.
bool
log_record_cut()
{
    const int32_t level = stop_level();
    return level >= 2 || (level == 1 && !inside_refusal());
}

int64_t
mono_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The mutex, waiting for it until the monotonic time until_ms at most.
bool
lock_until(pthread_mutex_t* m, int64_t until_ms)
{
    for (;;) {
        if (pthread_mutex_trylock(m) == 0) {
            return true;
        }
        if (mono_ms() >= until_ms) {
            return false;
        }
        os_thread_sleep(1);
    }
}

fldr_inst*
main_of(fldr_inst* inst)
{
    return inst->owner != nullptr ? inst->owner : inst;
}

void
list_push(fldr_log_node** first, fldr_log_node** last, uint32_t* n, fldr_log_node* node)
{
    node->next = nullptr;
    node->prev = *last;
    if (*last != nullptr) {
        (*last)->next = node;
    } else {
        *first = node;
    }
    *last = node;
    (*n)++;
}

void
list_unlink(fldr_log_node** first, fldr_log_node** last, uint32_t* n, fldr_log_node* node)
{
    (node->prev != nullptr ? node->prev->next : *first) = node->next;
    (node->next != nullptr ? node->next->prev : *last) = node->prev;
    node->prev = node->next = nullptr;
    (*n)--;
}

void
move_to_full(fldr_log_sys* sys, fldr_log_node* node)
{
    node->pending = 1;
    sys->n_pending++;
    list_push(&sys->full_first, &sys->full_last, &sys->n_full, node);
    os_event2_set(&sys->work_event);
}

// The log system a record of the instance goes to, with its bad file.
fldr_log_sys*
bad_target(fldr_inst* inst, fldr_file** file)
{
    if (inst->opts.bad_file_mode != 0 && inst->cur_load != nullptr) {
        *file = &inst->cur_load->bad_file;
        return &inst->log_sys;
    }
    *file = &inst->opts.badfile;
    return &main_of(inst)->log_sys;
}

// The instance whose bad file the rejected rows of inst go to.
fldr_inst*
bad_owner(fldr_inst* inst)
{
    return inst->opts.bad_file_mode != 0 && inst->cur_load != nullptr ? inst : main_of(inst);
}

// Rejected rows that did not reach the bad file: counted for the after-load
// report, with the first failure's reason and the file, which takes no later
// record (the header's loss, of no row, closes it too).
void
count_lost(fldr_inst* owner, const fldr_file* file, uint32_t rows, int err)
{
    if (owner == nullptr) {
        return;
    }
    fldr_load_rs* rs = &owner->load_rs;
    os_mutex2_enter(&rs->mutex);
    if (rs->bad_full == 0 && rs->bad_lost == 0) {
        rs->bad_errno = err;
        snprintf(rs->bad_path, sizeof(rs->bad_path), "%s", file != nullptr ? file->path : "");
    }
    rs->bad_full = 1;
    rs->bad_lost += rows;
    os_mutex2_exit(&rs->mutex);
}

// Message lines that did not reach the log, as count_lost; close: the log refused
// the record (a record without memory for its text leaves the log open).
void
count_log_lost(fldr_inst* owner, uint32_t lines, int err, bool close)
{
    fldr_load_rs* rs = &owner->load_rs;
    os_mutex2_enter(&rs->mutex);
    if (rs->log_full == 0 && rs->log_lost == 0) {
        rs->log_errno = err;
    }
    rs->log_full |= close ? 1 : 0;
    rs->log_lost += lines;
    os_mutex2_exit(&rs->mutex);
}

// Whether the bad file (bad) or the log of owner refused a record already.
bool
file_closed(fldr_inst* owner, bool bad)
{
    fldr_load_rs* rs = &owner->load_rs;
    os_mutex2_enter(&rs->mutex);
    const bool closed = (bad ? rs->bad_full : rs->log_full) != 0;
    os_mutex2_exit(&rs->mutex);
    return closed;
}

// Whether a record of total bytes fits the node beside its end entry.
bool
fits(const fldr_log_node* node, uint64_t total)
{
    return node->used + total + kEndSize * (static_cast<uint64_t>(node->n_recs) + 1) <
           node->capacity;
}

uint32_t
rec_entry(const fldr_log_node* node, uint32_t i)
{
    uint32_t e = 0;
    memcpy(&e, node->buf + node->capacity - kEndSize * (i + 1), kEndSize);
    return e;
}

// The offset where record k begins (the end of record k - 1).
uint32_t
rec_start(const fldr_log_node* node, uint32_t k)
{
    return k == 0 ? 0 : rec_entry(node, k - 1) & kEndMask;
}

// Reserves total bytes for a record of kind what and raises the in-use count;
// the caller copies into the bytes returned, then releases the node.
// REQUIRES: the log system's mutex held; fits(node, total).
uint8_t*
reserve(fldr_log_node* node, uint32_t total, uint32_t what)
{
    uint8_t* at = node->buf + node->used;
    node->used += total;
    const uint32_t e = node->used | (what << kEndBits);
    memcpy(node->buf + node->capacity - kEndSize * (node->n_recs + 1), &e, kEndSize);
    node->n_recs++;
    __atomic_add_fetch(&node->in_use, 1, __ATOMIC_ACQUIRE);
    return at;
}

// Appends the node's records to file: in one write when it takes them all, else
// the first ones, whole, as many as it takes (a cut record is taken off again by
// fldr_write_file). Returns the records written; *err the failure's errno.
uint32_t
write_records(fldr_file* file, os_mutex2* mutex, const fldr_log_node* node, int* err)
{
    const uint32_t n = node->n_recs;
    uint32_t done = 0;
    uint32_t hi = n;
    while (done < n) {
        const uint32_t from = rec_start(node, done);
        errno = 0;
        if (fldr_write_file(file, mutex, node->buf + from, rec_start(node, hi) - from) == 0) {
            done = hi;
            hi = n;
            continue;
        }
        *err = errno;
        if (hi - done == 1) {
            break;
        }
        hi = done + (hi - done) / 2;
    }
    return done;
}

// Records from on of a node that its file lacks: rows and lines counted, reports
// marked for the log system's stop; the file takes no later record.
void
account_lost(fldr_log_sys* sys, const fldr_log_node* node, uint32_t from, fldr_file* file, int err)
{
    uint32_t items = 0;
    uint32_t reports = 0;
    for (uint32_t i = from; i < node->n_recs; i++) {
        const uint32_t what = rec_entry(node, i) >> kEndBits;
        if (what == FLDR_REC_ITEM) {
            items++;
        } else if ((what & 8u) != 0) {
            reports |= what & 7u;
        }
    }
    if (node->kind == kKindBad) {
        count_lost(sys->inst, file, items, err);
        return;
    }
    count_log_lost(sys->inst, items, err, true);
    if (reports != 0 && sys->lost_reports == 0) {
        sys->lost_reports_code = kWriteFailed;
    }
    sys->lost_reports |= reports;
}

// A free node for log lines, unlinked, or null: never the node taking bad rows,
// nor the last free one, which the next bad row takes (a log that takes several
// nodes leaves the bad file one). REQUIRES: the log system's mutex held.
fldr_log_node*
take_spare(fldr_log_sys* sys)
{
    fldr_log_node* node = sys->free_last;
    if (sys->n_free < 2 || node == nullptr || node == sys->cur_bad) {
        return nullptr;
    }
    list_unlink(&sys->free_first, &sys->free_last, &sys->n_free, node);
    return node;
}

// Copies into a node the caller reserved; the log thread waits for in_use 0.
void
release(fldr_log_node* node)
{
    __atomic_sub_fetch(&node->in_use, 1, __ATOMIC_RELEASE);
}

void
free_node(fldr_log_sys* sys, fldr_log_node* node)
{
    xqenv* env = fldr_get_env();
    fldr_mem_free(env, sys->mem, node->buf);
    fldr_mem_free(env, sys->mem, node);
}

}  // namespace

extern "C" void*
fldr_log_thread(void* arg)
{
    auto* sys = static_cast<fldr_log_sys*>(arg);
    for (;;) {
        os_event2_wait(&sys->work_event);
        os_mutex2_enter(&sys->mutex);
        os_event2_reset(&sys->work_event);
        fldr_log_node* taken = sys->full_first;
        sys->full_first = sys->full_last = nullptr;
        sys->n_full = 0;
        os_mutex2_exit(&sys->mutex);
        while (taken != nullptr) {
            fldr_log_node* node = taken;
            taken = taken->next;
            while (__atomic_load_n(&node->in_use, __ATOMIC_ACQUIRE) != 0) {
                os_thread_sleep(kWaitMs);
            }
            if (node->kind == kKindEnd) {
                free_node(sys, node);
                // The rest of a taken chain holds nothing once the end is queued.
                while (taken != nullptr) {
                    fldr_log_node* rest = taken;
                    taken = taken->next;
                    os_mutex2_enter(&sys->mutex);
                    rest->used = 0;
                    rest->n_recs = 0;
                    list_push(&sys->free_first, &sys->free_last, &sys->n_free, rest);
                    os_mutex2_exit(&sys->mutex);
                }
                os_event2_set(&sys->end_event);
                return nullptr;
            }
            const bool bad = node->kind == kKindBad;
            fldr_file* file = bad ? sys->bad_file : sys->log_file;
            if (node->n_recs > 0 && file != nullptr) {
                // Nothing is reported from here (the report would wait on this
                // thread): what the file lacks is counted and the load goes on.
                int err = 0;
                const uint32_t done =
                    file_closed(sys->inst, bad)
                        ? 0
                        : write_records(file, bad ? sys->bad_mutex : sys->log_mutex, node, &err);
                if (done < node->n_recs) {
                    account_lost(sys, node, done, file, err);
                }
            }
            os_mutex2_enter(&sys->mutex);
            node->used = 0;
            node->n_recs = 0;
            node->pending = 0;
            sys->n_pending--;
            if (node->kind == kKindLog && sys->cur_log == nullptr) {
                sys->cur_log = node;
            } else {
                // A bad rows' node, or a log node whose place a spare took.
                node->kind = kKindBad;
                list_push(&sys->free_first, &sys->free_last, &sys->n_free, node);
                if (sys->cur_bad == nullptr) {
                    sys->cur_bad = sys->free_first;
                }
            }
            os_mutex2_exit(&sys->mutex);
        }
    }
}

namespace {

bool
paths_equal(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

}  // namespace

extern "C" {

int32_t
fldr_log_set_head_info(const char* schema, const char* table, char* buf)
{
    time_t now = time(nullptr);
    if (now < 0) {
        now = 2147483647;
    }
    struct tm tm;
    localtime_r(&now, &tm);
    int n =
        snprintf(buf, kHeadMax, "%s: %04d-%02d-%02d %02d:%02d:%02d ", "xqfldr", tm.tm_year + 1900,
                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    char shown[kHeadName + 1];
    if (schema != nullptr && schema[0] != '\0') {
        n += snprintf(buf + n, kHeadMax - static_cast<size_t>(n), "%s->",
                      fldr_show_text(schema, shown, sizeof(shown)));
    }
    snprintf(buf + n, kHeadMax - static_cast<size_t>(n), "%s ",
             fldr_show_text(table, shown, sizeof(shown)));
    return 0;
}

namespace {

// Whether [p, p + n) holds a byte of 80 or above outside valid, shortest-form
// UTF-8: a text in one of the loader's legacy multi-byte codes (GBK, GB18030,
// Big5), where such bytes belong to characters and must not be shown as escapes.
bool
legacy_text(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n;) {
        const uint8_t b = p[i];
        size_t len = 1;
        uint32_t cp = 0, min = 0;
        if (b < 0x80) {
            i++;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2, cp = b & 0x1Fu, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3, cp = b & 0x0Fu, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4, cp = b & 0x07u, min = 0x10000;
        } else {
            return true;
        }
        if (n - i < len) {
            return true;
        }
        for (size_t k = 1; k < len; k++) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return true;
            }
            cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return true;
        }
        i += len;
    }
    return false;
}

// A legacy text shown: its C0 controls and DEL, which are never part of a
// character in those codes, as \xHH; every other byte as it is. A character
// (a byte of 81 or above with its second byte, or its three more in GB18030's
// four-byte form) is never cut.
void
show_legacy(const uint8_t* p, size_t n, char* out, size_t cap)
{
    size_t used = 0;
    for (size_t i = 0; i < n;) {
        size_t len = 1;
        if (p[i] >= 0x81 && i + 1 < n) {
            len = (p[i + 1] >= 0x30 && p[i + 1] <= 0x39 && i + 3 < n) ? 4 : 2;
        }
        const bool escape = p[i] < 0x20 || p[i] == 0x7F;
        const size_t shown = escape ? 4 : len;
        if (used + shown + 1 > cap) {
            break;
        }
        if (escape) {
            snprintf(out + used, cap - used, "\\x%02x", p[i]);
        } else {
            memcpy(out + used, p + i, len);
        }
        used += shown;
        i += len;
    }
    out[used] = '\0';
}

}  // namespace

const char*
fldr_show_text(const char* text, char* out, size_t cap)
{
    if (cap == 0) {
        return out;
    }
    out[0] = '\0';
    const char* p = text != nullptr ? text : "";
    size_t left = strlen(p);
    // Printable ASCII is shown as it is whatever the escaper's rules: copied
    // without it, as most names and messages are.
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    size_t plain = 0;
    while (plain < left && b[plain] >= 0x20 && b[plain] < 0x7F) {
        plain++;
    }
    if (plain == left) {
        const size_t n = std::min(left, cap - 1);
        memcpy(out, p, n);
        out[n] = '\0';
        return out;
    }
    if (legacy_text(b, left)) {
        show_legacy(b, left, out, cap);
        return out;
    }
    size_t used = 0;
    // In parts the escaper takes whole, a character's bytes never split.
    constexpr size_t kPart = 256;
    while (left > 0 && used + 1 < cap) {
        size_t n = std::min(kPart, left);
        while (n > kPart - 4 && n < left && (static_cast<uint8_t>(p[n]) & 0xC0) == 0x80) {
            n--;
        }
        os_refusal_format(out + used, cap - used, "%.*s", static_cast<int>(n), p);
        used += strlen(out + used);
        p += n;
        left -= n;
    }
    return out;
}

int32_t
fldr_get_bad_data_len(const char* bytes, int32_t len, const char* term, int32_t term_len)
{
    if (term == nullptr || term_len <= 0 || len <= 0) {
        return len;
    }
    const char* at = static_cast<const char*>(
        memmem(bytes, static_cast<size_t>(len), term, static_cast<size_t>(term_len)));
    return at == nullptr ? len : static_cast<int32_t>(at - bytes) + term_len;
}

int32_t
fldr_log_write_to_file(const char* path, const char* bytes, uint32_t len)
{
    int fd = fldr_open_output(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    FILE* f = fd >= 0 ? fdopen(fd, "ab") : nullptr;
    if (f == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return kWriteFailed;
    }
    bool ok = len == 0 || fwrite(bytes, 1, len, f) == len;
    ok = fflush(f) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    return ok ? 0 : kWriteFailed;
}

int32_t
fldr_log_by_offset_low(const char* path, const char* text, uint32_t len, os_mutex2* mutex,
                       const char* schema, const char* table, const char* program)
{
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    char first[64];
    snprintf(first, sizeof(first), "%s: %04d-%02d-%02d %02d:%02d:%02d ",
             program != nullptr ? program : "xqfldr", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec);
    char second[2 * FLDR_NAME_FIELD + 8] = {};
    char shown[kHeadName + 1];
    int n = 0;
    if (schema != nullptr && schema[0] != '\0') {
        n = snprintf(second, sizeof(second), "%s->", fldr_show_text(schema, shown, sizeof(shown)));
    }
    if (table != nullptr && table[0] != '\0') {
        n += snprintf(second + n, sizeof(second) - static_cast<size_t>(n), "%s",
                      fldr_show_text(table, shown, sizeof(shown)));
    }
    snprintf(second + n, sizeof(second) - static_cast<size_t>(n), " ");
    if (mutex != nullptr) {
        os_mutex2_enter(mutex);
    }
    fldr_log_write_to_file(path, first, static_cast<uint32_t>(strlen(first)));
    fldr_log_write_to_file(path, second, static_cast<uint32_t>(strlen(second)));
    fldr_log_write_to_file(path, text, len);
    fldr_log_write_to_file(path, "\n", 1);
    if (mutex != nullptr) {
        os_mutex2_exit(mutex);
    }
    return 0;
}

int32_t
fldr_log_by_offset(const char* path, const char* text, uint32_t len, os_mutex2* mutex)
{
    return fldr_log_by_offset_low(path, text, len, mutex, nullptr, nullptr, "xqfldr");
}

int32_t
fldr_log_data_direct(fldr_inst* inst, fldr_file* file, os_mutex2* mutex, const char* bytes,
                     int32_t len)
{
    if (file == nullptr || file->path[0] == '\0' || len < 0) {
        return 0;
    }
    int32_t rc;
    // In mode 1 every bad file (the instance's, or its table's in a load of
    // several) holds the rows' bytes only, so that it loads again as it is.
    const bool bad_file = file == &inst->opts.badfile ||
                          (inst->cur_load != nullptr && file == &inst->cur_load->bad_file);
    if (inst->opts.bad_file_mode == 1 && bad_file) {
        rc = fldr_write_file(file, mutex, bytes, static_cast<uint32_t>(len));
    } else {
        const uint64_t need = static_cast<uint64_t>(len) + kHeadMax;
        char local[kDirectLocal];
        char* buf = local;
        if (need > kDirectLocal) {
            buf = static_cast<char*>(
                fldr_mem_alloc(fldr_get_env(), inst->mem, need, __FILE__, __LINE__));
            if (buf == nullptr) {
                return MEM_ERR_OUT_OF_MEMORY;
            }
        }
        fldr_log_set_head_info(inst->table.schema, inst->table.name, buf);
        size_t n = strlen(buf);
        if (len > 0) {
            memcpy(buf + n, bytes, static_cast<size_t>(len));
        }
        n += static_cast<size_t>(len);
        buf[n++] = '\n';
        rc = fldr_write_file(file, mutex, buf, static_cast<uint32_t>(n));
        if (buf != local) {
            fldr_mem_free(fldr_get_env(), inst->mem, buf);
        }
    }
    os_mutex2_enter(mutex);
    fldr_file_close(file);
    os_mutex2_exit(mutex);
    return rc;
}

namespace {

// A record written straight to the log; a failure is counted (a line) or left to
// the caller (a report), and a refusal of the disk closes the log.
int32_t
log_direct(fldr_inst* inst, const char* text, int32_t len, uint32_t what)
{
    fldr_inst* m = main_of(inst);
    errno = 0;
    const int32_t rc =
        fldr_log_data_direct(inst, &m->opts.log, &fldr_get_global_obj()->log_mutex_b, text, len);
    if (rc != 0) {
        const int err = rc == MEM_ERR_OUT_OF_MEMORY ? ENOMEM : errno;
        count_log_lost(m, what == FLDR_REC_ITEM ? 1 : 0, err, rc != MEM_ERR_OUT_OF_MEMORY);
    }
    return rc;
}

}  // namespace

int32_t
fldr_fill_err_info_low(fldr_inst* inst, const char* text, int32_t len)
{
    return fldr_fill_log_record(inst, text, len, FLDR_REC_ITEM);
}

int32_t
fldr_fill_log_record(fldr_inst* inst, const char* text, int32_t len, uint32_t what)
{
    fldr_inst* m = main_of(inst);
    fldr_log_sys* sys = &m->log_sys;
    if (len < 0) {
        len = text != nullptr ? static_cast<int32_t>(strlen(text)) : 0;
    }
    if (log_record_cut()) {
        // The program ends on a stop: its log ends with what it held then, and the
        // refusals under way.
        return 0;
    }
    if (m->opts.log.path[0] != '\0' && file_closed(m, false)) {
        count_log_lost(m, what == FLDR_REC_ITEM ? 1 : 0, 0, true);
        return kWriteFailed;
    }
    if (sys->running == 0) {
        return log_direct(inst, text, len, what);
    }
    char head[kHeadMax];
    fldr_log_set_head_info(inst->table.schema, inst->table.name, head);
    const uint32_t head_len = static_cast<uint32_t>(strlen(head));
    const uint64_t total = static_cast<uint64_t>(head_len) + static_cast<uint32_t>(len) + 1;
    fldr_log_node* node = nullptr;
    for (;;) {
        os_mutex2_enter(&sys->mutex);
        if (log_record_cut()) {
            os_mutex2_exit(&sys->mutex);
            return 0;
        }
        node = sys->cur_log;
        if (node != nullptr && fits(node, total)) {
            break;
        }
        if (node != nullptr && total + kEndSize >= node->capacity) {
            os_mutex2_exit(&sys->mutex);
            return log_direct(inst, text, len, what);
        }
        if (node != nullptr) {
            sys->cur_log = nullptr;
            move_to_full(sys, node);
        }
        // The lines go on into a spare node while the log thread writes the full
        // one (it is queued first, so the lines keep their order): task threads
        // that log a line for every refused row would otherwise all wait for it.
        fldr_log_node* spare = take_spare(sys);
        if (spare != nullptr) {
            spare->kind = kKindLog;
            sys->cur_log = spare;
            os_mutex2_exit(&sys->mutex);
            continue;
        }
        os_mutex2_exit(&sys->mutex);
        os_thread_sleep(kWaitMs);
    }
    uint8_t* at = reserve(node, static_cast<uint32_t>(total), what);
    os_mutex2_exit(&sys->mutex);
    memcpy(at, head, head_len);
    if (len > 0) {
        memcpy(at + head_len, text, static_cast<size_t>(len));
    }
    at[total - 1] = '\n';
    release(node);
    return 0;
}

}  // extern "C"

namespace {

int32_t
fill_err_info(fldr_inst* inst, const char* text, int32_t len, uint32_t what)
{
    fldr_inst* m = main_of(inst);
    if (m->log_sys.running == 0 || (m->opts.log_level & 1) != 0) {
        return fldr_fill_log_record(inst, text, len, what);
    }
    return 0;
}

// Standard error unless SILENT, the last message, the log.
int32_t
print_msg(fldr_inst* inst, int32_t code, const char* raw, uint32_t what)
{
    message_gate();
    char shown[FLDR_MSG_MAX + 1];
    const char* msg = fldr_show_text(raw, shown, sizeof(shown));
    if (inst->opts.silent == 0) {
        fprintf(stderr, "%s\n", msg);
        fflush(stderr);
    }
    fldr_fill_inst_msg(inst, msg);
    fill_err_info(inst, msg, static_cast<int32_t>(strlen(msg)), what);
    if (code < 0) {
        __atomic_store_n(&inst->last_err_code, code, __ATOMIC_RELEASE);
    }
    return code;
}

}  // namespace

extern "C" {

int32_t
fldr_fill_err_info(fldr_inst* inst, const char* text, int32_t len)
{
    message_gate();
    return fill_err_info(inst, text, len, FLDR_REC_ITEM);
}

void
fldr_log_refusal_begin(void)
{
    const uint32_t d = depth();
    const bool was_owed = owed();
    if (d > 0) {
        set_refusal_state(was_owed, d + 1);
        return;
    }
    set_refusal_state(false, 1);
    if (was_owed) {
        // The message before is part of this refusal: its count carries over.
        return;
    }
    refusal_enter();
}

void
fldr_log_refusal_end(void)
{
    const uint32_t d = depth();
    if (d == 0) {
        return;
    }
    set_refusal_state(owed(), d - 1);
    if (d == 1) {
        refusal_leave();
    }
}

int32_t
fldr_print_err_what(fldr_inst* inst, int32_t code, const char* text, uint32_t what)
{
    if (text == nullptr) {
        char buf[FLDR_MSG_MAX + 1];
        const int32_t lang = inst->lang_id == 0 || inst->lang_id == 2 ? inst->lang_id : 1;
        fldr_emsg_text(buf, code, lang, inst->opts.local_code);
        return print_msg(inst, code, buf, what);
    }
    return print_msg(inst, code, text, what);
}

int32_t
fldr_print_err_ex(fldr_inst* inst, int32_t code, const char* text, uint16_t flag)
{
    char buf[FLDR_MSG_MAX + 1];
    const char* msg = text;
    if (msg != nullptr && flag != 0) {
        uint64_t consumed = 0;
        uint64_t written = 0;
        if (flag == 1) {
            xq_UtfToLocal(text, strlen(text), PG_GB18030, buf, FLDR_MSG_MAX, nullptr, &consumed,
                          &written);
        } else {
            xq_LocalToUtf(text, strlen(text), PG_GB18030, buf, FLDR_MSG_MAX, nullptr, &consumed,
                          &written);
        }
        buf[written] = '\0';
        msg = buf;
    } else if (msg == nullptr) {
        const int32_t lang = inst->lang_id == 0 || inst->lang_id == 2 ? inst->lang_id : 1;
        fldr_emsg_text(buf, code, lang, inst->opts.local_code);
        msg = buf;
    }
    return print_msg(inst, code, msg, FLDR_REC_ITEM);
}

int32_t
fldr_print_err(fldr_inst* inst, int32_t code, const char* text, int32_t flag)
{
    return fldr_print_err_ex(inst, code, text, static_cast<uint16_t>(flag));
}

fldr_log_node*
fldr_log_get_cur_node_low(fldr_log_sys* sys, int32_t kind, uint32_t size)
{
    fldr_log_node* node = sys->cur_bad;
    if (node != nullptr) {
        if (!fits(node, size) || node->kind != kind) {
            if (node->n_recs > 0 || node->kind != kind) {
                fldr_log_flush_cur_node(sys);
            }
        }
        node = sys->cur_bad;
        if (node != nullptr && node->kind == kind && fits(node, size)) {
            return node;
        }
    }
    if (sys->free_first == nullptr) {
        return nullptr;
    }
    node = sys->free_first;
    node->kind = kind;
    sys->cur_bad = node;
    return node;
}

fldr_log_node*
fldr_log_get_cur_node(fldr_log_sys* sys, int32_t kind, uint32_t size)
{
    fldr_log_node* node;
    while ((node = fldr_log_get_cur_node_low(sys, kind, size)) == nullptr) {
        os_mutex2_exit(&sys->mutex);
        os_thread_sleep(kWaitMs);
        os_mutex2_enter(&sys->mutex);
    }
    return node;
}

void
fldr_log_flush_cur_node(fldr_log_sys* sys)
{
    fldr_log_node* node = sys->cur_bad;
    if (node == nullptr) {
        return;
    }
    list_unlink(&sys->free_first, &sys->free_last, &sys->n_free, node);
    move_to_full(sys, node);
    sys->cur_bad = nullptr;
}

}  // extern "C"

namespace {

// One record for the bad file: rows is 1 for a rejected row, 0 for the header.
int32_t fill_bad(fldr_inst* inst, const char* bytes, int32_t len, uint32_t rows);

}  // namespace

extern "C" int32_t
fldr_fill_bad_data(fldr_inst* inst, const char* bytes, int32_t len)
{
    // A row with no refusal open is one of its own (its message, if any, after it).
    const bool alone = !inside_refusal();
    if (alone) {
        refusal_enter();
    }
    const int32_t rc = fill_bad(inst, bytes, len, 1);
    if (alone) {
        refusal_leave();
    } else if (owed() && depth() == 0) {
        set_refusal_state(false, 0);
        refusal_leave();
    }
    return rc;
}

namespace {

int32_t
fill_bad(fldr_inst* inst, const char* bytes, int32_t len, uint32_t rows)
{
    fldr_inst_enter(inst);
    if (inst->bad_header == 0) {
        inst->bad_header = 1;
    }
    const bool due =
        inst->bad_header == 1 && inst->opts.bad_file_mode == 0 && (inst->opts.log_level & 2) != 0;
    if (due) {
        inst->bad_header = 2;
    }
    fldr_inst_exit(inst);
    if ((inst->opts.log_level & 2) == 0 || len < 0 || stop_level() >= 2) {
        return 0;
    }
    if (due) {
        int32_t rc = fill_bad(inst, kBadHeader, static_cast<int32_t>(sizeof(kBadHeader)), 0);
        if (rc != 0) {
            fldr_file* file = nullptr;
            bad_target(inst, &file);
            count_lost(bad_owner(inst), file, rows, errno);
            return rc;
        }
    }
    fldr_file* file = nullptr;
    fldr_log_sys* sys = bad_target(inst, &file);
    if (file->path[0] != '\0' && file_closed(bad_owner(inst), true)) {
        // A bad file that refused a record keeps its first ones in order.
        count_lost(bad_owner(inst), file, rows, 0);
        return kWriteFailed;
    }
    fldr_global* g = fldr_get_global_obj();
    const uint64_t log_size = main_of(inst)->opts.log_size;
    if (sys->running != 0 && static_cast<uint64_t>(len) + kHeadMax <= log_size) {
        char head[kHeadMax];
        uint32_t head_len = 0;
        if (inst->opts.bad_file_mode == 0) {
            fldr_log_set_head_info(inst->table.schema, inst->table.name, head);
            head_len = static_cast<uint32_t>(strlen(head));
        }
        const uint32_t total =
            static_cast<uint32_t>(len) + head_len + (inst->opts.bad_file_mode == 0 ? 1 : 0);
        os_mutex2_enter(&sys->mutex);
        fldr_log_node* node = fldr_log_get_cur_node(sys, kKindBad, total);
        if (stop_level() >= 2) {
            // The stop wrote the buffers already: the row is after its cut.
            os_mutex2_exit(&sys->mutex);
            return 0;
        }
        uint8_t* at = reserve(node, total, rows != 0 ? FLDR_REC_ITEM : FLDR_REC_QUIET);
        os_mutex2_exit(&sys->mutex);
        memcpy(at, head, head_len);
        if (len > 0) {
            memcpy(at + head_len, bytes, static_cast<size_t>(len));
        }
        if (inst->opts.bad_file_mode == 0) {
            at[total - 1] = '\n';
        }
        release(node);
        return 0;
    }
    if (sys->running != 0) {
        // A record too large for a buffer: what is buffered goes first.
        os_mutex2_enter(&sys->mutex);
        fldr_log_node* node = sys->cur_bad;
        fldr_log_flush_cur_node(sys);
        while (node != nullptr && node->pending != 0) {
            os_mutex2_exit(&sys->mutex);
            os_thread_sleep(kWaitMs);
            os_mutex2_enter(&sys->mutex);
        }
        os_mutex2_exit(&sys->mutex);
    }
    errno = 0;
    const int32_t rc = fldr_log_data_direct(inst, file, &g->log_mutex_a, bytes, len);
    if (rc != 0) {
        count_lost(bad_owner(inst), file, rows, errno);
    }
    return rc;
}

}  // namespace

extern "C" void
fldr_report_file_failure(fldr_inst* inst, int32_t code, const char* path, const char* why, int err)
{
    char what[FLDR_MSG_MAX + 1];
    const int32_t lang = inst->lang_id == 0 || inst->lang_id == 2 ? inst->lang_id : 1;
    fldr_emsg_text(what, code, lang, inst->opts.local_code);
    char reason[128] = "";
    const char* r = why;
    if ((r == nullptr || r[0] == '\0') && err != 0) {
        r = strerror_r(err, reason, sizeof(reason));
    }
    char shown[FLDR_SHOWN_SIZE];
    fldr_show_text(path, shown, sizeof(shown));
    // A reason may name the file or a folder of its path too.
    char shown_why[FLDR_SHOWN_SIZE];
    fldr_show_text(r, shown_why, sizeof(shown_why));
    char text[FLDR_MSG_MAX + 2 * FLDR_SHOWN_SIZE + 160];
    if (r != nullptr && r[0] != '\0') {
        snprintf(text, sizeof(text), "%s: %s (%s)", what, shown, shown_why);
    } else {
        snprintf(text, sizeof(text), "%s: %s", what, shown);
    }
    fldr_inst_add_diag(inst, code, text);
    fldr_print_err(inst, code, text, 0);
}

namespace {

// The bad file of the log system, opened or made; the reason of a refusal in why.
int32_t
set_badfile(fldr_inst* inst, fldr_log_sys* sys, char* why, size_t why_size)
{
    sys->bad_file = nullptr;
    if (inst->creator_kind == 0) {
        return 0;
    }
    fldr_file* file = nullptr;
    bad_target(inst, &file);
    if (inst->cur_load != nullptr) {
        for (const fldr_data_file* f = inst->cur_load->first_file; f != nullptr; f = f->next) {
            if (paths_equal(f->file.path, file->path)) {
                snprintf(why, why_size, "%s", "is a data file of the load");
                return kBadPath;
            }
        }
    }
    struct stat st;
    const bool exists = stat(file->path, &st) == 0;
    int32_t rc = 0;
    if (exists && inst->opts.bad_file_mode == 1) {
        fldr_delete_file(file);
    }
    if (!exists || inst->opts.bad_file_mode == 1) {
        rc = fldr_create_file_private_why(file, why, why_size);
    } else {
        rc = fldr_open_file_why(file, why, why_size);
        file->offset = file->size;
    }
    if (rc == 0) {
        sys->bad_file = file;
    }
    return rc;
}

}  // namespace

extern "C" {

int32_t
fldr_log_sys_init_set_badfile(fldr_inst* inst, fldr_log_sys* sys)
{
    char why[OS_SAFE_WHY_SIZE];
    return set_badfile(inst, sys, why, sizeof(why));
}

int32_t
fldr_log_sys_destory_badfile(fldr_log_sys* sys)
{
    if (sys == nullptr || sys->bad_file == nullptr) {
        return 0;
    }
    os_mutex2_enter(sys->bad_mutex);
    fldr_file_close(sys->bad_file);
    os_mutex2_exit(sys->bad_mutex);
    return 0;
}

int32_t
fldr_log_sys_init(fldr_inst* inst)
{
    fldr_log_sys* sys = &inst->log_sys;
    if (sys->running != 0 || (inst->owner != inst && inst->opts.bad_file_mode == 0)) {
        return 0;
    }
    xqenv* env = fldr_get_env();
    memset(sys, 0, sizeof(*sys));
    sys->inst = inst;
    sys->mem = inst->mem;
    const uint64_t size = inst->opts.log_size;
    int32_t rc = 0;
    for (int32_t i = 0; i < kNodes && rc == 0; i++) {
        auto* node = static_cast<fldr_log_node*>(
            fldr_mem_alloc(env, sys->mem, sizeof(fldr_log_node), __FILE__, __LINE__));
        uint8_t* buf =
            node == nullptr || size > kEndMask
                ? nullptr
                : static_cast<uint8_t*>(fldr_mem_alloc(env, sys->mem, size, __FILE__, __LINE__));
        if (buf == nullptr) {
            fldr_mem_free(env, sys->mem, node);
            rc = FLDR_E_OUT_OF_MEMORY;
            break;
        }
        memset(node, 0, sizeof(*node));
        node->buf = buf;
        node->capacity = static_cast<uint32_t>(size);
        node->kind = kKindBad;
        list_push(&sys->free_first, &sys->free_last, &sys->n_free, node);
    }
    // The file a failure of the two steps below concerns, with the reason.
    const fldr_file* refused = nullptr;
    char why[OS_SAFE_WHY_SIZE] = "";
    int err = 0;
    if (rc == 0) {
        sys->cur_log = sys->free_first;
        list_unlink(&sys->free_first, &sys->free_last, &sys->n_free, sys->cur_log);
        sys->cur_log->kind = kKindLog;
        sys->cur_bad = sys->free_first;
        fldr_global* g = fldr_get_global_obj();
        sys->bad_mutex = &g->log_mutex_a;
        sys->log_mutex = &g->log_mutex_b;
        errno = 0;
        rc = set_badfile(inst, sys, why, sizeof(why));
        if (rc != 0) {
            err = errno;
            fldr_file* bad = nullptr;
            bad_target(inst, &bad);
            refused = bad;
        }
    }
    if (rc == 0) {
        fldr_file* log = &inst->opts.log;
        struct stat st;
        if (log->path[0] != '\0') {
            errno = 0;
            if (stat(log->path, &st) == 0) {
                rc = fldr_open_file_why(log, why, sizeof(why));
                log->offset = log->size;
            } else {
                rc = fldr_create_file_private_why(log, why, sizeof(why));
            }
            sys->log_file = rc == 0 ? log : nullptr;
            if (rc != 0) {
                err = errno;
                refused = log;
            }
        }
    }
    if (rc == 0) {
        os_event2_create(&sys->work_event);
        os_event2_create(&sys->end_event);
        os_mutex2_create(&sys->mutex);
        // The library does not end its host: a thread that cannot start fails the load.
        if (os_thread_create(fldr_log_thread, sys, nullptr, "fldr_log_thread") < 0) {
            os_event2_free(&sys->work_event);
            os_event2_free(&sys->end_event);
            os_mutex2_free(&sys->mutex);
            rc = FLDR_E_OUT_OF_MEMORY;
        }
    }
    if (rc != 0) {
        fldr_log_sys_destory_badfile(sys);
        if (sys->log_file != nullptr) {
            fldr_file_close(sys->log_file);
        }
        if (sys->cur_log != nullptr) {
            free_node(sys, sys->cur_log);
        }
        for (fldr_log_node* n = sys->free_first; n != nullptr;) {
            fldr_log_node* next = n->next;
            free_node(sys, n);
            n = next;
        }
        memset(sys, 0, sizeof(*sys));
        if (refused != nullptr) {
            fldr_report_file_failure(inst, rc, refused->path, why, err);
        } else {
            fldr_inst_add_diag(inst, rc, nullptr);
            fldr_print_err(inst, rc, nullptr, 0);
        }
        return rc;
    }
    sys->running = 1;
    pthread_mutex_lock(&g_running_lock);
    sys->next_running = g_running;
    g_running = sys;
    pthread_mutex_unlock(&g_running_lock);
    return 0;
}

void
fldr_log_sys_destory(fldr_log_sys* sys)
{
    if (sys->running == 0) {
        return;
    }
    // Held until the files are closed: a stop of the program meets the log
    // system running or gone, never half torn down.
    pthread_mutex_lock(&g_running_lock);
    for (fldr_log_sys** at = &g_running; *at != nullptr; at = &(*at)->next_running) {
        if (*at == sys) {
            *at = sys->next_running;
            break;
        }
    }
    os_mutex2_enter(&sys->mutex);
    if (sys->cur_log != nullptr) {
        fldr_log_node* log = sys->cur_log;
        sys->cur_log = nullptr;
        if (log->n_recs > 0) {
            move_to_full(sys, log);
        } else {
            list_push(&sys->free_first, &sys->free_last, &sys->n_free, log);
            log->kind = kKindBad;
        }
    }
    fldr_log_node* end = fldr_log_get_cur_node(sys, kKindEnd, 0);
    (void)end;
    fldr_log_flush_cur_node(sys);
    os_mutex2_exit(&sys->mutex);
    os_event2_wait(&sys->end_event);
    os_event2_free(&sys->work_event);
    os_event2_free(&sys->end_event);
    os_mutex2_free(&sys->mutex);
    if (sys->log_file != nullptr) {
        os_mutex2_enter(sys->log_mutex);
        fldr_file_close(sys->log_file);
        os_mutex2_exit(sys->log_mutex);
    }
    fldr_log_sys_destory_badfile(sys);
    pthread_mutex_unlock(&g_running_lock);
    for (fldr_log_node* n = sys->free_first; n != nullptr;) {
        fldr_log_node* next = n->next;
        free_node(sys, n);
        n = next;
    }
    if (sys->cur_log != nullptr) {
        free_node(sys, sys->cur_log);
    }
    fldr_inst* inst = sys->inst;
    const uint32_t lost = sys->lost_reports;
    const int32_t code = sys->lost_reports_code;
    memset(sys, 0, sizeof(*sys));
    // Marked and noted once the log system has stopped: the note is not buffered.
    if (lost != 0 && inst != nullptr) {
        fldr_reports_lost_mark(inst, lost, code);
    }
}

void
fldr_log_commit_line(fldr_inst* inst, const char* line)
{
    size_t n = strlen(line);
    while (n > 0 && line[n - 1] == '\n') {
        n--;
    }
    fldr_fill_log_record(inst, line, static_cast<int32_t>(n), FLDR_REC_QUIET);
}

}  // extern "C"

namespace {

int32_t
inside_self()
{
    return inside_refusal() ? 1 : 0;
}

// A line that a stop writes to standard error: only when it takes the line now
// (a pipe nobody reads must not hold the program's end).
void
stop_to_stderr(const fldr_inst* inst, const char* line)
{
    if (inst->opts.silent != 0) {
        return;
    }
    pollfd err{STDERR_FILENO, POLLOUT, 0};
    if (poll(&err, 1, 0) == 1 && (err.revents & POLLOUT) != 0) {
        std::string out = std::string(line) + "\n";
        const ssize_t ignored = write(STDERR_FILENO, out.data(), out.size());
        (void)ignored;
    }
}

// What the bad file and the log of a stopped load lack, said as the after-load
// report says it ("<what>: <file> lacks N rejected rows (<reason>)"): in the log,
// where it still takes records, and on standard error.
void
stop_note_lacks(fldr_log_sys* sys, int64_t until)
{
    fldr_inst* inst = sys->inst;
    if (inst == nullptr) {
        return;
    }
    fldr_load_rs* rs = &inst->load_rs;
    if (!lock_until(&rs->mutex.mutex, until)) {
        return;
    }
    const long long bad_lost = rs->bad_lost;
    const int bad_err = rs->bad_errno;
    char bad_path[sizeof(rs->bad_path)];
    memcpy(bad_path, rs->bad_path, sizeof(bad_path));
    bad_path[sizeof(bad_path) - 1] = '\0';
    const long long log_lost = rs->log_lost;
    const int log_err = rs->log_errno;
    const bool log_full = rs->log_full != 0;
    pthread_mutex_unlock(&rs->mutex.mutex);
    char what[FLDR_MSG_MAX + 1];
    const int32_t lang = inst->lang_id == 0 || inst->lang_id == 2 ? inst->lang_id : 1;
    fldr_emsg_text(what, kWriteFailed, lang, inst->opts.local_code);
    const struct {
        long long lost;
        int err;
        const char* path;
        const char* records;
    } kLacks[] = {
        {bad_lost, bad_err, bad_path, "rejected rows"},
        {log_lost, log_err, inst->opts.log.path, "lines"},
    };
    for (const auto& l : kLacks) {
        if (l.lost <= 0) {
            continue;
        }
        char reason[128] = "?";
        const char* why = l.err != 0 ? strerror_r(l.err, reason, sizeof(reason)) : reason;
        char shown[FLDR_SHOWN_SIZE];
        char line[FLDR_MSG_MAX + FLDR_SHOWN_SIZE + 256];
        snprintf(line, sizeof(line), "%s: %s lacks %lld %s (%s)", what,
                 fldr_show_text(l.path, shown, sizeof(shown)), l.lost, l.records, why);
        if (sys->log_file != nullptr && !log_full) {
            fldr_log_data_direct(inst, sys->log_file, sys->log_mutex, line,
                                 static_cast<int32_t>(strlen(line)));
        }
        stop_to_stderr(inst, line);
    }
}

}  // namespace

extern "C" {

void
fldr_log_stop_all(const char* text, int32_t wait_ms)
{
    const int64_t began = mono_ms();
    const int64_t until = began + (wait_ms > 0 ? wait_ms : 0);
    // Kept to the end (the program ends): no log system starts or stops again.
    const bool listed = lock_until(&g_running_lock, until);
    __atomic_store_n(&g_stop_level, 1, __ATOMIC_SEQ_CST);
    // The refusals under way finish (their messages and rows reach the buffers);
    // no other begins. A writer blocked on standard error is left behind: what it
    // had written before stays whole, the record it writes is after the cut.
    const int64_t pairs_until = std::min(until, began + kStopPairsMs);
    while (__atomic_load_n(&g_inside, __ATOMIC_SEQ_CST) > inside_self() &&
           mono_ms() < pairs_until) {
        os_thread_sleep(1);
    }
    __atomic_store_n(&g_stop_level, 2, __ATOMIC_RELEASE);
    for (fldr_log_sys* sys = listed ? g_running : nullptr; sys != nullptr;
         sys = sys->next_running) {
        os_mutex2_enter(&sys->mutex);
        if (sys->cur_log != nullptr && sys->cur_log->n_recs > 0) {
            fldr_log_node* log = sys->cur_log;
            sys->cur_log = nullptr;
            move_to_full(sys, log);
        }
        if (sys->cur_bad != nullptr && sys->cur_bad->n_recs > 0) {
            fldr_log_flush_cur_node(sys);
        }
        os_mutex2_exit(&sys->mutex);
    }
    // The log thread writes what was buffered (it waits for copies under way).
    for (fldr_log_sys* sys = listed ? g_running : nullptr; sys != nullptr;
         sys = sys->next_running) {
        for (;;) {
            os_mutex2_enter(&sys->mutex);
            const uint32_t pending = sys->n_pending;
            os_mutex2_exit(&sys->mutex);
            if (pending == 0 || mono_ms() >= until) {
                break;
            }
            os_thread_sleep(2);
        }
        stop_note_lacks(sys, until);
        if (text != nullptr && text[0] != '\0' && sys->log_file != nullptr) {
            fldr_log_data_direct(sys->inst, sys->log_file, sys->log_mutex, text,
                                 static_cast<int32_t>(strlen(text)));
        }
    }
    // No write starts after this one: a record the program's end would cut is
    // never begun, and one under way ends first.
    fldr_global* g = fldr_get_global_obj();
    if (g->env != nullptr) {
        lock_until(&g->log_mutex_a.mutex, until);
        lock_until(&g->log_mutex_b.mutex, until);
    }
}

}  // extern "C"
