// Element-wise and scalar arithmetic and the SUM accumulation. Dense operations
// work in place; sparse ones build a new value and drop zero results where the
// operation calls for it.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "vec_acc.h"
#include "vec_int.h"
#include "xq/vec.h"

using namespace vec_acc;

namespace {

// A float32 result of two vectors: NaN and infinities are outside the format.
int32_t
put_f32_checked(uint8_t* d, uint32_t i, float r)
{
    if (!isfinite(r)) {
        return VEC_ERR_RANGE;
    }
    put_f32(d, i, r);
    return 0;
}

int32_t
put_i8_checked(uint8_t* d, uint32_t i, int64_t r)
{
    if (r < -128 || r > 127) {
        return VEC_ERR_RANGE;
    }
    put_i8(d, i, static_cast<int32_t>(r));
    return 0;
}

// An int8 result computed in double: truncated toward zero, then the range rule.
int32_t
put_i8_from_double(uint8_t* d, uint32_t i, double r)
{
    // Written as a negated range so that NaN fails too. -128.9 becomes -128 and 127.9 becomes 127,
    // while 128.0 is refused. The bounds also keep the conversion to int64_t defined.
    if (!(r > -129.0 && r < 128.0)) {
        return VEC_ERR_RANGE;
    }
    return put_i8_checked(d, i, static_cast<int64_t>(trunc(r)));
}

enum Op { OP_ADD, OP_SUB, OP_MUL, OP_DIV };

// A zero divisor is not tested: the quotient is then infinite or NaN, which put_i8_from_double
// refuses and the float formats store in the scalar operations.
double
apply(Op op, double x, double y)
{
    switch (op) {
    case OP_ADD:
        return x + y;
    case OP_SUB:
        return x - y;
    case OP_MUL:
        return x * y;
    default:
        return x / y;
    }
}

// Has no case for OP_DIV, which would fall into the default and multiply. dense_pair and sp_pair,
// its callers, are given only add, subtract and multiply.
float
applyf(Op op, float x, float y)
{
    switch (op) {
    case OP_ADD:
        return x + y;
    case OP_SUB:
        return x - y;
    default:
        return x * y;
    }
}

// Dense a op b into dst, element by element over a's dimension count.
int32_t
dense_pair(xqenv* env, const uint8_t* a, const uint8_t* b, uint8_t* dst, Op op, const char* func)
{
    // The elements of a and b are both read in the format of dst, and n comes from a alone, so
    // callers must pass values that agree in format and dimension count.
    const uint8_t fmt = format(dst);
    const uint32_t n = dims(a);
    if (fmt == VEC_FMT_BINARY || format(a) == VEC_FMT_BINARY || format(b) == VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_ARITH_BINARY, func);
    }
    if (fmt > VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    // Element i is read before it is written and no other is touched, so dst may be a itself.
    // After an error the elements before i already hold results.
    for (uint32_t i = 0; i < n; i++) {
        int32_t rc = 0;
        if (fmt == VEC_FMT_FLOAT32) {
            rc = put_f32_checked(data(dst), i, applyf(op, f32(data(a), i), f32(data(b), i)));
        } else if (fmt == VEC_FMT_FLOAT64) {
            // Unlike float32, a float64 result is stored without a test for NaN or infinity.
            put_f64(data(dst), i, apply(op, f64(data(a), i), f64(data(b), i)));
        } else if (fmt == VEC_FMT_INT8) {
            // Widened so that the exact result reaches the range check: 100 + 50 gives 150 and
            // fails rather than wrapping.
            const int64_t x = i8(data(a), i), y = i8(data(b), i);
            rc =
                put_i8_checked(data(dst), i, op == OP_ADD ? x + y : (op == OP_SUB ? x - y : x * y));
        }
        if (rc < 0) {
            return vec_push(env, rc, func);
        }
    }
    return 0;
}

// Dense a op x into dst; add rounds x to float32 first for float32 elements.
int32_t
dense_scalar(xqenv* env, const uint8_t* a, uint8_t* dst, double x, Op op, const char* func)
{
    const uint8_t fmt = format(a);
    const uint32_t n = dims(a);
    if (fmt > VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    if (fmt == VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_ARITH_BINARY, func);
    }
    for (uint32_t i = 0; i < n; i++) {
        int32_t rc = 0;
        if (fmt == VEC_FMT_FLOAT32) {
            const float e = f32(data(a), i);
            // Subtract, multiply and divide work in double and round once at the end. No result is
            // tested for infinity here, unlike in dense_pair. Only data is written, so dst must
            // already carry a matching header.
            put_f32(data(dst), i,
                    op == OP_ADD ? e + static_cast<float>(x)
                                 : static_cast<float>(apply(op, static_cast<double>(e), x)));
        } else if (fmt == VEC_FMT_FLOAT64) {
            put_f64(data(dst), i, apply(op, f64(data(a), i), x));
        } else if (fmt == VEC_FMT_INT8) {
            // Fractions are cut off: 7 / 2 stores 3 and -7 / 2 stores -3.
            rc = put_i8_from_double(data(dst), i, apply(op, i8(data(a), i), x));
        }
        if (rc < 0) {
            return vec_push(env, rc, func);
        }
    }
    return 0;
}

// Stores a sparse result element r at slot k; float32 and int8 are checked.
int32_t
sp_store(uint8_t fmt, uint8_t* d, uint32_t k, double r)
{
    if (fmt == VEC_FMT_FLOAT32) {
        return put_f32_checked(d, k, static_cast<float>(r));
    }
    if (fmt == VEC_FMT_FLOAT64) {
        put_f64(d, k, r);
        return 0;
    }
    // A fraction is an error here instead of being cut off. NaN differs from itself and so fails
    // this test as well; infinity passes it and is refused by the range check that follows.
    if (r != trunc(r)) {
        return VEC_ERR_RANGE;
    }
    return put_i8_from_double(d, k, r);
}

// Copies the first count entries of a sparse value into a new exact one; the
// larger one is released.
int32_t
sp_shrink(xqenv* env, rt_memobj* m, uint8_t* big, uint32_t count, uint8_t** out, const char* func)
{
    // big is used up on every path, also when the allocation fails, so the caller must not touch
    // it afterwards.
    uint8_t* res = nullptr;
    const uint8_t fmt = format(big);
    if (spvec_create(env, m, dims(big), static_cast<uint16_t>(count), fmt, &res) < 0) {
        vec_release(env, m, big);
        return vec_push(env, VEC_ERR_NO_MEMORY, func);
    }
    memcpy(sp_idx(res), sp_idx(big), 2 * count);
    // sp_data finds the data through the count in each header. The header of big must therefore
    // still hold its original count: with 5 slots its data starts at offset 16, while a result of
    // 3 entries has it at 12.
    memcpy(sp_data(res), sp_data(big), count * elem_size(fmt));
    vec_release(env, m, big);
    *out = res;
    return 0;
}

// Merges two index lists that must both be ascending into a new value; a and b are left alone.
// Indexes 1, 4 and 4, 6 give 1, 4, 6 for add and subtract, and only 4 for multiply. The result
// takes its dimension count from a.
int32_t
sp_pair(xqenv* env, rt_memobj* m, const uint8_t* a, const uint8_t* b, uint8_t** out, Op op,
        const char* func)
{
    const uint8_t fmt = format(a);
    if (fmt == VEC_FMT_BINARY || format(b) == VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_ARITH_BINARY, func);
    }
    if (fmt == 0 || fmt > VEC_FMT_BINARY || format(b) != fmt) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    const uint32_t na = sp_n(a), nb = sp_n(b);
    // Multiply can yield at most the shorter list, add and subtract at most both lists together.
    // Capping the sum at dims also keeps it within the uint16_t count: lists of 3 and 4 with dims
    // 5 reserve 5 slots.
    uint32_t cap = op == OP_MUL ? (na < nb ? na : nb) : na + nb;
    if (op != OP_MUL && cap > dims(a)) {
        cap = dims(a);
    }
    uint8_t* res = nullptr;
    if (spvec_create(env, m, dims(a), static_cast<uint16_t>(cap), fmt, &res) < 0) {
        return vec_push(env, VEC_ERR_NO_MEMORY, func);
    }
    uint8_t* d = sp_data(res);
    uint32_t i = 0, j = 0, k = 0;
    int32_t rc = 0;
    // Appends one entry. After an error it does nothing, and the merge loop ends on rc. A result
    // of -0.0 also compares equal to 0 and is dropped unless keep_zero is set.
    auto emit = [&](uint16_t idx, double r, bool keep_zero) {
        if (rc < 0 || (!keep_zero && r == 0)) {
            return;
        }
        if (k >= cap) {
            rc = VEC_ERR_TOO_MANY;  // indexes beyond the dimension count
            return;
        }
        rc = sp_store(fmt, d, k, r);
        put_u16(sp_idx(res) + 2 * k, idx);
        k++;
    };
    while ((i < na || j < nb) && rc == 0) {
        // The bounds are tested before sp_index is called, so an exhausted list is not read past
        // its end. If neither side comes first, the indexes are equal and both lists advance.
        const bool a_first = j >= nb || (i < na && sp_index(a, i) < sp_index(b, j));
        const bool b_first = !a_first && (i >= na || sp_index(b, j) < sp_index(a, i));
        if (a_first) {
            // An index missing on one side stands for 0, so its product is not stored.
            if (op != OP_MUL) {
                emit(sp_index(a, i), value(sp_data(a), fmt, i), true);
            }
            i++;
        } else if (b_first) {
            if (op != OP_MUL) {
                const double y = value(sp_data(b), fmt, j);
                // The missing left side counts as 0, so the result is -y. For int8 a y of -128
                // becomes 128 and ends in a range error.
                emit(sp_index(b, j), op == OP_SUB ? -y : y, true);
            }
            j++;
        } else {
            double r;
            if (fmt == VEC_FMT_FLOAT32) {
                r = applyf(op, f32(sp_data(a), i), f32(sp_data(b), j));
            } else {
                r = apply(op, value(sp_data(a), fmt, i), value(sp_data(b), fmt, j));
            }
            // Add and subtract drop entries that cancel out, such as 3 + -3. A zero product at a
            // shared index stays stored.
            emit(sp_index(a, i), r, op == OP_MUL);
            i++, j++;
        }
    }
    if (rc < 0) {
        vec_release(env, m, res);
        return vec_push(env, rc, func);
    }
    // With every slot used, the value already has its exact size and needs no copy.
    if (k == cap) {
        *out = res;
        return 0;
    }
    return sp_shrink(env, m, res, k, out, func);
}

