// Sparse distances: kernels that merge the two ascending index lists so that only
// stored elements are visited, the direct computation and the nearest-vector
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
    if (c > 1.0) {
        return 1.0;
    }
    if (c < -1.0) {
        return -1.0;
    }
    return c;
}

uint32_t
common_count(const uint8_t* a, const uint8_t* b)
{
    const uint32_t na = sp_n(a), nb = sp_n(b);
    uint32_t i = 0, j = 0, c = 0;
    while (i < na && j < nb) {
        const uint16_t x = sp_index(a, i), y = sp_index(b, j);
        if (x < y) {
            i++;
        } else if (y < x) {
            j++;
        } else {
            c++, i++, j++;
        }
    }
    return c;
}

// Walks the union of both index lists: op(kind, i, j) with kind 0 common, 1
// a-only, 2 b-only.
template <typename Op>
void
merge(const uint8_t* a, const uint8_t* b, Op op)
{
    const uint32_t na = sp_n(a), nb = sp_n(b);
    uint32_t i = 0, j = 0;
    while (i < na || j < nb) {
        if (j >= nb || (i < na && sp_index(a, i) < sp_index(b, j))) {
            op(1, i++, 0u);
        } else if (i >= na || sp_index(b, j) < sp_index(a, i)) {
            op(2, 0u, j++);
        } else {
            op(0, i++, j++);
        }
    }
}

// Sums of squares for the full cosine: float32 accumulates in single precision.
double
self_sum(const uint8_t* v)
{
    if (format(v) == VEC_FMT_FLOAT32) {
        float s = 0;
        for (uint32_t i = 0; i < sp_n(v); i++) {
            const float x = f32(sp_data(v), i);
            s += x * x;
        }
        return s;
    }
    return spvec_inner_self(v);
}

}  // namespace

extern "C" double
spvec_cosine_distance_ex(const uint8_t* a, const uint8_t* b, int32_t normalised)
{
    double c = spvec_inner_product(a, b);
    if (!normalised) {
        c = c / sqrt(self_sum(a) * self_sum(b));
    }
    return 1.0 - clamp1(c);
}

namespace {}  // namespace

extern "C" double
spvec_spherical_distance_ex(const uint8_t* a, const uint8_t* b, int32_t normalised)
{
    return acos(1.0 - spvec_cosine_distance_ex(a, b, normalised)) / k_pi;
}

namespace {

template <typename F>
double
diff_merge(const uint8_t* a, const uint8_t* b, F f)
{
    const uint8_t fmt = format(a);
    const uint8_t* x = sp_data(a);
    const uint8_t* y = sp_data(b);
    if (fmt == VEC_FMT_FLOAT32) {
        float s = 0;
        merge(a, b, [&](int k, uint32_t i, uint32_t j) {
            const float u = k == 2 ? 0.0f : f32(x, i);
            const float v = k == 1 ? 0.0f : f32(y, j);
            s += static_cast<float>(f(u, v));
        });
        return s;
    }
    double s = 0;
    merge(a, b, [&](int k, uint32_t i, uint32_t j) {
        const double u = k == 2 ? 0.0 : value(x, fmt, i);
        const double v = k == 1 ? 0.0 : value(y, fmt, j);
        s += f(u, v);
    });
    return s;
}

double
binary_diff(const uint8_t* a, const uint8_t* b)
{
    return static_cast<double>(sp_n(a)) + sp_n(b) - 2.0 * common_count(a, b);
}

}  // namespace

