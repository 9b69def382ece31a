// Arbitrary bytes as one of the other configuration files, read with the caller's
// own callbacks (kinds 30 and 31): every key and value handed over must be a
// terminated text that fits the reader's buffers.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "xq/ini.h"
#include "../input_file.h"

namespace {

void
check_text(const char* t)
{
    if (t == nullptr || strlen(t) >= INI_LINE_BUF) {
        abort();
    }
}

int32_t
first(const char* name, const char* value, int32_t flag)
{
    check_text(name);
    check_text(value);
    return flag == 1 && name[0] == '!' ? -1 : 0;
}

int32_t
second(const char* name, const char* value)
{
    check_text(name);
    check_text(value);
    return 0;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    FuzzInputFile in("fuzz_ini_other", data + 1, size - 1);
    if (!in.ok()) {
        return 0;
    }
    ini_other_cb cb{first, second};
    ini_read_other_info_for_posix_low(nullptr, in.path(),
                                      (data[0] & 1) ? INI_OTHER_CALLER2 : INI_OTHER_CALLER1, &cb);
    return 0;
}
