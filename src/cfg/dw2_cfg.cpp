/* "xqwatcher.ini": the watch groups, their reading, the vocabularies of watcher
 * type, watch mode and mode-change state, and the binding of a group to the
 * instance it watches. */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>

#include "cfg_fam_priv.h"
#include "xq/cfg.h"
#include "xq/cfg_arch.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_mpp.h"
#include "xq/cfg_netsvr.h"
#include "xq/cfg_watch.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

// Answers a missing INST_INI, an xq.ini that can't be read and an xq.ini that lacks a needed key.
constexpr int32_t kErrFile = -104;
// Answers a DW_USR_NAME_ARR entry that names this watcher itself.
constexpr int32_t kErrUser = -9429;
// Longest value accepted for a key. Longer ones are refused before the copy into the work buffer,
// so that copy is not cut.
constexpr size_t kValueMax = 128;

// The position is the stored state number, so the order is part of the format: PRE_UPGRADE is 5 in
// a group's auto_mode_change. A reordering would change what stored numbers mean.
const char* const kModeChange[] = {"OFF",          "ON",          "PRE_DEGRADE",  "DEGRADE_SUCC",
                                   "DEGRADE_FAIL", "PRE_UPGRADE", "UPGRADE_SUCC", "UPGRADE_FAIL"};

