// Arbitrary bytes as "xqrep.ini" over a logical log with entries 1 and 2: whatever
// the text, every map of every slave is found again by its five ids, the counts
// agree with the lists, and unloading frees all.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "xq/cfg_fam.h"
#include "xq/cfg_rep.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

#include "../scratch_dir.h"

namespace {

std::string g_dir;

bool
setup()
{
    g_dir = scratch_dir("rep_ini");
    if (g_dir.empty()) {
        return false;
    }
    ini_set_str_value(INI_PARA_CONFIG_PATH, g_dir.c_str());
    FILE* f = fopen((g_dir + "/xqllog.ini").c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    fputs("[LLOG_INFO]\n1 /a 0 0 NULL NULL NULL\n2 /b 0 0 NULL NULL NULL\n", f);
    fclose(f);
    mal_cfg_sys_pre_init();
    return llog_sys_cfg_init(nullptr) == 0 && llog_sys_load_info() == 0 &&
           rep_sys_cfg_init(nullptr) == 0;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_dir.empty() && !setup()) {
        abort();
    }
    FILE* f = fopen((g_dir + "/xqrep.ini").c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, f);
    fclose(f);
    (void)rep_sys_load_info();
    const struct rep_sys* s = rep_sys_get();
    uint32_t n = 0;
    for (const rep_slave* v = s->slave_first; v != nullptr; v = v->next, n++) {
        int32_t k = 0;
        for (const rep_tab_map* m = v->map_first; m != nullptr; m = m->next, k++) {
            if (rep_sys_get_s_tab_map_by_id(m->rep_id, m->src_sch_id, m->src_tab_id, m->dst_sch_id,
                                            m->dst_tab_id) == nullptr) {
                abort();
            }
            (void)rep_sys_tab_is_readonly(m->dst_tab_id, m->dst_sch_id);
        }
        if (k != v->map_count) {
            abort();
        }
    }
    if (n != s->slave_count) {
        abort();
    }
    rep_sys_unload_info();
    return 0;
}
