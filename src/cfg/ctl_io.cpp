/* Reading and writing control files: the registered path lists with their mutexes,
 * the reader with its copy choice and checksum passes, the writer with its safety
 * copy, read-back check and timed backup, backup clean-up, and the get, flush and
 * destroy cycle. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ctl_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

constexpr const char* kSrc = "cfg/ctl";
constexpr int32_t kMutexLevel = -51;
// Counts attempts, not repeats: ctl_info_get reads six times and sleeps only between them, so it
// halts after five pauses of 500 ms, 2.5 seconds in all.
constexpr int32_t kGetTries = 6;
constexpr uint32_t kGetPauseMs = 500;
constexpr uint32_t kChecksumPauseMs = 50;
// Counts repeats after the first round, so a strict read whose checksum stays wrong makes four
// rounds with three pauses of 50 ms before the process is halted.
constexpr int32_t kChecksumPasses = 3;
constexpr uint32_t kBackupPassPauseMs = 20;
// The loop that uses this runs from 0 up to and including 5, which gives six passes at most.
constexpr int32_t kBackupPasses = 5;
// Offset of the checksum byte in the header. It lies between the two-byte count at 132 and the
// four-byte mode at 135, and the reader and the writer's read-back check both use it.
constexpr uint32_t H_CHKSUM = 134;

ctl_sys g_main;
ctl_sys g_temp;
pthread_once_t g_once = PTHREAD_ONCE_INIT;

// Startup data as of the latest flush, kept as plain copies so that it can be asked for without
// reading a control file. Both values are zero until something sets them.
uint64_t g_startup_cnt;
xqtime g_last_startup_time;

/* Both lists are usable before ctl_sys_init: the parameter-file reader may
 * register a path in a process that never initialised them. */
void
make_lists()
{
    // Runs once per process. The main and the temp list share one once-flag, so whichever is asked
    // for first prepares both.
    ctl_sys* lists[] = {&g_main, &g_temp};
    for (ctl_sys* s : lists) {
        os_mutex2_create(&s->mutex);
        os_mutex2_set_level(&s->mutex, kMutexLevel);
        s->tsid_cursor = CTL_TSID_MIN;
    }
}

int32_t
dpc_mode()
{
    return ini_get_value2(nullptr, INI_PARA_DPC_MODE);
}

// Returns a pointer into the argument, not a copy, so it lives only as long as the path does.
// "/data/xq.ctl" gives "xq.ctl", a name without a slash comes back whole, and null gives an empty
// string that can go straight to a format.
const char*
base_name(const char* file)
{
    if (file == nullptr) {
        return "";
    }
    const char* s = strrchr(file, '/');
    return s != nullptr ? s + 1 : file;
}

}  // namespace

int32_t
ctl_halt_code(void)
{
    return os_asm_conn_connected() ? -1 : 0;
}

bool
ctl_dir_of(const char* path, char* out, size_t cap)
{
    // The whole path has to fit, not just its directory: utl_cut_path_filename gets no buffer
    // size, and the directory part cannot be longer than the path it is cut from.
    if (strlen(path) + 1 > cap) {
        return false;
    }
    return utl_cut_path_filename(path, out) == 1;
}

