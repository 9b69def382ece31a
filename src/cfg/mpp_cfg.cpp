/* MPP sites: the process-wide record, loading, the reader callbacks of
 * "xqmpp.ini" (file kind 3), validation against the mail sites, arrangement,
 * lookups and the cluster state. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cfg_fam_priv.h"
#include "mpp_cfg_priv.h"
#include "xq/cfg.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

// Keeps one record of the cluster's sites for the whole process and answers questions about it.
// mpp_cfg_sys_init clears the record, fills it from the control file, checks it and moves each
// site to the slot equal to its sequence number; text sections arrive through mpp_cfg_create and
// then mpp_cfg_add_value. Direct access by sequence number depends on that arrangement, while
// pos_arr keeps the order in which the sites were loaded. The reader callbacks hold
// mpp_cfg_sys_spin; the find functions take no lock themselves, so code that holds it can call
// them.
struct mpp_cfg_sys mpp_cfg_sys;
// Static, so that a process that never created it (the start-up does not) can
// still lock it; the record's clearing never reaches it.
os_mutex2 mpp_cfg_sys_spin = {PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP, 0, -51};

// Indexed by the cluster state; only state 0 holds a 1. The checks test for a state below 6 before
// indexing, so a longer map needs a wider test there as well.
const uint8_t mpp_cfg_login_map[6] = {1, 0, 0, 0, 0, 0};
const uint8_t mpp_cfg_hash_opt_map[6] = {1, 0, 0, 0, 0, 0};

static_assert(sizeof(struct mpp_cfg_sys) == MPP_SYS_SIZE, "the start-up clears MPP_SYS_SIZE bytes");

void
mpp_cfg_sys_mutex_create(void)
{
    os_mutex2_create(&mpp_cfg_sys_spin);
    os_mutex2_set_level(&mpp_cfg_sys_spin, -51);
}

void
mpp_cfg_sys_mutex_free(void)
{
    os_mutex2_free(&mpp_cfg_sys_spin);
    // Back to the static state, so that a later lock still works.
    mpp_cfg_sys_spin = os_mutex2{PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP, 0, -51};
}

void
mpp_cfg_sys_enter(void)
{
    os_mutex2_enter(&mpp_cfg_sys_spin);
}

void
mpp_cfg_sys_exit(void)
{
    os_mutex2_exit(&mpp_cfg_sys_spin);
}

void
mpp_cfg_sys_reset(struct mpp_cfg_sys* s, uint16_t load_mode)
{
    memset(s, 0, sizeof *s);
    // Zero is a valid sequence number, so the free entries must be marked after the memset;
    // otherwise each empty slot would pass for site 0.
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        s->site_arr[i].seqno = MPP_SEQNO_NONE;
        s->pos_arr[i] = MPP_SEQNO_NONE;
        s->err_arr[i] = MPP_SEQNO_NONE;
    }
    s->load_mode = load_mode;
}

// Returns 0 with ctl_flag set, or a negative code with ctl_flag cleared. The record is cleared
// before the file is looked for, so a failed load does not bring the previous configuration back.
int32_t
mpp_cfg_sys_init(const char* path, int32_t self_flag, int32_t load_mode)
{
    mpp_cfg_sys_reset(&mpp_cfg_sys, (uint16_t)load_mode);
    char file[MPP_PATH_SIZE];
    if (path != nullptr) {
        xq_strncpy(file, path, MPP_PATH_SIZE - 1);
    } else {
        mpp_cfg_get_ctl_path(file);
    }
    if (os_file_is_exist(file) != 1) {
        return mpp_cfg_sys_destroy(MPP_ERR_NO_CTL);
    }
    int32_t rc = mpp_cfg_read_from_ctl(file, self_flag);
    if (rc < 0) {
        return mpp_cfg_sys_destroy(rc);
    }
    // Mode 2 stops after reading: mal stays null and the sites stay in file order, so a slot index
    // need not equal the sequence number found there.
    if (load_mode != 2) {
        rc = mpp_cfg_sys_validate();
        if (rc >= 0) {
            rc = mpp_cfg_sys_adjust();
        }
    }
    if (rc < 0) {
        return mpp_cfg_sys_destroy(rc);
    }
    mpp_cfg_sys.ctl_flag = 1;
    return 0;
}

uint32_t
mpp_cfg_has_mppctl(void)
{
    return mpp_cfg_sys.ctl_flag;
}

// Clears only the flag and hands value back, so that a caller can fail in one statement. Site data
// read so far stays in the record.
int32_t
mpp_cfg_sys_destroy(int32_t value)
{
    mpp_cfg_sys.ctl_flag = 0;
    return value;
}

void
mpp_cfg_init(mpp_cfg* site, const char* name)
{
    memset(site, 0, sizeof *site);
    xq_strncpy(site->service_name, name != nullptr ? name : "", MPP_NAME_SIZE - 1);
    site->seqno = MPP_SEQNO_NONE;
    site->err_flag = 0;
}

// Empties the slots alone: n_site, pos_arr, self and the hash maps keep their values.
void
mpp_cfg_sys_clear(void)
{
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        mpp_cfg_init(&mpp_cfg_sys.site_arr[i], "");
    }
}

struct mpp_cfg_sys*
mpp_cfg_sys_get(void)
{
    return &mpp_cfg_sys;
}

int32_t
mpp_cfg_is_self_name(const char* inst_name)
{
    const char* own = ini_get_str_value(nullptr, INI_PARA_INSTANCE_NAME);
    return own != nullptr && inst_name != nullptr && xq_stricmp(own, inst_name) == 0;
}

/* ---------------------------------------------------------------- reader callbacks */

