/* Test-only builders of registry and voting disks: identification blocks, registry
 * bodies and version-1 voting headers written at the byte offsets of the disk
 * layout (spelled out here as numbers, so a wrong constant in the code under test
 * shows), sparse disk files in a fresh temporary directory, and a check of whether
 * a handle really bypasses the page cache. */
#ifndef XQ_TESTS_DCR_DISK_UTIL_H
#define XQ_TESTS_DCR_DISK_UTIL_H

#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "xq/cpu.h"
#include "xq/os_file.h"

namespace dcrt {

inline uint32_t
cks(const uint8_t* p, uint32_t len)
{
    return os_file_gen_checksum(p, len, 4);
}

/* A 512-byte identification block of kind (126 registry, 125 voting disk). */
inline std::vector<uint8_t>
id_block(uint16_t kind, uint32_t version, uint32_t magic = 0x68658377u, bool sum = true)
{
    std::vector<uint8_t> b(512, 0);
    cpu_write_2bytes(b.data(), kind);
    cpu_write_4bytes(b.data() + 8, version);
    cpu_write_4bytes(b.data() + 12, magic);
    if (sum) {
        cpu_write_4bytes(b.data() + 508, cks(b.data(), 508));
    }
    return b;
}

struct Ep {
    uint16_t seqno;
    std::string name, host, vip, netmask;
    uint16_t port, check_port;
    int64_t stamp;
};

struct Grp {
    uint16_t type;
    std::string name;
    std::vector<Ep> eps;
    std::vector<uint8_t> err_eps;
    uint32_t check_count;
    int64_t stamp;
};

/* A registry body (0x401000 bytes) of header version ver holding groups; v3 lays
 * the endpoints out in the filled form. */
inline std::vector<uint8_t>
body(uint16_t ver, const std::vector<Grp>& groups, const std::string& vtd_path = "/vtd/disk",
     uint16_t mode = 1, bool v3 = false)
{
    std::vector<uint8_t> b(0x401000, 0);
    uint8_t* h = b.data();
    cpu_write_4bytes(h, 0x58714852u);
    cpu_write_2bytes(h + 4, ver);
    cpu_write_2bytes(h + 6, (uint16_t)groups.size());
    memcpy(h + 8, vtd_path.c_str(), vtd_path.size());
    cpu_write_lint64(h + 266, 0x1122334455667788ull);
    for (int i = 0; i < 48; i++) {
        h[274 + i] = (uint8_t)(0xA0 + i);
    }
    cpu_write_2bytes(h + 322, mode);
    cpu_write_4bytes(h + 4092, cks(h, 4092));
    for (size_t g = 0; g < groups.size(); g++) {
        const Grp& gr = groups[g];
        uint8_t* r = b.data() + 4096 * (g + 1);
        cpu_write_2bytes(r, gr.type);
        memcpy(r + 2, gr.name.c_str(), gr.name.size());
        r[130] = (uint8_t)gr.eps.size();
        for (size_t i = 0; i < gr.eps.size(); i++) {
            r[131 + i] = (uint8_t)gr.eps[i].seqno;
        }
        r[147] = (uint8_t)gr.err_eps.size();
        for (size_t i = 0; i < gr.err_eps.size(); i++) {
            r[148 + i] = gr.err_eps[i];
        }
        cpu_write_4bytes(r + 164, gr.check_count);
        cpu_write_lint64(r + 176, (uint64_t)gr.stamp);
        cpu_write_4bytes(r + 4092, cks(r, 4092));
        uint32_t area = gr.type == 2 ? 0x101000 : gr.type == 3 ? 0x201000 : 0x301000;
        for (size_t i = 0; i < gr.eps.size(); i++) {
            const Ep& ep = gr.eps[i];
            uint8_t* e = b.data() + area + 0x10000u * ep.seqno;
            if (v3) {
                memset(e, (int)((i + 16 * g) % 256), 0x10000);
            }
            auto text = [&](uint32_t off, const std::string& s) {
                memcpy(e + off, s.c_str(), s.size() + 1);
            };
            cpu_write_2bytes(e, (uint16_t)g);
            cpu_write_2bytes(e + 2, ep.seqno);
            text(4, ep.name);
            text(512, ep.host);
            cpu_write_2bytes(e + 640, ep.port);
            text(644, ep.vip);
            cpu_write_2bytes(e + 772, ep.check_port);
            cpu_write_lint64(e + 774, (uint64_t)ep.stamp);
            text(782, ep.netmask);
            cpu_write_4bytes(e + 1024, 0xABCD0000u + ep.seqno);
            cpu_write_4bytes(e + 1028, 64);
            text(1536, "/asm/load");
            text(1792, "/dcr/bak");
            cpu_write_4bytes(e + 65532, cks(e, 65532));
        }
    }
    return b;
}

/* A fresh mkdtemp directory, removed with everything in it. */
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/xq_dcr_XXXXXX";
        path = mkdtemp(tmpl) != nullptr ? tmpl : "";
    }
    ~TempDir()
    {
        if (!path.empty()) {
            os_dir_delete_ex(path.c_str(), __FILE__, __LINE__);
        }
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

/* A sparse file of size bytes. */
inline bool
make_sparse(const std::string& path, int64_t size)
{
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = ftruncate(fd, size) == 0;
    close(fd);
    return ok;
}

inline bool
put(const std::string& path, int64_t off, const void* p, size_t len)
{
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) {
        return false;
    }
    bool ok = pwrite(fd, p, len, off) == (ssize_t)len;
    close(fd);
    return ok;
}

