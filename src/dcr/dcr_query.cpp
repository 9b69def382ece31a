/* Registry queries: groups and endpoints by number, type and name, the healthy and
 * failed endpoints of a group and changes of its error list, over the one-disk
 * system (dcr_dll_) and over either system (dcr3_dll_). */
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <mutex>

#include "dcr_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

// Serves group and endpoint queries from a registry image in memory and writes changed group
// blocks back. Each operation exists once as a helper whose v3 flag picks the image, mutex and
// disk routines; the dcr_dll_ queries pass false and the dcr3_dll_ ones pass v3_on(), so they
// follow the system that is in use. Reads meet in grp_read and ep_read, which lock, refresh the
// block where needed, verify its checksum and decode it into the caller's struct. The mutex is
// held for one block at a time, so a walk over several groups is not a single snapshot. Error-list
// changes add g_change around their read and write.
constexpr uint16_t kNone = 0xFFFF;
// Six tries have five sleeps of kGroupRetryMs between them, so a block that stays damaged holds
// its caller for about five seconds.
constexpr int kGroupTries = 6;
constexpr uint32_t kGroupRetryMs = 1000;
constexpr int32_t kErrArg = -4702;
constexpr int32_t kErrNoGroup = -13203;
constexpr int32_t kErrNoEp = -13209;

/* Serialises error-list changes from their read to their write. */
std::mutex g_change;

// When the several-disk system fell back to one disk, version holds that disk's version, which is
// not above 0x3000, and the dcr3_ calls then work on global_dcr_sys.
bool
v3_on(void)
{
    return global_dcr3_sys.version > 0x3000;
}

// A null result tells callers that the registry is not open. The one-disk side tests opened as
// well, because body is already set while dcr_sys_init is still checking the disk.
uint8_t*
body(bool v3)
{
    return v3 ? global_dcr3_sys.image : (global_dcr_sys.opened ? global_dcr_sys.body : nullptr);
}

// The count comes from the disk header, so it is capped here: group numbers below it are turned
// into offsets in the image without another check.
uint16_t
n_group(bool v3)
{
    uint16_t n = v3 ? global_dcr3_sys.n_group : global_dcr_sys.n_group;
    return n < DCR_MAX_GROUPS ? n : DCR_MAX_GROUPS;
}

// The one-disk mutex exists only between dcr_sys_init and teardown, so callers test body() before
// they lock.
void
lock(bool v3)
{
    if (v3) {
        os_mutex2_enter(&global_dcr3_sys.mutex);
    } else {
        dcr_sys_enter();
    }
}

void
unlock(bool v3)
{
    if (v3) {
        os_mutex2_exit(&global_dcr3_sys.mutex);
    } else {
        dcr_sys_exit();
    }
}

// Reads group g into info and returns 0, or -13217 when the checksum still differs after the last
// try. The one-disk side reads the block from disk on each try. The several-disk side does so only
// for reload 1; otherwise a retry checks the image again and succeeds only if something else has
// refreshed it meanwhile.
int32_t
grp_read(bool v3, uint16_t g, dcr_grp_info* info, int32_t reload)
{
    uint8_t* b = body(v3);
    if (b == nullptr || info == nullptr) {
        return kErrArg;
    }
    if (g >= n_group(v3)) {
        return kErrNoGroup;
    }
    uint32_t off = DCR_GRP_OFF(g);
    uint8_t* slot = b + off;
    for (int i = 1;; i++) {
        lock(v3);
        if (!v3) {
            dcr_load_from_disk(slot, off, DCR_GRP_SIZE);
        } else if (reload == 1) {
            dcr3_load_from_disk(slot, off, DCR_GRP_SIZE, 1);
        }
        uint32_t stored = dcr_grp_get_checksum(slot);
        uint32_t sum = dcr_checksum(slot, DCR_REC_CHECK_LEN);
        // A stored checksum of 0 means that none was recorded, and the block is accepted
        // unchecked.
        if (stored == 0 || stored == sum) {
            // Decoding stays under the mutex, since another thread may reload or rewrite the same
            // slot.
            dcr_grp_info_decode(slot, g, info);
            if (v3) {
                info->timestamp = dcr3_grp_get_timestamp(slot);
            }
            unlock(v3);
            return 0;
        }
        if (v3) {
            elog_report_ex(ELOG_WARNING, "dcr_dll_get_grp_info checksum1:%d checksum2:%d",
                           (int)stored, (int)sum);
        }
        // The mutex is released before the sleep, so other threads can use the registry, and
        // possibly repair this block, during the wait.
        unlock(v3);
        if (i == kGroupTries) {
            return -13217;
        }
        os_thread_sleep(kGroupRetryMs);
    }
}

