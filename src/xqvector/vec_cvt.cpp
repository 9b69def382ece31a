// Conversion between element formats and between the dense and sparse storage
// forms. With flag 1 a converter may hand back the source converted in place or a
// new value from the memory object; with flag 0 it writes into the caller's value.
#include <stdint.h>
#include <string.h>

#include "vec_acc.h"
#include "vec_int.h"
#include "xq/vec.h"
#include "xq/xdec.h"

using namespace vec_acc;

namespace {

const double k_f32_max = 3.4028234663852886e38;

// One element from sfmt at s to tfmt at d; never binary on either side.
}  // namespace

extern "C" int32_t
vec_convert_element(uint8_t sfmt, uint8_t tfmt, const uint8_t* s, uint8_t* d)
{
    if (tfmt == VEC_FMT_INT8) {
        int64_t r = 0;
        int rc;
        if (sfmt == VEC_FMT_FLOAT32) {
            float f;
            memcpy(&f, s, 4);
            rc = float2int64(1, &r, f);
        } else if (sfmt == VEC_FMT_FLOAT64) {
            double x;
            memcpy(&x, s, 8);
            rc = dou2int64(1, &r, x);
        } else {
            r = static_cast<int8_t>(s[0]);
            rc = 0;
        }
        if (rc < 0) {
            return rc;
        }
        if (r < -128 || r > 127) {
            return VEC_ERR_RANGE;
        }
        d[0] = static_cast<uint8_t>(static_cast<int8_t>(r));
        return 0;
    }
    const double x = value(s, sfmt, 0);
    if (tfmt == VEC_FMT_FLOAT32) {
        if (x > k_f32_max || x < -k_f32_max) {
            return VEC_ERR_RANGE;
        }
        put_f32(d, 0, static_cast<float>(x));
        return 0;
    }
    put_f64(d, 0, x);
    return 0;
}

namespace {

// Converts n elements from s to d (d may be s when the target is not wider).
int32_t
cvt_elems(uint8_t sfmt, uint8_t tfmt, const uint8_t* s, uint8_t* d, uint32_t n)
{
    const uint32_t ss = elem_size(sfmt), ts = elem_size(tfmt);
    uint8_t tmp[8];
    for (uint32_t i = 0; i < n; i++) {
        const int32_t rc = vec_convert_element(sfmt, tfmt, s + i * ss, tmp);
        if (rc < 0) {
            return rc;
        }
        memcpy(d + i * ts, tmp, ts);
    }
    return 0;
}

// Dense elements to bits: element i of each group of 8 sets bit 7 - i when > 0.
void
to_bits(uint8_t sfmt, const uint8_t* s, uint8_t* d, uint32_t n)
{
    for (uint32_t k = 0; k < n / 8; k++) {
        uint8_t byte = 0;
        for (uint32_t i = 0; i < 8; i++) {
            if (value(s, sfmt, 8 * k + i) > 0) {
                byte = static_cast<uint8_t>(byte | (0x80u >> i));
            }
        }
        d[k] = byte;
    }
}

bool
bad_src(const uint8_t* v)
{
    return dims(v) == 0 || format(v) > VEC_FMT_BINARY;
}

bool
nonzero_bytes(const uint8_t* p, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        if (p[i] != 0) {
            return true;
        }
    }
    return false;
}

void
set_type(uint8_t* v, uint8_t fmt, uint8_t storage)
{
    v[2] = fmt;
    v[3] = storage;
}

}  // namespace

extern "C" {

void
spvec_binary_union(uint8_t* dense, const uint8_t* sparse)
{
    uint8_t* d = data(dense);
    for (uint32_t i = 0; i < sp_n(sparse); i++) {
        const uint16_t x = sp_index(sparse, i);
        if (x >= dims(dense)) {
            continue;  // no bit of the target holds it
        }
        d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80u >> (x & 7)));
    }
}