// Applies x to the stored entries only; absent zeros stay absent, even for add and subtract.
// Adding 1 to [4,[2],[5]] gives [4,[2],[6]].
int32_t
sp_scalar(xqenv* env, rt_memobj* m, const uint8_t* a, uint8_t** out, double x, Op op,
          const char* func)
{
    const uint8_t fmt = format(a);
    if (fmt > VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    const uint32_t n = sp_n(a);
    // A binary value without entries is allowed and yields an empty copy.
    if (fmt == VEC_FMT_BINARY && n > 0) {
        return vec_push(env, VEC_ERR_ARITH_BINARY, func);
    }
    uint8_t* res = nullptr;
    if (spvec_create(env, m, dims(a), static_cast<uint16_t>(n), fmt, &res) < 0) {
        return vec_push(env, VEC_ERR_NO_MEMORY, func);
    }
    const uint32_t sz = elem_size(fmt);
    uint8_t* d = sp_data(res);
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; i++) {
        // Add works in double here too, whereas dense_scalar first rounds x to float32 for float32
        // elements.
        const double r = apply(op, value(sp_data(a), fmt, i), x);
        int32_t rc = 0;
        if (fmt == VEC_FMT_FLOAT32) {
            put_f32(d, k, static_cast<float>(r));
        } else if (fmt == VEC_FMT_FLOAT64) {
            put_f64(d, k, r);
        } else {
            rc = put_i8_from_double(d, k, r);
        }
        if (rc < 0) {
            vec_release(env, m, res);
            return vec_push(env, rc, func);
        }
        // Looks at the stored bytes, not at r, so an int8 result of 0.5 counts as zero once it is
        // cut to 0, while a float -0.0 has its sign bit set and is kept.
        bool zero = true;
        for (uint32_t b = 0; b < sz; b++) {
            zero = zero && d[k * sz + b] == 0;
        }
        // Division keeps its zeros. For the other operations k stays put after a zero, and the
        // next result overwrites the slot.
        if (op == OP_DIV || !zero) {
            put_u16(sp_idx(res) + 2 * k, sp_index(a, i));
            k++;
        }
    }
    // Runs even if nothing was dropped, so *out is a second block and res is gone.
    return sp_shrink(env, m, res, k, out, func);
}

}  // namespace

