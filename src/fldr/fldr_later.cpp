// Least forms of the calls that finishing a load, binding, cluster sites and index
// resets complete; each leaves when its home is built.
#include "fldr_int.h"

extern "C" {

// Completed by the initialize-and-finish road: marks the load finished and
// returns its status.
int32_t
fldr_finish(fldr_handle handle)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    fldr_clear_diag(&inst->diag);
    inst->completed = 1;
    return inst->status;
}

// Completed by the bound-row interface: empties every binding set.
void
fldr_deinit_bind(fldr_inst* inst)
{
    xqenv* env = fldr_get_env();
    for (fldr_bind_set& set : inst->bind_sets) {
        fldr_mem_free(env, inst->mem, set.cols);
        set = fldr_bind_set{};
    }
}

// Completed by the index list of cluster sites: no index was disabled, so none
// is rebuilt.
int32_t
fldr_reset_sec_index(fldr_inst* inst)
{
    (void)inst;
    return 0;
}

int32_t
fldr_reset_sec_index_low(fldr_inst* inst, fldr_send_ep* ep)
{
    (void)inst;
    (void)ep;
    return 0;
}

// Completed by the load set-up messages: no table was set up, so none is cleared.
int32_t
fldr_clear_table(fldr_inst* inst, fldr_send_ep* ep)
{
    (void)inst;
    (void)ep;
    return 0;
}

}  // extern "C"
