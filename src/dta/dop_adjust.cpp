/* Values fitted to a column's declared type: strings padded or cut, binaries
 * zero-padded, integers range-checked, decimals and fractional seconds rounded. */
#include <string.h>

#include "xq/err.h"
#include "xq/mbs.h"
#include "xq/rec.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kErrTooLong = -6108;
constexpr int32_t kErrNoMem = -503;
constexpr uint32_t kBinScratch = 32767;
constexpr uint32_t kInline = NSTR_INLINE_LEN;

int32_t
fail(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

// Errors found while fitting a value are reported under the entry point's name, even when a helper
// such as pad_binary detects them.
int32_t
fail_adjust(xqenv* env, int32_t rc)
{
    return fail(env, rc, "dop_adjust_value");
}

uint32_t
blanks_of(const nstr* s)
{
    return s->n_blanks > 0 ? (uint32_t)s->n_blanks : 0;
}

/* BINARY shorter than its column: zero bytes up to the declared length. */
int32_t
pad_binary(xqenv* env, rt_memobj* m, nstr* s, uint32_t d)
{
    uint32_t n = s->len;
    // Nothing is moved on this path, so the value's n bytes must already be in buf. A value of 3
    // bytes in a column of 8 gets 5 zero bytes behind it. The caller ensures n is less than d.
    if (d <= kInline) {
        memset(s->buf + n, 0, d - n);
        s->len = d;
        return 0;
    }
    if (d > kBinScratch) {
        return fail_adjust(env, kErrTooLong);
    }
    if (m == nullptr || m->alloc_fn == nullptr) {
        return fail_adjust(env, kErrNoMem);
    }
    /* The scratch buffer is the value's new home for the assignment only. */
    char* tmp = (char*)m->alloc_fn(env, m->ctx, d, __FILE__, __LINE__);
    if (tmp == nullptr) {
        return fail_adjust(env, kErrNoMem);
    }
    // The value is assembled outside s, because the assignment replaces the contents of s and
    // could not read them from there at the same time.
    memcpy(tmp, nstr_get_bytes(s), n);
    memset(tmp + n, 0, d - n);
    int32_t rc = binary_assign_const_ex_fl(env, m, s, d, tmp, __FILE__, __LINE__);
    // Released before rc is examined, so a failed assignment does not leak the buffer.
    if (m->ctx != nullptr && m->free_fn != nullptr) {
        m->free_fn(env, m->ctx, tmp);
    }
    return rc < 0 ? fail_adjust(env, rc) : 0;
}

// Applies the limits in order: file identifiers are trimmed first, then the byte length is
// enforced, then the character length. Types with a fixed character length leave early through
// nstr_adjust_char_clen.
int32_t
adjust_varchar(xqenv* env, rt_memobj* m, const ntype* t, nstr* s)
{
    uint32_t d = t->len;
    if (ntype_is_bfile(t)) {
        uint32_t n = s->len;
        int32_t rc = utl_trunc_bfile_id_ex(nstr_get_bytes(s), &n);
        if (rc < 0) {
            return fail_adjust(env, rc);
        }
        if (n < s->len) {
            nstr_trunc_value_for_binary(env, m, s, n);
        }
        s->n_blanks = 0;
    }
    if (ntype_is_fix_clen(env, t)) {
        int32_t rc = nstr_adjust_char_clen(env, m, s, t);
        return rc < 0 ? fail_adjust(env, rc) : 0;
    }
    // Excess bytes are real data, so they are an error unless fault tolerance allows the cut.
    // Excess blanks, handled in the other branch, are dropped unless the compatible mode is 2.
    if (s->len > d) {
        if (dop_adjust_can_my_fault_tolerant(env) != 1) {
            return fail_adjust(env, kErrTooLong);
        }
        nstr_trunc_value(env, m, s, d);
        if (s->len + blanks_of(s) > d) {
            s->n_blanks = (int32_t)(d - s->len);
        }
    } else if (s->len + blanks_of(s) > d) {
        if (dta_var_get_compatible_mode(env) == 2) {
            return fail_adjust(env, kErrTooLong);
        }
        // Only the blank count shrinks: 8 bytes and 5 blanks in a column of 10 keep 2 blanks. The
        // subtraction cannot go below zero, since len is at most d here.
        s->n_blanks = (int32_t)(d - s->len);
    }
    if (ntype_is_clen(env, t)) {
        uint32_t limit = t->char_len;
        uint32_t blanks = blanks_of(s);
        // A string has no more characters than bytes, so when bytes and blanks are within the
        // limit the costlier character count is skipped.
        if (limit < s->len + blanks) {
            uint32_t tail = 0;
            uint32_t chars = xq_mbstrlen_end(nstr_get_bytes(s), s->len, &tail);
            if (limit < chars + tail + blanks) {
                // The cast relies on the nstr lying at the start of the operand.
                return dop_adjust_clen_value(env, m, (dop_data*)s, chars, tail, limit);
            }
        }
    }
    return 0;
}

}  // namespace

