// ODBC escape sequences rewritten into the server's SQL over the client lexer's
// word list, so braces inside literals and comments are never taken for escapes.
// Every level of nested escapes is rewritten, innermost first.
#include <string.h>
#include <strings.h>

#include "xq/clex.h"
#include "xq/err.h"
#include "xqodbc_escape.h"
#include "xqodbc_type.h"

xqenv xqodbc_env_space;
xqenv* xqodbc_env = nullptr;

namespace {

struct Ctx {
    sqlword_lst* lst;
    mem_heap* heap;
};

bool
is(const sqlword* w, const char* text, bool any_case = true)
{
    size_t n = strlen(text);
    return w != nullptr && w->kind == SQLWORD_WORD && w->len == n &&
           (any_case ? strncasecmp(w->text, text, n) == 0 : strncmp(w->text, text, n) == 0);
}

void
unlink_word(Ctx* c, sqlword* w)
{
    (w->prev != nullptr ? w->prev->next : c->lst->first) = w->next;
    (w->next != nullptr ? w->next->prev : c->lst->last) = w->prev;
    w->prev = w->next = nullptr;
    c->lst->count--;
}

void
insert_after(Ctx* c, sqlword* at, sqlword* w)
{
    w->prev = at;
    w->next = at->next;
    (at->next != nullptr ? at->next->prev : c->lst->last) = w;
    at->next = w;
    c->lst->count++;
}

bool
set_text(Ctx* c, sqlword* w, const char* text)
{
    size_t n = strlen(text);
    auto* t = static_cast<char*>(clex_mem_heap_alloc(xqodbc_env, c->heap, n < 32 ? 32 : n + 1));
    if (t == nullptr) {
        return false;
    }
    memcpy(t, text, n + 1);
    w->text = t;
    w->len = static_cast<uint32_t>(n);
    return true;
}

// The next word after w that is not a comment, or null at the close brace.
sqlword*
next_in(const sqlword* w, const sqlword* close)
{
    sqlword* n = clex_get_next_noncomment_node(w);
    return n == close ? nullptr : n;
}

const char* const kFnRenames[][2] = {
    {"char", "chr"},
    {"char_length", "length"},
    {"character_length", "length"},
    {"octet_length", "length"},
    {"insert", "insstr"},
    {"lcase", "lower"},
    {"left", "leftstr"},
    {"repeat", "repeatstr"},
    {"right", "rightstr"},
    {"substring", "substr"},
    {"ucase", "upper"},
    {"ceiling", "ceil"},
    {"log", "ln"},
    {"current_timestamp", "sysdate"},
    {"now", "sysdate"},
    {"dayofweek", "weekday"},
    {"ifnull", "nvl"},
    {"database", "cur_database"},
    {"curtime", "localtime"},
    {"current_time", "localtime"},
};

// fn CONVERT ( expr , type ): the type takes the server's name and moves, with its
// comma, to right after the parenthesis. Any other shape (no parentheses around
// the whole, no expression, no type, a second argument) is no valid escape and is
// refused as the type it lacks.
int32_t
convert(Ctx* c, sqlword* name, sqlword* close)
{
    sqlword* lpar = next_in(name, close);
    sqlword* rpar = clex_get_prev_noncomment_node(close);
    if (!is(lpar, "(") || !is(rpar, ")") || rpar == lpar) {
        return XQODBC_E_SQL_TYPE;
    }
    // The parenthesis after CONVERT closes at the escape's end, and one comma at
    // its own level parts the expression from the type.
    int depth = 0;
    sqlword* comma = nullptr;
    for (sqlword* w = next_in(lpar, close); w != nullptr && w != rpar; w = next_in(w, close)) {
        if (is(w, "(")) {
            depth++;
        } else if (is(w, ")")) {
            if (--depth < 0) {
                return XQODBC_E_SQL_TYPE;
            }
        } else if (depth == 0 && is(w, ",")) {
            if (comma != nullptr) {
                return XQODBC_E_SQL_TYPE;
            }
            comma = w;
        }
    }
    sqlword* type = clex_get_prev_noncomment_node(rpar);
    if (depth != 0 || comma == nullptr || type == comma ||
        clex_get_prev_noncomment_node(comma) == lpar ||
        clex_get_prev_noncomment_node(type) != comma) {
        return XQODBC_E_SQL_TYPE;
    }
    char server[32];
    // Every ODBC type name is shorter than this.
    char tname[64];
    if (type->kind != SQLWORD_WORD || type->len >= sizeof(tname)) {
        return XQODBC_E_SQL_TYPE;
    }
    memcpy(tname, type->text, type->len);
    tname[type->len] = '\0';
    if (xqodbc_str_sqltype_to_dtype_name(tname, server) != 0) {
        return XQODBC_E_SQL_TYPE;
    }
    if (!set_text(c, type, server)) {
        return XQODBC_E_NO_MEMORY;
    }
    unlink_word(c, type);
    unlink_word(c, comma);
    insert_after(c, lpar, comma);
    insert_after(c, lpar, type);
    return 0;
}

// Rewrites the escape from open to close: 1 rewritten, 0 left as written, or a
// negative driver code.
int32_t
translate(Ctx* c, sqlword* open, sqlword* close)
{
    sqlword* kw = next_in(open, close);
    if (kw == nullptr) {
        return 0;
    }
    int32_t rc = 0;
    if (is(kw, "oj") || is(kw, "call")) {
        unlink_word(c, kw);
    } else if (is(kw, "d", false) || is(kw, "t", false) || is(kw, "ts")) {
        if (!set_text(c, kw, kw->len == 2 ? "datetime" : kw->text[0] == 'd' ? "date" : "time")) {
            return XQODBC_E_NO_MEMORY;
        }
    } else if (is(kw, "?")) {
        sqlword* eq = next_in(kw, close);
        sqlword* call = eq != nullptr ? next_in(eq, close) : nullptr;
        if (is(eq, "=") && is(call, "call")) {
            unlink_word(c, call);
        }
    } else if (is(kw, "escape")) {
    } else if (is(kw, "fn")) {
        sqlword* name = next_in(kw, close);
        if (name != nullptr && name->kind == SQLWORD_WORD) {
            if (is(name, "convert")) {
                rc = convert(c, name, close);
            } else {
                for (const auto& r : kFnRenames) {
                    if (is(name, r[0])) {
                        if (!set_text(c, name, r[1])) {
                            return XQODBC_E_NO_MEMORY;
                        }
                        break;
                    }
                }
            }
        }
        if (rc < 0) {
            return rc;
        }
        unlink_word(c, kw);
    } else {
        return 0;
    }
    unlink_word(c, open);
    unlink_word(c, close);
    return 1;
}

int32_t
write_out(const sqlword_lst* lst, char** out, size_t* cap)
{
    char* buf = *out;
    size_t size = *cap;
    char* grown = nullptr;
    size_t used = 0;
    for (const sqlword* w = lst->first; w != nullptr; w = w->next) {
        // A blank behind an integer the lexer wrote without its leading zeros, where
        // it would join the name after it into a hexadecimal number.
        const size_t gap = clex_word_joins_next(w) ? 1 : 0;
        if (buf == nullptr || used + w->len + gap >= size) {
            size_t ns = used + w->len + gap + 1024;
            auto* nb = static_cast<char*>(XQODBC_MALLOC(ns));
            if (nb == nullptr) {
                XQODBC_FREE(grown);
                return XQODBC_E_NO_MEMORY;
            }
            if (used > 0) {
                memcpy(nb, buf, used);
            }
            XQODBC_FREE(grown);
            grown = buf = nb;
            size = ns;
        }
        memcpy(buf + used, w->text, w->len);
        used += w->len;
        if (gap != 0) {
            buf[used++] = ' ';
        }
    }
    if (buf == nullptr) {
        grown = buf = static_cast<char*>(XQODBC_MALLOC(1024));
        size = 1024;
        if (buf == nullptr) {
            return XQODBC_E_NO_MEMORY;
        }
    }
    buf[used] = '\0';
    *out = buf;
    *cap = size;
    return 0;
}

}  // namespace

