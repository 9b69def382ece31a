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

// The name a column number stands for: IDs 1-3 are the table's, 4 and 5 none.
const char*
name_of(int32_t col)
{
    return kNameOf[((col - 1) % 5 + 5) % 5];
}

// One typed setter: the value is the low sizeof(T) bytes of *v (host order).
template <typename T, int32_t (*ByName)(fldr_provider*, int32_t, const char*, T, int32_t),
          int32_t (*ById)(fldr_provider*, int32_t, int32_t, T, int32_t)>
int32_t
typed(fldr_provider* p, bool by_name, int32_t row, int32_t col, const int64_t* v, int32_t len,
      size_t* width)
{
    T x;
    memcpy(&x, v, sizeof x);
    *width = sizeof x;
    return by_name ? ByName(p, row, name_of(col), x, len) : ById(p, row, col, x, len);
}

using Setter = int32_t (*)(fldr_provider*, bool, int32_t, int32_t, const int64_t*, int32_t,
                           size_t*);
const Setter kTyped[9] = {
    typed<int8_t, fldr_set_value_by_name_int8, fldr_set_value_by_colid_int8>,
    typed<uint8_t, fldr_set_value_by_name_uint8, fldr_set_value_by_colid_uint8>,
    typed<int16_t, fldr_set_value_by_name_int16, fldr_set_value_by_colid_int16>,
    typed<uint16_t, fldr_set_value_by_name_uint16, fldr_set_value_by_colid_uint16>,
    typed<int32_t, fldr_set_value_by_name_int32, fldr_set_value_by_colid_int32>,
    typed<uint32_t, fldr_set_value_by_name_uint32, fldr_set_value_by_colid_uint32>,
    typed<int64_t, fldr_set_value_by_name_int64, fldr_set_value_by_colid_int64>,
    typed<uint64_t, fldr_set_value_by_name_uint64, fldr_set_value_by_colid_uint64>,
    typed<double, fldr_set_value_by_name_double, fldr_set_value_by_colid_double>,
};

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
    bool all_typed = true;
    for (int32_t c = 0; c < 3; c++) {
        const int32_t type = kFieldTypes[data[1 + 2 * c] % 12];
        const int32_t len = static_cast<int8_t>(data[2 + 2 * c]);
        const int32_t rc = fldr_set_col_max_len(p, c + 1, type, len);
        check(rc == (len < 0 ? -1 : 0));
        all_typed = all_typed && rc == 0;
    }
    fldr_provider_reset_bind(p);
    if (!all_typed || fldr_provider_alloc_info(p) != 0) {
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
        if ((op & 15) < 9) {
            rc = kTyped[op & 15](p, by_name, row, col, &v, len, &width);
        } else {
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
            rc = by_name ? fldr_set_value_by_name_bytes(p, row, name_of(col), src, len)
                         : fldr_set_value_by_colid_bytes(p, row, col, src, len);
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
