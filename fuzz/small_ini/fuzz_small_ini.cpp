// Arbitrary bytes as one of the small service files: the first byte picks the
// daemon file, the monitor file, the distributed-file-system file, the thread
// binding, the RADIUS file, the assistant-service file, the MP file, the
// multi-instance file or the database creator's control file; the rest is its text.
// Whatever the text, a failed read leaves its record cleared and every text of a
// record stays terminated within its field.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "xq/cfg.h"
#include "xq/cfg_small.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

#include "../scratch_dir.h"

namespace {

// Stays empty until the first input has made the scratch directory, so it also tells whether the
// hooks are set. Later inputs reuse the directory and overwrite its files.
std::string g_dir;

// memchr stops at cap, so the check itself does not run past a field that has no terminator.
void
terminated(const char* t, size_t cap)
{
    if (memchr(t, '\0', cap) == nullptr) {
        abort();
    }
}

// Answers 1 for every path without touching the disk, so a run does not depend on which paths the
// machine has.
int32_t
any_path(const char*)
{
    return 1;
}

// One record behind both routes to the creator's options: the hook hands it out, and the
// init_ctl.ini case passes it to the parser directly.
init_ctl_opt g_opt;

void*
creator_opt(void)
{
    return &g_opt;
}

// Takes an option text of up to INIT_CTL_OPT_MAX + 1 characters and refuses a longer one with -1.
// Nothing is stored.
int32_t
creator_apply(xqenv*, const char* text)
{
    return strlen(text) > INIT_CTL_OPT_MAX + 1 ? -1 : 0;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // A directory that could not be made leaves g_dir empty, so the next input tries the setup
    // again.
    if (g_dir.empty()) {
        g_dir = scratch_dir("small_ini");
        if (g_dir.empty()) {
            return 0;
        }
        aq_print_set_enable(0);
        global_cfg_hook.dcr_path_check = any_path;
        global_cfg_hook.creator_opt = creator_opt;
        global_cfg_hook.creator_apply = creator_apply;
        ini_set_str_value(INI_PARA_CONFIG_PATH, g_dir.c_str());
    }
    // One file name per case of the switch below: the first byte picks the case.
    static const char* const kNames[] = {"xqdcr.ini",  "xqcssm.ini",   "xqdfs.ini",
                                         "xqthrd.ini", "xqradius.ini", "xqap.ini",
                                         "mp.ini",     "minit.ini",    "init_ctl.ini"};
    // The length of the table is the divisor, so adding a name changes which file existing inputs
    // pick. With nine names, byte 14 gives 14 % 9 = 5, xqap.ini.
    int kind = data[0] % static_cast<int>(sizeof kNames / sizeof kNames[0]);
    std::string path = g_dir + "/" + kNames[kind];
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data + 1, 1, size - 1, f);
    // Closing flushes the text before a parser opens the path. A one-byte input gives an empty
    // file.
    fclose(f);
    switch (kind) {
    case 0: {
        int32_t rc = xqdcr_cfg_sys_init(nullptr, path.c_str());
        if (rc < 0 && xqdcr_cfg_sys_is_inited()) {
            abort();
        }
        // These checks run after a failed read too; only writing the record out as text needs rc
        // == 0.
        terminated(xqdcr_cfg_sys.asm_cmd, sizeof xqdcr_cfg_sys.asm_cmd);
        terminated(xqdcr_cfg_sys.link_ip, sizeof xqdcr_cfg_sys.link_ip);
        char text[4096];
        if (rc == 0) {
            xqdcr_cfg_sys_write_to_rec(text);
        }
        xqdcr_cfg_sys_destroy();
        break;
    }
    case 1: {
        cssm_cfg_sys_t sys;
        // The result is ignored and sys starts uninitialised, so the reader has to set n_ep even
        // when it fails. The bound is checked before n_ep is used to index hosts.
        cssm_cfg_sys_init(nullptr, &sys, path.c_str());
        if (sys.n_ep > CSSM_MAX_EPS) {
            abort();
        }
        for (uint32_t i = 0; i < sys.n_ep; i++) {
            terminated(sys.hosts[i], sizeof sys.hosts[i]);
        }
        break;
    }
    case 2: {
        if (dfs_cfg_sys_init(path.c_str()) < 0 && dfs_cfg_sys.n_node != 0) {
            abort();
        }
        if (dfs_cfg_sys.n_node > DFS_MAX_NODES) {
            abort();
        }
        uint8_t buf[256];
        // Whatever the record packs to must be accepted back by unpack; a length of 0 means there
        // is nothing to read back.
        uint16_t n = dfs_cfg_sys_pack(buf);
        if (n > sizeof buf || (n > 0 && dfs_cfg_sys_unpack(buf, n) != 0)) {
            abort();
        }
        dfs_cfg_sys_deinit();
        break;
    }
    case 3:
        if (xqthd_cpu_cfg_sys_init(nullptr, path.c_str()) == 0) {
            for (uint32_t i = 0; i < XQTHD_N_TYPES; i++) {
                const xqthd_cpu_item& it = xqthd_cpu_cfg_sys.items[i];
                // Each binding is an inclusive range of processor numbers. With n_cpu 8, 0 to 7
                // passes and 0 to 8 aborts.
                if (it.first > it.last || it.last >= (int32_t)xqthd_cpu_cfg_sys.n_cpu) {
                    abort();
                }
            }
        }
        xqthd_cpu_cfg_sys_destory(nullptr);
        break;
    case 4:
        // No path is passed here: the file is found through the CONFIG_PATH value set at the first
        // input.
        radius_cfg_sys_init(nullptr);
        terminated(g_radius_sys.server, sizeof g_radius_sys.server);
        terminated(g_radius_sys.secret, sizeof g_radius_sys.secret);
        g_radius_sys = radius_sys_t{};
        break;
    case 5:
        xqap_cfg_init(nullptr, path.c_str(), 5000);
        break;
    case 8: {
        init_ctl_cfg_init(&g_opt);
        char err[512];
        init_ctl_cfg_parse(nullptr, &g_opt, path.c_str(), err);
        if (g_opt.last_node >= INIT_CTL_MAX_NODES) {
            abort();
        }
        // last_node is an index and not a count, hence the inclusive bound; a negative value means
        // no node is looked at.
        for (int16_t i = 0; i <= g_opt.last_node; i++) {
            terminated(g_opt.nodes[i].name, sizeof g_opt.nodes[i].name);
        }
        break;
    }
    case 7:
        if (minit_cfg_sys_init(nullptr, path.c_str()) < 0 && minit_cfg_sys.n_inst != 0) {
            abort();
        }
        // The list is walked after a failed read as well, and before the destroy call that ends
        // its use.
        for (const minit_inst* i = minit_cfg_sys.first; i != nullptr; i = i->next) {
            terminated(i->host, sizeof i->host);
            terminated(i->db_path, sizeof i->db_path);
        }
        minit_cfg_sys_destroy();
        break;
    // Only kind 6, mp.ini, gets here, as the other eight kinds have their own case.
    default:
        mp_cfg_sys_init(nullptr, path.c_str());
        if (mp_cfg_sys.n_inst > MP_MAX_INSTS) {
            abort();
        }
        for (uint16_t i = 0; i < mp_cfg_sys.n_inst; i++) {
            terminated(mp_cfg_sys.insts[i].host, sizeof mp_cfg_sys.insts[i].host);
            terminated(mp_cfg_sys.insts[i].name, sizeof mp_cfg_sys.insts[i].name);
        }
        break;
    }
    return 0;
}
