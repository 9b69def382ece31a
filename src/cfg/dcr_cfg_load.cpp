/* Filling a registry configuration record from "xqdcr_cfg.ini" or from a registry
 * body on disk, copying it and releasing it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xq/cfg.h"
#include "xq/cfg_dcr.h"
#include "xq/cpu.h"
#include "xq/dcr.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os_file.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kErrOpen = -2191;
constexpr int32_t kErrRead = -4601;
constexpr int32_t kErrOom = -503;
constexpr int32_t kErrDisk = -13210;
constexpr int32_t kErrNoArea = -11009;
constexpr int32_t kErrTooManyEp = -1502;
constexpr int32_t kErrBadKey = -802;
constexpr uint32_t kDfsPiece = 32767;
constexpr uint32_t kBlk = 512;
constexpr uint32_t kDescFirst = 8;

/* Aligned scratch for direct I/O, freed on every path. */
struct Scratch {
    uint8_t* p = nullptr;
    explicit Scratch(size_t n)
    {
        // The size is rounded up to whole 512-byte blocks: 700 bytes become 1024.
        if (posix_memalign((void**)&p, kBlk, (n + kBlk - 1) / kBlk * kBlk) != 0) {
            p = nullptr;
        }
    }
    ~Scratch() { free(p); }
};

// Returns 1 only when the whole length was read. Handles with the DFS bit are read in pieces of at
// most 32767 bytes, so 70000 bytes take reads of 32767, 32767 and 4466.
int32_t
read_at(int32_t h, uint64_t off, uint8_t* buf, uint32_t len)
{
    // The sign is tested first because a negative handle such as -1 has that bit set too.
    if (h >= 0 && (h & OS_DFS_HANDLE_BIT) != 0) {
        for (uint32_t done = 0; done < len;) {
            uint32_t n = len - done < kDfsPiece ? len - done : kDfsPiece;
            if (os_file_read_by_offset(h, (int64_t)(off + done), buf + done, n) != 1) {
                return 0;
            }
            done += n;
        }
        return 1;
    }
    return os_file_read_by_offset(h, (int64_t)off, buf, len) == 1;
}

// Zeroes the record but carries its mutex and the made flag over. The list pointers are lost
// without being freed, so the lists must be destroyed beforehand.
void
clear_rec(dcr_cfg_rec* rec)
{
    uint32_t made = rec->mutex_made;
    os_mutex2 m = rec->mutex;
    memset(rec, 0, sizeof(*rec));
    rec->mutex = m;
    rec->mutex_made = made;
}

/* Takes the header fields; -13210 for no groups or a wrong checksum from 0x102. */
int32_t
take_header(dcr_cfg_rec* rec, const uint8_t* h)
{
    rec->sig = dcr_ctl_hdr_get_sig(h);
    rec->ver = dcr_ctl_hdr_get_ver(h);
    rec->checksum = dcr_ctl_hdr_get_checksum(h);
    rec->n_grp = dcr_ctl_hdr_get_n_group(h);
    rec->oguid = dcr_ctl_hdr_get_oguid(h);
    dcr_hdr_get_vtd_path(h, rec->disk_path);
    // Headers older than the version that brought in the mode count as mode 0. ver has to be read
    // before this line and the checksum test, as both depend on it.
    rec->mode = rec->ver >= DCR_HDR_VER_MODE ? dcr_ctl_hdr_get_dcr_mode(h) : 0;
    if (rec->n_grp == 0 || (rec->ver >= DCR_HDR_VER_CHECKSUM &&
                            rec->checksum != os_file_gen_checksum(h, DCR_REC_CHECK_LEN, 4))) {
        return kErrDisk;
    }
    return 0;
}

// Turns the 1 or 0 of the record check into 0 or an error code, keeping a bad endpoint count apart
// from other faults.
int32_t
validate(dcr_cfg_rec* rec, uint32_t disk_ver)
{
    int32_t flag = 0;
    if (dcr_cfg_sys_validate_low(rec, 0, disk_ver, &flag)) {
        return 0;
    }
    return flag == 1 ? kErrTooManyEp : kErrBadKey;
}