/* A host stored as a bracketed IPv6 address is handed out without the brackets. */
void
strip_brackets(char* host)
{
    size_t n = strlen(host);
    // "[::1]" has length 5: the three inner characters move to the front and the terminator goes
    // to index 3, leaving "::1". Text that fails the address test keeps its brackets.
    if (n >= 2 && host[0] == '[' && host[n - 1] == ']' && ipv6_validate(host)) {
        memmove(host, host + 1, n - 2);
        host[n - 2] = '\0';
    }
}

// Reads endpoint n of a group type into info. Unlike grp_read, a wrong checksum is returned at
// once, without retries, and any non-zero reload refreshes the several-disk copy.
int32_t
ep_read(bool v3, uint16_t type, uint16_t n, dcr_ep_info* info, int32_t reload)
{
    uint8_t* b = body(v3);
    if (b == nullptr || info == nullptr) {
        return kErrArg;
    }
    int64_t off = dcr_dll_calc_start_offset(type, n);
    // A negative offset marks a type and number without a slot. Both tests come before the slot
    // pointer is formed, so no address outside the image is used.
    if (off < 0 || n >= DCR_MAX_EPS) {
        return kErrNoEp;
    }
    uint8_t* slot = b + off;
    lock(v3);
    if (!v3) {
        dcr_load_from_disk(slot, (uint64_t)off, DCR_EP_SIZE);
    } else if (reload != 0) {
        dcr3_load_from_disk(slot, (uint64_t)off, DCR_EP_SIZE, 2);
    }
    uint32_t stored = dcr_ep_get_ep_checksum(slot);
    // The two systems sum different lengths of an endpoint block. Using the other system's length
    // would make good blocks fail.
    uint32_t sum = dcr_checksum(slot, v3 ? DCR_EP3_CHECK_LEN : DCR_REC_CHECK_LEN);
    if (stored != 0 && stored != sum) {
        unlock(v3);
        return -13217;
    }
    // The header version comes from the image and decides whether the stored netmask can be used.
    dcr_ep_info_decode(slot, type, dcr_ctl_hdr_get_ver(b), info);
    unlock(v3);
    // info belongs to the caller, so this edit needs no lock, and the image keeps the bracketed
    // form.
    strip_brackets(info->host);
    return 0;
}

// Returns the first group of the type that lists ep, or kNone. Groups that cannot be read are
// passed over, but each one first costs the full retry time of grp_read.
uint16_t
find_group(bool v3, uint16_t type, uint16_t ep)
{
    dcr_grp_info gi;
    for (uint16_t g = 0; g < n_group(v3); g++) {
        if (grp_read(v3, g, &gi, 0) != 0 || gi.grp_type != type) {
            continue;
        }
        for (uint8_t i = 0; i < gi.n_ep; i++) {
            if (gi.ep_arr[i] == ep) {
                return g;
            }
        }
    }
    return kNone;
}

// Finds the group through endpoint 0, then tries the numbers 0 to n_ep - 1 directly rather than
// the entries of ep_arr. Only that one group is searched. After a miss, info may hold the last
// endpoint that was read.
int32_t
ep_by_name(bool v3, uint16_t type, const char* name, dcr_ep_info* info)
{
    uint16_t g = find_group(v3, type, 0);
    dcr_grp_info gi;
    if (g == kNone || name == nullptr || grp_read(v3, g, &gi, 0) != 0) {
        return kErrNoEp;
    }
    for (uint16_t n = 0; n < gi.n_ep; n++) {
        if (ep_read(v3, type, n, info, 0) == 0 && strcasecmp(info->name, name) == 0) {
            return 0;
        }
    }
    return kErrNoEp;
}

