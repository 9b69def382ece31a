// Arbitrary bytes as a peer's packed storage-node settings: the unpack answers 0 or
// -803, keeps its node count and hosts within the record, and a form it took packs
// back into the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "xq/cfg_small.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dfs_cfg_sys_deinit();
    int32_t rc = dfs_cfg_sys_unpack(data, (uint32_t)size);
    if (rc != 0 && rc != -803) {
        abort();
    }
    if (rc != 0) {
        return 0;
    }
    if (dfs_cfg_sys.n_node > DFS_MAX_NODES) {
        abort();
    }
    for (uint16_t i = 0; i < dfs_cfg_sys.n_node; i++) {
        if (memchr(dfs_cfg_sys.hosts[i], '\0', sizeof dfs_cfg_sys.hosts[i]) == nullptr) {
            abort();
        }
    }
    uint8_t buf[256];
    uint16_t n = dfs_cfg_sys_pack(buf);
    if (dfs_cfg_sys.n_node > 0 && (n > size || memcmp(buf, data, n) != 0)) {
        abort();
    }
    return 0;
}
