// File headers read from disk: the checks and the time text must stay within the
// 64 bytes and never call a damaged header valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "xq/cpu.h"
#include "xq/utl.h"
#include "xq/xqf.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < XQF_HEAD_LEN) {
        return 0;
    }
    uint8_t* h = (uint8_t*)malloc(XQF_HEAD_LEN);
    memcpy(h, data, XQF_HEAD_LEN);
    uint32_t type = cpu_read_4bytes(h + 6);
    int32_t valid = xqf_file_is_valid(h, type);
    if (valid && (memcmp(h, "XQFILE", 6) != 0 || !xqf_file_type_is_valid(type) ||
                  utl_calc_crc32(h, 60) != cpu_read_4bytes(h + 60))) {
        abort();
    }
    uint32_t version = 0;
    char text[XQF_TIME_TEXT_LEN];
    if (xqf_resolve_head_info(h, &type, &version, text) != 19 || strlen(text) != 19) {
        abort();
    }
    free(h);
    return 0;
}
