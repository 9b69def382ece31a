// Least forms of the data path's calls, completed by the loader data path (files,
// rows, task and send threads, export and import). The run and bound-row calls
// answer "Not supported" through a replaceable hook; the rest do what the front
// needs of them and nothing more.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "fexp_int.h"
#include "fldr_send.h"

namespace {

int32_t
fldr_path_default_hook(const char* call, fldr_inst* inst, int64_t rows, int32_t set_no,
                       int64_t batch_id)
{
    (void)call;
    (void)rows;
    (void)set_no;
    (void)batch_id;
    if (inst != nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_NOT_SUPPORTED, nullptr);
    }
    return FLDR_E_NOT_SUPPORTED;
}

fldr_path_hook_fn g_path_hook = fldr_path_default_hook;

}  // namespace

extern "C" {

void
fldr_path_set_hook(fldr_path_hook_fn hook)
{
    g_path_hook = hook != nullptr ? hook : fldr_path_default_hook;
}

}  // extern "C"
