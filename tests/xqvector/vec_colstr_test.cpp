// The loader's use of the vector parser: one block column of text cells, a memory
// object over a heap of its own, a 4096-byte buffer, count 0, then the size of
// each value with storage flag 0 to copy it out as a binary cell.
#include "vec_test_util.h"

#include "xq/bdta3.h"

namespace vec_test {
namespace {

// The first two fields are the input that convert reads; is_null and stored are what the caller
// compares with its output.
struct Cell {
    std::string bytes;  // without the trailing blanks
    int32_t n_blanks;
    int32_t rc;
    bool is_null;
    std::vector<uint8_t> stored;
};

class ColstrTest : public VecTest {
protected:
    // Converts the cells as the loader does; returns the first failing code.
    int32_t convert(const std::vector<Cell>& cells, uint8_t format,
                    std::vector<std::vector<uint8_t>>* got, std::vector<bool>* nulls)
    {
        // The values live in this heap and are released together when it is destroyed, so each one
        // is copied into got before that and none is freed by itself.
        rt_memobj* heap_mo = rt_memobj_heap_create_fast_ex(&env_, 0, 8192, __FILE__, __LINE__);
        EXPECT_NE(heap_mo, nullptr);
        alignas(8) uint8_t buf[4096];
        int32_t first = 0;
        for (const auto& c : cells) {
            // The descriptor points into the cell's own string without copying it; the cells
            // outlive the loop, so the pointer stays good.
            bdta3_colstr cell{static_cast<int32_t>(c.bytes.size()), c.n_blanks,
                              const_cast<char*>(c.bytes.data())};
            uint8_t* v = nullptr;
            const int32_t rc =
                vec_from_colstr_fast(&env_, heap_mo, buf, sizeof(buf), &cell, 0, format, &v);
            if (rc < 0) {
                // The first failing code is kept while later cells still run. A failed cell adds
                // an empty placeholder, so that got and nulls stay indexed by cell.
                first = first != 0 ? first : rc;
                got->emplace_back();
                nulls->push_back(false);
                continue;
            }
            // Success with no value is how a null cell comes back; it is not an error.
            nulls->push_back(v == nullptr);
            if (v == nullptr) {
                got->emplace_back();
                continue;
            }
            EXPECT_NE(v, buf) << "count 0 never builds in the caller's buffer";
            uint32_t size = 0;
            EXPECT_EQ(vec_get_size(&env_, v, 0, &size), 0);
            got->emplace_back(v, v + size);
        }
        rt_memobj_destroy(&env_, heap_mo);
        return first;
    }
};

TEST_F(ColstrTest, LoaderCallPattern)
{
    // The expected cell is 12 bytes: 2 dimensions, the format, dense storage, then two 4-byte
    // floats.
    std::vector<uint8_t> one_two = {2, 0, VEC_FMT_FLOAT32, 0};
    const float xs[] = {1.0f, 2.0f};
    one_two.insert(one_two.end(), reinterpret_cast<const uint8_t*>(xs),
                   reinterpret_cast<const uint8_t*>(xs) + 8);
    const std::vector<Cell> cells = {
        {"[1,2]", 0, 0, false, one_two},
        {"[1,2]", 4, 0, false, one_two},  // blanks kept apart are not read
        {"", 0, 0, true, {}},
        {"[ 1 ,\t2\t]", 0, 0, false, one_two},
    };
    std::vector<std::vector<uint8_t>> got;
    std::vector<bool> nulls;
    // Mode 0 lets the empty third cell become null; under mode 4 the same cell is a syntax error,
    // as the next test shows.
    Setting cm(INI_PARA_COMPATIBLE_MODE, 0);
    ASSERT_EQ(convert(cells, VEC_FMT_FLOAT32, &got, &nulls), 0);
    for (size_t i = 0; i < cells.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nulls[i], cells[i].is_null);
        EXPECT_EQ(got[i], cells[i].stored);
    }
}

TEST_F(ColstrTest, BadCellsStopTheColumnWithTheirCode)
{
    struct Case {
        std::string bytes;
        int32_t n_blanks;
        int32_t compatible_mode;
        int32_t rc;
    };
    // Blanks travel as a count beside the bytes, so an all-blank cell has length 0 and n_blanks 3,
    // which sets it apart from an empty one. Sparse text is refused by the dense parser with a
    // storage code, and 1e39 is above the float32 maximum of about 3.4e38.
    const Case cases[] = {
        {"", 3, 0, VEC_ERR_SYNTAX},  // all blanks, in every mode
        {"", 3, 2, VEC_ERR_SYNTAX},
        {"", 0, 4, VEC_ERR_SYNTAX},  // empty outside modes 0 and 2
        {"[5,[1],[2]]", 0, 0, VEC_ERR_STORAGE_TEXT},
        {"[1,,2]", 0, 0, VEC_ERR_SYNTAX},
        {"[1e39]", 0, 0, VEC_ERR_RANGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes + " mode " + std::to_string(c.compatible_mode));
        Setting cm(INI_PARA_COMPATIBLE_MODE, c.compatible_mode);
        // Without this, stack_has could find an entry left by the case before.
        xqerr_stk_clear(&env_);
        std::vector<std::vector<uint8_t>> got;
        std::vector<bool> nulls;
        EXPECT_EQ(convert({{c.bytes, c.n_blanks, 0, false, {}}}, VEC_FMT_FLOAT32, &got, &nulls),
                  c.rc);
        EXPECT_TRUE(stack_has(c.rc, "vec_from_colstr_fast"));
    }
}

TEST_F(ColstrTest, SparseCellAndStorageDispatch)
{
    // A blank-only cell needs no text pointer, as its length is 0. The sparse entry point reports
    // a syntax code of its own.
    bdta3_colstr blanks{0, 2, nullptr};
    uint8_t* v = nullptr;
    EXPECT_EQ(spvec_from_colstr_fast(&env_, &mo_, nullptr, 0, &blanks, 0, VEC_FMT_FLOAT32, &v),
              VEC_ERR_SP_SYNTAX);
    std::string text = "[4,[0,3],[1,-1]]";
    bdta3_colstr cell{static_cast<int32_t>(text.size()), 0, text.data()};
    // With no buffer given, the value comes from the counting memory object and has to be freed
    // below.
    ASSERT_EQ(vec_from_colstr(&env_, &mo_, nullptr, 0, &cell, 0, VEC_FMT_INT8, 1, &v), 0);
    uint32_t size = 0;
    ASSERT_EQ(vec_get_size(&env_, v, 1, &size), 0);
    // 4 dimensions, int8, sparse, count 2, indexes 0 and 3, then the elements 1 and -1, the latter
    // stored as 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(v, v + size),
              (std::vector<uint8_t>{4, 0, VEC_FMT_INT8, 1, 2, 0, 0, 0, 3, 0, 1, 0xFF}));
    counting_free(&env_, &counter_, v);
    // The same cell with storage 0 is refused: the storage argument picks the parser, not the
    // shape of the text.
    EXPECT_EQ(vec_from_colstr(&env_, &mo_, nullptr, 0, &cell, 0, VEC_FMT_INT8, 0, &v),
              VEC_ERR_STORAGE_TEXT);
}

}  // namespace
}  // namespace vec_test
