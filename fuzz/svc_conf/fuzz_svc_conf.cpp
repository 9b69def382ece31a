// The service-name file is outside input: any bytes must read without a fault and
// free everything the read made.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "xq/dict.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string path = [] {
        char tmpl[] = "/tmp/xq_fuzz_svc_XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) {
            close(fd);
        }
        static std::string name = tmpl;
        atexit([] { unlink(name.c_str()); });
        return name;
    }();
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    if (size != 0) {
        fwrite(data, 1, size, f);
    }
    fclose(f);
    conf_global_conf conf;
    conf_get_global_conf_value_with_path(0x1FF, path.c_str(), &conf);
    uint32_t n = 0;
    for (conf_svc_node* node = conf.svc_first; node != nullptr; node = node->next) {
        n++;
    }
    if (n != conf.n_svc) {
        abort();
    }
    conf_destroy_global_conf(&conf);
    return 0;
}
