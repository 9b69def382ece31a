/* Batch data blocks: column values brought to their declared length, precision and
 * scale before they are stored. Too-long values are cut only under the MySQL fault
 * tolerance; in Oracle mode trailing blanks belong to the value and are never cut. */
#include <string.h>

#include "xq/bdta3.h"
#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/mbs.h"
#include "xq/rec.h"
#include "xq/utl.h"
#include "xq/xdec.h"

namespace {

// Fits the cells of a column to its declared type, in place. bdta3_col_adjust_values and
// bdta3_col_adjust_values_for_bldr pick a column function by type code; it walks the present rows
// with each_cell or each_value and applies a rule, and the exported single-value functions for
// strings wrap those same rules. A string cell is len bytes of text plus n_blanks trailing blanks
// that are merely counted, so padding changes a number and not the data. A negative code such as
// kTooLong ends the walk at the first bad cell, and the cells before it stay adjusted.
constexpr int32_t kTooLong = -6108;
constexpr uint32_t kMaxCut = 0xFFFFu;
// A column of type code 2 is treated as a bfile only if both its length and its prec equal these
// constants; see is_bfile.
constexpr uint16_t kBfileLen = 512;
constexpr uint16_t kBfilePrec = 6;
// In the prec field of a string type, this value and the next say that char_len counts characters.
// With this one char_len is an upper limit, with kPrecFixChars the value is also padded up to it.
constexpr uint16_t kPrecVarChars = 7;
constexpr uint16_t kPrecFixChars = 8;

// Records the failure under the given function name and hands the same code back, so it can stand
// in a return statement. Nested rules push again, which leaves one entry per level for a single
// bad cell.
int32_t
push(xqenv* env, int32_t rc, const char* func)
{
    xqerr_stk_push(env, rc, func, XQ_SRC_TAG);
    return rc;
}

// A negative length counts as 0; a bare cast would turn it into a huge unsigned one.
uint32_t
ulen(const bdta3_colstr* c)
{
    return c->len > 0 ? (uint32_t)c->len : 0;
}

uint32_t
ublanks(const bdta3_colstr* c)
{
    return c->n_blanks > 0 ? (uint32_t)c->n_blanks : 0;
}

/* The settings that decide between cutting and refusing, read once per column. */
struct Modes {
    xqenv* env;
    // -1 means not asked yet, after that 0 or 1. A setting is looked up when a rule first needs
    // it, so a column whose cells all fit may never ask, and a change during the walk goes
    // unnoticed once it has been read.
    int32_t oracle_ = -1, session_ = -1, mode_ = -1, ini_ = -1;

