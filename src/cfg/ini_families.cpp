/* The configuration families not built yet, as a process that loaded none of their
 * files sees them: a start-up finds nothing to read, and a section or key handed over
 * by the reader of the other configuration files is accepted and kept nowhere. Each
 * is completed by its own family source (the watcher groups, the registry files, the
 * small service, daemon and tool files); the others are real (mal_cfg*.cpp,
 * mpp_*.cpp, netsvr_cfg*.cpp, ntimer_cfg*.cpp, arch_cfg*.cpp, dwmon_cfg.cpp,
 * gmon_cfg*.cpp, tlog_cfg.cpp). */
#include <stddef.h>

#include "ini_fam.h"

extern "C" {

int32_t
init_ctl_node_create(const char* name)
{
    (void)name;
    return 0;
}
int32_t
init_ctl_cfg_add_value(xqenv* env, const char* key, const char* value)
{
    (void)env;
    (void)key;
    (void)value;
    return 0;
}
}  // extern "C"
