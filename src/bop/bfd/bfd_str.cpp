/* String and binary folds: the trimmed value folds, the blank-keeping folds and the
 * column string folds of both families. */
#include <string.h>

#include "bfd_walk.h"
#include "xq/err.h"
#include "xq/hc.h"
#include "xq/mem.h"

namespace {

constexpr int32_t kNoMem = -503;
/* Blank-padded copies up to this size stay on the stack. */
constexpr uint32_t kPadStack = 2048u;

inline uint32_t
trim_blanks(const uint8_t* b, uint32_t len)
{
    // Only 0x20 is stripped, so tabs and zero bytes at the end still count. A value of nothing but
    // blanks ends with length 0.
    while (len > 0 && b[len - 1] == 0x20) {
        len--;
    }
    return len;
}

/* The trimmed folds of both families: no bytes fold to 0; a single byte is its own
 * case-sensitive fold, untrimmed. */
template <uint32_t (*Fold)(const uint8_t*, uint32_t)>
inline uint32_t
cs_trimmed(const uint8_t* bytes, uint32_t len)
{
    if (bytes == nullptr || len == 0) {
        return 0;
    }
    // The byte value itself is the result, so a lone A folds to 65 in both families, the same
    // number bfd_char1 gives for that cell.
    if (len == 1) {
        return bytes[0];
    }
    return Fold(bytes, trim_blanks(bytes, len));
}

template <uint32_t (*Fold)(xqenv*, const uint8_t*, int32_t)>
inline uint32_t
ncs_trimmed(xqenv* env, const uint8_t* bytes, uint32_t len)
{
    if (bytes == nullptr || len == 0) {
        return 0;
    }
    // There is no one-byte exit as in cs_trimmed, since a single letter must also go through the
    // case-insensitive fold.
    uint32_t l = trim_blanks(bytes, len);
    // Fold takes a signed length; without the cap, 0x80000000 bytes would arrive as a negative
    // number.
    if (l > 0x7FFFFFFFu) {
        l = 0x7FFFFFFFu;
    }
    return Fold(env, bytes, (int32_t)l);
}

inline uint32_t
cell_len(const bdta3_colstr* c)
{
    // A negative length counts as empty, as the cast alone would turn it into a huge unsigned one.
    return c->len > 0 ? (uint32_t)c->len : 0u;
}

using value_fold = uint32_t (*)(xqenv* env, const uint8_t* b, uint32_t len);
using blank_fold = uint32_t (*)(xqenv* env, const uint8_t* b, int32_t len, int32_t blanks,
                                int32_t* err);

// The adapters bring folds without an env parameter to the value_fold signature. v_cs and v_cs_fnv
// also serve with_blank as its trimming path.
uint32_t
v_cs(xqenv*, const uint8_t* b, uint32_t len)
{
    return bfd_varlen_low_cs(b, len);
}
uint32_t
v_cs_fnv(xqenv*, const uint8_t* b, uint32_t len)
{
    return bfd_varlen_low_cs_fnv1a(b, len);
}
uint32_t
v_bin_ss(xqenv*, const uint8_t* b, uint32_t len)
{
    return bfd_get_binary_fold_low_in_sqlserver_mode(b, len);
}

/* The plain string column folds: stripped bytes, NULL 0, with or without the
 * one-row shortcut. */
int32_t
str_column(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out, value_fold f, bool shortcut)
{
    uint32_t stride = 0;
    const uint8_t* v = bfd::values_of(col, BDTA3_STR_CELL, &stride);
    if (v == nullptr) {
        bfd::fill(out, n, 0);
        return 0;
    }
    bool test = bfd::need_test(env, col, false);
    // Folds the stored bytes only; n_blanks is not looked at, which is what separates these folds
    // from those of blank_column.
    auto one = [&](uint32_t p) {
        const bdta3_colstr* c = bfd::str_cell(v, stride, p);
        return f(env, (const uint8_t*)c->data, cell_len(c));
    };
    if (shortcut && bfd::one_row(col, n)) {
        uint32_t p = col->row_sel[0];
        // The state is tested before the cell is touched, so a NULL row's cell is not read. One
        // result then serves all n words.
        bfd::fill(out, n, test && col->data->states[p] != 1 ? 0u : one(p));
        return 0;
    }
    bfd::walk(col, n, out, test, 0, one);
    return 0;
}

/* The blank-keeping column folds: NULL -5901; a row whose work area cannot be had
 * gets 0 and ends the call with -503. */
int32_t
blank_column(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out, blank_fold f, bool shortcut,
             const char* name)
{
    uint32_t stride = 0;
    const uint8_t* v = bfd::values_of(col, BDTA3_STR_CELL, &stride);
    if (v == nullptr) {
        bfd::fill(out, n, BFD_NULL_FOLD_FNV);
        return 0;
    }
    bool test = bfd::need_test(env, col, false);
    // The word is written even when the fold fails, and the error travels separately as the return
    // value, because each 32-bit word is a possible fold.
    auto one = [&](uint32_t p, uint32_t* word) {
        const bdta3_colstr* c = bfd::str_cell(v, stride, p);
        int32_t e = 0;
        *word = f(env, (const uint8_t*)c->data, c->len, c->n_blanks, &e);
        return e;
    };
    // Both families pass BFD_NULL_FOLD_FNV for NULL here, the classic one too, whereas str_column
    // uses 0. A caller that switches between the two kinds of fold also changes its NULL word.
    int32_t err = bfd::walk_checked(col, n, out, test, shortcut, BFD_NULL_FOLD_FNV, one);
    if (err < 0) {
        xqerr_stk_push(env, err, name, XQ_SRC_TAG);
    }
    return err;
}

/* Step-8 fold of the family over len + blanks bytes in a padded copy, no trim. */
template <typename Fold>
uint32_t
with_blank(xqenv* env, const uint8_t* bytes, int32_t len, int32_t blanks, int32_t* err,
           uint32_t (*trimmed)(xqenv*, const uint8_t*, uint32_t), Fold whole)
{
    *err = 0;
    // Negative lengths and blank counts are treated as 0 before any arithmetic.
    uint32_t l = len > 0 ? (uint32_t)len : 0u;
    uint32_t k = blanks > 0 ? (uint32_t)blanks : 0u;
    // Without counted blanks the ordinary trimmed fold applies, so the result equals that of the
    // plain string fold. Blanks stored in the bytes themselves are then stripped.
    if (k == 0) {
        return trimmed(env, bytes, l);
    }
    // An empty value folds to 0 whatever its blank count; no run of blanks is hashed for it.
    if (bytes == nullptr || l == 0) {
        return 0;
    }
    uint64_t total = (uint64_t)l + k;
    if (total > 0xFFFFFFFFull) {
        *err = kNoMem;
        return 0;
    }
    alignas(8) uint8_t stack[kPadStack];
    // The stack area is offered first and passed again to bfd_os_free, which needs it to tell a
    // stack area from an allocated one. The two calls must get the same pointer.
    uint8_t* area = (uint8_t*)bfd_os_malloc(env, (uint32_t)total, kPadStack, stack);
    if (area == nullptr) {
        *err = kNoMem;
        return 0;
    }
    // The source bytes are left untouched and the blanks are appended in the copy. For ab with 3
    // blanks, whole sees 5 bytes; trimming them again would undo the padding.
    memcpy(area, bytes, l);
    memset(area + l, 0x20, k);
    uint32_t h = whole(env, area, (uint32_t)total);
    bfd_os_free(env, area, stack);
    return h;
}

uint32_t
t_ncs(xqenv* env, const uint8_t* b, uint32_t len)
{
    return bfd_varlen_low_ncs(env, b, len);
}
uint32_t
t_ncs_fnv(xqenv* env, const uint8_t* b, uint32_t len)
{
    return bfd_varlen_low_ncs_fnv1a(env, b, len);
}

}  // namespace

