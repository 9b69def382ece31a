// Element loops of the distance kernels: the plain path, the AVX2 path and the
// choice between them (vec_kern.h says what both paths must agree on).
#include "vec_kern.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "vec_acc.h"
#include "xq/vec.h"

namespace vec_kern {
namespace {

const uint32_t k_block = 32;

template <int T>
inline float
term(float a, float b)
{
    if constexpr (T == k_product) {
        return a * b;
    } else if constexpr (T == k_square_diff) {
        const float d = a - b;
        return d * d;
    } else {
        return fabsf(a - b);
    }
}

template <int T>
inline float
term_at(const uint8_t* x, const uint8_t* y, uint32_t i)
{
    return term<T>(vec_acc::f32(x, i), vec_acc::f32(y, i));
}

// The fixed combination of the 32 partial sums, shared by both paths. Doubles:
// partial sum 4r + l is lane l of the AVX2 path's register r; the registers are
// folded as ((r0 + r4) + (r2 + r6)) + ((r1 + r5) + (r3 + r7)), then the four
// lanes as (l0 + l1) + (l2 + l3). Floats: 8r + l, ((r0 + r2) + (r1 + r3)), then
// the eight lanes pairwise.
double
lanes(const double d[4])
{
    return (d[0] + d[1]) + (d[2] + d[3]);
}

float
lanes(const float c[8])
{
    return ((c[0] + c[1]) + (c[2] + c[3])) + ((c[4] + c[5]) + (c[6] + c[7]));
}

double
combine(const double p[k_block])
{
    double d[4];
    for (int l = 0; l < 4; l++) {
        d[l] = ((p[l] + p[16 + l]) + (p[8 + l] + p[24 + l])) +
               ((p[4 + l] + p[20 + l]) + (p[12 + l] + p[28 + l]));
    }
    return lanes(d);
}

float
combine(const float p[k_block])
{
    float c[8];
    for (int l = 0; l < 8; l++) {
        c[l] = (p[l] + p[16 + l]) + (p[8 + l] + p[24 + l]);
    }
    return lanes(c);
}

// Sums the terms from element i on, in element order, onto s.
template <int T, typename S>
inline S
tail_sum(S s, const uint8_t* x, const uint8_t* y, uint32_t i, uint32_t n)
{
    for (; i < n; i++) {
        s += static_cast<S>(term_at<T>(x, y, i));
    }
    return s;
}

// ---- plain path

template <int T, typename S>
S
plain_sum(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    S p[k_block] = {};
    uint32_t i = 0;
    for (; i + k_block <= n; i += k_block) {
        for (uint32_t k = 0; k < k_block; k++) {
            p[k] += static_cast<S>(term_at<T>(x, y, i + k));
        }
    }
    return tail_sum<T>(combine(p), x, y, i, n);
}

template <int T>
double
plain_dsum(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    return plain_sum<T, double>(x, y, n);
}

// Rows are fetched this many ahead of the one summed, every cache line of each.
const uint32_t k_ahead = 8, k_line = 64;

inline void
fetch_row(const uint8_t* const* rows, uint32_t k, uint32_t m, uint32_t size)
{
    if (k + k_ahead < m) {
        for (uint32_t o = 0; o < size; o += k_line) {
            __builtin_prefetch(rows[k + k_ahead] + o);
        }
    }
}

inline uint32_t
head_of(const uint8_t* v)
{
    uint32_t h;
    memcpy(&h, v, 4);
    return h;
}

// The nearest-row loop of both paths around a path's sum Sum (its loop is
// repeated with the AVX2 sum inlined, below).
template <double (*Sum)(const uint8_t*, const uint8_t*, uint32_t)>
inline uint32_t
nearest_loop(const uint8_t* x, const uint8_t* const* rows, uint32_t m, int neg, double* best,
             uint32_t* at)
{
    const uint32_t head = head_of(x), n = vec_acc::dims(x), size = 4 + 4 * n;
    const uint8_t* xd = vec_acc::data(x);
    double b = *best;
    uint32_t k = 0;
    for (; k < m; k++) {
        fetch_row(rows, k, m, size);
        if (head_of(rows[k]) != head) {
            break;
        }
        const double s = Sum(xd, vec_acc::data(rows[k]), n);
        const double v = neg ? -s : s;
        if (v < b) {
            b = v;
            *at = k;
        }
    }
    *best = b;
    return k;
}

template <int T>
uint32_t
plain_dsum_nearest(const uint8_t* x, const uint8_t* const* rows, uint32_t m, int neg, double* best,
                   uint32_t* at)
{
    return nearest_loop<plain_dsum<T>>(x, rows, m, neg, best, at);
}

template <int T>
float
plain_fsum(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    return plain_sum<T, float>(x, y, n);
}

void
plain_cos_sums(const uint8_t* x, const uint8_t* y, uint32_t n, float out[3])
{
    out[0] = plain_fsum<k_product>(x, y, n);
    out[1] = plain_fsum<k_product>(x, x, n);
    out[2] = plain_fsum<k_product>(y, y, n);
}

int32_t
plain_i8_dot(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    int32_t s = 0;
    for (uint32_t i = 0; i < n; i++) {
        s += vec_acc::i8(x, i) * vec_acc::i8(y, i);
    }
    return s;
}

int64_t
plain_i8_l2(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    int64_t s = 0;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t d = vec_acc::i8(x, i) - vec_acc::i8(y, i);
        s += d * d;
    }
    return s;
}

int32_t
plain_i8_l1(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    int32_t s = 0;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t d = vec_acc::i8(x, i) - vec_acc::i8(y, i);
        s += d < 0 ? -d : d;
    }
    return s;
}

