// Arbitrary statement texts through quote replacement and keyword quoting. The
// first byte picks the rewrite; the rest is the text. A text that lexes still
// lexes after either rewrite: after quote replacement into the same tokens (each
// double-quoted text a string literal), after keyword quoting with as many string
// literals.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "../../tests/xqclientlex/clex_check.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_execute_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_mdl.h"
#include "vexa/vexa_prep_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/clex.h"
#include "xq/err.h"
#include "xqvexa.h"

namespace {

char g_block[1 << 20];

void
check(bool ok, const char* why)
{
    if (!ok) {
        fprintf(stderr, "quote_keyword fuzz: %s\n", why);
        abort();
    }
}

// A statement of a connection that is never sent anything.
vhstmt_t*
statement()
{
    static vhstmt_t* stmt = [] {
        vhenv env = nullptr;
        vhcon hcon = nullptr;
        if (vexa_alloc_env(&env) != 0 || vexa_alloc_con(env, &hcon) != 0) {
            abort();
        }
        vhstmt_t* s = vexa_alloc_stmt_low(static_cast<vhcon_t*>(hcon));
        if (s == nullptr) {
            abort();
        }
        return s;
    }();
    return stmt;
}

hash_table*
words()
{
    static hash_table* w = [] {
        hash_table* t = vexa_key_words_hash_create();
        vexa_mdl_set_key_words_low(t, "LEVEL,SIZE,X,SELECT");
        return t;
    }();
    return w;
}

// String literals of the text (with quote replacement their quote marks), or -1
// when it does not lex.
int64_t
strings(const char* sql, int32_t quote_replace)
{
    xqenv env;
    xqenv_init(&env);
    mem_heap* heap = clex_mem_heap_create_fast(&env, sizeof(g_block), g_block);
    if (heap == nullptr) {
        return -1;
    }
    sqlword_lst* lst = nullptr;
    int64_t n = -1;
    if (clex_get_word_lst_without_escape_mark(&env, heap, sql, quote_replace, 0, 0, &lst,
                                              nullptr) == 1) {
        n = 0;
        for (sqlword* w = lst->first; w != nullptr; w = w->next) {
            n += w->kind == (quote_replace ? SQLWORD_MARK : SQLWORD_STR);
            // Bit, hexadecimal and q-quoted strings are single words whose text
            // the lexer writes in its own form: texts holding one are not checked.
            if (w->kind == SQLWORD_WORD && w->len > 1 && memchr(w->text, '\'', w->len) != nullptr) {
                n = -1;
                break;
            }
        }
    }
    clex_mem_heap_free(&env, heap);
    return n;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    std::string sql(reinterpret_cast<const char*>(data + 1), size - 1);
    sql = sql.c_str();
    vhstmt_t* stmt = statement();
    if (data[0] & 1) {
        std::vector<clex_check::Token> before;
        const bool lexed = clex_check::lex_tokens(sql.c_str(), 1, true, &before);
        int32_t rc = vexa_sql_quote_replace(stmt, sql.c_str());
        check(rc == 0 || rc == -1, "quote replacement result");
        check((rc == 0) == lexed, "quote replacement and the lexer disagree");
        vexa_diag_clear(&stmt->diag);
        if (rc == 0) {
            std::vector<clex_check::Token> after;
            check(clex_check::lex_tokens(stmt->c2p->sql, 1, true, &after) && after == before,
                  "quote replacement changed the tokens");
        }
    } else {
        int64_t before = strings(sql.c_str(), 0);
        int32_t rc = vexa_key_word_replace(words(), sql.c_str(), stmt);
        check(rc == VEXA_W_SUCCESS, "keyword quoting result");
        if (before >= 0) {
            check(strings(stmt->sql, 0) == before, "keyword quoting balance");
        }
    }
    return 0;
}
