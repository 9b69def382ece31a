// Distances: the metric tables over small vectors, the kernel against the direct
// computation against a long double reference on random vectors, sparse against
// dense of the same values, and the nearest-vector search.
#include <float.h>
#include <math.h>

#include <random>

#include <eigen3/Eigen/Dense>

#include "vec_test_util.h"

namespace vec_test {
namespace {

// Declared early because the sparse search test uses it before its definition.
std::vector<uint8_t> make(const std::vector<double>& vals, uint8_t fmt, bool sparse);

// Two routes to a distance are compared: dist calls vec_distance, which checks its input, and
// kernel looks up a function by metric and type word and calls it on the raw bytes. They are not
// interchangeable, as they treat -0.0 and the length of float vectors differently.
class VecDistTest : public VecTest {
protected:
    std::vector<uint8_t> v(const std::string& text, uint8_t fmt, uint16_t storage = 0)
    {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(parse(text, fmt, storage, &bytes), 0) << text;
        xqerr_stk_clear(&env_);
        return bytes;
    }
    double dist(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint16_t metric,
                uint16_t storage = 0)
    {
        // A start value that no test expects, so a call that writes nothing cannot pass by
        // accident.
        double d = -12345;
        EXPECT_EQ(vec_distance(&env_, a.data(), b.data(), storage, metric, &d), 0) << metric;
        return d;
    }
    double kernel(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint16_t metric)
    {
        vec_distance_fn fn = nullptr;
        // The type word is header bytes 2 and 3: the format low, the storage high.
        const uint16_t tw = static_cast<uint16_t>(a[2] | (a[3] << 8));
        EXPECT_EQ(vec_get_distance_fun(&env_, metric, tw, &fn), 0);
        // NaN fails the equality and nearness checks of the callers, so a missing kernel shows up
        // as a failure instead of a call through null.
        return fn != nullptr ? fn(a.data(), b.data()) : NAN;
    }
};

TEST_F(VecDistTest, DenseMetricTable)
{
    struct Case {
        const char* a;
        const char* b;
        uint8_t fmt;
        uint16_t metric;
        double want;  // NaN: expect NaN
    };
    // Worked rows: opposite vectors have cosine -1, so the distance is 1 - -1 = 2. [1,2,3] and
    // [4,6,3] differ by 3, 4 and 0, giving 5, 25 and 7 for the Euclidean, squared and Manhattan
    // metrics. Binary 12 is 1100 and 10 is 1010: one shared bit, three bits in either, two that
    // differ. Two binary zeros have Jaccard distance 1, and 0.0 against -0.0 counts as a Hamming
    // difference here.
    const Case cases[] = {
        {"[1,0]", "[0,1]", VEC_FMT_FLOAT32, VEC_METRIC_COSINE, 1.0},
        {"[1,2]", "[2,4]", VEC_FMT_FLOAT32, VEC_METRIC_COSINE, 0.0},
        {"[1,2]", "[-1,-2]", VEC_FMT_FLOAT64, VEC_METRIC_COSINE, 2.0},
        {"[0,0]", "[1,2]", VEC_FMT_FLOAT32, VEC_METRIC_COSINE, NAN},
        {"[0,0]", "[1,2]", VEC_FMT_FLOAT32, VEC_METRIC_COSINE_NORM, 1.0},
        {"[1,0]", "[0,1]", VEC_FMT_FLOAT32, VEC_METRIC_SPHERICAL, 0.5},
        {"[1,2]", "[-1,-2]", VEC_FMT_INT8, VEC_METRIC_SPHERICAL, 1.0},
        {"[1,2,3]", "[4,5,6]", VEC_FMT_INT8, VEC_METRIC_DOT, -32.0},
        {"[1,2,3]", "[4,5,6]", VEC_FMT_FLOAT32, VEC_METRIC_INNER_PRODUCT, 32.0},
        {"[1,2,3]", "[4,6,3]", VEC_FMT_FLOAT64, VEC_METRIC_EUCLIDEAN, 5.0},
        {"[1,2,3]", "[4,6,3]", VEC_FMT_INT8, VEC_METRIC_EUCLIDEAN_SQ, 25.0},
        {"[1,2,3]", "[4,6,3]", VEC_FMT_FLOAT32, VEC_METRIC_MANHATTAN, 7.0},
        {"[0.0,1]", "[-0.0,1]", VEC_FMT_FLOAT32, VEC_METRIC_HAMMING, 1.0},
        {"[1,2,3]", "[1,5,3]", VEC_FMT_INT8, VEC_METRIC_HAMMING, 1.0},
        {"[0]", "[0]", VEC_FMT_BINARY, VEC_METRIC_JACCARD, 1.0},
        {"[12]", "[10]", VEC_FMT_BINARY, VEC_METRIC_JACCARD, 1.0 - 1.0 / 3},
        {"[12]", "[10]", VEC_FMT_BINARY, VEC_METRIC_HAMMING, 2.0},
        {"[12]", "[10]", VEC_FMT_BINARY, VEC_METRIC_MANHATTAN, 2.0},
        {"[12]", "[10]", VEC_FMT_BINARY, VEC_METRIC_INNER_PRODUCT, 1.0},
        {"[1,2]", "[1,2]", VEC_FMT_FLOAT32, VEC_METRIC_DOT, -5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b + " metric " + std::to_string(c.metric));
        const double d = dist(v(c.a, c.fmt), v(c.b, c.fmt), c.metric);
        // NaN compares unequal to itself, so it needs a check of its own.
        if (isnan(c.want)) {
            EXPECT_TRUE(isnan(d));
        } else {
            EXPECT_NEAR(d, c.want, 1e-6);
            // EXPECT_NEAR takes -0.0 for 0.0, so the sign is tested apart.
            EXPECT_FALSE(signbit(d) && d == 0.0) << "-0.0 came out";
        }
    }
}

TEST_F(VecDistTest, KernelsDifferFromDirectWhereDocumented)
{
    // Hamming through the kernel compares values: -0.0 equals 0.0.
    EXPECT_EQ(kernel(v("[0.0,1]", 1), v("[-0.0,1]", 1), VEC_METRIC_HAMMING), 0.0);
    // Cosine kernels for float formats take the vectors as unit vectors.
    EXPECT_DOUBLE_EQ(kernel(v("[1,2]", 1), v("[2,4]", 1), VEC_METRIC_COSINE), 1.0 - 1.0);
    // The int8 kernel divides by the lengths: 10 / (sqrt 5 x sqrt 20) = 1, so the distance is 0.
    EXPECT_NEAR(kernel(v("[1,2]", 3), v("[2,4]", 3), VEC_METRIC_COSINE), 0.0, 1e-12);
    EXPECT_NEAR(kernel(v("[1,0]", 1), v("[0,3]", 1), VEC_METRIC_SPHERICAL), 0.5, 1e-12);
}

TEST_F(VecDistTest, BadInput)
{
    const auto f32 = v("[1,2]", 1), f64 = v("[1,2]", 2), f32b = v("[1,2,3]", 1);
    const auto sp = v("[2,[0],[1]]", 1, 1), bin = v("[1]", 4);
    // The value 7 must survive each refused call in the table: an error leaves the output
    // untouched.
    double d = 7;
    struct Case {
        const uint8_t* a;
        const uint8_t* b;
        uint16_t metric;
        int32_t rc;
    };
    // Storage 0 is passed for all rows, so even two matching sparse vectors fail as a format
    // mismatch. Metric 6 on float32 has an error code of its own, apart from the one for an
    // unknown metric.
    const Case cases[] = {
        {f32.data(), f64.data(), 3, VEC_ERR_FORMAT_MISMATCH},
        {f32.data(), f32b.data(), 3, VEC_ERR_DIM_MISMATCH},
        {f32.data(), sp.data(), 3, VEC_ERR_FORMAT_MISMATCH},
        {sp.data(), sp.data(), 3, VEC_ERR_FORMAT_MISMATCH},
        {f32.data(), f32.data(), 11, VEC_ERR_METRIC},
        {f32.data(), f32.data(), 6, VEC_ERR_JACCARD},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that top_code can only be that of the call just made.
        xqerr_stk_clear(&env_);
        EXPECT_EQ(vec_distance(&env_, c.a, c.b, 0, c.metric, &d), c.rc);
        EXPECT_EQ(top_code(), c.rc);
        EXPECT_EQ(d, 7);
    }
    vec_distance_fn fn = nullptr;
    // Metric 9 has no kernel, although vec_distance computes it for sparse vectors in
    // SparseTableAndSearch.
    for (uint16_t m = 9; m <= 11; m++) {
        EXPECT_EQ(vec_get_distance_fun(&env_, m, 1, &fn), VEC_ERR_METRIC);
    }
    EXPECT_EQ(vec_get_distance_fun(&env_, 0, 5, &fn), VEC_ERR_FORMAT);
    // The lookup reports Jaccard on float32 as a plain metric error, where vec_distance and the
    // search use the Jaccard code. With the binary format, 4, it succeeds.
    EXPECT_EQ(vec_get_distance_fun(&env_, 6, 1, &fn), VEC_ERR_METRIC);
    EXPECT_EQ(vec_get_distance_fun(&env_, 6, 4, &fn), 0);
    EXPECT_EQ(fn, vec_jaccard_distance);
    // Adding 256 to the type word selects the sparse function.
    EXPECT_EQ(vec_get_distance_fun(&env_, 4, 4 + 256, &fn), 0);
    EXPECT_EQ(fn, spvec_hamming_distance);
    // The direct computation gives binary manhattan; the search refuses it.
    EXPECT_EQ(dist(bin, bin, VEC_METRIC_MANHATTAN), 0.0);
    const uint8_t* cands[] = {bin.data()};
    EXPECT_EQ(vec_min_distance(&env_, bin.data(), cands, 1, 0, 5, &d, nullptr, nullptr),
              VEC_ERR_INVALID_DATA);
    const uint8_t* fc[] = {f32.data()};
    EXPECT_EQ(vec_min_distance(&env_, f32.data(), fc, 1, 0, 6, &d, nullptr, nullptr),
              VEC_ERR_JACCARD);
    EXPECT_EQ(vec_min_distance(&env_, f32.data(), fc, 1, 0, 9, &d, nullptr, nullptr),
              VEC_ERR_METRIC);
}

TEST_F(VecDistTest, DenseSearch)
{
    const auto q = v("[0,0]", 1);
    const auto c0 = v("[3,0]", 1), c1 = v("[1,0]", 1), c2 = v("[0,1]", 1), bad = v("[1,2,3]", 1);
    // The squared distances from the origin are 9, 1 and 1, so the second and third candidates
    // tie.
    const uint8_t* cands[] = {c0.data(), c1.data(), c2.data()};
    double d = 0;
    const uint8_t* nearest = nullptr;
    int32_t idx = -1;
    ASSERT_EQ(
        vec_min_distance(&env_, q.data(), cands, 3, 0, VEC_METRIC_EUCLIDEAN_SQ, &d, &nearest, &idx),
        0);
    EXPECT_EQ(idx, 1);  // first of equals wins
    EXPECT_EQ(nearest, c1.data());
    EXPECT_EQ(d, 1.0);
    // The better candidate comes second here, and the Euclidean metric returns the root, 3, not
    // the 9 of the squared metric.
    const auto far = v("[0,4]", 1);
    const uint8_t* c4[] = {far.data(), c0.data()};
    ASSERT_EQ(vec_min_distance(&env_, q.data(), c4, 2, 0, VEC_METRIC_EUCLIDEAN, &d, nullptr, &idx),
              0);
    EXPECT_EQ(idx, 1);
    EXPECT_DOUBLE_EQ(d, 3.0);
    // Every candidate is checked before any is read, not only the first.
    const uint8_t* mixed[] = {c0.data(), bad.data()};
    // With idx preset to -1, its survival shows that a refused search writes no partial answer.
    idx = -1;
    EXPECT_EQ(vec_min_distance(&env_, q.data(), mixed, 2, 0, 3, &d, nullptr, &idx),
              VEC_ERR_DIM_MISMATCH);
    EXPECT_EQ(idx, -1);
    // Cosine over float32 ranks by 1 - dot product; over int8 by the full cosine.
    const auto fq = v("[1,1]", 1), f0 = v("[1,0]", 1), f1 = v("[0.1,0.1]", 1);
    const uint8_t* fc[] = {f0.data(), f1.data()};
    ASSERT_EQ(vec_min_distance(&env_, fq.data(), fc, 2, 0, 0, &d, nullptr, &idx), 0);
    EXPECT_EQ(idx, 0);
    // With the lengths divided out, i1 is at distance 0 and i0 at 1 - 1 / sqrt 2, about 0.29, so
    // the longer vector wins.
    const auto iq = v("[1,1]", 3), i0 = v("[1,0]", 3), i1 = v("[2,2]", 3);
    const uint8_t* ic[] = {i0.data(), i1.data()};
    ASSERT_EQ(vec_min_distance(&env_, iq.data(), ic, 2, 0, 0, &d, nullptr, &idx), 0);
    EXPECT_EQ(idx, 1);
    EXPECT_NEAR(d, 0.0, 1e-12);
    // No candidates: index 0, no vector, the largest double.
    nearest = q.data();
    ASSERT_EQ(vec_min_distance(&env_, q.data(), nullptr, 0, 0, 3, &d, &nearest, &idx), 0);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(nearest, nullptr);
    EXPECT_EQ(d, DBL_MAX);
}

TEST_F(VecDistTest, SparseTableAndSearch)
{
    // Only index 2 is shared, so the dot product is 2 x 3 = 6. The differences are 1, 1 and 4:
    // their squares add up to 18, their sizes to 6, and 3 places differ.
    const auto a = v("[6,[0,2],[1,2]]", 1, 1), b = v("[6,[2,5],[3,4]]", 1, 1);
    const std::pair<uint16_t, double> want[] = {{8, 6}, {1, -6}, {3, 18}, {5, 6}, {4, 3}};
    for (auto [m, w] : want) {
        EXPECT_NEAR(dist(a, b, m, 1), w, 1e-9) << m;
    }
    // The set bits are 0, 1, 2 and 1, 2, 7: two differ, which is the result for metrics 3, 4 and 5
    // alike, and two of four are shared, giving a Jaccard distance of 1 - 2 / 4 = 0.5.
    const auto x = v("[8,[0,1,2]]", 4, 1), y = v("[8,[1,2,7]]", 4, 1);
    for (uint16_t m : {3, 4, 5}) {
        EXPECT_EQ(dist(x, y, m, 1), 2.0);
    }
    EXPECT_EQ(dist(x, y, VEC_METRIC_JACCARD, 1), 0.5);
    EXPECT_NEAR(dist(v("[4,[1],[2.0]]", 1, 1), v("[4,[1],[5.0]]", 1, 1), 0, 1), 0.0, 1e-7);
    EXPECT_NEAR(dist(v("[4,[0],[1.0]]", 1, 1), v("[4,[1],[1.0]]", 1, 1), 7, 1), 0.5, 1e-12);
    // A sparse vector without elements is a zero vector: metric 0 gives NaN for it and metric 9
    // gives 1.
    const auto empty = v("[4,[],[]]", 1, 1), one = v("[4,[0],[1.0]]", 1, 1);
    EXPECT_TRUE(isnan(dist(empty, one, 0, 1)));
    EXPECT_EQ(dist(empty, one, 9, 1), 1.0);
    double d = 0;
    EXPECT_EQ(vec_distance(&env_, a.data(), a.data(), 1, 6, &d), VEC_ERR_JACCARD);
    EXPECT_EQ(vec_distance(&env_, a.data(), a.data(), 1, 11, &d), VEC_ERR_METRIC);

    // Distances 2, 1, 1: the last of equals wins; a NaN never does.
    const auto q = v("[3,[0],[1]]", 1, 1);
    const auto c0 = v("[3,[0],[3]]", 1, 1), c1 = v("[3,[0],[2]]", 1, 1),
               c2 = v("[3,[0],[0]]", 1, 1), cn = make({NAN, 0, 0}, 1, true);
    // The tie rule is the reverse of the dense search, where the first of equals wins; code that
    // moves between the two storages can get another index for the same data.
    const uint8_t* cands[] = {c0.data(), c1.data(), c2.data()};
    int32_t idx = -1;
    // The distance and vector outputs may be null when only the index is wanted.
    ASSERT_EQ(vec_min_distance(&env_, q.data(), cands, 3, 1, 2, nullptr, nullptr, &idx), 0);
    EXPECT_EQ(idx, 2);
    // The NaN comes last, where a tie would have won, so index 0 shows that it does not count as
    // equal or smaller.
    const uint8_t* with_nan[] = {c1.data(), cn.data()};
    ASSERT_EQ(vec_min_distance(&env_, q.data(), with_nan, 2, 1, 2, nullptr, nullptr, &idx), 0);
    EXPECT_EQ(idx, 0);
    // The second candidate has 4 dimensions against 3, so the sparse search too must look past the
    // first.
    const auto other = v("[4,[0],[1]]", 1, 1);
    const uint8_t* bad[] = {c0.data(), other.data()};
    EXPECT_EQ(vec_min_distance(&env_, q.data(), bad, 2, 1, 2, nullptr, nullptr, &idx),
              VEC_ERR_DIM_MISMATCH);
}

// Writes a dense or sparse value of format fmt holding vals.
std::vector<uint8_t>
make(const std::vector<double>& vals, uint8_t fmt, bool sparse)
{
    const uint16_t n = static_cast<uint16_t>(vals.size());
    std::vector<uint8_t> out = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), fmt,
                                static_cast<uint8_t>(sparse)};
    // Indexes and elements are gathered apart because the sparse layout puts the count and all the
    // indexes before the first element.
    std::vector<uint16_t> idx;
    std::vector<uint8_t> data;
    for (uint16_t i = 0; i < n; i++) {
        // The test is by value, so -0.0 is left out as well, while NaN is stored because it is not
        // equal to 0.
        if (sparse && vals[i] == 0) {
            continue;
        }
        idx.push_back(i);
        if (fmt == VEC_FMT_FLOAT32) {
            const float f = static_cast<float>(vals[i]);
            data.insert(data.end(), reinterpret_cast<const uint8_t*>(&f),
                        reinterpret_cast<const uint8_t*>(&f) + 4);
        } else if (fmt == VEC_FMT_FLOAT64) {
            data.insert(data.end(), reinterpret_cast<const uint8_t*>(&vals[i]),
                        reinterpret_cast<const uint8_t*>(&vals[i]) + 8);
        } else {
            // Values must lie within -128 to 127; a fraction is cut off by the cast. -3 is stored
            // as 0xFD.
            data.push_back(static_cast<uint8_t>(static_cast<int8_t>(vals[i])));
        }
    }
    if (sparse) {
        // The count and each index take two bytes, low byte first; a dense value has neither and
        // goes from the header straight to its elements.
        const uint16_t k = static_cast<uint16_t>(idx.size());
        out.push_back(static_cast<uint8_t>(k & 0xFF));
        out.push_back(static_cast<uint8_t>(k >> 8));
        for (uint16_t i : idx) {
            out.push_back(static_cast<uint8_t>(i & 0xFF));
            out.push_back(static_cast<uint8_t>(i >> 8));
        }
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

long double
reference(const std::vector<double>& a, const std::vector<double>& b, uint16_t metric)
{
    // One pass gathers the sums for all the metrics, and the switch then picks one, so the vectors
    // must be of equal length. The wider type keeps its rounding below the tolerance of the
    // comparison.
    long double dot = 0, na = 0, nb = 0, l2 = 0, l1 = 0, ham = 0;
    for (size_t i = 0; i < a.size(); i++) {
        const long double x = a[i], y = b[i];
        dot += x * y, na += x * x, nb += y * y;
        l2 += (x - y) * (x - y), l1 += fabsl(x - y), ham += x != y;
    }
    // A zero vector makes this 0 / 0, which is NaN, so the caller sets a nonzero first element.
    const long double cosv = dot / sqrtl(na * nb);
    switch (metric) {
    case 0:
        return 1 - cosv;
    case 1:
        return -dot;
    case 2:
        return sqrtl(l2);
    case 3:
        return l2;
    case 4:
        return ham;
    case 5:
        return l1;
    case 7:
        // Rounding can push the cosine just outside -1 to 1, where acosl gives NaN, hence the
        // clamp. Dividing by pi scales the angle to 0 to 1, so a right angle gives 0.5.
        return acosl(fmaxl(-1, fminl(1, cosv))) / 3.141592653589793L;
    default:
        // Metric 8, the inner product, arrives here.
        return dot;
    }
}

TEST_F(VecDistTest, RandomKernelDirectSparseAgainstReference)
{
    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937 rng(62);
    std::uniform_int_distribution<int> small(-9, 9);
    for (uint8_t fmt : {VEC_FMT_FLOAT32, VEC_FMT_FLOAT64, VEC_FMT_INT8}) {
        for (int round = 0; round < 20; round++) {
            const size_t n = 1 + rng() % 64;
            std::vector<double> a(n), b(n);
            for (size_t i = 0; i < n; i++) {
                // Small integers (some zero) keep every format exact and sparse.
                a[i] = rng() % 3 == 0 ? 0 : small(rng);
                b[i] = rng() % 3 == 0 ? 0 : small(rng);
                // A quarter is exact in both float formats but would be lost in int8, which is
                // therefore left out.
                if (fmt != VEC_FMT_INT8 && rng() % 2) {
                    a[i] += 0.25;
                }
            }
            // With a zero vector the cosine and the angle would be undefined.
            a[0] = 1;  // no zero vector
            b[0] = 2;
            const auto da = make(a, fmt, false), db = make(b, fmt, false);
            const auto sa = make(a, fmt, true), sb = make(b, fmt, true);
            // Metric 6 is missing because it is refused for these formats.
            for (uint16_t m : {0, 1, 2, 3, 4, 5, 7, 8}) {
                SCOPED_TRACE("fmt " + std::to_string(fmt) + " metric " + std::to_string(m));
                const double ref = static_cast<double>(reference(a, b, m));
                // The tolerance grows with the result but never falls below 1e-5: a reference of
                // 99 allows 1e-3, a reference of 0 still 1e-5.
                const double tol = 1e-5 * (1 + fabs(ref));
                EXPECT_NEAR(dist(da, db, m), ref, tol);
                EXPECT_NEAR(dist(sa, sb, m, 1), ref, tol);
                if (m != 0 && m != 7) {  // the float cosine kernels take unit vectors
                    EXPECT_NEAR(kernel(da, db, m), ref, tol);
                    EXPECT_NEAR(kernel(sa, sb, m), ref, tol);
                }
            }
        }
    }
}

TEST_F(VecDistTest, AgreesWithEigen)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int round = 0; round < 10; round++) {
        const size_t n = 1 + rng() % 300;
        std::vector<double> a(n), b(n);
        for (size_t i = 0; i < n; i++) {
            a[i] = u(rng);
            b[i] = u(rng);
        }
        // The maps read a and b in place, so neither vector may be resized while they are in use.
        const Eigen::Map<const Eigen::VectorXd> ea(a.data(), static_cast<Eigen::Index>(n));
        const Eigen::Map<const Eigen::VectorXd> eb(b.data(), static_cast<Eigen::Index>(n));
        const auto da = make(a, VEC_FMT_FLOAT64, false), db = make(b, VEC_FMT_FLOAT64, false);
        const double dot = ea.dot(eb);
        // The array is indexed by metric number; the 0 at index 4 only fills the gap, since the
        // loop skips that metric.
        const double want[] = {1 - dot / (ea.norm() * eb.norm()), -dot, (ea - eb).norm(),
                               (ea - eb).squaredNorm(),           0,    (ea - eb).cwiseAbs().sum()};
        for (uint16_t m : {0, 1, 2, 3, 5}) {
            const double tol = 1e-9 * (1 + fabs(want[m]));
            EXPECT_NEAR(dist(da, db, m), want[m], tol) << m;
            // These random vectors are not unit vectors, which the float cosine kernel expects.
            if (m != 0) {
                EXPECT_NEAR(kernel(da, db, m), want[m], tol) << m;
            }
        }
        double nrm = 0;
        ASSERT_EQ(vec_norm(&env_, da.data(), 0, &nrm), 0);
        EXPECT_NEAR(nrm, ea.norm(), 1e-9 * ea.norm());
    }
}