namespace {

// Frees its buffer on scope exit, which lets the reader and the writer return early from many
// places. Keep it a plain local: a copied guard would free the same pointer twice. alloc drops the
// earlier buffer first and hands out zeroed memory.
struct buf_guard {
    uint8_t* p = nullptr;
    ~buf_guard() { free(p); }
    bool alloc(size_t n)
    {
        free(p);
        p = (uint8_t*)calloc(1, n);
        return p != nullptr;
    }
};

/* One attempt of the reader on an open file, steps "read header" to "build the
 * record". rc: 0, or CTL_ERR_DAMAGED; *ck_fail marks a checksum failure under
 * strict. The file is closed on every path. */
int32_t
read_attempt(xqenv* env, const char* path, int32_t h, bool normal, bool dfs, int32_t copy,
             uint8_t n_copy, int32_t strict, const xqtime* now, ctl_info** out, bool* ck_fail)
{
    bool asm_path = os_file_path_is_asm(path) != 0;
    buf_guard head_buf;
    buf_guard body_buf;
    const uint8_t* head = nullptr;
    const uint8_t* body = nullptr;
    int64_t size = 0;
    int32_t rc = CTL_ERR_DAMAGED;
    bool open = true;
    // The flag makes a second call harmless, and the handle goes back through the close function
    // that matches how it was opened.
    auto close_file = [&]() {
        if (!open) {
            return;
        }
        open = false;
        if (normal) {
            os_file_close_normal(h);
        } else {
            os_file_close(h);
        }
    };

    bool ok;
    // A dfs file is read whole in one call, so its size is checked first and the body later points
    // into the same buffer. The other kinds read just the header here and fetch the body once its
    // length is known.
    if (dfs) {
        size = os_file_size_in_bytes(h);
        ok = size >= (int64_t)CTL_HEAD_LEN && size <= (int64_t)(CTL_HEAD_LEN + CTL_BODY_MAX) &&
             head_buf.alloc((size_t)size + 512) &&
             os_file_read_by_offset_low(env, h, 0, head_buf.p, (uint32_t)size) == 1;
    } else if (!head_buf.alloc(CTL_HEAD_LEN + 512)) {
        ok = false;
    } else if (normal) {
        int32_t cnt = 0;
        // This read takes no offset and continues from the file position, so the header has to be
        // read before the body with nothing in between. It may also return fewer bytes than asked,
        // hence the test on cnt.
        ok = os_file_read_normal(h, head_buf.p, CTL_HEAD_LEN, &cnt) == 1 &&
             cnt == (int32_t)CTL_HEAD_LEN;
    } else if (asm_path) {
        ok = os_file_nth_copy_read_by_offset(env, h, copy, 0, head_buf.p, CTL_HEAD_LEN) == 1;
    } else {
        ok = os_file_read_by_offset_low(env, h, 0, head_buf.p, CTL_HEAD_LEN) == 1;
    }
    if (!ok) {
        elog_report_ex(ELOG_ERROR, "ctl_read_from_file fail: read header fail. path: '%s'", path);
        close_file();
        return rc;
    }
    head = head_buf.p;

    uint32_t body_len = cpu_read_4bytes(head);
    // The length comes from the file and is about to size an allocation, so it is bounded first.
    // For dfs it must also fit in the bytes already read: with 100 bytes after the header, a
    // length of 120 is refused instead of running past them.
    if (body_len < 1 || body_len > CTL_BODY_MAX ||
        (dfs && (int64_t)body_len > size - (int64_t)CTL_HEAD_LEN)) {
        elog_report_ex(ELOG_ERROR, "ctl_read_from_file fail: length invalid. path: '%s' len: %d",
                       path, (int32_t)body_len);
        close_file();
        return rc;
    }
    uint32_t n_ts = cpu_read_2bytes(head + 132);
    uint32_t svr_mode = cpu_read_4bytes(head + 135);
    uint32_t gver = cpu_read_4bytes(head + 143);
    uint32_t dbver = cpu_read_4bytes(head + 147);
    // The checksum covers the body alone, so damage in the header has to be caught by these
    // plausibility tests. A zero in one of the first three fields or a mode above 2 rejects the
    // copy.
    if (n_ts == 0 || gver == 0 || dbver == 0 || svr_mode > 2) {
        elog_report_ex(ELOG_ERROR,
                       "ctl_read_from_file fail: header invalid. path: '%s' data: (%d, %d, %d, %d)",
                       path, (int32_t)n_ts, (int32_t)gver, (int32_t)dbver, (int32_t)svr_mode);
        close_file();
        return rc;
    }

    if (dfs) {
        body = head + CTL_HEAD_LEN;
    } else {
        int32_t cnt = 0;
        int32_t r = 0;
        // If this allocation fails, r and cnt stay 0 and the test below reports it like a failed
        // read.
        if (body_buf.alloc((size_t)body_len + 512)) {
            if (normal) {
                r = os_file_read_normal(h, body_buf.p, body_len, &cnt);
            } else {
                r = asm_path
                        ? os_file_nth_copy_read_by_offset(env, h, copy, CTL_HEAD_LEN, body_buf.p,
                                                          body_len)
                        : os_file_read_by_offset_low(env, h, CTL_HEAD_LEN, body_buf.p, body_len);
                cnt = r == 1 ? (int32_t)body_len : 0;
            }
        }
        if (r != 1 || cnt != (int32_t)body_len) {
            elog_report_ex(ELOG_ERROR,
                           "ctl_read_from_file '%s' failed, ret = %d, len_read = %d, len = %d",
                           path, r, cnt, (int32_t)body_len);
            close_file();
            return rc;
        }
        body = body_buf.p;
    }
    // Everything needed is in memory now, so the handle is released before the checksum and the
    // parsing.
    close_file();

    uint8_t calc = ctl_calc_chksum(0, body, body_len);
    // Both sides are cast to a signed byte, as the log prints them: a stored value of 200 shows up
    // as -56.
    if ((int8_t)calc != (int8_t)head[H_CHKSUM]) {
        elog_report_ex(ELOG_ERROR,
                       "ctl_read_from_file fail: chksum_calc[%d] != chksum[%d]. path: '%s'",
                       (int32_t)(int8_t)calc, (int32_t)(int8_t)head[H_CHKSUM], path);
        // Only a strict caller gets the flag, and the flag is what makes ctl_read_from_file repeat
        // the read. Without strict, a bad checksum is just a damaged copy.
        if (strict != 0) {
            elog_report_ex(ELOG_ERROR, "ctl_read_from_file fail: check sum fail. path: '%s'", path);
            *ck_fail = true;
        }
        return rc;
    }
    if (ctl_info_parse_image(head, body, body_len, now, n_copy, path, out) != 0) {
        return CTL_ERR_DAMAGED;
    }
    return 0;
}

}  // namespace

