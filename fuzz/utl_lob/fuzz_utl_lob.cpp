#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/utl.h"

// LOB references and BFILE texts come from data files the loader reads and from
// application values; the first byte picks the reader.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    uint8_t which = data[0] % 3;
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');
    char file[257];
    char dir[129];
    uint64_t offset = 0;
    int32_t length = 0;
    int32_t id = 0;
    switch (which) {
    case 0:
        if (utl_lob_get_info(text.data(), file, &offset, &length) == 0 && strlen(file) > 256) {
            abort();
        }
        break;
    case 1:
        if (utl_lob_get_info_db2(text.data(), file, &offset, &length) == 0 && strlen(file) > 256) {
            abort();
        }
        break;
    default:
        utl_get_bfile_info(text.data(), static_cast<uint32_t>(size - 1), dir, file, &id);
        if (strlen(dir) > 128 || strlen(file) > 256 || id < 0) {
            abort();
        }
        break;
    }
    return 0;
}