TEST_F(VecDistTest, Float32KernelsWithinTheSumBound)
{
    /* Partial sums change only the order of the double additions: each result lies
     * within n x 2^-52 of the sum of the terms' magnitudes from the element-order
     * sum of the same single-precision terms, at every length around the blocks. */
    std::mt19937 rng(768);
    std::uniform_real_distribution<float> u(-100, 100);
    // Lengths just below, at and above 16, 32 and 768 exercise both full blocks and leftover
    // elements.
    for (size_t n : {1, 7, 15, 16, 17, 31, 32, 33, 100, 767, 768, 769, 4000}) {
        std::vector<double> a(n), b(n);
        for (size_t i = 0; i < n; i++) {
            // The generator yields floats, so the doubles hold them exactly and the casts back
            // lose nothing.
            a[i] = u(rng);
            // About one pair in five is equal, which puts exact zero differences among the terms.
            b[i] = rng() % 5 == 0 ? a[i] : u(rng);
        }
        const auto da = make(a, VEC_FMT_FLOAT32, false), db = make(b, VEC_FMT_FLOAT32, false);
        double ip = 0, l2 = 0, mag_ip = 0, mag_l2 = 0;
        for (size_t i = 0; i < n; i++) {
            // The term is rounded to single precision before it is widened. Multiplying in double
            // would give other terms, and the tight bound would then fail for a correct kernel.
            const float p = static_cast<float>(a[i]) * static_cast<float>(b[i]);
            const float d = static_cast<float>(a[i]) - static_cast<float>(b[i]);
            ip += static_cast<double>(p);
            l2 += static_cast<double>(d * d);
            mag_ip += fabs(static_cast<double>(p));
            mag_l2 += static_cast<double>(d * d);
        }
        SCOPED_TRACE(n);
        // 2^-52 is the spacing of doubles just above 1; for 4000 elements the bound is about
        // 8.9e-13 of the summed magnitudes.
        const double bound = static_cast<double>(n) * 0x1p-52;
        EXPECT_NEAR(kernel(da, db, VEC_METRIC_INNER_PRODUCT), ip, bound * mag_ip);
        EXPECT_NEAR(kernel(da, db, VEC_METRIC_DOT), -ip, bound * mag_ip);
        EXPECT_NEAR(kernel(da, db, VEC_METRIC_EUCLIDEAN_SQ), l2, bound * mag_l2);
        // Two roots differ by at most the root of the difference of their squares, so the bound
        // goes under the root too. The tiny addend keeps the tolerance above zero when all the
        // differences are zero.
        EXPECT_NEAR(kernel(da, db, VEC_METRIC_EUCLIDEAN), sqrt(l2), sqrt(bound * mag_l2) + 1e-300);
    }
}

}  // namespace
}  // namespace vec_test
