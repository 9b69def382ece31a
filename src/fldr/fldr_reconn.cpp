// The reconnection decisions of a direct load: whether a lost connection may be
// taken up again and the sent nodes resent, whether send threads keep what they
// sent since the last commit, and the resending of the kept nodes ahead of
// everything queued after them.
#include <string.h>

#include "fldr_send.h"
#include "xq/utl.h"

namespace {

// The codes by which the call interface and the server report a lost connection.
constexpr int32_t kLossCodes[] = {-70066, -70065, -70028, -70025, -70019, -65069, -65031,
                                  -10052, -9418,  -7182,  -6506,  -6407,  -6020,  -6010,
                                  -3840,  -3833,  -656,   -654,   -653,   -519,   -518};

bool
is_loss(int32_t code)
{
    for (int32_t c : kLossCodes) {
        if (c == code) {
            return true;
        }
    }
    return false;
}

// Huge tables and COMMIT_OPTION 1 commit on the server as they go: what was sent
// cannot be sent again.
bool
may_resend(const fldr_inst* inst)
{
    return inst->table.huge_type <= 0 && inst->huge_sub_flag == 0 && inst->opts.commit_option != 1;
}

void
push_first(fldr_node_list* l, fldr_send_node* n)
{
    n->prev = nullptr;
    n->next = l->first;
    if (l->first != nullptr) {
        l->first->prev = n;
    } else {
        l->last = n;
    }
    l->first = n;
    l->count++;
}

fldr_send_node*
take_last(fldr_node_list* l)
{
    fldr_send_node* n = l->last;
    if (n == nullptr) {
        return nullptr;
    }
    l->last = n->prev;
    if (l->last != nullptr) {
        l->last->next = nullptr;
    } else {
        l->first = nullptr;
    }
    n->prev = n->next = nullptr;
    l->count--;
    return n;
}

constexpr int32_t kLoginFailed = -65031;
constexpr int32_t kSwitched = -70065;  // the connection now runs on another server
constexpr int32_t kMoved = -710;
constexpr int32_t kSwitchDistributed = -65055;
constexpr int32_t kSwitchHuge = -65060;
constexpr int32_t kSwitchTries = 16;
constexpr int32_t kTabInfoRefused = -65038;
constexpr int16_t kStandby = 2;

bool
vexa_ok(int32_t rc)
{
    return static_cast<uint16_t>(rc) < 2;
}

void*
num(int64_t v)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

// Reads the distribution information again and gives the endpoint the host and
// port now at its position; the instance goes on routing by its own record. 0, or
// -1 when the information could not be read (printed and recorded) or no longer
// names the node there.
int32_t
find_node_again(fldr_inst* inst, fldr_send_ep* ep)
{
    const int32_t pos = fldr_mpp_site_index(inst->mpp_info, ep->site_no);
    if (pos < 0) {
        return -1;
    }
    xqenv* env = fldr_get_env();
    if (ep->own_site == nullptr) {
        ep->own_site = static_cast<fldr_mpp_site*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fldr_mpp_site), __FILE__, __LINE__));
        if (ep->own_site == nullptr) {
            fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
            return -1;
        }
        memset(ep->own_site, 0, sizeof(*ep->own_site));
    }
    os_mutex2_enter(&inst->mpp_mutex);
    fldr_mpp_info* fresh = nullptr;
    int32_t rc = fldr_read_tab_mpp_info(inst, &fresh);
    // The node must stand where it stood: at another position it is another
    // node's entry, and the kept rows belong to this one.
    if (rc == 0 && (fresh == nullptr || pos >= fresh->n_sites ||
                    static_cast<uint16_t>(fresh->sites[pos].site_no) != ep->site_no)) {
        fldr_inst_add_diag(inst, kTabInfoRefused, nullptr);
        fldr_print_err(inst, kTabInfoRefused, nullptr, 0);
        rc = -1;
    }
    if (rc == 0) {
        const fldr_mpp_site& at = fresh->sites[pos];
        fldr_mpp_site* own = ep->own_site;
        own->site_no = at.site_no;
        memcpy(own->addr, at.addr, sizeof(own->addr));
        own->port = at.port;
        ep->site = own;
    }
    fldr_mpp_info_free(inst, fresh);
    os_mutex2_exit(&inst->mpp_mutex);
    return rc == 0 ? 0 : -1;
}

}  // namespace