extern "C" {

// Says whether fitting could matter for the declared type. Decimals count when a length or
// precision is declared, date-times when the low 12 bits of prec differ from the default tested
// here. A 0 does not mean that dop_adjust_value ignores the type; types 5 and 17 are examples.
int32_t
dop_should_adjust_value_for_fbtr(const ntype* t)
{
    uint32_t digits = t->prec & 0xFFFu;
    switch (t->type) {
    case 0:
    case 1:
    case 2:
    case 3:
        return 1;
    case 9:
    case 24:
    case 25:
        return t->len != 0 || t->prec != 0;
    case 15:
    case 16:
    case 22:
    case 23:
        return digits != 6;
    case 26:
    case 27:
        return digits != 9;
    default:
        return 0;
    }
}

int32_t
dop_adjust_can_my_fault_tolerant(xqenv* env)
{
    if (dta_var_get_my_fault_tolerant(env) != 1) {
        return 0;
    }
    const sess4* s = sess4_get_from_env(env);
    // Either statement flag switches the tolerance off for a session that has it on. Without a
    // session, the environment setting decides alone.
    if (s != nullptr && (s->stmt_no_my_fault_tolerant || s->stmt_no_my_fault_tolerant2)) {
        return 0;
    }
    return 1;
}

int32_t
dop_is_supstore(int32_t code)
{
    return code == 419 || code == 420;
}

// Expects the caller to have counted the characters. Each of the tail bytes counts as one unit, so
// the content measures chars + tail. Too much content is cut under fault tolerance or refused; if
// the content fits, the blanks alone are reduced.
int32_t
dop_adjust_clen_value(xqenv* env, rt_memobj* m, dop_data* dop, uint32_t chars, uint32_t tail,
                      uint32_t limit)
{
    nstr* s = &dop->s;
    if (limit < chars || limit < chars + tail) {
        if (dop_adjust_can_my_fault_tolerant(env) != 1) {
            return fail(env, kErrTooLong, "dop_adjust_clen_value");
        }
        uint32_t keep;
        if (limit < chars) {
            // The search covers the bytes before the tail, so the cut falls on a character
            // boundary. A negative offset keeps nothing.
            int32_t off = xq_mbget_byte_offset(nstr_get_bytes(s), s->len - tail, limit);
            keep = off < 0 ? 0 : (uint32_t)off;
        } else {
            // The complete characters stay and the tail is cut. With 12 bytes, 4 characters, a
            // tail of 2 and a limit of 5, keep is 12 + 5 - 2 - 4 = 11, which retains one tail
            // byte.
            keep = s->len + limit - tail - chars;
        }
        if (keep > s->len) {
            keep = s->len;
        }
        nstr_trunc_value_for_binary(env, m, s, keep);
        return 0;
    }
    if (dta_var_get_compatible_mode(env) == 2) {
        return fail(env, kErrTooLong, "dop_adjust_clen_value");
    }
    // The blanks fill what the content leaves free: limit 10, 6 characters and no tail give 4.
    s->n_blanks = (int32_t)(limit - chars - tail);
    return 0;
}

// Fits the operand in place, dispatching on the declared type. States without a value return 0
// untouched. Cases that break out share the error report at the end, while those that return
// directly have reported already or cannot fail.
int32_t
dop_adjust_value(xqenv* env, rt_memobj* m, const ntype* t, dop_data* dop)
{
    switch (dop->state) {
    case DOP_STATE_NULL:
    case DOP_STATE_NULL2:
    case DOP_STATE_MIN:
    case DOP_STATE_LOW:
    case DOP_STATE_HIGH:
        return 0;
    default:
        break;
    }
    int32_t rc = 0;
    uint32_t d = t->len;
    switch (t->type) {
    case 0:
    case 1:
        rc = nstr_adjust_n_blanks(env, m, &dop->s, t);
        break;
    case 2:
        return adjust_varchar(env, m, t, &dop->s);
    case 3:
    case 13:
        // Any nonzero value becomes 1, so 7 and -2 are stored alike and compare equal afterwards.
        if (dop->i.value != 0) {
            dop->i.value = 1;
        }
        return 0;
    case 5:
        rc = ntype_is_tint_overflow(dop->i.value);
        break;
    case 6:
        rc = ntype_is_sint_overflow(dop->i.value);
        break;
    case 9:
    case 24:
    case 25:
        // Just the low byte of the length and of the precision is passed on; higher bits of prec
        // are not part of the decimal format.
        rc = xdec_format(env, &dop->dec.value, t->len & 0xFFu, t->prec & 0xFFu);
        break;
    case 12:
    case 19: {
        // Both hooks are optional, and a null entry skips its step. A failed locator check ends
        // the case before the vector hook runs.
        auto lob = (dta_hook_lob_locator_fn)global_dta_hook[DTA_HOOK_LOB_LOCATOR];
        if (lob != nullptr) {
            rc = lob(env, (const uint8_t*)nstr_get_bytes(&dop->s), dop->s.len, 0);
            if (rc < 0) {
                break;
            }
        }
        auto vec = (dta_hook_vec_adjust_fn)global_dta_hook[DTA_HOOK_VEC_ADJUST];
        if (ntype_is_vector(t) && vec != nullptr) {
            // The low 12 bits of prec are removed, so a prec of 0x3005 passes 3.
            rc = vec(env, dop, (uint32_t)(t->prec >> 12), t);
        }
        break;
    }
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27: {
        // With nine or more digits declared, types 26 and 27 are left unrounded.
        if ((t->type == 26 || t->type == 27) && (t->prec & 0xFFFu) >= 9) {
            break;
        }
        xqtime out;
        rc = xqtime_round_by_dtype_prec(env, &dop->dt.value, t->type, t->prec, &out);
        if (rc >= 0) {
            // Rounding goes through a local, so a failure leaves the operand with its old value.
            dop->dt.value = out;
        }
        break;
    }
    case 17: {
        nstr* s = &dop->s;
        if (s->len > d) {
            if (dta_var_get_my_fault_tolerant(env) != 1) {
                return fail_adjust(env, kErrTooLong);
            }
            nstr_trunc_value_for_binary(env, m, s, d);
        } else if (s->len < d) {
            // Returned directly because pad_binary has pushed its own error; passing it to the
            // common exit would record it twice.
            return pad_binary(env, m, s, d);
        }
        return 0;
    }
    case 18:
        // Type 18 is cut like type 17 but is not padded, so a shorter value keeps its length.
        if (dop->s.len > d) {
            if (dop_adjust_can_my_fault_tolerant(env) != 1) {
                return fail_adjust(env, kErrTooLong);
            }
            nstr_trunc_value_for_binary(env, m, &dop->s, d);
        }
        return 0;
    default:
        return 0;
    }
    // Positive results of the helpers count as success and are reported as 0.
    return rc < 0 ? fail_adjust(env, rc) : 0;
}

}  // extern "C"
