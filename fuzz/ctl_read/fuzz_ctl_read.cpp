// Arbitrary bytes as a control file, read without the strict stops; a record that
// reads is written out again and must read back.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "xq/cfg.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char dir[] = "/tmp/fuzz_ctl_read.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return 0;
    }
    std::string path = std::string(dir) + "/in.ctl";
    std::string out = std::string(dir) + "/out.ctl";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        rmdir(dir);
        return 0;
    }
    if (size != 0) {
        fwrite(data, 1, size, f);
    }
    fclose(f);
    ctl_info* info = nullptr;
    if (ctl_read_from_file(nullptr, path.c_str(), &info, 0) == 0) {
        if (ctl_write_to_file(nullptr, out.c_str(), __FILE__, __LINE__, info) == 0) {
            ctl_info* again = nullptr;
            if (ctl_read_from_file(nullptr, out.c_str(), &again, 0) != 0) {
                abort();
            }
            ctl_info_destory_low(again);
        }
        ctl_info_destory_low(info);
    }
    unlink(out.c_str());
    unlink(path.c_str());
    rmdir(dir);
    return 0;
}
