/* The version-3 voting system's disk set: the disk entries, the search of the
 * directories for the disks of the newest set into the disk table, the set check of
 * the voting side, and the table queries. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dcr_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os_file.h"
#include "xq/utl.h"
#include "xq/vtd.h"

namespace {

// Sets up, queries and takes down the shared state that the parallel I/O works on. vtd3_sys_open
// lets vtd3_sys_load_disks search the directories, where vtd3_sys_load_disk keeps the newest set
// found so far in the disk table. It then checks the set, creates locks and tasks, and starts one
// I/O thread per disk number. The search runs without locks, so it has to be over before inited is
// set. Closing goes the other way round: inited is cleared, the threads leave, and only then are
// pool, locks and handles released.
constexpr uint32_t kMiB = 0x100000;
constexpr uint32_t kMaxDirs = 8;
constexpr uint32_t kRawFirst = 24;
constexpr uint16_t kNone = 0xFFFF;

vtd3_sys g_vtd_sys;

// The 512-byte alignment matches the size of the reads made into it.
struct Block {
    alignas(512) uint8_t b[512];
};

/* An emptied table holds no set: entries 0 to n_dcrv - 1 are the set. */
void
deinit_all()
{
    for (vtd3_io_obj& o : g_vtd_sys.dcrv) {
        vtd3_io_obj_deinit(&o);
    }
    g_vtd_sys.n_dcrv = 0;
}

/* The disk table is locked only while the system is open: the search fills it
 * before the mutexes exist. */
struct TblLock {
    // Remembers what the constructor did, so the mutex is released exactly when it was taken, even
    // if inited changes in between.
    bool held;
    TblLock() : held(g_vtd_sys.inited != 0)
    {
        if (held) {
            os_mutex2_enter(&g_vtd_sys.tbl_mutex);
        }
    }
    ~TblLock()
    {
        if (held) {
            os_mutex2_exit(&g_vtd_sys.tbl_mutex);
        }
    }
};

// Offers the raw devices below /dev, or the .asm files of another directory, to
// vtd3_sys_load_disk. A disk that does not fit is reported and skipped; -11090, two disks
// contradicting each other, is the one disk result that ends the search.
int32_t
search_dir(char* d, uint32_t* stamp, uint32_t* gen)
{
    char full[DCR_PATH_LEN + 1];
    auto one = [&](const char* name) {
        xq_snprintf(full, DCR_PATH_LEN, "%s%c%s", d, '/', name);
        int32_t rc = vtd3_sys_load_disk(full, stamp, gen);
        if (rc < 0 && rc != -11090) {
            elog_st_report(110, 2, (int)rc, full);
        }
        return rc;
    };
    if (strncmp(d, "/dev", 4) == 0) {
        char first[kRawFirst * OS_PATH_BUF_SIZE];
        char* table = first;
        uint32_t count = 0;
        // The table on the stack holds 24 names. If there are more, say 30, the first call gives
        // the count and a second one fills a table of that size.
        if (!os_dir_get_raw_dev(d, first, kRawFirst, &count) && count > kRawFirst) {
            table = (char*)malloc((size_t)count * OS_PATH_BUF_SIZE);
            if (table == nullptr) {
                return -503;
            }
            uint32_t again = 0;
            os_dir_get_raw_dev(d, table, count, &again);
            // The number of devices may have changed between the two calls, so the smaller count
            // is used to stay within the table and its filled part.
            count = again < count ? again : count;
        } else if (count > kRawFirst) {
            count = kRawFirst;
        }
        int32_t rc = 0;
        for (uint32_t k = 0; k < count && rc != -11090; k++) {
            rc = one(table + (size_t)k * OS_PATH_BUF_SIZE);
        }
        if (table != first) {
            free(table);
        }
        return rc == -11090 ? rc : 0;
    }
    char name[OS_PATH_BUF_SIZE];
    os_dir_handle* dh = os_dir_get_first_file(d, ".asm", name);
    if (dh == nullptr) {
        return 0;
    }
    int32_t rc = 0;
    do {
        rc = one(name);
    } while (rc != -11090 && os_dir_get_next_file(dh, d, ".asm", name));
    os_dir_close(dh);
    return rc == -11090 ? rc : 0;
}

}  // namespace

