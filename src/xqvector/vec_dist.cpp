// Dense distances: the table kernels handed out once and called many times, the
// direct computation with its own accumulation rules, and the nearest-vector
// search.
#include <float.h>
#include <math.h>
#include <stdint.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "vec_acc.h"
#include "vec_int.h"
#include "xq/vec.h"

using namespace vec_acc;

namespace {

const double k_pi = 3.141592653589793;

double
clamp1(double c)
{
    // NaN passes through: a zero vector's cosine stays undefined.
    if (c > 1.0) {
        return 1.0;
    }
    if (c < -1.0) {
        return -1.0;
    }
    return c;
}

uint32_t
popcnt(uint8_t b)
{
    return global_vec_var.popcount[b];
}

// ---- table kernel bodies, by format

// float32 sums: each product (or squared difference) rounded to single precision,
// then added in double into sixteen independent partial sums (every sixteenth
// element),
// combined in a fixed order. Only the order of the double additions differs from an
// element-order sum: the result moves by at most n x 2^-53 of the sum of the terms'
// magnitudes.
enum class F32Sum { product, square_diff };

template <F32Sum K>
inline double
f32_tail(const uint8_t* x, const uint8_t* y, uint32_t i)
{
    if constexpr (K == F32Sum::product) {
        return static_cast<double>(vec_acc::f32(x, i) * vec_acc::f32(y, i));
    } else {
        const float d = vec_acc::f32(x, i) - vec_acc::f32(y, i);
        return static_cast<double>(d * d);
    }
}

#if defined(__x86_64__)
template <F32Sum K>
__attribute__((target("avx2"))) inline __m256d
avx_terms(const uint8_t* px, const uint8_t* py)
{
    __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(px));
    __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(py));
    __m128 p;
    if constexpr (K == F32Sum::product) {
        p = _mm_mul_ps(a, b);
    } else {
        __m128 d = _mm_sub_ps(a, b);
        p = _mm_mul_ps(d, d);
    }
    return _mm256_cvtps_pd(p);
}

// The same sums with four-double registers: the products of each group of four
// elements converted in one step. No fused multiply-add: the products stay
// rounded to single precision.
template <F32Sum K>
__attribute__((target("avx2"))) double
f32_sum_avx2(const uint8_t* x, const uint8_t* y, uint32_t n, uint32_t* done)
{
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint8_t* px = x + 4 * i;
        const uint8_t* py = y + 4 * i;
        s0 = _mm256_add_pd(s0, avx_terms<K>(px, py));
        s1 = _mm256_add_pd(s1, avx_terms<K>(px + 16, py + 16));
        s2 = _mm256_add_pd(s2, avx_terms<K>(px + 32, py + 32));
        s3 = _mm256_add_pd(s3, avx_terms<K>(px + 48, py + 48));
    }
    __m256d t = _mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3));
    double lanes[4];
    _mm256_storeu_pd(lanes, t);
    *done = i;
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

bool
have_avx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

template <F32Sum K>
double
f32_sum(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    uint32_t i = 0;
    double s = 0;
#if defined(__x86_64__)
    if (have_avx2()) {
        s = f32_sum_avx2<K>(x, y, n, &i);
        for (; i < n; i++) {
            s += f32_tail<K>(x, y, i);
        }
        return s;
    }
    auto terms = [](const uint8_t* px, const uint8_t* py) {
        __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(px));
        __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(py));
        if constexpr (K == F32Sum::product) {
            return _mm_mul_ps(a, b);
        } else {
            __m128 d = _mm_sub_ps(a, b);
            return _mm_mul_ps(d, d);
        }
    };
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    for (; i + 16 <= n; i += 16) {
        const uint8_t* px = x + 4 * i;
        const uint8_t* py = y + 4 * i;
        __m128 p0 = terms(px, py), p1 = terms(px + 16, py + 16);
        __m128 p2 = terms(px + 32, py + 32), p3 = terms(px + 48, py + 48);
        s0 = _mm_add_pd(s0, _mm_cvtps_pd(p0));
        s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(p0, p0)));
        s2 = _mm_add_pd(s2, _mm_cvtps_pd(p1));
        s3 = _mm_add_pd(s3, _mm_cvtps_pd(_mm_movehl_ps(p1, p1)));
        s4 = _mm_add_pd(s4, _mm_cvtps_pd(p2));
        s5 = _mm_add_pd(s5, _mm_cvtps_pd(_mm_movehl_ps(p2, p2)));
        s6 = _mm_add_pd(s6, _mm_cvtps_pd(p3));
        s7 = _mm_add_pd(s7, _mm_cvtps_pd(_mm_movehl_ps(p3, p3)));
    }
    __m128d t = _mm_add_pd(_mm_add_pd(_mm_add_pd(s0, s1), _mm_add_pd(s2, s3)),
                           _mm_add_pd(_mm_add_pd(s4, s5), _mm_add_pd(s6, s7)));
    double lanes[2];
    _mm_storeu_pd(lanes, t);
    s = lanes[0] + lanes[1];
