/* The registry over one disk: open with its checks, the 12 MiB image, block
 * re-reads and writes of the ranges a change names. */
#include <stdio.h>
#include <string.h>

#include "dcr_priv.h"
#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/os_file.h"
#include "xq/utl.h"

namespace {

// Keeps the one-disk registry in global_dcr_sys: dcr_sys_init checks the disk and loads its region
// into an aligned image, and opened is set only once every check has passed. Afterwards single
// blocks are re-read into that image and changed ranges are written from it. Offsets given to the
// load and flush calls count from the registry body; region_base and DCR_REGION_BODY_OFF turn them
// into disk positions. Those two calls take no lock, so callers hold the mutex through
// dcr_sys_enter. A read or write that fails after loading halts the process, while a failure
// during the checks is returned with a message.
constexpr size_t kErrBuf = 512;
constexpr uint32_t kDfsPiece = 0x7FFF;
constexpr uint32_t kSector = 512;
constexpr int32_t kLockLevel = -51;
constexpr int32_t kErrArg = -4702;
const char kStorageLost[] =
    "[!!!KLT INFO!!!]flush dcr file fail, suggest to check shared storage.\n";

// Files are opened for direct I/O, which needs sector-aligned buffers. 0x1001 becomes 0x1200, and
// 0x1200 stays as it is. The result can lie up to 511 bytes into the allocation.
uint8_t*
align_up(uint8_t* p)
{
    return (uint8_t*)(((uintptr_t)p + (kSector - 1)) & ~(uintptr_t)(kSector - 1));
}

// Depends on disk_ver, which must therefore be set before the first load of the region.
uint64_t
region_base()
{
    return global_dcr_sys.disk_ver == DCR_DISK_VER_SHIFTED ? DCR_DISK_SHIFT : 0;
}

/* Reads on a distributed-file-system handle go in pieces its reader can take. */
int32_t
read_range(int32_t h, uint64_t pos, uint8_t* dest, uint32_t len)
{
    // A negative handle such as -1 has its high bits set and could pass for a
    // distributed-file-system handle, so the sign is tested as well.
    if ((h & OS_DFS_HANDLE_BIT) == 0 || h < 0) {
        return dcr_io_read(h, (int64_t)pos, dest, len);
    }
    // 70,000 bytes go as 32,767, 32,767 and 4,466. One failed piece fails the whole read, and dest
    // may then be partly filled.
    for (uint32_t done = 0; done < len;) {
        uint32_t n = len - done < kDfsPiece ? len - done : kDfsPiece;
        if (!dcr_io_read(h, (int64_t)(pos + done), dest + done, n)) {
            return 0;
        }
        done += n;
    }
    return 1;
}

// Shared by failed opens and dcr_sys_destroy. The image lives in memobj and goes with it, so the
// three pointers into it are cleared too. No other thread may be using the registry, since its
// mutex is freed here.
void
teardown(xqenv* env, int32_t mutex_made)
{
    dcr_sys& s = global_dcr_sys;
    dcr_close_dcr_file();
    if (mutex_made) {
        os_mutex2_free(&s.mutex);
    }
    rt_memobj_destroy(env, s.memobj);
    s.memobj = nullptr;
    s.image = s.body = s.region = nullptr;
    s.opened = 0;
}

// Passes code through, so an error path can set the message length and return in one statement.
// The message must already be in err_buf.
int32_t
fail(char* err_buf, int32_t* err_len, int32_t code)
{
    if (err_len != nullptr) {
        *err_len = err_buf != nullptr ? (int32_t)strlen(err_buf) : 0;
    }
    return code;
}

}  // namespace

