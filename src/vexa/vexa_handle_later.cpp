// Contents of the connection, statement, descriptor, LOB, BFILE and object records
// that their own work completes. Each function keeps its final signature and does
// what a connection that has never reached a server needs: set-up, release, and
// the magic word written last and cleared first.
#include <stdio.h>
#include <string.h>

#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_mdl.h"
#include "xqvexa.h"

namespace {

void
release_diag(vexa_diag* d)
{
    vexa_diag_clear(d);
    vexa_deinit_diag(d);
}

void
init_imp_desc(vhdesc_t* desc, uint16_t kind, vhstmt_t* stmt)
{
    desc->kind = kind;
    desc->parent = stmt;
    vexa_init_diag(&desc->diag, VSQL_HANDLE_DESC, desc);
    hhead_set_magic(desc, VSQL_HANDLE_DESC);
    vexa_hndl_register(desc);
}

void
deinit_imp_desc(vhdesc_t* desc)
{
    vexa_hndl_unregister(desc);
    hhead_bzero(desc);
    release_diag(&desc->diag);
}

// A statement that still uses an explicit descriptor leaves its user list.
void
leave_desc_user_list(vhstmt_t* stmt, vhdesc_t* desc)
{
    if (desc == nullptr || desc->kind != VEXA_DESC_EXPLICIT ||
        !vexa_hndl_valid(desc, VSQL_HANDLE_DESC)) {
        return;
    }
    os_mutex2_enter(&desc->mutex);
    if (stmt->desc_prev != nullptr || stmt->desc_next != nullptr || desc->users.first == stmt) {
        vexa_lst_unlink(&desc->users, stmt, offsetof(vhstmt_t, desc_prev),
                        offsetof(vhstmt_t, desc_next));
    }
    os_mutex2_exit(&desc->mutex);
}

// Takes a child list over from the connection; the caller frees its items.
void*
take_list(vexa_child_lst* lst)
{
    void* first = lst->first;
    lst->first = lst->last = nullptr;
    lst->count = 0;
    return first;
}

template <typename T>
void
free_chain(void* first, T* T::*next, void (*release)(T*))
{
    auto* item = static_cast<T*>(first);
    while (item != nullptr) {
        T* after = item->*next;
        release(item);
        item = after;
    }
}

}  // namespace

// ---------------------------------------------------------------- connection

extern "C" int32_t
vexa_init_con(vhenv_t* env, vhcon_t* con)
{
    con->env = env;
    con->lang_id = env->lang_id;
    con->local_code = env->local_code;
    con->cur_side = -1;
    con->use_stmt_pool = 1;
    con->quote_replace = 0;
    vexa_init_diag(&con->diag, VSQL_HANDLE_DBC, con);
    if (!vexa_create_shared_mutex_low(&con->exch_mutex, &env->diag, env->lang_id,
                                      env->local_code)) {
        return -1;
    }
    if (!vexa_create_mutex_low(&con->mutex, &env->diag, env->lang_id, env->local_code)) {
        di_free_shared_mutex_with_desc(&vexa_mem_mgmt, &con->exch_mutex, nullptr);
        return -1;
    }
    hhead_set_magic(con, VSQL_HANDLE_DBC);
    return 0;
}

extern "C" void
vexa_deinit_con(vhcon_t* con)
{
    os_mutex2_enter(&con->mutex);
    void* stmts = take_list(&con->stmts);
    void* pooled = take_list(&con->stmt_pool);
    void* descs = take_list(&con->descs);
    void* lobs = take_list(&con->lobs);
    void* bfiles = take_list(&con->bfiles);
    void* objs = take_list(&con->objs);
    void* objdescs = take_list(&con->objdescs);
    os_mutex2_exit(&con->mutex);

    free_chain<vhstmt_t>(stmts, &vhstmt_t::next, vexa_free_stmt_low);
    free_chain<vhstmt_t>(pooled, &vhstmt_t::pool_next, vexa_free_stmt_low);
    free_chain<vhdesc_t>(descs, &vhdesc_t::next, [](vhdesc_t* d) {
        vexa_deinit_desc_u(d);
        vexa_hndl_free(d);
    });
    free_chain<vhloblctr_t>(lobs, &vhloblctr_t::next, [](vhloblctr_t* l) {
        release_diag(&l->diag);
        vexa_hndl_free(l);
    });
    free_chain<vhbfile_t>(bfiles, &vhbfile_t::next, [](vhbfile_t* b) {
        release_diag(&b->diag);
        vexa_hndl_free(b);
    });
    free_chain<vhobj_t>(objs, &vhobj_t::next, [](vhobj_t* o) {
        release_diag(&o->diag);
        vexa_hndl_free(o);
    });
    free_chain<vhobjdesc_t>(objdescs, &vhobjdesc_t::next, [](vhobjdesc_t* o) {
        release_diag(&o->diag);
        vexa_hndl_free(o);
    });

    release_diag(&con->diag);
    for (vexa_con_svr_info*& svr : con->svr) {
        di_free(&vexa_mem_mgmt, svr);
        svr = nullptr;
    }
    hhead_bzero(con);
    di_free_mutex_with_desc(&vexa_mem_mgmt, &con->mutex, nullptr);
    di_free_shared_mutex_with_desc(&vexa_mem_mgmt, &con->exch_mutex, nullptr);
}

extern "C" int32_t
vexa_commit(void* con)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    auto* c = static_cast<vhcon_t*>(con);
    vexa_diag_clear(&c->diag);
    // Without a login there is no transaction to end; a logged-in connection needs
    // the request exchange, which is not reachable yet.
    vexa_diag_add_rec(&c->diag, c->login ? -70019 : -70025, -1, -1, nullptr, c->lang_id,
                      c->local_code);
    return -1;
}

