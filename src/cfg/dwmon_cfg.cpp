/* The monitor file "xqmonitor.ini": watch groups with their watcher entries,
 * monitor instances and global settings, read from a file (kind 18) or from a
 * message text, and validated. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "cfg_fam_priv.h"
#include "xq/cfg_netsvr.h"
#include "xq/cfg_watch.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

// Returned by dwmon_cfg_sys_init for a null or empty path, before the caller's structure is
// touched, so a structure that already holds lists keeps them in that case.
#define DWMON_ERR_NO_PATH (-7039)
// Counts bytes without the terminator, so a buffer that takes a checked value needs
// DWMON_VALUE_MAX + 1 bytes.
#define DWMON_VALUE_MAX 256u
// Also without the terminator: a name of 16 bytes passes and one of 17 is refused. The limit is in
// bytes, so a multibyte name reaches it with fewer characters.
#define DWMON_NAME_MAX 16u

// Words a group name may not equal. A match means the whole name: "all" is refused, while "all1"
// is accepted. Some entries hold spaces, so only trailing spaces may be trimmed before the
// comparison.
static const char* const kCommandWords[] = {"version",
                                            "global info",
                                            "database",
                                            "i",
                                            "interval",
                                            "open info",
                                            "arch send info",
                                            "apply stat",
                                            "monitor",
                                            "state",
                                            "mpp",
                                            "all",
                                            "force",
                                            "auto restart on",
                                            "auto restart off",
                                            "recover time",
                                            "arch invalid"};

// Returns 1 for a reserved word and 0 otherwise, null included. It edits its argument by cutting
// trailing spaces, and dwmon_cfg_grp_create relies on that: "state  " becomes "state" both for
// this test and for the name that is stored. The caller must therefore pass a writable buffer.
int32_t
dw2_check_include_key_str(char* name)
{
    if (name == nullptr) {
        return 0;
    }
    size_t n = strlen(name);
    while (n > 0 && name[n - 1] == ' ') {
        name[--n] = '\0';
    }
    for (const char* w : kCommandWords) {
        if (xq_stricmp(name, w) == 0) {
            return 1;
        }
    }
    return 0;
}

static int32_t say_both(int32_t code, const char* fmt, ...) XQ_PRINTF(2, 3);

// Formats once, sends the same text to stderr and the error log, and hands back the code it was
// given, so a caller can report and fail in one return statement. Text beyond CFG_FAM_MSG_SIZE - 1
// bytes is cut by vsnprintf.
static int32_t
say_both(int32_t code, const char* fmt, ...)
{
    char text[CFG_FAM_MSG_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // The finished text goes through "%s" because it can contain names from the input; a '%' in
    // one of them would otherwise be read as a conversion.
    aq_fprintf_inner(stderr, "%s", text);
    elog_report_ex(ELOG_ERROR, "%s", text);
    return code;
}

static int32_t say_err(int32_t code, const char* fmt, ...) XQ_PRINTF(2, 3);

// Same pattern as say_both but without the log entry; used for bad values and for conflicts
// between settings.
static int32_t
say_err(int32_t code, const char* fmt, ...)
{
    char text[CFG_FAM_MSG_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    aq_fprintf_inner(stderr, "%s", text);
    return code;
}

static int32_t say_out(const char* fmt, ...) XQ_PRINTF(1, 2);

// Takes no code: it writes to stdout and the result is CFG_FAM_ERR_BAD_VALUE in every case.
// dwmon_cfg_sys_validate uses it for missing or malformed parts of the configuration.
static int32_t
say_out(const char* fmt, ...)
{
    char text[CFG_FAM_MSG_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    aq_fprintf_inner(stdout, "%s", text);
    return CFG_FAM_ERR_BAD_VALUE;
}

// Clears the list heads without freeing what they point to, so a structure that was loaded before
// must go through dwmon_cfg_sys_destroy first. Zero also serves later as "not configured" for the
// intervals, the instance count and the RDMA values.
static void
dwmon_set_defaults(dwmon_cfg_sys* s)
{
    memset(s, 0, sizeof *s);
    s->log_interval = 1;
    s->log_file_size = 64;
}

// Groups and instances share one set of names: groups are searched first, then instances. The
// returned pointer does not tell which kind was found, so a caller that needs more than "name
// taken" must find that out itself.
void*
dwmon_cfg_find_by_name(const dwmon_cfg_sys* s, const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (dwmon_cfg_grp* g = s->grp_first; g != nullptr; g = g->next) {
        if (xq_stricmp(g->name, name) == 0) {
            return g;
        }
    }
    for (dwmon_cfg_inst* i = s->inst_first; i != nullptr; i = i->next) {
        if (xq_stricmp(i->name, name) == 0) {
            return i;
        }
    }
    return nullptr;
}

// Frees both lists by taking off the head until none is left, and counts n_grp and n_inst down on
// the way. Scalar settings keep their values. A second call finds empty lists and does nothing.
void
dwmon_cfg_sys_destroy(dwmon_cfg_sys* s)
{
    while (s->grp_first != nullptr) {
        dwmon_cfg_grp* g = s->grp_first;
        // The successor must be read before the node is freed.
        s->grp_first = g->next;
        s->n_grp--;
        os_free(g);
    }
    s->grp_last = nullptr;
    while (s->inst_first != nullptr) {
        dwmon_cfg_inst* i = s->inst_first;
        s->inst_first = i->next;
        s->n_inst--;
        os_free(i);
    }
    s->inst_last = nullptr;
}

/* ---------------------------------------------------------------- records */