    explicit Modes(xqenv* e) : env(e) {}
    /* Oracle mode: trailing blanks belong to the value. */
    bool oracle()
    {
        if (oracle_ < 0) {
            oracle_ = dta_var_get_compatible_mode(env) == 2;
        }
        return oracle_ != 0;
    }
    /* FT-session: the tolerance is on and the running statement allows it. */
    bool session()
    {
        if (session_ < 0) {
            session_ = dop_adjust_can_my_fault_tolerant(env) == 1;
        }
        return session_ != 0;
    }
    /* FT-mode: the module's tolerance alone. */
    bool mode()
    {
        if (mode_ < 0) {
            mode_ = dta_var_get_my_fault_tolerant(env) == 1;
        }
        return mode_ != 0;
    }
    /* FT-ini: the running set's COMPATIBLE_MODE 4 without the strict bit. */
    bool ini()
    {
        if (ini_ < 0) {
            ini_ = ini_is_mysql_fault_tolerant(env) == 1;
        }
        return ini_ != 0;
    }
};

/* Bytes of the first count characters of the cell's text, bounded by its length. */
uint32_t
bytes_of_chars(const bdta3_colstr* c, uint32_t count)
{
    uint32_t n = ulen(c);
    if (n == 0) {
        return 0;
    }
    uint32_t rest = 0;
    const char* end = xq_mbsninc_ex(c->data, n, (int32_t)count, &rest);
    // A result outside the text is not trusted and the whole length is used instead, so the count
    // returned never exceeds n.
    if (end == nullptr || end < c->data || end > c->data + n) {
        return n;
    }
    return (uint32_t)(end - c->data);
}

// Turns a logical row into its place in the value and state arrays. Without a selection the two
// are the same.
inline uint32_t
phys(const bdta3_col* col, uint32_t row)
{
    return col->row_sel != nullptr ? col->row_sel[row] : row;
}

/* Calls rule on every present string cell of rows first..first+count-1. */
template <class Rule>
int32_t
each_cell(const bdta3_col* col, uint32_t first, uint32_t count, Rule rule)
{
    // A column without data has nothing to adjust and counts as success.
    const bdta3_coldata* d = col->data;
    if (d == nullptr || d->values == nullptr) {
        return 0;
    }
    const uint8_t* states = d->states;
    bdta3_colstr* cells = (bdta3_colstr*)d->values;
    const uint16_t* sel = col->row_sel;
    uint32_t end = first + count;
    // Two loops, so that a column without a selection is read straight through and does not test
    // for one on each row.
    if (sel == nullptr) {
        for (uint32_t r = first; r < end; r++) {
            if (states[r] == 0) {
                continue;
            }
            int32_t rc = rule(&cells[r]);
            // Only negative results stop the walk; a rule that succeeds has already changed its
            // cell.
            if (rc < 0) [[unlikely]] {
                return rc;
            }
        }
        return 0;
    }
    for (uint32_t r = first; r < end; r++) {
        uint32_t p = sel[r];
        if (states[p] == 0) {
            continue;
        }
        int32_t rc = rule(&cells[p]);
        if (rc < 0) [[unlikely]] {
            return rc;
        }
    }
    return 0;
}

// Like each_cell, but for cells of any type and from row 0. T must be the type the column really
// stores, since the cast is unchecked; the step between cells comes from the column's own width.
// The index is widened before the multiplication so that large offsets do not wrap in 32 bits.
template <class T, class Rule>
int32_t
each_value(const bdta3_col* col, uint32_t n, Rule rule)
{
    if (col->data == nullptr || col->data->values == nullptr) {
        return 0;
    }
    for (uint32_t r = 0; r < n; r++) {
        uint32_t p = phys(col, r);
        if (col->data->states[p] == 0) {
            continue;
        }
        int32_t rc = rule((T*)((uint8_t*)col->data->values + (size_t)p * col->data->funs->width));
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

bool
is_bfile(const ntype* t)
{
    return t->type == 2 && t->len == kBfileLen && t->prec == kBfilePrec;
}

}  // namespace

// Cuts a cell to len bytes, blanks included, without writing to its data. Spaces at the end of the
// kept text are moved into n_blanks: "ab  cd" cut to 4 becomes the text "ab" with 2 blanks. The
// total after a cut is still len.
int32_t
bdta3_trunc_value(bdta3_colstr* cell, uint32_t len)
{
    /* The stored cut length is 16 bits: a longer one is refused, not wrapped. */
    if (len > kMaxCut) {
        return kTooLong;
    }
    uint32_t n = ulen(cell);
    uint32_t total = n + ublanks(cell);
    // A cell is never lengthened here: with 3 bytes of text and 1 blank, a len of 10 is brought
    // down to 4.
    if (len > total) {
        len = total;
    }
    uint32_t text = len < n ? len : n;
    while (text > 0 && cell->data[text - 1] == ' ') {
        text--;
    }
    cell->len = (int32_t)text;
    cell->n_blanks = (int32_t)(len - text);
    return 0;
}

namespace {

// For an upper limit in bytes, so a shorter value is left alone. With len 5, "abc" and 4 blanks
// keeps 2 of them outside Oracle mode and is refused inside it. Text that is itself longer than
// len is cut only if session() allows it.
int32_t
adjust_varchar_value_rule(Modes& md, bdta3_colstr* cell, uint32_t len)
{
    xqenv* env = md.env;
    uint32_t n = ulen(cell);
    uint32_t blanks = ublanks(cell);
    // The sum is made in 64 bits, so two large counts cannot wrap to a small one that seems to
    // fit.
    if ((uint64_t)n + blanks <= len) {
        return 0;
    }
    if (n <= len) {
        if (md.oracle()) {
            return push(env, kTooLong, "bdta3_adjust_varchar_value");
        }
        cell->n_blanks = (int32_t)(len - n);
        return 0;
    }
    if (!md.session()) {
        return push(env, kTooLong, "bdta3_adjust_varchar_value");
    }
    int32_t rc = bdta3_trunc_value(cell, len);
    return rc < 0 ? push(env, rc, "bdta3_adjust_varchar_value") : 0;
}

// For a fixed length in bytes: the blanks are set so that text and blanks make exactly len, and
// "abc" with len 5 gets 2. Here mode() decides on cutting, not session(), and a refusal returns
// the bare code with nothing pushed on the error stack.
int32_t
adjust_char_value_rule(Modes& md, bdta3_colstr* cell, uint32_t len)
{
    uint32_t n = ulen(cell);
    if (len < n) {
        return md.mode() ? bdta3_trunc_value(cell, len) : kTooLong;
    }
    uint32_t d = len - n;
    // d is the room left for blanks. In Oracle mode a cell that brings more blanks than that is
    // too long, though its text fits.
    if (md.oracle() && d < ublanks(cell)) {
        return kTooLong;
    }
    cell->n_blanks = (int32_t)d;
    return 0;
}

// The same rule as adjust_char_value_rule with the length counted in characters. A blank is one
// character, so the difference can be stored directly: 3 characters in 7 bytes with a limit of 5
// get 2 blanks.
int32_t
adjust_fix_clen_value_rule(Modes& md, bdta3_colstr* cell, uint32_t chars)
{
    uint32_t c = dop_data_get_clen(cell->data, ulen(cell), nullptr);
    if (chars < c) {
        if (!md.mode()) {
            return kTooLong;
        }
        // bdta3_trunc_value works in bytes, so the character limit is converted first; passing
        // chars itself could split a character.
        return bdta3_trunc_value(cell, bytes_of_chars(cell, chars));
    }
    uint32_t d = chars - c;
    if (md.oracle() && d < ublanks(cell)) {
        return kTooLong;
    }
    cell->n_blanks = (int32_t)d;
    return 0;
}

// k is the number of whole characters, e the bytes behind them that k does not cover, each counted
// as one character, and c the limit. The text is cut inside the whole characters, cut inside the
// tail, or kept with fewer blanks. The caller must have found that k + e + blanks exceeds c;
// otherwise the last step would add blanks instead of dropping them.
int32_t
adjust_clen_value_low_rule(Modes& md, bdta3_colstr* cell, uint32_t k, uint32_t e, uint32_t c)
{
    xqenv* env = md.env;
    const char* me = "bdta3_adjust_clen_value_low";
    uint32_t n = ulen(cell);
    // Keeps n - e from wrapping below zero in the two cuts that follow.
    if (e > n) {
        e = n;
    }
    if (k > c) {
        if (!md.session()) {
            return push(env, kTooLong, me);
        }
        int32_t off = xq_mbget_byte_offset(cell->data, n - e, c);
        // A negative offset becomes 0, because the cast alone would make it a huge length.
        int32_t rc = bdta3_trunc_value(cell, off < 0 ? 0 : (uint32_t)off);
        return rc < 0 ? push(env, rc, me) : 0;
    }
    if (c < k + e) {
        if (!md.session()) {
            return push(env, kTooLong, me);
        }
        // All whole characters stay, plus as many tail bytes as the limit has room for: with n 8,
        // k 3, e 2 and c 4, the cut is at 8 - 2 + 1 = 7 bytes.
        int32_t rc = bdta3_trunc_value(cell, n - e + (c - k));
        return rc < 0 ? push(env, rc, me) : 0;
    }
    if (md.oracle()) {
        return push(env, kTooLong, me);
    }
    cell->n_blanks = (int32_t)(c - k - e);
    return 0;
}

int32_t
adjust_clen_value_rule(Modes& md, bdta3_colstr* cell, const ntype* type)
{
    xqenv* env = md.env;
    // The byte limit comes first. It may shorten the cell, which is why the length and blanks are
    // read only afterwards.
    int32_t rc = adjust_varchar_value_rule(md, cell, type->len);
    if (rc < 0) {
        return rc;
    }
    uint32_t c = type->char_len;
    uint32_t n = ulen(cell);
    uint32_t blanks = ublanks(cell);
    /* Even counting every byte as a character the value fits. */
    if ((uint64_t)n + blanks <= c) {
        return 0;
    }
    uint32_t e = 0;
    // Characters are counted only when the cheap byte test has failed. An empty text skips the
    // call and keeps k and e at 0, so just its blanks are compared.
    uint32_t k = n == 0 ? 0 : xq_mbstrlen_end(cell->data, n, &e);
    if ((uint64_t)k + e + blanks <= c) {
        return 0;
    }
    rc = adjust_clen_value_low_rule(md, cell, k, e, c);
    return rc < 0 ? push(env, rc, "bdta3_adjust_clen_value") : 0;
}

// Lets utl_trunc_bfile_id_ex shorten the text first and applies the byte limit to what remains. If
// that call fails, the cell's length and blanks are unchanged.
int32_t
adjust_bfile_value_rule(Modes& md, bdta3_colstr* cell, const ntype* type)
{
    xqenv* env = md.env;
    uint32_t n = ulen(cell);
    int32_t rc = utl_trunc_bfile_id_ex(cell->data, &n);
    if (rc < 0) {
        return push(env, rc, "bdta3_adjust_bfile_value");
    }
    // n was updated through the pointer. The old blanks belonged to the longer text, so they are
    // dropped before the limit is tested.
    cell->len = (int32_t)n;
    cell->n_blanks = 0;
    rc = adjust_varchar_value_rule(md, cell, type->len);
    return rc < 0 ? push(env, rc, "bdta3_adjust_bfile_value") : 0;
}

// Fills up to char_len characters or cuts down to it. Unlike adjust_fix_clen_value_rule it does
// not look at Oracle mode, so surplus blanks are dropped without an error, and after a cut any
// spaces at the end stay part of the text.
int32_t
col_adjust_char_clen_for_bldr_rule(Modes& md, bdta3_colstr* cell, const ntype* type)
{
    uint32_t chars = type->char_len;
    uint32_t c = dop_data_get_clen(cell->data, ulen(cell), nullptr);
    if (chars < c) {
        if (!md.ini()) {
            return kTooLong;
        }
        cell->len = (int32_t)bytes_of_chars(cell, chars);
        cell->n_blanks = 0;
        return 0;
    }
    cell->n_blanks = (int32_t)(chars - c);
    return 0;
}

// Chooses between characters and bytes by prec. In both branches the old number of blanks is
// simply replaced, and ini() decides whether a longer text may be cut.
int32_t
adjust_fix_char_value_for_bldr_rule(Modes& md, bdta3_colstr* cell, const ntype* type)
{
    if (type->prec == kPrecFixChars) {
        return col_adjust_char_clen_for_bldr_rule(md, cell, type);
    }
    uint32_t len = type->len;
    uint32_t n = ulen(cell);
    if (len >= n) {
        cell->n_blanks = (int32_t)(len - n);
        return 0;
    }
    return md.ini() ? bdta3_trunc_value(cell, len) : kTooLong;
}

// Only limits the length: a shorter value is not padded. The cut sets len directly, because
// bdta3_trunc_value would take bytes equal to a space at the end for blanks and remove them from
// the data.
int32_t
adjust_fix_bin_value_for_bldr_rule(Modes& md, bdta3_colstr* cell, uint32_t len)
{
    if (len >= ulen(cell)) {
        return 0;
    }
    if (!md.ini()) {
        return kTooLong;
    }
    cell->len = (int32_t)len;
    cell->n_blanks = 0;
    return 0;
}

// Like the rule for fixed binary values, with one more condition before the cut.
int32_t
adjust_varbin_value_for_bldr_rule(Modes& md, bdta3_colstr* cell, uint32_t len)
{
    xqenv* env = md.env;
    if (len >= ulen(cell)) {
        return 0;
    }
    if (!md.ini()) {
        return kTooLong;
    }
    /* The running statement may have switched the tolerance off. */
    const sess4* s = sess4_get_from_env(env);
    // Read anew for each cell that is too long, not kept in Modes. Without a session the cut goes
    // ahead.
    if (s != nullptr && s->stmt_no_my_fault_tolerant) {
        return push(env, kTooLong, "bdta3_adjust_varbin_value_for_bldr");
    }
    cell->len = (int32_t)len;
    cell->n_blanks = 0;
    return 0;
}

}  // namespace

// The single-value functions start with a fresh Modes on each call, so the settings are asked for
// again per cell; for many rows the column functions share one.
int32_t
bdta3_adjust_varchar_value(xqenv* env, bdta3_colstr* cell, uint32_t len)
{
    Modes md(env);
    return adjust_varchar_value_rule(md, cell, len);
}

int32_t
bdta3_adjust_char_value(xqenv* env, bdta3_colstr* cell, uint32_t len)
{
    Modes md(env);
    return adjust_char_value_rule(md, cell, len);
}

int32_t
bdta3_adjust_fix_clen_value(xqenv* env, bdta3_colstr* cell, uint32_t chars)
{
    Modes md(env);
    return adjust_fix_clen_value_rule(md, cell, chars);
}

// Callers pass counts as xq_mbstrlen_end gives them, and only for a value that exceeds c with its
// blanks; adjust_clen_value_rule makes both sure for its own call.
int32_t
bdta3_adjust_clen_value_low(xqenv* env, bdta3_colstr* cell, uint32_t k, uint32_t e, uint32_t c)
{
    Modes md(env);
    return adjust_clen_value_low_rule(md, cell, k, e, c);
}

int32_t
bdta3_adjust_clen_value(xqenv* env, bdta3_colstr* cell, const ntype* type)
{
    Modes md(env);
    return adjust_clen_value_rule(md, cell, type);
}

int32_t
bdta3_adjust_bfile_value(xqenv* env, bdta3_colstr* cell, const ntype* type)
{
    Modes md(env);
    return adjust_bfile_value_rule(md, cell, type);
}

int32_t
bdta3_col_adjust_char_clen_for_bldr(xqenv* env, bdta3_colstr* cell, const ntype* type)
{
    Modes md(env);
    return col_adjust_char_clen_for_bldr_rule(md, cell, type);
}

int32_t
bdta3_adjust_fix_char_value_for_bldr(xqenv* env, bdta3_colstr* cell, const ntype* type)
{
    Modes md(env);
    return adjust_fix_char_value_for_bldr_rule(md, cell, type);
}

int32_t
bdta3_adjust_fix_bin_value_for_bldr(xqenv* env, bdta3_colstr* cell, uint32_t len)
{
    Modes md(env);
    return adjust_fix_bin_value_for_bldr_rule(md, cell, len);
}

int32_t
bdta3_adjust_varbin_value_for_bldr(xqenv* env, bdta3_colstr* cell, uint32_t len)
{
    Modes md(env);
    return adjust_varbin_value_for_bldr_rule(md, cell, len);
}

// The precision is in the low 12 bits, and from 9 up the value is left alone. The rounded time
// goes into a local first, so a failure leaves *value as it was. prec is passed on with its upper
// bits still in place.
int32_t
bdta3_adjust_time_value(xqenv* env, xqtime* value, uint16_t prec)
{
    if ((prec & 0xFFFu) >= 9) {
        return 0;
    }
    xqtime out;
    int32_t rc = xqtime_round_by_prec(env, value, prec, &out);
    if (rc < 0) {
        return rc;
    }
    *value = out;
    return 0;
}

/* ---------------------------------------------------------------- column loops */

int32_t
bdta3_col_adjust_char_values(xqenv* env, bdta3_col* col, uint32_t n, uint32_t len)
{
    // One Modes for the whole column; the lambda holds it by reference, so an answer found at one
    // cell serves the next.
    Modes md(env);
    return each_cell(col, 0, n,
                     [&](bdta3_colstr* c) { return adjust_char_value_rule(md, c, len); });
}

int32_t
bdta3_col_adjust_varchar_values(xqenv* env, bdta3_col* col, uint32_t n, uint32_t len)
{
    Modes md(env);
    /* The common cases inline: the value fits, or only surplus blanks go. */
    const bool oracle = md.oracle();
    return each_cell(col, 0, n, [&md, oracle, len](bdta3_colstr* c) {
        uint32_t k = ulen(c);
        if ((uint64_t)k + ublanks(c) <= len) {
            return 0;
        }
        if (k <= len && !oracle) {
            c->n_blanks = (int32_t)(len - k);
            return 0;
        }
        // What gets here is text longer than len, or surplus blanks in Oracle mode. The rule
        // repeats the tests, then cuts or records the error.
        return adjust_varchar_value_rule(md, c, len);
    });
}

int32_t
bdta3_col_adjust_time_values(xqenv* env, bdta3_col* col, uint32_t n, uint16_t prec)
{
    // The same test as in bdta3_adjust_time_value, made once here so that no row is visited for
    // nothing.
    if ((prec & 0xFFFu) >= 9) {
        return 0;
    }
    return each_value<xqtime>(col, n,
                              [&](xqtime* v) { return bdta3_adjust_time_value(env, v, prec); });
}

int32_t
bdta3_col_adjust_xdec_values(xqenv* env, bdta3_col* col, uint32_t n, uint32_t prec, uint32_t scale)
{
    return each_value<xdec>(col, n, [&](xdec* v) { return xdec_format(env, v, prec, scale); });
}

int32_t
bdta3_col_adjust_bit_values(xqenv*, bdta3_col* col, uint32_t n)
{
    return each_value<int32_t>(col, n, [](int32_t* v) {
        // Any value other than 0 becomes 1, so both 7 and -5 end up as 1.
        if (*v != 0) {
            *v = 1;
        }
        return 0;
    });
}

int32_t
bdta3_col_adjust_bfile_values(xqenv* env, bdta3_col* col, uint32_t first, uint32_t count,
                              const ntype* type)
{
    Modes md(env);
    return each_cell(col, first, count,
                     [&](bdta3_colstr* c) { return adjust_bfile_value_rule(md, c, type); });
}

int32_t
bdta3_col_adjust_vclen_values(xqenv* env, bdta3_col* col, uint32_t first, uint32_t count,
                              const ntype* type)
{
    Modes md(env);
    return each_cell(col, first, count,
                     [&](bdta3_colstr* c) { return adjust_clen_value_rule(md, c, type); });
}

int32_t
bdta3_col_adjust_fclen_values(xqenv* env, bdta3_col* col, uint32_t first, uint32_t count,
                              uint32_t chars)
{
    Modes md(env);
    return each_cell(col, first, count,
                     [&](bdta3_colstr* c) { return adjust_fix_clen_value_rule(md, c, chars); });
}

int32_t
bdta3_col_adjust_clen_values(xqenv* env, bdta3_col* col, uint32_t first, uint32_t count,
                             const ntype* type)
{
    // Fixed types need only the character count; the others get the whole type, because their byte
    // limit is checked too.
    if (type->prec == kPrecFixChars) {
        return bdta3_col_adjust_fclen_values(env, col, first, count, type->char_len);
    }
    return bdta3_col_adjust_vclen_values(env, col, first, count, type);
}

int32_t
bdta3_col_adjust_fix_char_values_for_bldr(xqenv* env, bdta3_col* col, uint32_t n, const ntype* type)
{
    Modes md(env);
    int32_t rc = each_cell(col, 0, n, [&](bdta3_colstr* c) {
        return adjust_fix_char_value_for_bldr_rule(md, c, type);
    });
    // The rules return bare codes here, so the error is recorded once for the column.
    return rc < 0 ? push(env, rc, "bdta3_col_adjust_fix_char_values_for_bldr") : 0;
}

int32_t
bdta3_col_adjust_fix_bin_values_for_bldr(xqenv* env, bdta3_col* col, uint32_t n, uint32_t len)
{
    Modes md(env);
    int32_t rc = each_cell(
        col, 0, n, [&](bdta3_colstr* c) { return adjust_fix_bin_value_for_bldr_rule(md, c, len); });
    return rc < 0 ? push(env, rc, "bdta3_col_adjust_fix_bin_values_for_bldr") : 0;
}

int32_t
bdta3_col_adjust_varbin_values_for_bldr(xqenv* env, bdta3_col* col, uint32_t n, uint32_t len)
{
    Modes md(env);
    int32_t rc = each_cell(
        col, 0, n, [&](bdta3_colstr* c) { return adjust_varbin_value_for_bldr_rule(md, c, len); });
    // The refusal caused by the statement has been pushed by the rule already, so it appears under
    // both names.
    return rc < 0 ? push(env, rc, "bdta3_col_adjust_varbin_values_for_bldr") : 0;
}

/* ---------------------------------------------------------------- dispatch */

namespace {

// The three tests exclude each other, since a bfile has prec 6 and the character types 7 or 8. A
// type of length 512 with another prec is treated by that prec, not as a bfile.
int32_t
adjust_varchar_column(xqenv* env, bdta3_col* col, uint32_t n, const ntype* t)
{
    if (is_bfile(t)) {
        return bdta3_col_adjust_bfile_values(env, col, 0, n, t);
    }
    if (t->prec == kPrecFixChars || t->prec == kPrecVarChars) {
        return bdta3_col_adjust_clen_values(env, col, 0, n, t);
    }
    return bdta3_col_adjust_varchar_values(env, col, n, t->len);
}

}  // namespace

// Type codes without a case return 0 and leave the column untouched; 17 and 18, for example, are
// handled only by bdta3_col_adjust_values_for_bldr.
int32_t
bdta3_col_adjust_values(xqenv* env, bdta3_col* col, uint32_t n, const ntype* type)
{
    switch (type->type) {
    case 0:
    case 1:
        return bdta3_col_adjust_char_values(env, col, n, type->len);
    case 2:
        return adjust_varchar_column(env, col, n, type);
    case 3:
        return bdta3_col_adjust_bit_values(env, col, n);
    case 9:
    case 24:
    case 25:
        // For these types len carries the precision and prec the scale, which is why they are
        // passed in this order.
        return bdta3_col_adjust_xdec_values(env, col, n, type->len, type->prec);
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        return bdta3_col_adjust_time_values(env, col, n, type->prec);
    default:
        return 0;
    }
}

// Covers strings and binary values only; bits, decimals and times pass through unchanged.
int32_t
bdta3_col_adjust_values_for_bldr(xqenv* env, bdta3_col* col, uint32_t n, const ntype* type)
{
    switch (type->type) {
    case 0:
    case 1:
        return bdta3_col_adjust_fix_char_values_for_bldr(env, col, n, type);
    case 2:
        // Shares its path with bdta3_col_adjust_values, so surplus blanks are still refused in
        // Oracle mode here, unlike in the fixed types above.
        return adjust_varchar_column(env, col, n, type);
    case 17:
        return bdta3_col_adjust_fix_bin_values_for_bldr(env, col, n, type->len);
    case 18:
        return bdta3_col_adjust_varbin_values_for_bldr(env, col, n, type->len);
    default:
        return 0;
    }
}
