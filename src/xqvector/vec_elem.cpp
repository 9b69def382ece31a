// Element readers and writers of the four formats, shared by both text forms.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vec_int.h"
#include "xq/cpu.h"
#include "xq/ntype.h"
#include "xq/xdec.h"

namespace {

// Turns one vector element between text and stored bytes. The readers parse the text into a double
// or a 64-bit integer, check it against the element's range and write elem only once every check
// has passed; a failure is pushed on the error stack and its code returned. The writers go the
// other way, appending at *cursor, where the caller must have room for the text and a closing NUL.
// They leave *cursor on that NUL, so the next piece written overwrites it.
constexpr int32_t kOverflow = -6102;
// Positive, unlike the two codes around it, so a plain test for a negative result misses it and it
// has to be compared by name.
constexpr int32_t kEmptyText = 109;
constexpr int32_t kPrecision = -6122;

// Mode 0 selects the dense text's syntax code, any other mode the sparse one.
int32_t
syntax_code(int32_t mode)
{
    return mode == 0 ? VEC_ERR_SYNTAX : VEC_ERR_SP_SYNTAX;
}

// The double of an element text: the special words first when FLOAT_MODE lets
// them through, else the decimal reader, whose codes become the vector codes.
int32_t
read_double(xqenv* env, int32_t mode, const char* text, uint32_t len, double* d, const char* fn)
{
    const int32_t float_mode = vec_setting_float_mode(env);
    // A text not taken as a special word falls through to the decimal reader.
    if (float_mode != 0 && xq_double_special_from_str(float_mode, text, len, d) == 0) {
        return 0;
    }
    const int32_t rc = xq_double_from_char(text, len, d, 1);
    if (rc == kOverflow) {
        return vec_push(env, VEC_ERR_RANGE, fn);
    }
    if (rc < 0 || rc == kEmptyText) {
        return vec_push(env, syntax_code(mode), fn);
    }
    // Other non-negative codes are handed on, and the callers return them in place of 0 on
    // success.
    return rc;
}

// The integer of an int8 or binary element text, rounded half away from zero.
int32_t
read_integer(xqenv* env, int32_t mode, const char* text, uint32_t len, int64_t lo, int64_t hi,
             int64_t* out, const char* fn)
{
    // The length is narrowed to 16 bits below; without this test a text of 65537 bytes would be
    // read as a single byte.
    if (len > UINT16_MAX) {
        return vec_push(env, VEC_ERR_RANGE, fn);
    }
    int code = 0;
    const int64_t x = nstr_to_lint64(env, text, static_cast<uint16_t>(len), &code);
    if (code == kEmptyText) {
        return vec_push(env, VEC_ERR_CAST_STRING, fn);
    }
    // Both codes are negative, so they must be picked out before the general test below turns them
    // into syntax errors.
    if (code == kOverflow || code == kPrecision) {
        return vec_push(env, VEC_ERR_RANGE, fn);
    }
    if (code < 0) {
        return vec_push(env, syntax_code(mode), fn);
    }
    if (x < lo || x > hi) {
        return vec_push(env, VEC_ERR_RANGE, fn);
    }
    *out = x;
    return code;
}

int32_t
put_text(char** cursor, uint32_t* len, const char* text, uint32_t n)
{
    memcpy(*cursor, text, n);
    (*cursor)[n] = '\0';
    *cursor += n;
    *len = n;
    return 0;
}

int32_t
float_to_str(xqenv* env, double d, int32_t flag, char** cursor, uint32_t* len, const char* fn)
{
    const int32_t float_mode = vec_setting_float_mode(env);
    if (float_mode != 0 && (isinf(d) || isnan(d))) {
        uint32_t n = 0;
        xq_double_special_to_str(float_mode, *cursor, &n, d);
        *cursor += n;
        *len = n;
        return 0;
    }
    // Reached with an infinity only when FLOAT_MODE is 0. A NaN in that mode goes on to
    // vec_dou2char and comes out as "Nan".
    if (isinf(d)) {
        return vec_push(env, kOverflow, fn);
    }
    *len = static_cast<uint32_t>(vec_dou2char(flag, cursor, d));
    return 0;
}

}  // namespace

