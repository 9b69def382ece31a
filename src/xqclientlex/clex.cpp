// Entry functions of the lexer, navigation over the word list and rebuilding SQL
// text from it.
#include <string.h>

#include "clex_priv.h"
#include "xq/err.h"
#include "xq/os.h"
#include "xq/ucvt.h"

namespace {

// Common body of the entry functions: scanner over sql, words until the end or the
// first error. 0, or the negative code (also in ctx->err).
int32_t
clex_run(clex_ctx* ctx, const char* sql)
{
    clex_scanner* sc = nullptr;
    int32_t rc = clex_scanner_init(sql, ctx, &sc);
    if (rc != 0) {
        return rc;
    }
    rc = clex_lex_all(sc);
    // The scanner is released whether or not the lexing succeeded, and rc still holds the lexer's
    // result.
    clex_scanner_deinit(ctx, sc);
    return rc;
}

void
set_flag(int32_t* flag, int32_t value)
{
    if (flag != nullptr) {
        *flag = value;
    }
}

}  // namespace

// Returns 1 on success and 0 on failure, and leaves *out untouched on failure. The context lives
// on the stack, but the list it points to is built with the caller's heap and must not be used
// after that heap is freed.
extern "C" int32_t
clex_get_word_lst(xqenv* env, mem_heap* heap, const char* sql, sqlword_lst** out)
{
    clex_ctx ctx;
    if (clex_init(env, &ctx, heap, 0, 0, 1, 0, 0) != 0 || clex_run(&ctx, sql) != 0) {
        return 0;
    }
    if (out != nullptr) {
        *out = ctx.lst;
    }
    return 1;
}

extern "C" int32_t
clex_get_word_lst_with_charset(xqenv* env, mem_heap* heap, const char* sql, int32_t charset,
                               sqlword_lst** out)
{
    // GBK text is read by the GB18030 rules, which cover it.
    if (charset == PG_GBK) {
        charset = PG_GB18030;
    }
    clex_ctx ctx;
    if (clex_init(env, &ctx, heap, 0, charset, 1, 0, 0) != 0 || clex_run(&ctx, sql) != 0) {
        return 0;
    }
    if (out != nullptr) {
        *out = ctx.lst;
    }
    return 1;
}

// As with the other forms that return 1 or 0, neither output is written when the lexing fails, so
// const_cnt keeps the caller's old value.
extern "C" int32_t
clex_get_word_lst_without_escape_mark(xqenv* env, mem_heap* heap, const char* sql,
                                      int32_t quote_replace, int32_t escape, int32_t charset,
                                      sqlword_lst** out, int32_t* const_cnt)
{
    clex_ctx ctx;
    if (clex_init(env, &ctx, heap, escape, charset, 1, 0, quote_replace) != 0 ||
        clex_run(&ctx, sql) != 0) {
        return 0;
    }
    if (out != nullptr) {
        *out = ctx.lst;
    }
    set_flag(const_cnt, ctx.const_cnt);
    return 1;
}

// Hands back the list even after a lexing error, so the caller has to read the error flag and not
// test for null. Each flag pointer may be null.
extern "C" sqlword_lst*
clex_get_word_lst_ex2(xqenv* env, mem_heap* heap, const char* sql, int32_t* comment_unterminated,
                      int32_t* error, int32_t nested_comment, int32_t* str_unterminated,
                      int32_t* bad_ident_len)
{
    clex_ctx ctx;
    int32_t rc = clex_init(env, &ctx, heap, 0, 0, nested_comment, 0, 0);
    if (rc == 0) {
        rc = clex_run(&ctx, sql);
    }
    // Any failure sets error; the three flags below name a cause. A failure with another code
    // leaves all three at 0.
    set_flag(error, rc != 0 ? 1 : 0);
    set_flag(comment_unterminated, rc == CLEX_ERR_COMMENT ? 1 : 0);
    set_flag(str_unterminated, rc == CLEX_ERR_STR ? 1 : 0);
    set_flag(bad_ident_len, rc == CLEX_ERR_IDENT_LEN ? 1 : 0);
    return ctx.lst;
}

