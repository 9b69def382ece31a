// Stored JSONB column values read back from files and peers: the tree reader, the
// type probe, the validity test and the printer must never read past the bytes.
// The checksum is recomputed over the input so the structure itself is exercised.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "json/json_int.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/utl.h"
#include "xq/xqstr.h"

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
    if (size >= 16 && (cpu_read_4bytes(raw.data() + 4) & JSONB_FLAG_CRC)) {
        cpu_write_4bytes(raw.data() + 8, utl_calc_crc32(raw.data() + 16, size - 16));
    }
    const char* b = raw.data();
    uint32_t len = (uint32_t)size;

    xqenv env;
    xqenv_init(&env);
    mem_heap* heap = mem_heap_create_low(&env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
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
        if (prc == 0 && valid != 1 && size >= 16 && cpu_read_4bytes(b) == JSONB_MAGIC) {
            abort();
        }
    }
    jlpca_deinit(ctx);
    free(ctx);
    mem_heap_free(&env, heap);
    return 0;
}
