/* The built-in defaults of a value set. */
#include <string.h>

#include "cfg_priv.h"
#include "ini_info.h"
#include "ini_priv.h"

extern "C" {

// Fills a whole value set with its built-in defaults, taking the cluster mode either from the
// environment or from the caller. Table defaults go in first, by the kind each entry carries, then
// the list buffers are emptied, and later steps overwrite fields or derive them. The order
// matters, because the cluster overrides and the derived sizes build on fields filled earlier.
#define INI_LIST_BUF 512u

static void
ini_def_list_reset(char* buf, char** ptr)
{
    memset(buf, 0, INI_LIST_BUF);
    *ptr = buf;
}

void
ini_set_default_value(xqenv* env, ini_info* set)
{
    ini_set_default_value_low(set, ini_get_value2(env, INI_PARA_DPC_MODE), 0);
}

void
ini_set_default_value_low(ini_info* set, int32_t dpc_mode, int32_t secure_flag)
{
    if (set == nullptr) {
        return;
    }
    // 1. integer and floating fields
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        const ini_def_ent& d = ini_def_tbl[n];
        uint8_t* f = ini_field_in(set, n);
        if (d.kind == INI_DEF_INT) {
            memcpy(f, &d.ival, sizeof d.ival);
        } else if (d.kind == INI_DEF_DOUBLE) {
            memcpy(f, &d.dval, sizeof d.dval);
        }
    }
    // 2. texts; the list-valued ones start over in their inline buffers
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        const ini_def_ent& d = ini_def_tbl[n];
        if (d.kind != INI_DEF_TEXT) {
            continue;
        }
        char* f = (char*)ini_field_in(set, n);
        // Clearing the full capacity first leaves no tail of a longer earlier text behind the new
        // one.
        memset(f, 0, d.cap);
        memcpy(f, d.sval, strlen(d.sval));
    }
    // Each list pointer must aim at this set's own buffer, so a plain byte copy of a set would
    // still point into its source.
    ini_def_list_reset(set->rs_cache_tables_buf, &set->rs_cache_tables);
    ini_def_list_reset(set->load_table_buf, &set->load_table);
    ini_def_list_reset(set->load_htable_buf, &set->load_htable);
    memset(set->load_htable_sum, 0, sizeof set->load_htable_sum);
    ini_def_list_reset(set->clt_cache_tables_buf, &set->clt_cache_tables);
    ini_def_list_reset(set->db_file_name_convert_buf, &set->db_file_name_convert);
    set->rs_cache_tables_n = 0;
    set->clt_cache_tables_n = 0;

    // 3. security parameters, unless the system page already gave them
    if (global_sysinfo_load == 0) {
        for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
            const ini_def_ent& d = ini_def_tbl[n];
            if (d.kind == INI_DEF_SEC) {
                memcpy(ini_field_in(set, n), &d.ival, sizeof d.ival);
            }
        }
    }
    // 4. distributed-cluster variants
    if (dpc_mode != 0) {
        set->lpq_motion_factor = 2.0;
        set->parallel_policy = 1;
        // Adds a bit to the table default, unlike the plain overrides around it: 1 becomes 5.
        set->enhanced_bexp_trans_gen |= 4;
        set->query_info_bits = 1;
        set->merge_opt_flag = 0;
    }
    // 5. secure start-up
    set->inherit_priv_mode = secure_flag == 1 ? 0 : 1;
    // 6. a Raft archive keeps the standby's redo buffer small
    set->redos_buf_size = arch_cfg_get_raft_cnt() >= 1 ? 128 : 1024;
    // 7. derived values
    set->temp_size = (int32_t)(((uint32_t)global_ini_info.global_page_size / 256) & 0xFFFu);
    set->page_tail_size = ini_get_def_page_tail_size(-1, 0, 0, 0);
    set->rac_n_ctls = 132096;
    set->rac_n_pools = set->buffer_pools < 2 ? 2 : set->buffer_pools;
    uint32_t page_kb = (uint32_t)set->global_page_size / 1024;
    // Two per cent of the buffer's pages: with buffer 1000 and 8192-byte pages, 1000 * 1024 / 8 is
    // 128000 pages, which gives 2560 here and 12800 for large_mem_threshold. A page size under
    // 1024 gives 0 instead of a division by zero.
    set->small_table_threshold =
        page_kb == 0 ? 0 : (int32_t)((double)((uint32_t)set->buffer * 1024u / page_kb) * 0.02);
    set->large_mem_threshold = 5 * set->small_table_threshold;
    set->work_thrd_stack_limit = (set->work_thrd_stack_size - set->work_thrd_reserve_size) * 1024;
    // 8. the running set's trigger lock, whichever set was filled
    global_ini_info.trig_dml_lock = 0;
}

}  // extern "C"
