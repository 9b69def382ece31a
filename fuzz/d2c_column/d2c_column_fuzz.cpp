// String, integer and BIGINT cells with NULL rows, from any bytes, into any C type and
// element size: every row's element stays within its own bytes, every row is
// either delivered, NULL, or marked, and the call never fails for a row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xq/ucvt.h"
#include "vexa/vexa_d2c_int.h"
#include "vexa/vexa_msg_codes.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    static const int32_t kTypes[] = {0, 1, 2, 3, 5, 6, 7, 8, 17, 18};
    int32_t dtype = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    int16_t ctype = static_cast<int16_t>(data[1] % 31);
    int64_t elem = data[2] % 48;
    uint8_t flags = data[3];
    bool strings = dtype <= 2 || dtype >= 17;

    // Cells: a length byte, a state bit, then the bytes (string) or four bytes (int).
    std::vector<std::string> texts;
    std::vector<int32_t> ints;
    std::vector<int64_t> bigints;  // BIGINT cells are 64-bit
    std::vector<uint8_t> states;
    size_t pos = 4;
    while (pos < size && states.size() < 64) {
        uint8_t h = data[pos++];
        states.push_back((h & 0x80) ? 0 : 1);
        size_t n = strings ? (h & 0x1f) : 4;
        n = n < size - pos ? n : size - pos;
        std::string b(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        if (strings) {
            texts.push_back(b);
        } else {
            int32_t v = 0;
            memcpy(&v, b.data(), b.size());
            ints.push_back(v);
            bigints.push_back(static_cast<int64_t>(v) * 0x10001);
        }
    }
    auto rows = static_cast<uint32_t>(states.size());
    if (rows == 0) {
        return 0;
    }
    std::vector<bdta3_colstr> cells(rows);
    for (uint32_t i = 0; strings && i < rows; ++i) {
        const std::string& t = texts[i];
        size_t end = t.size();
        while (end > 0 && t[end - 1] == ' ') {
            --end;
        }
        cells[i] = {static_cast<int32_t>(end), static_cast<int32_t>(t.size() - end),
                    const_cast<char*>(t.data())};
    }
    bdta3_coldata cd{};
    cd.states = states.data();
    cd.values = strings      ? static_cast<void*>(cells.data())
                : dtype == 8 ? static_cast<void*>(bigints.data())
                             : static_cast<void*>(ints.data());
    bdta3_col col{};
    col.data = &cd;

    vexa_zone_info zi{};
    memcpy(zi.num_chars, ".,", 3);
    zi.compat = (flags & 0x04) ? 8 : 1;
    zi.code.local_code = (flags & 0x08) ? PG_GB18030 : PG_UTF8;
    zi.code.svr_code = PG_UTF8;
    zi.app_code = (flags & 0x01) ? 12 : zi.code.local_code;
    zi.terminate = (flags & 0x02) ? 0 : 1;
    zi.chr_chk = (flags & 0x10) ? 0 : 1;
    vexa_type_desc td{dtype, static_cast<int32_t>(flags >> 4), 0, nullptr};

    // A fixed-width C type always takes its own width (the caller's element holds
    // it), so its elements are floored there; variable targets keep the element as
    // drawn. A guard byte after the last element catches a write past it.
    int64_t own = vexa_get_d2c_val_len(ctype, dtype, 0);
    if (own > 0 && elem < own) {
        elem = own;
    }
    uint32_t first = rows > 1 ? (flags >> 5) % rows : 0;
    uint32_t count = rows - first;
    std::vector<char> out(static_cast<size_t>(elem) * count + 1, '\x55');
    std::vector<int64_t> ind(count, 77), wlen(count, 77), written(count, 77);
    std::vector<int32_t> consumed(count, 77);
    std::vector<uint8_t> failed(count, 0);
    std::vector<int16_t> status(count, 0);
    vexa_fill_info fill{out.data(), elem, (flags & 0x40) ? nullptr : ind.data(), ind.data(),
                        wlen.data()};
    vexa_row_err_info err{};
    err.row_failed = failed.data();
    err.row_failed_capacity = count;
    err.status = status.data();
    int32_t rc = vexa_dtype2ctype_ex(&td, &col, first, count, ctype, &zi, consumed.data(),
                                     written.data(), &fill, &err);
    if (rc > 0 && rc != VEXA_W_SUCCESS) {
        abort();
    }
    if (out[static_cast<size_t>(elem) * count] != '\x55') {
        abort();
    }
    for (uint32_t i = 0; rc == VEXA_W_SUCCESS && i < count; ++i) {
        if (written[i] != 77 && (written[i] < 0 || written[i] > elem)) {
            abort();
        }
        if (failed[i] != 0 && status[i] != 5) {
            abort();
        }
    }
    return 0;
}