extern "C" {

/* Closed at load: no handle, so no stray close ever reaches descriptor 0. */
dcr_sys global_dcr_sys = [] {
    dcr_sys s{};
    s.handle = -1;
    return s;
}();

void
dcr_sys_enter(void)
{
    os_mutex2_enter(&global_dcr_sys.mutex);
}

void
dcr_sys_exit(void)
{
    os_mutex2_exit(&global_dcr_sys.mutex);
}

int32_t
dcr_open_dcr_file(const char* path)
{
    return os_file_open_real(path, OS_FILE_MODE_READ_WRITE, DCR_OPEN_FLAGS, __FILE__, __LINE__);
}

// Resetting the handle to -1 makes a second call do nothing, so teardown can run whether or not
// the open got as far as a handle.
void
dcr_close_dcr_file(void)
{
    if (global_dcr_sys.handle != -1) {
        os_file_close(global_dcr_sys.handle);
        global_dcr_sys.handle = -1;
    }
}

uint32_t
dcr_get_disk_offset(void)
{
    return (uint32_t)region_base();
}

uint16_t
dcr_get_dcr_mode(void)
{
    return global_dcr_sys.dcr_mode;
}

// Changes the value in memory only; the next dcr_sys_init takes it from the disk header again.
int32_t
dcr_set_dcr_mode(uint16_t mode)
{
    global_dcr_sys.dcr_mode = mode;
    return 0;
}

// Fills the image with the whole region. A failure is returned rather than halting, because the
// registry is not in use yet.
int32_t
dcr_load_metadata(char* err_buf)
{
    dcr_sys& s = global_dcr_sys;
    if (!read_range(s.handle, region_base(), s.region, DCR_REGION_SIZE)) {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf, "CRS load DCR %s metadata fail.\n", s.path);
        }
        return -4601;
    }
    // Until now body equalled region; from here on it points at the registry body, and block
    // offsets can be applied to it.
    s.body = s.region + DCR_REGION_BODY_OFF;
    return 0;
}

// off counts from the registry body, and dest is normally the matching place in the image. There
// is no result to test: a failed read does not return to the caller.
void
dcr_load_from_disk(uint8_t* dest, uint64_t off, uint32_t len)
{
    uint64_t pos = region_base() + DCR_REGION_BODY_OFF + off;
    if (!read_range(global_dcr_sys.handle, pos, dest, len)) {
        aq_fprintf_inner(stderr, "dcr_load_from_disk offset %d, length %d fail.\n", (int)pos,
                         (int)len);
        xq_sys_halt(kStorageLost, -1);
    }
}

// Writes the part of the image that covers the changed range; a len of 0 writes the whole region.
// The caller changes the image first and keeps the mutex until this returns.
int32_t
dcr_flush_to_disk(uint64_t off, uint32_t len)
{
    dcr_sys& s = global_dcr_sys;
    // Comparing len with the space left after off avoids adding the two, which could overflow.
    if (!s.opened || off > DCR_BODY_SIZE || len > DCR_BODY_SIZE - off) {
        return kErrArg;
    }
    uint64_t start = 0;
    uint64_t end = DCR_REGION_SIZE;
    if (len != 0) {
        // Direct I/O moves whole sectors, so the range grows outwards: region bytes 700 to 799 are
        // written as 512 to 1023. The neighbouring bytes come from the image, which must hold
        // their current content.
        start = (DCR_REGION_BODY_OFF + off) & ~(uint64_t)(kSector - 1);
        end = (DCR_REGION_BODY_OFF + off + len + kSector - 1) & ~(uint64_t)(kSector - 1);
    }
    if (!dcr_io_write(s.handle, (int64_t)(region_base() + start), s.region + start,
                      (uint32_t)(end - start))) {
        aq_fprintf_inner(stderr, "flush offset %d, length %d fail.\n", (int)off, (int)len);
        xq_sys_halt(kStorageLost, -1);
    }
    return 0;
}