// The mutex stays held on success so that the record and the path list cannot change between a get
// and the flush that follows. ctl_info_destory releases the main list's mutex only, so whoever
// reads through another list must leave that list's mutex itself.
extern "C" int32_t
ctl_sys_get_low(ctl_sys* sys, xqenv* env, ctl_info** out, int32_t strict, int32_t skip_missing)
{
    os_mutex2_enter(&sys->mutex);
    for (ctl_path_node* n = sys->head; n != nullptr; n = n->next) {
        if (skip_missing != 0 && strict == 0 && !os_file_is_exist(n->path)) {
            continue;
        }
        if (ctl_read_from_file(env, n->path, out, strict) == 0) {
            return 0;
        }
    }
    os_mutex2_exit(&sys->mutex);
    return CTL_ERR_DAMAGED;
}

extern "C" {

/* ---------------------------------------------------------------- path lists */

ctl_sys*
ctl_sys_main(void)
{
    pthread_once(&g_once, make_lists);
    return &g_main;
}

ctl_sys*
ctl_sys_temp(void)
{
    pthread_once(&g_once, make_lists);
    return &g_temp;
}

void
ctl_sys_lst_add(ctl_sys* sys, const char* path, int32_t force)
{
    if (path == nullptr || sys->count != 0) {
        return;
    }
    // A local path has to exist unless force is set, while dfs and asm paths are taken without
    // looking at the storage.
    if (!os_file_path_is_dfs(path) && !os_file_path_is_asm(path) && force == 0 &&
        !os_file_is_exist(path)) {
        return;
    }
    // The node is linked only after both allocations have succeeded, so running out of memory
    // leaves the list as it was. The caller is not told.
    ctl_path_node* n = (ctl_path_node*)ctl_mem_alloc(sizeof(ctl_path_node));
    if (n == nullptr) {
        return;
    }
    size_t len = strlen(path);
    n->path = (char*)ctl_mem_alloc(len + 1);
    if (n->path == nullptr) {
        ctl_mem_free(n);
        return;
    }
    memcpy(n->path, path, len + 1);
    n->next = nullptr;
    n->prev = sys->tail;
    if (sys->tail != nullptr) {
        sys->tail->next = n;
    } else {
        sys->head = n;
    }
    sys->tail = n;
    sys->count++;
}

int32_t
ctl_sys_lst_has(const ctl_sys* sys, const char* path)
{
    if (path == nullptr) {
        return 0;
    }
    for (const ctl_path_node* n = sys->head; n != nullptr; n = n->next) {
        if (strcmp(n->path, path) == 0) {
            return 1;
        }
    }
    return 0;
}

// Unlinks the node and frees it together with its path. A caller walking the list must have saved
// node->next before, and must be done with node->path.
void
ctl_sys_lst_drop(ctl_sys* sys, ctl_path_node* node)
{
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        sys->head = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    } else {
        sys->tail = node->prev;
    }
    sys->count--;
    ctl_mem_free(node->path);
    ctl_mem_free(node);
}

void
ctl_sys_lst_free(ctl_sys* sys)
{
    while (sys->head != nullptr) {
        ctl_sys_lst_drop(sys, sys->head);
    }
}

// Empties the main list without taking its mutex, so it has to run while no other thread uses the
// list. In mode 3 it does nothing, in line with ctl_sys_get, which then answers null.
void
ctl_sys_init(void)
{
    if (dpc_mode() == 3) {
        return;
    }
    ctl_sys* s = ctl_sys_main();
    os_mutex2_set_level(&s->mutex, kMutexLevel);
    ctl_sys_lst_free(s);
    s->tsid_cursor = CTL_TSID_MIN;
}

void
ctl_sys_destory(void)
{
    if (dpc_mode() == 3) {
        return;
    }
    ctl_sys_lst_free(ctl_sys_main());
}

ctl_sys*
ctl_sys_get(void)
{
    return dpc_mode() == 3 ? nullptr : ctl_sys_main();
}

// Takes the same mutex that a successful ctl_info_get leaves held, so pair it with ctl_sys_exit
// and not with ctl_info_destory, which would also destroy a record.
void
ctl_sys_enter(void)
{
    os_mutex2_enter(&ctl_sys_main()->mutex);
}

void
ctl_sys_exit(void)
{
    os_mutex2_exit(&ctl_sys_main()->mutex);
}

// Asks whether the path is registered, not whether the file is on disk. The comparison is exact,
// so two spellings of the same file count as different paths.
int32_t
ctl_sys_file_exist(const char* path)
{
    return ctl_sys_lst_has(ctl_sys_main(), path);
}

