// Arbitrary bytes as a parameter file, read into the running set with defaults and
// all checks; the set is released after every run, so nothing may leak or overrun.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "cfg/ini_fam.h"
#include "cfg/ini_rd.h"
#include "xq/ini.h"
#include "../input_file.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile in("fuzz_ini_read", data, size);
    if (!in.ok()) {
        return 0;
    }
    ini_read_info_low(nullptr, in.path());
    char name[INI_LINE_BUF];
    char value[INI_LINE_BUF];
    char line[INI_LINE_BUF];
    uint32_t next = 0;
    if (size != 0 && size < UINT32_MAX) {
        ini_read_line((const char*)data, 0, line, INI_LINE_MAX, &next, (uint32_t)size);
        ini_decode_line(line, name, value);
        ini_decode_line_ex(line, name, value);
    }
    ini_info_release(&global_ini_info);
    ini_info_release(&default_ini_info);
    ini_get_exclude_db_name_deinit(nullptr);
    ini_file_access_directory_deinit();
    ctl_sys_destory();
    temp_ctl_sys_destory();
    return 0;
}