// Re-reads the header from disk on every call. It tests body rather than opened because
// dcr_sys_init calls it before opened is set. On a checksum mismatch info is still filled in.
int32_t
dcr_dll_get_hdr_info(dcr_hdr_info* info)
{
    dcr_sys& s = global_dcr_sys;
    if (s.body == nullptr || info == nullptr) {
        return kErrArg;
    }
    dcr_sys_enter();
    dcr_load_from_disk(s.body, 0, DCR_HDR_SIZE);
    const uint8_t* h = s.body;
    info->ver = dcr_ctl_hdr_get_ver(h);
    info->n_group = dcr_ctl_hdr_get_n_group(h);
    info->sig = dcr_ctl_hdr_get_sig(h);
    info->checksum = dcr_ctl_hdr_get_checksum(h);
    info->oguid = dcr_ctl_hdr_get_oguid(h);
    // Headers older than DCR_HDR_VER_MODE do not define this field, so their mode is reported as
    // 0.
    info->dcr_mode = info->ver >= DCR_HDR_VER_MODE ? dcr_ctl_hdr_get_dcr_mode(h) : 0;
    memcpy(info->pwd, h + DCR_HDR_OFF_PWD, DCR_PWD_LEN);
    dcr_hdr_get_vtd_path(h, info->vtd_path);
    memcpy(info->dcr_path, s.path, DCR_PATH_LEN);
    info->dcr_path[DCR_PATH_LEN] = '\0';
    // The sum is taken before the mutex is released, so it belongs to the same header bytes as the
    // fields above.
    uint32_t sum = dcr_checksum(h, DCR_REC_CHECK_LEN);
    dcr_sys_exit();
    // Headers up to this version are accepted without comparing the checksum.
    if (info->ver <= DCR_HDR_VER_CHECKSUM) {
        return 0;
    }
    return info->checksum == sum ? 0 : -13217;
}

// out must hold DCR_PATH_LEN + 1 bytes and is unchanged when the header cannot be verified.
int32_t
dcr_dll_get_vtd_path(char* out)
{
    dcr_hdr_info info;
    int32_t rc = dcr_dll_get_hdr_info(&info);
    if (rc == 0) {
        memcpy(out, info.vtd_path, DCR_PATH_LEN + 1);
    }
    return rc;
}

