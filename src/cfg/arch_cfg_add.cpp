/* Adding and dropping archive destinations at run time: the limits and exclusions
 * of each type, generated names, the check of the new record, and the rewrite of
 * "xqarch.ini". */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "arch_cfg_priv.h"
#include "cfg_fam_priv.h"
#include "xq/cfg_arch.h"
#include "xq/cfg_timer.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xq/utl.h"

// Adds and drops records on the shared list arch_cfg_sys. An add takes the mutex through
// arch_guard, tests the limits and type exclusions, generates a name, has arch_cfg_validate check
// the record, then links it and rewrites the file. Local and remote adds build the record from
// their arguments, while the other adds go through arch_add_prepared, which links a heap copy of
// the caller's record. A drop unlinks and frees the record before the rewrite. The cfg_changing
// word of the same list marks changes for single nodes or the whole cluster, under the same mutex.
#define ARCH_ERR_NO_LOCAL_PATH (-808)
#define ARCH_ERR_NO_LOCAL (-811)
#define ARCH_ERR_MANY_LOCAL (-812)
#define ARCH_ERR_MANY_ASYNC (-813)
#define ARCH_ERR_MANY_REALTIME (-814)
#define ARCH_ERR_NO_TIMER (-823)
#define ARCH_ERR_MANY_TIMELY (-845)
#define ARCH_ERR_RT_AND_TIMELY (-846)
#define ARCH_ERR_MANY_REMOTE (-847)
#define ARCH_ERR_SYNC_RAFT (-855)
#define ARCH_ERR_SUBSCRIBE_MIX (-856)
#define ARCH_ERR_SECOND_SUBSCRIBE (-858)
#define ARCH_ERR_SELF (-952)
#define ARCH_ERR_NOT_FOUND (-953)
#define ARCH_ERR_INCOMING_USED (-962)
#define ARCH_ERR_MANY_SYNC (-977)
#define ARCH_ERR_STANDBY_SYNC (-807)

namespace {

// Holds the archive mutex for the life of the object, so each early return in the functions below
// releases it. Copying is deleted because a second object would release the mutex twice.
struct arch_guard {
    arch_guard() { arch_cfg_sys_enter(); }
    ~arch_guard() { arch_cfg_sys_exit(); }
    arch_guard(const arch_guard&) = delete;
    arch_guard& operator=(const arch_guard&) = delete;
};

uint16_t
cnt(uint16_t type)
{
    return arch_cfg_get_cnt_by_type(type);
}

// The caller must fill the memory, by arch_init or a full memcpy, before anything reads it, and
// must free it with os_free if it never reaches the list.
arch_cfg*
new_record(xqenv* env)
{
    (void)env;
    return (arch_cfg*)os_malloc(sizeof(arch_cfg));
}

}  // namespace

extern "C" {

// Builds the next name of a type from the largest number in use plus one. For a type called T with
// ARCHIVE_T3 and ARCHIVE_T7 in the list, out becomes ARCHIVE_T8 and the result is 1, the count of
// digits and not of the whole name. For ARCH_TYPE_NONE or a type without a name it returns 0 and
// leaves out untouched. The caller keeps the mutex until the record is linked, or two adds could
// get the same name.
uint32_t
arch_cfg_get_name(uint16_t type, char* out)
{
    const char* tname = arch_cfg_get_arch_name_by_type(type);
    if (type == ARCH_TYPE_NONE || tname == nullptr) {
        return 0;
    }
    const std::string prefix = std::string("ARCHIVE_") + tname;
    unsigned long long largest = 0;
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        const char* at = strstr(r->name, prefix.c_str());
        if (at == nullptr) {
            continue;
        }
        const char* digits = at + prefix.size();
        // A digit must follow the prefix directly, so a name with other text at that place does
        // not count.
        if (!isdigit((unsigned char)*digits)) {
            continue;
        }
        unsigned long long n = strtoull(digits, nullptr, 10);
        // Numbers of UINT32_MAX and above are passed over, which also covers the saturated result
        // strtoull gives on overflow. One huge number in a name therefore cannot push the sequence
        // up.
        if (n > largest && n < UINT32_MAX) {
            largest = n;
        }
    }
    char num[24];
    int len = snprintf(num, sizeof num, "%llu", largest + 1);
    snprintf(out, ARCH_NAME_SIZE, "%s%s", prefix.c_str(), num);
    return (uint32_t)len;
}

