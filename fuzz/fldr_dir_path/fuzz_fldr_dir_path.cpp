// Outside DIRECTORY paths normalised: a result starts with '/' or '.', holds no
// "//", ends in '/' only as the root, and a refused path holds "//".
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fldr/fldr_int.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 9000) {
        return 0;
    }
    std::string path(reinterpret_cast<const char*>(data), size);
    path = path.c_str();
    char out[8192 + 8];
    int32_t rc = fldr_dir_path_format(path.c_str(), out);
    if (rc != 0) {
        if (path.find("//") == std::string::npos && path.size() + 2 <= 8191) {
            abort();
        }
        return 0;
    }
    size_t n = strlen(out);
    if (n == 0 || (out[0] != '/' && out[0] != '.') || strstr(out, "//") != nullptr ||
        (n > 1 && out[n - 1] == '/')) {
        abort();
    }
    return 0;
}
