/* The registry over the copies of a version-3 disk set: open from directories (a
 * single disk path falls back to the one-disk system), block reads decided by the
 * copies' change stamps, writes to every copy, copies dropped, added, closed and
 * handed back to the voting system. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>

#include "dcr_priv.h"
#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/os_file.h"
#include "xq/utl.h"
#include "xq/vtd.h"

namespace {

// Upper bound passed to vsnprintf for message text, so a non-null error buffer handed to this
// module must hold at least 512 bytes.
constexpr size_t kErrBuf = 512;
constexpr int32_t kLockLevel = -51;
// Rounding the start up to a 4096-byte boundary can skip up to 4095 bytes of this, which leaves at
// least 0x401001 bytes behind the aligned image pointer.
constexpr uint32_t kImageBuf = 0x402000;
constexpr uint32_t kImageAlign = 4096;
constexpr uint32_t kBlockMax = 0x10000;
// One sector more than the largest block. 0x10200 is 129 * 512, so consecutive buffers in an array
// all start on a sector boundary when the first one does.
constexpr uint32_t kBlockBuf = 0x10200;
constexpr uint32_t kDfsPiece = 0x7FFF;
constexpr uint32_t kSector = 512;
constexpr uint32_t kLoadTimeoutMs = 60000;
constexpr uint32_t kStuckExtraMs = 60000;
// Tick intervals above this are not taken as elapsed time when looking for stuck I/O.
constexpr uint32_t kTickWrap = 0x7FFFFFFE;
constexpr int32_t kErrArg = -4702;
constexpr uint16_t kNoDisk = 0xFFFF;

dcr3_sys&
sys()
{
    return global_dcr3_sys;
}

// Version 0 also passes this test, so calls made before a successful open, or after teardown, take
// the one-disk branch. Code that must tell the two apart has to test version or opened as well.
bool
one_disk()
{
    return sys().version <= 0x3000;
}

// Zeroing alone is not enough: 0 could be a real handle and is a real disk number, so empty slots
// get -1 and kNoDisk. The memset also wipes the mutex and the image pointers, so this may run only
// while neither exists.
void
clear_record()
{
    dcr3_sys& s = sys();
    memset(&s, 0, sizeof(s));
    for (int i = 0; i < DCR3_MAX_COPIES; i++) {
        s.handles[i] = -1;
        s.disk_nos[i] = kNoDisk;
    }
}

void put_text(char* err_buf, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Formats at most 511 characters plus the terminator and cuts longer text. A null buffer means the
// caller wants no text.
void
put_text(char* err_buf, const char* fmt, ...)
{
    if (err_buf == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(err_buf, kErrBuf, fmt, ap);
    va_end(ap);
}

// Reports the length of whatever text is already in err_buf and hands the code back, so an error
// path can be a single return. The buffer must be terminated by then, which dcr3_sys_init ensures
// by emptying it first.
int32_t
fail(char* err_buf, int32_t* err_len, int32_t code)
{
    if (err_len != nullptr) {
        *err_len = err_buf != nullptr ? (int32_t)strlen(err_buf) : 0;
    }
    return code;
}

// The slot goes back to -1, so closing twice does nothing. Path and offset stay, which lets the
// next block read or write reopen the copy.
void
close_copy(int i)
{
    dcr3_sys& s = sys();
    if (s.handles[i] != -1) {
        os_file_close(s.handles[i]);
        s.handles[i] = -1;
    }
}

/* Reads on a distributed-file-system handle go in pieces its reader can take. */
int32_t
read_range(int32_t h, uint64_t pos, uint8_t* dest, uint32_t len)
{
    // The sign is tested first because a negative handle such as -1 has the flag bit set too.
    if (h < 0 || (h & OS_DFS_HANDLE_BIT) == 0) {
        return dcr_io_read(h, (int64_t)pos, dest, len);
    }
    for (uint32_t done = 0; done < len;) {
        // A 65536-byte read becomes pieces of 32767, 32767 and 2 bytes. One failed piece fails the
        // whole read, with dest partly filled.
        uint32_t n = len - done < kDfsPiece ? len - done : kDfsPiece;
        if (!dcr_io_read(h, (int64_t)(pos + done), dest + done, n)) {
            return 0;
        }
        done += n;
    }
    return 1;
}

