/* The registry's byte layout: field accessors of header, group and endpoint records,
 * the checksum, the disk identification test and the second-disk guard shared with
 * the voting disk, and the positioned I/O pair of all disk code. */
#include <atomic>
#include <stdlib.h>
#include <string.h>

#include "dcr_priv.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "xq/os_file.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kChecksumKind = 4;
// Number of device names the on-stack table holds; longer lists go to the heap.
constexpr uint32_t kRawTableFirst = 24;

int32_t
default_read(int32_t handle, int64_t off, void* buf, uint32_t len)
{
    return os_file_read_by_offset(handle, off, buf, len);
}

int32_t
default_write(int32_t handle, int64_t off, const void* buf, uint32_t len)
{
    return os_file_write_by_offset(handle, off, buf, len);
}

// A host (or a test) may swap the I/O functions while the voting system's I/O
// threads call them.
std::atomic<dcr_io_read_fn> g_read{default_read};
std::atomic<dcr_io_write_fn> g_write{default_write};

// The field may fill its whole width without a terminator, so out needs width + 1 bytes and gets
// one added.
void
copy_text(const uint8_t* field, uint32_t width, char* out)
{
    memcpy(out, field, width);
    out[width] = '\0';
}

}  // namespace

extern "C" {

// A null argument restores the default for that direction. The two pointers are stored one after
// the other, so a thread running in between can see the new reader with the old writer.
void
dcr_io_set(dcr_io_read_fn read_fn, dcr_io_write_fn write_fn)
{
    g_read = read_fn != nullptr ? read_fn : default_read;
    g_write = write_fn != nullptr ? write_fn : default_write;
}

int32_t
dcr_io_read(int32_t handle, int64_t off, void* buf, uint32_t len)
{
    // The pointer is loaded once per call, so a swap during the I/O affects later calls and not
    // this one.
    return g_read.load()(handle, off, buf, len);
}

int32_t
dcr_io_write(int32_t handle, int64_t off, const void* buf, uint32_t len)
{
    return g_write.load()(handle, off, buf, len);
}

// Fixes one checksum kind for every caller, so stored and recomputed sums stay comparable.
uint32_t
dcr_checksum(const uint8_t* bytes, uint32_t len)
{
    return os_file_gen_checksum(bytes, len, kChecksumKind);
}

// The sum covers the bytes in front of the checksum field and not the field itself, so storing it
// does not alter what it covers.
int32_t
dcr_id_block_checksum_ok(const uint8_t* blk)
{
    return cpu_read_4bytes(blk + DCR_ID_OFF_CHECKSUM) == dcr_checksum(blk, DCR_ID_OFF_CHECKSUM);
}

// Gives the byte offset of endpoint slot n in the area of its group type; n = 3 lies 3 *
// DCR_EP_SIZE past the area's start. An unknown type gives -1. n is not checked against the size
// of the area.
int64_t
dcr_dll_calc_start_offset(uint16_t group_type, uint32_t n)
{
    uint32_t area;
    switch (group_type) {
    case DCR_GRP_TYPE_CSS:
        area = DCR_EP_AREA_CSS;
        break;
    case DCR_GRP_TYPE_ASM:
        area = DCR_EP_AREA_ASM;
        break;
    case DCR_GRP_TYPE_DB:
        area = DCR_EP_AREA_DB;
        break;
    default:
        return -1;
    }
    // Both operands are widened first so that the product cannot overflow 32 bits.
    return (int64_t)area + (int64_t)n * DCR_EP_SIZE;
}

/* ---- header ---- */

uint32_t
dcr_ctl_hdr_get_sig(const uint8_t* h)
{
    return cpu_read_4bytes(h + DCR_HDR_OFF_SIG);
}
uint16_t
dcr_ctl_hdr_get_ver(const uint8_t* h)
{
    return cpu_read_2bytes(h + DCR_HDR_OFF_VER);
}
uint16_t
dcr_ctl_hdr_get_n_group(const uint8_t* h)
{
    return cpu_read_2bytes(h + DCR_HDR_OFF_N_GROUP);
}
// out needs DCR_PATH_LEN + 1 bytes, as for the other path getters here.
void
dcr_hdr_get_vtd_path(const uint8_t* h, char* out)
{
    copy_text(h + DCR_HDR_OFF_VTD_PATH, DCR_PATH_LEN, out);
}
int64_t
dcr_ctl_hdr_get_oguid(const uint8_t* h)
{
    return (int64_t)cpu_read_lint64(h + DCR_HDR_OFF_OGUID);
}
uint16_t
dcr_ctl_hdr_get_dcr_mode(const uint8_t* h)
{
    return cpu_read_2bytes(h + DCR_HDR_OFF_MODE);
}
uint32_t
dcr_ctl_hdr_get_checksum(const uint8_t* h)
{
    return cpu_read_4bytes(h + DCR_HDR_OFF_CHECKSUM);
}

/* ---- group ---- */

uint16_t
dcr_grp_get_group_type(const uint8_t* g)
{
    return cpu_read_2bytes(g + DCR_GRP_OFF_TYPE);
}
void
dcr_grp_set_group_type(uint8_t* g, uint16_t t)
{
    cpu_write_2bytes(g + DCR_GRP_OFF_TYPE, t);
}
// Name fields are DCR_NAME_LEN wide without a guaranteed terminator, so out needs one byte more.
void
dcr_grp_get_grp_name(const uint8_t* g, char* out)
{
    copy_text(g + DCR_GRP_OFF_NAME, DCR_NAME_LEN, out);
}
void
dcr_grp_set_grp_name(uint8_t* g, const char* name)
{
    /* Zero-padded so that a short name never drags the caller's bytes behind it. */
    strncpy((char*)g + DCR_GRP_OFF_NAME, name != nullptr ? name : "", DCR_NAME_LEN);
}
uint8_t
dcr_grp_get_n_ep(const uint8_t* g)
{
    return g[DCR_GRP_OFF_N_EP];
}
void
dcr_grp_set_n_ep(uint8_t* g, uint8_t n)
{
    g[DCR_GRP_OFF_N_EP] = n;
}
// Copies the whole array whatever the endpoint count says; the caller uses dcr_grp_get_n_ep to
// know how many entries count.
void
dcr_grp_get_ep_arr(const uint8_t* g, uint8_t* out)
{
    memcpy(out, g + DCR_GRP_OFF_EP_ARR, DCR_MAX_EPS);
}
void
dcr_grp_set_ep_arr(uint8_t* g, const uint8_t* a)
{
    memcpy(g + DCR_GRP_OFF_EP_ARR, a, DCR_MAX_EPS);
}
uint8_t
dcr_grp_get_err_n_ep(const uint8_t* g)
{
    return g[DCR_GRP_OFF_ERR_N_EP];
}
void
dcr_grp_set_err_n_ep(uint8_t* g, uint8_t n)
{
    g[DCR_GRP_OFF_ERR_N_EP] = n;
}
// Like the endpoint array, this is copied at full width and goes with its own count, err_n_ep.
void
dcr_grp_get_err_ep_arr(const uint8_t* g, uint8_t* out)
{
    memcpy(out, g + DCR_GRP_OFF_ERR_EP_ARR, DCR_MAX_EPS);
}
void
dcr_grp_set_err_ep_arr(uint8_t* g, const uint8_t* a)
{
    memcpy(g + DCR_GRP_OFF_ERR_EP_ARR, a, DCR_MAX_EPS);
}
// dcr3_sys_init multiplies this by 1000 to get its load timeout in milliseconds, so it acts as a
// number of seconds there.
uint32_t
dcr_grp_get_disk_check_err_count(const uint8_t* g)
{
    return cpu_read_4bytes(g + DCR_GRP_OFF_CHECK_ERR);
}
void
dcr_grp_set_disk_check_err_count(uint8_t* g, uint32_t c)
{
    cpu_write_4bytes(g + DCR_GRP_OFF_CHECK_ERR, c);
}
uint32_t
dcr_grp_get_checksum(const uint8_t* g)
{
    return cpu_read_4bytes(g + DCR_GRP_OFF_CHECKSUM);
}
// Stores the given sum and computes nothing. The setters of the other fields do not refresh it, so
// it has to be set after them.
void
dcr_grp_set_checksum(uint8_t* g, uint32_t s)
{
    cpu_write_4bytes(g + DCR_GRP_OFF_CHECKSUM, s);
}

/* ---- endpoint ---- */

uint16_t
dcr_ep_get_ep_seqno(const uint8_t* e)
{
    return cpu_read_2bytes(e + DCR_EP_OFF_SEQNO);
}
void
dcr_ep_get_ep_name(const uint8_t* e, char* out)
{
    copy_text(e + DCR_EP_OFF_NAME, DCR_NAME_LEN, out);
}
void
dcr_ep_get_ep_hostname(const uint8_t* e, char* out)
{
    copy_text(e + DCR_EP_OFF_HOST, DCR_NAME_LEN, out);
}
uint16_t
dcr_ep_get_ep_lsnr_port(const uint8_t* e)
{
    return cpu_read_2bytes(e + DCR_EP_OFF_PORT);
}
void
dcr_ep_get_ep_vip(const uint8_t* e, char* out)
{
    copy_text(e + DCR_EP_OFF_VIP, DCR_NAME_LEN, out);
}
uint16_t
dcr_ep_get_ep_check_port(const uint8_t* e)
{
    return cpu_read_2bytes(e + DCR_EP_OFF_CHECK_PORT);
}
void
dcr_ep_get_ep_vip_netmask(const uint8_t* e, char* out)
{
    copy_text(e + DCR_EP_OFF_NETMASK, DCR_NAME_LEN, out);
}
uint32_t
dcr_ep_get_ep_shm_key(const uint8_t* e)
{
    return cpu_read_4bytes(e + DCR_EP_OFF_SHM_KEY);
}
uint32_t
dcr_ep_get_ep_shm_size(const uint8_t* e)
{
    return cpu_read_4bytes(e + DCR_EP_OFF_SHM_SIZE);
}
void
dcr_ep_get_asm_load_path(const uint8_t* e, char* out)
{
    copy_text(e + DCR_EP_OFF_ASM_PATH, DCR_PATH_LEN, out);
}
void
dcr_ep_get_dcr_bak_path(const uint8_t* e, char* out)
{
    copy_text(e + DCR_EP_OFF_BAK_PATH, DCR_PATH_LEN, out);
}
uint32_t
dcr_ep_get_ep_checksum(const uint8_t* e)
{
    return cpu_read_4bytes(e + DCR_EP_OFF_CHECKSUM);
}

/* ---- the dcr3_ family ---- */

uint32_t
dcr3_ctl_hdr_get_sig(const uint8_t* h)
{
    // This family forwards to the dcr_ accessors wherever the field layout is shared, so a changed
    // offset affects both. Only the timestamps are read directly.
    return dcr_ctl_hdr_get_sig(h);
}
uint16_t
dcr3_ctl_hdr_get_ver(const uint8_t* h)
{
    return dcr_ctl_hdr_get_ver(h);
}
uint16_t
dcr3_ctl_hdr_get_n_group(const uint8_t* h)
{
    return dcr_ctl_hdr_get_n_group(h);
}
void
dcr3_hdr_get_vtd_path(const uint8_t* h, char* out)
{
    dcr_hdr_get_vtd_path(h, out);
}
int64_t
dcr3_ctl_hdr_get_oguid(const uint8_t* h)
{
    return dcr_ctl_hdr_get_oguid(h);
}
uint16_t
dcr3_ctl_hdr_get_dcr_mode(const uint8_t* h)
{
    return dcr_ctl_hdr_get_dcr_mode(h);
}
uint32_t
dcr3_ctl_hdr_get_checksum(const uint8_t* h)
{
    return dcr_ctl_hdr_get_checksum(h);
}
uint16_t
dcr3_grp_get_group_type(const uint8_t* g)
{
    return dcr_grp_get_group_type(g);
}
void
dcr3_grp_set_group_type(uint8_t* g, uint16_t t)
{
    dcr_grp_set_group_type(g, t);
}
void
dcr3_grp_get_grp_name(const uint8_t* g, char* out)
{
    dcr_grp_get_grp_name(g, out);
}
void
dcr3_grp_set_grp_name(uint8_t* g, const char* n)
{
    dcr_grp_set_grp_name(g, n);
}
uint8_t
dcr3_grp_get_n_ep(const uint8_t* g)
{
    return dcr_grp_get_n_ep(g);
}
void
dcr3_grp_set_n_ep(uint8_t* g, uint8_t n)
{
    dcr_grp_set_n_ep(g, n);
}
void
dcr3_grp_get_ep_arr(const uint8_t* g, uint8_t* out)
{
    dcr_grp_get_ep_arr(g, out);
}
void
dcr3_grp_set_ep_arr(uint8_t* g, const uint8_t* a)
{
    dcr_grp_set_ep_arr(g, a);
}
uint8_t
dcr3_grp_get_err_n_ep(const uint8_t* g)
{
    return dcr_grp_get_err_n_ep(g);
}
void
dcr3_grp_set_err_n_ep(uint8_t* g, uint8_t n)
{
    dcr_grp_set_err_n_ep(g, n);
}
void
dcr3_grp_get_err_ep_arr(const uint8_t* g, uint8_t* out)
{
    dcr_grp_get_err_ep_arr(g, out);
}
void
dcr3_grp_set_err_ep_arr(uint8_t* g, const uint8_t* a)
{
    dcr_grp_set_err_ep_arr(g, a);
}
uint32_t
dcr3_grp_get_disk_check_err_count(const uint8_t* g)
{
    return dcr_grp_get_disk_check_err_count(g);
}
void
dcr3_grp_set_disk_check_err_count(uint8_t* g, uint32_t c)
{
    dcr_grp_set_disk_check_err_count(g, c);
}
uint32_t
dcr3_grp_get_checksum(const uint8_t* g)
{
    return dcr_grp_get_checksum(g);
}
void
dcr3_grp_set_checksum(uint8_t* g, uint32_t s)
{
    dcr_grp_set_checksum(g, s);
}
// The change stamp by which dcr3_load_from_disk_low compares the copies of a group block.
int64_t
dcr3_grp_get_timestamp(const uint8_t* g)
{
    return (int64_t)cpu_read_lint64(g + DCR_GRP_OFF_TIMESTAMP);
}
// A changed block needs a larger stamp than before: readers pick the block by its stamp and do not
// compare contents.
void
dcr3_grp_set_timestamp(uint8_t* g, int64_t ts)
{
    cpu_write_lint64(g + DCR_GRP_OFF_TIMESTAMP, (uint64_t)ts);
}
uint16_t
dcr3_ep_get_ep_seqno(const uint8_t* e)
{
    return dcr_ep_get_ep_seqno(e);
}
void
dcr3_ep_get_ep_name(const uint8_t* e, char* out)
{
    dcr_ep_get_ep_name(e, out);
}
void
dcr3_ep_get_ep_hostname(const uint8_t* e, char* out)
{
    dcr_ep_get_ep_hostname(e, out);
}
uint16_t
dcr3_ep_get_ep_lsnr_port(const uint8_t* e)
{
    return dcr_ep_get_ep_lsnr_port(e);
}
void
dcr3_ep_get_ep_vip(const uint8_t* e, char* out)
{
    dcr_ep_get_ep_vip(e, out);
}
uint16_t
dcr3_ep_get_ep_check_port(const uint8_t* e)
{
    return dcr_ep_get_ep_check_port(e);
}
// Counterpart of the group stamp for endpoint blocks, used when a block is loaded with kind 2.
int64_t
dcr3_ep_get_timestamp(const uint8_t* e)
{
    return (int64_t)cpu_read_lint64(e + DCR_EP_OFF_TIMESTAMP);
}
void
dcr3_ep_get_ep_vip_netmask(const uint8_t* e, char* out)
{
    dcr_ep_get_ep_vip_netmask(e, out);
}
uint32_t
dcr3_ep_get_ep_shm_key(const uint8_t* e)
{
    return dcr_ep_get_ep_shm_key(e);
}
uint32_t
dcr3_ep_get_ep_shm_size(const uint8_t* e)
{
    return dcr_ep_get_ep_shm_size(e);
}
void
dcr3_ep_get_asm_load_path(const uint8_t* e, char* out)
{
    dcr_ep_get_asm_load_path(e, out);
}
void
dcr3_ep_get_dcr_bak_path(const uint8_t* e, char* out)
{
    dcr_ep_get_dcr_bak_path(e, out);
}
uint32_t
dcr3_ep_get_ep_checksum(const uint8_t* e)
{
    return dcr_ep_get_ep_checksum(e);
}

/* ---- identification ---- */

int32_t
dcr_file_is_dcr_vote(const char* path, uint16_t kind)
{
    // An ASM path is answered with 0 without being opened, as is an empty one.
    if (path == nullptr || path[0] == '\0' || os_file_path_is_asm(path)) {
        return 0;
    }
    int32_t h =
        os_file_open_real(path, OS_FILE_MODE_READ_WRITE, DCR_OPEN_FLAGS, __FILE__, __LINE__);
    if (h == -1) {
        return 0;
    }
    alignas(512) uint8_t blk[DCR_ID_READ_SIZE];
    // A raw device skips the size test. Any other file must hold at least one identification
    // block, so short files are turned away before the read.
    int32_t ok = os_file_type_via_id(h) == OS_FILE_TYPE_RAW ||
                 os_file_size_in_bytes(h) >= (int64_t)DCR_ID_READ_SIZE;
    if (ok) {
        ok = dcr_io_read(h, 0, blk, DCR_ID_READ_SIZE);
    }
    os_file_close(h);
    // ok is tested first because blk holds nothing defined when the read was skipped or failed.
    if (!ok || cpu_read_4bytes(blk + DCR_ID_OFF_MAGIC) != DCR_DISK_MAGIC) {
        return 0;
    }
    uint16_t id = cpu_read_2bytes(blk + DCR_ID_OFF_KIND);
    if (kind == DCR_KIND_REGISTRY) {
        return id == DCR_ID_KIND_REGISTRY;
    }
    if (kind == DCR_KIND_VOTING) {
        return id == DCR_ID_KIND_VOTING;
    }
    // Any other kind asks for either sort of disk.
    return id == DCR_ID_KIND_REGISTRY || id == DCR_ID_KIND_VOTING;
}

// Writes the part before the last separator to out, which needs DCR_PATH_LEN + 1 bytes:
// "/dev/raw/raw1" gives "/dev/raw" and 1. Without a separator, or for a root directory, it returns
// 0 and out keeps the path as copied.
int32_t
dcr_get_parent_dir(const char* path, char* out)
{
    xq_strncpy(out, path != nullptr ? path : "", DCR_PATH_LEN);
    char* a = strrchr(out, '/');
    char* b = strrchr(out, '\\');
    // Takes the later of the two separator styles, so mixed paths are cut at the right place.
    char* cut = a > b ? a : b;
    if (cut == nullptr || is_root_dir(out)) {
        return 0;
    }
    *cut = '\0';
    return 1;
}

// Looks in dir for another disk of the given kind and stops at the first hit. The path itself is
// left out by comparing text, so it has to be spelled as dir, a slash and the file name. A failure
// to list or allocate counts as nothing found.
int32_t
dcr_multi_disk_scan(xqenv* env, const char* dir, const char* path, uint16_t kind)
{
    char full[DCR_PATH_LEN + 1];
    int32_t found = 0;
    // Names under /dev are listed as raw devices; in other directories just the .asm files are
    // looked at.
    if (strncmp(dir, "/dev", 4) == 0) {
        static_assert(kRawTableFirst * OS_PATH_BUF_SIZE < 8192, "table fits the stack");
        char first[kRawTableFirst * OS_PATH_BUF_SIZE];
        char* table = first;
        uint32_t count = 0;
        if (!os_dir_get_raw_dev(dir, first, kRawTableFirst, &count)) {
            // A failed call with a count above 24 means the table was too small. With 30 devices
            // the call is repeated with a heap table of 30 rows. A failure with a smaller count is
            // a real one.
            if (count <= kRawTableFirst) {
                return 0;
            }
            table = (char*)mem_malloc_ex(env, (size_t)count * OS_PATH_BUF_SIZE, __FILE__, __LINE__);
            if (table == nullptr) {
                return 0;
            }
            uint32_t again = 0;
            if (!os_dir_get_raw_dev(dir, table, count, &again)) {
                mem_free(env, table);
                return 0;
            }
            // The list may have changed between the two calls, so the loop uses the count of the
            // second.
            count = again;
        }
        for (uint32_t i = 0; i < count && !found; i++) {
            xq_snprintf(full, sizeof(full), "%s%c%s", dir, '/',
                        table + (size_t)i * OS_PATH_BUF_SIZE);
            if (strcmp(full, path) != 0 && dcr_file_is_dcr_vote(full, kind)) {
                found = 1;
            }
        }
        // Only a table from the heap is freed; first lives on the stack.
        if (table != first) {
            mem_free(env, table);
        }
        return found;
    }
    char name[OS_PATH_BUF_SIZE];
    os_dir_handle* dh = os_dir_get_first_file(dir, ".asm", name);
    if (dh == nullptr) {
        return 0;
    }
    // The opening call has already put the first name into name, so the body runs before the next
    // one is fetched.
    do {
        xq_snprintf(full, sizeof(full), "%s%c%s", dir, '/', name);
        if (strcmp(full, path) != 0 && dcr_file_is_dcr_vote(full, kind)) {
            found = 1;
        }
    } while (!found && os_dir_get_next_file(dh, dir, ".asm", name));
    os_dir_close(dh);
    return found;
}

// Nonzero means that a second disk of this kind lies beside path. 0 also covers the cases where no
// search is possible, namely a null path or one without a usable parent.
int32_t
dcr_check_dcr_vtd_is_multi(xqenv* env, const char* path, uint16_t kind)
{
    char dir[DCR_PATH_LEN + 1];
    // For a file directly under the root, such as "/x", the cut leaves an empty directory although
    // dcr_get_parent_dir returns 1, so the empty text is tested as well.
    if (path == nullptr || !dcr_get_parent_dir(path, dir) || dir[0] == '\0') {
        return 0;
    }
    return dcr_multi_disk_scan(env, dir, path, kind);
}

}  // extern "C"