extern "C" {

double
spvec_inner_self(const uint8_t* v)
{
    const uint8_t fmt = format(v);
    const uint32_t n = sp_n(v);
    const uint8_t* x = sp_data(v);
    if (fmt == VEC_FMT_BINARY) {
        return n;
    }
    if (fmt == VEC_FMT_INT8) {
        int64_t s = 0;
        for (uint32_t i = 0; i < n; i++) {
            s += static_cast<int64_t>(i8(x, i)) * i8(x, i);
        }
        return static_cast<double>(s);
    }
    double s = 0;
    for (uint32_t i = 0; i < n; i++) {
        const double e = value(x, fmt, i);
        s += e * e;
    }
    return s;
}

double
spvec_operator_multi(uint8_t fmt, const uint8_t* a_data, const uint8_t* b_data, uint32_t i,
                     uint32_t j)
{
    if (fmt == VEC_FMT_BINARY) {
        return 1.0;
    }
    return value(a_data, fmt, i) * value(b_data, fmt, j);
}

// The common indexes by vec_kern's intersection of the two lists: its products and
// their order are the merge's.
double
spvec_inner_product(const uint8_t* a, const uint8_t* b)
{
    return vec_kern::tab().sp_dot(a, b);
}

double
spvec_dot_distance(const uint8_t* a, const uint8_t* b)
{
    return -spvec_inner_product(a, b);
}

double
spvec_cosine_distance(const uint8_t* a, const uint8_t* b)
{
    return spvec_cosine_distance_ex(a, b, 0);
}

double
spvec_cosine_distance_norm(const uint8_t* a, const uint8_t* b)
{
    return spvec_cosine_distance_ex(a, b, 1);
}

double
spvec_spherical_distance(const uint8_t* a, const uint8_t* b)
{
    return spvec_spherical_distance_ex(a, b, 0);
}

double
spvec_l2_squared(const uint8_t* a, const uint8_t* b)
{
    if (format(a) == VEC_FMT_BINARY) {
        return binary_diff(a, b);
    }
    return diff_merge(a, b, [](double u, double v) { return (u - v) * (u - v); });
}

double
spvec_l2_distance(const uint8_t* a, const uint8_t* b)
{
    const double s = spvec_l2_squared(a, b);
    return s == 0 ? 0.0 : sqrt(s);
}

double
spvec_l1_distance(const uint8_t* a, const uint8_t* b)
{
    if (format(a) == VEC_FMT_BINARY) {
        return binary_diff(a, b);
    }
    return diff_merge(a, b, [](double u, double v) { return fabs(u - v); });
}

double
spvec_hamming_distance(const uint8_t* a, const uint8_t* b)
{
    if (format(a) == VEC_FMT_BINARY) {
        return binary_diff(a, b);
    }
    const uint32_t sz = elem_size(format(a));
    uint32_t common = 0, equal = 0;
    merge(a, b, [&](int k, uint32_t i, uint32_t j) {
        if (k == 0) {
            common++;
            if (memcmp(sp_data(a) + i * sz, sp_data(b) + j * sz, sz) == 0) {
                equal++;
            }
        }
    });
    return static_cast<double>(sp_n(a)) + sp_n(b) - common - equal;
}

double
spvec_jaccard_distance(const uint8_t* a, const uint8_t* b)
{
    const double c = common_count(a, b);
    const double uni = static_cast<double>(sp_n(a)) + sp_n(b) - c;
    if (uni == 0) {
        return 1.0;
    }
    return 1.0 - c / uni;
}

const vec_distance_fn spvec_distance_funs[9] = {
    spvec_cosine_distance,  spvec_dot_distance, spvec_l2_distance, spvec_l2_squared,
    spvec_hamming_distance, spvec_l1_distance,  nullptr,           spvec_spherical_distance,
    spvec_inner_product,
};

int32_t
spvec_distance_ex(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t metric,
                  int32_t normalised, double* out)
{
    static const char* const func = "spvec_distance_ex";
    if (metric > VEC_METRIC_SPHERICAL_NORM) {
        return vec_push(env, VEC_ERR_METRIC, func);
    }
    const uint8_t fa = format(a), fb = format(b);
    // The storage byte too: a dense value read as sparse would be read past its end.
    if (fa != fb || a[3] != 1 || b[3] != 1) {
        return vec_push(env, VEC_ERR_FORMAT_MISMATCH, func);
    }
    if (dims(a) != dims(b)) {
        return vec_push(env, VEC_ERR_DIM_MISMATCH, func);
    }
    if (fa == 0 || fa > 4) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    double d = 0;
    switch (metric) {
    case VEC_METRIC_COSINE:
    case VEC_METRIC_COSINE_NORM:
        d = spvec_cosine_distance_ex(a, b, normalised);
        break;
    case VEC_METRIC_DOT:
        d = spvec_dot_distance(a, b);
        break;
    case VEC_METRIC_EUCLIDEAN:
        d = spvec_l2_distance(a, b);
        break;
    case VEC_METRIC_EUCLIDEAN_SQ:
        d = spvec_l2_squared(a, b);
        break;
    case VEC_METRIC_HAMMING:
        d = spvec_hamming_distance(a, b);
        break;
    case VEC_METRIC_MANHATTAN:
        d = spvec_l1_distance(a, b);
        break;
    case VEC_METRIC_JACCARD:
        if (fa != VEC_FMT_BINARY) {
            return vec_push(env, VEC_ERR_JACCARD, func);
        }
        d = spvec_jaccard_distance(a, b);
        break;
    case VEC_METRIC_INNER_PRODUCT:
        d = spvec_inner_product(a, b);
        break;
    default:
        d = spvec_spherical_distance_ex(a, b, normalised);
        break;
    }
    *out = d == 0.0 ? 0.0 : d;
    return 0;
}

int32_t
spvec_distance_low(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t metric, double* out)
{
    const int32_t norm = metric == VEC_METRIC_COSINE_NORM || metric == VEC_METRIC_SPHERICAL_NORM;
    const int32_t rc = spvec_distance_ex(env, a, b, metric, norm, out);
    return rc < 0 ? vec_push(env, rc, "spvec_distance_low") : rc;
}

int32_t
spvec_min_distance_low(xqenv* env, const uint8_t* query, const uint8_t* const* cands, uint32_t n,
                       uint16_t metric, int32_t* index)
{
    double best = DBL_MAX;
    int32_t best_i = 0;
    for (uint32_t i = 0; i < n; i++) {
        double d = 0;
        const int32_t rc = spvec_distance_low(env, query, cands[i], metric, &d);
        if (rc < 0) {
            return vec_push(env, rc, "spvec_min_distance_low");
        }
        // The last of equal distances wins; a NaN never does.
        if (d <= best) {
            best = d;
            best_i = static_cast<int32_t>(i);
        }
    }
    if (index != nullptr) {
        *index = best_i;
    }
    return 0;
}

}  // extern "C"
