// Arbitrary bytes as "xqnetsvr.ini", read and validated as the NETCFG process:
// whatever the text, a failed validation leaves no model, and a model that stands
// keeps every text terminated within its field and at most 16 users per site.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "xq/cfg_netsvr.h"
#include "../input_file.h"

namespace {

void
check_text(const char* t, size_t cap)
{
    if (memchr(t, '\0', cap) == nullptr) {
        abort();
    }
}

void
check_site(const netsvr_item* s)
{
    check_text(s->name, NETSVR_NAME_SIZE);
    if (s->n_addr > NETSVR_MAX_ADDR || s->n_usr > NETSVR_MAX_USR_PER_SITE ||
        s->n_reg_port > NETSVR_MAX_REG_PORT) {
        abort();
    }
    for (uint32_t i = 0; i < s->n_addr; i++) {
        check_text(s->hosts[i], NETSVR_HOST_SIZE);
    }
    uint32_t n = 0;
    for (const netusr_item* u = s->usr_first; u != nullptr; u = u->next, n++) {
        check_text(u->name, NETSVR_NAME_SIZE);
        check_text(u->host, NETSVR_HOST_SIZE);
    }
    if (n != s->n_usr) {
        abort();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile in("fuzz_netsvr_ini", data, size);
    if (!in.ok()) {
        return 0;
    }
    int32_t rc = netsvr_cfg_sys_init(nullptr, "CFG", in.path());
    const struct nts_cfg_sys* s = netsvr_cfg_sys_get();
    if (rc == 0) {
        if (s->netcfg == nullptr) {
            abort();
        }
        check_site(s->netcfg);
        for (const netsvr_item* n = s->site_first; n != nullptr; n = n->next) {
            check_site(n);
        }
        if (s->usr_first != nullptr) {
            abort();  // every user was attached
        }
    }
    netsvr_cfg_sys_destroy(nullptr);
    if (netsvr_cfg_sys_inited() != 0) {
        abort();
    }
    return 0;
}
