// Norms, normalisation, equality across formats and the total order.
#include <math.h>

#include <algorithm>
#include <random>

#include "vec_test_util.h"

namespace vec_test {
namespace {

class VecNormTest : public VecTest {
protected:
    // Failures here use EXPECT because ASSERT cannot be used in a function that returns a value,
    // so a bad text still hands back whatever bytes the parse left. Callers often take data() of
    // the returned temporary, which lives only to the end of that full expression.
    std::vector<uint8_t> v(const std::string& text, uint8_t fmt, uint16_t storage = 0)
    {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(parse(text, fmt, storage, &bytes), 0) << text;
        xqerr_stk_clear(&env_);
        return bytes;
    }
    // 99 is outside -1, 0 and 1, so a compare that reports success without writing its result
    // cannot pass for an ordering.
    int32_t cmp(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint16_t st = 0)
    {
        int32_t out = 99;
        EXPECT_EQ(vec_compare(a.data(), b.data(), st, &out), 0);
        return out;
    }
};

TEST_F(VecNormTest, Norms)
{
    double n = 0;
    ASSERT_EQ(vec_norm(&env_, v("[3,4]", 1).data(), 0, &n), 0);
    EXPECT_EQ(n, 5.0);
    // Binary counts set bits: 255 has eight and 1 has one, so the norm is sqrt(9) = 3.
    ASSERT_EQ(vec_norm(&env_, v("[255,1]", 4).data(), 0, &n), 0);
    EXPECT_DOUBLE_EQ(n, 3.0);
    ASSERT_EQ(vec_norm(&env_, v("[16,[1,5,9]]", 4, 1).data(), 1, &n), 0);
    EXPECT_DOUBLE_EQ(n, sqrt(3.0));
    // The magnitudes add up, 1.5 + 2 = 3.5. The binary value on the next line gives 0 although it
    // has an index set.
    EXPECT_EQ(spvec_l1_norm_low(v("[4,[0,3],[-1.5,2]]", 1, 1).data()), 3.5);
    EXPECT_EQ(spvec_l1_norm_low(v("[8,[1]]", 4, 1).data()), 0.0);
}

TEST_F(VecNormTest, Normalisation)
{
    auto a = v("[3,4]", 1);
    ASSERT_EQ(vec_normalization(&env_, a.data(), 0), 0);
    // The vector is normalised in place and compared byte for byte, so 3/5 and 4/5 must round to
    // the same floats as the parsed texts, and the header must not change.
    EXPECT_EQ(a, v("[0.6,0.8]", 1));
    auto s = v("[5,[1,4],[3,4]]", 2, 1);
    ASSERT_EQ(vec_normalization(&env_, s.data(), 1), 0);
    EXPECT_EQ(s, v("[5,[1,4],[0.6,0.8]]", 2, 1));
    // An int8 zero vector succeeds and stays as it was, while a non-zero int8 vector below is
    // refused. The format alone therefore does not decide the return code.
    auto z = v("[0,0]", 3);
    const auto z0 = z;
    EXPECT_EQ(vec_normalization(&env_, z.data(), 0), 0);
    EXPECT_EQ(z, z0);
    auto i = v("[1,2]", 3);
    const auto i0 = i;
    EXPECT_EQ(vec_normalization(&env_, i.data(), 0), VEC_ERR_INVALID_DATA);
    EXPECT_EQ(i, i0);
    auto b = v("[8,[1]]", 4, 1);
    EXPECT_EQ(vec_normalization(&env_, b.data(), 1), VEC_ERR_INVALID_DATA);
}

TEST_F(VecNormTest, Equality)
{
    struct Case {
        const char* a;
        uint8_t fa;
        const char* b;
        uint8_t fb;
        uint16_t storage;
        int32_t want;
    };
    // want is 1 for equal and 0 for not. 160 is 10100000 in binary, highest bit first, so it
    // matches elements 0 and 2 being 1; a 2 in place of a 1 does not match a set bit. Across
    // formats 0.0 equals -0.0, but within float32 the two differ. A sparse value matches a binary
    // one only if its stored value is 1, so 5.0 at the same index fails.
    const Case cases[] = {
        {"[1,0,1,0,0,0,0,0]", 1, "[160]", 4, 0, 1},
        {"[1,0,2,0,0,0,0,0]", 1, "[160]", 4, 0, 0},
        {"[1,2]", 1, "[1,2]", 3, 0, 1},
        {"[0.0]", 1, "[-0.0]", 2, 0, 1},
        {"[0.0]", 1, "[-0.0]", 1, 0, 0},
        {"[1,2]", 1, "[1,2,3]", 1, 0, 0},
        {"[8,[1],[5.0]]", 1, "[8,[1]]", 4, 1, 0},
        {"[8,[1],[1.0]]", 1, "[8,[1]]", 4, 1, 1},
        {"[8,[1],[2]]", 1, "[8,[1],[2]]", 3, 1, 1},
        {"[8,[1],[2]]", 1, "[8,[2],[2]]", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(vec_equal(&env_, v(c.a, c.fa, c.storage).data(), v(c.b, c.fb, c.storage).data(),
                            c.storage),
                  c.want);
    }
    EXPECT_EQ(vec_equal(&env_, nullptr, v("[1]", 1).data(), 0), 0);
}

TEST_F(VecNormTest, Ordering)
{
    struct Case {
        const char* a;
        const char* b;
        uint8_t fmt;
        uint16_t storage;
        int32_t want;
    };
    // The first differing element decides, and a shorter dense prefix sorts first. In the sparse
    // cases an index that is not stored counts as zero: 2.0 at index 1 beats the other side's
    // missing element, and -2.0 loses to it. Likewise a missing index 3 beats a stored -1. With
    // equal elements the smaller dimension count sorts first.
    const Case cases[] = {
        {"[1,2,3]", "[1,3]", 1, 0, -1},
        {"[1,2]", "[1,2,0]", 1, 0, -1},
        {"[1,2]", "[1,2]", 1, 0, 0},
        {"[1]", "[2]", 4, 0, -1},
        {"[5,[1],[2.0]]", "[5,[2],[7.0]]", 1, 1, 1},
        {"[5,[1],[-2.0]]", "[5,[2],[7.0]]", 1, 1, -1},
        {"[8,[0]]", "[8,[1]]", 4, 1, 1},
        {"[8,[1]]", "[8,[1,2]]", 4, 1, -1},
        {"[5,[1],[2.0]]", "[5,[1,3],[2.0,-1]]", 1, 1, 1},
        {"[5,[1],[2.0]]", "[6,[1],[2.0]]", 1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const auto a = v(c.a, c.fmt, c.storage), b = v(c.b, c.fmt, c.storage);
        EXPECT_EQ(cmp(a, b, c.storage), c.want);
        EXPECT_EQ(cmp(b, a, c.storage), -c.want);
    }
    int32_t out = 0;
    // One binary byte is 8 dimensions, the same as the float32 operand, so only the format can
    // cause the error.
    EXPECT_EQ(vec_compare(v("[1]", 4).data(), v("[1,2,3,4,5,6,7,8]", 1).data(), 0, &out),
              VEC_ERR_FORMAT_MISMATCH);
    EXPECT_EQ(vec_compare(v("[8,[1]]", 4, 1).data(), v("[8,[1],[1]]", 1, 1).data(), 1, &out),
              VEC_ERR_FORMAT_MISMATCH);
    // Two null values succeed with 2, a result outside the usual -1, 0 and 1.
    EXPECT_EQ(vec_compare_directly(nullptr, nullptr, 0, 1, 1, &out), 0);
    EXPECT_EQ(out, 2);
    // The index lists {1, 2} and {1, 3}, low byte first. This call ranks the smaller index lower,
    // unlike the sparse cases above, where {0} against {1} gives 1.
    const uint8_t ia[] = {1, 0, 2, 0}, ib[] = {1, 0, 3, 0};
    EXPECT_EQ(spvec_compare_binary(ia, ib, 2, &out), 0);
    EXPECT_EQ(out, -1);
}

// Float32 bytes of a dense value holding vals.
std::vector<uint8_t>
dense_f32(const std::vector<float>& vals)
{
    // The count fills only the low byte of the dimension field, so vals may hold at most 255
    // elements.
    std::vector<uint8_t> out = {static_cast<uint8_t>(vals.size()), 0, 1, 0};
    for (float f : vals) {
        const auto* p = reinterpret_cast<const uint8_t*>(&f);
        out.insert(out.end(), p, p + 4);
    }
    return out;
}

TEST_F(VecNormTest, NaNSortsLastAndSortIsAStrictWeakOrder)
{
    const auto nan = dense_f32({NAN}), five = dense_f32({5});
    EXPECT_EQ(cmp(nan, five), 1);
    EXPECT_EQ(cmp(five, nan), -1);
    EXPECT_EQ(cmp(nan, nan), 0);

    std::mt19937 rng(7);
    const float pool[] = {NAN, -1.0f, 0.0f, -0.0f, 1.0f, 2.5f, INFINITY};
    std::vector<std::vector<uint8_t>> set;
    for (int i = 0; i < 300; i++) {
        // Lengths of 1 to 3 over seven values make equal vectors and prefixes common among the
        // 300.
        std::vector<float> vals(1 + rng() % 3);
        for (float& f : vals) {
            f = pool[rng() % 7];
        }
        set.push_back(dense_f32(vals));
    }
    // std::sort has undefined behaviour unless this is a strict weak order, which a plain float
    // comparison would break on NaN.
    auto less = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int32_t c = 0;
        vec_compare(a.data(), b.data(), 0, &c);
        return c < 0;
    };
    std::sort(set.begin(), set.end(), less);
    for (size_t i = 0; i + 1 < set.size(); i++) {
        ASSERT_FALSE(less(set[i + 1], set[i])) << i;
    }
    // Transitivity of the induced equivalence over a sample.
    for (size_t i = 0; i + 2 < set.size(); i++) {
        const int32_t ab = cmp(set[i], set[i + 1]), bc = cmp(set[i + 1], set[i + 2]);
        // Ties count too. If NaN tied with everything, 5, NaN, 1 would give 0 and 0, yet 5 against
        // 1 gives 1 and fails here.
        if (ab <= 0 && bc <= 0) {
            EXPECT_LE(cmp(set[i], set[i + 2]), 0);
        }
    }
}

// Dense and sparse float32 forms of vals (the sparse form stores the non-zeros).
void
both_forms(const std::vector<float>& vals, std::vector<uint8_t>* dn, std::vector<uint8_t>* sp)
{
    *dn = dense_f32(vals);
    std::vector<uint8_t> idx, data;
    uint8_t n = 0;
    for (size_t i = 0; i < vals.size(); i++) {
        // NaN == 0 is false, so NaN is stored; -0.0 would be dropped and its sign lost.
        if (vals[i] == 0) {
            continue;
        }
        n++;
        idx.push_back(static_cast<uint8_t>(i));
        idx.push_back(0);
        const auto* p = reinterpret_cast<const uint8_t*>(&vals[i]);
        data.insert(data.end(), p, p + 4);
    }
    *sp = {static_cast<uint8_t>(vals.size()), 0, 1, 1, n, 0};
    // All indices come before all values: {0, 2} becomes count 1, index 1, then the four bytes of
    // 2.0f.
    sp->insert(sp->end(), idx.begin(), idx.end());
    sp->insert(sp->end(), data.begin(), data.end());
}

TEST_F(VecNormTest, SparseOrderMatchesDenseOrder)
{
    std::mt19937 rng(9);
    // The doubled zero makes gaps in the index lists frequent, and an all-zero vector gives an
    // empty list.
    const float pool[] = {0.0f, 0.0f, -1.0f, 1.0f, 2.0f, NAN};
    std::vector<std::vector<uint8_t>> dn(120), sp(120);
    for (size_t i = 0; i < dn.size(); i++) {
        std::vector<float> vals(1 + rng() % 4);
        for (float& f : vals) {
            f = pool[rng() % 6];
        }
        both_forms(vals, &dn[i], &sp[i]);
    }
    for (size_t i = 0; i < dn.size(); i++) {
        for (size_t j = 0; j < dn.size(); j++) {
            ASSERT_EQ(cmp(sp[i], sp[j], 1), cmp(dn[i], dn[j])) << i << " " << j;
        }
    }
    // Sorting calls spvec_compare_low directly, while the check below goes through vec_compare, so
    // the two must agree on the order.
    std::sort(sp.begin(), sp.end(), [](const auto& a, const auto& b) {
        int32_t c = 0;
        spvec_compare_low(a.data(), b.data(), &c);
        return c < 0;
    });
    for (size_t i = 0; i + 1 < sp.size(); i++) {
        EXPECT_LE(cmp(sp[i], sp[i + 1], 1), 0);
    }
}

}  // namespace
}  // namespace vec_test
