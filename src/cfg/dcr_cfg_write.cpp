/* The registry writer: header, group records and endpoint areas of a configuration
 * record laid out on one disk or the same offsets of up to five disks, and the
 * header's password blob. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xq/cfg.h"
#include "xq/cfg_dcr.h"
#include "xq/cpu.h"
#include "xq/dcr.h"
#include "xq/err.h"
#include "xq/os_file.h"
#include "xq/os_tls.h"

namespace {

// Failures travel as these negative codes and callers test for rc < 0, while dcr_ctl_write answers
// 1 or 0 and its callers turn a 0 into kErrWrite. In dcr_ctl_write_to_file, kErrOpen also stands
// for a disk count outside 1 to 5 and for an offsets hook that is unset or fails.
constexpr int32_t kErrOpen = -2191;
constexpr int32_t kErrRead = -4601;
constexpr int32_t kErrWrite = -4602;
constexpr int32_t kErrOom = -503;
constexpr uint32_t kMaxFiles = 5;
constexpr uint32_t kBlk = 512;
// Zeroing in build_header starts at this byte and runs up to the checksum field.
constexpr uint32_t kHdrKeepFrom = 324;
constexpr uint32_t kShiftedVer = 0x1004;
constexpr uint64_t kShift = 0x100000;

/* The record being written, whose disk path the version-3 endpoint form stores;
 * dcr_cfg_sys outside a write. */
os_tls_slot g_writing;

const dcr_cfg_rec*
writing_rec()
{
    return static_cast<const dcr_cfg_rec*>(g_writing.get());
}

// The disks are opened with OS_FILE_FLAG_DIRECT, and direct I/O needs aligned buffers, hence
// posix_memalign at 512 rather than malloc. A failed allocation leaves p null, which the user must
// test; the bytes are uninitialised until something is read or written into them.
struct Scratch {
    uint8_t* p = nullptr;
    explicit Scratch(size_t n)
    {
        if (posix_memalign((void**)&p, kBlk, n) != 0) {
            p = nullptr;
        }
    }
    ~Scratch() { free(p); }
};

/* Text and a NUL, at most cap characters; what follows a full field is written
 * over by the next field. */
void
put_text(uint8_t* dst, const char* text, size_t cap)
{
    // With cap 4 and the text "abcdef", four characters are copied and the NUL lands on dst[4]. A
    // field can thus touch cap + 1 bytes, so it must be filled before the field that follows it.
    size_t n = strnlen(text, cap);
    memcpy(dst, text, n);
    dst[n] = '\0';
}

int32_t
open_disk(const char* path)
{
    // A missing path gives the same -1 that callers test for after a failed open.
    if (path == nullptr || !os_file_is_exist(path)) {
        return -1;
    }
    return os_file_open_real(path, OS_FILE_MODE_READ_WRITE, OS_FILE_FLAG_DIRECT, __FILE__,
                             __LINE__);
}

/* Header bytes 264 to 321 (the password blob among them) keep what the disk held. */
void
build_header(uint8_t* h, const dcr_cfg_rec* rec)
{
    cpu_write_4bytes(h + DCR_HDR_OFF_SIG, DCR_SIGNATURE);
    cpu_write_2bytes(h + DCR_HDR_OFF_VER, DCR_HDR_VER_CUR);
    cpu_write_2bytes(h + DCR_HDR_OFF_N_GROUP, rec->n_grp);
    cpu_write_lint64(h + DCR_HDR_OFF_OGUID, (uint64_t)rec->oguid);
    memset(h + DCR_HDR_OFF_VTD_PATH, 0, DCR_PATH_LEN);
    // A path of exactly DCR_PATH_LEN characters is stored without a NUL; a shorter one ends in the
    // zeros set just before.
    memcpy(h + DCR_HDR_OFF_VTD_PATH, rec->disk_path, strnlen(rec->disk_path, DCR_PATH_LEN));
    cpu_write_2bytes(h + DCR_HDR_OFF_MODE, rec->mode);
    memset(h + kHdrKeepFrom, 0, DCR_HDR_OFF_CHECKSUM - kHdrKeepFrom);
    // Computed last because it covers the first DCR_REC_CHECK_LEN bytes as they stand now. Whoever
    // changes those bytes later must compute it again, as dcr_ctl_write_enc_passwd does.
    cpu_write_4bytes(h + DCR_HDR_OFF_CHECKSUM, os_file_gen_checksum(h, DCR_REC_CHECK_LEN, 4));
}

