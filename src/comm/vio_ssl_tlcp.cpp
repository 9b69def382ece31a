// The TLCP client over the TLS library. It needs the library's TLCP entry points,
// which the TLS library this build loads does not carry: no context is made.
#include "xq/vio.h"

extern "C" {

void*
vio_ssl_tlcp_client_startup(int32_t* err, const char* dir)
{
    (void)dir;
    *err = VIO_TLS_ERR_NOT_PREPARED;
    return nullptr;
}

}  // extern "C"
