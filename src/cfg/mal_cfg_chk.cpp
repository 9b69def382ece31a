/* The mail-site table checked against itself and the server parameters, the
 * configuration state, and the changes made while the server runs. */
#include <stdio.h>
#include <string.h>

#include "cfg_fam_priv.h"
#include "mal_cfg_priv.h"
#include "xq/cfg.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

// The codes are negative because callers test for rc < 0 and treat 0 as success; a new code has to
// stay below zero to be noticed.
#define MAL_ERR_TOO_MANY (-860)
#define MAL_ERR_STATE_TAKEN (-861)
#define MAL_ERR_NOT_IN_STATE (-862)
#define MAL_ERR_SAME_NAME (-863)
#define MAL_ERR_SAME_INST (-864)
#define MAL_ERR_SAME_HOST_PORT (-865)
#define MAL_ERR_NO_NAME (-867)
#define MAL_ERR_NO_INST (-868)
#define MAL_ERR_BAD_IP (-2158)
#define MAL_ERR_PARA_VALUE (-2206)
#define MAL_ERR_NO_MAL (-9501)
#define MAL_ERR_STATE_DIFFERS (-9564)
// Ports from 1024 to 65534 are accepted, so a checked value fits the 16-bit fields. Zero lies
// outside the range and stands for "not set", which is why callers test for it separately.
#define MAL_PORT_MIN 1024
#define MAL_PORT_MAX 65534

static inline int32_t
para(xqenv* env, uint32_t n)
{
    return ini_get_value2(env, n);
}

// Two empty texts count as equal here, so a caller for whom empty means "not set" has to rule that
// out first, as host_eq does.
static inline bool
text_eq(const char* a, const char* b)
{
    return xq_stricmp(a, b) == 0;
}

/* Two hosts name one address; an empty text names none. */
static inline bool
host_eq(const char* a, const char* b)
{
    return a[0] != '\0' && b[0] != '\0' && text_eq(a, b);
}

/* An absent host check means every address is usable. */
static bool
addr_special(const char* host)
{
    // The hook answers 0 for an address that must not be used. An empty host is not special, since
    // an optional host may be left out.
    return host[0] != '\0' && global_cfg_hook.mal_host_check != nullptr &&
           global_cfg_hook.mal_host_check(host) == 0;
}

// Compares with all four ports of the site, unset ones included. A port of 0 would therefore match
// any field left at 0, and check_pair skips zero before it calls.
int32_t
mal_cfg_has_same_port_in_cfg(uint16_t port, const mal_cfg* site)
{
    return port == site->mal_port || port == site->mal_inst_port || port == site->mal_dw_port ||
                   port == site->mal_inst_dw_port
               ? 1
               : 0;
}

