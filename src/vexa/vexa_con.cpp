// Contents of the connection record: settings from the library, a service and the
// attributes; message-buffer lists; the communication ports of the server blocks;
// and the names a login sends.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <type_traits>

#include "vexa_con_int.h"
#include "vexa_handle.h"
#include "vexa_mdl.h"
#include "vexa_pub_int.h"
#include "vexa_init.h"
#include "vexa_rw_int.h"
#include "xq/utl.h"
#include "vexa_msg_codes.h"

#define M global_vexa_module

namespace {

void
copy_text(char* dst, size_t cap, const char* src)
{
    xq_strncpy(dst, src, cap - 1);
}

void
free_own_settings(vhcon_t* con)
{
    if (!con->reconnect_errors_borrowed) {
        di_free(&vexa_mem_mgmt, con->reconnect_errors);
    }
    con->reconnect_errors = nullptr;
    con->n_reconnect_errors = 0;
    con->reconnect_errors_borrowed = 1;
    if (!con->server_option_borrowed) {
        di_free(&vexa_mem_mgmt, con->server_option);
    }
    con->server_option = nullptr;
    con->server_option_borrowed = 1;
}

}  // namespace

// ---------------------------------------------------------------- settings

extern "C" void
vexa_init_svc_conf(vhcon_t* con)
{
    con->time_zone = M.tz;
    con->connect_timeout = M.connect_timeout;
    con->login_encrypt = M.login_encrypt;
    con->user_encrypt = M.user_encrypt;
    con->login_mode = M.login_mode;
    con->ep_selection = static_cast<int32_t>(M.ep_selection);
    con->auto_reconnect = static_cast<int32_t>(M.auto_reconnect);
    con->switch_times = static_cast<uint64_t>(M.switch_time);
    con->switch_interval = static_cast<uint64_t>(M.switch_intv);
    con->dec2doub = M.dec2doub;
    con->chr_chk = M.chr_chk;
    con->chr_trunc = M.chr_trunc;
    con->login_klt_ctrl = M.login_klt_ctrl;
    con->fnum2char_mode = M.fnum2char_mode;
    con->tcp_ack_timeout = static_cast<int32_t>(M.tcp_ack_timeout);
    con->vchr_mxsz_desc = M.vchr_mxsz_desc;
    con->c2p_rebuild_mode = M.c2p_rebuild_mode;
    con->msg_chk = M.msg_chk;
    con->prepare_opt = M.prepare_opt;
    con->ukey_login = M.ukey_login;
    con->rw_separate = M.rw_sep;
    con->rw_percent = M.rw_sep_percent;
    con->enable_udp = M.enable_udp;
    con->protocol_type = M.inet_type;
    con->udp_trace_mode = M.udp_trace_mode;
    copy_text(con->login_cert, sizeof(con->login_cert), M.login_cert);
    copy_text(con->shake_crypto, sizeof(con->shake_crypto), M.shake_crypto);
    con->tls = M.tls;
    con->compress_msg = M.compress_msg;
    // Borrowed from the library until a service gives the connection its own.
    con->reconnect_errors = M.reconnect_errors;
    con->n_reconnect_errors = M.n_reconnect_errors;
    con->reconnect_errors_borrowed = 1;
    con->server_option = M.server_option;
    con->server_option_borrowed = 1;
    con->zid_adapt = nullptr;
}

