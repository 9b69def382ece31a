// Norms, normalisation in place, equality across formats and a total order for
// sorting, over both storage forms.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "vec_acc.h"
#include "vec_int.h"
#include "xq/vec.h"

using namespace vec_acc;

namespace {

// A total order on doubles: NaN after every number and equal to NaN; -0.0
// equals 0.0.
int32_t
cmp_num(double x, double y)
{
    // NaN has to be settled before the comparisons below: both < and > are false for a NaN, so it
    // would come out equal to every number and the order would no longer be consistent for
    // sorting.
    const bool nx = isnan(x), ny = isnan(y);
    if (nx || ny) {
        return nx && ny ? 0 : (nx ? 1 : -1);
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Sign of a stored element against the implicit 0 of an unlisted dimension: a
// stored element that is 0 or more (or NaN) counts as the greater.
int32_t
stored_sign(double x)
{
    // The result is never 0, so a listed element against an unlisted one always decides: 0.5 gives
    // 1, -2 gives -1, and a stored 0.0 still gives 1.
    return cmp_num(x, 0.0) >= 0 ? 1 : -1;
}

}  // namespace

extern "C" {

// Sums squares in double, whatever the element format. An unknown format leaves the sum at 0 and
// still returns 0, so success alone doesn't prove the format was valid.
int32_t
vec_inner_self(xqenv* /*env*/, const uint8_t* v, double* out)
{
    const uint8_t fmt = format(v);
    const uint32_t n = dims(v);
    const uint8_t* x = data(v);
    double s = 0;
    if (fmt == VEC_FMT_BINARY) {
        // A set bit squared is 1, so the sum of squares is the number of set bits, looked up one
        // packed byte of eight dimensions at a time.
        for (uint32_t i = 0; i < n / 8; i++) {
            s += global_vec_var.popcount[x[i]];
        }
    } else if (fmt >= VEC_FMT_FLOAT32 && fmt <= VEC_FMT_INT8) {
        for (uint32_t i = 0; i < n; i++) {
            const double e = value(x, fmt, i);
            s += e * e;
        }
    }
    *out = s;
    return 0;
}

double
spvec_l1_norm_low(const uint8_t* v)
{
    const uint8_t fmt = format(v);
    if (fmt < VEC_FMT_FLOAT32 || fmt > VEC_FMT_INT8) {
        return 0.0;
    }
    double s = 0;
    for (uint32_t i = 0; i < sp_n(v); i++) {
        s += fabs(value(sp_data(v), fmt, i));
    }
    return s;
}

// Square root of the self inner product: elements 3 and 4 give 25, then 5. On failure *out keeps
// its old value, because the sum is gathered in a local first.
int32_t
vec_norm_low(xqenv* env, const uint8_t* v, double* out)
{
    double s = 0;
    const int32_t rc = vec_inner_self(env, v, &s);
    if (rc < 0) {
        return vec_push(env, rc, "vec_norm_low");
    }
    *out = sqrt(s);
    return 0;
}

int32_t
spvec_norm_low(xqenv* /*env*/, const uint8_t* v, double* out)
{
    *out = sqrt(spvec_inner_self(v));
    return 0;
}

// A nonzero storage word selects the sparse routine. A failure is pushed again under this
// function's name, so the error stack shows the call path.
int32_t
vec_norm(xqenv* env, const uint8_t* v, uint16_t storage, double* out)
{
    const int32_t rc = storage != 0 ? spvec_norm_low(env, v, out) : vec_norm_low(env, v, out);
    return rc < 0 ? vec_push(env, rc, "vec_norm") : rc;
}

// Shared by both storage forms. The caller passes the sum of squares, not the norm, and n is the
// number of elements physically present, which for a sparse vector is its stored count.
static int32_t
divide_elems(xqenv* env, uint8_t* x, uint8_t fmt, uint32_t n, double sum, const char* func)
{
    // A zero vector has no direction and would divide by 0, so it is left unchanged and reported
    // as success. This comes before the format test, so an all-zero int8 or binary vector succeeds
    // too.
    if (sum == 0) {
        return 0;
    }
    // Unit-length elements are fractions in general, which these two formats can't hold in place.
    if (fmt == VEC_FMT_INT8 || fmt == VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_INVALID_DATA, func);
    }
    const double norm = sqrt(sum);
    for (uint32_t i = 0; i < n; i++) {
        if (fmt == VEC_FMT_FLOAT32) {
            // The division is done in double and rounded to single once, on storing. With a sum of
            // 25, elements 3 and 4 become 0.6 and 0.8.
            put_f32(x, i, static_cast<float>(static_cast<double>(f32(x, i)) / norm));
        } else {
            put_f64(x, i, f64(x, i) / norm);
        }
    }
    return 0;
}

int32_t
vec_normalization_low(xqenv* env, uint8_t* v)
{
    static const char* const func = "vec_normalization_low";
    if (format(v) > VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    double s = 0;
    // The return code can be ignored here because vec_inner_self returns 0 on every path.
    vec_inner_self(env, v, &s);
    return divide_elems(env, data(v), format(v), dims(v), s, func);
}

int32_t
spvec_normalization_low(xqenv* env, uint8_t* v)
{
    static const char* const func = "spvec_normalization_low";
    if (format(v) > VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_FORMAT, func);
    }
    // Only the element values are rescaled; the index list and the stored count stay as they are.
    return divide_elems(env, sp_data(v), format(v), sp_n(v), spvec_inner_self(v), func);
}

int32_t
vec_normalization(xqenv* env, uint8_t* v, uint16_t storage)
{
    const int32_t rc =
        storage != 0 ? spvec_normalization_low(env, v) : vec_normalization_low(env, v);
    return rc < 0 ? vec_push(env, rc, "vec_normalization") : rc;
}

// Returns 1 for equal and 0 for different. A null argument or differing dimension counts give 0,
// not an error.
int32_t
vec_equal_low(xqenv* /*env*/, const uint8_t* a, const uint8_t* b)
{
    if (a == nullptr || b == nullptr || dims(a) != dims(b)) {
        return 0;
    }
    const uint8_t fa = format(a), fb = format(b);
    const uint32_t n = dims(a);
    if (fa == fb) {
        // Within one format the raw bytes decide, so 0.0 and -0.0 differ here while two NaNs with
        // the same bits match. The mixed-format loop below compares as numbers instead.
        return memcmp(data(a), data(b), vec_data_size(dims(a), fa)) == 0 ? 1 : 0;
    }
    if (fa > VEC_FMT_BINARY || fb > VEC_FMT_BINARY || fa == 0 || fb == 0) {
        return 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        // Binary against another format: the other's value must be the bit.
        if (!(value(data(a), fa, i) == value(data(b), fb, i))) {
            return 0;
        }
    }
    return 1;
}

int32_t
spvec_equal_low(xqenv* env, const uint8_t* a, const uint8_t* b)
{
    const uint8_t fa = format(a), fb = format(b);
    if (fa > VEC_FMT_BINARY || fb > VEC_FMT_BINARY) {
        return vec_push(env, VEC_ERR_FORMAT, "spvec_equal_low");
    }
    const uint32_t n = sp_n(a);
    if (n != sp_n(b) || dims(a) != dims(b)) {
        return 0;
    }
    // Both vectors must list exactly the same dimensions. An explicitly stored 0 against an
    // unlisted dimension therefore makes them unequal.
    if (memcmp(sp_idx(a), sp_idx(b), 2u * n) != 0) {
        return 0;
    }
    if (fa == fb) {
        // A sparse binary vector has no element data, so the length is multiplied by 0 and the
        // matching index lists alone decide.
        return memcmp(sp_data(a), sp_data(b), n * elem_size(fa) * (fa != VEC_FMT_BINARY)) == 0 ? 1
                                                                                               : 0;
    }
    if (fa == 0 || fb == 0) {
        return 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        if (!(sp_value(sp_data(a), fa, i) == sp_value(sp_data(b), fb, i))) {
            return 0;
        }
    }
    return 1;
}

int32_t
vec_equal(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t storage)
{
    const int32_t rc = storage != 0 ? spvec_equal_low(env, a, b) : vec_equal_low(env, a, b);
    return rc < 0 ? vec_push(env, rc, "vec_equal") : rc;
}

// Lexicographic order over the first count elements, giving -1, 0 or 1, or 2 when there was
// nothing to compare. There is no env here, so the error code is returned without being pushed.
int32_t
vec_compare_directly(const uint8_t* a_data, const uint8_t* b_data, uint32_t count, uint8_t fmt_a,
                     uint8_t fmt_b, int32_t* out)
{
    if ((fmt_a == VEC_FMT_BINARY) != (fmt_b == VEC_FMT_BINARY)) {
        return VEC_ERR_FORMAT_MISMATCH;
    }
    if (count == 0) {
        *out = 2;
        return 0;
    }
    if (fmt_a == VEC_FMT_BINARY) {
        // Packed bits are compared as unsigned bytes, and the first differing byte decides.
        for (uint32_t i = 0; i < count / 8; i++) {
            if (a_data[i] != b_data[i]) {
                *out = a_data[i] < b_data[i] ? -1 : 1;
                return 0;
            }
        }
        *out = 0;
        return 0;
    }
    for (uint32_t i = 0; i < count; i++) {
        const int32_t c = cmp_num(value(a_data, fmt_a, i), value(b_data, fmt_b, i));
        if (c != 0) {
            *out = c;
            return 0;
        }
    }
    *out = 0;
    return 0;
}

// Compares the common leading dimensions first and uses length only to break a tie: [1,2] sorts
// before [1,2,3], but [1,3] sorts after it.
int32_t
vec_compare_low(const uint8_t* a, const uint8_t* b, int32_t* out)
{
    const uint16_t da = dims(a), db = dims(b);
    const uint32_t count = da < db ? da : db;
    int32_t c = 0;
    const int32_t rc = vec_compare_directly(data(a), data(b), count, format(a), format(b), &c);
    if (rc < 0) {
        return rc;
    }
    if (c == 0 || c == 2) {
        c = da == db ? 0 : (da > db ? 1 : -1);
    }
    *out = c;
    return 0;
}

int32_t
spvec_compare_binary(const uint8_t* a_idx, const uint8_t* b_idx, uint32_t count, int32_t* out)
{
    const int c = memcmp(a_idx, b_idx, 2u * count);
    *out = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return 0;
}

// Walks two index lists in step. Both must be ascending, since the first position where the
// indexes differ is taken as a dimension that only one side stores.
int32_t
spvec_compare_directly(const uint8_t* a_data, const uint8_t* b_data, const uint8_t* a_idx,
                       const uint8_t* b_idx, uint32_t count, uint8_t fmt_a, uint8_t fmt_b,
                       int32_t* out)
{
    if (count == 0) {
        *out = 2;
        return 0;
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint16_t ia = u16(a_idx + 2 * i), ib = u16(b_idx + 2 * i);
        // Here a stores a dimension that b leaves at 0, so the sign of a's element decides: 5 at
        // index 2 against a b that starts at index 3 makes a the greater, and -5 makes it the
        // smaller.
        if (ia < ib) {
            *out = stored_sign(sp_value(a_data, fmt_a, i));
            return 0;
        }
        // The mirror case: the element belongs to b, so its sign is negated to express the result
        // from a's side.
        if (ib < ia) {
            *out = -stored_sign(sp_value(b_data, fmt_b, i));
            return 0;
        }
        const int32_t c = cmp_num(sp_value(a_data, fmt_a, i), sp_value(b_data, fmt_b, i));
        if (c != 0) {
            *out = c;
            return 0;
        }
    }
    *out = 0;
    return 0;
}

int32_t
spvec_compare_low(const uint8_t* a, const uint8_t* b, int32_t* out)
{
    const uint8_t fa = format(a), fb = format(b);
    if (fa != fb && (fa == VEC_FMT_BINARY || fb == VEC_FMT_BINARY)) {
        return VEC_ERR_FORMAT_MISMATCH;
    }
    const uint32_t na = sp_n(a), nb = sp_n(b);
    const uint32_t count = na < nb ? na : nb;
    int32_t c = 0;
    if (fa == VEC_FMT_BINARY) {
        for (uint32_t i = 0; i < count && c == 0; i++) {
            const uint16_t ia = sp_index(a, i), ib = sp_index(b, i);
            if (ia != ib) {
                // The lower index is a bit set in one vector and clear in the other, so the vector
                // holding it is the greater.
                c = ia < ib ? 1 : -1;
            }
        }
        if (c == 0 && na != nb) {
            c = na > nb ? 1 : -1;
        }
    } else {
        spvec_compare_directly(sp_data(a), sp_data(b), sp_idx(a), sp_idx(b), count, fa, fb, &c);
        if (c == 2) {
            c = 0;
        }
        // The shared entries tied and b has more. Its next element faces an implicit 0 in a only
        // if a has that dimension. With a of 4 dimensions and that element at index 6, the test
        // fails and the dimension counts decide below.
        if (c == 0 && na < nb && sp_index(b, na) < dims(a)) {
            c = -stored_sign(sp_value(sp_data(b), fb, na));
        } else if (c == 0 && nb < na && sp_index(a, nb) < dims(b)) {
            c = stored_sign(sp_value(sp_data(a), fa, nb));
        }
    }
    // Reached with 0 only when no element decided; the vector with more dimensions is then the
    // greater.
    if (c == 0) {
        c = dims(a) == dims(b) ? 0 : (dims(a) > dims(b) ? 1 : -1);
    }
    *out = c;
    return 0;
}

int32_t
vec_compare(const uint8_t* a, const uint8_t* b, uint16_t storage, int32_t* out)
{
    return storage != 0 ? spvec_compare_low(a, b, out) : vec_compare_low(a, b, out);
}

}  // extern "C"
