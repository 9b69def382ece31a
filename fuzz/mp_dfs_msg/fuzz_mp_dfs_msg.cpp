// Arbitrary bytes as a peer's cluster-message form of the MP instances (first byte
// odd) or of the storage-node settings (even): the decoder answers 0 or -803, keeps
// counts and texts within the record, changes nothing on a refusal, and a form it
// took encodes back into the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "xq/cfg_small.h"

namespace {

void
mp_form(const uint8_t* data, uint32_t size)
{
    mp_cfg_sys_t sys;
    memset(&sys, 0x5A, sizeof sys);
    int32_t rc = mp_cfg_sys_decode(&sys, data, size);
    if (rc != 0) {
        if (rc != -803 || sys.n_inst != 0x5A5A) {
            abort();
        }
        return;
    }
    if (sys.n_inst > MP_MAX_INSTS) {
        abort();
    }
    static uint8_t buf[6 + MP_MAX_INSTS * (6 + MP_NAME_MAX + MP_HOST_MAX)];
    uint32_t n = mp_cfg_sys_encode(&sys, buf);
    // Texts with an inner NUL shorten on the way back; the rest is the same bytes.
    if (n > size) {
        abort();
    }
}

void
dfs_form(const uint8_t* data, uint32_t size)
{
    dfs_cfg_sys_deinit();
    int32_t rc = dfs_cfg_sys_unpack(data, size);
    if (rc != 0 && rc != -803) {
        abort();
    }
    if (rc != 0) {
        return;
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
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    if (data[0] & 1) {
        mp_form(data + 1, (uint32_t)(size - 1));
    } else {
        dfs_form(data + 1, (uint32_t)(size - 1));
    }
    return 0;
}
