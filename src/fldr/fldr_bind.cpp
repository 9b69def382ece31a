// Bound rows: a program binds its own arrays column by column into one of the 64
// binding sets and hands rows to the data path, which converts and ships them.
#include <string.h>

#include "fldr_int.h"
#include "fldr_send.h"

namespace {

constexpr int32_t kColsNotBound = -65012;
constexpr int32_t kErrorMax = -65044;

bool
set_ok(int32_t set_no)
{
    return set_no >= 0 && set_no < FLDR_BIND_SETS;
}

}  // namespace

extern "C" {

void
fldr_bind_init_items(fldr_bind_col* cols, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        memset(&cols[i], 0, sizeof(cols[i]));
        cols[i].c_type = -1;
    }
}

int32_t
fldr_bind_alloc(fldr_inst* inst, fldr_bind_set* set, int32_t col)
{
    if (col > FLDR_BIND_COLS_MAX) {
        fldr_inst_add_diag(inst, FLDR_E_INVALID_PARAM, nullptr);
        return FLDR_E_INVALID_PARAM;
    }
    int32_t cap = set->cols == nullptr ? FLDR_BIND_GROW : set->capacity + FLDR_BIND_GROW;
    while (cap < col) {
        cap += FLDR_BIND_GROW;
    }
    xqenv* env = fldr_get_env();
    auto* cols = static_cast<fldr_bind_col*>(fldr_mem_alloc(
        env, inst->mem, sizeof(fldr_bind_col) * static_cast<size_t>(cap), __FILE__, __LINE__));
    if (cols == nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_E_OUT_OF_MEMORY;
    }
    int32_t old = set->cols == nullptr ? 0 : set->capacity;
    if (old > 0) {
        memcpy(cols, set->cols, sizeof(fldr_bind_col) * static_cast<size_t>(old));
        fldr_mem_free(env, inst->mem, set->cols);
    }
    fldr_bind_init_items(cols + old, cap - old);
    set->cols = cols;
    set->capacity = static_cast<int16_t>(cap);
    set->n_slots = set->capacity;
    return 0;
}

void
fldr_deinit_bind(fldr_inst* inst)
{
    xqenv* env = fldr_get_env();
    for (fldr_bind_set& set : inst->bind_sets) {
        set.n_slots = 0;
        set.max_col = 0;
        if (set.cols != nullptr) {
            for (int32_t i = 0; i < set.capacity; i++) {
                fldr_mem_free(env, inst->mem, set.cols[i].cvt_buf);
            }
            fldr_mem_free(env, inst->mem, set.cols);
            set.cols = nullptr;
        }
        set.capacity = 0;
    }
}

int32_t
fldr_bind_nth(fldr_handle handle, int32_t col, int32_t c_type, const char* fmt, void** value_ptrs,
              void* data, int32_t elem_len, int32_t total_len, int32_t* ind, int32_t set_no)
try {
    if (fldr_check_handle_valid(handle) == 0 || !set_ok(set_no)) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    fldr_clear_diag(&inst->diag);
    if (inst->initialized == 0) {
        fldr_inst_add_diag(inst, FLDR_E_UNINITIALIZED, nullptr);
        return FLDR_ERROR;
    }
    // Column 0 has no slot, a column past the table feeds nothing, and a format
    // must fit its field with the terminator.
    if (col < 1 || (col <= FLDR_BIND_COLS_MAX && col > inst->table.n_cols) ||
        (fmt != nullptr && strlen(fmt) >= FLDR_BIND_FMT_FIELD)) {
        fldr_inst_add_diag(inst, FLDR_E_INVALID_PARAM, nullptr);
        return FLDR_ERROR;
    }
    fldr_bind_set* set = &inst->bind_sets[set_no];
    if (set->cols == nullptr || set->capacity < col) {
        if (fldr_bind_alloc(inst, set, col) != 0) {
            return FLDR_ERROR;
        }
    }
    fldr_bind_col* slot = &set->cols[col - 1];
    if (value_ptrs != nullptr) {
        slot->value_ptrs = value_ptrs;
    } else {
        slot->data = data;
    }
    slot->elem_len = elem_len;
    slot->total_len = total_len;
    slot->ind = ind;
    slot->bound = 1;
    slot->c_type = c_type;
    if (fmt != nullptr) {
        memcpy(slot->fmt, fmt, strlen(fmt) + 1);
    }
    if (col > set->max_col) {
        set->max_col = static_cast<int16_t>(col);
    }
    return 0;
} catch (...) {
    return fldr_api_caught(handle);
}

int32_t
fldr_bind(fldr_handle handle, int32_t col, int32_t c_type, const char* fmt, void* data,
          int32_t elem_len, int32_t* ind)
try {
    return fldr_bind_nth(handle, col, c_type, fmt, nullptr, data, elem_len, 0, ind, 0);
} catch (...) {
    return fldr_api_caught(handle);
}

