// Outside X'...' separator texts for the field terminator, enclosure and escape
// (split at the first two zero bytes): a decoded group holds no zero byte, its
// length matches its bytes, and a second pass gives the same result.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fldr/fldr_int.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fldr_sep_info sep;
    memset(&sep, 0, sizeof(sep));
    char* hex[3] = {sep.fld_term_hex, sep.enclose_hex, sep.escape_hex};
    int32_t* flag[3] = {&sep.fld_term_is_hex, &sep.enclose_is_hex, &sep.escape_is_hex};
    size_t pos = 0;
    for (int g = 0; g < 3 && pos <= size; g++) {
        size_t n = 0;
        while (pos + n < size && data[pos + n] != 0 && n < FLDR_SEP_FIELD - 1) {
            n++;
        }
        if (n > 0) {
            memcpy(hex[g], data + pos, n);
        }
        *flag[g] = n > 0 ? 1 : 0;
        pos += n + 1;
    }
    int32_t rc = fldr_preprocess_sep_info_single(&sep);
    if (rc != 0 && rc != -65039) {
        abort();
    }
    const char* bytes[3] = {sep.fld_term, sep.enclose, sep.escape};
    const uint16_t lens[3] = {sep.fld_term_len, sep.enclose_len, sep.escape_len};
    for (int g = 0; g < 3; g++) {
        if (lens[g] >= FLDR_SEP_FIELD || memchr(bytes[g], 0, lens[g]) != nullptr) {
            abort();
        }
    }
    fldr_sep_info again = sep;
    if (fldr_preprocess_sep_info_single(&again) != rc || memcmp(&again, &sep, sizeof(sep)) != 0) {
        abort();
    }
    return 0;
}
