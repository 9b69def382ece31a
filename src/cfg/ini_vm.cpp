/* The VM parameter record of a running statement: filled from the session block,
 * the running set (only when the system-level VM values changed since the VM last
 * copied them) and fixed values, adjusted so that related sizes agree, changed by
 * single values and by a statement's hint list. One VM belongs to one thread; no
 * lock is taken. */
#include <string.h>

#include "ini_info.h"
#include "ini_priv.h"
#include "ini_vm_priv.h"
#include "xq/cfg.h"
#include "xq/ini.h"
#include "xq/mem.h"

namespace {

// Fills and corrects the parameter record a VM works from, and answers questions about values for
// a statement or session. The fills walk the table ini_vm_fields, whose rows give a parameter
// number, a byte offset, a width and a source. ini_init_vm_para_value runs the session,
// running-set and fixed-value fills and then ini_adjust_vm_para_value, which comes last because it
// compares fields with each other. Getters such as ini_get_parallel_policy_by_env ask the VM
// first, then the session block, then ini_get_value2.
const ini_vm_field*
field_of(uint32_t n)
{
    for (const ini_vm_field& f : ini_vm_fields) {
        if (f.para_no == n) {
            return &f;
        }
    }
    return nullptr;
}

// Writes v in the field's own width. An 8-byte field is left alone, so a double has to be copied
// by the caller, as copy_running does.
void
put(ini_vm_para* rec, const ini_vm_field& f, int64_t v)
{
    uint8_t* p = (uint8_t*)rec + f.offset;
    if (f.width == 1) {
        *p = (uint8_t)v;
    } else if (f.width == 4) {
        int32_t x = (int32_t)v;
        memcpy(p, &x, sizeof x);
    }
}

int32_t
get(const ini_vm_para* rec, const ini_vm_field& f)
{
    const uint8_t* p = (const uint8_t*)rec + f.offset;
    if (f.width == 1) {
        return *p;
    }
    int32_t x;
    memcpy(&x, p, sizeof x);
    return x;
}

// The offset comes from the alter table, because ini_vm_fields describes the VM record and not the
// block. n is not checked and must belong to a four-byte parameter.
int32_t
block_i32(const ini_info* block, uint32_t n)
{
    int32_t v;
    memcpy(&v, (const uint8_t*)block + xqini_alter_array_1[n].offset, sizeof v);
    return v;
}

void
copy_running(ini_vm_para* rec, const ini_vm_field& f)
{
    if (f.width == 8) {
        double d;
        memcpy(&d, xqini_alter_array_1[f.para_no].run_value, sizeof d);
        memcpy((uint8_t*)rec + f.offset, &d, sizeof d);
        return;
    }
    int64_t v = block_i32(&global_ini_info, f.para_no);
    // Megabytes become bytes, so 64 is kept as 67108864. The product is formed in 64 bits, which a
    // 32-bit parameter cannot overflow.
    if (f.source == INI_VM_SRC_RUNNING_MB) {
        v *= 1048576;
    }
    put(rec, f, v);
}

/* The hint setter's numbers: the hint parameters and twelve the statement engine
 * sets the same way. */
bool
hint_settable(uint32_t n)
{
    static const uint32_t kExtra[] = {INI_PARA_PARALLEL_POLICY,
                                      INI_PARA_ENABLE_TMP_TAB_ROLLBACK,
                                      INI_PARA_STAT_OPT_FLAG,
                                      INI_PARA_SMALL_TABLE_THRESHOLD,
                                      INI_PARA_PTX_ROLLBACK,
                                      INI_PARA_MAX_SCAN_PAGES,
                                      INI_PARA_INS_MODE,
                                      INI_PARA_DPRTSK_PARALLEL_NUM,
                                      INI_PARA_DPRTSK_EXTENT_MERGE,
                                      INI_PARA_DPR_EXTENT_OFF_RETRY,
                                      INI_PARA_LARGE_OBJECT_THRESHOLD,
                                      INI_PARA_NO_USE_0};
    if (ini_is_vm_hint(n)) {
        return true;
    }
    for (uint32_t x : kExtra) {
        if (x == n) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

// Copies only the rows sourced from the session block. block must not be null here;
// ini_init_vm_para_value passes the running set in place of a null one.
void
ini_init_vm_sess_ini(const ini_info* block, ini_vm* vm)
{
    for (const ini_vm_field& f : ini_vm_fields) {
        if (f.source != INI_VM_SRC_SESSION) {
            continue;
        }
        int32_t v = block_i32(block, f.para_no);
        if (f.para_no == INI_PARA_USE_DHASH_FLAG && v == 1) {
            v = 2;
        }
        put(&vm->para, f, v);
    }
}

void
ini_init_vm_sys_ini(xqenv* env, ini_vm* vm)
{
    (void)env;
    // These two are taken on each call, ahead of the version test, so they are current even when
    // the stamp matches.
    vm->para.my_strict_tables = global_ini_info.my_strict_tables;
    vm->para.enable_monitor = (uint8_t)global_ini_info.enable_monitor;
    int64_t ver = ini_get_global_vm_sysini_ver();
    if (vm->stamp == ver) {
        return;
    }
    // The stamp takes the version read before the copying. If the version goes up while the loop
    // runs, the stamp lags behind it and the next call copies again.
    vm->stamp = ver;
    for (const ini_vm_field& f : ini_vm_fields) {
        if (f.source == INI_VM_SRC_RUNNING || f.source == INI_VM_SRC_RUNNING_MB) {
            copy_running(&vm->para, f);
        }
    }
}

void
ini_init_vm_special_ini(xqenv* env, ini_vm* vm, int32_t mode)
{
    (void)env;
    /* No host hook answers the audit query here: the VM reads 0. */
    vm->para.enable_audit = 0;
    vm->para.enable_strict_check = 1;
    vm->para.enable_tmp_tab_rollback = mode == 2 ? 0 : global_ini_info.enable_tmp_tab_rollback;
    vm->para.timeout = 0;
    vm->para.ins_mode = 0;
}

// Compares as unsigned, so a field holding -1 counts as 4294967295 and exceeds the other sizes
// instead of passing as small.
void
ini_adjust_vm_para_value(ini_vm_para* p)
{
    auto u = [](int32_t v) { return (uint32_t)v; };
    if (u(p->hj_blk_size) > u(p->hj_buf_size)) {
        p->hj_blk_size = p->hj_buf_size;
    }
    // A buffer that would take the whole global size is cut to half of it, at most 100000: with a
    // global size of 400 a buffer of 500 becomes 200, and with 250000 a buffer of 300000 becomes
    // 100000.
    if (u(p->hj_buf_size) >= u(p->hj_buf_global_size)) {
        uint32_t h = u(p->hj_buf_global_size) / 2;
        p->hj_buf_size = (int32_t)(h > 100000 ? 100000 : h);
    }
    // The buffer is corrected before the block, so the block is held to the final size: global
    // 1000, buffer 1200 and block 800 end as buffer 500 and block 500.
    if (u(p->hagr_buf_size) >= u(p->hagr_buf_global_size)) {
        uint32_t h = u(p->hagr_buf_global_size) / 2;
        p->hagr_buf_size = (int32_t)(h > 500000 ? 500000 : h);
    }
    if (u(p->hagr_blk_size) > u(p->hagr_buf_size)) {
        p->hagr_blk_size = p->hagr_buf_size;
    }
    // Bit 8 implies bit 1. It has to be set before the test below, or the sort sizes would go
    // unchecked.
    if ((p->sort_flag & 8) != 0) {
        p->sort_flag |= 1;
    }
    if ((p->sort_flag & 1) != 0) {
        if (u(p->sort_buf_size) >= u(p->sort_buf_global_size)) {
            uint32_t h = u(p->sort_buf_global_size) / 2;
            p->sort_buf_size = (int32_t)(h > 2048 ? 2048 : h);
        }
        if ((p->sort_flag & 4) == 0 && u(p->sort_blk_size) >= u(p->sort_buf_size)) {
            p->sort_blk_size = p->sort_buf_size;
        }
        if (u(p->sort_buf_single_size) < u(p->sort_blk_size)) {
            p->sort_buf_single_size = p->sort_blk_size;
        }
        // The raise to the block size comes first and this limit second, so the global size wins
        // when the two conflict.
        if (u(p->sort_buf_single_size) > u(p->sort_buf_global_size)) {
            p->sort_buf_single_size = p->sort_buf_global_size;
        }
    }
    if (global_ini_info.dpc_mode != 0 && u(p->max_sql_level) > 128) {
        p->max_sql_level = 128;
    }
}

void
ini_init_vm_para_value(xqenv* env, const ini_info* block, ini_vm* vm, int32_t mode)
{
    if (vm == nullptr) {
        return;
    }
    ini_init_vm_sess_ini(block != nullptr ? block : &global_ini_info, vm);
    ini_init_vm_sys_ini(env, vm);
    ini_init_vm_special_ini(env, vm, mode);
    ini_adjust_vm_para_value(&vm->para);
}

// Changes one value by number, then brings related sizes in line. A number without a field stores
// nothing. Among the double parameters only undo_retention is taken, from dvalue; the others
// return with no change.
void
ini_set_vm_ini_value(ini_vm_para* rec, uint32_t n, int32_t value, double dvalue)
{
    if (rec == nullptr) {
        return;
    }
    if (n < INI_PARA_NUM && ini_para_is_double(n)) {
        if (n == INI_PARA_UNDO_RETENTION) {
            rec->undo_retention = dvalue;
        }
        return;
    }
    const ini_vm_field* f = field_of(n);
    if (f != nullptr && f->width != 8) {
        put(rec, *f, value);
    }
    ini_adjust_vm_para_value(rec);
}

}  // extern "C"

namespace {
// Stores one hinted value if the number may be hinted and has an integer field. On false neither
// the record nor *prev has changed. Sizes are not adjusted here, so a caller with several hints
// can do that once at the end.
bool
hint_store(ini_vm_para* rec, uint32_t n, int32_t value, int32_t* prev)
{
    if (rec == nullptr || !hint_settable(n)) {
        return false;
    }
    const ini_vm_field* f = field_of(n);
    if (f == nullptr || f->width == 8) {
        return false;
    }
    if (prev != nullptr) {
        *prev = get(rec, *f);
    }
    put(rec, *f, value);
    return true;
}
}  // namespace

extern "C" {

void
ini_set_vm_ini_hint_value(ini_vm_para* rec, uint32_t n, int32_t value, int32_t* prev)
{
    hint_store(rec, n, value, prev);
}

// Applies the hints in list order, recording replaced values in saved. With a value of 4 and hints
// 2 and then 1 for the same number, saved gets 4 and then 2, so putting values back must run from
// last to first to end at 4.
void
ini_set_vm_ini_value_from_hint_lst_with_set_org(xqenv* env, ini_vm* vm, rt_memobj* mem,
                                                ini_hint_lst* hints, ini_hint_saved_lst* saved,
                                                int32_t remove)
{
    if (vm == nullptr || hints == nullptr || hints->count == 0) {
        return;
    }
    ini_hint* h = hints->first;
    while (h != nullptr) {
        ini_hint* next = h->next;
        int32_t prev = 0;
        bool applied = hint_store(&vm->para, h->para_no, h->value, &prev);
        if (applied && saved != nullptr && mem != nullptr && mem->alloc_fn != nullptr) {
            ini_hint_saved* s = (ini_hint_saved*)mem->alloc_fn(
                env, mem->ctx, sizeof(ini_hint_saved), __FILE__, __LINE__);
            if (s != nullptr) {
                s->para_no = h->para_no;
                s->prev_value = prev;
                s->next = nullptr;
                s->prev = saved->last;
                if (saved->last != nullptr) {
                    saved->last->next = s;
                } else {
                    saved->first = s;
                }
                saved->last = s;
                saved->count++;
            }
        }
        // Refused hints are taken off too, so the list ends empty. Nodes are freed through mem,
        // which must be where they were allocated.
        if (remove != 0) {
            if (h->prev != nullptr) {
                h->prev->next = h->next;
            } else {
                hints->first = h->next;
            }
            if (h->next != nullptr) {
                h->next->prev = h->prev;
            } else {
                hints->last = h->prev;
            }
            hints->count--;
            if (mem != nullptr && mem->free_fn != nullptr) {
                mem->free_fn(env, mem->ctx, h);
            }
        }
        h = next;
    }
    // One adjustment after the last hint, since a buffer and its global size may be hinted in
    // either order.
    ini_adjust_vm_para_value(&vm->para);
}

}  // extern "C"

/* ---------------------------------------------------------------- values by statement and session */

namespace {

const xqvm*
vm_of(xqenv* env)
{
    return env != nullptr ? vm_get_from_env(env) : nullptr;
}

const ini_info*
block_of(xqenv* env)
{
    const sess4* s = env != nullptr ? sess4_get_from_env(env) : nullptr;
    return s != nullptr ? s->ini_block : nullptr;
}

}  // namespace

extern "C" {

int32_t
ini_enable_monitor_sql_exec(const ini_info* block)
{
    const ini_info* b = block != nullptr ? block : &global_ini_info;
    return global_ini_info.enable_monitor == 1 && block_i32(b, INI_PARA_MONITOR_SQL_EXEC) != 0;
}

int32_t
ini_get_sql_pln_str_val(xqenv* env, ini_info* block)
{
    if (ini_get_value(env, block, INI_PARA_SVR_LOG) == 0) {
        return 0;
    }
    return ini_get_value(env, block, INI_PARA_SVR_LOG_PLN_STR);
}

// The first argument decides alone when it is 1 or 2. Otherwise the mode does: 0 with mode 4 gives
// 1, 0 with mode 2 gives 0.
int32_t
ini_get_str_add_as_null_low(int32_t str_null_ops, int32_t compatible_mode)
{
    if (str_null_ops == 1) {
        return 1;
    }
    if (str_null_ops == 2) {
        return 0;
    }
    return compatible_mode == 3 || compatible_mode == 4 || compatible_mode == 7;
}

/* The statement engine's two flags that force 0 live in its statement record,
 * which this system does not hold: the VM's copies decide. */
int32_t
ini_get_str_add_as_null(const xqvm* vm, xqenv* env)
{
    const xqvm* v = vm != nullptr ? vm : vm_of(env);
    if (v != nullptr) {
        return ini_get_str_add_as_null_low(v->para.str_null_ops_compatible,
                                           v->para.compatible_mode);
    }
    const ini_info* b = block_of(env);
    int32_t ops = b != nullptr ? block_i32(b, INI_PARA_STR_NULL_OPS_COMPATIBLE)
                               : ini_get_value2(env, INI_PARA_STR_NULL_OPS_COMPATIBLE);
    return ini_get_str_add_as_null_low(ops, ini_get_value2(env, INI_PARA_COMPATIBLE_MODE));
}

int32_t
ini_get_parallel_policy_by_env(xqenv* env)
{
    // The VM comes first because a hint may have changed the policy in its record.
    const xqvm* v = vm_of(env);
    if (v != nullptr) {
        return v->para.parallel_policy;
    }
    const ini_info* b = block_of(env);
    if (b != nullptr) {
        return block_i32(b, INI_PARA_PARALLEL_POLICY);
    }
    return ini_get_value2(env, INI_PARA_PARALLEL_POLICY);
}

int32_t
is_new_lpq_by_env(xqenv* env)
{
    if (global_ini_info.dpc_mode != 0) {
        return 0;
    }
    return is_new_lpq(ini_get_parallel_policy_by_env(env)) != 0;
}

int32_t
is_trx_pll_validate_by_env(xqenv* env)
{
    // A nonzero dpc_mode answers 1 before the hook is asked, although is_new_lpq_by_env would
    // answer 0 there.
    if (global_ini_info.dpc_mode != 0) {
        return 1;
    }
    if (global_cfg_hook.trx_parallel_query != nullptr &&
        global_cfg_hook.trx_parallel_query(env) == 1) {
        return 0;
    }
    return is_new_lpq_by_env(env);
}

int32_t
ini_is_hp_ddl_lock_mode(xqenv* env)
{
    // Only the lowest bit of the mode counts, so 2 is off and 3 is on.
    if ((ini_get_value2(env, INI_PARA_HP_DDL_LOCK_MODE) & 1) == 0 || global_ini_info.mpp_ini == 1) {
        return 0;
    }
    return global_ini_info.dpc_mode != 0 || ini_get_parallel_policy_by_env(env) == 0;
}

}  // extern "C"
