// The server key file "xq_service.prikey" and the external cipher configuration
// "xq_external.config" of SYSTEM_PATH, with any contents and any room given: a
// key file is taken exactly when it fits the room, and then whole; the external
// configuration exactly when the length word at 1024 is below 8188, fits the room
// and the file holds that many bytes from 1028, and then just those bytes. The
// room is filled by nothing else: the bytes after it stay as they were, and a
// refused file leaves the length as given.
//
// Input: b0 bit 0 which file, b1 and b2 the room (0 to 65535); then the contents.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "../scratch_dir.h"
#include "xq/cfg.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "cfg/ini_priv.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

constexpr uint8_t kGuard = 0xC3;

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        std::string d = scratch_dir("svr_key_files");
        aq_print_set_enable(0);
        ini_set_default_value_low(&global_ini_info, 0, 0);
        ini_set_str_value(INI_PARA_SYSTEM_PATH, d.c_str());
        return d;
    }();
    if (dir.empty() || size < 3 || size > 20000) {
        return 0;
    }
    const bool external = (data[0] & 1) != 0;
    const uint32_t room = data[1] | (data[2] << 8);
    const uint8_t* body = data + 3;
    const size_t n = size - 3;
    const std::string path = dir + (external ? "/xq_external.config" : "/xq_service.prikey");
    if (!scratch_put(path, body, n)) {
        return 0;
    }
    std::vector<uint8_t> buf(room + 64, kGuard);
    uint32_t len = room;
    int32_t ok;
    uint32_t want_len = room;
    bool want = false;
    const uint8_t* want_bytes = body;
    if (external) {
        ok = ini_get_dbctrl_svr_key_external_cipher(nullptr, buf.data(), &len);
        if (n >= 1028) {
            const uint32_t l = body[1024] | (body[1025] << 8) | (body[1026] << 16) |
                               (static_cast<uint32_t>(body[1027]) << 24);
            want = l < 8188 && l <= room && 1028 + static_cast<uint64_t>(l) <= n;
            want_len = want ? l : room;
            want_bytes = body + 1028;
        }
    } else {
        uint8_t copies = 0xEE;
        ok = ini_get_dbctrl_svr_key_file_cipher(nullptr, buf.data(), &len, &copies, 0);
        want = n <= room;
        want_len = want ? static_cast<uint32_t>(n) : room;
        check(copies == 0xEE);
    }
    check(ok == (want ? 1 : 0) && len == want_len);
    if (ok == 1) {
        check(len == 0 || memcmp(buf.data(), want_bytes, len) == 0);
    }
    for (size_t i = room; i < buf.size(); i++) {
        check(buf[i] == kGuard);
    }
    return 0;
}
