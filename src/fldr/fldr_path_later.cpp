// Least forms of the data path's calls, completed by the loader data path (files,
// rows, task and send threads, export and import). The run and bound-row calls
// answer "Not supported" through a replaceable hook; the rest do what the front
// needs of them and nothing more.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "fexp_int.h"
#include "fldr_int.h"
#include "xq/bdta3.h"

namespace {

int32_t
fldr_path_default_hook(const char* call, fldr_inst* inst, int64_t rows, int32_t set_no,
                       int64_t batch_id)
{
    (void)call;
    (void)rows;
    (void)set_no;
    (void)batch_id;
    if (inst != nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_NOT_SUPPORTED, nullptr);
    }
    return FLDR_E_NOT_SUPPORTED;
}

fldr_path_hook_fn g_path_hook = fldr_path_default_hook;

}  // namespace

extern "C" {

void
fldr_path_set_hook(fldr_path_hook_fn hook)
{
    g_path_hook = hook != nullptr ? hook : fldr_path_default_hook;
}

int32_t
fldr_need_reconn(fldr_inst* inst, int32_t native_code)
{
    (void)inst;
    (void)native_code;
    return 0;
}

void
fldr_send_conn_deinit(fldr_send_ep* ep)
{
    (void)ep;
}

void
fldr_destroy_send_node(void* node)
{
    (void)node;
}

uint64_t
fldr_send_ep_free_nodes(fldr_send_ep* ep, uint32_t threads)
{
    (void)ep;
    (void)threads;
    return 0;
}

// Completed by the send endpoints and send threads: no endpoint is made, so
// nothing is sent.
int32_t
fldr_send_sys_init(fldr_inst* inst)
{
    inst->send_sys.inst = inst;
    inst->send_sys.n_eps = 0;
    return 0;
}

void
fldr_send_sys_end(fldr_send_sys* sys)
{
    (void)sys;
}

void
fldr_send_sys_destroy(fldr_send_sys* sys)
{
    (void)sys;
}

// Completed by the packing of rows into send nodes.
void
fldr_inc_discard_count(fldr_inst* inst, int64_t n)
{
    os_mutex2_enter(&inst->load_rs.mutex);
    inst->load_rs.stat12 += n;
    os_mutex2_exit(&inst->load_rs.mutex);
}

}  // extern "C"

namespace {

fldr_send_seam g_send_seam = {};

int32_t
not_yet(fldr_inst* inst)
{
    if (inst != nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_NOT_SUPPORTED, nullptr);
    }
    return FLDR_E_NOT_SUPPORTED;
}

}  // namespace

extern "C" {

void
fldr_send_set_seam(const fldr_send_seam* seam)
{
    g_send_seam = seam != nullptr ? *seam : fldr_send_seam{};
}

// Completed by the packing into send nodes: the rows are handed to the seam, or
// refused, since nothing would ship them.
int32_t
fldr_send_info_fill(fldr_inst* inst, fldr_task* task, bdta3* sel, uint32_t* good_rows,
                    uint16_t* eps, int32_t* sub_ids, uint32_t* n_hbufs, fldr_hbuf*** hbufs,
                    hash_table* hbuf_hash, fldr_rowbuf* rowbuf, uint32_t thread_no, bdta3** vblocks)
{
    (void)eps;
    (void)sub_ids;
    (void)n_hbufs;
    (void)hbufs;
    (void)hbuf_hash;
    (void)rowbuf;
    (void)vblocks;
    if (g_send_seam.info_fill == nullptr) {
        return not_yet(inst);
    }
    return g_send_seam.info_fill(inst, task, sel, good_rows, sel != nullptr ? sel->n_rows : 0,
                                 thread_no);
}

// Completed by the send endpoints: without a seam no mark can be queued.
int32_t
fldr_send_commit_enqueue(fldr_send_sys* sys, uint32_t thread_no, fldr_task* task,
                         int32_t identity_flag, int64_t identity_value, int32_t file_no,
                         int64_t file_offset, int64_t first_row)
{
    (void)identity_flag;
    (void)identity_value;
    (void)file_no;
    (void)file_offset;
    (void)first_row;
    if (g_send_seam.commit_enqueue == nullptr) {
        return not_yet(sys->inst);
    }
    return g_send_seam.commit_enqueue(sys, thread_no, task);
}

// Completed by the send endpoints: the seam sets the endpoint up; once it did,
// the node and the endpoint count (release stores, the endpoint first).
int32_t
fldr_add_send_thread(fldr_inst* inst, fldr_mpp_site* site)
{
    if (g_send_seam.add_send_thread == nullptr) {
        return not_yet(inst);
    }
    fldr_send_sys* sys = &inst->send_sys;
    const uint16_t slot = sys->n_eps;
    sys->eps[slot].site_no = static_cast<uint16_t>(site->site_no);
    const int32_t rc = g_send_seam.add_send_thread(inst, site);
    if (rc != 0) {
        return rc;
    }
    sys->order[slot] = static_cast<uint16_t>(site->site_no);
    __atomic_store_n(&inst->mpp_info->n_sites, static_cast<uint16_t>(inst->mpp_info->n_sites + 1),
                     __ATOMIC_RELEASE);
    __atomic_store_n(&sys->n_eps, static_cast<uint16_t>(slot + 1), __ATOMIC_RELEASE);
    return 0;
}

// Completed by the packing's block creators: blocks made as the task thread
// needs them, a source block of text columns and typed ones of the table.
bdta3*
fldr_create_client_bdta(rt_memobj* mem, fldr_table* table, uint32_t rows)
{
    xqenv* env = fldr_get_env();
    const uint16_t n = table->n_cols == 0xFFFF ? 0 : table->n_cols;
    std::vector<uint16_t> types(n > 0 ? n : 1, 2);
    bdta3* b = bdta3_create_ex(env, mem, n, types.data(), __FILE__, __LINE__);
    if (b == nullptr) {
        return nullptr;
    }
    for (uint16_t i = 0; i < n; i++) {
        if (bdta3_col_data_create_for_fldr(env, mem, &b->cols[i], 2, rows) != 0) {
            bdta3_free(env, mem, b);
            return nullptr;
        }
    }
    return b;
}

bdta3*
fldr_create_server_bdta(rt_memobj* mem, fldr_table* table, uint32_t rows)
{
    const uint16_t n = table->n_cols == 0xFFFF ? 0 : table->n_cols;
    std::vector<uint16_t> types(n > 0 ? n : 1, 2);
    for (uint16_t i = 0; i < n; i++) {
        types[i] = table->cols[i].type;
    }
    return fldr_bdta_create(fldr_get_env(), mem, rows, n, types.data());
}

bdta3*
fldr_create_sel_bdta(rt_memobj* mem, fldr_table* table)
{
    const uint16_t n = table->n_cols == 0xFFFF ? 0 : table->n_cols;
    std::vector<uint16_t> types(n > 0 ? n : 1, 2);
    for (uint16_t i = 0; i < n; i++) {
        types[i] = table->cols[i].type;
    }
    return bdta3_create_ex(fldr_get_env(), mem, n, types.data(), __FILE__, __LINE__);
}

// Completed by the packing: vertical blocks are not made, so vertical tables are
// refused.
int32_t
fldr_create_vtbl_bdta(rt_memobj* mem, fldr_table* table, bdta3** out)
{
    (void)mem;
    (void)table;
    (void)out;
    return FLDR_E_NOT_SUPPORTED;
}

}  // extern "C"
