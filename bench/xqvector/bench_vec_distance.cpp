// Distance kernels and the nearest-vector search, side by side with FAISS and
// Eigen and with each other: ns per distance (time per iteration) and queries per
// second. Eigen is compiled here with AVX2, the instruction set the project's
// kernels run with. Each routine checks once, before its timed loop, that it gives
// its accumulation rule's result computed here in double, within a tolerance
// relative to that result (exactly for int8, the popcount and the sparse float
// sum), and that its anchor computes the same within the float sum's error bound
// (n x 2^-23 of the terms' magnitudes). The cosine kernel takes unit vectors. The
// nearest of 100,000 is measured against FAISS's flat index, whose packaged build
// computes each distance one float at a time, and against a loop of Eigen's AVX2
// distances over the same rows that finds FAISS's nearest. The rows are held as a
// user holds them: the floats in one array for the anchors, the stored vectors
// packed in one buffer for the search. Each side also runs over 512 rows that stay
// in cache (its own work per row), and reading its rows' floats once gives its
// memory floor: the table printed last says which of the two bounds it. The sparse pair shares
// every other index of one list, so that each block of either list the
// intersection compares holds common indexes. The ratios at the end come from the
// medians of the repetitions.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <eigen3/Eigen/Dense>
#include <eigen3/Eigen/SparseCore>
#include <faiss/IndexFlat.h>
#include <faiss/utils/distances.h>
#include <faiss/utils/hamming.h>
#include <immintrin.h>
#include <omp.h>

#include <math.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../support/bench_aims.h"
#include "xq/err.h"
#include "xq/vec.h"

namespace {

std::vector<uint8_t>
dense(uint16_t dims, uint8_t fmt, const std::vector<float>& vals)
{
    std::vector<uint8_t> v = {static_cast<uint8_t>(dims & 0xFF), static_cast<uint8_t>(dims >> 8),
                              fmt, 0};
    v.reserve(4 + vals.size() * (fmt == VEC_FMT_FLOAT32 ? 4 : 1));
    for (float f : vals) {
        if (fmt == VEC_FMT_FLOAT32) {
            const auto* p = reinterpret_cast<const uint8_t*>(&f);
            v.insert(v.end(), p, p + 4);
        } else {
            v.push_back(static_cast<uint8_t>(static_cast<int8_t>(f)));
        }
    }
    return v;
}

std::vector<float>
randoms(size_t n, uint32_t seed, float lo, float hi)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    std::vector<float> out(n);
    for (float& f : out) {
        f = u(rng);
    }
    return out;
}

const size_t k_dims = 768;

/* Whether got is want within rel of want (rel 0: exactly). */
bool
within(double got, double want, double rel)
{
    return rel == 0 ? got == want : fabs(got - want) <= rel * fabs(want);
}

/* Whether an anchor's float sum agrees with the rule's result: within the float
 * sum's error bound, n x 2^-23 of the sum of the terms' magnitudes mag. */
bool
anchor_agrees(double anchor, double want, double mag, size_t n)
{
    return fabs(anchor - want) <= (double)n * 0x1p-23 * mag + 1e-12;
}

/* Rounding of the sums, relative to the result: the kernels' float32 sums in
 * double stay within n x 2^-52 of their terms' magnitudes, some 1e-12 of these
 * results; the unit-vector cosine sums in single precision, within
 * n x 2^-23 x sum |a_i b_i| <= 1e-4 of a result near 1. So a result 0.1 % off
 * is refused. */
const double k_rel_double_sum = 1e-9;
const double k_rel_single_sum = 1e-4;

/* The rule's result of the metric over the element values, in double: float32
 * terms in single precision (summed in single precision for the unit-vector
 * cosine, which the lookup hands out for float32), int8 exactly; *rel its
 * tolerance and *mag the magnitudes of its terms. */
