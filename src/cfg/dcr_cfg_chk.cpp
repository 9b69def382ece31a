/* Validation of a registry configuration record as a whole and per group kind. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "xq/cfg.h"
#include "xq/cfg_dcr.h"
#include "xq/err.h"
#include "xq/utl.h"

namespace {

// Given back by dcr_grp_validate for a bad endpoint count; dcr_cfg_sys_validate_low turns it into
// *ep_flag = 1 so that callers can tell this case from other failures.
constexpr int32_t kErrTooManyEp = -1502;
// The message in dcr_grp_validate spells out 5 and 600 as text, so a change here must be made
// there as well.
constexpr uint32_t kMinDskchk = 5;
constexpr uint32_t kMaxDskchk = 600;
constexpr uint8_t kMaxEps = 8;
constexpr uint32_t kMinShm = 10;
constexpr uint32_t kMaxShm = 40000;

#define SAY(...) aq_fprintf_inner(stderr, __VA_ARGS__)

bool
same(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

/* The host's judgement of a disk path; without a host the path cannot be judged and
 * is refused. */
bool
path_ok(const char* path)
{
    cfg_text_test_fn check = global_cfg_hook.dcr_path_check;
    return check != nullptr && check(path) != 0;
}

uint32_t
count_eps(const dcr_grp_obj* g)
{
    uint32_t n = 0;
    for (const dcr_ep_obj* e = g->eps.first; e != nullptr; e = e->next) {
        n++;
    }
    return n;
}

// Compares the declared count with the nodes really linked, walking the list and not trusting its
// stored counter. Too few endpoint sections in the text file show up here.
bool
eps_match(const dcr_grp_obj* g)
{
    if (count_eps(g) != g->n_ep) {
        SAY("EP count in grp:[%s] is error\n", g->name);
        return false;
    }
    return true;
}

/* Decimal value of the k-th dotted part of text, or -1 when the text has no such
 * part. */
int64_t
part_of(const char* text, int k)
{
    const char* p = text;
    for (int i = 0; i < k; i++) {
        p = strchr(p, '.');
        if (p == nullptr) {
            return -1;
        }
        p++;
    }
    return strtol(p, nullptr, 10);
}

}  // namespace