// Copies at most cap characters and then adds the terminator, so dst needs cap + 1 bytes. Longer
// text is cut without notice, and src must not be null.
void
copy_text(char* dst, const char* src, size_t cap)
{
    size_t n = strnlen(src, cap);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

/* Leading '0's skipped, the rest read as an unsigned decimal number. */
uint64_t
uint_of(const char* text)
{
    // A text of zeros only ends up empty here, which strtoull turns into 0.
    while (*text == '0') {
        text++;
    }
    // A number too large for 64 bits comes back as the largest value, so the range checks that
    // follow refuse it instead of seeing a wrapped small number.
    return strtoull(text, nullptr, 10);
}

// The text goes through a "%s" format because it can hold a group name from the file, and a
// percent sign in that name must not be taken as a conversion.
void
say_both(const char* text)
{
    aq_fprintf_inner(stderr, "%s", text);
    elog_report_ex(ELOG_ERROR, "%s", text);
}

// Both limits are inclusive. The caller picks the failure code because the keys differ:
// INST_AUTO_RESTART answers a bad value with the bad-key code, most others with the bad-value
// code.
int32_t
range(uint64_t v, uint64_t lo, uint64_t hi, const char* msg, int32_t code)
{
    if (v < lo || v > hi) {
        aq_fprintf_inner(stderr, "%s", msg);
        return code;
    }
    return 0;
}

// The event log's folder: private to the user, as every folder made for the
// libraries' own files is.
int32_t
make_dir(const char* path)
{
    // errno is looked at only when mkdir has failed, since the || stops at a success. A folder
    // that is already there counts as made.
    return mkdir(path, 0700) == 0 || errno == EEXIST ? 1 : 0;
}

// Resolves into a local buffer first, so out is untouched on failure. out_size counts the
// terminator: with 256, a path of 255 characters fits and one of 256 gives 0.
int32_t
real_path(const char* path, char* out, uint32_t out_size)
{
    char buf[PATH_MAX];
    if (realpath(path, buf) == nullptr || strlen(buf) >= out_size) {
        return 0;
    }
    strcpy(out, buf);
    return 1;
}

// Walks the whole archive list; an empty list gives false. The list itself must exist, as it is
// read without a check.
bool
any_of_type(const struct arch_cfg_sys* a, uint16_t type)
{
    for (const arch_cfg* c = a->first; c != nullptr; c = c->next) {
        if (c->type == type) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

// The one watcher configuration of the process. It owns the groups as a doubly linked list in
// creation order and holds what they share, such as netsvr_flag and dw_name. Nothing here locks
// it.
dw2_cfg_sys_t dw2_cfg_sys;

// The type word has three parts: the low byte is the watch type (0 local, 1 global, 0xFF unknown),
// the next four bits the archive kind, and 0x1000 the MPP mark. So 0x1201 is global, kind 2, with
// MPP.
int32_t
dw2_type_is_local(uint16_t w)
{
    return (w & 0xFF) == 0;
}

int32_t
dw2_type_is_global(uint16_t w)
{
    return (w & 0xFF) == 1;
}

int32_t
dw2_type_is_unknown(uint16_t w)
{
    return (w & 0xFF) == 0xFF;
}

// The mask drops the MPP mark, so 0x1201 counts as realtime just as 0x201 does.
int32_t
dw2_type_is_realtime(uint16_t w)
{
    return (w & 0xFFF) == 0x201;
}

int32_t
dw2_type_is_timely(uint16_t w)
{
    return (w & 0xFFF) == 0x501;
}

// Compares the whole word, so the mark alone is not enough: the group must also be global and of
// the realtime kind.
int32_t
dw2_type_is_mpp(uint16_t w)
{
    return w == 0x1201;
}

// The kind is ORed in and an earlier one is not cleared, so the word must not carry a kind yet.
// Kind 2 on a global word gives 0x201; adding 5 to that would give 0x701, which has no name.
void
dw2_cfg_set_arch_type(uint16_t* word, uint16_t kind)
{
    *word = (uint16_t)(*word | (kind << 8));
}

// A flag of 0 leaves the word as it is; it does not take an existing mark away.
void
dw2_type_set_mpp(uint16_t* word, int32_t flag)
{
    if (flag != 0) {
        *word = (uint16_t)(*word | 0x1000);
    }
}

const char*
dw2_cfg_get_arch_type_name(uint16_t w)
{
    // Shifting 0x1201 gives 0x12, and the mask removes the MPP mark, leaving 2.
    switch ((w >> 8) & 0xF) {
    case 2:
        return "REALTIME";
    case 5:
        return "TIMELY";
    default:
        return "UNKNOWN";
    }
}

// Null, empty and unknown names give 255, which the caller detects as greater than 1.
uint16_t
dw2_cfg_get_type_by_name(const char* n)
{
    if (n == nullptr || n[0] == '\0') {
        return 255;
    }
    if (strcasecmp(n, "LOCAL") == 0) {
        return 0;
    }
    // All four words mean just "global" here. Which archive kind applies is not taken from the
    // word but found later in the archive list by dw2_set_tcp_conn_info.
    for (const char* g : {"REALTIME", "MARCH", "GLOBAL", "TIMELY"}) {
        if (strcasecmp(n, g) == 0) {
            return 1;
        }
    }
    return 255;
}

const char*
dw2_cfg_get_type_name(uint16_t w)
{
    return (w & 0xFF) == 1 ? "GLOBAL" : (w & 0xFF) == 0 ? "LOCAL" : "UNKNOWN";
}

// 1 for AUTO, 0 for MANUAL, without regard to case. 255 covers null, empty and unknown names, so 0
// can't be mistaken for a failure.
uint16_t
dw2_cfg_get_dw_mode_by_name(const char* n)
{
    if (n == nullptr || n[0] == '\0') {
        return 255;
    }
    return strcasecmp(n, "AUTO") == 0 ? 1 : strcasecmp(n, "MANUAL") == 0 ? 0 : 255;
}

const char*
dw2_cfg_get_mode_name(uint16_t m)
{
    return m == 0 ? "MANUAL" : m == 1 ? "AUTO" : "UNKNOWN";
}

uint16_t
dw2_cfg_get_mode_change_by_name(const char* n)
{
    // The tests of the name sit in the loop condition, so a null or empty name skips the loop and
    // ends in the same 0xFFFF as an unknown one.
    for (uint16_t i = 0; n != nullptr && n[0] != '\0' && i < 8; i++) {
        if (strcasecmp(n, kModeChange[i]) == 0) {
            return i;
        }
    }
    return 0xFFFF;
}

// A number outside the table reads as "OFF", so the result can be printed without a check.
const char*
dw2_cfg_get_mode_change_str_by_stat(uint16_t s)
{
    return s >= 1 && s <= 7 ? kModeChange[s] : "OFF";
}

// No size is passed, so the caller must bring enough room: the text is 77 characters plus the
// terminator. The length is returned.
uint16_t
dw2_cfg_mode_change_str_make(char* buf)
{
    int n = sprintf(buf, "[%s, %s, %s, %s, %s, %s, %s]", kModeChange[0], kModeChange[1],
                    kModeChange[2], kModeChange[3], kModeChange[4], kModeChange[5], kModeChange[6]);
    return (uint16_t)n;
}

dw2_cfg_sys_t*
dw2_cfg_sys_get(void)
{
    return &dw2_cfg_sys;
}

// netsvr_flag holds the key value from xq.ini, not a plain 0 or 1, hence the reduction. It is
// meaningful once dw2_cfg_set_info_by_ini has run for a group.
int32_t
dw2_cfg_use_netsvr(void)
{
    return dw2_cfg_sys.netsvr_flag != 0 ? 1 : 0;
}

// Frees every group, so pointers obtained from dw2_cfg_find_by_name or dw2_group_cfg_create are
// invalid afterwards. Calling it on an empty configuration is harmless.
void
dw2_cfg_sys_destroy(void)
{
    dw2_group_cfg* g = dw2_cfg_sys.first;
    while (g != nullptr) {
        // The link must be read before the group that holds it is freed.
        dw2_group_cfg* next = g->next;
        free(g);
        dw2_cfg_sys.n_grp--;
        g = next;
    }
    // Clears the list ends, which would otherwise point to freed groups, and also the shared
    // netsvr_flag, dw_name and path, so the next reading starts afresh.
    memset(&dw2_cfg_sys, 0, sizeof dw2_cfg_sys);
}

// Case does not matter, so names that differ only in case can't exist side by side. A null name
// finds nothing.
dw2_group_cfg*
dw2_cfg_find_by_name(const char* name)
{
    for (dw2_group_cfg* g = dw2_cfg_sys.first; g != nullptr && name != nullptr; g = g->next) {
        if (strcasecmp(g->name, name) == 0) {
            return g;
        }
    }
    return nullptr;
}

// Checks the name, then appends a group with default settings. The list owns the group; *grp is
// only a reference to it and stays null on each failure. path serves the duplicate message alone.
int32_t
dw2_group_cfg_create(const char* name, void** grp, const char* path)
{
    if (grp != nullptr) {
        *grp = nullptr;
    }
    if (name == nullptr || name[0] == '\0' || strlen(name) > DW2_NAME_MAX) {
        say_both("Invalid dw group name, cannot be null and length should be less than 16.\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // The length was checked above, so this copy holds the whole name.
    char word[DW2_NAME_MAX + 1];
    copy_text(word, name, DW2_NAME_MAX);
    if (dw2_check_include_key_str(word)) {
        char text[256];
        snprintf(text, sizeof text,
                 "Invalid dw group name[%s], cannot use same string which was used in xqmonitor "
                 "command.\n",
                 name);
        say_both(text);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (dw2_cfg_find_by_name(name) != nullptr) {
        char text[600];
        snprintf(text, sizeof text, "subname [%s] is duplicated in %s.\n", name,
                 path != nullptr ? path : "");
        say_both(text);
        return CFG_FAM_ERR_DUP;
    }
    // Zeroed memory supplies the remaining defaults: LOCAL type, MANUAL mode, no automatic
    // restart, mode change OFF, empty paths and commands.
    dw2_group_cfg* g = (dw2_group_cfg*)calloc(1, sizeof(*g));
    if (g == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    copy_text(g->name, name, DW2_NAME_MAX);
    // Marks the identifier as not configured. Zero would not do, since 0 is an accepted
    // INST_OGUID; dw2_cfg_group_validate later refuses a group that still has the mark.
    g->inst_oguid = DW2_OGUID_UNSET;
    // These values hold when the file omits the key. They lie inside the limits
    // dw2_group_cfg_add_value enforces, so a group written out with them reads back.
    g->inst_error_time = 15;
    g->dw_error_time = 16;
    g->inst_recover_time = 60;
    g->dw_reconnect = 1;
    g->dw_failover_force = 1;
    g->dw_suspend_check = 1;
    g->mode_change_timeout = 5;
    // With an empty list last is null, so the new group gets no predecessor and also becomes the
    // first.
    g->prev = dw2_cfg_sys.last;
    if (dw2_cfg_sys.last != nullptr) {
        dw2_cfg_sys.last->next = g;
    } else {
        dw2_cfg_sys.first = g;
    }
    dw2_cfg_sys.last = g;
    dw2_cfg_sys.n_grp++;
    if (grp != nullptr) {
        *grp = g;
    }
    return 0;
}

// Stores one key of the group in cur. The key is looked up in the ini table, numbers are parsed
// once up front, and the branch for the key checks and stores. A refused value leaves the field as
// it was.
int32_t
dw2_group_cfg_add_value(void* cur, const char* key, const char* value)
{
    dw2_group_cfg* g = (dw2_group_cfg*)cur;
    // No current group means that a key came before any valid [group] heading.
    if (g == nullptr) {
        aq_fprintf_inner(stderr,
                         "Invalid [group_name] or the file contains unrecognized characters!\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (value == nullptr || strlen(value) > kValueMax) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t row = key != nullptr ? ini_get_other_ini_array_index(key) : -1;
    if (row < 0) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    const ini_other_item* item = ini_get_other_ini_info_by_index((uint32_t)row);
    char work[kValueMax + 1];
    copy_text(work, value, kValueMax);
    uint64_t v = 0;
    // Type 0 marks a numeric key. For the other keys v stays 0 and the branches use the text in
    // work.
    if (item->type == 0) {
        if (!ini_is_integer(work)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        v = uint_of(work);
    }
    // From here on the table's spelling is compared, not the caller's.
    const char* k = item->name;
    auto is = [&](const char* name) { return strcasecmp(k, name) == 0; };
    const int32_t bad = CFG_FAM_ERR_BAD_VALUE;
    if (is("DW_TYPE")) {
        uint16_t t = dw2_cfg_get_type_by_name(work);
        if (t > 1) {
            aq_fprintf_inner(stderr, "ERROR: DW_TYPE is invalid, must be LOCAL or GLOBAL!\n");
            return CFG_FAM_ERR_BAD_KEY;
        }
        // dw_type keeps the plain watch type, while type_word later also takes the archive kind
        // and the MPP mark.
        g->dw_type = t;
        g->type_word = t;
        return 0;
    }
    if (is("DW_MODE")) {
        uint16_t m = dw2_cfg_get_dw_mode_by_name(work);
        if (m > 1) {
            aq_fprintf_inner(stderr, "ERROR: DW_MODE is invalid, must be AUTO or MANUAL!\n");
            return bad;
        }
        g->dw_mode = m;
        return 0;
    }
    if (is("INST_OGUID")) {
        int32_t rc = range(v, 0, 2147483647u, "oguid must between 0 and 2147483647!\n", bad);
        g->inst_oguid = rc == 0 ? (uint32_t)v : g->inst_oguid;
        return rc;
    }
    if (is("INST_STARTUP_CMD") || is("DCS_STARTUP_CMD")) {
        bool inst = is("INST_STARTUP_CMD");
        if (work[0] == '\0') {
            aq_fprintf_inner(stderr, "%s value is invalid, can not set null\n",
                             inst ? "INST_STARTUP_CMD" : "DCS_STARTUP_CMD");
            return bad;
        }
        // The command is kept twice. This copy stays as written and is what dw2_cfg_to_buf puts
        // back in the file; the second one is turned into the effective command during validation
        // and may gain the ini path.
        copy_text(inst ? g->inst_startup_cmd : g->dcs_startup_cmd, work, 256);
        copy_text(inst ? g->startup_cmd : g->dcs_cmd, work, 256);
        return 0;
    }
    if (is("INST_AUTO_RESTART")) {
        int32_t rc =
            range(v, 0, 1, "INST_AUTO_RESTART is invalid, must be 0 or 1!\n", CFG_FAM_ERR_BAD_KEY);
        g->inst_auto_restart = rc == 0 ? (uint32_t)v : g->inst_auto_restart;
        return rc;
    }
    if (is("DW_ERROR_TIME") || is("INST_ERROR_TIME") || is("MODE_CHANGE_TIMEOUT")) {
        char msg[128];
        snprintf(msg, sizeof msg,
                 is("MODE_CHANGE_TIMEOUT") ? "%s value invalid, must between %d and %d\n"
                                           : "%s invalid, must between %d and %d!\n",
                 k, 3, 1800);
        // The limit of 1800 also makes the narrowing to 16 bits below lossless.
        int32_t rc = range(v, 3, 1800, msg, bad);
        if (rc == 0) {
            if (is("DW_ERROR_TIME")) {
                g->dw_error_time = (uint16_t)v;
            } else if (is("INST_ERROR_TIME")) {
                g->inst_error_time = (uint16_t)v;
            } else {
                g->mode_change_timeout = (uint32_t)v;
            }
        }
        return rc;
    }
    if (is("INST_INI") || is("DCR_INI") || is("DCS_INI")) {
        copy_text(is("INST_INI")  ? g->inst_ini
                  : is("DCR_INI") ? g->dcr_ini
                                  : g->dcs_ini,
                  work, 256);
        return 0;
    }
    // Accepted without being stored, so a file that has this key still loads.
    if (is("INST_HOST_CHECK")) {
        return 0;
    }
    // One row per plain numeric key, with inclusive limits. A null msg asks for a message built
    // from the key and its limits.
    struct Range {
        const char* key;
        uint64_t lo, hi;
        const char* msg;
    };
    static const Range ranges[] = {
        {"INST_SERVICE_IP_CHECK", 0, 1,
         "ERROR: INST_SERVICE_IP_CHECK is invalid, must be 0 or 1!\n"},
        {"INST_RECOVER_TIME", 3, 86400,
         "INST_RECOVER_TIME invalid, must between 3 and 86400(s)!\n"},
        {"RLOG_SEND_THRESHOLD", 0, 86400,
         "RLOG_SEND_THRESHOLD invalid, must between 0 and 86400!\n"},
        {"RLOG_APPLY_THRESHOLD", 0, 600000,
         "RLOG_APPLY_THRESHOLD invalid, must between 0 and 600000!\n"},
        {"DW_RECONNECT", 0, 2, "DW_RECONNECT invalid, must be 0 or 1 or 2!\n"},
        {"DW_FAILOVER_FORCE", 0, 1, "DW_FAILOVER_FORCE invalid, must be 0 or 1!\n"},
        {"DW_SUSPEND_CHECK", 0, 1, "DW_SUSPEND_CHECK invalid, must be 0 or 1!\n"},
        {"DW_RECOVER_MODE", 0, 1, "DW_RECOVER_MODE value invalid!\n"},
        {"DW_OPEN_FORCE_TIMEOUT", 0, 86400, nullptr},
        {"DCS_PORT", 1024, 65534, "DCS_PORT invalid!\n"},
        {"INST_RESTART_CNT", 0, 1024, "INST_RESTART_CNT value invalid!\n"},
        {"DW_LOG_FLAG", 0, 1, "DW_LOG_FLAG must be 0 or 1!\n"},
    };
    for (const Range& r : ranges) {
        if (!is(r.key)) {
            continue;
        }
        // A recovery time that is too small is raised, not refused: 1 becomes 3. Only the upper
        // limit can still fail, as 90000 does.
        if (is("INST_RECOVER_TIME") && v < 3) {
            v = 3;
        }
        char msg[128];
        if (r.msg == nullptr) {
            snprintf(msg, sizeof msg, "%s value invalid, must between %d and %d\n", r.key,
                     (int)r.lo, (int)r.hi);
        }
        int32_t rc = range(v, r.lo, r.hi, r.msg != nullptr ? r.msg : msg, bad);
        if (rc < 0) {
            return rc;
        }
        // No row allows more than 600000, so nothing is lost here, and the rows stored in 16-bit
        // fields end at 1024 or below.
        uint32_t u = (uint32_t)v;
        if (is("INST_SERVICE_IP_CHECK")) {
            g->inst_service_ip_check = u;
        } else if (is("INST_RECOVER_TIME")) {
            g->inst_recover_time = u;
        } else if (is("RLOG_SEND_THRESHOLD")) {
            g->rlog_send_threshold = u;
        } else if (is("RLOG_APPLY_THRESHOLD")) {
            g->rlog_apply_threshold = u;
        } else if (is("DW_RECONNECT")) {
            g->dw_reconnect = (int32_t)u;
        } else if (is("DW_FAILOVER_FORCE")) {
            g->dw_failover_force = (int32_t)u;
        } else if (is("DW_SUSPEND_CHECK")) {
            g->dw_suspend_check = (int32_t)u;
        } else if (is("DW_RECOVER_MODE")) {
            g->dw_recover_mode = (uint16_t)u;
        } else if (is("DW_OPEN_FORCE_TIMEOUT")) {
            g->dw_open_force_timeout = u;
        } else if (is("DCS_PORT")) {
            g->dcs_port = u;
        } else if (is("INST_RESTART_CNT")) {
            g->inst_restart_cnt = (uint16_t)u;
        } else {
            // The last branch takes whatever row is left, which is DW_LOG_FLAG. A new row in the
            // table needs its own branch above, or its value would land in this field.
            g->dw_log_flag = u;
        }
        return 0;
    }
    if (is("AUTO_MODE_CHANGE")) {
        uint16_t m = dw2_cfg_get_mode_change_by_name(work);
        if (m == 0xFFFF) {
            char list[128];
            dw2_cfg_mode_change_str_make(list);
            aq_fprintf_inner(stderr, "ERROR: AUTO_MODE_CHANGE is invalid, must be in %s\n", list);
            return bad;
        }
        g->auto_mode_change = m;
        return 0;
    }
    if (is("DW_USR_NAME_ARR")) {
        // Only names are known at this point. The two counts are set alike, and
        // dw2_cfg_set_dw_usr_id_arr fills in the identifiers later, one for each name at the same
        // index.
        uint32_t n = utl_str_to_name_arr(work, DW2_MAX_USERS, g->usr_names);
        g->n_usr_id = g->n_usr_name = (uint16_t)n;
        return 0;
    }
    // Reached by a key that the ini table knows but a watch group has no field for.
    return CFG_FAM_ERR_BAD_KEY;
}

// Replaces the current configuration by the one in path. The old groups go first, so after a
// failure the configuration is empty, not the former one. path must not be null.
int32_t
dw2_cfg_sys_init(void* ctx, const char* path, int32_t check)
{
    dw2_cfg_sys_destroy();
    int32_t rc = ini_read_other_info_for_posix(nullptr, path, INI_OTHER_WATCHER);
    if (rc >= 0) {
        rc = dw2_cfg_sys_validate(ctx, check);
    }
    if (rc < 0) {
        dw2_cfg_sys_destroy();
        return rc;
    }
    // Recorded last, because dw2_cfg_sys_destroy clears it with everything else.
    copy_text(dw2_cfg_sys.path, path, 256);
    return 0;
}

// An identifier that is already listed, or one that finds the array full, is dropped and the
// answer is still 0. The caller can't tell from the result whether it was added.
int32_t
dw2_group_cfg_add_dw_usr_if_necessary(dw2_group_cfg* g, uint16_t id)
{
    if (utl_is_id_in(g->n_usr_id, g->usr_ids, id) || g->n_usr_id >= DW2_MAX_USERS) {
        return 0;
    }
    g->usr_ids[g->n_usr_id++] = id;
    return 0;
}

// Turns the user names of a group into identifiers. It needs dw_name and the user list to be in
// place. With no names to resolve, the result is that of the lookup of dw_name.
int32_t
dw2_cfg_set_dw_usr_id_arr_low(dw2_group_cfg* g)
{
    int16_t self_id = 0, self_site = 0;
    int32_t rc = netsvr_cfg_find_usr_id_by_name(dw2_cfg_sys.dw_name, &self_id, &self_site);
    for (uint16_t i = 0; i < g->n_usr_id && i < DW2_MAX_USERS; i++) {
        int16_t id = 0, site = 0;
        rc = netsvr_cfg_find_usr_id_by_name(g->usr_names[i], &id, &site);
        if (rc < 0) {
            aq_fprintf_inner(stderr, "DW_USR_NAME_ARR value invalid, netusr %s not found!\n",
                             g->usr_names[i]);
            return rc;
        }
        // Identifier and site must both match: the same identifier at another site is a different
        // user.
        if (id == self_id && site == self_site) {
            aq_fprintf_inner(stderr,
                             "DW_USR_NAME_ARR value invalid, netusr %s is local xqwatcher, please "
                             "check xqwatcher.ini!\n",
                             g->usr_names[i]);
            return kErrUser;
        }
        g->usr_ids[i] = (uint16_t)id;
    }
    return rc;
}

// Stops at the first group that fails; the groups after it keep the identifiers they had.
int32_t
dw2_cfg_set_dw_usr_id_arr(void)
{
    for (dw2_group_cfg* g = dw2_cfg_sys.first; g != nullptr; g = g->next) {
        int32_t rc = dw2_cfg_set_dw_usr_id_arr_low(g);
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

// Completes the service address in netsvr mode. dw2_cfg_set_info_by_ini leaves it empty there, and
// the address comes from the watcher's own user entry, so dw_name must be known by now. An unknown
// user leaves the field unchanged.
void
dw2_cfg_set_self_uid(uint16_t id)
{
    dw2_cfg_sys.self_uid = id;
    for (dw2_group_cfg* g = dw2_cfg_sys.first; g != nullptr; g = g->next) {
        if (g->inst_service_ip_check != 1) {
            continue;
        }
        netusr_item* u = netsvr_cfg_find_usr_by_name(dw2_cfg_sys.dw_name);
        if (u != nullptr) {
            copy_text(g->service_ip, u->host, 64);
        }
    }
}

// Looks the instance up in the mail configuration. host needs 65 bytes. Both outputs are cleared
// first, so a failure leaves an empty host and port 0.
int32_t
dw2_cfg_get_ip_port(const dw2_group_cfg* g, const char* inst_name, char* host, uint16_t* port)
{
    host[0] = '\0';
    *port = 0;
    mal_cfg* m = mal_cfg_get_by_inst_name(inst_name);
    if (m == nullptr) {
        aq_fprintf_inner(stderr, "xqmal.ini not configure instance(%s)\n", inst_name);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // A local group may do without a watch port and then gets port 0 with a success.
    if (m->mal_dw_port == 0 && !dw2_type_is_local(g->type_word)) {
        aq_fprintf_inner(stderr, "instance(%s) in xqmal.ini not configure MAL_DW_PORT\n",
                         inst_name);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    *port = m->mal_dw_port;
    copy_text(host, m->mal_host, 64);
    return 0;
}

// Works out for a global group whom it watches and which watchers it connects to. It extends
// type_word, fills one destination group per matching archive and collects the remote addresses.
// inst_name must be set and the archive configuration loaded.
int32_t
dw2_set_tcp_conn_info(struct arch_cfg_sys* a, dw2_group_cfg* g, int32_t mpp_flag)
{
    uint16_t kind = 0;
    // REALTIME wins when both kinds are configured; the TIMELY archives are then passed over in
    // the loop below.
    if (any_of_type(a, ARCH_TYPE_REALTIME)) {
        kind = ARCH_TYPE_REALTIME;
    } else if (any_of_type(a, ARCH_TYPE_TIMELY)) {
        kind = ARCH_TYPE_TIMELY;
    } else {
        aq_fprintf_inner(stderr, "Xqwatcher is GLOBAL type, but has not configured REALTIME or "
                                 "TIMELY archive in xqarch.ini\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    dw2_cfg_set_arch_type(&g->type_word, kind);
    if (kind == ARCH_TYPE_REALTIME) {
        dw2_type_set_mpp(&g->type_word, mpp_flag);
    }
    bool net = dw2_cfg_use_netsvr();
    uint16_t self_seq = 0xFFFF;
    mal_cfg* self = nullptr;
    if (!net) {
        // The own number is needed only to decide who connects to whom, which netsvr mode does not
        // do by address.
        self_seq = mal_cfg_get_seqno_by_inst_name(g->inst_name);
        if (self_seq == 0xFFFF) {
            aq_fprintf_inner(stderr, "Self instance(%s) not configured in xqmal.ini\n",
                             g->inst_name);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        self = mal_cfg_get_by_inst_name(g->inst_name);
    }
    uint16_t n_grp = 0, n_remote = 0;
    for (const arch_cfg* c = a->first; c != nullptr && n_grp < DW2_MAX_DEST_GRPS; c = c->next) {
        if (c->type != kind) {
            continue;
        }
        dw2_dest_grp& d = g->dest_grps[n_grp];
        memset(&d, 0, sizeof d);
        // A count of 0 means a single destination held in dest; otherwise the names are in
        // inst_names.
        uint32_t n = c->inst_count > 0 ? c->inst_count : 1;
        for (uint32_t i = 0; i < n && i < DW2_MAX_DESTS; i++) {
            const char* dest = c->inst_count > 0 ? c->inst_names[i] : c->dest;
            copy_text(d.names[i], dest, 16);
            d.n++;
            // In netsvr mode the names are enough, so host and port of the destination stay zero.
            if (net) {
                continue;
            }
            mal_cfg* m = mal_cfg_get_by_inst_name(dest);
            if (m == nullptr) {
                aq_fprintf_inner(stderr, "Archive dest(%s) not configured in xqmal.ini\n", dest);
                return CFG_FAM_ERR_BAD_VALUE;
            }
            copy_text(d.mal_host[i], m->mal_host, 64);
            copy_text(d.mal_inst_host[i], m->mal_inst_host, 64);
            d.dw_port[i] = m->mal_dw_port;
            /* Of two watchers that watch each other, only the lower number connects. */
            if (self_seq < m->seqno && n_remote < DW2_MAX_REMOTE) {
                // Equal link marks select mal_host, different ones mal_inst_host. As an example of
                // the rule above, number 0 connects to number 1, while number 1 finds 1 < 0 false
                // and adds nothing.
                bool same_link = self != nullptr && self->mal_link_magic == m->mal_link_magic;
                copy_text(g->remote_hosts[n_remote], same_link ? m->mal_host : m->mal_inst_host,
                          64);
                g->remote_ports[n_remote] = m->mal_dw_port;
                n_remote++;
            }
        }
        n_grp++;
    }
    g->n_dest_grp = n_grp;
    // In netsvr mode the remote watchers are the configured users, not addresses gathered above.
    g->n_remote = net ? g->n_usr_id : n_remote;
    return 0;
}

// Reads the xq.ini of the watched instance and copies what the group needs, then checks that the
// archive and mail settings fit the watch type. The loaded ini is needed almost to the end, so
// exits go through two helpers that release it.
int32_t
dw2_cfg_set_info_by_ini(void* ctx, dw2_group_cfg* g)
{
    (void)ctx;
    if (g->inst_ini[0] == '\0') {
        aq_fprintf_inner(stderr, "INST_INI has not configured in xqwatcher.ini!\n");
        return kErrFile;
    }
    mpp_cfg_sys_mutex_create();
    int32_t rc = ini_read_info(nullptr, g->inst_ini, 0);
    if (rc < 0) {
        mpp_cfg_sys_mutex_free();
        aq_fprintf_inner(stderr, "Read xq.ini(%s) failed, code = %d!\n", g->inst_ini, rc);
        return kErrFile;
    }
    auto value = [](uint32_t n) { return ini_get_value2(nullptr, n); };
    auto text = [](uint32_t n) {
        const char* t = ini_get_str_value(nullptr, n);
        return t != nullptr ? t : "";
    };
    // The way out while the mutex exists. Exits after its release must use done instead, or the
    // mutex would be freed twice.
    auto leave = [&](int32_t code) {
        mpp_cfg_sys_mutex_free();
        ini_destroy();
        return code;
    };
    bool local = dw2_type_is_local(g->type_word);
    uint32_t netsvr_key = (uint32_t)value(INI_PARA_NETSVR_SHM_KEY);
    // A global group needs archives and a way to reach its peers: either mal_ini or a netsvr key
    // will do. A local group needs neither.
    if (!local &&
        (value(INI_PARA_ARCH_INI) == 0 || (value(INI_PARA_MAL_INI) == 0 && netsvr_key == 0))) {
        aq_fprintf_inner(stderr, "xq.ini has not configured arch_ini or mal_ini!\n");
        return leave(kErrFile);
    }
    g->inst_dw_port = (uint32_t)value(INI_PARA_DW_PORT);
    g->inst_port = (uint32_t)value(INI_PARA_PORT_NUM);
    copy_text(g->inst_name, text(INI_PARA_INSTANCE_NAME), 128);
    copy_text(g->system_path, text(INI_PARA_SYSTEM_PATH), 256);
    copy_text(g->system_path2, g->system_path, 256);
    // The first group with a nonzero key settles the flag and the watcher's name for all groups.
    // Until then each group's xq.ini sets them again, and later groups leave them alone.
    if (dw2_cfg_sys.netsvr_flag == 0) {
        dw2_cfg_sys.netsvr_flag = netsvr_key;
        copy_text(dw2_cfg_sys.dw_name, text(INI_PARA_DW_NAME), 128);
        for (uint16_t i = 0; i < g->n_usr_name && dw2_cfg_sys.dw_name[0] != '\0'; i++) {
            if (strcasecmp(g->usr_names[i], dw2_cfg_sys.dw_name) == 0) {
                aq_fprintf_inner(stderr, "DW_NAME %s cannot configure in DW_USR_NAME_ARR\n",
                                 dw2_cfg_sys.dw_name);
                return leave(kErrUser);
            }
        }
    }
    if (dw2_cfg_sys.netsvr_flag != 0 && dw2_cfg_sys.dw_name[0] == '\0') {
        aq_fprintf_inner(stderr, "xq.ini has not configured DW_NAME!\n");
        return leave(kErrFile);
    }
    mpp_cfg_sys_mutex_free();
    // A local group has no service address check, whatever the file says.
    if (local) {
        g->inst_service_ip_check = 0;
    }
    struct mal_cfg_sys* mal = mal_cfg_sys_get();
    struct arch_cfg_sys* a = arch_cfg_sys_get();
    // From here the archive configuration is held too, so each return has to release it along with
    // the ini.
    auto done = [&](int32_t code) {
        arch_cfg_sys_release();
        ini_destroy();
        return code;
    };
    g->service_ip[0] = '\0';
    // Without netsvr the address is the instance's own host. In netsvr mode dw2_cfg_set_self_uid
    // supplies it later.
    if (g->inst_service_ip_check == 1 && dw2_cfg_sys.netsvr_flag == 0 && mal->self != nullptr) {
        copy_text(g->service_ip, mal->self->mal_inst_host, 64);
    }
    if (any_of_type(a, ARCH_TYPE_REMOTE) && g->dcr_ini[0] == '\0') {
        aq_fprintf_inner(stderr, "Local instance is KLT cluster, need configure DCR_INI in "
                                 "xqwatcher.ini!\n");
        return done(kErrFile);
    }
    int32_t mpp = value(INI_PARA_MPP_INI);
    if (!local) {
        if (mal->n_site == 0 && netsvr_key == 0) {
            aq_fprintf_inner(stderr,
                             "xqmal.ini not configured or MAL_INI in xq.ini not configured\n");
            return done(CFG_FAM_ERR_BAD_VALUE);
        }
        if (mpp == 1 && !any_of_type(a, ARCH_TYPE_REALTIME)) {
            aq_fprintf_inner(stderr, "MPP_INI value is 1 in xq.ini, but not configured REALTIME "
                                     "archive in xqarch.ini\n");
            // The opposite rule for a local group: archives of the two watched kinds contradict
            // the LOCAL type and are refused.
            return done(CFG_FAM_ERR_BAD_VALUE);
        }
    } else if (any_of_type(a, ARCH_TYPE_REALTIME) || any_of_type(a, ARCH_TYPE_TIMELY)) {
        aq_fprintf_inner(
            stderr, "Local xqwatcher's DW_TYPE is LOCAL in xqwatcher.ini, cannot configured "
                    "REALTIME or TIMELY archive in xqarch.ini, you need modify one of them!\n");
        return done(CFG_FAM_ERR_BAD_VALUE);
    }
    // Applies to local groups as well: once sites are configured, the instance must be among them
    // and have a watch port.
    if (mal->n_site > 0) {
        mal_cfg* own = mal_cfg_get_by_inst_name(g->inst_name);
        if (own == nullptr) {
            aq_fprintf_inner(stderr, "xqmal.ini not configured self instance(%s)\n", g->inst_name);
            return done(CFG_FAM_ERR_BAD_VALUE);
        }
        if (own->mal_dw_port == 0) {
            aq_fprintf_inner(stderr, "instance(%s) in xqmal.ini not configured MAL_DW_PORT\n",
                             g->inst_name);
            return done(CFG_FAM_ERR_BAD_VALUE);
        }
        g->mal_dw_port = own->mal_dw_port;
        copy_text(g->mal_host, own->mal_host, 64);
    }
    // The log library gets only the folder and path helpers from here. This setup comes before the
    // reports below.
    elog_dll_hook_init(make_dir, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       real_path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
    elog_dll_set_inst_name(g->inst_name);
    elog_dll_var_init(0, 0, "xqwatcher", "xqwatcher_%s", os_prcs_get_cur_id(), 0);
    if (local) {
        g->n_remote = 0;
        elog_report_ex(ELOG_INFO,
                       "Xqwatcher(%s) is in LOCAL watch type, not need to connect remote "
                       "xqwatchers.",
                       g->name);
    } else {
        int32_t rc2 = dw2_set_tcp_conn_info(a, g, mpp);
        if (rc2 < 0) {
            return done(rc2);
        }
        if (g->n_remote == 0) {
            elog_report_ex(ELOG_INFO, "Xqwatcher(%s) do not need to connect remote xqwatchers.",
                           g->name);
        }
    }
    return done(0);
}

}  // extern "C"