uint32_t
plain_f32_ne(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    uint32_t c = 0;
    for (uint32_t i = 0; i < n; i++) {
        c += !(vec_acc::f32(x, i) == vec_acc::f32(y, i));
    }
    return c;
}

uint32_t
plain_f64_ne(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    uint32_t c = 0;
    for (uint32_t i = 0; i < n; i++) {
        c += !(vec_acc::f64(x, i) == vec_acc::f64(y, i));
    }
    return c;
}

uint32_t
plain_bytes_ne(const uint8_t* x, const uint8_t* y, uint32_t n, uint32_t esize)
{
    uint32_t c = 0;
    for (uint32_t i = 0; i < n; i++) {
        c += memcmp(x + i * esize, y + i * esize, esize) != 0;
    }
    return c;
}

inline uint64_t
word(const uint8_t* p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

inline uint64_t
combine_bits(uint64_t a, uint64_t b, int op)
{
    return op == k_xor ? a ^ b : (op == k_and ? a & b : a | b);
}

uint64_t
plain_bits(const uint8_t* x, const uint8_t* y, uint32_t nbytes, int op)
{
    uint64_t c = 0;
    uint32_t i = 0;
    for (; i + 8 <= nbytes; i += 8) {
        c +=
            static_cast<uint64_t>(__builtin_popcountll(combine_bits(word(x + i), word(y + i), op)));
    }
    for (; i < nbytes; i++) {
        c += global_vec_var.popcount[combine_bits(x[i], y[i], op) & 0xFF];
    }
    return c;
}

// The sum of the sparse inner product, fed the positions of each common index.
struct SpDot {
    uint8_t fmt;
    const uint8_t* x;
    const uint8_t* y;
    float f = 0;
    double d = 0;
    uint32_t common = 0;

    SpDot(const uint8_t* a, const uint8_t* b)
        : fmt(vec_acc::format(a)), x(vec_acc::sp_data(a)), y(vec_acc::sp_data(b))
    {}
    void add(uint32_t i, uint32_t j)
    {
        switch (fmt) {
        case VEC_FMT_FLOAT32:
            f += vec_acc::f32(x, i) * vec_acc::f32(y, j);
            break;
        case VEC_FMT_FLOAT64:
            d += vec_acc::f64(x, i) * vec_acc::f64(y, j);
            break;
        case VEC_FMT_INT8:
            d += static_cast<double>(vec_acc::i8(x, i) * vec_acc::i8(y, j));
            break;
        default:
            common++;
            break;
        }
    }
    double result() const
    {
        return fmt == VEC_FMT_FLOAT32 ? static_cast<double>(f)
                                      : (fmt == VEC_FMT_BINARY ? common : d);
    }
};

// Merges the index lists from positions i and j to their ends.
void
merge_from(const uint8_t* a, const uint8_t* b, uint32_t i, uint32_t j, SpDot* s)
{
    const uint32_t na = vec_acc::sp_n(a), nb = vec_acc::sp_n(b);
    while (i < na && j < nb) {
        const uint16_t u = vec_acc::sp_index(a, i), v = vec_acc::sp_index(b, j);
        if (u == v) {
            s->add(i, j);
        }
        i += u <= v;
        j += v <= u;
    }
}

double
plain_sp_dot(const uint8_t* a, const uint8_t* b)
{
    SpDot s(a, b);
    merge_from(a, b, 0, 0, &s);
    return s.result();
}

const Tab k_plain = {
    {plain_dsum<k_product>, plain_dsum<k_square_diff>, plain_dsum<k_abs_diff>},
    {plain_dsum_nearest<k_product>, plain_dsum_nearest<k_square_diff>,
     plain_dsum_nearest<k_abs_diff>},
    {plain_fsum<k_product>, plain_fsum<k_square_diff>, plain_fsum<k_abs_diff>},
    plain_cos_sums,
    plain_i8_dot,
    plain_i8_l2,
    plain_i8_l1,
    plain_f32_ne,
    plain_f64_ne,
    plain_bytes_ne,
    plain_bits,
    plain_sp_dot,
};

// ---- AVX2 path

#if defined(__x86_64__)
#define VEC_AVX2 __attribute__((target("avx2,popcnt")))

template <int T>
VEC_AVX2 inline __m256
avx_term8(const uint8_t* x, const uint8_t* y, uint32_t i)
{
    const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(x + 4 * i));
    const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(y + 4 * i));
    if constexpr (T == k_product) {
        return _mm256_mul_ps(a, b);
    } else if constexpr (T == k_square_diff) {
        const __m256 d = _mm256_sub_ps(a, b);
        return _mm256_mul_ps(d, d);
    } else {
        return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(a, b));
    }
}

