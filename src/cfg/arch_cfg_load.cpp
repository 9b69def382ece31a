/* Archive configuration: loading "xqarch.ini" at start-up and the whole-file
 * rules; the standby rule and the mail sites without a destination. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "arch_cfg_priv.h"
#include "cfg_fam_priv.h"
#include "xq/cfg.h"
#include "xq/cfg_fam.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

#define ARCH_FILE_NAME "xqarch.ini"

static int32_t arch_fail(int32_t code, const char* fmt, ...) XQ_PRINTF(2, 3);

static int32_t
arch_fail(int32_t code, const char* fmt, ...)
{
    char text[CFG_FAM_MSG_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    aq_fprintf_inner(stderr, "%s", text);
    elog_report_ex(ELOG_ERROR, "%s", text);
    return code;
}

int32_t
arch_cfg_sys_init(xqenv* env, const char* path, int32_t timer_check, int32_t probe_flag)
{
    return arch_cfg_sys_init_with_check(env, path, timer_check, 1, probe_flag, 1);
}

int32_t
arch_cfg_sys_init_with_check(xqenv* env, const char* path, int32_t timer_check,
                             int32_t validate_mode, int32_t probe_flag, int32_t fresh)
{
    if (fresh) {
        arch_cfg_sys_init_env();
    }
    if (ini_get_value2(env, INI_PARA_ARCH_INI) == 0) {
        return 0;
    }
    char file[ARCH_PATH_SIZE];
    if (path != nullptr) {
        xq_strncpy(file, path, ARCH_PATH_SIZE - 1);
    } else {
        const char* dir = ini_get_str_value(env, INI_PARA_CONFIG_PATH);
        snprintf(file, sizeof file, "%s%s%s", dir != nullptr ? dir : "", "/", ARCH_FILE_NAME);
        if (os_file_is_exist(file) != 1) {
            int32_t fd = os_file_create_normal(file);
            if (fd == -1) {
                return CFG_FAM_ERR_NO_ACCESS;
            }
            os_file_close(fd);
        }
    }
    if (fresh) {
        int32_t rc = ini_read_other_info_for_posix(env, file, INI_OTHER_ARCH);
        if (rc < 0) {
            arch_cfg_sys_destroy();
            return rc;
        }
    } else {
        // A reload must not bring RAFT members in behind the raft service. The file
        // is read into a model of its own first, so a refusal changes neither the
        // file nor the running model.
        struct arch_cfg_sys probe;
        memset(&probe, 0, sizeof probe);
        int32_t rc = ini_read_other_info_for_posix_low(env, file, INI_OTHER_ARCH, &probe);
        uint16_t rafts = probe.raft_count;
        while (probe.first != nullptr) {
            arch_cfg* r = probe.first;
            arch_cfg_list_unlink(&probe, r);
            os_free(r);
        }
        if (rc < 0) {
            return rc;
        }
        if (rafts != 0) {
            return ARCH_ERR_RAFT_RELOAD;
        }
        rc = ini_read_other_info_for_posix(env, file, INI_OTHER_ARCH);
        if (rc < 0) {
            return rc;
        }
    }
    arch_cfg_sys.loaded = 1;
    if (validate_mode == 0 ||
        (validate_mode != 2 && ini_get_value2(env, INI_PARA_NETSVR_SHM_KEY) != 0)) {
        return 0;
    }
    int32_t rc = arch_cfg_sys_validate(env, timer_check, probe_flag);
    if (rc < 0) {
        if (fresh) {
            arch_cfg_sys_destroy();
        } else {
            arch_cfg_sys_reset();
        }
        aq_fprintf_inner(stderr, "Validate xqarch.ini error, code=%d\n", rc);
    }
    if (fresh) {
        rarch_sys_ok_set(1);
    }
    return rc;
}

namespace {

struct member {
    const char* ip;
    uint16_t port;
    const char* dest;
    uint16_t dest_id;
};

static bool
dpc_bp_mp_bs()
{
    int32_t dpc = ini_get_value2(nullptr, INI_PARA_DPC_MODE);
    return dpc == 1 || dpc == 2 || dpc == 4;
}

}  // namespace

static int32_t
arch_validate_low(xqenv* env, int32_t timer_check, int32_t probe_flag)
{
    struct arch_cfg_sys* s = &arch_cfg_sys;
    const uint16_t n_local = arch_cfg_get_cnt_by_type(ARCH_TYPE_LOCAL);
    const uint16_t n_sync = arch_cfg_get_cnt_by_type(ARCH_TYPE_SYNC);
    const uint16_t n_async = arch_cfg_get_cnt_by_type(ARCH_TYPE_ASYNC);
    const uint16_t n_rt = arch_cfg_get_cnt_by_type(ARCH_TYPE_REALTIME);
    const uint16_t n_timely = arch_cfg_get_cnt_by_type(ARCH_TYPE_TIMELY);
    const uint16_t n_remote = arch_cfg_get_cnt_by_type(ARCH_TYPE_REMOTE);
    const uint16_t n_raft = arch_cfg_get_cnt_by_type(ARCH_TYPE_RAFT);
    const uint16_t n_learner = arch_cfg_get_cnt_by_type(ARCH_TYPE_LEARNER);
    const uint16_t n_sub = arch_cfg_get_cnt_by_type(ARCH_TYPE_SUBSCRIBE);
    const bool shm = ini_get_value2(nullptr, INI_PARA_NETSVR_SHM_KEY) != 0;
    const int32_t dpc = ini_get_value2(nullptr, INI_PARA_DPC_MODE);
    if (n_sync > 8) {
        return -977;
    }
    if (n_sync > 0 && n_raft > 0) {
        return arch_fail(-855, "SYNC archive cannot exist with RAFT\n");
    }
    if (s->send_policy == 1 && n_remote > 0) {
        return arch_fail(CFG_FAM_ERR_BAD_VALUE,
                         "Cannot configure ARCH_SEND_POLICY as 1 when in KLT\n");
    }
    if (n_local > 8) {
        return -812;
    }
    if (n_sync > 0 && n_local == 0) {
        return -811;
    }
    if (n_async > 8) {
        return -813;
    }
    if (n_async > 0 && n_local == 0) {
        return -811;
    }
    if (n_rt > 0) {
        if (n_rt > 8) {
            return -814;
        }
        if (n_local == 0) {
            return -811;
        }
        if (n_raft > 0) {
            return arch_fail(CFG_FAM_ERR_BAD_VALUE,
                             "Can not configure realtime and raft arch at the same time\n");
        }
        if (s->wait_apply == 255) {
            s->wait_apply = 0;
        }
    }
    if (n_timely > 0) {
        if (n_rt > 0) {
            return -846;
        }
        if (n_timely > 8) {
            return -845;
        }
        if (n_local == 0) {
            return -811;
        }
        if (s->wait_apply == 255) {
            s->wait_apply = 1;
        }
        if (n_raft > 0) {
            return arch_fail(CFG_FAM_ERR_BAD_VALUE,
                             "Can not configure timely and raft arch at the same time\n");
        }
        if (s->send_policy == 1) {
            return arch_fail(CFG_FAM_ERR_BAD_VALUE,
                             "Can not configure ARCH_SEND_POLICY as 1 for timely archive\n");
        }
    }
    if (n_remote > 0) {
        if (n_remote > 7) {
            return -847;
        }
        if (n_local == 0) {
            return -811;
        }
        if (n_raft > 0) {
            return arch_fail(CFG_FAM_ERR_BAD_VALUE,
                             "Can not configure remote and raft arch at the same time\n");
        }
    }
    if (n_raft > 0) {
        if (n_local == 0) {
            return -811;
        }
        if (!dpc_bp_mp_bs() && !(s->xmal_ip[0] != '\0' && s->xmal_port != 0) && !shm) {
            return arch_fail(
                CFG_FAM_ERR_BAD_VALUE,
                "Current database is not in BP mode, need config XMAL_IP and XMAL_PORT in xqarch.ini!\n");
        }
        const ini_other_item* xh = ini_get_other_ini_info_by_index(37);
        const ini_other_item* rh = ini_get_other_ini_info_by_index(38);
        const ini_other_item* rv = ini_get_other_ini_info_by_index(39);
        const ini_other_item* sid = ini_get_other_ini_info_by_index(47);
        if (s->xmal_hb_interval == UINT32_MAX) {
            return arch_fail(
                CFG_FAM_ERR_BAD_VALUE,
                "Please check XMAL_HB_INTERVAL[%d] value, must be configured between %d and %d!\n",
                (int)s->xmal_hb_interval, (int)xh->min_value, (int)xh->max_value);
        }
        if (s->raft_hb_interval == 0) {
            return arch_fail(
                CFG_FAM_ERR_BAD_VALUE,
                "Please check RAFT_HB_INTERVAL[%d] value, must be configured between %d and %d!\n",
                (int)s->raft_hb_interval, (int)rh->min_value, (int)rh->max_value);
        }
        if (s->raft_vote_interval == UINT32_MAX) {
            return arch_fail(
                CFG_FAM_ERR_BAD_VALUE,
                "Please check RAFT_VOTE_INTERVAL value, must be configured between %d and %d and must be "
                "at least twice as large as the RAFT_HB_INTERVAL value!\n",
                (int)rv->min_value, (int)rv->max_value);
        }
        if (s->raft_vote_interval != 0 &&
            (uint64_t)s->raft_vote_interval < 2ull * s->raft_hb_interval) {
            return arch_fail(
                CFG_FAM_ERR_BAD_VALUE,
                "Please check RAFT_VOTE_INTERVAL[%d] and RAFT_HB_INTERVAL[%d] value, the "
                "RAFT_VOTE_INTERVAL value must be at least twice as large as the RAFT_HB_INTERVAL value!\n",
                (int)s->raft_vote_interval, (int)s->raft_hb_interval);
        }
        if (s->raft_self_id == 0xFFFF) {
            return arch_fail(
                CFG_FAM_ERR_BAD_VALUE,
                "Please check RAFT_SELF_ID[%d] value, must be configured between %d and %d!\n",
                (int)s->raft_self_id, (int)sid->min_value, (int)sid->max_value);
        }
    }
    if (n_learner > 0) {
        if (n_learner > 9) {
            aq_fprintf_inner(
                stderr, "The number of LEARNER archive configurations cannot be more than 9.\n");
            elog_report_ex(ELOG_ERROR,
                           "The number of LEARNER archive configurations cannot be more than 9\n");
            return -853;
        }
        if (n_local == 0) {
            return -811;
        }
    }
    if (n_sub > 0) {
        if (n_sync + n_async + n_rt + n_timely + n_remote + n_raft + n_learner > 0) {
            return -856;
        }
        if (n_local == 0) {
            return -811;
        }
        if (n_sub > 1) {
            return -858;
        }
    }
    std::vector<member> members;
    bool first_local_seen = false;
    for (arch_cfg* r = s->first; r != nullptr; r = r->next) {
        int32_t rc = arch_cfg_validate(env, r, timer_check, probe_flag);
        if (rc < 0) {
            return rc;
        }
        if (xq_stricmp(r->dest, arch_cfg_self_name()) == 0) {
            return arch_fail(CFG_FAM_ERR_BAD_VALUE,
                             "Config error in [%s], ARCH_DEST cannot be self instance.\n", r->name);
        }
        if (ini_get_value2(nullptr, INI_PARA_MPP_INI) == 1 &&
            (r->type == ARCH_TYPE_TIMELY || r->type == ARCH_TYPE_REMOTE)) {
            return -848;
        }
        if (r->type == ARCH_TYPE_LOCAL || r->type == ARCH_TYPE_REMOTE) {
            for (const arch_cfg* o = r->next; o != nullptr; o = o->next) {
                if ((o->type == ARCH_TYPE_LOCAL || o->type == ARCH_TYPE_REMOTE) &&
                    strcmp(o->dest, r->dest) == 0) {
                    return ARCH_ERR_DEST_USED;
                }
                if (r->type == ARCH_TYPE_REMOTE && o->type == ARCH_TYPE_REMOTE &&
                    xq_stricmp(o->timer_or_inst, r->timer_or_inst) == 0) {
                    return ARCH_ERR_DEST_USED;
                }
            }
        }
        if (r->type == ARCH_TYPE_RAFT || r->type == ARCH_TYPE_LEARNER) {
            members.push_back({r->dest_ip, r->dest_port, r->dest, r->dest_id});
            if (dpc != 0 && (r->center_id != 0xFFFF || r->district_id != UINT32_MAX ||
                             r->center_commit != UINT32_MAX || r->vote_priority != UINT32_MAX)) {
                aq_fprintf_inner(
                    stderr,
                    "Config error, cannot configure "
                    "ARCH_DISTRICT_ID/ARCH_CENTER_ID/ARCH_CENTER_COMMIT/ARCH_VOTE_PRIORITY in DPC.\n");
                return CFG_FAM_ERR_BAD_VALUE;
            }
        }
        if (r->type == ARCH_TYPE_LOCAL && !first_local_seen) {
            first_local_seen = true;
            if (r->hang_flag != 1) {
                elog_st_report(140, 2, r->name, (int)r->hang_flag);
            }
        }
        if (n_remote > 0 && r->type == ARCH_TYPE_REALTIME && r->wait_apply == 1) {
            return arch_fail(
                CFG_FAM_ERR_BAD_VALUE,
                "Archive [%s] is REALTIME type, and self is KLT cluster, not allowed to set "
                "ARCH_WAIT_APPLY or WAIT_APPLY to 1.\n",
                r->name);
        }
    }
    const bool addr_rules = !dpc_bp_mp_bs() && !shm;
    for (size_t i = 0; i < members.size(); i++) {
        const member& a = members[i];
        for (size_t j = i + 1; j < members.size(); j++) {
            const member& b = members[j];
            if (xq_stricmp(a.dest, b.dest) == 0) {
                return arch_fail(CFG_FAM_ERR_BAD_VALUE, "Config error,has same ARCH_DEST name %s\n",
                                 a.dest);
            }
            if (addr_rules && xq_stricmp(a.ip, b.ip) == 0 && a.port == b.port) {
                return arch_fail(CFG_FAM_ERR_BAD_VALUE,
                                 "Config error, has same ARCH_DEST_IP(%s) and ARCH_DEST_PORT(%d)\n",
                                 a.ip, (int)a.port);
            }
            if (a.dest_id == b.dest_id) {
                return arch_fail(CFG_FAM_ERR_BAD_VALUE, "Config error, has same ARCH_DEST_ID(%d)\n",
                                 (int)a.dest_id);
            }
        }
        if (addr_rules && xq_stricmp(a.ip, s->xmal_ip) == 0 && a.port == s->xmal_port) {
            return arch_fail(
                CFG_FAM_ERR_BAD_VALUE,
                "Config error, has same XMAL_IP(%s)/XMAL_PORT(%d) with ARCH_DEST_IP(%s)/ARCH_DEST_PORT(%d)\n",
                s->xmal_ip, (int)s->xmal_port, a.ip, (int)a.port);
        }
        if (a.dest_id == s->raft_self_id) {
            return arch_fail(CFG_FAM_ERR_BAD_VALUE, "Config error, has same ARCH_DEST_ID(%d)\n",
                             (int)a.dest_id);
        }
    }
    bool other = false;
    for (const arch_cfg* r = s->first; r != nullptr; r = r->next) {
        other = other || (r->type != ARCH_TYPE_LOCAL && r->type != ARCH_TYPE_SUBSCRIBE);
    }
    if (other && n_raft == 0 && !shm) {
        (void)mal_cfg_inst_check_in_arch(env);
    }
    if (dpc != 0 && (s->self_center_id != 0xFFFF || s->self_district_id != UINT32_MAX ||
                     s->self_center_commit != UINT32_MAX || s->self_vote_priority != UINT32_MAX)) {
        aq_fprintf_inner(
            stderr,
            "Config error, cannot configure "
            "SELF_DISTRICT_ID/SELF_CENTER_ID/SELF_CENTER_COMMIT/SELF_VOTE_PRIORITY in DPC.\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    return 0;
}

int32_t
arch_cfg_sys_validate(xqenv* env, int32_t timer_check, int32_t probe_flag)
{
    arch_cfg_sys_enter();
    int32_t rc = arch_validate_low(env, timer_check, probe_flag);
    arch_cfg_sys_exit();
    if (rc >= 0 && arch_cfg_sys.wait_apply == 255) {
        arch_cfg_sys.wait_apply = 0;
    }
    return rc;
}

int32_t
arch_cfg_sys_check_low(int32_t db_mode)
{
    if (db_mode == 2 && arch_cfg_get_cnt_by_type(ARCH_TYPE_SYNC) > 0 &&
        arch_cfg_get_cnt_by_type(ARCH_TYPE_REALTIME) == 0 &&
        arch_cfg_get_cnt_by_type(ARCH_TYPE_TIMELY) == 0) {
        return arch_fail(ARCH_ERR_BAD_TYPE,
                         "Can not configure sync arch on SYNC or ASYNC standby database\n");
    }
    return 0;
}

int32_t
mal_cfg_inst_check_in_arch(xqenv* env)
{
    (void)env;
    if (ini_get_value2(nullptr, INI_PARA_ARCH_INI) == 0) {
        return 0;
    }
    if (ini_get_value2(nullptr, INI_PARA_MAL_INI) == 0) {
        aq_fprintf_inner(stderr, "Mal sys not configured, please check MAL_INI in xq.ini\n");
        return ARCH_ERR_NO_MAL;
    }
    mal_cfg_sys_enter();
    const struct mal_cfg_sys* m = mal_cfg_sys_get();
    for (uint16_t i = 0; i < m->n_site; i++) {
        const char* inst = m->site_arr[i].mal_inst_name;
        if (xq_stricmp(inst, arch_cfg_self_name()) == 0 ||
            arch_cfg_find_by_dest_low_without_enter(nullptr, inst) != nullptr) {
            continue;
        }
        elog_report_ex(
            ELOG_WARNING,
            "Instance(%s) not configured in local xqarch.ini, if it is not in data watch system, you can "
            "ignore this warnning info!",
            inst);
    }
    mal_cfg_sys_exit();
    return 0;
}

/* ---- the other nodes of this instance's cluster group */

