/* Test-only registry disk sets: three or more labelled copies of one registry body
 * in a fresh directory, and the registry groups the query tests read. */
#ifndef XQ_TESTS_DCR_SET_UTIL_H
#define XQ_TESTS_DCR_SET_UTIL_H

#include <string>
#include <vector>

#include "disk_util.h"

namespace dcrt {

constexpr int64_t kRegOff = 4 * 0x100000;  // AU 4 of a set disk: the registry copy

inline std::vector<Grp>
query_groups()
{
    return {
        {2,
         "GRP_CSS",
         {{0, "CSS0", "10.0.0.1", "", "255.0.0.0", 9341, 0, 1},
          {1, "CSS1", "[::1]", "", "", 9342, 0, 1}},
         {},
         2,
         1},
        {3,
         "GRP_ASM",
         {{0, "ASM0", "[fe80::1]", "10.1.1.1", "", 9349, 0, 1},
          {1, "ASM1", "[notip]", "10.1.1.2", "255.255.0.0", 9350, 0, 1}},
         {},
         60,
         1},
        {4,
         "GRP_DSC",
         {{0, "DSC0", "10.0.0.5", "", "", 5236, 0, 1},
          {1, "DSC1", "10.0.0.6", "", "", 5237, 0, 1},
          {2, "DSC2", "10.0.0.7", "", "", 5238, 0, 1}},
         {2},
         60,
         1},
    };
}

/* n copies of body as a set of generation gen in dir; paths "r<i>.asm". */
inline std::vector<std::string>
make_reg_set(const TempDir& dir, int n, const std::vector<uint8_t>& b, uint32_t gen = 1)
{
    std::vector<std::string> paths;
    for (int i = 0; i < n; i++) {
        paths.push_back(dir.file("r" + std::to_string(i) + ".asm"));
    }
    for (int i = 0; i < n; i++) {
        SetDisk d;
        d.no = (uint16_t)i;
        d.copies = (uint16_t)n;
        d.gen = gen;
        d.paths = paths;
        if (!make_set_disk(paths[i], d, &b) || !put_vtd3_header(paths[i], 3)) {
            return {};
        }
    }
    return paths;
}

/* Group g's 4 KiB slot of the registry copy at path, with its change stamp set
 * and the checksum renewed. */
inline bool
set_group_stamp(const std::string& path, int g, int64_t stamp, int64_t base = kRegOff)
{
    int64_t off = base + 4096 * (g + 1);
    std::vector<uint8_t> s = get(path, off, 4096);
    cpu_write_lint64(&s[176], (uint64_t)stamp);
    cpu_write_4bytes(&s[4092], cks(s.data(), 4092));
    return put(path, off, s);
}

}  // namespace dcrt

#endif