// Every function here that uses the 256-bit registers clears their upper halves
// (vzeroupper) before it runs plain code or returns: code built without AVX that
// meets them dirty is slowed on every instruction.
//
// Eight single-precision terms at a time, converted to double in two halves:
// conversion, not the multiply, bounds this loop, so eight registers keep the
// adds off its path.
template <int T>
VEC_AVX2 double
avx_dsum(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    const auto add = [](__m256d* lo, __m256d* hi, __m256 t) VEC_AVX2 {
        *lo = _mm256_add_pd(*lo, _mm256_cvtps_pd(_mm256_castps256_ps128(t)));
        *hi = _mm256_add_pd(*hi, _mm256_cvtps_pd(_mm256_extractf128_ps(t, 1)));
    };
    uint32_t i = 0;
    for (; i + k_block <= n; i += k_block) {
        add(&s0, &s1, avx_term8<T>(x, y, i));
        add(&s2, &s3, avx_term8<T>(x, y, i + 8));
        add(&s4, &s5, avx_term8<T>(x, y, i + 16));
        add(&s6, &s7, avx_term8<T>(x, y, i + 24));
    }
    const __m256d d = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(s0, s4), _mm256_add_pd(s2, s6)),
                                    _mm256_add_pd(_mm256_add_pd(s1, s5), _mm256_add_pd(s3, s7)));
    double l[4];
    _mm256_storeu_pd(l, d);
    _mm256_zeroupper();
    return tail_sum<T>(lanes(l), x, y, i, n);
}

VEC_AVX2 inline __m256d
lo(__m256 t)
{
    return _mm256_cvtps_pd(_mm256_castps256_ps128(t));
}

VEC_AVX2 inline __m256d
hi(__m256 t)
{
    return _mm256_cvtps_pd(_mm256_extractf128_ps(t, 1));
}

