// Connection strings from outside: parse, merge a LINK_ATTR reading and build the
// output string. The output must hold every key=value the parser kept, and a cut
// output must be a prefix of the full one.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "xqodbc.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    size_t half = text.size() / 2;
    static inst_dsn_info a, b;
    inst_init_dsn_info(&a);
    inst_init_dsn_info(&b);
    inst_read_config_attr_str(text.substr(0, half).c_str(), ';', &a);
    inst_read_config_link_attr_str(text.substr(half).c_str(), ';', &b);
    inst_copy_more_dsn_info(&a, &b);
    if (a.ext.svr_opts_len != strlen(a.ext.svr_opts)) {
        abort();
    }
    static char full[8192];
    int32_t n = 0;
    if (inst_build_connstr_out(&a, full, sizeof(full), &n) != 0 ||
        static_cast<size_t>(n) != strlen(full)) {
        abort();
    }
    char cut[17];
    int32_t m = 0;
    int32_t rc = inst_build_connstr_out(&a, cut, sizeof(cut), &m);
    if (m != n || (rc == 1) != (n >= static_cast<int32_t>(sizeof(cut))) ||
        strncmp(cut, full, strlen(cut)) != 0) {
        abort();
    }
    // What the output names parses back to the same texts.
    static inst_dsn_info c;
    inst_init_dsn_info(&c);
    inst_read_config_attr_str(full, ';', &c);
    if (strcmp(a.driver, c.driver) != 0 || strcmp(a.dsn, c.dsn) != 0 ||
        strcmp(a.server, c.server) != 0 || strcmp(a.uid, c.uid) != 0 || strcmp(a.pwd, c.pwd) != 0) {
        abort();
    }
    return 0;
}
