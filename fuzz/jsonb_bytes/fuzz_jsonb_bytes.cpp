// Stored JSONB column values read back from files and peers: the tree reader, the
// type probe, the validity test and the printer must never read past the bytes.
// The checksum is recomputed over the input so the structure itself is exercised.
// The comparer and the path evaluator walk the same bytes and must stay inside them,
// and so do JSON_QUERY, JSON_VALUE, the set by path and the binary editors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "json/json_fun_int.h"
#include "xq/dta.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/utl.h"
#include "xq/xqstr.h"

// Takes one byte string through probe, validity test, tree build, printing, comparison, path
// filter, value extraction, set by path and finally the editors. Many return codes are dropped
// because refusing the bytes is a legal answer; an abort means that two functions disagree, a node
// lies outside the value or a fixed text failed to compile or parse. No input byte is reserved for
// options, so bits of the size choose them. One context block is torn down and set up again
// between stages, while the heap lasts until the end.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        return true;
    }();
    (void)inited;
    // An exact-size copy, so any read past the value is caught.
    std::vector<char> raw(data, data + size);
    // The limit of 16 keeps the flag word at offset 4 and the checksum word at offset 8 inside the
    // copy. The sum covers byte 16 to the end, so a 16-byte value sums zero bytes. Without the
    // flag the bytes stay as given.
    if (size >= 16 && (cpu_read_4bytes(raw.data() + 4) & JSONB_FLAG_CRC)) {
        cpu_write_4bytes(raw.data() + 8, utl_calc_crc32(raw.data() + 16, size - 16));
    }
    const char* b = raw.data();
    uint32_t len = (uint32_t)size;

    xqenv env;
    xqenv_init(&env);
    mem_heap* heap =
        mem_heap_create_low(&env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    rt_memobj alloc;
    rt_memobj_init(&alloc, RT_MEMOBJ_HEAP, heap);
    jlpca* ctx = (jlpca*)malloc(sizeof(jlpca));
    jlpca_init_simple(&env, ctx, heap, &alloc, size % 2 ? JSON_OUT_JSONB : JSON_OUT_TEXT, 1, 1);

    int32_t ct, sk;
    uint32_t cnt, vl, vo;
    jsonb_get_type(b, len, &ct, &cnt, &sk, &vl, &vo);
    int32_t valid = jsonb_check_is_valid(b, len);
    json_node* tree = nullptr;
    int32_t rc = json_create_from_jsonb_data(ctx, b, len, &tree);
    if (rc == 0 && tree != nullptr) {
        xqstr* s = xqstr_create(&env, &alloc, 100);
        json_to_string(ctx, &alloc, s, tree, (uint32_t)size & 7, 1, 0, 2);
        char* out = nullptr;
        uint32_t out_len = 0;
        json_to_jsonb_data(ctx, &alloc, tree, &out, &out_len);
    }
    for (uint32_t format : {0u, 1u, 2u, 4u}) {
        char* out = nullptr;
        uint32_t out_len = 0;
        int32_t prc = jsonb_to_string(&env, &alloc, b, len, format, 2, &out, &out_len);
        // A successful print must imply validity, but just for values of at least 16 bytes that
        // start with JSONB_MAGIC. Shorter input, or another first word, may print although valid
        // is not 1.
        if (prc == 0 && valid != 1 && size >= 16 && cpu_read_4bytes(b) == JSONB_MAGIC) {
            abort();
        }
    }
    int32_t cmp = 2;
    jsonb_compare(b, len, b, len, (int32_t)(size % 2) + 1, &cmp);
    static const char kOther[] = "{\"a\":[1,\"x\",null],\"b\":2.5}";
    char* other = nullptr;
    uint32_t other_len = 0;
    jlpca_deinit(ctx);
    jlpca_init_simple(&env, ctx, heap, &alloc, JSON_OUT_JSONB, 1, 0);
    if (str_to_json_jsonb(ctx, kOther, sizeof kOther - 1, 0, 0, &other, &other_len) == 0) {
        // The bytes go in once as left and once as right operand, since the comparer may walk its
        // two sides differently. The value left in cmp is not examined.
        jsonb_compare(b, len, other, other_len, 1, &cmp);
        jsonb_compare(other, other_len, b, len, 2, &cmp);
    }
    static const char* const kPaths[] = {
        "$.a",      "$[*]", "$[40]", "$.*[0 to 3]", "$[33]", "$[*]?(@.a > 1)", "$.a?(@ == \"x\")",
        "$[0][1].b"};
    for (uint32_t mode = 0; mode < 3; mode++) {
        jlpca_deinit(ctx);
        jlpca_init_simple(&env, ctx, heap, &alloc, JSON_OUT_TEXT, mode, 0);
        for (const char* text : kPaths) {
            jpath_expr path;
            jpath_init_simple(&path, 2);
            jlpca_reinit(ctx, text, (uint32_t)strlen(text));
            if (jpath_flex(ctx, &path) != 0) {
                abort();
            }
            jsonb_node* top = nullptr;
            if (jsonb_node_create_top(ctx, b, len, &top) != 0) {
                continue;
            }
            // The list starts with one node, so first and last are the same pointer. The filter
            // works on this list in place, and the loop below walks what it left there.
            jsonb_node_lst list = {1, top, top};
            if (jsonb_path_filter(ctx, &path, &list) == 0) {
                for (jsonb_node* v = list.first; v != nullptr; v = v->next) {
                    // The cast makes the sum 64 bits wide: 0xFFFFFFF0 plus 0x20 gives 0x100000010
                    // and is caught, where a 32-bit sum would wrap to 0x10 and pass.
                    if ((uint64_t)v->pos2 + v->pos3 > len) {
                        abort();
                    }
                }
            }
        }
    }
    // JSON_QUERY / JSON_VALUE over the bytes, and a set by path over their tree.
    static const uint32_t kClasses[] = {3, 7, 8, 1, 2};
    // The pass number sets most options at once. Pass 3, for example, runs class 1 in mode 0 with
    // text_kind 1, hands jpath_init 2562 instead of 64, and later sets "$" with set_mode 3.
    for (uint32_t i = 0; i < 5; i++) {
        jlpca_deinit(ctx);
        jlpca_init_simple(&env, ctx, heap, &alloc, JSON_OUT_JSONB, i % 3, (uint32_t)size & 1);
        ctx->text_kind = i & 1;
        ctx->array_spare = 1;
        jpath_expr path;
        uint32_t option =
            jpath_encode_flag(kClasses[i], i & 3, 1 + i % 3, 2, i, 1 + (i & 1), i % 3, 0, 0, 0, 0);
        jpath_init(&path, option, i == 3 ? (10u << 8) | 2 : 64, 0, 2);
        // The size shifts which path meets which class. With 8 paths, size 6 gives the five passes
        // paths 6, 7, 0, 1 and 2, so inputs of different lengths cover the other pairs.
        const char* text = kPaths[(size + i) % (sizeof kPaths / sizeof kPaths[0])];
        jlpca_reinit(ctx, text, (uint32_t)strlen(text));
        if (jpath_flex(ctx, &path) != 0) {
            abort();
        }
        char* out = nullptr;
        uint32_t out_len = 0;
        int32_t frc = jsonb_fun_varchar(ctx, b, len, &path, &out, &out_len);
        // Class 7, used in pass 1, is the one whose output must be valid binary JSON. A null
        // result or one of at most 2 bytes is accepted without the test.
        if (frc == 0 && out != nullptr && kClasses[i] == 7 && out_len > 2 &&
            jsonb_check_is_valid(out, out_len) != 1) {
            abort();
        }
        dop_data op;
        jsonb_value_number(ctx, b, len, &path, &op);
        jsonb_value_date(ctx, b, len, &path, &op);
        jsonb_value_boolean(ctx, b, len, &path, &op);
        jsonb_fun_varchar_ex(ctx, b, len, &path, i & 1, &out, &out_len);
        json_node* doc = nullptr;
        // The tree is built anew in each pass, so changes made by one set cannot carry over into
        // the next.
        if (json_create_from_jsonb_data(ctx, b, len, &doc) == 0 && doc != nullptr) {
            json_node* value = json_mem_create(ctx, JSON_KIND_NULL);
            jpath_expr set_path;
            jpath_init_simple(&set_path, 2);
            static const char* const kSetPaths[] = {"$.a", "$[3]", "$.a[1].b", "$", "$[0][0]"};
            const char* st = kSetPaths[i];
            jlpca_reinit(ctx, st, (uint32_t)strlen(st));
            ctx->set_mode = i % 4;
            if (value != nullptr && jpath_flex(ctx, &set_path) == 0) {
                jsonb_set_with_path(&env, doc, value, &set_path, ctx, &out, &out_len);
            }
        }
    }
    // The binary editors take the bytes as either argument.
    jlpca_deinit(ctx);
    jlpca_init_simple(&env, ctx, heap, &alloc, JSON_OUT_JSONB, 0, (uint32_t)size & 1);
    // Bit 0 of the size went into the init call and bit 1 goes here, so four consecutive sizes
    // cover the four combinations. Size 6 gives 0 there and 1 here.
    ctx->unique_keys = (uint32_t)(size >> 1) & 1;
    static const char kArr[] = "[1,\"x\",{\"a\":2}]";
    static const char kObj[] = "{\"k\":[true]}";
    char* arr = nullptr;
    char* obj = nullptr;
    uint32_t arr_len = 0, obj_len = 0;
    if (str_to_json_jsonb(ctx, kArr, sizeof kArr - 1, 0, 0, &arr, &arr_len) != 0 ||
        str_to_json_jsonb(ctx, kObj, sizeof kObj - 1, 0, 0, &obj, &obj_len) != 0) {
        abort();
    }
    char* out = nullptr;
    uint32_t out_len = 0;
    // The editor call is the argument, so it has finished before the body reads out and out_len
    // through the captured references. When an editor hands back b itself, the result is the raw
    // input, which may well be invalid, and is exempt.
    auto check = [&](int32_t erc) {
        if (erc == 0 && out != b && jsonb_check_is_valid(out, out_len) != 1) {
            abort();
        }
    };
    check(jsonb_array_append_value(ctx, b, len, arr, arr_len, &out, &out_len));
    check(jsonb_array_append_value(ctx, arr, arr_len, b, len, &out, &out_len));
    check(jsonb_object_create_from_key_and_value(ctx, "k", 1, (uint32_t)size & 3, b, len, &out,
                                                 &out_len));
    check(jsonb_object_concat(ctx, b, len, obj, obj_len, &out, &out_len));
    check(jsonb_object_concat(ctx, obj, obj_len, b, len, &out, &out_len));
    // Both operands are the same buffer here, which covers an editor reading its two sides from
    // shared memory.
    check(jsonb_object_concat(ctx, b, len, b, len, &out, &out_len));
    if (out != nullptr && out != b) {
        json_node* t = nullptr;
        json_create_from_jsonb_data(ctx, out, out_len, &t);
    }
    // The context was set up on this heap, so it is torn down before the heap goes. Its own block
    // came from malloc and needs a separate free.
    jlpca_deinit(ctx);
    free(ctx);
    mem_heap_free(&env, heap);
    return 0;
}