// avx_dsum's sum kept in the registers: the same adds in the same order, the
// four lanes folded as (l0 + l1) + (l2 + l3) by a horizontal add. A square or an
// absolute difference is +0.0 or above (or NaN), so a partial sum's first term
// needs no add to zero; a product may be -0.0, which 0.0 + -0.0 turns into +0.0.
template <int T>
VEC_AVX2 inline __attribute__((always_inline)) double
avx_dsum_regs(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    uint32_t i = 0;
    if (T != k_product && n >= k_block) {
        const __m256 t0 = avx_term8<T>(x, y, 0), t1 = avx_term8<T>(x, y, 8);
        const __m256 t2 = avx_term8<T>(x, y, 16), t3 = avx_term8<T>(x, y, 24);
        s0 = lo(t0), s1 = hi(t0), s2 = lo(t1), s3 = hi(t1);
        s4 = lo(t2), s5 = hi(t2), s6 = lo(t3), s7 = hi(t3);
        i = k_block;
    }
    for (; i + k_block <= n; i += k_block) {
        const __m256 t0 = avx_term8<T>(x, y, i), t1 = avx_term8<T>(x, y, i + 8);
        const __m256 t2 = avx_term8<T>(x, y, i + 16), t3 = avx_term8<T>(x, y, i + 24);
        s0 = _mm256_add_pd(s0, lo(t0)), s1 = _mm256_add_pd(s1, hi(t0));
        s2 = _mm256_add_pd(s2, lo(t1)), s3 = _mm256_add_pd(s3, hi(t1));
        s4 = _mm256_add_pd(s4, lo(t2)), s5 = _mm256_add_pd(s5, hi(t2));
        s6 = _mm256_add_pd(s6, lo(t3)), s7 = _mm256_add_pd(s7, hi(t3));
    }
    const __m256d d = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(s0, s4), _mm256_add_pd(s2, s6)),
                                    _mm256_add_pd(_mm256_add_pd(s1, s5), _mm256_add_pd(s3, s7)));
    const __m128d h = _mm_hadd_pd(_mm256_castpd256_pd128(d), _mm256_extractf128_pd(d, 1));
    const double s = _mm_cvtsd_f64(_mm_add_sd(h, _mm_unpackhi_pd(h, h)));
    return i < n ? tail_sum<T>(s, x, y, i, n) : s;
}

template <int T>
VEC_AVX2 uint32_t
avx_dsum_nearest(const uint8_t* x, const uint8_t* const* rows, uint32_t m, int neg, double* best,
                 uint32_t* at)
{
    const uint32_t head = head_of(x), n = vec_acc::dims(x), size = 4 + 4 * n;
    const uint8_t* xd = vec_acc::data(x);
    double b = *best;
    uint32_t k = 0;
    for (; k < m; k++) {
        fetch_row(rows, k, m, size);
        if (head_of(rows[k]) != head) {
            break;
        }
        const double s = avx_dsum_regs<T>(xd, vec_acc::data(rows[k]), n);
        const double v = neg ? -s : s;
        if (v < b) {
            b = v;
            *at = k;
        }
    }
    _mm256_zeroupper();
    *best = b;
    return k;
}

template <int T>
VEC_AVX2 float
avx_fsum(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
    uint32_t i = 0;
    for (; i + k_block <= n; i += k_block) {
        s0 = _mm256_add_ps(s0, avx_term8<T>(x, y, i));
        s1 = _mm256_add_ps(s1, avx_term8<T>(x, y, i + 8));
        s2 = _mm256_add_ps(s2, avx_term8<T>(x, y, i + 16));
        s3 = _mm256_add_ps(s3, avx_term8<T>(x, y, i + 24));
    }
    float l[8];
    _mm256_storeu_ps(l, _mm256_add_ps(_mm256_add_ps(s0, s2), _mm256_add_ps(s1, s3)));
    _mm256_zeroupper();
    return tail_sum<T>(lanes(l), x, y, i, n);
}

VEC_AVX2 void
avx_cos_sums(const uint8_t* x, const uint8_t* y, uint32_t n, float out[3])
{
    out[0] = avx_fsum<k_product>(x, y, n);
    out[1] = avx_fsum<k_product>(x, x, n);
    out[2] = avx_fsum<k_product>(y, y, n);
}

