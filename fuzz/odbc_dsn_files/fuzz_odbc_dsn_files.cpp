// Data sources read from outside files through the installer library: the first
// input byte picks a file DSN (bit 0 set) or the user's ODBC.INI with the entry
// "fz" (bit 0 clear); the rest is the file. Every key read stays terminated inside
// its field, and the LINK_ATTR of an ODBC.INI entry goes through its own parser.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "xqodbc.h"

#include "../scratch_dir.h"

namespace {

std::string g_dir;

bool
terminated(const char* field, size_t cap)
{
    return memchr(field, '\0', cap) != nullptr;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536) {
        return 0;
    }
    if (g_dir.empty()) {
        g_dir = scratch_dir("odbc_dsn_files");
        if (g_dir.empty()) {
            return 0;
        }
        setenv("ODBCINI", (g_dir + "/odbc.ini").c_str(), 1);
        setenv("ODBCSYSINI", g_dir.c_str(), 1);
        xqodbc_init();
    }
    const bool file_dsn = (data[0] & 1) != 0;
    const std::string path = g_dir + (file_dsn ? "/fz.dsn" : "/odbc.ini");
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    static inst_dsn_info info;
    inst_init_dsn_info(&info);
    if (file_dsn) {
        inst_read_filedsn(path.c_str(), &info);
    } else {
        inst_read_dsn_info("fz", &info);
    }
    if (!terminated(info.dsn, sizeof info.dsn) || !terminated(info.server, sizeof info.server) ||
        !terminated(info.uid, sizeof info.uid) || !terminated(info.pwd, sizeof info.pwd) ||
        !terminated(info.link_attr, sizeof info.link_attr) ||
        !terminated(info.filedsn, sizeof info.filedsn)) {
        abort();
    }
    return 0;
}
