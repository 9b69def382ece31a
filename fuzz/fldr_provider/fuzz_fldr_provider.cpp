// The loader's row provider: buffers of one batch of rows for a table (ID INT,
// NAME VARCHAR, N8 INT) of an instance made without a server, filled by setters
// whose rows, column ids or names, lengths and values come from the input.
// Byte 0: the rows (1-16); bytes 1-6: each column's field type and bytes per row.
// Then steps of four bytes (setter, row, column, length), a bytes setter followed
// by its value. Whatever the bytes: 0, or -1 with one record of a documented code
// and every buffer as it was; a value set is at its row in host order (the bytes
// setters: its bytes and length), a NULL gives the row length -1.
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../fldr_ready_inst.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

struct World {
    fldr_handle h = fldr_ready_inst({{"ID", 7}, {"NAME", 2}, {"N8", 7}});
    bool ok = h != nullptr;
    fldr_inst* inst() const { return static_cast<fldr_inst*>(h); }
};

bool
documented(int32_t code)
{
    return code == -65001 || code == -65010 || code == -65014 || code == -65029 || code == -65030;
}

// Every buffer's bytes and lengths, to compare across a refused call.
std::vector<uint8_t>
snapshot(const fldr_provider* p)
{
    std::vector<uint8_t> s;
    for (int32_t c = 0; c < p->n_cols; c++) {
        const fldr_provider_buf* b = p->bufs[c];
        if (b == nullptr) {
            continue;
        }
        const size_t n = static_cast<size_t>(p->rows) *
                         static_cast<size_t>(p->cols[c].max_len > 0 ? p->cols[c].max_len : 1);
        s.insert(s.end(), b->data, b->data + n);
        s.insert(s.end(), reinterpret_cast<const uint8_t*>(b->lens),
                 reinterpret_cast<const uint8_t*>(b->lens + p->rows));
    }
    return s;
}

const char* const kNameOf[5] = {"ID", "name", "n8", "X", ""};