int32_t
dwmon_cfg_grp_create(void* sys, const char* name, void** out, const char* path)
{
    dwmon_cfg_sys* s = (dwmon_cfg_sys*)sys;
    if (s == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // The length is tested before trailing spaces are cut: "GRP1" followed by 13 spaces is 17
    // bytes long and fails, although the trimmed name would fit.
    if (name == nullptr || name[0] == '\0' || strlen(name) > DWMON_NAME_MAX) {
        return say_both(CFG_FAM_ERR_BAD_VALUE,
                        "Invalid [group_name], empty or length more than 16!\n");
    }
    // A local copy, since the reserved word check cuts spaces in place and the caller's name must
    // stay as it is for the messages. The copy, now trimmed, is what gets compared and stored.
    char n[DWMON_NAME_SIZE];
    memcpy(n, name, strlen(name) + 1);
    if (dw2_check_include_key_str(n)) {
        return say_both(
            CFG_FAM_ERR_BAD_VALUE,
            "Invalid group name[%s], cannot use same string which was used in xqmonitor command.\n",
            name);
    }
    if (dwmon_cfg_find_by_name(s, n) != nullptr) {
        // The path serves the message alone. A load from message text passes null and gets the
        // second wording.
        if (path != nullptr) {
            return say_both(CFG_FAM_ERR_DUP, "subname [%s] is duplicated in %s.\n", name, path);
        }
        return say_both(CFG_FAM_ERR_DUP, "subname [%s] is duplicated. Check xqgrpmon.ini\n", name);
    }
    dwmon_cfg_grp* g = (dwmon_cfg_grp*)os_malloc(sizeof(dwmon_cfg_grp));
    if (g == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    memset(g, 0, sizeof *g);
    memcpy(g->name, n, strlen(n) + 1);
    g->prev = s->grp_last;
    if (s->grp_last != nullptr) {
        s->grp_last->next = g;
    } else {
        s->grp_first = g;
    }
    s->grp_last = g;
    s->n_grp++;
    *out = g;
    return 0;
}

int32_t
dwmon_cfg_inst_create(void* sys, const char* name, void** out, const char* path)
{
    dwmon_cfg_sys* s = (dwmon_cfg_sys*)sys;
    if (s == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (name == nullptr || name[0] == '\0' || strlen(name) > DWMON_NAME_MAX) {
        return say_both(CFG_FAM_ERR_BAD_VALUE,
                        "Invalid [inst_name], empty or length more than 16!\n");
    }
    if (dwmon_cfg_find_by_name(s, name) != nullptr) {
        return say_both(CFG_FAM_ERR_DUP, "subname [%s] is duplicated in %s.\n", name,
                        path != nullptr ? path : "");
    }
    dwmon_cfg_inst* i = (dwmon_cfg_inst*)os_malloc(sizeof(dwmon_cfg_inst));
    if (i == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    memset(i, 0, sizeof *i);
    memcpy(i->name, name, strlen(name) + 1);
    // Used when MON_VOTE_PRIORITY is absent. The zero left by memset would lie outside the 1 to 9
    // that dwmon_cfg_inst_add_value accepts.
    i->vote_priority = 1;
    i->prev = s->inst_last;
    if (s->inst_last != nullptr) {
        s->inst_last->next = i;
    } else {
        s->inst_first = i;
    }
    s->inst_last = i;
    s->n_inst++;
    *out = i;
    return 0;
}

/* ---------------------------------------------------------------- addresses */

int32_t
dwmon_cfg_get_ip_port_str(const char* text, int16_t* count, char (*pieces)[DWMON_PATH_SIZE])
{
    *count = 0;
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    int16_t n = 0;
    const char* p = text;
    for (;;) {
        const char* slash = strchr(p, '/');
        size_t len = slash != nullptr ? (size_t)(slash - p) : strlen(p);
        // A longer piece is cut to fit its row rather than refused.
        if (len > DWMON_PATH_SIZE - 1) {
            len = DWMON_PATH_SIZE - 1;
        }
        memcpy(pieces[n], p, len);
        pieces[n][len] = '\0';
        n++;
        if (slash == nullptr) {
            break;
        }
        p = slash + 1;
    }
    *count = n;
    return n;
}

int32_t
dwmon_cfg_split_ip_port(const char* text, char* host, int16_t* port)
{
    // The last colon separates the port, which leaves the colons of an IPv6 address inside the
    // host. A text that starts with its only colon has no host and is refused.
    const char* colon = strrchr(text, ':');
    if (colon == nullptr || colon == text) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    size_t hlen = (size_t)(colon - text);
    if (hlen > DWMON_PATH_SIZE - 1) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    memcpy(host, text, hlen);
    host[hlen] = '\0';
    // Brackets are checked as a pair and then removed: "[fe80::1]:5236" gives a host of 9 bytes,
    // "[fe80::1]", of which the middle 7, "fe80::1", remain.
    if (host[0] == '[') {
        if (hlen < 2 || host[hlen - 1] != ']' || !ipv6_validate(host)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        // Source and target overlap by all but one byte, which memcpy does not allow.
        memmove(host, host + 1, hlen - 2);
        host[hlen - 2] = '\0';
    }
    int16_t v = (int16_t)strtol(colon + 1, nullptr, 10);
    if (v == -1) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    *port = v;
    return 0;
}

int32_t
dwmon_check_ip_port_exist(const dwmon_cfg_sys* s, const char* host, uint16_t port)
{
    for (const dwmon_cfg_grp* g = s->grp_first; g != nullptr; g = g->next) {
        for (uint32_t e = 0; e < g->n_entry; e++) {
            const dwmon_dw_entry* en = &g->entries[e];
            for (uint32_t a = 0; a < en->n_addr && a < DWMON_MAX_ADDR; a++) {
                if (en->ports[a] == port && xq_stricmp(en->hosts[a], host) == 0) {
                    return 1;
                }
            }
        }
    }
    return 0;
}

int32_t
dwmon_cfg_get_takeover_priority(const char* value, char* addr, int32_t* priority)
{
    xq_strncpy(addr, value, DWMON_PATH_SIZE - 1);
    *priority = 8;
    char v[DWMON_PATH_SIZE];
    size_t n = cfg_fam_trim_copy(value, v, sizeof v);
    if (n >= sizeof v) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    const char* comma = strrchr(v, ',');
    if (comma != nullptr) {
        if (v[0] != '(' || v[n - 1] != ')' || n <= 4 || comma != v + 2 || v[1] < '1' ||
            v[1] > '8') {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        size_t alen = (size_t)(v + n - 1 - (comma + 1));
        memcpy(addr, comma + 1, alen);
        addr[alen] = '\0';
        *priority = v[1] - '0';
        return 0;
    }
    if (v[0] != '(' && n >= 2 && v[n - 1] != ')') {
        return 0;
    }
    return CFG_FAM_ERR_BAD_VALUE;
}

int32_t
dwmon_cfg_conn_uid_check(char (*names)[DWMON_USR_SIZE], uint32_t n, int32_t* ids)
{
    for (uint32_t i = 0; i < n; i++) {
        int16_t uid = -1, sid = -1;
        int32_t rc = netsvr_cfg_find_usr_id_by_name(names[i], &uid, &sid);
        if (rc < 0) {
            return say_err(rc, "MON_DW_NAME %s is not found!\n", names[i]);
        }
        ids[i] = uid;
    }
    return 0;
}

/* ---------------------------------------------------------------- keys */

namespace {

// Collects addresses outside the system structure, so that a bad address in the middle of a list
// leaves the earlier setting whole.
struct addr_list {
    uint32_t n;
    char hosts[DWMON_NET_ADDR][DWMON_HOST_SIZE];
    uint16_t ports[DWMON_NET_ADDR];
};

/* Leading '0's skipped, the rest read as an unsigned decimal number. */
static bool
read_uint(char* text, uint32_t* out)
{
    // "007" gives 7 and "000" gives 0. A number such as 4294967296, one above UINT32_MAX, is
    // refused instead of being wrapped.
    if (!ini_is_integer(text)) {
        return false;
    }
    const char* p = text;
    while (*p == '0') {
        p++;
    }
    if (*p == '\0') {
        *out = 0;
        return true;
    }
    // A "0x" prefix leaves an 'x' in front: no number is given, so none is taken.
    char* end = nullptr;
    unsigned long long v = strtoull(p, &end, 10);
    if (end == p || *end != '\0' || v > UINT32_MAX) {
        return false;
    }
    *out = (uint32_t)v;
    return true;
}

static int32_t
net_addrs(const char* value, bool host_and_port, addr_list* out)
{
    char pieces[DWMON_MAX_ADDR + 1][257];
    int16_t cnt = 0;
    if (utl_cfg_get_ip_port_num(value, &cnt) < 0 || cnt > (int16_t)DWMON_MAX_ADDR ||
        utl_cfg_get_ip_port_str(value, &cnt, pieces) < 0) {
        return say_err(CFG_FAM_ERR_BAD_VALUE, "Invalid NETUSR_ADDR value: %s!\n", value);
    }
    addr_list got{};
    for (int16_t i = 0; i < cnt && got.n < DWMON_NET_ADDR; i++) {
        char host[257];
        uint16_t port = 0;
        int32_t rc = utl_cfg_split_ip_port(pieces[i], host, &port);
        // The host was split into a larger buffer than a row of addr_list, so its length must be
        // tested before it is copied.
        if (rc == 0 && strlen(host) >= DWMON_HOST_SIZE) {
            rc = CFG_FAM_ERR_BAD_VALUE;
        }
        if (rc < 0) {
            return say_err(rc, "Invalid NETUSR_ADDR value: %s!\n", pieces[i]);
        }
        for (uint32_t j = 0; j < got.n; j++) {
            bool same_host = xq_stricmp(got.hosts[j], host) == 0;
            bool same_port = got.ports[j] == port;
            if (host_and_port ? (same_host && same_port) : (same_host || same_port)) {
                return say_err(CFG_FAM_ERR_BAD_VALUE,
                               host_and_port ? "Configured same ip:port[%s:%d]!\n"
                                             : "Configured same ip or port[%s:%d]!\n",
                               host, (int)port);
            }
        }
        memcpy(got.hosts[got.n], host, strlen(host) + 1);
        got.ports[got.n] = port;
        got.n++;
    }
    *out = got;
    return 0;
}

static int32_t
dw_ip_entry(dwmon_cfg_sys* s, dwmon_cfg_grp* g, const char* value)
{
    // Once MON_NETCFG_ADDR has given addresses, entries come from MON_DW_NAME and MON_DW_IP lines
    // are skipped without an error. The decision uses what has been read so far, so the order of
    // the lines counts: a MON_DW_IP line read before MON_NETCFG_ADDR still creates an entry.
    if (s->n_netcfg != 0) {
        return 0;
    }
    if (g->n_entry >= DWMON_MAX_ENTRY) {
        return say_err(CFG_FAM_ERR_BAD_VALUE, "Group(%s) can configure at most %d MON_DW_IP!\n",
                       g->name, (int)DWMON_MAX_ENTRY);
    }
    char addr[DWMON_PATH_SIZE];
    int32_t prio = 8;
    int32_t rc = dwmon_cfg_get_takeover_priority(value, addr, &prio);
    if (rc < 0) {
        return say_err(rc, "Invalid MON_DW_IP value: %s!\n", value);
    }
    int16_t cnt = 0;
    // An entry holds 16 addresses: more would run past it.
    if (utl_cfg_get_ip_port_num(addr, &cnt) < 0 || cnt > (int16_t)DWMON_MAX_ADDR) {
        return say_err(CFG_FAM_ERR_BAD_VALUE, "Invalid MON_DW_IP value: %s!\n", value);
    }
    char pieces[DWMON_MAX_ADDR][257];
    if (utl_cfg_get_ip_port_str(addr, &cnt, pieces) < 0) {
        return say_err(CFG_FAM_ERR_BAD_VALUE, "Invalid MON_DW_IP value: %s!\n", value);
    }
    // The entry is built directly in the next unused slot, and n_entry goes up only at the end.
    // After a failure the half-filled slot stays uncounted, and the memset clears it for the next
    // attempt.
    dwmon_dw_entry* e = &g->entries[g->n_entry];
    memset(e, 0, sizeof *e);
    e->priority = (uint32_t)prio;
    for (int16_t i = 0; i < cnt; i++) {
        char host[257];
        uint16_t port = 0;
        rc = utl_cfg_split_ip_port(pieces[i], host, &port);
        if (rc == 0 && strlen(host) >= DWMON_HOST_SIZE) {
            rc = CFG_FAM_ERR_BAD_VALUE;
        }
        if (rc < 0) {
            return say_err(rc, "Invalid MON_DW_IP value: %s!\n", pieces[i]);
        }
        // Two checks are needed: the first covers the finished entries of all groups, the loop
        // below covers the addresses stored so far from this same line.
        bool dup = dwmon_check_ip_port_exist(s, host, port) != 0;
        for (uint32_t j = 0; j < e->n_addr && !dup; j++) {
            dup = e->ports[j] == port && xq_stricmp(e->hosts[j], host) == 0;
        }
        if (dup) {
            return say_err(CFG_FAM_ERR_BAD_VALUE, "Configured same ip:port[%s:%d]!\n", host,
                           (int)port);
        }
        memcpy(e->hosts[e->n_addr], host, strlen(host) + 1);
        e->ports[e->n_addr] = port;
        e->n_addr++;
    }
    g->n_entry++;
    return 0;
}

static int32_t
dw_name_entry(dwmon_cfg_sys* s, dwmon_cfg_grp* g, const char* value)
{
    if (s->n_netcfg == 0) {
        return 0;
    }
    if (g->n_entry >= DWMON_MAX_ENTRY) {
        return say_err(CFG_FAM_ERR_BAD_VALUE, "Group(%s) can configure at most %d MON_DW_IP!\n",
                       g->name, (int)DWMON_MAX_ENTRY);
    }
    char text[DWMON_VALUE_MAX + 1];
    // The splitter gets a writable copy of its own, so the caller's value stays unchanged.
    xq_strncpy(text, value, DWMON_VALUE_MAX);
    dwmon_dw_entry* e = &g->entries[g->n_entry];
    memset(e, 0, sizeof *e);
    uint32_t n = utl_str_to_name_arr(text, DWMON_MAX_ADDR, e->usr_names);
    if (n == 0) {
        return say_err(CFG_FAM_ERR_BAD_VALUE, "MON_DW_UID is invalid!");
    }
    e->n_addr = n;
    e->priority = 8;
    g->n_entry++;
    return 0;
}

struct range_key {
    const char* key;
    // Both bounds are inclusive. They must not exceed 2147483647, because range_fail casts them to
    // int for printing.
    uint32_t lo, hi;
    const char* msg; /* with two %d: the bounds */
    // True when msg contains the two conversions. If the flag and the text disagree, either the
    // "%d" are printed literally or the arguments go unused.
    bool bounds;
};

// Numeric keys with one unbroken range. A new row also needs its own branch in
// dwmon_cfg_grp_add_value: the last else there takes whatever is left and would store the value in
// max_inline_data. Keys with gaps in their range are checked by hand after the table.
const range_key kRanges[] = {
    {"MON_INST_OGUID", 0, 2147483647u, "MON_INST_OGUID must between 0 and 2147483647!\n", false},
    {"MON_DW_CONFIRM", 0, 1, "MON_DW_CONFIRM must be 0 or 1!\n", false},
    {"MON_MESSAGE_CHECK", 0, 1, "MON_MESSAGE_CHECK must be 0 or 1!\n", false},
    {"MON_LOG_FILE_SIZE", 16, 2048, "MON_LOG_FILE_SIZE value is invalid(must between 16~2048)!\n",
     false},
    {"MON_LOG_FLAG", 0, 1, "MON_LOG_FLAG must be 0 or 1!\n", false},
    {"MON_TAKEOVER_SHUTDOWN", 0, 86400, "MON_TAKEOVER_SHUTDOWN is invalid(must between 0~86400)!\n",
     false},
    {"MON_MID", 1, 2147483647u, "MON_MID must between %d and %d!\n", true},
    {"MON_ID", 1, 9, "MON_ID is invalid(must between %d~%d)!\n", true},
    {"MON_HB_INTERVAL", 5, 600, "MON_HB_INTERVAL is invalid(must between %d~%d)!\n", true},
    {"MON_BRO_INTERVAL", 5, 600, "MON_BRO_INTERVAL is invalid(must between %d~%d)!\n", true},
    {"MON_VOTE_INTERVAL", 10, 3600000, "MON_VOTE_INTERVAL is invalid(must between %d~%d)!\n", true},
    {"MON_USE_RDMA", 0, 1, "MON_USE_RDMA is invalid(must between %d~%d)!\n", true},
    {"MON_MAX_SEND_WR", 0, 4096, "MON_MAX_SEND_WR is invalid(must between %d~%d)!\n", true},
    {"MON_MAX_RECV_WR", 0, 4096, "MON_MAX_RECV_WR is invalid(must between %d~%d)!\n", true},
    {"MON_CQ_MOD", 0, 65534, "MON_CQ_MOD is invalid(must between %d~%d)!\n", true},
    {"MON_MAX_BLK_SIZE", 4096, 65536, "MON_MAX_BLK_SIZE is invalid(must between %d~%d)!\n", true},
    {"MON_MAX_INLINE_DATA", 0, 256, "MON_MAX_INLINE_DATA is invalid(must between %d~%d)!\n", true},
};

// Keys that are valid before any group exists. MON_INST_OGUID, MON_DW_IP and MON_DW_NAME are left
// out on purpose of the null test in dwmon_cfg_grp_add_value: their handlers use the group
// pointer.
const char* const kGlobalKeys[] = {"MON_DW_CONFIRM",
                                   "MON_LOG_PATH",
                                   "MON_LOG_INTERVAL",
                                   "MON_LOG_FILE_SIZE",
                                   "MON_LOG_SPACE_LIMIT",
                                   "MON_LOG_FLAG",
                                   "MON_TAKEOVER_SHUTDOWN",
                                   "MON_HB_INTERVAL",
                                   "MON_BRO_INTERVAL",
                                   "MON_VOTE_INTERVAL",
                                   "MON_INST_NUM",
                                   "MON_ID",
                                   "MON_MID",
                                   "MON_MESSAGE_CHECK",
                                   "MON_WALLET_LOCATION",
                                   "MON_NAME",
                                   "MON_NETCFG_ADDR",
                                   "MON_NETSVR_ADDR",
                                   "MON_USE_RDMA",
                                   "MON_MAX_SEND_WR",
                                   "MON_MAX_RECV_WR",
                                   "MON_CQ_MOD",
                                   "MON_MAX_BLK_SIZE",
                                   "MON_MAX_INLINE_DATA"};

static bool
is_key(const char* key, const char* name)
{
    return xq_stricmp(key, name) == 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
static int32_t
range_fail(const range_key& r)
{
    // The messages are this file's own table, never outside text.
    if (r.bounds) {
        return say_err(CFG_FAM_ERR_BAD_VALUE, r.msg, (int)r.lo, (int)r.hi);
    }
    return say_err(CFG_FAM_ERR_BAD_VALUE, "%s", r.msg);
}
#pragma GCC diagnostic pop

}  // namespace

int32_t
dwmon_cfg_grp_add_value(void* sys, void* grp, const char* key, const char* value)
{
    dwmon_cfg_sys* s = (dwmon_cfg_sys*)sys;
    dwmon_cfg_grp* g = (dwmon_cfg_grp*)grp;
    if (s == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (key == nullptr) {
        key = "";
    }
    if (value == nullptr) {
        value = "";
    }
    bool global = false;
    for (const char* k : kGlobalKeys) {
        global = global || is_key(key, k);
    }
    // This comes before the key lookup, so an unknown key outside a group is reported as a bad
    // group name, and as CFG_FAM_ERR_BAD_KEY only when a group is given.
    if (!global && g == nullptr) {
        return say_err(CFG_FAM_ERR_BAD_VALUE,
                       "Invalid [group_name] or the file contains unrecognized characters!\n");
    }
    size_t len = strlen(value);
    if (len > DWMON_VALUE_MAX) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t row = ini_get_other_ini_array_index(key);
    if (row < 0) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    char text[DWMON_VALUE_MAX + 1];
    memcpy(text, value, len + 1);
    uint32_t v = 0;
    // Type 0 marks a numeric key. For the other types v stays 0 and the handlers below work on the
    // text.
    if (ini_get_other_ini_info_by_index((uint32_t)row)->type == 0 && !read_uint(text, &v)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    for (const range_key& r : kRanges) {
        if (!is_key(key, r.key)) {
            continue;
        }
        if (v < r.lo || v > r.hi) {
            return range_fail(r);
        }
        if (is_key(key, "MON_INST_OGUID")) {
            // g cannot be null here, because MON_INST_OGUID is not a global key and the test above
            // has already refused a missing group.
            g->inst_oguid = v;
        } else if (is_key(key, "MON_DW_CONFIRM")) {
            s->dw_confirm = v;
        } else if (is_key(key, "MON_MESSAGE_CHECK")) {
            s->message_check = v;
        } else if (is_key(key, "MON_LOG_FILE_SIZE")) {
            s->log_file_size = v;
        } else if (is_key(key, "MON_LOG_FLAG")) {
            s->log_flag = v;
        } else if (is_key(key, "MON_TAKEOVER_SHUTDOWN")) {
            s->takeover_shutdown = v;
        } else if (is_key(key, "MON_MID")) {
            s->mon_mid = v;
        } else if (is_key(key, "MON_ID")) {
            s->mon_id = v;
        } else if (is_key(key, "MON_HB_INTERVAL")) {
            // The table limits this value to 600, so the cast to 16 bits loses nothing; the same
            // holds for MON_BRO_INTERVAL.
            s->hb_interval = (uint16_t)v;
        } else if (is_key(key, "MON_BRO_INTERVAL")) {
            s->bro_interval = (uint16_t)v;
        } else if (is_key(key, "MON_VOTE_INTERVAL")) {
            s->vote_interval = v;
        } else if (is_key(key, "MON_USE_RDMA")) {
            s->use_rdma = v;
        } else if (is_key(key, "MON_MAX_SEND_WR")) {
            s->max_send_wr = v;
        } else if (is_key(key, "MON_MAX_RECV_WR")) {
            s->max_recv_wr = v;
        } else if (is_key(key, "MON_CQ_MOD")) {
            s->cq_mod = v;
        } else if (is_key(key, "MON_MAX_BLK_SIZE")) {
            s->max_blk_size = v;
        } else {
            s->max_inline_data = v;
        }
        return 0;
    }
    if (is_key(key, "MON_LOG_INTERVAL")) {
        // The range has a gap: 0, 1 and 5 to 3600 are accepted, 2 to 4 are not. That is why this
        // key is absent from kRanges.
        if (!(v == 0 || v == 1 || (v >= 5 && v <= 3600))) {
            return say_err(CFG_FAM_ERR_BAD_VALUE,
                           "MON_LOG_INTERVAL value is invalid(must be 0 or 1 or 5~3600)!\n");
        }
        s->log_interval = v;
        return 0;
    }
    if (is_key(key, "MON_LOG_SPACE_LIMIT")) {
        // Zero is accepted apart from the range, while 1 to 255 are refused.
        if (!(v == 0 || (v >= 256 && v <= 4096))) {
            return say_err(CFG_FAM_ERR_BAD_VALUE,
                           "MON_LOG_SPACE_LIMIT value is invalid(must be 0 or 256~4096)!\n");
        }
        s->log_space_limit = v;
        return 0;
    }
    if (is_key(key, "MON_INST_NUM")) {
        if (v < 1 || v > 5) {
            return say_err(CFG_FAM_ERR_BAD_VALUE, "MON_INST_NUM is invalid(must between %d~%d)!\n",
                           1, 5);
        }
        // With the bounds above this leaves 1, 3 and 5. An instance count greater than 1 is
        // therefore at least 3.
        if (v % 2 == 0) {
            return say_err(CFG_FAM_ERR_BAD_VALUE, "MON_INST_NUM must be odd!\n");
        }
        s->inst_num = (uint16_t)v;
        return 0;
    }
    if (is_key(key, "MON_LOG_PATH") || is_key(key, "MON_WALLET_LOCATION")) {
        bool log = is_key(key, "MON_LOG_PATH");
        if (!is_valid_pathname(text, 0)) {
            return say_err(CFG_FAM_ERR_BAD_VALUE, log ? "MON_LOG_PATH is invalid!\n"
                                                      : "MON_WALLET_LOCATION is invalid!\n");
        }
        cut_path_end_dir(text);
        xq_strncpy(log ? s->log_path : s->wallet_location, text, DWMON_PATH_SIZE - 1);
        return 0;
    }
    if (is_key(key, "MON_NAME")) {
        if (len > DWMON_NAME_MAX) {
            return say_err(CFG_FAM_ERR_BAD_VALUE, "MON_NAME is invalid!\n");
        }
        memcpy(s->mon_name, text, len + 1);
        return 0;
    }
    if (is_key(key, "MON_NETCFG_ADDR") || is_key(key, "MON_NETSVR_ADDR")) {
        bool cfg = is_key(key, "MON_NETCFG_ADDR");
        addr_list a{};
        int32_t rc = net_addrs(text, cfg, &a);
        if (rc < 0) {
            return rc;
        }
        if (cfg) {
            s->n_netcfg = a.n;
            // The whole arrays are copied, unused zeroed rows included, so a second line with the
            // same key replaces the first completely. This needs the same dimensions in addr_list
            // and in the system structure.
            memcpy(s->netcfg_hosts, a.hosts, sizeof a.hosts);
            memcpy(s->netcfg_ports, a.ports, sizeof a.ports);
        } else {
            s->n_netsvr = a.n;
            memcpy(s->netsvr_hosts, a.hosts, sizeof a.hosts);
            memcpy(s->netsvr_ports, a.ports, sizeof a.ports);
        }
        return 0;
    }
    if (is_key(key, "MON_DW_IP")) {
        return dw_ip_entry(s, g, text);
    }
    if (is_key(key, "MON_DW_NAME")) {
        return dw_name_entry(s, g, text);
    }
    return CFG_FAM_ERR_BAD_KEY;
}

int32_t
dwmon_cfg_inst_add_value(void* sys, void* inst, const char* key, const char* value)
{
    (void)sys;
    dwmon_cfg_inst* i = (dwmon_cfg_inst*)inst;
    if (i == nullptr || key == nullptr || value == nullptr) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    size_t len = strlen(value);
    if (len > DWMON_VALUE_MAX) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t row = ini_get_other_ini_array_index(key);
    if (row < 0) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    char text[DWMON_VALUE_MAX + 1];
    memcpy(text, value, len + 1);
    uint32_t v = 0;
    if (ini_get_other_ini_info_by_index((uint32_t)row)->type == 0 && !read_uint(text, &v)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (is_key(key, "MON_INST_ID")) {
        // Since 0 cannot be set, an inst_id of 0 later means that the key was absent;
        // dwmon_cfg_sys_validate uses this.
        if (v < 1 || v > 9) {
            return say_err(CFG_FAM_ERR_BAD_VALUE, "MON_INST_ID must between %d and %d!\n", 1, 9);
        }
        i->inst_id = v;
        return 0;
    }
    if (is_key(key, "MON_HOST")) {
        if (len > DWMON_HOST_SIZE - 1) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        memcpy(i->host, text, len + 1);
        return 0;
    }
    if (is_key(key, "MON_PORT")) {
        if (v < 1024 || v > 65534) {
            return say_err(CFG_FAM_ERR_BAD_VALUE, "MON_PORT is invalid(must between %d~%d)!\n",
                           1024, 65534);
        }
        i->port = (uint16_t)v;
        return 0;
    }
    if (is_key(key, "MON_VOTE_PRIORITY")) {
        if (v < 1 || v > 9) {
            return say_err(CFG_FAM_ERR_BAD_VALUE, "MON_VOTE_PRIORITY must between %d and %d!\n", 1,
                           9);
        }
        i->vote_priority = v;
        return 0;
    }
    return CFG_FAM_ERR_BAD_KEY;
}

/* ---------------------------------------------------------------- validation */

int32_t
dwmon_cfg_rdma_check(dwmon_cfg_sys* s)
{
    // One missing value resets all four, since they depend on one another. With RDMA off this also
    // happens, but without a message, as nobody asked for these values.
    if (s->use_rdma == 0 || s->max_send_wr == 0 || s->max_recv_wr == 0 || s->cq_mod == 0 ||
        s->max_blk_size == 0) {
        bool warn = s->use_rdma != 0;
        s->max_send_wr = 128;
        s->max_recv_wr = 512;
        s->cq_mod = 100;
        s->max_blk_size = 29696;
        if (warn) {
            elog_report_ex(
                2,
                "%s, parameter value invalid, reset default value: MAX_SEND_WR %d, MAX_RECV_WR %d, "
                "CQ_MOD %d, MAX_BLK_SIZE %d",
                "dwmon_cfg_rdma_check", 128, 512, 100, 29696);
        }
        return 0;
    }
    if (s->max_send_wr >= s->max_recv_wr) {
        // Send 600 with receive 512 becomes 256. With receive 1 the half would be 0, which stands
        // for "not configured", so 1 is used. This step must come first, because the next one
        // compares against the corrected send value.
        s->max_send_wr = s->max_recv_wr < 2 ? 1 : s->max_recv_wr / 2;
        elog_report_ex(
            2,
            "MAX_SEND_WR is bigger than MAX_RECV_WR, MAX_SEND_WR adjust to value %d, MAX_RECV_WR %d",
            (int)s->max_send_wr, (int)s->max_recv_wr);
    }
    if (s->cq_mod >= s->max_send_wr) {
        // Continuing with send 256, a cq_mod of 300 becomes 255. With send 1 it stays at 1 rather
        // than dropping to 0.
        s->cq_mod = s->max_send_wr == 1 ? 1 : s->max_send_wr - 1;
        elog_report_ex(
            2, "CQ_MOD is bigger than MAX_SEND_WR, CQ_MOD adjust to value %d, MAX_SEND_WR %d",
            (int)s->cq_mod, (int)s->max_send_wr);
    }
    return 0;
}

int32_t
dwmon_cfg_sys_validate(dwmon_cfg_sys* s)
{
    if (s->n_grp == 0) {
        return say_out("Group num cannot be less than 1 in xqmonitor.ini!\n");
    }
    for (const dwmon_cfg_grp* g = s->grp_first; g != nullptr; g = g->next) {
        if (g->name[0] == '\0' || strlen(g->name) > DWMON_NAME_MAX) {
            return say_out("Invalid group_name(%s), length must between 1 and %d!\n", g->name, 16);
        }
        if (g->n_entry == 0) {
            return say_out("Group(%s) must configure at least one MON_DW_IP!\n", g->name);
        }
        for (const dwmon_cfg_grp* o = g->next; o != nullptr; o = o->next) {
            // Each pair is compared once. A group without MON_INST_OGUID has the value 0, so two
            // groups that both leave it out also collide here.
            if (o->inst_oguid == g->inst_oguid) {
                return say_err(CFG_FAM_ERR_BAD_VALUE,
                               "Can not configure same INST_OGUID value in different group!.\n");
            }
        }
    }
    uint32_t n = 0;
    bool self_found = false;
    for (const dwmon_cfg_inst* i = s->inst_first; i != nullptr; i = i->next, n++) {
        if (i->name[0] == '\0' || strlen(i->name) > DWMON_NAME_MAX) {
            return say_out("Invalid inst_name(%s), length must between 1 and %d!\n", i->name, 16);
        }
        if (i->host[0] == '\0') {
            return say_out("Invalid MON_HOST in [%s]!\n", i->name);
        }
        // Zero means MON_PORT was not given; it falls under the same test as a port that is too
        // low.
        if (i->port < 1024) {
            return say_out("Invalid MON_PORT in [%s]!\n", i->name);
        }
        for (const dwmon_cfg_inst* o = i->next; o != nullptr; o = o->next) {
            // Two instances without MON_INST_ID both hold 0 and are reported here as duplicates,
            // before the test for a missing id further down is reached.
            if (o->inst_id == i->inst_id) {
                return say_err(CFG_FAM_ERR_BAD_VALUE,
                               "Can not configure same MON_INST_ID value in different inst!.\n");
            }
            if (o->port == i->port && xq_stricmp(o->host, i->host) == 0) {
                return say_err(
                    CFG_FAM_ERR_BAD_VALUE,
                    "Can not configure same MON_HOST and MON_PORT value in different inst!.\n");
            }
        }
        // One of the listed instances must be this monitor itself. With a single instance, both
        // MON_ID and MON_INST_ID may be absent, as 0 then matches 0.
        if (i->inst_id == s->mon_id) {
            self_found = true;
        }
        if (s->inst_num >= 2 && i->inst_id == 0) {
            return say_out("Invalid MON_INST_ID in [%s]!\n", i->name);
        }
    }
    if (n > 0 && !self_found) {
        return say_err(CFG_FAM_ERR_BAD_VALUE, "Invalid MON_ID(%d). No such inst!.\n",
                       (int)s->mon_id);
    }
    // With no instance listed, a default one is made. Its name goes through the usual duplicate
    // check, so a group called "MON0" makes this step fail. The local n stays 0 although n_inst is
    // now 1, and the tests below depend on the number of instances that were configured.
    if (n == 0) {
        void* inst = nullptr;
        int32_t rc = dwmon_cfg_inst_create(s, "MON0", &inst, nullptr);
        if (rc < 0) {
            return rc;
        }
        s->bro_interval = 100;
        s->vote_interval = 300;
    }
    const uint32_t num = s->inst_num;
    // An absent MON_INST_NUM is 0, so listing even one instance without it ends here.
    if (num < n) {
        return say_err(CFG_FAM_ERR_BAD_VALUE,
                       "Invalid MON_INST_NUM(%d). There are more instances!.\n", (int)num);
    }
    // A count of 1 with no instance listed is fine. Together with the test above, any larger count
    // must match the list exactly.
    if (num > 1 && n < num) {
        return say_err(
            CFG_FAM_ERR_BAD_VALUE,
            "MON_INST_NUM(%d) is larger than 1, but total instance number(%d) is less than it!.\n",
            (int)num, (int)n);
    }
    if (num > 1 && s->dw_confirm == 0) {
        return say_err(
            CFG_FAM_ERR_BAD_VALUE,
            "Invalid MON_DW_CONFIRM(%d). Current monitor must be in CONFIRM mode if MON_INST_NUM > 1.\n",
            (int)s->dw_confirm);
    }
    if (num > 1 && s->vote_interval == 0) {
        return say_err(
            CFG_FAM_ERR_BAD_VALUE,
            "Invalid MON_VOTE_INTERVAL(%d). MON_VOTE_INTERVAL must configurated if MON_INST_NUM > 1.\n",
            (int)s->vote_interval);
    }
    // With vote 200 and broadcast 600 the broadcast interval becomes 200. The cast cannot lose
    // bits, since the value is smaller than the 16-bit one it replaces. For more than one instance
    // the vote interval was already found to be nonzero, so a zero in the next test means the key
    // was missing.
    if (s->vote_interval < s->bro_interval) {
        s->bro_interval = (uint16_t)s->vote_interval;
    }
    if (num > 1 && s->bro_interval == 0) {
        return say_err(
            CFG_FAM_ERR_BAD_VALUE,
            "Invalid MON_BRO_INTERVAL(%d). MON_BRO_INTERVAL must configurated if MON_INST_NUM > 1.\n",
            (int)s->bro_interval);
    }
    if (num > 1 && s->mon_name[0] == '\0') {
        return say_err(CFG_FAM_ERR_BAD_VALUE,
                       "Invalid MON_NAME. MON_NAME must configurated if MON_INST_NUM > 1.\n");
    }
    if (num > 1 && s->hb_interval == 0) {
        return say_err(
            CFG_FAM_ERR_BAD_VALUE,
            "Invalid MON_HB_INTERVAL. MON_HB_INTERVAL must configurated if MON_INST_NUM > 1.\n");
    }
    return dwmon_cfg_rdma_check(s);
}

/* ---------------------------------------------------------------- loading */

int32_t
dwmon_cfg_sys_init(void* ctx, dwmon_cfg_sys* s, const char* path)
{
    (void)ctx;
    if (path == nullptr || path[0] == '\0') {
        return DWMON_ERR_NO_PATH;
    }
    dwmon_set_defaults(s);
    int32_t rc = ini_read_other_info_for_posix_low(nullptr, path, INI_OTHER_MONITOR, s);
    if (rc >= 0) {
        rc = dwmon_cfg_sys_validate(s);
    }
    if (rc < 0) {
        dwmon_cfg_sys_destroy(s);
        return rc;
    }
    return 0;
}

int32_t
dwmon_cfg_sys_init_by_msg(int32_t word, dwmon_cfg_sys* s, const char* text, uint32_t len)
{
    (void)word;
    dwmon_set_defaults(s);
    if (text == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // The extra byte holds the terminator written after the copy.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[(size_t)len + 1]);
    std::unique_ptr<char[]> line(new (std::nothrow) char[4096]);
    std::unique_ptr<char[]> name(new (std::nothrow) char[INI_LINE_BUF]);
    std::unique_ptr<char[]> val(new (std::nothrow) char[INI_LINE_BUF]);
    if (!buf || !line || !name || !val) {
        return CFG_FAM_ERR_OOM;
    }
    memcpy(buf.get(), text, len);
    buf[len] = '\0';
    // These keys decide what a [name] line stands for, since groups and instances are written the
    // same way. Other keys go straight to dwmon_cfg_grp_add_value with the last group made, which
    // is null at first and is enough for global keys.
    static const char* const grp_keys[] = {"MON_INST_OGUID", "MON_DW_IP"};
    static const char* const inst_keys[] = {"MON_INST_ID", "MON_HOST", "MON_PORT",
                                            "MON_VOTE_PRIORITY"};
    // A [name] waits here until a key tells which kind of record to create. A name followed
    // directly by another [name] is replaced and creates nothing.
    char pending[DWMON_NAME_SIZE] = "";
    void* cur_grp = nullptr;
    void* cur_inst = nullptr;
    int state = 0;  // 1 a group was made last, 2 an instance
    uint32_t off = 0;
    uint32_t line_no = 0;
    int32_t rc = 0;
    while (off < len && rc >= 0) {
        uint32_t next = off;
        ini_read_line(buf.get(), off, line.get(), 4095, &next, len);
        line_no++;
        // If the reader did not move forward, the offset jumps to the end, so the loop is bound to
        // finish.
        off = next > off ? next : len;
        if (ini_decode_subname(line.get(), name.get())) {
            size_t n = strlen(name.get());
            if (n == 0 || n > DWMON_NAME_MAX) {
                rc = say_err(CFG_FAM_ERR_BAD_VALUE,
                             "Invalid [group_name], empty or length more than 16!\n");
                break;
            }
            memcpy(pending, name.get(), n + 1);
            continue;
        }
        if (!ini_decode_line(line.get(), name.get(), val.get())) {
            rc = say_err(CFG_FAM_ERR_BAD_VALUE, "Invalid config para.\n");
            break;
        }
        const char* key = name.get();
        bool is_grp = false, is_inst = false;
        for (const char* k : grp_keys) {
            is_grp = is_grp || is_key(key, k);
        }
        for (const char* k : inst_keys) {
            is_inst = is_inst || is_key(key, k);
        }
        if (is_grp || is_inst) {
            if (pending[0] != '\0') {
                rc = is_grp ? dwmon_cfg_grp_create(s, pending, &cur_grp, nullptr)
                            : dwmon_cfg_inst_create(s, pending, &cur_inst, nullptr);
                if (rc < 0) {
                    break;
                }
                state = is_grp ? 1 : 2;
                // Emptied so that the following keys go to this record instead of trying to create
                // it again.
                pending[0] = '\0';
            }
            // A key of the other kind without a new [name] is skipped: after [G1] and
            // MON_INST_OGUID, a MON_HOST line has no instance to go to and must not reach an
            // earlier one.
            if (state != (is_grp ? 1 : 2)) {
                continue;
            }
            rc = is_grp ? dwmon_cfg_grp_add_value(s, cur_grp, key, val.get())
                        : dwmon_cfg_inst_add_value(s, cur_inst, key, val.get());
        } else {
            rc = dwmon_cfg_grp_add_value(s, cur_grp, key, val.get());
        }
    }
    if (rc >= 0) {
        rc = dwmon_cfg_sys_validate(s);
    }
    if (rc < 0) {
        dwmon_cfg_sys_destroy(s);
        // When validation fails, line_no is the number of lines read and does not point at the
        // setting that caused the error.
        aq_fprintf_inner(stderr, "Read ini msg error in line %u, code(%d)\n", line_no, (int)rc);
        return rc;
    }
    return 0;
}

}  // extern "C"
