/* Archive destinations: the process-wide model, the reader callbacks of
 * "xqarch.ini" (file kind 2), the ARCH_DEST rules and the small accessors. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "arch_cfg_priv.h"
#include "cfg_fam_priv.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

// The mutex is usable before set-up; every other field starts zero.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
struct arch_cfg_sys arch_cfg_sys = {
    .ready = 0, .loaded = 0, .mutex = {PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP, 0, -51}};
#pragma GCC diagnostic pop
// Kept outside arch_cfg_sys, so arch_cfg_sys_init_env does not reset it. Access goes through the
// atomic setter and getter below, without the mutex.
uint32_t rarch_sys_is_ok = 0;

#define ARCH_ROW_FIRST 27
#define ARCH_ROW_LAST 66
#define ARCH_ROW_ASM_MIRROR 300
#define ARCH_ROW_ASM_STRIPING 301

// The values are row numbers as ini_get_other_ini_array_index returns them, so the order of the
// names is part of the contract. The assertion below notices a row added or removed in the middle,
// but not two rows that changed places.
enum arch_row {
    ROW_ARCH_TYPE = 27,
    ROW_ARCH_DEST,
    ROW_ARCH_TIMER_NAME,
    ROW_ARCH_FILE_SIZE,
    ROW_ARCH_SPACE_LIMIT,
    ROW_ARCH_HANG_FLAG,
    ROW_ARCH_WAIT_APPLY,
    ROW_ARCH_RESERVE_TIME,
    ROW_ARCH_INCOMING_PATH,
    ROW_ARCH_FLUSH_BUF_SIZE,
    ROW_XMAL_HB_INTERVAL,
    ROW_RAFT_HB_INTERVAL,
    ROW_RAFT_VOTE_INTERVAL,
    ROW_ARCH_DEST_IP,
    ROW_ARCH_DEST_PORT,
    ROW_XMAL_IP,
    ROW_XMAL_PORT,
    ROW_ARCH_LOCAL_SHARE,
    ROW_ARCH_LOCAL_SHARE_CHECK,
    ROW_ARCH_SEND_DELAY,
    ROW_RAFT_SELF_ID,
    ROW_ARCH_DEST_ID,
    ROW_RAFT_LEARNER,
    ROW_WAIT_APPLY,
    ROW_ARCH_RECOVER_TIME,
    ROW_RAFT_PKG_INTERVAL,
    ROW_SELF_CENTER_ID,
    ROW_ARCH_CENTER_ID,
    ROW_ARCH_FAILOVER,
    ROW_ARCH_SUBSCRIBE_MODE,
    ROW_ARCH_THRESHOLD_PER_SECOND,
    ROW_ARCH_RECV_PATH,
    ROW_ARCH_STANDBY_APPLY,
    ROW_ARCH_SEND_POLICY,
    ROW_SELF_DISTRICT_ID,
    ROW_ARCH_DISTRICT_ID,
    ROW_SELF_CENTER_COMMIT,
    ROW_ARCH_CENTER_COMMIT,
    ROW_SELF_VOTE_PRIORITY,
    ROW_ARCH_VOTE_PRIORITY,
};
static_assert(ROW_ARCH_VOTE_PRIORITY == ARCH_ROW_LAST, "key rows of the archive file");

// Indexed by the ARCH_TYPE_ constants, so the order must follow them. A new type needs its name
// here and the bounds of both lookup functions moved along.
static const char* const kTypeNames[] = {"NONE",   "LOCAL",  "REALTIME", "SYNC",    "ASYNC",
                                         "TIMELY", "REMOTE", "RAFT",     "LEARNER", "SUBSCRIBE"};

/* ---------------------------------------------------------------- system */

void
arch_cfg_sys_init_env(void)
{
    struct arch_cfg_sys* s = &arch_cfg_sys;
    // The mutex is carried across the memset, which would otherwise wipe its state. The memset
    // also clears first and last without freeing any record, so the list has to be empty on entry;
    // arch_cfg_sys_destroy empties it. No lock is taken here, so no other thread may be using the
    // model yet.
    os_mutex2 keep = s->mutex;
    memset(s, 0, sizeof *s);
    s->mutex = keep;
    os_mutex2_set_level(&s->mutex, -51);
    // These fields start at values other than 0, so the assignments have to come after the memset.
    // Each keeps its start value until arch_store meets the matching key.
    s->wait_apply = 255;
    s->xmal_hb_interval = UINT32_MAX;
    s->raft_vote_interval = UINT32_MAX;
    s->raft_self_id = 0xFFFF;
    s->self_center_id = 0xFFFF;
    s->reserve_time = UINT32_MAX;
    s->local_share = 255;
    s->local_share_check = 255;
    s->asm_mirror = 255;
    s->asm_striping = 0xFFFF;
    s->self_district_id = UINT32_MAX;
    s->self_vote_priority = UINT32_MAX;
    s->self_center_commit = UINT32_MAX;
}