int32_t
vec_convert_for_dense(xqenv* env, rt_memobj* m, uint8_t* src, uint16_t dims_, uint8_t tfmt,
                      uint8_t** out, int32_t flag)
{
    static const char* const func = "vec_convert_for_dense";
    if (bad_src(src)) {
        return vec_push(env, VEC_ERR_SYNTAX, func);
    }
    if (tfmt > VEC_FMT_BINARY || tfmt == 0 || format(src) == 0) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    if (dims_ == 0) {
        return vec_push(env, VEC_ERR_DIM, func);
    }
    const uint8_t sfmt = format(src);
    const uint32_t n = dims(src);
    if (sfmt == tfmt) {
        if (flag) {
            *out = src;
        } else {
            memcpy(*out, src, VEC_DENSE_HEAD + vec_data_size(dims(src), sfmt));
        }
        return 0;
    }
    if (sfmt == VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_BINARY_CVT, func);
    }
    if (tfmt == VEC_FMT_BINARY && (n % 8 != 0 || n > VEC_DIMS_MAX_BINARY)) {
        return vec_push(env, VEC_ERR_BINARY_DIMS, func);
    }
    const uint32_t old_size = vec_data_size(dims(src), sfmt);
    const uint32_t new_size = vec_data_size(dims(src), tfmt);
    uint8_t* dst;
    bool fresh = false;
    if (flag || tfmt == VEC_FMT_BINARY) {
        if (elem_size(sfmt) < elem_size(tfmt)) {
            if (vec_create(env, m, dims(src), tfmt, &dst) < 0) {
                return vec_push(env, VEC_ERR_NO_MEMORY, func);
            }
            fresh = true;
        } else {
            dst = src;
        }
    } else {
        dst = *out;
    }
    int32_t rc = 0;
    if (tfmt == VEC_FMT_BINARY) {
        to_bits(sfmt, data(src), data(dst), n);
    } else {
        rc = cvt_elems(sfmt, tfmt, data(src), data(dst), n);
    }
    if (rc < 0) {
        if (fresh) {
            vec_release(env, m, dst);
        }
        return vec_push(env, rc, func);
    }
    if (dst == src && new_size < old_size) {
        memset(data(dst) + new_size, 0, old_size - new_size);
    }
    set_type(dst, tfmt, 0);
    *out = dst;
    return 0;
}

int32_t
spvec_convert_for_sparse(xqenv* env, rt_memobj* m, uint8_t* src, uint16_t dims_, uint16_t target_tw,
                         uint8_t** out, int32_t flag)
{
    static const char* const func = "spvec_convert_for_sparse";
    const uint8_t tfmt = static_cast<uint8_t>(target_tw & 0xFF);
    if (bad_src(src)) {
        return vec_push(env, VEC_ERR_SYNTAX, func);
    }
    if (tfmt > VEC_FMT_BINARY || tfmt == 0 || format(src) == 0) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    if (dims_ == 0) {
        return vec_push(env, VEC_ERR_DIM, func);
    }
    const uint8_t sfmt = format(src);
    const uint32_t n = sp_n(src);
    const uint32_t old_size = 2 * n + n * elem_size(sfmt);
    if (sfmt == tfmt) {
        if (flag) {
            *out = src;
        } else {
            memcpy(*out, src, VEC_SPARSE_HEAD + old_size);
        }
        return 0;
    }
    if (sfmt == VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_BINARY_CVT, func);
    }
    if (tfmt == VEC_FMT_BINARY && dims(src) % 8 != 0) {
        return vec_push(env, VEC_ERR_BINARY_DIMS, func);
    }
    uint8_t* dst;
    bool fresh = false;
    if (flag) {
        if (elem_size(sfmt) < elem_size(tfmt)) {
            if (spvec_create(env, m, dims(src), static_cast<uint16_t>(n), tfmt, &dst) < 0) {
                return vec_push(env, VEC_ERR_NO_MEMORY, func);
            }
            fresh = true;
        } else {
            dst = src;
        }
    } else {
        dst = *out;
    }
    uint32_t new_size;
    if (tfmt == VEC_FMT_BINARY) {
        // Only the indexes whose element is above 0 stay; the elements go.
        uint32_t k = 0;
        for (uint32_t i = 0; i < n; i++) {
            if (value(sp_data(src), sfmt, i) > 0) {
                const uint16_t x = sp_index(src, i);
                put_u16(dst + VEC_SPARSE_HEAD + 2 * k, x);
                k++;
            }
        }
        put_u16(dst + 4, static_cast<uint16_t>(k));
        new_size = 2 * k;
    } else {
        if (dst != src) {
            memcpy(sp_idx(dst), sp_idx(src), 2 * n);
            put_u16(dst + 4, static_cast<uint16_t>(n));
        }
        const int32_t rc = cvt_elems(sfmt, tfmt, sp_data(src), sp_data(dst), n);
        if (rc < 0) {
            if (fresh) {
                vec_release(env, m, dst);
            }
            return vec_push(env, rc, func);
        }
        new_size = 2 * n + n * elem_size(tfmt);
    }
    if (dst == src && new_size < old_size) {
        memset(dst + VEC_SPARSE_HEAD + new_size, 0, old_size - new_size);
    }
    put_u16(dst, dims(src));
    set_type(dst, tfmt, 1);
    *out = dst;
    return 0;
}

