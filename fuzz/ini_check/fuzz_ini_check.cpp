// Arbitrary text through the validators of the list-valued parameters: address
// lists, client versions, SQL-log masks and the commit-write mode. An accepted
// address list must rebuild into its 129-byte text and free cleanly.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "xq/ini.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text((const char*)data, size);
    text = text.c_str();  // up to the first NUL
    char rebuilt[129];
    ini_ip_lst lst{};
    if (ini_invited_excluded_ip_validate(nullptr, text.c_str(), rebuilt, &lst) == 0) {
        if (strlen(rebuilt) > 128) {
            abort();
        }
    }
    ini_ip_lst_destroy(&lst);
    ini_check_allowed_clt_ver(nullptr, text.c_str());
    for (int32_t kind = 0; kind <= 1; kind++) {
        if (ini_check_sql_log_mask(text.c_str(), kind) && text.size() <= 128) {
            ini_convert_sql_log_mask(text.c_str(), kind);
        }
    }
    int32_t mode = -1;
    if (ini_commit_write_str_validate(nullptr, text.c_str(), &mode) == 0 &&
        (mode < 0 || mode > 2)) {
        abort();
    }
    return 0;
}