extern "C" {

// Accepts 1024 to 65534, both included; 65535 is refused.
int32_t
dcr_port_is_valid(uint32_t port)
{
    return port >= 1024 && port <= 65534 ? 1 : 0;
}

int32_t
dcr_cfg_check_ip_netseg(const char* a, const char* b, const char* m)
{
    for (int k = 0; k < 4; k++) {
        int64_t pa = part_of(a, k), pb = part_of(b, k), pm = part_of(m, k);
        if (pa < 0 || pb < 0 || pm < 0) {
            continue;  // a text without this part compares nothing here
        }
        if (k < 3) {
            pa &= 0xFF;
            pb &= 0xFF;
            pm &= 0xFF;
        }
        if ((pa & pm) != (pb & pm)) {
            return 0;
        }
    }
    return 1;
}

// "CSS" groups have no rules of their own beyond the endpoint count.
int32_t
dcr_css_grp_validate(dcr_grp_obj* grp)
{
    return eps_match(grp) ? 0 : -1;
}

// Checks each endpoint by itself first and then each pair. The first fault found is printed and
// ends the check with -1.
int32_t
dcr_asm_grp_validate(dcr_cfg_rec* rec, dcr_grp_obj* grp, uint32_t disk_ver)
{
    (void)rec;
    if (!eps_match(grp)) {
        return -1;
    }
    for (dcr_ep_obj* e = grp->eps.first; e != nullptr; e = e->next) {
        if (strlen(e->host) < 2) {
            SAY("EP:[%s] DCR_EP_HOST configure error!\n", e->name);
            return -1;
        }
        if (!dcr_port_is_valid(e->port)) {
            SAY("EP:[%s] DCR_EP_PORT configure error!\n", e->name);
            return -1;
        }
        // The load path is required up to disk version 0x3000. For later versions
        // dcr_cfg_sys_validate_low has the host judge the record's disk path instead.
        if (disk_ver <= 0x3000 && (strlen(e->asm_path) < 2 || !path_ok(e->asm_path))) {
            SAY("EP:[%s] DCR_EP_ASM_LOAD_PATH configure error!\n", e->name);
            return -1;
        }
        if (e->shm_key == 0) {
            SAY("EP:[%s] DCR_EP_SHM_KEY configure error!\n", e->name);
            return -1;
        }
        if (e->shm_size < kMinShm || e->shm_size > kMaxShm) {
            SAY("EP:[%s] DCR_EP_SHM_SIZE configure error!\n", e->name);
            return -1;
        }
    }
    // q starts behind p, so each pair is compared once. Shared memory keys and ports clash only on
    // the same host, whereas pos and seqno must differ across the whole group.
    for (dcr_ep_obj* p = grp->eps.first; p != nullptr; p = p->next) {
        for (dcr_ep_obj* q = p->next; q != nullptr; q = q->next) {
            if (p->shm_key == q->shm_key && same(p->host, q->host)) {
                SAY("SHM_KEY should not be same when multi asm instances on same machine!\n");
                return -1;
            }
            if (p->pos == q->pos) {
                SAY("DCR_SEQ should not be same between different site!\n");
                return -1;
            }
            if (p->seqno == q->seqno) {
                SAY("KLT_SEQ should not be same between different site!\n");
                return -1;
            }
            if (p->port == q->port && same(p->host, q->host)) {
                SAY("both DCR_EP_PORT and DCR_EP_HOST of EP:[%s] and EP:[%s] are same.\n", p->name,
                    q->name);
                return -1;
            }
        }
    }
    return 0;
}

// Checks a "DB" group against the group it runs on and against other "DB" groups. It also changes
// the record: it orders ep_arr by sequence number and fills in missing netmasks. It must run after
// dcr_grp_validate's count check, because n_ep then is at most 8 and seqno stays inside used and
// ep_arr.
int32_t
dcr_db_grp_validate(dcr_cfg_rec* rec, dcr_grp_obj* grp)
{
    if (!eps_match(grp)) {
        return -1;
    }
    // The "CSS" group is the reference when there is one, otherwise the "ASM" group. Having
    // neither is an error.
    dcr_grp_obj* ref = dcr_grp_find_by_type_low(rec, 2);
    const char* ref_kind = "CSS";
    if (ref == nullptr) {
        ref = dcr_grp_find_by_type_low(rec, 3);
        ref_kind = "ASM";
    }
    if (ref == nullptr) {
        SAY("grp ASM is not configured.\n");
        return -1;
    }
    if (ref->n_ep < grp->n_ep) {
        SAY("EP count in grp:[%s] exceed count in %s: [%s]\n", grp->name, ref_kind, ref->name);
        return -1;
    }
    // Set when the reference group's endpoints at places 0 and 1 name the same host. It stands in
    // for a host comparison when a "DB" endpoint has no host of its own.
    bool one_host = false;
    if (ref->n_ep >= 2) {
        dcr_ep_obj* e0 = dcr_cfg_find_by_dcr_seqno(ref, 0);
        dcr_ep_obj* e1 = dcr_cfg_find_by_dcr_seqno(ref, 1);
        one_host = e0 != nullptr && e1 != nullptr && same(e0->host, e1->host);
    }
    bool used[16] = {};
    for (dcr_ep_obj* p = grp->eps.first; p != nullptr; p = p->next) {
        const char* n = p->name;
        bool host = p->host[0] != '\0', vip = p->vip[0] != '\0';
        if (p->seqno >= grp->n_ep) {
            SAY("EP_SEQNO:[%d] should be smaller than n_ep:[%d] in grp:[%s]\n", p->seqno, grp->n_ep,
                grp->name);
            return -1;
        }
        if (used[p->seqno]) {
            SAY("EP:[%s] has duplicate EP_SEQNO[%d] in grp[%s]\n", n, p->seqno, grp->name);
            return -1;
        }
        if (!dcr_port_is_valid(p->port)) {
            SAY("EP:[%s] DCR_EP_PORT:[%d] is invalid.\n", n, p->port);
            return -1;
        }
        // Host and virtual address come together: this test and the next refuse one without the
        // other, and leaving out both is accepted.
        if (host && !vip) {
            SAY("EP:[%s] DCR_EP_HOST:[%s] configured but DCR_VIP not configured.\n", n, p->host);
            return -1;
        }
        if (!host && vip) {
            SAY("EP:[%s] DCR_VIP:[%s] configured but DCR_EP_HOST not configured.\n", n, p->vip);
            return -1;
        }
        if (host && same(p->host, p->vip)) {
            SAY("EP:[%s] DCR_EP_HOST:[%s] and DCR_VIP are same.\n", n, p->host);
            return -1;
        }
        if (vip && !ip_validate(p->vip)) {
            SAY("EP:[%s] DCR_VIP:[%s] is invalid.\n", n, p->vip);
            return -1;
        }
        // Because a host demands a virtual address, a group of one endpoint ends up with neither.
        if (grp->n_ep == 1 && vip) {
            SAY("One node KLT don't support configure DCR_VIP:[%s].\n", p->vip);
            return -1;
        }
        if (host && !ip_validate(p->host)) {
            SAY("EP:[%s] DCR_EP_HOST:[%s] is invalid.\n", n, p->host);
            return -1;
        }
        if (p->netmask[0] != '\0' && !vip) {
            SAY("EP:[%s] DCR_VIP_NETMASK:[%s] configured but DCR_VIP not configured.\n", n,
                p->netmask);
            return -1;
        }
        if (p->netmask[0] != '\0' && !ip_validate(p->netmask)) {
            SAY("EP:[%s] DCR_VIP_NETMASK:[%s] is invalid.\n", n, p->netmask);
            return -1;
        }
        // Replaces the list order written by dcr_grp_validate. If the endpoint at place 0 has
        // seqno 1 and the one at place 1 has seqno 0, ep_arr becomes 1, 0.
        grp->ep_arr[p->seqno] = (uint8_t)p->pos;
        used[p->seqno] = true;
        for (dcr_ep_obj* q = p->next; q != nullptr; q = q->next) {
            // Tells whether equal ports would clash: either both name the same host, or p names
            // none and the reference group sits on one machine.
            bool host_rule = (host && same(p->host, q->host)) || (!host && one_host);
            if (p->port == q->port && host_rule) {
                SAY("DCR_EP_PORT of EP:[%s] and EP:[%s] are same.\n", n, q->name);
                return -1;
            }
            // A check port of 0 means none was set, so two such endpoints do not clash here.
            if (p->check_port != 0 && p->check_port == q->check_port && host_rule) {
                SAY("DCR_CHECK_PORT of EP:[%s] and EP:[%s] are same.\n", n, q->name);
                return -1;
            }
            bool qvip = q->vip[0] != '\0';
            if (vip != qvip) {
                SAY("If one EP configure DCR_VIP, all EP must configure DCR_VIP.\n");
                return -1;
            }
            if (vip && same(p->vip, q->vip)) {
                SAY("DCR_VIP of EP:[%s] and EP:[%s] are same.\n", n, q->name);
                return -1;
            }
            if (qvip && same(q->vip, p->host)) {
                SAY("EP:[%s] DCR_EP_HOST:[%s] and DCR_VIP[%s] are same.\n", n, p->host, q->vip);
                return -1;
            }
            // Comparing the others with the first endpoint is enough, since equality with the
            // first makes all netmasks equal. This pass also writes the default netmask into the
            // record, before the outer loop reaches the later endpoints.
            if (p == grp->eps.first && vip) {
                if (p->netmask[0] == '\0') {
                    strcpy(p->netmask, "255.255.255.0");
                }
                if (q->netmask[0] == '\0') {
                    strcpy(q->netmask, "255.255.255.0");
                }
                if (!same(p->netmask, q->netmask)) {
                    SAY("EP:[%s] DCR_EP_VIP_NETMASK:[%s] and EP:[%s] DCR_EP_VIP_NETMASK[%s] must be "
                        "same.\n",
                        n, p->netmask, q->name, q->netmask);
                    return -1;
                }
                // q has not had its own turn in the outer loop yet, so its address is checked here
                // before its parts are compared.
                if (!ip_validate(q->vip)) {
                    SAY("EP:[%s] DCR_VIP:[%s] is invalid.\n", q->name, q->vip);
                    return -1;
                }
                if (!dcr_cfg_check_ip_netseg(p->vip, q->vip, q->netmask)) {
                    SAY("EP:[%s]'s EP_VIP[%s] and EP:[%s]'s EP_VIP[%s] must be in same "
                        "netsegment.\n",
                        n, p->vip, q->name, q->vip);
                    return -1;
                }
            }
        }
    }
    // Names were compared within one group when they were stored; this loop compares them across
    // "DB" groups, along with the ports of endpoints on a shared host.
    for (dcr_grp_obj* o = rec->first; o != nullptr; o = o->next) {
        if (o == grp || o->grp_type != 4) {
            continue;
        }
        for (dcr_ep_obj* p = grp->eps.first; p != nullptr; p = p->next) {
            for (dcr_ep_obj* q = o->eps.first; q != nullptr; q = q->next) {
                if (same(p->name, q->name)) {
                    SAY("Duplicate ep_name[%s] in grp[%s] && grp[%s]\n", p->name, grp->name,
                        o->name);
                    return -1;
                }
                if (same(p->host, q->host) || one_host) {
                    if (p->port == q->port) {
                        SAY("Duplicate lsnr_port[%d] in grp[%s] && grp[%s]\n", p->port, grp->name,
                            o->name);
                        return -1;
                    }
                    if (p->check_port == q->check_port) {
                        SAY("Duplicate check_port[%d] in grp[%s] && grp[%s]\n", p->check_port,
                            grp->name, o->name);
                        return -1;
                    }
                }
            }
        }
    }
    return 0;
}

// Checks the rules common to all groups, then hands over by type. A negative result means failure.
// A type other than 2, 3 or 4 passes once the common rules hold.
int32_t
dcr_grp_validate(dcr_cfg_rec* rec, dcr_grp_obj* grp, uint32_t disk_ver)
{
    const char* type = dcr_get_type_str_by_id(grp->grp_type);
    size_t nl = strlen(grp->name);
    if (nl == 0 || nl > DCR_CFG_NAME_MAX) {
        SAY("DCR_GRP_NAME length invalid(type: %s), must between (0, %d]\n", type,
            DCR_CFG_NAME_MAX);
        return -1;
    }
    if (grp->check_cnt < kMinDskchk || grp->check_cnt > kMaxDskchk) {
        SAY("DCR_GRP_DSKCHK_CNT invalid(type: %s), must between [5, 600]\n", type);
        return -1;
    }
    if (grp->n_ep == 0 || grp->n_ep > kMaxEps) {
        SAY("Check grp:[%s] failed, DCR_GRP_N_EP=%d\n", grp->name, grp->n_ep);
        return kErrTooManyEp;
    }
    uint32_t i = 0;
    for (dcr_ep_obj* e = grp->eps.first; e != nullptr; e = e->next, i++) {
        size_t el = strlen(e->name);
        if (el == 0 || el > DCR_CFG_NAME_MAX) {
            SAY("DCR_EP_NAME length invalid(group: %s, type: %s), must between (0, %d]\n",
                grp->name, type, DCR_CFG_NAME_MAX);
            return -1;
        }
        // The linked endpoints have not yet been matched against n_ep, so the bound protects the
        // 16 entries of ep_arr.
        if (i < 16) {
            grp->ep_arr[i] = (uint8_t)e->pos;
        }
    }
    switch (grp->grp_type) {
    case 2:
        return dcr_css_grp_validate(grp);
    case 3:
        return dcr_asm_grp_validate(rec, grp, disk_ver);
    case 4:
        return dcr_db_grp_validate(rec, grp);
    default:
        return 0;
    }
}

// Returns 1 for a good record and 0 for a bad one, the reverse of the group checks, where 0 is
// success. A record without groups is refused without a message. *ep_flag is cleared first and
// becomes 1 only when a group's endpoint count is out of range.
int32_t
dcr_cfg_sys_validate_low(dcr_cfg_rec* rec, int32_t ignored, uint32_t disk_ver, int32_t* ep_flag)
{
    (void)ignored;
    if (ep_flag != nullptr) {
        *ep_flag = 0;
    }
    if (rec->n_grp == 0) {
        return 0;
    }
    if (strlen(rec->disk_path) < 2 || (disk_ver > 0x3000 && !path_ok(rec->disk_path))) {
        SAY("DCR_VTD_PATH [%s] is invalid\n", rec->disk_path);
        return 0;
    }
    if (rec->oguid == 0) {
        SAY("DCR_OGUID [%d] is invalid\n", (int)rec->oguid);
        return 0;
    }
    if (rec->mode != 0 && rec->mode != 1) {
        SAY("DCR_MODE [%d] is invalid\n", rec->mode);
        return 0;
    }
    // Compares the declared number of groups with the number linked into the list, so a missing or
    // extra group section is caught.
    if (rec->n_grp != rec->n_grp_made) {
        SAY("DCR_N_GRP is invalid!\n");
        return 0;
    }
    dcr_grp_obj* css = dcr_grp_find_by_type_low(rec, 2);
    dcr_grp_obj* asmg = dcr_grp_find_by_type_low(rec, 3);
    dcr_grp_obj* db = dcr_grp_find_by_type_low(rec, 4);
    if (css != nullptr && asmg != nullptr && css->n_ep != asmg->n_ep) {
        SAY("GRP num is not same between asm && css\n");
        return 0;
    }
    // With a "CSS" group the counts must be equal. dcr_db_grp_validate merely requires that the
    // reference group is not smaller, which is what decides when there is just an "ASM" group.
    if (css != nullptr && db != nullptr && css->n_ep != db->n_ep) {
        SAY("GRP num is not same between db && css\n");
        return 0;
    }
    int seen[5] = {};
    for (dcr_grp_obj* g = rec->first; g != nullptr; g = g->next) {
        // The range test guards the index into seen. The first group of a type leaves the counter
        // at 1, and the second one is refused.
        if (g->grp_type >= 2 && g->grp_type <= 4 && seen[g->grp_type]++ > 0) {
            SAY("Only one %s grp can be configured\n", g->grp_type == 2   ? "CSS"
                                                       : g->grp_type == 3 ? "ASM"
                                                                          : "db");
            return 0;
        }
        int32_t rc = dcr_grp_validate(rec, g, disk_ver);
        if (rc < 0) {
            if (ep_flag != nullptr) {
                *ep_flag = rc == kErrTooManyEp ? 1 : 0;
            }
            return 0;
        }
    }
    return 1;
}

int32_t
dcr_cfg_sys_validate(int32_t ignored, uint32_t disk_ver, int32_t* ep_flag)
{
    return dcr_cfg_sys_validate_low(&dcr_cfg_sys, ignored, disk_ver, ep_flag);
}

}  // extern "C"