// Dense to sparse; tfmt may differ from the source's (never from binary).
static int32_t
dense_to_sparse(xqenv* env, rt_memobj* m, const uint8_t* src, uint8_t tfmt, uint8_t** out,
                int32_t flag, const char* func)
{
    const uint8_t sfmt = format(src);
    const uint32_t n = dims(src);
    const uint32_t ss = elem_size(sfmt);
    const bool bits = tfmt == VEC_FMT_BINARY;
    auto stored = [&](uint32_t i) {
        if (sfmt == VEC_FMT_BINARY) {
            return bit(data(src), i) != 0;
        }
        return bits ? value(data(src), sfmt, i) > 0 : nonzero_bytes(data(src) + i * ss, ss);
    };
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; i++) {
        count += stored(i);
    }
    uint8_t* dst;
    if (flag) {
        if (spvec_create(env, m, dims(src), static_cast<uint16_t>(count), tfmt, &dst) < 0) {
            return vec_push(env, VEC_ERR_NO_MEMORY, func);
        }
    } else {
        dst = *out;
        put_u16(dst, dims(src));
        put_u16(dst + 4, static_cast<uint16_t>(count));
    }
    if (bits && n % 8 != 0) {
        if (flag) {
            vec_release(env, m, dst);
        }
        return vec_push(env, VEC_ERR_BINARY_DIMS, func);
    }
    set_type(dst, tfmt, 1);
    uint8_t* d = sp_data(dst);
    const uint32_t ts = elem_size(tfmt);
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (!stored(i)) {
            continue;
        }
        put_u16(sp_idx(dst) + 2 * k, static_cast<uint16_t>(i));
        if (!bits) {
            const int32_t rc =
                sfmt == tfmt ? (memcpy(d + k * ts, data(src) + i * ss, ss), 0)
                             : vec_convert_element(sfmt, tfmt, data(src) + i * ss, d + k * ts);
            if (rc < 0) {
                if (flag) {
                    vec_release(env, m, dst);
                }
                return vec_push(env, rc, func);
            }
        }
        k++;
    }
    *out = dst;
    return 0;
}

int32_t
spvec_dense_to_sparse(xqenv* env, rt_memobj* m, uint8_t* src, uint8_t** out, int32_t flag)
{
    static const char* const func = "spvec_dense_to_sparse";
    if (format(src) > VEC_FMT_BINARY || format(src) == 0) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    return dense_to_sparse(env, m, src, format(src), out, flag, func);
}

int32_t
spvec_dense_to_sparse_and_convert(xqenv* env, rt_memobj* m, uint8_t* src, uint8_t tfmt,
                                  uint8_t** out, int32_t flag)
{
    static const char* const func = "spvec_dense_to_sparse_and_convert";
    if (format(src) > VEC_FMT_BINARY || format(src) == 0) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    if (dims(src) == 0) {
        return vec_push(env, VEC_ERR_DIM, func);
    }
    if (tfmt > VEC_FMT_BINARY || tfmt == 0) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    if (format(src) == VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_BINARY_CVT, func);
    }
    return dense_to_sparse(env, m, src, tfmt, out, flag, func);
}

// Sparse to dense, converting each stored element into its position.
static int32_t
sparse_to_dense(xqenv* env, rt_memobj* m, const uint8_t* src, uint8_t tfmt, uint8_t** out,
                int32_t flag, const char* func)
{
    const uint8_t sfmt = format(src);
    uint8_t* dst;
    if (flag) {
        if (vec_create_zero(env, m, dims(src), tfmt, &dst) < 0) {
            return vec_push(env, VEC_ERR_NO_MEMORY, func);
        }
    } else {
        dst = *out;
        put_u16(dst, dims(src));
        memset(data(dst), 0, vec_data_size(dims(src), tfmt));
    }
    set_type(dst, tfmt, 0);
    if (sfmt == VEC_FMT_BINARY) {
        spvec_binary_union(dst, src);
    } else {
        const uint32_t ss = elem_size(sfmt), ts = elem_size(tfmt);
        for (uint32_t i = 0; i < sp_n(src); i++) {
            const uint32_t x = sp_index(src, i);
            if (x >= dims(src)) {
                continue;  // a stored index past the end has no position
            }
            const int32_t rc =
                sfmt == tfmt
                    ? (memcpy(data(dst) + x * ts, sp_data(src) + i * ss, ss), 0)
                    : vec_convert_element(sfmt, tfmt, sp_data(src) + i * ss, data(dst) + x * ts);
            if (rc < 0) {
                if (flag) {
                    vec_release(env, m, dst);
                }
                return vec_push(env, rc, func);
            }
        }
    }
    *out = dst;
    return 0;
}

