// Arbitrary bytes as the monitor-file text of a message: whatever the text, a
// failure leaves no group or instance, and a model that stands keeps its counts,
// entry limits and terminated texts.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "xq/cfg_watch.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    std::vector<char> text(data, data + size);
    dwmon_cfg_sys s;
    memset(&s, 0, sizeof s);
    int32_t rc = dwmon_cfg_sys_init_by_msg(0, &s, text.data(), (uint32_t)text.size());
    if (rc < 0 &&
        (s.grp_first != nullptr || s.inst_first != nullptr || s.n_grp != 0 || s.n_inst != 0)) {
        abort();
    }
    uint32_t n = 0;
    for (const dwmon_cfg_grp* g = s.grp_first; g != nullptr; g = g->next, n++) {
        if (g->n_entry > DWMON_MAX_ENTRY || memchr(g->name, '\0', DWMON_NAME_SIZE) == nullptr) {
            abort();
        }
        for (uint32_t e = 0; e < g->n_entry; e++) {
            if (g->entries[e].n_addr > DWMON_MAX_ADDR) {
                abort();
            }
        }
    }
    if (n != s.n_grp) {
        abort();
    }
    dwmon_cfg_sys_destroy(&s);
    return 0;
}
