// Arbitrary bytes as the option text of an archive statement: the parse answers 0
// or one of its codes, the destination text stays within its 273 bytes and every
// text of the scratch destination stays terminated.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "xq/cfg_arch.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text((const char*)data, size);
    text = text.c_str();  // the statement hands over a terminated text
    arch_cfg rec;
    char dest[273 + 16];
    memset(dest, 0x5A, sizeof dest);
    uint16_t mask = 0;
    uint32_t vote = 0;
    int32_t rc = arch_cfg_parse_sql(text.data(), &rec, dest, &mask, &vote);
    static const int32_t kCodes[] = {0,    -804, -807, -816,  -818, -951,
                                     -954, -957, -998, -2129, -4702};
    bool known = false;
    for (int32_t c : kCodes) {
        known = known || c == rc;
    }
    if (!known || memchr(dest, '\0', 273) == nullptr || dest[273 + 15] != 0x5A ||
        memchr(rec.timer_or_inst, '\0', sizeof rec.timer_or_inst) == nullptr ||
        memchr(rec.dest_ip, '\0', sizeof rec.dest_ip) == nullptr || (mask & ~0x1FFu) != 0) {
        abort();
    }
    return 0;
}
