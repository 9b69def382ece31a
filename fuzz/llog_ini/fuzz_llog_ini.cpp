// Arbitrary bytes as "xqllog.ini" (the first byte picks LLOG_INI 1 or 2), over a
// mail table and a timer: whatever the text, every entry and table record stays
// linked both ways, the counts agree with the lists, and unloading frees all.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "xq/cfg.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_rep.h"
#include "xq/cfg_timer.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/xqtime.h"

#include "../scratch_dir.h"

namespace {

// Holds the scratch directory and doubles as the mark that setup has begun, since it is empty
// until then. The first input writes the mail and timer files there and starts the three
// configuration systems; later inputs just replace xqllog.ini, load it, check the lists and
// unload.
std::string g_dir;

int32_t
parse(xqenv* env, const char* text, uint32_t len, xqtime* out)
{
    return xqtime_from_char(env, text, len, out);
}

bool
setup()
{
    g_dir = scratch_dir("llog_ini");
    if (g_dir.empty()) {
        return false;
    }
    ini_set_str_value(INI_PARA_CONFIG_PATH, g_dir.c_str());
    // The hook and the configuration path are put in place before the loaders below run, so that
    // they are there when a loader asks for them.
    global_cfg_hook.dt_from_text = parse;
    std::string mal = g_dir + "/xqmal.ini";
    FILE* f = fopen(mal.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    fputs(
        "[M0]\nMAL_INST_NAME = NODE_A\nMAL_HOST = 10.0.0.1\nMAL_PORT = 5000\nMAL_INST_PORT = 6000\n",
        f);
    fclose(f);
    f = fopen((g_dir + "/xqtimer.ini").c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    fputs("[T1]\nTYPE = 2\n", f);
    fclose(f);
    mal_cfg_sys_pre_init();
    // The chain stops at the first failure and keeps the order mail, timer, log.
    return mal_cfg_sys_init(nullptr, mal.c_str(), 0, nullptr) == 0 &&
           ntimer_cfg_sys_init(nullptr, 0) == 0 && llog_sys_cfg_init(nullptr) == 0;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    if (g_dir.empty() && !setup()) {
        abort();
    }
    // An odd first byte selects 2, an even one 1. Input of one byte leaves the file empty.
    ini_set_value(INI_PARA_LLOG_INI, (data[0] & 1) ? 2 : 1);
    FILE* f = fopen((g_dir + "/xqllog.ini").c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    (void)llog_sys_load_info();
    const struct llog_sys* s = llog_sys_get();
    int32_t n = 0;
    for (const llog_cfg* l = s->llog_first; l != nullptr; l = l->next, n++) {
        int32_t k = 0;
        for (const llog_link* t = l->tab_first; t != nullptr; t = t->next, k++) {
            const llog_tab_info* ti = (const llog_tab_info*)t->item;
            bool back = false;
            // The table's own chain must hold an item pointing back to l; a link in one direction
            // alone aborts.
            for (const llog_link* b = ti->llog_first; b != nullptr; b = b->next) {
                back = back || b->item == l;
            }
            if (!back) {
                abort();
            }
        }
        // The path must have its terminator within LLOG_PATH_SIZE bytes, and memchr looks no
        // further than that.
        if (k != l->tab_count || memchr(l->llog_path, '\0', LLOG_PATH_SIZE) == nullptr) {
            abort();
        }
    }
    if (n != s->llog_count) {
        abort();
    }
    // The lists belong to process-wide state, so they are unloaded before the next input loads its
    // own.
    llog_sys_unload_info();
    return 0;
}