void
ctl_sys_add_file(const char* path, int32_t force)
{
    ctl_sys_lst_add(ctl_sys_main(), path, force);
}

void
ctl_set_database_startup_info(uint64_t cnt, const xqtime* time)
{
    g_startup_cnt = cnt;
    g_last_startup_time = *time;
}

void
ctl_get_database_startup_info(uint64_t* cnt, xqtime* time)
{
    *cnt = g_startup_cnt;
    *time = g_last_startup_time;
}

/* ---------------------------------------------------------------- reading */

int32_t
ctl_read_from_file(xqenv* env, const char* path, ctl_info** out, int32_t strict)
{
    // Each turn of the loop opens the file anew, because read_attempt closes it whatever the
    // outcome. Two retries are nested here: first across the stored copies, then, for strict
    // checksum failures only, whole rounds starting again at copy 0.
    int32_t copy = 0;
    uint8_t n_copy = 1;
    int32_t passes = 0;
    for (;;) {
        *out = nullptr;
        xqtime now = xqtime_now(env, 0);
        bool dfs = os_file_path_is_dfs(path) != 0;
        bool normal = os_file_type_via_path(path) == OS_FILE_TYPE_NORMAL;
        int32_t h;
        if (normal) {
            h = os_file_open_normal(path);
        } else {
            h = os_file_open_real(path, OS_FILE_MODE_READ_WRITE, 0, kSrc, __LINE__);
            if (h != OS_INVALID_HANDLE) {
                // Normal files never get here and keep n_copy at 1, so they have no further copy
                // to turn to.
                os_asm3_get_file_n_copy(h, nullptr, &n_copy);
            }
        }
        if (h == OS_INVALID_HANDLE) {
            // Only the value 1 halts on a failed open, whereas any nonzero strict value turns on
            // the checksum repeats.
            if (strict == 1) {
                elog_st_report(363, 1, path);
                xq_sys_halt_low_inner("ctl_read_from_file open file failed, halt now!!!",
                                      CTL_ERR_HALT_OPEN, 0, -1);
            }
            if (os_file_path_is_asm(path)) {
                static const char kFmt[] =
                    "ctl file:[%s] is on asm file system, please check the dcr_ini parameter is "
                    "correct or xqasmsvr is active, then try again.";
                aq_fprintf_inner(stderr,
                                 "ctl file:[%s] is on asm file system, please check the "
                                 "dcr_ini parameter is correct or xqasmsvr is active, "
                                 "then try again.\n",
                                 path);
                elog_report_ex(ELOG_ERROR, kFmt, path);
            }
            return CTL_ERR_OPEN;
        }
        bool ck_fail = false;
        if (read_attempt(env, path, h, normal, dfs, copy, n_copy, strict, &now, out, &ck_fail) ==
            0) {
            return 0;
        }
        copy++;
        // Copies count from 0. With n_copy 3, a failure of copy 0 leads to copies 1 and 2; after
        // copy 2 the counter is 3 and the round is over.
        if (n_copy > 1 && copy < n_copy) {
            elog_report_ex(ELOG_INFO, "Try to read xq.ctl from [%d]th copy.", copy);
            continue;
        }
        // The flag is reset for every attempt, so it tells about the last copy tried. A bad
        // length, header or read there ends the call at once; only a checksum failure is worth
        // waiting for, since a writer may be halfway through the file.
        if (!ck_fail) {
            return CTL_ERR_DAMAGED;
        }
        if (passes >= kChecksumPasses) {
            xq_sys_halt_low_inner("ctl_read_from_file fail: check sum failed", -1, 0, -1);
        }
        os_thread_sleep(kChecksumPauseMs);
        passes++;
        copy = 0;
    }
}

/* ---------------------------------------------------------------- backups */

char*
ctl_get_local_time_str(xqenv* env, char* out)
{
    // Builds 14 digits of date and time, an underscore and six more digits, 21 characters in all,
    // so out needs 22 bytes. The modulos hold each field to its width, which the fixed-length copy
    // relies on. Names built from it sort by time: 5 March 2024, 07:08:09 starts with
    // 20240305070809.
    xqtime t = xqtime_now(env, 6);
    char buf[64];
    snprintf(buf, sizeof buf, "%04u%02u%02u%02u%02u%02u_%06u",
             (uint32_t)xqtime_get_year(&t) % 10000u, (uint32_t)xqtime_get_month(&t) % 100u,
             (uint32_t)xqtime_get_day(&t) % 100u, (uint32_t)xqtime_get_hour(&t) % 100u,
             (uint32_t)xqtime_get_min(&t) % 100u, (uint32_t)xqtime_get_sec(&t) % 100u,
             ((uint32_t)xqtime_get_msec(&t) / 1000u) % 1000000u);
    memcpy(out, buf, 21);
    out[21] = '\0';
    return out;
}