void
arch_cfg_sys_enter(void)
{
    os_mutex2_enter(&arch_cfg_sys.mutex);
}

void
arch_cfg_sys_exit(void)
{
    os_mutex2_exit(&arch_cfg_sys.mutex);
}

struct arch_cfg_sys*
arch_cfg_sys_get(void)
{
    // Returns with the mutex held. The caller must pair each call with arch_cfg_sys_release on
    // every path, and must not call a function that takes the mutex itself, such as
    // arch_cfg_sys_destroy or arch_cfg_sys_get_info, in between.
    arch_cfg_sys_enter();
    return &arch_cfg_sys;
}

void
arch_cfg_sys_release(void)
{
    arch_cfg_sys_exit();
}

uint32_t
arch_cfg_sys_get_hasinit(void)
{
    // Needs no mutex, which lets arch_cfg_sys_get_info call it while it holds the lock.
    return __atomic_load_n(&arch_cfg_sys.ready, __ATOMIC_SEQ_CST);
}

void
rarch_sys_ok_set(uint32_t value)
{
    __atomic_store_n(&rarch_sys_is_ok, value, __ATOMIC_SEQ_CST);
}

uint32_t
rarch_sys_ok_get(void)
{
    return __atomic_load_n(&rarch_sys_is_ok, __ATOMIC_SEQ_CST);
}

uint16_t
arch_cfg_get_arch_type_by_name(const char* name)
{
    if (name == nullptr) {
        return ARCH_TYPE_NONE;
    }
    // MARCH is a second spelling of REALTIME. It is not in kTypeNames, so
    // arch_cfg_get_arch_name_by_type gives REALTIME back for it.
    if (xq_stricmp(name, "MARCH") == 0) {
        return ARCH_TYPE_REALTIME;
    }
    // The search starts at 1, so the word NONE and an unknown word both end in ARCH_TYPE_NONE.
    // arch_store relies on this to refuse either one as an ARCH_TYPE.
    for (uint16_t t = 1; t <= ARCH_TYPE_SUBSCRIBE; t++) {
        if (xq_stricmp(name, kTypeNames[t]) == 0) {
            return t;
        }
    }
    return ARCH_TYPE_NONE;
}

const char*
arch_cfg_get_arch_name_by_type(uint16_t type)
{
    // The range test keeps a stray number from reading past the table.
    return type >= 1 && type <= ARCH_TYPE_SUBSCRIBE ? kTypeNames[type] : "NONE";
}

void
arch_init(arch_cfg* r, const char* name)
{
    // Clearing the record first ends the name with a zero byte even when it fills the other
    // ARCH_NAME_SIZE - 1 places, and leaves the type, paths and links empty. The nonzero defaults
    // must therefore follow.
    memset(r, 0, sizeof *r);
    xq_strncpy(r->name, name != nullptr ? name : "", ARCH_NAME_SIZE - 1);
    r->inst_count = 1;
    r->file_size = 1024;
    r->hang_flag = 1;
    r->flush_buf_size = 2;
    r->modifiable = 1;
    r->dest_id = 0xFFFF;
    r->center_id = 0xFFFF;
    r->recover_time = 60;
    r->recover_time_cfg = 60;
    r->wait_apply = 255;
    r->failover = 255;
    r->district_id = UINT32_MAX;
    r->vote_priority = UINT32_MAX;
    r->center_commit = UINT32_MAX;
}

void
arch_cfg_list_append(struct arch_cfg_sys* s, arch_cfg* r)
{
    // The list takes over the record, which must not be linked already. Nothing is locked here:
    // for the global model the caller holds the mutex, as arch_cfg_create does through its guard.
    r->next = nullptr;
    r->prev = s->last;
    if (s->last != nullptr) {
        s->last->next = r;
    } else {
        s->first = r;
    }
    s->last = r;
    s->count++;
}

void
arch_cfg_list_unlink(struct arch_cfg_sys* s, arch_cfg* r)
{
    // A missing neighbour means the record is at that end of the list, so first or last moves
    // instead. For a sole record both become null.
    if (r->prev != nullptr) {
        r->prev->next = r->next;
    } else {
        s->first = r->next;
    }
    if (r->next != nullptr) {
        r->next->prev = r->prev;
    } else {
        s->last = r->prev;
    }
    // A loop that unlinks r cannot go on through r->next afterwards. The record is not freed here;
    // that stays with the caller, who also holds the mutex for the global model.
    r->prev = r->next = nullptr;
    s->count--;
}

const char*
arch_cfg_self_name(void)
{
    // A missing instance name becomes an empty string, so callers can compare without a null test.
    const char* n = ini_get_str_value(nullptr, INI_PARA_INSTANCE_NAME);
    return n != nullptr ? n : "";
}

