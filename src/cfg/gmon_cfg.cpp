/* The group monitor file "xqgrpmon.ini": groups with their watcher entries, raft
 * ports and priorities and monitor commands, the group-monitor instances, reading
 * (kind 26) and validation. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "cfg_fam_priv.h"
#include "xq/cfg_watch.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

// The parsed group monitor settings that the rest of the code shares. gmon_cfg_sys_init empties
// it, sets defaults, has the ini reader fill it and then validates it. The create functions
// allocate and link groups and instances, and the add_value functions check one key at a time and
// store it. Validation compares entries with each other and also settles values: it can lower
// bro_interval, set gmon_port from the instance that matches mon_id, sort the instances and build
// the start command of a group. That makes the order of its steps matter.
gmon_cfg_sys g_gmon_cfg_sys;

#define GMON_ERR_NO_PATH (-7039)
#define GMON_VALUE_MAX 256u
// Counts characters without the terminator, so a buffer for a name needs at least 17 bytes.
#define GMON_NAME_MAX 16u

/* The group functions' message: the caller's buffer in group-only mode, else
 * standard error. */
static int32_t gmon_say(int32_t code, int32_t grp_only, char* msg, const char* fmt, ...)
    XQ_PRINTF(4, 5);

// Formats into a local buffer, delivers the text and hands the code back, so that callers can
// report and fail in one return statement. In group-only mode with a null msg the text is dropped
// and the code alone tells of the failure.
static int32_t
gmon_say(int32_t code, int32_t grp_only, char* msg, const char* fmt, ...)
{
    char text[GMON_MSG_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (grp_only) {
        if (msg != nullptr) {
            // The length was already limited by vsnprintf to GMON_MSG_SIZE - 1, so a caller's
            // buffer of GMON_MSG_SIZE bytes holds the longest text.
            memcpy(msg, text, strlen(text) + 1);
        }
    } else {
        // The text goes through "%s" because it can contain values from the configuration, and a
        // percent sign in them must not be read as a format.
        aq_fprintf_inner(stderr, "%s", text);
    }
    return code;
}

static int32_t gmon_out(const char* fmt, ...) XQ_PRINTF(1, 2);

// Counterpart of gmon_say for the field checks in gmon_cfg_inst_validate: it writes to standard
// output instead of standard error and has a fixed return code.
static int32_t
gmon_out(const char* fmt, ...)
{
    char text[GMON_MSG_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    aq_fprintf_inner(stdout, "%s", text);
    return CFG_FAM_ERR_BAD_VALUE;
}

gmon_cfg_sys*
gmon_cfg_sys_get(void)
{
    return &g_gmon_cfg_sys;
}

uint32_t
gmon_cfg_get_self_id(void)
{
    return g_gmon_cfg_sys.mon_id;
}

// Tells whether a name is one of two words that gmon_cfg_grp_create refuses as group names. It
// works in place: trailing blanks are cut from the caller's buffer before the comparison, so
// "state  " becomes "state" and matches. The argument must be writable, and the caller goes on
// with the shortened name.
int32_t
gmon_cfg_include_key_str(char* name)
{
    if (name == nullptr) {
        return 0;
    }
    size_t n = strlen(name);
    while (n > 0 && name[n - 1] == ' ') {
        name[--n] = '\0';
    }
    return xq_stricmp(name, "state") == 0 || xq_stricmp(name, "global") == 0;
}

// Groups and instances share one name space, so both lists are searched, groups first. The result
// can point to either type and carries no mark of which one, so the create functions use it just
// as a test for a taken name.
void*
gmon_cfg_find_by_name(const gmon_cfg_sys* s, const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (gmon_cfg_grp* g = s->grp_first; g != nullptr; g = g->next) {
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

// Frees both lists and leaves them empty with their counts reduced to match, so a second call does
// nothing. The other settings keep their values; gmon_cfg_sys_init clears those itself.
void
gmon_cfg_sys_destroy(gmon_cfg_sys* s)
{
    while (s->grp_first != nullptr) {
        gmon_cfg_grp* g = s->grp_first;
        // The head moves on before the node is freed, since the next pointer lives inside that
        // node.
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

// Links at the tail, which keeps groups in the order of creation. The list owns the group from
// here on, and gmon_cfg_sys_destroy frees it.
static void
gmon_grp_append(gmon_cfg_sys* s, gmon_cfg_grp* g)
{
    g->next = nullptr;
    g->prev = s->grp_last;
    if (s->grp_last != nullptr) {
        s->grp_last->next = g;
    } else {
        s->grp_first = g;
    }
    s->grp_last = g;
    s->n_grp++;
}

// Creates a zeroed group under a checked name. In normal mode it is linked into the system; in
// group-only mode it stays unlinked, so gmon_cfg_sys_destroy will not reach it and the caller
// holds the only pointer. On failure *out is not written. Running out of memory is returned
// without a message, unlike the other failures.
int32_t
gmon_cfg_grp_create(void* sys, const char* name, void** out, const char* path, char* msg,
                    int32_t grp_only)
{
    gmon_cfg_sys* s = sys != nullptr ? (gmon_cfg_sys*)sys : &g_gmon_cfg_sys;
    if (name == nullptr || name[0] == '\0' || strlen(name) > GMON_NAME_MAX) {
        return gmon_say(CFG_FAM_ERR_BAD_VALUE, grp_only, msg,
                        "Invalid [group_name], empty or length more than 16!\n");
    }
    // The check for reserved words trims its argument, so it gets a copy. The trimmed copy is then
    // used for the duplicate search and stored, while the messages show the name as it was given.
    char n[DWMON_NAME_SIZE];
    memcpy(n, name, strlen(name) + 1);
    if (gmon_cfg_include_key_str(n)) {
        return gmon_say(
            CFG_FAM_ERR_BAD_VALUE, grp_only, msg,
            "Invalid group name[%s], cannot use same string which was used in xqgrpmon command.\n",
            name);
    }
    if (gmon_cfg_find_by_name(s, n) != nullptr) {
        return gmon_say(CFG_FAM_ERR_DUP, grp_only, msg, "subname [%s] is duplicated in %s.\n", name,
                        path != nullptr ? path : "");
    }
    gmon_cfg_grp* g = (gmon_cfg_grp*)os_malloc(sizeof(gmon_cfg_grp));
    if (g == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    // Zero means "not configured" for the counts, mon_mid and startup_cmd, and validation relies
    // on that.
    memset(g, 0, sizeof *g);
    memcpy(g->name, n, strlen(n) + 1);
    if (!grp_only) {
        gmon_grp_append(s, g);
    }
    *out = g;
    return 0;
}

// Creates an instance and links it at the tail. There is no group-only mode here, so errors go to
// both standard error and the event log, and the instance always belongs to the system's list. The
// name is taken as given, without the trimming that group names get.
int32_t
gmon_cfg_inst_create(void* sys, const char* name, void** out, const char* path)
{
    gmon_cfg_sys* s = sys != nullptr ? (gmon_cfg_sys*)sys : &g_gmon_cfg_sys;
    if (name == nullptr || name[0] == '\0' || strlen(name) > GMON_NAME_MAX) {
        aq_fprintf_inner(stderr, "Invalid [inst_name], empty or length more than 16!\n");
        elog_report_ex(ELOG_ERROR, "Invalid [inst_name], empty or length more than 16!\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (gmon_cfg_find_by_name(s, name) != nullptr) {
        aq_fprintf_inner(stderr, "subname [%s] is duplicated in %s.\n", name,
                         path != nullptr ? path : "");
        elog_report_ex(ELOG_ERROR, "subname [%s] is duplicated in %s.\n", name,
                       path != nullptr ? path : "");
        return CFG_FAM_ERR_DUP;
    }
    dwmon_cfg_inst* i = (dwmon_cfg_inst*)os_malloc(sizeof(dwmon_cfg_inst));
    if (i == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    memset(i, 0, sizeof *i);
    memcpy(i->name, name, strlen(name) + 1);
    // The one field with a default other than zero; it applies when no key changes it later.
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
gmon_cfg_get_takeover_priority(const char* value, char* addr, int32_t* priority)
{
    return dwmon_cfg_get_takeover_priority(value, addr, priority);
}

// Splits a list at its slashes and copies the parts out: "h1:5000/h2:5001" gives two pieces. The
// caller must supply room for 16 pieces, where the loop stops. Null or empty text gives a count of
// 0. No piece is checked here; that is left to gmon_cfg_split_ip_port.
int32_t
gmon_cfg_get_ip_port_str(const char* text, uint16_t* count, char (*pieces)[DWMON_PATH_SIZE])
{
    *count = 0;
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    uint16_t n = 0;
    const char* p = text;
    while (n < 16) {
        const char* slash = strchr(p, '/');
        size_t len = slash != nullptr ? (size_t)(slash - p) : strlen(p);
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

// Splits one "host:port" piece and validates the host. The host buffer needs DWMON_PATH_SIZE
// bytes, because the text is copied in before it is checked, and its content is of no use after a
// failure. On success the host is shorter than DWMON_HOST_SIZE, which dw_ip_entry relies on when
// it copies it into an entry.
int32_t
gmon_cfg_split_ip_port(const char* text, char* host, uint16_t* port, int32_t* ipv6)
{
    *ipv6 = 0;
    // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:5000"
    // splits into "[::1]" and "5000". A colon in first place would mean an empty host and is
    // refused.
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
    if (host[0] == '[') {
        if (hlen < 2 || host[hlen - 1] != ']' || !ipv6_validate(host)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        // Drops the brackets once the address has passed. For "[::1]" hlen is 5, so three
        // characters move to the front and the terminator goes to index 3. The areas overlap,
        // hence memmove.
        memmove(host, host + 1, hlen - 2);
        host[hlen - 2] = '\0';
        *ipv6 = 1;
    } else if (!ip_validate(host)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // Measured after the brackets are gone, so they do not count against the size limit.
    if (strlen(host) >= DWMON_HOST_SIZE) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int16_t v = (int16_t)strtol(colon + 1, nullptr, 10);
    if (v == -1) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    *port = (uint16_t)v;
    return 0;
}

// Shared parser for the raft port and raft priority lists: colon-separated integers, each within
// lo to hi. "9341:9342:9343" gives a count of 3. The count is set to 0 first and written again
// only when the whole list is good, so a failure leaves 0 there even if some values have already
// reached out.
static int32_t
split_colon_ints(const char* text, int16_t* count, int64_t lo, int64_t hi, int64_t* out)
{
    *count = 0;
    if (text == nullptr || text[0] == '\0' || strlen(text) > 4096) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    std::string s(text);
    size_t start = 0;
    int16_t n = 0;
    for (;;) {
        size_t colon = s.find(':', start);
        std::string piece =
            s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // The size test comes before the store at out[n], so one piece more than GMON_MAX_RAFT is
        // refused instead of written past the array.
        if (n == (int16_t)GMON_MAX_RAFT || !ini_is_integer(piece.data())) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        /* decimal after any leading zeros, as every other integer key of the file */
        long long v = strtoll(piece.c_str(), nullptr, 10);
        if (v < lo || v > hi) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        out[n++] = v;
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    *count = n;
    return 0;
}

// The range 1024 to 65534 is enforced while parsing, so narrowing to 16 bits loses nothing. On an
// error the ports array is left untouched.
int32_t
gmon_cfg_split_port_str(const char* text, int16_t* count, uint16_t* ports)
{
    int64_t v[GMON_MAX_RAFT];
    int32_t rc = split_colon_ints(text, count, 1024, 65534, v);
    for (int16_t i = 0; rc == 0 && i < *count; i++) {
        ports[i] = (uint16_t)v[i];
    }
    return rc;
}

// Same scheme as the port list, with values limited to 1 to 9.
int32_t
gmon_cfg_split_priority_str(const char* text, int16_t* count, int32_t* prios)
{
    int64_t v[GMON_MAX_RAFT];
    int32_t rc = split_colon_ints(text, count, 1, 9, v);
    for (int16_t i = 0; rc == 0 && i < *count; i++) {
        prios[i] = (int32_t)v[i];
    }
    return rc;
}

// Looks for an address within a single group. It is separate from gmon_check_ip_port_exist because
// a group made in group-only mode is not in the system's list and has to be searched by itself.
int32_t
gmon_check_grp_ip_port_exist(const gmon_cfg_grp* g, const char* host, uint16_t port)
{
    for (uint32_t e = 0; e < g->n_entry && e < GMON_MAX_ENTRY; e++) {
        const gmon_dw_entry* en = &g->entries[e];
        for (uint32_t a = 0; a < en->n_addr && a < GMON_MAX_ADDR; a++) {
            if (en->ports[a] == port && xq_stricmp(en->hosts[a], host) == 0) {
                return 1;
            }
        }
    }
    return 0;
}

int32_t
gmon_check_ip_port_exist(const gmon_cfg_sys* s, const char* host, uint16_t port)
{
    for (const gmon_cfg_grp* g = s->grp_first; g != nullptr; g = g->next) {
        if (gmon_check_grp_ip_port_exist(g, host, port)) {
            return 1;
        }
    }
    return 0;
}

/* ---------------------------------------------------------------- keys */

namespace {

// Converts text to a 32-bit number, and refuses trailing characters and values above 4294967295
// instead of wrapping. Leading zeros are skipped, so "007" gives 7. *out is written only on
// success.
static bool
read_uint(char* text, uint32_t* out)
{
    if (!ini_is_integer(text)) {
        return false;
    }
    const char* p = text;
    while (*p == '0') {
        p++;
    }
    // Nothing but zeros: the text is used up, so strtoull would find no digits and the value would
    // be refused.
    if (*p == '\0') {
        *out = 0;
        return true;
    }
    char* end = nullptr;
    unsigned long long v = strtoull(p, &end, 10);
    if (end == p || *end != '\0' || v > UINT32_MAX) {
        return false;
    }
    *out = (uint32_t)v;
    return true;
}

static bool
key_is(const char* a, const char* b)
{
    return xq_stricmp(a, b) == 0;
}

// Keys that belong to a group. gmon_cfg_grp_add_value refuses them when no group is given, which
// is what allows its branches for these keys to use g without a null test. A new group key must be
// added here, and the length 7 passed to in_list must grow with it.
const char* const kGrpKeys[] = {"MON_INST_OGUID",   "MON_LOG_PATH",  "MON_MID",
                                "MON_DW_IP",        "MON_RAFT_PORT", "MON_STARTUP_CMD",
                                "MON_RAFT_PRIORITY"};
// Keys that may appear with no group given. Their values go to the system object, and the length
// 19 passed to in_list must follow this table.
const char* const kGlobalKeys[] = {"GMON_PORT",
                                   "GMON_LOG_PATH",
                                   "GMON_STARTUP_CMD",
                                   "GMON_RESTART_INTERVAL",
                                   "GMON_LOG_FLAG",
                                   "MON_DW_CONFIRM",
                                   "MON_LOG_INTERVAL",
                                   "MON_LOG_FILE_SIZE",
                                   "MON_LOG_SPACE_LIMIT",
                                   "MON_LOG_FLAG",
                                   "MON_INST_NUM",
                                   "MON_HB_INTERVAL",
                                   "MON_BRO_INTERVAL",
                                   "MON_VOTE_INTERVAL",
                                   "MON_ID",
                                   "MON_NAME",
                                   "MON_TAKEOVER_SHUTDOWN",
                                   "MON_MESSAGE_CHECK",
                                   "MON_WALLET_LOCATION"};

static bool
in_list(const char* key, const char* const* list, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (key_is(key, list[i])) {
            return true;
        }
    }
    return false;
}

// Parses one MON_DW_IP value, which may name several watchers and a takeover priority, into one
// new entry of the group. The entry is built in a local variable and copied in at the very end, so
// a value that fails halfway leaves the group as it was.
static int32_t
dw_ip_entry(gmon_cfg_sys* s, gmon_cfg_grp* g, const char* value, char* msg, int32_t grp_only)
{
    if (g->n_entry >= GMON_MAX_ENTRY) {
        return gmon_say(CFG_FAM_ERR_BAD_VALUE, grp_only, msg,
                        "cannot configure more than %d MON_DW_IP!\n", (int)GMON_MAX_ENTRY);
    }
    char addr[DWMON_PATH_SIZE];
    // Preset before the call, so the priority has a defined value of 8 unless
    // gmon_cfg_get_takeover_priority stores another.
    int32_t prio = 8;
    int32_t rc = gmon_cfg_get_takeover_priority(value, addr, &prio);
    if (rc < 0) {
        return gmon_say(rc, grp_only, msg, "Invalid MON_DW_IP value: %s!\n", value);
    }
    char pieces[16][DWMON_PATH_SIZE];
    uint16_t cnt = 0;
    gmon_cfg_get_ip_port_str(addr, &cnt, pieces);
    // An entry holds eight watchers: more would run past it.
    if (cnt > GMON_MAX_ADDR) {
        return gmon_say(CFG_FAM_ERR_BAD_VALUE, grp_only, msg, "Invalid MON_DW_IP value: %s!\n",
                        value);
    }
    gmon_dw_entry e;
    memset(&e, 0, sizeof e);
    e.priority = (uint32_t)prio;
    for (uint16_t i = 0; i < cnt; i++) {
        char host[DWMON_PATH_SIZE];
        uint16_t port = 0;
        int32_t v6 = 0;
        rc = gmon_cfg_split_ip_port(pieces[i], host, &port, &v6);
        if (rc < 0) {
            return gmon_say(rc, grp_only, msg, "Invalid MON_DW_IP value: %s!\n", pieces[i]);
        }
        // Three places can hold the same address: this group, which may not be linked yet, the
        // groups in the system's list, and the addresses already read from this very value. The
        // loop below covers the last, as the local entry is in neither of the others.
        bool dup =
            gmon_check_grp_ip_port_exist(g, host, port) || gmon_check_ip_port_exist(s, host, port);
        for (uint32_t j = 0; j < e.n_addr && !dup; j++) {
            dup = e.ports[j] == port && xq_stricmp(e.hosts[j], host) == 0;
        }
        if (dup) {
            return gmon_say(CFG_FAM_ERR_BAD_VALUE, grp_only, msg,
                            "Configured same ip:port[%s:%d]!\n", host, (int)port);
        }
        memcpy(e.hosts[e.n_addr], host, strlen(host) + 1);
        e.ports[e.n_addr] = port;
        e.ipv6[e.n_addr] = (uint32_t)v6;
        e.n_addr++;
    }
    g->entries[g->n_entry++] = e;
    return 0;
}

}  // namespace

// Checks one key and its value and stores it in the group or the system. The checks run in order:
// is the key allowed here, is the value short enough, is the key in the ini table, is it a number
// where the table wants one, and finally the range for that key. A value that fails is not stored.
// Repeating a key replaces the earlier value, except for MON_DW_IP, where each one adds an entry.
int32_t
gmon_cfg_grp_add_value(void* sys, void* grp, const char* key_in, const char* value_in, char* msg,
                       int32_t grp_only)
{
    gmon_cfg_sys* s = sys != nullptr ? (gmon_cfg_sys*)sys : &g_gmon_cfg_sys;
    gmon_cfg_grp* g = (gmon_cfg_grp*)grp;
    char key[130];
    // Room for 257 characters and the terminator, one more than is allowed, so an overlong value
    // can still be told from one of exactly 256.
    char text[GMON_VALUE_MAX + 2];
    cfg_fam_trim_copy(key_in != nullptr ? key_in : "", key, sizeof key);
    size_t len = cfg_fam_trim_copy(value_in != nullptr ? value_in : "", text, sizeof text);
    bool group_key = in_list(key, kGrpKeys, 7);
    if (grp_only && !group_key) {
        return gmon_say(CFG_FAM_ERR_BAD_VALUE, grp_only, msg, "Only allow configure group info!\n");
    }
    // With no group given, the key must be a global one. Once a group is given, this test is
    // passed over and an unknown key is caught by the table lookup below.
    if (!grp_only && g == nullptr && !in_list(key, kGlobalKeys, 19)) {
        return gmon_say(CFG_FAM_ERR_BAD_VALUE, grp_only, msg,
                        "Invalid [group_name] or the file contains unrecognized characters!\n");
    }
    if (group_key && g == nullptr) {
        return gmon_say(CFG_FAM_ERR_BAD_VALUE, grp_only, msg,
                        "Invalid [group_name] or the file contains unrecognized characters!\n");
    }
    if (len > GMON_VALUE_MAX) {
        return gmon_say(CFG_FAM_ERR_BAD_VALUE, grp_only, msg, "Value is overlength.\n");
    }
    int32_t row = ini_get_other_ini_array_index(key);
    if (row < 0) {
        return gmon_say(CFG_FAM_ERR_BAD_KEY, grp_only, msg, "Invalid configuration para.\n");
    }
    const ini_other_item* item = ini_get_other_ini_info_by_index((uint32_t)row);
    uint32_t v = 0;
    // Type 0 marks an integer key. For other types v stays 0 and the branches work on text.
    if (item->type == 0 && !read_uint(text, &v)) {
        return gmon_say(CFG_FAM_ERR_BAD_VALUE, grp_only, msg,
                        "This configuration para should be integer.\n");
    }
    // These limits from the table are used just for the wording of messages. What decides is the
    // literal range in each branch, so a change of range has to be made in both places.
    const int lo = (int)item->min_value, hi = (int)item->max_value;
// Hides a return, so code after it in the same branch does not run.
#define GMON_FAIL(...) return gmon_say(CFG_FAM_ERR_BAD_VALUE, grp_only, msg, __VA_ARGS__)
    if (key_is(key, "MON_INST_OGUID")) {
        // The upper limit is the largest signed 32-bit value, so the number still prints correctly
        // with %d in gmon_cfg_group_validate.
        if (v > 2147483647u) {
            GMON_FAIL("MON_INST_OGUID must between 0 and 2147483647!\n");
        }
        g->inst_oguid = v;
    } else if (key_is(key, "MON_DW_CONFIRM")) {
        if (v > 1) {
            GMON_FAIL("MON_DW_CONFIRM must be 1 or 0!\n");
        }
        s->dw_confirm = v;
    } else if (key_is(key, "MON_MESSAGE_CHECK")) {
        if (v > 1) {
            GMON_FAIL("MON_MESSAGE_CHECK must be 0 or 1!\n");
        }
        s->message_check = v;
    } else if (key_is(key, "MON_DW_IP")) {
        return dw_ip_entry(s, g, text, msg, grp_only);
    } else if (key_is(key, "MON_LOG_PATH") || key_is(key, "GMON_LOG_PATH") ||
               key_is(key, "MON_WALLET_LOCATION")) {
        if (!is_valid_pathname(text, 0)) {
            if (key_is(key, "MON_LOG_PATH")) {
                GMON_FAIL("MON_LOG_PATH is invalid!\n");
            }
            if (key_is(key, "GMON_LOG_PATH")) {
                GMON_FAIL("GMON_LOG_PATH is invalid!\n");
            }
            GMON_FAIL("MON_WALLET_LOCATION is invalid!\n");
        }
        // Edits the text in place, so it has to run after the path check and before the copy.
        cut_path_end_dir(text);
        char* dst = key_is(key, "MON_LOG_PATH")    ? g->log_path
                    : key_is(key, "GMON_LOG_PATH") ? s->log_path
                                                   : s->wallet_location;
        xq_strncpy(dst, text, DWMON_PATH_SIZE - 1);
    } else if (key_is(key, "MON_LOG_INTERVAL")) {
        // Zero and one are accepted as single values beside the range: 1 and 5 pass, while 2 to 4
        // are refused.
        if (!(v == 0 || v == 1 || (v >= 5 && v <= 3600))) {
            GMON_FAIL("MON_LOG_INTERVAL value is invalid(must be 0 or 1 or 5~3600)!\n");
        }
        s->log_interval = v;
    } else if (key_is(key, "MON_LOG_FILE_SIZE")) {
        if (v < 16 || v > 2048) {
            GMON_FAIL("MON_LOG_FILE_SIZE value is invalid(must between 16~2048)!\n");
        }
        s->log_file_size = v;
    } else if (key_is(key, "MON_LOG_SPACE_LIMIT")) {
        if (!(v == 0 || (v >= 256 && v <= 4096))) {
            GMON_FAIL("MON_LOG_SPACE_LIMIT value is invalid(must be 0 or 256~4096)!\n");
        }
        s->log_space_limit = v;
    } else if (key_is(key, "MON_LOG_FLAG")) {
        if (v > 1) {
            GMON_FAIL("MON_LOG_FLAG must be 0 or 1!");
        }
        s->log_flag = v;
    } else if (key_is(key, "MON_TAKEOVER_SHUTDOWN")) {
        if (v > 86400) {
            GMON_FAIL("MON_TAKEOVER_SHUTDOWN is invalid(must between 0~86400)!\n");
        }
        s->takeover_shutdown = v;
    } else if (key_is(key, "MON_MID")) {
        if (v < 1 || v > 2147483647u) {
            GMON_FAIL("MON_MID must between %d and %d!\n", lo, hi);
        }
        g->mon_mid = v;
    } else if (key_is(key, "MON_ID")) {
        if (v < 1 || v > 9) {
            GMON_FAIL("MON_ID is invalid(must between %d~%d)!\n", lo, hi);
        }
        s->mon_id = v;
    } else if (key_is(key, "MON_INST_NUM")) {
        if (v < 1 || v > 5) {
            GMON_FAIL("MON_INST_NUM is invalid(must between %d~%d)!\n", lo, hi);
        }
        // Together with the range test this leaves 1, 3 and 5.
        if (v % 2 == 0) {
            GMON_FAIL("MON_INST_NUM must be odd!\n");
        }
        s->inst_num = (uint16_t)v;
    } else if (key_is(key, "MON_HB_INTERVAL") || key_is(key, "MON_BRO_INTERVAL")) {
        // Both keys share one range, and the same key test picks the message and then the field.
        // The limit of 600 keeps the value within 16 bits.
        if (v < 5 || v > 600) {
            GMON_FAIL(key_is(key, "MON_HB_INTERVAL")
                          ? "MON_HB_INTERVAL is invalid(must between %d~%d)!\n"
                          : "MON_BRO_INTERVAL is invalid(must between %d~%d)!\n",
                      lo, hi);
        }
        (key_is(key, "MON_HB_INTERVAL") ? s->hb_interval : s->bro_interval) = (uint16_t)v;
    } else if (key_is(key, "MON_VOTE_INTERVAL")) {
        if (v < 10 || v > 3600000) {
            GMON_FAIL("MON_VOTE_INTERVAL is invalid(must between %d~%d)!\n", lo, hi);
        }
        s->vote_interval = v;
    } else if (key_is(key, "MON_NAME")) {
        // The length limit also protects the memcpy below, which copies the terminator as well.
        if (len > GMON_NAME_MAX) {
            GMON_FAIL("MON_NAME is invalid!\n");
        }
        memcpy(s->mon_name, text, len + 1);
    } else if (key_is(key, "GMON_PORT")) {
        if (v < 1024 || v > 65534) {
            GMON_FAIL("GMON_PORT is invalid(must between %d~%d)!\n", lo, hi);
        }
        s->gmon_port = (uint16_t)v;
    } else if (key_is(key, "GMON_STARTUP_CMD")) {
        if (len == 0) {
            GMON_FAIL("GMON_STARTUP_CMD value is invalid, can not set null\n");
        }
        xq_strncpy(s->startup_cmd, text, DWMON_PATH_SIZE - 1);
    } else if (key_is(key, "GMON_RESTART_INTERVAL")) {
        if (v < 3 || v > 86400) {
            GMON_FAIL("GMON_RESTART_INTERVAL value is invalid(must be 3~86400)!\n");
        }
        s->restart_interval = v;
    } else if (key_is(key, "MON_RAFT_PORT")) {
        int16_t n = 0;
        uint16_t ports[GMON_MAX_RAFT];
        int32_t rc = gmon_cfg_split_port_str(text, &n, ports);
        if (rc < 0) {
            return gmon_say(rc, grp_only, msg, "Invalid MON_RAFT_PORT value: %s!\n", text);
        }
        g->n_raft_port = (uint16_t)n;
        // The whole array is copied, but only the first n slots hold parsed ports. Code that reads
        // raft_ports must stop at n_raft_port.
        memcpy(g->raft_ports, ports, sizeof ports);
    } else if (key_is(key, "MON_RAFT_PRIORITY")) {
        int16_t n = 0;
        int32_t prios[GMON_MAX_RAFT];
        int32_t rc = gmon_cfg_split_priority_str(text, &n, prios);
        if (rc < 0) {
            return gmon_say(rc, grp_only, msg, "Invalid MON_RAFT_PRIORITY value: %s!\n", text);
        }
        g->n_raft_prio = (uint16_t)n;
        // As with the ports, only the first n_raft_prio slots have a meaning.
        memcpy(g->raft_prios, prios, sizeof prios);
    } else if (key_is(key, "MON_STARTUP_CMD")) {
        if (len == 0) {
            GMON_FAIL("MON_STARTUP_CMD value is invalid, can not set null\n");
        }
        xq_strncpy(g->startup_cmd, text, DWMON_PATH_SIZE - 1);
    } else if (key_is(key, "GMON_LOG_FLAG")) {
        if (v > 1) {
            GMON_FAIL("GMON_LOG_FLAG must be 0 or 1!\n");
        }
        s->gmon_log_flag = v;
    } else {
        return CFG_FAM_ERR_BAD_KEY;
    }
#undef GMON_FAIL
    return 0;
}

// Stores one key of an instance. GMON_INST_PORT is handled here, and the other keys are passed on
// to dwmon_cfg_inst_add_value. A null instance, key or value is answered with the bad-key code.
int32_t
gmon_cfg_inst_add_value(void* sys, void* inst, const char* key, const char* value)
{
    (void)sys;
    dwmon_cfg_inst* i = (dwmon_cfg_inst*)inst;
    if (i == nullptr || key == nullptr || value == nullptr) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    // Refused before the hand-over below, so an instance here gets its port through GMON_INST_PORT
    // instead.
    if (xq_stricmp(key, "MON_PORT") == 0) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    if (xq_stricmp(key, "GMON_INST_PORT") != 0) {
        return dwmon_cfg_inst_add_value(nullptr, inst, key, value);
    }
    size_t len = strlen(value);
    if (len > GMON_VALUE_MAX) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // read_uint takes a writable string, so the caller's constant value is copied. The length test
    // above makes it fit.
    char text[GMON_VALUE_MAX + 1];
    memcpy(text, value, len + 1);
    uint32_t v = 0;
    if (!read_uint(text, &v)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (v < 1024 || v > 65534) {
        aq_fprintf_inner(stderr, "GMON_INST_PORT is invalid(must between %d~%d)!\n", 1024, 65534);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    i->port = (uint16_t)v;
    return 0;
}

/* ---------------------------------------------------------------- validation */

int32_t
gmon_cfg_cmd_str_validate(gmon_cfg_grp* g)
{
    const char* cmd = g->startup_cmd[0] != '\0' ? g->startup_cmd : g_gmon_cfg_sys.startup_cmd;
    if (cmd[0] == '\0') {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // The search is done on an upper-case copy, so the spelling in the file does not matter, while
    // eff_cmd keeps the original command.
    char up[DWMON_PATH_SIZE];
    xq_strncpy(up, cmd, DWMON_PATH_SIZE - 1);
    xq_strupr(up);
    const char* mon = strstr(up, "XQMONITOR");
    // "XQMONITOR" has nine characters, so mon[9] is the one after it. It must be a blank or the
    // end, so "xqmonitor a.ini" counts as a direct start but "xqmonitor.sh" does not. Commands
    // containing "service" are left out too. Just a direct start gets the extra arguments, for
    // instance " MON_TYPE=1 GMON_PORT=5300 OGUID=100".
    if (strstr(up, "SERVICE") == nullptr && mon != nullptr && (mon[9] == ' ' || mon[9] == '\0')) {
        g->starts_monitor = 1;
        snprintf(g->eff_cmd, sizeof g->eff_cmd, "%s MON_TYPE=1 GMON_PORT=%d OGUID=%u", cmd,
                 (int)g_gmon_cfg_sys.gmon_port, (unsigned)g->inst_oguid);
    } else {
        g->starts_monitor = 0;
        xq_strncpy(g->eff_cmd, cmd, sizeof g->eff_cmd - 1);
    }
    return 0;
}

// Copies port and host of the instances into two parallel arrays in list order. There is no bound
// here: the caller must provide room for n_inst entries. With two or more instances the order is
// by inst_id once gmon_cfg_inst_validate has run.
void
gmon_cfg_inst_ip_arr_get(const gmon_cfg_sys* s, uint32_t* count, uint16_t* ports,
                         char (*hosts)[DWMON_HOST_SIZE])
{
    uint32_t n = 0;
    for (const dwmon_cfg_inst* i = s->inst_first; i != nullptr; i = i->next, n++) {
        ports[n] = i->port;
        memcpy(hosts[n], i->host, DWMON_HOST_SIZE);
    }
    *count = n;
}

// Looks for raft ports that collide on one host. Raft port a of a group is taken to run on the
// host of instance a, so the order of hosts matters. It also builds the group's start command as
// its first step. A non-null msg selects group-only reporting.
int32_t
gmon_cfg_port_check_conflict(gmon_cfg_sys* s, gmon_cfg_grp* g, uint32_t n_inst,
                             const uint16_t* ports, char (*hosts)[DWMON_HOST_SIZE], char* msg)
{
    const int32_t only = msg != nullptr;
    int32_t rc = gmon_cfg_cmd_str_validate(g);
    if (rc < 0) {
        return gmon_say(
            rc, only, msg,
            "Must configure GMON_STARTUP_CMD when MON_STARTUP_CMD is not configured!.\n");
    }
    // Gives null past the known instances, so the comparisons below must test for it before they
    // compare hosts.
    auto host_at = [&](uint32_t i) -> const char* { return i < n_inst ? hosts[i] : nullptr; };
    // Two ports inside one group clash only if their instances share a host: ports 9341:9341 are
    // fine on two different hosts. With no instances listed, no host is known and nothing is
    // reported here.
    for (uint16_t a = 0; a < g->n_raft_port; a++) {
        for (uint16_t b = (uint16_t)(a + 1); b < g->n_raft_port; b++) {
            const char* ha = host_at(a);
            const char* hb = host_at(b);
            if (g->raft_ports[a] == g->raft_ports[b] && ha != nullptr && hb != nullptr &&
                xq_stricmp(ha, hb) == 0) {
                return gmon_say(
                    CFG_FAM_ERR_BAD_VALUE, only, msg,
                    "Can not configure same GMON_RAFT_PORT(%d) in [%s] when MON_HOST(%s) is same too!\n",
                    (int)g->raft_ports[a], g->name, ha);
            }
        }
    }
    for (const gmon_cfg_grp* o = s->grp_first; o != nullptr; o = o->next) {
        if (o == g) {
            continue;
        }
        for (uint16_t a = 0; a < g->n_raft_port; a++) {
            for (uint16_t b = 0; b < o->n_raft_port; b++) {
                if (g->raft_ports[a] != o->raft_ports[b]) {
                    continue;
                }
                const char* ha = host_at(a);
                const char* hb = host_at(b);
                // Without instances, equal ports in two groups are a conflict by themselves.
                // Otherwise the two positions must also be on the same host, which catches port 0
                // of one group meeting port 1 of another.
                if (n_inst == 0 || (ha != nullptr && hb != nullptr && xq_stricmp(ha, hb) == 0)) {
                    return gmon_say(
                        CFG_FAM_ERR_BAD_VALUE, only, msg,
                        "Can not configure same GMON_RAFT_PORT(%d) in [%s] and [%s] when MON_HOST(%s) is "
                        "same too!\n",
                        (int)g->raft_ports[a], g->name, o->name, ha != nullptr ? ha : "");
                }
            }
        }
    }
    // With several instances, a raft port must also differ from the listening port of every
    // instance on the same host.
    if (s->inst_num > 1) {
        for (uint16_t a = 0; a < g->n_raft_port; a++) {
            const char* ha = host_at(a);
            for (uint32_t i = 0; i < n_inst && ha != nullptr; i++) {
                if (ports[i] == g->raft_ports[a] && xq_stricmp(hosts[i], ha) == 0) {
                    return gmon_say(
                        CFG_FAM_ERR_BAD_VALUE, only, msg,
                        "Invalid MON_RAFT_PORT in [%s], conflict with GMON_INST_PORT value(%d)!\n",
                        g->name, (int)ports[i]);
                }
            }
        }
    } else if (g->n_raft_port > 0) {
        // With a single monitor there is one port to avoid: that of the listed instance if there
        // is one, else the global port.
        uint16_t own = n_inst == 1 ? ports[0] : s->gmon_port;
        for (uint16_t a = 0; a < g->n_raft_port; a++) {
            if (g->raft_ports[a] == own) {
                return gmon_say(
                    CFG_FAM_ERR_BAD_VALUE, only, msg,
                    "Can not configure same GMON_PORT or GMON_INST_PORT with MON_RAFT_PORT value(%d)!\n",
                    (int)s->gmon_port);
            }
        }
    }
    return 0;
}

// Checks groups for completeness and against each other. In normal mode it walks the whole list;
// in group-only mode it checks just grp, but still compares it with the groups already in the
// system.
int32_t
gmon_cfg_group_validate(gmon_cfg_sys* s, gmon_cfg_grp* grp, int32_t grp_only, char* msg)
{
#define GV_FAIL(...) return gmon_say(CFG_FAM_ERR_BAD_VALUE, grp_only, msg, __VA_ARGS__)
    if (!grp_only && s->n_grp == 0) {
        GV_FAIL("Group num cannot be less than 1 in xqgrpmon.ini!\n");
    }
    // A group-only group is not counted in n_grp, so the list must have room for one more: at the
    // limit itself a full configuration passes, and a further group is refused.
    if ((!grp_only && s->n_grp > GMON_MAX_GRP) || (grp_only && s->n_grp >= GMON_MAX_GRP)) {
        GV_FAIL("Group num cannot be more than 128 in xqgrpmon.ini!\n");
    }
    for (gmon_cfg_grp* g = grp_only ? grp : s->grp_first; g != nullptr;
         g = grp_only ? nullptr : g->next) {
        if (g->name[0] == '\0' || strlen(g->name) > GMON_NAME_MAX) {
            GV_FAIL("Invalid group_name(%s), length must between 1 and %d!\n", g->name, 16);
        }
        if (g->n_entry == 0) {
            GV_FAIL("Group(%s) must configure at least one MON_DW_IP!\n", g->name);
        }
        if (g->n_entry > GMON_MAX_ENTRY) {
            GV_FAIL("Num of MON_DW_IP in group(%s) invalid, cannot be more than %d!\n", g->name,
                    33);
        }
        // An unset instance number is 0 and treated like 1, with at most one raft port. From two
        // instances on there must be one port per instance, so MON_INST_NUM 3 needs exactly three.
        bool ports_ok = s->inst_num < 2 ? g->n_raft_port <= 1 : g->n_raft_port == s->inst_num;
        if (!ports_ok) {
            GV_FAIL("Invalid MON_RAFT_PORT in [%s], MON_INST_NUM is %d!\n", g->name,
                    (int)s->inst_num);
        }
        // Priorities may be left out, but a partial list is refused: with three instances, zero or
        // three values pass.
        bool prio_ok = s->inst_num < 2 ? g->n_raft_prio <= 1
                                       : (g->n_raft_prio == 0 || g->n_raft_prio == s->inst_num);
        if (!prio_ok) {
            GV_FAIL("Invalid MON_RAFT_PRIORITY in [%s], MON_INST_NUM is %d!\n", g->name,
                    (int)s->inst_num);
        }
        if (s->inst_num >= 2 && g->mon_mid == 0) {
            GV_FAIL(
                "Invalid MON_MID in group[%s]. MON_MID must be configurated if MON_INST_NUM > 1!\n",
                g->name);
        }
        for (const gmon_cfg_grp* o = s->grp_first; o != nullptr; o = o->next) {
            if (o == g) {
                continue;
            }
            // Zero is not exempt, unlike mon_mid below. Two groups that both leave out
            // MON_INST_OGUID therefore collide.
            if (o->inst_oguid == g->inst_oguid) {
                GV_FAIL("Can not configure same INST_OGUID[%d] value in different group!.\n",
                        (int)g->inst_oguid);
            }
            if (g->mon_mid != 0 && o->mon_mid == g->mon_mid) {
                GV_FAIL("Can not configure same MON_MID[%u] value in different group!.\n",
                        (unsigned)g->mon_mid);
            }
            // Must come before the loop below, which indexes both port arrays with the count of g.
            if (o->n_raft_port != g->n_raft_port) {
                GV_FAIL(
                    "Must configure same number of ports with MON_RAFT_PORT in different group!.\n");
            }
            // Equal positions belong to the same instance, so equal ports there collide whatever
            // the host is. Different positions are compared in gmon_cfg_port_check_conflict, where
            // hosts are known.
            for (uint16_t k = 0; k < g->n_raft_port; k++) {
                if (o->raft_ports[k] == g->raft_ports[k]) {
                    GV_FAIL("MON_RAFT_PORT in [%s] has been conflicted with which in [%s]!.\n",
                            g->name, o->name);
                }
            }
        }
    }
#undef GV_FAIL
    return 0;
}

// Checks the instances, finds the one this monitor runs as, and takes its port as gmon_port. With
// two or more instances it also sorts the list by inst_id. Later steps depend on both results, so
// it is more than a check.
int32_t
gmon_cfg_inst_validate(gmon_cfg_sys* s)
{
    // The numbers must match, except that a single monitor may do without an instance section and
    // use GMON_PORT.
    if (s->n_inst != s->inst_num && !(s->n_inst == 0 && s->inst_num == 1)) {
        aq_fprintf_inner(
            stderr, "Invalid MON_INST_NUM(%d), must equal to the number of instances configured!\n",
            (int)s->inst_num);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    dwmon_cfg_inst* self = nullptr;
    for (dwmon_cfg_inst* i = s->inst_first; i != nullptr; i = i->next) {
        if (i->name[0] == '\0' || strlen(i->name) > GMON_NAME_MAX) {
            return gmon_out("Invalid inst_name(%s), length must between 1 and %d!\n", i->name, 16);
        }
        if (i->host[0] == '\0') {
            return gmon_out("Invalid MON_HOST in [%s]!\n", i->name);
        }
        // Catches an unset port, which is 0. The upper limit was enforced when the key was stored.
        if (i->port < 1024) {
            return gmon_out("Invalid GMON_INST_PORT in [%s]!\n", i->name);
        }
        if (i->inst_id == 0) {
            return gmon_out("Invalid MON_INST_ID in [%s]!\n", i->name);
        }
        for (const dwmon_cfg_inst* o = s->inst_first; o != nullptr; o = o->next) {
            if (o == i) {
                continue;
            }
            if (o->inst_id == i->inst_id) {
                return gmon_say(CFG_FAM_ERR_BAD_VALUE, 0, nullptr,
                                "Can not configure same MON_INST_ID value in different inst!.\n");
            }
            if (o->port == i->port && xq_stricmp(o->host, i->host) == 0) {
                return gmon_say(
                    CFG_FAM_ERR_BAD_VALUE, 0, nullptr,
                    "Can not configure same MON_HOST and GMON_INST_PORT value in different inst!.\n");
            }
        }
        if (i->inst_id == s->mon_id) {
            self = i;
        }
    }
    // An empty list needs no match. Otherwise mon_id must name an instance, or the monitor would
    // not know its own port.
    if (s->n_inst > 0 && self == nullptr) {
        return gmon_say(CFG_FAM_ERR_BAD_VALUE, 0, nullptr, "Invalid MON_ID(%d). No such inst!.\n",
                        (int)s->mon_id);
    }
    if (self != nullptr) {
        s->gmon_port = self->port;
    }
    // Selection sort on the linked list: the instance with the lowest id is repeatedly unlinked
    // from the old list and added to the end of a new one, so ids 3, 1, 2 become 1, 2, 3. The ids
    // are known to be distinct by now. The order ties each raft port to its host, as position k in
    // MON_RAFT_PORT stands for the k-th instance.
    if (s->inst_num >= 2) {
        dwmon_cfg_inst* first = nullptr;
        dwmon_cfg_inst* last = nullptr;
        while (s->inst_first != nullptr) {
            dwmon_cfg_inst* low = s->inst_first;
            for (dwmon_cfg_inst* i = s->inst_first; i != nullptr; i = i->next) {
                if (i->inst_id < low->inst_id) {
                    low = i;
                }
            }
            // Unlinking reads both neighbours of the node, so it has to be finished before prev
            // and next are overwritten for the new list.
            if (low->prev != nullptr) {
                low->prev->next = low->next;
            } else {
                s->inst_first = low->next;
            }
            if (low->next != nullptr) {
                low->next->prev = low->prev;
            }
            low->prev = last;
            low->next = nullptr;
            if (last != nullptr) {
                last->next = low;
            } else {
                first = low;
            }
            last = low;
        }
        s->inst_first = first;
        s->inst_last = last;
    }
    return 0;
}

// Runs the checks in the order they depend on: global values, groups, instances, then port
// conflicts. The last step needs the sorted instances and the final gmon_port. Group-only mode
// skips the global and instance checks, and so relies on a system that has already been validated.
int32_t
gmon_cfg_sys_validate(gmon_cfg_sys* s, gmon_cfg_grp* grp, int32_t grp_only, char* msg)
{
    if (!grp_only) {
        if (s->inst_num <= 1 && s->gmon_port == 0) {
            return gmon_say(CFG_FAM_ERR_BAD_VALUE, 0, nullptr,
                            "Must configure GMON_PORT when MON_INST_NUM <= 1.\n");
        }
        if (s->inst_num >= 2 && s->vote_interval == 0) {
            return gmon_say(
                CFG_FAM_ERR_BAD_VALUE, 0, nullptr,
                "Invalid MON_VOTE_INTERVAL(%d). MON_VOTE_INTERVAL must configurated if MON_INST_NUM > 1.\n",
                (int)s->vote_interval);
        }
        // The broadcast interval is lowered to the vote interval if it is larger: vote 10 with bro
        // 60 gives 10. The test for a missing vote interval comes first, as a vote interval of 0
        // would pull this one to 0 and the message below would blame the wrong key.
        if (s->vote_interval < s->bro_interval) {
            s->bro_interval = (uint16_t)s->vote_interval;
        }
        if (s->inst_num >= 2 && s->bro_interval == 0) {
            return gmon_say(
                CFG_FAM_ERR_BAD_VALUE, 0, nullptr,
                "Invalid MON_BRO_INTERVAL(%d). MON_BRO_INTERVAL must configurated if MON_INST_NUM > 1.\n",
                (int)s->bro_interval);
        }
        if (s->mon_name[0] == '\0') {
            return gmon_say(CFG_FAM_ERR_BAD_VALUE, 0, nullptr, "MON_NAME must be configured.\n");
        }
    }
    int32_t rc = gmon_cfg_group_validate(s, grp, grp_only, msg);
    if (rc < 0) {
        return rc;
    }
    if (!grp_only) {
        rc = gmon_cfg_inst_validate(s);
        if (rc < 0) {
            return rc;
        }
    }
    uint32_t n = 0;
    uint16_t ports[64];
    char hosts[64][DWMON_HOST_SIZE];
    // The arrays hold 64 instances and gmon_cfg_inst_ip_arr_get does not check, so this test must
    // stay ahead of the call.
    if (s->n_inst > 64) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    gmon_cfg_inst_ip_arr_get(s, &n, ports, hosts);
    for (gmon_cfg_grp* g = grp_only ? grp : s->grp_first; g != nullptr;
         g = grp_only ? nullptr : g->next) {
        // The callee takes a null msg to mean normal mode, so msg is passed on only for group-only
        // calls.
        rc = gmon_cfg_port_check_conflict(s, g, n, ports, hosts, grp_only ? msg : nullptr);
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

// Loads the configuration afresh into g_gmon_cfg_sys. An empty path returns before anything is
// touched. If reading or validation fails, the groups and instances are freed, but other values
// already read remain, so the return code must be checked before the settings are used.
int32_t
gmon_cfg_sys_init(void* ctx, const char* path)
{
    (void)ctx;
    if (path == nullptr || path[0] == '\0') {
        return GMON_ERR_NO_PATH;
    }
    gmon_cfg_sys* s = &g_gmon_cfg_sys;
    // Has to come before the memset, which would wipe the list heads and lose the nodes of an
    // earlier load.
    gmon_cfg_sys_destroy(s);
    memset(s, 0, sizeof *s);
    // Defaults go in after the clearing and before the reading, so a key in the file overrides
    // them and a missing one leaves them in place.
    s->restart_interval = 60;
    s->dw_confirm = 1;
    s->log_interval = 1;
    s->log_file_size = 64;
    int32_t rc = ini_read_other_info_for_posix_low(nullptr, path, INI_OTHER_GRPMON, s);
    if (rc >= 0) {
        rc = gmon_cfg_sys_validate(s, nullptr, 0, nullptr);
    }
    if (rc < 0) {
        gmon_cfg_sys_destroy(s);
        return rc;
    }
    return 0;
}

}  // extern "C"
