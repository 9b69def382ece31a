// The statement record: initial values, the SQL text buffer, the prepared state,
// the field-encryption bitmap, the add-batch area, the resets of a statement's
// life, clean-up before free or pooling, and the pool reset.
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "xq/imem.h"
#include "vexa_con_int.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// The result form the server prefers, as its STARTUP answer told it.
uint8_t
svr_rs_form(const vhcon_t* con)
{
    int32_t side = __atomic_load_n(&con->cur_side, __ATOMIC_ACQUIRE);
    const vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    return svr != nullptr ? svr->key.rs_bdta_flag : 0;
}

vhdesc_t*
stmt_desc(vhstmt_t* stmt, int k)
{
    vhdesc_t* all[6] = {&stmt->imp_ipd, &stmt->imp_ird, &stmt->imp_ard,
                        &stmt->imp_apd, &stmt->fe_ipd,  &stmt->fe_apd};
    return all[k];
}

// 0, or -1 when a descriptor could not be registered (the statement then has to
// be freed: deinit_descs takes back what was set up).
int32_t
init_descs(vhstmt_t* stmt)
{
    static const int32_t kKinds[6] = {VEXA_DESC_IPD, VEXA_DESC_IRD, VEXA_DESC_ARD,
                                      VEXA_DESC_APD, VEXA_DESC_IPD, VEXA_DESC_APD};
    int32_t rc = 0;
    for (int k = 0; k < 6; k++) {
        vexa_init_desc(stmt_desc(stmt, k), stmt, kKinds[k]);
        if (vexa_hndl_register(stmt_desc(stmt, k)) != 0) {
            rc = -1;
        }
    }
    stmt->descs_live = 1;
    stmt->cur_apd = &stmt->imp_apd;
    stmt->cur_ard = &stmt->imp_ard;
    return rc;
}

void
deinit_descs(vhstmt_t* stmt)
{
    if (!stmt->descs_live) {
        return;
    }
    for (int k = 0; k < 6; k++) {
        vexa_hndl_unregister(stmt_desc(stmt, k));
        vexa_deinit_desc(stmt_desc(stmt, k));
    }
    stmt->descs_live = 0;
}

// A statement that uses an explicit descriptor as its APD or ARD leaves its user
// list; the descriptor may have been freed already, which put the pointer back.
void
leave_desc_users(vhstmt_t* stmt, vhdesc_t* desc)
{
    if (desc == nullptr || desc == &stmt->imp_apd || desc == &stmt->imp_ard ||
        !vexa_hndl_valid(desc, VSQL_HANDLE_DESC) || desc->kind != VEXA_DESC_EXPLICIT) {
        return;
    }
    vexa_desc_leave_users(desc, stmt);
}

void
reset_out_params(vhstmt_t* stmt)
{
    stmt->out_stream = 0;
    stmt->reading_out = 0;
    stmt->stream_param = 0xFFFF;
    stmt->cur_out_set = 0xFFFFFFFFu;
    stmt->n_out_sets = 0;
    if (stmt->out_params != nullptr) {
        di_free(&vexa_mem_mgmt, stmt->out_params);
        stmt->out_params = nullptr;
    }
}

// The settings a new statement starts with and a pooled one returns to: the
// connection's defaults, no cursor, result or preparation, nothing pending.
// REQUIRES: stmt->con is set.
void
set_stmt_defaults(vhstmt_t* stmt)
{
    const vhcon_t* con = stmt->con;
    stmt->cursor_type = 0;
    stmt->concurrency = 1;
    stmt->scrollable = 0;
    stmt->sensitivity = 0;
    stmt->auto_ipd = 0;
    stmt->max_rows = con->max_rows;
    stmt->query_timeout = static_cast<uint64_t>(con->query_timeout);
    stmt->noscan = 0;
    stmt->retrieve_data = 1;
    stmt->max_length = 0;
    stmt->cursor_open = 0;
    stmt->rs_side = -1;
    stmt->prepared_primary = 0;
    stmt->prepared_stdby = 0;
    stmt->prepared_local = 0;
    stmt->no_more_results = 1;
    stmt->rs_updatable = 0;
    stmt->param_seq = 0;
    stmt->fetch_bookmark_ptr = 0;
    stmt->use_bookmarks = 0;
    stmt->pos_stmt = nullptr;
    stmt->rs_form = svr_rs_form(con);
    stmt->blk_size = 0;
    stmt->metadata_id = 0;
    stmt->fetch_pack_sz = con->fetch_pack_sz;
    stmt->local_code = con->local_code;
    stmt->ign_bp_err = 0;
    stmt->bp_max_errs = 0;
    stmt->executed = 0;
    stmt->cnvt_option = 0;
    stmt->async_enable = 0;
    stmt->async_op = 0;
    stmt->async_buf = nullptr;
}

