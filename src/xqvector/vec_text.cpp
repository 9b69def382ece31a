// Dense vector text: the parser of [x1,...,xk], the printer, and the entry points
// that dispatch between the dense and the sparse forms.
#include <string.h>

#include "vec_int.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/nstr.h"

namespace {

constexpr uint16_t kFirstCapacity = 768;

// Releases a value the parser allocated itself (never the caller's buffer).
void
drop_own(xqenv* env, rt_memobj* m, uint8_t* v, const uint8_t* caller_buf)
{
    if (v != nullptr && v != caller_buf) {
        vec_release(env, m, v);
    }
}

// Grows a value built without a given count: a new value of new_cap dimensions
// holding the header and the elements read so far; the old one is released.
int32_t
grow(xqenv* env, rt_memobj* m, uint8_t** v, uint32_t read, uint16_t new_cap, uint8_t format)
{
    uint8_t* bigger = nullptr;
    const int32_t rc = vec_create(env, m, new_cap, format, &bigger);
    if (rc < 0) {
        return rc;
    }
    memcpy(bigger, *v, VEC_DENSE_HEAD + vec_data_size(static_cast<uint16_t>(read), format));
    vec_release(env, m, *v);
    *v = bigger;
    return 0;
}

}  // namespace

extern "C" {

int32_t
vec_from_string_fast_low(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap, const char* text,
                         uint32_t len, uint16_t dims, uint8_t format, uint8_t** out, int32_t nested)
{
    static const char* const fn = "vec_from_string_fast_low";
    if (format >= VEC_FMT_COUNT || format == VEC_FMT_FLEX) {
        return vec_push(env, VEC_ERR_FORMAT, fn);
    }
    if (text == nullptr) {
        return vec_push(env, VEC_ERR_SYNTAX, fn);
    }
    if (len == 0) {
        const int32_t mode = vec_setting_compatible_mode(env);
        if (mode == 0 || mode == 2) {
            *out = nullptr;
            return 0;
        }
        return vec_push(env, VEC_ERR_SYNTAX, fn);
    }
    if (len < 3 || text[0] != '[' || text[len - 1] != ']') {
        return vec_push(env, VEC_ERR_SYNTAX, fn);
    }
    const bool binary = format == VEC_FMT_BINARY;
    const uint32_t limit = binary ? VEC_DIMS_MAX_BINARY : VEC_DIMS_MAX;
    // A given binary count that is no multiple of 8 could not be filled by whole
    // bytes and would let the last byte land past the data.
    if (binary && dims % 8u != 0) {
        return vec_push(env, VEC_ERR_BINARY_DIMS, fn);
    }
    const uint32_t esize = global_vec_var.elem_size[format];

    uint8_t* v = nullptr;
    uint32_t capacity = dims;
    int32_t rc = 0;
    if (dims != 0) {
        if (buf != nullptr && cap >= VEC_DENSE_HEAD + vec_data_size(dims, format)) {
            v = buf;
            cpu_write_2bytes(v, dims);
            cpu_write_1byte(v + 2, format);
            cpu_write_1byte(v + 3, VEC_STORAGE_DENSE);
        } else {
            rc = vec_create(env, m, dims, format, &v);
        }
    } else {
        capacity = kFirstCapacity;
        rc = vec_create(env, m, kFirstCapacity, format, &v);
        if (rc == 0) {
            cpu_write_2bytes(v, 0);
        }
    }
    if (rc < 0) {
        return vec_push(env, rc, fn);
    }

    vec_elem e;
    uint32_t pos = 1;
    uint32_t read = 0;
    uint32_t index = 0;
    char delim = 0;
    bool bracket = false;  // the failing element began with '['
    while ((dims == 0 || read < dims) && delim != ']' && read <= limit) {
        if (dims == 0 && read == capacity) {
            if (capacity == limit) {
                rc = vec_push(env, VEC_ERR_TOO_MANY, fn);
                break;
            }
            const uint32_t next = capacity * 2u < limit ? capacity * 2u : limit;
            rc = grow(env, m, &v, read, static_cast<uint16_t>(next), format);
            if (rc < 0) {
                break;
            }
            cpu_write_2bytes(v, 0);
            capacity = next;
        }
        rc = vec_collect_elem(text, len, &pos, &e, VEC_ERR_SYNTAX, 0);
        bracket = e.first == '[';
        if (rc == 0 && e.len == 0) {
            rc = VEC_ERR_SYNTAX;
        }
        if (rc < 0) {
            vec_push(env, rc, fn);
            break;
        }
        rc = global_vec_var.from_str[format](env, v + VEC_DENSE_HEAD + index * esize, 0, e.text,
                                             e.len);
        if (rc < 0) {
            break;
        }
        rc = 0;
        delim = e.delim;
        index++;
        read += binary ? 8u : 1u;
    }
    if (rc == 0) {
        if (dims == 0) {
            cpu_write_2bytes(v, static_cast<uint16_t>(read));
        }
        if (delim == ']' && pos != len) {
            rc = VEC_ERR_SYNTAX;  // text after an earlier ']'
        } else if (delim != ']' || read != cpu_read_2bytes(v)) {
            rc = read < 65536u ? VEC_ERR_DIM_MISMATCH : VEC_ERR_TOO_MANY;
        }
        if (rc < 0) {
            vec_push(env, rc, fn);
        }
    }
    if (rc == 0) {
        *out = v;
        return 0;
    }
    drop_own(env, m, v, buf);
    if (nested == 0 && (bracket || rc == VEC_ERR_RANGE)) {
        // A text of the sparse form is reported as such, not as bad dense text.
        vec_stk_mark mark;
        vec_stk_mark_take(env, &mark);
        uint8_t* trial = nullptr;
        const int32_t trc =
            spvec_from_string_fast_low(env, m, nullptr, 0, text, len, dims, format, &trial, 1);
        vec_stk_mark_restore(env, &mark);
        if (trc == 0 && trial != nullptr) {
            vec_release(env, m, trial);
            rc = VEC_ERR_STORAGE_TEXT;
        } else if (trc == VEC_ERR_NO_MEMORY) {
            rc = trc;  // the text was not classified; do not call it malformed
        }
    }
    return vec_push(env, rc, fn);
}

int32_t
vec_from_string_fast(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap, const char* text,
                     uint32_t len, uint16_t dims, uint8_t format, uint16_t storage, uint8_t** out,
                     int32_t nested)
{
    const int32_t rc =
        storage != 0
            ? spvec_from_string_fast_low(env, m, buf, cap, text, len, dims, format, out, nested)
            : vec_from_string_fast_low(env, m, buf, cap, text, len, dims, format, out, nested);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

int32_t
vec_from_string(xqenv* env, rt_memobj* m, const char* text, uint32_t len, uint16_t dims,
                uint8_t format, uint16_t storage, uint8_t** out)
{
    const int32_t rc = storage != 0 ? spvec_from_string_low(env, m, text, len, dims, format, out)
                                    : vec_from_string_fast_low(env, m, nullptr, 0, text, len, dims,
                                                               format, out, 0);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

int32_t
vec_from_string_for_hook(xqenv* env, rt_memobj* m, const char* text, uint32_t len, uint16_t dims,
                         uint8_t format, uint16_t storage, uint8_t** out)
{
    const int32_t rc = vec_from_string(env, m, text, len, dims, format, storage, out);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

int32_t
vec_from_colstr_fast(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap, const bdta3_colstr* cell,
                     uint16_t dims, uint8_t format, uint8_t** out)
{
    if (cell->len < 0 || cell->n_blanks < 0 || (cell->len > 0 && cell->data == nullptr)) {
        return vec_push(env, VEC_ERR_SYNTAX, __func__);
    }
    if (cell->len == 0 && cell->n_blanks != 0) {
        return vec_push(env, VEC_ERR_SYNTAX, __func__);
    }
    const char* text = cell->data != nullptr ? cell->data : "";
    const int32_t rc = vec_from_string_fast_low(
        env, m, buf, cap, text, static_cast<uint32_t>(cell->len), dims, format, out, 0);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

int32_t
vec_from_colstr(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap, const bdta3_colstr* cell,
                uint16_t dims, uint8_t format, uint16_t storage, uint8_t** out)
{
    const int32_t rc = storage != 0
                           ? spvec_from_colstr_fast(env, m, buf, cap, cell, dims, format, out)
                           : vec_from_colstr_fast(env, m, buf, cap, cell, dims, format, out);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

int32_t
vec_from_nstr_fast_low(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap, const nstr* v,
                       uint16_t dims, uint8_t format, uint8_t** out)
{
    if (nstr_is_null(v)) {
        *out = nullptr;
        return 0;
    }
    if (v->len == 0 && v->n_blanks != 0) {
        return vec_push(env, VEC_ERR_SYNTAX, __func__);
    }
    const int32_t rc =
        vec_from_string_fast_low(env, m, buf, cap, nstr_get_bytes(v), v->len, dims, format, out, 0);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

int32_t
vec_from_nstr(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap, const nstr* v, uint16_t dims,
              uint8_t format, uint16_t storage, uint8_t** out)
{
    const int32_t rc = storage != 0
                           ? spvec_from_nstr_fast_low(env, m, buf, cap, v, dims, format, out)
                           : vec_from_nstr_fast_low(env, m, buf, cap, v, dims, format, out);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

// ---------------------------------------------------------------- printer

int32_t
vec_to_string_low(xqenv* env, rt_memobj* m, const uint8_t* v, char** text, int32_t* len,
                  uint32_t* cap)
{
    static const char* const fn = "vec_to_string_low";
    const uint16_t dims = cpu_read_2bytes(v);
    const uint8_t format = cpu_read_1byte(v + 2);
    if (dims == 0 || format >= VEC_FMT_COUNT) {
        return vec_push(env, VEC_ERR_SYNTAX, fn);
    }
    if (format == VEC_FMT_FLEX) {
        return vec_push(env, VEC_ERR_FORMAT, fn);
    }
    const uint32_t n = format == VEC_FMT_BINARY ? dims / 8u : dims;
    if (n == 0) {
        return vec_push(env, VEC_ERR_SYNTAX, fn);
    }
    const uint32_t need = (global_vec_var.text_len[format] + 1u) * n + 2u;
    char* out = nullptr;
    bool fresh = false;
    if (*text != nullptr && cap != nullptr && *cap >= need) {
        out = *text;
    } else {
        out = static_cast<char*>(vec_alloc(env, m, need, VEC_TAG_DENSE, __LINE__));
        if (out == nullptr) {
            return vec_push(env, VEC_ERR_NO_MEMORY, fn);
        }
        fresh = true;
    }
    const uint32_t esize = global_vec_var.elem_size[format];
    char* cur = out;
    *cur++ = '[';
    for (uint32_t i = 0; i < n; i++) {
        uint32_t wrote = 0;
        const int32_t rc =
            global_vec_var.to_str[format](env, v + VEC_DENSE_HEAD + i * esize, &cur, &wrote);
        if (rc < 0) {
            if (fresh) {
                vec_release(env, m, out);
            }
            return vec_push(env, rc, fn);
        }
        *cur++ = ',';
    }
    cur[-1] = ']';
    *cur = '\0';
    if (fresh) {
        if (*text != nullptr) {
            vec_release(env, m, *text);
        }
        *text = out;
        if (cap != nullptr) {
            *cap = need;
        }
    }
    *len = static_cast<int32_t>(cur - out);
    return 0;
}

int32_t
vec_to_string(xqenv* env, rt_memobj* m, const uint8_t* v, char** text, int32_t* len, uint32_t* cap,
              uint16_t storage)
{
    const int32_t rc = storage != 0 ? spvec_to_string_low(env, m, v, text, len, cap, 0)
                                    : vec_to_string_low(env, m, v, text, len, cap);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

}  // extern "C"
