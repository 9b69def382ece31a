/* Raft and learner membership of the archive model, the raft settings of this
 * instance and the data-centre settings, as the host's raft service changes them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "arch_cfg_priv.h"
#include "cfg_fam_priv.h"
#include "xq/cfg_arch.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

// Changes the RAFT and LEARNER records in the arch_cfg_sys list and the raft fields of this
// instance held beside it. A new member is validated before it is linked, a learner becomes a raft
// member by a change of type in place, and removal unlinks a record and then frees it, all under
// Lock. Functions that also write the archive file do so after the Lock scope has closed, while
// text output through render happens inside it. 0xFFFF marks an id that is not set.
constexpr uint16_t kNoId = 0xFFFF;
// In arch_cfg_update_raft_center_info this value leaves a 32-bit field as it is;
// arch_cfg_sys_delete_raft_info writes it to mark a field as unset.
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr size_t kNameMax = 128;
constexpr size_t kIpMax = 64;
// Callers' id arrays need room for 32 entries: arch_cfg_change_learner_to_raft stops storing
// there, and arch_cfg_get_raft_center_arr uses an id as index only below it.
constexpr uint32_t kMaxIds = 32;

// Holds the archive lock for a scope, so an early return releases it too. Copying is deleted
// because a copy would call arch_cfg_sys_exit a second time.
struct Lock {
    Lock() { arch_cfg_sys_enter(); }
    ~Lock() { arch_cfg_sys_exit(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

bool
same(const char* a, const char* b)
{
    return xq_stricmp(a, b) == 0;
}

bool
is_member(const arch_cfg* r)
{
    return r->type == ARCH_TYPE_RAFT || r->type == ARCH_TYPE_LEARNER;
}

void
render(arch_text* text)
{
    if (text != nullptr) {
        arch_text_free(text);
        arch_cfg_sys_write_to_rec(text);
    }
}

// Atomic because arch_delete_raft_info stores the count before it takes Lock.
void
set_raft_count(uint16_t n)
{
    __atomic_store_n(&arch_cfg_sys.raft_count, n, __ATOMIC_SEQ_CST);
}

/* Removes the first destination of type whose dest is name; the caller locks. */
void
remove_member(const char* name, uint16_t type, const char* who)
{
    for (arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type == type && same(r->dest, name)) {
            elog_report_ex(ELOG_INFO, "%s, delete arch dest[%s]", who, r->dest);
            arch_cfg_list_unlink(&arch_cfg_sys, r);
            os_free(r);
            return;
        }
    }
}

}  // namespace

