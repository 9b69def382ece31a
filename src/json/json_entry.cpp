// Parse entry points: JSON text to a tree, to a validity verdict, and to binary
// JSON or normalised text (the loader's road for JSON and JSONB columns).
#include <string.h>

#include "json_int.h"
#include "xq/mem.h"
#include "xq/xqstr.h"

static int32_t
json_flex_outcome(int32_t rc, const jlpca* ctx)
{
    if (rc == 0 && ctx->err.err_code >= 0) {
        return 0;
    }
    int32_t code = ctx->err.err_code < 0 ? ctx->err.err_code : rc;
    if (code == JSON_ERR_OVERFLOW || code == JSON_ERR_OOM || code == JSON_ERR_DUPKEY) {
        return code;
    }
    return JSON_ERR_SYNTAX;
}

static int32_t
json_flex_empty(const jlpca* ctx)
{
    return (ctx->json_mode != 0 || ctx->blank_count != 0) ? JSON_ERR_SYNTAX : 0;
}

int32_t
json_flex(jlpca* ctx, json_node** tree)
{
    *tree = nullptr;
    if (ctx->input_len == 0) {
        return json_flex_empty(ctx);
    }
    jlpca_lit_reinit(&ctx->lit);
    json_scanner* s = nullptr;
    int32_t rc = json_flex_scanner_init(ctx, &s);
    if (rc != 0) {
        return rc;
    }
    rc = json_parse(s, ctx);
    json_flex_scanner_deinit(ctx, s);
    rc = json_flex_outcome(rc, ctx);
    if (rc != 0) {
        return rc;
    }
    if (json_adjust_array(ctx) != 0) {
        return JSON_ERR_OOM;
    }
    *tree = ctx->first_node;
    return 0;
}

int32_t
jcheck_flex(jlpca* ctx)
{
    if (ctx->input_len == 0) {
        return json_flex_empty(ctx);
    }
    jlpca_lit_reinit(&ctx->lit);
    json_scanner* s = nullptr;
    int32_t rc = json_flex_scanner_init(ctx, &s);
    if (rc != 0) {
        return rc;
    }
    rc = ctx->unique_keys ? json_parse(s, ctx) : jcheck_parse(s, ctx);
    json_flex_scanner_deinit(ctx, s);
    // The nodes of a check stay as a parse leaves them: arrays without items.
    for (json_node* n = ctx->arr_first; n != nullptr;) {
        json_node* next = (json_node*)(void*)n->v.arr.items;
        n->v.arr.items = nullptr;
        n = next;
    }
    ctx->arr_first = ctx->arr_last = nullptr;
    return (rc != 0 || ctx->err.err_code < 0) ? JSON_ERR_SYNTAX : 0;
}

// Whether a failed parse still gives binary output (the header of no value).
static bool
json_tolerated(const jlpca* ctx, uint32_t tolerant, int32_t rc)
{
    return ctx->binary_output && tolerant && rc != JSON_ERR_OOM && rc != JSON_ERR_TOO_LONG;
}

// Text straight to binary JSON, without a tree: what the tree road gives, in a
// fraction of its memory and time.
static int32_t
json_flex_to_jsonb(jlpca* ctx, uint32_t tolerant, char** out, uint32_t* out_len)
{
    if (ctx->input_len == 0) {
        int32_t rc = json_flex_empty(ctx);
        return rc != 0 && json_tolerated(ctx, tolerant, rc)
                   ? json_to_jsonb_data(ctx, ctx->memobj, nullptr, out, out_len)
                   : rc;
    }
    jlpca_lit_reinit(&ctx->lit);
    json_scanner* s = nullptr;
    int32_t rc = json_flex_scanner_init(ctx, &s);
    if (rc != 0) {
        return rc;
    }
    jsonb_sink* sink = nullptr;
    rc = jsonb_sink_create(ctx, &sink);
    if (rc == 0) {
        ctx->lit_borrow = 1;
        rc = json_parse_to_sink(s, ctx, sink);
        ctx->lit_borrow = 0;
    }
    json_flex_scanner_deinit(ctx, s);
    if (sink == nullptr) {
        return rc;
    }
    rc = json_flex_outcome(rc, ctx);
    if (rc == 0) {
        rc = jsonb_sink_finish(sink, ctx->memobj, out, out_len);
    } else if (json_tolerated(ctx, tolerant, rc)) {
        rc = json_to_jsonb_data(ctx, ctx->memobj, nullptr, out, out_len);
    }
    jsonb_sink_free(sink);
    return rc;
}

