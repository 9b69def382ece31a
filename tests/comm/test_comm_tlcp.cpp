// The TLCP clients without their libraries: GmSSL cannot be prepared and the TLS
// library offers no TLCP entry points, so no client context is made.
#include <gtest/gtest.h>

#include "xq/vio.h"

TEST(VioTlcp, ClientsMakeNoContext)
{
    EXPECT_EQ(vio_gmssl_client_init(), 0);
    int32_t err = 0;
    EXPECT_EQ(vio_gmssl_client_startup("SYSDBA", 0, &err, "", "keypass"), nullptr);
    EXPECT_EQ(err, VIO_TLS_ERR_NOT_PREPARED);
    vio v = {};
    v.kind = VIO_KIND_TCP;
    EXPECT_EQ(vio_gmssl_client_connect(nullptr, &v, 1000), 0);
    EXPECT_EQ(v.kind, VIO_KIND_TCP);
    vio_gmssl_client_close(nullptr);
    vio_gmssl_client_destroy();

    err = 0;
    EXPECT_EQ(vio_ssl_tlcp_client_startup(&err, "/nonexistent"), nullptr);
    EXPECT_EQ(err, VIO_TLS_ERR_NOT_PREPARED);
}