void
use_inline_sql(vhstmt_t* stmt)
{
    if (stmt->sql != stmt->sql_in) {
        di_free(&vexa_mem_mgmt, stmt->sql);
    }
    stmt->sql = stmt->sql_in;
    stmt->sql_cap = VEXA_STMT_SQL_INLINE;
    stmt->sql_in[0] = '\0';
}

void
add_batch_record_init(vexa_add_batch* ab)
{
    ab->mark = -1;
    ab->base = 0;
    ab->n_rows = 0;
    ab->used = 0;
    ab->spare = 0;
}

}  // namespace

extern "C" {

void
stmt_init_bulk_op_info(vhstmt_t* stmt)
{
    vexa_bulk_op_info* b = &stmt->bulk;
    b->in_use = 0;
    b->mode = -1;
    b->op = -1;
    b->aux_stmt = nullptr;
    b->schema[0] = '\0';
    b->table[0] = '\0';
    b->rows_left = 0;
    b->row = UINT64_MAX;
    b->saved_off = UINT64_MAX;
    b->n_done = 0;
    b->n_ok = 0;
    b->error = 0;
}

void
stmt_destory_bulk_op_info(vhstmt_t* stmt)
{
    if (stmt->bulk.in_use && stmt->bulk.aux_stmt != nullptr) {
        vexa_free_stmt_inner(stmt->bulk.aux_stmt, 1);
    }
    stmt_init_bulk_op_info(stmt);
}

int32_t
vexa_init_stmt(vhcon_t* con, vhstmt_t* stmt)
{
    stmt->con = con;
    stmt->usable = 1;
    stmt->svr_stmt = 0;
    stmt->stmt_id = 0xFFFFFFFFu;
    stmt->stmt_id_stdby = 0xFFFFFFFFu;
    stmt->new_col_desc = 0;
    stmt->primary_only = 0;
    stmt->sql_in[0] = '\0';
    stmt->sql = stmt->sql_in;
    stmt->sql_cap = VEXA_STMT_SQL_INLINE;
    stmt->from_cache = 0;
    stmt->cache_n_params = 0;
    set_stmt_defaults(stmt);
    stmt->batch = nullptr;
    stmt->rowbuf = nullptr;
    stmt->c2p = nullptr;
    vexa_init_diag(&stmt->diag, VSQL_HANDLE_STMT, stmt);
    const int32_t rc = init_descs(stmt);
    stmt->fe_flag = nullptr;
    stmt->fe_flag_len = 0;
    stmt->svr_plan = 0;
    stmt->svr_lob = 0;
    stmt->dyn = nullptr;
    stmt_init_bulk_op_info(stmt);
    stmt->cursor = nullptr;
    stmt->cursor_name[0] = '\0';
    stmt->cursor_name_stdby[0] = '\0';
    stmt->out_params = nullptr;
    reset_out_params(stmt);
    stmt->add_batch = nullptr;
    stmt->call_state = 0;
    stmt->inner = 0;
    stmt->retry_ok = 1;
    stmt->quote_replace = con->quote_replace;
    stmt->prev = stmt->next = nullptr;
    stmt->pool_prev = stmt->pool_next = nullptr;
    stmt->desc_prev = stmt->desc_next = nullptr;
    hhead_set_magic(stmt, VSQL_HANDLE_STMT);
    return rc;
}

void
stmt_reset_for_close_prepare_cmn(vhstmt_t* stmt)
{
    stmt->svr_lob = 0;
    stmt->cursor_open = 0;
    stmt->rs_side = -1;
    stmt->no_more_results = 1;
    stmt->rs_updatable = 0;
    stmt->retry_ok = 1;
    reset_out_params(stmt);
    if (stmt->cursor != nullptr) {
        vexa_deinit_cursor(stmt->cursor, stmt->rs_form);
    }
    stmt->rs_form = svr_rs_form(stmt->con);
    stmt->blk_size = 0;
    vexa_destroy_cnvt_rowbuf(stmt);
    vexa_clear_add_batch_info(stmt);
    vexa_destroy_stmt_dyn_info(stmt);
    if (stmt->batch != nullptr) {
        vexa_reset_batch_info(stmt->batch);
    }
    stmt_destory_bulk_op_info(stmt);
}

void
stmt_reset_for_prepare_low(vhstmt_t* stmt)
{
    stmt_reset_for_close_prepare_cmn(stmt);
    stmt->svr_plan = 0;
    stmt->pos_stmt = nullptr;
    stmt->from_cache = 0;
    stmt->cache_n_params = 0;
    stmt->executed = 0;
    if (stmt->c2p != nullptr) {
        vexa_reset_c2p_info(stmt);
    }
    vexa_reset_desc(&stmt->imp_ipd);
    vexa_reset_desc(&stmt->imp_ird);
    if (stmt->con->fe_mode) {
        vexa_reset_desc(&stmt->fe_ipd);
        vexa_reset_desc(&stmt->fe_apd);
        vexa_reset_fe_flag(stmt);
    }
}

void
stmt_reset_for_prepare(vhstmt_t* stmt)
{
    stmt_reset_for_prepare_low(stmt);
    stmt_init_prepared_flag(stmt);
    // A buffer grown for one long text is not kept for every later one.
    if (stmt->sql_cap > VEXA_STMT_SQL_KEEP_MAX) {
        use_inline_sql(stmt);
    }
}

void
stmt_reset_for_exec_direct(vhstmt_t* stmt)
{
    stmt_reset_for_prepare(stmt);
    // Counts of a new execution are summed from zero over its messages.
    stmt->exec_rows = 0;
}

void
stmt_reset_for_close_cursor(vhstmt_t* stmt)
{
    stmt_reset_for_close_prepare_cmn(stmt);
    vexa_reset_desc_ids_for_fetch(&stmt->imp_ipd);
    vexa_reset_desc_ids_for_fetch(&stmt->imp_ird);
    if (stmt->con->fe_mode) {
        vexa_reset_desc_ids_for_fetch(&stmt->fe_ipd);
    }
}

void
stmt_reset_for_exec(vhstmt_t* stmt)
{
    stmt_reset_for_close_cursor(stmt);
    stmt->exec_rows = 0;
}

void
stmt_reset_for_rollback(vhstmt_t* stmt)
{
    stmt->cursor_open = 0;
    stmt->rs_side = -1;
    stmt->no_more_results = 1;
}

void
stmt_reset_for_msg_reprepare(vhstmt_t* stmt)
{
    vexa_reset_desc(&stmt->imp_ipd);
    vexa_reset_desc(&stmt->imp_ird);
    if (stmt->con->fe_mode) {
        vexa_reset_desc(&stmt->fe_ipd);
        vexa_reset_fe_flag(stmt);
    }
}

void
vexa_clear_stmt_rt_info(vhstmt_t* stmt)
{
    vexa_release_diag(&stmt->diag);
    deinit_descs(stmt);
    vexa_free_fe_flag(stmt);
    if (stmt->cur_apd != stmt->cur_ard) {
        leave_desc_users(stmt, stmt->cur_apd);
    }
    leave_desc_users(stmt, stmt->cur_ard);
    stmt->cur_apd = &stmt->imp_apd;
    stmt->cur_ard = &stmt->imp_ard;
    vexa_destroy_stmt_dyn_info(stmt);
    if (stmt->batch != nullptr) {
        vexa_reset_batch_info(stmt->batch);
        di_free(&vexa_mem_mgmt, stmt->batch);
        stmt->batch = nullptr;
    }
    vexa_destroy_cursor(&stmt->cursor, stmt->rs_form);
    stmt->rs_form = svr_rs_form(stmt->con);
    stmt->blk_size = 0;
    stmt_destory_bulk_op_info(stmt);
    if (stmt->c2p != nullptr) {
        vexa_destroy_c2p_info(stmt->c2p);
        stmt->c2p = nullptr;
    }
    reset_out_params(stmt);
    vexa_free_add_batch_info(stmt);
    vexa_destroy_cnvt_rowbuf(stmt);
    use_inline_sql(stmt);
    stmt->svr_plan = 0;
    stmt->svr_lob = 0;
    stmt->ign_bp_err = 0;
    stmt->bp_max_errs = 0;
    stmt->from_cache = 0;
    stmt->cache_n_params = 0;
    stmt->prepared_local = 0;
    stmt->executed = 0;
}

int32_t
vexa_reset_stmt_for_pool(vhstmt_t* stmt)
{
    set_stmt_defaults(stmt);
    reset_out_params(stmt);
    // Normally cleaned up just before; a statement that was not keeps nothing.
    vexa_release_diag(&stmt->diag);
    deinit_descs(stmt);
    vexa_free_fe_flag(stmt);
    vexa_init_diag(&stmt->diag, VSQL_HANDLE_STMT, stmt);
    const int32_t rc = init_descs(stmt);
    hhead_bzero(stmt);
    return rc;
}

void
vexa_free_stmt_low(vhstmt_t* stmt)
{
    hhead_bzero(stmt);
    vexa_clear_stmt_rt_info(stmt);
    vexa_hndl_free(stmt);
}

int32_t
stmt_is_prepared(const vhstmt_t* stmt)
{
    if (stmt->prepared_primary || stmt->prepared_stdby) {
        return 2;
    }
    return stmt->prepared_local ? 1 : 0;
}

void
stmt_set_cur_svr_prepared(vhstmt_t* stmt, int32_t side)
{
    if (side == 1) {
        stmt->prepared_stdby = 1;
    } else {
        stmt->prepared_primary = 1;
    }
}

void
stmt_init_prepared_flag(vhstmt_t* stmt)
{
    stmt->prepared_primary = 0;
    stmt->prepared_stdby = 0;
    stmt->prepared_local = 0;
}

int32_t
vexa_extend_stmt_sql_buf(vhstmt_t* stmt, uint32_t size, int32_t keep)
{
    if (stmt->sql_cap >= size) {
        return VEXA_SUCCESS;
    }
    auto* buf = static_cast<char*>(
        di_malloc(&vexa_mem_mgmt, static_cast<size_t>(size) + 1, __FILE__, __LINE__));
    if (buf == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    if (keep == 1) {
        memcpy(buf, stmt->sql, static_cast<size_t>(stmt->sql_cap) + 1);
    } else {
        buf[0] = '\0';
    }
    if (stmt->sql != stmt->sql_in) {
        di_free(&vexa_mem_mgmt, stmt->sql);
    }
    stmt->sql = buf;
    stmt->sql_cap = size;
    return VEXA_SUCCESS;
}

int32_t
vexa_stmt_cache_sql(vhstmt_t* stmt, const char* sql)
{
    size_t n = strlen(sql);
    // Room for the quotes that keyword quoting may add; the count stays below 2^32
    // because the text came through a 32-bit length.
    double want = static_cast<double>(n) * 1.3;
    if (want >= 4294967295.0) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    int32_t rc = vexa_extend_stmt_sql_buf(stmt, static_cast<uint32_t>(want), 0);
    if (rc < 0) {
        return rc;
    }
    hash_table* words = nullptr;
    if (vexa_mdl_get_enable_keyword_replace(stmt->con, &words) == 1 && words != nullptr) {
        return vexa_key_word_replace(words, sql, stmt);
    }
    if (n > stmt->sql_cap) {
        rc = vexa_extend_stmt_sql_buf(stmt, static_cast<uint32_t>(n), 0);
        if (rc < 0) {
            return rc;
        }
    }
    memcpy(stmt->sql, sql, n);
    stmt->sql[n] = '\0';
    return VEXA_SUCCESS;
}

int32_t
vexa_stmt_init_fe_flag(vhstmt_t* stmt, uint16_t n)
{
    if (!stmt->con->fe_mode) {
        return VEXA_SUCCESS;
    }
    uint32_t need = n / 8u;
    if (need >= stmt->fe_flag_len) {
        vexa_free_fe_flag(stmt);
        stmt->fe_flag =
            static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, need + 1, __FILE__, __LINE__));
        if (stmt->fe_flag == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        stmt->fe_flag_len = need + 1;
    }
    memset(stmt->fe_flag, 0, stmt->fe_flag_len);
    return VEXA_SUCCESS;
}

void
vexa_stmt_set_fe_flag(vhstmt_t* stmt, uint16_t i)
{
    if (stmt->con->fe_mode && stmt->fe_flag != nullptr && i / 8u < stmt->fe_flag_len) {
        stmt->fe_flag[i / 8u] = static_cast<uint8_t>(stmt->fe_flag[i / 8u] | (1u << (i % 8u)));
    }
}

void
vexa_reset_fe_flag(vhstmt_t* stmt)
{
    if (stmt->fe_flag != nullptr) {
        memset(stmt->fe_flag, 0, stmt->fe_flag_len);
    }
}

void
vexa_free_fe_flag(vhstmt_t* stmt)
{
    if (stmt->fe_flag != nullptr) {
        di_free(&vexa_mem_mgmt, stmt->fe_flag);
    }
    stmt->fe_flag = nullptr;
    stmt->fe_flag_len = 0;
}

vhstmt_t*
vexa_stmt_from_hndl(void* hndl)
{
    if (!vexa_hndl_valid(hndl, VSQL_HANDLE_STMT)) {
        return nullptr;
    }
    auto* stmt = static_cast<vhstmt_t*>(hndl);
    return stmt->usable ? stmt : nullptr;
}

void
vexa_destroy_cnvt_rowbuf(vhstmt_t* stmt)
{
    if (stmt->rowbuf != nullptr) {
        di_free(&vexa_mem_mgmt, stmt->rowbuf->data);
        di_free(&vexa_mem_mgmt, stmt->rowbuf);
    }
    stmt->rowbuf = nullptr;
}

void
vexa_init_add_batch_info(vhstmt_t* stmt)
{
    vexa_add_batch* ab = stmt->add_batch;
    if (ab != nullptr) {
        add_batch_record_init(ab);
        memset(ab->area, 0, sizeof(ab->area));
    }
}

// A reset forgets the rows by their counts; the area's bytes are written again
// before they are counted.
void
vexa_clear_add_batch_info(vhstmt_t* stmt)
{
    if (stmt->add_batch != nullptr) {
        add_batch_record_init(stmt->add_batch);
    }
}

void
vexa_free_add_batch_info(vhstmt_t* stmt)
{
    di_free(&vexa_mem_mgmt, stmt->add_batch);
    stmt->add_batch = nullptr;
}

// Whether the server sends base column names in this statement's descriptions,
// as its STMT_ALLOCATE answer said.
uint8_t
vexa_stmt_get_new_col_desc_flag(const vhstmt_t* stmt)
{
    return stmt->new_col_desc;
}

void
vexa_stmt_set_new_col_desc_flag(vhstmt_t* stmt, uint8_t flag)
{
    stmt->new_col_desc = flag;
}

}  // extern "C"
