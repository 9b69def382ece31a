/* Values derived from the running set: versions and instance, page sizes, plain
 * readers, cluster roles, monitors and caches, backup ciphers, redo and time-out
 * formulas, the heart-beat rule, the cached commit-write code and the database
 * version kept in the control file. No accessor locks; in a process that read no
 * parameter file every input is 0. */
#include <stdio.h>
#include <string.h>

#include "ini_info.h"
#include "ini_priv.h"
#include "ini_rd.h"
#include "ini_sysinfo_priv.h"
#include "xq/cfg_slog.h"
#include "xq/cfg.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/utl.h"

// Answers questions about the running configuration, mostly by reading or combining fields of
// global_ini_info, while the redo, time-out, cipher and heart-beat formulas fetch their inputs
// through ini_get_value2. Some calls also write: the instance address and the commit-write code
// are filled in on first use, the heart-beat check adjusts its pair of parameters, and a new
// database version goes to the control file before the running set. The time-out functions build
// on one another, from the write time-out to the suspend time to the asynchronous one.
extern "C" int32_t global_pseg_recv_times;

namespace {

int32_t
v2(xqenv* env, uint32_t n)
{
    return ini_get_value2(env, n);
}

uint32_t
page_tail()
{
    return (uint32_t)global_ini_info.page_tail_size;
}

}  // namespace

