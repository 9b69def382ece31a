// The TLCP client over the GmSSL library. The library is not loaded by this build:
// the client is never prepared, so no context is made and a login that asks for
// TLCP over GmSSL fails before its handshake.
#include "xq/vio.h"

extern "C" {

int32_t
vio_gmssl_client_init(void)
{
    return 0;
}

void
vio_gmssl_client_destroy(void)
{}

void*
vio_gmssl_client_startup(const char* user, int32_t case_flag, int32_t* err, const char* ssl_path,
                         const char* key_pwd)
{
    (void)user;
    (void)case_flag;
    (void)ssl_path;
    (void)key_pwd;
    *err = VIO_TLS_ERR_NOT_PREPARED;
    return nullptr;
}

int32_t
vio_gmssl_client_connect(void* ctx, vio* v, uint32_t timeout_ms)
{
    (void)ctx;
    (void)v;
    (void)timeout_ms;
    return 0;
}

void
vio_gmssl_client_close(void* ctx)
{
    (void)ctx;
}

}  // extern "C"
