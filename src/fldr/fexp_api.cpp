// The in-memory export: control text runs an export in background threads and
// the caller takes the filled write nodes as blocks of text rows, until the
// release of the handle ends the run.
#include <string.h>

#include "fexp_int.h"
#include "xq/utl.h"

using namespace fexp;

namespace {

// Only the low 16 bits count, and 0 and 1 pass: -1 becomes 65535 and fails.
bool
ok(int32_t rc)
{
    return static_cast<uint16_t>(rc) < 2;
}

// Puts the real code into the instance's diagnostics and gives back the general FLDR_ERROR, so
// callers can refuse in one return statement.
int32_t
refuse(fldr_inst* inst, int32_t code)
{
    fldr_inst_add_diag(inst, code, nullptr);
    return FLDR_ERROR;
}

// The instance's server connection with its hash settings, tried again while the
// reconnection attempts allow: 0 or -1.
int32_t
connect(fldr_inst* inst)
{
    // The count is a local copy that fldr_process_reconn_init works on through the pointer, so the
    // option itself keeps its value for the next export.
    int32_t attempts = inst->opts.reconn;
    for (;;) {
        int32_t rc = fldr_dll_connect_server(inst);
        if (ok(rc)) {
            rc = fldr_set_use_new_hash_flag(inst);
        }
        if (ok(rc)) {
            return 0;
        }
        // A failed hash setting counts as a failed connection too, so whatever was opened is
        // closed before the next attempt.
        fldr_disconnect_server(inst);
        if (fldr_process_reconn_init(inst, &attempts) < 0) {
            return FLDR_ERROR;
        }
    }
}

fexp_tsk_sys*
running(fldr_handle handle)
{
    return static_cast<fexp_tsk_sys*>(static_cast<fldr_inst*>(handle)->fexp_ts);
}

}  // namespace

extern "C" {

// Ends the run in the background. The instance pointer is read first because ts is freed here. The
// order matters: fexp_ts is cleared after the teardown, and the event comes last because
// fexp_release waits for it and then frees it.
void*
fexp_buffer_out_thread(void* arg)
{
    auto* ts = static_cast<fexp_tsk_sys*>(arg);
    fldr_inst* inst = ts->inst;
    fexp_set_tsk_over(ts);
    fexp_deinit_tsk_sys(ts);
    fldr_mem_free(env(), inst->mem, ts);
    __atomic_store_n(&inst->fexp_ts, nullptr, __ATOMIC_RELEASE);
    os_event2_set(&inst->export_done);
    return nullptr;
}

// Prepares and starts the run, then returns 0 while the threads work on; the rows are collected
// with fldr_fetch_data_len and fldr_fetch_data. Until the connection is made, nothing has been
// built that would need undoing.
int32_t
fldr_export(fldr_handle handle, const char* control)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    if (control == nullptr) {
        return refuse(inst, FLDR_E_NULL_POINTER);
    }
    // One export at a time for each instance: a task system that is still set belongs to a run
    // that has not ended.
    if (inst->fexp_ts != nullptr) {
        return refuse(inst, FLDR_E_NOT_SUPPORTED);
    }
    if (fldr_inst_create_mem(inst) != 0) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    // The argument block is allocated once and kept for later calls, which is why it is
    // initialised again on each call below.
    if (inst->run_args[0] == nullptr) {
        inst->run_args[0] = static_cast<fldr_args*>(
            fldr_mem_alloc(env(), nullptr, sizeof(fldr_args), __FILE__, __LINE__));
        if (inst->run_args[0] == nullptr) {
            return refuse(inst, FLDR_E_OUT_OF_MEMORY);
        }
    }
    fldr_args* args = inst->run_args[0];
    fldr_init_ctrl_args(args);
    fldr_init_args(args);
    fldr_set_ini_args(inst, args);
    fldr_cp_args_from_inst(inst, args);
    inst->run_kind = 8;
    int32_t rc = fldr_exec_ctl_parse(inst, control, args);
    // Results 0 and 1 let the export go on; anything else goes back to the caller unchanged.
    if (rc >= 2 || rc < 0) {
        return rc;
    }
    if (inst->opts.mode != 2 || inst->opts.export_mode != 2) {
        fldr_inst_add_diag(inst, FLDR_E_NOT_SUPPORTED, nullptr);
        return FLDR_E_NOT_SUPPORTED;
    }
    fldr_deal_badfile_path(inst);
    rc = fldr_exec_ctl_init_log(inst, 8);
    if (rc >= 2 || rc < 0) {
        return rc;
    }
    if (connect(inst) != 0) {
        return FLDR_ERROR;
    }
    fpar_load_node* first = inst->ctl_result != nullptr ? inst->ctl_result->first : nullptr;
    fpar_load_node* next = nullptr;
    // The control text must hold exactly one load, so a second one left in next is refused as
    // well.
    if (first == nullptr || fldr_check_multi_load(inst, first, &next) != 1 || next != nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_NOT_SUPPORTED, nullptr);
        return FLDR_E_NOT_SUPPORTED;
    }
    fldr_load* load = first->load;
    inst->cur_load = load;
    auto* ts = static_cast<fexp_tsk_sys*>(
        fldr_mem_alloc(env(), inst->mem, sizeof(fexp_tsk_sys), __FILE__, __LINE__));
    if (ts == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    // The build can stop halfway, and the teardown then has to tell unset members from set ones;
    // fexp_close_ep_files, for one, tests for a null eps.
    memset(ts, 0, sizeof(*ts));
    ts->start_tick = xq_get_usec_tick_count();
    rc = fexp_build_tsk_sys(ts, load, inst);
    if (rc >= 0 &&
        os_thread_create(fexp_buffer_out_thread, ts, nullptr, "fexp_buffer_out_thread") < 0) {
        rc = FLDR_ERROR;
    }
    if (rc < 0) {
        // What the build started ends and is released before the failure goes back.
        inst->export_stop = 1;
        // The closing thread does not exist on this path, so its work is done here in the same
        // order. The event is freed here too, because fexp_release returns early once fexp_ts is
        // null.
        fexp_stop_write_sys(ts);
        fexp_set_tsk_over(ts);
        fexp_deinit_tsk_sys(ts);
        fldr_mem_free(env(), inst->mem, ts);
        inst->fexp_ts = nullptr;
        os_event2_free(&inst->export_done);
        fldr_inst_add_diag(inst, rc, nullptr);
        return FLDR_ERROR;
    }
    return 0;
} catch (...) {
    // No C++ exception may leave through the C interface, so it is turned into a return code.
    return fldr_api_caught(handle);
}

