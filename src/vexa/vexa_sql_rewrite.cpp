// The two optional rewrites of a statement's text before it is sent: quote
// replacement (double-quoted texts go as string literals) and keyword quoting (the
// connection's listed words go as double-quoted upper-case identifiers).
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_execute_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_mdl.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"
#include "xq/clex.h"
#include "xq/err.h"
#include "xq/imem.h"

namespace {

constexpr uint32_t kKeyWordMax = 32;
constexpr uint32_t kKeyWordGrow = 256;
constexpr size_t kLexBlock = 8192;
constexpr size_t kWorkInline = 1024;

// The output of keyword quoting: the statement's own text buffer, extended by
// 256 bytes whenever a write would reach its capacity.
struct Out {
    vhstmt_t* stmt;
    uint32_t len;
    int32_t reserve(uint32_t more)
    {
        while (len + more >= stmt->sql_cap) {
            int32_t rc = vexa_extend_stmt_sql_buf(stmt, stmt->sql_cap + kKeyWordGrow, 1);
            if (rc < 0) {
                return rc;
            }
        }
        return VEXA_SUCCESS;
    }
    int32_t put(char c)
    {
        int32_t rc = reserve(1);
        if (rc < 0) {
            return rc;
        }
        stmt->sql[len++] = c;
        return VEXA_SUCCESS;
    }
};

// The word written at out[start, len): quoted in place when it is listed.
int32_t
end_word(hash_table* words, Out& out, uint32_t start)
{
    uint32_t n = out.len - start;
    if (n == 0 || n > kKeyWordMax) {
        return VEXA_SUCCESS;
    }
    char up[kKeyWordMax + 1];
    memcpy(up, out.stmt->sql + start, n);
    up[n] = '\0';
    if (!vexa_key_word_get(words, up)) {
        return VEXA_SUCCESS;
    }
    // A quoted word right behind a closing quote would join that quoted run.
    const char before = start > 0 ? out.stmt->sql[start - 1] : '\0';
    const uint32_t gap = before == '"' || before == '\'' ? 1 : 0;
    int32_t rc = out.reserve(2 + gap);
    if (rc < 0) {
        return rc;
    }
    char* w = out.stmt->sql + start;
    if (gap != 0) {
        *w++ = ' ';
    }
    w[0] = '"';
    memcpy(w + 1, up, n);
    w[n + 1] = '"';
    out.len += 2 + gap;
    return VEXA_SUCCESS;
}

// A growing text of the allocation registry.
struct Builder {
    char* text = nullptr;
    size_t len = 0;
    size_t cap = 0;
    bool grow(size_t need)
    {
        if (len + need + 1 <= cap) {
            return true;
        }
        size_t n = cap * 2 > len + need + 1 ? cap * 2 : len + need + 1;
        auto* t = static_cast<char*>(di_malloc(&vexa_mem_mgmt, n, __FILE__, __LINE__));
        if (t == nullptr) {
            return false;
        }
        if (len != 0) {
            memcpy(t, text, len);
        }
        t[len] = '\0';
        di_free(&vexa_mem_mgmt, text);
        text = t;
        cap = n;
        return true;
    }
    // One blank, unless one stands there already.
    bool gap() { return len > 0 && text[len - 1] == ' ' ? true : add(" ", 1); }
    bool add(const char* s, size_t n)
    {
        if (!grow(n)) {
            return false;
        }
        memcpy(text + len, s, n);
        len += n;
        text[len] = '\0';
        return true;
    }
};

bool
is_mark(const sqlword* w, char c)
{
    return w != nullptr && w->kind == SQLWORD_MARK && w->len == 1 && w->text[0] == c;
}

// The apostrophe in front of or behind a continued literal (a word of kind 0).
bool
is_continued_quote(const sqlword* w)
{
    return w != nullptr && w->kind == SQLWORD_WORD && w->len == 1 && w->text[0] == '\'';
}

// Whether the one-letter word right before an opening apostrophe would read as
// the prefix of a bit, hexadecimal or q-quoted literal.
bool
glues_as_prefix(const sqlword* mark)
{
    const sqlword* p = mark->prev;
    if (p == nullptr || p->kind != SQLWORD_WORD || p->len != 1) {
        return false;
    }
    const char c = p->text[0];
    if (c == 'b' || c == 'B' || c == 'x' || c == 'X') {
        return true;
    }
    return (c == 'q' || c == 'Q') && mark->next != nullptr && mark->next->len > 0 &&
           mark->next->text[0] == '[';
}

// B'...' or X'...' (the lexer writes the letter in upper case).
bool
is_bit_or_hex(const sqlword* w)
{
    return w->kind == SQLWORD_WORD && w->len >= 3 && (w->text[0] == 'B' || w->text[0] == 'X') &&
           w->text[1] == '\'' && w->text[w->len - 1] == '\'';
}

bool
starts_word(const sqlword* w)
{
    if (w == nullptr || w->kind != SQLWORD_WORD || w->len == 0) {
        return false;
    }
    const unsigned char c = static_cast<unsigned char>(w->text[0]);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether only white space stands between w and the next opening apostrophe.
bool
white_run_to_text(const sqlword* w)
{
    for (; w != nullptr && w->kind == SQLWORD_BLANK; w = w->next) {
        for (uint32_t i = 0; i < w->len; i++) {
            if (strchr(" \t\r\n\f\v", w->text[i]) == nullptr || w->text[i] == '\0') {
                return false;
            }
        }
    }
    return is_mark(w, '\'') || is_continued_quote(w);
}

int32_t
quote_fail(vhstmt_t* stmt, int32_t code)
{
    return vexa_prep_fail(stmt, code);
}

}  // namespace

extern "C" {

int32_t
vexa_key_word_get(hash_table* words, char* word)
{
    for (char* p = word; *p != '\0'; p++) {
        if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
    return vexa_key_word_exists(words, word, static_cast<uint32_t>(strlen(word)));
}

int32_t
vexa_key_word_replace(hash_table* words, const char* sql, vhstmt_t* stmt)
{
    // The text may be the statement's own: a growing buffer would free it.
    char* own = nullptr;
    if (sql >= stmt->sql && sql <= stmt->sql + stmt->sql_cap) {
        size_t n = strlen(sql);
        own = static_cast<char*>(di_malloc(&vexa_mem_mgmt, n + 1, __FILE__, __LINE__));
        if (own == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        memcpy(own, sql, n + 1);
        sql = own;
    }
    const uint8_t* marks = vexa_mdl_get_key_mark_array();
    Out out{stmt, 0};
    uint32_t start = 0;
    int32_t rc = VEXA_SUCCESS;
    const auto* p = reinterpret_cast<const unsigned char*>(sql);
    while (*p != '\0' && rc >= 0) {
        uint8_t cls = marks[*p];
        if (cls == 1) {
            rc = out.put(static_cast<char>(*p++));
            continue;
        }
        if (cls == 2 || cls == 3) {
            // A quoted run as it stands; the word right before it is not looked up.
            const unsigned char q = *p;
            rc = out.put(static_cast<char>(*p++));
            while (rc >= 0 && *p != '\0') {
                if (*p == q && p[1] == q) {
                    rc = out.put(static_cast<char>(*p++));
                    if (rc >= 0) {
                        rc = out.put(static_cast<char>(*p++));
                    }
                    continue;
                }
                bool closing = *p == q;
                rc = out.put(static_cast<char>(*p++));
                if (closing) {
                    break;
                }
            }
            start = out.len;
            continue;
        }
        rc = end_word(words, out, start);
        if (rc >= 0) {
            rc = out.put(static_cast<char>(*p++));
        }
        start = out.len;
    }
    if (rc >= 0) {
        rc = end_word(words, out, start);
    }
    if (rc >= 0) {
        stmt->sql[out.len] = '\0';
    }
    di_free(&vexa_mem_mgmt, own);
    return rc < 0 ? rc : VEXA_SUCCESS;
}

int32_t
vexa_sql_quote_replace(vhstmt_t* stmt, const char* sql)
{
    if (stmt->c2p == nullptr) {
        auto* c = static_cast<vexa_c2p_info*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_c2p_info), __FILE__, __LINE__));
        if (c == nullptr) {
            return quote_fail(stmt, VEXA_E_OUT_OF_MEMORY);
        }
        memset(c, 0, sizeof(*c));
        stmt->c2p = c;
    }
    alignas(16) char block[kLexBlock];
    xqenv env;
    xqenv_init(&env);
    mem_heap* heap = clex_mem_heap_create_fast(&env, sizeof(block), block);
    if (heap == nullptr) {
        return quote_fail(stmt, VEXA_E_OUT_OF_MEMORY);
    }
    sqlword_lst* lst = nullptr;
    if (clex_get_word_lst_without_escape_mark(&env, heap, sql, 1, 0, 0, &lst, nullptr) != 1) {
        clex_mem_heap_free(&env, heap);
        return quote_fail(stmt, VEXA_E_SQL_LEX);
    }
    Builder b;
    bool ok = b.grow(strlen(sql) + kWorkInline);
    char inline_work[kWorkInline + 1];
    char* work = inline_work;
    size_t work_cap = kWorkInline;
    bool in_text = false;
    bool in_continued = false;
    bool after_close = false;
    for (sqlword* w = lst->first; ok && w != nullptr; w = w->next) {
        // Only a word inside the marks: a bit or hexadecimal literal between two
        // string literals stands between a closing and an opening mark.
        bool body =
            in_text && w->kind == SQLWORD_WORD && is_mark(w->prev, '\'') && is_mark(w->next, '\'');
        if (!body) {
            if (is_mark(w, '\'')) {
                // A text that becomes a literal must not join what stands right
                // before it: a closing apostrophe would turn two literals into one,
                // and B, X or Q in front would make a bit, hexadecimal or q-quoted
                // literal of it.
                if (!in_text && (after_close || glues_as_prefix(w))) {
                    ok = b.gap();
                }
                in_text = !in_text;
                after_close = !in_text;
                if (after_close && starts_word(w->next)) {
                    // Nor what stands right after it: B'...' or X'...' could form.
                    ok = ok && b.add(w->text, w->len) && b.gap();
                    after_close = false;
                    continue;
                }
            } else if (after_close && w->kind == SQLWORD_BLANK && white_run_to_text(w)) {
                // Literals on two lines would be read as one continued literal.
                for (uint32_t i = 0; ok && i < w->len; i++) {
                    char c = w->text[i] == '\n' || w->text[i] == '\r' ? ' ' : w->text[i];
                    ok = b.add(&c, 1);
                }
                after_close = w->next != nullptr && w->next->kind == SQLWORD_BLANK;
                continue;
            } else if (is_continued_quote(w)) {
                // A continued literal is three words of kind 0; behind its closing
                // apostrophe a text that becomes a literal must not join it either.
                const bool opening = !in_continued;
                in_continued = opening;
                if (opening && after_close) {
                    ok = b.gap();
                }
                after_close = !opening;
            } else {
                // A bit or hexadecimal literal also continues across a line end.
                after_close = is_bit_or_hex(w);
            }
            ok = ok && b.add(w->text, w->len);
            if (clex_word_joins_next(w)) {
                // Words the lexer wrote shorter must not join the word after them
                // (00xAB is 0 and the name xAB), nor a closing apostrophe the one
                // of a literal that follows.
                ok = ok && b.gap();
            }
            continue;
        }
        after_close = false;
        // The body of a double-quoted text: its apostrophes doubled.
        if (w->len > work_cap / 2) {
            size_t cap = static_cast<size_t>(w->len) * 2;
            auto* big = static_cast<char*>(di_malloc(&vexa_mem_mgmt, cap + 1, __FILE__, __LINE__));
            if (big == nullptr) {
                ok = false;
                break;
            }
            if (work != inline_work) {
                di_free(&vexa_mem_mgmt, work);
            }
            work = big;
            work_cap = cap;
        }
        size_t n = 0;
        for (uint32_t i = 0; i < w->len; i++) {
            work[n++] = w->text[i];
            if (w->text[i] == '\'') {
                work[n++] = '\'';
            }
        }
        ok = b.add(work, n);
    }
    if (work != inline_work) {
        di_free(&vexa_mem_mgmt, work);
    }
    clex_mem_heap_free(&env, heap);
    if (!ok) {
        di_free(&vexa_mem_mgmt, b.text);
        return quote_fail(stmt, VEXA_E_OUT_OF_MEMORY);
    }
    di_free(&vexa_mem_mgmt, stmt->c2p->sql);
    stmt->c2p->sql = b.text;
    return 0;
}

}  // extern "C"