int32_t
spvec_sparse_to_dense(xqenv* env, rt_memobj* m, uint8_t* src, uint8_t** out, int32_t flag)
{
    static const char* const func = "spvec_sparse_to_dense";
    if (format(src) > VEC_FMT_BINARY || format(src) == 0) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    if (dims(src) == 0) {
        return vec_push(env, VEC_ERR_DIM, func);
    }
    return sparse_to_dense(env, m, src, format(src), out, flag, func);
}

int32_t
spvec_sparse_to_dense_and_convert(xqenv* env, rt_memobj* m, uint8_t* src, uint8_t tfmt,
                                  uint8_t** out, int32_t flag)
{
    static const char* const func = "spvec_sparse_to_dense_and_convert";
    if (format(src) > VEC_FMT_BINARY || format(src) == 0) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    if (dims(src) == 0) {
        return vec_push(env, VEC_ERR_DIM, func);
    }
    if (tfmt > VEC_FMT_BINARY || tfmt == 0) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    if (format(src) == VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_BINARY_CVT, func);
    }
    if (tfmt != VEC_FMT_BINARY) {
        return sparse_to_dense(env, m, src, tfmt, out, flag, func);
    }
    if (dims(src) % 8 != 0) {
        return vec_push(env, VEC_ERR_BINARY_DIMS, func);
    }
    // Expanded in its own format first, then turned into bits in place.
    uint8_t* wide = nullptr;
    int32_t rc = sparse_to_dense(env, m, src, format(src), &wide, 1, func);
    if (rc < 0) {
        return rc;
    }
    rc = vec_convert_for_dense(env, m, wide, dims(wide), VEC_FMT_BINARY, out, 1);
    if (rc < 0) {
        vec_release(env, m, wide);
        return vec_push(env, rc, func);
    }
    return 0;
}

int32_t
vec_convert(xqenv* env, rt_memobj* m, uint8_t* src, uint16_t dims_, uint16_t target_tw,
            uint8_t** out, int32_t flag)
{
    static const char* const func = "vec_convert";
    if (dims_ != dims(src)) {
        return vec_push(env, VEC_ERR_DIM_MISMATCH, func);
    }
    const uint8_t tfmt = static_cast<uint8_t>(target_tw & 0xFF);
    const bool to_sparse = (target_tw >> 8) != 0;
    const bool from_sparse = src[3] != 0;
    int32_t rc;
    if (to_sparse == from_sparse) {
        rc = from_sparse ? spvec_convert_for_sparse(env, m, src, dims_, target_tw, out, flag)
                         : vec_convert_for_dense(env, m, src, dims_, tfmt, out, flag);
    } else if (tfmt == format(src)) {
        rc = to_sparse ? spvec_dense_to_sparse(env, m, src, out, flag)
                       : spvec_sparse_to_dense(env, m, src, out, flag);
    } else if (to_sparse) {
        rc = format(src) == VEC_FMT_BINARY
                 ? vec_push(env, VEC_ERR_BINARY_CVT, "spvec_dense_to_sparse_and_convert")
                 : spvec_dense_to_sparse_and_convert(env, m, src, tfmt, out, flag);
    } else {
        rc = spvec_sparse_to_dense_and_convert(env, m, src, tfmt, out, flag);
    }
    return rc < 0 ? vec_push(env, rc, func) : rc;
}

int32_t
vec_convert_for_hook(xqenv* env, rt_memobj* m, uint8_t* src, uint16_t dims_, uint16_t target_tw,
                     uint8_t** out, int32_t flag)
{
    return vec_convert(env, m, src, dims_, target_tw, out, flag);
}

int32_t
vec_convert_small2big(xqenv* env, rt_memobj* m, uint8_t** a, uint8_t** b, int32_t /*flag*/)
{
    static const char* const func = "vec_convert_small2big";
    const uint16_t ta = type_word(*a), tb = type_word(*b);
    if (ta == tb) {
        return 0;
    }
    uint16_t la = 0, lb = 0;
    if (vec_get_format_len(env, format(*a), &la) < 0 ||
        vec_get_format_len(env, format(*b), &lb) < 0) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    uint8_t** from = la < lb ? a : b;
    uint8_t** to = la < lb ? b : a;
    uint8_t* res = nullptr;
    const int32_t rc = vec_convert(env, m, *from, dims(*to), type_word(*to), &res, 1);
    if (rc < 0) {
        return vec_push(env, rc, func);
    }
    *from = res;
    return 0;
}

}  // extern "C"