// Clears slots from up to, but not including, to, each at first + size * i. With from 3 and to 5,
// slots 3 and 4 are zeroed; with from equal to to, nothing is written and the result is 0.
int32_t
write_zero_slots(uint32_t n, const int32_t* handles, const uint64_t* offs, uint64_t first,
                 uint32_t from, uint32_t to, uint32_t size, uint8_t* buf)
{
    memset(buf, 0, size);
    for (uint32_t i = from; i < to; i++) {
        if (!dcr_ctl_write(n, handles, offs, first + (uint64_t)size * i, buf, size)) {
            return kErrWrite;
        }
    }
    return 0;
}

int32_t
write_area(uint32_t n, const int32_t* handles, const uint64_t* offs, const dcr_cfg_rec* rec,
           uint16_t type, uint8_t* buf, uint32_t ver, bool skip_absent)
{
    dcr_grp_obj* g = dcr_grp_find_by_type_low(rec, type);
    // An absent group either leaves its area on disk as it was or, with skip_absent false, has it
    // cleared: the empty list makes dcr_ctl_write_ep_infos write zeros from slot 0 on.
    if (g == nullptr && skip_absent) {
        return 0;
    }
    dcr_ep_lst empty = {0, nullptr, nullptr};
    return dcr_ctl_write_ep_infos(n, handles, offs, (uint64_t)dcr_dll_calc_start_offset(type, 0),
                                  g != nullptr ? &g->eps : &empty, buf, ver);
}

/* Everything but the opening: header, endpoint areas and group records. */
int32_t
write_all(uint32_t n, const int32_t* handles, const uint64_t* offs, const dcr_cfg_rec* hdr_rec,
          dcr_cfg_rec* body_rec, uint32_t ver, bool skip_absent)
{
    Scratch hdr(DCR_HDR_SIZE), ep(DCR_EP_SIZE);
    if (hdr.p == nullptr || ep.p == nullptr) {
        return kErrOom;
    }
    // Publishes body_rec in g_writing so that dcr_ctl_write_ep_infos can find its disk path, and
    // empties the slot on every way out of write_all, early returns included.
    struct Writing {
        explicit Writing(const dcr_cfg_rec* r) : kept(g_writing.set(const_cast<dcr_cfg_rec*>(r))) {}
        ~Writing()
        {
            if (kept) {
                (void)g_writing.set(nullptr);
            }
        }
        bool kept;
    } writing(body_rec);
    if (!writing.kept) {
        return kErrOom;
    }
    // Only the first disk's header is read, so the bytes build_header keeps come from that disk
    // and are then written to all n disks.
    if (os_file_read_by_offset(handles[0], (int64_t)offs[0], hdr.p, DCR_HDR_SIZE) != 1) {
        return kErrRead;
    }
    build_header(hdr.p, hdr_rec);
    if (!dcr_ctl_write(n, handles, offs, 0, hdr.p, DCR_HDR_SIZE)) {
        return kErrWrite;
    }
    for (uint16_t type = DCR_GRP_TYPE_CSS; type <= DCR_GRP_TYPE_DB; type++) {
        int32_t rc = write_area(n, handles, offs, body_rec, type, ep.p, ver, skip_absent);
        if (rc < 0) {
            return rc;
        }
    }
    // The header is already on disk, so its buffer can serve for the group records and for the
    // clearing after them.
    int32_t rc = dcr_ctl_write_grp_infos(body_rec, n, handles, offs, DCR_GRP_OFF(0), hdr.p, 0);
    if (rc < 0) {
        return rc;
    }
    // Clearing starts at the header's group count, not at the number of records just written, so
    // n_grp has to match the length of the group list. With n_grp 2, slots 2 and up become zeros.
    uint32_t from = hdr_rec->n_grp < DCR_MAX_GROUPS ? hdr_rec->n_grp : DCR_MAX_GROUPS;
    return write_zero_slots(n, handles, offs, DCR_GRP_OFF(0), from, DCR_MAX_GROUPS, DCR_GRP_SIZE,
                            hdr.p);
}

