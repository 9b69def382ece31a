/* Network service: the validation that closes every read (users attached to their
 * sites, ports registered, loopback rules, the own site chosen) and the writer. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "cfg_fam_priv.h"
#include "netsvr_cfg_priv.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/utl.h"

extern "C" {

#define NETSVR_SITE_NAME_MAX 16u

namespace {

struct ns_guard {
    ns_guard() { netsvr_cfg_sys_enter(); }
    ~ns_guard() { netsvr_cfg_sys_exit(); }
    ns_guard(const ns_guard&) = delete;
    ns_guard& operator=(const ns_guard&) = delete;
};

}  // namespace

static bool
netsvr_loopback(const char* host)
{
    return xq_stricmp(host, "127.0.0.1") == 0 || xq_stricmp(host, "::1") == 0 ||
           xq_stricmp(host, "localhost") == 0;
}

/* Registers each address's port; false (event 434 reported) on a repeat. */
static bool
netsvr_register_ports(netsvr_item* site, bool* loopback, bool* all_local, bool ask_local)
{
    for (uint32_t i = 0; i < site->n_addr && i < NETSVR_MAX_ADDR; i++) {
        for (uint32_t k = 0; k < site->n_reg_port; k++) {
            if (site->reg_ports[k] == site->ports[i]) {
                aq_fprintf_inner(
                    stderr, "Netsvr has the same portnum, Netsvr[%s:%d] config is not completed\n",
                    site->name, (int)site->id);
                elog_st_report(434, 2, site->name, (int)site->id);
                return false;
            }
        }
        if (site->n_reg_port < NETSVR_MAX_REG_PORT) {
            site->reg_ports[site->n_reg_port++] = site->ports[i];
        }
        if (netsvr_loopback(site->hosts[i])) {
            *loopback = true;
        }
        if (ask_local && !netsvr_host_is_local(site->hosts[i])) {
            *all_local = false;
        }
    }
    return true;
}

