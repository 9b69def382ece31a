// Dense distances: the table kernels handed out once and called many times, the
// direct computation with its own accumulation rules, and the nearest-vector
// search.
#include <float.h>
#include <math.h>
#include <stdint.h>

#include "vec_acc.h"
#include "vec_int.h"
#include "vec_kern.h"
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

// ---- table kernel bodies, by format. The element loops are vec_kern's: float32
// terms rounded to single precision and summed in double, int8 in exact integers
// (the cosine kernels' int8 products summed in double are the same sum: every
// partial sum is an integer below 2^53).

template <int F>
double
k_ip(const uint8_t* a, const uint8_t* b)
{
    const uint32_t n = dims(a);
    const uint8_t* x = data(a);
    const uint8_t* y = data(b);
    if constexpr (F == 1) {
        return vec_kern::tab().f32_dsum[vec_kern::k_product](x, y, n);
    } else if constexpr (F == 2) {
        double s = 0;
        for (uint32_t i = 0; i < n; i++) {
            s += f64(x, i) * f64(y, i);
        }
        return s;
    } else {
        return vec_kern::tab().i8_dot(x, y, n);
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
        return vec_kern::tab().f32_dsum[vec_kern::k_square_diff](x, y, n);
    } else if constexpr (F == 2) {
        double s = 0;
        for (uint32_t i = 0; i < n; i++) {
            const double d = f64(x, i) - f64(y, i);
            s += d * d;
        }
        return s;
    } else {
        return static_cast<double>(vec_kern::tab().i8_l2(x, y, n));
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
        return vec_kern::tab().f32_dsum[vec_kern::k_abs_diff](x, y, n);
    } else if constexpr (F == 2) {
        double s = 0;
        for (uint32_t i = 0; i < n; i++) {
            s += fabs(f64(x, i) - f64(y, i));
        }
        return s;
    } else {
        return vec_kern::tab().i8_l1(x, y, n);
    }
}

// Compared as numbers: -0.0 equals 0.0, a NaN differs from everything.
template <int F>
double
k_ham(const uint8_t* a, const uint8_t* b)
{
    const uint32_t n = dims(a);
    if constexpr (F == 1) {
        return vec_kern::tab().f32_ne(data(a), data(b), n);
    } else if constexpr (F == 2) {
        return vec_kern::tab().f64_ne(data(a), data(b), n);
    } else {
        return vec_kern::tab().bytes_ne(data(a), data(b), n, 1);
    }
}

double
root0(double s)
{
    return s == 0 ? 0.0 : sqrt(s);
}

// Set bits of a op b over the dims / 8 data bytes of two binary values.
double
bit_count(const uint8_t* a, const uint8_t* b, int op)
{
    return static_cast<double>(vec_kern::tab().bits(data(a), data(b), dims(a) / 8u, op));
}

// ---- direct computation pieces. float32 sums in single precision, int8 integer
// products summed in double (exact, so summed as integers), binary by popcount.

void
direct_cos_sums(const uint8_t* a, const uint8_t* b, double* dot, double* na, double* nb)
{
    const uint8_t fmt = format(a);
    const uint32_t n = dims(a);
    const uint8_t* x = data(a);
    const uint8_t* y = data(b);
    if (fmt == 1) {
        float s[3];
        vec_kern::tab().f32_cos_sums(x, y, n, s);
        *dot = s[0], *na = s[1], *nb = s[2];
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
        const vec_kern::Tab& t = vec_kern::tab();
        *dot = t.i8_dot(x, y, n), *na = t.i8_dot(x, x, n), *nb = t.i8_dot(y, y, n);
    } else {
        *dot = bit_count(a, b, vec_kern::k_and);
        *na = bit_count(a, a, vec_kern::k_and);
        *nb = bit_count(b, b, vec_kern::k_and);
    }
}

double
direct_ip(const uint8_t* a, const uint8_t* b)
{
    const uint8_t fmt = format(a);
    if (fmt == 1) {
        return vec_kern::tab().f32_fsum[vec_kern::k_product](data(a), data(b), dims(a));
    }
    if (fmt == 2) {
        return k_ip<2>(a, b);
    }
    if (fmt == 3) {
        return k_ip<3>(a, b);
    }
    return bit_count(a, b, vec_kern::k_and);
}

}  // namespace

extern "C" double
vec_l2_squared(const uint8_t* a, const uint8_t* b)
{
    const uint8_t fmt = format(a);
    if (fmt == 1) {
        return vec_kern::tab().f32_fsum[vec_kern::k_square_diff](data(a), data(b), dims(a));
    }
    if (fmt == 2) {
        return k_l2s<2>(a, b);
    }
    if (fmt == 3) {
        return k_l2s<3>(a, b);
    }
    return bit_count(a, b, vec_kern::k_xor);
}

