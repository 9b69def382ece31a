// Random registry bodies on a memory-backed disk (a distributed-file-system
// back-end over a sparse block map) through the version-3 loader: the input's
// first bytes choose the header version and group count, the rest fill the header,
// the first group slots and the endpoint slots they name. Whatever the bytes, the
// loader answers 0 or a code, a failure leaves no object, and a loaded record keeps
// its counts within its arrays.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

#include "xq/cfg_dcr.h"
#include "xq/cpu.h"
#include "xq/dcr.h"
#include "xq/err.h"
#include "xq/os_file.h"

namespace {

constexpr uint32_t kAu = 0x10000;
constexpr uint64_t kBody = 12ull * kAu;  // the registry's first AU is AU 12
std::map<uint64_t, std::vector<uint8_t>> g_blocks;  // 512-byte blocks by offset

/* REQUIRES: off a multiple of 512 (every caller writes whole blocks). */
void
put(uint64_t off, const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; i += 512) {
        auto& blk = g_blocks[off + i];
        blk.assign(512, 0);
        memcpy(blk.data(), p + i, n - i < 512 ? n - i : 512);
    }
}

int32_t
mem_read(xqenv*, int32_t, int64_t off, void* buf, uint32_t len)
{
    uint8_t* out = (uint8_t*)buf;
    for (uint32_t done = 0; done < len;) {
        uint64_t at = (uint64_t)off + done;
        uint32_t in = (uint32_t)(at % 512);
        uint32_t n = 512 - in < len - done ? 512 - in : len - done;
        auto it = g_blocks.find(at - in);
        if (it == g_blocks.end()) {
            memset(out + done, 0, n);
        } else {
            memcpy(out + done, it->second.data() + in, n);
        }
        done += n;
    }
    return 1;
}

void
install(void)
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    aq_print_set_enable(0);
    os_file_backend be = {};
    be.read_at = mem_read;
    os_file_backend_set(OS_FILE_TYPE_DFS, &be);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    install();
    g_blocks.clear();
    uint8_t au0[512] = {};
    cpu_write_2bytes(au0 + 12 * 32 + 24, 9);
    put(0, au0, sizeof au0);
    uint8_t hdr[4096] = {};
    cpu_write_4bytes(hdr, DCR_SIGNATURE);
    cpu_write_2bytes(hdr + 4, (uint16_t)(0x101 + data[0] % 6));
    cpu_write_2bytes(hdr + 6, (uint16_t)(data[1] % 5));
    size_t n = size - 2 < 4092 - 8 ? size - 2 : 4092 - 8;
    memcpy(hdr + 8, data + 2, n);
    cpu_write_4bytes(hdr + 4092, os_file_gen_checksum(hdr, 4092, 4));
    put(kBody, hdr, sizeof hdr);
    // Group slots and the endpoint slots of every area from the same bytes.
    for (int g = 0; g < 4; g++) {
        uint8_t slot[4096];
        for (size_t i = 0; i < sizeof slot; i++) {
            slot[i] = data[(i * 13 + g) % size];
        }
        slot[0] = (uint8_t)(2 + g % 3);
        slot[1] = 0;
        cpu_write_4bytes(slot + 4092, os_file_gen_checksum(slot, 4092, 4));
        put(kBody + 4096u * (g + 1), slot, sizeof slot);
    }
    for (uint32_t area : {0x101000u, 0x201000u, 0x301000u}) {
        for (uint32_t s = 0; s < 16; s += 5) {
            std::vector<uint8_t> ep(0x10000);
            for (size_t i = 0; i < ep.size(); i++) {
                ep[i] = data[(i * 7 + s) % size];
            }
            cpu_write_4bytes(&ep[65532], os_file_gen_checksum(ep.data(), 65532, 4));
            put(kBody + area + 0x10000u * s, ep.data(), ep.size());
        }
    }
    dcr_cfg_rec rec;
    uint64_t at = 0;
    int32_t rc = dcr_cfg_init_from_dcrv(OS_DFS_HANDLE_BIT | 1, kAu, &rec, &at);
    if (rc < 0) {
        if (rec.first != nullptr) {
            abort();
        }
        return 0;
    }
    if (at != kBody) {
        abort();
    }
    for (const dcr_grp_obj* g = rec.first; g != nullptr; g = g->next) {
        if (memchr(g->name, '\0', sizeof g->name) == nullptr || g->eps.n > 16) {
            abort();
        }
        for (const dcr_ep_obj* e = g->eps.first; e != nullptr; e = e->next) {
            if (memchr(e->host, '\0', sizeof e->host) == nullptr || e->pos >= 16) {
                abort();
            }
        }
    }
    dcr_cfg_sys_destroy_low(&rec);
    return 0;
}
