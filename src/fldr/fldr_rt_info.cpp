// Runtime table information, the preparation and direct load of multi-table
// groups, and two counters and the export's error-data writer.
#include <stdio.h>
#include <string.h>

#include "fldr_route.h"
#include "fldr_send.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kUnsupportedType = -65034;

xqenv*
env_of()
{
    return fldr_get_env();
}

// Takes size bytes from the instance's memory, filled with zeros. The callers rely on that: an
// unset root, cell or entry reads as null. A failed allocation gives null, which each caller
// checks itself.
void*
alloc_zero(fldr_inst* inst, size_t size)
{
    void* p = fldr_mem_alloc(env_of(), inst->mem, size, __FILE__, __LINE__);
    if (p != nullptr) {
        memset(p, 0, size);
    }
    return p;
}

// The cast turns negative codes into large values, so one comparison accepts 0 and 1 and refuses
// the rest: -1 becomes 4294967295 and fails, and so does 100.
bool
ok(int32_t rc)
{
    return static_cast<uint32_t>(rc) < 2;
}

// Builds the flat registry used for every table that does not take the cell registry. With
// n_entries 0 the entry array stays null, and that is a success.
int32_t
xtab_rt_info(fldr_inst* inst, uint32_t n_entries, const char* text)
{
    auto* rt = static_cast<fldr_xtab_rt_info*>(alloc_zero(inst, sizeof(fldr_xtab_rt_info)));
    void** entries = nullptr;
    if (rt != nullptr && n_entries > 0) {
        entries = static_cast<void**>(alloc_zero(inst, sizeof(void*) * n_entries));
    }
    // Only rt can be held here: entries is null whenever this branch is taken, either because rt
    // failed first or because its own allocation did.
    if (rt == nullptr || (n_entries > 0 && entries == nullptr)) {
        fldr_mem_free(env_of(), inst->mem, rt);
        fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, text);
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_E_NOMEM;
    }
    rt->n_entries = n_entries;
    rt->entries = entries;
    inst->xtab_rt = rt;
    return 0;
}

// A missing group set counts as 0, which the callers below take as the sign to work on the
// instance itself as a single table.
uint16_t
group_count(const fldr_inst* inst)
{
    return inst->multi_set != nullptr ? inst->multi_set->count : 0;
}

}  // namespace