extern "C" {

vtd3_sys*
vtd3_sys_get(void)
{
    return &g_vtd_sys;
}

uint32_t
vtd3_sys_inited(void)
{
    return g_vtd_sys.inited;
}
uint32_t
vtd3_sys_get_version(void)
{
    return g_vtd_sys.version;
}
uint32_t
vtd3_sys_get_au_size(void)
{
    return g_vtd_sys.au_size;
}

// Both handles become -1 because 0 would count as an open handle. Open handles must be closed
// before, which vtd3_io_obj_deinit does.
void
vtd3_io_obj_init(vtd3_io_obj* obj)
{
    memset(obj, 0, sizeof(*obj));
    obj->disk_no = kNone;
    obj->handle = -1;
    obj->hdl_wait = -1;
    obj->state = VTD3_STATE_UNUSED;
    obj->offset = UINT64_MAX;
}

void
vtd3_io_obj_deinit(vtd3_io_obj* obj)
{
    if (obj->handle != -1) {
        os_file_close(obj->handle);
    }
    if (obj->hdl_wait != -1) {
        os_file_close(obj->hdl_wait);
    }
    vtd3_io_obj_init(obj);
}

// Overwrites the entry without closing the handles it held, so it is meant for an empty one. A
// null path is stored as an empty string.
void
vtd3_io_obj_info_set(vtd3_io_obj* obj, uint16_t n_pending, uint16_t disk_no, int32_t handle,
                     int32_t hdl_wait, uint8_t state, const char* path, uint64_t offset)
{
    obj->n_pending = n_pending;
    obj->disk_no = disk_no;
    obj->handle = handle;
    obj->hdl_wait = hdl_wait;
    obj->state = state;
    xq_strncpy(obj->path, path != nullptr ? path : "", DCR_PATH_LEN);
    obj->offset = offset;
}

// Copies the handles too, so just one of the two entries may later be passed to
// vtd3_io_obj_deinit.
void
vtd3_io_obj_copy(const vtd3_io_obj* from, vtd3_io_obj* to)
{
    memcpy(to, from, sizeof(*to));
}

int32_t
vtdsk3_check_chksum(const uint8_t* buf, uint32_t n)
{
    return dcr3_check_chksum(buf, n);
}

uint16_t
alst3_calc_chksum_usint(const uint8_t* buf, uint32_t n)
{
    // The sum is cut to 16 bits: a checksum of 0xFFFF plus 0x1111 is 0x11110 and gives 0x1110.
    return (uint16_t)((dcr_checksum(buf, n) + 0x1111u) % 0x10000u);
}

int32_t
vtdsk3_read_xdesc_on_disk(int32_t handle, uint32_t au_no, uint8_t* buf, uint8_t** desc,
                          uint32_t au_size)
{
    return dcr3_read_xdesc_low(handle, au_no, buf, desc, au_size, 1);
}

// Collects offsets, disk numbers and version in local variables first, so these outputs may be
// null and stay untouched on failure. n must not exceed DCR3_MAX_COPIES.
int32_t
vtdsk3_dcrv_check_and_get(uint32_t n, const int32_t* handles, uint64_t* offsets, uint16_t* disk_nos,
                          uint32_t* gen, uint32_t* version, uint32_t* au_size)
{
    uint64_t off[DCR3_MAX_COPIES];
    uint16_t no_of[DCR3_MAX_COPIES] = {};
    uint32_t v = 0;
    int32_t rc = dcr3_set_check(n, handles, off, no_of, gen, &v, au_size, 1);
    if (rc < 0) {
        return rc;
    }
    for (uint32_t i = 0; i < n; i++) {
        if (offsets != nullptr) {
            offsets[i] = off[i];
        }
        if (disk_nos != nullptr) {
            disk_nos[i] = no_of[i];
        }
    }
    if (version != nullptr) {
        *version = v;
    }
    return 0;
}

// Examines one disk and either adds it to the set in the table, starts a new set with it, or
// rejects it. Sets are ordered by stamp, then by generation: after stamp 100 with generation 5,
// the pair (100, 6) or (120, 1) replaces the set, while (100, 4) and (90, 9) are turned away.
int32_t
vtd3_sys_load_disk(const char* path, uint32_t* best_stamp, uint32_t* best_gen)
{
    vtd3_sys& s = g_vtd_sys;
    int32_t h =
        os_file_open_real(path, OS_FILE_MODE_READ_WRITE, DCR_OPEN_FLAGS, __FILE__, __LINE__);
    if (h == -1) {
        return -4546;
    }
    // Closes the handle on every way out except the two that return 0, where the table has taken
    // it over.
    auto out = [&](int32_t code) {
        os_file_close(h);
        return code;
    };
    Block head, au1;
    if (!dcr_io_read(h, 0, head.b, 512)) {
        return out(-4601);
    }
    // The checksum comes first, since the fields read below mean nothing in a damaged block.
    if (!dcr3_check_chksum(head.b, DCR3_HEAD_CHECK_LEN)) {
        return out(-13217);
    }
    if (cpu_read_4bytes(head.b + DCR3_HEAD_OFF_MAGIC) != DCR3_LABEL_MAGIC ||
        cpu_read_4bytes(head.b + DCR3_HEAD_OFF_VER) != DCR3_LABEL_VER) {
        return out(-13218);
    }
    uint16_t kind = cpu_read_2bytes(head.b + DCR3_HEAD_OFF_KIND);
    if (kind != DCR_ID_KIND_REGISTRY) {
        return out(VTD3_NOT_A_SET_DISK);
    }
    uint16_t no = cpu_read_2bytes(head.b + DCR3_HEAD_OFF_DISK_NO);
    if (cpu_read_2bytes(head.b + DCR3_HEAD_OFF_AU) != 1 || no >= VTD3_N_DISKS) {
        return out(-11009);
    }
    uint32_t stamp = cpu_read_4bytes(head.b + DCR3_HEAD_OFF_STAMP);
    if (stamp < *best_stamp) {
        return out(-11007);
    }
    if (!dcr_io_read(h, kMiB, au1.b, 512)) {
        return out(-4601);
    }
    if (!dcr3_check_chksum(au1.b, DCR3_AU1_CHECK_LEN)) {
        return out(-13217);
    }
    if (cpu_read_2bytes(au1.b + DCR3_AU1_OFF_TWO) != 2 ||
        cpu_read_2bytes(au1.b + DCR3_AU1_OFF_KIND) != DCR_ID_KIND_REGISTRY ||
        cpu_read_4bytes(au1.b + DCR3_AU1_OFF_STAMP) != stamp ||
        cpu_read_2bytes(au1.b + DCR3_AU1_OFF_AU) != 1) {
        return out(-11009);
    }
    uint32_t gen = cpu_read_4bytes(au1.b + DCR3_AU1_OFF_GEN);
    uint16_t copies = cpu_read_2bytes(au1.b + DCR3_AU1_OFF_COPIES);
    if (copies > VTD3_N_DISKS) {
        // A set has at most one copy per table entry: the block is damaged.
        return out(-11009);
    }
    alignas(512) uint8_t table[VTD3_N_DISKS * 512];
    if (!dcr_io_read(h, DCR3_PATH_TABLE_OFF, table, sizeof(table))) {
        return out(-4601);
    }
    char own[DCR_PATH_LEN + 1];
    memcpy(own, table + no * 512, DCR_PATH_LEN);
    own[DCR_PATH_LEN] = '\0';
    // The table on the disk names the path for each disk number. A disk found under another path,
    // such as a copied file, is not accepted as the member.
    if (strcmp(own, path) != 0) {
        return out(-11089);
    }
    if (stamp > *best_stamp || gen > *best_gen) {
        *best_stamp = stamp;
        *best_gen = gen;
        // Closes the handles of the older set before its entries are overwritten.
        deinit_all();
        for (uint16_t i = 0; i < VTD3_N_DISKS; i++) {
            memcpy(s.dcrv[i].path, table + i * 512, DCR_PATH_LEN);
            s.dcrv[i].path[DCR_PATH_LEN] = '\0';
            s.dcrv[i].disk_no = i;
        }
        s.n_dcrv = copies;
        // The other entries have just a path so far; their handles follow when the search comes to
        // those disks.
        s.dcrv[no].handle = h;
        s.dcrv[no].state = VTD3_STATE_OK;
        elog_st_report(107, 5, path, (int)no, stamp, gen, (int)copies);
        return 0;
    }
    if (gen < *best_gen) {
        elog_st_report(109, 1, path);
        return out(VTD3_NOT_A_SET_DISK);
    }
    if (strcmp(s.dcrv[no].path, path) != 0) {
        return out(-11089);
    }
    // A further member must agree on the number of copies and find its place without a handle.
    if (copies == s.n_dcrv && s.dcrv[no].handle == -1) {
        s.dcrv[no].handle = h;
        s.dcrv[no].state = VTD3_STATE_OK;
        elog_st_report(108, 2, path, (int)no);
        return 0;
    }
    // Same stamp and generation but contradicting data, or the same place filled twice: there is
    // no telling which is right, so the whole set is dropped.
    deinit_all();
    return out(-11090);
}

// Fills the disk table from a comma-separated list of up to 8 directories. All of them are
// validated before the first disk is opened, and errors after the search leave the table empty.
int32_t
vtd3_sys_load_disks(const char* list)
{
    vtd3_sys& s = g_vtd_sys;
    char dirs[kMaxDirs * OS_PATH_BUF_SIZE];
    uint32_t n_dir = 0;
    int32_t rc = utl_path_arg_decode(list != nullptr ? list : "", ',', kMaxDirs, 0, &n_dir, dirs);
    if (rc < 0) {
        return rc;
    }
    for (uint32_t i = 0; i < n_dir; i++) {
        const char* d = dirs + i * OS_PATH_BUF_SIZE;
        if (d[0] == '\0' || strlen(d) > DCR_PATH_LEN || !os_dir_is_exist(d) || d[0] == '+') {
            return -11002;
        }
    }
    uint32_t stamp = 0, gen = 0;
    for (uint32_t i = 0; i < n_dir; i++) {
        char* d = dirs + i * OS_PATH_BUF_SIZE;
        cut_path_end_dir(d);
        rc = search_dir(d, &stamp, &gen);
        if (rc < 0) {
            deinit_all();
            return rc;
        }
    }
    if (stamp == 0) {
        return -4601;
    }
    s.dcrv_gen = gen;
    uint16_t kept = 0, dropped = 0, with_handle = 0;
    for (uint16_t i = 0; i < VTD3_N_DISKS; i++) {
        if (s.dcrv[i].path[0] == '\0') {
            dropped++;
            continue;
        }
        // Closes gaps so that the set lies in entries 0 to n_dcrv - 1. With disks 0 and 2 in use,
        // the entry of disk 2 moves to place 1 and keeps disk number 2.
        if (kept != i) {
            s.dcrv[kept] = s.dcrv[i];
            // Reset without closing, because the handle now belongs to the entry it was moved to.
            vtd3_io_obj_init(&s.dcrv[i]);
        }
        if (s.dcrv[kept].handle != -1) {
            with_handle++;
        }
        kept++;
    }
    for (uint16_t i = kept; i < VTD3_N_DISKS; i++) {
        vtd3_io_obj_init(&s.dcrv[i]);
    }
    // The number of paths must match the announced copies, and a majority must be open: a set of 3
    // is accepted with 2 handles but not with 1.
    if (VTD3_N_DISKS - dropped != s.n_dcrv || with_handle < s.n_dcrv / 2 + 1) {
        deinit_all();
        return -11061;
    }
    return 0;
}

int32_t
vtd3_dcrv_is_exist(const char* path)
{
    if (path == nullptr) {
        return 0;
    }
    TblLock lock;
    for (uint16_t i = 0; i < g_vtd_sys.n_dcrv && i < VTD3_N_DISKS; i++) {
        if (strcmp(g_vtd_sys.dcrv[i].path, path) == 0) {
            return 1;
        }
    }
    return 0;
}

// Only marks the entry as failed, so no new request uses it. Requests in flight still hold the
// handle, and vtd3_pll_io_finish closes it after the last of them.
int32_t
vtd3_sys_close_handle(uint16_t disk_no)
{
    TblLock lock;
    for (vtd3_io_obj& o : g_vtd_sys.dcrv) {
        if (o.disk_no == disk_no && o.handle != -1) {
            elog_report_ex(ELOG_WARNING,
                           "vtd3_sys_close_handle set dcrv[%d]'s state to error, disk path: %s",
                           disk_no, o.path);
            o.state = VTD3_STATE_FAILED;
            aq_printf_inner("+++vtd3_sys_close_handle:%d\n", o.handle);
            break;
        }
    }
    return 0;
}

// With a disk number it returns the state of that disk; with 0xFFFF it fills buf with VTD3_N_DISKS
// states, indexed by disk number and not by table position. Disks outside the set, or a system
// that is not open, show as unused.
uint8_t
vtd3_get_dcrv_stat(uint8_t* buf, uint16_t disk_no)
{
    uint8_t st[VTD3_N_DISKS];
    memset(st, VTD3_STATE_UNUSED, sizeof(st));
    if (g_vtd_sys.inited) {
        TblLock lock;
        for (uint16_t i = 0; i < g_vtd_sys.n_dcrv && i < VTD3_N_DISKS; i++) {
            const vtd3_io_obj& o = g_vtd_sys.dcrv[i];
            if (o.disk_no < VTD3_N_DISKS) {
                st[o.disk_no] = o.state;
            }
        }
    }
    if (disk_no != kNone) {
        return disk_no < VTD3_N_DISKS ? st[disk_no] : VTD3_STATE_UNUSED;
    }
    if (buf != nullptr) {
        memcpy(buf, st, sizeof(st));
    }
    return VTD3_STATE_UNUSED;
}

// Writes the paths in table order, each in a slot of OS_PATH_BUF_SIZE bytes, and returns their
// number. buf must have room for VTD3_N_DISKS slots.
uint16_t
vtd3_get_dcrv_path(char* buf)
{
    TblLock lock;
    uint16_t n = g_vtd_sys.n_dcrv <= VTD3_N_DISKS ? g_vtd_sys.n_dcrv : VTD3_N_DISKS;
    for (uint16_t i = 0; i < n; i++) {
        memcpy(buf + (size_t)i * OS_PATH_BUF_SIZE, g_vtd_sys.dcrv[i].path, OS_PATH_BUF_SIZE);
    }
    return n;
}

}  // extern "C"

