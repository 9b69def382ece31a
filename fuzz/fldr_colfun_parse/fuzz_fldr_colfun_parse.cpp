// Outside column-function texts parsed for one column: no crash, nesting of any
// depth refused without running out of stack.
#include <stdint.h>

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
    std::string text(reinterpret_cast<const char*>(data), size);
    xqenv* env = fldr_get_env();
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 8192, nullptr, __FILE__, __LINE__, 0);
    if (heap == nullptr) {
        return 0;
    }
    fldr_col col;
    if (fldr_init_col(env, heap, &col) == 0) {
        fpar_result* r = nullptr;
        fpar_err* e = nullptr;
        fpar_main_ex(env, text.c_str(), &r, &e, &col, heap);
    }
    mem_heap_free(env, heap);
    return 0;
}