#endif
    for (; i < n; i++) {
        s += f32_tail<K>(x, y, i);
    }
    return s;
}

template <int F>
double
k_ip(const uint8_t* a, const uint8_t* b)
{
    const uint32_t n = dims(a);
    const uint8_t* x = data(a);
    const uint8_t* y = data(b);
    if constexpr (F == 1) {
        return f32_sum<F32Sum::product>(x, y, n);
    } else if constexpr (F == 2) {
        double s = 0;
        for (uint32_t i = 0; i < n; i++) {
            s += f64(x, i) * f64(y, i);
        }
        return s;
    } else {
        int32_t s = 0;
        for (uint32_t i = 0; i < n; i++) {
            s += i8(x, i) * i8(y, i);
        }
        return s;
    }
}

// Products of the unit-vector cosine kernels: int8 sums in double.
template <int F>
double
k_ip_cos(const uint8_t* a, const uint8_t* b)
{
    if constexpr (F == 3) {
        const uint32_t n = dims(a);
        double s = 0;
        for (uint32_t i = 0; i < n; i++) {
            s += i8(data(a), i) * i8(data(b), i);
        }
        return s;
    } else {
        return k_ip<F>(a, b);
    }
}

template <int F>
double
k_l2s(const uint8_t* a, const uint8_t* b)
{
    const uint32_t n = dims(a);
    const uint8_t* x = data(a);
    const uint8_t* y = data(b);
    if constexpr (F == 1) {
        return f32_sum<F32Sum::square_diff>(x, y, n);
    } else if constexpr (F == 2) {
        double s = 0;
        for (uint32_t i = 0; i < n; i++) {
            const double d = f64(x, i) - f64(y, i);
            s += d * d;
        }
        return s;
    } else {
        int64_t s = 0;
        for (uint32_t i = 0; i < n; i++) {
            const int64_t d = i8(x, i) - i8(y, i);
            s += d * d;
        }
        return static_cast<double>(s);
    }
}

template <int F>
double
k_l1(const uint8_t* a, const uint8_t* b)
{
    const uint32_t n = dims(a);
    const uint8_t* x = data(a);
    const uint8_t* y = data(b);
    if constexpr (F == 1) {
        double s = 0;
        for (uint32_t i = 0; i < n; i++) {
            s += static_cast<double>(fabsf(f32(x, i) - f32(y, i)));
        }
        return s;
    } else if constexpr (F == 2) {
        double s = 0;
        for (uint32_t i = 0; i < n; i++) {
            s += fabs(f64(x, i) - f64(y, i));
        }
        return s;
    } else {
        int32_t s = 0;
        for (uint32_t i = 0; i < n; i++) {
            const int32_t d = i8(x, i) - i8(y, i);
            s += d < 0 ? -d : d;
        }
        return s;
    }
}

template <int F>
double
k_ham(const uint8_t* a, const uint8_t* b)
{
    const uint32_t n = dims(a);
    double c = 0;
    for (uint32_t i = 0; i < n; i++) {
        // Compared as numbers: -0.0 equals 0.0, a NaN differs from everything.
        if (!(value(data(a), F, i) == value(data(b), F, i))) {
            c += 1;
        }
    }
    return c;
}

double
root0(double s)
{
    return s == 0 ? 0.0 : sqrt(s);
}