namespace {

double
direct_l1(const uint8_t* a, const uint8_t* b)
{
    const uint8_t fmt = format(a);
    if (fmt == 1) {
        return vec_kern::tab().f32_fsum[vec_kern::k_abs_diff](data(a), data(b), dims(a));
    }
    if (fmt == 2) {
        return k_l1<2>(a, b);
    }
    if (fmt == 3) {
        return k_l1<3>(a, b);
    }
    return bit_count(a, b, vec_kern::k_xor);
}

double
direct_hamming(const uint8_t* a, const uint8_t* b)
{
    const uint8_t fmt = format(a);
    if (fmt == 4) {
        return bit_count(a, b, vec_kern::k_xor);
    }
    // Element bytes, not values: -0.0 differs from 0.0, equal NaN bits are equal.
    return vec_kern::tab().bytes_ne(data(a), data(b), dims(a), elem_size(fmt));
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
        return 1.0 - clamp1(k_ip<F>(a, b));                                                        \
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
        return acos(clamp1(k_ip<F>(a, b))) / k_pi;                                                 \
    }

VEC_KERNELS(1, float32)
VEC_KERNELS(2, float64)
VEC_KERNELS(3, int8)
#undef VEC_KERNELS

double
vec_distance_hamming_binary(const uint8_t* a, const uint8_t* b)
{
    return bit_count(a, b, vec_kern::k_xor);
}

double
vec_jaccard_distance(const uint8_t* a, const uint8_t* b)
{
    const double inter = bit_count(a, b, vec_kern::k_and);
    const double uni = bit_count(a, b, vec_kern::k_or);
    if (uni == 0) {
        return 1.0;
    }
    return 1.0 - inter / uni;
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

}  // extern "C"

namespace {

// The float32 kernels that are one sum of terms in double, which a search
// computes in one loop over the candidates: the term, and whether the distance is
// minus the sum.
bool
dsum_term_of(vec_distance_fn fn, int* term, bool* negate)
{
    *negate = false;
    if (fn == vec_distance_euclidean_s_float32) {
        *term = vec_kern::k_square_diff;
    } else if (fn == vec_distance_manhattan_float32) {
        *term = vec_kern::k_abs_diff;
    } else if (fn == vec_distance_ip_float32 || fn == vec_distance_dot_float32) {
        *term = vec_kern::k_product;
        *negate = fn == vec_distance_dot_float32;
    } else {
        return false;
    }
    return true;
}

int32_t
search_result(uint16_t metric, double best, int32_t best_i, const uint8_t* best_v, double* dist,
              const uint8_t** nearest, int32_t* index)
{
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

}  // namespace

extern "C" {

int32_t
vec_min_distance_low(xqenv* env, const uint8_t* query, const uint8_t* const* cands, uint32_t n,
                     uint16_t metric, double* dist, const uint8_t** nearest, int32_t* index)
{
    static const char* const func = "vec_min_distance_low";
    if (metric >= 12) {
        return vec_push(env, VEC_ERR_METRIC, func);
    }
    // The first candidate before the format rules, as the search has always
    // answered; the others in the loop.
    if (n > 0) {
        const int32_t rc = check_pair(query, cands[0]);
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
    int term = 0;
    bool negate = false;
    if (fmt == VEC_FMT_FLOAT32 && dsum_term_of(fn, &term, &negate)) {
        // The kernel's sums in one loop over the candidates, each head compared
        // with the query's before its distance (for a float32 query a head that
        // passes the checks is the query's); the loop stops at any other head,
        // which the checks then refuse.
        const vec_kern::Tab& t = vec_kern::tab();
        uint32_t i = 0;
        while (i < n) {
            uint32_t at = n;
            const uint32_t done =
                t.f32_dsum_nearest[term](query, cands + i, n - i, negate ? 1 : 0, &best, &at);
            if (at < done) {
                best_i = static_cast<int32_t>(i + at);
                best_v = cands[i + at];
            }
            i += done;
            if (i < n) {
                rc = check_pair(query, cands[i]);
                if (rc < 0) {
                    return vec_push(env, rc, func);
                }
                const double d = fn(query, cands[i]);
                if (d < best) {
                    best = d;
                    best_i = static_cast<int32_t>(i);
                    best_v = cands[i];
                }
                i++;
            }
        }
        return search_result(metric, best, best_i, best_v, dist, nearest, index);
    }
    // Candidates are read once, each checked just before its distance (the kernels
    // trust the shapes), and fetched a few ahead: the loop is bound by memory.
    const uint32_t line = 64, ahead = 8;
    const uint32_t size = VEC_DENSE_HEAD + vec_data_size(dims(query), fmt);
    for (uint32_t i = 0; i < n; i++) {
        if (i + ahead < n) {
            for (uint32_t o = 0; o < size; o += line) {
                __builtin_prefetch(cands[i + ahead] + o);
            }
        }
        rc = check_pair(query, cands[i]);
        if (rc < 0) {
            return vec_push(env, rc, func);
        }
        const double d = fn(query, cands[i]);
        if (d < best) {
            best = d;
            best_i = static_cast<int32_t>(i);
            best_v = cands[i];
        }
    }
    return search_result(metric, best, best_i, best_v, dist, nearest, index);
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
