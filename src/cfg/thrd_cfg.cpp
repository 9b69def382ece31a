/* "xqthrd.ini" (thread types bound to CPU ranges), "xqradius.ini" (the RADIUS
 * server) and "xqap.ini" (the assistant service). */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "cfg_fam_priv.h"
#include "xq/cfg_small.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"

namespace {

// Keeps three small configurations in global records: CPU ranges per thread type, the RADIUS
// server and the assistant service. For each, an init function resets or locates the settings and
// has the shared ini reader go through the file, an add_value function checks and stores one key,
// and getters serve the result. The thread table has to exist before ranges are added, and RADIUS
// values are handed out only once a file has been read successfully.
constexpr int32_t kErrNotLoaded = -992;
constexpr int32_t kErrPath = -103;

// These are the names accepted for a thread type. xqthd_cpu_cfg_sys_init copies them into the rows
// in this order, so there must be XQTHD_N_TYPES of them.
const char* const kThreadTypes[XQTHD_N_TYPES] = {
    "xq_audit_thd",  "xq_timwrk_thd",     "xq_rapply_thd",  "xq_rapredo_thd", "xq_iocp_thd",
    "xq_wrkgrp_thd", "xq_sqllog_thd",     "xq_rtrd_thd",    "xq_gbswrk_thd",  "xq_glswrk_thd",
    "xq_gtvwrk_thd", "xq_aux_thd",        "xq_hio_thd",     "xq_osio_thd",    "xq_purge_thd",
    "xq_lbswrk_thd", "xq_llswrk_thd",     "xq_ltvwrk_thd",  "xq_redolog_thd", "rlog4_enc_cmpr_thd",
    "xq_asm_io_thd", "xq_async_send_thd", "xq_rsyswrk_thd", "xq_llog_thd",    "xq_sched_thd",
    "xq_pwr_thd",    "xq_chkpnt_thd",     "xq_trxbro_thd",  "xq_lpq_thd",     "xq_tskwrk_thd",
    "xq_sql_thd"};

std::string
trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    // A text of blanks has no first character to cut at and gives an empty string.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Both conditions are needed: the parameter can be on while the table is missing, after a failed
// init or after xqthd_cpu_cfg_sys_destory.
bool
binding_on(xqenv* env)
{
    return ini_get_value2(env, INI_PARA_XQTHRD_INI) != 0 && xqthd_cpu_cfg_sys.items != nullptr;
}

}  // namespace

