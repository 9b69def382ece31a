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

void
fldr_sys_deinit_for_bind_insert(fldr_inst* inst)
{
    inst->worker_flag = 0;
}

// Completed by the worker system and the reader: the task, send and log threads,
// and the rows of the data files.
int32_t
fldr_sys_init(fldr_inst* inst)
{
    return g_path_hook(__func__, inst, 0, 0, 0);
}

void
fldr_sys_deinit(fldr_inst* inst)
{
    (void)inst;
}

int32_t
fldr_read_rows_and_build_task(fldr_inst* inst, fldr_data_file* file)
{
    (void)file;
    return g_path_hook(__func__, inst, 0, 0, 0);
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

// Completed by the normal INSERT load.
int32_t
fldr_deal_normal(fldr_inst* inst, fldr_load* load)
{
    (void)load;
    return g_path_hook(__func__, inst, 0, 0, 0);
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