// ---- direct computation pieces

void
direct_cos_sums(const uint8_t* a, const uint8_t* b, double* dot, double* na, double* nb)
{
    const uint8_t fmt = format(a);
    const uint32_t n = dims(a);
    const uint8_t* x = data(a);
    const uint8_t* y = data(b);
    if (fmt == 1) {
        float d = 0, p = 0, q = 0;
        for (uint32_t i = 0; i < n; i++) {
            const float u = f32(x, i), v = f32(y, i);
            d += u * v;
            p += u * u;
            q += v * v;
        }
        *dot = d, *na = p, *nb = q;
    } else if (fmt == 2) {
        double d = 0, p = 0, q = 0;
        for (uint32_t i = 0; i < n; i++) {
            const double u = f64(x, i), v = f64(y, i);
            d += u * v;
            p += u * u;
            q += v * v;
        }
        *dot = d, *na = p, *nb = q;
    } else if (fmt == 3) {
        double d = 0, p = 0, q = 0;
        for (uint32_t i = 0; i < n; i++) {
            const int32_t u = i8(x, i), v = i8(y, i);
            d += u * v;
            p += u * u;
            q += v * v;
        }
        *dot = d, *na = p, *nb = q;
    } else {
        uint32_t d = 0, p = 0, q = 0;
        for (uint32_t i = 0; i < n / 8; i++) {
            d += popcnt(x[i] & y[i]);
            p += popcnt(x[i]);
            q += popcnt(y[i]);
        }
        *dot = d, *na = p, *nb = q;
    }
}

double
direct_ip(const uint8_t* a, const uint8_t* b)
{
    const uint8_t fmt = format(a);
    const uint32_t n = dims(a);
    const uint8_t* x = data(a);
    const uint8_t* y = data(b);
    if (fmt == 1) {
        float s = 0;
        for (uint32_t i = 0; i < n; i++) {
            s += f32(x, i) * f32(y, i);
        }
        return s;
    }
    if (fmt == 2) {
        return k_ip<2>(a, b);
    }
    if (fmt == 3) {
        return k_ip_cos<3>(a, b);
    }
    uint32_t s = 0;
    for (uint32_t i = 0; i < n / 8; i++) {
        s += popcnt(x[i] & y[i]);
    }
    return s;
}

double
xor_count(const uint8_t* a, const uint8_t* b)
{
    const uint32_t n = dims(a) / 8u;
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; i++) {
        s += popcnt(data(a)[i] ^ data(b)[i]);
    }
    return s;
}

}  // namespace

extern "C" double
vec_l2_squared(const uint8_t* a, const uint8_t* b)
{
    const uint8_t fmt = format(a);
    const uint32_t n = dims(a);
    const uint8_t* x = data(a);
    const uint8_t* y = data(b);
    if (fmt == 1) {
        float s = 0;
        for (uint32_t i = 0; i < n; i++) {
            const float d = f32(x, i) - f32(y, i);
            s += d * d;
        }
        return s;
    }
    if (fmt == 2) {
        return k_l2s<2>(a, b);
    }
    if (fmt == 3) {
        double s = 0;
        for (uint32_t i = 0; i < n; i++) {
            const int32_t d = i8(x, i) - i8(y, i);
            s += d * d;
        }
        return s;
    }
    return xor_count(a, b);
}

namespace {

double
direct_l1(const uint8_t* a, const uint8_t* b)
{
    const uint8_t fmt = format(a);
    const uint32_t n = dims(a);
    const uint8_t* x = data(a);
    const uint8_t* y = data(b);
    if (fmt == 1) {
        float s = 0;
        for (uint32_t i = 0; i < n; i++) {
            s += fabsf(f32(x, i) - f32(y, i));
        }
        return s;
    }
    if (fmt == 2) {
        return k_l1<2>(a, b);
    }
    if (fmt == 3) {
        double s = 0;
        for (uint32_t i = 0; i < n; i++) {
            const int32_t d = i8(x, i) - i8(y, i);
            s += d < 0 ? -d : d;
        }
        return s;
    }
    return xor_count(a, b);
}

double
direct_hamming(const uint8_t* a, const uint8_t* b)
{
    const uint8_t fmt = format(a);
    if (fmt == 4) {
        return xor_count(a, b);
    }
    // Element bytes, not values: -0.0 differs from 0.0, equal NaN bits are equal.
    const uint32_t n = dims(a);
    const uint32_t sz = elem_size(fmt);
    uint32_t c = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (memcmp(data(a) + i * sz, data(b) + i * sz, sz) != 0) {
            c++;
        }
    }
    return c;
}