/* ---- open and close ---- */

namespace {

constexpr uint32_t kPoolFill = VTD3_POOL_MAX;
constexpr uint32_t kDefaultTimeoutMs = 60000;

// Works without tsk_mutex, so the I/O threads must have ended. Pooled tasks hold no heap buffer,
// as vtd3_io_tsk_free releases it before pooling them.
void
free_pool()
{
    vtd3_sys& s = g_vtd_sys;
    while (s.free_head != nullptr) {
        vtd3_io_tsk* t = s.free_head;
        s.free_head = t->next;
        os_event2_free(&t->done);
        free(t);
    }
    s.free_tail = nullptr;
    s.n_free_tsk = 0;
}

void
destroy_sync()
{
    vtd3_sys& s = g_vtd_sys;
    os_mutex2_free(&s.tbl_mutex);
    os_mutex2_free(&s.tsk_mutex);
    os_mutex2_free(&s.link_mutex);
    os_event2_free(&s.rm_event);
    for (int i = 0; i < VTD3_N_DISKS; i++) {
        os_mutex2_free(&s.io_mutex[i]);
        os_semaphore_free(&s.io_sem[i]);
    }
}

/* Stamps the own endpoint's heartbeat block twice so that the counter continues
 * above every version this endpoint stored before. */
void
lift_counter(uint16_t g, uint16_t e)
{
    vtd3_sys& s = g_vtd_sys;
    uint64_t stored = 0;
    // If the block cannot be read, the counter goes on from its present value.
    if (vtd3_blk_timestamp_read(g, e, &stored, 0) == 0) {
        s.ver = stored;
    }
    s.ver -= 1;
    vtd3_blk_timestamp_flush(g, e, s.ver, UINT32_MAX, UINT32_MAX, nullptr, nullptr);
    // With a stored version of 5000, the first call is given 4999, and the 9999 added here lifts
    // the second one well above 5000.
    s.ver += 9999;
    vtd3_blk_timestamp_flush(g, e, s.ver, UINT32_MAX, UINT32_MAX, nullptr, nullptr);
    elog_report_ex(ELOG_INFO, "vtd_sys_open ver %llu.", (unsigned long long)s.ver);
    elog_report_ex(ELOG_INFO, "VTD tick_count:%u timeout:%u.", (uint32_t)xq_get_tick_count(),
                   s.timeout);
}

/* Undoes an open whose thread `started` could not be created: stops the threads
 * before it and releases everything. */
void
stop_started(uint16_t started)
{
    vtd3_sys& s = g_vtd_sys;
    os_interlock_set((volatile int32_t*)&s.inited, 0);
    // vtd3_pll_io_exit would not do here: it waits for an answer from every disk number, and the
    // threads from started onwards do not exist.
    for (uint16_t d = 0; d < started; d++) {
        vtd3_io_tsk* t = vtd3_io_tsk_create();
        t->kind = VTD3_IO_EXIT;
        t->disk_no = d;
        // Two references as for an ordinary request, one for the thread and one for the release
        // below.
        os_interlock_set(&t->refs, 2);
        vtd3_sys_io_tsk_enqueue(t);
        os_event2_wait(&t->done);
        vtd3_io_tsk_free(t);
    }
    for (int i = 0; i < 30 && os_interlock_read(&s.n_running) != 0; i++) {
        os_thread_sleep(100);
    }
    free_pool();
    destroy_sync();
    deinit_all();
    s.version = 0;
}

}  // namespace