static int32_t
netsvr_validate_low(xqenv* env, const char* self_name)
{
    (void)env;
    struct nts_cfg_sys* s = &nts_cfg_sys;
    while (s->usr_first != nullptr) {
        netusr_item* u = s->usr_first;
        if (u->name[0] == '\0' || u->site_id == NETSVR_ID_NONE || u->id == NETSVR_ID_NONE ||
            !utl_is_valid_db_or_ins_name(u->name)) {
            aq_fprintf_inner(stderr, "Netusr[%s:%d] config is not completed netsvr[id:%d]\n",
                             u->name, (int)u->id, (int)u->site_id);
            elog_st_report(429, 3, u->name, (int)u->id, (int)u->site_id);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (s->netcfg != nullptr && u->site_id == s->netcfg->id) {
            aq_fprintf_inner(stderr, "Netusr[%s:%d] cannot belongs to netcfg[id:%d]\n", u->name,
                             (int)u->id, (int)u->site_id);
            elog_st_report(430, 3, u->name, (int)u->id, (int)u->site_id);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        netsvr_item* site = netsvr_cfg_find_by_id_low(u->site_id);
        if (site == nullptr) {
            aq_fprintf_inner(stderr, "Netusr[%s:%d] cannot find netsvr[id:%d]\n", u->name,
                             (int)u->id, (int)u->site_id);
            elog_st_report(431, 3, u->name, (int)u->id, (int)u->site_id);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        netsvr_usr_list_unlink(nullptr, u);
        netsvr_usr_list_append(site, u);
        if (site->n_usr > NETSVR_MAX_USR_PER_SITE) {
            aq_fprintf_inner(stderr, "Too many netusrs on netsvr[name:%s id:%d]\n", site->name,
                             (int)site->id);
            elog_st_report(432, 2, site->name, (int)site->id);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        u->site = site;
    }
    bool loopback = false;
    bool all_local = true;
    for (netsvr_item* site = s->site_first; site != nullptr; site = site->next) {
        if (strlen(site->name) > NETSVR_SITE_NAME_MAX || !utl_is_valid_db_or_ins_name(site->name)) {
            aq_fprintf_inner(
                stderr,
                "Netsvr name %s is invalid,the length of the name should be less than or equal to 16, "
                "and the name can only consist of _$A-Za-z0-9, the first character can't be a number\n",
                site->name);
            elog_st_report(439, 1, site->name);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (site->id == NETSVR_ID_NONE || site->n_addr == 0) {
            aq_fprintf_inner(stderr, "Netsvr[%s:%d] config is not completed\n", site->name,
                             (int)site->id);
            elog_st_report(433, 2, site->name, (int)site->id);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (!netsvr_register_ports(site, &loopback, &all_local, true)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    netsvr_item* c = s->netcfg;
    const char* self = self_name != nullptr ? self_name : "";
    if (c == nullptr || c->id == NETSVR_ID_NONE || c->n_addr == 0 ||
        !utl_is_valid_db_or_ins_name(c->name)) {
        aq_fprintf_inner(stderr, "Netcfg[%s] config is not completed", self);
        elog_st_report(435, 1, self);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    bool ignored = true;
    if (!netsvr_register_ports(c, &loopback, &ignored, false)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (loopback) {
        for (uint32_t i = 0; i < c->n_addr && i < NETSVR_MAX_ADDR; i++) {
            if (xq_stricmp(c->hosts[i], "127.0.0.1") != 0 &&
                xq_stricmp(c->hosts[i], "localhost") != 0) {
                aq_fprintf_inner(stderr, "Netcfg must be localhost when netsvr use localhost\n");
                elog_st_report(436, 0);
                return CFG_FAM_ERR_BAD_VALUE;
            }
        }
        if (!all_local) {
            aq_fprintf_inner(stderr, "Localhost is not allowed when external ip exists\n");
            elog_st_report(437, 0);
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    int32_t rc = netsvr_cfg_set_self_cfg_for_netsvr_low(self);
    if (rc < 0) {
        return rc;
    }
    if (netsvr_self_load() == c) {
        if (s->n_site == 0) {
            aq_fprintf_inner(stderr, "Netcfg requires at least one netsvr\n");
            elog_st_report(438, 0);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (!s->had_usr_section) {
            aq_fprintf_inner(stderr, "Netcfg requires at least one netusr\n");
            elog_st_report(438, 0);
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    return 0;
}

int32_t
netsvr_cfg_sys_validate(xqenv* env, const char* self_name)
{
    ns_guard g;
    return netsvr_validate_low(env, self_name);
}

/* ---------------------------------------------------------------- writer */

static void appendf(std::string& out, const char* fmt, ...) XQ_PRINTF(2, 3);

static void
appendf(std::string& out, const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) {
        out.append(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
    }
}

static void
append_addr(std::string& out, const char* key_fmt, const char* host, uint16_t port)
{
    bool v6 = strchr(host, ':') != nullptr;
    appendf(out, "%s", key_fmt);
    appendf(out, v6 ? "[%s]:%d" : "%s:%d", host, (int)port);
}

static void
append_site(std::string& out, const netsvr_item* site)
{
    appendf(out, "\n[%s]\n", site->subname);
    appendf(out, "NETSVR_ID               = %d\n", (int)site->id);
    appendf(out, "NETSVR_NAME             = %s\n", site->name);
    for (uint32_t i = 0; i < site->n_addr && i < NETSVR_MAX_ADDR; i++) {
        append_addr(out, i == 0 ? "NETSVR_ADDR             = " : "/", site->hosts[i],
                    site->ports[i]);
    }
    if (site->n_addr > 0) {
        out += "\n";
    }
}

static void
append_users(std::string& out, const netsvr_item* site)
{
    for (const netusr_item* u = site->usr_first; u != nullptr; u = u->next) {
        if (u->id >= NETUSR_ID_LIMIT) {
            continue;
        }
        appendf(out, "[%s]\n", u->subname);
        appendf(out, "NETSVR_ID               = %d\n", (int)u->site_id);
        appendf(out, "NETUSR_ID               = %d\n", (int)u->id);
        appendf(out, "NETUSR_NAME             = %s\n", u->name);
        if (u->host[0] != '\0') {
            append_addr(out, "NETUSR_ADDR             = ", u->host, u->port);
            out += "\n";
        }
    }
}

int32_t
netsvr_cfg_sys_write_to_file(xqenv* env, struct nts_cfg_sys* sys)
{
    (void)env;
    struct nts_cfg_sys* s = sys != nullptr ? sys : &nts_cfg_sys;
    ns_guard g;
    elog_st_report(443, 0);
    std::string out;
    try {
        const struct {
            const char* key;
            uint64_t value;
        } top[] = {
            {"HB_TIMEOUT", s->hb_timeout},
            {"LISTEN_IPV6", s->listen_ipv6},
            {"CHECK_SELF_IP", s->check_self_ip},
            {"TINY_SIZE", s->tiny_size},
            {"SMALL_SIZE", s->small_size},
            {"BIG_SIZE", s->big_size},
            // The other transport settings go back too: a rewrite must not drop them.
            {"SVR_CELL_NUM", s->svr_cell_num},
            {"CLIENT_CELL_NUM", s->client_cell_num},
            {"RESVD_LET_PER_CELL", s->resvd_let_per_cell},
            {"RECV_THREADS", s->recv_threads},
            {"TASK_THREADS", s->task_threads},
            {"MLNK_PER_ECARD", s->mlnk_per_ecard},
            {"CONN_TIMES", s->conn_times},
            {"USE_RDMA", s->use_rdma},
            {"MAX_SEND_WR", s->max_send_wr},
            {"MAX_RECV_WR", s->max_recv_wr},
            {"CQ_MOD", s->cq_mod},
            {"MAX_BLK_SIZE", s->max_blk_size},
            {"MAX_INLINE_DATA", s->max_inline_data},
        };
        for (const auto& t : top) {
            if (t.value != 0) {
                appendf(out, "%-16s= %d\n", t.key, (int)t.value);
            }
        }
        const netsvr_item* c = s->netcfg;
        if (c != nullptr) {
            append_site(out, c);
            if (s->wallet_location[0] != '\0') {
                appendf(out, "WALLET_LOCATION      = %s\n", s->wallet_location);
            }
            if (s->msg_compress_type != 0) {
                appendf(out, "MSG_COMPRESS_TYPE    = %d\n", (int)s->msg_compress_type);
            }
            if (s->cipher_name[0] != '\0') {
                appendf(out, "COMM_ENCRYPT_NAME    = %s\n", s->cipher_name);
            }
            if (s->enable_encrypt != 0) {
                appendf(out, "ENABLE_ENCRYPT       = %d\n", (int)s->enable_encrypt);
            }
        }
        // The own site is off the site list: without it a site process would
        // delete itself from the file.
        const netsvr_item* self = __atomic_load_n(&s->self, __ATOMIC_SEQ_CST);
        if (self != nullptr && self != c && self->id < NETSVR_ID_LIMIT) {
            append_site(out, self);
            append_users(out, self);
        }
        for (const netsvr_item* site = s->site_first; site != nullptr; site = site->next) {
            if (site->id >= NETSVR_ID_LIMIT) {
                continue;
            }
            append_site(out, site);
            append_users(out, site);
        }
    } catch (...) {
        return CFG_FAM_ERR_OOM;
    }
    // Opened for writing, replacing the file: every failure to get there is -9728; a
    // failed write is answered too (-4548) rather than taken for a success.
    static const cfg_fam_write_codes kCodes = {CFG_FAM_ERR_CREATE, CFG_FAM_ERR_CREATE,
                                               CFG_FAM_ERR_CREATE, CFG_FAM_ERR_CREATE,
                                               CFG_FAM_ERR_WRITE};
    return cfg_fam_file_replace(s->path, out.data(), out.size(), &kCodes);
}

int32_t
netsvr_cfg_sys_refresh(xqenv* env)
{
    (void)env;
    return 0;
}

}  // extern "C"