double
cosine_ex(const uint8_t* a, const uint8_t* b, int32_t normalised)
{
    double c;
    if (normalised) {
        c = direct_ip(a, b);
    } else {
        double dot = 0, na = 0, nb = 0;
        direct_cos_sums(a, b, &dot, &na, &nb);
        c = dot / sqrt(na * nb);
    }
    return 1.0 - clamp1(c);
}

double
spherical_ex(const uint8_t* a, const uint8_t* b, int32_t normalised)
{
    return acos(1.0 - cosine_ex(a, b, normalised)) / k_pi;
}

// Checks shared by the direct computation and the search.
int32_t
check_pair(const uint8_t* a, const uint8_t* b)
{
    const uint8_t fa = format(a), fb = format(b);
    // A sparse value read as dense would be read past its end.
    if ((fa != 0 && fb != 0 && fa != fb) || a[3] != 0 || b[3] != 0) {
        return VEC_ERR_FORMAT_MISMATCH;
    }
    const uint16_t da = dims(a), db = dims(b);
    if (da != 0 && db != 0 && da != db) {
        return VEC_ERR_DIM_MISMATCH;
    }
    // A format-0 side, or a dimension count of 0, has no elements to read
    // against the other side.
    if (fa != fb || da != db) {
        return fa != fb ? VEC_ERR_FORMAT_MISMATCH : VEC_ERR_DIM_MISMATCH;
    }
    if (fa == 0 || fa > 4) {
        return VEC_ERR_FORMAT;
    }
    return 0;
}

}  // namespace

