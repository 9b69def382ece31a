// UTF-16 statement texts from outside through the wide intake: the first two bytes
// choose the length argument (terminated, the whole input, or a shorter count); any
// result is a driver code, and a rewritten text is terminated UTF-16 in its buffer.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "xqodbc/xqodbc_escape.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool up = false;
    if (!up) {
        xqodbc_init();
        up = true;
    }
    if (size < 2) {
        return 0;
    }
    uint16_t mode = static_cast<uint16_t>(data[0] | (data[1] << 8));
    // One zero past the input ends the terminated form.
    std::vector<SQLWCHAR> text((size - 2) / 2 + 1, 0);
    memcpy(text.data(), data + 2, (size - 2) / 2 * 2);
    auto chars = static_cast<SQLINTEGER>(text.size() - 1);
    SQLINTEGER len = mode == 0   ? SQL_NTS
                     : mode == 1 ? chars
                                 : static_cast<SQLINTEGER>(mode % (chars + 1));
    xqodbc_wide_sql ws;
    const void* send = nullptr;
    int32_t bytes = 0;
    int32_t rc = xqodbc_wide_sql_take(text.data(), len, &ws, &send, &bytes);
    if (rc == 0) {
        if (bytes == SQL_NTS) {
            const auto* w = static_cast<const SQLWCHAR*>(send);
            size_t cap = ws.block != nullptr ? SIZE_MAX : sizeof(ws.stack) / 2;
            size_t n = 0;
            while (n < cap && w[n] != 0) {
                n++;
            }
            if (n == cap) {
                abort();
            }
        } else if (send != text.data() || bytes < 0 || bytes % 2 != 0) {
            abort();
        }
        xqodbc_wide_sql_free(&ws);
    } else if (rc != XQODBC_E_LENGTH && rc != XQODBC_E_LEX && rc != -71013 &&
               rc != XQODBC_E_NO_MEMORY) {
        abort();
    }
    return 0;
}