extern "C" {

// Logs the endpoint's own connection in again at its node: 0, or -65031 printed
// and recorded with the server's text.
int32_t
fldr_send_reconn(fldr_send_ep* ep)
{
    fldr_inst* inst = ep->sys->inst;
    fldr_opts* o = &inst->opts;
    vhcon con = ep->con;
    vexa_get_con_attr(con, VSQL_ATTR_LOCAL_CODE, &o->local_code, 4, nullptr);
    vexa_get_con_attr(con, VSQL_ATTR_LANG_ID, &inst->lang_id, 4, nullptr);
    vexa_set_con_attr(con, VSQL_ATTR_AUTOCOMMIT, num(0), 0);
    vexa_set_con_attr(con, VSQL_ATTR_RWSEPARATE, num(0), 0);
    const fldr_mpp_site* site = ep->site;
    const char* host = site != nullptr ? site->addr : o->server;
    const int32_t port = site != nullptr ? site->port : o->port;
    // The logout releases the connection's statements.
    ep->stmt = nullptr;
    int32_t rc;
    if (o->login_options != nullptr) {
        utl_uid_ext ext = *static_cast<const utl_uid_ext*>(o->login_options);
        ext.mpp_type = 1;
        vexa_logout(con);
        vexa_set_con_attr(con, VSQL_ATTR_LOGIN_PORT, num(port), 0);
        rc = vexa_login2(con, host, o->user, o->password, &ext);
    } else {
        vexa_set_con_attr(con, VSQL_ATTR_SSL_PATH, o->ssl_path,
                          static_cast<int32_t>(strlen(o->ssl_path)));
        vexa_set_con_attr(con, VSQL_ATTR_SSL_PWD, o->ssl_pwd,
                          static_cast<int32_t>(strlen(o->ssl_pwd)));
        vexa_set_con_attr(con, VSQL_ATTR_MPP_LOGIN, num(1), 0);
        vexa_logout(con);
        vexa_set_con_attr(con, VSQL_ATTR_LOGIN_PORT, num(port), 0);
        rc = vexa_login(con, host, o->user, o->password);
    }
    if (!vexa_ok(rc)) {
        char text[1025] = {};
        int32_t native = 0;
        int16_t len = 0;
        if (!vexa_ok(
                vexa_get_diag_rec(VSQL_HANDLE_DBC, con, 1, &native, text, sizeof(text), &len))) {
            text[0] = '\0';
        }
        fldr_print_err(inst, kLoginFailed, text[0] != '\0' ? text : nullptr, 0);
        fldr_inst_add_diag(inst, kLoginFailed, text[0] != '\0' ? text : nullptr);
        return kLoginFailed;
    }
    ep->server_mode = -1;
    vexa_get_con_attr(con, VSQL_ATTR_SERVER_MODE, &ep->server_mode, 2, nullptr);
    return fldr_send_conn_init_alloc_stmt(ep);
}

// Reconnects the endpoint at its node: the instance's own session when the
// endpoint shares it (that session goes to the server the user named), else the
// endpoint's connection at the address the distribution information gives the
// node now: a node that came back elsewhere is found there.
int32_t
fldr_send_reconn_to_primary(fldr_send_ep* ep)
{
    fldr_inst* inst = ep->sys->inst;
    if (ep->shared == 0 && inst->mpp_info != nullptr && find_node_again(inst, ep) != 0) {
        return -1;
    }
    if (ep->shared != 0) {
        const int32_t rc = fldr_reconn(inst);
        if (!vexa_ok(rc)) {
            return kLoginFailed;
        }
        ep->con = inst->hcon;
        ep->server_mode = inst->server_mode;
        vexa_get_con_attr(ep->con, VSQL_ATTR_SERVER_MODE, &ep->server_mode, 2, nullptr);
        ep->stmt = nullptr;
        return fldr_send_conn_init_alloc_stmt(ep);
    }
    return fldr_send_reconn(ep);
}

int32_t
fldr_send_thread_retry(fldr_inst* inst, fldr_send_ep* ep)
{
    ep->status = -3;
    int32_t rc = -1;
    const int32_t attempts = inst->opts.reconn;
    for (int32_t done = 0; rc != 0 && done < attempts; done++) {
        fldr_print_reconn(inst, attempts - done);
        os_thread_sleep(
            static_cast<uint32_t>(inst->opts.reconn_time > 0 ? inst->opts.reconn_time : 0) * 1000u);
        rc = fldr_send_reconn_to_primary(ep);
    }
    if (rc == 0 && ep->server_mode == kStandby) {
        // A standby answered: the primary is asked for once more.
        rc = fldr_send_reconn_to_primary(ep);
    }
    if (rc != 0) {
        ep->status = 0;
        fldr_inst_stop(inst);
        return rc;
    }
    fldr_inst_enter(inst);
    inst->reconn_flag = 0;
    fldr_inst_exit(inst);
    // The new session has no table set-ups: they go again on first use.
    fldr_setid_lru_free(ep);
    ep->table_set_done = 0;
    return 0;
}

int32_t
fldr_conn_is_lost(int32_t native_code)
{
    return is_loss(native_code) ? 1 : 0;
}

int32_t
fldr_need_reconn(fldr_inst* inst, int32_t native_code)
{
    if (inst == nullptr || inst->opts.reconn <= 0 || !is_loss(native_code)) {
        return 0;
    }
    fldr_inst_enter(inst);
    inst->reconn_flag = 1;
    fldr_inst_exit(inst);
    if (may_resend(inst)) {
        return 1;
    }
    // The load run may repeat the whole load; this one ends here.
    fldr_inst_stop(inst);
    return 0;
}

int32_t
fldr_need_keep_send_node(fldr_inst* inst)
{
    return inst->server_mode != 0 || (inst->opts.reconn > 0 && inst->opts.commit_option == 0) ? 1
                                                                                              : 0;
}

void
fldr_resend_keep_node_list(fldr_send_ep* ep, fldr_node_list* keep)
{
    auto* queues = static_cast<fldr_node_list*>(ep->queues);
    if (keep == nullptr) {
        return;
    }
    if (queues == nullptr || ep->n_lists == 0) {
        fldr_keep_node_free_all(ep->sys, keep);
        return;
    }
    // Newest first to the oldest end: the kept nodes stand at the front of their
    // queues in the order they were first sent.
    while (fldr_send_node* n = take_last(keep)) {
        fldr_node_list* q = &queues[n->thread_no < ep->n_lists ? n->thread_no : 0];
        os_mutex2_enter(&q->mutex);
        push_first(q, n);
        os_mutex2_exit(&q->mutex);
    }
    os_event2_set(&ep->event);
}

int32_t
fldr_process_svr_switch_reconn(fldr_inst* inst, fldr_send_ep* ep)
{
    if (ep->shared != 0) {
        fldr_disconnect(inst);
        if (fldr_connect(inst, inst->opts.server, inst->opts.user, inst->opts.password) == 0) {
            int16_t mode = -1;
            vexa_get_con_attr(inst->hcon, VSQL_ATTR_SERVER_MODE, &mode, 2, nullptr);
            if (mode == 1) {
                ep->con = inst->hcon;
                ep->server_mode = mode;
                ep->stmt = nullptr;
                return fldr_send_conn_init_alloc_stmt(ep) == 0 ? 0 : -1;
            }
        }
    }
    fldr_inst_stop(inst);
    return -1;
}

int32_t
fldr_need_svr_switch(fldr_inst* inst, fldr_send_ep* ep, int32_t code)
{
    if (code != kSwitched && code != kMoved) {
        return 0;
    }
    if (!may_resend(inst)) {
        fldr_inst_enter(inst);
        inst->reconn_flag = 1;
        fldr_inst_exit(inst);
        fldr_inst_stop(inst);
        return 0;
    }
    if (code == kSwitched) {
        // The call interface moved only the instance's own connection.
        return ep->shared != 0 ? 1 : 0;
    }
    return fldr_process_svr_switch_reconn(inst, ep) == 0 ? 1 : 0;
}

int32_t
fldr_process_svr_switch_low(fldr_inst* inst, uint16_t site_no)
{
    if (inst->mpp_info != nullptr && inst->mpp_info->n_sites > 0) {
        fldr_inst_add_diag(inst, kSwitchDistributed, nullptr);
        fldr_print_err(inst, kSwitchDistributed, nullptr, 0);
        return -1;
    }
    if (inst->table.huge_type == 1 || inst->huge_sub_flag != 0) {
        fldr_inst_add_diag(inst, kSwitchHuge, nullptr);
        fldr_print_err(inst, kSwitchHuge, nullptr, 0);
        return -1;
    }
    if (site_no < FLDR_SEND_EP_MAX && inst->send_sys.eps[site_no].sys != nullptr) {
        fldr_send_ep* ep = &inst->send_sys.eps[site_no];
        // The new server has none of the old session's table set-ups.
        fldr_setid_lru_free(ep);
        ep->table_set_done = 0;
    }
    int32_t switches = inst->opts.reconn;
    int32_t native = 0;
    char text[257] = {};
    // Each wait is bounded, so a server that keeps answering so cannot hold the
    // send thread for ever.
    const int32_t bound = kSwitchTries + (switches > 0 ? switches : 0);
    for (int32_t tries = 0; tries < bound; tries++) {
        const int32_t rc =
            fldr_read_tab_info(inst, inst->hcon, &inst->table, &native, text, sizeof(text));
        if (rc == 0) {
            if (switches != inst->opts.reconn) {
                // The session lost on the way is back: the load goes on and is
                // not to be repeated for it.
                fldr_inst_enter(inst);
                inst->reconn_flag = 0;
                fldr_inst_exit(inst);
            }
            return 0;
        }
        if (rc != kTabInfoRefused) {
            return -1;  // said by the reading itself
        }
        if (native == kSwitched) {
            // The call interface moved the session once more: the next read is
            // on the new server, and this one is no failure to report.
            continue;
        }
        if (native == -6507 || native == -510) {
            os_thread_sleep(2000);
            continue;
        }
        if (switches > 0 && fldr_need_reconn(inst, native) != 0) {
            // A reconnection that fails leaves a lost session: the next read
            // fails with it and counts the next attempt.
            switches--;
            fldr_reconn(inst);
            continue;
        }
        break;
    }
    const int32_t code = native != 0 ? native : kTabInfoRefused;
    fldr_inst_add_diag(inst, code, text[0] != '\0' ? text : nullptr);
    fldr_print_err(inst, code, text[0] != '\0' ? text : nullptr, 0);
    return -1;
}

int32_t
fldr_process_svr_switch(fldr_inst* inst, fldr_send_ep* ep)
{
    if (fldr_process_svr_switch_low(inst, ep->site_no) != 0) {
        fldr_inst_stop(inst);
        return -1;
    }
    ep->status = -3;
    if (inst->opts.sub_mode != 4 &&
        fldr_get_index_info_low(inst, inst->hcon, &inst->index_info) != 0) {
        return -1;
    }
    return 0;
}

}  // extern "C"
