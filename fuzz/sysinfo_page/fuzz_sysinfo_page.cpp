// Arbitrary bytes as a system information page: the first byte picks the page size
// and checksum policy, the rest is the page (zero-padded). The check words and the
// record fill must stay inside the page and the record.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "xq/cfg.h"
#include "xq/ini.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kSizes[] = {4096, 8192, 16384, 32768};
    if (size == 0) {
        return 0;
    }
    uint32_t ps = kSizes[data[0] & 3];
    std::vector<uint8_t> page(ps, 0);
    memcpy(page.data(), data + 1, size - 1 < ps ? size - 1 : ps);
    ini_set_value(INI_PARA_PAGE_CHKSUM_POLICY, (data[0] >> 2) & 1);
    std::vector<uint8_t> sealed = page;
    ini_set_check_code(sealed.data(), ps);
    if (ini_check_code(sealed.data(), ps) != 1) {
        __builtin_trap();
    }
    ini_check_code(page.data(), ps);
    ini_sysinfo rec;
    memset(&rec, 0, sizeof rec);
    ini_fill_sysinfo2(nullptr, &rec, page.data());
    ini_sysinfo_wipe_keys(&rec);
    ini_set_value(INI_PARA_PAGE_CHKSUM_POLICY, 0);
    return 0;
}