extern "C" {

#define VEC_KERNELS(F, name)                                                                       \
    double vec_distance_cosine_##name(const uint8_t* a, const uint8_t* b)                          \
    {                                                                                              \
        return 1.0 - clamp1(k_ip_cos<F>(a, b));                                                    \
    }                                                                                              \
    double vec_distance_ip_##name(const uint8_t* a, const uint8_t* b)                              \
    {                                                                                              \
        return k_ip<F>(a, b);                                                                      \
    }                                                                                              \
    double vec_distance_dot_##name(const uint8_t* a, const uint8_t* b)                             \
    {                                                                                              \
        return -k_ip<F>(a, b);                                                                     \
    }                                                                                              \
    double vec_distance_euclidean_s_##name(const uint8_t* a, const uint8_t* b)                     \
    {                                                                                              \
        return k_l2s<F>(a, b);                                                                     \
    }                                                                                              \
    double vec_distance_euclidean_##name(const uint8_t* a, const uint8_t* b)                       \
    {                                                                                              \
        return root0(k_l2s<F>(a, b));                                                              \
    }                                                                                              \
    double vec_distance_hamming_##name(const uint8_t* a, const uint8_t* b)                         \
    {                                                                                              \
        return k_ham<F>(a, b);                                                                     \
    }                                                                                              \
    double vec_distance_manhattan_##name(const uint8_t* a, const uint8_t* b)                       \
    {                                                                                              \
        return k_l1<F>(a, b);                                                                      \
    }                                                                                              \
    double vec_distance_spherical_##name(const uint8_t* a, const uint8_t* b)                       \
    {                                                                                              \
        return acos(clamp1(k_ip_cos<F>(a, b))) / k_pi;                                             \
    }

VEC_KERNELS(1, float32)
VEC_KERNELS(2, float64)
VEC_KERNELS(3, int8)
#undef VEC_KERNELS

double
vec_distance_hamming_binary(const uint8_t* a, const uint8_t* b)
{
    return xor_count(a, b);
}

double
vec_jaccard_distance(const uint8_t* a, const uint8_t* b)
{
    const uint32_t n = dims(a) / 8u;
    uint32_t inter = 0, uni = 0;
    for (uint32_t i = 0; i < n; i++) {
        inter += popcnt(data(a)[i] & data(b)[i]);
        uni += popcnt(data(a)[i] | data(b)[i]);
    }
    if (uni == 0) {
        return 1.0;
    }
    return 1.0 - static_cast<double>(inter) / uni;
}

double
vec_cosine_distance(const uint8_t* a, const uint8_t* b)
{
    return cosine_ex(a, b, 0);
}

double
vec_cosine_distance_norm(const uint8_t* a, const uint8_t* b)
{
    return cosine_ex(a, b, 1);
}

double
vec_spherical_distance(const uint8_t* a, const uint8_t* b)
{
    return spherical_ex(a, b, 0);
}

const vec_distance_fn vec_distance_funs[45] = {
    vec_distance_cosine_float32,
    vec_distance_cosine_float64,
    vec_distance_cosine_int8,
    nullptr,
    vec_distance_dot_float32,
    vec_distance_dot_float64,
    vec_distance_dot_int8,
    nullptr,
    vec_distance_euclidean_float32,
    vec_distance_euclidean_float64,
    vec_distance_euclidean_int8,
    nullptr,
    vec_distance_euclidean_s_float32,
    vec_distance_euclidean_s_float64,
    vec_distance_euclidean_s_int8,
    nullptr,
    vec_distance_hamming_float32,
    vec_distance_hamming_float64,
    vec_distance_hamming_int8,
    vec_distance_hamming_binary,
    vec_distance_manhattan_float32,
    vec_distance_manhattan_float64,
    vec_distance_manhattan_int8,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    vec_jaccard_distance,
    vec_distance_spherical_float32,
    vec_distance_spherical_float64,
    vec_distance_spherical_int8,
    nullptr,
    vec_distance_ip_float32,
    vec_distance_ip_float64,
    vec_distance_ip_int8,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int32_t
vec_get_distance_fun(xqenv* env, uint16_t metric, uint16_t type_word, vec_distance_fn* fn)
{
    static const char* const func = "vec_get_distance_fun";
    const uint8_t fmt = static_cast<uint8_t>(type_word & 0xFF);
    const bool sparse = (type_word >> 8) != 0;
    if (metric > VEC_METRIC_INNER_PRODUCT) {
        return vec_push(env, VEC_ERR_METRIC, func);
    }
    if (fmt > 4 || fmt == 0 || (type_word >> 8) > 1) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    vec_distance_fn f;
    if (metric == VEC_METRIC_COSINE) {
        f = sparse ? (fmt == VEC_FMT_INT8 ? spvec_cosine_distance : spvec_cosine_distance_norm)
                   : (fmt == VEC_FMT_INT8 ? vec_cosine_distance : vec_cosine_distance_norm);
    } else if (metric == VEC_METRIC_SPHERICAL) {
        f = sparse ? spvec_spherical_distance : vec_spherical_distance;
    } else {
        f = sparse ? spvec_distance_funs[metric] : vec_distance_funs[metric * 4u + fmt - 1u];
    }
    if (f == nullptr) {
        return vec_push(env, VEC_ERR_METRIC, func);
    }
    *fn = f;
    return 0;
}

int32_t
vec_distance_ex(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t metric, int32_t normalised,
                double* out)
{
    static const char* const func = "vec_distance_ex";
    if (metric > VEC_METRIC_SPHERICAL_NORM) {
        return vec_push(env, VEC_ERR_METRIC, func);
    }
    const int32_t rc = check_pair(a, b);
    if (rc < 0) {
        return vec_push(env, rc, func);
    }
    const uint8_t fmt = format(a);
    double d = 0;
    switch (metric) {
    case VEC_METRIC_COSINE:
    case VEC_METRIC_COSINE_NORM:
        d = cosine_ex(a, b, normalised);
        break;
    case VEC_METRIC_DOT:
        d = -direct_ip(a, b);
        break;
    case VEC_METRIC_INNER_PRODUCT:
        d = direct_ip(a, b);
        break;
    case VEC_METRIC_EUCLIDEAN:
        d = root0(vec_l2_squared(a, b));
        break;
    case VEC_METRIC_EUCLIDEAN_SQ:
        d = vec_l2_squared(a, b);
        break;
    case VEC_METRIC_HAMMING:
        d = direct_hamming(a, b);
        break;
    case VEC_METRIC_MANHATTAN:
        d = direct_l1(a, b);
        break;
    case VEC_METRIC_JACCARD:
        if (fmt != VEC_FMT_BINARY) {
            return vec_push(env, VEC_ERR_JACCARD, func);
        }
        d = vec_jaccard_distance(a, b);
        break;
    default:  // spherical, plain or on unit vectors
        d = spherical_ex(a, b, normalised);
        break;
    }
    *out = d == 0.0 ? 0.0 : d;
    return 0;
}

int32_t
vec_distance_low(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t metric, double* out)
{
    const int32_t norm = metric == VEC_METRIC_COSINE_NORM || metric == VEC_METRIC_SPHERICAL_NORM;
    const int32_t rc = vec_distance_ex(env, a, b, metric, norm, out);
    return rc < 0 ? vec_push(env, rc, "vec_distance_low") : rc;
}

int32_t
vec_distance(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t storage, uint16_t metric,
             double* out)
{
    const int32_t rc = storage != 0 ? spvec_distance_low(env, a, b, metric, out)
                                    : vec_distance_low(env, a, b, metric, out);
    return rc < 0 ? vec_push(env, rc, "vec_distance") : rc;
}

int32_t
vec_min_distance_low(xqenv* env, const uint8_t* query, const uint8_t* const* cands, uint32_t n,
                     uint16_t metric, double* dist, const uint8_t** nearest, int32_t* index)
{
    static const char* const func = "vec_min_distance_low";
    if (metric >= 12) {
        return vec_push(env, VEC_ERR_METRIC, func);
    }
    // Every candidate, not only the first: the kernels trust the shapes.
    for (uint32_t i = 0; i < n; i++) {
        const int32_t rc = check_pair(query, cands[i]);
        if (rc < 0) {
            return vec_push(env, rc, func);
        }
    }
    const uint8_t fmt = format(query);
    if (fmt == VEC_FMT_BINARY && metric != VEC_METRIC_HAMMING && metric != VEC_METRIC_JACCARD) {
        return vec_push(env, VEC_ERR_INVALID_DATA, func);
    }
    if (fmt != VEC_FMT_BINARY && metric == VEC_METRIC_JACCARD) {
        return vec_push(env, VEC_ERR_JACCARD, func);
    }
    vec_distance_fn fn = nullptr;
    const uint16_t ask =
        metric == VEC_METRIC_EUCLIDEAN ? uint16_t{VEC_METRIC_EUCLIDEAN_SQ} : metric;
    int32_t rc = vec_get_distance_fun(env, ask, type_word(query), &fn);
    if (rc < 0) {
        return vec_push(env, rc, func);
    }
    double best = DBL_MAX;
    int32_t best_i = 0;
    const uint8_t* best_v = nullptr;
    for (uint32_t i = 0; i < n; i++) {
        const double d = fn(query, cands[i]);
        if (d < best) {
            best = d;
            best_i = static_cast<int32_t>(i);
            best_v = cands[i];
        }
    }
    if (metric == VEC_METRIC_EUCLIDEAN && best != 0.0 && best_v != nullptr) {
        best = sqrt(best);
    }
    if (dist != nullptr) {
        *dist = best;
    }
    if (nearest != nullptr) {
        *nearest = best_v;
    }
    if (index != nullptr) {
        *index = best_i;
    }
    return 0;
}

int32_t
vec_min_distance(xqenv* env, const uint8_t* query, const uint8_t* const* cands, uint32_t n,
                 uint16_t storage, uint16_t metric, double* dist, const uint8_t** nearest,
                 int32_t* index)
{
    const int32_t rc =
        storage != 0 ? spvec_min_distance_low(env, query, cands, n, metric, index)
                     : vec_min_distance_low(env, query, cands, n, metric, dist, nearest, index);
    return rc < 0 ? vec_push(env, rc, "vec_min_distance") : rc;
}

}  // extern "C"
