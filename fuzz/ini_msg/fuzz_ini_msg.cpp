// Arbitrary bytes as cluster parameter entries: the index decoder, the three-string
// parser of the information message, the compact and extended-session decoders,
// and the adopting
// decoder with a session (the path that skips instead of stopping), walked over the
// whole input; nothing may be read past the bytes given.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<ini_info> block;
    if (!block) {
        block.reset(new ini_info());
        ini_set_default_value_low(block.get(), 0, 0);
    }
    if (size > 65536) {
        return 0;
    }
    // A copy of exactly the input, so a read past it is caught.
    std::vector<uint8_t> in(data, data + size);
    int32_t n = 0;
    uint32_t type = 0;
    ini_index_decode_ex(in.data(), (uint32_t)in.size(), &n, &type, "fuzz");
    char a[64], b[64], c[64];
    ini_msg_parse_string(in.data(), (uint32_t)in.size(), 0, a, b, c, sizeof a);
    sess4 s{};
    s.ini_block = block.get();
    uint32_t pos = 0;
    while (pos < in.size()) {
        int32_t used = ini_single_decode(nullptr, &s, in.data() + pos, (uint32_t)(in.size() - pos));
        if (used <= 0) {
            break;
        }
        pos += (uint32_t)used;
    }
    pos = 0;
    while (pos < in.size()) {
        int32_t used =
            ini_single_decode_ex(nullptr, &s, in.data() + pos, (uint32_t)(in.size() - pos));
        if (used <= 0) {
            break;
        }
        pos += (uint32_t)used;
    }
    uint32_t at = 0;
    ini_esess_alloc_msg_decode(nullptr, in.data(), (uint32_t)in.size(), &at, &s, 1);
    return 0;
}
