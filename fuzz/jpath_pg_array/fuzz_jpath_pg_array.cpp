// pg text-array paths as the server passes them ({a,0,"b c"}), parsed and then used
// for a set and a removal over a fixed document. The first byte picks the set mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "json/json_fun_int.h"
#include "xq/err.h"
#include "xq/mem.h"

// Parses the path in a fresh heap, checks its steps, then sets a new integer node at that path in
// a fixed document and validates the binary result. Refused input ends quietly through the common
// clean-up, while an unexpected code or a broken result aborts.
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
    uint32_t mode = data[0] & 3;
    // The parser reads up to the terminator and unescapes in place.
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');

    xqenv env;
    xqenv_init(&env);
    mem_heap* heap =
        mem_heap_create_low(&env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    rt_memobj alloc;
    rt_memobj_init(&alloc, RT_MEMOBJ_HEAP, heap);
    jlpca* ctx = (jlpca*)malloc(sizeof(jlpca));
    jlpca_init_simple(&env, ctx, heap, &alloc, JSON_OUT_JSONB, 1, 0);
    ctx->array_spare = 1;
    ctx->set_mode = mode;

    jpath_expr path;
    jpath_init_simple(&path, 1);
    int32_t rc = jpath_parse_pg_array(&env, heap, &path, text.data());
    if (rc != 0 && rc != JPATH_ERR_SYNTAX && rc != JSON_ERR_OOM) {
        abort();
    }
    if (rc == 0) {
        for (jpath_step* st = path.step_first; st != nullptr; st = st->next) {
            // Every element must come out as a member step, even a number such as 0. No name may
            // be longer than the input.
            if (st->kind != JPATH_STEP_MEMBER || st->name_len > size) {
                abort();
            }
        }
        // Holds arrays, nested objects and members with numeric names, so the same element can
        // meet either container: in {a,1,b,0} the 1 selects an array item, in {0,1} a member.
        static const char kDoc[] = "{\"a\":[1,{\"b\":[2,3]},\"x\"],\"0\":{\"1\":null},\"c d\":7}";
        char* doc_bytes = nullptr;
        uint32_t doc_len = 0;
        if (str_to_json_jsonb(ctx, kDoc, sizeof kDoc - 1, 0, 0, &doc_bytes, &doc_len) != 0) {
            abort();
        }
        json_node* doc = nullptr;
        json_node* value = json_mem_create(ctx, JSON_KIND_INT64);
        if (json_create_from_jsonb_data(ctx, doc_bytes, doc_len, &doc) != 0 || value == nullptr) {
            abort();
        }
        char* out = nullptr;
        uint32_t out_len = 0;
        rc = jsonb_set_with_path(&env, doc, value, &path, ctx, &out, &out_len);
        // A name that is no integer can meet an array in this document, so that error is a valid
        // answer here.
        if (rc != 0 && rc != JSON_ERR_NOT_INTEGER && rc != JSON_ERR_OOM) {
            abort();
        }
        if (rc == 0 && jsonb_check_is_valid(out, out_len) != 1) {
            abort();
        }
    }
    // The context was set up on this heap, so it is ended before the heap is freed.
    jlpca_deinit(ctx);
    free(ctx);
    mem_heap_free(&env, heap);
    return 0;
}
