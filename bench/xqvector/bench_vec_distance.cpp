// Distance kernels and the nearest-vector search, side by side with FAISS and
// Eigen: ns per distance (time per iteration) and queries per second. Eigen is
// compiled here with AVX2, the instruction set the project's kernels run with.
// Each routine checks once, before its timed loop, that it gives the anchor's
// result: float32 kernels form single-precision terms and sum them in double where
// FAISS and Eigen sum in float, so the results agree within the float sum's error
// bound (n x 2^-23 of the terms' magnitudes). The ratios at the end come from the
// medians of the repetitions.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <eigen3/Eigen/Dense>
#include <eigen3/Eigen/SparseCore>
#include <faiss/IndexFlat.h>
#include <faiss/utils/distances.h>
#include <faiss/utils/hamming.h>
#include <omp.h>

#include <math.h>

#include <algorithm>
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

/* Whether got agrees with want, a float sum of n terms whose magnitudes sum to mag. */
bool
agrees(double got, double want, double mag, size_t n)
{
    return fabs(got - want) <= (double)n * 0x1p-23 * mag + 1e-12;
}

/* The anchor's result of the metric over the element values, and the magnitudes of
 * its terms: FAISS for the squared distance and the inner product, Eigen for the
 * Manhattan and unit-cosine distances; int8 products summed exactly. */
double
anchor_of(uint16_t metric, uint8_t fmt, const std::vector<float>& a, const std::vector<float>& b,
          double* mag)
{
    *mag = 0;
    std::vector<float> ra = a, rb = b;
    if (fmt != VEC_FMT_FLOAT32) {
        for (size_t i = 0; i < a.size(); i++) {
            ra[i] = (float)(int8_t)a[i];
            rb[i] = (float)(int8_t)b[i];
        }
    }
    for (size_t i = 0; i < ra.size(); i++) {
        const double d = (double)ra[i] - rb[i];
        *mag += metric == VEC_METRIC_EUCLIDEAN_SQ
                    ? d * d
                    : (metric == VEC_METRIC_MANHATTAN ? fabs(d) : fabs((double)ra[i] * rb[i]));
    }
    const Eigen::Map<const Eigen::VectorXf> ea(ra.data(), (Eigen::Index)ra.size()),
        eb(rb.data(), (Eigen::Index)rb.size());
    switch (metric) {
    case VEC_METRIC_EUCLIDEAN_SQ:
        return faiss::fvec_L2sqr(ra.data(), rb.data(), ra.size());
    case VEC_METRIC_INNER_PRODUCT:
        if (fmt != VEC_FMT_FLOAT32) {
            int64_t sum = 0;
            for (size_t i = 0; i < ra.size(); i++) {
                sum += (int64_t)ra[i] * (int64_t)rb[i];
            }
            *mag = 0;
            return (double)sum;
        }
        return faiss::fvec_inner_product(ra.data(), rb.data(), ra.size());
    case VEC_METRIC_MANHATTAN:
        return (ea - eb).cwiseAbs().sum();
    default:
        return 1.0 - std::clamp((double)ea.dot(eb), -1.0, 1.0);
    }
}