// Asks the host's hook for the body offset and the disk version of one open handle. Without a hook
// it fails, so a registry cannot be loaded through this way.
int32_t
ask_offsets(int32_t h, uint64_t* off, uint32_t* disk_ver, int32_t flag)
{
    cfg_dcr_offsets_fn f = global_cfg_hook.dcr_offsets;
    if (f == nullptr) {
        return CFG_ERR_NO_HOOK;
    }
    return f(1, &h, off, 0, 0, disk_ver, 0, flag, 0);
}

// Links g at the tail and hands its ownership to the record. The counter raised here is the one
// the record check compares with n_grp.
void
append_grp(dcr_cfg_rec* rec, dcr_grp_obj* g)
{
    g->prev = rec->last;
    g->next = nullptr;
    if (rec->last != nullptr) {
        rec->last->next = g;
    } else {
        rec->first = g;
    }
    rec->last = g;
    rec->n_grp_made++;
}

void
append_ep(dcr_grp_obj* g, dcr_ep_obj* e)
{
    e->grp = g;
    e->prev = g->eps.last;
    e->next = nullptr;
    if (g->eps.last != nullptr) {
        g->eps.last->next = e;
    } else {
        g->eps.first = e;
    }
    g->eps.last = e;
    g->eps.n++;
}