// Writes the image the caller has in memory to a new time-stamped file, without reading the
// control file again. Files whose name starts with "xqtemp", in either case, are not backed up,
// and that counts as success.
int32_t
ctl_backup(xqenv* env, const char* ctl_path, const char* bak_dir, int32_t n_copy,
           const uint8_t* buf, uint32_t len)
{
    const char* fname = base_name(ctl_path);
    if (xq_strnicmp(fname, "xqtemp", 6) == 0) {
        return 0;
    }
    /* Without a backup directory a backup would land in the root directory. */
    if (bak_dir == nullptr || bak_dir[0] == '\0') {
        return 0;
    }
    char stamp[22];
    char name[64];
    snprintf(name, sizeof name, "xq_%s.ctl", ctl_get_local_time_str(env, stamp));
    // The name is always 28 characters: "xq_", the 21 of the stamp and ".ctl". With the slash, the
    // directory text plus 29 has to stay below the buffer size.
    if (strlen(bak_dir) + 1 + strlen(name) >= OS_PATH_BUF_SIZE) {
        elog_report_ex(ELOG_ERROR, "path of backup control file %s is too long", bak_dir);
        return CTL_ERR_PATH_LONG;
    }
    /* Room for any directory text; the length test above keeps the path within 256. */
    char bak[2 * OS_PATH_BUF_SIZE + 64];
    snprintf(bak, sizeof bak, "%s%s%s", bak_dir, "/", name);
    if (!os_dir_is_exist(bak_dir) && !os_dir_create(bak_dir)) {
        return -1;
    }
    int32_t h = os_file_create_normal_with_copy(bak, OS_FILE_PERM_DEFAULT, n_copy, 0);
    if (h == OS_INVALID_HANDLE) {
        return -1;
    }
    bool wrote = os_file_write_by_offset(h, 0, buf, len) == 1;
    bool closed = os_file_close_normal(h) == 1;
    // A failed write or close is only logged and the answer is still 0: the control file itself
    // has been written by then, and a lost backup does not undo that.
    if (wrote && closed) {
        elog_info_report(52, 0, 2, "backup control file %s to file %s succeed", ctl_path, bak);
    } else {
        elog_report_ex(ELOG_INFO, "backup control file %s to file %s failed", ctl_path, bak);
    }
    return 0;
}

void
ctl_free_bak_files(ctl_bak_lst* lst)
{
    ctl_bak_node* n = lst->head;
    while (n != nullptr) {
        ctl_bak_node* next = n->next;
        ctl_mem_free(n->name);
        ctl_mem_free(n);
        n = next;
    }
    lst->head = lst->tail = nullptr;
    lst->count = 0;
}

// Fills lst with the readable backups in dir, sorted by name without regard to case. lst is reset
// without freeing, so it must not own nodes on entry; after a 0 return the caller frees it with
// ctl_free_bak_files.
int32_t
ctl_collect_bak_files(xqenv* env, const char* dir, ctl_bak_lst* lst)
{
    lst->count = 0;
    lst->head = lst->tail = nullptr;
    if (dir == nullptr || !os_dir_is_exist(dir)) {
        return CTL_NO_BAK_DIR;
    }
    char name[OS_PATH_BUF_SIZE];
    os_dir_handle* dh = os_dir_get_first_file(dir, ".ctl", name);
    for (bool more = dh != nullptr; more; more = os_dir_get_next_file(dh, dir, ".ctl", name) == 1) {
        char full[2 * OS_PATH_BUF_SIZE];
        snprintf(full, sizeof full, "%s%s%s", dir, "/", name);
        ctl_info* info = nullptr;
        // Each file is parsed merely to see that it is a valid control file, and the record is
        // dropped right away. Files that fail are left out, so they neither count towards the
        // limit nor get deleted. Strict is 0 so that a broken backup cannot halt the process.
        if (ctl_read_from_file(env, full, &info, 0) != 0) {
            continue;
        }
        ctl_info_destory_low(info);
        ctl_bak_node* node = (ctl_bak_node*)ctl_mem_alloc(sizeof(ctl_bak_node));
        size_t nl = strlen(name);
        char* copy = (char*)ctl_mem_alloc(nl + 1);
        if (node == nullptr || copy == nullptr) {
            ctl_mem_free(node);
            ctl_mem_free(copy);
            continue;
        }
        memcpy(copy, name, nl + 1);
        node->name = copy;
        // Finds the first entry with a greater name and inserts before it, or at the tail if there
        // is none. With 2023 and 2025 listed, 2024 stops at 2025 and takes 2023 as its
        // predecessor.
        ctl_bak_node* at = lst->head;
        while (at != nullptr && xq_stricmp(at->name, name) <= 0) {
            at = at->next;
        }
        node->next = at;
        node->prev = at != nullptr ? at->prev : lst->tail;
        if (node->prev != nullptr) {
            node->prev->next = node;
        } else {
            lst->head = node;
        }
        if (at != nullptr) {
            at->prev = node;
        } else {
            lst->tail = node;
        }
        lst->count++;
    }
    os_dir_close(dh);
    return 0;
}