// With a name and the DB type, searches the endpoints of every DB group for that name. For other
// types, or without a name, the first group of the type is the answer, and ep_type and ep_seqno
// are left as they were. grp_seq is kNone after any failure.
int32_t
seq_by_type(bool v3, uint16_t type, const char* name, uint16_t* ep_type, uint16_t* ep_seqno,
            uint16_t* grp_seq)
{
    if (grp_seq != nullptr) {
        *grp_seq = kNone;
    }
    dcr_grp_info gi;
    dcr_ep_info ep;
    for (uint16_t g = 0; g < n_group(v3); g++) {
        if (grp_read(v3, g, &gi, 0) != 0 || gi.grp_type != type) {
            continue;
        }
        if (type != DCR_GRP_TYPE_DB || name == nullptr) {
            if (grp_seq != nullptr) {
                *grp_seq = g;
            }
            return 0;
        }
        for (uint8_t i = 0; i < gi.n_ep; i++) {
            int32_t rc = ep_read(v3, type, gi.ep_arr[i], &ep, 0);
            // An unreadable endpoint ends the whole search with its own error, so the caller can
            // tell it from a name that does not exist.
            if (rc < 0) {
                return rc;
            }
            if (strcasecmp(ep.name, name) == 0) {
                if (ep_type != nullptr) {
                    *ep_type = ep.grp_type;
                }
                if (ep_seqno != nullptr) {
                    *ep_seqno = ep.ep_seqno;
                }
                if (grp_seq != nullptr) {
                    *grp_seq = g;
                }
                return 0;
            }
        }
    }
    return kErrNoGroup;
}

// Names compare without regard to case. A null name gives the same error as an unknown one, and
// grp_seq is written only on success.
int32_t
seq_by_name(bool v3, const char* name, uint16_t* grp_seq)
{
    dcr_grp_info gi;
    for (uint16_t g = 0; name != nullptr && g < n_group(v3); g++) {
        if (grp_read(v3, g, &gi, 0) == 0 && strcasecmp(gi.name, name) == 0) {
            if (grp_seq != nullptr) {
                *grp_seq = g;
            }
            return 0;
        }
    }
    return -13211;
}

// Both output arrays must hold DCR_MAX_EPS bytes, since they are copied whole whatever the count.
// n_err must not be null and is 0 when the read fails.
int32_t
read_err_list(bool v3, uint16_t g, uint8_t* n_err, uint8_t* errs, uint8_t* pos_map)
{
    *n_err = 0;
    dcr_grp_info gi;
    int32_t rc = grp_read(v3, g, &gi, 0);
    if (rc < 0) {
        return rc;
    }
    *n_err = gi.err_n_ep;
    // With no failed endpoint errs is left untouched, so callers must go by n_err and not by the
    // array's content.
    if (gi.err_n_ep > 0 && errs != nullptr) {
        memcpy(errs, gi.err_ep_arr, DCR_MAX_EPS);
    }
    if (pos_map != nullptr) {
        memcpy(pos_map, gi.pos_map, DCR_MAX_EPS);
    }
    return 0;
}

// Healthy endpoints are those in ep_arr that are missing from the error list, kept in ep_arr
// order. With endpoints 0, 1, 2, 3 and 1 in the list, oks starts 0, 2, 3 and n_ok is 3. Every
// output except n_ok may be null.
int32_t
read_ok_list(bool v3, uint16_t g, uint8_t* n_ep, uint8_t* n_ok, uint8_t* oks, uint8_t* ep_arr,
             uint8_t* pos_map, int32_t reload)
{
    if (n_ep != nullptr) {
        *n_ep = 0;
    }
    *n_ok = 0;
    dcr_grp_info gi;
    int32_t rc = grp_read(v3, g, &gi, reload);
    if (rc < 0) {
        return rc;
    }
    if (n_ep != nullptr) {
        *n_ep = gi.n_ep;
    }
    uint8_t k = 0;
    for (uint8_t i = 0; i < gi.n_ep; i++) {
        bool failed = false;
        for (uint8_t j = 0; j < gi.err_n_ep; j++) {
            failed = failed || gi.err_ep_arr[j] == gi.ep_arr[i];
        }
        if (!failed && oks != nullptr) {
            oks[k] = gi.ep_arr[i];
        }
        // k advances even when oks is null, so a caller can ask for the count alone.
        k = (uint8_t)(k + (failed ? 0 : 1));
    }
    *n_ok = k;
    if (ep_arr != nullptr) {
        memcpy(ep_arr, gi.ep_arr, DCR_MAX_EPS);
    }
    if (pos_map != nullptr) {
        memcpy(pos_map, gi.pos_map, DCR_MAX_EPS);
    }
    return 0;
}

