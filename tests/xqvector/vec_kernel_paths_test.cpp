// Every distance kernel, on the processor's path and on the plain one, against a
// scalar reference written from its accumulation rule: float32 terms rounded to
// single precision, then summed in double (table kernels) or in single precision
// (the direct computation) in any order, so within that sum's rounding; float64
// in element order, int8, counts and popcounts exactly. Dimensions around the
// 32-element blocks, NaN, infinities, -0.0, products beyond the float range,
// subnormals and int8 extremes. Both paths must also give the same bits.
#include <float.h>
#include <math.h>

#include <functional>
#include <random>

#include "vec_test_util.h"
#include "xqvector/vec_kern.h"

namespace vec_test {
namespace {

using Vec = std::vector<uint8_t>;

// The result a rule allows: NaN, or a value in [lo, hi] (lo == hi: exactly it).
struct Want {
    double lo, hi;
    bool nan;
};

Want
exact(double v)
{
    return {v, v, static_cast<bool>(isnan(v))};
}

// v within tol; a non-finite sum is the same in every order of its terms.
Want
around(double v, double tol)
{
    return isfinite(v) ? Want{v - tol, v + tol, false} : exact(v);
}

Want
map(const Want& w, const std::function<double(double)>& f)
{
    if (w.nan) {
        return w;
    }
    const double a = f(w.lo), b = f(w.hi);
    return {fmin(a, b), fmax(a, b), isnan(a) && isnan(b)};
}

double
clamp1(double c)
{
    return c > 1 ? 1 : (c < -1 ? -1 : c);
}

double
root0(double s)
{
    return s == 0 ? 0.0 : sqrt(fmax(s, 0.0));
}

// ---- element access and the rules' terms

float
f32(const Vec& v, uint32_t i)
{
    float x;
    memcpy(&x, v.data() + 4 + 4 * i, 4);
    return x;
}
double
f64(const Vec& v, uint32_t i)
{
    double x;
    memcpy(&x, v.data() + 4 + 8 * i, 8);
    return x;
}
int32_t
i8(const Vec& v, uint32_t i)
{
    return static_cast<int8_t>(v[4 + i]);
}
uint32_t
dims(const Vec& v)
{
    return v[0] | (v[1] << 8);
}

enum Kind { k_dot, k_sq, k_abs };

// The single-precision term of kind k, each step rounded to float.
float
f32_term(Kind k, float a, float b)
{
    if (k == k_dot) {
        return a * b;
    }
    const float d = a - b;
    return k == k_sq ? d * d : fabsf(d);
}

// float32 terms summed in double: in element order, and the bound every order
// stays within (each within (n - 1) x 2^-53 of the sum of the magnitudes).
Want
f32_dsum(const Vec& a, const Vec& b, Kind k)
{
    const uint32_t n = dims(a);
    double s = 0, mag = 0;
    for (uint32_t i = 0; i < n; i++) {
        const double t = f32_term(k, f32(a, i), f32(b, i));
        s += t;
        mag += fabs(t);
    }
    return around(s, n * 0x1p-52 * mag);
}

// The same terms summed in single precision.
Want
f32_fsum(const Vec& a, const Vec& b, Kind k)
{
    const uint32_t n = dims(a);
    float s = 0;
    double mag = 0;
    for (uint32_t i = 0; i < n; i++) {
        const float t = f32_term(k, f32(a, i), f32(b, i));
        s += t;
        mag += fabs(static_cast<double>(t));
    }
    return around(s, n * 0x1p-23 * mag);
}

double
f64_sum(const Vec& a, const Vec& b, Kind k)
{
    double s = 0;
    for (uint32_t i = 0; i < dims(a); i++) {
        const double d = f64(a, i) - f64(b, i);
        s += k == k_dot ? f64(a, i) * f64(b, i) : (k == k_sq ? d * d : fabs(d));
    }
    return s;
}

int64_t
i8_sum(const Vec& a, const Vec& b, Kind k)
{
    int64_t s = 0;
    for (uint32_t i = 0; i < dims(a); i++) {
        const int64_t d = i8(a, i) - i8(b, i);
        s +=
            k == k_dot ? static_cast<int64_t>(i8(a, i)) * i8(b, i) : (k == k_sq ? d * d : llabs(d));
    }
    return s;
}

uint64_t
pop(const Vec& a, const Vec& b, int op)
{
    uint64_t c = 0;
    for (uint32_t i = 0; i < dims(a) / 8; i++) {
        const uint8_t x = a[4 + i], y = b[4 + i];
        c += static_cast<uint64_t>(__builtin_popcount(op == 0 ? x ^ y : (op == 1 ? x & y : x | y)));
    }
    return c;
}

// Sum of the kind over the format: the table kernels' rule (float32 in double) or
// the direct computation's (float32 in single precision).
Want
sum_of(const Vec& a, const Vec& b, Kind k, bool direct)
{
    switch (a[2]) {
    case VEC_FMT_FLOAT32:
        return direct ? f32_fsum(a, b, k) : f32_dsum(a, b, k);
    case VEC_FMT_FLOAT64:
        return exact(f64_sum(a, b, k));
    case VEC_FMT_INT8:
        return exact(static_cast<double>(i8_sum(a, b, k)));
    default:
        return exact(static_cast<double>(pop(a, b, k == k_dot ? 1 : 0)));
    }
}

// The full cosine dot / sqrt(na x nb) over the intervals of its three sums.
Want
full_cos(const Vec& a, const Vec& b)
{
    const Want d = sum_of(a, b, k_dot, true), p = sum_of(a, a, k_dot, true),
               q = sum_of(b, b, k_dot, true);
    const auto cosv = [](double x, double y, double z) { return x / sqrt(y * z); };
    if (d.nan || p.nan || q.nan || !isfinite(d.lo) || !isfinite(p.lo) || !isfinite(q.lo) ||
        (d.lo == d.hi && p.lo == p.hi && q.lo == q.hi) || p.lo <= 0 || q.lo <= 0) {
        const double mid = cosv((d.lo + d.hi) / 2, (p.lo + p.hi) / 2, (q.lo + q.hi) / 2);
        return d.nan || p.nan || q.nan ? exact(NAN) : exact(mid);
    }
    double lo = INFINITY, hi = -INFINITY;
    for (double x : {d.lo, d.hi}) {
        for (double y : {p.lo, p.hi}) {
            for (double z : {q.lo, q.hi}) {
                lo = fmin(lo, cosv(x, y, z));
                hi = fmax(hi, cosv(x, y, z));
            }
        }
    }
    return {lo, hi, false};
}

double
sph(double c)
{
    return acos(clamp1(c)) / 3.141592653589793;
}

// Elements that differ: as numbers (table kernels) or by their bytes (direct).
double
differ(const Vec& a, const Vec& b, bool bytes)
{
    if (a[2] == VEC_FMT_BINARY) {
        return static_cast<double>(pop(a, b, 0));
    }
    const uint32_t sz = a[2] == VEC_FMT_INT8 ? 1 : (a[2] == VEC_FMT_FLOAT32 ? 4 : 8);
    double c = 0;
    for (uint32_t i = 0; i < dims(a); i++) {
        if (bytes) {
            c += memcmp(a.data() + 4 + i * sz, b.data() + 4 + i * sz, sz) != 0;
        } else if (a[2] == VEC_FMT_FLOAT32) {
            c += !(f32(a, i) == f32(b, i));
        } else if (a[2] == VEC_FMT_FLOAT64) {
            c += !(f64(a, i) == f64(b, i));
        } else {
            c += i8(a, i) != i8(b, i);
        }
    }
    return c;
}

Want
jaccard(const Vec& a, const Vec& b)
{
    const double inter = static_cast<double>(pop(a, b, 1)), uni = static_cast<double>(pop(a, b, 2));
    return exact(uni == 0 ? 1.0 : 1.0 - inter / uni);
}

const auto one_minus = [](double c) { return 1.0 - clamp1(c); };

// What metric m gives through its table kernel, or through the direct computation
// (before -0.0 becomes 0.0). The table kernels and metrics 9 and 10 take the
// vectors as unit vectors.
Want
want_of(uint16_t m, const Vec& a, const Vec& b, bool direct)
{
    const bool unit = !direct || m == VEC_METRIC_COSINE_NORM || m == VEC_METRIC_SPHERICAL_NORM;
    const Want c = unit ? sum_of(a, b, k_dot, direct) : full_cos(a, b);
    switch (m) {
    case VEC_METRIC_COSINE:
    case VEC_METRIC_COSINE_NORM:
        return map(c, one_minus);
    case VEC_METRIC_DOT:
        return map(sum_of(a, b, k_dot, direct), [](double s) { return -s; });
    case VEC_METRIC_EUCLIDEAN:
        return map(sum_of(a, b, k_sq, direct), root0);
    case VEC_METRIC_EUCLIDEAN_SQ:
        return sum_of(a, b, k_sq, direct);
    case VEC_METRIC_HAMMING:
        return exact(differ(a, b, direct));
    case VEC_METRIC_MANHATTAN:
        return sum_of(a, b, k_abs, direct);
    case VEC_METRIC_JACCARD:
        return jaccard(a, b);
    case VEC_METRIC_INNER_PRODUCT:
        return sum_of(a, b, k_dot, direct);
    default:  // spherical, plain or on unit vectors
        return direct ? map(c, [](double x) { return sph(1.0 - (1.0 - clamp1(x))); }) : map(c, sph);
    }
}

void
expect_within(double got, const Want& w)
{
    if (w.nan) {
        EXPECT_TRUE(isnan(got)) << got;
    } else if (w.lo == w.hi) {
        EXPECT_EQ(got, w.lo);
    } else {
        // The last operations on the sum (a root, an arc cosine) round once more.
        const double slack = 4 * DBL_EPSILON * fmax(fabs(w.lo), fabs(w.hi));
        EXPECT_GE(got, w.lo - slack);
        EXPECT_LE(got, w.hi + slack);
    }
}

// ---- inputs

Vec
dense(uint8_t fmt, uint32_t n, const std::function<double(uint32_t)>& value)
{
    Vec v = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), fmt, 0};
    for (uint32_t i = 0; i < (fmt == VEC_FMT_BINARY ? n / 8 : n); i++) {
        const double x = value(i);
        if (fmt == VEC_FMT_FLOAT32) {
            const float f = static_cast<float>(x);
            v.insert(v.end(), reinterpret_cast<const uint8_t*>(&f),
                     reinterpret_cast<const uint8_t*>(&f) + 4);
        } else if (fmt == VEC_FMT_FLOAT64) {
            v.insert(v.end(), reinterpret_cast<const uint8_t*>(&x),
                     reinterpret_cast<const uint8_t*>(&x) + 8);
        } else {
            v.push_back(static_cast<uint8_t>(static_cast<int>(x)));
        }
    }
    return v;
}