extern "C" {

int32_t db_version_ddl_lock;
int32_t duplicate_systables_exist;
int32_t test_mode_new;

/* ---------------------------------------------------------------- versions, instance */

uint32_t
ini_get_global_version(void)
{
    return global_ini_info.global_version;
}
uint32_t
ini_get_db_version(void)
{
    return global_ini_info.db_version;
}
uint32_t
ini_get_pseg_version(void)
{
    return global_ini_info.pseg_version;
}
uint32_t
ini_get_db_magic(void)
{
    return global_ini_info.db_magic;
}
uint32_t
ini_get_pmnt_magic(void)
{
    return global_ini_info.pmnt_magic;
}

char*
ini_get_global_version_str(char* buf, uint32_t size)
{
    char tmp[512];
    uint32_t v = global_ini_info.global_version;
    snprintf(tmp, sizeof tmp, "V%d.%d.%d.%d", (int)(v >> 24), (int)((v >> 16) & 0xFF),
             (int)((v >> 8) & 0xFF), (int)(v & 0xFF));
    return xq_strncpy(buf, tmp, size);
}

void
ini_set_db_version_ddl_lock(int32_t value)
{
    db_version_ddl_lock = value;
}
int32_t
ini_get_db_version_ddl_lock(void)
{
    return db_version_ddl_lock;
}

// Returns 0 on every path. A failure shows only in the log and in the running db_version, which
// keeps its old value.
int32_t
ini_ctl_update_db_version(xqenv* env, uint32_t version)
{
    uint32_t cur = global_ini_info.db_version;
    ctl_info* info = nullptr;
    if (ctl_info_get(env, &info) != 0) {
        elog_report_ex(ELOG_ERROR,
                       "Database version updated from 0x%X to 0x%X failed, from ctl_info_get\n",
                       cur, version);
        return 0;
    }
    // Only a real step up from the version in the control file clears the DDL lock; writing the
    // same or a lower version leaves it as it was.
    if (info->db_version < version) {
        ini_set_db_version_ddl_lock(0);
    }
    info->db_version = version;
    if (ctl_info_flush_inner(env, "cfg_dll/ini", __LINE__, info) < 0) {
        elog_report_ex(ELOG_ERROR,
                       "Database version updated from 0x%X to 0x%X failed, from ctl_info_flush\n",
                       cur, version);
        ctl_info_destory(info);
        return 0;
    }
    ctl_info_destory(info);
    elog_report_ex(ELOG_INFO, "Database version updated, from 0x%X to 0x%X \n", cur, version);
    // The running copy changes last, after the flush has succeeded, so it does not run ahead of
    // the control file.
    global_ini_info.db_version = version;
    return 0;
}

const char*
ini_get_instance_name(void)
{
    return global_ini_info.instance_name;
}
int32_t
ini_get_instance_port(void)
{
    return global_ini_info.port_num;
}

// Looks the address up once and keeps it in the running set. If the lookup yields an empty text,
// the next call tries again.
const char*
ini_get_instance_addr(void)
{
    if (global_ini_info.instance_addr[0] == '\0') {
        char ip[64] = "";
        ip_get_first_local_ip(ip);
        xq_strncpy(global_ini_info.instance_addr, ip, sizeof global_ini_info.instance_addr - 1);
    }
    return global_ini_info.instance_addr;
}

/* ---------------------------------------------------------------- sizes */

int32_t
ini_get_global_page_tail_size(void)
{
    return global_ini_info.page_tail_size;
}
// Stores the size only. page_tail_size and other values that depend on the page size are not
// recomputed here.
void
ini_set_global_page_size(int32_t size)
{
    global_ini_info.global_page_size = size;
}

// Page size less the tail and 102 fixed bytes: 8192 with no tail gives 8090. The sum is signed
// 64-bit, so a page size of 0 gives a negative result.
int64_t
ini_get_page_free_size(void)
{
    return (int64_t)global_ini_info.global_page_size - (int64_t)page_tail() - 102;
}

// Half of the free space, so that two of the longest records fit in one page: 8192 with no tail
// gives 4045. The subtraction is unsigned, so the page size must be at least the tail plus 102.
uint32_t
ini_get_max_rec_len(void)
{
    return ((uint32_t)global_ini_info.global_page_size - page_tail() - 102u) / 2u;
}

uint32_t
ini_get_max_data_len(void)
{
    return global_ini_info.max_data_len;
}

// Two fifths of max_data_len, rounded down. Multiplying before dividing keeps the precision: 1999
// gives 799, where dividing first would give 798.
uint32_t
ini_get_max_innr_data_len(void)
{
    return (global_ini_info.max_data_len * 2u) / 5u;
}

uint16_t
ini_get_global_extent_size(void)
{
    return (uint16_t)global_ini_info.global_extent_size;
}
uint16_t
ini_get_global_log_page_size(void)
{
    return (uint16_t)global_ini_info.global_log_page_size;
}

// Adds one encryption extension per slice of the page: 8192-byte pages in 4096-byte slices with an
// extension of 16 add 32 to base. The zero test also guards the division.
uint32_t
ini_calc_page_tail_size(uint32_t base)
{
    uint32_t slice = (uint32_t)global_ini_info.page_enc_slice_size;
    uint32_t ext = (uint32_t)global_ini_info.db_enc_extend_size;
    if (slice == 0 || ext == 0) {
        return base;
    }
    return base + ((uint32_t)global_ini_info.global_page_size / slice) * ext;
}

// 0 is accepted because it switches the per-slice extension off in ini_calc_page_tail_size.
int32_t
ini_check_global_page_enc_slice_size(uint32_t value)
{
    return value == 0 || value == 512 || value == 4096;
}

/* ---------------------------------------------------------------- plain readers */

int64_t
ini_get_cur_time(void)
{
    return global_ini_info.cur_time;
}
int32_t
ini_get_timer_flag(void)
{
    return global_ini_info.timer_ini;
}
char*
ini_get_svr_log_name(void)
{
    return global_ini_info.svr_log_name;
}
int32_t
ini_get_svr_log_switch_count(void)
{
    return global_ini_info.svr_log_switch_count;
}
int32_t
ini_commit_batch_get(void)
{
    return global_ini_info.commit_batch;
}
int32_t
ini_commit_batch_timeout_get(void)
{
    return global_ini_info.commit_batch_timeout;
}
int32_t
ini_get_ckpt_interval(void)
{
    return global_ini_info.ckpt_interval;
}
int32_t
ini_get_utl_file_ora(void)
{
    return global_ini_info.utl_file_ora;
}
int32_t
is_raft_shadow(void)
{
    return global_ini_info.raft_shadow;
}
int32_t
ini_get_dpc_mode(void)
{
    return global_ini_info.dpc_mode;
}
int32_t
ini_get_dpc_log_interval(void)
{
    return global_ini_info.dpc_log_interval;
}
uint32_t
ini_get_dpc_magic(void)
{
    return global_ini_info.dpc_magic;
}
uint8_t
ini_get_dpc_switch_flag(void)
{
    return (uint8_t)global_ini_info.dpc_switch_flag;
}
ini_info*
ini_info_get(void)
{
    return &global_ini_info;
}
int32_t
ini_get_test_mode(void)
{
    return test_mode_new;
}
int32_t
sys_get_pseg_recv_times(void)
{
    return global_pseg_recv_times;
}
int32_t
ini_get_duplicate_systables_exist(void)
{
    return duplicate_systables_exist;
}
void
ini_set_duplicate_systables_exist(int32_t value)
{
    duplicate_systables_exist = value;
}

// Accepts decimal digits only: "120" gives 120, while an empty text or one such as "12a" gives 0,
// so callers cannot tell unset from malformed. strnlen bounds the scan to the field even without a
// terminator, and a number beyond 64 bits wraps.
uint64_t
ini_get_redo_until_lsn(void)
{
    const char* t = global_ini_info.redo_until_lsn;
    size_t n = strnlen(t, sizeof global_ini_info.redo_until_lsn);
    if (n == 0) {
        return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) {
        if (t[i] < '0' || t[i] > '9') {
            return 0;
        }
        v = v * 10u + (uint64_t)(t[i] - '0');
    }
    return v;
}

// A setting of 0 is reported as -2, so callers never receive 0 from here; ini_get_ckpt_dirty_pages
// follows the same rule.
int32_t
ini_get_ckpt_rlog_size(void)
{
    return global_ini_info.ckpt_rlog_size != 0 ? global_ini_info.ckpt_rlog_size : -2;
}

int32_t
ini_get_ckpt_dirty_pages(void)
{
    return global_ini_info.ckpt_dirty_pages != 0 ? global_ini_info.ckpt_dirty_pages : -2;
}

/* ---------------------------------------------------------------- cluster roles */

#define XQ_DPC_IS(name, expr)                                                                      \
    int32_t name(void)                                                                             \
    {                                                                                              \
        int32_t m = global_ini_info.dpc_mode;                                                      \
        return (expr) ? 1 : 0;                                                                     \
    }
// Each predicate tests one reading of the running mode and yields 0 or 1. Go by the expression
// rather than the name: is_dpc_sp_or_bp also accepts mode 4, whereas is_dpc_bp_or_bs rejects mode
// 3.
XQ_DPC_IS(is_dpc_bp, m == 2)
XQ_DPC_IS(is_dpc_sp, m == 3)
XQ_DPC_IS(is_dpc_bs, m == 4)
XQ_DPC_IS(is_dpc_sp_or_bp, m == 2 || m == 3 || m == 4)
XQ_DPC_IS(is_dpc_sp_or_bs, m == 3 || m == 4)
XQ_DPC_IS(is_dpc_sp_or_mp, m == 3 || m == 1)
XQ_DPC_IS(is_dpc_sp_or_mp_or_bs, m == 3 || m == 1 || m == 4)
XQ_DPC_IS(is_dpc_bp_or_bs, m == 2 || m == 4)
XQ_DPC_IS(is_dpc_bp_or_mp, m == 2 || m == 1)
XQ_DPC_IS(is_dpc_bp_or_mp_or_bs, m == 2 || m == 1 || m == 4)
XQ_DPC_IS(is_dpc_mp_or_bs, m == 1 || m == 4)
#undef XQ_DPC_IS

int32_t
ini_get_dpc_mode_by_name(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    // These codes must stay in step with the numbers tested by the role predicates above. A null
    // or unmatched name yields 0, which none of those predicates accepts.
    static const struct {
        const char* name;
        int32_t mode;
    } kModes[] = {{"BP", 2}, {"SP", 3}, {"MP", 1}, {"BS", 4}};
    for (const auto& m : kModes) {
        if (xq_stricmp(name, m.name) == 0) {
            return m.mode;
        }
    }
    return 0;
}

/* ---------------------------------------------------------------- monitors and caches */

int32_t
ini_enable_monitor_time(void)
{
    return global_ini_info.enable_monitor == 1;
}
int32_t
ini_enable_monitor_sync_event(void)
{
    return global_ini_info.enable_monitor == 1;
}

// Needs the general monitor switch as well as its own, and both must be exactly 1.
int32_t
ini_enable_monitor_bp(void)
{
    return global_ini_info.enable_monitor == 1 && global_ini_info.enable_monitor_bp == 1;
}

// The plan pool is the master switch: with use_pln_pool at 0 this and the two checks below answer
// 0 whatever their own settings say.
int32_t
ini_dyn_sql_can_cache(void)
{
    return global_ini_info.use_pln_pool != 0 && global_ini_info.dyn_sql_can_cache != 0;
}

int32_t
ini_vpd_can_cache(void)
{
    return global_ini_info.use_pln_pool != 0 && global_ini_info.vpd_can_cache != 0;
}

// Only the lowest bit of the setting counts, so 3 enables the search and 2 does not.
int32_t
ini_enable_pln_presearch(xqenv* env)
{
    (void)env;
    return global_ini_info.use_pln_pool != 0 && (global_ini_info.enable_pln_presearch & 1) != 0;
}

// Returns the requested bits that are switched on, not a plain 0 or 1: asking for 6 with a setting
// of 3 gives 2.
uint32_t
ini_get_log_in_show_debug(uint32_t bits)
{
    return bits & (uint32_t)global_ini_info.log_in_show_debug;
}

// Yields 0 both when the server log is off and when no SQL log configuration is available.
uint32_t
ini_get_sql_log_mask(void)
{
    if (global_ini_info.svr_log == 0) {
        return 0;
    }
    // The SQL log's second trace word is the mask the engine hands on.
    const slog_cfg* cfg = slog_get_cfg();
    return cfg != nullptr ? cfg->trace_b : 0u;
}

/* ---------------------------------------------------------------- backup ciphers */

int32_t
ini_get_external_cipher_id_for_backup(xqenv* env)
{
    int32_t id = v2(env, INI_PARA_EXTERNAL_CIPHER_ID);
    // An unset id of 0 falls back to a fixed cipher, so a backup caller gets a non-zero id; the
    // hash getter below does likewise.
    return id != 0 ? id : 2052;
}

int32_t
ini_get_external_hash_id_for_backup(xqenv* env)
{
    int32_t id = v2(env, INI_PARA_EXTERNAL_HASH_ID);
    return id != 0 ? id : 4608;
}

/* ---------------------------------------------------------------- redo and time-outs */

uint32_t
ini_get_real_redos_parallel_num(xqenv* env)
{
    uint32_t n = (uint32_t)v2(env, INI_PARA_REDOS_PARALLEL_NUM);
    // Below 2 the work counts as serial and the roll setting is ignored. With 4 and a roll setting
    // of 2 the total is 6.
    return n < 2 ? 1u : n + (uint32_t)v2(env, INI_PARA_REDOS_ROLL_PARALLEL_NUM);
}

// Unlike the count above, 0 stays 0 here, and a setting of 1 already adds the roll share.
uint32_t
ini_get_real_redos_recv_pll_num(xqenv* env)
{
    uint32_t n = (uint32_t)v2(env, INI_PARA_REDOS_RECV_PLL_NUM);
    return n == 0 ? 0u : n + (uint32_t)v2(env, INI_PARA_REDOS_RECV_ROLL_PLL_NUM);
}

uint32_t
ini_get_max_redos_parallel_num(xqenv* env)
{
    uint32_t a = ini_get_real_redos_parallel_num(env);
    uint32_t b = ini_get_real_redos_recv_pll_num(env);
    return a > b ? a : b;
}

// Takes the larger of the primary's own setting and the standby total, so 4 against 6 gives 6.
uint32_t
ini_get_real_redo_recv_pll_num(xqenv* env)
{
    uint32_t a = (uint32_t)v2(env, INI_PARA_REDO_PARALLEL_NUM);
    uint32_t b = ini_get_real_redos_parallel_num(env);
    return a > b ? a : b;
}

// With more than one OK node the time-out is half the I/O time-out, capped by half the slot wait:
// 300 and 100 give 150, then 50. Non-zero results under 15 rise to 15, while 0 passes through
// unchanged.
uint32_t
ini_rlog_write_timeout_get(xqenv* env)
{
    uint32_t t = (uint32_t)v2(env, INI_PARA_IO_TIMEOUT);
    if ((uint32_t)v2(env, INI_PARA_KLT_N_OK_EP) > 1) {
        t /= 2;
        uint32_t w = (uint32_t)v2(env, INI_PARA_KLT_SLOT_WAIT_TIMEOUT);
        if (w != 0 && (t == 0 || w / 2 < t)) {
            t = w / 2;
        }
    }
    if (t != 0 && t < 15) {
        t = 15;
    }
    return t;
}

// The write time-out caps the base, which is the DW suspend time for flag 0 and half the redo wait
// time-out otherwise.
uint32_t
ini_calc_suspend_time(xqenv* env, int32_t flag)
{
    uint32_t base = flag == 0 ? (uint32_t)v2(env, INI_PARA_DW_SUSPEND_TIME)
                              : (uint32_t)v2(env, INI_PARA_REDOS_WAIT_TIMEOUT) / 2;
    uint32_t t = ini_rlog_write_timeout_get(env);
    return t < base ? t : base;
}

// Applies a floor of 15 even to a suspend time of 0, which the write time-out leaves alone.
uint32_t
ini_get_async_suspend_timeout(xqenv* env)
{
    uint32_t t = ini_calc_suspend_time(env, 0);
    return t < 15 ? 15u : t;
}

// Shares a page budget among the nodes: 1000 pages over 4 nodes give 250. A non-zero flag or fewer
// than two nodes returns the budget unchanged.
uint32_t
ini_max_scan_pages_get(xqenv* env, uint32_t pages, int32_t unused, int32_t flag)
{
    (void)unused;
    uint32_t nodes = (uint32_t)v2(env, INI_PARA_KLT_NODE);
    if (flag != 0 || nodes < 2) {
        return pages;
    }
    uint32_t p = pages / nodes;
    // A budget smaller than the node count would divide to 0, so a share of 512 takes its place: 3
    // pages over 4 nodes give 128.
    return p != 0 ? p : 512u / nodes;
}

// Keeps the pair consistent: if one value is 0 the other is cleared too, otherwise the time-out is
// raised to at least three intervals. An interval of 10 with a time-out of 20 ends at 30.
int32_t
ini_check_heart_beat(xqenv* env)
{
    int32_t i = v2(env, INI_PARA_CONN_HEART_BEAT_INTERVAL);
    int32_t t = v2(env, INI_PARA_CONN_HEART_BEAT_TIMEOUT);
    if (i == 0 && t != 0) {
        ini_set_value(INI_PARA_CONN_HEART_BEAT_TIMEOUT, 0);
    } else if (i != 0 && t == 0) {
        ini_set_value(INI_PARA_CONN_HEART_BEAT_INTERVAL, 0);
    } else if ((int64_t)t < 3 * (int64_t)i) {
        ini_set_value(INI_PARA_CONN_HEART_BEAT_TIMEOUT, 3 * i);
    }
    return 0;
}

// A cached mode of -1 means the text has not been parsed yet. A text that fails validation leaves
// -1 in place, so this call returns -1 and the next one tries again.
int32_t
ini_get_commit_write_value(xqenv* env)
{
    if (global_ini_info.commit_write_mode == -1) {
        char text[129];
        xq_strncpy(text, global_ini_info.commit_write, sizeof text - 1);
        int32_t mode = 0;
        if (ini_commit_write_str_validate(env, text, &mode) >= 0) {
            global_ini_info.commit_write_mode = mode;
        }
    }
    return global_ini_info.commit_write_mode;
}

// Lower levels are the more severe ones: with sys_debug_flag at 1, level 1 reaches xq_sys_halt and
// level 2 returns.
void
sys_debug_assert_fault_ex(xqenv* env, const char* msg, int32_t code, int32_t level)
{
    (void)env;
    if (global_ini_info.sys_debug_flag < level) {
        return;
    }
    xq_sys_halt(msg, code);
}

}  // extern "C"
