// Element-wise and scalar arithmetic, dense in place and sparse into new values,
// and the SUM accumulation.
#include <math.h>

#include "vec_test_util.h"

namespace vec_test {
namespace {

// Operands are written as text and compared as stored bytes, so a wrong header, index or element
// fails alike. Format 1 is float32, 2 float64, 3 int8 and 4 binary; storage 0 is dense and 1
// sparse.
class VecArithTest : public VecTest {
protected:
    std::vector<uint8_t> v(const std::string& text, uint8_t fmt, uint16_t storage = 0)
    {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(parse(text, fmt, storage, &bytes), 0) << text;
        // Clearing the error stack keeps anything the parse left there away from the operation
        // under test.
        xqerr_stk_clear(&env_);
        return bytes;
    }
    // Runs a sparse operation and returns the result's bytes (released after).
    int32_t sparse(int op, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, double x,
                   std::vector<uint8_t>* res)
    {
        // The operations get writable pointers, so they run on copies; comparing these with a and
        // b afterwards shows that a sparse operation leaves its operands alone.
        std::vector<uint8_t> ca(a), cb(b);
        uint8_t* out = nullptr;
        int32_t rc;
        // Codes 0 to 2 take both vectors and ignore x; 3 and above take a and x and ignore b.
        // Other codes fall to division.
        switch (op) {
        case 0:
            rc = vec_add(&env_, &mo_, ca.data(), cb.data(), 1, &out);
            break;
        case 1:
            rc = vec_sub(&env_, &mo_, ca.data(), cb.data(), 1, &out);
            break;
        case 2:
            rc = vec_mul(&env_, &mo_, ca.data(), cb.data(), 1, &out);
            break;
        case 3:
            rc = vec_add_double(&env_, &mo_, ca.data(), 1, &out, x);
            break;
        case 4:
            rc = vec_sub_double(&env_, &mo_, ca.data(), 1, &out, x);
            break;
        case 5:
            rc = vec_mul_double(&env_, &mo_, ca.data(), 1, &out, x);
            break;
        default:
            rc = vec_div_double(&env_, &mo_, ca.data(), 1, &out, x);
            break;
        }
        EXPECT_EQ(ca, a) << "an operand changed";
        EXPECT_EQ(cb, b) << "an operand changed";
        // Only a successful call fills res. The size is read with storage 1, the bytes are copied
        // out, and then the value goes back to the counting allocator.
        if (rc == 0) {
            uint32_t size = 0;
            EXPECT_EQ(vec_get_size(&env_, out, 1, &size), 0);
            res->assign(out, out + size);
            counting_free(&env_, &counter_, out);
        }
        // This holds on failure too: an operation that gives up halfway must not leave an
        // allocation behind.
        EXPECT_TRUE(counter_.live.empty());
        return rc;
    }
};

TEST_F(VecArithTest, DenseTwoVectors)
{
    // int8 limits: 100 + 27 = 127 still fits, while 100 + 28 = 128 further down is refused and
    // leaves the operand as it was.
    auto a = v("[100,1]", 3);
    // A null out asks for the result in the first operand, which is why out equals a.data()
    // afterwards.
    uint8_t* out = nullptr;
    ASSERT_EQ(vec_add(&env_, &mo_, a.data(), v("[27,1]", 3).data(), 0, &out), 0);
    EXPECT_EQ(out, a.data());
    EXPECT_EQ(a, v("[127,2]", 3));
    auto c = v("[100,1]", 3);
    EXPECT_EQ(vec_add(&env_, &mo_, c.data(), v("[28,1]", 3).data(), 0, &out), VEC_ERR_RANGE);
    EXPECT_EQ(c, v("[100,1]", 3));
    auto f = v("[1.5,2]", 1);
    ASSERT_EQ(vec_mul(&env_, &mo_, f.data(), v("[2,-3]", 1).data(), 0, &out), 0);
    EXPECT_EQ(f, v("[3,-6]", 1));
    auto s = v("[5,5]", 2);
    std::vector<uint8_t> dst(s.size(), 0);
    // The caller's buffer needs its header before the call: 2 dimensions, format 2. With out
    // pointing at it the result lands there, and s stays unchanged.
    dst[0] = 2, dst[2] = 2;
    out = dst.data();
    ASSERT_EQ(vec_sub(&env_, &mo_, s.data(), v("[1,7]", 2).data(), 0, &out), 0);
    EXPECT_EQ(dst, v("[4,-2]", 2));
    EXPECT_EQ(s, v("[5,5]", 2));
    // A float32 overflow to infinity is refused like a NaN.
    auto big = v("[3e38]", 1);
    EXPECT_EQ(vec_add(&env_, &mo_, big.data(), v("[3e38]", 1).data(), 0, &out), VEC_ERR_RANGE);
    auto bin = v("[1]", 4);
    EXPECT_EQ(vec_add(&env_, &mo_, bin.data(), bin.data(), 0, &out), VEC_ERR_ARITH_BINARY);
    EXPECT_EQ(vec_mul_double(&env_, &mo_, bin.data(), 0, &out, 2), VEC_ERR_ARITH_BINARY);
}

TEST_F(VecArithTest, DenseScalar)
{
    struct Case {
        const char* a;
        uint8_t fmt;
        int op;  // 3 add, 4 sub, 5 mul, 6 div
        double x;
        const char* want;
        int32_t rc;
    };
    // An int8 result drops its fraction toward zero: -1 + 0.5 = -0.5 gives 0, 5 / 2 gives 2 and -5
    // / 2 gives -2. The refused rows would give 128 and 200, both above 127.
    const Case cases[] = {
        {"[127]", 3, 3, 1.0, nullptr, VEC_ERR_RANGE},
        {"[-1]", 3, 3, 0.5, "[0]", 0},
        {"[5]", 3, 6, 2.0, "[2]", 0},
        {"[-5]", 3, 6, 2.0, "[-2]", 0},
        {"[1.5,2]", 1, 4, 0.5, "[1,1.5]", 0},
        {"[3]", 2, 5, -2, "[-6]", 0},
        {"[100]", 3, 5, 2, nullptr, VEC_ERR_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " op " + std::to_string(c.op));
        auto a = v(c.a, c.fmt);
        // Reset for each case, so that each result is written over its own operand.
        uint8_t* out = nullptr;
        int32_t rc;
        switch (c.op) {
        case 3:
            rc = vec_add_double(&env_, &mo_, a.data(), 0, &out, c.x);
            break;
        case 4:
            rc = vec_sub_double(&env_, &mo_, a.data(), 0, &out, c.x);
            break;
        case 5:
            rc = vec_mul_double(&env_, &mo_, a.data(), 0, &out, c.x);
            break;
        default:
            rc = vec_div_double(&env_, &mo_, a.data(), 0, &out, c.x);
            break;
        }
        ASSERT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(out, a.data());
            EXPECT_EQ(a, v(c.want, c.fmt));
        }
    }
    // A float64 division by zero is accepted and gives plus infinity, unlike the float32 addition
    // above that overflows.
    auto inf = v("[1]", 2);
    uint8_t* out = inf.data();
    ASSERT_EQ(vec_div_double(&env_, &mo_, inf.data(), 0, &out, 0.0), 0);
    double d = 0;
    // The element starts after the 4 header bytes; memcpy reads it without needing an aligned
    // address.
    memcpy(&d, inf.data() + 4, 8);
    EXPECT_TRUE(isinf(d) && d > 0);
}

TEST_F(VecArithTest, Sparse)
{
    struct Case {
        int op;
        const char* a;
        const char* b;
        double x;
        uint8_t fmt;
        const char* want;
        int32_t rc;
    };
    // Only stored elements take part, and an exact zero is dropped: 2 + -2 at index 2 vanishes in
    // the first row. An index held by b alone counts as 0 in a, so 0 - 3 = -3, and 0 - -128 = 128
    // overflows int8. A product keeps shared indexes only. Adding the scalar 1 turns -1 into 0,
    // which is dropped, and does not raise the unstored zeros.
    const Case cases[] = {
        {0, "[4,[0,2],[1,2]]", "[4,[2,3],[-2,5]]", 0, 1, "[4,[0,3],[1,5]]", 0},
        {1, "[4,[0,2],[1,2]]", "[4,[1],[3]]", 0, 1, "[4,[0,1,2],[1,-3,2]]", 0},
        {2, "[4,[0,2],[1,2]]", "[4,[2,3],[4,5]]", 0, 1, "[4,[2],[8]]", 0},
        {3, "[4,[0,2],[1,-1]]", "[4,[],[]]", 1.0, 1, "[4,[0],[2]]", 0},
        {1, "[4,[1],[-128]]", "[4,[2],[-128]]", 0, 3, nullptr, VEC_ERR_RANGE},
        {0, "[4,[1],[100]]", "[4,[1],[27]]", 0, 3, "[4,[1],[127]]", 0},
        {0, "[4,[1],[100]]", "[4,[1],[28]]", 0, 3, nullptr, VEC_ERR_RANGE},
        {5, "[4,[0,1],[2,3]]", "[4,[],[]]", 0.0, 2, "[4,[],[]]", 0},
        {6, "[4,[0,1],[1,4]]", "[4,[],[]]", 2.0, 3, nullptr, 0},  // [0, 2]: zero kept
        {0, "[3,[0,1,2],[1,1,1]]", "[3,[0,1,2],[1,1,1]]", 0, 2, "[3,[0,1,2],[2,2,2]]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " op " + std::to_string(c.op) + " " + c.b);
        std::vector<uint8_t> res;
        ASSERT_EQ(sparse(c.op, v(c.a, c.fmt, 1), v(c.b, c.fmt, 1), c.x, &res), c.rc);
        if (c.rc == 0 && c.want != nullptr) {
            EXPECT_EQ(res, v(c.want, c.fmt, 1));
        } else if (c.rc == 0) {
            // The int8 division 1 / 2 = 0.5 becomes 0 but stays stored: 4 dimensions, format 3,
            // sparse, count 2, indexes 0 and 1, then the elements 0 and 2.
            EXPECT_EQ(res, (std::vector<uint8_t>{4, 0, 3, 1, 2, 0, 0, 0, 1, 0, 0, 2}));
        }
    }
    std::vector<uint8_t> res;
    // A binary operand with a stored index is refused, even for a scalar, while one with no stored
    // index comes back unchanged from the scalar addition.
    const auto bin = v("[8,[1]]", 4, 1), empty_bin = v("[8,[]]", 4, 1);
    EXPECT_EQ(sparse(0, bin, bin, 0, &res), VEC_ERR_ARITH_BINARY);
    EXPECT_EQ(sparse(3, bin, bin, 1, &res), VEC_ERR_ARITH_BINARY);
    EXPECT_EQ(sparse(3, empty_bin, empty_bin, 1, &res), 0);
    EXPECT_EQ(res, empty_bin);
}

TEST_F(VecArithTest, SumAccumulation)
{
    // The accumulator is a dense float64 vector of 2 dimensions: a 4-byte header and 16 zero
    // bytes, that is two zeros to start from.
    std::vector<uint8_t> acc = {2, 0, 2, 0};
    acc.resize(4 + 16, 0);
    ASSERT_EQ(vec_add_for_sum(&env_, acc.data(), v("[1,-2]", 3).data()), 0);
    // An int8 and a float32 input add into the same float64 sums: 1 + 0.5 = 1.5 and -2 + 0.5 =
    // -1.5.
    ASSERT_EQ(vec_add_for_sum(&env_, acc.data(), v("[0.5,0.5]", 1).data()), 0);
    EXPECT_EQ(acc, v("[1.5,-1.5]", 2));
    // A sparse input touches its stored index only: element 1 goes from -1.5 to 1.5 and element 0
    // stays.
    ASSERT_EQ(vec_add_for_sum(&env_, acc.data(), v("[2,[1],[3.0]]", 1, 1).data()), 0);
    EXPECT_EQ(acc, v("[1.5,1.5]", 2));
    // The sparse binary input is accepted with code 0 and adds nothing.
    ASSERT_EQ(vec_add_for_sum(&env_, acc.data(), v("[8,[1]]", 4, 1).data()), 0);
    EXPECT_EQ(acc, v("[1.5,1.5]", 2));
}

}  // namespace
}  // namespace vec_test
