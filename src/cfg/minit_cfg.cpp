/* The multi-instance initialisation file: the creation parameters all instances
 * share, one section per instance, standbys linked to their primaries and the set
 * checked as a whole. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "cfg_fam_priv.h"
#include "xq/cfg_small.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/utl.h"

namespace {

// Builds the global list of instances for a multi-instance initialisation and refuses a set that
// does not fit together. minit_cfg_sys_init clears the old state, reads the file, links standbys
// to primaries and then checks ports, paths and sequence numbers across instances.
// minit_cfg_create appends an instance, and minit_cfg_add_value puts a key either into the shared
// settings or into the instance passed as its cursor. Linking waits until reading is done, so a
// standby may stand before its primary in the file. The functions share minit_cfg_sys and take no
// lock here.
constexpr int32_t kErrRole = -104;
constexpr int32_t kErrTooMany = -860;
constexpr uint32_t kMaxInsts = 1024;
constexpr uint32_t kMaxStandbys = 8;
// Marks an instance without an MPP_SEQNO. It is the largest 16-bit value, so it cannot also serve
// as a real sequence number.
constexpr uint16_t kNoSeq = 0xFFFF;

// Copies at most cap characters in upper case and then adds the terminator, so dst needs cap + 1
// bytes: a cap of 127 needs 128.
void
upper_copy(char* dst, const char* src, size_t cap)
{
    size_t n = strnlen(src, cap);
    // toupper is defined only for unsigned char values and EOF, hence the cast for bytes above
    // 127.
    for (size_t i = 0; i < n; i++) {
        dst[i] = (char)toupper((unsigned char)src[i]);
    }
    dst[n] = '\0';
}

/* A refused role: the message with the instance's name, then -104. */
#define ROLE_FAIL(fmt, name)                                                                       \
    do {                                                                                           \
        aq_fprintf_inner(stderr, fmt, name);                                                       \
        return kErrRole;                                                                           \
    } while (0)

// The monitor is recognised by its name alone, in any case; no key or mode marks it.
bool
is_monitor(const minit_inst* i)
{
    return strcasecmp(i->name, "MONITOR") == 0;
}

// Drops a single trailing slash or backslash. A path of one character stays, so "/" does not
// become empty.
void
cut_separator(char* p)
{
    size_t n = strlen(p);
    if (n > 1 && (p[n - 1] == '/' || p[n - 1] == '\\')) {
        p[n - 1] = '\0';
    }
}

}  // namespace