VEC_AVX2 inline __m256i
avx_i16(const uint8_t* p)
{
    return _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

VEC_AVX2 inline int64_t
avx_hsum32(__m256i v)
{
    int32_t l[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(l), v);
    int64_t s = 0;
    for (int32_t e : l) {
        s += e;
    }
    return s;
}

VEC_AVX2 inline uint64_t
avx_hsum64(__m256i v)
{
    uint64_t l[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(l), v);
    return l[0] + l[1] + l[2] + l[3];
}

// Pairs of 16-bit products summed into 32 bits: |pair| <= 2 x 128 x 128.
VEC_AVX2 int32_t
avx_i8_dot(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    __m256i s0 = _mm256_setzero_si256(), s1 = s0;
    uint32_t i = 0;
    for (; i + k_block <= n; i += k_block) {
        s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(avx_i16(x + i), avx_i16(y + i)));
        s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(avx_i16(x + i + 16), avx_i16(y + i + 16)));
    }
    const int32_t s = static_cast<int32_t>(avx_hsum32(_mm256_add_epi32(s0, s1)));
    _mm256_zeroupper();
    return s + plain_i8_dot(x + i, y + i, n - i);
}

// A lane takes one pair of squares (<= 2 x 255 x 255) per 32 elements: below 2^31
// for every dimension count of a vector.
VEC_AVX2 int64_t
avx_i8_l2(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    __m256i s0 = _mm256_setzero_si256(), s1 = s0;
    uint32_t i = 0;
    for (; i + k_block <= n; i += k_block) {
        const __m256i d0 = _mm256_sub_epi16(avx_i16(x + i), avx_i16(y + i));
        const __m256i d1 = _mm256_sub_epi16(avx_i16(x + i + 16), avx_i16(y + i + 16));
        s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(d0, d0));
        s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(d1, d1));
    }
    const int64_t s = avx_hsum32(s0) + avx_hsum32(s1);
    _mm256_zeroupper();
    return s + plain_i8_l2(x + i, y + i, n - i);
}

// Flipping the sign bit maps int8 onto uint8 in order, so the unsigned sums of
// absolute differences are the signed ones.
VEC_AVX2 int32_t
avx_i8_l1(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i s = _mm256_setzero_si256();
    uint32_t i = 0;
    for (; i + k_block <= n; i += k_block) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i));
        s = _mm256_add_epi64(s,
                             _mm256_sad_epu8(_mm256_xor_si256(a, flip), _mm256_xor_si256(b, flip)));
    }
    const int32_t t = static_cast<int32_t>(avx_hsum64(s));
    _mm256_zeroupper();
    return t + plain_i8_l1(x + i, y + i, n - i);
}

VEC_AVX2 uint32_t
avx_f32_ne(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    uint32_t c = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(x + 4 * i));
        const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(y + 4 * i));
        c += static_cast<uint32_t>(__builtin_popcount(
            static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_NEQ_UQ)))));
    }
    _mm256_zeroupper();
    return c + plain_f32_ne(x + 4 * i, y + 4 * i, n - i);
}

VEC_AVX2 uint32_t
avx_f64_ne(const uint8_t* x, const uint8_t* y, uint32_t n)
{
    uint32_t c = 0, i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d a = _mm256_loadu_pd(reinterpret_cast<const double*>(x + 8 * i));
        const __m256d b = _mm256_loadu_pd(reinterpret_cast<const double*>(y + 8 * i));
        c += static_cast<uint32_t>(__builtin_popcount(
            static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_NEQ_UQ)))));
    }
    _mm256_zeroupper();
    return c + plain_f64_ne(x + 8 * i, y + 8 * i, n - i);
}

// 32 bytes at a time: a byte mask of the equal bytes, then a bit per element.
VEC_AVX2 uint32_t
avx_bytes_ne(const uint8_t* x, const uint8_t* y, uint32_t n, uint32_t esize)
{
    const uint32_t total = n * esize;
    uint32_t c = 0, i = 0;
    for (; i + 32 <= total; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i));
        uint32_t ne;
        if (esize == 1) {
            ne = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
        } else if (esize == 4) {
            ne = ~static_cast<uint32_t>(
                     _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)))) &
                 0xFFu;
        } else {
            ne = ~static_cast<uint32_t>(
                     _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(a, b)))) &
                 0xFu;
        }
        c += static_cast<uint32_t>(__builtin_popcount(ne));
    }
    _mm256_zeroupper();
    return c + plain_bytes_ne(x + i, y + i, n - i / esize, esize);
}

