// Loader instances: defaults, the global list, reuse and destruction.
#include <string.h>

#include "fexp_int.h"
#include "fldr_int.h"
#include "xq/cpu.h"

namespace {

// Copies at most cap - 1 bytes and always terminates, so a longer text is cut. The capacity must
// be at least 1, or cap - 1 would wrap.
void
fldr_copy_text(char* dst, size_t cap, const char* src)
{
    size_t n = strnlen(src, cap - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Sets only the options whose default is not zero; the rest rely on the memset in
// fldr_init_instance, which must therefore come first.
void
fldr_init_opts(fldr_inst* inst)
{
    fldr_opts* o = &inst->opts;
    o->port = FLDR_PORT_DEFAULT;
    o->index_option = 1;
    o->send_node_number = 20;
    fldr_file_init(&o->badfile, "fldr.bad");
    // Marks the character code as not chosen; borrow replaces it with the local code.
    o->character_code = -2;
    fldr_file_init(&o->log, "fldr.log");
    o->load = INT64_MAX;
    o->read_rows = 100000;
    o->direct = 1;
    o->rows = 50000;
    o->errors = 100;
    o->mode = 1;
    o->sub_mode = 1;
    o->mpp_client = 1;
    o->buffer_node_size = 10 * FLDR_MIB;
    o->bldr_num = 64;
    o->bdta_size = 5000;
    o->conflict_flag = 2;
    fldr_copy_text(o->lob_file_name, sizeof(o->lob_file_name), "xqfldr.lob");
    o->attr57 = 2;
    o->single_hldr_hp = 1;
    o->inet_type = 0xFFFF;
    o->log_size = FLDR_MIB;
    o->lob_as_varchar_size = 10;
    o->log_level = 3;
    o->reconn_time = 5;
    fldr_file_init(&o->plog, "ldrp.log");
    o->nodata_col_flag = 1;

    int32_t code = 0;
    int32_t lang = 0;
    mout_get_local_code_ex(&code, &lang);
    o->local_code = code;
    inst->lang_id = lang;
    uint16_t cpus = cpu_get_cpu_num();
    // An unknown processor count is treated as one, so there is at least one task thread.
    if (cpus == 0) {
        cpus = 1;
    }
    o->task_thread_number = cpus;
    // There are at least two row buffers: one processor gives 2, eight give 8.
    inst->row_buffer_count = cpus == 1 ? 2 : cpus;
}

}  // namespace

extern "C" {

void
fldr_file_init(fldr_file* file, const char* path)
{
    // The instance's own files start from a cleared record; the rest is the load
    // records' file set-up.
    memset(file, 0, sizeof(*file));
    fldr_init_file(file, path);
}

// Compares the first eight bytes with the magic number, so magic must stay the first member of
// fldr_inst. The handle has to point at readable memory; only null is caught before the read.
int32_t
fldr_check_handle_valid(const void* handle)
{
    if (handle == nullptr) {
        return 0;
    }
    uint64_t magic;
    memcpy(&magic, handle, sizeof(magic));
    return magic == FLDR_INST_MAGIC ? 1 : 0;
}

// Overwrites the record without freeing what its pointers refer to. The column count 0xFFFF marks
// a table not yet read, and the identity column is -1 because 0 is a valid position.
void
fldr_init_table_info(fldr_table* table)
{
    memset(table, 0, sizeof(*table));
    table->n_cols = 0xFFFF;
    table->huge_type = -1;
    table->identity_col = -1;
}

// Creates a hash and a mutex, so it runs once per instance; fldr_free releases both.
void
fldr_init_index_info(fldr_index_info* info)
{
    info->n_index = 0;
    info->hash = xq_hash_create(fldr_get_env(), 1024, __FILE__, __LINE__);
    os_mutex2_create(&info->mutex);
    info->n_entries = 0;
    info->first = nullptr;
    info->last = nullptr;
}

void
fldr_init_load_rs(fldr_load_rs* rs)
{
    // The mutex has to exist first, because the reset below enters it.
    os_mutex2_create(&rs->mutex);
    fldr_deinit_load_rs(rs);
}

// Serves both as the first set-up and as the reset between loads, which is why it leaves the mutex
// itself alone.
void
fldr_deinit_load_rs(fldr_load_rs* rs)
{
    // Under the mutex: a stop of the program reads what the files lack at any
    // moment, also while a load starts.
    os_mutex2_enter(&rs->mutex);
    rs->ptr = nullptr;
    rs->rows_error = 0;
    rs->rows_read = 0;
    rs->stat12 = 0;
    rs->rows_loaded = 0;
    memset(rs->counters, 0, sizeof(rs->counters));
    rs->bad_lost = 0;
    rs->bad_errno = 0;
    rs->bad_path[0] = '\0';
    rs->log_lost = 0;
    rs->log_errno = 0;
    rs->log_full = 0;
    rs->bad_full = 0;
    rs->srv_refused = 0;
    rs->srv_code = 0;
    rs->srv_text[0] = '\0';
    os_mutex2_exit(&rs->mutex);
}

void
fldr_init_bind(fldr_inst* inst)
{
    memset(inst->bind_sets, 0, sizeof(inst->bind_sets));
}

// Everything is zeroed first, and the lines after it set only what must differ from zero. Fields
// such as lob_cache_col start at -1 because 0 would be a valid value.
void
fldr_init_instance(fldr_inst* inst)
{
    memset(inst, 0, sizeof(*inst));
    inst->magic = FLDR_INST_MAGIC;
    inst->run_kind = 8;
    inst->send_sys.inst = inst;
    os_mutex2_create(&inst->mutex);
    os_mutex2_create(&inst->msg_mutex);
    os_mutex2_create(&inst->path_mutex);
    inst->multi_word = -2;
    inst->owner = inst;
    inst->rt_map_capacity = 1000;
    inst->server_mode = -1;
    inst->arg_type_err = -1;
    inst->lob_cache_col = -1;
    fldr_init_opts(inst);
    fldr_init_index_info(&inst->index_info);
    os_mutex2_create(&inst->clear_mutex);
    os_mutex2_create(&inst->build_mutex);
    os_mutex2_create(&inst->mpp_mutex);
    os_event2_create(&inst->clear_event);
    // The event starts out set because fldr_uninitialize and fldr_free wait for it. Without this,
    // an instance that never ran a progress thread would block there for good.
    os_event2_set(&inst->clear_event);
    inst->index_state = 1;
    fldr_init_load_rs(&inst->load_rs);
    fldr_init_bind(inst);
    fldr_init_table_info(&inst->table);
    fldr_init_diag(&inst->diag);
}

// Puts the instance at the newest end of the global list. In an empty list it becomes the oldest
// as well.
void
fldr_add_instance(fldr_inst* inst)
{
    fldr_global* g = fldr_get_global_obj();
    os_mutex2_enter(&g->list_mutex);
    inst->next = g->newest;
    inst->prev = nullptr;
    if (g->newest != nullptr) {
        g->newest->prev = inst;
    } else {
        g->oldest = inst;
    }
    g->newest = inst;
    g->n_inst++;
    os_mutex2_exit(&g->list_mutex);
}

// Each neighbour is joined to the other, and a missing neighbour means that the list's end moves
// instead. Removing the sole instance leaves both ends null. The instance must be in the list.
void
fldr_remove_instance(fldr_inst* inst)
{
    fldr_global* g = fldr_get_global_obj();
    os_mutex2_enter(&g->list_mutex);
    // The list runs from the newest through next to the oldest.
    if (inst->prev != nullptr) {
        inst->prev->next = inst->next;
    } else {
        g->newest = inst->next;
    }
    if (inst->next != nullptr) {
        inst->next->prev = inst->prev;
    } else {
        g->oldest = inst->prev;
    }
    g->n_inst--;
    inst->next = nullptr;
    inst->prev = nullptr;
    os_mutex2_exit(&g->list_mutex);
}

int32_t
ldr_alloc(fldr_handle* handle, uint32_t creator_kind)
try {
    if (handle == nullptr) {
        return FLDR_ERROR;
    }
    // Allocated without a pool, as the instance's own does not exist yet; fldr_free releases it
    // the same way.
    auto* inst = static_cast<fldr_inst*>(
        fldr_mem_alloc(fldr_get_env(), nullptr, sizeof(fldr_inst), __FILE__, __LINE__));
    if (inst == nullptr) {
        return FLDR_ERROR;
    }
    fldr_init_instance(inst);
    fldr_add_instance(inst);
    inst->creator_kind = creator_kind;
    *handle = inst;
    // The handle is written only after the set-up is complete, so a failed call leaves the
    // caller's variable unchanged.
    return 0;
} catch (...) {
    return fldr_api_caught(nullptr);
}

int32_t
fldr_alloc(fldr_handle* handle)
try {
    return ldr_alloc(handle, 3);
} catch (...) {
    return fldr_api_caught(nullptr);
}

void
fldr_inst_enter(fldr_inst* inst)
{
    os_mutex2_enter(&inst->mutex);
}

void
fldr_inst_exit(fldr_inst* inst)
{
    os_mutex2_exit(&inst->mutex);
}

// Clears what belongs to one load but keeps the pool and the heap, which stay until the next
// make_memory or fldr_free.
void
fldr_deinit_instance_for_reuse(fldr_inst* inst)
{
    fldr_deinit_bind(inst);
    if (inst->lob_cache != nullptr) {
        // The cache came from the instance's pool, so this has to run while the pool still exists.
        fldr_mem_free(fldr_get_env(), inst->mem, inst->lob_cache);
        inst->lob_cache = nullptr;
    }
    inst->lob_cache_len = 0;
    inst->lob_cache_col = -1;
    if (inst->opts.badfile.fd != -1) {
        fldr_file_close(&inst->opts.badfile);
    }
    fldr_init_table_info(&inst->table);
    fldr_deinit_load_rs(&inst->load_rs);
}

// Releases what was allocated from the instance's pool, so it must run before fldr_inst_free_mem.
// Without a pool there is nothing to release. Pointers are reset as they go, which makes a second
// call harmless.
void
fldr_inst_free_args(fldr_inst* inst)
{
    if (inst->mem == nullptr) {
        return;
    }
    xqenv* env = fldr_get_env();
    fldr_inst_free_mpp_info(inst);
    for (void*& map : inst->rt_maps) {
        fldr_mem_free(env, inst->mem, map);
        map = nullptr;
    }
    fldr_mem_free(env, inst->mem, inst->col_fmts);
    inst->col_fmts = nullptr;
    fldr_cvt_seps_free(inst);
    fldr_mem_free(env, inst->mem, inst->table.cols);
    inst->table.cols = nullptr;
    fldr_mem_free(env, inst->mem, inst->table.lob_cols);
    inst->table.lob_cols = nullptr;
    inst->table.n_lob_cols = 0;
}

// The pool and the heap are tested separately, because make_memory can fail after creating only
// the heap.
void
fldr_inst_free_mem(fldr_inst* inst)
{
    xqenv* env = fldr_get_env();
    if (inst->mem != nullptr) {
        rt_memobj_destroy(env, inst->mem);
        inst->mem = nullptr;
    }
    if (inst->heap != nullptr) {
        mem_heap_free(env, inst->heap);
        inst->heap = nullptr;
    }
}

// Gives 1 when this instance or one of its extra instances has a warning or a refused row. An
// invalid handle gives 0, the same as no warning.
int32_t
fldr_inst_get_warn_flag(fldr_handle handle)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return 0;
    }
    const fldr_inst* inst = static_cast<const fldr_inst*>(handle);
    if (inst->warn_flag != 0 || inst->load_rs.rows_error > 0) {
        return 1;
    }
    if (inst->multi_set != nullptr) {
        // Goes by capacity and not by count, because the count drops to 0 once the group has run
        // while its instances remain. Slot 0 is skipped, as in fldr_free.
        for (uint32_t i = 1; i < inst->multi_set->capacity; i++) {
            const fldr_inst* extra = inst->multi_set->insts[i];
            if (extra != nullptr && (extra->warn_flag != 0 || extra->load_rs.rows_error > 0)) {
                return 1;
            }
        }
    }
    return 0;
}

int64_t
fldr_get_inst_send_rows(fldr_handle handle)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return 0;
    }
    return static_cast<const fldr_inst*>(handle)->load_rs.rows_loaded;
}