namespace {

// Takes the mutex only when asked. The reader callbacks pass sys == nullptr: without a model of
// its own the caller gets the global one and the lock with it, while a caller that passes a model
// answers for its locking. The destructor unlocks on every early return, and copying is barred so
// that this happens once.
struct arch_guard {
    bool held;
    explicit arch_guard(bool take) : held(take)
    {
        if (held) {
            arch_cfg_sys_enter();
        }
    }
    ~arch_guard()
    {
        if (held) {
            arch_cfg_sys_exit();
        }
    }
    arch_guard(const arch_guard&) = delete;
    arch_guard& operator=(const arch_guard&) = delete;
};

static bool
is_global_row(int32_t row)
{
    // Every row listed here is stored in the system struct by arch_store, which makes it valid
    // before any section has opened a record. Listing a row that arch_store writes through r would
    // let a null record through to a dereference.
    switch (row) {
    case ROW_ARCH_WAIT_APPLY:
    case ROW_ARCH_RESERVE_TIME:
    case ROW_XMAL_HB_INTERVAL:
    case ROW_RAFT_HB_INTERVAL:
    case ROW_RAFT_VOTE_INTERVAL:
    case ROW_XMAL_IP:
    case ROW_XMAL_PORT:
    case ROW_ARCH_LOCAL_SHARE:
    case ROW_ARCH_LOCAL_SHARE_CHECK:
    case ROW_RAFT_SELF_ID:
    case ROW_RAFT_LEARNER:
    case ROW_RAFT_PKG_INTERVAL:
    case ROW_SELF_CENTER_ID:
    case ROW_ARCH_SEND_POLICY:
    case ROW_SELF_DISTRICT_ID:
    case ROW_SELF_CENTER_COMMIT:
    case ROW_SELF_VOTE_PRIORITY:
    case ARCH_ROW_ASM_MIRROR:
    case ARCH_ROW_ASM_STRIPING:
        return true;
    default:
        return false;
    }
}

static bool
is_arch_row(int32_t row)
{
    // The two ASM rows lie outside the run from 27 to 66 and have to be tested one by one.
    return (row >= ARCH_ROW_FIRST && row <= ARCH_ROW_LAST) || row == ARCH_ROW_ASM_MIRROR ||
           row == ARCH_ROW_ASM_STRIPING;
}

}  // namespace

/* ---------------------------------------------------------------- ARCH_DEST rules */

arch_cfg*
arch_cfg_find_by_dest_low_without_enter(struct arch_cfg_sys* sys, const char* text)
{
    // Takes no lock, even when a null sys selects the global model; the caller must hold the mutex
    // while the list can change.
    struct arch_cfg_sys* s = sys != nullptr ? sys : &arch_cfg_sys;
    if (text == nullptr) {
        return nullptr;
    }
    for (arch_cfg* r = s->first; r != nullptr; r = r->next) {
        // The field compared depends on where arch_store puts the destination of that type. NONE
        // and SUBSCRIBE records never match, so they do not block a destination for others.
        switch (r->type) {
        case ARCH_TYPE_LOCAL:
        case ARCH_TYPE_RAFT:
        case ARCH_TYPE_LEARNER:
            if (xq_stricmp(r->dest, text) == 0) {
                return r;
            }
            break;
        case ARCH_TYPE_REMOTE:
            if (xq_stricmp(r->timer_or_inst, text) == 0) {
                return r;
            }
            break;
        case ARCH_TYPE_REALTIME:
        case ARCH_TYPE_TIMELY:
        case ARCH_TYPE_ASYNC:
        case ARCH_TYPE_SYNC:
            // inst_count is 1 from arch_init on, so a record whose ARCH_DEST has not been read yet
            // is compared by one empty name.
            for (uint32_t i = 0; i < r->inst_count && i < ARCH_INST_MAX; i++) {
                if (xq_stricmp(r->inst_names[i], text) == 0) {
                    return r;
                }
            }
            break;
        default:
            break;
        }
    }
    return nullptr;
}

int32_t
arch_cfg_check_dest_validate(struct arch_cfg_sys* sys, const char* text, uint16_t type)
{
    // Path types, and records without a type, may use 256 characters; instance names get 128. The
    // text must not be null, as strlen reads it at once.
    size_t max =
        type == ARCH_TYPE_NONE || type == ARCH_TYPE_LOCAL || type == ARCH_TYPE_REMOTE ? 256 : 128;
    if (strlen(text) > max) {
        return ARCH_ERR_TOO_LONG;
    }
    if (xq_stricmp(text, arch_cfg_self_name()) == 0) {
        aq_fprintf_inner(stderr, "archive_dest can not be self instance!\n");
        return ARCH_ERR_SELF;
    }
    // The record being filled is already on the list, so repeating the same ARCH_DEST within one
    // LOCAL section is reported as used as well.
    if (arch_cfg_find_by_dest_low_without_enter(sys, text) != nullptr) {
        return ARCH_ERR_DEST_USED;
    }
    if ((type == ARCH_TYPE_LOCAL || type == ARCH_TYPE_REMOTE) && !is_valid_pathname(text, 0)) {
        aq_fprintf_inner(stderr, "%s arch dest path %s Invalid!\n",
                         type == ARCH_TYPE_LOCAL ? "Local" : "Remote", text);
        return ARCH_ERR_BAD_PATH;
    }
    return 0;
}

