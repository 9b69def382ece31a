#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xq/ntype.h"

// Type names come from SQL text, loader control files and catalogue answers: any text
// gives a code or -1, and a known name's display name is printable text.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    int32_t code = ntype_from_name(text.c_str());
    int32_t qua = ntype_interval_qua_from_name(text.c_str());
    if (code < -1 || code > 122 || qua < 0 || qua > 13) {
        abort();
    }
    if (qua != 13 && code != 20 && code != 21) {
        abort();
    }
    if (code >= 0) {
        ntype t{};
        t.type = (int16_t)code;
        if (ntype_to_name(nullptr, &t) == nullptr) {
            abort();
        }
    }
    return 0;
}