// Opens the registry once per process; a call while it is open returns 0 and leaves disk_ver
// unset. Checks run from the identification block to the header, each relying on the ones before
// it.
int32_t
dcr_sys_init(xqenv* env, const char* path, uint32_t* disk_ver, char* err_buf, int32_t* err_len)
{
    dcr_sys& s = global_dcr_sys;
    if (err_buf != nullptr) {
        err_buf[0] = '\0';
    }
    if (s.opened) {
        return 0;
    }
    os_thread_sleep(10);
    if (path != nullptr && path[0] != '\0' &&
        dcr_check_dcr_vtd_is_multi(env, path, DCR_KIND_REGISTRY)) {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf, "Too many dcr disks\n");
        }
        // Nothing has been created yet, so this path returns without the teardown that later
        // failures need.
        return fail(err_buf, err_len, -11055);
    }
    memset(&s, 0, sizeof(s));
    // Zeroing the struct also makes the handle 0, a valid descriptor, so -1 must be restored
    // before any path can reach teardown.
    s.handle = -1;
    os_mutex2_create(&s.mutex);
    os_mutex2_set_level(&s.mutex, kLockLevel);
    auto out = [&](int32_t code) {
        teardown(env, 1);
        return fail(err_buf, err_len, code);
    };
    mem_heap* heap = mem_heap_create_low(env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
    s.memobj = heap != nullptr ? rt_memobj_create_ex(env, RT_MEMOBJ_HEAP, heap, __FILE__, __LINE__)
                               : nullptr;
    if (s.memobj == nullptr) {
        // teardown only knows memobj, so a heap that never got one is freed here.
        mem_heap_free(env, heap);
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf, "Server is out of memory\n");
        }
        return out(-503);
    }
    if (path == nullptr || path[0] == '\0') {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf, "dcr file path is empty\n");
        }
        return out(-13307);
    }
    s.handle = dcr_open_dcr_file(path);
    if (s.handle == -1) {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf, "Invalid file path[%s]\n", path);
        }
        return out(-4546);
    }
    s.image = (uint8_t*)s.memobj->alloc_fn(env, s.memobj->ctx, DCR_IMAGE_SIZE, __FILE__, __LINE__);
    if (s.image == nullptr) {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf, "Server is out of memory\n");
        }
        return out(-503);
    }
    // image keeps the address as allocated; reads and writes use the aligned one.
    s.region = s.body = align_up(s.image);
    xq_strncpy(s.path, path, DCR_PATH_LEN);

    uint8_t* blk = s.region;
    if (!dcr_io_read(s.handle, 0, blk, DCR_ID_BLOCK_SIZE)) {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf, "Read disk:[%s] failed\n", s.path);
        }
        return out(-4601);
    }
    uint32_t v = cpu_read_4bytes(blk + DCR_ID_OFF_VERSION);
    // Versions below DCR_DISK_VER_CHECKSUM are not held to a block checksum.
    int32_t ok = v < DCR_DISK_VER_CHECKSUM || dcr_id_block_checksum_ok(blk);
    // A shifted disk carries a second identification block at DCR_DISK_SHIFT, where its region
    // also starts. When it can be read, its checksum, magic and version must all agree.
    if (ok && v == DCR_DISK_VER_SHIFTED) {
        uint8_t* copy = blk + DCR_ID_BLOCK_SIZE;
        if (dcr_io_read(s.handle, DCR_DISK_SHIFT, copy, DCR_ID_BLOCK_SIZE)) {
            ok = dcr_id_block_checksum_ok(copy) &&
                 cpu_read_4bytes(copy + DCR_ID_OFF_MAGIC) == DCR_DISK_MAGIC &&
                 cpu_read_4bytes(copy + DCR_ID_OFF_VERSION) == DCR_DISK_VER_SHIFTED;
            v = cpu_read_4bytes(copy + DCR_ID_OFF_VERSION);
        }
    }
    if (!ok) {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf, "Check dcr disk:[%s] checksum failed\n", s.path);
        }
        return out(-13217);
    }
    if (v > DCR_DISK_VER_SHIFTED || v < DCR_DISK_VER_MIN) {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf,
                        "Check dcr disk:[%s] version mismatched, disk_version:(0x%x) "
                        "cur_version:(0x%x), please reinit dcr.\n",
                        s.path, v, DCR_DISK_VER_SHIFTED);
        }
        return out(-13218);
    }
    if (disk_ver != nullptr) {
        *disk_ver = v;
    }
    // Must precede dcr_load_metadata, which finds the region through this value.
    s.disk_ver = v;
    // The kind is read from the first block now, because loading the region overwrites this part
    // of the image.
    uint16_t id = cpu_read_2bytes(blk + DCR_ID_OFF_KIND);
    if (id != DCR_ID_KIND_REGISTRY) {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf,
                        "Check dcr disk:[%s] group_id:[%d] failed, expected id:[%d]\n", s.path, id,
                        DCR_ID_KIND_REGISTRY);
        }
        return out(-13217);
    }
    int32_t rc = dcr_load_metadata(err_buf);
    if (rc < 0) {
        return out(rc);
    }
    dcr_hdr_info info;
    rc = dcr_dll_get_hdr_info(&info);
    if (rc < 0) {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf,
                        "DCR disk check checksum failed, please check and try again.");
        }
        return out(rc);
    }
    // A newer header is refused before its signature is looked at, so the caller gets the version
    // message.
    if (info.ver > DCR_HDR_VER_CUR) {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf,
                        "DCR version mismatched, server version:0x%x, dcr version:0x%x please "
                        "check and try again",
                        DCR_HDR_VER_CUR, info.ver);
        }
        return out(-11033);
    }
    if (info.sig != DCR_SIGNATURE) {
        if (err_buf != nullptr) {
            xq_snprintf(err_buf, kErrBuf, "Decode DCR disk failed");
        }
        return out(-13306);
    }
    s.n_group = info.n_group;
    s.dcr_mode = info.dcr_mode;
    // Set last, so queries and flushes refuse to work until the group count and mode are in place.
    s.opened = 1;
    return 0;
}

// Does nothing when the registry is not open, so it can follow a failed dcr_sys_init or an earlier
// destroy.
void
dcr_sys_destroy(xqenv* env)
{
    if (!global_dcr_sys.opened) {
        return;
    }
    teardown(env, 1);
    comm_global_zid_adapt_free(env);
}

}  // extern "C"