inline bool
put(const std::string& path, int64_t off, const std::vector<uint8_t>& v)
{
    return put(path, off, v.data(), v.size());
}

inline std::vector<uint8_t>
get(const std::string& path, int64_t off, size_t len)
{
    std::vector<uint8_t> v(len, 0);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        if (pread(fd, v.data(), len, off) != (ssize_t)len) {
            v.clear();
        }
        close(fd);
    }
    return v;
}

/* A one-disk registry of disk version dver: identification block (and its copy at
 * 1 MiB for 0x1004) and the body at 0x800000 from the disk base. */
inline bool
make_registry(const std::string& path, uint32_t dver, const std::vector<uint8_t>& b,
              uint16_t kind = 126)
{
    int64_t base = dver == 0x1004 ? 0x100000 : 0;
    if (!make_sparse(path, base + 0xC01000)) {
        return false;
    }
    std::vector<uint8_t> id = id_block(kind, dver);
    if (!put(path, 0, id)) {
        return false;
    }
    if (dver == 0x1004 && !put(path, 0x100000, id)) {
        return false;
    }
    return put(path, base + 0x800000, b);
}

/* A version-1 voting header of n groups (1,024 bytes). */
inline std::vector<uint8_t>
vtd_header(uint16_t n, const char* sig = "VTDSK", uint32_t fmt = 0x101)
{
    std::vector<uint8_t> h(1024, 0);
    memcpy(h.data(), sig, 5);
    cpu_write_4bytes(h.data() + 5, fmt);
    cpu_write_2bytes(h.data() + 17, n);
    cpu_write_4bytes(h.data() + 1020, cks(h.data(), 1020));
    return h;
}

/* 1 when the descriptor was opened with O_DIRECT (the file system took it). */
inline bool
is_direct(int32_t fd)
{
    int fl = fcntl(fd, F_GETFL);
    return fl >= 0 && (fl & O_DIRECT) != 0;
}

/* ---- version-3 disk sets (AU of 1 MiB) ---- */

struct SetDisk {
    uint16_t no = 0;
    uint32_t stamp = 1;
    uint32_t gen = 1;
    uint16_t copies = 3;
    std::vector<std::string> paths;  // the path table, by disk number
    uint32_t reg_au = 4;  // first AU of the registry copy
    uint32_t vtd_au = 10;  // first AU of the voting area
    int64_t size = 0x2000000;
};

/* A 32-byte extent descriptor of an area's first extent, owned by owner. */
inline void
xdesc(uint8_t* d, uint16_t owner)
{
    memset(d, 0, 32);
    cpu_write_2bytes(d + 24, owner);
    cpu_write_2bytes(d + 30, (uint16_t)((cks(d, 30) + 0x1111u) % 0x10000u));
}