int32_t
ctl_del_bak_files_if_necessary(xqenv* env, const char* dir)
{
    // The cast makes a negative setting a huge limit, under which nothing is deleted.
    uint32_t keep = (uint32_t)ini_get_value2(env, INI_PARA_CTL_BAK_NUM);
    ctl_bak_lst lst;
    int32_t rc = ctl_collect_bak_files(env, dir, &lst);
    if (rc != 0) {
        return rc;
    }
    // The head is the oldest, as the stamps sort by time: with a limit of 3 and five backups, the
    // first two go. A failed deletion ends the loop, because the same head would be tried again
    // forever.
    while (lst.count > keep) {
        char full[2 * OS_PATH_BUF_SIZE];
        snprintf(full, sizeof full, "%s%s%s", dir, "/", lst.head->name);
        if (os_file_delete(full) != 1) {
            break;
        }
        ctl_bak_node* n = lst.head;
        lst.head = n->next;
        if (lst.head != nullptr) {
            lst.head->prev = nullptr;
        } else {
            lst.tail = nullptr;
        }
        lst.count--;
        ctl_mem_free(n->name);
        ctl_mem_free(n);
    }
    ctl_free_bak_files(&lst);
    return 0;
}

/* ---------------------------------------------------------------- writing */

int32_t
ctl_write_to_file(xqenv* env, const char* path, const char* file, int32_t line, ctl_info* info)
{
    char bak_dir[OS_PATH_BUF_SIZE];
    snprintf(bak_dir, sizeof bak_dir, "%s", ini_get_str_value(env, INI_PARA_CTL_BAK_PATH));
    // Runs before the new backup is added, so the directory can hold one file more than the limit
    // afterwards. The result is ignored: failing to tidy up must not prevent the write.
    ctl_del_bak_files_if_necessary(env, bak_dir);

    uint32_t est = ctl_info_len_calc(info);
    int32_t kind = os_file_type_via_path(path);
    bool trunc = kind == OS_FILE_TYPE_NORMAL || kind == OS_FILE_TYPE_ASM;
    bool normal = kind == OS_FILE_TYPE_NORMAL;
    const char* caller = base_name(file);

    char safety[2 * OS_PATH_BUF_SIZE] = "";
    char dir[2 * OS_PATH_BUF_SIZE] = "";
    bool have_dir = ctl_dir_of(path, dir, sizeof dir);
    // An existing file is about to be overwritten in place, so its old content is copied beside it
    // first. Raw and dfs targets get no such copy. The 29 is the slash plus the 28 characters of
    // the backup name.
    if (kind != OS_FILE_TYPE_RAW && kind != OS_FILE_TYPE_DFS && os_file_is_exist(path)) {
        if (!have_dir || strlen(dir) + 29 > CTL_PATH_MAX) {
            elog_report_ex(ELOG_ERROR, "path of backup control file %s is too long", dir);
            return CTL_ERR_PATH_LONG;
        }
        char stamp[22];
        char cand[sizeof dir + 64];
        snprintf(cand, sizeof cand, "%s%sxq_%s.ctl", dir, "/", ctl_get_local_time_str(env, stamp));
        // safety stays empty if the copy fails, and the write goes on without it. Later steps test
        // its first character to know whether there is a copy to delete.
        if (os_file_copy(path, cand, 0) == 1) {
            memcpy(safety, cand, sizeof safety);
            elog_info_report(51, 0, 2, "backup control file %s to file %s [%s:%d]", path, safety,
                             caller, line);
        }
    }

    int32_t h = OS_INVALID_HANDLE;
    bool exists = os_file_is_exist(path) != 0;
    if (!normal) {
        elog_report_ex(ELOG_INFO, "ctl_write_to_file file: %s [%s:%d]", path, caller, line);
    }
    // A raw target is opened without asking whether it exists and is never created here. For the
    // other kinds, a missing file leads to creating the directory and then the file.
    if (normal ? exists : (kind == OS_FILE_TYPE_RAW || exists)) {
        h = normal ? os_file_open_normal(path)
                   : os_file_open_real(path, OS_FILE_MODE_READ_WRITE, 0, kSrc, __LINE__);
        if (h == OS_INVALID_HANDLE) {
            elog_report_ex(ELOG_INFO, "ctl_write_to_file: os file open failed(path: %s)", path);
        }
    } else if (have_dir && dir[0] != '\0' && !os_dir_is_exist(dir) && !os_dir_create(dir)) {
        elog_report_ex(ELOG_INFO, "ctl_write_to_file: create directory failed(path: %s)", path);
    } else {
        if (normal) {
            h = os_file_create_normal_with_copy(path, OS_FILE_PERM_DEFAULT, 1, 0);
            // A file just created has no old tail to cut off.
            trunc = false;
        } else {
            h = os_file_create_with_copy(env, path, est, OS_FILE_MODE_READ_WRITE, 0,
                                         OS_FILE_PERM_DEFAULT, 0, info->n_copy, 0);
        }
        if (h == OS_INVALID_HANDLE) {
            elog_report_ex(ELOG_INFO, "ctl_write_to_file: os file create failed(path: %s)", path);
        }
    }
    if (h == OS_INVALID_HANDLE) {
        // Nothing has been written yet, so the original is intact and the copy serves no purpose.
        if (safety[0] != '\0') {
            os_file_delete(safety);
        }
        return CTL_ERR_OPEN;
    }

    int32_t rc = 0;
    buf_guard img;
    buf_guard back;
    uint32_t len = 0;
    // The image may outgrow the estimate by up to 1024 bytes, and that bound is passed to the
    // builder. From here on len, the real size, is what counts; the read-back buffer is equally
    // large and so can hold it.
    if (!img.alloc((size_t)est + 1024) || !back.alloc((size_t)est + 1024) ||
        ctl_info_build_image(info, img.p, est + 1024, &len) != 0) {
        rc = CTL_ERR_WRITE;
    } else if (normal) {
        if (os_file_write_by_offset_normal(h, 0, img.p, len) != 1) {
            elog_report_ex(
                ELOG_INFO,
                "ctl_write_to_file: os_file_write_by_offset_normal failed(path: %s, write_len: %d)",
                path, (int32_t)len);
            // For a normal file, truncation follows the write and its failure fails the whole
            // write. The branch below truncates first and merely logs a failure.
            rc = CTL_ERR_WRITE;
        } else if (trunc && os_file_trunc_normal(h, len) != 1) {
            elog_report_ex(ELOG_INFO,
                           "ctl_write_to_file: os_file_trunc_normal failed(path: %s, offset: %d)",
                           path, (int32_t)len);
            rc = CTL_ERR_WRITE;
        }
    } else {
        if (trunc && os_file_trunc(path, h, len) != 1) {
            elog_report_ex(ELOG_INFO,
                           "ctl_write_to_file: os_file_trunc failed(path: %s, offset: %d)", path,
                           (int32_t)len);
        }
        if (os_file_write_by_offset(h, 0, img.p, len) != 1) {
            elog_report_ex(
                ELOG_INFO,
                "ctl_write_to_file: os_file_write_by_offset failed(path: %s, write_len: %d)", path,
                (int32_t)len);
            rc = CTL_ERR_WRITE;
        }
    }

    /* A write that failed already answers its code; reading back a file cut by it
     * would only stop the process. */
    if (rc == 0) {
        // Reads back from the file through the same handle and recomputes the checksum from those
        // bytes, not from the image in memory. A failed read gives an error code, but a mismatch
        // halts the process.
        bool read = normal ? os_file_read_by_offset_normal(h, 0, back.p, len) == 1
                           : os_file_read_by_offset(h, 0, back.p, len) == 1;
        if (!read) {
            elog_report_ex(
                ELOG_INFO,
                normal
                    ? "ctl_write_to_file: os_file_read_by_offset_normal failed when calculate checksum(path: %s, len: %d)"
                    : "ctl_write_to_file: os_file_read_by_offset failed when calculate checksum(path: %s, len: %d)",
                path, (int32_t)len);
            rc = -1;
        } else if (ctl_calc_chksum(0, back.p + CTL_HEAD_LEN, len - CTL_HEAD_LEN) !=
                   back.p[H_CHKSUM]) {
            elog_report_ex(ELOG_ERROR, "ctl_write_to_file check sum failed. path: '%s'", path);
            xq_sys_halt_low_inner("ctl_write_to_file check sum failed", -1, 0, -1);
        }
    }

    // A failed close turns even a verified write into an error, which skips the backup and keeps
    // the safety copy.
    if ((normal ? os_file_close_normal(h) : os_file_close(h)) != 1) {
        elog_report_ex(ELOG_INFO,
                       normal ? "ctl_write_to_file: os_file_close_normal failed(path: %s)"
                              : "ctl_write_to_file: os_file_close failed(path: %s)",
                       path);
        rc = -1;
    }
    // Records with a zero version or no tablespace are not backed up; the reader's header test
    // turns down zeros in such fields, so the backup could not be used.
    if (rc >= 0 && info->db_version != 0 && info->n_ts >= 1) {
        ctl_backup(env, path, bak_dir, info->n_copy, img.p, len);
    }
    // On an error the copy stays on disk, as it may be the last good content of the file.
    if (rc >= 0 && safety[0] != '\0') {
        os_file_delete(safety);
    }
    return rc;
}