double
rule_of(uint16_t metric, uint8_t fmt, const std::vector<float>& a, const std::vector<float>& b,
        double* rel, double* mag)
{
    *mag = 0;
    if (fmt == VEC_FMT_INT8) {
        int64_t sum = 0;
        for (size_t i = 0; i < a.size(); i++) {
            const int64_t x = (int8_t)a[i], y = (int8_t)b[i];
            sum += metric == VEC_METRIC_INNER_PRODUCT ? x * y : (x - y) * (x - y);
        }
        *rel = 0;
        return (double)sum;
    }
    double sum = 0;
    float single = 0;
    for (size_t i = 0; i < a.size(); i++) {
        const float d = a[i] - b[i];
        const float t = metric == VEC_METRIC_EUCLIDEAN_SQ
                            ? d * d
                            : (metric == VEC_METRIC_MANHATTAN ? fabsf(d) : a[i] * b[i]);
        sum += t;
        single += t;
        *mag += fabs((double)t);
    }
    if (metric == VEC_METRIC_COSINE) {
        *rel = k_rel_single_sum;
        return 1.0 - std::clamp((double)single, -1.0, 1.0);
    }
    *rel = k_rel_double_sum;
    return sum;
}

/* The anchor's result of the metric: FAISS for the squared distance and the inner
 * product, Eigen for the Manhattan and unit-cosine distances. */
double
anchor_of(uint16_t metric, const std::vector<float>& a, const std::vector<float>& b)
{
    const Eigen::Map<const Eigen::VectorXf> ea(a.data(), (Eigen::Index)a.size()),
        eb(b.data(), (Eigen::Index)b.size());
    switch (metric) {
    case VEC_METRIC_EUCLIDEAN_SQ:
        return faiss::fvec_L2sqr(a.data(), b.data(), a.size());
    case VEC_METRIC_INNER_PRODUCT:
        return faiss::fvec_inner_product(a.data(), b.data(), a.size());
    case VEC_METRIC_MANHATTAN:
        return (ea - eb).cwiseAbs().sum();
    default:
        return 1.0 - std::clamp((double)ea.dot(eb), -1.0, 1.0);
    }
}

std::vector<float>
unit(std::vector<float> v)
{
    double s = 0;
    for (float f : v) {
        s += (double)f * f;
    }
    for (float& f : v) {
        f = (float)(f / sqrt(s));
    }
    return v;
}

void
kernel_bench(benchmark::State& state, uint16_t metric, uint8_t fmt)
{
    auto va = randoms(k_dims, 1, -100, 100), vb = randoms(k_dims, 2, -100, 100);
    if (metric == VEC_METRIC_COSINE) {
        // The kernel takes its vectors as unit vectors: on others it clamps.
        va = unit(va);
        vb = unit(vb);
    }
    if (fmt == VEC_FMT_INT8) {
        for (size_t i = 0; i < k_dims; i++) {
            va[i] = (float)(int8_t)va[i];
            vb[i] = (float)(int8_t)vb[i];
        }
    }
    const auto a = dense(k_dims, fmt, va);
    const auto b = dense(k_dims, fmt, vb);
    vec_distance_fn fn = nullptr;
    xqenv env;
    xqenv_init(&env);
    vec_get_distance_fun(&env, metric, fmt, &fn);
    double rel = 0, mag = 0;
    const double want = rule_of(metric, fmt, va, vb, &rel, &mag);
    if (fn == nullptr || !within(fn(a.data(), b.data()), want, rel)) {
        state.SkipWithError("result differs from the accumulation rule's");
        return;
    }
    if (fmt == VEC_FMT_FLOAT32 && !anchor_agrees(anchor_of(metric, va, vb), want, mag, k_dims)) {
        state.SkipWithError("the anchor computes something else");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(a.data(), b.data()));
    }
    state.SetItemsProcessed(state.iterations());
}

void
BM_vec_l2sqr_f32(benchmark::State& s)
{
    kernel_bench(s, VEC_METRIC_EUCLIDEAN_SQ, 1);
}
void
BM_vec_ip_f32(benchmark::State& s)
{
    kernel_bench(s, VEC_METRIC_INNER_PRODUCT, 1);
}
void
BM_vec_cosine_norm_f32(benchmark::State& s)
{
    kernel_bench(s, VEC_METRIC_COSINE, 1);
}
void
BM_vec_manhattan_f32(benchmark::State& s)
{
    kernel_bench(s, VEC_METRIC_MANHATTAN, 1);
}
void
BM_vec_ip_int8(benchmark::State& s)
{
    kernel_bench(s, VEC_METRIC_INNER_PRODUCT, 3);
}
void
BM_vec_l2sqr_int8(benchmark::State& s)
{
    kernel_bench(s, VEC_METRIC_EUCLIDEAN_SQ, 3);
}
BENCHMARK(BM_vec_l2sqr_f32);
BENCHMARK(BM_vec_ip_f32);
BENCHMARK(BM_vec_cosine_norm_f32);
BENCHMARK(BM_vec_manhattan_f32);
BENCHMARK(BM_vec_ip_int8);
BENCHMARK(BM_vec_l2sqr_int8);