// Gives the list of clex_get_word_lst_ex2 without its blank words. After an error the list comes
// back as it was read, blanks included.
extern "C" sqlword_lst*
clex_get_word_lst_ex(xqenv* env, mem_heap* heap, const char* sql, int32_t* comment_unterminated,
                     int32_t* error, int32_t nested_comment, int32_t* str_unterminated,
                     int32_t* bad_ident_len)
{
    // A local flag is needed because the caller may pass no error pointer, while the test below
    // still has to know the outcome.
    int32_t err = 0;
    sqlword_lst* lst = clex_get_word_lst_ex2(env, heap, sql, comment_unterminated, &err,
                                             nested_comment, str_unterminated, bad_ident_len);
    set_flag(error, err);
    if (err != 0 || lst == nullptr) {
        return lst;
    }
    sqlword* w = lst->first;
    while (w != nullptr) {
        // Taken before the word is unlinked, since its own links are cleared below.
        sqlword* next = w->next;
        if (w->kind == SQLWORD_BLANK) {
            // For A, blank, B this links A to B and B back to A. A blank at either end moves first
            // or last instead, and a list of blanks alone ends with both null and a count of 0.
            if (w->prev != nullptr) {
                w->prev->next = next;
            } else {
                lst->first = next;
            }
            if (next != nullptr) {
                next->prev = w->prev;
            } else {
                lst->last = w->prev;
            }
            w->prev = nullptr;
            w->next = nullptr;
            lst->count--;
        }
        w = next;
    }
    return lst;
}

namespace {

// Lex with back-quotes on in a heap and environment of this call, then rebuild
// into out (bounded unless out_size is SIZE_MAX).
int32_t
clex_bquote_rebuild(const char* sql, char* out, size_t out_size)
{
    if (out == nullptr) {
        return 0;
    }
    xqenv env;
    xqenv_init(&env);
    xqenv_os_id_set(&env, static_cast<int64_t>(os_thread_self_id()));
    int32_t result = 0;
    mem_heap* heap = clex_mem_heap_create(&env);
    if (heap != nullptr) {
        clex_ctx ctx;
        if (clex_init(&env, &ctx, heap, 0, 0, 1, 1, 0) == 0 && clex_run(&ctx, sql) == 0) {
            // The words live in heap, so the text has to be rebuilt before the heap is freed, and
            // the heap goes before the environment it was created with. If the heap, the set-up or
            // the lexing fails, out is not written and the result is 0.
            result = out_size == SIZE_MAX ? clex_get_sql_by_word_lst(ctx.lst, out)
                                          : clex_get_sql_by_word_lst_n(ctx.lst, out, out_size);
        }
        clex_mem_heap_free(&env, heap);
    }
    os_env_res_deinit(&env);
    return result;
}

}  // namespace

extern "C" int32_t
clex_get_word_lst_with_bquote(const char* sql, char* out)
{
    return clex_bquote_rebuild(sql, out, SIZE_MAX);
}

extern "C" int32_t
clex_get_word_lst_with_bquote_n(const char* sql, char* out, size_t out_size)
{
    // SIZE_MAX selects the unbounded rebuild, so a caller's own SIZE_MAX is lowered by one to stay
    // on the bounded path.
    if (out_size == SIZE_MAX) {
        out_size--;
    }
    return clex_bquote_rebuild(sql, out, out_size);
}