extern "C" int32_t
vexa_set_svc_conf(vhcon_t* con, const conf_svc_node* node)
{
    if (node == nullptr || node->conf == nullptr) {
        return VEXA_W_SUCCESS;
    }
    const conf_svc_conf* c = node->conf;
    if (c->time_zone != CONF_TZ_UNSET) {
        con->time_zone = c->time_zone;
    }
    if (c->language != CONF_LANG_UNSET) {
        con->lang_id = con->lang_id2 = c->language;
    }
    if (c->char_code != CONF_LANG_UNSET) {
        con->local_code = c->char_code;
    }
    void* zid = vexa_mdl_get_zid_adapt(con);
    if (zid != nullptr) {
        con->zid_adapt = zid;
    }
    if (c->compress_msg != CONF_FLAG_UNSET) {
        con->compress_msg = c->compress_msg;
        if (con->svr[0] != nullptr) {
            uint8_t choice = c->compress_msg == 1 ? 2 : 0;
            con->svr[0]->key.cpr_type = M.msgcpr_fun_id == 255 ? 0 : choice;
        }
    }
    auto flag = [](uint8_t v, uint8_t* dst) {
        if (v != CONF_FLAG_UNSET) {
            *dst = v;
        }
    };
    flag(c->login_encrypt, &con->login_encrypt);
    flag(c->user_encrypt, &con->user_encrypt);
    flag(c->chr_chk, &con->chr_chk);
    flag(c->dec2doub, &con->dec2doub);
    flag(c->rw_separate, &con->rw_separate);
    flag(c->login_klt_ctrl, &con->login_klt_ctrl);
    flag(c->prepare_opt, &con->prepare_opt);
    flag(c->msg_validate, &con->msg_chk);
    flag(c->ukey_login, &con->ukey_login);
    flag(c->tls, &con->tls);
    if (c->login_mode != CONF_U16_UNSET) {
        con->login_mode = c->login_mode;
    }
    auto u32 = [](uint32_t v, auto* dst) {
        if (v != CONF_U32_UNSET) {
            *dst = static_cast<std::remove_reference_t<decltype(*dst)>>(v);
        }
    };
    u32(c->ep_selection, &con->ep_selection);
    u32(c->auto_reconnect, &con->auto_reconnect);
    u32(c->rw_percent, &con->rw_percent);
    u32(c->inet_type, &con->protocol_type);
    u32(c->enable_udp, &con->enable_udp);
    u32(c->udp_trace_mode, &con->udp_trace_mode);
    u32(c->connect_timeout, &con->connect_timeout);
    u32(c->tcp_ack_timeout, &con->tcp_ack_timeout);
    u32(c->vchr_mxsz_desc, &con->vchr_mxsz_desc);
    if (c->switch_time != CONF_I64_UNSET) {
        con->switch_times = static_cast<uint64_t>(c->switch_time);
    }
    if (c->switch_intv != CONF_I64_UNSET) {
        con->switch_interval = static_cast<uint64_t>(c->switch_intv);
    }
    if (c->c2p_rebuild_mode != CONF_I32_UNSET) {
        con->c2p_rebuild_mode = c->c2p_rebuild_mode;
    }
    if (c->login_cert[0] != '\0') {
        copy_text(con->login_cert, sizeof(con->login_cert), c->login_cert);
    }
    if (c->shake_crypto[0] != '\0') {
        copy_text(con->shake_crypto, sizeof(con->shake_crypto), c->shake_crypto);
    }
    if (c->reconnect_errors != nullptr && c->n_reconnect_errors != 0) {
        size_t bytes = sizeof(int32_t) * c->n_reconnect_errors;
        auto* own = static_cast<int32_t*>(di_malloc(&vexa_mem_mgmt, bytes, __FILE__, __LINE__));
        if (own == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        memcpy(own, c->reconnect_errors, bytes);
        if (!con->reconnect_errors_borrowed) {
            di_free(&vexa_mem_mgmt, con->reconnect_errors);
        }
        con->reconnect_errors = own;
        con->n_reconnect_errors = c->n_reconnect_errors;
        con->reconnect_errors_borrowed = 0;
    }
    if (c->server_option != nullptr) {
        size_t n = strlen(c->server_option) + 1;
        auto* own = static_cast<char*>(di_malloc(&vexa_mem_mgmt, n, __FILE__, __LINE__));
        if (own == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        memcpy(own, c->server_option, n);
        if (!con->server_option_borrowed) {
            di_free(&vexa_mem_mgmt, con->server_option);
        }
        con->server_option = own;
        con->server_option_borrowed = 0;
    }
    return VEXA_W_SUCCESS;
}

extern "C" void
vexa_reset_svc_conf(vhcon_t* con)
{
    vexa_init_con_cnvt_info(con);
    if (con->svr[0] != nullptr) {
        con->svr[0]->key.port = 5236;
    }
    free_own_settings(con);
    vexa_init_svc_conf(con);
}

extern "C" void
vexa_init_svr_ini(vhcon_t* con)
{
    con->compatible_mode = 0;
    con->svr_ini[0] = 1;
    con->svr_ini[1] = 0;
    con->svr_ini[2] = 0;
}

extern "C" void
vexa_init_con_cnvt_info(vhcon_t* con)
{
    vhenv_t* env = con->env;
    con->local_code = env != nullptr ? env->local_code : M.local_coding;
    con->lang_id = env != nullptr ? env->lang_id : M.langid;
    con->lang_id2 = con->lang_id;
}

// ---------------------------------------------------------------- record

extern "C" void
vexa_init_msg_reg_low(uint64_t* reg)
{
    memset(reg, 0, 8 * sizeof(uint64_t));
}

extern "C" void
vexa_reset_con(vhcon_t* con)
{
    vexa_diag_clear(&con->diag);
    con->login = 0;
    con->login_gen = 0;
    con->port_alive = 0;
    __atomic_store_n(&con->cur_side, -1, __ATOMIC_RELEASE);
    con->switching = 0;
    con->os_auth = 0;
    con->standby_sess = 0;
    con->pin_primary = 0;
    con->cur_percent = 25;
    con->svr_trx = 0;
    con->autocommit = 1;
    con->no_open_trx = 1;
    con->xa_flag = 0;
    con->use_stmt_pool = 1;
    con->cursor_rollback = 2;
    vexa_init_con_cnvt_info(con);
    free_own_settings(con);
    vexa_init_svc_conf(con);
    vexa_init_svr_ini(con);
    con->query_timeout = 0;
    con->max_rows = INT64_MAX;
    con->svr_suffix[0] = '\0';
    vexa_child_lst* lists[] = {&con->stmts, &con->stmt_pool, &con->descs, &con->objdescs,
                               &con->objs,  &con->lobs,      &con->bfiles};
    for (vexa_child_lst* l : lists) {
        l->count = 0;
        l->first = l->last = nullptr;
    }
}

// ---------------------------------------------------------------- batch information

extern "C" void
vexa_init_batch_info(vexa_batch_info* info)
{
    info->count = 0;
    info->size = 0;
    info->rows = nullptr;
}

extern "C" void
vexa_reset_batch_info(vexa_batch_info* info)
{
    di_free(&vexa_mem_mgmt, info->rows);
    vexa_init_batch_info(info);
}

extern "C" void
vexa_reset_batch_row_cnt(vexa_batch_info* info)
{
    info->count = 0;
}

extern "C" int32_t
vexa_inc_batch_row_cnt(vexa_batch_info* info, void* row)
{
    // The caller sizes the array; a full one is refused rather than overrun.
    if (info->rows == nullptr || info->count >= info->size) {
        return 0;
    }
    info->rows[info->count++] = row;
    return 1;
}

// ---------------------------------------------------------------- message buffers

namespace {

void
buf_unlink(vexa_msgbuf_lst* l, msgbuf* b)
{
    if (b->prev != nullptr) {
        b->prev->next = b->next;
    } else {
        l->first = b->next;
    }
    if (b->next != nullptr) {
        b->next->prev = b->prev;
    } else {
        l->last = b->prev;
    }
    b->prev = b->next = nullptr;
    l->count--;
}

void
buf_push_head(vexa_msgbuf_lst* l, msgbuf* b)
{
    b->prev = nullptr;
    b->next = l->first;
    if (l->first != nullptr) {
        l->first->prev = b;
    } else {
        l->last = b;
    }
    l->first = b;
    l->count++;
}

bool
on_list(const vexa_msgbuf_lst* l, const msgbuf* b)
{
    for (const msgbuf* p = l->first; p != nullptr; p = p->next) {
        if (p == b) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" msgbuf*
vexa_alloc_con_msgbuf(vhcon_t* con)
{
    os_mutex2_enter(&con->mutex);
    msgbuf* b = con->msg_free.last;
    if (b != nullptr) {
        buf_unlink(&con->msg_free, b);
    } else {
        b = static_cast<msgbuf*>(di_malloc(&vexa_mem_mgmt, sizeof(msgbuf), __FILE__, __LINE__));
        if (b == nullptr) {
            os_mutex2_exit(&con->mutex);
            return nullptr;
        }
        msgbuf_init(b, MSGBUF_KIND_OTHER);
    }
    buf_push_head(&con->msg_busy, b);
    os_mutex2_exit(&con->mutex);
    return b;
}

extern "C" void
vexa_release_con_msgbuf(vhcon_t* con, msgbuf* buf)
{
    if (buf == nullptr) {
        return;
    }
    msgbuf_reset(buf);
    os_mutex2_enter(&con->mutex);
    // A buffer given back twice must not be linked twice.
    if (on_list(&con->msg_busy, buf)) {
        buf_unlink(&con->msg_busy, buf);
        buf_push_head(&con->msg_free, buf);
    }
    os_mutex2_exit(&con->mutex);
}

extern "C" void
vexa_deinit_msgbuf(msgbuf* buf)
{
    msgbuf_free_tail(buf);
}

extern "C" void
vexa_free_msgbuf_all(msgbuf* buf)
{
    msgbuf_free_tail(buf);
    if (buf->kind != MSGBUF_KIND_CON) {
        di_free(&vexa_mem_mgmt, buf);
    }
}

// ---------------------------------------------------------------- ports

namespace {

// A setting too large for its byte stays too large, so the server refuses it
// instead of seeing a wrapped value.
uint8_t
byte_of(uint32_t v)
{
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

extern "C" void
vexa_init_comm_port_low(comm_port* port, vhcon_t* con)
{
    switch (con->protocol_type) {
    case 1:
        comm_port_init_low(port, VIO_KIND_UDP);
        // Without memory for the state the port stays without one and its
        // connect fails with the out-of-memory code.
        (void)vioudp_udp_create(
            nullptr, &port->vio, static_cast<vioudp_sys*>(vexa_mdl_get_udp_info()),
            con->udp_trace_mode, static_cast<uint8_t>(con->enable_udp),
            byte_of(vexa_mdl_get_udp_max_idle()), byte_of(vexa_mdl_get_udp_btu_count()));
        break;
    case 3:
        comm_port_init_low(port, VIO_KIND_RDMA);
        break;
    case 2:
        comm_port_init_low(port, VIO_KIND_IPC);
        port->ipc.marker = 'C';
        break;
    case 4:
        comm_port_init_low(port, VIO_KIND_UNIX);
        break;
    default:
        comm_port_init_with_ack_timeout(port, static_cast<uint32_t>(con->tcp_ack_timeout));
        break;
    }
}

extern "C" int32_t
vexa_init_comm_port(vhcon_t* con)
{
    int32_t side = __atomic_load_n(&con->cur_side, __ATOMIC_ACQUIRE) == 1 ? 1 : 0;
    vexa_con_svr_info* svr = con->svr[side];
    if (svr == nullptr) {
        return 1;
    }
    auto* p =
        static_cast<vexa_port*>(di_malloc(&vexa_mem_mgmt, sizeof(vexa_port), __FILE__, __LINE__));
    if (p == nullptr) {
        svr->port = nullptr;
        return 1;
    }
    memset(p, 0, sizeof(*p));
    vexa_init_comm_port_low(&p->port, con);
    svr->port = &p->port;
    return 1;
}

extern "C" void
vexa_deinit_comm_port(vhcon_t* con, vexa_con_svr_info* svr)
{
    if (svr == nullptr || svr->port == nullptr) {
        return;
    }
    comm_port* port = svr->port;
    comm_port_deinit(nullptr, port);
    comm_port_free_psess(port, con->shake_crypto);
    auto* p = reinterpret_cast<vexa_port*>(port);
    // The TCP detect thread may still be probing this port.
    while (__atomic_load_n(&p->detect_reg, __ATOMIC_ACQUIRE) != 0) {
        usleep(1000);
    }
    svr->port = nullptr;
    di_free(&vexa_mem_mgmt, p);
}

extern "C" void
vexa_free_con_svr(vhcon_t* con, int32_t keep_primary)
{
    vexa_con_svr_info* pri = con->svr[0];
    if (pri != nullptr && pri->port != nullptr) {
        comm_server_disconnect_port(pri->port);
        vexa_deinit_comm_port(con, pri);
    }
    // A block leaves memory without the login secrets it held.
    auto release = [](vexa_con_svr_info* svr) {
        if (svr != nullptr) {
            explicit_bzero(svr, sizeof(*svr));
            di_free(&vexa_mem_mgmt, svr);
        }
    };
    if (!keep_primary) {
        release(pri);
        con->svr[0] = nullptr;
    }
    vexa_con_svr_info* sby = con->svr[1];
    if (sby != nullptr) {
        if (sby->port != nullptr) {
            comm_server_disconnect_port(sby->port);
            vexa_deinit_comm_port(con, sby);
        }
        release(sby);
        con->svr[1] = nullptr;
    }
    // Read/write run state and queued sync tasks belong to the closed sessions.
    vexa_destroy_all_sync_tsk_low(con);
    vexa_clear_rw_run_info(con);
    con->rw_sep_on = 0;
    con->rw_cnt[0] = con->rw_cnt[1] = 0;
    con->rw_next_side = 0;
    con->n_sync_tsk = 0;
    con->sync_first = con->sync_last = nullptr;
}

// ---------------------------------------------------------------- names

namespace {

// The last path element of the first word of a NUL-separated command line.
bool
read_proc_name(const char* path, bool cmdline, char* buf, uint32_t size)
{
    FILE* f = fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    char raw[512];
    size_t n = fread(raw, 1, sizeof(raw) - 1, f);
    fclose(f);
    raw[n] = '\0';
    const char* start = raw;
    size_t len = cmdline ? strnlen(raw, n) : n;
    while (len > 0 && (raw[len - 1] == '\n' || raw[len - 1] == '\r')) {
        len--;
    }
    for (size_t i = 0; i < len; i++) {
        if (raw[i] == '/') {
            start = raw + i + 1;
        }
    }
    len -= static_cast<size_t>(start - raw);
    if (len == 0) {
        return false;
    }
    if (len > size - 1) {
        len = size - 1;
    }
    memcpy(buf, start, len);
    buf[len] = '\0';
    return true;
}

}  // namespace

extern "C" int32_t
vexa_get_app_name_org(char* buf, uint32_t size)
{
    if (buf == nullptr || size == 0) {
        return 0;
    }
    buf[0] = '\0';
    char name[OS_PRCS_PATH_SIZE];
    if (os_prcs_get_name(0, name, 0) == 0 && name[0] != '\0') {
        const char* last = strrchr(name, '/');
        copy_text(buf, size, last != nullptr ? last + 1 : name);
        return 1;
    }
    return 0;
}

extern "C" void
vexa_get_app_name(char* buf, uint32_t size)
{
    if (buf == nullptr || size == 0) {
        return;
    }
    if (vexa_get_app_name_org(buf, size)) {
        return;
    }
    // Read from the process's own records: no shell and no other process can
    // answer in its place. Empty when neither can be read.
    if (!read_proc_name("/proc/self/cmdline", true, buf, size) &&
        !read_proc_name("/proc/self/comm", false, buf, size)) {
        buf[0] = '\0';
    }
}

extern "C" void
vexa_get_host_name(char* buf, uint32_t size)
{
    if (buf == nullptr || size == 0) {
        return;
    }
    memset(buf, 0, size);
    if (gethostname(buf, size - 1) != 0) {
        buf[0] = '\0';
    }
    buf[size - 1] = '\0';
}

// ---------------------------------------------------------------- set-up and release

extern "C" int32_t
vexa_init_con(vhenv_t* env, vhcon_t* con)
{
    con->env = env;
    con->lang_id = con->lang_id2 = env->lang_id;
    con->local_code = env->local_code;
    con->svr_code = 0;
    con->cur_side = -1;
    con->use_stmt_pool = 1;
    con->quote_replace = 0;
    con->cur_percent = 25;
    con->autocommit = 1;
    con->no_open_trx = 1;
    con->cursor_rollback = 2;
    con->txn_isolation = 1; /* read committed */
    con->space_trunc = 1;
    con->max_rows = INT64_MAX;
    con->query_timeout = 0;
    con->sync_thread = -1;
    con->stdby_port = -1;
    con->login_port = 5236;
    memcpy(con->dec_grp, ".,", 3);
    con->svr_opt = con->svr_opt_in;
    con->svr_opt_cap = sizeof(con->svr_opt_in);
    con->svr_opt_len = 0;
    vexa_init_rw_lock(&con->dtfmt_lock);
    con->fnum2char_mode = vexa_mdl_get_fnum2char_mode();
    xq_strncpy(con->app_name, vexa_mdl_get_app_name(), sizeof(con->app_name) - 1);
    xq_strncpy(con->os_name, vexa_mdl_get_os(), sizeof(con->os_name) - 1);
    vexa_get_host_name(con->host_name, sizeof(con->host_name));
    vexa_init_svc_conf(con);
    vexa_init_svr_ini(con);
    msgbuf_init(&con->msg_local, MSGBUF_KIND_CON);
    con->msg_free.first = con->msg_free.last = &con->msg_local;
    con->msg_free.count = 1;
    vexa_init_con_svc(&con->con_svc);
    vexa_init_diag(&con->diag, VSQL_HANDLE_DBC, con);
    if (!vexa_create_shared_mutex_low(&con->exch_mutex, &env->diag, env->lang_id,
                                      env->local_code)) {
        os_rwlock_free(&con->dtfmt_lock);
        return -1;
    }
    if (!vexa_create_mutex_low(&con->mutex, &env->diag, env->lang_id, env->local_code)) {
        di_free_shared_mutex_with_desc(&vexa_mem_mgmt, &con->exch_mutex, nullptr);
        os_rwlock_free(&con->dtfmt_lock);
        return -1;
    }
    os_event2_create(&con->switch_event);
    os_event2_reset(&con->switch_event);
    os_event2_create(&con->sync_event);
    os_event2_reset(&con->sync_event);
    hhead_set_magic(con, VSQL_HANDLE_DBC);
    return 0;
}

extern "C" void
vexa_deinit_con(vhcon_t* con)
{
    os_mutex2_enter(&con->mutex);
    void* stmts = vexa_take_child_list(&con->stmts);
    void* pooled = vexa_take_child_list(&con->stmt_pool);
    void* descs = vexa_take_child_list(&con->descs);
    void* lobs = vexa_take_child_list(&con->lobs);
    void* bfiles = vexa_take_child_list(&con->bfiles);
    void* objs = vexa_take_child_list(&con->objs);
    void* objdescs = vexa_take_child_list(&con->objdescs);
    os_mutex2_exit(&con->mutex);

    vexa_free_chain<vhstmt_t>(stmts, &vhstmt_t::next, vexa_free_stmt_low);
    vexa_free_chain<vhstmt_t>(pooled, &vhstmt_t::pool_next, vexa_free_stmt_low);
    vexa_free_chain<vhdesc_t>(descs, &vhdesc_t::next, [](vhdesc_t* d) {
        vexa_deinit_desc_u(d);
        vexa_hndl_free(d);
    });
    vexa_free_chain<vhloblctr_t>(lobs, &vhloblctr_t::next, vexa_free_child_rec<vhloblctr_t>);
    vexa_free_chain<vhbfile_t>(bfiles, &vhbfile_t::next, vexa_free_child_rec<vhbfile_t>);
    vexa_free_chain<vhobj_t>(objs, &vhobj_t::next, vexa_release_obj);
    vexa_free_chain<vhobjdesc_t>(objdescs, &vhobjdesc_t::next, vexa_release_obj_desc);

    // Message buffers: heap ones whole, the embedded one only its extra segments.
    os_mutex2_enter(&con->mutex);
    vexa_msgbuf_lst lists[2] = {con->msg_free, con->msg_busy};
    con->msg_free = vexa_msgbuf_lst{0, nullptr, nullptr};
    con->msg_busy = vexa_msgbuf_lst{0, nullptr, nullptr};
    os_mutex2_exit(&con->mutex);
    for (vexa_msgbuf_lst& l : lists) {
        msgbuf* b = l.first;
        while (b != nullptr) {
            msgbuf* next = b->next;
            vexa_free_msgbuf_all(b);
            b = next;
        }
    }

    if (con->svr_opt != con->svr_opt_in) {
        di_free(&vexa_mem_mgmt, con->svr_opt);
    }
    con->svr_opt = con->svr_opt_in;
    con->svr_opt_cap = sizeof(con->svr_opt_in);
    con->svr_opt_len = 0;
    explicit_bzero(con->new_pwd, sizeof(con->new_pwd));
    vexa_deinit_con_dtfmt(con); /* the parsed date formats and their heaps */
    os_rwlock_free(&con->dtfmt_lock);
    vexa_reset_con_svc(&con->con_svc);
    vexa_free_svc_private(con->svc_private);
    con->svc_private = nullptr;
    vexa_release_diag(&con->diag);
    vexa_free_con_svr(con, 0);
    vexa_reset_svc_conf(con);
    hhead_bzero(con);
    di_free_mutex_with_desc(&vexa_mem_mgmt, &con->mutex, nullptr);
    di_free_shared_mutex_with_desc(&vexa_mem_mgmt, &con->exch_mutex, nullptr);
    os_event2_free(&con->switch_event);
    os_event2_free(&con->sync_event);
}