extern "C" {

// Compares a planned member with this instance first and then with the list records, returning the
// first clash. It takes no lock itself; arch_cfg_add_learner_or_raft calls it with Lock held, so
// that the list cannot change between this check and the append.
int32_t
arch_cfg_validate_raft_info(const char* name, const char* peer, const char* ip, uint16_t port,
                            uint16_t dest_id)
{
    const struct arch_cfg_sys& s = arch_cfg_sys;
    auto same_addr = [&] {
        elog_report_ex(
            ELOG_ERROR,
            "Add learner[%s] failed, has same ARCH_DEST_IP(%s) and ARCH_DEST_PORT(%d) in "
            "xqarch.ini\n",
            peer, ip, port);
        return CFG_FAM_ERR_BAD_VALUE;
    };
    auto same_id = [&] {
        elog_report_ex(ELOG_ERROR,
                       "Add learner[%s] failed, has same ARCH_DEST_ID(%d) in xqarch.ini\n", peer,
                       dest_id);
        return CFG_FAM_ERR_BAD_VALUE;
    };
    if (strlen(peer) > kNameMax) {
        elog_report_ex(ELOG_ERROR, "Add learner failed, arch_dest[%s] is too long.\n", peer);
        return ARCH_ERR_TOO_LONG;
    }
    if (same(peer, arch_cfg_self_name())) {
        elog_report_ex(ELOG_ERROR, "Add learner failed, arch_dest[%s] can not be self instance.\n",
                       peer);
        return ARCH_ERR_SELF;
    }
    if (same(ip, s.xmal_ip) && port == s.xmal_port) {
        return same_addr();
    }
    // arch_cfg_sys_delete_raft_info leaves 65535 in raft_self_id, so after it a new dest_id of
    // 65535 is refused here.
    if (dest_id == s.raft_self_id) {
        return same_id();
    }
    for (const arch_cfg* r = s.first; r != nullptr; r = r->next) {
        // Compared before LOCAL records are skipped, because the section name of a LOCAL
        // destination may not be reused either.
        if (same(r->name, name)) {
            elog_report_ex(ELOG_ERROR,
                           "Add learner[%s] failed, has same subname(%s) in xqarch.ini\n", peer,
                           name);
            return CFG_FAM_ERR_DUP;
        }
        if (r->type == ARCH_TYPE_LOCAL) {
            continue;
        }
        // Raft members can share the list only with LOCAL destinations; a record of another type
        // refuses the new member.
        if (!is_member(r)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (same(r->dest, peer)) {
            elog_report_ex(ELOG_ERROR,
                           "Add learner[%s] failed, has same ARCH_DEST(%s) in xqarch.ini\n", peer,
                           r->dest);
            return ARCH_ERR_DEST_USED;
        }
        if (same(r->dest_ip, ip) && r->dest_port == port) {
            return same_addr();
        }
        if (r->dest_id == dest_id) {
            return same_id();
        }
    }
    return 0;
}

// Builds a member record and links it only after both validations pass. out then points at the
// record inside the list, which still owns it and frees it on removal, so the caller must not free
// it. When the result is negative, out is null and text stays emptied.
int32_t
arch_cfg_add_learner_or_raft(xqenv* env, const char* peer, const char* ip, uint16_t port,
                             uint16_t dest_id, uint16_t center_id, uint32_t district_id,
                             uint32_t center_commit, uint32_t vote_priority, uint16_t type,
                             arch_cfg** out, arch_text* text)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    if (text != nullptr) {
        arch_text_free(text);
    }
    if (peer == nullptr || !utl_is_valid_db_or_ins_name(peer)) {
        elog_st_report(632, 1, peer != nullptr ? peer : "");
        return ARCH_ERR_BAD_DEST;
    }
    arch_cfg* rec = nullptr;
    int32_t rc = 0;
    {
        Lock lock;
        bool learner_self = arch_cfg_sys.raft_learner == 1;
        // The own role takes one of nine places. A raft member may have 8 other raft records and 9
        // learners; for a learner it is 9 and 8.
        uint16_t max_raft = learner_self ? 9 : 8, max_learner = learner_self ? 8 : 9;
        uint16_t n = arch_cfg_get_cnt_by_type(type);
        if (type == ARCH_TYPE_LEARNER && n >= max_learner) {
            elog_report_ex(ELOG_ERROR,
                           "Add learner failed, the number of Learner archive is over %d, please "
                           "check xqarch.ini configuration!",
                           max_learner);
            return -853;
        }
        if (type == ARCH_TYPE_RAFT && n >= max_raft) {
            elog_report_ex(ELOG_ERROR,
                           "Add RAFT failed, the number of raft archive is over %d, please check "
                           "xqarch.ini configuration!",
                           max_raft);
            return -850;
        }
        // Peers whose first 121 characters agree get the same section name, which
        // arch_cfg_validate_raft_info treats as a duplicate.
        char name[ARCH_NAME_SIZE];
        snprintf(name, sizeof name, "ARCHIVE_%.121s", peer);  // what the name field holds
        rc = arch_cfg_validate_raft_info(name, peer, ip != nullptr ? ip : "", port, dest_id);
        if (rc < 0) {
            return rc;
        }
        rec = (arch_cfg*)os_malloc(sizeof(arch_cfg));
        if (rec == nullptr) {
            elog_report_ex(ELOG_ERROR, "Add learner failed, out of memory!");
            return CFG_FAM_ERR_OOM;
        }
        if (ip == nullptr || strlen(ip) > kIpMax) {
            elog_report_ex(ELOG_ERROR, "IP length invalid!");
            os_free(rec);
            return -2158;
        }
        arch_init(rec, name);
        rec->type = type;
        arch_cfg_set_dest(rec, peer);
        snprintf(rec->dest_ip, sizeof rec->dest_ip, "%s", ip);
        rec->dest_port = port;
        rec->dest_id = dest_id;
        rec->center_id = center_id;
        rec->district_id = district_id;
        rec->center_commit = center_commit;
        rec->vote_priority = vote_priority;
        // The record is complete but still private here. It joins the list only on 0, so readers
        // of the list do not meet a destination that failed validation.
        rc = arch_cfg_validate(env, rec, 0, 0);
        if (rc == 0) {
            arch_cfg_list_append(&arch_cfg_sys, rec);
            render(text);
        }
    }
    if (rc < 0) {
        os_free(rec);
        rec = nullptr;
    }
    if (out != nullptr) {
        *out = rec;
    }
    return rc;
}

// names is one block of count slots, each ARCH_INST_NAME_SIZE bytes wide, not an array of
// pointers. Records change as the loop goes, so at an unknown name the call returns -953 with the
// earlier names already converted and text still empty. ids receives only destinations that really
// changed; one that is RAFT already is passed over.
int32_t
arch_cfg_change_learner_to_raft(uint32_t count, const char* names, arch_text* text, uint32_t* n_ids,
                                uint16_t* ids)
{
    if (text != nullptr) {
        arch_text_free(text);
    }
    if (n_ids != nullptr) {
        *n_ids = 0;
    }
    Lock lock;
    for (uint32_t i = 0; i < count; i++) {
        const char* name = names + (size_t)i * ARCH_INST_NAME_SIZE;
        // The role of this instance is kept in the raft_learner flag and not in a list record, so
        // the flag is cleared instead.
        if (same(name, arch_cfg_self_name())) {
            if (__atomic_load_n(&arch_cfg_sys.raft_learner, __ATOMIC_SEQ_CST) == 1) {
                __atomic_store_n(&arch_cfg_sys.raft_learner, 0, __ATOMIC_SEQ_CST);
                elog_report_ex(ELOG_INFO, "arch_cfg_change_learner_to_raft, set raft_learner to "
                                          "FALSE.");
            }
            continue;
        }
        arch_cfg* r = arch_cfg_sys.first;
        while (r != nullptr && !same(r->dest, name)) {
            r = r->next;
        }
        if (r == nullptr) {
            elog_report_ex(ELOG_ERROR,
                           "arch_cfg_change_learner_to_raft, new node[%s] not found in arch cfg "
                           "sys.",
                           name);
            return -953;
        }
        if (r->type == ARCH_TYPE_LEARNER) {
            r->type = ARCH_TYPE_RAFT;
            elog_report_ex(ELOG_INFO,
                           "arch_cfg_change_learner_to_raft, set dest[%s]'s arch_type from LEARNER "
                           "to RAFT.",
                           r->dest);
            // Past 32 ids the type still changes, but the id is no longer stored.
            if (n_ids != nullptr && ids != nullptr && *n_ids < kMaxIds) {
                ids[(*n_ids)++] = r->dest_id;
            }
        }
    }
    render(text);
    return 0;
}

// Keeps the raft members named in the new set and removes the others. With names A, B and C, where
// A is this instance, a RAFT record for D is unlinked and freed, while B and C stay. Names without
// a record are not added.
int32_t
arch_cfg_change_to_new(uint32_t count, const char* names, arch_text* text)
{
    Lock lock;
    arch_cfg* r = arch_cfg_sys.first;
    while (r != nullptr) {
        arch_cfg* next = r->next;
        // Records of other types start as kept, so the name loop is skipped for them.
        bool keep = r->type != ARCH_TYPE_RAFT;
        for (uint32_t i = 0; !keep && i < count; i++) {
            keep = same(r->dest, names + (size_t)i * ARCH_INST_NAME_SIZE);
        }
        if (!keep) {
            elog_report_ex(ELOG_INFO, "arch_cfg_change_to_new, delete arch dest[%s]", r->dest);
            arch_cfg_list_unlink(&arch_cfg_sys, r);
            os_free(r);
        }
        r = next;
    }
    render(text);
    // names includes this instance, so three names give a raft_count of 2. An empty set gives 0
    // and does not wrap.
    set_raft_count((uint16_t)(count > 0 ? count - 1 : 0));
    return 0;
}

// An unknown peer is not an error: nothing is removed, text is written from the unchanged list and
// the result is 0.
int32_t
arch_cfg_delete_learner(const char* peer, uint32_t ignored, arch_text* text)
{
    (void)ignored;
    if (text != nullptr) {
        arch_text_free(text);
    }
    Lock lock;
    remove_member(peer, ARCH_TYPE_LEARNER, "arch_cfg_delete_learner");
    render(text);
    return 0;
}

int32_t
arch_cfg_delete_raft(const char* peer)
{
    Lock lock;
    remove_member(peer, ARCH_TYPE_RAFT, "arch_cfg_delete_raft");
    return 0;
}

// Tells whether name may be used as a member of the given type. type 0 accepts RAFT or LEARNER;
// another value must equal the type of the record. For this instance no record is looked up:
// LEARNER is refused and other types pass.
int32_t
arch_cfg_check_raft_dest_validate(const char* name, uint16_t type)
{
    if (strlen(name) > kNameMax) {
        elog_report_ex(ELOG_ERROR,
                       "arch_cfg_check_raft_dest_validate, check dest[%s] too long, code:%d!", name,
                       -3872);
        return -3872;
    }
    if (same(name, arch_cfg_self_name())) {
        if (type == ARCH_TYPE_LEARNER) {
            elog_report_ex(ELOG_ERROR,
                           "arch_cfg_check_raft_dest_validate, arch[%s]'s type[%s] mismatch, "
                           "code:%d!",
                           name, arch_cfg_get_arch_name_by_type(type), -3874);
            return -3874;
        }
        return 0;
    }
    arch_cfg* r = arch_cfg_find_by_dest_low(name);
    if (r == nullptr) {
        elog_report_ex(ELOG_ERROR,
                       "arch_cfg_check_raft_dest_validate, arch_dest[%s] not exist, code:%d!", name,
                       -953);
        return -953;
    }
    if (type != 0) {
        if (r->type != type) {
            int32_t code = type == ARCH_TYPE_LEARNER ? -3873 : -3874;
            elog_report_ex(ELOG_ERROR,
                           "arch_cfg_check_raft_dest_validate, arch[%s]'s type[%s] mismatch, "
                           "code:%d!",
                           r->name, arch_cfg_get_arch_name_by_type(r->type), code);
            return code;
        }
        return 0;
    }
    if (!is_member(r)) {
        elog_report_ex(ELOG_ERROR,
                       "arch_cfg_check_raft_dest_validate, arch[%s]'s arch_type[%s] is invalid, "
                       "code:%d!",
                       r->name, arch_cfg_get_arch_name_by_type(r->type), -3875);
        return -3875;
    }
    return 0;
}

// Counts the RAFT records again, so this instance is not included, in line with the count - 1 of
// arch_cfg_change_to_new.
void
arch_cfg_set_raft_cnt(void)
{
    Lock lock;
    set_raft_count(arch_cfg_get_cnt_by_type(ARCH_TYPE_RAFT));
}

// Sets a new address for this instance or for one member. An unknown peer leaves everything as it
// is and still gives 0.
int32_t
arch_cfg_update_raft_info(const char* peer, const char* ip, uint16_t port)
{
    if (same(peer, arch_cfg_self_name())) {
        /* The host reads the own address under the archive mutex: take it. */
        Lock lock;
        snprintf(arch_cfg_sys.xmal_ip, sizeof arch_cfg_sys.xmal_ip, "%.64s", ip);
        arch_cfg_sys.xmal_port = port;
        return 0;
    }
    for (arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (is_member(r) && same(r->dest, peer)) {
            // last_change_tick moves only when the address really differs, so repeating a known
            // address does not look like a change.
            if (!same(r->dest_ip, ip) || r->dest_port != port) {
                ini_enter();
                snprintf(r->dest_ip, sizeof r->dest_ip, "%.64s", ip);
                r->dest_port = port;
                r->last_change_tick = (uint32_t)xq_get_tick_count();
                ini_leave();
            }
            break;
        }
    }
    return 0;
}

// Puts the raft fields of this instance back to unset. Intervals get 0, except xmal_hb_interval,
// which gets 0xFFFFFFFF. The destination list and the archive file are left alone.
int32_t
arch_cfg_sys_delete_raft_info(void)
{
    Lock lock;
    set_raft_count(0);
    arch_cfg_sys.raft_hb_interval = 0;
    __atomic_store_n(&arch_cfg_sys.raft_vote_interval, 0, __ATOMIC_SEQ_CST);
    arch_cfg_sys.xmal_hb_interval = kAll;
    arch_cfg_sys.xmal_ip[0] = '\0';
    arch_cfg_sys.xmal_port = 0;
    arch_cfg_sys.raft_self_id = kNoId;
    arch_cfg_sys.raft_pkg_interval = 0;
    arch_cfg_sys.self_center_id = kNoId;
    arch_cfg_sys.self_district_id = kAll;
    arch_cfg_sys.self_vote_priority = kAll;
    arch_cfg_sys.self_center_commit = kAll;
    return 0;
}

// Writes the new settings into the shared model first and validates them there. If validation
// fails, all raft settings are reset; the previous ones are not restored.
int32_t
arch_cfg_sys_update_raft_info(xqenv* env, uint32_t hb, uint32_t vote, uint32_t xmal_hb,
                              const char* xmal_ip, uint16_t xmal_port, uint32_t self_id,
                              uint16_t self_center_id)
{
    int32_t rc;
    {
        Lock lock;
        arch_cfg_sys.raft_hb_interval = hb;
        __atomic_store_n(&arch_cfg_sys.raft_vote_interval, vote, __ATOMIC_SEQ_CST);
        arch_cfg_sys.xmal_hb_interval = xmal_hb;
        snprintf(arch_cfg_sys.xmal_ip, sizeof arch_cfg_sys.xmal_ip, "%.64s",
                 xmal_ip != nullptr ? xmal_ip : "");
        arch_cfg_sys.xmal_port = xmal_port;
        arch_cfg_sys.raft_self_id = self_id;
        arch_cfg_sys.self_center_id = self_center_id;
        rc = arch_cfg_sys_validate(env, 0, 0);
    }
    // Runs after the Lock scope, because arch_cfg_sys_delete_raft_info takes Lock itself.
    if (rc < 0) {
        arch_cfg_sys_delete_raft_info();
    }
    return rc;
}

void
arch_cfg_sys_set_raft_vote_interval(uint32_t value)
{
    Lock lock;
    __atomic_store_n(&arch_cfg_sys.raft_vote_interval, value, __ATOMIC_SEQ_CST);
}

// Removes the whole raft setup: count, member records, own settings, then the file. The file comes
// last so that it is written from the emptied model, and the inner scope ends early because the
// next call takes Lock again.
int32_t
arch_delete_raft_info(void)
{
    set_raft_count(0);
    {
        Lock lock;
        arch_cfg* r = arch_cfg_sys.first;
        while (r != nullptr) {
            arch_cfg* next = r->next;
            if (is_member(r)) {
                arch_cfg_list_unlink(&arch_cfg_sys, r);
                os_free(r);
            }
            r = next;
        }
    }
    arch_cfg_sys_delete_raft_info();
    return arch_cfg_sys_write_to_file();
}

// Gives 65535 for an unknown name. The own id is cut to 16 bits, and after
// arch_cfg_sys_delete_raft_info it is 65535 as well, so both cases look the same to the caller.
uint16_t
arch_cfg_find_dest_id_by_name(const char* name)
{
    if (same(name, arch_cfg_self_name())) {
        return (uint16_t)arch_cfg_sys.raft_self_id;
    }
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (is_member(r) && same(r->dest, name)) {
            return r->dest_id;
        }
    }
    return kNoId;
}

