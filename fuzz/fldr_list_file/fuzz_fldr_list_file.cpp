// Outside LIST file texts split into names: every name is non-empty, terminated
// inside the block, free of the separators and of blanks at either end.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fldr/fldr_int.h"

namespace {

struct Loader {
    Loader() { fldr_comm_init(); }
    ~Loader() { fldr_comm_deinit(nullptr); }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Loader loader;
    if (size > (1u << 20)) {
        return 0;
    }
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    char** names = nullptr;
    uint32_t count = 0;
    if (fldr_resolve_file_list(fldr_get_env(), text.data(), static_cast<uint32_t>(size), &names,
                               &count) != 0) {
        return 0;
    }
    if (count > size) {
        abort();
    }
    for (uint32_t i = 0; i < count; i++) {
        size_t n = strlen(names[i]);
        if (n == 0 || n > size || strpbrk(names[i], ",\r\n") != nullptr || names[i][0] == ' ' ||
            names[i][n - 1] == ' ') {
            abort();
        }
    }
    fldr_mem_free(fldr_get_env(), nullptr, names);
    return 0;
}
