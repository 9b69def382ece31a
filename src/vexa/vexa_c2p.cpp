// The constant-to-parameter rewrite: the literal constants of a statement become
// parameter markers and typed parameter values, so that the server sees one text
// for many values; and the execute request that sends the rewritten statement.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_c2p_int.h"
#include "vexa_cvt_int.h"
#include "vexa_diag.h"
#include "vexa_execute_int.h"
#include "vexa_exec_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_msg_codes.h"
#include "vexa_prep_int.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "xq/clex.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/imem.h"
#include "xq/nbin.h"
#include "xq/xdec.h"

namespace {

// The stack block that vexa_gen_c2p_sql hands to the lexer's heap as its first memory, so that a
// short statement can be lexed without taking its words from the allocation registry.
constexpr size_t kLexBlock = 8192;
// One parameter descriptor is a zero byte followed by three 4-byte numbers for type, precision and
// scale: 1 + 4 + 4 + 4 = 13. put_desc writes this layout, and reserve_desc and
// vexa_create_c2p_ptrs size the buffer by it, so the three must change together.
constexpr uint32_t kDescLen = 13;
constexpr uint32_t kValueMax = 8188;
// 0x2FFFF is 196607. The rewrite loop compares after each step, so the parameter that raises the
// count to 196608 ends the rewrite with -1.
constexpr uint32_t kMaxParams = 0x2FFFF;
constexpr uint32_t kSqlGrow = 2048;
constexpr uint32_t kDescGrow = 2048;
constexpr uint32_t kRowGrow = 8194;
constexpr size_t kWorkInline = 512;
constexpr size_t kQuoteInline = 1024;

// Server type codes of the generated parameters.
constexpr uint32_t kTChar = 0;
constexpr uint32_t kTVarchar = 2;
constexpr uint32_t kTInt = 7;
constexpr uint32_t kTBigint = 8;
constexpr uint32_t kTDec = 9;
constexpr uint32_t kTDouble = 11;
constexpr uint32_t kTDate = 14;
constexpr uint32_t kTTime = 15;
constexpr uint32_t kTTimestamp = 16;
constexpr uint32_t kTVarbinary = 18;
constexpr uint32_t kTIntervalYm = 20;
constexpr uint32_t kTIntervalDt = 21;

// The text of w equals kw (upper case) in any case.
template <size_t N>
inline __attribute__((always_inline)) bool
text_is(const sqlword* w, const char (&kw)[N])
{
    // N counts the literal's terminating zero, so n is the keyword's own length. Word texts are
    // compared by length and need no terminator here. w must not be null: word_is tests that
    // first, other callers must know it.
    constexpr size_t n = N - 1;
    if (w->len != n) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        char c = w->text[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != kw[i]) {
            return false;
        }
    }
    return true;
}

template <size_t N>
inline __attribute__((always_inline)) bool
word_is(const sqlword* w, const char (&kw)[N])
{
    return w != nullptr && w->kind == SQLWORD_WORD && text_is(w, kw);
}

// Looks at the text alone and not at the word's kind. Where an apostrophe has to be a real
// quotation mark, the callers therefore test for SQLWORD_MARK as well.
bool
is_char(const sqlword* w, char c)
{
    return w != nullptr && w->len == 1 && w->text[0] == c;
}

sqlword*
nb_next(const sqlword* w)
{
    return w == nullptr ? nullptr : clex_get_next_noncomment_node(w);
}

sqlword*
nb_prev(const sqlword* w)
{
    return w == nullptr ? nullptr : clex_get_prev_noncomment_node(w);
}

bool
is_constant(const sqlword* w)
{
    return w != nullptr && w->kind >= SQLWORD_INT && w->kind <= SQLWORD_STR;
}

// Moves a buffer to a larger block. want must be at least *cap, because the whole old capacity is
// copied. When the allocation fails, *buf and *cap are unchanged and the old block still belongs
// to the caller, so the record can be freed in the usual way.
int32_t
grow(uint8_t** buf, uint32_t* cap, uint32_t want)
{
    auto* n = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, want, __FILE__, __LINE__));
    if (n == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    if (*buf != nullptr) {
        memcpy(n, *buf, *cap);
        di_free(&vexa_mem_mgmt, *buf);
    }
    *buf = n;
    *cap = want;
    return VEXA_W_SUCCESS;
}

int32_t
add_text(vexa_c2p_info* c, const char* text, uint32_t n)
{
    // The extra byte is for the terminating zero, which is written after each append, so c->sql is
    // a valid C string between calls. The sum is taken in 64 bits because two 32-bit lengths could
    // wrap. With sql_len 1000, sql_cap 1010 and n 20, 1021 exceeds 1010 and the buffer grows to 20
    // + 1000 + 2048 = 3068.
    if (static_cast<uint64_t>(c->sql_len) + n + 1 > c->sql_cap) {
        uint64_t want = static_cast<uint64_t>(n) + c->sql_len + kSqlGrow;
        if (want > 0xFFFFFFFFull) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        auto* p = reinterpret_cast<uint8_t*>(c->sql);
        int32_t rc = grow(&p, &c->sql_cap, static_cast<uint32_t>(want));
        c->sql = reinterpret_cast<char*>(p);
        if (rc < 0) {
            return rc;
        }
    }
    // Most words are one byte (blanks, commas, brackets): no copy call for them.
    if (n == 1) {
        c->sql[c->sql_len] = text[0];
    } else {
        memcpy(c->sql + c->sql_len, text, n);
    }
    c->sql_len += n;
    c->sql[c->sql_len] = '\0';
    return VEXA_W_SUCCESS;
}