uint16_t
arch_cfg_get_dest_id_by_ip_port(xqenv* env, const char* ip, uint16_t port)
{
    (void)env;
    // Without a RAFT record the search is skipped, so a list with only learners gives 65535 even
    // if an address matches.
    if (ini_get_value2(nullptr, INI_PARA_ARCH_INI) == 0 ||
        arch_cfg_get_cnt_by_type(ARCH_TYPE_RAFT) == 0) {
        return kNoId;
    }
    Lock lock;
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (same(r->dest_ip, ip) && r->dest_port == port) {
            return r->dest_id;
        }
    }
    return kNoId;
}

// Fills ids by raft id: a committed RAFT member with dest_id 3 in centre 7 sets ids[3] = 7. Slots
// of learners and of members that are not committed or have no centre are not written, so the
// caller must fill all 32 entries beforehand.
void
arch_cfg_get_raft_center_arr(uint16_t* ids)
{
    Lock lock;
    const struct arch_cfg_sys& s = arch_cfg_sys;
    if (s.self_center_commit == 1 && s.self_center_id != kNoId && s.raft_self_id < kMaxIds) {
        ids[s.raft_self_id] = s.self_center_id;
    }
    for (const arch_cfg* r = s.first; r != nullptr; r = r->next) {
        if (r->type == ARCH_TYPE_RAFT && r->center_commit == 1 && r->center_id != kNoId &&
            r->dest_id < kMaxIds) {
            ids[r->dest_id] = r->center_id;
        }
    }
}

