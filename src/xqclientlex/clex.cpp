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
    set_flag(error, rc != 0 ? 1 : 0);
    set_flag(comment_unterminated, rc == CLEX_ERR_COMMENT ? 1 : 0);
    set_flag(str_unterminated, rc == CLEX_ERR_STR ? 1 : 0);
    set_flag(bad_ident_len, rc == CLEX_ERR_IDENT_LEN ? 1 : 0);
    return ctx.lst;
}

extern "C" sqlword_lst*
clex_get_word_lst_ex(xqenv* env, mem_heap* heap, const char* sql, int32_t* comment_unterminated,
                     int32_t* error, int32_t nested_comment, int32_t* str_unterminated,
                     int32_t* bad_ident_len)
{
    int32_t err = 0;
    sqlword_lst* lst = clex_get_word_lst_ex2(env, heap, sql, comment_unterminated, &err,
                                             nested_comment, str_unterminated, bad_ident_len);
    set_flag(error, err);
    if (err != 0 || lst == nullptr) {
        return lst;
    }
    sqlword* w = lst->first;
    while (w != nullptr) {
        sqlword* next = w->next;
        if (w->kind == SQLWORD_BLANK) {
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
    if (out_size == SIZE_MAX) {
        out_size--;
    }
    return clex_bquote_rebuild(sql, out, out_size);
}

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

extern "C" int32_t
clex_get_sql_by_word_lst_n(const sqlword_lst* lst, char* out, size_t out_size)
{
    if (out == nullptr) {
        return 0;
    }
    size_t used = 0;
    for (const sqlword* w = lst != nullptr ? lst->first : nullptr; w != nullptr; w = w->next) {
        const uint32_t gap = clex_word_joins_next(w) ? 1 : 0;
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
    if (used >= out_size) {
        return -1;
    }
    out[used] = '\0';
    return 1;
}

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

extern "C" sqlword*
clex_get_first_noncomment_node(const sqlword_lst* lst)
{
    sqlword* w = lst != nullptr ? lst->first : nullptr;
    while (w != nullptr && w->kind == SQLWORD_BLANK) {
        w = w->next;
    }
    return w;
}

extern "C" sqlword*
clex_get_next_noncomment_node(const sqlword* word)
{
    sqlword* w = word != nullptr ? word->next : nullptr;
    while (w != nullptr && w->kind == SQLWORD_BLANK) {
        w = w->next;
    }
    return w;
}

extern "C" sqlword*
clex_get_prev_noncomment_node(const sqlword* word)
{
    sqlword* w = word != nullptr ? word->prev : nullptr;
    while (w != nullptr && w->kind == SQLWORD_BLANK) {
        w = w->prev;
    }
    return w;
}