/* ---------------------------------------------------------------- get, flush, destroy */

int32_t
ctl_info_get_low(xqenv* env, ctl_info** out, int32_t strict)
{
    *out = nullptr;
    // On success the main list's mutex is still held; hand the record to ctl_info_destory to free
    // it and let the mutex go.
    return ctl_sys_get_low(ctl_sys_main(), env, out, strict, 0);
}

// Does not return an error: it yields a record with the mutex held, or halts after the sixth
// failure. Each failed try has released the mutex, so others can work on the files during the
// pause.
int32_t
ctl_info_get(xqenv* env, ctl_info** out)
{
    for (int32_t i = 1;; i++) {
        if (ctl_info_get_low(env, out, 0) == 0) {
            return 0;
        }
        if (i == kGetTries) {
            xq_sys_halt("ctl_info_get failed! Check if xq.ctl exists and verify xqserver user has "
                        "privilege to access it. Maybe can repair it by using backup control "
                        "file xq.ctl.bak in ctl_path or system_path",
                        ctl_halt_code());
        }
        os_thread_sleep(kGetPauseMs);
    }
}

int32_t
ctl_info_get_for_backup(xqenv* env, ctl_info** out)
{
    ctl_sys* sys = ctl_sys_main();
    *out = nullptr;
    // Unlike ctl_info_get, this holds the mutex over all passes, pauses included, and gives up
    // with an error code instead of halting.
    os_mutex2_enter(&sys->mutex);
    for (int32_t pass = 0; pass <= kBackupPasses; pass++) {
        bool last_missing = false;
        for (ctl_path_node* n = sys->head; n != nullptr; n = n->next) {
            last_missing = !os_file_is_exist(n->path);
            if (last_missing) {
                elog_report_ex(ELOG_WARNING, "ctl_info_get_for_backup, ctl_file[%s] not exist!",
                               n->path);
                continue;
            }
            if (ctl_read_from_file(env, n->path, out, 0) == 0) {
                return 0;
            }
            elog_report_ex(ELOG_WARNING, "ctl_info_get_for_backup, ctl_file[%s] exist, but failed",
                           n->path);
        }
        // Another pass is made only if the last path in the list was missing, for instance while
        // its file is being replaced. If that file exists but cannot be read, or the list is
        // empty, the loop ends after one pass.
        if (!last_missing) {
            break;
        }
        os_thread_sleep(kBackupPassPauseMs);
    }
    os_mutex2_exit(&sys->mutex);
    elog_report_ex(ELOG_WARNING, "ctl_info_get_for_backup failed");
    return CTL_ERR_DAMAGED;
}