// A string body kept as text: the lexer removed the doubling of its apostrophes.
int32_t
add_body_doubled(vexa_c2p_info* c, const sqlword* w)
{
    // In the worst case each byte is doubled, so bodies of up to 512 bytes fit the 1024 inline
    // bytes and longer ones take a heap block of twice their length. The body it's (4 bytes) is
    // written as it''s (5 bytes).
    char inline_buf[kQuoteInline + 1];
    char* work = inline_buf;
    if (w->len > kQuoteInline / 2) {
        work = static_cast<char*>(
            di_malloc(&vexa_mem_mgmt, static_cast<size_t>(w->len) * 2 + 1, __FILE__, __LINE__));
        if (work == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < w->len; i++) {
        work[n++] = w->text[i];
        // With backslash escapes a lone backslash would escape what follows it.
        if (w->text[i] == '\'' || (c->escape && w->text[i] == '\\')) {
            work[n++] = w->text[i];
        }
    }
    int32_t rc = add_text(c, work, n);
    if (work != inline_buf) {
        di_free(&vexa_mem_mgmt, work);
    }
    return rc;
}

int32_t
add_word_as_text(vexa_c2p_info* c, const sqlword* w)
{
    if (w->kind == SQLWORD_STR) {
        return add_body_doubled(c, w);
    }
    return vexa_c2p_add_word(c, w);
}

// The words from..to kept as text, blanks by the rebuild mode.
int32_t
add_run(vexa_c2p_info* c, const sqlword* from, const sqlword* to)
{
    for (const sqlword* w = from; w != nullptr; w = w->next) {
        int32_t rc = VEXA_W_SUCCESS;
        if (w->kind == SQLWORD_BLANK) {
            if (c->rebuild_mode == -1) {
                rc = vexa_c2p_add_word(c, w);
            }
        } else {
            rc = add_word_as_text(c, w);
            if (rc >= 0 && c->rebuild_mode == 1 && w != to) {
                rc = add_text(c, " ", 1);
            }
        }
        if (rc < 0) {
            return rc;
        }
        if (w == to) {
            break;
        }
    }
    return VEXA_W_SUCCESS;
}

// Writes a minus sign that was held back for folding into a value. It is needed where the number
// after it stays text, as in a comparison of two constants; without it -1 = 1 would lose its sign.
int32_t
flush_minus(vexa_c2p_info* c)
{
    if (!c->minus) {
        return VEXA_W_SUCCESS;
    }
    c->minus = 0;
    return add_text(c, "-", 1);
}

// Writes without a capacity check, so reserve_desc must have run first for this parameter.
// Descriptors and row values are matched by position, so each call has to be followed by exactly
// one append_value.
void
put_desc(vexa_c2p_info* c, uint32_t type, uint32_t prec, uint32_t scale)
{
    uint8_t* d = c->desc + c->desc_len;
    d[0] = 0;
    cpu_write_4bytes(d + 1, type);
    cpu_write_4bytes(d + 5, prec);
    cpu_write_4bytes(d + 9, scale);
    c->desc_len += kDescLen;
}

uint16_t
stmt_kind_of(const sqlword* w)
{
    // The length window rejects most words before any comparison: CALL, the shortest keyword, has
    // 4 letters and EXPLAIN, the longest, has 7. A new keyword outside this range would need the
    // window widened too.
    if (w == nullptr || w->kind != SQLWORD_WORD || w->len < 4 || w->len > 7) {
        return 0;
    }
    return text_is(w, "INSERT")    ? 1
           : text_is(w, "UPDATE")  ? 2
           : text_is(w, "SELECT")  ? 3
           : text_is(w, "DELETE")  ? 4
           : text_is(w, "EXPLAIN") ? 5
           : text_is(w, "CALL")    ? 6
                                   : 0;
}

// A string constant in the server's code page, into *out (inline or heap).
int32_t
string_value(vexa_c2p_info* c, const sqlword* w, char* inline_buf, size_t inline_cap, char** out,
             uint32_t* out_len)
{
    *out = nullptr;
    uint32_t mode = c->fe_mode ? 0 : vexa_get_cnvt_mode(c->local_code, c->svr_code);
    if (mode != 1 && mode != 2 && mode != 3) {
        if (w->len > kValueMax) {
            return VEXA_E_STRING_TRUNCATED;
        }
        *out = w->text;
        *out_len = w->len;
        return VEXA_W_SUCCESS;
    }
    uint64_t cap = inline_cap;
    char* work = inline_buf;
    // Room is counted as four output bytes for each input byte. With the caller's 2049-byte buffer
    // the limit is 2049 / 4 = 512: a text of 511 bytes needs at most 2044 and stays inline, one of
    // 512 bytes gets a heap block of 2049.
    if (w->len >= inline_cap / 4) {
        cap = 4ull * w->len + 1;
        if (cap > 0xFFFFFFFFull) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        work = static_cast<char*>(di_malloc(&vexa_mem_mgmt, cap, __FILE__, __LINE__));
        if (work == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(c->con, &cnvt);
    cnvt.local_code = c->local_code;
    cnvt.req_cnvt = static_cast<uint8_t>(mode);
    uint32_t n = 0;
    int32_t rc = vexa_msg_cvt_req(&cnvt, reinterpret_cast<const uint8_t*>(w->text), w->len, work,
                                  static_cast<uint32_t>(cap), &n);
    int32_t result = VEXA_W_SUCCESS;
    if (rc < 0 || rc == 101) {
        result = mode == 1 ? VEXA_E_UTF_BROKEN : VEXA_E_STR_BROKEN;
    } else if (n > kValueMax) {
        result = VEXA_E_STRING_TRUNCATED;
    }
    if (result < 0) {
        if (work != inline_buf) {
            di_free(&vexa_mem_mgmt, work);
        }
        return result;
    }
    *out = work;
    *out_len = n;
    return VEXA_W_SUCCESS;
}

// A typed literal found by vexa_is_interval_or_date_string.
struct TypedLit {
    const sqlword* first;
    const sqlword* last;
    uint32_t type;
    uint8_t value[64];
    uint32_t value_len;
    char* text; /* joined words, heap */
    uint32_t text_len;
};

bool
is_qualifier(const sqlword* w, uint32_t* type)
{
    if (word_is(w, "YEAR") || word_is(w, "MONTH")) {
        *type = kTIntervalYm;
        return true;
    }
    if (word_is(w, "DAY") || word_is(w, "HOUR") || word_is(w, "MINUTE") || word_is(w, "SECOND")) {
        *type = kTIntervalDt;
        return true;
    }
    return false;
}

// A qualifier and its optional bracketed precision; the last word read, or null.
const sqlword*
read_qualifier(const sqlword* w, uint32_t* type)
{
    if (!is_qualifier(w, type)) {
        return nullptr;
    }
    const sqlword* n = nb_next(w);
    if (!is_char(n, '(')) {
        return w;
    }
    const sqlword* a = nb_next(n);
    const sqlword* b = nb_next(a);
    if (a != nullptr && a->kind == SQLWORD_INT) {
        if (word_is(b, "CHAR") || word_is(b, "BYTE")) {
            b = nb_next(b);
        } else if (is_char(b, ',')) {
            const sqlword* d = nb_next(b);
            if (d == nullptr || d->kind != SQLWORD_INT) {
                return nullptr;
            }
            b = nb_next(d);
        }
    } else if (is_char(a, '*') && is_char(b, ',')) {
        const sqlword* d = nb_next(b);
        if (d == nullptr || d->kind != SQLWORD_INT) {
            return nullptr;
        }
        b = nb_next(d);
    } else {
        return nullptr;
    }
    return is_char(b, ')') ? b : nullptr;
}

}  // namespace

extern "C" {

int32_t
vexa_opt_node_is_op(const sqlword* w)
{
    if (w == nullptr || w->kind != SQLWORD_WORD) {
        return 0;
    }
    if (w->len == 1) {
        return w->text[0] == '=' || w->text[0] == '>' || w->text[0] == '<';
    }
    return word_is(w, "<>") || word_is(w, ">=") || word_is(w, "<=") || word_is(w, "!=");
}

// Tells whether a minus after w is a sign and not a subtraction. After =, a comma, an opening
// bracket or a word such as AND no left operand can stand, so in a = -5 the minus belongs to the
// number, while in a -5 it subtracts.
int32_t
vexa_opt_node_sup_minus(const sqlword* w)
{
    if (w == nullptr || w->kind != SQLWORD_WORD) {
        return 0;
    }
    if (w->len == 1) {
        // strchr also finds the terminating zero of its string, so a word holding a zero byte has
        // to be excluded separately.
        return strchr("=><(,", w->text[0]) != nullptr && w->text[0] != '\0';
    }
    return word_is(w, "<>") || word_is(w, ">=") || word_is(w, "<=") || word_is(w, "!=") ||
           word_is(w, "IN") || word_is(w, "AND") || word_is(w, "WHERE") || word_is(w, "BETWEEN");
}

int32_t
vexa_opt_node_is_int(const sqlword* w)
{
    return w != nullptr && w->kind == SQLWORD_INT;
}

// A number followed by a comparison and a constant stays as written.
int32_t
vexa_opt_deal_val_node_as_normal(const sqlword* w, const sqlword** last)
{
    const sqlword* op = nb_next(w);
    const sqlword* k = nb_next(op);
    if (vexa_opt_node_is_op(op) && is_constant(k)) {
        *last = k;
        return 1;
    }
    return 0;
}

// ROWNUM, a comparison and a constant stay as written.
int32_t
vexa_opt_deal_rownum_node_as_normal(const sqlword* w, const sqlword** last)
{
    if (!word_is(w, "ROWNUM")) {
        return 0;
    }
    const sqlword* op = nb_next(w);
    const sqlword* k = nb_next(op);
    if (vexa_opt_node_is_op(op) && is_constant(k)) {
        *last = k;
        return 1;
    }
    return 0;
}

// The last word of a typed literal starting at w (null when there is none) and its type.
const sqlword*
vexa_is_interval_or_date_string(const sqlword* w, uint32_t* type)
{
    const sqlword* q = nb_next(w);
    if (word_is(w, "DATE") || word_is(w, "TIME") || word_is(w, "TIMESTAMP") ||
        word_is(w, "DATETIME")) {
        *type = word_is(w, "DATE") ? kTDate : word_is(w, "TIME") ? kTTime : kTTimestamp;
        const sqlword* body = nb_next(q);
        const sqlword* close = nb_next(body);
        if (!is_char(q, '\'') || q->kind != SQLWORD_MARK || body == nullptr ||
            body->kind != SQLWORD_STR || !is_char(close, '\'') || nb_next(close) == nullptr) {
            return nullptr;
        }
        return close;
    }
    if (!word_is(w, "INTERVAL")) {
        return nullptr;
    }
    // An interval may carry a sign between INTERVAL and its quoted body. It lies between the first
    // and last words and so becomes part of the joined text.
    if (q != nullptr && q->kind == SQLWORD_WORD && q->len >= 1 &&
        (q->text[0] == '+' || q->text[0] == '-')) {
        q = nb_next(q);
    }
    const sqlword* body = nb_next(q);
    const sqlword* close = nb_next(body);
    if (!is_char(q, '\'') || q->kind != SQLWORD_MARK || body == nullptr ||
        body->kind != SQLWORD_STR || !is_char(close, '\'')) {
        return nullptr;
    }
    const sqlword* last = read_qualifier(nb_next(close), type);
    if (last == nullptr) {
        return nullptr;
    }
    const sqlword* after = nb_next(last);
    if (word_is(after, "TO")) {
        // The second qualifier overwrites the type found by the first, so YEAR TO MONTH ends as
        // kTIntervalYm and DAY TO SECOND as kTIntervalDt.
        last = read_qualifier(nb_next(after), type);
        if (last == nullptr) {
            return nullptr;
        }
        after = nb_next(last);
    }
    return after != nullptr ? last : nullptr;
}

// The precision and scale declared for a typed literal. The scale goes both to the conversion of
// the text and into the descriptor, so the value is encoded under the same scale that is
// announced. The day-time interval type is handled by the default branch.
void
vexa_c2p_set_dtype(uint32_t type, uint32_t* prec, uint32_t* scale)
{
    *scale = 0;
    switch (type) {
    case kTDate:
        *prec = 3;
        break;
    case kTTime:
        *prec = 5;
        break;
    case kTTimestamp:
        *prec = 8;
        break;
    case kTIntervalYm:
        *prec = 12;
        *scale = 0x196;
        break;
    default:
        *prec = 24;
        *scale = 0x696;
        break;
    }
}

}  // extern "C"

namespace {

// The joined text of a typed literal and, outside field encryption, its value.
// 1 when it is one, 0 when not, VEXA_E_OUT_OF_MEMORY.
int32_t
vexa_get_interval_or_date_string(vexa_c2p_info* c, vexa_zone_info* zi, TypedLit* lit)
{
    // Each word is counted with one separator, which is one more than the joined text needs. DATE
    // '2020-01-01' has words of 4, 1, 10 and 1 bytes: n is 20 and the text has 19. Hence the limit
    // kValueMax + 1, which allows a joined text of exactly 8188 bytes.
    uint64_t n = 0;
    for (const sqlword* w = lit->first; w != nullptr; w = nb_next(w)) {
        n += w->len + 1;
        if (w == lit->last) {
            break;
        }
    }
    if (n > kValueMax + 1) {
        return 0;
    }
    lit->text = static_cast<char*>(di_malloc(&vexa_mem_mgmt, n + 1, __FILE__, __LINE__));
    if (lit->text == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    uint32_t len = 0;
    for (const sqlword* w = lit->first; w != nullptr; w = nb_next(w)) {
        if (len != 0) {
            lit->text[len++] = ' ';
        }
        memcpy(lit->text + len, w->text, w->len);
        len += w->len;
        if (w == lit->last) {
            break;
        }
    }
    lit->text[len] = '\0';
    lit->text_len = len;
    if (c->fe_mode) {
        return 1;
    }
    uint32_t prec = 0;
    uint32_t scale = 0;
    vexa_c2p_set_dtype(lit->type, &prec, &scale);
    vexa_type_desc td{static_cast<int32_t>(lit->type), 0, static_cast<int32_t>(scale), nullptr};
    uint64_t written = 0;
    // The dynamic zone information is set for this one conversion and released right after it,
    // before the result is examined, so that the early returns below cannot skip the release.
    vexa_set_dynamic_zone_info(zi, c->con, nullptr);
    int32_t rc = vexa_ctype2dtype(lit->text, len, VSQL_C_NCHAR, lit->value, sizeof(lit->value), &td,
                                  zi, &written, nullptr, nullptr);
    vexa_release_dynamic_zone_info(zi, c->con);
    // A text that does not convert is no error of the rewrite: 0 sends the caller back to treating
    // DATE, TIME and the others as ordinary words, since they can also be names. Running out of
    // memory is the one negative result.
    if (rc != VEXA_W_SUCCESS || written == 0 || written > sizeof(lit->value)) {
        return 0;
    }
    lit->value_len = static_cast<uint32_t>(written);
    return 1;
}

int32_t
append_value(vexa_c2p_info* c, const void* bytes, uint32_t n)
{
    // row_len does not exceed row_cap, so the unsigned subtraction cannot wrap. A value takes a
    // 2-byte length and then its bytes: a 4-byte INT moves row_len from 0 to 6. An empty value is
    // just the length 0.
    if (c->row_cap - c->row_len < n + 2) {
        uint64_t want = static_cast<uint64_t>(c->row_len) + n + kRowGrow;
        if (want > 0xFFFFFFFFull) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        int32_t rc = grow(&c->row, &c->row_cap, static_cast<uint32_t>(want));
        if (rc < 0) {
            return rc;
        }
    }
    cpu_write_2bytes(c->row + c->row_len, static_cast<uint16_t>(n));
    if (n != 0) {
        memcpy(c->row + c->row_len + 2, bytes, n);
    }
    c->row_len += n + 2;
    return VEXA_W_SUCCESS;
}

int32_t
reserve_desc(vexa_c2p_info* c)
{
    if (c->desc_cap - c->desc_len < kDescLen) {
        return grow(&c->desc, &c->desc_cap, c->desc_cap + kDescGrow);
    }
    return VEXA_W_SUCCESS;
}

// The marker is written after descriptor and value, and n_params is raised when it is in the text,
// so the three sequences stay in step. The longer form for field encryption has 6 bytes, which is
// what vexa_create_c2p_ptrs sets aside for each constant.
int32_t
add_placeholder(vexa_c2p_info* c)
{
    int32_t rc = c->fe_mode ? add_text(c, " :<?> ", 6) : add_text(c, "?", 1);
    if (rc >= 0) {
        c->n_params++;
    }
    return rc;
}

int32_t
add_dec(vexa_c2p_info* c, xdec* x)
{
    // The sign is used up here by negating the value and clearing the flag. If the flag stayed
    // set, the next number in the statement would be negated as well.
    if (c->minus) {
        c->minus = 0;
        xdec neg;
        if (xdec_neg(x, &neg) != 0) {
            return VEXA_E_OUT_OF_RANGE;
        }
        *x = neg;
    }
    uint8_t rec[XDEC_MAX_NREC_LEN + 11];
    uint16_t n = 0;
    if (xdec_write_to_rec(c->env, x, rec, &n) != 0 || n > sizeof(rec)) {
        return VEXA_E_CONVERT_FAILURE;
    }
    put_desc(c, kTDec, 0, 0);
    return append_value(c, rec, n);
}

int32_t
add_double(vexa_c2p_info* c, double d)
{
    if (c->minus) {
        c->minus = 0;
        // A NaN keeps its bits, but the pending sign is still cleared so that it cannot reach a
        // later number.
        if (!isnan(d)) {
            d = -d;
        }
    }
    uint8_t b[8];
    cpu_write_double(b, d);
    put_desc(c, kTDouble, 8, 0);
    return append_value(c, b, 8);
}

// A number's text with a folded minus sign in front, as VARCHAR.
int32_t
add_number_text(vexa_c2p_info* c, const sqlword* w)
{
    char buf[kWorkInline];
    // Leaves one byte for the sign whether or not there is one, so a number of up to 511
    // characters fits the 512-byte buffer.
    if (w->len + 1 > sizeof(buf)) {
        return VEXA_E_STRING_TRUNCATED;
    }
    uint32_t n = 0;
    if (c->minus) {
        c->minus = 0;
        buf[n++] = '-';
    }
    memcpy(buf + n, w->text, w->len);
    n += w->len;
    put_desc(c, kTVarchar, kValueMax, 0);
    return append_value(c, buf, n);
}

// The named infinities and NaNs are tested first because they are not numerals. A numeral without
// a type suffix is tried as a decimal, which keeps its digits exact; one ending in d or f, or one
// the decimal type refuses, goes through strtod. So 1.5e3 becomes the decimal 1500 and 1.5f the
// double 1.5.
int32_t
add_real(vexa_c2p_info* c, const sqlword* w)
{
    if (text_is(w, "BINARY_FLOAT_INFINITY") || text_is(w, "BINARY_DOUBLE_INFINITY")) {
        return add_double(c, HUGE_VAL);
    }
    if (text_is(w, "BINARY_FLOAT_NAN") || text_is(w, "BINARY_DOUBLE_NAN")) {
        return add_double(c, NAN);
    }
    char last = w->len > 0 ? w->text[w->len - 1] : '\0';
    bool suffix = last == 'd' || last == 'D' || last == 'f' || last == 'F';
    xdec x;
    if (!suffix && xdec_from_char_with_check(&x, w->text, w->len) == 0) {
        return c->fe_mode ? add_number_text(c, w) : add_dec(c, &x);
    }
    char buf[kWorkInline];
    uint32_t n = suffix ? w->len - 1 : w->len;
    if (n + 1 > sizeof(buf)) {
        return VEXA_E_CONVERT_FAILURE;
    }
    // strtod needs a terminated string, which the word's text is not taken to be, and the suffix
    // must be left out. Requiring the end pointer at buf + n rejects text that is only partly a
    // number.
    memcpy(buf, w->text, n);
    buf[n] = '\0';
    char* end = nullptr;
    double d = strtod(buf, &end);
    if (end != buf + n || n == 0) {
        return VEXA_E_CONVERT_FAILURE;
    }
    return add_double(c, d);
}

}  // namespace

extern "C" {

int32_t
vexa_c2p_add_word(vexa_c2p_info* c, const sqlword* w)
{
    int32_t rc = add_text(c, w->text, w->len);
    // Words the lexer left side by side where it dropped a full-width blank, or wrote
    // shorter (00xAB is 0 and the name xAB), must not join the word after them;
    // rebuild mode 1 puts a blank there anyway.
    if (rc >= 0 && c->rebuild_mode != 1 && clex_word_joins_next(w)) {
        rc = add_text(c, " ", 1);
    }
    return rc;
}

// Adds the descriptor and value of a real constant but no marker, and does not reserve descriptor
// space. The caller has to do both, as vexa_c2p_add_val does around its call of add_real.
int32_t
vexa_c2p_real_node_to_val(vexa_c2p_info* c, const sqlword* w)
{
    return add_real(c, w);
}

// Turns one constant into a parameter in a fixed order: descriptor space, descriptor, value,
// marker. A failure can leave a descriptor without its value, so after a negative result the
// record's buffers must not be sent; vexa_gen_c2p_sql gives up the rewrite with -1.
int32_t
vexa_c2p_add_val(vexa_c2p_info* c, const sqlword* w)
{
    int32_t rc = reserve_desc(c);
    if (rc < 0) {
        return rc;
    }
    switch (w->kind) {
    case SQLWORD_INT: {
        if (c->digit_as_number && !c->fe_mode) {
            xdec x;
            if (xdec_from_char(&x, w->text, w->len) != 0) {
                return VEXA_E_CONVERT_FAILURE;
            }
            rc = add_dec(c, &x);
            break;
        }
        int64_t v = 0;
        if (str2int64(c->env, w->text, w->len, &v) != 0) {
            return VEXA_E_CONVERT_FAILURE;
        }
        // The sign is applied before the type is chosen. 2147483648 alone is beyond INT and
        // becomes a BIGINT, but with a folded minus it is -2147483648, which equals INT32_MIN and
        // goes as a 4-byte INT.
        if (c->minus) {
            c->minus = 0;
            v = -v;
        }
        uint8_t b[8];
        if (v >= INT32_MIN && v <= INT32_MAX) {
            cpu_write_4bytes(b, static_cast<uint32_t>(static_cast<int32_t>(v)));
            put_desc(c, kTInt, 4, 0);
            rc = append_value(c, b, 4);
        } else {
            cpu_write_lint64(b, static_cast<uint64_t>(v));
            put_desc(c, kTBigint, 8, 0);
            rc = append_value(c, b, 8);
        }
        break;
    }
    case SQLWORD_DEC: {
        if (c->fe_mode) {
            rc = add_number_text(c, w);
            break;
        }
        xdec x;
        if (xdec_from_char(&x, w->text, w->len) != 0) {
            return VEXA_E_CONVERT_FAILURE;
        }
        rc = add_dec(c, &x);
        break;
    }
    case SQLWORD_REAL:
        rc = add_real(c, w);
        break;
    case SQLWORD_HEX: {
        uint8_t bin[kValueMax];
        uint32_t n = 0;
        int32_t r =
            nbin_from_char_ex2(w->text, static_cast<int32_t>(w->len), 1, bin, sizeof(bin), &n);
        if (r == NBIN_ERR_TOO_LONG) {
            return VEXA_E_STRING_TRUNCATED;
        }
        if (r != 0 && r != NBIN_EMPTY_STRING) {
            return VEXA_E_CONVERT_FAILURE;
        }
        put_desc(c, kTVarbinary, kValueMax, 0);
        // A hexadecimal constant without digits is a valid empty value and is sent with length 0
        // instead of the count in n.
        rc = append_value(c, bin, r == NBIN_EMPTY_STRING ? 0 : n);
        break;
    }
    case SQLWORD_STR: {
        char inline_buf[kWorkInline * 4 + 1];
        char* text = nullptr;
        uint32_t n = 0;
        rc = string_value(c, w, inline_buf, sizeof(inline_buf), &text, &n);
        if (rc < 0) {
            return rc;
        }
        if (c->str_char) {
            put_desc(c, kTChar, 0, 0);
        } else {
            put_desc(c, kTVarchar, kValueMax, 0);
        }
        rc = append_value(c, text, n);
        // Just the heap block from string_value is freed. The other two results are the local
        // buffer and the word's text, which belongs to the lexer's heap. append_value has copied
        // the bytes by now.
        if (text != inline_buf && text != w->text) {
            di_free(&vexa_mem_mgmt, text);
        }
        break;
    }
    default:
        return VEXA_E_CONVERT_FAILURE;
    }
    if (rc < 0) {
        return rc;
    }
    return add_placeholder(c);
}

// First sizes, meant to spare most statements any growth: a 100-byte text with 2 constants gets
// 100 + 12 + 1024 = 1136 bytes of text, 27 of descriptors and 601 of row. Earlier buffers must
// have been freed, as the pointers are overwritten. After a failure the blocks already obtained
// stay in the record for vexa_free_c2p_ptrs.
int32_t
vexa_create_c2p_ptrs(vexa_c2p_info* c, uint32_t sql_len, uint32_t n_consts)
{
    uint64_t sql_cap = static_cast<uint64_t>(sql_len) + 6ull * n_consts + 1024;
    uint64_t desc_cap = static_cast<uint64_t>(kDescLen) * n_consts;
    uint64_t row_cap = 300ull * n_consts;
    if (sql_cap > 0xFFFFFFFFull || row_cap > 0xFFFFFFFFull) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    c->sql = static_cast<char*>(di_malloc(&vexa_mem_mgmt, sql_cap, __FILE__, __LINE__));
    c->desc = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, desc_cap + 1, __FILE__, __LINE__));
    c->row = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, row_cap + 1, __FILE__, __LINE__));
    if (c->sql == nullptr || c->desc == nullptr || c->row == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    c->sql[0] = '\0';
    c->sql_cap = static_cast<uint32_t>(sql_cap);
    c->desc_cap = static_cast<uint32_t>(desc_cap + 1);
    c->row_cap = static_cast<uint32_t>(row_cap + 1);
    return VEXA_W_SUCCESS;
}

void
vexa_free_c2p_ptrs(vexa_c2p_info* c)
{
    di_free(&vexa_mem_mgmt, c->sql);
    di_free(&vexa_mem_mgmt, c->desc);
    di_free(&vexa_mem_mgmt, c->row);
    di_free(&vexa_mem_mgmt, c->ind);
    c->sql = nullptr;
    c->desc = nullptr;
    c->row = nullptr;
    c->ind = nullptr;
}

// Clears the record without freeing anything, so it is for a newly allocated record or one whose
// buffers vexa_free_c2p_ptrs has released; otherwise they would leak. The connection's settings
// are copied here, so a later change reaches the record with the next reset.
int32_t
vexa_init_c2p_info(vhstmt_t* stmt)
{
    vexa_c2p_info* c = stmt->c2p;
    memset(c, 0, sizeof(*c));
    vhcon_t* con = stmt->con;
    c->con = con;
    c->local_code = stmt->local_code;
    c->svr_code = con->svr_code;
    c->escape = con->svr[0] != nullptr && con->svr[0]->key.back_slash != 0 ? 1 : 0;
    c->fe_mode = con->fe_mode;
    c->digit_as_number = con->digit_as_number;
    c->rebuild_mode = con->c2p_rebuild_mode;
    // The server's two string-typing flags are the last two values of its login
    // answer's trailing list; either one set makes string constants CHAR.
    c->str_char = con->svr_last_vals[0] == 1 || con->svr_last_vals[1] == 1 ? 1 : 0;
    return VEXA_W_SUCCESS;
}

void
vexa_reset_c2p_info(vhstmt_t* stmt)
{
    if (stmt->c2p == nullptr) {
        return;
    }
    vexa_free_c2p_ptrs(stmt->c2p);
    vexa_init_c2p_info(stmt);
}

void
vexa_destroy_c2p_info(vexa_c2p_info* c2p)
{
    if (c2p == nullptr) {
        return;
    }
    vexa_free_c2p_ptrs(c2p);
    di_free(&vexa_mem_mgmt, c2p);
}

namespace {

// A fresh error context for one text. Its initial state is copied from one made
// once: making each anew would re-seed the C generator every time, which costs
// more than lexing a short text.
void
fresh_env(xqenv* env)
{
    // The static is initialised once, even when several threads arrive together, and is only read
    // afterwards. The caller's context gets these copied fields and an empty error stack, so no
    // error of an earlier text is carried over.
    static const xqenv* const first = [] {
        static xqenv e;
        xqenv_init(&e);
        return &e;
    }();
    env->os_id = first->os_id;
    memcpy(env->attrs, first->attrs, sizeof(env->attrs));
    env->flag2 = first->flag2;
    xqerr_stk_clear(env);
}

}  // namespace

// Walks the lexer's words once, copying each to the new text or replacing a constant by a marker
// with its descriptor and value. Returns 0 when the rewrite can be used, -1 when it failed, and -2
// when the statement should go unrewritten because it has no constants or starts with an
// unsupported word. The output buffers stay in the record in each case; the words die with the
// heap.
int32_t
vexa_gen_c2p_sql(vexa_c2p_info* c, const char* sql, vexa_zone_info* zi)
{
    alignas(16) char block[kLexBlock];
    xqenv env;
    fresh_env(&env);
    mem_heap* heap = clex_mem_heap_create_fast(&env, sizeof(block), block);
    if (heap == nullptr) {
        return -1;
    }
    sqlword_lst* lst = nullptr;
    int32_t n_consts = 0;
    if (clex_get_word_lst_without_escape_mark(&env, heap, sql, 0, c->escape,
                                              static_cast<int32_t>(c->local_code), &lst,
                                              &n_consts) != 1) {
        clex_mem_heap_free(&env, heap);
        return -1;
    }
    if (n_consts == 0) {
        // Without constants the loop below does not run, so an EXPLAIN has to be noted here before
        // returning.
        if (lst->first != nullptr && word_is(lst->first, "EXPLAIN") &&
            (c->stmt_kind == 0 || c->stmt_kind == 5)) {
            c->stmt_kind = 5;
            c->explain = 1;
        }
        clex_mem_heap_free(&env, heap);
        return -2;
    }
    int32_t result = 0;
    // The context lives on this function's stack, so the pointer is cleared again on the ways out
    // below; left in place it would dangle in a record that outlives the call.
    c->env = &env;
    if (vexa_create_c2p_ptrs(c, static_cast<uint32_t>(strlen(sql)),
                             static_cast<uint32_t>(n_consts)) < 0) {
        c->env = nullptr;
        clex_mem_heap_free(&env, heap);
        return -1;
    }
    // After ORDER BY or GROUP BY a bare number names a column of the result by position, and as a
    // parameter it would lose that meaning. In ORDER BY 2 the 2 therefore stays text. State 2,
    // like limit, lasts until a semicolon.
    int og = 0; /* 0 none, 1 after ORDER or GROUP, 2 after BY */
    bool limit = false;
    // The row count right after TOP, or FETCH FIRST / NEXT, is part of the text.
    const sqlword* count_word = nullptr;
    for (const sqlword* w = lst->first; w != nullptr;) {
        // The default successor is the next word; branches that consume several words move it past
        // the last one they used, so that no word is written twice.
        const sqlword* next = w->next;
        const bool blank = w->kind == SQLWORD_BLANK;
        int32_t rc = VEXA_W_SUCCESS;
        switch (w->kind) {
        case SQLWORD_WORD:
            // The first word of each statement decides its kind. After EXPLAIN the next word is
            // examined again, so EXPLAIN SELECT ends as kind 3 with the explain flag set. An
            // unknown word makes the result -2, which a later known keyword does not take back.
            if (c->stmt_kind == 0 || c->stmt_kind == 5) {
                uint16_t k = stmt_kind_of(w);
                if (k != 0) {
                    c->stmt_kind = k;
                    if (k == 5) {
                        c->explain = 1;
                    }
                } else {
                    result = -2;
                }
                rc = vexa_c2p_add_word(c, w);
                break;
            }
            if (word_is(w, "DATETIME") || word_is(w, "TIMESTAMP") || word_is(w, "DATE") ||
                word_is(w, "TIME") || word_is(w, "INTERVAL")) {
                TypedLit lit{};
                lit.first = w;
                lit.last = vexa_is_interval_or_date_string(w, &lit.type);
                int32_t got = 0;
                if (lit.last != nullptr) {
                    got = vexa_get_interval_or_date_string(c, zi, &lit);
                }
                if (got == 1) {
                    uint32_t prec = 0;
                    uint32_t scale = 0;
                    vexa_c2p_set_dtype(lit.type, &prec, &scale);
                    rc = reserve_desc(c);
                    if (rc >= 0) {
                        const bool fe = c->fe_mode != 0;
                        // Under field encryption the value is the joined text, so the descriptor
                        // announces its length; otherwise the fixed precision of the type goes
                        // with the converted bytes.
                        put_desc(c, lit.type, fe ? lit.text_len : prec, scale);
                        rc = fe ? append_value(c, lit.text, lit.text_len)
                                : append_value(c, lit.value, lit.value_len);
                    }
                    if (rc >= 0) {
                        rc = add_placeholder(c);
                    }
                    next = lit.last->next;
                }
                di_free(&vexa_mem_mgmt, lit.text);
                if (got < 0) {
                    rc = got;
                }
                // With 0 the word was not a usable typed literal, and control goes on to the
                // handling of ordinary words below.
                if (got != 0) {
                    break;
                }
            }
            if (word_is(w, "LIMIT")) {
                limit = true;
                rc = vexa_c2p_add_word(c, w);
            } else if (w->len == 1) {
                // A semicolon starts a new statement within the same text. The kind returns to 0
                // so that the next word is examined as a first word, and constants may become
                // parameters again. Parameter numbering runs on.
                if (w->text[0] == ';') {
                    limit = false;
                    og = 0;
                    c->stmt_kind = 0;
                    rc = vexa_c2p_add_word(c, w);
                } else if (w->text[0] == '-' && og == 0 && !limit &&
                           vexa_opt_node_sup_minus(nb_prev(w)) != 0) {
                    const sqlword* n = nb_next(w);
                    if (n != nullptr && (n->kind == SQLWORD_INT || n->kind == SQLWORD_REAL ||
                                         n->kind == SQLWORD_DEC)) {
                        // The sign is held back and not written. The number that follows either
                        // takes it into its value, so a = -5 becomes a = ? with -5, or has it
                        // written out by flush_minus.
                        c->minus = 1;
                    } else {
                        rc = vexa_c2p_add_word(c, w);
                    }
                } else {
                    rc = vexa_c2p_add_word(c, w);
                }
            } else {
                const sqlword* last = nullptr;
                if (vexa_opt_deal_rownum_node_as_normal(w, &last) != 0) {
                    rc = add_run(c, w, last);
                    next = last->next;
                    break;
                }
                if (word_is(w, "TOP") ||
                    ((word_is(w, "FIRST") || word_is(w, "NEXT")) && word_is(nb_prev(w), "FETCH"))) {
                    count_word = nb_next(w);
                }
                if (og == 0 && (word_is(w, "ORDER") || word_is(w, "GROUP"))) {
                    og = 1;
                } else if (og == 1) {
                    og = word_is(w, "BY") ? 2 : 0;
                }
                rc = vexa_c2p_add_word(c, w);
            }
            break;
        case SQLWORD_INT:
        case SQLWORD_HEX:
        case SQLWORD_REAL:
        case SQLWORD_DEC: {
            const sqlword* last = nullptr;
            // These three places keep their number as text, so a held-back sign is written first.
            // The test comes before the comparison rule because a position or row count must stay
            // text whatever follows it.
            if (og == 2 || limit || w == count_word) {
                rc = flush_minus(c);
                if (rc >= 0) {
                    rc = vexa_c2p_add_word(c, w);
                }
            } else if (vexa_opt_deal_val_node_as_normal(w, &last) != 0) {
                rc = flush_minus(c);
                if (rc >= 0) {
                    rc = add_run(c, w, last);
                }
                next = last->next;
            } else {
                rc = vexa_c2p_add_val(c, w);
            }
            break;
        }
        case SQLWORD_MARK: {
            const sqlword* body = w->next;
            if (body != nullptr && body->kind == SQLWORD_STR && og != 2 && !limit) {
                rc = vexa_c2p_add_val(c, body);
                // A string constant is three words: mark, body, mark. One marker replaces them
                // together, so the walk goes on after the closing mark, or ends if there is
                // nothing there.
                next = body->next != nullptr ? body->next->next : nullptr;
                break;
            }
            rc = vexa_c2p_add_word(c, w);
            break;
        }
        case SQLWORD_STR:
            rc = add_body_doubled(c, w);
            break;
        default:
            if (c->rebuild_mode == -1) {
                rc = vexa_c2p_add_word(c, w);
            }
            break;
        }
        if (rc < 0 || c->n_params > kMaxParams) {
            result = -1;
            break;
        }
        // In mode 1 a blank follows each word written. After a held-back minus nothing has been
        // written yet, so none is added.
        if (c->rebuild_mode == 1 && !blank && !c->minus) {
            if (add_text(c, " ", 1) < 0) {
                result = -1;
                break;
            }
        }
        w = next;
    }
    c->env = nullptr;
    clex_mem_heap_free(&env, heap);
    return result;
}

int32_t
vexa_exec_c2p_opt(vhstmt_t* stmt, const char* sql)
{
    // The text may be the record's own (quote replacement's result).
    char* own = nullptr;
    // Resetting the record frees its text, which would destroy the input when the two are the same
    // block. The copy is needed until the rewrite has read it and is freed right after.
    if (stmt->c2p != nullptr && sql == stmt->c2p->sql) {
        size_t n = strlen(sql);
        own = static_cast<char*>(di_malloc(&vexa_mem_mgmt, n + 1, __FILE__, __LINE__));
        if (own == nullptr) {
            vexa_prep_diag(stmt, VEXA_E_OUT_OF_MEMORY, -1, -1);
            return -1;
        }
        memcpy(own, sql, n + 1);
        sql = own;
    }
    if (stmt->c2p == nullptr) {
        stmt->c2p = static_cast<vexa_c2p_info*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_c2p_info), __FILE__, __LINE__));
        if (stmt->c2p == nullptr) {
            di_free(&vexa_mem_mgmt, own);
            vexa_prep_diag(stmt, VEXA_E_OUT_OF_MEMORY, -1, -1);
            return -1;
        }
        vexa_init_c2p_info(stmt);
    } else {
        vexa_reset_c2p_info(stmt);
    }
    vhcon_t* con = stmt->con;
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, con);
    int32_t rc = vexa_gen_c2p_sql(stmt->c2p, sql, &zi);
    di_free(&vexa_mem_mgmt, own);
    vexa_c2p_info* c = stmt->c2p;
    if (rc != 0) {
        // A result of -2 says that the statement is not suited to the rewrite and is no error, so
        // no diagnostic is made for it.
        if (c->fe_mode && rc != -2) {
            vexa_prep_diag(stmt, VEXA_E_SQL_LEX, -1, -1);
        }
        return rc;
    }
    // Under field encryption the work ends with the rewritten text and its values in the record;
    // no execute request is sent from here.
    if (c->fe_mode) {
        return 0;
    }
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        vexa_prep_diag(stmt, VEXA_E_OUT_OF_MEMORY, -1, -1);
        return -1;
    }
    // The flag is off for the request and its answer and gets its old value back after the loop,
    // which is left by break or by its condition and so cannot pass over the restoring line.
    const uint8_t ign = stmt->ign_bp_err;
    stmt->ign_bp_err = 0;
    rc = vexa_req_exec_c2p(stmt, buf);
    int32_t retries = 0;
    // The request is built once and sent again from the same buffer when the answer is an error
    // that vexa_can_exec_retry accepts. A failure to build it skips the loop, and any non-zero
    // result of sending ends it without a retry. The last result is returned.
    while (rc >= 0) {
        rc = vexa_stmt_send_recv(stmt, buf, VEXA_ASYNC_NONE, 0);
        if (rc != 0) {
            break;
        }
        rc = vexa_resp_exec(stmt, buf);
        if (rc >= 0 || !vexa_can_exec_retry(stmt, &retries)) {
            break;
        }
    }
    stmt->ign_bp_err = ign;
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

}  // extern "C"
