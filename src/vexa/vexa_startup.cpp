// The library's static start-up object: brings the call interface up when the
// library is loaded and takes it down when it is unloaded.
#include "xqvexa.h"

namespace {

struct VEXAInit {
    // No exception may leave a library's start-up: it would unwind through the
    // dynamic loader and the host's dlopen.
    VEXAInit()
    {
        try {
            vexa_init();
        } catch (...) {
        }
    }
    ~VEXAInit() { vexa_deinit(); }
    VEXAInit(const VEXAInit&) = delete;
    VEXAInit& operator=(const VEXAInit&) = delete;
};

VEXAInit vexa_init_obj;

}  // namespace