/* The check's answer: code with its catalogue text (args filled when given) in the
 * caller's language. */
static int32_t
ep_check_answer(int32_t code, int32_t lang, uint32_t* text_len, char* text, const char* arg)
{
    if (text != nullptr) {
        uint32_t len = CFG_FAM_MSG_SIZE;
        if (arg != nullptr) {
            xqerr_get_err_desc_with_langage(code, lang, &len, text, 1, arg);
        } else {
            xqerr_get_err_desc_with_langage(code, lang, &len, text, 0);
        }
        if (text_len != nullptr) {
            *text_len = (uint32_t)strlen(text);
        }
    }
    return code;
}

/* Every node of one of the group's lists other than self_seqno has a REMOTE
 * destination for its instance. */
static int32_t
ep_check_list(cfg_dcr_grp_list_fn list, int32_t grp, uint8_t self_seqno, int32_t lang,
              uint32_t* text_len, char* text)
{
    const cfg_hook& hk = global_cfg_hook;
    uint8_t eps[CFG_DCR_GRP_EP_MAX] = {};
    uint32_t count = 0;
    int32_t rc = list(grp, &count, eps, CFG_DCR_GRP_EP_MAX);
    if (rc < 0) {
        return ep_check_answer(rc, lang, text_len, text, nullptr);
    }
    if (count > CFG_DCR_GRP_EP_MAX) {
        return ep_check_answer(CFG_ERR_TOO_MANY_EP, lang, text_len, text, nullptr);
    }
    for (uint32_t i = 0; i < count; i++) {
        uint8_t seqno = hk.dcr_ep_grp(eps[i]);
        if (seqno == self_seqno) {
            continue;
        }
        // The host writes its own record; a zeroed buffer of the agreed size keeps
        // the name read inside it whatever the host left out.
        uint8_t rec[CFG_DCR_EP_REC_SIZE] = {};
        rc = hk.dcr_ep_get(CFG_DCR_GRP_DB, seqno, rec);
        if (rc < 0) {
            return ep_check_answer(rc, lang, text_len, text, nullptr);
        }
        char inst[CFG_DCR_EP_INST_MAX + 1];
        const char* name = (const char*)rec + CFG_DCR_EP_INST_OFF;
        size_t len = strnlen(name, CFG_DCR_EP_INST_MAX);
        memcpy(inst, name, len);
        inst[len] = '\0';
        if (arch_cfg_find_remote_by_inst_name(inst) == nullptr) {
            char num[12];
            return ep_check_answer(ARCH_ERR_NO_KLT_REMOTE, lang, text_len, text,
                                   xqerr_set_int(num, seqno));
        }
    }
    return 0;
}