extern "C" {

minit_cfg_sys_t minit_cfg_sys;

minit_cfg_sys_t*
minit_cfg_sys_get(void)
{
    return &minit_cfg_sys;
}

// minit_cfg_sys_init zeroes the whole record, so a time zone set before it is lost; set it
// afterwards.
void
minit_cfg_set_tz(int16_t value)
{
    minit_cfg_sys.tz_value = value;
}

// Frees the instances and empties the list, but leaves the shared settings as they are. Pointers
// to instances obtained earlier are dangling after this call.
void
minit_cfg_sys_destroy(void)
{
    minit_inst* i = minit_cfg_sys.first;
    while (i != nullptr) {
        // The link has to be read before the node that holds it is freed.
        minit_inst* next = i->next;
        os_free(i);
        i = next;
    }
    minit_cfg_sys.first = minit_cfg_sys.last = nullptr;
    minit_cfg_sys.n_inst = 0;
}

// Walks the list in file order, ignoring case. A null name finds nothing.
minit_inst*
minit_cfg_find_by_name(const char* name)
{
    for (minit_inst* i = minit_cfg_sys.first; i != nullptr && name != nullptr; i = i->next) {
        if (strcasecmp(i->name, name) == 0) {
            return i;
        }
    }
    return nullptr;
}

// Appends a zeroed instance with an upper-case name and hands it back through cur, which is null
// after every failure. Names are unique regardless of case, which minit_cfg_sys_validate relies on
// to tell two instances apart.
int32_t
minit_cfg_create(const char* name, void** cur)
{
    if (cur != nullptr) {
        *cur = nullptr;
    }
    if (name == nullptr || name[0] == '\0' || strlen(name) > 127) {
        return CFG_FAM_ERR_BAD_OPTION;
    }
    if (minit_cfg_find_by_name(name) != nullptr) {
        return CFG_FAM_ERR_DUP;
    }
    minit_inst* i = (minit_inst*)os_malloc(sizeof(minit_inst));
    if (i == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    memset(i, 0, sizeof(*i));
    upper_copy(i->name, name, 127);
    // Zero is what an unset MAL port holds, so the listener port starts at another value;
    // otherwise an instance with neither port set would fail the check that the two differ.
    i->lsnr_port = 0xFFFFFFFFu;
    i->mpp_seqno = kNoSeq;
    i->prev = minit_cfg_sys.last;
    if (minit_cfg_sys.last != nullptr) {
        minit_cfg_sys.last->next = i;
    } else {
        minit_cfg_sys.first = i;
    }
    minit_cfg_sys.last = i;
    minit_cfg_sys.n_inst++;
    // Counted after linking: the 1025th instance is refused while already in the list, and
    // minit_cfg_sys_destroy frees it with the others.
    if (minit_cfg_sys.n_inst > kMaxInsts) {
        return kErrTooMany;
    }
    if (cur != nullptr) {
        *cur = i;
    }
    return 0;
}

// Looks the key up in the key table shared with other configuration files, then tries the shared
// settings first and the instance keys second. Only the instance keys need cur.
int32_t
minit_cfg_add_value(void* cur, const char* key, const char* value)
{
    if (value == nullptr || strlen(value) > 255) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t row = key != nullptr ? ini_get_other_ini_array_index(key) : -1;
    if (row < 0) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    const ini_other_item* it = ini_get_other_ini_info_by_index((uint32_t)row);
    char work[257];
    snprintf(work, sizeof work, "%s", value);
    auto is = [&](const char* n) { return strcasecmp(it->name, n) == 0; };
    minit_cfg_sys_t& s = minit_cfg_sys;
    int64_t v = 0;
    if (it->type == 0) {
        if (!ini_is_integer(work)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        v = strtoll(work, nullptr, 0);
        bool ok = v >= it->min_value && v <= it->max_value;
        // An ARCH_SPACE_LIMIT of 0 is let through even where the table's range leaves it out.
        if (!ok && !(is("ARCH_SPACE_LIMIT") && v == 0)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        // Integer settings common to all instances, each paired with its field, so a new one needs
        // only a row here and a field in the record.
        struct Sys {
            const char* key;
            int32_t* field;
        } sys_keys[] = {{"ARCH_FILE_SIZE", &s.arch_file_size},
                        {"ARCH_HANG_FLAG", &s.arch_hang_flag},
                        {"EXTENT_SIZE", &s.extent_size},
                        {"PAGE_SIZE", &s.page_size},
                        {"LOG_SIZE", &s.log_size},
                        {"CASE_SENSITIVE", &s.case_sensitive},
                        {"UNICODE_FLAG", &s.unicode_flag},
                        {"PAGE_CHECK", &s.page_check}};
        for (const Sys& k : sys_keys) {
            if (is(k.key)) {
                // The table's range alone would admit values in between, so these two keys are
                // held to fixed sets: a PAGE_SIZE of 12 is refused, 16 is taken.
                if ((is("EXTENT_SIZE") && v != 16 && v != 32) ||
                    (is("PAGE_SIZE") && v != 4 && v != 8 && v != 16 && v != 32)) {
                    return CFG_FAM_ERR_BAD_VALUE;
                }
                *k.field = (int32_t)v;
                return 0;
            }
        }
        if (is("ARCH_SPACE_LIMIT")) {
            s.arch_space_limit = (uint32_t)v;
            return 0;
        }
    } else if (is("DB_NAME") || is("TIME_ZONE")) {
        size_t cap = is("DB_NAME") ? 128 : 256;
        if (strlen(work) > cap) {
            return CFG_FAM_ERR_BAD_VALUE;  // does not fit: refused, never cut
        }
        strcpy(is("DB_NAME") ? s.db_name : s.time_zone, work);
        return 0;
    }
    // The lookup also knows keys of other files, such as MP_PORT. This list stops them from being
    // taken as instance keys.
    bool inst_key = is("INST_HOST_ADDR") || is("INST_LSNR_PORT") || is("MAL_LSNR_PORT") ||
                    is("DB_PATH") || is("MPP_SEQNO") || is("ARCH_PATH") || is("SYS_MODE") ||
                    is("PRIMARY_INST");
    if (!inst_key) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    minit_inst* i = (minit_inst*)cur;
    // An instance key that comes with no current instance is answered as a role error, -104.
    if (i == nullptr) {
        return kErrRole;
    }
    if (is("INST_LSNR_PORT")) {
        i->lsnr_port = (uint32_t)v;
        return 0;
    }
    if (is("MAL_LSNR_PORT")) {
        i->mal_port = (uint32_t)v;
        return 0;
    }
    if (is("MPP_SEQNO")) {
        i->mpp_seqno = (uint16_t)v;
        return 0;
    }
    // Only the name is kept; whether such an instance exists is decided in
    // minit_resolve_lst_stdbys. This branch stands before the test for empty text, so an empty
    // PRIMARY_INST is accepted and counts as not configured.
    if (is("PRIMARY_INST")) {
        if (strlen(work) > 128) {
            return kErrRole;
        }
        upper_copy(i->primary, work, 128);
        return 0;
    }
    if (work[0] == '\0') {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (is("INST_HOST_ADDR")) {
        if (strlen(work) > 63) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        strcpy(i->host, work);
        return 0;
    }
    if (is("SYS_MODE")) {
        if (strcasecmp(work, "NORMAL") == 0) {
            i->mode = MINIT_NORMAL;
        } else if (strcasecmp(work, "PRIMARY") == 0) {
            i->mode = MINIT_PRIMARY;
        } else if (strcasecmp(work, "STANDBY") == 0) {
            i->mode = MINIT_STANDBY;
        } else {
            aq_fprintf_inner(stderr, "%s sys mode invalid\n", i->name);
            return kErrRole;
        }
        return 0;
    }
    // From here on the key is DB_PATH or ARCH_PATH. One trailing separator goes before the check
    // and one after it, so "/data//" is checked as "/data/" and, if that passes, stored as
    // "/data".
    cut_separator(work);
    bool db = is("DB_PATH");
    // A relative DB_PATH needs only the general path check; an absolute one must pass the stricter
    // check as well.
    bool valid = is_valid_pathname(work, 0) &&
                 (!db || !is_absolute_dir(work) || is_valid_absolute_path(work));
    if (!valid) {
        aq_fprintf_inner(stderr, db ? "db path value error\n" : "arch path value error\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    cut_separator(work);
    strcpy(db ? i->db_path : i->arch_path, work);
    return 0;
}

// Checks the roles and chains each standby to its primary. It appends to the chains and raises
// n_standby, so it must run once per load, on freshly read instances.
int32_t
minit_resolve_lst_stdbys(void)
{
    minit_cfg_sys_t& s = minit_cfg_sys;
    bool ps = false;
    minit_inst* monitor = nullptr;
    for (minit_inst* i = s.first; i != nullptr; i = i->next) {
        // One instance in PRIMARY or STANDBY mode turns the whole set into a primary and standby
        // system, in which every instance but the monitor must have one of these modes.
        ps = ps || i->mode != MINIT_NORMAL;
        if (is_monitor(i)) {
            monitor = i;
        }
    }
    if (ps) {
        for (minit_inst* i = s.first; i != nullptr; i = i->next) {
            if (!is_monitor(i) && i->mode == MINIT_NORMAL) {
                ROLE_FAIL("%s is normal mode, mpp system is primary&standby mode.\n", i->name);
            }
        }
    }
    for (minit_inst* i = s.first; i != nullptr; i = i->next) {
        if (is_monitor(i)) {
            if (i->mode != MINIT_NORMAL) {
                ROLE_FAIL("monitor inst %s mode is not normal\n", i->name);
            }
            continue;
        }
        if (i->mode == MINIT_PRIMARY && i->mpp_seqno == kNoSeq) {
            ROLE_FAIL("%s primary inst does not configured mpp seqno\n", i->name);
        }
        if (i->mode != MINIT_STANDBY) {
            continue;
        }
        if (i->primary[0] == '\0') {
            ROLE_FAIL("standby %s does not configured primary inst\n", i->name);
        }
        if (strcasecmp(i->primary, "MONITOR") == 0 || strcasecmp(i->primary, i->name) == 0) {
            ROLE_FAIL("%s's primary inst is monitor or self.\n", i->name);
        }
        minit_inst* p = minit_cfg_find_by_name(i->primary);
        if (p == nullptr) {
            ROLE_FAIL("can't find primary inst of %s\n", i->name);
        }
        if (p->mode != MINIT_PRIMARY) {
            ROLE_FAIL("%s inst not in primary mode\n", p->name);
        }
        // Tested before linking, so the eighth standby is taken and the ninth refused.
        if (p->n_standby >= kMaxStandbys) {
            ROLE_FAIL("%s inst has too many standby\n", p->name);
        }
        // Adds to the tail of a doubly linked chain, which keeps the standbys in file order.
        i->prev_standby = p->last_standby;
        if (p->last_standby != nullptr) {
            p->last_standby->next_standby = i;
        } else {
            p->first_standby = i;
        }
        p->last_standby = i;
        p->n_standby++;
    }
    if (ps) {
        if (monitor == nullptr) {
            aq_fprintf_inner(stderr, "mpp system does not configured monitor\n");
            return kErrRole;
        }
        s.ps_system = 1;
        // Possible only now, since n_standby is final once every standby has been linked.
        for (minit_inst* i = s.first; i != nullptr; i = i->next) {
            if (i->mode == MINIT_PRIMARY && i->n_standby == 0) {
                ROLE_FAIL("primary %s does not configured standby\n", i->name);
            }
        }
    }
    return 0;
}

// Compares every instance with every other one, after refusing an empty set. The first conflict is
// printed and ends the check.
int32_t
minit_cfg_sys_validate(void)
{
    const minit_cfg_sys_t& s = minit_cfg_sys;
    auto fail = [](const char* text) {
        aq_fprintf_inner(stderr, "%s", text);
        return CFG_FAM_ERR_BAD_VALUE;
    };
    if (s.n_inst == 0) {
        return fail("ERROR: minit_cfg_sys contains 0 inst\n");
    }
    for (const minit_inst* p = s.first; p != nullptr; p = p->next) {
        if (p->lsnr_port == p->mal_port) {
            return fail("ERROR: lsnr port is same with mal port\n");
        }
        for (const minit_inst* q = s.first; q != nullptr; q = q->next) {
            bool other = strcasecmp(q->name, p->name) != 0;
            // Hosts are compared as text, so two spellings of one machine count as different
            // hosts, and two instances without a host count as sharing one.
            if (other && strcmp(q->host, p->host) == 0) {
                // Both ports are compared crosswise: with ports 5000 and 5001 on one instance, a
                // second on that host may use neither number for either purpose.
                if (q->lsnr_port == p->lsnr_port || q->lsnr_port == p->mal_port ||
                    q->mal_port == p->lsnr_port || q->mal_port == p->mal_port) {
                    return fail("ERROR: port is same on same host\n");
                }
                if (strcasecmp(q->db_path, p->db_path) == 0) {
                    return fail("ERROR: db path is same on same host\n");
                }
                // An unset archive path is no conflict. The database path above has no such
                // exception, so two instances on one host that both lack it are refused.
                if (p->arch_path[0] != '\0' && strcasecmp(q->arch_path, p->arch_path) == 0) {
                    return fail("ERROR: arch path is same on same host\n");
                }
            }
            if (other && q->mpp_seqno != kNoSeq && q->mpp_seqno == p->mpp_seqno) {
                aq_fprintf_inner(stderr, "ERROR: mpp_seqno is same between instance %s and %s\n",
                                 q->name, p->name);
                return CFG_FAM_ERR_BAD_VALUE;
            }
        }
    }
    return 0;
}

int32_t
minit_cfg_sys_init(xqenv* env, const char* path)
{
    // Has to come before the memset, which would wipe the list head and leak the earlier
    // instances.
    minit_cfg_sys_destroy();
    minit_cfg_sys_t& s = minit_cfg_sys;
    memset(&s, 0, sizeof s);
    // These settings hold -1 until the file gives a value, which keeps them apart from a given 0,
    // as in CASE_SENSITIVE.
    s.extent_size = s.page_size = s.log_size = s.case_sensitive = s.unicode_flag = -1;
    s.page_check = -1;
    s.arch_file_size = 128;
    s.arch_hang_flag = 1;
    int32_t rc = ini_read_other_info_for_posix(env, path, INI_OTHER_MINIT);
    if (rc >= 0) {
        rc = minit_resolve_lst_stdbys();
    }
    if (rc >= 0) {
        rc = minit_cfg_sys_validate();
    }
    // A failure in any step drops all instances, so no half-linked list remains; shared settings
    // already read stay in the record.
    if (rc < 0) {
        minit_cfg_sys_destroy();
        return rc;
    }
    return 0;
}

}  // extern "C"