// Hands the code back so that a caller can return it directly. The path goes into the message only
// for an open failure, and with text null neither text nor len is used.
int32_t
fail_text(int32_t code, uint32_t* len, char* text, const char* path)
{
    if (text != nullptr) {
        if (code == kErrOpen) {
            xqerr_get_err_desc(code, len, text, 1, path);
        } else {
            xqerr_get_err_desc(code, len, text, 0);
        }
    }
    return code;
}

}  // namespace

extern "C" {

// Writes the same bytes at the same relative offset of each disk: with bases 0 and 1,048,576 and
// off 4,096, they land at 4,096 and 1,052,672. It stops at the first failure, and disks before
// that one keep the new bytes.
int32_t
dcr_ctl_write(uint32_t n, const int32_t* handles, const uint64_t* offs, uint64_t off,
              const uint8_t* bytes, uint32_t len)
{
    for (uint32_t i = 0; i < n; i++) {
        if (os_file_write_by_offset(handles[i], (int64_t)(offs[i] + off), bytes, len) != 1) {
            return 0;
        }
    }
    return 1;
}

// Record k goes to first + DCR_GRP_SIZE * k in list order, stopping at DCR_MAX_GROUPS. The buffer
// must hold DCR_GRP_SIZE bytes and is reused for each record; slots past the list are left to the
// caller.
int32_t
dcr_ctl_write_grp_infos(dcr_cfg_rec* rec, uint32_t n, const int32_t* handles, const uint64_t* offs,
                        uint64_t first, uint8_t* buf, int32_t ignored)
{
    (void)ignored;
    uint32_t k = 0;
    for (dcr_grp_obj* g = rec->first; g != nullptr && k < DCR_MAX_GROUPS; g = g->next, k++) {
        memset(buf, 0, DCR_GRP_SIZE);
        put_text(buf + DCR_GRP_OFF_NAME, g->name, DCR_NAME_LEN);
        memcpy(buf + DCR_GRP_OFF_EP_ARR, g->ep_arr, g->n_ep <= 16 ? g->n_ep : 16);
        memcpy(buf + DCR_GRP_OFF_ERR_EP_ARR, g->err_arr, g->err_n_ep <= 16 ? g->err_n_ep : 16);
        cpu_write_2bytes(buf + DCR_GRP_OFF_TYPE, g->grp_type);
        buf[DCR_GRP_OFF_N_EP] = g->n_ep;
        buf[DCR_GRP_OFF_ERR_N_EP] = g->err_n_ep;
        cpu_write_4bytes(buf + DCR_GRP_OFF_CHECK_ERR, g->check_cnt);
        // The stamp advances in memory before the write, so each attempt stores a higher value and
        // a failed write still leaves the record's stamp raised.
        g->timestamp++;
        cpu_write_lint64(buf + DCR_GRP_OFF_TIMESTAMP, (uint64_t)g->timestamp);
        cpu_write_4bytes(buf + DCR_GRP_OFF_CHECKSUM,
                         os_file_gen_checksum(buf, DCR_REC_CHECK_LEN, 4));
        if (!dcr_ctl_write(n, handles, offs, first + (uint64_t)DCR_GRP_SIZE * k, buf,
                           DCR_GRP_SIZE)) {
            return kErrWrite;
        }
    }
    return 0;
}

// An endpoint's slot is its position in the list, not its seqno. Here disk_ver selects the form:
// above 0x3000 the filler, the stored path and the checksum length all change together.
int32_t
dcr_ctl_write_ep_infos(uint32_t n, const int32_t* handles, const uint64_t* offs, uint64_t area,
                       dcr_ep_lst* lst, uint8_t* buf, uint32_t disk_ver)
{
    uint32_t p = 0;
    for (dcr_ep_obj* e = lst->first; e != nullptr && p < DCR_MAX_EPS; e = e->next, p++) {
        uint16_t gseq = e->grp != nullptr ? e->grp->grp_seq : 0;
        // Above 0x3000 the bytes no field covers carry a filler derived from slot and group: slot
        // 2 of group 1 gives 2 + 16 = 18. An endpoint without a group counts as group 0.
        memset(buf, disk_ver <= 0x3000 ? 0 : (int)((p + 16u * gseq) % 256u), DCR_EP_SIZE);
        put_text(buf + DCR_EP_OFF_NAME, e->name, DCR_NAME_LEN);
        put_text(buf + DCR_EP_OFF_HOST, e->host, DCR_NAME_LEN);
        put_text(buf + DCR_EP_OFF_ASM_PATH,
                 disk_ver > 0x3000
                     ? (writing_rec() != nullptr ? writing_rec() : &dcr_cfg_sys)->disk_path
                     : e->asm_path,
                 DCR_PATH_LEN);
        put_text(buf + DCR_EP_OFF_BAK_PATH, e->bak_path, DCR_PATH_LEN);
        put_text(buf + DCR_EP_OFF_VIP, e->vip, DCR_NAME_LEN);
        cpu_write_2bytes(buf + DCR_EP_OFF_GRP, gseq);
        cpu_write_2bytes(buf + DCR_EP_OFF_SEQNO, e->seqno);
        cpu_write_2bytes(buf + DCR_EP_OFF_PORT, e->port);
        cpu_write_2bytes(buf + DCR_EP_OFF_CHECK_PORT, e->check_port);
        e->timestamp++;
        cpu_write_lint64(buf + DCR_EP_OFF_TIMESTAMP, (uint64_t)e->timestamp);
        cpu_write_4bytes(buf + DCR_EP_OFF_SHM_KEY, e->shm_key);
        cpu_write_4bytes(buf + DCR_EP_OFF_SHM_SIZE, e->shm_size);
        put_text(buf + DCR_EP_OFF_NETMASK, e->netmask, DCR_NAME_LEN);
        /* The checksum covers what the readers of that disk form check: 4,092 bytes
         * on a one-disk registry, 65,532 on a disk set. */
        uint32_t cover = disk_ver > 0x3000 ? DCR_EP3_CHECK_LEN : DCR_REC_CHECK_LEN;
        cpu_write_4bytes(buf + DCR_EP_OFF_CHECKSUM, os_file_gen_checksum(buf, cover, 4));
        if (!dcr_ctl_write(n, handles, offs, area + (uint64_t)DCR_EP_SIZE * p, buf, DCR_EP_SIZE)) {
            return kErrWrite;
        }
    }
    // The buffer is zeroed again in there, so unused slots hold zeros in both forms and the last
    // endpoint's contents do not spill into them.
    return write_zero_slots(n, handles, offs, area, p, DCR_MAX_EPS, DCR_EP_SIZE, buf);
}

int32_t
dcr_ctl_write_to_file(uint32_t n, const char* const* paths, dcr_cfg_rec* rec)
{
    if (n == 0 || n > kMaxFiles) {
        return kErrOpen;
    }
    // The -1 marks a disk not opened. The open loop stops at the first failure, and the closing
    // loop relies on the mark to close just the handles that were obtained.
    int32_t handles[kMaxFiles] = {-1, -1, -1, -1, -1};
    int32_t rc = 0;
    for (uint32_t i = 0; i < n && rc == 0; i++) {
        handles[i] = open_disk(paths[i]);
        rc = handles[i] == -1 ? kErrOpen : 0;
    }
    uint64_t offs[kMaxFiles] = {0, 0, 0, 0, 0};
    uint32_t ver = 0;
    if (rc == 0) {
        cfg_dcr_offsets_fn f = global_cfg_hook.dcr_offsets;
        // The hook needs all handles open; it fills in each disk's base offset and the version
        // that decides the endpoint form.
        if (f == nullptr || f((int32_t)n, handles, offs, 0, 0, &ver, 0, 0, 0) < 0) {
            rc = kErrOpen;
        }
    }
    if (rc == 0) {
        /* Header, groups and endpoints all come from the record given. */
        rc = write_all(n, handles, offs, rec, rec, ver, false);
    }
    for (uint32_t i = 0; i < n; i++) {
        if (handles[i] != -1) {
            os_file_close(handles[i]);
        }
    }
    return rc;
}

// Writes through a handle the caller opened and still has to close. The fixed 0x3001 selects the
// form above 0x3000, and areas of groups the record lacks stay untouched.
int32_t
dcr_ctl_write_to_file_low(int32_t handle, uint64_t body_off, dcr_cfg_rec* rec)
{
    return write_all(1, &handle, &body_off, rec, rec, 0x3001, true);
}

int32_t
dcr_ctl_write_enc_passwd(const char* path, uint64_t hdr_off, const uint8_t* blob, uint32_t* len,
                         char* text)
{
    int32_t h = open_disk(path);
    if (h == -1) {
        return fail_text(kErrOpen, len, text, path);
    }
    Scratch hdr(DCR_HDR_SIZE);
    int32_t rc = hdr.p == nullptr ? kErrOom : 0;
    if (rc == 0 && os_file_read_by_offset(h, (int64_t)hdr_off, hdr.p, DCR_HDR_SIZE) != 1) {
        rc = kErrRead;
    }
    if (rc == 0) {
        // The header is read, patched and written back whole, so the fields around the blob
        // survive. The blob must supply DCR_PWD_LEN bytes.
        memcpy(hdr.p + DCR_HDR_OFF_PWD, blob, DCR_PWD_LEN);
        cpu_write_4bytes(hdr.p + DCR_HDR_OFF_CHECKSUM,
                         os_file_gen_checksum(hdr.p, DCR_REC_CHECK_LEN, 4));
        if (os_file_write_by_offset(h, (int64_t)hdr_off, hdr.p, DCR_HDR_SIZE) != 1) {
            rc = kErrWrite;
        }
    }
    os_file_close(h);
    return rc < 0 ? fail_text(rc, len, text, path) : 0;
}

int32_t
dcr_ctl_read_enc_passwd(const char* path, uint64_t hdr_off, uint8_t* blob, uint32_t* len,
                        char* text)
{
    int32_t h = open_disk(path);
    if (h == -1) {
        return fail_text(kErrOpen, len, text, path);
    }
    cfg_disk_version_fn ver = global_cfg_hook.dcr_disk_version;
    // At disk version 0x1004 the header is read 1,048,576 bytes further on, so hdr_off 0 becomes
    // 1,048,576; with no hook set, the offset is used as given.
    uint64_t at = hdr_off + (ver != nullptr && (uint32_t)ver() == kShiftedVer ? kShift : 0);
    Scratch hdr(DCR_HDR_SIZE);
    int32_t rc = hdr.p == nullptr ? kErrOom : 0;
    if (rc == 0 && os_file_read_by_offset(h, (int64_t)at, hdr.p, DCR_HDR_SIZE) != 1) {
        rc = kErrRead;
    }
    if (rc == 0) {
        memcpy(blob, hdr.p + DCR_HDR_OFF_PWD, DCR_PWD_LEN);
    }
    os_file_close(h);
    return rc < 0 ? fail_text(rc, len, text, path) : 0;
}

}  // extern "C"