namespace {

bool
is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool
is_hex_digit(unsigned char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Identifier characters of the lexer: a name or number goes on over these.
bool
is_ident_char(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' ||
           c == '#' || c == '$' || c >= 0x80;
}

bool
is_op_char(unsigned char c)
{
    // strchr also finds the closing zero of the string, so a zero byte has to be ruled out first.
    return c != '\0' && strchr("!&<>?^|*+=%-/@", c) != nullptr;
}

bool
text_is(const sqlword* w, const char* t)
{
    return w != nullptr && w->len == strlen(t) && memcmp(w->text, t, w->len) == 0;
}

// The length of the operator the lexer reads first in s (n operator characters at
// most 3), or 0 when s opens a comment.
uint32_t
first_operator(const char* s, uint32_t n)
{
    // The 0 never equals a word's length, so the caller always puts a blank where two operators
    // would open a comment, as between - and -.
    if (n >= 2 && ((s[0] == '-' && s[1] == '-') || (s[0] == '/' && (s[1] == '/' || s[1] == '*')))) {
        return 0;
    }
    if (n < 2) {
        return 1;
    }
    static const char* const kPairs[] = {
        "++", "--", "<<", ">>", "<=", ">=", "==", "=>", "!=", "<>",
        "*=", "/=", "%=", "+=", "|=", "-=", "&=", "^=", "&&", "||"};
    for (const char* p : kPairs) {
        if (s[0] == p[0] && s[1] == p[1]) {
            // Covers <<= and >>=. For <=> the pair <= matches, but its second character differs
            // from the first, so the result is 2.
            return n >= 3 && (s[0] == '<' || s[0] == '>') && s[1] == s[0] && s[2] == '=' ? 3 : 2;
        }
    }
    return 1;
}

// An opening and a closing mark of one quoted name or text.
bool
marks_pair(const sqlword* open, const sqlword* close)
{
    if (open == nullptr || close == nullptr || open->kind != SQLWORD_MARK ||
        close->kind != SQLWORD_MARK || open->len != 1 || close->len != 1) {
        return false;
    }
    // A bracket closes with the other bracket; every other mark closes with itself.
    return open->text[0] == '[' ? close->text[0] == ']' : open->text[0] == close->text[0];
}

// A number word, also one too long to be a constant (kind 0, digits).
bool
is_number(const sqlword* w)
{
    const auto c = static_cast<unsigned char>(w->text[0]);
    const bool digits =
        is_digit(c) || (c == '.' && w->len > 1 && is_digit(static_cast<unsigned char>(w->text[1])));
    // BINARY_FLOAT_NAN and its kin are numbers spelt as names
    return w->kind == SQLWORD_INT || w->kind == SQLWORD_HEX || w->kind == SQLWORD_DEC ||
           ((w->kind == SQLWORD_REAL || w->kind == SQLWORD_WORD) && digits);
}

// n would go on the number w: a digit, a point, an exponent or a D/F suffix.
bool
extends_number(const sqlword* w, const sqlword* n)
{
    const auto a = static_cast<unsigned char>(w->text[w->len - 1]);
    const auto b = static_cast<unsigned char>(n->text[0]);
    // A hexadecimal number goes on over letters too: 0x1 followed by F would be read as 0x1F.
    if (w->kind == SQLWORD_HEX) {
        return is_hex_digit(b);
    }
    // A lone 0 before xAB would turn into the hexadecimal number 0xAB.
    if (w->kind == SQLWORD_INT && w->len == 1 && a == '0' && (b == 'x' || b == 'X')) {
        return n->len >= 2 && is_hex_digit(static_cast<unsigned char>(n->text[1]));
    }
    if (!is_digit(a) && a != '.') {
        return false;  // D, F or a letter ended it
    }
    if (is_digit(b)) {
        return true;
    }
    if (b == '.') {
        if (a == '.') {
            return true;  // 1. and . would be 1 and ..
        }
        // 1 and .. stay apart (1..10); a point goes on an integer only
        const bool point = memchr(w->text, '.', w->len) != nullptr;
        return w->kind != SQLWORD_REAL && !point && !(n->len >= 2 && n->text[1] == '.');
    }
    if (b == 'd' || b == 'D' || b == 'f' || b == 'F') {
        return true;
    }
    if (w->kind != SQLWORD_REAL && (b == 'e' || b == 'E')) {
        // The exponent may be one word with its digits, as in 1 and e5, or be split over e, a sign
        // and a word starting with a digit, as in 1, e, + and 5. Without a digit at the end, e is
        // just a name.
        if (n->len >= 2) {
            return is_digit(static_cast<unsigned char>(n->text[1]));
        }
        const sqlword* sign = n->next;
        return sign != nullptr && (text_is(sign, "+") || text_is(sign, "-")) &&
               sign->next != nullptr && sign->next->len > 0 &&
               is_digit(static_cast<unsigned char>(sign->next->text[0]));
    }
    return false;
}

// A word the lexer keeps as one phrase across blanks or line comments (START WITH,
// TOP 10, %TYPE): it ends where its rule ends, whatever name follows.
bool
is_phrase(const sqlword* w)
{
    if (w->text[0] == '%') {
        return true;
    }
    for (uint32_t i = 0; i < w->len; i++) {
        // The test for a zero byte is needed because strchr would report the end of its string as
        // a match.
        if (strchr(" \t\f\r\n-/", w->text[i]) != nullptr && w->text[i] != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

// Tells whether a blank must stand between w and its next word, because the two written together
// would be read differently. Both rebuild functions rely on it. The order of the tests matters:
// quoted bodies and quote pairs are settled before the general rules for numbers, names and
// operators, which would otherwise see only the characters that touch.
extern "C" int32_t
clex_word_joins_next(const sqlword* w)
{
    const sqlword* n = w != nullptr ? w->next : nullptr;
    if (n == nullptr || w->len == 0 || n->len == 0 || w->kind == SQLWORD_BLANK ||
        w->kind == SQLWORD_STR || n->kind == SQLWORD_STR) {
        return 0;
    }
    const auto a = static_cast<unsigned char>(w->text[w->len - 1]);
    const auto b = static_cast<unsigned char>(n->text[0]);
    // The body of a quoted name, or of a double-quoted text with quote
    // replacement, and its marks belong together.
    if ((w->kind == SQLWORD_MARK && n->kind == SQLWORD_WORD && marks_pair(w, n->next)) ||
        (n->kind == SQLWORD_MARK && w->kind == SQLWORD_WORD && marks_pair(w->prev, n))) {
        return 0;
    }
    if (w->len == 1 && n->len == 1 && a == b && (a == '\'' || a == '"')) {
        // A closing quote before an opening one would read as a doubled quote; a
        // continued string's quotes are words of kind 0.
        return a == '\'' || (w->kind == SQLWORD_MARK && n->kind == SQLWORD_MARK);
    }
    // A one-letter name before a quote could become the prefix of a literal: b or x in front of
    // any quote, q only when a bracket follows the quote.
    if (w->kind == SQLWORD_WORD && w->len == 1 && b == '\'') {
        if (a == 'b' || a == 'B' || a == 'x' || a == 'X') {
            return 1;
        }
        if (a == 'q' || a == 'Q') {
            const sqlword* body = n->next;
            return (n->len > 1 && n->text[1] == '[') ||
                   (n->len == 1 && body != nullptr && body->len > 0 && body->text[0] == '[');
        }
    }
    // Has to come after the quote tests above, which need to see marks as the next word.
    if (n->kind == SQLWORD_MARK) {
        return 0;
    }
    if (is_number(w)) {
        return extends_number(w, n);
    }
    if (w->kind != SQLWORD_WORD && w->kind != SQLWORD_REAL) {
        return 0;
    }
    if (is_ident_char(a) && is_ident_char(b)) {
        // Two names such as A and B would merge into AB. After a phrase a name may follow
        // directly, but digits after digits may not: TOP 10 and 5 would become TOP 105.
        return !is_phrase(w) || (is_digit(a) && is_digit(b));
    }
    if (w->len == 1 && a == '.') {
        return b == '.' || b == '*' || is_digit(b);
    }
    if (w->len == 1 && a == ':') {
        return b == ':' || b == '=';
    }
    // Two @ signs matter only when a name follows, so the word after next is looked at too; a
    // digit there does not start a name.
    if (w->len == 1 && a == '@' && b == '@') {
        const sqlword* name = n->next;
        return n->len == 1 && name != nullptr && name->len > 0 &&
               is_ident_char(static_cast<unsigned char>(name->text[0])) &&
               !is_digit(static_cast<unsigned char>(name->text[0]));
    }
    // Joins the characters of both words, at most three, and asks which operator would be read
    // first. For < and = that is <= with length 2 against a word of length 1, so a blank is
    // needed; for = and - it is = alone, so none is.
    if (w->len <= 3 && is_op_char(b)) {
        char s[4];
        uint32_t k = 0;
        for (uint32_t i = 0; i < w->len; i++) {
            if (!is_op_char(static_cast<unsigned char>(w->text[i]))) {
                return 0;
            }
            s[k++] = w->text[i];
        }
        for (uint32_t i = 0;
             i < n->len && k < 3 && is_op_char(static_cast<unsigned char>(n->text[i])); i++) {
            s[k++] = n->text[i];
        }
        return first_operator(s, k) != w->len;
    }
    return 0;
}

// Writes without a bound: out must hold all the words, a blank for each pair that needs one, and
// the closing zero. That is at most twice the total length of the words when there are any. A null
// list gives an empty text and the result 1.
extern "C" int32_t
clex_get_sql_by_word_lst(const sqlword_lst* lst, char* out)
{
    if (out == nullptr) {
        return 0;
    }
    char* o = out;
    for (const sqlword* w = lst != nullptr ? lst->first : nullptr; w != nullptr; w = w->next) {
        memcpy(o, w->text, w->len);
        o += w->len;
        if (clex_word_joins_next(w)) {
            *o++ = ' ';
        }
    }
    *o = '\0';
    return 1;
}

// Returns 1 when the text fits, 0 for a null out and -1 when it does not fit.
extern "C" int32_t
clex_get_sql_by_word_lst_n(const sqlword_lst* lst, char* out, size_t out_size)
{
    if (out == nullptr) {
        return 0;
    }
    size_t used = 0;
    for (const sqlword* w = lst != nullptr ? lst->first : nullptr; w != nullptr; w = w->next) {
        const uint32_t gap = clex_word_joins_next(w) ? 1 : 0;
        // An equal size is refused too, which keeps one byte for the closing zero and keeps used
        // below out_size, so the subtraction cannot wrap. With out_size 4, the names ab and cd
        // first take 3 bytes with their blank; then 1 <= 2 stops the loop and out is emptied.
        if (out_size - used <= w->len + gap) {
            if (out_size > 0) {
                out[0] = '\0';
            }
            return -1;
        }
        memcpy(out + used, w->text, w->len);
        used += w->len;
        if (gap != 0) {
            out[used++] = ' ';
        }
    }
    // Reached with out_size 0 and no words, where not even the closing zero has room.
    if (used >= out_size) {
        return -1;
    }
    out[used] = '\0';
    return 1;
}

// Defined by exclusion: any kind other than a plain word, a mark or a blank counts as a constant,
// and so would a kind added later. A null word gives 0.
extern "C" int32_t
clex_node_is_const(const sqlword* word)
{
    return word != nullptr && word->kind != SQLWORD_WORD && word->kind != SQLWORD_MARK &&
                   word->kind != SQLWORD_BLANK
               ? 1
               : 0;
}

extern "C" int32_t
clex_node_is_comment(const sqlword* word)
{
    return word != nullptr && word->kind == SQLWORD_BLANK ? 1 : 0;
}

// Gives null for a null list and for one that holds nothing but blank words.
extern "C" sqlword*
clex_get_first_noncomment_node(const sqlword_lst* lst)
{
    sqlword* w = lst != nullptr ? lst->first : nullptr;
    while (w != nullptr && w->kind == SQLWORD_BLANK) {
        w = w->next;
    }
    return w;
}

// Starts after the given word, so that word itself is never returned, whatever its kind; null
// means none is left.
extern "C" sqlword*
clex_get_next_noncomment_node(const sqlword* word)
{
    sqlword* w = word != nullptr ? word->next : nullptr;
    while (w != nullptr && w->kind == SQLWORD_BLANK) {
        w = w->next;
    }
    return w;
}

// Relies on the prev links, which clex_get_word_lst_ex keeps in step when it removes blanks. A
// word it has unlinked has no neighbours and gives null.
extern "C" sqlword*
clex_get_prev_noncomment_node(const sqlword* word)
{
    sqlword* w = word != nullptr ? word->prev : nullptr;
    while (w != nullptr && w->kind == SQLWORD_BLANK) {
        w = w->prev;
    }
    return w;
}
