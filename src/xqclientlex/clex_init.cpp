// Context and scanner-state set-up of one lex.
#include <string.h>

#include "clex_priv.h"
#include "xq/imem.h"

namespace {

// Prepares a lex in two stages and takes it down again. clex_init fills the context with the
// options, a cleared error record and an empty word list from the caller's heap. The scanner
// set-up needs that context: it allocates scanner and token buffer with di_malloc and links
// scanner and context to each other. Failures past the null checks are both recorded in the
// context and returned. clex_scanner_deinit frees what di_malloc gave and leaves the word list on
// the heap.
void
clex_set_init_error(clex_ctx* ctx, int32_t code, const char* text)
{
    ctx->err.code = code;
    size_t n = strlen(text);
    memcpy(ctx->err.text, text, n + 1);
    ctx->err.line = 1;
}

}  // namespace

extern "C" void
clex_error_init(clex_ctx* ctx)
{
    ctx->err.code = 0;
    ctx->err.text[0] = '\0';
    ctx->err.line = 0;
}

extern "C" int32_t
clex_init(xqenv* env, clex_ctx* ctx, mem_heap* heap, int32_t escape, int32_t charset,
          int32_t nested_comment, int32_t bquote, int32_t quote_replace)
{
    if (ctx == nullptr) {
        return CLEX_ERR_NULL_PTR;
    }
    ctx->env = env;
    clex_error_init(ctx);
    ctx->lit = ctx->lit_inline;
    ctx->lit_len = 0;
    ctx->lit_cap = CLEX_LIT_INLINE;
    ctx->heap = heap;
    ctx->comment_depth = 0;
    ctx->str_continue = 0;
    ctx->escape = escape;
    ctx->charset = charset;
    ctx->nested_comment = nested_comment;
    ctx->bquote = bquote;
    ctx->quote_replace = quote_replace;
    // While there is no scanner, word_room gives an added word a heap block of its own.
    ctx->scanner = nullptr;
    ctx->const_cnt = 0;
    ctx->lst = static_cast<sqlword_lst*>(clex_mem_heap_alloc(env, heap, sizeof(sqlword_lst)));
    if (ctx->lst == nullptr) {
        clex_set_init_error(ctx, CLEX_ERR_NO_MEMORY, "Out of memory");
        return CLEX_ERR_NO_MEMORY;
    }
    ctx->lst->count = 0;
    ctx->lst->first = nullptr;
    ctx->lst->last = nullptr;
    return 0;
}

extern "C" int32_t
clex_scanner_init_len(const char* sql, uint64_t len, clex_ctx* ctx, clex_scanner** out)
{
    if (len + 10 > CLEX_MAX_INPUT) {
        clex_set_init_error(ctx, CLEX_ERR_TOO_LONG, "String for lexical analysis is too long");
        return CLEX_ERR_TOO_LONG;
    }
    clex_scanner* sc =
        static_cast<clex_scanner*>(di_malloc(nullptr, sizeof(clex_scanner), __FILE__, __LINE__));
    if (sc == nullptr) {
        clex_set_init_error(ctx, CLEX_ERR_NO_MEMORY, "Out of memory");
        return CLEX_ERR_NO_MEMORY;
    }
    // Either way the token buffer is longer than the whole input, so an identifier fits in it with
    // its NUL.
    if (len + 10 <= CLEX_TOKBUF_INLINE - 1) {
        sc->tok = sc->tok_inline;
        sc->tok_size = CLEX_TOKBUF_INLINE;
    } else {
        sc->tok_size = len + 10;
        sc->tok = static_cast<char*>(di_malloc(nullptr, sc->tok_size, __FILE__, __LINE__));
        if (sc->tok == nullptr) {
            di_free(nullptr, sc);
            clex_set_init_error(ctx, CLEX_ERR_NO_MEMORY, "Out of memory");
            return CLEX_ERR_NO_MEMORY;
        }
    }
    sc->tok[0] = '\0';
    // With no room here, the first short word makes word_room fetch a block.
    sc->blk = nullptr;
    sc->blk_left = 0;
    sc->ctx = ctx;
    // The text is borrowed, not copied: it must stay in place during the scan and end in NUL,
    // because the scan steps stop there and not at end.
    sc->text = reinterpret_cast<const unsigned char*>(sql);
    sc->end = sc->text + len;
    sc->pos = sc->text;
    sc->state = CLEX_ST_INITIAL;
    clex_startlit(ctx);
    ctx->scanner = sc;
    *out = sc;
    return 0;
}

extern "C" int32_t
clex_scanner_init(const char* sql, clex_ctx* ctx, clex_scanner** out)
{
    if (ctx == nullptr || out == nullptr) {
        return CLEX_ERR_NULL_PTR;
    }
    if (sql == nullptr) {
        clex_set_init_error(ctx, CLEX_ERR_NULL_PTR, "Invalid use of NULL pointer");
        return CLEX_ERR_NULL_PTR;
    }
    return clex_scanner_init_len(sql, strlen(sql), ctx, out);
}

extern "C" void
clex_scanner_deinit(clex_ctx* ctx, clex_scanner* scanner)
{
    if (scanner == nullptr) {
        return;
    }
    if (scanner->tok != scanner->tok_inline) {
        di_free(nullptr, scanner->tok);
    }
    // A word added later must not be carved from a scanner that is gone.
    if (ctx != nullptr && ctx->scanner == scanner) {
        ctx->scanner = nullptr;
    }
    di_free(nullptr, scanner);
}