extern "C" {

int32_t
xqodbc_sql_need_escape(const char* text, size_t len)
{
    const void* open = memchr(text, '{', len);
    if (open == nullptr) {
        return 0;
    }
    size_t at = static_cast<size_t>(static_cast<const char*>(open) - text);
    return memchr(text + at + 1, '}', len - at - 1) != nullptr;
}

int32_t
xqodbc_get_sql_from_sqlword_lst(sqlword_lst* lst, char** out, size_t* cap, mem_heap* heap)
{
    Ctx c{lst, heap};
    // The open braces not yet closed; deeper nesting moves to the statement's heap
    // (no C++ allocation, whose refusal would throw).
    sqlword* first_opens[16];
    sqlword** opens = first_opens;
    size_t n_open = 0, cap_open = 16;
    int32_t done = 0;
    sqlword* w = lst->first;
    while (w != nullptr) {
        sqlword* next = w->next;
        if (w->kind == SQLWORD_MARK) {
            // A quote mark, its body and its closing mark; the list may end sooner.
            for (int i = 0; i < 2 && next != nullptr; i++) {
                next = next->next;
            }
        } else if (w->kind != SQLWORD_WORD || w->len != 1) {
        } else if (w->text[0] == '{') {
            if (n_open == cap_open) {
                auto* more = static_cast<sqlword**>(
                    clex_mem_heap_alloc(xqodbc_env, heap, cap_open * 2 * sizeof(sqlword*)));
                if (more == nullptr) {
                    return XQODBC_E_NO_MEMORY;
                }
                memcpy(more, opens, n_open * sizeof(sqlword*));
                opens = more;
                cap_open *= 2;
            }
            opens[n_open++] = w;
        } else if (w->text[0] == '}' && n_open > 0) {
            sqlword* open = opens[--n_open];
            int32_t rc = translate(&c, open, w);
            if (rc < 0) {
                return rc;
            }
            done += rc;
        }
        w = next;
    }
    if (done == 0) {
        return 100;
    }
    return write_out(lst, out, cap);
}

int32_t
xqodbc_cnvt_sql(mem_heap* heap, const char* text, char** out, size_t* cap)
{
    sqlword_lst* lst = nullptr;
    if (clex_get_word_lst(xqodbc_env, heap, text, &lst) != 1 || lst == nullptr) {
        return XQODBC_E_LEX;
    }
    return xqodbc_get_sql_from_sqlword_lst(lst, out, cap, heap);
}

int32_t
xqodbc_escape_sql(const char* text, char** out, size_t* cap)
{
    if (text == nullptr || !xqodbc_sql_need_escape(text, strlen(text))) {
        return 100;
    }
    mem_heap* heap = clex_mem_heap_create(xqodbc_env);
    if (heap == nullptr) {
        return XQODBC_E_NO_MEMORY;
    }
    int32_t rc = xqodbc_cnvt_sql(heap, text, out, cap);
    clex_mem_heap_free(xqodbc_env, heap);
    return rc;
}

}  // extern "C"
