// Least forms of the data path's calls, completed by the loader data path (files,
// rows, task and send threads, export and import). The run and bound-row calls
// answer "Not supported" through a replaceable hook; the rest do what the front
// needs of them and nothing more.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "fldr_int.h"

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
fldr_batch_inner(fldr_inst* inst, int64_t* rows)
{
    (void)inst;
    *rows = 0;
    return 0;
}

int32_t
fldr_build_rt_env_for_bind_insert(fldr_inst* inst, int32_t set_no)
{
    return g_path_hook(__func__, inst, 0, set_no, 0);
}

int32_t
fldr_fill_bind_data(fldr_inst* inst, int32_t rows, int32_t set_no, int64_t batch_id)
{
    if (inst->status == -1) {
        return FLDR_ERROR;
    }
    return g_path_hook(__func__, inst, rows, set_no, batch_id);
}

int32_t
fldr_fill_bind_data_batch(fldr_inst* inst, int32_t rows, int32_t set_no, int64_t batch_id,
                          fldr_task** task, int32_t* accepted)
{
    (void)task;
    if (accepted != nullptr) {
        *accepted = 0;
    }
    return g_path_hook(__func__, inst, rows, set_no, batch_id);
}

int32_t
fldr_fill_bind_data_batch_over(fldr_inst* inst, int64_t batch_id, fldr_task* task)
{
    (void)task;
    if (inst->status == -1) {
        return FLDR_ERROR;
    }
    return g_path_hook(__func__, inst, 0, 0, batch_id);
}

int32_t
fldr_find_sub_no_interval(fldr_inst* inst, void* sub_table, void* value, int32_t* part_no)
{
    (void)sub_table;
    (void)value;
    (void)part_no;
    return g_path_hook(__func__, inst, 0, 0, 0);
}

int32_t
fldr_get_dtype_from_ctype(int32_t c_type, int32_t* dtype)
{
    static const int32_t kTypes[] = {18, 2, 7, 7, 7, 8, 10, 11};
    if (c_type < 1 || c_type > 8) {
        return FLDR_E_INVALID_DTYPE;
    }
    *dtype = kTypes[c_type - 1];
    return 0;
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

void
fldr_show_thread(fldr_inst* inst)
{
    (void)inst;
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

// Completed by the task thread: it answers the start handshake, takes its
// queue's tasks and frees them, and ends on its end mark. Rows it is handed are
// not loaded, so the run is marked failed with "Not supported".
void*
fldr_task_thread(void* arg)
{
    auto* start = static_cast<fldr_thread_start*>(arg);
    fldr_inst* inst = start->inst;
    fldr_task_sys* sys = &inst->task_sys;
    const uint32_t no = start->thread_no;
    os_event2_set(&sys->start_event);
    for (;;) {
        fldr_task* t = fldr_task_check(sys, no);
        if (t == nullptr) {
            continue;
        }
        const int32_t kind = t->kind;
        if (kind != FLDR_TASK_END && t->n_rows > 0) {
            fldr_inst_enter(inst);
            const bool first = inst->status != FLDR_ERROR;
            inst->status = FLDR_ERROR;
            fldr_inst_exit(inst);
            if (first) {
                fldr_print_err(inst, FLDR_E_NOT_SUPPORTED, nullptr, 0);
            }
        }
        fldr_rowbuf_put(&inst->buf_pool, t->rowbuf);
        fldr_task_free(sys, t);
        if (kind == FLDR_TASK_END) {
            break;
        }
    }
    if (__atomic_sub_fetch(&sys->n_running, 1, __ATOMIC_ACQ_REL) == 0) {
        os_event2_set(&sys->event);
    }
    return nullptr;
}

// Completed by the runtime table information of partitioned tables.
void
fldr_drp_htab_rt_info(fldr_inst* inst)
{
    (void)inst;
}

// Completed by the runtime table information and the multi-table direct path.
int32_t
fldr_crt_rt_info(fldr_inst* inst)
{
    return g_path_hook(__func__, inst, 0, 0, 0);
}

int32_t
fldr_prepare_exec_direct_multi(fldr_inst* inst)
{
    return g_path_hook(__func__, inst, 0, 0, 0);
}

int32_t
fldr_deal_direct_for_multi(fldr_inst* inst)
{
    return g_path_hook(__func__, inst, 0, 0, 0);
}

// Completed by the packing of rows into send nodes.
void
fldr_inc_discard_count(fldr_inst* inst, int64_t n)
{
    os_mutex2_enter(&inst->load_rs.mutex);
    inst->load_rs.stat12 += n;
    os_mutex2_exit(&inst->load_rs.mutex);
}

// Completed by the export's row text: no conversion of server texts.
int32_t
fexp_err_cnvt_mode(fldr_inst* inst)
{
    (void)inst;
    return 0;
}

// Completed by the exports to files and from an Oracle source.
int32_t
fldr_export_data(fldr_load* load, fldr_inst* inst)
{
    (void)load;
    return g_path_hook(__func__, inst, 0, 0, 0);
}

int32_t
fldr_export_ora(fldr_load* load, fldr_inst* inst)
{
    (void)load;
    return g_path_hook(__func__, inst, 0, 0, 0);
}

}  // extern "C"
