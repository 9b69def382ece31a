// Checks over a lexed word list shared by the unit tests and the fuzz target.
#ifndef XQ_TESTS_CLEX_CHECK_H
#define XQ_TESTS_CLEX_CHECK_H

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "xq/clex.h"
#include "xq/err.h"

namespace clex_check {

// Links, count and constant count of a list agree; why says what does not.
inline bool
list_is_sound(const sqlword_lst* lst, int32_t const_cnt, std::string* why)
{
    int32_t n = 0;
    int32_t consts = 0;
    const sqlword* prev = nullptr;
    for (const sqlword* w = lst->first; w != nullptr; w = w->next) {
        if (w->prev != prev || w->kind < 0 || w->kind > 7 || w->text[w->len] != '\0' ||
            w->text != reinterpret_cast<const char*>(w + 1)) {
            *why = "bad node " + std::to_string(n);
            return false;
        }
        consts += clex_node_is_const(w);
        prev = w;
        n++;
    }
    if (lst->last != prev || lst->count != n) {
        *why = "count or last pointer";
        return false;
    }
    if (const_cnt >= 0 && consts != const_cnt) {
        *why = "constant count";
        return false;
    }
    return true;
}

// True when the words, in order, are the input up to the normalisations the lexer
// documents for charset 0: integers without leading zeros, B'/X' upper case, q'[
// lower case, comments closing with one star, back-quoted names double-quoted
// (bquote), double-quoted texts apostrophe-quoted (quote_replace).
inline bool
rebuild_matches(const char* in, size_t n, const sqlword_lst* lst, bool bquote, bool quote_replace,
                std::string* why)
{
    size_t i = 0;
    // 0 none; 1 inside a back-quoted name; 2 inside a double-quoted text read as string
    int rewritten = 0;
    int index = 0;
    for (const sqlword* w = lst->first; w != nullptr; w = w->next, index++) {
        const char* t = w->text;
        size_t len = w->len;
        bool ok = true;
        if (w->kind == SQLWORD_MARK && len == 1 && i < n &&
            ((bquote && t[0] == '"' && in[i] == '`') ||
             (quote_replace && t[0] == '\'' && in[i] == '"'))) {
            rewritten = rewritten == 0 ? (in[i] == '`' ? 1 : 2) : 0;
            i++;
        } else if (rewritten != 0 && w->kind == SQLWORD_WORD) {
            for (size_t j = 0; j < len && ok;) {
                if (rewritten == 1 && t[j] == '"' && j + 1 < len && t[j + 1] == '"' && i < n &&
                    in[i] == '"') {
                    j += 2;
                    i += 1;
                } else if (rewritten == 1 && t[j] == '`' && i + 1 < n && in[i] == '`' &&
                           in[i + 1] == '`') {
                    j += 1;
                    i += 2;
                } else if (rewritten == 2 && t[j] == '"' && i + 1 < n && in[i] == '"' &&
                           in[i + 1] == '"') {
                    j += 1;
                    i += 2;
                } else if (i < n && in[i] == t[j]) {
                    j++;
                    i++;
                } else {
                    ok = false;
                }
            }
        } else if ((w->kind == SQLWORD_INT || w->kind == SQLWORD_DEC) &&
                   memchr(t, '.', len) == nullptr) {
            while (i + 1 < n && in[i] == '0' && in[i + 1] >= '0' && in[i + 1] <= '9') {
                i++;
            }
            ok = i + len <= n && memcmp(in + i, t, len) == 0;
            i += len;
        } else if (w->kind == SQLWORD_BLANK && len >= 4 && memcmp(t, "/*", 2) == 0) {
            for (size_t j = 0; j < len && ok;) {
                if (t[j] == '*' && j + 1 < len && t[j + 1] == '/' && i < n && in[i] == '*') {
                    size_t k = i;
                    while (k < n && in[k] == '*') {
                        k++;
                    }
                    if (k < n && in[k] == '/') {
                        i = k + 1;
                        j += 2;
                        continue;
                    }
                }
                if (i < n && in[i] == t[j]) {
                    i++;
                    j++;
                } else {
                    ok = false;
                }
            }
        } else {
            bool fold_first = (w->kind == SQLWORD_WORD && len >= 2 && t[1] == '\'' &&
                               (t[0] == 'B' || t[0] == 'X')) ||
                              (w->kind == SQLWORD_MARK && len == 3 && t[0] == 'q');
            ok = i + len <= n && (len == 0 || memcmp(in + i + 1, t + 1, len - 1) == 0) &&
                 (len == 0 || in[i] == t[0] || (fold_first && (in[i] | 0x20) == (t[0] | 0x20)));
            i += len;
        }
        if (!ok) {
            *why = "word " + std::to_string(index) + " \"" + std::string(t, len) +
                   "\" does not match the input at " + std::to_string(i);
            return false;
        }
    }
    if (i != n) {
        *why = "words end at " + std::to_string(i) + " of " + std::to_string(n);
        return false;
    }
    return true;
}

struct Token {
    int32_t kind;
    std::string text;
    bool operator==(const Token& o) const { return kind == o.kind && text == o.text; }
};

// The words of a list as tokens, to compare a text with a rebuild of it: words
// of one blank character are left out (a rebuild may add one or turn a line end
// into a space), and with quoted_as_string the body of a double-quoted text lexed
// with quote replacement counts as the string literal quote replacement writes for
// it (kind 5, its apostrophes doubled).
inline std::vector<Token>
tokens(const sqlword_lst* lst, bool quoted_as_string)
{
    std::vector<Token> out;
    auto is_quote = [](const sqlword* w) {
        return w != nullptr && w->kind == SQLWORD_MARK && w->len == 1 && w->text[0] == '\'';
    };
    bool inside = false;  // between an opening and a closing apostrophe mark
    for (const sqlword* w = lst->first; w != nullptr; w = w->next) {
        if (is_quote(w)) {
            inside = !inside;
        }
        if (w->kind == SQLWORD_BLANK && w->len == 1) {
            continue;
        }
        Token t{w->kind, std::string(w->text, w->len)};
        if (quoted_as_string && inside && w->kind == SQLWORD_WORD && is_quote(w->prev) &&
            is_quote(w->next)) {
            t.kind = SQLWORD_STR;
            t.text.clear();
            for (uint32_t i = 0; i < w->len; i++) {
                t.text += w->text[i];
                if (w->text[i] == '\'') {
                    t.text += '\'';
                }
            }
        }
        out.push_back(t);
    }
    return out;
}

// Lexes sql (charset 0, escape off) in a heap of its own: true and its tokens, or
// false when it does not lex.
inline bool
lex_tokens(const char* sql, int32_t quote_replace, bool quoted_as_string, std::vector<Token>* out)
{
    xqenv env;
    xqenv_init(&env);
    mem_heap* heap = clex_mem_heap_create(&env);
    if (heap == nullptr) {
        return false;
    }
    sqlword_lst* lst = nullptr;
    const bool ok = clex_get_word_lst_without_escape_mark(&env, heap, sql, quote_replace, 0, 0,
                                                          &lst, nullptr) == 1;
    if (ok) {
        *out = tokens(lst, quoted_as_string);
    }
    clex_mem_heap_free(&env, heap);
    return ok;
}

inline std::string
show(const std::vector<Token>& ts)
{
    std::string s;
    for (const Token& t : ts) {
        s += "{" + std::to_string(t.kind) + " \"" + t.text + "\"} ";
    }
    return s;
}

}  // namespace clex_check

#endif
