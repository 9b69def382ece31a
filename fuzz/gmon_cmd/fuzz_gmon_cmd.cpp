// Arbitrary bytes as a command that adds a group to the group monitor's list of
// one loaded group: the list changes only when the command is wholly valid, every
// message stays within its buffer, and the list count agrees with the list.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "xq/cfg_watch.h"

#include "../scratch_dir.h"

namespace {

std::string g_path;

bool
load()
{
    if (g_path.empty()) {
        const std::string& dir = scratch_dir("gmon_cmd");
        if (dir.empty()) {
            return false;
        }
        std::string path = dir + "/xqgmon.ini";
        const char text[] = "GMON_PORT = 6000\nMON_NAME = GM\nGMON_STARTUP_CMD = xqmonitor\n"
                            "[G1]\nMON_INST_OGUID = 1\nMON_DW_IP = 10.0.0.1:5000\n";
        if (!scratch_put(path, text, sizeof text - 1)) {
            return false;
        }
        g_path = path;
    }
    return gmon_cfg_sys_init(nullptr, g_path.c_str()) == 0;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192 || !load()) {
        return 0;
    }
    std::string cmd((const char*)data, size);
    cmd = cmd.c_str();  // up to the first NUL, as a command text is
    char msg[GMON_MSG_SIZE + 1];
    memset(msg, 0x7F, sizeof msg);
    char shown[DWMON_NAME_SIZE];
    gmon_cfg_grp* g = nullptr;
    uint32_t before = g_gmon_cfg_sys.n_grp;
    int32_t rc = gmon_cfg_add_grp(&g, cmd.c_str(), "fuzz", msg, shown);
    if (msg[GMON_MSG_SIZE] != 0x7F) {
        abort();
    }
    if ((rc == 0) != (g != nullptr) || g_gmon_cfg_sys.n_grp != before + (rc == 0 ? 1u : 0u)) {
        abort();
    }
    uint32_t n = 0;
    for (const gmon_cfg_grp* p = g_gmon_cfg_sys.grp_first; p != nullptr; p = p->next) {
        n++;
    }
    if (n != g_gmon_cfg_sys.n_grp) {
        abort();
    }
    gmon_cfg_sys_destroy(&g_gmon_cfg_sys);
    return 0;
}
