/* Stand-in for the SQL-log settings until "SQL-log configuration: reading,
 * decisions and file editing" builds them: a process that read no SQL-log file has
 * no settings, so the configuration engine reads a mask of 0. */
#include "slog_cfg_priv.h"

extern "C" const slog_cfg* slog_get_cfg(void)
{
    return nullptr;
}
