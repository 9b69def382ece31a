/* Hash operators over batches of rows: key comparisons between stored items and
 * probes, folds of a block's or a child operator's key columns (NULL spreading, NULL
 * marking, FNV-1a combination with row selection, bloom-filter feeding), key blocks
 * that borrow the child's columns, the build-side buffer and the hash-buffer plan. */
#include <string.h>

#include <initializer_list>

#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/hc.h"
#include "xq/mem.h"
#include "xq/ntype.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

constexpr uint32_t kPrime = 16777619u;
constexpr uint32_t kLocalRows = 1000;
constexpr uint32_t kMarkRows = 10000;
// The fold value besides 0 that the row selection of the FNV-1a child fold takes as a hint of
// NULL.
constexpr uint32_t kNullFnv = 0xFFFFE8F3u;
constexpr uint32_t kMaxEnvelopCols = 4094;
constexpr int32_t kNoMemory = -503;
constexpr int32_t kOverflow = -6102;
constexpr int32_t kBadKey = -6119;
constexpr double kMb = 1048576.0;

// Records the code with the function's name and hands the same code back, so that a caller can
// report and return in one statement.
int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

// A missing operand counts as NULL, so the comparisons below answer before they read through a
// null pointer.
bool
null_op(const dop_data* d)
{
    return d == nullptr || d->state == DOP_STATE_NULL || d->state == DOP_STATE_NULL2;
}

bool
one_of(uint16_t kind, std::initializer_list<uint16_t> kinds)
{
    for (uint16_t k : kinds) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

// Every other character means the right side; no side letter is rejected.
bool
is_left(char side)
{
    return side == 'L' || side == 'l';
}

/* A u32 scratch array: the caller's 1,000 words for small batches, else a block of
 * the memory object, given back on destruction. */
class Scratch {
public:
    Scratch(xqenv* env, rt_memobj* m, uint32_t rows, bool need) : env_(env), m_(m)
    {
        // With need false the local words are handed out even for a large block, so the caller
        // must not write to them. block_fold does this for a single key, which goes straight to
        // the result.
        if (!need || rows <= kLocalRows) {
            p_ = local_;
            return;
        }
        // Without an allocator p_ stays null, and each user tests get() and reports that memory
        // ran out.
        if (m != nullptr && m->alloc_fn != nullptr) {
            p_ = (uint32_t*)m->alloc_fn(env, m->ctx, (size_t)rows * 4, __FILE__, __LINE__);
            owned_ = p_ != nullptr;
        }
    }
    ~Scratch()
    {
        if (owned_ && m_->ctx != nullptr && m_->free_fn != nullptr) {
            m_->free_fn(env_, m_->ctx, p_);
        }
    }
    // p_ may point into the object itself, and an owned block must go back just once, so copies
    // are ruled out.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    uint32_t* get() { return p_; }

private:
    xqenv* env_;
    rt_memobj* m_;
    uint32_t* p_ = nullptr;
    bool owned_ = false;
    uint32_t local_[kLocalRows];
};

uint8_t
state_of(const bdta3_col* col, uint32_t r)
{
    // With a selector, row r of the block is stored at another position: row_sel[0] = 7 makes row
    // 0 read states[7].
    uint32_t at = col->row_sel != nullptr ? col->row_sel[r] : r;
    return col->data->states[at];
}

/* What a child fold reads: the key list, the block and the operator's folds. */
struct Pick {
    const hc_key_ent* keys = nullptr;
    bdta3* blk = nullptr;
};

enum class Form { child, mark, fnv, bf };

// Chooses by operator kind, side and form which key list goes with which block. The callers filter
// the kinds first, as each form supports a different set. False means that the kind is unknown or
// that the list or the block is not there.
bool
pick(const hc_op* op, char side, Form form, Pick* p)
{
    const hc_op_desc* d = op->desc;
    bool left = is_left(side);
    uint16_t k = op->kind;
    if (form == Form::bf) {
        // The filter form reads the first key list for both sides; the side changes just the
        // block.
        p->keys = d->keys_a;
        p->blk = left ? op->left.blk : op->right.blk;
    } else if (one_of(k, {199, 221, 223, 227, 228, 229, 268})) {
        p->keys = left ? d->keys_a : d->keys_b;
        p->blk = left ? op->left.blk : op->right.blk;
    } else if (k == 230) {
        // Kind 230 crosses the sides: the left request takes the second key list and the right
        // child's block.
        p->keys = left ? d->keys_b : d->keys_a;
        p->blk = left ? op->right.blk : op->left.blk;
        if (form == Form::fnv) {
            // The FNV-1a form crosses the key lists but not the blocks.
            p->blk = left ? op->left.blk : op->right.blk;
        }
    } else if (k == 252) {
        p->keys = left ? d->keys_b : d->keys_a;
        if (left) {
            // The left side of kind 252 reads the operator's own block instead of the child's,
            // except in the FNV-1a form.
            p->blk = form == Form::fnv ? op->left.blk : op->own_left;
        } else {
            // The operator's own right block is used for the plain child fold alone, and then just
            // when the descriptor asks for it.
            p->blk = form == Form::child && d->own_right ? op->own_right : op->right.blk;
        }
    } else if (one_of(k, {251, 266, 271, 299, 701})) {
        // These kinds have one key list that serves both sides.
        p->keys = d->keys_a;
        p->blk = left ? op->left.blk : op->right.blk;
    } else {
        return false;
    }
    return p->keys != nullptr && p->blk != nullptr;
}

/* The column of key i: the computed-key block's, or the chosen block's. */
bdta3_col*
key_col(const hc_op* op, const Pick& p, uint16_t i)
{
    const hc_key_ent& e = p.keys[i];
    bdta3* b = e.computed != 0 ? op->computed : p.blk;
    // A null result is not tested by the fold loops: fold_col turns it into kBadKey before they
    // touch the column.
    if (b == nullptr || e.col >= b->n_cols) {
        return nullptr;
    }
    return &b->cols[e.col];
}

// Folds one key column for all rows into out. A missing column or fold function gives kBadKey;
// otherwise the fold's own code is returned, and a negative one stops the caller's loop.
int32_t
fold_col(const hc_op* op, bdta3_col* col, uint16_t i, uint32_t rows, uint32_t* out)
{
    bfd_fold_fun f = op->desc->folds != nullptr ? op->desc->folds[i] : nullptr;
    if (col == nullptr || f == nullptr) {
        return kBadKey;
    }
    return f(op->ctx->env, col, rows, out);
}

// Multiplying before the XOR makes the key order count, so both sides of a join must list their
// keys in the same order. A first fold of 1 and a next fold of 5 give 16777619 ^ 5 = 16777622.
void
combine(uint32_t* out, const uint32_t* next, uint32_t rows)
{
    for (uint32_t r = 0; r < rows; r++) {
        out[r] = (out[r] * kPrime) ^ next[r];
    }
}

/* The whole-block folds: combine(k) of each further key's fold into out. */
template <class Combine>
uint32_t*
block_fold(xqenv* env, rt_memobj* m, bdta3* b, uint16_t n, const uint16_t* cols,
           const bfd_fold_fun* folds, uint32_t* out, int32_t* code, Combine comb)
{
    *code = 0;
    // Without a column list the keys are the block's columns in order, so n has to match their
    // number.
    if (b == nullptr || n == 0 || folds == nullptr || (cols == nullptr && n != b->n_cols)) {
        *code = kBadKey;
        return out;
    }
    // All keys are checked before the first fold runs, so a bad column or a missing function
    // leaves out untouched.
    for (uint16_t k = 0; k < n; k++) {
        if ((cols != nullptr ? cols[k] : k) >= b->n_cols || folds[k] == nullptr) {
            *code = kBadKey;
            return out;
        }
    }
    uint32_t rows = b->n_rows;
    Scratch s(env, m, rows, n >= 2);
    if (s.get() == nullptr) {
        *code = kNoMemory;
        return out;
    }
    for (uint16_t k = 0; k < n; k++) {
        bdta3_col* col = &b->cols[cols != nullptr ? cols[k] : k];
        // The first key is written straight to the result and the later ones to the scratch array,
        // from which comb merges them. A fold that fails midway leaves out partly combined, so the
        // code must be checked before out is used.
        uint32_t* dst = k == 0 ? out : s.get();
        int32_t rc = folds[k](env, col, rows, dst);
        if (rc < 0) {
            *code = rc;
            return out;
        }
        if (k > 0) {
            comb(out, s.get(), rows, k);
        }
    }
    return out;
}

}  // namespace

