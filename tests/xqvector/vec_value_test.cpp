// Stored forms: sizes, creation, the constants table and the scratch allocator.
#include "vec_test_util.h"

#include <math.h>

namespace vec_test {
namespace {

using ValueTest = VecTest;

TEST_F(ValueTest, ConstantsTable)
{
    // Entry 0 is the format without elements: zero sizes and no converters. That matches the
    // VEC_FMT_FLEX row in kSizes, whose value is the four header bytes alone.
    const uint16_t text_len[] = {0, 18, 26, 4, 4};
    const uint16_t elem_size[] = {0, 4, 8, 1, 1};
    for (int f = 0; f < VEC_FMT_COUNT; f++) {
        EXPECT_EQ(global_vec_var.text_len[f], text_len[f]);
        EXPECT_EQ(global_vec_var.elem_size[f], elem_size[f]);
        EXPECT_EQ(global_vec_var.to_str[f] == nullptr, f == 0);
        EXPECT_EQ(global_vec_var.from_str[f] == nullptr, f == 0);
    }
    for (int b = 0; b < 256; b++) {
        EXPECT_EQ(global_vec_var.popcount[b], __builtin_popcount(static_cast<unsigned>(b))) << b;
    }
}

struct SizeCase {
    uint16_t dims;
    uint8_t format;
    uint16_t n;
    uint16_t storage;
    int32_t rc;
    uint32_t size;
};
// A dense value takes 4 header bytes plus dims times the element size, or dims / 8 bytes for
// binary. A sparse one takes 6 header bytes plus, for each of n entries, 2 bytes and the element:
// 6 + 2 * (2 + 4) = 18. A binary entry takes the 2 bytes alone: 6 + 3 * 2 = 12. The
// 65535-dimension row gives 262144, which needs a 32-bit size. Rows with both fields bad expect
// the format error, so format is checked first.
const SizeCase kSizes[] = {
    {3, VEC_FMT_FLOAT64, 0, 0, 0, 28},
    {16, VEC_FMT_BINARY, 0, 0, 0, 6},
    {12, VEC_FMT_BINARY, 0, 0, 0, 5},  // integer division of the bit count
    {65535, VEC_FMT_FLOAT32, 0, 0, 0, 4 + 65535u * 4},
    {7, VEC_FMT_INT8, 0, 0, 0, 11},
    {1, VEC_FMT_FLEX, 0, 0, 0, 4},
    {5, VEC_FMT_FLOAT32, 2, 1, 0, 18},
    {5, VEC_FMT_FLOAT32, 0, 1, 0, 6},
    {64, VEC_FMT_BINARY, 3, 1, 0, 12},
    {9, VEC_FMT_FLOAT64, 2, 1, 0, 26},
    {0, VEC_FMT_FLOAT32, 0, 0, VEC_ERR_DIM, 0},
    {3, 5, 0, 0, VEC_ERR_FORMAT, 0},
    {0, 7, 0, 1, VEC_ERR_FORMAT, 0},
    {0, VEC_FMT_INT8, 1, 1, VEC_ERR_DIM, 0},
};

TEST_F(ValueTest, SizesFromPartsAndFromHeader)
{
    for (const auto& c : kSizes) {
        SCOPED_TRACE(testing::Message()
                     << c.dims << "/" << int(c.format) << "/" << c.n << "/" << c.storage);
        uint32_t size = 0;
        EXPECT_EQ(vec_get_size_ex(&env_, c.dims, c.format, c.n, c.storage, &size), c.rc);
        if (c.rc != 0) {
            continue;
        }
        EXPECT_EQ(size, c.size);
        // The same size read back from a header, and the data size without it.
        uint8_t head[6] = {};
        memcpy(head, le16(c.dims).data(), 2);
        head[2] = c.format;
        head[3] = static_cast<uint8_t>(c.storage);
        memcpy(head + 4, le16(c.n).data(), 2);
        uint32_t from_head = 0;
        EXPECT_EQ(vec_get_size(&env_, head, c.storage, &from_head), 0);
        EXPECT_EQ(from_head, c.size);
        // Format is the low byte and storage the high byte, the same two bytes as head[2] and
        // head[3] in little-endian order. The data size leaves out the header, so 6 or 4 is added
        // back.
        const uint16_t type_word = static_cast<uint16_t>(c.format | (c.storage << 8));
        EXPECT_EQ(vec_get_data_size(c.dims, type_word, c.n) + (c.storage ? 6 : 4), c.size);
    }
}

// Bad dimensions or a bad format give VEC_ERR_SYNTAX when they come from a stored header, where
// vec_get_size_ex reports VEC_ERR_DIM or VEC_ERR_FORMAT for such values passed as arguments.
TEST_F(ValueTest, SizeOfBadHeaderIsSyntax)
{
    const uint8_t zero_dims[6] = {0, 0, VEC_FMT_FLOAT32, 0, 0, 0};
    const uint8_t format5[6] = {3, 0, 5, 1, 0, 0};
    uint32_t size = 77;
    EXPECT_EQ(vec_get_size(&env_, zero_dims, 0, &size), VEC_ERR_SYNTAX);
    EXPECT_EQ(vec_get_size(&env_, format5, 1, &size), VEC_ERR_SYNTAX);
    EXPECT_EQ(vec_get_size(&env_, format5, 0, &size), VEC_ERR_SYNTAX);
    EXPECT_EQ(size, 77u);
    EXPECT_TRUE(stack_has(VEC_ERR_SYNTAX, "vec_get_size"));
    uint16_t len = 0;
    EXPECT_EQ(vec_get_format_len(&env_, VEC_FMT_FLOAT64, &len), 0);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(vec_get_format_len(&env_, 5, &len), VEC_ERR_FORMAT);
}

TEST_F(ValueTest, InitWritesLittleEndianHeader)
{
    uint16_t head[2] = {0xFFFF, 0xFFFF};
    ASSERT_EQ(vec_init(&env_, 0x1234, VEC_TYPE_SPARSE | VEC_FMT_INT8, head), 0);
    const auto* b = reinterpret_cast<const uint8_t*>(head);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    EXPECT_EQ(b[2], VEC_FMT_INT8);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(vec_init(&env_, 0, VEC_FMT_INT8, head), VEC_ERR_DIM);
    EXPECT_EQ(vec_init(&env_, 0, 9, head), VEC_ERR_FORMAT);
}

TEST_F(ValueTest, CreateAllocatesRoundedBuffersWithHeader)
{
    struct Case {
        uint16_t dims;
        uint8_t format;
        uint16_t n;
        uint16_t storage;
        size_t alloc;
    };
    // The request is the value's size rounded up to a multiple of 8: 28 becomes 32, 18 becomes 24
    // and 8 stays. A sparse value without entries is the exception and asks for exactly its 6
    // header bytes.
    const Case cases[] = {
        {3, VEC_FMT_FLOAT64, 0, 0, 32}, {16, VEC_FMT_BINARY, 0, 0, 8}, {1, VEC_FMT_INT8, 0, 0, 8},
        {5, VEC_FMT_FLOAT32, 2, 1, 24}, {5, VEC_FMT_FLOAT32, 0, 1, 6}, {8, VEC_FMT_BINARY, 1, 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dims << "/" << int(c.format) << "/" << c.storage);
        counter_.sizes.clear();
        counter_.tags.clear();
        uint8_t* v = nullptr;
        ASSERT_EQ(vec_create_general(&env_, &mo_, c.dims, c.format, c.n, c.storage, &v), 0);
        ASSERT_EQ(counter_.sizes.size(), 1u);
        EXPECT_EQ(counter_.sizes[0], c.alloc);
        EXPECT_EQ(counter_.tags[0], c.storage ? "xqvector/spvec_pub" : "xqvector/vec_pub");
        EXPECT_EQ(v[0] | (v[1] << 8), c.dims);
        EXPECT_EQ(v[2], c.format);
        EXPECT_EQ(v[3], c.storage);
        if (c.storage) {
            EXPECT_EQ(v[4] | (v[5] << 8), c.n);
        }
        counting_free(&env_, &counter_, v);
    }
}

TEST_F(ValueTest, CreateZeroClearsWholeBuffer)
{
    uint8_t* v = nullptr;
    counter_.fail_at = -1;
    ASSERT_EQ(vec_create_zero(&env_, &mo_, 3, VEC_FMT_FLOAT64, &v), 0);
    // Bytes 4 to 27 hold the three doubles; 28 to 31 are rounding and must be cleared too.
    for (size_t i = 4; i < 32; i++) {
        EXPECT_EQ(v[i], 0) << i;
    }
    EXPECT_EQ(vec_is_all_zero(v, 0), 1);
    // A float -0.0 element is not all-zero bytes.
    const double neg_zero = -0.0;
    memcpy(v + 12, &neg_zero, 8);
    EXPECT_EQ(vec_is_all_zero(v, 0), 0);
    counting_free(&env_, &counter_, v);

    // For a sparse value the entry count decides: with n set to 1 the answer changes, though the
    // array has no entry bytes to look at.
    uint8_t sp[6] = {5, 0, VEC_FMT_FLOAT32, 1, 0, 0};
    EXPECT_EQ(vec_is_all_zero(sp, 1), 1);
    sp[4] = 1;
    EXPECT_EQ(vec_is_all_zero(sp, 1), 0);
}

TEST_F(ValueTest, CreateChecksFormatFirstAndReportsMemory)
{
    uint8_t* v = nullptr;
    EXPECT_EQ(vec_create(&env_, &mo_, 0, 7, &v), VEC_ERR_FORMAT);
    EXPECT_EQ(vec_create(&env_, &mo_, 0, VEC_FMT_FLOAT32, &v), VEC_ERR_DIM);
    EXPECT_EQ(counter_.requests, 0u);
    // fail_at is the zero-based number of the request to refuse. The two calls above made none, so
    // 0 hits the next one; a refused request counts as well, hence 1 for the call after it.
    counter_.fail_at = 0;
    EXPECT_EQ(vec_create_zero(&env_, &mo_, 4, VEC_FMT_FLOAT32, &v), VEC_ERR_NO_MEMORY);
    counter_.fail_at = 1;
    EXPECT_EQ(spvec_create(&env_, &mo_, 4, 1, VEC_FMT_FLOAT32, &v), VEC_ERR_NO_MEMORY);
    EXPECT_EQ(v, nullptr);
    EXPECT_TRUE(stack_has(VEC_ERR_NO_MEMORY, "spvec_create"));
}

TEST_F(ValueTest, ScratchReusesOneBufferAndGrows)
{
    rt_memobj parent = mo_;
    rt_memobj scratch;
    // Junk in both slot words shows that vec_mem_init empties them. The slot lives in the parent
    // and scratch reaches it through ctx, so parent must outlive scratch.
    parent.scratch_cap = 99;
    parent.scratch_buf = &parent;
    vec_mem_init(&scratch, &parent);
    EXPECT_EQ(parent.scratch_cap, 0u);
    EXPECT_EQ(parent.scratch_buf, nullptr);
    EXPECT_EQ(scratch.ctx, &parent);

    void* a = scratch.alloc_fn(&env_, scratch.ctx, 100, "t", 1);
    void* b = scratch.alloc_fn(&env_, scratch.ctx, 80, "t", 2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(counter_.live.size(), 1u);
    // A grown buffer gets the larger of the request and 1.2 times the old capacity: here 150 beats
    // 100 * 1.2 = 120, while the 160 below loses to 150 * 1.2 = 180.
    void* c = scratch.alloc_fn(&env_, scratch.ctx, 150, "t", 3);
    EXPECT_EQ(counter_.live.size(), 1u) << "the outgrown buffer was not released";
    EXPECT_EQ(counter_.live.at(c), 150u);
    void* d = scratch.alloc_fn(&env_, scratch.ctx, 160, "t", 4);
    EXPECT_EQ(counter_.live.at(d), 180u);
    EXPECT_EQ(parent.scratch_cap, 180u);
    EXPECT_EQ(parent.scratch_buf, d);
    scratch.free_fn(&env_, scratch.ctx, d);  // does nothing
    EXPECT_EQ(counter_.live.size(), 1u);

    // A failed growth leaves no buffer behind and an empty slot.
    counter_.fail_at = static_cast<int64_t>(counter_.requests);
    // The old buffer is released even though its replacement fails, so d is dangling from here on.
    EXPECT_EQ(scratch.alloc_fn(&env_, scratch.ctx, 500, "t", 5), nullptr);
    EXPECT_EQ(parent.scratch_buf, nullptr);
    EXPECT_EQ(parent.scratch_cap, 0u);
    EXPECT_TRUE(counter_.live.empty());

    // No slot: a plain allocation from the parent.
    void* plain = vec_mem_malloc_buffer(&env_, &parent, 40, nullptr, nullptr, 1.2);
    ASSERT_NE(plain, nullptr);
    counting_free(&env_, &counter_, plain);
}

TEST_F(ValueTest, ScratchOverPoolObjectKeepsObjectUsable)
{
    // The scratch words are the reserved leading words of a real memory object;
    // its own functions still work after the scratch allocator used them.
    rt_memobj* pool =
        rt_memobj_mem2_pool_create_low(&env_, "vec scratch", RT_MEMOBJ_NO_PARENT, 1 << 14, 1 << 14,
                                       0, 0, 0, nullptr, __FILE__, __LINE__);
    ASSERT_NE(pool, nullptr);
    rt_memobj scratch;
    vec_mem_init(&scratch, pool);
    uint8_t* v = nullptr;
    ASSERT_EQ(vec_from_string(&env_, &scratch, "[1,2,3]", 7, 0, VEC_FMT_FLOAT32, 0, &v), 0);
    EXPECT_EQ(static_cast<void*>(v), pool->scratch_buf);
    uint8_t* w = nullptr;
    ASSERT_EQ(vec_from_string(&env_, &scratch, "[4]", 3, 0, VEC_FMT_FLOAT32, 0, &w), 0);
    // The second parse overwrites the first vector in place: a result lives only until the next
    // scratch allocation. w[0] is the low byte of the dimension count, now 1 instead of 3.
    EXPECT_EQ(v, w);
    EXPECT_EQ(w[0], 1);
    void* block = pool->alloc_fn(&env_, pool->ctx, 64, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    memset(block, 0xAB, 64);
    pool->free_fn(&env_, pool->ctx, block);
    // The scratch free function does nothing, so the buffer goes back through the pool's own
    // function, before the pool is destroyed.
    pool->free_fn(&env_, pool->ctx, pool->scratch_buf);
    rt_memobj_destroy(&env_, pool);
}

TEST_F(ValueTest, BinaryDimensionsAreMostSignificantFirst)
{
    std::vector<uint8_t> b;
    ASSERT_EQ(parse("[0,64]", VEC_FMT_BINARY, 0, &b), 0);
    // Dimension 9 is bit 0x40 of the second data byte.
    EXPECT_EQ(b, (std::vector<uint8_t>{16, 0, VEC_FMT_BINARY, 0, 0x00, 0x40}));
    // Each number in the text is one byte of eight dimensions. Dimension d is the mask 0x80 >> (d
    // % 8) of byte d / 8, so 128 sets dimension 0 and 1 sets dimension 15.
    ASSERT_EQ(parse("[128,1]", VEC_FMT_BINARY, 0, &b), 0);
    EXPECT_EQ(b, (std::vector<uint8_t>{16, 0, VEC_FMT_BINARY, 0, 0x80, 0x01}));
}

}  // namespace
}  // namespace vec_test