int32_t
arch_cfg_calc_next_inst_dest(const char** cursor, char* piece)
{
    const char* p = *cursor;
    // A null cursor marks the end. For "A/B" the calls give "A" with 1, "B" with 1, then 0. An
    // empty list still yields one empty piece, and so does the end of "A/".
    if (p == nullptr) {
        return 0;
    }
    const char* slash = strchr(p, '/');
    size_t len = slash != nullptr ? (size_t)(slash - p) : strlen(p);
    // The piece buffer must hold ARCH_INST_NAME_SIZE bytes. On this error the cursor does not
    // move, so the caller has to stop rather than ask again.
    if (len > ARCH_INST_NAME_SIZE - 1) {
        return ARCH_ERR_TOO_LONG;
    }
    memcpy(piece, p, len);
    piece[len] = '\0';
    *cursor = slash != nullptr ? slash + 1 : nullptr;
    return 1;
}

int32_t
arch_cfg_inst_dests_validate(struct arch_cfg_sys* sys, arch_cfg* r, const char* list)
{
    const char* cursor = list;
    char piece[ARCH_INST_NAME_SIZE];
    uint32_t n = 0;
    int32_t rc;
    while ((rc = arch_cfg_calc_next_inst_dest(&cursor, piece)) == 1) {
        // Tested once a further piece has been found and before it is written, so exactly
        // ARCH_INST_MAX names fit and one more is an error.
        if (n == ARCH_INST_MAX) {
            return ARCH_ERR_TOO_MANY_INST;
        }
        rc = arch_cfg_check_dest_validate(sys, piece, r->type);
        if (rc < 0) {
            return rc;
        }
        // The piece buffer and the slot in the record have separate sizes, so the length is tested
        // again before the copy. Names copied before a later piece fails stay in inst_names, while
        // inst_count and dest keep their former values.
        if (strlen(piece) > ARCH_INST_SIZE - 1) {
            aq_fprintf_inner(stderr, "ARCH_DEST name %s too long(max %d)\n", piece,
                             (int)(ARCH_INST_SIZE - 1));
            return ARCH_ERR_BAD_DEST;
        }
        memcpy(r->inst_names[n], piece, strlen(piece) + 1);
        xq_strupr(r->inst_names[n]);
        n++;
    }
    if (rc < 0) {
        return rc;
    }
    // n is at least 1 here, since the first call yields a piece or an error. A single name is
    // mirrored into dest, which is the field arch_cfg_find_by_dest_low_without_enter compares for
    // RAFT and LEARNER records.
    r->inst_count = (uint8_t)n;
    if (n == 1) {
        memcpy(r->dest, r->inst_names[0], ARCH_INST_SIZE);
    } else {
        r->dest[0] = '\0';
    }
    return 0;
}

/* ---------------------------------------------------------------- reader callbacks */