template <typename T>
int32_t
set(fldr_provider* p, bool by_name, int32_t row, int32_t col, T v, int32_t len,
    int32_t (*by_n)(fldr_provider*, int32_t, const char*, T, int32_t),
    int32_t (*by_id)(fldr_provider*, int32_t, int32_t, T, int32_t))
{
    return by_name ? by_n(p, row, kNameOf[(col - 1) % 5 < 0 ? 4 : (col - 1) % 5], v, len)
                   : by_id(p, row, col, v, len);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World w;
    check(w.ok);
    if (size < 7) {
        return 0;
    }
    fldr_provider* p = nullptr;
    const int32_t rows = 1 + (data[0] & 15);
    check(fldr_provider_alloc(w.h, &p, rows) == 0 && p != nullptr);
    static const int32_t kFieldTypes[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 19, 2};
    bool typed = true;
    for (int32_t c = 0; c < 3; c++) {
        const int32_t type = kFieldTypes[data[1 + 2 * c] % 12];
        const int32_t len = static_cast<int8_t>(data[2 + 2 * c]);
        const int32_t rc = fldr_set_col_max_len(p, c + 1, type, len);
        check(rc == (len < 0 ? -1 : 0));
        typed = typed && rc == 0;
    }
    fldr_provider_reset_bind(p);
    if (!typed || fldr_provider_alloc_info(p) != 0) {
        check(fldr_provider_free(p) == 0);
        return 0;
    }
    fldr_inst* inst = w.inst();
    for (size_t at = 7; at + 4 <= size;) {
        const uint8_t op = data[at];
        const int32_t row = static_cast<int8_t>(data[at + 1]);
        const int32_t col = static_cast<int8_t>(data[at + 2]);
        const int32_t len = static_cast<int8_t>(data[at + 3]);
        at += 4;
        const bool by_name = (op & 16) != 0;
        const std::vector<uint8_t> before = snapshot(p);
        fldr_provider_reset_bind(p);
        int32_t rc;
        int64_t v = 0;
        memcpy(&v, data + at - 4, 4);
        std::vector<uint8_t> bytes;
        size_t width = 0;
        switch (op & 15) {
        case 0:
            width = 1;
            rc = set<int8_t>(p, by_name, row, col, static_cast<int8_t>(v), len,
                             fldr_set_value_by_name_int8, fldr_set_value_by_colid_int8);
            break;
        case 1:
            width = 1;
            rc = set<uint8_t>(p, by_name, row, col, static_cast<uint8_t>(v), len,
                              fldr_set_value_by_name_uint8, fldr_set_value_by_colid_uint8);
            break;
        case 2:
            width = 2;
            rc = set<int16_t>(p, by_name, row, col, static_cast<int16_t>(v), len,
                              fldr_set_value_by_name_int16, fldr_set_value_by_colid_int16);
            break;
        case 3:
            width = 2;
            rc = set<uint16_t>(p, by_name, row, col, static_cast<uint16_t>(v), len,
                               fldr_set_value_by_name_uint16, fldr_set_value_by_colid_uint16);
            break;
        case 4:
            width = 4;
            rc = set<int32_t>(p, by_name, row, col, static_cast<int32_t>(v), len,
                              fldr_set_value_by_name_int32, fldr_set_value_by_colid_int32);
            break;
        case 5:
            width = 4;
            rc = set<uint32_t>(p, by_name, row, col, static_cast<uint32_t>(v), len,
                               fldr_set_value_by_name_uint32, fldr_set_value_by_colid_uint32);
            break;
        case 6:
            width = 8;
            rc = set<int64_t>(p, by_name, row, col, v, len, fldr_set_value_by_name_int64,
                              fldr_set_value_by_colid_int64);
            break;
        case 7:
            width = 8;
            rc = set<uint64_t>(p, by_name, row, col, static_cast<uint64_t>(v), len,
                               fldr_set_value_by_name_uint64, fldr_set_value_by_colid_uint64);
            break;
        case 8: {
            width = 8;
            double d;
            memcpy(&d, &v, sizeof d);
            rc = set<double>(p, by_name, row, col, d, len, fldr_set_value_by_name_double,
                             fldr_set_value_by_colid_double);
            memcpy(&v, &d, sizeof d);
            break;
        }
        default: {
            // The value: the next bytes of the input, as many as the length says
            // (fewer at the end are not given: the caller promises len bytes).
            const size_t n = len > 0 ? static_cast<size_t>(len) : 0;
            if (n > size - at) {
                check(fldr_provider_free(p) == 0);
                return 0;
            }
            bytes.assign(data + at, data + at + n);
            at += n;
            const void* src = len == -1 ? nullptr : bytes.data();
            rc = by_name ? fldr_set_value_by_name_bytes(p, row, kNameOf[((col - 1) % 5 + 5) % 5],
                                                        src, len)
                         : fldr_set_value_by_colid_bytes(p, row, col, src, len);
            break;
        }
        }
        check(rc == 0 || rc == -1);
        if (rc == -1) {
            int32_t code = 0;
            check(fldr_provider_get_err(w.h, 1, &code, nullptr) == 0 && documented(code));
            check(snapshot(p) == before);
            continue;
        }
        check(inst->diag.count == 0);
        // The column the setter took: by id, or by the name (IDs 1-3 only).
        int32_t c = col;
        if (by_name) {
            const int32_t k = ((col - 1) % 5 + 5) % 5;
            check(k < 3);
            c = k + 1;
        }
        check(c >= 1 && c <= 3 && row >= 1 && row <= rows);
        const fldr_provider_buf* b = p->bufs[c - 1];
        const int32_t max_len = p->cols[c - 1].max_len;
        const uint8_t* area = b->data + static_cast<size_t>(row - 1) * static_cast<size_t>(max_len);
        if (len == -1) {
            check(b->lens[row - 1] == -1);
        } else if ((op & 15) <= 8) {
            check(width <= static_cast<size_t>(max_len) && memcmp(area, &v, width) == 0);
        } else {
            check(b->lens[row - 1] == len && static_cast<int32_t>(bytes.size()) <= max_len &&
                  (bytes.empty() || memcmp(area, bytes.data(), bytes.size()) == 0));
        }
    }
    check(fldr_provider_free(p) == 0);
    return 0;
}
