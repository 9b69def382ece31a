// The call trace switch as the call interface takes it from an outside service-name
// file: the VEXA_TRACE value read from the file sets the trace path, "0" (any case)
// leaves tracing off, "1" names "./vexa_trace.log", any other value is the path
// itself, and a value longer than the path's room leaves tracing off. Nothing is
// traced here: the path is cleared after each input.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "vexa/vexa_trace.h"
#include "xq/dict.h"
#include "../input_file.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile in("xq_fuzz_trace_conf", data, size);
    if (!in.ok()) {
        return 0;
    }
    conf_global_conf conf;
    conf_get_global_conf_value_with_path(0x1FF, in.path(), &conf);
    const char* value = conf.vexa_trace;
    if (value != nullptr && value[0] != '\0') {
        vexa_trace_init(value);
        const std::string got(vexa_trc_dir);
        std::string want;
        if (strcasecmp(value, "0") == 0 || strlen(value) > VEXA_TRC_DIR_MAX) {
            want = "";
        } else if (strcmp(value, "1") == 0) {
            want = "./vexa_trace.log";
        } else {
            want = value;
        }
        if (got != want || vexa_trace_on() != (want.empty() ? 0 : 1)) {
            __builtin_trap();
        }
    }
    vexa_trc_dir[0] = '\0';
    conf_destroy_global_conf(&conf);
    return 0;
}
