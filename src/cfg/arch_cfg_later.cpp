/* Completed by the typed registry slots of global_cfg_hook (36, 38, 39, 40: the
 * instance's group and node number, the group's node lists, a node's description)
 * and the check that walks them. Until then a cluster of more than one node cannot
 * be checked here and says so; a single node, or one on the distributed file
 * system, needs no check. */
#include "arch_cfg_priv.h"
#include "cfg_fam_priv.h"
#include "xq/cfg.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

extern "C" {

int32_t
arch_cfg_remote_all_other_ep_check(xqenv* env, int32_t lang, uint32_t* text_len, char* text)
{
    (void)lang;
    if (text_len != nullptr) {
        *text_len = 0;
    }
    if (text != nullptr) {
        text[0] = '\0';
    }
    if (ini_get_value2(env, INI_PARA_KLT_NODE) <= 1 || ini_get_value2(env, INI_PARA_DFS_INI) == 1) {
        return 0;
    }
    return CFG_ERR_NO_HOOK;
}

}  // extern "C"
