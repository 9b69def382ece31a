// A registry disk set of three copies as other nodes left them: the input patches
// bytes of the copies' labels and registry bodies, then the set is opened from its
// folder and blocks are read by majority. Whatever the patches: the open answers 0
// or an error with its text in the buffer and the text's length; an open set is a
// version-3 set of at most five copies whose paths are terminated; and a block
// read takes the block that more than half of the copies hold by change stamp
// (certain), else the newest one (not certain), byte for byte as on the disks.
//
// Input: b0 patch count (bits 0-2); per patch: disk (bits 0-1) and area (bits 2-3:
// label head, label AU-1 block, registry body, directory), bit 7 re-seals a label
// block; a 24-bit offset in the area, a length byte and the bytes. Then three block
// reads: kind (1 group, 2 endpoint) and a 16-bit slot each.
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../tests/dcr/dcr_set_util.h"
#include "dcr/dcr_priv.h"
#include "xq/dcr.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

struct Set {
    dcrt::TempDir dir;
    std::vector<std::string> paths;
    Set()
    {
        const auto body = dcrt::body(0x105, dcrt::query_groups(), "/vtd/set", 2, true);
        paths = dcrt::make_reg_set(dir, 3, body);
        if (paths.size() != 3) {
            abort();
        }
    }
};

struct Undo {
    std::string path;
    int64_t off;
    std::vector<uint8_t> bytes;
};

const int64_t kAreaBase[] = {0, 0x100000, dcrt::kRegOff, 0x200000};
const int64_t kAreaSize[] = {512, 512, DCR_BODY_SIZE, 0x100000};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Set set;
    if (size < 1 || size > 4096) {
        return 0;
    }
    size_t at = 1;
    std::vector<Undo> undo;
    for (int p = 0; p < (data[0] & 7) && at + 5 <= size; p++) {
        const int disk = (data[at] & 3) % 3;
        const int area = (data[at] >> 2) & 3;
        const bool reseal = (data[at] & 0x80) != 0 && area < 2;
        const int64_t off =
            (data[at + 1] | (data[at + 2] << 8) | (data[at + 3] << 16)) % kAreaSize[area];
        size_t n = data[at + 4];
        at += 5;
        n = std::min<size_t>(n, size - at);
        n = std::min<size_t>(n, static_cast<size_t>(kAreaSize[area] - off));
        const std::string& path = set.paths[disk];
        const int64_t where = kAreaBase[area] + off;
        undo.push_back({path, kAreaBase[area], dcrt::get(path, kAreaBase[area], 512)});
        undo.push_back({path, where, dcrt::get(path, where, n)});
        dcrt::put(path, where, std::vector<uint8_t>(data + at, data + at + n));
        at += n;
        if (reseal) {
            dcrt::reseal(set.paths[disk], kAreaBase[area], area == 0 ? 252 : 508);
        }
    }

    char err[512];
    memset(err, 0x5A, sizeof err);
    int32_t err_len = -1;
    const int32_t rc = dcr3_sys_init(nullptr, set.dir.path.c_str(), 0, 0, err, &err_len);
    if (rc != 0) {
        check(rc < 0 && memchr(err, 0, sizeof err) != nullptr);
        check(err_len == static_cast<int32_t>(strlen(err)));
    } else {
        check(dcr3_sys_get_ver() == 0x3001);
        uint16_t count = 0;
        static char listed[DCR3_MAX_COPIES][DCR_PATH_LEN + 1];
        check(dcr3_dll_get_disk_path(&count, listed) == 0 && count <= DCR3_MAX_COPIES);
        for (uint16_t i = 0; i < count; i++) {
            check(memchr(listed[i], 0, sizeof listed[i]) != nullptr);
        }
        dcr_hdr_info info;
        const int32_t hrc = dcr3_dll_get_hdr_info(&info);
        check(hrc == 0 || hrc == -13217);
        dcr3_sys_set_cmd_flag(1);
        static uint8_t raw[5][0x10200 + 512];
        uint8_t* bufs[5];
        for (int i = 0; i < 5; i++) {
            bufs[i] = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw[i]) + 511) &
                                                 ~static_cast<uintptr_t>(511));
        }
        alignas(512) static uint8_t dest[4096];
        for (int r = 0; r < 3 && at + 3 <= size; r++, at += 3) {
            const uint32_t kind = 1 + (data[at] & 1);
            const uint64_t off = 4096u * (1 + (data[at + 1] | (data[at + 2] << 8)) % 1024);
            const int32_t certain = dcr3_load_from_disk_low(dest, off, 4096, kind, bufs);
            // The copies as the disks hold them, and the majority by change stamp.
            std::vector<std::vector<uint8_t>> blk;
            std::vector<uint64_t> stamp;
            for (uint16_t i = 0; i < global_dcr3_sys.n_copies; i++) {
                blk.push_back(dcrt::get(set.paths[i], global_dcr3_sys.offsets[i] + off, 4096));
                stamp.push_back(static_cast<uint64_t>(kind == 1
                                                          ? dcr3_grp_get_timestamp(blk[i].data())
                                                          : dcr3_ep_get_timestamp(blk[i].data())));
            }
            const size_t n = blk.size();
            int major = -1;
            for (size_t i = 0; i < n && major < 0; i++) {
                size_t same = 0;
                for (size_t j = 0; j < n; j++) {
                    same += stamp[j] == stamp[i] ? 1 : 0;
                }
                if (same >= n / 2 + 1) {
                    major = static_cast<int>(i);
                }
            }
            size_t newest = 0;
            for (size_t i = 1; i < n; i++) {
                newest = stamp[i] > stamp[newest] ? i : newest;
            }
            check(certain == (major >= 0 ? 1 : 0));
            const auto& want = blk[major >= 0 ? static_cast<size_t>(major) : newest];
            check(memcmp(dest, want.data(), 4096) == 0);
        }
        dcr3_sys_set_cmd_flag(0);
    }
    dcr3_sys_destroy(nullptr);
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
        dcrt::put(u->path, u->off, u->bytes);
    }
    return 0;
}