extern "C" {

// The LOB and vector folds use this function too, so a change in trimming or in the one-byte rule
// reaches their results as well.
uint32_t
bfd_varlen_low_cs(const uint8_t* bytes, uint32_t len)
{
    return cs_trimmed<hc_get_varlen_fold_cs_low>(bytes, len);
}

uint32_t
bfd_varlen_low_ncs(xqenv* env, const uint8_t* bytes, uint32_t len)
{
    return ncs_trimmed<hc_get_varlen_fold_ncs_low>(env, bytes, len);
}

uint32_t
bfd_varlen_low_cs_fnv1a(const uint8_t* bytes, uint32_t len)
{
    return cs_trimmed<hc_get_varlen_fold_cs_low_fnv1a>(bytes, len);
}

uint32_t
bfd_varlen_low_ncs_fnv1a(xqenv* env, const uint8_t* bytes, uint32_t len)
{
    return ncs_trimmed<hc_get_varlen_fold_ncs_low_fnv1a>(env, bytes, len);
}

// The two xqhash2 entries are fixed to FNV-1a and do not look at the configured hash kind.
uint32_t
bfd_varlen_low_cs_for_xqhash2(const uint8_t* bytes, uint32_t len)
{
    return bfd_varlen_low_cs_fnv1a(bytes, len);
}

uint32_t
bfd_varlen_low_ncs_for_xqhash2(xqenv* env, const uint8_t* bytes, uint32_t len)
{
    return bfd_varlen_low_ncs_fnv1a(env, bytes, len);
}

// Padded bytes go straight to the hc function, past cs_trimmed with its trim and one-byte rule;
// v_cs is used only when there are no blanks to add. The other three blank folds are built the
// same way.
uint32_t
bfd_varlen_low_with_blank_cs(xqenv* env, const uint8_t* bytes, int32_t len, int32_t blanks,
                             int32_t* err)
{
    return with_blank(env, bytes, len, blanks, err, v_cs, [](xqenv*, const uint8_t* b, uint32_t l) {
        return hc_get_varlen_fold_cs_low(b, l);
    });
}

uint32_t
bfd_varlen_low_with_blank_ncs(xqenv* env, const uint8_t* bytes, int32_t len, int32_t blanks,
                              int32_t* err)
{
    return with_blank(env, bytes, len, blanks, err, t_ncs,
                      [](xqenv* e, const uint8_t* b, uint32_t l) {
                          return hc_get_varlen_fold_ncs_low(e, b, (int32_t)l);
                      });
}

uint32_t
bfd_varlen_low_cs_with_blank_fnv1a(xqenv* env, const uint8_t* bytes, int32_t len, int32_t blanks,
                                   int32_t* err)
{
    return with_blank(
        env, bytes, len, blanks, err, v_cs_fnv,
        [](xqenv*, const uint8_t* b, uint32_t l) { return hc_get_varlen_fold_cs_low_fnv1a(b, l); });
}

uint32_t
bfd_varlen_low_ncs_with_blank_fnv1a(xqenv* env, const uint8_t* bytes, int32_t len, int32_t blanks,
                                    int32_t* err)
{
    return with_blank(env, bytes, len, blanks, err, t_ncs_fnv,
                      [](xqenv* e, const uint8_t* b, uint32_t l) {
                          return hc_get_varlen_fold_ncs_low_fnv1a(e, b, (int32_t)l);
                      });
}

uint32_t
bfd_get_binary_fold_low_in_sqlserver_mode(const uint8_t* bytes, uint32_t len)
{
    if (bytes == nullptr || len == 0) {
        return 0;
    }
    if (len == 1) {
        return bytes[0];
    }
    // Blanks and zero bytes are stripped in any mixture: 41 42 00 20 is folded as 41 42. The plain
    // folds would stop at a trailing zero byte.
    while (len > 0 && (bytes[len - 1] == 0x20 || bytes[len - 1] == 0x00)) {
        len--;
    }
    return hc_get_varlen_fold_cs_low(bytes, len);
}

int32_t
bfd_varlen_cs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return str_column(env, col, n, out, v_cs, true);
}