/* A labelled disk of a set: head, AU-1 block, path table, directory in AU 2 with
 * the registry entry in block 7 and the voting entry in block 12, and the extent
 * descriptors of both first AUs in AU 0. body, when given, is the registry copy. */
inline bool
make_set_disk(const std::string& path, const SetDisk& d, const std::vector<uint8_t>* body = nullptr)
{
    if (!make_sparse(path, d.size)) {
        return false;
    }
    std::vector<uint8_t> head(512, 0);
    cpu_write_2bytes(&head[0], 1);
    cpu_write_2bytes(&head[2], d.no);
    cpu_write_4bytes(&head[8], 0x3001);
    cpu_write_4bytes(&head[12], 0x21352811u);
    cpu_write_2bytes(&head[16], 126);
    cpu_write_4bytes(&head[18], d.stamp);
    cpu_write_2bytes(&head[110], 1);
    xdesc(&head[d.reg_au * 32], 8);
    xdesc(&head[d.vtd_au * 32], 13);
    cpu_write_4bytes(&head[252], cks(head.data(), 252));
    std::vector<uint8_t> au1(512, 0);
    cpu_write_2bytes(&au1[0], 126);
    cpu_write_4bytes(&au1[2], d.stamp);
    cpu_write_4bytes(&au1[6], d.gen);
    cpu_write_2bytes(&au1[10], 2);
    cpu_write_2bytes(&au1[44], 1);
    cpu_write_2bytes(&au1[52], d.copies);
    cpu_write_4bytes(&au1[58], 2);
    cpu_write_4bytes(&au1[508], cks(au1.data(), 508));
    std::vector<uint8_t> table(2560, 0);
    for (size_t i = 0; i < d.paths.size() && i < 5; i++) {
        memcpy(&table[i * 512], d.paths[i].c_str(), d.paths[i].size());
    }
    auto entry = [](uint16_t id, uint32_t first) {
        std::vector<uint8_t> e(512, 0);
        cpu_write_2bytes(&e[0], id);
        cpu_write_4bytes(&e[265], first);
        cpu_write_4bytes(&e[508], cks(e.data(), 508));
        return e;
    };
    bool ok = put(path, 0, head) && put(path, 0x100000, au1) && put(path, 0x100400, table) &&
              put(path, 0x200000 + 7 * 512, entry(8, d.reg_au)) &&
              put(path, 0x200000 + 12 * 512, entry(13, d.vtd_au));
    if (ok && body != nullptr) {
        ok = put(path, (int64_t)d.reg_au * 0x100000, *body);
    }
    return ok;
}

/* Re-seals the label head at path after a change of its bytes. */
inline bool
reseal(const std::string& path, int64_t off, uint32_t n)
{
    std::vector<uint8_t> b = get(path, off, 512);
    cpu_write_4bytes(&b[n], cks(b.data(), n));
    return put(path, off, b);
}

/* A version-3 voting header of n groups at the voting area of a set disk (AU
 * vtd_au): eight framed blocks, the first with signature, format and count. */
inline bool
put_vtd3_header(const std::string& path, uint16_t n, uint32_t vtd_au = 10)
{
    std::vector<uint8_t> h(4096, 0);
    memcpy(&h[8], "VTDSK", 5);
    cpu_write_4bytes(&h[13], 0x102);
    cpu_write_2bytes(&h[25], n);
    for (int b = 0; b < 8; b++) {
        cpu_write_4bytes(&h[b * 512 + 508], cks(&h[b * 512], 508));
    }
    return put(path, (int64_t)vtd_au * 0x100000, h);
}

/* A framed 512-byte version-3 block of write version ver and kind. */
inline std::vector<uint8_t>
vtd3_block(uint64_t ver, uint32_t kind, uint8_t fill)
{
    std::vector<uint8_t> b(512, fill);
    cpu_write_lint64(&b[0], ver);
    cpu_write_4bytes(&b[504], kind);
    cpu_write_4bytes(&b[508], cks(b.data(), 508));
    return b;
}

}  // namespace dcrt

#endif