VEC_AVX2 uint64_t
avx_bits(const uint8_t* x, const uint8_t* y, uint32_t nbytes, int op)
{
    uint64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    uint32_t i = 0;
    for (; i + 32 <= nbytes; i += 32) {
        c0 +=
            static_cast<uint64_t>(__builtin_popcountll(combine_bits(word(x + i), word(y + i), op)));
        c1 += static_cast<uint64_t>(
            __builtin_popcountll(combine_bits(word(x + i + 8), word(y + i + 8), op)));
        c2 += static_cast<uint64_t>(
            __builtin_popcountll(combine_bits(word(x + i + 16), word(y + i + 16), op)));
        c3 += static_cast<uint64_t>(
            __builtin_popcountll(combine_bits(word(x + i + 24), word(y + i + 24), op)));
    }
    return (c0 + c1) + (c2 + c3) + plain_bits(x + i, y + i, nbytes - i, op);
}

// Lane orders that move the lanes of each 8-bit mask's set bits to the front, in
// order: entry m holds the lane of the k-th set bit of m in byte k.
struct Compress {
    uint64_t lanes[256];
    constexpr Compress() : lanes()
    {
        for (uint32_t m = 0; m < 256; m++) {
            uint64_t v = 0;
            uint32_t k = 0;
            for (uint32_t l = 0; l < 8; l++) {
                if ((m >> l) & 1) {
                    v |= static_cast<uint64_t>(l) << (8 * k++);
                }
            }
            lanes[m] = v;
        }
    }
};
constexpr Compress k_compress;

VEC_AVX2 inline __m256
avx_compress(const uint8_t* p, uint32_t mask)
{
    const __m256i order =
        _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(k_compress.lanes[mask])));
    return _mm256_permutevar8x32_ps(_mm256_loadu_ps(reinterpret_cast<const float*>(p)), order);
}

// The lanes of va (eight indexes) that hold an index of vb, as bits: every pair
// compared at once, vb rotated through all eight positions.
VEC_AVX2 inline uint32_t
avx_common_lanes(__m128i va, __m128i vb)
{
    __m128i eq = _mm_cmpeq_epi16(va, vb);
    eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 2)));
    eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 4)));
    eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 6)));
    eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 8)));
    eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 10)));
    eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 12)));
    eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 14)));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(eq, _mm_setzero_si128())));
}

// The float32 sparse inner product. Eight indexes of a against eight of b: which
// lanes of each block hold a common index (the k-th such lane of a pairs with the
// k-th of b, both lists ascending), and the products of those pairs, packed in
// index order and rounded to single precision as the merge rounds them, are
// stored one after another; then the block whose last index is the smaller moves
// on, both on a tie. The stored products are summed in the order they came, the
// merge's order, so the sum has the merge's bits; the sum, not the search for
// common indexes, then bounds the loop. The lists' ends go through the merge.
VEC_AVX2 double
avx_sp_dot_f32(const uint8_t* a, const uint8_t* b)
{
    SpDot s(a, b);
    const uint32_t na = vec_acc::sp_n(a), nb = vec_acc::sp_n(b);
    const uint8_t* ia = vec_acc::sp_idx(a);
    const uint8_t* ib = vec_acc::sp_idx(b);
    const int eq_any = _SIDD_UWORD_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_BIT_MASK;
    const uint32_t cap = 256;
    float prod[cap + 8];
    uint32_t np = 0, i = 0, j = 0;
    while (i + 8 <= na && j + 8 <= nb) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ia + 2 * i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ib + 2 * j));
        const uint32_t ma = avx_common_lanes(va, vb);
        if (ma != 0) {
            // Blocks that share nothing cost only the test above.
            const uint32_t mb =
                static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_cmpestrm(va, 8, vb, 8, eq_any)));
            _mm256_storeu_ps(prod + np, _mm256_mul_ps(avx_compress(s.x + 4 * i, ma),
                                                      avx_compress(s.y + 4 * j, mb & 0xFF)));
            np += static_cast<uint32_t>(__builtin_popcount(ma));
        }
        const uint16_t ua = vec_acc::sp_index(a, i + 7), ub = vec_acc::sp_index(b, j + 7);
        i += ua <= ub ? 8 : 0;
        j += ub <= ua ? 8 : 0;
        if (np > cap - 8) {
            for (uint32_t k = 0; k < np; k++) {
                s.f += prod[k];
            }
            np = 0;
        }
    }
    _mm256_zeroupper();
    for (uint32_t k = 0; k < np; k++) {
        s.f += prod[k];
    }
    merge_from(a, b, i, j, &s);
    return s.result();
}