enum Pattern { p_random, p_unit, p_special, p_extreme };
const char* const k_pattern_names[] = {"random", "unit", "special", "extreme"};

// Values a pattern draws: random in [-100, 100] (bytes for binary); unit-length
// random vectors; random with NaN, infinities, signed zeros, values whose products
// leave the float range, subnormals and equal elements mixed in; int8 extremes.
Vec
draw(uint8_t fmt, uint32_t n, Pattern p, std::mt19937* rng, const Vec* other)
{
    std::uniform_real_distribution<double> u(-100, 100);
    const double f32_special[] = {NAN, INFINITY, -INFINITY, -0.0, 0.0, 1e30, -1e30, 1e-30, 3e-39};
    const double f64_special[] = {NAN, INFINITY, -INFINITY, -0.0, 0.0, 1e300, -1e300, 1e-310};
    std::vector<double> vals(fmt == VEC_FMT_BINARY ? n / 8 : n);
    for (uint32_t i = 0; i < vals.size(); i++) {
        if (fmt == VEC_FMT_BINARY) {
            vals[i] = p == p_extreme ? ((*rng)() % 2 ? 255 : 0) : (*rng)() % 256;
        } else if (fmt == VEC_FMT_INT8) {
            vals[i] = p == p_extreme ? ((*rng)() % 2 ? 127 : -128)
                                     : static_cast<int>((*rng)() % 256) - 128;
        } else if (p == p_special && (*rng)() % 4 == 0) {
            vals[i] =
                fmt == VEC_FMT_FLOAT32 ? f32_special[(*rng)() % 9] : f64_special[(*rng)() % 8];
        } else if (p == p_special && other != nullptr && (*rng)() % 5 == 0) {
            vals[i] = fmt == VEC_FMT_FLOAT32 ? f32(*other, i) : f64(*other, i);
        } else {
            vals[i] = u(*rng);
        }
    }
    if (p == p_unit) {
        double s = 0;
        for (double x : vals) {
            s += x * x;
        }
        for (double& x : vals) {
            x /= sqrt(s);
        }
    }
    return dense(fmt, n, [&](uint32_t i) { return vals[i]; });
}