extern "C" {

// This and the next two leave a and b unchanged and return a new value in *out, which the caller
// owns. The name passed along is the one under which errors are pushed.
int32_t
spvec_add_low(xqenv* env, rt_memobj* m, const uint8_t* a, const uint8_t* b, uint8_t** out)
{
    return sp_pair(env, m, a, b, out, OP_ADD, "spvec_add_low");
}
int32_t
spvec_sub_low(xqenv* env, rt_memobj* m, const uint8_t* a, const uint8_t* b, uint8_t** out)
{
    return sp_pair(env, m, a, b, out, OP_SUB, "spvec_sub_low");
}
int32_t
spvec_mul_low(xqenv* env, rt_memobj* m, const uint8_t* a, const uint8_t* b, uint8_t** out)
{
    return sp_pair(env, m, a, b, out, OP_MUL, "spvec_mul_low");
}
int32_t
spvec_add_double_low(xqenv* env, rt_memobj* m, const uint8_t* a, uint8_t** out, double x)
{
    return sp_scalar(env, m, a, out, x, OP_ADD, "spvec_add_double_low");
}
int32_t
spvec_sub_double_low(xqenv* env, rt_memobj* m, const uint8_t* a, uint8_t** out, double x)
{
    return sp_scalar(env, m, a, out, x, OP_SUB, "spvec_sub_double_low");
}
int32_t
spvec_mul_double_low(xqenv* env, rt_memobj* m, const uint8_t* a, uint8_t** out, double x)
{
    return sp_scalar(env, m, a, out, x, OP_MUL, "spvec_mul_double_low");
}
int32_t
spvec_div_double_low(xqenv* env, rt_memobj* m, const uint8_t* a, uint8_t** out, double x)
{
    return sp_scalar(env, m, a, out, x, OP_DIV, "spvec_div_double_low");
}

// Any nonzero storage means sparse and gives a new value. The dense sum overwrites a, and *out
// then equals a, so a caller must not release both.
int32_t
vec_add(xqenv* env, rt_memobj* m, uint8_t* a, const uint8_t* b, uint16_t storage, uint8_t** out)
{
    if (storage != 0) {
        const int32_t rc = spvec_add_low(env, m, a, b, out);
        return rc < 0 ? vec_push(env, rc, "vec_add") : rc;
    }
    const int32_t rc = dense_pair(env, a, b, a, OP_ADD, "vec_add_low");
    if (rc < 0) {
        return vec_push(env, rc, "vec_add");
    }
    *out = a;
    return 0;
}

int32_t
vec_sub(xqenv* env, rt_memobj* m, uint8_t* a, const uint8_t* b, uint16_t storage, uint8_t** out)
{
    if (storage != 0) {
        const int32_t rc = spvec_sub_low(env, m, a, b, out);
        return rc < 0 ? vec_push(env, rc, "vec_sub") : rc;
    }
    // *out is read as well as written: it must be null, or a dense value whose header already has
    // the right format. vec_add and vec_mul ignore what it holds.
    uint8_t* dst = *out != nullptr ? *out : a;
    const int32_t rc = dense_pair(env, a, b, dst, OP_SUB, "vec_sub_low");
    if (rc < 0) {
        return vec_push(env, rc, "vec_sub");
    }
    *out = dst;
    return 0;
}

int32_t
vec_mul(xqenv* env, rt_memobj* m, uint8_t* a, const uint8_t* b, uint16_t storage, uint8_t** out)
{
    if (storage != 0) {
        const int32_t rc = spvec_mul_low(env, m, a, b, out);
        return rc < 0 ? vec_push(env, rc, "vec_mul") : rc;
    }
    const int32_t rc = dense_pair(env, a, b, a, OP_MUL, "vec_mul_low");
    if (rc < 0) {
        return vec_push(env, rc, "vec_mul");
    }
    *out = a;
    return 0;
}

static int32_t
scalar_entry(xqenv* env, rt_memobj* m, uint8_t* a, uint16_t storage, uint8_t** out, double x, Op op,
             const char* func, const char* low)
{
    int32_t rc;
    if (storage != 0) {
        rc = sp_scalar(env, m, a, out, x, op, low);
    } else {
        // Add overwrites a whatever *out holds; the other operations write to *out if it is not
        // null. *out itself changes only on success.
        uint8_t* dst = (op == OP_ADD || *out == nullptr) ? a : *out;
        rc = dense_scalar(env, a, dst, x, op, low);
        if (rc == 0) {
            *out = dst;
        }
    }
    return rc < 0 ? vec_push(env, rc, func) : rc;
}

// The choice by storage only selects the name for error reports; scalar_entry makes the same
// choice for the work itself.
int32_t
vec_add_double(xqenv* env, rt_memobj* m, uint8_t* a, uint16_t storage, uint8_t** out, double x)
{
    return scalar_entry(env, m, a, storage, out, x, OP_ADD, "vec_add_double",
                        storage ? "spvec_add_double_low" : "vec_add_double_low");
}
int32_t
vec_sub_double(xqenv* env, rt_memobj* m, uint8_t* a, uint16_t storage, uint8_t** out, double x)
{
    return scalar_entry(env, m, a, storage, out, x, OP_SUB, "vec_sub_double",
                        storage ? "spvec_sub_double_low" : "vec_sub_double_low");
}
int32_t
vec_mul_double(xqenv* env, rt_memobj* m, uint8_t* a, uint16_t storage, uint8_t** out, double x)
{
    return scalar_entry(env, m, a, storage, out, x, OP_MUL, "vec_mul_double",
                        storage ? "spvec_mul_double_low" : "vec_mul_double_low");
}
int32_t
vec_div_double(xqenv* env, rt_memobj* m, uint8_t* a, uint16_t storage, uint8_t** out, double x)
{
    return scalar_entry(env, m, a, storage, out, x, OP_DIV, "vec_div_double",
                        storage ? "spvec_div_double_low" : "vec_div_double_low");
}

// acc holds float64 elements whatever the format of v, so int8 input cannot leave its range: 100 +
// 100 adds up to 200.0. acc must be dense and already initialised.
int32_t
vec_add_for_sum(xqenv* env, uint8_t* acc, const uint8_t* v)
{
    const uint8_t fmt = format(v);
    uint8_t* sum = data(acc);
    // The storage byte is the high half of this word and the format the low half, so one
    // comparison separates sparse from dense.
    if (type_word(v) >= VEC_TYPE_SPARSE) {
        if (fmt == VEC_FMT_BINARY || fmt > VEC_FMT_BINARY) {
            return 0;
        }
        for (uint32_t i = 0; i < sp_n(v); i++) {
            const uint16_t x = sp_index(v, i);
            // Indexes at or beyond the dimension count of acc are skipped, which keeps the write
            // inside it.
            if (x < dims(acc)) {
                put_f64(sum, x, f64(sum, x) + value(sp_data(v), fmt, i));
            }
        }
        return 0;
    }
    if (fmt > VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_FORMAT, "vec_add_for_sum_low");
    }
    // A binary vector adds nothing and is not an error here, unlike in dense_pair.
    if (fmt == VEC_FMT_BINARY || fmt == 0) {
        return 0;
    }
    // With different dimension counts only the common leading elements are added.
    const uint32_t n = dims(v) < dims(acc) ? dims(v) : dims(acc);
    for (uint32_t i = 0; i < n; i++) {
        put_f64(sum, i, f64(sum, i) + value(data(v), fmt, i));
    }
    return 0;
}

}  // extern "C"
