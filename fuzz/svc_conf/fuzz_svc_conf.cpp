// The service-name file is outside input: any bytes must read without a fault and
// free everything the read made.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "xq/dict.h"
#include "../input_file.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile in("xq_fuzz_svc", data, size);
    if (!in.ok()) {
        return 0;
    }
    conf_global_conf conf;
    conf_get_global_conf_value_with_path(0x1FF, in.path(), &conf);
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