// Eight indexes of a against eight of b, every pair at once (b rotated through
// all eight positions); then the block whose last index is the smaller moves on,
// both on a tie. Common indexes come out in ascending order, as in the merge, so
// the single-precision sum adds the same products in the same order.
VEC_AVX2 double
avx_sp_dot(const uint8_t* a, const uint8_t* b)
{
    if (vec_acc::format(a) == VEC_FMT_FLOAT32) {
        return avx_sp_dot_f32(a, b);
    }
    SpDot s(a, b);
    const uint32_t na = vec_acc::sp_n(a), nb = vec_acc::sp_n(b);
    const uint8_t* ia = vec_acc::sp_idx(a);
    const uint8_t* ib = vec_acc::sp_idx(b);
    uint32_t i = 0, j = 0;
    while (i + 8 <= na && j + 8 <= nb) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ia + 2 * i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ib + 2 * j));
        __m128i eq = _mm_cmpeq_epi16(va, vb);
        eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 2)));
        eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 4)));
        eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 6)));
        eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 8)));
        eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 10)));
        eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 12)));
        eq = _mm_or_si128(eq, _mm_cmpeq_epi16(va, _mm_alignr_epi8(vb, vb, 14)));
        uint32_t m = static_cast<uint32_t>(_mm_movemask_epi8(eq)) & 0x5555u;
        uint32_t k = 0;  // b's block is walked forward once over all matches
        while (m != 0) {
            const uint32_t p = static_cast<uint32_t>(__builtin_ctz(m)) / 2;
            const uint16_t u = vec_acc::sp_index(a, i + p);
            while (k < 8 && vec_acc::sp_index(b, j + k) != u) {
                k++;
            }
            if (k < 8) {
                s.add(i + p, j + k);
            }
            m &= m - 1;
        }
        const uint16_t ua = vec_acc::sp_index(a, i + 7), ub = vec_acc::sp_index(b, j + 7);
        i += ua <= ub ? 8 : 0;
        j += ub <= ua ? 8 : 0;
    }
    merge_from(a, b, i, j, &s);
    return s.result();
}

const Tab k_avx2 = {
    {avx_dsum<k_product>, avx_dsum<k_square_diff>, avx_dsum<k_abs_diff>},
    {avx_dsum_nearest<k_product>, avx_dsum_nearest<k_square_diff>, avx_dsum_nearest<k_abs_diff>},
    {avx_fsum<k_product>, avx_fsum<k_square_diff>, avx_fsum<k_abs_diff>},
    avx_cos_sums,
    avx_i8_dot,
    avx_i8_l2,
    avx_i8_l1,
    avx_f32_ne,
    avx_f64_ne,
    avx_bytes_ne,
    avx_bits,
    avx_sp_dot,
};

const Tab*
by_processor()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? &k_avx2 : &k_plain;
}
#else
const Tab*
by_processor()
{
    return &k_plain;
}
#endif

std::atomic<int> g_path{0};

}  // namespace

std::atomic<const Tab*> g_tab{nullptr};

const Tab&
tab_init()
{
    const Tab* t = g_path.load(std::memory_order_relaxed) == 1 ? &k_plain : by_processor();
    g_tab.store(t, std::memory_order_release);
    return *t;
}

int
select(int path)
{
    const int prev = g_path.exchange(path == 1 ? 1 : 0);
    g_tab.store(path == 1 ? &k_plain : by_processor(), std::memory_order_release);
    return prev;
}

}  // namespace vec_kern