/* The header information of the image; the caller holds the mutex. */
void
hdr_info_low(dcr_hdr_info* info)
{
    dcr3_sys& s = sys();
    const uint8_t* h = s.image;
    info->sig = dcr3_ctl_hdr_get_sig(h);
    info->ver = dcr3_ctl_hdr_get_ver(h);
    info->n_group = dcr3_ctl_hdr_get_n_group(h);
    info->checksum = dcr3_ctl_hdr_get_checksum(h);
    info->oguid = dcr3_ctl_hdr_get_oguid(h);
    // Headers older than DCR_HDR_VER_MODE report mode 0, whatever their bytes hold.
    if (info->ver < DCR_HDR_VER_MODE) {
        info->dcr_mode = 0;
    } else {
        // Once open, the mode in memory wins, because dcr3_set_dcr_mode changes it without
        // touching the image. During the open itself the image is the source.
        info->dcr_mode = s.opened ? s.dcr_mode : dcr3_ctl_hdr_get_dcr_mode(h);
    }
    memcpy(info->pwd, h + DCR_HDR_OFF_PWD, DCR_PWD_LEN);
    dcr3_hdr_get_vtd_path(h, info->vtd_path);
    // The path of slot 0 stands for the whole set, even if another copy supplied the image.
    memcpy(info->dcr_path, s.paths[0], DCR_PATH_LEN + 1);
}

// Copies the header and sums the image under one hold of the mutex, so both describe the same
// bytes. On a checksum mismatch info is already filled, but the result is -13217.
int32_t
hdr_info(dcr_hdr_info* info)
{
    dcr3_sys& s = sys();
    os_mutex2_enter(&s.mutex);
    hdr_info_low(info);
    uint32_t sum = dcr_checksum(s.image, DCR_REC_CHECK_LEN);
    os_mutex2_exit(&s.mutex);
    // Headers older than DCR_HDR_VER_VALIDATE are accepted without comparing the sum.
    if (info->ver >= DCR_HDR_VER_VALIDATE && info->checksum != sum) {
        return -13217;
    }
    return 0;
}

// Undoes a full or a partial open. Slots that were never opened hold -1 and are skipped, so it can
// run from any failure point after the disks were loaded.
void
teardown(xqenv* env)
{
    dcr3_sys& s = sys();
    for (int i = 0; i < DCR3_MAX_COPIES; i++) {
        close_copy(i);
    }
    // The mutex is created right after memobj is set, so a non-null memobj also tells that there
    // is a mutex to free.
    if (s.memobj != nullptr) {
        os_mutex2_free(&s.mutex);
        rt_memobj_destroy(env, s.memobj);
    }
    s.memobj = nullptr;
    // The image lies in memory taken from memobj, so both pointers die with it. Other functions
    // test image for null before they use it.
    s.image = s.image_buf = nullptr;
    s.opened = 0;
    s.version = 0;
}

/* The change stamp of a group block (kind 1) or an endpoint block (kind 2). */
uint64_t
stamp_of(const uint8_t* blk, uint32_t kind)
{
    // Any kind other than 1 is read as an endpoint block. The signed field is compared as unsigned
    // by the caller.
    return (uint64_t)(kind == 1 ? dcr3_grp_get_timestamp(blk) : dcr3_ep_get_timestamp(blk));
}

}  // namespace