extern "C" {

xqthd_cpu_cfg_sys_t xqthd_cpu_cfg_sys;
radius_sys_t g_radius_sys;
xqap_cfg_sys_t g_xqap_cfg_sys;

xqthd_cpu_cfg_sys_t*
xqthd_cpu_cfg_sys_get(void)
{
    return &xqthd_cpu_cfg_sys;
}

// Setting the pointer to null turns the lookups off and makes a second call harmless.
void
xqthd_cpu_cfg_sys_destory(xqenv* env)
{
    (void)env;
    free(xqthd_cpu_cfg_sys.items);
    xqthd_cpu_cfg_sys.items = nullptr;
}

// Scans the rows without regard to case. The result points into the table and is valid until the
// table is freed by the next init or destroy.
xqthd_cpu_item*
xqthd_cpu_cfg_find_hash_node(const char* name)
{
    for (uint32_t i = 0; name != nullptr && xqthd_cpu_cfg_sys.items != nullptr && i < XQTHD_N_TYPES;
         i++) {
        if (strcasecmp(xqthd_cpu_cfg_sys.items[i].name, name) == 0) {
            return &xqthd_cpu_cfg_sys.items[i];
        }
    }
    return nullptr;
}

// Reads "[first,last]" or "[n]" into a row. A malformed text is refused and leaves the row as it
// was, while numbers outside the machine are moved into range with a warning. With 8 CPUs,
// "[4,20]" becomes 4 to 7, "[10,20]" becomes 7 to 7, and "[5,2]" becomes 2 to 2.
int32_t
xqthd_cpu_cfg_set_seq_value(const char* value, xqthd_cpu_item* item)
{
    std::string v = value != nullptr ? value : "";
    auto refuse = [&](bool format_error) {
        aq_fprintf_inner(stderr, "Bind cpu core range value %s is invalid!%s\n", v.c_str(),
                         format_error ? " Range format error" : "");
        return CFG_FAM_ERR_BAD_VALUE;
    };
    if (v.empty() || v[0] != '[') {
        return refuse(false);
    }
    size_t close = v.find(']');
    // The first closing bracket ends the range, and what follows it is ignored. A second opening
    // bracket before it is refused.
    if (close == std::string::npos || v.find('[', 1) < close) {
        return refuse(false);
    }
    std::string in = trim(v.substr(1, close - 1));
    for (char c : in) {
        if (!isdigit((unsigned char)c) && c != ',' && c != ' ') {
            return refuse(true);
        }
    }
    size_t comma = in.find(',');
    if (comma != std::string::npos && in.find(',', comma + 1) != std::string::npos) {
        return refuse(false);
    }
    // A single number serves as both ends, so "[3]" binds to CPU 3 alone.
    std::string a = comma == std::string::npos ? in : trim(in.substr(0, comma));
    std::string b = comma == std::string::npos ? in : trim(in.substr(comma + 1));
    /* Digits only from here: a number too long for a CPU is cut to the range below. */
    long first = a.size() > 6 ? 999999 : strtol(a.c_str(), nullptr, 10);
    long last = b.size() > 6 ? 999999 : strtol(b.c_str(), nullptr, 10);
    long n_cpu = xqthd_cpu_cfg_sys.n_cpu;
    if (last >= n_cpu) {
        aq_fprintf_inner(stderr,
                         "%s is invalid! Right value %d should be less than machine cpu num %d\n",
                         v.c_str(), (int)last, (int)n_cpu);
        elog_report_ex(ELOG_WARNING,
                       "%s is invalid! Right value %d should be less than machine cpu num %d\n",
                       v.c_str(), (int)last, (int)n_cpu);
        // The right end is cut first and the left end is compared with the result, so first <=
        // last < n_cpu holds after both steps.
        last = n_cpu - 1;
    }
    if (last < first) {
        aq_fprintf_inner(stderr, "%s is invalid! Left value should be less than right value \n",
                         v.c_str());
        elog_report_ex(ELOG_WARNING, "%s is invalid! Left value should be less than right value\n",
                       v.c_str());
        first = last;
    }
    item->first = (int16_t)first;
    item->last = (int16_t)last;
    // The rotation in xqthd_cpu_cfg_find_seq_next starts again at the left end.
    item->next = (int16_t)first;
    return 0;
}

int32_t
xqthd_cpu_cfg_add_value(const char* name, const char* value)
{
    xqthd_cpu_item* it = xqthd_cpu_cfg_find_hash_node(name);
    if (it == nullptr) {
        aq_fprintf_inner(stderr, "Thread type name value %s is invalid!\n",
                         name != nullptr ? name : "");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    return xqthd_cpu_cfg_set_seq_value(value, it);
}

// Builds a fresh table and fills it from path, or from "xqthrd.ini" in the configuration directory
// when path is null. If reading fails, the table is dropped again, which leaves binding off.
int32_t
xqthd_cpu_cfg_sys_init(xqenv* env, const char* path)
{
    xqthd_cpu_cfg_sys_destory(env);
    xqthd_cpu_item* items = (xqthd_cpu_item*)calloc(XQTHD_N_TYPES, sizeof(xqthd_cpu_item));
    if (items == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    for (uint32_t i = 0; i < XQTHD_N_TYPES; i++) {
        snprintf(items[i].name, sizeof items[i].name, "%s", kThreadTypes[i]);
        // -1 marks a type without a range; it stays so unless a value for the type is added.
        items[i].first = items[i].last = items[i].next = -1;
    }
    // xqthd_cpu_cfg_add_value finds rows and checks ranges through the global record, so the table
    // and the CPU count are put in place before the file is read.
    xqthd_cpu_cfg_sys.items = items;
    uint16_t n = cpu_get_cpu_num();
    // At least one CPU is assumed, or cutting the right end to n_cpu - 1 would give -1, the mark
    // for no range.
    xqthd_cpu_cfg_sys.n_cpu = n != 0 ? n : 1;
    char file[257];
    if (path != nullptr) {
        snprintf(file, sizeof file, "%s", path);
    } else {
        const char* dir = ini_get_str_value(env, INI_PARA_CONFIG_PATH);
        snprintf(file, sizeof file, "%s/%s", dir != nullptr ? dir : "", "xqthrd.ini");
    }
    int32_t rc = ini_read_other_info_for_posix(env, file, INI_OTHER_THRD);
    if (rc < 0) {
        xqthd_cpu_cfg_sys_destory(env);
        return rc;
    }
    return 0;
}

// Hands out the CPUs of a type's range in turn: a range of 4 to 6 gives 4, 5, 6, 4. The value
// 0xFFFF means no binding: it is switched off, the name is unknown or the type has no range.
uint16_t
xqthd_cpu_cfg_find_seq_next(xqenv* env, const char* name)
{
    if (!binding_on(env)) {
        return 0xFFFF;
    }
    xqthd_cpu_item* it = xqthd_cpu_cfg_find_hash_node(name);
    if (it == nullptr) {
        aq_fprintf_inner(stderr, "Thread type name value %s is invalid!\n",
                         name != nullptr ? name : "");
        return 0xFFFF;
    }
    if (it->next < 0) {
        return 0xFFFF;
    }
    uint16_t cpu = (uint16_t)it->next;
    it->next = (int16_t)(it->next + 1 > it->last ? it->first : it->next + 1);
    return cpu;
}

// Gives the range without advancing the rotation. Both ends are -1 if binding is off, the name is
// unknown or no range is set; unlike the function above, it prints nothing.
void
xqthd_cpu_cfg_get_by_name(xqenv* env, const char* name, int16_t* first, int16_t* last)
{
    *first = *last = -1;
    xqthd_cpu_item* it = binding_on(env) ? xqthd_cpu_cfg_find_hash_node(name) : nullptr;
    if (it != nullptr) {
        *first = it->first;
        *last = it->last;
    }
}

int32_t
radius_cfg_add_value(const char* key, const char* value)
{
    radius_sys_t& r = g_radius_sys;
    if (key == nullptr || value == nullptr) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    /* The fields are bounded: a longer value is refused, never written past them. */
    if (strcasecmp(key, "RADIUS_SERVER") == 0 || strcasecmp(key, "RADIUS_SECRET") == 0) {
        bool server = strcasecmp(key, "RADIUS_SERVER") == 0;
        char* dst = server ? r.server : r.secret;
        size_t cap = server ? sizeof r.server : sizeof r.secret;
        // The capacity includes the terminating zero, so a value as long as the field is already
        // refused.
        if (strlen(value) >= cap) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        snprintf(dst, cap, "%s", value);
        return 0;
    }
    if (strcasecmp(key, "RADIUS_PORT") == 0) {
        r.port = (int32_t)strtol(value, nullptr, 10);
        return 0;
    }
    return CFG_FAM_ERR_BAD_KEY;
}

int32_t
radius_cfg_sys_init(xqenv* env)
{
    const char* dir = ini_get_str_value(env, INI_PARA_CONFIG_PATH);
    char file[257];
    snprintf(file, sizeof file, "%s/%s", dir != nullptr ? dir : "", "xqradius.ini");
    // A missing file is no error: the call succeeds with loaded unchanged, and if nothing was
    // loaded before, radius_cfg_get_value answers kErrNotLoaded.
    if (!os_file_is_exist(file)) {
        return 0;
    }
    int32_t rc = ini_read_other_info_for_posix_low(env, file, INI_OTHER_RADIUS, &g_radius_sys);
    // Set only after the whole file was read, so values from a first reading that failed part way
    // are not handed out.
    if (rc >= 0) {
        g_radius_sys.loaded = 1;
    }
    return rc;
}

// number selects the server (0), the port (1) or the secret (2). dst must be an int32_t for the
// port and, for the texts, a buffer as large as the field in radius_sys_t, because strcpy checks
// no length.
int32_t
radius_cfg_get_value(int32_t number, void* dst)
{
    const radius_sys_t& r = g_radius_sys;
    if (!r.loaded) {
        return kErrNotLoaded;
    }
    switch (number) {
    case 0:
        strcpy((char*)dst, r.server);
        return 0;
    case 1:
        *(int32_t*)dst = r.port;
        return 0;
    case 2:
        strcpy((char*)dst, r.secret);
        return 0;
    default:
        return CFG_FAM_ERR_BAD_KEY;
    }
}

// Stores one key in the record passed as caller, or in the global one when caller is null. The
// key's row in the shared ini table supplies its name and limits.
int32_t
xqap_cfg_add_value(void* caller, const char* key, const char* value)
{
    xqap_cfg_sys_t* s = caller != nullptr ? (xqap_cfg_sys_t*)caller : &g_xqap_cfg_sys;
    int32_t row = key != nullptr ? ini_get_other_ini_array_index(key) : -1;
    if (row < 0 || value == nullptr) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    const ini_other_item* it = ini_get_other_ini_info_by_index((uint32_t)row);
    char work[129];
    if (strlen(value) >= sizeof work) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    strcpy(work, value);
    if (!ini_is_integer(work)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    uint64_t v = strtoull(work, nullptr, 10);
    // The comparison is signed, so a number above the signed 64-bit range turns negative.
    bool in = (int64_t)v >= it->min_value && (int64_t)v <= it->max_value;
    auto is = [&](const char* n) { return strcasecmp(it->name, n) == 0; };
    // This replaces the table's limits: 0 is allowed as well as 64 to 2048, so 32 is refused
    // although it lies between accepted values.
    if (is("AP_LOG_SIZE")) {
        in = v == 0 || (v >= 64 && v <= 2048);
    }
    if (!in) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (is("AP_PORT")) {
        s->port = (uint32_t)v;
    } else if (is("AP_LOG_FLAG")) {
        s->log_flag = (uint32_t)v;
    } else if (is("AP_LOG_SIZE")) {
        s->log_size = (uint32_t)v;
    } else if (is("AP_LOG_SWITCH_MODE")) {
        s->log_switch_mode = (uint32_t)v;
    } else {
        // The shared table also covers keys that are not handled here; such a key is refused even
        // if its value is in range.
        return CFG_FAM_ERR_BAD_KEY;
    }
    return 0;
}

// Resets the record and reads path into it. Without a path the call succeeds with the default port
// and zeros elsewhere.
int32_t
xqap_cfg_init(xqenv* env, const char* path, uint32_t default_port)
{
    xqap_cfg_sys_t& s = g_xqap_cfg_sys;
    memset(&s, 0, sizeof s);
    // Set before the file is read, so that AP_PORT in the file overrides it.
    s.port = default_port;
    if (path == nullptr || path[0] == '\0') {
        return 0;
    }
    // Kept before the checks, so xqap_cfg_get_xqap_ini returns the path even if the file is then
    // refused.
    snprintf(s.path, sizeof s.path, "%s", path);
    if (!os_file_is_exist(path)) {
        aq_fprintf_inner(stdout, "Invalid parameter XQAP_INI, xqap_ini file path not exist.\n");
        return CFG_FAM_ERR_BAD_KEY;
    }
    // The name may stand anywhere in the path. The file's existence is tested first, so a missing
    // file gives CFG_FAM_ERR_BAD_KEY whatever its name.
    if (xq_stristr(path, "xqap.ini") == nullptr) {
        aq_fprintf_inner(stdout, "Invalid xqap_ini file path.\n");
        return kErrPath;
    }
    int32_t rc = ini_read_other_info_for_posix_low(env, path, INI_OTHER_AP, &s);
    if (rc < 0) {
        aq_fprintf_inner(stderr, "xqap_ini read error! code:%d\n", rc);
        return rc;
    }
    return 0;
}

// Returns the live record, not a copy: changes made through it show in the getters below, and the
// next xqap_cfg_init resets it.
xqap_cfg_sys_t*
xqap_cfg_get_sys(void)
{
    return &g_xqap_cfg_sys;
}

uint32_t
xqap_cfg_get_log_flag(void)
{
    return g_xqap_cfg_sys.log_flag;
}

uint32_t
xqap_cfg_get_port_num(void)
{
    return g_xqap_cfg_sys.port;
}

// The text is empty if xqap_cfg_init has not run or was given no path.
const char*
xqap_cfg_get_xqap_ini(void)
{
    return g_xqap_cfg_sys.path;
}

}  // extern "C"
