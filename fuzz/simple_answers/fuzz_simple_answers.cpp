// Random short answers of a session: statement allocation (also on the standby of
// a read/write split), commit, rollback, the read/write synchronisation and the
// switch-over answer of a standby session. The first input byte picks the answer
// (its low three bits) and the message version (bits 4-5); the rest is the answer
// as received. Each parser gives a code and leaves the session's records whole.
#include <stdint.h>

#include "../vexa_world.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_msg_codes.h"
#include "vexa/vexa_msg_int.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VexaAnswerWorld& w = vexa_world<VexaAnswerWorld>();
    if (!w.load(data, size)) {
        return 0;
    }
    static const uint16_t kVersions[] = {8, 12, 18, 20};
    const uint8_t mode = data[0];
    w.con->msg_ver = kVersions[(mode >> 4) & 3];
    w.buf->stmt = w.stmt;
    w.buf->svr_side = 0;
    char err[NMSG_ERR_OUT_MAX + 1];
    switch (mode & 7) {
    case 0:
        vexa_resp_alloc_stmt(w.stmt, w.buf.get(), err);
        break;
    case 1:
        vexa_resp_alloc_stmt_for_rwseparate(w.stmt, w.buf.get());
        break;
    case 2:
        vexa_resp_commit(w.con, w.buf.get());
        break;
    case 3:
        vexa_resp_rollback(w.con, w.buf.get());
        break;
    case 4:
        vexa_resp_syn_rw(w.stmt, w.buf.get());
        break;
    default:
        vexa_resp_nsimple_for_vorn(w.con, w.buf.get());
        break;
    }
    vexa_diag_clear(&w.stmt->diag);
    vexa_diag_clear(&w.con->diag);
    return 0;
}
