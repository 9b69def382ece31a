// Statement texts from outside through escape translation: any result is a code of
// the driver, and a rewritten text is terminated within the capacity handed back.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "xqodbc/xqodbc_escape.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool up = false;
    if (!up) {
        xqodbc_init();
        up = true;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    char own[64];
    char* buf = own;
    size_t cap = sizeof(own);
    int32_t rc = xqodbc_escape_sql(text.c_str(), &buf, &cap);
    if (rc == 0) {
        if (strnlen(buf, cap) >= cap) {
            abort();
        }
        if (buf != own) {
            XQODBC_FREE(buf);
        }
    } else if (rc != 100 && rc != XQODBC_E_LEX && rc != -71013 && rc != XQODBC_E_NO_MEMORY) {
        abort();
    }
    return 0;
}