// Text straight to compact text, without a tree. *fallback: a fault of the written
// text stopped it, and the tree road must answer the text.
static int32_t
json_flex_to_text(jlpca* ctx, char** out, uint32_t* out_len, bool* fallback)
{
    *fallback = false;
    if (ctx->input_len == 0) {
        return json_flex_empty(ctx);
    }
    mem_heap_top mark = mem_heap_get_heap_top(ctx->heap);
    jlpca_lit_reinit(&ctx->lit);
    json_scanner* s = nullptr;
    int32_t rc = json_flex_scanner_init(ctx, &s);
    if (rc != 0) {
        return rc;
    }
    json_text_sink* sink = nullptr;
    rc = json_text_sink_create(ctx, &sink);
    if (rc == 0) {
        ctx->lit_borrow = 1;
        rc = json_parse_to_text(s, ctx, sink);
        ctx->lit_borrow = 0;
    }
    json_flex_scanner_deinit(ctx, s);
    if (sink == nullptr) {
        return rc;
    }
    if (json_text_sink_fallback(sink)) {
        json_text_sink_free(sink);
        mem_heap_free_heap_top(ctx->env, ctx->heap, mark);
        *fallback = true;
        return 0;
    }
    rc = json_flex_outcome(rc, ctx);
    if (rc == 0) {
        rc = json_text_sink_finish(sink, ctx->memobj, out, out_len);
    }
    json_text_sink_free(sink);
    return rc;
}

int32_t
str_to_json_jsonb(jlpca* ctx, const char* text, uint32_t length, uint32_t blank_count,
                  uint32_t tolerant, char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
    int32_t rc = jlpca_reinit_with_blank(ctx, text, length, blank_count);
    if (rc != 0) {
        return rc;
    }
    // Refused repeated keys are reported where they stand in the text, before any
    // later fault: that road keeps the tree, which sees each key as it comes.
    if (ctx->binary_output && ctx->replace_dup && !ctx->unique_keys && !ctx->tree_road) {
        return json_flex_to_jsonb(ctx, tolerant, out, out_len);
    }
    if (!ctx->binary_output && !ctx->tree_road) {
        bool fallback = false;
        rc = json_flex_to_text(ctx, out, out_len, &fallback);
        if (!fallback) {
            return rc;
        }
        rc = jlpca_reinit_with_blank(ctx, text, length, blank_count);
        if (rc != 0) {
            return rc;
        }
    }
    json_node* tree = nullptr;
    ctx->tree_transient = 1;
    rc = json_flex(ctx, &tree);
    ctx->tree_transient = 0;
    if (rc != 0) {
        if (!json_tolerated(ctx, tolerant, rc)) {
            return rc;
        }
        tree = nullptr;
    } else if (tree == nullptr) {
        return 0;
    }
    if (ctx->binary_output) {
        return json_to_jsonb_data(ctx, ctx->memobj, tree, out, out_len);
    }
    xqstr* str = xqstr_create(ctx->env, ctx->memobj, 100);
    if (str == nullptr) {
        return JSON_ERR_OOM;
    }
    rc = json_to_string(ctx, ctx->memobj, str, tree, 0, 1, 0, 2);
    char* joined = nullptr;
    if (rc == 0) {
        // The result is a block of its own, so the caller may give it back.
        joined = (char*)json_memobj_alloc(ctx->env, ctx->memobj, (size_t)str->len + 1);
        char* text_all = joined != nullptr ? xqstr_getstr(ctx->env, ctx->memobj, str) : nullptr;
        if (text_all == nullptr) {
            rc = JSON_ERR_OOM;
        } else {
            memcpy(joined, text_all, (size_t)str->len + 1);
            if (str->first == nullptr || text_all != str->first->buf) {
                json_memobj_free(ctx->env, ctx->memobj, text_all);
            }
            *out = joined;
            *out_len = str->len;
        }
        if (rc != 0) {
            json_memobj_free(ctx->env, ctx->memobj, joined);
        }
    }
    xqstr_free(ctx->env, ctx->memobj, str);
    return rc;
}
