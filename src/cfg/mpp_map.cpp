/* MPP hash maps: lookups through them, the rules by which EPs join, leave and
 * fail, the error-EP list, and sites added and removed at run time. Every loop
 * order here is part of the cluster's contract: all nodes compute the same map. */
#include <stdio.h>
#include <string.h>

#include "cfg_fam_priv.h"
#include "mpp_cfg_priv.h"
#include "xq/err.h"
#include "xq/utl.h"

extern "C" {

namespace {

// Holds the MPP record's lock for the life of a block, so that early returns release it too. A
// copy would call mpp_cfg_sys_exit a second time for one enter, hence the deleted copy operations.
struct spin_guard {
    spin_guard() { mpp_cfg_sys_enter(); }
    ~spin_guard() { mpp_cfg_sys_exit(); }
    spin_guard(const spin_guard&) = delete;
    spin_guard& operator=(const spin_guard&) = delete;
};

/* The EPs left: pos_arr order, err_flag 0. Returns their number. */
static uint32_t
gather_left(const struct mpp_cfg_sys* s, uint16_t* left)
{
    uint32_t k = 0;
    uint16_t n = s->n_site <= MPP_MAX_SITES ? s->n_site : (uint16_t)MPP_MAX_SITES;
    for (uint16_t i = 0; i < n; i++) {
        uint16_t seq = s->pos_arr[i];
        // The range test comes first because seq indexes site_arr. The order kept here decides
        // which EP takes which freed map entry.
        if (seq < MPP_MAX_SITES && s->site_arr[seq].err_flag == 0) {
            left[k++] = seq;
        }
    }
    return k;
}

static void
set_err_flag(struct mpp_cfg_sys* s, uint16_t seqno, uint32_t flag)
{
    if (seqno < MPP_MAX_SITES) {
        s->site_arr[seqno].err_flag = flag;
    }
}

}  // namespace

/* ---------------------------------------------------------------- lookups */

uint16_t
mpp_cfg_get_ep_seqno_by_hash_fold(uint32_t fold, int32_t old_flag)
{
    const uint16_t* map = old_flag != 0 ? mpp_cfg_sys.old_map : mpp_cfg_sys.hash_map;
    // The entry names a record, and that record's own sequence number is the answer. An entry out
    // of range gives MPP_SEQNO_NONE instead of a read past site_arr.
    uint16_t slot = map[fold % MPP_MAP_SIZE];
    return slot < MPP_MAX_SITES ? mpp_cfg_sys.site_arr[slot].seqno : (uint16_t)MPP_SEQNO_NONE;
}

// Goes from fold to map entry to site to mail record, with MPP_SEQNO_NONE where the entry is out
// of range or the site has no mail record. The last call then reduces the results by modulus.
void
mpp_cfg_get_mal_site_arr_by_hash_map(uint32_t modulus, uint32_t count, const uint32_t* folds,
                                     uint16_t* out, int32_t old_flag)
{
    const uint16_t* map = old_flag != 0 ? mpp_cfg_sys.old_map : mpp_cfg_sys.hash_map;
    const mpp_cfg* sites = mpp_cfg_sys.site_arr;
    // After arrangement a site lies at the slot of its sequence number, so the
    // entry's slot is the EP's.
    auto mal_of = [sites](uint16_t slot) -> uint16_t {
        const mal_cfg* mal = slot < MPP_MAX_SITES ? sites[slot].mal : nullptr;
        return mal != nullptr ? mal->seqno : (uint16_t)MPP_SEQNO_NONE;
    };
    // The table costs MPP_MAX_SITES reads whatever the batch size, so it is built only from four
    // times that many folds on.
    if (count < 4 * MPP_MAX_SITES) {
        for (uint32_t i = 0; i < count; i++) {
            out[i] = mal_of(map[folds[i] % MPP_MAP_SIZE]);
        }
    } else {
        // A large batch reads each slot's mail site once, into a table that stays
        // in the cache beside the map.
        uint16_t by_slot[MPP_MAX_SITES + 1];
        for (uint32_t k = 0; k < MPP_MAX_SITES; k++) {
            by_slot[k] = mal_of((uint16_t)k);
        }
        by_slot[MPP_MAX_SITES] = MPP_SEQNO_NONE;
        for (uint32_t i = 0; i < count; i++) {
            uint16_t slot = map[folds[i] % MPP_MAP_SIZE];
            out[i] = by_slot[slot < MPP_MAX_SITES ? slot : MPP_MAX_SITES];
        }
    }
    mpp_cfg_adjust_mal_site_arr_if_necessary(modulus, count, out);
}

// With modulus 4, site 7 becomes 3. Modulus 0 leaves the array as it is, which also keeps the loop
// from dividing by zero. MPP_SEQNO_NONE is reduced like any other value.
void
mpp_cfg_adjust_mal_site_arr_if_necessary(uint32_t modulus, uint32_t count, uint16_t* arr)
{
    if (modulus == 0) {
        return;
    }
    if (modulus == 1) {
        memset(arr, 0, count * sizeof *arr);
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        arr[i] = (uint16_t)(arr[i] % modulus);
    }
}

int32_t
mpp_cfg_hashmap_is_same(void)
{
    return memcmp(mpp_cfg_sys.hash_map, mpp_cfg_sys.old_map, sizeof mpp_cfg_sys.hash_map) == 0;
}

/* ---------------------------------------------------------------- map builders */

int32_t
mpp_cfg_hash_map_init(uint32_t n, const uint16_t* seqnos, uint32_t count, uint16_t* work,
                      uint16_t* target)
{
    for (uint32_t i = 0; i < count; i++) {
        // The EPs are dealt out in turn: 0, 1 and 2 over seven entries give 0 1 2 0 1 2 0. With n
        // 0 the list is copied as it stands and must itself hold count entries.
        work[i] = seqnos[n != 0 ? i % n : i];
    }
    memcpy(target, work, count * sizeof *target);
    return 0;
}

int32_t
mpp_cfg_hashmap_add_one_site(uint16_t seqno, uint32_t n_old, uint16_t* map)
{
    return mpp_cfg_hashmap_add_multi_sites(1, &seqno, n_old, map);
}

// Gives the new EPs the last n_new places of each run of n_old + n_new entries and leaves the
// others alone. With map 0 1 0 1 0 1, n_old 2 and new EP 2, the runs are three long, entries 2 and
// 5 change and the result is 0 1 2 1 0 2.
int32_t
mpp_cfg_hashmap_add_multi_sites(uint32_t n_new, const uint16_t* seqnos, uint32_t n_old,
                                uint16_t* map)
{
    uint32_t period = n_old + n_new;
    // With no EPs at all period would be 0 and the outer loop would never advance.
    if (n_new == 0) {
        return 0;
    }
    for (uint32_t start = 0; start < MPP_MAP_SIZE; start += period) {
        for (uint32_t i = 0; i < n_new; i++) {
            uint32_t e = start + n_old + i;
            if (e >= MPP_MAP_SIZE) {
                return 0;
            }
            map[e] = seqnos[i];
        }
    }
    return 0;
}

int32_t
mpp_cfg_hashmap_delete_one_site_low(uint16_t seqno, uint32_t n_left, const uint16_t* left,
                                    uint16_t* map)
{
    return mpp_cfg_hashmap_delete_multi_sites_low(1, &seqno, n_left, left, map);
}

// Hands the entries of the deleted EPs to those left, in turn. Map 0 1 2 0 1 2 without 1, left 0
// and 2, becomes 0 0 2 0 2 2. Entries of other EPs do not move. left must not hold a deleted EP,
// or entries would go back to it.
int32_t
mpp_cfg_hashmap_delete_multi_sites_low(uint32_t n_del, const uint16_t* del, uint32_t n_left,
                                       const uint16_t* left, uint16_t* map)
{
    // k % n_left would divide by zero; the map stays unchanged.
    if (n_left == 0) {
        return 0;
    }
    uint32_t k = 0;
    for (uint32_t e = 0; e < MPP_MAP_SIZE; e++) {
        for (uint32_t d = 0; d < n_del; d++) {
            if (map[e] == del[d]) {
                map[e] = left[k % n_left];
                k++;
                break;
            }
        }
    }
    return 0;
}

// The EP must already be out of pos_arr or carry an err_flag, since gather_left would otherwise
// count it among the EPs left. Null sys means the process-wide record.
int32_t
mpp_cfg_hashmap_delete_one_site(struct mpp_cfg_sys* sys, uint16_t seqno)
{
    struct mpp_cfg_sys* s = sys != nullptr ? sys : &mpp_cfg_sys;
    uint16_t left[MPP_MAX_SITES];
    uint32_t n_left = gather_left(s, left);
    return mpp_cfg_hashmap_delete_one_site_low(seqno, n_left, left, s->hash_map);
}

// Rebuilds hash_map from old_map with the listed error EPs removed in one pass, so the result does
// not depend on the order in which they stand in err_arr.
int32_t
mpp_cfg_hashmap_delete_err_sites(struct mpp_cfg_sys* sys)
{
    struct mpp_cfg_sys* s = sys != nullptr ? sys : &mpp_cfg_sys;
    if (s->n_err == 0) {
        memcpy(s->hash_map, s->old_map, sizeof s->hash_map);
        return 0;
    }
    uint16_t left[MPP_MAX_SITES];
    uint32_t n_left = gather_left(s, left);
    memcpy(s->hash_map, s->old_map, sizeof s->hash_map);
    uint32_t n_err = s->n_err <= MPP_MAX_SITES ? s->n_err : MPP_MAX_SITES;
    return mpp_cfg_hashmap_delete_multi_sites_low(n_err, s->err_arr, n_left, left, s->hash_map);
}

// Lets the error EPs count as alive again, then fails them one by one in err_arr order. The result
// can differ from mpp_cfg_hashmap_delete_err_sites: with old map 0 1 2 3 repeated and EPs 1 and 2
// failing, entry 2 goes to EP 0 here and to EP 3 there.
int32_t
mpp_cfg_recv_fast_hashmap_ex(void)
{
    struct mpp_cfg_sys* s = &mpp_cfg_sys;
    uint32_t n_err = s->n_err <= MPP_MAX_SITES ? s->n_err : MPP_MAX_SITES;
    for (uint32_t i = 0; i < n_err; i++) {
        set_err_flag(s, s->err_arr[i], 0);
    }
    memcpy(s->hash_map, s->old_map, sizeof s->hash_map);
    uint16_t left[MPP_MAX_SITES];
    for (uint32_t i = 0; i < n_err; i++) {
        uint16_t e = s->err_arr[i];
        set_err_flag(s, e, 1);
        // The error EPs not handled yet still count as left.
        uint32_t n_left = gather_left(s, left);
        mpp_cfg_hashmap_delete_one_site_low(e, n_left, left, s->hash_map);
    }
    for (uint32_t i = 0; i < n_err; i++) {
        set_err_flag(s, s->err_arr[i], 1);
    }
    return 0;
}

void
mpp_cfg_sync_hashmap_old_hashmap(void)
{
    memcpy(mpp_cfg_sys.old_map, mpp_cfg_sys.hash_map, sizeof mpp_cfg_sys.old_map);
}

void
mpp_cfg_recv_hashmap_old_hashmap(struct mpp_cfg_sys* sys)
{
    struct mpp_cfg_sys* s = sys != nullptr ? sys : &mpp_cfg_sys;
    memcpy(s->hash_map, s->old_map, sizeof s->hash_map);
}

/* ---------------------------------------------------------------- error EPs */

int32_t
mpp_cfg_add_err_site(struct mpp_cfg_sys* sys, uint16_t seqno)
{
    struct mpp_cfg_sys* s = sys != nullptr ? sys : &mpp_cfg_sys;
    for (uint16_t i = 0; i < s->n_err && i < MPP_MAX_SITES; i++) {
        if (s->err_arr[i] == seqno) {
            return -1;
        }
    }
    if (s->n_err >= MPP_MAX_SITES) {
        return -1;
    }
    s->err_arr[s->n_err++] = seqno;
    set_err_flag(s, seqno, 1);
    return 0;
}

// Moves the last entry into the gap: 3 5 7 without 3 becomes 7 5. The flag is cleared and 0
// returned even when the EP was not listed; the map stays as it was.
int32_t
mpp_cfg_remove_err_site(uint16_t seqno)
{
    struct mpp_cfg_sys* s = &mpp_cfg_sys;
    for (uint16_t i = 0; i < s->n_err && i < MPP_MAX_SITES; i++) {
        if (s->err_arr[i] == seqno) {
            s->err_arr[i] = s->err_arr[s->n_err - 1];
            s->err_arr[s->n_err - 1] = MPP_SEQNO_NONE;
            s->n_err--;
            break;
        }
    }
    set_err_flag(s, seqno, 0);
    return 0;
}

int32_t
mpp_cfg_del_err_site(uint16_t seqno)
{
    {
        spin_guard guard;
        struct mpp_cfg_sys* s = &mpp_cfg_sys;
        for (uint16_t i = 0; i < s->n_err && i < MPP_MAX_SITES; i++) {
            if (s->err_arr[i] == seqno) {
                return 0;
            }
        }
        aq_fprintf_inner(stdout, "delete inst :%d\n", (int)seqno);
        // The error flag has to be set before the map is changed: gather_left goes by it.
        mpp_cfg_add_err_site(s, seqno);
        mpp_cfg_hashmap_delete_one_site(s, seqno);
    }
    return mpp_ctl_flush_to_file(nullptr);
}

/* ---------------------------------------------------------------- run-time changes */

static bool
mpp_name_ok(const char* name)
{
    return name != nullptr && name[0] != '\0' && strlen(name) <= MPP_NAME_SIZE - 1;
}

int32_t
mpp_cfg_sys_add(const char* service_name, const char* inst_name, const char* dir, uint16_t* slot)
{
    if (!mpp_name_ok(service_name) || !mpp_name_ok(inst_name)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    mal_cfg_sys_enter();
    mal_cfg* mal = mal_cfg_sys_find_inst(nullptr, inst_name);
    mal_cfg_sys_exit();
    if (mal == nullptr) {
        return MPP_ERR_NO_MAL_INST;
    }
    if (slot != nullptr) {
        *slot = MPP_SEQNO_NONE;
    }
    spin_guard guard;
    struct mpp_cfg_sys* s = &mpp_cfg_sys;
    if (s->n_site >= MPP_MAX_SITES) {
        return MPP_ERR_TOO_MANY;
    }
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        if (s->site_arr[i].seqno != MPP_SEQNO_NONE &&
            xq_stricmp(s->site_arr[i].service_name, service_name) == 0) {
            return MPP_ERR_SAME_SERVICE;
        }
    }
    if (mpp_cfg_find_by_inst_name(inst_name) != nullptr) {
        return MPP_ERR_SAME_INST;
    }
    // The lowest free slot becomes the sequence number, so number and slot agree as the lookups
    // expect.
    uint32_t free_slot = 0;
    while (free_slot < MPP_MAX_SITES && s->site_arr[free_slot].seqno != MPP_SEQNO_NONE) {
        free_slot++;
    }
    if (free_slot == MPP_MAX_SITES) {
        return MPP_ERR_TOO_MANY;
    }
    mpp_cfg* site = &s->site_arr[free_slot];
    mpp_cfg_init(site, service_name);
    xq_strncpy(site->mpp_inst_name, inst_name, MPP_NAME_SIZE - 1);
    xq_strupr(site->mpp_inst_name);
    site->seqno = (uint16_t)free_slot;
    site->mal = mal;
    if (slot != nullptr) {
        *slot = (uint16_t)free_slot;
    }
    // Must run before n_site grows, because the map builder wants the number of EPs before the
    // join. old_map is not changed here.
    mpp_cfg_hashmap_add_one_site((uint16_t)free_slot, s->n_site, s->hash_map);
    s->pos_arr[s->n_site] = (uint16_t)free_slot;
    s->n_site++;
    return mpp_ctl_flush_to_file(dir);
}

int32_t
mpp_cfg_remove_site(const char* inst_name)
{
    {
        spin_guard guard;
        struct mpp_cfg_sys* s = &mpp_cfg_sys;
        mpp_cfg* site = mpp_cfg_find_by_inst_name(inst_name);
        if (site == nullptr || site == s->self) {
            return MPP_ERR_BAD_INST;
        }
        uint16_t seq = site->seqno;
        for (uint16_t i = 0; i < s->n_err && i < MPP_MAX_SITES; i++) {
            if (s->err_arr[i] == seq) {
                s->err_arr[i] = s->err_arr[s->n_err - 1];
                s->err_arr[s->n_err - 1] = MPP_SEQNO_NONE;
                s->n_err--;
                break;
            }
        }
        // The EP must leave pos_arr before the map is changed, or it could be counted among those
        // left. The last position fills the gap: 0 1 2 3 without 1 becomes 0 3 2, and this new
        // order steers later deletions.
        for (uint16_t i = 0; i < s->n_site && i < MPP_MAX_SITES; i++) {
            if (s->pos_arr[i] == seq) {
                s->pos_arr[i] = s->pos_arr[s->n_site - 1];
                s->pos_arr[s->n_site - 1] = MPP_SEQNO_NONE;
                s->n_site--;
                break;
            }
        }
        mpp_cfg_init(site, "");
        site->mal = nullptr;
        mpp_cfg_hashmap_delete_one_site(s, seq);
    }
    return mpp_ctl_flush_to_file(nullptr);
}

}  // extern "C"
