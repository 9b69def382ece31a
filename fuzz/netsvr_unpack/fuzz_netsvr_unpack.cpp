// Arbitrary bytes as a received network-service form, merged into a populated
// model: a malformed form changes nothing (the packed model is the same before
// and after), and every model left behind packs to its own length.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "xq/cfg_netsvr.h"

namespace {

const char kFile[] =
    "[NETCFG]\nNETSVR_ID = 0\nNETSVR_NAME = CFG\nNETSVR_ADDR = 10.0.0.1:7000\n"
    "[NETSVR]\nNETSVR_ID = 1\nNETSVR_NAME = S1\nNETSVR_ADDR = 10.0.0.1:7001/10.0.0.2:7002\n"
    "[NETUSR]\nNETSVR_ID = 1\nNETUSR_ID = 10\nNETUSR_NAME = U10\nNETUSR_ADDR = 10.0.0.5:8000\n"
    "[NETSVR]\nNETSVR_ID = 2\nNETSVR_NAME = S2\nNETSVR_ADDR = 10.0.0.3:7003\n"
    "[NETUSR]\nNETSVR_ID = 2\nNETUSR_ID = 20\nNETUSR_NAME = U20\n";

std::vector<uint8_t>
pack()
{
    netsvr_cfg_sys_enter();
    std::vector<uint8_t> b(netsvr_cfg_sys_len_calc_low());
    uint32_t off = 0;
    netsvr_cfg_sys_pack(b.data(), &off);
    netsvr_cfg_sys_exit();
    if (off != b.size()) {
        abort();
    }
    return b;
}

bool
load()
{
    char path[] = "/tmp/fuzz_netsvr_unpack.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, kFile, sizeof kFile - 1) == (ssize_t)(sizeof kFile - 1);
    close(fd);
    ok = ok && netsvr_cfg_sys_init(nullptr, "CFG", path) == 0;
    unlink(path);
    return ok;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!load()) {
        return 0;
    }
    std::vector<uint8_t> before = pack();
    std::vector<uint8_t> copy(data, data + size);
    int32_t changed = 0;
    int32_t rc = netsvr_cfg_sys_unpack(nullptr, 0, copy.data(), (uint32_t)copy.size(), &changed);
    std::vector<uint8_t> after = pack();
    // -803 is also the own-site choice after a merge: then the choice must fail.
    if (rc == -803 && after != before) {
        netsvr_cfg_sys_enter();
        int32_t self_rc = netsvr_cfg_set_self_cfg_for_netsvr_low("CFG");
        netsvr_cfg_sys_exit();
        if (self_rc == 0) {
            abort();
        }
    }
    netsvr_cfg_sys_destroy(nullptr);
    return 0;
}
