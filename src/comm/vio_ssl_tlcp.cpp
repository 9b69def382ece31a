// TLCP over the TLS library: client and server contexts with a sign and an
// encryption pair each. Only a libssl that carries the TLCP methods and the
// double-certificate loaders can make them; with any other every call fails
// before a context exists.
#include <stdio.h>

#include "vio_ssl_int.h"

namespace {

constexpr int kUsageSign = 0;
constexpr int kUsageEnc = 1;

// Loads the sign and the encryption pair into ctx: 1, or 0.
int
load_pairs(void* ctx, const char* sign_crt, const char* sign_key, const char* enc_crt,
           const char* enc_key)
{
    const vio_ssl_func_lib& f = ssl_func_lib;
    return f.SSL_CTX_use_gm_certificate_file(ctx, sign_crt, VIO_SSL_FILETYPE_PEM, kUsageSign) ==
               1 &&
           f.SSL_CTX_use_gm_PrivateKey_file(ctx, sign_key, VIO_SSL_FILETYPE_PEM, kUsageSign) == 1 &&
           f.SSL_CTX_use_gm_certificate_file(ctx, enc_crt, VIO_SSL_FILETYPE_PEM, kUsageEnc) == 1 &&
           f.SSL_CTX_use_gm_PrivateKey_file(ctx, enc_key, VIO_SSL_FILETYPE_PEM, kUsageEnc) == 1;
}

}  // namespace

extern "C" {

void*
vio_ssl_tlcp_client_startup(int32_t* err, const char* dir)
{
    *err = 0;
    if (vio_ssl_client_prepared() != 1 || vio_ssl_has_tlcp() != 1) {
        *err = VIO_TLS_ERR_NOT_PREPARED;
        return nullptr;
    }
    char sc[257], sk[257], ec[257], ek[257];
    if (!vio_ssl_find_file(dir, "client-sign.crt", sc) ||
        !vio_ssl_find_file(dir, "client-sign.key", sk) ||
        !vio_ssl_find_file(dir, "client-enc.crt", ec) ||
        !vio_ssl_find_file(dir, "client-enc.key", ek)) {
        *err = VIO_TLS_ERR_NO_CERT;
        return nullptr;
    }
    const vio_ssl_func_lib& f = ssl_func_lib;
    void* ctx = f.SSL_CTX_new(f.TLCP_client_method());
    if (ctx == nullptr) {
        vio_ssl_report_errors();
        *err = VIO_TLS_ERR_CTX;
        return nullptr;
    }
    if (!load_pairs(ctx, sc, sk, ec, ek) ||
        f.SSL_CTX_set_cipher_list(ctx, "ECC-SM4-CBC-SM3") != 1) {
        vio_ssl_report_errors();
        f.SSL_CTX_free(ctx);
        *err = VIO_TLS_ERR_KEY;
        return nullptr;
    }
    return ctx;
}

int32_t
vio_ssl_tlcp_server_init(void)
{
    if (vio_ssl_has_tlcp() != 1) {
        return -1;
    }
    char dir[257], sc[257], sk[257], ec[257], ek[257];
    if (!vio_ssl_server_dir(dir) || !vio_ssl_find_file(dir, "server-sign.crt", sc) ||
        !vio_ssl_find_file(dir, "server-sign.key", sk) ||
        !vio_ssl_find_file(dir, "server-enc.crt", ec) ||
        !vio_ssl_find_file(dir, "server-enc.key", ek)) {
        return -1;
    }
    const vio_ssl_func_lib& f = ssl_func_lib;
    void* ctx = f.SSL_CTX_new(f.TLCP_server_method());
    if (ctx == nullptr) {
        vio_ssl_report_errors();
        return -1;
    }
    if (!load_pairs(ctx, sc, sk, ec, ek)) {
        vio_ssl_report_errors();
        f.SSL_CTX_free(ctx);
        return -1;
    }
    f.SSL_CTX_set_options(ctx, 0x2);
    ssl_server_ctx = ctx;
    return 0;
}

}  // extern "C"