void
arch_cfg_set_dest(arch_cfg* rec, const char* text)
{
    xq_strncpy(rec->dest, text, ARCH_PATH_SIZE - 1);
}

// Last step of an add. The list owns rec from here on, so the caller must not free it even when
// the returned code is negative.
static int32_t
arch_append_and_write(arch_cfg* rec, arch_cfg** out)
{
    arch_cfg_list_append(&arch_cfg_sys, rec);
    if (out != nullptr) {
        *out = rec;
    }
    // When only the rewrite fails the destination stays in force.
    return arch_cfg_sys_write_to_file();
}

/* Steps 2-5 of adding from a prepared record; the caller holds the mutex. */
static int32_t
arch_add_prepared(xqenv* env, arch_cfg* rec, arch_cfg** out)
{
    char name[ARCH_NAME_SIZE];
    arch_cfg_get_name(rec->type, name);
    xq_strncpy(rec->name, name, ARCH_NAME_SIZE - 2);
    // rec still belongs to the caller, so a failed check returns without freeing it. The check can
    // also write defaults such as wait_apply into rec, which the copy below then carries.
    int32_t rc = arch_cfg_validate(env, rec, 1, 1);
    if (rc < 0) {
        return rc;
    }
    // The list needs a heap record of its own, because arch_cfg_drop_low frees what it unlinks.
    arch_cfg* copy = new_record(env);
    if (copy == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    memcpy(copy, rec, sizeof *copy);
    // dest follows the instance list: one instance puts its name there, two or more leave it
    // empty, and none keeps the dest as given. A subscription is exempt because its dest is the
    // user and server text.
    if (copy->type != ARCH_TYPE_SUBSCRIBE) {
        if (copy->inst_count == 1) {
            xq_strncpy(copy->dest, copy->inst_names[0], ARCH_PATH_SIZE - 1);
        } else if (copy->inst_count >= 2) {
            copy->dest[0] = '\0';
        }
    }
    return arch_append_and_write(copy, out);
}

int32_t
arch_cfg_add_local(xqenv* env, arch_cfg** out, const char* dir, uint32_t space_limit,
                   uint32_t file_size, uint16_t hang_flag, uint32_t flush_buf_size)
{
    arch_guard g;
    *out = nullptr;
    int32_t rc = arch_cfg_check_dest_validate(&arch_cfg_sys, dir, ARCH_TYPE_LOCAL);
    if (rc < 0) {
        return rc;
    }
    // This test may create the directory, which then stays even if a later step refuses the
    // destination.
    if (!arch_cfg_check_local_path_validate(dir, 1)) {
        return ARCH_ERR_NO_LOCAL_PATH;
    }
    // The count is taken before the new record is linked, so the eighth destination gets in and
    // the ninth is refused. The other adds count the same way.
    if (cnt(ARCH_TYPE_LOCAL) >= 8) {
        return ARCH_ERR_MANY_LOCAL;
    }
    arch_cfg* r = new_record(env);
    if (r == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    char name[ARCH_NAME_SIZE];
    arch_cfg_get_name(ARCH_TYPE_LOCAL, name);
    arch_init(r, name);
    r->type = ARCH_TYPE_LOCAL;
    arch_cfg_set_dest(r, dir);
    r->space_limit = space_limit;
    r->file_size = file_size;
    r->hang_flag = hang_flag;
    r->flush_buf_size = flush_buf_size;
    rc = arch_cfg_validate(env, r, 1, 1);
    if (rc < 0) {
        // The record is not linked yet, so this function still owns it.
        os_free(r);
        return rc;
    }
    // With the new record still unlinked, a count of zero means it will be the first local
    // destination. A hang flag other than 1 is then reported but accepted.
    if (cnt(ARCH_TYPE_LOCAL) == 0 && r->hang_flag != 1) {
        elog_st_report(140, 2, r->name, (int)r->hang_flag);
    }
    return arch_append_and_write(r, out);
}

// The record keeps the incoming directory in dest and the upper-cased peer name in timer_or_inst,
// where arch_cfg_validate looks for it.
int32_t
arch_cfg_add_remote(xqenv* env, arch_cfg** out, const char* incoming, const char* peer,
                    uint32_t space_limit, uint32_t file_size, uint32_t unused,
                    uint32_t flush_buf_size)
{
    (void)unused;
    arch_guard g;
    *out = nullptr;
    if (cnt(ARCH_TYPE_LOCAL) == 0) {
        return ARCH_ERR_NO_LOCAL;
    }
    if (cnt(ARCH_TYPE_REMOTE) >= 7) {
        return ARCH_ERR_MANY_REMOTE;
    }
    if (cnt(ARCH_TYPE_SUBSCRIBE) != 0) {
        return ARCH_ERR_SUBSCRIBE_MIX;
    }
    // The caller's text is left as given: the record takes an upper-cased copy.
    char inst[ARCH_PATH_SIZE];
    xq_strncpy(inst, peer, ARCH_PATH_SIZE - 1);
    for (char* p = inst; *p != '\0'; p++) {
        *p = (char)toupper((unsigned char)*p);
    }
    // The tests on the peer name run before the directory test below, so a refused peer leaves no
    // new directory behind.
    if (xq_stricmp(inst, arch_cfg_self_name()) == 0) {
        aq_fprintf_inner(stderr, "archive_dest can not be self instance!\n");
        return ARCH_ERR_SELF;
    }
    int32_t rc = arch_cfg_check_dest_validate(&arch_cfg_sys, inst, ARCH_TYPE_REMOTE);
    if (rc < 0) {
        return rc;
    }
    // Both types keep a directory in dest, so this one comparison stops a new destination from
    // sharing a directory with an existing one.
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if ((r->type == ARCH_TYPE_LOCAL || r->type == ARCH_TYPE_REMOTE) &&
            xq_stricmp(r->dest, incoming) == 0) {
            return ARCH_ERR_INCOMING_USED;
        }
    }
    if (!arch_cfg_check_local_path_validate(incoming, 1)) {
        return ARCH_ERR_NO_LOCAL_PATH;
    }
    arch_cfg* r = new_record(env);
    if (r == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    char name[ARCH_NAME_SIZE];
    arch_cfg_get_name(ARCH_TYPE_REMOTE, name);
    arch_init(r, name);
    r->type = ARCH_TYPE_REMOTE;
    arch_cfg_set_dest(r, incoming);
    xq_strncpy(r->timer_or_inst, inst, ARCH_PATH_SIZE - 1);
    r->space_limit = space_limit;
    r->file_size = file_size;
    // There is no argument for the hang flag, so it is fixed here, and arch_cfg_validate leaves it
    // out of the range test for this type.
    r->hang_flag = 1;
    r->flush_buf_size = flush_buf_size;
    rc = arch_cfg_validate(env, r, 1, 1);
    if (rc < 0) {
        os_free(r);
        return rc;
    }
    return arch_append_and_write(r, out);
}

// The tests here count the realtime type, while the name and the check go by rec->type, so the
// caller must have set that to match. rec stays the caller's, and out receives the linked copy.
int32_t
arch_cfg_add_march(xqenv* env, arch_cfg** out, arch_cfg* rec)
{
    arch_guard g;
    *out = nullptr;
    if (cnt(ARCH_TYPE_LOCAL) == 0) {
        return ARCH_ERR_NO_LOCAL;
    }
    if (cnt(ARCH_TYPE_TIMELY) != 0) {
        return ARCH_ERR_RT_AND_TIMELY;
    }
    if (cnt(ARCH_TYPE_SUBSCRIBE) != 0) {
        return ARCH_ERR_SUBSCRIBE_MIX;
    }
    if (cnt(ARCH_TYPE_REALTIME) >= 8) {
        return ARCH_ERR_MANY_REALTIME;
    }
    return arch_add_prepared(env, rec, out);
}

int32_t
arch_cfg_add_timely(xqenv* env, arch_cfg** out, arch_cfg* rec)
{
    arch_guard g;
    *out = nullptr;
    if (cnt(ARCH_TYPE_LOCAL) == 0) {
        return ARCH_ERR_NO_LOCAL;
    }
    // The counterpart of the test in arch_cfg_add_march: whichever of the two types is configured
    // first shuts the other out.
    if (cnt(ARCH_TYPE_REALTIME) != 0) {
        return ARCH_ERR_RT_AND_TIMELY;
    }
    if (cnt(ARCH_TYPE_SUBSCRIBE) != 0) {
        return ARCH_ERR_SUBSCRIBE_MIX;
    }
    if (cnt(ARCH_TYPE_TIMELY) >= 8) {
        return ARCH_ERR_MANY_TIMELY;
    }
    return arch_add_prepared(env, rec, out);
}

int32_t
arch_cfg_add_sync(xqenv* env, arch_cfg** out, arch_cfg* rec, int32_t db_mode)
{
    arch_guard g;
    *out = nullptr;
    if (arch_cfg_sys.count != 0 && cnt(ARCH_TYPE_SUBSCRIBE) != 0) {
        return ARCH_ERR_SUBSCRIBE_MIX;
    }
    if (cnt(ARCH_TYPE_RAFT) != 0) {
        return ARCH_ERR_SYNC_RAFT;
    }
    // With db_mode 2 and only local destinations the add fails, while one realtime or timely
    // destination lets it pass. This comes before the test for a local destination, so its code
    // wins when both would fail.
    if (db_mode == 2 && cnt(ARCH_TYPE_REALTIME) == 0 && cnt(ARCH_TYPE_TIMELY) == 0) {
        aq_fprintf_inner(stderr, "Can not configure sync arch on SYNC or ASYNC standby database\n");
        elog_report_ex(ELOG_ERROR,
                       "Can not configure sync arch on SYNC or ASYNC standby database\n");
        return ARCH_ERR_STANDBY_SYNC;
    }
    if (cnt(ARCH_TYPE_LOCAL) == 0) {
        return ARCH_ERR_NO_LOCAL;
    }
    if (cnt(ARCH_TYPE_SYNC) >= 8) {
        return ARCH_ERR_MANY_SYNC;
    }
    return arch_add_prepared(env, rec, out);
}

int32_t
arch_cfg_add_timer(xqenv* env, arch_cfg** out, arch_cfg* rec)
{
    arch_guard g;
    *out = nullptr;
    if (cnt(ARCH_TYPE_LOCAL) == 0) {
        return ARCH_ERR_NO_LOCAL;
    }
    if (cnt(ARCH_TYPE_SUBSCRIBE) != 0) {
        return ARCH_ERR_SUBSCRIBE_MIX;
    }
    // For this type timer_or_inst holds a timer name. The check in arch_cfg_validate looks it up
    // again, but testing here reports a missing timer ahead of the limit of eight.
    if (ntimer_cfg_find_by_name(rec->timer_or_inst) == nullptr) {
        return ARCH_ERR_NO_TIMER;
    }
    if (cnt(ARCH_TYPE_ASYNC) >= 8) {
        return ARCH_ERR_MANY_ASYNC;
    }
    return arch_add_prepared(env, rec, out);
}

int32_t
arch_cfg_add_subscribe(xqenv* env, arch_cfg** out, arch_cfg* rec, const char* target)
{
    arch_guard g;
    if (cnt(ARCH_TYPE_LOCAL) == 0) {
        return ARCH_ERR_NO_LOCAL;
    }
    // A subscription shares the list with local destinations only, so one record of a type named
    // here is enough to refuse it.
    for (uint16_t t : {ARCH_TYPE_REALTIME, ARCH_TYPE_SYNC, ARCH_TYPE_ASYNC, ARCH_TYPE_TIMELY,
                       ARCH_TYPE_REMOTE, ARCH_TYPE_RAFT, ARCH_TYPE_LEARNER}) {
        if (cnt(t) != 0) {
            return ARCH_ERR_SUBSCRIBE_MIX;
        }
    }
    if (cnt(ARCH_TYPE_SUBSCRIBE) != 0) {
        return ARCH_ERR_SECOND_SUBSCRIBE;
    }
    char trimmed[ARCH_PATH_SIZE];
    // The target has to be resolved here, because for a subscription arch_cfg_validate tests only
    // that dest is filled and fits.
    cfg_fam_trim_copy(target, trimmed, sizeof trimmed);
    int32_t rc = arch_cfg_check_subscb_dest(env, trimmed);
    if (rc < 0) {
        return rc;
    }
    arch_cfg_set_dest(rec, trimmed);
    return arch_add_prepared(env, rec, out);
}

int32_t
arch_cfg_drop_low(arch_cfg* rec)
{
    arch_guard g;
    arch_cfg* r = arch_cfg_sys.first;
    // The walk compares addresses and reads only records still in the list, so rec itself is not
    // read before it has been found.
    while (r != nullptr && r != rec) {
        r = r->next;
    }
    if (r == nullptr) {
        return ARCH_ERR_NOT_FOUND;
    }
    arch_cfg_list_unlink(&arch_cfg_sys, r);
    arch_cfg_destroy(r);
    os_free(r);
    // The record is already gone from memory here, so a negative code does not mean that the
    // destination is still in force.
    return arch_cfg_sys_write_to_file();
}

int32_t
arch_cfg_drop(const char* dest)
{
    arch_cfg* r = arch_cfg_find_by_dest(dest, 0);
    if (r == nullptr) {
        return ARCH_ERR_NOT_FOUND;
    }
    // The rewrite's code is the result: a failed rewrite is not reported as done.
    return arch_cfg_drop_low(r);
}

/* Change marks. Node bits and the whole-cluster mark are apart, so that no node
 * number reaches the mark or is lost. */
#define ARCH_CHANGING_ALL (1u << 16)
#define ARCH_CHANGING_NODES 0xFFFFu
#define ARCH_ERR_CHANGING (-517)

// Node 255 stands for the whole cluster and is refused while any change is marked. From 0, node 3
// makes the word 0x10008 and node 5 makes it 0x10028, as single nodes may overlap. A word of
// exactly 0x10000 is a whole-cluster change and refuses them.
int32_t
arch_set_cfg_changing(uint32_t node)
{
    arch_guard g;
    uint32_t& w = arch_cfg_sys.cfg_changing;
    if (node == 255) {
        if (w & ARCH_CHANGING_ALL) {
            elog_report_ex(ELOG_INFO,
                           "arch_set_cfg_changing failed, klt_seqno:%d, arch_cfg_changing:%d",
                           (int)node, (int)w);
            return ARCH_ERR_CHANGING;
        }
        w |= ARCH_CHANGING_ALL;
        return 0;
    }
    if (!(w & ARCH_CHANGING_ALL) || (w & ARCH_CHANGING_NODES) != 0) {
        w |= ARCH_CHANGING_ALL | (1u << (node % 16));
        return 0;
    }
    elog_report_ex(ELOG_INFO, "arch_set_cfg_changing failed, klt_seqno:%d, arch_cfg_changing:%d",
                   (int)node, (int)w);
    return ARCH_ERR_CHANGING;
}

// Node 255 clears everything. Another node clears its own bit, and the whole-cluster mark stays
// while other bits remain: 0x10028 becomes 0x10020 after node 3, then 0 after node 5.
int32_t
arch_reset_cfg_changing(uint32_t node)
{
    arch_guard g;
    uint32_t& w = arch_cfg_sys.cfg_changing;
    if (node != 255) {
        w &= ~(1u << (node % 16));
        if ((w & ARCH_CHANGING_NODES) != 0) {
            return 0;
        }
    }
    w = 0;
    return 0;
}

}  // extern "C"