struct Input {
    std::string name;
    Vec a, b;
};

std::vector<Input>
inputs()
{
    std::mt19937 rng(171);
    std::vector<Input> out;
    for (uint8_t fmt : {VEC_FMT_FLOAT32, VEC_FMT_FLOAT64, VEC_FMT_INT8, VEC_FMT_BINARY}) {
        for (uint32_t d : {1u, 7u, 8u, 15u, 16u, 31u, 32u, 33u, 768u, 1000u}) {
            const uint32_t n = fmt == VEC_FMT_BINARY ? 8 * d : d;
            for (Pattern p : {p_random, p_unit, p_special, p_extreme}) {
                const bool floats = fmt == VEC_FMT_FLOAT32 || fmt == VEC_FMT_FLOAT64;
                if ((p == p_extreme && floats) || ((p == p_unit || p == p_special) && !floats)) {
                    continue;
                }
                Input in;
                in.name = "format " + std::to_string(fmt) + " dims " + std::to_string(n) + " " +
                          k_pattern_names[p];
                in.a = draw(fmt, n, p, &rng, nullptr);
                in.b = draw(fmt, n, p, &rng, &in.a);
                out.push_back(in);
            }
        }
    }
    // Every element the same int8 extreme: the largest sums of each kind.
    out.push_back({"int8 all -128", dense(VEC_FMT_INT8, 65535, [](uint32_t) { return -128; }),
                   dense(VEC_FMT_INT8, 65535, [](uint32_t) { return -128; })});
    out.push_back({"int8 -128 against 127",
                   dense(VEC_FMT_INT8, 65535, [](uint32_t) { return -128; }),
                   dense(VEC_FMT_INT8, 65535, [](uint32_t) { return 127; })});
    return out;
}

