// Sparse vector text: the parser of [dims,[indexes],[values]] (binary
// [dims,[indexes]]) and the printer.
#include <string.h>

#include "vec_int.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/nstr.h"
#include "xq/xdec.h"

namespace {

// The element count of a sparse value is stored in two bytes, so 65535 is the most a header can
// hold. spvec_get_indices_from_string enforces the limit.
constexpr uint32_t kMaxEntries = 65535;

// Stops at the first non-blank or at len, so *pos may equal len afterwards. Callers therefore test
// p >= len before they read text[p], and the text needs no terminating NUL.
void
skip_blanks(const char* text, uint32_t len, uint32_t* pos)
{
    while (*pos < len && vec_is_blank(text[*pos])) {
        (*pos)++;
    }
}

// Used between the dimension digits and their comma. Another blank there, such as a newline, stops
// the scan and makes the text a syntax error.
void
skip_spaces_tabs(const char* text, uint32_t len, uint32_t* pos)
{
    while (*pos < len && (text[*pos] == ' ' || text[*pos] == '\t')) {
        (*pos)++;
    }
}

bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

extern "C" {

// Reads an index or dimension text as a number 0..65535.
int32_t
spvec_str_to_idx(xqenv* env, const char* text, uint32_t len, uint16_t* out)
{
    int code = 0;
    const int64_t x = nstr_to_lint64(env, text, static_cast<uint16_t>(len), &code);
    // These two codes are negative as well, so they must be tested before the general check below,
    // which would turn them into syntax errors.
    if (code == -6102 || code == -6122) {
        return vec_push(env, VEC_ERR_SP_DIMS, __func__);
    }
    if (code < 0 || code == 109) {
        return vec_push(env, VEC_ERR_SP_SYNTAX, __func__);
    }
    // Catches numbers that convert but do not fit the result: 65535 passes, 65536 and -1 do not.
    // *out is written only on success.
    if (x < 0 || x > 65535) {
        return vec_push(env, VEC_ERR_SP_DIMS, __func__);
    }
    *out = static_cast<uint16_t>(x);
    return 0;
}

// The dimension count at text[*pos]: an optional '-', 1 to 5 digits, then either
// ']' (count 0) or spaces and tabs and a ','. *pos ends after what was read.
int32_t
spvec_get_dims_from_string(xqenv* env, const char* text, uint32_t len, uint32_t* pos,
                           uint16_t* dims)
{
    static const char* const fn = "spvec_get_dims_from_string";
    uint32_t p = *pos;
    // The sign is only remembered here: "-5," is a dimension error but "-5x" a syntax error, so
    // the verdict waits until the comma has been seen.
    const bool minus = p < len && text[p] == '-';
    if (minus) {
        p++;
    }
    const uint32_t start = p;
    while (p < len && is_digit(text[p])) {
        // A sixth digit ends the scan, leading zeros included: "123456" and "000004" fail here.
        // "65536" has five digits and is turned down later by spvec_str_to_idx.
        if (p - start == 5) {
            return vec_push(env, VEC_ERR_SP_DIMS, fn);
        }
        p++;
    }
    if (p == start) {
        return vec_push(env, VEC_ERR_SP_SYNTAX, fn);
    }
    const uint32_t end = p;
    // A text such as "[5]" ends here with success and count 0, whatever the digits were. The
    // caller takes 0 as a sign that this may be a dense vector. The ']' must follow the digits
    // directly.
    if (p < len && text[p] == ']') {
        *pos = p;
        *dims = 0;
        return 0;
    }
    skip_spaces_tabs(text, len, &p);
    if (p >= len || text[p] != ',') {
        return vec_push(env, VEC_ERR_SP_SYNTAX, fn);
    }
    if (minus) {
        return vec_push(env, VEC_ERR_SP_DIMS, fn);
    }
    const int32_t rc = spvec_str_to_idx(env, text + start, end - start, dims);
    if (rc < 0) {
        return vec_push(env, rc, fn);
    }
    *pos = p + 1;
    return 0;
}

// The index list at text[*pos] into idx (room for max entries): strictly
// ascending, each below dims. *n receives the count.
int32_t
spvec_get_indices_from_string(xqenv* env, const char* text, uint32_t len, uint32_t* pos,
                              uint16_t dims, uint8_t* idx, uint32_t max, uint32_t* n)
{
    static const char* const fn = "spvec_get_indices_from_string";
    uint32_t p = *pos;
    if (p >= len || text[p] != '[') {
        return vec_push(env, VEC_ERR_SP_SYNTAX, fn);
    }
    p++;
    vec_elem e;
    uint32_t count = 0;
    // Starting at -1 lets index 0 pass the ascending test as the first entry, which is why prev is
    // signed and wider than an index.
    int32_t prev = -1;
    for (;;) {
        // An index text is bounded like an element, and nothing excuses its length.
        int32_t rc = vec_collect_elem(text, len, &p, &e, VEC_ERR_SP_SYNTAX, 1);
        if (rc == VEC_ERR_RANGE) {
            rc = VEC_ERR_SP_DIMS;
        }
        if (rc < 0) {
            return vec_push(env, rc, fn);
        }
        // An empty item is valid only as the whole list: "[]" gives count 0, while "[,1]" and
        // "[1,]" are syntax errors.
        if (e.len == 0) {
            if (count == 0 && e.delim == ']') {
                break;
            }
            return vec_push(env, VEC_ERR_SP_SYNTAX, fn);
        }
        // Tested before the write below, so that no more than max entries go into the room the
        // caller sized.
        if (count == max || count == kMaxEntries) {
            return vec_push(env, count == kMaxEntries ? VEC_ERR_SP_DIMS : VEC_ERR_SP_SYNTAX, fn);
        }
        uint16_t x = 0;
        rc = spvec_str_to_idx(env, e.text, e.len, &x);
        if (rc < 0) {
            return vec_push(env, rc, fn);
        }
        // Equal indexes fail too, so a stored list holds no duplicates: "[2,2]" and "[3,1]" both
        // end here. The merge in sp_pair depends on this order.
        if (static_cast<int32_t>(x) <= prev) {
            return vec_push(env, VEC_ERR_SP_ORDER, fn);
        }
        // Indexes count from 0: with dims 4 the valid ones are 0 to 3, and 4 is a mismatch.
        if (x >= dims) {
            return vec_push(env, VEC_ERR_DIM_MISMATCH, fn);
        }
        cpu_write_2bytes(idx + 2u * count, x);
        prev = x;
        count++;
        if (e.delim == ']') {
            break;
        }
    }
    *pos = p;
    *n = count;
    return 0;
}

// The value list at text[*pos]: exactly n values of format, stored from data.
int32_t
spvec_get_data_from_string(xqenv* env, const char* text, uint32_t len, uint32_t* pos,
                           uint8_t format, uint32_t n, uint8_t* data)
{
    static const char* const fn = "spvec_get_data_from_string";
    uint32_t p = *pos;
    if (p >= len || text[p] != '[') {
        return vec_push(env, VEC_ERR_SP_SYNTAX, fn);
    }
    p++;
    // format is used as a table index without a test, so the caller must have validated it.
    const uint32_t esize = global_vec_var.elem_size[format];
    vec_elem e;
    uint32_t count = 0;
    for (;;) {
        int32_t rc = vec_collect_elem(text, len, &p, &e, VEC_ERR_SP_SYNTAX, 0);
        if (rc < 0) {
            return vec_push(env, rc, fn);
        }
        if (e.len == 0) {
            if (count == 0 && e.delim == ']') {
                break;
            }
            return vec_push(env, VEC_ERR_SP_SYNTAX, fn);
        }
        // Tested before the conversion, which would otherwise write beyond the n values the caller
        // has room for.
        if (count == n) {
            return vec_push(env, VEC_ERR_DIM_MISMATCH, fn);
        }
        rc = global_vec_var.from_str[format](env, data + count * esize, 1, e.text, e.len);
        if (rc < 0) {
            return vec_push(env, rc, fn);
        }
        count++;
        if (e.delim == ']') {
            break;
        }
    }
    // The loop stops a surplus; this finds a shortage, such as two indexes with one value. With n
    // 0, the list "[]" passes.
    if (count != n) {
        return vec_push(env, VEC_ERR_DIM_MISMATCH, fn);
    }
    *pos = p;
    return 0;
}

// Builds the value while reading: header, indexes, then values right behind them. The result lies
// in buf if that is large enough, otherwise in a new block from m, so a caller that passes buf
// must compare *out with it before releasing anything. A dims of 0 accepts whatever count the text
// gives. A nonzero nested switches off the trial parse as a dense vector.
int32_t
spvec_from_string_fast_low(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap, const char* text,
                           uint32_t len, uint16_t dims, uint8_t format, uint8_t** out,
                           int32_t nested)
{
    static const char* const fn = "spvec_from_string_fast_low";
    // Comes first because format later selects entries of the elem_size and from_str tables.
    if (format >= VEC_FMT_COUNT || format == VEC_FMT_FLEX) {
        return vec_push(env, VEC_ERR_FORMAT, fn);
    }
    if (text == nullptr) {
        return vec_push(env, VEC_ERR_SP_SYNTAX, fn);
    }
    // Depending on the compatible mode, an empty text is a success with a null *out, so a return
    // of 0 does not promise a value.
    if (len == 0) {
        const int32_t mode = vec_setting_compatible_mode(env);
        if (mode == 0 || mode == 2) {
            *out = nullptr;
            return 0;
        }
        return vec_push(env, VEC_ERR_SP_SYNTAX, fn);
    }
    const bool binary = format == VEC_FMT_BINARY;
    uint32_t p = 0;
    skip_blanks(text, len, &p);
    if (p >= len || text[p] != '[') {
        return vec_push(env, VEC_ERR_SP_SYNTAX, fn);
    }
    p++;
    skip_blanks(text, len, &p);

    uint8_t* v = nullptr;
    int32_t rc = 0;
    // Runs once. Each break carries rc to the common exit below, where a block allocated here is
    // released.
    do {
        // The count may be left out: "[[1,3],[5,6]]" relies on the dims passed in.
        if (p >= len || text[p] != '[') {
            uint16_t count = 0;
            rc = spvec_get_dims_from_string(env, text, len, &p, &count);
            // A failed read is not final yet: "[1.5,2]" fails at the '.', but may be a dense
            // vector. Count 0 leads to the trial below, while rc keeps the first error.
            if (rc < 0) {
                count = 0;
            }
            skip_blanks(text, len, &p);
            if (count == 0 || p >= len || text[p] != '[') {
                // "[1,2,3]" gets here too: it reads count 1 and then finds '2' where the index
                // list should open. The trial value serves only to classify the text and is
                // released at once.
                if (nested == 0) {
                    // A dense text is reported as such, not as bad sparse text.
                    vec_stk_mark mark;
                    vec_stk_mark_take(env, &mark);
                    uint8_t* trial = nullptr;
                    const int32_t trc = vec_from_string_fast_low(env, m, nullptr, 0, text, len,
                                                                 dims, format, &trial, 1);
                    vec_stk_mark_restore(env, &mark);
                    if (trc == 0 && trial != nullptr) {
                        vec_release(env, m, trial);
                        rc = VEC_ERR_STORAGE_TEXT;
                        break;
                    }
                    if (trc == VEC_ERR_NO_MEMORY) {
                        rc = trc;  // the text was not classified; do not call it malformed
                        break;
                    }
                }
                // An error from reading the count takes precedence. Otherwise "[0,[1],[2]]" is a
                // dimension error, and a good count without an index list is a syntax error.
                if (rc == 0) {
                    rc = count == 0 ? VEC_ERR_SP_DIMS : VEC_ERR_SP_SYNTAX;
                }
                break;
            }
            if (binary && count % 8u != 0) {
                rc = VEC_ERR_BINARY_DIMS;
                break;
            }
            if (dims != 0 && dims != count) {
                rc = VEC_ERR_DIM_MISMATCH;
                break;
            }
            dims = count;
        }
        if (dims == 0) {
            rc = VEC_ERR_SP_NO_DIMS;
            break;
        }
        // Repeats the test for a count that came from the caller; one from the text has already
        // passed it.
        if (binary && dims % 8u != 0) {
            rc = VEC_ERR_BINARY_DIMS;
            break;
        }

        // The element count, estimated from the commas of the index list; no more
        // entries than dims can be valid, so counting stops there.
        uint32_t estimate = 1;
        // p stands on the '[' of the index list. "[1,3,7]" has two commas and gives 3. Because a
        // larger estimate than dims is refused below, the later casts to uint16_t lose nothing.
        for (uint32_t q = p + 1; q < len && text[q] != ']'; q++) {
            if (text[q] == ',' && ++estimate > dims) {
                break;
            }
        }
        if (estimate > dims) {
            rc = VEC_ERR_DIM_MISMATCH;
            break;
        }
        // A binary entry is just its 2-byte index. Three float32 entries need 6 + 3 * 6 = 24
        // bytes.
        const uint32_t esize = binary ? 0u : global_vec_var.elem_size[format];
        const uint32_t need = VEC_SPARSE_HEAD + estimate * (esize + 2u);
        if (buf != nullptr && cap >= need) {
            v = buf;
            cpu_write_2bytes(v, dims);
            cpu_write_1byte(v + 2, format);
            cpu_write_1byte(v + 3, VEC_STORAGE_SPARSE);
            cpu_write_2bytes(v + 4, static_cast<uint16_t>(estimate));
        } else {
            rc = spvec_create(env, m, dims, static_cast<uint16_t>(estimate), format, &v);
            if (rc < 0) {
                break;
            }
        }

        uint32_t n = 0;
        rc = spvec_get_indices_from_string(env, text, len, &p, dims, v + VEC_SPARSE_HEAD, estimate,
                                           &n);
        if (rc < 0) {
            break;
        }
        if (n == 0 && v != buf) {
            // The empty list still counted one entry; the value is exactly 6 bytes.
            vec_release(env, m, v);
            // Cleared so that the exit does not release the old block a second time if
            // spvec_create fails.
            v = nullptr;
            rc = spvec_create(env, m, dims, 0, format, &v);
            if (rc < 0) {
                break;
            }
        }
        cpu_write_2bytes(v + 4, static_cast<uint16_t>(n));

        if (!binary) {
            skip_blanks(text, len, &p);
            if (p >= len || text[p] != ',') {
                rc = VEC_ERR_SP_SYNTAX;
                break;
            }
            p++;
            skip_blanks(text, len, &p);
            // The values start right behind the n indexes actually read, so the index list must be
            // complete before this address is known.
            uint8_t* data = v + VEC_SPARSE_HEAD + 2u * n;
            rc = spvec_get_data_from_string(env, text, len, &p, format, n, data);
            if (rc < 0) {
                break;
            }
            // Elements whose bytes are all zero are not stored (-0.0 is kept).
            uint32_t kept = 0;
            // Packs the kept entries downward. With indexes 1, 3, 7 and values 5, 0, 9, entry 1 is
            // skipped and entry 2 moves to slot 1, leaving kept at 2. Since kept never exceeds i,
            // no unread entry is overwritten.
            for (uint32_t i = 0; i < n; i++) {
                const uint8_t* elem = data + i * esize;
                bool zero = true;
                for (uint32_t b = 0; b < esize && zero; b++) {
                    zero = elem[b] == 0;
                }
                if (!zero) {
                    memmove(v + VEC_SPARSE_HEAD + 2u * kept, v + VEC_SPARSE_HEAD + 2u * i, 2);
                    memmove(data + kept * esize, elem, esize);
                    kept++;
                }
            }
            // Readers look for the data at 6 + 2 * count, so it must follow the shortened index
            // list: going from 3 entries to 2 moves it from offset 12 to 10. The two ranges can
            // overlap, hence memmove. The block keeps its size.
            if (kept != n) {
                memmove(v + VEC_SPARSE_HEAD + 2u * kept, data, kept * esize);
                cpu_write_2bytes(v + 4, static_cast<uint16_t>(kept));
            }
        }
        skip_blanks(text, len, &p);
        if (p >= len || text[p] != ']') {
            rc = VEC_ERR_SP_SYNTAX;
            break;
        }
        p++;
        skip_blanks(text, len, &p);
        if (p != len) {
            rc = VEC_ERR_SP_SYNTAX;
            break;
        }
    } while (false);

    if (rc == 0) {
        *out = v;
        return 0;
    }
    // buf belongs to the caller and is not released here; after an error it may hold a partly
    // written value.
    if (v != nullptr && v != buf) {
        vec_release(env, m, v);
    }
    if (binary && rc == VEC_ERR_SP_SYNTAX) {
        rc = VEC_ERR_SP_BIN_SYNTAX;
    }
    return vec_push(env, rc, fn);
}

// Passes no buffer, so a non-null *out is a block allocated from m.
int32_t
spvec_from_string_low(xqenv* env, rt_memobj* m, const char* text, uint32_t len, uint16_t dims,
                      uint8_t format, uint8_t** out)
{
    const int32_t rc =
        spvec_from_string_fast_low(env, m, nullptr, 0, text, len, dims, format, out, 0);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

int32_t
spvec_from_colstr_fast(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap,
                       const bdta3_colstr* cell, uint16_t dims, uint8_t format, uint8_t** out)
{
    if (cell->len < 0 || cell->n_blanks < 0 || (cell->len > 0 && cell->data == nullptr)) {
        return vec_push(env, VEC_ERR_SP_SYNTAX, __func__);
    }
    // A length of 0 with blanks recorded is not an empty text, so it must not reach the rule that
    // can turn one into a null value.
    if (cell->len == 0 && cell->n_blanks != 0) {
        return vec_push(env, VEC_ERR_SP_SYNTAX, __func__);
    }
    // The parser refuses a null text before it looks at the length, so a cell of length 0 without
    // data needs some valid pointer here.
    const char* text = cell->data != nullptr ? cell->data : "";
    const int32_t rc = spvec_from_string_fast_low(
        env, m, buf, cap, text, static_cast<uint32_t>(cell->len), dims, format, out, 0);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

// A null string gives a null *out and success without parsing. For the rest the blank rule of
// spvec_from_colstr_fast applies.
int32_t
spvec_from_nstr_fast_low(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap, const nstr* v,
                         uint16_t dims, uint8_t format, uint8_t** out)
{
    if (nstr_is_null(v)) {
        *out = nullptr;
        return 0;
    }
    if (v->len == 0 && v->n_blanks != 0) {
        return vec_push(env, VEC_ERR_SP_SYNTAX, __func__);
    }
    const int32_t rc = spvec_from_string_fast_low(env, m, buf, cap, nstr_get_bytes(v), v->len, dims,
                                                  format, out, 0);
    return rc < 0 ? vec_push(env, rc, __func__) : rc;
}

// ---------------------------------------------------------------- printer

int32_t
spvec_to_string_low(xqenv* env, rt_memobj* m, const uint8_t* v, char** text, int32_t* len,
                    uint32_t* cap, int32_t flags)
{
    static const char* const fn = "spvec_to_string_low";
    (void)flags;
    const uint16_t dims = cpu_read_2bytes(v);
    const uint8_t format = cpu_read_1byte(v + 2);
    // Checked before format selects the text_len, elem_size and to_str entries.
    if (dims == 0 || format >= VEC_FMT_COUNT) {
        return vec_push(env, VEC_ERR_SYNTAX, fn);
    }
    if (format == VEC_FMT_FLEX) {
        return vec_push(env, VEC_ERR_FORMAT, fn);
    }
    const bool binary = format == VEC_FMT_BINARY;
    const uint32_t n = cpu_read_2bytes(v + 4);
    // One more byte per element than the text-length table gives: an int8 value
    // ("-128") and a five-digit index together need it.
    const uint32_t need = (global_vec_var.text_len[format] + 7u) * n + 15u;
    char* out = nullptr;
    bool fresh = false;
    // The caller's buffer is reused only if its capacity is known and sufficient. Otherwise *text
    // stays untouched until the new text is complete.
    if (*text != nullptr && cap != nullptr && *cap >= need) {
        out = *text;
    } else {
        out = static_cast<char*>(vec_alloc(env, m, need, VEC_TAG_SPARSE, __LINE__));
        if (out == nullptr) {
            return vec_push(env, VEC_ERR_NO_MEMORY, fn);
        }
        fresh = true;
    }
    char* cur = out;
    uint32_t wrote = 0;
    *cur++ = '[';
    spvec_idx_to_str(dims, &cur, &wrote);
    *cur++ = ',';
    // Handled apart because the loops below end by overwriting their last comma with ']'; without
    // entries that would destroy the '['.
    if (n == 0) {
        const char* empty = binary ? "[]" : "[],[]";
        const size_t k = strlen(empty);
        memcpy(cur, empty, k);
        cur += k;
    } else {
        const uint8_t* idx = v + VEC_SPARSE_HEAD;
        *cur++ = '[';
        for (uint32_t i = 0; i < n; i++) {
            spvec_idx_to_str(cpu_read_2bytes(idx + 2u * i), &cur, &wrote);
            *cur++ = ',';
        }
        cur[-1] = ']';
        if (!binary) {
            const uint32_t esize = global_vec_var.elem_size[format];
            const uint8_t* data = idx + 2u * n;
            *cur++ = ',';
            *cur++ = '[';
            for (uint32_t i = 0; i < n; i++) {
                const int32_t rc =
                    global_vec_var.to_str[format](env, data + i * esize, &cur, &wrote);
                // A new block is released and *text still points to the old one. A reused buffer
                // already holds part of the new text by now.
                if (rc < 0) {
                    if (fresh) {
                        vec_release(env, m, out);
                    }
                    return vec_push(env, rc, fn);
                }
                *cur++ = ',';
            }
            cur[-1] = ']';
        }
    }
    *cur++ = ']';
    *cur = '\0';
    // The old buffer is released only when cap was given. Without cap its pointer is merely
    // replaced, so releasing it is left to the caller.
    if (fresh) {
        if (*text != nullptr && cap != nullptr) {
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

}  // extern "C"
