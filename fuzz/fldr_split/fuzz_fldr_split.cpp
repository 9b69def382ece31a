// Splits an outside row into the fields of up to eight columns. Layout: mode,
// flags (bit 0 TRAILING NULLCOLS, bit 1 PRIORITY_ENCLOSE, bits 2-3 the character
// code: UTF-8, GBK, GB18030, single byte), the lengths of field terminator,
// enclosure and escape (each mod 3), POSITION start and end of the first column
// (0 none), the column count, the work-buffer size, the separator bytes, then
// the row. Every value must lie inside the row and every step consume no more
// than it was given; the row and the work buffer are exact heap blocks, so a
// write past either is caught.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "fldr/fldr_rows.h"

namespace {

constexpr int32_t kCodes[] = {1, 2, 10, 9};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9) {
        return 0;
    }
    const int32_t mode = data[0] % 3;
    const uint8_t flags = data[1];
    const uint16_t tl = data[2] % 3;
    const uint16_t el = data[3] % 3;
    const uint16_t xl = data[4] % 3;
    const int64_t ps = data[5] == 0 ? -1 : data[5] % 40;
    const int64_t pe = data[6] == 0 ? -1 : data[6] % 40;
    const int n_cols = 1 + data[7] % 8;
    const int32_t work_size = 1 + data[8];
    size_t at = 9;
    if (size < at + tl + el + xl) {
        return 0;
    }
    fldr_sep_info sep{};
    memcpy(sep.fld_term, data + at, tl);
    sep.fld_term_len = tl;
    at += tl;
    memcpy(sep.enclose, data + at, el);
    sep.enclose_len = el;
    at += el;
    memcpy(sep.escape, data + at, xl);
    sep.escape_len = xl;
    at += xl;
    fldr_load load{};
    load.sep = &sep;
    load.trailing_nullcols = flags & 1;
    std::vector<fldr_col> cols(static_cast<size_t>(n_cols));
    std::vector<fldr_sep_info> col_seps(static_cast<size_t>(n_cols));
    for (int i = 0; i < n_cols; i++) {
        cols[i].sep = &col_seps[i];
        cols[i].pos_start = -1;
        cols[i].pos_end = -1;
        cols[i].next = i + 1 < n_cols ? &cols[i + 1] : nullptr;
    }
    if (ps != -1) {
        cols[0].pos_kind = pe == -1 ? FLDR_POS_START : FLDR_POS_RANGE;
        cols[0].pos_start = ps;
        cols[0].pos_end = pe;
    }
    const int32_t len = static_cast<int32_t>(size - at);
    std::unique_ptr<char[]> row(new char[static_cast<size_t>(len) + 1]);
    memcpy(row.get(), data + at, static_cast<size_t>(len));
    std::unique_ptr<char[]> work(new char[static_cast<size_t>(work_size)]);
    const int32_t code = kCodes[(flags >> 2) & 3];
    char* base = row.get();
    char* cur = base;
    int32_t left = len;
    int32_t state = 1;
    for (int i = 0; i < n_cols; i++) {
        char* start = cur;
        int32_t avail = left;
        fldr_nth_val_position_reset(&cols[i], base, len, &start, &avail);
        char* value = nullptr;
        int32_t vlen = 0;
        int32_t used = 0;
        int32_t rc = fldr_get_nth_val_len(&load, &cols[i], i + 1 == n_cols ? 1 : 0, "\n", 1, start,
                                          avail, code, mode, (flags >> 1) & 1, &value, &vlen, &used,
                                          work.get(), work_size, &state);
        if (rc < 0 && rc != FLDR_E_FEW_COLUMNS) {
            break;
        }
        if (used < 0 || used > avail) {
            abort();
        }
        if (vlen > 0 && (value < base || value + vlen > base + len)) {
            abort();
        }
        if (rc != 0) {
            break;
        }
        if (state == 1 && start != nullptr) {
            cur = start + used;
            left = static_cast<int32_t>(base + len - cur);
        }
    }
    return 0;
}
