// Repairs outside bytes in place by the code the first byte chooses (UTF-8,
// GBK, GB18030). The length never changes, and the result is well formed: a
// second repair changes nothing, and UTF-8 output passes the strict decoder.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fldr/fldr_rows.h"
#include "xq/ucvt.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const int32_t kCodes[] = {1, 2, 10};
    const int32_t code = kCodes[data[0] % 3];
    std::string row(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t len = row.size();
    fldr_row_repair_integrated_char(code, row.data(), static_cast<uint32_t>(len));
    if (row.size() != len) {
        abort();
    }
    std::string again = row;
    fldr_row_repair_integrated_char(code, again.data(), static_cast<uint32_t>(len));
    if (again != row) {
        abort();
    }
    if (code == PG_UTF8 && !row.empty() &&
        xq_get_valid_chars(row.data(), static_cast<uint32_t>(len), PG_UTF8, nullptr, nullptr) !=
            0) {
        abort();
    }
    return 0;
}
