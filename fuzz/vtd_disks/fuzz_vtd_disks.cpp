// Voting disks as another node left them. Byte 0 picks the road:
//   0-2: a set of 1 to 3 labelled disks (the test fixture's layout) with the
//        input's patches applied, then the set check over the open disks and the
//        search that fills the disk table from their folder. A patch is a disk
//        byte, a region byte (label head, AU-1 block, path table, directory entries,
//        voting area), a 16-bit offset in it, a length byte and the bytes; bit 7 of
//        the region byte re-seals the patched block's checksum. Answers are 0 or the
//        codes the checks document; a set that checks has its version and distinct
//        disk numbers, and the table never holds more disks than a set has (none
//        after a refused search).
//   3-6: the rest as a version-1 group area, a version-1 endpoint area, a version-3
//        group buffer or a version-3 endpoint area, zero-padded to exactly the size
//        the readers give the decoder (a group's for the endpoint count its first
//        byte gives): every decoded text stays terminated.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "xq/cpu.h"
#include "xq/os_file.h"
#include "xq/vtd.h"

#include "../../tests/dcr/disk_util.h"
#include "../byte_reader.h"
#include "../scratch_dir.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

void
check_ep(const vtd_ep_info& e)
{
    check(memchr(e.inst_name, '\0', sizeof e.inst_name) != nullptr);
    check(memchr(e.ts_info, '\0', sizeof e.ts_info) != nullptr);
}

/* The group buffers hold the areas of the record's endpoint count, the size the
 * readers allocate. */
void
decode(uint8_t road, const uint8_t* p, size_t n)
{
    const uint8_t n_ep = n != 0 ? (uint8_t)(p[0] % (VTD_MAX_EPS + 1)) : 0;
    size_t size;
    switch (road) {
    case 3:
        size = 4096 + (size_t)n_ep * VTD_EP_STRIDE;
        break;
    case 4:
        size = VTD_EP_STRIDE;
        break;
    case 5:
        size = 4096 + (size_t)n_ep * VTD3_EP_STRIDE;
        break;
    default:
        size = VTD3_EP_STRIDE;
        break;
    }
    std::vector<uint8_t> buf(p, p + (n < size ? n : size));
    buf.resize(size);
    vtd_group grp;
    memset(&grp, 0, sizeof grp);
    grp.n_ep = n_ep;
    vtd_ep_info ep;
    memset(&ep, 0, sizeof ep);
    switch (road) {
    case 3:
        vtd_group_info_get_low(buf.data(), &grp);
        break;
    case 4:
        vtd_blk_info_get_low(buf.data(), &ep);
        break;
    case 5:
        vtd3_group_info_get_low(buf.data(), &grp);
        break;
    default:
        vtd3_blk_info_get_low(buf.data(), &ep);
        break;
    }
    check_ep(ep);
    for (const vtd_ep_info& e : grp.eps) {
        check_ep(e);
    }
}

void
close_table()
{
    vtd3_sys* s = vtd3_sys_get();
    for (vtd3_io_obj& o : s->dcrv) {
        vtd3_io_obj_deinit(&o);
    }
    s->n_dcrv = 0;
}

void
disk_set(const std::string& dir, uint32_t n, FuzzReader& in)
{
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < n; i++) {
        paths.push_back(dir + "/v" + std::to_string(i) + ".asm");
    }
    for (uint32_t i = 0; i < n; i++) {
        dcrt::SetDisk d;
        d.no = (uint16_t)i;
        d.stamp = 3;
        d.gen = 4;
        d.copies = (uint16_t)n;
        d.paths = paths;
        if (!dcrt::make_set_disk(paths[i], d)) {
            return;
        }
    }
    static const int64_t kRegion[] = {0, 0x100000, 0x100400, 0x200000, 0xA00000};
    for (int k = 0; k < 16 && in.n != 0; k++) {
        const uint32_t disk = in.byte() % n;
        const uint8_t region = in.byte();
        int64_t off = kRegion[(region & 0x7F) % 5] + (in.byte() << 8 | in.byte()) % 8192;
        std::vector<uint8_t> bytes;
        for (uint8_t len = in.byte(); len != 0 && in.n != 0; len--) {
            bytes.push_back(in.byte());
        }
        if (!bytes.empty() && !dcrt::put(paths[disk], off, bytes)) {
            return;
        }
        if ((region & 0x80) != 0) {
            const int64_t blk = off & ~(int64_t)511;
            dcrt::reseal(paths[disk], blk, blk == 0 ? 252 : 508);
        }
    }
    std::vector<int32_t> h;
    for (const std::string& p : paths) {
        int32_t fd = os_file_open_real(p.c_str(), OS_FILE_MODE_READ_WRITE, 0, __FILE__, __LINE__);
        if (fd >= 0) {
            h.push_back(fd);
        }
    }
    if (h.size() == n) {
        uint64_t off[VTD3_N_DISKS] = {};
        uint16_t nos[VTD3_N_DISKS] = {};
        uint32_t gen = 0, ver = 0, au = 0;
        int32_t rc = vtdsk3_dcrv_check_and_get(n, h.data(), off, nos, &gen, &ver, &au);
        check(rc == 0 || rc == -4601 || rc == -13217 || rc == -11055 || rc == -11009);
        if (rc == 0) {
            check(ver == 0x3001 && au != 0);
            for (uint32_t i = 0; i < n; i++) {
                for (uint32_t j = i + 1; j < n; j++) {
                    check(nos[i] != nos[j]);
                }
            }
        }
    }
    for (int32_t fd : h) {
        os_file_close(fd);
    }
    int32_t rc = vtd3_sys_load_disks(dir.c_str());
    check(rc <= 0);
    check(vtd3_sys_get()->n_dcrv <= VTD3_N_DISKS);
    if (rc == 0) {
        check(vtd3_sys_get()->n_dcrv >= 1);
    } else {
        check(vtd3_sys_get()->n_dcrv == 0);  // a refused search leaves no set behind
    }
    close_table();
    for (const std::string& p : paths) {
        unlink(p.c_str());
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 200000) {
        return 0;
    }
    const uint8_t road = data[0] % 7;
    if (road >= 3) {
        decode(road, data + 1, size - 1);
        return 0;
    }
    const std::string& dir = scratch_dir("vtd_disks", false);
    if (dir.empty()) {
        return 0;
    }
    FuzzReader in{data + 1, size - 1};
    disk_set(dir, road + 1u, in);
    return 0;
}
