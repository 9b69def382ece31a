// JSON text from loader input files. The first byte picks the output kind (bit 0),
// the JSON mode (bits 1-2, 0..2), the character set (bits 3-4, 0..2), the
// duplicate-key error (bit 5), the text kind of text output (bit 6) and, in text
// output, the replacement of repeated keys (bit 7); the rest is the text. In binary
// output the text printed from the tree must equal the text printed after a trip
// through binary JSON and back; binary JSON and text written while parsing must
// equal what the tree road writes, code for code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "json/json_int.h"
#include "xq/calc.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xq/xqstr.h"

namespace {

struct Printed {
    int32_t rc;
    char* text;
    uint32_t len;
};

Printed
print(jlpca* ctx, rt_memobj* alloc, json_node* tree)
{
    Printed p = {0, nullptr, 0};
    xqstr* s = xqstr_create(ctx->env, alloc, 100);
    if (s == nullptr) {
        p.rc = -503;
        return p;
    }
    p.rc = json_to_string(ctx, alloc, s, tree, 0, 1, 0, 2);
    if (p.rc == 0) {
        p.text = xqstr_getstr(ctx->env, alloc, s);
        p.len = s->len;
    }
    return p;
}

// Keys are ordered as strncmp orders them, so keys that differ only after a zero
// byte tie, and tied keys change places each time a tree is rebuilt.
bool
has_zero_in_key(const json_node* n)
{
    if (n->kind == JSON_KIND_OBJECT) {
        for (const json_keyval* kv = n->v.obj.first; kv != nullptr; kv = kv->next) {
            if (memchr(kv->key, 0, kv->key_len) != nullptr || has_zero_in_key(kv->value)) {
                return true;
            }
        }
    } else if (n->kind == JSON_KIND_ARRAY) {
        for (uint32_t i = 0; i < n->v.arr.count; i++) {
            if (has_zero_in_key(n->v.arr.items[i])) {
                return true;
            }
        }
    }
    return false;
}

void
set_charset(int32_t cs)
{
    ini_set_value(INI_PARA_GLOBAL_CHARSET, cs);
    global_calc_var.code_page = cs;
    xq_init_mb_char_fun(nullptr);
    xq_init_mb_char_fun_ex();
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        return true;
    }();
    (void)inited;
    uint8_t opt = data[0];
    uint32_t kind = (opt & 1) ? JSON_OUT_JSONB : JSON_OUT_TEXT_DECODED + ((opt >> 6) & 1);
    uint32_t mode = ((opt >> 1) & 3) % 3;
    set_charset(((opt >> 3) & 3) % 3);

    xqenv env;
    xqenv_init(&env);
    mem_heap* heap =
        mem_heap_create_low(&env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    rt_memobj alloc;
    rt_memobj_init(&alloc, RT_MEMOBJ_HEAP, heap);
    jlpca* ctx = (jlpca*)malloc(sizeof(jlpca));
    jlpca_init_simple(&env, ctx, heap, &alloc, kind, mode, 1);
    ctx->unique_keys = (opt >> 5) & 1;
    if (!ctx->binary_output) {
        ctx->replace_dup = (opt >> 7) & 1;
    }

    const char* text = (const char*)data + 1;
    uint32_t len = (uint32_t)(size - 1);
    char* out = nullptr;
    uint32_t out_len = 0;
    json_node* parsed = nullptr;
    jlpca_reinit(ctx, text, len);
    int32_t prc = json_flex(ctx, &parsed);
    int32_t check = jcheck_flex(ctx);
    // The check grammar accepts exactly what the full grammar accepts (the
    // repeated-key error aside, which only the full grammar can find).
    if ((prc == 0) != (check == 0) && prc != -3123 && prc != -503) {
        abort();
    }
    int32_t rc = str_to_json_jsonb(ctx, text, len, 0, 0, &out, &out_len);
    if (rc != 0 && prc == 0 && rc != -6819 && rc != -3105 && rc != -503 && rc != -3126) {
        abort();
    }
    {
        // What is written while parsing must equal what the tree road writes.
        char* built = nullptr;
        uint32_t built_len = 0;
        const int32_t err_code = ctx->err.err_code;
        const uint32_t err_line = ctx->err.err_line;
        ctx->tree_road = 1;
        int32_t trc = str_to_json_jsonb(ctx, text, len, 0, 0, &built, &built_len);
        ctx->tree_road = 0;
        if (trc != rc || built_len != out_len ||
            (out_len > 0 && memcmp(built, out, out_len) != 0) || ctx->err.err_code != err_code ||
            ctx->err.err_line != err_line) {
            abort();
        }
    }
    if (rc == 0 && out_len > 0 && ctx->binary_output) {
        if (jsonb_check_is_valid(out, out_len) != 1) {
            abort();
        }
        json_node* tree = nullptr;
        jlpca_reinit(ctx, text, len);
        if (json_flex(ctx, &tree) != 0 || tree == nullptr) {
            abort();
        }
        Printed direct = print(ctx, &alloc, tree);
        json_node* back = nullptr;
        int32_t brc = json_create_from_jsonb_data(ctx, out, out_len, &back);
        if (brc == 0 && back != nullptr && direct.rc == 0 && !has_zero_in_key(tree)) {
            Printed trip = print(ctx, &alloc, back);
            if (trip.rc == 0 &&
                (trip.len != direct.len || memcmp(trip.text, direct.text, direct.len) != 0)) {
                abort();
            }
        }
        char* printed = nullptr;
        uint32_t plen = 0;
        jsonb_to_string(&env, &alloc, out, out_len, 0, 2, &printed, &plen);
    }
    jlpca_deinit(ctx);
    free(ctx);
    mem_heap_free(&env, heap);
    return 0;
}
