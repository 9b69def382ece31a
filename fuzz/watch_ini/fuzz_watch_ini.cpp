// Arbitrary bytes as one of the watch-process files: the first byte picks the
// monitor file, the watcher file (read without binding to an instance) or the group
// monitor file, the rest is its text. Whatever the text, a failed read leaves no
// group, and a read watcher file keeps its list, count and texts whole.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "xq/cfg_watch.h"
#include "xq/err.h"

#include "../scratch_dir.h"

namespace {

std::string g_dir;

void
check_watcher(void)
{
    uint32_t n = 0;
    for (const dw2_group_cfg* g = dw2_cfg_sys.first; g != nullptr; g = g->next, n++) {
        if (memchr(g->name, '\0', sizeof g->name) == nullptr || strlen(g->name) > DW2_NAME_MAX ||
            g->n_usr_name > DW2_MAX_USERS ||
            memchr(g->startup_cmd, '\0', sizeof g->startup_cmd) == nullptr) {
            abort();
        }
    }
    if (n != dw2_cfg_sys.n_grp || n > DW2_MAX_GROUPS) {
        abort();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    if (g_dir.empty()) {
        g_dir = scratch_dir("watch_ini");
        if (g_dir.empty()) {
            return 0;
        }
        aq_print_set_enable(0);
    }
    static const char* const kNames[] = {"xqmonitor.ini", "xqwatcher.ini", "xqgrpmon.ini"};
    int kind = data[0] % 3;
    std::string path = g_dir + "/" + kNames[kind];
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    if (kind == 0) {
        dwmon_cfg_sys sys;
        memset(&sys, 0, sizeof sys);
        if (dwmon_cfg_sys_init(nullptr, &sys, path.c_str()) < 0 && sys.grp_first != nullptr) {
            abort();
        }
        dwmon_cfg_sys_destroy(&sys);
    } else if (kind == 1) {
        int32_t rc = dw2_cfg_sys_init(nullptr, path.c_str(), 0);
        if (rc < 0 && dw2_cfg_sys.first != nullptr) {
            abort();
        }
        check_watcher();
        dw2_cfg_sys_destroy();
    } else {
        if (gmon_cfg_sys_init(nullptr, path.c_str()) < 0 && g_gmon_cfg_sys.grp_first != nullptr) {
            abort();
        }
        gmon_cfg_sys_destroy(&g_gmon_cfg_sys);
    }
    return 0;
}