// Closes the cycle a successful get began. The record is destroyed before the mutex is released,
// and calling this without holding the main list's mutex would release a lock the caller does not
// own.
void
ctl_info_destory(ctl_info* info)
{
    ctl_info_destory_low(info);
    os_mutex2_exit(&ctl_sys_main()->mutex);
}

// Writes the record to every registered path and drops the paths that fail. It takes no mutex
// itself, although it changes the list, so the caller should still hold the one from its get.
int32_t
ctl_info_flush_low(xqenv* env, const char* file, int32_t line, ctl_info* info)
{
    // Done before any write, so the remembered startup data changes even if all writes fail.
    ctl_set_database_startup_info(info->startup_cnt, &info->last_startup_time);
    ctl_sys* sys = ctl_sys_main();
    // An empty list counts as success, since there was nothing to write.
    bool any = sys->head == nullptr;
    int32_t last = 0;
    ctl_path_node* n = sys->head;
    while (n != nullptr) {
        // Saved now because a failed write frees n below.
        ctl_path_node* next = n->next;
        int32_t rc = ctl_write_to_file(env, n->path, file, line, info);
        if (rc < 0) {
            elog_report_ex(ELOG_INFO,
                           "ctl_write_to_file failed in ctl_info_flush, code: %d, path: %s\n", rc,
                           n->path);
            ctl_sys_lst_drop(sys, n);
            last = rc;
        } else {
            any = true;
        }
        n = next;
    }
    // One good write is enough for 0. With two paths and one failure the bad path is gone from the
    // list and the flush succeeds; only if all fail does the last code come back.
    return any ? 0 : last;
}

// Halts the process when no path could be written, so callers need no error handling of their own
// for that case.
int32_t
ctl_info_flush_inner(xqenv* env, const char* file, int32_t line, ctl_info* info)
{
    int32_t rc = ctl_info_flush_low(env, file, line, info);
    if (rc < 0) {
        char msg[64];
        snprintf(msg, sizeof msg, "ctl_info_flush failed! code: %d", rc);
        xq_sys_halt(msg, ctl_halt_code());
    }
    return rc;
}

}  // extern "C"
