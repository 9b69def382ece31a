// Start-up and tear-down steps whose subsystems are built by their own work:
// column encryption, Kerberos support and the TCP detect thread. Each keeps its
// final signature; until it is filled in it does what a client without the feature
// needs, which is nothing.
#include "vexa_fill_int.h"
#include "vexa_mdl.h"
#include "vexa_prep_int.h"

extern "C" int32_t
vexa_fenc_init(void)
{
    return 1;
}

extern "C" void
vexa_fenc_deinit(void)
{
}


// Without the column-encryption work no cipher serves a column key.
extern "C" int32_t
vexa_fenc_encrypt(vhstmt_t* stmt, const uint8_t* value, uint32_t len, const vexa_desc_fenc* info,
                  int32_t dtype, uint8_t* out, uint32_t* out_len)
{
    (void)stmt;
    (void)value;
    (void)len;
    (void)info;
    (void)dtype;
    (void)out;
    *out_len = 0;
    return -70109;
}

// Without the column-encryption work no cipher opens a column key: the row that
// holds such a value fails.
extern "C" int32_t
vexa_fenc_decrypt(vhstmt_t* stmt, const uint8_t* value, uint32_t len, const vexa_desc_fenc* info,
                  int32_t dtype, uint8_t* out, uint32_t* out_len)
{
    (void)stmt;
    (void)value;
    (void)len;
    (void)info;
    (void)dtype;
    (void)out;
    *out_len = 0;
    return -70109;
}