void
kernel_bench(benchmark::State& state, uint16_t metric, uint8_t fmt)
{
    const auto va = randoms(k_dims, 1, -100, 100), vb = randoms(k_dims, 2, -100, 100);
    const auto a = dense(k_dims, fmt, va);
    const auto b = dense(k_dims, fmt, vb);
    vec_distance_fn fn = nullptr;
    xqenv env;
    xqenv_init(&env);
    vec_get_distance_fun(&env, metric, fmt, &fn);
    double mag = 0;
    const double want = anchor_of(metric, fmt, va, vb, &mag);
    if (fn == nullptr || !agrees(fn(a.data(), b.data()), want, mag, k_dims)) {
        state.SkipWithError("result differs from the anchor's");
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
BENCHMARK(BM_vec_l2sqr_f32);
BENCHMARK(BM_vec_ip_f32);
BENCHMARK(BM_vec_cosine_norm_f32);
BENCHMARK(BM_vec_manhattan_f32);
BENCHMARK(BM_vec_ip_int8);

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

void
BM_faiss_l2sqr_f32(benchmark::State& state)
{
    const auto a = randoms(k_dims, 1, -100, 100), b = randoms(k_dims, 2, -100, 100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(faiss::fvec_L2sqr(a.data(), b.data(), k_dims));
    }
    state.SetItemsProcessed(state.iterations());
}
void
BM_faiss_ip_f32(benchmark::State& state)
{
    const auto a = randoms(k_dims, 1, -100, 100), b = randoms(k_dims, 2, -100, 100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(faiss::fvec_inner_product(a.data(), b.data(), k_dims));
    }
    state.SetItemsProcessed(state.iterations());
}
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
BENCHMARK(BM_faiss_l2sqr_f32);
BENCHMARK(BM_faiss_ip_f32);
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

void
BM_vec_min_distance_100k(benchmark::State& state)
{
    const size_t dims = static_cast<size_t>(state.range(0));
    std::vector<std::vector<uint8_t>> store;
    store.reserve(k_cands);
    const auto all = randoms(dims * k_cands, 5, -1, 1);
    for (size_t i = 0; i < k_cands; i++) {
        store.push_back(
            dense(static_cast<uint16_t>(dims), 1,
                  std::vector<float>(all.begin() + i * dims, all.begin() + (i + 1) * dims)));
    }
    std::vector<const uint8_t*> cands;
    for (const auto& c : store) {
        cands.push_back(c.data());
    }
    const auto qv = randoms(dims, 6, -1, 1);
    const auto q = dense(static_cast<uint16_t>(dims), 1, qv);
    xqenv env;
    xqenv_init(&env);
    {
        // The nearest candidate and its distance must be FAISS's.
        faiss::IndexFlatL2 index(static_cast<faiss::Index::idx_t>(dims));
        index.add(static_cast<faiss::Index::idx_t>(k_cands), all.data());
        float fd = 0;
        faiss::Index::idx_t label = -1;
        index.search(1, qv.data(), 1, &fd, &label);
        double d = 0;
        int32_t idx = -1;
        if (vec_min_distance(&env, q.data(), cands.data(), k_cands, 0, VEC_METRIC_EUCLIDEAN, &d,
                             nullptr, &idx) != 0 ||
            idx != label || !agrees(d * d, fd, 4.0 * (double)dims, dims)) {
            state.SkipWithError("nearest vector differs from FAISS's");
            return;
        }
    }
    for (auto _ : state) {
        double d = 0;
        int32_t idx = 0;
        vec_min_distance(&env, q.data(), cands.data(), k_cands, 0, VEC_METRIC_EUCLIDEAN, &d,
                         nullptr, &idx);
        benchmark::DoNotOptimize(idx);
    }
    state.SetItemsProcessed(state.iterations());  // queries per second
}
BENCHMARK(BM_vec_min_distance_100k)->Arg(128)->Unit(benchmark::kMillisecond);

void
BM_faiss_flat_l2_100k(benchmark::State& state)
{
    omp_set_num_threads(1);
    const size_t dims = static_cast<size_t>(state.range(0));
    faiss::IndexFlatL2 index(static_cast<faiss::Index::idx_t>(dims));
    const auto all = randoms(dims * k_cands, 5, -1, 1);
    index.add(static_cast<faiss::Index::idx_t>(k_cands), all.data());
    const auto q = randoms(dims, 6, -1, 1);
    for (auto _ : state) {
        float d = 0;
        faiss::Index::idx_t label = 0;
        index.search(1, q.data(), 1, &d, &label);
        benchmark::DoNotOptimize(label);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_faiss_flat_l2_100k)->Arg(128)->Unit(benchmark::kMillisecond);

// 30,000 dimensions at 1 % density.
std::vector<uint8_t>
sparse_f32(uint32_t seed, Eigen::SparseVector<float>* eig)
{
    const uint16_t dims = 30000, n = 300;
    std::mt19937 rng(seed);
    std::vector<uint16_t> idx;
    while (idx.size() < n) {
        const uint16_t x = static_cast<uint16_t>(rng() % dims);
        if (std::find(idx.begin(), idx.end(), x) == idx.end()) {
            idx.push_back(x);
        }
    }
    std::sort(idx.begin(), idx.end());
    std::vector<uint8_t> v = {
        static_cast<uint8_t>(dims & 0xFF), static_cast<uint8_t>(dims >> 8), 1, 1,
        static_cast<uint8_t>(n & 0xFF),    static_cast<uint8_t>(n >> 8)};
    for (uint16_t x : idx) {
        v.push_back(static_cast<uint8_t>(x & 0xFF));
        v.push_back(static_cast<uint8_t>(x >> 8));
    }
    eig->resize(dims);
    for (uint16_t x : idx) {
        const float f = static_cast<float>(rng() % 1000) / 100.0f;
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
    const auto a = sparse_f32(7, &ea), b = sparse_f32(8, &eb);
    double mag = 0;
    for (Eigen::SparseVector<float>::InnerIterator it(ea); it; ++it) {
        mag += fabs((double)it.value() * eb.coeff(it.index()));
    }
    if (!agrees(spvec_inner_product(a.data(), b.data()), ea.dot(eb), mag, 300)) {
        state.SkipWithError("product differs from Eigen's");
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
    sparse_f32(7, &ea);
    sparse_f32(8, &eb);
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
const char kFaissSumNote[] = "(kernel sums in double, FAISS in float)";

/* The kernels' speed over their anchors', from the medians; no aim is set (0). */
std::vector<xq_bench::Aim>
Aims()
{
    return {
        {"BM_vec_l2sqr_f32", "BM_faiss_l2sqr_f32", 0, kFaissSumNote},
        {"BM_vec_ip_f32", "BM_faiss_ip_f32", 0, kFaissSumNote},
        {"BM_vec_l2sqr_f32", "BM_eigen_f32/0", 0, kSumNote},
        {"BM_vec_ip_f32", "BM_eigen_f32/1", 0, kSumNote},
        {"BM_vec_manhattan_f32", "BM_eigen_f32/2", 0, kSumNote},
        {"BM_vec_hamming_1024bit", "BM_faiss_hamming_1024bit", 0},
        {"BM_vec_min_distance_100k/128", "BM_faiss_flat_l2_100k/128", 0, kFaissSumNote},
        {"BM_spvec_dot_30k", "BM_eigen_sparse_dot_30k", 0, kSumNote},
    };
}

}  // namespace

XQ_BENCH_AIMS_MAIN(Aims())
