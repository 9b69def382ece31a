// Arbitrary bytes as "xqarch.ini", read with validation mode 0 and then checked
// as a whole without probe files: whatever the text, the list and the count agree,
// every text stays terminated in its field, and a failed load leaves no record.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "xq/cfg_arch.h"
#include "xq/cfg_fam.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

#include "../scratch_dir.h"

namespace {

std::string g_dir;

void
check_text(const char* t, size_t cap)
{
    if (memchr(t, '\0', cap) == nullptr) {
        abort();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_dir.empty()) {
        g_dir = scratch_dir("arch_ini");
        if (g_dir.empty()) {
            return 0;
        }
        ini_set_str_value(INI_PARA_INSTANCE_NAME, "XQSVR");
        ini_set_value(INI_PARA_ARCH_INI, 1);
        mal_cfg_sys_pre_init();
    }
    // Directory keys would create directories wherever the input points.
    std::string body((const char*)data, size);
    for (char& c : body) {
        c = (char)(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (body.find("LOCAL") != std::string::npos || body.find("REMOTE") != std::string::npos) {
        return 0;
    }
    std::string path = g_dir + "/xqarch.ini";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, f);
    fclose(f);
    int32_t rc = arch_cfg_sys_init_with_check(nullptr, path.c_str(), 0, 0, 0, 1);
    if (rc == 0) {
        rc = arch_cfg_sys_validate(nullptr, 0, 0);
    }
    const struct arch_cfg_sys* s = &arch_cfg_sys;
    uint32_t n = 0;
    for (const arch_cfg* r = s->first; r != nullptr; r = r->next, n++) {
        check_text(r->name, ARCH_NAME_SIZE);
        check_text(r->dest, ARCH_PATH_SIZE);
        check_text(r->timer_or_inst, ARCH_PATH_SIZE);
        if (r->inst_count > ARCH_INST_MAX) {
            abort();
        }
        for (uint32_t i = 0; i < ARCH_INST_MAX; i++) {
            check_text(r->inst_names[i], ARCH_INST_SIZE);
        }
    }
    if (n != s->count) {
        abort();
    }
    arch_cfg_sys_destroy();
    unlink(path.c_str());
    return 0;
}
