// Arbitrary bytes as the received entries of the archive path block, checked
// against a model with a LOCAL and a REMOTE destination: the first byte picks the
// form, the cluster size and the sender's node. A check never reads past the
// bytes, answers one of its codes and leaves the model as it was.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "xq/cfg_arch.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

namespace {

bool g_ready = false;

void
build_model()
{
    ini_set_str_value(INI_PARA_INSTANCE_NAME, "XQSVR");
    arch_cfg_sys_init_env();
    const char* const rows[][3] = {
        {"A", "ARCH_TYPE", "LOCAL"},       {"A", "ARCH_DEST", "/a"},
        {"R", "ARCH_TYPE", "REMOTE"},      {"R", "ARCH_DEST", "P"},
        {"R", "ARCH_INCOMING_PATH", "/r"},
    };
    void* cur = nullptr;
    const char* section = "";
    for (const auto& r : rows) {
        if (strcmp(section, r[0]) != 0) {
            arch_cfg_create(nullptr, r[0], &cur);
            section = r[0];
        }
        arch_cfg_add_value(nullptr, nullptr, cur, r[1], r[2]);
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    if (!g_ready) {
        build_model();
        if (arch_cfg_sys.count != 2 || arch_cfg_get_remote_cnt() != 1) {
            abort();
        }
        g_ready = true;
    }
    const uint32_t count = arch_cfg_sys.count;
    const int32_t form = data[0] & 1;
    ini_set_value(INI_PARA_KLT_NODE, 1 + ((data[0] >> 1) & 3));
    const uint32_t node = data[0] >> 3;
    // An exact-size copy so that any read past the entries is caught.
    std::vector<uint8_t> entries(data + 1, data + size);
    int32_t rc = arch_cfg_info_decode_and_check(nullptr, entries.data(), (uint32_t)entries.size(),
                                                node, form);
    if (rc != 0 && rc != -804 && rc != -974 && rc != -1521 && rc != -503) {
        abort();
    }
    if (arch_cfg_sys.count != count) {
        abort();
    }
    return 0;
}
