// Random label heads, AU-1 blocks, directory entries and extent descriptors on up
// to three memory disks (a distributed-file-system back-end over sparse block
// maps), through the registry's and the voting side's set checks: every answer is
// 0, 100 or a code of the check, and a success names offsets inside the disks.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

#include "xq/cpu.h"
#include "xq/dcr.h"
#include "xq/os_file.h"
#include "xq/vtd.h"

namespace {

constexpr uint64_t kDiskEnd = 1ull << 36;

struct MemDisk {
    std::map<uint64_t, std::vector<uint8_t>> blocks;  // 512-byte blocks by offset
};
MemDisk g_disks[3];

int32_t
mem_read(xqenv*, int32_t h, int64_t off, void* buf, uint32_t len)
{
    int idx = h & 0xFF;
    if (idx >= 3 || off < 0 || (uint64_t)off + len > kDiskEnd || off % 512 != 0) {
        return 0;
    }
    uint8_t* out = (uint8_t*)buf;
    memset(out, 0, len);
    for (const auto& [at, b] : g_disks[idx].blocks) {
        if (at + 512 > (uint64_t)off && at < (uint64_t)off + len) {
            memcpy(out + (at - off), b.data(), 512);
        }
    }
    return 1;
}

uint32_t
cks(const uint8_t* p, uint32_t n)
{
    return os_file_gen_checksum(p, n, 4);
}

void
put(MemDisk& d, uint64_t off, const uint8_t* src, bool seal, uint32_t n)
{
    std::vector<uint8_t> b(src, src + 512);
    if (seal) {
        cpu_write_4bytes(&b[n], cks(b.data(), n));
    }
    d.blocks[off & ~511ull] = b;
}

}  // namespace

// Input: a flag byte (disk count, which checksums to seal), then per disk 512 bytes
// each of head, AU-1 block and directory entry, and 32 bytes of descriptor.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = [] {
        os_file_backend be = {};
        be.read_at = mem_read;
        os_file_backend_set(OS_FILE_TYPE_DFS, &be);
        return true;
    }();
    (void)installed;
    const size_t per = 512 * 3 + 32;
    if (size < 1) {
        return 0;
    }
    uint8_t flags = data[0];
    uint32_t n = (uint32_t)(flags & 3) % 3 + 1;
    if (size < 1 + per * n) {
        return 0;
    }
    int32_t handles[3];
    for (uint32_t i = 0; i < n; i++) {
        MemDisk& d = g_disks[i];
        d.blocks.clear();
        const uint8_t* p = data + 1 + per * i;
        std::vector<uint8_t> head(p, p + 512);
        uint32_t au = (uint32_t)cpu_read_2bytes(&head[0]) * 0x100000u;
        uint32_t dir_au = cpu_read_4bytes(p + 512 + 58);
        uint32_t first = cpu_read_4bytes(p + 1024 + 265);
        if (au != 0) {
            // The descriptor of the entry's first AU, sealed on request.
            uint32_t per_au = au / 32;
            uint64_t q = (uint64_t)first - first % per_au;
            uint64_t pos = q * au + ((uint64_t)first - q) * 32;
            std::vector<uint8_t> blk(512, 0);
            if (pos < (1ull << 35)) {
                memcpy(&blk[pos & 511], p + 1536, 32);
                if (flags & 0x40) {
                    cpu_write_2bytes(&blk[(pos & 511) + 30],
                                     (uint16_t)((cks(&blk[pos & 511], 30) + 0x1111u) % 0x10000u));
                }
                if (pos >= 512) {
                    put(d, pos, blk.data(), false, 0);
                } else {
                    memcpy(&head[pos & 511], &blk[pos & 511], 32);
                }
            }
            if ((uint64_t)dir_au * au < (1ull << 35)) {
                put(d, (uint64_t)dir_au * au + 7 * 512, p + 1024, flags & 0x20, 508);
                put(d, (uint64_t)dir_au * au + 12 * 512, p + 1024, flags & 0x20, 508);
            }
            put(d, au, p + 512, flags & 0x10, 508);
        }
        put(d, 0, head.data(), flags & 0x08, 252);
        handles[i] = OS_DFS_HANDLE_BIT | (int32_t)i;
    }
    uint64_t offs[5];
    uint32_t ver = 0, au = 0, gen = 0;
    uint16_t chosen = 0, no = 0;
    int32_t rc =
        dcr3_dcrv_check_and_get(n, handles, offs, &no, &gen, &ver, &au, flags >> 7, &chosen);
    switch (rc) {
    case 0:
        if (chosen >= n || no > 4 || offs[0] >= kDiskEnd || au == 0) {
            abort();
        }
        break;
    case 100:
    case -4601:
    case -13217:
    case -13218:
    case -11009:
    case -11055:
    case -503:
        break;
    default:
        abort();
    }
    uint16_t nos[3];
    rc = vtdsk3_dcrv_check_and_get(n, handles, offs, nos, &gen, &ver, &au);
    switch (rc) {
    case 0:
        for (uint32_t i = 0; i < n; i++) {
            if (nos[i] > 4) {
                abort();
            }
        }
        break;
    case -4601:
    case -13217:
    case -11009:
    case -11055:
        break;
    default:
        abort();
    }
    return 0;
}
