// Column encryption, which its own work completes: the start-up and tear-down
// steps and the value cipher. Each keeps its final signature; until then start-up
// and tear-down do what a client without the feature needs (nothing), and the
// cipher refuses every value.
#include "vexa_fill_int.h"
#include "vexa_mdl.h"
#include "vexa_prep_int.h"
#include "vexa_msg_codes.h"

extern "C" int32_t
vexa_fenc_init(void)
{
    return 1;
}

extern "C" void
vexa_fenc_deinit(void)
{}

namespace {

// Without the column-encryption work no cipher serves or opens a column key: the
// value is refused, and the row that holds it fails.
int32_t
no_cipher(uint32_t* out_len)
{
    *out_len = 0;
    return VEXA_E_FE_ENCRYPT;
}

}  // namespace

extern "C" int32_t
vexa_fenc_encrypt(vhstmt_t*, const uint8_t*, uint32_t, const vexa_desc_fenc*, int32_t, uint8_t*,
                  uint32_t* out_len)
{
    return no_cipher(out_len);
}

extern "C" int32_t
vexa_fenc_decrypt(vhstmt_t*, const uint8_t*, uint32_t, const vexa_desc_fenc*, int32_t, uint8_t*,
                  uint32_t* out_len)
{
    return no_cipher(out_len);
}
