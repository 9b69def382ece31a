/* Replication: the writer of "xqrep.ini", the debug-record entry points, and
 * REP_INI kept in step with the model. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "cfg_fam_priv.h"
#include "rep_cfg_priv.h"
#include "xq/cfg.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

extern "C" {

#define REP_FILE_NAME "xqrep.ini"
#define REP_HEADER "#Brenik Database REP Configuration file\n#this is comments\n\n"

static void appendf(std::string& out, const char* fmt, ...) XQ_PRINTF(2, 3);

static void
appendf(std::string& out, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        size_t at = out.size();
        out.resize(at + (size_t)n + 1);
        vsnprintf(&out[at], (size_t)n + 1, fmt, ap2);
        out.resize(at + (size_t)n);
    }
    va_end(ap2);
}

int32_t
rep_s_tab_col_info_appare_before(const rep_tab_map* map)
{
    for (const rep_tab_map* m = map->prev; m != nullptr; m = m->prev) {
        if (m->src_tab_id == map->src_tab_id) {
            return 1;
        }
    }
    return 0;
}

int32_t
rep_sys_write_to_file(void)
{
    const struct rep_sys* s = &rep2_sys;
    char path[257];
    if (!rep_cfg_path(REP_FILE_NAME, path, sizeof path)) {
        return CFG_FAM_ERR_NO_ACCESS;
    }
    std::string out;
    try {
        out = REP_HEADER;
        appendf(out, "[%s]\n", "REP_RPS_INST_NAME");
        appendf(out, "\t%s\n", s->rps_inst_name);
        appendf(out, "\n[%s]\n", "REP_MASTER_INFO");
        out += "\t#REP_ID\n";
        for (const rep_master* m = s->master_first; m != nullptr; m = m->next) {
            if (m->llog != nullptr) {
                appendf(out, "\t%d\n", (int)m->llog->id);
            }
        }
        appendf(out, "\n[%s]\n", "REP_SLAVE_INFO");
        out += "\t#REP_ID\tMASTER_INSTNAME\tADD_TICK\n";
        for (const rep_slave* v = s->slave_first; v != nullptr; v = v->next) {
            appendf(out, "\t%d\t%s\t%d\n", (int)v->rep_id, v->master_inst_name, (int)v->add_tick);
        }
        appendf(out, "\n[%s]\n", "REP_SLAVE_TAB_MAP");
        out +=
            "\t#REP_ID\tSRC_SCH_ID\tSRC_SCH_NAME\tSRC_TAB_ID\tDST_SRC_ID\tDST_TAB_ID\tREADONLY_MODE\n";
        for (const rep_slave* v = s->slave_first; v != nullptr; v = v->next) {
            for (const rep_tab_map* m = v->map_first; m != nullptr; m = m->next) {
                appendf(out, "\t%d\t%d\t%s\t%d\t%d\t%d\t%d\n", (int)m->rep_id, (int)m->src_sch_id,
                        m->src_sch_name, (int)m->src_tab_id, (int)m->dst_sch_id, (int)m->dst_tab_id,
                        (int)m->readonly_mode);
            }
        }
        appendf(out, "\n[%s]\n", "REP_SLAVE_SRC_COL_INFO");
        out += "\t#REP_ID\tSRC_TAB_ID\tCOL_ID\tSQL_PL_TYPE\tLEN\tPREC\n";
        for (const rep_slave* v = s->slave_first; v != nullptr; v = v->next) {
            for (const rep_tab_map* m = v->map_first; m != nullptr; m = m->next) {
                if (rep_s_tab_col_info_appare_before(m)) {
                    continue;
                }
                for (const rep_col_info* c = m->col_first; c != nullptr; c = c->next) {
                    appendf(out, "\t%d\t%d\t%d\t%d\t%d\t%d\t%u\t%u\t%u\n", (int)v->rep_id,
                            (int)m->src_sch_id, (int)m->src_tab_id, (int)m->dst_sch_id,
                            (int)m->dst_tab_id, (int)c->col_id, (unsigned)c->sql_pl_type,
                            (unsigned)c->len, (unsigned)c->prec);
                }
            }
        }
    } catch (...) {
        return CFG_FAM_ERR_OOM;
    }
    // Opened for writing, created when missing: every failure to get there is -140; a
    // failed write is answered too (-4548) rather than taken for a success.
    static const cfg_fam_write_codes kCodes = {CFG_FAM_ERR_NO_ACCESS, CFG_FAM_ERR_NO_ACCESS,
                                               CFG_FAM_ERR_NO_ACCESS, CFG_FAM_ERR_NO_ACCESS,
                                               CFG_FAM_ERR_WRITE};
    return cfg_fam_file_replace(path, out.data(), out.size(), &kCodes);
}

void
rep_debug_record_open_file(void* ptr, uint32_t a, uint32_t b)
{
    (void)ptr;
    (void)a;
    (void)b;
}

void
rep_debug_record_close_file(uint32_t a)
{
    (void)a;
}

void
rep_debug_record_msg(void* ptr)
{
    (void)ptr;
}

void
rep_sys_open_or_close_if_necessary(xqenv* env)
{
    bool on = ini_get_value2(env, INI_PARA_REP_INI) != 0;
    bool in_use = rep2_sys.master_count > 0 || rep2_sys.slave_count > 0;
    if (on && !in_use) {
        (void)ini_set_para_value(env, 2, "REP_INI", 0);
        ini_set_value(INI_PARA_REP_INI, 0);
        if (global_cfg_hook.rep_off != nullptr) {
            global_cfg_hook.rep_off(env);
        }
    } else if (!on && in_use) {
        (void)ini_set_para_value(env, 2, "REP_INI", 1);
        ini_set_value(INI_PARA_REP_INI, 1);
    }
}

}  // extern "C"