extern "C" {

// Opens the system on a list of directories. A path that is neither an existing directory nor a
// comma-separated list is handed to vtd_sys_open instead. timeout_s is in seconds, with 0 meaning
// 60, and tolerant lets reads go on without a majority.
int32_t
vtd3_sys_open(const char* path, int32_t check, uint16_t grp_seq, uint16_t ep_seq,
              uint32_t timeout_s, uint32_t tolerant)
{
    vtd3_sys& s = g_vtd_sys;
    if (path == nullptr) {
        return -14006;
    }
    if (!os_dir_is_exist(path) && strchr(path, ',') == nullptr) {
        s.version = DCR_DISK_VER_SHIFTED;
        return vtd_sys_open(path, check);
    }
    if (s.inited) {
        aq_fprintf_inner(stderr, "VTD sys has been opened!\n");
        return -14007;
    }
    memset(&s, 0, sizeof(s));
    // After the memset the handles are 0, which looks open; they have to be -1 before a failing
    // search calls vtd3_io_obj_deinit on the entries.
    for (vtd3_io_obj& o : s.dcrv) {
        vtd3_io_obj_init(&o);
    }
    s.grp_seq = s.ep_seq = kNone;
    int32_t rc = vtd3_sys_load_disks(path);
    if (rc < 0) {
        return rc;
    }
    int32_t handles[VTD3_N_DISKS];
    uint32_t n = 0;
    for (uint16_t i = 0; i < s.n_dcrv && i < VTD3_N_DISKS; i++) {
        if (s.dcrv[i].handle == -1) {
            elog_report_ex(ELOG_WARNING,
                           "vtd3_sys_open set dcrv[%d]'s state to error, disk path: %s",
                           s.dcrv[i].disk_no, s.dcrv[i].path);
            // A member that was not found keeps its place in the table, so majorities are still
            // counted over the full set.
            s.dcrv[i].state = VTD3_STATE_FAILED;
        } else {
            handles[n++] = s.dcrv[i].handle;
        }
    }
    uint64_t offs[VTD3_N_DISKS];
    rc = vtdsk3_dcrv_check_and_get(n, handles, offs, nullptr, nullptr, &s.version, &s.au_size);
    if (rc < 0) {
        aq_fprintf_inner(stderr, "VTD sys check failed!\n");
        deinit_all();
        s.version = 0;
        return rc;
    }
    for (uint16_t i = 0; i < s.n_dcrv && i < VTD3_N_DISKS; i++) {
        // Entries without a handle get the offset too. offs[0] is valid, since the search succeeds
        // only with at least one open disk.
        s.dcrv[i].offset = offs[0];
    }
    os_mutex2_create(&s.tbl_mutex);
    os_mutex2_create(&s.tsk_mutex);
    os_mutex2_create(&s.link_mutex);
    os_event2_create(&s.rm_event);
    for (uint32_t i = 0; i < kPoolFill; i++) {
        vtd3_io_tsk* t = vtd3_io_tsk_create();
        t->prev = s.free_tail;
        if (s.free_tail != nullptr) {
            s.free_tail->next = t;
        } else {
            s.free_head = t;
        }
        s.free_tail = t;
        s.n_free_tsk++;
    }
    s.n_group = kNone;
    s.grp_seq = grp_seq;
    s.ep_seq = ep_seq;
    s.timeout = timeout_s != 0 ? timeout_s * 1000u : kDefaultTimeoutMs;
    s.tolerant = tolerant;
    for (int i = 0; i < VTD3_N_DISKS; i++) {
        os_mutex2_create(&s.io_mutex[i]);
        os_semaphore_create2(&s.io_sem[i], 0);
        s.ts_cnt[i] = 0;
        s.aux60[i] = 60;
    }
    os_interlock_set(&s.n_running, 0);
    // Set before the first request, because reads and writes refuse to work without it and
    // finished tasks would be destroyed instead of pooled.
    os_interlock_set((volatile int32_t*)&s.inited, 1);
    for (uintptr_t i = 0; i < VTD3_N_DISKS; i++) {
        // Counted before the thread exists, so that a thread ending early cannot bring the count
        // below 0; a failed creation takes it back.
        os_interlock_inc(&s.n_running);
        if (os_thread_create(vtd3_pll_io_thread, (void*)i, nullptr, "vtd3_pll_io_thread") < 0) {
            os_interlock_dec(&s.n_running);
            stop_started((uint16_t)i);
            return -503;
        }
    }
    if (grp_seq != kNone) {
        lift_counter(grp_seq, ep_seq);
    }
    if (check == 1) {
        // The header goes through the normal read path and therefore needs the threads started
        // above.
        rc = vtd3_hdr_check_checksum();
        if (rc < 0) {
            vtd3_sys_close();
            return rc;
        }
    }
    return 0;
}

// Stops the threads and releases everything the open created. A version up to 0x3000, which
// includes the 0 left by an earlier close, is passed on to vtd_sys_close.
int32_t
vtd3_sys_close(void)
{
    vtd3_sys& s = g_vtd_sys;
    if (s.version <= 0x3000) {
        return vtd_sys_close();
    }
    s.n_group = kNone;
    if (!s.inited) {
        return 0;
    }
    /* From here on finished tasks are destroyed rather than pooled; the locks stay
     * until the threads are gone. */
    os_interlock_set((volatile int32_t*)&s.inited, 0);
    vtd3_pll_io_exit();
    // An exit task is signalled before its thread is quite done, so this gives the threads up to
    // 30 times 100 ms, or 3 seconds, to leave.
    for (int i = 0; i < 30 && os_interlock_read(&s.n_running) != 0; i++) {
        os_thread_sleep(100);
    }
    if (os_interlock_read(&s.n_running) != 0) {
        elog_report_ex(ELOG_WARNING, "vtd3_sys_close n_running:%d",
                       os_interlock_read(&s.n_running));
    }
    free_pool();
    destroy_sync();
    deinit_all();
    s.version = 0;
    return 0;
}

// Checks the group count in the header and, for the format VTD3_HDR_FMT, the signature too. Other
// formats pass without the signature test.
int32_t
vtd3_hdr_check_checksum(void)
{
    alignas(512) uint8_t h[4096];
    int32_t rc = vtd3_read_buf(0, h, sizeof(h));
    if (rc < 0) {
        return rc;
    }
    uint16_t n = cpu_read_2bytes(h + 25);
    if (n == 0) {
        aq_fprintf_inner(stderr,
                         "Vote disk check n_group:[0] failed, please check and try again.\n");
        return -13217;
    }
    if (!vtd3_n_group_validate(n)) {
        return -14008;
    }
    if (cpu_read_4bytes(h + 13) != VTD3_HDR_FMT) {
        return 0;
    }
    if (xq_strnicmp((const char*)h + 8, VTD_HDR_SIG, 5) != 0) {
        aq_fprintf_inner(stderr, "Vote disk check sig failed, please check and try again.\n");
        return -13217;
    }
    return 0;
}

}  // extern "C"