void
BM_vec_hamming_1024bit(benchmark::State& state)
{
    std::vector<uint8_t> a = {0, 4, 4, 0}, b = {0, 4, 4, 0};
    const auto ra = randoms(128, 3, 0, 255), rb = randoms(128, 4, 0, 255);
    for (size_t i = 0; i < 128; i++) {
        a.push_back(static_cast<uint8_t>(ra[i]));
        b.push_back(static_cast<uint8_t>(rb[i]));
    }
    const faiss::HammingComputerDefault hc(a.data() + 4, 128);
    if (vec_distance_hamming_binary(a.data(), b.data()) != (double)hc.hamming(b.data() + 4)) {
        state.SkipWithError("distance differs from FAISS's");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(vec_distance_hamming_binary(a.data(), b.data()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_vec_hamming_1024bit);

/* FAISS's computer for codes of any byte count; faiss::hammings would read a 128-byte
 * code as 128 words in this FAISS (1.7.3), past the end of the vector. */
void
BM_faiss_hamming_1024bit(benchmark::State& state)
{
    const auto ra = randoms(128, 3, 0, 255), rb = randoms(128, 4, 0, 255);
    std::vector<uint8_t> a(ra.begin(), ra.end()), b(rb.begin(), rb.end());
    const faiss::HammingComputerDefault hc(a.data(), 128);
    for (auto _ : state) {
        benchmark::DoNotOptimize(hc.hamming(b.data()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_faiss_hamming_1024bit);

void
BM_eigen_f32(benchmark::State& state)
{
    const auto ra = randoms(k_dims, 1, -100, 100), rb = randoms(k_dims, 2, -100, 100);
    const Eigen::Map<const Eigen::VectorXf> a(ra.data(), k_dims), b(rb.data(), k_dims);
    const int which = static_cast<int>(state.range(0));
    for (auto _ : state) {
        float r =
            which == 0 ? (a - b).squaredNorm() : (which == 1 ? a.dot(b) : (a - b).cwiseAbs().sum());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(which == 0 ? "l2sqr" : (which == 1 ? "ip" : "manhattan"));
}
BENCHMARK(BM_eigen_f32)->Arg(0)->Arg(1)->Arg(2);

const size_t k_cands = 100000;
// Rows that stay in each core's cache over repeated searches (512 rows, 264 KB of
// stored vectors, within the 512 KB second-level cache of this machine's cores):
// a search over them is bound by its own work, not by memory.
const size_t k_cached = 512;

/* n candidate rows of dims floats as a user holds them: the floats in one array
 * (the anchors' form), and the stored vectors packed one after another in one
 * buffer, each its 4-byte head and its floats, with the pointers the search takes;
 * the query in both forms. */
struct Rows {
    size_t dims = 0, n = 0, row = 0;  // row: bytes of one stored vector
    std::vector<float> all;
    std::vector<uint8_t> store;
    std::vector<const uint8_t*> cands;
    std::vector<float> qv;
    std::vector<uint8_t> q;
};

const Rows&
rows_of(size_t dims, size_t n)
{
    static std::map<std::pair<size_t, size_t>, Rows> made;
    Rows& r = made[{dims, n}];
    if (r.n == 0) {
        r.dims = dims;
        r.n = n;
        r.row = 4 + 4 * dims;
        r.all = randoms(dims * n, 5, -1, 1);
        r.store.reserve(r.row * n);
        for (size_t i = 0; i < n; i++) {
            const auto v =
                dense(static_cast<uint16_t>(dims), 1,
                      std::vector<float>(r.all.begin() + i * dims, r.all.begin() + (i + 1) * dims));
            r.store.insert(r.store.end(), v.begin(), v.end());
        }
        for (size_t i = 0; i < n; i++) {
            r.cands.push_back(r.store.data() + i * r.row);
        }
        r.qv = randoms(dims, 6, -1, 1);
        r.q = dense(static_cast<uint16_t>(dims), 1, r.qv);
    }
    return r;
}

/* FAISS's nearest row of r to its query and its distance. */
faiss::Index::idx_t
faiss_nearest(const Rows& r, float* fd)
{
    faiss::IndexFlatL2 index(static_cast<faiss::Index::idx_t>(r.dims));
    index.add(static_cast<faiss::Index::idx_t>(r.n), r.all.data());
    faiss::Index::idx_t label = -1;
    index.search(1, r.qv.data(), 1, fd, &label);
    return label;
}

template <size_t N>
void
BM_vec_min_distance(benchmark::State& state)
{
    const Rows& r = rows_of(static_cast<size_t>(state.range(0)), N);
    const size_t dims = r.dims;
    xqenv env;
    xqenv_init(&env);
    {
        // The nearest candidate and its distance must be FAISS's.
        float fd = 0;
        const faiss::Index::idx_t label = faiss_nearest(r, &fd);
        double d = 0;
        int32_t idx = -1;
        if (vec_min_distance(&env, r.q.data(), r.cands.data(), N, 0, VEC_METRIC_EUCLIDEAN, &d,
                             nullptr, &idx) != 0 ||
            idx != label) {
            state.SkipWithError("nearest vector differs from FAISS's");
            return;
        }
        // Its distance is the rule's: single-precision squares summed in double.
        double want = 0, mag = 0;
        for (size_t i = 0; i < dims; i++) {
            const float t = r.qv[i] - r.all[(size_t)label * dims + i];
            want += (double)(t * t);
            mag += (double)(t * t);
        }
        if (!within(d, sqrt(want), k_rel_double_sum) || !anchor_agrees(fd, want, mag, dims)) {
            state.SkipWithError("nearest distance differs from the accumulation rule's");
            return;
        }
    }
    for (auto _ : state) {
        double d = 0;
        int32_t idx = 0;
        vec_min_distance(&env, r.q.data(), r.cands.data(), N, 0, VEC_METRIC_EUCLIDEAN, &d, nullptr,
                         &idx);
        benchmark::DoNotOptimize(idx);
    }
    state.SetItemsProcessed(state.iterations());  // queries per second
}
BENCHMARK(BM_vec_min_distance<k_cands>)
    ->Name("BM_vec_min_distance_100k")
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vec_min_distance<k_cached>)
    ->Name("BM_vec_min_distance_cached")
    ->Arg(128)
    ->Unit(benchmark::kMicrosecond);

template <size_t N>
void
BM_faiss_flat_l2(benchmark::State& state)
{
    omp_set_num_threads(1);
    const Rows& r = rows_of(static_cast<size_t>(state.range(0)), N);
    faiss::IndexFlatL2 index(static_cast<faiss::Index::idx_t>(r.dims));
    index.add(static_cast<faiss::Index::idx_t>(N), r.all.data());
    for (auto _ : state) {
        float d = 0;
        faiss::Index::idx_t label = 0;
        index.search(1, r.qv.data(), 1, &d, &label);
        benchmark::DoNotOptimize(label);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_faiss_flat_l2<k_cands>)
    ->Name("BM_faiss_flat_l2_100k")
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_faiss_flat_l2<k_cached>)
    ->Name("BM_faiss_flat_l2_cached")
    ->Arg(128)
    ->Unit(benchmark::kMicrosecond);

/* The nearest of n rows of dims floats to q by Eigen's squared distance of each
 * row, 8 floats at a time with AVX2: the search FAISS's scalar loop stands for,
 * vectorised; *best its distance. */
int64_t
eigen_nearest(const float* rows, const float* q, size_t dims, size_t n, float* best)
{
    const Eigen::Map<const Eigen::VectorXf> qv(q, (Eigen::Index)dims);
    int64_t at = -1;
    float b = INFINITY;
    for (size_t i = 0; i < n; i++) {
        const float d =
            (Eigen::Map<const Eigen::VectorXf>(rows + i * dims, (Eigen::Index)dims) - qv)
                .squaredNorm();
        if (d < b) {
            b = d;
            at = (int64_t)i;
        }
    }
    *best = b;
    return at;
}

bool
have_avx2(benchmark::State& state)
{
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2 on this processor: the anchor is built for it");
        return false;
    }
    return true;
}

template <size_t N>
void
BM_eigen_flat_l2(benchmark::State& state)
{
    if (!have_avx2(state)) {
        return;
    }
    const Rows& r = rows_of(static_cast<size_t>(state.range(0)), N);
    const size_t dims = r.dims;
    {
        // The same nearest row as FAISS, at its distance within the float sums' bound.
        float fd = 0;
        const faiss::Index::idx_t label = faiss_nearest(r, &fd);
        float ed = 0;
        const int64_t at = eigen_nearest(r.all.data(), r.qv.data(), dims, N, &ed);
        double mag = 0;
        for (size_t i = 0; label >= 0 && i < dims; i++) {
            const float t = r.qv[i] - r.all[(size_t)label * dims + i];
            mag += (double)(t * t);
        }
        if (at != label || !anchor_agrees(ed, fd, mag, 2 * dims)) {
            state.SkipWithError("the vectorised anchor's nearest differs from FAISS's");
            return;
        }
    }
    for (auto _ : state) {
        float d = 0;
        benchmark::DoNotOptimize(eigen_nearest(r.all.data(), r.qv.data(), dims, N, &d));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_eigen_flat_l2<k_cands>)
    ->Name("BM_eigen_flat_l2_100k")
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eigen_flat_l2<k_cached>)
    ->Name("BM_eigen_flat_l2_cached")
    ->Arg(128)
    ->Unit(benchmark::kMicrosecond);

/* The sum of n floats at p, 8 at a time in four registers: a read of memory whose
 * arithmetic hides behind the loads. */
float
read_floats(const float* p, size_t n)
{
    __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        s0 = _mm256_add_ps(s0, _mm256_loadu_ps(p + i));
        s1 = _mm256_add_ps(s1, _mm256_loadu_ps(p + i + 8));
        s2 = _mm256_add_ps(s2, _mm256_loadu_ps(p + i + 16));
        s3 = _mm256_add_ps(s3, _mm256_loadu_ps(p + i + 24));
    }
    float l[8];
    _mm256_storeu_ps(l, _mm256_add_ps(_mm256_add_ps(s0, s1), _mm256_add_ps(s2, s3)));
    float s = ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
    for (; i < n; i++) {
        s += p[i];
    }
    return s;
}

/* The memory floor of the anchors: reading the floats of the 100,000 rows once,
 * in the one array they search. */
void
BM_read_floats_100k(benchmark::State& state)
{
    if (!have_avx2(state)) {
        return;
    }
    const Rows& r = rows_of(static_cast<size_t>(state.range(0)), k_cands);
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_floats(r.all.data(), r.all.size()));
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(r.all.size() * sizeof(float)));
}
BENCHMARK(BM_read_floats_100k)->Arg(128)->Unit(benchmark::kMillisecond);

/* The memory floor of the search: reading the floats of the stored rows once,
 * row by row through the pointers the search takes. */
void
BM_read_rows_100k(benchmark::State& state)
{
    if (!have_avx2(state)) {
        return;
    }
    const Rows& r = rows_of(static_cast<size_t>(state.range(0)), k_cands);
    for (auto _ : state) {
        float s = 0;
        for (const uint8_t* c : r.cands) {
            s += read_floats(reinterpret_cast<const float*>(c + 4), r.dims);
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(r.row * r.n));
}
BENCHMARK(BM_read_rows_100k)->Arg(128)->Unit(benchmark::kMillisecond);

const uint16_t k_sp_dims = 30000, k_sp_n = 300;
const uint32_t k_sp_block = 8;  // indexes the intersection compares at once

// n distinct indexes below k_sp_dims, none of them in avoid, in rng's order.
std::vector<uint16_t>
fresh_indexes(std::mt19937& rng, size_t n, const std::vector<uint16_t>& avoid)
{
    std::vector<uint16_t> idx;
    while (idx.size() < n) {
        const uint16_t x = static_cast<uint16_t>(rng() % k_sp_dims);
        if (std::find(idx.begin(), idx.end(), x) == idx.end() &&
            std::find(avoid.begin(), avoid.end(), x) == avoid.end()) {
            idx.push_back(x);
        }
    }
    return idx;
}

// The pair's index lists, sorted: 300 each of 30,000 dimensions (1 % density),
// the second holding every other index of the first, so that every block of
// either list the intersection takes holds common indexes (and a fault in any
// one block changes the product).
void
sparse_pair_indexes(std::vector<uint16_t>* ia, std::vector<uint16_t>* ib)
{
    std::mt19937 rng(7);
    *ia = fresh_indexes(rng, k_sp_n, {});
    std::sort(ia->begin(), ia->end());
    *ib = fresh_indexes(rng, k_sp_n / 2, *ia);
    for (size_t i = 0; i < ia->size(); i += 2) {
        ib->push_back((*ia)[i]);
    }
    std::sort(ib->begin(), ib->end());
}

// Whether every block of k_sp_block positions of list (the last one shorter)
// holds an index of other.
bool
every_block_shares(const std::vector<uint16_t>& list, const std::vector<uint16_t>& other)
{
    for (size_t at = 0; at < list.size(); at += k_sp_block) {
        bool shared = false;
        for (size_t k = at; k < std::min(list.size(), at + k_sp_block) && !shared; k++) {
            shared = std::binary_search(other.begin(), other.end(), list[k]);
        }
        if (!shared) {
            return false;
        }
    }
    return true;
}

// A float32 sparse vector of the indexes with values from seed.
std::vector<uint8_t>
sparse_f32(const std::vector<uint16_t>& idx, uint32_t seed, Eigen::SparseVector<float>* eig)
{
    const uint16_t dims = k_sp_dims, n = static_cast<uint16_t>(idx.size());
    std::mt19937 rng(seed);
    std::vector<uint8_t> v = {
        static_cast<uint8_t>(dims & 0xFF), static_cast<uint8_t>(dims >> 8), 1, 1,
        static_cast<uint8_t>(n & 0xFF),    static_cast<uint8_t>(n >> 8)};
    for (uint16_t x : idx) {
        v.push_back(static_cast<uint8_t>(x & 0xFF));
        v.push_back(static_cast<uint8_t>(x >> 8));
    }
    eig->resize(dims);
    for (uint16_t x : idx) {
        // 1 to 9.99: every product counts in the float sum, none is zero.
        const float f = static_cast<float>(rng() % 900 + 100) / 100.0f;
        const auto* p = reinterpret_cast<const uint8_t*>(&f);
        v.insert(v.end(), p, p + 4);
        eig->insert(x) = f;
    }
    return v;
}

void
BM_spvec_dot_30k(benchmark::State& state)
{
    Eigen::SparseVector<float> ea, eb;
    std::vector<uint16_t> ia, ib;
    sparse_pair_indexes(&ia, &ib);
    if (!every_block_shares(ia, ib) || !every_block_shares(ib, ia)) {
        state.SkipWithError("the pair leaves a block of the intersection without a common index");
        return;
    }
    const auto a = sparse_f32(ia, 7, &ea), b = sparse_f32(ib, 8, &eb);
    // The rule: the products of the common indexes summed in single precision in
    // index order, so exactly this float sum.
    float want = 0;
    double mag = 0;
    for (Eigen::SparseVector<float>::InnerIterator it(ea); it; ++it) {
        const float p = it.value() * eb.coeff(it.index());
        want += p;
        mag += fabs((double)p);
    }
    if (spvec_inner_product(a.data(), b.data()) != (double)want) {
        state.SkipWithError("product differs from the accumulation rule's");
        return;
    }
    if (!anchor_agrees(ea.dot(eb), want, mag, 300)) {
        state.SkipWithError("the anchor computes something else");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(spvec_inner_product(a.data(), b.data()));
    }
    state.SetItemsProcessed(state.iterations());
}
void
BM_eigen_sparse_dot_30k(benchmark::State& state)
{
    Eigen::SparseVector<float> ea, eb;
    std::vector<uint16_t> ia, ib;
    sparse_pair_indexes(&ia, &ib);
    sparse_f32(ia, 7, &ea);
    sparse_f32(ib, 8, &eb);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ea.dot(eb));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_spvec_dot_30k);
BENCHMARK(BM_eigen_sparse_dot_30k);

}  // namespace

namespace {

const char kSumNote[] = "(kernel sums in double, Eigen in float)";

/* The aims, from the medians: each kernel at the speed its accumulation rule
 * allows. The float32 L2 and inner product keep the ratio to Eigen they had
 * before the other kernels were vectorised (0.39 to 0.50 over runs on the
 * development machine, Release): their sums are bound by the conversion of
 * every single-precision term to double. */
std::vector<xq_bench::Aim>
Aims()
{
    return {
        {"BM_vec_l2sqr_f32", "BM_eigen_f32/0", 0.40,
         "no slower than before " + std::string(kSumNote)},
        {"BM_vec_ip_f32", "BM_eigen_f32/1", 0.40, "no slower than before " + std::string(kSumNote)},
        {"BM_vec_manhattan_f32", "BM_vec_l2sqr_f32", 1 / 1.2,
         "(within 1.2x of the L2 kernel's time)"},
        {"BM_vec_cosine_norm_f32", "BM_vec_ip_f32", 1 / 1.3,
         "(within 1.3x of the inner product's time; sums in single precision)"},
        {"BM_vec_ip_int8", "BM_vec_ip_f32", 1.0, "(no slower than the f32 form)"},
        {"BM_vec_l2sqr_int8", "BM_vec_l2sqr_f32", 1.0, "(no slower than the f32 form)"},
        {"BM_vec_hamming_1024bit", "BM_faiss_hamming_1024bit", 0.5},
        {"BM_vec_min_distance_100k/128", "BM_faiss_flat_l2_100k/128", 0.8,
         "(kernel sums in double, FAISS in float, one float at a time)"},
        // The same search against a vectorised loop over the same rows: the aim
        // keeps the ratio it had when this anchor came (0.43 to 0.48 over runs on
        // the development machine, Release), bound by the double sums.
        {"BM_vec_min_distance_100k/128", "BM_eigen_flat_l2_100k/128", 0.40,
         "no slower than before (kernel sums in double, Eigen in float with AVX2)"},
        {"BM_spvec_dot_30k", "BM_eigen_sparse_dot_30k", 0.8, "(both sum in float)"},
    };
}

/* Per row of the nearest of 100,000, for the search and both anchors: its time
 * with the rows in memory and with them in cache (its own work), the bytes it
 * reads and the time to read them (the floor), and which of the two bounds it. */
void
print_bounds(const xq_bench::AimReporter& rep)
{
    struct Side {
        const char* name;
        const char* memory;
        const char* cached;
        const char* floor;
        size_t bytes;
    };
    const Side sides[] = {
        {"search (sums in double)", "BM_vec_min_distance_100k/128",
         "BM_vec_min_distance_cached/128", "BM_read_rows_100k/128", 4 + 4 * 128},
        {"FAISS flat (float, scalar)", "BM_faiss_flat_l2_100k/128", "BM_faiss_flat_l2_cached/128",
         "BM_read_floats_100k/128", 4 * 128},
        {"Eigen loop (float, AVX2)", "BM_eigen_flat_l2_100k/128", "BM_eigen_flat_l2_cached/128",
         "BM_read_floats_100k/128", 4 * 128},
    };
    std::printf("\nper row of the nearest of 100,000 (128 dims), from the medians:\n");
    std::printf("%-28s %10s %10s %10s %10s  %s\n", "side", "in memory", "in cache", "bytes", "read",
                "bound by");
    for (const Side& s : sides) {
        // ms over 100,000 rows, us over the cached rows: ns per row.
        const double mem = rep.Time(s.memory) * 1e6 / (double)k_cands;
        const double own = rep.Time(s.cached) * 1e3 / (double)k_cached;
        const double floor = rep.Time(s.floor) * 1e6 / (double)k_cands;
        if (mem <= 0 || own <= 0 || floor <= 0) {
            continue;
        }
        std::printf("%-28s %7.1f ns %7.1f ns %10zu %7.1f ns  %s\n", s.name, mem, own, s.bytes,
                    floor,
                    own > floor ? "its own arithmetic (in cache above the read)"
                                : "memory (in cache below the read)");
    }
}

}  // namespace

int
main(int argc, char** argv)
{
    return xq_bench::RunWithAims(argc, argv, Aims(), print_bounds);
}