// Hands out the next filled node as an opaque block with its length in bytes. The caller passes
// the block to fldr_fetch_data, which copies it and gives the node back.
int32_t
fldr_fetch_data_len(fldr_handle handle, void** block, uint32_t* length)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    fexp_tsk_sys* ts = running(handle);
    if (ts == nullptr || block == nullptr || length == nullptr) {
        return refuse(inst, FLDR_E_NULL_POINTER);
    }
    *block = nullptr;
    *length = 0;
    if (ts->drained != 0) {
        return 0;
    }
    fexp_write_node* node = fexp_get_used_write_node(ts->write_sys);
    // A node without rows marks the end of the data. Its return and the drained flag make later
    // calls answer with a null block without asking for another node.
    if (node->n_rows == 0) {
        fexp_set_write_node_free(ts->write_sys, node);
        ts->drained = 1;
        return 0;
    }
    *block = node;
    *length = node->used;
    return 0;
}

int32_t
fldr_fetch_data(fldr_handle handle, void* block, char* dest, uint32_t capacity)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    fexp_tsk_sys* ts = running(handle);
    if (ts == nullptr || block == nullptr) {
        return refuse(inst, FLDR_E_NULL_POINTER);
    }
    auto* node = static_cast<fexp_write_node*>(block);
    // The node is not given back here, so the caller can try again with the same block and a
    // larger buffer.
    if (capacity < node->used || (dest == nullptr && node->used > 0)) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    memcpy(dest, node->buf, node->used);
    // From here on the node can be filled again, so the block must not be used any more.
    fexp_set_write_node_free(ts->write_sys, node);
    return 0;
}

void
fexp_release(fldr_inst* inst)
{
    auto* ts = static_cast<fexp_tsk_sys*>(__atomic_load_n(&inst->fexp_ts, __ATOMIC_ACQUIRE));
    if (ts == nullptr) {
        return;
    }
    // The stop flag is set before the write system is stopped. After the wait ts is already freed
    // by the closing thread and must not be touched; only the event is left to free.
    __atomic_store_n(&inst->export_stop, 1, __ATOMIC_RELEASE);
    fexp_stop_write_sys(ts);
    os_event2_wait(&inst->export_done);
    os_event2_free(&inst->export_done);
}

}  // extern "C"