// Builds the group block anew from info, in the image, and writes it to disk. pos_map is not
// stored; decoding derives it from ep_arr. Whatever info holds replaces the old block, so callers
// that change one field must start from a fresh read.
int32_t
set_grp(bool v3, uint16_t g, dcr_grp_info* info)
{
    uint8_t* b = body(v3);
    if (b == nullptr || info == nullptr) {
        return kErrArg;
    }
    if (g >= n_group(v3)) {
        return kErrNoGroup;
    }
    uint32_t off = DCR_GRP_OFF(g);
    uint8_t* slot = b + off;
    lock(v3);
    // Clearing first keeps bytes of the old block, such as the tail of a longer name, from
    // surviving into the new one.
    memset(slot, 0, DCR_GRP_SIZE);
    dcr_grp_set_group_type(slot, info->grp_type);
    dcr_grp_set_n_ep(slot, info->n_ep);
    dcr_grp_set_err_n_ep(slot, info->err_n_ep);
    dcr_grp_set_disk_check_err_count(slot, info->check_err_cnt);
    // The local copy guarantees a terminator even if info->name fills all DCR_NAME_LEN bytes.
    char name[DCR_NAME_LEN + 1];
    memcpy(name, info->name, DCR_NAME_LEN);
    name[DCR_NAME_LEN] = '\0';
    dcr_grp_set_grp_name(slot, name);
    dcr_grp_set_ep_arr(slot, info->ep_arr);
    dcr_grp_set_err_ep_arr(slot, info->err_ep_arr);
    if (v3) {
        // The new stamp is one above the one that was read, so 7 becomes 8. It is raised in the
        // caller's struct too, which then matches the block.
        info->timestamp++;
        dcr3_grp_set_timestamp(slot, info->timestamp);
    }
    // The checksum is taken after the other fields are set, because readers recompute it over the
    // finished block.
    dcr_grp_set_checksum(slot, dcr_checksum(slot, DCR_REC_CHECK_LEN));
    int32_t rc = v3 ? dcr3_flush_to_disk(off, DCR_GRP_SIZE) : dcr_flush_to_disk(off, DCR_GRP_SIZE);
    unlock(v3);
    return rc;
}

// append and remove act on one endpoint; clear empties the list and ignores the position.
enum class Change { append, remove, clear };

/* A version-3 change starts from the copies on disk, not from the image, so what
 * another node changed in this group is kept. */
int32_t
change_err(bool v3, uint16_t g, uint8_t pos, Change what)
{
    std::lock_guard<std::mutex> hold(g_change);
    dcr_grp_info gi;
    int32_t rc = grp_read(v3, g, &gi, 1);
    if (rc < 0) {
        return rc;
    }
    // Clearing writes the block even when the list is already empty, and fills the array with
    // 0xFF, the mark for no endpoint.
    if (what == Change::clear) {
        gi.err_n_ep = 0;
        memset(gi.err_ep_arr, 0xFF, DCR_MAX_EPS);
        return set_grp(v3, g, &gi);
    }
    // pos is a place in ep_arr, not an endpoint number. The error list stores the endpoint number
    // found at that place.
    if (pos >= gi.n_ep) {
        return kErrNoEp;
    }
    uint8_t e = gi.ep_arr[pos];
    int at = -1;
    for (int i = 0; i < gi.err_n_ep && at < 0; i++) {
        if (gi.err_ep_arr[i] == e) {
            at = i;
        }
    }
    if (what == Change::append) {
        // An endpoint already listed counts as success without a disk write, so repeated reports
        // leave no duplicates and do not raise the timestamp.
        if (at >= 0 || gi.err_n_ep >= DCR_MAX_EPS) {
            return 0;
        }
        gi.err_ep_arr[gi.err_n_ep++] = e;
        return set_grp(v3, g, &gi);
    }
    if (at < 0) {
        return 0;
    }
    // Removing index 1 from 3, 5, 7 moves one byte and gives 3, 7 with a count of 2. The old last
    // byte stays behind the count, where the list walks do not look.
    memmove(gi.err_ep_arr + at, gi.err_ep_arr + at + 1, (size_t)(gi.err_n_ep - at - 1));
    gi.err_n_ep--;
    return set_grp(v3, g, &gi);
}

