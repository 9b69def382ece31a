/* Comparison and concatenation of string values. */
#include <string.h>

#include "nstr_priv.h"
#include "xq/cyt.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/mbs.h"

namespace {

constexpr int32_t kErrTruncated = -6108;
constexpr int32_t kErrNotIntegrated = -6819;
constexpr cyt_cipher_id kFeCipherId = 5100;

int32_t
sign(int32_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

/* Steps 2 to 4 of every character comparison; with_blank orders equal texts by
 * their blank counts, mark sets the blank-difference flag instead. */
int32_t
cmp_chars(xqenv* env, const nstr* a, const nstr* b, uint16_t flags, bool with_blank, bool mark)
{
    const char* pa = nstr_get_bytes(a);
    const char* pb = nstr_get_bytes(b);
    uint32_t n = a->len < b->len ? a->len : b->len;
    if (n != 0) {
        int32_t r = xq_mbsncmp_with_flag_f(env, pa, pb, n, flags);
        if (r != 0) {
            return sign(r);
        }
    }
    if (a->len == b->len) {
        if (with_blank) {
            return a->n_blanks == b->n_blanks ? 0 : (a->n_blanks > b->n_blanks ? 1 : -1);
        }
        if (mark && env != nullptr && a->n_blanks != b->n_blanks) {
            xqenv_attr_flag_set_ex(env, XQENV_FLAG_BLANK_DIFF);
        }
        return 0;
    }
    return dta_str_cmp_phase2(env, (const uint8_t*)pa, a->len, (uint32_t)a->n_blanks,
                              (const uint8_t*)pb, b->len, (uint32_t)b->n_blanks);
}

uint32_t
drop_trailing_zeros(const uint8_t* p, uint32_t n)
{
    while (n > 0 && p[n - 1] == 0) {
        n--;
    }
    return n;
}

/* Steps 1 to 4 of both concatenations; true when the result is decided (NULL). */
bool
concat_nulls(xqenv* env, rt_memobj* m, nstr* result, nstr* a, nstr* b, int32_t null_flag)
{
    nstr_clear(env, m, result);
    bool a_null = nstr_is_null(a);
    bool b_null = nstr_is_null(b);
    if ((null_flag != 0 && (a_null || b_null)) || (a_null && b_null)) {
        return true;
    }
    if (a_null) {
        a->len = 0;
        a->n_blanks = 0;
    }
    if (b_null) {
        b->len = 0;
        b->n_blanks = 0;
    }
    return false;
}

void
set_null(nstr* v)
{
    v->state = NSTR_STATE_NULL;
    v->len = 0;
    v->n_blanks = 0;
}

/* Writes an operand's text at out and cuts an incomplete trailing character by the
 * incomplete-character flag; the text length, or a negative code. */
int32_t
concat_part(xqenv* env, const nstr* v, char* out, int32_t incmp)
{
    uint32_t len = 0;
    if (!nstr_is_null(v)) {
        if (v->len != 0) {
            memcpy(out, nstr_get_bytes(v), v->len);
        }
        memset(out + v->len, ' ', (uint32_t)v->n_blanks);
        len = v->len + (uint32_t)v->n_blanks;
    }
    if (incmp != 0 && len != 0) {
        uint32_t cut = 0;
        xq_mbstrlen_end(out, len, &cut);
        if (cut != 0) {
            if (incmp == 2) {
                xqerr_stk_push(env, kErrNotIntegrated, "nstr_add", XQ_SRC_TAG);
                return kErrNotIntegrated;
            }
            len -= cut;
        }
    }
    return (int32_t)len;
}

uint64_t
text_len64(const nstr* v)
{
    return nstr_is_null(v) ? 0 : (uint64_t)v->len + (uint32_t)v->n_blanks;
}

}  // namespace

/* ---------------------------------------------------------------- comparison */

int32_t
nstr_cmp(xqenv* env, const nstr* a, const nstr* b, uint16_t flags)
{
    if (nstr_is_null(a) || nstr_is_null(b)) {
        return 2;
    }
    return cmp_chars(env, a, b, flags, false, true);
}

int32_t
nstr_cmp_with_blank(xqenv* env, const nstr* a, const nstr* b, uint16_t flags)
{
    if (nstr_is_null(a) || nstr_is_null(b)) {
        return 2;
    }
    return cmp_chars(env, a, b, flags, true, false);
}

int32_t
nstr_cmp_no_nullflag(xqenv* env, const nstr* a, const nstr* b, uint16_t flags)
{
    return cmp_chars(env, a, b, flags, false, false);
}

int32_t
nstr_cmp_with_blank_no_nullflag(xqenv* env, const nstr* a, const nstr* b, uint16_t flags)
{
    return cmp_chars(env, a, b, flags, true, false);
}

/* Lengths are compared in full: values of 64 KiB or more order correctly too. */
int32_t
nbin_cmp(xqenv* env, const nstr* a, const nstr* b)
{
    if (nstr_is_null(a) || nstr_is_null(b)) {
        return 2;
    }
    uint32_t la = a->len;
    uint32_t lb = b->len;
    if (la == 0 || lb == 0) {
        return la == lb ? 0 : (la == 0 ? -1 : 1);
    }
    const uint8_t* pa = (const uint8_t*)nstr_get_bytes(a);
    const uint8_t* pb = (const uint8_t*)nstr_get_bytes(b);
    if (dta_var_get_compatible_mode(env) == 3) {
        la = drop_trailing_zeros(pa, la);
        lb = drop_trailing_zeros(pb, lb);
    }
    uint32_t n = la < lb ? la : lb;
    int r = n == 0 ? 0 : memcmp(pa, pb, n);
    if (r != 0) {
        return r > 0 ? 1 : -1;
    }
    return la == lb ? 0 : (la > lb ? 1 : -1);
}

/* The cipher plug-in orders the stored (encrypted) bytes itself: its decrypt entry
 * called without a context compares the two values, reading both and writing
 * neither, and the sign of its answer is the order. Lengths go in full, so values
 * of 64 KiB or more are not cut. */
int32_t
nbin_cmp_fe(xqenv* env, const nstr* a, const nstr* b)
{
    (void)env;
    if (nstr_is_null(a) || nstr_is_null(b)) {
        return 2;
    }
    const cyt_cipher* cipher = cyt_find_cipher_by_id(kFeCipherId);
    if (cipher == nullptr || cipher->crypto == nullptr ||
        cipher->crypto->cipher_decrypt == nullptr) {
        return 2;
    }
    const uint8_t* pa = (const uint8_t*)nstr_get_bytes(a);
    uint8_t* pb = (uint8_t*)const_cast<char*>(nstr_get_bytes(b));
    return sign(cipher->crypto->cipher_decrypt(cipher->id, nullptr, pa, a->len, pb, b->len));
}

/* ---------------------------------------------------------------- concatenation */

int32_t
nstr_add(xqenv* env, rt_memobj* m, nstr* result, nstr* a, nstr* b, int32_t null_flag)
{
    if (concat_nulls(env, m, result, a, b, null_flag)) {
        return 0;
    }
    if (dta_var_get_compatible_mode(env) == 2 && a->len == 0 && a->n_blanks == 0 && b->len == 0 &&
        b->n_blanks == 0) {
        set_null(result);
        return 0;
    }
    /* An operand that could not fit the work area is refused before anything is
     * copied; a cut incomplete character is at most 4 bytes. */
    uint64_t la = text_len64(a);
    uint64_t lb = text_len64(b);
    if (la > NSTR_MAX_CONCAT_LEN || lb > NSTR_MAX_CONCAT_LEN || la + lb > NSTR_MAX_CONCAT_LEN + 8) {
        result->len = 0;
        xqerr_stk_push(env, kErrTruncated, "nstr_add", XQ_SRC_TAG);
        return kErrTruncated;
    }
    int32_t incmp = nstr_incmp_flag(env);
    char work[NSTR_MAX_CONCAT_LEN + 1 + 8];
    int32_t na = concat_part(env, a, work, incmp);
    if (na < 0) {
        return na;
    }
    int32_t nb = concat_part(env, b, work + na, incmp);
    if (nb < 0) {
        return nb;
    }
    uint32_t total = (uint32_t)na + (uint32_t)nb;
    if (total > NSTR_MAX_CONCAT_LEN) {
        result->len = 0;
        xqerr_stk_push(env, kErrTruncated, "nstr_add", XQ_SRC_TAG);
        return kErrTruncated;
    }
    return nstr_assign_const_ex_fl(env, m, result, total, work, __FILE__, __LINE__);
}

int32_t
nbin_add(xqenv* env, rt_memobj* m, nstr* result, nstr* a, nstr* b, int32_t null_flag)
{
    if (concat_nulls(env, m, result, a, b, null_flag)) {
        return 0;
    }
    if (dta_var_get_compatible_mode(env) == 2 && a->len == 0 && b->len == 0) {
        set_null(result);
        return 0;
    }
    result->state = NSTR_STATE_VALUE;
    result->n_blanks = 0;
    result->memobj = nullptr;
    uint64_t total = (uint64_t)a->len + b->len;
    if (total > NSTR_MAX_CONCAT_LEN) {
        result->len = 0;
        return kErrTruncated;
    }
    char* out = result->buf;
    if (total > NSTR_INLINE_LEN) {
        out = (char*)nstr_data_alloc_ex(env, m, (uint32_t)total, __FILE__, __LINE__);
        if (out == nullptr) {
            set_null(result);
            return -503;
        }
    }
    if (a->len != 0) {
        memcpy(out, nstr_get_bytes(a), a->len);
    }
    if (b->len != 0) {
        memcpy(out + a->len, nstr_get_bytes(b), b->len);
    }
    result->data = out;
    result->len = (uint32_t)total;
    return 0;
}
