/*
 * Exercises the provider interface, through which a caller puts column values into row buffers
 * that the loader instance binds. The order of calls matters: allocate a provider for a number of
 * rows, give the columns a type and length, call fldr_provider_alloc_info to get the buffers, then
 * set values by name or by id. Rows and column ids count from 1 in the setters, while cols, bufs
 * and lens are indexed from 0. A refused setter returns -1, and last_code reads the code recorded
 * in the instance.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "fldr_test_env.h"

namespace {

using fldr_test::ReadyInst;

// Frees the provider at the end of its scope if allocation gave one. Declare it after the
// instance, so that reverse destruction frees the provider first.
struct Provider {
    explicit Provider(fldr_handle h, int32_t rows) { rc = fldr_provider_alloc(h, &p, rows); }
    ~Provider()
    {
        if (p != nullptr) {
            EXPECT_EQ(fldr_provider_free(p), 0);
        }
    }
    fldr_provider* operator->() const { return p; }
    fldr_provider* p = nullptr;
    int32_t rc = 0;
};

// Gives the code in record 1, or 0 when there is no such record.
int32_t
last_code(fldr_handle h)
{
    int32_t code = 0;
    const char* msg = nullptr;
    return fldr_provider_get_err(h, 1, &code, &msg) == 0 ? code : 0;
}

std::vector<uint8_t>
row_bytes(const fldr_provider* p, int32_t col, int32_t row)
{
    const int32_t len = p->cols[col].max_len;
    // Rows lie max_len bytes apart: row 3 of a 4-byte column starts at byte 8. The cast makes the
    // multiplication run in size_t instead of 32 bits.
    const uint8_t* at = p->bufs[col]->data + static_cast<size_t>(row - 1) * len;
    return {at, at + len};
}

template <typename T>
std::vector<uint8_t>
host_bytes(T v)
{
    std::vector<uint8_t> b(sizeof(v));
    memcpy(b.data(), &v, sizeof(v));
    return b;
}

// Every typed setter, by name and by id, into a column of its own field type.
TEST(FldrProvider, TypedSettersStoreHostOrderAtTheirRow)
{
    using Set = std::function<int32_t(fldr_provider*, int32_t row, bool by_name)>;
// The value is pasted into the lambda body, so nothing needs capturing. The length passed is 0,
// yet the full value must arrive, so for these fixed-width types it does not limit what is stored.
#define SETTER(suffix, value)                                                                      \
    [](fldr_provider* p, int32_t row, bool by_name) {                                              \
        return by_name ? fldr_set_value_by_name_##suffix(p, row, "c1", value, 0)                   \
                       : fldr_set_value_by_colid_##suffix(p, row, 1, value, 0);                    \
    }
    struct Case {
        const char* name;
        int32_t field_type;
        int32_t max_len;
        int16_t c_type;
        Set set;
        std::vector<uint8_t> bytes;
    };
    // Signed and unsigned types of one width share a c_type. The unsigned values stay within the
    // signed range, with 127, 32767 and 2147483647 right at its top;
    // RefusalsAreRecordedForTheCaller covers values beyond it.
    const Case cases[] = {
        {"int8", 5, 1, 3, SETTER(int8, int8_t{-5}), host_bytes(int8_t{-5})},
        {"uint8", 6, 1, 3, SETTER(uint8, uint8_t{127}), host_bytes(uint8_t{127})},
        {"int16", 7, 2, 4, SETTER(int16, int16_t{-300}), host_bytes(int16_t{-300})},
        {"uint16", 8, 2, 4, SETTER(uint16, uint16_t{32767}), host_bytes(uint16_t{32767})},
        {"int32", 9, 4, 5, SETTER(int32, int32_t{-70000}), host_bytes(int32_t{-70000})},
        {"uint32", 10, 4, 5, SETTER(uint32, 2147483647u), host_bytes(2147483647u)},
        {"int64", 11, 8, 6, SETTER(int64, int64_t{-1} << 40), host_bytes(int64_t{-1} << 40)},
        {"uint64", 12, 8, 6, SETTER(uint64, uint64_t{1} << 62), host_bytes(uint64_t{1} << 62)},
        {"float", 13, 4, 7, SETTER(float, 1.5f), host_bytes(1.5f)},
        {"double", 14, 8, 8, SETTER(double, -2.25), host_bytes(-2.25)},
        {"bytes",
         19,
         3,
         1,
         [](fldr_provider* p, int32_t row, bool by_name) {
             return by_name ? fldr_set_value_by_name_bytes(p, row, "C1", "abc", 3)
                            : fldr_set_value_by_colid_bytes(p, row, 1, "abc", 3);
         },
         {'a', 'b', 'c'}},
        {"text",
         2,
         3,
         2,
         [](fldr_provider* p, int32_t row, bool by_name) {
             return by_name ? fldr_set_value_by_name(p, row, "c1", "xyz", 3)
                            : fldr_set_value_by_colid(p, row, 1, "xyz", 3);
         },
         {'x', 'y', 'z'}},
    };
#undef SETTER
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadyInst inst({{"C1", 7}, {"C2", 7}});
        Provider p(inst.h, 3);
        ASSERT_EQ(p.rc, 0);
        ASSERT_EQ(fldr_set_col_max_len(p.p, 1, c.field_type, c.max_len), 0);
        // C2 is not written here but needs a type too: fldr_provider_alloc_info fails while a
        // column has none.
        ASSERT_EQ(fldr_set_col_max_len_by_name(p.p, "c2", 9, 4), 0);
        ASSERT_EQ(fldr_provider_alloc_info(p.p), 0);
        EXPECT_EQ(p->cols[0].c_type, c.c_type);
        EXPECT_EQ(c.set(p.p, 2, true), 0);
        EXPECT_EQ(c.set(p.p, 3, false), 0);
        EXPECT_EQ(row_bytes(p.p, 0, 2), c.bytes);
        EXPECT_EQ(row_bytes(p.p, 0, 3), c.bytes);
        EXPECT_EQ(p->bufs[0]->lens[0], -1);  // untouched rows stay NULL
        // Index 1 is row 2 of C2: writing C1 in that row must leave its neighbour NULL.
        EXPECT_EQ(p->bufs[1]->lens[1], -1);
        // The buffers are the instance's bindings.
        const fldr_bind_col& b = inst->bind_sets[0].cols[0];
        // Equal addresses mean that a value set through the provider is visible in the instance's
        // bindings without a copy step.
        EXPECT_EQ(b.data, p->bufs[0]->data);
        EXPECT_EQ(b.ind, p->bufs[0]->lens);
        EXPECT_EQ(b.c_type, c.c_type);
        EXPECT_EQ(b.elem_len, c.max_len);
    }
}

TEST(FldrProvider, RefusalsAreRecordedForTheCaller)
{
    ReadyInst inst({{"ID", 7}, {"NAME", 2}, {"N8", 7}});
    Provider p(inst.h, 10);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(fldr_check_table(p.p, 3), 0);
    EXPECT_EQ(fldr_check_table(p.p, 4), -1);
    ASSERT_EQ(fldr_set_col_max_len(p.p, 1, 9, 4), 0);
    ASSERT_EQ(fldr_set_col_max_len(p.p, 2, 2, 5), 0);
    EXPECT_EQ(fldr_provider_alloc_info(p.p), -1);  // N8 has no type yet
    // Unlike the refusals below, this failure records nothing, and the same provider can be
    // completed and tried again.
    EXPECT_EQ(inst->diag.count, 0u);
    ASSERT_EQ(fldr_set_col_max_len_by_name(p.p, "n8", 6, 1), 0);
    ASSERT_EQ(fldr_provider_alloc_info(p.p), 0);

    EXPECT_EQ(fldr_set_value_by_colid_int32(p.p, 10, 1, 0x01020304, 4), 0);
    EXPECT_EQ(row_bytes(p.p, 0, 10), host_bytes(int32_t{0x01020304}));
    for (const char* name : {"ID", "Id", "id"}) {
        EXPECT_EQ(fldr_set_value_by_name_int32(p.p, 1, name, 7, 4), 0) << name;
    }

    using Call = std::function<int32_t(fldr_provider*)>;
    struct Case {
        const char* name;
        Call call;
        int32_t code;
    };
    // The codes reveal the order of the checks. By name, row 0 with an unknown name gives the
    // row's code, -65014; by id, row 0 with id 4 gives the id's code, -65030. The code -65014 also
    // covers values that do not fit: eight bytes into a 4-byte column, 3000000000 above
    // 2147483647, or 200 above 127.
    const Case cases[] = {
        {"row 11", [](fldr_provider* q) { return fldr_set_value_by_colid_int32(q, 11, 1, 1, 4); },
         -65014},
        {"row 0", [](fldr_provider* q) { return fldr_set_value_by_name_int32(q, 0, "ID", 1, 4); },
         -65014},
        {"unknown name",
         [](fldr_provider* q) { return fldr_set_value_by_name_int32(q, 1, "X", 1, 4); }, -65029},
        {"name checked after the row",
         [](fldr_provider* q) { return fldr_set_value_by_name_int32(q, 0, "X", 1, 4); }, -65014},
        {"id checked before the row",
         [](fldr_provider* q) { return fldr_set_value_by_colid_int32(q, 0, 4, 1, 4); }, -65030},
        {"id 0", [](fldr_provider* q) { return fldr_set_value_by_colid_int32(q, 1, 0, 1, 4); },
         -65030},
        {"value wider than the column",
         [](fldr_provider* q) { return fldr_set_value_by_colid_int64(q, 1, 1, 1, 8); }, -65014},
        {"unsigned 32-bit past the signed range",
         [](fldr_provider* q) { return fldr_set_value_by_colid_uint32(q, 1, 1, 3000000000u, 4); },
         -65014},
        {"unsigned 8-bit past the signed range",
         [](fldr_provider* q) { return fldr_set_value_by_colid_uint8(q, 1, 3, 200, 1); }, -65014},
        {"bytes longer than the column",
         [](fldr_provider* q) { return fldr_set_value_by_colid_bytes(q, 1, 2, "abcdef", 6); },
         -65014},
        {"negative byte length",
         [](fldr_provider* q) { return fldr_set_value_by_colid_bytes(q, 1, 2, "ab", -5); }, -65010},
        {"length of an unknown column",
         [](fldr_provider* q) { return fldr_set_col_max_len(q, 4, 9, 4); }, -65030},
        {"length of an unknown name",
         [](fldr_provider* q) { return fldr_set_col_max_len_by_name(q, "X", 9, 4); }, -65029},
        {"negative length", [](fldr_provider* q) { return fldr_set_col_max_len(q, 1, 9, -1); },
         -65010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 1 of ID holds the 7 set by name above; a refused call must leave those bytes as they
        // were.
        const std::vector<uint8_t> before = row_bytes(p.p, 0, 1);
        EXPECT_EQ(c.call(p.p), -1);
        // The test clears nothing between cases, so record 1 has to hold the code of the latest
        // refusal.
        EXPECT_EQ(last_code(inst.h), c.code);
        EXPECT_EQ(row_bytes(p.p, 0, 1), before);
    }
    EXPECT_EQ(p->cols[0].max_len, 4);  // refused lengths change nothing

    // A NULL by length -1 copies nothing; the next successful setter clears the area.
    EXPECT_EQ(fldr_set_value_by_colid_bytes(p.p, 4, 2, nullptr, -1), 0);
    EXPECT_EQ(p->bufs[1]->lens[3], -1);
    // 100 means that there is no such record, since the setter that just succeeded emptied the
    // area. Both output pointers may be null.
    EXPECT_EQ(fldr_provider_get_err(inst.h, 1, nullptr, nullptr), 100);
    const char* msg = nullptr;
    EXPECT_EQ(fldr_provider_get_err(inst.h, 0, nullptr, &msg), 100);
    EXPECT_EQ(fldr_provider_reset_bind(p.p), 0);
}

TEST(FldrProvider, BadSizesAndHandles)
{
    ReadyInst inst(2, 7);
    fldr_provider* none = nullptr;
    EXPECT_EQ(fldr_provider_alloc(inst.h, nullptr, 10), -1);
    EXPECT_EQ(fldr_provider_alloc(inst.h, &none, 0), -1);
    EXPECT_EQ(last_code(inst.h), -65010);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(fldr_provider_free(nullptr), -1);
    EXPECT_EQ(fldr_check_set(nullptr), -1);

    // rows x length past what the data path counts in 32 bits.
    Provider big(inst.h, 1 << 20);
    ASSERT_EQ(big.rc, 0);
    // 2^20 rows of 2^12 bytes make 2^32, one more than the largest unsigned 32-bit value. The
    // other column gets length 0, so this one alone causes the refusal.
    ASSERT_EQ(fldr_set_col_max_len(big.p, 1, 19, 1 << 12), 0);
    ASSERT_EQ(fldr_set_col_max_len(big.p, 2, 19, 0), 0);
    // The provider remains valid after this failure: its destructor still expects
    // fldr_provider_free to return 0.
    EXPECT_EQ(fldr_provider_alloc_info(big.p), -1);
    EXPECT_EQ(last_code(inst.h), -65001);

    // A zero length keeps one byte per row; no value fits it.
    Provider zero(inst.h, 4);
    ASSERT_EQ(fldr_set_col_max_len(zero.p, 1, 2, 0), 0);
    ASSERT_EQ(fldr_set_col_max_len(zero.p, 2, 2, 0), 0);
    ASSERT_EQ(fldr_provider_alloc_info(zero.p), 0);
    // An empty text fits a zero-length column, while an int8 needs one byte and is refused even
    // though a byte per row is kept.
    EXPECT_EQ(fldr_set_value_by_colid(zero.p, 1, 1, "", 0), 0);
    EXPECT_EQ(fldr_set_value_by_colid_int8(zero.p, 1, 1, 1, 1), -1);
    EXPECT_EQ(last_code(inst.h), -65014);
}

}  // namespace