// Searches the given record, which may be a caller's own; dcr_grp_find_by_seqno looks at the
// shared record alone.
dcr_grp_obj*
grp_of(dcr_cfg_rec* rec, uint16_t seq)
{
    for (dcr_grp_obj* g = rec->first; g != nullptr; g = g->next) {
        if (g->grp_seq == seq) {
            return g;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

void
dcr_cfg_lst_free(dcr_ep_lst* lst)
{
    dcr_ep_obj* e = lst->first;
    while (e != nullptr) {
        dcr_ep_obj* next = e->next;
        free(e);
        lst->n--;
        e = next;
    }
    lst->first = lst->last = nullptr;
    lst->n = 0;
}

// Frees the groups with their endpoints and leaves the header fields and the mutex as they are, so
// it also fits records that never had a mutex.
void
dcr_cfg_sys_destroy_low(dcr_cfg_rec* rec)
{
    dcr_grp_obj* g = rec->first;
    while (g != nullptr) {
        dcr_grp_obj* next = g->next;
        dcr_cfg_lst_free(&g->eps);
        free(g);
        rec->n_grp_made--;
        g = next;
    }
    rec->first = rec->last = nullptr;
    rec->n_grp_made = 0;
}

// Empties the shared record and frees its mutex, which therefore must not be held. The next
// dcr_cfg_sys_enter makes a new one.
int32_t
dcr_cfg_sys_destroy(void)
{
    dcr_cfg_sys_destroy_low(&dcr_cfg_sys);
    if (dcr_cfg_sys.mutex_made) {
        os_mutex2_free(&dcr_cfg_sys.mutex);
        dcr_cfg_sys.mutex_made = 0;
    }
    return 0;
}

// Makes a deep copy whose lists belong to dst. dst is zeroed first, so lists it still owned must
// be destroyed before the call. The copy has no mutex, and the groups' and endpoints' timestamps
// and checksums stay 0 in it.
int32_t
dcr_cfg_copy(dcr_cfg_rec* dst, const dcr_cfg_rec* src)
{
    memset(dst, 0, sizeof(*dst));
    memcpy(dst->disk_path, src->disk_path, sizeof(dst->disk_path));
    dst->n_grp = src->n_grp;
    dst->sig = src->sig;
    dst->ver = src->ver;
    dst->checksum = src->checksum;
    dst->oguid = src->oguid;
    dst->mode = src->mode;
    for (const dcr_grp_obj* g = src->first; g != nullptr; g = g->next) {
        dcr_grp_obj* c = (dcr_grp_obj*)calloc(1, sizeof(*c));
        if (c == nullptr) {
            dcr_cfg_sys_destroy_low(dst);
            return kErrOom;
        }
        memcpy(c->name, g->name, sizeof(c->name));
        c->grp_seq = g->grp_seq;
        c->grp_type = g->grp_type;
        c->n_ep = g->n_ep;
        c->err_n_ep = g->err_n_ep;
        c->check_cnt = g->check_cnt;
        // Just the entries in use are copied, at most 16; calloc has zeroed the rest.
        memcpy(c->ep_arr, g->ep_arr, g->n_ep <= 16 ? g->n_ep : 16);
        memcpy(c->err_arr, g->err_arr, g->err_n_ep <= 16 ? g->err_n_ep : 16);
        // The group is linked before its endpoints are copied, so destroying dst after a failed
        // allocation also frees this group.
        append_grp(dst, c);
        for (const dcr_ep_obj* e = g->eps.first; e != nullptr; e = e->next) {
            dcr_ep_obj* d = (dcr_ep_obj*)calloc(1, sizeof(*d));
            if (d == nullptr) {
                dcr_cfg_sys_destroy_low(dst);
                return kErrOom;
            }
            memcpy(d->name, e->name, sizeof(d->name));
            memcpy(d->host, e->host, sizeof(d->host));
            memcpy(d->vip, e->vip, sizeof(d->vip));
            memcpy(d->asm_path, e->asm_path, sizeof(d->asm_path));
            memcpy(d->bak_path, e->bak_path, sizeof(d->bak_path));
            memcpy(d->netmask, e->netmask, sizeof(d->netmask));
            d->pos = e->pos;
            d->kind = e->kind;
            d->seqno = e->seqno;
            d->port = e->port;
            d->check_port = e->check_port;
            d->shm_key = e->shm_key;
            d->shm_size = e->shm_size;
            append_ep(c, d);
        }
    }
    return 0;
}

// Refills the shared record from the text file without validating it, then copies it to dst if one
// is given. The old lists are destroyed before clear_rec wipes the pointers to them. A failed read
// empties the record again, but a failed copy leaves it filled.
int32_t
dcr_cfg_init_from_ctl(xqenv* env, const char* path, dcr_cfg_rec* dst)
{
    dcr_cfg_sys_destroy();
    clear_rec(&dcr_cfg_sys);
    dcr_cfg_sys_enter();  // makes the mutex
    dcr_cfg_sys_exit();
    int32_t rc = ini_read_other_info_for_posix(env, path, INI_OTHER_DCR_CFG);
    if (rc < 0) {
        dcr_cfg_sys_destroy();
        return rc;
    }
    return dst != nullptr ? dcr_cfg_copy(dst, &dcr_cfg_sys) : 0;
}

int32_t
dcr_cfg_sys_init_from_ctl(xqenv* env, const char* path, uint32_t disk_ver)
{
    int32_t rc = dcr_cfg_init_from_ctl(env, path, nullptr);
    if (rc < 0) {
        return rc;
    }
    rc = validate(&dcr_cfg_sys, disk_ver);
    // The general check accepts modes 0 and 1; this path allows only 0.
    if (rc == 0 && dcr_cfg_sys.mode != 0) {
        aq_fprintf_inner(stderr, "asmdisk init, DCR_MODE [%d] is invalid\n", dcr_cfg_sys.mode);
        rc = kErrBadKey;
    }
    if (rc < 0) {
        dcr_cfg_sys_destroy();
    }
    return rc;
}

// Reads the group records one after another into buf and links an object for each. Groups linked
// before an error stay in rec, and the load functions destroy them. rec must already hold n_grp
// and ver from the header.
int32_t
dcr_cfg_get_grp_info_low(int32_t handle, uint64_t body_off, dcr_cfg_rec* rec, uint8_t* buf)
{
    for (uint16_t g = 0; g < rec->n_grp && g < DCR_MAX_GROUPS; g++) {
        if (!read_at(handle, body_off + DCR_GRP_OFF(g), buf, DCR_GRP_SIZE)) {
            return kErrRead;
        }
        dcr_grp_obj* o = (dcr_grp_obj*)calloc(1, sizeof(*o));
        if (o == nullptr) {
            return kErrOom;
        }
        o->grp_seq = g;
        o->grp_type = dcr_grp_get_group_type(buf);
        o->n_ep = dcr_grp_get_n_ep(buf);
        o->err_n_ep = dcr_grp_get_err_n_ep(buf);
        o->check_cnt = dcr_grp_get_disk_check_err_count(buf);
        o->timestamp = dcr3_grp_get_timestamp(buf);
        o->checksum = dcr_grp_get_checksum(buf);
        dcr_grp_get_grp_name(buf, o->name);
        dcr_grp_get_ep_arr(buf, o->ep_arr);
        dcr_grp_get_err_ep_arr(buf, o->err_arr);
        if (rec->ver > DCR_HDR_VER_NO_CHECK &&
            o->checksum != os_file_gen_checksum(buf, DCR_REC_CHECK_LEN, 4)) {
            // The object is not linked yet, so destroying the record would not free it.
            free(o);
            return kErrDisk;
        }
        append_grp(rec, o);
    }
    return 0;
}

// Reads the endpoints of one group whose record has already been loaded. The group's type selects
// the area and ep_arr[i] the slot in it: with slot 2 the read starts two DCR_EP_SIZE steps into
// the area.
int32_t
dcr_cfg_get_ep_info_low(int32_t handle, uint64_t body_off, uint32_t disk_ver, dcr_cfg_rec* rec,
                        uint16_t grp_seq, uint8_t* buf, uint16_t hdr_ver)
{
    dcr_grp_obj* g = grp_of(rec, grp_seq);
    if (g == nullptr) {
        return -1;
    }
    int64_t area = dcr_dll_calc_start_offset(g->grp_type, 0);
    if (area < 0) {
        return kErrDisk;
    }
    /* Counts and numbers come from the disk: a slot past the area is a damaged
     * record, never a read elsewhere. */
    uint8_t n = g->n_ep <= DCR_MAX_EPS ? g->n_ep : DCR_MAX_EPS;
    for (uint8_t i = 0; i < n; i++) {
        uint8_t slot = g->ep_arr[i];
        if (slot >= DCR_MAX_EPS) {
            return kErrDisk;
        }
        if (!read_at(handle, body_off + (uint64_t)area + DCR_EP_SIZE * slot, buf, DCR_EP_SIZE)) {
            return kErrRead;
        }
        dcr_ep_obj* e = (dcr_ep_obj*)calloc(1, sizeof(*e));
        if (e == nullptr) {
            return kErrOom;
        }
        // The kind here is the group's type, unlike the fixed kind given to endpoints from the
        // text file.
        e->kind = g->grp_type;
        e->pos = slot;
        e->seqno = dcr_ep_get_ep_seqno(buf);
        e->port = dcr_ep_get_ep_lsnr_port(buf);
        e->shm_key = dcr_ep_get_ep_shm_key(buf);
        e->shm_size = dcr_ep_get_ep_shm_size(buf);
        e->checksum = dcr_ep_get_ep_checksum(buf);
        e->check_port = dcr_ep_get_ep_check_port(buf);
        e->timestamp = dcr3_ep_get_timestamp(buf);
        dcr_ep_get_ep_name(buf, e->name);
        dcr_ep_get_ep_hostname(buf, e->host);
        dcr_ep_get_asm_load_path(buf, e->asm_path);
        dcr_ep_get_dcr_bak_path(buf, e->bak_path);
        dcr_ep_get_ep_vip(buf, e->vip);
        // A netmask has meaning only beside a virtual address. Headers from before netmasks were
        // stored get the default one.
        if (e->vip[0] == '\0') {
            e->netmask[0] = '\0';
        } else if (hdr_ver < DCR_HDR_VER_NETMASK) {
            strcpy(e->netmask, DCR_DEFAULT_NETMASK);
        } else {
            dcr_ep_get_ep_vip_netmask(buf, e->netmask);
        }
        // The stretch covered by the checksum depends on the disk version, so a wrong disk_ver
        // makes intact records fail.
        uint32_t cover = disk_ver > 0x3000 ? DCR_EP3_CHECK_LEN : DCR_REC_CHECK_LEN;
        if (rec->ver > DCR_HDR_VER_NO_CHECK && e->checksum != os_file_gen_checksum(buf, cover, 4)) {
            free(e);
            return kErrDisk;
        }
        append_ep(g, e);
    }
    return 0;
}

// Appends to the shared record, so its header fields must be set and its group list empty, or the
// groups would be linked twice.
int32_t
dcr_cfg_get_grp_info(int32_t handle)
{
    uint64_t off = 0;
    int32_t rc = ask_offsets(handle, &off, nullptr, 1);
    if (rc < 0) {
        return rc;
    }
    Scratch buf(DCR_GRP_SIZE);
    if (buf.p == nullptr) {
        return kErrOom;
    }
    return dcr_cfg_get_grp_info_low(handle, off, &dcr_cfg_sys, buf.p);
}

// Needs the group to be loaded already, as grp_seq is looked up in the shared record; an unknown
// number gives -1.
int32_t
dcr_cfg_get_ep_info(int32_t handle, uint16_t grp_seq, uint16_t hdr_ver)
{
    uint64_t off = 0;
    uint32_t ver = 0;
    int32_t rc = ask_offsets(handle, &off, &ver, 1);
    if (rc < 0) {
        return rc;
    }
    Scratch buf(DCR_EP_SIZE);
    if (buf.p == nullptr) {
        return kErrOom;
    }
    return dcr_cfg_get_ep_info_low(handle, off, ver, &dcr_cfg_sys, grp_seq, buf.p, hdr_ver);
}

// Loads the shared record from a registry at path: header, groups, endpoints, then the check as a
// whole. *disk_ver supplies the starting version and receives what the host reported. On an error
// after opening, the record is destroyed, and the handle is closed on success and failure alike.
int32_t
dcr_cfg_sys_init_from_dcr(const char* path, uint32_t* disk_ver)
{
    dcr_cfg_sys_destroy();
    clear_rec(&dcr_cfg_sys);
    dcr_cfg_sys_enter();
    dcr_cfg_sys_exit();
    int32_t h =
        os_file_open_real(path, OS_FILE_MODE_READ_WRITE, OS_FILE_FLAG_DIRECT, __FILE__, __LINE__);
    if (h == -1) {
        dcr_cfg_sys_destroy();
        return kErrOpen;
    }
    Scratch hdr(DCR_HDR_SIZE);
    uint64_t off = 0;
    uint32_t ver = disk_ver != nullptr ? *disk_ver : 0;
    int32_t rc = hdr.p == nullptr ? kErrOom : ask_offsets(h, &off, &ver, 1);
    if (rc >= 0) {
        rc = read_at(h, off, hdr.p, DCR_HDR_SIZE) ? 0 : kErrRead;
        // Without the signature at the first offset, the header is read again at the place the
        // second hook names, and off moves with it.
        if (rc == 0 && dcr_ctl_hdr_get_sig(hdr.p) != DCR_SIGNATURE) {
            cfg_int_to_int_fn alt = global_cfg_hook.dcr_setup_query;
            off = alt != nullptr ? (uint64_t)(uint32_t)alt((int32_t)ver) : off;
            rc = read_at(h, off, hdr.p, DCR_HDR_SIZE) ? 0 : kErrRead;
        }
    }
    if (disk_ver != nullptr) {
        *disk_ver = ver;
    }
    if (rc == 0) {
        rc = take_header(&dcr_cfg_sys, hdr.p);
    }
    /* Groups and endpoints are read where the header was found: when it lay at the
     * second place, the first one holds no registry. */
    Scratch ep(DCR_EP_SIZE);
    if (rc == 0 && ep.p == nullptr) {
        rc = kErrOom;
    }
    if (rc == 0) {
        // The header buffer is reused for the groups, which is why take_header must have copied
        // its fields out before.
        rc = dcr_cfg_get_grp_info_low(h, off, &dcr_cfg_sys, hdr.p);
    }
    for (uint16_t g = 0; rc == 0 && g < dcr_cfg_sys.n_grp; g++) {
        rc = dcr_cfg_get_ep_info_low(h, off, ver, &dcr_cfg_sys, g, ep.p, dcr_cfg_sys.ver);
    }
    // Registries with an older header version are accepted without the check of the record as a
    // whole.
    if (rc == 0 && dcr_cfg_sys.ver >= DCR_HDR_VER_VALIDATE) {
        rc = validate(&dcr_cfg_sys, ver);
    }
    if (rc < 0) {
        dcr_cfg_sys_destroy();
    }
    os_file_close(h);
    return rc > 0 ? 0 : rc;
}

// Finds the registry by scanning the descriptors in the first unit of the disk, then loads it into
// dst and leaves the shared record alone. dst is zeroed, so it must not own lists at the call. The
// handle stays open for the caller. au must be a multiple of 512 and not 0.
int32_t
dcr_cfg_init_from_dcrv(int32_t handle, uint32_t au, dcr_cfg_rec* dst, uint64_t* body_off)
{
    memset(dst, 0, sizeof(*dst));
    if (au < kBlk || au % kBlk != 0) {
        return kErrNoArea;
    }
    Scratch first(au);
    if (first.p == nullptr) {
        return kErrOom;
    }
    if (!read_at(handle, 0, first.p, au)) {
        return kErrRead;
    }
    uint64_t at = 0;
    bool found = false;
    for (uint32_t i = kDescFirst; i < au / DCR3_XDESC_SIZE && !found; i++) {
        uint16_t owner = cpu_read_2bytes(first.p + i * DCR3_XDESC_SIZE + DCR3_XDESC_OFF_OWNER);
        if (owner >= 9 && owner <= 12) {
            // Descriptor i describes unit i, so with units of 1048576 bytes a match at index 10
            // puts the body at 10485760. The scan stops at the first match.
            at = (uint64_t)i * au;
            found = true;
        }
    }
    if (!found) {
        return kErrNoArea;
    }
    if (body_off != nullptr) {
        *body_off = at;
    }
    // This overwrites the descriptors in the buffer, so the offset has to be worked out before.
    if (!read_at(handle, at, first.p, DCR_HDR_SIZE)) {
        return kErrRead;
    }
    int32_t rc =
        dcr_ctl_hdr_get_sig(first.p) != DCR_SIGNATURE ? kErrDisk : take_header(dst, first.p);
    Scratch ep(DCR_EP_SIZE);
    if (rc == 0 && ep.p == nullptr) {
        rc = kErrOom;
    }
    if (rc == 0) {
        rc = dcr_cfg_get_grp_info_low(handle, at, dst, first.p);
    }
    for (uint16_t g = 0; rc == 0 && g < dst->n_grp; g++) {
        // The fixed version 0x3001 lies above 0x3000 and so selects the longer endpoint checksum
        // here and the host's test of the disk path in the check below.
        rc = dcr_cfg_get_ep_info_low(handle, at, 0x3001, dst, g, ep.p, dst->ver);
    }
    if (rc == 0 && dst->ver >= DCR_HDR_VER_VALIDATE) {
        rc = validate(dst, 0x3001);
    }
    if (rc < 0) {
        dcr_cfg_sys_destroy_low(dst);
    }
    return rc;
}

}  // extern "C"