// The kernels a lookup can hand out that are not table slots.
struct Named {
    const char* name;
    vec_distance_fn fn;
    uint16_t direct_metric;  // the direct computation they equal
};
const Named k_lookup_only[] = {
    {"vec_cosine_distance", vec_cosine_distance, VEC_METRIC_COSINE},
    {"vec_cosine_distance_norm", vec_cosine_distance_norm, VEC_METRIC_COSINE_NORM},
    {"vec_spherical_distance", vec_spherical_distance, VEC_METRIC_SPHERICAL},
};

class KernelPaths : public VecTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        VecTest::SetUp();
        saved_ = vec_kern::select(GetParam());
    }
    void TearDown() override
    {
        vec_kern::select(saved_);
        VecTest::TearDown();
    }
    int saved_ = 0;
};

TEST_P(KernelPaths, DenseKernelsFollowTheirRules)
{
    for (const Input& in : inputs()) {
        SCOPED_TRACE(in.name);
        const uint8_t fmt = in.a[2];
        for (uint16_t m = 0; m <= VEC_METRIC_INNER_PRODUCT; m++) {
            const vec_distance_fn fn = vec_distance_funs[m * 4 + fmt - 1];
            if (fn != nullptr) {
                SCOPED_TRACE("table kernel of metric " + std::to_string(m));
                expect_within(fn(in.a.data(), in.b.data()), want_of(m, in.a, in.b, false));
            }
        }
        for (uint16_t m = 0; m <= VEC_METRIC_SPHERICAL_NORM; m++) {
            if (m == VEC_METRIC_JACCARD && fmt != VEC_FMT_BINARY) {
                continue;
            }
            SCOPED_TRACE("direct computation of metric " + std::to_string(m));
            double d = -1;
            ASSERT_EQ(vec_distance(&env_, in.a.data(), in.b.data(), 0, m, &d), 0);
            expect_within(d, want_of(m, in.a, in.b, true));
            EXPECT_FALSE(d == 0 && signbit(d)) << "-0.0 came out";
        }
        for (const Named& k : k_lookup_only) {
            SCOPED_TRACE(k.name);
            expect_within(k.fn(in.a.data(), in.b.data()),
                          want_of(k.direct_metric, in.a, in.b, true));
        }
    }
}