// Changes only the values that are given: 65535 for center_id or 0xFFFFFFFF for the others leaves
// the field alone. An unknown name returns -968 before the file is written.
int32_t
arch_cfg_update_raft_center_info(xqenv* env, const char* name, uint16_t center_id,
                                 uint32_t district_id, uint32_t center_commit,
                                 uint32_t vote_priority)
{
    (void)env;
    {
        Lock lock;
        struct arch_cfg_sys& s = arch_cfg_sys;
        const char* self = ini_get_str_value(nullptr, INI_PARA_INSTANCE_NAME);
        if (self != nullptr && same(name, self)) {
            if (center_id != kNoId) {
                s.self_center_id = center_id;
            }
            if (district_id != kAll) {
                s.self_district_id = district_id;
            }
            if (center_commit != kAll) {
                s.self_center_commit = center_commit;
            }
            if (vote_priority != kAll) {
                s.self_vote_priority = vote_priority;
            }
        } else {
            arch_cfg* r = s.first;
            while (r != nullptr && !same(r->dest, name)) {
                r = r->next;
            }
            if (r == nullptr) {
                return -968;
            }
            if (center_id != kNoId) {
                r->center_id = center_id;
            }
            if (district_id != kAll) {
                r->district_id = district_id;
            }
            if (center_commit != kAll) {
                r->center_commit = center_commit;
            }
            if (vote_priority != kAll) {
                r->vote_priority = vote_priority;
            }
        }
    }
    arch_cfg_sys_write_to_file();
    return 0;
}

uint16_t
arch_cfg_get_self_center_id(void)
{
    Lock lock;
    return arch_cfg_sys.self_center_id;
}

// Sets the commit flag of a whole data centre, which several members and this instance may share.
// If nobody belongs to center_id, the result is -3936. Sending commit 1 twice for centre 2 changes
// the flags and writes the file the first time; the second call finds them equal and skips the
// write.
int32_t
arch_cfg_update_raft_center_commit(uint32_t ignored, uint16_t center_id, uint32_t commit)
{
    (void)ignored;
    bool found = false, changed = false;
    {
        Lock lock;
        struct arch_cfg_sys& s = arch_cfg_sys;
        if (s.self_center_id == center_id) {
            found = true;
            if (s.self_center_commit != commit) {
                s.self_center_commit = commit;
                changed = true;
            }
        }
        for (arch_cfg* r = s.first; r != nullptr; r = r->next) {
            if (is_member(r) && r->center_id == center_id) {
                found = true;
                if (r->center_commit != commit) {
                    r->center_commit = commit;
                    changed = true;
                }
            }
        }
    }
    if (!found) {
        return -3936;
    }
    if (changed) {
        arch_cfg_sys_write_to_file();
    }
    return 0;
}

}  // extern "C"
