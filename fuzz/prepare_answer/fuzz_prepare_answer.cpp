// Random PREPARE answers go through validation and then the parser, which fills
// a real statement's IPD and IRD. The first input byte picks whether the parser
// also runs on answers that validation refused, whether column descriptions carry
// base names, and the connection's FE mode; the rest is the answer as received.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../vexa_world.h"
#include "vexa/vexa_prep_int.h"
#include "vexa/vexa_msg_codes.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VexaAnswerWorld& w = vexa_world<VexaAnswerWorld>();
    if (!w.load(data, size)) {
        return 0;
    }
    const uint8_t mode = data[0];
    w.stmt->new_col_desc = (mode & 2) ? 1 : 0;
    w.con->fe_mode = (mode & 4) ? 1 : 0;
    int32_t ok = vexa_validate_prepare(w.buf.get(), w.con);
    if (ok == VEXA_W_SUCCESS || (mode & 1)) {
        uint32_t trx = 0;
        vexa_resp_prepare_low(w.stmt, w.buf.get(), &trx);
    }
    vexa_diag_clear(&w.stmt->diag);
    return 0;
}