extern "C" int32_t
vexa_rollback(void* con)
{
    return vexa_commit(con);
}

// ---------------------------------------------------------------- statement

extern "C" void
vexa_init_stmt(vhcon_t* con, vhstmt_t* stmt)
{
    stmt->con = con;
    stmt->svr_stmt = 0;
    stmt->stmt_id = 0xFFFFFFFFu;
    stmt->local_code = con->local_code;
    stmt->quote_replace = con->quote_replace;
    vexa_init_diag(&stmt->diag, VSQL_HANDLE_STMT, stmt);
    init_imp_desc(&stmt->imp_ard, VEXA_DESC_ARD, stmt);
    init_imp_desc(&stmt->imp_apd, VEXA_DESC_APD, stmt);
    init_imp_desc(&stmt->imp_ird, VEXA_DESC_IRD, stmt);
    init_imp_desc(&stmt->imp_ipd, VEXA_DESC_IPD, stmt);
    stmt->cur_ard = &stmt->imp_ard;
    stmt->cur_apd = &stmt->imp_apd;
    hhead_set_magic(stmt, VSQL_HANDLE_STMT);
}

extern "C" void
vexa_free_stmt_low(vhstmt_t* stmt)
{
    hhead_bzero(stmt);
    leave_desc_user_list(stmt, stmt->cur_ard);
    if (stmt->cur_apd != stmt->cur_ard) {
        leave_desc_user_list(stmt, stmt->cur_apd);
    }
    deinit_imp_desc(&stmt->imp_ard);
    deinit_imp_desc(&stmt->imp_apd);
    deinit_imp_desc(&stmt->imp_ird);
    deinit_imp_desc(&stmt->imp_ipd);
    release_diag(&stmt->diag);
    vexa_hndl_free(stmt);
}

extern "C" void
vexa_reset_stmt_for_pool(vhstmt_t* stmt)
{
    hhead_bzero(stmt);
    release_diag(&stmt->diag);
    leave_desc_user_list(stmt, stmt->cur_ard);
    if (stmt->cur_apd != stmt->cur_ard) {
        leave_desc_user_list(stmt, stmt->cur_apd);
    }
    stmt->cur_ard = &stmt->imp_ard;
    stmt->cur_apd = &stmt->imp_apd;
    stmt->cursor_open = 0;
    stmt->async_op = 0;
}

extern "C" int32_t
vexa_check_async(vhstmt_t* stmt, int32_t op)
{
    if (stmt->async_op == 0 || stmt->async_op == op) {
        return 0;
    }
    vexa_diag_add_rec(&stmt->diag, -70026, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

extern "C" int32_t
vexa_close_cursor_inner(vhstmt_t* stmt)
{
    stmt->cursor_open = 0;
    return 0;
}

extern "C" void
vexa_clear_stmt_rt_info(vhstmt_t* stmt)
{
    vexa_diag_clear(&stmt->diag);
}

extern "C" void
vexa_create_default_cursorname(vhstmt_t* stmt)
{
    snprintf(stmt->cursor_name, sizeof(stmt->cursor_name), "XQ7CUR%ld",
             static_cast<long>(stmt->stmt_id));
}

extern "C" int32_t
vexa_svr_alloc_stmt(vhcon_t* con, vhstmt_t* stmt)
{
    (void)stmt;
    // The STMT_ALLOCATE exchange comes with the request exchange; until then no
    // connection has a port to send it on.
    vexa_diag_add_rec(&con->diag, -70019, -1, -1, nullptr, con->lang_id, con->local_code);
    return -70019;
}

extern "C" int32_t
vexa_free_svr_stmt(vhstmt_t* stmt, int32_t side)
{
    (void)side;
    vexa_diag_add_rec(&stmt->diag, -70019, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

// ---------------------------------------------------------------- descriptor

extern "C" int32_t
vexa_init_desc_u(vhdesc_t* desc, vhcon_t* con, vexa_diag* diag, uint32_t lang, uint32_t code)
{
    desc->kind = VEXA_DESC_EXPLICIT;
    desc->parent = con;
    desc->users.count = 0;
    desc->users.first = desc->users.last = nullptr;
    vexa_init_diag(&desc->diag, VSQL_HANDLE_DESC, desc);
    if (!vexa_create_mutex_low(&desc->mutex, diag, lang, code)) {
        return 0;
    }
    hhead_set_magic(desc, VSQL_HANDLE_DESC);
    return 1;
}

extern "C" void
vexa_deinit_desc_u(vhdesc_t* desc)
{
    release_diag(&desc->diag);
    hhead_bzero(desc);
    di_free_mutex_with_desc(&vexa_mem_mgmt, &desc->mutex, nullptr);
}

// ---------------------------------------------------------------- LOB, BFILE, object

extern "C" void
vexa_init_lob(vhcon_t* con, vhloblctr_t* lob)
{
    lob->con = con;
    lob->svr_side = -1;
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
        vexa_diag_add_rec(&con->diag, -70023, -1, -1, nullptr, con->lang_id, con->local_code);
        return -1;
    }
    *out = nullptr;
    auto* obj = static_cast<vhobj_t*>(vexa_hndl_alloc(sizeof(vhobj_t), __FILE__, __LINE__));
    if (obj == nullptr) {
        vexa_diag_add_rec(&con->diag, -70017, -1, -1, nullptr, con->lang_id, con->local_code);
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
    release_diag(&obj->diag);
    vexa_hndl_free(obj);
    return 0;
}