// Checks one site against itself: its four ports must differ pairwise wherever they are set. For
// the server's own site three of them must also differ from the dw_port parameter. Details go to
// stderr alone, as there is no message buffer here; mal_cfg_sys_validate adds a short text to its
// own. A null fname is printed as an empty text.
int32_t
mal_cfg_check_has_same_port(xqenv* env, const mal_cfg* site, const char* fname)
{
    const mal_cfg* c = site;
    // The parameters describe this server, so they are compared with the ports of its own site and
    // not with those of other sites. While no self is set, the dw_port tests are skipped.
    bool self = c == mal_cfg_sys.self;
    int32_t d = para(env, INI_PARA_DW_PORT);
    const char* n = c->mal_name;
    const char* f = fname != nullptr ? fname : "";
    if (c->mal_port != 0 && c->mal_port == c->mal_inst_port) {
        aq_fprintf_inner(stderr, "%s mal_port[%d] cannot be equal with mal_inst_port[%d] in %s!\n",
                         n, c->mal_port, c->mal_inst_port, f);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (c->mal_port != 0 && c->mal_port == c->mal_inst_dw_port) {
        aq_fprintf_inner(stderr,
                         "%s mal_port[%d] cannot be equal with mal_inst_dw_port[%d] in %s!\n", n,
                         c->mal_port, c->mal_inst_dw_port, f);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // With dw_port unset, d is 0 and cannot equal a port that is not 0, so no separate test of d
    // is needed.
    if (self && c->mal_port != 0 && c->mal_port == d) {
        aq_fprintf_inner(stderr,
                         "%s mal_port[%d] in %s cannot be equal with dw_port[%d] in xq.ini!\n", n,
                         c->mal_port, f, d);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (c->mal_port != 0 && c->mal_port == c->mal_dw_port) {
        aq_fprintf_inner(stderr, "%s mal_port[%d] cannot be equal with mal_dw_port[%d] in %s!\n", n,
                         c->mal_port, c->mal_dw_port, f);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (c->mal_inst_port != 0 && c->mal_inst_port == c->mal_inst_dw_port) {
        aq_fprintf_inner(stderr,
                         "%s mal_inst_port[%d] cannot be equal with mal_inst_dw_port[%d] in %s!\n",
                         n, c->mal_inst_port, c->mal_inst_dw_port, f);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (self && c->mal_inst_port != 0 && c->mal_inst_port == d) {
        aq_fprintf_inner(stderr,
                         "%s mal_inst_port[%d] in %s cannot be equal with dw_port[%d] in xq.ini!\n",
                         n, c->mal_inst_port, f, d);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (c->mal_inst_port != 0 && c->mal_inst_port == c->mal_dw_port) {
        aq_fprintf_inner(stderr,
                         "%s mal_inst_port[%d] cannot be equal with mal_dw_port[%d] in %s!\n", n,
                         c->mal_inst_port, c->mal_dw_port, f);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (c->mal_inst_dw_port != 0 && c->mal_inst_dw_port == c->mal_dw_port) {
        aq_fprintf_inner(stderr,
                         "%s mal_inst_dw_port[%d] cannot be equal with mal_dw_port[%d] in %s!\n", n,
                         c->mal_inst_dw_port, c->mal_dw_port, f);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // There is no such test for mal_inst_dw_port: that field is meant to hold the same number as
    // dw_port, and check_self refuses the two if they are set and differ.
    if (self && c->mal_dw_port != 0 && c->mal_dw_port == d) {
        aq_fprintf_inner(stderr,
                         "%s mal_dw_port[%d] in %s cannot be equal with dw_port[%d] in xq.ini!\n",
                         n, c->mal_dw_port, f, d);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    return 0;
}

namespace {

// A site can be reached under mal_host or mal_inst_host, so both are compared crosswise. If site i
// has hosts A and B and site j has B and C, they share B and their ports may collide. A match of
// the two instance hosts counts when i also has an instance port.
bool
share_address(const mal_cfg* i, const mal_cfg* j)
{
    return host_eq(i->mal_host, j->mal_host) || host_eq(i->mal_inst_host, j->mal_host) ||
           host_eq(i->mal_host, j->mal_inst_host) ||
           (host_eq(i->mal_inst_host, j->mal_inst_host) && i->mal_inst_port != 0);
}

// Compares two different sites. Both names must be unique in the table whatever the hosts are,
// while ports need to differ only where the two sites share an address.
int32_t
check_pair(const mal_cfg* i, const mal_cfg* j, const char* f, char* msg)
{
    if (text_eq(i->mal_name, j->mal_name)) {
        cfg_fam_report(CFG_FAM_TO_ALL, msg, "has same mal name %s in %s\n", i->mal_name, f);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (text_eq(i->mal_inst_name, j->mal_inst_name)) {
        cfg_fam_report(CFG_FAM_TO_ALL, msg, "has same mal_inst_name %s in %s\n", i->mal_inst_name,
                       f);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // Without a mal_port and a mal_host in the first site the port comparison is left out, and the
    // pair passes on its names alone.
    if (i->mal_port == 0 || i->mal_host[0] == '\0' || !share_address(i, j)) {
        return 0;
    }
    const struct {
        uint16_t port;
        const char* word;
    } ports[] = {{i->mal_port, "mal_port"},
                 {i->mal_inst_port, "inst_port"},
                 {i->mal_dw_port, "dw_port"},
                 {i->mal_inst_dw_port, "inst_dw_port"}};
    // Each port of i is held against all four of j, so unlike fields collide too: mal_port 6000 in
    // i and mal_inst_dw_port 6000 in j on one host is an error. The first collision found ends the
    // search.
    for (const auto& p : ports) {
        if (p.port == 0 || !mal_cfg_has_same_port_in_cfg(p.port, j)) {
            continue;
        }
        static const char fmt[] =
            "mal_name '%s' and mal_name '%s' have same ip and %s:%d in mal_name "
            "'%s' is same to port %d in mal_name '%s' in %s!\n";
        // CFG_FAM_TO_ELOG is left out here because elog_st_report below makes the log entry from
        // the same values.
        cfg_fam_report(CFG_FAM_TO_STDERR | CFG_FAM_TO_BUF, msg, fmt, i->mal_name, j->mal_name,
                       p.word, p.port, i->mal_name, p.port, j->mal_name, f);
        elog_st_report(201, 8, i->mal_name, j->mal_name, p.word, (int)p.port, i->mal_name,
                       (int)p.port, j->mal_name, f);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    return 0;
}

// Holds the server's own site against the instance parameters. It is more than a test: at the end
// it carries a missing dw_port from one side to the other, so it can change both the table and the
// parameters. s->self has to be set before the call.
int32_t
check_self(xqenv* env, const char* f, char* msg)
{
    struct mal_cfg_sys* s = &mal_cfg_sys;
    const char* inst = ini_get_str_value(env, INI_PARA_INSTANCE_NAME);
    mal_cfg* me = s->self;
    if (me == nullptr) {
        // The full text with the file name goes to stderr and the log. The caller's buffer gets a
        // shorter text without it, hence the null msg here.
        cfg_fam_report(CFG_FAM_TO_STDERR | CFG_FAM_TO_ELOG, nullptr,
                       "self instance(%s) not found in %s\n", inst, f);
        cfg_fam_msg(msg, "self instance(%s) not found", inst);
        return MAL_ERR_NO_MAL;
    }
    if (me->mal_port == 0 || me->mal_host[0] == '\0') {
        cfg_fam_report(CFG_FAM_TO_STDERR | CFG_FAM_TO_ELOG, nullptr,
                       "self instance(%s) not configured MAL_HOST or MAL_PORT in %s\n", inst, f);
        cfg_fam_msg(msg, "self instance(%s) not configured MAL_HOST or MAL_PORT", inst);
        return MAL_ERR_NO_MAL;
    }
    int32_t port_num = para(env, INI_PARA_PORT_NUM);
    // The instance port and the listen address are compared only when an instance host is
    // configured.
    if (me->mal_inst_host[0] != '\0') {
        // In state MAL_CFG_TAG_NO_INST_PORT an instance port of 0 is tolerated. Any other value
        // has to equal port_num: with port_num 6000, an instance port of 6001 is refused in every
        // state.
        bool zero_ok = s->cfg_state == MAL_CFG_TAG_NO_INST_PORT && me->mal_inst_port == 0;
        if (!zero_ok && me->mal_inst_port != port_num) {
            cfg_fam_report(CFG_FAM_TO_ALL, msg,
                           "%s mal_inst_port[%d] in %s not equal with port_num[%d] in xq.ini or "
                           "DCR_EP_PORT in xqdcr_cfg.ini\n",
                           me->mal_name, me->mal_inst_port, f, port_num);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        const char* listen = ini_get_str_value(env, INI_PARA_LISTEN_IP);
        // An empty listen_ip sets no limit on the instance host.
        if (listen[0] != '\0' && !text_eq(listen, me->mal_inst_host)) {
            cfg_fam_report(CFG_FAM_TO_ALL, msg,
                           "%s mal_inst_host[%s] in %s not equal with listen_ip[%s] in xq.ini\n",
                           me->mal_name, me->mal_inst_host, f, listen);
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    int32_t d = para(env, INI_PARA_DW_PORT);
    // Two set values must agree. If one of them is 0 there is no conflict, and the code below may
    // fill it from the other.
    if (me->mal_inst_dw_port != 0 && d != 0 && me->mal_inst_dw_port != d) {
        cfg_fam_report(CFG_FAM_TO_ALL, msg,
                       "%s mal_inst_dw_port[%d] in %s not equal with dw_port[%d] in xq.ini\n",
                       me->mal_name, me->mal_inst_dw_port, f, d);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t arch = para(env, INI_PARA_ARCH_INI);
    // This is a warning and not an error: the check goes on and can still succeed.
    if ((me->mal_inst_dw_port != 0 || d != 0) && arch == 0) {
        aq_fprintf_inner(stderr,
                         "MAL_INST_DW_PORT has been configured in self mal %s, but arch_flag = 0\n",
                         me->mal_name);
        elog_st_report(200, 1, me->mal_name);
    }
    // The two directions differ. The parameter takes the site's value only under the two extra
    // parameter conditions, while an unset field takes dw_port without them. With dw_port 6100 and
    // a field of 0, the site ends up with 6100, which the later comparisons in
    // mal_cfg_sys_validate then see.
    if (me->mal_inst_dw_port != 0 && d == 0 && arch != 0 && para(env, INI_PARA_MAL_INI) != 0) {
        ini_set_value(INI_PARA_DW_PORT, me->mal_inst_dw_port);
    } else if (me->mal_inst_dw_port == 0 && d != 0) {
        me->mal_inst_dw_port = (uint16_t)d;
    }
    return 0;
}

}  // namespace

// Checks the whole table and completes it on the way: it renumbers seqno, recomputes magic_flag,
// fills instance hosts and adjusts the buffer size and temp_path. A failed call may therefore
// leave some of these changes behind. It does not enter the table itself; its callers here run it
// between mal_cfg_sys_enter and mal_cfg_sys_exit. A null fname is allowed.
int32_t
mal_cfg_sys_validate(xqenv* env, int32_t check_self_flag, const char* fname, char* msg)
{
    struct mal_cfg_sys* s = &mal_cfg_sys;
    const char* f = fname != nullptr ? fname : "";
    // An empty table is an error when the parameter asks for mail sites or the caller wants its
    // own site checked; otherwise there is nothing to do.
    if (s->n_site == 0) {
        if (para(env, INI_PARA_MAIL_INI) != 0 || check_self_flag) {
            cfg_fam_report(CFG_FAM_TO_ALL, msg, "no mal configured in %s\n", f);
            return MAL_ERR_NO_MAL;
        }
        return 0;
    }
    // This pass only reads, so a refused address ends the check before anything has been changed.
    for (uint16_t i = 0; i < s->n_site; i++) {
        const mal_cfg* c = &s->site_arr[i];
        bool inst_special = addr_special(c->mal_inst_host);
        bool host_special = addr_special(c->mal_host);
        if (inst_special || host_special) {
            cfg_fam_report(CFG_FAM_TO_ALL, msg, "can't use special ip address: %s\n",
                           host_special ? c->mal_host : c->mal_inst_host);
            return MAL_ERR_BAD_IP;
        }
    }
    // This has to come before the instance hosts are filled in below. check_self compares the
    // instance port and listen_ip only if an instance host is present, so filling first would
    // apply those tests to a site that left the host out.
    if (check_self_flag) {
        int32_t rc = check_self(env, f, msg);
        if (rc < 0) {
            return rc;
        }
    }
    // A site with an instance port but no instance host gets its mal_host as instance host. The
    // step must precede the pair checks, which compare instance hosts, and the link magic check,
    // which demands one in every site.
    if (s->cfg_state != MAL_CFG_TAG_NO_INST_PORT) {
        for (uint16_t i = 0; i < s->n_site; i++) {
            mal_cfg* c = &s->site_arr[i];
            if (c->mal_port != 0 && c->mal_host[0] != '\0' && c->mal_inst_port != 0 &&
                c->mal_inst_host[0] == '\0') {
                memcpy(c->mal_inst_host, c->mal_host, MAL_HOST_SIZE);
            }
        }
    }
    const char* inst = ini_get_str_value(env, INI_PARA_INSTANCE_NAME);
    int32_t port_num = para(env, INI_PARA_PORT_NUM);
    uint16_t magic0 = 0;
    // magic_flag tells whether the sites differ in link magic, any_magic whether one of them has a
    // magic at all. Magics 5, 5, 5 leave the flag at 0 with any_magic true; 5, 5, 7 set both.
    s->magic_flag = 0;
    bool any_magic = false;
    for (uint16_t i = 0; i < s->n_site; i++) {
        mal_cfg* c = &s->site_arr[i];
        // The sequence number is the position in site_arr. mal_cfg_sys_del relies on this when it
        // lets only the last site go.
        c->seqno = i;
        if (mal_cfg_check_has_same_port(env, c, f) < 0) {
            cfg_fam_msg(msg, "repeat port value in %s", c->mal_name);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (i == 0) {
            magic0 = c->mal_link_magic;
        } else if (c->mal_link_magic != magic0) {
            s->magic_flag = 1;
        }
        if (c->mal_link_magic != 0) {
            any_magic = true;
        }
        // This comes before the pair checks, since text_eq takes two empty names as equal and
        // would report missing names as duplicates.
        if (c->mal_inst_name[0] == '\0') {
            cfg_fam_report(CFG_FAM_TO_ALL, msg, "MAL_INST_NAME not configured in %s\n",
                           c->mal_name);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        // The own site is recognised by its instance name and not by s->self, so the test also
        // works when check_self_flag is 0 and no self is set.
        if (text_eq(c->mal_inst_name, inst) && c->mal_port == port_num) {
            cfg_fam_report(
                CFG_FAM_TO_ALL, msg,
                "%s mal_port[%d] in %s cannot be same with instance port_num[%d] in xq.ini\n",
                c->mal_name, c->mal_port, f, port_num);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        // Starting behind i compares each pair once and keeps a site from being compared with
        // itself: three sites give 0-1, 0-2 and 1-2.
        for (uint16_t j = (uint16_t)(i + 1); j < s->n_site; j++) {
            int32_t rc = check_pair(c, &s->site_arr[j], f, msg);
            if (rc < 0) {
                return rc;
            }
        }
    }
    // One site with a link magic is enough to require an instance host in every site, including
    // those whose own magic is 0.
    if (any_magic) {
        for (uint16_t i = 0; i < s->n_site; i++) {
            const mal_cfg* c = &s->site_arr[i];
            if (c->mal_inst_host[0] == '\0') {
                cfg_fam_report(CFG_FAM_TO_ALL, msg,
                               "%s mal_inst_host not configured when mal_link_magic set in %s\n",
                               c->mal_name, f);
                return CFG_FAM_ERR_BAD_VALUE;
            }
        }
    }
    // A total that is set is raised to at least one buffer: 10 against a buf_size of 100 becomes
    // 100. A total of 0 is left alone.
    if (s->sys_buf_size != 0 && s->sys_buf_size < s->buf_size) {
        s->sys_buf_size = s->buf_size;
    }
    // A directory that neither exists nor can be created does not fail the check; the path is
    // emptied and the table stays valid.
    if (s->temp_path[0] != '\0' && os_dir_is_exist(s->temp_path) != 1 &&
        os_dir_create(s->temp_path) != 1) {
        s->temp_path[0] = '\0';
    }
    return 0;
}

/* ---------------------------------------------------------------- configuration state */

int32_t
mal_cfg_try_config(uint32_t tag)
{
    // Test and set happen in one stay inside the table, so of two callers one gets the state. A
    // second claim fails even with the same tag, because any state other than 0 counts as taken.
    mal_cfg_sys_enter();
    int32_t rc = MAL_ERR_STATE_TAKEN;
    if (mal_cfg_sys.cfg_state == 0) {
        mal_cfg_sys.cfg_state = tag;
        rc = 0;
    }
    mal_cfg_sys_exit();
    return rc;
}

int32_t
mal_cfg_reset_config(uint32_t tag)
{
    // Giving up a state that is already clear succeeds, so a cleanup path may call this again. A
    // state held under another tag is left in place and reported.
    if (mal_cfg_sys.cfg_state == 0) {
        return 0;
    }
    mal_cfg_sys_enter();
    int32_t rc = MAL_ERR_STATE_DIFFERS;
    if (mal_cfg_sys.cfg_state == tag) {
        mal_cfg_sys.cfg_state = 0;
        rc = 0;
    }
    mal_cfg_sys_exit();
    return rc;
}

int32_t
mal_cfg_in_config(void)
{
    mal_cfg_sys_enter();
    // Only the add state counts here; under any other tag the answer is 0.
    int32_t r = mal_cfg_sys.cfg_state == MAL_CFG_TAG_ADD ? 1 : 0;
    mal_cfg_sys_exit();
    return r;
}

// Reads the state without entering the table, so the answer holds for as long as the caller itself
// keeps others from changing it.
int32_t
mal_cfg_in_config_low(uint32_t tag)
{
    return mal_cfg_sys.cfg_state == tag ? 1 : 0;
}

/* ---------------------------------------------------------------- run-time changes */

int32_t
mal_cfg_mal_check_name(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    bool blank_only = true;
    for (const char* p = name; *p != '\0'; p++) {
        if (*p == '[' || *p == ']') {
            return 0;
        }
        if (*p != ' ' && *p != '\t') {
            blank_only = false;
        }
    }
    return blank_only ? 0 : 1;
}

static inline bool
port_ok(int32_t port)
{
    return port >= MAL_PORT_MIN && port <= MAL_PORT_MAX;
}

// Adds a site as a trial: the arguments are checked, the site is put into the next free slot, the
// whole table is validated and, if write_flag is set, written to the file. If one of the last two
// steps fails, the slot is cleared and the count restored. The caller must be inside the table and
// must hold the configuration state under this tag.
int32_t
mal_cfg_sys_add_low(xqenv* env, const char* name, const char* inst_name, const char* host,
                    int32_t port, const char* inst_host, int32_t inst_port, const char* dir,
                    int32_t dw_port, int32_t link_magic, int32_t inst_dw_port, uint32_t tag,
                    int32_t write_flag, char* msg)
{
    struct mal_cfg_sys* s = &mal_cfg_sys;
    if (s->cfg_state != tag) {
        cfg_fam_msg(msg, "Mal not in config status");
        return MAL_ERR_NOT_IN_STATE;
    }
    // The buffers are one byte longer than the size limits, so a text one character too long still
    // fits and can be refused by the length checks instead of being stored shortened.
    char nm[MAL_NAME_SIZE + 1], in[MAL_NAME_SIZE + 1], ho[MAL_HOST_SIZE + 1], ih[MAL_HOST_SIZE + 1];
    size_t nm_len = cfg_fam_trim_copy(name, nm, sizeof nm);
    size_t in_len = cfg_fam_trim_copy(inst_name, in, sizeof in);
    size_t ho_len = cfg_fam_trim_copy(host, ho, sizeof ho);
    size_t ih_len = cfg_fam_trim_copy(inst_host, ih, sizeof ih);
    if (nm_len == 0 || nm_len > MAL_NAME_SIZE - 1) {
        cfg_fam_msg(msg, "MAL_NAME IS INVALID");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    xq_strupr(nm);
    if (in_len == 0 || in_len > MAL_NAME_SIZE - 1) {
        cfg_fam_msg(msg, "INST_NAME IS INVALID");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (ho_len == 0 || ho_len > MAL_HOST_SIZE - 1) {
        cfg_fam_msg(msg, "MAL_HOST IS INVALID");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (!port_ok(port)) {
        cfg_fam_msg(msg, "MAL_PORT:%d IS INVALID", port);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // The two dw ports are optional: 0 passes as "not set", any other value must be in range.
    if (dw_port != 0 && !port_ok(dw_port)) {
        cfg_fam_msg(msg, "DW_PORT:%d IS INVALID", dw_port);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (inst_dw_port != 0 && !port_ok(inst_dw_port)) {
        cfg_fam_msg(msg, "INST_DW_PORT:%d IS INVALID", inst_dw_port);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // Instance host and instance port go together: both or neither. A host with port 0 is refused,
    // and so is a port of 6000 without a host.
    bool has_ih = ih_len != 0, has_ip = inst_port != 0;
    if (has_ih != has_ip || (has_ih && (ih_len > MAL_HOST_SIZE - 1 || !port_ok(inst_port)))) {
        cfg_fam_msg(msg, "INST_HOST OR INST_PORT IS INVALID");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // The magic is stored in 16 bits, so the upper port limit serves as its bound too; without it
    // the cast below could cut the value.
    if (link_magic < 0 || link_magic > MAL_PORT_MAX) {
        cfg_fam_msg(msg, "LINK_MAGIC IS INVALID");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // This has to come before the slot is taken, as site_arr[n_site] would otherwise lie behind
    // the last place.
    if (s->n_site >= MAL_MAX_SITES) {
        cfg_fam_msg(msg, "TOO MUCH MAL CONFIGURATION");
        return MAL_ERR_TOO_MANY;
    }
    if (!mal_cfg_mal_check_name(nm)) {
        cfg_fam_msg(msg, "MAL_NAME IS INVALID");
        aq_fprintf_inner(stderr, "Invalid [mal_name], format error!\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    uint16_t old_n = s->n_site;
    mal_cfg* c = &s->site_arr[old_n];
    mal_cfg_init(c, nm);
    c->seqno = old_n;
    xq_strncpy(c->mal_inst_name, in, MAL_NAME_SIZE - 1);
    xq_strupr(c->mal_inst_name);
    // The length was checked above, so ho_len + 1 bytes including the end mark fit the field.
    memcpy(c->mal_host, ho, ho_len + 1);
    c->mal_port = (uint16_t)port;
    c->mal_dw_port = (uint16_t)dw_port;
    c->mal_link_magic = (uint16_t)link_magic;
    c->mal_inst_dw_port = (uint16_t)inst_dw_port;
    if (has_ih) {
        memcpy(c->mal_inst_host, ih, ih_len + 1);
        c->mal_inst_port = (uint16_t)inst_port;
    }
    // The count is raised before validation because mal_cfg_sys_validate looks at the first n_site
    // places; otherwise the new site would go unchecked.
    s->n_site = (uint16_t)(old_n + 1);
    int32_t self_check = 0;
    mal_cfg* old_self = s->self;
    // The own site may be added at run time unless MAIL_INI is 1, in which case it is refused and
    // the slot undone at once. When accepted, it becomes self before validation, which needs it
    // for check_self.
    if (mal_cfg_is_self(c)) {
        if (para(env, INI_PARA_MAIL_INI) == 1) {
            aq_fprintf_inner(stderr, "self instance has been configured\n");
            elog_st_report(197, 1, c->mal_inst_name);
            cfg_fam_msg(msg, "SELF INST_NAME:%s HAS BEEN CONFIGURED", c->mal_inst_name);
            memset(c, 0, sizeof *c);
            s->n_site = old_n;
            return CFG_FAM_ERR_BAD_VALUE;
        }
        s->self = c;
        self_check = 1;
    }
    int32_t rc = mal_cfg_sys_validate(env, self_check, "new mal configurations", msg);
    // With MAIL_INI at 0, self is set for the validation at most and is null afterwards, also when
    // the add succeeds.
    if (para(env, INI_PARA_MAIL_INI) == 0) {
        s->self = nullptr;
    }
    if (rc >= 0) {
        // The file and the table stay one: a site the file did not take is not
        // kept either, so that the add can be tried again under the same name.
        rc = write_flag ? mal_cfg_write_to_file(dir) : 0;
    }
    if (rc < 0) {
        // self must not go on pointing at a slot that is about to be cleared.
        if (s->self == c) {
            s->self = old_self;
        }
        memset(c, 0, sizeof *c);
        s->n_site = old_n;
        return rc;
    }
    return rc;
}

// Enters the table itself and always writes the file. The state MAL_CFG_TAG_ADD must have been
// taken beforehand, for instance with mal_cfg_try_config, or the call fails with
// MAL_ERR_NOT_IN_STATE.
int32_t
mal_cfg_sys_add(xqenv* env, const char* name, const char* inst_name, const char* host, int32_t port,
                const char* inst_host, int32_t inst_port, const char* dir, int32_t dw_port,
                int32_t link_magic, int32_t inst_dw_port, char* msg)
{
    mal_cfg_sys_enter();
    int32_t rc = mal_cfg_sys_add_low(env, name, inst_name, host, port, inst_host, inst_port, dir,
                                     dw_port, link_magic, inst_dw_port, MAL_CFG_TAG_ADD, 1, msg);
    mal_cfg_sys_exit();
    return rc;
}

// A null text counts as length 0, so a lower bound of 1 refuses null and empty alike.
static inline bool
len_in(const char* t, size_t lo, size_t hi)
{
    size_t n = t != nullptr ? strlen(t) : 0;
    return n >= lo && n <= hi;
}

// Adds a site to the table in memory. Unlike mal_cfg_sys_add it needs no configuration state, runs
// no validation of the whole table and writes no file; it checks the text lengths, the free space
// and that name, instance name and host with port are new.
int32_t
mal_cfg_sys_add_ex(const char* name, const char* inst_name, const char* host, uint16_t port)
{
    if (!len_in(name, 1, MAL_NAME_SIZE - 1) || !len_in(inst_name, 1, MAL_NAME_SIZE - 1) ||
        !len_in(host, 1, MAL_HOST_SIZE - 1)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    struct mal_cfg_sys* s = &mal_cfg_sys;
    int32_t rc = 0;
    mal_cfg_sys_enter();
    if (s->n_site >= MAL_MAX_SITES) {
        rc = MAL_ERR_TOO_MANY;
    } else if (mal_cfg_sys_find_mal(nullptr, name) != nullptr) {
        rc = MAL_ERR_SAME_NAME;
    } else if (mal_cfg_sys_find_inst(nullptr, inst_name) != nullptr) {
        rc = MAL_ERR_SAME_INST;
    } else if (mal_cfg_sys_find_host_port(host, port) != nullptr) {
        rc = MAL_ERR_SAME_HOST_PORT;
    }
    if (rc == 0) {
        mal_cfg* c = &s->site_arr[s->n_site];
        mal_cfg_init(c, name);
        c->seqno = s->n_site;
        memcpy(c->mal_inst_name, inst_name, strlen(inst_name) + 1);
        memcpy(c->mal_host, host, strlen(host) + 1);
        c->mal_port = port;
        c->mal_dw_port = 0;
        s->n_site++;
        if (mal_cfg_is_self(c)) {
            s->self = c;
        }
    }
    mal_cfg_sys_exit();
    return rc;
}

// Removes the last site of the table and writes the file. Name and instance name must both lead to
// that same site; an unknown name, an unknown instance and a site that cannot go each give their
// own code.
int32_t
mal_cfg_sys_del(const char* name, const char* inst_name, const char* dir)
{
    if (!len_in(name, 1, MAL_NAME_SIZE - 1) || !len_in(inst_name, 1, MAL_NAME_SIZE - 1)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    struct mal_cfg_sys* s = &mal_cfg_sys;
    int32_t rc;
    mal_cfg_sys_enter();
    mal_cfg* by_name = mal_cfg_sys_find_mal(nullptr, name);
    mal_cfg* by_inst = by_name != nullptr ? mal_cfg_sys_find_inst(nullptr, inst_name) : nullptr;
    if (by_name == nullptr) {
        rc = MAL_ERR_NO_NAME;
    } else if (by_inst == nullptr) {
        rc = MAL_ERR_NO_INST;
    } else if (by_name != by_inst || by_name != &s->site_arr[s->n_site - 1]) {
        // Sequence numbers are positions: only the last site can go without
        // renumbering the sites behind it.
        rc = CFG_FAM_ERR_FIXED;
    } else {
        // The copy and the old self allow a full return to the former state if the file cannot be
        // written.
        const mal_cfg kept = *by_name;
        mal_cfg* const kept_self = s->self;
        if (s->self == by_name) {
            s->self = nullptr;
        }
        // The site goes before the write because mal_cfg_write_to_file is told a directory and not
        // which site to leave out.
        memset(by_name, 0, sizeof *by_name);
        s->n_site--;
        rc = mal_cfg_write_to_file(dir);
        if (rc < 0) {
            // Nor is a site dropped that the file still holds.
            *by_name = kept;
            s->self = kept_self;
            s->n_site++;
        }
    }
    mal_cfg_sys_exit();
    return rc;
}

static bool
is_own(xqenv* env, const mal_cfg* site)
{
    return text_eq(site->mal_inst_name, ini_get_str_value(env, INI_PARA_INSTANCE_NAME));
}

// Sets one port field chosen by row. Mode 1 is a change and may fill a field that is still 0 but
// not replace a set one; mode 0 skips these tests and is used by mal_cfg_modify_int to take a
// change back. Other rows are refused.
int32_t
mal_cfg_set_by_index_int(xqenv* env, mal_cfg* site, uint32_t row, int32_t value, int32_t mode,
                         int32_t* old_value)
{
    if (site == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    uint16_t* field;
    switch (row) {
    case MAL_ROW_INST_PORT:
        field = &site->mal_inst_port;
        if (mode == 1 && *field != 0) {
            return CFG_FAM_ERR_FIXED;
        }
        // For the own site the instance port is already decided by port_num, so no other value is
        // taken. check_self demands the same match.
        if (mode == 1 && is_own(env, site) && value != para(env, INI_PARA_PORT_NUM)) {
            return MAL_ERR_PARA_VALUE;
        }
        break;
    case MAL_ROW_DW_PORT:
        field = &site->mal_dw_port;
        if (mode == 1 && *field != 0) {
            return CFG_FAM_ERR_FIXED;
        }
        break;
    case MAL_ROW_INST_DW_PORT:
        field = &site->mal_inst_dw_port;
        if (mode == 1 && *field != 0) {
            return CFG_FAM_ERR_FIXED;
        }
        if (mode == 1 && is_own(env, site) && para(env, INI_PARA_DW_PORT) != 0) {
            return CFG_FAM_ERR_FIXED;
        }
        // Taking the own port back to 0 also clears dw_port, because check_self may have copied
        // the new value there. Left set, it would make the next change fail on the mode 1 test
        // above. Nothing older is lost, since that test let the change through only while dw_port
        // was 0.
        if (mode == 0 && value == 0 && is_own(env, site)) {
            ini_set_value(INI_PARA_DW_PORT, 0);
        }
        break;
    default:
        return CFG_FAM_ERR_FIXED;
    }
    // A port field holds 16 bits: a value outside a port's range would be cut.
    if (value != 0 && !port_ok(value)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (old_value != nullptr) {
        *old_value = *field;
    }
    *field = (uint16_t)value;
    return 0;
}

// Sets the instance host, the one text that can be changed here. Mode 1 refuses a host that is
// already set, mode 0 puts back an old one. old_text needs room for MAL_HOST_SIZE bytes, and a
// null text is stored as an empty one.
int32_t
mal_cfg_set_by_index_str(xqenv* env, mal_cfg* site, uint32_t row, const char* text, int32_t mode,
                         char* old_text)
{
    (void)env;
    if (site == nullptr || row != MAL_ROW_INST_HOST) {
        return CFG_FAM_ERR_FIXED;
    }
    if (old_text != nullptr) {
        memcpy(old_text, site->mal_inst_host, MAL_HOST_SIZE);
    }
    if (mode == 1 && site->mal_inst_host[0] != '\0') {
        return CFG_FAM_ERR_FIXED;
    }
    return mal_cfg_store_host(site->mal_inst_host, text != nullptr ? text : "");
}

// Sets a port, validates the whole table and takes the port back if that fails; the file is
// written only after success. If a site without an instance host is given an instance port,
// validation may fill in the host from mal_host, and mal_cfg_modify_str then refuses to set
// another.
int32_t
mal_cfg_modify_int(xqenv* env, const char* inst_name, uint32_t row, int32_t value)
{
    mal_cfg_sys_enter();
    mal_cfg* c = mal_cfg_sys_find_inst(nullptr, inst_name);
    if (c == nullptr) {
        mal_cfg_sys_exit();
        return MAL_ERR_NO_INST;
    }
    int32_t old = 0;
    int32_t rc = mal_cfg_set_by_index_int(env, c, row, value, 1, &old);
    if (rc == 0) {
        rc = mal_cfg_sys_validate(env, 1, "xqmal.ini", nullptr);
        if (rc < 0) {
            // Mode 0 is needed here: the field is set by now, and mode 1 would refuse to touch it.
            // old is 0 at this point, as mode 1 changes unset fields only.
            mal_cfg_set_by_index_int(env, c, row, old, 0, nullptr);
        }
    }
    mal_cfg_sys_exit();
    if (rc < 0) {
        return rc;
    }
    return mal_cfg_write_to_file(nullptr);
}

// Follows the same course as mal_cfg_modify_int for the instance host: set, validate, take back on
// failure, write on success.
int32_t
mal_cfg_modify_str(xqenv* env, const char* inst_name, uint32_t row, const char* text)
{
    mal_cfg_sys_enter();
    mal_cfg* c = mal_cfg_sys_find_inst(nullptr, inst_name);
    if (c == nullptr) {
        mal_cfg_sys_exit();
        return MAL_ERR_NO_INST;
    }
    // This must hold MAL_HOST_SIZE bytes, since the setter copies the whole field and not just the
    // text.
    char old[MAL_HOST_SIZE];
    int32_t rc = mal_cfg_set_by_index_str(env, c, row, text, 1, old);
    if (rc == 0) {
        rc = mal_cfg_sys_validate(env, 1, "xqmal.ini", nullptr);
        if (rc < 0) {
            mal_cfg_set_by_index_str(env, c, row, old, 0, nullptr);
        }
    }
    mal_cfg_sys_exit();
    if (rc < 0) {
        return rc;
    }
    return mal_cfg_write_to_file(nullptr);
}

}  // extern "C"