namespace {

// Releases the lock on each return path. Copying is deleted because a copy would unlock a second
// time.
struct spin_guard {
    spin_guard() { mpp_cfg_sys_enter(); }
    ~spin_guard() { mpp_cfg_sys_exit(); }
    spin_guard(const spin_guard&) = delete;
    spin_guard& operator=(const spin_guard&) = delete;
};

}  // namespace

// Starts a section: takes the next free slot, counts it and hands its address back through cur.
// mpp_cfg_add_value files the position of the current site under n_site - 1, so the values of a
// section must arrive before the next section is created.
int32_t
mpp_cfg_create(xqenv* env, const char* name, void** cur, const char* path)
{
    static const char fn[] = "mpp_cfg_create";
    if (path == nullptr) {
        path = "";
    }
    // The longest accepted name leaves room for the terminator. An empty name is refused, as free
    // slots carry empty names and the duplicate search would match one of them.
    if (name == nullptr || name[0] == '\0' || strlen(name) > MPP_NAME_SIZE - 1) {
        cfg_fam_report(CFG_FAM_TO_STDERR | CFG_FAM_TO_ELOG, nullptr, "[subname] is invalid in %s\n",
                       path);
        xqerr_stk_push(env, CFG_FAM_ERR_BAD_OPTION, fn, XQ_SRC_TAG);
        return CFG_FAM_ERR_BAD_OPTION;
    }
    spin_guard guard;
    struct mpp_cfg_sys* s = &mpp_cfg_sys;
    int32_t max_sites = ini_get_value2(env, INI_PARA_MAX_EP_SITES);
    // A parameter of zero or less sets no extra limit; with 4, a section is refused once n_site
    // has reached 4.
    if (s->n_site >= MPP_MAX_SITES || (max_sites > 0 && s->n_site >= max_sites)) {
        xqerr_stk_push(env, MPP_ERR_TOO_MANY, fn, XQ_SRC_TAG);
        return MPP_ERR_TOO_MANY;
    }
    if (mpp_cfg_find_by_service(name) != nullptr) {
        cfg_fam_report(CFG_FAM_TO_STDERR | CFG_FAM_TO_ELOG, nullptr,
                       "subname[%s] is duplicated in %s\n", name, path);
        xqerr_stk_push(env, CFG_FAM_ERR_DUP, fn, XQ_SRC_TAG);
        return CFG_FAM_ERR_DUP;
    }
    mpp_cfg* site = &s->site_arr[s->n_site];
    mpp_cfg_init(site, name);
    s->n_site++;
    if (cur != nullptr) {
        *cur = site;
    }
    return 0;
}