extern "C" {

// Removes a disk from the running system or adds one, and reports the number of disks before and
// after; both numbers stay 0 on failure.
int32_t
vtd3_sys_mod_disk(int32_t remove, const char* path, uint16_t* old_n, uint16_t* new_n)
{
    vtd3_sys& s = g_vtd_sys;
    if (old_n != nullptr) {
        *old_n = 0;
    }
    if (new_n != nullptr) {
        *new_n = 0;
    }
    if (!s.inited || path == nullptr) {
        return -14001;
    }
    if (remove) {
        os_mutex2_enter(&s.tbl_mutex);
        uint16_t n = s.n_dcrv <= VTD3_N_DISKS ? s.n_dcrv : VTD3_N_DISKS, i = 0;
        while (i < n && strcmp(s.dcrv[i].path, path) != 0) {
            i++;
        }
        if (i == n) {
            os_mutex2_exit(&s.tbl_mutex);
            return -11013;
        }
        if (old_n != nullptr) {
            *old_n = n;
        }
        // The entry to remove is swapped to the end so that the others stay without a gap.
        // Removing place 0 of 3 puts the last entry there and the removed one at place 2.
        if (i != n - 1) {
            vtd3_io_obj tmp = s.dcrv[i];
            s.dcrv[i] = s.dcrv[n - 1];
            s.dcrv[n - 1] = tmp;
        }
        vtd3_io_obj& gone = s.dcrv[n - 1];
        bool pending = gone.n_pending > 0;
        if (pending) {
            // Reset under the lock and before n_dcrv drops, so the signal of the last finishing
            // request cannot be lost.
            os_event2_reset(&s.rm_event);
        }
        s.n_dcrv = (uint16_t)(n - 1);
        s.dcrv_gen++;
        if (new_n != nullptr) {
            *new_n = s.n_dcrv;
        }
        os_mutex2_exit(&s.tbl_mutex);
        if (pending) {
            // Waits without tbl_mutex, because vtd3_pll_io_finish needs it to count down and set
            // the event.
            os_event2_wait(&s.rm_event);
        }
        os_mutex2_enter(&s.tbl_mutex);
        vtd3_io_obj_deinit(&gone);
        os_mutex2_exit(&s.tbl_mutex);
        return 0;
    }
    if (strlen(path) > DCR_PATH_LEN) {
        return -6108;
    }
    // This takes tbl_mutex itself, so it has to be called before the lock is entered below.
    if (vtd3_dcrv_is_exist(path)) {
        elog_report_ex(ELOG_WARNING, "vtd3_sys_mod_disk disk[%s] already exist.\n", path);
        return -11055;
    }
    int32_t h =
        os_file_open_real(path, OS_FILE_MODE_READ_WRITE, DCR_OPEN_FLAGS, __FILE__, __LINE__);
    if (h == -1) {
        return -4546;
    }
    uint64_t off = 0;
    uint16_t no = kNone;
    uint32_t gen = 0, ver = 0;
    int32_t rc = vtdsk3_dcrv_check_and_get(1, &h, &off, &no, &gen, &ver, nullptr);
    // A disk of another format version cannot join the open set.
    if (rc == 0 && ver != s.version) {
        rc = -13218;
    }
    if (rc < 0) {
        os_file_close(h);
        return rc;
    }
    os_mutex2_enter(&s.tbl_mutex);
    // The generation on the disk must not be older than that of the set in use; from here the
    // table owns the handle.
    if (s.n_dcrv < VTD3_N_DISKS && gen >= s.dcrv_gen) {
        vtd3_io_obj_info_set(&s.dcrv[s.n_dcrv], 0, no, h, -1, VTD3_STATE_OK, path, off);
        if (old_n != nullptr) {
            *old_n = s.n_dcrv;
        }
        s.n_dcrv++;
        s.dcrv_gen = gen;
        if (new_n != nullptr) {
            *new_n = s.n_dcrv;
        }
        os_mutex2_exit(&s.tbl_mutex);
        return 0;
    }
    os_mutex2_exit(&s.tbl_mutex);
    os_file_close(h);
    return -11055;
}

}  // extern "C"
