// Outside text into a NUMERIC structure of random precision and scale, then back
// to text: the parse either refuses the text leaving the structure alone, or the
// printed text parses again to the same magnitude; nothing is written past either.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vexa/vexa_pub_int.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    vexa_numeric_struct n{};
    n.precision = static_cast<uint8_t>(data[0] % 60);
    n.scale = static_cast<int8_t>(data[1]);
    n.sign = 7;
    memset(n.val, 0xA5, sizeof(n.val));
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    vexa_numeric_struct before = n;
    int32_t rc =
        vexa_string_to_numeric(text.data(), static_cast<int32_t>(text.size() & 0x7FFF), &n);
    if (rc != VEXA_CODE_SUCCESS) {
        if (n.sign != before.sign || memcmp(n.val, before.val, sizeof(n.val)) != 0) {
            abort();
        }
        // Printing any structure stays inside the buffer.
        char buf[VEXA_NUMERIC_TEXT_MAX];
        vexa_numeric_to_string(&before, buf);
        return 0;
    }
    if (n.precision > 38) {
        return 0;
    }
    char buf[VEXA_NUMERIC_TEXT_MAX];
    if (vexa_numeric_to_string(&n, buf) != VEXA_CODE_SUCCESS) {
        abort();
    }
    // The parse lets the integer digits use the scale's room, so the printed text
    // is read back at the widest precision: it holds at most 39 digits.
    vexa_numeric_struct again{};
    again.precision = 53;
    again.scale = n.scale;
    if (vexa_string_to_numeric(buf, VSQL_NTS, &again) != VEXA_CODE_SUCCESS ||
        memcmp(again.val, n.val, sizeof(n.val)) != 0) {
        abort();
    }
    return 0;
}