int32_t
arch_cfg_remote_all_other_ep_check(xqenv* env, int32_t lang, uint32_t* text_len, char* text)
{
    if (text_len != nullptr) {
        *text_len = 0;
    }
    if (text != nullptr) {
        text[0] = '\0';
    }
    if (ini_get_value2(env, INI_PARA_KLT_NODE) <= 1 || ini_get_value2(env, INI_PARA_DFS_INI) == 1) {
        return 0;
    }
    const cfg_hook& hk = global_cfg_hook;
    if (hk.dcr_inst_grp == nullptr || hk.dcr_grp_members == nullptr || hk.dcr_grp_eps == nullptr ||
        hk.dcr_ep_grp == nullptr || hk.dcr_ep_get == nullptr) {
        // Only the server holds the cluster registry.
        return ep_check_answer(CFG_ERR_NO_HOOK, lang, text_len, text, nullptr);
    }
    uint8_t self_seqno = 0;
    int32_t grp = -1;
    int32_t rc = hk.dcr_inst_grp(CFG_DCR_GRP_DB, arch_cfg_self_name(), 0, &self_seqno, &grp);
    if (rc < 0) {
        return ep_check_answer(rc, lang, text_len, text, nullptr);
    }
    rc = ep_check_list(hk.dcr_grp_members, grp, self_seqno, lang, text_len, text);
    if (rc != 0) {
        return rc;
    }
    return ep_check_list(hk.dcr_grp_eps, grp, self_seqno, lang, text_len, text);
}

}  // extern "C"
