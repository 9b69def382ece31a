// Outside control texts through the scanner to the end of input or the first
// lexical error: no crash, no read past the text, every value in the parse heap.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "fldr/fldr_ctl.h"
#include "fldr/fldr_int.h"

namespace {

struct Loader {
    Loader() { fldr_comm_init(); }
    ~Loader() { fldr_comm_deinit(nullptr); }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Loader loader;
    // The scanner takes NUL-terminated text: an inner NUL ends it.
    std::string text(reinterpret_cast<const char*>(data), size);
    xqenv* env = fldr_get_env();
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    if (heap == nullptr) {
        return 0;
    }
    std::unique_ptr<fldr_parse_ctx> ctx(new fldr_parse_ctx());
    ctx->env = env;
    ctx->heap = heap;
    ctx->backslash_mode = data != nullptr && size > 0 ? data[0] & 1 : 1;
    ctx->upper_mode = 1;
    void* scanner = nullptr;
    if (flex_scanner_init(text.c_str(), ctx.get(), &scanner) == 0) {
        while (fldrlex(nullptr, scanner) != 0) {
        }
        int32_t line = 0;
        int32_t col = 0;
        const char* tok = nullptr;
        flex_get_pos(ctx.get(), &line, &col, &tok);
        if (tok != nullptr) {
            (void)strlen(tok);
        }
    }
    flex_scanner_deinit(ctx.get(), scanner);
    mem_heap_free(env, heap);
    return 0;
}
