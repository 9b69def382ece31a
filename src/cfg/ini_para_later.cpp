/* Completed by the parameter-file writer of the configuration engine (run-time
 * parameter changes in the three scopes): until it is linked in, a change that
 * should reach "xq.ini" is refused as a file that cannot be written. Weak, so the
 * writer's own definition takes its place without an edit here. */
#include <stdint.h>

#include "cfg_fam_priv.h"
#include "rep_cfg_priv.h"

extern "C" {

__attribute__((weak)) int32_t ini_set_para_value(xqenv* env, int32_t scope, const char* name, const char* value)
{
    (void)env;
    (void)scope;
    (void)name;
    (void)value;
    return CFG_FAM_ERR_NO_ACCESS;
}

}  // extern "C"