int32_t
mpp_cfg_add_value(void* cur, const char* key, const char* value)
{
    if (value == nullptr || value[0] == '\0' || strlen(value) > MPP_NAME_SIZE - 1) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // The generic reader only hands keys to a section, but a key table row may
    // still arrive without one from another caller.
    mpp_cfg* site = (mpp_cfg*)cur;
    spin_guard guard;
    struct mpp_cfg_sys* s = &mpp_cfg_sys;
    int32_t row = ini_get_other_ini_array_index(key != nullptr ? key : "");
    if (row < 0) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    const ini_other_item* item = ini_get_other_ini_info_by_index((uint32_t)row);
    // Works on a copy because the upper-casing below changes the text in place; the length check
    // above makes it fit.
    char text[MPP_NAME_SIZE];
    memcpy(text, value, strlen(value) + 1);
    if (item->type == 0 && !ini_is_integer(text)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (row == (int32_t)MPP_ROW_SEQ_NO) {
        if (site == nullptr) {
            return CFG_FAM_ERR_INVALID_FILE;
        }
        // Base 10 into 16 bits: the range is the validator's.
        site->seqno = (uint16_t)strtoul(text, nullptr, 10);
        if (s->n_site > 0) {
            s->pos_arr[s->n_site - 1] = site->seqno;
        }
        return 0;
    }
    if (row == (int32_t)MPP_ROW_INST_NAME) {
        if (site == nullptr) {
            return CFG_FAM_ERR_INVALID_FILE;
        }
        // Skips the site itself, so a section may repeat its own instance name, while a name held
        // by another site fails.
        for (uint16_t i = 0; i < s->n_site; i++) {
            const mpp_cfg* o = &s->site_arr[i];
            if (o != site && xq_stricmp(o->mpp_inst_name, text) == 0) {
                return MPP_ERR_SAME_INST;
            }
        }
        xq_strupr(text);
        memcpy(site->mpp_inst_name, text, MPP_NAME_SIZE);
        if (mpp_cfg_is_self_name(text)) {
            s->self = site;
        }
        return 0;
    }
    return CFG_FAM_ERR_BAD_KEY;
}

/* ---------------------------------------------------------------- validation */

int32_t
mpp_cfg_sys_validate(void)
{
    // Checks the loaded sites and links each one to its mail entry in mal. Success guarantees
    // distinct sequence numbers below MPP_MAX_SITES, which mpp_cfg_sys_adjust needs in order to
    // finish.
    struct mpp_cfg_sys* s = &mpp_cfg_sys;
    if (s->n_site == 0) {
        return MPP_ERR_NO_SITE;
    }
    if (s->n_site > MPP_MAX_SITES) {
        return MPP_ERR_BAD_SEQNO;
    }
    bool used[MPP_MAX_SITES] = {};
    for (uint16_t i = 0; i < s->n_site; i++) {
        mpp_cfg* site = &s->site_arr[i];
        // Has to precede the use of used[], which this number indexes.
        if (site->seqno >= MPP_MAX_SITES) {
            return MPP_ERR_BAD_SEQNO;
        }
        if (site->mpp_inst_name[0] == '\0') {
            return MPP_ERR_BAD_INST;
        }
        site->mal = mal_cfg_get_by_inst_name(site->mpp_inst_name);
        if (site->mal == nullptr) {
            aq_fprintf_inner(stderr, "mpp instance name(%s) not found in mal cfg\n",
                             site->mpp_inst_name);
            return MPP_ERR_BAD_INST;
        }
        if (used[site->seqno]) {
            return MPP_ERR_SAME_SEQNO;
        }
        used[site->seqno] = true;
        for (uint16_t j = (uint16_t)(i + 1); j < s->n_site; j++) {
            if (xq_stricmp(s->site_arr[j].mpp_inst_name, site->mpp_inst_name) == 0) {
                aq_fprintf_inner(stderr, "same mpp instance name %s\n", site->mpp_inst_name);
                return MPP_ERR_SAME_SEQNO;
            }
        }
    }
    // Each map entry must name a loaded site. With only sites 0 and 1 loaded, an entry of 2 fails
    // even if it is below MPP_MAX_SITES.
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++) {
        uint16_t e = s->hash_map[k];
        if (e >= MPP_MAX_SITES || !used[e]) {
            return MPP_ERR_BAD_MAP;
        }
    }
    return 0;
}

// Swaps the contents of two slots. self is an address, so it is switched to the other slot to go
// on naming the same site: with self at slot 0, a swap of 0 and 2 leaves it at slot 2.
static void
mpp_swap_slots(struct mpp_cfg_sys* s, uint32_t a, uint32_t b)
{
    if (a == b) {
        return;
    }
    mpp_cfg t = s->site_arr[a];
    s->site_arr[a] = s->site_arr[b];
    s->site_arr[b] = t;
    if (s->self == &s->site_arr[a]) {
        s->self = &s->site_arr[b];
    } else if (s->self == &s->site_arr[b]) {
        s->self = &s->site_arr[a];
    }
}

