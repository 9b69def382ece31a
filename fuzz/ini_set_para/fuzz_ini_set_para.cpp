// Arbitrary parameter changes against a parameter file in a scratch directory: byte
// 0 is the scope, then a name up to a zero byte, then the value (4 bytes for an
// integer, 8 for a double, the rest as text). Whatever the change answers, the file
// must still read back.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cfg/ini_fam.h"
#include "cfg/ini_rd.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

#include "../scratch_dir.h"

namespace {

std::string g_dir;
std::string g_text;

void
write_file(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return;
    }
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

/* A scratch directory with a readable parameter file; false when none can be made.
 * The reader refuses paths inside the temporary folders, TMPDIR included, so the
 * folder is made outside them and TMPDIR is dropped. */
bool
set_up()
{
    static int state = 0;
    if (state != 0) {
        return state == 1;
    }
    state = 2;
    unsetenv("TMPDIR");
    g_dir = scratch_dir("ini_set_para");
    if (g_dir.empty()) {
        return false;
    }
    for (const char* sub : {"/bak", "/ctl_bak", "/prikey_bak", "/trace"}) {
        mkdir((g_dir + sub).c_str(), 0755);
    }
    write_file(g_dir + "/xq.ctl", "control");
    g_text = "CTL_PATH = " + g_dir + "/xq.ctl\nSYSTEM_PATH = " + g_dir +
             "\nCONFIG_PATH = " + g_dir + "\nTEMP_PATH = " + g_dir + "\nBAK_PATH = " + g_dir +
             "/bak\nCTL_BAK_PATH = " + g_dir + "/ctl_bak\nPRIKEY_BAK_PATH = " + g_dir +
             "/prikey_bak\nTRACE_PATH = " + g_dir +
             "/trace\nINSTANCE_NAME = XQSVR\nCKPT_INTERVAL = 200\n";
    write_file(g_dir + "/xq.ini", g_text);
    if (ini_read_info_low(nullptr, (g_dir + "/xq.ini").c_str()) != 0) {
        return false;
    }
    state = 1;
    return true;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || !set_up()) {
        return 0;
    }
    write_file(g_dir + "/xq.ini", g_text);
    int32_t scope = (int8_t)data[0] % 4;
    const char* name = (const char*)data + 1;
    size_t nl = strnlen(name, size - 1);
    if (nl == size - 1) {
        return 0;
    }
    std::string nm(name, nl);
    const uint8_t* v = data + 2 + nl;
    size_t vl = size - 2 - nl;
    int32_t n = ini_get_xqini_array_index(nm.c_str());
    uint64_t word = 0;
    double d = 0;
    std::string text((const char*)v, vl);
    if (n >= 0 && ini_para_is_double((uint32_t)n)) {
        memcpy(&d, v, vl < 8 ? vl : 8);
        word = (uint64_t)(uintptr_t)&d;
    } else if (n >= 0 && ini_para_is_string((uint32_t)n)) {
        text = std::string(text.c_str());
        word = (uint64_t)(uintptr_t)text.c_str();
    } else {
        int32_t i = 0;
        memcpy(&i, v, vl < 4 ? vl : 4);
        word = (uint64_t)(int64_t)i;
    }
    /* Monitoring changes need the host's hooks; they are refused without them. */
    xqenv env;
    xqenv_init(&env);
    ini_set_para_value(&env, scope, nm.c_str(), word);
    int32_t out = 0;
    if (ini_get_para_value(&env, 1, "CKPT_INTERVAL", &out) != 0) {
        abort();
    }
    return 0;
}
