/*
 * Turns a version text of four numbers into one 32-bit value with a byte for each, the first
 * number highest, using a digit reader that other sources can call too.
 */
#include "xq/utl.h"

#include "utl_priv.h"

int64_t
utl_version_read_part(const char* text, uint32_t* pos, int64_t limit)
{
    uint32_t i = *pos;
    int64_t value = 0;

    if (text[i] < '0' || text[i] > '9') {
        return -1;
    }
    while (text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        // Checked at each digit, so a long run of digits stops early and *pos stays unmoved.
        if (value >= limit) {
            return -1;
        }
        i++;
    }
    *pos = i;
    return value;
}

uint32_t
utl_version_to_number(const char* text)
{
    static const int64_t kLimits[4] = {100, 100, 100, 10000};
    static const char kEnds[4] = {'.', '.', '.', '-'};
    uint32_t pos = 0;
    uint32_t number = 0;

    if (text == nullptr) {
        return 0;
    }
    if (text[0] == 'V') {
        pos = 1;
    }
    for (int part = 0; part < 4; part++) {
        int64_t value = utl_version_read_part(text, &pos, kLimits[part]);
        if (value < 0 || text[pos] != kEnds[part]) {
            return 0;
        }
        pos++;
        number = (number << 8) | (uint32_t)(value & 0xFF);
    }
    return number;
}
