// The library's static start-up objects: the loader's global state when the
// library is loaded, its tear-down when it is unloaded, in reverse order.
#include "fldr_int.h"

namespace {

struct FLDRCommInit {
    // No exception may leave a library's start-up: it would unwind through the
    // dynamic loader and the host's dlopen. A start-up short of memory leaves the
    // loader's calls to fail on their own.
    FLDRCommInit()
    {
        try {
            fldr_comm_init();
        } catch (...) {
        }
    }
    ~FLDRCommInit() { fldr_comm_deinit(nullptr); }
    FLDRCommInit(const FLDRCommInit&) = delete;
    FLDRCommInit& operator=(const FLDRCommInit&) = delete;
};

struct FLDRDllInit {
    FLDRDllInit()
    {
        try {
            fldr_dll_init();
        } catch (...) {
        }
    }
    ~FLDRDllInit() { fldr_dll_deinit(); }
    FLDRDllInit(const FLDRDllInit&) = delete;
    FLDRDllInit& operator=(const FLDRDllInit&) = delete;
};

// Defined in this order in one file, so built in this order and torn down in the
// reverse one.
FLDRCommInit fldr_comm_init_obj;
FLDRDllInit fldr_dll_init_obj;

}  // namespace