// The case-insensitive column folds pass false for the shortcut, so even a single selected row
// goes through the general walk.
int32_t
bfd_varlen_ncs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return str_column(env, col, n, out, t_ncs, false);
}

int32_t
bfd_varlen_cs_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return str_column(env, col, n, out, v_cs_fnv, true);
}

int32_t
bfd_varlen_ncs_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return str_column(env, col, n, out, t_ncs_fnv, false);
}

int32_t
bfd_get_binary_fold_in_sqlserver_mode(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return str_column(env, col, n, out, v_bin_ss, true);
}

// The blank column folds hand over their own name because blank_column pushes it with a failure;
// str_column has no failure to report and needs none.
int32_t
bfd_varlen_with_blank_cs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return blank_column(env, col, n, out, bfd_varlen_low_with_blank_cs, true,
                        "bfd_varlen_with_blank_cs");
}

int32_t
bfd_varlen_with_blank_ncs(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return blank_column(env, col, n, out, bfd_varlen_low_with_blank_ncs, false,
                        "bfd_varlen_with_blank_ncs");
}

int32_t
bfd_varlen_cs_with_blank_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return blank_column(env, col, n, out, bfd_varlen_low_cs_with_blank_fnv1a, true,
                        "bfd_varlen_cs_with_blank_fnv1a");
}

int32_t
bfd_varlen_ncs_with_blank_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return blank_column(env, col, n, out, bfd_varlen_low_ncs_with_blank_fnv1a, false,
                        "bfd_varlen_ncs_with_blank_fnv1a");
}

int32_t
bfd_char1(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    uint32_t stride = 0;
    const uint8_t* v = bfd::values_of(col, BDTA3_STR_CELL, &stride);
    if (v == nullptr) {
        bfd::fill(out, n, 0);
        return 0;
    }
    // An empty cell folds to 32, the same as a stored blank, while NULL stays apart with 0. The
    // cast through uint8_t keeps a byte such as 0xE9 at 233; where char is signed it would
    // otherwise widen to 4294967273.
    bfd::walk(col, n, out, bfd::need_test(env, col, false), 0, [&](uint32_t p) {
        const bdta3_colstr* c = bfd::str_cell(v, stride, p);
        return c->len > 0 && c->data != nullptr ? (uint32_t)(uint8_t)c->data[0] : 32u;
    });
    return 0;
}

}  // extern "C"
