// Random answers to the request for a column-encryption key: the cipher id, the key
// length and the encrypted key, or the server's error text. Nothing may be written
// past the key area or the text, whatever lengths the answer claims. The first input
// byte picks the message version; the rest is the answer as received.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../vexa_world.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_fenc_int.h"
#include "vexa/vexa_msg.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VexaAnswerWorld& w = vexa_world<VexaAnswerWorld>();
    if (!w.load(data, size)) {
        return 0;
    }
    static const uint16_t kVersions[] = {8, 12, 18, 20};
    w.con->msg_ver = kVersions[data[0] & 3];
    w.buf->stmt = nullptr;
    w.buf->svr_side = 0;
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(w.con, &cnvt);
    // Guard bytes behind both areas: a write past either is a fault.
    static uint8_t key[VEXA_FE_FECK_MAX + 16];
    static char text[NMSG_ERR_OUT_MAX + 16];
    memset(key, 0xA5, sizeof(key));
    memset(text, 0x5A, sizeof(text));
    uint32_t cipher = 0, key_len = 0;
    vexa_validate_fe_get_feck(w.buf.get());
    int32_t rc = vexa_resp_fe_get_feck(w.buf.get(), &cnvt, text, &cipher, &key_len, key);
    for (size_t i = VEXA_FE_FECK_MAX; i < sizeof(key); i++) {
        if (key[i] != 0xA5) {
            abort();
        }
    }
    for (size_t i = NMSG_ERR_OUT_MAX; i < sizeof(text); i++) {
        if (text[i] != 0x5A) {
            abort();
        }
    }
    if (rc == 0 && key_len > VEXA_FE_FECK_MAX) {
        abort();
    }
    return 0;
}