// Ends the use of the instance but keeps it for another fldr_initialize. With how at 0 a load
// still open is finished; with 1 its transaction is rolled back. Other values are refused with the
// code for an uninitialised instance.
int32_t
fldr_uninitialize(fldr_handle handle, int32_t how)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    // The progress thread of the last load reads the options this resets.
    os_event2_wait(&inst->clear_event);
    fldr_clear_diag(&inst->diag);
    if (inst->initialized == 0 || (how != 0 && how != 1)) {
        fldr_inst_add_diag(inst, FLDR_E_UNINITIALIZED, nullptr);
        return FLDR_ERROR;
    }
    if (how == 0) {
        if (inst->completed == 0) {
            (void)fldr_finish(inst);
        }
    } else if (inst->hcon != nullptr) {
        (void)vexa_rollback(inst->hcon);
    }
    // Still set after a rollback, which does not go through fldr_finish; the worker system must
    // stop before the connection is dropped.
    if (inst->worker_flag != 0) {
        fldr_sys_deinit_for_bind_insert(inst);
    }
    fldr_disconnect(inst);
    fldr_deinit_instance_for_reuse(inst);
    inst->table.n_lob_cols = 0;
    inst->initialized = 0;
    return 0;
} catch (...) {
    return fldr_api_caught(handle);
}

