/* The watcher file completed: validation of the groups, the effective startup
 * commands, run-time changes with the file rewritten, and the monitor-file lines
 * that watch each group. */
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "cfg_fam_priv.h"
#include "xq/cfg.h"
#include "xq/cfg_arch.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_mpp.h"
#include "xq/cfg_watch.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"

namespace {

// Answers an xq.ini that can't be read or that lacks arch_ini or mal_ini when monitor lines are
// produced.
constexpr int32_t kErrFile = -104;
// Answers a file with more than DW2_MAX_GROUPS groups.
constexpr int32_t kErrTooMany = -9422;
// Answers a watcher file path without the ini extension.
constexpr int32_t kErrPostfix = -2423;
// Limit for the name and value texts of a change; a name must be shorter than this.
constexpr size_t kKeyMax = 128;

// dst needs cap + 1 bytes, since the terminator comes after up to cap characters. Longer text is
// cut.
void
copy_text(char* dst, const char* src, size_t cap)
{
    size_t n = strnlen(src, cap);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// The output string is argument 1, so the format is 2 and its values start at 3; this lets the
// compiler check the calls.
void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void
appendf(std::string& out, const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) {
        // vsnprintf returns the length the full text would have had. When that is 1024 or more,
        // only the 1023 characters really in the buffer are appended.
        out.append(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
    }
}

/* A command that names the program (upper case) followed by a blank or the end,
 * without SERVICE, starts that program directly: the ini path is appended. */
void
effective(const char* written, char* cmd, const char* program, const char* ini, uint16_t* flag)
{
    char head[257];
    // Works from a copy because cmd is also the output, and snprintf must not read from the buffer
    // it writes.
    copy_text(head, cmd[0] != '\0' ? cmd : written, 256);
    std::string up = head;
    for (char& c : up) {
        c = (char)toupper((unsigned char)c);
    }
    // The search runs on the upper-case copy, so "/opt/xqserver" matches XQSERVER at 5 and ends at
    // 13, the end of the text. In "/opt/xqserverd" a D follows, so the command is left as it is.
    size_t at = up.find(program);
    size_t end = at == std::string::npos ? at : at + strlen(program);
    if (up.find("SERVICE") == std::string::npos && at != std::string::npos &&
        (end == up.size() || up[end] == ' ')) {
        *flag = 1;
        // Room for 256 characters of command, a blank, 256 of path and the terminator, so cmd must
        // be at least 514 bytes. A second pass would find the program followed by a blank and
        // append the path again, so run this once per reading.
        snprintf(cmd, 514, "%s %s", head, ini);
    } else {
        *flag = 0;
        copy_text(cmd, head, 256);
    }
}

// False for an empty list; the list head must not be null.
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

/* The keys a change may store, with their fields. */
bool
field_of(dw2_group_cfg* g, const char* key, uint32_t** u32, uint16_t** u16, int32_t** i32)
{
    *u32 = nullptr;
    *u16 = nullptr;
    *i32 = nullptr;
    // On success exactly one of the pointers is set, and for the keys below it is u32 or u16. A
    // field of another width needs its matching pointer, since the caller writes through whichever
    // one is set.
    auto is = [&](const char* n) { return strcasecmp(key, n) == 0; };
    if (is("DW_MODE")) {
        *u16 = &g->dw_mode;
    } else if (is("INST_AUTO_RESTART")) {
        *u32 = &g->inst_auto_restart;
    } else if (is("DW_ERROR_TIME")) {
        *u16 = &g->dw_error_time;
    } else if (is("INST_ERROR_TIME")) {
        *u16 = &g->inst_error_time;
    } else if (is("INST_SERVICE_IP_CHECK")) {
        *u32 = &g->inst_service_ip_check;
    } else if (is("INST_RECOVER_TIME")) {
        *u32 = &g->inst_recover_time;
    } else if (is("RLOG_SEND_THRESHOLD")) {
        *u32 = &g->rlog_send_threshold;
    } else if (is("RLOG_APPLY_THRESHOLD")) {
        *u32 = &g->rlog_apply_threshold;
    } else if (is("DW_RECOVER_MODE")) {
        *u16 = &g->dw_recover_mode;
    } else if (is("AUTO_MODE_CHANGE")) {
        *u16 = &g->auto_mode_change;
    } else {
        // Also reached by keys that the reader accepts but a change may not touch, such as
        // INST_OGUID. All three pointers are null then.
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Builds the effective start command in startup_cmd and leaves inst_startup_cmd as written.
// Automatic restart without a command is only reported: the result is 0 in every case.
int32_t
dw2_cfg_cmd_str_validate(dw2_group_cfg* g)
{
    if (g->inst_auto_restart == 1 && g->startup_cmd[0] == '\0') {
        aq_fprintf_inner(stderr,
                         "Group(%s) INST_AUTO_RESTART value is 1, but INST_STARTUP_CMD not "
                         "configured in xqwatcher ini file!\n",
                         g->name);
        return 0;
    }
    if (g->startup_cmd[0] != '\0') {
        effective(g->inst_startup_cmd, g->startup_cmd, "XQSERVER", g->inst_ini, &g->starts_server);
    }
    return 0;
}

// Same treatment for the second command, with XQDCS as the program and dcs_ini as the appended
// path. An empty command is left alone.
int32_t
dw2_cfg_dcs_cmd_str_validate(dw2_group_cfg* g)
{
    if (g->dcs_cmd[0] != '\0') {
        effective(g->dcs_startup_cmd, g->dcs_cmd, "XQDCS", g->dcs_ini, &g->starts_dcs);
    }
    return 0;
}

// With check 0 only the name is tested. Otherwise the group is also completed: its commands are
// made effective and its instance data is read from xq.ini, so this changes the group and is not a
// pure test.
int32_t
dw2_cfg_group_validate(void* ctx, dw2_group_cfg* g, int32_t check)
{
    size_t n = strlen(g->name);
    if (n == 0 || n > DW2_NAME_MAX) {
        aq_fprintf_inner(stderr, "Invalid group name, length must be less than 16.\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (check == 0) {
        return 0;
    }
    // The mark set by dw2_group_cfg_create is still there, so the file had no INST_OGUID for this
    // group.
    if (g->inst_oguid == DW2_OGUID_UNSET) {
        aq_fprintf_inner(stderr, "INST_OGUID not configured in xqwatcher.ini file.\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    for (dw2_group_cfg* o = dw2_cfg_sys.first; o != nullptr; o = o->next) {
        // Groups are compared by address to leave out the group itself, as its own identifier
        // would match.
        if (o != g && o->inst_oguid == g->inst_oguid) {
            aq_fprintf_inner(stderr,
                             "Can not configure same INST_OGUID value in different group!.\n");
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    dw2_cfg_cmd_str_validate(g);
    dw2_cfg_dcs_cmd_str_validate(g);
    // Must come before the checks below: it fills in inst_name, the ports and the final type word
    // they read.
    int32_t rc = dw2_cfg_set_info_by_ini(ctx, g);
    if (rc < 0) {
        return rc;
    }
    const char* in = g->inst_name;
    // In netsvr mode the peers are reached by user name, so the port rules are skipped.
    if (!dw2_cfg_use_netsvr()) {
        bool global = !dw2_type_is_local(g->type_word);
        if (global && g->mal_dw_port == 0) {
            aq_fprintf_inner(stderr, "Instance(%s) MAL_DW_PORT has not configured in xqmal.ini\n",
                             in);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (g->inst_dw_port == 0) {
            if (global) {
                aq_fprintf_inner(
                    stderr, "Instance(%s) MAL_INST_DW_PORT in xqmal.ini has not configured\n", in);
            } else {
                aq_fprintf_inner(stderr, "Instance(%s) DW_PORT in xq.ini has not configured\n", in);
            }
            return CFG_FAM_ERR_BAD_VALUE;
        }
        // Both ports are set for a global group by now and must differ. A local group without a
        // mail port has 0 here, which can't equal the nonzero instance port.
        if (g->mal_dw_port == g->inst_dw_port) {
            aq_fprintf_inner(stderr,
                             "Instance(%s) DW_PORT(%d) in xq.ini is same with MAL_DW_PORT in "
                             "xqmal.ini\n",
                             in, (int)g->inst_dw_port);
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    // Forced opening after a timeout and automatic restart exclude each other.
    if (g->dw_open_force_timeout > 0 && g->inst_auto_restart == 1) {
        aq_fprintf_inner(stderr,
                         "Instance(%s) DW_OPEN_FORCE_TIMEOUT > 0 and INST_AUTO_RESTART = 1\n", in);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    return 0;
}

// Checks the set as a whole as well as each group. An empty list is refused, and the first failing
// group ends the run, leaving later groups unfinished; dw2_cfg_sys_init then discards them all.
int32_t
dw2_cfg_sys_validate(void* ctx, int32_t check)
{
    if (dw2_cfg_sys.n_grp == 0) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (dw2_cfg_sys.n_grp > DW2_MAX_GROUPS) {
        return kErrTooMany;
    }
    uint32_t with_dcr = 0;
    for (dw2_group_cfg* g = dw2_cfg_sys.first; g != nullptr; g = g->next) {
        int32_t rc = dw2_cfg_group_validate(ctx, g, check);
        if (rc < 0) {
            return rc;
        }
        // Counted after the group passed. A DCR_INI ties the watcher to a cluster, and just one
        // group may do that.
        with_dcr += g->dcr_ini[0] != '\0' ? 1 : 0;
    }
    if (with_dcr > 1) {
        aq_fprintf_inner(stderr, "Can only configure one group in xqwatcher.ini if local instance "
                                 "is KLT cluster!\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    return 0;
}

// Checks a change without making it. A null text means the number in value is meant; an empty text
// is an error. row and out hold -1 and 0 unless the check succeeds.
int32_t
dw2_cfg_check_alter(const char* key, const char* text, uint32_t value, int32_t* row, uint32_t* out)
{
    *row = -1;
    *out = 0;
    if (key == nullptr || key[0] == '\0' || strlen(key) >= kKeyMax ||
        (text != nullptr && text[0] == '\0')) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t r = ini_get_other_ini_array_index(key);
    if (r < 0) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    const ini_other_item* item = ini_get_other_ini_info_by_index((uint32_t)r);
    uint64_t v = value;
    // Type 0 is numeric and has limits in the table. For other keys the text is not interpreted
    // and value is handed on unchecked.
    if (item->type == 0) {
        if (text != nullptr) {
            char work[kKeyMax + 1];
            copy_text(work, text, kKeyMax);
            if (!ini_is_integer(work)) {
                return CFG_FAM_ERR_BAD_VALUE;
            }
            v = strtoull(work, nullptr, 0);
        }
        // Compared as signed numbers because the limits in the table are signed.
        if ((int64_t)v < item->min_value || (int64_t)v > item->max_value) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    // The shortest error time is 3 whatever the table allows, the same lower limit the reader
    // applies. Without this, a change could write a file that no longer loads.
    if (strcasecmp(item->name, "DW_ERROR_TIME") == 0 && v <= 2) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    *row = r;
    *out = (uint32_t)v;
    return 0;
}

// Narrows dw2_cfg_check_alter to the keys a monitor may change. DW_MODE and AUTO_MODE_CHANGE are
// left out, so they get the bad-key answer here although a direct change accepts them.
int32_t
dw2_cfg_check_alter_for_dwmon(const char* key, const char* text, uint32_t value, int32_t* row,
                              uint32_t* out)
{
    static const char* const kAllowed[] = {
        "INST_AUTO_RESTART", "DW_ERROR_TIME",       "INST_ERROR_TIME",      "INST_SERVICE_IP_CHECK",
        "INST_RECOVER_TIME", "RLOG_SEND_THRESHOLD", "RLOG_APPLY_THRESHOLD", "DW_RECOVER_MODE"};
    *row = -1;
    *out = 0;
    for (const char* k : kAllowed) {
        if (key != nullptr && strcasecmp(key, k) == 0) {
            return dw2_cfg_check_alter(key, text, value, row, out);
        }
    }
    return CFG_FAM_ERR_BAD_KEY;
}

// Appends one group in the form the reader accepts. The section is built in a string first, so
// when memory runs out the buffer keeps its former content and only its oom mark is set.
int32_t
dw2_cfg_to_buf(arch_text* text, const dw2_group_cfg* g)
{
    std::string t;
    appendf(t, "\n[%s]\n", g->name);
    // Written from the low byte of the type word, so 0x1201 comes out as GLOBAL; the kind and the
    // MPP mark are worked out again at the next reading.
    appendf(t, "    DW_TYPE               = %s\n", dw2_cfg_get_type_name(g->type_word));
    appendf(t, "    DW_MODE               = %s\n", dw2_cfg_get_mode_name(g->dw_mode));
    appendf(t, "    DW_ERROR_TIME         = %d\n", g->dw_error_time);
    appendf(t, "    INST_ERROR_TIME       = %d\n", g->inst_error_time);
    appendf(t, "    INST_RECOVER_TIME     = %d\n", (int)g->inst_recover_time);
    appendf(t, "    INST_INI              = %s\n", g->inst_ini);
    appendf(t, "    DCR_INI               = %s\n", g->dcr_ini);
    /* Nor an unset identifier: its -1 would not read back either. */
    if (g->inst_oguid != DW2_OGUID_UNSET) {
        appendf(t, "    INST_OGUID            = %d\n", (int)g->inst_oguid);
    }
    /* The reader refuses an empty command, so an unset one is not written. */
    if (g->inst_startup_cmd[0] != '\0') {
        // The command as written, not the effective one. Writing the latter would store the
        // appended ini path, and the next validation would add it once more.
        appendf(t, "    INST_STARTUP_CMD      = %s\n", g->inst_startup_cmd);
    }
    appendf(t, "    INST_AUTO_RESTART     = %d\n", (int)g->inst_auto_restart);
    appendf(t, "    INST_SERVICE_IP_CHECK = %d\n", (int)g->inst_service_ip_check);
    appendf(t, "    RLOG_SEND_THRESHOLD   = %d\n", (int)g->rlog_send_threshold);
    appendf(t, "    RLOG_APPLY_THRESHOLD  = %d\n\n", (int)g->rlog_apply_threshold);
    appendf(t, "    DW_RECONNECT          = %d\n", g->dw_reconnect);
    appendf(t, "    DW_FAILOVER_FORCE     = %d\n", g->dw_failover_force);
    appendf(t, "    DW_SUSPEND_CHECK      = %d\n", g->dw_suspend_check);
    appendf(t, "    INST_RESTART_CNT      = %d\n", g->inst_restart_cnt);
    appendf(t, "    DW_LOG_FLAG           = %d\n", (int)g->dw_log_flag);
    appendf(t, "    DW_RECOVER_MODE       = %d\n", g->dw_recover_mode);
    if (g->n_usr_name > 0) {
        t += "    DW_USR_NAME_ARR       = ";
        for (uint16_t i = 0; i < g->n_usr_name && i < DW2_MAX_USERS; i++) {
            // A comma after each name but the last, which ends the line.
            appendf(t, i + 1 < g->n_usr_name ? "%s," : "%s\n", g->usr_names[i]);
        }
    }
    appendf(t, "    AUTO_MODE_CHANGE      = %s\n",
            dw2_cfg_get_mode_change_str_by_stat(g->auto_mode_change));
    appendf(t, "    MODE_CHANGE_TIMEOUT   = %d\n", (int)g->mode_change_timeout);
    appendf(t, "    DW_OPEN_FORCE_TIMEOUT = %d\n", (int)g->dw_open_force_timeout);
    /* The KLT settings go back too, when set: a run-time change must not lose them. */
    if (g->dcs_startup_cmd[0] != '\0') {
        appendf(t, "    DCS_STARTUP_CMD       = %s\n", g->dcs_startup_cmd);
    }
    if (g->dcs_ini[0] != '\0') {
        appendf(t, "    DCS_INI               = %s\n", g->dcs_ini);
    }
    if (g->dcs_port != 0) {
        appendf(t, "    DCS_PORT              = %d\n", (int)g->dcs_port);
    }
    // One byte more than the text for the terminator, which len does not count.
    size_t need = text->len + t.size() + 1;
    if (need > text->cap) {
        size_t cap = text->cap != 0 ? text->cap : 1024;
        // Doubling keeps repeated growth cheap. Starting from the 31 bytes of the heading, a need
        // of 1000 goes through 62, 124, 248, 496 and 992 to 1984.
        while (cap < need) {
            cap *= 2;
        }
        // Kept in a separate pointer: when realloc fails the old block is still valid and still
        // belongs to text, whose owner frees it.
        char* p = (char*)realloc(text->data, cap);
        if (p == nullptr) {
            text->oom = 1;
            return CFG_FAM_ERR_OOM;
        }
        text->data = p;
        text->cap = cap;
    }
    // Starts on the old terminator, so the sections follow each other without a gap.
    memcpy(text->data + text->len, t.data(), t.size());
    text->len += t.size();
    text->data[text->len] = '\0';
    return 0;
}

// Changes one setting in memory and in the file together. The field is set first, because the file
// is generated from the groups; if writing fails the field gets its old value back. msg receives
// the outcome for most, not all, results.
int32_t
dw2_cfg_alter(const char* path, const char* grp_name, const char* key, uint32_t value, char* msg,
              int32_t mon_flag)
{
    int32_t row = -1;
    uint32_t v = 0;
    // A request from a monitor has the shorter list of keys.
    int32_t rc = mon_flag == 1 ? dw2_cfg_check_alter_for_dwmon(key, nullptr, value, &row, &v)
                               : dw2_cfg_check_alter(key, nullptr, value, &row, &v);
    if (rc < 0) {
        cfg_fam_msg(msg,
                    "Invalid parameter name or parameter value, parameter name: %s value:%d.\n",
                    key != nullptr ? key : "", (int)value);
        return rc;
    }
    dw2_group_cfg* g = dw2_cfg_find_by_name(grp_name);
    if (g == nullptr) {
        cfg_fam_msg(msg, "Group(%s)'s configuration info not found!\n",
                    grp_name != nullptr ? grp_name : "");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    /* Refused before anything changes: a key the group does not store, a file
     * without the ini extension. */
    uint32_t* u32;
    uint16_t* u16;
    int32_t* i32;
    // Passing the value check is not enough: the table also knows keys that a change may not
    // store.
    if (!field_of(g, key, &u32, &u16, &i32)) {
        cfg_fam_msg(msg,
                    "Invalid parameter name or parameter value, parameter name: %s value:%d.\n",
                    key, (int)value);
        return CFG_FAM_ERR_BAD_KEY;
    }
    if (path == nullptr || !os_file_check_postfix(path)) {
        cfg_fam_msg(msg, "Xqwatcher ini file %s should be postfixed with ini\n",
                    path != nullptr ? path : "");
        return kErrPostfix;
    }
    // Saved before the store, both for going back on failure and for the success message. With u32
    // null the field is a 16-bit one, as field_of hands out no others.
    uint32_t old = u32 != nullptr ? *u32 : *u16;
    if (u32 != nullptr) {
        *u32 = v;
    } else {
        *u16 = (uint16_t)v;
    }
    arch_text text = {};
    const char head[] = "#Xqwatcher Configuration file\n";
    rc = 0;
    text.data = (char*)malloc(sizeof head);
    if (text.data == nullptr) {
        rc = CFG_FAM_ERR_OOM;
    } else {
        // Copies the terminator too, while len leaves it out, so the first group overwrites it.
        memcpy(text.data, head, sizeof head);
        text.len = sizeof head - 1;
        text.cap = sizeof head;
    }
    // All groups are written, not just the changed one, because they share the file. The new
    // content is made of the heading and the stored settings alone, so comments added by hand are
    // not carried over.
    for (dw2_group_cfg* o = dw2_cfg_sys.first; rc == 0 && o != nullptr; o = o->next) {
        rc = dw2_cfg_to_buf(&text, o);
    }
    if (rc == 0) {
        // The file is opened, not created: a missing one is an open failure.
        static const cfg_fam_write_codes kCodes = {CFG_FAM_ERR_INVALID_FILE, 0, CFG_FAM_ERR_TRUNC,
                                                   CFG_FAM_ERR_TRUNC, CFG_FAM_ERR_WRITE};
        rc = cfg_fam_file_replace(path, text.data, text.len, &kCodes);
    }
    arch_text_free(&text);
    // Covers running out of memory as well as file errors; in both cases the group must not keep a
    // value that was reported as failed.
    if (rc < 0) {
        if (u32 != nullptr) {
            *u32 = old;
        } else {
            *u16 = (uint16_t)old;
        }
        // Only the open failure has its own text; the other errors are told by the code alone.
        if (rc == CFG_FAM_ERR_INVALID_FILE) {
            cfg_fam_msg(msg, "Open xqwatcher ini file failed, path: %s.\n", path);
        }
        return rc;
    }
    // These two keys are stored as numbers but known to the user by name, so the message shows,
    // for example, MANUAL and AUTO in place of 0 and 1.
    if (strcasecmp(key, "AUTO_MODE_CHANGE") == 0) {
        cfg_fam_msg(msg, "Set xqwatcher parameter(%s) from %s to %s success.\n", key,
                    dw2_cfg_get_mode_change_str_by_stat((uint16_t)old),
                    dw2_cfg_get_mode_change_str_by_stat((uint16_t)v));
    } else if (strcasecmp(key, "DW_MODE") == 0) {
        cfg_fam_msg(msg, "Set xqwatcher parameter(%s) from %s to %s success.\n", key,
                    dw2_cfg_get_mode_name((uint16_t)old), dw2_cfg_get_mode_name((uint16_t)v));
    } else {
        cfg_fam_msg(msg, "Set xqwatcher parameter(%s) from %d to %d success.\n", key, (int)old,
                    (int)v);
    }
    return 0;
}

int32_t
dw2_cfg_group_show_mon_conf(void* ctx, dw2_group_cfg* g)
{
    (void)ctx;
    bool local = dw2_type_is_local(g->type_word);
    if (local) {
        aq_fprintf_inner(stdout,
                         "Group(%s) xqwatcher type is local, xqmonitor's configuration info may be "
                         "not full\n",
                         g->name);
    }
    aq_fprintf_inner(stdout, "[%s]\n", g->name);
    aq_fprintf_inner(stdout, "MON_INST_OGUID          = %d\n", (int)g->inst_oguid);
    // Created before the reading and freed on each path out of it, as in dw2_cfg_set_info_by_ini.
    mpp_cfg_sys_mutex_create();
    int32_t rc = ini_read_info(nullptr, g->inst_ini, 0);
    if (rc < 0) {
        mpp_cfg_sys_mutex_free();
        aq_fprintf_inner(stderr, "Read xq.ini(%s) failed, code = %d!\n", g->inst_ini, rc);
        return kErrFile;
    }
    uint32_t netsvr_key = (uint32_t)ini_get_value2(nullptr, INI_PARA_NETSVR_SHM_KEY);
    if (!local && (ini_get_value2(nullptr, INI_PARA_ARCH_INI) == 0 ||
                   (ini_get_value2(nullptr, INI_PARA_MAL_INI) == 0 && netsvr_key == 0))) {
        mpp_cfg_sys_mutex_free();
        ini_destroy();
        aq_fprintf_inner(stderr, "xq.ini has not configured arch_ini or mal_ini!\n");
        return kErrFile;
    }
    mpp_cfg_sys_mutex_free();
    struct mal_cfg_sys* mal = mal_cfg_sys_get();
    struct arch_cfg_sys* a = arch_cfg_sys_get();
    // Used for every return from here on, since the archive configuration and the ini are both
    // held; DW_NAME and MPP_INI are still read below.
    auto done = [&](int32_t code) {
        arch_cfg_sys_release();
        ini_destroy();
        return code;
    };
    // In netsvr mode watchers are given by user name, so no address or port is looked up and the
    // function ends in this branch.
    if (netsvr_key != 0) {
        const char* name = ini_get_str_value(nullptr, INI_PARA_DW_NAME);
        std::string list;
        // Takes at most the first 128 characters, the same limit the group reading applies to this
        // name.
        list.append(name != nullptr ? name : "", 0, 128);
        for (const arch_cfg* c = a->first; c != nullptr; c = c->next) {
            if (c->type == ARCH_TYPE_REMOTE) {
                list += "/";
                list += c->dest;
            }
        }
        aq_fprintf_inner(stdout, "MON_DW_NAME               = %s\n", list.c_str());
        for (uint16_t i = 0; i < g->n_usr_name && i < DW2_MAX_USERS; i++) {
            aq_fprintf_inner(stdout, "MON_DW_NAME               = %s\n", g->usr_names[i]);
        }
        aq_fprintf_inner(stdout, "\n");
        return done(0);
    }
    if (!local) {
        if (mal->n_site == 0) {
            aq_fprintf_inner(stderr,
                             "xqmal.ini not configured or MAL_INI in xq.ini not configured\n");
            return done(CFG_FAM_ERR_BAD_VALUE);
        }
        if (ini_get_value2(nullptr, INI_PARA_MPP_INI) == 1 && !any_of_type(a, ARCH_TYPE_REALTIME)) {
            aq_fprintf_inner(stderr, "MPP_INI value is 1 in xq.ini, but not configured REALTIME "
                                     "archive in xqarch.ini\n");
            return done(CFG_FAM_ERR_BAD_VALUE);
        }
    }
    // Only a local group gets here without sites. It has no addresses to print, which is not an
    // error.
    if (mal->n_site == 0) {
        aq_fprintf_inner(stdout, "\n");
        return done(0);
    }
    // 64 characters and the terminator, the most dw2_cfg_get_ip_port writes.
    char host[65];
    uint16_t port = 0;
    rc = dw2_cfg_get_ip_port(g, g->inst_name, host, &port);
    if (rc < 0) {
        return done(rc);
    }
    // The instance itself comes first, then the destination of each remote archive, all on one
    // line, as in "hostA:5001/hostB:5002".
    std::string line;
    appendf(line, "%s:%d", host, port);
    for (const arch_cfg* c = a->first; c != nullptr; c = c->next) {
        if (c->type != ARCH_TYPE_REMOTE) {
            continue;
        }
        // For a global group this also fails when the destination has no watch port, so no line
        // with port 0 is printed for it.
        rc = dw2_cfg_get_ip_port(g, c->dest, host, &port);
        if (rc < 0) {
            return done(rc);
        }
        appendf(line, "/%s:%d", host, port);
    }
    aq_fprintf_inner(stdout, "MON_DW_IP               = %s\n", line.c_str());
    for (const arch_cfg* c = a->first; c != nullptr; c = c->next) {
        // Remote archives are already in the line above, and local and subscribe ones are left
        // out. Each archive that remains gets a line of its own.
        if (c->type == ARCH_TYPE_LOCAL || c->type == ARCH_TYPE_REMOTE ||
            c->type == ARCH_TYPE_SUBSCRIBE) {
            continue;
        }
        std::string grp;
        uint32_t n = c->inst_count > 0 ? c->inst_count : 1;
        // As when connecting, a count of 0 means the single name in dest. The names of one archive
        // are joined by slashes, with none before the first.
        for (uint32_t i = 0; i < n && i < ARCH_INST_MAX; i++) {
            rc =
                dw2_cfg_get_ip_port(g, c->inst_count > 0 ? c->inst_names[i] : c->dest, host, &port);
            if (rc < 0) {
                return done(rc);
            }
            appendf(grp, i == 0 ? "%s:%d" : "/%s:%d", host, port);
        }
        aq_fprintf_inner(stdout, "MON_DW_IP               = %s\n", grp.c_str());
    }
    aq_fprintf_inner(stdout, "\n");
    return done(0);
}

int32_t
dw2_cfg_sys_show_mon_conf(void* ctx)
{
    int32_t rc = 0;
    // A group that fails does not stop the others from being shown. The result is that of the last
    // group, or 0 with no groups.
    for (dw2_group_cfg* g = dw2_cfg_sys.first; g != nullptr; g = g->next) {
        rc = dw2_cfg_group_show_mon_conf(ctx, g);
    }
    return rc;
}

}  // extern "C"
