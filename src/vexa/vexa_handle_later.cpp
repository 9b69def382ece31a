// Contents of the connection, statement, descriptor, LOB, BFILE and object records
// that their own work completes. Each function keeps its final signature and does
// what a connection that has never reached a server needs: set-up, release, and
// the magic word written last and cleared first.
#include <stdio.h>
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_mdl.h"
#include "xq/utl.h"
#include "vexa_pub_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

// ---------------------------------------------------------------- connection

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
    os_rwlock_create(&con->dtfmt_lock);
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
    vexa_free_chain<vhobj_t>(objs, &vhobj_t::next, vexa_free_child_rec<vhobj_t>);
    vexa_free_chain<vhobjdesc_t>(objdescs, &vhobjdesc_t::next, vexa_free_child_rec<vhobjdesc_t>);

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

// ---------------------------------------------------------------- statement

extern "C" void
vexa_create_default_cursorname(vhstmt_t* stmt)
{
    snprintf(stmt->cursor_name, sizeof(stmt->cursor_name), "XQ7CUR%ld",
             static_cast<long>(stmt->stmt_id));
}

// ---------------------------------------------------------------- LOB, BFILE, object

extern "C" void
vexa_init_lob(vhcon_t* con, vhloblctr_t* lob)
{
    lob->con = con;
    lob->svr_side = -1;
    vexa_init_lob_info(&lob->info);
    vexa_init_diag(&lob->diag, VSQL_HANDLE_LOB_LOCATOR, lob);
    hhead_set_magic(lob, VSQL_HANDLE_LOB_LOCATOR);
}

extern "C" void
vexa_init_bfile(vhcon_t* con, vhbfile_t* bfile)
{
    bfile->con = con;
    bfile->svr_side = -1;
    bfile->dir[0] = '\0';
    bfile->file[0] = '\0';
    bfile->state = 0;
    vexa_init_diag(&bfile->diag, VSQL_HANDLE_BFILE, bfile);
    hhead_set_magic(bfile, VSQL_HANDLE_BFILE);
}

extern "C" int32_t
vexa_alloc_obj(vhcon_t* con, vhobj_t** out)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    if (out == nullptr) {
        vexa_diag_add_rec(&con->diag, VEXA_E_PARAMETER_VALUE, -1, -1, nullptr, con->lang_id, con->local_code);
        return -1;
    }
    *out = nullptr;
    auto* obj = static_cast<vhobj_t*>(vexa_hndl_alloc(sizeof(vhobj_t), __FILE__, __LINE__));
    if (obj == nullptr) {
        vexa_diag_add_rec(&con->diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr, con->lang_id, con->local_code);
        return -1;
    }
    obj->con = con;
    vexa_init_diag(&obj->diag, VSQL_HANDLE_OBJECT, obj);
    hhead_set_magic(obj, VSQL_HANDLE_OBJECT);
    os_mutex2_enter(&con->mutex);
    vexa_lst_append(&con->objs, obj, offsetof(vhobj_t, prev), offsetof(vhobj_t, next));
    os_mutex2_exit(&con->mutex);
    *out = obj;
    return 0;
}

extern "C" int32_t
vexa_free_obj(vhobj_t* obj)
{
    if (!vexa_hndl_valid(obj, VSQL_HANDLE_OBJECT)) {
        return -2;
    }
    vhcon_t* con = obj->con;
    os_mutex2_enter(&con->mutex);
    vexa_lst_unlink(&con->objs, obj, offsetof(vhobj_t, prev), offsetof(vhobj_t, next));
    os_mutex2_exit(&con->mutex);
    vexa_release_diag(&obj->diag);
    vexa_hndl_free(obj);
    return 0;
}
