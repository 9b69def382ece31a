// Least forms of the calls that the conversion rule of a control-file run, cluster
// sites and index resets complete; each leaves when its home is built.
#include "fldr_int.h"

extern "C" {

// Completed by the separators and file content of a control-file run: no pair of
// codes is converted.
int32_t
fldr_data_need_cvt(int32_t client_code, int32_t server_code)
{
    (void)client_code;
    (void)server_code;
    return 0;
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
