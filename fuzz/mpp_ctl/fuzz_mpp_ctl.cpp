// Arbitrary bytes as "xqmpp.ctl", loaded without validation (load mode 2, so
// nothing outside the file decides): whatever the bytes, a refused file leaves
// ctl_flag 0, and a loaded one has counts, positions and texts within bounds.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "xq/cfg_mpp.h"
#include "../input_file.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile in("fuzz_mpp_ctl", data, size);
    if (!in.ok()) {
        return 0;
    }
    int32_t rc = mpp_cfg_sys_init(in.path(), 1, 2);
    const struct mpp_cfg_sys* s = mpp_cfg_sys_get();
    if ((rc < 0) != (s->ctl_flag == 0)) {
        abort();
    }
    if (rc == 0) {
        if (s->n_site == 0 || s->n_site > MPP_MAX_SITES || s->n_err > MPP_MAX_SITES) {
            abort();
        }
        for (uint16_t i = 0; i < s->n_site; i++) {
            if (memchr(s->site_arr[i].service_name, '\0', MPP_NAME_SIZE) == nullptr ||
                memchr(s->site_arr[i].mpp_inst_name, '\0', MPP_NAME_SIZE) == nullptr ||
                s->pos_arr[i] != s->site_arr[i].seqno) {
                abort();
            }
        }
        // Whatever the maps hold, lookups through them stay in the table.
        for (uint32_t f = 0; f < 64; f++) {
            (void)mpp_cfg_get_ep_seqno_by_hash_fold(f * 157, (int32_t)(f & 1));
        }
    }
    return 0;
}
