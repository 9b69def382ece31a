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

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string path = [] {
        char tmpl[] = "/tmp/xq_fuzz_trace_conf_XXXXXX";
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