int32_t
arch_cfg_create(void* sys, const char* name, void** cur)
{
    // The test finds the word at any place in the name, not just as the whole name.
    if (name != nullptr && strstr(name, "STANDBY_ARCHIVE") != nullptr) {
        aq_fprintf_inner(stderr, "Invalid archive name, cannot include 'STANDBY_ARCHIVE'!\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    struct arch_cfg_sys* s = sys != nullptr ? (struct arch_cfg_sys*)sys : &arch_cfg_sys;
    arch_guard g(sys == nullptr);
    // Section names must be unique within the model. A duplicate also clears the caller's current
    // record, so following keys cannot land in an earlier section; the other failures leave it
    // untouched.
    for (const arch_cfg* r = s->first; r != nullptr; r = r->next) {
        if (xq_stricmp(r->name, name != nullptr ? name : "") == 0) {
            if (cur != nullptr) {
                *cur = nullptr;
            }
            return CFG_FAM_ERR_DUP;
        }
    }
    arch_cfg* r = (arch_cfg*)os_malloc(sizeof(arch_cfg));
    if (r == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    // The record is linked before any of its keys are read, so list walks can meet one that has no
    // type yet. The list owns the memory; the pointer handed out through cur is borrowed and ends
    // with the record.
    arch_init(r, name);
    arch_cfg_list_append(s, r);
    if (cur != nullptr) {
        *cur = r;
    }
    return 0;
}

static int32_t
arch_bad_value(const char* key, const char* value)
{
    // Written both to stderr and to the log. The fixed return value lets a caller report and leave
    // in one statement; arch_before_type works the same way with CFG_FAM_ERR_BAD_KEY.
    aq_fprintf_inner(stderr, "arch_cfg %s value %s is invalid\n", key, value);
    elog_report_ex(ELOG_ERROR, "arch_cfg %s value %s is invalid\n", key, value);
    return CFG_FAM_ERR_BAD_VALUE;
}

static int32_t
arch_before_type(const char* key, const char* value)
{
    aq_fprintf_inner(stderr, "%s %s can not config before ARCH_TYPE\n", key, value);
    elog_report_ex(ELOG_ERROR, "%s %s can not config before ARCH_TYPE\n", key, value);
    return CFG_FAM_ERR_BAD_KEY;
}

static int32_t
arch_store(struct arch_cfg_sys* s, arch_cfg* r, int32_t row, uint32_t v, char* text)
{
    // v holds the parsed number for integer keys and 0 for the rest; text is never null. r may be
    // null, but just for the rows of is_global_row, so those cases must not touch it. A new row
    // needs a case here, or its key is refused.
    switch (row) {
    case ROW_ARCH_TYPE: {
        uint16_t t = arch_cfg_get_arch_type_by_name(text);
        if (t == ARCH_TYPE_NONE) {
            return CFG_FAM_ERR_BAD_KEY;
        }
        r->type = t;
        if (t == ARCH_TYPE_RAFT) {
            // Atomic because arch_cfg_get_raft_cnt reads the counter without the mutex.
            __atomic_add_fetch(&s->raft_count, 1, __ATOMIC_SEQ_CST);
        }
        return 0;
    }
    case ROW_ARCH_DEST:
        // The meaning of ARCH_DEST hangs on the type, so ARCH_TYPE has to come earlier in the
        // section. With no type set the default branch reports the order.
        switch (r->type) {
        case ARCH_TYPE_SUBSCRIBE: {
            char t[ARCH_PATH_SIZE];
            // The check and the copy both use the trimmed text, so blanks around the value do not
            // reach dest.
            cfg_fam_trim_copy(text, t, sizeof t);
            int32_t rc = arch_cfg_check_subscb_dest(nullptr, t);
            if (rc < 0) {
                return rc;
            }
            memcpy(r->dest, t, sizeof t);
            return 0;
        }
        case ARCH_TYPE_REALTIME:
        case ARCH_TYPE_TIMELY:
        case ARCH_TYPE_ASYNC:
        case ARCH_TYPE_SYNC:
        case ARCH_TYPE_RAFT:
        case ARCH_TYPE_LEARNER:
            return arch_cfg_inst_dests_validate(s, r, text);
        case ARCH_TYPE_LOCAL:
        case ARCH_TYPE_REMOTE: {
            int32_t rc = arch_cfg_check_dest_validate(s, text, r->type);
            if (rc < 0) {
                return rc;
            }
            // A REMOTE record keeps its ARCH_DEST in timer_or_inst, because dest holds the path
            // given by ARCH_INCOMING_PATH. The duplicate search compares the same fields, so the
            // two places must change together.
            if (r->type == ARCH_TYPE_LOCAL) {
                xq_strncpy(r->dest, text, ARCH_PATH_SIZE - 1);
            } else {
                xq_strncpy(r->timer_or_inst, text, ARCH_PATH_SIZE - 1);
                xq_strupr(r->timer_or_inst);
            }
            cut_path_end_dir(r->dest);
            return 0;
        }
        default:
            return arch_before_type("ARCH_DEST", text);
        }
    case ROW_ARCH_TIMER_NAME:
        if (r->type == ARCH_TYPE_NONE) {
            return arch_before_type("ARCH_TIMER_NAME", text);
        }
        // An empty timer name is refused for ASYNC alone. The name goes to timer_or_inst, the
        // field a REMOTE record uses for its ARCH_DEST, so there the later of the two keys wins.
        if (r->type == ARCH_TYPE_ASYNC && text[0] == '\0') {
            return ARCH_ERR_NO_TIMER;
        }
        xq_strncpy(r->timer_or_inst, text, ARCH_PATH_SIZE - 1);
        return 0;
    case ROW_ARCH_INCOMING_PATH: {
        if (r->type == ARCH_TYPE_NONE) {
            return arch_before_type("ARCH_INCOMING_PATH", text);
        }
        // The record's type goes along, so the pathname rule applies to LOCAL and REMOTE, while
        // other types get the shorter length limit.
        int32_t rc = arch_cfg_check_dest_validate(s, text, r->type);
        if (rc < 0) {
            return rc;
        }
        xq_strncpy(r->dest, text, ARCH_PATH_SIZE - 1);
        cut_path_end_dir(r->dest);
        return 0;
    }
    case ROW_ARCH_DEST_IP:
    case ROW_XMAL_IP:
        // One case serves both keys. XMAL_IP may arrive with a null r, so r is touched only for
        // ARCH_DEST_IP. The limit leaves room for the terminator that the copy includes.
        if (strlen(text) > ARCH_HOST_SIZE - 1) {
            aq_fprintf_inner(stderr, "%s value is too long, must be smaller than %d!\n",
                             row == ROW_XMAL_IP ? "XMAL_IP" : "ARCH_DEST_IP",
                             (int)(ARCH_HOST_SIZE - 1));
            return CFG_FAM_ERR_BAD_VALUE;
        }
        memcpy(row == ROW_XMAL_IP ? s->xmal_ip : r->dest_ip, text, strlen(text) + 1);
        return 0;
    case ROW_ARCH_RECV_PATH:
        if (strlen(text) > ARCH_HOST_SIZE - 1) {
            aq_fprintf_inner(stderr, "ARCH_RECV_PATH is too long!\n");
            return CFG_FAM_ERR_BAD_VALUE;
        }
        memcpy(r->recv_path, text, strlen(text) + 1);
        return 0;
    case ROW_ARCH_SUBSCRIBE_MODE:
        if (v == 2) {
            aq_fprintf_inner(stderr, "arch_mode value is invalid(must be %d or %d)!\n", 1, 3);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        r->subscribe_mode = v;
        return 0;
    case ARCH_ROW_ASM_STRIPING:
        if (v != 0 && v != 32 && v != 64 && v != 128 && v != 256) {
            aq_fprintf_inner(stderr,
                             "ARCH_ASM_STRIPING value is invalid(must be 0/8/16/32/64/128/256\n");
            return CFG_FAM_ERR_BAD_VALUE;
        }
        s->asm_striping = (uint16_t)v;
        return 0;
    case ROW_ARCH_LOCAL_SHARE:
        // Stored files rely on the share being on: a 0 is kept as 1, with a warning.
        if (v == 0) {
            elog_report_ex(ELOG_WARNING, "ARCH_LOCAL_SHARE 0 is taken as 1");
        }
        s->local_share = 1;
        return 0;
    case ROW_ARCH_RECOVER_TIME:
        // The two fields start equal in arch_init and are set together here, so reading the key
        // never leaves them apart.
        r->recover_time = v;
        r->recover_time_cfg = v;
        return 0;
    case ROW_RAFT_LEARNER:
        // Pairs with the atomic load in arch_cfg_check_self_is_learner, which takes no mutex.
        __atomic_store_n(&s->raft_learner, v, __ATOMIC_SEQ_CST);
        return 0;
    case ROW_ARCH_FILE_SIZE:
        r->file_size = v;
        return 0;
    case ROW_ARCH_SPACE_LIMIT:
        r->space_limit = v;
        return 0;
    case ROW_ARCH_HANG_FLAG:
        r->hang_flag = (uint16_t)v;
        return 0;
    case ROW_ARCH_WAIT_APPLY:
        s->wait_apply = v;
        return 0;
    case ROW_ARCH_RESERVE_TIME:
        s->reserve_time = v;
        return 0;
    case ROW_ARCH_FLUSH_BUF_SIZE:
        r->flush_buf_size = v;
        return 0;
    case ROW_XMAL_HB_INTERVAL:
        s->xmal_hb_interval = v;
        return 0;
    case ROW_RAFT_HB_INTERVAL:
        s->raft_hb_interval = v;
        return 0;
    case ROW_RAFT_VOTE_INTERVAL:
        s->raft_vote_interval = v;
        return 0;
    case ROW_ARCH_DEST_PORT:
        // The cast keeps the low 16 bits, so 65537 would be stored as 1. The key's limits have to
        // be enforced before this point, and the same holds for the other narrowing casts in this
        // switch.
        r->dest_port = (uint16_t)v;
        return 0;
    case ROW_XMAL_PORT:
        s->xmal_port = (uint16_t)v;
        return 0;
    case ROW_ARCH_LOCAL_SHARE_CHECK:
        s->local_share_check = v;
        return 0;
    case ROW_ARCH_SEND_DELAY:
        r->send_delay = v;
        return 0;
    case ROW_RAFT_SELF_ID:
        s->raft_self_id = v;
        return 0;
    case ROW_ARCH_DEST_ID:
        r->dest_id = (uint16_t)v;
        return 0;
    case ROW_WAIT_APPLY:
        // Not the same as ARCH_WAIT_APPLY, which sets the system-wide value: this one belongs to a
        // single record, and so needs an open section.
        r->wait_apply = v;
        return 0;
    case ROW_RAFT_PKG_INTERVAL:
        s->raft_pkg_interval = v;
        return 0;
    case ROW_SELF_CENTER_ID:
        s->self_center_id = (uint16_t)v;
        return 0;
    case ROW_ARCH_CENTER_ID:
        r->center_id = (uint16_t)v;
        return 0;
    case ROW_ARCH_FAILOVER:
        __atomic_store_n(&r->failover, v, __ATOMIC_SEQ_CST);
        return 0;
    case ROW_ARCH_THRESHOLD_PER_SECOND:
        r->threshold_per_second = v;
        return 0;
    case ROW_ARCH_STANDBY_APPLY:
        r->standby_apply = v;
        return 0;
    case ROW_ARCH_SEND_POLICY:
        s->send_policy = v;
        return 0;
    case ROW_SELF_DISTRICT_ID:
        s->self_district_id = v;
        return 0;
    case ROW_ARCH_DISTRICT_ID:
        r->district_id = v;
        return 0;
    case ROW_SELF_CENTER_COMMIT:
        s->self_center_commit = v;
        return 0;
    case ROW_ARCH_CENTER_COMMIT:
        r->center_commit = v;
        return 0;
    case ROW_SELF_VOTE_PRIORITY:
        s->self_vote_priority = v;
        return 0;
    case ROW_ARCH_VOTE_PRIORITY:
        r->vote_priority = v;
        return 0;
    case ARCH_ROW_ASM_MIRROR:
        s->asm_mirror = (uint8_t)v;
        return 0;
    default:
        return CFG_FAM_ERR_BAD_KEY;
    }
}

int32_t
arch_cfg_add_value(xqenv* env, void* sys, void* cur, const char* key, const char* value)
{
    (void)env;
    if (key == nullptr) {
        key = "";
    }
    if (value == nullptr) {
        value = "";
    }
    arch_cfg* r = (arch_cfg*)cur;
    int32_t row = ini_get_other_ini_array_index(key);
    // Without an open section just the system-wide keys are accepted. An unknown key has no global
    // row either, so before the first section it is reported as an invalid file, and inside one as
    // a bad key.
    if (r == nullptr && !is_global_row(row)) {
        aq_fprintf_inner(stderr,
                         "Invalid [arch_name] or the file contains unrecognized characters!\n");
        return CFG_FAM_ERR_INVALID_FILE;
    }
    // The limit follows the type read so far: a LOCAL or REMOTE record may carry 256 characters,
    // everything else 128.
    size_t max =
        r != nullptr && (r->type == ARCH_TYPE_LOCAL || r->type == ARCH_TYPE_REMOTE) ? 256 : 128;
    size_t len = strlen(value);
    if (len > max) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    struct arch_cfg_sys* s = sys != nullptr ? (struct arch_cfg_sys*)sys : &arch_cfg_sys;
    // Lives until the function returns, so the store below runs under the lock as well.
    arch_guard g(sys == nullptr);
    if (row < 0 || !is_arch_row(row)) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    char text[ARCH_PATH_SIZE];
    // The length check above bounds this copy: text must have room for 256 characters and the
    // terminator, so ARCH_PATH_SIZE may not fall below 257.
    memcpy(text, value, len + 1);
    uint32_t v = 0;
    const ini_other_item* item = ini_get_other_ini_info_by_index((uint32_t)row);
    // Items of type 0 are integers and must parse before anything is stored, so a bad number
    // leaves the model as it was. For other items v stays 0 and arch_store works from the text.
    if (item->type == 0) {
        if (!ini_is_integer(text)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        bool zero_ok = row == ROW_ARCH_SPACE_LIMIT || row == ROW_XMAL_HB_INTERVAL ||
                       row == ROW_RAFT_VOTE_INTERVAL;
        if (cfg_fam_key_uint((uint32_t)row, text, zero_ok ? 1 : 0, &v) < 0) {
            return arch_bad_value(key, value);
        }
    }
    return arch_store(s, r, row, v, text);
}

/* ---------------------------------------------------------------- tear-down */

int32_t
arch_cfg_destroy(arch_cfg* r)
{
    (void)r;
    // Releases nothing: the caller still has to unlink the record and os_free it, as arch_free_all
    // does.
    return 0;
}

static void
arch_free_all(struct arch_cfg_sys* s)
{
    // Each pass starts again at first, because unlinking clears the links of the record just
    // removed. When the loop ends, first and last are null. The caller holds the mutex.
    while (s->first != nullptr) {
        arch_cfg* r = s->first;
        arch_cfg_list_unlink(s, r);
        arch_cfg_destroy(r);
        os_free(r);
    }
}

void
arch_cfg_sys_destroy(void)
{
    struct arch_cfg_sys* s = &arch_cfg_sys;
    // The mutex is static: it stays usable after the model is gone.
    arch_cfg_sys_enter();
    // The records, raft_count and loaded are reset; ready and the system-wide settings keep their
    // values until arch_cfg_sys_init_env runs. Record pointers obtained earlier are invalid
    // afterwards.
    __atomic_store_n(&s->raft_count, 0, __ATOMIC_SEQ_CST);
    s->loaded = 0;
    arch_free_all(s);
    arch_cfg_sys_exit();
}

void
arch_cfg_sys_reset(void)
{
    arch_cfg_sys_destroy();
}

void
arch_cfg_destroy_for_drs(arch_cfg* r)
{
    if (r == nullptr) {
        return;
    }
    // r must be on the global list, and the caller must not hold the mutex, which is taken here.
    // Once r is unlinked no list walk can reach it, so the free can wait until after the unlock.
    arch_cfg_sys_enter();
    arch_cfg_list_unlink(&arch_cfg_sys, r);
    arch_cfg_sys_exit();
    os_free(r);
}

void
arch_cfg_sys_destroy_one_ep(uint16_t ep_seqno)
{
    arch_cfg_sys_enter();
    for (arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->ep_seqno == ep_seqno) {
            arch_cfg_list_unlink(&arch_cfg_sys, r);
            os_free(r);
            // Leaving the loop is required, since r is freed and its next link was cleared. Just
            // the first record with this number goes, and no match changes nothing.
            break;
        }
    }
    arch_cfg_sys_exit();
}

/* ---------------------------------------------------------------- getters */

uint16_t
arch_cfg_get_cnt_by_type(uint16_t type)
{
    uint16_t n = 0;
    // Walks the list without locking, so the caller needs the mutex while other threads can add or
    // remove records.
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type == type) {
            n++;
        }
    }
    return n;
}

uint32_t
arch_cfg_get_wait_apply(void)
{
    return arch_cfg_sys.wait_apply;
}

uint32_t
arch_cfg_get_send_policy(void)
{
    return arch_cfg_sys.send_policy;
}

uint32_t
arch_cfg_sys_get_raft_hb_interval(void)
{
    return arch_cfg_sys.raft_hb_interval;
}

uint32_t
arch_cfg_check_self_is_learner(void)
{
    return __atomic_load_n(&arch_cfg_sys.raft_learner, __ATOMIC_SEQ_CST);
}

uint16_t
arch_cfg_get_raft_cnt(void)
{
    return __atomic_load_n(&arch_cfg_sys.raft_count, __ATOMIC_SEQ_CST);
}

void
arch_cfg_get_asm_mirror_striping(uint8_t* mirror, uint16_t* striping)
{
    // Either output may be null when the caller wants just the other one.
    if (mirror != nullptr) {
        *mirror = arch_cfg_sys.asm_mirror;
    }
    if (striping != nullptr) {
        *striping = arch_cfg_sys.asm_striping;
    }
}

void
arch_cfg_sys_get_info(uint32_t* inited, uint16_t* count, uint32_t* wait_apply,
                      uint32_t* cfg_changing, uint8_t* raft_self_id, char* xmal_ip,
                      uint16_t* xmal_port, uint32_t* xmal_hb_interval, uint32_t* raft_hb_interval,
                      uint32_t* raft_vote_interval, uint16_t* raft_count, uint32_t* reserve_time,
                      uint32_t* local_share, uint32_t* local_share_check, uint8_t* asm_mirror,
                      uint16_t* asm_striping, uint32_t* raft_learner, uint16_t* self_center_id,
                      uint32_t* self_district_id, uint32_t* self_vote_priority,
                      uint32_t* self_center_commit)
{
    // Held for the whole copy, so the values come from one state of the model with respect to
    // writers that take the mutex. A caller that already holds it must not call this.
    arch_guard g(true);
    const struct arch_cfg_sys* s = &arch_cfg_sys;
    if (inited != nullptr) {
        *inited = 0;
    }
    // Before set-up inited alone is written, as 0. The other outputs keep what the caller had in
    // them, so inited has to be looked at first.
    if (arch_cfg_sys_get_hasinit() == 0) {
        return;
    }
    if (inited != nullptr) {
        *inited = 1;
    }
// Expands to a bare if, hence the uses without a semicolon; the value is evaluated only when the
// pointer is given. An else placed after a use would attach to that if.
#define ARCH_OUT(p, v)                                                                             \
    if ((p) != nullptr)                                                                            \
        *(p) = (v);
    // Some values are narrowed on the way out: raft_self_id starts as 0xFFFF and is handed out as
    // 255.
    ARCH_OUT(count, (uint16_t)s->count)
    ARCH_OUT(wait_apply, s->wait_apply)
    ARCH_OUT(cfg_changing, s->cfg_changing)
    ARCH_OUT(raft_self_id, (uint8_t)s->raft_self_id)
    if (xmal_ip != nullptr) {
        // Copies the full field whatever the length of the text, so the caller's buffer needs
        // ARCH_HOST_SIZE bytes.
        memcpy(xmal_ip, s->xmal_ip, ARCH_HOST_SIZE);
    }
    ARCH_OUT(xmal_port, s->xmal_port)
    ARCH_OUT(xmal_hb_interval, s->xmal_hb_interval)
    ARCH_OUT(raft_hb_interval, s->raft_hb_interval)
    ARCH_OUT(raft_vote_interval, s->raft_vote_interval)
    ARCH_OUT(raft_count, arch_cfg_get_raft_cnt())
    ARCH_OUT(reserve_time, s->reserve_time)
    ARCH_OUT(local_share, s->local_share)
    ARCH_OUT(local_share_check, s->local_share_check)
    ARCH_OUT(asm_mirror, s->asm_mirror)
    ARCH_OUT(asm_striping, s->asm_striping)
    ARCH_OUT(raft_learner, arch_cfg_check_self_is_learner())
    ARCH_OUT(self_center_id, s->self_center_id)
    ARCH_OUT(self_district_id, s->self_district_id)
    ARCH_OUT(self_vote_priority, s->self_vote_priority)
    ARCH_OUT(self_center_commit, s->self_center_commit)
#undef ARCH_OUT
}

}  // extern "C"