// Sparse values of the same elements, the zeros left out; binary keeps set bits.
Vec
sparse_of(const Vec& d, double keep, std::mt19937* rng)
{
    const uint8_t fmt = d[2];
    const uint32_t n = dims(d);
    const uint32_t sz = fmt == VEC_FMT_INT8 ? 1 : (fmt == VEC_FMT_FLOAT32 ? 4 : 8);
    std::vector<uint16_t> idx;
    Vec data;
    std::bernoulli_distribution take(keep);
    for (uint32_t i = 0; i < n; i++) {
        const bool set = fmt == VEC_FMT_BINARY ? ((d[4 + i / 8] >> (7 - i % 8)) & 1) != 0 : true;
        if (set && take(*rng)) {
            idx.push_back(static_cast<uint16_t>(i));
            if (fmt != VEC_FMT_BINARY) {
                data.insert(data.end(), d.begin() + 4 + i * sz, d.begin() + 4 + (i + 1) * sz);
            }
        }
    }
    Vec v = {d[0],
             d[1],
             fmt,
             1,
             static_cast<uint8_t>(idx.size() & 0xFF),
             static_cast<uint8_t>(idx.size() >> 8)};
    for (uint16_t i : idx) {
        v.push_back(static_cast<uint8_t>(i & 0xFF));
        v.push_back(static_cast<uint8_t>(i >> 8));
    }
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

// The merge of the index lists in index order: float32 products summed in single
// precision, float64 and int8 in double, binary counted. The same order, so the
// same bits.
double
sparse_dot(const Vec& a, const Vec& b)
{
    const auto n = [](const Vec& v) { return static_cast<uint32_t>(v[4] | (v[5] << 8)); };
    const auto index = [](const Vec& v, uint32_t i) { return v[6 + 2 * i] | (v[7 + 2 * i] << 8); };
    const uint8_t fmt = a[2];
    const uint32_t sz = fmt == VEC_FMT_INT8 ? 1 : (fmt == VEC_FMT_FLOAT32 ? 4 : 8);
    const uint8_t* x = a.data() + 6 + 2 * n(a);
    const uint8_t* y = b.data() + 6 + 2 * n(b);
    float fs = 0;
    double ds = 0;
    for (uint32_t i = 0, j = 0; i < n(a) && j < n(b);) {
        if (index(a, i) < index(b, j)) {
            i++;
        } else if (index(b, j) < index(a, i)) {
            j++;
        } else {
            if (fmt == VEC_FMT_FLOAT32) {
                float u, v;
                memcpy(&u, x + i * sz, 4);
                memcpy(&v, y + j * sz, 4);
                fs += u * v;
            } else if (fmt == VEC_FMT_FLOAT64) {
                double u, v;
                memcpy(&u, x + i * sz, 8);
                memcpy(&v, y + j * sz, 8);
                ds += u * v;
            } else if (fmt == VEC_FMT_INT8) {
                ds += static_cast<int8_t>(x[i]) * static_cast<int8_t>(y[j]);
            } else {
                ds += 1;
            }
            i++, j++;
        }
    }
    return fmt == VEC_FMT_FLOAT32 ? fs : ds;
}

TEST_P(KernelPaths, SparseInnerProductIsTheMerge)
{
    std::mt19937 rng(30000);
    // Densities that move one list's blocks faster than the other's, lists that
    // share every index and lists that share none.
    const std::pair<double, double> keeps[] = {
        {0.9, 0.5}, {0.1, 0.9}, {0.5, 0.5}, {1, 1}, {0.03, 1}};
    for (const Input& in : inputs()) {
        for (auto [ka, kb] : keeps) {
            SCOPED_TRACE(in.name + " keeping " + std::to_string(ka) + ", " + std::to_string(kb));
            const Vec sa = sparse_of(in.a, ka, &rng), sb = sparse_of(in.b, kb, &rng);
            const double want = sparse_dot(sa, sb);
            const double got = spvec_inner_product(sa.data(), sb.data());
            if (isnan(want)) {
                EXPECT_TRUE(isnan(got));
            } else {
                EXPECT_EQ(got, want);
            }
        }
    }
    // Disjoint lists: the even and the odd dimensions.
    const Vec even = sparse_of(dense(VEC_FMT_BINARY, 800, [](uint32_t) { return 0xAA; }), 1, &rng);
    const Vec odd = sparse_of(dense(VEC_FMT_BINARY, 800, [](uint32_t) { return 0x55; }), 1, &rng);
    EXPECT_EQ(spvec_inner_product(even.data(), odd.data()), 0.0);
    EXPECT_EQ(spvec_inner_product(even.data(), even.data()), 400.0);
}

bool
same_bits(double x, double y)
{
    return (isnan(x) && isnan(y)) || memcmp(&x, &y, sizeof x) == 0;
}

// The dense search as its rule reads, with the table kernel called candidate by
// candidate: the first strictly smaller distance wins, a NaN never does.
void
search_by_kernel(const Vec& q, const std::vector<const uint8_t*>& cands, uint16_t metric,
                 double* dist, int32_t* index, const uint8_t** nearest)
{
    const uint16_t ask =
        metric == VEC_METRIC_EUCLIDEAN ? uint16_t{VEC_METRIC_EUCLIDEAN_SQ} : metric;
    const vec_distance_fn fn = vec_distance_funs[ask * 4 + VEC_FMT_FLOAT32 - 1];
    double best = DBL_MAX;
    int32_t at = 0;
    *nearest = nullptr;
    for (size_t i = 0; i < cands.size(); i++) {
        const double d = fn(q.data(), cands[i]);
        if (d < best) {
            best = d;
            at = static_cast<int32_t>(i);
            *nearest = cands[i];
        }
    }
    *dist =
        metric == VEC_METRIC_EUCLIDEAN && best != 0.0 && *nearest != nullptr ? sqrt(best) : best;
    *index = at;
}

// The float32 search sums a run of candidates in one loop: the same distances,
// bit for bit, as the kernel one candidate at a time, over dimension counts
// around the 32-element blocks, special values, equal and NaN distances, and runs
// longer than the rows fetched ahead; a candidate of another shape anywhere in
// the run fails the search with its code and no output.
TEST_P(KernelPaths, Float32SearchIsTheKernelRowByRow)
{
    std::mt19937 rng(182);
    const uint16_t metrics[] = {VEC_METRIC_DOT, VEC_METRIC_EUCLIDEAN, VEC_METRIC_EUCLIDEAN_SQ,
                                VEC_METRIC_MANHATTAN, VEC_METRIC_INNER_PRODUCT};
    for (uint32_t dims : {1u, 31u, 32u, 33u, 128u, 200u}) {
        for (Pattern p : {p_random, p_special}) {
            SCOPED_TRACE("dims " + std::to_string(dims) + " " + k_pattern_names[p]);
            const Vec q = draw(VEC_FMT_FLOAT32, dims, p, &rng, nullptr);
            std::vector<Vec> rows;
            for (int i = 0; i < 100; i++) {
                rows.push_back(draw(VEC_FMT_FLOAT32, dims, p, &rng, &q));
            }
            rows[40] = rows[7];  // an equal distance later: the first stays
            rows[60] = q;  // the smallest distance for the metrics of a difference
            std::vector<const uint8_t*> cands;
            for (const Vec& r : rows) {
                cands.push_back(r.data());
            }
            for (uint16_t m : metrics) {
                SCOPED_TRACE("metric " + std::to_string(m));
                double want = 0, d = -1;
                int32_t want_i = -1, idx = -1;
                const uint8_t *nearest = nullptr, *want_v = nullptr;
                search_by_kernel(q, cands, m, &want, &want_i, &want_v);
                ASSERT_EQ(vec_min_distance(&env_, q.data(), cands.data(),
                                           static_cast<uint32_t>(cands.size()), 0, m, &d, &nearest,
                                           &idx),
                          0);
                EXPECT_EQ(idx, want_i);
                EXPECT_TRUE(same_bits(d, want)) << d << " " << want;
                EXPECT_EQ(nearest, want_v);
            }
        }
    }
    // Products that are all -0.0: each partial sum starts at +0.0, so the inner
    // product is +0.0 and the dot distance -0.0, as the kernels give them.
    for (uint32_t dims : {32u, 64u, 96u}) {
        const Vec ones = dense(VEC_FMT_FLOAT32, dims, [](uint32_t) { return 1.0; });
        const Vec zeros = dense(VEC_FMT_FLOAT32, dims, [](uint32_t) { return -0.0; });
        const std::vector<const uint8_t*> cands = {zeros.data()};
        for (uint16_t m : {VEC_METRIC_DOT, VEC_METRIC_INNER_PRODUCT}) {
            double want = 0, d = 1;
            int32_t want_i = -1, idx = -1;
            const uint8_t *nearest = nullptr, *want_v = nullptr;
            search_by_kernel(ones, cands, m, &want, &want_i, &want_v);
            ASSERT_EQ(
                vec_min_distance(&env_, ones.data(), cands.data(), 1, 0, m, &d, &nearest, &idx), 0);
            EXPECT_TRUE(same_bits(d, want)) << dims << " metric " << m << ": " << d;
        }
    }
    // A shape other than the query's at the start, inside and at the end of a run.
    const Vec q = draw(VEC_FMT_FLOAT32, 64, p_random, &rng, nullptr);
    Vec shorter = draw(VEC_FMT_FLOAT32, 63, p_random, &rng, nullptr);
    Vec wide = draw(VEC_FMT_FLOAT64, 64, p_random, &rng, nullptr);
    Vec sparse_byte = draw(VEC_FMT_FLOAT32, 64, p_random, &rng, nullptr);
    sparse_byte[3] = 1;
    const std::pair<const Vec*, int32_t> odd[] = {
        {&shorter, VEC_ERR_DIM_MISMATCH},
        {&wide, VEC_ERR_FORMAT_MISMATCH},
        {&sparse_byte, VEC_ERR_FORMAT_MISMATCH},
    };
    std::vector<Vec> rows;
    for (int i = 0; i < 80; i++) {
        rows.push_back(draw(VEC_FMT_FLOAT32, 64, p_random, &rng, nullptr));
    }
    for (auto [bad, code] : odd) {
        for (size_t at : {1u, 9u, 50u, 79u}) {
            SCOPED_TRACE("odd candidate at " + std::to_string(at));
            std::vector<const uint8_t*> cands;
            for (const Vec& r : rows) {
                cands.push_back(r.data());
            }
            cands[at] = bad->data();
            double d = -1;
            int32_t idx = -1;
            const uint8_t* nearest = q.data();
            EXPECT_EQ(vec_min_distance(&env_, q.data(), cands.data(), 80, 0,
                                       VEC_METRIC_EUCLIDEAN_SQ, &d, &nearest, &idx),
                      code);
            EXPECT_EQ(d, -1);
            EXPECT_EQ(idx, -1);
            EXPECT_EQ(nearest, q.data());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Path, KernelPaths, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == 0 ? std::string("Processor") : std::string("Plain");
                         });

// A distance does not depend on the machine that computed it.
TEST(KernelPathsAgree, SameBitsOnBothPaths)
{
    const auto table = inputs();
    std::vector<double> first;
    for (int path : {0, 1}) {
        const int saved = vec_kern::select(path);
        std::vector<double> got;
        std::mt19937 rng(182);
        for (const Input& in : table) {
            // The sparse inner product of the same elements, half of them kept.
            const Vec sa = sparse_of(in.a, 0.5, &rng), sb = sparse_of(in.b, 0.5, &rng);
            got.push_back(spvec_inner_product(sa.data(), sb.data()));
            const uint8_t fmt = in.a[2];
            for (uint16_t m = 0; m <= VEC_METRIC_INNER_PRODUCT; m++) {
                if (vec_distance_funs[m * 4 + fmt - 1] != nullptr) {
                    got.push_back(vec_distance_funs[m * 4 + fmt - 1](in.a.data(), in.b.data()));
                }
            }
            for (const Named& k : k_lookup_only) {
                got.push_back(k.fn(in.a.data(), in.b.data()));
            }
            got.push_back(vec_l2_squared(in.a.data(), in.b.data()));
        }
        vec_kern::select(saved);
        if (first.empty()) {
            first = got;
            continue;
        }
        ASSERT_EQ(got.size(), first.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_TRUE(same_bits(got[i], first[i])) << i << ": " << got[i] << " " << first[i];
        }
    }
}

}  // namespace
}  // namespace vec_test
