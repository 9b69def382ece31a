// Voting-disk blocks of a three-copy version-3 set as other nodes left them: the
// input patches 512-byte blocks of the voting areas, then reads them the way the
// cluster programs do, on a tolerant system (a read without a majority answers
// instead of ending the process). Whatever the patches: a read answers 0, 100 or a
// negative code; a read that answers 0 gives, block by block, the bytes some copy
// holds; decoded texts end inside their records. The I/O threads stay up for the
// whole run, as in a node.
//
// Input: b0 patch count (bits 0-2); per patch: disk (bits 0-1), a 16-bit block
// index in the voting area, a length byte and the bytes (bit 7 of the first byte:
// frame the bytes as a block of version b1, kind b2). Then reads: a kind byte
// (raw range, timestamp, request command, group, failure version), a group and an
// endpoint byte and a length byte.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../tests/dcr/dcr_set_util.h"
#include "xq/vtd.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

constexpr int64_t kArea = 10 * 0x100000;
constexpr uint32_t kBlocks = 0x100000 / 512;

struct Set {
    dcrt::TempDir dir;
    std::vector<std::string> paths;
    bool open = false;
    Set()
    {
        for (int i = 0; i < 3; i++) {
            paths.push_back(dir.file("v" + std::to_string(i) + ".asm"));
        }
        for (int i = 0; i < 3; i++) {
            dcrt::SetDisk d;
            d.no = (uint16_t)i;
            d.copies = 3;
            d.paths = paths;
            if (!dcrt::make_set_disk(paths[i], d) || !dcrt::put_vtd3_header(paths[i], 3)) {
                abort();
            }
        }
        open = vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, 1) == 0;
        atexit([] { vtd3_sys_close(); });
        // Three groups of two endpoints, written as a node sets them up.
        for (uint16_t g = 0; open && g < 3; g++) {
            static vtd_group grp;
            memset(&grp, 0, sizeof grp);
            grp.grp_seq = g;
            grp.group_type = (uint16_t)(2 + g);
            grp.n_ep = 2;
            open = vtd3_group_hdr_flush(&grp) == 0;
            for (uint16_t e = 0; open && e < 2; e++) {
                vtd_ep_info info;
                memset(&info, 0, sizeof info);
                info.ep_seqno = (uint8_t)e;
                info.dcr_seqno = (uint8_t)e;
                snprintf(info.inst_name, sizeof info.inst_name, "EP%u_%u", g, e);
                open = vtd3_blk_info_flush(nullptr, g, e, &info) == 0;
            }
        }
    }
};

struct Undo {
    std::string path;
    int64_t off;
    std::vector<uint8_t> bytes;
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Set set;
    if (!set.open || size < 1 || size > 8192) {
        return 0;
    }
    size_t at = 1;
    std::vector<Undo> undo;
    for (int p = 0; p < (data[0] & 7) && at + 4 <= size; p++) {
        const int disk = (data[at] & 3) % 3;
        const bool framed = (data[at] & 0x80) != 0;
        const uint32_t blk = (data[at + 1] | (data[at + 2] << 8)) % kBlocks;
        size_t n = std::min<size_t>(data[at + 3], size - (at + 4));
        const uint8_t* bytes = data + at + 4;
        at += 4 + n;
        const int64_t off = kArea + 512 * static_cast<int64_t>(blk);
        // The reads may repair the other copies of a block: all three are put back.
        for (const auto& path : set.paths) {
            undo.push_back({path, off, dcrt::get(path, off, 512)});
        }
        std::vector<uint8_t> b;
        if (framed && n >= 2) {
            b = dcrt::vtd3_block(bytes[0], bytes[1] % 32, n > 2 ? bytes[2] : 0);
        } else {
            b.assign(bytes, bytes + std::min<size_t>(n, 512));
        }
        dcrt::put(set.paths[disk], off, b);
    }

    alignas(512) static uint8_t dst[8 * 512];
    for (; at + 4 <= size; at += 4) {
        const int kind = data[at] % 5;
        const uint16_t g = data[at + 1] % 4;
        const uint16_t e = data[at + 2] % 17;
        int32_t rc = 0;
        switch (kind) {
        case 0: {
            // A raw range of the voting area, one to eight blocks.
            const uint32_t blk = (static_cast<uint32_t>(data[at + 1]) << 4 | (data[at + 2] & 15));
            const uint32_t len = 512u * (1 + data[at + 3] % 8);
            uint64_t vers[5] = {0, 0, 0, 0, 0};
            rc = vtd3_read_buf_low(512ull * blk, dst, len, data[at + 3] & 0x80 ? 1 : 0, 0, vers);
            if (rc == 0) {
                for (uint32_t k = 0; k < len / 512; k++) {
                    bool held = false;
                    for (const auto& path : set.paths) {
                        const auto b = dcrt::get(path, kArea + 512ll * (blk + k), 512);
                        held = held || memcmp(b.data(), dst + 512 * k, 512) == 0;
                    }
                    check(held);
                }
            }
            break;
        }
        case 1: {
            uint64_t ts = 0;
            rc = vtd3_blk_timestamp_read(g, e, &ts, data[at + 3] & 1);
            break;
        }
        case 2: {
            uint64_t seq = 0, arg = 0;
            int16_t code = 0;
            uint8_t b1 = 0, b2 = 0, list[16];
            char text[257 + 8];
            memset(text, 0x5A, sizeof text);
            rc = vtd3_blk_req_cmd_read(g, e, &seq, &code, &arg, &b1, &b2, list, text);
            if (rc == 0 || rc == 100) {
                check(memchr(text, 0, 257) != nullptr);
            }
            for (size_t i = 257; i < sizeof text; i++) {
                check(text[i] == 0x5A);
            }
            break;
        }
        case 3: {
            static vtd_group grp;
            memset(&grp, 0, sizeof grp);
            grp.n_ep = data[at + 3] % (VTD_MAX_EPS + 1);
            rc = vtd3_group_info_get(g, &grp);
            if (rc == 0 || rc == 100) {
                check(grp.n_ep <= VTD_MAX_EPS);
                for (int i = 0; i < VTD_MAX_EPS; i++) {
                    check(memchr(grp.eps[i].inst_name, 0, sizeof grp.eps[i].inst_name) != nullptr);
                    check(memchr(grp.eps[i].ts_info, 0, sizeof grp.eps[i].ts_info) != nullptr);
                }
            }
            break;
        }
        default:
            (void)vtd3_grp_fail_ver_get(g);
            break;
        }
        check(rc == 0 || rc == 100 || rc < 0);
    }
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
        dcrt::put(u->path, u->off, u->bytes);
    }
    return 0;
}
