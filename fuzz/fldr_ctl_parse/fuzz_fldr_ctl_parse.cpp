// Outside control texts through the whole parse: no crash, no read past the text,
// every refusal a code with an error record.
#include <stdint.h>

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
    std::string text(reinterpret_cast<const char*>(data), size);
    xqenv* env = fldr_get_env();
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 8192, nullptr, __FILE__, __LINE__, 0);
    if (heap == nullptr) {
        return 0;
    }
    std::unique_ptr<fldr_args> args(new fldr_args());
    fldr_init_args(args.get());
    fpar_result* r = nullptr;
    fpar_err* e = nullptr;
    int32_t rc = fpar_main(env, text.c_str(), &r, &e, args.get(), heap);
    if (rc == FPAR_E_SYNTAX && (e == nullptr || e->msg[0] == '\0')) {
        __builtin_trap();
    }
    mem_heap_free(env, heap);
    return 0;
}