int32_t
mpp_cfg_sys_adjust(void)
{
    struct mpp_cfg_sys* s = &mpp_cfg_sys;
    if (s->self != nullptr && s->self->seqno < MPP_MAX_SITES) {
        mpp_swap_slots(s, (uint32_t)(s->self - s->site_arr), s->self->seqno);
    }
    // Each swap puts a site where it belongs, and slot a is then tried again with what it
    // received. Numbers 2, 0, 1 become 1, 0, 2 and then 0, 1, 2. Two sites with the same number
    // would swap forever, hence the validation beforehand. pos_arr is left alone and still gives
    // the file order.
    for (uint32_t a = 0; a < MPP_MAX_SITES; a++) {
        for (;;) {
            uint16_t b = s->site_arr[a].seqno;
            if (b == a || b >= MPP_MAX_SITES) {
                break;
            }
            mpp_swap_slots(s, a, b);
        }
    }
    return 0;
}

/* ---------------------------------------------------------------- lookups */

mpp_cfg*
mpp_cfg_get_by_ep_seqno(uint16_t seqno)
{
    // The caller must keep seqno below MPP_MAX_SITES. For a number that no site uses, the result
    // is a free slot and not null.
    return &mpp_cfg_sys.site_arr[seqno];
}

mpp_cfg*
mpp_cfg_find_by_service(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // Scans the slots themselves, free ones included, so it also works before the arrangement, as
    // mpp_cfg_create needs. An empty name can match a free slot.
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        if (xq_stricmp(mpp_cfg_sys.site_arr[i].service_name, name) == 0) {
            return &mpp_cfg_sys.site_arr[i];
        }
    }
    return nullptr;
}

mpp_cfg*
mpp_cfg_find_by_inst_name_ex2(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        if (xq_stricmp(mpp_cfg_sys.site_arr[i].mpp_inst_name, name) == 0) {
            return &mpp_cfg_sys.site_arr[i];
        }
    }
    return nullptr;
}

// Walks the sites in load order and uses each stored number as a slot index, so its result is
// right only once mpp_cfg_sys_adjust has run. With pos_arr starting 1, 0, slot 1 is tried first.
static mpp_cfg*
mpp_find_pos(struct mpp_cfg_sys* s, const char* name, bool by_service)
{
    if (name == nullptr) {
        return nullptr;
    }
    uint16_t n = s->n_site <= MPP_MAX_SITES ? s->n_site : (uint16_t)MPP_MAX_SITES;
    for (uint16_t i = 0; i < n; i++) {
        uint16_t seq = s->pos_arr[i];
        if (seq >= MPP_MAX_SITES) {
            continue;
        }
        mpp_cfg* site = &s->site_arr[seq];
        if (xq_stricmp(by_service ? site->service_name : site->mpp_inst_name, name) == 0) {
            return site;
        }
    }
    return nullptr;
}

mpp_cfg*
mpp_cfg_find_by_service_new(const char* name)
{
    return mpp_find_pos(&mpp_cfg_sys, name, true);
}

mpp_cfg*
mpp_cfg_find_by_inst_name(const char* name)
{
    return mpp_find_pos(&mpp_cfg_sys, name, false);
}

mpp_cfg*
mpp_cfg_find_by_inst_name_ex(struct mpp_cfg_sys* sys, const char* name)
{
    return mpp_find_pos(sys != nullptr ? sys : &mpp_cfg_sys, name, false);
}

uint16_t
mpp_cfg_get_self_seqno(void)
{
    const mpp_cfg* self = mpp_cfg_sys.self;
    return self != nullptr ? self->seqno : (uint16_t)MPP_SEQNO_NONE;
}

void
mpp_cfg_sys_set_self(mpp_cfg* site)
{
    mpp_cfg_sys.self = site;
}

// The master is the site loaded first, whatever its number, since the arrangement does not touch
// pos_arr.
uint16_t
mpp_cfg_get_master_seqno(void)
{
    return mpp_cfg_sys.pos_arr[0];
}

// Leaves out the sites on the error list: four sites with one failed give 3.
uint16_t
mpp_cfg_get_n_site(void)
{
    spin_guard guard;
    return (uint16_t)(mpp_cfg_sys.n_site - mpp_cfg_sys.n_err);
}

void
mpp_cfg_set_n_site(uint16_t count)
{
    mpp_cfg_sys.n_site = count;
}

int32_t
mpp_cfg_get_ep_is_ok(uint16_t seqno)
{
    if (seqno >= MPP_MAX_SITES) {
        return 0;
    }
    const mpp_cfg* site = &mpp_cfg_sys.site_arr[seqno];
    // A free slot fails the first test, as it holds MPP_SEQNO_NONE instead of its index; its
    // err_flag alone would let it pass.
    return site->seqno == seqno && site->err_flag == 0;
}

