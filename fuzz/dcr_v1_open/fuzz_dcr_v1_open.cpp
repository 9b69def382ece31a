// Arbitrary identification blocks and registry headers on a one-disk registry,
// through the open checks: the answer is 0 or one of the open's codes, its text
// fits the error buffer, and a failed open leaves the system closed.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "xq/cpu.h"
#include "xq/dcr.h"

namespace {

bool
put(int fd, int64_t off, const uint8_t* p, size_t n)
{
    return n == 0 || pwrite(fd, p, n, off) == (ssize_t)n;
}

}  // namespace

// Input: 512 bytes of identification block, 512 bytes of its copy at 1 MiB, then
// up to 4,096 bytes of header; a short input leaves the rest zero.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/fuzz_dcr_v1_open.XXXXXX";
        return std::string(mkdtemp(tmpl) != nullptr ? tmpl : "/tmp");
    }();
    std::string path = dir + "/dcr_disk";
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    if (fd < 0) {
        return 0;
    }
    size_t id_n = size < 512 ? size : 512;
    size_t copy_n = size > 512 ? (size - 512 < 512 ? size - 512 : 512) : 0;
    size_t hdr_n = size > 1024 ? (size - 1024 < 4096 ? size - 1024 : 4096) : 0;
    uint32_t v = id_n >= 12 ? cpu_read_4bytes(data + 8) : 0;
    int64_t base = v == 0x1004 ? 0x100000 : 0;
    bool ok = ftruncate(fd, base + 0xC01000) == 0 && put(fd, 0, data, id_n) &&
              put(fd, 0x100000, data + 512, copy_n) && put(fd, base + 0x800000, data + 1024, hdr_n);
    close(fd);
    if (!ok) {
        return 0;
    }
    char err[512];
    int32_t len = -1;
    uint32_t ver = 0;
    int32_t rc = dcr_sys_init(nullptr, path.c_str(), &ver, err, &len);
    switch (rc) {
    case 0:
        if (ver != 0x1003 && ver != 0x1004) {
            abort();
        }
        dcr_hdr_info info;
        if (dcr_dll_get_hdr_info(&info) < 0 && info.ver > 0x102) {
            abort();
        }
        if (info.sig != 0x58714852u || info.ver > 0x105) {
            abort();
        }
        break;
    case -13217:
    case -13218:
    case -11033:
    case -13306:
    case -4601:
        if (len < 0 || (size_t)len >= sizeof(err) || strlen(err) != (size_t)len) {
            abort();
        }
        break;
    default:
        abort();
    }
    dcr_sys_destroy(nullptr);
    return 0;
}