extern "C" {

// Gives the empty slots their -1 and kNoDisk during static initialization, so the record is
// consistent even if dcr3_sys_init is never called.
dcr3_sys global_dcr3_sys = [] {
    dcr3_sys s{};
    for (int i = 0; i < DCR3_MAX_COPIES; i++) {
        s.handles[i] = -1;
        s.disk_nos[i] = kNoDisk;
    }
    return s;
}();

// Opens the registry once; a further call while it is open returns 0 and changes nothing. The
// steps build on each other: load handles, create memory and mutex, check the labels, read the
// body into the image, validate the header, then find the own group. A failure after the disks are
// loaded runs teardown, so a later call can start afresh.
int32_t
dcr3_sys_init(xqenv* env, const char* path, uint16_t grp_type, uint16_t ep_seqno, char* err_buf,
              int32_t* err_len)
{
    dcr3_sys& s = sys();
    if (err_buf != nullptr) {
        err_buf[0] = '\0';
    }
    if (s.opened) {
        return 0;
    }
    if (path == nullptr || path[0] == '\0') {
        put_text(err_buf, "dcr file path is empty\n");
        return fail(err_buf, err_len, -13307);
    }
    // A path that is neither an existing directory nor a comma-separated list is taken as a single
    // disk. Only version and opened are recorded here then, and one_disk() routes later calls by
    // that version.
    if (!os_dir_is_exist(path) && strchr(path, ',') == nullptr) {
        uint32_t ver = 0;
        int32_t rc = dcr_sys_init(env, path, &ver, err_buf, err_len);
        if (rc == 0) {
            s.version = ver;
            s.opened = 1;
        }
        return rc;
    }
    clear_record();
    uint16_t found = 0;
    int32_t rc = dcr3_dll_load_disks(path, s.handles, s.paths, &found, &s.n_copies, &s.gen);
    if (rc < 0) {
        put_text(err_buf, "dcr get disk from load dir failed\n");
        return fail(err_buf, err_len, rc);
    }
    // The label check wants open handles without gaps, so list packs them and at maps back to
    // slots. With handles {5, -1, 7}, list is {5, 7} and at is {0, 2}; a chosen value of 1 then
    // means slot 2.
    int32_t list[DCR3_MAX_COPIES];
    int at[DCR3_MAX_COPIES];
    uint32_t n = 0;
    for (int i = 0; i < s.n_copies && i < DCR3_MAX_COPIES; i++) {
        if (s.handles[i] != -1) {
            s.disk_nos[i] = (uint16_t)i;
            at[n] = i;
            list[n++] = s.handles[i];
        }
    }
    // Later error paths leave through this, after put_text: teardown leaves the message alone, so
    // its length can still be taken.
    auto out = [&](int32_t code) {
        teardown(env);
        return fail(err_buf, err_len, code);
    };
    mem_heap* heap = mem_heap_create_low(env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
    s.memobj = heap != nullptr ? rt_memobj_create_ex(env, RT_MEMOBJ_HEAP, heap, __FILE__, __LINE__)
                               : nullptr;
    if (s.memobj == nullptr) {
        mem_heap_free(env, heap);
        put_text(err_buf, "Server is out of memory\n");
        return out(-503);
    }
    os_mutex2_create(&s.mutex);
    os_mutex2_set_level(&s.mutex, kLockLevel);
    s.image_buf = (uint8_t*)s.memobj->alloc_fn(env, s.memobj->ctx, kImageBuf, __FILE__, __LINE__);
    if (s.image_buf == nullptr) {
        put_text(err_buf, "Server is out of memory\n");
        return out(-503);
    }
    // Rounds up to the next 4096 boundary, for example 0x10010 to 0x11000. image_buf keeps the
    // address as allocated.
    s.image =
        (uint8_t*)(((uintptr_t)s.image_buf + kImageAlign - 1) & ~(uintptr_t)(kImageAlign - 1));
    uint64_t offs[DCR3_MAX_COPIES] = {0, 0, 0, 0, 0};
    uint32_t ver = 0;
    uint16_t chosen = 0, last_no = 0;
    rc = dcr3_dcrv_check_and_get(n, list, offs, &last_no, &s.gen, &ver, &s.au_size, 1, &chosen);
    if (rc < 0) {
        put_text(err_buf, "DCR disk check failed, please check and try again.");
        return out(rc);
    }
    // A positive result marks an old disk rather than an error, so the rc < 0 test above lets it
    // through and it has to be refused here.
    if (rc == DCR3_OLD_DISK || ver < DCR3_LABEL_VER) {
        put_text(err_buf, "DCR path must be a valid dir for ASM %x.", ver);
        return out(-11033);
    }
    // Every slot gets the offset of the first checked copy, including slots that are closed now,
    // so a copy reopened later already has one.
    for (int i = 0; i < DCR3_MAX_COPIES; i++) {
        s.offsets[i] = offs[0];
    }
    s.version = ver;
    // An index beyond the packed list falls back to the first open copy.
    int c = chosen < n ? at[chosen] : at[0];
    if (!read_range(s.handles[c], s.offsets[c], s.image, DCR_BODY_SIZE)) {
        put_text(err_buf, "CRS load DCR %s metadata fail.", s.paths[0]);
        return out(-4601);
    }
    s.cmd_flag = 0;
    s.load_timeout = kLoadTimeoutMs;
    dcr_hdr_info info;
    // opened is still 0, so the mode comes from the image. The checksum is judged before version
    // and signature, so damaged bytes are reported as a checksum failure.
    rc = hdr_info(&info);
    if (rc < 0) {
        put_text(err_buf, "DCR disk check checksum failed, please check and try again.");
        return out(rc);
    }
    // A header newer than this server knows is refused; older ones pass.
    if (info.ver > DCR_HDR_VER_CUR) {
        put_text(
            err_buf,
            "DCR version mismatched, server version:0x%x, dcr version:0x%x please check and try "
            "again",
            DCR_HDR_VER_CUR, info.ver);
        return out(-11033);
    }
    if (info.sig != DCR_SIGNATURE) {
        put_text(err_buf, "Decode DCR disk failed");
        return out(-13306);
    }
    s.n_group = info.n_group;
    s.dcr_mode = dcr3_ctl_hdr_get_dcr_mode(s.image);
    // Type 0 opens the registry without an own group and keeps the 60000 ms load timeout.
    // Otherwise the group's check count is taken as seconds: 15 gives 15000 ms.
    if (grp_type != 0) {
        uint16_t g = kNoDisk;
        rc = dcr3_dll_get_group_seq_by_type(grp_type, nullptr, nullptr, nullptr, &g);
        if (rc < 0) {
            put_text(err_buf, "DCR get group seq from type %d fail.", grp_type);
            return out(rc);
        }
        s.own_grp = g;
        s.own_ep = ep_seqno;
        s.load_timeout = dcr3_grp_get_disk_check_err_count(s.image + DCR_GRP_OFF(g)) * 1000u;
    }
    // Set last, so dcr3_sys_get_ver and the like do not report a half-built registry as open.
    s.opened = 1;
    return 0;
}

void
dcr3_sys_destroy(xqenv* env)
{
    dcr3_sys& s = sys();
    // Version 0 passes one_disk() too, so it is excluded here; otherwise a registry that was never
    // opened would be passed to dcr_sys_destroy.
    if (s.version != 0 && one_disk()) {
        dcr_sys_destroy(env);
        s.opened = 0;
        s.version = 0;
        return;
    }
    if (!s.opened) {
        return;
    }
    teardown(env);
    s.version = 0;
    comm_global_zid_adapt_free(env);
}

// Locks whichever system is active. The choice is made again in dcr3_sys_exit, so the version must
// not change between the two calls.
void
dcr3_sys_enter(void)
{
    if (one_disk()) {
        dcr_sys_enter();
        return;
    }
    os_mutex2_enter(&sys().mutex);
}

void
dcr3_sys_exit(void)
{
    if (one_disk()) {
        dcr_sys_exit();
        return;
    }
    os_mutex2_exit(&sys().mutex);
}

// A nonzero flag relaxes dcr3_load_from_disk: one readable copy is enough, and a single pass is
// accepted even when the copies' stamps do not agree.
void
dcr3_sys_set_cmd_flag(uint32_t flag)
{
    sys().cmd_flag = flag;
}

uint32_t
dcr3_sys_get_ver(void)
{
    return sys().opened ? sys().version : 0;
}

// Returns -1 while nothing is open. For a disk set, the offset of slot 0 serves for all copies.
int64_t
dcr3_sys_get_dcr_offset(void)
{
    dcr3_sys& s = sys();
    if (!s.opened) {
        return -1;
    }
    return one_disk() ? (int64_t)DCR_REGION_BODY_OFF : (int64_t)s.offsets[0];
}

uint16_t
dcr3_get_dcr_mode(void)
{
    return one_disk() ? dcr_get_dcr_mode() : sys().dcr_mode;
}

// For a disk set this changes memory alone; neither the image nor the disks are written.
int32_t
dcr3_set_dcr_mode(uint16_t mode)
{
    if (one_disk()) {
        return dcr_set_dcr_mode(mode);
    }
    sys().dcr_mode = mode;
    return 0;
}

int32_t
dcr3_dll_get_hdr_info(dcr_hdr_info* info)
{
    if (one_disk()) {
        return dcr_dll_get_hdr_info(info);
    }
    // The image is allocated after the mutex is created, so a non-null image also shows that
    // hdr_info may lock it.
    if (info == nullptr || sys().image == nullptr) {
        return kErrArg;
    }
    return hdr_info(info);
}

// out needs DCR_PATH_LEN + 1 bytes and is left untouched when the header cannot be fetched or
// fails its check.
int32_t
dcr3_dll_get_vtd_path(char* out)
{
    dcr_hdr_info info;
    int32_t rc = dcr3_dll_get_hdr_info(&info);
    if (rc == 0) {
        memcpy(out, info.vtd_path, DCR_PATH_LEN + 1);
    }
    return rc;
}

// The caller supplies one row per possible copy. Copies whose handle is closed at the moment are
// listed as well, since they still belong to the set.
int32_t
dcr3_dll_get_disk_path(uint16_t* count, char (*paths)[DCR_PATH_LEN + 1])
{
    dcr3_sys& s = sys();
    if (one_disk()) {
        *count = global_dcr_sys.opened ? 1 : 0;
        memcpy(paths[0], global_dcr_sys.path, DCR_PATH_LEN + 1);
        return 0;
    }
    os_mutex2_enter(&s.mutex);
    for (int i = 0; i < s.n_copies && i < DCR3_MAX_COPIES; i++) {
        memcpy(paths[i], s.paths[i], DCR_PATH_LEN);
        paths[i][DCR_PATH_LEN] = '\0';
    }
    *count = s.n_copies;
    os_mutex2_exit(&s.mutex);
    return 0;
}

// Opens and checks one copy, returning a handle the caller then owns, or -1. The label's
// generation must equal the one in memory, so a disk left over from another composition of the set
// cannot rejoin it.
int32_t
dcr3_sys_reopen_disk(const char* path)
{
    int32_t h = dcr_open_dcr_file(path);
    if (h == -1) {
        return -1;
    }
    uint64_t off = 0;
    uint32_t gen = 0, ver = 0;
    int32_t rc = dcr3_dcrv_check_and_get(1, &h, &off, nullptr, &gen, &ver, nullptr, 0, nullptr);
    if (rc != 0 || gen != sys().gen) {
        os_file_close(h);
        return -1;
    }
    return h;
}

// Reads the block from all copies into bufs, one buffer of len bytes per copy, and settles which
// one goes to dest. Returns 1 when the choice is final and 0 when dest holds merely the newest
// block without a majority. Too few readable copies halt the system.
int32_t
dcr3_load_from_disk_low(uint8_t* dest, uint64_t off, uint32_t len, uint32_t kind, uint8_t** bufs)
{
    dcr3_sys& s = sys();
    int32_t oks[DCR3_MAX_COPIES] = {0, 0, 0, 0, 0};
    uint32_t copies = s.n_copies;
    uint32_t n_read = 0;
    // While the voting system runs, it does the reads and fills oks. copies is passed by address
    // and may come back changed, hence the clamp further down.
    if (vtd3_sys_inited()) {
        n_read = (uint32_t)vtd3_pll_read_exec_ex(s.offsets[0] + off, bufs, len, oks, &copies);
    } else {
        for (uint32_t i = 0; i < copies && i < DCR3_MAX_COPIES; i++) {
            // Closed copies are retried on every pass, so one that failed earlier rejoins as soon
            // as it opens and passes the check.
            if (s.handles[i] == -1) {
                s.handles[i] = dcr3_sys_reopen_disk(s.paths[i]);
                if (s.handles[i] == -1) {
                    continue;
                }
            }
            if (!read_range(s.handles[i], s.offsets[i] + off, bufs[i], len)) {
                elog_report_ex(ELOG_WARNING,
                               "dcr_load_from_disk handle %p, offset %d, length %d fail.\n",
                               (void*)(intptr_t)s.handles[i], (int)off, (int)len);
                close_copy((int)i);
                continue;
            }
            oks[i] = 1;
            n_read++;
        }
    }
    if (copies > DCR3_MAX_COPIES) {
        copies = DCR3_MAX_COPIES;
    }
    // Normally more than half must be readable: 2 of 3, or 3 of 4. With cmd_flag set, one is
    // enough.
    if (n_read == 0 || (n_read <= copies / 2 && s.cmd_flag == 0)) {
        aq_fprintf_inner(stderr, "dcr_load_from_disk fail.\n");
        xq_sys_halt("dcr_load_from_disk fail.\n", -1);
    }
    // Kind 0 blocks have no stamp to compare, so the first readable copy is taken.
    if (kind == 0) {
        for (uint32_t i = 0; i < copies; i++) {
            if (oks[i]) {
                memcpy(dest, bufs[i], len);
                return 1;
            }
        }
    }
    int newest = -1;
    uint64_t stamps[DCR3_MAX_COPIES] = {0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < copies; i++) {
        if (oks[i]) {
            stamps[i] = stamp_of(bufs[i], kind);
            if (newest < 0 || stamps[i] > stamps[newest]) {
                newest = (int)i;
            }
        }
    }
    // Groups readable copies by equal stamp; counted keeps members of an earlier group from
    // starting their own. Stamps 7, 7, 8, 8, 8 give a group of 2, too few for five copies, then
    // one of 3, which wins. With 9, 8, 8 the stamp 8 wins although 9 is newer. The threshold
    // counts all copies, not just the readable ones.
    bool counted[DCR3_MAX_COPIES] = {false, false, false, false, false};
    for (uint32_t i = 0; i < copies; i++) {
        if (!oks[i] || counted[i]) {
            continue;
        }
        uint32_t same = 1;
        for (uint32_t j = i + 1; j < copies; j++) {
            if (oks[j] && !counted[j] && stamps[j] == stamps[i]) {
                counted[j] = true;
                same++;
            }
        }
        if (same >= copies / 2 + 1) {
            memcpy(dest, bufs[i], len);
            return 1;
        }
    }
    // No stamp has a majority, perhaps because a write has not reached all copies yet. dest still
    // gets the newest block, and 0 lets the caller decide whether to read again.
    memcpy(dest, bufs[newest], len);
    return 0;
}

int32_t
dcr3_load_from_disk(uint8_t* dest, uint64_t off, uint32_t len, uint32_t kind)
{
    if (one_disk()) {
        // off is checked before it is subtracted, so the unsigned difference cannot wrap.
        if (len > kBlockMax || off > DCR_BODY_SIZE || len > DCR_BODY_SIZE - off) {
            return kErrArg;
        }
        dcr_load_from_disk(dest, off, len);
        return 0;
    }
    dcr3_sys& s = sys();
    if (s.image == nullptr || len > kBlockMax || off > DCR_BODY_SIZE || len > DCR_BODY_SIZE - off) {
        return kErrArg;
    }
    // Each copy needs over 64 KB, so the buffers live on the heap. The sector alignment of the
    // first row holds for the rest because kBlockBuf is a multiple of 512.
    struct Bufs {
        alignas(kSector) uint8_t b[DCR3_MAX_COPIES][kBlockBuf];
    };
    std::unique_ptr<Bufs> keep(new (std::nothrow) Bufs);
    if (keep == nullptr) {
        return -503;
    }
    uint8_t* bufs[DCR3_MAX_COPIES];
    for (int i = 0; i < DCR3_MAX_COPIES; i++) {
        bufs[i] = keep->b[i];
    }
    // In command mode the result of the single pass is ignored: a block without a majority counts
    // as good.
    if (s.cmd_flag) {
        dcr3_load_from_disk_low(dest, off, len, kind, bufs);
        return 0;
    }
    uint32_t t0 = (uint32_t)xq_get_tick_count();
    // Reads again without a pause until a majority agrees. The time is checked before each pass,
    // and running out halts the system instead of returning an error.
    for (;;) {
        if (xq_get_tick_count_interval(t0, (uint32_t)xq_get_tick_count()) >= s.load_timeout) {
            xq_sys_halt("dcr_load_from_disk timeout.", 0);
        }
        if (dcr3_load_from_disk_low(dest, off, len, kind, bufs) == 1) {
            return 0;
        }
    }
}

int32_t
dcr3_flush_to_disk(uint64_t off, uint32_t len)
{
    if (one_disk()) {
        return dcr_flush_to_disk(off, len);
    }
    dcr3_sys& s = sys();
    if (s.image == nullptr || off > DCR_BODY_SIZE || len > DCR_BODY_SIZE - off) {
        return kErrArg;
    }
    /* Only the range a change names goes out: the image's other blocks may be older
     * than what other nodes wrote since. len 0 writes the whole body. */
    uint64_t start = 0, end = DCR_BODY_SIZE;
    if (len != 0) {
        // Widens the range to whole sectors: off 1000 and len 100 cover bytes 1000 to 1099, so
        // start is 512, end is 1536 and 1024 bytes go out. The neighbouring bytes come from the
        // image.
        start = off & ~(uint64_t)(kSector - 1);
        end = (off + len + kSector - 1) & ~(uint64_t)(kSector - 1);
    }
    uint32_t n = (uint32_t)(end - start);
    if (vtd3_sys_inited()) {
        if (!vtd3_pll_write_exec(VTD3_IO_WRITE_LOW, s.offsets[0] + start, s.image + start, n)) {
            aq_fprintf_inner(stderr, "[!!!KLT INFO!!!]flush dcr file fail, suggest to check shared "
                                     "storage.\n");
            xq_sys_halt("[!!!KLT INFO!!!]flush dcr file fail, suggest to check shared storage.\n",
                        -1);
        }
        return 0;
    }
    // Counts copies that took the write. One that fails is closed and tried again on the next read
    // or write, so a single bad disk does not stop the others.
    uint32_t written = 0;
    for (int i = 0; i < s.n_copies && i < DCR3_MAX_COPIES; i++) {
        if (s.handles[i] == -1) {
            s.handles[i] = dcr3_sys_reopen_disk(s.paths[i]);
            if (s.handles[i] == -1) {
                continue;
            }
        }
        if (!dcr_io_write(s.handles[i], (int64_t)(s.offsets[i] + start), s.image + start, n)) {
            aq_fprintf_inner(stderr,
                             "dcr_flush_to_disk handle %p, flush offset %d, length %d fail.\n",
                             (void*)(intptr_t)s.handles[i], (int)off, (int)len);
            elog_report_ex(ELOG_WARNING,
                           "dcr_flush_to_disk handle %p, flush offset %d, length %d fail.\n",
                           (void*)(intptr_t)s.handles[i], (int)off, (int)len);
            close_copy(i);
            continue;
        }
        written++;
    }
    // Success needs more than half, such as 2 of 3 or 3 of 5. This matches the majority a reader
    // looks for.
    if (written <= (uint32_t)s.n_copies / 2) {
        aq_fprintf_inner(stderr, "flush dcr file fail.\n");
        xq_sys_halt("flush dcr file fail.\n", -1);
    }
    return 0;
}

// Changes the set in memory and writes nothing to the disks. old_n and new_n are optional; they
// receive the counts before and after, and stay 0 on failure.
int32_t
dcr3_sys_mod_disk(int32_t remove, const char* path, uint16_t* old_n, uint16_t* new_n)
{
    dcr3_sys& s = sys();
    if (old_n != nullptr) {
        *old_n = 0;
    }
    if (new_n != nullptr) {
        *new_n = 0;
    }
    if (!s.opened || one_disk()) {
        return -14001;
    }
    if (remove) {
        os_mutex2_enter(&s.mutex);
        int at = -1;
        for (int i = 0; i < s.n_copies && i < DCR3_MAX_COPIES && at < 0; i++) {
            if (strcmp(s.paths[i], path) == 0) {
                at = i;
            }
        }
        if (at < 0) {
            os_mutex2_exit(&s.mutex);
            return -11013;
        }
        if (old_n != nullptr) {
            *old_n = s.n_copies;
        }
        close_copy(at);
        // Later slots move down so that the used ones stay without gaps: dropping A from A, B, C
        // leaves B, C. The handles move along and stay open, and the vacated last slot is emptied
        // below.
        for (int i = at; i + 1 < s.n_copies; i++) {
            s.handles[i] = s.handles[i + 1];
            s.offsets[i] = s.offsets[i + 1];
            s.disk_nos[i] = s.disk_nos[i + 1];
            memcpy(s.paths[i], s.paths[i + 1], DCR_PATH_LEN + 1);
        }
        s.handles[s.n_copies - 1] = -1;
        s.disk_nos[s.n_copies - 1] = kNoDisk;
        s.paths[s.n_copies - 1][0] = '\0';
        s.n_copies--;
        // From now on dcr3_sys_reopen_disk accepts only copies whose label carries the raised
        // generation.
        s.gen++;
        if (new_n != nullptr) {
            *new_n = s.n_copies;
        }
        os_mutex2_exit(&s.mutex);
        return 0;
    }
    if (path == nullptr || strlen(path) > DCR_PATH_LEN) {
        return -6108;
    }
    if (vtd3_dcrv_is_exist(path)) {
        elog_report_ex(ELOG_WARNING, "dcr3_sys_mod_disk disk[%s] already exist.\n", path);
        return -11055;
    }
    // Opening and checking the disk happen before the mutex is taken, so slow I/O does not hold up
    // its other users. Until the slot is filled, this function owns h and closes it on each
    // failure.
    int32_t h = dcr_open_dcr_file(path);
    if (h == -1) {
        return -4546;
    }
    uint64_t off = 0;
    uint32_t gen = 0, ver = 0;
    uint16_t no = kNoDisk;
    int32_t rc = dcr3_dcrv_check_and_get(1, &h, &off, &no, &gen, &ver, nullptr, 1, nullptr);
    if (rc == 0 && ver != s.version) {
        elog_report_ex(ELOG_WARNING,
                       "dcr3_sys_mod_disk, path:%s version:%d mismatch sys version:%d", path,
                       (int)ver, (int)s.version);
        rc = -13218;
    } else if (rc > 0) {
        rc = -13218;  // a version-1 disk alone
    }
    if (rc < 0) {
        os_file_close(h);
        return rc;
    }
    os_mutex2_enter(&s.mutex);
    // Room and generation are tested under the mutex, since both could have changed during the
    // check. A full set or an older label gives -11055, the same code as a disk that is already
    // present.
    if (s.n_copies < DCR3_MAX_COPIES && gen >= s.gen) {
        int at = s.n_copies;
        xq_strncpy(s.paths[at], path, DCR_PATH_LEN);
        s.handles[at] = h;
        s.disk_nos[at] = no;
        s.offsets[at] = off;
        if (old_n != nullptr) {
            *old_n = s.n_copies;
        }
        // Raised after the slot is complete; the disk's generation then becomes that of the set.
        s.n_copies++;
        s.gen = gen;
        if (new_n != nullptr) {
            *new_n = s.n_copies;
        }
        os_mutex2_exit(&s.mutex);
        return 0;
    }
    os_mutex2_exit(&s.mutex);
    os_file_close(h);
    return -11055;
}

// Finds the copy by disk number, which need not equal its slot once copies were removed. It stays
// in the set and is reopened by the next direct read or write. An unknown number also returns 0.
int32_t
dcr3_sys_close_handle(uint16_t disk_no)
{
    dcr3_sys& s = sys();
    if (!s.opened || one_disk()) {
        return 0;
    }
    os_mutex2_enter(&s.mutex);
    for (int i = 0; i < s.n_copies && i < DCR3_MAX_COPIES; i++) {
        if (s.disk_nos[i] == disk_no) {
            aq_fprintf_inner(stdout, "+++dcr_sys_close_handle:%d\n", s.handles[i]);
            close_copy(i);
            break;
        }
    }
    os_mutex2_exit(&s.mutex);
    return 0;
}

// Tries to bring failed voting disks back in three steps: pick candidates under the table mutex,
// open and check them without it, then install the handles under it again. Returns how many were
// handed over; paths, if given, needs a row for each possible disk.
int32_t
dcr3_dcrv_disk_auto_open(char (*paths)[DCR_PATH_LEN + 1])
{
    vtd3_sys* v = vtd3_sys_get();
    uint32_t now = (uint32_t)xq_get_tick_count();
    bool stuck[VTD3_N_DISKS] = {false, false, false, false, false};
    for (int d = 0; d < VTD3_N_DISKS; d++) {
        uint32_t start = (uint32_t)os_interlock_read(&v->io_start[d]);
        uint32_t limit = v->timeout + kStuckExtraMs;
        uint32_t spent = xq_get_tick_count_interval(start, now);
        // A start of 0 means no I/O to time. With a timeout of 120000 ms, a disk counts as stuck
        // after 180000 ms.
        if (start != 0 && spent <= kTickWrap && spent >= limit) {
            stuck[d] = true;
            elog_report_ex(ELOG_WARNING, "dcr3_dcrv_disk_auto_open nth:%d timeout, %u - %u >= %u.",
                           d, now, start, limit);
        }
    }
    char noted[VTD3_N_DISKS][DCR_PATH_LEN + 1];
    bool want[VTD3_N_DISKS] = {false, false, false, false, false};
    os_mutex2_enter(&v->tbl_mutex);
    for (int i = 0; i < v->n_dcrv && i < VTD3_N_DISKS; i++) {
        vtd3_io_obj& o = v->dcrv[i];
        // The disk number indexes stuck, noted and want, so entries outside the range are skipped.
        if (o.disk_no >= VTD3_N_DISKS) {
            continue;
        }
        // An entry with requests pending on a stuck disk is marked failed here, but it is not
        // reopened until a later call finds the disk no longer stuck and no handle waiting.
        if (o.n_pending > 0 && o.state == VTD3_STATE_OK && stuck[o.disk_no]) {
            o.state = VTD3_STATE_FAILED;
            elog_report_ex(ELOG_WARNING,
                           "dcr3_dcrv_disk_auto_open set dcrv[%d]'s state to error, disk path: %s",
                           o.disk_no, o.path);
            v->ts_cnt[o.disk_no]++;
        } else if (o.state == VTD3_STATE_FAILED && o.hdl_wait == -1 && !stuck[o.disk_no]) {
            elog_report_ex(ELOG_WARNING,
                           "dcr3_dcrv_disk_auto_open nth_copy:%d, state:%d, hdl_wait:0x%x, "
                           "ts_cnt:%d",
                           i, o.state, (unsigned)o.hdl_wait, (int)v->ts_cnt[o.disk_no]);
            // The path is copied because the table may change once the mutex is released. A row of
            // noted is valid only where want is set.
            memcpy(noted[o.disk_no], o.path, DCR_PATH_LEN + 1);
            want[o.disk_no] = true;
        }
    }
    os_mutex2_exit(&v->tbl_mutex);

    int32_t handles[VTD3_N_DISKS] = {-1, -1, -1, -1, -1};
    uint32_t gens[VTD3_N_DISKS] = {0, 0, 0, 0, 0};
    for (int d = 0; d < VTD3_N_DISKS; d++) {
        if (!want[d]) {
            continue;
        }
        int32_t h = dcr_open_dcr_file(noted[d]);
        if (h == -1) {
            continue;
        }
        uint64_t off = 0;
        uint32_t gen = 0, ver = 0;
        // The disk must pass both the voting check and the registry check. Any nonzero result,
        // positive ones included, rejects it.
        if (vtdsk3_dcrv_check_and_get(1, &h, &off, nullptr, &gen, &ver, nullptr) != 0) {
            elog_report_ex(ELOG_WARNING,
                           "dcr3_dcrv_disk_auto_open open dcrv disk[%s] check vtd failed",
                           noted[d]);
            os_file_close(h);
            continue;
        }
        uint64_t roff = 0;
        uint32_t rver = 0;
        if (dcr3_dcrv_check_and_get(1, &h, &roff, nullptr, nullptr, &rver, nullptr, 0, nullptr) !=
            0) {
            elog_report_ex(ELOG_WARNING,
                           "dcr3_dcrv_disk_auto_open open dcrv disk[%s] check dcr failed",
                           noted[d]);
            os_file_close(h);
            continue;
        }
        elog_report_ex(ELOG_WARNING, "dcr3_dcrv_disk_auto_open open dcrv disk[%s] success",
                       noted[d]);
        handles[d] = h;
        gens[d] = gen;
    }

    int32_t count = 0;
    os_mutex2_enter(&v->tbl_mutex);
    for (int d = 0; d < VTD3_N_DISKS; d++) {
        // A generation different from the table's means that the disk or the table belongs to
        // another composition, so the handle is not installed.
        if (handles[d] == -1 || gens[d] != v->dcrv_gen) {
            continue;
        }
        for (int i = 0; i < v->n_dcrv && i < VTD3_N_DISKS; i++) {
            vtd3_io_obj& o = v->dcrv[i];
            // Entries are searched by path again because their positions may have shifted while
            // the mutex was free. The state is tested anew below for the same reason.
            if (strcmp(o.path, noted[d]) != 0) {
                continue;
            }
            if (o.disk_no == d && o.state == VTD3_STATE_FAILED && o.hdl_wait == -1) {
                // Without an old handle the new one goes straight into use. Otherwise it is parked
                // in hdl_wait beside the old one, and the entry stays failed for now.
                if (o.handle == -1) {
                    o.handle = handles[d];
                    o.state = VTD3_STATE_OK;
                } else {
                    o.hdl_wait = handles[d];
                }
                if (paths != nullptr) {
                    memcpy(paths[count], noted[d], DCR_PATH_LEN + 1);
                }
                // The table owns the handle from here; -1 keeps the cleanup loop below from
                // closing it.
                handles[d] = -1;
                count++;
            }
            break;
        }
    }
    os_mutex2_exit(&v->tbl_mutex);
    // Closes what was opened but not handed over, after the mutex is released.
    for (int d = 0; d < VTD3_N_DISKS; d++) {
        if (handles[d] != -1) {
            os_file_close(handles[d]);
        }
    }
    return count;
}

}  // extern "C"