uint16_t
mpp_cfg_get_next_ok_ep(uint16_t seqno)
{
    if (seqno >= MPP_MAX_SITES || mpp_cfg_sys.site_arr[seqno].seqno != seqno) {
        return MPP_SEQNO_NONE;
    }
    // Goes round the slots once and ends on coming back to seqno, so a site is never its own
    // successor. With sites 0, 1 and 2 and 1 failed, 0 yields 2, and 2 wraps past any free slots
    // to 0.
    for (uint32_t k = (seqno + 1u) % MPP_MAX_SITES; k != seqno; k = (k + 1) % MPP_MAX_SITES) {
        if (mpp_cfg_get_ep_is_ok((uint16_t)k)) {
            return (uint16_t)k;
        }
    }
    return MPP_SEQNO_NONE;
}

uint16_t
mpp_cfg_get_mal_seqno(uint16_t seqno)
{
    if (seqno >= MPP_MAX_SITES) {
        return MPP_SEQNO_NONE;
    }
    const mal_cfg* mal = mpp_cfg_sys.site_arr[seqno].mal;
    return mal != nullptr ? mal->seqno : (uint16_t)MPP_SEQNO_NONE;
}

// Mail sites have sequence numbers of their own; the instance name is what joins the two
// numberings.
uint16_t
mpp_cfg_get_ep_seqno_by_mal_site(uint16_t mal_seqno)
{
    const mal_cfg* mal = mal_cfg_get_by_seqno(mal_seqno);
    if (mal == nullptr) {
        return MPP_SEQNO_NONE;
    }
    const mpp_cfg* site = mpp_cfg_find_by_inst_name(mal->mal_inst_name);
    return site != nullptr ? site->seqno : (uint16_t)MPP_SEQNO_NONE;
}

uint16_t
mpp_cfg_get_phy_mal_site(uint16_t site)
{
    // 0xFFFE selects the local mail site; other numbers pass through unchanged.
    return site == 0xFFFE ? mal_cfg_get_self_seqno() : site;
}

static bool
mpp_self_ok(const struct mpp_cfg_sys* s)
{
    return s->self != nullptr && s->self->err_flag == 0;
}

int32_t
mpp_cfg_get_eq_seqno_arr(uint16_t cap, uint16_t* count, uint16_t* arr, int32_t ok_only)
{
    const struct mpp_cfg_sys* s = &mpp_cfg_sys;
    if (s->load_mode == 0 && !mpp_self_ok(s)) {
        return MPP_ERR_NOT_MPP;
    }
    uint16_t n = ok_only ? (uint16_t)(s->n_site - s->n_err) : s->n_site;
    *count = n;
    // count is already stored here, so a caller whose array is too small learns the size it needs.
    if (cap < n) {
        return CFG_FAM_ERR_NO_SPACE;
    }
    if (n == 0) {
        aq_fprintf_inner(stderr, "No invalid instance in xqmpp.ctl file!\n");
        return MPP_ERR_NO_VALID;
    }
    uint16_t k = 0;
    for (uint32_t i = 0; i < MPP_MAX_SITES && k < n; i++) {
        const mpp_cfg* site = &s->site_arr[i];
        if (site->seqno == MPP_SEQNO_NONE || (ok_only == 1 && site->err_flag != 0)) {
            continue;
        }
        arr[k++] = site->seqno;
    }
    return 0;
}

int32_t
mpp_cfg_get_mal_site_arr(uint16_t cap, uint16_t* count, uint16_t* arr, uint16_t excl_mal_seqno,
                         int32_t ok_only)
{
    const struct mpp_cfg_sys* s = &mpp_cfg_sys;
    if (!mpp_self_ok(s)) {
        return MPP_ERR_NOT_MPP;
    }
    // One less than the sites counted, for the excluded one: four sites, one of them failed, with
    // ok_only set give 4 - 1 - 1 = 2. This presumes that excl_mal_seqno belongs to a counted site;
    // the loop stores at most n entries in any case.
    int32_t n = ok_only ? s->n_site - s->n_err - 1 : s->n_site - 1;
    if (n < 0) {
        n = 0;
    }
    *count = (uint16_t)n;
    if (cap < n) {
        return CFG_FAM_ERR_NO_SPACE;
    }
    uint16_t k = 0;
    for (uint32_t i = 0; i < MPP_MAX_SITES && k < n; i++) {
        const mpp_cfg* site = &s->site_arr[i];
        if (site->seqno == MPP_SEQNO_NONE || (ok_only && site->err_flag != 0)) {
            continue;
        }
        if (site->mal == nullptr) {
            *count = k;
            return MPP_ERR_NO_MAL;
        }
        if (site->mal->seqno != excl_mal_seqno) {
            arr[k++] = site->mal->seqno;
        }
    }
    return 0;
}