extern "C" {

int32_t
vec_str_to_float32(xqenv* env, void* elem, int32_t mode, const char* text, uint32_t len)
{
    double d = 0;
    const int32_t rc = read_double(env, mode, text, len, &d, __func__);
    if (rc < 0) {
        return rc;
    }
    // Only NaN passes among the values a float32 cannot hold: infinities, values
    // that overflow it and non-zero values that vanish in it are out of range.
    if (isinf(d) || ntype_is_float_overflow(d) != 0) {
        return vec_push(env, VEC_ERR_RANGE, __func__);
    }
    const auto f = static_cast<float>(d);
    // For example 1e-50 is a non-zero double but becomes 0 as a float. A text that really means
    // zero has d == 0 and passes.
    if (d != 0 && f == 0) {
        return vec_push(env, VEC_ERR_RANGE, __func__);
    }
    cpu_write_float(elem, f);
    return rc;
}

int32_t
vec_str_to_float64(xqenv* env, void* elem, int32_t mode, const char* text, uint32_t len)
{
    double d = 0;
    int32_t rc = read_double(env, mode, text, len, &d, __func__);
    if (rc < 0) {
        return rc;
    }
    if (d == 0) {
        // The decimal reader stops short of the subnormal range; strtod keeps it.
        char small[512];
        std::string big;
        const char* z = small;
        // strtod needs a NUL, which a text given by length may lack, so it is copied. Up to 511
        // bytes fit in small with their NUL; longer texts go to the string.
        if (len < sizeof(small)) {
            memcpy(small, text, len);
            small[len] = '\0';
        } else {
            big.assign(text, len);
            z = big.c_str();
        }
        const double again = strtod(z, nullptr);
        // A true zero reads as zero again and leaves d alone.
        if (again != 0 && !isinf(again)) {
            d = again;
        }
    }
    // Infinity is refused even when FLOAT_MODE let its word through; NaN is stored.
    if (isinf(d)) {
        return vec_push(env, VEC_ERR_RANGE, __func__);
    }
    cpu_write_double(elem, d);
    return rc;
}

int32_t
vec_str_to_int8(xqenv* env, void* elem, int32_t mode, const char* text, uint32_t len)
{
    int64_t x = 0;
    const int32_t rc = read_integer(env, mode, text, len, -128, 127, &x, __func__);
    if (rc < 0) {
        return rc;
    }
    cpu_write_1byte(elem, static_cast<uint8_t>(static_cast<int8_t>(x)));
    return rc;
}

int32_t
vec_str_to_binary(xqenv* env, void* elem, int32_t mode, const char* text, uint32_t len)
{
    // A binary byte list is only ever dense text, so both modes report the dense
    // syntax code.
    (void)mode;
    int64_t x = 0;
    const int32_t rc = read_integer(env, 0, text, len, 0, 255, &x, __func__);
    if (rc < 0) {
        return rc;
    }
    cpu_write_1byte(elem, static_cast<uint8_t>(x));
    return rc;
}

// Writes value in scientific form with trailing zeros cut and at least three exponent digits, and
// returns the bytes written without the NUL. 1.5 with flag 0 prints as "1.50000000E+00" and ends
// as "1.5E+000"; 100 ends as "1E+002".
int32_t
vec_dou2char(int32_t flag, char** cursor, double value)
{
    uint32_t n = 0;
    if (isnan(value)) {
        put_text(cursor, &n, "Nan", 3);
        return 3;
    }
    if (isinf(value)) {
        if (value > 0) {
            put_text(cursor, &n, "Inf", 3);
        } else {
            put_text(cursor, &n, "-Inf", 4);
        }
        return static_cast<int32_t>(n);
    }
    // Negative zero also compares equal to 0, so its sign is not printed.
    if (value == 0) {
        put_text(cursor, &n, "0", 1);
        return 1;
    }
    char tmp[48];
    // Nine significant digits for flag 0 and seventeen otherwise, enough to tell any two float32
    // or float64 values apart.
    snprintf(tmp, sizeof(tmp), flag == 0 ? "%1.8E" : "%1.16E", value);
    // NaN and infinities have returned above, so an 'E' is present.
    const char* e = strchr(tmp, 'E');
    size_t mant = static_cast<size_t>(e - tmp);
    if (memchr(tmp, '.', mant) != nullptr) {
        while (mant > 0 && tmp[mant - 1] == '0') {
            mant--;
        }
        // The point goes too when every decimal was a zero.
        if (mant > 0 && tmp[mant - 1] == '.') {
            mant--;
        }
    }
    char* out = *cursor;
    memcpy(out, tmp, mant);
    size_t w = mant;
    out[w++] = 'E';
    out[w++] = e[1];
    const char* digits = e + 2;
    const size_t nd = strlen(digits);
    // printf gives at least two exponent digits; this pads them to three, and a three-digit
    // exponent is left as it is.
    for (size_t i = nd; i < 3; i++) {
        out[w++] = '0';
    }
    memcpy(out + w, digits, nd);
    w += nd;
    out[w] = '\0';
    *cursor += w;
    return static_cast<int32_t>(w);
}

int32_t
vec_float32_to_str(xqenv* env, const void* elem, char** cursor, uint32_t* len)
{
    return float_to_str(env, static_cast<double>(cpu_read_float(elem)), 0, cursor, len, __func__);
}

int32_t
vec_float64_to_str(xqenv* env, const void* elem, char** cursor, uint32_t* len)
{
    return float_to_str(env, cpu_read_double(elem), 1, cursor, len, __func__);
}

int32_t
vec_int8_to_str(xqenv* env, const void* elem, char** cursor, uint32_t* len)
{
    (void)env;
    char tmp[8];
    // The cast brings the sign back: the stored byte 0xFF prints as -1.
    const int n = snprintf(tmp, sizeof(tmp), "%d", static_cast<int8_t>(cpu_read_1byte(elem)));
    return put_text(cursor, len, tmp, static_cast<uint32_t>(n));
}

int32_t
vec_binary_to_str(xqenv* env, const void* elem, char** cursor, uint32_t* len)
{
    (void)env;
    char tmp[8];
    const int n = snprintf(tmp, sizeof(tmp), "%u", static_cast<unsigned>(cpu_read_1byte(elem)));
    return put_text(cursor, len, tmp, static_cast<uint32_t>(n));
}

// Prints number as given, with no change of index base; the longest result, "65535", fits tmp with
// its NUL.
int32_t
spvec_idx_to_str(uint16_t number, char** cursor, uint32_t* len)
{
    char tmp[8];
    const int n = snprintf(tmp, sizeof(tmp), "%u", static_cast<unsigned>(number));
    return put_text(cursor, len, tmp, static_cast<uint32_t>(n));
}

}  // extern "C"