// Groups that cannot be read are left out, so the result can be lower than the number of groups in
// the header.
uint16_t
count_groups(bool v3, uint16_t type)
{
    uint16_t n = 0;
    dcr_grp_info gi;
    for (uint16_t g = 0; g < n_group(v3); g++) {
        if (grp_read(v3, g, &gi, 0) == 0 && gi.grp_type == type) {
            n++;
        }
    }
    return n;
}

// Takes the counter from the image as it stands, without a disk read or a checksum test. A result
// of 0 can also mean a closed registry or an unknown group.
uint32_t
disk_err_cnt(bool v3, uint16_t g)
{
    uint8_t* b = body(v3);
    if (b == nullptr || g >= n_group(v3)) {
        return 0;
    }
    lock(v3);
    uint32_t n = dcr_grp_get_disk_check_err_count(b + DCR_GRP_OFF(g));
    unlock(v3);
    return n;
}

// Returns 0xFF when the low 8 bits of idx lie past the table, the same mark pos_map holds for an
// endpoint outside the group.
uint8_t
pick(uint16_t idx, const uint8_t* arr)
{
    uint8_t i = (uint8_t)idx;
    return i < DCR_MAX_EPS ? arr[i] : 0xFF;
}

}  // namespace

extern "C" {

// Works on the block alone, with no lock or checksum test of its own; grp_read does both around
// it. The timestamp stays 0 here and is filled in by the several-disk path.
void
dcr_grp_info_decode(const uint8_t* blk, uint16_t g, dcr_grp_info* info)
{
    memset(info, 0, sizeof(*info));
    info->grp_seq = g;
    info->grp_type = dcr_grp_get_group_type(blk);
    /* Counts past the arrays are a damaged block: the arrays bound every walk. */
    uint8_t n = dcr_grp_get_n_ep(blk);
    info->n_ep = n <= DCR_MAX_EPS ? n : DCR_MAX_EPS;
    uint8_t ne = dcr_grp_get_err_n_ep(blk);
    info->err_n_ep = ne <= DCR_MAX_EPS ? ne : DCR_MAX_EPS;
    info->check_err_cnt = dcr_grp_get_disk_check_err_count(blk);
    dcr_grp_get_grp_name(blk, info->name);
    dcr_grp_get_ep_arr(blk, info->ep_arr);
    dcr_grp_get_err_ep_arr(blk, info->err_ep_arr);
    // pos_map is the inverse of ep_arr: with ep_arr starting 2, 0, pos_map[2] is 0 and pos_map[0]
    // is 1, and the rest stay 0xFF. Endpoint numbers too large for the table are skipped.
    memset(info->pos_map, 0xFF, DCR_MAX_EPS);
    for (uint8_t i = 0; i < info->n_ep; i++) {
        if (info->ep_arr[i] < DCR_MAX_EPS) {
            info->pos_map[info->ep_arr[i]] = i;
        }
    }
}

// The group type is not read from the block: the caller supplies it, as it was used to find the
// slot.
void
dcr_ep_info_decode(const uint8_t* blk, uint16_t grp_type, uint16_t hdr_ver, dcr_ep_info* info)
{
    memset(info, 0, sizeof(*info));
    info->grp_type = grp_type;
    info->ep_seqno = dcr_ep_get_ep_seqno(blk);
    info->port = dcr_ep_get_ep_lsnr_port(blk);
    info->check_port = dcr_ep_get_ep_check_port(blk);
    info->shm_key = dcr_ep_get_ep_shm_key(blk);
    info->shm_size = dcr_ep_get_ep_shm_size(blk);
    dcr_ep_get_ep_name(blk, info->name);
    dcr_ep_get_ep_hostname(blk, info->host);
    dcr_ep_get_asm_load_path(blk, info->asm_path);
    dcr_ep_get_dcr_bak_path(blk, info->bak_path);
    dcr_ep_get_ep_vip(blk, info->vip);
    dcr_ep_get_ep_vip_netmask(blk, info->netmask);
    // A netmask has meaning only beside a virtual address. With an address, the default replaces
    // an empty mask and also whatever the field holds under a header older than
    // DCR_HDR_VER_NETMASK.
    if (info->vip[0] == '\0') {
        info->netmask[0] = '\0';
    } else if (info->netmask[0] == '\0' || hdr_ver < DCR_HDR_VER_NETMASK) {
        strcpy(info->netmask, DCR_DEFAULT_NETMASK);
    }
}

int32_t
dcr_dll_get_grp_info(uint16_t g, dcr_grp_info* info)
{
    return grp_read(false, g, info, 0);
}

// The one-disk path has no use for reload because it reads the disk on every call.
int32_t
dcr3_dll_get_grp_info_ex(uint16_t g, dcr_grp_info* info, int32_t reload)
{
    return v3_on() ? grp_read(true, g, info, reload) : dcr_dll_get_grp_info(g, info);
}

int32_t
dcr3_dll_get_grp_info(uint16_t g, dcr_grp_info* info)
{
    return dcr3_dll_get_grp_info_ex(g, info, 0);
}

int32_t
dcr_dll_set_grp_info(uint16_t g, dcr_grp_info* info)
{
    return set_grp(false, g, info);
}

int32_t
dcr3_dll_set_grp_info(uint16_t g, dcr_grp_info* info)
{
    return set_grp(v3_on(), g, info);
}

int32_t
dcr_dll_get_ep_info_by_type(uint16_t grp_type, uint16_t ep_seqno, dcr_ep_info* info)
{
    return ep_read(false, grp_type, ep_seqno, info, 0);
}

int32_t
dcr3_dll_get_ep_info_by_type_ex(uint16_t grp_type, uint16_t ep_seqno, dcr_ep_info* info,
                                int32_t reload)
{
    return ep_read(v3_on(), grp_type, ep_seqno, info, reload);
}

int32_t
dcr3_dll_get_ep_info_by_type(uint16_t grp_type, uint16_t ep_seqno, dcr_ep_info* info)
{
    return dcr3_dll_get_ep_info_by_type_ex(grp_type, ep_seqno, info, 0);
}

int32_t
dcr_dll_get_ep_info_by_name(uint16_t grp_type, const char* name, dcr_ep_info* info)
{
    return ep_by_name(false, grp_type, name, info);
}

int32_t
dcr3_dll_get_ep_info_by_name(uint16_t grp_type, const char* name, dcr_ep_info* info)
{
    return ep_by_name(v3_on(), grp_type, name, info);
}

uint16_t
dcr_dll_find_group_seqno(uint16_t grp_type, uint16_t ep_seqno)
{
    return find_group(false, grp_type, ep_seqno);
}

uint16_t
dcr3_dll_find_group_seqno(uint16_t grp_type, uint16_t ep_seqno)
{
    return find_group(v3_on(), grp_type, ep_seqno);
}

int32_t
dcr_dll_get_group_seq_by_type(uint16_t grp_type, const char* name, uint16_t* ep_type,
                              uint16_t* ep_seqno, uint16_t* grp_seq)
{
    return seq_by_type(false, grp_type, name, ep_type, ep_seqno, grp_seq);
}

int32_t
dcr3_dll_get_group_seq_by_type(uint16_t grp_type, const char* name, uint16_t* ep_type,
                               uint16_t* ep_seqno, uint16_t* grp_seq)
{
    return seq_by_type(v3_on(), grp_type, name, ep_type, ep_seqno, grp_seq);
}

int32_t
dcr_dll_get_group_seq_by_name(const char* name, uint16_t* grp_seq)
{
    return seq_by_name(false, name, grp_seq);
}

int32_t
dcr3_dll_get_group_seq_by_name(const char* name, uint16_t* grp_seq)
{
    return seq_by_name(v3_on(), name, grp_seq);
}

int32_t
dcr_dll_group_get_err_ep_arr(uint16_t g, uint8_t* n_err, uint8_t* err_arr, uint8_t* pos_map)
{
    return read_err_list(false, g, n_err, err_arr, pos_map);
}

int32_t
dcr3_dll_group_get_err_ep_arr(uint16_t g, uint8_t* n_err, uint8_t* err_arr, uint8_t* pos_map)
{
    return read_err_list(v3_on(), g, n_err, err_arr, pos_map);
}

int32_t
dcr_dll_group_get_ok_ep_arr_ex(uint16_t g, uint8_t* n_ep, uint8_t* n_ok, uint8_t* ok_arr,
                               uint8_t* ep_arr, uint8_t* pos_map)
{
    return read_ok_list(false, g, n_ep, n_ok, ok_arr, ep_arr, pos_map, 0);
}

int32_t
dcr3_dll_group_get_ok_ep_arr_ex(uint16_t g, uint8_t* n_ep, uint8_t* n_ok, uint8_t* ok_arr,
                                uint8_t* ep_arr, uint8_t* pos_map, int32_t reload)
{
    return read_ok_list(v3_on(), g, n_ep, n_ok, ok_arr, ep_arr, pos_map, reload);
}

int32_t
dcr_dll_group_get_ok_ep_arr(uint16_t g, uint8_t* n_ok, uint8_t* ok_arr, uint8_t* pos_map)
{
    return read_ok_list(false, g, nullptr, n_ok, ok_arr, nullptr, pos_map, 0);
}

int32_t
dcr3_dll_group_get_ok_ep_arr(uint16_t g, uint8_t* n_ok, uint8_t* ok_arr, uint8_t* pos_map)
{
    return read_ok_list(v3_on(), g, nullptr, n_ok, ok_arr, nullptr, pos_map, 0);
}

int32_t
dcr_dll_group_append_err_ep(uint16_t g, uint8_t pos)
{
    return change_err(false, g, pos, Change::append);
}

int32_t
dcr3_dll_group_append_err_ep(uint16_t g, uint8_t pos)
{
    return change_err(v3_on(), g, pos, Change::append);
}

int32_t
dcr_dll_group_remove_err_ep(uint16_t g, uint8_t pos)
{
    return change_err(false, g, pos, Change::remove);
}

int32_t
dcr3_dll_group_remove_err_ep(uint16_t g, uint8_t pos)
{
    return change_err(v3_on(), g, pos, Change::remove);
}

int32_t
dcr_dll_group_err_ep_clear(uint16_t g)
{
    return change_err(false, g, 0, Change::clear);
}

int32_t
dcr3_dll_group_err_ep_clear(uint16_t g)
{
    return change_err(v3_on(), g, 0, Change::clear);
}

uint16_t
dcr_dll_get_n_group(uint16_t grp_type)
{
    return count_groups(false, grp_type);
}

uint16_t
dcr3_dll_get_n_group(uint16_t grp_type)
{
    return count_groups(v3_on(), grp_type);
}

// Gives the newest header version this code handles, not the one on the disk, which
// dcr_dll_get_hdr_info reports.
uint16_t
dcr_dll_get_version(void)
{
    return DCR_HDR_VER_CUR;
}

uint16_t
dcr3_dll_get_version(void)
{
    return DCR_HDR_VER_CUR;
}

uint32_t
dcr_dll_get_disk_err_cnt(uint16_t g)
{
    return disk_err_cnt(false, g);
}

uint32_t
dcr3_dll_get_disk_err_cnt(uint16_t g)
{
    return disk_err_cnt(v3_on(), g);
}

// The table decides the direction of the lookup: pos_map turns an endpoint number into its place
// in the group, and ep_arr turns a place into an endpoint number.
uint8_t
dcr_dll_get_dcr_seqno_by_ep_seqno(uint16_t idx, const uint8_t* arr)
{
    return pick(idx, arr);
}

uint8_t
dcr_dll_get_ep_seqno_by_dcr_seqno(uint16_t idx, const uint8_t* arr)
{
    return pick(idx, arr);
}

uint8_t
dcr3_dll_get_ep_seqno_by_dcr_seqno(uint16_t idx, const uint8_t* arr)
{
    return pick(idx, arr);
}

}  // extern "C"