int32_t
mpp_cfg_have_in_one_site(void)
{
    const struct mpp_cfg_sys* s = &mpp_cfg_sys;
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        const mpp_cfg* a = &s->site_arr[i];
        if (a->seqno == MPP_SEQNO_NONE || a->mal == nullptr) {
            continue;
        }
        // Starting at i + 1 compares each pair once and never a site with itself.
        for (uint32_t j = i + 1; j < MPP_MAX_SITES; j++) {
            const mpp_cfg* b = &s->site_arr[j];
            if (b->seqno != MPP_SEQNO_NONE && b->mal != nullptr &&
                xq_stricmp(a->mal->mal_host, b->mal->mal_host) == 0) {
                return 1;
            }
        }
    }
    return 0;
}

int32_t
mpp_cfg_chk_svr(const char* host, uint16_t port)
{
    if (host == nullptr) {
        return 0;
    }
    const struct mpp_cfg_sys* s = &mpp_cfg_sys;
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        const mpp_cfg* site = &s->site_arr[i];
        if (site->seqno == MPP_SEQNO_NONE) {
            continue;
        }
        // With a port, host and port must both match, either the mail address or the instance
        // address. With port 0, host is taken as an instance or service name instead.
        if (port != 0) {
            const mal_cfg* m = site->mal;
            if (m != nullptr &&
                ((xq_stricmp(m->mal_host, host) == 0 && m->mal_port == port) ||
                 (xq_stricmp(m->mal_inst_host, host) == 0 && m->mal_inst_port == port))) {
                return 1;
            }
        } else if (xq_stricmp(site->mpp_inst_name, host) == 0 ||
                   xq_stricmp(site->service_name, host) == 0) {
            return 1;
        }
    }
    return 0;
}

/* ---------------------------------------------------------------- state */

int32_t
mpp_cfg_sys_get_state(uint16_t* state)
{
    spin_guard guard;
    *state = mpp_cfg_sys.state;
    return 0;
}

int32_t
mpp_cfg_sys_set_state(uint16_t state)
{
    spin_guard guard;
    mpp_cfg_sys.state = state;
    return 0;
}

uint8_t
mpp_cfg_sys_get_2pc_flag(void)
{
    spin_guard guard;
    return mpp_cfg_sys.twopc_flag;
}

uint8_t
mpp_cfg_sys_get_failover_flag(void)
{
    return mpp_cfg_sys.failover_flag;
}

void
mpp_cfg_sys_set_failover_flag(uint8_t flag)
{
    mpp_cfg_sys.failover_flag = flag;
}

int32_t
mpp_cfg_check_can_login(void)
{
    uint16_t st = mpp_cfg_sys.state;
    // Needs a successful load as well as a permitted state: state 0 passes, state 1 does not. The
    // st < 6 test must stay in front of the map access.
    if (mpp_cfg_sys.ctl_flag != 0 && st < 6 && mpp_cfg_login_map[st] == 1) {
        return 0;
    }
    return MPP_ERR_NO_LOGIN;
}

int32_t
mpp_cfg_check_can_ddl(void)
{
    return mpp_cfg_sys.state == MPP_STATE_CORRUPT ? MPP_ERR_NO_DDL : 0;
}

// Answers 1 for yes, unlike the login and DDL checks, where 0 means allowed.
int32_t
mpp_cfg_check_can_hash_opt(void)
{
    uint16_t st = mpp_cfg_sys.state;
    return st < 6 && mpp_cfg_hash_opt_map[st] == 1 ? 1 : 0;
}

const char*
mpp_cfg_get_status_name(uint16_t state)
{
    switch (state) {
    case MPP_STATE_OK:
        return "OK";
    case MPP_STATE_ERROR:
        return "ERROR";
    case MPP_STATE_RECOVERY:
        return "RECOVERY";
    case MPP_STATE_CORRUPT:
        return "CORRUPT";
    default:
        return "UNKNOWN";
    }
}

}  // extern "C"
