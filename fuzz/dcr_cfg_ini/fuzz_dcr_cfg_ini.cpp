// Arbitrary bytes as "xqdcr_cfg.ini", read into the registry record and validated
// for both disk forms: the lists and their counts agree, every text stays
// terminated in its field, endpoints point at their group, and a failed read
// leaves no object behind.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "xq/cfg_dcr.h"
#include "xq/err.h"

#include "../scratch_dir.h"

namespace {

// Empty until the first input has set up the scratch folder, so it also serves as the setup-done
// flag.
std::string g_dir;

void
check_text(const char* t, size_t cap)
{
    // The search stops at the field's size, so a missing terminator is caught without reading into
    // the next field, as strlen would.
    if (memchr(t, '\0', cap) == nullptr) {
        abort();
    }
}

void
check_record(const dcr_cfg_rec& r)
{
    uint32_t n = 0;
    for (const dcr_grp_obj* g = r.first; g != nullptr; g = g->next, n++) {
        check_text(g->name, sizeof g->name);
        uint32_t k = 0;
        for (const dcr_ep_obj* e = g->eps.first; e != nullptr; e = e->next, k++) {
            if (e->grp != g || e->kind != DCR_CFG_EP_KIND) {
                abort();
            }
            check_text(e->name, sizeof e->name);
            check_text(e->host, sizeof e->host);
            check_text(e->asm_path, sizeof e->asm_path);
            check_text(e->bak_path, sizeof e->bak_path);
            check_text(e->vip, sizeof e->vip);
            check_text(e->netmask, sizeof e->netmask);
        }
        // The walked count must equal the list's own count, while n_ep is only an upper bound: 2
        // endpoints under n_ep 3 pass, 4 abort.
        if (k != g->eps.n || k > g->n_ep) {
            abort();
        }
    }
    if (n != r.n_grp_made || n > DCR_CFG_MAX_GRPS) {
        abort();
    }
    check_text(r.disk_path, sizeof r.disk_path);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_dir.empty()) {
        g_dir = scratch_dir("dcr_cfg_ini");
        // A failed setup leaves the name empty, so the next input tries again.
        if (g_dir.empty()) {
            return 0;
        }
        aq_print_set_enable(0);
    }
    std::string path = g_dir + "/xqdcr_cfg.ini";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes, which must be in the file before the reader opens it by
    // path.
    fclose(f);
    int32_t rc = dcr_cfg_init_from_ctl(nullptr, path.c_str(), nullptr);
    dcr_cfg_rec* r = dcr_cfg_sys_get();
    if (rc < 0) {
        if (r->first != nullptr) {
            abort();
        }
    } else {
        check_record(*r);
        int32_t flag = 0;
        // Both verdicts are ignored, since a rejected configuration is a normal result; the second
        // check_record only requires that validation left the lists and texts consistent.
        dcr_cfg_sys_validate(0, 0x1003, &flag);
        dcr_cfg_sys_validate(0, 0x3001, &flag);
        check_record(*r);
    }
    dcr_cfg_sys_destroy();
    return 0;
}
