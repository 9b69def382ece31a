// JSON_TRANSFORM with a random operation, handlers, path and document. Byte 0 picks
// the operation (low 3 bits) and whether the value is SQL NULL (bit 3); byte 1 the
// ON NULL, ON MISSING and ON EXISTING handlers; then the path text up to a newline,
// then the document text. The changed document must still print and write, and
// every generated path text of its nodes (with ASCII names) must compile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "json/json_fun_int.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xqstr.h"

namespace {

void
check_paths(jlpca* ctx, json_node* n, int depth)
{
    if (depth > 3) {
        return;
    }
    json_node* s = nullptr;
    if (json_path_gen(n, ctx, &s) != 0) {
        return;
    }
    // Names with bytes outside ASCII may be characters the path scanner refuses
    // (the document parser is more lenient), whatever the writer does.
    for (uint32_t i = 0; i < s->v.str.len; i++) {
        if ((uint8_t)s->v.str.text[i] >= 0x80) {
            return;
        }
    }
    jpath_expr p;
    jpath_init_simple(&p, 2);
    uint32_t kind = ctx->text_kind;
    ctx->text_kind = 0;
    jlpca_reinit(ctx, s->v.str.text, s->v.str.len);
    if (jpath_flex(ctx, &p) != 0) {
        abort();
    }
    ctx->text_kind = kind;
    if (n->kind == JSON_KIND_OBJECT) {
        for (json_keyval* kv = n->v.obj.first; kv != nullptr; kv = kv->next) {
            check_paths(ctx, kv->value, depth + 1);
        }
    } else if (n->kind == JSON_KIND_ARRAY) {
        for (uint32_t i = 0; i < n->v.arr.count && i < 8; i++) {
            check_paths(ctx, n->v.arr.items[i], depth + 1);
        }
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
    if (size < 3) {
        return 0;
    }
    int32_t op = data[0] & 7;
    bool sql_null = (data[0] & 8) != 0;
    uint32_t on_null = data[1] % 6;
    uint32_t on_missing = (data[1] / 6) % 4;
    uint32_t on_existing = (data[1] / 24) % 4;
    std::string rest((const char*)data + 2, size - 2);
    size_t nl = rest.find('\n');
    std::string path_text = rest.substr(0, nl);
    std::string doc_text = nl == std::string::npos ? "{}" : rest.substr(nl + 1);
    // Positions far past an array's end pad with nulls; keep them within reach.
    size_t digits = 0;
    for (char c : path_text) {
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits > 4) {
            return 0;
        }
    }

    xqenv env;
    xqenv_init(&env);
    mem_heap* heap =
        mem_heap_create_low(&env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    rt_memobj alloc;
    rt_memobj_init(&alloc, RT_MEMOBJ_HEAP, heap);
    jlpca* ctx = (jlpca*)malloc(sizeof(jlpca));
    jlpca_init_simple(&env, ctx, heap, &alloc, JSON_OUT_TEXT_DECODED, 0, 0);
    ctx->strict = 0;
    ctx->array_spare = 1;

    json_node* doc = nullptr;
    json_node* value = nullptr;
    jpath_expr path;
    uint32_t option = jpath_encode_flag(3, 0, 1, 2, 0, 0, 0, 0, on_null, on_missing, on_existing);
    jpath_init(&path, option, 100, 0, 2);
    jlpca_reinit(ctx, path_text.data(), (uint32_t)path_text.size());
    bool ok = jpath_flex(ctx, &path) == 0;
    if (ok) {
        jlpca_reinit(ctx, doc_text.data(), (uint32_t)doc_text.size());
        ok = json_flex(ctx, &doc) == 0 && doc != nullptr;
    }
    if (ok && !sql_null) {
        static const char kValue[] = "[1,{\"v\":null}]";
        jlpca_reinit(ctx, kValue, sizeof kValue - 1);
        ok = json_flex(ctx, &value) == 0;
    }
    if (ok) {
        int32_t rc = json_transform(ctx, op, doc, &path, "nm", 2, data[1] & 1, value);
        if (rc > 0) {
            abort();
        }
        xqstr* s = xqstr_create(&env, &alloc, 100);
        if (s == nullptr || json_to_string(ctx, &alloc, s, doc, 0, 1, 0, 2) < -9999) {
            abort();
        }
        char* out = nullptr;
        uint32_t out_len = 0;
        if (json_to_jsonb_data(ctx, &alloc, doc, &out, &out_len) == 0 &&
            jsonb_check_is_valid(out, out_len) != 1) {
            abort();
        }
        check_paths(ctx, doc, 0);
    }
    jlpca_deinit(ctx);
    free(ctx);
    mem_heap_free(&env, heap);
    return 0;
}
