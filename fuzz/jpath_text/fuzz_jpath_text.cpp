// Path texts as the server passes them. The first byte picks the JSON mode (bits
// 0-1, 0..2), strict numbers (bit 2) and the duplicate-member policy (bits 3-4);
// the rest is the path. A compiled path is evaluated over a fixed set of documents
// as trees and as binary JSON; results must be what the evaluators promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "json/jpath_int.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

const char* const kDocs[] = {
    "{\"a\":{\"b\":[1,2,{\"c\":\"x\"}],\"price\":12},\"a\":[{\"price\":5},{\"price\":\"20\"}],"
    "\"tags\":[\"x\",[\"y\"]],\"n\":null,\"t\":true}",
    "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,"
    "31,32,33,34,35,{\"a\":1},[[1,2],[3]],\"s\",1.5,-7,false]",
    "7",
    "\"text\"",
    "[]",
    "{}",
    "[{\"a\":{\"a\":[{\"a\":0}]}},{\"b\":[true,null]},[[{\"a\":2}]]]",
};

bool
code_ok(int32_t rc)
{
    return rc == 0 || rc == JPATH_ERR_SYNTAX || rc == JPATH_ERR_NO_VALUE || rc == JSON_ERR_SYNTAX ||
           rc == JSON_ERR_PROC || rc == JSON_ERR_OOM;
}

void
evaluate(jlpca* ctx, jpath_expr* path, uint32_t mode, uint32_t policy)
{
    for (const char* text : kDocs) {
        // As a tree, in text form so duplicate members stay. A set-up forgets a grown
        // token-text array, so the context is ended first.
        jlpca_deinit(ctx);
        jlpca_init_simple(ctx->env, ctx, ctx->heap, ctx->memobj, JSON_OUT_TEXT, mode, 0);
        ctx->strict = 0;
        ctx->member_match = policy;
        json_node* tree = nullptr;
        jlpca_reinit(ctx, text, (uint32_t)strlen(text));
        if (json_flex(ctx, &tree) != 0) {
            abort();
        }
        json_node* out = nullptr;
        int32_t rc = json_query(ctx, tree, path, &out);
        if (!code_ok(rc) || (rc == 0) != (out != nullptr)) {
            abort();
        }
        // As binary JSON.
        jlpca_deinit(ctx);
        jlpca_init_simple(ctx->env, ctx, ctx->heap, ctx->memobj, JSON_OUT_JSONB, mode, 0);
        ctx->strict = 0;
        char* doc = nullptr;
        uint32_t len = 0;
        if (str_to_json_jsonb(ctx, text, (uint32_t)strlen(text), 0, 0, &doc, &len) != 0) {
            abort();
        }
        // An exact-size copy, so a read past the document is caught.
        std::vector<char> exact(doc, doc + len);
        jsonb_node* top = nullptr;
        if (jsonb_node_create_top(ctx, exact.data(), len, &top) != 0) {
            abort();
        }
        jsonb_node_lst list = {1, top, top};
        rc = jsonb_path_filter(ctx, path, &list);
        if (!code_ok(rc) || path->marker != nullptr) {
            abort();
        }
        if (rc == 0) {
            int32_t n = 0;
            for (jsonb_node* v = list.first; v != nullptr; v = v->next, n++) {
                if ((uint64_t)v->pos2 + v->pos3 > len || v->pos2 < 16) {
                    abort();
                }
            }
            if (n == 0 || n != list.count) {
                abort();
            }
        }
        json_memobj_free(ctx->env, ctx->memobj, doc);
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        return true;
    }();
    (void)inited;
    if (size == 0) {
        return 0;
    }
    uint32_t mode = (data[0] & 3u) % 3u;
    std::vector<char> text(data + 1, data + size);

    xqenv env;
    xqenv_init(&env);
    mem_heap* heap =
        mem_heap_create_low(&env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    rt_memobj alloc;
    rt_memobj_init(&alloc, RT_MEMOBJ_HEAP, heap);
    jlpca* ctx = (jlpca*)malloc(sizeof(jlpca));
    jlpca_init_simple(&env, ctx, heap, &alloc, JSON_OUT_TEXT, mode, 0);
    ctx->strict = (data[0] >> 2) & 1u;
    ctx->member_match = (data[0] >> 3) & 3u;

    jpath_expr path;
    jpath_init_simple(&path, 2);
    jlpca_reinit(ctx, text.data(), (uint32_t)text.size());
    int32_t rc = jpath_flex(ctx, &path);
    if (rc != 0 && rc != JPATH_ERR_SYNTAX) {
        abort();
    }
    if (rc == 0) {
        uint32_t policy = ctx->member_match;
        // A PASSING clause for the variables the corpus uses.
        jlpca_reinit(ctx, "{\"v\":2,\"w\":\"x\",\"n\":null}", 25);
        json_node* vars = nullptr;
        if (json_flex(ctx, &vars) != 0) {
            abort();
        }
        rc = jpath_condition_set_tmp_var(&path, vars);
        if (rc != 0 && rc != JPATH_ERR_NO_VAR_VALUE) {
            abort();
        }
        evaluate(ctx, &path, mode, policy);
        // Twice: evaluation leaves the compiled path fit for the next one.
        evaluate(ctx, &path, mode, policy);
    }
    jlpca_deinit(ctx);
    free(ctx);
    mem_heap_free(&env, heap);
    return 0;
}
