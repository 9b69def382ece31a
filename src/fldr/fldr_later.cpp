// Least forms of the calls that the load set-up messages and index resets
// complete; each leaves when its home is built.
#include "fldr_int.h"

extern "C" {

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