extern "C" {

/* ---------------------------------------------------------------- key comparison */

int32_t
hc_item_is_probed(const hc_item* item)
{
    // All four upper bits have to be set: 0xF3 gives 1, 0x70 gives 0.
    return (item->flags & 0xF0u) == 0xF0u ? 1 : 0;
}

// Compares the stored keys with the probe's. first shifts the place in offs alone, while probe and
// cmps start at 0: with first = 2, key 0 is read at offs[2] and compared with probe[0]. The first
// difference ends the loop.
int32_t
hc_mini_item_cmp_for_key(xqenv* env, const hc_item* item, uint16_t first, uint16_t n,
                         const uint16_t* offs, dop_data* const* probe, const dta_cmp_fun* cmps)
{
    for (uint16_t i = 0; i < n; i++) {
        const dop_data* a = (const dop_data*)(item->row + offs[first + i]);
        if (null_op(a) || null_op(probe[i])) {
            // NULL matches nothing here, not even NULL. The 2 is non-zero, so a caller that tests
            // for 0 sees no match.
            return 2;
        }
        int32_t r = cmps[i](env, a, probe[i], 0);
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

int32_t
hc_item_mini_cmp_mini(xqenv* env, const hc_item* a, const hc_item* b, uint16_t n,
                      const uint16_t* offs, const dta_cmp_fun* cmps)
{
    // The raw bytes at each offset go to the comparison function with no NULL test, so a NULL
    // cannot be told apart here; the rows must hold plain values of the types that cmps expects.
    for (uint16_t i = 0; i < n; i++) {
        int32_t r = cmps[i](env, a->row + offs[i], b->row + offs[i], 0);
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

int32_t
hc_item_item_cmp_for_key(xqenv* env, const hc_item* a, const hc_item* b, uint16_t n, uint16_t first,
                         const uint16_t* offs, const dta_cmp_fun* cmps)
{
    // Both items use the same row layout, so one shifted offset serves both; cmps again starts at
    // 0.
    for (uint16_t i = 0; i < n; i++) {
        const dop_data* x = (const dop_data*)(a->row + offs[first + i]);
        const dop_data* y = (const dop_data*)(b->row + offs[first + i]);
        if (null_op(x) || null_op(y)) {
            return 2;
        }
        int32_t r = cmps[i](env, x, y, 0);
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

int32_t
hc_data_cmp(xqenv* env, uint16_t n, dop_data* const* l, dop_data* const* r, const dta_cmp_fun* cmps)
{
    for (uint16_t i = 0; i < n; i++) {
        if (null_op(l[i]) || null_op(r[i])) {
            return 2;
        }
        int32_t c = cmps[i](env, l[i], r[i], 0);
        if (c != 0) {
            return c;
        }
    }
    return 0;
}

// Unlike hc_data_cmp, two NULLs count as equal and the loop goes on to the next key; a NULL on one
// side alone still gives 2. Keys (NULL, 5) and (NULL, 5) therefore give 0 when the function finds
// the fives equal.
int32_t
hc_data_cmp_null_equ(xqenv* env, uint16_t n, dop_data* const* l, dop_data* const* r,
                     const dta_cmp_fun* cmps)
{
    for (uint16_t i = 0; i < n; i++) {
        bool a = null_op(l[i]), b = null_op(r[i]);
        if (a && b) {
            continue;
        }
        if (a || b) {
            return 2;
        }
        int32_t c = cmps[i](env, l[i], r[i], 0);
        if (c != 0) {
            return c;
        }
    }
    return 0;
}

/* ---------------------------------------------------------------- block folds */

uint32_t*
hc_batch_calc_fold(xqenv* env, rt_memobj* m, bdta3* b, uint16_t n, const uint16_t* cols,
                   const bfd_fold_fun* folds, uint32_t* out, int32_t* code)
{
    return block_fold(
        env, m, b, n, cols, folds, out, code,
        [](uint32_t* o, const uint32_t* s, uint32_t rows, uint16_t) { combine(o, s, rows); });
}

uint32_t*
hc_batch_calc_fold_xor(xqenv* env, rt_memobj* m, bdta3* b, uint16_t n, const uint16_t* cols,
                       const bfd_fold_fun* folds, uint32_t* out, int32_t* code)
{
    return block_fold(env, m, b, n, cols, folds, out, code,
                      [](uint32_t* o, const uint32_t* s, uint32_t rows, uint16_t k) {
                          for (uint32_t r = 0; r < rows; r++) {
                              // The key's index is mixed in so that two equal folds do not cancel
                              // out: 9 and 9 give 9 ^ 9 ^ 1 = 1. XOR alone makes the result
                              // independent of the key order.
                              o[r] = o[r] ^ s[r] ^ k;
                          }
                      });
}

void
hc_batch_calc_child_fold_for_null_random_opt(const bdta3_col* col, uint32_t* folds, uint32_t rows)
{
    for (uint32_t r = 0; r < rows; r++) {
        // The zero fold is a quick filter that saves most state reads; the state decides, since a
        // real value may also fold to 0. Rows of the other NULL state are left alone.
        if (folds[r] == 0 && state_of(col, r) == DOP_STATE_NULL) {
            // The row number replaces the fold, so NULL rows scatter over the hash cells instead
            // of piling up in one.
            folds[r] = r;
        }
    }
}

void
hc_set_all_selector(uint32_t rows, uint32_t* sel, uint32_t* n)
{
    for (uint32_t i = 0; i < rows; i++) {
        sel[i] = i;
    }
    *n = rows;
}

// bytes is read through row_sel, but sel receives the row's position in the block. Bytes 1, 0, 1
// without a selector give sel = 0, 2 and a count of 2. sel needs room for rows entries.
void
hc_set_all_not_null_selector(uint32_t rows, const uint8_t* bytes, const uint16_t* row_sel,
                             uint32_t* sel, uint32_t* n)
{
    uint32_t c = 0;
    for (uint32_t i = 0; i < rows; i++) {
        if (bytes[row_sel != nullptr ? row_sel[i] : i] != 0) {
            sel[c++] = i;
        }
    }
    *n = c;
}

/* ---------------------------------------------------------------- child folds */

int32_t
hc_batch_calc_child_fold(hc_op* op, uint32_t* out, char side)
{
    const char* me = "hc_batch_calc_child_fold";
    xqenv* env = op->ctx->env;
    Pick p;
    if (!one_of(op->kind, {199, 221, 223, 227, 228, 229, 230, 251, 252, 266, 268, 271, 299, 701}) ||
        !pick(op, side, Form::child, &p)) {
        return push(env, kBadKey, me);
    }
    uint32_t rows = p.blk->n_rows;
    uint16_t n = op->desc->n_keys;
    Scratch s(env, op->ctx->mem, rows, true);
    if (s.get() == nullptr) {
        return kNoMemory;
    }
    // NULL spreading applies to kind 251 alone, and then just when the descriptor asks for it.
    bool spread = op->kind == 251 && op->desc->spread_null != 0;
    int32_t rc = 0;
    for (uint16_t i = 0; i < n && rc >= 0; i++) {
        bdta3_col* col = key_col(op, p, i);
        uint32_t* dst = i == 0 ? out : s.get();
        rc = fold_col(op, col, i, rows, dst);
        if (rc < 0) {
            break;
        }
        if (spread && !col->all_not_null) {
            // It has to run on the column's own fold, before combine mixes it with others and the
            // zero test loses its meaning. The first key that may hold NULLs is the one spread;
            // the flag is then cleared.
            hc_batch_calc_child_fold_for_null_random_opt(col, dst, rows);
            spread = false;
        }
        if (i > 0) {
            combine(out, s.get(), rows);
        }
    }
    return rc < 0 ? push(env, rc, me) : rc;
}

// Computes the same folds and also sets flags[r] to 1 for each row with a NULL in some key. any
// becomes 1 once a row is marked.
int32_t
hc_batch_calc_child_fold_and_mark_key_null_flag(hc_op* op, uint32_t* out, char side, int32_t* any,
                                                uint8_t* flags)
{
    // Without a flag array this is the plain fold, and any is left unwritten, so the caller must
    // not read it then.
    if (flags == nullptr) {
        return hc_batch_calc_child_fold(op, out, side);
    }
    const char* me = "hc_batch_calc_child_fold_and_mark_key_null_flag";
    xqenv* env = op->ctx->env;
    *any = 0;
    Pick p;
    if (!one_of(op->kind, {199, 221, 223, 227, 228, 229, 230, 252, 266, 268, 271, 299}) ||
        !pick(op, side, Form::mark, &p)) {
        return push(env, kBadKey, me);
    }
    uint32_t rows = p.blk->n_rows;
    /* The row flags hold 10,000 entries. */
    if (rows > kMarkRows) {
        return push(env, kOverflow, me);
    }
    uint16_t n = op->desc->n_keys;
    Scratch s(env, op->ctx->mem, rows, true);
    if (s.get() == nullptr) {
        return kNoMemory;
    }
    int32_t rc = 0;
    bool mark = true;
    for (uint16_t i = 0; i < n; i++) {
        bdta3_col* col = key_col(op, p, i);
        uint32_t* dst = i == 0 ? out : s.get();
        rc = fold_col(op, col, i, rows, dst);
        if (rc < 0) {
            break;
        }
        if (i == 0) {
            // The whole array is cleared, not just the rows in use, so the caller's array needs
            // all 10,000 entries even for a small block. This happens after the first fold has
            // succeeded.
            memset(flags, 0, kMarkRows);
            mark = !(n == 1 && col->all_not_null);
        }
        if (mark && !col->all_not_null) {
            for (uint32_t r = 0; r < rows; r++) {
                // Tested on the column's own fold, before it is combined. A non-zero fold skips
                // the state read, which relies on the fold functions giving 0 for NULL; rows
                // marked by an earlier key are skipped too.
                if (dst[r] == 0 && flags[r] == 0 && state_of(col, r) == DOP_STATE_NULL) {
                    flags[r] = 1;
                    *any = 1;
                }
            }
        }
        if (i > 0) {
            combine(out, s.get(), rows);
        }
    }
    return rc < 0 ? push(env, rc, me) : rc;
}

// Folds the keys FNV-1a style and, when sel is given, lists the rows that can take part in a
// match. A row is dropped for a NULL in a key unless that key's flag lets NULL equal NULL.
int32_t
hc_batch_calc_child_fnv1a_fold(hc_op* op, uint32_t* out, char side, uint32_t* sel, uint32_t* n_sel)
{
    const char* me = "hc_batch_calc_child_fnv1a_fold";
    xqenv* env = op->ctx->env;
    Pick p;
    if (!one_of(op->kind, {199, 221, 223, 227, 228, 229, 230, 268, 271, 299}) ||
        !pick(op, side, Form::fnv, &p)) {
        return push(env, kBadKey, me);
    }
    // For the other kinds no key treats NULL as equal, whatever the descriptor holds.
    const int16_t* nulls =
        one_of(op->kind, {199, 221, 223, 230, 268}) ? op->desc->null_equ : nullptr;
    uint32_t rows = p.blk->n_rows;
    uint16_t n = op->desc->n_keys;
    Scratch s(env, op->ctx->mem, rows, true);
    if (s.get() == nullptr) {
        return kNoMemory;
    }
    /* The keep bytes of the rows, for a selection over several keys. */
    uint8_t keep_local[kLocalRows];
    uint8_t* keep = nullptr;
    rt_memobj* m = op->ctx->mem;
    // A single key needs no keep bytes: its state bytes can serve for the selection directly.
    bool several = sel != nullptr && n > 1;
    if (several) {
        keep = rows <= kLocalRows
                   ? keep_local
                   : (uint8_t*)(m != nullptr && m->alloc_fn != nullptr
                                    ? m->alloc_fn(env, m->ctx, rows, __FILE__, __LINE__)
                                    : nullptr);
        if (keep == nullptr) {
            return kNoMemory;
        }
        // Each row starts as kept and a key can only take it out, so a NULL in one key is not
        // undone by the next.
        memset(keep, 1, rows);
    }
    int32_t rc = 0;
    for (uint16_t i = 0; i < n; i++) {
        bdta3_col* col = key_col(op, p, i);
        uint32_t* dst = i == 0 ? out : s.get();
        rc = fold_col(op, col, i, rows, dst);
        if (rc < 0) {
            break;
        }
        if (several && (nulls == nullptr || nulls[i] == 0) && !col->all_not_null) {
            for (uint32_t r = 0; r < rows; r++) {
                // The fold is again just a hint, here with two values that may stand for NULL, and
                // the state confirms it. Any other fold keeps the row without a look at the state.
                if ((dst[r] == 0 || dst[r] == kNullFnv) && state_of(col, r) == DOP_STATE_NULL) {
                    keep[r] = 0;
                }
            }
        }
        if (i > 0) {
            for (uint32_t r = 0; r < rows; r++) {
                uint32_t w = dst[r];
                for (int b = 0; b < 4; b++) {
                    // The next fold enters as four bytes, lowest first, each with its own XOR and
                    // multiplication. This differs from combine, so results of the two child folds
                    // must not be compared with each other.
                    out[r] = (out[r] ^ ((w >> (8 * b)) & 0xFFu)) * kPrime;
                }
            }
        }
    }
    if (rc >= 0 && sel != nullptr) {
        if (!several) {
            bdta3_col* col = key_col(op, p, 0);
            // When NULL equals NULL for the only key, all rows are selected, including those with
            // a NULL.
            if (nulls != nullptr && nulls[0] != 0) {
                hc_set_all_selector(rows, sel, n_sel);
            } else {
                hc_set_all_not_null_selector(rows, col->data->states, col->row_sel, sel, n_sel);
            }
        } else {
            // The keep bytes are already in row order, so no selector is passed.
            hc_set_all_not_null_selector(rows, keep, nullptr, sel, n_sel);
        }
    }
    // Reached after a failed fold as well, so the heap copy of the keep bytes goes back on both
    // ways out.
    if (keep != nullptr && keep != keep_local && m->ctx != nullptr && m->free_fn != nullptr) {
        m->free_fn(env, m->ctx, keep);
    }
    return rc < 0 ? push(env, rc, me) : rc;
}

}  // extern "C"

namespace {

/* Feeds the filters of key column col with the folds of that column. */
void
feed_filters(hc_op* op, uint16_t col, const uint32_t* folds, uint32_t rows, uint64_t elapsed)
{
    auto find = (dta_hook_bf_find_fn)global_dta_hook[DTA_HOOK_BF_FIND];
    auto insert = (dta_hook_bf_insert_fn)global_dta_hook[DTA_HOOK_BF_INSERT];
    auto done = (dta_hook_bf_done_fn)global_dta_hook[DTA_HOOK_BF_DONE];
    auto told = (dta_hook_bf_elapsed_fn)global_dta_hook[DTA_HOOK_BF_ELAPSED];
    // The four hooks are used together, so one that is not set turns the feeding off without an
    // error.
    if (find == nullptr || insert == nullptr || done == nullptr || told == nullptr) {
        return;
    }
    const hc_op_desc* d = op->desc;
    for (uint16_t j = 0; j < d->n_bf; j++) {
        const hc_bf_desc& bd = d->bfs[j];
        // A column may have several filters or none, so the loop does not stop at the first match.
        if (bd.col != col) {
            continue;
        }
        hc_bf* bf = find(op->ctx, bd.id1, bd.id2);
        if (bf == nullptr || bf->in_use == 0) {
            continue;
        }
        told(bf, elapsed);
        told(bf, elapsed);
        uint64_t tick = xq_get_usec_tick_count();
        for (uint32_t r = 0; r < rows; r++) {
            // The lock is taken for each row, not for the whole batch, so other users of the
            // filter can get in between two inserts.
            os_mutex2_enter(bf->mutex);
            insert(bf->first, folds[r]);
            os_mutex2_exit(bf->mutex);
        }
        done(bf, tick);
    }
}

uint64_t
since(uint64_t tick)
{
    // A clock that stands still or steps back gives 1, so the elapsed time is neither 0 nor a huge
    // unsigned number.
    uint64_t now = xq_get_usec_tick_count();
    uint64_t e = now > tick ? now - tick : 0;
    return e == 0 ? 1 : e;
}

}  // namespace

extern "C" {

// Does the work of the plain child fold for kinds 199 and 227 and passes each key's folds on to
// the bloom filters in the same sweep. The time of each fold call is measured for them too.
int32_t
hc_batch_calc_child_fold_and_bf(hc_op* op, uint32_t* out, char side)
{
    const char* me = "hc_batch_calc_child_fold_and_bf";
    xqenv* env = op->ctx->env;
    Pick p;
    if (!one_of(op->kind, {199, 227}) || !pick(op, side, Form::bf, &p)) {
        return push(env, kBadKey, me);
    }
    uint32_t rows = p.blk->n_rows;
    uint16_t n = op->desc->n_keys;
    Scratch s(env, op->ctx->mem, rows, true);
    if (s.get() == nullptr) {
        return kNoMemory;
    }
    int32_t rc = 0;
    for (uint16_t i = 0; i < n; i++) {
        bdta3_col* col = key_col(op, p, i);
        uint32_t* dst = i == 0 ? out : s.get();
        uint64_t tick = xq_get_usec_tick_count();
        rc = fold_col(op, col, i, rows, dst);
        uint64_t elapsed = since(tick);
        if (rc < 0) {
            break;
        }
        // The filters need the fold of this column alone. For the first key that is what out holds
        // until the next key is combined into it, so the feeding has to come before combine.
        feed_filters(op, p.keys[i].col, dst, rows, elapsed);
        if (i > 0) {
            combine(out, s.get(), rows);
        }
    }
    return rc < 0 ? push(env, rc, me) : rc;
}

/* ---------------------------------------------------------------- keys */

void
hc_get_key_info(const hc_op* op, uint16_t* n, const hc_key_ent** keys, const int16_t** types)
{
    // For other kinds the outputs become 0 and null, so a caller can loop over the count without
    // asking about the kind.
    bool known = one_of(op->kind, {199, 221, 223, 227, 228, 229, 230, 252, 268});
    *n = known ? op->desc->n_keys : 0;
    *keys = known ? op->desc->keys_a : nullptr;
    *types = known ? op->desc->key_types : nullptr;
}

void
hc_get_r_key_info(const hc_op* op, uint16_t* n, const hc_key_ent** keys, const int16_t** types)
{
    bool known = one_of(op->kind, {199, 221, 223, 227, 228, 229, 230, 252, 268});
    *n = known ? op->desc->n_keys : 0;
    *keys = known ? op->desc->keys_b : nullptr;
    *types = known ? op->desc->key_types : nullptr;
}

// Describes two plain columns that lie next to each other, starting at first: 5 gives columns 5
// and 6. keys and types must have room for two entries.
void
hc_get_key_info_for_opt(uint16_t first, uint16_t* n, hc_key_ent* keys, int16_t* types)
{
    *n = 2;
    for (uint16_t i = 0; i < 2; i++) {
        keys[i].computed = 0;
        keys[i].col = (uint16_t)(first + i);
        types[i] = 7;
    }
}

}  // extern "C"

namespace {

/* Attaches key i to column e of b (or of the computed-key block) with its selector;
 * false when the column does not exist or its data does not fit the key's type. */
bool
attach_key(bdta3* key, uint16_t i, const bdta3* b, uint16_t c, bool with_sel)
{
    // All checks come before the attach, so a false result leaves the key column as it was.
    if (b == nullptr || c >= b->n_cols || b->cols[c].data == nullptr ||
        bdta3_col_datatype_is_valid(&b->cols[c], (uint16_t)key->types[i]) == 0) {
        return false;
    }
    bdta3_col_attach(key, i, &b->cols[c], with_sel ? b->cols[c].row_sel : nullptr);
    return true;
}

bdta3*
new_key_block(const hc_op* op, rt_memobj* m, uint16_t n, const int16_t* types)
{
    // With no keys or no types nothing is created, and the callers treat the null like a failed
    // creation.
    if (n == 0 || types == nullptr) {
        return nullptr;
    }
    return bdta3_create_ex(op->ctx->env, m, n, (const uint16_t*)types, __FILE__, __LINE__);
}

}  // namespace

extern "C" {

// Builds a key block for kinds 199 and 252 that borrows its columns from the side's block or from
// the computed-key block. It therefore must not be used after those are gone. Any key that cannot
// be attached drops the whole block.
bdta3*
hc_create_key(hc_op* op, char side)
{
    if (!one_of(op->kind, {199, 252})) {
        return nullptr;
    }
    const hc_op_desc* d = op->desc;
    bool right = !is_left(side);
    const hc_key_ent* keys = right ? d->keys_b : d->keys_a;
    // Kind 252 keeps its left rows in the operator's own block, so the left key is taken from
    // there.
    bdta3* src = right ? op->right.blk : (op->kind == 252 ? op->own_left : op->left.blk);
    bdta3* key = new_key_block(op, op->ctx->mem, d->n_keys, d->key_types);
    if (key == nullptr || keys == nullptr) {
        bdta3_free2(op->ctx->env, op->ctx->mem, key);
        return nullptr;
    }
    for (uint16_t i = 0; i < d->n_keys; i++) {
        // Child columns bring their row selector along; computed columns are attached without one
        // and are read in row order.
        bool ok = keys[i].computed == 0 ? attach_key(key, i, src, keys[i].col, true)
                                        : attach_key(key, i, op->computed, keys[i].col, false);
        if (!ok) {
            bdta3_free2(op->ctx->env, op->ctx->mem, key);
            return nullptr;
        }
    }
    // src may be null when every key is computed, and the row count is then 0.
    key->n_rows = src != nullptr ? src->n_rows : 0;
    return key;
}

// Points the existing key block at the right child's current block, without building a new one.
// Computed keys keep their attachment, while the row count follows the new block.
void
hc_right_key_reattach_right_child(hc_op* op, bdta3* key)
{
    const hc_op_desc* d = op->desc;
    if (key == nullptr || d->keys_b == nullptr || op->right.blk == nullptr) {
        return;
    }
    for (uint16_t i = 0; i < d->n_keys && i < key->n_cols; i++) {
        if (d->keys_b[i].computed == 0) {
            attach_key(key, i, op->right.blk, d->keys_b[i].col, true);
        }
    }
    key->n_rows = op->right.blk->n_rows;
}

}  // extern "C"

namespace {

/* Keys of the side over b: child columns at their index, computed keys after the
 * child block's columns in the order met. */
bool
attach_dhhj(hc_op* op, char side, bdta3* key, const bdta3* b)
{
    const hc_op_desc* d = op->desc;
    bool right = !is_left(side);
    const hc_key_ent* keys = right ? d->keys_b : d->keys_a;
    const bdta3* child = right ? op->right.blk : op->left.blk;
    if (keys == nullptr || child == nullptr || b == nullptr) {
        return false;
    }
    // Counts the computed keys met so far. With a child of 5 columns and computed keys at places 0
    // and 2, these are read from columns 5 and 6 of b, so b has to store them in key order.
    uint32_t n = 0;
    for (uint16_t i = 0; i < d->n_keys && i < key->n_cols; i++) {
        uint32_t c = keys[i].computed == 0 ? keys[i].col : child->n_cols + n++;
        // The sum is tested before it is cut to 16 bits; otherwise a large index would wrap round
        // to a wrong column.
        if (c > 0xFFFFu || !attach_key(key, i, b, (uint16_t)c, true)) {
            return false;
        }
    }
    key->n_rows = b->n_rows;
    return true;
}

}  // namespace

extern "C" {

bdta3*
hc_create_key_with_dhhj(hc_op* op, char side, bdta3* b)
{
    // Just kind 199 is served here. The block's columns come from b, not from the child, which
    // supplies no more than its column count.
    if (op->kind != 199) {
        return nullptr;
    }
    bdta3* key = new_key_block(op, op->ctx->mem, op->desc->n_keys, op->desc->key_types);
    if (key == nullptr) {
        return nullptr;
    }
    if (!attach_dhhj(op, side, key, b)) {
        bdta3_free2(op->ctx->env, op->ctx->mem, key);
        return nullptr;
    }
    return key;
}

void
hc_right_key_reattach_right_child_with_bdta(hc_op* op, char side, bdta3* key, bdta3* b)
{
    if (op->kind == 199 && key != nullptr) {
        attach_dhhj(op, side, key, b);
    }
}

}  // extern "C"

namespace {

// Points the output columns of one side at the columns of another block. Each column gets its own
// slice of sels as selector, so sels must stay alive and hold rows_per_blk entries for each column
// attached.
void
reattach(hc_op* op, uint16_t* sels, const bdta3* from, char which)
{
    const hc_op_desc* d = op->desc;
    bdta3* out = op->out;
    if (out == nullptr || from == nullptr || d->out_side == nullptr || d->out_src == nullptr) {
        return;
    }
    uint32_t per = op->ctx->rows_per_blk;
    uint32_t a = 0;
    for (uint16_t j = 0; j < d->n_out && j < out->n_cols; j++) {
        // The left side accepts both letter cases, the right side just the capital.
        bool mine = which == 'L' ? is_left(d->out_side[j]) : d->out_side[j] == 'R';
        if (!mine || d->out_src[j] >= from->n_cols) {
            continue;
        }
        // Slices are counted by attached columns, not by output index: with 1,000 rows a block the
        // second match uses sels + 1000, even if other columns lie between. Skipped columns use up
        // no slice.
        bdta3_col_attach(out, j, &from->cols[d->out_src[j]], sels + (size_t)a * per);
        a++;
    }
}

}  // namespace

extern "C" {

void
hc_bdta_reattach_right_child(hc_op* op, uint16_t* sels)
{
    reattach(op, sels, op->right.blk, 'R');
}

void
hc_bdta_reattach_right_child_with_rbdta(hc_op* op, uint16_t* sels, bdta3* right)
{
    reattach(op, sels, right, 'R');
}

void
hc_bdta_reattach_left_child(hc_op* op, uint16_t* sels, bdta3* left)
{
    reattach(op, sels, left, 'L');
}

// The first call creates the block, attaches the child columns to src and copies the computed ones
// into storage of cap rows. Later calls append just the computed columns, so the child columns
// stay tied to the src of the first call.
int32_t
hc_create_blk_key(rt_memobj* m, hc_op* op, uint32_t cap, bdta3* src, bdta3** key)
{
    const char* me = "hc_create_blk_key";
    xqenv* env = op->ctx->env;
    const hc_op_desc* d = op->desc;
    // The number of new rows comes from this block, not from src. Kind 252 takes its right side,
    // the others the left child.
    const bdta3* side =
        op->kind == 252 ? (d->own_right ? op->own_right : op->right.blk) : op->left.blk;
    if (side == nullptr || d->keys_a == nullptr) {
        return push(env, kBadKey, me);
    }
    uint32_t rows = side->n_rows;
    if (*key == nullptr) {
        bdta3* k = new_key_block(op, m, d->n_keys, d->key_types);
        if (k == nullptr) {
            return push(env, kNoMemory, me);
        }
        *key = k;
        // The block is already in *key, so after an error below it belongs to the caller, half
        // filled and with its row count not yet set.
        for (uint16_t i = 0; i < d->n_keys; i++) {
            const hc_key_ent& e = d->keys_a[i];
            if (e.computed == 0) {
                if (!attach_key(k, i, src, e.col, true)) {
                    return push(env, kBadKey, me);
                }
                continue;
            }
            // The rows have to fit the capacity that the column is about to get, so this is tested
            // before the storage is made.
            if (op->computed == nullptr || e.col >= op->computed->n_cols || rows > cap) {
                return push(env, op->computed == nullptr ? kBadKey : kOverflow, me);
            }
            int32_t rc = bdta3_col_data_create_low(env, m, &k->cols[i], (uint16_t)k->types[i], cap);
            if (rc < 0) {
                return push(env, rc, me);
            }
            rc = bdta3_col_append(env, m, &k->cols[i], &op->computed->cols[e.col], rows, 0);
            if (rc < 0) {
                return push(env, rc, me);
            }
        }
        k->n_rows = rows;
        return 0;
    }
    bdta3* k = *key;
    for (uint16_t i = 0; i < d->n_keys && i < k->n_cols; i++) {
        const hc_key_ent& e = d->keys_a[i];
        if (e.computed == 0) {
            continue;
        }
        /* Appends past the column's capacity would be a write past its arrays. */
        if (op->computed == nullptr || e.col >= op->computed->n_cols ||
            k->cols[i].data == nullptr || (uint64_t)k->n_rows + rows > k->cols[i].data->capacity) {
            return push(env, op->computed == nullptr ? kBadKey : kOverflow, me);
        }
        int32_t rc =
            bdta3_col_append(env, m, &k->cols[i], &op->computed->cols[e.col], rows, k->n_rows);
        if (rc < 0) {
            return push(env, rc, me);
        }
    }
    // Raised once after all columns, so each append above starts at the same row. With a capacity
    // of 1,000, blocks of 400 and 300 rows bring it to 700, and another 400 would give kOverflow.
    k->n_rows += rows;
    return 0;
}

// Attaches the two keys of keys_opt on the first call; later calls just take over the row count of
// src. The columns are not attached again, so src has to be the same growing buffer each time.
int32_t
hc_create_blk_key_for_opt(rt_memobj* m, hc_op* op, uint32_t cap, bdta3* src, bdta3** key)
{
    (void)cap;
    if (op->kind != 199 || src == nullptr) {
        return kBadKey;
    }
    const hc_op_desc* d = op->desc;
    if (*key == nullptr) {
        bdta3* k = new_key_block(op, m, 2, d->key_types2);
        if (k == nullptr) {
            return kNoMemory;
        }
        *key = k;
        // A computed key is passed over and its column stays without an attachment.
        for (uint16_t i = 0; i < 2; i++) {
            if (d->keys_opt[i].computed == 0 && !attach_key(k, i, src, d->keys_opt[i].col, true)) {
                return kBadKey;
            }
        }
    }
    (*key)->n_rows = src->n_rows;
    return 0;
}

bdta3*
hc_envelop_child_bdta_for_opt(xqenv* env, rt_memobj* m, bdta3* b, uint32_t cap)
{
    /* The type list has 4,096 entries: the block's columns and the two added. */
    if (b == nullptr || b->n_cols > kMaxEnvelopCols) {
        return nullptr;
    }
    // On the stack, at two bytes an entry, so the limit on the columns also bounds the stack use
    // to 8 KB.
    uint16_t types[kMaxEnvelopCols + 2];
    uint16_t n = (uint16_t)(b->n_cols + 2);
    for (uint16_t i = 0; i < b->n_cols; i++) {
        types[i] = (uint16_t)b->types[i];
    }
    types[n - 2] = types[n - 1] = 7;
    bdta3* e = bdta3_create_ex(env, m, n, types, __FILE__, __LINE__);
    if (e == nullptr) {
        return nullptr;
    }
    for (uint16_t i = 0; i < b->n_cols; i++) {
        // A column without data is left unattached in the new block as well.
        if (b->cols[i].data != nullptr) {
            bdta3_col_attach(e, i, &b->cols[i], b->cols[i].row_sel);
        }
    }
    for (uint16_t i = (uint16_t)(n - 2); i < n; i++) {
        // The two added columns get their own storage of cap rows. Their values are not written
        // here, although the row count already covers them, so the caller has to fill them before
        // they are read.
        if (bdta3_col_data_create_low(env, m, &e->cols[i], 7, cap) < 0) {
            bdta3_free2(env, m, e);
            return nullptr;
        }
        e->cols[i].all_not_null = 1;
    }
    e->n_rows = b->n_rows;
    return e;
}

// Copies the flags into the heap and sets any if one is non-zero. With no keys or no flags copy
// stays null, which is not an error; after a failed allocation it is null too.
int32_t
hc_set_key_null_equ_flag(xqenv* env, mem_heap* heap, const int16_t* flags, uint16_t n,
                         int16_t** copy, int16_t* any)
{
    *copy = nullptr;
    *any = 0;
    if (n == 0 || flags == nullptr) {
        return 0;
    }
    auto* c = (int16_t*)mem_heap_alloc_low(env, heap, (size_t)n * 2, 0, __FILE__, __LINE__);
    if (c == nullptr) {
        return kNoMemory;
    }
    for (uint16_t i = 0; i < n; i++) {
        c[i] = flags[i];
        if (flags[i] != 0) {
            *any = 1;
        }
    }
    *copy = c;
    return 0;
}

int32_t
hc_free_null_coldata_if_necessary(xqenv* env, rt_memobj* m, hc_hash_buf_info* plan, bdta3* b)
{
    // Releasing single columns is limited to pool memory with a free function; in other cases the
    // call does nothing and still returns 0.
    if (m == nullptr || m->kind != RT_MEMOBJ_POOL || b == nullptr || b->n_rows == 0 ||
        m->ctx == nullptr || m->free_fn == nullptr) {
        return 0;
    }
    for (uint16_t c = 0; c < b->n_cols; c++) {
        bdta3_col* col = &b->cols[c];
        // The values are released only when the column holds them itself: borrowed or lent arrays
        // belong to another block, and with a selector the states would not be in row order.
        if (col->all_not_null || col->attached || col->row_sel != nullptr || col->data == nullptr ||
            col->data->values == nullptr || col->data->values_lent) {
            continue;
        }
        int16_t type = b->types[c];
        bool str = type >= 0 && type < NTYPE_FLAG_ARR_LEN && ntype_represent_nstr_flag_arr[type];
        bool value = false;
        for (uint32_t r = 0; r < b->n_rows && !value; r++) {
            uint8_t s = col->data->states[r];
            // Strings have a second state that counts as a value. The loop ends at the first value
            // found, so just columns with none in any row go on.
            value = s == DOP_STATE_VALUE || (str && s == DOP_STATE_ALL);
        }
        if (value) {
            continue;
        }
        m->free_fn(env, m->ctx, col->data->values);
        // Cleared at once so that the freed array is not used or freed again; the states stay and
        // still say which rows are NULL.
        col->data->values = nullptr;
        double bytes = (double)b->n_rows * (str ? 48.0 : (double)ntype_get_mem_len_low(type));
        hc_free_global_hj_buf(0, bytes / kMb);
        if (plan != nullptr && plan->row_bytes != 0) {
            // The freed bytes are turned into more rows for the plan: 1,000 string rows free
            // 48,000 bytes, and with 480 bytes a row the limit grows by 100.
            plan->max_rows += (uint64_t)(bytes / plan->row_bytes);
        }
    }
    return 0;
}

/* ---------------------------------------------------------------- build-side buffer */

void
hc_hash_buf_info_init(const hc_op* op, const bdta3* row, hc_hash_buf_info* plan, int32_t cap_flag)
{
    const hc_op_desc* d = op->desc;
    const hc_exec_ctx* ctx = op->ctx;
    uint64_t bytes = (uint64_t)bdta3_calc_single_row_size(row) + 48;
    // Computed keys need storage of their own, so their length is added; plain keys borrow the
    // child's columns and add nothing.
    for (uint16_t i = 0; i < d->n_keys && d->keys_a != nullptr; i++) {
        if (d->keys_a[i].computed != 0) {
            bytes += ntype_get_bdta_len_low(d->key_types[i]);
        }
    }
    uint64_t per = ctx->rows_per_blk;
    uint64_t rows = bytes != 0 ? ((uint64_t)ctx->init_buf_mb * 1048576u) / bytes : 0;
    bool raise = true;
    if ((d->kind_word == 46 || d->kind_word == 48) && d->n_types > 0 && d->types != nullptr &&
        d->types[0] == 53) {
        // Here the estimate of the left child replaces the memory figure, so the minimum, the
        // rounding and the 0xFFFE limit are all skipped.
        rows = op->left.est_rows + 1;
        raise = false;
    } else if (rows < per) {
        // The buffer has to take at least one full block of rows.
        rows = per;
    } else if (per != 0) {
        uint64_t q = rows / per;
        // Small buffers are rounded up when the last block would be more than half full. With 1
        // MB, 180 bytes a row and 1,000 rows a block, 5,825 rows become 6,000; 5,242 rows stay as
        // they are.
        if (q < 10 && (double)rows / (double)per - (double)q > 0.5) {
            rows = (q + 1) * per;
        }
        // Comes after the rounding, which could otherwise lift the number above the limit again.
        if ((op->kind == 252 || cap_flag) && rows > 0xFFFE) {
            rows = 0xFFFE;
        }
        if (op->kind == 252) {
            raise = false;
        }
    }
    double size = (double)bytes * (double)rows / kMb;
    // The size does not fall below the configured start size, unless raise was switched off above.
    if (raise && size < ctx->init_buf_mb) {
        size = ctx->init_buf_mb;
    }
    uint64_t max = bytes != 0 ? ((uint64_t)ctx->max_buf_mb * 1048576u) / bytes : 0;
    plan->init_rows = rows > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)rows;
    plan->row_bytes = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)bytes;
    plan->used_rows = 0;
    // The limit is never below the start rows, even if the maximum memory would give fewer.
    plan->max_rows = max < rows ? rows : max;
    plan->size_mb = size;
}

int32_t
hc_left_buf_is_full(const hc_hash_buf_info* plan, const bdta3* b)
{
    // The test keeps the unsigned difference from wrapping when more rows are used than allowed.
    // With a limit of 5,000 and 4,500 used, 500 are left, so a block of 600 rows gives 1.
    uint64_t room = plan->max_rows > plan->used_rows ? plan->max_rows - plan->used_rows : 0;
    return room < b->n_rows ? 1 : 0;
}

int32_t
hc_blk_is_not_full(const uint32_t* cap, const bdta3* b, const bdta3* other)
{
    // A block beyond its capacity counts as having no room instead of a huge wrapped number; even
    // then an empty block still fits.
    uint32_t room = *cap > b->n_rows ? *cap - b->n_rows : 0;
    return room >= other->n_rows ? 1 : 0;
}

}  // extern "C"

namespace {

/* rows of src behind the buffer's rows (the listed ones, or all in order), with the
 * room checked first. */
bool
append_rows(xqenv* env, rt_memobj* m, bdta3* buf, const bdta3* src, uint16_t n_cols,
            const uint32_t* rows, uint32_t n)
{
    // Every column is written behind buf->n_rows, which is not changed here. The caller raises it
    // after success, so rows of a failed append are never counted.
    for (uint16_t c = 0; c < n_cols; c++) {
        bdta3_col* dst = &buf->cols[c];
        if (dst->data == nullptr || (uint64_t)buf->n_rows + n > dst->data->capacity) {
            return false;
        }
        int32_t rc = rows == nullptr
                         ? bdta3_col_append(env, m, dst, &src->cols[c], n, buf->n_rows)
                         : bdta3_col_scatter_append(env, m, dst, buf->n_rows, &src->cols[c], rows,
                                                    n, (uint16_t)src->types[c]);
        if (rc < 0) {
            return false;
        }
    }
    return true;
}

// Creates a block with its own storage of cap rows in each column. n may exceed the columns of
// src, which leaves room for extra ones at the end; types must have n entries.
bdta3*
new_buffer(xqenv* env, rt_memobj* m, uint32_t cap, const bdta3* src, const uint16_t* types,
           uint16_t n)
{
    bdta3* buf = bdta3_create_ex(env, m, n, types, __FILE__, __LINE__);
    if (buf == nullptr) {
        return nullptr;
    }
    for (uint16_t c = 0; c < n; c++) {
        if (bdta3_col_data_create_low(env, m, &buf->cols[c], types[c], cap) < 0) {
            bdta3_free2(env, m, buf);
            return nullptr;
        }
        // Extra columns that src does not have start out as free of NULLs.
        buf->cols[c].all_not_null = c < src->n_cols ? src->cols[c].all_not_null : 1;
        buf->cols[c].attached = 0;
        buf->cols[c].row_sel = nullptr;
    }
    return buf;
}

}  // namespace

extern "C" {

// Appends all rows of src to the buffer, which is created when buf is null. The result is the
// buffer, or null when the columns do not match, memory is short or the rows do not fit.
bdta3*
hc_left_bdta_get(xqenv* env, rt_memobj* m, uint32_t cap, const bdta3* src, bdta3* buf)
{
    if (src == nullptr || (buf != nullptr && buf->n_cols != src->n_cols)) {
        return nullptr;
    }
    // Set just for a buffer created in this call, so that a failed append does not release the
    // caller's.
    bdta3* made = nullptr;
    if (buf == nullptr) {
        made = buf = new_buffer(env, m, cap, src, (const uint16_t*)src->types, src->n_cols);
        if (buf == nullptr) {
            return nullptr;
        }
    } else {
        for (uint16_t c = 0; c < src->n_cols; c++) {
            // A column stays marked free of NULLs only while each block added is so too: 1 & 0
            // gives 0, and later blocks cannot set it again.
            buf->cols[c].all_not_null &= src->cols[c].all_not_null;
        }
    }
    if (!append_rows(env, m, buf, src, src->n_cols, nullptr, src->n_rows)) {
        bdta3_free2(env, m, made);
        return nullptr;
    }
    buf->n_rows += src->n_rows;
    return buf;
}

// Appends the chosen rows of src with two more integer columns at the end. extra1 and extra2 are
// indexed by the row number in src, not by the place in the list.
bdta3*
hc_left_bdta_get_for_opt(xqenv* env, rt_memobj* m, uint32_t cap, const bdta3* src, bdta3* buf,
                         const int32_t* extra1, const int32_t* extra2, const uint32_t* rows,
                         uint32_t n_rows)
{
    // Two columns are added, and 0xFFFD + 2 = 0xFFFF is the largest count that still fits 16 bits.
    if (src == nullptr || src->n_cols > 0xFFFDu ||
        (buf != nullptr && buf->n_cols != src->n_cols + 2u)) {
        return nullptr;
    }
    // The row numbers are checked before anything is created or written, since they index both src
    // and the extra arrays.
    for (uint32_t i = 0; rows != nullptr && i < n_rows; i++) {
        if (rows[i] >= src->n_rows) {
            return nullptr;
        }
    }
    // A list as long as the block is taken to mean all rows in order and is not followed, so it
    // must not reorder or repeat rows.
    bool all = n_rows == src->n_rows;
    if (!all && rows == nullptr) {
        return nullptr;
    }
    uint16_t n = (uint16_t)(src->n_cols + 2);
    bdta3* made = nullptr;
    if (buf == nullptr) {
        uint16_t* types =
            m != nullptr && m->alloc_fn != nullptr
                ? (uint16_t*)m->alloc_fn(env, m->ctx, (size_t)n * 2, __FILE__, __LINE__)
                : nullptr;
        if (types == nullptr) {
            return nullptr;
        }
        for (uint16_t c = 0; c < src->n_cols; c++) {
            types[c] = (uint16_t)src->types[c];
        }
        types[n - 2] = types[n - 1] = 7;
        made = buf = new_buffer(env, m, cap, src, types, n);
        // The type list is needed just while the buffer is created, so it goes back before the
        // result is tested and is not lost on failure.
        if (m->ctx != nullptr && m->free_fn != nullptr) {
            m->free_fn(env, m->ctx, types);
        }
        if (buf == nullptr) {
            return nullptr;
        }
    }
    // The first free row, kept so that the extra values land in the same rows as the columns
    // appended next.
    uint32_t at = buf->n_rows;
    if (!append_rows(env, m, buf, src, src->n_cols, all ? nullptr : rows, n_rows)) {
        bdta3_free2(env, m, made);
        return nullptr;
    }
    for (uint16_t e = 0; e < 2; e++) {
        bdta3_col* col = &buf->cols[src->n_cols + e];
        const int32_t* from = e == 0 ? extra1 : extra2;
        int32_t* vals = (int32_t*)col->data->values;
        if (all) {
            memcpy(vals + at, from, (size_t)n_rows * 4);
        } else {
            for (uint32_t i = 0; i < n_rows; i++) {
                // With rows = 4, 9 and at = 100, entries 100 and 101 get from[4] and from[9].
                vals[at + i] = from[rows[i]];
            }
        }
        memset(col->data->states + at, DOP_STATE_VALUE, n_rows);
    }
    // Last step: the new rows count only once the source columns and both extra columns are
    // filled.
    buf->n_rows += n_rows;
    return buf;
}

}  // extern "C"