extern "C" {

// Builds the registry of a table's sub-tables: a zeroed cell array, each node linked into it, and
// one node chosen as root. The registry is stored on the instance only when it is complete, so a
// failing call leaves htab_rt as it was.
int32_t
fldr_crt_htab_rt_info(fldr_inst* inst)
{
    // Keeps bldr_num above the number of task threads: with 4 threads, a bldr_num of 4 is raised
    // to 5, while 6 stays as it is.
    if (inst->opts.bldr_num <= inst->opts.task_thread_number) {
        inst->opts.bldr_num = static_cast<uint16_t>(inst->opts.task_thread_number + 1);
    }
    const fldr_htab_info* h = inst->table.hp_info;
    const uint32_t n_nodes = h != nullptr ? h->n_sub : 0;
    // The array has at least 1024 cells and grows with the table: 10 nodes give 1024 cells, 3000
    // nodes give 3000.
    const uint32_t cells = n_nodes > 1024 ? n_nodes : 1024;
    auto* reg = static_cast<fldr_htab_rt_info*>(alloc_zero(inst, sizeof(fldr_htab_rt_info)));
    auto** arr =
        reg != nullptr
            ? static_cast<fldr_sub_table**>(alloc_zero(inst, sizeof(fldr_sub_table*) * cells))
            : nullptr;
    if (reg == nullptr || arr == nullptr) {
        fldr_mem_free(env_of(), inst->mem, reg);
        return FLDR_E_NOMEM;
    }
    reg->n_cells = cells;
    reg->cells = arr;
    for (uint32_t i = 0; i < n_nodes; i++) {
        fldr_sub_table* node = h->subs[i];
        if (node == nullptr) {
            continue;
        }
        fldr_htab_link(reg, node);
        // Either marker value, 0 or all ones, makes a node the root. The loop does not stop at a
        // match, so the last marked node wins.
        if (node->value_a == 0xFFFFFFFFu || node->value_a == 0) {
            reg->root = node;
        }
    }
    // Without a marked node the first sub-table serves as root, but only if it is itself
    // partitioned. Otherwise both allocations are given back and the call fails, since later code
    // reads reg->root.
    if (reg->root == nullptr) {
        if (n_nodes == 0 || h->subs[0] == nullptr ||
            fldr_table_is_sub_horizon_partition(h->subs[0]) == 0) {
            fldr_mem_free(env_of(), inst->mem, arr);
            fldr_mem_free(env_of(), inst->mem, reg);
            return FLDR_E_NO_ROOT;
        }
        reg->root = h->subs[0];
    }
    // In the DPC mode a root on node 0 is on every node. Set here, before any task
    // thread reads it.
    if (inst->dpc_mode != 0 && reg->root->site_no == 0) {
        reg->root->site_no = static_cast<int16_t>(FLDR_EP_ALL);
    }
    inst->htab_rt = reg;
    // The flag keeps a second call from creating the mutex over a live one; fldr_drp_htab_rt_info
    // clears it when the mutex goes.
    if (inst->interval_mutex_made == 0) {
        os_mutex2_create(&inst->interval_mutex);
        inst->interval_mutex_made = 1;
    }
    return 0;
}

// One null entry for each entry of the vertical partition information; a table without that
// information gets an empty registry.
int32_t
fldr_crt_vtab_rt_info(fldr_inst* inst)
{
    const uint32_t n = inst->table.vp_info != nullptr ? inst->table.vp_info->n_entries : 0;
    return xtab_rt_info(inst, n, "malloc vtab failed");
}

int32_t
fldr_crt_ntab_rt_info(fldr_inst* inst)
{
    return xtab_rt_info(inst, 0, "alloc ntab_rt info failed");
}

// Chooses the registry by partition type: 2 builds the cell registry with its root, 1 an entry
// array, and any other value a registry without entries.
int32_t
fldr_crt_rt_info(fldr_inst* inst)
{
    switch (inst->table.part_type) {
    case 2:
        return fldr_crt_htab_rt_info(inst);
    case 1:
        return fldr_crt_vtab_rt_info(inst);
    default:
        return fldr_crt_ntab_rt_info(inst);
    }
}

void
fldr_drp_htab_rt_info(fldr_inst* inst)
{
    // The records live in the instance's memory; only the mutex made with the
    // registry goes, once no task thread can take it.
    if (inst->interval_mutex_made != 0) {
        os_mutex2_free(&inst->interval_mutex);
        inst->interval_mutex_made = 0;
    }
}

// Builds the information of each table in the group, or of the instance itself when there is no
// group. The first negative code ends the loop; tables handled before it keep what they got.
int32_t
fldr_crt_rt_info_for_multi(fldr_inst* inst)
{
    const uint16_t n = group_count(inst);
    if (n == 0) {
        return fldr_crt_rt_info(inst);
    }
    for (uint16_t k = 0; k < n; k++) {
        const int32_t rc = fldr_crt_rt_info(inst->multi_set->insts[k]);
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

// Prepares one table for a direct load. The order matters: the names must stand before the table
// information is fetched, the table's columns must be known before a load without a column list
// can borrow them, and the mapping must exist before the LOB check reads it.
int32_t
fldr_prepare_exec_direct_single(fldr_inst* inst)
{
    fldr_load* load = inst->cur_load;
    if (load == nullptr) {
        return FLDR_ERROR;
    }
    fldr_init_table_info(&inst->table);
    fldr_init_bad_file(inst, load);
    const char* schema = load->sch_name[0] != '\0' ? load->sch_name : inst->login_schema;
    // Both names are cut to 128 bytes, whatever length the control file gave.
    snprintf(inst->table.schema, sizeof(inst->table.schema), "%.128s", schema);
    snprintf(inst->table.name, sizeof(inst->table.name), "%.128s", load->tab_name);
    load->tab_info = &inst->table;
    int32_t rc = 0;
    // A run of kind 5 asks the server nothing here: the given names also become the server names,
    // the columns are mapped, and the load mode, row count and index steps below are passed over.
    if (inst->run_kind == 5) {
        memcpy(inst->table.svr_schema, inst->table.schema, sizeof(inst->table.svr_schema));
        memcpy(inst->table.svr_name, inst->table.name, sizeof(inst->table.svr_name));
        rc = fldr_map_col(inst);
        if (rc != 0) {
            fldr_inst_add_diag(inst, rc, nullptr);
        }
        return rc;
    }
    if (fldr_get_tab_info(inst) != 0) {
        return FLDR_ERROR;
    }
    rc = fldr_load_cols_from_table(inst, load);
    if (rc != 0) {
        return rc;
    }
    rc = fldr_map_col(inst);
    if (rc == 0) {
        rc = fldr_ctr_lob_col_check(inst);
    }
    if (rc != 0) {
        fldr_inst_add_diag(inst, rc, nullptr);
        return rc;
    }
    fldr_table_lob_cols_get(&inst->table);
    if (inst->table.class_type == 1 && inst->opts.enable_class_type == 0) {
        fldr_inst_add_diag(inst, kUnsupportedType, nullptr);
        return FLDR_ERROR;
    }
    if (inst->opts.mpp_client == 1 && fldr_get_tab_mpp_info(inst) != 0) {
        return FLDR_ERROR;
    }
    if (inst->mpp_info != nullptr && inst->dpc_mode == 0 && !ok(vexa_commit(inst->hcon))) {
        fldr_add_vexa_diag(VSQL_HANDLE_DBC, inst->hcon, &inst->diag, inst->lang_id,
                           inst->opts.local_code);
        return FLDR_ERROR;
    }
    // Settles a mode of 'N' from the append option. fldr_chk_load_mode does the same again, which
    // is harmless because a settled mode comes back unchanged.
    load->method = fldr_update_load_mode(load->method, inst->opts.append_option);
    rc = fldr_chk_load_mode(inst, load);
    if (rc != 0) {
        return rc;
    }
    // Only an appending load needs the rows already present; both start counters begin from the
    // same number.
    if (load->method == 'A') {
        int64_t count = 0;
        if (fldr_get_table_rs_count(inst, &inst->table, &count) != 0) {
            return FLDR_ERROR;
        }
        inst->start_rows = count;
        inst->start_rows_work = count;
    }
    if (inst->opts.sub_mode != 4 &&
        fldr_get_index_info_low(inst, inst->hcon, &inst->index_info) != 0) {
        return FLDR_ERROR;
    }
    return 0;
}

int32_t
fldr_prepare_exec_direct_multi(fldr_inst* inst)
{
    const uint16_t n = group_count(inst);
    if (n == 0) {
        return fldr_prepare_exec_direct_single(inst);
    }
    for (uint16_t k = 0; k < n; k++) {
        // The preparation of a single table reads its load from cur_load, so each instance must be
        // given its own load before the call.
        fldr_inst* each = inst->multi_set->insts[k];
        each->cur_load = inst->multi_set->loads[k];
        const int32_t rc = fldr_prepare_exec_direct_single(each);
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

// Runs the direct load of a whole group: announces every table, sets up the shared run, reads the
// data files once for all tables, then tears down and reports. Without a group it does the same
// for the instance's own load.
int32_t
fldr_deal_direct_for_multi(fldr_inst* inst)
{
    fldr_load* load = inst->cur_load;
    const uint16_t n = group_count(inst);
    for (uint16_t k = 0; k < n; k++) {
        fldr_inst* each = inst->multi_set->insts[k];
        fldr_print_during_load(inst->multi_set->loads[k], &each->table, each);
    }
    if (n == 0 && load != nullptr) {
        fldr_print_during_load(load, &inst->table, inst);
    }
    int32_t rc = 0;
    // A row limit of 0 loads nothing, but the reports before and after are still printed.
    if (inst->opts.load != 0 && load != nullptr) {
        rc = fldr_crt_rt_info_for_multi(inst);
        if (rc < 0) {
            return rc;
        }
        // Each load's rows are split by its own separators.
        for (uint16_t k = 0; k < n && rc >= 0; k++) {
            rc = fldr_cvt_seps_prepare(inst->multi_set->insts[k], inst->multi_set->loads[k]);
        }
        if (rc >= 0 && n == 0) {
            rc = fldr_cvt_seps_prepare(inst, load);
        }
        if (rc < 0) {
            return rc;
        }
        rc = fldr_sys_init_for_multi(inst);
        if (rc < 0) {
            return rc;
        }
        // The counters are cleared after the setup and before the first row, so they hold this
        // load alone. Counters 3 and 4 receive the microsecond ticks at the start and the end of
        // reading.
        fldr_deinit_load_rs(&inst->load_rs);
        inst->load_rs.counters[3] = static_cast<int64_t>(xq_get_usec_tick_count());
        // A reader failure ends the group's load with its code, as it ends a load
        // of one table.
        rc = fldr_read_data_files(inst, load, 0);
        // Runs whether or not the reading failed, and before the separator copies of the tables
        // are freed.
        fldr_sys_deinit_for_multi(inst);
        for (uint16_t k = 0; k < n; k++) {
            fldr_cvt_seps_free(inst->multi_set->insts[k]);
        }
        fldr_cvt_seps_free(inst);
        inst->load_rs.counters[4] = static_cast<int64_t>(xq_get_usec_tick_count());
    }
    if (rc < 0) {
        // Every table of the group reports the failed load: the rows of each that
        // were committed before the failure stay, and are counted.
        inst->status = FLDR_ERROR;
        for (uint16_t k = 0; k < n; k++) {
            if (inst->multi_set->insts[k] != nullptr) {
                inst->multi_set->insts[k]->status = FLDR_ERROR;
            }
        }
    }
    fldr_print_after_load_for_multi(inst);
    // Emptied only after the final report. From here group_count gives 0, so later calls on this
    // instance take the path of a single table.
    if (inst->multi_set != nullptr) {
        inst->multi_set->count = 0;
    }
    inst->multi_load = 0;
    return rc < 0 ? rc : 0;
}

// Takes back n rejected rows. The mutex orders this with other changes made under it, and the
// atomic update keeps the counter whole for a reader that does not lock.
void
fldr_dec_err_count(fldr_inst* inst, int64_t n)
{
    os_mutex2_enter(&inst->load_rs.mutex);
    __atomic_sub_fetch(&inst->load_rs.rows_error, n, __ATOMIC_RELEASE);
    os_mutex2_exit(&inst->load_rs.mutex);
}

// Appends len bytes of refused export data to path. In mode 1 the write happens here under the log
// mutex; in other modes the mutex is handed on to the writer, so it is not held at that call.
int32_t
fldr_log_err_data(fldr_inst* inst, const char* path, const char* text, uint32_t len,
                  const char* schema, const char* table)
{
    // The export writes its own bad rows: no header record goes in front of them.
    inst->bad_header = 2;
    if (inst->opts.bad_file_mode == 1) {
        fldr_global* g = fldr_get_global_obj();
        os_mutex2_enter(&g->log_mutex_b);
        const int32_t rc = fldr_log_write_to_file(path, text, len);
        os_mutex2_exit(&g->log_mutex_b);
        return rc;
    }
    const int32_t rc = fldr_log_by_offset_low(path, text, len, &fldr_get_global_obj()->log_mutex_b,
                                              schema, table, "xqfldr");
    // Only this second path prints a message to standard output on failure; both paths give the
    // code back to the caller.
    if (rc < 0) {
        char msg[256] = {};
        fldr_mout_lookup(msg, sizeof(msg), -10039, 0);
        fputs(msg, stdout);
    }
    return rc;
}

}  // extern "C"