int32_t
fldr_sendrows_nth_prepare(fldr_handle handle, int32_t set_no)
{
    if (fldr_check_handle_valid(handle) == 0 || !set_ok(set_no)) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    // The send threads stop the instance while this thread runs: read and marked
    // as they do.
    if (fldr_inst_stopped(inst) != 0) {
        return FLDR_ERROR;
    }
    fldr_clear_diag(&inst->diag);
    if (inst->initialized == 0) {
        fldr_inst_add_diag(inst, FLDR_E_UNINITIALIZED, nullptr);
        return FLDR_ERROR;
    }
    if (inst->bind_sets[set_no].cols == nullptr) {
        fldr_inst_stop(inst);
        fldr_inst_add_diag(inst, kColsNotBound, nullptr);
        return FLDR_ERROR;
    }
    // The build stops the instance when an endpoint or a thread cannot start,
    // which takes the instance mutex: the build holds a lock of its own.
    os_mutex2_enter(&inst->build_mutex);
    if (inst->worker_flag == 0) {
        const uint32_t records = fldr_api_start(inst);
        int32_t rc = fldr_build_rt_env_for_bind_insert(inst, set_no);
        if (rc != 0 && rc != 1) {
            // Parts of the build that ran short of memory say so by their result
            // only: the reason comes first.
            if (rc == FLDR_E_OUT_OF_MEMORY && fldr_api_start(inst) == records) {
                fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            }
            fldr_inst_add_diag(inst, 0, "Failed to build work threads.");
            fldr_inst_stop(inst);
            os_mutex2_exit(&inst->build_mutex);
            return rc;
        }
        inst->worker_flag = 1;
    }
    os_mutex2_exit(&inst->build_mutex);
    if (fldr_gbl_err_reache_max(inst) != 0) {
        fldr_inst_stop(inst);
        fldr_inst_add_diag(inst, kErrorMax, nullptr);
        return FLDR_ERROR;
    }
    return 0;
}

int32_t
fldr_sendrows_nth(fldr_handle handle, int32_t rows, int32_t set_no, int64_t batch_id)
try {
    int32_t rc = fldr_sendrows_nth_prepare(handle, set_no);
    if (rc != 0) {
        return rc;
    }
    if (rows < 0) {
        return FLDR_ERROR;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    fldr_inst_enter(inst);
    inst->load_rs.rows_read += rows;
    fldr_inst_exit(inst);
    rc = fldr_fill_bind_data(inst, rows, set_no, batch_id);
    return rc != 0 || inst->status == FLDR_ERROR ? FLDR_ERROR : 0;
} catch (...) {
    return fldr_api_caught(handle);
}

int32_t
fldr_sendrows(fldr_handle handle, int32_t rows)
try {
    return fldr_sendrows_nth(handle, rows, 0, 0);
} catch (...) {
    return fldr_api_caught(handle);
}

int32_t
fldr_sendrows_nth_batch(fldr_handle handle, int32_t rows, int32_t set_no, int64_t batch_id,
                        void** task, int32_t* accepted)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    // Task threads may still be handing on a task of an earlier synchronous call.
    __atomic_store_n(&inst->run_kind, 6u, __ATOMIC_RELEASE);
    if (accepted != nullptr) {
        *accepted = 0;
    }
    int32_t rc = fldr_sendrows_nth_prepare(handle, set_no);
    if (rc != 0) {
        return rc;
    }
    if (rows < 0) {
        return FLDR_ERROR;
    }
    if (task == nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_INVALID_PARAM, nullptr);
        return FLDR_ERROR;
    }
    fldr_inst_enter(inst);
    inst->load_rs.rows_read += rows;
    fldr_inst_exit(inst);
    auto** held = reinterpret_cast<fldr_task**>(task);
    rc = fldr_fill_bind_data_batch(inst, rows, set_no, batch_id, held, accepted);
    return rc != 0 || inst->status == FLDR_ERROR ? FLDR_ERROR : 0;
} catch (...) {
    return fldr_api_caught(handle);
}

int32_t
fldr_sendrows_nth_2_over(fldr_handle handle, int64_t batch_id, void* task)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    if (task == nullptr) {
        return inst->status == FLDR_ERROR ? FLDR_ERROR : 0;
    }
    return fldr_fill_bind_data_batch_over(inst, batch_id, static_cast<fldr_task*>(task));
} catch (...) {
    return fldr_api_caught(handle);
}

int32_t
fldr_batch(fldr_handle handle, int64_t* rows)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    fldr_clear_diag(&inst->diag);
    if (inst->initialized == 0) {
        fldr_inst_add_diag(inst, FLDR_E_UNINITIALIZED, nullptr);
        return FLDR_ERROR;
    }
    if (rows == nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_INVALID_PARAM, nullptr);
        return FLDR_ERROR;
    }
    return fldr_batch_inner(inst, rows);
} catch (...) {
    return fldr_api_caught(handle);
}

int32_t
fldr_control(fldr_handle handle, int32_t op, int32_t value, void* arg)
try {
    (void)op;
    (void)value;
    (void)arg;
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    if (inst->initialized != 0) {
        fldr_clear_diag(&inst->diag);
        return 0;
    }
    fldr_inst_add_diag(inst, FLDR_E_UNINITIALIZED, nullptr);
    return FLDR_ERROR;
} catch (...) {
    return fldr_api_caught(handle);
}

int32_t
fldr_col_fmt(fldr_handle handle, int32_t col, const char* fmt)
{
    (void)col;
    (void)fmt;
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_clear_diag(&static_cast<fldr_inst*>(handle)->diag);
    return FLDR_ERROR;
}

}  // extern "C"