// Stops what still runs, ends the load, then releases memory. The threads that use the instance
// must end first, and the magic number goes last, so the methods called on the way still accept
// the handle.
int32_t
fldr_free(fldr_handle handle)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    // The progress thread prints through the instance's log and messages and
    // reads its options: it ends before any of them goes.
    os_event2_wait(&inst->clear_event);
    if (inst->fexp_ts != nullptr) {
        fexp_release(inst);
    }
    fldr_api_export* ex = inst->api_export;
    if (ex != nullptr && ex->queue != nullptr) {
        // Set before the wake-up below, so the exporting side finds the stop request when it runs
        // again.
        inst->export_stop = 1;
        // The outer mutex is taken before the inner one and released after it; other code that
        // takes both has to keep this order.
        os_mutex2_enter(&ex->outer_mutex);
        os_mutex2_enter(&ex->inner_mutex);
        // Nodes are chained through their first word.
        while (ex->queued_first != nullptr) {
            void* node = ex->queued_first;
            void* next;
            memcpy(&next, node, sizeof(next));
            ex->queued_first = next;
            ex->n_queued--;
            // The node becomes the tail of the free list, so its link is cleared before the old
            // tail is pointed at it. One semaphore count is given per node, matching the growth of
            // n_free.
            memset(node, 0, sizeof(void*));
            if (ex->free_last != nullptr) {
                memcpy(ex->free_last, &node, sizeof(node));
            } else {
                ex->free_first = node;
            }
            ex->free_last = node;
            ex->n_free++;
            os_semaphore_v(&ex->free_sema);
        }
        ex->queued_last = nullptr;
        os_mutex2_exit(&ex->inner_mutex);
        os_mutex2_exit(&ex->outer_mutex);
        os_event2_set(&ex->wake_event);
        // The queues and the event may still be in use until the exporting side reports its end,
        // so the event is freed only after this wait.
        os_event2_wait(&inst->export_done);
        os_event2_free(&inst->export_done);
    }
    if (inst->multi_set != nullptr) {
        // Extra instances outlive the group that made them (its count is 0 once
        // it ran), so every slot is looked at.
        for (uint32_t i = 1; i < inst->multi_set->capacity; i++) {
            int32_t rc =
                inst->multi_set->insts[i] == nullptr ? 0 : fldr_free(inst->multi_set->insts[i]);
            // A result above 1 ends the call with this instance still alive. Slots already freed
            // are null by then, so a repeated call passes over them.
            if (rc > 1) {
                return rc;
            }
            inst->multi_set->insts[i] = nullptr;
        }
        inst->multi_set->count = 0;
        fldr_multi_load_set_free(inst);
    }
    fldr_clear_diag(&inst->diag);
    if (inst->initialized != 0) {
        (void)fldr_uninitialize(inst, 1);
    }
    // Whatever the log thread still holds goes to disk before the memory goes.
    fldr_log_sys_destory(&inst->log_sys);
    os_mutex2_free(&inst->mutex);
    os_mutex2_free(&inst->msg_mutex);
    os_mutex2_free(&inst->load_rs.mutex);
    os_mutex2_free(&inst->path_mutex);
    os_event2_free(&inst->clear_event);
    os_mutex2_free(&inst->clear_mutex);
    os_mutex2_free(&inst->build_mutex);
    os_mutex2_free(&inst->mpp_mutex);
    xqenv* env = fldr_get_env();
    fldr_deinit_diag(env, &inst->diag);
    fldr_remove_instance(inst);
    // The entries are cleared while the hash and the mutex still exist; those two go after them.
    fldr_index_info_clear(inst, &inst->index_info);
    xq_hash_table_free(env, inst->index_info.hash);
    inst->index_info.hash = nullptr;
    os_mutex2_free(&inst->index_info.mutex);
    fldr_inst_free_args(inst);
    fldr_inst_free_mpp_info(inst);
    fldr_inst_free_mem(inst);
    fldr_opts_free_texts(inst);
    for (fldr_args*& args : inst->run_args) {
        // gbl_args can be one of these records, so it is reset before the record it points to is
        // freed.
        if (inst->gbl_args == args) {
            inst->gbl_args = nullptr;
        }
        if (args != nullptr) {
            // explicit_bzero is used because a compiler may drop a plain memset on memory that is
            // about to be freed.
            explicit_bzero(args, sizeof(*args));
        }
        fldr_mem_free(env, nullptr, args);
        args = nullptr;
    }
    // The passwords lie inside the instance itself, so they are wiped before its memory goes back.
    explicit_bzero(inst->opts.password, sizeof(inst->opts.password));
    explicit_bzero(inst->opts.ssl_pwd, sizeof(inst->opts.ssl_pwd));
    // A stale handle must fail the check once the record is back in the pool.
    inst->magic = 0;
    fldr_mem_free(env, nullptr, inst);
    return 0;
} catch (...) {
    return fldr_api_caught(handle);
}

}  // extern "C"
